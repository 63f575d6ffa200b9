#include "PruebaMaestros.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace corvan::maestros::prueba {

ConfiguracionAparte::ConfiguracionAparte()
{
    qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
}

Bodega::Bodega()
{
    if (dir.isValid())
        path = db::test::newCellar(dir, db);
}

Cajas::Cajas(QMessageBox::StandardButton respuesta) : m_respuesta(respuesta)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &Cajas::revisar);
    m_timer.start();
}

void Cajas::revisar()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* caja = qobject_cast<QMessageBox*>(w);
        if (!caja || !caja->isVisible() || caja->property("respondida").toBool())
            continue;
        caja->setProperty("respondida", true);
        m_vistas.append({caja->icon(), caja->windowTitle(), caja->text(), caja->standardButtons()});
        QAbstractButton* boton = caja->button(m_respuesta);
        if (!boton && caja->buttons().size() == 1)
            boton = caja->buttons().first();
        if (boton)
            boton->click();
        else
            caja->reject();
    }
}

void teclear(QWidget* widget, const QString& texto)
{
    for (const QChar c : texto) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QString capturar(QWidget& ventana, const QString& name)
{
    const QString carpeta = qEnvironmentVariableIsSet("CORVAN_CAPTURAS")
                                ? qEnvironmentVariable("CORVAN_CAPTURAS")
                                : QDir::currentPath();
    const QString path = QDir(carpeta).filePath(name + QStringLiteral(".png"));
    return ventana.grab().save(path) ? path : QString();
}

} // namespace corvan::maestros::prueba
