/*
 * Carries a search's traces and message boxes to the system by default, and holds back traces
 * while the search's flag is off.
 */
#include "catalogue/SearchHost.h"

#include "win32/DebugOutput.h"
#include "win32/MessageBox.h"

#include <algorithm>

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

void TSearchTrace::operator()(const char* text) const
{
    if (!enabled_)
        return;
    // Compares addresses, not characters, so callers must pass literals: a reused buffer would go
    // on tracing the text it first held.
    auto known = std::find_if(texts_.begin(), texts_.end(), [text](const auto& t) { return t.first == text; });
    if (known == texts_.end())
        known = texts_.insert(texts_.end(), {text, rtl::UnicodeString(text)});
    host_->Trace(known->second);
}

void TSearchTrace::operator()(const rtl::UnicodeString& text) const
{
    if (enabled_)
        host_->Trace(text);
}
