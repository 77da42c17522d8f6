// A picture drawn from a few plain shapes, smoothed, on a transparent
// ground: the program's own artwork, made without a picture file and
// without the toolkit showing through.
#pragma once

#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"

namespace vcl {

class TShapeDrawing {
public:
    TShapeDrawing(int Width, int Height);

    void FillEllipse(double Left, double Top, double Width, double Height, TColor Color);
    void OutlineEllipse(double Left, double Top, double Width, double Height, TColor Color, double PenWidth);
    void FillRoundRect(double Left, double Top, double Width, double Height, double Radius, TColor Color);

    // The drawing becomes the picture's graphic.
    void AssignTo(TPicture* Picture) const;

private:
    QPixmap pixmap_;
};

} // namespace vcl
