/*
 * Asks for credentials in the system dialog, checks them by logging on, and lets the calling
 * thread act as another user. PromptForCredentials and both ValidateCredentials overloads pass
 * their texts through CheckLengths first. The overload without a domain splits the name and hands
 * the parts to the other, which logs on through a local TKRUUserImpersonation. Token is the state
 * LogOnAs and LogOff share: LogOnAs fills it, and LogOff reverts the thread, closes the token and
 * sets it back to null.
 */
#include "system/Krucredentials.h"

#include "com/BStr.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krudynadvapi32.h"
#include "foundation/Krudyncredui.h"
#include "foundation/Kruhandleguard.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruMemoryGuard.h"
#include "rtl/Format.h"
#include "win32/Credentials.h"
#include "win32/Errors.h"
#include "win32/ProcessStatus.h"
#include "win32/SecureMemory.h"
#include "win32/SecurityDescriptor.h"
#include "win32/Tokens.h"

#include <algorithm>
#include <vector>

using namespace rtl;
using namespace win32;

namespace Nkruaf {

namespace {

constexpr int kMaxUserName = int(CREDUI_MAX_USERNAME_LENGTH);
constexpr int kMaxPassword = int(CREDUI_MAX_PASSWORD_LENGTH);
// One below the constant, so that the domain buffer, sized kMaxDomain + 1, ends up exactly as
// large as the constant.
constexpr DWORD kMaxDomain = CREDUI_MAX_DOMAIN_TARGET_LENGTH - 1;

// Fill cuts a long text silently, so this has to run before it. A text exactly at the limit
// passes: 256 password characters fit the buffer of 257.
void CheckLengths(const WideString& userName, const WideString& password)
{
    if (userName.Length() > kMaxUserName)
        throw EKRUException(Format(LoadResString(E_UsernameLengthCannotExceed), {kMaxUserName}));
    if (password.Length() > kMaxPassword)
        throw EKRUException(Format(LoadResString(E_PasswordLengthCannotExceed), {kMaxPassword}));
}

// A zeroed text buffer of size characters (the NUL among them) that wipes
// itself, since it may hold a password.
class SecretBuffer {
public:
    explicit SecretBuffer(size_t size) : chars(size, u'\0') {}
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    ~SecretBuffer() { SecureZeroMemory(chars.data(), chars.size() * sizeof(char16_t)); }

    char16_t* Data() { return chars.data(); }
    ULONG Size() const { return ULONG(chars.size()); }
    // At most Size() - 1 characters are copied, so the last element stays NUL. The rest is not
    // cleared, which counts on a fresh buffer.
    void Fill(const WideString& text) { std::copy_n(text.c_str(), std::min<size_t>(text.Length(), Size() - 1), Data()); }

private:
    // Sized once and never grown, so no reallocation leaves an unwiped copy behind.
    std::vector<char16_t> chars;
};

LPCWSTR TextOrNull(const WideString& text)
{
    return text.IsEmpty() ? nullptr : text.c_str();
}

bool IsEnabledAdministrators(const SID_AND_ATTRIBUTES& group, PSID administrators)
{
    const bool enabled = (group.Attributes & SE_GROUP_ENABLED) && !(group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY);
    return enabled && EqualSid(group.Sid, administrators);
}

} // namespace

int PromptForCredentials(const WideString& caption, const WideString& message, char16_t** userName,
                         char16_t** password, DWORD flags)
{
    if (!userName || !password)
        throw EKRUException(
            Format(u"Parameter '%s' cannot be NULL", {UnicodeString(userName ? u"password" : u"userName")}));
    if (caption.IsEmpty())
        throw EKRUException(LoadResString(E_CaptionCannotBeBlank));
    if (message.IsEmpty())
        throw EKRUException(LoadResString(E_MessageCannotBeBlank));
    const WideString currentUser(*userName ? *userName : u"");
    WideString currentPassword(*password ? *password : u"");
    SecretBuffer userBuffer(kMaxUserName + 1);
    SecretBuffer passwordBuffer(kMaxPassword + 1);
    // currentPassword is a plain string that is wiped by hand, so the exception path has to do it
    // too before passing the error on.
    try {
        CheckLengths(currentUser, currentPassword);
    } catch (...) {
        SecureZeroMemory(currentPassword.data(), currentPassword.Length() * sizeof(char16_t));
        throw;
    }
    userBuffer.Fill(currentUser);
    passwordBuffer.Fill(currentPassword);
    SecureZeroMemory(currentPassword.data(), currentPassword.Length() * sizeof(char16_t));

    TKRUCredUI credUI;
    if (!credUI.CredUIPromptForCredentialsW)
        return KRU_CREDENTIALS_FAILED;
    CREDUI_INFOW info {sizeof(CREDUI_INFOW), nullptr, TextOrNull(message), TextOrNull(caption), nullptr};
    BOOL save = FALSE;
    const DWORD result =
        credUI.CredUIPromptForCredentialsW(&info, nullptr, nullptr, 0, userBuffer.Data(), userBuffer.Size(),
                                           passwordBuffer.Data(), passwordBuffer.Size(), &save, flags);
    if (result == ERROR_CANCELLED)
        return KRU_CREDENTIALS_CANCELLED;
    if (result != NO_ERROR)
        return KRU_CREDENTIALS_FAILED;
    // Reached only after a confirmed dialog, so the caller's strings stay as they were on cancel
    // or failure.
    com::SysFreeString(*userName);
    *userName = com::SysAllocString(userBuffer.Data());
    com::SysFreeString(*password);
    *password = com::SysAllocString(passwordBuffer.Data());
    return KRU_CREDENTIALS_CONFIRMED;
}

bool IsAdministrator()
{
    TKRUHandleGuard token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        // Only a thread without a token falls back to the process's. Any other error gives false,
        // so an impersonating thread is not judged by the process's identity.
        if (GetLastError() != ERROR_NO_TOKEN || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return false;
    }
    DWORD size = 0;
    // The first call has no buffer and is meant to fail; it only tells the size to allocate.
    if (GetTokenInformation(token.Get(), TokenGroups, nullptr, 0, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.Get(), TokenGroups, buffer.data(), size, &size))
        return false;
    Nkrugenerics::TKRUSIDMemoryGuard administrators(nullptr);
    // Builds S-1-5-32-544. The 2 says how many of the eight numbers count, so the zeros are
    // ignored.
    if (!AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, 32, 544, 0, 0, 0, 0, 0, 0,
                                  reinterpret_cast<PSID*>(&administrators)))
        return false;
    // The Sid pointers in the groups point into buffer, which must therefore outlive the search.
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    return std::any_of(groups->Groups, groups->Groups + groups->GroupCount,
                       [&](const SID_AND_ATTRIBUTES& group) { return IsEnabledAdministrators(group, administrators.Get()); });
}

