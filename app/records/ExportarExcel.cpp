// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportarExcel.h"

#include "LibroXlsx.h"
#include "ajustes/Ajustes.h"
#include "shell/Principal.h"
#include "shell/Variables.h"

#include <QAbstractItemModel>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

namespace corvan::records {

namespace {

// Exports a grid's visible columns to a new workbook built from a template, then asks the desktop
// to open it. ExportarExcel gathers the template path, the destination and the current time, and
// hands them to escribirLibroDesdeGrilla, which shows no dialogs and returns its outcome as a
// result. Folder lookup, opening and the CSV dialog go through the function slots of one shared
// EntornoExportacion, so replacing a slot changes later exports.
QString textoCaja(const FalloLibro& fallo)
{
    return fallo.mensaje + QStringLiteral(". Comuníquese con soporte técnico. (") + fallo.codigo
        + QStringLiteral(")");
}

// The cell as the grid gives it for a workbook, or its text.
Celda celdaDe(const QAbstractItemModel& grilla, const QModelIndex& indice)
{
    const QVariant valor = grilla.data(indice, kRolCeldaLibro);
    if (valor.metaType() == QMetaType::fromType<Celda>())
        return valor.value<Celda>();
    return {Celda::Clase::Texto, grilla.data(indice).toString(), {}};
}

} // namespace

EntornoExportacion entornoPorDefecto()
{
    EntornoExportacion e;
    e.plantilla = buscarPlantilla;
    e.carpetaDestino = [] {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    };
    e.abrirLibro = [](const QString& ruta) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(ruta));
    };
    e.elegirCsv = [](QWidget* padre, const QString& propuesto) {
        return QFileDialog::getSaveFileName(padre, QStringLiteral("Guardar como CSV"), propuesto,
                                            QStringLiteral("CSV (*.csv)"));
    };
    return e;
}

EntornoExportacion& entornoExportacion()
{
    // Built on the first call and then kept for the run; callers get a reference, so changes made
    // through it persist.
    static EntornoExportacion entorno = entornoPorDefecto();
    return entorno;
}

QStringList carpetasPlantilla()
{
    const shell::Variables& v = shell::variables();
    QStringList candidatas = {v.carpetaDatos, v.carpetaAplicacion};
#ifdef CORVAN_DATOS_INSTALADOS
    if (!v.carpetaAplicacion.isEmpty())
        candidatas << ajustes::conSeparadorFinal(
            QDir::cleanPath(v.carpetaAplicacion + QStringLiteral(CORVAN_DATOS_INSTALADOS)));
#endif
    QStringList carpetas;
    for (const QString& c : candidatas)
        if (!c.isEmpty() && !carpetas.contains(c))
            carpetas << c;
    return carpetas;
}

QString buscarPlantilla()
{
    const QStringList carpetas = carpetasPlantilla();
    // The name is appended with no separator, so each folder text must already end in one.
    for (const QString& c : carpetas)
        if (QFileInfo::exists(c + QLatin1String(kNombrePlantilla)))
            return c + QLatin1String(kNombrePlantilla);
    // With no template found, a path is still returned, in the first candidate folder, and the
    // missing file is met later by abrirPlantilla.
    return carpetas.isEmpty() ? QString::fromLatin1(kNombrePlantilla)
                              : carpetas.first() + QLatin1String(kNombrePlantilla);
}

QString nombreLibroNuevo(const QString& carpeta, const QString& titulo, const QDateTime& momento)
{
    QString base = titulo.trimmed();
    // A slash would be taken as a folder separator: "Lotes 1/2" becomes "Lotes 1-2".
    base.replace(u'/', u'-');
    if (base.isEmpty())
        base = QStringLiteral("Registros");
    // The time uses dots because Windows does not allow colons in file names.
    base += u' ' + momento.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QDir dir(carpeta);
    QString nombre = dir.filePath(base + QStringLiteral(".xlsx"));
    // An existing book is not overwritten: if "X.xlsx" is taken, "X (2).xlsx" is tried, then "X
    // (3).xlsx".
    for (int n = 2; QFileInfo::exists(nombre); ++n)
        nombre = dir.filePath(QStringLiteral("%1 (%2).xlsx").arg(base).arg(n));
    return nombre;
}

