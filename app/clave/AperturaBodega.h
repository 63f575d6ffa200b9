// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the cellar file with the key where it is kept (clave/AlmacenClave.h), as start-up,
// corvan-descarga, corvan-informe and corvan-mkdb all do.
#pragma once

#include <QString>

namespace corvan::db {
class Database;
}

namespace corvan::clave {

// Opens the cellar file at ruta (db::openCellar) with the current key and, when that is not
// its key, with the pending one: a change of key that was stopped leaves a cellar one of the
// two opens. Only while this process holds the cellar's lock (db/BloqueoBodega.h), so that no
// change of key can be under way elsewhere, is it settled: the key that opened it stays as the
// current one and the pending one is cleared, also when the cellar is of an earlier version
// (db::needsUpdate, which is then the cause). False with the cause in baseDatos.lastError(); a
// keyring that cannot be read is SQLITE_AUTH with its sentence.
bool abrirBodega(db::Database& baseDatos, const QString& ruta);

// The notice the About and copies windows show while the open cellar is a file under the
// shipped key; empty otherwise (a server cellar, a key of its own).
QString avisoClaveDeFabrica(const db::Database& baseDatos);

// The current key, for what makes or checks copies of the open cellar; empty when it cannot be
// read (problema, when given, then says why).
QString claveActual(QString* problema = nullptr);

} // namespace corvan::clave
