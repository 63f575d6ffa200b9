// SPDX-License-Identifier: LGPL-2.1-or-later
#include "progress/CorvanCommForm.h"

#include "class/LibraryState.h"
#include "codecs/Codecs.h"
#include "exchange/Exchange.h"
#include "progress/Esperar.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace corvan {

namespace {

int clearingPauseMs = 500;

constexpr int kWindowWidth = 420;
constexpr int kMargin = 8;
constexpr int kPairRowTwips = 360;
constexpr int kTwipsPerInch = 1440;
constexpr int kClearingSteps = 20;   // 21 pauses: steps 0 to 20

QString captionFor(std::uint8_t cmd, std::uint8_t storage, const QString& previous)
{
    switch (cmd) {
    case command::ReadDoseRecord:
        if (storage == 2)
            return QStringLiteral("Descarga de Registros de Dosis - Por Lote");
        if (storage == 3)
            return QStringLiteral("Descarga de Registros de Dosis - Por Barrica");
        return previous;
    case command::WriteDoseRecord:
        if (storage == 2)
            return QStringLiteral("Escritura de Registros de Dosis - Por Lote");
        if (storage == 3)
            return QStringLiteral("Escritura de Registros de Dosis - Por Barrica");
        return previous;
    case command::GasRecord:
        return QStringLiteral("Descarga de Registros de Gasificación");
    case command::ClearGasLog:
        return QStringLiteral("Inicialización de Registros de Gasificación");
    default:
        return previous;
    }
}

std::uint8_t firstStepFor(std::uint8_t cmd, std::uint8_t previous)
{
    switch (cmd) {
    case command::ReadDoseRecord:
        return command::DoseRecordCount;
    case command::WriteDoseRecord:
        return command::StartDoseWrite;
    case command::GasRecord:
        return command::GasHeader;
    default:
        return previous;
    }
}

void resetBar(QProgressBar* bar, int maximum)
{
    bar->setRange(0, maximum);
    bar->setValue(0);
}

} // namespace

