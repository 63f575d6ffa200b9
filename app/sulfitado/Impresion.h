// SPDX-License-Identifier: GPL-3.0-or-later
// Printing from the sulphiting windows: the printer the user chooses in Qt's print dialog (real
// printers through CUPS), the PDF file a report is saved as, and a grid printed page by page.
#pragma once

#include <QString>

#include <functional>

class QAbstractItemModel;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace corvan::sulfitado {

// What the windows take from their surroundings. The program's: Qt's print dialog and a file
// dialog. Tests replace them (a printer that writes a PDF file, a chosen name).
struct EntornoImpresion
{
    // Sets the printer up as the user chooses; false when the user cancels.
    std::function<bool(QWidget* padre, QPrinter& impresora)> elegirImpresora;
    // The PDF file to save to, starting from propuesto; empty when the user cancels.
    std::function<QString(QWidget* padre, const QString& propuesto)> elegirPdf;
};
EntornoImpresion& entornoImpresion();
EntornoImpresion entornoImpresionPorDefecto();

// The grid's header and rows on destino under titulo, the header repeated on every page, each
// page numbered "Página N de M". False when the device cannot be painted on.
bool imprimirGrilla(const QAbstractItemModel& grilla, const QString& titulo, QPagedPaintDevice& destino);

} // namespace corvan::sulfitado
