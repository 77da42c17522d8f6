/*
 * Converts SIDs between text and their binary layout: a revision byte, a sub-authority count, six
 * authority bytes with the highest first, then four bytes for each sub-authority.
 * ConvertStringSidToSidW leaves the checking to Parse, which answers bad text with an empty
 * vector, and copies the bytes into a LocalAlloc block. ConvertSidToStringSidW walks the same
 * layout the other way and hands out the same kind of block. Failures pass through Fail, which
 * sets the last error.
 */
#include "win32/Sids.h"

#include "win32/Errors.h"
#include "win32/Heap.h"
#include "win32/SecurityDescriptor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

namespace {

BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

// The SDDL names of the well-known SIDs.
struct SddlName {
    std::u16string_view name;
    std::u16string_view sid;
};
constexpr SddlName kSddlNames[] = {
    {u"WD", u"S-1-1-0"},      {u"BA", u"S-1-5-32-544"}, {u"BU", u"S-1-5-32-545"}, {u"SY", u"S-1-5-18"},
    {u"AU", u"S-1-5-11"},     {u"NS", u"S-1-5-20"},     {u"LS", u"S-1-5-19"},
};

// A decimal or 0x-hex number of at most maxValue; nothing for any other text.
std::optional<uint64_t> Number(std::u16string_view text, uint64_t maxValue)
{
    int base = 10;
    // More than two characters are required, so a bare "0x" stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    uint64_t value = 0;
    for (char16_t c : text) {
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * uint64_t(base) + uint64_t(digit);
        // Tested at each digit: with the limits Parse passes, value stays at most 2^48 - 1, so the
        // next multiplication by 16 cannot overflow 64 bits.
        if (value > maxValue)
            return std::nullopt;
    }
    return value;
}

// The binary SID of a text, empty when it is not one.
std::vector<BYTE> Parse(std::u16string_view text)
{
    // The short names match in capitals only, whereas the S of a written SID may be in either
    // case.
    for (const SddlName& alias : kSddlNames)
        if (text == alias.name)
            text = alias.sid;
    if (text.size() < 2 || (text[0] != u'S' && text[0] != u's') || text[1] != u'-')
        return {};
    std::vector<std::u16string_view> parts;
    size_t at = 2;
    while (true) {
        const size_t dash = text.find(u'-', at);
        parts.push_back(text.substr(at, dash == std::u16string_view::npos ? std::u16string_view::npos : dash - at));
        if (dash == std::u16string_view::npos)
            break;
        at = dash + 1;
    }
    // Revision, authority and 1 to 15 sub-authorities.
    if (parts.size() < 3 || parts.size() > 2 + SID_MAX_SUB_AUTHORITIES)
        return {};
    const auto revision = Number(parts[0], 0xFF);
    const auto authority = Number(parts[1], 0xFFFFFFFFFFFFull);
    if (!revision || *revision != SID_REVISION || !authority)
        return {};
    // "S-1-5-32-544" has four parts, so two sub-authorities and 8 + 4 * 2 = 16 bytes.
    std::vector<BYTE> sid(8 + 4 * (parts.size() - 2));
    sid[0] = SID_REVISION;
    sid[1] = BYTE(parts.size() - 2);
    // The shifts run from 40 down to 0, so authority 5 is stored as 0 0 0 0 0 5.
    for (int i = 0; i < 6; ++i)
        sid[2 + i] = BYTE(*authority >> (8 * (5 - i)));
    for (size_t i = 2; i < parts.size(); ++i) {
        const auto sub = Number(parts[i], 0xFFFFFFFFull);
        if (!sub)
            return {};
        const DWORD value = DWORD(*sub);
        // Unlike the authority, this is stored in the machine's byte order, as the reading loop in
        // ConvertSidToStringSidW expects.
        std::memcpy(&sid[8 + 4 * (i - 2)], &value, 4);
    }
    return sid;
}

} // namespace

BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text)
{
    if (!sid || !text)
        return Fail(ERROR_INVALID_PARAMETER);
    // Has to come before the bytes are used below, since the count in bytes[1] sets how far the
    // loop reads.
    if (!IsValidSid(sid))
        return Fail(ERROR_INVALID_SID);
    const auto* bytes = static_cast<const BYTE*>(sid);
    uint64_t authority = 0;
    for (int i = 0; i < 6; ++i)
        authority = authority << 8 | bytes[2 + i];
    std::string out = "S-1-";
    if (authority < (uint64_t(1) << 32)) {
        out += std::to_string(authority);
    } else {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(authority));
        out += hex;
    }
    for (BYTE i = 0; i < bytes[1]; ++i) {
        DWORD sub;
        std::memcpy(&sub, bytes + 8 + 4 * i, 4);
        out += "-" + std::to_string(sub);
    }
    // LMEM_FIXED makes the returned handle the address itself, so the block can be written without
    // locking.
    auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (out.size() + 1) * sizeof(char16_t)));
    if (!block)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    for (size_t i = 0; i < out.size(); ++i)
        block[i] = char16_t(out[i]);
    block[out.size()] = u'\0';
    *text = block;
    return TRUE;
}

BOOL ConvertStringSidToSidW(LPCWSTR text, PSID* sid)
{
    if (!text || !sid)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::vector<BYTE> binary = Parse(text);
    // A parsed SID has at least 12 bytes, so an empty vector can only mean failure.
    if (binary.empty())
        return Fail(ERROR_INVALID_SID);
    void* block = LocalAlloc(LMEM_FIXED, binary.size());
    if (!block)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(block, binary.data(), binary.size());
    *sid = block;
    return TRUE;
}

} // namespace win32
