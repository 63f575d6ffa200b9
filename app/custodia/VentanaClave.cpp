// SPDX-License-Identifier: GPL-3.0-or-later
#include "custodia/VentanaClave.h"

#include "custodia/CopiaPrevia.h"
#include "backup/Copias.h"
#include "clave/AlmacenClave.h"
#include "clave/AperturaBodega.h"
#include "custodia/CambioClave.h"
#include "clave/Huella.h"
#include "db/Database.h"
#include "shell/Avisos.h"
#include "shell/Cajas.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Espera.h"

#include <corvan/CorvanComm.h>

#include <QCheckBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace corvan::custodia {

namespace {

const QString kTitulo = QStringLiteral("Clave de la base de datos");

QLabel* nota(const QString& nombre, const QString& texto, QWidget* padre)
{
    auto* label = new QLabel(texto, padre);
    label->setObjectName(nombre);
    label->setWordWrap(true);
    return label;
}

QLineEdit* campoClave(const char* nombre, QWidget* padre)
{
    auto* campo = new QLineEdit(padre);
    campo->setObjectName(QLatin1String(nombre));
    campo->setEchoMode(QLineEdit::Password);
    return campo;
}

void olvidar(std::initializer_list<QLineEdit*> campos)
{
    for (QLineEdit* campo : campos)
        campo->clear();
}

// Every copy in both folders that the new key does not open, as far as the fingerprints tell.
QList<backup::Copia> copiasConOtraClave(const backup::Opciones& opciones, const QString& huellaNueva)
{
    QList<backup::Copia> viejas;
    for (const QString& carpeta : {opciones.carpeta, opciones.carpetaFuera}) {
        if (carpeta.isEmpty())
            continue;
        for (const backup::Copia& copia : backup::listarCopias(carpeta)) {
            if (copia.huella != huellaNueva)
                viejas.append(copia);
        }
    }
    return viejas;
}

} // namespace

VentanaClave::VentanaClave(db::Database& baseDatos, QWidget* parent)
    : QDialog(parent),
      m_baseDatos(baseDatos),
      m_actual(campoClave("claveActual", this)),
      m_nueva(campoClave("claveNueva", this)),
      m_repetida(campoClave("claveRepetida", this)),
      m_enLlavero(new QCheckBox(QStringLiteral("Guardar la clave en el llavero del escritorio"), this)),
      m_aceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      m_cerrar(new QPushButton(QStringLiteral("Cerrar"), this))
{
    setObjectName(QStringLiteral("VentanaClave"));
    setWindowTitle(kTitulo);
    setModal(true);
    m_enLlavero->setObjectName(QStringLiteral("enLlavero"));
    m_aceptar->setObjectName(QStringLiteral("aceptar"));
    m_cerrar->setObjectName(QStringLiteral("cerrar"));
    m_aceptar->setAutoDefault(false);
    m_cerrar->setAutoDefault(false);
    connect(m_aceptar, &QPushButton::clicked, this, &VentanaClave::aceptar);
    connect(m_cerrar, &QPushButton::clicked, this, &QDialog::reject);

    auto* disposicion = new QVBoxLayout(this);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(m_aceptar);
    botones->addWidget(m_cerrar);

    if (m_baseDatos.engine() != db::Engine::File) {
        disposicion->addWidget(nota(QStringLiteral("lblServidor"),
                                    QStringLiteral("La base de datos está en un servidor: la protegen los usuarios "
                                                   "del servidor y su conexión cifrada (TLS), no una clave de "
                                                   "Corvan. Aquí no hay nada que cambiar."),
                                    this));
        for (QWidget* w : std::initializer_list<QWidget*>{m_actual, m_nueva, m_repetida, m_enLlavero, m_aceptar})
            w->hide();
        disposicion->addLayout(botones);
        setMinimumWidth(440);
        return;
    }

    const QString fabrica = clave::avisoClaveDeFabrica(m_baseDatos);
    if (!fabrica.isEmpty())
        disposicion->addWidget(nota(QStringLiteral("lblClave"), fabrica + QLatin1Char('.'), this));
    disposicion->addWidget(nota(
        QStringLiteral("lblOlvido"),
        QStringLiteral("La clave nueva no se vuelve a mostrar una vez puesta, y una clave olvidada no se "
                       "puede recuperar: sin ella no se pueden abrir ni la base de datos ni las copias "
                       "hechas con ella. Guárdela en un lugar seguro antes de cambiarla."),
        this));
    auto* campos = new QFormLayout;
    campos->addRow(QStringLiteral("Clave actual:"), m_actual);
    campos->addRow(QStringLiteral("Clave nueva (%1 caracteres o más):").arg(clave::kLongitudMinima), m_nueva);
    campos->addRow(QStringLiteral("Repita la clave nueva:"), m_repetida);
    disposicion->addLayout(campos);
    m_enLlavero->setChecked(clave::lugarClave() == clave::Lugar::Llavero);
    disposicion->addWidget(m_enLlavero);
    disposicion->addWidget(nota(
        QStringLiteral("lblLlavero"),
        QStringLiteral("En el llavero, la clave no queda en el archivo de ajustes; pero corvan-descarga, "
                       "cuando se ejecuta programado, necesita entonces el llavero desbloqueado (una "
                       "sesión abierta en el escritorio): si no lo encuentra, no descarga y dice por qué."),
        this));
    disposicion->addLayout(botones);
    setMinimumWidth(480);
}

