/*
 * Checks the configuration held in memory: a tree of named sections with items under keys, and
 * beside it one map from identifiers to items for the whole configuration. DefineItem fills both,
 * GetValue and SetValue go through the map, and GetSection, GetChildSection and GetItem walk the
 * tree. Most tests change one side and look at the other, because the two must stay in step: an
 * item that leaves the tree must lose its identifiers, and a copied tree must be mapped to its own
 * items. The rest cover error messages, the order of walking and resets.
 */
#include "config/kruManagedConfig.h"

#include "ConfigTesting.h"

#include "rtl/StringList.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Nkruaf;
using configtest::MessageOf;
using rtl::UnicodeString;

namespace {

// The caller must pass the result on to a section, as nothing here deletes it.
TKRUConfigInt* intItem(const UnicodeString& section, const UnicodeString& key, int value)
{
    return new TKRUConfigInt(section, key, value, u"");
}

// Net (Timeout) > Proxy (Port) > Auth (User), and a top-level Ui (Width).
class ManagedConfigTest : public ::testing::Test {
protected:
    // Identifiers and keys are separate names: ProxyPort is looked up in the configuration as a
    // whole, while Port is looked up within the section Proxy.
    void SetUp() override
    {
        auto net = config_.AddSection(u"Net", u"network");
        net->DefineItem(u"NetTimeout", u"Timeout", intItem(u"Net", u"Timeout", 30));
        auto proxy = net->AddChildSection(u"Proxy", u"proxy");
        proxy->DefineItem(u"ProxyPort", u"Port", intItem(u"Proxy", u"Port", 8080));
        auto auth = proxy->AddChildSection(u"Auth", u"");
        auth->DefineItem(u"AuthUser", u"User", new TKRUConfigString(u"Auth", u"User", u"guest", u""));
        config_.AddSection(u"Ui", u"")->DefineItem(u"UiWidth", u"Width", intItem(u"Ui", u"Width", 800));
    }

    // GetFirstSection sets the position and returns false for an empty configuration. The position
    // may be dereferenced only after one of the two calls has returned true.
    std::vector<UnicodeString> topLevelNames(const TKRUManagedConfig& config) const
    {
        std::vector<UnicodeString> names;
        TKRUConfigSectionIterator position;
        for (bool more = config.GetFirstSection(&position); more; more = config.GetNextSection(&position))
            names.push_back(position->second->GetName());
        return names;
    }

