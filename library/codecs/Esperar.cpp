// Esperar: the progress window's pause of the transfers. The waiting flag is the codecs'
// only state; like the rest of the library state it belongs to the calling thread.
#include "codecs/Codecs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace corvan::codecs {

namespace {
thread_local bool waiting = false;
}

void Esperar(std::int16_t milliseconds, QTimer& timer)
{
    waiting = true;
    // A negative interval would never start a Qt timer and the wait would never end.
    timer.setInterval(milliseconds < 0 ? 0 : milliseconds);
    timer.start();
    // Window events (the cancel button among them) run here; the pass blocks until an event
    // arrives, so the wait does not spin. The timer's tick calls EsperarTick.
    while (waiting)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    timer.stop();
}

void EsperarTick()
{
    waiting = false;
}

} // namespace corvan::codecs
