/*
 * Paints smoothed ellipses and rounded rectangles onto one pixmap that starts out transparent,
 * then hands that pixmap to a TPicture. Each drawing call opens its own painter and ends it on
 * return, so later shapes land over earlier ones and no painter is still active when the pixmap is
 * handed on.
 */
#include "vcl/Drawing.h"

#include <QPainter>

namespace vcl {

namespace {

// A painter on the pixmap that smooths edges and draws only what it is told.
class ShapePainter : public QPainter {
public:
    explicit ShapePainter(QPixmap& pixmap) : QPainter(&pixmap)
    {
        setRenderHint(QPainter::Antialiasing);
        setPen(Qt::NoPen);
        setBrush(Qt::NoBrush);
    }
};

} // namespace

TShapeDrawing::TShapeDrawing(int Width, int Height) : pixmap_(Width, Height)
{
    pixmap_.fill(Qt::transparent);
}

void TShapeDrawing::FillEllipse(double Left, double Top, double Width, double Height, TColor Color)
{
    ShapePainter painter(pixmap_);
    painter.setBrush(ColorToQt(Color));
    painter.drawEllipse(QRectF(Left, Top, Width, Height));
}

void TShapeDrawing::OutlineEllipse(double Left, double Top, double Width, double Height, TColor Color,
                                   double PenWidth)
{
    ShapePainter painter(pixmap_);
    // The pen is centred on the ellipse's edge: with a PenWidth of 4, the line reaches 2 units
    // outside the rectangle.
    painter.setPen(QPen(ColorToQt(Color), PenWidth));
    painter.drawEllipse(QRectF(Left, Top, Width, Height));
}

void TShapeDrawing::FillRoundRect(double Left, double Top, double Width, double Height, double Radius,
                                  TColor Color)
{
    ShapePainter painter(pixmap_);
    painter.setBrush(ColorToQt(Color));
    painter.drawRoundedRect(QRectF(Left, Top, Width, Height), Radius, Radius);
}

void TShapeDrawing::AssignTo(TPicture* Picture) const
{
    Picture->SetGraphic(pixmap_);
}

} // namespace vcl
