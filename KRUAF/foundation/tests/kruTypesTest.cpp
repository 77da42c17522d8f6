/*
 * Tests the foundation's value and ownership types: string lists that may own their objects,
 * blocks of null-terminated strings, components that watch others for destruction, and a set kept
 * as a bit mask. Ownership is followed through a counter outside the objects, so a missed or
 * repeated deletion shows as a wrong number. The notification sink is driven once through its
 * methods and once through published property names, and a handler decides whether an item
 * outlives its component.
 */
#include "foundation/kruTypes.h"

#include "foundation/kruBitMaskCalculator.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Nkruaf;
using rtl::TComponent;
using rtl::TObject;
using rtl::TStringList;
using rtl::UnicodeString;

namespace {

// Counts its destructions.
class Counted : public TObject {
public:
    // Keeps a reference, so the counter has to be declared before the object and outlive it.
    explicit Counted(int& deaths) : deaths_(deaths) {}
    ~Counted() override { ++deaths_; }

private:
    int& deaths_;
};

// Compares the message as well as the type, so another EKRUException does not pass as the refusal.
// ADD_FAILURE records a missing exception and lets the test go on.
void expectOwnedRefusal(const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Cannot assign when the objects are owned");
    }
}

} // namespace

TEST(KRUAdvStringList, OwnedObjectsAreFreedOnce)
{
    int deaths = 0;
    {
        TKRUAdvStringList list;
        list.OwnsObjects = true;
        list.AddObject(u"a", new Counted(deaths));
        list.AddObject(u"nil", nullptr);
        list.AddObject(u"b", new Counted(deaths));
        list.AddObject(u"c", new Counted(deaths));
        list.Delete(0);
        EXPECT_EQ(deaths, 1);
        // After the first deletion the entries shift down, so index 0 is now the one without an
        // object and the count stays at 1.
        list.Delete(0); // nil object
        EXPECT_EQ(deaths, 1);
        EXPECT_THROW(list.Delete(7), rtl::EListError);
        // Frees "b" and "c", 1 + 2 = 3, but keeps both entries. Their object pointers must not be
        // freed again: the list's end adds only "d", giving 4.
        list.DestroyObjects();
        EXPECT_EQ(deaths, 3);
        EXPECT_EQ(list.Count(), 2);
        list.AddObject(u"d", new Counted(deaths));
    }
    EXPECT_EQ(deaths, 4);

    // Without OwnsObjects nothing is freed.
    Counted kept(deaths);
    {
        TKRUAdvStringList list;
        list.AddObject(u"k", &kept);
        list.Clear();
    }
    EXPECT_EQ(deaths, 4);
}

TEST(KRUAdvStringList, AssignNeverSharesOwnedObjects)
{
    int deaths = 0;
    TKRUAdvStringList owning;
    owning.OwnsObjects = true;
    owning.AddObject(u"x", new Counted(deaths));

    TKRUAdvStringList target;
    target.Add(u"keep");
    // The refusal has to come before the target is cleared, so "keep" is still there afterwards.
    expectOwnedRefusal([&] { target.Assign(&owning); });
    EXPECT_EQ(target.CommaText(), u"keep");

    // A foreign list's objects cannot be taken into ownership either.
    Counted foreignObject(deaths);
    TStringList foreign;
    foreign.AddObject(u"f", &foreignObject);
    // Here the receiver is the owner: taking the pointer over would make it delete a local object
    // that the foreign list also refers to.
    expectOwnedRefusal([&] { owning.Assign(&foreign); });
    EXPECT_EQ(owning.CommaText(), u"x");

    // From a non-owning list of ours, OwnsObjects is taken over.
    TKRUAdvStringList plain;
    plain.Add(u"p");
    owning.Assign(&plain);
    EXPECT_EQ(deaths, 1); // the owned object went with the old content
    EXPECT_FALSE(owning.OwnsObjects);
    EXPECT_EQ(owning.CommaText(), u"p");
}

