#include "packs/grid/SortArrows.h"

#include "vcl/ImgList.h"

#include <QPainter>
#include <QPolygonF>

namespace grid {

namespace {

// A filled triangle in the middle of the image, a little smaller than it
// so it sits beside the title text without touching the column lines.
QPixmap arrow(int width, int height, bool up)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x40, 0x40, 0x40));
    const double left = width * 0.2, right = width * 0.8;
    const double top = height * 0.3, bottom = height * 0.7;
    const double middle = width / 2.0;
    const QPolygonF triangle = up ? QPolygonF({{left, bottom}, {right, bottom}, {middle, top}})
                                  : QPolygonF({{left, top}, {right, top}, {middle, bottom}});
    painter.drawPolygon(triangle);
    return pixmap;
}

} // namespace

void AddSortArrowImages(vcl::TImageList& images)
{
    images.Add(arrow(images.Width, images.Height, true));
    images.Add(arrow(images.Width, images.Height, false));
}

} // namespace grid
