// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibroXlsx.h"

#include <pugixml.hpp>
#include <zip.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTemporaryFile>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

namespace corvan::records {

namespace {

constexpr char kRelOficina[] = "/officeDocument";
constexpr char kRelCalcChain[] = "/calcChain";
constexpr char kRelTabla[] = "/table";
constexpr char kRelEstilos[] = "/styles";
constexpr char kTipoRelEstilos[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr char kTipoContenidoEstilos[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr char kTiposContenido[] = "[Content_Types].xml";
// The styles part of a template that has none: the default font, the two fills every
// spreadsheet expects, the default border and style 0.
constexpr char kEstilosMinimos[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";
// The built-in number format "0"; "0.0" and the date-time get formats of their own.
constexpr int kFormatoEntero = 1;
constexpr int kPrimerFormatoPropio = 164;
// The typed kinds, in the order of Celda::Clase after Texto.
constexpr int kClasesTipadas = 3;
// Elements that follow cellXfs in a styles part, for a template whose styles lack it.
constexpr std::array<const char*, 6> kTrasCeldas = {"cellStyles", "dxfs", "tableStyles", "colors", "extLst", "mruColors"};
constexpr qsizetype kBloque = 128 * 1024;   // characters of sheet XML written at a time
constexpr zip_uint64_t kParteMaxima = 64 * 1024 * 1024; // bytes of a part the reader inflates

// The element or attribute name without its namespace prefix.
const char* local(const char* nombre)
{
    const char* dos = std::strchr(nombre, ':');
    return dos ? dos + 1 : nombre;
}

bool esLocal(const pugi::xml_node& n, const char* nombre)
{
    return n.type() == pugi::node_element && std::strcmp(local(n.name()), nombre) == 0;
}

pugi::xml_node hijo(const pugi::xml_node& padre, const char* nombre)
{
    for (pugi::xml_node n : padre.children())
        if (esLocal(n, nombre))
            return n;
    return {};
}

bool terminaEn(const char* texto, const char* fin)
{
    const std::size_t a = std::strlen(texto), b = std::strlen(fin);
    return a >= b && std::strcmp(texto + a - b, fin) == 0;
}

// A part name inside the package ("xl/workbook.xml"), from a relationship's target seen from
// the part at 'desde' ("xl/workbook.xml"; empty for the package itself).
QString resolver(const QString& desde, const QString& destino)
{
    if (destino.startsWith(u'/'))
        return QDir::cleanPath(destino.mid(1));
    const int barra = desde.lastIndexOf(u'/');
    const QString carpeta = barra < 0 ? QString() : desde.left(barra + 1);
    return QDir::cleanPath(carpeta + destino);
}

// The relationships part of a part: "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString partRels(const QString& parte)
{
    const int barra = parte.lastIndexOf(u'/');
    return parte.left(barra + 1) + QStringLiteral("_rels/") + parte.mid(barra + 1) + QStringLiteral(".rels");
}

// A system error in Spanish, for the causes a user can act on; empty for the others.
QString motivoSistema(int numero)
{
    switch (numero) {
    case ENOENT: return QStringLiteral("no se encuentra el archivo");
    case EACCES:
    case EPERM: return QStringLiteral("no hay permiso para leerlo o escribirlo");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("el disco está lleno");
    case EROFS: return QStringLiteral("el disco es de solo lectura");
    case EISDIR: return QStringLiteral("es una carpeta");
    case EFBIG: return QStringLiteral("el archivo es demasiado grande");
    default: return {};
    }
}

// libzip's error as a Spanish reason, followed by the library's own text, for support.
QString motivoZip(zip_error_t* error)
{
    QString razon;
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOENT: razon = QStringLiteral("no se encuentra el archivo"); break;
    case ZIP_ER_NOZIP: razon = QStringLiteral("no es un libro de hoja de cálculo (.xlsx)"); break;
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP: razon = QStringLiteral("el archivo está dañado"); break;
    case ZIP_ER_MEMORY: razon = QStringLiteral("no hay memoria suficiente"); break;
    default: razon = motivoSistema(zip_error_code_system(error)); break;
    }
    if (razon.isEmpty())
        razon = QStringLiteral("no se puede leer o escribir el archivo");
    return razon + QStringLiteral(" (libzip: ") + QString::fromLocal8Bit(zip_error_strerror(error)) + u')';
}

QString textoZip(zip_t* z)
{
    return motivoZip(zip_get_error(z));
}

QString motivoCodigoZip(int codigo)
{
    zip_error_t e;
    zip_error_init_with_code(&e, codigo);
    const QString motivo = motivoZip(&e);
    zip_error_fini(&e);
    return motivo;
}

// The column number of a cell reference ("C7" -> 3), 0 if there is none.
int columnaDe(const char* ref)
{
    int col = 0;
    for (; *ref >= 'A' && *ref <= 'Z'; ++ref)
        col = col * 26 + (*ref - 'A' + 1);
    return col;
}

// A cell's text as XML character data, appended in UTF-8. Characters that XML 1.0 cannot carry,
// even escaped, are left out; a carriage return is kept as a reference, which a reader does not
// fold into a line feed.
void escaparXml(QByteArray& salida, const QString& texto)
{
    const char16_t* c = reinterpret_cast<const char16_t*>(texto.utf16());
    const qsizetype n = texto.size();
    qsizetype limpio = 0;
    while (limpio < n) {
        const char16_t u = c[limpio];
        if (u < 0x20 || u == u'&' || u == u'<' || u == u'>' || u >= 0xFFFE)
            break;
        ++limpio;
    }
    if (limpio == n) {
        salida += QStringView(c, n).toUtf8();
        return;
    }
    QString claro;
    claro.reserve(n + 16);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i];
        switch (u) {
        case u'&': claro += QLatin1String("&amp;"); break;
        case u'<': claro += QLatin1String("&lt;"); break;
        case u'>': claro += QLatin1String("&gt;"); break;
        case u'\r': claro += QLatin1String("&#13;"); break;
        case u'\t':
        case u'\n': claro += QChar(u); break;
        default:
            if (u >= 0x20 && u != 0xFFFE && u != 0xFFFF)
                claro += QChar(u);
        }
    }
    salida += claro.toUtf8();
}

int indiceTipado(Celda::Clase clase)
{
    return int(clase) - int(Celda::Clase::Decimal);
}

int contarHijos(const pugi::xml_node& padre, const char* nombre)
{
    int n = 0;
    for (pugi::xml_node c : padre.children())
        n += esLocal(c, nombre);
    return n;
}

QByteArray guardar(const pugi::xml_document& doc)
{
    std::ostringstream salida;
    doc.save(salida, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(salida.str());
}

} // namespace

QByteArray serialFechaHora(const QDateTime& momento, bool sistema1904)
{
    if (!momento.isValid())
        return {};
    static const QDate kDiaCero(1899, 12, 30);
    static const QDate kDiaCero1904(1904, 1, 1);
    const double dias = double((sistema1904 ? kDiaCero1904 : kDiaCero).daysTo(momento.date()))
        + double(momento.time().msecsSinceStartOfDay()) / 86'400'000.0;
    char texto[32];
    const auto fin = std::to_chars(texto, texto + sizeof texto, dias).ptr;
    return QByteArray(texto, qsizetype(fin - texto));
}

QString letrasColumna(int k)
{
    QString letras;
    while (k > 0) {
        const int resto = (k - 1) % 26;
        letras.prepend(QChar(u'A' + resto));
        k = (k - 1) / 26;
    }
    return letras;
}

struct LibroXlsx::Estado
{
    zip_t* plantilla = nullptr;
    zip_t* libro = nullptr;
    QString rutaLibro;
    bool libroCreado = false;

