/*
 * Checks the rules that decide whether a call stays in the filtered list. TCallListFilter holds
 * the typed text, a minimum length in seconds, a direction and the notes preference, and asks a
 * TCallFilterRow for field values. The rule table feeds it rows from a map; a later test runs the
 * same filter inside a real call table through OnFilterRecord. The remaining tests cover the
 * helpers that tidy the typed text and step the direction button.
 */
#include "shell/CallListFilter.h"

#include "CallRows.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace testing_support;

namespace {

class Row : public TCallFilterRow {
public:
    // A row of a minute unless another length is given.
    Row(std::map<TCallFilterField, const char*> values) : values_(std::move(values))
    {
        // emplace adds the minute only if the case gave no length, so a case can pass an empty one
        // and keep it.
        values_.emplace(TCallFilterField::Length, "0:01:00");
    }
    UnicodeString Value(TCallFilterField field) const override
    {
        // A field the case does not name reads as empty.
        auto it = values_.find(field);
        return it == values_.end() ? UnicodeString() : UnicodeString(it->second);
    }

private:
    std::map<TCallFilterField, const char*> values_;
};

using F = TCallFilterField;

// One call and one filter setting with the expected verdict. The tests a filter asks for must all
// pass: found text does not help a call that is too short or goes the other way.
struct RuleCase {
    const char* what;
    const char* text;
    int minLength;
    const char* direction;
    bool searchNotes;
    Row row;
    bool accepted;
};

TEST(CallListFilter, RuleTable)
{
    const RuleCase cases[] = {
        {"nothing asked keeps a row without length", "", 0, "", false, Row({{F::Length, ""}}), true},
        {"a row without length fails any other test", "", 0, "OUT", false,
         Row({{F::Length, ""}, {F::Direction, "OUT"}}), false},
        {"nothing asked keeps a short row", "", 0, "", false, Row({{F::Length, "0:00:00"}}), true},
        {"number in caller ID", "555", 0, "", false, Row({{F::CallerIDRaw, "4165551234"}}), true},
        {"number in number", "555", 0, "", false, Row({{F::NumberRaw, "5550000"}}), true},
        {"number in dialled digits", "555", 0, "", false, Row({{F::DTMFRawModified, "9555"}}), true},
        {"number nowhere", "555", 0, "", false, Row({{F::CallerIDRaw, "4164441234"}}), false},
        {"numbers are matched as stored", "ABC", 0, "", false, Row({{F::CallerIDRaw, "abc"}}), false},
        {"name in any case", "SMITH", 0, "", false, Row({{F::CIDName, "John smith"}}), true},
        {"notes only with the preference", "SMITH", 0, "", false, Row({{F::Notes, "call smith back"}}), false},
        {"notes with the preference", "SMITH", 0, "", true, Row({{F::Notes, "call smith back"}}), true},
        {"below the minimum", "", 30, "", false, Row({{F::Length, "0:00:29"}}), false},
        {"at the minimum", "", 30, "", false, Row({{F::Length, "0:00:30"}}), true},
        {"minutes and seconds", "", 90, "", false, Row({{F::Length, "0:01:29"}}), false},
        {"an hour passes the largest minimum", "", 999, "", false, Row({{F::Length, "1:00:00"}}), true},
        {"a call in progress passes", "", 999, "", false, Row({{F::Length, "In progress"}}), true},
        {"text found but too short", "555", 30, "", false,
         Row({{F::Length, "0:00:10"}, {F::NumberRaw, "555"}}), false},
        {"text and length", "555", 30, "", false, Row({{F::Length, "0:00:40"}, {F::NumberRaw, "555"}}), true},
        {"direction in any case", "", 0, "IN", false, Row({{F::Length, "0:00:01"}, {F::Direction, "in"}}), true},
        {"other direction", "", 0, "IN", false, Row({{F::Length, "0:00:01"}, {F::Direction, "OUT"}}), false},
        {"no direction while one is chosen", "", 0, "OUT", false, Row({{F::Length, "0:00:01"}}), false},
        {"direction after a found text", "555", 0, "OUT", false,
         Row({{F::Length, "0:00:01"}, {F::NumberRaw, "555"}, {F::Direction, "IN"}}), false},
    };
    for (const RuleCase& c : cases) {
        // The minimum itself passes: with 30, a call of 0:00:30 is kept and one of 0:00:29 is not.
        // A call in progress has no length to compare and passes.
        TCallListFilter filter(c.text, c.minLength, c.direction, c.searchNotes);
        EXPECT_EQ(filter.Accepts(c.row), c.accepted) << c.what;
    }
}

TEST(CallListFilter, MinimumLengthText)
{
    EXPECT_EQ(TCallListFilter("", 0, "", false).MinLengthText(), u"0:00:00");
    EXPECT_EQ(TCallListFilter("", 90, "", false).MinLengthText(), u"0:01:30");
    // 999 seconds are 16 minutes, or 960 seconds, and 39 more.
    EXPECT_EQ(TCallListFilter("", 999, "", false).MinLengthText(), u"0:16:39");
    // The notes preference only widens a text search, so without a text the filter still keeps
    // everything.
    EXPECT_TRUE(TCallListFilter("", 0, "", true).KeepsEverything());
    EXPECT_FALSE(TCallListFilter("", 0, "IN", false).KeepsEverything());
}

TEST(CallListFilter, FiltersTheCallTable)
{
    TCallTable calls;
    calls.SetupCallIndexes();
    addCall(calls, {{"CIDName", "Smith"}, {"Length", "0:00:40"}, {"Direction", "IN"}});
    addCall(calls, {{"CallerIDRaw", "4165551234"}, {"CallerID", "(416) 555-1234"}, {"Length", "0:00:20"}});
    addCall(calls, {{"NumberRaw", "5551111"}, {"Length", "0:02:00"}, {"Direction", "out"}});
    addCall(calls, {{"DTMFRawModified", "912"}, {"Notes", "ask Smith"}, {"Length", "In progress"}});

    // Reads its values from the table's current record, so one object serves for every row.
    TCallTableFilterRow row(calls.MTblCall);
    struct Handler {
        const TCallTableFilterRow& row;
        // Empty until shown() fills it, and accept uses it unchecked, so filtering may be switched
        // on only after that.
        std::optional<TCallListFilter> filter;
        void accept(memtable::TkbmMemTable*, bool& accept) { accept = filter->Accepts(row); }
    } handler{row, std::nullopt};
    calls.MTblCall.OnFilterRecord = memtable::TFilterRecordEvent::Bind<&Handler::accept>(&handler);

    auto shown = [&](const char* text, int minLength, const char* direction, bool notes) {
        handler.filter.emplace(text, minLength, direction, notes);
        // Switched off and on again so that the table asks the handler about every row with the
        // new filter.
        calls.MTblCall.SetFiltered(false);
        calls.MTblCall.SetFiltered(true);
        return calls.MTblCall.RecordCount();
    };
    EXPECT_EQ(shown("", 0, "", false), 4);
    // The second row matches by its caller ID, the third by its number.
    EXPECT_EQ(shown("555", 0, "", false), 2);
    // The second row lasts 20 seconds and drops out; the third lasts two minutes.
    EXPECT_EQ(shown("555", 30, "", false), 1);
    EXPECT_EQ(shown("SMITH", 0, "", false), 1);
    // The notes of the fourth row add it to the first, which matches by name.
    EXPECT_EQ(shown("SMITH", 0, "", true), 2);
    EXPECT_EQ(shown("", 0, "OUT", false), 1);
    // Two minutes pass, and so does the call in progress; 40 and 20 seconds do not.
    EXPECT_EQ(shown("", 60, "", false), 2);
}

TEST(CallListFilter, NormalisesTypedNumbers)
{
    // Brackets, spaces and dashes go only if the text starts like a number, with a digit or a
    // bracket. A text that starts with a letter or a space is kept as typed, so names with a dash
    // can still be found.
    const std::pair<const char*, const char*> cases[] = {
        {"(416) 555-1234", "4165551234"},
        {"416 555 12-34", "4165551234"},
        {"1-800-FLOWERS", "1800FLOWERS"},
        {"SMITH-JONES", "SMITH-JONES"},
        {" 555-1234", " 555-1234"},
        {"", ""},
        {"(", ""},
    };
    for (const auto& [typed, filtered] : cases)
        EXPECT_EQ(NormaliseFilterText(typed), UnicodeString(filtered)) << typed;
}

TEST(CallListFilter, DirectionButtonCycles)
{
    // The button goes from all to IN, to OUT and back to all. The present value is compared
    // without regard to case.
    const std::pair<const char*, const char*> steps[] = {{"", "IN"}, {"IN", "OUT"}, {"in", "OUT"}, {"OUT", ""}};
    for (const auto& [from, to] : steps)
        EXPECT_EQ(NextDirectionFilter(from), UnicodeString(to)) << from;
    // No direction is stored as an empty text but shown as ALL.
    EXPECT_EQ(DirectionFilterCaption(""), u"ALL");
    EXPECT_EQ(DirectionFilterCaption("OUT"), u"OUT");
}

} // namespace
