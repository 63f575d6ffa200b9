// SPDX-License-Identifier: GPL-3.0-or-later
#include "Guia.h"

#include "ajustes/Ajustes.h"
#include "Cajas.h"
#include "Hijos.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace corvan::shell {

namespace {

// Finds the user guide among a short list of candidate paths and opens it as a local file address.
// The same list serves the search and the message shown when nothing is found, so the two cannot
// disagree. The opening goes to the function held in abridor(), or to QDesktopServices when that
// is empty, so a replacement has to be set before abrirGuia runs.
const QString kTitulo = QStringLiteral("Guía del usuario");

AbridorGuia& abridor()
{
    static AbridorGuia actual;
    return actual;
}

// Beside a built program, and where an installation puts it, seen from the program's folder.
QStringList candidatas(const QString& programa)
{
    QStringList rutas{programa + QStringLiteral("guia/guia.html")};
#ifdef CORVAN_GUIA_INSTALADA
    // cleanPath resolves any .. in the joined path: /opt/corvan/bin/ with ../share/doc would
    // become /opt/corvan/share/doc/guia.html.
    rutas << QDir::cleanPath(programa + QStringLiteral(CORVAN_GUIA_INSTALADA) + QStringLiteral("/guia.html"));
#endif
    return rutas;
}

} // namespace

QString rutaGuia(const QString& programa)
{
    for (const QString& ruta : candidatas(programa)) {
        // isFile also rejects a folder of that name. The first candidate found wins, so a guide
        // beside the program hides the installed one.
        if (QFileInfo(ruta).isFile())
            return QFileInfo(ruta).absoluteFilePath();
    }
    return {};
}

void ponerAbridorGuia(AbridorGuia nuevo)
{
    abridor() = std::move(nuevo);
}

VentanaGuia::VentanaGuia(const QString& ruta, QWidget* padre)
    : QDialog(padre),
      m_ruta(ruta),
      m_texto(new QTextBrowser(this)),
      m_navegador(new QPushButton(QStringLiteral("Abrir en el navegador"), this))
{
    setObjectName(QStringLiteral("VentanaGuia"));
    setWindowTitle(kTitulo);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_texto->setObjectName(QStringLiteral("Guia"));
    m_texto->setOpenExternalLinks(true);
    m_texto->setSource(QUrl::fromLocalFile(ruta));
    m_navegador->setObjectName(QStringLiteral("cmdNavegador"));
    m_navegador->setAutoDefault(false);
    connect(m_navegador, &QPushButton::clicked, this, &VentanaGuia::abrirEnNavegador);
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("cmdCerrar"));
    connect(cerrar, &QPushButton::clicked, this, &QDialog::close);

    auto* botones = new QHBoxLayout;
    botones->addWidget(m_navegador);
    botones->addStretch(1);
    botones->addWidget(cerrar);
    auto* capas = new QVBoxLayout(this);
    capas->addWidget(m_texto, 1);
    capas->addLayout(botones);
    resize(820, 640);
}

VentanaGuia::~VentanaGuia()
{
    desconectarHijos(*this);
}

void VentanaGuia::abrirEnNavegador()
{
    const QUrl direccion = QUrl::fromLocalFile(m_ruta);
    const bool abierta = abridor() ? abridor()(direccion) : QDesktopServices::openUrl(direccion);
    if (!abierta) {
        mostrarCaja(this, QMessageBox::Information, kTitulo,
                    QStringLiteral("No se ha podido abrir la guía del usuario con el navegador del "
                                   "escritorio. Puede abrirla usted mismo:\n%1")
                        .arg(QDir::toNativeSeparators(m_ruta)));
    }
}

VentanaGuia* abrirGuia(QWidget* padre)
{
    const QString programa = ajustes::carpetaPrograma();
    const QString ruta = rutaGuia(programa);
    if (ruta.isEmpty()) {
        mostrarCaja(padre, QMessageBox::Information, kTitulo,
                    QStringLiteral("No se encuentra la guía del usuario. Se ha buscado en:\n%1")
                        .arg(QDir::toNativeSeparators(candidatas(programa).join(QLatin1Char('\n')))));
        return nullptr;
    }
    auto* ventana = new VentanaGuia(ruta, padre);
    ventana->setAttribute(Qt::WA_DeleteOnClose);
    ventana->open();
    return ventana;
}

} // namespace corvan::shell
