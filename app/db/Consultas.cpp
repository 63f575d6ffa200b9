// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/Consultas.h"

#include "db/ConsultasDescarga.h"
#include "db/ConsultasServidor.h"

namespace corvan::db {

namespace {

// The functions below that take a Database, apart from insertAplicacion(), share one path: prep(),
// isValid(), binds by parameter name, then collect(), first() or run(). The checks short-circuit,
// so the first failure returns false and a statement is never stepped with a parameter left
// unbound.
Statement prep(Database& db, const char* text)
{
    return db.prepare(QString::fromUtf8(text));
}

// Runs a select to its end, turning each row into a T with read(); out is replaced.
template <typename T, typename Read>
bool collect(Statement& st, QList<T>& out, Read read)
{
    out.clear();
    Step s;
    // The last step result stays in s after the loop, which is how a normal end is told from an
    // error.
    while ((s = st.step()) == Step::Row)
        out.append(read(st));
    if (s == Step::Error) {
        // Rows read before the error are dropped, so a caller never gets a partial list: two good
        // rows followed by an error give an empty list and false.
        out.clear();
        return false;
    }
    return true;
}

// The first row of a select, if any.
template <typename T, typename Read>
bool first(Statement& st, std::optional<T>& out, Read read)
{
    // Resetting first is what makes "no row" come back as true with an empty optional, even if the
    // caller passes in a used one.
    out.reset();
    // The select is stepped once and further rows are ignored, so where several rows match, the
    // ORDER BY of the statement decides which one is returned.
    const Step s = st.step();
    if (s == Step::Error)
        return false;
    if (s == Step::Row)
        out = read(st);
    return true;
}

Propietario readPropietarioRow(const Statement& st)
{
    // Column 0 is the ID, which Propietario does not hold, so reading starts at column 1.
    return {st.textValue(1), st.textValue(2)};
}

Operador readOperadorRow(const Statement& st)
{
    return {st.intValue(0), st.textValue(1)};
}

// The values fill the fields of Lote by position, so the column order of the lot selects and the
// field order of the struct must change together.
Lote readLoteRow(const Statement& st)
{
    // Brace initialisation rejects an implicit narrowing, hence the explicit cast. It does no
    // range check: a stored 40000 would read as -25536.
    return {st.int64Value(0), st.textValue(1), std::int16_t(st.intValue(2)), st.boolValue(3)};
}

Barrica readBarricaRow(const Statement& st)
{
    return {st.int64Value(0), st.textValue(1), st.boolValue(2)};
}

Equipo readEquipoRow(const Statement& st)
{
    return {st.int64Value(0), st.textValue(1)};
}

Descarga readDescargaRow(const Statement& st)
{
    return {st.int64Value(0), st.int64Value(1), st.dateTimeValue(2)};
}

// Builds the row reader for one table. The rows do not say which table they come from, so the
// reader captures tabla by value and stamps it on each Aplicacion.
auto aplicacionReader(TablaDetalle tabla)
{
    return [tabla](const Statement& st) {
        Aplicacion a;
        a.tabla = tabla;
        a.idDescarga = st.int64Value(0);
        a.dosis = st.floatValue(1);
        // The cast keeps the low eight bits, so a stored 258 would read as 2.
        a.idOp = std::uint8_t(st.intValue(2));
        a.fecha = st.dateTimeValue(3);
        a.modo = std::uint8_t(st.intValue(4));
        // The DetalleDosis selects return only columns 0 to 4. Column 5 exists just for the other
        // two tables, and codigo stays empty for Dosis.
        if (tabla != TablaDetalle::Dosis)
            a.codigo = st.textValue(5);
        return a;
    };
}

// SQL cannot bind a table name as a parameter, so each table has its own full text and the choice
// is made here.
const char* porDescargaText(TablaDetalle t)
{
    switch (t) {
    case TablaDetalle::Dosis: return sql::kSelectDetalleDosisPorDescarga;
    case TablaDetalle::Lotes: return sql::kSelectDetalleLotesPorDescarga;
    case TablaDetalle::Individual: return sql::kSelectDetalleIndividualPorDescarga;
    }
    // Reached only if t holds a value outside the three enumerators.
    return nullptr;
}

const char* porFechaText(TablaDetalle t)
{
    switch (t) {
    case TablaDetalle::Dosis: return sql::kSelectDetalleDosisPorFecha;
    case TablaDetalle::Lotes: return sql::kSelectDetalleLotesPorFecha;
    case TablaDetalle::Individual: return sql::kSelectDetalleIndividualPorFecha;
    }
    return nullptr;
}

} // namespace

// The mapping is spelled out because the enumerators count from 0 and the modes from 1: a plain
// cast would turn mode 1 into Lotes instead of Dosis.
std::optional<TablaDetalle> tablaParaModoAlmacenamiento(int modoAlmacenamiento)
{
    switch (modoAlmacenamiento) {
    case 1: return TablaDetalle::Dosis;
    case 2: return TablaDetalle::Lotes;
    case 3: return TablaDetalle::Individual;
    default: return std::nullopt;
    }
}

QString nombreTabla(TablaDetalle tabla)
{
    switch (tabla) {
    case TablaDetalle::Dosis: return QStringLiteral("DetalleDosis");
    case TablaDetalle::Lotes: return QStringLiteral("DetalleLotes");
    case TablaDetalle::Individual: return QStringLiteral("DetalleIndividual");
    }
    return {};
}

// Owner data ----------------------------------------------------------------------------------

bool readPropietario(Database& db, std::optional<Propietario>& out)
{
    Statement st = prep(db, sql::kSelectPropietario);
    return st.isValid() && first(st, out, readPropietarioRow);
}

bool readVersionBaseDatos(Database& db, std::optional<QString>& out)
{
    Statement st = prep(db, sql::kSelectVersionBaseDatos);
    // The version is held in the Usuario field of the row with ID 0, which is column 2 of the
    // select.
    return st.isValid() && first(st, out, [](const Statement& s) { return s.textValue(2); });
}

bool updatePropietario(Database& db, const Propietario& value)
{
    Statement st = prep(db, sql::kUpdatePropietario);
    if (!st.isValid() || !st.bindText(":propietario", value.propietario)
        || !st.bindText(":usuario", value.usuario) || !st.run())
        return false;
    // An UPDATE that matches no row still succeeds in SQLite, so only the change count reveals a
    // missing row. Matched rows count even when the new values equal the old ones, so saving
    // unchanged data passes.
    if (db.changes() != 1) {
        // The engine reported no error in this case, so one is set by hand to keep lastError()
        // meaningful after a false return.
        db.setError(SQLITE_NOTFOUND, QStringLiteral("DatosPropietario has no row with ID 1"));
        return false;
    }
    return true;
}

// Operators -----------------------------------------------------------------------------------

bool readOperadores(Database& db, QList<Operador>& out)
{
    Statement st = prep(db, sql::kSelectOperadores);
    return st.isValid() && collect(st, out, readOperadorRow);
}

bool readOperador(Database& db, int numero, std::optional<Operador>& out)
{
    Statement st = prep(db, sql::kSelectOperador);
    return st.isValid() && st.bindInt(":numero", numero) && first(st, out, readOperadorRow);
}

// Lots ------------------------------------------------------------------------------------------

bool readLotesVivos(Database& db, QList<Lote>& out)
{
    Statement st = prep(db, sql::kSelectLotesVivos);
    return st.isValid() && collect(st, out, readLoteRow);
}

bool readLotesVivosPorCodigo(Database& db, QList<Lote>& out)
{
    Statement st = prep(db, sql::kSelectLotesVivosPorCodigo);
    return st.isValid() && collect(st, out, readLoteRow);
}

// The lookup by ID does not filter on Borrado, so it also returns retired lots; callers that need
// a live one must check borrado.
bool readLote(Database& db, std::int64_t id, std::optional<Lote>& out)
{
    Statement st = prep(db, sql::kSelectLote);
    return st.isValid() && st.bindInt64(":id", id) && first(st, out, readLoteRow);
}

bool findLoteVivo(Database& db, const QString& codigo, std::optional<Lote>& out)
{
    Statement st = prep(db, sql::kSelectLoteVivoPorCodigo);
    return st.isValid() && st.bindText(":lote", codigo) && first(st, out, readLoteRow);
}

bool insertLote(Database& db, const QString& codigo, std::int16_t tamano, std::int64_t& id)
{
    Statement st = prep(db, sql::kInsertLote);
    if (!st.isValid() || !st.bindText(":lote", codigo) || !st.bindInt(":tamano", tamano) || !st.run())
        return false;
    // Read straight after the insert, because another insert on the same connection would replace
    // the value. On failure id is left as it was.
    id = db.lastInsertId();
    return true;
}

// An id that matches no row changes nothing and still returns true, unlike updatePropietario(),
// which checks the change count.
bool updateTamanoLote(Database& db, std::int64_t id, std::int16_t tamano)
{
    Statement st = prep(db, sql::kUpdateTamanoLote);
    return st.isValid() && st.bindInt(":tamano", tamano) && st.bindInt64(":id", id) && st.run();
}

// The row is kept and only marked, so readLote() still finds it by ID while the live lists and
// findLoteVivo() no longer do.
bool retireLote(Database& db, std::int64_t id)
{
    Statement st = prep(db, sql::kRetireLote);
    return st.isValid() && st.bindInt64(":id", id) && st.run();
}

// Barrels ---------------------------------------------------------------------------------------

bool readBarricasVivas(Database& db, QList<Barrica>& out)
{
    Statement st = prep(db, sql::kSelectBarricasVivas);
    return st.isValid() && collect(st, out, readBarricaRow);
}

// The sort key, Barricas.Lote, is not among the selected columns, so callers see the order but not
// the value behind it.
bool readBarricasVivasPorLote(Database& db, QList<Barrica>& out)
{
    Statement st = prep(db, sql::kSelectBarricasVivasPorLote);
    return st.isValid() && collect(st, out, readBarricaRow);
}

// Retired barrels are returned too, as in readLote().
bool readBarrica(Database& db, std::int64_t id, std::optional<Barrica>& out)
{
    Statement st = prep(db, sql::kSelectBarrica);
    return st.isValid() && st.bindInt64(":id", id) && first(st, out, readBarricaRow);
}

bool findBarricaViva(Database& db, const QString& codigo, std::optional<Barrica>& out)
{
    Statement st = prep(db, sql::kSelectBarricaVivaPorCodigo);
    return st.isValid() && st.bindText(":barrica", codigo) && first(st, out, readBarricaRow);
}

bool insertBarrica(Database& db, const QString& codigo, std::int64_t& id)
{
    Statement st = prep(db, sql::kInsertBarrica);
    if (!st.isValid() || !st.bindText(":barrica", codigo) || !st.run())
        return false;
    id = db.lastInsertId();
    return true;
}

bool retireBarrica(Database& db, std::int64_t id)
{
    Statement st = prep(db, sql::kRetireBarrica);
    return st.isValid() && st.bindInt64(":id", id) && st.run();
}

// Devices and downloads -------------------------------------------------------------------------

bool findEquipo(Database& db, const QString& serieCorvan, std::optional<Equipo>& out)
{
    Statement st = prep(db, sql::kSelectEquipoPorSerie);
    return st.isValid() && st.bindText(":serie", serieCorvan) && first(st, out, readEquipoRow);
}

bool insertEquipo(Database& db, const QString& serieCorvan, std::int64_t& id)
{
    if (db.engine() == Engine::Server)
        return insertEquipoServidor(db, serieCorvan, id);
    Statement st = prep(db, sql::kInsertEquipo);
    if (!st.isValid() || !st.bindText(":serie", serieCorvan) || !st.run())
        return false;
    id = db.lastInsertId();
    return true;
}

bool insertDescarga(Database& db, std::int64_t idEquipo, const QDateTime& fecha, std::int64_t& id,
                    const DatosDescarga& datos)
{
    Statement st = prep(db, sql::kInsertDescarga);
    if (!st.isValid() || !st.bindInt64(":equipo", idEquipo) || !st.bindDateTime(":fecha", fecha)
        || !bindDatosDescarga(st, datos) || !st.run())
        return false;
    id = db.lastInsertId();
    return true;
}

bool bindDatosDescarga(Statement& st, const DatosDescarga& datos)
{
    const auto texto = [&st](const char* nombre, const QString& valor) {
        return valor.isEmpty() ? st.bindNull(nombre) : st.bindText(nombre, valor);
    };
    return (datos.ocupacionMaxima ? st.bindInt(":ocupacion", *datos.ocupacionMaxima) : st.bindNull(":ocupacion"))
        && (datos.desfaseReloj ? st.bindInt64(":desfase", *datos.desfaseReloj) : st.bindNull(":desfase"))
        && texto(":pc", datos.pc) && texto(":usuario", datos.usuarioPC);
}

bool readOcupacionUltimaDescarga(Database& db, std::optional<std::int32_t>& out)
{
    out.reset();
    std::optional<std::optional<std::int32_t>> fila;
    Statement st = prep(db, sql::kSelectOcupacionUltimaDescarga);
    if (!st.isValid() || !first(st, fila, [](const Statement& s) {
            return s.isNull(0) ? std::optional<std::int32_t>() : std::optional<std::int32_t>(s.intValue(0));
        }))
        return false;
    out = fila.value_or(std::nullopt);
    return true;
}

bool insertDescargaSinBorrar(Database& db, std::int64_t idDescarga)
{
    Statement st = prep(db, sql::kInsertDescargaSinBorrar);
    return st.isValid() && st.bindInt64(":descarga", idDescarga) && st.run();
}

bool readDescargasSinBorrar(Database& db, std::int64_t idEquipo, QList<std::int64_t>& out)
{
    out.clear();
    Statement st = prep(db, sql::kSelectDescargasSinBorrar);
    if (!st.isValid() || !st.bindInt64(":equipo", idEquipo))
        return false;
    Step s;
    while ((s = st.step()) == Step::Row)
        out.append(st.int64Value(0));
    return s == Step::Done;
}

bool deleteDescargasSinBorrar(Database& db, std::int64_t idEquipo)
{
    Statement st = prep(db, sql::kDeleteDescargasSinBorrar);
    return st.isValid() && st.bindInt64(":equipo", idEquipo) && st.run();
}

bool readDescargas(Database& db, QList<Descarga>& out)
{
    Statement st = prep(db, sql::kSelectDescargasPorFecha);
    return st.isValid() && collect(st, out, readDescargaRow);
}

// Applications ----------------------------------------------------------------------------------

bool insertAplicacion(Database& db, const Aplicacion& a)
{
    // One statement for a single row; a download keeps its InsercionAplicaciones for all of them.
    return InsercionAplicaciones(db).insertar(a);
}

// Two different modes are at work: the storage mode has already picked tabla, while modo is the
// operation mode matched against the Modo column.
bool readAplicacionesPorDescarga(Database& db, TablaDetalle tabla, std::int64_t idDescarga, int modo,
                                 QList<Aplicacion>& out)
{
    // Clearing here as well as in collect() empties the list even when preparing or binding fails
    // and collect() is never reached.
    out.clear();
    Statement st = prep(db, porDescargaText(tabla));
    return st.isValid() && st.bindInt64(":descarga", idDescarga) && st.bindInt(":modo", modo)
        && collect(st, out, aplicacionReader(tabla));
}

bool readAplicacionesPorFecha(Database& db, TablaDetalle tabla, int modo, QDate primerDia,
                              QDate ultimoDia, QList<Aplicacion>& out)
{
    out.clear();
    // Midnight at the start of the first day up to and including midnight at the end of the last.
    const QDateTime desde(primerDia, QTime(0, 0), Qt::UTC);
    // For 3 May to 5 May the bounds are 3 May 00:00 and 6 May 00:00. Both are inclusive, so a row
    // stamped exactly 6 May 00:00 is returned here and again by a range that starts on 6 May.
    const QDateTime hasta(ultimoDia.addDays(1), QTime(0, 0), Qt::UTC);
    Statement st = prep(db, porFechaText(tabla));
    return st.isValid() && st.bindInt(":modo", modo) && st.bindDateTime(":desde", desde)
        && st.bindDateTime(":hasta", hasta) && collect(st, out, aplicacionReader(tabla));
}

bool readAplicacionesPorCodigo(Database& db, TablaDetalle tabla, int modo, const QString& codigo,
                               QList<Aplicacion>& out)
{
    out.clear();
    // Each table keeps its code in a different column, Lote or Identificador, but both texts name
    // the parameter :codigo, so one bind below serves either.
    const char* text = tabla == TablaDetalle::Lotes        ? sql::kSelectDetalleLotesPorLote
                       : tabla == TablaDetalle::Individual ? sql::kSelectDetalleIndividualPorBarrica
                                                           : nullptr;
    if (!text) {
        // No statement has run yet, so the error is set by hand; without it lastError() would not
        // explain the false return.
        db.setError(SQLITE_MISUSE, QStringLiteral("DetalleDosis has no lot or barrel code"));
        return false;
    }
    Statement st = prep(db, text);
    return st.isValid() && st.bindInt(":modo", modo) && st.bindText(":codigo", codigo)
        && collect(st, out, aplicacionReader(tabla));
}

} // namespace corvan::db
