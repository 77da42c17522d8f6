/*
 * Turns bitmap, icon and accelerator resources into decoded objects that live in the process's
 * handle table. A load finds the resource bytes, decodes them, wraps the result in a HandleObject
 * and registers it; queries look the handle up by type, and the delete functions take it out of
 * the table again. CloseHandle refuses these objects, so each must go through the release function
 * of its own kind. The objects keep their own decoded data, and querying an icon creates further
 * bitmaps with handles of their own.
 */
#include "win32/Gdi.h"

#include "win32/Dib.h"
#include "win32/Errors.h"
#include "win32/Handles.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace win32 {

namespace {

using dib::Raster;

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

// Combines two bytes with the low one first, so 0x34 0x12 gives 0x1234, whatever the alignment of
// p.
uint32_t Read16(const BYTE* p) { return uint32_t(p[0] | p[1] << 8); }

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
    // The span only refers to the resource's memory and owns nothing, so callers decode from it at
    // once and keep their own result.
    return std::span<const BYTE>(static_cast<const BYTE*>(data), SizeofResource(instance, found));
}

HBITMAP NewBitmap(Raster raster)
{
    return static_cast<HBITMAP>(RegisterHandle(std::make_shared<GdiBitmap>(std::move(raster))));
}

} // namespace

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name)
{
    const auto data = ResourceBytes(instance, name, RT_BITMAP);
    if (!data)
        return nullptr;
    auto dib = dib::DecodeDib(*data, false);
    if (!dib) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return NewBitmap(std::move(dib->color));
}

BOOL DeleteObject(HGDIOBJ object)
{
    // Dropping the returned pointer frees the pixels unless another thread still holds the bitmap.
    // A bmBits pointer obtained from GetObjectW ends with them.
    return RemoveHandleAs<GdiBitmap>(object) ? TRUE : FALSE;
}

int GetObjectW(HGDIOBJ object, int bufferSize, LPVOID buffer)
{
    auto bitmap = LookupHandleAs<GdiBitmap>(object);
    if (!bitmap)
        return 0;
    // The null buffer is tested before the size, so a caller may ask for the size needed with a
    // bufferSize of 0.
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
    // This points into the registered object's own pixels, not into a copy: writes through it
    // change the bitmap, and it stays usable only while the bitmap lives.
    out.bmBits = raster.bits.data();
    std::memcpy(buffer, &out, sizeof out);
    return int(sizeof out);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    const auto group = ResourceBytes(instance, name, RT_GROUP_ICON);
    if (!group)
        return nullptr;
    // The first entry that can be found and decoded wins, so the preference between images rests
    // on the order in which ReadGroup returns them. A bad entry is skipped rather than failing the
    // whole icon.
    for (const dib::GroupEntry& entry : dib::ReadGroup(*group)) {
        const auto image = ResourceBytes(instance, MAKEINTRESOURCEW(entry.id), RT_ICON);
        if (!image)
            continue;
        auto dib = dib::DecodeDib(*image, true);
        if (!dib)
            continue;
        // The mask has to be applied while color and mask are still together in dib; the next
        // statement moves both out.
        dib::ApplyMask(*dib);
        return reinterpret_cast<HICON>(
            RegisterHandle(std::make_shared<GdiIcon>(std::move(dib->color), std::move(*dib->mask))));
    }
    // Replaces whatever error the last skipped entry left behind.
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
    // NewBitmap takes its raster by value, so both bitmaps are copies. They outlive DestroyIcon,
    // and changing their pixels leaves the icon as it was.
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
    // Only whole 8-byte entries are read: 20 bytes hold at most two, and the last 4 are ignored.
    // Without an end mark the table stops where the data does.
    for (size_t at = 0; at + 8 <= data->size(); at += 8) {
        const BYTE* e = data->data() + at;
        const uint32_t flags = Read16(e);
        // The end mark is cut from the flags but its entry still counts: 0x91 is stored as 0x11
        // (FVIRTKEY and FALT), and then the loop stops.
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
    // A negative count is raised to 0 before the cast, which would otherwise make it huge. With 5
    // entries stored, asking for 3 copies 3, asking for 9 copies 5, and -1 copies none.
    const size_t count = std::min(all.size(), size_t(std::max(entries, 0)));
    std::copy_n(all.begin(), count, buffer);
    return int(count);
}

} // namespace win32
