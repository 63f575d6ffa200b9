// SPDX-License-Identifier: GPL-3.0-or-later
// bench_programacion: how long the dose programming window takes, over the in-process
// simulator (no wire pacing), on a large cellar: N live barrels and 250 lots in the lists, and
// the device's full lot and barrel tables of one mode (251 records each) whose codes the cellar
// knows, so that every row read is looked up by its code and taken out of its list.
//
// Usage: bench_programacion [barrels] [runs]   (defaults 10000 and 3; the best run is reported)
// Figures: the opening (lists, then the device read), a second "Leer Corvan", and "Grabar
// Corvan" of the three tables, in milliseconds.
#include "programming/ConfiguraCorvan.h"

#include "db/Consultas.h"
#include "db/ConsultasMaestros.h"
#include "db/Database.h"
#include "db/Schema.h"

#include "class/LibraryState.h"
#include "sim/SimLink.h"

#include <corvan/CorvanComm.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace corvan;

namespace {

constexpr int kRegistrosTabla = 251;
constexpr int kLotes = 250;

[[noreturn]] void fallar(const QString& que)
{
    std::fprintf(stderr, "bench_programacion: %s\n", qPrintable(que));
    std::exit(1);
}

QString codigoBarrica(int n)
{
    return QString::number(n).rightJustified(10, u'0');
}

QString codigoLote(int n)
{
    return (QStringLiteral("L") + QString::number(n)).rightJustified(10, u'0');
}

void llenarBodega(db::Database& base, int barricas)
{
    db::Transaction tx(base);
    db::AltaBarricas alta(base);
    if (!tx.isActive() || !alta.isValid())
        fallar(base.lastError().toString());
    for (int n = 1; n <= barricas; ++n) {
        std::optional<db::Barrica> creada;
        if (!alta.crear(codigoBarrica(n), creada))
            fallar(base.lastError().toString());
    }
    for (int n = 1; n <= kLotes; ++n) {
        std::int64_t id = 0;
        if (!db::insertLote(base, codigoLote(n), std::int16_t(n % 60), id))
            fallar(base.lastError().toString());
    }
    if (!tx.commit())
        fallar(base.lastError().toString());
}

void llenarEquipo(sim::DeviceModel& modelo)
{
    for (int i = 0; i < kRegistrosTabla; ++i) {
        sim::TableRecord lote;
        lote.code = *sim::codeFromText(codigoLote(i % kLotes + 1));
        lote.dose = std::uint8_t(i % 256);
        lote.total = std::uint16_t(i % 60);
        sim::TableRecord barrica;
        barrica.code = *sim::codeFromText(codigoBarrica(i + 1));
        barrica.dose = std::uint8_t((3 * i) % 256);
        if (!modelo.addTableRecord(1, 2, lote) || !modelo.addTableRecord(1, 3, barrica))
            fallar(QStringLiteral("device table full"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int barricas = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int vueltas = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir dir;
    db::Database base;
    if (!dir.isValid() || !db::createCellar(base, dir.filePath(QStringLiteral("Corvan.db")), QStringLiteral("quorex")))
        fallar(base.lastError().toString());
    llenarBodega(base, barricas);

    auto equipo = std::make_shared<sim::VirtualDevice>();
    equipo->model().setClockRunning(false);
    llenarEquipo(equipo->model());
    setLinkFactory([equipo] { return std::make_unique<sim::SimLink>(equipo); });
    CorvanComm corvan;

    qint64 abrir = -1, leer = -1, grabar = -1;
    const auto mejor = [](qint64& cifra, qint64 ms) { cifra = cifra < 0 ? ms : std::min(cifra, ms); };
    for (int v = 0; v < vueltas; ++v) {
        auto* ventana = new programming::ConfiguraCorvan(corvan, base);
        QElapsedTimer reloj;
        reloj.start();
        ventana->BarricaLlena();
        mejor(abrir, reloj.elapsed());
        reloj.restart();
        ventana->findChild<QPushButton*>(QStringLiteral("Command3"))->click();
        mejor(leer, reloj.elapsed());
        reloj.restart();
        ventana->findChild<QPushButton*>(QStringLiteral("Command4"))->click();
        mejor(grabar, reloj.elapsed());
        if (equipo->model().table(1, 3).size() != std::size_t(kRegistrosTabla))
            fallar(QStringLiteral("the barrel table was not written back whole"));
        delete ventana;
    }
    std::printf("cellar: %d barrels, %d lots; device: %d lot and %d barrel records (mode 1)\n", barricas, kLotes,
                kRegistrosTabla, kRegistrosTabla);
    std::printf("opening (lists + device read) ms %lld\n", static_cast<long long>(abrir));
    std::printf("second Leer Corvan ms %lld\n", static_cast<long long>(leer));
    std::printf("Grabar Corvan ms %lld\n", static_cast<long long>(grabar));
    return 0;
}
