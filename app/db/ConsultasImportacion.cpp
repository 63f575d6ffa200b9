// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasImportacion.h"

namespace corvan::db {

// The query yields one row whose columns follow the order of the subselects in
// kCuentaContenidoBodega; a change there must be repeated in the indexes here. On failure out
// keeps its old values.
bool readContenidoBodega(Database& db, ContenidoBodega& out)
{
    Statement st = db.prepare(QString::fromUtf8(sql::kCuentaContenidoBodega));
    if (!st.isValid() || st.step() != Step::Row)
        return false;
    out.equipos = st.int64Value(0);
    out.descargas = st.int64Value(1);
    out.lotes = st.int64Value(2);
    out.barricas = st.int64Value(3);
    out.aplicaciones = st.int64Value(4);
    return true;
}

InsercionImportacion::InsercionImportacion(Database& db) : m_db(db) {}

// Prepares the member on first use and afterwards hands it back empty. Clearing the bindings keeps
// a value of the previous row from reaching the next one. A failed prepare shows only as an
// invalid statement, so callers test isValid() before they bind.
Statement& InsercionImportacion::preparada(Statement& st, const char* texto)
{
    if (!st.isValid())
        st = m_db.prepare(QString::fromUtf8(texto));
    st.reset();
    st.clearBindings();
    return st;
}

// A null QString becomes SQL NULL, while an empty but non-null one is stored as empty text.
bool InsercionImportacion::texto(Statement& st, const char* nombre, const QString& valor)
{
    return valor.isNull() ? st.bindNull(nombre) : st.bindText(nombre, valor);
}

// The outcome is taken before the reset, which ends the statement's run so that the next row can
// use it.
bool InsercionImportacion::correr(Statement& st)
{
    const bool hecho = st.run();
    st.reset();
    return hecho;
}

// Updates the owner row with ID 1 and inserts nothing: true means that the statement ran, not that
// a row was changed.
bool InsercionImportacion::propietario(const QString& propietario, const QString& usuario)
{
    Statement& st = preparada(m_propietario, sql::kImportPropietario);
    return st.isValid() && texto(st, ":propietario", propietario) && texto(st, ":usuario", usuario)
        && correr(st);
}

bool InsercionImportacion::operador(int numero, const QString& nombre)
{
    Statement& st = preparada(m_operador, sql::kImportOperador);
    if (!st.isValid() || !texto(st, ":nombre", nombre) || !st.bindInt(":numero", numero) || !correr(st))
        return false;
    // An UPDATE that matches no row is still a success for the engine, so the missing operator is
    // detected by the count of changed rows and the error is set by hand.
    if (m_db.changes() != 1) {
        m_db.setError(SQLITE_NOTFOUND, QStringLiteral("no operator %1").arg(numero));
        return false;
    }
    return true;
}

bool InsercionImportacion::lote(std::int64_t id, const QString& lote, int tamano, bool borrado)
{
    Statement& st = preparada(m_lote, sql::kImportLote);
    return st.isValid() && st.bindInt64(":id", id) && texto(st, ":lote", lote)
        && st.bindInt(":tamano", tamano) && st.bindBool(":borrado", borrado) && correr(st);
}

// Binds the lot value with the type it arrives in, so the number 12 goes in as an integer and the
// text "12" as text.
bool InsercionImportacion::barrica(std::int64_t id, const QString& barrica, const QVariant& lote,
                                   bool borrado)
{
    Statement& st = preparada(m_barrica, sql::kImportBarrica);
    if (!st.isValid() || !st.bindInt64(":id", id) || !texto(st, ":barrica", barrica)
        || !st.bindBool(":borrado", borrado))
        return false;
    bool enlazado = false;
    // The order of the tests matters: null is settled first, and fractions must be caught before
    // the last branch, where toLongLong() would turn 2.5 into a whole number.
    if (!lote.isValid() || lote.isNull())
        enlazado = st.bindNull(":lote");
    else if (lote.typeId() == QMetaType::QString)
        enlazado = st.bindText(":lote", lote.toString());
    else if (lote.typeId() == QMetaType::Double || lote.typeId() == QMetaType::Float)
        enlazado = st.bindDouble(":lote", lote.toDouble());
    else
        enlazado = st.bindInt64(":lote", lote.toLongLong());
    return enlazado && correr(st);
}

bool InsercionImportacion::equipo(std::int64_t id, const QString& serie)
{
    Statement& st = preparada(m_equipo, sql::kImportEquipo);
    return st.isValid() && st.bindInt64(":id", id) && texto(st, ":serie", serie) && correr(st);
}

// idEquipo is the key the device had in the old file, the same one that equipo() stores unchanged.
bool InsercionImportacion::descarga(std::int64_t id, std::int64_t idEquipo, const QDateTime& fecha)
{
    Statement& st = preparada(m_descarga, sql::kImportDescarga);
    return st.isValid() && st.bindInt64(":id", id) && st.bindInt64(":equipo", idEquipo)
        && st.bindDateTime(":fecha", fecha) && correr(st);
}

} // namespace corvan::db
