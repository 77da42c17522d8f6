/*
 * Tests access to published properties by name: as text, by copying between objects, through
 * declared defaults, and in whole-object descriptions and snapshots. The fixture classes register
 * their members in the RTL_PUBLISHED blocks, and the tests then change a property by name and
 * check the field behind it, or the reverse. TEveryKind includes class and method properties,
 * which have no text form and raise, while TPlain leaves them out so that a description or
 * snapshot of it can succeed. TWidget adds what a component brings, and TMismatch reuses names
 * with other types.
 */
#include "data/kruObjectInfo.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/Component.h"
#include "rtl/StringList.h"
#include "win32/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace objinfo {
enum TMood { mdCalm, mdBusy, mdLoud };
using TMoods = rtl::Set<TMood, mdCalm, mdLoud>;
using TTallyEvent = rtl::Closure<void(rtl::TObject* Sender, int& Count, const rtl::UnicodeString& Label)>;
} // namespace objinfo

// The enumerator names registered here are the text that property reads and writes use, such as
// "mdBusy". The parameter names of the event are listed because a C++ function type does not carry
// them; GetMethodParamList returns them.
RTL_ENUM_TYPEINFO(objinfo::TMood, "Moods", mdCalm, mdBusy, mdLoud)
RTL_SET_TYPEINFO(objinfo::TMoods, "Moods")
RTL_METHOD_TYPEINFO(objinfo::TTallyEvent, "Moods", "Sender", "Count", "Label")

namespace objinfo {

using namespace rtl;
using namespace Nkruaf;

// Serves as the object a Link property refers to. It fits both the TPersistent link of TEveryKind
// and the narrower one of TMismatch.
class TPart : public TPersistent {
    RTL_CLASS(TPart, TPersistent)
public:
    int Size = 0;
};

// A TPersistent that is not a TPart, so TEveryKind::Link can hold it but TMismatch::Link cannot.
class TOtherPart : public TPersistent {
    RTL_CLASS(TOtherPart, TPersistent)
};

// Publishes one property of each kind the type information has.
class TEveryKind : public TPersistent {
    RTL_CLASS(TEveryKind, TPersistent)
public:
    // Where RTL_PUBLISHED declares a default, the initial value differs from it (3 against 7 for
    // Count), so a test can tell whether the default was applied.
    int Count = 3;
    std::uint32_t Mask = 0;
    char Letter = 'a';
    char16_t Glyph = u'\u00e9';
    TMood Mood = mdBusy;
    bool Enabled = true;
    TMoods Moods = TMoods() << mdCalm << mdLoud;
    double Ratio = 2;
    std::int64_t Big = 5;
    AnsiString Code = "c";
    WideString Hint = u"hint";
    UnicodeString Caption = u"caption";
    Variant Extra = u"x";
    TPersistent* Link = nullptr;
    TNotifyEvent OnChange;
    TTallyEvent OnTally;
    // Backs the indexed property "Left", which reads and writes element 0 through GetCoord and
    // SetCoord.
    int coords[2] = {10, 20};

