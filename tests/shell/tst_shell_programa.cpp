// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, run as a child: a database that is not there ends it, after the user has
// read the critical box, with a non-zero exit status, and without creating the file.
//
// A modal box blocks the child whatever the platform, so the child runs on Qt's VNC platform
// (an offscreen screen served over a loopback socket) and this test presses Return on it as a
// user would, through the RFB protocol's key event.
#include "ShellTest.h"

#include "ajustes/Ajustes.h"

#include <corvan/CorvanComm.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <functional>

using namespace corvan::testing;

namespace {

int puertoLibre()
{
    QTcpServer servidor;
    return servidor.listen(QHostAddress::LocalHost, 0) ? servidor.serverPort() : 0;
}

bool leer(QTcpSocket& s, qint64 n, QByteArray* datos = nullptr)
{
    QByteArray leidos;
    while (leidos.size() < n) {
        if (!s.bytesAvailable() && !s.waitForReadyRead(2000))
            return false;
        leidos += s.read(n - leidos.size());
    }
    if (datos)
        *datos = leidos;
    return true;
}

// Starts the real program on the offscreen platform and lets it run until hecho() holds (at most
// 30 s), then stops it; false when it ended on its own before that.
bool arrancarHasta(const std::function<bool()>& hecho)
{
    QProcess corvan;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    corvan.setProcessEnvironment(entorno);
    corvan.setProgram(QStringLiteral(CORVAN_PROGRAMA));
    corvan.start();
    if (!corvan.waitForStarted())
        return false;
    QElapsedTimer reloj;
    reloj.start();
    while (!hecho() && corvan.state() != QProcess::NotRunning && reloj.elapsed() < 30000)
        corvan.waitForFinished(200);
    const bool seguia = corvan.state() != QProcess::NotRunning;
    corvan.kill();
    corvan.waitForFinished();
    return seguia;
}

// One press and release of a key (an X keysym) on the VNC screen at port; false when no
// screen answered there yet.
bool pulsarTecla(int puerto, quint32 tecla)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(puerto));
    if (!s.waitForConnected(1000))
        return false;
    QByteArray version;
    if (!leer(s, 12, &version) || !version.startsWith("RFB "))
        return false;
    s.write("RFB 003.003\n");
    QByteArray seguridad;
    if (!leer(s, 4, &seguridad) || qFromBigEndian<quint32>(seguridad.constData()) != 1)
        return false;   // the VNC platform asks for no authentication
    s.write(QByteArray(1, '\1'));   // ClientInit: shared
    QByteArray inicio;
    if (!leer(s, 24, &inicio))
        return false;
    if (!leer(s, qFromBigEndian<quint32>(inicio.constData() + 20)))
        return false;   // the screen's name
    for (char pulsada : {'\1', '\0'}) {
        QByteArray evento(8, '\0');
        evento[0] = 4;   // KeyEvent
        evento[1] = pulsada;
        qToBigEndian<quint32>(tecla, evento.data() + 4);
        s.write(evento);
    }
    s.flush();
    s.waitForBytesWritten(1000);
    s.disconnectFromHost();
    return true;
}

constexpr quint32 kReturn = 0xff0d;

} // namespace

class TestPrograma : public QObject
{
    Q_OBJECT

private slots:
    void missingDatabaseEndsWithNonZeroStatus()
    {
        QTemporaryDir datos;
        const QString ruta = datos.filePath("Corvan.db");
        olvidarAjustes();
        ajustar(corvan::ajustes::kCarpetaDatos, datos.path());

        const int puerto = puertoLibre();
        QVERIFY(puerto > 0);
        QProcess corvan;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.remove("QT_QPA_PLATFORM");
        corvan.setProcessEnvironment(entorno);   // the same settings folder as this test's
        corvan.setProgram(QStringLiteral(CORVAN_PROGRAMA));
        corvan.setArguments({"-platform", QStringLiteral("vnc:port=%1").arg(puerto)});
        corvan.start();
        QVERIFY(corvan.waitForStarted());

        // Return does nothing on the start-up window; once the box shows, it presses "Aceptar".
        int pulsaciones = 0;
        QElapsedTimer reloj;
        reloj.start();
        while (corvan.state() != QProcess::NotRunning && reloj.elapsed() < 30000) {
            if (pulsarTecla(puerto, kReturn))
                ++pulsaciones;
            corvan.waitForFinished(300);
        }
        if (corvan.state() != QProcess::NotRunning) {
            corvan.kill();
            corvan.waitForFinished();
            QFAIL("the program did not end after its critical box was answered");
        }
        QVERIFY(pulsaciones > 0);
        QCOMPARE(corvan.exitStatus(), QProcess::NormalExit);
        QCOMPARE(corvan.exitCode(), 1);
        QVERIFY(!QFile::exists(ruta));
        const QString salida = QString::fromLocal8Bit(corvan.readAllStandardError());
        QVERIFY2(!salida.contains("quorex"), qPrintable(salida));
    }

    // The day's backup copy is made at start-up, once the cellar is open and before the main
    // window (whose box about the missing device then waits; the program is stopped there).
    void aStartMakesTheDaysBackupCopy()
    {
        QTemporaryDir datos;
        QVERIFY(!nuevaBodega(datos).isEmpty());
        olvidarAjustes();
        ajustar(corvan::ajustes::kCarpetaDatos, datos.path());

        const QDir copias(datos.filePath(QStringLiteral("copias")));
        const QString hoy = QStringLiteral("Corvan-%1-*-diaria.db").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        QVERIFY2(arrancarHasta([&] { return !copias.entryList({hoy}, QDir::Files).isEmpty(); }),
                 "the program ended at start-up");
        QCOMPARE(copias.entryList({hoy}, QDir::Files).size(), 1);
    }

    // A start on a cellar with the shipped key offers to set one, and records the day it asked
    // so that "Más tarde" waits before asking again (the box then waits; the program is stopped).
    void aStartWithTheShippedKeyOffersToSetOne()
    {
        QTemporaryDir datos;
        QVERIFY(!nuevaBodega(datos).isEmpty());
        olvidarAjustes();
        ajustar(corvan::ajustes::kCarpetaDatos, datos.path());

        const auto preguntada = [] {
            return QSettings(corvan::settingsFile(), QSettings::IniFormat)
                .value(QStringLiteral("BaseDatos/ClavePreguntada")).toString();
        };
        QVERIFY2(arrancarHasta([&] { return !preguntada().isEmpty(); }), "the program ended at start-up");
        QCOMPARE(preguntada(), QDate::currentDate().toString(Qt::ISODate));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestPrograma)
#include "tst_shell_programa.moc"
