/*
 * Checks ownership, naming, free notifications and published properties of components. TWatcher
 * writes its destruction and each notification to a log shared by the components of a test, and
 * the expected logs fix the exact order of events. Most tests clear the log just before the delete
 * they examine, since building the components can add entries too.
 */
#include "rtl/Component.h"
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rtl;

namespace {

// Records what it is told and drops its reference to a watched component.
class TWatcher : public TComponent {
    RTL_CLASS(TWatcher, TComponent)
public:
    using TComponent::TComponent;
    // Runs before the base destructor, so "~X" comes ahead of the removal news that the base
    // sends. The log must be set by then, as there is no check here.
    ~TWatcher() override { (*log).push_back("~" + Name().ToUtf8()); }

    std::vector<std::string>* log = nullptr;
    // Not owned; Notification resets it when the watched component goes.
    TComponent* watched = nullptr;

    void Watch(TComponent* c)
    {
        watched = c;
        c->FreeNotification(this);
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        // The base passes the news to the owned components first, so an owner logs after its
        // children: "EditB -EditA", then "Form -EditA".
        inherited::Notification(AComponent, Operation);
        if (log)
            log->push_back(Name().ToUtf8() + (Operation == opInsert ? " +" : " -") + AComponent->Name().ToUtf8());
        // Only the address is compared, and only a removal clears it; an insertion leaves the
        // reference alone.
        if (Operation == opRemove && AComponent == watched)
            watched = nullptr;
    }
};
RTL_IMPLEMENT_CLASS(TWatcher, "Tests")

TWatcher* make(TComponent* owner, const char* name, std::vector<std::string>& log)
{
    auto* w = new TWatcher(owner);
    w->SetName(name);
    // Until this is set, Notification skips logging for the new component.
    w->log = &log;
    return w;
}

UnicodeString names(const TPropList& list)
{
    UnicodeString s;
    for (PPropInfo p : list)
        s += p->Name + u" ";
    return s;
}

} // namespace

TEST(Component, OwnerListsFindsAndFreesItsComponents)
{
    std::vector<std::string> log;
    auto* form = make(nullptr, "Form", log);
    auto* a = make(form, "EditA", log);
    auto* b = make(form, "EditB", log);
    EXPECT_EQ(form->ComponentCount(), 2);
    EXPECT_EQ(form->Components(1), b);
    EXPECT_EQ(a->Owner(), form);
    EXPECT_EQ(b->ComponentIndex(), 1);
    // A component without an owner has no place in a list.
    EXPECT_EQ(form->ComponentIndex(), -1);
    // Names are matched without regard to case.
    EXPECT_EQ(form->FindComponent(u"edita"), a);
    EXPECT_EQ(form->FindComponent(u"Missing"), nullptr);
    EXPECT_EQ(form->FindComponent(u""), nullptr);
    EXPECT_THROW(form->Components(2), EListError);

    log.clear();
    delete a; // leaves its owner, which is told
    EXPECT_EQ(form->ComponentCount(), 1);
    // The owner passes the news on to its other components.
    EXPECT_EQ(log, (std::vector<std::string>{"~EditA", "EditB -EditA", "Form -EditA"}));

    log.clear();
    // Form's own part is already destroyed when its children go, so it logs nothing about EditB.
    delete form;
    EXPECT_EQ(log, (std::vector<std::string>{"~Form", "~EditB"}));
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner)
{
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName(u"Button1");
    b->SetName(u"button2");
    // Clashes with Button1 because case is ignored, and the refused rename leaves the old name in
    // place.
    EXPECT_THROW(b->SetName(u"BUTTON1"), EComponentError);
    EXPECT_EQ(b->Name(), u"button2");
    a->SetName(u"BUTTON1"); // a new case of its own name is fine
    EXPECT_EQ(a->Name(), u"BUTTON1");

    // In turn: a leading digit, a space, a hyphen and a non-ASCII letter.
    for (const char16_t* bad : {u"1st", u"a b", u"x-y", u"é"}) {
        EXPECT_THROW(b->SetName(bad), EComponentError) << UnicodeString(bad);
    }
    // An empty name is allowed and takes no part in the uniqueness check.
    b->SetName(u"");
    TComponent other(nullptr);
    auto* stray = new TComponent(&other);
    stray->SetName(u"Button1");
    // The owner already holds BUTTON1, so the name check has to come before stray is taken from
    // its former owner.
    EXPECT_THROW(owner.InsertComponent(stray), EComponentError);
    EXPECT_EQ(stray->Owner(), &other); // a refused move keeps the former owner
}

