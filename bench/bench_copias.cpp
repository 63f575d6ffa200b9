// SPDX-License-Identifier: GPL-3.0-or-later
// bench_copias: how long the backup copy that comes before every download takes on a large
// cellar, beside the engine's online backup of the same file on its own (the peer: a copy with
// no check, no name and no pruning) and a copy of the file's bytes (which the program never
// does with an open cellar). The copy is the whole of what the user waits for before the
// import starts: the online encrypted copy, its check and the pruning.
//   backup-api ratio = (online backup alone) / (our whole copy)
// With --crecimiento, a cellar three times as large is copied too, to show how the copy grows
// (the cellars are filled before any timing).
//
// Usage: bench_copias [applications] [--crecimiento]   (default 1000000, spread over 1000 downloads)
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
#include <cstring>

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

struct Bodega
{
    QString ruta;
    double megas = 0;
};

Bodega bodegaDe(const QTemporaryDir& dir, int aplicaciones)
{
    Bodega b;
    b.ruta = dir.filePath(QStringLiteral("Corvan-%1.db").arg(aplicaciones));
    db::Database base;
    if (!db::createCellar(base, b.ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(base.lastError().toString());
    llenar(base, aplicaciones);
    base.close();
    b.megas = double(QFileInfo(b.ruta).size()) / (1024.0 * 1024.0);
    return b;
}

double segundosDe(QElapsedTimer& reloj)
{
    return double(reloj.nsecsElapsed()) / 1e9;
}

// Our whole copy of the cellar, in seconds.
double nuestraCopia(const QTemporaryDir& dir, const Bodega& b, backup::ResultadoCopia& r)
{
    db::Database base;
    if (!db::openCellar(base, b.ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(base.lastError().toString());
    backup::Opciones opciones;
    opciones.carpeta = dir.filePath(QStringLiteral("copias/"));
    opciones.clave = QString::fromLatin1(db::kDefaultKey);
    QElapsedTimer reloj;
    reloj.start();
    r = backup::hacerCopia(base, backup::Motivo::Importacion, QStringLiteral("bench"), opciones);
    const double segundos = segundosDe(reloj);
    if (!r.hecha)
        fallar(r.problema + QLatin1Char(' ') + r.error.toString());
    return segundos;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int aplicaciones = 1000000;
    bool crecimiento = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--crecimiento") == 0)
            crecimiento = true;
        else
            aplicaciones = std::atoi(argv[i]);
    }
    QTemporaryDir dir;
    const Bodega bodega = bodegaDe(dir, aplicaciones);
    const Bodega triple = crecimiento ? bodegaDe(dir, 3 * aplicaciones) : Bodega{};

    backup::ResultadoCopia r;
    const double segundos = nuestraCopia(dir, bodega, r);

    // The peer: the engine's online backup of the same file into a new file, nothing else.
    db::Database base;
    if (!db::openCellar(base, bodega.ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(base.lastError().toString());
    QElapsedTimer reloj;
    reloj.start();
    {
        db::Database destino;
        if (!destino.create(dir.filePath(QStringLiteral("peer.db")), QString::fromLatin1(db::kDefaultKey))
            || !base.backupTo(destino))
            fallar(base.lastError().toString());
    }
    const double peer = segundosDe(reloj);

    reloj.restart();
    db::DbError error;
    if (!backup::comprobarCopia(r.copia.ruta, QString::fromLatin1(db::kDefaultKey), error))
        fallar(error.toString());
    const double comprobacion = segundosDe(reloj);

    reloj.restart();
    if (!QFile::copy(bodega.ruta, dir.filePath(QStringLiteral("bytes.db"))))
        fallar(QStringLiteral("file copy"));
    const double bytes = segundosDe(reloj);

    std::printf("cellar: %d applications, %.1f MiB\n", aplicaciones, bodega.megas);
    std::printf("backup copy (online backup + check + pruning): %.3f s, %.1f MiB/s\n", segundos,
                bodega.megas / segundos);
    std::printf("online backup alone (peer): %.3f s\n", peer);
    std::printf("backup-api ratio: %.2f\n", peer / segundos);
    std::printf("check on its own, run again: %.3f s\n", comprobacion);
    std::printf("file byte copy, for scale: %.3f s\n", bytes);
    std::printf("copy over byte copy: %.1f\n", segundos / bytes);
    if (crecimiento) {
        backup::ResultadoCopia r3;
        const double tres = nuestraCopia(dir, triple, r3);
        std::printf("cellar x3: %d applications, %.1f MiB: copy %.3f s, %.2f times the copy above\n",
                    3 * aplicaciones, triple.megas, tres, tres / segundos);
    }
    return 0;
}
