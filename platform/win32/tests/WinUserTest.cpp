/*
 * Exercises window classes, windows, their messages and the input state that decides the
 * foreground, all within one process. Most tests use a fixture that registers a class whose
 * procedure logs each message into a per-thread list; a test clears the list, makes one call, and
 * compares what arrived. Window order, visibility and foreground are shared state, so the steps
 * inside a test build on one another and cannot be reordered freely. Two tests add a second thread
 * to show what belongs to a thread and what to the process.
 */
#include "win32/WinUser.h"

#include "WindowTestSupport.h"
#include "win32/Errors.h"
#include "win32/ThreadIds.h"
#include "win32/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace win32;
using namespace win32::testing;

namespace {

struct Seen
{
    HWND hwnd;
    UINT msg;
};

// One pointer per thread, so windows made on a worker thread log nothing and the list needs no
// lock. Null means logging is off.
thread_local std::vector<Seen>* seen = nullptr;

// Logs before handling, so a refused WM_CREATE is logged too. A creation parameter of -1 makes it
// refuse the window; everything else gets the default handling.
LRESULT recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (seen)
        seen->push_back({hwnd, msg});
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        if (cs->lpCreateParams == reinterpret_cast<void*>(-1))
            return -1;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Reads up to 63 characters, the last place being for the NUL; longer captions come back cut. The
// returned count leaves the NUL out.
std::u16string caption(HWND hwnd)
{
    char16_t buffer[64];
    int n = GetWindowTextW(hwnd, buffer, 64);
    return std::u16string(buffer, static_cast<size_t>(n));
}

// Lists windows from front to back. The callback captures nothing, so the vector travels through
// the LPARAM; returning TRUE keeps the enumeration going.
std::vector<HWND> topLevelWindows()
{
    std::vector<HWND> out;
    EnumWindows([](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&out));
    return out;
}

// Points this thread's log at the fixture's list for the length of one test. The pointer is
// cleared before the members are destroyed, so messages sent while the class goes away cannot
// reach a dead vector.
class Windows : public ::testing::Test
{
protected:
    void SetUp() override { seen = &log; }
    void TearDown() override { seen = nullptr; }

    std::vector<Seen> log;
    ScopedClass cls{u"TestWindow", recordingProc, 16};
};

} // namespace

