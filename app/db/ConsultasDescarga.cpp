// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasDescarga.h"

namespace corvan::db {

namespace {

const char* textoInsercion(TablaDetalle tabla)
{
    switch (tabla) {
    case TablaDetalle::Dosis: return sql::kInsertDetalleDosis;
    case TablaDetalle::Lotes: return sql::kInsertDetalleLotes;
    case TablaDetalle::Individual: return sql::kInsertDetalleIndividual;
    }
    return nullptr;
}

} // namespace

// Only the reference is kept here; no SQL is compiled until the first row of a table arrives in
// insertar().
InsercionAplicaciones::InsercionAplicaciones(Database& db) : m_db(db) {}

// The enumerator's number is the slot in m_sentencias, so TablaDetalle values must stay within 0
// to 2. A failed prepare leaves the slot invalid, and the next row of that table tries again.
Statement& InsercionAplicaciones::sentencia(TablaDetalle tabla)
{
    Statement& st = m_sentencias[std::size_t(tabla)];
    if (!st.isValid())
        st = m_db.prepare(QString::fromUtf8(textoInsercion(tabla)));
    return st;
}

bool InsercionAplicaciones::insertar(const Aplicacion& a)
{
    Statement& st = sentencia(a.tabla);
    if (!st.isValid())
        return false;
    // SQLite refuses bindings on a statement that was stepped and not reset, so the reset comes
    // before the first bind.
    st.reset();
    if (!st.bindInt64(":descarga", a.idDescarga) || !st.bindFloat(":dosis", a.dosis)
        || !st.bindInt(":op", a.idOp) || !st.bindDateTime(":fecha", a.fecha))
        return false;
    // The DetalleDosis insert is given no code; the other two tables both take theirs through
    // :codigo.
    if (a.tabla != TablaDetalle::Dosis && !st.bindText(":codigo", a.codigo))
        return false;
    if (!st.bindInt(":modo", a.modo))
        return false;
    const bool hecho = st.run();
    // Releases the statement's hold on the table between rows, whatever the outcome.
    st.reset();
    return hecho;
}

} // namespace corvan::db
