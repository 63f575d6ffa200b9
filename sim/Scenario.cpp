// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <random>

namespace corvan::sim {

namespace {

// Turns a JSON scenario into a DeviceModel and a FaultPlan, and hands both to a device once the
// whole text has been read. Small converters check the type and range of one value, section
// readers walk the lists and objects and feed the model, and generators fill tables and logs from
// a seed. A path such as lots.1[0].code is passed down through the calls, so that a failure thrown
// as Invalid names its entry. parseFaultRule and loadScenario catch it and turn it into their
// error text. The tables must be read before the gas log, which may draw codes from them.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Thrown inside this file only, so that a deep entry can fail with its own path.
struct Invalid
{
    // The complete text for the user, path and reason together; the catching functions copy it
    // into error unchanged.
    QString message;
};

// Being noreturn, it lets a converter test its value, call this and then use the value without an
// else branch.
[[noreturn]] void fail(const QString& where, const QString& what)
{
    throw Invalid{where + QStringLiteral(": ") + what};
}

// Refuses names outside the allowed set, so a misspelled optional entry is reported instead of
// quietly leaving its default in force.
void onlyKeys(const QJsonObject& object, const QString& where, const QSet<QString>& allowed)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allowed.contains(it.key()))
            fail(where, QStringLiteral("unknown entry \"%1\"").arg(it.key()));
    }
}

// A missing entry arrives as an undefined value, which is not a string, so required texts need no
// separate test for presence. JSON null fails the same way.
QString text(const QJsonValue& value, const QString& where)
{
    if (!value.isString())
        fail(where, QStringLiteral("a text is expected"));
    return value.toString();
}

// JSON numbers arrive as doubles. A value that is missing or not a number becomes NaN and fails
// isDouble, and 1.5 fails because its floor is 1. The range is tested before the conversion, since
// converting a double that does not fit the integer type is undefined. Both bounds are inclusive.
qint64 integer(const QJsonValue& value, const QString& where, qint64 low, qint64 high)
{
    const double d = value.toDouble(std::nan(""));
    if (!value.isDouble() || std::floor(d) != d || d < double(low) || d > double(high))
        fail(where, QStringLiteral("a whole number from %1 to %2 is expected").arg(low).arg(high));
    return qint64(d);
}

QJsonObject object(const QJsonValue& value, const QString& where)
{
    if (!value.isObject())
        fail(where, QStringLiteral("an object is expected"));
    return value.toObject();
}

QJsonArray array(const QJsonValue& value, const QString& where)
{
    if (!value.isArray())
        fail(where, QStringLiteral("a list is expected"));
    return value.toArray();
}

// Extends a path by a name: "lots" and "1" give "lots.1". An empty path gives the name alone,
// without a leading dot.
QString at(const QString& where, const QString& key)
{
    return where.isEmpty() ? key : where + QLatin1Char('.') + key;
}

// Extends a path by a list position counted from 0: "lots.1" and 0 give "lots.1[0]".
QString at(const QString& where, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(where).arg(index);
}

