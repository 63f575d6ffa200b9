// SPDX-License-Identifier: GPL-3.0-or-later
// A new workbook from the spreadsheet template: the template's every part copied as it is,
// except its first sheet, whose cells are replaced by rows streamed from a source; the template
// itself is only read.
//
// The first sheet is found through the workbook's own relationships (package rels ->
// workbook -> its rels -> the first <sheet> of <sheets>). In it, header cells (row 1) take the
// style of the template's row-1 cell of the same column and data cells that of its row-2 cell;
// the sheet's merged ranges, tables, auto-filter and sort state are dropped (they name cells
// that are no longer there), as is the workbook's calculation chain; column widths, print
// settings, drawings and the other sheets stay.
//
// Data cells are typed, so that a spreadsheet adds and sorts them: a text is an inline string, a
// number is written from its own text (so 1.1 stays 1.1), a date-time is the spreadsheet's day
// serial. Their number formats ("0.0", "0", a date-time with Spanish month names) are appended
// to the template's styles: each typed cell takes a copy of its column's row-2 style (font,
// fill, border, alignment) with the number format of its kind. A template without a styles part
// gets one.
// The parts the reader inflates (relationships, workbook, first sheet, content types) are
// refused beyond 64 MiB, or when they inflate to more or less than they declare or fail their
// checksum.
//
// Rows are written into a temporary file that libzip then adds from disk, so neither the XML nor
// the archive holds the rows in memory.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvan::records {

// Where a step failed: the step's code (shown to the user, for support) and the message.
struct FalloLibro
{
    QString codigo;
    QString mensaje;
};

// The failing steps' codes.
namespace paso {
inline constexpr char kAbrirPlantilla[] = "PLANTILLA-ABRIR";
inline constexpr char kLeerPlantilla[] = "PLANTILLA-LEER";
inline constexpr char kCrearLibro[] = "LIBRO-CREAR";
inline constexpr char kEscribirHoja[] = "HOJA-ESCRIBIR";
inline constexpr char kCerrarLibro[] = "LIBRO-CERRAR";
} // namespace paso

// One cell of a row. The header row (r = 0) is always written as text.
struct Celda
{
    enum class Clase : std::uint8_t {
        Texto,     // texto, as it stands
        Decimal,   // texto is a number with "." as decimal point; shown "0.0"
        Entero,    // texto is a number; shown "0"
        FechaHora, // momento, a wall-clock value; shown as the grid shows it
    };
    Clase clase = Clase::Texto;
    QString texto;
    QDateTime momento;
};

// The rows to write: called for r = 0, 1, ... until it returns false; fills the row's cells
// (the vector comes back empty for every row).
using FuenteFilas = std::function<bool(qsizetype fila, std::vector<Celda>& celdas)>;

// The number formats of the typed cells, as the styles part carries them.
namespace formato {
inline constexpr char kDecimal[] = "0.0";
inline constexpr char kEntero[] = "0";
inline constexpr char kFechaHora[] = "[$-C0A]dd-mmm-yyyy hh:mm:ss";
} // namespace formato

// A date-time as the spreadsheet's serial: days since 1899-12-30 (since 1904-01-01 in a
// workbook of the 1904 date system, as older Mac spreadsheets save them), the time of day as
// the fraction, in the shortest text that reads back as the same value; empty for an invalid one.
QByteArray serialFechaHora(const QDateTime& momento, bool sistema1904 = false);

class LibroXlsx
{
public:
    LibroXlsx();
    ~LibroXlsx(); // a workbook not finished is discarded and its file removed
    LibroXlsx(const LibroXlsx&) = delete;
    LibroXlsx& operator=(const LibroXlsx&) = delete;

    // Opens the template read-only and reads the parts the copy changes.
    bool abrirPlantilla(const QString& ruta, FalloLibro& fallo);
    // Creates the new workbook file at ruta; never replaces an existing file.
    bool crear(const QString& ruta, FalloLibro& fallo);
    // Writes the rows into the first sheet, copies the rest and closes the workbook. On failure
    // the new file is removed.
    bool escribir(const FuenteFilas& filas, FalloLibro& fallo);

private:
    struct Estado;
    std::unique_ptr<Estado> m;
};

// "A", "B", ... "Z", "AA", ... for k = 1, 2, ...
QString letrasColumna(int k);

} // namespace corvan::records