TEST(WindowClasses, RegistrationRules)
{
    ScopedClass cls(u"Registered", recordingProc, 16);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"registered"; // names ignore case
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    WNDCLASSW info{};
    // The atom stands in for the class name, so the lookup works without the text.
    ASSERT_TRUE(GetClassInfoW(nullptr, MAKEINTATOM(cls.atom()), &info));
    EXPECT_EQ(info.lpfnWndProc, recordingProc);
    EXPECT_EQ(info.cbWndExtra, 16);

    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    EXPECT_FALSE(UnregisterClassW(u"NoSuchClass", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);

    {
        // The inner scope matters: the class cannot be unregistered while this window exists, and
        // can be once the scope has closed.
        ScopedWindow w(MAKEINTATOM(cls.atom()), u"by atom");
        EXPECT_FALSE(UnregisterClassW(u"Registered", nullptr));
        EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    }
    EXPECT_TRUE(UnregisterClassW(u"Registered", nullptr));
    EXPECT_FALSE(GetClassInfoW(nullptr, u"Registered", &info));

    // A class that comes and goes with its windows never runs out of atoms.
    wc.lpszClassName = u"Hidden";
    // Atoms for names run from 0xC000 to 0xFFFF, which is 0x4000 of them. One round more than that
    // fails if unregistering does not give the atom back.
    for (int i = 0; i < 0x4001; ++i) {
        ASSERT_NE(RegisterClassW(&wc), 0) << i;
        ASSERT_TRUE(UnregisterClassW(u"Hidden", nullptr));
    }
}

TEST_F(Windows, CreationAndDestructionMessages)
{
    HWND parent = CreateWindowExW(0, u"TestWindow", u"parent", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(0, u"TestWindow", u"child", WS_CHILD, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent && child);
    EXPECT_EQ(GetParent(child), parent);
    // Drops the messages of creation, so the log holds the destruction alone.
    log.clear();

    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (auto& s : log)
        order.emplace_back(s.hwnd, s.msg);
    const std::vector<std::pair<HWND, UINT>> expected = {
        {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
    // The parent hears WM_DESTROY while its child still exists. The child is then taken down
    // completely before the parent gets its last message, WM_NCDESTROY.
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    // WM_CREATE answering -1 refuses the window; a child needs a parent.
    EXPECT_EQ(CreateWindowExW(0, u"TestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, reinterpret_cast<void*>(-1)),
              nullptr);
    EXPECT_EQ(CreateWindowExW(0, u"TestWindow", u"", WS_CHILD, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Neither refused creation may leave a window behind in the list.
    EXPECT_TRUE(topLevelWindows().empty());
}

TEST_F(Windows, WindowLongs)
{
    ScopedWindow w(u"TestWindow", u"");
    // The setter returns the previous value, which is 0 for a new window.
    EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 42);

    // The class's 16 extra bytes hold two pointer-sized values.
    EXPECT_EQ(SetWindowLongPtrW(w, 0, 0x1111), 0);
    // A negative value shows that the full width and the sign survive the round trip.
    EXPECT_EQ(SetWindowLongPtrW(w, 8, -5), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, 0), 0x1111);
    EXPECT_EQ(GetWindowLongPtrW(w, 8), -5);
    // Zero is also a valid stored value, so the error code has to be cleared first to tell a
    // failure from a zero.
    SetLastError(0);
    // A pointer-sized value at offset 9 would end at byte 17, past the 16 available. Offset 8 is
    // the last that fits.
    EXPECT_EQ(GetWindowLongPtrW(w, 9), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(SetWindowLongPtrW(w, 16, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);

    // Replacing the procedure sub-classes the window.
    static int subclassed = 0;
    WNDPROC sub = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER)
            return ++subclassed;
        return DefWindowProcW(h, m, wp, lp);
    };
    auto previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub)));
    // The old procedure comes back from the exchange; a sub-class needs it if it wants to pass
    // messages on.
    EXPECT_EQ(previous, recordingProc);
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 1);

    EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE, 0);
    // Writing the style bit alone is enough to make the window count as visible; ShowWindow is not
    // involved.
    SetWindowLongPtrW(w, GWL_STYLE, WS_VISIBLE);
    EXPECT_TRUE(IsWindowVisible(w));
}

TEST_F(Windows, Caption)
{
    ScopedWindow w(u"TestWindow", u"first");
    EXPECT_EQ(caption(w), u"first");
    EXPECT_TRUE(SetWindowTextW(w, u"second"));
    EXPECT_EQ(GetWindowTextLengthW(w), 6);

    // Room for three characters and the NUL, so "second" is cut to "sec" and the count is 3.
    char16_t small[4];
    EXPECT_EQ(GetWindowTextW(w, small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"sec");

    EXPECT_TRUE(SendMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"third")));
    char16_t buffer[16];
    // WPARAM is the room in characters including the NUL, while the answer counts the 5 characters
    // of "third" without it.
    EXPECT_EQ(SendMessageW(w, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(buffer)), 5);
    EXPECT_EQ(std::u16string(buffer), u"third");
}

TEST_F(Windows, ShowStates)
{
    // A command, the visibility it should report from before it ran, and the state it should
    // leave. The rows run on one window, so each starts where the previous one ended.
    struct Step
    {
        int command;
        BOOL wasVisible;
        bool visible, iconic, zoomed;
    };
    const Step steps[] = {
        {SW_SHOW, FALSE, true, false, false},
        {SW_SHOWMAXIMIZED, TRUE, true, false, true},
        {SW_MINIMIZE, TRUE, true, true, false},
        {SW_RESTORE, TRUE, true, false, true}, // back to maximised
        {SW_RESTORE, TRUE, true, false, false},
        {SW_HIDE, TRUE, false, false, false},
        {SW_SHOWMINNOACTIVE, FALSE, true, true, false},
        {SW_SHOWNORMAL, TRUE, true, false, false},
    };
    ScopedWindow w(u"TestWindow", u"");
    for (const auto& s : steps) {
        EXPECT_EQ(ShowWindow(w, s.command), s.wasVisible) << s.command;
        // Compared with FALSE first, since a BOOL may be any non-zero number while the table holds
        // true or false.
        EXPECT_EQ(IsWindowVisible(w) != FALSE, s.visible) << s.command;
        EXPECT_EQ(IsIconic(w) != FALSE, s.iconic) << s.command;
        EXPECT_EQ(IsZoomed(w) != FALSE, s.zoomed) << s.command;
    }

    // The child keeps its own WS_VISIBLE throughout; the answer changes because its parent's
    // visibility counts as well.
    ScopedWindow child(u"TestWindow", u"", WS_CHILD | WS_VISIBLE, w);
    ShowWindow(w, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child)); // a hidden parent hides its children

    EXPECT_TRUE(IsWindowEnabled(w));
    // Returns whether the window was disabled before the call, hence FALSE when disabling an
    // enabled window and TRUE when enabling it again.
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_TRUE(EnableWindow(w, TRUE));
    EXPECT_TRUE(IsWindowEnabled(w));
}

