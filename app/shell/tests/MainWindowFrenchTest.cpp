// The main window switched to French through its language menu and back:
// every caption, hint, item and column title it shows follows the language,
// and English comes back whole.
#include "MainFormFixture.h"

#include "shell/AppendTimestamp.h"
#include "shell/ExportForm.h"
#include "shell/PlatformFrench.h"
#include "shell/Preferences.h"
#include "shell/ShellMessages.h"

#include "catalogue/PrjconstFrench.h"
#include "testsupport/FileOwner.h"
#include "packs/editors/cxMRUEdit.h"
#include "packs/grid/wwDBGrid.h"
#include "packs/grid/wwDBNavigator.h"
#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace shelltest;
using rtl::UnicodeString;

namespace {

// Whether the control shows when the window does.
bool shownIn(vcl::TForm& window, vcl::TControl* control)
{
    for (; control && control != &window; control = control->Parent())
        if (!control->Visible())
            return false;
    return true;
}

// The texts the window shows, by where they stand.
std::map<std::string, UnicodeString> shownTexts(TFrmMain& form)
{
    std::map<std::string, UnicodeString> texts;
    auto add = [&](const std::string& where, const UnicodeString& text) {
        if (!text.IsEmpty() && text != u"-")
            texts[where] = text;
    };
    const rtl::TTypeKinds stringKinds = rtl::TTypeKinds() << rtl::tkUString << rtl::tkString << rtl::tkWString;
    for (int i = 0; i < form.ComponentCount(); ++i) {
        rtl::TComponent* component = form.Components(i);
        auto* control = dynamic_cast<vcl::TControl*>(component);
        auto* item = dynamic_cast<vcl::TMenuItem*>(component);
        if ((control && !shownIn(form, control)) || (item && !item->Visible()))
            continue;
        const std::string name = component->Name().IsEmpty() ? "#" + std::to_string(i) : component->Name().ToUtf8();
        for (const char16_t* property : {u"Caption", u"Hint", u"TextHint"})
            if (rtl::PPropInfo prop = rtl::GetPropInfo(component, property, stringKinds))
                add(name + "." + UnicodeString(property).ToUtf8(), rtl::GetStrProp(component, prop));
        if (auto* group = dynamic_cast<vcl::TRadioGroup*>(component))
            for (int k = 0; k < group->Items()->Count(); ++k)
                add(name + ".Items" + std::to_string(k), group->Items()->Strings(k));
    }
    for (int k = 0; k < form.ActionToolBar1->Items()->Count(); ++k) {
        vcl::TActionClientItem* tool = form.ActionToolBar1->Items()->Items(k);
        if (tool->Visible() && !tool->Separator())
            add("tool" + std::to_string(k), tool->Caption());
    }
    for (int b = grid::nbFirst; b <= grid::nbLast; ++b)
        add("navigator" + std::to_string(b), form.wwDBNavigator3->ButtonHint(grid::TNavigateBtn(b)));
    for (int k = 0; k < form.StatusBar->Panels()->Count(); ++k)
        add("status" + std::to_string(k), form.StatusBar->Panels()->Items(k)->Text());
    memtable::TFields* fields = form.MTblCall->Fields();
    for (int k = 0; k < fields->Count(); ++k)
        if ((*fields)[k]->Visible())
            add("column " + (*fields)[k]->FieldName().ToUtf8(), (*fields)[k]->DisplayLabel());
    return texts;
}

// Texts that are the same in both languages.
const std::set<UnicodeString> sameInBoth = {
    u"Ringsift", u"ActSearch", u"&12/24", u"&Volume", u"DTMF", u"Notes", u"ALL", u"&English", u"&French",
};

bool languageNeutral(const UnicodeString& text)
{
    // Numbers and times: "-", "0:00:00 / 0:00:00", "(13:30:00)".
    bool letters = false;
    for (int i = 1; i <= text.Length(); ++i)
        letters = letters || (text[i] >= u'a' && text[i] <= u'z');
    return !letters || sameInBoth.count(text) > 0;
}

// The letter a caption's '&' marks, in lower case; 0 for none ("&&" is a
// plain '&').
char16_t acceleratorOf(const UnicodeString& caption)
{
    const std::u16string_view text = caption.view();
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'&' && text[++i] != u'&')
            return text[i] >= u'A' && text[i] <= u'Z' ? char16_t(text[i] - u'A' + u'a') : text[i];
    return 0;
}

