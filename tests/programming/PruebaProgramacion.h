// SPDX-License-Identifier: GPL-3.0-or-later
// What the programming window tests share: the in-process simulator with a fresh cellar, and
// the controls of a window found by their names.
#pragma once

#include "../progress/SimRig.h"
#include "PruebaMaestros.h"

#include "masterdata/GrillaMaestra.h"
#include "sim/DeviceText.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <QTest>

namespace corvan::testing {

struct Banco
{
    SimRig rig;
    Bodega bodega;

    // The device gone from the first request on: no answer to anything.
    void sinEquipo()
    {
        sim::FaultRule r;
        r.kind = sim::FaultKind::Disconnect;
        r.times = sim::kAlways;
        rig.device->faults().add(r);
    }
    // Every request with this command and (if given) mode and storage goes unanswered.
    void sinRespuestaA(std::uint8_t comando, std::optional<std::uint8_t> modo = {},
                       std::optional<std::uint8_t> alm = {})
    {
        sim::FaultRule r;
        r.kind = sim::FaultKind::NoAnswer;
        r.where.command = comando;
        r.where.mode = modo;
        r.where.storage = alm;
        r.times = sim::kAlways;
        rig.device->faults().add(r);
    }
    std::int64_t lote(const QString& codigo, int tamano)
    {
        std::int64_t id = 0;
        if (!db::insertLote(bodega.db, codigo, std::int16_t(tamano), id))
            qFatal("lot not added");
        return id;
    }
    std::int64_t barrica(const QString& codigo)
    {
        std::int64_t id = 0;
        if (!db::insertBarrica(bodega.db, codigo, id))
            qFatal("barrel not added");
        return id;
    }
    // The (mode, storage) of each table write the device was asked to start, in order.
    QList<QPair<int, int>> escriturasDeTabla() const
    {
        QList<QPair<int, int>> out;
        for (const auto& r : rig.link->sent())
            if (!r.body.isEmpty() && std::uint8_t(r.body.at(0)) == 47)
                out.append({int(*sim::requestMode(r)), int(*sim::requestStorage(r))});
        return out;
    }
};

inline sim::TableRecord registroTabla(const QString& codigo, std::uint8_t dosis, std::uint16_t total = 0)
{
    sim::TableRecord r;
    r.code = *sim::codeFromText(codigo);
    r.dose = dosis;
    r.total = total;
    return r;
}

template <typename T>
T* control(QWidget& ventana, const char* nombre)
{
    T* w = ventana.findChild<T*>(QString::fromLatin1(nombre));
    if (!w)
        qFatal("no control %s", nombre);
    return w;
}

// The texts of one column of a grid, row by row.
inline QStringList columna(masterdata::GrillaMaestra* g, int c)
{
    QStringList out;
    for (int f = 0; f < g->model()->rowCount(); ++f)
        out << g->model()->index(f, c).data().toString();
    return out;
}

inline QString celda(masterdata::GrillaMaestra* g, int f, int c)
{
    return g->model()->index(f, c).data().toString();
}

inline QColor colorDe(masterdata::GrillaMaestra* g, int f, int c)
{
    return g->model()->index(f, c).data(Qt::ForegroundRole).value<QColor>();
}

// Puts the cursor on the cell (the cell it leaves is confirmed, as when the user moves).
inline void irA(masterdata::GrillaMaestra* g, int f, int c)
{
    g->setCurrentIndex(g->model()->index(f, c));
}

// Runs 'mientras' once the modal window of that class shows, then closes it with its button.
template <typename Ventana>
void alAbrirse(const char* cerrar, std::function<void(Ventana&)> mientras)
{
    auto* vigia = new QTimer;
    vigia->setInterval(20);
    QObject::connect(vigia, &QTimer::timeout, [vigia, cerrar, mientras] {
        if (MessageBoxes::anyOpen())
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* v = qobject_cast<Ventana*>(w);
            if (!v || !v->isVisible())
                continue;
            vigia->stop();
            vigia->deleteLater();
            mientras(*v);
            control<QPushButton>(*v, cerrar)->click();
            return;
        }
    });
    vigia->start();
}

} // namespace corvan::testing
