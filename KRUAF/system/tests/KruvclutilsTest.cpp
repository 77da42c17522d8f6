/*
 * Exercises a set of unrelated helpers: spacing the sections of an INI file, message boxes, list
 * lookup, a service description in the registry, variant checks and a stopwatch. The INI tests
 * write a real file into a temporary folder and compare it byte by byte after the call. The
 * message box tests install an object that answers in place of a user and records the request, so
 * no one has to click. The stopwatch reads a fake clock, which makes its results exact.
 */
#include "system/Kruvclutils.h"

#include "FakeTicks.h"
#include "User32Path.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Registry.h"
#include "rtl/StringList.h"
#include "rtl/Variant.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TempFolder.h"
#include "win32/Errors.h"
#include "win32/Modules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Nkruaf;

namespace {

using Lines = std::vector<std::string>;

// Ends each line with CR LF, the last one included, so a changed line ending or a missing final
// one also shows up in the comparison.
std::string join(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Binary mode keeps CR LF and byte-order marks as they are in the file; text mode could translate
// line ends and hide a difference.
std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SpaceINISectionsTest : public testsupport::TempFolderTest {
protected:
    // Both members name the same file, once for the standard library and once for the function
    // under test. They can use folder_ here because a base class is constructed before the members
    // of the derived one.
    std::filesystem::path ini_ = folder_.path("settings.ini");
    rtl::UnicodeString name_ = rtl::UnicodeString(folder_.Wide("settings.ini").c_str());
};

// minBlank and maxBlank bound the number of blank lines above a section header, or above the
// comment lines that stand directly on top of it.
struct SpacingCase {
    const char* what;
    Lines input;
    int minBlank;
    int maxBlank;
    Lines expected;
};

TEST_F(SpaceINISectionsTest, LaysOutBlankLinesAboveSections)
{
    // In the (1, 3) case the two blanks above [B] lie within the range and stay, while [C] has
    // none and is raised to the minimum of 1. With (1, 1) the three blanks above ";about B" are
    // cut to one, and the comment stays attached to its header.
    const SpacingCase cases[] = {
        {"surplus blanks above a comment shrink to one",
         {"[A]", "k=1", "", "", "", ";about B", "[B]"}, 1, 1,
         {"[A]", "k=1", "", ";about B", "[B]"}},
        {"a missing blank is inserted, the top section stays first",
         {"[A]", "k=1", "[B]"}, 1, 1,
         {"[A]", "k=1", "", "[B]"}},
        {"a header with blanks inside the brackets is not found",
         {"[A]", "k=1", "[ B ]", "x=2"}, 1, 1,
         {"[A]", "k=1", "[ B ]", "x=2"}},
        {"an indented ';' is text: blanks are counted below it",
         {"[A]", "k=1", "", "", "  ;note", "[B]"}, 1, 1,
         {"[A]", "k=1", "", "", "  ;note", "", "[B]"}},
        {"a comment block at the top gets no blank lines",
         {";first", ";second", "[A]", "k=1", "", "", "[B]"}, 2, 2,
         {";first", ";second", "[A]", "k=1", "", "", "[B]"}},
        {"(0, 0) removes blanks, also whitespace-only lines",
         {"[A]", "k=1", "", "  \t", "[B]", "", "[C]"}, 0, 0,
         {"[A]", "k=1", "[B]", "[C]"}},
        {"the range is kept where the count fits it",
         {"[A]", "", "", "[B]", "[C]"}, 1, 3,
         {"[A]", "", "", "[B]", "", "[C]"}},
        {"a duplicated section header is laid out once",
         {"[A]", "[B]", "k=1", "[B]"}, 1, 1,
         {"[A]", "", "[B]", "k=1", "[B]"}},
    };
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.File("settings.ini", join(c.input));
        ASSERT_TRUE(SpaceINISections(name_, c.minBlank, c.maxBlank));
        // Expected and actual are whole files, so a change in any other line fails the case too.
        EXPECT_EQ(join(c.expected), readBytes(ini_));
    }
}

TEST_F(SpaceINISectionsTest, MissingFileIsFalseAndNotCreated)
{
    EXPECT_FALSE(SpaceINISections(name_, 1, 1));
    EXPECT_FALSE(std::filesystem::exists(ini_));
}

TEST_F(SpaceINISectionsTest, FileHoldingANulIsLeftAlone)
{
    // The lines after the NUL would be lost in the rewrite.
    const std::string content = join({"[A]", "k=1", "[B]"}) + std::string("x\0y\r\n[C]\r\n", 10);
    folder_.File("settings.ini", content);
    EXPECT_FALSE(SpaceINISections(name_, 1, 1));
    EXPECT_EQ(readBytes(ini_), content);
}

TEST_F(SpaceINISectionsTest, KeepsTheEncodingItRead)
{
    // The lone byte E9 followed by a line end is not valid UTF-8, which tells the ANSI file from
    // the UTF-8 file without a mark. The expected bytes repeat the same prefix and word, so a
    // conversion in either direction fails.
    struct EncodingCase {
        const char* what;
        std::string prefix; // byte-order mark, if any
        std::string word;   // "café" in the file's encoding
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF", "caf\xC3\xA9"},
        {"UTF-8 without one", "", "caf\xC3\xA9"},
        {"ANSI", "", "caf\xE9"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.File("settings.ini", c.prefix + join({"[A]", "k=" + c.word, "[B]"}));
        ASSERT_TRUE(SpaceINISections(name_, 1, 1));
        EXPECT_EQ(c.prefix + join({"[A]", "k=" + c.word, "", "[B]"}), readBytes(ini_));
    }
}

TEST_F(SpaceINISectionsTest, ReplacesTheFileRatherThanOverwritingIt)
{
    // A hard link still names the old file once the new one is renamed over
    // the target; writing in place would change both.
    const std::string before = join({"[A]", "[B]"});
    folder_.File("settings.ini", before);
    std::filesystem::create_hard_link(ini_, folder_.path("old.ini"));
    ASSERT_TRUE(SpaceINISections(name_, 1, 1));
    EXPECT_EQ(before, readBytes(folder_.path("old.ini")));
    EXPECT_EQ(join({"[A]", "", "[B]"}), readBytes(ini_));
    // Two entries are settings.ini and old.ini. A temporary file left behind by the replacement
    // would make three.
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(folder_.path()), {}));
}

} // namespace

