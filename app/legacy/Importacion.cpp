// SPDX-License-Identifier: GPL-3.0-or-later
#include "legacy/Importacion.h"

#include "db/Consultas.h"
#include "db/ConsultasDescarga.h"
#include "db/ConsultasImportacion.h"
#include "db/ConsultasServidor.h"

#include "ajustes/Ajustes.h"

#include <QDir>
#include <QFileInfo>

namespace corvan::legacy {

namespace {

// Copies an old cellar's contents, already read into memory, into the open database and words the
// outcome. importar checks the rows against the schema's rules first, then opens one transaction
// in which it checks that the cellar is empty, writes the tables in a fixed order, adjusts the
// sequences and commits. Values are taken from each row by position, so whatever fills the
// contents must keep the column order used here. Row counts gather in the result as the tables are
// written and are handed back only after a commit.
const FilasTabla& tabla(const ContenidoAntiguo& contenido, const char* nombre)
{
    // Static because a reference is returned: a table that is not in the contents gives this empty
    // one, so the caller's loop runs zero times and its count is 0.
    static const FilasTabla vacia;
    for (const FilasTabla& t : contenido)
        if (t.tabla == QLatin1String(nombre))
            return t;
    return vacia;
}

// A null value binds NULL; an empty text stays an empty text.
QString texto(const QVariant& v)
{
    if (!v.isValid())
        return {};
    const QString s = v.toString();
    // A QString can be null as well as empty. The literal is empty but not null, so a valid value
    // that converts to a null string is still not bound as NULL.
    return s.isNull() ? QStringLiteral("") : s;
}

bool escribir(db::Database& db, const ContenidoAntiguo& contenido, FilasImportadas& filas)
{
    db::InsercionImportacion insertar(db);
    int n = 0;
    for (const Fila& f : tabla(contenido, "DatosPropietario").filas) {
        if (f.value(0).toLongLong() != 1)
            continue; // row 0 names the schema of the file, not ours
        if (!insertar.propietario(texto(f.value(1)), texto(f.value(2))))
            return false;
        ++n;
    }
    // Only the rows written are counted: a file with rows 0 and 1 gives 1 here.
    filas.append({QStringLiteral("DatosPropietario"), n});

    n = 0;
    for (const Fila& f : tabla(contenido, "Operadores").filas) {
        if (!insertar.operador(int(f.value(0).toLongLong()), texto(f.value(1))))
            return false;
        ++n;
    }
    filas.append({QStringLiteral("Operadores"), n});

    n = 0;
    for (const Fila& f : tabla(contenido, "Lotes").filas) {
        if (!insertar.lote(f.value(0).toLongLong(), texto(f.value(1)), int(f.value(2).toLongLong()),
                           f.value(3).toBool()))
            return false;
        ++n;
    }
    filas.append({QStringLiteral("Lotes"), n});

    n = 0;
    for (const Fila& f : tabla(contenido, "Barricas").filas) {
        // The third value is passed on as a QVariant, unconverted: toLongLong would turn a null
        // into 0 and the difference would be lost.
        if (!insertar.barrica(f.value(0).toLongLong(), texto(f.value(1)), f.value(2), f.value(3).toBool()))
            return false;
        ++n;
    }
    filas.append({QStringLiteral("Barricas"), n});

    n = 0;
    for (const Fila& f : tabla(contenido, "Equipos").filas) {
        if (!insertar.equipo(f.value(0).toLongLong(), texto(f.value(1))))
            return false;
        ++n;
    }
    filas.append({QStringLiteral("Equipos"), n});

    n = 0;
    for (const Fila& f : tabla(contenido, "Descargas").filas) {
        if (!insertar.descarga(f.value(0).toLongLong(), f.value(1).toLongLong(), f.value(2).toDateTime()))
            return false;
        ++n;
    }
    filas.append({QStringLiteral("Descargas"), n});

    // Each detail row names its download in value 0, so the details go in after Descargas, when
    // those keys are already in the transaction.
    db::InsercionAplicaciones aplicaciones(db);
    const std::pair<const char*, db::TablaDetalle> detalles[] = {
        {"DetalleDosis", db::TablaDetalle::Dosis},
        {"DetalleLotes", db::TablaDetalle::Lotes},
        {"DetalleIndividual", db::TablaDetalle::Individual},
    };
    for (const auto& [nombre, tablaDetalle] : detalles) {
        n = 0;
        for (const Fila& f : tabla(contenido, nombre).filas) {
            db::Aplicacion a;
            a.tabla = tablaDetalle;
            a.idDescarga = f.value(0).toLongLong();
            a.dosis = float(f.value(1).toDouble());
            a.idOp = std::uint8_t(f.value(2).toLongLong());
            a.fecha = f.value(3).toDateTime();
            a.modo = std::uint8_t(f.value(4).toLongLong());
            // The first five values have the same order in the three detail tables. The sixth is
            // read only for Lotes and Individual; a Dosis row keeps a null code.
            a.codigo = tablaDetalle == db::TablaDetalle::Dosis ? QString() : texto(f.value(5));
            if (!aplicaciones.insertar(a))
                return false;
            ++n;
        }
        filas.append({QString::fromLatin1(nombre), n});
    }
    return true;
}

} // namespace

QString motivoBodegaNoVacia(db::Database& db)
{
    db::ContenidoBodega c;
    if (!db::readContenidoBodega(db, c))
        return QStringLiteral("No se ha podido comprobar el contenido de la bodega: %1")
            .arg(db.lastError().toString());
    if (c.vacia())
        return {};
    const bool servidor = db.engine() == db::Engine::Server;
    // Where the open cellar is, and the setting that chose it, so the user knows which one.
    const QString donde = servidor
        ? QStringLiteral("en el servidor %1 (ajuste %2)").arg(db.path(), QLatin1String(ajustes::kServidor))
        : QStringLiteral("en la carpeta %1 (ajuste %2)")
              .arg(QDir::toNativeSeparators(QFileInfo(db.path()).absolutePath()),
                   QLatin1String(ajustes::kCarpetaDatos));
    const QString comoEmpezar = servidor
        ? QStringLiteral("Para empezar con una bodega vacía: cree la bodega en una base de datos vacía "
                         "del servidor con la orden «corvan-mkdb --servidor CONEXION», indíquela en el "
                         "ajuste %1 y vuelva a abrir el programa.")
              .arg(QLatin1String(ajustes::kServidor))
        : QStringLiteral("Para empezar con una bodega vacía: cierre el programa, aparte el archivo "
                         "Corvan.db de esa carpeta (muévalo o cámbiele el nombre) y ponga en su lugar "
                         "una copia del Corvan.db que se instala con el programa; o cree una bodega "
                         "nueva con la orden «corvan-mkdb --importar VIEJO.mdb NUEVO.db».");
    return QStringLiteral(
               "La bodega abierta, %1, ya tiene datos (%2 descargas, %3 lotes, %4 barricas), y no se "
               "ha cambiado nada. La base de datos anterior se importa en primer lugar, en una bodega "
               "vacía, antes de la primera descarga y del primer lote o barrica.\n\n%5")
        .arg(donde, QString::number(c.descargas), QString::number(c.lotes), QString::number(c.barricas),
             comoEmpezar);
}

Importacion importar(db::Database& db, const ContenidoAntiguo& contenido)
{
    Importacion r;
    // This needs only the contents in memory, so rows that break the rules are refused before a
    // transaction is opened.
    const QStringList rotas = incumplimientos(contenido);
    if (!rotas.isEmpty()) {
        r.resultado = ResultadoImportacion::Incumplimientos;
        r.texto = textoIncumplimientos(rotas);
        return r;
    }
    {
        // Leaving this block without a commit undoes the work, which is why the early return and
        // the failures below have no rollback of their own.
        db::Transaction tx(db);
        if (tx.isActive()) {
            // Inside the transaction, so that nothing can slip in between the check and the rows.
            const QString motivo = motivoBodegaNoVacia(db);
            if (!motivo.isEmpty()) {
                r.resultado = ResultadoImportacion::BodegaConDatos;
                r.texto = motivo;
                return r;
            }
            // The order counts: the sequences are adjusted after the rows, which bring their own
            // keys, and before the commit, so that both stand or fall together. The first step
            // that fails skips the rest.
            if (escribir(db, contenido, r.filas) && db::ajustarSecuencias(db) && tx.commit())
                return r;
        }
    }
    // Reached when the transaction did not start, or when the writing, the sequences or the commit
    // failed.
    r.resultado = ResultadoImportacion::ErrorBaseDatos;
    r.error = db.lastError();
    r.texto = QStringLiteral("La importación ha fallado y no se ha cambiado nada. Error de la base "
                             "de datos: %1").arg(r.error.toString());
    // The tables written before the failure have already left their counts here, but their rows
    // were rolled back.
    r.filas.clear();
    return r;
}

QString textoFilas(const FilasImportadas& filas)
{
    QStringList lineas;
    for (const auto& [tabla, n] : filas)
        lineas << QStringLiteral("%1: %2").arg(tabla).arg(n);
    return lineas.join(QLatin1Char('\n'));
}

} // namespace corvan::legacy
