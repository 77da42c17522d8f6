/*
 * Checks that a form's texts, string lists and resource strings switch between English and French
 * at run time, and that the choice is kept in the registry. A small component tree publishes its
 * properties by name, and the French table addresses them by component path and property. Tests
 * build a localizer holding both French tables, usually register a form, switch the language and
 * compare what the components or LoadResString then give. Several tests also destroy forms or the
 * localizer halfway, because both sides may go first.
 */
#include "packs/localizer/LocalizerOnFly.h"

#include "rtl/Registry.h"
#include "rtl/ResString.h"
#include "rtl/StringList.h"
#include "rtl/TypInfo.h"

#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fixture {

using namespace rtl;

// Offers string properties, an integer and a string list, so that the French table can address
// each of these kinds on one component type.
class TCaptioned : public TComponent {
    RTL_CLASS(TCaptioned, TComponent)
public:
    // The hint is made from the caption, so "Start" gets "Start hint". The tests rely on this when
    // they compare English hints.
    TCaptioned(TComponent* owner, const UnicodeString& name, const UnicodeString& caption)
        : TComponent(owner), Caption(caption), Hint(caption + u" hint")
    {
        SetName(name);
    }
    UnicodeString Caption;
    UnicodeString Hint;
    int Width = 0;
    // Lines such as a radio group's items.
    TStrings* Items() const { return items_.get(); }
    // Copies the lines into the component's own list instead of keeping the caller's pointer. The
    // list object stays the same, so a pointer taken from Items() remains good after a language
    // switch.
    void SetItems(TStrings* value) { items_->Assign(value); }

private:
    std::unique_ptr<TStringList> items_ = std::make_unique<TStringList>();
};

class TFrmSample : public TCaptioned {
    RTL_CLASS(TFrmSample, TCaptioned)
public:
    // Each child is created with an owner, which is why nothing here keeps or deletes the
    // pointers. LblInner is owned by Frame1, not by the form, so it needs the dotted path
    // "Frame1.LblInner".
    TFrmSample() : TCaptioned(nullptr, u"FrmSample", u"Sample")
    {
        new TCaptioned(this, u"BtnStart", u"Start");
        new TCaptioned(this, u"BtnStop", u"Start"); // same English caption, other French
        TCaptioned* frame = new TCaptioned(this, u"Frame1", u"");
        new TCaptioned(frame, u"LblInner", u"Inner");
        TCaptioned* kinds = new TCaptioned(this, u"RgpKind", u"Kind");
        kinds->Items()->Add(u"All");
        kinds->Items()->Add(u"Selected");
    }
    // The component by its name, or "Frame1.Name" inside the frame.
    TCaptioned* Find(const UnicodeString& path) const
    {
        // Positions count from 1, and 0 means no dot. For "Frame1.LblInner" the dot is at 7:
        // SubString(1, 6) gives "Frame1", and the part from 8 gives "LblInner", the too large
        // count being cut at the end of the text.
        const int dot = path.Pos(u".");
        TComponent* found = dot > 0 ? FindComponent(path.SubString(1, dot - 1))
                                          ->FindComponent(path.SubString(dot + 1, path.Length()))
                                    : FindComponent(path);
        // The cast is unchecked; it holds because the form creates TCaptioned children only.
        return static_cast<TCaptioned*>(found);
    }
};

// Caption, Hint and Width are read and written directly as members, while Items goes through its
// getter and setter so that assigning copies the lines.
RTL_PUBLISHED(TCaptioned, "Fixture")
{
    p.Property("Caption", &TCaptioned::Caption, &TCaptioned::Caption);
    p.Property("Hint", &TCaptioned::Hint, &TCaptioned::Hint);
    p.Property("Width", &TCaptioned::Width, &TCaptioned::Width);
    p.Property("Items", &TCaptioned::Items, &TCaptioned::SetItems);
}

// Adds no properties of its own: the form's Caption is the one published for TCaptioned, so a
// French text for the form must be found through the base class.
RTL_IMPLEMENT_CLASS(TFrmSample, "Fixture")

} // namespace fixture

