// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-mkguia GUIDE.md OUT.html: the user guide from its Markdown text to one HTML page,
// with Qt's own Markdown reader, for the package's documentation folder. Pictures keep their
// relative addresses (capturas/<name>.png beside the page).
#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv)
{
    // A build step: no display is needed or wanted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvan-mkguia GUIDE.md OUT.html\n");
        return 3;
    }
    QFile entrada(QString::fromLocal8Bit(argv[1]));
    if (!entrada.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "corvan-mkguia: cannot read %s\n", argv[1]);
        return 2;
    }
    QTextDocument documento;
    documento.setMarkdown(QString::fromUtf8(entrada.readAll()));
    documento.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Guía del usuario de Corvan"));
    QFile salida(QString::fromLocal8Bit(argv[2]));
    if (!salida.open(QIODevice::WriteOnly | QIODevice::Truncate) || salida.write(documento.toHtml().toUtf8()) < 0) {
        std::fprintf(stderr, "corvan-mkguia: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
