// The editors as the forms use them: pickers, MRU and masked edits, the
// data-aware memo and the link edit.
#include "packs/editors/DBMemo.h"
#include "packs/editors/cxHyperLinkEdit.h"
#include "packs/editors/cxMRUEdit.h"
#include "packs/editors/wwDBDateTimePicker.h"
#include "packs/editors/wwDBEdit.h"

#include "packs/memtable/kbmMemTable.h"
#include "vcl/Forms.h"
#include "vcl/testing/VclTesting.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editors {
namespace {

using rtl::UnicodeString;

// Key by key, with the text each key types (QTest drops some punctuation).
void typeText(QWidget* widget, const QString& text)
{
    for (QChar c : text)
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // The character serves as key code and as text; the text is what an edit inserts.
            // sendEvent delivers at once, so the result can be checked right after the loop.
            QKeyEvent key(type, c.unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &key);
        }
}

// Target for the notify events, OnChange and OnCloseUp. The tests look at the number of entries
// only, so one recorder serves one event at a time.
struct Recorder {
    void Event(rtl::TObject*) { log.push_back("event"); }
    std::vector<std::string> log;
};

// The two notations differ in case and letters: "nn" is minutes in the RTL and becomes Qt's "mm",
// while "mm" is the month and becomes "MM". Right after an hour, "mm" means minutes, so "h:mm
// am/pm" stays "h:mm ap". The case of AM/PM carries over.
TEST(DateTimeFormat, RtlFormatsBecomeQtFormats)
{
    struct Case {
        const char16_t* rtl;
        const char* qt;
    };
    const Case cases[] = {
        {u"mm/dd/yyyy", "MM/dd/yyyy"},
        {u"hh:nn:ss", "hh:mm:ss"},
        {u"hh:nn:ss AM/PM", "hh:mm:ss AP"},
        {u"h:mm am/pm", "h:mm ap"},
        {u"d mmmm yy", "d MMMM yy"},
        {u"'at' hh", "'a''t' hh"},
        {u"mm/dd/yyyy hh:nn:ss.zzz", "MM/dd/yyyy hh:mm:ss.zzz"},
    };
    // The RTL format goes into the failure message, since the loop has one expectation for the
    // whole table.
    for (const Case& c : cases)
        EXPECT_EQ(QtDateTimeFormat(c.rtl).toStdString(), c.qt) << rtl::UnicodeString(c.rtl).ToUtf8();
}

// Gives each test a new form and an empty recorder. The controls belong to the form, so the tests
// hold plain pointers and need not delete them.
class Editors : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<vcl::TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
    }
    template <typename T>
    T* place()
    {
        // The form is both owner and parent: as owner it frees the control, as parent it shows it.
        auto* control = new T(form.get());
        control->SetParent(form.get());
        return control;
    }
    std::unique_ptr<vcl::TForm> form;
    Recorder rec;
};

// Date and time are set and read separately but live in one value, so each step changes one half
// and checks that the other stayed. The recorder counts the changes along the way.
TEST_F(Editors, PickerKeepsDateAndTimeApartAndReportsChanges)
{
    auto* picker = place<TwwDBDateTimePicker>();
    picker->SetUnboundDataType(wwDTEdtTime);
    picker->SetDisplayFormat(u"hh:nn:ss AM/PM");
    picker->OnChange = rtl::MakeClosure<&Recorder::Event>(&rec);
    const rtl::TDateTime day = rtl::EncodeDate(2024, 3, 10);
    const rtl::TDateTime time = rtl::EncodeTime(13, 30, 0, 0);

    picker->SetDate(day);
    picker->SetTime(time);
    picker->SetTime(time); // the same value: no change
    // Whole days are exact in a double and are compared exactly; a time of day is a fraction and
    // gets the rounding tolerance of EXPECT_DOUBLE_EQ.
    EXPECT_EQ(double(picker->Date()), double(day));
    EXPECT_DOUBLE_EQ(double(picker->Time()), double(time));
    // One event for the date and one for the time; the repeated SetTime adds none.
    EXPECT_EQ(rec.log.size(), 2u);
    EXPECT_EQ(picker->Edit()->displayFormat(), "hh:mm:ss AP");
    EXPECT_EQ(picker->Edit()->time(), QTime(13, 30));

    // The user's edit of a time picker changes the time only.
    picker->Edit()->setTime(QTime(8, 15));
    EXPECT_EQ(double(picker->Date()), double(day));
    EXPECT_DOUBLE_EQ(double(picker->Time()), double(rtl::EncodeTime(8, 15, 0, 0)));
    EXPECT_EQ(rec.log.size(), 3u);
    picker->SetDate(day + 5); // the shown time survives a new day
    EXPECT_EQ(picker->Edit()->time(), QTime(8, 15));

    // A display format without seconds does not cut the value.
    picker->SetTime(rtl::EncodeTime(23, 59, 59, 0));
    picker->SetDisplayFormat(u"hh:nn");
    // The tolerance of 1e-9 days is about 0.09 milliseconds, so the loss of even one second, about
    // 1.2e-5 days, would fail here.
    EXPECT_NEAR(double(picker->Time()), double(rtl::EncodeTime(23, 59, 59, 0)), 1e-9);
}

