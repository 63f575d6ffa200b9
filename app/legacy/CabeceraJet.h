// SPDX-License-Identifier: GPL-3.0-or-later
// The first page of an Access database file, read by our own code before any library touches the
// file: which format it is, whether its pages are encrypted, and the database password it carries.
//
// A Jet 4 file keeps bytes 0x18-0x97 of its first page masked with RC4 under a fixed key. Unmasked,
// the database key (0x3E, 32 bits; non-zero when the pages are encrypted), the creation date (0x72,
// a double) and the password (0x42, 40 bytes of UTF-16LE up to the first null, each byte XOR-ed with
// the bytes of the 32-bit integer part of the creation date, in turn) can be read. The password
// only guards the file against Access itself: the pages are readable without it, so we check it.
#pragma once

#include <QByteArray>
#include <QString>

namespace corvan::legacy {

enum class FormatoArchivo {
    NoEsAccess,     // too short, or not the signature of an Access database
    Jet3,           // Access 97 and earlier
    Jet4,           // Access 2000 to 2003: the one we read
    Ace,            // Access 2007 and later (.accdb)
    JetDesconocido, // a Jet signature with a version we do not know
};

struct CabeceraJet
{
    FormatoArchivo formato = FormatoArchivo::NoEsAccess;
    bool paginasCifradas = false; // Jet 4 only
    QString clave;                // Jet 4 only; empty when the file has none
};

// The size of a Jet 4 page, and so of the part of the file that the header is read from.
inline constexpr int kTamanoPaginaJet4 = 4096;

// Reads the header from the first bytes of a file (fewer than a page: NoEsAccess).
CabeceraJet leerCabecera(const QByteArray& primeraPagina);

// What the file is, as the first sentence of a message box ("El archivo no es una base de
// datos de Access.", "El archivo es una base de datos de Access 97 o anterior (Jet 3).").
QString queEsElArchivo(FormatoArchivo formato);

// The reason a file cannot be read, for a message box; empty when it can (a Jet 4 file whose
// pages are not encrypted).
QString motivoRechazo(const CabeceraJet& cabecera);

// Whether the password opens a file with this header (exact comparison: Access passwords tell
// capitals apart). A file without a password is opened by any.
bool claveAbre(const CabeceraJet& cabecera, const QString& clave);

// For the test helper that writes Jet 4 files: masks (or unmasks, the same operation) the header
// range of a first page in place.
void enmascararCabecera(QByteArray& primeraPagina);

// The 40 password bytes for a creation date, as a file stores them before the header is masked.
QByteArray clavePlana(const QString& clave, double fechaCreacion);

} // namespace corvan::legacy
