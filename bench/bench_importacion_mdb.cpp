// SPDX-License-Identifier: GPL-3.0-or-later
// The import of an old cellar file: a Corvan.mdb of many years (our Jet 4 writer's), read with
// libmdb, handed over in the child process's form, and imported into a new encrypted cellar in
// one transaction. Prints the time and peak memory of each step.
#include "BodegaJet.h"

#include "legacy/BodegaAntigua.h"
#include "legacy/Importacion.h"
#include "legacy/LectorJet.h"

#include "db/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace corvan;
using namespace corvan::legacy;
using namespace corvan::testing;

namespace {

long picoKiB()
{
    rusage uso {};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int porTabla = argc > 1 ? std::atoi(argv[1]) : 20000;
    QTemporaryDir dir;
    const QString viejo = dir.filePath(QStringLiteral("Corvan.mdb"));
    guardarJet(bodegaJet(porTabla), viejo);
    std::printf("old file: %d applications per table, %lld KiB\n", porTabla,
                QFileInfo(viejo).size() / 1024);

    QElapsedTimer reloj;
    reloj.start();
    LectorJet lector;
    QString error;
    if (!lector.abrir(viejo, QString::fromLatin1(kClaveBodegaJet)))
        return 1;
    const auto contenido = leerBodega(lector, error);
    if (!contenido)
        return 1;
    const qint64 lectura = reloj.restart();
    const QByteArray bytes = serializar(*contenido);
    const auto recibido = deserializar(bytes);
    const qint64 paso = reloj.restart();
    db::Database db;
    if (!db::createCellar(db, dir.filePath(QStringLiteral("Corvan.db")), QString::fromLatin1(db::kDefaultKey)))
        return 1;
    const Importacion hecha = importar(db, *recibido);
    const qint64 importacion = reloj.elapsed();
    if (hecha.resultado != ResultadoImportacion::Hecha)
        return 1;
    int filas = 0;
    for (const auto& [tabla, n] : hecha.filas)
        filas += n;
    std::printf("read with libmdb: %lld ms\n", lectura);
    std::printf("child's form (%lld KiB) there and back: %lld ms\n", qint64(bytes.size() / 1024), paso);
    std::printf("import of %d rows in one transaction: %lld ms (%.0f rows/s)\n", filas, importacion,
                importacion > 0 ? filas * 1000.0 / double(importacion) : 0.0);
    std::printf("peak memory: %ld KiB\n", picoKiB());
    return 0;
}
