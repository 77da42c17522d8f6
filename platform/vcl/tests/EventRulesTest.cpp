// When events fire: the rules handlers written for the VCL rely on.
#include "vcl/ActnList.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/VclTesting.h"

#include <QActionGroup>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Records the events it gets, in order.
class Recorder {
public:
    // Each entry is a verb and the sender's name, plus the code or character for keys. Tests
    // compare whole lists, so a missing, doubled or misplaced event fails as well as a wrong one.
    std::vector<std::string> log;

    void Click(TObject* Sender) { log.push_back("click " + name(Sender)); }
    void Change(TObject* Sender) { log.push_back("change " + name(Sender)); }
    void ClickCheck(TObject* Sender) { log.push_back("check " + name(Sender)); }
    void Execute(TObject* Sender) { log.push_back("execute " + name(Sender)); }
    void Update(TObject* Sender) { log.push_back("update " + name(Sender)); }
    // Logs first and clears the key afterwards, so a swallowed key still shows at the place that
    // swallowed it. Key is a reference: a zero tells the caller to go no further.
    void KeyDown(TObject* Sender, uint16_t& Key, TShiftState)
    {
        log.push_back("key " + name(Sender) + " " + std::to_string(Key));
        if (swallowAt == Sender)
            Key = 0;
    }
    void KeyPress(TObject* Sender, char16_t& Key)
    {
        // The cast keeps one byte, enough for the ASCII letters these tests type.
        log.push_back("press " + name(Sender) + " " + std::string(1, char(Key)));
        if (swallowAt == Sender)
            Key = 0;
    }
    // Takes no notice of swallowAt, so the release of a swallowed key is still logged by the form
    // and the control.
    void KeyUp(TObject* Sender, uint16_t& Key, TShiftState)
    {
        log.push_back("up " + name(Sender) + " " + std::to_string(Key));
    }

    // The sender at which keys are cleared; null lets each key through.
    TObject* swallowAt = nullptr;

private:
    // Gives "?" for null or for a sender that is not a component, so a wrong sender shows in the
    // log instead of crashing the test.
    static std::string name(TObject* o)
    {
        auto* c = dynamic_cast<TComponent*>(o);
        return c ? c->Name().ToUtf8() : "?";
    }
};

// Sets the name because the log knows senders by nothing else. The form is both owner and parent
// here, so controls meant for a panel are built by hand in the tests.
template <typename T>
T* place(TForm* form, const char16_t* name)
{
    auto* c = new T(form);
    c->SetName(name);
    c->SetParent(form);
    return c;
}

// A new form and an empty recorder for each test, as googletest builds a new fixture object every
// time.
class EventRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm>(nullptr);
        form->SetName(u"Form");
    }
    std::unique_ptr<TForm> form;
    Recorder rec;
};

} // namespace

TEST_F(EventRules, CodeChangesFireWhatTheVclFires)
{
    auto* check = place<TCheckBox>(form.get(), u"Check");
    auto* edit = place<TEdit>(form.get(), u"Edit");
    auto* memo = place<TMemo>(form.get(), u"Memo");
    auto* group = place<TRadioGroup>(form.get(), u"Group");
    auto* list = place<TListBox>(form.get(), u"List");
    auto* checks = place<TCheckListBox>(form.get(), u"Checks");
    check->OnClick = rtl::MakeClosure<&Recorder::Click>(&rec);
    edit->OnChange = rtl::MakeClosure<&Recorder::Change>(&rec);
    memo->OnChange = rtl::MakeClosure<&Recorder::Change>(&rec);
    group->OnClick = rtl::MakeClosure<&Recorder::Click>(&rec);
    list->OnClick = rtl::MakeClosure<&Recorder::Click>(&rec);
    checks->OnClickCheck = rtl::MakeClosure<&Recorder::ClickCheck>(&rec);
    // The handlers are already in place, and the expected log below has no entry for these calls:
    // adding items fires nothing.
    group->Items()->Add(u"Seconds");
    group->Items()->Add(u"Minutes");
    list->Items()->Add(u"a");
    list->Items()->Add(u"b");
    checks->Items()->Add(u"x");

    check->SetChecked(true);
    check->SetChecked(true); // no change, no click
    edit->SetCaption(u"typed");
    memo->Lines()->Add(u"line");
    // A radio group does fire OnClick for an index set in code, unlike the list box on the next
    // line.
    group->SetItemIndex(1);
    list->SetItemIndex(1);    // code: no click
    checks->SetChecked(0, true); // code: no check event
    EXPECT_EQ(rec.log, (std::vector<std::string>{"click Check", "change Edit", "change Memo", "click Group"}));
    // The two silent changes did take effect; only their events are held back.
    EXPECT_TRUE(checks->Checked(0));
    EXPECT_EQ(list->ItemIndex(), 1);
}