    TKRUManagedConfig config_;
};

TEST_F(ManagedConfigTest, ErrorsNameWhatIsMissingAndChangeNothing)
{
    auto net = config_.GetSection(u"Net");
    struct Case {
        const char* what;
        std::function<void()> call;
        const char16_t* message;
    };
    // The two "wrong type" rows show that types must match: an integer item is neither read as a
    // double nor set from a string, although a conversion would be possible for the first.
    const Case cases[] = {
        {"unknown identifier", [&] { config_.GetValue<int>(u"Nope"); }, u"Identifier does not exist : 'Nope'"},
        {"set unknown identifier", [&] { config_.SetValue<int>(u"Nope", 1); }, u"Identifier does not exist : 'Nope'"},
        {"wrong type", [&] { config_.GetValue<double>(u"NetTimeout"); },
         u"Unable to cast to the required type for item/identifier : 'NetTimeout'"},
        {"set wrong type", [&] { config_.SetValue<UnicodeString>(u"NetTimeout", u"x"); },
         u"Unable to cast to the required type for item/identifier : 'NetTimeout'"},
        {"undefine unknown key", [&] { net->UndefineItem(u"Nope"); }, u"Identifier does not exist : 'Nope'"},
        {"section taken", [&] { config_.AddSection(u"Net", u""); }, u"Section already exists: 'Net'"},
        {"child taken", [&] { net->AddChildSection(u"Proxy", u""); }, u"Section already exists: 'Proxy'"},
        {"get section", [&] { config_.GetSection(u"Nope"); }, u"Section does not exist: 'Nope'"},
        {"get child", [&] { net->GetChildSection(u"Nope"); }, u"Section does not exist: 'Nope'"},
        {"remove section", [&] { config_.RemoveSection(u"Nope"); }, u"Section does not exist: 'Nope'"},
        {"remove child", [&] { net->RemoveChildSection(u"Nope"); }, u"Section does not exist: 'Nope'"},
        {"reset section", [&] { config_.ResetSection(u"Nope", true); }, u"Section does not exist: 'Nope'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MessageOf<EKRUConfigException>(c.call), UnicodeString(c.message));
    }
    // Each failing call must have raised before changing anything: the timeout is still 30, and
    // neither the refused removal nor the refused second Proxy disturbed Net.
    EXPECT_EQ(config_.GetValue<int>(u"NetTimeout"), 30);
    EXPECT_EQ(net->GetItemCount(), 1u);
    EXPECT_TRUE(net->ChildSectionExists(u"Proxy"));
    // Net has one item, so 0 is the last valid index. Index 1 raises the string list's own
    // exception, which is why the type differs from the cases above.
    EXPECT_EQ(MessageOf<rtl::EStringListError>([&] { net->GetItemName(1); }),
              UnicodeString(u"List index out of bounds (1)"));
    EXPECT_EQ(net->GetItemName(0), UnicodeString(u"Timeout"));
}

TEST_F(ManagedConfigTest, RemovingASectionUnmapsEveryIdentifierBelowIt)
{
    // The three identifiers checked next belong to items one, two and three levels deep, so the
    // removal has to descend the whole branch, not just the section named.
    config_.RemoveSection(u"Net");
    for (const char16_t* identifier : {u"NetTimeout", u"ProxyPort", u"AuthUser"})
        EXPECT_FALSE(config_.IdentifierExists(identifier)) << rtl::UnicodeString(identifier);
    EXPECT_TRUE(config_.IdentifierExists(u"UiWidth"));

    // Emptying a section through its own method must reach the configuration's map as well.
    config_.GetSection(u"Ui")->UndefineAllItems();
    EXPECT_FALSE(config_.IdentifierExists(u"UiWidth"));
}

TEST_F(ManagedConfigTest, UnmappingErasesEveryIdentifierOfTheItem)
{
    auto ui = config_.GetSection(u"Ui");
    // One item may have several identifiers. Undefining it by key must therefore search the map
    // for the item; dropping just UiWidth would leave Width2 leading to an item that its section
    // no longer has.
    config_.MapIdentifierToConfigType(u"Width2", ui->GetItem(u"Width"));
    ui->UndefineItem(u"Width");
    EXPECT_FALSE(config_.IdentifierExists(u"UiWidth"));
    EXPECT_FALSE(config_.IdentifierExists(u"Width2"));
}

TEST_F(ManagedConfigTest, DefiningAKeyAgainReplacesTheItem)
{
    auto ui = config_.GetSection(u"Ui");
    TKRUBaseConfigType* same = ui->GetItem(u"Width");
    // The item being defined is the one already stored under the key. Treating it as displaced
    // would free the object that is about to be kept.
    ui->DefineItem(u"UiWidth", u"Width", same);
    EXPECT_EQ(config_.GetValue<int>(u"UiWidth"), 800) << "the same object stays";

    // The section key decides what is replaced: the new item calls itself Height but is stored
    // under Width, so it takes the old item's place and the count stays 1.
    ui->DefineItem(u"UiHeight", u"Width", intItem(u"Ui", u"Height", 600));
    EXPECT_FALSE(config_.IdentifierExists(u"UiWidth")) << "the displaced item is unmapped";
    EXPECT_EQ(config_.GetValue<int>(u"UiHeight"), 600);
    EXPECT_EQ(ui->GetItemCount(), 1u);

    // An identifier already in use points at the new item.
    config_.GetSection(u"Net")->DefineItem(u"UiHeight", u"Other", intItem(u"Net", u"Other", 1));
    EXPECT_EQ(config_.GetValue<int>(u"UiHeight"), 1);
}

TEST_F(ManagedConfigTest, AssignMakesADeepCopyMappedToTheCopies)
{
    TKRUManagedConfig copy;
    // Content present before the copy shows that Assign replaces the target instead of merging
    // into it.
    copy.AddSection(u"Stale", u"")->DefineItem(u"Stale", u"S", intItem(u"Stale", u"S", 0));
    copy.Assign(config_);
    EXPECT_EQ(topLevelNames(copy), (std::vector<UnicodeString>{u"Net", u"Ui"}));
    EXPECT_FALSE(copy.IdentifierExists(u"Stale"));
    EXPECT_EQ(copy.GetSection(u"Net")->GetDescription(), UnicodeString(u"network"));
    // Goes down three levels and one back up, to see that the parent links of the copied sections
    // are set.
    EXPECT_EQ(copy.GetSection(u"Net")->GetChildSection(u"Proxy")->GetChildSection(u"Auth")->GetParentSection()->GetName(),
              UnicodeString(u"Proxy"));
    EXPECT_EQ(copy.GetValue<UnicodeString>(u"AuthUser"), UnicodeString(u"guest"));

    // Writes through the identifier and reads through the tree. A map still leading to the
    // source's items would change 8080 there and leave the copy's Port at 8080.
    copy.SetValue<int>(u"ProxyPort", 3128);
    EXPECT_EQ(config_.GetValue<int>(u"ProxyPort"), 8080);
    EXPECT_EQ(copy.GetSection(u"Net")->GetChildSection(u"Proxy")->GetItem(u"Port")->ValueAsString(),
              UnicodeString(u"3128"));

    // Without a check for self-assignment, clearing the target first would also clear the source.
    copy.Assign(copy);
    EXPECT_EQ(copy.GetValue<int>(u"ProxyPort"), 3128) << "assigning from itself changes nothing";
}

TEST_F(ManagedConfigTest, ItemsWithoutIdentifierCopyWithoutOne)
{
    // An empty identifier means no entry in the map, so this item is reached by section and key
    // alone, and a copy must not enter one either.
    config_.GetSection(u"Ui")->DefineItem(u"", u"Anon", intItem(u"Ui", u"Anon", 1));
    EXPECT_FALSE(config_.IdentifierExists(u""));
    TKRUManagedConfig copy;
    copy.Assign(config_);
    EXPECT_FALSE(copy.IdentifierExists(u""));
    EXPECT_NE(copy.GetSection(u"Ui")->GetItem(u"Anon"), nullptr);
}

TEST_F(ManagedConfigTest, ASectionCopiesFromItsOwnTree)
{
    auto net = config_.GetSection(u"Net");
    auto proxy = net->GetChildSection(u"Proxy");
    // Net keeps its name but takes over Proxy's items and children in place of its own. The source
    // lies inside the part being replaced, so it must be read before that part goes, and the
    // variable proxy must not be used afterwards.
    net->Assign(*proxy); // a descendant, freed by the copy
    EXPECT_EQ(net->GetName(), UnicodeString(u"Net"));
    EXPECT_FALSE(net->ChildSectionExists(u"Proxy"));
    EXPECT_TRUE(net->ChildSectionExists(u"Auth"));
    ASSERT_NE(net->GetItem(u"Port"), nullptr);
    // The identifier ProxyPort moved along with the content: writing 1 through it must change the
    // Port that now lies directly in Net.
    config_.SetValue<int>(u"ProxyPort", 1);
    EXPECT_EQ(net->GetItem(u"Port")->ValueAsString(), UnicodeString(u"1")) << "mapped to the copy";
    EXPECT_FALSE(config_.IdentifierExists(u"NetTimeout"));
    config_.SetValue<UnicodeString>(u"AuthUser", u"root");
    EXPECT_EQ(net->GetChildSection(u"Auth")->GetItem(u"User")->ValueAsString(), UnicodeString(u"root"));

    // Fetched again after the copy, as Auth is now a child of Net instead of Proxy.
    auto auth = net->GetChildSection(u"Auth");
    // The source contains the target. Copying while walking it would meet the growing copy again,
    // so the state before the call is what counts: Net > Auth becomes Net > Auth > Auth, and no
    // deeper.
    auth->Assign(*net); // an ancestor: a snapshot of it
    EXPECT_TRUE(auth->ChildSectionExists(u"Auth"));
    EXPECT_EQ(auth->GetItem(u"Port")->ValueAsString(), UnicodeString(u"1"));
}

TEST(CustomConfigTest, AssignDropsThePropertyIdentifiers)
{
    TKRUManagedConfig source;
    source.AddSection(u"S", u"")->DefineItem(u"Count", u"Count", intItem(u"S", u"Count", 3));
    TKRUCustomConfig custom;
    rtl::TStringList identifiers;
    identifiers.Add(u"Count");
    // The list turns property numbers into identifiers: number 0 stands for Count. Assign drops
    // the list, so it has to be set again before the next indexed access.
    custom.SetPropertyIdentifiers(&identifiers);
    custom.Assign(source);
    EXPECT_EQ(custom.GetIdentifierCount(), 0);

    custom.SetPropertyIdentifiers(&identifiers);
    // The item itself did arrive with Assign, since number 0 can be written and read once the list
    // is back.
    custom.SetIntProp(0, 7);
    EXPECT_EQ(custom.GetIntProp(0), 7);
    EXPECT_EQ(MessageOf<rtl::EStringListError>([&] { custom.GetIntProp(1); }),
              UnicodeString(u"List index out of bounds (1)"));
}

TEST(ManagedConfigWalkTest, CapitalsWalkFirst)
{
    TKRUManagedConfig config;
    TKRUConfigSectionIterator position;
    EXPECT_FALSE(config.GetFirstSection(&position));
    // Names are compared by character code, so B and Z come before a and b, and "beta" and "Beta"
    // are two different sections.
    for (const char16_t* name : {u"beta", u"alpha", u"Beta", u"Zeta"})
        config.AddSection(name, u"");
    std::vector<UnicodeString> names;
    for (bool more = config.GetFirstSection(&position); more; more = config.GetNextSection(&position))
        names.push_back(position->first);
    EXPECT_EQ(names, (std::vector<UnicodeString>{u"Beta", u"Zeta", u"alpha", u"beta"}));
}

TEST_F(ManagedConfigTest, ResetReachesChildSections)
{
    config_.SetValue<int>(u"ProxyPort", 1);
    config_.SetValue<UnicodeString>(u"AuthUser", u"x");
    config_.SetValue<int>(u"UiWidth", 1);
    // ProxyPort belongs to a child of Net, so a reset without recursion must leave its 1 alone.
    // The full reset that follows reaches Proxy, the deeper Auth and the separate section Ui.
    config_.ResetSection(u"Net", false);
    EXPECT_EQ(config_.GetValue<int>(u"ProxyPort"), 1) << "not recursive";
    config_.ResetToDefaults();
    EXPECT_EQ(config_.GetValue<int>(u"ProxyPort"), 8080);
    EXPECT_EQ(config_.GetValue<UnicodeString>(u"AuthUser"), UnicodeString(u"guest"));
    EXPECT_EQ(config_.GetValue<int>(u"UiWidth"), 800);
}

} // namespace
