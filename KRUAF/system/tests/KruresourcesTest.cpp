/*
 * Catalogues the resources of modules and of the running program, and writes resources into module
 * and executable files. The first half loads a module, looks items up by type and index, and
 * checks that updated resources are read back. The second half, built only with the executable
 * fixtures, updates copies of them and compares the answers of Oracle from before and after. There
 * each expected list is made from the old resources plus the new ones, so a lost resource shows as
 * clearly as a missing new one. Refused updates must leave the file's bytes as they were.
 */
#include "system/Kruresources.h"

#include "foundation/kruCoreExceptions.h"
#include "testsupport/TempFolder.h"
#include "win32/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Nkruaf;
namespace fs = std::filesystem;

namespace {

rtl::UnicodeString wide(const fs::path& path) { return rtl::UnicodeString(path.string()); }

// Takes the characters without a closing zero, so sizes compared later are those of the bare text.
TKRUByteArray bytesOf(std::string_view text) { return TKRUByteArray(text.begin(), text.end()); }

TEST(LibResource, CataloguesAnIconAndVersionModule)
{
    TKRULibResource lib(RINGSIFT_ICON_VERSION_MODULE, true);
    ASSERT_NE(lib.GetHandle(), nullptr);
    ASSERT_EQ(lib.GetResourceTypeCount(), 3u);
    // The argument is an index into the listed types here; the overload used further down takes a
    // resource type. The types come in ascending order: icon 3, group icon 14, version 16.
    EXPECT_EQ(lib.GetResourceInfo(0u).Type.Number(), 3u);
    EXPECT_EQ(lib.GetResourceInfo(1u).Type.Number(), 14u);
    EXPECT_EQ(lib.GetResourceInfo(2u).Type.Number(), 16u);

    const TKRUResourceItem& version = lib.GetResourceItem(rtvVersion, 0);
    // Comparing addresses shows that the enumeration value and the Win32 type lead to the same
    // catalogued item, not to equal copies.
    EXPECT_EQ(&version, &lib.GetResourceItem(win32::RT_VERSION, 0));
    EXPECT_TRUE(version.GetNameIsNumerical());
    EXPECT_EQ(version.NameText, u"1");
    EXPECT_EQ(version.Language, 0x0409);
    EXPECT_EQ(version.Module, lib.GetHandle());
    TKRUByteArray data;
    ASSERT_TRUE(version.GetResourceData(&data));
    EXPECT_EQ(data.size(), version.Size);
    std::uint32_t size = 0;
    // Without an array the call only reports the size.
    EXPECT_TRUE(version.GetResourceData(nullptr, &size));
    EXPECT_EQ(size, version.Size);

    // The stream starts afresh unless the data is to be appended.
    rtl::TMemoryStream stream;
    stream.Write("head", 4);
    // Appending keeps the 4 bytes of "head" in front; the call without appending then leaves the
    // resource's bytes alone.
    ASSERT_TRUE(version.GetResourceData(&stream, true));
    EXPECT_EQ(stream.Size(), 4 + int64_t(version.Size));
    ASSERT_TRUE(version.GetResourceData(&stream, false));
    EXPECT_EQ(stream.Size(), int64_t(version.Size));

    // A missing type counts 0 but cannot be asked for.
    EXPECT_EQ(lib.GetResourceCountOfType(rtvBitmap), 0u);
    EXPECT_EQ(lib.GetResourceCountOfType(win32::RT_BITMAP), 0u);
    EXPECT_EQ(lib.GetResourceCountOfType(rtvGroupIcon), 1u);
    try {
        lib.GetResourceInfo(rtvBitmap);
        FAIL() << "no exception";
    } catch (const EKRUResourceException& e) {
        EXPECT_EQ(e.Message, u"Resource type not available");
    }
    EXPECT_THROW(lib.GetResourceItems(win32::RT_BITMAP), EKRUResourceException);

    // A second enumeration appends; unloading forgets everything.
    EXPECT_TRUE(lib.Enumerate());
    // The same 3 types are listed once more, 3 + 3 = 6; nothing is merged or replaced.
    EXPECT_EQ(lib.GetResourceTypeCount(), 6u);
    lib.Unload();
    EXPECT_EQ(lib.GetHandle(), nullptr);
    EXPECT_EQ(lib.GetResourceTypeCount(), 0u);
    EXPECT_TRUE(lib.FileName.IsEmpty());
}

TEST(LibResource, EmptyNameCataloguesTheRunningProgram)
{
    TKRULibResource lib(u"", true);
    // The resource functions take a null handle as the running program, so the items are usable
    // although no module was loaded.
    EXPECT_EQ(lib.GetHandle(), nullptr);
    // String resources are stored in blocks of 16. Block 1 holds the ids 0 to 15, which is why the
    // item's name is 1 and not a string's id.
    ASSERT_EQ(lib.GetResourceCountOfType(rtvString), 1u);
    EXPECT_EQ(lib.GetResourceItem(rtvString, 0).NameText, u"1");
    TKRUByteArray block;
    ASSERT_TRUE(lib.GetResourceItem(rtvString, 0).GetResourceData(&block));
    const std::u16string text(u"Ringsift system tests");
    // The block holds length-prefixed UTF-16 strings, so the text is searched for as bytes
    // anywhere in it rather than compared with the whole block.
    EXPECT_NE(std::search(block.begin(), block.end(), reinterpret_cast<const unsigned char*>(text.data()),
                          reinterpret_cast<const unsigned char*>(text.data() + text.size())),
              block.end());
}

TEST(LibResource, MissingFileIsRefused)
{
    testsupport::TempFolder dir;
    const rtl::UnicodeString name = wide(dir.path("missing.so"));
    TKRULibResource lib;
    try {
        lib.Load(name, true);
        FAIL() << "no exception";
    } catch (const EKRUFileFolderException& e) {
        EXPECT_EQ(e.Message, u"File does not exist:\r\n\r\n'" + name + u"'");
    }
}

TEST(LibResource, UpdatedModuleListsAResourceInTwoLanguagesOnce)
{
    testsupport::TempFolder dir;
    const fs::path module = dir.path("module.so");
    fs::copy_file(RINGSIFT_ICON_VERSION_MODULE, module);
    ASSERT_TRUE(UpdateResourceW(wide(module), rtvRCData, u"Greeting", bytesOf("Guten Tag"), 0x0407));
    ASSERT_TRUE(UpdateResourceW(wide(module), rtvRCData, u"Greeting", bytesOf("Hello"), 0x0409));
    rtl::TMemoryStream stream;
    // The write leaves the position at the end. The update must still store all five bytes, as the
    // later comparison with "by id" shows.
    stream.Write("by id", 5);
    ASSERT_TRUE(UpdateResourceW(wide(module), rtvRCData, 5, &stream, 0));

    TKRULibResource lib(wide(module), true);
    // The 3 types of the original module plus the new RCDATA type.
    ASSERT_EQ(lib.GetResourceTypeCount(), 4u);
    // Three updates give two items: the name with its two languages counts once, the id 5 is the
    // other. The named entry is listed before the numbered one.
    ASSERT_EQ(lib.GetResourceCountOfType(rtvRCData), 2u);
    const TKRUResourceItem& greeting = lib.GetResourceItem(rtvRCData, 0);
    EXPECT_FALSE(greeting.GetNameIsNumerical());
    // The name was given as "Greeting" but is stored in capitals; the lookup further down still
    // finds it in small letters.
    EXPECT_EQ(greeting.NameText, u"GREETING");
    EXPECT_EQ(greeting.Language, 0x0409); // the language listed last
    EXPECT_EQ(lib.GetResourceItem(rtvRCData, 1).NameText, u"5");
    TKRUByteArray data;
    ASSERT_TRUE(lib.GetResourceItem(rtvRCData, 1).GetResourceData(&data));
    EXPECT_EQ(data, bytesOf("by id"));

    // Each language holds exactly the bytes written for it.
    for (auto [language, text] : {std::pair<win32::WORD, std::string_view>{0x0407, "Guten Tag"}, {0x0409, "Hello"}}) {
        // The language is passed explicitly, because the catalogue keeps only one item for both
        // languages.
        win32::HRSRC found = win32::FindResourceExW(lib.GetHandle(), win32::RT_RCDATA, u"greeting", language);
        ASSERT_NE(found, nullptr);
        const auto* bytes = static_cast<const char*>(win32::LockResource(win32::LoadResource(lib.GetHandle(), found)));
        // The stored bytes have no closing zero, so the length must come from the resource: 9 for
        // "Guten Tag" and 5 for "Hello".
        EXPECT_EQ(std::string_view(bytes, win32::SizeofResource(lib.GetHandle(), found)), text);
    }
}

} // namespace

