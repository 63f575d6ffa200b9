// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfiguraCorvan.h"

#include "ConfiguracionGeneral.h"
#include "EdicionDosis.h"
#include "GrabacionDosis.h"
#include "LecturaDosis.h"
#include "ModeloDosis.h"
#include "VentanaTablasAnteriores.h"

#include "db/Consultas.h"
#include "masterdata/GrillaMaestra.h"
#include "shell/Avisos.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Manejo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace corvan::programming {

using masterdata::GrillaMaestra;

namespace {

// Tab positions follow the order of the addTab calls in construir, with "Por Dosis" at 0. Cuba
// disables tabs by these numbers, so reordering the pages means changing them.
constexpr int kPestanaLotes = 1;
constexpr int kPestanaBarricas = 2;

const QString kTituloGrabar = QStringLiteral("Grabar Corvan");

QPushButton* boton(QWidget* padre, const char* nombre, const QString& texto)
{
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(QString::fromLatin1(nombre));
    // Keeps Enter from clicking a button while a dose is being typed in a grid.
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

// Gives, for a lot "L7" of 20 barrels, "L7 (20 barricas)". devolverLoteALista builds the same form
// from the grid's texts, so a change here belongs there too.
QString textoLote(const db::Lote& lote)
{
    return lote.codigo + QStringLiteral(" (") + QString::number(lote.tamano) + QStringLiteral(" barricas)");
}

// The ID travels in UserRole because the visible text is not a key; the move handlers read it back
// with toLongLong. The item has no owner until a list takes it with addItem.
QListWidgetItem* itemCon(const QString& texto, std::int64_t id)
{
    auto* item = new QListWidgetItem(texto);
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
    return item;
}

// Rows with ID 0 are left out: they stand for codes with no live record, so they have nothing to
// hide from the lists.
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
    // With three rows, a current row of -1 or 3 gives 0 and a current row of 2 gives 2. The caller
    // must have checked that the table has rows, as 0 is returned for an empty one too.
    return fila >= 0 && fila < modelo.filas() ? fila : 0;
}

// The memory grid's rows: "M0" to "M9" beside their doses.
QList<QStringList> filasMemoria(const QStringList& dosis)
{
    QList<QStringList> filas;
    for (int k = 0; k < kMemorias; ++k)
        filas.append({QStringLiteral("M") + QString::number(k), dosis.at(k)});
    return filas;
}

} // namespace

// QPointer turns null by itself when the window is deleted, which is how ventana knows that it
// must make a new one.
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
    // Closing destroys the window with its models, so doses not yet sent to the device are lost
    // and the next opening starts from a new load.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    construir();
}

// The handlers behind those signals use the models, which are children of the dialog as well and
// may already be gone by then. Cutting the connections here, while everything still exists, keeps
// a late signal from reaching them.
ConfiguraCorvan::~ConfiguraCorvan()
{
    // The grids announce the cell they leave when they lose the focus, which can happen while
    // the dialog's children go.
    for (GrillaMaestra* g : {m_grillaMemoria, m_grillaLotes, m_grillaBarricas})
        disconnect(g, nullptr, this, nullptr);
}

