// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzz harness of the Jet 4 reader: any bytes, opened with the password their own header
// carries (so that the input reaches libmdb), every table read and the cellar check run. Built
// with libFuzzer in a build of its own (scripts/fuzz-lector), and without it in the default
// build, where ReproducirArnes.cpp replays the cases kept in casos/.
#include "legacy/BodegaAntigua.h"
#include "legacy/CabeceraJet.h"
#include "legacy/LectorJet.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano)
{
    using namespace corvan::legacy;
    QByteArray bytes(reinterpret_cast<const char*>(datos), qsizetype(tamano));
    // Whole pages, so that mutations that change the length still reach libmdb (a file cut
    // short is refused before it, which the tests show).
    if (const auto resto = bytes.size() % kTamanoPaginaJet4; resto != 0)
        bytes.append(QByteArray(kTamanoPaginaJet4 - resto, '\0'));
    const QString clave = leerCabecera(bytes.left(kTamanoPaginaJet4)).clave;
    LectorJet lector;
    if (!lector.abrirMemoria(bytes, clave))
        return 0;
    for (const QString& tabla : lector.tablas())
        lector.leerTabla(tabla);
    QString error;
    if (const auto contenido = leerBodega(lector, error))
        incumplimientos(*contenido);
    return 0;
}
