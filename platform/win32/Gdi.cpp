#include "win32/Gdi.h"

#include "win32/Errors.h"
#include "win32/Handles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace win32 {

namespace {

constexpr int kMaxSide = 16384;

// Rows of 1 or 32 bits a pixel, bottom-up, each padded to 4 bytes.
struct Raster {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    std::vector<BYTE> bits;

    int Stride() const { return ((width * bitsPerPixel + 31) / 32) * 4; }
};

class GdiBitmap final : public HandleObject {
public:
    explicit GdiBitmap(Raster raster) : raster_(std::move(raster)) {}
    bool ClosedByCloseHandle() const override { return false; }
    Raster& Pixels() { return raster_; }

private:
    Raster raster_;
};

class GdiIcon final : public HandleObject {
public:
    GdiIcon(Raster color, Raster mask) : color_(std::move(color)), mask_(std::move(mask)) {}
    bool ClosedByCloseHandle() const override { return false; }
    const Raster& Color() const { return color_; }
    const Raster& Mask() const { return mask_; }

private:
    Raster color_;
    Raster mask_;
};

class AcceleratorTable final : public HandleObject {
public:
    explicit AcceleratorTable(std::vector<ACCEL> entries) : entries_(std::move(entries)) {}
    bool ClosedByCloseHandle() const override { return false; }
    const std::vector<ACCEL>& Entries() const { return entries_; }

private:
    std::vector<ACCEL> entries_;
};

uint32_t Read16(const BYTE* p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t Read32(const BYTE* p) { return Read16(p) | Read16(p + 2) << 16; }

// The bytes of a resource of the module, or nothing (with the error the
// resource functions left).
std::optional<std::span<const BYTE>> ResourceBytes(HINSTANCE instance, LPCWSTR name, LPCWSTR type)
{
    const HRSRC found = FindResourceW(instance, name, type);
    if (!found)
        return std::nullopt;
    const HGLOBAL loaded = LoadResource(instance, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return std::nullopt;
    return std::span<const BYTE>(static_cast<const BYTE*>(data), SizeofResource(instance, found));
}

// A DIB as a bitmap or icon resource holds it: BITMAPINFOHEADER (or a later
// header), colour table, rows. An icon's DIB gives twice its height and
// carries its 1-bit AND mask after the colour rows.
struct Dib {
    Raster color; // alpha 255 unless the 32-bit image carries its own
    std::optional<Raster> mask;
    bool hasAlpha = false;
};

std::optional<Dib> DecodeDib(std::span<const BYTE> data, bool icon)
{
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
    if (icon)
        height /= 2;
    if (headerSize < 40 || headerSize > data.size() || compression != 0 || width <= 0 || height <= 0
        || width > kMaxSide || height > kMaxSide)
        return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return std::nullopt;

    size_t at = headerSize;
    std::vector<uint32_t> palette;
    if (bitCount <= 8) {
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
    const size_t sourceStride = ((size_t(width) * bitCount + 31) / 32) * 4;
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
                const uint32_t index = (source[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                if (index >= palette.size())
                    return std::nullopt;
                bgr = palette[index];
            } else {
                const BYTE* p = source + size_t(x) * (bitCount / 8);
                bgr = uint32_t(p[0] | p[1] << 8 | p[2] << 16);
                if (bitCount == 32 && icon) {
                    alpha = p[3];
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

bool MaskBit(const Raster& mask, int x, int row)
{
    return (mask.bits[size_t(mask.Stride()) * size_t(row) + size_t(x) / 8] >> (7 - x % 8)) & 1;
}

// An icon's colour image takes its transparency from its mask unless it
// has an alpha channel of its own.
void ApplyMask(Dib& dib)
{
    if (dib.hasAlpha)
        return;
    Raster& color = dib.color;
    for (int row = 0; row < color.height; ++row)
        for (int x = 0; x < color.width; ++x)
            color.bits[size_t(color.Stride()) * size_t(row) + size_t(x) * 4 + 3] = MaskBit(*dib.mask, x, row) ? 0 : 255;
}

HBITMAP NewBitmap(Raster raster)
{
    return static_cast<HBITMAP>(RegisterHandle(std::make_shared<GdiBitmap>(std::move(raster))));
}

// A group entry: width, height, colours, reserved, planes, bits a pixel,
// bytes, image id (14 bytes); a size of 0 means 256.
struct GroupEntry {
    int width, height, bitCount;
    WORD id;
};

std::vector<GroupEntry> ReadGroup(std::span<const BYTE> group)
{
    std::vector<GroupEntry> entries;
    if (group.size() < 6 || Read16(group.data() + 2) != 1)
        return entries;
    const size_t count = Read16(group.data() + 4);
    for (size_t i = 0; i < count && 6 + (i + 1) * 14 <= group.size(); ++i) {
        const BYTE* e = group.data() + 6 + i * 14;
        entries.push_back({e[0] ? e[0] : 256, e[1] ? e[1] : 256, int(Read16(e + 6)), WORD(Read16(e + 12))});
    }
    // The nearest to 32x32 first, then the most colours.
    std::stable_sort(entries.begin(), entries.end(), [](const GroupEntry& a, const GroupEntry& b) {
        const int da = std::abs(a.width - 32) + std::abs(a.height - 32);
        const int db = std::abs(b.width - 32) + std::abs(b.height - 32);
        return da != db ? da < db : a.bitCount > b.bitCount;
    });
    return entries;
}

} // namespace

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name)
{
    const auto data = ResourceBytes(instance, name, RT_BITMAP);
    if (!data)
        return nullptr;
    auto dib = DecodeDib(*data, false);
    if (!dib) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return NewBitmap(std::move(dib->color));
}

BOOL DeleteObject(HGDIOBJ object)
{
    return RemoveHandleAs<GdiBitmap>(object) ? TRUE : FALSE;
}

int GetObjectW(HGDIOBJ object, int bufferSize, LPVOID buffer)
{
    auto bitmap = LookupHandleAs<GdiBitmap>(object);
    if (!bitmap)
        return 0;
    if (!buffer)
        return int(sizeof(BITMAP));
    if (bufferSize < int(sizeof(BITMAP))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Raster& raster = bitmap->Pixels();
    BITMAP out{};
    out.bmWidth = raster.width;
    out.bmHeight = raster.height;
    out.bmWidthBytes = raster.Stride();
    out.bmPlanes = 1;
    out.bmBitsPixel = WORD(raster.bitsPerPixel);
    out.bmBits = raster.bits.data();
    std::memcpy(buffer, &out, sizeof out);
    return int(sizeof out);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    const auto group = ResourceBytes(instance, name, RT_GROUP_ICON);
    if (!group)
        return nullptr;
    for (const GroupEntry& entry : ReadGroup(*group)) {
        const auto image = ResourceBytes(instance, MAKEINTRESOURCEW(entry.id), RT_ICON);
        if (!image)
            continue;
        auto dib = DecodeDib(*image, true);
        if (!dib)
            continue;
        ApplyMask(*dib);
        return reinterpret_cast<HICON>(
            RegisterHandle(std::make_shared<GdiIcon>(std::move(dib->color), std::move(*dib->mask))));
    }
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
}

BOOL DestroyIcon(HICON icon)
{
    return RemoveHandleAs<GdiIcon>(icon) ? TRUE : FALSE;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info)
{
    auto object = LookupHandleAs<GdiIcon>(icon);
    if (!object)
        return FALSE;
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *info = ICONINFO{};
    info->fIcon = TRUE;
    info->xHotspot = DWORD(object->Color().width / 2);
    info->yHotspot = DWORD(object->Color().height / 2);
    info->hbmMask = NewBitmap(object->Mask());
    info->hbmColor = NewBitmap(object->Color());
    return TRUE;
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR tableName)
{
    const auto data = ResourceBytes(instance, tableName, RT_ACCELERATOR);
    if (!data)
        return nullptr;
    std::vector<ACCEL> entries;
    for (size_t at = 0; at + 8 <= data->size(); at += 8) {
        const BYTE* e = data->data() + at;
        const uint32_t flags = Read16(e);
        entries.push_back({BYTE(flags & 0x7F), WORD(Read16(e + 2)), WORD(Read16(e + 4))});
        if (flags & 0x80)
            break;
    }
    if (entries.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return static_cast<HACCEL>(RegisterHandle(std::make_shared<AcceleratorTable>(std::move(entries))));
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    return RemoveHandleAs<AcceleratorTable>(table) ? TRUE : FALSE;
}

int CopyAcceleratorTableW(HACCEL table, ACCEL* buffer, int entries)
{
    auto object = LookupHandleAs<AcceleratorTable>(table);
    if (!object)
        return 0;
    const auto& all = object->Entries();
    if (!buffer)
        return int(all.size());
    const size_t count = std::min(all.size(), size_t(std::max(entries, 0)));
    std::copy_n(all.begin(), count, buffer);
    return int(count);
}

} // namespace win32
