/*
 * Publishes fixture classes through the run-time type information macros, then reads and writes
 * their properties by name and checks the results against the real members. TBase and TSample
 * supply a property for each value kind under test, and the accessors are tried in turn as
 * ordinals, text, floats, objects, methods and Variants. The tests depend on the registrations:
 * property counts, the sorted name list and the declaration order are all spelled out, so a new
 * property means updating them. TRaced is kept aside for the threaded test, and TMemoLike covers a
 * property whose setter copies a string list.
 */
#include "rtl/StringList.h"
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace fixture {
// The ordinals 0, 1 and 2 matter: the tests expect MaxValue 2, name index 1 for shLight, and bit 2
// (value 4) for shDark in a set.
enum TShade { shNone, shLight, shDark };
using TShades = rtl::Set<TShade, shNone, shDark>;
} // namespace fixture

// The enumerators are listed again because C++ keeps no names at run time. Their order has to
// follow the enum, since names are looked up by ordinal.
RTL_ENUM_TYPEINFO(fixture::TShade, "Shades", shNone, shLight, shDark)
RTL_SET_TYPEINFO(fixture::TShades, "Shades")

namespace fixture {
using TCountEvent = rtl::Closure<void(rtl::TObject* Sender, int& Count, const rtl::UnicodeString& Label)>;
}
// A function type does not carry parameter names, so they are given here, in the order of the
// TCountEvent signature.
RTL_METHOD_TYPEINFO(fixture::TCountEvent, "Shades", "Sender", "Count", "Label")

namespace fixture {

using namespace rtl;

class TBase : public TPersistent {
    RTL_CLASS(TBase, TPersistent)
public:
    int Width = 0;
};

// Publishes one property of every kind.
class TSample : public TBase {
    RTL_CLASS(TSample, TBase)
public:
    TSample() { Items.Width = 0; }

    int Count = 0;
    char Letter = 'a';
    char16_t Glyph = u'\u00e9';
    TShade Shade = shLight;
    bool Enabled = true;
    TShades Shades;
    double Ratio = 0.5;
    TDateTime Stamp = 0;
    Currency Price;
    std::int64_t Big = 0;
    AnsiString Code = "c";
    UnicodeString Caption = u"caption";
    WideString Hint = u"hint";
    Variant Extra;
    TBase Items; // owned; the property copies into it
    // Not owned: TSample stores the pointer and does not delete it, so the target must outlive its
    // use.
    TBase* Link = nullptr;
    TNotifyEvent OnChange;
    TCountEvent OnCount;
    // Backs both indexed properties: Left is element 0 and Top is element 1.
    int coords[2] = {10, 20};

    void Changed(TObject*) {}

private:
    // Returns the address of the member itself, which is why the tests can compare the property
    // value with &s.Items. The cast is needed because the getter is const but the property type is
    // a plain TBase*.
    TBase* GetItems() const { return const_cast<TBase*>(&Items); }
    // Takes only the Width and does not keep the pointer, so the caller may destroy its object
    // afterwards. Null resets Width to 0.
    void SetItems(TBase* value) { Items.Width = value ? value->Width : 0; }
    void SetLink(TBase* value) { Link = value; }
    // The index is the number bound in IndexedProperty, so one getter and setter pair serves
    // several properties. It must stay within the two elements of coords.
    int GetCoord(int index) const { return coords[index]; }
    void SetCoord(int index, int value) { coords[index] = value; }
    UnicodeString GetVersion() const { return u"1.0"; }
};

// Derives from TObject and not from TBase, which makes it an object of the wrong class for the
// Link property.
class TOther : public TObject {
    RTL_CLASS(TOther, TObject)
};

} // namespace fixture

