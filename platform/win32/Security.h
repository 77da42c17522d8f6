// Security identifiers (SIDs) and the memory the LSA functions return.
//
// Both come from private heaps with counters, so that tests can see an
// owner gave each block back once, through the right function.
#pragma once

#include "win32/WinTypes.h"

#include <cstddef>
#include <cstdint>

namespace win32 {

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};

// A SID is variable-sized: SubAuthorityCount entries follow in place of the one.
struct SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];
};
using PSID = void*;

constexpr BYTE SID_REVISION = 1;
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};

// A SID of `count` (at most 8) of the sub-authorities given; more gives
// ERROR_INVALID_PARAMETER, as does a null authority or out-parameter.
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0, DWORD sub1,
                              DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid);
// Null on success (and for null); a SID not from AllocateAndInitializeSid is
// handed back.
PSID FreeSid(PSID sid);

using NTSTATUS = LONG;
constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_INVALID_PARAMETER = NTSTATUS(0xC000000D);

struct LSA_UNICODE_STRING {
    uint16_t Length;        // bytes, without a terminating NUL
    uint16_t MaximumLength; // bytes
    WCHAR* Buffer;
};

// The block an LSA function gives its caller (what the security stand-ins
// allocate their results with); null when there is no room.
void* AllocateLsaMemory(size_t bytes);
// Freeing null succeeds; a foreign pointer gives STATUS_INVALID_PARAMETER.
NTSTATUS LsaFreeMemory(void* buffer);

struct SecurityMemoryCounters {
    size_t freeSidCalls = 0; // successful FreeSid of a SID
    size_t liveSids = 0;
    size_t lsaFreeCalls = 0; // successful LsaFreeMemory of a block
    size_t liveLsaBlocks = 0;
};
SecurityMemoryCounters GetSecurityMemoryCounters();

} // namespace win32
