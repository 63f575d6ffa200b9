// SPDX-License-Identifier: GPL-3.0-or-later
// Detects a Corvan through the installed library and prints its identity and version.
#include <corvan/CorvanComm.h>

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CorvanComm corvan;
    if (!corvan.CORVAN_DETECT()) {
        const std::uint8_t code = corvan.CODIGO_ERROR();
        std::printf("no device: %d %s\n", code, qPrintable(corvan.DESCRIPTOR_ERROR(code)));
        return 1;
    }
    const QString id = corvan.GET_ID();
    const QString version = corvan.GET_VER();
    std::printf("Corvan: %s %s\n", qPrintable(id), qPrintable(version));
    return 0;
}
