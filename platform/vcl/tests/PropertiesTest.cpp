// Published properties read and written by name reach the real widgets.
#include "vcl/ActnList.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include "rtl/TypInfo.h"

#include <QGroupBox>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

using namespace vcl;
using rtl::Variant;

namespace {

// One row of the table below: the property set on a fresh control of that class, and what its
// widget must then show. An empty widgetSays means only the value read back by name is compared.
struct PropertyCase {
    const char* className;
    const char* property;
    Variant value;
    // What the widget shows afterwards, where there is a widget text.
    std::function<bool(TControl*)> widgetSays;
};

// Makes the control a row names; the owner frees it, so the caller keeps a plain pointer. A class
// new to the table needs a branch here as well, because c starts null and is used unchecked after
// the chain.
TControl* make(const char* className, TComponent* owner, TWinControl* parent)
{
    std::string name = className;
    TControl* c = nullptr;
    if (name == "TEdit")
        c = new TEdit(owner);
    else if (name == "TLabel")
        c = new TLabel(owner);
    else if (name == "TCheckBox")
        c = new TCheckBox(owner);
    else if (name == "TButton")
        c = new TButton(owner);
    else if (name == "TMemo")
        c = new TMemo(owner);
    else if (name == "TRadioGroup")
        c = new TRadioGroup(owner);
    else if (name == "TStaticText")
        c = new TStaticText(owner);
    else if (name == "TGroupBox")
        c = new TGroupBox(owner);
    c->SetParent(parent);
    return c;
}

} // namespace

TEST(Properties, SetByNameReachesTheWidgetAndReadsBack)
{
    auto form = std::make_unique<TForm>(nullptr);
    // Enumerations go in by the name of their value and must read back as that name. The memo
    // takes "\r\n" and its widget holds "\n", yet the property must give "\r\n" again. A hint is
    // cut at the bar: of "Short|Long" the tool tip shows "Short", while the property keeps both
    // halves.
    const PropertyCase cases[] = {
        {"TEdit", "Text", Variant(u"hello"),
         [](TControl* c) { return static_cast<QLineEdit*>(c->Widget())->text() == "hello"; }},
        {"TLabel", "Caption", Variant(u"Calls:"),
         [](TControl* c) { return static_cast<QLabel*>(c->Widget())->text() == "Calls:"; }},
        {"TCheckBox", "Checked", Variant(true),
         [](TControl* c) { return static_cast<QCheckBox*>(c->Widget())->isChecked(); }},
        {"TButton", "Caption", Variant(u"&Start"),
         [](TControl* c) { return static_cast<QPushButton*>(c->Widget())->text() == "&Start"; }},
        {"TButton", "Enabled", Variant(false), [](TControl* c) { return !c->Widget()->isEnabled(); }},
        {"TButton", "Width", Variant(123), [](TControl* c) { return c->Widget()->width() == 123; }},
        {"TEdit", "Hint", Variant(u"Short|Long"), [](TControl* c) { return c->Widget()->toolTip() == "Short"; }},
        {"TMemo", "Text", Variant(u"a\r\nb"),
         [](TControl* c) { return static_cast<QPlainTextEdit*>(c->Widget())->toPlainText() == "a\nb"; }},
        {"TEdit", "CharCase", Variant(u"ecUpperCase"), nullptr},
        {"TMemo", "Alignment", Variant(u"taCenter"),
         [](TControl* c) {
             // A plain text edit has no alignment of its own; it sits in the default text option
             // of its document.
             auto* memo = static_cast<QPlainTextEdit*>(c->Widget());
             return memo->document()->defaultTextOption().alignment() == Qt::AlignHCenter;
         }},
        {"TMemo", "ScrollBars", Variant(u"ssVertical"),
         [](TControl* c) {
             auto* memo = static_cast<QPlainTextEdit*>(c->Widget());
             // Both policies are checked, because ssVertical must also turn the horizontal bar off
             // instead of leaving it to appear when a line is too long.
             return memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn &&
                    memo->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
         }},
        {"TStaticText", "Alignment", Variant(u"taRightJustify"),
         [](TControl* c) { return static_cast<QLabel*>(c->Widget())->alignment() & Qt::AlignRight; }},
        {"TGroupBox", "Caption", Variant(u" Phone Number Format "),
         [](TControl* c) { return static_cast<QGroupBox*>(c->Widget())->title() == " Phone Number Format "; }},
    };
    // The controls of all rows gather on the one form and live until it goes, so each row needs
    // its own new control to start from the defaults.
    for (const auto& tc : cases) {
        // Names the row in a failure message, as in "TEdit.Text", since the same expectations run
        // for each one.
        SCOPED_TRACE(std::string(tc.className) + "." + tc.property);
        TControl* control = make(tc.className, form.get(), form.get());
        rtl::SetPropValue(control, tc.property, tc.value);
        // Comparing as text lets strings, numbers, booleans and enumeration names share one check,
        // whatever kind of Variant the getter returns.
        EXPECT_EQ(rtl::VarToStr(rtl::GetPropValue(control, tc.property)), rtl::VarToStr(tc.value));
        // Calling an empty std::function throws, so the row without a widget check (CharCase) has
        // to be skipped here.
        if (tc.widgetSays) {
            EXPECT_TRUE(tc.widgetSays(control));
        }
    }
}