QDateTime time(const QJsonValue& value, const QString& where)
{
    QDateTime t = QDateTime::fromString(text(value, where), kTimeFormat);
    if (!t.isValid())
        fail(where, QStringLiteral("a time \"yyyy-MM-dd HH:mm:ss\" is expected"));
    // fromString yields local time. The same date and time are labelled UTC here rather than
    // converted, so that a scenario does not shift with the time zone of the computer it runs on.
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

std::uint32_t seconds(const QJsonValue& value, const QString& where)
{
    const QDateTime t = time(value, where);
    // The difference is taken in 64 bits, so a time before the model's zero shows as negative and
    // one past the counter as too large. Narrowing first would wrap both into plausible times.
    const qint64 s = DeviceModel::fromSecondsSince2000(0).secsTo(t);
    if (s < 0 || s > qint64(UINT32_MAX))
        fail(where, QStringLiteral("the device counts times from 2000-01-01 00:00:00 only"));
    return std::uint32_t(s);
}

// The mode decides how the text is read: mode 3 takes whole grams up to 255, the other modes
// tenths of a gram up to 25.5. Each caller must therefore pass the mode its record belongs to.
std::uint8_t dose(const QJsonValue& value, const QString& where, int mode)
{
    const auto byte = doseFromText(mode, text(value, where));
    if (!byte) {
        fail(where, mode == 3 ? QStringLiteral("a dose of whole grams 0-255 (\"125\") is expected")
                              : QStringLiteral("a dose of 0.0-25.5 g (\"12.5\") is expected"));
    }
    return *byte;
}

Code code(const QJsonValue& value, const QString& where)
{
    const auto bytes = codeFromText(text(value, where));
    if (!bytes)
        fail(where, QStringLiteral("a code of at most ten Windows-1252 characters is expected"));
    return *bytes;
}

// Accepts one digit only, so "0", "6" and "01" are refused. Callers can use the result as a mode
// without a further range check.
int modeKey(const QString& key, const QString& where)
{
    static const QRegularExpression form(QStringLiteral("^[1-5]$"));
    if (!form.match(key).hasMatch())
        fail(at(where, key), QStringLiteral("an operation mode \"1\" to \"5\" is expected"));
    return key.toInt();
}

// --- generators ------------------------------------------------------------------------------

// A scenario's compact form: {"generate": count, "seed": n, ...}.
bool isGenerator(const QJsonValue& value)
{
    // Tells the compact form from a written list. An object without "generate" is not taken for a
    // generator; it goes on to array() and fails there as not being a list.
    return value.isObject() && value.toObject().contains(QStringLiteral("generate"));
}

// The values of one generated table or log come from one Draws in a fixed order, so a seed
// reproduces the same records on every platform. Adding, dropping or reordering a draw changes the
// records that follow for existing seeds. The bound given to below() is a divisor and must not be
// 0; the result runs from 0 to bound - 1.
class Draws
{
public:
    explicit Draws(std::uint32_t seed) : generator_(seed) {}
    // mt19937's sequence is fixed by the standard; a distribution's is not.
    std::uint32_t below(std::uint32_t bound) { return std::uint32_t(generator_() % bound); }

private:
    std::mt19937 generator_;
};

std::uint8_t generatedDose(Draws& draws)
{
    // below(231) gives 0 to 230, so the byte lies between 20 and 250 and cannot overflow: 2.0 to
    // 25.0 g where doses count tenths, 20 to 250 g in mode 3.
    return std::uint8_t(20 + draws.below(231));
}

Code lotCode(int n)
{
    // Zeros are added on the left up to the code size: with ten characters, 1 becomes
    // "000000LOT1". The optional is dereferenced unchecked, which relies on n being small enough
    // for the text to fit.
    return *codeFromText(QStringLiteral("LOT%1").arg(n).rightJustified(kCodeSize, QLatin1Char('0')));
}

Code barrelCode(int n)
{
    // Padded like the lot codes but without letters: with ten characters, 12 becomes "0000000012".
    return *codeFromText(QString::number(n).rightJustified(kCodeSize, QLatin1Char('0')));
}

// An entry of a generator, or its default.
QJsonValue option(const QJsonObject& generator, const char* key, const QJsonValue& fallback)
{
    // Only a missing entry takes the fallback. JSON null is a value of its own and goes on to the
    // converter, which refuses it. The fallback passes through the same converter as a given
    // value, so it must be valid too.
    const QJsonValue v = generator.value(QLatin1String(key));
    return v.isUndefined() ? fallback : v;
}

void generateTable(DeviceModel& model, int mode, int storage, const QJsonObject& generator,
                   const QString& where)
{
    onlyKeys(generator, where, {QStringLiteral("generate"), QStringLiteral("seed")});
    // "generate" is required, since integer() refuses a missing value; 0 is allowed and adds no
    // records.
    const int count = int(integer(generator.value(QStringLiteral("generate")),
                                  at(where, QStringLiteral("generate")), 0, kTableCapacity));
    // Without a seed the draws start from 1, so two lot tables generated without one begin with
    // the same records, whatever their modes.
    Draws draws(std::uint32_t(integer(option(generator, "seed", 1), at(where, QStringLiteral("seed")),
                                      0, UINT32_MAX)));
    for (int i = 0; i < count; ++i) {
        TableRecord r;
        // The number counts up from 1 and is not drawn, so the codes within one table differ from
        // each other.
        r.code = storage == 2 ? lotCode(i + 1) : barrelCode(i + 1);
        r.dose = generatedDose(draws);
        if (storage == 2) {
            r.total = std::uint16_t(1 + draws.below(60));
            // The bound is one above total, so the result runs from 0 to total inclusive: a total
            // of 60 draws from 0 to 60. It also keeps the bound above 0.
            r.parcialGas = std::uint16_t(draws.below(r.total + 1u));
        }
        model.addTableRecord(mode, storage, r);
    }
}

void generateLog(DeviceModel& model, int mode, int storage, const QJsonObject& generator,
                 const QString& where)
{
    onlyKeys(generator, where, {QStringLiteral("generate"), QStringLiteral("seed"),
                                QStringLiteral("from"), QStringLiteral("every")});
    const int count = int(integer(generator.value(QStringLiteral("generate")),
                                  at(where, QStringLiteral("generate")), 0, kLogCapacity));
    Draws draws(std::uint32_t(integer(option(generator, "seed", 1), at(where, QStringLiteral("seed")),
                                      0, UINT32_MAX)));
    std::uint32_t t = seconds(option(generator, "from", QStringLiteral("2009-01-01 08:00:00")),
                              at(where, QStringLiteral("from")));
    // The lower limit of 1 keeps the bound 2 * every - 1 below at 1 or more, and the upper limit
    // of 86400 keeps it at 172799 at most, far from overflow.
    const auto every = std::uint32_t(integer(option(generator, "every", 60),
                                             at(where, QStringLiteral("every")), 1, 86400));
    // Codes come from the mode's own table when it has records, as on a device in use.
    const auto& table = model.table(mode, storage);
    for (int i = 0; i < count; ++i) {
        GasRecord r;
        r.dose = generatedDose(draws);
        // Drawn as the stored number 0 to 15, so the subtraction readGasLog applies to written
        // records has no place here.
        r.operatorNumber = std::uint8_t(draws.below(16));
        r.seconds = t;
        // Records of storage 1 carry no code and skip this draw, so the same seed gives them other
        // doses and times than the other storages from the second record on.
        if (storage != 1) {
            // The draw is an index from 0, within the table if it has records. With an empty table
            // it runs from 0 to 998, and codes numbered 1 to 999 are made up instead.
            const int n = int(draws.below(table.empty() ? 999 : std::uint32_t(table.size())));
            r.code = !table.empty() ? table[n].code : storage == 2 ? lotCode(n + 1) : barrelCode(n + 1);
        }
        model.addGasRecord(mode, storage, r);
        // The step is at least 1, so each record is later than the one before. With every = 60 it
        // lies between 1 and 119 seconds.
        const std::uint32_t step = 1 + draws.below(2 * every - 1);   // averages `every`
        // Tested by subtraction before adding, because the unsigned sum would wrap round to an
        // early time instead of showing as too large.
        if (t > UINT32_MAX - step)
            fail(where, QStringLiteral("the records' times run past the device's seconds counter"));
        t += step;
    }
}

// --- sections --------------------------------------------------------------------------------

void readIdentity(DeviceModel& model, const QJsonValue& value)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QString id = text(value, QStringLiteral("identity"));
    const auto m = form.match(id);
    if (!m.hasMatch())
        fail(QStringLiteral("identity"), QStringLiteral("four digits, \"-\", two digits are expected"));
    DeviceModel::Identity digits;
    const QString all = m.captured(1) + m.captured(2);
    for (int i = 0; i < 6; ++i)
        digits[i] = std::uint8_t(all.at(i).unicode() - u'0');
    model.setIdentity(digits);
}

