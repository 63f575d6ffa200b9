// SPDX-License-Identifier: GPL-3.0-or-later
#include "Registros.h"

#include "ExportarExcel.h"
#include "GraficoRegistros.h"
#include "GuardarCsv.h"
#include "ModeloRegistros.h"

#include "db/Consultas.h"
#include "db/ConsultasRegistros.h"
#include "db/Database.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Formatos.h"
#include "shell/Manejo.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace corvan::records {

namespace {

// Builds the modal records window, fills its choice lists and runs the filters that load the grid.
// An entry operation goes through abrir(), which constructs the window, calls cargar() for the
// first database reads and enters the dialog loop only if they succeed. Each filter button
// collects its tab's choices and passes a query to filtrar(), which replaces the rows of m_modelo
// on success. The grid, the two exports and the chart all take their rows from that one model, so
// they follow the last successful filter.
QPushButton* boton(const QString& texto, const char* nombre, QWidget* parent)
{
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(QString::fromLatin1(nombre));
    // Push buttons in a QDialog are auto-default otherwise, and Enter in a date field or list
    // could then press one of them.
    b->setAutoDefault(false);
    return b;
}

QDateEdit* selectorFecha(const char* nombre, QWidget* parent)
{
    auto* d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(QString::fromLatin1(nombre));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

void agregarCodigo(QComboBox& lista, const db::CodigoAplicado& codigo)
{
    lista.addItem(Registros::textoCodigo(codigo), QVariant::fromValue<qint64>(codigo.id));
    lista.setItemData(lista.count() - 1, codigo.codigo, Registros::kRolCodigo);
}

QComboBox* lista(const char* nombre, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(nombre));
    c->setEditable(false);
    // The lists are still empty when the layout is made, so this reserves room for about twenty
    // characters.
    c->setMinimumContentsLength(20);
    return c;
}

} // namespace

void Registros::BarricaLlena(QWidget* parent, db::Database& db)
{
    abrir(parent, db, ModoBarricaLlena);
}

void Registros::BarricaVacia(QWidget* parent, db::Database& db)
{
    abrir(parent, db, ModoBarricaVacia);
}

void Registros::BarricaCuba(QWidget* parent, db::Database& db)
{
    abrir(parent, db, ModoCuba);
}

// The text is more than the caption: it also heads the error messages and, with ".csv" added,
// becomes the proposed file name. An unknown mode gives an empty string.
QString Registros::titulo(std::int16_t modo)
{
    switch (modo) {
    case ModoBarricaLlena: return QStringLiteral("Registro aplicaciones a Barricas Llenas");
    case ModoBarricaVacia: return QStringLiteral("Registro aplicaciones a Barricas Vacías");
    case ModoCuba: return QStringLiteral("Registro aplicaciones a Cubas");
    default: return {};
    }
}

// The window lives on the stack and exec() blocks until it is closed, so db needs to stay valid
// only for the length of this call. If loading fails the window is never shown, and the message
// therefore goes over parent.
void Registros::abrir(QWidget* parent, db::Database& db, std::int16_t modo)
{
    Registros ventana(db, modo, parent);
    if (!ventana.cargar()) {
        shell::mostrarErrorBaseDatos(parent, titulo(modo), db.lastError());
        return;
    }
    ventana.exec();
}

