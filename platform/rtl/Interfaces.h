// IInterface, the root of every interface (COM's IUnknown), and
// TInterfacedObject, an object whose references own it.
#pragma once

#include "rtl/Object.h"
#include "win32/Guid.h"
#include "win32/WinTypes.h"

#include <atomic>

namespace rtl {

using win32::HRESULT;
using win32::IID;
using win32::REFIID;
using win32::ULONG;

inline constexpr IID IID_IInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Methods in the COM order.
class IInterface {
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
    ~IInterface() = default;
};

// Counts its references from 0; the Release that takes the count to 0
// deletes the object, so it must have been made with new. A derived class
// that implements more interfaces answers their ids in its own
// QueryInterface and passes the rest here.
class TInterfacedObject : public TObject, public IInterface {
    RTL_CLASS(TInterfacedObject, TObject)
public:
    TInterfacedObject() = default;

    // Answers IID_IInterface only.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    ULONG RefCount() const { return refCount_; }

private:
    std::atomic<ULONG> refCount_{0};
};

} // namespace rtl