TEST(Properties, HiddenParentKeepsTheControlsOwnVisibleAndEnabled)
{
    auto form = std::make_unique<TForm>(nullptr);
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    // Qt reports a child of a disabled or unshown window as disabled or not visible itself. The
    // properties must give the control's own setting, so both still read 1 here.
    form->SetEnabled(false);
    EXPECT_EQ(rtl::GetOrdProp(edit, "Visible"), 1);
    EXPECT_EQ(rtl::GetOrdProp(edit, "Enabled"), 1);
    rtl::SetOrdProp(edit, "Visible", 0);
    EXPECT_FALSE(edit->Visible());
}

TEST(Properties, EventsAndObjectsByName)
{
    // Declared before the form, so it outlives the button whose handler points at it.
    struct Sink {
        int clicks = 0;
        void Clicked(TObject*) { ++clicks; }
    } sink;
    auto form = std::make_unique<TForm>(nullptr);
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    // The closure binds the member function to this sink, and ToMethod turns it into the untyped
    // form that a property set by name takes.
    rtl::SetMethodProp(button, "OnClick", rtl::MakeClosure<&Sink::Clicked>(&sink).ToMethod());
    button->Click();
    EXPECT_EQ(sink.clicks, 1);

    auto* popup = new TPopupMenu(form.get());
    // The popup belongs to the form but is deleted ahead of it below, so the button's reference
    // has to be cleared by the popup's going, not by the form's.
    rtl::SetObjectProp(button, "PopupMenu", popup);
    EXPECT_EQ(button->PopupMenu(), popup);
    delete popup; // the control lets go of it
    EXPECT_EQ(button->PopupMenu(), nullptr);
}

TEST(Properties, FormAndActionPropertiesByName)
{
    auto form = std::make_unique<TForm>(nullptr);
    rtl::SetStrProp(form.get(), "Caption", u"Ringsift");
    EXPECT_EQ(form->Widget()->windowTitle(), "Ringsift");
    // Set by the name of the value and read as the enumeration itself, which shows that the name
    // was translated and not just stored.
    rtl::SetEnumProp(form.get(), "Position", u"poScreenCenter");
    EXPECT_EQ(form->Position(), poScreenCenter);
    rtl::SetOrdProp(form.get(), "KeyPreview", 1);
    EXPECT_TRUE(form->KeyPreview());

    // The form owns the list and the list owns the action, so neither needs deleting here.
    auto* list = new TActionList(form.get());
    auto* action = new TAction(list);
    // A shortcut is one number: the modifier bit joined with the key's code.
    rtl::SetOrdProp(action, "ShortCut", scCtrl | 'F');
    rtl::SetOrdProp(action, "AutoCheck", 1);
    EXPECT_EQ(action->ShortCut(), scCtrl | 'F');
    EXPECT_TRUE(action->AutoCheck());
}