// While a window is alive the three arguments are ignored and the same window is returned. The
// reference is good only until that window closes, so callers should ask again instead of keeping
// it.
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
    m_pestanas->addTab(porDosis, QStringLiteral("Por &Dosis"));

    // "Por Lotes" and "Por Barricas" share one arrangement: the cellar's list, the buttons
    // that move between list and grid (">>", "<<", "B"), the grid, and the total under it.
    struct BotonTabla
    {
        const char* nombre;     // the designed name
        QPushButton*& boton;    // the member that holds it
    };
    const auto pestanaDeTabla = [this](const QString& titulo, const QString& textoGrilla,
                                       const QString& textoLista, GrillaMaestra*& g, ModeloDosis* modelo,
                                       const char* nombreGrilla, QListWidget*& lista, const char* nombreLista,
                                       BotonTabla meter, BotonTabla sacar, BotonTabla vaciar,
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
        botones->addWidget(meter.boton = boton(pagina, meter.nombre, QStringLiteral("&>>")));
        botones->addWidget(sacar.boton = boton(pagina, sacar.nombre, QStringLiteral("&<<")));
        botones->addStretch();
        botones->addWidget(vaciar.boton = boton(pagina, vaciar.nombre, QStringLiteral("&B")));
        capa->addLayout(botones, 1, 1);
        capa->addWidget(g, 1, 2);
        auto* pie = new QHBoxLayout;
        pie->addStretch();
        pie->addWidget(etiqueta(pagina, QStringLiteral("Total Barricas a Sulfitar:")));
        pie->addWidget(total);
        capa->addLayout(pie, 2, 0, 1, 3);
        // Tab in reading order: the list, the buttons beside it, the grid, the total.
        QWidget::setTabOrder(lista, meter.boton);
        QWidget::setTabOrder(meter.boton, sacar.boton);
        QWidget::setTabOrder(sacar.boton, vaciar.boton);
        QWidget::setTabOrder(vaciar.boton, g);
        QWidget::setTabOrder(g, total);
        capa->setColumnStretch(0, 2);
        capa->setColumnStretch(2, 3);
        m_pestanas->addTab(pagina, titulo);
    };
    pestanaDeTabla(QStringLiteral("Por L&otes"), QStringLiteral("Dosis por Lotes:"),
                   QStringLiteral("Lotes del Sistema:"), m_grillaLotes, m_lotes, "MSFlexGrid2", m_listaLotes,
                   "List1", {"Command1", m_meterLote}, {"Command2", m_sacarLote}, {"Command8", m_vaciarLotes},
                   m_totalLotes, "Text1");
    pestanaDeTabla(QStringLiteral("Por B&arricas"), QStringLiteral("Dosis por Barricas:"),
                   QStringLiteral("Barricas del Sistema:"), m_grillaBarricas, m_barricas, "MSFlexGrid3",
                   m_listaBarricas, "List2", {"Command6", m_meterBarrica}, {"Command7", m_sacarBarrica},
                   {"Command9", m_vaciarBarricas}, m_totalBarricas, "Text2");

    m_leer = boton(this, "Command3", QStringLiteral("&Leer Corvan"));
    m_grabar = boton(this, "Command4", QStringLiteral("&Grabar Corvan"));
    QPushButton* cerrar = boton(this, "Command5", QStringLiteral("Ce&rrar"));
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(m_leer);
    abajo->addWidget(m_grabar);
    abajo->addStretch();
    abajo->addWidget(cerrar);
    // The dialog has no status bar: what the last action did shows at its foot.
    m_estado = new QLabel(this);
    m_estado->setObjectName(QStringLiteral("Label1"));
    m_estado->setWordWrap(true);
    // Room for a two-line sentence, so that the grids do not jump when one shows.
    m_estado->setMinimumHeight(2 * m_estado->fontMetrics().lineSpacing() + 4);
    m_estado->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* capa = new QVBoxLayout(this);
    capa->addWidget(m_pestanas, 1);
    capa->addLayout(abajo);
    capa->addWidget(m_estado);

    connect(m_meterLote, &QPushButton::clicked, this, &ConfiguraCorvan::moverLoteAGrilla);
    connect(m_sacarLote, &QPushButton::clicked, this, &ConfiguraCorvan::devolverLoteALista);
    connect(m_meterBarrica, &QPushButton::clicked, this, &ConfiguraCorvan::moverBarricaAGrilla);
    connect(m_sacarBarrica, &QPushButton::clicked, this, &ConfiguraCorvan::devolverBarricaALista);
    connect(m_vaciarLotes, &QPushButton::clicked, this, [this] {
        m_lotes->vaciar();
        m_cambios = true;
        mostrarTotalLotes();
    });
    connect(m_vaciarBarricas, &QPushButton::clicked, this, [this] {
        m_barricas->vaciar();
        m_cambios = true;
        mostrarTotalBarricas();
    });
    connect(m_leer, &QPushButton::clicked, this, &ConfiguraCorvan::leerCorvan);
    // F5 reads the device again, as "Leer Corvan" does while it is enabled.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, m_leer, &QPushButton::click);
    connect(m_grabar, &QPushButton::clicked, this, &ConfiguraCorvan::grabarCorvan);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::close);

    for (auto [g, modelo] : {std::pair{m_grillaMemoria, m_memoria}, std::pair{m_grillaLotes, m_lotes},
                             std::pair{m_grillaBarricas, m_barricas}}) {
        connect(g, &GrillaMaestra::teclaEscrita, this,
                [this, m = modelo](const QModelIndex& celda, QChar tecla) { teclaEnDosis(*m, celda, tecla); });
        connect(g, &GrillaMaestra::celdaDejada, this,
                [this, m = modelo](const QModelIndex& celda) { confirmarDosis(*m, celda); });
        connect(g, &GrillaMaestra::edicionPedida, this,
                [this, m = modelo](const QModelIndex& celda) { editarCelda(*m, celda); });
    }
    shell::mostrarFocoPestanas(*m_pestanas);
    // The first dose takes the typing as soon as the window opens.
    m_grillaMemoria->setFocus();
    shell::fijarTamanoInicial(*this, {720, 480});
}

