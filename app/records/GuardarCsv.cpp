// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuardarCsv.h"

#include "ExportarExcel.h"

#include <QAbstractItemModel>
#include <QIODevice>

namespace corvan::records {

// Turns a grid model into semicolon-separated text and sends it to a device in blocks. escribirCsv
// picks the columns from their widths, passes the header and each cell through campoCsv, and
// gathers the lines in one buffer. In campoCsv the order matters: decimal comma and apostrophe
// come first, so that the quotes enclose the finished field: =A;"B" becomes "'=A;""B""".
QString campoCsv(const QString& texto, bool decimal)
{
    QString campo = decimal ? QString(texto).replace(u'.', u',') : texto;
    if (!campo.isEmpty() && QStringView(u"=+-@").contains(campo.front()))
        campo.prepend(u'\'');
    if (campo.contains(u';') || campo.contains(u'"') || campo.contains(u'\n') || campo.contains(u'\r'))
        campo = u'"' + campo.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return campo;
}

bool escribirCsv(QIODevice& salida, const QAbstractItemModel& grilla, const QList<int>& anchos,
                 const QSet<int>& decimales)
{
    const QList<int> columnas = columnasVisibles(anchos);
    QByteArray bloque = QByteArray("\xEF\xBB\xBF");
    const auto linea = [&](auto celda) {
        QString texto;
        for (int i = 0; i < columnas.size(); ++i) {
            if (i > 0)
                texto += u';';
            texto += celda(columnas[i]);
        }
        texto += QStringLiteral("\r\n");
        bloque += texto.toUtf8();
    };
    const auto vaciar = [&] {
        const bool bien = salida.write(bloque) == bloque.size();
        bloque.clear();
        return bien;
    };
    linea([&](int c) { return campoCsv(grilla.headerData(c, Qt::Horizontal).toString(), false); });
    for (int r = 0; r < grilla.rowCount(); ++r) {
        linea([&](int c) {
            return campoCsv(grilla.data(grilla.index(r, c)).toString(), decimales.contains(c));
        });
        // Sends the buffer once it holds more than 65536 bytes, so memory does not grow with the
        // grid; after a failure, rows already sent stay in the device.
        if (bloque.size() > (1 << 16) && !vaciar())
            return false;
    }
    return vaciar();
}

} // namespace corvan::records