    QString libroXml;                      // the workbook part
    bool sistema1904 = false;              // the workbook counts its dates from 1904
    QString hoja;                          // the first sheet's part name
    QString estilos;                       // the styles part; empty when the template has none
    bool estilosNuevos = false;            // the styles part is added to the copy
    QByteArray inicioHoja, finHoja;        // the sheet's XML around its rows
    QString prefijo;                       // the sheet's namespace prefix, with ':' or empty
    QHash<int, QString> estiloCabecera;    // column -> style index, from row 1
    QHash<int, QString> estiloDatos;       // column -> style index, from row 2
    // Row-2 style index -> the styles of its typed copies, by indiceTipado.
    QHash<QString, std::array<QString, kClasesTipadas>> estilosTipados;
    QHash<QString, QByteArray> cambiadas;  // parts written anew
    QSet<QString> omitidas;                // parts left out of the copy

    ~Estado() { descartar(); }

    void descartar()
    {
        if (libro) {
            zip_discard(libro);
            libro = nullptr;
        }
        if (libroCreado) {
            QFile::remove(rutaLibro);
            libroCreado = false;
        }
        if (plantilla) {
            zip_discard(plantilla);
            plantilla = nullptr;
        }
    }

    bool leerParte(const QString& nombre, QByteArray& datos, FalloLibro& fallo)
    {
        const QByteArray n = nombre.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        zip_file_t* f = nullptr;
        if (zip_stat(plantilla, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
            || !(f = zip_fopen(plantilla, n.constData(), 0))) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("La plantilla está incompleta: le falta la parte %1 (libzip: %2)")
                         .arg(nombre, QString::fromLocal8Bit(zip_strerror(plantilla)))};
            return false;
        }
        // A template's part is small; a damaged or hostile one may declare gigabytes. Nothing is
        // reserved beyond the bound, and the part must end where it says: reading on to the end
        // of the data also has libzip check its checksum.
        if (st.size > kParteMaxima) {
            zip_fclose(f);
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("La parte %1 de la plantilla es demasiado grande (%2 bytes; como máximo %3)")
                         .arg(nombre).arg(st.size).arg(kParteMaxima)};
            return false;
        }
        datos.resize(qsizetype(st.size));
        // A read past the part's end must find its end: libzip checks the CRC there.
        char mas = 0;
        const bool leida = zip_fread(f, datos.data(), st.size) == zip_int64_t(st.size) && zip_fread(f, &mas, 1) == 0;
        const QString motivo = leida ? QString() : motivoZip(zip_file_get_error(f));
        zip_fclose(f);
        if (!leida) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("No se puede leer la parte %1 de la plantilla: %2").arg(nombre, motivo)};
            return false;
        }
        return true;
    }

    // A part as the copy will hold it: as changed so far, else from the template.
    bool leerXml(const QString& nombre, pugi::xml_document& doc, FalloLibro& fallo)
    {
        QByteArray datos;
        if (auto c = cambiadas.constFind(nombre); c != cambiadas.constEnd())
            datos = *c;
        else if (!leerParte(nombre, datos, fallo))
            return false;
        const pugi::xml_parse_result r =
            doc.load_buffer(datos.constData(), std::size_t(datos.size()),
                            pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single);
        if (!r) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("La plantilla está dañada: su parte %1 no es XML válido (%2)")
                         .arg(nombre, QString::fromUtf8(r.description()))};
            return false;
        }
        return true;
    }

    bool existe(const QString& nombre) const
    {
        return zip_name_locate(plantilla, nombre.toUtf8().constData(), 0) >= 0;
    }

    // The relationships of 'parte' whose type ends in 'tipo': their targets, as part names.
    // With quitar, they are also removed and the rels part rewritten.
    bool relaciones(const QString& parte, const char* tipo, bool quitar, QStringList& destinos,
                    FalloLibro& fallo, QHash<QString, QString>* porId = nullptr)
    {
        const QString rels = parte.isEmpty() ? QStringLiteral("_rels/.rels") : partRels(parte);
        if (!existe(rels))
            return true;
        pugi::xml_document doc;
        if (!leerXml(rels, doc, fallo))
            return false;
        pugi::xml_node raiz = doc.document_element();
        bool cambiado = false;
        for (pugi::xml_node r = raiz.first_child(); r;) {
            pugi::xml_node siguiente = r.next_sibling();
            if (esLocal(r, "Relationship")
                && std::strcmp(r.attribute("TargetMode").as_string(), "External") != 0) {
                const QString destino = resolver(parte, QString::fromUtf8(r.attribute("Target").as_string()));
                if (porId)
                    porId->insert(QString::fromUtf8(r.attribute("Id").as_string()), destino);
                if (tipo && terminaEn(r.attribute("Type").as_string(), tipo)) {
                    destinos << destino;
                    if (quitar) {
                        raiz.remove_child(r);
                        cambiado = true;
                    }
                }
            }
            r = siguiente;
        }
        if (cambiado)
            cambiadas.insert(rels, guardar(doc));
        return true;
    }

    bool buscarHoja(FalloLibro& fallo)
    {
        QStringList libros;
        if (!relaciones(QString(), kRelOficina, false, libros, fallo))
            return false;
        if (libros.isEmpty()) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("La plantilla no es un libro de hojas de cálculo")};
            return false;
        }
        libroXml = libros.first();
        pugi::xml_document doc;
        if (!leerXml(libroXml, doc, fallo))
            return false;
        const pugi::xml_attribute d1904 = hijo(doc.document_element(), "workbookPr").attribute("date1904");
        sistema1904 = d1904.as_bool() || std::strcmp(d1904.as_string(), "on") == 0;
        pugi::xml_node primera = hijo(hijo(doc.document_element(), "sheets"), "sheet");
        QString id;
        for (pugi::xml_attribute a : primera.attributes())
            if (std::strchr(a.name(), ':') && std::strcmp(local(a.name()), "id") == 0)
                id = QString::fromUtf8(a.value());
        QStringList calculo;
        QHash<QString, QString> porId;
        if (!relaciones(libroXml, kRelCalcChain, true, calculo, fallo, &porId))
            return false;
        for (const QString& c : calculo)
            omitidas.insert(c);
        QStringList partesEstilos;
        if (!relaciones(libroXml, kRelEstilos, false, partesEstilos, fallo))
            return false;
        estilos = partesEstilos.isEmpty() || !existe(partesEstilos.first()) ? QString() : partesEstilos.first();
        hoja = porId.value(id);
        if (hoja.isEmpty() || !existe(hoja)) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("La plantilla no tiene una primera hoja")};
            return false;
        }
        QStringList tablas;
        if (!relaciones(hoja, kRelTabla, true, tablas, fallo))
            return false;
        for (const QString& t : tablas)
            omitidas.insert(t);
        return true;
    }

    // The styles of rows 1 and 2 by column; rows and cells without a reference count on from
    // the one before.
    void leerEstilos(const pugi::xml_node& datos)
    {
        int fila = 0;
        for (pugi::xml_node row : datos.children()) {
            if (!esLocal(row, "row"))
                continue;
            fila = row.attribute("r") ? row.attribute("r").as_int() : fila + 1;
            if (fila > 2)
                break;
            QHash<int, QString>& estilos = fila == 1 ? estiloCabecera : estiloDatos;
            int col = 0;
            for (pugi::xml_node c : row.children()) {
                if (!esLocal(c, "c"))
                    continue;
                const int deRef = columnaDe(c.attribute("r").as_string());
                col = deRef > 0 ? deRef : col + 1;
                // A style is an index into the workbook's styles; anything else would be written
                // into the new sheet's markup as it stands, so the cell keeps the default.
                const QString estilo = QString::fromUtf8(c.attribute("s").as_string());
                bool numero = false;
                estilo.toUInt(&numero);
                if (numero)
                    estilos.insert(col, estilo);
            }
        }
    }

    bool prepararHoja(FalloLibro& fallo)
    {
        pugi::xml_document doc;
        if (!leerXml(hoja, doc, fallo))
            return false;
        pugi::xml_node raiz = doc.document_element();
        const char* nombre = raiz.name();
        const char* dos = std::strchr(nombre, ':');
        prefijo = dos ? QString::fromUtf8(nombre, int(dos - nombre + 1)) : QString();
        pugi::xml_node datos = hijo(raiz, "sheetData");
        if (!datos) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("La primera hoja de la plantilla no tiene celdas")};
            return false;
        }
        leerEstilos(datos);
        for (const char* quitar : {"mergeCells", "tableParts", "autoFilter", "sortState", "dimension"})
            while (pugi::xml_node n = hijo(raiz, quitar))
                raiz.remove_child(n);
        while (pugi::xml_node n = datos.first_child())
            datos.remove_child(n);
        const QByteArray marca = "corvan-filas-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        datos.append_child(pugi::node_pcdata).set_value(marca.constData());
        const QByteArray texto = guardar(doc);
        const qsizetype donde = texto.indexOf(marca);
        const qsizetype abre = texto.lastIndexOf('>', donde);
        if (donde < 0 || abre < 0) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("No se puede preparar la primera hoja de la plantilla")};
            return false;
        }
        inicioHoja = texto.left(donde);
        finHoja = texto.mid(donde + marca.size());
        return true;
    }

    // The styles part with the typed cells' number formats and, for each row-2 style in use
    // (and style 0, for columns without one), one copy per typed kind.
    bool prepararEstilos(FalloLibro& fallo)
    {
        pugi::xml_document doc;
        if (estilos.isEmpty()) {
            if (!agregarParteEstilos(fallo))
                return false;
            doc.load_string(kEstilosMinimos, pugi::parse_default | pugi::parse_declaration);
        } else if (!leerXml(estilos, doc, fallo)) {
            return false;
        }
        pugi::xml_node raiz = doc.document_element();
        const std::string p = prefijoDe(raiz);
        const auto nuevo = [&](pugi::xml_node padre, const char* nombre) {
            return padre.append_child((p + nombre).c_str());
        };

        pugi::xml_node formatos = hijo(raiz, "numFmts");
        if (!formatos)
            formatos = raiz.prepend_child((p + "numFmts").c_str());
        int siguiente = kPrimerFormatoPropio;
        for (pugi::xml_node f : formatos.children())
            if (esLocal(f, "numFmt"))
                siguiente = std::max(siguiente, f.attribute("numFmtId").as_int() + 1);
        std::array<int, kClasesTipadas> idFormato {};
        for (Celda::Clase clase : {Celda::Clase::Decimal, Celda::Clase::Entero, Celda::Clase::FechaHora}) {
            if (clase == Celda::Clase::Entero) {
                idFormato[std::size_t(indiceTipado(clase))] = kFormatoEntero;
                continue;
            }
            pugi::xml_node f = nuevo(formatos, "numFmt");
            f.append_attribute("numFmtId") = siguiente;
            f.append_attribute("formatCode") = clase == Celda::Clase::Decimal ? formato::kDecimal : formato::kFechaHora;
            idFormato[std::size_t(indiceTipado(clase))] = siguiente++;
        }
        formatos.remove_attribute("count");
        formatos.append_attribute("count") = contarHijos(formatos, "numFmt");

        pugi::xml_node celdas = hijo(raiz, "cellXfs");
        if (!celdas) {
            pugi::xml_node despues;
            for (const char* nombre : kTrasCeldas)
                if (!despues)
                    despues = hijo(raiz, nombre);
            celdas = despues ? raiz.insert_child_before((p + "cellXfs").c_str(), despues) : nuevo(raiz, "cellXfs");
        }
        QList<pugi::xml_node> xfs;
        for (pugi::xml_node x : celdas.children())
            if (esLocal(x, "xf"))
                xfs << x;
        if (xfs.isEmpty()) {
            pugi::xml_node x = nuevo(celdas, "xf");
            for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"})
                x.append_attribute(a) = 0;
            xfs << x;
        }
        QStringList bases = {QStringLiteral("0")};
        for (const QString& b : std::as_const(estiloDatos))
            if (!bases.contains(b))
                bases << b;
        int indice = int(xfs.size());
        for (const QString& base : bases) {
            bool numero = false;
            const int b = base.toInt(&numero);
            const pugi::xml_node modelo = xfs[numero && b >= 0 && b < xfs.size() ? b : 0];
            std::array<QString, kClasesTipadas>& copias = estilosTipados[base];
            for (int k = 0; k < kClasesTipadas; ++k) {
                pugi::xml_node copia = celdas.append_copy(modelo);
                copia.remove_attribute("numFmtId");
                copia.remove_attribute("applyNumberFormat");
                copia.prepend_attribute("applyNumberFormat") = 1;
                copia.prepend_attribute("numFmtId") = idFormato[std::size_t(k)];
                copias[std::size_t(k)] = QString::number(indice++);
            }
        }
        celdas.remove_attribute("count");
        celdas.append_attribute("count") = indice;
        cambiadas.insert(estilos, guardar(doc));
        return true;
    }

    static std::string prefijoDe(const pugi::xml_node& n)
    {
        const char* nombre = n.name();
        const char* dos = std::strchr(nombre, ':');
        return dos ? std::string(nombre, std::size_t(dos - nombre + 1)) : std::string();
    }

    // A template without styles: the part beside the workbook, related from it.
    bool agregarParteEstilos(FalloLibro& fallo)
    {
        // The usual name, which some readers expect; another if a stray part holds it.
        QString nombre = QStringLiteral("styles.xml");
        if (existe(resolver(libroXml, nombre)))
            nombre = QStringLiteral("corvan-estilos.xml");
        estilos = resolver(libroXml, nombre);
        estilosNuevos = true;
        const QString rels = partRels(libroXml);
        pugi::xml_document doc;
        if (!leerXml(rels, doc, fallo))
            return false;
        pugi::xml_node raiz = doc.document_element();
        pugi::xml_node r = raiz.append_child((prefijoDe(raiz) + "Relationship").c_str());
        r.append_attribute("Id") = "corvanEstilos";
        r.append_attribute("Type") = kTipoRelEstilos;
        r.append_attribute("Target") = nombre.toUtf8().constData();
        cambiadas.insert(rels, guardar(doc));
        return true;
    }

    // The content types without the parts left out, and with the styles part when it is new.
    bool ajustarTipos(FalloLibro& fallo)
    {
        if (omitidas.isEmpty() && !estilosNuevos)
            return true;
        const QString tipos = QString::fromLatin1(kTiposContenido);
        pugi::xml_document doc;
        if (!leerXml(tipos, doc, fallo))
            return false;
        pugi::xml_node raiz = doc.document_element();
        for (pugi::xml_node n = raiz.first_child(); n;) {
            pugi::xml_node siguiente = n.next_sibling();
            if (esLocal(n, "Override")) {
                const QString parte = QString::fromUtf8(n.attribute("PartName").as_string()).mid(1);
                if (omitidas.contains(QDir::cleanPath(parte)))
                    raiz.remove_child(n);
            }
            n = siguiente;
        }
        if (estilosNuevos) {
            pugi::xml_node o = raiz.append_child((prefijoDe(raiz) + "Override").c_str());
            o.append_attribute("PartName") = ('/' + estilos.toStdString()).c_str();
            o.append_attribute("ContentType") = kTipoContenidoEstilos;
        }
        cambiadas.insert(tipos, guardar(doc));
        return true;
    }

    // The style of a cell: row 1's or row 2's of its column, or for a typed data cell the
    // typed copy of the latter; empty for none.
    QString estiloDe(int columna, bool cabecera, Celda::Clase clase) const
    {
        const QHash<int, QString>& porColumna = cabecera ? estiloCabecera : estiloDatos;
        const QString base = porColumna.value(columna);
        if (cabecera || clase == Celda::Clase::Texto)
            return base;
        const auto copias = estilosTipados.constFind(base.isEmpty() ? QStringLiteral("0") : base);
        return copias == estilosTipados.constEnd() ? base : (*copias)[std::size_t(indiceTipado(clase))];
    }

    // The sheet's rows, streamed into the temporary file in blocks of UTF-8. The markup of a
    // cell is fixed but for its value, so it is written straight, with the value escaped; a
    // general XML writer's bookkeeping per element would cost more than the rest of the export.
    bool escribirHoja(QFile& archivo, const FuenteFilas& filas, FalloLibro& fallo)
    {
        QByteArray bloque;
        bloque.reserve(kBloque + 4096);
        const auto vaciar = [&] {
            const bool bien = archivo.write(bloque) == bloque.size();
            bloque.resize(0);
            return bien;
        };
        const auto falla = [&] {
            fallo = {QString::fromLatin1(paso::kEscribirHoja),
                     QStringLiteral("No se puede escribir la hoja: %1").arg(archivo.errorString())};
            return false;
        };
        if (archivo.write(inicioHoja) != inicioHoja.size())
            return falla();
        const QByteArray p = prefijo.toUtf8();
        const QByteArray abreFila = "<" + p + "row r=\"";
        const QByteArray cierraFila = "</" + p + "row>";
        const QByteArray cierraTexto = "</" + p + "t></" + p + "is></" + p + "c>";
        const QByteArray cierraValor = "</" + p + "v></" + p + "c>";
        // Per column, the cell's opening up to its row number; and per variant (header text,
        // then a data cell of each kind) from there to its value.
        constexpr int kVariantes = 1 + 4;
        QList<QByteArray> antesFila;
        std::array<QList<QByteArray>, kVariantes> trasFila;
        std::vector<Celda> celdas;
        for (qsizetype r = 0;; ++r) {
            celdas.clear();
            if (!filas(r, celdas))
                break;
            const QByteArray numero = QByteArray::number(r + 1);
            bloque += abreFila;
            bloque += numero;
            bloque += "\">";
            for (std::size_t k = 0; k < celdas.size(); ++k) {
                const Celda& celda = celdas[k];
                QByteArray valor;
                Celda::Clase clase = r == 0 ? Celda::Clase::Texto : celda.clase;
                if (clase == Celda::Clase::FechaHora)
                    valor = serialFechaHora(celda.momento, sistema1904);
                else if (clase != Celda::Clase::Texto)
                    escaparXml(valor, celda.texto);
                if (clase != Celda::Clase::Texto && valor.isEmpty())
                    clase = Celda::Clase::Texto; // an empty value stays an empty cell of text
                const int variante = r == 0 ? 0 : 1 + int(clase);
                if (antesFila.size() <= qsizetype(k)) {
                    antesFila << "<" + p + "c r=\"" + letrasColumna(int(k + 1)).toLatin1();
                    for (QList<QByteArray>& t : trasFila)
                        t << QByteArray();
                }
                QByteArray& tras = trasFila[std::size_t(variante)][qsizetype(k)];
                if (tras.isEmpty()) {
                    tras = "\"";
                    const QString estilo = estiloDe(int(k + 1), r == 0, clase);
                    if (!estilo.isEmpty())
                        tras += " s=\"" + estilo.toUtf8() + "\"";
                    tras += clase == Celda::Clase::Texto ? " t=\"inlineStr\"><" + p + "is><" + p + "t"
                                                         : "><" + p + "v>";
                }
                bloque += antesFila[qsizetype(k)];
                bloque += numero;
                bloque += tras;
                if (clase != Celda::Clase::Texto) {
                    bloque += valor;
                    bloque += cierraValor;
                    continue;
                }
                const QString& texto = celda.texto;
                if (!texto.isEmpty() && (texto.front().isSpace() || texto.back().isSpace()))
                    bloque += " xml:space=\"preserve\"";
                bloque += '>';
                escaparXml(bloque, texto);
                bloque += cierraTexto;
            }
            bloque += cierraFila;
            if (bloque.size() >= kBloque && !vaciar())
                return falla();
        }
        if (!vaciar() || archivo.write(finHoja) != finHoja.size() || !archivo.flush())
            return falla();
        return true;
    }

    bool agregar(const QString& nombre, zip_source_t* fuente, FalloLibro& fallo)
    {
        if (!fuente || zip_file_add(libro, nombre.toUtf8().constData(), fuente, ZIP_FL_ENC_UTF_8) < 0) {
            if (fuente)
                zip_source_free(fuente);
            fallo = {QString::fromLatin1(paso::kEscribirHoja),
                     QStringLiteral("No se puede escribir el libro: %1").arg(textoZip(libro))};
            return false;
        }
        return true;
    }
};

LibroXlsx::LibroXlsx() : m(std::make_unique<Estado>()) {}

LibroXlsx::~LibroXlsx() = default;

bool LibroXlsx::abrirPlantilla(const QString& ruta, FalloLibro& fallo)
{
    m->descartar();
    m->cambiadas.clear();
    m->omitidas.clear();
    m->estiloCabecera.clear();
    m->estiloDatos.clear();
    m->estilosTipados.clear();
    m->estilos.clear();
    m->estilosNuevos = false;
    m->sistema1904 = false;
    int error = 0;
    m->plantilla = zip_open(QFile::encodeName(ruta).constData(), ZIP_RDONLY, &error);
    if (!m->plantilla) {
        fallo = {QString::fromLatin1(paso::kAbrirPlantilla),
                 QStringLiteral("No se puede abrir la plantilla %1: %2")
                     .arg(QDir::toNativeSeparators(ruta), motivoCodigoZip(error))};
        return false;
    }
    if (!m->buscarHoja(fallo) || !m->prepararHoja(fallo) || !m->prepararEstilos(fallo)
        || !m->ajustarTipos(fallo)) {
        m->descartar();
        return false;
    }
    return true;
}

bool LibroXlsx::crear(const QString& ruta, FalloLibro& fallo)
{
    const auto falla = [&](const QString& causa) {
        fallo = {QString::fromLatin1(paso::kCrearLibro),
                 QStringLiteral("No se puede crear el libro %1: %2").arg(QDir::toNativeSeparators(ruta), causa)};
        return false;
    };
    // The name is taken at once, exclusively, so that no existing file is ever replaced.
    const QByteArray nombre = QFile::encodeName(ruta);
    const int fd = ::open(nombre.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int numero = errno;
        const QString razon = motivoSistema(numero);
        const QString sistema = QString::fromLocal8Bit(std::strerror(numero));
        return falla(razon.isEmpty() ? sistema : razon + QStringLiteral(" (") + sistema + u')');
    }
    ::close(fd);
    m->rutaLibro = ruta;
    m->libroCreado = true;
    int error = 0;
    m->libro = zip_open(nombre.constData(), ZIP_TRUNCATE, &error);
    if (!m->libro) {
        const QString causa = motivoCodigoZip(error);
        QFile::remove(ruta);
        m->libroCreado = false;
        return falla(causa);
    }
    return true;
}

