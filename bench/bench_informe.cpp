// SPDX-License-Identifier: GPL-3.0-or-later
// The sulphiting register report on 100,000 applications: our PDF (two reads of the cellar,
// the layout, page numbers, the fingerprint) beside a bare QPdfWriter drawing the same lines
// from memory with no layout, and the peak memory of corvan-informe at 10,000 and 100,000
// applications, each run in a process of its own.
//
// Prints "pdf ratio" = bare time / ours (goal: at least 0.5) and "memory ratio" = peak at
// 100,000 / peak at 10,000 (goal: at most 1.2).
#include "db/Consultas.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "ajustes/Ajustes.h"
#include "shell/Formatos.h"
#include "sulfitado/InformeSulfitado.h"

#include <corvan/CorvanComm.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvan;

namespace {

constexpr int kAplicaciones = 100000;

[[noreturn]] void fallar(const QString& que)
{
    std::fprintf(stderr, "bench_informe: %s\n", qPrintable(que));
    std::exit(1);
}

// A cellar of n applications in March 2011: the three kinds, 200 lot and barrel codes, 16
// operators, 20 downloads.
QString bodega(const QString& carpeta, int n)
{
    QDir().mkpath(carpeta);
    const QString ruta = QDir(carpeta).filePath(QString::fromLatin1(db::kDatabaseFileName));
    db::Database base;
    if (!db::createCellar(base, ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(base.lastError().toString());
    db::Transaction tx(base);
    std::int64_t equipo = 0;
    QList<std::int64_t> descargas;
    if (!db::insertEquipo(base, QStringLiteral("2024-07"), equipo))
        fallar(base.lastError().toString());
    for (int d = 0; d < 20; ++d) {
        std::int64_t id = 0;
        if (!db::insertDescarga(base, equipo, QDateTime(QDate(2011, 4, 1), QTime(d, 0), Qt::UTC), id))
            fallar(base.lastError().toString());
        descargas << id;
    }
    const QDateTime inicio(QDate(2011, 3, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < n; ++i) {
        db::Aplicacion a;
        a.tabla = i % 5 == 0 ? db::TablaDetalle::Dosis : i % 2 ? db::TablaDetalle::Lotes : db::TablaDetalle::Individual;
        a.idDescarga = descargas[i % descargas.size()];
        a.dosis = float(10 + i % 150) / 10.0f;
        a.idOp = std::uint8_t(i % 16);
        a.fecha = inicio.addSecs(qint64(i) * (30LL * 86400 / n));
        a.modo = std::uint8_t(1 + i % 3);
        if (a.tabla != db::TablaDetalle::Dosis)
            a.codigo = QStringLiteral("%1").arg(i % 200, 10, 10, QLatin1Char('0'));
        if (!db::insertAplicacion(base, a))
            fallar(base.lastError().toString());
    }
    if (!tx.commit())
        fallar(base.lastError().toString());
    return ruta;
}

const sulfitado::PeticionInforme kMarzo{QDate(2011, 3, 1), QDate(2011, 3, 31), {1, 2, 3}};

double nuestro(const QString& ruta, const QString& pdf)
{
    db::Database base;
    if (!db::openCellar(base, ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(base.lastError().toString());
    QElapsedTimer reloj;
    reloj.start();
    const auto r = sulfitado::escribirPdf(base, kMarzo, QDateTime(QDate(2011, 4, 2), QTime(8, 0), Qt::UTC), pdf);
    const double ms = double(reloj.nsecsElapsed()) / 1e6;
    if (!r.hecho)
        fallar(r.mensaje);
    std::printf("ours: %lld applications, %d pages, %.1f ms, %lld bytes\n", static_cast<long long>(r.aplicaciones),
                r.paginas, ms, static_cast<long long>(QFileInfo(pdf).size()));
    return ms;
}

// The same number of lines of six cells each, drawn at fixed places from memory.
double desnudo(const QString& pdf, int lineas)
{
    std::vector<std::array<QString, 6>> textos;
    textos.reserve(std::size_t(lineas));
    const QDateTime inicio(QDate(2011, 3, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < lineas; ++i)
        textos.push_back({shell::textoFechaHora(inicio.addSecs(i * 25)), shell::textoDosis(float(10 + i % 150) / 10.0f),
                          QString::number(i % 16), QString(), QStringLiteral("2024-07"),
                          shell::textoFechaHora(QDateTime(QDate(2011, 4, 1), QTime(i % 20, 0), Qt::UTC))});
    QElapsedTimer reloj;
    reloj.start();
    QPdfWriter escritor(pdf);
    escritor.setPageSize(QPageSize(QPageSize::A4));
    escritor.setResolution(300);
    QPainter pintor(&escritor);
    QFont letra(QStringLiteral("DejaVu Sans"), 8);
    letra.setStyleStrategy(QFont::PreferNoShaping);
    pintor.setFont(letra);
    const double alto = QFontMetricsF(letra, &escritor).lineSpacing() * 1.25;
    const int porPagina = int(escritor.height() / alto) - 4;
    const double ancho = escritor.width();
    for (int i = 0; i < lineas; ++i) {
        if (i > 0 && i % porPagina == 0)
            escritor.newPage();
        const double y = alto * (i % porPagina + 2);
        for (int c = 0; c < 6; ++c)
            pintor.drawText(QRectF(ancho * c / 6, y, ancho / 6, alto), Qt::AlignLeft | Qt::AlignVCenter,
                            textos[std::size_t(i)][std::size_t(c)]);
    }
    pintor.end();
    const double ms = double(reloj.nsecsElapsed()) / 1e6;
    std::printf("bare QPdfWriter: %d lines, %.1f ms\n", lineas, ms);
    return ms;
}

// corvan-informe on the cellar of carpeta, in a process of its own: its peak resident memory.
double picoHerramienta(const QString& programa, const QString& carpeta, const QString& pdf)
{
    {
        QSettings ajustes(corvan::settingsFile(), QSettings::IniFormat);
        ajustes.setValue(QLatin1String(corvan::ajustes::kCarpetaDatos), carpeta);
    }
    const QByteArray prog = QFile::encodeName(programa), salida = QFile::encodeName(pdf);
    const pid_t pid = fork();
    if (pid == 0) {
        const int nulo = ::open("/dev/null", O_WRONLY);
        ::dup2(nulo, STDOUT_FILENO);
        execl(prog.constData(), prog.constData(), "--desde", "2011-03-01", "--hasta", "2011-03-31", salida.constData(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int estado = 0;
    rusage uso{};
    if (pid < 0 || wait4(pid, &estado, 0, &uso) != pid || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        fallar(QStringLiteral("corvan-informe failed"));
    std::printf("corvan-informe on %s: %lld bytes\n", qPrintable(QFileInfo(carpeta).fileName()),
                static_cast<long long>(QFileInfo(pdf).size()));
    return double(uso.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        fallar(QStringLiteral("no temporary folder"));
    // A settings file of the benchmark's own, for corvan-informe.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("ajustes"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString grande = dir.filePath(QStringLiteral("grande"));
    const QString pequena = dir.filePath(QStringLiteral("pequena"));
    const QString ruta = bodega(grande, kAplicaciones);
    bodega(pequena, kAplicaciones / 10);

    const double ours = nuestro(ruta, dir.filePath(QStringLiteral("nuestro.pdf")));
    const double bare = desnudo(dir.filePath(QStringLiteral("desnudo.pdf")), kAplicaciones);
    std::printf("pdf ratio %.2f\n", bare / ours);

    const QString programa = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvan-informe"));
    const double pico10k = picoHerramienta(programa, pequena, dir.filePath(QStringLiteral("10k.pdf")));
    const double pico100k = picoHerramienta(programa, grande, dir.filePath(QStringLiteral("100k.pdf")));
    std::printf("corvan-informe peak memory: %.1f MiB at %d, %.1f MiB at %d\n", pico10k, kAplicaciones / 10, pico100k,
                kAplicaciones);
    std::printf("memory ratio %.2f\n", pico100k / pico10k);
    return 0;
}
