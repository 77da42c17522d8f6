#include "win32/Resources.h"

#include "testsupport/BytesRead.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace win32;

namespace {

using Bytes = std::vector<BYTE>;

void put32(Bytes& b, size_t at, uint32_t v)
{
    // Lowest byte first, as PE files store numbers: 0x0409 becomes 09 04 00 00.
    for (int i = 0; i < 4; ++i)
        b[at + i] = BYTE(v >> (8 * i));
}
void put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
}

// RT_RCDATA "DATA" (a named entry), language 0x0409, holding "hi", for a
// section addressed at `rva`.
Bytes sampleSection(DWORD rva)
{
    // Three directories, each a 16-byte header and one 8-byte entry, lie at 0, 0x18 and 0x30. The
    // data entry follows at 0x48, the data at 0x58 and the name at 0x60: a 16-bit length and four
    // UTF-16 units, which end at 0x6A.
    Bytes b(0x6A, 0);
    put16(b, 0x0E, 1);
    put32(b, 0x10, 10);
    put32(b, 0x14, 0x80000018); // root -> type directory
    put16(b, 0x18 + 0x0C, 1);
    put32(b, 0x28, 0x80000060); // named entry "DATA"
    // The high bit marks an offset that leads to a directory or, in a name field, to a string.
    // Without it, as at 0x44, the offset leads to a data entry.
    put32(b, 0x2C, 0x80000030);
    put16(b, 0x30 + 0x0E, 1);
    put32(b, 0x40, 0x0409);
    put32(b, 0x44, 0x48);
    // An RVA, while the tree's offsets count from the section's start: for an rva of 0x3000 this
    // holds 0x3058, and the reader has to take 0x3000 off again.
    put32(b, 0x48, rva + 0x58); // data entry
    put32(b, 0x4C, 2);
    b[0x58] = 'h';
    b[0x59] = 'i';
    put16(b, 0x60, 4);
    for (int i = 0; i < 4; ++i)
        put16(b, 0x62 + 2 * i, "DATA"[i]);
    return b;
}

std::string found(const Bytes& section, DWORD rva, std::optional<WORD> language = std::nullopt)
{
    // Asks for "data" where the section holds "DATA", so a hit also shows that case does not
    // matter.
    const auto data = ResourceDirectory(section, rva).find(ResourceId::from(RT_RCDATA),
                                                             ResourceId::from(u"data"), language);
    return data ? std::string(data->begin(), data->end()) : "<none>";
}

TEST(ResourcesTest, FindsByTypeNameAndLanguage)
{
    EXPECT_EQ(found(sampleSection(0), 0), "hi");
    EXPECT_EQ(found(sampleSection(0x3000), 0x3000), "hi");
    EXPECT_EQ(found(sampleSection(0), 0, 0x0409), "hi");
    // A language asked for by number is not replaced by the one that is there.
    EXPECT_EQ(found(sampleSection(0), 0, 0x0407), "<none>");
    EXPECT_EQ(ResourceDirectory(sampleSection(0), 0).languages(ResourceId::from(RT_RCDATA), ResourceId::from(u"Data")),
              std::vector<WORD>{0x0409});
    // "#300" spells a numeric id; 70000 is above 65535, the most a WORD holds, and gives no
    // number.
    EXPECT_EQ(ResourceId::from(u"#300").number, WORD(300));
    EXPECT_FALSE(ResourceId::from(u"#70000").number);
}

TEST(ResourcesTest, DamagedDirectoriesFindNothing)
{
    const std::pair<const char*, std::function<void(Bytes&)>> damages[] = {
        {"truncated", [](Bytes& b) { b.resize(0x50); }},
        {"entry count beyond the end", [](Bytes& b) { put16(b, 0x0E, 0xFFFF); }},
        {"name beyond the end", [](Bytes& b) { put16(b, 0x60, 0x7FFF); }},
        {"data larger than the section", [](Bytes& b) { put32(b, 0x4C, 0xFFFFFFFF); }},
        {"data address before the section", [](Bytes& b) { put32(b, 0x48, 0); }},
        {"leaf that is a directory", [](Bytes& b) { put32(b, 0x44, 0x80000000); }},
        {"type that is a leaf", [](Bytes& b) { put32(b, 0x14, 0x48); }},
        {"directory offset past the end", [](Bytes& b) { put32(b, 0x2C, 0x8FFFFFF0); }},
    };
    for (const auto& [what, damage] : damages) {
        // With a base of 0 no address could lie before the section; with 0x10 the address 0 does.
        Bytes section = sampleSection(0x10);
        damage(section);
        EXPECT_EQ(found(section, 0x10), "<none>") << what;
    }
}

