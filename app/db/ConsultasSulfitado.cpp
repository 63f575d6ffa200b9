// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasSulfitado.h"

#include <array>

namespace corvan::db {

namespace {

// Columns of the report's reads: 0 rowid, 1 Fecha, 2 Dosis, 3 ID_Op, 4 Operadores.Nombre,
// 5 Equipos.SerieCorvan, 6 Descargas.Fecha, 7 Descargas.ID, 8 Descargas.PC, 9 Descargas.UsuarioPC;
// then 10 the code and 11 whether a live lot or barrel has it (1) or not (0), where the table
// has a code.
#define CORVAN_INFORME_COLUMNAS                                                                  \
    "SELECT d.rowid, d.Fecha, d.Dosis, d.ID_Op, o.Nombre, e.SerieCorvan, x.Fecha, x.ID, x.PC, x.UsuarioPC"
#define CORVAN_INFORME_UNIONES(tabla)                                                            \
    " FROM " tabla " d"                                                                          \
    " JOIN Descargas x ON x.ID = d.ID_Descarga"                                                  \
    " JOIN Equipos e ON e.ID = x.ID_Equipo"                                                      \
    " LEFT JOIN Operadores o ON o.ID_OperadorCorvan = d.ID_Op"                                   \
    " WHERE d.Modo = :modo AND d.Fecha >= :desde AND d.Fecha < :hasta"                           \
    " AND d.ID_Descarga <= :ultima"
#define CORVAN_INFORME_CON_CODIGO(tabla, campo, maestra, campoMaestra)                           \
    CORVAN_INFORME_COLUMNAS ", d." campo ", CASE WHEN EXISTS (SELECT 1 FROM " maestra " m"       \
    " WHERE m.Borrado = 0 AND m." campoMaestra " = d." campo ") THEN 1 ELSE 0 END"               \
    CORVAN_INFORME_UNIONES(tabla) " ORDER BY d." campo

const char kSelectInformeDosis[] =
    CORVAN_INFORME_COLUMNAS CORVAN_INFORME_UNIONES("DetalleDosis") " ORDER BY d.Fecha, d.rowid";
// Codes sort by the bytes of their text: SQLite's own comparison, and the server's "C" collation
// (the database's default collation may ignore punctuation or case, and the order must be the
// same on both engines for the report's fingerprint).
const char kSelectInformeLotes[] =
    CORVAN_INFORME_CON_CODIGO("DetalleLotes", "Lote", "Lotes", "Lote") ", d.Fecha, d.rowid";
const char kSelectInformeLotesServidor[] =
    CORVAN_INFORME_CON_CODIGO("DetalleLotes", "Lote", "Lotes", "Lote") " COLLATE \"C\", d.Fecha, d.rowid";
const char kSelectInformeIndividual[] =
    CORVAN_INFORME_CON_CODIGO("DetalleIndividual", "Identificador", "Barricas", "Barrica")
    ", d.Fecha, d.rowid";
const char kSelectInformeIndividualServidor[] =
    CORVAN_INFORME_CON_CODIGO("DetalleIndividual", "Identificador", "Barricas", "Barrica")
    " COLLATE \"C\", d.Fecha, d.rowid";

#undef CORVAN_INFORME_CON_CODIGO
#undef CORVAN_INFORME_UNIONES
#undef CORVAN_INFORME_COLUMNAS

const char kSelectUltimaDescarga[] = "SELECT COALESCE(MAX(ID), 0) FROM Descargas";

// Columns: 0 the code, 1 Fecha, 2 Dosis, 3 Modo, 4 Equipos.SerieCorvan; 1 to 4 NULL when the
// barrel or lot was never treated. The latest application is the one of the latest date, of
// those of one date the last stored.
const char kSelectUltimaPorBarrica[] =
    "SELECT b.Barrica, d.Fecha, d.Dosis, d.Modo, e.SerieCorvan FROM Barricas b"
    " LEFT JOIN DetalleIndividual d ON d.rowid = (SELECT u.rowid FROM DetalleIndividual u"
    "   WHERE u.Modo IN (1, 2, 3) AND u.Identificador = b.Barrica"
    "   ORDER BY u.Fecha DESC, u.rowid DESC LIMIT 1)"
    " LEFT JOIN Descargas x ON x.ID = d.ID_Descarga"
    " LEFT JOIN Equipos e ON e.ID = x.ID_Equipo"
    " WHERE b.Borrado = 0 ORDER BY b.ID";
const char kSelectUltimaPorLote[] =
    "SELECT l.Lote, d.Fecha, d.Dosis, d.Modo, e.SerieCorvan FROM Lotes l"
    " LEFT JOIN DetalleLotes d ON d.rowid = (SELECT u.rowid FROM DetalleLotes u"
    "   WHERE u.Modo IN (1, 3) AND u.Lote = l.Lote"
    "   ORDER BY u.Fecha DESC, u.rowid DESC LIMIT 1)"
    " LEFT JOIN Descargas x ON x.ID = d.ID_Descarga"
    " LEFT JOIN Equipos e ON e.ID = x.ID_Equipo"
    " WHERE l.Borrado = 0 ORDER BY l.ID";

const char kSoloLectura[] = "PRAGMA query_only = ON";
const char kSoloLecturaServidor[] = "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";

const char* textoInforme(TablaDetalle tabla, Engine motor)
{
    const bool servidor = motor == Engine::Server;
    switch (tabla) {
    case TablaDetalle::Dosis: return kSelectInformeDosis;
    case TablaDetalle::Lotes: return servidor ? kSelectInformeLotesServidor : kSelectInformeLotes;
    case TablaDetalle::Individual:
        return servidor ? kSelectInformeIndividualServidor : kSelectInformeIndividual;
    }
    return nullptr;
}

constexpr std::array<TablaDetalle, 3> kTablas = {TablaDetalle::Dosis, TablaDetalle::Lotes,
                                                 TablaDetalle::Individual};

} // namespace

bool leerUltimaDescarga(Database& db, std::int64_t& out)
{
    Statement st = db.prepare(QString::fromLatin1(kSelectUltimaDescarga));
    if (!st.isValid() || st.step() != Step::Row)
        return false;
    out = st.int64Value(0);
    return true;
}

bool leerFilasInforme(Database& db, int modo, const PeriodoInforme& periodo,
                      const std::function<bool(const FilaInforme&)>& porFila)
{
    const QDateTime desde(periodo.primerDia, QTime(0, 0), Qt::UTC);
    const QDateTime hasta(periodo.ultimoDia.addDays(1), QTime(0, 0), Qt::UTC);
    for (TablaDetalle tabla : kTablas) {
        Statement st = db.prepare(QString::fromLatin1(textoInforme(tabla, db.engine())));
        if (!st.isValid() || !st.bindInt(":modo", modo) || !st.bindDateTime(":desde", desde)
            || !st.bindDateTime(":hasta", hasta) || !st.bindInt64(":ultima", periodo.ultimaDescarga))
            return false;
        const bool conCodigo = tabla != TablaDetalle::Dosis;
        FilaInforme f;
        f.modo = modo;
        f.tabla = tabla;
        Step s;
        while ((s = st.step()) == Step::Row) {
            f.orden = st.int64Value(0);
            f.fecha = st.dateTimeValue(1);
            f.dosis = st.floatValue(2);
            f.idOp = st.intValue(3);
            f.nombreOperador = st.textValue(4);
            f.equipo = st.textValue(5);
            f.fechaDescarga = st.dateTimeValue(6);
            f.idDescarga = st.int64Value(7);
            f.pc = st.textValue(8);
            f.usuarioPC = st.textValue(9);
            if (conCodigo) {
                // Rows of one code follow each other: they share its text.
                const QString codigo = st.textValue(10);
                if (codigo != f.codigo)
                    f.codigo = codigo;
                f.codigoVivo = st.intValue(11) != 0;
            }
            if (!porFila(f))
                return true;
        }
        if (s != Step::Done)
            return false;
    }
    return true;
}

bool leerUltimasAplicaciones(Database& db, std::vector<UltimaAplicacion>& out)
{
    std::vector<UltimaAplicacion> filas;
    for (const auto& [tabla, texto] : {std::pair{TablaDetalle::Individual, kSelectUltimaPorBarrica},
                                       std::pair{TablaDetalle::Lotes, kSelectUltimaPorLote}}) {
        Statement st = db.prepare(QString::fromLatin1(texto));
        if (!st.isValid())
            return false;
        Step s;
        while ((s = st.step()) == Step::Row) {
            UltimaAplicacion u;
            u.tabla = tabla;
            u.codigo = st.textValue(0);
            if (!st.isNull(1))
                u.ultima = UltimaAplicacion::Aplicacion{st.dateTimeValue(1), st.floatValue(2),
                                                        st.intValue(3), st.textValue(4)};
            filas.push_back(std::move(u));
        }
        if (s != Step::Done)
            return false;
    }
    out.swap(filas);
    return true;
}

bool soloLectura(Database& db)
{
    return db.exec(QString::fromLatin1(db.engine() == Engine::Server ? kSoloLecturaServidor : kSoloLectura));
}

} // namespace corvan::db