TEST_F(EventRules, UserInputFiresTheSameEvents)
{
    auto* check = place<TCheckBox>(form.get(), u"Check");
    auto* edit = place<TEdit>(form.get(), u"Edit");
    check->OnClick = rtl::MakeClosure<&Recorder::Click>(&rec);
    edit->OnChange = rtl::MakeClosure<&Recorder::Change>(&rec);
    edit->SetCharCase(ecUpperCase);
    form->Show();
    test::ClickOn(check);
    // Only the letters have an upper case, so "a*#/-.b" comes out as "A*#/-.B" with the signs as
    // typed.
    test::TypeText(edit, u"a*#/-.b");
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(edit->Text(), u"A*#/-.B");
    // Stops here if the entries read below are not there. The number of change events is left
    // open: one click and at least two more entries will do.
    ASSERT_GE(rec.log.size(), 3u);
    EXPECT_EQ(rec.log[0], "click Check");
    EXPECT_EQ(rec.log[1], "change Edit");
}

TEST_F(EventRules, SortedListBoxKeepsItsOrder)
{
    auto* list = place<TListBox>(form.get(), u"List");
    list->Items()->Add(u"delta");
    list->Items()->Add(u"Alpha");
    list->SetSorted(true);
    // Add returns the place the item was sorted into, not the end of the list: between "Alpha" and
    // "delta" that is 1.
    EXPECT_EQ(list->Items()->Add(u"charlie"), 1);
    EXPECT_EQ(list->Items()->CommaText(), u"Alpha,charlie,delta");
}

TEST_F(EventRules, ActionsUpdateExecuteAndAutoCheck)
{
    auto* actions = new TActionList(form.get());
    auto* play = new TAction(actions);
    play->SetName(u"ActPlay");
    play->SetCaption(u"&Play");
    play->OnExecute = rtl::MakeClosure<&Recorder::Execute>(&rec);
    play->OnUpdate = rtl::MakeClosure<&Recorder::Update>(&rec);
    auto* button = place<TButton>(form.get(), u"BtnPlay");
    button->SetAction(play);
    EXPECT_EQ(button->Caption(), u"&Play");

    button->Click();
    // The click goes to the action, which brings itself up to date before it executes.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"update ActPlay", "execute ActPlay"}));

    rec.log.clear();
    play->SetEnabled(false);
    EXPECT_FALSE(button->Enabled()); // the client follows
    EXPECT_FALSE(play->Execute());
    // A disabled action still gets its update; Execute then returns false without calling
    // OnExecute.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"update ActPlay"}));

    // AutoCheck toggles; a group keeps exactly one checked.
    auto* seconds = new TAction(actions);
    auto* minutes = new TAction(actions);
    for (auto* a : {seconds, minutes}) {
        a->SetAutoCheck(true);
        a->SetGroupIndex(1);
    }
    auto* item = new TMenuItem(form.get());
    // The item follows the action, so clicking it checks minutes and, through the shared group
    // index 1, clears seconds.
    item->SetAction(minutes);
    seconds->Execute();
    EXPECT_TRUE(seconds->Checked());
    item->Click();
    EXPECT_TRUE(minutes->Checked());
    EXPECT_TRUE(item->Checked());
    EXPECT_FALSE(seconds->Checked());
    minutes->Execute(); // a checked group member stays checked
    EXPECT_TRUE(minutes->Checked());

    auto* lone = new TAction(actions);
    lone->SetAutoCheck(true);
    // With no group set, AutoCheck is a plain toggle: on, then off again. A group member, like
    // minutes above, would stay on.
    lone->Execute();
    lone->Execute();
    EXPECT_FALSE(lone->Checked());
}

