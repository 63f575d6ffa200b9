// SPDX-License-Identifier: GPL-3.0-or-later
// VentanaMaestra: what the lots and barrels windows have in common. On top, a creation frame that
// holds the window's own fields and its "Crear" button; below, the grid of the live records with
// their ID column hidden; at the bottom, the retire button on the left and "Cerrar" on the right.
// Each window keeps its own fields, texts and handlers; this class only builds the frame around
// them and loads the grid.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QAbstractItemModel;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace corvan::db {
class Database;
}

namespace corvan::masterdata {

class GrillaMaestra;

class VentanaMaestra : public QDialog
{
    Q_OBJECT

protected:
    struct Textos
    {
        QString titulo;   // the window's title, also the title of the box when the grid cannot load
        QString marco;    // the creation frame's title
        QString lista;    // the label over the grid
        QString eliminar; // the retire button's text
    };

    VentanaMaestra(db::Database& db, QWidget* parent);

    // Makes m_crear, m_grilla (showing modelo, with colId hidden and colCodigo at least
    // anchoCodigoTwips wide), m_eliminar and "Cerrar", and lays the window out. Called once the
    // window has made its own fields, so that Tab and the first focus go through them first, as
    // the controls are made in that order. Returns the creation frame's grid, whose column 1
    // stretches, for the window to place its labels, fields and m_crear in.
    QGridLayout& armar(const Textos& textos, QAbstractItemModel* modelo, int colCodigo,
                       int anchoCodigoTwips, int colId);

    // Return in a creation field: in the last of campos it presses "Crear", in an earlier one
    // it moves to the next field.
    void encadenarCampos(const QList<QLineEdit*>& campos);

    // Opens a Ventana modally over parent once it has loaded; one that cannot load stays shut.
    template <class Ventana>
    static void mostrarCargada(QWidget* parent, db::Database& db)
    {
        Ventana ventana(db, parent);
        if (ventana.cargar())
            ventana.exec();
    }

    // Fills modelo with the rows leer reads and puts the current cell on the first row's code.
    // On a database error, shows the error box titled as the window and returns false.
    template <class Modelo, class Registro>
    bool cargarFilas(bool (*leer)(db::Database&, QList<Registro>&), Modelo& modelo)
    {
        QList<Registro> filas;
        if (!leer(m_db, filas)) {
            mostrarErrorAlCargar();
            return false;
        }
        modelo.cargar(filas);
        irAPrimeraFila();
        return true;
    }

    db::Database& m_db;
    QPushButton* m_crear = nullptr;    // Command1
    GrillaMaestra* m_grilla = nullptr; // MSFlexGrid1
    QPushButton* m_eliminar = nullptr; // Command2

private:
    void mostrarErrorAlCargar();
    void irAPrimeraFila();

    QPushButton* m_cerrar = nullptr; // Command4
    QString m_titulo;
    int m_colCodigo = 0;
};

} // namespace corvan::masterdata