    // Does nothing, because the tests bind it and compare the code and data pointers without
    // needing a call.
    void Changed(TObject*) {}

private:
    void SetLink(TPersistent* value) { Link = value; }
    int GetCoord(int index) const { return coords[index]; }
    void SetCoord(int index, int value) { coords[index] = value; }
};

// The same without class and method properties, so it can be described.
class TPlain : public TPersistent {
    RTL_CLASS(TPlain, TPersistent)
public:
    int Count = 1;
    TMood Mood = mdCalm;
    TMoods Moods;
    std::int64_t Big = 0;
    AnsiString Code = "c";
    UnicodeString Caption = u"caption";
    int coords[2] = {10, 20};

private:
    int GetCoord(int index) const { return coords[index]; }
    void SetCoord(int index, int value) { coords[index] = value; }
};

// A component fixture: it also publishes the inherited Name and Tag, so copies and descriptions
// have to deal with more than the three properties registered for it.
class TWidget : public TComponent {
    RTL_CLASS(TWidget, TComponent)
public:
    using TComponent::TComponent;
    int Count = 0;
    TMood Mood = mdCalm;
    AnsiString Code;
};

// Same names as TEveryKind, other kinds or classes.
class TMismatch : public TPersistent {
    RTL_CLASS(TMismatch, TPersistent)
public:
    // A string here but an integer in TEveryKind, so a copy by name meets two different kinds.
    AnsiString Count = "one";
    int Ratio = 0;
    // Narrower than the TPersistent link in TEveryKind: the kinds agree, but whether a copy goes
    // through depends on the class of the object referred to.
    TPart* Link = nullptr;
    TOtherPart* Other = nullptr;

private:
    void SetLink(TPart* value) { Link = value; }
};

} // namespace objinfo

using namespace objinfo;

RTL_PUBLISHED(TPart, "Moods")
{
    p.Property("Size", &TPart::Size, &TPart::Size);
}
RTL_IMPLEMENT_CLASS(TOtherPart, "Moods")

RTL_PUBLISHED(TEveryKind, "Moods")
{
    p.Property("Count", &TEveryKind::Count, &TEveryKind::Count).Default(7);
    p.Property("Mask", &TEveryKind::Mask, &TEveryKind::Mask);
    p.Property("Letter", &TEveryKind::Letter, &TEveryKind::Letter).Default('z');
    // SetPropertyDefaults leaves this default unused, since it does not handle tkWChar.
    p.Property("Glyph", &TEveryKind::Glyph, &TEveryKind::Glyph).Default(u'g');
    p.Property("Mood", &TEveryKind::Mood, &TEveryKind::Mood).Default(mdLoud);
    p.Property("Enabled", &TEveryKind::Enabled, &TEveryKind::Enabled);
    // A set default is given as its bits, so 0 stands for the empty set.
    p.Property("Moods", &TEveryKind::Moods, &TEveryKind::Moods).Default(0);
    p.Property("Ratio", &TEveryKind::Ratio, &TEveryKind::Ratio);
    p.Property("Big", &TEveryKind::Big, &TEveryKind::Big);
    p.Property("Code", &TEveryKind::Code, &TEveryKind::Code);
    p.Property("Hint", &TEveryKind::Hint, &TEveryKind::Hint);
    p.Property("Caption", &TEveryKind::Caption, &TEveryKind::Caption);
    p.Property("Extra", &TEveryKind::Extra, &TEveryKind::Extra);
    // Reads take the field directly, while writes go through SetLink.
    p.Property("Link", &TEveryKind::Link, &TEveryKind::SetLink);
    p.Property("OnChange", &TEveryKind::OnChange, &TEveryKind::OnChange);
    p.Property("OnTally", &TEveryKind::OnTally, &TEveryKind::OnTally);
    // The 0 is the index handed to both accessors, so one getter and setter pair can serve several
    // properties.
    p.IndexedProperty("Left", 0, &TEveryKind::GetCoord, &TEveryKind::SetCoord);
}

RTL_PUBLISHED(TPlain, "Moods")
{
    // A declared default of 0 still counts as a default: the description reports HasDefault with
    // the text "0", unlike "Top", which declares none.
    p.Property("Count", &TPlain::Count, &TPlain::Count).Default(0);
    p.Property("Mood", &TPlain::Mood, &TPlain::Mood).Default(mdBusy);
    p.Property("Moods", &TPlain::Moods, &TPlain::Moods);
    p.Property("Big", &TPlain::Big, &TPlain::Big);
    p.Property("Code", &TPlain::Code, &TPlain::Code);
    p.Property("Caption", &TPlain::Caption, &TPlain::Caption);
    p.IndexedProperty("Top", 1, &TPlain::GetCoord, &TPlain::SetCoord);
}

