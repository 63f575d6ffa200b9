// SPDX-License-Identifier: GPL-3.0-or-later
// The seeded fault campaign: downloads against the in-process simulator, each with a seeded
// random mix of the simulator's faults at random exchanges, then the invariants:
//  - the download member returns true with exactly the device's records, or returns false;
//  - the download window, with a device that may go on recording meanwhile, stores nothing and
//    clears nothing, or stores what the device recorded, none twice: cleared, stored + still on
//    the device + recorded after the pair's last header answer = recorded; not cleared (and
//    said so), the device still holds all it recorded;
//  - no exchange waits longer than its time-out.
// Usage: fault_campaign [--seeds N] [--first S] [--quiet]. Every failing seed is printed, so
// `fault_campaign --first S --seeds 1` replays it. The last line is
// "N seeds, F faults injected, K invariant failures"; the exit status is 1 when K > 0.
#include "CellarFixture.h"
#include "IsolatedSettings.h"
#include "PruebaDescarga.h"

#include "class/LibraryState.h"
#include "download/Descarga.h"
#include "exchange/Exchange.h"
#include "progress/CorvanCommForm.h"
#include "sim/SimLink.h"

#include <corvan/CorvanComm.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

using namespace corvan;

namespace {

// How much later than its time-out an exchange may return: the event loop's own latency.
constexpr qint64 kSlackMs = 250;

// The in-process link, timing every exchange against the time-out it was given.
class TimedLink : public sim::SimLink
{
public:
    using SimLink::SimLink;
    qint64 worstOverrunMs = 0;

protected:
    std::optional<frame::Answer> exchange(const frame::Request& request, int timeoutMs) override
    {
        QElapsedTimer clock;
        clock.start();
        auto answer = SimLink::exchange(request, timeoutMs);
        worstOverrunMs = std::max(worstOverrunMs, clock.elapsed() - timeoutMs);
        return answer;
    }
};

struct Rig
{
    std::shared_ptr<sim::VirtualDevice> device = std::make_shared<sim::VirtualDevice>();
    TimedLink* link = nullptr;
    std::unique_ptr<CorvanComm> comm;

    Rig()
    {
        setLinkFactory([this] {
            auto l = std::make_unique<TimedLink>(device);
            link = l.get();
            return l;
        });
        comm = std::make_unique<CorvanComm>();
        device->model().setClockRunning(false);
    }
    ~Rig() { resetLinkFactory(); }

