// SPDX-License-Identifier: LGPL-2.1-or-later
#include "exchange/QtSerialLink.h"

#include "exchange/LinkSettings.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QSerialPortInfo>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvan {

namespace {

Q_LOGGING_CATEGORY(lcLink, "corvan.link")

// The port that answered the presence exchange in automatic mode, tried first next time.
// Kept for the life of the process, whichever thread found it.
QMutex rememberedMutex;
QString rememberedPort;

QString remembered()
{
    QMutexLocker lock(&rememberedMutex);
    return rememberedPort;
}

void remember(const QString& port)
{
    QMutexLocker lock(&rememberedMutex);
    rememberedPort = port;
}

// Whether a port's missing modem lines are yet to be mentioned in this process: a
// pseudo-terminal never has them, and it is opened again for every library object.
bool firstWarningFor(const QString& device)
{
    static QMutex mutex;
    static QSet<QString> warned;
    QMutexLocker lock(&mutex);
    if (warned.contains(device))
        return false;
    warned.insert(device);
    return true;
}

// errno of an access check for reading and writing with this process's effective rights
// (not the real ones that plain access() uses); 0 when allowed.
int accessErrno(const QString& path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | W_OK, AT_EACCESS)
               == 0
           ? 0
           : errno;
}

// A port that failed one of these does not recover by itself. ReadError included: a pseudo-
// terminal whose far end closed reads as the end of the file here, not as EIO.
bool isFatal(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError
           || error == QSerialPort::WriteError;
}

} // namespace

QStringList QtSerialLink::systemPorts()
{
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    return ports;
}

QtSerialLink::QtSerialLink(PortLister ports)
    : ports_(std::move(ports)), port_(std::make_unique<QSerialPort>())
{
    QObject::connect(port_.get(), &QSerialPort::errorOccurred, port_.get(),
                     [this](QSerialPort::SerialPortError error) { onPortError(error); });
}

QtSerialLink::~QtSerialLink()
{
    closePort();
}

QString QtSerialLink::portName() const
{
    return port_->isOpen() ? device_ : QString();
}

bool QtSerialLink::ready()
{
    // A request made from inside a wait (a timer firing meanwhile) would interleave with the
    // exchange in progress on the same port.
    if (wait_)
        return false;
    if (broken_)
        closePort();
    if (port_->isOpen())
        return true;
    const QString setting = settings::portSetting();
    if (settings::isAutoPort(setting))
        return searchPorts();
    if (const auto failure = openPort(setting)) {
        setLinkProblem(portProblemText(failure->fault, {setting}, failure->detail));
        return false;
    }
    clearLinkProblem();
    return true;
}

bool QtSerialLink::searchPorts()
{
    QStringList candidates = ports_ ? ports_() : QStringList();
    const QString last = remembered();
    if (!last.isEmpty() && candidates.removeAll(last) > 0)
        candidates.prepend(last);
    // No port, or only silent ones: no device is attached, which is no problem of a port.
    if (candidates.isEmpty()) {
        clearLinkProblem();
        return false;
    }
    // A port the user may not open, or one another program holds, says more than ports
    // that stayed silent: the device is probably behind it.
    const auto weight = [](PortFault fault) {
        return fault == PortFault::PermissionDenied ? 2 : fault == PortFault::Busy ? 1 : 0;
    };
    std::optional<std::pair<PortFault, QString>> refused;
    for (const QString& path : candidates) {
        if (const auto failure = openPort(path)) {
            if (weight(failure->fault) > (refused ? weight(refused->first) : 0))
                refused = {failure->fault, path};
            continue;
        }
        const auto answer = tracedExchange(presenceRequest(), answerTimeoutMs());
        if (answer && answer->code == presenceAnswerCode()) {
            remember(path);
            clearLinkProblem();
            return true;
        }
        closePort();
    }
    if (refused)
        setLinkProblem(portProblemText(refused->first, {refused->second}));
    else
        clearLinkProblem();
    return false;
}

