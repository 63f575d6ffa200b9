// SPDX-License-Identifier: GPL-3.0-or-later
#include "VentanaMaestra.h"

#include "CodigosMaestros.h"
#include "GrillaMaestra.h"
#include "db/Database.h"
#include "shell/ErrorBaseDatos.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvan::masterdata {

namespace {

// Builds the frame that the master-data dialogs share: a box for the fields, a captioned grid and
// the buttons. The constructor only keeps the database; armar then creates the widgets and returns
// the empty field layout for the caller to fill. mostrarErrorAlCargar and irAPrimeraFila rely on
// the title, grid and code column that armar stores, so they must come after it.
constexpr int kFilasVisiblesMinimas = 5;

QPushButton* boton(const QString& texto, const char* nombre, QWidget* parent)
{
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(QString::fromLatin1(nombre));
    // Enter in a field or the grid presses no button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

VentanaMaestra::VentanaMaestra(db::Database& db, QWidget* parent)
    : QDialog(parent),
      m_db(db)
{
}

QGridLayout& VentanaMaestra::armar(const Textos& textos, QAbstractItemModel* modelo, int colCodigo,
                                   int anchoCodigoTwips, int colId)
{
    m_titulo = textos.titulo;
    m_colCodigo = colCodigo;
    setWindowTitle(textos.titulo);

    m_crear = boton(QStringLiteral("&Crear"), "Command1", this);
    m_grilla = new GrillaMaestra(this);
    m_eliminar = boton(textos.eliminar, "Command2", this);
    m_cerrar = boton(QStringLiteral("Ce&rrar"), "Command4", this);

    m_grilla->setObjectName(QStringLiteral("MSFlexGrid1"));
    m_grilla->setModel(modelo);
    m_grilla->fijarAnchoColumna(colCodigo, anchoCodigoTwips);
    m_grilla->setColumnHidden(colId, true);

    auto* marco = new QGroupBox(textos.marco, this);
    auto* campos = new QGridLayout(marco);
    campos->setColumnStretch(1, 1);

    auto* botones = new QHBoxLayout;
    botones->addWidget(m_eliminar);
    botones->addStretch(1);
    botones->addWidget(m_cerrar);

    auto* capas = new QVBoxLayout(this);
    capas->addWidget(marco);
    capas->addWidget(new QLabel(textos.lista, this));
    capas->addWidget(m_grilla, 1);
    capas->addLayout(botones);

    connect(m_cerrar, &QPushButton::clicked, this, &QDialog::accept);

    // However small the user makes the window, a whole code fits in each field and the grid
    // shows a few rows.
    const int anchoCodigo = fontMetrics().horizontalAdvance(QString(kLargoCodigo + 2, u'W'));
    for (QLineEdit* campo : findChildren<QLineEdit*>())
        campo->setMinimumWidth(anchoCodigo);
    m_grilla->setMinimumHeight(kFilasVisiblesMinimas * m_grilla->verticalHeader()->defaultSectionSize()
                               + m_grilla->horizontalHeader()->sizeHint().height()
                               + 2 * m_grilla->frameWidth());
    return *campos;
}

void VentanaMaestra::encadenarCampos(const QList<QLineEdit*>& campos)
{
    for (qsizetype i = 0; i < campos.size(); ++i) {
        QLineEdit* siguiente = i + 1 < campos.size() ? campos.at(i + 1) : nullptr;
        connect(campos.at(i), &QLineEdit::returnPressed, this, [this, siguiente] {
            if (siguiente)
                siguiente->setFocus(Qt::TabFocusReason);
            else
                m_crear->click();
        });
    }
}

void VentanaMaestra::mostrarErrorAlCargar()
{
    shell::mostrarErrorBaseDatos(this, m_titulo, m_db.lastError());
}

void VentanaMaestra::irAPrimeraFila()
{
    const QAbstractItemModel* modelo = m_grilla->model();
    // With no rows the grid is left without a current cell, and filaActual() then gives -1.
    if (modelo->rowCount() > 0)
        m_grilla->setCurrentIndex(modelo->index(0, m_colCodigo));
}

} // namespace corvan::masterdata