// A letter every keyboard types as it is, without a dead key or AltGr, so
// that Alt reaches it: a-z or 0-9.
bool plainKey(char16_t letter)
{
    return (letter >= u'a' && letter <= u'z') || (letter >= u'0' && letter <= u'9');
}

// A control that answers Alt and a letter, by its caption.
struct Lettered {
    UnicodeString caption;
    rtl::TComponent* component; // the control or tool bar; the menu bar's menu
};

bool shownOnItsBar(vcl::TActionClientItem* tool)
{
    auto* action = dynamic_cast<vcl::TCustomAction*>(tool->Action());
    return tool->Visible() && !tool->Separator() && (!action || action->Visible());
}

// What answers Alt and a letter in the window: the menu bar's menus, the
// shown items of its tool bars and its shown controls whose caption (or a
// radio group's item) marks a letter, labels among them.
std::vector<Lettered> letteredCaptions(vcl::TForm& window)
{
    std::vector<Lettered> lettered;
    const rtl::TTypeKinds stringKinds = rtl::TTypeKinds() << rtl::tkUString << rtl::tkString << rtl::tkWString;
    if (vcl::TMainMenu* bar = window.Menu())
        for (int m = 0; m < bar->Items()->Count(); ++m)
            if (vcl::TMenuItem* menu = bar->Items()->Items(m); menu->Visible() && acceleratorOf(menu->Caption()))
                lettered.push_back({menu->Caption(), menu});
    for (int i = 0; i < window.ComponentCount(); ++i) {
        rtl::TComponent* component = window.Components(i);
        auto* control = dynamic_cast<vcl::TControl*>(component);
        if (!control || !shownIn(window, control))
            continue;
        if (auto* bar = dynamic_cast<vcl::TActionToolBar*>(control))
            for (int k = 0; k < bar->Items()->Count(); ++k)
                if (vcl::TActionClientItem* tool = bar->Items()->Items(k);
                    shownOnItsBar(tool) && acceleratorOf(tool->Caption()))
                    lettered.push_back({tool->Caption(), bar});
        if (auto* label = dynamic_cast<vcl::TLabel*>(control); label && !label->ShowAccelChar())
            continue;
        if (rtl::PPropInfo prop = rtl::GetPropInfo(component, u"Caption", stringKinds))
            if (const UnicodeString caption = rtl::GetStrProp(component, prop); acceleratorOf(caption))
                lettered.push_back({caption, component});
        if (auto* group = dynamic_cast<vcl::TRadioGroup*>(control))
            for (int k = 0; k < group->Items()->Count(); ++k)
                if (acceleratorOf(group->Items()->Strings(k)))
                    lettered.push_back({group->Items()->Strings(k), group});
    }
    return lettered;
}

// Every item of the menu and of its sub-menus has a plain key of its own in
// its menu, hidden items too: they show when their command can run.
void expectALetterForEveryItem(vcl::TMenuItem* menu)
{
    std::map<char16_t, UnicodeString> items;
    for (int i = 0; i < menu->Count(); ++i) {
        vcl::TMenuItem* item = menu->Items(i);
        const UnicodeString caption = item->Caption();
        if (caption == u"-")
            continue;
        const char16_t letter = acceleratorOf(caption);
        EXPECT_TRUE(plainKey(letter)) << caption.ToUtf8() << " is reached by no plain key";
        if (letter) {
            EXPECT_TRUE(items.emplace(letter, caption).second)
                << caption.ToUtf8() << " shares its letter with " << items[letter].ToUtf8();
        }
        expectALetterForEveryItem(item);
    }
}

