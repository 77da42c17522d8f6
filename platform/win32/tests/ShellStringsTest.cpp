// STRRET in its three forms, and what StrRetToBufW refuses.
#include "win32/ShellStrings.h"

#include "win32/Heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace win32;

namespace {

// An item list of one item holding `bytes`, then the closing empty item.
std::vector<BYTE> ItemList(const std::string& bytes)
{
    // Two bytes for the size, the item's bytes, and two zero bytes that close the list: "name"
    // gives 8 bytes in all.
    std::vector<BYTE> list(2 + bytes.size() + 2, 0);
    // The size counts its own two bytes, so "name" is stored as 6.
    const WORD cb = WORD(2 + bytes.size());
    std::memcpy(list.data(), &cb, 2);
    std::memcpy(list.data() + 2, bytes.data(), bytes.size());
    return list;
}

LPCITEMIDLIST AsList(const std::vector<BYTE>& list)
{
    // Only a view: the vector must outlive the result and must not be resized meanwhile.
    return reinterpret_cast<LPCITEMIDLIST>(list.data());
}

std::u16string Text(STRRET& str, LPCITEMIDLIST list, UINT size = MAX_PATH, HRESULT expected = S_OK)
{
    // The filler shows up in the returned text if the call leaves the buffer alone.
    std::vector<WCHAR> buffer(size, u'#');
    EXPECT_EQ(StrRetToBufW(&str, list, buffer.data(), size), expected);
    return buffer.data();
}

STRRET Ansi(const std::string& text)
{
    STRRET str {};
    str.uType = STRRET_CSTR;
    // Shorter text is ended by the zeroes from the initialiser; text of 260 bytes or more fills
    // the array and leaves no NUL.
    std::memcpy(str.cStr, text.data(), std::min(text.size(), sizeof str.cStr));
    return str;
}

TEST(StrRetToBufW, WideTextIsCopiedAndItsBlockFreed)
{
    // Size 5 holds four characters and the NUL. Truncation still counts as success and must free
    // the block as well.
    for (const UINT size : {UINT(MAX_PATH), UINT(5)}) {
        STRRET str {};
        str.uType = STRRET_WSTR;
        // The size of the literal includes its NUL, 11 characters of two bytes.
        str.pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof u"Recordings"));
        std::memcpy(str.pOleStr, u"Recordings", sizeof u"Recordings");
        const size_t freed = GetMemoryCounters().coTaskFreeCalls;
        EXPECT_EQ(Text(str, nullptr, size), size == 5 ? u"Reco" : u"Recordings");
        EXPECT_EQ(str.pOleStr, nullptr);
        EXPECT_EQ(GetMemoryCounters().coTaskFreeCalls, freed + 1);
    }
}

TEST(StrRetToBufW, AnsiTextInPlaceAndInTheItemList)
{
    // Bytes above 0x7F have to go through the ANSI code page: 0xE9 becomes é and 0x80 the euro
    // sign.
    STRRET inPlace = Ansi("Caf\xe9 \x80");
    EXPECT_EQ(Text(inPlace, nullptr), u"Café €");
    // All 260 bytes, with no NUL among them.
    STRRET full = Ansi(std::string(MAX_PATH, 'a'));
    EXPECT_EQ(Text(full, nullptr, 300), std::u16string(MAX_PATH, u'a'));

    // The length is given because the text contains a NUL. After the two size bytes, a and b lie
    // at 2 and 3, the NUL at 4 and the L at 5.
    const std::vector<BYTE> list = ItemList(std::string("ab\0Line 7", 9));
    STRRET at {};
    at.uType = STRRET_OFFSET;
    at.uOffset = 5;
    EXPECT_EQ(Text(at, AsList(list)), u"Line 7");
    // Text without its NUL ends with the list.
    at.uOffset = 9;
    EXPECT_EQ(Text(at, AsList(list)), u" 7");
}

TEST(StrRetToBufW, RefusesWhatItCannotRead)
{
    const std::vector<BYTE> list = ItemList("name");
    STRRET past {};
    past.uType = STRRET_OFFSET;
    // 8 here, the first offset behind the list.
    past.uOffset = UINT(list.size());
    EXPECT_EQ(Text(past, AsList(list), MAX_PATH, E_INVALIDARG), u"");
    // The largest offset would wrap around if a check added to it in 32 bits.
    past.uOffset = 0xFFFFFFFF;
    EXPECT_EQ(Text(past, AsList(list), MAX_PATH, E_INVALIDARG), u"");
    // The offset is fine this time, but there is no list to apply it to.
    past.uOffset = 2;
    EXPECT_EQ(Text(past, nullptr, MAX_PATH, E_INVALIDARG), u"");

    STRRET empty {};
    empty.uType = STRRET_WSTR;
    EXPECT_EQ(Text(empty, nullptr, MAX_PATH, E_INVALIDARG), u"");
    STRRET unknown {};
    unknown.uType = 7;
    EXPECT_EQ(Text(unknown, nullptr, MAX_PATH, E_INVALIDARG), u"");

    STRRET str = Ansi("x");
    WCHAR buffer[4] = {u'#'};
    EXPECT_EQ(StrRetToBufW(&str, nullptr, nullptr, 4), E_INVALIDARG);
    EXPECT_EQ(StrRetToBufW(&str, nullptr, buffer, 0), E_INVALIDARG);
    // With a size of 0 not even the NUL may be written.
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(StrRetToBufW(nullptr, nullptr, buffer, 4), E_INVALIDARG);
    // A usable buffer is emptied even though there is no STRRET to read.
    EXPECT_EQ(buffer[0], u'\0');
}

} // namespace
