// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/Descarga.h"

#include "db/ConsultasServidor.h"

#include "download/ImportacionDescarga.h"
#include "download/RegistrosDescarga.h"

#include "backup/CopiaPrevia.h"
#include "db/Database.h"
#include "shell/Cajas.h"
#include "shell/ErrorBaseDatos.h"

#include <corvan/CorvanComm.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace corvan::download {

namespace {

const QString kTitulo = QStringLiteral("Descarga Corvan");
const QString kRegistrosEnEquipo = QStringLiteral(
    "No se ha guardado ningún registro de esta descarga y el equipo Corvan conserva todos sus "
    "registros: puede volver a descargarlo.");

constexpr int kTwipsPorPulgada = 1440;
constexpr int kAnchoColumnaConteo = 90;   // pixels

// The library's description of its pending error, which reading it clears, in brackets; empty
// when no error was recorded (the link was held by another exchange).
QString descripcionError(CorvanComm& corvan)
{
    const std::uint8_t codigo = corvan.CODIGO_ERROR();
    if (codigo == 0)
        return {};
    QString descripcion = corvan.DESCRIPTOR_ERROR(codigo);
    if (descripcion.endsWith(QLatin1Char('.')))   // the sentence that holds it ends it
        descripcion.chop(1);
    return QStringLiteral(" (%1)").arg(descripcion);
}

void mostrarCaja(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto)
{
    shell::mostrarCaja(padre, icono, titulo, texto);
}

QTableWidgetItem* celda(const QString& texto, bool fija, const QPalette& paleta)
{
    auto* item = new QTableWidgetItem(texto);
    item->setFlags(Qt::ItemIsEnabled);
    if (fija)
        item->setBackground(paleta.color(QPalette::Button));
    else
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

Descarga::Descarga(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent)
    : QDialog(parent),
      m_corvan(corvan),
      m_baseDatos(baseDatos),
      m_etiquetaResumen(new QLabel(QStringLiteral("Resumen de Registros Descargados:"), this)),
      m_resumen(new QTableWidget(kFilas, kColumnas, this)),
      m_cerrar(new QPushButton(QStringLiteral("Cerrar"), this))
{
    setObjectName(QStringLiteral("Descarga"));
    setWindowTitle(QStringLiteral("Descarga de Corvan"));
    setModal(true);

    m_etiquetaResumen->setObjectName(QStringLiteral("Label1"));
    m_resumen->setObjectName(QStringLiteral("MSFlexGrid1"));
    m_cerrar->setObjectName(QStringLiteral("Command1"));

    m_resumen->horizontalHeader()->hide();
    m_resumen->verticalHeader()->hide();
    m_resumen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resumen->setSelectionMode(QAbstractItemView::NoSelection);
    m_resumen->setFocusPolicy(Qt::NoFocus);
    m_resumen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_resumen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_cerrar, &QPushButton::clicked, this, &QDialog::accept);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_cerrar);
    auto* disposicion = new QVBoxLayout(this);
    disposicion->addWidget(m_etiquetaResumen);
    disposicion->addWidget(m_resumen);
    disposicion->addLayout(botones);

    prepararResumen();
}

void Descarga::abrir(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos)
{
    Descarga ventana(corvan, baseDatos, padre);
    if (!ventana.cargar())
        return;
    if (!ventana.m_avisoBorrado.isEmpty()) {
        // Over the summary, once it is on screen: the download is stored, the device not cleared.
        QTimer::singleShot(0, &ventana, [&ventana] {
            mostrarCaja(&ventana, QMessageBox::Warning, kTitulo, ventana.m_avisoBorrado);
        });
    }
    ventana.exec();
}

