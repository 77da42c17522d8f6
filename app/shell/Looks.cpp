#include "shell/Looks.h"

#include "vcl/Drawing.h"

#include <iterator>

namespace {

constexpr vcl::TColor LogoBlue = 0xA85F1F; // red 1F, green 5F, blue A8

} // namespace

void PaintRingsiftLogo(vcl::TPicture* Picture, int Size)
{
    const double size = Size;
    vcl::TShapeDrawing drawing(Size, Size);

    // A blue disc with a white ring and the bars of a sound wave inside.
    drawing.FillEllipse(1, 1, size - 2, size - 2, LogoBlue);
    const double inset = size / 8;
    drawing.OutlineEllipse(1 + inset, 1 + inset, size - 2 - 2 * inset, size - 2 - 2 * inset, vcl::clWhite, size / 16);

    const double heights[] = {0.18, 0.34, 0.5, 0.3, 0.42, 0.2};
    const int bars = int(std::size(heights));
    const double barWidth = size / 16;
    const double left = size / 2 - (bars * 2 - 1) * barWidth / 2;
    for (int i = 0; i < bars; ++i) {
        const double height = heights[i] * size;
        drawing.FillRoundRect(left + i * 2 * barWidth, (size - height) / 2, barWidth, height, barWidth / 2,
                              vcl::clWhite);
    }
    drawing.AssignTo(Picture);
}