Registros::Registros(db::Database& db, std::int16_t modo, QWidget* parent)
    : QDialog(parent),
      m_db(db),
      m_modo(modo),
      m_modelo(new ModeloRegistros(this))
{
    m_modelo->setGramosEnteros(modo == ModoCuba);
    setObjectName(QStringLiteral("Registros"));
    setWindowTitle(titulo(modo));
    setModal(true);
    // No close button of its own: the window frame closes it.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    m_pestanas = new QTabWidget(this);
    m_pestanas->setObjectName(QStringLiteral("SSTab1"));
    m_pestanas->addTab(armarPorDescarga(), QStringLiteral("Por fecha de &descarga"));
    m_pestanas->addTab(armarPorFecha(), QStringLiteral("Por fecha de a&plicación"));
    m_pestanas->addTab(armarPorCodigo(), QStringLiteral("P&or Lote o Barrica"));

    m_grilla = new QTableView(this);
    m_grilla->setObjectName(QStringLiteral("MSFlexGrid1"));
    m_grilla->setModel(m_modelo);
    m_grilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grilla->setAlternatingRowColors(true);
    m_grilla->setWordWrap(false);
    m_grilla->verticalHeader()->hide();
    // Fixed row heights: the view then places a million rows without measuring them.
    m_grilla->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grilla->verticalHeader()->setDefaultSectionSize(m_grilla->fontMetrics().height() + 6);
    m_grilla->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grilla->horizontalHeader()->setHighlightSections(false);
    shell::prepararGrilla(*m_grilla);

    // A header click sorts: the filter runs again with its order (a proxy over a million rows
    // would sort them all in the window, and each time).
    m_grilla->horizontalHeader()->setSectionsClickable(true);
    m_grilla->horizontalHeader()->setSortIndicatorShown(true);
    m_grilla->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(m_grilla->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &Registros::ordenar);

    m_cuenta = new QLabel(this);
    m_cuenta->setObjectName(QStringLiteral("lblFilas"));

    m_vistaGrafico = new QChartView(this);
    m_vistaGrafico->setObjectName(QStringLiteral("Grafico"));
    m_vistaGrafico->setRenderHint(QPainter::Antialiasing);
    m_vistaGrafico->setMinimumHeight(220);
    m_vistaGrafico->hide();

    auto* division = new QSplitter(Qt::Vertical, this);
    division->addWidget(m_grilla);
    division->addWidget(m_vistaGrafico);
    division->setChildrenCollapsible(false);

    m_exportar = boton(QStringLiteral("&Exportar a Excel"), "Command4", this);
    m_csv = boton(QStringLiteral("Guardar como &CSV"), "GuardarCsv", this);
    m_grafico = boton(QStringLiteral("&Gráfico"), "VerGrafico", this);

    auto* botones = new QHBoxLayout;
    botones->addWidget(m_exportar);
    botones->addWidget(m_csv);
    botones->addWidget(m_grafico);
    botones->addStretch(1);

    auto* capas = new QVBoxLayout(this);
    capas->addWidget(m_pestanas);
    capas->addWidget(division, 1);
    capas->addWidget(m_cuenta);
    capas->addLayout(botones);

    connect(m_exportar, &QPushButton::clicked, this, &Registros::exportar);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this), &QShortcut::activated, m_exportar,
            &QPushButton::click);
    connect(m_csv, &QPushButton::clicked, this, &Registros::guardarCsv);
    connect(m_grafico, &QPushButton::clicked, this, &Registros::mostrarGrafico);
    shell::mostrarFocoPestanas(*m_pestanas);
    shell::fijarTamanoInicial(*this, {860, 600});
}

Registros::~Registros()
{
    // The lists and options are children: their signals must not reach a half-destroyed window.
    for (QObject* emisor :
         std::initializer_list<QObject*>{m_inicio, m_fin, m_lote, m_barrica, m_grilla->horizontalHeader()})
        disconnect(emisor, nullptr, this, nullptr);
}

QWidget* Registros::armarPorDescarga()
{
    auto* hoja = new QWidget(this);
    m_inicio = lista("Combo1", hoja);
    m_fin = lista("Combo2", hoja);
    m_filtrarDescarga = boton(QStringLiteral("&Filtrar"), "Command1", hoja);
    auto* rejilla = new QGridLayout(hoja);
    rejilla->addWidget(new QLabel(QStringLiteral("Fecha Inicial:"), hoja), 0, 0);
    rejilla->addWidget(m_inicio, 0, 1);
    rejilla->addWidget(new QLabel(QStringLiteral("Fecha Final:"), hoja), 1, 0);
    rejilla->addWidget(m_fin, 1, 1);
    rejilla->addWidget(m_filtrarDescarga, 1, 2);
    rejilla->setColumnStretch(3, 1);
    connect(m_inicio, &QComboBox::currentIndexChanged, this, &Registros::inicioElegido);
    connect(m_fin, &QComboBox::currentIndexChanged, this, &Registros::finElegido);
    connect(m_filtrarDescarga, &QPushButton::clicked, this, &Registros::filtrarPorDescarga);
    return hoja;
}