    int sent(std::uint8_t command) const
    {
        int n = 0;
        for (const auto& r : link->sent())
            n += !r.body.isEmpty() && std::uint8_t(r.body.at(0)) == command;
        return n;
    }
    int struck() const
    {
        int n = 0;
        for (std::size_t i = 0; i < device->faults().rules().size(); ++i)
            n += device->faults().struck(i);
        return n;
    }
};

using Random = std::mt19937;

int below(Random& random, int bound)
{
    return bound <= 0 ? 0 : int(random() % std::uint32_t(bound));
}

// A small log: a few records in some of the thirteen pairs.
int fillLog(sim::DeviceModel& model, Random& random)
{
    int records = 0;
    for (int op = 1; op <= 5; ++op) {
        for (int alm = 1; alm <= 3; ++alm) {
            if (!sim::isLogPair(op, alm) || below(random, 3) != 0)
                continue;
            const int n = 1 + below(random, 5);
            for (int i = 0; i < n; ++i) {
                QString code;
                if (alm != 1)
                    code = QStringLiteral("L%1'Ñ").arg(below(random, 100000));
                const QDateTime when = testing::momento(2020, 1, 1, 0, 0, 0).addSecs(below(random, 100000000));
                if (model.addGasRecord(op, alm, testing::registroGas(std::uint8_t(below(random, 256)),
                                                                     below(random, 16), when, code)))
                    ++records;
            }
        }
    }
    return records;
}

// One to four faults at random exchanges of a visit that makes about `exchanges` of them.
void planFaults(sim::FaultPlan& plan, Random& random, int exchanges, bool allowLate)
{
    static const sim::FaultKind kinds[] = {
        sim::FaultKind::NoAnswer,  sim::FaultKind::WrongCode,   sim::FaultKind::Corrupt,
        sim::FaultKind::Short,     sim::FaultKind::ShortData,   sim::FaultKind::WrongPair,
        sim::FaultKind::WrongRecord, sim::FaultKind::NoRecord,  sim::FaultKind::StrayStart,
        sim::FaultKind::Duplicate, sim::FaultKind::Slow,        sim::FaultKind::Disconnect,
    };
    plan.clear();
    plan.setSeed(random());
    const int count = 1 + below(random, 4);
    bool late = false;
    for (int i = 0; i < count; ++i) {
        sim::FaultRule rule;
        rule.kind = kinds[below(random, int(std::size(kinds)))];
        rule.where.exchange = 1 + below(random, exchanges);
        // Disconnects are rarer: they end a visit at once.
        if (rule.kind == sim::FaultKind::Disconnect && below(random, 3) != 0)
            rule.kind = sim::FaultKind::NoAnswer;
        if (rule.kind == sim::FaultKind::WrongCode && below(random, 2) == 0)
            rule.code = 127;   // a refusal
        if (rule.kind == sim::FaultKind::Slow) {
            // Late (past the 2 s time-out) at most once a visit, and only when allowed: each
            // costs a whole time-out.
            late = !late && allowLate;
            rule.delayMs = late ? 2300 : 30;
        }
        plan.add(rule);
    }
}

struct Outcome
{
    int faults = 0;
    QStringList failures;
};

// The member alone: true with exactly the device's log, or false.
void memberRun(std::uint32_t seed, Outcome& out)
{
    Random random(seed);
    Rig rig;
    fillLog(rig.device->model(), random);
    const int records = [&] {
        int n = 0;
        for (int op = 1; op <= 5; ++op)
            for (int alm = 1; alm <= 3; ++alm)
                if (sim::isLogPair(op, alm))
                    n += int(rig.device->model().gasLog(op, alm).size());
        return n;
    }();
    planFaults(rig.device->faults(), random, 26 + records, below(random, 10) == 0);
    const bool ok = rig.comm->CORVAN_DOWNLOAD_REG_GAS();
    (void)rig.comm->CODIGO_ERROR();
    out.faults += rig.struck();
    if (rig.link->worstOverrunMs > kSlackMs)
        out.failures << QStringLiteral("member: an exchange waited %1 ms past its time-out")
                            .arg(rig.link->worstOverrunMs);
    if (!ok)
        return;
    const sim::DeviceModel& model = rig.device->model();
    for (int op = 1; op <= 5; ++op) {
        for (int alm = 1; alm <= 3; ++alm) {
            if (!sim::isLogPair(op, alm))
                continue;
            const auto& log = model.gasLog(op, alm);
            if (rig.comm->GET_REG_GAS_TOTAL(std::uint8_t(op), std::uint8_t(alm)) != int(log.size())) {
                out.failures << QStringLiteral("member: true, but pair (%1,%2) counts %3 of %4 records")
                                    .arg(op).arg(alm)
                                    .arg(rig.comm->GET_REG_GAS_TOTAL(std::uint8_t(op), std::uint8_t(alm)))
                                    .arg(log.size());
                continue;
            }
            for (int k = 0; k < int(log.size()); ++k) {
                const auto got = rig.comm->GET_REG_GAS(std::uint8_t(op), std::uint8_t(alm), k);
                const sim::GasRecord& want = log[std::size_t(k)];
                const float grams = op == 3 ? float(want.dose) : float(want.dose) / 10.0f;
                const bool same = got && got->gramos == grams && got->operador == want.operatorNumber + 1
                    && sim::DeviceModel::secondsSince2000(got->reloj) == want.seconds
                    && (alm == 1 || got->codigo == sim::codeToText(want.code));
                if (!same)
                    out.failures << QStringLiteral("member: true, but record %1 of (%2,%3) differs")
                                        .arg(k).arg(op).arg(alm);
            }
        }
    }
}

// The nine pairs the cellar keeps, as rows a download would store, in one comparable form.
QStringList asRows(const sim::DeviceModel& model)
{
    QStringList rows = testing::describir(testing::filasEsperadas(model, 0));
    rows.sort();
    return rows;
}

// Every row the cellar holds, of every download, in the same form.
QStringList storedRows(db::Database& cellar)
{
    QList<db::Aplicacion> all;
    for (int id = 1, n = testing::countRows(cellar, QStringLiteral("Descargas")); id <= n; ++id)
        all += testing::filasGuardadas(cellar, id);
    for (db::Aplicacion& a : all)
        a.idDescarga = 0;
    QStringList rows = testing::describir(all);
    rows.sort();
    return rows;
}

// The download window on a fresh cellar, with a device that may go on recording while it is
// downloaded (a new application at some of its exchanges, in the nine pairs the cellar keeps).
// Either nothing is stored and nothing cleared, or:
//  - not cleared: the device still holds every application it recorded, and what is stored is
//    some of them, none twice;
//  - cleared: stored + still on the device + erased in the clearing's window (after the pair's
//    last header answer) = recorded, to the application.
void windowRun(std::uint32_t seed, Outcome& out)
{
    Random random(seed ^ 0x9E3779B9u);
    QTemporaryDir dir;
    db::Database cellar;
    if (testing::newCellar(dir, cellar).isEmpty()) {
        out.failures << QStringLiteral("window: no cellar could be made");
        return;
    }
    Rig rig;
    const int records = fillLog(rig.device->model(), random);
    planFaults(rig.device->faults(), random, 30 + records, below(random, 10) == 0);
    // What the device records, kept apart from what it holds.
    sim::DeviceModel recorded;
    for (int op = 1; op <= 3; ++op)
        for (int alm = 1; alm <= 3; ++alm)
            for (const sim::GasRecord& r : rig.device->model().gasLog(op, alm))
                recorded.addGasRecord(op, alm, r);
    // Those recorded during a record's exchange: never in the clearing's window, since a look
    // at the headers always follows the last record asked.
    std::vector<std::pair<int, sim::GasRecord>> duringRecords;
    const bool recording = below(random, 2) == 0;
    if (recording) {
        Random draws(random());
        for (const std::uint8_t command : {command::GasHeader, command::GasRecord}) {
            sim::RequestMatch any;
            any.command = command;
            rig.link->addHook(any, [&rig, &recorded, &duringRecords, draws, command](const frame::Request&) mutable {
                if (below(draws, 3) != 0)
                    return;
                const int op = 1 + below(draws, 3);
                const int alm = 1 + below(draws, 3);
                const QString code = alm == 1 ? QString() : QStringLiteral("N%1").arg(below(draws, 100000));
                const sim::GasRecord r = testing::registroGas(
                    std::uint8_t(below(draws, 256)), below(draws, 16),
                    testing::momento(2021, 1, 1, 0, 0, 0).addSecs(below(draws, 100000000)), code);
                if (!rig.device->model().addGasRecord(op, alm, r))
                    return;
                recorded.addGasRecord(op, alm, rig.device->model().gasLog(op, alm).back());
                if (command == command::GasRecord)
                    duringRecords.emplace_back(op * 10 + alm, rig.device->model().gasLog(op, alm).back());
            });
        }
    }
    QString boxes;
    {
        testing::Vigilante watcher;
        download::Descarga::abrir(nullptr, *rig.comm, cellar);
        boxes = watcher.cajas.texts().join(QStringLiteral(" | "));
    }
    out.faults += rig.struck();
    if (rig.link->worstOverrunMs > kSlackMs)
        out.failures << QStringLiteral("window: an exchange waited %1 ms past its time-out")
                            .arg(rig.link->worstOverrunMs);
    const int clearings = rig.sent(command::ClearGasLog);
    const QStringList stored = storedRows(cellar);
    const QStringList onDevice = asRows(rig.device->model());
    const QStringList all = asRows(recorded);
    if (testing::countRows(cellar, QStringLiteral("Descargas")) == 0) {
        if (!stored.isEmpty() || clearings != 0)
            out.failures << QStringLiteral("window: nothing of the download stored, yet %1 rows and %2 "
                                           "clearings (boxes: %3)").arg(stored.size()).arg(clearings).arg(boxes);
        return;
    }
    if (clearings == 0) {
        // Not cleared: the device lost nothing, and every stored row is one it recorded, once.
        QStringList left = all;
        bool sub = true;
        for (const QString& row : stored)
            sub = left.removeOne(row) && sub;
        if (onDevice != all || !sub)
            out.failures << QStringLiteral("window: not cleared, yet the device holds %1 of %2 recorded and "
                                           "%3 rows are stored (boxes: %4)")
                                .arg(onDevice.size()).arg(all.size()).arg(stored.size()).arg(boxes);
        const bool told = boxes.contains(QStringLiteral("no se ha borrado"), Qt::CaseInsensitive)
            || boxes.contains(QStringLiteral("no ha confirmado el borrado"));
        if (!told)
            out.failures << QStringLiteral("window: stored, but no clearing sent nor that told "
                                           "(boxes: %1)").arg(boxes);
        return;
    }
    // Cleared: every recorded application is stored, still on the device, or was recorded
    // after its pair's last header answer (the window no host can close).
    sim::DeviceModel erased;
    for (const auto& e : rig.device->model().erasedUnseen()) {
        erased.addGasRecord(e.mode, e.storage, e.record);
        const std::pair<int, sim::GasRecord> which{e.mode * 10 + e.storage, e.record};
        if (std::find(duringRecords.begin(), duringRecords.end(), which) != duringRecords.end())
            out.failures << QStringLiteral("window: an application recorded while a record was read was "
                                           "erased unstored, in pair (%1,%2)").arg(e.mode).arg(e.storage);
    }
    QStringList accounted = stored + onDevice + asRows(erased);
    accounted.sort();
    if (accounted != all)
        out.failures << QStringLiteral("window: %1 recorded, but %2 stored + %3 on the device + %4 in the "
                                       "clearing's window (boxes: %5)")
                            .arg(all.size()).arg(stored.size()).arg(onDevice.size())
                            .arg(rig.device->model().erasedUnseen().size()).arg(boxes);
}

} // namespace