// Alt and a letter reach one thing: no two menus, controls or tool bar
// items of the window share a letter; a label's letter goes to a field
// shown beside it. Each letter is a plain key. Every item of its menus and
// pop-up menus has a letter of its own.
void expectALetterForEach(vcl::TForm& window)
{
    SCOPED_TRACE(window.Name().ToUtf8());
    std::map<char16_t, UnicodeString> taken;
    for (const Lettered& control : letteredCaptions(window)) {
        const char16_t letter = acceleratorOf(control.caption);
        EXPECT_TRUE(plainKey(letter)) << control.caption.ToUtf8() << " is reached by no plain key";
        EXPECT_TRUE(taken.emplace(letter, control.caption).second)
            << control.caption.ToUtf8() << " shares its letter with " << taken[letter].ToUtf8();
        if (auto* label = dynamic_cast<vcl::TLabel*>(control.component)) {
            EXPECT_TRUE(label->FocusControl() && shownIn(window, label->FocusControl()))
                << control.caption.ToUtf8() << " gives its letter to no field";
        }
    }
    if (vcl::TMainMenu* bar = window.Menu())
        for (int m = 0; m < bar->Items()->Count(); ++m)
            expectALetterForEveryItem(bar->Items()->Items(m));
    for (int i = 0; i < window.ComponentCount(); ++i)
        if (auto* popup = dynamic_cast<vcl::TPopupMenu*>(window.Components(i)))
            expectALetterForEveryItem(popup->Items());
}

// Every shown control of the window that takes the keyboard is reached by a
// letter: its own caption's (a radio group's goes to its checked item) or
// that of a label given it; but those reached by Tab from the control
// whose caption names them.
void expectEveryControlLettered(vcl::TForm& window, const std::set<rtl::TComponent*>& reachedByTab = {})
{
    SCOPED_TRACE(window.Name().ToUtf8());
    std::set<rtl::TComponent*> reached;
    for (const Lettered& control : letteredCaptions(window)) {
        auto* label = dynamic_cast<vcl::TLabel*>(control.component);
        reached.insert(label ? label->FocusControl() : control.component);
    }
    for (int i = 0; i < window.ComponentCount(); ++i) {
        rtl::TComponent* component = window.Components(i);
        const bool takesKeys = dynamic_cast<vcl::TButton*>(component) || dynamic_cast<vcl::TCheckBox*>(component)
                            || dynamic_cast<vcl::TRadioGroup*>(component) || dynamic_cast<vcl::TEdit*>(component)
                            || dynamic_cast<editors::TcxMRUEdit*>(component)
                            || dynamic_cast<vcl::TSpinEdit*>(component);
        if (takesKeys && shownIn(window, static_cast<vcl::TControl*>(component)) && !reachedByTab.count(component)) {
            EXPECT_EQ(reached.count(component), 1u) << component->Name().ToUtf8() << " has no letter";
        }
    }
}

class MainWindowFrench : public MainFormTest {
protected:
    MainWindowFrench() : localizer(nullptr)
    {
        localizer.AddResStrings(Prjconst::FrenchResStrings());
        localizer.AddResStrings(PlatformFrenchTexts());
        localizer.AddResStrings(ShellMessagesFrench());
        localizer.AddFormTexts(u"TFrmMain", TFrmMain::FrenchTexts());
        localizer.AddFormTexts(u"TFrmPreferences", TFrmPreferences::FrenchTexts());
        localizer.AddFormTexts(u"TFrmAppendTimestamp", TFrmAppendTimestamp::FrenchTexts());
        localizer.AddFormTexts(u"TFrmExport", TFrmExport::FrenchTexts());
        localizer.InitReg(u"Software\\Vornak, Inc.\\Ringsift");
        Localizer = &localizer;
    }
    ~MainWindowFrench() override
    {
        form.reset();
        Localizer = nullptr;
    }

    void startAndSearch()
    {
        recordings.AddRecordings("Line1", 3);
        start();
        localizer.RegisterForm(form.get());
        searchDay(2026, 12, 16);
        form->ActSearch->Execute();
        ASSERT_GT(form->ListedRows, 0);
    }

    void choose(localizer::TLanguage language) { form->Language1->Items(int(language))->Click(); }

    localizer::TKLocalizerOnFly localizer;
};