// ------------------------------------------------------------ message boxes

namespace {

// Answers every box with a fixed id and remembers what it was asked.
struct RecordingBoxes : win32::ModalInteraction {
    // Installs itself for as long as it lives. The destructor sets null and does not restore an
    // earlier object, so two of these must not be nested.
    RecordingBoxes(int answer) : answer(answer) { win32::SetModalInteraction(this); }
    ~RecordingBoxes() override { win32::SetModalInteraction(nullptr); }
    int messageBox(const win32::MessageBoxRequest& request) override
    {
        // The request is copied field by field, so the tests can read it after the call has
        // returned.
        type = request.type;
        caption = request.caption;
        text = request.text;
        timeoutMs = request.timeoutMs;
        return answer;
    }
    void beep(win32::UINT) override {}

    int answer;
    win32::UINT type = 0;
    std::u16string caption, text;
    win32::DWORD timeoutMs = 0;
};

} // namespace

TEST(KRUMsgBox, TypeIsTheFlagsOredTogether)
{
    // Buttons count from 1, and 0 or 5 adds no default-button bits. The second row is 0x20 for the
    // question icon, 0x3 for the buttons, 0x100 for button 2 and 0x2000 for task modal, together
    // 0x2123. The third is 0x10, 0x5, 0x300 and 0x1000, together 0x1315.
    const struct {
        TKRUMsgBoxIcon icon;
        TKRUMsgBoxButtons buttons;
        int defaultButton;
        TKRUMsgBoxModalType modal;
        unsigned flags;
        win32::UINT type;
    } cases[] = {
        {mbiWarning, mbbOK, 1, mbmApplModal, 0x50000, 0x50030},
        {mbiQuestion, mbbYesNoCancel, 2, mbmTaskModal, 0, 0x2123},
        {mbiError, mbbRetryCancel, 4, mbmSystemModal, 0, 0x1315},
        {mbiNone, mbbYesNo, 5, mbmApplModal, 0, 0x4},
        {mbiInformation, mbbOKCancel, 0, mbmApplModal, 0, 0x41},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KRUMsgBoxType(c.icon, c.buttons, c.defaultButton, c.modal, c.flags), c.type) << c.type;
}

