// SPDX-License-Identifier: GPL-3.0-or-later
// A table write that can be undone, through the real windows against the in-process simulator:
// "Grabar Corvan" keeps the tables as they were read, "Inicializar" reads the six lot and
// barrel tables and keeps them (or asks, when it cannot), and "Tablas anteriores" writes a
// kept copy back after asking, the device then holding the old tables again; a device keeps its
// newest twenty.
#include "PruebaProgramacion.h"

#include "db/ConsultasTablasGuardadas.h"
#include "programming/Config.h"
#include "programming/ConfiguraCorvan.h"
#include "programming/ConfiguracionGeneral.h"
#include "programming/CopiaTablas.h"
#include "programming/GrabacionDosis.h"
#include "programming/TablasAnteriores.h"
#include "programming/VentanaTablasAnteriores.h"
#include "shell/Formatos.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace corvan;
using namespace corvan::programming;
using namespace corvan::testing;
using masterdata::GrillaMaestra;

namespace {

using Tabla = std::vector<sim::TableRecord>;

// What the device holds of the tables a write can change.
struct EstadoTablas
{
    std::array<sim::DeviceModel::MemoryDoses, 3> memoria;
    std::array<std::array<Tabla, 2>, 3> tablas;   // by mode, lots then barrels
    bool operator==(const EstadoTablas&) const = default;
};

EstadoTablas estadoDe(const sim::DeviceModel& equipo)
{
    EstadoTablas e;
    for (int op = 1; op <= 3; ++op) {
        e.memoria[op - 1] = equipo.memoryDoses(op);
        for (int alm = 2; alm <= 3; ++alm)
            e.tablas[op - 1][alm - 2] = equipo.table(op, alm);
    }
    return e;
}

QStringList filasLista(QTreeWidget* lista)
{
    QStringList out;
    for (int i = 0; i < lista->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lista->topLevelItem(i);
        out << item->text(1) + QStringLiteral(" | ") + item->text(2);
    }
    return out;
}

} // namespace

