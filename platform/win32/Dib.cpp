/*
 * Turns the bytes of bitmap and icon resources into 32-bit, bottom-up pixel rows. ReadGroup ranks
 * the images an icon group lists, DecodeDib decodes one image and, for an icon, its mask, and
 * ApplyMask then writes the mask into the alpha bytes. Malformed input gives an empty result.
 */
#include "win32/Dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace win32::dib {

namespace {

uint32_t Read16(const BYTE* p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t Read32(const BYTE* p) { return Read16(p) | Read16(p + 2) << 16; }

// The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
bool MaskBit(const Raster& mask, int x, int row)
{
    return (mask.bits[size_t(mask.Stride()) * size_t(row) + size_t(x) / 8] >> (7 - x % 8)) & 1;
}

} // namespace

std::optional<Dib> DecodeDib(std::span<const BYTE> data, bool icon)
{
    // The fixed fields read below all lie within these 40 bytes.
    if (data.size() < 40)
        return std::nullopt;
    const uint32_t headerSize = Read32(data.data());
    const int32_t width = int32_t(Read32(data.data() + 4));
    int64_t height = int32_t(Read32(data.data() + 8));
    const uint32_t bitCount = Read16(data.data() + 14);
    const uint32_t compression = Read32(data.data() + 16);
    const uint32_t colorsUsed = Read32(data.data() + 32);
    const bool topDown = height < 0 && !icon;
    if (topDown)
        height = -height;
    // The stored height counts colour and mask rows together, so 64 means a 32-pixel icon. A
    // negative icon height stays negative or becomes 0 and is refused below.
    if (icon)
        height /= 2;
    // Keeping headerSize within the data also keeps the later data.size() - at from wrapping
    // round.
    if (headerSize < 40 || headerSize > data.size() || compression != 0 || width <= 0 || height <= 0
        || width > kMaxSide || height > kMaxSide)
        return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return std::nullopt;

    size_t at = headerSize;
    std::vector<uint32_t> palette;
    if (bitCount <= 8) {
        // A count of 0 means the full table, such as 16 colours for 4 bits.
        const uint32_t colors = colorsUsed ? colorsUsed : 1u << bitCount;
        if (colors > 1u << bitCount || data.size() - at < size_t(colors) * 4)
            return std::nullopt;
        for (uint32_t i = 0; i < colors; ++i, at += 4)
            palette.push_back(Read32(data.data() + at) & 0xFFFFFF);
    }
    Dib dib;
    Raster& color = dib.color;
    color.width = width;
    color.height = int(height);
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, giving 32 bytes.
    const size_t sourceStride = ((size_t(width) * bitCount + 31) / 32) * 4;
    // Checked before the resize, so a header that claims more rows than the data holds causes no
    // pixel allocation.
    if ((data.size() - at) / sourceStride < size_t(height))
        return std::nullopt;
    color.bits.resize(size_t(color.Stride()) * size_t(height));
    bool anyAlpha = false;
    for (int row = 0; row < height; ++row) {
        const BYTE* source = data.data() + at + sourceStride * size_t(topDown ? height - 1 - row : row);
        BYTE* target = color.bits.data() + size_t(color.Stride()) * size_t(row);
        for (int x = 0; x < width; ++x) {
            uint32_t bgr = 0, alpha = 255;
            if (bitCount <= 8) {
                const size_t bit = size_t(x) * bitCount;
                // The first pixel is in the high bits: with 4 bits and x = 3, bit is 12, so byte 1
                // is shifted by 0 and its low half taken.
                const uint32_t index = (source[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                if (index >= palette.size())
                    return std::nullopt;
                bgr = palette[index];
            } else {
                const BYTE* p = source + size_t(x) * (bitCount / 8);
                bgr = uint32_t(p[0] | p[1] << 8 | p[2] << 16);
                if (bitCount == 32 && icon) {
                    alpha = p[3];
                    // If every alpha byte is 0, the image counts as having no alpha, and ApplyMask
                    // will use the mask instead.
                    anyAlpha = anyAlpha || alpha != 0;
                }
            }
            const uint32_t pixel = bgr | alpha << 24;
            std::memcpy(target + size_t(x) * 4, &pixel, 4);
        }
    }
    at += sourceStride * size_t(height);
    dib.hasAlpha = anyAlpha;

    if (icon) {
        Raster mask;
        mask.width = width;
        mask.height = height;
        mask.bitsPerPixel = 1;
        const size_t maskSize = size_t(mask.Stride()) * size_t(height);
        if (data.size() - at >= maskSize)
            mask.bits.assign(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + maskSize));
        else if (anyAlpha)
            mask.bits.assign(maskSize, 0); // a 32-bit image may do without its mask
        else
            return std::nullopt;
        dib.mask = std::move(mask);
    }
    return dib;
}

// Needs dib.mask unless hasAlpha is set, so the image must come from DecodeDib with icon true. A
// set mask bit makes the pixel transparent.
void ApplyMask(Dib& dib)
{
    if (dib.hasAlpha)
        return;
    Raster& color = dib.color;
    for (int row = 0; row < color.height; ++row)
        for (int x = 0; x < color.width; ++x)
            color.bits[size_t(color.Stride()) * size_t(row) + size_t(x) * 4 + 3] = MaskBit(*dib.mask, x, row) ? 0 : 255;
}

std::vector<GroupEntry> ReadGroup(std::span<const BYTE> group)
{
    std::vector<GroupEntry> entries;
    if (group.size() < 6 || Read16(group.data() + 2) != 1)
        return entries;
    const size_t count = Read16(group.data() + 4);
    // A count larger than the data holds is cut short: 34 bytes hold two entries, whatever the
    // header claims.
    for (size_t i = 0; i < count && 6 + (i + 1) * 14 <= group.size(); ++i) {
        const BYTE* e = group.data() + 6 + i * 14;
        entries.push_back({e[0] ? e[0] : 256, e[1] ? e[1] : 256, int(Read16(e + 6)), WORD(Read16(e + 12))});
    }
    // The nearest to 32x32 first, then the most colours.
    std::stable_sort(entries.begin(), entries.end(), [](const GroupEntry& a, const GroupEntry& b) {
        // 16x16 and 48x48 both lie 32 away, so the bit count decides between them; full ties keep
        // the group's order.
        const int da = std::abs(a.width - 32) + std::abs(a.height - 32);
        const int db = std::abs(b.width - 32) + std::abs(b.height - 32);
        return da != db ? da < db : a.bitCount > b.bitCount;
    });
    return entries;
}

} // namespace win32::dib
