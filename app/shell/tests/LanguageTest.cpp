// The French texts of the small windows: every entry reaches its control,
// switching back restores the English texts, each text shows whole, and
// every file dialog has a French title.
#include "shell/About.h"
#include "shell/AppendTimestamp.h"
#include "shell/AutoUpdate.h"
#include "shell/ChangeLog.h"
#include "shell/ExportForm.h"
#include "shell/Status.h"
#include "shell/WhichFiles.h"

#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/TypInfo.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

namespace {

using rtl::UnicodeString;

// An empty name stands for the form itself, which is how a table entry addresses the window's own
// properties. A name that no component has gives null, so the caller checks the result before
// reading a property from it.
rtl::TComponent* componentOf(rtl::TComponent* form, const char16_t* name)
{
    return *name ? form->FindComponent(name) : form;
}

// A text property; a list property (a radio group's Items) as its lines
// joined by '\n', the form the French table writes it in.
UnicodeString textOf(rtl::TComponent* component, const char16_t* property)
{
    if (UnicodeString(property) == u"Items")
        if (auto* group = dynamic_cast<vcl::TRadioGroup*>(component)) {
            // The separator goes before each line but the first, so items "A" and "B" give "A\nB"
            // with no newline at the end. An extra one would make the comparison with the French
            // table fail.
            UnicodeString lines;
            for (int k = 0; k < group->Items()->Count(); ++k)
                lines += (k ? u"\n" : u"") + group->Items()->Strings(k);
            return lines;
        }
    return rtl::GetStrProp(component, property);
}

// Every caption as wide as its text asks, inside the window.
void expectTextsWhole(vcl::TWinControl* parent)
{
    // Goes down through nested containers. Left is relative to the direct parent, so each level is
    // measured against its own parent's client width and not against the window's.
    for (int i = 0; i < parent->ControlCount(); ++i) {
        vcl::TControl* c = parent->Controls(i);
        SCOPED_TRACE(c->Name().ToUtf8());
        // Just these three kinds are asked for their preferred width. Other controls are held only
        // to the right edge below.
        if (dynamic_cast<vcl::TCheckBox*>(c) || dynamic_cast<vcl::TRadioGroup*>(c) || dynamic_cast<vcl::TButton*>(c)) {
            EXPECT_GE(c->Width(), c->PreferredWidth()) << c->Caption().ToUtf8();
        }
        EXPECT_LE(c->Left() + c->Width(), parent->ClientWidth());
        if (auto* inner = dynamic_cast<vcl::TWinControl*>(c))
            expectTextsWhole(inner);
    }
}

// A file dialog opened from a French window is titled in French.
void expectDialogsTitled(rtl::TComponent* form, std::span<const localizer::TFormText> french)
{
    // Walks the owned components and not the child controls, because a dialog is not a visual
    // control and has no place among the latter.
    for (int i = 0; i < form->ComponentCount(); ++i) {
        rtl::TComponent* c = form->Components(i);
        if (!dynamic_cast<vcl::TCommonDialog*>(c))
            continue;
        // An entry counts when both the component's name and the property Title match. What the
        // title says is compared later, once the language is French.
        const bool titled = std::any_of(french.begin(), french.end(), [&](const localizer::TFormText& text) {
            return c->Name() == text.Component && UnicodeString(text.Property) == u"Title";
        });
        EXPECT_TRUE(titled) << form->Name().ToUtf8() << "." << c->Name().ToUtf8();
    }
}

// The window is owned here, but the span only views its table of texts, so that table has to
// outlive the Window.
struct Window {
    std::unique_ptr<vcl::TForm> form;
    std::span<const localizer::TFormText> french;
};

TEST(LanguageTest, FrenchTextsReachEveryControlAndSwitchBack)
{
    std::vector<Window> windows;
    windows.push_back({std::make_unique<TFrmAbout>(nullptr), TFrmAbout::FrenchTexts()});
    windows.push_back({std::make_unique<TFrmChangeLog>(nullptr), TFrmChangeLog::FrenchTexts()});
    windows.push_back({std::make_unique<TFrmStatus>(nullptr), TFrmStatus::FrenchTexts()});
    windows.push_back({std::make_unique<TFrmAutoUpdate>(nullptr), TFrmAutoUpdate::FrenchTexts()});
    windows.push_back({std::make_unique<TFrmWhichFiles>(nullptr), TFrmWhichFiles::FrenchTexts()});
    windows.push_back({std::make_unique<TFrmExport>(nullptr), TFrmExport::FrenchTexts()});
    windows.push_back({std::make_unique<TFrmAppendTimestamp>(nullptr), TFrmAppendTimestamp::FrenchTexts()});

    localizer::TKLocalizerOnFly loc(nullptr);
    // Holds the texts from before any switch, one per table entry, in the order of windows and
    // then of entries. The last loop reads them back with a running index, so both loops must keep
    // the same order.
    std::vector<UnicodeString> english;
    for (auto& w : windows) {
        expectDialogsTitled(w.form.get(), w.french);
        loc.AddFormTexts(w.form->ClassName(), w.french);
        loc.RegisterForm(w.form.get());
        for (const auto& text : w.french) {
            rtl::TComponent* component = componentOf(w.form.get(), text.Component);
            // Stops the test at an entry whose name matches no component. The later loops rely on
            // this and pass the result of componentOf on unchecked.
            ASSERT_NE(component, nullptr) << w.form->Name().ToUtf8() << "." << UnicodeString(text.Component).ToUtf8();
            english.push_back(textOf(component, text.Property));
        }
    }

    loc.SetLanguage(localizer::lgFrench);
    for (auto& w : windows)
        for (const auto& text : w.french)
            EXPECT_EQ(textOf(componentOf(w.form.get(), text.Component), text.Property), text.Text);

    // The widths are measured in both languages, because a control that fits its English text may
    // be too narrow for the French one.
    loc.SetLanguage(localizer::lgEnglish);
    for (auto& w : windows)
        expectTextsWhole(w.form.get());
    loc.SetLanguage(localizer::lgFrench);
    for (auto& w : windows)
        expectTextsWhole(w.form.get());

    // Coming back from French must give the very texts collected at the start, including those of
    // the radio groups' items.
    loc.SetLanguage(localizer::lgEnglish);
    size_t i = 0;
    for (auto& w : windows)
        for (const auto& text : w.french)
            EXPECT_EQ(textOf(componentOf(w.form.get(), text.Component), text.Property), english[i++]);
}

} // namespace
