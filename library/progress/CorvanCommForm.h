// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's own modal window for the long transfers: reading and writing a lot or barrel
// table, downloading the gas log and clearing it. The transfer (library/transfer) starts by
// Timer1 200 ms after the window is shown; the window renders its progress and owns
// "Cancelar", which stops it after the exchange in progress.
#pragma once

#include "transfer/Transfers.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <vector>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace corvan {


class CorvanCommForm : public QDialog, private transfer::Progress
{
    Q_OBJECT

public:
    CorvanCommForm();

    // Runs one transfer (cmd 43 dose read, 42 dose write, 41 gas download, 39 gas log
    // clearing) in the modal window and returns its result when the window has closed.
    bool CORVAN_FORM_PRELOAD(std::uint8_t modo_operacion, std::uint8_t modo_almacenamiento,
                             std::uint8_t cmd);

    // The pause of each of the 21 steps of the gas log clearing (500 ms). Tests shorten it.
    static void setClearingPause(int milliseconds);
    static int clearingPause();

signals:
    // Emitted when the transfer is about to start, once the window is on screen.
    void transferStarting();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void placePairBars();
    void start();
    void cancel();
    bool runTransfer();

    // A bar's value as the transfer last reported it, shown at the next refresh.
    struct Shown
    {
        int value = 0;
        int maximum = 100;
        bool pending = false;
    };
    void report(std::size_t bar, int value, int maximum);
    // Puts the reported values on the bars: at once when `now`, otherwise only when the last
    // refresh is a frame's time ago. A bar paints as soon as its value changes, and at one
    // paint per record the window would cost the transfer more than the wire does.
    void refresh(bool now);

    // transfer::Progress
    void overall(int value, int maximum) override;
    void pair(int position, int value, int maximum) override;
    bool cancelled() override;
    void clearingStarted() override;
    void pause(int milliseconds) override;

    // The designed names stay as the controls' objectName.
    QGroupBox* overallFrame_;               // Frame1
    QProgressBar* overallBar_;              // Bar1
    QPushButton* cancelButton_;             // Command1, "Cancelar"
    QGroupBox* pairsFrame_;                 // Frame2, the gas download's pairs
    std::vector<QProgressBar*> pairBars_;   // Bar2: [0] designed, 1 to 12 made per gas download
    std::vector<QLabel*> pairLabels_;       // Label2
    std::vector<Shown> shown_;          // [0] Bar1, [1 + k] the pair bar k
    QElapsedTimer sinceRefresh_;
    QTimer startTimer_;   // Timer1: starts the transfer once the window shows
    QTimer pauseTimer_;   // Timer2: the ticks of Esperar's pauses

    std::uint8_t operationMode_ = 0;
    std::uint8_t storageMode_ = 0;
    std::uint8_t command_ = 0;
    QString caption_;
    bool result_ = false;
    bool cancelled_ = false;
};

} // namespace corvan