TEST(KRUStringList, ValueSemantics)
{
    // Even a default-constructed value holds a list, so the arrow can be used at once.
    TKRUStringList empty1, empty2;
    EXPECT_NE(empty1.Get(), nullptr);
    EXPECT_EQ(empty1.Get(), empty1.operator->());
    EXPECT_TRUE(empty1 == empty2);

    TKRUStringList a;
    a->Add(u"one");
    // The comma and the space belong to one entry, which a copy must not split.
    a->Add(u"two, three");
    TKRUStringList b(a);
    EXPECT_TRUE(a == b);
    // Each value has its own list, so adding to b leaves a at two entries.
    EXPECT_NE(a.Get(), b.Get());
    b->Add(u"four");
    EXPECT_EQ(a->Count(), 2);

    TKRUStringList upper;
    upper->Add(u"ONE");
    upper->Add(u"two, three");
    // Equality depends on case here and, in the next check, on order.
    EXPECT_FALSE(a == upper);
    TKRUStringList reversed;
    reversed->Add(u"two, three");
    reversed->Add(u"one");
    EXPECT_FALSE(a == reversed);

    // Swap must exchange the contents and not the lists, so that pointers obtained from Get stay
    // with their value. Afterwards a has three entries and b two.
    rtl::TStrings* const aList = a.Get();
    rtl::TStrings* const bList = b.Get();
    a.Swap(b);
    EXPECT_EQ(a.Get(), aList);
    EXPECT_EQ(b.Get(), bList);
    EXPECT_EQ(a->Count(), 3);
    EXPECT_EQ(b->Count(), 2);

    a = b;
    EXPECT_TRUE(a == b);
    // Self-assignment must not clear the list before copying from it.
    a = a;
    EXPECT_EQ(a->Count(), 2);

    TStringList source;
    source.Add(u"s");
    TKRUStringList fromStrings(&source);
    EXPECT_EQ(fromStrings->CommaText(), u"s");

    // The pieces are appended to the "s" already present; five characters in steps of two give
    // "ab", "cd" and a shorter "e".
    SplitString(u"abcde", &fromStrings, 2);
    EXPECT_EQ(fromStrings->CommaText(), u"s,ab,cd,e");
}

TEST(KRUStringList, OwningListCannotBeCopied)
{
    int deaths = 0;
    TKRUStringList owning;
    // Get returns the general TStrings type, which has no OwnsObjects; the cast holds because the
    // value keeps a TKRUAdvStringList inside.
    static_cast<TKRUAdvStringList*>(owning.Get())->OwnsObjects = true;
    owning->AddObject(u"o", new Counted(deaths));
    TKRUStringList other;
    other->Add(u"keep");

    expectOwnedRefusal([&] { TKRUStringList copy(owning); });
    expectOwnedRefusal([&] { other = owning; });
    // One owning side is enough to refuse a swap, and both lists must keep their contents.
    expectOwnedRefusal([&] { other.Swap(owning); });
    EXPECT_EQ(other->CommaText(), u"keep");
    EXPECT_EQ(owning->CommaText(), u"o");
    EXPECT_EQ(deaths, 0);
}

TEST(KRUDoubleNullTerminatedList, BlockForms)
{
    TStringList strings;
    strings.Add(u"a");
    strings.Add(u"bc");
    strings.Add(u"\u20AC\u00E9");
    TKRUDoubleNullTerminatedList list(&strings);
    // Each string is followed by a null and one more null closes the block: 2 + 3 + 3 + 1 = 9
    // units. The last string has values above 0x7F, which must stay single 16-bit units.
    const char16_t expected[] = {u'a', 0, u'b', u'c', 0, 0x20AC, 0xE9, 0, 0};
    EXPECT_TRUE(std::equal(expected, expected + 9, list.c_str()));

    TStringList back;
    back.Add(u"stale");
    // Replaces the target's contents, so "stale" disappears.
    list.CopyTo(&back);
    EXPECT_EQ(back.CommaText(), strings.CommaText());

    // The two nulls after "yz" end the block; the marks behind them must not be read as another
    // string.
    const char16_t block[] = {u'x', 0, u'y', u'z', 0, 0, u'!', u'!'};
    TKRUDoubleNullTerminatedList fromBlock(block);
    fromBlock.CopyTo(&back);
    EXPECT_EQ(back.CommaText(), u"x,yz");
    // A null in first place ends the block at once, so "q" is never reached.
    const char16_t emptyBlock[] = {0, 0, u'q'};
    TKRUDoubleNullTerminatedList empty(emptyBlock);
    EXPECT_EQ(empty.c_str()[0], 0);
    empty.CopyTo(&back);
    EXPECT_EQ(back.Count(), 0);

    // Without a source there is no array and c_str is null, yet CopyTo still empties its target. A
    // null list behaves the same, whereas an empty list, tested below, yields an array that starts
    // with a null.
    TKRUDoubleNullTerminatedList none;
    EXPECT_EQ(none.c_str(), nullptr);
    back.Add(u"x");
    none.CopyTo(&back);
    EXPECT_EQ(back.Count(), 0);
    EXPECT_EQ(TKRUDoubleNullTerminatedList(static_cast<rtl::TStrings*>(nullptr)).c_str(), nullptr);
    TStringList nothing;
    TKRUDoubleNullTerminatedList single(&nothing);
    EXPECT_EQ(single.c_str()[0], 0);

    // Counted copy, then copies and swaps keep their own arrays.
    TKRUDoubleNullTerminatedList counted(block, 3);
    // Taken before counted is overwritten; a shared array would make it read "x,yz" instead.
    TKRUDoubleNullTerminatedList copy = counted;
    counted = fromBlock;
    copy.CopyTo(&back);
    EXPECT_EQ(back.CommaText(), u"x,y");
    copy.Swap(counted);
    copy.CopyTo(&back);
    EXPECT_EQ(back.CommaText(), u"x,yz");
}

