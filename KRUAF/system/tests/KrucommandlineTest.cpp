/*
 * Checks how TKRUCommandLine sorts the process's parameters into switches, name=value pairs and
 * simple items, and how it joins them into a command line again. Given() replaces the parameters
 * that the class reads, either when constructed with true or on AssignCmdLine, so it has to run
 * first. Settings such as CaseSensitive and SwitchChar act during that reading, which is why tests
 * that change them construct an empty object and assign afterwards.
 */
#include "system/Krucommandline.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/SysUtils.h"
#include "win32/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

using Nkruaf::EKRUException;
using Nkruaf::TKRUCommandLine;
using rtl::UnicodeString;

namespace {

// Sets the process's parameters for one test and restores reading them.
class CommandLineFixture : public ::testing::Test {
protected:
    void TearDown() override { rtl::SetCommandLine({}); }
    void Given(std::vector<UnicodeString> params)
    {
        // Entry 0 is the program's own path and not a parameter, so it goes in front of the given
        // ones.
        params.insert(params.begin(), u"/opt/ringsift");
        rtl::SetCommandLine(params);
    }
};

// Returns a fixed text when nothing was thrown, so a single comparison checks both that AddSwitch
// refused and why.
UnicodeString ExceptionMessage(TKRUCommandLine& line, const UnicodeString& s)
{
    try {
        line.AddSwitch(s);
    } catch (const EKRUException& e) {
        return e.Message;
    }
    return u"no exception";
}

} // namespace

TEST_F(CommandLineFixture, SortsParametersIntoThreeLists)
{
    // "=start" has no name before its '=', so it counts as a simple item.
    Given({u"/Debug", u"Mode=Fast", u"file.txt", u"=start"});
    TKRUCommandLine line(true);
    EXPECT_EQ(line.GetSwitchItems()->Text(), u"Debug\r\n");
    EXPECT_EQ(line.GetParamItems()->Text(), u"Mode=Fast\r\n");
    EXPECT_EQ(line.GetSimpleItems()->Text(), u"file.txt\r\n=start\r\n");
    // The rebuilt line groups by kind, with pairs first, then switches, then simple items, and
    // does not keep the original order.
    EXPECT_EQ(line.GetCommandLineW(), u"\"Mode=Fast\" /Debug \"file.txt\" \"=start\"");

    EXPECT_TRUE(line.SwitchExists(u"Debug"));
    EXPECT_TRUE(line.ParamNameExists(u"Mode"));
    EXPECT_TRUE(line.SimpleParamExists(u"file.txt"));
    EXPECT_FALSE(line.SimpleParamExists(u"Mode"));
    EXPECT_EQ(line.GetParamNameStr(0), u"Mode");
    EXPECT_EQ(line.GetParamValueStr(u"Mode"), u"Fast");
    EXPECT_EQ(line.GetParamValueStr(u"Absent"), u"");

    // Reading again replaces the lists; appending would double the counts.
    line.AssignCmdLine();
    EXPECT_EQ(line.GetSwitchItems()->Count(), 1);
    EXPECT_EQ(line.GetParamItems()->Count(), 1);
    EXPECT_EQ(line.GetSimpleItems()->Count(), 2);
}

TEST_F(CommandLineFixture, LaterParametersReplaceOrRemoveEarlierOnes)
{
    // A=3 replaces a=1 because names match without regard to case, b= with no value removes b, and
    // c=x=y is split at its first '=' only.
    Given({u"a=1", u"b=2", u"A=3", u"b=", u"c=x=y"});
    TKRUCommandLine line(true);
    EXPECT_EQ(line.GetParamItems()->Text(), u"A=3\r\nc=x=y\r\n");
}

TEST_F(CommandLineFixture, CaseInsensitiveStoresLowerCase)
{
    Given({u"/Debug", u"Mode=Fast", u"File.TXT"});
    TKRUCommandLine line;
    line.CaseSensitive = false;
    line.AssignCmdLine();
    EXPECT_EQ(line.GetSwitchItems()->Text(), u"debug\r\n");
    // Only the value is lowered; the name keeps its case and is matched without regard to it.
    EXPECT_EQ(line.GetParamItems()->Text(), u"Mode=fast\r\n");
    EXPECT_EQ(line.GetSimpleItems()->Text(), u"file.txt\r\n");
    EXPECT_TRUE(line.SwitchExists(u"DEBUG"));
    EXPECT_EQ(line.GetParamValueStr(u"MODE"), u"fast");

    // Lowering belongs to AssignCmdLine: an item added directly is stored as given.
    line.AddSimpleItem(u"Kept.Case");
    EXPECT_EQ(line.GetSimpleItems()->Strings(1), u"Kept.Case");
}

