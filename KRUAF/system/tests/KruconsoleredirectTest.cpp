// Running console programs and collecting their lines.
#include "system/Kruconsoleredirect.h"

#include "foundation/kruCoreExceptions.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace Nkruaf;

namespace {

// The events are bound to this fixture, so redirect_ must not outlive it. checks_ counts on over
// all runs of one test, while Run() empties lines_ each time.
class ConsoleRedirect : public ::testing::Test {
protected:
    void SetUp() override
    {
        redirect_.ApplicationName = u"/bin/sh";
        redirect_.OnLine = TKRUConsoleLineEvent::Bind<&ConsoleRedirect::Line>(this);
        redirect_.OnCheckAbort = TKRUConsoleCheckAbortEvent::Bind<&ConsoleRedirect::CheckAbort>(this);
    }

    // Runs a shell script; the lines it gave.
    std::vector<std::string> Run(const std::u16string& script)
    {
        // The script goes between double quotes, so it must use single quotes itself; a double
        // quote inside would end the argument early.
        redirect_.CommandLine = u"sh -c \"" + script + u"\"";
        lines_.clear();
        // True means that the program ran to its end, not that it succeeded: a script ending in
        // exit 3 passes here too.
        EXPECT_TRUE(redirect_.Execute());
        return lines_;
    }

    void Line(TKRUConsoleRedirect* sender, const rtl::AnsiString& line)
    {
        EXPECT_EQ(sender, &redirect_);
        lines_.emplace_back(line.c_str(), size_t(line.Length()));
    }

    void CheckAbort(TKRUConsoleRedirect*, bool& abort, win32::DWORD& exitCode)
    {
        ++checks_;
        if (abortAfter_ != 0 && checks_ >= abortAfter_) {
            abort = true;
            exitCode = 5;
        }
    }

    testsupport::TempFolder folder_;
    TKRUConsoleRedirect redirect_;
    std::vector<std::string> lines_;
    int checks_ = 0;
    int abortAfter_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(ConsoleRedirect, SplitsTheOutputIntoLines)
{
    // CR LF counts as one line end, and so does a lone CR or a lone LF, which is why two LFs in a
    // row give an empty line. Text after the last line end still arrives as a line, and standard
    // error joins standard output in the order written.
    struct Case {
        std::u16string script;
        Lines lines;
    } const cases[] = {
        {u"printf 'one\\r\\ntwo\\r\\n'", {"one", "two"}},
        {u"printf 'line\\r\\n\\r\\nlast'", {"line", "", "last"}},
        {u"printf 'unix\\n\\nends\\n'", {"unix", "", "ends"}},
        {u"printf 'carriage\\rreturn\\n'", {"carriage", "return"}},
        {u"printf 'out '; printf 'err\\n' >&2; printf 'written just before exit'; exit 3",
         {"out err", "written just before exit"}},
        {u"exit 0", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.script), c.lines) << std::string(c.script.begin(), c.script.end());
}

TEST_F(ConsoleRedirect, LongOutputArrivesWhole)
{
    Lines lines = Run(u"head -c 1048576 /dev/zero | tr '\\000' x");
    ASSERT_EQ(lines.size(), 1u) << "a MiB without a line end is one line";
    EXPECT_TRUE(lines[0] == std::string(1 << 20, 'x'));

    lines = Run(u"seq 1 100000");
    ASSERT_EQ(lines.size(), 100000u);
    EXPECT_EQ(lines.front(), "1");
    EXPECT_EQ(lines[4999], "5000");
    EXPECT_EQ(lines.back(), "100000");
}

TEST_F(ConsoleRedirect, AbortsOnlyWhenAsked)
{
    Run(u"sleep 0.2; echo done");
    EXPECT_EQ(checks_, 0) << "without an interval nobody is asked";

    redirect_.ProcessMessagesInterval = 20;
    EXPECT_EQ(Run(u"sleep 0.2; echo done"), Lines{"done"});
    EXPECT_GT(checks_, 0);

    // The limit counts from the checks already made: after 8 of them it is 11, so the third check
    // of this run aborts. Zero, the default, switches aborting off.
    abortAfter_ = checks_ + 3;
    redirect_.CommandLine = u"sh -c \"echo partial; sleep 30\"";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(redirect_.Execute());
    // The script would sleep for 30 seconds, so ending within 10 shows that the abort cut it
    // short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(ConsoleRedirect, RunsInTheChosenFolder)
{
    redirect_.WorkingDirectory = folder_.Wide();
    EXPECT_EQ(Run(u"pwd"), Lines{folder_.path().string()});
    redirect_.WorkingDirectory = u"";
    // /bin may be a symbolic link, so pwd -P and canonical() both resolve it before the
    // comparison.
    EXPECT_EQ(Run(u"pwd -P"), Lines{std::filesystem::canonical("/bin").string()}) << "the program's folder";
}

TEST_F(ConsoleRedirect, ProgramsThatCannotStartThrowTheErrorCode)
{
    for (const char16_t* program : {u"/no/such/program", u""}) {
        redirect_.ApplicationName = program;
        redirect_.CommandLine = u"x";
        try {
            redirect_.Execute();
            ADD_FAILURE() << "started";
        } catch (const EKRUCreateProcess& e) {
            // The message is the bare error code as text: 2 for a path that does not exist, 3 for
            // an empty name.
            EXPECT_EQ(e.Message, rtl::UnicodeString(*program ? u"2" : u"3"));
        }
    }
}

} // namespace