TEST(KRUComponents, VersionAndResourceTypes)
{
    TKRUBaseComponent component(nullptr);
    EXPECT_EQ(component.GetKRUAFVersion(), u"KRUAF 2.6.0.175");
    EXPECT_EQ(rtl::GetStrProp(&component, "_KRUAFVersion"), u"KRUAF 2.6.0.175");

    std::vector<unsigned> accepted;
    // Goes from number to resource type and back. 0, 13, 15, 18, 25 and 26 are refused, and any
    // other id in the range must return unchanged.
    for (unsigned id = 0; id <= 26; ++id) {
        try {
            const auto value = ResourceValueFromType(ResourceTypeFromValue(TKRUResourceTypeValue(id)));
            EXPECT_EQ(unsigned(value), id);
            accepted.push_back(id);
        } catch (const EKRUException& e) {
            EXPECT_EQ(e.Message, u"Unknown resource type");
        }
    }
    EXPECT_EQ(accepted, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 17, 19, 20, 21, 22, 23, 24}));
    // A type given by a string instead of a number has no value to return.
    EXPECT_THROW(ResourceValueFromType(u"NAMED"), EKRUException);
}

namespace {
struct Handler {
    bool deleteItem = true;
    // Holds addresses of components that are being destroyed, so they may be compared later but
    // not dereferenced.
    std::vector<TComponent*> seen;
    void ObservedDestroyed(TObject*, TComponent* observed, bool& deleteFromCollection)
    {
        seen.push_back(observed);
        // The flag is a reference parameter: what the handler leaves in it decides whether the
        // item is removed.
        deleteFromCollection = deleteItem;
    }
};
} // namespace

TEST(KRUComponents, NotificationSinkFollowsDestruction)
{
    auto* sink = new TKRUComponentNotificationSink(nullptr);
    auto* a = new TComponent(nullptr);
    auto* b = new TComponent(nullptr);
    auto* c = new TComponent(nullptr);
    sink->AddObserved(a);
    sink->AddObserved(b);
    sink->AddObserved(c);

    delete a; // no handler: the item goes
    // Three items become two, and b moves down to index 0.
    ASSERT_EQ(sink->ObservedComponents()->GetCount(), 2);
    EXPECT_EQ(sink->ObservedComponents()->GetItem(0)->Observed(), b);

    Handler handler;
    handler.deleteItem = false;
    sink->OnObservedDestroyed = rtl::MakeClosure<&Handler::ObservedDestroyed>(&handler);
    delete b; // the handler keeps the item, with no component
    // The item stays with a null component, so code that walks the collection has to expect null
    // from Observed.
    ASSERT_EQ(sink->ObservedComponents()->GetCount(), 2);
    EXPECT_EQ(sink->ObservedComponents()->GetItem(0)->Observed(), nullptr);
    EXPECT_EQ(handler.seen, std::vector<TComponent*>{b});

    // A copy of the collection observes the same components.
    TKRUComponentNotificationSink other(nullptr);
    // The item without a component is copied too, which puts c at index 1 in both collections.
    other.SetObservedComponents(sink->ObservedComponents());
    ASSERT_EQ(other.ObservedComponents()->GetCount(), 2);
    EXPECT_EQ(other.ObservedComponents()->GetItem(1)->Observed(), c);

    // Takes away just this sink's item for c; the other sink goes on observing it.
    sink->RemoveObserved(c);
    EXPECT_EQ(sink->ObservedComponents()->GetCount(), 1);
    // The sink goes first; c still tells the other sink of its end.
    delete sink;
    delete c;
    // This sink has no handler, so the item for c goes and the copied empty one is left.
    EXPECT_EQ(other.ObservedComponents()->GetCount(), 1);
    other.Clear();
    EXPECT_EQ(other.ObservedComponents()->GetCount(), 0);
}

