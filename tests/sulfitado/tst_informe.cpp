// SPDX-License-Identifier: GPL-3.0-or-later
// The sulphiting register report as a PDF, read back with poppler's pdftotext and checked
// against the fixture cellar: its rows in order, subtotals per code and month, totals per kind,
// the retired codes, the fingerprint, the page numbers, the period's edges, an empty period and
// a file that is never overwritten.
#include "PruebaSulfitado.h"
#include "db/Schema.h"

#include "sulfitado/InformeSulfitado.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace corvan;
using namespace corvan::testing;
using sulfitado::PeticionInforme;

namespace {

const QDateTime kHecho = QDateTime(QDate(2009, 4, 3), QTime(9, 30, 5), Qt::UTC);

PeticionInforme marzo(QList<int> modos = {1, 2, 3})
{
    return {QDate(2009, 3, 1), QDate(2009, 3, 31), modos};
}

QString sha256(const QStringList& lineas)
{
    QByteArray texto;
    for (const QString& l : lineas)
        texto += l.toUtf8() + '\n';
    return QString::fromLatin1(QCryptographicHash::hash(texto, QCryptographicHash::Sha256).toHex());
}

// The lines of 'texto' from the one that starts with 'desde', up to the one before the next
// that starts with 'hasta'.
QStringList entre(const QStringList& texto, const QString& desde, const QString& hasta)
{
    QStringList out;
    bool dentro = false;
    for (const QString& l : texto) {
        if (dentro && l.startsWith(hasta))
            break;
        if (l.startsWith(desde))
            dentro = true;
        if (dentro && !l.startsWith(QStringLiteral("Página ")) && !l.startsWith(QStringLiteral("Registro de sulfitado, del")))
            out << l;
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(PeticionInforme)

class TestInforme : public QObject
{
    Q_OBJECT

    BodegaSulfitado m_bodega;
    QTemporaryDir m_salida;

    QString escribir(const PeticionInforme& peticion, sulfitado::ResultadoInforme& r, const QString& nombre)
    {
        const QString ruta = QDir(m_salida.path()).filePath(nombre);
        r = sulfitado::escribirPdf(m_bodega.db, peticion, kHecho, ruta);
        return ruta;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bodega.lista());
        QVERIFY(m_salida.isValid());
    }

    void filasSubtotalesYTotales()
    {
        sulfitado::ResultadoInforme r;
        const QString pdf = escribir(marzo(), r, QStringLiteral("marzo.pdf"));
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        const QStringList texto = textoPdf(pdf);
        QVERIFY(!texto.isEmpty());
        // An ordinary new file, not the owner-only temporary one it was written as.
        const mode_t mascara = ::umask(0);
        ::umask(mascara);
        struct stat datos{};
        QCOMPARE(::stat(QFile::encodeName(pdf).constData(), &datos), 0);
        QCOMPARE(int(datos.st_mode & 0777), int(0666 & ~mascara));

        // The title page: the owner rows of the About window, the period and the date made.
        QVERIFY(texto.contains(QStringLiteral("Versión Base de Datos: %1").arg(db::kSchemaVersion)));
        for (const char* linea : {"Registro de sulfitado", "Propietario: Bodegas Peñafiel - María Núñez",
                                  "Periodo: del 01-mar-2009 al 31-mar-2009",
                                  "Tipos: Barricas llenas, Barricas vacías, Cubas",
                                  "Informe hecho el 03-abr-2009 09:30:05"})
            QVERIFY2(texto.contains(QString::fromUtf8(linea)), linea);

        const QStringList llenas = entre(texto, QStringLiteral("Barricas llenas"), QStringLiteral("Barricas vacías"));
        const QStringList esperadas = {
            "Barricas llenas",
            "Dosis de memoria (sin lote ni barrica)",
            "Fecha Gramos Operador nombre actual Equipo Fecha de descarga",
            "01-mar-2009 00:00:00 2.5 1 José Muñoz 1234-56 15-mar-2009 10:00:00",
            "10-mar-2009 08:00:00 12.3 2 Ana O'Neill 1234-56 15-mar-2009 10:00:00",
            "Subtotal marzo de 2009: 2 aplicaciones, 14.8 g",
            "Total Dosis de memoria (sin lote ni barrica): 2 aplicaciones, 14.8 g",
            "Lote AÑEJO",
            "Fecha Gramos Operador nombre actual Equipo Fecha de descarga",
            "02-mar-2009 10:00:00 5 3 1234-56 15-mar-2009 10:00:00",
            "Subtotal marzo de 2009: 1 aplicación, 5 g",
            "Total Lote AÑEJO: 1 aplicación, 5 g",
            "Lote LOTE'A",
            "Fecha Gramos Operador nombre actual Equipo Fecha de descarga",
            "05-mar-2009 10:00:00 3 1 José Muñoz 1234-56 15-mar-2009 10:00:00",
            "31-mar-2009 23:59:59 4.5 2 Ana O'Neill 9999-01 02-abr-2009 09:00:00",
            "Subtotal marzo de 2009: 2 aplicaciones, 7.5 g",
            "Total Lote LOTE'A: 2 aplicaciones, 7.5 g",
            // Retired and made again: a live lot has the code.
            "Lote REHECHO",
            "Fecha Gramos Operador nombre actual Equipo Fecha de descarga",
            "03-mar-2009 11:00:00 1.5 1 José Muñoz 1234-56 15-mar-2009 10:00:00",
            "Subtotal marzo de 2009: 1 aplicación, 1.5 g",
            "Total Lote REHECHO: 1 aplicación, 1.5 g",
            "Lote VIEJO (retirado)",
            "Fecha Gramos Operador nombre actual Equipo Fecha de descarga",
            "03-mar-2009 10:00:00 2 1 José Muñoz 1234-56 15-mar-2009 10:00:00",
            "Subtotal marzo de 2009: 1 aplicación, 2 g",
            "Total Lote VIEJO (retirado): 1 aplicación, 2 g",
            "Barrica 0000000002 (retirada)",
            "Fecha Gramos Operador nombre actual Equipo Fecha de descarga",
            "04-mar-2009 10:00:00 1.5 2 Ana O'Neill 1234-56 15-mar-2009 10:00:00",
            "Subtotal marzo de 2009: 1 aplicación, 1.5 g",
            "Total Barrica 0000000002 (retirada): 1 aplicación, 1.5 g",
            "Total Barricas llenas: 8 aplicaciones, 32.3 g",
        };
        QCOMPARE(llenas, esperadas);

        const QStringList vacias = entre(texto, QStringLiteral("Barricas vacías"), QStringLiteral("Cubas"));
        QCOMPARE(vacias, (QStringList{
                             "Barricas vacías", "Barrica 0000000001",
                             "Fecha Gramos Operador nombre actual Equipo Fecha de descarga",
                             // One date: in the order stored.
                             "06-mar-2009 10:00:00 7 1 José Muñoz 1234-56 15-mar-2009 10:00:00",
                             "06-mar-2009 10:00:00 7.5 1 José Muñoz 9999-01 02-abr-2009 09:00:00",
                             "Subtotal marzo de 2009: 2 aplicaciones, 14.5 g",
                             "Total Barrica 0000000001: 2 aplicaciones, 14.5 g",
                             "Total Barricas vacías: 2 aplicaciones, 14.5 g",
                         }));

        const QString huella = sha256({
            "1;Dosis;;2009-03-01 00:00:00;2.5;1;1234-56;2009-03-15 10:00:00",
            "1;Dosis;;2009-03-10 08:00:00;12.3;2;1234-56;2009-03-15 10:00:00",
            "1;Lotes;AÑEJO;2009-03-02 10:00:00;5;3;1234-56;2009-03-15 10:00:00",
            "1;Lotes;LOTE'A;2009-03-05 10:00:00;3;1;1234-56;2009-03-15 10:00:00",
            "1;Lotes;LOTE'A;2009-03-31 23:59:59;4.5;2;9999-01;2009-04-02 09:00:00",
            "1;Lotes;REHECHO;2009-03-03 11:00:00;1.5;1;1234-56;2009-03-15 10:00:00",
            "1;Lotes;VIEJO;2009-03-03 10:00:00;2;1;1234-56;2009-03-15 10:00:00",
            "1;Barricas;0000000002;2009-03-04 10:00:00;1.5;2;1234-56;2009-03-15 10:00:00",
            "2;Barricas;0000000001;2009-03-06 10:00:00;7;1;1234-56;2009-03-15 10:00:00",
            "2;Barricas;0000000001;2009-03-06 10:00:00;7.5;1;9999-01;2009-04-02 09:00:00",
            "3;Dosis;;2009-03-20 12:00:00;100;2;9999-01;2009-04-02 09:00:00",
        });
        QCOMPARE(r.huella, huella);
        QCOMPARE(r.aplicaciones, 11);
        // The downloads the rows came from, in the order stored, with who stored each: outside
        // the fingerprint, which covers the lines above alone.
        QCOMPARE(entre(texto, QStringLiteral("Descargas de las aplicaciones listadas"),
                       QStringLiteral("Aplicaciones listadas")),
                 (QStringList{"Descargas de las aplicaciones listadas",
                              "15-mar-2009 10:00:00 · equipo 1234-56 · 8 aplicaciones · —",
                              "02-abr-2009 09:00:00 · equipo 9999-01 · 3 aplicaciones · OFICINA/ana"}));
        QVERIFY(texto.contains(QStringLiteral("Total Cubas: 1 aplicación, 100 g")));
        QVERIFY(texto.contains(QStringLiteral("Aplicaciones listadas: 11")));
        QVERIFY(texto.contains(huella));
        QVERIFY(!texto.contains(QStringLiteral("Sin aplicaciones en el periodo")));

        // The title page, then one page per kind.
        QCOMPARE(r.paginas, 4);
        QCOMPARE(paginasPdf(pdf), 4);
        for (int p = 1; p <= 4; ++p)
            QVERIFY(texto.contains(QStringLiteral("Página %1 de 4").arg(p)));
    }

    // Months within one code, and a period whose last day is included up to midnight.
    void subtotalesPorMes()
    {
        sulfitado::ResultadoInforme r;
        const QString pdf = escribir({QDate(2009, 2, 1), QDate(2009, 4, 1), {1}}, r, QStringLiteral("meses.pdf"));
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        const QStringList lote = entre(textoPdf(pdf), QStringLiteral("Lote LOTE'A"), QStringLiteral("Lote REHECHO"));
        QCOMPARE(lote, (QStringList{
                           "Lote LOTE'A", "Fecha Gramos Operador nombre actual Equipo Fecha de descarga",
                           "05-mar-2009 10:00:00 3 1 José Muñoz 1234-56 15-mar-2009 10:00:00",
                           "31-mar-2009 23:59:59 4.5 2 Ana O'Neill 9999-01 02-abr-2009 09:00:00",
                           "Subtotal marzo de 2009: 2 aplicaciones, 7.5 g",
                           "01-abr-2009 00:00:00 1 1 José Muñoz 9999-01 02-abr-2009 09:00:00",
                           "Subtotal abril de 2009: 1 aplicación, 1 g",
                           "Total Lote LOTE'A: 3 aplicaciones, 8.5 g",
                       }));
        const QStringList dosis = entre(textoPdf(pdf), QStringLiteral("Dosis de memoria"), QStringLiteral("Total Dosis"));
        QVERIFY(dosis.contains(QStringLiteral("28-feb-2009 23:59:59 9.9 1 José Muñoz 1234-56 15-mar-2009 10:00:00")));
        QVERIFY(dosis.contains(QStringLiteral("Subtotal febrero de 2009: 1 aplicación, 9.9 g")));
        QCOMPARE(r.aplicaciones, 10);
    }

    void soloUnTipo()
    {
        sulfitado::ResultadoInforme r;
        const QString pdf = escribir(marzo({2}), r, QStringLiteral("vacias.pdf"));
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        const QStringList texto = textoPdf(pdf);
        QVERIFY(texto.contains(QStringLiteral("Tipos: Barricas vacías")));
        QVERIFY(texto.contains(QStringLiteral("Total Barricas vacías: 2 aplicaciones, 14.5 g")));
        QVERIFY(!texto.contains(QStringLiteral("Barricas llenas")));
        QVERIFY(!texto.contains(QStringLiteral("Cubas")));
        QCOMPARE(r.aplicaciones, 2);
        QCOMPARE(paginasPdf(pdf), 2);
    }

    void periodoVacio()
    {
        sulfitado::ResultadoInforme r;
        const QString pdf = escribir({QDate(2010, 1, 1), QDate(2010, 1, 31), {1, 2, 3}}, r, QStringLiteral("vacio.pdf"));
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        const QStringList texto = textoPdf(pdf);
        QCOMPARE(texto.count(QStringLiteral("Sin aplicaciones en el periodo")), 4);
        QVERIFY(texto.contains(QStringLiteral("Total Barricas llenas: 0 aplicaciones, 0 g")));
        QVERIFY(texto.contains(QStringLiteral("Aplicaciones listadas: 0")));
        // The fingerprint of no row at all.
        QCOMPARE(r.huella, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(paginasPdf(pdf), 4);
    }

    // Enough rows for several pages: each page numbered against the whole, the code's heading
    // carried over, and every row listed once.
    void variasPaginas()
    {
        BodegaSulfitado grande;
        QVERIFY(grande.lista());
        {
            db::Transaction tx(grande.db);
            QVERIFY(tx.isActive());
            for (int i = 0; i < 400; ++i) {
                const QByteArray fecha = QDateTime(QDate(2011, 5, 1), QTime(0, 0), Qt::UTC)
                                             .addSecs(i * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
                QVERIFY(db::insertAplicacion(grande.db, aplicacion(TablaDetalle::Individual, grande.marzo, 1.0f + (i % 10) * 0.1f,
                                                                   1, fecha.constData(), 2, QStringLiteral("0000000001"))));
            }
            QVERIFY(tx.commit());
        }
        const QString ruta = QDir(m_salida.path()).filePath(QStringLiteral("grande.pdf"));
        const auto r = sulfitado::escribirPdf(grande.db, {QDate(2011, 5, 1), QDate(2011, 5, 31), {2}}, kHecho, ruta);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        const int paginas = paginasPdf(ruta);
        QVERIFY(paginas > 4);
        QCOMPARE(r.paginas, paginas);
        const QStringList texto = textoPdf(ruta);
        for (int p = 1; p <= paginas; ++p)
            QVERIFY(texto.contains(QStringLiteral("Página %1 de %2").arg(p).arg(paginas)));
        QVERIFY(texto.contains(QStringLiteral("Barrica 0000000001 (continuación)")));
        int filas = 0;
        for (const QString& l : texto)
            filas += l.contains(QStringLiteral("-may-2011 ")) && l.endsWith(QStringLiteral(" 1 José Muñoz 1234-56 15-mar-2009 10:00:00")) ? 1 : 0;
        QCOMPARE(filas, 400);
        // 1.0 to 1.9 grams, 40 times each: 580 g exactly.
        QVERIFY(texto.contains(QStringLiteral("Total Barrica 0000000001: 400 aplicaciones, 580 g")));
        QVERIFY(texto.contains(QStringLiteral("Aplicaciones listadas: 400")));
    }

    void nuncaSobreOtroArchivo()
    {
        const QString ruta = QDir(m_salida.path()).filePath(QStringLiteral("existe.pdf"));
        QFile previo(ruta);
        QVERIFY(previo.open(QIODevice::WriteOnly));
        previo.write("del usuario");
        previo.close();
        const auto r = sulfitado::escribirPdf(m_bodega.db, marzo(), kHecho, ruta);
        QVERIFY(!r.hecho);
        QVERIFY(r.mensaje.contains(QStringLiteral("Ya existe")));
        QCOMPARE(fileBytes(ruta), QByteArray("del usuario"));
        // No temporary file stays behind, from this or any earlier report.
        QCOMPARE(QDir(m_salida.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".informe-")),
                 QStringList());
    }

    void peticionesRechazadas_data()
    {
        QTest::addColumn<PeticionInforme>("peticion");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("sin tipos") << PeticionInforme{QDate(2009, 3, 1), QDate(2009, 3, 31), {}}
                                   << "Elija al menos un tipo de aplicación.";
        QTest::newRow("días al revés") << PeticionInforme{QDate(2009, 3, 31), QDate(2009, 3, 1), {1}}
                                       << "El último día del periodo es anterior al primero.";
    }

    void peticionesRechazadas()
    {
        QFETCH(PeticionInforme, peticion);
        QFETCH(QString, mensaje);
        const QString ruta = QDir(m_salida.path()).filePath(QStringLiteral("rechazo.pdf"));
        const auto r = sulfitado::escribirPdf(m_bodega.db, peticion, kHecho, ruta);
        QVERIFY(!r.hecho);
        QCOMPARE(r.mensaje, mensaje);
        QVERIFY(!QFile::exists(ruta));
    }

    void periodoPorDefecto_data()
    {
        QTest::addColumn<QDate>("hoy");
        QTest::addColumn<QDate>("primero");
        QTest::addColumn<QDate>("ultimo");
        QTest::newRow("marzo") << QDate(2009, 3, 15) << QDate(2009, 2, 1) << QDate(2009, 2, 28);
        QTest::newRow("enero") << QDate(2010, 1, 1) << QDate(2009, 12, 1) << QDate(2009, 12, 31);
        QTest::newRow("bisiesto") << QDate(2008, 3, 31) << QDate(2008, 2, 1) << QDate(2008, 2, 29);
    }

    void periodoPorDefecto()
    {
        QFETCH(QDate, hoy);
        QFETCH(QDate, primero);
        QFETCH(QDate, ultimo);
        const PeticionInforme p = sulfitado::peticionPorDefecto(hoy);
        QCOMPARE(p.primerDia, primero);
        QCOMPARE(p.ultimoDia, ultimo);
        QCOMPARE(p.modos, (QList<int>{1, 2, 3}));
    }

    // A code holding the separator or a backslash cannot make two rows' lines alike.
    void lineaHuellaEscapa()
    {
        db::FilaInforme f;
        f.modo = 1;
        f.tabla = db::TablaDetalle::Lotes;
        f.codigo = QStringLiteral("A;B\\C");
        f.fecha = dt("2009-03-01 00:00:00");
        f.dosis = 0.5f;
        f.idOp = 15;
        f.equipo = QStringLiteral("1234-56");
        f.fechaDescarga = dt("2009-03-02 00:00:00");
        QCOMPARE(sulfitado::lineaHuella(f),
                 QByteArray("1;Lotes;A\\;B\\\\C;2009-03-01 00:00:00;0.5;15;1234-56;2009-03-02 00:00:00\n"));
    }
};

QTEST_MAIN(TestInforme)
#include "tst_informe.moc"
