// SPDX-License-Identifier: GPL-3.0-or-later
// What the download tests share besides tests/support: a watcher that answers the message boxes
// and closes the summary window the way a user would, and the expected rows of a device's log,
// computed from the simulator's own bytes rather than from the program's conversions.
#pragma once

#include "db/Consultas.h"
#include "db/Database.h"
#include "sim/DeviceModel.h"

#include "MessageBoxes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace corvan::download {
class Descarga;
}

namespace corvan::testing {

// Answers the message boxes as a user would (see MessageBoxes); once no box is open, a shown
// summary window is recorded (and its picture saved if a name is given, see Pictures.h) and
// closed with "Cerrar".
class Vigilante : public QObject
{
public:
    explicit Vigilante(QString capturaResumen = {});

    testing::MessageBoxes cajas;
    int resumenesVistos = 0;
    QString tituloResumen;
    QStringList resumen;   // the 16 texts of MSFlexGrid1, row by row
    QStringList eventos;   // "caja: <text>" and "resumen", in the order seen
    QString rutaCaptura;   // where the summary's picture went, empty if none was saved
    // Runs when the summary is seen, before "Cerrar" is pressed.
    std::function<void(download::Descarga&)> alVerResumen;

private:
    void revisar();

    QString m_capturaResumen;
    QTimer m_timer;
};

// The record of a simulated device log.
sim::GasRecord registroGas(std::uint8_t dosis, int operador0a15, const QDateTime& momento,
                           const QString& codigo = {});
QDateTime momento(int y, int mo, int d, int h, int mi, int s);

// The rows a download of the model's log must leave: modes 1-3 only, storage mode 1 first,
// then 2, then 3, operation mode ascending within each, in record order.
QList<db::Aplicacion> filasEsperadas(const sim::DeviceModel& modelo, std::int64_t idDescarga);
// Every application row of one download, in the same order.
QList<db::Aplicacion> filasGuardadas(db::Database& baseDatos, std::int64_t idDescarga);
// One line per row with every field, for comparisons that name the first differing row.
QStringList describir(const QList<db::Aplicacion>& filas);

// Records of all 13 pairs, in the order the device keeps them.
int registrosEnEquipo(const sim::DeviceModel& modelo);
// The key of the last Descargas row (0 if none).
std::int64_t ultimaDescarga(db::Database& baseDatos);

// A statement that stores application rows: one row on the file, a batch of a table's rows on a
// server.
bool esFilaDeAplicacion(const QString& sql);
// The statements that store these rows on the engine under test: one per row on the file; on a
// server one per batch, for the three tables.
int sentenciasDeFilas(const QList<db::Aplicacion>& filas);

} // namespace corvan::testing
