// SPDX-License-Identifier: GPL-3.0-or-later
#include "Principal.h"

#include <tuple>

#include "Cajas.h"
#include "Hijos.h"
#include "Manejo.h"
#include "Recursos.h"
#include "Variables.h"
#include "Ventanas.h"

#include "corvan/CorvanComm.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <optional>
#include <vector>

namespace corvan::shell {

namespace {

// Builds the main window from a static menu table and keeps its status panel in step with the
// device. construirMenu turns each table row into an action, and conectarVentana ties it to the
// function registered for that window, so registrations must exist before the constructor runs.
// cargar starts the timer and makes the first detection; sondear repeats it, and both end in
// mostrarDeteccion. m_pausas and m_cargada together decide whether the timer may run while a
// window holds the poll paused.
enum class Accion {
    Ninguna,
    Salir,
    Ventana,           // open the registered window
    VentanaSinSondeo,  // open the registered window with the poll paused
};

struct Entrada
{
    const char* nombre;
    const char* texto;   // with its Alt+letter mark; nullptr: a separator
    bool visible;
    Accion accion;
    std::optional<Ventana> ventana;
};

struct Menu
{
    const char* nombre;
    const char* texto;
    std::vector<Entrada> entradas;
};

const std::vector<Menu>& menuPrincipal()
{
    static const std::vector<Menu> menus = {
        {"mnu_archivo", "&Archivo",
         {
             {"mnu_corvan", "&Corvan", true, Accion::Ventana, Ventana::Config},
             {"mnu_importar", "&Importar base de datos anterior…", true, Accion::Ventana, Ventana::ImportarBodegaAnterior},
             {"mnu_copias", "Co&pias de seguridad…", true, Accion::Ventana, Ventana::CopiasSeguridad},
             {"mnu_clave", "C&lave de la base de datos…", true, Accion::Ventana, Ventana::ClaveBaseDatos},
             {"sep0", nullptr, true, Accion::Ninguna, {}},
             {"mnu_salir", "&Salir", true, Accion::Salir, {}},
         }},
        {"mnu_adm", "A&dministración de Sistema",
         {
             {"mnu_lotes", "&Lotes", true, Accion::Ventana, Ventana::AdminLotes},
             {"mnu_barricas", "&Barricas", true, Accion::Ventana, Ventana::AdminBarricas},
             {"sep3", nullptr, false, Accion::Ninguna, {}},
             {"mnu_usuarios", "&Usuarios", false, Accion::Ninguna, {}},
         }},
        {"mnu_config", "&Programación Corvan",
         {
             {"mnu_descargar", "&Descargar Corvan", true, Accion::VentanaSinSondeo, Ventana::Descarga},
             {"sep2", nullptr, true, Accion::Ninguna, {}},
             {"mnu_barr_vacia", "Barricas &Vacias", true, Accion::VentanaSinSondeo,
              Ventana::ProgramarBarricaVacia},
             {"mnu_barr_llena", "Barricas &Llenas", true, Accion::VentanaSinSondeo,
              Ventana::ProgramarBarricaLlena},
             {"mnu_cubas", "&Cubas", true, Accion::VentanaSinSondeo, Ventana::ProgramarCuba},
             {"mnu_tablas_anteriores", "Tablas &anteriores…", true, Accion::VentanaSinSondeo,
              Ventana::TablasAnteriores},
             {"sep1", nullptr, true, Accion::Ninguna, {}},
             {"mnu_operadores", "&Operadores", true, Accion::Ventana, Ventana::Operadores},
         }},
        {"mnuRegistros", "&Registros",
         {
             {"mnu_reg_vacias", "Barricas &Vacías", true, Accion::Ventana,
              Ventana::RegistrosBarricaVacia},
             {"mnu_reg_llenas", "Barricas &Llenas", true, Accion::Ventana,
              Ventana::RegistrosBarricaLlena},
             {"mnu_reg_cubas", "&Cubas", true, Accion::Ventana, Ventana::RegistrosCuba},
             {"sep4", nullptr, true, Accion::Ninguna, {}},
             {"mnu_informe", "&Informe de sulfitado…", true, Accion::Ventana, Ventana::InformeSulfitado},
             {"mnu_pendientes", "&Pendientes de sulfitar", true, Accion::Ventana, Ventana::Pendientes},
         }},
    };
    return menus;
}

const QString kTextoDetectado = QStringLiteral("Corvan: ");
const QString kTextoNoDetectado = QStringLiteral("Corvan no detectado");
const QString kTextoNoDisponible =
    QStringLiteral("Esta función aún no está disponible en esta versión de Corvan.");

void avisarSinEquipo(QWidget* padre)
{
    QString texto = QStringLiteral(
        "No se ha encontrado un equipo Corvan conectado al computador. Solo tendrá acceso a las "
        "funciones que no requieren conexión a Corvan.");
    // When the link has its own account of the problem, it follows the general text as a separate
    // paragraph.
    const QString problema = corvan::linkProblem();
    if (!problema.isEmpty())
        texto += QStringLiteral("\n\n") + problema;
    // The main window loads while the start-up window still shows: the box opens over that.
    mostrarCaja(padre, QMessageBox::Information, QStringLiteral("Conexión Corvan"), texto);
}

} // namespace

Principal::Principal(CorvanComm& corvan, QWidget* parent)
    : QMainWindow(parent),
      m_corvan(corvan),
      m_panelEquipo(new QLabel(this)),
      m_panelPendientes(new QPushButton(this)),
      m_panelCopias(new QPushButton(this)),
      m_panelOcupacion(new QPushButton(this)),
      m_panelAviso(new QLabel(this)),
      m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("Principal"));
    setWindowTitle(QStringLiteral("Software Corvan"));
    setWindowIcon(iconoPrograma());

    auto* fondo = new QLabel(this);
    fondo->setObjectName(QStringLiteral("Image1"));
    fondo->setPixmap(imagenInicial());
    fondo->setAlignment(Qt::AlignCenter);
    fondo->setStyleSheet(QStringLiteral("background-color: #2e0611;"));
    setCentralWidget(fondo);

    construirMenu();

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    m_panelEquipo->setObjectName(QStringLiteral("Panel1"));
    statusBar()->addWidget(m_panelEquipo, 1);
    for (const auto& [panel, nombre, ventana] :
         {std::tuple{m_panelPendientes, "PanelPendientes", Ventana::Pendientes},
          std::tuple{m_panelCopias, "PanelCopias", Ventana::CopiasSeguridad},
          std::tuple{m_panelOcupacion, "PanelOcupacion", Ventana::Descarga}}) {
        panel->setObjectName(QLatin1String(nombre));
        panel->setFlat(true);
        panel->setCursor(Qt::PointingHandCursor);
        panel->hide();
        statusBar()->addPermanentWidget(panel);
        // The download talks to the device at length: the poll waits for it, as from the menu.
        connect(panel, &QPushButton::clicked, this, [this, v = ventana] {
            if (const AbrirVentana abrir = ventanaRegistrada(v))
                abrirVentana(abrir, v == Ventana::Descarga);
        });
    }
    m_panelAviso->setObjectName(QStringLiteral("PanelAviso"));
    m_panelAviso->setTextFormat(Qt::PlainText);
    m_panelAviso->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(m_panelAviso, 2);

    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(kIntervaloSondeoMs);
    connect(m_timer, &QTimer::timeout, this, &Principal::sondear);

    setMinimumSize(480, 320);
    fijarTamanoInicial(*this, {760, 520});
}

