// SPDX-License-Identifier: GPL-3.0-or-later
#include "legacy/LectorJet.h"

#include "legacy/CapturaStderr.h"

// glib first: mdbtools.h includes it inside its own extern "C" block, where glib's C++ parts
// cannot compile.
#include <glib.h>
#include <mdbtools.h>

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace corvan::legacy {

namespace {

constexpr int kMascaraDesplazamiento = 0x1fff; // row offsets carry flags in their top bits
const QDate kDiaCero(1899, 12, 30);

TipoColumna tipoDe(int tipoJet)
{
    switch (tipoJet) {
    case MDB_BOOL: return TipoColumna::Booleano;
    case MDB_BYTE: return TipoColumna::Byte;
    case MDB_INT: return TipoColumna::Entero16;
    case MDB_LONGINT: return TipoColumna::Entero32;
    case MDB_FLOAT: return TipoColumna::Simple;
    case MDB_DOUBLE: return TipoColumna::Doble;
    case MDB_DATETIME: return TipoColumna::FechaHora;
    case MDB_TEXT: return TipoColumna::Texto;
    case MDB_MEMO: return TipoColumna::Memo;
    default: return TipoColumna::Otro;
    }
}

// A Jet 4 text: UTF-16LE, or "compressed" (FF FE, then runs of one byte per character, a null
// byte switching between those runs and runs of UTF-16LE pairs).
QString textoJet(const unsigned char* p, int n)
{
    QString texto;
    if (n >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        bool comprimido = true;
        for (int i = 2; i < n;) {
            if (p[i] == 0) {
                comprimido = !comprimido;
                ++i;
            } else if (comprimido) {
                texto.append(QChar(char16_t(p[i])));
                ++i;
            } else if (i + 1 < n) {
                texto.append(QChar(char16_t(p[i] | (p[i + 1] << 8))));
                i += 2;
            } else {
                break;
            }
        }
        return texto;
    }
    texto.reserve(n / 2);
    for (int i = 0; i + 1 < n; i += 2)
        texto.append(QChar(char16_t(p[i] | (p[i + 1] << 8))));
    return texto;
}

// libmdb walks a table's data pages through its usage map without checking the map's length:
// a map shorter than its five-byte head is read past its end.
bool mapaUtil(const MdbTableDef* def)
{
    return def->usage_map && def->map_sz >= 5;
}

// libmdb takes a column's place in a row (its fixed offset, its bit in the null mask) from the
// table's definition as it stands, and reads wherever that points: a definition that points
// outside any row is refused before a row is read.
bool columnasUtiles(const MdbTableDef* def, int tamanoPagina)
{
    if (def->num_cols > MDB_MAX_COLS || !def->columns || def->columns->len != def->num_cols)
        return false;
    for (unsigned c = 0; c < def->num_cols; ++c) {
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(def->columns, c));
        if (col->row_col_num < 0 || col->row_col_num >= MDB_MAX_COLS || col->col_size < 0)
            return false;
        if (col->is_fixed && (col->fixed_offset < 0 || col->fixed_offset + col->col_size > tamanoPagina))
            return false;
    }
    return true;
}

// A memo: a 12-byte head (length with flags, where its text lies), then the text itself when
// it is kept in the row.
QString memoJet(MdbHandle* mdb, const unsigned char* p, int n, int inicio)
{
    if (n < 12)
        return {};
    const auto cabeza = qFromLittleEndian<quint32>(p);
    if (cabeza & 0x80000000u) {
        const int longitud = int(qMin<quint32>(cabeza & 0x3fffffffu, quint32(n - 12)));
        return textoJet(p + 12, longitud);
    }
    // Kept on pages of its own: libmdb follows them (its text of a memo holds no number, so the
    // locale does not enter).
    char* texto = mdb_col_to_string(mdb, mdb->pg_buf, inicio, MDB_MEMO, n);
    QString valor = QString::fromUtf8(texto ? texto : "");
    g_free(texto);
    return valor;
}

// The rows of the table whose definition the entry names, or nothing when the file is damaged.
std::optional<Tabla> leerFilas(MdbHandle* mdb, MdbCatalogEntry* entrada)
{
    MdbTableDef* def = mdb_read_table(entrada);
    if (!def)
        return std::nullopt;
    struct Liberar
    {
        MdbTableDef* def;
        ~Liberar() { mdb_free_tabledef(def); }
    } liberar {def};
    const int tamanoPagina = int(mdb->fmt->pg_size);
    if (!mapaUtil(def) || !mdb_read_columns(def) || !columnasUtiles(def, tamanoPagina))
        return std::nullopt;

    Tabla tabla;
    tabla.nombre = QString::fromUtf8(entrada->object_name);
    QList<int> tipos;
    for (unsigned c = 0; c < def->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
        tabla.columnas.append({QString::fromUtf8(col->name), tipoDe(col->col_type)});
        tipos.append(col->col_type);
    }

    mdb_rewind_table(def);
    MdbField campos[MDB_MAX_COLS];
    while (mdb_fetch_row(def)) {
        // mdb_fetch_row has cracked the row it moved past, on the page in pg_buf; crack it
        // again to see each field's null bit and raw bytes.
        int inicio = 0;
        size_t longitud = 0;
        if (def->cur_row < 1 || mdb_find_row(mdb, int(def->cur_row) - 1, &inicio, &longitud) != 0)
            return std::nullopt;
        inicio &= kMascaraDesplazamiento;
        if (inicio + qint64(longitud) > tamanoPagina)
            return std::nullopt;
        std::memset(campos, 0, sizeof campos);
        if (mdb_crack_row(def, inicio, longitud, campos) < 0)
            return std::nullopt;

        Fila fila;
        fila.reserve(int(def->num_cols));
        for (unsigned c = 0; c < def->num_cols; ++c) {
            const MdbField& campo = campos[c];
            const int tipo = tipos.at(int(c));
            if (tipo == MDB_BOOL) {
                fila.append(QVariant(!campo.is_null));
                continue;
            }
            if (campo.is_null) {
                fila.append(QVariant());
                continue;
            }
            if (campo.start < 0 || campo.siz < 0 || campo.start + qint64(campo.siz) > tamanoPagina)
                return std::nullopt;
            const unsigned char* p = mdb->pg_buf + campo.start;
            const int n = campo.siz;
            QVariant valor;
            switch (tipo) {
            case MDB_BYTE:
                if (n >= 1)
                    valor = qlonglong(p[0]);
                break;
            case MDB_INT:
                if (n >= 2)
                    valor = qlonglong(qFromLittleEndian<qint16>(p));
                break;
            case MDB_LONGINT:
                if (n >= 4)
                    valor = qlonglong(qFromLittleEndian<qint32>(p));
                break;
            case MDB_FLOAT:
                if (n >= 4) {
                    float f;
                    std::memcpy(&f, p, sizeof f);
                    valor = f;
                }
                break;
            case MDB_DOUBLE:
                if (n >= 8) {
                    double d;
                    std::memcpy(&d, p, sizeof d);
                    valor = d;
                }
                break;
            case MDB_DATETIME:
                if (n >= 8) {
                    double d;
                    std::memcpy(&d, p, sizeof d);
                    valor = fechaDeJet(d);
                }
                break;
            case MDB_TEXT:
                valor = textoJet(p, n);
                break;
            case MDB_MEMO:
                valor = memoJet(mdb, p, n, campo.start);
                break;
            default:
                break;
            }
            if (!valor.isValid() && tipoDe(tipo) != TipoColumna::Otro)
                return std::nullopt; // a fixed field shorter than its type
            fila.append(valor);
        }
        tabla.filas.append(fila);
    }
    // libmdb ends a table quietly at a page it cannot read: a table that is shorter than its
    // definition says is a damaged file, not a short table.
    if (tabla.filas.size() != qsizetype(def->num_rows))
        return std::nullopt;
    return tabla;
}

} // namespace

