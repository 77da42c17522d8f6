/*
 * Exercises wildcard matching on its own, then file searches over a folder that the fixture fills
 * anew. Most searches run through List, which walks a handle from FindFirstFileW to FindClose and
 * returns copies of the entries, while Names reduces these to the names so that order can be
 * compared. The failure cases call the API directly, because List turns a failed first call into
 * an empty result. Error codes are read right after the call under test, since a later call may
 * replace them.
 */
#include "win32/Errors.h"
#include "win32/FindFile.h"
#include "win32/Handles.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <vector>

using namespace win32;

TEST(Wildcards, WindowsRules)
{
    // Each row is a rule that is easy to lose. A question mark takes exactly one character, so
    // a?.au accepts a1.au but neither a.au nor a12.au. A star must be able to grow after a partial
    // match: for a*bc against abcbc it has to cover the first bc so that the second one ends the
    // name. The masks *.* and noext.* also accept a name without a dot.
    struct Case {
        const char16_t* name;
        const char16_t* mask;
        bool matches;
    } cases[] = {
        {u"call.au", u"*", true},
        {u"call.au", u"*.au", true},
        {u"CALL.AU", u"*.au", true},
        {u"call.au", u"*.AU", true},
        {u"ÉTÉ.au", u"été.*", true},
        {u"call.aux", u"*.au", false},
        {u"call.au.bak", u"*.au", false},
        {u"noext", u"*.*", true},
        {u"a.b.c", u"*.*", true},
        {u".", u"*.*", true},
        {u"..", u"*", true},
        {u".", u"*.au", false},
        {u"noext", u"noext.*", true},
        {u"noext", u"*.au", false},
        {u"a1.au", u"a?.au", true},
        {u"a.au", u"a?.au", false},
        {u"a12.au", u"a?.au", false},
        {u"abc", u"a*c", true},
        {u"abcbc", u"a*bc", true},
        {u"abcbd", u"a*bc", false},
        {u"x", u"", false},
        {u"call.au", u"call.au", true},
        {u"call.au", u"Call.Au", true},
    };
    for (const Case& c : cases) {
        // These copies serve only the failure message. Narrowing them unit by unit garbles É, but
        // the match itself uses the untouched UTF-16 strings.
        const std::u16string name = c.name, mask = c.mask;
        EXPECT_EQ(MatchesWildcard(c.name, c.mask), c.matches)
            << std::string(name.begin(), name.end()) << " ~ " << std::string(mask.begin(), mask.end());
    }
}

namespace {

class FindFile : public testsupport::TempFolderTest {
protected:
    // Each file holds its own name as content, so its size equals the length of its name. The
    // mixed case, the leading dot and the missing extension feed the sorting, attribute and mask
    // checks.
    void SetUp() override
    {
        for (const char* name : {"b.au", "A.AU", "c.txt", "noext", ".hidden"})
            std::ofstream(Native(name)) << name;
        ::mkdir(Native("Sub").c_str(), 0777);
    }

    struct Found {
        std::u16string name;
        DWORD attributes;
        uint64_t size;
    };