// OnCloseUp must come after the picked date is in the value, so that a handler reads the new date.
// The test therefore checks the log both before and after the pending events run.
TEST_F(Editors, PickerClosesUpAfterACalendarPick)
{
    auto* picker = place<TwwDBDateTimePicker>();
    picker->SetDisplayFormat(u"mm/dd/yyyy");
    picker->SetDateTime(rtl::EncodeDate(2024, 3, 10) + rtl::EncodeTime(9, 0, 0, 0));
    picker->OnCloseUp = rtl::MakeClosure<&Recorder::Event>(&rec);
    picker->Edit()->setDate(QDate(2024, 3, 12)); // what the calendar's pick does
    // The signal is emitted by hand, as no calendar is dropped down here. The date was set one
    // line earlier, in the order a real pick follows.
    emit picker->Edit()->calendarWidget()->clicked(QDate(2024, 3, 12));
    EXPECT_TRUE(rec.log.empty()); // after the pick has landed
    vcl::test::ProcessPending();
    EXPECT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(double(picker->Date()), double(rtl::EncodeDate(2024, 3, 12)));
    // A pick replaces the day only; the 9:00 set before it remains.
    EXPECT_DOUBLE_EQ(double(picker->Time()), double(rtl::EncodeTime(9, 0, 0, 0)));
}