TEST_F(EventRules, IdleUpdatesTheActionsOfShownForms)
{
    auto* actions = new TActionList(form.get());
    auto* action = new TAction(actions);
    action->SetName(u"ActSearch");
    action->OnUpdate = rtl::MakeClosure<&Recorder::Update>(&rec);
    // Each idle turn posts a message, so its wait ends at once.
    struct Poster {
        void Idle(TObject*, bool&) { win32::PostMessageW(nullptr, win32::WM_USER, 0, 0); }
    } poster;
    Application->OnIdle = rtl::MakeClosure<&Poster::Idle>(&poster);
    // Starts from an empty queue, so the next turn is an idle one and not a leftover message.
    test::ProcessPending();
    Application->HandleMessage(); // idle with the form hidden: no update
    EXPECT_TRUE(rec.log.empty());
    form->Show();
    Application->HandleMessage(); // the posted message
    Application->HandleMessage(); // idle
    // Unhooked before the last drain, so no further idle turn can post a message, and before the
    // local poster goes away.
    Application->OnIdle = nullptr;
    // Removes the message that the last idle turn posted, which would otherwise be left for the
    // next test.
    test::ProcessPending();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"update ActSearch"}));
}

TEST_F(EventRules, KeyPreviewLetsTheFormSeeKeysFirst)
{
    auto* edit = place<TEdit>(form.get(), u"Edit");
    form->OnKeyDown = rtl::MakeClosure<&Recorder::KeyDown>(&rec);
    edit->OnKeyDown = rtl::MakeClosure<&Recorder::KeyDown>(&rec);
    form->Show();

    test::PressKey(edit, 'A');
    // Without KeyPreview the form's handler is not called, although it is set.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"key Edit 65"}));

    rec.log.clear();
    form->SetKeyPreview(true);
    test::PressKey(edit, 'B');
    EXPECT_EQ(rec.log, (std::vector<std::string>{"key Form 66", "key Edit 66"}));
    // The key codes are those of the capital letters, but without Shift they type lower-case text.
    EXPECT_EQ(edit->Text(), u"ab");

    // The form swallowing the key keeps it from the control.
    rec.log.clear();
    rec.swallowAt = form.get();
    test::PressKey(edit, 'C');
    EXPECT_EQ(rec.log, (std::vector<std::string>{"key Form 67"}));
    EXPECT_EQ(edit->Text(), u"ab");
}

