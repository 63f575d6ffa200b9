// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopiaTablas.h"

#include "EdicionDosis.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvan::programming {

namespace {

constexpr int kFormato = 1;

const QString kFormatoClave = QStringLiteral("formato");
const QString kTablas = QStringLiteral("tablas");
const QString kModo = QStringLiteral("modo");
const QString kAlmacenamiento = QStringLiteral("almacenamiento");
const QString kDosis = QStringLiteral("dosis");
const QString kFilas = QStringLiteral("filas");

QJsonArray textos(const QStringList& lista)
{
    QJsonArray a;
    for (const QString& t : lista)
        a.append(t);
    return a;
}

// The texts of an array that holds texts only, or none.
std::optional<QStringList> textosDe(const QJsonValue& valor)
{
    if (!valor.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& v : valor.toArray()) {
        if (!v.isString())
            return std::nullopt;
        out.append(v.toString());
    }
    return out;
}

QJsonObject objetoTabla(const TablaCopiada& t)
{
    QJsonObject o{{kModo, int(t.modo)}, {kAlmacenamiento, int(t.almacenamiento)}};
    if (t.almacenamiento == kPorMemoria) {
        o.insert(kDosis, textos(t.dosis));
        return o;
    }
    QJsonArray filas;
    for (const FilaTabla& f : t.filas)
        filas.append(t.almacenamiento == kPorLotes ? textos({f.codigo, f.barricas, f.dosis})
                                                   : textos({f.codigo, f.dosis}));
    o.insert(kFilas, filas);
    return o;
}

std::optional<TablaCopiada> tablaDe(const QJsonValue& valor)
{
    const QJsonObject o = valor.toObject();
    const int modo = o.value(kModo).toInt(0);
    const int almacenamiento = o.value(kAlmacenamiento).toInt(0);
    if (modo < 1 || modo > 3 || almacenamiento < kPorMemoria || almacenamiento > kPorBarricas)
        return std::nullopt;
    TablaCopiada t;
    t.modo = std::uint8_t(modo);
    t.almacenamiento = std::uint8_t(almacenamiento);
    if (almacenamiento == kPorMemoria) {
        const std::optional<QStringList> dosis = textosDe(o.value(kDosis));
        if (!dosis || dosis->size() != kMemorias)
            return std::nullopt;
        t.dosis = *dosis;
        return t;
    }
    const QJsonValue filas = o.value(kFilas);
    if (!filas.isArray())
        return std::nullopt;
    const qsizetype ancho = almacenamiento == kPorLotes ? 3 : 2;
    for (const QJsonValue& v : filas.toArray()) {
        const std::optional<QStringList> fila = textosDe(v);
        if (!fila || fila->size() != ancho)
            return std::nullopt;
        t.filas.append(ancho == 3 ? FilaTabla{fila->at(0), fila->at(1), fila->at(2)}
                                  : FilaTabla{fila->at(0), QString(), fila->at(1)});
    }
    return t;
}

TablaCopiada tablaDeFilas(std::uint8_t modo, std::uint8_t almacenamiento, const QList<FilaTabla>& filas)
{
    TablaCopiada t{modo, almacenamiento, {}, {}};
    for (const FilaTabla& f : filas)
        t.filas.append({f.codigo, almacenamiento == kPorLotes ? f.barricas : QString(), f.dosis});
    return t;
}

} // namespace

const TablaCopiada* CopiaTablas::tabla(std::uint8_t modo, std::uint8_t almacenamiento) const
{
    for (const TablaCopiada& t : tablas)
        if (t.modo == modo && t.almacenamiento == almacenamiento)
            return &t;
    return nullptr;
}

CopiaTablas copiaDeLectura(std::uint8_t modo, const LecturaDosis& lectura)
{
    CopiaTablas copia;
    copia.tablas.append({modo, kPorMemoria, lectura.memoria, {}});
    if (modo != kModoCuba) {
        copia.tablas.append(tablaDeFilas(modo, kPorLotes, lectura.lotes));
        copia.tablas.append(tablaDeFilas(modo, kPorBarricas, lectura.barricas));
    }
    return copia;
}

QString textoCopia(const CopiaTablas& copia)
{
    QJsonArray tablas;
    for (const TablaCopiada& t : copia.tablas)
        tablas.append(objetoTabla(t));
    const QJsonObject raiz{{kFormatoClave, kFormato}, {kTablas, tablas}};
    return QString::fromUtf8(QJsonDocument(raiz).toJson(QJsonDocument::Compact));
}

std::optional<CopiaTablas> copiaDeTexto(const QString& texto)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(texto.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject raiz = doc.object();
    if (raiz.value(kFormatoClave).toInt(0) != kFormato || !raiz.value(kTablas).isArray())
        return std::nullopt;
    CopiaTablas copia;
    for (const QJsonValue& v : raiz.value(kTablas).toArray()) {
        const std::optional<TablaCopiada> t = tablaDe(v);
        if (!t || copia.tabla(t->modo, t->almacenamiento))
            return std::nullopt;
        copia.tablas.append(*t);
    }
    return copia;
}

} // namespace corvan::programming
