/*
 * Checks how fields store, convert and show values: text cut to size, wide text, variants, dates,
 * nulls, defaults, automatic numbers and calculated values. Tests on the fixture start from an
 * open, empty table with fields of several types; the others build a table of their own. The usual
 * path is Append or Edit to make the record writable, a setter that converts the value, and
 * getters that read it back before or after Post. Refused values raise in the setter, so the
 * record stays pending until Cancel.
 */
#include "CallTable.h"

#include <gtest/gtest.h>

namespace memtable {
namespace {

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.FieldDefs()->Add("Length", ftString, 20);
        table.FieldDefs()->Add("Direction", ftString, 5);
        table.FieldDefs()->Add("Notes", ftString, 8192);
        table.FieldDefs()->Add("Check", ftBoolean);
        table.FieldDefs()->Add("No", ftInteger);
        table.FieldDefs()->Add("FS_Size", ftLargeint);
        table.FieldDefs()->Add("Key", ftAutoInc);
        table.Open();
    }
    TkbmMemTable table;
};

TEST_F(FieldTest, TextIsCutToTheFieldSizeWhenStored)
{
    // The size counts characters of the stored ANSI text, not UTF-8 bytes. The accented value has
    // six characters in eight UTF-8 bytes, and a size of 5 costs it just the last exclamation
    // mark.
    const struct {
        const char* field;
        std::string value;
        std::string stored;
    } cases[] = {
        {"Direction", "IN", "IN"},
        {"Direction", "OUTGO", "OUTGO"},
        {"Direction", "OUTGOING", "OUTGO"},
        {"Direction", "", ""},
        {"Direction", "\xC3\xA9t\xC3\xA9s!!", "\xC3\xA9t\xC3\xA9s!"}, // one byte per character in the ANSI code page
        {"Notes", std::string(9000, 'n'), std::string(8192, 'n')},
    };
    for (const auto& c : cases) {
        table.Append();
        table.FieldByName(c.field)->SetAsString(UnicodeString(c.value));
        table.Post();
        // The length is printed instead of the value, which can be 9000 letters long.
        EXPECT_EQ(table.FieldByName(c.field)->AsString().ToUtf8(), c.stored) << c.field << " " << c.value.size();
    }
}

TEST_F(FieldTest, TextOutsideTheAnsiCodePageIsStoredAsQuestionMarks)
{
    table.Append();
    // One character without an ANSI form becomes one question mark, and the conversion already
    // shows before the record is posted.
    table.FieldByName("Length")->SetAsString(u"\u4E2D1:00");
    EXPECT_EQ(table.FieldByName("Length")->AsString(), UnicodeString("?1:00"));
}

TEST_F(FieldTest, AnsiTextIsStoredAsItIsAndCut)
{
    table.Append();
    TField* direction = table.FieldByName("Direction");
    // Size 5 keeps the bytes 80, t, E9, O and U. As wide text, 80 reads as the euro sign and E9 as
    // e acute, as Windows-1252 has them.
    direction->SetAsAnsiString(AnsiString("\x80t\xE9OUTGOING"));
    EXPECT_EQ(direction->AsAnsiString().str(), "\x80t\xE9OU");
    EXPECT_EQ(direction->AsString(), UnicodeString(u"\u20ACt\u00E9OU"));
    direction->SetAsString(u"\u00E9t\u00E9");
    EXPECT_EQ(direction->AsAnsiString().str(), "\xE9t\xE9");
    // Other fields take the text as they take any text.
    table.FieldByName("No")->SetAsAnsiString(AnsiString("42"));
    EXPECT_EQ(table.FieldByName("No")->AsInteger(), 42);
    EXPECT_EQ(table.FieldByName("No")->AsAnsiString().str(), "42");
}

// Wide text keeps every UTF-16 unit, lone surrogates included; only a size
// cuts it, and never between the halves of a pair.
TEST(WideStringField, KeepsTheTextAsItIsUpToItsSize)
{
    TkbmMemTable table;
    // A wide size counts UTF-16 units, and a size of 0 sets no limit: the 308 units of longPath
    // are kept whole.
    table.FieldDefs()->Add("Line", ftWideString, 4);
    table.FieldDefs()->Add("FullPath", ftWideString, 0);
    table.Open();
    const std::u16string longPath = u"/rec/" + std::u16string(300, u'\u0436') + u".au";
    // In a size of 4, "abc" plus a surrogate pair would need five units, so the whole pair is
    // dropped and three units remain. "ab" plus a pair fills the four exactly and is kept.
    const struct {
        const char* field;
        std::u16string value;
        std::u16string stored;
    } cases[] = {
        {"Line", u"\u041B\u0438\u043D", u"\u041B\u0438\u043D"},
        {"Line", u"ab\ncd", u"ab\nc"},
        {"Line", u"abc\U0001F600", u"abc"},
        {"Line", u"ab\U0001F600", u"ab\U0001F600"},
        {"FullPath", u"/rec/\xDCFF\xDC80/1.au", u"/rec/\xDCFF\xDC80/1.au"},
        {"FullPath", longPath, longPath},
    };
    for (const auto& c : cases) {
        table.Append();
        table.FieldByName(c.field)->SetAsString(c.value);
        table.Post();
        // The UTF-16 units are compared directly, because a lone surrogate has no valid UTF-8 form
        // to compare by.
        EXPECT_EQ(table.FieldByName(c.field)->AsString().view(), c.stored) << c.field;
        EXPECT_EQ(table.FieldByName(c.field)->AsVariant().ToString().view(), c.stored) << c.field;
    }
}