namespace fixture {

RTL_PUBLISHED(TBase, "Shades")
{
    p.Property("Width", &TBase::Width, &TBase::Width).Default(0);
}

// Registration order is visible to the tests: the unsorted list must end with Version, so put new
// properties before it.
RTL_PUBLISHED(TSample, "Shades")
{
    // The declared default, 7, deliberately differs from the field's initial 0. Reading 7 back
    // therefore shows that Default is recorded information and not the current value.
    p.Property("Count", &TSample::Count, &TSample::Count).Default(7);
    p.Property("Letter", &TSample::Letter, &TSample::Letter);
    p.Property("Glyph", &TSample::Glyph, &TSample::Glyph);
    p.Property("Shade", &TSample::Shade, &TSample::Shade).Default(shLight);
    p.Property("Enabled", &TSample::Enabled, &TSample::Enabled).Default(true);
    p.Property("Shades", &TSample::Shades, &TSample::Shades);
    p.Property("Ratio", &TSample::Ratio, &TSample::Ratio);
    p.Property("Stamp", &TSample::Stamp, &TSample::Stamp);
    p.Property("Price", &TSample::Price, &TSample::Price);
    p.Property("Big", &TSample::Big, &TSample::Big);
    p.Property("Code", &TSample::Code, &TSample::Code);
    p.Property("Caption", &TSample::Caption, &TSample::Caption);
    p.Property("Hint", &TSample::Hint, &TSample::Hint);
    p.Property("Extra", &TSample::Extra, &TSample::Extra);
    // Items goes through methods both ways, whereas Link below is read straight from the field and
    // written through its setter.
    p.Property("Items", &TSample::GetItems, &TSample::SetItems);
    p.Property("Link", &TSample::Link, &TSample::SetLink);
    p.Property("OnChange", &TSample::OnChange, &TSample::OnChange);
    p.Property("OnCount", &TSample::OnCount, &TSample::OnCount);
    p.IndexedProperty("Left", 0, &TSample::GetCoord, &TSample::SetCoord);
    p.IndexedProperty("Top", 1, &TSample::GetCoord, &TSample::SetCoord);
    // With no setter given the property is read-only, and SetStrProp on it raises EPropertyError.
    p.Property("Version", &TSample::GetVersion);
}

RTL_IMPLEMENT_CLASS(TOther, "Shades")

} // namespace fixture

using namespace rtl;
using namespace fixture;

namespace {
// Adds a space after each name, the last one included, so the expected strings end with a space.
UnicodeString names(const TPropList& list)
{
    UnicodeString s;
    for (PPropInfo p : list)
        s += p->Name + u" ";
    return s;
}
} // namespace

// Pins the numeric values of the kinds, so inserting one in the middle of the enumeration fails
// here.
TEST(TypInfo, TypeKindsInTheVclOrder)
{
    EXPECT_EQ(tkClass, 7);
    EXPECT_EQ(tkWChar, 9);
    EXPECT_EQ(tkInt64, 16);
    EXPECT_EQ(tkUString, 18);
    EXPECT_EQ(tkProcedure, 21);
    EXPECT_FALSE(tkProperties.Contains(tkMethod));
    EXPECT_TRUE(tkAny.Contains(tkProcedure));
}

