// The CD burner over the kernel's CD-ROM table and xorriso: which drive is
// the recorder, and a burn written into an image file.
#include "packs/cdburn/CdBurn.h"

#include "com/ComInterface.h"
#include "win32/CodePages.h"
#include "win32/MessageBox.h"
#include "win32/Spawn.h"

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace cdburn;
namespace fs = std::filesystem;

namespace {

// Stands in for the user while it lives: records each message box text and answers OK. The handler
// found at construction is put back at the end, so these objects must be nested, not interleaved.
class Boxes : public win32::ModalInteraction {
public:
    Boxes() : previous_(win32::SetModalInteraction(this)) {}
    ~Boxes() override { win32::SetModalInteraction(previous_); }
    int messageBox(const win32::MessageBoxRequest& request) override
    {
        texts.emplace_back(request.text);
        return win32::IDOK;
    }
    void beep(win32::UINT) override {}
    std::vector<std::u16string> texts;

private:
    win32::ModalInteraction* previous_;
};

class CdBurnTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateCDBurn(IID_ICDBurn, reinterpret_cast<void**>(&burner)), win32::S_OK);
        // The staging folder must exist before a burn. It lies below the data folder that data_
        // sets through XDG_DATA_HOME.
        fs::create_directories(Native("data/Ringsift/CD Burning"));
    }

    // The temporary stream is closed when the statement ends, so the burner reads the whole table.
    void writeInfo(const std::string& table) { std::ofstream(Native("info"), std::ios::binary) << table; }

    // Gives an empty string for any failure, which lets the cases below compare one value.
    std::u16string recorder()
    {
        win32::WCHAR drive[win32::MAX_PATH];
        return burner->GetRecorderDriveLetter(drive, win32::MAX_PATH) == win32::S_OK ? drive : u"";
    }

    fs::path staging() const { return folder_.path() / "data/Ringsift/CD Burning"; }

    com::TComInterface<ICDBurn> burner;
    // These members are set up before SetUp runs, so the burner never sees the machine's own drive
    // table.
    testsupport::ScopedEnv info_{"RINGSIFT_CDROM_INFO", Native("info")};
    testsupport::ScopedEnv devices_{"RINGSIFT_CDROM_DEVICES", nullptr};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", Native("data")};
};

// Its first line has a colon too, but the text before it is neither key the burner looks for, so
// it is skipped.
constexpr const char* Header = "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n";

} // namespace

TEST_F(CdBurnTest, TheFirstDriveThatWritesCdRIsTheRecorder)
{
    // In the second case the flag must be matched by column, or sr1 would win. The "../x" case is
    // a name holding a slash, and the last table is larger than the 64 KiB that are read and has
    // no colon at all.
    const struct {
        std::string table;
        const char16_t* recorder;
    } cases[] = {
        {std::string(Header) + "drive name:\t\tsr0\ndrive speed:\t\t24\nCan write CD-R:\t\t1\n", u"/dev/sr0"},
        {std::string(Header) + "drive name:\t\tsr1\tsr0\nCan write CD-R:\t\t0\t1\n", u"/dev/sr0"},
        {std::string(Header) + "drive name:\t\tsr0\nCan write CD-R:\t\t0\n", u""},
        {std::string(Header) + "drive name:\t\t../x\nCan write CD-R:\t\t1\n", u""},
        {"drive name:\n", u""},
        {std::string(200000, 'x'), u""},
    };
    for (const auto& c : cases) {
        writeInfo(c.table);
        // Starts as neither TRUE nor FALSE, so a call that leaves it alone fails the cases without
        // a recorder.
        win32::BOOL has = -1;
        EXPECT_EQ(burner->HasRecordableDrive(&has), win32::S_OK);
        // Both queries must agree: a recorder is reported exactly when a path is expected. Only 80
        // characters are printed because one table has 200000.
        EXPECT_EQ(has != 0, *c.recorder != 0) << c.table.substr(0, 80);
        EXPECT_EQ(recorder(), c.recorder) << c.table.substr(0, 80);
    }
    fs::remove(Native("info"));
    EXPECT_EQ(recorder(), u"") << "no table: no CD-ROM support";

    writeInfo(std::string(Header) + "drive name:\t\tsr0\nCan write CD-R:\t\t1\n");
    // "/dev/sr0" needs 9 places with its NUL, so 4 are too few.
    win32::WCHAR small[4];
    EXPECT_EQ(burner->GetRecorderDriveLetter(small, 4), win32::E_INVALIDARG) << "a path, not a letter";
}

TEST_F(CdBurnTest, BurnWritesTheStagingFolderAndEmptiesIt)
{
    writeInfo(std::string(Header) + "drive name:\t\tdisc.iso\nCan write CD-R:\t\t1\n");
    // Prefix and drive name join to "stdio:<root>/disc.iso", which makes xorriso write an image
    // file instead of a disc.
    devices_.Set(("stdio:" + root_ + "/").c_str());
    std::ofstream(staging() / "20111201_093000_Reception.au") << "audio";
    // In place before the burn, so that any message box would be recorded rather than shown.
    Boxes boxes;
    EXPECT_EQ(burner->Burn(nullptr), win32::S_OK);
    EXPECT_FALSE(LastBurnFailure().Reported);
    EXPECT_TRUE(fs::is_empty(staging()));
    EXPECT_TRUE(boxes.texts.empty());

    // Reads the image back with xorriso itself; the file must appear at the root, not below a
    // folder named after the staging folder.
    const std::string listing =
        win32::RunProgram({u"xorriso", u"-indev", win32::PathFromNative(Native("disc.iso")), u"-ls", u"/"}).Output;
    EXPECT_NE(listing.find("20111201_093000_Reception.au"), std::string::npos) << listing;
}

TEST_F(CdBurnTest, AFailingBurnReportsXorrisosTextAndKeepsTheFiles)
{
    writeInfo(std::string(Header) + "drive name:\t\tdisc.iso\nCan write CD-R:\t\t1\n");
    // The folder "missing" is never made, so xorriso starts but cannot create its image. This is
    // the case with Started true and text in Output.
    devices_.Set(("stdio:" + root_ + "/missing/").c_str());
    std::ofstream(staging() / "a.au") << "audio";
    Boxes boxes;
    EXPECT_EQ(burner->Burn(nullptr), win32::E_FAIL);
    EXPECT_TRUE(boxes.texts.empty()) << "the caller words it";
    const BurnFailure failure = LastBurnFailure();
    EXPECT_TRUE(failure.Reported);
    EXPECT_TRUE(failure.Started);
    EXPECT_NE(failure.Output.find(u"xorriso"), std::u16string::npos);
    EXPECT_TRUE(fs::exists(staging() / "a.au"));
}

TEST_F(CdBurnTest, WithoutARecorderBurnFailsQuietly)
{
    // The drive exists but cannot write, so Burn returns before xorriso is run and Reported stays
    // false.
    writeInfo(std::string(Header) + "drive name:\t\tsr0\nCan write CD-R:\t\t0\n");
    Boxes boxes;
    EXPECT_EQ(burner->Burn(nullptr), win32::E_FAIL);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(LastBurnFailure().Reported);
}