// Filters, lookups and case-blind indexes work on wide text as on ANSI text.
TEST(WideStringField, FiltersLookupsAndIndexesTakeWideText)
{
    TkbmMemTable table;
    table.FieldDefs()->Add("Line", ftWideString, 40);
    table.FieldDefs()->Add("FullPath", ftWideString, 0);
    table.Open();
    table.IndexDefs()->Add("FullPath", "FullPath", TIndexOptions() << ixUnique << ixCaseInsensitive);
    // Returns whether the row was accepted. After a refusal the pending record is cancelled, so
    // that the next call starts from a settled table.
    auto post = [&](const char16_t* line, const char16_t* path) {
        table.Append();
        table.FieldByName("Line")->SetAsString(line);
        table.FieldByName("FullPath")->SetAsString(path);
        try {
            table.Post();
            return true;
        } catch (const EDatabaseError&) {
            table.Cancel();
            return false;
        }
    };
    EXPECT_TRUE(post(u"\u00C9t\u00E9", u"/rec/\u043A\u0438\u0440/1.au"));
    EXPECT_TRUE(post(u"Line 2", u"/rec/\xDCE9/1.au"));
    // This path differs from the first one in capitals alone, Cyrillic ones included, so the
    // case-blind unique index refuses it.
    EXPECT_FALSE(post(u"Line 3", u"/REC/\u041A\u0418\u0420/1.AU"));
    EXPECT_TRUE(post(u"Line 3", u"/rec/\u00E9/1.au")); // not the undecodable byte E9

    table.SetIndexName("FullPath");
    EXPECT_TRUE(table.FindKey({UnicodeString(u"/rec/\xDCE9/1.au")}));
    EXPECT_EQ(table.FieldByName("Line")->AsString(), UnicodeString(u"Line 2"));
    table.SetFilter(u"Line = '\u00C9t\u00E9'");
    table.SetFiltered(true);
    // Three rows were accepted above; the count takes in just the one that passes the filter.
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.FieldByName("FullPath")->AsString(), UnicodeString(u"/rec/\u043A\u0438\u0440/1.au"));
}

