/*
 * Checks the stream helpers byte for byte on both stream families: the runtime library's memory
 * stream and a framework stream written here over a string. Values are compared as hex text, then
 * read back in the order they were written, since the format has no tags and each reader relies on
 * the one before it stopping at the right byte. Damaged counts and short writes must raise
 * exceptions. The editing tests insert, delete, append and replace inside streams and also check
 * what is left of the target after a refused call.
 */
#include "foundation/Krustreamutils.h"

#include "foundation/kruBasicStreams.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Encoding.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using namespace Nkruaf;
using rtl::TMemoryStream;
using rtl::TStream;
using rtl::UnicodeString;

namespace {

// A framework stream over a byte vector, with an optional capacity so a
// write can run short.
class MemoryKRUStream : public TKRUStream {
public:
    // Returns fewer bytes than asked near the end and 0 at or beyond it, without raising; turning
    // a short read into an exception is up to the helpers under test.
    std::int32_t Read(void* buffer, std::int32_t count) override
    {
        const auto n = std::int32_t(std::min<std::int64_t>(count, std::int64_t(bytes.size()) - position));
        if (n <= 0)
            return 0;
        std::memcpy(buffer, bytes.data() + position, size_t(n));
        position += n;
        return n;
    }
    // Stores only what fits below the capacity and returns that count. Bytes inside the existing
    // data are overwritten, and the string grows only when the write passes its end.
    std::int32_t Write(const void* buffer, std::int32_t count) override
    {
        const auto n = std::int32_t(std::min<std::int64_t>(count, capacity - position));
        if (n <= 0)
            return 0;
        if (size_t(position + n) > bytes.size())
            bytes.resize(size_t(position + n));
        std::memcpy(bytes.data() + position, buffer, size_t(n));
        position += n;
        return n;
    }
    // Does not limit the result: a position past the end is kept, reads there give 0, and a write
    // there fills the gap with zero bytes.
    std::int64_t Seek(std::int64_t offset, TKRUSeekMethod method) override
    {
        const std::int64_t base = method == smBeginning ? 0 : method == smCurrent ? position : std::int64_t(bytes.size());
        position = base + offset;
        return position;
    }

