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
// The parts the reader inflates (relationships, workbook, first sheet, content types) are
// refused beyond 64 MiB, or when they inflate to more or less than they declare or fail their
// checksum.
//
// Rows are written into a temporary file that libzip then adds from disk, so neither the XML nor
// the archive holds the rows in memory. Every cell is a string (an inline string).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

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

// The rows to write: called for r = 0, 1, ... until it returns false; fills the row's cells.
using FuenteFilas = std::function<bool(qsizetype fila, QStringList& celdas)>;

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
