// SPDX-License-Identifier: GPL-3.0-or-later
#include "Operadores.h"

#include "db/Consultas.h"
#include "masterdata/GrillaMaestra.h"
#include "masterdata/ModelosMaestros.h"
#include "shell/Avisos.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Manejo.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvan::programming {

using masterdata::GrillaMaestra;

namespace {

// Edits operator names and keys, which live in two places: names in the database, keys in the
// device. Both are loaded into ModeloOperadores, where keystrokes filtered by nombreTrasTecla and
// claveTrasTecla change them in memory. Saving stores the names first and then attempts the keys
// whatever the outcome, and reports both results in one message. Rows count from 0 while the
// device's users count from 1, so calls that cross over add one.
const QString kTitulo = QStringLiteral("Operadores");

QPushButton* boton(QWidget* padre, const char* nombre, const QString& texto)
{
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(QString::fromLatin1(nombre));
    // Buttons in a QDialog are auto-default, so Enter pressed while editing could otherwise click
    // one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The model -------------------------------------------------------------------------------------

void ModeloOperadores::fijarNombres(const QStringList& nombres)
{
    // A short list leaves the remaining operators blank and extra entries are ignored, so the
    // model keeps sixteen names and nombre(n) stays valid for each row.
    for (int n = 0; n < kOperadores; ++n)
        m_nombres[n] = n < nombres.size() ? nombres.at(n) : QString();
    emit dataChanged(index(0, ColNombre), index(kOperadores - 1, ColNombre));
}

void ModeloOperadores::fijarClaves(const QStringList& claves)
{
    for (int n = 0; n < kOperadores; ++n)
        m_claves[n] = n < claves.size() ? claves.at(n) : QString();
    emit dataChanged(index(0, ColClave), index(kOperadores - 1, ColClave));
}

void ModeloOperadores::tecleado(int operador, int columna, const QString& texto)
{
    (columna == ColNombre ? m_nombres : m_claves)[operador] = texto;
    // One row and column pair holds the mark, so at most one cell shows as being typed into.
    m_filaTecleada = operador;
    m_columnaTecleada = columna;
    emit dataChanged(index(operador, columna), index(operador, columna));
}

void ModeloOperadores::dejado(int operador, int columna)
{
    // With no current cell the grid gives row and column -1, which would match the resting mark of
    // -1, -1; the sign test stops that before an invalid index is announced.
    if (operador < 0 || !tecleando(operador, columna))
        return;
    // The mark is cleared before the signal because data() consults it for the colour when the
    // view repaints.
    m_filaTecleada = m_columnaTecleada = -1;
    emit dataChanged(index(operador, columna), index(operador, columna));
}

bool ModeloOperadores::tecleando(int operador, int columna) const
{
    return operador == m_filaTecleada && columna == m_columnaTecleada;
}

void ModeloOperadores::mostrarClaves(bool mostrar)
{
    // Hiding affects display alone: the stored keys are unchanged, and data() builds the dots on
    // request.
    m_mostrarClaves = mostrar;
    emit dataChanged(index(0, ColClave), index(kOperadores - 1, ColClave));
}

int ModeloOperadores::rowCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : kOperadores;
}

int ModeloOperadores::columnCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : NumColumnas;
}

QVariant ModeloOperadores::data(const QModelIndex& celda, int rol) const
{
    if (!celda.isValid() || celda.row() >= kOperadores)
        return {};
    const int n = celda.row();
    switch (rol) {
    case Qt::DisplayRole:
        switch (celda.column()) {
        case ColOperador: return etiquetaOperador(n);
        case ColNombre: return m_nombres.at(n);
        case ColClave:
            // There is one dot per stored character, so a key of three digits can be seen to be
            // incomplete even while hidden.
            return m_mostrarClaves ? m_claves.at(n) : QString(m_claves.at(n).size(), kPuntoClave);
        }
        return {};
    case Qt::ForegroundRole:
        return tecleando(n, celda.column()) ? masterdata::kColorEditado : masterdata::kColorNormal;
    case Qt::BackgroundRole:
        if (celda.column() == ColOperador)
            return QColor(0xe4, 0xe4, 0xe4);
        return {};
    default:
        return {};
    }
}

QVariant ModeloOperadores::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    if (orientacion != Qt::Horizontal || rol != Qt::DisplayRole)
        return QAbstractTableModel::headerData(seccion, orientacion, rol);
    switch (seccion) {
    case ColOperador: return QStringLiteral("Operador");
    case ColNombre: return QStringLiteral("Nombre");
    case ColClave: return QStringLiteral("Password");
    }
    return {};
}

// The window ------------------------------------------------------------------------------------

