// SPDX-License-Identifier: GPL-3.0-or-later
// "Gráfico": the grams applied per day over the rows a filter shows, drawn with Qt Charts. The
// day axis has every calendar day from the first application to the last, a day without
// applications at zero, so that the picture reads true; the grams axis runs in round steps.
#pragma once

#include "db/ConsultasRegistros.h"

#include <QDate>
#include <QMap>
#include <QString>

#include <vector>

class QChart;

namespace corvan::records {

// Grams per day of application, for every calendar day from the first to the last, zero where
// nothing was applied; rows without a date or a dose count for nothing. A filter by days gives
// its days (primerDia, ultimoDia), which the chart then covers whole. Empty with no dated row.
QMap<QDate, double> gramosPorDia(const std::vector<db::Registro>& filas, QDate primerDia = {},
                                 QDate ultimoDia = {});

// The grams axis: from 0 to 'tope' in 'intervalos' steps of 1, 2 or 5 times a power of ten,
// its labels with 'decimales' decimals, so that no two labels read the same.
struct EscalaGramos
{
    double tope = 1;
    int intervalos = 5;
    int decimales = 1;
};
// The scale for a largest total of 'mayor' grams: about five round steps, 'tope' the first
// step at or above it.
EscalaGramos escalaGramos(double mayor);

// The title of a chart with nothing to draw.
inline constexpr char kNadaQueMostrar[] = "No hay aplicaciones que mostrar en el gráfico";

// A new chart of those totals (the caller owns it), titled titulo; with no totals, a chart
// without series whose title says there is nothing to chart.
QChart* graficoGramosPorDia(const QMap<QDate, double>& totales, const QString& titulo);

} // namespace corvan::records
