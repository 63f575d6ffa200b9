// SPDX-License-Identifier: LGPL-2.1-or-later
#include "corvan/CorvanComm.h"

#include "class/LibraryState.h"
#include "transfer/Transfers.h"
#include "codecs/Codecs.h"
#include "exchange/Exchange.h"
#include "exchange/FrameTrace.h"

#include <algorithm>
#include <utility>

namespace {

using namespace corvan;

static_assert(codigo_error::Ninguno == error::None && codigo_error::Argumentos == error::Arguments
              && codigo_error::Comunicacion == error::Communication
              && codigo_error::Datos == error::Data && codigo_error::Cancelado == error::Cancelled);

// Answer of the text getters when the mode, the storage, the index or the kind asked for does not
// exist. It is a plain text like the others, so a caller has to compare against it before using
// the value.
const QString kNoData = QStringLiteral("No data");

// A member that finds the link in use by another member (a timer fired during a wait) fails
// without touching the port and without recording an error of its own.
bool linkFree(const LibraryState& s)
{
    // The count belongs to the calling thread's state. Members test it before taking their own
    // LinkUse, since the LinkUse raises the count and would make the test fail.
    return s.linkUsers == 0;
}

// Cycle of the single-exchange members whose refused BeginRequest records nothing and whose
// answer with another code leaves the error code alone.
bool simpleExchange(LibraryState& s, std::uint8_t announced, std::uint8_t command,
                    std::initializer_list<RequestPart> parts, std::uint8_t expected,
                    const Asked* asked = nullptr)
{
    // A refused request gives false with no error recorded, so a caller cannot tell it from a busy
    // link by the error code alone. A request that failed after that point is recorded as a
    // communication failure.
    switch (sendRequest(*s.link, announced, true, command, parts)) {
    case Sent::Refused:
        return false;
    case Sent::Failed:
        return s.communicationFailure();
    case Sent::Answered:
        break;
    }
    // An answer shorter than its layout, or naming another mode, is no answer.
    const Reply reply = dispatch(*s.link, s, expected, asked);
    // Only Failed records an error. Another reply that is not Accepted just gives false, and
    // CODIGO_ERROR then reports whatever was there before.
    if (reply == Reply::Failed)
        return s.communicationFailure();
    return reply == Reply::Accepted;
}

// Cycle of the writes that treat every failure as a communication failure.
bool strictExchange(LibraryState& s, std::uint8_t announced, std::uint8_t command,
                    std::initializer_list<RequestPart> parts)
{
    // The short circuit matters: the answer is dispatched only when the request was answered. A
    // refused request counts as a failure here, unlike in simpleExchange, and the answer must
    // carry the code of the command itself.
    if (sendRequest(*s.link, announced, false, command, parts) != Sent::Answered
        || !Dispatch(*s.link, s, command))
        return s.communicationFailure();
    return true;
}

// One run of a device member, framed in the trace by the lines where it begins and ends.
template <typename Body>
bool traced(const char* member, Body body)
{
    trace::MemberRun run(member);
    const bool result = body();
    run.ended(result, state().errorCode);
    return result;
}

// Takes the last index needed, not a count: index 0 needs one entry, and a list of 3 passes for 2
// but not for 3. Negative indexes pass, so callers rule them out first.
bool inRange(const QStringList& list, int lastIndex)
{
    return lastIndex < list.size();
}

} // namespace

// The state is shared by the objects of one thread, so creating a second object also clears the
// pending error, identity and version seen through the first, and gives both a new link. The other
// fetched data, such as keys and doses, is not reset here. The settings come after replaceLink
// because they are made on the new link object.
CorvanComm::CorvanComm()
{
    LibraryState& s = state();
    s.errorCode = error::None;
    s.identity = LibraryState::noIdentity();
    s.version = LibraryState::noVersion();
    s.replaceLink();
    s.link->ConfigC(2);
    s.link->ConfigA(3, QStringLiteral("115200"));
    s.link->ConfigB(QStringLiteral("04"), 20);
}

// Looks up the text only and leaves the pending error as it is. An unknown code gives a null
// string.
QString CorvanComm::DESCRIPTOR_ERROR(const std::uint8_t& index) const
{
    switch (index) {
    case error::None:
        return QStringLiteral("No Error.");
    case error::Arguments:
        return QStringLiteral("Error en el formato de los argumentos.");
    case error::Communication:
        return QStringLiteral("Error de Comunicación.");
    case error::Data:
        return QStringLiteral("Error en los datos recibidos.");
    case error::Cancelled:
        return QStringLiteral("Operación cancelada por el usuario.");
    default:
        return QString();
    }
}

