// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasDescarga.h"

#include "db/ConsultasServidor.h"

#include <array>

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

// One table's rows of a batch, column by column.
struct Columnas
{
    QStringList descargas, dosis, ops, fechas, modos, codigos;
};

// The ending of a table's parameters in kInsertDetallesServidor.
const char* sufijoServidor(TablaDetalle tabla)
{
    switch (tabla) {
    case TablaDetalle::Dosis: return "Dosis";
    case TablaDetalle::Lotes: return "Lotes";
    case TablaDetalle::Individual: return "Individual";
    }
    return nullptr;
}

bool bindColumnas(Statement& st, TablaDetalle tabla, const Columnas& c)
{
    const auto bind = [&st, tabla](const char* nombre, const QStringList& valores) {
        return st.bindText((QByteArray(nombre) + sufijoServidor(tabla)).constData(), textoArrayServidor(valores));
    };
    return bind(":descargas", c.descargas) && bind(":dosis", c.dosis) && bind(":ops", c.ops)
        && bind(":fechas", c.fechas) && bind(":modos", c.modos)
        && (tabla == TablaDetalle::Dosis || bind(":codigos", c.codigos));
}

// A batch's rows of the three tables in one statement.
bool insertarColumnas(Database& db, const std::array<Columnas, 3>& porTabla)
{
    Statement st = db.prepare(QString::fromLatin1(sql::kInsertDetallesServidor));
    if (!st.isValid())
        return false;
    for (std::size_t t = 0; t < porTabla.size(); ++t) {
        if (!bindColumnas(st, TablaDetalle(t), porTabla[t]))
            return false;
    }
    return st.run();
}

bool insertarEnServidor(Database& db, const QList<Aplicacion>& filas, const std::function<void(int)>& trasFilas)
{
    for (qsizetype desde = 0; desde < filas.size(); desde += kFilasPorLote) {
        const qsizetype hasta = std::min<qsizetype>(filas.size(), desde + kFilasPorLote);
        std::array<Columnas, 3> porTabla;
        for (qsizetype i = desde; i < hasta; ++i) {
            const Aplicacion& a = filas[i];
            const QString fecha = formatDateTime(a.fecha);
            if (fecha.isEmpty()) {
                db.setError(SQLITE_MISMATCH, QStringLiteral("invalid date-time in application row %1").arg(i + 1));
                return false;
            }
            Columnas& c = porTabla[std::size_t(a.tabla)];
            c.descargas << QString::number(a.idDescarga);
            c.dosis << QString::number(double(a.dosis), 'g', 17);
            c.ops << QString::number(a.idOp);
            c.fechas << fecha;
            c.modos << QString::number(a.modo);
            c.codigos << a.codigo;
        }
        if (!insertarColumnas(db, porTabla))
            return false;
        if (trasFilas)
            trasFilas(int(hasta));
    }
    return true;
}

} // namespace

bool insertarAplicaciones(Database& db, const QList<Aplicacion>& filas, const std::function<void(int)>& trasFilas)
{
    if (db.engine() == Engine::Server)
        return insertarEnServidor(db, filas, trasFilas);
    InsercionAplicaciones insercion(db);
    for (qsizetype i = 0; i < filas.size(); ++i) {
        if (!insercion.insertar(filas[i]))
            return false;
        if (trasFilas)
            trasFilas(int(i + 1));
    }
    return true;
}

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
