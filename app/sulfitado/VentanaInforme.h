// SPDX-License-Identifier: GPL-3.0-or-later
// "Registros → Informe de sulfitado…": asks for the period and the kinds, shows the report's
// preview, prints it and saves it as PDF. The report itself is InformeSulfitado.h's.
#pragma once

#include "InformeSulfitado.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

namespace corvan::sulfitado {

class VentanaInforme : public QDialog
{
    Q_OBJECT

public:
    static void mostrar(QWidget* padre, db::Database& db);

    // The period starts as the month before hoy's, every kind ticked.
    VentanaInforme(db::Database& db, QDate hoy, QWidget* padre = nullptr);
    ~VentanaInforme() override;

    PeticionInforme peticion() const;
    // The last report drawn (preview, printing or PDF).
    const ResultadoInforme& ultimo() const { return m_ultimo; }

private:
    void mostrarVistaPrevia();
    void dibujar(QPrinter* impresora);
    void imprimir();
    void guardarPdf();
    void informar(const ResultadoInforme& r);

    db::Database& m_db;
    std::unique_ptr<QPrinter> m_impresora;   // the preview's pages
    QDateEdit* m_desde;                      // Desde
    QDateEdit* m_hasta;                      // Hasta
    QCheckBox* m_llenas;                     // TipoLlenas
    QCheckBox* m_vacias;                     // TipoVacias
    QCheckBox* m_cubas;                      // TipoCubas
    QPushButton* m_mostrar;                  // Mostrar
    QPrintPreviewWidget* m_vista;            // VistaPrevia
    QLabel* m_resumen;                       // Resumen
    QPushButton* m_imprimir;                 // Imprimir
    QPushButton* m_guardar;                  // GuardarPdf
    ResultadoInforme m_ultimo;
    bool m_errorMostrado = false;
};

} // namespace corvan::sulfitado
