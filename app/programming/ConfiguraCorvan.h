// SPDX-License-Identifier: GPL-3.0-or-later
// ConfiguraCorvan: the dose programming window of one operation mode. It reads the device's
// memory doses and, for full and empty barrels, its lot and barrel tables; the user edits the
// doses and picks, from the cellar's live lots and barrels, the ones to be dosed; "Grabar
// Corvan" writes every table back. It writes nothing to the database.
//
// One window serves the whole run: the menu's three operations open it in their mode, and
// while it is open they switch it to theirs, reading the device again, and bring it forward. It does not
// block the main window; "Cerrar" unloads it, and the next opening loads it again.
#pragma once

#include "TablasAnteriores.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>

class CorvanComm;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace corvan::db {
class Database;
}

namespace corvan::masterdata {
class GrillaMaestra;
}

namespace corvan::programming {

class ModeloDosis;

class ConfiguraCorvan : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kAnchoCodigoLoteTwips = 1000;
    static constexpr int kAnchoCodigoBarricaTwips = 1500;

    ConfiguraCorvan(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent = nullptr);
    ~ConfiguraCorvan() override;

    // The run's one window, created (not yet loaded) when none is open.
    static ConfiguraCorvan& ventana(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos);

    // The menu's operations: each sets the mode and the caption and reads the device in that
    // mode (the first one loads the window), then shows it without waiting for it to close. A
    // window holding edits not yet written asks before it leaves its mode.
    void BarricaLlena();   // mode 1, "Barricas Llenas"
    void BarricaVacia();   // mode 2, "Barricas Vacias"
    void Cuba();           // mode 3, "Cubas": only the memory doses can be seen and edited

    std::uint8_t modo() const { return m_modo; }

private:
    void construir();
    void abrirEnModo(std::uint8_t modo);
    // Whether the window may leave its mode for another: asked when edits are not written.
    bool puedeDejarModo(std::uint8_t modo);
    // The opening: headers, the lists from the cellar, then a device read.
    void cargar();

    void leerCorvan();
    // Reads the device in the window's mode; modoNuevo: the mode has just changed, so a failed
    // read leaves the grids empty rather than showing another mode's doses.
    void leer(bool modoNuevo);
    void vaciarGrillas();
    void mostrarMemoria(const QStringList& dosis);
    void llenarListas();
    void mostrarEstado(const QString& texto);
    void grabarCorvan();

    void moverLoteAGrilla();
    void devolverLoteALista();
    void moverBarricaAGrilla();
    void devolverBarricaALista();
    void mostrarTotalLotes();
    void mostrarTotalBarricas();

    void teclaEnDosis(ModeloDosis& modelo, const QModelIndex& celda, QChar tecla);
    void editarCelda(ModeloDosis& modelo, const QModelIndex& celda);   // F2
    void confirmarDosis(ModeloDosis& modelo, const QModelIndex& celda);
    void confirmarCeldasEnCurso();

    CorvanComm& m_corvan;
    db::Database& m_baseDatos;
    std::uint8_t m_modo = 1;
    bool m_cargada = false;
    // The grids hold edits that have not been written to the device.
    bool m_cambios = false;
    // What the device holds, kept in the cellar before "Grabar Corvan" writes over it.
    TablasLeidas m_leidas;

    QTabWidget* m_pestanas;                 // SSTab1
    ModeloDosis* m_memoria;
    ModeloDosis* m_lotes;
    ModeloDosis* m_barricas;
    masterdata::GrillaMaestra* m_grillaMemoria;   // MSFlexGrid1
    masterdata::GrillaMaestra* m_grillaLotes;     // MSFlexGrid2
    masterdata::GrillaMaestra* m_grillaBarricas;  // MSFlexGrid3
    QListWidget* m_listaLotes;              // List1
    QListWidget* m_listaBarricas;           // List2
    QLineEdit* m_totalLotes;                // Text1
    QLineEdit* m_totalBarricas;             // Text2
    QPushButton* m_meterLote = nullptr;      // Command1, ">>"
    QPushButton* m_sacarLote = nullptr;      // Command2, "<<"
    QPushButton* m_vaciarLotes = nullptr;    // Command8, "B"
    QPushButton* m_meterBarrica = nullptr;   // Command6, ">>"
    QPushButton* m_sacarBarrica = nullptr;   // Command7, "<<"
    QPushButton* m_vaciarBarricas = nullptr; // Command9, "B"
    QPushButton* m_leer;                    // Command3
    QPushButton* m_grabar;                  // Command4
    QLabel* m_estado;                       // Label1, the window's status line

    static QPointer<ConfiguraCorvan> s_ventana;
};

} // namespace corvan::programming
