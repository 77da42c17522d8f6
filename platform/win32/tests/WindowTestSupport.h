// Small owners for the windows and classes the tests make, so that no test
// leaves a window behind for the next one to enumerate.
#pragma once

#include "win32/WinUser.h"

#include <gtest/gtest.h>

namespace win32::testing {

class ScopedClass
{
public:
    ScopedClass(LPCWSTR name, WNDPROC proc, int extraBytes = 0) : name_(name)
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.cbWndExtra = extraBytes;
        wc.lpszClassName = name;
        atom_ = RegisterClassW(&wc);
        EXPECT_NE(atom_, 0);
    }
    ~ScopedClass() { UnregisterClassW(name_, nullptr); }
    ScopedClass(const ScopedClass&) = delete;
    ScopedClass& operator=(const ScopedClass&) = delete;

    LPCWSTR name() const { return name_; }
    ATOM atom() const { return atom_; }

private:
    LPCWSTR name_;
    ATOM atom_;
};

// Destroys the window at the end of the scope unless it is already gone.
class ScopedWindow
{
public:
    explicit ScopedWindow(HWND hwnd) : hwnd_(hwnd) {}
    ScopedWindow(LPCWSTR className, LPCWSTR caption, DWORD style = WS_OVERLAPPED, HWND parent = nullptr,
                 DWORD exStyle = 0)
        : hwnd_(CreateWindowExW(exStyle, className, caption, style, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr))
    {
        EXPECT_NE(hwnd_, nullptr);
    }
    ~ScopedWindow()
    {
        if (IsWindow(hwnd_))
            DestroyWindow(hwnd_);
    }
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;

    HWND get() const { return hwnd_; }
    operator HWND() const { return hwnd_; }

private:
    HWND hwnd_;
};

} // namespace win32::testing