TEST(KRUMsgBox, ShowsTheBoxAndRaisesWhenNoneCouldBeShown)
{
    RecordingBoxes boxes(win32::IDNO);
    EXPECT_EQ(KRUMsgBox(nullptr, u"Ringsift", u"Delete?", mbiQuestion, mbbYesNo, 2, mbmApplModal, 0), win32::IDNO);
    // 0x20 for the icon, 0x4 for Yes and No, 0x100 for the second button as default.
    EXPECT_EQ(boxes.type, 0x124u);
    EXPECT_EQ(boxes.caption, u"Ringsift");
    EXPECT_EQ(boxes.text, u"Delete?");

    // An answer of 0 is how MessageBox reports failure. The error code is set by hand because the
    // recording object sets none, and the exception must carry it on.
    boxes.answer = 0;
    win32::SetLastError(win32::ERROR_INVALID_MSGBOX_STYLE);
    try {
        KRUMsgBox(nullptr, u"Ringsift", u"Delete?", mbiQuestion, mbbYesNo, 2, mbmApplModal, 0);
        FAIL() << "no exception";
    } catch (const EKRUWin32Exception& e) {
        EXPECT_EQ(e.ErrorCode, win32::DWORD(win32::ERROR_INVALID_MSGBOX_STYLE));
    }
}

TEST(KRUMsgBoxTimeout, TimedOutBoxAnswersTheCallersResult)
{
    User32Path user32(realUser32);
    {
        // Nobody answers without a service: the box times out.
        EXPECT_EQ(KRUMsgBoxTimeout(nullptr, u"Ringsift", u"Saved", 100, mbiInformation, mbbOK, 1, 77, mbmApplModal, 0),
                  77);
    }
    // A timeout is turned into the value the caller passed, here -1, while a real answer such as
    // IDOK comes back unchanged.
    RecordingBoxes boxes(win32::IDTIMEOUT);
    EXPECT_EQ(KRUMsgBoxTimeout(nullptr, u"Ringsift", u"Saved", 250, mbiInformation, mbbOK, 1, -1, mbmApplModal, 0),
              -1);
    EXPECT_EQ(boxes.timeoutMs, 250u);
    boxes.answer = win32::IDOK;
    EXPECT_EQ(KRUMsgBoxTimeout(nullptr, u"Ringsift", u"Saved", 250, mbiInformation, mbbOK, 1, -1, mbmApplModal, 0),
              win32::IDOK);
    // Zero still means that no box was shown; it must raise and not be mistaken for a timeout.
    boxes.answer = 0;
    EXPECT_THROW(KRUMsgBoxTimeout(nullptr, u"Ringsift", u"Saved", 250, mbiInformation, mbbOK, 1, -1, mbmApplModal, 0),
                 EKRUWin32Exception);
}

TEST(KRUMsgBoxTimeout, MissingExportRaises)
{
    // Loads a library without the needed function. The call has to raise a named error here and
    // not go through a null pointer.
    User32Path user32(RINGSIFT_STUB_USER32);
    try {
        KRUMsgBoxTimeout(nullptr, u"Ringsift", u"Saved", 100, mbiNone, mbbOK, 1, 0, mbmApplModal, 0);
        FAIL() << "no exception";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Function not available: 'MessageBoxTimeout'");
    }
}

