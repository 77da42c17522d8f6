// TCDBurner over the CD burning class, and the "Burn to CD" command: the
// chosen recordings are copied into the staging folder and written into an
// image file through xorriso.
#include "shell/Cdburner.h"
#include "shell/MainForm.h"
#include "shell/UrlOpener.h"

#include "ShellFixture.h"

#include "com/ComBase.h"
#include "packs/grid/wwDBGrid.h"
#include "vcl/testing/VclTesting.h"
#include "win32/CodePages.h"
#include "win32/Spawn.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace shelltest;
using rtl::UnicodeString;

namespace {

// A drive table with two columns, disc.iso and sr0, both able to write CD-R. The tests expect the
// first to be chosen, and its name then becomes the name of the image file.
constexpr const char* Table = "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
                              "drive name:\t\tdisc.iso\tsr0\n"
                              "Can write CD-R:\t\t1\t1\n";

// Sets up a recorder that is a plain file: the drive table, the device prefix and the data folder
// all point into a temporary home, and the burner class is registered for as long as the fixture
// lives.
class CDBurning : public ::testing::Test {
protected:
    CDBurning()
    {
        std::ofstream(home.root() / "info") << Table;
        fs::create_directories(staging);
    }

    // Whether this thread's COM is back where it was: a creation then fails
    // as uninitialised.
    static bool comReleased()
    {
        void* object = nullptr;
        // The call is made only for its error code; an initialised thread would give some other
        // result, whether or not the class is registered.
        return com::CoCreateInstance(cdburn::CLSID_CDBurn, nullptr, com::CLSCTX_INPROC_SERVER, cdburn::IID_ICDBurn,
                                     &object) == com::CO_E_NOTINITIALIZED;
    }

    // Comes first because the paths and variables below are built from it.
    TempHome home;
    fs::path staging = home.root() / "data/Ringsift/CD Burning";
    testsupport::ScopedEnv info{"RINGSIFT_CDROM_INFO", (home.root() / "info").string()};
    // The drive name is appended to this prefix, giving stdio:, the home folder and /disc.iso.
    // With stdio: xorriso writes to an ordinary file.
    testsupport::ScopedEnv devices{"RINGSIFT_CDROM_DEVICES", "stdio:" + home.root().string() + "/"};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (home.root() / "data").string()};
    com::TScopedComClass burnerClass{cdburn::CLSID_CDBurn, cdburn::CreateCDBurn};
};

TEST_F(CDBurning, TheProbeFindsTheRecorderAndReleasesCom)
{
    {
        // The inner block destroys the burner before COM is checked.
        TCDBurner burner;
        EXPECT_TRUE(burner.RecorderPresent());
        EXPECT_EQ(burner.DriveLetter, u("stdio:" + home.root().string() + "/disc.iso"));
        EXPECT_EQ(burner.GetBurnStagingFolder(), u(staging));
    }
    EXPECT_TRUE(comReleased());

    // Without the registered class no burner object can be created, which leads to the quiet
    // failure below.
    com::RevokeComClass(cdburn::CLSID_CDBurn);
    {
        TCDBurner burner;
        EXPECT_FALSE(burner.RecorderPresent());
        EXPECT_FALSE(burner.Burn()) << "no burner object: quietly nothing";
    }
    EXPECT_TRUE(comReleased()) << "also when the object could not be made";
}

TEST_F(CDBurning, BurnCopiesTheChosenRecordingsOntoTheDisc)
{
    recgen::TreeBuilder tree(home.root() / "rec", false);
    const fs::path recording = tree.addRecording(recgen::recording("Reception", "20111201", "093000.au")).path;
    // The window takes its calls from the list file named on the command line.
    vcl::SetCommandLine({u"ringsift", u"/filelist_nodelete", u(WriteList(home.root() / "list.txt", {recording}))});
    // A global flag that an earlier window may have left true; without the reset the wait below
    // could end too soon.
    StartupDone = false;
    auto form = std::make_unique<TFrmMain>(nullptr);
    ASSERT_TRUE(WaitFor([] { return StartupDone; }, vcl::test::ProcessPending));
    EXPECT_TRUE(form->CDRecorderPresent);
    EXPECT_EQ(form->CDStagingFolder, u(staging));

    std::vector<UnicodeString> opened;
    // Records the address and reports success, so no file manager is started.
    const TUrlOpener previous = SetUrlOpener([&](const UnicodeString& url) {
        opened.push_back(url);
        return true;
    });
    TCopyOptions options;
    // This naming puts date, time and line together: 20111201, 093000 and Reception become
    // 20111201_093000_Reception.au, the name looked for on the disc.
    options.CopiedFileNames = cnPrependDateAppendLine;
    options.OpenFolderAfterCopying = true;
    form->Preferences->SetCopyOptions(options);
    form->GrdCalls->SelectAll();
    form->ActBurnCDExecute(nullptr);
    // The opener writes to a local of this test, so the former one is put back before that goes.
    SetUrlOpener(previous);

    EXPECT_EQ(opened, std::vector<UnicodeString>{u(staging)}) << "the staging folder opened as after a copy";
    // The copies are removed once they are on the disc.
    EXPECT_TRUE(fs::is_empty(staging));
    // The image is read back with xorriso, so the check covers what was written and not just what
    // was copied.
    const std::string listing = win32::RunProgram({u"xorriso", u"-indev",
                                                   win32::PathFromNative((home.root() / "disc.iso").string()),
                                                   u"-ls", u"/"})
                                    .Output;
    EXPECT_NE(listing.find("20111201_093000_Reception.au"), std::string::npos) << listing;

    // Without a staging folder nothing is copied anywhere.
    form->CDStagingFolder = u"";
    // Answers the message that the command shows, which would otherwise wait for a user.
    vcl::test::ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"CD burning folder");
    form->ActBurnCDExecute(nullptr);
    form.reset();
    // The command line is shared by the whole program, so the next test must not find this list in
    // it.
    vcl::SetCommandLine({});
}

