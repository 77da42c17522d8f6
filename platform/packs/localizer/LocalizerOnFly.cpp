/*
 * Switches form texts and resource strings between English and French while the program runs.
 * SetLanguage is the centre: it sets the language the resource-string translator reads, runs apply
 * over the registered forms, stores the choice and then fires the event. InitReg reaches it with
 * the stored choice, while RegisterForm and UnregisterForm call apply for one form. Form texts are
 * replaced in place, with the English values kept per form, whereas resource strings are looked up
 * at each load from a table shared with the translator. Tables should be added before forms are
 * registered if French is to show at once.
 */
#include "packs/localizer/LocalizerOnFly.h"

#include "rtl/Registry.h"
#include "rtl/ResString.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace localizer {

using namespace rtl;

RTL_IMPLEMENT_CLASS(TKLocalizerOnFly, "LocalizerOnFly")

namespace {

struct LanguageEntry {
    const char16_t* name;
    const char16_t* ext; // the stored form of the choice
    const char16_t* code;
};
// The position is the TLanguage value: InitReg turns an index into a language and storeChoice does
// the reverse, so the order must match the enum.
constexpr LanguageEntry languages[] = {
    {u"English", u"ENU", u"en"},
    {u"French", u"FRA", u"fr"},
};
constexpr int languageCount = int(std::size(languages));

const TTypeKinds stringKinds = TTypeKinds() << tkString << tkLString << tkWString << tkUString;

// The component named by a dotted path below the form; null when missing.
TComponent* resolve(TComponent* form, const char16_t* path)
{
    TComponent* component = form;
    UnicodeString rest = path;
    while (component && rest.Length() > 0) {
        // For "Frame1.BtnOk" the dot is at 7: characters 1 to 6 give "Frame1", and "BtnOk" is
        // looked up below it in the next round. An empty path skips the loop and gives the form
        // itself.
        const int dot = rest.Pos(u".");
        const UnicodeString name = dot > 0 ? rest.SubString(1, dot - 1) : rest;
        rest = dot > 0 ? rest.SubString(dot + 1, rest.Length()) : UnicodeString();
        component = component->FindComponent(name);
    }
    return component;
}

// A published text of a component: a string property, or a string list
// (radio group and list items) taken as its lines.
class TextProperty {
public:
    // A null lines means a plain string property. The pointers are borrowed, so the object must
    // not outlive the component; apply builds a new one for each text.
    TextProperty(TComponent* component, PPropInfo prop, TStrings* lines)
        : component_(component), prop_(prop), lines_(lines)
    {
    }
    UnicodeString Get() const { return lines_ ? lines_->Text() : GetStrProp(component_, prop_); }
    void Set(const UnicodeString& text) const
    {
        if (lines_)
            lines_->SetText(text);
        else
            SetStrProp(component_, prop_, text);
    }

private:
    TComponent* component_;
    PPropInfo prop_;
    TStrings* lines_;
};

std::optional<TextProperty> textProperty(TComponent* component, const char16_t* name)
{
    // String kinds are tried first; a class property counts only when its object is a TStrings,
    // and anything else gives nullopt, which apply skips.
    if (PPropInfo prop = GetPropInfo(component, name, stringKinds))
        return TextProperty(component, prop, nullptr);
    PPropInfo prop = GetPropInfo(component, name, TTypeKinds() << tkClass);
    auto* lines = prop ? static_cast<TStrings*>(GetObjectProp(component, prop, TStrings::StaticClass())) : nullptr;
    if (!lines)
        return std::nullopt;
    return TextProperty(component, prop, lines);
}

} // namespace

// Shared with the translator, which may run on any thread and may outlive
// the localizer while a LoadResString is in flight.
struct TKLocalizerOnFly::ResStrings {
    // Guards french, which AddResStrings may fill while another thread loads a string; language is
    // atomic and is read without it.
    std::mutex lock;
    std::unordered_map<int, UnicodeString> french;
    std::atomic<TLanguage> language{lgEnglish};
};

TKLocalizerOnFly::TKLocalizerOnFly(TComponent* AOwner)
    : TComponent(AOwner), resStrings_(std::make_shared<ResStrings>())
{
    // The lambda holds its own shared_ptr and not this, so a call still running keeps the table
    // alive after the localizer is gone. In English, or for an id without a French text, nullopt
    // leaves the string as it is.
    SetResStringTranslator([strings = resStrings_](int id) -> std::optional<UnicodeString> {
        if (strings->language == lgEnglish)
            return std::nullopt;
        std::lock_guard guard(strings->lock);
        const auto found = strings->french.find(id);
        if (found == strings->french.end())
            return std::nullopt;
        return found->second;
    });
}

TKLocalizerOnFly::~TKLocalizerOnFly()
{
    // The translator goes first, then the forms. UnregisterForm erases the entry it is given,
    // which is what ends the loop.
    SetResStringTranslator({});
    while (!forms_.empty())
        UnregisterForm(forms_.back().form);
}

void TKLocalizerOnFly::InitReg(const UnicodeString& RegistryKey)
{
    registryKey_ = RegistryKey;
    // Set before SetLanguage below, so a switch made here is stored too. If the stored language is
    // already current, SetLanguage returns early: a missing value is not written while the program
    // stays in English.
    initialized_ = true;
    TLanguage stored = lgEnglish;
    TRegistry reg(win32::KEY_READ);
    // The type is checked before reading, so a value that is not a string counts as missing.
    if (reg.OpenKeyReadOnly(RegistryKey) && reg.GetDataType(RegValueName) == rdString) {
        const UnicodeString ext = reg.ReadString(RegValueName);
        for (int i = 0; i < languageCount; ++i) {
            if (ext == languages[i].ext)
                stored = TLanguage(i);
        }
    }
    SetLanguage(stored);
}

