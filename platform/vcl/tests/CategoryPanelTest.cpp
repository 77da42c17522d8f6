// Category panels: folding, the events it fires and the heights it leaves.
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/VclTesting.h"

#include "rtl/TypInfo.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace vcl;

namespace {

// Folds and unfolds category panels by method, mouse, property name and keyboard, and checks
// heights, stacking, focus and the order of events. PanelForm builds a shown form with two panels
// in one group and hooks the first panel's events to its Events recorder. KeyboardForm starts from
// that, folds the first panel and puts the focus on the edit ahead of the group. Each test makes
// its own form struct, so no fold or logged event carries over to the next.
struct Events {
    std::vector<std::string> fired;
    void Collapse(TObject*) { fired.push_back("collapse"); }
    void Expand(TObject*) { fired.push_back("expand"); }
    void Failing(TObject*) { throw rtl::Exception(u"fold failed"); }
    std::vector<UnicodeString> errors;
    void Error(TObject*, rtl::Exception* E) { errors.push_back(E->Message); }
};

struct PanelForm {
    // Declared first because the controls below take form.get() in their initialisers, and members
    // are initialised in order of declaration. The form owns those controls, so the raw pointers
    // are not deleted here.
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TEdit* before = new TEdit(form.get()); // first in the tab order
    TCategoryPanelGroup* group = new TCategoryPanelGroup(form.get());
    TCategoryPanel* filter = new TCategoryPanel(form.get());
    TCategoryPanel* second = new TCategoryPanel(form.get());
    TEdit* edit = new TEdit(form.get());
    Events events;

    PanelForm()
    {
        form->SetBounds(0, 0, 300, 400);
        before->SetParent(form.get());
        group->SetParent(form.get());
        group->SetBounds(8, 30, 200, 360);
        filter->SetParent(group);
        // The second panel's Top follows from this height: 120 while this panel is open, the
        // header's height once it is folded.
        filter->SetHeight(120);
        filter->SetCaption(u"Filter Criteria");
        second->SetParent(group);
        second->SetHeight(90);
        edit->SetParent(filter);
        edit->SetBounds(4, 4, 100, 21);
        // The second panel gets no handlers, so the log speaks of this panel alone.
        filter->OnCollapse = rtl::MakeClosure<&Events::Collapse>(&events);
        filter->OnExpand = rtl::MakeClosure<&Events::Expand>(&events);
        // Qt calls a widget visible only when its ancestors are shown too, so the visibility
        // checks need the form on screen.
        form->Show();
    }
};

// The header is found as the panel's tool button. findChild searches the whole subtree, so a tool
// button placed among a panel's contents could be returned in its stead.
QWidget* headerOf(TCategoryPanel* panel) { return panel->Widget()->findChild<QToolButton*>(); }

// A folded filter panel between two edits, as the keyboard meets it: a
// check box and a labelled edit with accelerators on it.
struct KeyboardForm : PanelForm {
    TCheckBox* mode = new TCheckBox(form.get());
    TLabel* label = new TLabel(form.get());

    KeyboardForm()
    {
        mode->SetParent(filter);
        mode->SetCaption(u"Filter &Mode");
        mode->SetBounds(4, 30, 100, 20);
        label->SetParent(filter);
        label->SetCaption(u"&Number");
        // The label cannot take the focus itself; its accelerator, Alt+N, leads to this edit.
        label->SetFocusControl(edit);
        filter->Collapse();
        // The Collapse above has already logged an event; clearing it leaves tests with just what
        // their own keys cause.
        events.fired.clear();
        before->SetFocus();
    }
    // Asks the form's window for its focus widget rather than the application, so the answer does
    // not depend on the window being active.
    QWidget* focused() const { return form->Widget()->focusWidget(); }
    // The key goes to whatever holds the focus at that moment, so a series of presses follows the
    // focus as it moves. Pending work is run before returning, so that checks see the settled
    // state.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(focused(), key, modifiers);
        test::ProcessPending();
    }
};

} // namespace

