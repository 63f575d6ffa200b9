// SPDX-License-Identifier: GPL-3.0-or-later
#include "legacy/CabeceraJet.h"

#include <QtEndian>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvan::legacy {

namespace {

constexpr int kInicioMascara = 0x18;
constexpr int kLongitudMascara = 128;
constexpr int kVersion = 0x14;
constexpr int kClaveBaseDatos = 0x3E;
constexpr int kClave = 0x42;
constexpr int kLongitudClave = 40;
constexpr int kFechaCreacion = 0x72;

constexpr std::array<std::uint8_t, 4> kClaveMascara = {0xC7, 0xDA, 0x39, 0x6B};
constexpr char kFirmaJet[] = "Standard Jet DB"; // followed by a null, like the one below
constexpr char kFirmaAce[] = "Standard ACE DB";

void rc4(const std::uint8_t* clave, int longitudClave, std::uint8_t* datos, int longitud)
{
    std::array<std::uint8_t, 256> s {};
    for (int i = 0; i < 256; ++i)
        s[std::size_t(i)] = std::uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[std::size_t(i)] + clave[i % longitudClave]) & 0xff;
        std::swap(s[std::size_t(i)], s[std::size_t(j)]);
    }
    for (int n = 0, i = 0, j = 0; n < longitud; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[std::size_t(i)]) & 0xff;
        std::swap(s[std::size_t(i)], s[std::size_t(j)]);
        datos[n] ^= s[std::size_t((s[std::size_t(i)] + s[std::size_t(j)]) & 0xff)];
    }
}

bool tieneFirma(const QByteArray& pagina, const char* firma)
{
    // Bytes 0-3 are 00 01 00 00, the signature and its null follow.
    static const char inicio[] = {0x00, 0x01, 0x00, 0x00};
    const auto n = std::strlen(firma) + 1;
    return std::memcmp(pagina.constData(), inicio, 4) == 0
        && std::memcmp(pagina.constData() + 4, firma, n) == 0;
}

// The mask of the password bytes: the 32-bit integer part of the creation date, little-endian.
std::array<std::uint8_t, 4> mascaraClave(double fechaCreacion)
{
    std::int32_t entero = 0;
    // Out of range or not a number: no integer part to speak of; such a file has no mask we know.
    if (std::isfinite(fechaCreacion) && fechaCreacion > -2147483648.0 && fechaCreacion < 2147483648.0)
        entero = std::int32_t(std::floor(fechaCreacion));
    std::array<std::uint8_t, 4> mascara {};
    qToLittleEndian(entero, mascara.data());
    return mascara;
}

} // namespace

void enmascararCabecera(QByteArray& primeraPagina)
{
    if (primeraPagina.size() < kInicioMascara + kLongitudMascara)
        return;
    rc4(kClaveMascara.data(), int(kClaveMascara.size()),
        reinterpret_cast<std::uint8_t*>(primeraPagina.data()) + kInicioMascara, kLongitudMascara);
}

QByteArray clavePlana(const QString& clave, double fechaCreacion)
{
    QByteArray bytes(kLongitudClave, '\0');
    const QString recortada = clave.left(kLongitudClave / 2);
    for (int i = 0; i < recortada.size(); ++i)
        qToLittleEndian(recortada.at(i).unicode(), bytes.data() + 2 * i);
    const auto mascara = mascaraClave(fechaCreacion);
    for (int i = 0; i < kLongitudClave; ++i)
        bytes[i] = char(std::uint8_t(bytes[i]) ^ mascara[std::size_t(i % 4)]);
    return bytes;
}

CabeceraJet leerCabecera(const QByteArray& primeraPagina)
{
    CabeceraJet cabecera;
    if (primeraPagina.size() < kTamanoPaginaJet4)
        return cabecera;
    if (tieneFirma(primeraPagina, kFirmaAce)) {
        cabecera.formato = FormatoArchivo::Ace;
        return cabecera;
    }
    if (!tieneFirma(primeraPagina, kFirmaJet))
        return cabecera;
    const auto version = qFromLittleEndian<std::uint32_t>(primeraPagina.constData() + kVersion);
    if (version == 0) {
        cabecera.formato = FormatoArchivo::Jet3;
        return cabecera;
    }
    if (version != 1) {
        // Versions 2 and up are the ACE formats, which also say so in their signature; a Jet
        // signature with any other number is nothing we know.
        cabecera.formato = version <= 6 ? FormatoArchivo::Ace : FormatoArchivo::JetDesconocido;
        return cabecera;
    }
    cabecera.formato = FormatoArchivo::Jet4;

    QByteArray pagina = primeraPagina.left(kTamanoPaginaJet4);
    enmascararCabecera(pagina);
    const char* p = pagina.constData();
    cabecera.paginasCifradas = qFromLittleEndian<std::uint32_t>(p + kClaveBaseDatos) != 0;

    double fecha = 0;
    std::memcpy(&fecha, p + kFechaCreacion, sizeof fecha);
    const auto mascara = mascaraClave(fecha);
    QString clave;
    for (int i = 0; i < kLongitudClave; i += 2) {
        const auto b0 = std::uint8_t(std::uint8_t(p[kClave + i]) ^ mascara[std::size_t(i % 4)]);
        const auto b1 = std::uint8_t(std::uint8_t(p[kClave + i + 1]) ^ mascara[std::size_t((i + 1) % 4)]);
        const char16_t c = char16_t(b0 | (b1 << 8));
        if (c == 0)
            break;
        clave.append(QChar(c));
    }
    cabecera.clave = clave;
    return cabecera;
}

QString queEsElArchivo(FormatoArchivo formato)
{
    switch (formato) {
    case FormatoArchivo::NoEsAccess:
        return QStringLiteral("El archivo no es una base de datos de Access.");
    case FormatoArchivo::Jet3:
        return QStringLiteral("El archivo es una base de datos de Access 97 o anterior (Jet 3).");
    case FormatoArchivo::Jet4:
        return QStringLiteral("El archivo es una base de datos de Access 2000 a 2003 (Jet 4).");
    case FormatoArchivo::Ace:
        return QStringLiteral("El archivo es una base de datos de Access 2007 o posterior (.accdb).");
    case FormatoArchivo::JetDesconocido:
        return QStringLiteral("El archivo es una base de datos de Access de una versión desconocida.");
    }
    return {};
}

QString motivoRechazo(const CabeceraJet& cabecera)
{
    if (cabecera.formato != FormatoArchivo::Jet4)
        return queEsElArchivo(cabecera.formato)
            + QStringLiteral(" Solo se pueden importar bases de datos de Access 2000 a 2003 (Jet 4), "
                             "como la Corvan.mdb del programa anterior.");
    if (cabecera.paginasCifradas)
        return QStringLiteral("El archivo es una base de datos de Access 2000 a 2003 (Jet 4) con "
                              "las páginas cifradas, que no se puede leer. Ábrala en Access, quite "
                              "el cifrado y vuelva a intentarlo.");
    return {};
}

bool claveAbre(const CabeceraJet& cabecera, const QString& clave)
{
    return cabecera.clave.isEmpty() || cabecera.clave == clave;
}

} // namespace corvan::legacy