void readFirmware(DeviceModel& model, const QJsonValue& value)
{
    // As the program shows it: each byte in hexadecimal digits, "10.2" is 0x10 0x02.
    static const QRegularExpression form(QStringLiteral("^([0-9A-Fa-f]{1,2})\\.([0-9A-Fa-f]{1,2})$"));
    const auto m = form.match(text(value, QStringLiteral("firmware")));
    if (!m.hasMatch())
        fail(QStringLiteral("firmware"), QStringLiteral("\"major.minor\" in hexadecimal digits is expected"));
    // One or two hexadecimal digits fit a byte, so neither conversion can fail or be cut off.
    model.setFirmware({std::uint8_t(m.captured(1).toUInt(nullptr, 16)),
                       std::uint8_t(m.captured(2).toUInt(nullptr, 16))});
}

void readKeys(DeviceModel& model, const QJsonValue& value)
{
    const QString where = QStringLiteral("keys");
    const QJsonArray keys = array(value, where);
    if (keys.size() > kKeys)
        fail(where, QStringLiteral("the device holds sixteen keys"));
    // The position in the list is the key's number, from 0. A shorter list leaves the remaining
    // keys as the new model has them.
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (!model.setKey(int(k), text(keys[k], at(where, k))))
            fail(at(where, k), QStringLiteral("a key of four digits is expected"));
    }
}