// Keys the focused control does not take (Ctrl+Alt letters, F-keys, key
// releases) go up the widget chain in Qt; the form and the control must
// still see each key once.
TEST_F(EventRules, AKeyReachesTheFormAndTheControlOnceThroughNestedPanels)
{
    auto* outer = place<TPanel>(form.get(), u"Outer");
    auto* inner = new TPanel(form.get());
    inner->SetName(u"Inner");
    inner->SetParent(outer);
    auto* edit = new TEdit(form.get());
    edit->SetName(u"Edit");
    edit->SetParent(inner);
    // The list type is spelled out because a form, panels and an edit have different pointer
    // types, from which no common one can be deduced. The two panels are hooked as well, so a key
    // passing through them would add their names to the log.
    for (TWinControl* c : std::initializer_list<TWinControl*>{form.get(), outer, inner, edit}) {
        c->OnKeyDown = rtl::MakeClosure<&Recorder::KeyDown>(&rec);
        c->OnKeyPress = rtl::MakeClosure<&Recorder::KeyPress>(&rec);
        c->OnKeyUp = rtl::MakeClosure<&Recorder::KeyUp>(&rec);
    }
    form->SetKeyPreview(true);
    form->Show();
    edit->SetFocus();

    // log is the complete list of expected entries, releases included. Within each step the form
    // comes before the edit, which is the effect of KeyPreview.
    struct Case {
        const char* name;
        uint16_t key;
        TShiftState shift;
        std::vector<std::string> log;
    };
    // Qt presses and releases the modifiers around the key, as a user does.
    const Case cases[] = {
        {"typed letter", 'X', {}, {"key Form 88", "key Edit 88", "press Form x", "press Edit x", "up Form 88", "up Edit 88"}},
        {"Ctrl+Alt letter",
         'F',
         TShiftState() << ssCtrl << ssAlt,
         {"key Form 17", "key Edit 17", "key Form 18", "key Edit 18", "key Form 70", "key Edit 70", "press Form f",
          "press Edit f", "up Form 70", "up Edit 70", "up Form 18", "up Edit 18", "up Form 17", "up Edit 17"}},
        {"function key", uint16_t(VK_F1 + 4), {}, {"key Form 116", "key Edit 116", "up Form 116", "up Edit 116"}},
        {"Esc", VK_ESCAPE, {}, {"key Form 27", "key Edit 27", "up Form 27", "up Edit 27"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the log starts afresh; the edit keeps its text and the focus from one case to the
        // next.
        rec.log.clear();
        test::PressKey(edit, c.key, c.shift);
        EXPECT_EQ(rec.log, c.log);
    }

    // A handler of the form that clears the key stops it there.
    const UnicodeString text = edit->Text();
    rec.log.clear();
    rec.swallowAt = form.get();
    test::PressKey(edit, 'Y');
    test::PressKey(edit, VK_ESCAPE);
    // With the key-down cleared at the form, neither the edit's key-down nor a key press follows.
    // The releases still reach both, as KeyUp swallows nothing.
    EXPECT_EQ(rec.log,
              (std::vector<std::string>{"key Form 89", "up Form 89", "up Edit 89", "key Form 27", "up Form 27", "up Edit 27"}));
    EXPECT_EQ(edit->Text(), text);
}

// Enter clicks the focused button or else the Default one, Escape the Cancel
// one, each only after the form's preview left the key alone.
TEST_F(EventRules, EnterAndEscapeClickTheFormsDefaultAndCancelButtons)
{
    auto* edit = place<TEdit>(form.get(), u"Edit");
    auto* memo = place<TMemo>(form.get(), u"Memo");
    auto* other = place<TButton>(form.get(), u"Other");
    auto* bar = place<TPanel>(form.get(), u"Bar");
    auto* ok = new TButton(form.get());
    ok->SetName(u"Ok");
    ok->SetParent(bar); // buttons on a panel answer as well
    ok->SetDefault(true);
    // Not used while the table runs; it is the value a click on Ok hands to the form further down.
    ok->ModalResult = mrOk;
    auto* cancel = new TButton(form.get());
    cancel->SetName(u"Cancel");
    cancel->SetParent(bar);
    cancel->Cancel = true;
    for (TButton* b : {other, ok, cancel})
        b->OnClick = rtl::MakeClosure<&Recorder::Click>(&rec);
    form->OnKeyDown = rtl::MakeClosure<&Recorder::KeyDown>(&rec);
    form->SetKeyPreview(true);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget())); // Qt tells of focus moves

    // clicks names the button that must answer, and stays empty where the key must click nothing.
    struct Case {
        const char* name;
        TWinControl* focus;
        uint16_t key;
        TShiftState shift;
        std::vector<std::string> clicks;
    };
    const Case cases[] = {
        {"Enter in an edit", edit, VK_RETURN, {}, {"click Ok"}},
        {"Escape in an edit", edit, VK_ESCAPE, {}, {"click Cancel"}},
        {"Ctrl+Enter", edit, VK_RETURN, TShiftState() << ssCtrl, {}},
        {"Enter in a memo", memo, VK_RETURN, {}, {}},
        {"Escape in a memo", memo, VK_ESCAPE, {}, {"click Cancel"}},
        {"Enter on another button", other, VK_RETURN, {}, {"click Other"}},
        {"Escape on another button", other, VK_ESCAPE, {}, {"click Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focus->SetFocus();
        rec.log.clear();
        test::KeyDown(c.focus, c.key, c.shift);
        // The preview's entry leads in each case, which shows that the form saw the key before a
        // button was clicked: Enter in the edit gives "key Form 13", then "click Ok".
        std::vector<std::string> expected{"key Form " + std::to_string(c.key)};
        expected.insert(expected.end(), c.clicks.begin(), c.clicks.end());
        EXPECT_EQ(rec.log, expected);
    }
    EXPECT_EQ(memo->Lines()->Count(), 1); // the memo took its Enter as a line break
    // One line break in all: the Enter went to the memo, and the Escape after it added nothing.
    EXPECT_EQ(memo->Text(), u"\r\n");

    // The button Enter clicks shows the default look, whichever way the
    // focus moved (Tab and clicks move it in Qt alone).
    auto framed = [](TButton* b) { return static_cast<QPushButton*>(b->Widget())->isDefault(); };
    // The table's last case left the focus on this button, so the look is checked from there; a
    // case added at the end would change this starting point.
    EXPECT_TRUE(framed(other));
    EXPECT_FALSE(framed(ok));
    // Goes straight to the Qt widget and past the control's SetFocus, as Tab does.
    edit->Widget()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(framed(other));
    EXPECT_TRUE(framed(ok));
    cancel->Widget()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(framed(cancel));
    EXPECT_FALSE(framed(ok));
    edit->SetFocus();
    // Only the look moves with the focus. The Default property stays with Ok, even after Cancel
    // was the framed button.
    EXPECT_TRUE(ok->Default() && !other->Default() && !cancel->Default());

    // A click sets the form's ModalResult; a disabled or hidden button, or a
    // key the preview cleared, clicks nothing.
    form->SetModalResult(mrNone);
    test::PressKey(edit, VK_RETURN);
    EXPECT_EQ(form->ModalResult(), mrOk);
    // Each entry is one reason for Enter to do nothing. Disabling the bar counts too: Ok itself
    // stays enabled, but its parent is not.
    const std::function<void()> blocks[] = {
        [&] { ok->SetEnabled(false); },
        [&] { ok->Hide(); },
        [&] { bar->SetEnabled(false); },
        [&] { rec.swallowAt = form.get(); },
    };
    for (const auto& block : blocks) {
        // Undoes the previous block first; otherwise a later one could pass because of an earlier
        // one.
        ok->SetEnabled(true);
        ok->Show();
        bar->SetEnabled(true);
        rec.swallowAt = nullptr;
        block();
        rec.log.clear();
        test::KeyDown(edit, VK_RETURN);
        // The form logs the key before it clears it, so the same list holds for all four blocks.
        EXPECT_EQ(rec.log, (std::vector<std::string>{"key Form 13"}));
    }
    cancel->SetEnabled(false);
    rec.log.clear();
    test::KeyDown(edit, VK_ESCAPE);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"key Form 27"}));
}

