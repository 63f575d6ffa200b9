// SPDX-License-Identifier: GPL-3.0-or-later
// Operadores: the device's sixteen operators, with the names the cellar keeps for them and the
// four-digit keys the device holds. "Leer Corvan" reads the keys, "Grabar Corvan" stores the
// names in the cellar and writes the keys to the device. The keys are secrets: they show as
// dots unless "Mostrar claves" is ticked. Shown modally.
#pragma once

#include "ClavesOperadores.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>

class CorvanComm;
class QCheckBox;

namespace corvan::db {
class Database;
}

namespace corvan::masterdata {
class GrillaMaestra;
}

namespace corvan::programming {

class ModeloOperadores : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Columna { ColOperador = 0, ColNombre = 1, ColClave = 2, NumColumnas = 3 };
    static inline const QChar kPuntoClave = QChar(0x2022);   // "•"

    using QAbstractTableModel::QAbstractTableModel;

    QString nombre(int operador) const { return m_nombres.at(operador); }
    QString clave(int operador) const { return m_claves.at(operador); }
    void fijarNombres(const QStringList& nombres);
    void fijarClaves(const QStringList& claves);
    // The cell typed into: its new text, shown light blue until the cursor leaves it.
    void tecleado(int operador, int columna, const QString& texto);
    void dejado(int operador, int columna);
    bool tecleando(int operador, int columna) const;
    void mostrarClaves(bool mostrar);

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& celda, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;

private:
    QStringList m_nombres = QStringList(kOperadores, QString());
    QStringList m_claves = QStringList(kOperadores, QString());
    int m_filaTecleada = -1;
    int m_columnaTecleada = -1;
    bool m_mostrarClaves = false;
};

class Operadores : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kAnchoNombreTwips = 2500;

    Operadores(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent = nullptr);
    ~Operadores() override;

    // One visit: loads the window, shows it modally and returns when it has closed.
    static void mostrar(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos);

    // The opening: the names from the cellar, then the keys from the device if one answers.
    void cargar();

private:
    bool leerNombres();
    // The keys from the device into the grid; why not, when they could not be read.
    QString mostrarClaves();
    void leerCorvan();
    void grabarCorvan();
    void teclaEscrita(const QModelIndex& celda, QChar tecla);

    CorvanComm& m_corvan;
    db::Database& m_baseDatos;
    ModeloOperadores* m_modelo;
    masterdata::GrillaMaestra* m_grilla;   // MSFlexGrid1
    QCheckBox* m_mostrarClaves;            // Check1, "Mostrar claves"
};

} // namespace corvan::programming
