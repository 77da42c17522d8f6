/*
 * Ties configuration items to published properties of components and moves values both ways:
 * WriteBindings goes from the configuration to the controls, ReadBindings from the controls to the
 * configuration. A small edit control declared here offers a property for each data kind the
 * binder handles in these tests. The binder needs SetManagedConfig before its other calls. Either
 * side may be destroyed first, the control or the binder, and both orders are exercised.
 */
#include "config/kruManagedConfigBinder.h"

#include "ConfigTesting.h"

#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Nkruaf;
using configtest::ListOf;
using configtest::MessageOf;
using rtl::UnicodeString;

namespace bindertest {

// Named as the visual control base, which the binder recognises by name.
class TControl : public rtl::TComponent {
    RTL_CLASS(TControl, rtl::TComponent)
public:
    explicit TControl(rtl::TComponent* owner) : TComponent(owner) {}
};

class TFakeEdit : public TControl {
    RTL_CLASS(TFakeEdit, TControl)
public:
    explicit TFakeEdit(rtl::TComponent* owner) : TControl(owner) {}

    UnicodeString Text;
    rtl::TStringList lines;
    bool Checked = false;
    int Number = 0;
    double Ratio = 0;
    rtl::TDateTime Stamp;
    // Runs when Text is set, as an OnChange handler would.
    std::function<void()> onText;

private:
    void SetText(const UnicodeString& value)
    {
        Text = value;
        if (onText)
            onText();
    }
    // The cast lets a const getter hand out the live list, so changes made through the pointer
    // reach the control.
    rtl::TStrings* GetLines() const { return const_cast<rtl::TStringList*>(&lines); }
    // Assign copies the strings, so the control never shares a list with the caller.
    void SetLines(rtl::TStrings* value) { lines.Assign(value); }
};

// Has a Text property but does not derive from TControl, which makes the binder name it by its
// class in messages.
class TPlainComponent : public rtl::TComponent {
    RTL_CLASS(TPlainComponent, rtl::TComponent)
public:
    explicit TPlainComponent(rtl::TComponent* owner) : TComponent(owner) {}
    UnicodeString Text;
};

RTL_IMPLEMENT_CLASS(TControl, "Controls")

RTL_PUBLISHED(TFakeEdit, "StdCtrls")
{
    // A write through the property runs SetText and so onText, while a test that assigns the field
    // directly does not trigger the callback.
    p.Property("Text", &TFakeEdit::Text, &TFakeEdit::SetText);
    p.Property("Lines", &TFakeEdit::GetLines, &TFakeEdit::SetLines);
    p.Property("Checked", &TFakeEdit::Checked, &TFakeEdit::Checked);
    p.Property("Number", &TFakeEdit::Number, &TFakeEdit::Number);
    p.Property("Ratio", &TFakeEdit::Ratio, &TFakeEdit::Ratio);
    p.Property("Stamp", &TFakeEdit::Stamp, &TFakeEdit::Stamp);
}

RTL_PUBLISHED(TPlainComponent, "Classes")
{
    p.Property("Text", &TPlainComponent::Text, &TPlainComponent::Text);
}

} // namespace bindertest

namespace {

using bindertest::TFakeEdit;
using bindertest::TPlainComponent;

class BinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each item has a different data type, and its default is what WriteBindings shows until a
        // test changes the value.
        auto s = config_.AddSection(u"S", u"");
        s->DefineItem(u"Name", u"Name", new TKRUConfigString(u"S", u"Name", u"guest", u""));
        s->DefineItem(u"Notes", u"Notes", new TKRUConfigStringList(u"S", u"Notes", ListOf({u"a", u"b c"}), u""));
        s->DefineItem(u"Enabled", u"Enabled", new TKRUConfigBool(u"S", u"Enabled", true, u""));
        s->DefineItem(u"Count", u"Count", new TKRUConfigInt(u"S", u"Count", 3, u""));
        s->DefineItem(u"Ratio", u"Ratio", new TKRUConfigDouble(u"S", u"Ratio", 0.25, u""));
        s->DefineItem(u"Stamp", u"Stamp", new TKRUConfigDateTime(u"S", u"Stamp", rtl::TDateTime(45000.5), u""));
        edit_->SetName(u"edit1");
        binder_.SetManagedConfig(&config_);
    }

    // Members are destroyed in reverse order, so the binder goes first, then the control, and the
    // configuration last.
    TKRUManagedConfig config_;
    std::unique_ptr<TFakeEdit> edit_ = std::make_unique<TFakeEdit>(nullptr);
    TKRUManagedConfigBinder binder_;
};

