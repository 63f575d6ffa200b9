// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-capturas FOLDER: starts the program as Corvan starts (settings, cellar, device link,
// main window), opens every window from its menu entry and saves its picture in FOLDER as
// <name>.png, then ends. The windows do their real work on the configured device: the
// download downloads, the programming windows read the device's tables. Message boxes are
// pictured and answered with their default button; the progress window is pictured while a
// transfer runs. A window that shows nothing until it is asked (the records browser) is given
// its first question before its picture.
#include "Wiring.h"

#include "shell/Arranque.h"
#include "shell/Principal.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

// A window stays this long on screen, so that it has loaded and painted, before its picture.
constexpr int kEsperaMs = 800;

// The records browser: the filter by application date, whose pickers start at the days of the
// newest download (the demo's), run once.
void filtrarPorFecha(QWidget& ventana)
{
    if (auto* pestanas = ventana.findChild<QTabWidget*>(QStringLiteral("SSTab1")))
        pestanas->setCurrentIndex(1);
    if (auto* filtrar = ventana.findChild<QPushButton*>(QStringLiteral("Command2")))
        filtrar->click();
}

// The dose window of vats: its doses written back as read, so that the device's tables are kept
// once and "Tablas anteriores" has a copy to list.
void grabarComoSeLeyo(QWidget& ventana)
{
    if (auto* grabar = ventana.findChild<QPushButton*>(QStringLiteral("Command4")))
        grabar->click();
}

struct Paso
{
    const char* accion;   // the menu entry's objectName
    const char* nombre;   // the picture's name
    void (*preparar)(QWidget& ventana) = nullptr; // run once when its window first shows
};

const Paso kPasos[] = {
    // First, while the cellar is empty: an old cellar is imported only into an empty one.
    {"mnu_importar", "ImportarBodegaAnterior"},
    {"mnu_descargar", "Descarga"},
    {"mnu_corvan", "Config"},
    {"mnu_copias", "CopiasSeguridad"},
    {"mnu_clave", "ClaveBaseDatos"},
    {"mnu_lotes", "AdminLotes"},
    {"mnu_barricas", "AdminBarricas"},
    {"mnu_barr_vacia", "ConfiguraCorvan-BarricaVacia"},
    {"mnu_barr_llena", "ConfiguraCorvan-BarricaLlena"},
    {"mnu_cubas", "ConfiguraCorvan-Cuba", grabarComoSeLeyo},
    {"mnu_tablas_anteriores", "TablasAnteriores"},
    {"mnu_operadores", "Operadores"},
    {"mnu_reg_vacias", "Registros-BarricaVacia", filtrarPorFecha},
    {"mnu_reg_llenas", "Registros-BarricaLlena", filtrarPorFecha},
    {"mnu_reg_cubas", "Registros-Cuba", filtrarPorFecha},
    {"mnu_informe", "InformeSulfitado"},
    {"mnu_pendientes", "Pendientes"},
    {"mnu_about", "About"},
};

class Fotografo : public QObject
{
public:
    explicit Fotografo(QString carpeta)
        : m_carpeta(std::move(carpeta))
    {
        connect(&m_timer, &QTimer::timeout, this, &Fotografo::mirar);
        m_timer.start(100);
    }

    void empezarPaso(const QString& nombre, QWidget* principal, void (*preparar)(QWidget&) = nullptr)
    {
        m_paso = nombre;
        m_preparar = preparar;
        m_principal = principal;
        m_cajas = 0;
        m_progreso = false;
        m_ventana = nullptr;
    }
    // The step's window that is not modal, still open once its menu entry returned.
    QWidget* ventanaAbierta() const { return m_ventana; }
    void cerrarAbierta()
    {
        QElapsedTimer reloj;
        reloj.start();
        while (reloj.elapsed() < 5 * kEsperaMs && m_ventana) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!m_ventana || !m_ventana->isVisible())
                break;
        }
        if (m_ventana)
            m_ventana->close();
    }
    int fotos() const { return m_fotos; }

