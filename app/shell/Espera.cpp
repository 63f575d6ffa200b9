// SPDX-License-Identifier: GPL-3.0-or-later
#include "Espera.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

namespace corvan::shell {

namespace {

constexpr int kAntesDeMostrarMs = 1000;
constexpr int kSondeoMs = 20;

} // namespace

void conEspera(QWidget* padre, const QString& texto, const std::function<void()>& trabajo)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::atomic<bool> terminado{false};
    std::thread hilo([&] {
        trabajo();
        terminado = true;
    });

    QProgressDialog linea(texto, QString(), 0, 0, padre);
    linea.setObjectName(QStringLiteral("Espera"));
    linea.setWindowTitle(QStringLiteral("Corvan"));
    linea.setWindowModality(Qt::ApplicationModal);
    linea.setMinimumDuration(kAntesDeMostrarMs);
    linea.setCancelButton(nullptr);
    linea.setAutoClose(false);
    linea.setAutoReset(false);
    linea.setValue(0);

    QEventLoop bucle;
    QTimer sondeo;
    QObject::connect(&sondeo, &QTimer::timeout, &bucle, [&] {
        if (terminado)
            bucle.quit();
    });
    sondeo.start(kSondeoMs);
    // Only what the waiting window needs: no input reaches the other windows meanwhile.
    if (!terminado)
        bucle.exec(QEventLoop::ExcludeUserInputEvents);
    hilo.join();
    linea.close();
    QApplication::restoreOverrideCursor();
}

} // namespace corvan::shell
