// SPDX-License-Identifier: GPL-3.0-or-later
#include "VentanaTablasAnteriores.h"

#include "ConfiguracionGeneral.h"
#include "shell/Avisos.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Formatos.h"
#include "shell/Hijos.h"
#include "shell/Manejo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvan::programming {

namespace {

const QString kTitulo = QStringLiteral("Tablas anteriores");

} // namespace

bool seguirTrasResguardo(QWidget* padre, const QString& titulo, const Resguardo& resguardo)
{
    switch (resguardo.fin) {
    case FinResguardo::Guardadas:
        return true;
    case FinResguardo::SinLectura:
        return shell::preguntar(padre, titulo,
                                resguardo.problema
                                    + QStringLiteral("\n\nNo se ha podido guardar una copia de las tablas que tiene "
                                                     "Corvan: si escribe ahora, no podrá volver a ellas.\n\n¿Desea "
                                                     "escribir sin guardar una copia?"),
                                QMessageBox::Warning);
    case FinResguardo::SinEquipo:
    case FinResguardo::OtroEquipo:
        shell::informar(padre, titulo, resguardo.problema);
        return false;
    case FinResguardo::ErrorBase:
        shell::mostrarErrorBaseDatos(padre, titulo, resguardo.error);
        return false;
    }
    return false;
}

VentanaTablasAnteriores::VentanaTablasAnteriores(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent)
    : QDialog(parent), m_corvan(corvan), m_baseDatos(baseDatos)
{
    setObjectName(QStringLiteral("TablasAnteriores"));
    setWindowTitle(kTitulo);

    m_estado = new QLabel(this);
    m_estado->setObjectName(QStringLiteral("Label1"));
    m_estado->setWordWrap(true);
    m_lista = new QTreeWidget(this);
    m_lista->setObjectName(QStringLiteral("List1"));
    m_lista->setHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Qué se guardó"), QStringLiteral("Modo")});
    m_lista->setRootIsDecorated(false);
    m_lista->setUniformRowHeights(true);
    m_lista->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lista->setAllColumnsShowFocus(true);
    m_lista->header()->setStretchLastSection(true);

    // Return in the list presses "Grabar en Corvan", which asks first; Escape closes.
    m_grabar = new QPushButton(QStringLiteral("&Grabar en Corvan"), this);
    m_grabar->setObjectName(QStringLiteral("Command1"));
    m_grabar->setDefault(true);
    auto* cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("Command2"));
    cerrar->setAutoDefault(false);
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(m_grabar);
    abajo->addStretch();
    abajo->addWidget(cerrar);

    auto* capa = new QVBoxLayout(this);
    capa->addWidget(m_estado);
    capa->addWidget(m_lista, 1);
    capa->addLayout(abajo);

    connect(m_grabar, &QPushButton::clicked, this, &VentanaTablasAnteriores::grabarEnCorvan);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_lista, &QTreeWidget::currentItemChanged, this,
            [this] { m_grabar->setEnabled(m_lista->currentItem() != nullptr); });
    shell::fijarTamanoInicial(*this, {620, 380});
}

VentanaTablasAnteriores::~VentanaTablasAnteriores()
{
    shell::desconectarHijos(*this);
}

void VentanaTablasAnteriores::mostrar(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos)
{
    VentanaTablasAnteriores ventana(corvan, baseDatos, padre);
    ventana.cargar();
    ventana.exec();
}

void VentanaTablasAnteriores::cargar()
{
    m_identidad = identidadConectada(m_corvan);
    mostrarLista();
}

void VentanaTablasAnteriores::mostrarLista()
{
    m_lista->clear();
    m_tablas.clear();
    if (m_identidad.isEmpty()) {
        m_estado->setText(QStringLiteral("Corvan no responde: conéctelo y vuelva a abrir esta ventana para ver "
                                         "sus tablas anteriores."));
    } else if (!leerTablasAnteriores(m_baseDatos, m_identidad, m_tablas)) {
        shell::mostrarErrorBaseDatos(this, kTitulo, m_baseDatos.lastError());
        m_estado->setText(QStringLiteral("No se han podido leer las tablas guardadas."));
    } else if (m_tablas.isEmpty()) {
        m_estado->setText(QStringLiteral("No hay tablas guardadas de Corvan %1.").arg(m_identidad));
    } else {
        m_estado->setText(QStringLiteral("Tablas guardadas de Corvan %1, de la más reciente a la más antigua:")
                              .arg(m_identidad));
    }
    for (const TablaAnterior& t : m_tablas) {
        auto* item = new QTreeWidgetItem(m_lista, {shell::textoFechaHora(t.fecha), textoMotivo(t), textoModo(t)});
        if (!t.copia)
            item->setText(1, textoMotivo(t) + QStringLiteral(" (no se puede leer)"));
    }
    for (int c = 0; c < m_lista->columnCount() - 1; ++c)
        m_lista->resizeColumnToContents(c);
    if (m_lista->topLevelItemCount() > 0)
        m_lista->setCurrentItem(m_lista->topLevelItem(0));
    m_grabar->setEnabled(m_lista->currentItem() != nullptr);
    m_lista->setFocus();
}

void VentanaTablasAnteriores::grabarEnCorvan()
{
    const int fila = m_lista->indexOfTopLevelItem(m_lista->currentItem());
    if (fila < 0 || fila >= m_tablas.size())
        return;
    const TablaAnterior tabla = m_tablas.at(fila);
    const QString cuando = shell::textoFechaHora(tabla.fecha);
    if (!shell::preguntar(this, kTitulo,
                          QStringLiteral("Se grabarán en Corvan las tablas guardadas el %1 (%2, %3), en lugar de las "
                                         "que tiene ahora, que antes se guardarán en esta lista.\n\n¿Desea grabarlas?")
                              .arg(cuando, textoMotivo(tabla), textoModo(tabla)),
                          QMessageBox::Question))
        return;
    // A copy that cannot be written is refused before anything is kept, which would push an
    // older copy out of the list for nothing.
    if (const QString problema = problemaDevolucion(tabla); !problema.isEmpty()) {
        shell::informar(this, kTitulo, problema);
        return;
    }
    if (!seguirTrasResguardo(this, kTitulo, guardarAntesDeDevolver(m_corvan, m_baseDatos, m_identidad, tabla, db::ahora())))
        return;
    const ResultadoDevolucion r = devolverTablas(m_corvan, tabla);
    shell::informar(this, kTitulo, r.mensaje);
    mostrarLista();
}

} // namespace corvan::programming
