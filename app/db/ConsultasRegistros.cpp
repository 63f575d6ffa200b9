// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasRegistros.h"

#include <algorithm>
#include <array>
#include <optional>

namespace corvan::db {

namespace {

// Maps a table to its query by download; the null after the switch is reached only by a value
// outside the three enumerators.
const char* textoPorDescarga(TablaDetalle tabla)
{
    switch (tabla) {
    case TablaDetalle::Dosis: return sql::kSelectDetalleDosisPorDescarga;
    case TablaDetalle::Lotes: return sql::kSelectDetalleLotesPorDescarga;
    case TablaDetalle::Individual: return sql::kSelectDetalleIndividualPorDescarga;
    }
    return nullptr;
}

const char* textoPorFecha(TablaDetalle tabla)
{
    switch (tabla) {
    case TablaDetalle::Dosis: return sql::kSelectDetalleDosisPorFecha;
    case TablaDetalle::Lotes: return sql::kSelectDetalleLotesPorFecha;
    case TablaDetalle::Individual: return sql::kSelectDetalleIndividualPorFecha;
    }
    return nullptr;
}

// A sorted filter: the three tables' selects in one, each branch with the columns of
// Consultas.h (ID_Descarga, Dosis, ID_Op, Fecha, Modo, the code) and then its kind and its
// stored order, followed by the filter's condition.
constexpr std::array<const char*, 3> kRamasOrdenadas = {
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, NULL AS Codigo, 0 AS Tabla, rowid AS Orden "
    "FROM DetalleDosis WHERE ",
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote AS Codigo, 1 AS Tabla, rowid AS Orden "
    "FROM DetalleLotes WHERE ",
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador AS Codigo, 2 AS Tabla, rowid AS Orden "
    "FROM DetalleIndividual WHERE ",
};
constexpr int kColumnaTabla = 6;
// The filters' conditions. Downloads: those from the first of the list to the last, in the
// lists' order (Fecha, then ID), as the window's two lists choose them.
constexpr char kCondicionDescargas[] =
    "Modo = :modo AND ID_Descarga IN (SELECT d.ID FROM Descargas d "
    "WHERE (d.Fecha, d.ID) >= (SELECT Fecha, ID FROM Descargas WHERE ID = :primera) "
    "AND (d.Fecha, d.ID) <= (SELECT Fecha, ID FROM Descargas WHERE ID = :ultima))";
constexpr char kCondicionFecha[] = "Modo = :modo AND Fecha >= :desde AND Fecha <= :hasta";
constexpr char kCondicionLote[] = "Modo = :modo AND Lote = :codigo";
constexpr char kCondicionBarrica[] = "Modo = :modo AND Identificador = :codigo";

// The downloads of the lists with their device, their count of the mode's applications and
// who stored them.
constexpr char kSelectDescargasListadas[] =
    "SELECT d.ID, d.Fecha, e.SerieCorvan, "
    "(SELECT COUNT(*) FROM DetalleDosis WHERE ID_Descarga = d.ID AND Modo = :modo) + "
    "(SELECT COUNT(*) FROM DetalleLotes WHERE ID_Descarga = d.ID AND Modo = :modo) + "
    "(SELECT COUNT(*) FROM DetalleIndividual WHERE ID_Descarga = d.ID AND Modo = :modo), d.PC, d.UsuarioPC "
    "FROM Descargas d LEFT JOIN Equipos e ON e.ID = d.ID_Equipo ORDER BY d.Fecha ASC, d.ID ASC";

constexpr char kSelectFechasDescarga[] =
    "SELECT MIN(Fecha), MAX(Fecha) FROM ("
    "SELECT Fecha FROM DetalleDosis WHERE ID_Descarga = :descarga UNION ALL "
    "SELECT Fecha FROM DetalleLotes WHERE ID_Descarga = :descarga UNION ALL "
    "SELECT Fecha FROM DetalleIndividual WHERE ID_Descarga = :descarga) AS t";

// The codes the mode's applications carry, with the live and the newest lot or barrel of each.
constexpr char kSelectLotesAplicados[] =
    "SELECT a.Lote, (SELECT MAX(ID) FROM Lotes WHERE Lote = a.Lote AND Borrado = 0), "
    "(SELECT MAX(ID) FROM Lotes WHERE Lote = a.Lote) "
    "FROM (SELECT DISTINCT Lote FROM DetalleLotes WHERE Modo = :modo) AS a ORDER BY a.Lote";
constexpr char kSelectBarricasAplicadas[] =
    "SELECT a.Identificador, (SELECT MAX(ID) FROM Barricas WHERE Barrica = a.Identificador AND Borrado = 0), "
    "(SELECT MAX(ID) FROM Barricas WHERE Barrica = a.Identificador) "
    "FROM (SELECT DISTINCT Identificador FROM DetalleIndividual WHERE Modo = :modo) AS a ORDER BY a.Identificador";

const char* campoOrden(OrdenRegistros::Columna columna)
{
    switch (columna) {
    case OrdenRegistros::Tipo: return "Tabla";
    case OrdenRegistros::Fecha: return "Fecha";
    case OrdenRegistros::Operador: return "ID_Op";
    case OrdenRegistros::Dosis: return "Dosis";
    case OrdenRegistros::Codigo: return "Codigo";
    case OrdenRegistros::Ninguna: break;
    }
    return nullptr;
}

// The sorted statement over the given branches (indexes into kRamasOrdenadas) with one
// condition each. The ORDER BY names a field of the fixed list above, never a text from outside.
QString textoOrdenado(const QList<std::pair<int, const char*>>& ramas, const OrdenRegistros& orden)
{
    QStringList selects;
    for (const auto& [tabla, condicion] : ramas)
        selects << QString::fromUtf8(kRamasOrdenadas[std::size_t(tabla)]) + QString::fromUtf8(condicion);
    const QString campo = QString::fromUtf8(campoOrden(orden.columna));
    return QStringLiteral("SELECT * FROM (") + selects.join(QStringLiteral(" UNION ALL "))
        + QStringLiteral(") AS t ORDER BY (%1 IS NULL), %1 %2, Tabla, Orden")
              .arg(campo, orden.descendente ? QStringLiteral("DESC") : QStringLiteral("ASC"));
}

// The readers walk this array in order, so it decides that dose rows come first, then lots, then
// individual barrels.
constexpr std::array<TablaDetalle, 3> kTablas = {TablaDetalle::Dosis, TablaDetalle::Lotes,
                                                 TablaDetalle::Individual};

// Reads exactly n characters with no bounds check, so the caller must have verified the length.
// "08" gives 0, then 0 * 10 + 8 = 8; a character outside 0 to 9 gives -1.
int digitos(const QChar* c, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t d = c[i].unicode();
        if (d < u'0' || d > u'9')
            return -1;
        v = v * 10 + (d - u'0');
    }
    return v;
}

// "yyyy-MM-dd HH:mm:ss" read field by field: the general parser costs more than the rest of a
// row together, and the schema's check admits no other form.
QDateTime fechaDeTexto(const QString& t)
{
    // The length is tested first because the indexes after it, and the fixed offsets below, rely
    // on 19 characters. In "2024-03-09 14:05:30" the month starts at 5, the day at 8 and the hour
    // at 11.
    if (t.size() != 19 || t[4] != u'-' || t[7] != u'-' || t[10] != u' ' || t[13] != u':'
        || t[16] != u':')
        return parseDateTime(t);
    const QChar* c = t.constData();
    const QDate dia(digitos(c, 4), digitos(c + 5, 2), digitos(c + 8, 2));
    const QTime hora(digitos(c + 11, 2), digitos(c + 14, 2), digitos(c + 17, 2));
    // The right shape can still hold an impossible date such as 2023-02-30, or a -1 from digitos()
    // in the month, day or time; these go to the general parser.
    if (!dia.isValid() || !hora.isValid())
        return parseDateTime(t);
    // UTC has no daylight saving changes, so each clock time exists exactly once and is not
    // shifted.
    return QDateTime(dia, hora, Qt::UTC);
}

// Steps the statement to its end, appending one row per result row, all of the kind tabla or,
// with none, of the kind its column kColumnaTabla names. Consecutive rows with the same code
// share one string.
bool recoger(Statement& st, std::optional<TablaDetalle> tabla, std::vector<Registro>& out)
{
    QString codigoAnterior;
    Step s;
    while ((s = st.step()) == Step::Row) {
        Registro r;
        r.tabla = tabla ? *tabla : kTablas[std::size_t(std::clamp(st.intValue(kColumnaTabla), 0, 2))];
        const bool conCodigo = r.tabla != TablaDetalle::Dosis;
        if (st.isNull(1))
            r.nulos |= Registro::SinDosis;
        else
            r.dosis = st.floatValue(1);
        if (st.isNull(2))
            r.nulos |= Registro::SinOperador;
        else
            r.idOp = std::uint8_t(st.intValue(2));
        if (st.isNull(3))
            r.nulos |= Registro::SinFecha;
        else
            r.fecha = fechaDeTexto(st.textValue(3));
        if (conCodigo) {
            if (st.isNull(5)) {
                r.nulos |= Registro::SinCodigo;
            } else {
                const QString codigo = st.textValue(5);
                if (codigo != codigoAnterior)
                    codigoAnterior = codigo;
                r.codigo = codigoAnterior;
            }
        }
        out.push_back(std::move(r));
    }
    return s == Step::Done;
}

// A sorted filter's statement, bound by enlazar, stepped into out.
template <typename Enlace>
bool leerOrdenados(Database& db, const QList<std::pair<int, const char*>>& ramas, const OrdenRegistros& orden,
                   Enlace enlazar, std::vector<Registro>& out)
{
    std::vector<Registro> filas;
    Statement st = db.prepare(textoOrdenado(ramas, orden));
    if (!st.isValid() || !enlazar(st) || !recoger(st, std::nullopt, filas))
        return false;
    out.swap(filas);
    return true;
}

QList<std::pair<int, const char*>> lasTres(const char* condicion)
{
    return {{0, condicion}, {1, condicion}, {2, condicion}};
}

} // namespace

