// SPDX-License-Identifier: GPL-3.0-or-later
#include "Inicial.h"

#include "Recursos.h"
#include "Variables.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace corvan::shell {

// Builds the start-up window and holds the program on it for one timer tick. mostrarYEsperar
// starts m_espera and runs the event loop by hand until cumplirEspera sets m_esperaCumplida.
// Nothing resets that flag, so a later call would show the window and return without waiting.
// CambioIdioma has to come before the wait for its text to be seen during it.
Inicial::Inicial(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_imagen(new QLabel(this)),
      m_etiqueta(new QLabel(QStringLiteral("Cargando/Loading......"), this)),
      m_espera(new QTimer(this))
{
    setObjectName(QStringLiteral("Inicial"));
    m_imagen->setObjectName(QStringLiteral("Image1"));
    m_imagen->setPixmap(imagenInicial());
    m_etiqueta->setObjectName(QStringLiteral("Label1"));
    m_etiqueta->setAlignment(Qt::AlignCenter);

    auto* capas = new QVBoxLayout(this);
    capas->setContentsMargins(0, 0, 0, 8);
    capas->addWidget(m_imagen);
    capas->addWidget(m_etiqueta);

    m_espera->setObjectName(QStringLiteral("Timer1"));
    m_espera->setInterval(1000);
    connect(m_espera, &QTimer::timeout, this, &Inicial::cumplirEspera);

    // The size must be settled first, because alignedRect centres the window with size().
    adjustSize();
    if (const QScreen* pantalla = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        pantalla->availableGeometry()));
}

void Inicial::CambioIdioma()
{
    if (variables().idioma == idioma::Ingles)
        m_etiqueta->setText(QStringLiteral("Loading..."));
}

void Inicial::mostrarYEsperar()
{
    show();
    QCoreApplication::processEvents();
    // Started after the first round of events, so the drawing does not use up part of the wait.
    m_espera->start();
    // Blocks between events instead of spinning; the timer's tick wakes it at the latest.
    while (!m_esperaCumplida)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Inicial::cumplirEspera()
{
    m_esperaCumplida = true;
}

} // namespace corvan::shell
