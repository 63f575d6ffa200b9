#include "legacy/LectorJet.h"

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

// Whether every row that the catalogue's own definition counts can be read: libmdb ends a
// table quietly at a page it cannot read, and a catalogue read in part hides tables.
bool catalogoEntero(MdbHandle* mdb)
{
    MdbCatalogEntry entrada {};
    entrada.mdb = mdb;
    std::strcpy(entrada.object_name, "MSysObjects");
    entrada.object_type = MDB_TABLE;
    entrada.table_pg = 2;
    MdbTableDef* def = mdb_read_table(&entrada);
    if (!def)
        return false;
    if (!mapaUtil(def)) {
        mdb_free_tabledef(def);
        return false;
    }
    mdb_read_columns(def);
    mdb_rewind_table(def);
    unsigned filas = 0;
    while (mdb_fetch_row(def))
        ++filas;
    const bool entero = filas == def->num_rows;
    mdb_free_tabledef(def);
    return entero;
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
    QStringList tablas;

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

bool LectorJet::abrir(const QString& ruta, const QString& clave)
{
    cerrar();
    m_fallo = FalloLectura::Ninguno;
    m_error.clear();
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
    estado->mdb = static_cast<MdbHandle*>(abrirMdb(*estado));
    if (!estado->mdb) {
        m_fallo = FalloLectura::Ilegible;
        m_error = QStringLiteral("El archivo no se puede leer como base de datos de Access: está "
                                 "incompleto o dañado.");
        return false;
    }
    // The catalogue is checked before libmdb reads it on its own.
    if (!catalogoEntero(estado->mdb) || !mdb_read_catalog(estado->mdb, MDB_TABLE)) {
        m_fallo = FalloLectura::Ilegible;
        m_error = QStringLiteral("El catálogo de la base de datos no se puede leer: el archivo "
                                 "está incompleto o dañado.");
        return false;
    }
    for (unsigned i = 0; i < estado->mdb->num_catalog; ++i) {
        auto* entrada = static_cast<MdbCatalogEntry*>(g_ptr_array_index(estado->mdb->catalog, i));
        if (entrada && mdb_is_user_table(entrada))
            estado->tablas << QString::fromUtf8(entrada->object_name);
    }
    m_estado = std::move(estado);
    return true;
}

QStringList LectorJet::tablas() const
{
    return m_estado ? m_estado->tablas : QStringList();
}

std::optional<Tabla> LectorJet::leerTabla(const QString& nombre)
{
    if (!m_estado) {
        m_error = QStringLiteral("La base de datos no está abierta.");
        return std::nullopt;
    }
    MdbHandle* mdb = m_estado->mdb;
    MdbCatalogEntry* entrada = nullptr;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e && mdb_is_user_table(e)
            && QString::fromUtf8(e->object_name).compare(nombre, Qt::CaseInsensitive) == 0) {
            entrada = e;
            break;
        }
    }
    if (!entrada) {
        m_error = QStringLiteral("No existe la tabla %1.").arg(nombre);
        return std::nullopt;
    }

    const auto ilegible = [this, &nombre] {
        m_fallo = FalloLectura::Ilegible;
        m_error = QStringLiteral("La tabla %1 no se puede leer: el archivo está dañado.").arg(nombre);
        return std::nullopt;
    };
    MdbTableDef* def = mdb_read_table(entrada);
    if (!def)
        return ilegible();
    struct Liberar
    {
        MdbTableDef* def;
        ~Liberar() { mdb_free_tabledef(def); }
    } liberar {def};
    if (!mapaUtil(def) || !mdb_read_columns(def) || def->num_cols > MDB_MAX_COLS
        || def->columns->len != def->num_cols)
        return ilegible();

    Tabla tabla;
    tabla.nombre = QString::fromUtf8(entrada->object_name);
    QList<int> tipos;
    for (unsigned c = 0; c < def->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
        tabla.columnas.append({QString::fromUtf8(col->name), tipoDe(col->col_type)});
        tipos.append(col->col_type);
    }

    mdb_rewind_table(def);
    const int tamanoPagina = int(mdb->fmt->pg_size);
    MdbField campos[MDB_MAX_COLS];
    while (mdb_fetch_row(def)) {
        // mdb_fetch_row has cracked the row it moved past, on the page in pg_buf; crack it
        // again to see each field's null bit and raw bytes.
        int inicio = 0;
        size_t longitud = 0;
        if (def->cur_row < 1 || mdb_find_row(mdb, int(def->cur_row) - 1, &inicio, &longitud) != 0)
            return ilegible();
        inicio &= kMascaraDesplazamiento;
        if (inicio + qint64(longitud) > tamanoPagina)
            return ilegible();
        std::memset(campos, 0, sizeof campos);
        if (mdb_crack_row(def, inicio, longitud, campos) < 0)
            return ilegible();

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
                return ilegible();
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
            case MDB_MEMO: {
                // Memo texts may live on other pages; libmdb follows them (its text of a memo
                // holds no number, so the locale does not enter).
                char* texto = mdb_col_to_string(mdb, mdb->pg_buf, campo.start, MDB_MEMO, n);
                valor = QString::fromUtf8(texto ? texto : "");
                g_free(texto);
                break;
            }
            default:
                break;
            }
            if (!valor.isValid() && tipo != MDB_OLE && tipoDe(tipo) != TipoColumna::Otro)
                return ilegible(); // a fixed field shorter than its type
            fila.append(valor);
        }
        tabla.filas.append(fila);
    }
    // libmdb ends a table quietly at a page it cannot read: a table that is shorter than its
    // definition says is a damaged file, not a short table.
    if (tabla.filas.size() != qsizetype(def->num_rows))
        return ilegible();
    return tabla;
}

} // namespace corvan::legacy
