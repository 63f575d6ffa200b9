// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/CopiasSeguridad.h"

#include "backup/CopiaPrevia.h"

#include "db/Database.h"
#include "shell/Cajas.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Espera.h"
#include "shell/Formatos.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace corvan::backup {

namespace {

// Shows the copies in a modal table and runs a restore from it. cargar fills m_copias and the
// table in the same order, and restaurar turns the selected row back into a copy through that
// shared index. The selection alone decides whether the restore button is enabled. After a
// restore, successful or failed, the list is read again from the folder. For a cellar on a server
// the list stays empty and a note says who makes its copies.
const QString kTitulo = QStringLiteral("Copias de seguridad");

// The item has no owner until appendRow hands it to the model, which then deletes it.
QStandardItem* celda(const QString& texto, bool numero = false)
{
    auto* item = new QStandardItem(texto);
    item->setEditable(false);
    if (numero)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

CopiasSeguridad::CopiasSeguridad(db::Database& baseDatos, QWidget* parent)
    : QDialog(parent),
      m_baseDatos(baseDatos),
      m_modelo(new QStandardItemModel(0, kColumnas, this)),
      m_lista(new QTableView(this)),
      m_restaurar(new QPushButton(QStringLiteral("Restaurar"), this)),
      m_cerrar(new QPushButton(QStringLiteral("Cerrar"), this))
{
    setObjectName(QStringLiteral("CopiasSeguridad"));
    setWindowTitle(kTitulo);
    setModal(true);
    m_lista->setObjectName(QStringLiteral("MSFlexGrid1"));
    m_restaurar->setObjectName(QStringLiteral("Command1"));
    m_cerrar->setObjectName(QStringLiteral("Command2"));

    m_modelo->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Tipo"),
                                         QStringLiteral("Antes de"), QStringLiteral("Descargas"),
                                         QStringLiteral("Aplicaciones")});
    m_lista->setModel(m_modelo);
    m_lista->verticalHeader()->hide();
    m_lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lista->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lista->horizontalHeader()->setStretchLastSection(true);
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would be to the old one.
    connect(m_lista->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CopiasSeguridad::actualizarBotones);
    connect(m_restaurar, &QPushButton::clicked, this, &CopiasSeguridad::restaurar);
    connect(m_cerrar, &QPushButton::clicked, this, &QDialog::accept);

    auto* nota = new QLabel(copiasPropias(m_baseDatos)
                                ? QStringLiteral("Corvan hace una copia antes de cada importación y una "
                                                 "cada día al iniciarse.")
                                : QStringLiteral("La base de datos está en un servidor: sus copias de "
                                                 "seguridad son las del servidor (pg_dump), no las de "
                                                 "Corvan."),
                            this);
    nota->setWordWrap(true);
    nota->setObjectName(QStringLiteral("Label1"));
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_restaurar);
    botones->addWidget(m_cerrar);
    auto* disposicion = new QVBoxLayout(this);
    disposicion->addWidget(nota);
    disposicion->addWidget(m_lista);
    disposicion->addLayout(botones);
    resize(640, 360);
    // Nothing is selected yet, so the restore button starts disabled.
    actualizarBotones();
}

CopiasSeguridad::~CopiasSeguridad()
{
    // The child widgets are destroyed by the base classes, after this class's own part is gone. A
    // selection change sent during that would call actualizarBotones on a window that is already
    // half destroyed.
    disconnect(m_lista->selectionModel(), nullptr, this, nullptr);
}

void CopiasSeguridad::mostrar(QWidget* padre, db::Database& baseDatos)
{
    // The dialog lives on the stack: exec blocks until it closes, and the parent given here does
    // not get to delete it first.
    CopiasSeguridad ventana(baseDatos, padre);
    ventana.cargar();
    ventana.exec();
}

void CopiasSeguridad::cargar()
{
    // Row n of the table is m_copias[n]. The view has no sorting, and turning it on would break
    // this match, since restaurar looks the copy up by row.
    m_copias = copiasPropias(m_baseDatos) ? listarCopias(opcionesDeAjustes(m_baseDatos).carpeta)
                                          : QList<Copia>();
    m_modelo->removeRows(0, m_modelo->rowCount());
    for (const Copia& copia : m_copias) {
        m_modelo->appendRow({celda(shell::textoFechaHora(copia.fecha)), celda(textoMotivo(copia.motivo)),
                             celda(copia.accion),
                             celda(QString::number(copia.contenido.descargas), true),
                             celda(QString::number(copia.contenido.aplicaciones), true)});
    }
    m_lista->resizeColumnsToContents();
    // Removing the rows drops the selection, so the button has to be brought into line again.
    actualizarBotones();
}

void CopiasSeguridad::actualizarBotones()
{
    m_restaurar->setEnabled(m_lista->selectionModel()->hasSelection());
}

bool CopiasSeguridad::hayOtrasVentanas() const
{
    const QWidgetList ventanas = QApplication::topLevelWidgets();
    for (QWidget* ventana : ventanas) {
        // Hidden windows do not count, nor does the parent, which stays open under this dialog
        // during a restore.
        if (ventana == this || ventana == parentWidget() || !ventana->isVisible())
            continue;
        const Qt::WindowType tipo = ventana->windowType();
        // Only real windows and dialogs block a restore. Other top-level widgets, such as tooltips
        // and popup menus, have different types and are passed over.
        if (tipo == Qt::Window || tipo == Qt::Dialog)
            return true;
    }
    return false;
}

void CopiasSeguridad::restaurar()
{
    const QModelIndexList filas = m_lista->selectionModel()->selectedRows();
    if (filas.isEmpty())
        return;
    const Copia copia = m_copias.value(filas.first().row());
    if (hayOtrasVentanas()) {
        shell::mostrarCaja(this, QMessageBox::Information, kTitulo,
                           QStringLiteral("Cierre las demás ventanas de Corvan antes de restaurar una copia."));
        return;
    }
    const QString fecha = shell::textoFechaHora(copia.fecha);
    const auto respuesta = shell::mostrarCaja(
        this, QMessageBox::Question, kTitulo,
        QStringLiteral("¿Restaurar la copia del %1?\n\nLa base de datos volverá a tener exactamente lo "
                       "que tenía entonces: %2 descargas y %3 aplicaciones. La base de datos actual se "
                       "guardará antes como una copia más.")
            .arg(fecha)
            .arg(copia.contenido.descargas)
            .arg(copia.contenido.aplicaciones),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (respuesta != QMessageBox::Yes)
        return;

    QString problema;
    db::DbError error;
    bool restaurada = false;
    shell::conEspera(this, QStringLiteral("Restaurando la copia del %1…").arg(fecha), [&] {
        restaurada = restaurarCopia(m_baseDatos, copia, opcionesDeAjustes(m_baseDatos), problema, error);
    });
    if (!restaurada) {
        QString texto = QStringLiteral("No se ha restaurado la copia. %1").arg(problema);
        if (error.isError())
            texto += QStringLiteral("\n\n") + shell::textoErrorBaseDatos(error);
        shell::mostrarCaja(this, QMessageBox::Critical, kTitulo, texto);
        cargar();
        return;
    }
    shell::mostrarCaja(this, QMessageBox::Information, kTitulo,
                       QStringLiteral("Se ha restaurado la copia del %1.").arg(fecha));
    cargar();
}

} // namespace corvan::backup
