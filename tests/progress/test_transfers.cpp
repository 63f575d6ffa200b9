// SPDX-License-Identifier: GPL-3.0-or-later
// The long transfers — gas log download and clearing, lot and barrel tables read and write —
// inside the library's progress window, against the in-process simulator.
#include "ScriptedLink.h"
#include "SimRig.h"

#include "exchange/Exchange.h"

#include <QtTest>

#include <algorithm>

using namespace corvan;
using namespace corvan::testing;

namespace {

// The result of codeFromText is dereferenced unchecked, so the text must be one it can convert.
// Texts meant to be refused go to the library as strings and not through here.
sim::Code code(const QString& text)
{
    return *sim::codeFromText(text);
}

std::uint32_t secondsOf(const QDateTime& t)
{
    return sim::DeviceModel::secondsSince2000(t);
}

QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Each record can be told from its index: record 299 has dose 299 % 256 = 43, the time 2026-01-01
// 00:04:59 and the code C000000299. Storage 1 gets no code. QVERIFY returns from this helper only,
// so a record the model refuses marks the test as failed while the caller goes on.
void addGas(sim::DeviceModel& m, int op, int alm, int n, int operatorNumber = 0)
{
    for (int i = 0; i < n; ++i) {
        sim::GasRecord r;
        r.dose = std::uint8_t(i % 256);
        r.operatorNumber = std::uint8_t(operatorNumber);
        r.seconds = secondsOf(at(2026, 1, 1, 0, 0, 0)) + std::uint32_t(i);
        if (alm != 1)
            r.code = code(QStringLiteral("C%1").arg(i, 9, 10, QLatin1Char('0')));
        QVERIFY(m.addGasRecord(op, alm, r));
    }
}

// The numbers are cut to the width of the device's fields, a byte for the dose and two bytes each
// for total and parcial, so callers keep to 0–255 and 0–65535.
sim::TableRecord tableRecord(const QString& text, int dose, int total = 0, int parcial = 0)
{
    sim::TableRecord r;
    r.code = code(text);
    r.dose = std::uint8_t(dose);
    r.total = std::uint16_t(total);
    r.parcialGas = std::uint16_t(parcial);
    return r;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Lowest byte first: 40000 is 0x9C40 and gives 40 9C 00 00. The record numbers in the answers
// below go the other way, high byte first, so this helper does not serve for them.
QByteArray le32(std::uint32_t v)
{
    return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

// Loads an answer into a scripted link and runs the dispatcher on it.
bool dispatchAnswer(const frame::Answer& a, std::uint8_t expected)
{
    // The link lives for this call only, but Dispatch writes into the library's shared state().
    // That is why a CorvanComm made by the calling test can read the outcome with its getters and
    // CODIGO_ERROR.
    ScriptedLink link;
    link.replies = {a};
    link.BeginRequest(1);
    link.SendRequest(true, expected);
    return Dispatch(link, state(), expected);
}

} // namespace

// Most tests plant records in the simulated device, set a hook or a fault on the link, run one
// blocking transfer, and then check its result, the error code, the getters and the number of
// requests sent. Hooks run while the transfer is under way, which is how a test looks at the open
// window or clicks its cancel button. Where the answers must be given byte by byte, a scripted
// link takes the simulator's place. The window and the library state are reached through global
// functions, so what one test leaves there can be met by the next.
class TestTransfers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and data row. Clearing the log waits 21 pauses,
    // so 5 ms makes it last about a tenth of a second instead of 10.5 s.
    void init() { CorvanCommForm::setClearingPause(5); }

    // Even with an empty log each of the 13 pairs has its header read, and a count of 0 leads to
    // no record request.
    void emptyLogDownloadsWithoutRecordRequests()
    {
        SimRig rig;
        QString title;
        int visibleBars = 0;
        QStringList labels;
        // The window is looked at from inside the first header request because it is hidden again
        // once the download returns, and isVisible() would then be false for each bar.
        rig.link->addHook({.command = std::uint8_t(command::GasHeader)}, [&](const frame::Request&) {
            title = SimRig::form().windowTitle();
            visibleBars = 0;
            for (auto* bar : SimRig::bars2())
                visibleBars += bar->isVisible();
            labels.clear();
            for (auto* label : SimRig::labels2())
                labels << label->text();
            // For a look at the window: the build folder keeps the picture.
            SimRig::form().grab().save(QStringLiteral("progress-gas-download.png"));
        }, 1);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.sentCount(command::GasHeader), 13);
        QCOMPARE(rig.sentCount(command::GasRecord), 0);
        QCOMPARE(SimRig::bar1()->maximum(), 13);
        QCOMPARE(SimRig::bar1()->value(), 13);
        QCOMPARE(title, QStringLiteral("Descarga de Registros de Gasificación"));
        QCOMPARE(visibleBars, 13);
        QCOMPARE(labels.size(), 13);
        QVERIFY(labels.contains(QStringLiteral("Barrica Vacía - Barrica")));
        QVERIFY(labels.contains(QStringLiteral("Purga")));
        // One row per pair of the mode table, in its order, 360 twips apart.
        QList<QLabel*> rows = SimRig::labels2();
        // Sorting by position puts the labels in the order seen on screen, so the check against
        // modeLabel does not depend on the order in which findChildren returns them.
        std::sort(rows.begin(), rows.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        // A twip is 1/1440 inch, so 360 twips are a quarter of an inch: at 96 dpi, 96 * 360 / 1440
        // = 24 pixels. Using the form's own dpi keeps the check valid on other screens.
        const int rowPixels = SimRig::form().logicalDpiY() * 360 / 1440;
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i]->text(), modeLabel(i));
            if (i > 0)
                QCOMPARE(rows[i]->y() - rows[i - 1]->y(), rowPixels);
        }
        // The frame ends one row height below the last label, so it grows with the number of rows.
        QCOMPARE(SimRig::frame2()->height(), rows.last()->y() + rows.last()->height() + rowPixels);
        // Five modes by three storages make 15 combinations, two more than the pairs that have a
        // header. Those two must read 0 as well.
        for (int op = 1; op <= 5; ++op)
            for (int alm = 1; alm <= 3; ++alm)
                QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(std::uint8_t(op), std::uint8_t(alm)), 0);
    }

    // Covers both storages with codes and the one without, both dose notations and a pair with
    // more than 256 records, so that a dose byte that wraps or a record number that needs its
    // second byte would show.
    void everyRecordIsServed()
    {
        SimRig rig;
        addGas(rig.model(), 1, 1, 3);
        // Operator 15 is the highest the device keeps; the getters number operators from 1 and
        // give 16.
        addGas(rig.model(), 1, 2, 300, 15);
        addGas(rig.model(), 4, 3, 2);
        addGas(rig.model(), 5, 1, 1);
        // The extremes of a record: the largest dose byte, the lowest operator, the last second of
        // a year and a code with characters outside ASCII. In mode 3 the dose byte counts whole
        // grams, so 255 reads "255", whereas in mode 1 it counts tenths and 43 reads "04.3".
        sim::GasRecord vat;
        vat.dose = 255;
        vat.operatorNumber = 0;
        vat.seconds = secondsOf(at(2025, 12, 31, 23, 59, 59));
        // Nine characters in a field of ten: the getters below return the code with its trailing
        // blank.
        vat.code = code(QStringLiteral("LOTE'ÑÉ€1"));
        QVERIFY(rig.model().addGasRecord(3, 2, vat));

        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(0));
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 1), 3);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 2), 300);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(3, 2), 1);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(4, 3), 2);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(5, 1), 1);
        // 307 requests, one for each record: without faults nothing is asked for twice.
        QCOMPARE(rig.sentCount(command::GasRecord), 3 + 300 + 1 + 2 + 1);

        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 2, "id", 299), QStringLiteral("C000000299"));
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 2, "dosis", 299), QStringLiteral("04.3"));   // 299 % 256
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 2, "operador", 150), QStringLiteral("16"));
        // Record 101 is 101 seconds after midnight, 1 minute and 41 seconds.
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 2, "reloj", 101), QStringLiteral("2026-01-01 00:01:41"));
        // Two different results for nothing: "No data" where the question has no place in the
        // tables (an id for storage 1, a field name in the wrong case, index 1001), and an empty
        // string where the place exists but was not filled, as at index 1000.
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 1, "id", 0), QStringLiteral("No data"));
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(2, 2, "reloj", 1000), QString());   // never fetched
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 1, "Dosis", 0), QStringLiteral("No data"));
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 2, "dosis", 1001), QStringLiteral("No data"));
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(3, 2, "dosis", 0), QStringLiteral("255"));
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(3, 2, "id", 0), QStringLiteral("LOTE'ÑÉ€1 "));
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(3, 2, "reloj", 0), QStringLiteral("2025-12-31 23:59:59"));
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(3, 2, "operador", 0), QStringLiteral("1"));

        // The same records, typed.
        const auto lot = rig.comm->GET_REG_GAS(1, 2, 299);
        // QVERIFY leaves the test when the optional is empty, so the dereferences after it are
        // reached only with a value.
        QVERIFY(lot);
        QCOMPARE(lot->gramos, 4.3f);
        QCOMPARE(lot->operador, std::uint8_t(16));
        QCOMPARE(lot->reloj, at(2026, 1, 1, 0, 4, 59));
        QCOMPARE(lot->codigo, QStringLiteral("C000000299"));
        const auto typedVat = rig.comm->GET_REG_GAS(3, 2, 0);
        QVERIFY(typedVat);
        QCOMPARE(typedVat->gramos, 255.0f);
        QCOMPARE(typedVat->operador, std::uint8_t(1));
        QCOMPARE(typedVat->reloj, at(2025, 12, 31, 23, 59, 59));
        QCOMPARE(typedVat->codigo, QStringLiteral("LOTE'ÑÉ€1 "));
        const auto dose = rig.comm->GET_REG_GAS(1, 1, 2);
        QVERIFY(dose);
        QCOMPARE(dose->gramos, 0.2f);
        QCOMPARE(dose->codigo, QString());
        // The typed getter goes by the number of records the pair has: with three records, index 2
        // gives a value and index 3 gives none, though the table has room for it.
        QVERIFY(!rig.comm->GET_REG_GAS(1, 1, 3));      // beyond the pair's records
        QVERIFY(!rig.comm->GET_REG_GAS(2, 2, 0));      // a pair without records
        QVERIFY(!rig.comm->GET_REG_GAS(1, 2, 1001));
        QVERIFY(!rig.comm->GET_REG_GAS(6, 1, 0));
        // Each pair's bar ends full; the overall bar counts the pairs.
        QCOMPARE(SimRig::bar1()->value(), 13);
        // This holds for pairs without records too, whose bars must not be left short of their
        // maximum.
        for (auto* bar : SimRig::bars2())
            QCOMPARE(bar->value(), bar->maximum());
    }

    // The device keeps operators 0 to 15; a byte of 16 is an answer that cannot be right.
    void operatorOutOfRangeIsAskedThreeTimesThenDataError_data()
    {
        QTest::addColumn<int>("operatorByte");
        QTest::addColumn<bool>("result");
        QTest::newRow("15 reads as operator 16") << 15 << true;
        QTest::newRow("16 is refused") << 16 << false;
    }
    // The row decides the script. With a valid operator one record answer is enough and the other
    // pairs follow; with 16 the same bad answer is given three times, which uses up the tries, and
    // the download ends with error 3.
    void operatorOutOfRangeIsAskedThreeTimesThenDataError()
    {
        QFETCH(int, operatorByte);
        QFETCH(bool, result);
        ScriptedLink* link = installScriptedLink();
        CorvanComm comm;
        QByteArray record(21, ' ');
        // Layout of a gas record answer: dose at 0, operator at 1, seconds in 2 to 5 with the low
        // byte first, ten code bytes, then mode, storage and the record number with its high byte
        // first, and a closing 0x0D.
        record[0] = 125;
        record[1] = char(operatorByte);
        record.replace(2, 4, le32(0));
        record[16] = 1; record[17] = 1; record[18] = 0; record[19] = 0; record[20] = 0x0D;
        // The two last numbers of the header are the write and read positions. A record of storage
        // 1 takes 8 bytes, so (8 - 0) / 8 = 1 record is announced.
        link->replies = {presence(), answer(38, bytes({1, 1}) + le32(0) + le32(8) + le32(0))};
        for (int i = 0; i < 3; ++i)
            link->replies.push_back(answer(41, record));
        if (result) {   // the other twelve pairs are empty
            // Keeps the presence answer, the header and one record answer. The spare copies must
            // go, or they would be taken for the answers of the next pair, which starts with a
            // presence exchange of its own.
            link->replies.resize(3);
            std::uint8_t op = 0, alm = 0;
            for (int p = 1; p < 13 && GetModo(p, op, alm); ++p) {
                link->replies.push_back(presence());
                link->replies.push_back(answer(38, bytes({op, alm}) + le32(0) + le32(0) + le32(0)));
            }
        }
        QCOMPARE(comm.CORVAN_DOWNLOAD_REG_GAS(), result);
        QCOMPARE(link->count(QStringLiteral("SendRequest(1,41)")), result ? 1 : 3);
        QCOMPARE(int(comm.CODIGO_ERROR()), result ? 0 : 3);
        QCOMPARE(comm.GET_REG_GAS_TOTAL(1, 1), result ? 1 : 0);   // a failed download clears every count
        if (result) {
            QCOMPARE(comm.GET_REG_GAS_DATA(1, 1, "operador", 0), QStringLiteral("16"));
            // Zero seconds is the start of the device's time scale.
            QCOMPARE(comm.GET_REG_GAS_DATA(1, 1, "reloj", 0), QStringLiteral("2000-01-01 00:00:00"));
        }
        // There is no SimRig here whose destructor would put the usual factory back.
        resetLinkFactory();
    }

    // A device that keeps giving records past what the tables hold cannot keep a transfer
    // going for ever: the transfer ends with a data error.
    void transfersStopAtTheTablesEnd_data()
    {
        QTest::addColumn<bool>("gas");
        QTest::newRow("gas log counted beyond 1001 records") << true;
        QTest::newRow("dose table that never says it has no more") << false;
    }
    // The two transfers stop at different points. The gas log knows its table's last index and
    // does not ask for record 1001, so 1001 requests go out. The dose table asks for record 251 as
    // well and fails when the answer has no place to go: 252 requests, for records 0 to 251.
    void transfersStopAtTheTablesEnd()
    {
        QFETCH(bool, gas);
        ScriptedLink* link = installScriptedLink();
        CorvanComm comm;
        QByteArray record(21, '\0');   // record 5 of the lots of mode 1
        // In a dose record the record number comes first and then mode and storage; in a gas
        // record mode and storage come first. The loop below overwrites the number, so each answer
        // matches its request and only the table's size can end the read.
        record[16] = 0; record[17] = 5; record[18] = 1; record[19] = 2;
        if (gas) {
            link->replies = {presence(), answer(38, bytes({1, 1}) + le32(0) + le32(8 * 5000) + le32(0))};
            // Records 0 to 1000, each as asked; the count says there are more.
            for (int k = 0; k < 1001; ++k) {
                // High byte first: record 1000 is sent as 3 and 232.
                QByteArray gasRecord(21, '\0');
                gasRecord[16] = 1; gasRecord[17] = 1;
                gasRecord[18] = char(k >> 8); gasRecord[19] = char(k & 0xFF);
                link->replies.push_back(answer(41, gasRecord));
            }
        } else {
            link->replies = {presence(), answer(49, bytes({1, 2, 0, 3}))};
            // Record after record, as asked, and never "no more".
            for (int k = 0; k < 300; ++k) {
                record[16] = char(k >> 8); record[17] = char(k & 0xFF);
                link->replies.push_back(presence());
                link->replies.push_back(answer(43, record));
            }
        }
        QVERIFY(!(gas ? comm.CORVAN_DOWNLOAD_REG_GAS() : comm.CORVAN_READ_REG_DOSIS(1, 2)));
        QCOMPARE(comm.CODIGO_ERROR(), std::uint8_t(3));
        if (gas)
            QCOMPARE(link->count(QStringLiteral("SendRequest(1,41)")), 1001);
        else
            QCOMPARE(link->count(QStringLiteral("SendRequest(1,43)")), 252);
        resetLinkFactory();
    }

    // Two corrupted answers leave the third and last try for the good one. One more would end the
    // download with error 3.
    void recordLostOnceIsAskedAgain()
    {
        SimRig rig;
        addGas(rig.model(), 2, 2, 5);
        rig.link->faults().add({.kind = sim::FaultKind::Corrupt,
                                .where = {.command = std::uint8_t(command::GasRecord), .record = 3},
                                .times = 2});
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(2, 2), 5);
        QCOMPARE(rig.sentCount(command::GasRecord), 5 + 2);
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(2, 2, "id", 4), QStringLiteral("C000000004"));
    }

    // The click sets error 4 while the request for record 10 is on its way, and the lost answer of
    // that same exchange must not turn it into a communication or data error, nor cause a repeat:
    // records 0 to 10 make 11 requests.
    void cancelDuringRecordWinsOverALaterLinkFailure()
    {
        SimRig rig;
        addGas(rig.model(), 2, 1, 50);
        addGas(rig.model(), 3, 3, 5);
        rig.link->addHook({.command = std::uint8_t(command::GasRecord), .record = 10},
                          [](const frame::Request&) { SimRig::cancelButton()->click(); }, 1);
        // The answer to the very exchange that was cancelled is lost as well.
        rig.link->faults().add({.kind = sim::FaultKind::NoAnswer,
                                .where = {.command = std::uint8_t(command::GasRecord), .record = 10}});
        QVERIFY(!rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(4));
        QCOMPARE(rig.sentCount(command::GasRecord), 11);   // stopped at the next pass
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(2, 1), 0);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(3, 3), 0);
    }

    // With no further record in the pair, the cancel has to be noticed between pairs. A single
    // header request shows that the next pair was not begun. The hook is limited to mode 1 so that
    // the records of (3,1) could not set it off.
    void cancelAtAPairsLastRecordStopsTheDownload()
    {
        SimRig rig;
        addGas(rig.model(), 1, 1, 3);
        addGas(rig.model(), 3, 1, 3);
        rig.link->addHook({.command = std::uint8_t(command::GasRecord), .mode = 1, .record = 2},
                          [](const frame::Request&) { SimRig::cancelButton()->click(); }, 1);
        QVERIFY(!rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(4));
        QCOMPARE(rig.sentCount(command::GasHeader), 1);
    }

    // The window closes when its transfer has ended, not before: Escape and the window's close
    // button leave it where it is.
    void escapeAndCloseLeaveTheTransferRunning()
    {
        // Both ways of closing are tried inside the first header request, and visibility is read
        // at once, while the transfer is still running. Afterwards the link must be free and the
        // window hidden, so the refusal to close must not outlast the transfer.
        SimRig rig;
        addGas(rig.model(), 2, 3, 4);
        bool stillShown = false;
        rig.link->addHook({.command = std::uint8_t(command::GasHeader), .mode = 1}, [&](const frame::Request&) {
            QTest::keyClick(&SimRig::form(), Qt::Key_Escape);
            SimRig::form().close();
            stillShown = SimRig::form().isVisible();
        }, 1);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QVERIFY(stillShown);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(2, 3), 4);
        QVERIFY(!linkBusy());
        QVERIFY(SimRig::form().isHidden());
    }

    void cancelDuringATablesOpeningExchangeWritesNothing()
    {
        SimRig rig;
        rig.link->addHook({.command = std::uint8_t(command::StartDoseWrite)},
                          [](const frame::Request&) { SimRig::cancelButton()->click(); }, 1);
        // The third argument is the highest index, so 1 goes with two doses and two codes. The
        // empty list of barrel counts is accepted for storage 3: the error is the cancel's 4 and
        // not the 1 of a refused argument.
        QVERIFY(!rig.comm->CORVAN_WRITE_REG_DOSIS(1, 3, 1, {"1.0", "2.0"}, {"0000000001", "0000000002"}, {}));
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(4));
        QCOMPARE(rig.sentCount(command::WriteDoseRecord), 0);
    }

    // The first error wins: a link failure after the cancel does not replace it.
    void cancelThenLinkFailureInATableReadKeepsTheCancel()
    {
        // Requests go out for records 0 and 1 and none follows. Without the click the same lost
        // answer gives error 2, as transferFailureRecordsCommunicationError checks.
        SimRig rig;
        for (int i = 0; i < 3; ++i)
            QVERIFY(rig.model().addTableRecord(1, 2, tableRecord(QStringLiteral("L%1").arg(i), 10)));
        rig.link->addHook({.command = std::uint8_t(command::ReadDoseRecord), .record = 1},
                          [](const frame::Request&) { SimRig::cancelButton()->click(); }, 1);
        rig.link->faults().add({.kind = sim::FaultKind::NoAnswer,
                                .where = {.command = std::uint8_t(command::ReadDoseRecord), .record = 1}});
        QVERIFY(!rig.comm->CORVAN_READ_REG_DOSIS(1, 2));
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(4));
        QCOMPARE(rig.sentCount(command::ReadDoseRecord), 2);
    }

    // A clock answer that comes after its time-out lands in the next exchange, the presence
    // exchange of a detection: it is skipped and the detection gets its own answer.
    void lateAnswerIsNotTakenByTheNextExchange()
    {
        SimRig rig;
        // An identity other than the simulator's usual 1000-01, with digits that show their order:
        // the first four, a dash, the last two.
        QVERIFY(rig.model().setIdentity({2, 0, 2, 4, 0, 7}));
        rig.link->faults().add({.kind = sim::FaultKind::Slow,
                                .where = {.command = std::uint8_t(command::ReadClock)},
                                .delayMs = 2300});
        QVERIFY(!rig.comm->CORVAN_READ_RTC());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(2));
        QVERIFY(rig.comm->CORVAN_DETECT());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(0));
        QCOMPARE(rig.comm->GET_ID(), QStringLiteral("2024-07"));
    }

    // A failure sets the totals to 0 but leaves record texts readable. A caller must therefore go
    // by the result or the total; a field that is not empty does not prove that the download
    // succeeded.
    void failedDownloadKeepsRecordsButClearsCounts()
    {
        SimRig rig;
        addGas(rig.model(), 1, 3, 4);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 3), 4);
        rig.link->faults().add({.kind = sim::FaultKind::NoAnswer,
                                .where = {.command = std::uint8_t(command::GasHeader), .mode = 2},
                                .times = sim::kAlways});
        QVERIFY(!rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(0));   // a lost header is no error of its own
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 3), 0);
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 3, "id", 3), QStringLiteral("C000000003"));
    }

    // The form object is kept between downloads, so the bars must go back to 0 and must not be
    // created a second time. The hook runs once, at the first header, and so collects 13 values,
    // one for each bar.
    void secondDownloadShowsFreshBars()
    {
        SimRig rig;
        addGas(rig.model(), 1, 1, 3);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QVERIFY(rig.model().clear(1));
        QList<int> values;
        rig.link->addHook({.command = std::uint8_t(command::GasHeader)}, [&](const frame::Request&) {
            for (auto* bar : SimRig::bars2())
                values << bar->value();
        }, 1);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(values, QList<int>(13, 0));
        QCOMPARE(SimRig::bars2().size(), 13);
    }

    void gasHeaderCounts_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<quint32>("write");
        QTest::addColumn<quint32>("read");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("count");
        // The count is (write - read) / record size, with halves going to the even neighbour: (120
        // - 100) / 8 = 2.5 gives 2, and (128 - 100) / 8 = 3.5 gives 4. Plain rounding up would
        // pass the second row but not the first.
        QTest::newRow("2.5 rounds to 2") << 1 << 120u << 100u << true << 2;
        QTest::newRow("3.5 rounds to 4") << 1 << 128u << 100u << true << 4;
        QTest::newRow("16 bytes a record") << 2 << 1600u << 0u << true << 100;
        // 0x7FFFFFF0 / 16 = 0x7FFFFFF, the largest count that a position within signed 32 bits can
        // give.
        QTest::newRow("largest value") << 3 << 0x7FFFFFF0u << 0u << true << 0x7FFFFFF;
        // One step past the signed range: the answer is refused and the count stays at the -1 set
        // before.
        QTest::newRow("value beyond 32 bits signed") << 1 << 0x80000000u << 0u << false << -1;
    }
    void gasHeaderCounts()
    {
        QFETCH(int, storage);
        QFETCH(quint32, write);
        QFETCH(quint32, read);
        QFETCH(bool, result);
        QFETCH(int, count);
        SimRig rig;
        // -1 is no possible count, so a header that was refused can be told from one that stored
        // 0. The indexes start at 0: mode 1 is row 0, and storage 1 is column 0.
        state().gasHeaders[0][std::size_t(storage - 1)].count = -1;
        // The 7 is a number that must not enter the count.
        const QByteArray data = bytes({1, storage}) + le32(7) + le32(write) + le32(read);
        QCOMPARE(dispatchAnswer(answer(38, data), 38), result);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, std::uint8_t(storage)), count);
        // A refused header leaves no error code, unlike the misplaced answers of the next test,
        // which give 3.
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(0));
    }

    // An answer naming a place the library's tables do not have fails with a data error
    // instead of being dropped or written out of bounds.
    void answersBeyondTheTables_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("error");
        QByteArray gas(21, '\0');
        // Puts mode, storage and record number in the trailer of a gas record. The base is copied
        // each time, so no row inherits bytes from another.
        auto trailer = [&](int m, int a, int k) {
            QByteArray d = gas;
            d[16] = char(m); d[17] = char(a); d[18] = char(k >> 8); d[19] = char(k & 0xFF);
            return d;
        };
        QByteArray dose(21, '\0');
        // The dose record's trailer has the number first; the storage is fixed at 2 because these
        // rows vary only mode and number.
        auto doseAt = [&](int m, int k) {
            QByteArray d = dose;
            d[16] = char(k >> 8); d[17] = char(k & 0xFF); d[18] = char(m); d[19] = 2;
            return d;
        };
        // Rows come in pairs around each limit: gas records end at 1000 and dose records at 250,
        // while gas modes end at 5 and gas storages at 3.
        QTest::newRow("gas record 1000") << 41 << trailer(1, 2, 1000) << true << 0;
        QTest::newRow("gas record 1001") << 41 << trailer(1, 2, 1001) << false << 3;
        QTest::newRow("gas mode 6") << 41 << trailer(6, 1, 0) << false << 3;
        QTest::newRow("gas storage 4") << 41 << trailer(1, 4, 0) << false << 3;
        // Two bytes and no record is how the device says that it has none, which is a valid answer
        // and not a short one.
        QTest::newRow("no gas record") << 41 << bytes({1, 1}) << true << 0;
        QTest::newRow("dose record 250") << 43 << doseAt(5, 250) << true << 0;
        QTest::newRow("dose record 251") << 43 << doseAt(1, 251) << false << 3;
        QTest::newRow("dose mode 0") << 43 << doseAt(0, 0) << false << 3;
        QTest::newRow("count of mode 9") << 49 << bytes({9, 2, 0, 1}) << false << 3;
        QTest::newRow("memory doses of mode 6") << 37 << bytes({6, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) << false << 3;
        QTest::newRow("memory doses of mode 5") << 37 << bytes({5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) << true << 0;
    }
    void answersBeyondTheTables()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, data);
        QFETCH(bool, result);
        QFETCH(int, error);
        SimRig rig;
        // The answer carries the code that is expected, so a false result can come only from its
        // contents.
        QCOMPARE(dispatchAnswer(answer(std::uint8_t(code), data), std::uint8_t(code)), result);
        QCOMPARE(int(rig.comm->CODIGO_ERROR()), error);
    }

    // 251 records fill the table, indexes 0 to 250. The totals follow the index and parcial_gas is
    // 300 more, beyond one byte, so that record 200 must give 200 and 500.
    void lotTableReadsEveryField()
    {
        SimRig rig;
        for (int i = 0; i < 251; ++i)
            QVERIFY(rig.model().addTableRecord(1, 2, tableRecord(QStringLiteral("L%1").arg(i), 125, i, 300 + i)));
        QString title;
        rig.link->addHook({.command = std::uint8_t(command::DoseRecordCount)},
                          [&](const frame::Request&) { title = SimRig::form().windowTitle(); }, 1);
        QVERIFY(rig.comm->CORVAN_READ_REG_DOSIS(1, 2));
        QCOMPARE(title, QStringLiteral("Descarga de Registros de Dosis - Por Lote"));
        QCOMPARE(rig.comm->GET_REG_DOSIS_TOTAL(1, 2), 251);
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 2, "id", 250), QStringLiteral("L250      "));
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 2, "dosis", 250), QStringLiteral("12.5"));
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 2, "total", 200), QStringLiteral("200"));
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 2, "parcial_gas", 200), QStringLiteral("500"));
        // flag_gas exists for barrels only: a lot gives "No data", while a barrel place that was
        // not read gives "False".
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 2, "flag_gas", 0), QStringLiteral("No data"));
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 3, "flag_gas", 0), QStringLiteral("False"));
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 2, "dosis", 251), QStringLiteral("No data"));
        QCOMPARE(SimRig::bar1()->value(), SimRig::bar1()->maximum());
        // The frame with one row per pair belongs to the gas download; a table read shows the
        // overall bar alone.
        QVERIFY(SimRig::frame2()->isHidden());
    }

    void doseByteReadsInTheModesNotation_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("full barrel") << 1 << "12.5";
        QTest::newRow("empty barrel") << 2 << "12.5";
        QTest::newRow("vat") << 3 << "125";
    }
    // The same stored byte, 125, is tenths of a gram in modes 1 and 2 and whole grams in mode 3.
    void doseByteReadsInTheModesNotation()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        SimRig rig;
        QVERIFY(rig.model().addTableRecord(mode, 3, tableRecord(QStringLiteral("0000000007"), 125)));
        QVERIFY(rig.comm->CORVAN_READ_REG_DOSIS(std::uint8_t(mode), 3));
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(std::uint8_t(mode), 3, "dosis", 0), text);
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(std::uint8_t(mode), 3, "id", 0), QStringLiteral("0000000007"));
        QCOMPARE(SimRig::form().windowTitle(), QStringLiteral("Descarga de Registros de Dosis - Por Barrica"));
    }

    // A read starts from an empty table: a lot read before cannot pass for one of this read.
    void emptyTableLeavesNothingOfTheReadBefore()
    {
        SimRig rig;
        QVERIFY(rig.model().addTableRecord(2, 2, tableRecord(QStringLiteral("OLD"), 10, 3)));
        QVERIFY(rig.comm->CORVAN_READ_REG_DOSIS(2, 2));
        rig.model().clearTable(2, 2);
        // Forgets the requests of the first read, so that the count below belongs to the second.
        rig.link->clearSent();
        QVERIFY(rig.comm->CORVAN_READ_REG_DOSIS(2, 2));
        // An empty table still costs one record request: the read ends when the device answers
        // that there is no more.
        QCOMPARE(rig.sentCount(command::ReadDoseRecord), 1);
        QCOMPARE(rig.comm->GET_REG_DOSIS_TOTAL(2, 2), 0);
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(2, 2, "id", 0), QString());
        // The maximum is 1 and not 0, since a QProgressBar with the range 0 to 0 shows its busy
        // state instead of a full bar.
        QCOMPARE(SimRig::bar1()->maximum(), 1);
        QCOMPARE(SimRig::bar1()->value(), 1);
    }

    void tableWriteSendsTotalPlusOneRecords_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<int>("bodySize");
        // Three leading bytes and one block. The two extra bytes of a lot block hold the barrel
        // count, which a barrel block does not carry.
        QTest::newRow("lots: 13-byte blocks") << 2 << 3 + 13;
        QTest::newRow("barrels: 11-byte blocks") << 3 << 3 + 11;
    }
    void tableWriteSendsTotalPlusOneRecords()
    {
        QFETCH(int, storage);
        QFETCH(int, bodySize);
        SimRig rig;
        // A record already in the table shows that a write replaces the contents: three records
        // must remain and not four.
        QVERIFY(rig.model().addTableRecord(3, storage, tableRecord(QStringLiteral("GONE"), 1)));
        QString title;
        rig.link->addHook({.command = std::uint8_t(command::StartDoseWrite)},
                          [&](const frame::Request&) { title = SimRig::form().windowTitle(); }, 1);
        const QStringList ids{"0000000001", "0000000002", "LOTE'Ñ0003"};
        // The total of 2 is the last index, so records 0, 1 and 2 are sent. Mode 3 takes doses in
        // whole grams, and 255 is the most that fits the byte.
        QVERIFY(rig.comm->CORVAN_WRITE_REG_DOSIS(3, std::uint8_t(storage), 2, {"5", "125", "255"}, ids,
                                                 {"10", "0", "65535"}));
        QCOMPARE(title, storage == 2 ? QStringLiteral("Escritura de Registros de Dosis - Por Lote")
                                     : QStringLiteral("Escritura de Registros de Dosis - Por Barrica"));
        QCOMPARE(rig.sentCount(command::StartDoseWrite), 1);
        QCOMPARE(rig.sentCount(command::WriteDoseRecord), 3);
        for (const auto& r : rig.link->sent())
            if (std::uint8_t(r.body.at(0)) == command::WriteDoseRecord) {
                QCOMPARE(int(r.body.size()), bodySize);
                // The announced length is 16 for both kinds, though a barrel body is only 14 bytes
                // long.
                QCOMPARE(int(r.announced), 16);
            }
        const auto& table = rig.model().table(3, storage);
        QCOMPARE(int(table.size()), 3);
        QCOMPARE(table[2].code, code(QStringLiteral("LOTE'Ñ0003")));
        QCOMPARE(int(table[0].dose), 5);
        QCOMPARE(int(table[2].dose), 255);
        // For barrels the counts passed in are not sent, so the device keeps 0.
        QCOMPARE(int(table[2].total), storage == 2 ? 65535 : 0);
        QCOMPARE(SimRig::bar1()->value(), 3);
    }

    // Codes travel in Windows-1252 both ways: what is written is what is read back.
    void codesRoundTripInWindows1252()
    {
        SimRig rig;
        // The euro sign, the curly apostrophe and Œ lie in 0x80 to 0x9F, where Windows-1252
        // differs from Latin-1; a Latin-1 conversion would lose them.
        const QStringList ids{QStringLiteral("LOTE€1"), QStringLiteral("D’ORO-ÑŒ"),
                              QStringLiteral("ÁÉÍÓÚü¿¡")};
        QVERIFY(rig.comm->CORVAN_WRITE_REG_DOSIS(1, 2, 2, {"1.0", "2.0", "3.0"}, ids, {"1", "2", "3"}));
        QCOMPARE(rig.model().table(1, 2).at(0).code, code(QStringLiteral("LOTE€1")));
        QVERIFY(rig.comm->CORVAN_READ_REG_DOSIS(1, 2));
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 2, "id", i), ids.at(i).leftJustified(10));
        // The same conversion has to hold for the gas log, which goes through other requests: one
        // to add the record and a full download to read it.
        QVERIFY(rig.comm->CORVAN_ADD_REG_GAS(3, 2, 0, QStringLiteral("12"), QStringLiteral("€URO’S")));
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(3, 2, "id", 0), QStringLiteral("€URO’S    "));
    }

    // A byte Windows-1252 leaves undefined is kept by the device and read as "?".
    void undefinedCodeByteReadsAsQuestionMark()
    {
        SimRig rig;
        sim::TableRecord r = tableRecord(QStringLiteral("AB"), 1);
        // Position 2 is the first blank after "AB", so the code reads as "AB?" and seven blanks.
        // On the way out such a character is refused instead, as refusedWritesSendNothing checks.
        r.code[2] = 0x81;
        QVERIFY(rig.model().addTableRecord(1, 3, r));
        QVERIFY(rig.comm->CORVAN_READ_REG_DOSIS(1, 3));
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 3, "id", 0), QStringLiteral("AB?       "));
    }

    void gasRecordWithACodeOutsideWindows1252SendsNothing()
    {
        SimRig rig;
        // U+0100 has no place in Windows-1252. It is refused before the first exchange, so not
        // even a presence request goes out.
        QVERIFY(!rig.comm->CORVAN_ADD_REG_GAS(1, 2, 0, QStringLiteral("1.0"), QStringLiteral("LOTE\u0100")));
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(1));
        QVERIFY(rig.link->sent().isEmpty());
    }

    void refusedWritesSendNothing_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("listSize");
        QTest::addColumn<QString>("barrels");
        QTest::addColumn<QString>("dose");
        QTest::addColumn<QString>("code");
        const QString code = QStringLiteral("0000000001");
        // Each row breaks one rule and keeps the others. Here the lists hold the 252 entries that
        // a total of 251 needs, so only the limit of 250 can refuse it.
        QTest::newRow("total above 250") << 251 << 252 << "1" << "1.0" << code;
        QTest::newRow("negative total") << -1 << 1 << "1" << "1.0" << code;
        // A total of 3 means four records, and the lists hold three.
        QTest::newRow("lists too short") << 3 << 3 << "1" << "1.0" << code;
        QTest::newRow("barrel count not a number") << 0 << 1 << "x" << "1.0" << code;
        QTest::newRow("barrel count beyond two bytes") << 0 << 1 << "65536" << "1.0" << code;
        // 25.6 is 256 tenths, one more than a byte can hold.
        QTest::newRow("dose beyond a byte") << 0 << 1 << "1" << "25.6" << code;
        QTest::newRow("code outside Windows-1252") << 0 << 1 << "1" << "1.0" << QStringLiteral("LOTE\u0100");
        QTest::newRow("code with an undefined C1 position") << 0 << 1 << "1" << "1.0" << QStringLiteral("LOTE\u0081");
    }
    void refusedWritesSendNothing()
    {
        QFETCH(int, total);
        QFETCH(int, listSize);
        QFETCH(QString, barrels);
        QFETCH(QString, dose);
        QFETCH(QString, code);
        SimRig rig;
        // This record must survive: the arguments are checked before the device is told to start a
        // write.
        QVERIFY(rig.model().addTableRecord(1, 2, tableRecord(QStringLiteral("KEEP"), 1)));
        const QStringList doses(listSize, dose);
        const QStringList ids(listSize, code);
        const QStringList counts(listSize, barrels);
        QVERIFY(!rig.comm->CORVAN_WRITE_REG_DOSIS(1, 2, std::int16_t(total), doses, ids, counts));
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(1));
        QVERIFY(rig.link->sent().isEmpty());
        QCOMPARE(int(rig.model().table(1, 2).size()), 1);
    }

    void transferFailureRecordsCommunicationError()
    {
        SimRig rig;
        QVERIFY(rig.model().addTableRecord(1, 3, tableRecord(QStringLiteral("1"), 1)));
        QVERIFY(rig.model().addTableRecord(1, 3, tableRecord(QStringLiteral("2"), 1)));
        rig.link->faults().add({.kind = sim::FaultKind::NoAnswer,
                                .where = {.command = std::uint8_t(command::ReadDoseRecord), .record = 1}});
        QVERIFY(!rig.comm->CORVAN_READ_REG_DOSIS(1, 3));
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(2));
    }

    void storageModeOneKeepsThePreviousTitle()
    {
        SimRig rig;
        // A successful barrel read sets the title that the failed read with storage 1 must leave
        // as it is.
        QVERIFY(rig.comm->CORVAN_READ_REG_DOSIS(1, 3));
        QVERIFY(!rig.comm->CORVAN_READ_REG_DOSIS(1, 1));   // the device has no table for it
        QCOMPARE(SimRig::form().windowTitle(), QStringLiteral("Descarga de Registros de Dosis - Por Barrica"));
        // Reads the error so that it does not stay pending: an unread error makes later transfers
        // refuse to start, as pendingErrorShowsNoWindow checks.
        rig.comm->CODIGO_ERROR();
    }

    void clearingDisablesCancelAndEmptiesTheLog()
    {
        SimRig rig;
        addGas(rig.model(), 1, 2, 5);
        // Both flags start as true, so the test fails if a hook or the timer does not run.
        bool cancelEnabled = true;
        QString title;
        bool enabledAtPresence = true;
        rig.link->addHook({.command = std::uint8_t(0x04)}, [&](const frame::Request&) {
            enabledAtPresence = SimRig::cancelButton()->isEnabled();
        }, 1);
        rig.link->addHook({.command = std::uint8_t(command::ClearGasLog)}, [&](const frame::Request&) {
            title = SimRig::form().windowTitle();
            // The button is looked at a moment after the request, while the clearing is in its
            // pauses and timers can fire. The lambda writes to a local variable, so it has to run
            // before this function ends; the 21 pauses leave it time.
            QTimer::singleShot(1, [&] { cancelEnabled = SimRig::cancelButton()->isEnabled(); });
        }, 1);
        QVERIFY(rig.comm->CORVAN_INIT_REG_GAS(1));
        QCOMPARE(title, QStringLiteral("Inicialización de Registros de Gasificación"));
        QVERIFY(!cancelEnabled);
        QVERIFY(!enabledAtPresence);
        QVERIFY(rig.model().gasLog(1, 2).empty());
        QCOMPARE(SimRig::bar1()->maximum(), 20);
        QCOMPARE(SimRig::bar1()->value(), 20);
    }

    void clearingRefusedOrUnansweredIsFalse_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("lost");
        QTest::newRow("unknown kind") << 9 << false;
        QTest::newRow("answer lost") << 1 << true;
    }
    // A false result is all the caller gets: neither the refused kind nor the lost answer leaves
    // an error code.
    void clearingRefusedOrUnansweredIsFalse()
    {
        QFETCH(int, kind);
        QFETCH(bool, lost);
        SimRig rig;
        if (lost)
            rig.link->faults().add({.kind = sim::FaultKind::NoAnswer,
                                    .where = {.command = std::uint8_t(command::ClearGasLog)}});
        QVERIFY(!rig.comm->CORVAN_INIT_REG_GAS(std::uint8_t(kind)));
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(0));
        QCOMPARE(SimRig::bar1()->value(), 20);   // the pause runs whatever the answer
    }

    void pendingErrorShowsNoWindow()
    {
        SimRig rig;
        // The link drops in the first exchange, so the detection fails with error 2. The test does
        // not read it yet, because the pending error is what must stop the three transfers.
        rig.link->faults().add({.kind = sim::FaultKind::Disconnect, .where = {.exchange = 1}});
        QVERIFY(!rig.comm->CORVAN_DETECT());
        int shown = 0;
        // Counting the signal shows whether a window was started at all, which a look at the
        // hidden form afterwards could not tell.
        connect(&SimRig::form(), &CorvanCommForm::transferStarting, this, [&] { ++shown; });
        QVERIFY(!rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QVERIFY(!rig.comm->CORVAN_READ_REG_DOSIS(1, 2));
        QVERIFY(!rig.comm->CORVAN_INIT_REG_GAS(1));
        QCOMPARE(shown, 0);
        // The refused transfers leave the first error in place.
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(2));
        // The form outlives this test and the lambda refers to the local counter, so the
        // connection must be gone before the function returns.
        disconnect(&SimRig::form(), nullptr, this, nullptr);
    }
};

QTEST_MAIN(TestTransfers)
#include "test_transfers.moc"