CorvanCommForm::CorvanCommForm()
    : frame1_(new QGroupBox(this)),
      bar1_(new QProgressBar(frame1_)),
      command1_(new QPushButton(frame1_)),
      frame2_(new QGroupBox(this))
{
    setObjectName(QStringLiteral("CorvanCommForm"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    bar1_->setObjectName(QStringLiteral("Bar1"));
    command1_->setObjectName(QStringLiteral("Command1"));
    frame2_->setObjectName(QStringLiteral("Frame2"));
    timer1_.setObjectName(QStringLiteral("Timer1"));
    timer2_.setObjectName(QStringLiteral("Timer2"));

    frame1_->setGeometry(kMargin, kMargin, kWindowWidth - 2 * kMargin, 64);
    bar1_->setGeometry(12, 22, 280, 26);
    bar1_->setTextVisible(true);
    command1_->setGeometry(302, 20, 88, 30);
    command1_->setText(QStringLiteral("Cancelar"));

    auto* label = new QLabel(frame2_);
    label->setObjectName(QStringLiteral("Label2"));
    auto* bar = new QProgressBar(frame2_);
    bar->setObjectName(QStringLiteral("Bar2"));
    label2_.push_back(label);
    bar2_.push_back(bar);
    frame2_->setGeometry(kMargin, kMargin + 64 + kMargin, kWindowWidth - 2 * kMargin, 60);
    label->setGeometry(12, 20, 190, 20);
    bar->setGeometry(206, 21, 184, 18);
    bar->setTextVisible(false);

    timer1_.setSingleShot(false);
    connect(&timer1_, &QTimer::timeout, this, &CorvanCommForm::start);
    connect(&timer2_, &QTimer::timeout, this, [] { EsperarTick(); });
    connect(command1_, &QPushButton::clicked, this, &CorvanCommForm::cancel);
}

void CorvanCommForm::setClearingPause(int milliseconds)
{
    clearingPauseMs = milliseconds;
}

int CorvanCommForm::clearingPause()
{
    return clearingPauseMs;
}

bool CorvanCommForm::CORVAN_FORM_PRELOAD(std::uint8_t modo_operacion,
                                         std::uint8_t modo_almacenamiento, std::uint8_t cmd)
{
    operationMode_ = modo_operacion;
    storageMode_ = modo_almacenamiento;
    command_ = cmd;
    firstStep_ = firstStepFor(cmd, firstStep_);
    caption_ = captionFor(cmd, modo_almacenamiento, windowTitle());
    load();
    exec();
    hide();
    return result_;
}

void CorvanCommForm::load()
{
    setWindowTitle(caption_);
    frame1_->setTitle(QString());
    frame2_->setTitle(QString());
    resetBar(bar1_, 100);
    command1_->setText(QStringLiteral("Cancelar"));
    // A clearing cannot be stopped half way: the button stays off from its start to its end.
    command1_->setEnabled(command_ != command::ClearGasLog);

    const bool gasDownload = command_ == command::GasRecord;
    if (gasDownload)
        placePairBars();
    frame2_->setVisible(gasDownload);
    const int bottom = gasDownload ? frame2_->geometry().bottom() : frame1_->geometry().bottom();
    setFixedSize(kWindowWidth, bottom + kMargin + 1);

    timer1_.setInterval(200);
    timer1_.start();
    result_ = false;
    cancelled_ = false;
}

// One labelled bar per pair of the mode table, each row 360 twips below the one before.
void CorvanCommForm::placePairBars()
{
    for (std::size_t i = 1; i < bar2_.size(); ++i) {
        delete bar2_[i];
        delete label2_[i];
    }
    bar2_.resize(1);
    label2_.resize(1);
    const int rowPixels = logicalDpiY() * kPairRowTwips / kTwipsPerInch;
    for (int i = 1; i < kModeRows; ++i) {
        auto* label = new QLabel(frame2_);
        label->setObjectName(QStringLiteral("Label2"));
        label->setGeometry(label2_[0]->geometry().translated(0, i * rowPixels));
        auto* bar = new QProgressBar(frame2_);
        bar->setObjectName(QStringLiteral("Bar2"));
        bar->setTextVisible(false);
        bar->setGeometry(bar2_[0]->geometry().translated(0, i * rowPixels));
        label2_.push_back(label);
        bar2_.push_back(bar);
    }
    for (int i = 0; i < kModeRows; ++i) {
        bar2_[std::size_t(i)]->setVisible(true);
        resetBar(bar2_[std::size_t(i)], 100);
        label2_[std::size_t(i)]->setVisible(true);
        label2_[std::size_t(i)]->setText(modeLabel(i));
    }
    const QRect last = label2_.back()->geometry();
    QRect frame = frame2_->geometry();
    frame.setHeight(last.top() + last.height() + rowPixels);
    frame2_->setGeometry(frame);
}

void CorvanCommForm::start()
{
    timer1_.stop();
    emit transferStarting();
    result_ = runTransfer();
    done(QDialog::Accepted);
}

// The window closes only when its transfer has ended: neither Escape nor the window's close
// button may leave a transfer running behind a window that is gone.
void CorvanCommForm::reject()
{
}

void CorvanCommForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void CorvanCommForm::cancel()
{
    cancelled_ = true;
    continue_ = false;
    s().recordError(error::Cancelled);
}

bool CorvanCommForm::runTransfer()
{
    switch (command_) {
    case command::ReadDoseRecord:
        return readDoseRecords();
    case command::WriteDoseRecord:
        return writeDoseRecords();
    case command::GasRecord:
        return downloadGasLog();
    case command::ClearGasLog:
        return clearGasLog();
    default:
        return false;
    }
}

SerialLink& CorvanCommForm::link() const
{
    return *s().link;
}

LibraryState& CorvanCommForm::s() const
{
    return state();
}

// The count (read) or start (write) exchange that opens a lot or barrel table transfer; a
// failure of any part of it is a communication failure.
bool CorvanCommForm::doseTableFirstStep()
{
    const Asked asked{operationMode_, storageMode_};
    const bool ok = link().CheckDevice()
        && sendRequest(link(), 2, true, firstStep_, {operationMode_, storageMode_}) == Sent::Answered
        && Dispatch(link(), s(), firstStep_, &asked);
    if (!ok)
        s().communicationFailure();
    return ok;
}

bool CorvanCommForm::readDoseRecords()
{
    const std::uint8_t op = operationMode_;
    const std::uint8_t alm = storageMode_;
    // Nothing of an earlier read may pass for a record of this one.
    s().startDoseRead(op);
    if (!doseTableFirstStep())
        return false;
    bool ok = true;
    const int count = isOperationMode(op) ? s().doseCounts[std::size_t(op - 1)] : 0;
    bar1_->setRange(0, count + 1);
    continue_ = !cancelled_;   // a cancel during the opening exchange stops here
    int r = 0;
    while (continue_) {
        // After record 250 the device can only say it has no more; anything else never ends.
        if (r > kDoseRecords) {
            s().recordError(error::Data);
            ok = false;
            break;
        }
        ok = link().CheckDevice();
        if (!ok) {
            s().communicationFailure();
        } else {
            const std::uint8_t number[] = {codecs::GetByte(std::uint64_t(r), 1),
                                           codecs::GetByte(std::uint64_t(r), 0)};
            switch (sendRequest(link(), 4, true, command::ReadDoseRecord,
                                {op, alm, std::span<const std::uint8_t>(number)})) {
            case Sent::Refused:
                ok = false;
                break;
            case Sent::Failed:
                ok = s().communicationFailure();
                break;
            case Sent::Answered: {
                const Asked asked{op, alm, r};
                ok = Dispatch(link(), s(), command::ReadDoseRecord, &asked);
                if (!ok)
                    s().communicationFailure();
                break;
            }
            }
        }
        if (ok && link().AnswerLength() == kNoRecordLength) {
            continue_ = false;
            bar1_->setValue(bar1_->maximum());
        } else if (ok) {
            ++r;
            bar1_->setValue(std::min(r, bar1_->maximum()));
        } else {
            continue_ = false;
        }
    }
    return cancelled_ ? false : ok;
}

bool CorvanCommForm::writeDoseRecords()
{
    const std::uint8_t op = operationMode_;
    const std::uint8_t alm = storageMode_;
    if (!doseTableFirstStep())
        return false;
    bool ok = true;
    const auto& buffer = s().writeBuffer[std::size_t(op - 1)];
    const int c = s().writeCounts[std::size_t(op - 1)] + 1;
    bar1_->setRange(0, c);
    const std::uint8_t blockSize = alm == 2 ? 13 : 11;
    continue_ = !cancelled_;   // a cancel during the opening exchange stops here
    int i = 0;
    while (continue_) {
        ok = link().CheckDevice();
        if (!ok)
            s().communicationFailure();
        ok = ok && link().BeginRequest(16);
        if (ok) {
            const DoseRecord& record = buffer[std::size_t(i)];
            std::array<std::uint8_t, 13> block{};
            const auto code = codecs::CodigoToBytes(record.id);
            if (code)
                std::copy(code->begin(), code->end(), block.begin());
            if (!code || !codecs::DosisTextToByte(op, record.dosis, block[10])) {
                s().recordError(error::Arguments);
                ok = false;
            } else {
                block[11] = codecs::GetByte(std::uint64_t(record.total), 1);
                block[12] = codecs::GetByte(std::uint64_t(record.total), 0);
                link().PutByte(command::WriteDoseRecord);
                link().PutByte(op);
                link().PutByte(alm);
                link().PutBytes(block, blockSize);
                if (!link().SendRequest(true, command::WriteDoseRecord)
                    || !Dispatch(link(), s(), command::WriteDoseRecord))
                    ok = s().communicationFailure();
            }
        }
        if (ok) {
            ++i;
            if (i == c) {
                continue_ = false;
                bar1_->setValue(bar1_->maximum());
            } else {
                bar1_->setValue(i);
            }
        } else {
            continue_ = false;
        }
    }
    return cancelled_ ? false : ok;
}

bool CorvanCommForm::downloadGasLog()
{
    continue_ = true;
    int p = 0;
    int tries = 0;
    resetBar(bar1_, kModeRows);
    std::uint8_t op = 0;
    std::uint8_t alm = 0;
    GetModo(0, op, alm);
    bool ok = false;
    // Nothing of an earlier download may pass for a record of this one.
    s().startGasDownload();
    while (continue_) {
        QProgressBar* pairBar = bar2_[std::size_t(p)];   // the pair's row of the mode table
        ok = link().CheckDevice();
        if (!ok)
            s().communicationFailure();
        const Asked pair{op, alm};
        ok = ok && sendRequest(link(), 2, true, firstStep_, {op, alm}) == Sent::Answered
            && Dispatch(link(), s(), firstStep_, &pair);
        const std::int32_t count = s().gasHeaders[std::size_t(op - 1)][std::size_t(alm - 1)].count;
        int r = 0;
        if (ok)
            pairBar->setRange(0, std::max(count, 0) + 1);
        else
            continue_ = false;
        while (continue_ && tries < 3 && r < count) {
            // A count beyond the log's records would otherwise ask for numbers nothing can hold.
            if (r >= kGasRecords) {
                s().recordError(error::Data);
                ok = false;
                continue_ = false;
                break;
            }
            // An answer naming another pair or record, a "no record" inside the count and a
            // short answer are each one failed try of this record.
            const Asked record{op, alm, r};
            ok = sendRequest(link(), 4, true, command::GasRecord,
                             {op, alm, codecs::GetByte(std::uint64_t(r), 1),
                              codecs::GetByte(std::uint64_t(r), 0)})
                    == Sent::Answered
                && Dispatch(link(), s(), command::GasRecord, &record);
            if (ok) {
                ++r;
                tries = 0;
                pairBar->setValue(std::min(r, pairBar->maximum()));
            } else {
                ++tries;
            }
        }
        bar1_->setValue(bar1_->value() + 1);
        if (ok) {
            ++p;
            // A cancel during the pair's exchanges stops the download before the next pair.
            continue_ = GetModo(p, op, alm) && !cancelled_;
            pairBar->setValue(pairBar->maximum());
        }
        if (tries >= 3) {
            ok = false;
            s().recordError(error::Data);
        }
        if (!ok)
            continue_ = false;
    }
    return cancelled_ ? false : ok;
}

bool CorvanCommForm::clearGasLog()
{
    if (!link().CheckDevice())
        return s().communicationFailure();
    if (!link().BeginRequest(1))
        return false;
    link().PutByte(command::ClearGasLog);
    link().PutByte(operationMode_);
    const bool sent = link().SendRequest(true, command::ClearGasLog);

    // The device erases its memory after the request; it takes about ten seconds whatever
    // the answer was, and a cancel then would leave the log half erased.
    command1_->setEnabled(false);
    bar1_->setRange(0, kClearingSteps);
    for (int i = 0; i <= kClearingSteps; ++i) {
        Esperar(std::int16_t(clearingPauseMs), timer2_);
        bar1_->setValue(i);
    }
    return sent && Dispatch(link(), s(), command::ClearGasLog);
}

} // namespace corvan