TEST_F(EventRules, ShortCutsRunActionsAndMenuItems)
{
    auto* edit = place<TEdit>(form.get(), u"Edit");
    auto* actions = new TActionList(form.get());
    // Tied to no button or menu item: being in a list owned by the form is enough for its shortcut
    // to work.
    auto* find = new TAction(actions);
    find->SetName(u"ActFind");
    find->SetShortCut(ShortCut('F', TShiftState() << ssCtrl));
    find->OnExecute = rtl::MakeClosure<&Recorder::Execute>(&rec);
    auto* menu = new TMainMenu(form.get());
    form->SetMenu(menu);
    auto* file = new TMenuItem(form.get());
    file->SetCaption(u"&File");
    menu->Items()->Add(file);
    auto* exitItem = new TMenuItem(form.get());
    exitItem->SetName(u"MnuExit");
    exitItem->SetShortCut(ShortCut('Q', TShiftState() << ssCtrl));
    exitItem->OnClick = rtl::MakeClosure<&Recorder::Click>(&rec);
    // The item sits one level down in a menu that is never opened; its shortcut must be found all
    // the same.
    file->Add(exitItem);
    form->Show();

    test::PressKey(edit, 'F', TShiftState() << ssCtrl);
    test::PressKey(edit, 'Q', TShiftState() << ssCtrl);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"execute ActFind", "click MnuExit"}));
    // Keys used as shortcuts leave no text in the edit that had the focus.
    EXPECT_EQ(edit->Text(), u"");
}