QWidget* Registros::armarPorFecha()
{
    auto* hoja = new QWidget(this);
    m_primerDia = selectorFecha("DTPicker1", hoja);
    m_ultimoDia = selectorFecha("DTPicker2", hoja);
    m_filtrarFecha = boton(QStringLiteral("&Filtrar"), "Command2", hoja);
    auto* rejilla = new QGridLayout(hoja);
    rejilla->addWidget(new QLabel(QStringLiteral("Fecha Inicial:"), hoja), 0, 0);
    rejilla->addWidget(m_primerDia, 0, 1);
    rejilla->addWidget(new QLabel(QStringLiteral("Fecha Final:"), hoja), 1, 0);
    rejilla->addWidget(m_ultimoDia, 1, 1);
    rejilla->addWidget(m_filtrarFecha, 1, 2);
    rejilla->setColumnStretch(3, 1);
    connect(m_filtrarFecha, &QPushButton::clicked, this, &Registros::filtrarPorFecha);
    return hoja;
}

QWidget* Registros::armarPorCodigo()
{
    auto* hoja = new QWidget(this);
    m_lote = new QRadioButton(QStringLiteral("&Lote"), hoja);
    m_lote->setObjectName(QStringLiteral("Option1"));
    m_barrica = new QRadioButton(QStringLiteral("&Barrica"), hoja);
    m_barrica->setObjectName(QStringLiteral("Option2"));
    m_lote->setChecked(true);
    auto* grupo = new QButtonGroup(hoja);
    grupo->addButton(m_lote);
    grupo->addButton(m_barrica);
    m_codigos = lista("Combo3", hoja);
    m_filtrarCodigo = boton(QStringLiteral("&Filtrar"), "Command3", hoja);
    auto* rejilla = new QGridLayout(hoja);
    rejilla->addWidget(m_lote, 0, 0);
    rejilla->addWidget(m_barrica, 1, 0);
    rejilla->addWidget(new QLabel(QStringLiteral("ID:"), hoja), 0, 1);
    rejilla->addWidget(m_codigos, 0, 2);
    rejilla->addWidget(m_filtrarCodigo, 1, 3);
    rejilla->setColumnStretch(4, 1);
    // A click on either option refills the list, as on opening.
    connect(m_lote, &QRadioButton::clicked, this, &Registros::llenarCodigos);
    connect(m_barrica, &QRadioButton::clicked, this, &Registros::llenarCodigos);
    connect(m_filtrarCodigo, &QPushButton::clicked, this, &Registros::filtrarPorCodigo);
    return hoja;
}

bool Registros::cargar()
{
    QList<db::DescargaListada> descargas;
    if (!db::leerDescargasListadas(m_db, m_modo, descargas))
        return false;
    {
        const QSignalBlocker a(m_inicio), b(m_fin);
        m_inicio->clear();
        m_fin->clear();
        for (const db::DescargaListada& d : descargas) {
            const QString texto = textoDescarga(d);
            m_inicio->addItem(texto, QVariant::fromValue<qint64>(d.id));
            m_fin->addItem(texto, QVariant::fromValue<qint64>(d.id));
        }
        const int primera = descargas.isEmpty() ? -1 : 0;
        m_inicio->setCurrentIndex(primera);
        m_fin->setCurrentIndex(primera);
    }

    if (!ponerFechasIniciales(descargas))
        return false;
    m_modelo->vaciar();
    m_cuenta->clear();
    m_filtro = {};
    // The designed widths, widened where this desktop's font needs more for a header or a date.
    const QFontMetrics medidas = m_grilla->fontMetrics();
    const QFontMetrics medidasCabecera = m_grilla->horizontalHeader()->fontMetrics();
    for (int c = 0; c < ModeloRegistros::NumColumnas; ++c) {
        int ancho = ModeloRegistros::kAnchosTwips[std::size_t(c)] * logicalDpiX() / 1440;
        ancho = std::max(ancho, medidasCabecera.horizontalAdvance(ModeloRegistros::textoCabecera(c)) + 16);
        if (c == ModeloRegistros::ColFecha)
            ancho = std::max(ancho, medidas.horizontalAdvance(QStringLiteral("29-sep-2009 23:59:59")) + 12);
        if (c == ModeloRegistros::ColCodigo)
            ancho = std::max(ancho, shell::anchoColumnaCodigo(*m_grilla));
        m_grilla->setColumnWidth(c, ancho);
    }

    m_lote->setChecked(true);
    QList<db::CodigoAplicado> lotes;
    const bool hecho = db::leerCodigosAplicados(m_db, db::TablaDetalle::Lotes, m_modo, lotes);
    m_codigos->clear();
    for (const db::CodigoAplicado& c : lotes)
        agregarCodigo(*m_codigos, c);
    m_codigos->setCurrentIndex(lotes.isEmpty() ? -1 : 0);
    m_pestanas->setCurrentIndex(0);
    return hecho;
}

