// SPDX-License-Identifier: GPL-3.0-or-later
#include "VentanaInforme.h"

#include "Impresion.h"

#include "records/ExportarExcel.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Hijos.h"
#include "shell/Manejo.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvan::sulfitado {

namespace {

const QString kTitulo = QStringLiteral("Informe de sulfitado");

QDateEdit* selectorDia(const char* nombre, QDate dia, QWidget* padre)
{
    auto* d = new QDateEdit(dia, padre);
    d->setObjectName(QString::fromLatin1(nombre));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

QCheckBox* casilla(int modo, const char* nombre, QWidget* padre)
{
    // Alt and the first letter of the kind's last word: "Barricas &llenas", "&Cubas".
    QString texto = nombreTipo(modo);
    texto.insert(texto.lastIndexOf(u' ') + 1, u'&');
    auto* c = new QCheckBox(texto, padre);
    c->setObjectName(QString::fromLatin1(nombre));
    c->setChecked(true);
    return c;
}

QPushButton* boton(const QString& texto, const char* nombre, QWidget* padre)
{
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(QString::fromLatin1(nombre));
    b->setAutoDefault(false);
    return b;
}


} // namespace

void VentanaInforme::mostrar(QWidget* padre, db::Database& db)
{
    VentanaInforme ventana(db, QDate::currentDate(), padre);
    ventana.exec();
}

VentanaInforme::VentanaInforme(db::Database& db, QDate hoy, QWidget* padre)
    : QDialog(padre),
      m_db(db),
      m_impresora(std::make_unique<QPrinter>())
{
    setObjectName(QStringLiteral("InformeSulfitado"));
    setWindowTitle(kTitulo);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    m_impresora->setPageSize(QPageSize(QPageSize::A4));
    m_impresora->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    m_impresora->setDocName(kTitulo);

    const PeticionInforme inicial = peticionPorDefecto(hoy);
    m_desde = selectorDia("Desde", inicial.primerDia, this);
    m_hasta = selectorDia("Hasta", inicial.ultimoDia, this);
    m_llenas = casilla(1, "TipoLlenas", this);
    m_vacias = casilla(2, "TipoVacias", this);
    m_cubas = casilla(3, "TipoCubas", this);
    m_mostrar = boton(QStringLiteral("Vista &previa"), "Mostrar", this);
    m_vista = new QPrintPreviewWidget(m_impresora.get(), this);
    m_vista->setObjectName(QStringLiteral("VistaPrevia"));
    m_resumen = new QLabel(this);
    m_resumen->setObjectName(QStringLiteral("Resumen"));
    m_resumen->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The summary and its fingerprint wrap rather than widen the window past a small screen.
    m_resumen->setWordWrap(true);
    m_imprimir = boton(QStringLiteral("&Imprimir…"), "Imprimir", this);
    m_guardar = boton(QStringLiteral("&Guardar como PDF…"), "GuardarPdf", this);

    auto* datos = new QGridLayout;
    datos->addWidget(new QLabel(QStringLiteral("Desde:"), this), 0, 0);
    datos->addWidget(m_desde, 0, 1);
    datos->addWidget(new QLabel(QStringLiteral("Hasta:"), this), 1, 0);
    datos->addWidget(m_hasta, 1, 1);
    datos->addWidget(m_llenas, 0, 2);
    datos->addWidget(m_vacias, 1, 2);
    datos->addWidget(m_cubas, 2, 2);
    datos->addWidget(m_mostrar, 2, 3);
    datos->setColumnStretch(4, 1);
    auto* botones = new QHBoxLayout;
    botones->addWidget(m_resumen, 1);
    botones->addWidget(m_imprimir);
    botones->addWidget(m_guardar);
    auto* capas = new QVBoxLayout(this);
    capas->addLayout(datos);
    capas->addWidget(m_vista, 1);
    capas->addLayout(botones);

    connect(m_vista, &QPrintPreviewWidget::paintRequested, this, &VentanaInforme::dibujar);
    connect(m_mostrar, &QPushButton::clicked, this, &VentanaInforme::mostrarVistaPrevia);
    connect(m_imprimir, &QPushButton::clicked, this, &VentanaInforme::imprimir);
    connect(m_guardar, &QPushButton::clicked, this, &VentanaInforme::guardarPdf);
    shell::fijarTamanoInicial(*this, {900, 700});
}

VentanaInforme::~VentanaInforme()
{
    shell::desconectarHijos(*this);
}

PeticionInforme VentanaInforme::peticion() const
{
    PeticionInforme p{m_desde->date(), m_hasta->date(), {}};
    if (m_llenas->isChecked())
        p.modos << 1;
    if (m_vacias->isChecked())
        p.modos << 2;
    if (m_cubas->isChecked())
        p.modos << 3;
    return p;
}

void VentanaInforme::mostrarVistaPrevia()
{
    m_errorMostrado = false;
    m_vista->updatePreview();
}

void VentanaInforme::dibujar(QPrinter* impresora)
{
    informar(componerInforme(m_db, peticion(), db::ahora(), *impresora));
}

void VentanaInforme::informar(const ResultadoInforme& r)
{
    m_ultimo = r;
    if (r.hecho) {
        m_resumen->setText(QStringLiteral("%1 aplicaciones, %2 páginas. Huella SHA-256: %3")
                               .arg(r.aplicaciones)
                               .arg(r.paginas)
                               .arg(r.huella));
        return;
    }
    m_resumen->clear();
    // The preview asks again on every resize: one box per request is enough.
    if (m_errorMostrado)
        return;
    m_errorMostrado = true;
    if (r.error.isError())
        shell::mostrarErrorBaseDatos(this, kTitulo, r.error);
    else
        QMessageBox::information(this, kTitulo, r.mensaje);
}

void VentanaInforme::imprimir()
{
    QPrinter impresora;
    impresora.setPageSize(QPageSize(QPageSize::A4));
    impresora.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    impresora.setDocName(kTitulo);
    if (!entornoImpresion().elegirImpresora(this, impresora))
        return;
    m_errorMostrado = false;
    informar(componerInforme(m_db, peticion(), db::ahora(), impresora));
}

void VentanaInforme::guardarPdf()
{
    const PeticionInforme p = peticion();
    const QString nombre = QStringLiteral("Informe de sulfitado %1 a %2.pdf")
                               .arg(p.primerDia.toString(QStringLiteral("yyyy-MM-dd")),
                                    p.ultimoDia.toString(QStringLiteral("yyyy-MM-dd")));
    const QString ruta = entornoImpresion().elegirPdf(this, QDir(records::entornoExportacion().carpetaDestino()).filePath(nombre));
    if (ruta.isEmpty())
        return;
    m_errorMostrado = false;
    informar(escribirPdf(m_db, p, db::ahora(), ruta));
}

} // namespace corvan::sulfitado
