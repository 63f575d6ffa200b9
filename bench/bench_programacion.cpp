// SPDX-License-Identifier: GPL-3.0-or-later
// bench_programacion: how long the dose programming window takes against corvan-sim over a
// pseudo-terminal, paced at 115200 baud, on a large cellar: N live barrels and 250 lots in the
// lists, and the device's full lot and barrel tables of one mode (251 records each) whose codes
// the cellar knows, so that every row read is looked up by its code and taken out of its list.
//
// Usage: bench_programacion [barrels] [runs] [baud]   (defaults 10000, 2 and 115200; the best
// run is reported)
// Figures: the opening (lists, then the device read), a second "Leer Corvan", and "Grabar
// Corvan" of the three tables, in milliseconds, each beside the wire's time for the frames that
// crossed (from the frame trace) plus the progress window's 200 ms transfer starts; the wire
// ratio is that sum over our time (goal >= 0.95).
#include "programming/ConfiguraCorvan.h"

#include "SimProcess.h"
#include "WireTally.h"

#include "db/Consultas.h"
#include "db/ConsultasMaestros.h"
#include "db/Database.h"
#include "db/Schema.h"


#include <corvan/CorvanComm.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// The device's lot and barrel tables of mode 1, full, as a scenario for corvan-sim.
QByteArray escenarioEquipo()
{
    const auto gramos = [](int decimas) { return QString::number(decimas / 10.0, 'f', 1); };
    QJsonArray lotes;
    QJsonArray barricas;
    for (int i = 0; i < kRegistrosTabla; ++i) {
        lotes.append(QJsonObject{{QStringLiteral("code"), codigoLote(i % kLotes + 1)},
                                 {QStringLiteral("dose"), gramos(i % 256)},
                                 {QStringLiteral("total"), i % 60}});
        barricas.append(QJsonObject{{QStringLiteral("code"), codigoBarrica(i + 1)},
                                    {QStringLiteral("dose"), gramos((3 * i) % 256)}});
    }
    const QJsonObject escenario{{QStringLiteral("identity"), QStringLiteral("1234-56")},
                                {QStringLiteral("clockRuns"), false},
                                {QStringLiteral("lots"), QJsonObject{{QStringLiteral("1"), lotes}}},
                                {QStringLiteral("barrels"), QJsonObject{{QStringLiteral("1"), barricas}}}};
    return QJsonDocument(escenario).toJson(QJsonDocument::Compact);
}

// The best of the runs of one figure: our time, and the wire's time plus starts of that run.
struct Cifra
{
    qint64 ms = -1;
    double alambre = 0.0;

    void medir(qint64 nuestro, double alambreYArranques)
    {
        if (ms < 0 || nuestro < ms) {
            ms = nuestro;
            alambre = alambreYArranques;
        }
    }
    void imprimir(const char* que) const
    {
        std::printf("%-34s ms %6lld   wire + starts ms %6.0f   wire ratio %.3f\n", que,
                    static_cast<long long>(ms), alambre * 1000.0, alambre * 1000.0 / double(ms));
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int barricas = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int vueltas = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const int baudios = argc > 3 ? std::max(1, std::atoi(argv[3])) : 115200;

    testing::IsolatedSettings ajustes;
    QTemporaryDir dir;
    db::Database base;
    if (!dir.isValid() || !db::createCellar(base, dir.filePath(QStringLiteral("Corvan.db")), QStringLiteral("quorex")))
        fallar(base.lastError().toString());
    llenarBodega(base, barricas);

    testing::SimProcess equipo;
    if (!equipo.start(escenarioEquipo(), {QStringLiteral("--baud"), QString::number(baudios)}))
        fallar(QStringLiteral("corvan-sim did not start: ") + equipo.errorText());
    equipo.configurePort();
    bench::WireTally::switchTraceOn();
    bench::WireTally alambre;
    CorvanComm corvan;

    Cifra abrir, leer, grabar, todo;
    for (int v = 0; v < vueltas; ++v) {
        auto* ventana = new programming::ConfiguraCorvan(corvan, base);
        QElapsedTimer reloj;
        // Times one step and gives the wire's time plus starts of what it exchanged.
        const auto medir = [&](Cifra& cifra, const auto& accion) {
            alambre.reset();
            reloj.restart();
            accion();
            const double esperado = alambre.wireAndStartsSeconds(baudios);
            cifra.medir(reloj.elapsed(), esperado);
            return esperado;
        };
        QElapsedTimer vuelta;
        vuelta.start();
        double alambreVuelta = medir(abrir, [&] { ventana->BarricaLlena(); });
        alambreVuelta += medir(leer, [&] { ventana->findChild<QPushButton*>(QStringLiteral("Command3"))->click(); });
        alambreVuelta += medir(grabar, [&] { ventana->findChild<QPushButton*>(QStringLiteral("Command4"))->click(); });
        todo.medir(vuelta.elapsed(), alambreVuelta);
        if (corvan.CORVAN_READ_REG_DOSIS(1, 3) && corvan.GET_REG_DOSIS_TOTAL(1, 3) != kRegistrosTabla)
            fallar(QStringLiteral("the barrel table was not written back whole"));
        if (const std::uint8_t codigo = corvan.CODIGO_ERROR())
            fallar(QStringLiteral("device error ") + QString::number(codigo));
        delete ventana;
    }
    std::printf("cellar: %d barrels, %d lots; device: %d lot and %d barrel records (mode 1), %d baud\n",
                barricas, kLotes, kRegistrosTabla, kRegistrosTabla, baudios);
    abrir.imprimir("opening (lists + device read)");
    leer.imprimir("second Leer Corvan");
    grabar.imprimir("Grabar Corvan");
    todo.imprimir("all three");
    return 0;
}