int TKLocalizerOnFly::LanguageCount()
{
    return languageCount;
}

UnicodeString TKLocalizerOnFly::LanguageName(int Index)
{
    if (Index < 0 || Index >= languageCount)
        throw EListError(msg::SListIndexError, {Index});
    return languages[Index].name;
}

UnicodeString TKLocalizerOnFly::LanguageCode(int Index)
{
    if (Index < 0 || Index >= languageCount)
        throw EListError(msg::SListIndexError, {Index});
    return languages[Index].code;
}

void TKLocalizerOnFly::SetLanguage(int Index)
{
    if (Index < 0 || Index >= languageCount)
        throw EListError(msg::SListIndexError, {Index});
    if (TLanguage(Index) == language_)
        return;
    // Both copies of the language change before the forms do, and the event comes last, so its
    // handler finds the forms, the resource strings and the stored choice already switched.
    language_ = TLanguage(Index);
    resStrings_->language = language_;
    for (RegisteredForm& entry : forms_)
        apply(entry, language_);
    storeChoice();
    if (OnLanguageChanged)
        OnLanguageChanged(this);
}

void TKLocalizerOnFly::storeChoice()
{
    if (!initialized_)
        return;
    TRegistry reg;
    // If the key cannot be opened or created, the switch still holds for this run but is not
    // stored.
    if (reg.OpenKey(registryKey_, true))
        reg.WriteString(RegValueName, languages[language_].ext);
}

void TKLocalizerOnFly::AddFormTexts(const UnicodeString& FormClassName, std::span<const TFormText> Texts)
{
    // Repeated calls for a class append. The entries hold bare character pointers, so the texts
    // must live as long as the localizer.
    std::vector<TFormText>& table = formTexts_[FormClassName];
    table.insert(table.end(), Texts.begin(), Texts.end());
}

void TKLocalizerOnFly::AddResStrings(std::span<const TResStringText> Texts)
{
    std::lock_guard guard(resStrings_->lock);
    // The text is copied, and a later one for the same id replaces the earlier.
    for (const TResStringText& text : Texts)
        resStrings_->french.insert_or_assign(text.Identifier, UnicodeString(text.Text));
}

void TKLocalizerOnFly::RegisterForm(TComponent* Form)
{
    if (!Form)
        return;
    const bool known = std::any_of(forms_.begin(), forms_.end(),
                                   [Form](const RegisteredForm& entry) { return entry.form == Form; });
    // A second entry made while French is showing would keep the French texts as the English ones.
    if (known)
        return;
    forms_.push_back({Form, {}});
    // Asks for the notice that lets Notification drop the entry when the form is destroyed, so
    // forms_ keeps no dangling pointer.
    Form->FreeNotification(this);
    apply(forms_.back(), language_);
}

void TKLocalizerOnFly::UnregisterForm(TComponent* Form)
{
    const auto found = std::find_if(forms_.begin(), forms_.end(),
                                    [Form](const RegisteredForm& entry) { return entry.form == Form; });
    if (found == forms_.end())
        return;
    // Taken out of the list before its texts are set, so apply works on a local entry that changes
    // to forms_ cannot move. A form being destroyed is left as it is.
    RegisteredForm entry = std::move(*found);
    forms_.erase(found);
    if (!Form->ComponentState().Contains(csDestroying))
        apply(entry, lgEnglish);
    Form->RemoveFreeNotification(this);
}

void TKLocalizerOnFly::Notification(TComponent* AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    const auto found = std::find_if(forms_.begin(), forms_.end(),
                                    [AComponent](const RegisteredForm& entry) { return entry.form == AComponent; });
    // The entry goes without restoring English, since the component is on its way out.
    if (found != forms_.end())
        forms_.erase(found);
}

// Sets each text of the form's table in the language: French
// keeps the English value first, English puts the kept value back.
// Components or properties the form does not have are passed over.
void TKLocalizerOnFly::apply(RegisteredForm& entry, TLanguage language)
{
    // Matched by the form's own class name, so a form of a derived class does not take its base's
    // table.
    const auto table = formTexts_.find(entry.form->ClassName());
    if (table == formTexts_.end())
        return;
    for (const TFormText& text : table->second) {
        TComponent* component = resolve(entry.form, text.Component);
        const std::optional<TextProperty> prop = component ? textProperty(component, text.Property) : std::nullopt;
        if (!prop)
            continue;
        // "Frame1.BtnOk" with Caption gives "Frame1.BtnOk.Caption"; for the form itself the key is
        // ".Caption".
        const UnicodeString key = UnicodeString(text.Component) + u"." + text.Property;
        if (language == lgFrench) {
            // try_emplace leaves a value already kept: if the table names a property twice, the
            // second pass would otherwise keep the first French text as English. The last French
            // text wins.
            entry.english.try_emplace(key, prop->Get());
            prop->Set(text.Text);
        } else if (const auto kept = entry.english.find(key); kept != entry.english.end()) {
            // The kept value overwrites whatever the program set while French was showing. Erasing
            // it makes the next switch to French read the English text afresh.
            prop->Set(kept->second);
            entry.english.erase(kept);
        }
    }
}

} // namespace localizer