namespace {

using namespace localizer;
using fixture::TFrmSample;
namespace fs = std::filesystem;

// Each row holds a component path, a property and the French text. An empty path means the form
// itself, and a line break separates the lines of a list.
constexpr TFormText sampleFrench[] = {
    {u"", u"Caption", u"Exemple"},
    {u"BtnStart", u"Caption", u"Démarrer"},
    {u"BtnStart", u"Hint", u"Lance la recherche"},
    {u"BtnStop", u"Caption", u"Arrêter"},
    {u"Frame1.LblInner", u"Caption", u"Intérieur"},
    {u"BtnGone", u"Caption", u"Disparu"}, // no such component
    {u"BtnStart", u"Width", u"12"},       // not a string property
    {u"RgpKind", u"Items", u"Toutes\nChoisies"},
};

// A record pairs an id with its English text, and resFrench is matched to it by id. 65495 has no
// row there, so that text must stay English.
constexpr rtl::TResStringRec readyRec = {65500, u"Ready"};
constexpr rtl::TResStringRec statusRec = {65519, u"Status"};
constexpr rtl::TResStringRec untranslatedRec = {65495, u"Check = true"};
constexpr TResStringText resFrench[] = {
    {65500, u"Prêt"},
    {65519, u"État"},
};

constexpr const char16_t* productKey = u"Software\\Vornak, Inc.\\Ringsift";

class LocalizerTest : public ::testing::Test {
protected:
    // Loads both French tables but leaves the language at English and registers no form, so each
    // test chooses its own order of registering and switching.
    static std::unique_ptr<TKLocalizerOnFly> makeLocalizer()
    {
        auto loc = std::make_unique<TKLocalizerOnFly>(nullptr);
        loc->AddFormTexts(u"TFrmSample", sampleFrench);
        loc->AddResStrings(resFrench);
        return loc;
    }

    // Joins six texts with bars in a fixed order: the captions of the form, BtnStart, BtnStop and
    // LblInner, then the hints of the two buttons. One comparison thus shows a text that landed on
    // the wrong component.
    static UnicodeString texts(const TFrmSample& form)
    {
        UnicodeString all = form.Caption;
        for (const char16_t* path : {u"BtnStart", u"BtnStop", u"Frame1.LblInner"})
            all += u"|" + form.Find(path)->Caption;
        return all + u"|" + form.Find(u"BtnStart")->Hint + u"|" + form.Find(u"BtnStop")->Hint;
    }

    // GoogleTest builds the fixture anew for each test, so each one gets its own sandbox. It must
    // be declared before folder, whose initializer calls path() on it.
    testsupport::RegistrySandbox registry;
    const fs::path folder = registry.path();
};

TEST_F(LocalizerTest, FormTextsSwitchToFrenchAndBack)
{
    auto loc = makeLocalizer();
    // Declared after the localizer and therefore destroyed before it, while still registered.
    TFrmSample form;
    loc->RegisterForm(&form);
    const UnicodeString english = u"Sample|Start|Start|Inner|Start hint|Start hint";
    EXPECT_EQ(texts(form), english);

    loc->SetLanguage(lgFrench);
    // Equal English captions get their own texts; a property without a
    // French text keeps its English one.
    EXPECT_EQ(texts(form), u"Exemple|Démarrer|Arrêter|Intérieur|Lance la recherche|Start hint");
    // The table has "12" for this integer property; the row must be passed over without an error
    // and without a change.
    EXPECT_EQ(form.Find(u"BtnStart")->Width, 0);

    loc->SetLanguage(lgEnglish);
    EXPECT_EQ(texts(form), english);
    // A second switch to French shows that going back to English used up neither the table nor the
    // remembered English texts.
    loc->SetLanguage(lgFrench);
    EXPECT_EQ(texts(form), u"Exemple|Démarrer|Arrêter|Intérieur|Lance la recherche|Start hint");
}

TEST_F(LocalizerTest, StringListsSwitchLineByLine)
{
    auto loc = makeLocalizer();
    TFrmSample form;
    loc->RegisterForm(&form);
    // Taken once and used after both switches, so the localizer has to refill this list and not
    // put another in its place.
    rtl::TStrings* items = form.Find(u"RgpKind")->Items();
    loc->SetLanguage(lgFrench);
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Strings(0), u"Toutes");
    EXPECT_EQ(items->Strings(1), u"Choisies");
    loc->SetLanguage(lgEnglish);
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Strings(0), u"All");
    EXPECT_EQ(items->Strings(1), u"Selected");
}

TEST_F(LocalizerTest, FormsJoiningOrLeavingWhileFrench)
{
    auto loc = makeLocalizer();
    loc->SetLanguage(lgFrench);

    TFrmSample kept;
    loc->RegisterForm(&kept);
    EXPECT_EQ(kept.Caption, u"Exemple"); // switched on registration
    // Leaving the localizer gives the form its English texts back, although the language itself is
    // still French.
    loc->UnregisterForm(&kept);
    EXPECT_EQ(texts(kept), u"Sample|Start|Start|Inner|Start hint|Start hint");

    auto* destroyed = new TFrmSample;
    loc->RegisterForm(destroyed);
    delete destroyed; // forgotten: the next switch must not touch it
    loc->SetLanguage(lgEnglish);

    TFrmSample last;
    loc->RegisterForm(&last);
    loc->SetLanguage(lgFrench);
    // The form outlives the localizer here, so the English texts must be put back while the
    // localizer is being destroyed.
    loc.reset(); // the localizer leaves its forms in English
    EXPECT_EQ(last.Caption, u"Sample");
}

