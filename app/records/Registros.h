// SPDX-License-Identifier: GPL-3.0-or-later
// Registros: the stored applications of one operation mode, filtered by download, by
// application date or by lot or barrel, shown in a five-column grid that can be exported to a
// spreadsheet, saved as CSV or drawn as grams per day. The window only reads the database.
#pragma once

#include "db/ConsultasRegistros.h"

#include <QDate>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QButtonGroup;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace corvan::db {
class Database;
}

namespace corvan::records {

class ModeloRegistros;

class Registros : public QDialog
{
    Q_OBJECT

public:
    // The operation modes of the three entries.
    enum Modo : std::int16_t { ModoBarricaLlena = 1, ModoBarricaVacia = 2, ModoCuba = 3 };

    // The three entry operations: each loads the window for its mode and shows it modally over
    // parent, returning when the user closes it.
    static void BarricaLlena(QWidget* parent, db::Database& db);
    static void BarricaVacia(QWidget* parent, db::Database& db);
    static void BarricaCuba(QWidget* parent, db::Database& db);

    // The caption of a mode's visit.
    static QString titulo(std::int16_t modo);

    // The window of the mode, its caption set; cargar() then runs the opening steps.
    Registros(db::Database& db, std::int16_t modo, QWidget* parent = nullptr);
    ~Registros() override;

    // The opening: the download lists, the grid's header and widths, the lot list, the first
    // tab. False on a database error (the caller tells the user; lastError() holds it).
    bool cargar();

    std::int16_t modo() const { return m_modo; }
    const ModeloRegistros& modelo() const { return *m_modelo; }
    // The grid's column widths, in pixels (0 for a hidden column).
    QList<int> anchosColumnas() const;

    // The text under the grid for a filter's count of applications.
    static QString textoCuenta(std::size_t aplicaciones);
    // A download's entry in the two lists: its date, the device and its count of applications.
    static QString textoDescarga(const db::DescargaListada& descarga);
    // A lot's or barrel's entry in the third list; a retired one says so.
    static QString textoCodigo(const db::CodigoAplicado& codigo);
    // The role of a lot/barrel list entry that holds its code (the entry's text may say more).
    static constexpr int kRolCodigo = Qt::UserRole + 1;

private:
    static void abrir(QWidget* parent, db::Database& db, std::int16_t modo);
    QWidget* armarPorDescarga();
    QWidget* armarPorFecha();
    QWidget* armarPorCodigo();
    void cargarDescargas();
    void inicioElegido(int posicion);
    void finElegido(int posicion);
    void llenarCodigos();
    void filtrarPorDescarga();
    void filtrarPorFecha();
    void filtrarPorCodigo();
    void exportar();
    void guardarCsv();
    void mostrarGrafico();
    // A filter as it ran: run again, with the new order, when a header is clicked.
    using Filtro = std::function<bool(std::vector<db::Registro>& filas, const db::OrdenRegistros& orden)>;
    // Runs a new filter; a filter by days gives its days, which the chart covers.
    void filtrar(Filtro filtro, QDate primerDia = {}, QDate ultimoDia = {});
    // Runs the current filter in the current order; false (and a box) when it failed.
    bool aplicarFiltro();
    void ordenar(int columna, Qt::SortOrder sentido);
    bool ponerFechasIniciales(const QList<db::DescargaListada>& descargas);

    db::Database& m_db;
    const std::int16_t m_modo;
    ModeloRegistros* m_modelo;
    QTabWidget* m_pestanas;
    QComboBox* m_inicio;        // Combo1
    QComboBox* m_fin;           // Combo2
    QPushButton* m_filtrarDescarga; // Command1
    QDateEdit* m_primerDia;     // DTPicker1
    QDateEdit* m_ultimoDia;     // DTPicker2
    QPushButton* m_filtrarFecha; // Command2
    QRadioButton* m_lote;       // Option1
    QRadioButton* m_barrica;    // Option2
    QComboBox* m_codigos;       // Combo3
    QPushButton* m_filtrarCodigo; // Command3
    QTableView* m_grilla;       // MSFlexGrid1
    QLabel* m_cuenta;           // lblFilas: the last filter's count
    Filtro m_filtro;            // the last filter run; empty before the first
    db::OrdenRegistros m_orden; // the header's order; none until a header is clicked
    QDate m_diasGrafico[2];     // the days of the last filter by date, which the chart covers
    QPushButton* m_exportar;    // Command4
    QPushButton* m_csv;
    QPushButton* m_grafico;
    QChartView* m_vistaGrafico;
};

} // namespace corvan::records