// Reading the code also clears it: a second call in a row returns None. The members that talk to
// the device return false at once while an error is pending, so after a failure the caller must
// read the code here before trying again.
std::uint8_t CorvanComm::CODIGO_ERROR()
{
    LibraryState& s = state();
    const std::uint8_t code = s.errorCode;
    s.errorCode = error::None;
    return code;
}

bool CorvanComm::CORVAN_DETECT()
{
    return traced("CORVAN_DETECT", [&] {
        LibraryState& s = state();
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        if (!s.link->CheckDevice())
            return s.communicationFailure();
        // A presence answer without its identity must not pass for a device "0000-00".
        const Reply reply = dispatch(*s.link, s, kPresenceAnswer);
        if (reply == Reply::Failed)
            return s.communicationFailure();
        return reply == Reply::Accepted;
    });
}

bool CorvanComm::CORVAN_READ_RTC()
{
    return traced("CORVAN_READ_RTC", [&] {
        LibraryState& s = state();
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        return simpleExchange(s, 2, command::ReadClock, {std::uint8_t(1)}, command::ReadClock);
    });
}

bool CorvanComm::CORVAN_WRITE_RTC(const QDateTime& fecha)
{
    return traced("CORVAN_WRITE_RTC", [&] {
        LibraryState& s = state();
        std::array<std::uint8_t, 8> block{};
        if (!codecs::FechaToRtc(fecha, block)) {
            s.recordError(error::Arguments);
            return false;
        }
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        const std::span<const std::uint8_t> clock(block.data(), 7);
        return strictExchange(s, 8, command::WriteClock, {clock, std::uint8_t(1)});
    });
}

bool CorvanComm::CORVAN_READ_USERS()
{
    return traced("CORVAN_READ_USERS", [&] {
        LibraryState& s = state();
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        return simpleExchange(s, 2, command::ReadKeys, {std::uint8_t(1)}, command::ReadKeys);
    });
}

bool CorvanComm::CORVAN_WRITE_USERS(const QStringList& clave)
{
    return traced("CORVAN_WRITE_USERS", [&] {
        LibraryState& s = state();
        std::array<std::uint8_t, 32> block{};
        if (!codecs::ClavesToBytes(clave, block)) {
            s.recordError(error::Arguments);
            return false;
        }
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        // The device answers a write with the keys it now holds, under the code of a read.
        return simpleExchange(s, 33, command::WriteKeys, {std::span<const std::uint8_t>(block)},
                              command::ReadKeys);
    });
}

bool CorvanComm::CORVAN_READ_MEM_DOSIS(const std::uint8_t& modo_operacion)
{
    return traced("CORVAN_READ_MEM_DOSIS", [&] {
        LibraryState& s = state();
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        s.startMemoryDoseRead(modo_operacion);
        const Asked asked{modo_operacion, 0};
        return simpleExchange(s, 2, command::ReadMemoryDoses, {modo_operacion},
                              command::ReadMemoryDoses, &asked);
    });
}

bool CorvanComm::CORVAN_WRITE_MEM_DOSIS(const std::uint8_t& modo_operacion,
                                        const QStringList& dosis)
{
    return traced("CORVAN_WRITE_MEM_DOSIS", [&] {
        LibraryState& s = state();
        std::array<std::uint8_t, kMemoryDoses> block{};
        for (int i = 0; i < kMemoryDoses; ++i) {
            if (!inRange(dosis, i)
                || !codecs::DosisTextToByte(modo_operacion, dosis.at(i), block[std::size_t(i)])) {
                s.recordError(error::Arguments);
                return false;
            }
        }
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        return simpleExchange(s, 12, command::WriteMemoryDoses,
                              {modo_operacion, std::span<const std::uint8_t>(block)},
                              command::WriteMemoryDoses);
    });
}

bool CorvanComm::CORVAN_READ_REG_DOSIS(const std::uint8_t& modo_operacion,
                                       const std::uint8_t& modo_almacenamiento)
{
    return traced("CORVAN_READ_REG_DOSIS", [&] {
        LibraryState& s = state();
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        return s.longMember(modo_operacion, modo_almacenamiento, command::ReadDoseRecord);
    });
}

