// TEncoding: the text encodings of the runtime, as shared objects.
//
//   TBytes b = TEncoding::UTF8->GetBytes(u"caf\u00E9");   // no byte-order mark
//   UnicodeString s = TEncoding::Unicode->GetString(b);
//
// The six shared encodings live as long as the program and are never freed
// by their users. Bytes that do not decode become U+FFFD (UTF-8, UTF-7) or
// '?' (ASCII); characters an encoding cannot hold become '?'.
#pragma once

#include "rtl/SysUtils.h"
#include "rtl/UString.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace rtl {

using TBytes = std::vector<std::uint8_t>;

class EEncodingError : public Exception {
public:
    using Exception::Exception;
};

class TEncoding {
public:
    virtual ~TEncoding() = default;

    TBytes GetBytes(const UnicodeString& text) const;
    UnicodeString GetString(const TBytes& bytes) const;
    // `count` bytes from `index` (0-based); a range outside the buffer
    // raises EEncodingError.
    UnicodeString GetString(const TBytes& bytes, int index, int count) const;
    // The byte-order mark written before text in this encoding; empty for
    // the byte encodings.
    virtual TBytes GetPreamble() const { return {}; }

    // With encoding null: recognises a UTF-8, UTF-16LE or UTF-16BE byte-order
    // mark at the start of buffer, sets encoding to that encoding (Default
    // when there is none) and returns the mark's length. With an encoding
    // given: returns its mark's length when buffer starts with it, else 0.
    static int GetBufferEncoding(const TBytes& buffer, TEncoding*& encoding);

    static TEncoding* const ASCII;
    static TEncoding* const Default; // the ANSI code page (Windows-1252)
    static TEncoding* const UTF7;
    static TEncoding* const UTF8;
    static TEncoding* const Unicode; // UTF-16 little-endian
    static TEncoding* const BigEndianUnicode;

protected:
    constexpr TEncoding() = default;
    virtual TBytes encode(std::u16string_view text) const = 0;
    virtual std::u16string decode(const std::uint8_t* bytes, size_t count) const = 0;
};

} // namespace rtl