bool Registros::ponerFechasIniciales(const QList<db::DescargaListada>& descargas)
{
    // The newest download's days, so that the first "Filtrar" shows it; today with none.
    QDateTime primera, ultima;
    if (!descargas.isEmpty() && !db::leerFechasDescarga(m_db, descargas.last().id, primera, ultima))
        return false;
    m_primerDia->setDate(primera.isValid() ? primera.date() : QDate::currentDate());
    m_ultimoDia->setDate(ultima.isValid() ? ultima.date() : QDate::currentDate());
    return true;
}

QString Registros::textoCuenta(std::size_t aplicaciones)
{
    return shell::textoAplicaciones(std::int64_t(aplicaciones));
}

QString Registros::textoDescarga(const db::DescargaListada& descarga)
{
    return shell::textoDescarga(descarga.fecha, descarga.equipo, descarga.aplicaciones, descarga.pc,
                                descarga.usuarioPC);
}

QString Registros::textoCodigo(const db::CodigoAplicado& codigo)
{
    return codigo.retirado ? codigo.codigo + QStringLiteral(" (retirado)") : codigo.codigo;
}

void Registros::inicioElegido(int posicion)
{
    // Choosing a start moves the end to the same download, so a longer range is picked by choosing
    // the start first and the end afterwards. The change may call finElegido(), which finds equal
    // positions and does nothing.
    m_fin->setCurrentIndex(posicion);
}

void Registros::finElegido(int posicion)
{
    // The end is never above the start.
    if (posicion < m_inicio->currentIndex())
        m_fin->setCurrentIndex(m_inicio->currentIndex());
}

void Registros::llenarCodigos()
{
    m_codigos->clear();
    QList<db::CodigoAplicado> codigos;
    const bool hecho = db::leerCodigosAplicados(
        m_db, m_lote->isChecked() ? db::TablaDetalle::Lotes : db::TablaDetalle::Individual, m_modo, codigos);
    for (const db::CodigoAplicado& c : codigos)
        agregarCodigo(*m_codigos, c);
    m_codigos->setCurrentIndex(m_codigos->count() > 0 ? 0 : -1);
    if (!hecho)
        shell::mostrarErrorBaseDatos(this, windowTitle(), m_db.lastError());
}

void Registros::filtrar(Filtro filtro, QDate primerDia, QDate ultimoDia)
{
    // A filter that fails leaves the grid as it was, and so the filter and days it came from.
    Filtro anterior = std::exchange(m_filtro, std::move(filtro));
    const QDate dias[2] = {m_diasGrafico[0], m_diasGrafico[1]};
    m_diasGrafico[0] = primerDia;
    m_diasGrafico[1] = ultimoDia;
    if (!aplicarFiltro()) {
        m_filtro = std::move(anterior);
        m_diasGrafico[0] = dias[0];
        m_diasGrafico[1] = dias[1];
    }
}

bool Registros::aplicarFiltro()
{
    std::vector<db::Registro> filas;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool hecho = m_filtro(filas, m_orden);
    QGuiApplication::restoreOverrideCursor();
    // A failed query leaves the grid as it was.
    if (!hecho) {
        shell::mostrarErrorBaseDatos(this, windowTitle(), m_db.lastError());
        return false;
    }
    m_cuenta->setText(textoCuenta(filas.size()));
    m_modelo->cargar(std::move(filas));
    if (!m_vistaGrafico->isHidden())
        mostrarGrafico();
    return true;
}