void ConfiguraCorvan::BarricaLlena()
{
    abrirEnModo(1);
}

void ConfiguraCorvan::BarricaVacia()
{
    abrirEnModo(2);
}

void ConfiguraCorvan::Cuba()
{
    abrirEnModo(kModoCuba);
}

void ConfiguraCorvan::abrirEnModo(std::uint8_t modo)
{
    if (!m_cargada) {
        // The mode first: the opening reads the device in it.
        m_modo = modo;
        setWindowTitle(nombreModo(modo));
        cargar();
    } else if (modo != m_modo && puedeDejarModo(modo)) {
        // The grids hold the doses of the mode they were read in: the new mode is read
        // before anything of it shows, so that "Grabar Corvan" never writes one mode's doses
        // into another.
        m_modo = modo;
        setWindowTitle(nombreModo(modo));
        leer(true);
    }
    show();
    raise();
    activateWindow();
}

bool ConfiguraCorvan::puedeDejarModo(std::uint8_t modo)
{
    confirmarCeldasEnCurso();
    if (!m_cambios)
        return true;
    return shell::preguntar(this, QStringLiteral("Cambiar de modo"),
                            QStringLiteral("Las dosis de %1 tienen cambios que no se han grabado en Corvan. "
                                           "Si pasa a %2, se perderán.\n\n¿Desea pasar a %2?")
                                .arg(nombreModo(m_modo), nombreModo(modo)),
                            QMessageBox::Question);
}

void ConfiguraCorvan::cargar()
{
    m_cargada = true;
    vaciarGrillas();

    m_grillaLotes->fijarAnchoColumna(ModeloDosis::kColCodigo, kAnchoCodigoLoteTwips);
    m_grillaLotes->setColumnHidden(ModeloDosis::kColId, true);
    m_grillaBarricas->fijarAnchoColumna(ModeloDosis::kColCodigo, kAnchoCodigoBarricaTwips);
    m_grillaBarricas->setColumnHidden(ModeloDosis::kColBarricas, true);
    m_grillaBarricas->setColumnHidden(ModeloDosis::kColId, true);

    llenarListas();
    leer(false);
}

// Reading ---------------------------------------------------------------------------------------

void ConfiguraCorvan::leerCorvan()
{
    leer(false);
}

