// The binder on real controls: edits, memos and check boxes of the VCL.
#include "config/kruManagedConfigBinder.h"

#include "rtl/StringList.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

// Follows one set of values from the configuration to the controls, through user-like edits and
// back, then destroys the controls while the binder still lives.
TEST(ConfigBinderControls, BindsEditMemoAndCheckBox)
{
    TKRUManagedConfig config;
    auto section = config.AddSection(u"S", u"");
    section->DefineItem(u"Name", u"Name", new TKRUConfigString(u"S", u"Name", u"guest", u""));
    TKRUStringList notes;
    notes->Add(u"first line");
    notes->Add(u"second");
    section->DefineItem(u"Notes", u"Notes", new TKRUConfigStringList(u"S", u"Notes", notes, u""));
    section->DefineItem(u"Enabled", u"Enabled", new TKRUConfigBool(u"S", u"Enabled", true, u""));

    auto form = std::make_unique<vcl::TForm>(nullptr);
    auto* edit = new vcl::TEdit(form.get());
    auto* memo = new vcl::TMemo(form.get());
    auto* check = new vcl::TCheckBox(form.get());
    // A memo needs a parent window before its lines can be used, so each control gets the form as
    // parent as well as owner.
    for (vcl::TControl* control : std::initializer_list<vcl::TControl*>{edit, memo, check})
        control->SetParent(form.get());
    // The name is set because the exception for a second binding quotes it.
    edit->SetName(u"userEdit");

    // Declared after the configuration, so it is destroyed before the configuration it points to.
    TKRUManagedConfigBinder binder;
    binder.SetManagedConfig(&config);
    binder.BindControl(u"Name", bdtString, edit, u"Text", false);
    binder.BindControl(u"Notes", bdtStringList, memo, u"Lines", false);
    binder.BindControl(u"Enabled", bdtBool, check, u"Checked", false);
    try {
        // Even an identical second binding of the same control must be refused.
        binder.BindControl(u"Name", bdtString, edit, u"Text", false);
        ADD_FAILURE() << "bound twice";
    } catch (const EKRUControlIsAlreadyBound& e) {
        EXPECT_EQ(e.Message, UnicodeString(u"Control is already bound : 'userEdit'"));
    }

    // WriteBindings carries values from the configuration to the controls; ReadBindings, further
    // down, carries them back.
    binder.WriteBindings();
    EXPECT_EQ(edit->Text(), UnicodeString(u"guest"));
    EXPECT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(memo->Lines()->Strings(0), UnicodeString(u"first line"));
    EXPECT_TRUE(check->Checked());

    // Each edit differs from the value just written, so the checks after ReadBindings can't pass
    // on old data.
    edit->SetTextValue(u"admin");
    memo->Lines()->Add(u"third");
    check->SetChecked(false);
    binder.ReadBindings();
    EXPECT_EQ(config.GetValue<UnicodeString>(u"Name"), UnicodeString(u"admin"));
    EXPECT_EQ(config.GetValue<TKRUStringList>(u"Notes")->Count(), 3);
    EXPECT_FALSE(config.GetValue<bool>(u"Enabled"));

    // The form frees its controls: their bindings go with them.
    form.reset();
    EXPECT_FALSE(binder.IsBound(edit));
    // With the controls gone this must do nothing; a binding left behind would reach a destroyed
    // control.
    binder.WriteBindings();
}

} // namespace
