#include "shell/AppendTimestamp.h"
#include "shell/MainForm.h"
#include "shell/ShellMessages.h"
#include "shell/Status.h"
#include "shell/UrlOpener.h"

#include "catalogue/PrjconstFrench.h"
#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"
#include "testsupport/FileOwner.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"
#include "vcl/testing/VclTesting.h"
#include "win32/AtomicFile.h"
#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using rtl::UnicodeString;
using vcl::test::ScriptedModal;

std::string BigEndian(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

uint32_t BigEndianAt(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
         | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// A Sun file: the six fields, the rest of the head filled with `fill`
// (at least 24 bytes), then the audio.
std::string SunFile(const std::string& audio, size_t headSize = 1024, uint32_t encoding = 1,
                    const std::string& fill = {})
{
    std::string file = ".snd" + BigEndian(uint32_t(headSize)) + BigEndian(uint32_t(audio.size()))
                     + BigEndian(encoding) + BigEndian(8000) + BigEndian(1);
    file += fill;
    file.resize(headSize, '\0');
    return file + audio;
}

// A logger's recording: its own fields in 24-47, a text at 48, the channel
// at 304 and an extended-header length at 760.
std::string Recording(const std::string& audio, const std::string& mark)
{
    std::string head(1000, '\0');
    std::copy(mark.begin(), mark.end(), head.begin());            // 24
    std::string text = "annotation of " + mark;
    std::copy(text.begin(), text.end(), head.begin() + 24);       // 48
    std::copy_n("CHANNEL", 7, head.begin() + 280);                // 304
    head[736] = 5;                                                // 760
    return SunFile(audio, 1024, 1, head);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadHead(const fs::path& path, size_t size)
{
    std::string head(size, '\0');
    std::ifstream(path, std::ios::binary).read(head.data(), std::streamsize(size));
    return head;
}

rtl::TDateTime Stamp(int year, int month, int day, int hour, int minute, int second)
{
    return rtl::EncodeDate(year, month, day) + rtl::EncodeTime(hour, minute, second, 0);
}

mode_t ModeOf(const fs::path& path)
{
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The process's umask, for one scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

// Scripted answers that also look at the folder each time a message box
// shows, that is while the join is at work.
class ModalLookingOn : public ScriptedModal {
public:
    explicit ModalLookingOn(std::function<void()> look) : look_(std::move(look)) {}
    int messageBox(const win32::MessageBoxRequest& request) override
    {
        look_();
        return ScriptedModal::messageBox(request);
    }

private:
    std::function<void()> look_;
};

class AppendTimestamp : public ::testing::Test {
protected:
    AppendTimestamp()
    {
        // Clips carry their own name as audio; eor behind a logger's head.
        for (const char* name : {"mar", "nov", "03", "14", "2009", "05", "09", "10", "11", "12"})
            folder_.File(fs::path("clips") / (std::string(name) + ".au"),
                         SunFile("<" + std::string(name) + ">", 24));
        folder_.File("clips/eor.au", SunFile("<eor>"));
        form_->ClipFolder = UnicodeString(folder_.path("clips").c_str());
        form_->OutputPath = Wide("out.au");
    }

    UnicodeString Wide(const std::string& name) const
    {
        return UnicodeString(folder_.path(name).c_str());
    }

    UnicodeString AddRecording(const std::string& name, const std::string& audio, rtl::TDateTime stamp)
    {
        folder_.File(name, Recording(audio, "fields of " + name));
        form_->Recordings.push_back({Wide(name), u"", stamp, 0});
        return Wide(name);
    }

    std::string Output() const { return ReadFile(folder_.path("out.au")); }

    // A file whose last change lies ageSeconds in the past.
    void PutAged(const std::string& name, int ageSeconds)
    {
        folder_.File(name, "joined audio");
        const timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder_.path(name).c_str(), times, 0), 0);
    }

    struct Temporary {
        std::string name;
        mode_t mode;
    };
    // Joins a.au and looks at the join's temporary while it holds the
    // audio: a box about the missing January clip interrupts the join.
    std::vector<Temporary> TemporariesSeenMidJoin()
    {
        const std::set<std::string> before = Entries();
        std::vector<Temporary> seen;
        ModalLookingOn modal([&] {
            for (const std::string& name : Entries())
                if (!before.count(name) && name != "out.au")
                    seen.push_back({name, ModeOf(folder_.path(name))});
        });
        modal.AnswerMessage(vcl::mrOk, (u"Cannot read " + Wide("clips/jan.au")).str());
        form_->CbxTimestampFiles->SetChecked(true);
        form_->ConcatenateRecordings();
        EXPECT_EQ(modal.Messages().size(), 1u);
        EXPECT_EQ(Output().substr(1024), "[a]");
        return seen;
    }

    // The names in the folder, hidden ones too.
    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    testsupport::TempFolder folder_{"concat"};
    std::unique_ptr<TFrmAppendTimestamp> form_ = std::make_unique<TFrmAppendTimestamp>(nullptr);
};

TEST_F(AppendTimestamp, OneRecordingKeepsItsHeadAfterTheSunFields)
{
    AddRecording("a.au", "[audio a]", Stamp(2009, 3, 3, 14, 5, 9));
    form_->CbxTimestampFiles->SetChecked(true);
    form_->RgpTimestampOptions->SetItemIndex(TFrmAppendTimestamp::FirstFileOnly);
    form_->ConcatenateRecordings();

    const std::string out = Output();
    const std::string in = ReadFile(folder_.path("a.au"));
    ASSERT_EQ(out.size(), 1024u + 27 + 9);
    EXPECT_EQ(out.substr(0, 4), ".snd");
    EXPECT_EQ(BigEndianAt(out, 4), 1024u);
    EXPECT_EQ(BigEndianAt(out, 8), out.size() - 1024);
    EXPECT_EQ(BigEndianAt(out, 12), 1u);
    EXPECT_EQ(BigEndianAt(out, 16), 8000u);
    EXPECT_EQ(BigEndianAt(out, 20), 1u);
    // Bytes 24-1023 as the recording has them, but no extended header.
    EXPECT_EQ(out.substr(24, 736), in.substr(24, 736));
    EXPECT_EQ(out.substr(760, 4), std::string(4, '\0'));
    EXPECT_EQ(out.substr(764, 260), in.substr(764, 260));
    EXPECT_EQ(out.substr(1024), "<mar><03><2009><14><05><09>[audio a]");
    EXPECT_EQ(FrmStatus->MmoStatus->Lines()->Strings(0), u"Copying " + Wide("a.au"));
}

TEST_F(AppendTimestamp, EveryRecordingAnnouncedAndOnlyTheLastClosed)
{
    AddRecording("a.au", "[a]", Stamp(2009, 3, 3, 14, 5, 9));
    AddRecording("b.au", "[b]", Stamp(2009, 3, 3, 14, 5, 10));
    AddRecording("c.au", "[c]", Stamp(2009, 3, 3, 14, 5, 11));
    form_->CbxTimestampFiles->SetChecked(true);
    form_->RgpTimestampOptions->SetItemIndex(TFrmAppendTimestamp::AllFiles);
    form_->CbxAppendEof->SetChecked(true);
    form_->RgpEOROptions->SetItemIndex(TFrmAppendTimestamp::LastFileOnly);
    form_->ConcatenateRecordings();

    const std::string out = Output();
    const std::string text = "Concatenation of 3 files";
    EXPECT_EQ(out.substr(48, text.size()), text);
    EXPECT_EQ(out.substr(48 + text.size(), 256 - text.size()), std::string(256 - text.size(), '\0'));
    EXPECT_EQ(out.substr(24, 24), ReadFile(folder_.path("a.au")).substr(24, 24));
    EXPECT_EQ(out.substr(1024), "<mar><03><2009><14><05><09>[a]"
                                "<mar><03><2009><14><05><10>[b]"
                                "<mar><03><2009><14><05><11>[c]<eor>");
}

// "First file only": the time stamp of the first recording, before it
// alone; the others follow as they are.
TEST_F(AppendTimestamp, FirstFileOnlyAnnouncesTheFirstOfSeveral)
{
    AddRecording("a.au", "[a]", Stamp(2009, 3, 3, 14, 5, 9));
    AddRecording("b.au", "[b]", Stamp(2009, 11, 14, 10, 11, 12));
    AddRecording("c.au", "[c]", Stamp(2009, 11, 14, 12, 10, 11));
    form_->CbxTimestampFiles->SetChecked(true);
    form_->RgpTimestampOptions->SetItemIndex(TFrmAppendTimestamp::FirstFileOnly);
    form_->CbxAppendEof->SetChecked(false);
    form_->ConcatenateRecordings();
    EXPECT_EQ(Output().substr(1024), "<mar><03><2009><14><05><09>[a][b][c]");
}

TEST_F(AppendTimestamp, AMissingClipLeavesOutThatRecordingsClipsOnly)
{
    AddRecording("a.au", "[a]", Stamp(2009, 11, 3, 14, 5, 9));
    AddRecording("b.au", "[b]", Stamp(2009, 12, 3, 14, 5, 10));
    form_->CbxTimestampFiles->SetChecked(true);
    form_->RgpTimestampOptions->SetItemIndex(TFrmAppendTimestamp::AllFiles);
    const UnicodeString december = UnicodeString(folder_.path("clips/dec.au").c_str());
    ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, (u"Cannot read " + december).c_str());
    form_->ConcatenateRecordings();
    EXPECT_EQ(Output().substr(1024), "<nov><03><2009><14><05><09>[a][b]");
}

TEST_F(AppendTimestamp, AnOutputThatIsAnInputIsRefusedBeforeItIsTouched)
{
    const std::string audio = "[audio that must survive]";
    AddRecording("a.au", audio, Stamp(2009, 3, 3, 14, 5, 9));
    const std::string before = ReadFile(folder_.path("a.au"));
    fs::create_hard_link(folder_.path("a.au"), folder_.path("link.au"));
    form_->CbxAppendEof->SetChecked(true);
    for (const char* output : {"a.au", "link.au", "clips/eor.au"}) {
        form_->OutputPath = Wide(output);
        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, (u"Cannot create " + Wide(output) + u" file.").c_str())
            .AnswerMessage(vcl::mrOk, u"Error creating output file.");
        form_->ConcatenateRecordings();
    }
    EXPECT_EQ(ReadFile(folder_.path("a.au")), before);
    EXPECT_EQ(ReadFile(folder_.path("clips/eor.au")), SunFile("<eor>"));
}