#ifdef RINGSIFT_PE_FIXTURES
#include "PEFixtures.h"

#include "win32/Errors.h"

namespace {

using namespace pefixtures;

// The lines of pefile's answer that start with the prefix.
std::vector<std::string> linesOf(const std::vector<std::string>& oracle, const std::string& prefix)
{
    std::vector<std::string> lines;
    // Searching backwards from position 0 can only match at the very start, so this tests for the
    // prefix without scanning the line.
    std::copy_if(oracle.begin(), oracle.end(), std::back_inserter(lines),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return lines;
}

// Whether pefile finds the stored checksum right.
bool checksumHolds(const std::vector<std::string>& oracle)
{
    const auto lines = linesOf(oracle, "checksum ");
    // No checksum line, or more than one, counts as wrong, which also guards the access to the
    // first line.
    if (lines.size() != 1)
        return false;
    const std::string both = lines[0].substr(9);
    return both.substr(0, both.find(' ')) == both.substr(both.find(' ') + 1);
}

class PEResourceUpdateTest : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
protected:
    fs::path copy()
    {
        const auto [arch, signedImage] = GetParam();
        const std::string name = std::string("peimage-") + arch + (signedImage ? "-signed" : "") + ".exe";
        const fs::path target = dir.path(name);
        fs::copy_file(fs::path(RINGSIFT_PE_FIXTURES) / name, target);
        return target;
    }

    testsupport::TempFolder dir;
};

TEST_P(PEResourceUpdateTest, UpdatedImageReadsBackHereAndInPefile)
{
    const fs::path file = copy();
    const auto before = Oracle(file);
    ASSERT_GE(before.size(), 2u);
    // The resource section has to grow for this, so the update must do more than fill existing
    // room.
    const std::string extra(700, 'x'); // more than the section's slack
    ASSERT_TRUE(UpdateResourceW(wide(file), rtvRCData, u"Extra", extra.data(), win32::DWORD(extra.size()), 0x0407));
    ASSERT_TRUE(UpdateResourceW(wide(file), rtvRCData, 3, bytesOf("three"), 0x0409));

    const auto after = Oracle(file);
    ASSERT_GE(after.size(), 2u);
    // Starts from the resources already present, so the updates must keep each of them unchanged.
    auto expected = linesOf(before, "resource ");
    // The language is printed in decimal: 0x0407 is 1031 and, below, 0x0409 is 1033. RCDATA is
    // type 10, and the name appears in capitals.
    expected.push_back("resource 10 EXTRA 1031 " + Hex(reinterpret_cast<const unsigned char*>(extra.data()), extra.size()));
    expected.push_back("resource 10 3 1033 " + Hex(bytesOf("three").data(), 5));
    // Both lists are sorted because the new entries take their places among the old ones in the
    // directory.
    std::sort(expected.begin(), expected.end());
    auto found = linesOf(after, "resource ");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(checksumHolds(after));
    // A signature stays whole behind the new end of the image.
    if (std::get<1>(GetParam())) {
        // The certificate entry itself is unchanged, while the line describing the table differs
        // because the table has moved.
        ASSERT_GE(after.size(), 3u);
        EXPECT_EQ(after[2], before[2]);
        EXPECT_NE(after[0], before[0]);
    } else {
        EXPECT_EQ(after[0], "security 0 0");
    }

    // Read back here too.
    const auto section = win32::ReadResourceSection(file.string());
    ASSERT_TRUE(section);
    // Resource data entries hold addresses relative to the image, so the section's own address is
    // needed to find their bytes.
    const win32::ResourceDirectory directory(section->bytes, section->rva);
    // Looks the name up in small letters, although it is stored in capitals.
    const auto data = directory.find(win32::ResourceId::from(win32::RT_RCDATA), win32::ResourceId::from(u"extra"), 0x0407);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), extra);
    EXPECT_TRUE(directory.find(win32::ResourceId::from(win32::RT_VERSION), win32::ResourceId::from(win32::MAKEINTRESOURCEW(1))));
}