TEST(TypInfo, EveryKindHasItsTypeInformation)
{
    struct Case {
        const char* property;
        TTypeKind kind;
        const char* typeName;
    } cases[] = {
        {"Count", tkInteger, "Integer"},      {"Letter", tkChar, "AnsiChar"},
        {"Glyph", tkWChar, "Char"},           {"Shade", tkEnumeration, "TShade"},
        {"Enabled", tkEnumeration, "Boolean"}, {"Shades", tkSet, "TShades"},
        {"Ratio", tkFloat, "Double"},         {"Stamp", tkFloat, "TDateTime"},
        {"Price", tkFloat, "Currency"},       {"Big", tkInt64, "Int64"},
        {"Code", tkLString, "AnsiString"},    {"Caption", tkUString, "UnicodeString"},
        {"Hint", tkWString, "WideString"},    {"Extra", tkVariant, "Variant"},
        {"Items", tkClass, "TBase"},          {"OnChange", tkMethod, "TNotifyEvent"},
    };
    TSample sample;
    for (const Case& c : cases) {
        // Adds the property name to any failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.property);
        PPropInfo info = GetPropInfo(&sample, c.property);
        // Must be an ASSERT: the next lines dereference info.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->PropType->Kind, c.kind);
        EXPECT_EQ(info->PropType->Name, UnicodeString(c.typeName));
    }
    PTypeData shade = GetTypeData(TypeInfo<TShade>());
    // MaxValue is the highest ordinal, not the number of values: three enumerators give 2.
    EXPECT_EQ(shade->MaxValue, 2);
    EXPECT_EQ(shade->EnumUnitName, u"Shades");
    EXPECT_EQ(GetTypeData(TypeInfo<TShades>())->CompType, TypeInfo<TShade>());
    EXPECT_EQ(GetTypeData(TypeInfo<Currency>())->FloatType, ftCurr);
    EXPECT_EQ(GetTypeData(TypeInfo<std::uint8_t>())->OrdType, otUByte);
    EXPECT_EQ(GetEnumName(TypeInfo<TTypeKind>(), tkUString), u"tkUString");
    EXPECT_EQ(GetTypeData(TypeInfo<TTypeKind>())->MaxValue, tkProcedure);

    PTypeData event = GetTypeData(TypeInfo<TCountEvent>());
    EXPECT_EQ(event->MethodKind, mkProcedure);
    // Stops the test on a wrong count, because the lines below index the list up to 2.
    ASSERT_EQ(event->ParamList.size(), 3u);
    EXPECT_EQ(event->ParamList[0].ParamName, u"Sender");
    EXPECT_EQ(event->ParamList[0].TypeName, u"TObject");
    // Passing mode shows up as flags: the plain pointer has none, int& is a var parameter and the
    // const reference is a const one.
    EXPECT_TRUE(event->ParamList[0].Flags.Empty());
    EXPECT_EQ(event->ParamList[1].TypeName, u"Integer");
    EXPECT_TRUE(event->ParamList[1].Flags.Contains(pfVar));
    EXPECT_TRUE(event->ParamList[2].Flags.Contains(pfConst));
}

TEST(TypInfo, ClassInformationAndPropertyLists)
{
    PTypeInfo info = TSample::StaticClass()->ClassInfo();
    EXPECT_EQ(info->Kind, tkClass);
    EXPECT_EQ(info->Name, u"TSample");
    EXPECT_EQ(GetTypeData(info)->UnitName, u"Shades");
    EXPECT_EQ(GetTypeData(info)->ParentInfo, TBase::StaticClass()->ClassInfo());
    EXPECT_EQ(GetTypeData(info)->ClassType, TSample::StaticClass());
    // One property from TBase (Width) plus 21 registered by TSample.
    EXPECT_EQ(GetTypeData(info)->PropCount, 22);

    // The default list is sorted by name and mixes inherited with own properties: Width, from
    // TBase, comes last.
    EXPECT_EQ(names(GetPropList(info, tkAny)),
              u"Big Caption Code Count Enabled Extra Glyph Hint Items Left Letter Link OnChange OnCount Price "
              u"Ratio Shade Shades Stamp Top Version Width ");
    // Filtering by kind keeps the sorted order. Enabled appears because Boolean counts as an
    // enumeration.
    EXPECT_EQ(names(GetPropList(info, TTypeKinds() << tkEnumeration << tkMethod)), u"Enabled OnChange OnCount Shade ");
    EXPECT_EQ(GetPropInfos(info), GetPropList(info));
    // Passing false asks for declaration order instead of sorting.
    TPropList declared = GetPropList(info, tkAny, false);
    EXPECT_EQ(declared.front()->Name, u"Width"); // the ancestor's first
    EXPECT_EQ(declared.back()->Name, u"Version");

    TSample sample;
    EXPECT_TRUE(IsPublishedProp(&sample, u"caption"));
    EXPECT_FALSE(IsPublishedProp(&sample, u"Missing"));
    // Caption exists, but its kind has been taken out of the accepted set, so the lookup gives
    // null just as for an unknown name.
    EXPECT_EQ(GetPropInfo(&sample, u"Caption", tkProperties - (TTypeKinds() << tkUString)), nullptr);
    EXPECT_EQ(GetPropInfo(&sample, u"Count")->Default, 7);
    // A property registered without Default or an index reports this marker instead of 0, which
    // could be a real value.
    EXPECT_EQ(GetPropInfo(&sample, u"Ratio")->Default, NoIndexOrDefault);
    EXPECT_EQ(GetPropInfo(&sample, u"Top")->Index, 1);
    EXPECT_EQ(GetPropInfo(&sample, u"Count")->Index, NoIndexOrDefault);
    // Type information that is not for a class yields an empty list and no error.
    EXPECT_TRUE(GetPropList(TypeInfo<int>()).empty());
}

