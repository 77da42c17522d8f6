// Windows, window classes, per-thread message queues and timers.
//
// Every window belongs to the thread that created it: its procedure runs only
// on that thread, either called directly (SendMessageW from the owner thread)
// or from the owner's message calls (GetMessageW, PeekMessageW, WaitMessage,
// MsgWaitForMultipleObjects), which also run messages sent from other threads.
// A thread gets its queue on its first message call.
//
// Window handles carry the owning process id in their upper 32 bits, so a
// handle found in another process (FindWindowW) still says where it lives.
// Top-level windows are published for the other processes of the same user;
// PostMessageW reaches them with integer-only messages (see WindowDirectory.h).
//
// There is no screen here: geometry is not kept, and show, enable, iconic,
// zoomed, top-most, z-order and foreground are state the calls report back.
#pragma once

#include "win32/Errors.h"
#include "win32/WinTypes.h"

#include <functional>

namespace win32 {

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;

using ATOM = WORD;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct POINT
{
    LONG x;
    LONG y;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSW
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTW
{
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// Class names may be given as an atom: MAKEINTATOM(atom).
inline LPCWSTR MAKEINTATOM(ATOM atom)
{
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom));
}

inline HWND const HWND_TOP = reinterpret_cast<HWND>(0);
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(-3);
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);

// Window-manager error codes (the general ones are in Errors.h).
constexpr DWORD ERROR_INVALID_MSGBOX_STYLE = 1158;
constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = 1159;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// WM_ACTIVATE's wParam and WM_SIZE's.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// SystemParametersInfoW.
constexpr UINT SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000;
constexpr UINT SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2001;
constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
constexpr UINT SPIF_SENDCHANGE = 0x0002;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Window longs.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// GetWindow.
constexpr UINT GW_OWNER = 4;

// System menu commands and menu item flags.
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;

// PeekMessageW.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// MsgWaitForMultipleObjects. There is no keyboard, mouse or painting at this
// level (the GUI toolkit has them), so only these kinds of input wake a wait.
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_ALLEVENTS = 0x04BF;
constexpr DWORD QS_ALLINPUT = 0x04FF;

// SendMessageTimeoutW.
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;

// Timers.
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// ---- Window classes ----------------------------------------------------

// Class names compare without regard to case. The atom is this process's.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc);

// ---- Windows -----------------------------------------------------------

// The caption is the window's from the start. Sends WM_NCCREATE then
// WM_CREATE; a FALSE or -1 answer destroys the window again and returns null. A parent without WS_CHILD becomes the owner;
// HWND_MESSAGE makes a message-only window, which no enumeration lists.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, LPVOID param);
// Only the owner thread may destroy a window. Owned windows and children go
// with it (WM_DESTROY parent first, WM_NCDESTROY children first); its timers
// and the messages still queued for it are dropped.
BOOL DestroyWindow(HWND hwnd);
// WM_NCCREATE answers TRUE, WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH act on the
// caption, WM_CLOSE destroys the window; everything else answers 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// These two also know the windows other processes have published.
BOOL IsWindow(HWND hwnd);
// Returns the owner thread's id and stores the process id when asked;
// 0 with ERROR_INVALID_WINDOW_HANDLE for an unknown window.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

// Non-negative indexes address the class's extra window bytes (cbWndExtra);
// the rest are the GWL*_ values. Set returns the previous value.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);

// The caption is read and written directly, not through the window procedure,
// so another thread's window never blocks the caller.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount);
int GetWindowTextLengthW(HWND hwnd);

// A child's parent; for a top-level window its owner.
HWND GetParent(HWND hwnd);
// GW_OWNER only.
HWND GetWindow(HWND hwnd, UINT command);

// Returns whether the window was visible before. A change of visibility
// notifies the window with WM_SHOWWINDOW (wParam TRUE when shown), one of
// its minimised or maximised state with WM_SIZE (SIZE_*), as
// SendNotifyMessageW does.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// Returns whether the window was disabled before; a change sends WM_ENABLE.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// The window's top-level window becomes the foreground window; when that
// changes, the old one is notified with WM_ACTIVATE WA_INACTIVE and the new
// one with WA_ACTIVE (lParam the other window), as SendNotifyMessageW does.
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// Moves the window to the front of its band. A top-level window also becomes
// the foreground window when its thread shares input with the foreground
// window's thread (the same thread, or attached by AttachThreadInput), or
// when there is none.
BOOL BringWindowToTop(HWND hwnd);
// Joins (or parts) the input of two threads that both have message queues;
// FALSE with ERROR_INVALID_PARAMETER for the same thread twice, a thread
// without a queue, or parting threads that are not joined. A thread's joins
// end with it.
BOOL AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL attach);
// Only the foreground lock time-out, a value of this process (200000 ms at
// first): SPI_GET... stores it at pvParam (a DWORD*), SPI_SET... takes it
// from pvParam itself. SPIF_SENDCHANGE tells every top-level window with
// WM_SETTINGCHANGE (wParam the action), as SendNotifyMessageW does. Other
// actions fail with ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);
// The window menu of a window with WS_SYSMENU (restore, move, size,
// minimise, maximise, close), made on first use and freed with the window;
// null for other windows. revert TRUE puts its items back as they were made.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// By command or by position; returns the item's former state (MF_GRAYED,
// MF_DISABLED), or -1 (as UINT) when the menu or the item does not exist.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
// The item's state flags, or -1 (as UINT) as above.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Sends WM_NCPAINT to the window, so it shows its menu's state (a greyed
// SC_CLOSE disables the close button of a form).
BOOL DrawMenuBar(HWND hwnd);

