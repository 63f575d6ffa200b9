// SPDX-License-Identifier: GPL-3.0-or-later
// TablasGuardadas: the device's tables kept before the program wrote over them, so that a write
// can be undone. A device keeps its newest kTablasGuardadasPorEquipo; the text of the tables is
// the programming subsystem's business, stored here as it comes. The same statements on both
// engines.
#pragma once

#include "db/Database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvan::db {

inline constexpr int kTablasGuardadasPorEquipo = 20;

namespace sql {

inline constexpr char kInsertTablasGuardadas[] =
    "INSERT INTO TablasGuardadas (ID_Equipo, Fecha, Motivo, Modo, Tablas) "
    "VALUES (:equipo, :fecha, :motivo, :modo, :tablas)";
// All of the device's kept tables but its newest :quedan. Newest is the order they were kept in
// (the key), not their date: a PC clock set back must not make the copy just kept the oldest,
// and so the one dropped.
inline constexpr char kDeleteTablasGuardadasAntiguas[] =
    "DELETE FROM TablasGuardadas WHERE ID_Equipo = :equipo AND ID NOT IN ("
    "SELECT ID FROM TablasGuardadas WHERE ID_Equipo = :equipo ORDER BY ID DESC LIMIT :quedan)";
// Every Equipos row of that identity counts, newest (last kept) first.
inline constexpr char kSelectTablasGuardadasPorSerie[] =
    "SELECT t.ID, t.Fecha, t.Motivo, t.Modo, t.Tablas FROM TablasGuardadas t "
    "JOIN Equipos e ON e.ID = t.ID_Equipo WHERE e.SerieCorvan = :serie ORDER BY t.ID DESC";

} // namespace sql

// Why the tables were kept, as Motivo stores it.
enum class MotivoTablas { Grabacion = 1, Inicializacion = 2 };

struct TablasGuardadas
{
    std::int64_t id = 0;
    QDateTime fecha;
    MotivoTablas motivo = MotivoTablas::Grabacion;
    std::optional<int> modo;   // the operation mode of a Grabacion; none for an Inicializacion
    QString tablas;
};

// Keeps the tables of the device of that identity, registering the device in Equipos as a
// download does when the cellar has never seen it, and drops all but its newest
// kTablasGuardadasPorEquipo, in one transaction. False on failure, with nothing stored.
bool guardarTablas(Database& db, const QString& serieCorvan, const TablasGuardadas& tablas, std::int64_t& id);

// The kept tables of the device of that identity, newest first.
bool readTablasGuardadas(Database& db, const QString& serieCorvan, QList<TablasGuardadas>& out);

} // namespace corvan::db