TEST(ResourcesTest, LongNamesOfOtherEntriesAreNotRead)
{
    // A name directory of 65,535 entries: all but the last give one name of
    // 65,535 characters, the last the wanted "DATA". Reading every long
    // name whole took seconds for each lookup.
    Bytes section = sampleSection(0);
    const size_t longName = section.size();
    section.resize(longName + 2 + 2 * 0xFFFF, 'A');
    put16(section, longName, 0xFFFF);
    const size_t directory = section.size();
    section.resize(directory + 16 + 0xFFFF * 8, 0);
    put16(section, directory + 0x0C, 0xFFFF);
    for (size_t i = 0; i < 0xFFFF; ++i) {
        const size_t entry = directory + 16 + i * 8;
        // The entries share the language directory at 0x30, so just the name tells the last one
        // from the rest.
        put32(section, entry, 0x80000000 | (i + 1 < 0xFFFF ? longName : 0x60));
        put32(section, entry + 4, 0x80000030);
    }
    put32(section, 0x14, 0x80000000 | directory);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(found(section, 0), "hi");
    // 65,534 names of 131,070 bytes each come to some 8.6 GB if read whole.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A minimal PE file whose one section is the sample at RVA 0x2000.
Bytes peFile()
{
    Bytes file(0x200, 0);
    file[0] = 'M';
    file[1] = 'Z';
    put32(file, 0x3C, 0x40);
    put32(file, 0x40, 0x00004550);
    put16(file, 0x46, 1);
    // The optional header's size stays 0, so the section table starts right after the 4-byte
    // signature and the 20-byte file header.
    const size_t section = 0x40 + 24;
    for (int i = 0; i < 5; ++i)
        file[section + i] = BYTE(".rsrc"[i]);
    put32(file, section + 12, 0x2000);
    put32(file, section + 16, 0x6A);
    put32(file, section + 20, 0x200);
    const Bytes body = sampleSection(0x2000);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(ResourcesTest, ReadsThePeResourceSection)
{
    auto section = ResourceSectionOf(peFile());
    ASSERT_TRUE(section);
    EXPECT_EQ(section->rva, 0x2000u);
    EXPECT_EQ(found(section->bytes, section->rva), "hi");

    Bytes damaged = peFile();
    put32(damaged, 0x40 + 24 + 16, 0x10000); // raw size past the end
    EXPECT_FALSE(ResourceSectionOf(damaged));
    damaged = peFile();
    // Adding the 24 header bytes to this offset in 32 bits would wrap round to 8, inside the file.
    put32(damaged, 0x3C, 0xFFFFFFF0);
    EXPECT_FALSE(ResourceSectionOf(damaged));
    EXPECT_FALSE(ResourceSectionOf(Bytes{0x7F, 'E', 'L', 'F'}));
    EXPECT_FALSE(ResourceSectionOf(Bytes{}));
}

TEST(ResourcesTest, ReadsOnlyTheHeadersAndTheSectionOfAFile)
{
    // A module with debug information is mostly other data after its section.
    const testsupport::TempFolder folder;
    Bytes file = peFile();
    file.resize(file.size() + (16 << 20), 0xCC);
    const std::string path = folder.File("module.dll", {reinterpret_cast<const char*>(file.data()), file.size()}).string();

    const uint64_t before = testsupport::BytesReadByThisThread();
    const auto section = ReadResourceSection(path);
    const uint64_t read = testsupport::BytesReadByThisThread() - before;
    ASSERT_TRUE(section);
    EXPECT_EQ(found(section->bytes, section->rva), "hi");
    // Headers and section take 0x200 + 0x6A = 618 bytes, so the bound allows some buffering but
    // not the 16 MiB behind them.
    EXPECT_LT(read, 4096u);

    Bytes damaged = peFile();
    put32(damaged, 0x40 + 24 + 16, 0x10000); // raw size past the end of the file
    const std::string damagedPath =
        folder.File("damaged.dll", {reinterpret_cast<const char*>(damaged.data()), damaged.size()}).string();
    EXPECT_FALSE(ReadResourceSection(damagedPath));
    EXPECT_FALSE(ReadResourceSection(folder.path("missing.dll").string()));
    EXPECT_FALSE(ReadResourceSection(folder.path().string()));
}

} // namespace
