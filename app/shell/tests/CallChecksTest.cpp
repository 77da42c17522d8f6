/*
 * Checks the commands that tick or untick every call, and the comparison between the ticked rows
 * and a selection. Each test starts with four unticked rows, lines A to D, sorted by Line. Ticks
 * are written through MTblCallShadow, while the results are read from MTblCall, the list with its
 * filter and current row, and from MTblCallChecked, which holds the ticked rows.
 */
#include "shell/CallChecks.h"

#include "CallRows.h"

#include <gtest/gtest.h>

using namespace testing_support;
using memtable::TBookmark;

namespace {

class CallChecks : public ::testing::Test {
protected:
    CallChecks()
    {
        calls.SetupCallIndexes();
        for (const char* line : {"A", "B", "C", "D"})
            addCall(calls, {{"Line", line}});
        calls.MTblCall.SetIndexName("Line");
    }

    TBookmark bookmarkOf(const char* line)
    {
        // The loop has no end test, so the line must be one of A to D.
        calls.MTblCallShadow.First();
        while (calls.MTblCallShadow.FieldByName("Line")->AsString() != UnicodeString(line))
            calls.MTblCallShadow.Next();
        return calls.MTblCallShadow.GetBookmark();
    }

    void check(const char* line, bool value)
    {
        calls.MTblCallShadow.GotoBookmark(bookmarkOf(line));
        calls.MTblCallShadow.Edit();
        calls.MTblCallShadow.FieldByName("Check")->SetAsBoolean(value);
        calls.MTblCallShadow.Post();
    }

    TCallTable calls;
};

TEST_F(CallChecks, CheckAllMarksHiddenRowsAndKeepsTheCurrentRow)
{
    // The filter hides D, yet the count of 4 below includes it. First and Next put the table on B,
    // the row that must still be current afterwards.
    calls.MTblCall.SetFilter("Line <> 'D'");
    calls.MTblCall.SetFiltered(true);
    calls.MTblCall.First();
    calls.MTblCall.Next();
    CheckAllCalls(calls);
    EXPECT_EQ(calls.MTblCall.FieldByName("Line")->AsString(), u"B");
    EXPECT_TRUE(calls.MTblCallChecked.Filtered());
    EXPECT_EQ(calls.MTblCallChecked.RecordCount(), 4);
}

TEST_F(CallChecks, UncheckAllEmptiesTheCheckedView)
{
    check("A", true);
    check("C", true);
    check("D", true);
    calls.MTblCall.First();
    UncheckAllCalls(calls);
    EXPECT_EQ(calls.MTblCallChecked.RecordCount(), 0);
    EXPECT_FALSE(calls.MTblCall.ControlsDisabled());
    EXPECT_EQ(calls.MTblCall.FieldByName("Line")->AsString(), u"A");
    // A second run, with nothing ticked, must also work.
    UncheckAllCalls(calls);
    EXPECT_EQ(calls.MTblCallChecked.RecordCount(), 0);
}

TEST_F(CallChecks, CheckedMatchesSelected)
{
    EXPECT_TRUE(CheckedMatchesSelected(calls, {}));
    check("B", true);
    check("D", true);
    // The selection is given as D, B to show that its order does not matter.
    EXPECT_TRUE(CheckedMatchesSelected(calls, {bookmarkOf("D"), bookmarkOf("B")}));
    EXPECT_FALSE(CheckedMatchesSelected(calls, {bookmarkOf("B")}));
    // The counts agree here, two and two, but C is not ticked, so comparing counts would not be
    // enough.
    EXPECT_FALSE(CheckedMatchesSelected(calls, {bookmarkOf("B"), bookmarkOf("C")}));
    EXPECT_FALSE(CheckedMatchesSelected(calls, {}));
}

} // namespace