bool CorvanComm::CORVAN_WRITE_REG_DOSIS(const std::uint8_t& modo_op, const std::uint8_t& modo_alm,
                                        const std::int16_t& total, const QStringList& dosis,
                                        const QStringList& id, const QStringList& total_barricas)
{
    return traced("CORVAN_WRITE_REG_DOSIS", [&] {
        LibraryState& s = state();
        // Everything is checked before the buffer is touched, so a refused write sends nothing
        // and leaves the buffer of the last write as it was.
        const bool byLot = modo_alm == 2;
        bool valid = isOperationMode(modo_op) && total >= 0 && total < kDoseRecords
            && inRange(dosis, total) && inRange(id, total) && (!byLot || inRange(total_barricas, total));
        std::array<std::int32_t, kDoseRecords> barrels{};
        for (int i = 0; valid && i <= total; ++i) {
            // A dose that cannot be converted would otherwise end the transfer half way, with the
            // device's table already emptied by the start of the write.
            std::uint8_t dose = 0;
            valid = codecs::DosisTextToByte(modo_op, dosis.at(i), dose)
                && codecs::CodigoToBytes(id.at(i)).has_value();
            if (valid && byLot) {
                const int barrelCount = total_barricas.at(i).trimmed().toInt(&valid);
                valid = valid && barrelCount >= 0 && barrelCount <= 0xFFFF;
                barrels[std::size_t(i)] = barrelCount;
            }
        }
        if (!valid) {
            s.recordError(error::Arguments);
            return false;
        }
        auto& buffer = s.writeBuffer[std::size_t(modo_op - 1)];
        s.writeCounts[std::size_t(modo_op - 1)] = total;
        for (int i = 0; i <= total; ++i) {
            buffer[std::size_t(i)].dosis = dosis.at(i);
            buffer[std::size_t(i)].id = id.at(i);
            if (byLot)
                buffer[std::size_t(i)].total = barrels[std::size_t(i)];
        }
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        return s.longMember(modo_op, modo_alm, command::WriteDoseRecord);
    });
}

bool CorvanComm::CORVAN_DOWNLOAD_REG_GAS()
{
    return traced("CORVAN_DOWNLOAD_REG_GAS", [&] {
        LibraryState& s = state();
        bool result = false;
        if (linkFree(s) && !s.errorPending()) {
            LinkUse use(s);
            result = s.longMember(0, 0, command::GasRecord);
        }
        if (!result)
            s.clearGasCounts();
        return result;
    });
}

namespace {

// A transfer that runs with no window and cannot be cancelled.
class SinVentana final : public corvan::transfer::Progress
{
public:
    void overall(int, int) override {}
    void pair(int, int, int) override {}
    bool cancelled() override { return false; }
    void clearingStarted() override {}
    void pause(int) override {}
};

} // namespace

bool CorvanComm::CORVAN_DOWNLOAD_REG_GAS_NEW()
{
    return traced("CORVAN_DOWNLOAD_REG_GAS_NEW", [&] {
        LibraryState& s = state();
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        SinVentana sinVentana;
        return transfer::fetchNewGasRecords(s, *s.link, sinVentana);
    });
}

bool CorvanComm::CORVAN_ADD_REG_GAS(const std::uint8_t& modo_op, const std::uint8_t& modo_alm,
                                    const std::uint8_t& operador, const QString& dosis,
                                    const QString& id)
{
    return traced("CORVAN_ADD_REG_GAS", [&] {
        LibraryState& s = state();
        std::array<std::uint8_t, 12> block{};
        if (!codecs::DosisTextToByte(modo_op, dosis, block[0])) {
            s.recordError(error::Arguments);
            return false;
        }
        block[1] = operador;
        const auto code = codecs::CodigoToBytes(id);
        if (!code) {
            s.recordError(error::Arguments);
            return false;
        }
        std::copy(code->begin(), code->end(), block.begin() + 2);
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        return simpleExchange(s, 14, command::AddGasRecord,
                              {modo_op, modo_alm, std::span<const std::uint8_t>(block)},
                              command::AddGasRecord);
    });
}

bool CorvanComm::CORVAN_INIT_REG_GAS(const std::uint8_t& tipo)
{
    return traced("CORVAN_INIT_REG_GAS", [&] {
        LibraryState& s = state();
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        return s.longMember(tipo, 0, command::ClearGasLog);
    });
}

bool CorvanComm::CORVAN_WRITE_ID(const QString& id)
{
    return traced("CORVAN_WRITE_ID", [&] {
        LibraryState& s = state();
        std::array<std::uint8_t, 6> block{};
        if (!codecs::IdToBytes(id, block)) {
            s.recordError(error::Arguments);
            return false;
        }
        if (!linkFree(s) || s.errorPending())
            return false;
        LinkUse use(s);
        return strictExchange(s, 6, command::WriteIdentity, {std::span<const std::uint8_t>(block)});
    });
}

QDateTime CorvanComm::GET_RTC()
{
    LibraryState& s = state();
    // Hands the clock over once: a second call without a new read returns the zero date. GET_ID
    // and GET_VER work the same way, while GET_USER can be repeated.
    return std::exchange(s.clock, codecs::zeroDateTime());
}