void readMemoryDoses(DeviceModel& model, const QJsonValue& value)
{
    const QString where = QStringLiteral("memoryDoses");
    const QJsonObject modes = object(value, where);
    for (auto it = modes.begin(); it != modes.end(); ++it) {
        const int mode = modeKey(it.key(), where);
        const QString here = at(where, it.key());
        const QJsonArray doses = array(it.value(), here);
        // This limit also guards the indexing of the fixed array below.
        if (doses.size() > kMemoryDoses)
            fail(here, QStringLiteral("a mode has ten memory doses"));
        // Starts as zeros, so a list of fewer than ten doses leaves the rest of that mode at 0.
        // Modes that are not named are not touched.
        DeviceModel::MemoryDoses bytes{};
        for (qsizetype i = 0; i < doses.size(); ++i)
            bytes[i] = dose(doses[i], at(here, i), mode);
        model.setMemoryDoses(mode, bytes);
    }
}

// Serves both kinds of table: storage 2 is read from "lots", any other storage from "barrels".
// Each mode may hold either a written list or a generator.
void readTables(DeviceModel& model, const QJsonValue& value, int storage)
{
    const QString where = storage == 2 ? QStringLiteral("lots") : QStringLiteral("barrels");
    const QJsonObject modes = object(value, where);
    for (auto it = modes.begin(); it != modes.end(); ++it) {
        const int mode = modeKey(it.key(), where);
        const QString here = at(where, it.key());
        if (isGenerator(it.value())) {
            generateTable(model, mode, storage, it.value().toObject(), here);
            continue;
        }
        const QJsonArray records = array(it.value(), here);
        if (records.size() > kTableCapacity)
            fail(here, QStringLiteral("a table holds at most 251 records"));
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QString rw = at(here, i);
            const QJsonObject o = object(records[i], rw);
            // The two counts belong to lots alone; in a barrel record they are refused as unknown
            // entries.
            if (storage == 2) {
                onlyKeys(o, rw, {QStringLiteral("code"), QStringLiteral("dose"),
                                 QStringLiteral("total"), QStringLiteral("parcial_gas")});
            } else {
                onlyKeys(o, rw, {QStringLiteral("code"), QStringLiteral("dose")});
            }
            TableRecord r;
            r.code = code(o.value(QStringLiteral("code")), at(rw, QStringLiteral("code")));
            r.dose = dose(o.value(QStringLiteral("dose")), at(rw, QStringLiteral("dose")), mode);
            if (storage == 2) {
                // A missing count becomes 0, whereas code and dose are required because their
                // converters refuse a missing value.
                const auto count = [&](const char* key) {
                    const QJsonValue v = o.value(QLatin1String(key));
                    return v.isUndefined() ? std::uint16_t(0)
                                           : std::uint16_t(integer(v, at(rw, QLatin1String(key)), 0, 65535));
                };
                r.total = count("total");
                r.parcialGas = count("parcial_gas");
            }
            model.addTableRecord(mode, storage, r);
        }
    }
}

void readGasLog(DeviceModel& model, const QJsonValue& value)
{
    static const QRegularExpression pairForm(QStringLiteral("^([1-5]),([1-3])$"));
    const QString where = QStringLiteral("gasLog");
    const QJsonObject pairs = object(value, where);
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        // The key is quoted in the path because it contains a comma, as in gasLog."1,2"[0].
        const QString here = QStringLiteral("%1.\"%2\"").arg(where, it.key());
        const auto m = pairForm.match(it.key());
        // A key of the wrong form becomes the pair 0, 0, so that isLogPair refuses it with the
        // same message as a well-formed pair that has no log. The pattern alone admits 15
        // combinations.
        const int mode = m.hasMatch() ? m.captured(1).toInt() : 0;
        const int storage = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (!isLogPair(mode, storage))
            fail(here, QStringLiteral("one of the 13 pairs \"mode,storage\" is expected"));
        if (isGenerator(it.value())) {
            generateLog(model, mode, storage, it.value().toObject(), here);
            continue;
        }
        const QJsonArray records = array(it.value(), here);
        if (records.size() > kLogCapacity)
            fail(here, QStringLiteral("a pair's log holds at most 1001 records"));
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QString rw = at(here, i);
            const QJsonObject o = object(records[i], rw);
            QSet<QString> allowed{QStringLiteral("dose"), QStringLiteral("operator"),
                                  QStringLiteral("time")};
            // With storage 1 a code is an unknown entry. With the others it is both allowed and
            // required, as code() refuses a missing value.
            if (storage != 1)
                allowed.insert(QStringLiteral("code"));
            onlyKeys(o, rw, allowed);
            GasRecord r;
            r.dose = dose(o.value(QStringLiteral("dose")), at(rw, QStringLiteral("dose")), mode);
            // Operators are numbered 1-16 as users see them; the device stores 0-15.
            r.operatorNumber = std::uint8_t(integer(o.value(QStringLiteral("operator")),
                                                    at(rw, QStringLiteral("operator")), 1, 16) - 1);
            r.seconds = seconds(o.value(QStringLiteral("time")), at(rw, QStringLiteral("time")));
            if (storage != 1)
                r.code = code(o.value(QStringLiteral("code")), at(rw, QStringLiteral("code")));
            model.addGasRecord(mode, storage, r);
        }
    }
}

