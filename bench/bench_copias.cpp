// SPDX-License-Identifier: GPL-3.0-or-later
// bench_copias: how long the backup copy that comes before every download takes on a large
// cellar, and how that compares with copying the file's bytes (which the program never does
// with an open cellar). The copy is the whole of what the user waits for before the import
// starts: the online encrypted copy, its integrity check and the pruning.
//
// Usage: bench_copias [applications]   (default 1000000, spread over 1000 downloads)
#include "backup/Copias.h"

#include "db/Consultas.h"
#include "db/Database.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace corvan;

namespace {

// Fills a throwaway cellar with made-up downloads and applications, then times three things on it:
// the backup copy, a second run of its integrity check, and a plain byte copy as a yardstick. The
// check comes after the copy because it needs the path of the finished one. Failures go through
// fallar, which prints the reason to stderr and ends the program with code 1, so the figures are
// printed only after a full run.
[[noreturn]] void fallar(const QString& que)
{
    std::fprintf(stderr, "bench_copias: %s\n", qPrintable(que));
    std::exit(1);
}

void llenar(db::Database& base, int aplicaciones)
{
    // One transaction spans all the inserts, so the filling does not pay for a commit per row.
    db::Transaction t(base);
    std::int64_t equipo = 0;
    if (!db::insertEquipo(base, QStringLiteral("1234-56"), equipo))
        fallar(base.lastError().toString());
    const int descargas = 1000;
    const QDateTime inicio(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    std::int64_t descarga = 0;
    for (int i = 0; i < aplicaciones; ++i) {
        // With 1000000 applications the step is 1001, so downloads start at 0, 1001 and so on up
        // to 999999, 1000 in all. The + 1 keeps the divisor above zero for fewer than 1000
        // applications, and i = 0 always inserts, so descarga is set before the first application
        // uses it.
        if (i % (aplicaciones / descargas + 1) == 0
            && !db::insertDescarga(base, equipo, inicio.addDays(i / 1000), descarga))
            fallar(base.lastError().toString());
        db::Aplicacion a;
        a.tabla = db::TablaDetalle(i % 3);
        a.idDescarga = descarga;
        // Runs from 0.0 to 25.4 in steps of a tenth, then repeats.
        a.dosis = float(i % 255) / 10.0f;
        a.idOp = std::uint8_t(i % 16);
        a.fecha = inicio.addSecs(45 * i);
        a.modo = std::uint8_t(1 + i % 3);
        // Rows for Dosis get no code. The others draw on 5000 codes padded to ten digits: 5042 %
        // 5000 gives 0000000042.
        if (a.tabla != db::TablaDetalle::Dosis)
            a.codigo = QString::number(i % 5000).rightJustified(10, QLatin1Char('0'));
        if (!db::insertAplicacion(base, a))
            fallar(base.lastError().toString());
    }
    if (!t.commit())
        fallar(base.lastError().toString());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int aplicaciones = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("Corvan.db"));
    db::Database base;
    if (!db::createCellar(base, ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(base.lastError().toString());
    llenar(base, aplicaciones);
    // Closed and reopened so that the copy is measured on a fresh connection, not on the one that
    // did the inserts.
    base.close();
    if (!db::openCellar(base, ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(base.lastError().toString());
    const double megas = double(QFileInfo(ruta).size()) / (1024.0 * 1024.0);

    backup::Opciones opciones;
    opciones.carpeta = dir.filePath(QStringLiteral("copias/"));
    opciones.clave = QString::fromLatin1(db::kDefaultKey);
    QElapsedTimer reloj;
    reloj.start();
    const backup::ResultadoCopia r = backup::hacerCopia(base, backup::Motivo::Importacion, QStringLiteral("bench"), opciones);
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    if (!r.hecha)
        fallar(r.problema + QLatin1Char(' ') + r.error.toString());

    reloj.restart();
    db::DbError error;
    if (!backup::comprobarCopia(r.copia.ruta, opciones.clave, error))
        fallar(error.toString());
    const double comprobacion = double(reloj.nsecsElapsed()) / 1e9;

    reloj.restart();
    if (!QFile::copy(ruta, dir.filePath(QStringLiteral("bytes.db"))))
        fallar(QStringLiteral("file copy"));
    const double bytes = double(reloj.nsecsElapsed()) / 1e9;

    std::printf("cellar: %d applications, %.1f MiB\n", aplicaciones, megas);
    std::printf("backup copy (export + check + pruning): %.3f s, %.1f MiB/s\n", segundos, megas / segundos);
    std::printf("integrity check on its own, run again: %.3f s\n", comprobacion);
    std::printf("file byte copy, for scale: %.3f s\n", bytes);
    std::printf("copy over byte copy: %.1f\n", segundos / bytes);
    return 0;
}
