// Decoding the images of bitmap and icon resources: device-independent
// bitmaps (DIBs) and icon groups (see Gdi.h). The bytes are untrusted:
// every size is checked against the data, and images larger than kMaxSide
// pixels a side are refused.
#pragma once

#include "win32/WinTypes.h"

#include <optional>
#include <span>
#include <vector>

namespace win32::dib {

constexpr int kMaxSide = 16384;

// Rows of 1 or 32 bits a pixel, bottom-up, each padded to 4 bytes.
struct Raster {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    std::vector<BYTE> bits;

    int Stride() const { return ((width * bitsPerPixel + 31) / 32) * 4; }
};

// A DIB as a bitmap or icon resource holds it: BITMAPINFOHEADER (or a later
// header), colour table, rows. An icon's DIB gives twice its height and
// carries its 1-bit AND mask after the colour rows.
struct Dib {
    Raster color; // alpha 255 unless the 32-bit image carries its own
    std::optional<Raster> mask;
    bool hasAlpha = false;
};

// The DIB, or nothing when it is compressed, has a core header, claims more
// than it holds or is too large. An icon's mask is read, or made when a
// 32-bit image can do without it.
std::optional<Dib> DecodeDib(std::span<const BYTE> data, bool icon);

// An icon's colour image takes its transparency from its mask unless it
// has an alpha channel of its own.
void ApplyMask(Dib& dib);

// A group entry: width, height, colours, reserved, planes, bits a pixel,
// bytes, image id (14 bytes); a size of 0 means 256.
struct GroupEntry {
    int width, height, bitCount;
    WORD id;
};

// The entries of an icon group, the best suited to a 32x32 icon first
// (nearest size, then most colours); none when the group is malformed.
std::vector<GroupEntry> ReadGroup(std::span<const BYTE> group);

} // namespace win32::dib