bool leerRegistrosPorDescargas(Database& db, const QList<std::int64_t>& idsDescarga, int modo,
                               std::vector<Registro>& out, const OrdenRegistros& orden)
{
    if (orden.columna != OrdenRegistros::Ninguna) {
        if (idsDescarga.isEmpty()) {
            out.clear();
            return true;
        }
        return leerOrdenados(db, lasTres(kCondicionDescargas), orden, [&](Statement& st) {
            return st.bindInt(":modo", modo) && st.bindInt64(":primera", idsDescarga.first())
                && st.bindInt64(":ultima", idsDescarga.last());
        }, out);
    }
    std::vector<Registro> filas;
    for (TablaDetalle tabla : kTablas) {
        Statement st = db.prepare(QString::fromUtf8(textoPorDescarga(tabla)));
        if (!st.isValid() || !st.bindInt(":modo", modo))
            return false;
        for (std::int64_t id : idsDescarga) {
            st.reset();
            if (!st.bindInt64(":descarga", id) || !recoger(st, tabla, filas))
                return false;
        }
    }
    out.swap(filas);
    return true;
}

bool leerRegistrosPorFecha(Database& db, int modo, QDate primerDia, QDate ultimoDia,
                           std::vector<Registro>& out, const OrdenRegistros& orden)
{
    const QDateTime desde(primerDia, QTime(0, 0), Qt::UTC);
    const QDateTime hasta(ultimoDia.addDays(1), QTime(0, 0), Qt::UTC);
    if (orden.columna != OrdenRegistros::Ninguna) {
        return leerOrdenados(db, lasTres(kCondicionFecha), orden, [&](Statement& st) {
            return st.bindInt(":modo", modo) && st.bindDateTime(":desde", desde) && st.bindDateTime(":hasta", hasta);
        }, out);
    }
    std::vector<Registro> filas;
    for (TablaDetalle tabla : kTablas) {
        Statement st = db.prepare(QString::fromUtf8(textoPorFecha(tabla)));
        if (!st.isValid() || !st.bindInt(":modo", modo) || !st.bindDateTime(":desde", desde)
            || !st.bindDateTime(":hasta", hasta) || !recoger(st, tabla, filas))
            return false;
    }
    out.swap(filas);
    return true;
}

