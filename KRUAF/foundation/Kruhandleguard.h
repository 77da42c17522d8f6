// TKRUHandleGuard: owns one Win32 kernel handle and closes it. Null and
// INVALID_HANDLE_VALUE are held like any handle but never closed.
#pragma once

#include "win32/Handles.h"
#include "win32/WinTypes.h"

namespace Nkruaf {

class TKRUHandleGuard {
public:
    TKRUHandleGuard() = default;
    explicit TKRUHandleGuard(const win32::HANDLE& handle) : handle_(handle) {}
    TKRUHandleGuard(const TKRUHandleGuard&) = delete;
    TKRUHandleGuard& operator=(const TKRUHandleGuard&) = delete;
    ~TKRUHandleGuard() { Reset(win32::INVALID_HANDLE_VALUE); }

    win32::HANDLE Get() const { return handle_; }
    // The slot for an out-parameter. A handle held until then is closed
    // first, so the call that fills the slot cannot leak it.
    win32::HANDLE* operator&()
    {
        Reset(win32::INVALID_HANDLE_VALUE);
        return &handle_;
    }
    // Gives the handle up without closing it.
    win32::HANDLE Release()
    {
        const win32::HANDLE handle = handle_;
        handle_ = win32::INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes the held handle (unless it is the same one) and holds handle.
    void Reset(const win32::HANDLE& handle)
    {
        if (handle == handle_)
            return;
        if (handle_ != nullptr && handle_ != win32::INVALID_HANDLE_VALUE)
            win32::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    win32::HANDLE handle_ = win32::INVALID_HANDLE_VALUE;
};

} // namespace Nkruaf