TEST(TypInfo, TypedGetAndSetByName)
{
    TSample s;
    SetOrdProp(&s, u"Count", 12);
    EXPECT_EQ(s.Count, 12);
    SetOrdProp(&s, u"Letter", 'z');
    EXPECT_EQ(GetOrdProp(&s, u"Letter"), 'z');
    EXPECT_EQ(GetOrdProp(&s, u"Glyph"), 0xE9);

    EXPECT_EQ(GetEnumProp(&s, u"Shade"), u"shLight");
    // Enumeration names are matched without regard to case; the unknown name below raises an error
    // and is not mapped to a value.
    SetEnumProp(&s, u"Shade", u"SHDARK");
    EXPECT_EQ(s.Shade, shDark);
    EXPECT_THROW(SetEnumProp(&s, u"Shade", u"shPurple"), EPropertyConvertError);
    EXPECT_EQ(GetEnumProp(&s, u"Enabled"), u"True");
    EXPECT_EQ(GetEnumName(TypeInfo<TShade>(), 1), u"shLight");
    // The lookups in TypeInfo do not throw: an ordinal out of range gives empty text, and an
    // unknown name gives -1.
    EXPECT_EQ(GetEnumName(TypeInfo<TShade>(), 5), u"");
    EXPECT_EQ(GetEnumValue(TypeInfo<TShade>(), u"shdark"), 2);
    EXPECT_EQ(GetEnumValue(TypeInfo<TShade>(), u"x"), -1);

    // The names may come in any order, but reading back lists them by ordinal, so shNone comes
    // first. The brackets appear only when asked for.
    SetSetProp(&s, u"Shades", u"[shDark, shNone]");
    EXPECT_EQ(s.Shades, TShades() << shNone << shDark);
    EXPECT_EQ(GetSetProp(&s, u"Shades", true), u"[shNone,shDark]");
    EXPECT_EQ(GetSetProp(&s, u"Shades"), u"shNone,shDark");
    SetSetProp(&s, u"Shades", u"[]");
    EXPECT_TRUE(s.Shades.Empty());
    // shLight is valid and shBlue is not. The set must still be empty afterwards, which shows that
    // nothing is stored until the whole text has been read.
    EXPECT_THROW(SetSetProp(&s, u"Shades", u"[shLight,shBlue]"), EPropertyConvertError);
    EXPECT_TRUE(s.Shades.Empty());

    SetFloatProp(&s, u"Price", 2.5L);
    // Currency holds the amount scaled by 10000, so 2.5 is stored as 25000.
    EXPECT_EQ(s.Price.Val, 25000);
    EXPECT_EQ(GetFloatProp(&s, u"Ratio"), 0.5L);
    // Bit 40 lies beyond 32 bits, so a path that narrowed the value to int would lose it.
    SetInt64Prop(&s, u"Big", std::int64_t(1) << 40);
    EXPECT_EQ(GetInt64Prop(&s, u"Big"), std::int64_t(1) << 40);

    SetStrProp(&s, u"Code", u"\u00e9t\u00e9");
    EXPECT_EQ(s.Code, AnsiString("\xe9t\xe9"));
    EXPECT_EQ(GetStrProp(&s, u"Hint"), u"hint");
    EXPECT_EQ(GetStrProp(&s, u"Version"), u"1.0");
    // Two error classes are told apart: EPropertyError for a read-only or unknown property,
    // EPropertyConvertError for one whose kind does not suit the accessor.
    EXPECT_THROW(SetStrProp(&s, u"Version", u"2"), EPropertyError);
    EXPECT_THROW(GetStrProp(&s, u"Count"), EPropertyConvertError);
    EXPECT_THROW(GetOrdProp(&s, u"Nothing"), EPropertyError);

    // Writes through index 1 only; Left must keep its initial 10.
    SetOrdProp(&s, u"Top", 99);
    EXPECT_EQ(s.coords[1], 99);
    EXPECT_EQ(GetOrdProp(&s, u"Left"), 10);
}

