// SPDX-License-Identifier: GPL-3.0-or-later
#include "clave/Llavero.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace corvan::clave {

namespace {

// The service every entry of the program is filed under in the keyring.
const QString kServicio = QStringLiteral("Corvan");

// Runs a keyring job to its end. The keyring answers over the session bus, so the job needs an
// event loop; a local one serves a tool without a window too.
Llavero::Estado ejecutar(QKeychain::Job& trabajo, QString& problema)
{
    trabajo.setAutoDelete(false);
    // Never a file of its own in the clear when no keyring answers.
    trabajo.setInsecureFallback(false);
    QEventLoop espera;
    QObject::connect(&trabajo, &QKeychain::Job::finished, &espera, &QEventLoop::quit);
    trabajo.start();
    espera.exec(QEventLoop::ExcludeUserInputEvents);
    switch (trabajo.error()) {
    case QKeychain::NoError:
        return Llavero::Estado::Hecho;
    case QKeychain::EntryNotFound:
        return Llavero::Estado::NoEsta;
    default:
        problema = trabajo.errorString();
        return Llavero::Estado::Inaccesible;
    }
}

// The keyring's client works on the program's main thread only: work the user waits for
// (shell/Espera.h) runs on another while the main thread runs the waiting window's loop, which
// then makes, runs and drops the job.
Llavero::Estado enHiloPrincipal(const std::function<Llavero::Estado()>& trabajo)
{
    QCoreApplication* programa = QCoreApplication::instance();
    if (!programa || QThread::currentThread() == programa->thread())
        return trabajo();
    Llavero::Estado estado = Llavero::Estado::Inaccesible;
    QMetaObject::invokeMethod(programa, [&] { estado = trabajo(); }, Qt::BlockingQueuedConnection);
    return estado;
}

class LlaveroEscritorio final : public Llavero
{
public:
    Estado leer(const QString& entrada, QString& secreto, QString& problema) override
    {
        return enHiloPrincipal([&] {
            QKeychain::ReadPasswordJob trabajo(kServicio);
            trabajo.setKey(entrada);
            const Estado estado = ejecutar(trabajo, problema);
            if (estado == Estado::Hecho)
                secreto = trabajo.textData();
            return estado;
        });
    }

    Estado guardar(const QString& entrada, const QString& secreto, QString& problema) override
    {
        return enHiloPrincipal([&] {
            QKeychain::WritePasswordJob trabajo(kServicio);
            trabajo.setKey(entrada);
            trabajo.setTextData(secreto);
            return ejecutar(trabajo, problema);
        });
    }

    Estado borrar(const QString& entrada, QString& problema) override
    {
        return enHiloPrincipal([&] {
            QKeychain::DeletePasswordJob trabajo(kServicio);
            trabajo.setKey(entrada);
            const Estado estado = ejecutar(trabajo, problema);
            return estado == Estado::NoEsta ? Estado::Hecho : estado;
        });
    }
};

std::unique_ptr<Llavero>& enUso()
{
    static std::unique_ptr<Llavero> llavero;
    return llavero;
}

} // namespace

Llavero& llavero()
{
    std::unique_ptr<Llavero>& actual = enUso();
    if (!actual)
        actual = std::make_unique<LlaveroEscritorio>();
    return *actual;
}

void ponerLlavero(std::unique_ptr<Llavero> otro)
{
    enUso() = std::move(otro);
}

} // namespace corvan::clave
