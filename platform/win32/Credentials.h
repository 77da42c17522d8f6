// The credentials dialog and the user-name parser of the credential UI.
#pragma once

#include "win32/WinUser.h"

namespace win32 {

constexpr DWORD ERROR_INVALID_ACCOUNT_NAME = 1315;

constexpr DWORD CREDUI_MAX_USERNAME_LENGTH = 513;
constexpr DWORD CREDUI_MAX_PASSWORD_LENGTH = 256;
constexpr DWORD CREDUI_MAX_DOMAIN_TARGET_LENGTH = 337;

constexpr DWORD CREDUI_FLAGS_INCORRECT_PASSWORD = 0x00001;
constexpr DWORD CREDUI_FLAGS_DO_NOT_PERSIST = 0x00002;
constexpr DWORD CREDUI_FLAGS_REQUEST_ADMINISTRATOR = 0x00004;
constexpr DWORD CREDUI_FLAGS_EXCLUDE_CERTIFICATES = 0x00008;
constexpr DWORD CREDUI_FLAGS_REQUIRE_CERTIFICATE = 0x00010;
constexpr DWORD CREDUI_FLAGS_SHOW_SAVE_CHECK_BOX = 0x00040;
constexpr DWORD CREDUI_FLAGS_ALWAYS_SHOW_UI = 0x00080;
constexpr DWORD CREDUI_FLAGS_REQUIRE_SMARTCARD = 0x00100;
constexpr DWORD CREDUI_FLAGS_PASSWORD_ONLY_OK = 0x00200;
constexpr DWORD CREDUI_FLAGS_VALIDATE_USERNAME = 0x00400;
constexpr DWORD CREDUI_FLAGS_COMPLETE_USERNAME = 0x00800;
constexpr DWORD CREDUI_FLAGS_PERSIST = 0x01000;
constexpr DWORD CREDUI_FLAGS_SERVER_CREDENTIAL = 0x04000;
constexpr DWORD CREDUI_FLAGS_EXPECT_CONFIRMATION = 0x20000;
constexpr DWORD CREDUI_FLAGS_GENERIC_CREDENTIALS = 0x40000;
constexpr DWORD CREDUI_FLAGS_USERNAME_TARGET_CREDENTIALS = 0x80000;
constexpr DWORD CREDUI_FLAGS_KEEP_USERNAME = 0x100000;

struct CREDUI_INFOW {
    DWORD cbSize;
    HWND hwndParent;
    LPCWSTR pszMessageText;
    LPCWSTR pszCaptionText;
    void* hbmBanner;
};

// Splits "DOMAIN\user" or "user@domain" (a bare name is the user with an
// empty domain); buffer sizes count the NUL. ERROR_INVALID_ACCOUNT_NAME for
// an empty part; ERROR_INSUFFICIENT_BUFFER when a part does not fit its buffer
// with its NUL.
DWORD CredUIParseUserNameW(LPCWSTR userName, LPWSTR user, ULONG userMaxChars, LPWSTR domain, ULONG domainMaxChars);

// Buffer sizes count the NUL; the dialog takes no longer texts.
// Shows the dialog through the modal-interaction service; with none (or one
// without the dialog) ERROR_NOT_SUPPORTED. Flags that contradict each other
// give ERROR_INVALID_FLAGS before anything is shown.
DWORD CredUIPromptForCredentialsW(CREDUI_INFOW* info, LPCWSTR targetName, void* reserved, DWORD authError,
                                  LPWSTR userName, ULONG userNameMaxChars, LPWSTR password, ULONG passwordMaxChars,
                                  BOOL* save, DWORD flags);

} // namespace win32
