#include "shell/Looks.h"

#include <QPainter>

#include <iterator>

QPixmap RingsiftLogo(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // A blue disc with a white ring and the bars of a sound wave inside.
    const QRectF disc(1, 1, size - 2, size - 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1F, 0x5F, 0xA8));
    painter.drawEllipse(disc);
    painter.setPen(QPen(Qt::white, size / 16.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc.adjusted(size / 8.0, size / 8.0, -size / 8.0, -size / 8.0));

    const double heights[] = {0.18, 0.34, 0.5, 0.3, 0.42, 0.2};
    const int bars = int(std::size(heights));
    const double barWidth = size / 16.0;
    const double left = size / 2.0 - (bars * 2 - 1) * barWidth / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (int i = 0; i < bars; ++i) {
        const double height = heights[i] * size;
        painter.drawRoundedRect(QRectF(left + i * 2 * barWidth, (size - height) / 2, barWidth, height),
                                barWidth / 2, barWidth / 2);
    }
    return pixmap;
}