// The join takes the output's place by a rename, which would replace a
// read-only file and fail on a folder only once the whole join is made:
// both are refused before it starts, untouched, and nothing is left.
TEST_F(AppendTimestamp, AnOutputThatMayNotBeReplacedIsRefusedBeforeTheJoin)
{
    AddRecording("a.au", "[a]", Stamp(2009, 3, 3, 14, 5, 9));
    folder_.File("locked.au", SunFile("[an older join]"));
    fs::permissions(folder_.path("locked.au"), fs::perms::owner_read | fs::perms::group_read);
    folder_.Folder("folder.au");
    for (const char* output : {"locked.au", "folder.au"}) {
        SCOPED_TRACE(output);
        form_->OutputPath = Wide(output);
        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, (u"Cannot create " + Wide(output) + u" file.").c_str())
            .AnswerMessage(vcl::mrOk, u"Error creating output file.");
        form_->ConcatenateRecordings();
        EXPECT_EQ(modal.Messages().size(), 2u);
        EXPECT_EQ(Entries(), (std::set<std::string>{"a.au", "clips", "folder.au", "locked.au"}));
    }
    EXPECT_EQ(ReadFile(folder_.path("locked.au")), SunFile("[an older join]"));
    EXPECT_TRUE(fs::is_empty(folder_.path("folder.au")));
}

