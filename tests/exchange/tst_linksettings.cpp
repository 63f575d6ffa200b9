// SPDX-License-Identifier: GPL-3.0-or-later
// The Corvan settings file as the link reads it, and the words a user is given when a port
// cannot be used.
#include "exchange/LinkSettings.h"
#include "exchange/PortProblem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <thread>

using namespace corvan;

// Checks how the link's settings are stored and read, how a failed open is sorted into a fault,
// and the Spanish text made from that fault. The settings tests share one file in a temporary
// directory and run in the order they are declared: initTestCase() has to redirect the file first,
// and defaults() has to run before other tests write to it. The fault and text tests are plain
// table checks that need no port.
Q_DECLARE_METATYPE(corvan::PortFault)

class LinkSettingsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir config_;

private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        // QSettings looks here for the user's configuration on Unix. Set before the first settings
        // object is made, it keeps the test away from the real file of whoever runs it.
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        // The host program's own names must not move the file.
        QCoreApplication::setOrganizationName(QStringLiteral("OtraBodega"));
        QCoreApplication::setApplicationName(QStringLiteral("otro-programa"));
    }

    void theCorvanFile()
    {
        const QString expected = config_.filePath(QStringLiteral("Corvan/Corvan.conf"));
        QCOMPARE(settings::corvanSettings()->fileName(), expected);
    }

    void defaults()
    {
        // Nothing has written the file yet, so these are the values used when the keys are absent.
        QCOMPARE(settings::portSetting(), QStringLiteral("auto"));
        QVERIFY(settings::isAutoPort(settings::portSetting()));
        QCOMPARE(settings::traceSetting(), false);
    }

    void valuesAsWritten_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("device path") << "/dev/ttyUSB0" << "/dev/ttyUSB0" << false;
        QTest::newRow("blanks around") << "  /dev/ttyS1 " << "/dev/ttyS1" << false;
        // The value comes back in the case it was written in; only the test for automatic ignores
        // case.
        QTest::newRow("auto in capitals") << "AUTO" << "AUTO" << true;
        // Blanks alone count as no value, so the default comes back instead of an empty port name.
        QTest::newRow("blank") << "   " << "auto" << true;
    }

    void valuesAsWritten()
    {
        QFETCH(QString, written);
        QFETCH(QString, port);
        // The block lets go of the settings object before the values are read back through the
        // functions under test.
        QFETCH(bool, automatic);
        {
            auto s = settings::corvanSettings();
            s->setValue(QLatin1String(settings::kPortKey), written);
            s->setValue(QLatin1String(settings::kTraceKey), true);
        }
        QCOMPARE(settings::portSetting(), port);
        QCOMPARE(settings::isAutoPort(settings::portSetting()), automatic);
        QCOMPARE(settings::traceSetting(), true);
    }

    // The program keeps its database password in the same file.
    void readableByItsOwnerOnly()
    {
        const QString path = settings::corvanSettings()->fileName();
        {
            auto s = settings::corvanSettings();
            // An unrelated key is enough: what counts is that the file is written and exists
            // before its permissions are looked at.
            s->setValue(QStringLiteral("Otra/Clave"), QStringLiteral("x"));
        }
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // On Unix Qt reports the rights of the current user next to those of the owner. Those user
        // bits are masked out; a group, other or execute bit left over makes the comparison fail.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 owner);

        // A file left readable by others is closed up again.
        QVERIFY(QFile::setPermissions(path, owner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
        // The result is dropped on purpose, since merely asking for the settings has to repair the
        // permissions.
        settings::corvanSettings();
        QCOMPARE(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 owner);
    }

    // Qt reports a refused open and a port held by another program alike; the access check
    // tells them apart. A root run cannot be refused, so the case is given here directly.
    void openFailures_data()
    {
        QTest::addColumn<QSerialPort::SerialPortError>("error");
        QTest::addColumn<int>("accessErrno");
        QTest::addColumn<PortFault>("fault");
        QTest::newRow("refused") << QSerialPort::PermissionError << EACCES
                                 << PortFault::PermissionDenied;
        QTest::newRow("refused by policy") << QSerialPort::PermissionError << EPERM
                                           << PortFault::PermissionDenied;
        // An accessErrno of 0 means the access check found nothing wrong, so the same Qt error as
        // in the rows above now stands for a port in use.
        QTest::newRow("locked by another program") << QSerialPort::PermissionError << 0
                                                   << PortFault::Busy;
        QTest::newRow("no such device") << QSerialPort::DeviceNotFoundError << ENOENT
                                        << PortFault::NotFound;
        // The Qt error says nothing useful here, and ENOENT from the access check decides the
        // fault.
        QTest::newRow("gone before the check") << QSerialPort::UnknownError << ENOENT
                                               << PortFault::NotFound;
        QTest::newRow("anything else") << QSerialPort::UnsupportedOperationError << 0
                                       << PortFault::OpenFailed;
    }

    void openFailures()
    {
        QFETCH(QSerialPort::SerialPortError, error);
        QFETCH(int, accessErrno);
        QFETCH(PortFault, fault);
        QCOMPARE(classifyOpenFailure(error, accessErrno), fault);
    }

    void problemTexts_data()
    {
        QTest::addColumn<PortFault>("fault");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QStringList>("mentions");
        // The last column holds fragments that must appear in the text, so the wording around them
        // may change without breaking these rows.
        QTest::newRow("permission") << PortFault::PermissionDenied << QStringList{"/dev/ttyUSB0"}
                                    << QStringList{"/dev/ttyUSB0", "permiso denegado",
                                                   "«dialout»", "usermod -aG dialout"};
        QTest::newRow("busy") << PortFault::Busy << QStringList{"/dev/ttyS0"}
                              << QStringList{"/dev/ttyS0", "ocupado por otro programa"};
        QTest::newRow("missing") << PortFault::NotFound << QStringList{"/dev/ttyACM3"}
                                 << QStringList{"/dev/ttyACM3", "no existe", "Equipo/Puerto"};
        // The second fragment is the detail text passed in by the test; for this fault it must
        // reach the user.
        QTest::newRow("other") << PortFault::OpenFailed << QStringList{"/dev/ttyS2"}
                               << QStringList{"/dev/ttyS2", "Input/output error"};
    }

    void problemTexts()
    {
        QFETCH(PortFault, fault);
        QFETCH(QStringList, ports);
        QFETCH(QStringList, mentions);
        const QString text = portProblemText(fault, ports, QStringLiteral("Input/output error"));
        for (const QString& m : mentions)
            QVERIFY2(text.contains(m), qPrintable(text + " / " + m));
    }

    void theExactPermissionText()
    {
        // The whole sentence is compared here, so a change of wording has to be made in this test
        // as well. No detail text is passed.
        QCOMPARE(portProblemText(PortFault::PermissionDenied, {QStringLiteral("/dev/ttyUSB0")}),
                 QStringLiteral("No se puede abrir el puerto /dev/ttyUSB0: permiso denegado. El "
                                "usuario debe pertenecer al grupo «dialout» (sudo usermod -aG "
                                "dialout NOMBRE y volver a iniciar la sesión)."));
    }

    void problemIsPerThread()
    {
        setLinkProblem(QStringLiteral("aquí"));
        // Starting from a non-empty word shows that the empty result really came from the other
        // thread.
        QString elsewhere = QStringLiteral("unset");
        // join() comes before elsewhere is read, so the two threads never use the string at the
        // same time.
        std::thread([&] { elsewhere = linkProblem(); }).join();
        QCOMPARE(elsewhere, QString());
        QCOMPARE(linkProblem(), QStringLiteral("aquí"));
        clearLinkProblem();
        QCOMPARE(linkProblem(), QString());
    }
};

QTEST_GUILESS_MAIN(LinkSettingsTest)
#include "tst_linksettings.moc"