TEST_F(BinderTest, ErrorsNameTheControlAndChangeNothing)
{
    TKRUManagedConfigBinder unset;
    const UnicodeString noAssociation = u"TKRUManagedConfigBinder is not associated to a TKRUManagedConfig";
    // Even IsBound raises without a configuration instead of answering false.
    for (const std::function<void()>& call : std::initializer_list<std::function<void()>>{
             [&] { unset.BindControl(u"Name", bdtString, edit_.get(), u"Text", false); },
             [&] { unset.UnbindControl(edit_.get()); }, [&] { unset.IsBound(edit_.get()); },
             [&] { unset.ReadBindings(); }, [&] { unset.WriteBindings(); }})
        EXPECT_EQ(MessageOf<EKRUException>(call), noAssociation);

    TPlainComponent plain(nullptr);
    plain.SetName(u"plain1");
    binder_.BindControl(u"Name", bdtString, edit_.get(), u"Text", false);
    // One item may feed several controls: edit1 and plain1 are both bound to Name. The limit is
    // one binding per control, as the cases below show.
    binder_.BindControl(u"Name", bdtString, &plain, u"Text", false);
    TFakeEdit other(nullptr);
    other.SetName(u"other");
    struct Case {
        const char* what;
        std::function<void()> call;
        const char16_t* message;
    };
    // A bound control is reported by its Name, a plain component by its class although it is
    // called plain1, and a missing property by the control's class. Kinds 0 and 7 are refused at
    // binding time, as is a null control.
    const Case cases[] = {
        {"property", [&] { binder_.BindControl(u"Name", bdtString, &other, u"Nope", false); },
         u"Property 'Nope' does not exist for control 'TFakeEdit'"},
        {"identifier", [&] { binder_.BindControl(u"Nope", bdtString, &other, u"Text", false); },
         u"Identifier does not exist : 'Nope'"},
        {"bound control", [&] { binder_.BindControl(u"Name", bdtString, edit_.get(), u"Text", false); },
         u"Control is already bound : 'edit1'"},
        {"bound component", [&] { binder_.BindControl(u"Name", bdtString, &plain, u"Text", false); },
         u"Control is already bound : 'TPlainComponent'"},
        {"not bound", [&] { binder_.UnbindControl(&other); }, u"Control is not bound : 'other'"},
        {"kind 0", [&] { binder_.BindControl(u"Name", TKRUBinderDataType(0), &other, u"Text", false); },
         u"Invalid Parameter"},
        {"kind 7", [&] { binder_.BindControl(u"Name", TKRUBinderDataType(7), &other, u"Text", false); },
         u"Invalid Parameter"},
        {"no control", [&] { binder_.BindControl(u"Name", bdtString, nullptr, u"Text", false); },
         u"Invalid Parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MessageOf<EKRUException>(c.call), UnicodeString(c.message));
    }
    // All the failed binds aimed at this control, so false shows that none left a binding behind.
    // Unbinding plain then leaves edit1 bound, though both share an item.
    EXPECT_FALSE(binder_.IsBound(&other));
    binder_.UnbindControl(&plain);
    EXPECT_FALSE(binder_.IsBound(&plain));
    EXPECT_TRUE(binder_.IsBound(edit_.get()));
}

TEST_F(BinderTest, WritesValuesIntoPropertiesAndReadsThemBack)
{
    // These controls die at the end of the test body, before binder_ does, so the test also relies
    // on destroyed controls being dropped.
    TFakeEdit lines(nullptr), check(nullptr), count(nullptr), ratio(nullptr), stamp(nullptr);
    binder_.BindControl(u"Name", bdtString, edit_.get(), u"Text", false);
    binder_.BindControl(u"Notes", bdtStringList, &lines, u"Lines", false);
    binder_.BindControl(u"Enabled", bdtBool, &check, u"Checked", false);
    binder_.BindControl(u"Count", bdtInt, &count, u"Number", false);
    binder_.BindControl(u"Ratio", bdtDouble, &ratio, u"Ratio", false);
    binder_.BindControl(u"Stamp", bdtDateTime, &stamp, u"Stamp", false);
    binder_.WriteBindings();
    EXPECT_EQ(edit_->Text, UnicodeString(u"guest"));
    EXPECT_EQ(lines.lines.CommaText(), UnicodeString(u"a,\"b c\""));
    EXPECT_TRUE(check.Checked);
    EXPECT_EQ(count.Number, 3);
    EXPECT_EQ(ratio.Ratio, 0.25);
    EXPECT_EQ(stamp.Stamp.Val, 45000.5);

    // The added line changes the control's list alone; the item gets it only through ReadBindings
    // below.
    lines.lines.Add(u"d");
    EXPECT_EQ(config_.GetValue<TKRUStringList>(u"Notes"), ListOf({u"a", u"b c"})) << "the item keeps its own list";

    edit_->Text = u"admin";
    check.Checked = false;
    count.Number = -4;
    ratio.Ratio = 1.5;
    stamp.Stamp = rtl::TDateTime(1.0);
    binder_.ReadBindings();
    EXPECT_EQ(config_.GetValue<UnicodeString>(u"Name"), UnicodeString(u"admin"));
    EXPECT_EQ(config_.GetValue<TKRUStringList>(u"Notes"), ListOf({u"a", u"b c", u"d"}));
    EXPECT_FALSE(config_.GetValue<bool>(u"Enabled"));
    EXPECT_EQ(config_.GetValue<int>(u"Count"), -4);
    EXPECT_EQ(config_.GetValue<double>(u"Ratio"), 1.5);
    EXPECT_EQ(config_.GetValue<rtl::TDateTime>(u"Stamp").Val, 1.0);
}

TEST_F(BinderTest, SkipOnReadOnlyShows)
{
    // The last argument set to true blocks one direction: the control still receives "guest", but
    // its "changed" is not taken back.
    binder_.BindControl(u"Name", bdtString, edit_.get(), u"Text", true);
    binder_.WriteBindings();
    EXPECT_EQ(edit_->Text, UnicodeString(u"guest"));
    edit_->Text = u"changed";
    binder_.ReadBindings();
    EXPECT_EQ(config_.GetValue<UnicodeString>(u"Name"), UnicodeString(u"guest"));
}

TEST_F(BinderTest, AKindThatDoesNotFitRaisesWhenTheValueMoves)
{
    // Binding an integer item as a string is accepted here; the mismatch shows up when a value
    // moves, in either direction.
    binder_.BindControl(u"Count", bdtString, edit_.get(), u"Text", false);
    const UnicodeString cannotCast = u"Unable to cast to the required type for item/identifier : 'Count'";
    EXPECT_EQ(MessageOf<EKRUConfigUnableToCast>([&] { binder_.WriteBindings(); }), cannotCast);
    EXPECT_EQ(MessageOf<EKRUConfigUnableToCast>([&] { binder_.ReadBindings(); }), cannotCast);
}

TEST_F(BinderTest, ADestroyedControlIsDropped)
{
    auto doomed = std::make_unique<TFakeEdit>(nullptr);
    // Kept only as a key for the lookup below, since the object is gone by then.
    rtl::TObject* const address = doomed.get();
    binder_.BindControl(u"Name", bdtString, doomed.get(), u"Text", false);
    binder_.BindControl(u"Count", bdtInt, edit_.get(), u"Number", false);
    doomed.reset();
    EXPECT_FALSE(binder_.IsBound(address));
    binder_.WriteBindings();
    EXPECT_EQ(edit_->Number, 3);

    // A control destroyed by another's property writer during the walk.
    auto first = std::make_unique<TFakeEdit>(nullptr);
    auto second = std::make_unique<TFakeEdit>(nullptr);
    // Ordering the two by address means that a walk in address order reaches low first, with the
    // other binding still ahead. high refers to the owning pointer itself, so that resetting it
    // destroys the control.
    TFakeEdit* low = first.get() < second.get() ? first.get() : second.get();
    std::unique_ptr<TFakeEdit>& high = first.get() < second.get() ? second : first;
    binder_.BindControl(u"Name", bdtString, low, u"Text", false);
    binder_.BindControl(u"Ratio", bdtDouble, high.get(), u"Ratio", false);
    // Runs inside WriteBindings, when low receives its text, so the walk must cope with a binding
    // that disappears under it.
    low->onText = [&] { high.reset(); };
    binder_.WriteBindings();
    EXPECT_EQ(low->Text, UnicodeString(u"guest"));

    // A binder that goes first leaves its controls nothing to call.
    {
        // The limit of one binding holds per binder, as low is still bound in binder_ too.
        TKRUManagedConfigBinder shortLived;
        shortLived.SetManagedConfig(&config_);
        shortLived.BindControl(u"Name", bdtString, low, u"Text", false);
    }
    // One of the two pointers is already empty after the callback. The other destroys low, which
    // must not call the binder whose scope has ended.
    first.reset();
    second.reset();
}

} // namespace