class TestTablasAnteriores : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> m_banco;
    QPointer<ConfiguraCorvan> m_dosis;
    std::unique_ptr<VentanaTablasAnteriores> m_lista;
    std::unique_ptr<Config> m_config;

    sim::DeviceModel& equipo() { return m_banco->rig.model(); }
    db::Database& bodega() { return m_banco->bodega.db; }
    QString identidad() { return identidadConectada(*m_banco->rig.comm); }
    QList<db::TablasGuardadas> guardadas()
    {
        QList<db::TablasGuardadas> out;
        if (!db::readTablasGuardadas(bodega(), identidad(), out))
            qWarning("kept tables not read");
        return out;
    }
    // Every table of the three modes with rows of its own, and keys that must never be kept.
    void llenarEquipo()
    {
        equipo().setMemoryDoses(1, {5, 10, 15, 20, 25, 30, 35, 40, 45, 255});
        equipo().setMemoryDoses(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0});
        equipo().setMemoryDoses(3, {100, 0, 7, 0, 0, 0, 0, 0, 0, 250});
        for (int op = 1; op <= 3; ++op) {
            for (int i = 0; i < 2 + op; ++i) {
                QVERIFY(equipo().addTableRecord(op, 2, registroTabla(QStringLiteral("LOTE%1%2").arg(op).arg(i + 1, 5, 10, QLatin1Char('0')),
                                                                     std::uint8_t(10 * op + i), std::uint16_t(20 + i))));
                QVERIFY(equipo().addTableRecord(op, 3, registroTabla(QStringLiteral("BARR%1%2").arg(op).arg(i + 1, 5, 10, QLatin1Char('0')),
                                                                     std::uint8_t(200 + op + i))));
            }
        }
        QVERIFY(equipo().setKey(0, QStringLiteral("9753")));
        QVERIFY(equipo().setKey(15, QStringLiteral("8642")));
    }
    ConfiguraCorvan& abrirDosis(void (ConfiguraCorvan::*operacion)())
    {
        m_dosis = new ConfiguraCorvan(*m_banco->rig.comm, bodega());
        (m_dosis->*operacion)();
        return *m_dosis;
    }
    VentanaTablasAnteriores& abrirLista()
    {
        m_lista = std::make_unique<VentanaTablasAnteriores>(*m_banco->rig.comm, bodega());
        m_lista->cargar();
        m_lista->show();
        return *m_lista;
    }
    QTreeWidget* lista() { return control<QTreeWidget>(*m_lista, "List1"); }
    // Writes the list's row back, answering the question with Yes.
    QStringList devolver(int fila)
    {
        lista()->setCurrentItem(lista()->topLevelItem(fila));
        MessageBoxes cajas(QMessageBox::Yes);
        control<QPushButton>(*m_lista, "Command1")->click();
        return cajas.texts();
    }
    int escriturasEnviadas() const
    {
        return m_banco->rig.sentCount(36) + m_banco->rig.sentCount(47);   // memory doses, a table started
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }
    void init()
    {
        m_banco = std::make_unique<Banco>();
        QVERIFY(m_banco->bodega.abierta());
    }
    void cleanup()
    {
        delete m_dosis;
        m_lista.reset();
        m_config.reset();
        m_banco.reset();
    }

    void grabadaCambiadaYDevueltaDesdeLaLista()
    {
        llenarEquipo();
        const EstadoTablas antes = estadoDe(equipo());
        abrirDosis(&ConfiguraCorvan::BarricaLlena);
        // A memory dose typed over, and the lot grid emptied: the grids differ from what was read.
        GrillaMaestra* memoria = control<GrillaMaestra>(*m_dosis, "MSFlexGrid1");
        irA(memoria, 0, 1);
        QTest::keyClicks(memoria, QStringLiteral("2.5"));
        irA(memoria, 1, 1);
        control<QPushButton>(*m_dosis, "Command8")->click();
        {
            MessageBoxes cajas;
            control<QPushButton>(*m_dosis, "Command4")->click();
            QVERIFY2(cajas.seen().isEmpty(), qPrintable(cajas.texts().join(u'\n')));
        }
        QCOMPARE(equipo().memoryDoses(1)[0], 25);
        QCOMPARE(equipo().table(1, 2), (Tabla{registroTabla(QStringLiteral("0000000000"), 0, 0)}));

        // The kept copy is the device's tables as read, not the edited grids.
        const QList<db::TablasGuardadas> filas = guardadas();
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas.first().motivo, db::MotivoTablas::Grabacion);
        QCOMPARE(filas.first().modo, 1);
        const std::optional<CopiaTablas> copia = copiaDeTexto(filas.first().tablas);
        QVERIFY(copia);
        QCOMPARE(copia->tabla(1, kPorMemoria)->dosis, (QStringList{"0.5", "1", "1.5", "2", "2.5", "3", "3.5", "4", "4.5", "25.5"}));
        QCOMPARE(copia->tabla(1, kPorLotes)->filas,
                 (QList<FilaTabla>{{"LOTE100001", "20", "01.0"}, {"LOTE100002", "21", "01.1"}, {"LOTE100003", "22", "01.2"}}));
        QCOMPARE(copia->tabla(1, kPorBarricas)->filas.size(), 3);
        QVERIFY(!copia->tabla(2, kPorMemoria));
        // Operator keys are never kept.
        QVERIFY(!filas.first().tablas.contains(QStringLiteral("9753")));
        QVERIFY(!filas.first().tablas.contains(QStringLiteral("8642")));

        abrirLista();
        QCOMPARE(filasLista(lista()), QStringList{"Dosis antes de «Grabar Corvan» | Barricas Llenas"});
        QCOMPARE(lista()->topLevelItem(0)->text(0), shell::textoFechaHora(filas.first().fecha));
        savePicture(*m_lista, QStringLiteral("tablasanteriores"));
        const QStringList textos = devolver(0);
        QCOMPARE(textos.size(), 2);
        QVERIFY2(textos.last().startsWith(QStringLiteral("Se han grabado en Corvan las tablas guardadas el ")),
                 qPrintable(textos.join(u'\n')));
        // The device holds the old tables again, and the ones it had until now are kept in turn.
        QCOMPARE(estadoDe(equipo()), antes);
        QCOMPARE(lista()->topLevelItemCount(), 2);
        const std::optional<CopiaTablas> reemplazadas = copiaDeTexto(guardadas().first().tablas);
        QVERIFY(reemplazadas);
        QCOMPARE(reemplazadas->tabla(1, kPorMemoria)->dosis.first(), QStringLiteral("2.5"));
        QVERIFY(reemplazadas->tabla(1, kPorLotes)->filas.isEmpty());
    }

    // Tables written back from the list while the dose window still shows what it read before:
    // "Grabar Corvan" there refuses to write over them until the device is read again.
    void grabarTrasOtraEscrituraPideLeerAntes()
    {
        llenarEquipo();
        abrirDosis(&ConfiguraCorvan::BarricaLlena);
        GrillaMaestra* memoria = control<GrillaMaestra>(*m_dosis, "MSFlexGrid1");
        irA(memoria, 0, 1);
        QTest::keyClicks(memoria, QStringLiteral("2.5"));
        irA(memoria, 1, 1);
        {
            MessageBoxes cajas;
            control<QPushButton>(*m_dosis, "Command4")->click();
            QVERIFY2(cajas.seen().isEmpty(), qPrintable(cajas.texts().join(u'\n')));
        }
        abrirLista();
        QCOMPARE(devolver(0).size(), 2);
        const EstadoTablas devueltas = estadoDe(equipo());
        QCOMPARE(devueltas.memoria[0][0], 5);

        const int enviadas = escriturasEnviadas();
        const int guardadasAntes = int(guardadas().size());
        {
            MessageBoxes cajas;
            control<QPushButton>(*m_dosis, "Command4")->click();
            QCOMPARE(cajas.texts(), QStringList{textoTablasSuperadas()});
        }
        QCOMPARE(escriturasEnviadas(), enviadas);
        QCOMPARE(estadoDe(equipo()), devueltas);
        QCOMPARE(int(guardadas().size()), guardadasAntes);

        // Read again, the window writes as before.
        control<QPushButton>(*m_dosis, "Command3")->click();
        QCOMPARE(memoria->model()->index(0, 1).data().toString(), QStringLiteral("0.5"));
        {
            MessageBoxes cajas;
            control<QPushButton>(*m_dosis, "Command4")->click();
            QVERIFY2(cajas.seen().isEmpty(), qPrintable(cajas.texts().join(u'\n')));
        }
        QVERIFY(escriturasEnviadas() > enviadas);
        QCOMPARE(estadoDe(equipo()), devueltas);
    }

    void devolverPreguntaYNoEsLaRespuestaPorDefecto()
    {
        llenarEquipo();
        abrirDosis(&ConfiguraCorvan::Cuba);
        control<QPushButton>(*m_dosis, "Command4")->click();
        QCOMPARE(guardadas().size(), 1);
        abrirLista();
        m_banco->rig.link->clearSent();
        MessageBoxes cajas(QMessageBox::No);
        cajas.onBox = [](QMessageBox& caja, const SeenBox&) {
            QCOMPARE(caja.defaultButton(), caja.button(QMessageBox::No));
        };
        // Return on the list presses the write-back button, which asks first.
        QTest::keyClick(lista(), Qt::Key_Return);
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY2(cajas.seen().first().text.contains(QStringLiteral("Cubas")), qPrintable(cajas.texts().join(u'\n')));
        QVERIFY(m_banco->rig.link->sent().isEmpty());
        QCOMPARE(guardadas().size(), 1);
        // Escape closes the window.
        QTest::keyClick(lista(), Qt::Key_Escape);
        QVERIFY(!m_lista->isVisible());
    }

    void veinteComoMuchoPorEquipo()
    {
        const QString esta = identidad();
        QVERIFY(!esta.isEmpty());
        const QDateTime primera = dt("2026-01-01 08:00:00");
        QList<std::int64_t> ids;
        for (int i = 0; i < 21; ++i) {
            db::TablasGuardadas t;
            t.fecha = primera.addSecs(60 * i);
            t.motivo = i % 2 ? db::MotivoTablas::Inicializacion : db::MotivoTablas::Grabacion;
            if (t.motivo == db::MotivoTablas::Grabacion)
                t.modo = 1 + i % 3;
            t.tablas = textoCopia({});
            std::int64_t id = 0;
            QVERIFY(db::guardarTablas(bodega(), esta, t, id));
            ids << id;
            // Another device's copies count for that device only.
            if (i < 2)
                QVERIFY(db::guardarTablas(bodega(), QStringLiteral("9999-99"), t, id));
        }
        const QList<db::TablasGuardadas> filas = guardadas();
        QCOMPARE(filas.size(), db::kTablasGuardadasPorEquipo);
        QCOMPARE(filas.first().id, ids.last());
        QCOMPARE(filas.first().fecha, primera.addSecs(60 * 20));
        QCOMPARE(filas.first().motivo, db::MotivoTablas::Grabacion);
        QCOMPARE(filas.first().modo, 1 + 20 % 3);
        QCOMPARE(filas.at(1).modo, std::nullopt);
        // The 21st dropped the oldest.
        QCOMPARE(filas.last().id, ids.at(1));
        QList<db::TablasGuardadas> otro;
        QVERIFY(db::readTablasGuardadas(bodega(), QStringLiteral("9999-99"), otro));
        QCOMPARE(otro.size(), 2);

        // Kept in the same second, they keep the order they were kept in.
        db::TablasGuardadas t;
        t.fecha = primera.addSecs(60 * 20);
        t.tablas = textoCopia({});
        t.modo = 2;
        std::int64_t id = 0;
        QVERIFY(db::guardarTablas(bodega(), esta, t, id));
        QCOMPARE(guardadas().first().id, id);
        QCOMPARE(guardadas().last().id, ids.at(2));

        // With the PC's clock set back, the copy just kept is still the newest: it stays, and the
        // oldest kept goes.
        t.fecha = primera.addDays(-30);
        QVERIFY(db::guardarTablas(bodega(), esta, t, id));
        QCOMPARE(guardadas().size(), db::kTablasGuardadasPorEquipo);
        QCOMPARE(guardadas().first().id, id);
        QCOMPARE(guardadas().last().id, ids.at(3));

        abrirLista();
        QCOMPARE(lista()->topLevelItemCount(), db::kTablasGuardadasPorEquipo);
    }

    void unEquipoNuncaDescargadoSeRegistra()
    {
        llenarEquipo();
        abrirDosis(&ConfiguraCorvan::BarricaVacia);
        control<QPushButton>(*m_dosis, "Command4")->click();
        std::optional<db::Equipo> equipoBodega;
        QVERIFY(db::findEquipo(bodega(), identidad(), equipoBodega));
        QVERIFY(equipoBodega);
        QCOMPARE(guardadas().size(), 1);
    }

    void inicializarGuardaLasSeisTablasYSeDevuelven()
    {
        llenarEquipo();
        const EstadoTablas antes = estadoDe(equipo());
        m_config = std::make_unique<Config>(*m_banco->rig.comm, bodega());
        m_config->cargar();
        {
            MessageBoxes cajas(QMessageBox::Yes);
            control<QPushButton>(*m_config, "Command4")->click();
            QCOMPARE(cajas.texts().last(), QStringLiteral("Corvan inicializado"));
            QCOMPARE(cajas.seen().size(), 2);
        }
        QCOMPARE(equipo().table(3, 3), (Tabla{registroTabla(QStringLiteral("0000000000"), 0, 0)}));
        const QList<db::TablasGuardadas> filas = guardadas();
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas.first().motivo, db::MotivoTablas::Inicializacion);
        QCOMPARE(filas.first().modo, std::nullopt);
        const std::optional<CopiaTablas> copia = copiaDeTexto(filas.first().tablas);
        QVERIFY(copia);
        QCOMPARE(copia->tablas.size(), 6);
        QCOMPARE(copia->tabla(3, kPorLotes)->filas.size(), 5);
        QCOMPARE(copia->tabla(3, kPorBarricas)->filas.first().codigo, QStringLiteral("BARR300001"));

        abrirLista();
        QCOMPARE(filasLista(lista()), QStringList{"Lotes y barricas antes de «Inicializar» | —"});
        devolver(0);
        QCOMPARE(estadoDe(equipo()), antes);
        // The empty tables it replaced are kept in turn.
        QCOMPARE(lista()->topLevelItemCount(), 2);
        const std::optional<CopiaTablas> vacias = copiaDeTexto(guardadas().first().tablas);
        QVERIFY(vacias);
        for (const TablaCopiada& t : vacias->tablas)
            QVERIFY(t.filas.isEmpty());
    }

    void inicializarConLecturaFallida_data()
    {
        QTest::addColumn<bool>("sinCopia");
        QTest::newRow("No: nothing written") << false;
        QTest::newRow("Yes: written without a copy") << true;
    }
    void inicializarConLecturaFallida()
    {
        QFETCH(bool, sinCopia);
        llenarEquipo();
        const EstadoTablas antes = estadoDe(equipo());
        m_config = std::make_unique<Config>(*m_banco->rig.comm, bodega());
        m_config->cargar();
        m_banco->sinRespuestaA(43, 2, 3);
        m_banco->rig.link->clearSent();
        MessageBoxes cajas(QMessageBox::Yes);
        cajas.onBox = [&cajas, sinCopia](QMessageBox& caja, const SeenBox& vista) {
            if (!vista.text.contains(QStringLiteral("sin guardar una copia")))
                return;
            QCOMPARE(caja.defaultButton(), caja.button(QMessageBox::No));
            cajas.answerWith(sinCopia ? QMessageBox::Yes : QMessageBox::No);
        };
        control<QPushButton>(*m_config, "Command4")->click();
        QVERIFY2(cajas.seen().size() >= 2, qPrintable(cajas.texts().join(u'\n')));
        const SeenBox& pregunta = cajas.seen().at(1);
        QVERIFY2(pregunta.text.startsWith(QStringLiteral("Barricas Vacías, por barricas: No se ha podido leer la tabla "
                                                         "de barricas de Corvan")),
                 qPrintable(pregunta.text));
        QCOMPARE(pregunta.buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(guardadas().isEmpty());
        if (sinCopia) {
            QCOMPARE(cajas.seen().size(), 3);
            QCOMPARE(cajas.texts().last(), QStringLiteral("Corvan inicializado"));
            QCOMPARE(m_banco->escriturasDeTabla().size(), 6);
            QCOMPARE(equipo().table(1, 2), (Tabla{registroTabla(QStringLiteral("0000000000"), 0, 0)}));
        } else {
            QCOMPARE(cajas.seen().size(), 2);
            QCOMPARE(escriturasEnviadas(), 0);
            QCOMPARE(estadoDe(equipo()), antes);
        }
    }

    // A second "Grabar Corvan" keeps what the first wrote; after a write that failed on the way,
    // what the device holds is read again before it is kept.
    void segundaGrabacionGuardaLoQueHayEnElEquipo_data()
    {
        QTest::addColumn<bool>("primeraFalla");
        QTest::newRow("first written") << false;
        QTest::newRow("first failed on the lot table") << true;
    }
    void segundaGrabacionGuardaLoQueHayEnElEquipo()
    {
        QFETCH(bool, primeraFalla);
        llenarEquipo();
        abrirDosis(&ConfiguraCorvan::BarricaLlena);
        GrillaMaestra* memoria = control<GrillaMaestra>(*m_dosis, "MSFlexGrid1");
        irA(memoria, 0, 1);
        QTest::keyClicks(memoria, QStringLiteral("2.5"));
        irA(memoria, 1, 1);
        if (primeraFalla)
            m_banco->sinRespuestaA(42, 1, 2);
        MessageBoxes cajas;
        control<QPushButton>(*m_dosis, "Command4")->click();
        QCOMPARE(cajas.seen().size(), primeraFalla ? 1 : 0);
        m_banco->rig.device->faults().clear();
        m_banco->rig.link->clearSent();
        control<QPushButton>(*m_dosis, "Command4")->click();
        // The lot and barrel tables read again, record by record, only when the device's are unknown.
        QCOMPARE(m_banco->rig.sentCount(43) > 0, primeraFalla);
        const QList<db::TablasGuardadas> filas = guardadas();
        QCOMPARE(filas.size(), 2);
        const std::optional<CopiaTablas> segunda = copiaDeTexto(filas.first().tablas);
        QVERIFY(segunda);
        QCOMPARE(segunda->tabla(1, kPorMemoria)->dosis.first(), QStringLiteral("2.5"));
        QCOMPARE(segunda->tabla(1, kPorBarricas)->filas.size(), 3);
        if (!primeraFalla)
            QCOMPARE(segunda->tabla(1, kPorLotes)->filas.size(), 3);
    }

    // Nothing is kept and nothing written when the device that answers is not the one read.
    void otroEquipoNoRecibeLasTablasLeidas_data()
    {
        QTest::addColumn<bool>("otro");
        QTest::addColumn<QString>("texto");
        QTest::newRow("another device") << true << "El Corvan conectado ahora (2024-09) no es el de estas tablas (";
        QTest::newRow("no device") << false << "Corvan no responde: no se ha enviado nada.";
    }
    void otroEquipoNoRecibeLasTablasLeidas()
    {
        QFETCH(bool, otro);
        QFETCH(QString, texto);
        llenarEquipo();
        abrirDosis(&ConfiguraCorvan::BarricaLlena);
        if (otro)
            QVERIFY(equipo().setIdentity({2, 0, 2, 4, 0, 9}));
        else
            m_banco->sinEquipo();
        m_banco->rig.link->clearSent();
        MessageBoxes cajas;
        control<QPushButton>(*m_dosis, "Command4")->click();
        QCOMPARE(cajas.seen().size(), 1);
        QVERIFY2(cajas.seen().first().text.startsWith(texto), qPrintable(cajas.texts().join(u'\n')));
        QCOMPARE(escriturasEnviadas(), 0);
        QCOMPARE(scalar(bodega(), QStringLiteral("SELECT COUNT(*) FROM TablasGuardadas")), QStringLiteral("0"));
    }

    void copiaIlegibleNoSeGraba()
    {
        llenarEquipo();
        const EstadoTablas antes = estadoDe(equipo());
        db::TablasGuardadas t;
        t.fecha = dt("2026-05-04 10:00:00");
        t.modo = 1;
        t.tablas = QStringLiteral("{\"formato\":7}");
        std::int64_t id = 0;
        QVERIFY(db::guardarTablas(bodega(), identidad(), t, id));
        abrirLista();
        QCOMPARE(filasLista(lista()), QStringList{"Dosis antes de «Grabar Corvan» (no se puede leer) | Barricas Llenas"});
        m_banco->rig.link->clearSent();
        const QStringList textos = devolver(0);
        QVERIFY2(textos.last().contains(QStringLiteral("la copia guardada no está completa")), qPrintable(textos.join(u'\n')));
        QCOMPARE(estadoDe(equipo()), antes);
        // Refused before anything was kept: no copy of the device's tables pushed an older one out.
        QCOMPARE(guardadas().size(), 1);
        QCOMPARE(escriturasEnviadas(), 0);
    }

    // A whole copy whose doses the checks refuse (kept by an older program, or edited outside)
    // is refused as "Grabar Corvan" would refuse it, before anything is kept or sent.
    void copiaRechazadaNoGuardaNada()
    {
        llenarEquipo();
        const EstadoTablas antes = estadoDe(equipo());
        CopiaTablas copia;
        copia.tablas.append({1, kPorMemoria, QStringList(10, QStringLiteral("999")), {}});
        copia.tablas.append({1, kPorLotes, {}, {}});
        copia.tablas.append({1, kPorBarricas, {}, {}});
        db::TablasGuardadas t;
        t.fecha = dt("2026-05-04 10:00:00");
        t.modo = 1;
        t.tablas = textoCopia(copia);
        std::int64_t id = 0;
        QVERIFY(db::guardarTablas(bodega(), identidad(), t, id));
        abrirLista();
        m_banco->rig.link->clearSent();
        const QStringList textos = devolver(0);
        QVERIFY2(!textos.last().startsWith(QStringLiteral("Se han grabado")), qPrintable(textos.join(u'\n')));
        QCOMPARE(estadoDe(equipo()), antes);
        QCOMPARE(guardadas().size(), 1);
        QCOMPARE(escriturasEnviadas(), 0);
    }

    // Tables read from a device that did not then say who it was are neither kept under the
    // device that answers now nor written to it.
    void tablasSinIdentidadNoSeGuardanNiGraban()
    {
        llenarEquipo();
        TablasLeidas leidas;
        leidas.modo = 1;
        leidas.escrituras = escriturasDeTablas();
        const Resguardo r = guardarAntesDeGrabar(*m_banco->rig.comm, bodega(), leidas, dt("2026-05-04 10:00:00"));
        QVERIFY(r.fin == FinResguardo::OtroEquipo);
        QVERIFY(!r.problema.isEmpty());
        QVERIFY(guardadas().isEmpty());
    }

    void sinEquipoNoHayLista()
    {
        m_banco->sinEquipo();
        abrirLista();
        QCOMPARE(lista()->topLevelItemCount(), 0);
        QVERIFY(!control<QPushButton>(*m_lista, "Command1")->isEnabled());
        QVERIFY(control<QLabel>(*m_lista, "Label1")->text().startsWith(QStringLiteral("Corvan no responde")));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestTablasAnteriores)
#include "tst_tablas_anteriores.moc"