// A write that fails part way (the file-size limit fails it past 3000
// bytes, as a full disk would) ends the join; the file it was to replace
// stays as it was, nothing of the join is left, and the box says why.
TEST_F(AppendTimestamp, AFailedWriteKeepsTheOutputItWasToReplace)
{
    AddRecording("a.au", std::string(4000, 'a'), Stamp(2009, 3, 3, 14, 5, 9));
    AddRecording("b.au", std::string(4000, 'b'), Stamp(2009, 3, 3, 14, 5, 10));
    folder_.File("out.au", SunFile("[an older join]"));
    const std::string before = Output();
    struct rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {3000, saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"Error writing file.");
    form_->ConcatenateRecordings();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_EQ(modal.Messages().size(), 1u);
    EXPECT_EQ(modal.Messages()[0],
              u"Error writing file.\n\n" + rtl::SysErrorMessage(win32::ERROR_FILE_TOO_LARGE));
    EXPECT_TRUE(Output() == before) << "the older join stays";
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.au", "b.au", "clips", "out.au"}));
    EXPECT_EQ(form_->OutputFile, nullptr); // closed
}

// The join's temporary holds the call audio: it is its user's alone from
// its first byte, whatever the umask would let others do.
TEST_F(AppendTimestamp, TheTemporaryIsPrivateWhileTheJoinIsWritten)
{
    const ScopedUmask umask(022);
    AddRecording("a.au", "[a]", Stamp(2009, 1, 3, 14, 5, 9));
    const std::vector<Temporary> seen = TemporariesSeenMidJoin();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mode, 0600u) << seen[0].name;
}