// A window listing recordings of the Reception line at these times.
class BurnFromMainWindow : public CDBurning {
protected:
    BurnFromMainWindow() : tree(home.root() / "rec", false)
    {
        // The position in this list is the index that burn() takes: 0 is 090000.au and 4 is
        // 094000.au.
        for (const char* name : {"090000.au", "091000.au", "092000.au", "093000.au", "094000.au"})
            recordings.push_back(tree.addRecording(recgen::recording("Reception", "20111201", name)).path);
        vcl::SetCommandLine({u"ringsift", u"/filelist_nodelete", u(WriteList(home.root() / "list.txt", recordings))});
        StartupDone = false;
        form = std::make_unique<TFrmMain>(nullptr);
        EXPECT_TRUE(WaitFor([] { return StartupDone; }, vcl::test::ProcessPending));
        TCopyOptions options;
        // Files keep their own names on the disc, which is what onDisc() looks for.
        options.CopiedFileNames = cnNoChange;
        form->Preferences->SetCopyOptions(options);
    }
    ~BurnFromMainWindow() override
    {
        form.reset();
        vcl::SetCommandLine({});
    }

    // Burns the recordings of these indexes onto the disc in the folder.
    void burn(std::initializer_list<int> chosen, const fs::path& discs)
    {
        // Each burn can go to a folder of its own, where the image is again called disc.iso.
        devices.Set(("stdio:" + discs.string() + "/").c_str());
        // Clears the rows of the burn before, which would otherwise be written again.
        form->GrdCalls->UnselectAll();
        memtable::TkbmMemTable& table = *form->MTblCall;
        // SelectRecord works on the current row, so the table is searched from the start for each
        // index until the path matches.
        for (const int index : chosen)
            for (table.First(); !table.Eof(); table.Next())
                if (table.FieldByName(u"FullPath")->AsString() == u(recordings[size_t(index)]))
                    form->GrdCalls->SelectRecord();
        form->ActBurnCDExecute(nullptr);
    }
    // The recordings on the disc, by name.
    static std::string onDisc(const fs::path& disc)
    {
        const std::string listing =
            win32::RunProgram({u"xorriso", u"-indev", win32::PathFromNative(disc.string()), u"-ls", u"/"}).Output;
        std::string names;
        // Every recording here starts with 09, and xorriso puts names in quotes. Nine characters
        // after the quote cover six digits and .au, and the search goes on one character further
        // so as not to find the same name again.
        for (size_t at = listing.find("'09"); at != std::string::npos; at = listing.find("'09", at + 1))
            names += listing.substr(at + 1, 9) + " ";
        return names;
    }

    recgen::TreeBuilder tree;
    std::vector<fs::path> recordings;
    std::unique_ptr<TFrmMain> form;
};

// A failed burn leaves nothing for the next, which writes only its own.
TEST_F(BurnFromMainWindow, ADiscHoldsOnlyWhatWasChosenForIt)
{
    // The folder missing is left out on purpose: with nowhere to put the image, the second burn
    // fails.
    for (const char* folder : {"first", "third"})
        fs::create_directory(home.root() / folder);
    burn({0, 1, 2}, home.root() / "first");
    EXPECT_EQ(onDisc(home.root() / "first/disc.iso"), "090000.au 091000.au 092000.au ");
    {
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"The CD was not written.");
        burn({0, 1, 2}, home.root() / "missing");
    }
    EXPECT_TRUE(fs::is_empty(staging)) << "the failed burn's copies stay";
    // If copies of the failed burn had stayed, 090000.au to 092000.au would be on this disc too.
    burn({3, 4}, home.root() / "third");
    EXPECT_EQ(onDisc(home.root() / "third/disc.iso"), "093000.au 094000.au ");

    // A burn killed while it wrote: what it left goes before the next copies.
    std::ofstream(staging / "091000.au") << "left";
    fs::create_directory(home.root() / "fourth");
    {
        vcl::test::ScriptedModal modal;
        // The message names the staging folder and each file removed from it; the burn then goes
        // on.
        modal.AnswerMessage(vcl::mrOk, u"removed from the CD burning folder:\n" + staging.u16string() + u"\n091000.au");
        burn({4}, home.root() / "fourth");
    }
    EXPECT_EQ(onDisc(home.root() / "fourth/disc.iso"), "094000.au ");

    // What cannot be removed (a read-only file) keeps the disc from being written.
    std::ofstream(staging / "092000.au") << "left";
    // With read permission alone the file counts as read-only and is not removed.
    fs::permissions(staging / "092000.au", fs::perms::owner_read);
    fs::create_directory(home.root() / "fifth");
    {
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"could not be removed from the CD burning folder:");
        burn({4}, home.root() / "fifth");
    }
    // No image was started, so the disc folder is still empty.
    EXPECT_TRUE(fs::is_empty(home.root() / "fifth"));
    EXPECT_FALSE(fs::exists(staging / "094000.au")) << "nothing copied";
}

} // namespace