QList<int> columnasVisibles(const QList<int>& anchos)
{
    QList<int> columnas;
    // A width of 0 means a hidden column. The result holds the grid's own column numbers: widths
    // 1000, 0, 500 give 0 and 2.
    for (int c = 0; c < anchos.size(); ++c)
        if (anchos[c] != 0)
            columnas << c;
    return columnas;
}

QString avisoGuardado(const QString& ruta)
{
    const QFileInfo archivo(ruta);
    return QStringLiteral("Guardado %1 en la carpeta %2")
        .arg(archivo.fileName(), QDir::toNativeSeparators(archivo.absolutePath()));
}

void avisarGuardado(QWidget* padre, const QString& titulo, const QString& ruta)
{
    if (!shell::avisarEnPrincipal(padre, avisoGuardado(ruta)))
        QMessageBox::information(padre, titulo, avisoGuardado(ruta));
}

ResultadoExportacion escribirLibroDesdeGrilla(const QAbstractItemModel& grilla, const QList<int>& anchos,
                                              const QString& plantilla, const QString& carpeta,
                                              const QString& titulo, const QDateTime& momento)
{
    ResultadoExportacion r;
    FalloLibro fallo;
    LibroXlsx libro;
    QString archivo;
    // Rule of the opening: every attempt from the start, up to the limit, with no pause.
    bool abierto = false;
    while (!abierto && r.intentos < kIntentosApertura) {
        ++r.intentos;
        if (!QDir().mkpath(carpeta)) {
            fallo = {QString::fromLatin1(paso::kCrearLibro),
                     QStringLiteral("No se puede crear la carpeta %1").arg(QDir::toNativeSeparators(carpeta))};
            continue;
        }
        archivo = nombreLibroNuevo(carpeta, titulo, momento);
        abierto = libro.abrirPlantilla(plantilla, fallo) && libro.crear(archivo, fallo);
    }
    if (!abierto) {
        r.codigo = fallo.codigo;
        r.mensaje = textoCaja(fallo);
        return r;
    }

    const QList<int> columnas = columnasVisibles(anchos);
    const qsizetype filasDatos = grilla.rowCount();
    const FuenteFilas filas = [&](qsizetype fila, std::vector<Celda>& celdas) {
        if (fila > filasDatos)
            return false;
        for (int c : columnas)
            celdas.push_back(fila == 0 ? Celda{Celda::Clase::Texto, grilla.headerData(c, Qt::Horizontal).toString(), {}}
                                       : celdaDe(grilla, grilla.index(int(fila - 1), c)));
        return true;
    };
    if (!libro.escribir(filas, fallo)) {
        r.codigo = fallo.codigo;
        r.mensaje = textoCaja(fallo);
        return r;
    }
    r.hecho = true;
    r.archivo = archivo;
    return r;
}

ResultadoExportacion ExportarExcel(const QAbstractItemModel& grilla, const QList<int>& anchos,
                                   const QString& titulo, QWidget* padre)
{
    const EntornoExportacion& entorno = entornoExportacion();
    ResultadoExportacion r = escribirLibroDesdeGrilla(grilla, anchos, entorno.plantilla(),
                                                      entorno.carpetaDestino(), titulo,
                                                      QDateTime::currentDateTime());
    if (!r.hecho) {
        QMessageBox::critical(padre, QStringLiteral("Error"), r.mensaje);
        return r;
    }
    const QString caja = QStringLiteral("Exportar a Excel");
    if (entorno.abrirLibro(r.archivo)) {
        avisarGuardado(padre, caja, r.archivo);
        return r;
    }
    shell::avisarEnPrincipal(padre, avisoGuardado(r.archivo));
    QMessageBox::information(padre, caja,
                             QStringLiteral("No hay un programa de hojas de cálculo para abrir el libro. "
                                            "El libro se ha guardado en:\n%1")
                                 .arg(QDir::toNativeSeparators(r.archivo)));
    return r;
}

} // namespace corvan::records