// Every part of what the user types lands in the value, in the formats of
// both languages and of both clocks: over the whole text selected, or after
// a click that leaves a mere cursor at the start ('\b' is a Backspace).
TEST_F(Editors, TypedDatesAndTimesTakeEveryPart)
{
    // The starting states: the whole text selected, or a bare cursor at the start with no
    // selection.
    enum From { AllSelected, Clicked };
    struct Case {
        TwwDTEdtType type;
        const char16_t* format; // empty: the short date or long time format
        rtl::TDateTime before;
        From from;
        const char* typed;
        rtl::TDateTime after;
    };
    const auto date = [](int y, int m, int d) { return rtl::EncodeDate(rtl::WORD(y), rtl::WORD(m), rtl::WORD(d)); };
    const auto time = [](int h, int n, int s) { return rtl::EncodeTime(rtl::WORD(h), rtl::WORD(n), rtl::WORD(s), 0); };
    const rtl::TDateTime dec17 = date(2026, 12, 17);
    const rtl::TDateTime oct1 = date(2026, 10, 1);
    // The old values are chosen to get in the way. Typing 31/12/2026 over 28 February passes
    // through a day that February lacks, and 02/29/2024 names a day that 2026 lacks until the year
    // is typed. 11:59:58 PM over 1:30 in the morning must change the half of the day too.
    // "10/01/2026" with a Backspace and a 5 ends as "10/01/2025".
    const Case cases[] = {
        {wwDTEdtDate, u"", dec17, AllSelected, "10/01/2026", oct1},
        {wwDTEdtDate, u"mm/dd/yyyy", dec17, AllSelected, "10/01/2026", oct1},
        {wwDTEdtDate, u"M/d/yyyy", dec17, AllSelected, "1/5/2025", date(2025, 1, 5)},
        {wwDTEdtDate, u"dd/mm/yyyy", dec17, AllSelected, "01/10/2026", oct1},
        {wwDTEdtDate, u"dd/mm/yyyy", date(2026, 2, 28), AllSelected, "31/12/2026", date(2026, 12, 31)},
        {wwDTEdtDate, u"mm/dd/yyyy", dec17, AllSelected, "02/29/2024", date(2024, 2, 29)},
        {wwDTEdtTime, u"hh:nn:ss", time(13, 30, 0), AllSelected, "08:05:09", time(8, 5, 9)},
        {wwDTEdtTime, u"hh:nn:ss AM/PM", time(13, 30, 0), AllSelected, "09:45:10 AM", time(9, 45, 10)},
        {wwDTEdtTime, u"hh:nn:ss AM/PM", time(1, 30, 0), AllSelected, "11:59:58 PM", time(23, 59, 58)},
        {wwDTEdtDate, u"mm/dd/yyyy", dec17, Clicked, "10/01/2026", oct1},
        {wwDTEdtDate, u"dd/mm/yyyy", dec17, Clicked, "01/10/2026", oct1},
        {wwDTEdtDate, u"mm/dd/yyyy", dec17, Clicked, "10/01/2026\b5", date(2025, 10, 1)},
        {wwDTEdtTime, u"hh:nn:ss", time(0, 0, 0), Clicked, "09:00:00", time(9, 0, 0)},
        {wwDTEdtTime, u"hh:nn:ss", time(23, 59, 59), Clicked, "12:30:00", time(12, 30, 0)},
    };
    // Where Tab takes the keyboard: the picker shows what it holds once left.
    place<TwwDBEdit>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " as " + UnicodeString(c.format).ToUtf8());
        // A new picker for each case, so that no cursor, selection or half-typed part is carried
        // over from the case before.
        auto* picker = place<TwwDBDateTimePicker>();
        picker->SetUnboundDataType(c.type);
        picker->SetDisplayFormat(c.format);
        picker->SetDateTime(c.before);
        // The form must be visible before the picker can take the focus, and the focus comes
        // before the selection, which a change of focus could alter.
        form->Show();
        picker->Edit()->setFocus();
        auto* line = picker->Edit()->findChild<QLineEdit*>();
        if (c.from == AllSelected)
            picker->Edit()->selectAll();
        else
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(2, line->height() / 2));
        // Checks the starting state itself; without it a click that selected something would
        // quietly test the other kind of case.
        ASSERT_EQ(line->hasSelectedText(), c.from == AllSelected);
        // As a keyboard types them: Shift comes before a ':'.
        std::string shown;
        // The loop types and at the same time builds the text the picker should show in the end; a
        // Backspace takes the last character off both.
        for (QChar typed : QString::fromUtf8(c.typed)) {
            if (typed == u'\b') {
                QTest::keyClick(picker->Edit(), Qt::Key_Backspace);
                shown.pop_back();
                continue;
            }
            if (typed == u':')
                QTest::keyPress(picker->Edit(), Qt::Key_Shift);
            typeText(picker->Edit(), typed);
            if (typed == u':')
                QTest::keyRelease(picker->Edit(), Qt::Key_Shift);
            shown += char(typed.unicode());
        }
        // Tab moves the focus away from the picker, which ends the typing before the value is
        // read.
        QTest::keyClick(picker->Edit(), Qt::Key_Tab);
        vcl::test::ProcessPending();
        // Text and value are checked apart: the text shows that each character was kept, leading
        // zeros included, and the value that each part was understood.
        EXPECT_EQ(picker->Edit()->text().toStdString(), shown);
        EXPECT_NEAR(double(c.type == wwDTEdtTime ? picker->Time() : picker->Date()), double(c.after), 1e-9);
        // Deleted here rather than with the form, so that the next case finds only the edit and
        // its own picker.
        delete picker;
    }
}

// An OnValidate handler with three outcomes chosen by the text: "bad" is refused with a message,
// "back" makes the handler write its own text into the edit, and anything else is accepted with
// the outer blanks trimmed.
struct Validator {
    void Validate(rtl::TObject* Sender, rtl::Variant& DisplayValue, UnicodeString& ErrorText, bool& Error)
    {
        // Logged before trimming, so the log shows the text exactly as the edit offered it.
        asked.push_back(rtl::VarToStr(DisplayValue).ToUtf8());
        const UnicodeString value = rtl::VarToStr(DisplayValue);
        if (value == u"bad") {
            ErrorText = u"Path is inaccessible or does not exist!";
            Error = true;
        } else if (value == u"back") {
            // DisplayValue still holds "back" here. ValidateEdit sees that the edit's text no
            // longer equals the typed one and keeps the text set here.
            static_cast<TcxMRUEdit*>(Sender)->SetTextValue(u"remembered");
        } else {
            DisplayValue = value.Trim();
        }
    }
    void Button(rtl::TObject*, int index) { buttons.push_back(index); }
    std::vector<std::string> asked;
    std::vector<int> buttons;
};

