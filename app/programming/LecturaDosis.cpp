// SPDX-License-Identifier: GPL-3.0-or-later
#include "LecturaDosis.h"

#include "EdicionDosis.h"

#include "db/Consultas.h"
#include "shell/ErrorEquipo.h"

#include <corvan/CorvanComm.h>

namespace corvan::programming {

namespace {

QString nombreTablaLeida(std::uint8_t almacenamiento)
{
    return almacenamiento == kPorLotes ? QStringLiteral("la tabla de lotes") : QStringLiteral("la tabla de barricas");
}

// The live record of that code in the cellar, 0 when there is none.
bool idEnBodega(db::Database& baseDatos, std::uint8_t almacenamiento, const QString& codigo, std::int64_t& id)
{
    id = 0;
    if (almacenamiento == kPorLotes) {
        std::optional<db::Lote> lote;
        if (!db::findLoteVivo(baseDatos, codigo, lote))
            return false;
        if (lote)
            id = lote->id;
        return true;
    }
    std::optional<db::Barrica> barrica;
    if (!db::findBarricaViva(baseDatos, codigo, barrica))
        return false;
    if (barrica)
        id = barrica->id;
    return true;
}

// Each row becomes the cellar's live record of its code, which then leaves the list beside the
// grid, so that nothing is in the grid twice.
void emparejar(db::Database& baseDatos, std::uint8_t almacenamiento, QList<FilaTabla>& filas, LecturaDosis& lectura)
{
    for (FilaTabla& fila : filas) {
        if (lectura.errorBase)
            return;
        if (!idEnBodega(baseDatos, almacenamiento, fila.codigo, fila.id))
            lectura.errorBase = baseDatos.lastError();
    }
}

} // namespace

QString nombreModo(std::uint8_t modo)
{
    switch (modo) {
    case 1: return QStringLiteral("Barricas Llenas");
    case 2: return QStringLiteral("Barricas Vacias");
    default: return QStringLiteral("Cubas");
    }
}

bool esTablaVacia(const QList<FilaTabla>& filas)
{
    if (filas.size() != 1)
        return false;
    const FilaTabla& f = filas.first();
    // Barrel tables carry no count.
    return f.codigo == kCodigoTablaVacia && numeroDosis(f.dosis) == 0.0
        && (f.barricas.isEmpty() || f.barricas == kBarricasTablaVacia);
}

bool leerTablaEquipo(CorvanComm& corvan, std::uint8_t modo, std::uint8_t almacenamiento, QList<FilaTabla>& filas,
                     QString& problema)
{
    filas.clear();
    if (!corvan.CORVAN_READ_REG_DOSIS(modo, almacenamiento)) {
        problema = QStringLiteral("No se ha podido leer ") + nombreTablaLeida(almacenamiento)
            + QStringLiteral(" de Corvan: ") + shell::textoErrorEquipo(corvan);
        return false;
    }
    const auto dato = [&](const char* tipo, int i) {
        return corvan.GET_REG_DOSIS_DATA(modo, almacenamiento, QString::fromLatin1(tipo), i);
    };
    const std::int32_t n = corvan.GET_REG_DOSIS_TOTAL(modo, almacenamiento);
    for (std::int32_t i = 0; i < n; ++i) {
        FilaTabla fila;
        fila.codigo = dato("id", i);
        fila.barricas = almacenamiento == kPorLotes ? dato("total", i) : QString();
        fila.dosis = dato("dosis", i);
        filas.append(fila);
    }
    if (esTablaVacia(filas))
        filas.clear();
    return true;
}

LecturaDosis leerDosisEquipo(CorvanComm& corvan, std::uint8_t modo)
{
    LecturaDosis lectura;
    if (!corvan.CORVAN_READ_MEM_DOSIS(modo)) {
        lectura.problema = QStringLiteral("No se han podido leer las dosis de Corvan: ") + shell::textoErrorEquipo(corvan);
        return lectura;
    }
    for (int k = 0; k < kMemorias; ++k)
        lectura.memoria.append(
            dosisMemoriaLeida(corvan.GET_REG_DOSIS_DATA(modo, kPorMemoria, QStringLiteral("dosis"), k)));
    // Vats are dosed from the memory doses only.
    if (modo != kModoCuba) {
        for (const std::uint8_t almacenamiento : {kPorLotes, kPorBarricas}) {
            if (!leerTablaEquipo(corvan, modo, almacenamiento,
                                 almacenamiento == kPorLotes ? lectura.lotes : lectura.barricas, lectura.problema)) {
                lectura.memoria.clear();
                lectura.lotes.clear();
                lectura.barricas.clear();
                return lectura;
            }
        }
    }
    lectura.leida = true;
    return lectura;
}

LecturaDosis leerDosis(CorvanComm& corvan, db::Database& baseDatos, std::uint8_t modo)
{
    LecturaDosis lectura = leerDosisEquipo(corvan, modo);
    if (lectura.leida) {
        emparejar(baseDatos, kPorLotes, lectura.lotes, lectura);
        emparejar(baseDatos, kPorBarricas, lectura.barricas, lectura);
    }
    return lectura;
}

} // namespace corvan::programming
