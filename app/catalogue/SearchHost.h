// What the window running a search offers it. A search runs on the UI
// thread inside an event handler; these are the only ways it reaches the
// window, so it runs headless in tests and under the real window alike.
#pragma once

#include "rtl/UString.h"
#include "win32/WinTypes.h"

#include <utility>
#include <vector>

// A text the search shows: status-bar panel 0 or the found-count label.
class TSearchText {
public:
    virtual ~TSearchText() = default;
    virtual rtl::UnicodeString Text() const = 0;
    virtual void SetText(const rtl::UnicodeString& text) = 0;
};

// The defaults suit a search without a window: nothing to pump, message
// boxes through the system's modal service, the debug output. "Now" and
// "today" are the runtime's clock (rtl::Now), which tests set.
class TSearchHost {
public:
    virtual ~TSearchHost() = default;

    // Lets the window handle what is pending (Stop, Esc, repaints).
    virtual void ProcessMessages() {}
    virtual int MessageBox(const rtl::UnicodeString& text, const rtl::UnicodeString& caption, win32::UINT flags);
    // The system debug output.
    virtual void Trace(const rtl::UnicodeString& text);

    // The host used when a search is given none.
    static TSearchHost& Default();
};

// The traces of a search and of its decoders: written to the search's host
// while its flag is on, each literal converted once.
class TSearchTrace {
public:
    // Both are the search's, read at each trace: the caller may change them
    // after construction.
    TSearchTrace(TSearchHost* const& host, bool& enabled) : host_(host), enabled_(enabled) {}

    void operator()(const char* text) const;
    // A text made at the time, naming a path: not kept.
    void operator()(const rtl::UnicodeString& text) const;
    // Decoding a header switches the traces on for the rest of the search.
    void Enable() { enabled_ = true; }

private:
    TSearchHost* const& host_;
    bool& enabled_;
    mutable std::vector<std::pair<const char*, rtl::UnicodeString>> texts_;
};
