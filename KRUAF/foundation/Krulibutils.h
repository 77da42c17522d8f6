// Binding libraries at run time and reading resources out of modules.
//
// TKRUDLLLoader holds one loaded library and resolves its entry points by
// name; the system-library wrappers (Krudyn*) derive from it. The resource
// functions read bitmaps, icons, accelerator tables, string-table blocks
// and raw resource data from a module handle; TKRUResourceLoader offers
// them for the library it holds.
//
// The framework does not know the visual classes: the bitmap, icon and
// image-list functions are templates over them, instantiated where the
// program uses them. A bitmap or icon class offers Handle() and
// SetHandle(handle) (taking ownership of the handle), a bitmap also
// SetTransparentColor(colour), and an image list AddMasked(bitmap*, colour)
// returning the new image's index; the bitmap class is the one AddMasked
// takes.
//
// Nothing here raises on its own: a library that does not load gives an
// empty loader, a missing entry point null, a missing resource false (-1
// for AddBitmapToImageList). Exceptions of the classes used pass through.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/UString.h"
#include "win32/Gdi.h"
#include "win32/Modules.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace Nkruaf {

// One entry point of a system-library wrapper: its exported name and the
// address bound to it.
struct TKRUEntryPoint {
    const char* Name;
    const void* Address;
};
using TKRUEntryPoints = std::vector<TKRUEntryPoint>;

class TKRUDLLLoader {
public:
    TKRUDLLLoader() = default;
    // A failed load leaves a loader without a module; nothing is raised.
    TKRUDLLLoader(const rtl::UnicodeString& name, bool safeLoad);
    TKRUDLLLoader(const TKRUDLLLoader&) = delete;
    TKRUDLLLoader& operator=(const TKRUDLLLoader&) = delete;
    // Releases the library without going through UnloadLibrary.
    virtual ~TKRUDLLLoader();

    // Releases the held library (when any), then loads name.
    bool LoadLibraryW(const rtl::UnicodeString& name, bool safeLoad);
    // True when nothing was held or the release succeeded. Wrappers clear
    // their entry points first.
    virtual bool UnloadLibrary();

    // The entry point's address; null when the library does not export it.
    void* LoadFunction(const char* name) const;
    void* LoadFunction(const rtl::AnsiString& name) const;
    // Stores the entry point, converted to T, in *target (null when
    // missing); false for a null target, which is left alone.
    template <class T>
    bool LoadFunction(const char* name, T* target) const
    {
        if (!target)
            return false;
        *target = reinterpret_cast<T>(LoadFunction(name));
        return *target != nullptr;
    }

    bool GetIsLoaded() const { return Module != nullptr; }
    // The entry points a wrapper binds, in its order, each with its address
    // (null where the library lacks it); none for a plain loader.
    virtual TKRUEntryPoints ListEntryPoints() { return {}; }

    // The name given to the last load, kept when that load failed; empty
    // after an unload.
    rtl::UnicodeString LibraryName;

protected:
    // With safeLoad the load runs with no error boxes and the floating-point
    // environment restored afterwards. Does not release a held module.
    bool DoLoadLibrary(const rtl::UnicodeString& name, bool safeLoad);
    bool DoUnloadLibrary();

    win32::HMODULE Module = nullptr;
};

// Binds, lists and clears the entry-point members of the wrappers: each wrapper
// lists its members once, as visit("ExportedName", Member) calls.
struct TKRUBindEntryPoint {
    const TKRUDLLLoader& Loader;
    template <class T>
    void operator()(const char* name, T& member) const
    {
        Loader.LoadFunction(name, &member);
    }
};

struct TKRUListEntryPoint {
    TKRUEntryPoints& List;
    template <class T>
    void operator()(const char* name, T& member) const
    {
        List.push_back({name, reinterpret_cast<const void*>(member)});
    }
};

struct TKRUClearEntryPoint {
    template <class T>
    void operator()(const char*, T& member) const
    {
        member = nullptr;
    }
};

// -------------------------------------------------------------- resources

namespace Detail {
template <class List, class Bitmap, class Color>
Bitmap* AddMaskedArgument(int (List::*)(Bitmap*, Color));
} // namespace Detail

// The bitmap class an image list's AddMasked takes.
template <class ImageList>
using TKRUBitmapOf = std::remove_pointer_t<decltype(Detail::AddMaskedArgument(&ImageList::AddMasked))>;

// The bitmap resource becomes the bitmap's handle; true when it has one.
template <class Bitmap>
bool LoadBitmapW(const rtl::UnicodeString& name, Bitmap* bitmap, win32::HINSTANCE instance)
{
    bitmap->SetHandle(win32::LoadBitmapW(instance, name.c_str()));
    return bitmap->Handle() != nullptr;
}