VentanaClave::~VentanaClave()
{
    disconnect(m_aceptar, nullptr, this, nullptr);
    disconnect(m_cerrar, nullptr, this, nullptr);
}

void VentanaClave::mostrar(QWidget* padre, db::Database& baseDatos)
{
    VentanaClave ventana(baseDatos, padre);
    ventana.exec();
}

void VentanaClave::aceptar()
{
    const QString actual = m_actual->text();
    const QString nueva = m_nueva->text();
    const QString repetida = m_repetida->text();
    const bool mueve = m_enLlavero->isChecked() != (clave::lugarClave() == clave::Lugar::Llavero);
    if (nueva.isEmpty() && repetida.isEmpty()) {
        if (!mueve) {
            shell::informar(this, kTitulo, QStringLiteral("Escriba la clave actual y, dos veces, la clave nueva."));
            return;
        }
        const clave::Lectura guardada = clave::leerClave(clave::Ranura::Actual);
        if (!guardada.leida || !clave::mismaClave(actual, guardada.clave)) {
            shell::mostrarCaja(this, QMessageBox::Warning, kTitulo,
                               guardada.leida ? QStringLiteral("La clave actual no es la de la base de datos.")
                                              : guardada.problema);
            return;
        }
        olvidar({m_actual});
        if (mover())
            accept();
        return;
    }
    const QString mal = clave::problemaClaveNueva(nueva, repetida);
    if (!mal.isEmpty()) {
        shell::mostrarCaja(this, QMessageBox::Warning, kTitulo, mal);
        return;
    }
    if (!shell::preguntar(this, kTitulo,
                          QStringLiteral("¿Cambiar la clave de la base de datos?\n\nAntes se hará una copia de "
                                         "seguridad con la clave actual. La clave nueva no se vuelve a mostrar, "
                                         "y si se olvida no se puede recuperar."),
                          QMessageBox::Question))
        return;
    const bool hecho = cambiar(actual, nueva);
    olvidar({m_actual, m_nueva, m_repetida});
    if (hecho)
        accept();
}

bool VentanaClave::cambiar(const QString& actual, const QString& nueva)
{
    const backup::Opciones opciones = backup::opcionesDeAjustes(m_baseDatos);
    ResultadoCambio r;
    shell::conEspera(this, QStringLiteral("Cambiando la clave de la base de datos…"),
                     [&] { r = cambiarClave(m_baseDatos, actual, nueva, opciones); });
    if (!r.hecho) {
        QString texto = QStringLiteral("No se ha cambiado la clave. %1").arg(r.problema);
        if (r.error.isError())
            texto += QStringLiteral("\n\n") + shell::textoErrorBaseDatos(r.error);
        shell::mostrarCaja(this, QMessageBox::Critical, kTitulo, texto);
        return false;
    }
    if (!r.aviso.isEmpty())
        shell::mostrarCaja(this, QMessageBox::Warning, kTitulo, r.aviso);
    if (m_enLlavero->isChecked() != (clave::lugarClave() == clave::Lugar::Llavero))
        mover();
    tratarCopiasViejas(actual, nueva);
    shell::informar(this, kTitulo, QStringLiteral("La base de datos tiene su clave nueva."));
    return true;
}

