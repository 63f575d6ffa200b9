// SPDX-License-Identifier: GPL-3.0-or-later
#include "legacy/BodegaAntigua.h"

#include "db/Database.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QSet>

#include <cmath>
#include <limits>

namespace corvan::legacy {

namespace {

bool encaja(Clase clase, TipoColumna tipo)
{
    switch (clase) {
    case Clase::Entero:
        return tipo == TipoColumna::Byte || tipo == TipoColumna::Entero16 || tipo == TipoColumna::Entero32;
    case Clase::Real:
        return tipo == TipoColumna::Simple || tipo == TipoColumna::Doble;
    case Clase::Fecha:
        return tipo == TipoColumna::FechaHora;
    case Clase::Texto:
        return tipo == TipoColumna::Texto || tipo == TipoColumna::Memo;
    case Clase::Booleano:
        return tipo == TipoColumna::Booleano || encaja(Clase::Entero, tipo);
    case Clase::Libre:
        return tipo != TipoColumna::Otro;
    }
    return false;
}

// The value in the form the field's class keeps: Booleans as bool, integers as qlonglong, reals
// as double (a single read exactly), texts as QString, dates as QDateTime.
QVariant normalizar(Clase clase, const QVariant& v)
{
    if (!v.isValid())
        return v;
    switch (clase) {
    case Clase::Booleano:
        return v.typeId() == QMetaType::Bool ? v : QVariant(v.toLongLong() != 0);
    case Clase::Real:
        return QVariant(v.toDouble());
    default:
        return v;
    }
}

QString fila(const FilasTabla& t, const Fila& f, int numero)
{
    // Tables with a key name the row by it, the others by their place in the file.
    const auto& campos = tablasBodega();
    for (const TablaBodega& tb : campos) {
        if (t.tabla != QLatin1String(tb.nombre))
            continue;
        const QString primero = QString::fromLatin1(tb.campos.first().nombre);
        if ((primero == QLatin1String("ID") || primero == QLatin1String("ID_OperadorCorvan"))
            && f.value(0).isValid())
            return QStringLiteral("%1 (%2 %3)").arg(t.tabla, primero).arg(f.value(0).toLongLong());
    }
    return QStringLiteral("%1 (fila %2)").arg(t.tabla).arg(numero);
}

} // namespace

const QList<TablaBodega>& tablasBodega()
{
    static const QList<TablaBodega> tablas = {
        {"DatosPropietario", {{"ID", Clase::Entero}, {"Propietario", Clase::Texto}, {"Usuario", Clase::Texto}}},
        {"Operadores", {{"ID_OperadorCorvan", Clase::Entero}, {"Nombre", Clase::Texto}}},
        {"Lotes", {{"ID", Clase::Entero}, {"Lote", Clase::Texto}, {"Tamano", Clase::Entero}, {"Borrado", Clase::Booleano}}},
        {"Barricas", {{"ID", Clase::Entero}, {"Barrica", Clase::Texto}, {"Lote", Clase::Libre}, {"Borrado", Clase::Booleano}}},
        {"Equipos", {{"ID", Clase::Entero}, {"SerieCorvan", Clase::Texto}}},
        {"Descargas", {{"ID", Clase::Entero}, {"ID_Equipo", Clase::Entero}, {"Fecha", Clase::Fecha}}},
        {"DetalleDosis", {{"ID_Descarga", Clase::Entero}, {"Dosis", Clase::Real}, {"ID_Op", Clase::Entero},
                          {"Fecha", Clase::Fecha}, {"Modo", Clase::Entero}}},
        {"DetalleLotes", {{"ID_Descarga", Clase::Entero}, {"Dosis", Clase::Real}, {"ID_Op", Clase::Entero},
                          {"Fecha", Clase::Fecha}, {"Modo", Clase::Entero}, {"Lote", Clase::Texto}}},
        {"DetalleIndividual", {{"ID_Descarga", Clase::Entero}, {"Dosis", Clase::Real}, {"ID_Op", Clase::Entero},
                               {"Fecha", Clase::Fecha}, {"Modo", Clase::Entero}, {"Identificador", Clase::Texto}}},
    };
    return tablas;
}

std::optional<ContenidoAntiguo> leerBodega(LectorJet& lector, QString& error)
{
    QStringList faltan;
    const QStringList presentes = lector.tablas();
    for (const TablaBodega& tb : tablasBodega()) {
        if (!presentes.contains(QString::fromLatin1(tb.nombre), Qt::CaseInsensitive))
            faltan << QStringLiteral("la tabla %1").arg(QString::fromLatin1(tb.nombre));
    }
    ContenidoAntiguo contenido;
    for (const TablaBodega& tb : tablasBodega()) {
        const QString nombre = QString::fromLatin1(tb.nombre);
        if (!presentes.contains(nombre, Qt::CaseInsensitive))
            continue;
        std::optional<Tabla> tabla = lector.leerTabla(nombre);
        if (!tabla) {
            error = lector.error();
            return std::nullopt;
        }
        QList<int> indices;
        for (const CampoBodega& c : tb.campos) {
            const QString campo = QString::fromLatin1(c.nombre);
            const int i = tabla->indice(campo);
            if (i < 0)
                faltan << QStringLiteral("el campo %1.%2").arg(nombre, campo);
            else if (!encaja(c.clase, tabla->columnas.at(i).tipo))
                faltan << QStringLiteral("el campo %1.%2 es de un tipo que no corresponde").arg(nombre, campo);
            indices << i;
        }
        if (!faltan.isEmpty())
            continue;
        FilasTabla filas {nombre, {}};
        filas.filas.reserve(tabla->filas.size());
        for (const Fila& f : tabla->filas) {
            Fila proyectada;
            for (int k = 0; k < tb.campos.size(); ++k)
                proyectada << normalizar(tb.campos.at(k).clase, f.value(indices.at(k)));
            filas.filas << proyectada;
        }
        contenido << filas;
    }
    if (!faltan.isEmpty()) {
        error = QStringLiteral("El archivo no es una base de datos de bodega de Corvan. Le falta: %1.")
                    .arg(faltan.join(QStringLiteral("; ")));
        return std::nullopt;
    }
    return contenido;
}

QStringList incumplimientos(const ContenidoAntiguo& contenido)
{
    QStringList lista;
    QSet<qlonglong> equipos, descargas;
    const auto tabla = [&contenido](const char* nombre) -> const FilasTabla* {
        for (const FilasTabla& t : contenido)
            if (t.tabla == QLatin1String(nombre))
                return &t;
        return nullptr;
    };
    const auto regla = [&lista](const FilasTabla& t, const Fila& f, int n, const QString& texto) {
        lista << QStringLiteral("%1: %2").arg(fila(t, f, n), texto);
    };
    const auto nulo = [&](const FilasTabla& t, const Fila& f, int n, int campo, const char* nombre) {
        if (f.value(campo).isValid())
            return false;
        regla(t, f, n, QStringLiteral("%1 está vacío (nulo)").arg(QLatin1String(nombre)));
        return true;
    };
    const auto fecha = [&](const FilasTabla& t, const Fila& f, int n, int campo) {
        if (!nulo(t, f, n, campo, "Fecha") && !f.value(campo).toDateTime().isValid())
            regla(t, f, n, QStringLiteral("Fecha no es una fecha válida"));
    };
    // A key present once; the duplicates and nulls broken.
    const auto claves = [&](const FilasTabla& t, QSet<qlonglong>* vistas, const char* nombre) {
        QSet<qlonglong> propias;
        for (int n = 0; n < t.filas.size(); ++n) {
            const Fila& f = t.filas.at(n);
            if (nulo(t, f, n + 1, 0, nombre))
                continue;
            const qlonglong id = f.value(0).toLongLong();
            if (propias.contains(id))
                regla(t, f, n + 1, QStringLiteral("%1 %2 repetido").arg(QLatin1String(nombre)).arg(id));
            propias.insert(id);
        }
        if (vistas)
            *vistas = propias;
    };
    const auto codigosVivos = [&](const FilasTabla& t, const char* campo) {
        QHash<QString, qlonglong> vivos;
        for (int n = 0; n < t.filas.size(); ++n) {
            const Fila& f = t.filas.at(n);
            const bool sinCodigo = nulo(t, f, n + 1, 1, campo);
            if (nulo(t, f, n + 1, 3, "Borrado") || sinCodigo || f.value(3).toBool())
                continue;
            const QString codigo = f.value(1).toString();
            if (vivos.contains(codigo))
                regla(t, f, n + 1, QStringLiteral("el código «%1» ya está vivo en el ID %2 (%3 es único entre los no borrados)")
                                       .arg(codigo).arg(vivos.value(codigo)).arg(QLatin1String(campo)));
            else
                vivos.insert(codigo, f.value(0).toLongLong());
        }
    };

    if (const FilasTabla* t = tabla("Operadores")) {
        QSet<qlonglong> numeros;
        for (int n = 0; n < t->filas.size(); ++n) {
            const Fila& f = t->filas.at(n);
            if (nulo(*t, f, n + 1, 0, "ID_OperadorCorvan"))
                continue;
            const qlonglong numero = f.value(0).toLongLong();
            if (numero < 0 || numero > 15)
                regla(*t, f, n + 1, QStringLiteral("ID_OperadorCorvan no está entre 0 y 15"));
            else if (numeros.contains(numero))
                regla(*t, f, n + 1, QStringLiteral("ID_OperadorCorvan %1 repetido").arg(numero));
            numeros.insert(numero);
        }
    }
    if (const FilasTabla* t = tabla("Lotes")) {
        claves(*t, nullptr, "ID");
        for (int n = 0; n < t->filas.size(); ++n) {
            const Fila& f = t->filas.at(n);
            if (!nulo(*t, f, n + 1, 2, "Tamano")) {
                const qlonglong tamano = f.value(2).toLongLong();
                if (tamano < -32768 || tamano > 32767)
                    regla(*t, f, n + 1, QStringLiteral("Tamano no cabe en un entero de 16 bits"));
            }
        }
        codigosVivos(*t, "Lote");
    }
    if (const FilasTabla* t = tabla("Barricas")) {
        claves(*t, nullptr, "ID");
        codigosVivos(*t, "Barrica");
    }
    if (const FilasTabla* t = tabla("Equipos")) {
        claves(*t, &equipos, "ID");
        for (int n = 0; n < t->filas.size(); ++n)
            nulo(*t, t->filas.at(n), n + 1, 1, "SerieCorvan");
    }
    if (const FilasTabla* t = tabla("Descargas")) {
        claves(*t, &descargas, "ID");
        for (int n = 0; n < t->filas.size(); ++n) {
            const Fila& f = t->filas.at(n);
            if (!nulo(*t, f, n + 1, 1, "ID_Equipo") && !equipos.contains(f.value(1).toLongLong()))
                regla(*t, f, n + 1, QStringLiteral("ID_Equipo %1 no existe en Equipos").arg(f.value(1).toLongLong()));
            fecha(*t, f, n + 1, 2);
        }
    }
    for (const char* nombre : {"DetalleDosis", "DetalleLotes", "DetalleIndividual"}) {
        const FilasTabla* t = tabla(nombre);
        if (!t)
            continue;
        const bool conCodigo = QLatin1String(nombre) != QLatin1String("DetalleDosis");
        for (int n = 0; n < t->filas.size(); ++n) {
            const Fila& f = t->filas.at(n);
            if (!nulo(*t, f, n + 1, 0, "ID_Descarga") && !descargas.contains(f.value(0).toLongLong()))
                regla(*t, f, n + 1, QStringLiteral("ID_Descarga %1 no existe en Descargas").arg(f.value(0).toLongLong()));
            if (!nulo(*t, f, n + 1, 1, "Dosis")) {
                const double dosis = f.value(1).toDouble();
                if (!std::isfinite(dosis) || std::fabs(dosis) > std::numeric_limits<float>::max())
                    regla(*t, f, n + 1, QStringLiteral("Dosis no es un número de precisión simple"));
            }
            if (!nulo(*t, f, n + 1, 2, "ID_Op")) {
                const qlonglong op = f.value(2).toLongLong();
                if (op < 0 || op > 255)
                    regla(*t, f, n + 1, QStringLiteral("ID_Op no está entre 0 y 255"));
            }
            fecha(*t, f, n + 1, 3);
            if (!nulo(*t, f, n + 1, 4, "Modo")) {
                const qlonglong modo = f.value(4).toLongLong();
                if (modo < 1 || modo > 3)
                    regla(*t, f, n + 1, QStringLiteral("Modo %1 no está entre 1 y 3").arg(modo));
            }
            if (conCodigo)
                nulo(*t, f, n + 1, 5, nombre == QLatin1String("DetalleLotes") ? "Lote" : "Identificador");
        }
    }
    return lista;
}

QString textoIncumplimientos(const QStringList& lista)
{
    constexpr int kMostradas = 20;
    QString texto = QStringLiteral("El archivo tiene %1 %2 que no cumple%3 las reglas de la base de "
                                   "datos de la bodega, y no se ha importado nada:")
                        .arg(lista.size())
                        .arg(lista.size() == 1 ? QStringLiteral("fila") : QStringLiteral("filas"))
                        .arg(lista.size() == 1 ? QString() : QStringLiteral("n"));
    for (int i = 0; i < lista.size() && i < kMostradas; ++i)
        texto += QStringLiteral("\n- ") + lista.at(i);
    if (lista.size() > kMostradas)
        texto += QStringLiteral("\n(y %1 más)").arg(lista.size() - kMostradas);
    return texto + QStringLiteral("\n\nCorrija esas filas en el programa anterior y vuelva a importar el "
                                  "archivo, o envíe esta lista al soporte técnico.");
}

QByteArray serializar(const ContenidoAntiguo& contenido)
{
    QCborArray tablas;
    for (const FilasTabla& t : contenido) {
        QCborArray filas;
        for (const Fila& f : t.filas) {
            QCborArray valores;
            for (const QVariant& v : f) {
                if (!v.isValid())
                    valores.append(QCborValue(QCborValue::Null));
                else if (v.typeId() == QMetaType::QDateTime)
                    // An out-of-range date travels as "undefined", to be reported as such.
                    valores.append(v.toDateTime().isValid()
                                       ? QCborValue(db::formatDateTime(v.toDateTime()))
                                       : QCborValue(QCborValue::Undefined));
                else if (v.typeId() == QMetaType::Bool)
                    valores.append(v.toBool());
                else if (v.typeId() == QMetaType::QString)
                    valores.append(v.toString());
                else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
                    valores.append(v.toDouble());
                else
                    valores.append(qint64(v.toLongLong()));
            }
            filas.append(valores);
        }
        tablas.append(QCborMap {{QStringLiteral("tabla"), t.tabla}, {QStringLiteral("filas"), filas}});
    }
    return QCborValue(tablas).toCbor();
}

std::optional<ContenidoAntiguo> deserializar(const QByteArray& bytes)
{
    QCborParserError fallo;
    const QCborValue raiz = QCborValue::fromCbor(bytes, &fallo);
    if (fallo.error != QCborError::NoError || !raiz.isArray())
        return std::nullopt;
    ContenidoAntiguo contenido;
    const QCborArray tablas = raiz.toArray();
    if (tablas.size() != tablasBodega().size())
        return std::nullopt;
    for (qsizetype i = 0; i < tablas.size(); ++i) {
        const TablaBodega& tb = tablasBodega().at(i);
        const QCborMap t = tablas.at(i).toMap();
        if (t.value(QStringLiteral("tabla")).toString() != QLatin1String(tb.nombre))
            return std::nullopt;
        FilasTabla filas {QString::fromLatin1(tb.nombre), {}};
        for (const QCborValue& fv : t.value(QStringLiteral("filas")).toArray()) {
            const QCborArray valores = fv.toArray();
            if (valores.size() != tb.campos.size())
                return std::nullopt;
            Fila f;
            for (qsizetype k = 0; k < valores.size(); ++k) {
                const QCborValue& v = valores.at(k);
                if (v.isNull())
                    f << QVariant();
                else if (tb.campos.at(k).clase == Clase::Fecha)
                    f << QVariant(v.isString() ? db::parseDateTime(v.toString()) : QDateTime());
                else if (v.isBool())
                    f << QVariant(v.toBool());
                else if (v.isString())
                    f << QVariant(v.toString().isNull() ? QStringLiteral("") : v.toString());
                else if (v.isDouble())
                    f << QVariant(v.toDouble());
                else if (v.isInteger())
                    f << QVariant(qlonglong(v.toInteger()));
                else
                    return std::nullopt;
            }
            filas.filas << f;
        }
        contenido << filas;
    }
    return contenido;
}

} // namespace corvan::legacy