std::optional<QtSerialLink::OpenFailure> QtSerialLink::openPort(const QString& path)
{
    closePort();
    // Qt names its lock file after the path it is given: the same device reached through a
    // link must lock the same file.
    const QString device = QFileInfo(path).canonicalFilePath();
    if (device.isEmpty())
        return OpenFailure{PortFault::NotFound, {}};
    device_ = device;
    port_->setPortName(device);
    port_->setBaudRate(baudRate());
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        const OpenFailure failure{classifyOpenFailure(port_->error(), accessErrno(device)),
                                  port_->errorString()};
        port_->clearError();
        return failure;
    }
    // Pseudo-terminals have no modem lines: the device works without them.
    QStringList unsupported;
    if (!port_->setDataTerminalReady(true))
        unsupported << QStringLiteral("DTR");
    if (!port_->setRequestToSend(true))
        unsupported << QStringLiteral("RTS");
    if (!unsupported.isEmpty() && firstWarningFor(device))
        qCWarning(lcLink).noquote() << QStringLiteral("%1 does not set %2 (%3); going on without")
                                           .arg(device, unsupported.join(u'/'),
                                                port_->errorString());
    port_->clearError();
    broken_ = false;
    discardInput();   // what the device sent while nobody listened
    return std::nullopt;
}

void QtSerialLink::closePort()
{
    decoder_.clear();
    if (port_->isOpen())
        port_->close();
    port_->clearError();
    broken_ = false;
}

void QtSerialLink::onPortError(QSerialPort::SerialPortError error)
{
    if (!isFatal(error) || !port_->isOpen())
        return;
    // Not errorString(): a read that meets the end of a pseudo-terminal whose far end closed
    // returns nothing and leaves a stale errno behind, so the text may name another failure.
    qCWarning(lcLink).noquote()
        << QStringLiteral("%1 failed (%2); closed, to be opened again for the next request")
               .arg(device_, QLatin1String(QMetaEnum::fromType<QSerialPort::SerialPortError>()
                                               .valueToKey(error)));
    broken_ = true;
    if (wait_)
        wait_->quit();
    // Closed outside Qt's own notification handler; a reopen meanwhile clears broken_.
    QMetaObject::invokeMethod(
        port_.get(), [this] { if (broken_) closePort(); }, Qt::QueuedConnection);
}

void QtSerialLink::discardInput()
{
    QByteArray dropped = decoder_.held();
    decoder_.clear();
    if (port_->isOpen()) {
        dropped += port_->readAll();
        port_->clear(QSerialPort::Input);
    }
    traceDropped(dropped, QStringLiteral("left from an earlier exchange"));
}

std::optional<frame::Answer> QtSerialLink::exchange(const frame::Request& request, int timeoutMs)
{
    if (wait_ || broken_ || !port_->isOpen())
        return std::nullopt;
    // Whatever arrived before the request went out cannot be its answer.
    discardInput();
    const QByteArray bytes = frame::encode(request);
    if (port_->write(bytes) != bytes.size())
        return std::nullopt;
    // Out now rather than at the event loop's next pass: the device cannot answer before it.
    port_->flush();

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    std::optional<frame::Answer> answer;
    std::optional<frame::Answer> stray;   // a late answer to an earlier request
    QObject::connect(port_.get(), &QIODevice::readyRead, &loop, [&] {
        if (answer)
            return;   // taken already; what follows belongs to no request
        decoder_.feed(port_->readAll());
        answer = takeAnswer(decoder_, request, stray);
        if (answer)
            loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    wait_ = &loop;
    deadline.start(timeoutMs);
    loop.exec();
    wait_ = nullptr;
    if (!answer && stray)
        answer = std::move(stray);

    if (broken_)
        closePort();
    return answer;
}

QString QtSerialLink::traceName() const
{
    return device_;
}

std::unique_ptr<SerialLink> makeSerialPortLink()
{
    return std::make_unique<QtSerialLink>();
}

} // namespace corvan