// An output that replaces a file keeps that file's mode, an owner-only one
// too; a new one gets what a new file of the user gets.
TEST_F(AppendTimestamp, TheOutputKeepsTheModeOfTheFileItReplaces)
{
    AddRecording("a.au", "[a]", Stamp(2009, 3, 3, 14, 5, 9));
    const struct {
        std::optional<mode_t> replaced;
        mode_t umask;
        mode_t expected;
        const char* device = nullptr; // the output a link to it
    } cases[] = {{0600, 022, 0600},         {0664, 077, 0664},           {std::nullopt, 022, 0644},
                 {std::nullopt, 027, 0640}, {04755, 022, 0755},          {02750, 022, 0750},
                 {std::nullopt, 077, 0600, "/dev/null"}, {std::nullopt, 022, 0644, "/dev/zero"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "replaced " << c.replaced.value_or(0) << ", umask " << c.umask
                                        << ", " << (c.device ? c.device : "a file"));
        fs::remove(folder_.path("out.au"));
        if (c.replaced) {
            folder_.File("out.au", SunFile("[an older join]"));
            fs::permissions(folder_.path("out.au"), fs::perms(*c.replaced));
        }
        if (c.device)
            fs::create_symlink(c.device, folder_.path("out.au"));
        const ScopedUmask umask(c.umask);
        form_->ConcatenateRecordings();
        EXPECT_EQ(Output().substr(1024), "[a]");
        EXPECT_EQ(ModeOf(folder_.path("out.au")), c.expected);
        EXPECT_FALSE(fs::is_symlink(folder_.path("out.au")));
    }
}

// A team folder anyone may write to, without the sticky bit: another user
// may rename the join's temporary aside while the join writes and put a
// link to the joining user's private file in its place. The join writes,
// sets the mode of and moves only the file it created: the private file
// keeps its mode and bytes, the output does not become the link, and the
// join says it failed.
TEST_F(AppendTimestamp, AnotherUserSwappingTheTemporaryCannotTurnTheJoinOntoTheirFile)
{
    if (!testsupport::CanActAsAnotherUser())
        GTEST_SKIP() << testsupport::NeedsAnotherUser;
    const ScopedUmask umask(022);
    const fs::path team = testsupport::TeamFolder(folder_.path());
    const fs::path secret = folder_.File("secret", "private");
    fs::permissions(secret, fs::perms(0600));
    form_->OutputPath = UnicodeString(team.c_str()) + u"/out.au";
    AddRecording("a.au", "[a]", Stamp(2009, 1, 3, 14, 5, 9));

    // While a box about the missing January clip holds the join.
    bool attacked = false;
    ModalLookingOn modal([&] {
        for (const auto& entry : fs::directory_iterator(team)) {
            if (std::exchange(attacked, true))
                return;
            const fs::path temporary = entry.path();
            EXPECT_TRUE(testsupport::AsAnotherUser([&] {
                return ::rename(temporary.c_str(), (team / "aside").c_str()) == 0
                    && ::symlink(secret.c_str(), temporary.c_str()) == 0;
            })) << "the attacker swapped the temporary";
            return;
        }
    });
    modal.AnswerMessage(vcl::mrOk, (u"Cannot read " + Wide("clips/jan.au")).str());
    modal.AnswerMessage(vcl::mrOk, u"Error writing file.");
    form_->CbxTimestampFiles->SetChecked(true);
    form_->ConcatenateRecordings();

    EXPECT_EQ(ModeOf(secret), 0600u);
    EXPECT_EQ(ReadFile(secret), "private");
    EXPECT_FALSE(fs::exists(fs::symlink_status(team / "out.au")));
    EXPECT_EQ(form_->OutputFile, nullptr);
}