TEST(CategoryPanel, FoldingChangesHeightStacksThePanelsAndFiresEvents)
{
    PanelForm f;
    // Read from the group rather than written as a number, so the test holds for any default
    // header height.
    int header = f.group->HeaderHeight();
    EXPECT_EQ(f.filter->Top(), 0);
    EXPECT_EQ(f.second->Top(), 120);
    EXPECT_TRUE(f.edit->Widget()->isVisible());

    f.filter->Collapse();
    EXPECT_TRUE(f.filter->Collapsed());
    EXPECT_EQ(f.filter->Height(), header);
    EXPECT_EQ(f.second->Top(), header);
    EXPECT_FALSE(f.edit->Widget()->isVisible());

    f.filter->SetCollapsed(true); // no change, no event
    f.filter->Expand();
    // Expand brings back the 120 set before the fold, and the second panel moves down again with
    // it.
    EXPECT_EQ(f.filter->Height(), 120);
    EXPECT_EQ(f.second->Top(), 120);
    EXPECT_TRUE(f.edit->Widget()->isVisible());
    EXPECT_EQ(f.events.fired, (std::vector<std::string>{"collapse", "expand"}));
}

TEST(CategoryPanel, AClickOnTheHeaderFoldsAndUnfolds)
{
    PanelForm f;
    QTest::mouseClick(headerOf(f.filter), Qt::LeftButton);
    EXPECT_TRUE(f.filter->Collapsed());
    QTest::mouseClick(headerOf(f.filter), Qt::LeftButton);
    EXPECT_FALSE(f.filter->Collapsed());
    EXPECT_EQ(f.events.fired, (std::vector<std::string>{"collapse", "expand"}));
}

TEST(CategoryPanel, AHeightSetWhileFoldedIsTheHeightItOpensTo)
{
    PanelForm f;
    f.filter->Collapse();
    // While folded, a new height is kept for later and not applied: Height stays at the header's,
    // then Expand gives 150 instead of the earlier 120.
    f.filter->SetHeight(150);
    EXPECT_EQ(f.filter->Height(), f.group->HeaderHeight());
    f.filter->Expand();
    EXPECT_EQ(f.filter->Height(), 150);

    // A taller header keeps a folded panel at the header's height.
    f.filter->Collapse();
    f.group->SetHeaderHeight(30);
    EXPECT_EQ(f.filter->Height(), 30);
    EXPECT_EQ(f.second->Top(), 30);
}

TEST(CategoryPanel, CollapsedByNameFiresTheEventAsTheSettingsStoreSetsIt)
{
    PanelForm f;
    // The property is looked up by its name at run time, so a renamed or unpublished property
    // fails here and not in the compiler.
    rtl::SetPropValue(f.filter, u"Collapsed", rtl::Variant(true));
    EXPECT_EQ(f.events.fired, (std::vector<std::string>{"collapse"}));
    EXPECT_EQ(rtl::VarToStr(rtl::GetPropValue(f.filter, u"Caption")), u"Filter Criteria");
}

TEST(CategoryPanel, AnExceptionFromAHeaderClickReachesTheApplication)
{
    PanelForm f;
    auto* appEvents = new TApplicationEvents(f.form.get());
    appEvents->OnException = rtl::MakeClosure<&Events::Error>(&f.events);
    // Takes the place of the recording handler, so this fold logs an error and no "collapse".
    f.filter->OnCollapse = rtl::MakeClosure<&Events::Failing>(&f.events);
    QTest::mouseClick(headerOf(f.filter), Qt::LeftButton);
    EXPECT_EQ(f.events.errors, (std::vector<UnicodeString>{u"fold failed"}));
    // The exception does not undo the fold.
    EXPECT_TRUE(f.filter->Collapsed());
}

