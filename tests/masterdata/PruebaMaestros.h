// What the lots and barrels window tests share: a fresh cellar per test, an answerer for the
// message boxes the windows raise, and where the window pictures go.
#pragma once

#include "CellarFixture.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace corvan::maestros::prueba {

// Points XDG_CONFIG_HOME at a folder of its own for as long as it lives. The tests' main makes
// one before the application object, so nothing reads or writes the user's own settings.
class ConfiguracionAparte
{
public:
    ConfiguracionAparte();
    bool listo() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

// A new cellar in a temporary folder, open in db.
struct Bodega
{
    QTemporaryDir dir;
    db::Database db;
    QString path;

    Bodega();
    bool abierta() const { return !path.isEmpty(); }
};

struct CajaVista
{
    QMessageBox::Icon icono = QMessageBox::NoIcon;
    QString titulo;
    QString texto;
    QMessageBox::StandardButtons botones;
};

// While alive, answers every message box that opens with 'respuesta' (or with the box's only
// button when it has no such button) and keeps what each box said.
class Cajas : public QObject
{
    Q_OBJECT

public:
    explicit Cajas(QMessageBox::StandardButton respuesta = QMessageBox::Ok);
    void responder(QMessageBox::StandardButton respuesta) { m_respuesta = respuesta; }
    const QList<CajaVista>& vistas() const { return m_vistas; }
    void olvidar() { m_vistas.clear(); }

private:
    void revisar();

    QMessageBox::StandardButton m_respuesta;
    QTimer m_timer;
    QList<CajaVista> m_vistas;
};

// Types the text into the widget key by key, also characters beyond ASCII.
void teclear(QWidget* widget, const QString& texto);

// Saves the window's picture as name.png in the folder named by CORVAN_CAPTURAS, or in the
// test's working folder; returns the path, empty if it could not be written.
QString capturar(QWidget& ventana, const QString& name);

} // namespace corvan::maestros::prueba

// QTEST_MAIN for a widget test, with a settings folder of the run's own made before anything
// else.
#define CORVAN_PRUEBA_MAIN(Clase)                                                         \
    int main(int argc, char** argv)                                                       \
    {                                                                                     \
        corvan::maestros::prueba::ConfiguracionAparte configuracion;                      \
        if (!configuracion.listo())                                                       \
            qFatal("no temporary folder for the settings");                               \
        QApplication app(argc, argv);                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                        \
        Clase prueba;                                                                     \
        return QTest::qExec(&prueba, argc, argv);                                         \
    }
