/*
 * Two halves of resource updating are checked here: packing a ResourceTree into section bytes that
 * ResourceDirectory can read back, and replacing that section inside a real ELF shared library.
 * The first half works purely in memory, partly on bytes patched by hand. The second goes through
 * a fixture that gives each test its own copy of a built module. An update runs from
 * BeginUpdateResourceW through UpdateResourceW calls to EndUpdateResourceW, which writes or
 * discards it. Successful results are judged by loading the module again, refused ones by
 * comparing the file byte for byte.
 */
#include "win32/ResourceUpdate.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Modules.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace win32;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An id is either a name or a number: a named one leaves the number as nullopt, a numbered one
// leaves the name empty.
ResourceId named(std::u16string name) { return {std::nullopt, std::move(name)}; }
ResourceId numbered(WORD number) { return {number, {}}; }

TEST(ResourceUpdateTest, SectionHoldsTheTreeInDirectoryOrder)
{
    ResourceTree tree;
    // Entries go in out of order on purpose. The section must list named types first,
    // alphabetically, then numbered ones ascending: ALPHA, ZETA, 3, 16.
    tree[numbered(16)][numbered(1)][0x0409] = bytesOf("version");
    tree[numbered(3)][numbered(2)][0x0409] = bytesOf("icon two");
    tree[numbered(3)][numbered(1)][0x0407] = bytesOf("icon, German");
    tree[numbered(3)][numbered(1)][0x0409] = bytesOf("icon, English");
    // A resource with no bytes must survive as an entry of its own; the comparison of whole trees
    // below would show it missing.
    tree[named(u"ZETA")][named(u"NAME")][0] = bytesOf("");
    // Ten bytes, so the length is not a multiple of four and any padding counted as data would
    // show up in the round trip.
    tree[named(u"ALPHA")][numbered(9)][0] = bytesOf("odd-sized\x01");

    // The builder and the reader must be given the same base, because data entries in a resource
    // section hold addresses relative to the image, not to the section.
    const auto section = BuildResourceSection(tree, 0x3000);
    ASSERT_TRUE(section);
    const ResourceDirectory directory(*section, 0x3000);
    const auto types = directory.types();
    ASSERT_TRUE(types);
    ASSERT_EQ(types->size(), 4u);
    EXPECT_EQ((*types)[0].name, u"ALPHA");
    EXPECT_EQ((*types)[1].name, u"ZETA");
    EXPECT_EQ((*types)[2].number, 3);
    EXPECT_EQ((*types)[3].number, 16);
    EXPECT_EQ(directory.languages(numbered(3), numbered(1)), (std::vector<WORD>{0x0407, 0x0409}));
    const auto data = directory.find(numbered(3), numbered(1), 0x0409);
    ASSERT_TRUE(data);
    EXPECT_EQ(Bytes(data->begin(), data->end()), bytesOf("icon, English"));
    EXPECT_EQ(ReadResourceTree(directory), tree);

    // A section with no resources is still a valid, empty directory.
    const auto empty = BuildResourceSection({}, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(ResourceDirectory(*empty, 0).types(), std::vector<ResourceId>{});
}

TEST(ResourceUpdateTest, RepeatedIdsListOnceAndSharedDirectoriesAreRefused)
{
    ResourceTree tree;
    tree[numbered(10)][numbered(1)][0] = bytesOf("a");
    tree[numbered(11)][numbered(1)][0] = bytesOf("b");
    const auto built = BuildResourceSection(tree, 0);
    ASSERT_TRUE(built);
    // Writes the lowest byte first, so 0x80000000 is stored as 00 00 00 80.
    auto put32 = [](Bytes& b, size_t at, DWORD value) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = BYTE(value >> (8 * i));
    };
    // The root's second entry (at 24) named 10 as well: only the first is
    // reached, and listed.
    Bytes repeated = *built;
    // A directory has a 16-byte header followed by 8-byte entries, so the first entry's id is at
    // 16 and its offset at 20, the second's at 24 and 28. Only the id changes here; the second
    // entry still leads to its own directory.
    put32(repeated, 24, 10);
    EXPECT_EQ(ResourceDirectory(repeated, 0).types(), std::vector<ResourceId>{numbered(10)});
    EXPECT_FALSE(ResourceDirectory(repeated, 0).sharesDirectories());

    // Both entries leading to one directory: a tree no compiler writes,
    // whose whole walk would multiply.
    Bytes shared = *built;
    // The ids stay 10 and 11, but the second entry takes the first one's offset. Its low 16 bits
    // are enough in a section this small, and the top bit marks the target as a subdirectory
    // rather than data.
    put32(shared, 28, repeated[20] | repeated[21] << 8 | 0x80000000);
    EXPECT_TRUE(ResourceDirectory(shared, 0).sharesDirectories());
    EXPECT_FALSE(ReadResourceTree(ResourceDirectory(shared, 0)));
}

class ElfUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Updates write to the file in place, so working on a copy keeps the built module intact
        // for the other tests.
        fs::copy_file(RINGSIFT_TEST_MODULE, module);
        original = contents(module);
    }

    // The resource as a fresh load of the module reads it.
    std::string resource(LPCWSTR type, LPCWSTR name, WORD language)
    {
        // The module is loaded and freed within one call, so that the next call reads the file as
        // it is by then. The bracketed strings say which stage failed in place of resource data.
        HMODULE loaded = LoadLibraryW(dir.Wide("module.so").c_str());
        if (!loaded)
            return "<no load>";
        const auto answer = reinterpret_cast<int (*)()>(GetProcAddress(loaded, "ringsift_test_answer"));
        std::string text = answer && answer() == 42 ? "<not found>" : "<no export>";
        if (HRSRC found = FindResourceExW(loaded, type, name, language); found && answer) {
            const auto* data = static_cast<const char*>(LockResource(LoadResource(loaded, found)));
            // The explicit size keeps embedded zero bytes, and the copy must be made before
            // FreeLibrary, since the data pointer leads into the loaded module.
            text.assign(data, SizeofResource(loaded, found));
        }
        FreeLibrary(loaded);
        return text;
    }

    // Must stay declared before module, whose initializer calls dir.path; members are initialized
    // in declaration order.
    testsupport::TempFolder dir;
    fs::path module = dir.path("module.so");
    Bytes original;
};

TEST_F(ElfUpdateTest, ReplacesAndAddsResourcesAndTheLibraryStillLoads)
{
    for (int round = 0; round < 2; ++round) {
        HANDLE update = BeginUpdateResourceW(dir.Wide("module.so").c_str(), FALSE);
        ASSERT_NE(update, nullptr);
        const std::string replaced = "replaced", added = "added in German";
        ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCE(7), 0x0409, (void*)replaced.data(),
                                    DWORD(replaced.size())));
        // Stored in mixed case and looked up in capitals below: resource names match without
        // regard to case.
        ASSERT_TRUE(UpdateResourceW(update, u"Custom", u"extra", 0x0407, (void*)added.data(), DWORD(added.size())));
        ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
        EXPECT_EQ(resource(RT_RCDATA, MAKEINTRESOURCE(7), 0x0409), replaced);
        EXPECT_EQ(resource(u"CUSTOM", u"EXTRA", 0x0407), added);
        // A resource the update never mentioned has to be carried over. The length is given
        // because a plain literal would end at the zero after "raw", 3 bytes instead of 10.
        EXPECT_EQ(resource(RT_RCDATA, u"Settings", 0x0409), std::string("raw\0bytes\x01", 10));
    }
    // The second round replaced the section it had put at the end: the
    // file does not grow with each update.
    const auto once = contents(module).size();
    // An update with no changes still succeeds and must leave the size as it was.
    HANDLE update = BeginUpdateResourceW(dir.Wide("module.so").c_str(), FALSE);
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
    EXPECT_EQ(contents(module).size(), once);
}

TEST_F(ElfUpdateTest, DeletingExistingResourcesAndSingleOnes)
{
    // TRUE starts from an empty set instead of the module's present resources, so only what is
    // added below remains.
    HANDLE update = BeginUpdateResourceW(dir.Wide("module.so").c_str(), TRUE);
    ASSERT_NE(update, nullptr);
    const std::string data = "only";
    ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCE(1), 0, (void*)data.data(), DWORD(data.size())));
    ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCE(2), 0, (void*)data.data(), DWORD(data.size())));
    // Null data with size zero deletes the entry, here one added earlier in the same update.
    ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCE(2), 0, nullptr, 0));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
    EXPECT_EQ(resource(RT_RCDATA, MAKEINTRESOURCE(1), 0), data);
    EXPECT_EQ(resource(RT_RCDATA, MAKEINTRESOURCE(2), 0), "<not found>");
    EXPECT_EQ(resource(RT_RCDATA, MAKEINTRESOURCE(7), 0), "<not found>");
}