// The second argument is the unit name that TKRUObjectInfo reports for a TWidget.
RTL_PUBLISHED(TWidget, "Widgets")
{
    p.Property("Count", &TWidget::Count, &TWidget::Count).Default(4);
    p.Property("Mood", &TWidget::Mood, &TWidget::Mood);
    p.Property("Code", &TWidget::Code, &TWidget::Code);
}

RTL_PUBLISHED(TMismatch, "Moods")
{
    p.Property("Count", &TMismatch::Count, &TMismatch::Count);
    p.Property("Ratio", &TMismatch::Ratio, &TMismatch::Ratio);
    p.Property("Link", &TMismatch::Link, &TMismatch::SetLink);
}

namespace {

// Collects the debug output while it lives.
class DebugOutputCapture {
public:
    // The sink's lambda holds `this`, so the capture must stay at one address while installed, and
    // the destructor has to put the previous sink back before `lines` goes away.
    DebugOutputCapture()
    {
        previous_ = win32::SetDebugOutputSink([this](std::u16string_view text) { lines.emplace_back(text); });
    }
    ~DebugOutputCapture() { win32::SetDebugOutputSink(previous_); }
    std::vector<std::u16string> lines;

private:
    win32::DebugOutputSink previous_;
};

TEST(PropertyText, ReadsAndWritesEachKindAsText)
{
    // `read` is the text of the freshly built object's value. `write` is stored and then read
    // back, so it must be spelled exactly as the getter formats it.
    struct Case {
        const char16_t* name;
        TTypeKind kind;
        const char16_t* read;
        const char16_t* write;
    };
    // Character properties travel as their ordinals: 'a' reads as 97 and U+00E9 as 233. 4294967295
    // is the largest 32-bit unsigned value, and 9007199254740993 is 2^53 + 1, which a double
    // cannot hold.
    const Case cases[] = {
        {u"Count", tkInteger, u"3", u"-12"},
        {u"Mask", tkInteger, u"0", u"4294967295"},
        {u"Letter", tkChar, u"97", u"66"},
        {u"Glyph", tkWChar, u"233", u"8364"},
        {u"Mood", tkEnumeration, u"mdBusy", u"mdLoud"},
        {u"Enabled", tkEnumeration, u"True", u"False"},
        {u"Moods", tkSet, u"[mdCalm,mdLoud]", u"[mdBusy]"},
        {u"Ratio", tkFloat, u"2", u"-3"},
        {u"Big", tkInt64, u"5", u"9007199254740993"},
        {u"Code", tkLString, u"c", u"d e"},
        {u"Hint", tkWString, u"hint", u"\u20ac"},
        {u"Extra", tkVariant, u"x", u"y"},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps the expected `read` text independent of earlier writes.
        TEveryKind object;
        TTypeKind kind = tkUnknown;
        EXPECT_EQ(GetPropertyValue(&object, c.name, &kind), c.read) << UnicodeString(c.name);
        EXPECT_EQ(kind, c.kind) << UnicodeString(c.name);
        SetPropertyValue(&object, c.name, c.write);
        EXPECT_EQ(GetPropertyValue(&object, c.name), c.write) << UnicodeString(c.name);
    }
}

TEST(PropertyText, Int64IsExactBeyond32And53Bits)
{
    TEveryKind object;
    // The values are 2^32, -(2^53 + 1) and the largest Int64: a detour through a 32-bit integer or
    // a double would change at least one of them.
    for (const char16_t* text : {u"4294967296", u"-9007199254740993", u"9223372036854775807"}) {
        SetPropertyValue(&object, u"Big", text);
        EXPECT_EQ(GetPropertyValue(&object, u"Big"), text);
    }
    // One above the largest Int64 is refused, and the value written last by the loop stays in
    // place.
    EXPECT_THROW(SetPropertyValue(&object, u"Big", u"9223372036854775808"), EConvertError);
    EXPECT_EQ(object.Big, INT64_MAX);
}

TEST(PropertyText, RefusedTextKeepsTheValue)
{
    TEveryKind object;
    EXPECT_THROW(SetPropertyValue(&object, u"Count", u"x"), EConvertError);
    // 4294967296 is 2^32 and would become 0 if cut to 32 bits; likewise -1 would wrap to
    // 4294967295 in Mask. Both must be refused, not wrapped.
    EXPECT_THROW(SetPropertyValue(&object, u"Count", u"4294967296"), EConvertError);
    EXPECT_THROW(SetPropertyValue(&object, u"Mask", u"-1"), EConvertError);
    EXPECT_THROW(SetPropertyValue(&object, u"Mood", u"mdAngry"), Exception);
    EXPECT_THROW(SetPropertyValue(&object, u"Moods", u"[mdAngry]"), Exception);
    EXPECT_EQ(object.Count, 3);
    EXPECT_EQ(object.Mask, 0u);
    EXPECT_EQ(object.Mood, mdBusy);
    EXPECT_EQ(object.Moods, TMoods() << mdCalm << mdLoud);
}

TEST(PropertyText, UnicodeStringAndMissingNamesAreNotFound)
{
    TEveryKind object;
    // Caption is published, yet the text functions treat a UnicodeString property like an unknown
    // name: a read gives empty text and tkUnknown, and a write raises.
    for (const char16_t* name : {u"Caption", u"NoSuchThing"}) {
        // Starts as another kind, so finding tkUnknown afterwards proves that the call set it.
        TTypeKind kind = tkInteger;
        EXPECT_EQ(GetPropertyValue(&object, name, &kind), u"");
        EXPECT_EQ(kind, tkUnknown);
        EXPECT_THROW(SetPropertyValue(&object, name, u"v"), EPropertyError);
    }
    EXPECT_EQ(object.Caption, u"caption");
}

TEST(PropertyText, ClassAndMethodPropertiesRaiseNamingTheirKind)
{
    TEveryKind object;
    struct Case {
        const char16_t* name;
        const char16_t* get;
        const char16_t* set;
    };
    const Case cases[] = {
        {u"Link", u"Cannot get property value of type 'tkClass'", u"Cannot set property value of type 'tkClass'"},
        {u"OnChange", u"Cannot get property value of type 'tkMethod'", u"Cannot set property value of type 'tkMethod'"},
    };
    for (const Case& c : cases) {
        // The exception is caught by hand because its message is checked too; ADD_FAILURE covers
        // the path where nothing is thrown.
        try {
            GetPropertyValue(&object, c.name);
            ADD_FAILURE() << "read did not raise";
        } catch (const EKRURTTIException& e) {
            EXPECT_EQ(e.Message, c.get);
        }
        try {
            SetPropertyValue(&object, c.name, u"");
            ADD_FAILURE() << "write did not raise";
        } catch (const EKRURTTIException& e) {
            EXPECT_EQ(e.Message, c.set);
        }
    }
}

TEST(PropertyText, KindNames)
{
    EXPECT_EQ(EnumValueAsString(tkInteger), u"tkInteger");
    EXPECT_EQ(EnumValueAsString(tkProcedure), u"tkProcedure");
    EXPECT_TRUE(ListedPropertyKinds.Contains(tkDynArray));
    // Agrees with the text functions not finding Caption, whose type is UnicodeString.
    EXPECT_FALSE(ListedPropertyKinds.Contains(tkUString));
}

TEST(CopyProperties, CopyObjectCopiesSameNamedPropertiesButName)
{
    TWidget source(nullptr), target(nullptr);
    // Name is set on the source alone, so the empty name expected after the copy shows that
    // CopyObject passes it over even with tkAny.
    source.SetName(u"Source");
    source.Count = 9;
    source.Mood = mdLoud;
    source.Code = "k";
    CopyObject(&source, &target, tkAny);
    EXPECT_EQ(target.Name(), u"");
    EXPECT_EQ(target.Count, 9);
    EXPECT_EQ(target.Mood, mdLoud);
    EXPECT_EQ(target.Code, "k");

    TEveryKind every;
    every.Count = 11;
    // The kind filter lets just Mood through: Count stays at 9 although the source has 11, and
    // Mood turns from mdLoud to mdBusy.
    CopyObject(&every, &target, TTypeKinds() << tkEnumeration);
    EXPECT_EQ(target.Count, 9);
    EXPECT_EQ(target.Mood, mdBusy);
}

TEST(CopyProperties, EveryKindBetweenTwoObjects)
{
    TPart part;
    TEveryKind source, target;
    source.Count = 8;
    source.Glyph = u'x';
    source.Moods = TMoods() << mdBusy;
    source.Ratio = 1.75;
    source.Big = INT64_MIN;
    source.Hint = u"h2";
    // Copying includes UnicodeString properties, unlike reading and writing by text.
    source.Caption = u"c2";
    source.Extra = 42;
    source.Link = &part;
    // The handler is bound to `source`, and the copy keeps that binding: both events afterwards
    // hold the same code and the same object, not one rebound to `target`.
    source.OnChange = TNotifyEvent::Bind<&TEveryKind::Changed>(&source);
    CopyObject(&source, &target, tkAny);
    EXPECT_EQ(target.Count, 8);
    EXPECT_EQ(target.Glyph, u'x');
    EXPECT_EQ(target.Moods, TMoods() << mdBusy);
    EXPECT_EQ(target.Ratio, 1.75);
    EXPECT_EQ(target.Big, INT64_MIN);
    EXPECT_EQ(target.Hint, u"h2");
    EXPECT_EQ(target.Caption, u"c2");
    EXPECT_EQ(VarToStr(target.Extra), u"42");
    EXPECT_EQ(target.Link, &part);
    EXPECT_EQ(GetEventMethod(&target, u"OnChange"), GetEventMethod(&source, u"OnChange"));
}

TEST(CopyProperties, KindsDifferOrObjectDoesNotFit)
{
    TEveryKind source;
    TMismatch target;
    try {
        // A direct copy of one property raises when the kinds differ, whereas CopyObject below
        // skips such a pair.
        CopyPropertyInfo(&source, GetPropInfo(&source, u"Count"), &target, GetPropInfo(&target, u"Count"));
        ADD_FAILURE() << "no error";
    } catch (const EKRURTTIException& e) {
        EXPECT_EQ(e.Message, u"Source and Target properties are not the same type");
    }
    // CopyObject looks only for the same kind under the name.
    CopyObject(&source, &target, tkAny);
    EXPECT_EQ(target.Count, "one");

    TOtherPart other;
    // The kinds match, but a TOtherPart is no TPart, so the target's link stays null without an
    // error. The same call with a TPart goes through.
    source.Link = &other;
    CopyPropertyInfo(&source, GetPropInfo(&source, u"Link"), &target, GetPropInfo(&target, u"Link"));
    EXPECT_EQ(target.Link, nullptr);
    TPart part;
    source.Link = &part;
    CopyPropertyInfo(&source, GetPropInfo(&source, u"Link"), &target, GetPropInfo(&target, u"Link"));
    EXPECT_EQ(target.Link, &part);
}

TEST(PropertyHelpers, SetPropertyDefaultsWritesOrdinalDefaultsOnly)
{
    TEveryKind object;
    // The fields without an expected default get values of their own first, so the checks can tell
    // "left alone" from "reset".
    object.Moods = TMoods() << mdBusy;
    object.Glyph = u'q';
    object.Mask = 5;
    object.coords[0] = 1;
    SetPropertyDefaults(&object);
    EXPECT_EQ(object.Count, 7);
    EXPECT_EQ(object.Letter, 'z');
    EXPECT_EQ(object.Mood, mdLoud);
    EXPECT_EQ(object.Moods, TMoods());
    EXPECT_EQ(object.Glyph, u'q'); // tkWChar is not among the kinds
    EXPECT_EQ(object.Mask, 5u);    // no declared default
    // "Left" declares no default, so the coordinate behind it is kept.
    EXPECT_EQ(object.coords[0], 1);
}

TEST(PropertyHelpers, SetControlByOrdVisitsUpToLastIndex)
{
    TWidget a(nullptr), b(nullptr);
    TComponent plain(nullptr);
    // The middle component has no Count property and must be passed over without an error.
    TComponent* components[] = {&a, &plain, &b};
    // The second argument is the last index visited, not a count: 0 reaches `a` alone, and 2
    // reaches all three entries.
    SetControlByOrd(components, 0, u"Count", 5);
    EXPECT_EQ(a.Count, 5);
    EXPECT_EQ(b.Count, 0);
    SetControlByOrd(components, 2, u"Count", 6);
    EXPECT_EQ(a.Count, 6);
    EXPECT_EQ(b.Count, 6);
}

TEST(PropertyHelpers, EventMethods)
{
    TEveryKind object;
    EXPECT_EQ(GetEventMethod(&object, u"OnChange").Code, nullptr);
    // An unknown name and a property that is no event both give an empty TMethod instead of
    // raising.
    EXPECT_EQ(GetEventMethod(&object, u"Nothing"), TMethod());
    EXPECT_EQ(GetEventMethod(&object, u"Count"), TMethod());
    object.OnChange = TNotifyEvent::Bind<&TEveryKind::Changed>(&object);
    const TMethod method = GetEventMethod(&object, u"OnChange");
    EXPECT_NE(method.Code, nullptr);
    // The data half of the method is the object the handler was bound to.
    EXPECT_EQ(method.Data, &object);
}

TEST(PropertyHelpers, MethodParamListAppends)
{
    TEveryKind object;
    TKRUMethodParamInfoQ list;
    GetMethodParamList(&object, u"OnTally", &list);
    // The second call adds to the list without clearing it, so three parameters become six and
    // index 5 is the second "Label".
    GetMethodParamList(&object, u"OnTally", &list);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].ParamName, u"Sender");
    EXPECT_EQ(list[0].TypeName, u"TObject");
    EXPECT_EQ(list[0].Flags, 0);
    EXPECT_EQ(list[1].ParamName, u"Count");
    EXPECT_EQ(list[1].TypeName, u"Integer");
    // Flags holds one bit per parameter flag, at the flag's ordinal: a plain reference sets pfVar,
    // a const reference sets pfConst, and a pointer passed by value sets neither.
    EXPECT_EQ(list[1].Flags, 1 << pfVar);
    EXPECT_EQ(list[2].Flags, 1 << pfConst);
    EXPECT_EQ(list[5].ParamName, u"Label");

    // A property that is no event, a type that is no method and a null list are each ignored, so
    // the six entries remain.
    GetMethodParamList(&object, u"Count", &list);
    GetMethodParamList(TypeInfo<int>(), &list);
    GetMethodParamList(&object, u"OnTally", nullptr);
    EXPECT_EQ(list.size(), 6u);
}

