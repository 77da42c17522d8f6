// IUnknown: reference counting and interface discovery, the root of every
// COM interface. Methods are declared in the COM order.
#pragma once

#include "com/Guid.h"
#include "win32/WinTypes.h"

namespace com {

using win32::HRESULT;
using ULONG = std::uint32_t;

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
public:
    // S_OK and an added reference in *object, or E_NOINTERFACE and null;
    // E_POINTER for a null object pointer.
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    // The new count.
    virtual ULONG AddRef() = 0;
    // The new count; the object deletes itself at 0.
    virtual ULONG Release() = 0;

protected:
    // Objects go through Release, never through delete on the interface.
    ~IUnknown() = default;
};

} // namespace com