QDateTime fechaDeJet(double dias)
{
    // 100-01-01 and 9999-12-31 23:59:59, Access's own range.
    if (!std::isfinite(dias) || dias < -657434.0 || dias >= 2958466.0)
        return {};
    // Before the day zero the day counts down but the time of day still counts up: -1.25 is
    // 1899-12-29 06:00.
    const double entero = std::trunc(dias);
    qint64 segundos = std::llround(std::fabs(dias - entero) * 86400.0);
    qint64 dia = qint64(entero);
    if (segundos >= 86400) {
        segundos -= 86400;
        dia += dias < 0 ? -1 : 1;
    }
    const QDateTime fecha(kDiaCero.addDays(dia), QTime(0, 0).addSecs(int(segundos)), Qt::UTC);
    if (fecha.date().year() < 100 || fecha.date().year() > 9999)
        return {};
    return fecha;
}

double fechaAJet(const QDateTime& fecha)
{
    const qint64 dia = kDiaCero.daysTo(fecha.date());
    const double fraccion = QTime(0, 0).secsTo(fecha.time()) / 86400.0;
    return dia >= 0 ? double(dia) + fraccion : double(dia) - fraccion;
}

int Tabla::indice(const QString& columna) const
{
    for (int i = 0; i < columnas.size(); ++i) {
        if (columnas.at(i).nombre.compare(columna, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

struct LectorJet::Estado
{
    MdbHandle* mdb = nullptr;
    QByteArray memoria; // the bytes libmdb reads from, when opened from memory
    // The user tables of the catalogue, as read by our own row reading (libmdb's own reading
    // of the catalogue goes through its text conversions and trusts the definitions it reads).
    QList<MdbCatalogEntry> tablas;

    ~Estado()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

LectorJet::LectorJet() = default;
LectorJet::~LectorJet() = default;

void LectorJet::cerrar()
{
    m_estado.reset();
}

namespace {

void anadirAvisos(QString& avisos, const QString& nuevos)
{
    if (nuevos.isEmpty())
        return;
    if (!avisos.isEmpty())
        avisos += QLatin1Char('\n');
    avisos += nuevos;
}

} // namespace

QString conAvisosLibmdb(const QString& motivo, const LectorJet& lector)
{
    constexpr int kMostradas = 20;
    const QStringList lineas = lector.avisosLibmdb().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lineas.isEmpty())
        return motivo;
    QString texto = motivo
        + QStringLiteral("\n\nMensajes de libmdb, la biblioteca que lee el archivo (en inglés, para el "
                         "soporte técnico):");
    for (int i = 0; i < lineas.size() && i < kMostradas; ++i)
        texto += QLatin1Char('\n') + lineas.at(i);
    if (lineas.size() > kMostradas)
        texto += QStringLiteral("\n(y %1 más)").arg(lineas.size() - kMostradas);
    return texto;
}

bool LectorJet::abrir(const QString& ruta, const QString& clave)
{
    cerrar();
    m_fallo = FalloLectura::Ninguno;
    m_error.clear();
    m_avisos.clear();
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) {
        m_fallo = FalloLectura::Archivo;
        m_error = QStringLiteral("No se puede abrir el archivo %1: %2").arg(ruta, archivo.errorString());
        return false;
    }
    const QByteArray primera = archivo.read(kTamanoPaginaJet4);
    const qint64 tamano = archivo.size();
    archivo.close();
    if (!paginasEnteras(tamano, primera))
        return false;
    const QByteArray nombre = QFile::encodeName(ruta);
    return abrirCon(primera, clave, [nombre](Estado&) {
        return static_cast<void*>(mdb_open(nombre.constData(), MDB_NOFLAGS));
    });
}

bool LectorJet::abrirMemoria(const QByteArray& contenido, const QString& clave)
{
    cerrar();
    m_fallo = FalloLectura::Ninguno;
    m_error.clear();
    m_avisos.clear();
    if (!paginasEnteras(contenido.size(), contenido.left(kTamanoPaginaJet4)))
        return false;
    // libmdb reads the buffer in place: the state keeps its own copy for as long as it lives.
    return abrirCon(contenido.left(kTamanoPaginaJet4), clave, [&contenido](Estado& estado) {
        estado.memoria = contenido;
        estado.memoria.detach();
        return static_cast<void*>(
            mdb_open_buffer(estado.memoria.data(), size_t(estado.memoria.size()), MDB_NOFLAGS));
    });
}

bool LectorJet::paginasEnteras(qint64 tamano, const QByteArray& primeraPagina)
{
    // A Jet 4 file is whole pages; one cut short lost part of its last page.
    if (tamano % kTamanoPaginaJet4 == 0 || leerCabecera(primeraPagina).formato != FormatoArchivo::Jet4)
        return true;
    m_cabecera = leerCabecera(primeraPagina);
    m_fallo = FalloLectura::Ilegible;
    m_error = QStringLiteral("El archivo está incompleto: su tamaño no es un número entero de páginas.");
    return false;
}

bool LectorJet::abrirCon(const QByteArray& primeraPagina, const QString& clave,
                         const std::function<void*(Estado&)>& abrirMdb)
{
    m_cabecera = leerCabecera(primeraPagina);
    const QString rechazo = motivoRechazo(m_cabecera);
    if (!rechazo.isEmpty()) {
        m_fallo = FalloLectura::Formato;
        m_error = rechazo;
        return false;
    }
    if (!claveAbre(m_cabecera, clave)) {
        m_fallo = FalloLectura::Clave;
        m_error = QStringLiteral("La contraseña de la base de datos no es correcta.");
        return false;
    }

    auto estado = std::make_unique<Estado>();
    CapturaStderr libmdb;
    estado->mdb = static_cast<MdbHandle*>(abrirMdb(*estado));
    if (!estado->mdb) {
        anadirAvisos(m_avisos, libmdb.terminar());
        m_fallo = FalloLectura::Ilegible;
        m_error = QStringLiteral("El archivo no se puede leer como base de datos de Access: está "
                                 "incompleto o dañado.");
        return false;
    }
    // The catalogue: MSysObjects, whose definition is always on page 2.
    MdbCatalogEntry sistema {};
    sistema.mdb = estado->mdb;
    std::strcpy(sistema.object_name, "MSysObjects");
    sistema.object_type = MDB_TABLE;
    sistema.table_pg = 2;
    const std::optional<Tabla> catalogo = leerFilas(estado->mdb, &sistema);
    anadirAvisos(m_avisos, libmdb.terminar());
    const int id = catalogo ? catalogo->indice(QStringLiteral("Id")) : -1;
    const int nombre = catalogo ? catalogo->indice(QStringLiteral("Name")) : -1;
    const int tipo = catalogo ? catalogo->indice(QStringLiteral("Type")) : -1;
    const int marcas = catalogo ? catalogo->indice(QStringLiteral("Flags")) : -1;
    if (id < 0 || nombre < 0 || tipo < 0 || marcas < 0) {
        m_fallo = FalloLectura::Ilegible;
        m_error = QStringLiteral("El catálogo de la base de datos no se puede leer: el archivo "
                                 "está incompleto o dañado.");
        return false;
    }
    for (const Fila& f : catalogo->filas) {
        // A user table: type 1, without the system flags.
        const QByteArray texto = f.value(nombre).toString().toUtf8();
        if (!f.value(id).isValid() || texto.isEmpty() || texto.size() > MDB_MAX_OBJ_NAME
            || (f.value(tipo).toLongLong() & 0x7f) != MDB_TABLE || (f.value(marcas).toLongLong() & 0x80000002LL) != 0)
            continue;
        MdbCatalogEntry entrada {};
        entrada.mdb = estado->mdb;
        std::memcpy(entrada.object_name, texto.constData(), size_t(texto.size()));
        entrada.object_type = MDB_TABLE;
        entrada.table_pg = (unsigned long)(f.value(id).toLongLong() & 0x00ffffff);
        estado->tablas.append(entrada);
    }
    m_estado = std::move(estado);
    return true;
}

QStringList LectorJet::tablas() const
{
    QStringList nombres;
    if (m_estado)
        for (const MdbCatalogEntry& e : m_estado->tablas)
            nombres << QString::fromUtf8(e.object_name);
    return nombres;
}

std::optional<Tabla> LectorJet::leerTabla(const QString& nombre)
{
    if (!m_estado) {
        m_error = QStringLiteral("La base de datos no está abierta.");
        return std::nullopt;
    }
    for (MdbCatalogEntry& entrada : m_estado->tablas) {
        if (QString::fromUtf8(entrada.object_name).compare(nombre, Qt::CaseInsensitive) != 0)
            continue;
        CapturaStderr libmdb;
        std::optional<Tabla> tabla = leerFilas(m_estado->mdb, &entrada);
        anadirAvisos(m_avisos, libmdb.terminar());
        if (!tabla) {
            m_fallo = FalloLectura::Ilegible;
            m_error = QStringLiteral("La tabla %1 no se puede leer: el archivo está dañado.").arg(nombre);
        }
        return tabla;
    }
    m_error = QStringLiteral("No existe la tabla %1.").arg(nombre);
    return std::nullopt;
}

} // namespace corvan::legacy