void Registros::ordenar(int columna, Qt::SortOrder sentido)
{
    m_orden.columna = columna >= 0 && columna < ModeloRegistros::NumColumnas
        ? db::OrdenRegistros::Columna(columna) : db::OrdenRegistros::Ninguna;
    m_orden.descendente = sentido == Qt::DescendingOrder;
    if (m_filtro)
        aplicarFiltro();
}

void Registros::filtrarPorDescarga()
{
    const int inicio = m_inicio->currentIndex();
    const int fin = m_fin->currentIndex();
    // With no downloads there is nothing to filter.
    if (inicio < 0 || fin < 0)
        return;
    QList<std::int64_t> ids;
    for (int i = inicio; i <= fin; ++i)
        ids << m_inicio->itemData(i).toLongLong();
    filtrar([this, ids](std::vector<db::Registro>& filas, const db::OrdenRegistros& orden) {
        return db::leerRegistrosPorDescargas(m_db, ids, m_modo, filas, orden);
    });
}

void Registros::filtrarPorFecha()
{
    const QDate primero = m_primerDia->date();
    const QDate ultimo = m_ultimoDia->date();
    filtrar([this, primero, ultimo](std::vector<db::Registro>& filas, const db::OrdenRegistros& orden) {
        return db::leerRegistrosPorFecha(m_db, m_modo, primero, ultimo, filas, orden);
    }, primero, ultimo);
}

void Registros::filtrarPorCodigo()
{
    const QString codigo = m_codigos->currentData(kRolCodigo).toString();
    if (m_codigos->currentIndex() < 0) {
        m_modelo->vaciar();
        m_cuenta->setText(textoCuenta(0));
        m_filtro = {};
        return;
    }
    const db::TablaDetalle tabla = m_lote->isChecked() ? db::TablaDetalle::Lotes : db::TablaDetalle::Individual;
    filtrar([this, tabla, codigo](std::vector<db::Registro>& filas, const db::OrdenRegistros& orden) {
        return db::leerRegistrosPorCodigo(m_db, tabla, m_modo, codigo, filas, orden);
    });
}

QList<int> Registros::anchosColumnas() const
{
    QList<int> anchos;
    // A hidden column keeps its place in the list as 0, so position c still belongs to model
    // column c.
    for (int c = 0; c < m_modelo->columnCount(); ++c)
        anchos << (m_grilla->isColumnHidden(c) ? 0 : m_grilla->columnWidth(c));
    return anchos;
}

void Registros::exportar()
{
    ExportarExcel(*m_modelo, anchosColumnas(), windowTitle(), this);
}

void Registros::guardarCsv()
{
    const EntornoExportacion& entorno = entornoExportacion();
    // The dialog starts in the documents folder, made where it is missing (a new account).
    const QString carpeta = entorno.carpetaDestino();
    QDir().mkpath(carpeta);
    const QString propuesto = QDir(carpeta).filePath(windowTitle() + QStringLiteral(".csv"));
    const QString ruta = entorno.elegirCsv(this, propuesto);
    if (ruta.isEmpty())
        return;
    QSaveFile archivo(ruta);
    const bool hecho = archivo.open(QIODevice::WriteOnly)
        && escribirCsv(archivo, *m_modelo, anchosColumnas(), {ModeloRegistros::ColDosis})
        && archivo.commit();
    if (!hecho) {
        QMessageBox::critical(this, QStringLiteral("Guardar como CSV"),
                              QStringLiteral("No se ha podido guardar %1:\n%2")
                                  .arg(QDir::toNativeSeparators(ruta), archivo.errorString()));
        return;
    }
    avisarGuardado(this, QStringLiteral("Guardar como CSV"), ruta);
}

void Registros::mostrarGrafico()
{
    QChart* anterior = m_vistaGrafico->chart();
    const QMap<QDate, double> totales = gramosPorDia(m_modelo->filas(), m_diasGrafico[0], m_diasGrafico[1]);
    m_vistaGrafico->setChart(graficoGramosPorDia(totales, QStringLiteral("Gramos por día")));
    delete anterior;
    m_vistaGrafico->show();
}

} // namespace corvan::records
