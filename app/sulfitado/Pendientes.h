// SPDX-License-Identifier: GPL-3.0-or-later
// What is due: every live barrel and lot with its latest application and the days since, those
// past their kind's threshold first. The cellar does not record whether a barrel is empty: a
// live barrel counts as empty when its latest application was made in mode 2 (empty barrel), as
// full when in mode 1 or 3; a lot counts by its latest mode-1 or mode-3 application. Empty
// barrels are due after Registros/DiasAvisoVacias days, full barrels and lots after
// Registros/DiasAvisoLlenas days ("after": a barrel treated exactly that many days ago is not
// due yet). A barrel or lot never treated is listed as such, after those due, and is not counted
// as due: nothing says whether it holds wine at all.
#pragma once

#include "db/ConsultasSulfitado.h"
#include "db/Database.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace corvan::sulfitado {

inline constexpr char kDiasAvisoVacias[] = "Registros/DiasAvisoVacias";
inline constexpr char kDiasAvisoLlenas[] = "Registros/DiasAvisoLlenas";

struct Umbrales
{
    int diasVacias = 30;
    int diasLlenas = 60;
};
// The two settings; a value that is not a whole number of at least 0 reads as its default.
Umbrales umbralesAjustados();

struct Pendiente
{
    enum class Tipo { BarricaVacia, BarricaLlena, BarricaSinTratar, Lote };
    Tipo tipo = Tipo::BarricaSinTratar;
    QString codigo;
    std::optional<db::UltimaAplicacion::Aplicacion> ultima;   // none: never treated
    int dias = -1;            // days from the latest application's date to today; -1 never treated
    bool vencido = false;     // past its kind's threshold
};

// Every live barrel and lot, as the list shows them: those due (the longest waiting first), then
// those never treated, then the rest (the longest waiting first); ties in creation order,
// barrels before lots.
bool leerPendientes(db::Database& db, QDate hoy, const Umbrales& umbrales, std::vector<Pendiente>& out);

struct Recuento
{
    int barricasVacias = 0;   // empty barrels due
    int lotes = 0;            // lots due
};
Recuento contarVencidos(const std::vector<Pendiente>& pendientes);
// "N barricas vacías y M lotes pendientes de sulfitar"; empty when none is due.
QString textoAviso(const Recuento& r);

// The list as a grid for the window, its printing and its exports.
class ModeloPendientes : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Columna { ColTipo = 0, ColCodigo, ColFecha, ColDosis, ColEquipo, ColDias, ColEstado, NumColumnas };

    using QAbstractTableModel::QAbstractTableModel;
    void cargar(std::vector<Pendiente> filas);
    const std::vector<Pendiente>& filas() const { return m_filas; }

    static QString texto(const Pendiente& p, int columna);
    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& celda, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;

private:
    std::vector<Pendiente> m_filas;
};

} // namespace corvan::sulfitado
