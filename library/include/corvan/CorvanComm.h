// SPDX-License-Identifier: LGPL-2.1-or-later
// CorvanComm — the one class through which a program talks to a Corvan gas doser.
//
// Calling pattern: a device member (CORVAN_*) runs one exchange or one whole transfer and
// returns a Boolean; on true the getters (GET_*) hand out what it fetched; on false
// CODIGO_ERROR gives the error code (and clears it) and DESCRIPTOR_ERROR its text.
// The first error recorded wins, and while one is pending every device member fails at once.
//
// The state behind the members (error code, identity, clock, keys, dose tables, gas log)
// belongs to the calling thread and is shared by every CorvanComm object of that thread.
// The members and the transfer window they show belong to the GUI thread: call them from the
// thread that runs the application's event loop, and from no other. A program without windows
// sets a transfer observer (SET_OBSERVADOR) and runs them on a QCoreApplication's thread.
// The five error codes are named in corvan::codigo_error; docs/biblioteca.md has an example.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#if defined(CORVANDLL_BUILDING)
#define CORVANDLL_EXPORT __attribute__((visibility("default")))
#else
#define CORVANDLL_EXPORT
#endif

namespace corvan {

// One application of the gas log as the device recorded it, for a program that stores the
// records it downloads (GET_REG_GAS): the values themselves, no text forms in between.
struct RegistroGas
{
    float gramos = 0.0f;          // the dose in grams (tenths in every mode but 3, the vat)
    std::uint8_t operador = 0;    // the operator number, 1 to 16
    QDateTime reloj;              // the device's clock, its wall-clock fields in a Qt::UTC carrier
    QString codigo;               // the lot or barrel code, ten characters; empty in storage mode 1
};

// The error codes CODIGO_ERROR gives; DESCRIPTOR_ERROR names each in Spanish.
namespace codigo_error {
constexpr std::uint8_t Ninguno = 0;       // "No Error."
constexpr std::uint8_t Argumentos = 1;    // the arguments cannot be converted; nothing was sent
constexpr std::uint8_t Comunicacion = 2;  // the device did not answer, or answered unreadably
constexpr std::uint8_t Datos = 3;         // the device's answer holds values that cannot be kept
constexpr std::uint8_t Cancelado = 4;     // the user (or the observer) cancelled a long member
} // namespace codigo_error

// An observer of the long members (CORVAN_READ_REG_DOSIS, CORVAN_WRITE_REG_DOSIS,
// CORVAN_DOWNLOAD_REG_GAS, CORVAN_INIT_REG_GAS), for a program without the library's progress
// window: while one is set (CorvanComm::SET_OBSERVADOR), those members show no window and
// report here instead, on the calling thread, from inside the member. This interface is
// complete as it stands: the library never adds a function to it.
class ObservadorTransferencia
{
public:
    virtual ~ObservadorTransferencia() = default;
    // The whole transfer: `valor` out of `maximo` (records of a table, pairs of the gas log,
    // steps of the clearing).
    virtual void general(int valor, int maximo) = 0;
    // One pair of the gas download, by its position 0 to 12 in the mode table: records
    // fetched out of its count plus one.
    virtual void par(int posicion, int valor, int maximo) = 0;
    // The clearing of the gas log has been sent: the device erases its log for the next
    // `milisegundos`, and nothing can stop it now. Progress goes on through general.
    virtual void borrado(int milisegundos) = 0;
    // Asked after every exchange: true stops the member after the exchange in progress,
    // with error codigo_error::Cancelado. Not asked during the clearing.
    virtual bool cancelar() = 0;
};

} // namespace corvan

class CORVANDLL_EXPORT CorvanComm
{
public:
    // Resets the error code, identity and version of this thread's state and replaces the
    // serial link with a fresh one, set up for the device.
    CorvanComm();

