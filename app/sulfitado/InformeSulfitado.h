// SPDX-License-Identifier: GPL-3.0-or-later
// The cellar's sulphiting register on paper: every application of a period, per kind (full
// barrels, empty barrels, vats), per lot or barrel code, with subtotals per code and month,
// totals per kind, page numbers, and at the end the number of applications listed and a
// fingerprint of their rows. The window that asks for the period, its preview and printing, and
// corvan-informe all draw it through componerInforme; nothing here writes to the cellar.
//
// The report is drawn twice from the cellar: once to count its pages (for "Página N de M"),
// once to draw them; so it holds neither its rows nor its pages, whatever their number. Both
// reads see the same downloads (db::PeriodoInforme::ultimaDescarga).
#pragma once

#include "db/ConsultasSulfitado.h"
#include "db/Database.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

class QPagedPaintDevice;

namespace corvan::sulfitado {

// The kinds are the operation modes 1 to 3, in the records browser's sense.
inline constexpr int kModos[] = {1, 2, 3};
// "Barricas llenas", "Barricas vacías", "Cubas".
QString nombreTipo(int modo);

struct PeticionInforme
{
    QDate primerDia;
    QDate ultimoDia;        // included
    QList<int> modos;       // a subset of kModos; listed in kModos' order whatever this order
};

// The previous calendar month, every kind.
PeticionInforme peticionPorDefecto(QDate hoy);

struct ResultadoInforme
{
    bool hecho = false;
    QString mensaje;                // why not, in Spanish, when not done
    db::DbError error;              // the engine's error, when that was why
    std::int64_t aplicaciones = 0;
    QString huella;                 // SHA-256 of the rows' lines, lower-case hexadecimal
    int paginas = 0;
};

// The text form of one row that the fingerprint hashes, "\n" included: operation mode, the
// grid's kind ("Dosis", "Lotes", "Barricas"), code, application date-time, grams as the grid's
// dose text, operator number, device identity and download date-time, joined by ";" (date-times
// "yyyy-MM-dd HH:mm:ss"; in the code "\" , ";" and line breaks are written "\\", "\;", "\n",
// "\r"). The fingerprint hashes these lines in the report's order, as UTF-8.
QByteArray lineaHuella(const db::FilaInforme& fila);

// Draws the whole report on destino (a PDF writer, a printer, a print preview), made at hecho
// (the PC's wall clock). Fails on a database error, a request without kinds or with its days
// in the wrong order, or a cellar whose rows changed between the two reads.
ResultadoInforme componerInforme(db::Database& db, const PeticionInforme& peticion,
                                 const QDateTime& hecho, QPagedPaintDevice& destino);

// The report as a PDF file at ruta, which must not exist: written under a temporary name beside
// it and put in place only when whole, never over a file that appeared meanwhile.
ResultadoInforme escribirPdf(db::Database& db, const PeticionInforme& peticion, const QDateTime& hecho,
                             const QString& ruta);

} // namespace corvan::sulfitado