TEST_F(CommandLineFixture, OtherSwitchCharacter)
{
    Given({u"-v", u"/v"});
    TKRUCommandLine line;
    line.SwitchChar = u'-';
    line.AssignCmdLine();
    EXPECT_EQ(line.GetSwitchItems()->Text(), u"v\r\n");
    EXPECT_EQ(line.GetSimpleItems()->Text(), u"/v\r\n");
    EXPECT_EQ(line.GetCommandLineW(), u"-v \"/v\"");
}

TEST(CommandLine, AddSwitchRefusesBlanksAndDuplicates)
{
    TKRUCommandLine line;
    line.AddSwitch(u"Once");
    EXPECT_EQ(ExceptionMessage(line, u"has blank"), u"Switch cannot contain spaces");
    EXPECT_EQ(ExceptionMessage(line, u"Once"), u"Switch already exists: 'Once'");
    // Neither refused switch was stored.
    EXPECT_EQ(line.GetSwitchItems()->Count(), 1);
}

TEST_F(CommandLineFixture, CopyCarriesListsAndSettings)
{
    Given({u"/Debug", u"Mode=Fast", u"file.txt"});
    TKRUCommandLine line;
    // With '-' as the switch character, /Debug becomes a simple item.
    line.SwitchChar = u'-';
    line.AssignCmdLine();
    const TKRUCommandLine copy(line);
    TKRUCommandLine assigned;
    assigned = line;
    // Clearing the source after copying shows that the copies own their lists and do not share
    // them.
    line.Clear();
    for (const TKRUCommandLine* c : std::vector<const TKRUCommandLine*>{&copy, &assigned}) {
        EXPECT_EQ(c->SwitchChar, u'-');
        EXPECT_EQ(c->GetParamItems()->Text(), u"Mode=Fast\r\n");
        EXPECT_EQ(c->GetSimpleItems()->Text(), u"/Debug\r\nfile.txt\r\n");
    }
    EXPECT_EQ(line.GetSimpleItems()->Count(), 0);
}

TEST_F(CommandLineFixture, HostileItemsSurviveARestart)
{
    // The items mix blanks, tabs, quotes, trailing backslashes and an empty string, where a
    // quoting mistake would merge or split parameters. They come to three pairs, three switches
    // and five simple items, the empty string among the latter.
    const std::vector<UnicodeString> params = {
        u"name=two words", u"q=\"quoted\"", u"path=C:\\Program Files\\", u"/sw\"itch", u"/tab\there",
        u"/back\\slash\\", u"", u"simple with blanks", u"\\\"", u"ends\\", u"\"\"\"",
    };
    Given(params);
    TKRUCommandLine line(true);
    const UnicodeString rebuilt = line.GetCommandLineW();

    // What the restarted program would see, split by the system's rules.
    std::vector<UnicodeString> restarted{u"/opt/ringsift"};
    for (const std::u16string& item : win32::SplitCommandLine(u"prog " + std::u16string(rebuilt.c_str())))
        restarted.push_back(UnicodeString(item));
    // Entry 0 is the path set above and entry 1 the placeholder that filled the program's place in
    // the split line, so only that one is dropped.
    restarted.erase(restarted.begin() + 1); // "prog"
    rtl::SetCommandLine(restarted);
    TKRUCommandLine again(true);
    EXPECT_EQ(again.GetParamItems()->Text(), line.GetParamItems()->Text());
    EXPECT_EQ(again.GetSwitchItems()->Text(), line.GetSwitchItems()->Text());
    EXPECT_EQ(again.GetSimpleItems()->Text(), line.GetSimpleItems()->Text());
    // Fixed counts keep the comparisons above from passing on lists that lost the same items
    // twice.
    EXPECT_EQ(line.GetSwitchItems()->Count(), 3);
    EXPECT_EQ(line.GetSimpleItems()->Count(), 5);
}