// Goes through one edit's life in order: text set by code, an accepted value, a refused one, a
// handler's own text, then the list and the button. Each step builds on the last accepted value
// and the list left by the steps before.
TEST_F(Editors, MruEditValidatesWhatTheUserEntersAndRemembersIt)
{
    auto* mru = place<TcxMRUEdit>();
    Validator validator;
    mru->Properties()->MaxItemCount = 8;
    mru->Properties()->OnValidate = rtl::MakeClosure<&Validator::Validate>(&validator);
    mru->Properties()->OnChange = rtl::MakeClosure<&Recorder::Event>(&rec);
    mru->SetTextValue(u"/start");
    EXPECT_EQ(rec.log.size(), 1u);
    // SetTextValue counts as code, not typing: it clears the edited flag, and ValidateEdit returns
    // true before it reaches the handler.
    EXPECT_TRUE(mru->ValidateEdit()); // nothing typed: nothing asked
    EXPECT_TRUE(validator.asked.empty());

    QLineEdit* line = mru->Combo()->lineEdit();
    // The text is cleared by code but typed by key, since only typing marks it as the user's.
    // Return then leads to ConfirmEdit.
    auto enter = [&](const char* text) {
        line->clear();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    };
    enter(" /one ");
    EXPECT_EQ(mru->Text(), u"/one");
    {
        // The refusal shows its message box from within enter(), so the answer has to be arranged
        // first.
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"Path is inaccessible");
        enter("bad");
    }
    EXPECT_EQ(mru->Text(), u"bad"); // refused, left for correction
    // Goes back to the trimmed "/one", the value accepted last; a refusal does not replace it.
    mru->Reset();
    EXPECT_EQ(mru->Text(), u"/one");
    enter("back");
    EXPECT_EQ(mru->Text(), u"remembered");
    // Three entries for three values: each was asked once, the first with its blanks still on.
    EXPECT_EQ(validator.asked, (std::vector<std::string>{" /one ", "bad", "back"}));

    // The list starts as "remembered", "/one". Each round puts a new value at the head and then
    // moves "/f0" above it. The ninth entry falls off the end: "/f6" pushes out "/one", "/f7"
    // pushes out "remembered" and "/f8" pushes out "/f1", which leaves "/f0", "/f8" down to "/f2",
    // eight in all.
    for (int i = 0; i < 9; ++i) {
        mru->AddItem(UnicodeString(u"/f") + rtl::IntToStr(i));
        mru->AddItem(u"/f0"); // moved to the head, not doubled
    }
    rtl::TStrings* items = mru->Properties()->LookupItems();
    ASSERT_EQ(items->Count(), 8);
    EXPECT_EQ(items->Strings(0), u"/f0");
    EXPECT_EQ(items->Strings(1), u"/f8");
    EXPECT_EQ(items->IndexOf(u"/one"), -1); // the oldest dropped out

    mru->Properties()->OnButtonClick = rtl::MakeClosure<&Validator::Button>(&validator);
    // The ellipsis is the line edit's first action; triggering it reaches OnButtonClick without a
    // shown form, with button index 0.
    line->actions().front()->trigger();
    EXPECT_EQ(validator.buttons, std::vector<int>{0});
}