    QString DESCRIPTOR_ERROR(const std::uint8_t& index) const;              // 1
    std::uint8_t CODIGO_ERROR();                                             // 2
    bool CORVAN_DETECT();                                                    // 3
    bool CORVAN_READ_RTC();                                                  // 4
    bool CORVAN_WRITE_RTC(const QDateTime& fecha);                           // 5
    bool CORVAN_READ_USERS();                                                // 6
    bool CORVAN_WRITE_USERS(const QStringList& clave);                       // 7
    bool CORVAN_READ_MEM_DOSIS(const std::uint8_t& modo_operacion);          // 8
    bool CORVAN_WRITE_MEM_DOSIS(const std::uint8_t& modo_operacion,          // 9
                                const QStringList& dosis);
    bool CORVAN_READ_REG_DOSIS(const std::uint8_t& modo_operacion,           // 10
                               const std::uint8_t& modo_almacenamiento);
    bool CORVAN_WRITE_REG_DOSIS(const std::uint8_t& modo_op,                 // 11
                                const std::uint8_t& modo_alm,
                                const std::int16_t& total,
                                const QStringList& dosis,
                                const QStringList& id,
                                const QStringList& total_barricas);
    bool CORVAN_DOWNLOAD_REG_GAS();                                          // 12
    bool CORVAN_ADD_REG_GAS(const std::uint8_t& modo_op,                     // 13
                            const std::uint8_t& modo_alm,
                            const std::uint8_t& operador,
                            const QString& dosis,
                            const QString& id);
    bool CORVAN_INIT_REG_GAS(const std::uint8_t& tipo);                      // 14
    bool CORVAN_WRITE_ID(const QString& id);                                 // 15
    QDateTime GET_RTC();                                                     // 16
    QString GET_ID();                                                        // 17
    QString GET_VER();                                                       // 18
    QString GET_USER(const std::uint8_t& index) const;                       // 19
    std::int32_t GET_REG_DOSIS_TOTAL(const std::uint8_t& op,                 // 20
                                     const std::uint8_t& alm) const;
    // Record numbers are 32-bit so that every record the library holds (0 to 250) is served.
    QString GET_REG_DOSIS_DATA(const std::uint8_t& op, const std::uint8_t& alm,  // 21
                               const QString& tipo, const std::int32_t& index) const;
    std::int32_t GET_REG_GAS_TOTAL(const std::uint8_t& op,                   // 22
                                   const std::uint8_t& alm) const;
    // Record numbers are 32-bit so that every record the library holds (0 to 1000) is served.
    QString GET_REG_GAS_DATA(const std::uint8_t& op, const std::uint8_t& alm,    // 23
                             const QString& tipo, const std::int32_t& index) const;
    // Record `index` (0 to 1000) of pair (op, alm) as the last gas download fetched it;
    // nothing when that download did not fetch it. Every record number is served, as with
    // GET_REG_GAS_DATA's 32-bit index.
    std::optional<corvan::RegistroGas> GET_REG_GAS(const std::uint8_t& op, const std::uint8_t& alm,
                                                   const std::int32_t& index) const;

    // Sets the observer of the long members for this thread, shared like the rest of the
    // thread's state by every CorvanComm object of it; nullptr brings the progress window
    // back. The library does not own it: it must outlive the members it observes, or be
    // unset first. With an observer the members never touch a window, so a program on
    // QCoreApplication can run them.
    void SET_OBSERVADOR(corvan::ObservadorTransferencia* observador);

    // After CORVAN_DOWNLOAD_REG_GAS, before the log is cleared: what the device recorded since.
    // The headers of the nine pairs a cellar keeps (operation and storage modes 1 to 3) are read
    // again and, of each, only the records beyond those already fetched; GET_REG_GAS_TOTAL then
    // gives the new counts and GET_REG_GAS the new records at the numbers that follow the ones
    // fetched before. Shows no window. False as a download's member is; a pair whose log holds
    // fewer records than were fetched (cleared meanwhile) is error 3; a pair that failed keeps
    // the count and records it had.
    bool CORVAN_DOWNLOAD_REG_GAS_NEW();
};

namespace corvan {

// True while an exchange or a transfer is running on this thread's link. Window events run
// during the link's waits, so a timer may fire in the middle of a transfer: it must not start
// another exchange then (a device member called meanwhile fails without touching the port).
CORVANDLL_EXPORT bool linkBusy();

// Why the last port could not be used, in words the user can act on (for example that the
// user must belong to the "dialout" group); empty when nothing stood in the way.
CORVANDLL_EXPORT QString linkProblem();

// The settings file the library and the program share ($XDG_CONFIG_HOME/Corvan/Corvan.conf, an
// INI file), created readable by its owner only when it does not exist yet.
CORVANDLL_EXPORT QString settingsFile();

} // namespace corvan