bool leerRegistrosPorCodigo(Database& db, TablaDetalle tabla, int modo, const QString& codigo,
                            std::vector<Registro>& out, const OrdenRegistros& orden)
{
    const char* texto = tabla == TablaDetalle::Lotes        ? sql::kSelectDetalleLotesPorLote
                        : tabla == TablaDetalle::Individual ? sql::kSelectDetalleIndividualPorBarrica
                                                            : nullptr;
    if (!texto) {
        db.setError(SQLITE_MISUSE, QStringLiteral("DetalleDosis has no lot or barrel code"));
        return false;
    }
    if (orden.columna != OrdenRegistros::Ninguna) {
        const bool lotes = tabla == TablaDetalle::Lotes;
        return leerOrdenados(db, {{lotes ? 1 : 2, lotes ? kCondicionLote : kCondicionBarrica}}, orden,
                             [&](Statement& st) { return st.bindInt(":modo", modo) && st.bindText(":codigo", codigo); },
                             out);
    }
    std::vector<Registro> filas;
    Statement st = db.prepare(QString::fromUtf8(texto));
    if (!st.isValid() || !st.bindInt(":modo", modo) || !st.bindText(":codigo", codigo)
        || !recoger(st, tabla, filas))
        return false;
    out.swap(filas);
    return true;
}