// Position and size are not kept; the z-order, the top-most band and
// SWP_SHOWWINDOW/SWP_HIDEWINDOW are.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

// Top-level windows of this process, front to back (top-most band first).
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// Every descendant, depth first.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
// The thread's top-level windows.
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);

// Top-level windows of this process first, then those that other processes
// of the same user have published. Class names compare without regard to
// case, captions exactly; null matches anything. When none is found, the
// last error is ERROR_ACCESS_DENIED if the windows of other processes could
// not be looked up (the user's window directory cannot be used safely), else
// ERROR_SUCCESS.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// A null parent searches the top-level windows (as FindWindowW), HWND_MESSAGE
// the message-only windows, any other parent its direct children.
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);

// ---- Messages ----------------------------------------------------------

// A null window posts to the calling thread; HWND_BROADCAST to every
// top-level window of this process. A window of another process gets only
// messages without pointers in them: WM_NULL, WM_CLOSE and from WM_USER up.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// On the owner thread the procedure is called directly; otherwise the owner
// runs it from its next message call while the sender waits (and meanwhile
// runs messages sent to the sender, so two threads sending to each other do
// not dead-lock); an exception from the procedure reaches the sender. A
// window of another process fails with ERROR_NOT_SUPPORTED.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sent at once to a window of the calling thread, posted to one of another
// thread (the sender never waits); HWND_BROADCAST reaches every top-level
// window of this process.
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// As SendMessageW with a time-out in ms; 0 with ERROR_TIMEOUT when the owner
// did not get to it in time (the message is then dropped unless running).
// SMTO_BLOCK: no other sent message runs while waiting.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, DWORD_PTR* result);

// Order: messages sent from other threads run first, then posted messages in
// order, then WM_QUIT, then a WM_TIMER of a due timer. A window filter also
// takes the window's children; (HWND)-1 takes only thread messages. A range
// of 0, 0 takes everything.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// 0 for WM_QUIT, -1 for a bad window filter, otherwise non-zero.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// There is no keyboard at this level: nothing is ever translated.
BOOL TranslateMessage(const MSG* msg);
// Runs the window's procedure (or the TIMERPROC of the timer that made a
// WM_TIMER). Thread messages (null window) are not dispatched.
LRESULT DispatchMessageW(const MSG* msg);
void PostQuitMessage(int exitCode);
// Returns once the queue holds something to take or run.
BOOL WaitMessage();

// Waits as WaitForMultipleObjects (Synch.h), or until input of the kinds in
// `wakeMask` comes: then WAIT_OBJECT_0 + count. QS_POSTMESSAGE means a message
// posted since the thread last looked at its queue (Get/PeekMessageW),
// QS_ALLPOSTMESSAGE any posted message, QS_TIMER a due timer, QS_SENDMESSAGE
// a message sent from another thread. Sent messages and thread calls run
// inside the wait in any case, so a thread waiting here never blocks one that
// sends to it. At most MAXIMUM_WAIT_OBJECTS - 1 handles.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);

// Process-wide ids from 0xC000 up; the same name (any case) gives the same id.
UINT RegisterWindowMessageW(LPCWSTR name);

// ---- Timers ------------------------------------------------------------

// A window timer belongs to the window's thread and must be set there. With
// a null window a new id is returned; setting an existing id restarts it.
// Intervals below USER_TIMER_MINIMUM are raised to it. Due timers do not pile
// up: one WM_TIMER is made when the queue is otherwise empty.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- Calls run by another thread's queue -------------------------------

// Runs `call` on the given thread inside its next message call, in order with
// the messages sent to it; for example TThread::Queue onto the main thread.
// FALSE with ERROR_INVALID_THREAD_ID when that thread has no queue; the main
// thread has one even before it first takes a message, so a call for it
// waits there.
BOOL QueueThreadCall(DWORD threadId, std::function<void()> call);
// The same, but waits until the call has run; on the calling thread it runs
// at once. An exception from `call` is rethrown here. FALSE when the thread
// has no queue or ended before running it.
BOOL SendThreadCall(DWORD threadId, const std::function<void()>& call);

} // namespace win32