// Escape puts back the last accepted value and answers the form as it
// does in any other edit: one Escape cancels the dialog, a refused value
// told or a value typed and not yet entered.
TEST_F(Editors, MruEditEscapeRevertsAndCancelsTheForm)
{
    auto* mru = place<TcxMRUEdit>();
    mru->SetBounds(8, 8, 300, 24);
    auto* cancel = place<vcl::TButton>();
    cancel->SetBounds(8, 40, 80, 24);
    // Cancel makes this the button the form presses on Escape, and its ModalResult then becomes
    // the form's. That result shows that the key got past the edit.
    cancel->Cancel = true;
    cancel->ModalResult = vcl::mrCancel;
    Validator validator;
    mru->Properties()->OnValidate = rtl::MakeClosure<&Validator::Validate>(&validator);
    mru->SetTextValue(u"/start");
    form->Show();
    vcl::test::ProcessPending();

    QLineEdit* line = mru->Combo()->lineEdit();
    // The first round confirms "bad" and has it refused; the second leaves it typed but not
    // entered. Both leave the text marked as edited, which is what Escape acts on.
    for (const bool entered : {true, false}) {
        SCOPED_TRACE(entered ? "refused" : "typed");
        // Cleared in each round, or the result of the first would satisfy the check of the second.
        form->SetModalResult(vcl::mrNone);
        line->setFocus();
        line->clear();
        QTest::keyClicks(line, "bad");
        if (entered) {
            vcl::test::ScriptedModal modal;
            modal.AnswerMessage(vcl::mrOk, u"Path is inaccessible");
            QTest::keyClick(line, Qt::Key_Return);
        }
        // The edit reverts before it passes the key on. With the change undone, leaving the edit
        // has nothing to validate, so no further message box appears while the form cancels.
        QTest::keyClick(line, Qt::Key_Escape);
        vcl::test::ProcessPending();
        EXPECT_EQ(mru->Text(), u"/start");
        EXPECT_EQ(form->ModalResult(), vcl::mrCancel);
    }
}

// The ellipsis button is where a user looks for the picker: it shows its
// dots, and a click at its centre asks for the choice.
TEST_F(Editors, MruEditShowsItsEllipsisButtonAndAClickOnItAsksForTheChoice)
{
    auto* mru = place<TcxMRUEdit>();
    mru->SetBounds(8, 8, 300, 24);
    Validator validator;
    mru->Properties()->OnButtonClick = rtl::MakeClosure<&Validator::Button>(&validator);
    form->Show();
    vcl::test::ProcessPending();

    // Qt shows an action added to a line edit as a tool button inside it; this finds that button.
    auto* button = mru->Combo()->lineEdit()->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    // Asks for at least 12 inked pixels, four for each of three dots, so an empty icon fails even
    // though the button is visible.
    EXPECT_GE(vcl::test::InkedPixels(button->grab().toImage()), 3 * 4);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(validator.buttons, std::vector<int>{0});
}

// Sends keys one by one and compares what is left: a key the mask cannot take is dropped, and
// typing goes on with the next one.
TEST_F(Editors, MaskedEditRefusesKeysTheMaskDoesNotTake)
{
    auto* edit = place<TwwDBEdit>();
    form->Show();
    struct Case {
        const char16_t* mask;
        const char* typed;
        const char16_t* kept;
    };
    // In "5a55x5" the letters are dropped, and so is the last 5, as three digits are the limit.
    // The second mask takes one required and five optional characters: from "9-*#12345" the dash
    // is dropped and six are kept, so 4 and 5 no longer fit. "*#" takes digits without limit and
    // drops only the letter.
    const Case cases[] = {
        {u"###", "5a55x5", u"555"},
        {u"{#,;*,;#}[{#,;*,;#}][{#,;*,;#}][{#,;*,;#}][{#,;*,;#}][{#,;*,;#}]", "9-*#12345", u"9*#123"},
        {u"*#", "19o00", u"1900"},
    };
    QLineEdit* line = edit->Widget()->findChild<QLineEdit*>();
    // The control's widget may contain the line edit or be the line edit itself; both are tried.
    if (!line)
        line = qobject_cast<QLineEdit*>(edit->Widget());
    ASSERT_NE(line, nullptr);
    for (const Case& c : cases) {
        edit->SetPictureMask(c.mask);
        // Emptied after each change of mask, so that what the previous case kept does not take up
        // room in the new one.
        edit->SetTextValue(u"");
        typeText(line, c.typed);
        EXPECT_EQ(edit->Text(), c.kept) << c.typed;
    }
    edit->SetPictureMask(u"###");
    EXPECT_TRUE(edit->IsValidPictureValue(u"555"));
    // "55" may stand while typing, as a third digit can follow, but it is not yet a complete
    // value.
    EXPECT_FALSE(edit->IsValidPictureValue(u"55"));
}

