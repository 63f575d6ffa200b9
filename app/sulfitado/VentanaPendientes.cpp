// SPDX-License-Identifier: GPL-3.0-or-later
#include "VentanaPendientes.h"

#include "Impresion.h"

#include "records/ExportarExcel.h"
#include "records/GuardarCsv.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Hijos.h"
#include "shell/Manejo.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace corvan::sulfitado {

namespace {

const QString kTitulo = QStringLiteral("Pendientes de sulfitar");

QPushButton* boton(const QString& texto, const char* nombre, QWidget* padre)
{
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(QString::fromLatin1(nombre));
    b->setAutoDefault(false);
    return b;
}

} // namespace

void VentanaPendientes::mostrar(QWidget* padre, db::Database& db)
{
    VentanaPendientes ventana(db, padre);
    if (!ventana.cargar(QDate::currentDate())) {
        shell::mostrarErrorBaseDatos(padre, kTitulo, db.lastError());
        return;
    }
    ventana.exec();
}

VentanaPendientes::VentanaPendientes(db::Database& db, QWidget* padre)
    : QDialog(padre),
      m_db(db),
      m_modelo(new ModeloPendientes(this)),
      m_umbrales(new QLabel(this)),
      m_grilla(new QTableView(this)),
      m_imprimir(boton(QStringLiteral("&Imprimir…"), "Imprimir", this)),
      m_exportar(boton(QStringLiteral("&Exportar a Excel"), "Exportar", this)),
      m_csv(boton(QStringLiteral("Guardar como &CSV"), "GuardarCsv", this))
{
    setObjectName(QStringLiteral("Pendientes"));
    setWindowTitle(kTitulo);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    m_umbrales->setObjectName(QStringLiteral("Umbrales"));
    m_grilla->setObjectName(QStringLiteral("Grilla"));
    m_grilla->setModel(m_modelo);
    m_grilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grilla->setAlternatingRowColors(true);
    m_grilla->verticalHeader()->hide();
    m_grilla->horizontalHeader()->setStretchLastSection(true);
    shell::prepararGrilla(*m_grilla);

    auto* botones = new QHBoxLayout;
    botones->addWidget(m_imprimir);
    botones->addWidget(m_exportar);
    botones->addWidget(m_csv);
    botones->addStretch(1);
    auto* capas = new QVBoxLayout(this);
    capas->addWidget(m_umbrales);
    capas->addWidget(m_grilla, 1);
    capas->addLayout(botones);

    connect(m_imprimir, &QPushButton::clicked, this, &VentanaPendientes::imprimir);
    connect(m_exportar, &QPushButton::clicked, this, &VentanaPendientes::exportar);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this), &QShortcut::activated, m_exportar,
            &QPushButton::click);
    connect(m_csv, &QPushButton::clicked, this, &VentanaPendientes::guardarCsv);
    shell::fijarTamanoInicial(*this, {860, 520});
}

VentanaPendientes::~VentanaPendientes()
{
    shell::desconectarHijos(*this);
}

bool VentanaPendientes::cargar(QDate hoy)
{
    const Umbrales umbrales = umbralesAjustados();
    std::vector<Pendiente> filas;
    if (!leerPendientes(m_db, hoy, umbrales, filas))
        return false;
    m_modelo->cargar(std::move(filas));
    m_umbrales->setText(QStringLiteral("Aviso a los %1 días de la última aplicación para las barricas vacías, "
                                       "a los %2 días para las llenas y los lotes.")
                            .arg(umbrales.diasVacias)
                            .arg(umbrales.diasLlenas));
    m_grilla->resizeColumnsToContents();
    m_grilla->setColumnWidth(ModeloPendientes::ColCodigo, std::max(m_grilla->columnWidth(ModeloPendientes::ColCodigo),
                                                                   shell::anchoColumnaCodigo(*m_grilla)));
    return true;
}

QList<int> VentanaPendientes::anchosColumnas() const
{
    QList<int> anchos;
    for (int c = 0; c < m_modelo->columnCount(); ++c)
        anchos << m_grilla->columnWidth(c);
    return anchos;
}

void VentanaPendientes::imprimir()
{
    QPrinter impresora;
    impresora.setDocName(kTitulo);
    if (!entornoImpresion().elegirImpresora(this, impresora))
        return;
    if (!imprimirGrilla(*m_modelo, kTitulo, impresora))
        QMessageBox::critical(this, kTitulo, QStringLiteral("No se ha podido imprimir la lista."));
}

void VentanaPendientes::exportar()
{
    records::ExportarExcel(*m_modelo, anchosColumnas(), kTitulo, this);
}

void VentanaPendientes::guardarCsv()
{
    const records::EntornoExportacion& entorno = records::entornoExportacion();
    const QString propuesto = QDir(entorno.carpetaDestino()).filePath(kTitulo + QStringLiteral(".csv"));
    const QString ruta = entorno.elegirCsv(this, propuesto);
    if (ruta.isEmpty())
        return;
    QSaveFile archivo(ruta);
    const bool hecho = archivo.open(QIODevice::WriteOnly)
        && records::escribirCsv(archivo, *m_modelo, anchosColumnas(), {ModeloPendientes::ColDosis})
        && archivo.commit();
    if (!hecho)
        QMessageBox::critical(this, QStringLiteral("Guardar como CSV"),
                              QStringLiteral("No se ha podido guardar %1:\n%2")
                                  .arg(QDir::toNativeSeparators(ruta), archivo.errorString()));
}

} // namespace corvan::sulfitado
