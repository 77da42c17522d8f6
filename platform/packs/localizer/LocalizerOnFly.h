// TKLocalizerOnFly: switches the program between English and French while
// it runs, without a restart.
//
// Two kinds of text follow the language:
// - the string properties (Caption, Hint, ...) of registered forms and of
//   the components they own, from French tables added per form class. A
//   text is keyed by form class, component and property, never by its
//   English wording, so two components with the same English caption get
//   their own French texts. The English value is kept when French is set
//   and put back when the user returns to English.
// - the resource strings (rtl::LoadResString), from a French table keyed by
//   string-table id; the next LoadResString after a switch gives the new
//   language.
//
//   localizer::TKLocalizerOnFly* loc = new localizer::TKLocalizerOnFly(Application);
//   loc->AddResStrings(Prjconst::FrenchResStrings());
//   loc->AddFormTexts(u"TFrmMain", FrmMainFrench);
//   loc->InitReg(u"Software\\Vornak, Inc.\\Ringsift");   // the stored choice
//   loc->RegisterForm(FrmMain);
//
// Only one localizer may exist at a time: it owns the process-wide
// resource-string translator. Forms are switched on the main thread;
// resource strings may be loaded from any thread.
#pragma once

#include "rtl/Closure.h"
#include "rtl/Component.h"
#include "rtl/UString.h"

#include <map>
#include <memory>
#include <span>
#include <vector>

namespace localizer {

using rtl::UnicodeString;

// The languages, in the order of the language menu.
enum TLanguage { lgEnglish, lgFrench };

// A French text for one string property of a form. Component is the
// component's name, "" for the form itself; components of an owned
// component (a frame) are named by their path, "Frame1.BtnOk".
struct TFormText {
    const char16_t* Component;
    const char16_t* Property;
    const char16_t* Text;
};

// The French text of one resource string.
struct TResStringText {
    int Identifier;
    const char16_t* Text;
};

class TKLocalizerOnFly : public rtl::TComponent {
    RTL_CLASS(TKLocalizerOnFly, rtl::TComponent)
public:
    // The registry value, below the key given to InitReg, that keeps the
    // chosen language as "ENU" or "FRA".
    static constexpr const char16_t* RegValueName = u"LocalizerExt";

    // Installs the resource-string translator; the language is English.
    explicit TKLocalizerOnFly(rtl::TComponent* AOwner);
    // Puts the registered forms back into English and removes the
    // translator, so resource strings are English again.
    ~TKLocalizerOnFly() override;

    // Switches to the language stored in the value LocalizerExt of the
    // key (below HKEY_CURRENT_USER); a missing key or value, or one the
    // localizer does not know, means English. From now on every switch
    // is stored there.
    void InitReg(const UnicodeString& RegistryKey);
    bool Initialized() const { return initialized_; }

    // The languages for the language menu, by their English names.
    static int LanguageCount();
    // EListError for an index outside 0..LanguageCount-1.
    static UnicodeString LanguageName(int Index);
    // The language's ISO 639-1 code ("en", "fr"), by which other libraries
    // (Qt's own texts) are told the language.
    static UnicodeString LanguageCode(int Index);

    TLanguage Language() const { return language_; }
    // Switches every registered form and the resource strings, stores the
    // choice (after InitReg) and fires OnLanguageChanged. Choosing the
    // current language does nothing. EListError for an unknown language.
    void SetLanguage(int Index);

    // Adds the French texts of the forms of one class; a form registered
    // already takes them at the next switch.
    void AddFormTexts(const UnicodeString& FormClassName, std::span<const TFormText> Texts);
    // Adds French resource strings; they apply at the next LoadResString.
    void AddResStrings(std::span<const TResStringText> Texts);

    // The form follows the language from now on (switched at once when the
    // language is French) until it is unregistered or destroyed.
    void RegisterForm(rtl::TComponent* Form);
    // Puts the form back into English and forgets it.
    void UnregisterForm(rtl::TComponent* Form);

    // Fired after a switch, when forms and resource strings show the new
    // language; the place to rebuild texts the program writes itself.
    rtl::TNotifyEvent OnLanguageChanged;

protected:
    void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;

private:
    struct ResStrings;
    struct RegisteredForm {
        rtl::TComponent* form;
        // The English values replaced by French ones, by component path and
        // property.
        std::map<UnicodeString, UnicodeString> english;
    };

    void apply(RegisteredForm& entry, TLanguage language);
    void storeChoice();

    std::shared_ptr<ResStrings> resStrings_;
    std::map<UnicodeString, std::vector<TFormText>> formTexts_;
    std::vector<RegisteredForm> forms_;
    TLanguage language_ = lgEnglish;
    bool initialized_ = false;
    UnicodeString registryKey_;
};

} // namespace localizer