// What a form designer or a streamed form sees: the properties by name,
// written through the same setters as the code.
TEST(KRUComponents, SinkAndItemPublishTheirProperties)
{
    TKRUComponentNotificationSink sink(nullptr);
    auto* observed = new TComponent(nullptr);
    TKRUComponentItem* item = sink.ObservedComponents()->Add();
    EXPECT_EQ(rtl::GetObjectPropClass(item, u"Observed"), TComponent::StaticClass());
    rtl::SetObjectProp(item, u"Observed", observed);
    EXPECT_EQ(rtl::GetObjectProp(item, u"Observed"), observed);

    TKRUComponentCollection* collection = sink.ObservedComponents();
    EXPECT_EQ(rtl::GetObjectProp(&sink, u"ObservedComponents"), collection);
    // Writing copies into the collection held; nothing changes for null.
    TKRUComponentNotificationSink other(nullptr);
    rtl::SetObjectProp(&other, u"ObservedComponents", collection);
    // The getter must still return the sink's own collection, showing that the items were copied
    // and the object not replaced.
    EXPECT_EQ(rtl::GetObjectProp(&other, u"ObservedComponents"), other.ObservedComponents());
    ASSERT_EQ(other.ObservedComponents()->GetCount(), 1);
    EXPECT_EQ(other.ObservedComponents()->GetItem(0)->Observed(), observed);
    rtl::SetObjectProp(&other, u"ObservedComponents", nullptr);
    EXPECT_EQ(other.ObservedComponents()->GetCount(), 1);

    const rtl::PPropInfo event = rtl::GetPropInfo(&sink, u"OnObservedDestroyed");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->PropType->Kind, rtl::tkMethod);
    EXPECT_EQ(event->PropType->Name, u"TKRUObservedDestroyedEvent");
    std::vector<rtl::UnicodeString> params;
    for (const auto& param : rtl::GetTypeData(event->PropType)->ParamList)
        params.push_back(param.ParamName);
    // The parameter names are part of the published type data, so renaming one changes what is
    // seen by name.
    EXPECT_EQ(params, (std::vector<rtl::UnicodeString>{u"Sender", u"AObserved", u"ADeleteFromCollection"}));
    // An event that is not set reads as an empty method, not as an error.
    EXPECT_EQ(rtl::GetMethodProp(&sink, u"OnObservedDestroyed"), rtl::TMethod{});

    Handler handler;
    handler.deleteItem = false;
    const TKRUObservedDestroyedEvent closure = rtl::MakeClosure<&Handler::ObservedDestroyed>(&handler);
    rtl::SetMethodProp(&sink, u"OnObservedDestroyed", closure.ToMethod());
    EXPECT_EQ(rtl::GetMethodProp(&sink, u"OnObservedDestroyed"), closure.ToMethod());

    // The component set by name was registered for its free notification.
    delete observed;
    EXPECT_EQ(handler.seen, std::vector<TComponent*>{observed});
    // The handler keeps this sink's item with a null component, while the other sink, having no
    // handler, drops its item for the same destruction.
    ASSERT_EQ(sink.ObservedComponents()->GetCount(), 1);
    EXPECT_EQ(rtl::GetObjectProp(item, u"Observed"), nullptr);
    EXPECT_EQ(other.ObservedComponents()->GetCount(), 0);
}

namespace {
enum TFlag { fA, fB, fC, fD };
using TFlags = rtl::Set<TFlag, fA, fD>;
} // namespace

TEST(KRUBitMaskCalculator, MaskAndSet)
{
    using Calc = Nkrugenerics::TKRUBitMaskCalculator<TFlag, unsigned>;
    TFlags flags;
    flags << fB << fD;
    const Calc calc(flags);
    // An element's ordinal is its bit: fB is 1 and fD is 3, so 2 + 8 = 10, or 0b1010.
    EXPECT_EQ(calc.Mask(), 0b1010u);
    EXPECT_TRUE(calc.Contains(fD));
    EXPECT_FALSE(calc.Contains(fA));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((calc.ToSet<fA, fD>()), flags);
    Calc copy = calc;
    // The calls chain on the same object: 1010 without bit 1 is 1000, and with bit 0 it is 1001.
    // The original must keep 1010.
    copy.Exclude(fB).Include(fA);
    EXPECT_EQ(copy.Mask(), 0b1001u);
    EXPECT_EQ(calc, Calc(0b1010u));
}
