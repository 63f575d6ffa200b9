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

#include <cstring>
#include <sstream>

namespace corvan::records {

namespace {

constexpr char kRelOficina[] = "/officeDocument";
constexpr char kRelCalcChain[] = "/calcChain";
constexpr char kRelTabla[] = "/table";
constexpr qsizetype kBloque = 128 * 1024;   // characters of sheet XML written at a time
constexpr zip_uint64_t kParteMaxima = 64 * 1024 * 1024; // bytes of a part the reader inflates

// The element or attribute name without its namespace prefix.
const char* local(const char* nombre)
{
    const char* dos = std::strchr(nombre, ':');
    return dos ? dos + 1 : nombre;
}

// Compares names without their prefix, so x:row and row both match "row"; text and comment nodes
// already fail the type test.
bool esLocal(const pugi::xml_node& n, const char* nombre)
{
    return n.type() == pugi::node_element && std::strcmp(local(n.name()), nombre) == 0;
}

// Gives the first direct child of that name, or a null node. pugixml lets a null node be searched
// too, so calls can be nested without a check between them.
pugi::xml_node hijo(const pugi::xml_node& padre, const char* nombre)
{
    for (pugi::xml_node n : padre.children())
        if (esLocal(n, nombre))
            return n;
    return {};
}

// The relationship constants begin with a slash so that the whole last segment of a type has to
// match: "/table" fits a type ending in "/table" but not one ending in "/subtable". What comes
// before that segment may differ.
bool terminaEn(const char* texto, const char* fin)
{
    const std::size_t a = std::strlen(texto), b = std::strlen(fin);
    return a >= b && std::strcmp(texto + a - b, fin) == 0;
}

// A part name inside the package ("xl/workbook.xml"), from a relationship's target seen from
// the part at 'desde' ("xl/workbook.xml"; empty for the package itself).
QString resolver(const QString& desde, const QString& destino)
{
    // A target with a leading slash counts from the package root, any other from the folder of the
    // source part: "../tables/table1.xml" seen from "xl/worksheets/sheet1.xml" gives
    // "xl/tables/table1.xml". The slash is cut off because the zip entries are looked up without
    // it.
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

QString textoZip(zip_t* z)
{
    return QString::fromLocal8Bit(zip_strerror(z));
}

// The column number of a cell reference ("C7" -> 3), 0 if there is none.
int columnaDe(const char* ref)
{
    // Base 26 with digits from 1 to 26: in "AB12", A gives 1, B gives 1 * 26 + 2 = 28, and the
    // first digit ends the loop.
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
    // Text without special characters is converted in one go; the escaped copy below is built only
    // when this scan stops early. Tabs and line feeds stop it too, though the copy keeps them.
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

QByteArray guardar(const pugi::xml_document& doc)
{
    std::ostringstream salida;
    // The raw format adds no indentation, which would put extra whitespace into the part.
    doc.save(salida, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(salida.str());
}

} // namespace

// The inverse of columnaDe, for k from 1 up. Each round works on k - 1 because there is no zero
// digit: 28 gives 27 % 26 = 1, so B, then 27 / 26 = 1, which gives A, hence "AB"; 26 gives "Z" and
// stops. Zero or less gives an empty string.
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
    // True from the moment crear makes the file until zip_close succeeds. Only while it is true
    // does descartar delete rutaLibro.
    bool libroCreado = false;

    QString hoja;                          // the first sheet's part name
    QByteArray inicioHoja, finHoja;        // the sheet's XML around its rows
    QString prefijo;                       // the sheet's namespace prefix, with ':' or empty
    QHash<int, QString> estiloCabecera;    // column -> style index, from row 1
    QHash<int, QString> estiloDatos;       // column -> style index, from row 2
    QHash<QString, QByteArray> cambiadas;  // parts written anew
    QSet<QString> omitidas;                // parts left out of the copy

    ~Estado() { descartar(); }

    // Can be called repeatedly, since each handle is cleared once released. The new archive goes
    // first because its pending sources may still refer to the template; zip_discard drops changes
    // without writing them.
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
                     QStringLiteral("La plantilla no tiene la parte %1: %2").arg(nombre, textoZip(plantilla))};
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
        const zip_int64_t leidos = zip_fread(f, datos.data(), st.size);
        char mas;
        const zip_int64_t sobran = leidos == zip_int64_t(st.size) ? zip_fread(f, &mas, 1) : -1;
        zip_fclose(f);
        if (leidos != zip_int64_t(st.size) || sobran != 0) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("No se puede leer la parte %1 de la plantilla").arg(nombre)};
            return false;
        }
        return true;
    }

    bool leerXml(const QString& nombre, pugi::xml_document& doc, FalloLibro& fallo)
    {
        QByteArray datos;
        if (!leerParte(nombre, datos, fallo))
            return false;
        // The declaration is kept so that guardar writes it back, and whitespace that is an
        // element's only content is kept too, so that such a value survives when the part is saved
        // again.
        const pugi::xml_parse_result r =
            doc.load_buffer(datos.constData(), std::size_t(datos.size()),
                            pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single);
        if (!r) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("La parte %1 de la plantilla no es XML válido: %2")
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
        // A part without a relationships file has no relationships, which is no error: destinos
        // stays as it was.
        if (!existe(rels))
            return true;
        pugi::xml_document doc;
        if (!leerXml(rels, doc, fallo))
            return false;
        pugi::xml_node raiz = doc.document_element();
        bool cambiado = false;
        for (pugi::xml_node r = raiz.first_child(); r;) {
            // Taken before r may be removed, since remove_child destroys the node and with it the
            // link to the next one.
            pugi::xml_node siguiente = r.next_sibling();
            if (esLocal(r, "Relationship")
                && std::strcmp(r.attribute("TargetMode").as_string(), "External") != 0) {
                const QString destino = resolver(parte, QString::fromUtf8(r.attribute("Target").as_string()));
                // Each internal relationship goes in under its Id, whatever its type, so one call
                // can drop some and still map them all.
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
        // leerXml reads the template's part, not a rewritten one in cambiadas, so a second
        // removing call for the same part would overwrite the first one's result. Each part
        // therefore gets a single removing call.
        if (cambiado)
            cambiadas.insert(rels, guardar(doc));
        return true;
    }

    // Goes from the package's relationships to the workbook, takes the id of its first sheet
    // element, and looks that id up in the workbook's relationships to get the sheet's part name.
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
        const QString libroXml = libros.first();
        pugi::xml_document doc;
        if (!leerXml(libroXml, doc, fallo))
            return false;
        pugi::xml_node primera = hijo(hijo(doc.document_element(), "sheets"), "sheet");
        QString id;
        // The relationship id carries a namespace prefix, usually r:, so only a prefixed id is
        // accepted.
        for (pugi::xml_attribute a : primera.attributes())
            if (std::strchr(a.name(), ':') && std::strcmp(local(a.name()), "id") == 0)
                id = QString::fromUtf8(a.value());
        QStringList calculo;
        QHash<QString, QString> porId;
        // The calculation chain lists cells that hold formulas, and those of the first sheet
        // vanish with its rows, so the part is dropped along with its relationship.
        if (!relaciones(libroXml, kRelCalcChain, true, calculo, fallo, &porId))
            return false;
        for (const QString& c : calculo)
            omitidas.insert(c);
        hoja = porId.value(id);
        if (hoja.isEmpty() || !existe(hoja)) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("La plantilla no tiene una primera hoja")};
            return false;
        }
        QStringList tablas;
        // Tables are tied to cell ranges and headings of the rows being replaced, so their parts
        // go as well; prepararHoja removes the tableParts element that refers to them.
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

    // Splits the sheet at the place where rows go: it empties sheetData, puts a marker there,
    // turns the document into text and cuts that text at the marker. The styles must be read
    // before the rows are removed.
    bool prepararHoja(FalloLibro& fallo)
    {
        pugi::xml_document doc;
        if (!leerXml(hoja, doc, fallo))
            return false;
        pugi::xml_node raiz = doc.document_element();
        const char* nombre = raiz.name();
        const char* dos = std::strchr(nombre, ':');
        // For a root named x:worksheet this is "x:". The written rows need the same prefix, or
        // they would fall outside the sheet's namespace.
        prefijo = dos ? QString::fromUtf8(nombre, int(dos - nombre + 1)) : QString();
        pugi::xml_node datos = hijo(raiz, "sheetData");
        if (!datos) {
            fallo = {QString::fromLatin1(paso::kLeerPlantilla),
                     QStringLiteral("La primera hoja de la plantilla no tiene celdas")};
            return false;
        }
        leerEstilos(datos);
        // These elements describe ranges of the template's own rows and would no longer fit the
        // new ones.
        for (const char* quitar : {"mergeCells", "tableParts", "autoFilter", "sortState", "dimension"})
            while (pugi::xml_node n = hijo(raiz, quitar))
                raiz.remove_child(n);
        while (pugi::xml_node n = datos.first_child())
            datos.remove_child(n);
        // The fresh UUID keeps the marker from matching other text in the sheet, and its letters,
        // digits and hyphens are saved without escaping. Having text inside also makes sheetData
        // come out with separate opening and closing tags.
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
        // The first piece ends right after the opening sheetData tag and the second begins with
        // the closing one, so the rows fit between them.
        inicioHoja = texto.left(donde);
        finHoja = texto.mid(donde + marca.size());
        return true;
    }

    // Takes the dropped parts out of the package's content type list, where an entry for an absent
    // part could make a reader reject the workbook.
    bool quitarTiposOmitidos(FalloLibro& fallo)
    {
        if (omitidas.isEmpty())
            return true;
        const QString tipos = QStringLiteral("[Content_Types].xml");
        pugi::xml_document doc;
        if (!leerXml(tipos, doc, fallo))
            return false;
        pugi::xml_node raiz = doc.document_element();
        for (pugi::xml_node n = raiz.first_child(); n;) {
            pugi::xml_node siguiente = n.next_sibling();
            if (esLocal(n, "Override")) {
                // PartName begins with a slash, as in "/xl/calcChain.xml", while omitidas holds
                // "xl/calcChain.xml", so the first character is cut.
                const QString parte = QString::fromUtf8(n.attribute("PartName").as_string()).mid(1);
                if (omitidas.contains(QDir::cleanPath(parte)))
                    raiz.remove_child(n);
            }
            n = siguiente;
        }
        cambiadas.insert(tipos, guardar(doc));
        return true;
    }

    // The sheet's rows, streamed into the temporary file in blocks of UTF-8. The markup of a
    // cell is fixed but for its text, so it is written straight, with the text escaped; a
    // general XML writer's bookkeeping per element would cost more than the rest of the export.
    bool escribirHoja(QFile& archivo, const FuenteFilas& filas, FalloLibro& fallo)
    {
        QByteArray bloque;
        // A block is written after the row that brings it to kBloque, so the extra 4096 bytes
        // leave some room for that row's excess.
        bloque.reserve(kBloque + 4096);
        const auto vaciar = [&] {
            const bool bien = archivo.write(bloque) == bloque.size();
            // Unlike clear(), resize(0) keeps the reserved memory for the next block.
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
        const QByteArray cierraCelda = "</" + p + "t></" + p + "is></" + p + "c>";
        // Per column, the cell's opening up to its row number, and from there to its text.
        QList<QByteArray> antesFila, trasFila[2];
        QStringList celdas;
        for (qsizetype r = 0;; ++r) {
            celdas.clear();
            if (!filas(r, celdas))
                break;
            const QByteArray numero = QByteArray::number(r + 1);
            const int tipo = r == 0 ? 0 : 1;
            const QHash<int, QString>& estilos = r == 0 ? estiloCabecera : estiloDatos;
            bloque += abreFila;
            bloque += numero;
            bloque += "\">";
            for (qsizetype k = 0; k < celdas.size(); ++k) {
                // The per-column pieces grow when a column is first met, so a later row may be
                // longer than the header.
                if (antesFila.size() <= k) {
                    antesFila << "<" + p + "c r=\"" + letrasColumna(int(k + 1)).toLatin1();
                    trasFila[0] << QByteArray();
                    trasFila[1] << QByteArray();
                }
                // Built on first use, once for the header and once for data rows, as their styles
                // differ; it then starts with a quote, so it is never empty again. Column C in row
                // 5 with style 4 is joined from the opening up to C, the number 5, and this piece,
                // which closes the reference and adds s="4".
                QByteArray& tras = trasFila[tipo][k];
                if (tras.isEmpty()) {
                    tras = "\"";
                    const auto estilo = estilos.constFind(int(k + 1));
                    if (estilo != estilos.constEnd())
                        tras += " s=\"" + estilo->toUtf8() + "\"";
                    // Inline strings hold the text in the sheet itself, so the template's shared
                    // strings need no change.
                    tras += " t=\"inlineStr\"><" + p + "is><" + p + "t";
                }
                bloque += antesFila[k];
                bloque += numero;
                bloque += tras;
                const QString& texto = celdas[k];
                // Without this attribute a reader may drop spaces at the ends of the text.
                if (!texto.isEmpty() && (texto.front().isSpace() || texto.back().isSpace()))
                    bloque += " xml:space=\"preserve\"";
                bloque += '>';
                escaparXml(bloque, texto);
                bloque += cierraCelda;
            }
            bloque += cierraFila;
            if (bloque.size() >= kBloque && !vaciar())
                return falla();
        }
        // The flush is needed because escribir hands this file to libzip by name, and bytes still
        // in QFile's buffer would be missing there.
        if (!vaciar() || archivo.write(finHoja) != finHoja.size() || !archivo.flush())
            return falla();
        return true;
    }

    // libzip owns the source only after a successful add, so on failure it is freed here. A null
    // source, left by a failed zip_source call, ends in the same error, with its cause read from
    // libro.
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
    // Releases what an earlier call left open, including an unfinished workbook, so the same
    // object can be used for another attempt.
    m->descartar();
    m->cambiadas.clear();
    m->omitidas.clear();
    m->estiloCabecera.clear();
    m->estiloDatos.clear();
    int error = 0;
    m->plantilla = zip_open(QFile::encodeName(ruta).constData(), ZIP_RDONLY, &error);
    if (!m->plantilla) {
        // A failed zip_open gives no archive to ask for a message, so the text is made from the
        // error code.
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        fallo = {QString::fromLatin1(paso::kAbrirPlantilla),
                 QStringLiteral("No se puede abrir la plantilla %1: %2")
                     .arg(QDir::toNativeSeparators(ruta), QString::fromLocal8Bit(zip_error_strerror(&e)))};
        zip_error_fini(&e);
        return false;
    }
    // The order counts: buscarHoja sets hoja, which prepararHoja reads, and fills omitidas, which
    // quitarTiposOmitidos needs complete. A failure closes the template again.
    if (!m->buscarHoja(fallo) || !m->prepararHoja(fallo) || !m->quitarTiposOmitidos(fallo)) {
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
    // With O_EXCL a name already in use fails here, before rutaLibro and libroCreado are set, so
    // descartar does not delete the file that holds it.
    const int fd = ::open(nombre.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return falla(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    m->rutaLibro = ruta;
    m->libroCreado = true;
    int error = 0;
    // ZIP_TRUNCATE starts an empty archive whatever the file holds; the entries added later reach
    // the disk in zip_close.
    m->libro = zip_open(nombre.constData(), ZIP_TRUNCATE, &error);
    if (!m->libro) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString causa = QString::fromLocal8Bit(zip_error_strerror(&e));
        zip_error_fini(&e);
        QFile::remove(ruta);
        m->libroCreado = false;
        return falla(causa);
    }
    return true;
}

// Needs abrirPlantilla and crear to have succeeded. It writes the rows to a temporary file, queues
// the template's entries in their own order as replaced, dropped or copied, and closes the
// archive. Success or failure, both archives are released by the end, so another export starts
// again from abrirPlantilla.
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
    // After a failed sheet the count is 0, so nothing is queued and control goes straight to
    // descartar.
    const zip_int64_t entradas = hecho ? zip_get_num_entries(e.plantilla, 0) : 0;
    for (zip_int64_t i = 0; hecho && i < entradas; ++i) {
        const QString nombre = QString::fromUtf8(zip_get_name(e.plantilla, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        if (nombre == e.hoja) {
            // libzip reads the temporary file only during zip_close, so hoja has to stay alive
            // until then.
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
    if (hecho) {
        // Fastest deflate level: the rows compress well at any level, and the time is the user's.
        const zip_int64_t indice = zip_name_locate(e.libro, e.hoja.toUtf8().constData(), 0);
        if (indice >= 0)
            zip_set_file_compression(e.libro, zip_uint64_t(indice), ZIP_CM_DEFLATE, 1);
        // The queued sources are read and the workbook is written here, so a full disk can also
        // show at this point. On failure the archive stays allocated, which lets its error be read
        // and descartar release it.
        if (zip_close(e.libro) != 0) {
            fallo = {QString::fromLatin1(paso::kCerrarLibro),
                     QStringLiteral("No se puede guardar el libro %1: %2")
                         .arg(QDir::toNativeSeparators(e.rutaLibro), textoZip(e.libro))};
            hecho = false;
        } else {
            // zip_close has already freed the archive, and clearing the pointer keeps descartar
            // from freeing it twice.
            e.libro = nullptr;
            e.libroCreado = false; // finished: the file is the user's now
        }
    }
    // The template is closed only now because the copied entries are read from it during
    // zip_close. After a failure this also removes the new file.
    e.descartar();
    return hecho;
}

} // namespace corvan::records