// ------------------------------------------------------------ the rest

TEST(StringIndexOfIC, HeedsCaseDespiteItsName)
{
    rtl::TStringList list;
    list.Add(u"alpha");
    list.Add(u"BETA");
    list.Add(u"beta");
    // A search that ignored case would stop at "BETA" and return 1.
    EXPECT_EQ(StringIndexOfIC(&list, u"beta"), 2);
    EXPECT_EQ(StringIndexOfIC(&list, u"alpha"), 0);
    EXPECT_EQ(StringIndexOfIC(&list, u"ALPHA"), -1);
    // A null list counts as one that holds nothing.
    EXPECT_EQ(StringIndexOfIC(nullptr, u"alpha"), -1);
}

TEST(SetServiceDescription, WritesBelowTheServicesKeyOnly)
{
    testsupport::RegistrySandbox sandbox;
    // A backslash separates keys in a registry path, so a name that contains one would reach a key
    // other than a direct child of Services. Names with a forward slash are refused as well.
    const struct {
        const char16_t* name;
        bool written;
    } cases[] = {
        {u"RingsiftLogger", true},
        {u"..\\..\\Control", false},
        {u"a\\b", false},
        {u"a/b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetServiceDescription(c.name, u"Writes call logs"), c.written)
            << rtl::detail::utf16ToUtf8(c.name);
    }
    // Reads the value back through a separate registry object, so the test does not rely on the
    // function's own result.
    rtl::TRegistry registry(win32::KEY_READ);
    registry.SetRootKey(win32::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKeyReadOnly(u"\\System\\CurrentControlSet\\Services\\RingsiftLogger"));
    EXPECT_EQ(registry.ReadString(u"Description"), u"Writes call logs");
    EXPECT_FALSE(registry.KeyExists(u"\\System\\CurrentControlSet\\Control"));
}

TEST(VariantTests, NullAndArray)
{
    // A variant that was never assigned is empty, which is a different state from null. The array
    // has bounds 0 to 2, so three elements.
    rtl::Variant empty;
    rtl::Variant null = rtl::Null();
    rtl::Variant array = rtl::VarArrayCreate({0, 2}, rtl::varVariant);
    EXPECT_FALSE(VariantIsNull(empty));
    EXPECT_TRUE(VariantIsNull(null));
    EXPECT_FALSE(VariantIsArray(null));
    EXPECT_TRUE(VariantIsArray(array));
    EXPECT_FALSE(VariantIsNull(array));
}

TEST(KRUStopWatch, MeasuresBetweenStartAndStop)
{
    systemtests::FakeTicks ticks;
    ticks.Set(1000);
    TKRUStopWatch watch;
    // Before the first start both calls give 0 and not the current tick of 1000.
    EXPECT_EQ(watch.GetElapsed(), 0);
    EXPECT_EQ(watch.Stop(), 0);

    watch.Start();
    ticks.Advance(250);
    EXPECT_DOUBLE_EQ(watch.GetElapsed(), 250);
    // The copy takes over the start at tick 1000 and the running state. Stopping the original at
    // 1300 gives 300 and leaves the copy alone, which at tick 2300 reads 1300.
    TKRUStopWatch copy(watch);
    ticks.Advance(50);
    EXPECT_DOUBLE_EQ(watch.Stop(), 300);
    ticks.Advance(1000);
    EXPECT_DOUBLE_EQ(watch.GetElapsed(), 300); // stopped: the result stays
    EXPECT_DOUBLE_EQ(copy.GetElapsed(), 1300); // the copy still runs
    // Starting again drops the kept result of 300 and measures from the current tick.
    watch.Start();
    EXPECT_DOUBLE_EQ(watch.GetElapsed(), 0);
}
