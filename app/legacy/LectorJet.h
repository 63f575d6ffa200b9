// SPDX-License-Identifier: GPL-3.0-or-later
// A read-only reader of Jet 4 database files over mdbtools' libmdb: the header is checked by our
// own code first (format, encrypted pages, password), then libmdb reads the catalogue and the
// tables' pages. The file is opened read-only and never written.
//
// Values are taken from the raw bytes of each row, never from libmdb's text conversions, which
// follow the process locale: integers and singles little-endian, date-times from the raw double
// (days since 1899-12-30, rounded to the second), texts from their UTF-16LE or compressed form,
// null from the row's null mask (so a null text and an empty one stay apart).
#pragma once

#include "legacy/CabeceraJet.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace corvan::legacy {

enum class TipoColumna {
    Booleano,  // bool
    Byte,      // qlonglong, 0 to 255
    Entero16,  // qlonglong
    Entero32,  // qlonglong
    Simple,    // float
    Doble,     // double
    FechaHora, // QDateTime (Qt::UTC carrier); an invalid one when the double is out of range
    Texto,     // QString
    Memo,      // QString
    Otro,      // not read: always null
};

struct Columna
{
    QString nombre;
    TipoColumna tipo = TipoColumna::Otro;
};

// A null value is an invalid QVariant; a Boolean is never null.
using Fila = QList<QVariant>;

struct Tabla
{
    QString nombre;
    QList<Columna> columnas;
    QList<Fila> filas;

    // The column's position, by name without regard to capitals; -1 when absent.
    int indice(const QString& columna) const;
};

enum class FalloLectura {
    Ninguno,
    Archivo,  // cannot be opened or read
    Formato,  // not a Jet 4 file whose pages we can read
    Clave,    // the password does not open it
    Ilegible, // libmdb could not read its catalogue or a table
};

// The date-time of a Jet date double, to the nearest second; invalid outside years 100 to 9999
// (Access's own range) or for a value that is not a number.
QDateTime fechaDeJet(double dias);
// And back, for the test helper that writes files.
double fechaAJet(const QDateTime& fecha);

class LectorJet
{
public:
    LectorJet();
    ~LectorJet();
    LectorJet(const LectorJet&) = delete;
    LectorJet& operator=(const LectorJet&) = delete;

    // Reads the header; if the format is readable and the password opens it, opens it with
    // libmdb and reads its catalogue. The password is compared and forgotten.
    bool abrir(const QString& ruta, const QString& clave);
    // The same over bytes in memory (the fuzz harness).
    bool abrirMemoria(const QByteArray& contenido, const QString& clave);
    void cerrar();

    FalloLectura fallo() const { return m_fallo; }
    // Why it failed, in words for a message box; never contains a password.
    QString error() const { return m_error; }
    // libmdb's own lines (in English) on standard error during the last abrir and the tables
    // read since, kept from standard error for support; empty when it wrote none.
    QString avisosLibmdb() const { return m_avisos; }
    // The header read by the last abrir (format and whether it has a password).
    const CabeceraJet& cabecera() const { return m_cabecera; }

    // The user tables of the catalogue.
    QStringList tablas() const;
    // A table by name, without regard to capitals; empty (with error()) when it is absent or
    // its pages cannot be read.
    std::optional<Tabla> leerTabla(const QString& nombre);

private:
    struct Estado;
    bool paginasEnteras(qint64 tamano, const QByteArray& primeraPagina);
    bool abrirCon(const QByteArray& primeraPagina, const QString& clave,
                  const std::function<void*(Estado&)>& abrirMdb);
    std::unique_ptr<Estado> m_estado;
    CabeceraJet m_cabecera;
    FalloLectura m_fallo = FalloLectura::Ninguno;
    QString m_error;
    QString m_avisos;
};

// A reason for the user, then, when libmdb wrote any, its lines after a Spanish one that says
// what they are (the first twenty, and how many more).
QString conAvisosLibmdb(const QString& motivo, const LectorJet& lector);

} // namespace corvan::legacy
