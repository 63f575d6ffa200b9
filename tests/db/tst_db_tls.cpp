// SPDX-License-Identifier: GPL-3.0-or-later
// TLS by default to a server named by host: verify-full when a root certificate is configured,
// require otherwise, as written when the connection text names sslmode; a server without TLS,
// a certificate of another authority and one of another host name each refused in its own words.
// Two throw-away servers on 127.0.0.1, one without TLS and one with a certificate made here.
#include "TestServer.h"

#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvan::db;
using namespace corvan::testing;

namespace {

bool openssl(const QString& folder, const QStringList& arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(arguments.join(' ')), p.readAll().constData());
        return false;
    }
    return true;
}

// A self-signed authority: name.key and name.crt in folder.
bool makeAuthority(const QString& folder, const QString& name)
{
    return openssl(folder, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", name + ".key", "-out", name + ".crt", "-days", "2",
                            "-subj", "/CN=" + name});
}

// server.key and server.crt for the host name localhost, signed by authority ca.
bool makeServerCertificate(const QString& folder)
{
    QFile san(folder + QStringLiteral("/san.ext"));
    if (!san.open(QIODevice::WriteOnly) || san.write("subjectAltName=DNS:localhost\n") < 0)
        return false;
    san.close();
    return openssl(folder, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"})
        && openssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                            "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "san.ext"});
}

} // namespace

class TestTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Nothing of the user's own: no root certificate in a home folder, no sslmode around.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qunsetenv("PGSSLMODE");
        qunsetenv("PGSSLROOTCERT");

        QVERIFY2(m_claro.isRunning(), qPrintable(m_claro.error()));
        QVERIFY2(m_claro.startOnLoopback(), qPrintable(m_claro.error()));

        QVERIFY2(m_tls.isRunning(), qPrintable(m_tls.error()));
        const QString carpeta = m_tls.folder();
        QVERIFY(makeAuthority(carpeta, QStringLiteral("ca")));
        QVERIFY(makeAuthority(carpeta, QStringLiteral("otra")));
        QVERIFY(makeServerCertificate(carpeta));
        QVERIFY(m_tls.giveToServer(carpeta + QStringLiteral("/server.key")));
        QVERIFY2(m_tls.startOnLoopback(carpeta + QStringLiteral("/server.crt"), carpeta + QStringLiteral("/server.key")),
                 qPrintable(m_tls.error()));
    }

    // A server without TLS: refused in its own words when nothing is said, reached in clear
    // text only when the connection text says sslmode=disable.
    void aServerWithoutTlsIsReachedOnlyWhenSaidSo()
    {
        const QString conexion = QStringLiteral("host=127.0.0.1 port=%1 user=corvan dbname=postgres").arg(m_claro.tcpPort());
        Database db;
        QVERIFY(!db.openServer(conexion, {}));
        QCOMPARE(db.lastError().sqlState, QString::fromLatin1(kEstadoServidorSinTls));
        QVERIFY2(db.path().startsWith(QStringLiteral("corvan@127.0.0.1:%1/postgres").arg(m_claro.tcpPort())),
                 qPrintable(db.path()));

        QVERIFY2(db.openServer(conexion + QStringLiteral(" sslmode=disable"), {}), qPrintable(db.lastError().toString()));
        QVERIFY(!db.isEncrypted());
    }

    void aServerWithTlsIsCheckedWhenARootCertificateIsConfigured_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("raiz"); // the sslrootcert of the connection text
        QTest::addColumn<bool>("raizEnCasa"); // ~/.postgresql/root.crt is the right authority
        QTest::addColumn<QString>("estado"); // empty: connected, encrypted

        QTest::newRow("its authority, its name") << "localhost" << "ca.crt" << false << "";
        QTest::newRow("its authority, another name") << "127.0.0.1" << "ca.crt" << false << kEstadoCertificadoOtroNombre;
        QTest::newRow("another authority") << "localhost" << "otra.crt" << false << kEstadoCertificadoNoReconocido;
        // No root certificate anywhere: encrypted without checking who answers.
        QTest::newRow("no root certificate: require") << "127.0.0.1" << "" << false << "";
        // libpq's own root certificate file counts as configured: the host name is checked.
        QTest::newRow("root certificate at home: verify-full") << "127.0.0.1" << "" << true << kEstadoCertificadoOtroNombre;
    }
    void aServerWithTlsIsCheckedWhenARootCertificateIsConfigured()
    {
        QFETCH(QString, host);
        QFETCH(QString, raiz);
        QFETCH(bool, raizEnCasa);
        QFETCH(QString, estado);
        const QString enCasa = m_home.filePath(QStringLiteral(".postgresql/root.crt"));
        QFile::remove(enCasa);
        if (raizEnCasa) {
            QVERIFY(QDir().mkpath(QFileInfo(enCasa).path()));
            QVERIFY(QFile::copy(m_tls.folder() + QStringLiteral("/ca.crt"), enCasa));
        }
        QString conexion = QStringLiteral("host=%1 port=%2 user=corvan dbname=postgres").arg(host).arg(m_tls.tcpPort());
        if (!raiz.isEmpty())
            conexion += QStringLiteral(" sslrootcert=%1/%2").arg(m_tls.folder(), raiz);

        Database db;
        const bool abierta = db.openServer(conexion, {});
        QFile::remove(enCasa);
        if (estado.isEmpty()) {
            QVERIFY2(abierta, qPrintable(db.lastError().toString()));
            QVERIFY(db.isEncrypted());
        } else {
            QVERIFY(!abierta);
            QCOMPARE(db.lastError().sqlState, estado);
            QCOMPARE(db.lastError().number, SQLITE_CANTOPEN);
        }
    }

    // What the connection text says holds: verify-ca to a host its certificate does not name,
    // with the authority configured (where the default would be verify-full, and refused).
    void anSslModeWrittenIsKept()
    {
        Database db;
        QVERIFY2(db.openServer(QStringLiteral("host=127.0.0.1 port=%1 user=corvan dbname=postgres sslmode=verify-ca "
                                              "sslrootcert=%2/ca.crt")
                                   .arg(m_tls.tcpPort())
                                   .arg(m_tls.folder()),
                               {}),
                 qPrintable(db.lastError().toString()));
        QVERIFY(db.isEncrypted());
    }

private:
    QTemporaryDir m_home;
    TestServer m_claro;
    TestServer m_tls;
};

QTEST_GUILESS_MAIN(TestTls)
#include "tst_db_tls.moc"