bool Descarga::cargar()
{
    if (!m_corvan.CORVAN_DOWNLOAD_REG_GAS()) {
        avisarErrorDescarga();
        return false;
    }

    // GET_ID hands out the identity of the latest detection, so the detection comes right
    // before it. A device that no longer answers would be filed under the empty identity.
    if (!m_corvan.CORVAN_DETECT()) {
        avisarSinRespuesta();
        return false;
    }
    const QString identidad = m_corvan.GET_ID();

    RegistrosLeidos leidos;
    QString problema;
    if (!leerRegistros(m_corvan, leidos, problema)) {
        avisarNoGuardado(problema);
        return false;
    }

    // The copy comes before anything is written, and a download it could not guard is not
    // stored, so the device keeps its log.
    if (!backup::copiaAntesDe(this, m_baseDatos, kTitulo, kRegistrosEnEquipo))
        return false;

    // The notice comes before the transaction opens, so that no transaction stays open while
    // the user reads it.
    std::optional<std::int64_t> idEquipo;
    if (!buscarEquipo(m_baseDatos, identidad, idEquipo)) {
        avisarNoGuardado(shell::textoErrorBaseDatos(m_baseDatos.lastError()));
        return false;
    }
    if (!idEquipo) {
        mostrarCaja(this, QMessageBox::Information, kTitulo,
                    QStringLiteral("El equipo que está descargando no está registrado en este software. "
                                   "Se registrará automáticamente para seguir el proceso de descarga"));
    }

    DescargaGuardada guardada;
    if (!guardarDescarga(m_baseDatos, identidad, leidos.registros, guardada)) {
        if (m_baseDatos.lastError().sqlState == QLatin1String(db::kResultadoDesconocido)) {
            // A server lost while it confirmed: it may hold the download. The device is not cleared.
            mostrarCaja(this, QMessageBox::Critical, kTitulo,
                        QStringLiteral("No se sabe si la descarga se ha guardado. %1\n\nEl equipo Corvan "
                                       "conserva todos sus registros: antes de volver a descargarlo, "
                                       "compruebe en Registros si esta descarga ya está guardada.")
                            .arg(shell::textoErrorBaseDatos(m_baseDatos.lastError())));
            return false;
        }
        avisarNoGuardado(shell::textoErrorBaseDatos(m_baseDatos.lastError()));
        return false;
    }

    for (int alm = 1; alm <= kModosGuardados; ++alm) {
        for (int op = 1; op <= kModosGuardados; ++op)
            mostrarTotal(op, alm, leidos.total(op, alm));
    }

    borrarRegistrosDelEquipo();
    return true;
}

void Descarga::prepararResumen()
{
    const QPalette& paleta = palette();
    m_resumen->clear();
    m_resumen->setItem(0, 0, celda(QStringLiteral("Modos/Formas"), true, paleta));
    for (int alm = 1; alm <= kModosGuardados; ++alm)
        m_resumen->setItem(0, alm, celda(textoModoAlmacenamiento(alm), true, paleta));
    for (int op = 1; op <= kModosGuardados; ++op) {
        m_resumen->setItem(op, 0, celda(textoModoOperacion(op), true, paleta));
        for (int alm = 1; alm <= kModosGuardados; ++alm)
            m_resumen->setItem(op, alm, celda(QString(), false, paleta));
    }

    m_resumen->setColumnWidth(0, logicalDpiX() * kAnchoColumna0Twips / kTwipsPorPulgada);
    for (int c = 1; c < kColumnas; ++c)
        m_resumen->setColumnWidth(c, kAnchoColumnaConteo);
    int ancho = 2 * m_resumen->frameWidth();
    for (int c = 0; c < kColumnas; ++c)
        ancho += m_resumen->columnWidth(c);
    int alto = 2 * m_resumen->frameWidth();
    for (int f = 0; f < kFilas; ++f)
        alto += m_resumen->rowHeight(f);
    m_resumen->setFixedSize(ancho, alto);
}

void Descarga::mostrarTotal(int op, int alm, std::int32_t total)
{
    m_resumen->item(op, alm)->setText(QString::number(total));
}

void Descarga::borrarRegistrosDelEquipo()
{
    if (m_corvan.CORVAN_INIT_REG_GAS(1))
        return;
    // Whether the device erased its log before its answer was lost cannot be told from here.
    m_avisoBorrado = QStringLiteral(
        "Los registros descargados se han guardado, pero el equipo Corvan no ha confirmado el "
        "borrado de su registro%1. Si el equipo conserva estos registros, la próxima descarga los "
        "guardará de nuevo.")
                         .arg(descripcionError(m_corvan));
}

void Descarga::avisarErrorDescarga()
{
    const std::uint8_t codigo = m_corvan.CODIGO_ERROR();
    // The message box of the download as the device link reports it: no icon, no title. A
    // download that failed without an error code met an answer of another command, or a
    // refusal: "No Error." would contradict the box.
    const QString causa = codigo == 0
        ? QStringLiteral("El equipo Corvan ha dado una respuesta inesperada. ") + kRegistrosEnEquipo
        : m_corvan.DESCRIPTOR_ERROR(codigo);
    mostrarCaja(this, QMessageBox::NoIcon, QString(), QStringLiteral("Error durante la descarga. ") + causa);
}

void Descarga::avisarSinRespuesta()
{
    mostrarCaja(this, QMessageBox::Critical, kTitulo,
                QStringLiteral("El equipo Corvan ha dejado de responder después de la descarga%1.\n\n")
                        .arg(descripcionError(m_corvan))
                    + kRegistrosEnEquipo);
}

void Descarga::avisarNoGuardado(const QString& causa)
{
    mostrarCaja(this, QMessageBox::Critical, kTitulo,
                QStringLiteral("No se ha podido guardar la descarga. %1\n\n").arg(causa) + kRegistrosEnEquipo);
}

} // namespace corvan::download
