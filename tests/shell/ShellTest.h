// What the shell's tests share: a settings file of their own, a cellar in a temporary folder,
// message boxes answered from the test, and pictures of the windows.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace corvan::shelltest {

// Every test program keeps its settings in a folder of its own, set before anything reads it.
#define CORVAN_SHELL_TEST_MAIN(TestClass)                                     \
    int main(int argc, char** argv)                                           \
    {                                                                         \
        QTemporaryDir configuracion;                                          \
        qputenv("XDG_CONFIG_HOME", configuracion.path().toLocal8Bit());       \
        QApplication app(argc, argv);                                         \
        TestClass test;                                                       \
        return QTest::qExec(&test, argc, argv);                               \
    }

// A new cellar file Corvan.db in dir, made with the program's own schema and the given
// password; optionally with row 1's owner and user, and row 0's version text.
QString nuevaBodega(const QTemporaryDir& dir, const QString& clave = QStringLiteral("quorex"));
void escribirPropietario(const QString& ruta, const QString& propietario, const QString& usuario);
void escribirVersionBaseDatos(const QString& ruta, const QString& version);

// Writes one key of the Corvan settings file.
void ajustar(const char* clave, const QString& valor);
// Removes every key of the Corvan settings file.
void olvidarAjustes();

// Answers every message box that shows while it lives, with the given button, and keeps what
// each box said.
class RespondedorCajas : public QObject
{
public:
    struct Caja
    {
        QString titulo;
        QString texto;
        QMessageBox::Icon icono = QMessageBox::NoIcon;
        QMessageBox::StandardButtons botones;
    };

    explicit RespondedorCajas(QMessageBox::StandardButton boton = QMessageBox::Ok);

    QList<Caja> cajas;

private:
    void mirar();

    QTimer m_timer;
    QMessageBox::StandardButton m_boton;
};

// Saves a picture of the widget as name.png in the tests' picture folder; returns its path.
QString fotografiar(QWidget* widget, const QString& nombre);

} // namespace corvan::shelltest