TEST(Component, FreeNotificationTellsBothSides)
{
    std::vector<std::string> log;
    auto* viewer = make(nullptr, "Viewer", log);
    auto* source = make(nullptr, "Source", log);
    viewer->Watch(source);
    EXPECT_TRUE(source->ComponentState().Contains(csFreeNotification));

    log.clear();
    delete source;
    EXPECT_EQ(viewer->watched, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"~Source", "Viewer -Source"}));

    // The link is two-way: destroying the watcher unlinks it from the
    // watched, which must not call back into freed memory later.
    auto* other = make(nullptr, "Other", log);
    viewer->Watch(other);
    delete viewer;
    // Drops the entry of the viewer's own destruction, so that what follows comes from deleting
    // the other component alone.
    log.clear();
    delete other;
    EXPECT_EQ(log, (std::vector<std::string>{"~Other"}));

    // Removed notifications are not sent.
    auto* w = make(nullptr, "W", log);
    auto* x = make(nullptr, "X", log);
    w->Watch(x);
    x->RemoveFreeNotification(w);
    log.clear();
    delete x;
    EXPECT_EQ(log, (std::vector<std::string>{"~X"}));
    // The reference was not reset, which confirms that no removal news arrived.
    EXPECT_NE(w->watched, nullptr);
    delete w;
}

TEST(Component, SiblingsWatchingEachOtherAreDestroyedSafely)
{
    std::vector<std::string> log;
    auto* form = make(nullptr, "Form", log);
    auto* grid = make(form, "Grid", log);
    auto* source = make(form, "Source", log);
    auto* outside = make(nullptr, "Outside", log);
    grid->Watch(source);    // same owner: linked through the owner
    grid->Watch(outside);
    source->Watch(outside);
    log.clear();
    delete form; // Source goes first (last in the list), Grid is told before
    // Source and Grid both hear of Source's removal before its destructor runs; Outside hears
    // afterwards, through its own link. Grid then goes the same way, with no sibling left to tell.
    // Form is missing from the "-" entries because its logging part is already gone.
    EXPECT_EQ(log, (std::vector<std::string>{"~Form", "Source -Source", "Grid -Source", "~Source", "Outside -Source",
                                             "Grid -Grid", "~Grid", "Outside -Grid"}));
    log.clear();
    delete outside; // no stale links to the freed components are left
    EXPECT_EQ(log, (std::vector<std::string>{"~Outside"}));
}

TEST(Component, DestroyingMarksTheTree)
{
    TComponent owner(nullptr);
    auto* child = new TComponent(&owner);
    // Only sets the state, down through the owned components; both objects still exist and can be
    // queried until the owner leaves scope.
    owner.Destroying();
    EXPECT_TRUE(owner.ComponentState().Contains(csDestroying));
    EXPECT_TRUE(child->ComponentState().Contains(csDestroying));
}

TEST(Component, PublishesNameAndTag)
{
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    SetStrProp(a, u"Name", u"First");
    EXPECT_EQ(a->Name(), u"First");
    // "first" equals "First" when case is ignored, so writing the property fails just as SetName
    // would.
    EXPECT_THROW(SetPropValue(b, u"Name", Variant(u"first")), EComponentError); // the setter's checks apply
    SetPropValue(b, u"Tag", Variant(-7));
    EXPECT_EQ(b->Tag(), -7);
    EXPECT_EQ(GetPropInfo(b, u"Tag")->Default, 0);
    // The helper puts a space after each name, hence the one at the end.
    EXPECT_EQ(names(GetPropList(b)), u"Name Tag ");
}