void readFaults(FaultPlan& plan, const QJsonValue& value)
{
    const QString where = QStringLiteral("faults");
    const QJsonArray rules = array(value, where);
    for (qsizetype i = 0; i < rules.size(); ++i) {
        FaultRule rule;
        QString error;
        // Goes through parseFaultRule so that the rule's own message can be given its place in the
        // list: "kind: ..." becomes "faults[0]: kind: ...". Rules join the plan in the order they
        // are listed.
        if (!parseFaultRule(object(rules[i], at(where, i)), rule, error))
            fail(at(where, i), error);
        plan.add(rule);
    }
}

// Paths in its messages start at the rule itself, because a rule may stand alone; readFaults puts
// the list position in front.
void parseRule(const QJsonObject& o, FaultRule& rule)
{
    const QString none;
    onlyKeys(o, none, {QStringLiteral("kind"), QStringLiteral("exchange"), QStringLiteral("after"),
                       QStringLiteral("command"), QStringLiteral("mode"), QStringLiteral("storage"),
                       QStringLiteral("record"), QStringLiteral("times"), QStringLiteral("chance"),
                       QStringLiteral("delayMs"), QStringLiteral("code"), QStringLiteral("keep")});
    const auto kind = faultKindFromName(text(o.value(QStringLiteral("kind")), QStringLiteral("kind")));
    if (!kind) {
        fail(QStringLiteral("kind"), QStringLiteral("one of noAnswer, wrongCode, corrupt, short, "
                                                    "disconnect, slow, shortData, wrongPair, "
                                                    "wrongRecord, noRecord, strayStart, "
                                                    "duplicate is expected"));
    }
    // Begins from a default rule, so entries that are absent keep the defaults of FaultRule
    // whatever the caller passed in.
    rule = FaultRule{};
    rule.kind = *kind;
    // Separates an absent entry, which gives no value, from a wrong one, which fails. The tests
    // below ask whether a value is there, so an explicit 0 is still applied.
    const auto optional = [&](const char* key, qint64 low, qint64 high) -> std::optional<qint64> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return std::nullopt;
        return integer(v, QLatin1String(key), low, high);
    };
    // Exchanges are counted from 1, the number SimLink gives a device's first request, while
    // "after" may be 0.
    if (auto v = optional("exchange", 1, INT_MAX))
        rule.where.exchange = int(*v);
    if (auto v = optional("after", 0, INT_MAX))
        rule.where.after = int(*v);
    if (auto v = optional("command", 0, 255))
        rule.where.command = std::uint8_t(*v);
    // Mode and storage take any byte, not just 1 to 5 and 1 to 3, so a rule can also match a
    // request with values outside the usual pairs.
    if (auto v = optional("mode", 0, 255))
        rule.where.mode = std::uint8_t(*v);
    if (auto v = optional("storage", 0, 255))
        rule.where.storage = std::uint8_t(*v);
    if (auto v = optional("record", 0, 65535))
        rule.where.record = int(*v);
    const QJsonValue times = o.value(QStringLiteral("times"));
    // "times" is either the text "always" or a count from 1. Any other text falls through to
    // integer() and fails there.
    if (times == QJsonValue(QStringLiteral("always")))
        rule.times = kAlways;
    else if (!times.isUndefined())
        rule.times = int(integer(times, QStringLiteral("times"), 1, INT_MAX));
    const QJsonValue chance = o.value(QStringLiteral("chance"));
    if (!chance.isUndefined()) {
        if (!chance.isDouble() || chance.toDouble() < 0.0 || chance.toDouble() > 1.0)
            fail(QStringLiteral("chance"), QStringLiteral("a number from 0 to 1 is expected"));
        rule.chance = chance.toDouble();
    }
    // Any kind may carry a delay, up to ten minutes, but only a slow answer must have one.
    if (auto v = optional("delayMs", 0, 600000))
        rule.delayMs = int(*v);
    else if (rule.kind == FaultKind::Slow)
        fail(QStringLiteral("delayMs"), QStringLiteral("a slow answer needs its delay"));
    if (auto v = optional("code", 0, 255))
        rule.code = std::uint8_t(*v);
    if (auto v = optional("keep", 0, 65535))
        rule.keep = int(*v);
}

