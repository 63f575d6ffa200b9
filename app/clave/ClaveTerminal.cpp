// SPDX-License-Identifier: GPL-3.0-or-later
#include "clave/ClaveTerminal.h"

#include "clave/AlmacenClave.h"
#include "db/Schema.h"

#include <algorithm>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace corvan::clave {

QString lineaDe(std::FILE* f)
{
    std::string linea;
    for (int c; (c = std::fgetc(f)) != EOF && c != '\n';)
        linea.push_back(char(c));
    if (!linea.empty() && linea.back() == '\r')
        linea.pop_back();
    QString texto = QString::fromStdString(linea);
    std::fill(linea.begin(), linea.end(), '\0');
    return texto;
}

std::optional<QString> preguntarEnTerminal(const QString& pregunta)
{
    std::FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return std::nullopt;
    std::fprintf(tty, "%s", pregunta.toLocal8Bit().constData());
    std::fflush(tty);
    termios antes {};
    const bool conEco = tcgetattr(fileno(tty), &antes) == 0;
    if (conEco) {
        termios sinEco = antes;
        sinEco.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fileno(tty), TCSAFLUSH, &sinEco);
    }
    const QString clave = lineaDe(tty);
    if (conEco)
        tcsetattr(fileno(tty), TCSAFLUSH, &antes);
    std::fprintf(tty, "\n");
    std::fclose(tty);
    return clave;
}

bool claveBodegaNueva(bool desdeEntrada, QString& clave, QString& aviso, QString& problema)
{
    QString dada;
    QString repetida;
    if (desdeEntrada) {
        dada = lineaDe(stdin);
        repetida = dada;
    } else if (::isatty(STDIN_FILENO)) {
        dada = preguntarEnTerminal(QStringLiteral("Clave de la base de datos nueva (Intro: la de fábrica): ")).value_or(QString());
        if (!dada.isEmpty())
            repetida = preguntarEnTerminal(QStringLiteral("Repita la clave: ")).value_or(QString());
    }
    if (dada.isEmpty()) {
        clave = QString::fromLatin1(db::kDefaultKey);
        aviso = QStringLiteral("la base de datos nueva usa la clave de fábrica: cualquiera que tenga una "
                               "copia puede leerla. Póngale una clave propia en Archivo → Clave de la "
                               "base de datos…, o dela con --clave-nueva-entrada.");
        return true;
    }
    problema = problemaClaveNueva(dada, repetida);
    if (!problema.isEmpty())
        return false;
    clave = dada;
    return true;
}

} // namespace corvan::clave