TEST_F(Windows, ZOrderAndForeground)
{
    ScopedWindow a(u"TestWindow", u"a");
    ScopedWindow b(u"TestWindow", u"b");
    ScopedWindow c(u"TestWindow", u"c");
    EXPECT_EQ(topLevelWindows(), (std::vector<HWND>{c, b, a})); // newest in front

    // The flags leave position and size alone, so the zeros are ignored and only the order
    // changes.
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(GetWindowLongPtrW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    BringWindowToTop(b); // stays below the top-most band
    // From a, c, b the call lifts b over c but not over a, which alone is top-most.
    EXPECT_EQ(topLevelWindows(), (std::vector<HWND>{a, b, c}));

    // Taking the foreground also raises the window within its band: c passes b and stays under a.
    EXPECT_TRUE(SetForegroundWindow(c));
    EXPECT_EQ(GetForegroundWindow(), c.get());
    EXPECT_EQ(topLevelWindows(), (std::vector<HWND>{a, c, b}));

    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_FALSE(GetWindowLongPtrW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(IsWindowVisible(a));
    // The second argument names the window to go behind, so a lands directly after c.
    SetWindowPos(a, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(topLevelWindows(), (std::vector<HWND>{c, a, b}));
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(topLevelWindows(), (std::vector<HWND>{a, b, c}));

    DestroyWindow(c);
    // No other window is promoted, although a and b still exist.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(Windows, EnumerationStopsWhenAsked)
{
    ScopedWindow w1(u"TestWindow", u""), w2(u"TestWindow", u""), w3(u"TestWindow", u""), w4(u"TestWindow", u"");
    int count = 0;
    EXPECT_FALSE(EnumWindows([](HWND, LPARAM p) {
        // Asks to stop at the third window, so the fourth is not visited and the enumeration
        // itself reports FALSE.
        return ++*reinterpret_cast<int*>(p) < 3 ? TRUE : FALSE;
    }, reinterpret_cast<LPARAM>(&count)));
    EXPECT_EQ(count, 3);
}

TEST_F(Windows, ChildThreadAndMessageOnlyWindows)
{
    ScopedWindow top(u"TestWindow", u"top");
    ScopedWindow child1(u"TestWindow", u"c1", WS_CHILD, top);
    ScopedWindow grandChild(u"TestWindow", u"g", WS_CHILD, child1);
    ScopedWindow child2(u"TestWindow", u"c2", WS_CHILD, top);
    ScopedWindow hidden(u"TestWindow", u"hidden", 0, HWND_MESSAGE);

    std::vector<HWND> found;
    auto collect = [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
    };
    EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&found));
    // Siblings come newest first and each window is followed by its own descendants, so grandChild
    // comes right after child1.
    EXPECT_EQ(found, (std::vector<HWND>{child2, child1, grandChild}));
    EXPECT_EQ(topLevelWindows(), std::vector<HWND>{top}); // message-only windows are not listed

    HWND other = nullptr;
    // The worker shares the found list with this thread, which is sound because join comes before
    // this thread touches it again.
    std::thread([&] {
        other = CreateWindowExW(0, u"TestWindow", u"other", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        found.clear();
        // Lists the calling thread's windows only: top exists at this moment but belongs to the
        // main thread.
        EXPECT_TRUE(EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&found)));
        EXPECT_EQ(found, std::vector<HWND>{other});
        DestroyWindow(other);
    }).join();

    // Message-only windows are found only when HWND_MESSAGE is named as the parent; the last
    // search below misses this same window without it.
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, u"testwindow", u"hidden"), hidden.get());
    EXPECT_EQ(FindWindowExW(top, nullptr, nullptr, u"c1"), child1.get());
    // The search begins behind the window given. child2 is in front of child1, so child1 is the
    // next match.
    EXPECT_EQ(FindWindowExW(top, child2, u"TestWindow", nullptr), child1.get());
    EXPECT_EQ(FindWindowW(u"TESTWINDOW", u"top"), top.get());
    EXPECT_EQ(FindWindowW(nullptr, u"TOP"), nullptr); // captions compare exactly
    EXPECT_EQ(FindWindowW(nullptr, u"hidden"), nullptr);
}

