// SPDX-License-Identifier: LGPL-2.1-or-later
// Esperar: the progress window's pause of the transfers. The waiting flag is the codecs'
// only state; like the rest of the library state it belongs to the calling thread.
#include "progress/Esperar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace corvan {

namespace {
thread_local bool waiting = false;
}

void Esperar(std::int16_t milliseconds, QTimer& timer)
{
    // A negative interval would never start a Qt timer and the wait would never end.
    const int wanted = milliseconds < 0 ? 0 : milliseconds;
    // The device needs the whole pause: a tick that comes early (a coarse timer may fire 5 %
    // before its time) starts the timer again for what is left.
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();
    qint64 leftNs = qint64(wanted) * 1000000;
    do {
        waiting = true;
        timer.setInterval(int((leftNs + 999999) / 1000000));
        timer.start();
        // Window events (the cancel button among them) run here; the pass blocks until an
        // event arrives, so the wait does not spin. The timer's tick calls EsperarTick.
        while (waiting)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        timer.stop();
        leftNs = qint64(wanted) * 1000000 - clock.nsecsElapsed();
    } while (leftNs > 0);
    timer.setInterval(wanted);
}

void EsperarTick()
{
    waiting = false;
}

} // namespace corvan