// Follows the field both ways: moving the table's record changes the memo, and leaving the memo
// writes its text to the record. A read-only memo keeps the first way and drops the second.
TEST_F(Editors, DBMemoShowsTheCurrentRecordsFieldAndWritesItBack)
{
    memtable::TkbmMemTable table;
    table.FieldDefs()->Add("Notes", memtable::ftString, 200);
    table.Open();
    for (const char* notes : {"first\r\nline two", "second"}) {
        table.Append();
        table.FieldByName("Notes")->SetAsString(notes);
        table.Post();
    }
    memtable::TDataSource source;
    source.SetDataSet(&table);
    // Makes the protected DoExit callable, so that the test can leave the memo without showing a
    // form or moving the focus.
    struct Memo : TDBMemo {
        using TDBMemo::TDBMemo;
        using TDBMemo::DoExit;
    };
    auto* memo = place<Memo>();
    memo->SetDataSource(&source);
    memo->SetDataField(u"Notes");
    table.First();
    EXPECT_EQ(memo->Text(), u"first\r\nline two");
    table.Next();
    EXPECT_EQ(memo->Text(), u"second");

    memo->SetTextValue(u"changed");
    memo->DoExit();
    // Back in browse state, the table has the change posted and not just pending in an open edit.
    EXPECT_EQ(table.State(), memtable::dsBrowse);
    EXPECT_EQ(table.FieldByName("Notes")->AsString(), u"changed");

    memo->SetReadOnly(true);
    // Code can still change the text shown by a read-only memo; the field must keep "changed" when
    // the memo is left.
    memo->SetTextValue(u"not written");
    memo->DoExit();
    EXPECT_EQ(table.FieldByName("Notes")->AsString(), u"changed");
}

// The memo on a cursor of a table that another cursor fills, as a search
// fills the call table: rows posted elsewhere leave its text alone, an edit
// of its row (through either cursor) shows at once.
TEST_F(Editors, DBMemoFollowsItsOwnRowWhileOtherRowsArePosted)
{
    memtable::TkbmMemTable table;
    table.FieldDefs()->Add("Notes", memtable::ftString, 200);
    table.Open();
    // A second cursor on the same rows with a position of its own: appending through the first one
    // does not move it.
    memtable::TkbmMemTable shown;
    shown.SetAttachedTo(&table);
    shown.Open();
    memtable::TDataSource source;
    source.SetDataSet(&shown);
    auto* memo = place<TDBMemo>();
    memo->SetDataSource(&source);
    memo->SetDataField(u"Notes");
    auto append = [&](const char* notes) {
        table.Append();
        table.FieldByName("Notes")->SetAsString(notes);
        table.Post();
    };

    append("first");
    // The cursor was opened on an empty table, so it is placed on the row once there is one.
    shown.First();
    EXPECT_EQ(memo->Text(), u"first");
    for (const char* notes : {"second", "third"})
        append(notes);
    EXPECT_EQ(memo->Text(), u"first");

    table.First();
    table.Edit();
    table.FieldByName("Notes")->SetAsString("edited elsewhere");
    table.Post();
    EXPECT_EQ(memo->Text(), u"edited elsewhere");

    shown.Edit();
    shown.FieldByName("Notes")->SetAsString("edited here");
    // Checked before Post: the memo shows the field's new value while the row is still being
    // edited.
    EXPECT_EQ(memo->Text(), u"edited here");
    shown.Post();
    EXPECT_EQ(memo->Text(), u"edited here");

    shown.Last();
    // The rows posted through the other cursor were there all along; the memo shows one once its
    // own cursor moves to it.
    EXPECT_EQ(memo->Text(), u"third");
}

// Checks the address first, with and without a scheme, and then the refusals. Only refused texts
// are given to OpenLink, so the test starts no browser or mail program.
TEST_F(Editors, HyperLinkOpensOnlyWebAndMailLinks)
{
    auto* link = place<TcxHyperLinkEdit>();
    link->Properties()->Prefix = u"mailto://";
    link->SetTextValue(u"feedback@example.com");
    EXPECT_EQ(link->Link(), u"mailto://feedback@example.com");
    link->SetTextValue(u"https://example.com/download");
    EXPECT_EQ(link->Link(), u"https://example.com/download");
    // The first two have a scheme of their own, so Prefix is not added and the scheme is refused.
    // The empty text gets no Prefix either and fails as an invalid URL.
    for (const char16_t* unsafe : {u"file:///etc/passwd", u"javascript:alert(1)", u""}) {
        link->SetTextValue(unsafe);
        EXPECT_FALSE(link->OpenLink()) << UnicodeString(unsafe).ToUtf8();
    }
}

} // namespace
} // namespace editors

