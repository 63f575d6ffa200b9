// SPDX-License-Identifier: LGPL-2.1-or-later
#include "class/ObserverProgress.h"

#include "progress/Esperar.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>

namespace corvan {

void ObserverProgress::clearingStarted()
{
    observer_.borrado(transfer::clearingDuration());
}

void ObserverProgress::pause(int milliseconds)
{
    // Without an application object no event can run: the pause only waits.
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
        return;
    }
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] { EsperarTick(); });
    Esperar(std::int16_t(milliseconds), timer);
}

} // namespace corvan
