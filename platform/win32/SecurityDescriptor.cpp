/*
 * Checks, builds and converts SIDs, ACLs and security descriptors held as raw bytes. The two
 * length helpers do the bounds checking, and ReadParts uses them to turn either descriptor form
 * into one set of pointers, which the validity, length and conversion functions share. The setters
 * change just the absolute form and store the pointers they are given, so those SIDs and ACLs must
 * outlive the descriptor. MakeSelfRelativeSD copies the parts into a single block. Most failures
 * go through Fail, which records the last error.
 */
#include "win32/SecurityDescriptor.h"

#include "win32/Errors.h"

#include <cstddef>
#include <cstring>

namespace win32 {

namespace {

// 8 bytes: the revision, the count and the six bytes of the authority.
constexpr DWORD kSidHeaderBytes = offsetof(SID, SubAuthority);

// Returns FALSE so that a caller can set the error and leave in one return statement.
BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

// The SID in bytes of which at most `available` may be read; 0 when it is
// invalid or does not fit.
DWORD SidLengthWithin(const BYTE* sid, size_t available)
{
    // The fixed part must be readable before the count in it can be used to work out the full
    // length.
    if (!sid || available < kSidHeaderBytes)
        return 0;
    const BYTE revision = sid[offsetof(SID, Revision)];
    const BYTE count = sid[offsetof(SID, SubAuthorityCount)];
    // With 2 sub-authorities this is 8 + 4 * 2 = 16. The count is a byte, so the sum cannot
    // overflow even before the count is checked.
    const DWORD length = kSidHeaderBytes + 4 * DWORD(count);
    if (revision != SID_REVISION || count > SID_MAX_SUB_AUTHORITIES || length > available)
        return 0;
    return length;
}

// Stands for "no known size" where a caller passes only a pointer. The length tests then pass, and
// just the sizes written in the structures themselves limit what is read.
constexpr size_t kUnbounded = size_t(-1) / 2;

// The ACL's size when its header and every ACE (and each ACE's SID) lie
// within its size and within `available` bytes; 0 otherwise.
DWORD AclLengthWithin(const BYTE* acl, size_t available)
{
    if (!acl || available < sizeof(ACL))
        return 0;
    ACL header;
    // Copied out rather than read through a cast, since an ACL inside a self-relative descriptor
    // may start at an unaligned offset.
    std::memcpy(&header, acl, sizeof header);
    if ((header.AclRevision != ACL_REVISION && header.AclRevision != ACL_REVISION_DS) || header.AclSize < sizeof(ACL) ||
        header.AclSize > available || header.AclSize % 4 != 0)
        return 0;
    size_t at = sizeof(ACL);
    for (WORD i = 0; i < header.AceCount; ++i) {
        // `at` starts at 8 and never passes AclSize, because each ACE is checked against the room
        // left before it is added. The unsigned subtraction therefore cannot wrap.
        if (header.AclSize - at < sizeof(ACE_HEADER))
            return 0;
        ACE_HEADER ace;
        std::memcpy(&ace, acl + at, sizeof ace);
        // The lower bound also keeps the walk moving: an ACE of size 0 would leave `at` where it
        // was.
        if (ace.AceSize < sizeof(ACE_HEADER) || ace.AceSize > header.AclSize - at)
            return 0;
        // Only these two types are known to hold a SID at SidStart; an ACE of another type is
        // checked for its size alone.
        if (ace.AceType == ACCESS_ALLOWED_ACE_TYPE || ace.AceType == ACCESS_DENIED_ACE_TYPE) {
            constexpr size_t sidAt = offsetof(ACCESS_ALLOWED_ACE, SidStart);
            // The first test must come first, or the subtraction could wrap. The SID begins 8
            // bytes in, so an ACE whose SID has one sub-authority (12 bytes) needs an AceSize of
            // at least 20.
            if (ace.AceSize < sidAt || SidLengthWithin(acl + at + sidAt, ace.AceSize - sidAt) == 0)
                return 0;
        }
        at += ace.AceSize;
    }
    return header.AclSize;
}

// Control lies at the same offset in both forms, so it can be read before the form is known. The
// descriptor must not be null.
bool IsSelfRelative(const void* descriptor)
{
    SECURITY_DESCRIPTOR_CONTROL control;
    std::memcpy(&control, static_cast<const BYTE*>(descriptor) + offsetof(SECURITY_DESCRIPTOR, Control), sizeof control);
    return control & SE_SELF_RELATIVE;
}

// The parts of a descriptor of either form, as pointers.
struct Parts {
    // Kept beside the pointers because a null dacl is ambiguous: with SE_DACL_PRESENT it is a null
    // DACL, without it there is no DACL.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    const BYTE* owner = nullptr;
    const BYTE* group = nullptr;
    const BYTE* sacl = nullptr;
    const BYTE* dacl = nullptr;
};

// Checks the descriptor; with a length, every offset of the self-relative
// form must stay inside it.
bool ReadParts(const void* descriptor, size_t length, Parts& parts)
{
    const auto* base = static_cast<const BYTE*>(descriptor);
    // The smaller of the two header sizes (20 bytes) is enough to read the revision and Control;
    // the absolute form is held to its larger size further down.
    if (!base || length < sizeof(SECURITY_DESCRIPTOR_RELATIVE) || base[0] != SECURITY_DESCRIPTOR_REVISION)
        return false;
    if (IsSelfRelative(descriptor)) {
        SECURITY_DESCRIPTOR_RELATIVE relative;
        std::memcpy(&relative, base, sizeof relative);
        parts.control = relative.Control;
        // Turns an offset into a pointer and reports the bytes from there to the end. With length
        // 100, offset 60 leaves 40 bytes, while 12 (inside the header) and 100 (at the end) are
        // bad.
        auto at = [&](DWORD offset, size_t& available) -> const BYTE* {
            if (offset == 0)
                return nullptr;
            if (offset < sizeof(SECURITY_DESCRIPTOR_RELATIVE) || offset >= length)
                return reinterpret_cast<const BYTE*>(1); // marks a bad offset
            available = length - offset;
            return base + offset;
        };
        size_t ownerRoom = 0, groupRoom = 0, saclRoom = 0, daclRoom = 0;
        parts.owner = at(relative.Owner, ownerRoom);
        parts.group = at(relative.Group, groupRoom);
        // Without its present flag a list counts as absent, and whatever its offset holds is
        // ignored.
        parts.sacl = (parts.control & SE_SACL_PRESENT) ? at(relative.Sacl, saclRoom) : nullptr;
        parts.dacl = (parts.control & SE_DACL_PRESENT) ? at(relative.Dacl, daclRoom) : nullptr;
        const auto bad = reinterpret_cast<const BYTE*>(1);
        // This has to come before the length checks, which would otherwise read through the marker
        // pointer.
        if (parts.owner == bad || parts.group == bad || parts.sacl == bad || parts.dacl == bad)
            return false;
        return (!parts.owner || SidLengthWithin(parts.owner, ownerRoom)) &&
               (!parts.group || SidLengthWithin(parts.group, groupRoom)) &&
               (!parts.sacl || AclLengthWithin(parts.sacl, saclRoom)) &&
               (!parts.dacl || AclLengthWithin(parts.dacl, daclRoom));
    }
    if (length < sizeof(SECURITY_DESCRIPTOR))
        return false;
    SECURITY_DESCRIPTOR absolute;
    std::memcpy(&absolute, base, sizeof absolute);
    parts.control = absolute.Control;
    parts.owner = static_cast<const BYTE*>(absolute.Owner);
    parts.group = static_cast<const BYTE*>(absolute.Group);
    parts.sacl = (parts.control & SE_SACL_PRESENT) ? reinterpret_cast<const BYTE*>(absolute.Sacl) : nullptr;
    parts.dacl = (parts.control & SE_DACL_PRESENT) ? reinterpret_cast<const BYTE*>(absolute.Dacl) : nullptr;
    // The parts of an absolute descriptor lie in separate memory of unknown size, so each is
    // bounded only by its own header.
    return (!parts.owner || SidLengthWithin(parts.owner, kUnbounded)) &&
           (!parts.group || SidLengthWithin(parts.group, kUnbounded)) &&
           (!parts.sacl || AclLengthWithin(parts.sacl, kUnbounded)) &&
           (!parts.dacl || AclLengthWithin(parts.dacl, kUnbounded));
}

// Gives the setters the pointer form or null with the last error set. A self-relative descriptor
// has 4-byte offsets where this form has pointers, so storing a pointer there would overwrite
// neighbouring fields.
SECURITY_DESCRIPTOR* Absolute(PSECURITY_DESCRIPTOR descriptor)
{
    if (!descriptor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* absolute = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (absolute->Revision != SECURITY_DESCRIPTOR_REVISION || (absolute->Control & SE_SELF_RELATIVE)) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return nullptr;
    }
    return absolute;
}

} // namespace

// -------------------------------------------------------------------- SIDs

BOOL IsValidSid(PSID sid)
{
    return SidLengthWithin(static_cast<const BYTE*>(sid), kUnbounded) != 0 ? TRUE : Fail(ERROR_INVALID_SID);
}

DWORD GetLengthSid(PSID sid)
{
    return SidLengthWithin(static_cast<const BYTE*>(sid), kUnbounded);
}

BOOL EqualSid(PSID sid1, PSID sid2)
{
    const DWORD length1 = GetLengthSid(sid1);
    const DWORD length2 = GetLengthSid(sid2);
    if (length1 == 0 || length2 == 0)
        return Fail(ERROR_INVALID_SID);
    // FALSE has two meanings here: ERROR_SUCCESS tells the caller that both SIDs are valid but
    // differ.
    SetLastError(ERROR_SUCCESS);
    return length1 == length2 && std::memcmp(sid1, sid2, length1) == 0;
}

BOOL CopySid(DWORD destinationLength, PSID destination, PSID source)
{
    const DWORD length = GetLengthSid(source);
    if (length == 0)
        return Fail(ERROR_INVALID_SID);
    if (!destination || destinationLength < length)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // memmove allows the two buffers to overlap.
    std::memmove(destination, source, length);
    return TRUE;
}

// -------------------------------------------------------------------- ACLs

BOOL InitializeAcl(ACL* acl, DWORD length, DWORD revision)
{
    // AclSize is a WORD, hence the limit of 0xFFFF.
    if (!acl || length < sizeof(ACL) || length > 0xFFFF || (revision != ACL_REVISION && revision != ACL_REVISION_DS))
        return Fail(ERROR_INVALID_PARAMETER);
    acl->AclRevision = BYTE(revision);
    acl->Sbz1 = 0;
    // Rounded down to a multiple of 4, which AclLengthWithin demands: a length of 30 gives 28. The
    // result cannot drop below the 8-byte header.
    acl->AclSize = WORD(length & ~DWORD(3));
    acl->AceCount = 0;
    acl->Sbz2 = 0;
    return TRUE;
}

BOOL AddAccessAllowedAce(ACL* acl, DWORD revision, DWORD accessMask, PSID sid)
{
    // The walk below relies on this check, since it reads the ACE sizes without bounds tests of
    // its own. The ACL's revision is not raised to fit: revision 2 may be added to an ACL of
    // revision 4, but not the reverse.
    if (!IsValidAcl(acl) || revision > acl->AclRevision)
        return Fail(ERROR_INVALID_ACL);
    const DWORD sidLength = GetLengthSid(sid);
    if (sidLength == 0)
        return Fail(ERROR_INVALID_SID);
    // The ACEs in use end where the last one ends.
    auto* bytes = reinterpret_cast<BYTE*>(acl);
    size_t used = sizeof(ACL);
    for (WORD i = 0; i < acl->AceCount; ++i) {
        ACE_HEADER ace;
        std::memcpy(&ace, bytes + used, sizeof ace);
        used += ace.AceSize;
    }
    // For a SID with one sub-authority this is 8 + 12 = 20, already a multiple of 4.
    const DWORD aceSize = (offsetof(ACCESS_ALLOWED_ACE, SidStart) + sidLength + 3) & ~DWORD(3);
    // An ACE that fills the ACL exactly still fits. On failure the ACL is left unchanged.
    if (used + aceSize > acl->AclSize)
        return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    const ACE_HEADER header{ACCESS_ALLOWED_ACE_TYPE, 0, WORD(aceSize)};
    std::memset(bytes + used, 0, aceSize);
    std::memcpy(bytes + used, &header, sizeof header);
    std::memcpy(bytes + used + offsetof(ACCESS_ALLOWED_ACE, Mask), &accessMask, sizeof accessMask);
    std::memcpy(bytes + used + offsetof(ACCESS_ALLOWED_ACE, SidStart), sid, sidLength);
    // AclSize stays as it is: it is the capacity, and AceCount alone tells how much of it is in
    // use.
    ++acl->AceCount;
    return TRUE;
}

BOOL IsValidAcl(ACL* acl)
{
    return AclLengthWithin(reinterpret_cast<const BYTE*>(acl), kUnbounded) != 0 ? TRUE : Fail(ERROR_INVALID_ACL);
}

// ------------------------------------------------------------- descriptors

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision)
{
    if (!descriptor)
        return Fail(ERROR_INVALID_PARAMETER);
    if (revision != SECURITY_DESCRIPTOR_REVISION)
        return Fail(ERROR_UNKNOWN_REVISION);
    // Zeroing clears SE_SELF_RELATIVE too, which is what makes this the absolute form.
    std::memset(descriptor, 0, sizeof(SECURITY_DESCRIPTOR));
    static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, ACL* dacl, BOOL daclDefaulted)
{
    SECURITY_DESCRIPTOR* absolute = Absolute(descriptor);
    if (!absolute)
        return FALSE;
    // Both flags are cleared first, so a call without daclPresent removes an earlier DACL and
    // ignores the other two arguments.
    absolute->Control &= SECURITY_DESCRIPTOR_CONTROL(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    absolute->Dacl = nullptr;
    if (daclPresent) {
        absolute->Control |= SE_DACL_PRESENT;
        absolute->Dacl = dacl;
        if (daclDefaulted)
            absolute->Control |= SE_DACL_DEFAULTED;
    }
    return TRUE;
}

BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL ownerDefaulted)
{
    SECURITY_DESCRIPTOR* absolute = Absolute(descriptor);
    if (!absolute)
        return FALSE;
    // A null owner is accepted and takes the earlier one away.
    absolute->Owner = owner;
    absolute->Control &= SECURITY_DESCRIPTOR_CONTROL(~SE_OWNER_DEFAULTED);
    if (ownerDefaulted)
        absolute->Control |= SE_OWNER_DEFAULTED;
    return TRUE;
}

BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor)
{
    Parts parts;
    return ReadParts(descriptor, kUnbounded, parts) ? TRUE : Fail(ERROR_INVALID_SECURITY_DESCR);
}

BOOL IsValidRelativeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD length)
{
    Parts parts;
    // The null and size tests must precede IsSelfRelative, which reads the header unchecked.
    if (!descriptor || length < sizeof(SECURITY_DESCRIPTOR_RELATIVE) || !IsSelfRelative(descriptor))
        return Fail(ERROR_INVALID_SECURITY_DESCR);
    return ReadParts(descriptor, length, parts) ? TRUE : Fail(ERROR_INVALID_SECURITY_DESCR);
}

DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor)
{
    Parts parts;
    // 0 means an invalid descriptor; the last error is not set here.
    if (!ReadParts(descriptor, kUnbounded, parts))
        return 0;
    // An owner of 12 bytes, a group of 16 and a DACL of 28 give 20 + 12 + 16 + 28 = 76.
    DWORD length = sizeof(SECURITY_DESCRIPTOR_RELATIVE);
    for (const BYTE* sid : {parts.owner, parts.group})
        if (sid)
            length += (GetLengthSid(const_cast<BYTE*>(sid)) + 3) & ~DWORD(3);
    for (const BYTE* acl : {parts.sacl, parts.dacl})
        if (acl)
            length += AclLengthWithin(acl, kUnbounded);
    return length;
}

BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR relative, DWORD* length)
{
    Parts parts;
    // ReadParts runs before IsSelfRelative because it rejects a null descriptor.
    if (!length || !ReadParts(absolute, kUnbounded, parts) || IsSelfRelative(absolute))
        return Fail(!length ? ERROR_INVALID_PARAMETER : ERROR_BAD_DESCRIPTOR_FORMAT);
    const DWORD needed = GetSecurityDescriptorLength(absolute);
    // A null buffer is a valid way to ask for the size, whatever *length holds.
    if (!relative || *length < needed) {
        *length = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* out = static_cast<BYTE*>(relative);
    std::memset(out, 0, needed);
    // The other control flags carry over, so a null DACL stays one: SE_DACL_PRESENT set with
    // offset 0.
    SECURITY_DESCRIPTOR_RELATIVE header{SECURITY_DESCRIPTOR_REVISION, 0,
                                        SECURITY_DESCRIPTOR_CONTROL(parts.control | SE_SELF_RELATIVE), 0, 0, 0, 0};
    DWORD at = sizeof header;
    // Appends one part and returns its offset. 0 can mean "none" because the header occupies that
    // position.
    auto place = [&](const BYTE* part, DWORD bytes) -> DWORD {
        if (!part)
            return 0;
        std::memcpy(out + at, part, bytes);
        const DWORD offset = at;
        at += (bytes + 3) & ~DWORD(3);
        return offset;
    };
    // The order of these calls fixes the layout. With the sizes 12, 16 and 28 and no SACL, the
    // owner lands at 20, the group at 32 and the DACL at 48.
    header.Owner = place(parts.owner, parts.owner ? GetLengthSid(const_cast<BYTE*>(parts.owner)) : 0);
    header.Group = place(parts.group, parts.group ? GetLengthSid(const_cast<BYTE*>(parts.group)) : 0);
    header.Sacl = place(parts.sacl, parts.sacl ? AclLengthWithin(parts.sacl, kUnbounded) : 0);
    header.Dacl = place(parts.dacl, parts.dacl ? AclLengthWithin(parts.dacl, kUnbounded) : 0);
    // Written last, since the offsets are known only once the parts are placed.
    std::memcpy(out, &header, sizeof header);
    *length = needed;
    return TRUE;
}

} // namespace win32
