// SPDX-License-Identifier: GPL-3.0-or-later
// CopiasSeguridad: the window "Copias de seguridad" (Archivo → Copias de seguridad…). It lists
// the cellar's copies, newest first, with their date, kind and what each holds, as recorded
// when it was made; "Restaurar" puts the chosen one in place of the cellar, after asking, and
// only while no other window of the program is open (they read the cellar it replaces). Each
// copy says whether the current key opens it, from the fingerprint recorded beside it; a copy
// under another key is restored with that key, asked of the user, and takes the current one.
#pragma once

#include "backup/Copias.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QStandardItemModel;
class QTableView;

namespace corvan::db {
class Database;
}

namespace corvan::custodia {

class CopiasSeguridad : public QDialog
{
    Q_OBJECT

public:
    enum Columna { ColFecha, ColMotivo, ColAccion, ColDescargas, ColAplicaciones, ColClave, kColumnas };

    CopiasSeguridad(db::Database& baseDatos, QWidget* parent = nullptr);
    ~CopiasSeguridad() override;

    // Modal, over padre; returns when the window has closed.
    static void mostrar(QWidget* padre, db::Database& baseDatos);

    void cargar();
    const QList<backup::Copia>& copias() const { return m_copias; }

private:
    void restaurar();
    // The key the chosen copy opens with when it is not the cellar's: asked of the user. False
    // when the user gave up.
    bool claveDeLaCopia(const backup::Copia& copia, const backup::Opciones& opciones, QString& clave);
    void actualizarBotones();
    // A visible window of the program other than this one and the main window under it.
    bool hayOtrasVentanas() const;

    db::Database& m_baseDatos;
    QList<backup::Copia> m_copias;
    QStandardItemModel* m_modelo;
    QTableView* m_lista;          // MSFlexGrid1
    QPushButton* m_restaurar;     // Command1
    QPushButton* m_cerrar;        // Command2
    QString m_huellaActual;       // of the current key, for the column ColClave
};

} // namespace corvan::custodia