// The offscreen platform's notes on every window shown would bury the campaign's own lines.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg && text.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    int seeds = 100;
    std::uint32_t first = 1;
    bool quiet = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seeds") && i + 1 < args.size())
            seeds = args[++i].toInt();
        else if (args[i] == QLatin1String("--first") && i + 1 < args.size())
            first = args[++i].toUInt();
        else if (args[i] == QLatin1String("--quiet"))
            quiet = true;
        else {
            std::fprintf(stderr, "usage: fault_campaign [--seeds N] [--first S] [--quiet]\n");
            return 2;
        }
    }
    testing::IsolatedSettings settings;
    if (!settings.valid())
        return 2;
    CorvanCommForm::setClearingPause(1);

    int faults = 0;
    int failures = 0;
    for (int i = 0; i < seeds; ++i) {
        const std::uint32_t seed = first + std::uint32_t(i);
        Outcome out;
        memberRun(seed, out);
        windowRun(seed, out);
        faults += out.faults;
        failures += int(out.failures.size());
        for (const QString& f : out.failures)
            std::printf("seed %u: %s\n", seed, qPrintable(f));
        if (!quiet && (i + 1) % 100 == 0)
            std::fprintf(stderr, "%d seeds done\n", i + 1);
        std::fflush(stdout);
    }
    std::printf("%d seeds, %d faults injected, %d invariant failures\n", seeds, faults, failures);
    return failures == 0 ? 0 : 1;
}
