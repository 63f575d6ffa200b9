// SPDX-License-Identifier: GPL-3.0-or-later
// Replays files (or every file of the folders given) through the fuzz harness, as libFuzzer
// would run them, and fails on none: a case that crashes crashes this program, under the test.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano);

int main(int argc, char** argv)
{
    int casos = 0;
    for (int i = 1; i < argc; ++i) {
        const QString ruta = QString::fromLocal8Bit(argv[i]);
        QStringList archivos;
        if (QFileInfo(ruta).isDir()) {
            for (const QString& nombre : QDir(ruta).entryList(QDir::Files, QDir::Name))
                archivos << QDir(ruta).filePath(nombre);
        } else {
            archivos << ruta;
        }
        for (const QString& archivo : archivos) {
            QFile f(archivo);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(archivo));
                return 1;
            }
            const QByteArray bytes = f.readAll();
            std::printf("%s\n", qPrintable(QFileInfo(archivo).fileName()));
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
            ++casos;
        }
    }
    std::printf("%d cases replayed\n", casos);
    return casos > 0 ? 0 : 1;
}
