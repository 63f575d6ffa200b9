// SPDX-License-Identifier: GPL-3.0-or-later
// Keys read by the command-line tools: one line of standard input, or a question on the
// terminal with the echo off. Never from the command line or the environment, which other
// users of the PC can read.
#pragma once

#include <QString>

#include <cstdio>
#include <optional>

namespace corvan::clave {

// One line of f, without its end of line (and a "\r" before it).
QString lineaDe(std::FILE* f);

// Asks on the process's terminal with the echo off; empty optional when there is none.
std::optional<QString> preguntarEnTerminal(const QString& pregunta);

// The key for a new cellar that corvan-mkdb writes: one line of standard input with
// desdeEntrada, else asked twice on the terminal when standard input is one; an empty answer,
// or neither, is the shipped key, and aviso then says so. False with problema when the key
// given cannot be used (clave/AlmacenClave.h, problemaClaveNueva).
bool claveBodegaNueva(bool desdeEntrada, QString& clave, QString& aviso, QString& problema);

} // namespace corvan::clave
