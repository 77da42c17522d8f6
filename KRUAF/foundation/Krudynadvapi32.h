// Advapi32.dll, bound at run time.
#pragma once

#include "foundation/Krudyntypes.h"
#include "foundation/Krulibutils.h"
#include "win32/Accounts.h"

namespace Nkruaf {

// Functions that take text come in an ANSI (A) and a wide (W) form, each with its own pointer. A
// pointer is usable only while the library stays loaded, and one can be null while others are
// bound.
class TKRUAdvapi32 : public TKRUDLLLoader {
public:
    // Loads "Advapi32.dll" and binds the entry points below; what is missing
    // stays null.
    TKRUAdvapi32();
    ~TKRUAdvapi32() override = default;
    // Clears the entry points, then releases the library.
    bool UnloadLibrary() override;
    TKRUEntryPoints ListEntryPoints() override;

    // size is in and out: the buffer's capacity in characters on entry, the length with the
    // terminator on return.
    win32::BOOL (*GetUserNameA)(win32::LPSTR buffer, win32::DWORD* size) = nullptr;
    win32::BOOL (*GetUserNameW)(win32::LPWSTR buffer, win32::DWORD* size) = nullptr;
    // Both sizes are in and out, so a first call with zero sizes fails but reports the bytes
    // needed for the SID and the characters needed for the domain name.
    win32::BOOL (*LookupAccountNameA)(win32::LPCSTR systemName, win32::LPCSTR accountName, win32::PSID sid,
                                      win32::DWORD* sidSize, win32::LPSTR domainName, win32::DWORD* domainNameSize,
                                      win32::SID_NAME_USE* use) = nullptr;
    win32::BOOL (*LookupAccountNameW)(win32::LPCWSTR systemName, win32::LPCWSTR accountName, win32::PSID sid,
                                      win32::DWORD* sidSize, win32::LPWSTR domainName, win32::DWORD* domainNameSize,
                                      win32::SID_NAME_USE* use) = nullptr;
    // The call allocates the string; the caller frees it with LocalFree.
    win32::BOOL (*ConvertSidToStringSidA)(win32::PSID sid, win32::LPSTR* stringSid) = nullptr;
    win32::BOOL (*ConvertSidToStringSidW)(win32::PSID sid, win32::LPWSTR* stringSid) = nullptr;
    // The call allocates the SID, to be freed with LocalFree, whereas LookupAccountName writes
    // into the caller's own buffer.
    win32::BOOL (*ConvertStringSidToSidA)(win32::LPCSTR stringSid, win32::PSID* sid) = nullptr;
    win32::BOOL (*ConvertStringSidToSidW)(win32::LPCWSTR stringSid, win32::PSID* sid) = nullptr;
    // On success the caller owns token and closes it with CloseHandle.
    win32::BOOL (*LogonUserA)(win32::LPCSTR userName, win32::LPCSTR domain, win32::LPCSTR password,
                              win32::DWORD logonType, win32::DWORD logonProvider, win32::HANDLE* token) = nullptr;
    win32::BOOL (*LogonUserW)(win32::LPCWSTR userName, win32::LPCWSTR domain, win32::LPCWSTR password,
                              win32::DWORD logonType, win32::DWORD logonProvider, win32::HANDLE* token) = nullptr;
    // A null systemName means the local machine. The LUID holds only until the system restarts, so
    // it must not be stored.
    win32::BOOL (*LookupPrivilegeValueA)(win32::LPCSTR systemName, win32::LPCSTR name, win32::LUID* luid) = nullptr;
    win32::BOOL (*LookupPrivilegeValueW)(win32::LPCWSTR systemName, win32::LPCWSTR name, win32::LUID* luid) = nullptr;
    // A nonzero result does not prove that the privileges were set: GetLastError can still give
    // ERROR_NOT_ALL_ASSIGNED.
    win32::BOOL (*AdjustTokenPrivileges)(win32::HANDLE token, win32::BOOL disableAllPrivileges,
                                         win32::TOKEN_PRIVILEGES* newState, win32::DWORD bufferLength,
                                         win32::TOKEN_PRIVILEGES* previousState, win32::DWORD* returnLength) = nullptr;
    // Returns an error code, so zero is success, the reverse of the BOOL functions. owner, group,
    // dacl and sacl point into securityDescriptor, which is freed once with LocalFree, after their
    // last use.
    win32::DWORD (*GetNamedSecurityInfoA)(win32::LPCSTR objectName, win32::SE_OBJECT_TYPE objectType,
                                          win32::SECURITY_INFORMATION securityInfo, win32::PSID* owner,
                                          win32::PSID* group, win32::ACL** dacl, win32::ACL** sacl,
                                          win32::PSECURITY_DESCRIPTOR* securityDescriptor) = nullptr;
    win32::DWORD (*GetNamedSecurityInfoW)(win32::LPCWSTR objectName, win32::SE_OBJECT_TYPE objectType,
                                          win32::SECURITY_INFORMATION securityInfo, win32::PSID* owner,
                                          win32::PSID* group, win32::ACL** dacl, win32::ACL** sacl,
                                          win32::PSECURITY_DESCRIPTOR* securityDescriptor) = nullptr;
    // Only the parts flagged in securityInfo are written.
    win32::DWORD (*SetNamedSecurityInfoA)(win32::LPSTR objectName, win32::SE_OBJECT_TYPE objectType,
                                          win32::SECURITY_INFORMATION securityInfo, win32::PSID owner,
                                          win32::PSID group, win32::ACL* dacl, win32::ACL* sacl) = nullptr;
    win32::DWORD (*SetNamedSecurityInfoW)(win32::LPWSTR objectName, win32::SE_OBJECT_TYPE objectType,
                                          win32::SECURITY_INFORMATION securityInfo, win32::PSID owner,
                                          win32::PSID group, win32::ACL* dacl, win32::ACL* sacl) = nullptr;
    win32::BOOL (*CreateWellKnownSid)(win32::WELL_KNOWN_SID_TYPE sidType, win32::PSID domainSid, win32::PSID sid,
                                      win32::DWORD* sidSize) = nullptr;
    // newAcl is a new list that the caller frees with LocalFree; oldAcl may be null and is not
    // changed.
    win32::DWORD (*SetEntriesInAclA)(win32::ULONG count, win32::EXPLICIT_ACCESS_A* entries, win32::ACL* oldAcl,
                                     win32::ACL** newAcl) = nullptr;
    win32::DWORD (*SetEntriesInAclW)(win32::ULONG count, win32::EXPLICIT_ACCESS_W* entries, win32::ACL* oldAcl,
                                     win32::ACL** newAcl) = nullptr;

private:
    // Defined in the .cpp file, so it can be instantiated only there.
    template <class Visit> void ForEachEntryPoint(Visit visit);
};

} // namespace Nkruaf