    std::string bytes;
    std::int64_t position = 0;
    // 1 MiB by default, more than the tests write; one test lowers it to force short writes.
    std::int64_t capacity = 1 << 20;
};

// Reads the memory directly, so the stream position neither matters nor changes.
std::string contents(TMemoryStream& stream)
{
    return std::string(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Empties the stream first and leaves the position at 0, so a stream can be used again without
// traces of the previous case.
void load(TMemoryStream& stream, const std::string& bytes)
{
    stream.Clear();
    stream.WriteBuffer(bytes.data(), int(bytes.size()));
    stream.SetPosition(0);
}

std::string hex(const std::string& bytes)
{
    std::string text;
    // Two digits, a blank and the closing zero byte: exactly four characters per formatted byte.
    char digits[4];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", b);
        text += digits;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace

// Each writer runs on both stream families and must give the same bytes.
TEST(StreamValues, ByteExactOnBothFamilies)
{
    struct Case {
        const char* name;
        std::function<void(TStream*)> writeVcl;
        std::function<void(TKRUStream*)> writeKru;
        const char* bytes;
    };
// Builds two lambdas from one expression, so both families run the same call and only the type of
// s selects the overload.
#define BOTH(call) [](TStream* s) { call; }, [](TKRUStream* s) { call; }
    // Integers are little-endian. A currency is a 64-bit count of ten-thousandths: 1.5 is 15000,
    // or 0x3A98. A string starts with its length in characters and then its length in bytes, which
    // is why the accented letter in UTF-8 gives 1 and 2; an empty string has only the first count.
    // A wide string stores one count of 16-bit units, and a line has no count at all.
    const Case cases[] = {
        {"short", BOTH(WriteShort(s, -2)), "FE FF"},
        {"ushort", BOTH(WriteUShort(s, 0x1234)), "34 12"},
        {"int", BOTH(WriteInt(s, -2)), "FE FF FF FF"},
        {"uint", BOTH(WriteUInt(s, 0x01020304u)), "04 03 02 01"},
        {"long", BOTH(WriteLong(s, 1)), "01 00 00 00"},
        {"ulong", BOTH(WriteULong(s, 0xFFFFFFFFu)), "FF FF FF FF"},
        {"int64", BOTH(WriteInt64(s, -1)), "FF FF FF FF FF FF FF FF"},
        {"float", BOTH(WriteFloat(s, 1.0f)), "00 00 80 3F"},
        {"double", BOTH(WriteDouble(s, 1.0)), "00 00 00 00 00 00 F0 3F"},
        {"date", BOTH(WriteDateTime(s, rtl::TDateTime(2.0))), "00 00 00 00 00 00 00 40"},
        {"currency", BOTH(WriteCurrency(s, rtl::Currency(1.5))), "98 3A 00 00 00 00 00 00"},
        {"bool", BOTH(WriteBool(s, true)), "01"},
        {"ansi string", BOTH(WriteString(s, u"abc")), "03 00 00 00 03 00 00 00 61 62 63"},
        {"empty string", BOTH(WriteString(s, u"")), "00 00 00 00"},
        {"utf-8 string", BOTH(WriteString(s, u"\u00E9", rtl::TEncoding::UTF8)), "01 00 00 00 02 00 00 00 C3 A9"},
        {"wide string", BOTH(WriteWideString(s, rtl::WideString(u"hi"))), "02 00 00 00 68 00 69 00"},
        {"line", BOTH(WriteLn(s, u"ab", u"\r\n")), "61 62 0D 0A"},
    };
#undef BOTH
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream vcl;
        c.writeVcl(&vcl);
        EXPECT_EQ(hex(contents(vcl)), c.bytes);
        MemoryKRUStream kru;
        c.writeKru(&kru);
        EXPECT_EQ(hex(kru.bytes), c.bytes);
    }

    MemoryKRUStream kru;
    // With false the leading count is left out and only the characters are written.
    WriteWideString(&kru, rtl::WideString(u"hi"), false);
    EXPECT_EQ(hex(kru.bytes), "68 00 69 00");
}

TEST(StreamValues, ReadBackWhatWasWritten)
{
    TMemoryStream stream;
    rtl::TStringList list;
    list.Add(u"a");
    list.Add(u"");
    WriteInt(&stream, -7);
    WriteUInt64(&stream, 0xFFFFFFFFFFFFFFFFull);
    WriteCurrency(&stream, rtl::Currency(1.5));
    WriteString(&stream, u"caf\u00E9", rtl::TEncoding::UTF8);
    WriteWideString(&stream, rtl::WideString(u"wide"));
    WriteStrings(&stream, &list);
    // The list is the last 17 bytes: 4 for its count, 4 + 4 + 1 for "a", and 4 for the empty
    // entry, which has no byte count.
    const std::string listBytes = hex(contents(stream).substr(contents(stream).size() - 17));
    EXPECT_EQ(listBytes, "02 00 00 00 01 00 00 00 01 00 00 00 61 00 00 00 00");
    // Written raw, because WriteBool with true gives 1 and could not show how other values are
    // read.
    unsigned char two = 2;
    stream.WriteBuffer(&two, 1);

    stream.SetPosition(0);
    EXPECT_EQ(ReadInt(&stream), -7);
    EXPECT_EQ(ReadUInt64(&stream), 0xFFFFFFFFFFFFFFFFull);
    // Compares the stored integer, so no rounding of a floating-point value can hide a difference.
    EXPECT_EQ(ReadCurrency(&stream).Val, 15000);
    EXPECT_EQ(ReadString(&stream, rtl::TEncoding::UTF8), u"caf\u00E9");
    EXPECT_EQ(ReadWideString(&stream), rtl::WideString(u"wide"));
    rtl::TStringList back;
    back.Add(u"old");
    // The last argument makes the list drop "old" first; without that the count would be 3.
    ReadStrings(&stream, &back, true);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Strings(0), u"a");
    EXPECT_EQ(back.Strings(1), u"");
    EXPECT_TRUE(ReadBool(&stream)); // any non-zero byte
    // Nothing is left over, so every reader took exactly the bytes its writer had produced.
    EXPECT_EQ(stream.Position(), stream.Size());
}

// Counts that ask for more than the stream holds are refused before
// anything is allocated for them; short reads raise on both families.
TEST(StreamValues, DamagedCountsRaise)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(TStream*)> readVcl;
        std::function<void(TKRUStream*)> readKru;
    };
#define BOTH(call) [](TStream* s) { call; }, [](TKRUStream* s) { call; }
    // The largest positive 32-bit value. The explicit length of 4 matters more for the next
    // string, whose zero bytes would otherwise end it after one character.
    const std::string huge("\xFF\xFF\xFF\x7F", 4);
    const std::string one("\x01\x00\x00\x00", 4);
    // Each entry breaks one count: 10 bytes announced with 4 present, a byte count of -1, or two
    // wide characters that need 4 bytes when only 3 follow.
    const Case cases[] = {
        {"short int", "\x01\x02", BOTH(ReadInt(s))},
        {"byte count beyond the data", one + std::string("\x0A\x00\x00\x00", 4) + "abcd", BOTH(ReadString(s))},
        {"huge byte count", one + huge, BOTH(ReadString(s))},
        {"negative byte count", one + std::string("\xFF\xFF\xFF\xFF", 4), BOTH(ReadString(s))},
        {"missing byte count", one, BOTH(ReadString(s))},
        {"huge wide length", huge, BOTH(ReadWideString(s))},
        {"odd wide payload", std::string("\x02\x00\x00\x00h\x00i", 7), BOTH(ReadWideString(s))},
        {"huge list", huge, BOTH(rtl::TStringList l; ReadStrings(s, &l, true))},
    };
#undef BOTH
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream vcl;
        load(vcl, c.bytes);
        EXPECT_THROW(c.readVcl(&vcl), rtl::EReadError);
        MemoryKRUStream kru;
        kru.bytes = c.bytes;
        EXPECT_THROW(c.readKru(&kru), rtl::EReadError);
    }

    // Empty and negative lengths read as empty texts.
    TMemoryStream vcl;
    // A character count of 0 ends ReadString after 4 bytes, and a length of -1 ends ReadWideString
    // after the next 4, hence position 8. Unlike a negative byte count, a negative wide length is
    // not an error.
    load(vcl, std::string("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8));
    EXPECT_TRUE(ReadString(&vcl).IsEmpty());
    EXPECT_TRUE(ReadWideString(&vcl).IsEmpty());
    EXPECT_EQ(vcl.Position(), 8);
}

TEST(StreamValues, ShortWriteRaises)
{
    MemoryKRUStream kru;
    // "abc" needs 4 + 4 + 3 = 11 bytes, one more than fits. The wide text below needs 4 + 12 = 16.
    kru.capacity = 10;
    EXPECT_THROW(WriteString(&kru, u"abc"), rtl::EWriteError);
    // Starts afresh, so the second failure comes from its own size and not from bytes left by the
    // first.
    kru.bytes.clear();
    kru.position = 0;
    EXPECT_THROW(WriteWideString(&kru, rtl::WideString(u"abcdef")), rtl::EWriteError);
}

TEST(StreamBuffers, CountReturningForms)
{
    TMemoryStream stream;
    load(stream, "0123456789");
    stream.SetPosition(7);
    TKRUByteArray bytes;
    // A count of 0 means the whole stream from its start, whatever the position, here 7.
    EXPECT_EQ(ReadBuffer(&stream, &bytes, 0), 10);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");

    // A short read leaves the rest zero.
    stream.SetPosition(8);
    // The array still gets the 4 bytes asked for, while the return value tells that only 2 of them
    // were read.
    EXPECT_EQ(ReadBuffer(&stream, &bytes, 4), 2);
    EXPECT_EQ(hex(std::string(bytes.begin(), bytes.end())), "38 39 00 00");
    EXPECT_THROW(ReadBuffer(&stream, &bytes, -1), EKRUInvalidParameter);

    TMemoryStream target;
    load(target, "longer content");
    // The target is replaced, not overwritten in part: nothing of the longer text remains.
    EXPECT_EQ(CopyBufferToStream(TKRUByteArray{'x', 'y'}, &target), 2);
    EXPECT_EQ(contents(target), "xy");
    EXPECT_EQ(CopyStreamToBuffer(&target, &bytes), 2);
    // Takes only 2 of the 3 bytes and writes them at the position, which stands at the end after
    // the copy above.
    EXPECT_EQ(WriteBuffer(&target, TKRUByteArray{'a', 'b', 'c'}, 2), 2);
    EXPECT_EQ(contents(target), "xyab");
    // Asking for more bytes than the array holds is refused before anything is read beyond its
    // end.
    EXPECT_THROW(WriteBuffer(&target, TKRUByteArray{'a'}, 2), EKRUInvalidParameter);
}

TEST(StreamEditing, InsertAndDelete)
{
    struct Case {
        std::string target;
        int position;
        std::string inserted;
        std::string expected;
    };
    // Insertion in the middle, at the end, at the start, into an empty target, and of nothing at
    // all.
    for (const Case& c : {Case{"ABEF", 2, "CD", "ABCDEF"}, Case{"ABEF", 4, "CD", "ABEFCD"},
                          Case{"ABEF", 0, "CD", "CDABEF"}, Case{"", 0, "CD", "CD"}, Case{"AB", 1, "", "AB"}}) {
        TMemoryStream target;
        TMemoryStream source;
        load(target, c.target);
        load(source, c.inserted);
        source.SetPosition(1); // a count of 0 takes the whole source from its start
        StreamInsertStream(&target, c.position, &source, 0);
        EXPECT_EQ(contents(target), c.expected);
        // The position is left at the end of the whole stream, not just behind the inserted part.
        EXPECT_EQ(target.Position(), target.Size());

        load(target, c.target);
        // The buffer form must give the same result as the stream form, so the target is loaded
        // again with the same start text.
        StreamInsertBuffer(&target, c.position, reinterpret_cast<const unsigned char*>(c.inserted.data()),
                           std::uint32_t(c.inserted.size()));
        EXPECT_EQ(contents(target), c.expected);
    }

    struct Deletion {
        int position;
        std::uint32_t count;
        std::string expected;
    };
    // A gap in the middle, the tail, everything, and nothing. A count of 0 really deletes nothing
    // here, while for an insertion it stands for the whole source.
    for (const Deletion& d : {Deletion{2, 2, "ABEFGH"}, Deletion{6, 2, "ABCDEF"}, Deletion{0, 8, ""},
                              Deletion{3, 0, "ABCDEFGH"}}) {
        TMemoryStream target;
        load(target, "ABCDEFGH");
        StreamDeleteStream(&target, d.position, d.count);
        EXPECT_EQ(contents(target), d.expected);
    }

    TMemoryStream target;
    load(target, "ABCD");
    // 3 + 2 = 5 lies beyond the 4 bytes present; the range is refused, not shortened.
    EXPECT_THROW(StreamDeleteStream(&target, 3, 2), EKRUInvalidParameter);
    EXPECT_THROW(StreamDeleteStream(&target, -1, 1), EKRUInvalidParameter);
    // Position 4 would still be valid as an insertion at the end, so 5 is the first one refused.
    EXPECT_THROW(StreamInsertBuffer(&target, 5, reinterpret_cast<const unsigned char*>("x"), 1), EKRUInvalidParameter);
    EXPECT_THROW(StreamInsertBuffer(&target, -1, reinterpret_cast<const unsigned char*>("x"), 1), EKRUInvalidParameter);
    // All four calls were refused before they changed a byte.
    EXPECT_EQ(contents(target), "ABCD");
}

TEST(StreamEditing, Append)
{
    TMemoryStream target;
    TMemoryStream source;
    // Large enough that copying in pieces is likely to need several rounds. The single different
    // byte at 70000 would reveal pieces that were lost, repeated or put in the wrong order.
    std::string big(200000, 'x');
    big[70000] = 'y';
    load(source, big);
    // The append must go back to the start for a count of 0; otherwise the first 5 bytes would be
    // missing.
    source.SetPosition(5);
    StreamAppendStream(&target, &source, 0);
    EXPECT_EQ(contents(target), big);

    source.SetPosition(0);
    // Only 200000 bytes exist, so an explicit count that cannot be met raises an error and is not
    // cut down.
    EXPECT_THROW(StreamAppendStream(&target, &source, 300000), rtl::EReadError);

    load(target, "");
    // A count of 0 takes the whole array, giving "ab"; the pointer form below takes just 1 of its
    // bytes, giving "abc".
    StreamAppendBuffer(&target, TKRUByteArray{'a', 'b'}, 0);
    StreamAppendBuffer(&target, reinterpret_cast<const unsigned char*>("cd"), 1);
    EXPECT_EQ(contents(target), "abc");
}

TEST(StreamEditing, ReplaceBytes)
{
    struct Case {
        std::string source, pattern, replacement;
        bool caseSensitive;
        std::string expected;
        bool replaced;
    };
    // When nothing is found the target stays empty and the source is not copied over, so a caller
    // must check the result before using the target.
    const Case cases[] = {
        {"a cat, a cat", "cat", "dog", true, "a dog, a dog", true},
        {"mouse", "cat", "dog", true, "", false},
        {"xcatx", "cat", "", true, "xx", true},
        {"cat", "cat", "dog", true, "dog", true},
        {"a CAT", "cat", "dog", false, "a dog", true},
        {"a CAT", "cat", "dog", true, "", false},
        {"aaaa", "aa", "b", true, "bb", true}, // occurrences do not overlap
        {"", "cat", "dog", true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " / " + c.pattern);
        // A memory stream is searched in place; another stream through a copy.
        TMemoryStream memorySource;
        load(memorySource, c.source);
        MemoryKRUStream kruSource;
        kruSource.bytes = c.source;
        // AsTStream lets the framework stream pass as a runtime library stream, so both search
        // paths run on the same cases.
        for (TStream* source : {static_cast<TStream*>(&memorySource), kruSource.AsTStream()}) {
            TMemoryStream target;
            const bool replaced = StreamReplace(
                source, &target, reinterpret_cast<const unsigned char*>(c.pattern.data()), int(c.pattern.size()),
                reinterpret_cast<const unsigned char*>(c.replacement.data()), int(c.replacement.size()),
                c.caseSensitive);
            EXPECT_EQ(replaced, c.replaced);
            EXPECT_EQ(contents(target), c.expected);
        }
    }

    TMemoryStream source;
    TMemoryStream target;
    load(source, "abc");
    // An empty pattern would match everywhere, so it is refused with an exception.
    EXPECT_THROW(StreamReplace(&source, &target, reinterpret_cast<const unsigned char*>("a"), 0, nullptr, 0, true),
                 EKRUBoyerMooreException);
}

TEST(StreamEditing, ReplacePairs)
{
    // "ab" in UTF-16, low byte first; the length of 4 is needed because of the zero bytes inside.
    const std::string utf16ab("a\0b\0", 4);
    rtl::TStringList pairs;
    pairs.Add(u"a=b");
    pairs.Add(u"b=c");

    TMemoryStream source;
    TMemoryStream target;
    load(source, utf16ab);
    // Pairs are applied in turn, each to the result of the one before: "ab" becomes "bb" and then
    // "cc", not "bc".
    EXPECT_TRUE(StreamReplace(&source, &target, &pairs, true));
    EXPECT_EQ(contents(target), std::string("c\0c\0", 4));

    // Single bytes hold no UTF-16 "a".
    load(source, "ab");
    target.Clear();
    EXPECT_FALSE(StreamReplace(&source, &target, &pairs, true));
    EXPECT_EQ(target.Size(), 0);

    // A later pair that finds nothing keeps the earlier result.
    rtl::TStringList three;
    three.Add(u"a=x");
    three.Add(u"q=r");
    three.Add(u"z=y");
    load(source, utf16ab);
    target.Clear();
    // Only the first pair matches. The two after it must neither empty the target nor turn the
    // overall result into false.
    EXPECT_TRUE(StreamReplace(&source, &target, &three, true));
    EXPECT_EQ(contents(target), std::string("x\0b\0", 4));

    // Three replacing pairs cycle through both temporaries.
    rtl::TStringList chain;
    chain.Add(u"a=b");
    chain.Add(u"b=c");
    chain.Add(u"c=d");
    load(source, utf16ab);
    target.Clear();
    // "ab" turns into "bb", "cc" and finally "dd", so each step has to read what the previous one
    // wrote.
    EXPECT_TRUE(StreamReplace(&source, &target, &chain, true));
    EXPECT_EQ(contents(target), std::string("d\0d\0", 4));

    rtl::TStringList none;
    // Without pairs there is nothing to replace, so the answer is false, just as when no pair
    // matches.
    EXPECT_FALSE(StreamReplace(&source, &target, &none, true));
}
