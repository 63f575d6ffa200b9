// SPDX-License-Identifier: GPL-3.0-or-later
#include "About.h"

#include "ajustes/Ajustes.h"
#include "ErrorBaseDatos.h"
#include "Guia.h"
#include "Hijos.h"
#include "Recursos.h"
#include "Variables.h"

#include "clave/AperturaBodega.h"
#include "db/Consultas.h"

#include <QFrame>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <optional>

namespace corvan::shell {

namespace {

struct Textos
{
    const char* ventana;
    const char* version;
    const char* propietario;
    const char* versionBD;
    const char* linea2;
    const char* linea4;
    const char* servidor;
    const char* cifrada;
    const char* sinCifrar;
};

const Textos kEspanol = {
    "Acerca de ",
    "Versión Aplicación: ",
    "Propietario: ",
    "Versión Base de Datos: ",
    "para la administración de información de Corvan ",
    "Más información, actualizaciones o sugerencias:",
    "Servidor: ",
    " (conexión cifrada con TLS)",
    " (conexión sin cifrar)",
};

const Textos kIngles = {
    "About ",
    "Aplication Version: ",
    "Owner: ",
    "Database Version: ",
    "to recover Corvan information data. ",
    "More information, upgrades or comments:",
    "Server: ",
    " (TLS-encrypted connection)",
    " (unencrypted connection)",
};

// Only idioma::Ingles picks the English table; any other code falls back to Spanish.
const Textos& textos()
{
    return variables().idioma == idioma::Ingles ? kIngles : kEspanol;
}

// The literals hold accented letters, such as the ó of "Versión", so they must be decoded as
// UTF-8; Latin-1 would show two wrong characters for each.
QString u(const char* texto)
{
    return QString::fromUtf8(texto);
}

// With the default credit and only a web address set, the text has six lines: credit, linea2, a
// blank one, linea4, an empty one for the unset support contact, and the address. With neither
// contact set it has two.
QString descripcion(const Textos& t)
{
    const ajustes::TextosAcercaDe despliegue = ajustes::textosAcercaDe();
    QStringList lineas{despliegue.credito, u(t.linea2)};
    // With no contact set, the line that would announce them is left out with them.
    if (!despliegue.soporte.isEmpty() || !despliegue.web.isEmpty())
        lineas << QString() << u(t.linea4) << despliegue.soporte << despliegue.web;
    return lineas.join(QLatin1Char('\n'));
}

// Texts from the database and the settings may be long: they wrap.
QLabel* etiqueta(const char* nombre, QWidget* padre, bool ajustable = true)
{
    auto* label = new QLabel(padre);
    label->setObjectName(QString::fromLatin1(nombre));
    label->setWordWrap(ajustable);
    // Owner texts come from the database: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

QString About::titulo()
{
    return QStringLiteral("Corvan");
}

QString About::version()
{
    return QStringLiteral("%1.%2.%3")
        .arg(CORVAN_VERSION_MAJOR)
        .arg(CORVAN_VERSION_MINOR)
        .arg(CORVAN_VERSION_PATCH);
}

void About::mostrar(QWidget* principal, db::Database& baseDatos)
{
    About ventana(baseDatos, principal);
    // On failure the dialog is dropped without being shown. cargar() sets the window title only
    // after its reads, so the title of the error box is put together here.
    if (!ventana.cargar()) {
        mostrarErrorBaseDatos(principal, u(textos().ventana) + titulo(), baseDatos.lastError());
        return;
    }
    ventana.exec();
}

About::~About()
{
    desconectarHijos(*this);
}

About::About(db::Database& baseDatos, QWidget* principal)
    : QDialog(principal),
      m_baseDatos(baseDatos),
      m_icono(new QLabel(this)),
      m_titulo(etiqueta("lblTitle", this, false)),
      m_version(etiqueta("lblVersion", this, false)),
      m_propietario(etiqueta("lblPropietario", this)),
      m_versionBD(etiqueta("lblVersionDB", this)),
      m_conexion(etiqueta("lblConexion", this)),
      m_descripcion(etiqueta("lblDescription", this)),
      m_avisoClave(etiqueta("lblClave", this)),
      m_aceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      m_guia(new QPushButton(QStringLiteral("Guía del usuario"), this))
{
    setObjectName(QStringLiteral("About"));
    m_icono->setObjectName(QStringLiteral("picIcon"));
    m_icono->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_aceptar->setObjectName(QStringLiteral("cmdOK"));
    m_aceptar->setDefault(true);
    connect(m_aceptar, &QPushButton::clicked, this, &QDialog::accept);
    m_guia->setObjectName(QStringLiteral("cmdGuia"));
    m_guia->setAutoDefault(false);
    connect(m_guia, &QPushButton::clicked, this, [this] { abrirGuia(this); });

    QFont grande = m_titulo->font();
    grande.setPointSizeF(grande.pointSizeF() * 1.6);
    grande.setBold(true);
    m_titulo->setFont(grande);

    auto* linea = new QFrame(this);
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);

    auto* datos = new QVBoxLayout;
    for (QLabel* label : {m_titulo, m_version, m_propietario, m_versionBD, m_conexion})
        datos->addWidget(label);
    datos->addStretch(1);
    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(16);
    cabecera->addWidget(m_icono, 0, Qt::AlignTop);
    cabecera->addLayout(datos, 1);

    auto* boton = new QHBoxLayout;
    boton->addWidget(m_guia);
    boton->addStretch(1);
    boton->addWidget(m_aceptar);

    auto* capas = new QVBoxLayout(this);
    capas->addLayout(cabecera);
    capas->addWidget(linea);
    capas->addWidget(m_descripcion);
    capas->addWidget(m_avisoClave);
    capas->addStretch(1);
    capas->addLayout(boton);
    // Wrapped labels take the height their width needs: give the texts a width to wrap in.
    m_descripcion->setMinimumWidth(440);
}

bool About::cargar()
{
    std::optional<db::Propietario> propietario;
    std::optional<QString> versionBD;
    if (!db::readPropietario(m_baseDatos, propietario) || !db::readVersionBaseDatos(m_baseDatos, versionBD))
        return false;
    // A cellar without these rows shows them empty.
    const QString textoPropietario =
        propietario ? propietario->propietario + QStringLiteral(" - ") + propietario->usuario : QString();

    const Textos& t = textos();
    setWindowTitle(u(t.ventana) + titulo());
    m_titulo->setText(titulo());
    m_version->setText(u(t.version) + version());
    m_propietario->setText(u(t.propietario) + textoPropietario);
    m_versionBD->setText(u(t.versionBD) + versionBD.value_or(QString()));
    const bool servidor = m_baseDatos.engine() == db::Engine::Server;
    m_conexion->setVisible(servidor);
    if (servidor)
        m_conexion->setText(u(t.servidor) + m_baseDatos.path()
                            + u(m_baseDatos.isEncrypted() ? t.cifrada : t.sinCifrar));
    m_descripcion->setText(descripcion(t));
    m_avisoClave->setText(clave::avisoClaveDeFabrica(m_baseDatos));
    m_avisoClave->setVisible(!m_avisoClave->text().isEmpty());

    const QWidget* principal = parentWidget();
    const QIcon icono = principal ? principal->windowIcon() : iconoPrograma();
    setWindowIcon(icono);
    m_icono->setPixmap(icono.pixmap(64, 64));
    adjustSize();
    return true;
}

} // namespace corvan::shell
