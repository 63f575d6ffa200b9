// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/Descarga.h"

#include "download/ProcesoDescarga.h"

#include "custodia/CopiaPrevia.h"
#include "db/Database.h"
#include "shell/Cajas.h"

#include <corvan/CorvanComm.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>


namespace corvan::download {

namespace {

// Runs one download visit as a modal window. abrir builds the window, cargar runs descargar and
// turns its outcome into a message box or a filled grid, and exec is reached only when there is a
// summary to show. The constructor prepares the grid before the download, because mostrarTotal
// writes into cells that prepararResumen must already have created. A clearing the device did not
// confirm travels from cargar to abrir in m_avisoBorrado.
const QString kTitulo = QStringLiteral("Descarga Corvan");
constexpr int kTwipsPorPulgada = 1440;
constexpr int kAnchoColumnaConteo = 90;   // pixels

void mostrarCaja(QWidget* padre, QMessageBox::Icon icono, const QString& titulo, const QString& texto)
{
    shell::mostrarCaja(padre, icono, titulo, texto);
}

// ItemIsEnabled alone leaves the cell readable but neither selectable nor editable. The caller
// passes the item to setItem, which gives the table ownership of it.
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
    // No box is needed here: cargar has already shown whatever message the outcome calls for.
    if (!ventana.cargar())
        return;
    // The zero timer waits for the event loop that exec starts, and exec also keeps this stack
    // frame alive while the lambda uses ventana by reference.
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
    PasosDescarga pasos;
    pasos.copiaPrevia = [this] {
        return custodia::copiaAntesDe(this, m_baseDatos, kTitulo, textoRegistrosEnEquipo());
    };
    pasos.equipoNuevo = [this] {
        mostrarCaja(this, QMessageBox::Information, kTitulo,
                    QStringLiteral("El equipo que está descargando no está registrado en este software. "
                                   "Se registrará automáticamente para seguir el proceso de descarga"));
    };
    const ResultadoDescarga r = descargar(m_corvan, m_baseDatos, pasos);
    switch (r.fin) {
    case FinDescarga::Guardada:
        break;
    case FinDescarga::ErrorDescarga:
        // The message box of the download as the device link reports it: no icon, no title.
        mostrarCaja(this, QMessageBox::NoIcon, QString(), r.mensaje);
        return false;
    case FinDescarga::CopiaNoHecha:
    case FinDescarga::Vacia:
        return false;
    case FinDescarga::SinRespuesta:
    case FinDescarga::OtroEquipo:
    case FinDescarga::NoGuardada:
    case FinDescarga::ResultadoDesconocido:
        mostrarCaja(this, QMessageBox::Critical, kTitulo, r.mensaje);
        return false;
    }

    for (int alm = 1; alm <= kModosGuardados; ++alm) {
        for (int op = 1; op <= kModosGuardados; ++op)
            mostrarTotal(op, alm, r.leidos.total(op, alm));
    }
    // What the user must know of a stored download: that the device was not cleared, and any note.
    m_avisoBorrado = r.mensaje;
    if (!r.aviso.isEmpty())
        m_avisoBorrado += (m_avisoBorrado.isEmpty() ? QString() : QStringLiteral("\n\n")) + r.aviso;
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

    // Multiplying before dividing keeps the precision of the integer arithmetic: at 96 dpi, 96 *
    // 2000 / 1440 gives 133 pixels, while 2000 / 1440 taken first would give 1.
    m_resumen->setColumnWidth(0, logicalDpiX() * kAnchoColumna0Twips / kTwipsPorPulgada);
    for (int c = 1; c < kColumnas; ++c)
        m_resumen->setColumnWidth(c, kAnchoColumnaConteo);
    // The scroll bars are off, so the fixed size has to hold every row and column plus the frame
    // on both sides. At 96 dpi the columns add up to 133 + 3 * 90 = 403 pixels.
    int ancho = 2 * m_resumen->frameWidth();
    for (int c = 0; c < kColumnas; ++c)
        ancho += m_resumen->columnWidth(c);
    int alto = 2 * m_resumen->frameWidth();
    for (int f = 0; f < kFilas; ++f)
        alto += m_resumen->rowHeight(f);
    m_resumen->setFixedSize(ancho, alto);
}

// The operation mode picks the row and the storage mode the column, so op 2 with alm 3 lands in
// row 2, column 3.
void Descarga::mostrarTotal(int op, int alm, std::int32_t total)
{
    m_resumen->item(op, alm)->setText(QString::number(total));
}

} // namespace corvan::download
