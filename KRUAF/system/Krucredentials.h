// Around a user's identity: the credentials dialog, the administrator check
// and logging a user on to act as them on the calling thread.
#pragma once

#include "rtl/UString.h"
#include "win32/WinTypes.h"

namespace Nkruaf {

// What PromptForCredentials answers.
constexpr int KRU_CREDENTIALS_CONFIRMED = 0;
constexpr int KRU_CREDENTIALS_CANCELLED = 2;
constexpr int KRU_CREDENTIALS_FAILED = 3;

// Shows the credentials dialog, pre-filled from *userName and *password
// (BSTRs the caller owns). When confirmed, both are freed and replaced by
// what was typed. flags: CREDUI_FLAGS_*, passed on unchanged. Raises for a
// null userName or password, a blank caption or message and for texts over
// the dialog's limits (513 and 256 characters); never for a system failure.
int PromptForCredentials(const rtl::WideString& caption, const rtl::WideString& message, char16_t** userName,
                         char16_t** password, win32::DWORD flags);

// Whether the calling thread's token (or, without one, the process's)
// holds BUILTIN\Administrators enabled. A group kept for deny only, as a
// filtered token has it, does not count. False on any failure.
bool IsAdministrator();

// Checks the password by an interactive logon; an empty domain is this
// computer. The calling thread impersonates the user while it checks.
bool ValidateCredentials(const rtl::WideString& domain, const rtl::WideString& userName,
                         const rtl::WideString& password);
// userName may carry the domain as "DOMAIN\user" or "user@domain".
bool ValidateCredentials(const rtl::WideString& userName, const rtl::WideString& password);

// Logs a user on and impersonates them on the calling thread until LogOff.
// Must be used and destroyed on the thread that logged on.
class TKRUUserImpersonation {
public:
    TKRUUserImpersonation() = default;
    TKRUUserImpersonation(const TKRUUserImpersonation&) = delete;
    TKRUUserImpersonation& operator=(const TKRUUserImpersonation&) = delete;
    ~TKRUUserImpersonation() { LogOff(); }

    // Logs off first. With an empty domain the credentials only serve
    // outgoing connections and the local identity stays (nothing is
    // checked); with a domain the password is checked. False when the logon
    // fails; raises EKRUWin32Exception when impersonating its token fails.
    bool LogOn(const rtl::WideString& userName, const rtl::WideString& password, const rtl::WideString& domain);
    void LogOff();

    win32::HANDLE Token = nullptr;

private:
    friend bool ValidateCredentials(const rtl::WideString&, const rtl::WideString&, const rtl::WideString&);
    bool LogOnAs(const rtl::WideString& userName, const rtl::WideString& password, const rtl::WideString& domain,
                 win32::DWORD logonType, win32::DWORD provider);
};

} // namespace Nkruaf