    // An empty result means that the first call failed, whatever the reason. A search that did
    // start is also checked for a proper end and a successful close.
    std::vector<Found> List(const std::u16string& pattern)
    {
        std::vector<Found> found;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(pattern.c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            return found;
        // FindFirstFileW already delivers the first entry, so it is stored before asking for the
        // next. The entry is copied because the same buffer is filled again each time. The high
        // half of the size is widened to 64 bits before the shift, which would otherwise overflow
        // a 32-bit value.
        do
            found.push_back({data.cFileName, data.dwFileAttributes,
                             uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow});
        while (FindNextFileW(h, &data));
        // The loop stops on any failure, and only this code tells the normal end from a real
        // error. It has to be read before FindClose.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return found;
    }

    static std::vector<std::u16string> Names(const std::vector<Found>& found)
    {
        std::vector<std::u16string> names;
        for (const Found& f : found)
            names.push_back(f.name);
        return names;
    }
};

} // namespace

TEST_F(FindFile, ListsSortedWithAttributes)
{
    const auto all = List(Path() + u"/*");
    // Case is ignored in the order: Sub comes last, whereas plain character codes would put it
    // before b.au.
    const std::vector<std::u16string> expected = {u".",    u"..",     u".hidden", u"A.AU",
                                                  u"b.au", u"c.txt", u"noext",   u"Sub"};
    EXPECT_EQ(Names(all), expected);
    EXPECT_EQ(Names(List(Path() + u"/*.*")), expected);
    // Stops the test here on a wrong count, as the fixed indexes below would otherwise run past
    // the end.
    ASSERT_EQ(all.size(), expected.size());
    EXPECT_EQ(all[0].attributes, FILE_ATTRIBUTE_DIRECTORY);
    // Entry 2 is .hidden: the leading dot alone gives it the hidden attribute.
    EXPECT_EQ(all[2].attributes, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(all[3].attributes, FILE_ATTRIBUTE_NORMAL);
    // A.AU contains the four characters of its own name.
    EXPECT_EQ(all[3].size, 4u);
    EXPECT_EQ(all[7].attributes, FILE_ATTRIBUTE_DIRECTORY);

    EXPECT_EQ(Names(List(Path() + u"/*.au")), (std::vector<std::u16string>{u"A.AU", u"b.au"}));
    // A pattern without wildcards is still a search, and it reports the name as stored on disk,
    // not as typed.
    EXPECT_EQ(Names(List(Path() + u"/C.TXT")), (std::vector<std::u16string>{u"c.txt"}));
}

TEST_F(FindFile, OrdersByFoldedNameThenByCase)
{
    ::mkdir(Native("order").c_str(), 0777);
    // The escaped name is the UTF-8 form of été.au.
    for (const char* name : {"abc", "AB", "ab", "Ab.au", "a", "\xC3\xA9t\xC3\xA9.au", "Zed"})
        std::ofstream(Native(std::string("order/") + name)) << "x";
    // AB and ab are equal once folded, so case breaks the tie and the capital goes first. Ab.au
    // follows ab because it is longer, and precedes abc because the dot sorts before c. The
    // accented name comes after Zed, so letters go by code and not by a language's alphabet.
    EXPECT_EQ(Names(List(Path("order") + u"/*")),
              (std::vector<std::u16string>{u".", u"..", u"a", u"AB", u"ab", u"Ab.au", u"abc", u"Zed", u"été.au"}));
}

TEST_F(FindFile, RelativePatternUsesTheCurrentFolder)
{
    // The current folder belongs to the whole process, so it is saved and put back for the tests
    // that follow. The checks in between are EXPECTs, which let the test go on to the restoring
    // call even when they fail.
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    EXPECT_EQ(Names(List(u"*.txt")), (std::vector<std::u16string>{u"c.txt"}));
    EXPECT_EQ(Names(List(u"Sub/*")), (std::vector<std::u16string>{u".", u".."}));
    ASSERT_EQ(::chdir(saved), 0);
}

TEST_F(FindFile, Failures)
{
    WIN32_FIND_DATAW data;
    // A folder that exists but has no match gives "file not found". A parent that is missing, or
    // is a file like c.txt, gives "path not found". A pattern ending in a slash has an empty mask,
    // which matches nothing.
    struct Case {
        std::u16string pattern;
        DWORD error;
    } cases[] = {
        {Path() + u"/*.wav", ERROR_FILE_NOT_FOUND},
        {Path() + u"/missing/*", ERROR_PATH_NOT_FOUND},
        {Path() + u"/c.txt/*", ERROR_PATH_NOT_FOUND},
        {Path() + u"/", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Cleared so that a code left by the previous row cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(FindFirstFileW(c.pattern.c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }

    HANDLE h = FindFirstFileW((Path() + u"/*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(h)) << "a search is closed with FindClose";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The refused CloseHandle must have left the search open, or this first FindClose would fail.
    // The second one meets a stale handle.
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // A live handle of the wrong kind must be refused as well, and must survive the refusal so
    // that CloseHandle can still close it.
    HANDLE file = CreateFileW(Path("c.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(FindNextFileW(file, &data));
    EXPECT_FALSE(FindClose(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FindFile, NamesThatAreNotUtf8CanBeOpenedAgain)
{
    const std::string raw = "caf\xE9.au"; // Latin-1 bytes on disk
    std::ofstream(Native(raw)) << "x";
    // The mask stops before the odd byte, so the test need not know how that byte appears in
    // UTF-16.
    const auto found = List(Path() + u"/caf*");
    ASSERT_EQ(found.size(), 1u);
    // The byte E9 followed by a dot is not valid UTF-8. The name handed out by the search must
    // therefore carry enough to turn back into the exact bytes on disk, or this open would miss
    // the file.
    HANDLE h = CreateFileW((Path() + u"/" + found[0].name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}