bool TKRUUserImpersonation::LogOn(const WideString& userName, const WideString& password, const WideString& domain)
{
    // The new-credentials logon needs the WINNT50 provider and succeeds even with a wrong
    // password.
    if (domain.IsEmpty())
        return LogOnAs(userName, password, domain, LOGON32_LOGON_NEW_CREDENTIALS, LOGON32_PROVIDER_WINNT50);
    return LogOnAs(userName, password, domain, LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT);
}

bool TKRUUserImpersonation::LogOnAs(const WideString& userName, const WideString& password, const WideString& domain,
                                    DWORD logonType, DWORD provider)
{
    // Comes before the name check, so even a call that raises for a blank name ends the earlier
    // impersonation.
    LogOff();
    if (userName.IsEmpty())
        throw EKRUException(LoadResString(E_UsernameRequired));
    TKRUAdvapi32 advapi32;
    if (!advapi32.LogonUserW)
        return false;
    if (!advapi32.LogonUserW(userName.c_str(), domain.c_str(), password.c_str(), logonType, provider, &Token)) {
        Token = nullptr;
        return false;
    }
    if (!ImpersonateLoggedOnUser(Token))
        throw EKRUWin32Exception();
    return true;
}

void TKRUUserImpersonation::LogOff()
{
    if (!Token)
        return;
    // RevertToSelf acts on the calling thread alone; called from another thread, it would leave
    // the impersonation in place.
    RevertToSelf();
    CloseHandle(Token);
    Token = nullptr;
}

bool ValidateCredentials(const WideString& domain, const WideString& userName, const WideString& password)
{
    CheckLengths(userName, password);
    // LogOn would take an empty domain as a logon that checks nothing, so LogOnAs is called
    // directly. The destructor reverts the thread on every way out.
    TKRUUserImpersonation logon;
    // "." is this computer's account database, so the logon checks the password.
    return logon.LogOnAs(userName, password, domain.IsEmpty() ? WideString(u".") : domain,
                         LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT);
}

bool ValidateCredentials(const WideString& userName, const WideString& password)
{
    CheckLengths(userName, password);
    TKRUCredUI credUI;
    if (!credUI.CredUIParseUserNameW)
        return false;
    SecretBuffer user(kMaxUserName + 1);
    SecretBuffer domain(kMaxDomain + 1);
    if (credUI.CredUIParseUserNameW(userName.c_str(), user.Data(), user.Size(), domain.Data(), domain.Size()) !=
        NO_ERROR)
        return false;
    return ValidateCredentials(WideString(domain.Data()), WideString(user.Data()), password);
}

} // namespace Nkruaf