bool VentanaClave::mover()
{
    const clave::Lugar destino = m_enLlavero->isChecked() ? clave::Lugar::Llavero : clave::Lugar::Ajustes;
    QString problema;
    if (!clave::moverClaves(destino, problema)) {
        shell::mostrarCaja(this, QMessageBox::Critical, kTitulo,
                           QStringLiteral("No se ha podido cambiar dónde se guarda la clave. %1").arg(problema));
        return false;
    }
    shell::informar(this, kTitulo,
                    destino == clave::Lugar::Llavero
                        ? QStringLiteral("La clave se guarda ahora en el llavero del escritorio, y ya no en el "
                                         "archivo de ajustes.")
                        : QStringLiteral("La clave se guarda ahora en el archivo de ajustes, legible solo por su "
                                         "usuario."));
    return true;
}

void VentanaClave::tratarCopiasViejas(const QString& vieja, const QString& nueva)
{
    const backup::Opciones opciones = backup::opcionesDeAjustes(m_baseDatos);
    const QList<backup::Copia> viejas = copiasConOtraClave(opciones, opciones.huella);
    if (viejas.isEmpty())
        return;
    const auto respuesta = shell::mostrarCaja(
        this, QMessageBox::Question, kTitulo,
        QStringLiteral("Las %1 copias de seguridad anteriores conservan la clave anterior: quien tenga una de "
                       "ellas puede abrirla con esa clave. ¿Qué quiere hacer con ellas, aquí y en la carpeta "
                       "fuera de este PC?")
            .arg(viejas.size()),
        {{QMessageBox::Yes, QStringLiteral("Ponerles la clave nueva")},
         {QMessageBox::Discard, QStringLiteral("Borrarlas")},
         {QMessageBox::No, QStringLiteral("Dejarlas")}},
        QMessageBox::No);
    if (respuesta == QMessageBox::Discard) {
        for (const backup::Copia& copia : viejas)
            backup::borrarCopia(copia);
        return;
    }
    if (respuesta != QMessageBox::Yes)
        return;
    int sinCambiar = 0;
    shell::conEspera(this, QStringLiteral("Poniendo la clave nueva a las copias…"), [&] {
        for (const backup::Copia& copia : viejas) {
            db::DbError error;
            if (!backup::recifrarCopia(copia, vieja, nueva, opciones.huella, error))
                ++sinCambiar;
        }
    });
    if (sinCambiar > 0)
        shell::mostrarCaja(this, QMessageBox::Warning, kTitulo,
                           QStringLiteral("%1 de las copias no se abren con la clave anterior (se hicieron con "
                                          "otra más antigua) y se han dejado como estaban.")
                               .arg(sinCambiar));
}

void ofrecerClavePropia(QWidget* padre, db::Database& baseDatos, const QDate& hoy)
{
    if (clave::avisoClaveDeFabrica(baseDatos).isEmpty())
        return;
    QSettings ajustes(corvan::settingsFile(), QSettings::IniFormat);
    const QDate preguntada = QDate::fromString(ajustes.value(QLatin1String(kClavePreguntada)).toString(), Qt::ISODate);
    if (preguntada.isValid() && hoy < preguntada.addDays(kDiasHastaPreguntarOtraVez) && hoy >= preguntada)
        return;
    ajustes.setValue(QLatin1String(kClavePreguntada), hoy.toString(Qt::ISODate));
    ajustes.sync();
    const auto respuesta = shell::mostrarCaja(
        padre, QMessageBox::Question, kTitulo,
        clave::avisoClaveDeFabrica(baseDatos)
            + QStringLiteral(".\n\n¿Quiere ponerle ahora una clave propia? Si elige más tarde, Corvan volverá a "
                             "preguntarlo dentro de %1 días; puede hacerlo cuando quiera en Archivo → Clave de la "
                             "base de datos…")
                  .arg(kDiasHastaPreguntarOtraVez),
        {{QMessageBox::Yes, QStringLiteral("Ahora")}, {QMessageBox::No, QStringLiteral("Más tarde")}}, QMessageBox::No);
    if (respuesta == QMessageBox::Yes)
        VentanaClave::mostrar(padre, baseDatos);
}

} // namespace corvan::custodia
