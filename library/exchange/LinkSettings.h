// SPDX-License-Identifier: LGPL-2.1-or-later
// The Corvan settings file and the keys the link reads from it. The file is the per-user
// INI file of the organisation and application "Corvan" ($XDG_CONFIG_HOME/Corvan/Corvan.conf),
// whatever the name of the program that loads the library, so the program and the library
// share one file. It is kept readable by its owner only: the program stores secrets in it.
#pragma once

#include "corvan/CorvanComm.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace corvan::settings {

// Which serial port the device is on: a device path, or kAutoPort to try every serial port
// of the system with the presence exchange.
inline constexpr char kPortKey[] = "Equipo/Puerto";
inline constexpr char kAutoPort[] = "auto";
// true: every frame in and out is logged in hexadecimal (logging category "corvan.link").
inline constexpr char kTraceKey[] = "Equipo/Traza";
// A file the frame trace is also appended to (for a support case), when set.
inline constexpr char kTraceFileKey[] = "Equipo/TrazaArchivo";

// The Corvan settings file, created owner-only if it does not exist yet.
std::unique_ptr<QSettings> corvanSettings();

// The port setting, trimmed; kAutoPort when unset or blank.
QString portSetting();
bool isAutoPort(const QString& port);
bool traceSetting();
// The trace switch and the trace file, read without creating the settings file.
void traceSettings(bool& trace, QString& file);

} // namespace corvan::settings