TEST(ObjectInfo, NullObjectIsEmpty)
{
    const TKRUObjectInfo info(nullptr);
    EXPECT_FALSE(info.IsComponent);
    EXPECT_EQ(info.ClassName, u"");
    EXPECT_EQ(info.PropertyCount, 0);
    EXPECT_TRUE(info.Properties.empty());
    // With no properties, even index 0 is out of range.
    EXPECT_THROW(info.GetPropertyInfo(0), EListError);
}

TEST(ObjectInfo, ComponentNamesItsUnitAndName)
{
    TWidget widget(nullptr);
    widget.SetName(u"Knob");
    const TKRUObjectInfo info(&widget);
    EXPECT_TRUE(info.IsComponent);
    EXPECT_EQ(info.ClassName, u"TWidget");
    EXPECT_EQ(info.UnitName, u"Widgets");
    EXPECT_EQ(info.ComponentName, u"Knob");
    std::vector<UnicodeString> names;
    for (const TKRUObjectPropertyInfo& p : info.Properties)
        names.push_back(p.Name);
    // The names come sorted, not in the order of registration, and Tag is inherited from
    // TComponent.
    EXPECT_EQ(names, (std::vector<UnicodeString>{u"Code", u"Count", u"Mood", u"Tag"}));
    EXPECT_EQ(info.PropertyCount, 4); // Name is a UnicodeString
}