void Principal::avisar(const QString& texto)
{
    m_panelAviso->setText(texto);
    m_panelAviso->setToolTip(texto);
}

bool avisarEnPrincipal(QWidget* ventana, const QString& texto)
{
    for (QWidget* w = ventana; w; w = w->parentWidget()) {
        if (auto* principal = qobject_cast<Principal*>(w)) {
            principal->avisar(texto);
            return true;
        }
    }
    return false;
}

Principal::~Principal()
{
    // Must run while this is still a Principal: the base destructors that follow destroy the menus
    // and the timer, whose signals could otherwise reach sondear or a menu lambda.
    desconectarHijos(*this);
}

void Principal::construirMenu()
{
    for (const Menu& menu : menuPrincipal()) {
        QMenu* qmenu = menuBar()->addMenu(QString::fromUtf8(menu.texto));
        qmenu->setObjectName(QString::fromLatin1(menu.nombre));
        for (const Entrada& entrada : menu.entradas) {
            QAction* accion = entrada.texto ? qmenu->addAction(QString::fromUtf8(entrada.texto))
                                            : qmenu->addSeparator();
            accion->setObjectName(QString::fromLatin1(entrada.nombre));
            accion->setVisible(entrada.visible);
            switch (entrada.accion) {
            case Accion::Ninguna:
                break;
            case Accion::Salir:
                accion->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
                connect(accion, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
                break;
            case Accion::Ventana:
            case Accion::VentanaSinSondeo:
                conectarVentana(accion, *entrada.ventana, entrada.accion == Accion::VentanaSinSondeo);
                break;
            }
        }
    }

    mostrarFocoMenus(*menuBar());
    QAction* acercaDe = menuBar()->addAction(QStringLiteral("A&cerca de..."));
    acercaDe->setObjectName(QStringLiteral("mnu_about"));
    conectarVentana(acercaDe, Ventana::AcercaDe, false);
}

void Principal::conectarVentana(QAction* accion, Ventana ventana, bool pausa)
{
    const AbrirVentana abrir = ventanaRegistrada(ventana);
    accion->setEnabled(bool(abrir));
    if (!abrir) {
        accion->setStatusTip(kTextoNoDisponible);
        return;
    }
    connect(accion, &QAction::triggered, this, [this, abrir, pausa] { abrirVentana(abrir, pausa); });
}

void Principal::abrirVentana(const AbrirVentana& abrir, bool pausa)
{
    if (pausa)
        conSondeoEnPausa([&] { abrir(*this); });
    else
        abrir(*this);
    // Any window may have changed what a notice tells: a download, a copy, a lot sulphited.
    actualizarAvisos();
}

void Principal::cargar()
{
    m_cargada = true;
    if (m_pausas == 0)
        m_timer->start();
    const bool detectado = m_corvan.CORVAN_DETECT();
    if (!detectado)
        avisarSinEquipo(this);
    mostrarDeteccion(detectado);
    actualizarAvisos();
}

void Principal::actualizarAvisos()
{
    for (const auto& [panel, aviso] :
         {std::pair{m_panelPendientes, Aviso::Pendientes}, std::pair{m_panelCopias, Aviso::CopiasFuera},
          std::pair{m_panelOcupacion, Aviso::Ocupacion}}) {
        const TextoAviso leer = avisoRegistrado(aviso);
        const QString texto = leer ? leer() : QString();
        panel->setText(texto);
        panel->setVisible(!texto.isEmpty());
    }
}

// Counts pauses instead of remembering whether the timer was running. Two nested calls take
// m_pausas through 0, 1, 2, 1, 0: the timer stops at the first step and starts again at the last,
// with a full interval ahead of it.
void Principal::conSondeoEnPausa(const std::function<void()>& accion)
{
    // Resumes on every way out of accion.
    struct Pausa
    {
        Principal& p;
        explicit Pausa(Principal& principal) : p(principal)
        {
            if (p.m_pausas++ == 0)
                p.m_timer->stop();
        }
        ~Pausa()
        {
            // Before cargar there is no poll to resume, so a pause that ends that early must not
            // start one.
            if (--p.m_pausas == 0 && p.m_cargada)
                p.m_timer->start();
        }
    } pausa(*this);
    accion();
}

void Principal::sondear()
{
    // An exchange of another window is waiting for its answer: a detection now would find the
    // link taken and report no device.
    if (corvan::linkBusy())
        return;
    // A tick skipped by the return above leaves the panel and the stored identity as they were
    // until a later tick.
    const bool detectado = m_corvan.CORVAN_DETECT();
    if (!detectado)
        m_corvan.CODIGO_ERROR();   // so that the next poll performs a real detection
    mostrarDeteccion(detectado);
}

void Principal::mostrarDeteccion(bool detectado)
{
    Variables& v = variables();
    // The identity is cleared when detection fails, so code that reads variables() does not go on
    // seeing the name of a device that no longer answers. GET_ID is called only after a successful
    // detection.
    v.identidadEquipo = detectado ? m_corvan.GET_ID() : QString();
    m_panelEquipo->setText(detectado ? kTextoDetectado + v.identidadEquipo : kTextoNoDetectado);
}

void Principal::closeEvent(QCloseEvent* evento)
{
    // Closing the main window ends the program, whatever other window is still open.
    evento->accept();
    QCoreApplication::exit(0);
}

} // namespace corvan::shell