private:
    void guardar(QWidget& w, const QString& nombre)
    {
        const QString ruta = QDir(m_carpeta).filePath(nombre + QStringLiteral(".png"));
        if (w.grab().save(ruta)) {
            ++m_fotos;
            std::printf("%s\n", qPrintable(ruta));
        } else {
            std::fprintf(stderr, "corvan-capturas: could not write %s\n", qPrintable(ruta));
        }
    }

    QWidget* ventanaDelPaso()
    {
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != m_principal && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
                return w;
        }
        return nullptr;
    }

    void mirar()
    {
        if (m_paso.isEmpty()) {
            // The start-up window, while the program starts.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("Inicial") && w->isVisible() && !m_inicial) {
                    m_inicial = true;
                    guardar(*w, QStringLiteral("Inicial"));
                }
            }
            return;
        }
        QWidget* w = ventanaDelPaso();
        if (!w) {
            m_vista = nullptr;
            return;
        }
        if (auto* caja = qobject_cast<QMessageBox*>(w)) {
            guardar(*caja, QStringLiteral("%1-aviso%2").arg(m_paso).arg(++m_cajas));
            QAbstractButton* boton = caja->defaultButton();
            if (!boton && !caja->buttons().isEmpty())
                boton = caja->buttons().constFirst();
            if (boton)
                boton->click();
            else
                caja->reject();
            return;
        }
        if (w->objectName() == QLatin1String("CorvanCommForm")) {
            auto* barra = w->findChild<QProgressBar*>();
            if (!m_progreso && barra && barra->value() > barra->minimum()) {
                m_progreso = true;
                guardar(*w, m_paso + QStringLiteral("-progreso"));
            }
            return;
        }
        if (w != m_vista) {
            m_vista = w;
            m_visto.start();
            if (m_preparar)
                std::exchange(m_preparar, nullptr)(*w);
            return;
        }
        if (m_visto.elapsed() < kEsperaMs || m_ventana == w)
            return;
        guardar(*w, m_paso);
        if (w->isModal() || QApplication::activeModalWidget() == w)
            w->close();
        else
            m_ventana = w;
    }

    QString m_carpeta;
    QTimer m_timer;
    QString m_paso;
    void (*m_preparar)(QWidget&) = nullptr;
    QWidget* m_principal = nullptr;
    QPointer<QWidget> m_vista;
    QPointer<QWidget> m_ventana;
    QElapsedTimer m_visto;
    bool m_inicial = false;
    bool m_progreso = false;
    int m_cajas = 0;
    int m_fotos = 0;
};

void esperar(int ms)
{
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvan"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvan-capturas FOLDER\n");
        return 3;
    }
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(carpeta)) {
        std::fprintf(stderr, "corvan-capturas: cannot make %s\n", argv[1]);
        return 2;
    }

    Fotografo fotografo(carpeta);
    corvan::shell::Programa programa(&corvan::registrarVentanas);
    if (!programa.iniciar())
        return programa.estadoSalida();
    corvan::shell::Principal& principal = *programa.principal();
    fotografo.empezarPaso(QStringLiteral("Principal"), &principal);
    esperar(kEsperaMs);
    // The main window, once its detection of the device has shown in the status bar.
    fotografo.empezarPaso({}, &principal);
    {
        const QString ruta = QDir(carpeta).filePath(QStringLiteral("Principal.png"));
        principal.grab().save(ruta);
        std::printf("%s\n", qPrintable(ruta));
    }

    for (const Paso& paso : kPasos) {
        auto* accion = principal.findChild<QAction*>(QString::fromLatin1(paso.accion));
        if (!accion || !accion->isEnabled()) {
            std::fprintf(stderr, "corvan-capturas: no entry %s\n", paso.accion);
            return 2;
        }
        fotografo.empezarPaso(QString::fromLatin1(paso.nombre), &principal, paso.preparar);
        accion->trigger();
        // A window that is not modal is still open: it is pictured, then closed.
        esperar(2 * kEsperaMs);
        fotografo.cerrarAbierta();
        esperar(200);
    }
    principal.close();
    return fotografo.fotos() > 0 ? 0 : 1;
}
