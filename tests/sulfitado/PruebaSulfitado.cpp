// SPDX-License-Identifier: GPL-3.0-or-later
#include "PruebaSulfitado.h"

#include "db/ConsultasProgramacion.h"

#include <QProcess>
#include <QRegularExpression>

namespace corvan::testing {

BodegaSulfitado::BodegaSulfitado()
{
    if (!dir.isValid())
        return;
    const QString ruta = newCellar(dir, db);
    if (ruta.isEmpty())
        return;
    marzo = addDownload(db, QStringLiteral("1234-56"), dt("2009-03-15 10:00:00"));
    abril = addDownload(db, QStringLiteral("9999-01"), dt("2009-04-02 09:00:00"));
    // Who stored the April download; the March one was stored before that was kept.
    if (!db.exec(QStringLiteral("UPDATE Descargas SET PC = 'OFICINA', UsuarioPC = 'ana' WHERE ID = %1").arg(abril)))
        return;
    std::int64_t id = 0, retirado = 0;
    const bool maestros = db::guardarPropietario(db, QStringLiteral("Bodegas Peñafiel"), QStringLiteral("María Núñez"))
        && db::guardarNombresOperadores(db, {QString(), QStringLiteral("José Muñoz"), QStringLiteral("Ana O'Neill")})
        && db::insertLote(db, QStringLiteral("AÑEJO"), 10, id) && db::insertLote(db, QStringLiteral("LOTE'A"), 10, id)
        && db::insertLote(db, QStringLiteral("VIEJO"), 10, retirado) && db::retireLote(db, retirado)
        && db::insertLote(db, QStringLiteral("REHECHO"), 10, retirado) && db::retireLote(db, retirado)
        && db::insertLote(db, QStringLiteral("REHECHO"), 12, id)
        && db::insertBarrica(db, QStringLiteral("0000000001"), id)
        && db::insertBarrica(db, QStringLiteral("0000000002"), retirado) && db::retireBarrica(db, retirado);
    if (!maestros)
        return;
    constexpr auto D = TablaDetalle::Dosis;
    constexpr auto L = TablaDetalle::Lotes;
    constexpr auto I = TablaDetalle::Individual;
    const QList<db::Aplicacion> filas = {
        aplicacion(D, marzo, 9.9f, 1, "2009-02-28 23:59:59", 1),
        aplicacion(D, marzo, 12.3f, 2, "2009-03-10 08:00:00", 1),
        aplicacion(D, marzo, 2.5f, 1, "2009-03-01 00:00:00", 1),
        aplicacion(L, marzo, 3.0f, 1, "2009-03-05 10:00:00", 1, QStringLiteral("LOTE'A")),
        aplicacion(L, abril, 4.5f, 2, "2009-03-31 23:59:59", 1, QStringLiteral("LOTE'A")),
        aplicacion(L, abril, 1.0f, 1, "2009-04-01 00:00:00", 1, QStringLiteral("LOTE'A")),
        aplicacion(L, marzo, 5.0f, 3, "2009-03-02 10:00:00", 1, QStringLiteral("AÑEJO")),
        aplicacion(L, marzo, 2.0f, 1, "2009-03-03 10:00:00", 1, QStringLiteral("VIEJO")),
        aplicacion(L, marzo, 1.5f, 1, "2009-03-03 11:00:00", 1, QStringLiteral("REHECHO")),
        aplicacion(I, marzo, 1.5f, 2, "2009-03-04 10:00:00", 1, QStringLiteral("0000000002")),
        aplicacion(I, marzo, 7.0f, 1, "2009-03-06 10:00:00", 2, QStringLiteral("0000000001")),
        aplicacion(I, abril, 7.5f, 1, "2009-03-06 10:00:00", 2, QStringLiteral("0000000001")),
        aplicacion(D, abril, 100.0f, 2, "2009-03-20 12:00:00", 3),
    };
    for (const db::Aplicacion& a : filas)
        if (!db::insertAplicacion(db, a))
            return;
    path = ruta;
}

QStringList textoPdf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                          QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("pdftotext failed: %s", p.readAllStandardError().constData());
        return {};
    }
    QStringList lineas;
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    for (QString l : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        l = l.replace(blancos, QStringLiteral(" ")).trimmed();
        if (!l.isEmpty())
            lineas << l;
    }
    return lineas;
}

int paginasPdf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    static const QRegularExpression paginas(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const auto m = paginas.match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace corvan::testing
