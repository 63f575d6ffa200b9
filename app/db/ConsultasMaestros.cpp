// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasMaestros.h"

namespace corvan::db {

AltaBarricas::AltaBarricas(Database& db)
    : m_db(db),
      m_buscar(db.prepare(QString::fromUtf8(sql::kSelectBarricaVivaPorCodigo))),
      m_insertar(db.prepare(QString::fromUtf8(sql::kInsertBarrica)))
{
}

// To be checked once before a series: crear() uses both statements without testing them again.
bool AltaBarricas::isValid() const
{
    return m_buscar.isValid() && m_insertar.isValid();
}

// True covers two outcomes, told apart by creada: with a free code "B7", the first call fills it
// and a second call returns true with it empty.
bool AltaBarricas::crear(const QString& codigo, std::optional<Barrica>& creada)
{
    // Emptied first, so that a barrel from the previous code cannot be taken for this one's.
    creada.reset();
    m_buscar.reset();
    if (!m_buscar.bindText(":barrica", codigo))
        return false;
    const Step s = m_buscar.step();
    m_buscar.reset(); // ends the read before the write
    if (s == Step::Error)
        return false;
    if (s == Step::Row)
        return true;

    m_insertar.reset();
    if (!m_insertar.bindText(":barrica", codigo) || !m_insertar.run())
        return false;
    // The key is read straight after the insert, before another insert on the connection can
    // replace it.
    creada = Barrica{m_db.lastInsertId(), codigo, false};
    return true;
}

} // namespace corvan::db
