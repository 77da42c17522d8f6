// The French texts of the small windows: every entry reaches its control,
// and switching back restores the English texts.
#include "shell/About.h"
#include "shell/AutoUpdate.h"
#include "shell/ChangeLog.h"
#include "shell/Status.h"

#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

namespace {

using rtl::UnicodeString;

rtl::TComponent* componentOf(rtl::TComponent* form, const char16_t* name)
{
    return *name ? form->FindComponent(name) : form;
}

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

    localizer::TKLocalizerOnFly loc(nullptr);
    std::vector<UnicodeString> english;
    for (auto& w : windows) {
        loc.AddFormTexts(w.form->ClassName(), w.french);
        loc.RegisterForm(w.form.get());
        for (const auto& text : w.french) {
            rtl::TComponent* component = componentOf(w.form.get(), text.Component);
            ASSERT_NE(component, nullptr) << w.form->Name().ToUtf8() << "." << UnicodeString(text.Component).ToUtf8();
            english.push_back(rtl::GetStrProp(component, text.Property));
        }
    }

    loc.SetLanguage(localizer::lgFrench);
    for (auto& w : windows)
        for (const auto& text : w.french)
            EXPECT_EQ(rtl::GetStrProp(componentOf(w.form.get(), text.Component), text.Property), text.Text);

    loc.SetLanguage(localizer::lgEnglish);
    size_t i = 0;
    for (auto& w : windows)
        for (const auto& text : w.french)
            EXPECT_EQ(rtl::GetStrProp(componentOf(w.form.get(), text.Component), text.Property), english[i++]);
}

} // namespace