TEST(Properties, StatusBarPanelsAndRangedControls)
{
    auto form = std::make_unique<TForm>(nullptr);
    auto* bar = new TStatusBar(form.get());
    bar->SetParent(form.get());
    bar->Panels()->Add()->SetText(u"3 calls");
    bar->Panels()->Add()->SetText(u"Searching");
    EXPECT_EQ(bar->Panels()->Items(1)->Text(), u"Searching");
    // Two panels have the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(bar->Panels()->Items(2), rtl::EListError);
    auto* progress = new TProgressBar(form.get());
    // The maximum has to be set first, so that the 80 below is held against 50.
    rtl::SetOrdProp(progress, "Max", 50);
    rtl::SetOrdProp(progress, "Position", 80); // clamped
    EXPECT_EQ(progress->Position(), 50);
    auto* spin = new TSpinEdit(form.get());
    rtl::SetOrdProp(spin, "Value", 7);
    EXPECT_EQ(rtl::GetOrdProp(spin, "Value"), 7);
}

TEST(Properties, LabelsUnderlineTheirAcceleratorAndKeepTheCaption)
{
    auto form = std::make_unique<TForm>(nullptr);
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    auto* qlabel = static_cast<QLabel*>(label->Widget());
    // Without a control to focus, the label marks the accelerator itself in rich text: "&V"
    // becomes an underlined V. "&&" stands for one ampersand, which is then escaped like the angle
    // brackets, or "<2>" would be read as a tag. The caption itself must read back as it was set.
    const struct {
        const char16_t* caption;
        const char* shown;
    } cases[] = {
        {u"&Volume (disabled - no audio device)", "<u>V</u>olume (disabled - no audio device)"},
        {u"Tom && Jerry <2>", "Tom &amp; Jerry &lt;2&gt;"},
        {u"Now Playing:", "Now Playing:"},
    };
    for (const auto& c : cases) {
        rtl::SetStrProp(label, "Caption", c.caption);
        EXPECT_EQ(label->Caption(), c.caption);
        EXPECT_EQ(qlabel->text(), c.shown);
    }
    // With a control to focus, Qt shows the accelerator and takes the key.
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    label->SetCaption(u"St&art Time");
    label->SetFocusControl(edit);
    EXPECT_EQ(qlabel->text(), "St&art Time");
    EXPECT_EQ(qlabel->buddy(), edit->Widget());
    // Deleting the edit must make the label drop it and mark the letter itself again, instead of
    // keeping a pointer to a dead control.
    delete edit;
    EXPECT_EQ(qlabel->text(), "St<u>a</u>rt Time");
}

// Lines added at the end go in without rebuilding the text, with the same
// result as inserting them anywhere else: a last line break starts no line.
TEST(MemoLines, AddingAtTheEndKeepsTheLineRules)
{
    // "a\n" is one line, so adding "b" makes two and no second break. "a\n\n" is two lines, the
    // last one empty, so "b" becomes the third. Adding an empty line to "a" leaves "a\n", which
    // still counts as one.
    struct {
        const char16_t* before;
        const char16_t* added;
        const char16_t* after;
        int count;
    } const cases[] = {
        {u"", u"b", u"b", 1},          {u"a", u"b", u"a\nb", 2},     {u"a\n", u"b", u"a\nb", 2},
        {u"\n", u"b", u"\nb", 2},      {u"a\n\n", u"b", u"a\n\nb", 3}, {u"a", u"", u"a\n", 1},
        {u"", u"", u"", 0},
    };
    TMemo memo(nullptr);
    for (const auto& c : cases) {
        auto* edit = static_cast<QPlainTextEdit*>(memo.Widget());
        // Set on the widget directly, past the memo, so Lines has to go by what the widget holds
        // now and not by a count kept from the case before.
        edit->setPlainText(QString::fromUtf16(c.before));
        memo.Lines()->Add(c.added);
        EXPECT_EQ(edit->toPlainText(), QString::fromUtf16(c.after)) << UnicodeString(c.before).ToUtf8();
        EXPECT_EQ(memo.Lines()->Count(), c.count) << UnicodeString(c.before).ToUtf8();
    }
    memo.Lines()->Clear();
    for (int i = 0; i < 3; ++i)
        memo.Lines()->Add(UnicodeString(std::to_string(i).c_str()));
    // Inserting in the middle takes the other way in: "x" lands at index 1 and moves "1" and "2"
    // to 2 and 3. Text ends every line with "\r\n", the last one too.
    memo.Lines()->Insert(1, u"x");
    EXPECT_EQ(memo.Lines()->Text(), u"0\r\nx\r\n1\r\n2\r\n");
    EXPECT_EQ(memo.Lines()->Strings(3), u"2");
}