// A join that waits longer than a minute (on a slow share) keeps its
// temporary from the sweep of another join in that folder, and ends whole.
TEST_F(AppendTimestamp, AJoinThatWaitsKeepsItsTemporaryFromTheSweep)
{
    AddRecording("a.au", "[a]", Stamp(2009, 1, 3, 14, 5, 9));
    const std::set<std::string> before = Entries();
    bool kept = false;
    ModalLookingOn modal([&] {
        for (const std::string& name : Entries()) {
            if (before.count(name))
                continue;
            const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, folder_.path(name).c_str(), old, 0), 0);
            win32::detail::RemoveStaleTemporaries(folder_.path().string(), ".~join");
            kept = fs::exists(folder_.path(name));
        }
    });
    modal.AnswerMessage(vcl::mrOk, (u"Cannot read " + Wide("clips/jan.au")).str());
    form_->CbxTimestampFiles->SetChecked(true);
    form_->ConcatenateRecordings();
    EXPECT_TRUE(kept);
    EXPECT_EQ(modal.Messages().size(), 1u);
    EXPECT_EQ(Output().substr(1024), "[a]");
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.au", "clips", "out.au"}));
}

// A join killed part way leaves its temporary, a whole copy of the audio
// so far. The next join in that folder removes it once it is more than a
// minute old; a younger one may be another join at work, and stays.
TEST_F(AppendTimestamp, AKilledJoinsTemporaryIsRemovedByTheNextJoinThere)
{
    AddRecording("a.au", "[a]", Stamp(2009, 1, 3, 14, 5, 9));
    const std::vector<Temporary> seen = TemporariesSeenMidJoin();
    ASSERT_EQ(seen.size(), 1u);
    // Named as joins name them.
    const std::string killed = seen[0].name;
    std::string working = killed;
    working.back() = working.back() == 'A' ? 'B' : 'A';
    PutAged(killed, 120);
    PutAged(working, 5);
    ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"Cannot read ");
    form_->ConcatenateRecordings();
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.au", "clips", "out.au", working}));
}

// A first recording that cannot be read ends the join before its header:
// an output that was there stays, none is made where there was none.
TEST_F(AppendTimestamp, AnUnreadableFirstRecordingLeavesNoOutput)
{
    folder_.Folder("folder.au");
    form_->Recordings.push_back({Wide("folder.au"), u"", Stamp(2009, 3, 3, 14, 5, 9), 0});
    AddRecording("b.au", "[b]", Stamp(2009, 3, 3, 14, 5, 10));
    for (const bool existing : {false, true}) {
        if (existing)
            folder_.File("out.au", SunFile("[an older join]"));
        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, (u"Cannot read " + Wide("folder.au")).str())
            .AnswerMessage(vcl::mrOk, u"Error creating output file.");
        form_->ConcatenateRecordings();
        EXPECT_EQ(modal.Messages().size(), 2u);
        if (existing)
            EXPECT_TRUE(Output() == SunFile("[an older join]")) << "the older join stays";
        else
            EXPECT_FALSE(fs::exists(folder_.path("out.au")));
        EXPECT_EQ(Entries().size(), existing ? 4u : 3u) << "nothing of the join is left";
    }
}

