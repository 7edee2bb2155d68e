/*
 * Paints the window icon in memory, so no image resource has to be loaded.
 */
#include "app/appicon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon appIcon()
{
    // QPainter cannot paint on an indexed image, so the drawing is done in full colour and the
    // palette reduction comes last.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(224, 224, 224));
    for (const QPoint star : {QPoint(3, 4), QPoint(27, 6), QPoint(6, 26), QPoint(25, 27), QPoint(15, 2)})
        painter.drawPoint(star);
    // Two wing panels and the cockpit ball between them.
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.setBrush(QColor(64, 64, 64));
    painter.drawRect(4, 8, 4, 16);
    painter.drawRect(24, 8, 4, 16);
    painter.drawLine(8, 16, 24, 16);
    painter.setBrush(QColor(0, 128, 0));
    painter.setPen(QPen(QColor(0, 200, 0), 1));
    painter.drawEllipse(QPointF(16, 16), 5, 5);
    // The painter must finish before the image is read for the conversion below.
    painter.end();
    // Reduced to 256 colours, as the icon is designed.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    return QIcon(QPixmap::fromImage(indexed));
}
