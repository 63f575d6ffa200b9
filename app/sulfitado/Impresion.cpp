// SPDX-License-Identifier: GPL-3.0-or-later
#include "Impresion.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace corvan::sulfitado {

EntornoImpresion entornoImpresionPorDefecto()
{
    EntornoImpresion e;
    e.elegirImpresora = [](QWidget* padre, QPrinter& impresora) {
        QPrintDialog dialogo(&impresora, padre);
        return dialogo.exec() == QDialog::Accepted;
    };
    e.elegirPdf = [](QWidget* padre, const QString& propuesto) {
        return QFileDialog::getSaveFileName(padre, QStringLiteral("Guardar como PDF"), propuesto,
                                            QStringLiteral("Documentos PDF (*.pdf)"), nullptr,
                                            // The report never replaces a file: it says so instead.
                                            QFileDialog::DontConfirmOverwrite);
    };
    return e;
}

EntornoImpresion& entornoImpresion()
{
    static EntornoImpresion entorno = entornoImpresionPorDefecto();
    return entorno;
}

bool imprimirGrilla(const QAbstractItemModel& grilla, const QString& titulo, QPagedPaintDevice& destino)
{
    QPainter pintor;
    if (!pintor.begin(&destino))
        return false;
    QFont letra(QStringLiteral("DejaVu Sans"), 8);
    // No ligatures: the PDF's text then reads as typed.
    letra.setStyleStrategy(QFont::PreferNoShaping);
    QFont negrita = letra;
    negrita.setBold(true);
    const double alto = QFontMetricsF(letra, &destino).lineSpacing() * 1.3;
    const double ancho = destino.width();
    const int columnas = grilla.columnCount();
    const int porPagina = std::max(1, int(destino.height() / alto) - 5);
    const int filas = grilla.rowCount();
    const int paginas = std::max(1, (filas + porPagina - 1) / porPagina);

    const auto linea = [&](double y, auto textoDe) {
        for (int c = 0; c < columnas; ++c) {
            const double x = ancho * c / columnas;
            const QRectF caja(x, y, ancho / columnas - ancho * 0.01, alto);
            const QString t = QFontMetricsF(pintor.font(), &destino).elidedText(textoDe(c), Qt::ElideRight, caja.width());
            pintor.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter, t);
        }
    };
    for (int p = 0; p < paginas; ++p) {
        if (p > 0)
            destino.newPage();
        pintor.setFont(negrita);
        pintor.drawText(QRectF(0, 0, ancho, alto), Qt::AlignLeft | Qt::AlignVCenter, titulo);
        linea(alto * 1.5, [&](int c) { return grilla.headerData(c, Qt::Horizontal).toString(); });
        pintor.setFont(letra);
        const int desde = p * porPagina;
        for (int r = desde; r < std::min(filas, desde + porPagina); ++r)
            linea(alto * (2.5 + r - desde), [&](int c) { return grilla.data(grilla.index(r, c)).toString(); });
        pintor.drawText(QRectF(0, destino.height() - alto, ancho, alto), Qt::AlignHCenter | Qt::AlignVCenter,
                        QStringLiteral("Página %1 de %2").arg(p + 1).arg(paginas));
    }
    return pintor.end();
}

} // namespace corvan::sulfitado