TEST_F(AppendTimestamp, PreambleFirstAndOnlyInTheLoggersEncoding)
{
    AddRecording("a.au", "[a]", Stamp(2009, 3, 3, 14, 5, 9));
    folder_.File("org.au", SunFile("<welcome>"));
    folder_.File("pcm16.au", SunFile("<pcm>", 24, 3));
    ScriptedModal modal;
    modal.AnswerDialog([&](vcl::TCommonDialog* dialog) {
             static_cast<vcl::TOpenDialog*>(dialog)->FileName = Wide("pcm16.au");
             return true;
         })
        .AnswerMessage(vcl::mrOk, u"Invalid file format for header file.\nThis application");
    form_->MruOrgFilePropertiesButtonClick(nullptr, 0);
    EXPECT_EQ(form_->MruOrgFile->Text(), u"<None>");
    EXPECT_EQ(modal.Beeps(), 1);

    modal.AnswerDialog([&](vcl::TCommonDialog* dialog) {
        static_cast<vcl::TOpenDialog*>(dialog)->FileName = Wide("org.au");
        return true;
    });
    form_->MruOrgFilePropertiesButtonClick(nullptr, 0);
    EXPECT_EQ(form_->MruOrgFile->Text(), Wide("org.au"));
    EXPECT_EQ(form_->MruOrgFile->Hint(), Wide("org.au"));
    form_->ConcatenateRecordings();
    EXPECT_EQ(Output().substr(1024), "<welcome>[a]");
}

// The picker opens in a folder that is there, the preamble's or else the
// documents folder, and with no name: the dialog would take a missing
// folder's last part, or the last pick, as the name to open.
TEST_F(AppendTimestamp, ThePreamblePickerOpensInAFolderThatIsThereWithNoName)
{
    folder_.File("org/org.au", SunFile("<welcome>"));
    folder_.Folder("documents");
    const struct {
        const char* what;
        const char* documents;
        UnicodeString preamble;
        UnicodeString startsIn;
    } cases[] = {
        {"no preamble, no documents folder", "missing/Documents", u"<None>", u""},
        {"no preamble", "documents", u"<None>", Wide("documents")},
        {"a preamble", "missing/Documents", Wide("org/org.au"), Wide("org/")},
        {"a preamble whose folder went", "documents", Wide("gone/org.au"), u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::ScopedEnv documents{"XDG_DOCUMENTS_DIR", folder_.path(c.documents).string()};
        form_->MruOrgFile->SetTextValue(c.preamble);
        form_->DlgOpenFile->FileName = Wide("org/org.au"); // the last pick
        ScriptedModal modal;
        modal.AnswerDialog([&](vcl::TCommonDialog* dialog) {
            const auto* picker = static_cast<vcl::TOpenDialog*>(dialog);
            EXPECT_EQ(picker->InitialDir, c.startsIn);
            EXPECT_TRUE(picker->FileName.IsEmpty()) << picker->FileName;
            return false;
        });
        form_->MruOrgFilePropertiesButtonClick(nullptr, 0);
    }
}

TEST_F(AppendTimestamp, CancellingTheSaveDialogWritesNothing)
{
    AddRecording("a.au", "[a]", Stamp(2009, 3, 3, 14, 5, 9));
    ScriptedModal modal;
    modal.AnswerDialog([](vcl::TCommonDialog*) { return false; });
    form_->OutputFolder = Wide("");
    form_->BtnOkClick(nullptr);
    EXPECT_FALSE(fs::exists(folder_.path("out.au")));
    EXPECT_EQ(form_->ModalResult(), vcl::mrNone);
}

TEST_F(AppendTimestamp, EditingNeedsAnEditorOfMoreThanFiveCharacters)
{
    for (const auto& [editor, enabled] : {std::pair{u"", false}, {u"12345", false}, {u"/bin/x", true}}) {
        form_->AudioEditor = editor;
        form_->FormShow(nullptr);
        EXPECT_EQ(form_->CbxEditAfterAppend->Enabled(), enabled) << UnicodeString(editor).ToUtf8();
    }
}

TEST_F(AppendTimestamp, PastFourGibTheSizeIsUnknown)
{
    form_->OutputFile = std::make_unique<rtl::TFileStream>(Wide("out.au"), rtl::fmCreate);
    form_->OutputFile->SetSize(int64_t(1024 + 0x100000000LL)); // sparse
    EXPECT_TRUE(form_->FinishOutputHeader());
    EXPECT_EQ(BigEndianAt(ReadHead(folder_.path("out.au"), 24), 8), 0xFFFFFFFFu);
}

} // namespace