TEST_F(EventRules, RadioMenuItemsOfAGroupExcludeEachOther)
{
    auto* menu = new TPopupMenu(form.get());
    TMenuItem* items[3];
    for (int i = 0; i < 3; ++i) {
        items[i] = new TMenuItem(form.get());
        items[i]->SetRadioItem(true);
        items[i]->SetAutoCheck(true);
        // Items 0 and 1 share group 1, and item 2 is alone in group 2.
        items[i]->SetGroupIndex(i < 2 ? 1 : 2);
        menu->Items()->Add(items[i]);
    }
    // Checked before the others are clicked, so that a click clearing marks beyond its own group
    // would be noticed.
    items[2]->SetChecked(true);
    items[0]->Click();
    items[1]->QtAction()->trigger(); // as the user's click
    EXPECT_FALSE(items[0]->Checked());
    EXPECT_TRUE(items[1]->Checked());
    // The Qt action is what the user sees, so its mark has to agree with the item's.
    EXPECT_TRUE(items[1]->QtAction()->isChecked());
    EXPECT_TRUE(items[2]->Checked()); // another group
    // Drawn as radio buttons: Qt does so for the actions of an exclusive group.
    ASSERT_NE(items[0]->QtAction()->actionGroup(), nullptr);
    EXPECT_TRUE(items[0]->QtAction()->actionGroup()->isExclusive());
    EXPECT_EQ(items[0]->QtAction()->actionGroup(), items[1]->QtAction()->actionGroup());
    EXPECT_NE(items[0]->QtAction()->actionGroup(), items[2]->QtAction()->actionGroup());

    auto* separator = new TMenuItem(form.get());
    separator->SetCaption(u"-");
    menu->Items()->Add(separator);
    EXPECT_TRUE(separator->QtAction()->isSeparator());
    EXPECT_TRUE(separator->QtAction()->text().isEmpty()); // some styles draw a separator's text
}

TEST_F(EventRules, MenuChangeReportsRenamesAndNewItemsNotIdleUpdates)
{
    // Logs the caption as it stands when the event fires, with the kind of change told by Rebuild:
    // true for a changed set of items, false for a new caption.
    struct Changes {
        std::vector<std::string> log;
        void Change(TObject*, TMenuItem* Source, bool Rebuild)
        {
            log.push_back(Source->Caption().ToUtf8() + (Rebuild ? " rebuilt" : " renamed"));
        }
    } changes;
    auto* menu = new TMainMenu(form.get());
    auto* file = new TMenuItem(form.get());
    file->SetCaption(u"&File");
    menu->Items()->Add(file);
    // Hooked only now, so adding File above is not in the log.
    menu->OnChange = rtl::MakeClosure<&Changes::Change>(&changes);

    auto* action = new TAction(form.get());
    action->SetCaption(u"&Search");
    auto* search = new TMenuItem(form.get());
    search->SetAction(action);
    // The report names the item that gained a child, File, and not the new item.
    file->Add(search);
    action->SetEnabled(false); // an idle update
    // Set on the action, yet reported for the menu item that shows it.
    action->SetCaption(u"&Rechercher");
    file->SetCaption(u"&Fichier");
    // The same caption again is no change and adds no entry.
    file->SetCaption(u"&Fichier");
    EXPECT_EQ(changes.log, (std::vector<std::string>{"&File rebuilt", "&Rechercher renamed", "&Fichier renamed"}));

    changes.log.clear();
    // A component deleted by hand leaves its owner's list, so the form does not delete it a second
    // time.
    delete menu; // taking the menu down reports nothing
    EXPECT_TRUE(changes.log.empty());
}
