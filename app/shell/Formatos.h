// SPDX-License-Identifier: GPL-3.0-or-later
// The program's text forms of values a user reads in several windows: one place for each.
#pragma once

#include <QString>

#include <cstdint>

class QDateTime;

namespace corvan::shell {

// "dd-mmm-yyyy hh:nn:ss" with the Spanish month abbreviation and no trailing dot, e.g.
// "29-mar-2009 14:05:09", whatever the locale. The date-time is a wall-clock value: its
// fields are shown as they stand, with no zone conversion. Empty for an invalid date-time.
QString textoFechaHora(const QDateTime& momento);

// The shortest decimal text that reads back as the same single-precision dose, with "." as
// the decimal point whatever the locale: 12.3 (not 12.300000191), 25, 0.5.
QString textoDosis(float gramos);

// "Ninguna aplicación", "1 aplicación", "1.234 aplicaciones".
QString textoAplicaciones(std::int64_t aplicaciones);

// Who stored a download, "PC/usuario"; "—" for a download stored before that was kept.
QString textoPcUsuario(const QString& pc, const QString& usuario);

// A download as every list of downloads shows it: its date, its device, its number of
// applications and who stored it, e.g.
// "29-mar-2009 14:05:09 · equipo 2024-07 · 12 aplicaciones · OFICINA/ana".
QString textoDescarga(const QDateTime& fecha, const QString& equipo, std::int64_t aplicaciones, const QString& pc,
                      const QString& usuario);

} // namespace corvan::shell
