// SPDX-License-Identifier: GPL-3.0-or-later
#include "custodia/CopiasSeguridad.h"

#include "custodia/CopiaPrevia.h"
#include "clave/AperturaBodega.h"

#include "db/Database.h"
#include "shell/Cajas.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Espera.h"
#include "shell/Formatos.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace corvan::custodia {

namespace {

const QString kTitulo = QStringLiteral("Copias de seguridad");

QStandardItem* celda(const QString& texto, bool numero = false)
{
    auto* item = new QStandardItem(texto);
    item->setEditable(false);
    if (numero)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Whether the current key opens the copy, from the fingerprints: no decryption.
QString textoClaveCopia(const backup::Copia& copia, const QString& huellaActual)
{
    if (copia.huella.isEmpty())
        return QStringLiteral("clave desconocida");
    return copia.huella == huellaActual ? QStringLiteral("la actual") : QStringLiteral("otra clave");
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
                                         QStringLiteral("Aplicaciones"), QStringLiteral("Clave")});
    m_lista->setModel(m_modelo);
    m_lista->verticalHeader()->hide();
    m_lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lista->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lista->horizontalHeader()->setStretchLastSection(true);
    connect(m_lista->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CopiasSeguridad::actualizarBotones);
    connect(m_restaurar, &QPushButton::clicked, this, &CopiasSeguridad::restaurar);
    connect(m_cerrar, &QPushButton::clicked, this, &QDialog::accept);

    auto* nota = new QLabel(backup::copiasPropias(m_baseDatos)
                                ? QStringLiteral("Corvan hace una copia antes de cada importación y una "
                                                 "cada día al iniciarse.")
                                : QStringLiteral("La base de datos está en un servidor: sus copias de "
                                                 "seguridad son las del servidor (pg_dump), no las de "
                                                 "Corvan."),
                            this);
    nota->setWordWrap(true);
    nota->setObjectName(QStringLiteral("Label1"));
    auto* avisoClave = new QLabel(clave::avisoClaveDeFabrica(m_baseDatos), this);
    avisoClave->setObjectName(QStringLiteral("lblClave"));
    avisoClave->setWordWrap(true);
    avisoClave->setVisible(!avisoClave->text().isEmpty());
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_restaurar);
    botones->addWidget(m_cerrar);
    auto* disposicion = new QVBoxLayout(this);
    disposicion->addWidget(nota);
    disposicion->addWidget(avisoClave);
    disposicion->addWidget(m_lista);
    disposicion->addLayout(botones);
    resize(780, 360);
    actualizarBotones();
}

CopiasSeguridad::~CopiasSeguridad()
{
    disconnect(m_lista->selectionModel(), nullptr, this, nullptr);
}

void CopiasSeguridad::mostrar(QWidget* padre, db::Database& baseDatos)
{
    CopiasSeguridad ventana(baseDatos, padre);
    ventana.cargar();
    ventana.exec();
}

void CopiasSeguridad::cargar()
{
    m_copias.clear();
    if (backup::copiasPropias(m_baseDatos)) {
        const backup::Opciones opciones = backup::opcionesDeAjustes(m_baseDatos);
        m_copias = backup::listarCopias(opciones.carpeta);
        m_huellaActual = opciones.huella;
    }
    m_modelo->removeRows(0, m_modelo->rowCount());
    for (const backup::Copia& copia : m_copias) {
        m_modelo->appendRow({celda(shell::textoFechaHora(copia.fecha)), celda(backup::textoMotivo(copia.motivo)),
                             celda(copia.accion),
                             celda(QString::number(copia.contenido.descargas), true),
                             celda(QString::number(copia.contenido.aplicaciones), true),
                             celda(textoClaveCopia(copia, m_huellaActual))});
    }
    m_lista->resizeColumnsToContents();
    actualizarBotones();
}

void CopiasSeguridad::actualizarBotones()
{
    m_restaurar->setEnabled(m_lista->selectionModel()->hasSelection());
}

bool CopiasSeguridad::claveDeLaCopia(const backup::Copia& copia, const backup::Opciones& opciones, QString& clave)
{
    clave.clear();
    if (!copia.huella.isEmpty() && copia.huella == opciones.huella)
        return true;
    // The current key first: a copy from before fingerprints were recorded may well have it.
    bool abre = false;
    db::DbError error;
    shell::conEspera(this, QStringLiteral("Comprobando la clave de la copia…"),
                     [&] { abre = backup::comprobarCopia(copia.ruta, opciones.clave, error); });
    if (abre)
        return true;
    QInputDialog dialogo(this);
    dialogo.setObjectName(QStringLiteral("claveCopia"));
    dialogo.setWindowTitle(kTitulo);
    dialogo.setInputMode(QInputDialog::TextInput);
    dialogo.setTextEchoMode(QLineEdit::Password);
    dialogo.setLabelText(QStringLiteral("La copia del %1 no se abre con la clave actual de la base de datos: se "
                                        "hizo con otra. Escriba la clave con la que se hizo; la base de datos "
                                        "restaurada tendrá la clave actual.")
                             .arg(shell::textoFechaHora(copia.fecha)));
    if (dialogo.exec() != QDialog::Accepted || dialogo.textValue().isEmpty())
        return false;
    clave = dialogo.textValue();
    return true;
}

bool CopiasSeguridad::hayOtrasVentanas() const
{
    const QWidgetList ventanas = QApplication::topLevelWidgets();
    for (QWidget* ventana : ventanas) {
        if (ventana == this || ventana == parentWidget() || !ventana->isVisible())
            continue;
        const Qt::WindowType tipo = ventana->windowType();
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
    const backup::Copia copia = m_copias.value(filas.first().row());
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

    const backup::Opciones opciones = backup::opcionesDeAjustes(m_baseDatos);
    QString claveCopia;
    if (!claveDeLaCopia(copia, opciones, claveCopia))
        return;
    QString problema;
    db::DbError error;
    bool restaurada = false;
    shell::conEspera(this, QStringLiteral("Restaurando la copia del %1…").arg(fecha), [&] {
        restaurada = backup::restaurarCopia(m_baseDatos, copia, opciones, problema, error, claveCopia);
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

} // namespace corvan::custodia