// Adds the bitmap resource to the list, pixels of the transparent colour
// masked out; the new image's index, or -1 when the bitmap does not load.
template <class ImageList, class Color>
int AddBitmapToImageList(const rtl::UnicodeString& name, ImageList* list, Color transparent,
                         win32::HINSTANCE instance)
{
    using Bitmap = TKRUBitmapOf<ImageList>;
    const std::unique_ptr<Bitmap> bitmap = std::make_unique<Bitmap>();
    bitmap->SetTransparentColor(transparent);
    if (!Nkruaf::LoadBitmapW(name, bitmap.get(), instance))
        return -1;
    return list->AddMasked(bitmap.get(), transparent);
}

// The icon group resource becomes the icon's handle; true when it has one.
template <class Icon>
bool LoadIconW(const rtl::UnicodeString& name, Icon* icon, win32::HINSTANCE instance)
{
    icon->SetHandle(win32::LoadIconW(instance, name.c_str()));
    return icon->Handle() != nullptr;
}

// *table becomes the accelerator table resource (null when missing); the
// caller releases it with DestroyAcceleratorTable.
bool LoadAcceleratorsW(const rtl::UnicodeString& name, win32::HACCEL* table, win32::HINSTANCE instance);

// The sixteen strings of string-table block blockId (block n holds string
// ids 16(n-1) to 16n-1): strings is cleared and receives every non-empty
// entry in order. False, with strings untouched, when the block is missing.
bool LoadStrings(std::uint16_t blockId, rtl::TStrings* strings, win32::HINSTANCE instance);

// The resource's bytes written to the stream at its position; unless keep,
// the stream is emptied first (also when the resource is missing).
bool LoadResourceData(TKRUResourceTypeValue type, const rtl::UnicodeString& name, rtl::TStream* stream, bool keep,
                      win32::HINSTANCE instance);
bool LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, rtl::TStream* stream, bool keep,
                      win32::HINSTANCE instance);
// data resized to the resource and filled; false for a missing or empty
// resource.
bool LoadResourceData(TKRUResourceTypeValue type, const rtl::UnicodeString& name, TKRUByteArray* data,
                      win32::HINSTANCE instance);
bool LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, TKRUByteArray* data, win32::HINSTANCE instance);
// *size (when size is given) receives the resource's size. With a buffer,
// *size is the buffer's capacity: a smaller one gives false and the size
// needed; a buffer without a size is refused. An empty resource gives true
// with *size 0.
bool LoadResourceData(TKRUResourceTypeValue type, const rtl::UnicodeString& name, void* buffer, std::uint32_t* size,
                      win32::HINSTANCE instance);
bool LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, void* buffer, std::uint32_t* size,
                      win32::HINSTANCE instance);

// The resource functions for the library it holds.
class TKRUResourceLoader : public TKRUDLLLoader {
public:
    TKRUResourceLoader() = default;
    explicit TKRUResourceLoader(const rtl::UnicodeString& name) : TKRUDLLLoader(name, false) {}

    template <class Bitmap>
    bool LoadBitmapW(const rtl::UnicodeString& name, Bitmap* bitmap) const
    {
        return Nkruaf::LoadBitmapW(name, bitmap, Module);
    }
    template <class ImageList, class Color>
    int AddBitmapToImageList(const rtl::UnicodeString& name, ImageList* list, Color transparent) const
    {
        return Nkruaf::AddBitmapToImageList(name, list, transparent, Module);
    }
    template <class Icon>
    bool LoadIconW(const rtl::UnicodeString& name, Icon* icon) const
    {
        return Nkruaf::LoadIconW(name, icon, Module);
    }
    bool LoadAcceleratorsW(const rtl::UnicodeString& name, win32::HACCEL* table) const;
    bool LoadStrings(std::uint16_t blockId, rtl::TStrings* strings) const;
    bool LoadResourceData(TKRUResourceTypeValue type, const rtl::UnicodeString& name, rtl::TStream* stream,
                          bool keep) const;
    bool LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, rtl::TStream* stream, bool keep) const;
    bool LoadResourceData(TKRUResourceTypeValue type, const rtl::UnicodeString& name, TKRUByteArray* data) const;
    bool LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, TKRUByteArray* data) const;
    bool LoadResourceData(TKRUResourceTypeValue type, const rtl::UnicodeString& name, void* buffer,
                          std::uint32_t* size) const;
    bool LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, void* buffer, std::uint32_t* size) const;
};

// ------------------------------------------------------------ DLL search path

// Through Kernel32's SetDllDirectoryW; false when it is missing.
// EKRUException "Specified path cannot be blank" for an empty path.
bool AddToDLLSearchPath(const rtl::UnicodeString& path);
// Takes the current folder out of the search order when path is a folder
// the process may enter; false otherwise. The current folder is never
// changed.
bool RemoveFromDLLSearchPath(const rtl::UnicodeString& path);
// The system's default search order.
bool ResetDLLSearchPath();

} // namespace Nkruaf
