/*
 * Holds the call table to what its users rely on: field order and sizes, index names and sorting,
 * one row per path, and the view of checked rows. The fixture sets up the indexes before each
 * test, because a test can only sort by an index that exists. Rows go in through MTblCall.
 * MTblCallShadow edits those same rows without moving MTblCall's cursor, and MTblCallChecked shows
 * the ones whose Check is on.
 */
#include "catalogue/CallTable.h"
#include "catalogue/Prjconst.h"
#include "catalogue/PrjconstFrench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace memtable;
using Texts = std::vector<std::string>;

namespace {

class CallTableTest : public ::testing::Test {
protected:
    void SetUp() override { calls.SetupCallIndexes(); }

    // Adds and posts one row. Without a path, FullPath becomes the line and file, such as
    // a/010000.au. It has to differ between rows, since a path already in the table makes the call
    // throw.
    void add(const char* line, double time, const char* file, const char* path = nullptr)
    {
        TkbmMemTable& t = calls.MTblCall;
        t.Append();
        t.FieldByName("Line")->SetAsString(line);
        t.FieldByName("TimeStamp")->SetAsDateTime(time);
        t.FieldByName("FileName")->SetAsString(file);
        t.FieldByName("FullPath")->SetAsString(path ? UnicodeString(path) : UnicodeString(line) + "/" + file);
        t.Post();
    }

    // Reads the field in the order of the table's active index and leaves that table's cursor at
    // the end, so a test that needs a current row must not call this on the same table.
    static Texts column(TkbmMemTable& t, const char* field)
    {
        Texts values;
        for (t.First(); !t.Eof(); t.Next())
            values.push_back(t.FieldByName(field)->AsString().ToUtf8());
        return values;
    }

