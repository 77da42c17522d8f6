// Message boxes and beeps, through one replaceable modal-interaction service.
//
// The GUI layer installs the real one; tests install one that scripts the
// answers. With none installed, MessageBoxW answers with the box's default
// button and writes caption and text to the debug output, and MessageBeep
// does nothing.
#pragma once

#include "win32/WinUser.h"

#include <string>
#include <string_view>

namespace win32 {

// Button sets.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons (also the MessageBeep sounds).
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;
// The answer of a box closed by its time-out.
constexpr int IDTIMEOUT = 32000;

struct MessageBoxRequest
{
    HWND owner;
    std::u16string_view text;
    std::u16string_view caption; // "Error" when the caller gave none
    UINT type;
    // A box still open after this many milliseconds closes with IDTIMEOUT.
    DWORD timeoutMs = 0xFFFFFFFF;
};

// A credentials dialog: userName and password come pre-filled and receive
// what was typed.
struct CredentialsRequest
{
    std::u16string_view caption;
    std::u16string_view message;
    std::u16string userName;
    std::u16string password;
    DWORD flags;
};

class ModalInteraction
{
public:
    virtual ~ModalInteraction() = default;
    // Returns the id of the button chosen (IDOK...), or 0 with the last
    // error set when no box could be shown.
    virtual int messageBox(const MessageBoxRequest& request) = 0;
    virtual void beep(UINT type) = 0;
    // NO_ERROR when confirmed, ERROR_CANCELLED, or why no dialog could be
    // shown. Linux has no credentials dialog of its own.
    virtual DWORD promptForCredentials(CredentialsRequest& request)
    {
        (void)request;
        return ERROR_NOT_SUPPORTED;
    }
};

// Installs the service (null restores the default) and returns the previous
// one. It is not owned; it must stay alive until it is replaced.
ModalInteraction* SetModalInteraction(ModalInteraction* service);
// The installed service, null when none is.
ModalInteraction* GetModalInteraction();

// 0 with ERROR_INVALID_MSGBOX_STYLE for an unknown button set.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// MessageBoxW that closes itself after timeoutMs with IDTIMEOUT; with no
// service installed nobody can answer, so it answers IDTIMEOUT at once. The
// language is ignored.
int MessageBoxTimeoutW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD languageId, DWORD timeoutMs);
BOOL MessageBeep(UINT type);

// The id of the button the type's default-button bits name among its button
// set (the first button when there is no such button); 0 for an unknown set.
int DefaultMessageBoxButton(UINT type);

} // namespace win32
