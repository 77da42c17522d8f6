#include "catalogue/SearchHost.h"

#include "win32/DebugOutput.h"
#include "win32/MessageBox.h"

int TSearchHost::MessageBox(const rtl::UnicodeString& text, const rtl::UnicodeString& caption, win32::UINT flags)
{
    return win32::MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags);
}

void TSearchHost::Trace(const rtl::UnicodeString& text)
{
    win32::OutputDebugStringW(text.c_str());
}

TSearchHost& TSearchHost::Default()
{
    static TSearchHost host;
    return host;
}
