// SPDX-License-Identifier: GPL-3.0-or-later
// The program's settings, kept in the Corvan settings file that the device link library also
// reads (its port key lives there): a per-user INI file, created readable by its owner only,
// since it holds the database password.
//
//   BaseDatos/Carpeta   folder of the cellar database Corvan.db; a relative folder counts from
//                       the program's folder; default: the program's folder (see carpetaDatos)
//   BaseDatos/Copias    folder of the cellar's backups; a relative folder counts from the
//                       database's folder; default: copias/ beside the database
//   BaseDatos/CopiasGuardadas  how many copies of each kind are kept (before an import,
//                       daily, before a restore); default 30
//   BaseDatos/CopiasFuera  a second folder every copy is also written to, off this PC's disk
//                       (a USB disk, a network share); a relative folder counts from the
//                       database's folder; default empty: none
//   BaseDatos/Clave     the database password, when the settings file keeps it (see
//                       clave/AlmacenClave.h, which every reader of the key goes through);
//                       default: the shipped database's password. Never logged, shown or kept.
//   AcercaDe/Credito    the About window's credit line, naming the program's developer
//   AcercaDe/Soporte    the About window's support contact (an e-mail address)
//   AcercaDe/Web        the About window's web address
#pragma once

#include <QString>

namespace corvan::ajustes {

inline constexpr char kCarpetaDatos[] = "BaseDatos/Carpeta";
inline constexpr char kClave[] = "BaseDatos/Clave";
inline constexpr char kCopias[] = "BaseDatos/Copias";
inline constexpr char kCopiasGuardadas[] = "BaseDatos/CopiasGuardadas";
inline constexpr char kCopiasFuera[] = "BaseDatos/CopiasFuera";
inline constexpr int kCopiasGuardadasPorDefecto = 30;
// The cellar on a PostgreSQL server: a libpq connection string or URI (empty: the file), and
// the server's password (empty: libpq's password file, ~/.pgpass or PGPASSFILE).
inline constexpr char kServidor[] = "BaseDatos/Servidor";
inline constexpr char kClaveServidor[] = "BaseDatos/ClaveServidor";
// The most seconds the PC waits for the server's answer to one statement.
inline constexpr char kEsperaServidor[] = "BaseDatos/EsperaServidor";
// Written by the program once it has opened a server cellar: the server as the database layer
// names it (user@host:port/database, never a password).
inline constexpr char kServidorUsado[] = "BaseDatos/ServidorUsado";
inline constexpr char kCredito[] = "AcercaDe/Credito";
inline constexpr char kSoporte[] = "AcercaDe/Soporte";
inline constexpr char kWeb[] = "AcercaDe/Web";

inline constexpr char kCreditoPorDefecto[] = "Software Corvan";

// The folder always ends in "/"; a root folder gets no second one.
QString conSeparadorFinal(const QString& carpeta);

// The folder of the program file, ending in "/".
QString carpetaPrograma();

// The folder of the cellar database, ending in "/". Unset or blank: the program's folder when
// it holds Corvan.db (a build, or a program copied into a folder of its own); otherwise the
// user's data folder (carpetaUsuario), where the first start of an installed program puts its
// copy of the shipped database; otherwise the program's folder.
QString carpetaDatos();
// The same, for a program whose folder is programa (ending in "/").
QString carpetaDatos(const QString& programa);

// The user's own data folder, ~/.local/share/Corvan/ ($XDG_DATA_HOME/Corvan/).
QString carpetaUsuario();
// The shipped database of an installed program whose folder is programa; empty when there is
// none.
QString baseDatosDeFabrica(const QString& programa);
// The first start of a user of an installed program: with no BaseDatos/Carpeta setting and no
// database in the default places, copies the shipped database into the user's data folder
// (a system-wide installation folder cannot be written), readable by its owner only. Never
// replaces a database, and never acts on a configured folder (one that is missing, such as an
// unmounted disk, must be reported, not replaced by a new cellar), nor on a PC set up for a
// server cellar (BaseDatos/Servidor, or BaseDatos/ServidorUsado). False when the copy was due
// and failed.
bool copiarBaseDatosDeFabrica(const QString& programa);

// BaseDatos/Clave as the settings file holds it (the shipped key when empty), for
// clave/AlmacenClave.h alone: the key may be kept in the keyring instead.
QString claveBaseDatos();
// BaseDatos/Servidor, trimmed; empty when the cellar is the file.
QString servidorBaseDatos();
// BaseDatos/ClaveServidor, as it is (never the file's key or its default).
QString claveServidor();
// BaseDatos/EsperaServidor, from 1 to 60 s; unset or not a whole number in that range: 60.
int esperaServidor();
// A PC that has worked on a server cellar remembers it, so that a BaseDatos/Servidor setting
// that goes missing is told instead of quietly opening a local cellar.
void recordarServidorUsado(const QString& servidor);
// When BaseDatos/Servidor is not set but this PC has worked on a server cellar: what to tell the
// user (empty otherwise, and whenever BaseDatos/Servidor is set).
QString servidorOlvidado();

// The backups' folder for a database in carpetaBaseDatos, ending in "/".
QString carpetaCopias(const QString& carpetaBaseDatos);
// The second copies' folder, off this PC, ending in "/"; empty when none is set.
QString carpetaCopiasFuera(const QString& carpetaBaseDatos);
// At least 1; a value that is not a whole number reads as the default.
int copiasGuardadas();

struct TextosAcercaDe
{
    QString credito;
    QString soporte;
    QString web;
};
TextosAcercaDe textosAcercaDe();

} // namespace corvan::ajustes