TEST_F(LocalizerTest, ResourceStringsFollowTheLanguage)
{
    auto loc = makeLocalizer();
    EXPECT_EQ(rtl::LoadResString(readyRec), u"Ready");

    loc->SetLanguage(lgFrench);
    EXPECT_EQ(rtl::LoadResString(readyRec), u"Prêt");
    EXPECT_EQ(rtl::LoadResString(statusRec), u"État");
    EXPECT_EQ(rtl::LoadResString(untranslatedRec), u"Check = true");

    loc->SetLanguage(lgEnglish);
    EXPECT_EQ(rtl::LoadResString(readyRec), u"Ready");

    loc->SetLanguage(lgFrench);
    // LoadResString is a free function that knows no localizer, so the French texts must be
    // withdrawn when the localizer goes, or later callers would still get them.
    loc.reset();
    EXPECT_EQ(rtl::LoadResString(readyRec), u"Ready");
}

// Reads a resource string inside the event, so the test can tell whether the new language was
// already in force when the event came.
struct ChangeCounter {
    int calls = 0;
    UnicodeString seen;
    void Changed(rtl::TObject*)
    {
        ++calls;
        seen = rtl::LoadResString(readyRec);
    }
};

TEST_F(LocalizerTest, LanguageListAndChangeEvent)
{
    ASSERT_EQ(TKLocalizerOnFly::LanguageCount(), 2);
    EXPECT_EQ(TKLocalizerOnFly::LanguageName(0), u"English");
    EXPECT_EQ(TKLocalizerOnFly::LanguageName(1), u"French");
    // With two languages, 2 is the first index past the end.
    EXPECT_THROW(TKLocalizerOnFly::LanguageName(2), rtl::EListError);
    EXPECT_EQ(TKLocalizerOnFly::LanguageCode(0), u"en");
    EXPECT_EQ(TKLocalizerOnFly::LanguageCode(1), u"fr");
    EXPECT_THROW(TKLocalizerOnFly::LanguageCode(2), rtl::EListError);

    auto loc = makeLocalizer();
    ChangeCounter counter;
    loc->OnLanguageChanged = rtl::MakeClosure<&ChangeCounter::Changed>(&counter);
    loc->SetLanguage(lgFrench);
    loc->SetLanguage(lgFrench); // no switch, no event
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.seen, u"Prêt"); // the event sees the new language
    // A bad index must throw before anything changes, so French is still the language afterwards.
    EXPECT_THROW(loc->SetLanguage(-1), rtl::EListError);
    EXPECT_EQ(loc->Language(), lgFrench);
}

// The first block plays one run of the program and ends with its localizer destroyed; the
// localizer after the blocks plays the next run and must find the stored choice.
TEST_F(LocalizerTest, StoredChoiceRoundTrip)
{
    {
        auto loc = makeLocalizer();
        EXPECT_FALSE(loc->Initialized());
        loc->SetLanguage(lgFrench); // before InitReg: nothing stored
        loc->SetLanguage(lgEnglish);
        loc->InitReg(productKey); // no key yet: English
        EXPECT_TRUE(loc->Initialized());
        EXPECT_EQ(loc->Language(), lgEnglish);
        // InitReg has named the key by now, so this switch is written to the registry, unlike the
        // two before it.
        loc->SetLanguage(lgFrench);
    }
    {
        rtl::TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(productKey));
        EXPECT_EQ(reg.ReadString(TKLocalizerOnFly::RegValueName), u"FRA");
    }
    auto loc = makeLocalizer();
    TFrmSample form;
    // Registered before InitReg on purpose: reading the stored choice must also switch forms that
    // are already known.
    loc->RegisterForm(&form);
    loc->InitReg(productKey);
    EXPECT_EQ(loc->Language(), lgFrench);
    EXPECT_EQ(form.Caption, u"Exemple");
    EXPECT_EQ(rtl::LoadResString(readyRec), u"Prêt");
}

// The integer case stores 1, which is the list index of French. It must still give English,
// because only the stored text counts.
TEST_F(LocalizerTest, UnknownStoredValueMeansEnglish)
{
    struct Case {
        const char* what;
        std::function<void(rtl::TRegistry&)> store;
    };
    const Case cases[] = {
        {"unknown text", [](rtl::TRegistry& reg) { reg.WriteString(TKLocalizerOnFly::RegValueName, u"DEU"); }},
        {"integer", [](rtl::TRegistry& reg) { reg.WriteInteger(TKLocalizerOnFly::RegValueName, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The block closes the key before InitReg opens it. Both cases write the same value,
            // so the second replaces the first.
            rtl::TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(productKey, true));
            c.store(reg);
        }
        auto loc = makeLocalizer();
        loc->InitReg(productKey);
        EXPECT_EQ(loc->Language(), lgEnglish);
    }
}

} // namespace
