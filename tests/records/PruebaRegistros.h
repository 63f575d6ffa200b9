// SPDX-License-Identifier: GPL-3.0-or-later
// What the records browser tests share: a small cellar with applications of all three kinds in
// all three modes over three downloads, the grid's rows as text, and the independent readers of
// the workbooks the export writes (LibreOffice headless and the npm package exceljs).
#pragma once

#include "CellarFixture.h"

#include "records/ModeloRegistros.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

namespace corvan::testing {

// The fixture cellar. The downloads were stored out of date order: 'marzo20' first, then
// 'marzo10', then 'marzo30', so that download order by date differs from key order.
struct BodegaRegistros
{
    QTemporaryDir dir;
    db::Database db;
    QString path;
    std::int64_t marzo10 = 0, marzo20 = 0, marzo30 = 0;

    BodegaRegistros();
    bool lista() const { return !path.isEmpty() && marzo10 && marzo20 && marzo30; }
};

// Every row of the model, its five cells joined by " | ".
QStringList filasTexto(const QAbstractItemModel& modelo);

// Runs node from the project's root folder (where its node_modules is) with the script and
// arguments; the script's standard output, or a null string on failure (qWarning tells why).
QString ejecutarNode(const QString& script, const QStringList& argumentos);

// LibreOffice headless converting archivo with the filter ("xlsx", "csv:...") into carpeta, in a
// profile folder of its own; the new file's path, or an empty text on failure.
QString convertirConLibreOffice(const QString& archivo, const QString& filtro, const QString& carpeta);

// LibreOffice headless converting the workbook to CSV (UTF-8, "," separated, all text quoted),
// in a profile folder of its own; the CSV's lines, or an empty list on failure.
QStringList leerConLibreOffice(const QString& libro);

// The first sheet's cells by exceljs, one line per row, cells joined by "|": a text as it
// stands, a number as "n:" and its value, a date-time as "d:" and yyyy-MM-ddTHH:mm:ss.
QStringList leerConExcelJs(const QString& libro);

// What the two readers must read from the export of a records grid: its header, then per row
// the kind and the code as text, the date-time as a date, the operator and the dose as numbers;
// from the fields of the rows, not from the grid's texts. LibreOffice's lines are its CSV of
// what it shows (texts quoted, numbers not): the date as the grid shows it, the dose in the
// format "0.0", or "0" for a whole dose of a grid that takes whole grams.
QStringList lineasExcelJsEsperadas(const records::ModeloRegistros& modelo);
QStringList lineasLibreOfficeEsperadas(const records::ModeloRegistros& modelo, bool gramosEnteros = false);

} // namespace corvan::testing
