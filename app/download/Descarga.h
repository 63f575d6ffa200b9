// SPDX-License-Identifier: GPL-3.0-or-later
// Descarga: the download window ("Descarga de Corvan"). Opening it is the download: the
// device's gas log comes over inside the library's progress window, is read in full, stored in
// the cellar as one transaction, and only then cleared from the device; the window then shows
// how many records each mode and storage mode brought, until "Cerrar"; under it, a log at 80 %
// or more and a clock that drifts or could not be read are told (VigilanciaEquipo.h), a drifting
// clock with a button that sets it as the configuration window's "Sincronizar" does.
//
// Whatever stops a download before its commit leaves nothing of it in the cellar and nothing
// cleared on the device, and a box tells the user so.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QStringList>
#include <QString>

#include <functional>

class CorvanComm;
class QLabel;
class QPushButton;
class QTableWidget;

namespace corvan::db {
class Database;
}

namespace corvan::download {

class Descarga : public QDialog
{
    Q_OBJECT

public:
    // The texts of the summary grid MSFlexGrid1: 4 x 4, row 0 and column 0 fixed.
    static constexpr int kFilas = 4;
    static constexpr int kColumnas = 4;
    static constexpr int kAnchoColumna0Twips = 2000;

    struct Opciones
    {
        // Sets the device's clock to the PC's and gives the clock's text as the device then
        // reports it. Empty: the summary offers no button for it.
        std::function<QString()> ponerEnHora;
        // The PC's clock the device's is held against. Empty: the PC's wall clock.
        std::function<QDateTime()> horaPc;
    };

    Descarga(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent = nullptr);

    // One visit, modal: the download, then the summary until "Cerrar". Returns when the window
    // has closed. The caller pauses its own device poll around it.
    static void abrir(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos, const Opciones& opciones = {});

private:
    // The window's load, before it is shown. True when the download was stored and the summary
    // is to be shown; false when the visit ended with a message instead.
    bool cargar(const Opciones& opciones);
    void prepararResumen();
    void mostrarTotal(int op, int alm, std::int32_t total);
    void ponerEnHora();   // CommandReloj

    std::function<QString()> m_ponerEnHora;
    CorvanComm& m_corvan;
    db::Database& m_baseDatos;
    QLabel* m_etiquetaResumen;   // Label1
    QTableWidget* m_resumen;     // MSFlexGrid1
    QLabel* m_ocupacion;         // LabelOcupacion: the log at 80 % or more
    QLabel* m_reloj;             // LabelReloj: the clock's drift, or that it could not be read
    QPushButton* m_ajustarReloj; // CommandReloj
    QPushButton* m_cerrar;       // Command1
    // The boxes over the summary, in turn: the log not cleared, the log nearly full; empty
    // when there is nothing to say.
    QStringList m_avisos;
};

} // namespace corvan::download
