// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdminLotes.h"

#include "CodigosMaestros.h"
#include "FiltroTeclas.h"
#include "GrillaMaestra.h"
#include "ModelosMaestros.h"
#include "db/Consultas.h"
#include "shell/Avisos.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Hijos.h"
#include "shell/Manejo.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace corvan::masterdata {

namespace {

// Lets the user create lots, change their size in the grid and retire them. A size is edited in
// two stages: teclearTamano puts each key into the model, which marks the row as edited, and
// guardarTamano writes the result to the database when the cell is left or the window closes.
// Until then the model holds both the typed text and the last saved size, which is what a failed
// write goes back to. Creating and retiring change the database first and the model after it.
const QString kTitulo = QStringLiteral("Administración de Lotes");
const QString kTituloCreacion = QStringLiteral("Creación de Lotes");
const QString kTituloEliminar = QStringLiteral("Eliminar Lote");
const QString kFaltanDatos = QStringLiteral("Debe ingresar ambos datos antes de crear un nuevo lote");
const QString kLoteExiste = QStringLiteral(
    "Este codigo de lote ya existe. Para editar el número de barricas hágalo directamente sobre la "
    "tabla resumen.");

// What a database error left of the user's data.
const QString kLoteNoCreado =
    QStringLiteral("No se ha guardado nada: el lote no se ha creado y los datos siguen en los campos.");

QString loteNoRetirado(const QString& lote)
{
    return QStringLiteral("No se ha guardado nada: el lote %1 sigue en el sistema.").arg(lote);
}

QString tamanoNoGuardado(const QString& lote, std::int16_t guardado)
{
    return QStringLiteral("No se ha guardado nada: el lote %1 conserva su tamaño de %2 barricas.")
        .arg(lote)
        .arg(guardado);
}

QString preguntaEliminar(const QString& lote)
{
    return QStringLiteral("¿Desea eliminar el lote: ") + lote + QStringLiteral("?");
}

constexpr int kAnchoColumnaLoteTwips = 1000;

} // namespace

AdminLotes::AdminLotes(db::Database& db, QWidget* parent)
    : VentanaMaestra(db, parent),
      m_modelo(new ModeloLotes(this)),
      m_codigo(new QLineEdit(this)),
      m_tamano(new QLineEdit(this))
{
    setObjectName(QStringLiteral("AdminLotes"));

    m_codigo->setObjectName(QStringLiteral("Text1"));
    m_codigo->setMaxLength(kLargoCodigo);
    m_codigo->setValidator(new FiltroTeclas(FiltroTeclas::Admite::LetrasMayusYDigitos, m_codigo));
    m_tamano->setObjectName(QStringLiteral("Text2"));
    m_tamano->setMaxLength(kLargoTamano);
    m_tamano->setValidator(new FiltroTeclas(FiltroTeclas::Admite::Digitos, m_tamano));

    const Textos textos{kTitulo, QStringLiteral("Creación Lotes:"),
                        QStringLiteral("Lotes en el Sistema:"), QStringLiteral("&Eliminar Lote")};
    QGridLayout& campos = armar(textos, m_modelo, ModeloLotes::ColLote, kAnchoColumnaLoteTwips,
                                ModeloLotes::ColId);
    QWidget* marco = campos.parentWidget();
    campos.addWidget(new QLabel(QStringLiteral("Código Lote:"), marco), 0, 0);
    campos.addWidget(m_codigo, 0, 1);
    campos.addWidget(new QLabel(QStringLiteral("Nº barricas en el lote:"), marco), 1, 0);
    campos.addWidget(m_tamano, 1, 1);
    campos.addWidget(m_crear, 1, 2);
    shell::fijarTamanoInicial(*this, {420, 460});

    connect(m_crear, &QPushButton::clicked, this, &AdminLotes::crearLote);
    encadenarCampos({m_codigo, m_tamano});
    connect(m_eliminar, &QPushButton::clicked, this, &AdminLotes::retirarLote);
    connect(m_grilla, &GrillaMaestra::teclaEscrita, this, &AdminLotes::teclearTamano);
    connect(m_grilla, &GrillaMaestra::celdaDejada, this, &AdminLotes::guardarTamano);
}

AdminLotes::~AdminLotes()
{
    // ~QDialog hides the window, and the grid announces the cell it leaves as it loses the focus:
    // by then this window is gone.
    shell::desconectarHijos(*this);
}

