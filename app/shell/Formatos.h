// SPDX-License-Identifier: GPL-3.0-or-later
// The program's text forms of values a user reads in several windows: one place for each.
#pragma once

#include <QString>

class QDateTime;

namespace corvan::shell {

// "dd-mmm-yyyy hh:nn:ss" with the Spanish month abbreviation and no trailing dot, e.g.
// "29-mar-2009 14:05:09", whatever the locale. The date-time is a wall-clock value: its
// fields are shown as they stand, with no zone conversion. Empty for an invalid date-time.
QString textoFechaHora(const QDateTime& momento);

// The shortest decimal text that reads back as the same single-precision dose, with "." as
// the decimal point whatever the locale: 12.3 (not 12.300000191), 25, 0.5.
QString textoDosis(float gramos);

} // namespace corvan::shell
