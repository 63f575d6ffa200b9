// SPDX-License-Identifier: GPL-3.0-or-later
// "Guardar como CSV": the grid's visible columns as text a Spanish spreadsheet reads straight
// in: UTF-8 with a byte-order mark, a header row, ";" between fields, doses with a decimal comma,
// dates as the grid shows them; a field holding ";", a quote or a line break is quoted, and one
// that starts with "=", "+", "-" or "@" gets a leading apostrophe, so that no code from a device
// runs as a formula.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

class QAbstractItemModel;
class QIODevice;

namespace corvan::records {

// One field as written.
QString campoCsv(const QString& texto, bool decimal);

// Writes the header and every row of the columns of non-zero width; decimales: the columns whose
// "." becomes ",". False when the device fails.
bool escribirCsv(QIODevice& salida, const QAbstractItemModel& grilla, const QList<int>& anchos,
                 const QSet<int>& decimales);

} // namespace corvan::records