void ConfiguraCorvan::leer(bool modoNuevo)
{
    const LecturaDosis lectura = leerDosis(m_corvan, m_baseDatos, m_modo);
    if (lectura.errorBase)
        shell::mostrarErrorBaseDatos(this, QStringLiteral("Leer Corvan"), *lectura.errorBase);
    if (!lectura.leida) {
        // Nothing of another mode may stay in the grids; in the same mode they keep what
        // they held. Either way nothing is written until a read succeeds.
        if (modoNuevo) {
            vaciarGrillas();
            llenarListas();
            mostrarTotalLotes();
            mostrarTotalBarricas();
            m_cambios = false;
        }
        m_grabar->setEnabled(false);
        m_pestanas->setEnabled(false);
        mostrarEstado(lectura.problema + QStringLiteral(" «Grabar Corvan» queda desactivado hasta que "
                                                        "«Leer Corvan» lea el equipo."));
        return;
    }
    m_leidas = tablasLeidas(m_corvan, m_modo, lectura);
    mostrarMemoria(lectura.memoria);
    const auto filasDe = [](const QList<FilaTabla>& tabla) {
        QList<QStringList> filas;
        for (const FilaTabla& f : tabla)
            filas.append({f.codigo, f.barricas, f.dosis, f.id != 0 ? QString::number(f.id) : QString()});
        return filas;
    };
    m_lotes->fijarFilas(filasDe(lectura.lotes));
    m_barricas->fijarFilas(filasDe(lectura.barricas));
    llenarListas();
    mostrarTotalLotes();
    mostrarTotalBarricas();
    m_cambios = false;

    m_grabar->setEnabled(true);
    m_pestanas->setEnabled(true);
    // Vats are dosed from the memory doses only.
    const bool tablas = m_modo != kModoCuba;
    m_pestanas->setTabEnabled(kPestanaLotes, tablas);
    m_pestanas->setTabEnabled(kPestanaBarricas, tablas);
    if (!tablas)
        m_pestanas->setCurrentIndex(0);
    mostrarEstado(QString());
}

void ConfiguraCorvan::vaciarGrillas()
{
    mostrarMemoria(QStringList(kMemorias, QString()));
    m_lotes->vaciar();
    m_barricas->vaciar();
}

void ConfiguraCorvan::mostrarMemoria(const QStringList& dosis)
{
    m_memoria->fijarFilas(filasMemoria(dosis));
    // The cursor starts on the first dose, ready for typing.
    m_grillaMemoria->setCurrentIndex(m_memoria->index(0, ModeloDosis::kColDosisMemoria));
}

void ConfiguraCorvan::mostrarEstado(const QString& texto)
{
    m_estado->setText(texto);
}

void ConfiguraCorvan::llenarListas()
{
    QList<db::Lote> lotes;
    QList<db::Barrica> barricas;
    // Both queries run before either list is cleared, so a failure in one leaves both lists as
    // they were.
    if (!db::readLotesVivosPorCodigo(m_baseDatos, lotes) || !db::readBarricasVivasPorLote(m_baseDatos, barricas)) {
        shell::mostrarErrorBaseDatos(this, QStringLiteral("Lotes y barricas"), m_baseDatos.lastError());
        return;
    }
    // Compared by ID and not by text, since a lot's list text also holds its barrel count.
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

void ConfiguraCorvan::grabarCorvan()
{
    confirmarCeldasEnCurso();
    const auto filas = [](const ModeloDosis& modelo) {
        QList<FilaTabla> out;
        for (int f = 0; f < modelo.filas(); ++f)
            out.append({modelo.texto(f, ModeloDosis::kColCodigo), modelo.texto(f, ModeloDosis::kColBarricas),
                        modelo.dosis(f), modelo.id(f)});
        return out;
    };
    QStringList memoria;
    for (int k = 0; k < kMemorias; ++k)
        memoria.append(m_memoria->dosis(k));
    const PlanGrabacion plan = planGrabacion(m_modo, memoria, filas(*m_lotes), filas(*m_barricas));
    if (!plan.problema.isEmpty()) {
        mostrarEstado(QString());
        shell::informar(this, kTituloGrabar, plan.problema);
        return;
    }
    if (superadas(m_leidas)) {
        mostrarEstado(QString());
        shell::informar(this, kTituloGrabar, textoTablasSuperadas());
        return;
    }
    if (!seguirTrasResguardo(this, kTituloGrabar, guardarAntesDeGrabar(m_corvan, m_baseDatos, m_leidas, db::ahora())))
        return;
    const ResultadoGrabacion r = grabarDosis(m_corvan, m_modo, plan);
    trasGrabar(m_leidas, plan, r.grabada);
    if (!r.grabada) {
        mostrarEstado(QStringLiteral("No se ha grabado todo en Corvan."));
        shell::informar(this, kTituloGrabar, textoGrabacionFallida(r));
        return;
    }
    m_cambios = false;
    mostrarEstado(QStringLiteral("Las dosis de %1 se han grabado en Corvan.").arg(nombreModo(m_modo)));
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
    m_cambios = true;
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
    m_cambios = true;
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
    m_cambios = true;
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
        m_cambios = true;
    }
    mostrarTotalBarricas();
}

