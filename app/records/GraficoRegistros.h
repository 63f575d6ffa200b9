// SPDX-License-Identifier: GPL-3.0-or-later
// "Gráfico": the grams applied per day over the rows a filter shows, drawn with Qt Charts.
#pragma once

#include "db/ConsultasRegistros.h"

#include <QDate>
#include <QMap>
#include <QString>

#include <vector>

class QChart;

namespace corvan::records {

// Grams per day of application; rows without a date or a dose count for nothing.
QMap<QDate, double> gramosPorDia(const std::vector<db::Registro>& filas);

// A new chart of those totals (the caller owns it), titled titulo.
QChart* graficoGramosPorDia(const QMap<QDate, double>& totales, const QString& titulo);

} // namespace corvan::records
