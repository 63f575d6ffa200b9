// SPDX-License-Identifier: GPL-3.0-or-later
#include "EscritorJet.h"

#include "legacy/CabeceraJet.h"
#include "legacy/LectorJet.h"

#include <QDateTime>
#include <QtEndian>
#include <QtGlobal>

#include <cstring>

namespace corvan::testing {

namespace {

// Serialises an ArchivoJet into the bytes of a Jet 4 database, built entirely in memory. For each
// table, disponer fixes the column positions, fila encodes the rows, repartir groups them into
// pages and paginaDatos lays each page out. mapaUso and definicion then record where those pages
// are. Page numbers are computed before the pages are joined, so escribirJet4 must append them in
// exactly the order it counted them.
constexpr int kPagina = 4096;
constexpr int kCabeceraDatos = 14; // a data page's fixed part, before its row offsets

// Fixed types get a slot at the same offset in every row; the other three are found through the
// row's offset table. A type added here as fixed also needs its size in tamanoFijo.
bool esFija(TipoJet t)
{
    return t != TipoJet::Texto && t != TipoJet::Ole && t != TipoJet::Memo;
}

int tamanoFijo(TipoJet t)
{
    switch (t) {
    case TipoJet::Booleano: return 0; // the null mask holds the value
    case TipoJet::Byte: return 1;
    case TipoJet::Entero16: return 2;
    case TipoJet::Entero32: return 4;
    case TipoJet::Simple: return 4;
    case TipoJet::Doble: return 8;
    case TipoJet::FechaHora: return 8;
    default: return 0;
    }
}

// These two overwrite in place and don't grow the array, so the buffer must already reach past the
// field; anadir16 is the one that appends.
void pon16(QByteArray& b, int at, std::uint16_t v) { qToLittleEndian(v, b.data() + at); }
void pon32(QByteArray& b, int at, std::uint32_t v) { qToLittleEndian(v, b.data() + at); }
void anadir16(QByteArray& b, std::uint16_t v)
{
    char t[2];
    qToLittleEndian(v, t);
    b.append(t, 2);
}

QByteArray utf16(const QString& s)
{
    QByteArray b;
    for (QChar c : s)
        anadir16(b, c.unicode());
    return b;
}

// Compressed text is the FF FE mark and one byte per character: "José" takes 6 bytes instead of 8.
// A single character that is zero or above U+00FF sends the whole string to UTF-16.
QByteArray textoEnArchivo(const QString& s, bool comprimir)
{
    bool latin1 = true;
    for (QChar c : s)
        latin1 = latin1 && c.unicode() > 0 && c.unicode() < 256;
    if (!comprimir || !latin1 || s.isEmpty())
        return utf16(s);
    QByteArray b("\xff\xfe", 2);
    for (QChar c : s)
        b.append(char(c.unicode()));
    return b;
}

// Where each column's bytes go in a row.
struct Disposicion
{
    QList<int> desplazamientoFijo; // by column; -1 for variable ones
    QList<int> numeroVariable;     // by column; -1 for fixed ones
    int tamanoFijos = 0;
    int variables = 0;
};

// Columns Entero32, Simple, Byte, FechaHora, Byte land at offsets 0, 4, 8, 9 and 17, for 18 fixed
// bytes. A Boolean adds nothing, so it shares its offset with the next fixed column.
Disposicion disponer(const TablaJet& t)
{
    Disposicion d;
    for (const ColumnaJet& c : t.columnas) {
        if (esFija(c.tipo)) {
            d.desplazamientoFijo << d.tamanoFijos;
            d.numeroVariable << -1;
            d.tamanoFijos += tamanoFijo(c.tipo);
        } else {
            d.desplazamientoFijo << -1;
            d.numeroVariable << d.variables++;
        }
    }
    return d;
}

QByteArray fila(const TablaJet& t, const Disposicion& d, const QList<QVariant>& valores, bool comprimir)
{
    const int n = int(t.columnas.size());
    QByteArray fijos(d.tamanoFijos, '\0');
    QList<QByteArray> variables(d.variables);
    QByteArray mascara((n + 7) / 8, '\0');
    for (int i = 0; i < n; ++i) {
        const ColumnaJet& c = t.columnas.at(i);
        // A row shorter than the column list is filled up with nulls; surplus values are ignored.
        const QVariant v = i < valores.size() ? valores.at(i) : QVariant();
        bool presente = v.isValid();
        const int at = d.desplazamientoFijo.at(i);
        switch (c.tipo) {
        case TipoJet::Booleano:
            // False and null come out the same: a clear bit and no bytes.
            presente = v.toBool();
            break;
        case TipoJet::Byte:
            if (presente)
                fijos[at] = char(std::uint8_t(v.toLongLong()));
            break;
        case TipoJet::Entero16:
            if (presente)
                pon16(fijos, at, std::uint16_t(std::int16_t(v.toLongLong())));
            break;
        case TipoJet::Entero32:
            if (presente)
                pon32(fijos, at, std::uint32_t(std::int32_t(v.toLongLong())));
            break;
        case TipoJet::Simple:
            if (presente) {
                const float f = v.toFloat();
                std::memcpy(fijos.data() + at, &f, 4);
            }
            break;
        case TipoJet::Doble:
        case TipoJet::FechaHora:
            if (presente) {
                // The type check lets a date column also take a plain number, stored as it is.
                const double x = v.typeId() == QMetaType::QDateTime ? legacy::fechaAJet(v.toDateTime())
                                                                    : v.toDouble();
                std::memcpy(fijos.data() + at, &x, 8);
            }
            break;
        case TipoJet::Texto:
            // Empty text and null both leave zero bytes here; only the mask bit tells them apart.
            if (presente)
                variables[d.numeroVariable.at(i)] = textoEnArchivo(v.toString(), comprimir);
            break;
        case TipoJet::Ole:
            if (presente)
                variables[d.numeroVariable.at(i)] = v.toByteArray();
            break;
        case TipoJet::Memo:
            if (presente) {
                // The head: the length with the "in this row" flag, then eight bytes unused here.
                const QByteArray texto = textoEnArchivo(v.toString(), comprimir);
                QByteArray memo(12, '\0');
                // For "José" compressed, the field holds 0x80000006: the flag and six bytes, mark
                // included.
                pon32(memo, 0, 0x80000000u | std::uint32_t(texto.size()));
                variables[d.numeroVariable.at(i)] = memo + texto;
            }
            break;
        }
        // A set bit means the column has a value. Column 9 is bit 1 of byte 1.
        if (presente)
            mascara[i / 8] = char(std::uint8_t(mascara[i / 8]) | (1u << (i % 8)));
    }

    QByteArray r;
    anadir16(r, std::uint16_t(n));
    r += fijos;
    if (d.variables > 0) {
        QList<std::uint16_t> desplazamientos;
        // Offsets count from the start of the row, hence the 2 for the column count. With 18 fixed
        // bytes and one 12-byte text, the text starts at 20 and ends at 32.
        std::uint16_t at = std::uint16_t(2 + fijos.size());
        for (const QByteArray& v : variables) {
            desplazamientos << at;
            r += v;
            at = std::uint16_t(at + v.size());
        }
        desplazamientos << at; // the end of the variable data
        // Written backwards, here 32, then 20, then the count 1, so that a reader coming from the
        // end of the row meets the count first and variable column 0 next.
        for (int i = int(desplazamientos.size()) - 1; i >= 0; --i)
            anadir16(r, desplazamientos.at(i));
        anadir16(r, std::uint16_t(d.variables));
    }
    r += mascara;
    return r;
}

// Rows are packed from the end of the page downwards while their offsets grow up from byte 14. Two
// rows of 100 bytes start at 3996 and 3896, leaving 3878 free. The caller must pass only rows that
// fit together.
QByteArray paginaDatos(std::uint32_t tdef, const QList<QByteArray>& filas)
{
    QByteArray p(kPagina, '\0');
    p[0] = 0x01;
    p[1] = 0x01;
    pon32(p, 4, tdef);
    pon16(p, 12, std::uint16_t(filas.size()));
    int fin = kPagina;
    int usado = 0;
    for (int i = 0; i < filas.size(); ++i) {
        const QByteArray& f = filas.at(i);
        fin -= int(f.size());
        std::memcpy(p.data() + fin, f.constData(), size_t(f.size()));
        pon16(p, kCabeceraDatos + 2 * i, std::uint16_t(fin));
        usado += int(f.size());
    }
    pon16(p, 2, std::uint16_t(kPagina - kCabeceraDatos - 2 * filas.size() - usado));
    return p;
}

// The rows in data pages, as many rows to a page as fit.
QList<QList<QByteArray>> repartir(const QList<QByteArray>& filas)
{
    QList<QList<QByteArray>> paginas;
    QList<QByteArray> actual;
    int libre = kPagina - kCabeceraDatos;
    for (const QByteArray& f : filas) {
        // Each row also costs two bytes for its offset. Rows of 39 bytes thus take 41 of the 4082
        // available, 99 to a page, and 300 of them fill four pages. A row must not exceed 4080
        // bytes; an empty table gets no page.
        const int necesita = int(f.size()) + 2;
        if (necesita > libre && !actual.isEmpty()) {
            paginas << actual;
            actual.clear();
            libre = kPagina - kCabeceraDatos;
        }
        actual << f;
        libre -= necesita;
    }
    if (!actual.isEmpty())
        paginas << actual;
    return paginas;
}

QByteArray definicion(const TablaJet& t, const Disposicion& d, std::uint32_t filas,
                      std::uint32_t mapa, bool sistema)
{
    QByteArray p(63, '\0');
    p[0] = 0x02;
    p[1] = 0x01;
    p[2] = 'V';
    p[3] = 'C';
    pon32(p, 16, filas);
    pon32(p, 20, filas + 1); // the next autonumber
    p[40] = char(sistema ? 0x53 : 0x4e);
    const auto n = std::uint16_t(t.columnas.size());
    pon16(p, 41, n);
    pon16(p, 43, std::uint16_t(d.variables));
    pon16(p, 45, n);
    pon32(p, 55, mapa);
    pon32(p, 59, mapa);
    for (int i = 0; i < n; ++i) {
        const ColumnaJet& c = t.columnas.at(i);
        QByteArray e(25, '\0');
        e[0] = char(c.tipo);
        pon16(e, 5, std::uint16_t(i));
        // The -1 of a column of the other kind becomes 0; the 0x01 flag in byte 15 tells which of
        // the two positions counts.
        pon16(e, 7, std::uint16_t(qMax(0, d.numeroVariable.at(i))));
        pon16(e, 9, std::uint16_t(i));
        e[15] = char((esFija(c.tipo) ? 0x01 : 0x00) | 0x02);
        pon16(e, 21, std::uint16_t(qMax(0, d.desplazamientoFijo.at(i))));
        // Text length is given in bytes of UTF-16, so 10 characters are stored as 20.
        pon16(e, 23, std::uint16_t(c.tipo == TipoJet::Texto ? c.caracteres * 2
                                   : c.tipo == TipoJet::Ole || c.tipo == TipoJet::Memo ? 0 : tamanoFijo(c.tipo)));
        p += e;
    }
    for (const ColumnaJet& c : t.columnas) {
        const QByteArray nombre = utf16(c.nombre);
        anadir16(p, std::uint16_t(nombre.size()));
        p += nombre;
    }
    // The definition has no continuation page, so columns and names must fit in one. The length is
    // taken after the last name and before the padding, which would otherwise be counted.
    Q_ASSERT(p.size() <= kPagina);
    pon32(p, 8, std::uint32_t(p.size() - 8));
    p.resize(kPagina, '\0');
    return p;
}

// A usage map of type 0: the first page, then one bit per page from it.
QByteArray mapaUso(std::uint32_t primera, int paginas)
{
    // At least one bitmap byte is kept even without pages. The pages of a table are consecutive,
    // so all their bits are set: four pages give 0x0F.
    QByteArray m(5 + qMax(1, (paginas + 7) / 8), '\0');
    pon32(m, 1, paginas > 0 ? primera : 0);
    for (int i = 0; i < paginas; ++i)
        m[5 + i / 8] = char(std::uint8_t(m[5 + i / 8]) | (1u << (i % 8)));
    return m;
}

QByteArray primeraPagina(const ArchivoJet& a)
{
    QByteArray p(kPagina, '\0');
    const char firma[] = "\x00\x01\x00\x00Standard Jet DB";
    // Four bytes, fifteen letters and spaces and the null make 20, ending just where the field at
    // 0x14 begins.
    std::memcpy(p.data(), firma, sizeof firma); // with its null
    pon32(p, 0x14, 1);                           // Jet 4
    pon16(p, 0x3c, 1252);                        // code page
    pon32(p, 0x3e, a.claveBaseDatos);
    // The creation date used here must be the one stored at 0x72. The password field has 48 bytes
    // before that date.
    const QByteArray clave = legacy::clavePlana(a.clave, a.fechaCreacion);
    std::memcpy(p.data() + 0x42, clave.constData(), size_t(clave.size()));
    std::memcpy(p.data() + 0x72, &a.fechaCreacion, 8);
    // Masking works on the finished page, so it comes after every field is set.
    legacy::enmascararCabecera(p);
    return p;
}

} // namespace

QByteArray escribirJet4(const ArchivoJet& archivo)
{
    // Page 0 the header, page 1 the usage maps, page 2 the catalogue's definition, then each
    // user table's definition, then the data pages: the catalogue's first, then each table's.
    const int nTablas = int(archivo.tablas.size());
    TablaJet catalogo;
    catalogo.nombre = QStringLiteral("MSysObjects");
    catalogo.columnas = {{QStringLiteral("Id"), TipoJet::Entero32},
                         {QStringLiteral("Name"), TipoJet::Texto, 128},
                         {QStringLiteral("Type"), TipoJet::Entero16},
                         {QStringLiteral("Flags"), TipoJet::Entero32},
                         {QStringLiteral("LvProp"), TipoJet::Ole}};
    // The id of a table is the page number of its definition, starting at 3, and must agree with
    // paginasDef below.
    for (int i = 0; i < nTablas; ++i)
        catalogo.filas.append({3 + i, archivo.tablas.at(i).nombre, 1, 0, QVariant()});

    QList<const TablaJet*> todas {&catalogo};
    QList<std::uint32_t> paginasDef {2};
    for (int i = 0; i < nTablas; ++i) {
        todas << &archivo.tablas.at(i);
        paginasDef << std::uint32_t(3 + i);
    }

    QList<QByteArray> definiciones, datos, mapas;
    // With nine tables the definitions end at page 11 and data starts at page 12.
    std::uint32_t siguiente = std::uint32_t(3 + nTablas);
    for (int t = 0; t < todas.size(); ++t) {
        const TablaJet& tabla = *todas.at(t);
        const Disposicion d = disponer(tabla);
        QList<QByteArray> filas;
        for (const auto& valores : tabla.filas)
            filas << fila(tabla, d, valores, archivo.textosComprimidos);
        const auto paginas = repartir(filas);
        // The map needs the first page of this table, so it is made before siguiente moves on.
        mapas << mapaUso(siguiente, int(paginas.size()));
        for (const auto& p : paginas)
            datos << paginaDatos(paginasDef.at(t), p);
        siguiente += std::uint32_t(paginas.size());
        // Row t of page 1 holds the table's usage map.
        definiciones << definicion(tabla, d, std::uint32_t(tabla.filas.size()), (1u << 8) | std::uint32_t(t),
                                   t == 0);
    }

    QByteArray salida = primeraPagina(archivo);
    // The maps are stored as rows of an ordinary data page, in table order, and must all fit in
    // this one page.
    salida += paginaDatos(0, mapas);
    for (const QByteArray& p : definiciones)
        salida += p;
    for (const QByteArray& p : datos)
        salida += p;
    return salida;
}

} // namespace corvan::testing