void ConfiguraCorvan::mostrarTotalLotes()
{
    // Adds up the count column of the grid: lots of 20, 15 and 8 barrels show 43. The counts are
    // stored as text, so each is turned into a number first and any fraction is dropped.
    std::int64_t total = 0;
    for (int f = 0; f < m_lotes->filas(); ++f)
        total += std::int64_t(numeroDosis(m_lotes->texto(f, ModeloDosis::kColBarricas)));
    m_totalLotes->setText(QString::number(total));
}

void ConfiguraCorvan::mostrarTotalBarricas()
{
    // Each row is one barrel, so the row count is the total.
    m_totalBarricas->setText(QString::number(m_barricas->filas()));
}

// Dose cells ------------------------------------------------------------------------------------

namespace {

bool esCeldaDeDosis(const ModeloDosis& modelo, const QModelIndex& celda)
{
    return celda.isValid() && celda.column() == modelo.columnaDosis() && celda.row() < modelo.filas();
}

} // namespace

void ConfiguraCorvan::teclaEnDosis(ModeloDosis& modelo, const QModelIndex& celda, QChar tecla)
{
    if (!esCeldaDeDosis(modelo, celda))
        return;
    const CeldaDosis antes = modelo.celdaDosis(celda.row());
    CeldaDosis despues = antes;
    // Vats are dosed in whole grams.
    if (teclearDosis(despues, tecla, m_modo != kModoCuba) == AvisoTecla::GramosEnteros)
        mostrarEstado(QStringLiteral("Las dosis de Cubas son gramos enteros, de 0 a 255: no llevan decimales."));
    if (despues == antes)
        return;
    m_cambios = m_cambios || despues.texto != antes.texto;
    modelo.dosisTecleada(celda.row(), despues);
}

void ConfiguraCorvan::editarCelda(ModeloDosis& modelo, const QModelIndex& celda)
{
    if (!esCeldaDeDosis(modelo, celda))
        return;
    CeldaDosis c = modelo.celdaDosis(celda.row());
    editarDosis(c);
    modelo.dosisTecleada(celda.row(), c);
}

void ConfiguraCorvan::confirmarDosis(ModeloDosis& modelo, const QModelIndex& celda)
{
    if (!esCeldaDeDosis(modelo, celda) || !modelo.dosisEditada(celda.row()))
        return;
    modelo.dosisConfirmada(celda.row(), programming::dosisConfirmada(modelo.dosis(celda.row()), m_modo));
}

void ConfiguraCorvan::confirmarCeldasEnCurso()
{
    // Each grid keeps its own current cell even while its tab is hidden, so all three are visited.
    // confirmarDosis ignores invalid and unedited cells, which makes this harmless when nothing is
    // being typed.
    for (auto [g, modelo] : {std::pair{m_grillaMemoria, m_memoria}, std::pair{m_grillaLotes, m_lotes},
                             std::pair{m_grillaBarricas, m_barricas}})
        confirmarDosis(*modelo, g->currentIndex());
}

} // namespace corvan::programming
