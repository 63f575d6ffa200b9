// SPDX-License-Identifier: GPL-3.0-or-later
// The programming rules without a window, against the in-process simulator: a read of one
// mode's tables, whole or nothing, with its rows matched to the cellar; a write that says what
// a failure means for the device's table; the operators' keys, all sixteen or none.
#include "PruebaProgramacion.h"

#include "programming/ClavesOperadores.h"
#include "programming/GrabacionDosis.h"
#include "programming/LecturaDosis.h"

#include <QtTest>

#include <memory>

using namespace corvan;
using namespace corvan::programming;
using namespace corvan::testing;

class TestProgramacionEquipo : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> m_banco;
    CorvanComm& corvan() { return *m_banco->rig.comm; }
    sim::DeviceModel& equipo() { return m_banco->rig.model(); }

private slots:
    void init()
    {
        m_banco = std::make_unique<Banco>();
        QVERIFY(m_banco->bodega.abierta());
    }
    void cleanup() { m_banco.reset(); }

    void lecturaConSusFilasDeLaBodega()
    {
        const std::int64_t l01 = m_banco->lote(QStringLiteral("0000000L01"), 25);
        const std::int64_t b7 = m_banco->barrica(QStringLiteral("0000000007"));
        equipo().setMemoryDoses(2, {5, 0, 255, 100, 0, 0, 0, 0, 0, 1});
        QVERIFY(equipo().addTableRecord(2, 2, registroTabla(QStringLiteral("0000000L01"), 125, 30)));
        QVERIFY(equipo().addTableRecord(2, 2, registroTabla(QStringLiteral("AJENO00001"), 80, 12)));
        QVERIFY(equipo().addTableRecord(2, 3, registroTabla(QStringLiteral("0000000007"), 5)));
        const LecturaDosis l = leerDosis(corvan(), m_banco->bodega.db, 2);
        QVERIFY2(l.leida, qPrintable(l.problema));
        QCOMPARE(l.memoria, (QStringList{"0.5", "0", "25.5", "10", "0", "0", "0", "0", "0", "0.1"}));
        QCOMPARE(l.lotes, (QList<FilaTabla>{{"0000000L01", "30", "12.5", l01}, {"AJENO00001", "12", "08.0", 0}}));
        QCOMPARE(l.barricas, (QList<FilaTabla>{{"0000000007", {}, "00.5", b7}}));
        QVERIFY(!l.errorBase);

        // Vats: the memory doses only.
        m_banco->rig.link->clearSent();
        QVERIFY(leerDosis(corvan(), m_banco->bodega.db, 3).leida);
        QCOMPARE(m_banco->rig.sentCount(43), 0);
    }

    void lecturaIncompletaNoDaNada_data()
    {
        QTest::addColumn<int>("comando");
        QTest::addColumn<int>("alm");
        QTest::addColumn<QString>("problema");
        QTest::newRow("memory") << 37 << 0 << "No se han podido leer las dosis de Corvan: Error de Comunicación.";
        QTest::newRow("lots") << 43 << 2 << "No se ha podido leer la tabla de lotes de Corvan: Error de Comunicación.";
        QTest::newRow("barrels")
            << 43 << 3 << "No se ha podido leer la tabla de barricas de Corvan: Error de Comunicación.";
    }
    void lecturaIncompletaNoDaNada()
    {
        QFETCH(int, comando);
        QFETCH(int, alm);
        QFETCH(QString, problema);
        QVERIFY(equipo().addTableRecord(1, 2, registroTabla(QStringLiteral("0000000L01"), 125, 30)));
        m_banco->sinRespuestaA(std::uint8_t(comando), 1,
                               alm == 0 ? std::nullopt : std::optional<std::uint8_t>(std::uint8_t(alm)));
        const LecturaDosis l = leerDosis(corvan(), m_banco->bodega.db, 1);
        QVERIFY(!l.leida);
        QCOMPARE(l.problema, problema);
        QVERIFY(l.memoria.isEmpty());
        QVERIFY(l.lotes.isEmpty());
        QVERIFY(l.barricas.isEmpty());
        // The error was read, so the next member talks to the device.
        QCOMPARE(corvan().CODIGO_ERROR(), 0);
    }

    void escrituraFallidaDiceQueQuedaEnElEquipo()
    {
        QVERIFY(equipo().addTableRecord(1, 2, registroTabla(QStringLiteral("VIEJO00001"), 10, 4)));
        QVERIFY(equipo().addTableRecord(1, 3, registroTabla(QStringLiteral("VIEJO00002"), 10)));
        PlanGrabacion plan = planGrabacion(1, QStringList(kMemorias, QStringLiteral("1")),
                                           {{"0000000L01", "3", "05.0", 0}}, {{"0000000042", {}, "02.0", 0}});
        QVERIFY(plan.problema.isEmpty());
        // The barrel table's code cannot be held by the device: refused before it starts.
        plan.tablas[1].ids = QStringList{QStringLiteral("ΩMEGA00001")};
        m_banco->sinRespuestaA(42, 1, 2);
        const ResultadoGrabacion r = grabarDosis(corvan(), 1, plan);
        QVERIFY(!r.grabada);
        QCOMPARE(r.mensaje.split(u'\n'),
                 (QStringList{"• Dosis por Lotes: Error de Comunicación. La tabla de lotes de Corvan puede haber "
                              "quedado vacía o incompleta: «Leer Corvan» muestra lo que contiene.",
                              "• Dosis por Barricas: Error en el formato de los argumentos. No se ha enviado nada "
                              "de esta tabla: la tabla de barricas de Corvan sigue como estaba."}));
        QCOMPARE(equipo().table(1, 3), std::vector<sim::TableRecord>{registroTabla(QStringLiteral("VIEJO00002"), 10)});
        QCOMPARE(equipo().memoryDoses(1)[0], 10);
    }

    void clavesTodasONinguna()
    {
        QStringList claves(kOperadores, QStringLiteral("1234"));
        claves[5] = QStringLiteral("12");
        const QStringList nombres(kOperadores, QStringLiteral(" Ana "));
        GrabacionOperadores r = grabarOperadores(corvan(), m_banco->bodega.db, nombres, claves);
        QVERIFY(r.nombresGuardados);
        QCOMPARE(r.nombres.first(), QStringLiteral("Ana"));
        QVERIFY(!r.clavesGrabadas);
        QCOMPARE(r.mensaje, QStringLiteral("Los nombres se han guardado.\nLa clave de Op. 5 debe tener cuatro dígitos: "
                                           "no se ha enviado ninguna clave a Corvan."));
        QCOMPARE(m_banco->rig.sentCount(23), 0);

        claves[5] = QStringLiteral("0042");
        r = grabarOperadores(corvan(), m_banco->bodega.db, nombres, claves);
        QVERIFY(r.clavesGrabadas);
        QCOMPARE(r.claves, claves);
        const LecturaClaves leidas = leerClaves(corvan());
        QVERIFY(leidas.leidas);
        QCOMPARE(leidas.claves, claves);
    }
};

CORVAN_WIDGET_TEST_MAIN(TestProgramacionEquipo)
#include "tst_programacion_equipo.moc"
