// SPDX-License-Identifier: GPL-3.0-or-later
#include "Config.h"

#include "ConfiguracionGeneral.h"
#include "VentanaTablasAnteriores.h"

#include "db/Consultas.h"
#include "db/ConsultasProgramacion.h"
#include "shell/Avisos.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Manejo.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvan::programming {

namespace {

const QString kTitulo = QStringLiteral("Corvan");

QPushButton* boton(QWidget* padre, const char* nombre, const QString& texto)
{
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(QString::fromLatin1(nombre));
    // Push buttons in a QDialog are auto-default otherwise, and Enter in a text field would then
    // click one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

Config::Config(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent)
    : QDialog(parent), m_corvan(corvan), m_baseDatos(baseDatos), m_reloj(db::ahora)
{
    setObjectName(QStringLiteral("Config"));
    setWindowTitle(QStringLiteral("Configuración general"));

    m_hora = new QLineEdit(this);
    m_hora->setObjectName(QStringLiteral("Text1"));
    m_hora->setReadOnly(true);
    QPushButton* sincronizar = boton(this, "Command1", QStringLiteral("&Sincronizar"));
    auto* filaHora = new QHBoxLayout;
    filaHora->addWidget(new QLabel(QStringLiteral("Hora actual Corvan:"), this));
    filaHora->addWidget(m_hora, 1);
    filaHora->addWidget(sincronizar);

    auto* propietario = new QGroupBox(QStringLiteral("Información Propietario"), this);
    propietario->setObjectName(QStringLiteral("Frame1"));
    m_empresa = new QLineEdit(propietario);
    m_empresa->setObjectName(QStringLiteral("Text2"));
    m_empresa->setMaxLength(kLargoPropietario);
    m_usuario = new QLineEdit(propietario);
    m_usuario->setObjectName(QStringLiteral("Text3"));
    m_usuario->setMaxLength(kLargoPropietario);
    QPushButton* guardar = boton(propietario, "Command3", QStringLiteral("&Guardar"));
    auto* formulario = new QFormLayout(propietario);
    formulario->addRow(QStringLiteral("Empresa:"), m_empresa);
    formulario->addRow(QStringLiteral("Usuario:"), m_usuario);
    formulario->addRow(QString(), guardar);

    auto* inicializacion = new QGroupBox(QStringLiteral("Inicializar Corvan"), this);
    inicializacion->setObjectName(QStringLiteral("Frame2"));
    QPushButton* inicializar = boton(inicializacion, "Command4", QStringLiteral("&Inicializar"));
    auto* capaInicio = new QHBoxLayout(inicializacion);
    auto* explicacion = new QLabel(QStringLiteral("Inicializa la memoria de Corvan y tabla de registros"), inicializacion);
    explicacion->setWordWrap(true);
    capaInicio->addWidget(explicacion, 1);
    capaInicio->addWidget(inicializar);

    QPushButton* cerrar = boton(this, "Command2", QStringLiteral("Ce&rrar"));
    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(cerrar);

    auto* capa = new QVBoxLayout(this);
    capa->addLayout(filaHora);
    capa->addWidget(propietario);
    capa->addWidget(inicializacion);
    capa->addLayout(abajo);

    connect(sincronizar, &QPushButton::clicked, this, &Config::sincronizar);
    connect(guardar, &QPushButton::clicked, this, &Config::guardar);
    connect(inicializar, &QPushButton::clicked, this, &Config::inicializar);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    shell::fijarTamanoInicial(*this, {520, 330});
}

void Config::mostrar(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos)
{
    // The dialog lives on the stack, so each visit starts with fresh fields and nothing is left
    // once exec returns.
    Config ventana(corvan, baseDatos, padre);
    ventana.cargar();
    ventana.exec();
}

void Config::cargar()
{
    // The clock and the owner are independent: a silent device leaves "N/D" in the clock field and
    // the owner is still read. If the owner cannot be read, the window opens all the same.
    mostrarRelojEquipo();
    std::optional<db::Propietario> propietario;
    if (!db::readPropietario(m_baseDatos, propietario)) {
        shell::mostrarErrorBaseDatos(this, QStringLiteral("Información Propietario"), m_baseDatos.lastError());
        return;
    }
    // A cellar without the owner row shows empty fields; "Guardar" then adds the row.
    m_empresa->setText(propietario ? propietario->propietario : QString());
    m_usuario->setText(propietario ? propietario->usuario : QString());
}

void Config::mostrarRelojEquipo()
{
    m_hora->setText(textoRelojEquipo(m_corvan));
}

void Config::sincronizar()
{
    m_hora->setText(sincronizarReloj(m_corvan, m_reloj()));
}

void Config::guardar()
{
    if (m_empresa->text().isEmpty() || m_usuario->text().isEmpty()) {
        shell::informar(this, kTitulo, QStringLiteral("La 'Información Propietario' no puede estar incompleta"));
        return;
    }
    if (!db::guardarPropietario(m_baseDatos, m_empresa->text(), m_usuario->text()))
        shell::mostrarErrorBaseDatos(this, QStringLiteral("Guardar"), m_baseDatos.lastError());
}

void Config::inicializar()
{
    if (!shell::preguntar(this, kTitulo,
                          QStringLiteral("Inicializar borra de Corvan las tablas de dosis por lotes y por "
                                         "barricas de Barricas Llenas, Barricas Vacías y Cubas.\n\n¿Desea "
                                         "inicializar Corvan?"),
                          QMessageBox::Question))
        return;
    if (!seguirTrasResguardo(this, kTitulo, guardarAntesDeInicializar(m_corvan, m_baseDatos, db::ahora())))
        return;
    shell::informar(this, kTitulo, inicializarCorvan(m_corvan).mensaje);
}

} // namespace corvan::programming
