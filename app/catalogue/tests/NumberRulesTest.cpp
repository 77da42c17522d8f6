/*
 * Runs the rules that decide whether a call's number is redundant beside its DTMF digits and
 * caller ID. A fixture keeps one row of the call table open for writing; each case overwrites that
 * row, applies one rule to it and compares the number fields afterwards. The tables cover the
 * header rule, the catalogue rule and the older-record rule, which differ in the models they
 * exempt and in what counts as a match. The last test applies a rule to a row that is already
 * posted.
 */
#include "catalogue/CallTable.h"
#include "catalogue/NumberRules.h"

#include <gtest/gtest.h>

namespace {

// The first five values are given in every case. The last three are the formatted texts, which
// only the catalogue cases fill.
struct Row {
    const char* model;
    const char* number;
    const char* numberRaw;
    const char* dtmfRaw;
    const char* callerIdRaw;
    const char* dtmf = "";
    const char* callerId = "";
    const char* cidName = "";
};

struct Result {
    const char* number;
    const char* numberRaw;
    const char* callerId = nullptr; // null: not looked at
};

struct Case {
    const char* what;
    Row row;
    Result result;
};

// The row stays in the appending state from constructor to destructor, because the rules change a
// row only while it is being written. The destructor cancels it, so nothing is stored.
class NumberRulesTest : public ::testing::Test {
protected:
    NumberRulesTest() : fields(calls.MTblCall) { calls.MTblCall.Append(); }
    ~NumberRulesTest() override { calls.MTblCall.Cancel(); }

    // All eight fields are set each time, so that no value is left over from the case before.
    void set(const Row& r)
    {
        fields.LoggerModel->SetAsString(r.model);
        fields.Number->SetAsString(r.number);
        fields.NumberRaw->SetAsString(r.numberRaw);
        fields.DTMFRaw->SetAsString(r.dtmfRaw);
        fields.CallerIDRaw->SetAsString(r.callerIdRaw);
        fields.DTMF->SetAsString(r.dtmf);
        fields.CallerID->SetAsString(r.callerId);
        fields.CIDName->SetAsString(r.cidName);
    }

    template <size_t N>
    void check(const Case (&cases)[N], void (*rule)(const TCallFields&))
    {
        for (const Case& c : cases) {
            set(c.row);
            rule(fields);
            expect(c.result, c.what);
        }
    }

    void expect(const Result& r, const char* what)
    {
        EXPECT_EQ(fields.Number->AsString().ToUtf8(), r.number) << what;
        EXPECT_EQ(fields.NumberRaw->AsString().ToUtf8(), r.numberRaw) << what;
        if (r.callerId) {
            EXPECT_EQ(fields.CallerID->AsString().ToUtf8(), r.callerId) << what;
        }
    }

    TCallTable calls;
    TCallFields fields;
};

// A cleared row loses both Number and NumberRaw. The match allows one digit in front: 92125550117
// against the DTMF 2125550117 is cleared. An empty DTMF matches too, so 2125550117 goes although
// the caller ID differs. The exempt model names are compared by case, so kov-n8 is treated like
// any other model.
TEST_F(NumberRulesTest, HeaderRule)
{
    const Case cases[] = {
        {"KOV-N8 keeps a repeated number", {"KOV-N8", "N", "5550142", "5550142", ""}, {"N", "5550142"}},
        {"ZEPH keeps it too", {"ZEPH", "N", "5550142", "", ""}, {"N", "5550142"}},
        {"equal to the DTMF", {"VX-8", "N", "5550142", "5550142", "2125550117"}, {"", ""}},
        {"outside-line digit in front", {"VX-8", "N", "92125550117", "2125550117", "3105550100"}, {"", ""}},
        {"equal to the caller ID", {"VX-8", "N", "2125550117", "5550142", "2125550117"}, {"", ""}},
        {"empty DTMF counts as a match", {"VX-8", "N", "2125550117", "", "3105550100"}, {"", ""}},
        {"both present, neither matches", {"VX-8", "N", "2125550117", "5550142", "3105550100"}, {"N", "2125550117"}},
        {"case matters", {"kov-n8", "N", "5550142", "5550142", "x"}, {"", ""}},
    };
    check(cases, ApplyHeaderNumberRule);
}

// The formatted texts are compared first: 555-0142 equals the DTMF and clears both fields,
// although the raw DTMF is only x. A match with the caller ID clears Number and leaves NumberRaw.
// A named caller without an ID receives the formatted number as its CallerID. ZEPH, exempt from
// the header rule, is not exempt here.
TEST_F(NumberRulesTest, CatalogueRule)
{
    const Case cases[] = {
        {"named caller without ID takes the number",
         {"KOV-N8", "(212) 555-0117", "2125550117", "5550142", "x", "555-0142", "", "DOE JANE"},
         {"", "2125550117", "(212) 555-0117"}},
        {"number equal to the DTMF", {"KOV-N8", "555-0142", "5550142", "x", "y", "555-0142", "z"}, {"", ""}},
        {"number equal to the caller ID clears only Number",
         {"KOV-N8", "555-0117", "5550117", "x", "y", "z", "555-0117"},
         {"", "5550117"}},
        {"other models: header tests", {"VX-8", "N", "95550142", "5550142", "y", "d", "c"}, {"", ""}},
        {"KOV-N8 skips the header tests", {"KOV-N8", "N", "95550142", "5550142", "y", "d", "c"}, {"N", "95550142"}},
        {"ZEPH does not", {"ZEPH", "N", "95550142", "5550142", "y", "d", "c"}, {"", ""}},
    };
    check(cases, ApplyCatalogueNumberRule);
}

// Only exact equality counts and no model is exempt: KOV-N8 is cleared, while 95550142 against
// 5550142 stays.
TEST_F(NumberRulesTest, OlderRecordRule)
{
    const Case cases[] = {
        {"equal to the caller ID", {"KOV-N8", "N", "2125550117", "x", "2125550117"}, {"", ""}},
        {"equal to the DTMF", {"KOV-N8", "N", "5550142", "5550142", "x"}, {"", ""}},
        {"behind a digit is no match here", {"VX-8", "N", "95550142", "5550142", "x"}, {"N", "95550142"}},
    };
    check(cases, ApplyOlderRecordNumberRule);
}

TEST_F(NumberRulesTest, HeaderRuleOnlyWhileTheRowIsWritten)
{
    set({"VX-8", "N", "5550142", "5550142", ""});
    fields.FullPath->SetAsString("x");
    calls.MTblCall.Post();
    // The values match and would be cleared in a row being written; after Post the rule must leave
    // N in place.
    ApplyHeaderNumberRule(fields);
    EXPECT_EQ(fields.Number->AsString(), "N");
    // The fixture's destructor cancels a row, so a new one is opened for it.
    calls.MTblCall.Append();
}

} // namespace
