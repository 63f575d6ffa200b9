// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasRegistros.h"

#include <array>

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

// Steps the statement to its end, appending one row per result row. Consecutive rows with the
// same code share one string.
bool recoger(Statement& st, TablaDetalle tabla, std::vector<Registro>& out)
{
    // Column 5 is read only for the two tables with a code.
    const bool conCodigo = tabla != TablaDetalle::Dosis;
    QString codigoAnterior;
    Step s;
    while ((s = st.step()) == Step::Row) {
        Registro r;
        r.tabla = tabla;
        // A NULL column leaves the field at its default and sets its bit, so a real dose of 0
        // stays distinct from a missing one. A row without dose and date ends with nulos = 1 | 4 =
        // 5.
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
                // QString shares its buffer on copy. Keeping the earlier string when the text is
                // equal lets a run of 200 rows of one lot hold a single buffer, where each
                // textValue() result would otherwise be kept separately.
                if (codigo != codigoAnterior)
                    codigoAnterior = codigo;
                r.codigo = codigoAnterior;
            }
        }
        out.push_back(std::move(r));
    }
    // The loop also ends on an error, with the rows read so far already appended; callers
    // therefore collect into a local vector and discard it on false.
    return s == Step::Done;
}

} // namespace

// Runs each table's statement once per download, which gives the order table, then ID as listed.
// An ID listed twice yields its rows twice, and an empty list succeeds with no rows.
bool leerRegistrosPorDescargas(Database& db, const QList<std::int64_t>& idsDescarga, int modo,
                               std::vector<Registro>& out)
{
    std::vector<Registro> filas;
    for (TablaDetalle tabla : kTablas) {
        Statement st = db.prepare(QString::fromUtf8(textoPorDescarga(tabla)));
        if (!st.isValid() || !st.bindInt(":modo", modo))
            return false;
        for (std::int64_t id : idsDescarga) {
            // The reset makes the statement ready for the next download but keeps :modo, which was
            // bound once outside the loop.
            st.reset();
            if (!st.bindInt64(":descarga", id) || !recoger(st, tabla, filas))
                return false;
        }
    }
    // Replaces the caller's rows instead of adding to them, and only once every table has been
    // read.
    out.swap(filas);
    return true;
}

bool leerRegistrosPorFecha(Database& db, int modo, QDate primerDia, QDate ultimoDia,
                           std::vector<Registro>& out)
{
    const QDateTime desde(primerDia, QTime(0, 0), Qt::UTC);
    // The upper bound is the midnight after the last day, so that day is covered whole: 1 to 3 May
    // runs from 1 May 00:00 to 4 May 00:00.
    const QDateTime hasta(ultimoDia.addDays(1), QTime(0, 0), Qt::UTC);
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
                            std::vector<Registro>& out)
{
    // Only lots and individual barrels have a query by code; DetalleDosis yields null and is
    // refused below before anything is prepared.
    const char* texto = tabla == TablaDetalle::Lotes        ? sql::kSelectDetalleLotesPorLote
                        : tabla == TablaDetalle::Individual ? sql::kSelectDetalleIndividualPorBarrica
                                                            : nullptr;
    if (!texto) {
        db.setError(SQLITE_MISUSE, QStringLiteral("DetalleDosis has no lot or barrel code"));
        return false;
    }
    std::vector<Registro> filas;
    Statement st = db.prepare(QString::fromUtf8(texto));
    if (!st.isValid() || !st.bindInt(":modo", modo) || !st.bindText(":codigo", codigo)
        || !recoger(st, tabla, filas))
        return false;
    out.swap(filas);
    return true;
}

} // namespace corvan::db