TEST_F(Windows, OwnerAndThreadOfAWindow)
{
    ScopedWindow owner(u"TestWindow", u"owner");
    // For a popup the parent argument names an owner, not a parent, yet GetParent still returns
    // it.
    HWND owned = CreateWindowExW(0, u"TestWindow", u"owned", WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetParent(owned), owner.get());
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner.get());
    EXPECT_EQ(GetWindowLongPtrW(owned, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(owner.get()));

    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(owned, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, GetCurrentProcessId());

    DestroyWindow(owner); // owned windows go first
    EXPECT_FALSE(IsWindow(owned));
    // A destroyed window has no thread, so the answer is 0 with the error set.
    EXPECT_EQ(GetWindowThreadProcessId(owned, &pid), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, SystemMenuItemStates)
{
    // WS_POPUP alone carries no system menu style, whereas WS_OVERLAPPEDWINDOW includes it; that
    // decides whether there is a menu to get.
    HWND plain = CreateWindowExW(0, u"TestWindow", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    HWND framed = CreateWindowExW(0, u"TestWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_TRUE(plain && framed);
    EXPECT_EQ(GetSystemMenu(plain, FALSE), nullptr);

    HMENU menu = GetSystemMenu(framed, FALSE);
    ASSERT_NE(menu, nullptr);
    // Asking again gives the same handle, so changes made through one copy show through the other.
    EXPECT_EQ(GetSystemMenu(framed, FALSE), menu);
    EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), MF_ENABLED);
    // Returns the state before the change, so each call here also confirms the effect of the one
    // before it.
    EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(menu, 5, MF_BYPOSITION | MF_ENABLED), MF_GRAYED); // the close item is the last
    EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_BYCOMMAND), UINT(-1));
    // Positions count from 0, so with the last item at 5, position 6 is out of range and answers
    // -1.
    EXPECT_EQ(EnableMenuItem(menu, 6, MF_BYPOSITION), UINT(-1));

    EnableMenuItem(menu, SC_MOVE, MF_BYCOMMAND | MF_GRAYED);
    // TRUE discards the changes and returns null. The handle obtained earlier stays valid and
    // shows the item enabled again.
    EXPECT_EQ(GetSystemMenu(framed, TRUE), nullptr);
    EXPECT_EQ(GetMenuState(menu, SC_MOVE, MF_BYCOMMAND), MF_ENABLED);

    log.clear();
    EXPECT_TRUE(DrawMenuBar(framed));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, WM_NCPAINT);

    // The menu goes with its window; its handle then names nothing.
    ASSERT_TRUE(DestroyWindow(framed));
    EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), UINT(-1));
    EXPECT_EQ(EnableMenuItem(nullptr, SC_CLOSE, MF_BYCOMMAND), UINT(-1));
    EXPECT_FALSE(DrawMenuBar(framed));
    DestroyWindow(plain);
}

TEST_F(Windows, ShowWindowTellsTheWindowWhatChanged)
{
    ScopedWindow w(u"TestWindow", u"");
    std::vector<std::pair<UINT, WPARAM>> told;
    struct Step
    {
        int command;
        std::vector<UINT> messages;
    };
    // Messages are expected only for an actual change: the second SW_SHOW sends none. Showing the
    // hidden, minimised window normally changes both visibility and size, and WM_SHOWWINDOW comes
    // first.
    const Step steps[] = {
        {SW_SHOW, {WM_SHOWWINDOW}},
        {SW_SHOW, {}},
        {SW_SHOWMAXIMIZED, {WM_SIZE}},
        {SW_MINIMIZE, {WM_SIZE}},
        {SW_HIDE, {WM_SHOWWINDOW}},
        {SW_SHOWNORMAL, {WM_SHOWWINDOW, WM_SIZE}},
    };
    for (const auto& s : steps) {
        log.clear();
        ShowWindow(w, s.command);
        std::vector<UINT> messages;
        for (const auto& seenMessage : log)
            messages.push_back(seenMessage.msg);
        EXPECT_EQ(messages, s.messages) << s.command;
    }
}

