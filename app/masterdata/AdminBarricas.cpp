// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdminBarricas.h"

#include "CodigosMaestros.h"
#include "FiltroTeclas.h"
#include "GrillaMaestra.h"
#include "ModelosMaestros.h"
#include "SerieBarricas.h"

#include "custodia/CopiaPrevia.h"
#include "db/Consultas.h"
#include "shell/Avisos.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Hijos.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>

namespace corvan::masterdata {

namespace {

// Lets the user add a numbered series of barrels and retire single ones. A creation goes from
// crearBarricas, which parses the two fields, through the limits in aceptarSerie to crearSerie,
// which makes a backup, writes the series under a progress window and adds the new rows to the
// model. The database is changed first and the grid's model after it, so a failed operation leaves
// the grid as it was. The fields are cleared once a series is done and kept when it fails or is
// cancelled, ready for another try.
const QString kTitulo = QStringLiteral("Administración de Barricas");
const QString kTituloCreacion = QStringLiteral("Creación de Barricas");
const QString kTituloEliminar = QStringLiteral("Eliminar Barrica");
const QString kFaltanDatos =
    QStringLiteral("Debe ingresar ambos datos antes de crear una nueva serie de barricas");
// On a server: the codes that another PC created while this series was being written, at most
// ten of them named.
QString textoOtroPuesto(const QStringList& codigos)
{
    constexpr int kNombrados = 10;
    QString lista = codigos.mid(0, kNombrados).join(QStringLiteral(", "));
    // With 12 codes the text names the first ten and ends in " y 2 más"; with ten or fewer it
    // names them all.
    if (codigos.size() > kNombrados)
        lista += QStringLiteral(" y %1 más").arg(codigos.size() - kNombrados);
    return QStringLiteral("Otro puesto creó a la vez las barricas %1. Se generaron solamente los "
                          "códigos no existentes.").arg(lista);
}

const QString kAlgunaExistia = QStringLiteral(
    "A lo menos un código de barrica ya existía en el sistema. Se generaron solamente los códigos "
    "no existentes.");

// What a database error left of the user's data.
const QString kSerieNoCreada = QStringLiteral(
    "No se ha guardado nada: no se ha creado ninguna barrica de la serie y los números siguen en "
    "los campos.");

QString barricaNoRetirada(const QString& barrica)
{
    return QStringLiteral("No se ha guardado nada: la barrica %1 sigue en el sistema.").arg(barrica);
}

QString preguntaEliminar(const QString& barrica)
{
    return QStringLiteral("¿Desea eliminar la barrica código: ") + barrica + QStringLiteral("?");
}

QString numeroDemasiadoGrande(std::int64_t n)
{
    return QStringLiteral("El número %1 es demasiado grande: los números de barrica llegan a lo más "
                          "a %2. No se creó ninguna barrica.")
        .arg(QString::number(n), QString::number(kNumeroBarricaMaximo));
}

QString serieDemasiadoLarga(std::int64_t cantidad)
{
    return QStringLiteral("La serie tiene %1 barricas y una serie puede tener a lo más %2. "
                          "Cree la serie en partes más pequeñas. No se creó ninguna barrica.")
        .arg(QString::number(cantidad), QString::number(kSerieMaxima));
}

QString confirmarSerieLarga(std::int64_t cantidad)
{
    return QStringLiteral("La serie tiene %1 barricas; crearla puede tardar un tiempo. "
                          "¿Desea crearla?")
        .arg(QString::number(cantidad));
}

// A twip is 1/1440 of an inch, so this is a little over one inch.
constexpr int kAnchoColumnaBarricaTwips = 1500;
// What a window frame takes from the width of its title: the buttons on it and the margins.
constexpr int kMargenTitulo = 200;
// The progress window appears only when a series takes longer than this.
constexpr int kEsperaProgresoMs = 500;

QLineEdit* campoNumero(int indice, QWidget* parent)
{
    auto* campo = new QLineEdit(parent);
    // One control array of two fields: both carry its name, told apart by their index.
    campo->setObjectName(QStringLiteral("Text1"));
    campo->setProperty("index", indice);
    campo->setMaxLength(kLargoCodigo);
    // The validator belongs to the field and is deleted with it.
    campo->setValidator(new FiltroTeclas(FiltroTeclas::Admite::Digitos, campo));
    return campo;
}

} // namespace

AdminBarricas::AdminBarricas(db::Database& db, QWidget* parent)
    : VentanaMaestra(db, parent),
      m_modelo(new ModeloBarricas(this)),
      m_desde(campoNumero(0, this)),
      m_hasta(campoNumero(1, this))
{
    setObjectName(QStringLiteral("AdminBarricas"));

    const Textos textos{kTitulo, QStringLiteral("Creación Barricas:"),
                        QStringLiteral("Barricas en el Sistema:"), QStringLiteral("Eliminar Barrica")};
    // armar builds the common parts of the window and returns the grid layout for this window's
    // own fields; adding the fields to it moves them from this window to the layout's widget.
    QGridLayout& campos = armar(textos, m_modelo, ModeloBarricas::ColBarrica,
                                kAnchoColumnaBarricaTwips, ModeloBarricas::ColId);
    QWidget* marco = campos.parentWidget();
    campos.addWidget(new QLabel(QStringLiteral("Código Barricas:"), marco), 0, 0, 1, 2);
    campos.addWidget(new QLabel(QStringLiteral("Desde:"), marco), 1, 0);
    campos.addWidget(m_desde, 1, 1);
    campos.addWidget(new QLabel(QStringLiteral("Hasta:"), marco), 2, 0);
    campos.addWidget(m_hasta, 2, 1);
    campos.addWidget(m_crear, 2, 2);
    resize(380, 480);

    connect(m_crear, &QPushButton::clicked, this, &AdminBarricas::crearBarricas);
    connect(m_eliminar, &QPushButton::clicked, this, &AdminBarricas::retirarBarrica);
}

AdminBarricas::~AdminBarricas()
{
    // This must happen here, while the object is still an AdminBarricas: the base destructors run
    // later, and a signal sent by a child widget then would reach a window whose own part is gone.
    shell::desconectarHijos(*this);
}

void AdminBarricas::mostrar(QWidget* parent, db::Database& db)
{
    mostrarCargada<AdminBarricas>(parent, db);
}

bool AdminBarricas::cargar()
{
    return cargarFilas(db::readBarricasVivas, *m_modelo);
}

void AdminBarricas::crearBarricas()
{
    if (m_desde->text().isEmpty() || m_hasta->text().isEmpty()) {
        shell::informar(this, kTituloCreacion, kFaltanDatos);
        return;
    }
    const std::int64_t desde = numeroInicial(m_desde->text());
    const std::int64_t hasta = numeroInicial(m_hasta->text());
    if (!aceptarSerie(desde, hasta))
        return;
    if (desde > hasta) {
        // An empty series: nothing to create and nothing to say.
        m_desde->clear();
        m_hasta->clear();
        return;
    }
    crearSerie(std::int32_t(desde), std::int32_t(hasta));
}

bool AdminBarricas::aceptarSerie(std::int64_t desde, std::int64_t hasta)
{
    for (const std::int64_t n : {desde, hasta}) {
        if (n > kNumeroBarricaMaximo) {
            shell::informar(this, kTituloCreacion, numeroDemasiadoGrande(n));
            return false;
        }
    }
    const std::int64_t cantidad = hasta - desde + 1;
    if (cantidad > kSerieMaxima) {
        shell::informar(this, kTituloCreacion, serieDemasiadoLarga(cantidad));
        return false;
    }
    if (cantidad > kSerieLarga)
        return shell::preguntar(this, kTituloCreacion, confirmarSerieLarga(cantidad));
    return true;
}

void AdminBarricas::crearSerie(std::int32_t desde, std::int32_t hasta)
{
    if (!custodia::copiaAntesDe(this, m_db, kTituloCreacion, kSerieNoCreada))
        return; // the fields keep the series for another try
    const std::int64_t cantidad = std::int64_t(hasta) - desde + 1;
    QProgressDialog progreso(QStringLiteral("Creando barricas..."), QStringLiteral("Cancelar"), 0,
                             int(cantidad), this);
    progreso.setWindowTitle(kTituloCreacion);
    // Wide enough for its whole title beside the frame's buttons.
    progreso.setMinimumWidth(progreso.fontMetrics().horizontalAdvance(kTituloCreacion) + kMargenTitulo);
    progreso.setWindowModality(Qt::WindowModal);
    progreso.setMinimumDuration(kEsperaProgresoMs);
    progreso.setAutoClose(false);
    progreso.setAutoReset(false);

    const ResultadoSerie r = crearSerieBarricas(m_db, desde, hasta, [&progreso](std::int64_t hechos) {
        progreso.setValue(int(hechos));
        return !progreso.wasCanceled();
    });
    progreso.close();

    switch (r.fin) {
    case FinSerie::Fallida:
        shell::mostrarErrorBaseDatos(this, kTituloCreacion, r.error, kSerieNoCreada);
        return;
    case FinSerie::Cancelada:
        return; // nothing written; the fields keep the series for another try
    case FinSerie::Creada:
        break;
    }
    m_modelo->agregar(r.creadas);
    if (!r.otroPuesto.isEmpty())
        shell::informar(this, kTituloCreacion, textoOtroPuesto(r.otroPuesto));
    else if (r.algunaExistia)
        shell::informar(this, kTituloCreacion, kAlgunaExistia);
    m_desde->clear();
    m_hasta->clear();
}

void AdminBarricas::retirarBarrica()
{
    const int fila = m_grilla->filaActual();
    if (fila < 0)
        return;
    const ModeloBarricas::Fila barrica = m_modelo->fila(fila);
    if (!shell::preguntar(this, kTituloEliminar, preguntaEliminar(barrica.barrica)))
        return;
    if (!db::retireBarrica(m_db, barrica.id)) {
        shell::mostrarErrorBaseDatos(this, kTituloEliminar, m_db.lastError(),
                                     barricaNoRetirada(barrica.barrica));
        return;
    }
    m_modelo->quitar(fila);
}

} // namespace corvan::masterdata
