// SPDX-License-Identifier: GPL-3.0-or-later
// The Spanish texts of Qt's own windows and controls, for the whole program: Qt's translation
// (qtbase_es, so that standard buttons read "Sí" and "No"), and our own texts for what Debian's
// file leaves in English: the kinds Qt's file icon provider gives the file dialogs' "Tipo"
// column ("Carpeta", not "Folder").
#pragma once

namespace corvan::shell {

// Installs both translations into the application; once per process, from the GUI thread,
// after the QApplication exists (before it: nothing).
void cargarTraducciones();

} // namespace corvan::shell
