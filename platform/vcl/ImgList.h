// TImageList: a numbered list of equally sized images for menus, actions
// and tool bars.
#pragma once

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

#include <QIcon>
#include <QPixmap>

#include <vector>

namespace vcl {

class TImageList : public TComponent {
    RTL_CLASS(TImageList, TComponent)
public:
    explicit TImageList(TComponent* AOwner) : TComponent(AOwner) {}

    int Width = 16;
    int Height = 16;
    int Count() const { return int(images_.size()); }
    // Returns the new image's index.
    int Add(const QPixmap& image);
    // Adds the bitmap with the pixels of maskColor left out; the new
    // image's index. The bitmap stays the caller's.
    int AddMasked(TBitmap* Image, TColor MaskColor);
    void Clear() { images_.clear(); }
    // The image, or a null icon outside the list.
    QIcon Icon(int Index) const;

private:
    std::vector<QPixmap> images_;
};

} // namespace vcl