// A panel hears of its header and client area being added while it builds
// them; what it offers as its client area then must be nothing or a widget,
// never what the memory held before (an event filter upcasts it).
TEST(CategoryPanel, ItsClientAreaIsNoStalePointerWhileItIsBuilt)
{
    // ClientWidget is out of reach from outside the class. Naming it through a derived class
    // grants access, and the resulting member pointer still works on a plain TCategoryPanel, so no
    // Probe is ever created.
    struct Probe : TCategoryPanel {
        static QWidget* Client(const TCategoryPanel* panel) { return (panel->*&Probe::ClientWidget)(); }
    };
    alignas(TCategoryPanel) unsigned char storage[sizeof(TCategoryPanel)];
    // Fills the memory with a nonzero pattern, so a pointer member read before it is set shows up
    // as neither null nor a child widget. Memory that happened to be zero would hide the mistake.
    std::memset(storage, 0xbe, sizeof storage);
    // The address is needed before the object exists: the watch compares it with the control
    // behind each widget that gains a child.
    auto* panel = reinterpret_cast<TCategoryPanel*>(storage);

    struct Watch : QObject {
        void* panel;
        std::vector<QWidget*> clients;
        // Asks the panel for its client area at each child added to one of its widgets, that is in
        // the middle of the constructor. The answers are only stored here and judged once the
        // panel is complete.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::ChildAdded && widget && TControl::FromWidget(widget) == panel)
                clients.push_back(Probe::Client(static_cast<TCategoryPanel*>(panel)));
            // False lets the event go on to its receiver, so watching does not change how the
            // panel is built.
            return false;
        }
    } watch;
    watch.panel = panel;
    // Set on the application, because the widgets to be watched are created inside the constructor
    // and cannot be given a filter beforehand.
    qApp->installEventFilter(&watch);
    new (storage) TCategoryPanel(nullptr);
    qApp->removeEventFilter(&watch);

    // Without this the loop below would pass with nothing to check if no child event had been
    // seen.
    EXPECT_FALSE(watch.clients.empty());
    for (QWidget* client : watch.clients)
        EXPECT_TRUE(client == nullptr || panel->Widget()->children().contains(client)) << client;
    // The panel was built in a local array by placement new, so its destructor is called by hand
    // and the memory is not freed.
    panel->~TCategoryPanel();
}

TEST(CategoryPanel, TabReachesTheHeaderWhichFoldsWithSpaceAndEnter)
{
    KeyboardForm f;
    f.press(Qt::Key_Tab);
    EXPECT_EQ(f.focused(), headerOf(f.filter));
    // The panel starts folded, so the three keys open, fold and open it in turn, which is the
    // order the log must show.
    f.press(Qt::Key_Space);
    EXPECT_FALSE(f.filter->Collapsed());
    f.press(Qt::Key_Return);
    EXPECT_TRUE(f.filter->Collapsed());
    // Qt reports the keypad's Enter as a key of its own, apart from Return, so both are tried.
    f.press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(f.filter->Collapsed());
    EXPECT_EQ(f.events.fired, (std::vector<std::string>{"expand", "collapse", "expand"}));
    EXPECT_EQ(f.focused(), headerOf(f.filter));

    // Folded, Tab passes from the header over the hidden controls; a fold
    // that hides the focused control leaves the focus on the header.
    f.press(Qt::Key_Return);
    f.press(Qt::Key_Tab);
    EXPECT_EQ(f.focused(), headerOf(f.second));
    f.filter->Expand();
    f.mode->SetFocus();
    f.filter->Collapse();
    EXPECT_EQ(f.focused(), headerOf(f.filter));
}

TEST(CategoryPanel, AnAcceleratorOfAControlOnAFoldedPanelOpensItAndFocusesTheControl)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
        const char* focused; // "mode", "edit" or "before"
    };
    const Case cases[] = {
        {"the check box's letter", Qt::Key_M, Qt::AltModifier, true, "mode"},
        {"a label's letter gives its edit", Qt::Key_N, Qt::AltModifier, true, "edit"},
        {"a letter of no control", Qt::Key_X, Qt::AltModifier, false, "before"},
        {"the letter without Alt", Qt::Key_M, {}, false, "before"},
        {"the letter with Ctrl and Alt", Qt::Key_M, Qt::AltModifier | Qt::ControlModifier, false, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, since a letter that works leaves the panel open and moves the
        // focus.
        KeyboardForm f;
        // The table names its widgets as text because they do not exist until this case's form is
        // built; at() throws on a misspelt name.
        const std::map<std::string, QWidget*> widgets{
            {"mode", f.mode->Widget()}, {"edit", f.edit->Widget()}, {"before", f.before->Widget()}};
        f.press(c.key, c.modifiers);
        EXPECT_EQ(f.filter->Collapsed(), !c.opens);
        EXPECT_EQ(f.focused(), widgets.at(c.focused));
        // The letter opens; it does not also click.
        EXPECT_FALSE(f.mode->Checked());
    }
}
