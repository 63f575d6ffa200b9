// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pendientes.h"

#include "shell/Formatos.h"

#include <corvan/CorvanComm.h>

#include <QSettings>

#include <algorithm>

namespace corvan::sulfitado {

namespace {

int dias(const char* clave, int porDefecto)
{
    QSettings ajustes(corvan::settingsFile(), QSettings::IniFormat);
    bool numero = false;
    const int valor = ajustes.value(QLatin1String(clave)).toString().trimmed().toInt(&numero);
    return numero && valor >= 0 ? valor : porDefecto;
}

// 0 due, 1 never treated, 2 the rest.
int grupo(const Pendiente& p)
{
    return p.vencido ? 0 : p.ultima ? 2 : 1;
}

} // namespace

Umbrales umbralesAjustados()
{
    const Umbrales porDefecto;
    return {dias(kDiasAvisoVacias, porDefecto.diasVacias), dias(kDiasAvisoLlenas, porDefecto.diasLlenas)};
}

bool leerPendientes(db::Database& db, QDate hoy, const Umbrales& umbrales, std::vector<Pendiente>& out)
{
    std::vector<db::UltimaAplicacion> ultimas;
    if (!db::leerUltimasAplicaciones(db, ultimas))
        return false;
    std::vector<Pendiente> filas;
    filas.reserve(ultimas.size());
    for (db::UltimaAplicacion& u : ultimas) {
        Pendiente p;
        p.codigo = std::move(u.codigo);
        p.ultima = std::move(u.ultima);
        const bool lote = u.tabla == db::TablaDetalle::Lotes;
        if (!p.ultima) {
            p.tipo = lote ? Pendiente::Tipo::Lote : Pendiente::Tipo::BarricaSinTratar;
        } else {
            p.tipo = lote ? Pendiente::Tipo::Lote
                : p.ultima->modo == 2 ? Pendiente::Tipo::BarricaVacia
                                      : Pendiente::Tipo::BarricaLlena;
            p.dias = int(p.ultima->fecha.date().daysTo(hoy));
            const int umbral = p.tipo == Pendiente::Tipo::BarricaVacia ? umbrales.diasVacias : umbrales.diasLlenas;
            p.vencido = p.dias > umbral;
        }
        filas.push_back(std::move(p));
    }
    std::stable_sort(filas.begin(), filas.end(), [](const Pendiente& a, const Pendiente& b) {
        if (grupo(a) != grupo(b))
            return grupo(a) < grupo(b);
        return a.dias > b.dias;
    });
    out.swap(filas);
    return true;
}

Recuento contarVencidos(const std::vector<Pendiente>& pendientes)
{
    Recuento r;
    for (const Pendiente& p : pendientes) {
        if (!p.vencido)
            continue;
        if (p.tipo == Pendiente::Tipo::BarricaVacia)
            ++r.barricasVacias;
        else if (p.tipo == Pendiente::Tipo::Lote)
            ++r.lotes;
    }
    return r;
}

QString textoAviso(const Recuento& r)
{
    if (r.barricasVacias == 0 && r.lotes == 0)
        return {};
    return QStringLiteral("%1 barricas vacías y %2 lotes pendientes de sulfitar").arg(r.barricasVacias).arg(r.lotes);
}

void ModeloPendientes::cargar(std::vector<Pendiente> filas)
{
    beginResetModel();
    m_filas = std::move(filas);
    endResetModel();
}

QString ModeloPendientes::texto(const Pendiente& p, int columna)
{
    switch (columna) {
    case ColTipo:
        switch (p.tipo) {
        case Pendiente::Tipo::BarricaVacia: return QStringLiteral("Barrica vacía");
        case Pendiente::Tipo::BarricaLlena: return QStringLiteral("Barrica llena");
        case Pendiente::Tipo::BarricaSinTratar: return QStringLiteral("Barrica");
        case Pendiente::Tipo::Lote: return QStringLiteral("Lote");
        }
        return {};
    case ColCodigo: return p.codigo;
    case ColFecha: return p.ultima ? shell::textoFechaHora(p.ultima->fecha) : QStringLiteral("nunca tratada");
    case ColDosis: return p.ultima ? shell::textoDosis(p.ultima->dosis) : QString();
    case ColEquipo: return p.ultima ? p.ultima->equipo : QString();
    case ColDias: return p.ultima ? QString::number(p.dias) : QString();
    case ColEstado: return p.vencido ? QStringLiteral("Pendiente de sulfitar") : QString();
    default: return {};
    }
}

int ModeloPendientes::rowCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : int(m_filas.size());
}

int ModeloPendientes::columnCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : NumColumnas;
}

QVariant ModeloPendientes::data(const QModelIndex& celda, int rol) const
{
    if (!celda.isValid() || std::size_t(celda.row()) >= m_filas.size())
        return {};
    const Pendiente& p = m_filas[std::size_t(celda.row())];
    if (rol == Qt::DisplayRole)
        return texto(p, celda.column());
    if (rol == Qt::TextAlignmentRole && (celda.column() == ColDosis || celda.column() == ColDias))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ModeloPendientes::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    if (rol != Qt::DisplayRole)
        return {};
    if (orientacion == Qt::Vertical)
        return seccion + 1;
    switch (seccion) {
    case ColTipo: return QStringLiteral("Tipo");
    case ColCodigo: return QStringLiteral("Código");
    case ColFecha: return QStringLiteral("Última aplicación");
    case ColDosis: return QStringLiteral("Dosis (g)");
    case ColEquipo: return QStringLiteral("Equipo");
    case ColDias: return QStringLiteral("Días");
    case ColEstado: return QStringLiteral("Aviso");
    default: return {};
    }
}

} // namespace corvan::sulfitado
