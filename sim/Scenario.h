// SPDX-License-Identifier: GPL-3.0-or-later
// Scenario files: a JSON description of a device's state and of the faults it shows, so that a
// test or a demonstration starts from a known device. The format is in docs/simulator.md.
#pragma once

#include "sim/Faults.h"
#include "sim/VirtualDevice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace corvan::sim {

// Replaces the device's state and fault plan with the scenario's; the exchange count stays.
// On failure the device is unchanged and error names the offending entry.
bool loadScenario(const QByteArray& json, VirtualDevice& device, QString& error);
bool loadScenarioFile(const QString& path, VirtualDevice& device, QString& error);

// One entry of a scenario's "faults" list, also for rules a test writes as JSON.
bool parseFaultRule(const QJsonObject& object, FaultRule& rule, QString& error);

} // namespace corvan::sim
