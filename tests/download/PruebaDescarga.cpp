// SPDX-License-Identifier: GPL-3.0-or-later
#include "PruebaDescarga.h"

#include "download/Descarga.h"

#include "CellarFixture.h"
#include "db/ConsultasDescarga.h"
#include "db/ConsultasServidor.h"

#include "Pictures.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>

namespace corvan::testing {

using download::Descarga;

// Drives the download window without a person and supplies both sides of the row comparisons. A
// timer polls for a visible summary, copies its title and grid, and presses its button, while the
// box handler adds to the same `eventos` list, so that list shows how boxes and summaries
// interleave. The watcher must exist before the window opens and needs a running event loop to
// act. The free functions build device records, derive the rows expected from them and read the
// stored ones back in matching order, so the two lists compare as text.
Vigilante::Vigilante(QString capturaResumen) : m_capturaResumen(std::move(capturaResumen))
{
    cajas.onBox = [this](QMessageBox&, const testing::SeenBox& caja) {
        eventos << QStringLiteral("caja: ") + caja.text;
    };
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &Vigilante::revisar);
    m_timer.start();
}

void Vigilante::revisar()
{
    // A box over the summary is answered first; the summary waits until none shows.
    if (testing::MessageBoxes::anyOpen())
        return;
    // The list also holds hidden windows, so the visibility test keeps a closed summary from being
    // counted again on a later tick.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* ventana = qobject_cast<Descarga*>(w);
        if (!ventana || !ventana->isVisible())
            continue;
        ++resumenesVistos;
        eventos << QStringLiteral("resumen");
        tituloResumen = ventana->windowTitle();
        resumen.clear();
        auto* grid = ventana->findChild<QTableWidget*>(QStringLiteral("MSFlexGrid1"));
        // A missing grid leaves `resumen` empty. With four columns, the cell at row f, column c
        // lands at index 4*f + c.
        for (int f = 0; grid && f < grid->rowCount(); ++f) {
            for (int c = 0; c < grid->columnCount(); ++c)
                resumen << (grid->item(f, c) ? grid->item(f, c)->text() : QString());
        }
        if (!m_capturaResumen.isEmpty())
            rutaCaptura = testing::savePicture(*ventana, m_capturaResumen);
        if (alVerResumen)
            alVerResumen(*ventana);
        // The click may destroy windows, so the loop ends here instead of going on through a list
        // taken before it.
        ventana->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        return;
    }
}

sim::GasRecord registroGas(std::uint8_t dosis, int operador0a15, const QDateTime& momento,
                           const QString& codigo)
{
    sim::GasRecord r;
    r.dose = dosis;
    r.operatorNumber = std::uint8_t(operador0a15);
    r.seconds = sim::DeviceModel::secondsSince2000(momento);
    // A code that is given must be convertible, because the result is dereferenced unchecked.
    if (!codigo.isEmpty())
        r.code = *sim::codeFromText(codigo);
    return r;
}

QDateTime momento(int y, int mo, int d, int h, int mi, int s)
{
    // UTC has no daylight saving jumps, so every valid date and time exists exactly once.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// A raw dose of 125 becomes 12.5 in modes 1 and 2 but stays 125 in mode 3; operator 15 becomes 16.
QList<db::Aplicacion> filasEsperadas(const sim::DeviceModel& modelo, std::int64_t idDescarga)
{
    QList<db::Aplicacion> out;
    for (int alm = 1; alm <= 3; ++alm) {
        for (int op = 1; op <= 3; ++op) {
            for (const sim::GasRecord& r : modelo.gasLog(op, alm)) {
                db::Aplicacion a;
                a.tabla = *db::tablaParaModoAlmacenamiento(alm);
                a.idDescarga = idDescarga;
                // Whole grams in vat mode, tenths of a gram otherwise.
                a.dosis = op == 3 ? float(r.dose) : float(r.dose) / 10.0f;
                a.idOp = std::uint8_t(r.operatorNumber + 1);   // operators 1-16 as users see them
                a.fecha = sim::DeviceModel::fromSecondsSince2000(r.seconds);
                a.modo = std::uint8_t(op);
                if (alm != 1)
                    a.codigo = sim::codeToText(r.code);
                out << a;
            }
        }
    }
    return out;
}

QList<db::Aplicacion> filasGuardadas(db::Database& baseDatos, std::int64_t idDescarga)
{
    QList<db::Aplicacion> out;
    for (int alm = 1; alm <= 3; ++alm) {
        for (int op = 1; op <= 3; ++op) {
            QList<db::Aplicacion> filas;
            // A failed read aborts the run, since a shortened list would look like lost rows.
            if (!db::readAplicacionesPorDescarga(baseDatos, *db::tablaParaModoAlmacenamiento(alm),
                                                 idDescarga, op, filas))
                qFatal("reading the rows back failed: %s", qPrintable(baseDatos.lastError().toString()));
            out << filas;
        }
    }
    return out;
}

// Nine significant digits tell any two different floats apart. The code is substituted last, so a
// percent sign in it is never taken for a placeholder.
QStringList describir(const QList<db::Aplicacion>& filas)
{
    QStringList out;
    for (const db::Aplicacion& a : filas) {
        out << QStringLiteral("%1 descarga=%2 dosis=%3 op=%4 fecha=%5 modo=%6 codigo=[%7]")
                   .arg(db::nombreTabla(a.tabla))
                   .arg(a.idDescarga)
                   .arg(QString::asprintf("%.9g", double(a.dosis)))
                   .arg(a.idOp)
                   .arg(a.fecha.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                   .arg(a.modo)
                   .arg(a.codigo);
    }
    return out;
}

int registrosEnEquipo(const sim::DeviceModel& modelo)
{
    int n = 0;
    for (int op = 1; op <= 5; ++op) {
        for (int alm = 1; alm <= 3; ++alm) {
            if (sim::isLogPair(op, alm))
                n += int(modelo.gasLog(op, alm).size());
        }
    }
    return n;
}

std::int64_t ultimaDescarga(db::Database& baseDatos)
{
    QList<db::Descarga> descargas;
    if (!db::readDescargas(baseDatos, descargas) || descargas.isEmpty())
        return 0;
    std::int64_t id = 0;
    // Taking the maximum makes the result independent of the order in which the rows are read.
    for (const db::Descarga& d : descargas)
        id = std::max(id, d.id);
    return id;
}

bool esFilaDeAplicacion(const QString& sql)
{
    for (const char* texto : {db::sql::kInsertDetalleDosis, db::sql::kInsertDetalleLotes, db::sql::kInsertDetalleIndividual,
                              db::sql::kInsertDetallesServidor}) {
        if (sql == QLatin1String(texto))
            return true;
    }
    return false;
}

int sentenciasDeFilas(const QList<db::Aplicacion>& filas)
{
    if (testing::testEngine() != db::Engine::Server)
        return int(filas.size());
    // One statement a batch, for the three tables.
    return int((filas.size() + db::kFilasPorLote - 1) / db::kFilasPorLote);
}

} // namespace corvan::testing