QString CorvanComm::GET_ID()
{
    return std::exchange(state().identity, LibraryState::noIdentity());
}

QString CorvanComm::GET_VER()
{
    return std::exchange(state().version, LibraryState::noVersion());
}

QString CorvanComm::GET_USER(const std::uint8_t& index) const
{
    // Keys are numbered from 1 to 16 for the caller and stored from 0 to 15.
    if (index < 1 || index > 16)
        return kNoData;
    return state().keys[std::size_t(index - 1)];
}

std::int32_t CorvanComm::GET_REG_DOSIS_TOTAL(const std::uint8_t& op, const std::uint8_t& alm) const
{
    // Memory doses are a fixed number, so this answer does not depend on the mode or on a read
    // having been made.
    if (alm == 1)
        return kMemoryDoses;
    return isOperationMode(op) ? state().doseCounts[std::size_t(op - 1)] : 0;
}

QString CorvanComm::GET_REG_DOSIS_DATA(const std::uint8_t& op, const std::uint8_t& alm,
                                       const QString& tipo, const std::int32_t& index) const
{
    // The limit is the table's capacity, not the number of records read. Callers should stop at
    // GET_REG_DOSIS_TOTAL, since a slot beyond it is returned as it stands.
    const int last = alm == 1 ? kMemoryDoses - 1 : kDoseRecords - 1;
    if (!isOperationMode(op) || !isStorageMode(alm) || index < 0 || index > last)
        return kNoData;
    // Storage is not part of the index: memory doses, lots and barrels of one mode share these
    // slots, so alm must match the last read.
    const DoseRecord& record = state().doses[std::size_t(op - 1)][std::size_t(index)];
    if (tipo == QLatin1String("dosis"))
        return record.dosis;
    if (alm == 1)
        return kNoData;
    if (tipo == QLatin1String("id"))
        return record.id;
    if (alm == 2 && tipo == QLatin1String("total"))
        return QString::number(record.total);
    if (alm == 2 && tipo == QLatin1String("parcial_gas"))
        return QString::number(record.parcial_gas);
    if (alm == 3 && tipo == QLatin1String("flag_gas"))
        return record.flag_gas ? QStringLiteral("True") : QStringLiteral("False");
    return kNoData;
}

std::int32_t CorvanComm::GET_REG_GAS_TOTAL(const std::uint8_t& op, const std::uint8_t& alm) const
{
    if (!isOperationMode(op) || !isStorageMode(alm))
        return 0;
    return state().gasHeaders[std::size_t(op - 1)][std::size_t(alm - 1)].count;
}

QString CorvanComm::GET_REG_GAS_DATA(const std::uint8_t& op, const std::uint8_t& alm,
                                     const QString& tipo, const std::int32_t& index) const
{
    // Checked against capacity, not against the count of the last download, and before gasRecord
    // is given the values.
    if (!isOperationMode(op) || !isStorageMode(alm) || index < 0 || index >= kGasRecords)
        return kNoData;
    const GasRecord& record = state().gasRecord(op, alm, index);
    if (tipo == QLatin1String("dosis"))
        return record.dosis;
    if (tipo == QLatin1String("operador"))
        return QString::number(record.operador);
    // A record never fetched has no time: its empty text cannot pass for an application's.
    if (tipo == QLatin1String("reloj"))
        return record.reloj.isValid()
            ? record.reloj.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    if (tipo == QLatin1String("id") && alm != 1)
        return record.id;
    return kNoData;
}

std::optional<corvan::RegistroGas> CorvanComm::GET_REG_GAS(const std::uint8_t& op,
                                                          const std::uint8_t& alm,
                                                          const std::int32_t& index) const
{
    if (!isOperationMode(op) || !isStorageMode(alm) || index < 0 || index >= kGasRecords)
        return std::nullopt;
    const GasRecord& record = state().gasRecord(op, alm, index);
    // Unlike the text getter, this one tells a record that was never fetched, or has no valid
    // time, from a real one.
    if (!record.fetched || !record.reloj.isValid())
        return std::nullopt;
    corvan::RegistroGas out;
    // The raw byte counts whole units in mode 3 and tenths in the others: 25 gives 25.0 in mode 3
    // and 2.5 in mode 1.
    out.gramos = op == 3 ? float(record.doseByte) : float(record.doseByte) / 10.0f;
    out.operador = record.operador;
    out.reloj = record.reloj;
    if (alm != 1)
        out.codigo = record.id;
    return out;
}

void CorvanComm::SET_OBSERVADOR(corvan::ObservadorTransferencia* observador)
{
    state().observer = observador;
}
