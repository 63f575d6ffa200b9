// SPDX-License-Identifier: LGPL-2.1-or-later
#include "progress/CorvanCommForm.h"

#include "class/LibraryState.h"
#include "codecs/Codecs.h"
#include "exchange/Exchange.h"
#include "progress/Esperar.h"
#include "transfer/Transfers.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace corvan {

namespace {

constexpr int kWindowWidth = 420;
constexpr int kMargin = 8;
constexpr int kPairRowTwips = 360;
constexpr int kTwipsPerInch = 1440;
// The cancel button, with its Alt+C key.
const QString kCancelCaption = QStringLiteral("&Cancelar");

// Picks the window title for a transfer. Storage modes 2 and 3 have titles for the dose tables;
// any other mode or command keeps the title passed in as previous.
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

// The range goes first so that 0 is judged against the new limits.
void resetBar(QProgressBar* bar, int maximum)
{
    bar->setRange(0, maximum);
    bar->setValue(0);
}

} // namespace

CorvanCommForm::CorvanCommForm()
    : overallFrame_(new QGroupBox(this)),
      overallBar_(new QProgressBar(overallFrame_)),
      cancelButton_(new QPushButton(overallFrame_)),
      pairsFrame_(new QGroupBox(this))
{
    setObjectName(QStringLiteral("CorvanCommForm"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    overallFrame_->setObjectName(QStringLiteral("Frame1"));
    overallBar_->setObjectName(QStringLiteral("Bar1"));
    cancelButton_->setObjectName(QStringLiteral("Command1"));
    pairsFrame_->setObjectName(QStringLiteral("Frame2"));
    startTimer_.setObjectName(QStringLiteral("Timer1"));
    pauseTimer_.setObjectName(QStringLiteral("Timer2"));

    overallFrame_->setGeometry(kMargin, kMargin, kWindowWidth - 2 * kMargin, 64);
    overallBar_->setGeometry(12, 22, 280, 26);
    overallBar_->setTextVisible(true);
    cancelButton_->setGeometry(302, 20, 88, 30);
    cancelButton_->setText(kCancelCaption);
    auto* label = new QLabel(pairsFrame_);
    label->setObjectName(QStringLiteral("Label2"));
    auto* bar = new QProgressBar(pairsFrame_);
    bar->setObjectName(QStringLiteral("Bar2"));
    pairLabels_.push_back(label);
    pairBars_.push_back(bar);
    pairsFrame_->setGeometry(kMargin, kMargin + 64 + kMargin, kWindowWidth - 2 * kMargin, 60);
    label->setGeometry(12, 20, 190, 20);
    bar->setGeometry(206, 21, 184, 18);
    bar->setTextVisible(false);

    startTimer_.setSingleShot(false);
    connect(&startTimer_, &QTimer::timeout, this, &CorvanCommForm::start);
    connect(&pauseTimer_, &QTimer::timeout, this, [] { EsperarTick(); });
    connect(cancelButton_, &QPushButton::clicked, this, &CorvanCommForm::cancel);
}

// The pause is a single value held by the transfer code, so a change applies to every window, not
// just one.
void CorvanCommForm::setClearingPause(int milliseconds)
{
    transfer::setClearingPause(milliseconds);
}

int CorvanCommForm::clearingPause()
{
    return transfer::clearingPause();
}

// Stores the arguments for runTransfer(), then load() resets the window and arms Timer1. exec()
// blocks in its own event loop, where the timer calls start(); that runs the transfer, sets
// result_ and ends the loop through done().
bool CorvanCommForm::CORVAN_FORM_PRELOAD(std::uint8_t modo_operacion,
                                         std::uint8_t modo_almacenamiento, std::uint8_t cmd)
{
    operationMode_ = modo_operacion;
    storageMode_ = modo_almacenamiento;
    command_ = cmd;
    caption_ = captionFor(cmd, modo_almacenamiento, windowTitle());
    load();
    exec();
    hide();
    return result_;
}

void CorvanCommForm::load()
{
    setWindowTitle(caption_);
    overallFrame_->setTitle(QString());
    pairsFrame_->setTitle(QString());
    resetBar(overallBar_, 100);
    cancelButton_->setText(kCancelCaption);
    // A clearing cannot be stopped half way: the button stays off from its start to its end.
    cancelButton_->setEnabled(command_ != command::ClearGasLog);

    const bool gasDownload = command_ == command::GasRecord;
    if (gasDownload)
        placePairBars();
    pairsFrame_->setVisible(gasDownload);
    const int bottom = gasDownload ? pairsFrame_->geometry().bottom() : overallFrame_->geometry().bottom();
    setFixedSize(kWindowWidth, bottom + kMargin + 1);

    shown_.assign(1 + pairBars_.size(), Shown{});
    sinceRefresh_.invalidate();
    startTimer_.setInterval(200);
    startTimer_.start();
    result_ = false;
    cancelled_ = false;
}

// One labelled bar per pair of the mode table, each row 360 twips below the one before.
void CorvanCommForm::placePairBars()
{
    for (std::size_t i = 1; i < pairBars_.size(); ++i) {
        delete pairBars_[i];
        delete pairLabels_[i];
    }
    pairBars_.resize(1);
    pairLabels_.resize(1);
    const int rowPixels = logicalDpiY() * kPairRowTwips / kTwipsPerInch;
    for (int i = 1; i < kModeRows; ++i) {
        auto* label = new QLabel(pairsFrame_);
        label->setObjectName(QStringLiteral("Label2"));
        label->setGeometry(pairLabels_[0]->geometry().translated(0, i * rowPixels));
        auto* bar = new QProgressBar(pairsFrame_);
        bar->setObjectName(QStringLiteral("Bar2"));
        bar->setTextVisible(false);
        bar->setGeometry(pairBars_[0]->geometry().translated(0, i * rowPixels));
        pairLabels_.push_back(label);
        pairBars_.push_back(bar);
    }
    for (int i = 0; i < kModeRows; ++i) {
        pairBars_[std::size_t(i)]->setVisible(true);
        resetBar(pairBars_[std::size_t(i)], 100);
        pairLabels_[std::size_t(i)]->setVisible(true);
        pairLabels_[std::size_t(i)]->setText(modeLabel(i));
    }
    const QRect last = pairLabels_.back()->geometry();
    QRect frame = pairsFrame_->geometry();
    frame.setHeight(last.top() + last.height() + rowPixels);
    pairsFrame_->setGeometry(frame);
}

void CorvanCommForm::start()
{
    startTimer_.stop();
    emit transferStarting();
    result_ = runTransfer();
    refresh(true);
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

// The transfer sees the click after the exchange in progress and records the cancel.
void CorvanCommForm::cancel()
{
    cancelled_ = true;
}

bool CorvanCommForm::runTransfer()
{
    LibraryState& s = state();
    return transfer::run(s, *s.link, *this, command_, operationMode_, storageMode_);
}

void CorvanCommForm::report(std::size_t bar, int value, int maximum)
{
    if (shown_.size() < 1 + pairBars_.size())
        shown_.resize(1 + pairBars_.size());
    shown_[bar] = Shown{value, maximum, true};
    // A bar that fills is shown at once: the end of a pair, of a table, of the download.
    refresh(value >= maximum);
}

void CorvanCommForm::refresh(bool now)
{
    constexpr qint64 kFrameMs = 40;
    if (!now && sinceRefresh_.isValid() && sinceRefresh_.elapsed() < kFrameMs)
        return;
    sinceRefresh_.start();
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        Shown& shown = shown_[i];
        if (!shown.pending)
            continue;
        shown.pending = false;
        QProgressBar* bar = i == 0 ? overallBar_ : pairBars_[i - 1];
        bar->setRange(0, shown.maximum);
        bar->setValue(shown.value);
    }
}

void CorvanCommForm::overall(int value, int maximum)
{
    report(0, value, maximum);
}

void CorvanCommForm::pair(int position, int value, int maximum)
{
    if (position < 0 || std::size_t(position) >= pairBars_.size())
        return;
    report(1 + std::size_t(position), value, maximum);
}

bool CorvanCommForm::cancelled()
{
    return cancelled_;
}

void CorvanCommForm::clearingStarted()
{
    cancelButton_->setEnabled(false);
}

void CorvanCommForm::pause(int milliseconds)
{
    Esperar(std::int16_t(milliseconds), pauseTimer_);
}

} // namespace corvan