TEST_F(MainWindowFrench, EveryShownTextFollowsTheLanguageBothWays)
{
    startAndSearch();
    const auto english = shownTexts(*form);
    ASSERT_GT(english.size(), 60u);

    choose(localizer::lgFrench);
    const auto french = shownTexts(*form);
    for (const auto& [where, text] : english) {
        SCOPED_TRACE(where);
        ASSERT_EQ(french.count(where), 1u);
        if (!languageNeutral(text)) {
            EXPECT_NE(french.at(where), text) << text.ToUtf8();
        }
    }
    // A few texts as the French table gives them, accents included.
    const std::pair<const char*, const char16_t*> samples[] = {
        {"MnuFile.Caption", u"&Fichier"},
        {"Language1.Caption", u"La&ngue"},
        {"BtnStart.Caption", u"&Rechercher"},
        {"RgpApplyTime.Items1", u"Chaque jour"},
        {"tool3", u"M&ode fichier"},
        {"navigator0", u"Aller au premier enregistrement"},
        {"column TimeStamp", u"Jour / Heure"},
        {"column Length", u"Durée"},
        {"LblFilterRecordCount.Caption", u"(3 enregistrements)"},
        {"LblLinesFound.Caption", u"1 lignes (avec enregistrements) trouvées"},
    };
    for (const auto& [where, text] : samples)
        EXPECT_EQ(french.at(where), text) << where;
    EXPECT_EQ(french.at("status0").SubString(1, 38), u"Terminé : 3 enregistrements trouvés en") << french.at("status0").ToUtf8();
    // The refresh button's hint, written at idle time, whether the period
    // still runs or not.
    for (double now : {0.0, 1e6}) {
        setNow(rtl::TDateTime(now));
        bool done = false;
        form->ApplicationEvents1Idle(nullptr, done);
        EXPECT_GT(form->BtnRefreshSearch->Hint().Pos(u"recherche"), 0) << form->BtnRefreshSearch->Hint().ToUtf8();
    }

    choose(localizer::lgEnglish);
    EXPECT_EQ(shownTexts(*form), english);
}

// Before a search has counted the lines, the lines label says nothing, in
// either language, and the status bar is ready in the language shown.
TEST_F(MainWindowFrench, BeforeTheFirstSearchNothingIsCounted)
{
    recordings.AddRecordings("Line1", 3);
    start();
    localizer.RegisterForm(form.get());
    EXPECT_EQ(form->CLBLines->Items()->Count(), 1);
    EXPECT_EQ(form->LblLinesFound->Caption(), u"");
    EXPECT_EQ(form->StatusBar->Panels()->Items(0)->Text(), u"Ready");
    choose(localizer::lgFrench);
    EXPECT_EQ(form->LblLinesFound->Caption(), u"");
    EXPECT_EQ(form->StatusBar->Panels()->Items(0)->Text(), u"Prêt");
    choose(localizer::lgEnglish);
    EXPECT_EQ(form->LblLinesFound->Caption(), u"");
    EXPECT_EQ(form->StatusBar->Panels()->Items(0)->Text(), u"Ready");
}

