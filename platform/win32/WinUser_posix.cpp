/*
 * Keeps the process's windows and classes in one WindowManager and carries messages to their
 * procedures. Handles are keys into its map, resolved under its lock; the lock is released before
 * a procedure, an enumeration callback or publish runs, since those may take it again. Posts go to
 * the owner thread's queue; sends are called directly on that thread, or run there as a
 * PendingCall when it reaches runCalls. Creating, destroying or retitling a top-level window
 * publishes the list to other processes, whose own windows are found through ForeignWindows.
 */
#include "win32/WinUser.h"

#include "win32/Errors.h"
#include "win32/MainThreadHook.h"
#include "win32/MessageQueue_posix.h"
#include "win32/Synch.h"
#include "win32/ThreadIds.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace win32 {

using namespace detail;

namespace {

struct WindowClass
{
    ATOM atom;
    std::u16string name;
    // Its name and menu pointers are nulled at registration, as the caller's strings need not live
    // as long as the class.
    WNDCLASSW wc;
    // Raised in CreateWindowExW and lowered in unlink; UnregisterClassW refuses while it is above
    // 0.
    int windows = 0;
};

// A window menu: command ids in order, with their state flags.
struct SystemMenu
{
    std::vector<std::pair<UINT, UINT>> items;
};

// Read and changed under WindowManager::m. Relations to other windows are kept as handles and
// resolved through WindowManager::find. A window has a parent or an owner or neither, never both.
struct Window
{
    HWND handle;
    DWORD threadId;
    std::shared_ptr<WindowClass> cls;
    // Starts as the class's procedure and can be replaced for this window alone through
    // GWLP_WNDPROC; message delivery reads it afresh each time.
    WNDPROC proc;
    std::u16string text;
    DWORD style;
    DWORD exStyle;
    HWND parent = nullptr; // children only
    HWND owner = nullptr;  // top-level windows only
    bool messageOnly = false;
    // Set when a maximised window is minimised, so that SW_RESTORE brings it back maximised.
    bool restoreMaximized = false;
    // Set on the whole tree at the start of DestroyWindow. A nested call for the same window then
    // returns at once, and messages from other processes are turned away.
    bool destroying = false;
    HINSTANCE instance;
    LONG_PTR id;
    LONG_PTR userData = 0;
    // The class's cbWndExtra bytes, zeroed; the size is fixed at creation.
    std::vector<unsigned char> extra;
    std::vector<HWND> children; // front first
    std::unique_ptr<SystemMenu> systemMenu;
};

// The process's windows and classes; one lock. Window procedures are never
// called with it held.
struct WindowManager
{
    // Not recursive. Helpers that take a WindowManager& expect it to be held already, while those
    // that lock manager().m themselves must be called without it.
    std::mutex m;
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevel; // front first, top-most band first
    std::vector<HWND> messageOnly;
    std::vector<std::shared_ptr<WindowClass>> classes;
    uint32_t nextIndex = 1;
    // A top-level window or null; unlink clears it when that window goes.
    HWND foreground = nullptr;
    std::vector<std::pair<DWORD, DWORD>> joinedInput; // AttachThreadInput

    Window* find(HWND hwnd)
    {
        auto it = windows.find(hwnd);
        return it == windows.end() ? nullptr : it->second.get();
    }
};

WindowManager& manager()
{
    static auto* wm = new WindowManager; // outlives every thread's clean-up
    return *wm;
}

// Publishing is serialised so that an older list never replaces a newer one.
std::mutex publishMutex;

// An atom arrives as a pointer whose value is below 0x10000 and must not be read as text. Null
// passes this test too, so it needs its own check where it means something else.
bool isAtom(LPCWSTR name)
{
    return reinterpret_cast<ULONG_PTR>(name) < 0x10000;
}

// A null caption counts as an empty one.
std::u16string_view view(LPCWSTR text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Folds only a to z. Accented and other letters compare by their exact code.
char16_t foldCase(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return foldCase(x) == foldCase(y);
           });
}

std::u16string upperCase(std::u16string_view text)
{
    std::u16string result(text);
    std::transform(result.begin(), result.end(), result.begin(), foldCase);
    return result;
}

// Undoes the packing done in CreateWindowExW: handle 0x0000123400000005 belongs to process 0x1234.
DWORD processOf(HWND hwnd)
{
    return static_cast<DWORD>(reinterpret_cast<uint64_t>(hwnd) >> 32);
}

// Null and HWND_BROADCAST have 0 in the upper half and so count as not foreign; the callers deal
// with them on their own.
bool isForeign(HWND hwnd)
{
    DWORD pid = processOf(hwnd);
    return pid != 0 && pid != GetCurrentProcessId();
}

// Walks the whole list from ForeignWindows. The first half of the pair is the process id that
// GetWindowThreadProcessId reports.
std::optional<std::pair<DWORD, windowdir::WindowEntry>> findForeign(HWND hwnd)
{
    for (auto& found : ForeignWindows())
        if (found.second.hwnd == reinterpret_cast<uint64_t>(hwnd))
            return found;
    return std::nullopt;
}

// A null name matches every class, which is what a search wants. findClass turns null away before
// it gets here, since registering, creating and unregistering need one definite class.
bool classMatches(const WindowClass& cls, LPCWSTR className)
{
    if (!className)
        return true;
    if (isAtom(className))
        return cls.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className));
    return equalsNoCase(cls.name, className);
}

std::shared_ptr<WindowClass> findClass(WindowManager& wm, LPCWSTR className)
{
    if (!className)
        return nullptr;
    for (auto& cls : wm.classes)
        if (classMatches(*cls, className))
            return cls;
    return nullptr;
}