namespace {

TEST_F(AppendTimestamp, AfterOkTheEditorGetsTheFileAndTheFolderOpens)
{
    AddRecording("a.au", "[a]", Stamp(2009, 3, 3, 14, 5, 9));
    std::vector<std::vector<UnicodeString>> started;
    std::vector<UnicodeString> opened;
    const TProgramStarter previousStarter = SetProgramStarter([&](const std::vector<UnicodeString>& arguments) {
        started.push_back(arguments);
        return true;
    });
    const TUrlOpener previousOpener = SetUrlOpener([&](const UnicodeString& url) {
        opened.push_back(url);
        return true;
    });
    form_->AudioEditor = u"/usr/bin/audio-editor";
    form_->CbxEditAfterAppend->SetChecked(true);
    form_->CbxOpenFolderAfterAppend->SetChecked(true);
    {
        ScriptedModal modal;
        modal.AnswerDialog([&](vcl::TCommonDialog* dialog) {
            static_cast<vcl::TSaveDialog*>(dialog)->FileName = Wide("joined.au");
            return true;
        });
        form_->BtnOkClick(nullptr);
    }
    SetProgramStarter(previousStarter);
    SetUrlOpener(previousOpener);
    EXPECT_EQ(Output(), std::string()); // written to joined.au
    EXPECT_EQ(ReadFile(folder_.path("joined.au")).substr(1024), "[a]");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<UnicodeString>{u"/usr/bin/audio-editor", Wide("joined.au")}));
    EXPECT_EQ(opened, std::vector<UnicodeString>{form_->OutputFolder});
    EXPECT_EQ(form_->OutputFolder, rtl::IncludeTrailingPathDelimiter(Wide("")));
}

// An editor that does not start is told in the words Edit Current File
// uses, in the language shown.
TEST_F(AppendTimestamp, AnEditorThatCannotStartIsToldAsEditCurrentFileTellsIt)
{
    AddRecording("a.au", "[a]", Stamp(2009, 3, 3, 14, 5, 9));
    const TProgramStarter previous = SetProgramStarter([](const std::vector<UnicodeString>&) { return false; });
    form_->AudioEditor = u"/no/editor";
    form_->CbxEditAfterAppend->SetChecked(true);
    localizer::TKLocalizerOnFly localizer(nullptr);
    Localizer = &localizer;
    for (const auto& [language, told] : {std::pair{localizer::lgEnglish, u"Cannot start /no/editor"},
                                         {localizer::lgFrench, u"Impossible de lancer /no/editor"}}) {
        localizer.SetLanguage(language);
        ScriptedModal modal;
        modal.AnswerDialog([&](vcl::TCommonDialog* dialog) {
            static_cast<vcl::TSaveDialog*>(dialog)->FileName = Wide("joined.au");
            return true;
        });
        modal.AnswerMessage(vcl::mrOk);
        form_->BtnOkClick(nullptr);
        EXPECT_EQ(modal.Messages(), std::vector<UnicodeString>{told});
    }
    Localizer = nullptr;
    SetProgramStarter(previous);
}

} // namespace

namespace {

// A recording that cannot be read is skipped and the others follow; a
// missing end clip is said and the recording stays; a preamble gone since
// it was chosen stops the whole job after the header.
TEST_F(AppendTimestamp, FailingInputsAreSaidAndHandledAsTheirKindAsks)
{
    AddRecording("a.au", "[a]", Stamp(2009, 3, 3, 14, 5, 9));
    form_->Recordings.push_back({Wide("gone.au"), u"", Stamp(2009, 3, 3, 14, 5, 10), 0});
    folder_.Folder("folder.au");
    form_->Recordings.push_back({Wide("folder.au"), u"", Stamp(2009, 3, 3, 14, 5, 11), 0});
    AddRecording("b.au", "[b]", Stamp(2009, 3, 3, 14, 5, 12));
    fs::remove(folder_.path("clips/eor.au"));
    form_->CbxAppendEof->SetChecked(true);
    form_->RgpEOROptions->SetItemIndex(TFrmAppendTimestamp::AllFiles);
    {
        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"Cannot read EOR file")
            .AnswerMessage(vcl::mrOk, u"Cannot read file")
            .AnswerMessage(vcl::mrOk, u"Cannot read file")
            .AnswerMessage(vcl::mrOk, u"Cannot read EOR file");
        form_->ConcatenateRecordings();
    }
    EXPECT_EQ(Output().substr(1024), "[a][b]");
    EXPECT_EQ(BigEndianAt(Output(), 8), 6u);

