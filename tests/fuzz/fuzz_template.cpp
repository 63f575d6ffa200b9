// SPDX-License-Identifier: GPL-3.0-or-later
// The export's template reader with any file: the export opens it, fills a workbook and closes
// it, or names the step that failed; never more. A workbook it writes opens as a template again.
//
// An input that starts as a zip archive does ("PK") is the template file itself. Any other is
// a list of parts, each a name (a length byte, then the name) and a text (two length bytes, low
// first, then the text), that the harness packs into a sound archive: the fuzzer's changes
// then reach the XML inside, past the archive's checksums.
#include "FuzzInput.h"

#include "records/LibroXlsx.h"

#include <zip.h>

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

bool empaquetar(const std::uint8_t* data, std::size_t size, const QString& ruta)
{
    testing::FuzzInput entrada(data, size);
    QList<QByteArray> nombres, textos;
    for (;;) {
        const QByteArray nombre = entrada.bytes(entrada.byte());
        const std::uint8_t bajo = entrada.byte();
        const QByteArray texto = entrada.bytes(std::size_t(bajo) | std::size_t(entrada.byte()) << 8);
        if (nombre.isEmpty())
            break;
        nombres << nombre;
        textos << texto;
    }
    QFile::remove(ruta);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(ruta).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!z)
        return false;
    for (qsizetype i = 0; i < nombres.size(); ++i) {
        zip_source_t* fuente = zip_source_buffer(z, textos[i].constData(), zip_uint64_t(textos[i].size()), 0);
        if (zip_file_add(z, nombres[i].constData(), fuente, ZIP_FL_OVERWRITE) < 0)
            zip_source_free(fuente);
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        return false;
    }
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
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        QFile archivo(plantilla);
        if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || archivo.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    } else if (!empaquetar(data, size, plantilla)) {
        return 0;
    }
    QFile::remove(libro);

    records::FalloLibro fallo;
    bool escrito = false;
    {
        records::LibroXlsx exportacion;
        escrito = exportacion.abrirPlantilla(plantilla, fallo) && exportacion.crear(libro, fallo)
                  && exportacion.escribir(rellenar, fallo);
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