TEST(ObjectInfo, PlainObjectPropertiesInNameOrderWithoutUnicodeStrings)
{
    TPlain plain;
    const TKRUObjectInfo info(&plain);
    EXPECT_FALSE(info.IsComponent);
    // The unit name stays empty for an object that is no component, although TPlain is registered
    // with "Moods".
    EXPECT_EQ(info.UnitName, u"");
    EXPECT_EQ(info.ComponentName, u"");
    // TPlain publishes seven properties, but Caption is a UnicodeString and is left out, so valid
    // indexes run from 0 to 5.
    ASSERT_EQ(info.PropertyCount, 6);
    EXPECT_EQ(info.GetPropertyInfo(0).Name, u"Big");
    EXPECT_EQ(info.GetPropertyInfo(5).Name, u"Top");
    EXPECT_THROW(info.GetPropertyInfo(6), EListError);
    EXPECT_THROW(info.GetPropertyInfo(-1), EListError);

    const TKRUObjectPropertyInfo mood(&plain, u"Mood");
    EXPECT_EQ(mood.Kind, tkEnumeration);
    EXPECT_EQ(mood.KindName, u"tkEnumeration");
    EXPECT_EQ(mood.TypeName, u"TMood");
    // ValueText is the current value and DefaultText the declared one; they differ here because
    // the field starts as mdCalm while the default is mdBusy.
    EXPECT_EQ(mood.ValueText, u"mdCalm");
    EXPECT_TRUE(mood.HasDefault);
    EXPECT_EQ(mood.DefaultText, u"mdBusy");
    EXPECT_FALSE(mood.HasIndex);

    const TKRUObjectPropertyInfo count(&plain, u"Count");
    EXPECT_TRUE(count.HasDefault);
    EXPECT_EQ(count.DefaultText, u"0");
    const TKRUObjectPropertyInfo top(&plain, u"Top");
    EXPECT_FALSE(top.HasDefault);
    EXPECT_TRUE(top.HasIndex);
    EXPECT_EQ(top.IndexText, u"1");
    // Index 1 selects the second coordinate, which starts as 20.
    EXPECT_EQ(top.ValueText, u"20");
    // A property the text functions do not find gives an info with an empty name instead of an
    // exception.
    EXPECT_EQ(TKRUObjectPropertyInfo(&plain, u"Caption").Name, u"");
}