    form_->MruOrgFile->SetTextValue(Wide("org.au"));
    folder_.File("org.au", "not audio at all");
    {
        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"Invalid file format for header file.");
        form_->ConcatenateRecordings();
        EXPECT_EQ(modal.Beeps(), 1);
    }
    EXPECT_EQ(Output().substr(1024), "[a][b]") << "the join before stays";
}

// Records the caption of each box beside its text.
class ModalWithCaptions : public ScriptedModal {
public:
    int messageBox(const win32::MessageBoxRequest& request) override
    {
        Captions.push_back(UnicodeString(std::u16string(request.caption)));
        return ScriptedModal::messageBox(request);
    }
    std::vector<UnicodeString> Captions;
};

// In French the join says what fails in French, the boxes' captions and
// the status window's lines too; back in English it is English again.
TEST_F(AppendTimestamp, ItsMessagesFollowTheLanguage)
{
    localizer::TKLocalizerOnFly localizer(nullptr);
    localizer.AddResStrings(Prjconst::FrenchResStrings());
    localizer.AddResStrings(ShellMessagesFrench());
    localizer.SetLanguage(localizer::lgFrench);
    AddRecording("a.au", "[a]", Stamp(2009, 3, 3, 14, 5, 9));
    folder_.Folder("folder.au");
    form_->OutputPath = Wide("folder.au");
    {
        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, (u"Impossible de créer le fichier " + Wide("folder.au") + u".").str())
            .AnswerMessage(vcl::mrOk, u"Erreur lors de la création du fichier de sortie.");
        form_->ConcatenateRecordings();
    }

    // A recording gone, one whose reads fail, a missing end clip.
    form_->OutputPath = Wide("out.au");
    form_->Recordings.push_back({Wide("gone.au"), u"", Stamp(2009, 3, 3, 14, 5, 10), 0});
    form_->Recordings.push_back({u"/proc/self/mem", u"", Stamp(2009, 3, 3, 14, 5, 11), 0});
    fs::remove(folder_.path("clips/eor.au"));
    form_->CbxAppendEof->SetChecked(true);
    form_->RgpEOROptions->SetItemIndex(TFrmAppendTimestamp::AllFiles);
    {
        ModalWithCaptions modal;
        modal.AnswerMessage(vcl::mrOk, u"Impossible de lire le fichier de fin d'enregistrement")
            .AnswerMessage(vcl::mrOk, u"Impossible de lire le fichier")
            .AnswerMessage(vcl::mrOk, u"Fichier endommagé.")
            .AnswerMessage(vcl::mrOk, u"Fichier endommagé.")
            .AnswerMessage(vcl::mrOk, u"Impossible de lire le fichier de fin d'enregistrement");
        form_->ConcatenateRecordings();
        ASSERT_EQ(modal.Captions.size(), 5u);
        EXPECT_EQ(modal.Captions[2], u"Erreur de lecture");
        EXPECT_EQ(modal.Captions[3], u"Erreur de lecture");
    }
    EXPECT_EQ(FrmStatus->MmoStatus->Lines()->Strings(0), u"Copie de " + Wide("a.au"));

    // A time-stamp clip missing; a preamble that is no logger audio, and
    // one that is not there.
    form_->Recordings.resize(1);
    form_->Recordings[0].timeStamp = Stamp(2009, 1, 3, 14, 5, 9);
    form_->CbxAppendEof->SetChecked(false);
    form_->CbxTimestampFiles->SetChecked(true);
    {
        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, (u"Lecture impossible de " + Wide("clips/jan.au")).str());
        form_->ConcatenateRecordings();
    }
    folder_.File("org.au", "not audio at all");
    {
        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"Format de fichier d'en-tête non valide.\nCe programme")
            .AnswerMessage(vcl::mrOk, (Wide("missing.au") + u" n'existe pas").str());
        EXPECT_FALSE(TFrmAppendTimestamp::IsValidAuFile(Wide("org.au"), false));
        EXPECT_FALSE(TFrmAppendTimestamp::IsValidAuFile(Wide("missing.au"), false));
    }

    localizer.SetLanguage(localizer::lgEnglish);
    ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, (Wide("missing.au") + u" does not exist").str());
    EXPECT_FALSE(TFrmAppendTimestamp::IsValidAuFile(Wide("missing.au"), false));
}

} // namespace