TEST_F(ElfUpdateTest, RefusedAndDiscardedUpdatesLeaveTheFile)
{
    HANDLE update = BeginUpdateResourceW(dir.Wide("module.so").c_str(), TRUE);
    ASSERT_NE(update, nullptr);
    // Cleared first, so that an error code left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(UpdateResourceW(update, RT_RCDATA, u"", 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Null data means deletion only when the size is zero; with a size of 4 the call is refused.
    EXPECT_FALSE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCE(1), 0, nullptr, 4));
    // Discarding succeeds and closes the handle. Although the update began by dropping all
    // resources, the file must not change.
    EXPECT_TRUE(EndUpdateResourceW(update, TRUE));
    EXPECT_FALSE(EndUpdateResourceW(update, FALSE)); // closed by the first
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(contents(module), original);

    // Not a module, and a module cut short.
    std::ofstream(dir.path("notes.so"), std::ios::binary) << "\x7F" "ELF but nothing more";
    // 200 bytes keep the whole 64-byte ELF header, so the offsets in it still describe the
    // full-length file.
    const Bytes cut(original.begin(), original.begin() + 200);
    std::ofstream(dir.path("cut.so"), std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), 200);
    for (const char* name : {"notes.so", "cut.so"}) {
        const Bytes before = contents(dir.path(name));
        // Both files start with the ELF magic, which is enough for the update to begin; the damage
        // is reported when it ends. The plain text file further down lacks the magic and is
        // refused at once.
        update = BeginUpdateResourceW(dir.Wide(name).c_str(), FALSE);
        ASSERT_NE(update, nullptr) << name;
        SetLastError(0);
        EXPECT_FALSE(EndUpdateResourceW(update, FALSE)) << name;
        EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << name;
        EXPECT_EQ(contents(dir.path(name)), before) << name;
    }
    std::ofstream(dir.path("text.txt")) << "plain text";
    EXPECT_EQ(BeginUpdateResourceW(dir.Wide("text.txt").c_str(), FALSE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(BeginUpdateResourceW(dir.Wide("missing.so").c_str(), FALSE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(ElfUpdateTest, RefusedWhenAnotherSectionWouldAnswerToTheName)
{
    // The module's own section renamed, and another section named by the
    // end of the name table: the name added there would name both.
    Bytes bytes = original;
    // Reads a little-endian field by starting at its highest byte: 09 04 gives 0x04, then 0x0409.
    auto read = [&](size_t at, int size) {
        uint64_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | bytes[at + size_t(i)];
        return value;
    };
    // In a 64-bit ELF header, 0x28 holds the offset of the section header table and 0x3E the index
    // of the section holding the names. Each section header takes 64 bytes, so index 30 would lie
    // 1920 bytes into the table.
    const size_t headers = read(0x28, 8), names = headers + 64 * read(0x3E, 2);
    // Within a section header, 0x18 is the section's file offset and 0x20 its size.
    const size_t namesOffset = read(names + 0x18, 8), namesSize = read(names + 0x20, 8);
    const std::string_view table(reinterpret_cast<const char*>(&bytes[namesOffset]), namesSize);
    // The length of 6 includes the terminator, so a longer name that merely begins with .rsrc does
    // not match.
    const size_t rsrc = table.find(std::string_view(".rsrc\0", 6));
    ASSERT_NE(rsrc, std::string_view::npos);
    // Index 4 is the final letter, which turns the name into .rsrx without moving any other name
    // in the table.
    bytes[namesOffset + rsrc + 4] = 'x';
    // Section 0 is the reserved null entry, so this patches section 1, whose header begins with
    // its 4-byte name offset. With a table of 250 bytes the offset becomes 250, exactly where an
    // appended name would start.
    for (int i = 0; i < 4; ++i)
        bytes[headers + 64 + size_t(i)] = BYTE(namesSize >> (8 * i));
    std::ofstream(module, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    HANDLE update = BeginUpdateResourceW(dir.Wide("module.so").c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCE(1), 0, (void*)"x", 1));
    SetLastError(0);
    EXPECT_FALSE(EndUpdateResourceW(update, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    // Compared with the patched bytes, not with original, because the patched file is what the
    // refused update was given.
    EXPECT_EQ(contents(module), bytes);
}

} // namespace
