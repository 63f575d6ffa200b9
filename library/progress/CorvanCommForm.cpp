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
    transfer::setClearingPause(milliseconds);
}

int CorvanCommForm::clearingPause()
{
    return transfer::clearingPause();
}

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

    shown_.assign(1 + bar2_.size(), Shown{});
    sinceRefresh_.invalidate();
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
    if (shown_.size() < 1 + bar2_.size())
        shown_.resize(1 + bar2_.size());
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
        QProgressBar* bar = i == 0 ? bar1_ : bar2_[i - 1];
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
    if (position < 0 || std::size_t(position) >= bar2_.size())
        return;
    report(1 + std::size_t(position), value, maximum);
}

bool CorvanCommForm::cancelled()
{
    return cancelled_;
}

void CorvanCommForm::clearingStarted()
{
    command1_->setEnabled(false);
}

void CorvanCommForm::pause(int milliseconds)
{
    Esperar(std::int16_t(milliseconds), timer2_);
}

} // namespace corvan