TEST(ObjectInfo, ClassOrMethodPropertyEndsTheDescription)
{
    TEveryKind object;
    // One property without a text form is enough to make the whole description fail, so no partial
    // info object results.
    EXPECT_THROW(TKRUObjectInfo{&object}, EKRURTTIException);
    EXPECT_THROW(TKRUObjectPropertyInfo(&object, u"OnTally"), EKRURTTIException);
    // Passing false skips the snapshot at construction, which would raise for this class. The
    // later update raises even though its filter asks for integers only.
    TKRUObjectPropertyValues values(&object, false, tkAny);
    EXPECT_THROW(values.UpdatePropValues(TTypeKinds() << tkInteger), EKRURTTIException);
}

TEST(PropertyValues, SnapshotRoundTrip)
{
    TPlain plain;
    plain.Count = 4;
    plain.Mood = mdLoud;
    TKRUObjectPropertyValues values(&plain, true, TTypeKinds() << tkInteger << tkEnumeration);
    // Top is there because its type is an integer too. Big, Code and Moods are of kinds outside
    // the filter.
    EXPECT_EQ(values.ToString(), u"Count=4,Mood=mdLoud,Top=20");

    const UnicodeString text = values.ToString();
    plain.Count = 0;
    plain.Mood = mdCalm;
    plain.coords[1] = 0;
    values.FromString(text);
    EXPECT_EQ(plain.Count, 4);
    EXPECT_EQ(plain.Mood, mdLoud);
    EXPECT_EQ(plain.coords[1], 20);
    EXPECT_EQ(values.ToString(), text);

    // An entry whose value contains a space is quoted as a whole. Code is written although the
    // filter lacks its kind, and the stored lines are replaced by these two.
    values.FromString(u"\"Code=a b\",Count=-2");
    EXPECT_EQ(plain.Code, "a b");
    EXPECT_EQ(plain.Count, -2);
    EXPECT_EQ(values.GetPropValues()->Count(), 2);
}