TEST_F(FieldTest, TypedValuesReadAsTextAndBack)
{
    table.Append();
    table.FieldByName("Check")->SetAsString("true");
    // Blanks around a number are ignored when text is converted.
    table.FieldByName("No")->SetAsString(" 42 ");
    // Five billion doesn't fit in 32 bits, so a narrower step anywhere on the way would change the
    // value.
    table.FieldByName("FS_Size")->SetAsLargeInt(5'000'000'000);
    table.Post();

    EXPECT_TRUE(table.FieldByName("Check")->AsBoolean());
    EXPECT_EQ(table.FieldByName("Check")->AsString(), UnicodeString("True"));
    EXPECT_EQ(table.FieldByName("No")->AsInteger(), 42);
    EXPECT_EQ(table.FieldByName("FS_Size")->AsString(), UnicodeString("5000000000"));
    // Nothing was assigned to Key; Post gave the first record the number 1.
    EXPECT_EQ(table.FieldByName("Key")->AsString(), UnicodeString("1"));

    // The record is put in edit first because writing outside an edit raises EDatabaseError as
    // well, which would hide whether the bad text was the cause.
    table.Edit();
    EXPECT_THROW(table.FieldByName("No")->SetAsString("4x"), EDatabaseError);
    EXPECT_THROW(table.FieldByName("Check")->SetAsString("maybe"), EDatabaseError);
    EXPECT_THROW(table.FieldByName("Check")->AsDateTime(), EDatabaseError);
    table.Cancel();
}

TEST_F(FieldTest, VariantsConvertToTheFieldsType)
{
    table.Append();
    // The type read back follows the field, not the value put in: 12 comes out of a text field as
    // "12", and 7.0 out of an integer field as 7. The cases share one pending record, so the final
    // Null also shows that the 7 stored in "No" before it is cleared.
    const struct {
        const char* field;
        rtl::Variant in;
        rtl::TVarType outType;
        const char* outText;
    } cases[] = {
        {"Direction", "OUTGOING", rtl::varUString, "OUTGO"},
        {"Direction", 12, rtl::varUString, "12"},
        {"Check", true, rtl::varBoolean, "True"},
        {"Check", "false", rtl::varBoolean, "False"},
        {"No", "42", rtl::varInteger, "42"},
        {"No", 7.0, rtl::varInteger, "7"},
        {"FS_Size", std::int64_t(5'000'000'000), rtl::varInt64, "5000000000"},
        {"No", rtl::Null(), rtl::varNull, ""},
    };
    for (const auto& c : cases) {
        TField* field = table.FieldByName(c.field);
        field->SetAsVariant(c.in);
        rtl::Variant out = field->AsVariant();
        EXPECT_EQ(out.VType(), c.outType) << c.field;
        EXPECT_EQ(field->AsString(), UnicodeString(c.outText)) << c.field;
    }
    // A variant that can't be converted raises the variant's own cast error, while SetAsString
    // raises EDatabaseError for bad text. Callers that take variants must expect both types.
    EXPECT_THROW(table.FieldByName("No")->SetAsVariant("x"), rtl::EVariantTypeCastError);
    table.Cancel();
}

TEST(DateTimeField, DisplayFormatAppliesToTheShownText)
{
    TkbmMemTable table;
    table.FieldDefs()->Add("TimeStamp", ftDateTime);
    table.Open();
    // The cast holds because a definition of type ftDateTime creates a TDateTimeField.
    auto* field = static_cast<TDateTimeField*>(table.FieldByName("TimeStamp"));
    table.Append();
    EXPECT_EQ(field->DisplayText(), UnicodeString());
    field->SetAsDateTime(rtl::EncodeDate(2024, 3, 5) + rtl::EncodeTime(14, 7, 9, 0));
    // "mm" has two meanings: the first gives the month, 03, while the one after "hh" gives the
    // minutes, 07.
    field->SetDisplayFormat("mm/dd/yyyy  hh:mm:ss");
    EXPECT_EQ(field->DisplayText(), UnicodeString("03/05/2024  14:07:09"));
    field->SetDisplayFormat("");
    EXPECT_EQ(field->DisplayText(), field->AsString());

    field->SetAsString(field->AsString());
    // Date-times are fractions of a day in floating point, so the round trip through text is
    // compared with a tolerance. 1e-9 of a day is just under a tenth of a millisecond.
    EXPECT_NEAR(field->AsDateTime(), rtl::EncodeDate(2024, 3, 5) + rtl::EncodeTime(14, 7, 9, 0), 1e-9);
    EXPECT_THROW(field->SetAsString("not a date"), EDatabaseError);
}

TEST_F(FieldTest, UnsetValuesAreNull)
{
    table.Append();
    table.Post();
    // A null reads as empty text or as false, so IsNull is what tells an unset value from a stored
    // one.
    EXPECT_TRUE(table.FieldByName("No")->IsNull());
    EXPECT_EQ(table.FieldByName("No")->AsString(), UnicodeString());
    EXPECT_FALSE(table.FieldByName("Check")->AsBoolean());
    EXPECT_EQ(table.FieldByName("Length")->AsString(), UnicodeString());
}

TEST_F(FieldTest, WritingOutsideEditRaises)
{
    // No Append or Edit came before, so there is no pending record to write to or to post.
    EXPECT_THROW(table.FieldByName("No")->SetAsInteger(1), EDatabaseError);
    EXPECT_THROW(table.Post(), EDatabaseError);
}

TEST_F(FieldTest, NamesMatchWithoutCase)
{
    EXPECT_EQ(table.FieldByName("fs_size"), table.FieldByName("FS_Size"));
    // FindField answers null for an unknown name where FieldByName raises, so its result needs a
    // check before use.
    EXPECT_EQ(table.FindField("nothing"), nullptr);
    EXPECT_THROW(table.FieldByName("nothing"), EDatabaseError);
}

TEST_F(FieldTest, PresentationDefaults)
{
    // Until they are set, the label is the field's name and the width of this text field is its
    // size, 20.
    TField* length = table.FieldByName("Length");
    EXPECT_EQ(length->DisplayLabel(), UnicodeString("Length"));
    EXPECT_EQ(length->DisplayWidth(), 20);
    EXPECT_EQ(length->Alignment(), taLeftJustify);
    EXPECT_EQ(table.FieldByName("No")->Alignment(), taRightJustify);
    EXPECT_EQ(table.FieldByName("Check")->DisplayWidth(), 5);

    length->SetDisplayLabel("Duration");
    length->SetDisplayWidth(9);
    length->SetAlignment(taRightJustify);
    EXPECT_EQ(length->DisplayLabel(), UnicodeString("Duration"));
    EXPECT_EQ(length->DisplayWidth(), 9);
}

TEST_F(FieldTest, SettingTheIndexMovesTheField)
{
    // Check moves from fourth place to the front and Key from last to second. The fields between
    // them shift back, which puts Length, once first, at index 2.
    table.FieldByName("Check")->SetIndex(0);
    table.FieldByName("Key")->SetIndex(1);
    EXPECT_EQ((*table.Fields())[0]->FieldName(), UnicodeString("Check"));
    EXPECT_EQ((*table.Fields())[1]->FieldName(), UnicodeString("Key"));
    EXPECT_EQ((*table.Fields())[2]->FieldName(), UnicodeString("Length"));
    EXPECT_EQ(table.FieldByName("Length")->Index(), 2);
}

TEST_F(FieldTest, DefaultExpressionFillsNewRecords)
{
    table.FieldByName("Check")->SetDefaultExpression("false");
    // The default is an expression, not plain text, so a text value needs its own quotes inside
    // the string.
    table.FieldByName("Direction")->SetDefaultExpression("'IN'");
    table.Append();
    // A null Boolean reads as false too; this check shows that the default was really stored, and
    // already at Append.
    EXPECT_FALSE(table.FieldByName("Check")->IsNull());
    EXPECT_EQ(table.FieldByName("Direction")->AsString(), UnicodeString("IN"));
    table.Post();
    EXPECT_FALSE(table.FieldByName("Check")->AsBoolean());
}

TEST(AutoInc, NumbersPostedRecordsAndFollowsGivenValues)
{
    TkbmMemTable table;
    table.FieldDefs()->Add("Key", ftAutoInc);
    table.Open();
    std::vector<int> keys;
    // Zero means that no key is given here. The first two posts get 1 and 2, the given 10 moves
    // the counter up, and the last post gets 11.
    for (int given : {0, 0, 10, 0}) {
        table.Append();
        if (given)
            table.FieldByName("Key")->SetAsInteger(given);
        table.Post();
        keys.push_back(table.FieldByName("Key")->AsInteger());
    }
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 10, 11}));
}