TEST(TypInfo, ObjectAndMethodProperties)
{
    TSample s;
    TBase other;
    other.Width = 33;
    EXPECT_EQ(GetObjectPropClass(&s, u"Items"), TBase::StaticClass());
    SetObjectProp(&s, u"Items", &other); // the setter copies
    EXPECT_EQ(s.Items.Width, 33);
    EXPECT_EQ(GetObjectProp(&s, u"Items"), &s.Items);
    EXPECT_EQ(GetObjectProp(&s, u"Items", TBase::StaticClass()), &s.Items);
    // The last argument is the least class accepted. Items holds a plain TBase, which is not a
    // TSample, so the result is null.
    EXPECT_EQ(GetObjectProp(&s, u"Items", TSample::StaticClass()), nullptr);

    SetObjectProp(&s, u"Link", &other);
    EXPECT_EQ(s.Link, &other);
    TOther stranger;
    // TOther is not a TBase, so the write is dropped without an exception and Link keeps its
    // earlier value.
    SetObjectProp(&s, u"Link", &stranger);
    SetObjectProp(&s, u"Link", &stranger, false); // never stored, validated or not
    EXPECT_EQ(s.Link, &other);
    SetObjectProp(&s, u"Link", nullptr);
    EXPECT_EQ(s.Link, nullptr);

    TSample listener;
    TNotifyEvent handler = MakeClosure<&TSample::Changed>(&listener);
    SetMethodProp(&s, u"OnChange", handler.ToMethod());
    EXPECT_EQ(s.OnChange, handler);
    EXPECT_EQ(GetMethodProp(&s, u"OnChange"), handler.ToMethod());
    // An event with no handler reads as a TMethod with both parts empty.
    EXPECT_EQ(GetMethodProp(&s, u"OnCount"), TMethod{});
}

TEST(TypInfo, PropertiesAsVariants)
{
    TSample s;
    s.Stamp = EncodeDate(2020, 1, 2);
    // Only shDark, ordinal 2, is in the set, so its integer form is 1 << 2 = 4.
    s.Shades << shDark;
    struct Case {
        const char* property;
        bool preferStrings;
        TVarType type;
        const char* text;
    } reads[] = {
        {"Count", true, varInteger, "0"},         {"Shade", true, varUString, "shLight"},
        {"Shade", false, varInteger, "1"},        {"Enabled", false, varBoolean, "True"},
        {"Shades", true, varUString, "shDark"},   {"Shades", false, varInteger, "4"},
        {"Stamp", true, varDate, "1/2/2020"},     {"Price", true, varCurrency, "0"},
        {"Ratio", true, varDouble, "0.5"},        {"Code", true, varString, "c"},
        {"Hint", true, varOleStr, "hint"},        {"Caption", true, varUString, "caption"},
        {"Big", true, varInt64, "0"},             {"Extra", true, varEmpty, ""},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.property);
        // The flag selects names over ordinals for enumerations and sets: Shade reads as shLight
        // or 1. Enabled stays a Boolean variant even with the flag off.
        Variant v = GetPropValue(&s, c.property, c.preferStrings);
        EXPECT_EQ(VarType(v), c.type);
        EXPECT_EQ(VarToStr(v), UnicodeString(c.text));
    }

    SetPropValue(&s, u"Enabled", Variant(0));
    EXPECT_FALSE(s.Enabled);
    SetPropValue(&s, u"Enabled", Variant(1)); // stored as True (1), not -1
    EXPECT_EQ(GetOrdProp(&s, u"Enabled"), 1);
    SetPropValue(&s, u"Shade", Variant(u"shNone"));
    EXPECT_EQ(s.Shade, shNone);
    SetPropValue(&s, u"Shades", Variant(u"[shLight]"));
    EXPECT_EQ(s.Shades, TShades() << shLight);
    // The Variant is converted to the property's own type before it is stored: text becomes a
    // number here, and a number becomes text for Caption below.
    SetPropValue(&s, u"Count", Variant(u"41"));
    EXPECT_EQ(s.Count, 41);
    SetPropValue(&s, u"Ratio", Variant(u"0.25"));
    EXPECT_EQ(s.Ratio, 0.25);
    SetPropValue(&s, u"Caption", Variant(12));
    EXPECT_EQ(s.Caption, u"12");
    SetPropValue(&s, u"Extra", Variant(2.5));
    EXPECT_EQ(VarType(s.Extra), varDouble);

    // The conversion fails before the setter runs, so Count still holds 41.
    EXPECT_THROW(SetPropValue(&s, u"Count", Variant(u"many")), EVariantTypeCastError);
    EXPECT_EQ(s.Count, 41);
    EXPECT_THROW(GetPropValue(&s, u"Items"), EPropertyConvertError);
    EXPECT_THROW(SetPropValue(&s, u"OnChange", Variant()), EPropertyConvertError);
    EXPECT_THROW(GetPropValue(&s, u"Missing"), EPropertyError);
}

