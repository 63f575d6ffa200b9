// SPDX-License-Identifier: GPL-3.0-or-later
// Registros: the stored applications of one operation mode, filtered by download, by
// application date or by lot or barrel, shown in a five-column grid that can be exported to a
// spreadsheet, saved as CSV or drawn as grams per day. The window only reads the database.
#pragma once

#include <QDialog>

#include <cstdint>

class QButtonGroup;
class QChartView;
class QComboBox;
class QDateEdit;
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
    template <typename Lectura>
    void filtrar(Lectura leer);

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
    QPushButton* m_exportar;    // Command4
    QPushButton* m_csv;
    QPushButton* m_grafico;
    QChartView* m_vistaGrafico;
};

} // namespace corvan::records
