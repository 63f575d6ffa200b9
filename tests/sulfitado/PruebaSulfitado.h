// SPDX-License-Identifier: GPL-3.0-or-later
// What the sulphiting report and due list tests share: a small cellar with applications of every
// kind in March and April 2009, with accents and an apostrophe in its codes and names, a retired
// lot and barrel and a lot retired and made again; and the PDF read back by poppler's pdftotext
// and pdfinfo.
#pragma once

#include "CellarFixture.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

namespace corvan::testing {

struct BodegaSulfitado
{
    QTemporaryDir dir;
    db::Database db;
    QString path;      // the file, or the server's connection string
    std::int64_t marzo = 0, abril = 0;

    BodegaSulfitado();
    bool lista() const { return !path.isEmpty(); }
};

// The PDF's text by pdftotext -layout, each line with its runs of blanks made one and trimmed;
// empty lines left out. An empty list when pdftotext fails.
QStringList textoPdf(const QString& pdf);
// The page count pdfinfo reads; -1 when it fails.
int paginasPdf(const QString& pdf);

} // namespace corvan::testing
