// SPDX-License-Identifier: GPL-3.0-or-later
// The export's template reader with any file: the export opens it, fills a workbook and closes
// it, or names the step that failed; never more. A workbook it writes opens as a template again.
#include "records/LibroXlsx.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace corvan;

namespace {

bool rellenar(qsizetype fila, QStringList& celdas)
{
    if (fila > 2)
        return false;
    celdas << QStringLiteral("Fecha") << QStringLiteral("fila %1").arg(fila) << QStringLiteral(" <&> ");
    return true;
}

// A failure says where and why; anything else is a fault of the reader.
void exigirFallo(const records::FalloLibro& fallo)
{
    if (fallo.codigo.isEmpty() || fallo.mensaje.isEmpty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir carpeta;
    const QString plantilla = carpeta.filePath(QStringLiteral("General.xlsx"));
    const QString libro = carpeta.filePath(QStringLiteral("libro.xlsx"));
    QFile archivo(plantilla);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || archivo.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    archivo.close();
    QFile::remove(libro);

    records::FalloLibro fallo;
    bool escrito = false;
    {
        records::LibroXlsx x;
        escrito = x.abrirPlantilla(plantilla, fallo) && x.crear(libro, fallo) && x.escribir(rellenar, fallo);
    }
    if (!escrito) {
        exigirFallo(fallo);
        if (QFile::exists(libro))
            std::abort(); // a workbook not finished is never left behind
        return 0;
    }
    records::LibroXlsx otra;
    if (!otra.abrirPlantilla(libro, fallo))
        std::abort();
    QFile::remove(libro);
    return 0;
}
