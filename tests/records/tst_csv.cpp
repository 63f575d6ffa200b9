// SPDX-License-Identifier: GPL-3.0-or-later
// "Guardar como CSV" and the chart's totals: the fields as a Spanish spreadsheet reads them, and
// the grams per day of the rows shown.
#include "PruebaRegistros.h"

#include "records/GuardarCsv.h"
#include "records/ModeloRegistros.h"

#include <QBuffer>
#include <QTest>

using namespace corvan;
using namespace corvan::testing;

class TestCsv : public QObject
{
    Q_OBJECT

private slots:
    void campo_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<QString>("campo");
        // The flag turns the point into a decimal comma; the same character in ordinary text, as
        // in A.B below, must stay.
        QTest::newRow("dosis") << "12.3" << true << "12,3";
        QTest::newRow("entera") << "25" << true << "25";
        QTest::newRow("fecha") << "29-mar-2009 14:05:09" << false << "29-mar-2009 14:05:09";
        QTest::newRow("punto en texto") << "A.B" << false << "A.B";
        QTest::newRow("punto y coma") << "A;B" << false << "\"A;B\"";
        QTest::newRow("comillas") << "A\"B" << false << "\"A\"\"B\"";
        QTest::newRow("salto") << "A\nB" << false << "\"A\nB\"";
        // A leading =, +, - or @ gets an apostrophe in front, so that a spreadsheet takes the
        // field as text and not as a formula.
        QTest::newRow("fórmula =") << "=1+1" << false << "'=1+1";
        QTest::newRow("fórmula +") << "+1" << false << "'+1";
        QTest::newRow("fórmula -") << "- -" << false << "'- -";
        QTest::newRow("fórmula @") << "@SUM(A1)" << false << "'@SUM(A1)";
        // The apostrophe goes in before the quoting: =A;B becomes '=A;B, and then the semicolon
        // puts quotes around the whole.
        QTest::newRow("fórmula y ;") << "=A;B" << false << "\"'=A;B\"";
        QTest::newRow("vacío") << "" << false << "";
    }

    void campo()
    {
        QFETCH(QString, texto);
        QFETCH(bool, decimal);
        QFETCH(QString, campo);
        QCOMPARE(records::campoCsv(texto, decimal), campo);
    }

    void archivo_columnasVisibles()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        std::vector<db::Registro> filas;
        // Mode 1 leaves out the 200 g row with the same lot, which is stored under mode 3.
        QVERIFY(db::leerRegistrosPorCodigo(bodega.db, db::TablaDetalle::Lotes, 1, "LOTE'A", filas));
        records::ModeloRegistros modelo;
        modelo.cargar(filas);
        QBuffer salida;
        QVERIFY(salida.open(QIODevice::WriteOnly));
        // The operator's column hidden.
        QVERIFY(records::escribirCsv(salida, modelo, {100, 133, 0, 66, 133}, {records::ModeloRegistros::ColDosis}));
        // The width of 0 removes the third column from the header and from the rows alike. The
        // bytes in front are the UTF-8 byte order mark.
        QCOMPARE(salida.data(), QByteArray("\xEF\xBB\xBFTipo Operación;Fecha;Dosis (g);ID Lote/Barrica\r\n"
                                           "Lotes;09-mar-2009 09:00:00;25;LOTE'A\r\n"
                                           "Lotes;29-mar-2009 12:00:00;4;LOTE'A\r\n"));
    }

    void archivo_soloCabecera()
    {
        records::ModeloRegistros modelo;
        QBuffer salida;
        QVERIFY(salida.open(QIODevice::WriteOnly));
        QVERIFY(records::escribirCsv(salida, modelo, {1, 1, 1, 1, 1}, {}));
        // A model that was never loaded still yields the header line, with its line ending.
        QCOMPARE(salida.data(), QByteArray("\xEF\xBB\xBFTipo Operación;Fecha;ID Operador;Dosis (g);ID Lote/Barrica\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
