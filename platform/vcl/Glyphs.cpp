#include "vcl/Glyphs.h"

#include <QApplication>
#include <QPainter>
#include <QPolygonF>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace vcl {

namespace {

void drawEllipsis(QPainter& painter, double size)
{
    const double dot = std::max(2.0, std::round(size / 8));
    const double gap = dot;
    const double left = (size - 3 * dot - 2 * gap) / 2;
    const double top = size - 2 * dot - std::round(size / 8); // on the baseline, as typed dots sit
    for (int i = 0; i < 3; ++i)
        painter.drawRect(QRectF(std::round(left + i * (dot + gap)), top, dot, dot));
}

// Three quarters of a circle clockwise from the top, with the arrow head
// at its end pointing on.
void drawRefresh(QPainter& painter, double size)
{
    const double pen = std::max(1.5, size / 9);
    const QRectF circle(size * 0.2, size * 0.2, size * 0.6, size * 0.6);
    QPen stroke(painter.brush().color(), pen, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(circle, 90 * 16, -270 * 16);
    // The arc ends at the left, heading up.
    const double x = circle.left(), y = circle.center().y();
    const double head = size * 0.22;
    painter.setPen(Qt::NoPen);
    painter.setBrush(stroke.color());
    painter.drawPolygon(QPolygonF({{x - head, y + head * 0.1}, {x + head, y + head * 0.1}, {x, y - head}}));
}

} // namespace

QPixmap StandardGlyph(TStandardGlyph Glyph, int Size)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QApplication::palette().color(QPalette::ButtonText));
    switch (Glyph) {
    case TStandardGlyph::Ellipsis: drawEllipsis(painter, Size); break;
    case TStandardGlyph::Refresh: drawRefresh(painter, Size); break;
    }
    return pixmap;
}

} // namespace vcl
