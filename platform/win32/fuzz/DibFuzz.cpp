// Any bytes as the image of a bitmap resource, of an icon resource and as
// an icon group. Nothing may crash or hang, and a decoded image holds the
// rows its size asks for.
#include "win32/Dib.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace win32;

namespace {

bool whole(const dib::Raster& raster)
{
    return raster.width > 0 && raster.height > 0 && raster.width <= dib::kMaxSide && raster.height <= dib::kMaxSide
        && raster.bits.size() == size_t(raster.Stride()) * size_t(raster.height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy sized exactly, so that any read past the image is caught.
    const std::vector<BYTE> bytes(data, data + size);
    for (const bool icon : {false, true}) {
        auto image = dib::DecodeDib(bytes, icon);
        if (!image)
            continue;
        if (!whole(image->color) || image->mask.has_value() != icon
            || (icon && (!whole(*image->mask) || image->mask->width != image->color.width)))
            std::abort();
        if (icon)
            dib::ApplyMask(*image);
    }
    for (const dib::GroupEntry& entry : dib::ReadGroup(bytes))
        if (entry.width < 1 || entry.width > 256 || entry.height < 1 || entry.height > 256)
            std::abort();
    return 0;
}