TEST(CalculatedFields, ComputedForTheCurrentRowAndWritableOnlyThere)
{
    struct Handler {
        int calls = 0;
        void Calc(TkbmMemTable* ds)
        {
            ++calls;
            // The lengths compare as text, which works here because both have the same number of
            // digits: "0:02:00" is above "0:01:00" and "0:00:10" below it.
            ds->FieldByName("Long")->SetAsBoolean(ds->FieldByName("Length")->AsString() >= UnicodeString("0:01:00"));
        }
    } handler;
    TkbmMemTable table;
    // The calculated field has no entry among the definitions. It can only be added as a field
    // object, and that happens before Open, as does setting the handler.
    table.FieldDefs()->Add("Length", ftString, 20);
    auto length = CreateField(ftString, "Length", 20);
    table.AddField(std::move(length));
    auto calc = CreateField(ftBoolean, "Long");
    calc->SetFieldKind(fkCalculated);
    table.AddField(std::move(calc));
    table.OnCalcFields = rtl::MakeClosure<&Handler::Calc>(&handler);
    table.Open();

    for (const char* length : {"0:00:10", "0:02:00"}) {
        table.Append();
        table.FieldByName("Length")->SetAsString(length);
        table.Post();
    }
    table.First();
    EXPECT_FALSE(table.FieldByName("Long")->AsBoolean());
    table.Next();
    EXPECT_TRUE(table.FieldByName("Long")->AsBoolean());
    EXPECT_GT(handler.calls, 0);

    // Counting through the filter computes every row; the current row's value stays its own.
    table.SetFilter("Length > ''");
    table.SetFiltered(true);
    ASSERT_FALSE(table.FieldByName("Long")->AsBoolean());
    EXPECT_EQ(table.RecordCount(), 2);
    // The other row's value is true, so one left behind by the count would show here.
    EXPECT_FALSE(table.FieldByName("Long")->AsBoolean());

    // With the record in edit, the refusal must come from the field being calculated. The handler
    // may write the same field while it computes a row.
    table.Edit();
    EXPECT_THROW(table.FieldByName("Long")->SetAsBoolean(false), EDatabaseError);
    table.Cancel();
}

} // namespace
} // namespace memtable