namespace fixture {
// Touched by no other test, so its tables are built by the threads below.
class TRaced : public TSample {
    RTL_CLASS(TRaced, TSample)
public:
    int Extra2 = 0;
    TRaced* Self = nullptr; // a property of its own class
    void SetSelf(TRaced* value) { Self = value; }
};
RTL_PUBLISHED(TRaced, "Shades")
{
    p.Property("Extra2", &TRaced::Extra2, &TRaced::Extra2);
    p.Property("Self", &TRaced::Self, &TRaced::SetSelf);
}
} // namespace fixture

TEST(TypInfo, TablesAreBuiltOnceAcrossThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and the vector does not
    // reallocate under them.
    std::vector<size_t> counts(8);
    for (size_t i = 0; i < counts.size(); ++i)
        threads.emplace_back([&counts, i] { counts[i] = GetPropList(TRaced::StaticClass()->ClassInfo()).size(); });
    // Joining first makes the writes to counts visible to this thread before they are read.
    for (auto& t : threads)
        t.join();
    // TSample's 22 properties plus Extra2 and Self.
    for (size_t c : counts)
        EXPECT_EQ(c, 24u);
    // Pointer equality shows that the class and the property that refers back to it share one type
    // information object.
    EXPECT_EQ(GetPropInfo(TRaced::StaticClass(), u"Self")->PropType, TRaced::StaticClass()->ClassInfo());
    EXPECT_EQ(GetTypeData(TRaced::StaticClass()->ClassInfo())->PropCount, 24);
}

namespace fixture {
// A memo-like class: its Lines property copies what it is given.
class TMemoLike : public TPersistent {
    RTL_CLASS(TMemoLike, TPersistent)
public:
    TStringList lines;

private:
    // The property takes its class from this return type, so it is published as TStrings although
    // the member is a TStringList.
    TStrings* GetLines() const { return const_cast<TStringList*>(&lines); }
    void SetLines(TStrings* value) { lines.Assign(value); }
};
RTL_PUBLISHED(TMemoLike, "Shades")
{
    p.Property("Lines", &TMemoLike::GetLines, &TMemoLike::SetLines);
}
} // namespace fixture

TEST(TypInfo, StringListPropertiesCopy)
{
    TMemoLike memo;
    TStringList given;
    given.SetCommaText(u"a,b");
    EXPECT_EQ(GetObjectPropClass(&memo, u"Lines"), TStrings::StaticClass());
    SetObjectProp(&memo, u"Lines", &given);
    // Emptying the source shows that the memo holds its own copy of the strings.
    given.Clear();
    EXPECT_EQ(memo.lines.CommaText(), u"a,b");
    EXPECT_EQ(GetObjectProp(&memo, u"Lines", TStrings::StaticClass()), &memo.lines);
}