TEST(PropertyValues, BadLineRestoresAndRaises)
{
    TPlain plain;
    plain.Count = 4;
    TKRUObjectPropertyValues values(&plain, true, TTypeKinds() << tkInteger << tkEnumeration);
    const UnicodeString before = values.ToString();
    // Mood is applied before Count fails, so the mdCalm checked below shows that the earlier write
    // was rolled back from the snapshot.
    EXPECT_THROW(values.FromString(u"Mood=mdBusy,Count=many"), EConvertError);
    EXPECT_EQ(plain.Mood, mdCalm);
    EXPECT_EQ(plain.Count, 4);
    EXPECT_EQ(values.ToString(), before);

    // Count=5 is valid and is applied first; the failure on Caption then takes it back to 4.
    EXPECT_THROW(values.FromString(u"Count=5,Caption=x"), EPropertyError);
    EXPECT_EQ(plain.Count, 4);
}

TEST(PropertyValues, FailedRestoreIsTracedAndTheFirstFailureRaised)
{
    TPlain plain;
    TKRUObjectPropertyValues values(&plain, false, tkAny);
    // Replaces the stored snapshot with a line that cannot be converted, so the rollback itself
    // will fail.
    TKRUStringList broken;
    broken->Add(u"Count=oops");
    values.PropValues = broken;
    DebugOutputCapture capture;
    try {
        // The unknown set member raises first, then the rollback trips over "oops". That second
        // failure goes to the debug output, and the first one reaches the caller.
        values.FromString(u"Mood=mdLoud,Moods=[mdNone]");
        // EConvertError has to be caught ahead of its base Exception, or the restore's failure
        // would pass as the expected one.
        ADD_FAILURE() << "no error";
    } catch (const EConvertError&) {
        ADD_FAILURE() << "the restore's failure came out";
    } catch (const Exception&) {
    }
    EXPECT_EQ(capture.lines.size(), 1u);
    // The broken snapshot has no Mood line, so the value already written stays.
    EXPECT_EQ(plain.Mood, mdLoud);
}

TEST(PropertyValues, SetObject)
{
    TPlain a, b;
    TKRUObjectPropertyValues values(&a, true, TTypeKinds() << tkInteger);
    // Setting the same object again keeps the stored lines, Count and Top; setting a different one
    // empties them.
    values.SetObject(&a);
    EXPECT_EQ(values.GetPropValues()->Count(), 2);
    values.SetObject(&b);
    EXPECT_EQ(values.Object, &b);
    EXPECT_EQ(values.GetPropValues()->Count(), 0);
    TKRUObjectPropertyValues none(nullptr, true, tkAny);
    // Without an object there is nothing to write to, so the text is ignored and no lines are
    // stored.
    none.FromString(u"Count=1");
    EXPECT_EQ(none.GetPropValues()->Count(), 0);
}

} // namespace
