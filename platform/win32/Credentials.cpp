/*
 * Parses account names and runs the credentials dialog through the modal-interaction service. The
 * prompt checks its arguments, then the flags, then whether a service exists, and the first
 * failure decides the error. The service works on a request holding copies of the caller's name
 * and password; these come back to the caller's buffers only on success. The password copy is
 * wiped whatever the service answered.
 */
#include "win32/Credentials.h"

#include "win32/Errors.h"
#include "win32/MessageBox.h"
#include "win32/SecureMemory.h"

#include <algorithm>
#include <string_view>

namespace win32 {

namespace {

constexpr DWORD kKnownFlags = 0x1DD5FF;

bool FlagsContradict(DWORD flags)
{
    // True when at least one bit of each mask is set, so the last check below catches
    // EXCLUDE_CERTIFICATES together with either kind of required certificate.
    auto both = [flags](DWORD a, DWORD b) { return (flags & a) && (flags & b); };
    return (flags & ~kKnownFlags) || both(CREDUI_FLAGS_PERSIST, CREDUI_FLAGS_DO_NOT_PERSIST) ||
           both(CREDUI_FLAGS_REQUIRE_CERTIFICATE, CREDUI_FLAGS_REQUIRE_SMARTCARD) ||
           both(CREDUI_FLAGS_EXCLUDE_CERTIFICATES, CREDUI_FLAGS_REQUIRE_CERTIFICATE | CREDUI_FLAGS_REQUIRE_SMARTCARD);
}

// Text up to its NUL, or maxChars characters when there is none among them: find then gives npos
// and the view's size wins. Null text gives an empty view.
std::u16string_view Bounded(LPCWSTR text, ULONG maxChars)
{
    if (!text)
        return {};
    std::u16string_view view(text, maxChars);
    return view.substr(0, std::min(view.find(u'\0'), view.size()));
}

// Copies what fits of text with its NUL (the dialog takes no more).
void Deliver(std::u16string_view text, LPWSTR buffer, ULONG maxChars)
{
    // maxChars must be at least 1, or the subtraction wraps; the prompt has refused 0 before. With
    // maxChars 4, "admin" is delivered as "adm" and a NUL.
    const size_t count = std::min<size_t>(text.size(), maxChars - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = u'\0';
}

// Unlike Deliver this never shortens: a part that does not fit leaves the buffer untouched.
DWORD Put(std::u16string_view part, LPWSTR buffer, ULONG maxChars)
{
    if (part.size() + 1 > maxChars)
        return ERROR_INSUFFICIENT_BUFFER;
    std::copy(part.begin(), part.end(), buffer);
    buffer[part.size()] = u'\0';
    return NO_ERROR;
}

void Wipe(std::u16string& secret)
{
    SecureZeroMemory(secret.data(), secret.size() * sizeof(char16_t));
}

} // namespace

DWORD CredUIParseUserNameW(LPCWSTR userName, LPWSTR user, ULONG userMaxChars, LPWSTR domain, ULONG domainMaxChars)
{
    if (!userName || !user || !domain || userMaxChars == 0 || domainMaxChars == 0)
        return ERROR_INVALID_PARAMETER;
    const std::u16string_view name(userName);
    std::u16string_view userPart = name;
    std::u16string_view domainPart;
    bool qualified = true;
    if (const size_t slash = name.find(u'\\'); slash != name.npos) {
        domainPart = name.substr(0, slash);
        userPart = name.substr(slash + 1);
    } else if (const size_t at = name.rfind(u'@'); at != name.npos) {
        userPart = name.substr(0, at);
        domainPart = name.substr(at + 1);
    } else {
        qualified = false;
    }
    if (userPart.empty() || (qualified && domainPart.empty()) || userPart.find(u'\\') != userPart.npos)
        return ERROR_INVALID_ACCOUNT_NAME;
    // The user is written first, so it is already in its buffer when the domain turns out not to
    // fit.
    if (DWORD result = Put(userPart, user, userMaxChars); result != NO_ERROR)
        return result;
    return Put(domainPart, domain, domainMaxChars);
}

DWORD CredUIPromptForCredentialsW(CREDUI_INFOW* info, LPCWSTR targetName, void* reserved, DWORD authError,
                                  LPWSTR userName, ULONG userNameMaxChars, LPWSTR password, ULONG passwordMaxChars,
                                  BOOL* save, DWORD flags)
{
    (void)targetName;
    (void)authError;
    if (reserved || !userName || !password || userNameMaxChars == 0 || passwordMaxChars == 0 ||
        userNameMaxChars > CREDUI_MAX_USERNAME_LENGTH + 1 ||
        passwordMaxChars > CREDUI_MAX_PASSWORD_LENGTH + 1 || (info && info->cbSize != sizeof(CREDUI_INFOW)))
        return ERROR_INVALID_PARAMETER;
    if (FlagsContradict(flags))
        return ERROR_INVALID_FLAGS;
    ModalInteraction* service = GetModalInteraction();
    if (!service)
        return ERROR_NOT_SUPPORTED;
    CredentialsRequest request {
        info && info->pszCaptionText ? std::u16string_view(info->pszCaptionText) : std::u16string_view(),
        info && info->pszMessageText ? std::u16string_view(info->pszMessageText) : std::u16string_view(),
        std::u16string(Bounded(userName, userNameMaxChars)),
        std::u16string(Bounded(password, passwordMaxChars)),
        flags,
    };
    const DWORD result = service->promptForCredentials(request);
    if (result == NO_ERROR) {
        Deliver(request.userName, userName, userNameMaxChars);
        Deliver(request.password, password, passwordMaxChars);
        if (save)
            *save = FALSE;
    }
    Wipe(request.password);
    return result;
}

} // namespace win32
