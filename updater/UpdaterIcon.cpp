// UpdaterIcon: the product's SVG icon rendered at the usual sizes.
#include "UpdaterIcon.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The icon is built once, on the first call, and the same QIcon is returned after that. If the
// resource cannot be opened or is not a valid SVG, the cached icon stays empty for the rest of the
// run.
QIcon UpdaterIcon()
{
    static const QIcon icon = [] {
        QIcon made;
        QFile file(QStringLiteral(":/updater/vantor.svg"));
        if (!file.open(QIODevice::ReadOnly))
            return made;
        QSvgRenderer renderer(file.readAll());
        if (!renderer.isValid())
            return made;
        // Each size gets its own pixmap on a transparent fill, so QIcon can choose the nearest
        // size instead of scaling one image.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, size, size));
            painter.end();
            made.addPixmap(pixmap);
        }
        return made;
    }();
    return icon;
}
