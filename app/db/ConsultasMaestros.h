// SPDX-License-Identifier: GPL-3.0-or-later
// Barrel creation for a long series of codes: the look-up and the insert of Consultas.h, each
// prepared once and run again for every code, so that a series of many thousand barrels inside
// one transaction costs two statement steps per code and no new compilation.
#pragma once

#include "db/Consultas.h"
#include "db/Database.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvan::db {

class AltaBarricas
{
public:
    // Prepares both statements; isValid() is false (and lastError() tells why) if either fails.
    explicit AltaBarricas(Database& db);

    bool isValid() const;

    // Adds a live barrel with the code unless a live one has it already. creada receives the new
    // barrel, or stays empty when the code was in use. False on a database error.
    bool crear(const QString& codigo, std::optional<Barrica>& creada);

private:
    Database& m_db;
    Statement m_buscar;
    Statement m_insertar;
};

} // namespace corvan::db
