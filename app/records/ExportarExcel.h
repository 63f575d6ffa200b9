// SPDX-License-Identifier: GPL-3.0-or-later
// ExportarExcel: a grid's visible content into a new workbook made from the spreadsheet template
// General.xlsx, which the desktop's spreadsheet program then opens for the user.
//
// Grid row r (row 0 being the header) goes to sheet row r + 1; the k-th exported column to
// sheet column k, columns of zero width left out. A cell is what the grid gives under
// kRolCeldaLibro (a number or date-time a spreadsheet can add and sort), else its text. The template is only
// read; the new workbook is a file of its own in the user's documents folder, named from the
// caption and the time, never over an existing file.
//
// Failures: opening the template or creating the file is tried 11 times in all, one right after
// the other, then one box; a failure while writing shows one box at once and removes the
// half-written file. The box: title "Error", critical icon, the error's message followed by
// ". Comuníquese con soporte técnico. (" + the failing step's code + ")".
#pragma once

#include "LibroXlsx.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemModel;
class QWidget;

namespace corvan::records {

inline constexpr char kNombrePlantilla[] = "General.xlsx";
// The role under which a grid gives a cell as a Celda, for the workbook.
inline constexpr int kRolCeldaLibro = Qt::UserRole + 0x4C;
// Attempts at opening the template and creating the new workbook, the first included.
inline constexpr int kIntentosApertura = 11;

// What the export takes from its surroundings. The program's defaults: the template found by
// buscarPlantilla, the user's documents folder, the desktop's default program for the file.
// Tests replace them (no spreadsheet program starts under the tests).
struct EntornoExportacion
{
    std::function<QString()> plantilla;
    std::function<QString()> carpetaDestino;
    // Opens the finished workbook; false when the desktop has nothing to open it with.
    std::function<bool(const QString& ruta)> abrirLibro;
    // "Guardar como CSV": the file the user chooses, starting from propuesto; empty when the
    // user cancels.
    std::function<QString(QWidget* padre, const QString& propuesto)> elegirCsv;
};
// The process's surroundings, set to the defaults until a test changes them.
EntornoExportacion& entornoExportacion();
EntornoExportacion entornoPorDefecto();

// Where the template is looked for, in order: beside the cellar database (where a cellar puts
// its own), then in the program's folder, then in the installation's data folder; each folder
// ending in "/".
QStringList carpetasPlantilla();
// The first of those folders that holds the template, with the file name; the first folder's
// when none does (the export then reports it missing).
QString buscarPlantilla();

// The new workbook's file name in carpeta: the caption and the time, and " (2)", " (3)"... when
// that name is taken.
QString nombreLibroNuevo(const QString& carpeta, const QString& titulo, const QDateTime& momento);

struct ResultadoExportacion
{
    bool hecho = false;
    int intentos = 0;     // attempts at opening the template and creating the file
    QString archivo;      // the new workbook; empty when none was left
    QString codigo;       // the failing step, when not done
    QString mensaje;      // the box's text, when not done
};

// The whole export with its boxes. anchos: the grid's column widths, by column. A saved
// workbook is always named to the user (avisarGuardado), whatever the desktop's opener does,
// since an opener reports success as soon as it starts; where the desktop has no opener at
// all, a box says so and names the file.
ResultadoExportacion ExportarExcel(const QAbstractItemModel& grilla, const QList<int>& anchos,
                                   const QString& titulo, QWidget* padre);

// The notice that names a saved file and its folder.
QString avisoGuardado(const QString& ruta);
// Tells the user that a file was saved: in the notice panel of padre's main window, or, where
// padre belongs to none, in an information box titled titulo.
void avisarGuardado(QWidget* padre, const QString& titulo, const QString& ruta);

// The export without boxes or opening: the workbook written into carpeta from the template.
ResultadoExportacion escribirLibroDesdeGrilla(const QAbstractItemModel& grilla, const QList<int>& anchos,
                                              const QString& plantilla, const QString& carpeta,
                                              const QString& titulo, const QDateTime& momento);

// The columns a grid exports: those whose width is not zero, in grid order.
QList<int> columnasVisibles(const QList<int>& anchos);

} // namespace corvan::records
