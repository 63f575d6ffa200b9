// The program's settings, kept in the Corvan settings file that the device link library also
// reads (its port key lives there): a per-user INI file, created readable by its owner only,
// since it holds the database password.
//
//   BaseDatos/Carpeta   folder of the cellar database Corvan.db; a relative folder counts from
//                       the program's folder; default: the program's folder (see carpetaDatos)
//   BaseDatos/Clave     the database password; default: the shipped database's password.
//                       Read only to open the database: never logged, shown or kept.
//   AcercaDe/Credito    the About window's credit line, naming the program's developer
//   AcercaDe/Soporte    the About window's support contact (an e-mail address)
//   AcercaDe/Web        the About window's web address
#pragma once

#include <QString>

namespace corvan::shell::ajustes {

inline constexpr char kCarpetaDatos[] = "BaseDatos/Carpeta";
inline constexpr char kClave[] = "BaseDatos/Clave";
// The cellar on a PostgreSQL server: a libpq connection string or URI (empty: the file), and
// the server's password (empty: libpq's password file, ~/.pgpass or PGPASSFILE).
inline constexpr char kServidor[] = "BaseDatos/Servidor";
inline constexpr char kClaveServidor[] = "BaseDatos/ClaveServidor";
inline constexpr char kCredito[] = "AcercaDe/Credito";
inline constexpr char kSoporte[] = "AcercaDe/Soporte";
inline constexpr char kWeb[] = "AcercaDe/Web";

inline constexpr char kCreditoPorDefecto[] = "Software Corvan";

// The folder always ends in "/"; a root folder gets no second one.
QString conSeparadorFinal(const QString& carpeta);

// The folder of the program file, ending in "/".
QString carpetaPrograma();

// The folder of the cellar database, ending in "/". Unset or blank: the program's folder;
// but an installed program, whose folder holds no Corvan.db, finds the shipped one in the
// installation's data folder.
QString carpetaDatos();
// The same, for a program whose folder is programa (ending in "/").
QString carpetaDatos(const QString& programa);

QString claveBaseDatos();
// BaseDatos/Servidor, trimmed; empty when the cellar is the file.
QString servidorBaseDatos();
// BaseDatos/ClaveServidor, as it is (never the file's key or its default).
QString claveServidor();

struct TextosAcercaDe
{
    QString credito;
    QString soporte;
    QString web;
};
TextosAcercaDe textosAcercaDe();

} // namespace corvan::shell::ajustes
