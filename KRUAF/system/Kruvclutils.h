// Small helpers around the VCL: the blank-line layout of INI files, message
// boxes with framework enumerations and with a time-out, a string search, a
// service description in the registry, two variant tests and a stopwatch.
#pragma once

#include "rtl/UString.h"
#include "rtl/Variant.h"
#include "system/Krutickcounttracker.h"
#include "win32/MessageBox.h"

#include <cstdint>

namespace rtl {
class TStrings;
}

namespace Nkruaf {

// Lays out the blank lines in front of every section of an existing INI
// file: between minBlankLines and maxBlankLines blank lines above each
// section header, or above the comment lines (first character ';') directly
// over it, which belong to the section. A section at the very top gets none;
// a header not found verbatim is left alone. The file is written back in the
// encoding it was read in (byte-order mark kept), through a temporary file
// that is renamed over it. False, with nothing touched, for a missing file
// and for one holding a NUL character, which the string list would cut off
// there; errors reading or writing the file raise.
bool SpaceINISections(const rtl::UnicodeString& fileName, int minBlankLines, int maxBlankLines);

// The values are the message-box flags, OR-ed into the box's type as they are.
enum TKRUMsgBoxIcon : unsigned {
    mbiNone = 0,
    mbiError = win32::MB_ICONERROR,
    mbiQuestion = win32::MB_ICONQUESTION,
    mbiWarning = win32::MB_ICONWARNING,
    mbiInformation = win32::MB_ICONINFORMATION,
};
enum TKRUMsgBoxButtons : unsigned {
    mbbOK = win32::MB_OK,
    mbbOKCancel = win32::MB_OKCANCEL,
    mbbAbortRetryIgnore = win32::MB_ABORTRETRYIGNORE,
    mbbYesNoCancel = win32::MB_YESNOCANCEL,
    mbbYesNo = win32::MB_YESNO,
    mbbRetryCancel = win32::MB_RETRYCANCEL,
    mbbCancelTryContinue = win32::MB_CANCELTRYCONTINUE,
};
enum TKRUMsgBoxModalType : unsigned {
    mbmApplModal = win32::MB_APPLMODAL,
    mbmSystemModal = win32::MB_SYSTEMMODAL,
    mbmTaskModal = win32::MB_TASKMODAL,
};

// The box's type: flags | modal | icon | buttons | the default-button flag
// of defaultButton (1 to 4; any other number adds nothing).
win32::UINT KRUMsgBoxType(TKRUMsgBoxIcon icon, TKRUMsgBoxButtons buttons, int defaultButton,
                          TKRUMsgBoxModalType modal, unsigned flags);

// MessageBoxW; the id of the button pressed. EKRUWin32Exception when the
// system shows no box.
int KRUMsgBox(win32::HWND owner, const rtl::UnicodeString& caption, const rtl::UnicodeString& text,
              TKRUMsgBoxIcon icon, TKRUMsgBoxButtons buttons, int defaultButton, TKRUMsgBoxModalType modal,
              unsigned flags);
// The same box through User32's MessageBoxTimeoutW: timeoutResult when the
// box timed out. EKRUException "Function not available: 'MessageBoxTimeout'"
// when User32 lacks it; EKRUWin32Exception when no box was shown.
int KRUMsgBoxTimeout(win32::HWND owner, const rtl::UnicodeString& caption, const rtl::UnicodeString& text,
                     win32::DWORD timeoutMs, TKRUMsgBoxIcon icon, TKRUMsgBoxButtons buttons, int defaultButton,
                     int timeoutResult, TKRUMsgBoxModalType modal, unsigned flags);

// The index of the first item equal to s under the locale comparison that
// heeds case (despite the name), or -1; -1 for a null list.
int StringIndexOfIC(rtl::TStrings* list, const rtl::UnicodeString& s);

// Writes "Description" under the service's key below
// HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services, creating the key.
// False when the key cannot be opened, and for a name holding '\' or '/',
// which would climb out of the Services key.
bool SetServiceDescription(const rtl::UnicodeString& serviceName, const rtl::UnicodeString& description);

bool VariantIsNull(const rtl::Variant& v);
bool VariantIsArray(const rtl::Variant& v);

// Measures milliseconds with the performance counter, or with the tick
// count where the counter fails.
class TKRUStopWatch {
public:
    TKRUStopWatch();
    TKRUStopWatch(const TKRUStopWatch&) = default;
    TKRUStopWatch& operator=(TKRUStopWatch other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUStopWatch& other);

    void Start();
    // The running time so far, or the last Stop's result when stopped.
    double GetElapsed() const;
    // Ends a running measurement; returns its result (0 for a watch never
    // started).
    double Stop();
    bool GetRunning() const { return Running; }

private:
    bool UsePerformanceCounter = false;
    std::int64_t Frequency = 0;
    std::int64_t StartCount = 0;
    TKRUTickCountTracker TickTracker;
    double Elapsed = 0;
    bool Running = false;
};

} // namespace Nkruaf