bool LibroXlsx::escribir(const FuenteFilas& filas, FalloLibro& fallo)
{
    Estado& e = *m;
    // Beside the new workbook, so that a full disk shows there; removed with this object.
    QTemporaryFile hoja(QFileInfo(e.rutaLibro).absolutePath() + QStringLiteral("/.corvan-hoja-XXXXXX.xml"));
    if (!hoja.open()) {
        fallo = {QString::fromLatin1(paso::kEscribirHoja),
                 QStringLiteral("No se puede escribir la hoja: %1").arg(hoja.errorString())};
        e.descartar();
        return false;
    }
    bool hecho = e.escribirHoja(hoja, filas, fallo);
    const zip_int64_t entradas = hecho ? zip_get_num_entries(e.plantilla, 0) : 0;
    for (zip_int64_t i = 0; hecho && i < entradas; ++i) {
        const QString nombre = QString::fromUtf8(zip_get_name(e.plantilla, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        if (nombre == e.hoja) {
            hecho = e.agregar(nombre, zip_source_file(e.libro, QFile::encodeName(hoja.fileName()).constData(), 0, -1),
                              fallo);
        } else if (e.omitidas.contains(nombre)) {
            continue;
        } else if (auto c = e.cambiadas.constFind(nombre); c != e.cambiadas.constEnd()) {
            // The buffer belongs to 'cambiadas', which outlives zip_close.
            hecho = e.agregar(nombre, zip_source_buffer(e.libro, c->constData(), zip_uint64_t(c->size()), 0),
                              fallo);
        } else {
            // Copied as it is, compressed data and all.
            hecho = e.agregar(nombre, zip_source_zip(e.libro, e.plantilla, zip_uint64_t(i), 0, 0, -1), fallo);
        }
    }
    if (hecho && e.estilosNuevos) {
        const QByteArray& c = e.cambiadas[e.estilos];
        hecho = e.agregar(e.estilos, zip_source_buffer(e.libro, c.constData(), zip_uint64_t(c.size()), 0), fallo);
    }
    if (hecho) {
        // zlib's default level, as other spreadsheet writers use: a file about their size.
        const zip_int64_t indice = zip_name_locate(e.libro, e.hoja.toUtf8().constData(), 0);
        if (indice >= 0)
            zip_set_file_compression(e.libro, zip_uint64_t(indice), ZIP_CM_DEFLATE, 6);
        if (zip_close(e.libro) != 0) {
            fallo = {QString::fromLatin1(paso::kCerrarLibro),
                     QStringLiteral("No se puede guardar el libro %1: %2")
                         .arg(QDir::toNativeSeparators(e.rutaLibro), textoZip(e.libro))};
            hecho = false;
        } else {
            e.libro = nullptr;
            e.libroCreado = false; // finished: the file is the user's now
        }
    }
    e.descartar();
    return hecho;
}

} // namespace corvan::records