// The count of the folders a search could not read is said in the language
// shown too.
TEST_F(MainWindowFrench, TheUnreadFoldersFollowTheLanguage)
{
    recordings.AddRecordings("Line1", 2);
    recordings.AddRecordings("Line2", 4);
    start();
    localizer.RegisterForm(form.get());
    searchDay(2026, 12, 16);
    const std::filesystem::path closed = recordings.root() / "Line2" / "20261216";
    std::filesystem::permissions(closed, std::filesystem::perms::none, std::filesystem::perm_options::replace);
    {
        const testsupport::PermissionBitsHold hold;
        form->ActSearch->Execute();
    }
    std::filesystem::permissions(closed, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    const auto status = [&] { return form->StatusBar->Panels()->Items(0)->Text(); };
    choose(localizer::lgFrench);
    EXPECT_GT(status().Pos(u" enregistrements trouvés en "), 0) << status().ToUtf8();
    EXPECT_GT(status().Pos(u"; 1 dossier n'a pas pu être lu"), 0) << status().ToUtf8();
    choose(localizer::lgEnglish);
    EXPECT_GT(status().Pos(u"; 1 folder could not be read"), 0) << status().ToUtf8();
}

// The language menu: its caption, and radio items of which the chosen
// language is the one checked.
TEST_F(MainWindowFrench, TheLanguageMenuHasACaptionAndRadioItems)
{
    startAndSearch();
    EXPECT_EQ(form->Language1->Caption(), u"La&nguage");
    ASSERT_EQ(form->Language1->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(form->Language1->Items(i)->RadioItem());
        EXPECT_EQ(form->Language1->Items(i)->Checked(), i == 0);
    }
    choose(localizer::lgFrench);
    EXPECT_FALSE(form->Language1->Items(0)->Checked());
    EXPECT_TRUE(form->Language1->Items(1)->Checked());
}

// Each window gives every letter to one control, in either language: the
// main window (as with two stored folders and two output devices),
// Preferences, the concatenation and the export. Every menu, menu item,
// pop-up menu item, push button and check box of the main window has a
// letter, and so has every control of Preferences and the export.
TEST_F(MainWindowFrench, EachWindowGivesEveryLetterToOneControl)
{
    startAndSearch();
    auto* preferences = dynamic_cast<TFrmPreferences*>(form->Preferences.get());
    ASSERT_NE(preferences, nullptr);
    TFrmAppendTimestamp concatenation(nullptr);
    TFrmExport exportWindow(nullptr);
    localizer.RegisterForm(&concatenation);
    localizer.RegisterForm(&exportWindow);
    for (localizer::TLanguage language : {localizer::lgEnglish, localizer::lgFrench}) {
        choose(language);
        SCOPED_TRACE(int(language));
        form->BtnRecordingsFolder->SetVisible(true);
        form->ActSelectOutputDevice->SetVisible(true);
        for (vcl::TForm* window : {static_cast<vcl::TForm*>(form.get()), static_cast<vcl::TForm*>(preferences),
                                   static_cast<vcl::TForm*>(&concatenation), static_cast<vcl::TForm*>(&exportWindow)})
            expectALetterForEach(*window);
        // The minutes stand in the blank of the auto-refresh box's caption.
        expectEveryControlLettered(*preferences, {preferences->SedAutoRefresh});
        expectEveryControlLettered(exportWindow);
        std::set<rtl::TComponent*> lettered;
        for (const Lettered& control : letteredCaptions(*form))
            lettered.insert(control.component);
        for (int i = 0; i < form->ComponentCount(); ++i) {
            rtl::TComponent* component = form->Components(i);
            const bool pushed = dynamic_cast<vcl::TButton*>(component) || dynamic_cast<vcl::TCheckBox*>(component);
            if (pushed && shownIn(*form, static_cast<vcl::TControl*>(component))) {
                EXPECT_EQ(lettered.count(component), 1u) << component->Name().ToUtf8() << " has no letter";
            }
        }
        for (int m = 0; m < form->MainMenu1->Items()->Count(); ++m) {
            vcl::TMenuItem* menu = form->MainMenu1->Items()->Items(m);
            EXPECT_TRUE(!menu->Visible() || acceleratorOf(menu->Caption())) << menu->Caption().ToUtf8();
        }
    }
    localizer.UnregisterForm(&concatenation);
    localizer.UnregisterForm(&exportWindow);
}

// Qt's own dialogs follow the language chosen in the menu: a file picker's
// labels, buttons and columns in French, English again after going back.
TEST_F(MainWindowFrench, QtDialogsFollowTheLanguage)
{
    startAndSearch();
    const std::pair<const char*, const char*> texts[] = {
        {"QFileDialog", "Look in:"},        {"QFileDialog", "File &name:"},    {"QFileDialog", "Files of type:"},
        {"QFileDialog", "Directories"},     {"QFileSystemModel", "Name"},      {"QFileSystemModel", "Date Modified"},
        {"QPlatformTheme", "Cancel"},       {"QPlatformTheme", "Save"},        {"QPlatformTheme", "Open"},
    };
    choose(localizer::lgFrench);
    EXPECT_EQ(vcl::test::QtText("QFileDialog", "Look in:"), u"Voir dans :");
    for (const auto& [context, english] : texts)
        EXPECT_NE(vcl::test::QtText(context, english), UnicodeString(english)) << english;
    choose(localizer::lgEnglish);
    for (const auto& [context, english] : texts)
        EXPECT_EQ(vcl::test::QtText(context, english), UnicodeString(english)) << english;
}

// The pickers the program opens have French titles and filter names (the
// export's save dialog too, whose filter is made at each use), and the
// framework's errors are French too; all English again after going back.
TEST_F(MainWindowFrench, PickersAndTheFrameworksErrorsFollowTheLanguage)
{
    startAndSearch();
    auto* preferences = dynamic_cast<TFrmPreferences*>(form->Preferences.get());
    ASSERT_NE(preferences, nullptr);
    TFrmAppendTimestamp concatenation(nullptr);
    localizer.RegisterForm(&concatenation);
    TFrmExport exportWindow(nullptr);
    localizer.RegisterForm(&exportWindow);
    exportWindow.RgpExportFormat->SetItemIndex(TFrmExport::FormatText);

    // Title and filter of each picker, as it opens.
    auto shownPickers = [&] {
        std::vector<UnicodeString> shown;
        vcl::test::ScriptedModal modal;
        for (int i = 0; i < 3; ++i)
            modal.AnswerDialog([&](vcl::TCommonDialog* dialog) {
                auto* open = dynamic_cast<vcl::TOpenDialog*>(dialog);
                shown.push_back(dialog->Title + u" | " + (open ? open->Filter : UnicodeString()));
                return false;
            });
        preferences->BrowseForRecordingsFolder();
        preferences->BtnSelectFileClick(nullptr);
        exportWindow.BtnOkClick(nullptr);
        for (vcl::TOpenDialog* dialog : {static_cast<vcl::TOpenDialog*>(concatenation.DlgSave), concatenation.DlgOpenFile})
            shown.push_back(dialog->Filter);
        return shown;
    };
    auto modalError = [] {
        vcl::TForm window(nullptr);
        window.Show();
        try {
            window.ShowModal();
        } catch (const rtl::Exception& e) {
            return e.Message;
        }
        return UnicodeString();
    };

    choose(localizer::lgFrench);
    const std::vector<UnicodeString> french = {
        u"Choisir le dossier des enregistrements : | ",
        u"Éditeur audio | Programmes exécutables|*",
        u"Enregistrer la liste des enregistrements | Texte|.csv",
        u"Enregistrements QEL|*.au",
        u"Enregistrements QEL|*.au",
    };
    EXPECT_EQ(shownPickers(), french);
    EXPECT_EQ(modalError(), u"Impossible de rendre modale une fenêtre visible");

    choose(localizer::lgEnglish);
    const std::vector<UnicodeString> english = {
        u"Select Recordings Folder: | ",
        u"Audio Editor | Executable Programs|*",
        u"Save Recording List | Text|.csv",
        u"QEL Recordings|*.au",
        u"QEL Recordings|*.au",
    };
    EXPECT_EQ(shownPickers(), english);
    EXPECT_EQ(modalError(), u"Cannot make a visible window modal");
    localizer.UnregisterForm(&concatenation);
    localizer.UnregisterForm(&exportWindow);
}

// A close that cannot save says so in the language shown, behind the
// system's reason.
TEST_F(MainWindowFrench, ACloseThatCannotSaveSaysSoInTheLanguage)
{
    startAndSearch();
    choose(localizer::lgFrench);
    form->TimeFormat = form->TimeFormat == u"hh:nn:ss" ? u"hh:nn:ss AM/PM" : u"hh:nn:ss"; // a change to save
    const std::filesystem::path hive = home.root() / "registry" / "HKEY_CURRENT_USER.reg";
    std::filesystem::permissions(hive, std::filesystem::perms::owner_read);
    {
        const testsupport::PermissionBitsHold hold;
        vcl::test::ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"\n\nLes paramètres modifiés depuis le dernier enregistrement sont perdus.");
        bool canClose = false;
        form->FormCloseQuery(nullptr, canClose);
        EXPECT_TRUE(canClose);
    }
    std::filesystem::permissions(hive, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace
