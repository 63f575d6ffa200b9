// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfiguraCorvan.h"

#include "Avisos.h"
#include "EdicionDosis.h"
#include "ModeloDosis.h"

#include "db/Consultas.h"
#include "masterdata/GrillaMaestra.h"
#include "shell/ErrorBaseDatos.h"

#include <corvan/CorvanComm.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace corvan::programming {

using masterdata::GrillaMaestra;

namespace {

constexpr std::uint8_t kPorMemoria = 1;
constexpr std::uint8_t kPorLotes = 2;
constexpr std::uint8_t kPorBarricas = 3;
constexpr int kPestanaLotes = 1;
constexpr int kPestanaBarricas = 2;

const QString kTituloGrabar = QStringLiteral("Grabar Corvan");

QPushButton* boton(QWidget* padre, const char* nombre, const QString& texto)
{
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(QString::fromLatin1(nombre));
    b->setAutoDefault(false);
    return b;
}

QLabel* etiqueta(QWidget* padre, const QString& texto)
{
    return new QLabel(texto, padre);
}

GrillaMaestra* grilla(QWidget* padre, const char* nombre, ModeloDosis* modelo)
{
    auto* g = new GrillaMaestra(padre);
    g->setObjectName(QString::fromLatin1(nombre));
    g->setModel(modelo);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QString textoLote(const db::Lote& lote)
{
    return lote.codigo + QStringLiteral(" (") + QString::number(lote.tamano) + QStringLiteral(" barricas)");
}

QListWidgetItem* itemCon(const QString& texto, std::int64_t id)
{
    auto* item = new QListWidgetItem(texto);
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
    return item;
}

QSet<std::int64_t> idsEnGrilla(const ModeloDosis& modelo)
{
    QSet<std::int64_t> ids;
    for (int f = 0; f < modelo.filas(); ++f)
        if (modelo.id(f) != 0)
            ids.insert(modelo.id(f));
    return ids;
}

// The current row for "<<", or the first when the cursor is on none.
int filaParaDevolver(const GrillaMaestra& g, const ModeloDosis& modelo)
{
    const int fila = g.filaActual();
    return fila >= 0 && fila < modelo.filas() ? fila : 0;
}

QString nombreTabla(std::uint8_t almacenamiento)
{
    switch (almacenamiento) {
    case kPorMemoria: return QStringLiteral("Dosis por Memoria");
    case kPorLotes: return QStringLiteral("Dosis por Lotes");
    default: return QStringLiteral("Dosis por Barricas");
    }
}

} // namespace

QPointer<ConfiguraCorvan> ConfiguraCorvan::s_ventana;

ConfiguraCorvan::ConfiguraCorvan(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent)
    : QDialog(parent),
      m_corvan(corvan),
      m_baseDatos(baseDatos),
      m_memoria(new ModeloDosis(ModeloDosis::Tabla::Memoria, this)),
      m_lotes(new ModeloDosis(ModeloDosis::Tabla::Lotes, this)),
      m_barricas(new ModeloDosis(ModeloDosis::Tabla::Barricas, this))
{
    setObjectName(QStringLiteral("ConfiguraCorvan"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    construir();
}

ConfiguraCorvan::~ConfiguraCorvan()
{
    // The grids announce the cell they leave when they lose the focus, which can happen while
    // the dialog's children go.
    for (GrillaMaestra* g : {m_grillaMemoria, m_grillaLotes, m_grillaBarricas})
        disconnect(g, nullptr, this, nullptr);
}

ConfiguraCorvan& ConfiguraCorvan::ventana(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos)
{
    if (!s_ventana)
        s_ventana = new ConfiguraCorvan(corvan, baseDatos, padre);
    return *s_ventana;
}

void ConfiguraCorvan::construir()
{
    m_pestanas = new QTabWidget(this);
    m_pestanas->setObjectName(QStringLiteral("SSTab1"));

    // "Por Dosis"
    auto* porDosis = new QWidget(m_pestanas);
    m_grillaMemoria = grilla(porDosis, "MSFlexGrid1", m_memoria);
    auto* capaDosis = new QVBoxLayout(porDosis);
    capaDosis->addWidget(etiqueta(porDosis, QStringLiteral("Dosis por Memoria:")));
    capaDosis->addWidget(m_grillaMemoria, 1);
    m_pestanas->addTab(porDosis, QStringLiteral("Por Dosis"));

    // "Por Lotes" and "Por Barricas" share one arrangement: the cellar's list, the buttons
    // that move between list and grid, the grid, and the total under it.
    const auto pestanaDeTabla = [this](const QString& titulo, const QString& textoGrilla,
                                       const QString& textoLista, GrillaMaestra*& g, ModeloDosis* modelo,
                                       const char* nombreGrilla, QListWidget*& lista, const char* nombreLista,
                                       const char* meter, const char* sacar, const char* vaciar,
                                       QLineEdit*& total, const char* nombreTotal) {
        auto* pagina = new QWidget(m_pestanas);
        g = grilla(pagina, nombreGrilla, modelo);
        lista = new QListWidget(pagina);
        lista->setObjectName(QString::fromLatin1(nombreLista));
        total = new QLineEdit(pagina);
        total->setObjectName(QString::fromLatin1(nombreTotal));
        total->setReadOnly(true);
        total->setMaximumWidth(80);
        auto* capa = new QGridLayout(pagina);
        capa->addWidget(etiqueta(pagina, textoLista), 0, 0);
        capa->addWidget(etiqueta(pagina, textoGrilla), 0, 2);
        capa->addWidget(lista, 1, 0);
        auto* botones = new QVBoxLayout;
        botones->addStretch();
        botones->addWidget(boton(pagina, meter, QStringLiteral(">>")));
        botones->addWidget(boton(pagina, sacar, QStringLiteral("<<")));
        botones->addStretch();
        botones->addWidget(boton(pagina, vaciar, QStringLiteral("B")));
        capa->addLayout(botones, 1, 1);
        capa->addWidget(g, 1, 2);
        auto* pie = new QHBoxLayout;
        pie->addStretch();
        pie->addWidget(etiqueta(pagina, QStringLiteral("Total Barricas a Sulfitar:")));
        pie->addWidget(total);
        capa->addLayout(pie, 2, 0, 1, 3);
        capa->setColumnStretch(0, 2);
        capa->setColumnStretch(2, 3);
        m_pestanas->addTab(pagina, titulo);
    };
    pestanaDeTabla(QStringLiteral("Por Lotes"), QStringLiteral("Dosis por Lotes:"),
                   QStringLiteral("Lotes del Sistema:"), m_grillaLotes, m_lotes, "MSFlexGrid2", m_listaLotes,
                   "List1", "Command1", "Command2", "Command8", m_totalLotes, "Text1");
    pestanaDeTabla(QStringLiteral("Por Barricas"), QStringLiteral("Dosis por Barricas:"),
                   QStringLiteral("Barricas del Sistema:"), m_grillaBarricas, m_barricas, "MSFlexGrid3",
                   m_listaBarricas, "List2", "Command6", "Command7", "Command9", m_totalBarricas, "Text2");

    m_leer = boton(this, "Command3", QStringLiteral("Leer Corvan"));
    m_grabar = boton(this, "Command4", QStringLiteral("Grabar Corvan"));
    QPushButton* cerrar = boton(this, "Command5", QStringLiteral("Cerrar"));
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(m_leer);
    abajo->addWidget(m_grabar);
    abajo->addStretch();
    abajo->addWidget(cerrar);
    auto* capa = new QVBoxLayout(this);
    capa->addWidget(m_pestanas, 1);
    capa->addLayout(abajo);

    const auto al = [this](const char* nombre, void (ConfiguraCorvan::*accion)()) {
        connect(findChild<QPushButton*>(QString::fromLatin1(nombre)), &QPushButton::clicked, this, accion);
    };
    al("Command1", &ConfiguraCorvan::moverLoteAGrilla);
    al("Command2", &ConfiguraCorvan::devolverLoteALista);
    al("Command6", &ConfiguraCorvan::moverBarricaAGrilla);
    al("Command7", &ConfiguraCorvan::devolverBarricaALista);
    connect(findChild<QPushButton*>(QStringLiteral("Command8")), &QPushButton::clicked, this, [this] {
        m_lotes->vaciar();
    });
    connect(findChild<QPushButton*>(QStringLiteral("Command9")), &QPushButton::clicked, this, [this] {
        m_barricas->vaciar();
    });
    connect(m_leer, &QPushButton::clicked, this, &ConfiguraCorvan::leerCorvan);
    connect(m_grabar, &QPushButton::clicked, this, &ConfiguraCorvan::grabarCorvan);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::close);

    for (auto [g, modelo] : {std::pair{m_grillaMemoria, m_memoria}, std::pair{m_grillaLotes, m_lotes},
                             std::pair{m_grillaBarricas, m_barricas}}) {
        connect(g, &GrillaMaestra::teclaEscrita, this,
                [this, m = modelo](const QModelIndex& celda, QChar tecla) { teclaEnDosis(*m, celda, tecla); });
        connect(g, &GrillaMaestra::celdaDejada, this,
                [this, m = modelo](const QModelIndex& celda) { confirmarDosis(*m, celda); });
    }
    resize(720, 460);
}

void ConfiguraCorvan::BarricaLlena()
{
    abrirEnModo(1, QStringLiteral("Barricas Llenas"));
}

void ConfiguraCorvan::BarricaVacia()
{
    abrirEnModo(2, QStringLiteral("Barricas Vacias"));
}

void ConfiguraCorvan::Cuba()
{
    abrirEnModo(kModoCuba, QStringLiteral("Cubas"));
    m_pestanas->setTabEnabled(kPestanaLotes, false);
    m_pestanas->setTabEnabled(kPestanaBarricas, false);
    m_pestanas->setCurrentIndex(0);
}

void ConfiguraCorvan::abrirEnModo(std::uint8_t modo, const QString& titulo)
{
    // The mode first: a first opening reads the device in it.
    m_modo = modo;
    setWindowTitle(titulo);
    if (!m_cargada)
        cargar();
    show();
    raise();
    activateWindow();
}

void ConfiguraCorvan::cargar()
{
    m_cargada = true;
    QList<QStringList> memorias;
    for (int k = 0; k < ModeloDosis::kMemorias; ++k)
        memorias.append({QStringLiteral("M") + QString::number(k), QString()});
    m_memoria->fijarFilas(memorias);
    m_grillaMemoria->setCurrentIndex(m_memoria->index(0, ModeloDosis::kColDosisMemoria));

    m_grillaLotes->fijarAnchoColumna(ModeloDosis::kColCodigo, kAnchoCodigoLoteTwips);
    m_grillaLotes->setColumnHidden(ModeloDosis::kColId, true);
    m_grillaBarricas->fijarAnchoColumna(ModeloDosis::kColCodigo, kAnchoCodigoBarricaTwips);
    m_grillaBarricas->setColumnHidden(ModeloDosis::kColBarricas, true);
    m_grillaBarricas->setColumnHidden(ModeloDosis::kColId, true);

    llenarListas();
    leerCorvan();
}

// Reading ---------------------------------------------------------------------------------------

void ConfiguraCorvan::leerCorvan()
{
    if (!m_corvan.CORVAN_READ_MEM_DOSIS(m_modo)) {
        errorDelEquipo(m_corvan); // so that "Leer Corvan" tries the device again
        m_grabar->setEnabled(false);
        m_pestanas->setEnabled(false);
        return;
    }
    m_grabar->setEnabled(true);
    m_pestanas->setEnabled(true);
    for (int k = 0; k < ModeloDosis::kMemorias; ++k) {
        const QString leida = m_corvan.GET_REG_DOSIS_DATA(m_modo, kPorMemoria, QStringLiteral("dosis"), k);
        m_memoria->dosisConfirmada(k, dosisMemoriaLeida(leida));
    }
    if (m_modo == kModoCuba)
        return;
    leerTabla(kPorLotes);
    leerTabla(kPorBarricas);
    llenarListas();
}

void ConfiguraCorvan::leerTabla(std::uint8_t almacenamiento)
{
    // What a failed transfer means the progress window has shown; the rows are those the
    // device gave before it stopped.
    if (!m_corvan.CORVAN_READ_REG_DOSIS(m_modo, almacenamiento))
        errorDelEquipo(m_corvan);
    const bool lotes = almacenamiento == kPorLotes;
    const auto dato = [&](const char* tipo, int i) {
        return m_corvan.GET_REG_DOSIS_DATA(m_modo, almacenamiento, QString::fromLatin1(tipo), i);
    };
    bool errorBase = false;
    QList<QStringList> filas;
    const std::int32_t n = m_corvan.GET_REG_DOSIS_TOTAL(m_modo, almacenamiento);
    for (std::int32_t i = 0; i < n; ++i) {
        const QString codigo = dato("id", i);
        // The row is the live record with that code, which leaves the list, so that nothing
        // can be in the grid twice; a code the cellar does not have gets no ID.
        QString id;
        if (!errorBase) {
            std::optional<std::int64_t> encontrado;
            bool ok;
            if (lotes) {
                std::optional<db::Lote> lote;
                ok = db::findLoteVivo(m_baseDatos, codigo, lote);
                if (lote)
                    encontrado = lote->id;
            } else {
                std::optional<db::Barrica> barrica;
                ok = db::findBarricaViva(m_baseDatos, codigo, barrica);
                if (barrica)
                    encontrado = barrica->id;
            }
            if (!ok) {
                errorBase = true;
                shell::mostrarErrorBaseDatos(this, QStringLiteral("Leer Corvan"), m_baseDatos.lastError());
            } else if (encontrado) {
                id = QString::number(*encontrado);
            }
        }
        filas.append({codigo, lotes ? dato("total", i) : QString(), dato("dosis", i), id});
    }
    (lotes ? m_lotes : m_barricas)->fijarFilas(filas);
}

void ConfiguraCorvan::llenarListas()
{
    QList<db::Lote> lotes;
    QList<db::Barrica> barricas;
    if (!db::readLotesVivosPorCodigo(m_baseDatos, lotes) || !db::readBarricasVivasPorLote(m_baseDatos, barricas)) {
        shell::mostrarErrorBaseDatos(this, QStringLiteral("Lotes y barricas"), m_baseDatos.lastError());
        return;
    }
    const QSet<std::int64_t> lotesEnGrilla = idsEnGrilla(*m_lotes);
    m_listaLotes->clear();
    for (const db::Lote& lote : lotes)
        if (!lotesEnGrilla.contains(lote.id))
            m_listaLotes->addItem(itemCon(textoLote(lote), lote.id));
    const QSet<std::int64_t> barricasEnGrilla = idsEnGrilla(*m_barricas);
    m_listaBarricas->clear();
    for (const db::Barrica& barrica : barricas)
        if (!barricasEnGrilla.contains(barrica.id))
            m_listaBarricas->addItem(itemCon(barrica.codigo, barrica.id));
}

// Writing ---------------------------------------------------------------------------------------

bool ConfiguraCorvan::faltaDosis()
{
    for (const ModeloDosis* modelo : {m_lotes, m_barricas}) {
        for (int f = 0; f < modelo->filas(); ++f) {
            if (!modelo->dosis(f).isEmpty())
                continue;
            const QString codigo = modelo->texto(f, ModeloDosis::kColCodigo);
            const QString cual = modelo == m_lotes ? QStringLiteral("El lote ") + codigo
                                                   : QStringLiteral("La barrica ") + codigo;
            informar(this, kTituloGrabar,
                     cual + QStringLiteral(" no tiene dosis. Escriba su dosis antes de grabar: no se ha "
                                           "enviado nada a Corvan."));
            return true;
        }
    }
    return false;
}

void ConfiguraCorvan::grabarCorvan()
{
    confirmarCeldasEnCurso();
    if (m_modo != kModoCuba && faltaDosis())
        return;

    QStringList fallos;
    const auto comprobar = [&](bool ok, std::uint8_t almacenamiento) {
        if (ok)
            return;
        QString linea = QStringLiteral("• ") + nombreTabla(almacenamiento) + QStringLiteral(": ")
            + errorDelEquipo(m_corvan);
        if (almacenamiento == kPorLotes)
            linea += QStringLiteral(" La tabla de lotes de Corvan puede haber quedado vacía o incompleta: "
                                    "«Leer Corvan» muestra lo que contiene.");
        else if (almacenamiento == kPorBarricas)
            linea += QStringLiteral(" La tabla de barricas de Corvan puede haber quedado vacía o incompleta: "
                                    "«Leer Corvan» muestra lo que contiene.");
        fallos.append(linea);
    };

    QStringList memorias;
    for (int k = 0; k < ModeloDosis::kMemorias; ++k)
        memorias.append(dosisMemoriaAEnviar(m_memoria->dosis(k)));
    comprobar(m_corvan.CORVAN_WRITE_MEM_DOSIS(m_modo, memorias), kPorMemoria);

    if (m_modo != kModoCuba) {
        for (const std::uint8_t almacenamiento : {kPorLotes, kPorBarricas}) {
            const ModeloDosis& modelo = almacenamiento == kPorLotes ? *m_lotes : *m_barricas;
            const int n = modelo.filas();
            if (n == 0)
                continue; // the device's table stays as it was
            QStringList dosis, ids, barricas;
            for (int f = 0; f < n; ++f) {
                ids.append(modelo.texto(f, ModeloDosis::kColCodigo));
                dosis.append(modelo.dosis(f));
                // Barrel rows carry no count; the device takes none with them.
                barricas.append(almacenamiento == kPorLotes ? modelo.texto(f, ModeloDosis::kColBarricas)
                                                            : QStringLiteral("0"));
            }
            comprobar(m_corvan.CORVAN_WRITE_REG_DOSIS(m_modo, almacenamiento, std::int16_t(n - 1), dosis, ids,
                                                      barricas),
                      almacenamiento);
        }
    }
    if (!fallos.isEmpty())
        informar(this, kTituloGrabar,
                 QStringLiteral("No se pudo grabar en Corvan:\n\n") + fallos.join(QStringLiteral("\n")));
}

// Lots and barrels between list and grid ----------------------------------------------------------

void ConfiguraCorvan::moverLoteAGrilla()
{
    QListWidgetItem* item = m_listaLotes->currentItem();
    if (!item)
        return;
    const std::int64_t id = item->data(Qt::UserRole).toLongLong();
    delete m_listaLotes->takeItem(m_listaLotes->row(item));
    std::optional<db::Lote> lote;
    if (!db::readLote(m_baseDatos, id, lote)) {
        shell::mostrarErrorBaseDatos(this, QStringLiteral("Lotes"), m_baseDatos.lastError());
        return;
    }
    if (lote)
        m_lotes->agregarFila({lote->codigo, QString::number(lote->tamano), QString(), QString::number(lote->id)});
    mostrarTotalLotes();
}

void ConfiguraCorvan::devolverLoteALista()
{
    if (m_lotes->filas() == 0)
        return;
    const int fila = filaParaDevolver(*m_grillaLotes, *m_lotes);
    const std::int64_t id = m_lotes->id(fila);
    // A row read from the device whose code the cellar does not have goes nowhere.
    if (id != 0)
        m_listaLotes->addItem(itemCon(m_lotes->texto(fila, ModeloDosis::kColCodigo) + QStringLiteral(" (")
                                          + m_lotes->texto(fila, ModeloDosis::kColBarricas)
                                          + QStringLiteral(" barricas)"),
                                      id));
    m_lotes->quitarFila(fila);
    mostrarTotalLotes();
}

void ConfiguraCorvan::moverBarricaAGrilla()
{
    QListWidgetItem* item = m_listaBarricas->currentItem();
    if (!item)
        return;
    const std::int64_t id = item->data(Qt::UserRole).toLongLong();
    delete m_listaBarricas->takeItem(m_listaBarricas->row(item));
    std::optional<db::Barrica> barrica;
    if (!db::readBarrica(m_baseDatos, id, barrica)) {
        shell::mostrarErrorBaseDatos(this, QStringLiteral("Barricas"), m_baseDatos.lastError());
        return;
    }
    if (barrica)
        m_barricas->agregarFila({barrica->codigo, QString(), QString(), QString::number(barrica->id)});
    mostrarTotalBarricas();
}

void ConfiguraCorvan::devolverBarricaALista()
{
    if (m_barricas->filas() > 0) {
        const int fila = filaParaDevolver(*m_grillaBarricas, *m_barricas);
        const std::int64_t id = m_barricas->id(fila);
        if (id != 0)
            m_listaBarricas->addItem(itemCon(m_barricas->texto(fila, ModeloDosis::kColCodigo), id));
        m_barricas->quitarFila(fila);
    }
    mostrarTotalBarricas();
}

void ConfiguraCorvan::mostrarTotalLotes()
{
    std::int64_t total = 0;
    for (int f = 0; f < m_lotes->filas(); ++f)
        total += std::int64_t(numeroDosis(m_lotes->texto(f, ModeloDosis::kColBarricas)));
    m_totalLotes->setText(QString::number(total));
}

void ConfiguraCorvan::mostrarTotalBarricas()
{
    m_totalBarricas->setText(QString::number(m_barricas->filas()));
}

// Dose cells ------------------------------------------------------------------------------------

void ConfiguraCorvan::teclaEnDosis(ModeloDosis& modelo, const QModelIndex& celda, QChar tecla)
{
    if (!celda.isValid() || celda.column() != modelo.columnaDosis() || celda.row() >= modelo.filas())
        return;
    // The decimal-point flag of the cell is whether its text holds a "." already: it is set on
    // entering the cell, by a "." typed and cleared by a "." rubbed out.
    const bool puntoAdmitido = !(modelo.tabla() == ModeloDosis::Tabla::Memoria && m_modo == kModoCuba);
    modelo.dosisTecleada(celda.row(), dosisTrasTecla(modelo.dosis(celda.row()), tecla, puntoAdmitido));
}

void ConfiguraCorvan::confirmarDosis(ModeloDosis& modelo, const QModelIndex& celda)
{
    if (!celda.isValid() || celda.row() >= modelo.filas() || !modelo.dosisEditada(celda.row()))
        return;
    modelo.dosisConfirmada(celda.row(), programming::dosisConfirmada(modelo.dosis(celda.row()), m_modo));
}

void ConfiguraCorvan::confirmarCeldasEnCurso()
{
    for (auto [g, modelo] : {std::pair{m_grillaMemoria, m_memoria}, std::pair{m_grillaLotes, m_lotes},
                             std::pair{m_grillaBarricas, m_barricas}})
        confirmarDosis(*modelo, g->currentIndex());
}

} // namespace corvan::programming
