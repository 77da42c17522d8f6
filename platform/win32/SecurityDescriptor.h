// Security descriptors, access-control lists and SID checks in the Windows
// layout. They describe access but grant or deny nothing here: named objects
// stay private to the user whatever their descriptor says.
#pragma once

#include "win32/Security.h"
#include "win32/WinTypes.h"

namespace win32 {

constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;
constexpr DWORD ERROR_INVALID_ACL = 1336;
constexpr DWORD ERROR_INVALID_SID = 1337;
constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
constexpr DWORD ERROR_BAD_DESCRIPTOR_FORMAT = 1361;
constexpr DWORD ERROR_ALLOTTED_SPACE_EXCEEDED = 1344;

constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
constexpr DWORD SECURITY_DESCRIPTOR_MIN_LENGTH = 40; // the absolute form
constexpr BYTE ACL_REVISION = 2;
constexpr BYTE ACL_REVISION_DS = 4;

using SECURITY_DESCRIPTOR_CONTROL = WORD;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_OWNER_DEFAULTED = 0x0001;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_GROUP_DEFAULTED = 0x0002;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PRESENT = 0x0004;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_DEFAULTED = 0x0008;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SACL_PRESENT = 0x0010;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SELF_RELATIVE = 0x8000;

struct ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize; // bytes, the header and every ACE
    WORD AceCount;
    WORD Sbz2;
};
using PACL = ACL*;

struct ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
};
constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;
constexpr BYTE ACCESS_DENIED_ACE_TYPE = 1;

// The SID starts at SidStart and runs on past the structure.
struct ACCESS_ALLOWED_ACE {
    ACE_HEADER Header;
    DWORD Mask;
    DWORD SidStart;
};

// The absolute form: the parts are pointers (40 bytes).
struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    PSID Owner;
    PSID Group;
    PACL Sacl;
    PACL Dacl;
};
// The self-relative form: the parts are offsets from its start, 0 for none.
struct SECURITY_DESCRIPTOR_RELATIVE {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    DWORD Owner;
    DWORD Group;
    DWORD Sacl;
    DWORD Dacl;
};
using PSECURITY_DESCRIPTOR = void*;

// Revision 1 and at most 15 sub-authorities. The SID is read in place.
BOOL IsValidSid(PSID sid);
// 8 bytes and 4 per sub-authority; 0 for an invalid SID.
DWORD GetLengthSid(PSID sid);
BOOL EqualSid(PSID sid1, PSID sid2);
BOOL CopySid(DWORD destinationLength, PSID destination, PSID source);

BOOL InitializeAcl(ACL* acl, DWORD length, DWORD revision);
BOOL AddAccessAllowedAce(ACL* acl, DWORD revision, DWORD accessMask, PSID sid);
// The header's revision and size, and every ACE inside that size.
BOOL IsValidAcl(ACL* acl);

// An absolute descriptor with no owner, group or lists.
BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
// dacl null with daclPresent: a null DACL, which allows everything.
// A self-relative descriptor is refused with ERROR_INVALID_SECURITY_DESCR.
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, ACL* dacl, BOOL daclDefaulted);
BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL ownerDefaulted);
// Revision and the owner, group and lists either form names. A
// self-relative descriptor is trusted to hold what its offsets point at,
// as on Windows; IsValidRelativeSecurityDescriptor checks one of known size.
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);
BOOL IsValidRelativeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD length);
// The bytes of the self-relative form (also for an absolute descriptor).
DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor);
// *length: in, the buffer's bytes; out, the bytes needed
// (ERROR_INSUFFICIENT_BUFFER) or written.
BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR relative, DWORD* length);

} // namespace win32