// Looks a window up under the lock; sets ERROR_INVALID_WINDOW_HANDLE if none.
Window* lookUp(WindowManager& wm, HWND hwnd)
{
    Window* w = wm.find(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// The list that holds the window's place in the z-order. A parent must still be in the map,
// because the result of find is used directly; unlink checks this first.
std::vector<HWND>& siblingsOf(WindowManager& wm, const Window& w)
{
    if (w.parent)
        return wm.find(w.parent)->children;
    return w.messageOnly ? wm.messageOnly : wm.topLevel;
}

bool isTopMost(WindowManager& wm, HWND hwnd)
{
    Window* w = wm.find(hwnd);
    return w && (w->exStyle & WS_EX_TOPMOST);
}

// Puts a top-level window at the front of its band (top-most or not).
void moveToFrontOfBand(WindowManager& wm, Window& w)
{
    auto& list = siblingsOf(wm, w);
    std::erase(list, w.handle);
    auto pos = list.begin();
    // Children and message-only windows have no bands and go to the very front. A plain top-level
    // window goes in before the first window that is not top-most: with T1, T2, A, B in the list,
    // moving B gives T1, T2, B, A.
    if (!w.parent && !w.messageOnly && !(w.exStyle & WS_EX_TOPMOST))
        pos = std::find_if(list.begin(), list.end(), [&](HWND h) { return !isTopMost(wm, h); });
    list.insert(pos, w.handle);
}

// Each child is followed by its own descendants before the next sibling, so a parent stands ahead
// of everything inside it. DestroyWindow relies on this order, walking it forwards and then
// backwards.
void collectDescendants(WindowManager& wm, const Window& w, std::vector<HWND>& out)
{
    for (HWND child : w.children) {
        out.push_back(child);
        collectDescendants(wm, *wm.find(child), out);
    }
}

// Follows parents only, not owners, so an owned dialogue is its own root.
HWND rootOf(WindowManager& wm, Window* w)
{
    while (w->parent)
        w = wm.find(w->parent);
    return w->handle;
}

// Removes windows from every list; their procedures got their last message.
void unlink(WindowManager& wm, const std::vector<HWND>& handles)
{
    // Lists, owner links and counts are put right first, and the map entries are erased in a
    // second loop, so that a parent and child leaving together can still find each other here.
    for (HWND h : handles) {
        Window* w = wm.find(h);
        if (!w)
            continue;
        // A window whose parent has already left the map has no sibling list to be taken from.
        if (!w->parent || wm.find(w->parent))
            std::erase(siblingsOf(wm, *w), h);
        // Windows that were owned by this one live on without an owner.
        for (auto& [_, other] : wm.windows)
            if (other->owner == h)
                other->owner = nullptr;
        if (wm.foreground == h)
            wm.foreground = nullptr;
        --w->cls->windows;
    }
    for (HWND h : handles)
        wm.windows.erase(h);
}

std::vector<windowdir::WindowEntry> publishedWindows(WindowManager& wm)
{
    std::vector<windowdir::WindowEntry> entries;
    for (HWND h : wm.topLevel) {
        const Window& w = *wm.find(h);
        entries.push_back({reinterpret_cast<uint64_t>(h), w.threadId, w.cls->name, w.text});
    }
    return entries;
}

// The list is read and written out under publishMutex as one step; locking only the write would
// let two threads read in one order and write in the other. Call this without the manager's lock,
// which is taken here while publishMutex is held.
void publish()
{
    std::lock_guard publishing(publishMutex);
    std::vector<windowdir::WindowEntry> entries;
    {
        std::lock_guard lock(manager().m);
        entries = publishedWindows(manager());
    }
    PublishWindows(entries);
}

// Copies the procedure's address out under the lock and calls it without, since a procedure may
// well call functions that lock. It runs on the calling thread; getting to the owner's thread is
// sendToOwner's work. An unknown window answers 0 with the last error set.
LRESULT callWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(manager().m);
        if (Window* w = lookUp(manager(), hwnd))
            proc = w->proc;
    }
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// The window's owner thread, or 0 (with the last error) when there is none.
DWORD ownerThread(HWND hwnd)
{
    std::lock_guard lock(manager().m);
    Window* w = lookUp(manager(), hwnd);
    return w ? w->threadId : 0;
}

// Turns the window argument of GetMessageW and PeekMessageW into a list of accepted handles: the
// window and its descendants as they are now. A child created while GetMessageW is waiting is
// therefore not in that call's filter. A null window leaves the list empty. False means an unknown
// window, with the last error set.
bool makeFilter(HWND hwnd, UINT filterMin, UINT filterMax, MessageFilter& filter)
{
    filter.min = filterMin;
    filter.max = filterMax;
    if (hwnd == reinterpret_cast<HWND>(-1)) {
        filter.threadOnly = true;
        return true;
    }
    if (!hwnd)
        return true;
    std::lock_guard lock(manager().m);
    Window* w = lookUp(manager(), hwnd);
    if (!w)
        return false;
    filter.windows.push_back(hwnd);
    collectDescendants(manager(), *w, filter.windows);
    return true;
}

void letToolkitRun()
{
    if (MainThreadHook* hook = ActiveHook())
        hook->processEvents(0);
}

// A copy, because callbacks may create, destroy or reorder windows while it is being walked.
std::vector<HWND> topLevelSnapshot()
{
    std::lock_guard lock(manager().m);
    return manager().topLevel;
}

// Runs `fn(window)` on every window of a snapshot that still exists.
template<typename Fn>
bool forEachLive(const std::vector<HWND>& handles, Fn fn)
{
    // Existence is checked just before each call, as an earlier call may have destroyed a window
    // further along. The lock is dropped before `fn` runs, so `fn` may use the window functions. A
    // false answer ends the walk and is passed on.
    for (HWND h : handles) {
        bool live;
        {
            std::lock_guard lock(manager().m);
            live = manager().find(h) != nullptr;
        }
        if (live && !fn(h))
            return false;
    }
    return true;
}

// Every top-level window of a snapshot that still exists.
template<typename Fn>
void forEachTopLevel(Fn fn)
{
    forEachLive(topLevelSnapshot(), [&](HWND h) {
        fn(h);
        return true;
    });
}

// Sets no last error on failure; PostMessageW then reports a bad window and PostThreadMessageW a
// bad thread.
bool postToThread(DWORD thread, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto queue = QueueOf(thread);
    return queue && queue->post(MSG{hwnd, msg, wParam, lParam, TickCount(), {}});
}

// The common path of SendMessageW and SendMessageTimeoutW. `completed` tells a procedure that
// answered 0 from a send that never finished, which also returns 0. A deadline of
// time_point::max() waits without limit.
LRESULT sendToOwner(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, Clock::time_point deadline,
                    bool block, bool* completed)
{
    *completed = false;
    if (isForeign(hwnd)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    DWORD thread = ownerThread(hwnd);
    if (!thread)
        return 0;
    // A call queued to this same thread would wait for a message call that cannot come while it
    // waits, so the procedure is called directly. The deadline plays no part then.
    if (thread == GetCurrentThreadId()) {
        *completed = true;
        return callWindow(hwnd, msg, wParam, lParam);
    }
    auto target = QueueOf(thread);
    if (!target) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto call = std::make_shared<PendingCall>();
    // Captures by value, because after a time-out this function can return while the call still
    // exists on the other side. The window is looked up again when the call runs, so one destroyed
    // meanwhile gives 0 instead of a procedure call.
    call->fn = [=] { return callWindow(hwnd, msg, wParam, lParam); };
    switch (SendCall(target, call, deadline, block)) {
    case PendingCall::Done:
        // The exception arose on the owner thread and was stored in the call; it continues here in
        // the sender's thread.
        if (call->error)
            std::rethrow_exception(call->error);
        *completed = true;
        return call->result;
    case PendingCall::Abandoned:
        SetLastError(ERROR_TIMEOUT);
        return 0;
    // Any other outcome means the call was not carried out, and the window is reported as lost.
    default:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
}

} // namespace

// ---- Window classes ----------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    // The tests run in this order so that the first character is read only through a real string
    // pointer. An atom cannot name a new class.
    if (!wc || !wc->lpszClassName || isAtom(wc->lpszClassName) || !*wc->lpszClassName ||
        wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& wm = manager();
    std::lock_guard lock(wm.m);
    // The lock covers the search and the insertion together, so two threads cannot both register
    // one name.
    if (findClass(wm, wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Atoms of unregistered classes are taken again, as a class that comes
    // and goes with its windows would otherwise use them all up.
    ATOM atom = 0xC000;
    // Takes the lowest free atom: with 0xC000 and 0xC002 in use the result is 0xC001. The
    // comparison sees the value before the increment, so the search ends at 0xFFFF instead of
    // wrapping the 16-bit atom round to 0.
    while (std::any_of(wm.classes.begin(), wm.classes.end(), [&](const auto& c) { return c->atom == atom; }))
        if (atom++ == 0xFFFF) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    auto cls = std::make_shared<WindowClass>();
    cls->atom = atom;
    cls->name = wc->lpszClassName;
    cls->wc = *wc;
    cls->wc.lpszClassName = nullptr; // handed out from `name`
    // The menu name is not kept, so GetClassInfoW reports null for it.
    cls->wc.lpszMenuName = nullptr;
    wm.classes.push_back(cls);
    return cls->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    auto& wm = manager();
    std::lock_guard lock(wm.m);
    // The instance argument plays no part; a name or atom identifies a class throughout the
    // process.
    auto cls = findClass(wm, className);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    std::erase(wm.classes, cls);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* wc)
{
    auto& wm = manager();
    std::lock_guard lock(wm.m);
    auto cls = findClass(wm, className);
    if (!cls || !wc) {
        SetLastError(cls ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = cls->wc;
    // The caller gets back the pointer it passed, so an atom comes back as an atom and no pointer
    // into the class's own string leaves the lock.
    wc->lpszClassName = className;
    return TRUE;
}

// ---- Windows -----------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    CurrentQueue(); // the owner thread's queue exists from here on
    auto& wm = manager();
    HWND hwnd;
    bool topLevel;
    {
        std::lock_guard lock(wm.m);
        auto cls = findClass(wm, className);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // HWND_MESSAGE is a marker and not a window, so it must not reach the lookup. It also
        // overrides WS_CHILD.
        bool messageOnly = parent == HWND_MESSAGE;
        Window* parentWindow = nullptr;
        if (parent && !messageOnly) {
            parentWindow = lookUp(wm, parent);
            if (!parentWindow)
                return nullptr;
        }
        bool child = (style & WS_CHILD) && !messageOnly;
        if (child && !parentWindow) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        // Process id above, running number below: the sixth window of process 0x1234 is
        // 0x0000123400000006. The upper half lets isForeign decide without a lookup and keeps real
        // handles apart from small markers such as HWND_BOTTOM.
        hwnd = reinterpret_cast<HWND>((static_cast<uint64_t>(GetCurrentProcessId()) << 32) | wm.nextIndex++);
        auto w = std::make_unique<Window>();
        w->handle = hwnd;
        w->threadId = GetCurrentThreadId();
        w->cls = cls;
        w->proc = cls->wc.lpfnWndProc;
        w->text = view(windowName);
        w->style = style;
        w->exStyle = exStyle;
        w->messageOnly = messageOnly;
        w->instance = instance;
        // For a child the menu argument carries its control id, as on Windows.
        w->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
        w->extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
        // When a window without WS_CHILD names a child as its parent, the owner is that child's
        // top-level window, so an owner set here is never a child.
        if (child)
            w->parent = parent;
        else if (parentWindow)
            w->owner = rootOf(wm, parentWindow);
        ++cls->windows;
        topLevel = !child && !messageOnly;
        Window& added = *wm.windows.emplace(hwnd, std::move(w)).first->second;
        // The window is in the map and in its z-order list before the first message, so its
        // procedure can already use the handle while handling WM_NCCREATE.
        moveToFrontOfBand(wm, added);
    }

    // Height stands before width and y before x, following the field order of CREATESTRUCTW. The
    // structure lives in this stack frame, so a procedure may use the pointer only during the two
    // sends below.
    CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    auto csParam = reinterpret_cast<LPARAM>(&cs);
    // WM_CREATE goes out only if WM_NCCREATE was accepted. On a refusal the last error is set
    // after DestroyWindow, which may set one of its own.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, csParam) || SendMessageW(hwnd, WM_CREATE, 0, csParam) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (topLevel)
        publish();
    return hwnd;
}

// Works in stages: mark the tree, destroy the owned windows, send the farewell messages, then
// unlink, drop queued messages and publish. The windows stay in the map while messages go out, so
// procedures can still read their text, longs and parents.
BOOL DestroyWindow(HWND hwnd)
{
    auto& wm = manager();
    std::vector<HWND> tree;
    std::vector<HWND> owned;
    bool topLevel;
    {
        std::lock_guard lock(wm.m);
        Window* w = lookUp(wm, hwnd);
        if (!w)
            return FALSE;
        if (w->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A procedure that calls DestroyWindow again from WM_DESTROY gets success here and causes
        // no second round of messages.
        if (w->destroying)
            return TRUE;
        topLevel = !w->parent && !w->messageOnly;
        tree.push_back(hwnd);
        collectDescendants(wm, *w, tree);
        for (HWND h : tree)
            wm.find(h)->destroying = true;
        // Only collected here, as the recursive call takes the lock itself. Windows owned from
        // other threads are left out, since DestroyWindow refuses them on this thread; unlink
        // clears their owner instead.
        for (auto& [h, other] : wm.windows)
            if (other->owner == hwnd && other->threadId == w->threadId)
                owned.push_back(h);
    }
    for (HWND h : owned)
        DestroyWindow(h);
    // Parents stand first in `tree`, so this walk goes down and the reversed one below comes up
    // from the deepest window. A parent P with one child C gives P, C and then C, P.
    for (HWND h : tree)
        SendMessageW(h, WM_DESTROY, 0, 0);
    for (auto it = tree.rbegin(); it != tree.rend(); ++it)
        SendMessageW(*it, WM_NCDESTROY, 0, 0);

    std::vector<std::pair<HWND, DWORD>> dropped;
    {
        std::lock_guard lock(wm.m);
        // The thread ids are noted before unlink erases the windows. A child may belong to another
        // thread, so its queued messages can be in a different queue from its parent's.
        for (HWND h : tree)
            if (Window* w = wm.find(h))
                dropped.emplace_back(h, w->threadId);
        unlink(wm, tree);
    }
    for (auto [h, thread] : dropped)
        if (auto queue = QueueOf(thread))
            queue->dropWindow(h);
    if (topLevel)
        publish();
    return TRUE;
}

// Removes all windows of a thread without sending WM_DESTROY or WM_NCDESTROY. The thread's input
// joins go in the same step, whichever side of the pair it is on.
void detail::DropThreadWindows(DWORD threadId)
{
    auto& wm = manager();
    bool hadTopLevel = false;
    {
        std::lock_guard lock(wm.m);
        std::vector<HWND> gone;
        for (auto& [h, w] : wm.windows) {
            if (w->threadId == threadId) {
                gone.push_back(h);
                hadTopLevel = hadTopLevel || (!w->parent && !w->messageOnly);
                collectDescendants(wm, *w, gone); // children of other threads go too
            }
        }
        // A child on the same thread is found twice, by the loop and again below its parent.
        // Duplicates must go, as unlink would otherwise lower the class's window count twice and
        // let the class be unregistered too early.
        std::sort(gone.begin(), gone.end());
        gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
        unlink(wm, gone);
        std::erase_if(wm.joinedInput, [&](const auto& j) { return j.first == threadId || j.second == threadId; });
    }
    if (hadTopLevel)
        publish();
}

// The text messages end in the same functions that callers use directly, and those send no
// message, so passing WM_SETTEXT on cannot loop back into the procedure. WM_CLOSE ends in
// DestroyWindow, which refuses any thread but the owner.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT:
        return SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
        return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return GetWindowTextLengthW(hwnd);
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL IsWindow(HWND hwnd)
{
    if (!hwnd)
        return FALSE;
    if (isForeign(hwnd))
        return findForeign(hwnd) ? TRUE : FALSE;
    std::lock_guard lock(manager().m);
    // Uses find, not lookUp, so asking about an unknown window leaves the last error alone.
    return manager().find(hwnd) != nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    if (isForeign(hwnd)) {
        auto found = findForeign(hwnd);
        if (!found) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (processId)
            *processId = found->first;
        return found->second.threadId;
    }
    // ownerThread sets the last error for an unknown window; the caller's process id is then left
    // untouched.
    DWORD thread = ownerThread(hwnd);
    if (thread && processId)
        *processId = GetCurrentProcessId();
    return thread;
}

namespace {

// Pointers and integers need different casts, and `if constexpr` compiles only the one the type
// allows.
template<typename T>
LONG_PTR toLong(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<LONG_PTR>(value);
    else
        return static_cast<LONG_PTR>(value);
}

// A narrower field takes only what fits: a style, being a DWORD, keeps the low 32 bits of the
// value.
template<typename T>
T fromLong(LONG_PTR value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(value);
    else
        return static_cast<T>(value);
}

// Reads the window long at `index` and, given a value, replaces it; returns
// the value before.
LONG_PTR exchangeWindowLong(HWND hwnd, int index, const LONG_PTR* value)
{
    auto& wm = manager();
    // One lock spans the read and the write, so of two threads replacing the same long the second
    // gets the first one's value back, and none is lost unseen.
    std::lock_guard lock(wm.m);
    Window* w = lookUp(wm, hwnd);
    if (!w)
        return 0;
    // A null `value` reads only, so Get and Set follow the same rules for an index.
    auto exchange = [value](auto& field) {
        LONG_PTR before = toLong(field);
        if (value)
            field = fromLong<std::remove_reference_t<decltype(field)>>(*value);
        return before;
    };
    if (index >= 0) {
        // The whole LONG_PTR must fit: with 16 extra bytes and 8-byte longs, index 8 is the last
        // one accepted, since 8 + 8 = 16, and index 9 fails.
        if (static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG_PTR before;
        // memcpy because the index need not be a multiple of the LONG_PTR's alignment.
        std::memcpy(&before, w->extra.data() + index, sizeof before);
        if (value)
            std::memcpy(w->extra.data() + index, value, sizeof *value);
        return before;
    }
    switch (index) {
    case GWLP_WNDPROC:
        return exchange(w->proc);
    case GWLP_HINSTANCE:
        return exchange(w->instance);
    case GWLP_HWNDPARENT:
        // This long means the owner for a window without a parent and the parent for a child.
        if (!w->parent)
            return exchange(w->owner);
        if (value) { // a child's parent is not changed through its window long
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        return toLong(w->parent);
    case GWLP_ID:
        return exchange(w->id);
    case GWL_STYLE:
        return exchange(w->style);
    case GWL_EXSTYLE:
        return exchange(w->exStyle);
    case GWLP_USERDATA:
        return exchange(w->userData);
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

} // namespace

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    return exchangeWindowLong(hwnd, index, nullptr);
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    return exchangeWindowLong(hwnd, index, &value);
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    bool topLevel;
    {
        std::lock_guard lock(manager().m);
        Window* w = lookUp(manager(), hwnd);
        if (!w)
            return FALSE;
        w->text = view(text);
        topLevel = !w->parent && !w->messageOnly;
    }
    // publish takes the manager's lock, so it runs after the block above has let go of it.
    // Captions of children and message-only windows are not published.
    if (topLevel)
        publish();
    return TRUE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount)
{
    std::lock_guard lock(manager().m);
    Window* w = lookUp(manager(), hwnd);
    if (!w || !buffer || maxCount <= 0)
        return 0;
    // One place is kept for the terminator: the caption `Hello` with a maxCount of 4 copies `Hel`
    // and returns 3.
    size_t count = std::min(w->text.size(), static_cast<size_t>(maxCount - 1));
    std::copy_n(w->text.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<int>(count);
}

int GetWindowTextLengthW(HWND hwnd)
{
    std::lock_guard lock(manager().m);
    Window* w = lookUp(manager(), hwnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

HWND GetParent(HWND hwnd)
{
    std::lock_guard lock(manager().m);
    Window* w = lookUp(manager(), hwnd);
    if (!w)
        return nullptr;
    return w->parent ? w->parent : w->owner;
}

HWND GetWindow(HWND hwnd, UINT command)
{
    std::lock_guard lock(manager().m);
    Window* w = lookUp(manager(), hwnd);
    if (!w)
        return nullptr;
    if (command != GW_OWNER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return w->owner;
}

BOOL ShowWindow(HWND hwnd, int command)
{
    // A unique_lock, because it is released by hand before the notifications, which may run the
    // window's procedure on this thread.
    std::unique_lock lock(manager().m);
    Window* w = lookUp(manager(), hwnd);
    if (!w)
        return FALSE;
    // Compared with `after` at the end to decide which notifications are due.
    const DWORD before = w->style;
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    auto restore = [&] {
        w->style &= ~WS_MINIMIZE;
        w->style = (w->style & ~WS_MAXIMIZE) | (w->restoreMaximized ? WS_MAXIMIZE : 0);
        w->restoreMaximized = false;
    };
    switch (command) {
    case SW_HIDE:
        w->style &= ~WS_VISIBLE;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // Noted only on the way into the minimised state. Minimising twice would otherwise find
        // WS_MAXIMIZE already gone the second time and forget that the window had been maximised.
        if (!(w->style & WS_MINIMIZE))
            w->restoreMaximized = (w->style & WS_MAXIMIZE) != 0;
        w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        // SW_MINIMIZE leaves a hidden window hidden; the other two commands show it.
        if (command != SW_MINIMIZE || wasVisible)
            w->style |= WS_VISIBLE;
        break;
    case SW_SHOWMAXIMIZED:
        w->style = (w->style | WS_VISIBLE | WS_MAXIMIZE) & ~WS_MINIMIZE;
        w->restoreMaximized = false;
        break;
    case SW_SHOWNORMAL:
        w->style = (w->style | WS_VISIBLE) & ~(WS_MINIMIZE | WS_MAXIMIZE);
        w->restoreMaximized = false;
        break;
    case SW_RESTORE:
        // A minimised window goes back to what it was before, and any other loses WS_MAXIMIZE.
        // Maximise, minimise, restore gives a maximised window, and one more restore gives a
        // normal one.
        if (w->style & WS_MINIMIZE)
            restore();
        else
            w->style &= ~WS_MAXIMIZE;
        w->style |= WS_VISIBLE;
        break;
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWDEFAULT:
        w->style |= WS_VISIBLE;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copied while the lock is held, because `w` must not be used after it: the window may be
    // destroyed at any time from then on.
    const DWORD after = w->style;
    lock.unlock();
    // The XOR leaves just the bits that changed, so showing a window that is already visible sends
    // nothing.
    if ((before ^ after) & WS_VISIBLE)
        SendNotifyMessageW(hwnd, WM_SHOWWINDOW, (after & WS_VISIBLE) ? TRUE : FALSE, 0);
    if ((before ^ after) & (WS_MINIMIZE | WS_MAXIMIZE))
        SendNotifyMessageW(hwnd, WM_SIZE,
                           (after & WS_MINIMIZE)   ? SIZE_MINIMIZED
                           : (after & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                   : SIZE_RESTORED,
                           0);
    return (before & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    auto& wm = manager();
    std::lock_guard lock(wm.m);
    // A child counts as visible only if every ancestor is too. An unknown handle skips the loop
    // and is answered FALSE by the last line.
    for (Window* w = wm.find(hwnd); w; w = w->parent ? wm.find(w->parent) : nullptr)
        if (!(w->style & WS_VISIBLE))
            return FALSE;
    return wm.find(hwnd) ? TRUE : FALSE;
}

namespace {

// An unknown window answers FALSE, with the last error left as it was.
BOOL styleBit(HWND hwnd, DWORD bit)
{
    std::lock_guard lock(manager().m);
    Window* w = manager().find(hwnd);
    return w && (w->style & bit) ? TRUE : FALSE;
}

} // namespace

BOOL IsIconic(HWND hwnd)
{
    return styleBit(hwnd, WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd)
{
    return styleBit(hwnd, WS_MAXIMIZE);
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    BOOL wasDisabled;
    {
        std::lock_guard lock(manager().m);
        Window* w = lookUp(manager(), hwnd);
        if (!w)
            return FALSE;
        wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    // Equal values mean a change, as one side says disabled and the other enable. Enabling a
    // disabled window compares TRUE with TRUE and sends; enabling an enabled one compares FALSE
    // with TRUE and does not.
    if (bool(wasDisabled) == bool(enable))
        SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    std::lock_guard lock(manager().m);
    Window* w = manager().find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

namespace {

// The order matters to MF_BYPOSITION: position 0 is SC_RESTORE and position 5 is SC_CLOSE.
std::vector<std::pair<UINT, UINT>> defaultSystemMenuItems()
{
    return {{SC_RESTORE, MF_GRAYED}, {SC_MOVE, MF_ENABLED},     {SC_SIZE, MF_ENABLED},
            {SC_MINIMIZE, MF_ENABLED}, {SC_MAXIMIZE, MF_ENABLED}, {SC_CLOSE, MF_ENABLED}};
}

// The menu's item under the lock; null when the menu is not a live window's
// or the item is not on it.
std::pair<UINT, UINT>* findMenuItem(WindowManager& wm, HMENU menu, UINT item, UINT flags)
{
    if (!menu)
        return nullptr;
    // The handle is compared with the menus of existing windows, and nothing is read through it
    // before one matches.
    for (auto& [h, w] : wm.windows) {
        if (!w->systemMenu || reinterpret_cast<HMENU>(w->systemMenu.get()) != menu)
            continue;
        auto& items = w->systemMenu->items;
        // MF_BYCOMMAND is 0 and cannot be tested for, so a missing MF_BYPOSITION means that `item`
        // is a command id.
        if (flags & MF_BYPOSITION)
            return item < items.size() ? &items[item] : nullptr;
        for (auto& entry : items)
            if (entry.first == item)
                return &entry;
        return nullptr;
    }
    return nullptr;
}

} // namespace

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    std::lock_guard lock(manager().m);
    Window* w = lookUp(manager(), hwnd);
    if (!w || !(w->style & WS_SYSMENU))
        return nullptr;
    // A menu made just now is in its default state, so only an existing one needs putting back.
    // With `revert` set the answer is null although the menu exists.
    if (!w->systemMenu)
        w->systemMenu = std::make_unique<SystemMenu>(SystemMenu{defaultSystemMenuItems()});
    else if (revert)
        w->systemMenu->items = defaultSystemMenuItems();
    return revert ? nullptr : reinterpret_cast<HMENU>(w->systemMenu.get());
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    std::lock_guard lock(manager().m);
    auto* entry = findMenuItem(manager(), menu, item, flags);
    if (!entry)
        return UINT(-1);
    UINT previous = entry->second & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together and any others kept, so MF_ENABLED, which is 0, clears them.
    entry->second = (entry->second & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    std::lock_guard lock(manager().m);
    auto* entry = findMenuItem(manager(), menu, item, flags);
    return entry ? entry->second : UINT(-1);
}

BOOL DrawMenuBar(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    SendMessageW(hwnd, WM_NCPAINT, 1, 0);
    return TRUE;
}

namespace {

// Atomic, as it is read and written without the manager's lock.
std::atomic<DWORD> foregroundLockTimeout{200000};

// A join counts in both directions, but only directly: with 1 joined to 2 and 2 to 3, threads 1
// and 3 are not taken as sharing input.
bool sharesInputLocked(const WindowManager& wm, DWORD a, DWORD b)
{
    return a == b || std::any_of(wm.joinedInput.begin(), wm.joinedInput.end(), [&](const auto& j) {
               return (j.first == a && j.second == b) || (j.first == b && j.second == a);
           });
}

// Makes `root` the foreground window under the lock; returns the window it
// replaces, or `root` when nothing changed.
HWND activateLocked(WindowManager& wm, Window& root)
{
    HWND previous = wm.foreground;
    wm.foreground = root.handle;
    // The window comes to the front of its band even if it was the foreground window already.
    moveToFrontOfBand(wm, root);
    return previous;
}

// Call this without the lock, since a window of the calling thread has its procedure run straight
// away. The window losing the foreground hears first.
void notifyActivation(HWND previous, HWND now)
{
    if (previous == now)
        return;
    if (previous)
        SendNotifyMessageW(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(now));
    SendNotifyMessageW(now, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
}

} // namespace

BOOL SetForegroundWindow(HWND hwnd)
{
    auto& wm = manager();
    HWND previous, root;
    {
        std::lock_guard lock(wm.m);
        Window* w = lookUp(wm, hwnd);
        if (!w)
            return FALSE;
        // Activation goes to the root, so a child stands for its top-level window. A message-only
        // root can never be the foreground window.
        Window* top = wm.find(rootOf(wm, w));
        if (top->messageOnly) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        root = top->handle;
        previous = activateLocked(wm, *top);
    }
    notifyActivation(previous, root);
    return TRUE;
}

HWND GetForegroundWindow()
{
    std::lock_guard lock(manager().m);
    return manager().foreground;
}

BOOL BringWindowToTop(HWND hwnd)
{
    if (!SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE))
        return FALSE;
    auto& wm = manager();
    HWND previous;
    {
        std::lock_guard lock(wm.m);
        // SetWindowPos has released the lock since it found the window, so it is looked up again.
        Window* w = wm.find(hwnd);
        if (!w || w->parent || w->messageOnly)
            return w ? TRUE : FALSE;
        // With no foreground window there is nobody to share input with, and activation goes
        // ahead. When input is not shared the answer is still TRUE, as the z-order has been
        // changed.
        Window* current = wm.foreground ? wm.find(wm.foreground) : nullptr;
        if (current && !sharesInputLocked(wm, current->threadId, w->threadId))
            return TRUE;
        previous = activateLocked(wm, *w);
    }
    notifyActivation(previous, hwnd);
    return TRUE;
}

BOOL AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL attach)
{
    if (idAttach == idAttachTo || !QueueOf(idAttach) || !QueueOf(idAttachTo)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& wm = manager();
    std::lock_guard lock(wm.m);
    if (attach) {
        wm.joinedInput.emplace_back(idAttach, idAttachTo);
        return TRUE;
    }
    // Takes away one matching entry with the ids in the same order as they were joined. Each
    // attach adds an entry of its own, so a pair joined twice has to be parted twice.
    auto it = std::find(wm.joinedInput.begin(), wm.joinedInput.end(), std::pair(idAttach, idAttachTo));
    if (it == wm.joinedInput.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    wm.joinedInput.erase(it);
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID pvParam, UINT winIni)
{
    switch (action) {
    case SPI_GETFOREGROUNDLOCKTIMEOUT:
        if (!pvParam) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *static_cast<DWORD*>(pvParam) = foregroundLockTimeout.load();
        return TRUE;
    case SPI_SETFOREGROUNDLOCKTIMEOUT:
        foregroundLockTimeout = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pvParam));
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (winIni & SPIF_SENDCHANGE)
        SendNotifyMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, action, 0);
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int, int, int, int, UINT flags)
{
    auto& wm = manager();
    std::lock_guard lock(wm.m);
    Window* w = lookUp(wm, hwnd);
    if (!w)
        return FALSE;
    // A window cannot go behind itself: the last branch takes it out of the list before looking
    // for `insertAfter`, and would then step past the end.
    if (!(flags & SWP_NOZORDER) && insertAfter != hwnd) {
        // Only top-level windows have a top-most band, so the flag is left alone on the others.
        bool topLevel = !w->parent && !w->messageOnly;
        if (insertAfter == HWND_TOP) {
            moveToFrontOfBand(wm, *w);
        } else if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            if (topLevel) {
                if (insertAfter == HWND_TOPMOST)
                    w->exStyle |= WS_EX_TOPMOST;
                else
                    w->exStyle &= ~WS_EX_TOPMOST;
            }
            // Comes after the flag has changed, because the band is worked out from it.
            moveToFrontOfBand(wm, *w);
        } else if (insertAfter == HWND_BOTTOM) {
            // The back of the list lies behind the plain windows, so a window put there has to
            // leave the top-most band, or the band would no longer come first.
            if (topLevel)
                w->exStyle &= ~WS_EX_TOPMOST;
            auto& list = siblingsOf(wm, *w);
            std::erase(list, hwnd);
            list.push_back(hwnd);
        } else {
            Window* after = lookUp(wm, insertAfter);
            auto& list = siblingsOf(wm, *w);
            if (!after || after->parent != w->parent || after->messageOnly != w->messageOnly)
                return FALSE;
            // The window joins the band of the one it is placed behind, which keeps the top-most
            // windows together at the front.
            if (topLevel)
                w->exStyle = (w->exStyle & ~WS_EX_TOPMOST) | (after->exStyle & WS_EX_TOPMOST);
            std::erase(list, hwnd);
            list.insert(std::find(list.begin(), list.end(), insertAfter) + 1, hwnd);
        }
    }
    // If both flags are given, hiding wins, as it is applied last.
    if (flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW)
        w->style &= ~WS_VISIBLE;
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    return forEachLive(topLevelSnapshot(), [&](HWND h) { return proc(h, lParam) != FALSE; }) ? TRUE : FALSE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    if (!parent)
        return EnumWindows(proc, lParam);
    std::vector<HWND> descendants;
    {
        std::lock_guard lock(manager().m);
        Window* w = lookUp(manager(), parent);
        if (!w)
            return FALSE;
        collectDescendants(manager(), *w, descendants);
    }
    // The callback's answer ends the walk but is not passed on, unlike in EnumWindows.
    forEachLive(descendants, [&](HWND h) { return proc(h, lParam) != FALSE; });
    return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam)
{
    std::vector<HWND> windows;
    {
        std::lock_guard lock(manager().m);
        for (HWND h : manager().topLevel)
            if (manager().find(h)->threadId == threadId)
                windows.push_back(h);
    }
    // A thread without top-level windows answers FALSE, and the callback is never called.
    if (windows.empty())
        return FALSE;
    return forEachLive(windows, [&](HWND h) { return proc(h, lParam) != FALSE; }) ? TRUE : FALSE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    return FindWindowExW(nullptr, nullptr, className, windowName);
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName)
{
    auto& wm = manager();
    // Windows count as matches only after `childAfter` has been passed. The flag carries over into
    // the second loop, so a search can go on from a window of this process to those of others, or
    // resume at one of theirs.
    bool started = childAfter == nullptr;
    {
        std::lock_guard lock(wm.m);
        const std::vector<HWND>* candidates = &wm.topLevel;
        if (parent == HWND_MESSAGE) {
            candidates = &wm.messageOnly;
        } else if (parent) {
            Window* p = lookUp(wm, parent);
            if (!p)
                return nullptr;
            candidates = &p->children;
        }
        for (HWND h : *candidates) {
            if (!started) {
                started = h == childAfter;
                continue;
            }
            const Window& w = *wm.find(h);
            if (classMatches(*w.cls, className) && (!windowName || w.text == windowName))
                return h;
        }
    }
    // Other processes publish only top-level windows, and an atom has a meaning only in this
    // process, so these searches end here.
    if (parent || (className && isAtom(className)))
        return nullptr;
    for (const auto& [pid, entry] : ForeignWindows()) {
        HWND h = reinterpret_cast<HWND>(entry.hwnd);
        if (!started) {
            started = h == childAfter;
            continue;
        }
        if ((!className || equalsNoCase(entry.className, className)) &&
            (!windowName || entry.caption == windowName))
            return h;
    }
    return nullptr;
}

windowdir::Answer detail::DeliverForeignMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A message that may carry a pointer is refused, since an address from another process means
    // nothing in this one.
    if (!windowdir::CarriesOnlyIntegers(msg))
        return windowdir::NotAllowed;
    DWORD thread;
    {
        std::lock_guard lock(manager().m);
        Window* w = manager().find(hwnd);
        // Only top-level windows are published, so no other kind is reachable from outside, and
        // one already being destroyed counts as gone.
        if (!w || w->parent || w->messageOnly || w->destroying)
            return windowdir::NoSuchWindow;
        thread = w->threadId;
    }
    return postToThread(thread, hwnd, msg, wParam, lParam) ? windowdir::Accepted : windowdir::NoSuchWindow;
}

// ---- Messages ----------------------------------------------------------

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
    if (hwnd == HWND_BROADCAST) {
        // Each window gets a post of its own; one that fails does not change the TRUE answer.
        forEachTopLevel([&](HWND h) { PostMessageW(h, msg, wParam, lParam); });
        return TRUE;
    }
    if (isForeign(hwnd))
        return PostToForeignWindow(hwnd, msg, wParam, lParam);
    DWORD thread = ownerThread(hwnd);
    if (!thread)
        return FALSE;
    // The window was there a moment ago, so a failure here comes from its thread's queue; the
    // caller asked about a window and is told of a bad one.
    if (!postToThread(thread, hwnd, msg, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!postToThread(threadId, nullptr, msg, wParam, lParam)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        // The windows are sent to one after another, and their answers are dropped.
        forEachTopLevel([&](HWND h) { SendMessageW(h, msg, wParam, lParam); });
        return 0;
    }
    bool completed;
    // `completed` is not passed on, so an unfinished send looks like an answer of 0.
    return sendToOwner(hwnd, msg, wParam, lParam, Clock::time_point::max(), false, &completed);
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        forEachTopLevel([&](HWND h) { SendNotifyMessageW(h, msg, wParam, lParam); });
        return TRUE;
    }
    DWORD thread = ownerThread(hwnd);
    if (!thread)
        return FALSE;
    if (thread == GetCurrentThreadId()) {
        SendMessageW(hwnd, msg, wParam, lParam);
        return TRUE;
    }
    // Posted, so it reaches the procedure when the other thread takes and dispatches it, not
    // through that thread's runCalls.
    return PostMessageW(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result)
{
    if (hwnd == HWND_BROADCAST) {
        // The time-out starts afresh for each window: three windows that do not answer, at 100 ms
        // each, hold the caller for about 300 ms.
        forEachTopLevel([&](HWND h) { SendMessageTimeoutW(h, msg, wParam, lParam, flags, timeoutMs, nullptr); });
        return TRUE;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool completed;
    LRESULT answer = sendToOwner(hwnd, msg, wParam, lParam, deadline, (flags & SMTO_BLOCK) != 0, &completed);
    // The return value says only whether the send finished. The procedure's own answer, which may
    // well be 0, goes out through `result`.
    if (!completed)
        return 0;
    if (result)
        *result = static_cast<DWORD_PTR>(answer);
    return TRUE;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    // Fetched before the arguments are checked, so the thread has its queue even if the call is
    // refused.
    auto& queue = CurrentQueue();
    MessageFilter filter;
    if (!msg || !makeFilter(hwnd, filterMin, filterMax, filter))
        return FALSE;
    // Toolkit events and calls from other threads may post messages themselves, so both run before
    // the queue is read.
    letToolkitRun();
    queue.runCalls();
    return queue.take(msg, filter, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    auto& queue = CurrentQueue();
    MessageFilter filter;
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!makeFilter(hwnd, filterMin, filterMax, filter))
        return -1;
    letToolkitRun();
    // A wake-up may be for a sent call alone, which leaves no message to take; the loop then runs
    // the call and waits again.
    for (;;) {
        queue.runCalls();
        if (queue.take(msg, filter, true))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        queue.waitForInput(&filter, Clock::time_point::max());
    }
}

BOOL TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg)
        return 0;
    // A timer set with its own procedure carries it in lParam and needs no window. If the check
    // below does not know the procedure, the message goes on to the window like any other.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        // Only a timer's own procedure is called: lParam may come from anyone.
        if (CurrentQueue().isTimerProc(msg->hwnd, msg->wParam, proc)) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, TickCount());
            return 0;
        }
    }
    if (!msg->hwnd)
        return 0;
    WNDPROC proc;
    {
        std::lock_guard lock(manager().m);
        // Looked up at dispatch, since the window may have been destroyed after the message was
        // taken.
        Window* w = lookUp(manager(), msg->hwnd);
        if (!w)
            return 0;
        // A message handed over to another thread is refused here, because a procedure runs only
        // on its window's own thread.
        if (w->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
        proc = w->proc;
    }
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

void PostQuitMessage(int exitCode)
{
    CurrentQueue().postQuit(exitCode);
}

BOOL WaitMessage()
{
    auto& queue = CurrentQueue();
    letToolkitRun();
    for (;;) {
        queue.runCalls();
        // Nothing is taken from the queue, so the caller follows with GetMessageW or PeekMessageW.
        if (queue.hasInput())
            return TRUE;
        queue.waitForInput(nullptr, Clock::time_point::max());
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask)
{
    if (count > MAXIMUM_WAIT_OBJECTS - 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The toolkit keeps running on the main thread: the wait goes in slices.
    constexpr auto toolkitSlice = std::chrono::milliseconds(10);
    auto& queue = CurrentQueue();
    MainThreadHook* hook = ActiveHook();
    // The first value after those of the handles: with 3 handles, WAIT_OBJECT_0 to WAIT_OBJECT_0 +
    // 2 name a handle and WAIT_OBJECT_0 + 3 means input.
    const DWORD queueReady = WAIT_OBJECT_0 + count;
    auto deadline = milliseconds == INFINITE ? Clock::time_point::max()
                                             : Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Calls are run on every turn whatever the mask says, so that their senders are not held
        // up; they end the wait only if QS_SENDMESSAGE was asked for.
        if (queue.runCalls() > 0 && (wakeMask & QS_SENDMESSAGE))
            return queueReady;
        // The slice ends at the earliest of the deadline, the next timer and the toolkit's turn.
        // Timers are left out when the caller did not ask for them.
        auto wakeAt = deadline;
        if (wakeMask & QS_TIMER)
            wakeAt = std::min(wakeAt, queue.nextTimerDue());
        if (hook)
            wakeAt = std::min(wakeAt, Clock::now() + toolkitSlice);
        DWORD sliceMs = INFINITE;
        if (wakeAt != Clock::time_point::max()) {
            // Rounded up, since 0.4 ms left would otherwise become waits of 0 ms and a busy loop
            // up to the deadline. The clamp turns a time already past into 0 and keeps a very long
            // wait below INFINITE, which would have no end.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
            sliceMs = static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
        }
        DWORD result = queue.waitWithObjects(count, handles, waitAll, sliceMs, wakeMask);
        if (result == queueReady) {
            if (queue.inputReady(wakeMask))
                return queueReady;
            continue; // only calls to run
        }
        // Anything but a time-out is final: a handle's result or a failure.
        if (result != WAIT_TIMEOUT)
            return result;
        if (hook)
            hook->processEvents(0);
        // The end of a slice is not yet the end of the wait. Timers are checked before the
        // deadline, so one falling due at the same moment is reported as input.
        if (queue.inputReady(wakeMask & QS_TIMER))
            return queueReady;
        if (Clock::now() >= deadline)
            return WAIT_TIMEOUT;
    }
}

UINT RegisterWindowMessageW(LPCWSTR name)
{
    static std::mutex m;
    // Never deleted, so threads still running while the process exits can go on using it.
    static auto* ids = new std::unordered_map<std::u16string, UINT>;
    static UINT next = 0xC000;
    if (!name || isAtom(name) || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(m);
    // The folded name is the key, so `MyMsg` and `MYMSG` share one id. Only a to z are folded.
    auto key = upperCase(name);
    if (auto it = ids->find(key); it != ids->end())
        return it->second;
    // Ids are never given back, so the range 0xC000 to 0xFFFF has room for 16384 names. Names
    // already known are answered above even when it is full.
    if (next > 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return (*ids)[key] = next++;
}

// ---- Timers ------------------------------------------------------------

namespace {

// A window timer must be handled on the window's thread.
bool ownTimerWindow(HWND hwnd)
{
    // A timer without a window belongs to the calling thread, so there is no owner to check.
    if (!hwnd)
        return true;
    DWORD thread = ownerThread(hwnd);
    if (!thread)
        return false;
    if (thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

} // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    if (!ownTimerWindow(hwnd))
        return 0;
    // The check above has made sure that the current queue is also the window's queue, so WM_TIMER
    // appears where the window's other messages are taken.
    return CurrentQueue().setTimer(hwnd, id, elapseMs, proc);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    if (!ownTimerWindow(hwnd))
        return FALSE;
    if (!CurrentQueue().killTimer(hwnd, id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// ---- Calls run by another thread's queue -------------------------------

BOOL QueueThreadCall(DWORD threadId, std::function<void()> call)
{
    auto queue = QueueOf(threadId);
    auto pending = std::make_shared<PendingCall>();
    // The call is moved in, because this function returns before it runs. The 0 only satisfies
    // `fn`, which has to return an LRESULT.
    pending->fn = [call = std::move(call)] {
        call();
        return LRESULT{0};
    };
    if (!queue || !queue->postCall(std::move(pending))) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

BOOL SendThreadCall(DWORD threadId, const std::function<void()>& call)
{
    if (threadId == GetCurrentThreadId()) {
        call();
        return TRUE;
    }
    auto queue = QueueOf(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    auto pending = std::make_shared<PendingCall>();
    // A reference is enough here: without a deadline this function stays until the call has run or
    // can no longer run, so the caller's object outlives it.
    pending->fn = [&call] {
        call();
        return LRESULT{0};
    };
    if (SendCall(queue, pending, Clock::time_point::max(), false) != PendingCall::Done) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    if (pending->error)
        std::rethrow_exception(pending->error);
    return TRUE;
}

} // namespace win32
