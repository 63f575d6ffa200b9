// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraficoRegistros.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

namespace corvan::records {

namespace {

// Up to this many days a bar per day; beyond, a line over a time axis.
constexpr int kMaxBarras = 62;

} // namespace

// Sums the doses into a map keyed by calendar day, so rows at 08:00 and 19:30 of one day add up in
// one entry. A day without a counted dose gets no entry, not a zero, and the keys stay in date
// order, which the chart relies on.
QMap<QDate, double> gramosPorDia(const std::vector<db::Registro>& filas)
{
    QMap<QDate, double> totales;
    for (const db::Registro& r : filas)
        if (!r.esNulo(db::Registro::SinDosis) && r.fecha.isValid())
            totales[r.fecha.date()] += double(r.dosis);
    return totales;
}

QChart* graficoGramosPorDia(const QMap<QDate, double>& totales, const QString& titulo)
{
    auto* grafico = new QChart;
    grafico->setTitle(titulo);
    grafico->legend()->hide();
    double maximo = 0;
    for (double g : totales)
        maximo = std::max(maximo, g);
    auto* ejeGramos = new QValueAxis;
    ejeGramos->setTitleText(QStringLiteral("Gramos"));
    // The scale ends 10% above the largest total: 200 grams gives 0 to 220. With no total above
    // zero it falls back to 0 to 1, since a range of no height could not be drawn.
    ejeGramos->setRange(0, maximo > 0 ? maximo * 1.1 : 1);
    ejeGramos->setLabelFormat(QStringLiteral("%.0f"));

    if (totales.size() <= kMaxBarras) {
        auto* gramos = new QBarSet(QStringLiteral("Gramos"));
        QStringList dias;
        for (auto it = totales.cbegin(); it != totales.cend(); ++it) {
            *gramos << it.value();
            dias << it.key().toString(QStringLiteral("dd/MM/yy"));
        }
        auto* serie = new QBarSeries;
        serie->append(gramos);
        grafico->addSeries(serie);
        auto* ejeDias = new QBarCategoryAxis;
        ejeDias->append(dias);
        // Upright labels while they fit side by side.
        if (dias.size() > 12)
            ejeDias->setLabelsAngle(-90);
        grafico->addAxis(ejeDias, Qt::AlignBottom);
        grafico->addAxis(ejeGramos, Qt::AlignLeft);
        // Series and axis must already belong to the chart before they can be attached; the chart
        // also takes ownership of both.
        serie->attachAxis(ejeDias);
        serie->attachAxis(ejeGramos);
        return grafico;
    }

    auto* linea = new QLineSeries;
    // The start of each day, in milliseconds, is its place on the time axis, so missing days keep
    // their width and the line crosses them straight, unlike the bars.
    for (auto it = totales.cbegin(); it != totales.cend(); ++it)
        linea->append(double(it.key().startOfDay().toMSecsSinceEpoch()), it.value());
    grafico->addSeries(linea);
    auto* ejeDias = new QDateTimeAxis;
    ejeDias->setFormat(QStringLiteral("dd-MM-yyyy"));
    ejeDias->setTitleText(QStringLiteral("Día"));
    grafico->addAxis(ejeDias, Qt::AlignBottom);
    grafico->addAxis(ejeGramos, Qt::AlignLeft);
    linea->attachAxis(ejeDias);
    linea->attachAxis(ejeGramos);
    return grafico;
}

} // namespace corvan::records
