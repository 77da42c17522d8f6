/*
 * Stores pixmaps scaled to fit the list's size when added, and hands them out as icons by index.
 * Masked bitmaps are made transparent first and then take the same path.
 */
#include "vcl/ImgList.h"

namespace vcl {

int TImageList::Add(const QPixmap& image)
{
    // Proportions are kept: 32 by 16 becomes 16 by 8 in a 16 by 16 list.
    images_.push_back(image.scaled(Width, Height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return Count() - 1;
}

int TImageList::AddMasked(TBitmap* Image, TColor MaskColor)
{
    QImage image = Image->ToQt().convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison.
    const QRgb masked = ColorToQt(MaskColor).rgb() & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & RGB_MASK) == masked)
                row[x] = 0;
    }
    return Add(QPixmap::fromImage(image));
}

QIcon TImageList::Icon(int Index) const
{
    if (Index < 0 || Index >= Count())
        return QIcon();
    return QIcon(images_[size_t(Index)]);
}

RTL_PUBLISHED(TImageList, "ImgList")
{
    p.Property("Width", &TImageList::Width, &TImageList::Width).Default(16);
    p.Property("Height", &TImageList::Height, &TImageList::Height).Default(16);
}

} // namespace vcl
