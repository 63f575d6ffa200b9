// SPDX-License-Identifier: GPL-3.0-or-later
#include "Traducciones.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>

namespace corvan::shell {

namespace {

struct Texto
{
    const char* contexto;
    const char* original;
    const char* espanol;
};

// The texts of Qt's own that qtbase_es lacks, and that our windows show.
constexpr Texto kTextosPropios[] = {
    {"QAbstractFileIconProvider", "Folder", "Carpeta"},
    {"QAbstractFileIconProvider", "Drive", "Unidad"},
    {"QAbstractFileIconProvider", "Unknown", "Desconocido"},
};

// Answers only its own texts: for any other, an empty text sends Qt on to the next translator.
class TextosPropios : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* contexto, const char* original, const char* /*desambiguacion*/,
                      int /*n*/) const override
    {
        if (!contexto || !original)
            return {};
        for (const Texto& t : kTextosPropios)
            if (std::strcmp(t.contexto, contexto) == 0 && std::strcmp(t.original, original) == 0)
                return QString::fromUtf8(t.espanol);
        return {};
    }
};

} // namespace

void cargarTraducciones()
{
    static bool cargadas = false;
    if (cargadas || !QCoreApplication::instance())
        return;
    cargadas = true;
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // Installed last, so asked first; it passes on every text it does not have.
    QCoreApplication::installTranslator(new TextosPropios(QCoreApplication::instance()));
}

} // namespace corvan::shell