TEST_P(PEResourceUpdateTest, RefusedUpdateLeavesTheBytes)
{
    // Data after the image that is neither symbols nor certificates would
    // be lost: the update is refused.
    const fs::path file = copy();
    {
        // The unnamed stream closes at the end of the statement, so the bytes read next already
        // include the addition.
        std::ofstream(file, std::ios::app | std::ios::binary) << "appended";
    }
    const auto before = ReadBytes(file);
    EXPECT_FALSE(UpdateResourceW(wide(file), rtvRCData, 1, bytesOf("data"), 0));
    // The error code is read straight after the refused call, before another system call could
    // replace it.
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_NOT_SUPPORTED);
    EXPECT_EQ(ReadBytes(file), before);
}

// Two architectures, each unsigned and signed, give four runs of every test of this fixture.
INSTANTIATE_TEST_SUITE_P(Fixtures, PEResourceUpdateTest,
                         ::testing::Combine(::testing::Values("i686", "x86_64"), ::testing::Bool()));

TEST(PEResourceUpdate, RelocationsMoveBehindTheGrownSection)
{
    testsupport::TempFolder dir;
    const fs::path file = dir.path("reloc.exe");
    fs::copy_file(fs::path(RINGSIFT_PE_FIXTURES) / "peimage-x86_64-reloc.exe", file);
    const auto before = Oracle(file);
    const auto relocations = linesOf(before, "relocation ");
    ASSERT_FALSE(relocations.empty());
    // With this much data the section no longer fits in front of the relocations, so they have to
    // move.
    const TKRUByteArray big(5000, 0x5A); // a page more than the section had
    ASSERT_TRUE(UpdateResourceW(wide(file), rtvRCData, 1, big, 0));

    const auto after = Oracle(file);
    // Their position changes but their content must not: the listed relocations are the same as
    // before.
    EXPECT_EQ(linesOf(after, "relocation "), relocations);
    auto expected = linesOf(before, "resource ");
    expected.push_back("resource 10 1 0 " + Hex(big.data(), big.size()));
    std::sort(expected.begin(), expected.end());
    auto found = linesOf(after, "resource ");
    std::sort(found.begin(), found.end());
    EXPECT_TRUE(found == expected); // (the lines are long to print)
    EXPECT_TRUE(checksumHolds(after));
}

TEST(PEResourceUpdate, NonImagesAreRefused)
{
    testsupport::TempFolder dir;
    // The two letters "MZ" alone do not make an image; the headers behind them are missing.
    const fs::path text = dir.File("notes.exe", "MZ but nothing more of an image");
    const auto before = ReadBytes(text);
    EXPECT_FALSE(UpdateResourceW(wide(text), rtvRCData, 1, bytesOf("data"), 0));
    EXPECT_EQ(ReadBytes(text), before);
    // A missing file makes the update return false, whereas loading one as a library throws.
    EXPECT_FALSE(UpdateResourceW(wide(dir.path("missing.exe")), rtvRCData, 1, bytesOf("data"), 0));
}

} // namespace
#endif