Operadores::Operadores(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent)
    : QDialog(parent), m_corvan(corvan), m_baseDatos(baseDatos), m_modelo(new ModeloOperadores(this))
{
    setObjectName(QStringLiteral("Operadores"));
    setWindowTitle(QStringLiteral("Operadores"));

    m_grilla = new GrillaMaestra(this);
    m_grilla->setObjectName(QStringLiteral("MSFlexGrid1"));
    m_grilla->setModel(m_modelo);
    m_grilla->fijarAnchoColumna(ModeloOperadores::ColNombre, kAnchoNombreTwips);
    m_grilla->horizontalHeader()->setStretchLastSection(true);

    m_mostrarClaves = new QCheckBox(QStringLiteral("&Mostrar claves"), this);
    m_mostrarClaves->setObjectName(QStringLiteral("Check1"));

    QPushButton* cerrar = boton(this, "Command1", QStringLiteral("Ce&rrar"));
    QPushButton* leer = boton(this, "Command2", QStringLiteral("&Leer Corvan"));
    QPushButton* grabar = boton(this, "Command3", QStringLiteral("&Grabar Corvan"));
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(leer);
    abajo->addWidget(grabar);
    abajo->addWidget(m_mostrarClaves);
    abajo->addStretch();
    abajo->addWidget(cerrar);
    auto* capa = new QVBoxLayout(this);
    capa->addWidget(m_grilla, 1);
    capa->addLayout(abajo);
    // Tab in reading order: the grid, then the foot from left to right.
    QWidget::setTabOrder(m_grilla, leer);
    QWidget::setTabOrder(leer, grabar);
    QWidget::setTabOrder(grabar, m_mostrarClaves);
    QWidget::setTabOrder(m_mostrarClaves, cerrar);

    connect(m_grilla, &GrillaMaestra::teclaEscrita, this, &Operadores::teclaEscrita);
    connect(m_grilla, &GrillaMaestra::celdaDejada, this,
            [this](const QModelIndex& celda) { m_modelo->dejado(celda.row(), celda.column()); });
    connect(m_mostrarClaves, &QCheckBox::toggled, m_modelo, &ModeloOperadores::mostrarClaves);
    connect(leer, &QPushButton::clicked, this, &Operadores::leerCorvan);
    connect(grabar, &QPushButton::clicked, this, &Operadores::grabarCorvan);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    shell::fijarTamanoInicial(*this, {480, 520});
}

Operadores::~Operadores()
{
    // The grid is a child widget, destroyed by the base class after this class's own part has
    // gone. Cutting its signals first keeps a late celdaDejada from reaching a half-destroyed
    // window.
    disconnect(m_grilla, nullptr, this, nullptr);
}

void Operadores::mostrar(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos)
{
    // The window lives on the stack, so it and its child widgets are gone when exec() returns, and
    // the next visit loads afresh. Any database error from cargar() appears before the window
    // does.
    Operadores ventana(corvan, baseDatos, padre);
    ventana.cargar();
    ventana.exec();
}

void Operadores::cargar()
{
    leerNombres();
    // With no device the key column stays empty; "Leer Corvan" tells why.
    mostrarClaves();
}

bool Operadores::leerNombres()
{
    QList<db::Operador> filas;
    if (!db::readOperadores(m_baseDatos, filas)) {
        shell::mostrarErrorBaseDatos(this, kTitulo, m_baseDatos.lastError());
        return false;
    }
    // A number with no row in the cellar shows an empty name, as a null name does.
    QStringList nombres(kOperadores, QString());
    // Each name is placed by its operator number, not by its position in the result, so gaps and
    // row order do not matter; if a number repeats, the last row wins.
    for (const db::Operador& o : filas)
        if (o.numero >= 0 && o.numero < kOperadores)
            nombres[o.numero] = o.nombre;
    m_modelo->fijarNombres(nombres);
    return true;
}

QString Operadores::mostrarClaves()
{
    const LecturaClaves lectura = leerClaves(m_corvan);
    if (lectura.leidas)
        m_modelo->fijarClaves(lectura.claves);
    return lectura.problema;
}

void Operadores::leerCorvan()
{
    const QString problema = mostrarClaves();
    if (!problema.isEmpty())
        shell::informar(this, kTitulo, problema);
}

void Operadores::grabarCorvan()
{
    m_modelo->dejado(m_grilla->currentIndex().row(), m_grilla->currentIndex().column());
    QStringList nombres, claves;
    for (int n = 0; n < kOperadores; ++n) {
        nombres.append(m_modelo->nombre(n));
        claves.append(m_modelo->clave(n));
    }
    const GrabacionOperadores r = grabarOperadores(m_corvan, m_baseDatos, nombres, claves);
    if (r.nombresGuardados)
        m_modelo->fijarNombres(r.nombres);
    // The keys as the device reports them back.
    if (r.clavesGrabadas)
        m_modelo->fijarClaves(r.claves);
    shell::informar(this, kTitulo, r.mensaje);
}

void Operadores::teclaEscrita(const QModelIndex& celda, QChar tecla)
{
    // Keys typed in the operator column are ignored. In the other two, a refused key leaves the
    // text unchanged but still marks the cell as being typed into.
    const int n = celda.row();
    if (celda.column() == ModeloOperadores::ColNombre)
        m_modelo->tecleado(n, celda.column(), nombreTrasTecla(m_modelo->nombre(n), tecla));
    else if (celda.column() == ModeloOperadores::ColClave)
        m_modelo->tecleado(n, celda.column(), claveTrasTecla(m_modelo->clave(n), tecla));
}

} // namespace corvan::programming
