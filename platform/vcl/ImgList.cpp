#include "vcl/ImgList.h"

namespace vcl {

int TImageList::Add(const QPixmap& image)
{
    images_.push_back(image.scaled(Width, Height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return Count() - 1;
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