void AdminLotes::mostrar(QWidget* parent, db::Database& db)
{
    mostrarCargada<AdminLotes>(parent, db);
}

bool AdminLotes::cargar()
{
    return cargarFilas(db::readLotesVivos, *m_modelo);
}

// The current index may be invalid, as in an empty grid; guardarTamano ignores it then.
void AdminLotes::guardarEdicionPendiente()
{
    guardarTamano(m_grilla->currentIndex());
}

void AdminLotes::done(int resultado)
{
    // Closing by the window frame or Escape leaves no typed size unsaved.
    guardarEdicionPendiente();
    // Comes after the save, while the window and its grid are still up. A failed save shows its
    // box but does not stop the closing; the lot keeps its former size.
    QDialog::done(resultado);
}

void AdminLotes::crearLote()
{
    if (m_codigo->text().isEmpty() || m_tamano->text().isEmpty()) {
        shell::informar(this, kTituloCreacion, kFaltanDatos);
        return;
    }
    const QString codigo = codigoLote(m_codigo->text());
    const std::int16_t tamano = comoTamano(numeroInicial(m_tamano->text()));

    std::optional<db::Lote> existente;
    if (!db::findLoteVivo(m_db, codigo, existente)) {
        shell::mostrarErrorBaseDatos(this, kTituloCreacion, m_db.lastError(), kLoteNoCreado);
        return;
    }
    if (existente) {
        shell::informar(this, kTituloCreacion, kLoteExiste);
        return;
    }
    std::int64_t id = 0;
    if (!db::insertLote(m_db, codigo, tamano, id)) {
        // Another PC created the same live code since the look-up: the unique index kept one.
        if (m_db.lastError().extendedNumber == SQLITE_CONSTRAINT_UNIQUE)
            shell::informar(this, kTituloCreacion, kLoteExiste);
        else
            shell::mostrarErrorBaseDatos(this, kTituloCreacion, m_db.lastError(), kLoteNoCreado);
        return;
    }
    m_modelo->agregar(db::Lote{id, codigo, tamano, false});
    m_codigo->clear();
    m_tamano->clear();
}

void AdminLotes::retirarLote()
{
    const int fila = m_grilla->filaActual();
    if (fila < 0)
        return;
    const ModeloLotes::Fila lote = m_modelo->fila(fila);
    if (!shell::preguntar(this, kTituloEliminar, preguntaEliminar(lote.lote)))
        return;
    if (!db::retireLote(m_db, lote.id)) {
        shell::mostrarErrorBaseDatos(this, kTituloEliminar, m_db.lastError(),
                                     loteNoRetirado(lote.lote));
        return;
    }
    m_modelo->quitar(fila);
}

void AdminLotes::teclearTamano(const QModelIndex& celda, QChar tecla)
{
    if (celda.column() != ModeloLotes::ColTamano)
        return;
    // Works out the new text from the present one and the key, and changes the model alone;
    // nothing is written to the database per key.
    m_modelo->marcarTamano(celda.row(), tamanoTrasTecla(m_modelo->fila(celda.row()).tamano, tecla));
}

void AdminLotes::guardarTamano(const QModelIndex& celda)
{
    // The index can be out of date: after the last of three rows is removed, an index of row 2 may
    // still arrive while rowCount() is 2.
    if (!celda.isValid() || celda.column() != ModeloLotes::ColTamano || celda.row() >= m_modelo->rowCount())
        return;
    const int fila = celda.row();
    const ModeloLotes::Fila lote = m_modelo->fila(fila);
    // Leaving a cell without typing in it costs no write.
    if (!lote.editado)
        return;
    const std::int16_t tamano = comoTamano(numeroInicial(lote.tamano));
    if (!db::updateTamanoLote(m_db, lote.id, tamano)) {
        // The error is copied before anything else can change it. The revert comes before the box,
        // because the box takes the focus and the grid then announces the cell again; a row still
        // marked as edited would be written a second time.
        const db::DbError error = m_db.lastError();
        m_modelo->revertirTamano(fila);
        shell::mostrarErrorBaseDatos(this, kTitulo, error, tamanoNoGuardado(lote.lote, lote.guardado));
        return;
    }
    // The model receives the number that was stored, which need not look like the typed text:
    // "007" is saved as 7.
    m_modelo->tamanoGuardado(fila, tamano);
}

} // namespace corvan::masterdata