bool leerDescargasListadas(Database& db, int modo, QList<DescargaListada>& out)
{
    QList<DescargaListada> filas;
    Statement st = db.prepare(QString::fromUtf8(kSelectDescargasListadas));
    if (!st.isValid() || !st.bindInt(":modo", modo))
        return false;
    Step s;
    while ((s = st.step()) == Step::Row)
        filas << DescargaListada{st.int64Value(0), st.dateTimeValue(1), st.textValue(2), st.int64Value(3),
                                 st.textValue(4), st.textValue(5)};
    if (s != Step::Done)
        return false;
    out.swap(filas);
    return true;
}

bool leerFechasDescarga(Database& db, std::int64_t idDescarga, QDateTime& primera, QDateTime& ultima)
{
    Statement st = db.prepare(QString::fromUtf8(kSelectFechasDescarga));
    if (!st.isValid() || !st.bindInt64(":descarga", idDescarga) || st.step() != Step::Row)
        return false;
    primera = st.dateTimeValue(0);
    ultima = st.dateTimeValue(1);
    return st.step() == Step::Done;
}

bool leerCodigosAplicados(Database& db, TablaDetalle tabla, int modo, QList<CodigoAplicado>& out)
{
    const char* texto = tabla == TablaDetalle::Lotes        ? kSelectLotesAplicados
                        : tabla == TablaDetalle::Individual ? kSelectBarricasAplicadas
                                                            : nullptr;
    if (!texto) {
        db.setError(SQLITE_MISUSE, QStringLiteral("DetalleDosis has no lot or barrel code"));
        return false;
    }
    QList<CodigoAplicado> filas;
    Statement st = db.prepare(QString::fromUtf8(texto));
    if (!st.isValid() || !st.bindInt(":modo", modo))
        return false;
    Step s;
    while ((s = st.step()) == Step::Row) {
        const bool vivo = !st.isNull(1);
        filas << CodigoAplicado{st.textValue(0), vivo ? st.int64Value(1) : st.int64Value(2), !vivo && !st.isNull(2)};
    }
    if (s != Step::Done)
        return false;
    out.swap(filas);
    return true;
}

} // namespace corvan::db