// Sections are applied in the order written here, not in the order of the JSON text. Each is
// optional, and a missing one leaves the model or plan as it was constructed.
void parseScenario(const QJsonObject& root, DeviceModel& model, FaultPlan& plan)
{
    onlyKeys(root, QStringLiteral("scenario"),
             {QStringLiteral("identity"), QStringLiteral("firmware"), QStringLiteral("clock"),
              QStringLiteral("clockRuns"), QStringLiteral("sequence"), QStringLiteral("keys"),
              QStringLiteral("memoryDoses"), QStringLiteral("lots"), QStringLiteral("barrels"),
              QStringLiteral("gasLog"), QStringLiteral("seed"), QStringLiteral("faults")});
    // Tests for presence only: an entry set to null counts as present and is refused by its
    // reader.
    const auto has = [&](const char* key) { return root.contains(QLatin1String(key)); };
    const auto value = [&](const char* key) { return root.value(QLatin1String(key)); };
    if (has("identity"))
        readIdentity(model, value("identity"));
    if (has("firmware"))
        readFirmware(model, value("firmware"));
    // time() checks the form of the text and setClock the range the device can hold, so a
    // well-formed date can still fail here.
    if (has("clock") && !model.setClock(time(value("clock"), QStringLiteral("clock"))))
        fail(QStringLiteral("clock"), QStringLiteral("the device clock holds 2000 to 2099 only"));
    if (has("clockRuns")) {
        if (!value("clockRuns").isBool())
            fail(QStringLiteral("clockRuns"), QStringLiteral("true or false is expected"));
        model.setClockRunning(value("clockRuns").toBool());
    }
    if (has("sequence"))
        model.setNextSequence(std::uint8_t(integer(value("sequence"), QStringLiteral("sequence"), 0, 255)));
    if (has("keys"))
        readKeys(model, value("keys"));
    if (has("memoryDoses"))
        readMemoryDoses(model, value("memoryDoses"));
    // Tables before the log: generated log records take their codes from them.
    if (has("lots"))
        readTables(model, value("lots"), 2);
    if (has("barrels"))
        readTables(model, value("barrels"), 3);
    if (has("gasLog"))
        readGasLog(model, value("gasLog"));
    // This seed belongs to the fault plan. Generated tables and logs have seeds of their own and
    // do not change with it.
    if (has("seed"))
        plan.setSeed(std::uint32_t(integer(value("seed"), QStringLiteral("seed"), 0, UINT32_MAX)));
    if (has("faults"))
        readFaults(plan, value("faults"));
}

} // namespace

bool parseFaultRule(const QJsonObject& object, FaultRule& rule, QString& error)
{
    try {
        // Parsed into a local first, so the caller's rule keeps its old content on failure.
        FaultRule parsed;
        parseRule(object, parsed);
        rule = parsed;
        return true;
    } catch (const Invalid& invalid) {
        error = invalid.message;
        return false;
    }
}

bool loadScenario(const QByteArray& json, VirtualDevice& device, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // fromJson gives a null document when the text cannot be parsed, and only then are the offset
    // and message of parseError meaningful.
    if (document.isNull()) {
        error = QStringLiteral("not JSON at offset %1: %2")
                    .arg(parseError.offset).arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("scenario: an object is expected");
        return false;
    }
    // Reading starts from a newly constructed model and plan, so nothing of the device's earlier
    // state mixes with the scenario's.
    DeviceModel model;
    FaultPlan plan;
    try {
        parseScenario(document.object(), model, plan);
    } catch (const Invalid& invalid) {
        error = invalid.message;
        return false;
    }
    // Reached only when every section was accepted. Model and plan are assigned together, so the
    // device does not get one without the other after a bad entry.
    device.model() = model;
    device.faults() = plan;
    return true;
}

bool loadScenarioFile(const QString& path, VirtualDevice& device, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (!loadScenario(file.readAll(), device, error)) {
        // Puts the file in front of the entry's path, as in "demo.json: clock: ...". Both texts go
        // into one arg() call, so a percent sign in the path is not taken for a placeholder.
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

} // namespace corvan::sim
