// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraficoRegistros.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace corvan::records {

namespace {

// Up to this many days a bar per day; beyond, a line over a time axis (still through every day).
constexpr int kMaxBarras = 62;
// About this many steps on the grams axis.
constexpr int kPasosDeseados = 5;

QValueAxis* ejeGramos(const QMap<QDate, double>& totales)
{
    double mayor = 0;
    for (double g : totales)
        mayor = std::max(mayor, g);
    const EscalaGramos escala = escalaGramos(mayor);
    auto* eje = new QValueAxis;
    eje->setTitleText(QStringLiteral("Gramos"));
    eje->setRange(0, escala.tope);
    eje->setTickCount(escala.intervalos + 1);
    eje->setLabelFormat(QStringLiteral("%.%1f").arg(escala.decimales));
    return eje;
}

} // namespace

QMap<QDate, double> gramosPorDia(const std::vector<db::Registro>& filas, QDate primerDia, QDate ultimoDia)
{
    QMap<QDate, double> totales;
    QDate primero, ultimo;
    for (const db::Registro& r : filas) {
        if (!r.fecha.isValid() || r.esNulo(db::Registro::SinFecha))
            continue;
        const QDate dia = r.fecha.date();
        primero = primero.isValid() ? std::min(primero, dia) : dia;
        ultimo = ultimo.isValid() ? std::max(ultimo, dia) : dia;
        if (!r.esNulo(db::Registro::SinDosis))
            totales[dia] += double(r.dosis);
    }
    if (!primero.isValid())
        return totales;
    for (QDate dia : {primerDia, ultimoDia}) {
        if (dia.isValid()) {
            primero = std::min(primero, dia);
            ultimo = std::max(ultimo, dia);
        }
    }
    for (QDate d = primero; d <= ultimo; d = d.addDays(1))
        totales.insert(d, totales.value(d, 0.0));
    return totales;
}

EscalaGramos escalaGramos(double mayor)
{
    if (!(mayor > 0))
        return {};
    const double bruto = mayor / kPasosDeseados;
    const double potencia = std::pow(10.0, std::floor(std::log10(bruto)));
    double paso = 10 * potencia;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * potencia >= bruto * (1 - 1e-9)) {
            paso = factor * potencia;
            break;
        }
    }
    const int intervalos = std::max(1, int(std::ceil(mayor / paso - 1e-9)));
    const int decimales = std::max(0, int(std::ceil(-std::log10(paso) - 1e-9)));
    return {paso * intervalos, intervalos, decimales};
}

QChart* graficoGramosPorDia(const QMap<QDate, double>& totales, const QString& titulo)
{
    auto* grafico = new QChart;
    grafico->legend()->hide();
    if (totales.isEmpty()) {
        grafico->setTitle(QString::fromUtf8(kNadaQueMostrar));
        return grafico;
    }
    grafico->setTitle(titulo);
    QValueAxis* gramos = ejeGramos(totales);

    if (totales.size() <= kMaxBarras) {
        auto* valores = new QBarSet(QStringLiteral("Gramos"));
        QStringList dias;
        for (auto it = totales.cbegin(); it != totales.cend(); ++it) {
            *valores << it.value();
            dias << it.key().toString(QStringLiteral("dd/MM"));
        }
        auto* serie = new QBarSeries;
        serie->append(valores);
        grafico->addSeries(serie);
        auto* ejeDias = new QBarCategoryAxis;
        ejeDias->append(dias);
        // Short day labels fit upright or turned; the year, once, in the axis title.
        const int desde = totales.firstKey().year(), hasta = totales.lastKey().year();
        ejeDias->setTitleText(desde == hasta ? QStringLiteral("Día (%1)").arg(desde)
                                             : QStringLiteral("Día (%1-%2)").arg(desde).arg(hasta));
        // Upright labels while they fit side by side.
        if (dias.size() > 12)
            ejeDias->setLabelsAngle(-90);
        ejeDias->setTruncateLabels(false);
        grafico->addAxis(ejeDias, Qt::AlignBottom);
        grafico->addAxis(gramos, Qt::AlignLeft);
        serie->attachAxis(ejeDias);
        serie->attachAxis(gramos);
        return grafico;
    }

    auto* linea = new QLineSeries;
    for (auto it = totales.cbegin(); it != totales.cend(); ++it)
        linea->append(double(it.key().startOfDay().toMSecsSinceEpoch()), it.value());
    grafico->addSeries(linea);
    auto* ejeDias = new QDateTimeAxis;
    ejeDias->setFormat(QStringLiteral("dd-MM-yyyy"));
    ejeDias->setTitleText(QStringLiteral("Día"));
    grafico->addAxis(ejeDias, Qt::AlignBottom);
    grafico->addAxis(gramos, Qt::AlignLeft);
    linea->attachAxis(ejeDias);
    linea->attachAxis(gramos);
    return grafico;
}

} // namespace corvan::records
