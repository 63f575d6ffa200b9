// SPDX-License-Identifier: GPL-3.0-or-later
// The user guide (docs/guia.md, built to HTML with its screenshots): where the program finds
// it and how it is shown. It always opens in a window of the program's own, since a desktop
// opener reports success as soon as it starts, whether or not a browser ever shows the page;
// that window's button hands it to the desktop's browser through a replaceable function, so
// that tests see which address would be opened without starting a browser.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class QPushButton;
class QTextBrowser;
class QWidget;

namespace corvan::shell {

// The guide's file for a program whose folder is programa (ending in "/"): guia/guia.html
// beside a built program, or the installation's documentation folder. Empty when neither
// exists.
QString rutaGuia(const QString& programa);

// Opens an address in the desktop's browser; false when it could not.
using AbridorGuia = std::function<bool(const QUrl& direccion)>;
// Replaces the opening (an empty function restores the desktop's).
void ponerAbridorGuia(AbridorGuia abridor);

// The guide's window: the guide in a text browser (objectName "Guia") and a button
// ("cmdNavegador") that opens it in the desktop's browser, with a box naming the file when
// that fails.
class VentanaGuia : public QDialog
{
    Q_OBJECT

public:
    VentanaGuia(const QString& ruta, QWidget* padre);
    ~VentanaGuia() override;

private:
    void abrirEnNavegador();

    QString m_ruta;
    QTextBrowser* m_texto;     // Guia
    QPushButton* m_navegador;  // cmdNavegador
};

// Opens the guide of this program in its window, window-modal over padre and deleted when
// closed; a missing guide is an information box over padre that says where it was looked for
// (and no window: nullptr).
VentanaGuia* abrirGuia(QWidget* padre);

} // namespace corvan::shell