    TCallTable calls;
};

TEST_F(CallTableTest, FieldsComeInTheirOrderWithTheCalculatedFieldBeforeNo)
{
    // Compared by position, so a field added, dropped or moved in either table fails here.
    const Texts expected = {"Check", "TimeStamp", "Length", "Line", "Direction", "DTMF", "Number",
                            "CallerID", "CIDName", "Notes", "FileName", "FS_Size", "DTMFRawModified",
                            "FS_LastModified", "HeaderProcessed", "CalcField", "No", "FullPath", "Key",
                            "NotesMLine", "CallerIDRaw", "DTMFRaw", "NumberRaw", "LoggerModel"};
    for (TkbmMemTable* t : {&calls.MTblCall, &calls.MTblCallChecked}) {
        Texts names;
        for (int i = 0; i < t->Fields()->Count(); ++i)
            names.push_back((*t->Fields())[i]->FieldName().ToUtf8());
        EXPECT_EQ(names, expected);
    }
    EXPECT_EQ(calls.MTblCall.FieldByName("CalcField")->FieldKind(), fkCalculated);
    EXPECT_EQ(calls.MTblCall.FieldByName("TimeStamp")->DisplayLabel(), "Day / Time");
    EXPECT_EQ(calls.MTblCall.FieldByName("Length")->Alignment(), taRightJustify);
    EXPECT_FALSE(calls.MTblCall.FieldByName("FullPath")->Visible());
    EXPECT_EQ(calls.MTblCall.FieldByName("Direction")->Tag(), 0);
}

TEST_F(CallTableTest, SetupGivesTheTwentyIndexesEveryTime)
{
    // An index that doesn't belong to the set. Setup has to remove it, because the list below is
    // compared whole.
    calls.MTblCall.IndexDefs()->Add("Scratch", "Line");
    // The second round shows that calling setup again adds nothing twice and leaves the checked
    // view filtered and open.
    for (int round = 0; round < 2; ++round) {
        calls.SetupCallIndexes();
        TIndexDefs* defs = calls.MTblCall.IndexDefs();
        Texts names;
        for (int i = 0; i < defs->Count(); ++i)
            names.push_back((*defs)[i].Name.ToUtf8());
        EXPECT_EQ(names, (Texts{"Key", "Line", "dLine", "Call", "dCall", "TimeStamp", "dTimeStamp", "Length",
                                "dLength", "Number", "dNumber", "CallerID", "dCallerID", "DTMF", "dDTMF",
                                "CIDName", "dCIDName", "Direction", "dDirection", "FullPath"}));
        EXPECT_TRUE(calls.MTblCallChecked.Filtered());
        EXPECT_TRUE(calls.MTblCallChecked.Active());
    }
}

// The stored active index and the grid's sorting name the number index
// "Number" whatever language the messages are in.
TEST(CallTableFrench, NumberIndexKeepsItsNameUnderFrenchMessages)
{
    // The language is switched before the table is built, so names taken from the messages at any
    // point of the setup would come out French.
    localizer::TKLocalizerOnFly localizer(nullptr);
    localizer.AddResStrings(Prjconst::FrenchResStrings());
    localizer.SetLanguage(localizer::lgFrench);
    // Without this the test could pass while the messages were still English, and so prove
    // nothing.
    ASSERT_NE(rtl::LoadResString(Prjconst::_SNumber), u"Number");

    TCallTable calls;
    calls.SetupCallIndexes();
    TIndexDefs* defs = calls.MTblCall.IndexDefs();
    // Collects each index whose field list begins with Number. Pos counts from 1, so 1 means the
    // very start.
    Texts numberIndexes;
    for (int i = 0; i < defs->Count(); ++i)
        if ((*defs)[i].Fields.Pos("Number") == 1)
            numberIndexes.push_back((*defs)[i].Name.ToUtf8());
    EXPECT_EQ(numberIndexes, (Texts{"Number", "dNumber"}));
}

TEST_F(CallTableTest, IndexesOrderAscendingAndDescending)
{
    // The rows are chosen for case and ties. The lower-case a must sort before B and C, which
    // plain byte order would not do. Two rows share time 2, and C is added before a, yet
    // a/020000.au must come first, so the order of adding doesn't settle that tie. Only Key gives
    // the rows as they were added: B, a, C, a.
    add("B", 3, "030000.au");
    add("a", 1, "010000.au");
    add("C", 2, "020000.au");
    add("a", 2, "020000.au");
    struct Case {
        const char* index;
        const char* field;
        Texts expected;
    };
    const Case cases[] = {
        {"Line", "FullPath", {"a/010000.au", "a/020000.au", "B/030000.au", "C/020000.au"}},
        {"dLine", "FullPath", {"C/020000.au", "B/030000.au", "a/020000.au", "a/010000.au"}},
        {"TimeStamp", "FullPath", {"a/010000.au", "a/020000.au", "C/020000.au", "B/030000.au"}},
        {"dTimeStamp", "FullPath", {"B/030000.au", "C/020000.au", "a/020000.au", "a/010000.au"}},
        {"Call", "FullPath", {"a/010000.au", "a/020000.au", "C/020000.au", "B/030000.au"}},
        {"dCall", "FullPath", {"B/030000.au", "C/020000.au", "a/020000.au", "a/010000.au"}},
        {"Key", "FullPath", {"B/030000.au", "a/010000.au", "C/020000.au", "a/020000.au"}},
    };
    for (const Case& c : cases) {
        calls.MTblCall.SetIndexName(c.index);
        EXPECT_EQ(column(calls.MTblCall, c.field), c.expected) << c.index;
    }
}

TEST_F(CallTableTest, PathsEqualButForCaseLeaveOneRow)
{
    add("L1", 1, "100000.au", "/rec/L1/20261216/100000.au");
    // The second path differs from the first only in upper and lower case, and the table takes it
    // as the same one.
    EXPECT_THROW(add("L1", 1, "100000.AU", "/REC/l1/20261216/100000.AU"), EDatabaseError);
    // The refused row is still pending after the exception. Cancel drops it, so that the count
    // sees posted rows only.
    calls.MTblCall.Cancel();
    EXPECT_EQ(calls.MTblCall.RecordCount(), 1);
    EXPECT_EQ(column(calls.MTblCall, "FullPath"), Texts{"/rec/L1/20261216/100000.au"});
}

TEST_F(CallTableTest, CheckingMovesRowsInAndOutOfTheCheckedViewOnly)
{
    add("L1", 1, "a.au");
    add("L1", 2, "b.au");
    add("L1", 3, "c.au");
    TkbmMemTable& grid = calls.MTblCall;
    TkbmMemTable& checked = calls.MTblCallChecked;
    grid.SetIndexName("TimeStamp");
    grid.First();
    // Under the TimeStamp index the order is a, b, c, so one step from the first row lands on
    // b.au.
    grid.Next(); // b.au is the grid's current row
    EXPECT_EQ(checked.RecordCount(), 0);

    // Searches and edits through the shadow table, so the grid's cursor stays where it is. It
    // stops after the first match.
    auto setCheck = [&](const char* file, bool on) {
        TkbmMemTable& shadow = calls.MTblCallShadow;
        for (shadow.First(); !shadow.Eof(); shadow.Next())
            if (shadow.FieldByName("FileName")->AsString() == file) {
                shadow.Edit();
                shadow.FieldByName("Check")->SetAsBoolean(on);
                shadow.Post();
                return;
            }
    };
    setCheck("a.au", true);
    setCheck("c.au", true);
    EXPECT_EQ(column(checked, "FileName"), (Texts{"a.au", "c.au"}));
    setCheck("a.au", false);
    EXPECT_EQ(column(checked, "FileName"), Texts{"c.au"});
    // Rows on both sides of b.au were checked and one was unchecked again, and the grid must still
    // stand on b.au.
    EXPECT_EQ(grid.FieldByName("FileName")->AsString(), "b.au");
}

TEST_F(CallTableTest, LongValuesAreCutToTheirFieldSize)
{
    // Each value is written longer than its field holds. It must be shortened without an error,
    // for example Line from 41 characters to 40.
    struct Case {
        const char* field;
        size_t written;
        size_t kept;
    };
    const Case cases[] = {
        {"Notes", 9000, 8192}, {"NotesMLine", 1200, 1000}, {"Length", 25, 20},   {"Line", 41, 40},
        {"Direction", 6, 5},   {"CIDName", 200, 128},      {"LoggerModel", 30, 16}, {"DTMFRawModified", 60, 50},
    };
    // All the long values go into one row, so cutting one field must not disturb another.
    TkbmMemTable& t = calls.MTblCall;
    t.Append();
    t.FieldByName("FullPath")->SetAsString("x");
    for (const Case& c : cases)
        t.FieldByName(c.field)->SetAsString(std::string(c.written, 'n').c_str());
    t.Post();
    for (const Case& c : cases)
        EXPECT_EQ(size_t(t.FieldByName(c.field)->AsString().Length()), c.kept) << c.field;
    // Check was never set in this row, and it must read as false.
    EXPECT_FALSE(t.FieldByName("Check")->AsBoolean());
}

TEST_F(CallTableTest, SizeKeepsSixtyFourBits)
{
    TkbmMemTable& t = calls.MTblCall;
    t.Append();
    t.FieldByName("FullPath")->SetAsString("x");
    // 5 shifted left by 32 is 21474836480. Its low 32 bits are all zero, so a field that kept only
    // those would read back 0.
    t.FieldByName("FS_Size")->SetAsLargeInt(std::int64_t(5) << 32);
    t.Post();
    EXPECT_EQ(t.FieldByName("FS_Size")->AsLargeInt(), std::int64_t(5) << 32);
}

} // namespace