TEST_F(Windows, ForegroundFollowsSharedInput)
{
    MSG msg;
    // Peeking gives the thread a message queue, which it needs before its input can be attached to
    // another's.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // this thread's queue
    ScopedWindow front(u"TestWindow", u"front");
    ScopedWindow back(u"TestWindow", u"back");
    ASSERT_TRUE(SetForegroundWindow(front));
    log.clear();
    EXPECT_TRUE(BringWindowToTop(back)); // the same thread shares its input
    EXPECT_EQ(GetForegroundWindow(), back.get());
    ASSERT_EQ(log.size(), 2u);
    // The window losing the foreground is told before the one gaining it.
    EXPECT_TRUE(log[0].hwnd == front.get() && log[0].msg == WM_ACTIVATE);
    EXPECT_TRUE(log[1].hwnd == back.get() && log[1].msg == WM_ACTIVATE);

    std::atomic<HWND> other{nullptr};
    std::atomic<bool> stop{false};
    DWORD workerId = 0;
    std::thread worker([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        // Written before the atomic store of the window handle, so the main thread may read this
        // plain variable once it has seen the handle.
        workerId = GetCurrentThreadId();
        other = CreateWindowExW(0, u"TestWindow", u"other", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        // Keeps the thread and its window alive without reading messages, so a call that waited
        // for this window to answer would hang.
        while (!stop)
            Sleep(1);
        DestroyWindow(other);
    });
    while (!other)
        Sleep(1);
    const DWORD mainId = GetCurrentThreadId();
    BringWindowToTop(other); // the foreground belongs to another input
    EXPECT_EQ(GetForegroundWindow(), back.get());

    // A thread cannot be attached to itself.
    EXPECT_FALSE(AttachThreadInput(mainId, mainId, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(AttachThreadInput(mainId, workerId, TRUE));
    // The same call that changed nothing before now moves the foreground, because the two threads
    // share one input.
    BringWindowToTop(other);
    EXPECT_EQ(GetForegroundWindow(), other.load());
    EXPECT_TRUE(AttachThreadInput(mainId, workerId, FALSE));
    // The first detach ended the link, so there is nothing left to undo.
    EXPECT_FALSE(AttachThreadInput(mainId, workerId, FALSE));

    // Telling a window of another thread never waits for it.
    EXPECT_TRUE(SetForegroundWindow(back));
    EXPECT_TRUE(SendNotifyMessageW(other, WM_USER, 0, 0));
    // Has to come before the join, since the worker loops until it sees this flag.
    stop = true;
    worker.join();
    EXPECT_FALSE(AttachThreadInput(mainId, workerId, TRUE)); // its queue is gone
}

TEST_F(Windows, ForegroundLockTimeoutIsTheProcesss)
{
    DWORD value = 0;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &value, 0));
    EXPECT_EQ(value, 200000u);
    ScopedWindow w(u"TestWindow", u"");
    log.clear();
    // The new value is passed in the pointer argument itself, so null sets 0. SPIF_SENDCHANGE is
    // what causes the message logged below.
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_SENDCHANGE));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, WM_SETTINGCHANGE);
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &value, 0);
    EXPECT_EQ(value, 0u);

    log.clear();
    // Puts the starting value back, since the setting outlives this test. Without the flag no
    // window is told.
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<LPVOID>(200000), 0));
    EXPECT_TRUE(log.empty());
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &value, 0);
    EXPECT_EQ(value, 200000u);
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfoW(0x0001, 0, &value, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WindowMessages, RegisteredMessagesIgnoreCase)
{
    UINT id = RegisterWindowMessageW(u"RingsiftTestMessage");
    // Registered messages get numbers from 0xC000 up, clear of WM_USER and the private range above
    // it.
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(u"ringsifttestmessage"), id);
    EXPECT_NE(RegisterWindowMessageW(u"RingsiftOtherMessage"), id);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}
