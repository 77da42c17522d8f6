/*
 * Builds the run-time descriptions of types and reads and writes published properties through
 * them. A built-in type has one static TTypeInfo, while a class gets its description and property
 * table in TMetaClass::rtti on first use, starting from its parent's table. GetPropInfo finds a
 * property's descriptor in that table, and the typed getters and setters pass the work to the
 * descriptor's Access object. The overloads that take a name resolve it with FindPropInfo first,
 * which raises for an unknown one. GetPropValue and SetPropValue sit on top and choose the typed
 * function by the property's kind.
 */
#include "rtl/TypInfo.h"

#include <algorithm>
#include <climits>
#include <mutex>

namespace rtl {

namespace {

constexpr const char16_t* SUnknownProperty = u"Property %s does not exist";
constexpr const char16_t* SReadOnlyProperty = u"Property is read-only";
constexpr const char16_t* SInvalidPropertyType = u"Invalid property type: %s";
constexpr const char16_t* SInvalidPropertyElement = u"Invalid property element: %s";

// One lock for building every class's tables: a class may publish a
// property of its own class, or two classes each other's, and the tables
// must not wait on each other. The lock is recursive for that reason.
std::recursive_mutex& rttiMutex()
{
    // A function static, so the lock exists before the first table is built, even if that happens
    // during static initialisation.
    static std::recursive_mutex mutex;
    return mutex;
}

// "vcl::TAlign" -> "TAlign"
UnicodeString unqualified(std::string_view name)
{
    // The last "::" counts, so nested scopes are dropped as a whole; a name without one is kept as
    // it is.
    size_t colon = name.rfind("::");
    return UnicodeString(colon == std::string_view::npos ? name : name.substr(colon + 2));
}

std::unique_ptr<TTypeInfo> ordinalType(TTypeKind kind, const char16_t* name, TOrdType ordType, int minValue,
                                       int maxValue)
{
    auto info = std::make_unique<TTypeInfo>();
    info->Kind = kind;
    info->Name = name;
    info->Data.OrdType = ordType;
    info->Data.MinValue = minValue;
    info->Data.MaxValue = maxValue;
    return info;
}

std::unique_ptr<TTypeInfo> simpleType(TTypeKind kind, const char16_t* name)
{
    auto info = std::make_unique<TTypeInfo>();
    info->Kind = kind;
    info->Name = name;
    return info;
}

std::unique_ptr<TTypeInfo> floatType(const char16_t* name, TFloatType floatType)
{
    auto info = simpleType(tkFloat, name);
    info->Data.FloatType = floatType;
    return info;
}

std::unique_ptr<TTypeInfo> int64Type(const char16_t* name, std::int64_t minValue, std::int64_t maxValue)
{
    auto info = simpleType(tkInt64, name);
    info->Data.MinInt64Value = minValue;
    info->Data.MaxInt64Value = maxValue;
    return info;
}

bool isBooleanType(PTypeInfo type)
{
    // Compares descriptors by address, so another enumeration with two values is not taken for a
    // Boolean.
    return type == TypeInfo<bool>();
}

} // namespace

// ------------------------------------------------------------ built-in types

namespace detail {

TTypeKinds allKinds()
{
    TTypeKinds kinds;
    // Relies on tkUnknown and tkProcedure being the first and last kinds; a kind added after
    // tkProcedure would be left out.
    for (int k = tkUnknown; k <= tkProcedure; ++k)
        kinds << TTypeKind(k);
    return kinds;
}

// The static is built at the first call and stays to the end of the program, so a type keeps one
// descriptor address. GetPropValue and SetPropValue depend on that when they compare types by
// pointer.
#define RTL_DEFINE_BUILTIN(Type, ...)                                   \
    PTypeInfo TypeInfoOf<Type>::Get()                                   \
    {                                                                   \
        static const std::unique_ptr<TTypeInfo> info = __VA_ARGS__;     \
        return info.get();                                              \
    }

// UInt64 keeps its maximum as -1 for the same reason as Cardinal: 2^64-1 does not fit the signed
// field, but its bits do. TDateTime shares ftDouble with Double, and UTF8String shares tkLString
// with AnsiString, so code that must tell them apart compares the descriptor, not the kind.
RTL_DEFINE_BUILTIN(std::int8_t, ordinalType(tkInteger, u"ShortInt", otSByte, INT8_MIN, INT8_MAX))
RTL_DEFINE_BUILTIN(std::uint8_t, ordinalType(tkInteger, u"Byte", otUByte, 0, UINT8_MAX))
RTL_DEFINE_BUILTIN(std::int16_t, ordinalType(tkInteger, u"SmallInt", otSWord, INT16_MIN, INT16_MAX))
RTL_DEFINE_BUILTIN(std::uint16_t, ordinalType(tkInteger, u"Word", otUWord, 0, UINT16_MAX))
RTL_DEFINE_BUILTIN(std::int32_t, ordinalType(tkInteger, u"Integer", otSLong, INT32_MIN, INT32_MAX))
// The range of a Cardinal is stored in Integer fields: its maximum reads -1.
RTL_DEFINE_BUILTIN(std::uint32_t, ordinalType(tkInteger, u"Cardinal", otULong, 0, -1))
RTL_DEFINE_BUILTIN(std::int64_t, int64Type(u"Int64", INT64_MIN, INT64_MAX))
RTL_DEFINE_BUILTIN(std::uint64_t, int64Type(u"UInt64", 0, -1))
RTL_DEFINE_BUILTIN(char, ordinalType(tkChar, u"AnsiChar", otUByte, 0, 255))
RTL_DEFINE_BUILTIN(char16_t, ordinalType(tkWChar, u"Char", otUWord, 0, 65535))
RTL_DEFINE_BUILTIN(float, floatType(u"Single", ftSingle))
RTL_DEFINE_BUILTIN(double, floatType(u"Double", ftDouble))
RTL_DEFINE_BUILTIN(long double, floatType(u"Extended", ftExtended))
RTL_DEFINE_BUILTIN(Currency, floatType(u"Currency", ftCurr))
RTL_DEFINE_BUILTIN(TDateTime, floatType(u"TDateTime", ftDouble))
RTL_DEFINE_BUILTIN(UnicodeString, simpleType(tkUString, u"UnicodeString"))
RTL_DEFINE_BUILTIN(AnsiString, simpleType(tkLString, u"AnsiString"))
RTL_DEFINE_BUILTIN(WideString, simpleType(tkWString, u"WideString"))
RTL_DEFINE_BUILTIN(UTF8String, simpleType(tkLString, u"UTF8String"))
RTL_DEFINE_BUILTIN(Variant, simpleType(tkVariant, u"Variant"))
#undef RTL_DEFINE_BUILTIN

PTypeInfo TypeInfoOf<bool>::Get()
{
    static const std::unique_ptr<TTypeInfo> info = [] {
        auto boolean = ordinalType(tkEnumeration, u"Boolean", otUByte, 0, 1);
        // GetEnumName and GetEnumValue read the names through BaseType, so a type that is its own
        // base must point to itself. The address stays good when the unique_ptr is moved out, as
        // the object itself does not move.
        boolean->Data.BaseType = boolean.get();
        boolean->Data.NameList = {u"False", u"True"};
        boolean->Data.EnumUnitName = u"System";
        return boolean;
    }();
    return info.get();
}

// Splits names at the commas and takes each name's position as its ordinal, so the enumeration's
// values must run 0, 1, 2 and so on without gaps. For "a, b,c" the list is a, b, c with MinValue 0
// and MaxValue 2.
std::unique_ptr<TTypeInfo> MakeEnumTypeInfo(const char* qualifiedName, const char* unitName, const char* names)
{
    auto info = std::make_unique<TTypeInfo>();
    info->Kind = tkEnumeration;
    info->Name = unqualified(qualifiedName);
    std::string_view rest(names);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        info->Data.NameList.push_back(Trim(UnicodeString(rest.substr(0, comma))));
        // After the last name rest becomes empty and the loop ends. A trailing comma also leaves
        // it empty, so it adds no blank name.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    int count = int(info->Data.NameList.size());
    // The smallest storage that holds the highest ordinal: 256 names need ordinals 0 to 255 and
    // fit a byte, 257 need a word.
    info->Data.OrdType = count <= 256 ? otUByte : count <= 65536 ? otUWord : otULong;
    info->Data.MinValue = 0;
    info->Data.MaxValue = count - 1;
    info->Data.BaseType = info.get();
    info->Data.EnumUnitName = unitName;
    return info;
}

// A set is stored as a bit mask in which an element's ordinal is its bit number; it is not counted
// from minValue.
std::unique_ptr<TTypeInfo> MakeSetTypeInfo(const char* qualifiedName, PTypeInfo compType, int minValue, int maxValue)
{
    auto info = std::make_unique<TTypeInfo>();
    info->Kind = tkSet;
    info->Name = unqualified(qualifiedName);
    info->Data.CompType = compType;
    // The highest element decides the size: a maximum of 7 uses bits 0 to 7 and fits a byte, 8
    // needs a word and 16 needs 32 bits.
    info->Data.OrdType = maxValue < 8 ? otUByte : maxValue < 16 ? otUWord : otULong;
    info->Data.MinValue = minValue;
    info->Data.MaxValue = maxValue;
    return info;
}

std::unique_ptr<TTypeInfo> MakeMethodTypeInfo(const char* qualifiedName, const char* unitName, TMethodKind kind,
                                              std::vector<TParamData> params, PTypeInfo resultType)
{
    auto info = std::make_unique<TTypeInfo>();
    info->Kind = tkMethod;
    info->Name = unqualified(qualifiedName);
    info->Data.MethodKind = kind;
    info->Data.ParamList = std::move(params);
    // A null resultType stands for a method without a result and leaves ResultType unset. Only the
    // type's name is stored, not its descriptor.
    if (resultType)
        info->Data.ResultType = resultType->Name;
    info->Data.UnitName = unitName;
    return info;
}

void ThrowInvalidPropertyType(PTypeInfo type)
{
    // A null type is allowed and gives a message with an empty name.
    throw EPropertyConvertError(SInvalidPropertyType, {type ? type->Name : UnicodeString()});
}

void ThrowReadOnly()
{
    throw EPropertyError(SReadOnlyProperty);
}

// --------------------------------------------------------- property tables

TPropInfo& PropertyTable::Add(std::unique_ptr<TPropInfo> info)
{
    // The descriptors are held by pointer, so the returned reference, and the pointers that Finish
    // puts into declared_, stay valid while own_ grows.
    own_.push_back(std::move(info));
    return *own_.back();
}

void PropertyTable::Inherit(const PropertyTable& parent)
{
    // Copies pointers only: the descriptors still belong to the parent's table, which must outlive
    // this one. Call it before Finish, since the assignment discards what declared_ held.
    declared_ = parent.declared_;
}

// Merges the class's own properties into the inherited list. With Align and Caption inherited and
// Caption and Color added, the order becomes Align, own Caption, Color. A redeclared property thus
// takes over its ancestor's place, and the names in the list stay unique without regard to ASCII
// case.
void PropertyTable::Finish()
{
    for (const auto& info : own_) {
        auto same = std::find_if(declared_.begin(), declared_.end(),
                                 [&](PPropInfo p) { return SameText(p->Name, info->Name); });
        if (same != declared_.end())
            *same = info.get();
        else
            declared_.push_back(info.get());
    }
    // Only own descriptors are written, as inherited ones are shared with the parent. Their index
    // is still right here, because the parent's list is the start of this one and replacing keeps
    // positions. In the example above own Caption gets 1 and Color 2.
    for (size_t i = 0; i < declared_.size(); ++i)
        if (auto own = std::find_if(own_.begin(), own_.end(), [&](const auto& p) { return p.get() == declared_[i]; });
            own != own_.end())
            (*own)->NameIndex = int(i);
    // A second list for access by name order; declared_ must keep its order because NameIndex
    // refers to it.
    sorted_ = declared_;
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](PPropInfo a, PPropInfo b) { return CompareText(a->Name, b->Name) < 0; });
}

PPropInfo PropertyTable::Find(const UnicodeString& name) const
{
    // Finish leaves one entry for each name, so the first match is the only one. An own property
    // hides the inherited one of the same name.
    for (PPropInfo p : declared_)
        if (SameText(p->Name, name))
            return p;
    return nullptr;
}

// Holds both parts in one allocation, so the address of info can be given out while the table is
// still being filled.
struct ClassRtti {
    TTypeInfo info;
    PropertyTable table;
};

} // namespace detail

// -------------------------------------------------------------- class info

// Beside the type information, which the class reference owns.
TMetaClass::TMetaClass(const char* name, const char* unitName, TClass parent, PublishFn publish)
    : name_(name), unitName_(unitName), parent_(parent), publish_(publish)
{
}

// Defined here, where detail::ClassRtti is complete, because destroying rtti_ has to delete one.
TMetaClass::~TMetaClass() = default;

// Builds the class's description once, on first use. The quick path takes no lock; the slow one
// holds rttiMutex during the whole build, including the parent's build and the publish function,
// both of which may come back here on the same thread.
const detail::ClassRtti& TMetaClass::rtti() const
{
    // The acquire pairs with the release store at the end: a thread that reads true also sees the
    // finished table.
    if (rttiBuilt_.load(std::memory_order_acquire))
        return *rtti_;
    std::lock_guard lock(rttiMutex());
    // Built already, or being built further up this thread's stack (a
    // property of this very class): its type information is in place.
    if (rtti_)
        return *rtti_;
    // Stored before it is filled, so that a nested call for this class finds it above instead of
    // starting a second build.
    rtti_ = std::make_unique<detail::ClassRtti>();
    TTypeInfo& info = rtti_->info;
    info.Kind = tkClass;
    info.Name = ClassName();
    info.Data.ClassType = this;
    info.Data.UnitName = unitName_;
    if (parent_) {
        // Builds the parent first if need be, and so on up to the root. Its table must be finished
        // before it is copied.
        info.Data.ParentInfo = parent_->ClassInfo();
        rtti_->table.Inherit(parent_->Properties());
    }
    if (publish_)
        publish_(rtti_->table);
    rtti_->table.Finish();
    // Counts inherited properties too, with a redeclared one counted once.
    info.Data.PropCount = int(rtti_->table.Sorted().size());
    // Must stay the last step: from here on other threads read the table without the lock.
    rttiBuilt_.store(true, std::memory_order_release);
    return *rtti_;
}

PTypeInfo TMetaClass::ClassInfo() const
{
    return &rtti().info;
}

const detail::PropertyTable& TMetaClass::Properties() const
{
    return rtti().table;
}

// ---------------------------------------------------------------- look-ups

PPropInfo GetPropInfo(PTypeInfo typeInfo, const UnicodeString& propName)
{
    // Only classes have a property table; a null or other type answers like a class without the
    // property. The table is built here if this is its first use.
    if (!typeInfo || typeInfo->Kind != tkClass)
        return nullptr;
    return typeInfo->Data.ClassType->Properties().Find(propName);
}

PPropInfo GetPropInfo(PTypeInfo typeInfo, const UnicodeString& propName, TTypeKinds kinds)
{
    PPropInfo info = GetPropInfo(typeInfo, propName);
    // A property of a kind not asked for is reported as absent, so the caller cannot tell the two
    // cases apart.
    return info && kinds.Contains(info->PropType->Kind) ? info : nullptr;
}

PPropInfo GetPropInfo(TClass cls, const UnicodeString& propName, TTypeKinds kinds)
{
    return cls ? GetPropInfo(cls->ClassInfo(), propName, kinds) : nullptr;
}

PPropInfo GetPropInfo(const TObject* instance, const UnicodeString& propName, TTypeKinds kinds)
{
    return instance ? GetPropInfo(instance->ClassType(), propName, kinds) : nullptr;
}

PPropInfo FindPropInfo(const TObject* instance, const UnicodeString& propName)
{
    // A null instance gives null here as well, so it raises the same "does not exist" error as an
    // unknown name.
    PPropInfo info = GetPropInfo(instance, propName);
    if (!info)
        throw EPropertyError(SUnknownProperty, {propName});
    return info;
}

TPropList GetPropList(PTypeInfo typeInfo, TTypeKinds kinds, bool sortList)
{
    TPropList list;
    if (!typeInfo || typeInfo->Kind != tkClass)
        return list;
    const detail::PropertyTable& table = typeInfo->Data.ClassType->Properties();
    // Both tables include the inherited properties, which come first in declaration order. The
    // list holds pointers to descriptors that the classes own, so a caller must not delete them.
    for (PPropInfo p : sortList ? table.Sorted() : table.InDeclarationOrder())
        if (kinds.Contains(p->PropType->Kind))
            list.push_back(p);
    return list;
}

TPropList GetPropList(const TObject* instance)
{
    // Unlike GetPropInfo, this needs an instance that is not null.
    return GetPropList(instance->ClassInfo());
}

TPropList GetPropInfos(PTypeInfo typeInfo)
{
    return GetPropList(typeInfo, tkAny);
}

bool IsPublishedProp(const TObject* instance, const UnicodeString& propName)
{
    return GetPropInfo(instance, propName) != nullptr;
}

bool IsPublishedProp(TClass cls, const UnicodeString& propName)
{
    return GetPropInfo(cls, propName) != nullptr;
}

TTypeKind PropType(const TObject* instance, const UnicodeString& propName)
{
    return FindPropInfo(instance, propName)->PropType->Kind;
}

// ------------------------------------------------------- enumerations, sets

UnicodeString GetEnumName(PTypeInfo typeInfo, int value)
{
    // Plain integers are accepted too, so a set whose elements are numbers can be written by
    // SetToString.
    if (typeInfo->Kind == tkInteger)
        return IntToStr(value);
    if (typeInfo->Kind != tkEnumeration)
        return UnicodeString();
    // The names are taken from the base type, and value is counted from that type's MinValue. For
    // Boolean, 1 gives index 1 and "True", while 2 is outside the list and gives "".
    const TTypeData& data = typeInfo->Data.BaseType->Data;
    int index = value - data.MinValue;
    if (index < 0 || index >= int(data.NameList.size()))
        return UnicodeString();
    return data.NameList[size_t(index)];
}

int GetEnumValue(PTypeInfo typeInfo, const UnicodeString& name)
{
    // Here -1 can be a real result, and a text that is no number raises EConvertError instead of
    // returning -1.
    if (typeInfo->Kind == tkInteger)
        return StrToInt(name);
    if (typeInfo->Kind != tkEnumeration)
        return -1;
    const TTypeData& data = typeInfo->Data.BaseType->Data;
    // The reverse of GetEnumName, ignoring ASCII case: "true" matches the second Boolean name and
    // gives 0 + 1 = 1.
    for (size_t i = 0; i < data.NameList.size(); ++i)
        if (SameText(data.NameList[i], name))
            return data.MinValue + int(i);
    return -1;
}

UnicodeString SetToString(PPropInfo propInfo, int value, bool brackets)
{
    PTypeInfo compType = propInfo->PropType->Data.CompType;
    UnicodeString text;
    for (int bit = 0; bit < 32; ++bit) {
        // Tested as unsigned so that bit 31, the sign bit of value, is handled like the others. A
        // value of 10 has bits 1 and 3 set, which with integer elements gives "[1,3]".
        if (!(std::uint32_t(value) & (1u << bit)))
            continue;
        if (!text.IsEmpty())
            text += u',';
        text += GetEnumName(compType, bit);
    }
    return brackets ? u"[" + text + u"]" : text;
}

// Reads what SetToString writes, with or without brackets. Blanks around names and empty entries
// are ignored, so "" and "[]" both give 0, and a name given twice sets the same bit again.
int StringToSet(PPropInfo propInfo, const UnicodeString& value)
{
    PTypeInfo compType = propInfo->PropType->Data.CompType;
    UnicodeString text = Trim(value);
    if (text.Length() >= 1 && text[1] == u'[')
        text.Delete(1, 1);
    if (text.Length() >= 1 && text[text.Length()] == u']')
        text.Delete(text.Length(), 1);
    std::uint32_t result = 0;
    // A view into text, which must not be changed while the loop runs.
    std::u16string_view rest = text.view();
    while (!rest.empty()) {
        size_t comma = rest.find(u',');
        UnicodeString name = Trim(UnicodeString(rest.substr(0, comma)));
        rest = comma == std::u16string_view::npos ? std::u16string_view() : rest.substr(comma + 1);
        if (name.IsEmpty())
            continue;
        int element = GetEnumValue(compType, name);
        // Catches both an unknown name, which comes back as -1, and an ordinal with no bit in the
        // 32-bit mask. Elements 0 and 2 give 1 | 4 = 5.
        if (element < 0 || element > 31)
            throw EPropertyConvertError(SInvalidPropertyElement, {name});
        result |= 1u << element;
    }
    return int(result);
}

// ------------------------------------------------------- typed get and set

std::int64_t GetOrdProp(TObject* instance, PPropInfo propInfo)
{
    // The descriptor's accessor knows the property's real type; the functions of this group only
    // pass the value in a common form, 64 bits wide for ordinals.
    return propInfo->Access->GetOrd(instance);
}

void SetOrdProp(TObject* instance, PPropInfo propInfo, std::int64_t value)
{
    propInfo->Access->SetOrd(instance, value);
}

UnicodeString GetEnumProp(TObject* instance, PPropInfo propInfo)
{
    return GetEnumName(propInfo->PropType, int(GetOrdProp(instance, propInfo)));
}

void SetEnumProp(TObject* instance, PPropInfo propInfo, const UnicodeString& value)
{
    int ordinal = GetEnumValue(propInfo->PropType, value);
    // Checked before the property is written, so an unknown name leaves it unchanged.
    if (ordinal < 0)
        throw EPropertyConvertError(SInvalidPropertyElement, {value});
    SetOrdProp(instance, propInfo, ordinal);
}

UnicodeString GetSetProp(TObject* instance, PPropInfo propInfo, bool brackets)
{
    return SetToString(propInfo, int(GetOrdProp(instance, propInfo)), brackets);
}

void SetSetProp(TObject* instance, PPropInfo propInfo, const UnicodeString& value)
{
    // The step through uint32 keeps a set with element 31 positive: the mask 0x80000000 arrives as
    // 2147483648 and is not sign-extended to 64 bits.
    SetOrdProp(instance, propInfo, std::uint32_t(StringToSet(propInfo, value)));
}

UnicodeString GetStrProp(TObject* instance, PPropInfo propInfo)
{
    return propInfo->Access->GetStr(instance);
}

void SetStrProp(TObject* instance, PPropInfo propInfo, const UnicodeString& value)
{
    propInfo->Access->SetStr(instance, value);
}

long double GetFloatProp(TObject* instance, PPropInfo propInfo)
{
    return propInfo->Access->GetFloat(instance);
}

void SetFloatProp(TObject* instance, PPropInfo propInfo, long double value)
{
    propInfo->Access->SetFloat(instance, value);
}

std::int64_t GetInt64Prop(TObject* instance, PPropInfo propInfo)
{
    // Shares the ordinal accessor, which is already 64 bits wide. A UInt64 above the Int64 range
    // travels as a negative number with the same bits.
    return propInfo->Access->GetOrd(instance);
}

void SetInt64Prop(TObject* instance, PPropInfo propInfo, std::int64_t value)
{
    propInfo->Access->SetOrd(instance, value);
}

Variant GetVariantProp(TObject* instance, PPropInfo propInfo)
{
    return propInfo->Access->GetVariant(instance);
}

void SetVariantProp(TObject* instance, PPropInfo propInfo, const Variant& value)
{
    propInfo->Access->SetVariant(instance, value);
}

TMethod GetMethodProp(TObject* instance, PPropInfo propInfo)
{
    return propInfo->Access->GetMethod(instance);
}

void SetMethodProp(TObject* instance, PPropInfo propInfo, const TMethod& value)
{
    propInfo->Access->SetMethod(instance, value);
}

TObject* GetObjectProp(TObject* instance, PPropInfo propInfo, TClass minClass)
{
    TObject* value = propInfo->Access->GetObject(instance);
    // An object of another class is reported as null, just like an empty property.
    if (value && minClass && !value->InheritsFrom(minClass))
        return nullptr;
    return value;
}

void SetObjectProp(TObject* instance, PPropInfo propInfo, TObject* value, bool validateClass)
{
    // Unvalidated, the VCL would store any object; a C++ pointer of the
    // property's type cannot hold one of another class, so such a value is
    // refused either way (the accessor checks the dynamic type).
    if (validateClass && value && !value->InheritsFrom(GetObjectPropClass(propInfo)))
        return;
    propInfo->Access->SetObject(instance, value);
}

TClass GetObjectPropClass(PPropInfo propInfo)
{
    // For another kind of property there is no class to return, so this raises
    // EPropertyConvertError.
    if (propInfo->PropType->Kind != tkClass)
        detail::ThrowInvalidPropertyType(propInfo->PropType);
    return propInfo->PropType->Data.ClassType;
}

std::int64_t GetOrdProp(TObject* instance, const UnicodeString& propName)
{
    // This and the following overloads look the name up at each call and raise EPropertyError when
    // it is unknown. For repeated access to one property, resolve it once with FindPropInfo and
    // use the PPropInfo form.
    return GetOrdProp(instance, FindPropInfo(instance, propName));
}

void SetOrdProp(TObject* instance, const UnicodeString& propName, std::int64_t value)
{
    SetOrdProp(instance, FindPropInfo(instance, propName), value);
}

UnicodeString GetEnumProp(TObject* instance, const UnicodeString& propName)
{
    return GetEnumProp(instance, FindPropInfo(instance, propName));
}

void SetEnumProp(TObject* instance, const UnicodeString& propName, const UnicodeString& value)
{
    SetEnumProp(instance, FindPropInfo(instance, propName), value);
}

UnicodeString GetSetProp(TObject* instance, const UnicodeString& propName, bool brackets)
{
    return GetSetProp(instance, FindPropInfo(instance, propName), brackets);
}

void SetSetProp(TObject* instance, const UnicodeString& propName, const UnicodeString& value)
{
    SetSetProp(instance, FindPropInfo(instance, propName), value);
}

UnicodeString GetStrProp(TObject* instance, const UnicodeString& propName)
{
    return GetStrProp(instance, FindPropInfo(instance, propName));
}

void SetStrProp(TObject* instance, const UnicodeString& propName, const UnicodeString& value)
{
    SetStrProp(instance, FindPropInfo(instance, propName), value);
}

long double GetFloatProp(TObject* instance, const UnicodeString& propName)
{
    return GetFloatProp(instance, FindPropInfo(instance, propName));
}

void SetFloatProp(TObject* instance, const UnicodeString& propName, long double value)
{
    SetFloatProp(instance, FindPropInfo(instance, propName), value);
}

std::int64_t GetInt64Prop(TObject* instance, const UnicodeString& propName)
{
    return GetInt64Prop(instance, FindPropInfo(instance, propName));
}

void SetInt64Prop(TObject* instance, const UnicodeString& propName, std::int64_t value)
{
    SetInt64Prop(instance, FindPropInfo(instance, propName), value);
}

Variant GetVariantProp(TObject* instance, const UnicodeString& propName)
{
    return GetVariantProp(instance, FindPropInfo(instance, propName));
}

void SetVariantProp(TObject* instance, const UnicodeString& propName, const Variant& value)
{
    SetVariantProp(instance, FindPropInfo(instance, propName), value);
}

TMethod GetMethodProp(TObject* instance, const UnicodeString& propName)
{
    return GetMethodProp(instance, FindPropInfo(instance, propName));
}

void SetMethodProp(TObject* instance, const UnicodeString& propName, const TMethod& value)
{
    SetMethodProp(instance, FindPropInfo(instance, propName), value);
}

TObject* GetObjectProp(TObject* instance, const UnicodeString& propName, TClass minClass)
{
    return GetObjectProp(instance, FindPropInfo(instance, propName), minClass);
}

void SetObjectProp(TObject* instance, const UnicodeString& propName, TObject* value, bool validateClass)
{
    // An unknown name raises, whereas with validateClass an object of the wrong class is ignored
    // without an error. A null value passes that check and reaches the accessor.
    SetObjectProp(instance, FindPropInfo(instance, propName), value, validateClass);
}

TClass GetObjectPropClass(TObject* instance, const UnicodeString& propName)
{
    return GetObjectPropClass(FindPropInfo(instance, propName));
}

// ------------------------------------------------------------------ variants

Variant GetPropValue(TObject* instance, const UnicodeString& propName, bool preferStrings)
{
    return GetPropValue(instance, FindPropInfo(instance, propName), preferStrings);
}

// Picks the Variant's type from the property's kind. preferStrings matters for enumerations and
// sets only, which then come back as names instead of numbers.
Variant GetPropValue(TObject* instance, PPropInfo propInfo, bool preferStrings)
{
    PTypeInfo type = propInfo->PropType;
    const TTypeData& data = type->Data;
    switch (type->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
        // Only a 32-bit unsigned type needs its own case: a Cardinal of 4294967295 would turn into
        // -1 as an int32, while Byte and Word values fit. Characters come back as their code, 65
        // for 'A'.
        if (data.OrdType == otULong)
            return Variant(std::uint32_t(GetOrdProp(instance, propInfo)));
        return Variant(std::int32_t(GetOrdProp(instance, propInfo)));
    case tkEnumeration:
        if (preferStrings)
            return Variant(GetEnumProp(instance, propInfo));
        // A Boolean becomes a Boolean Variant; other enumerations give their ordinal.
        if (isBooleanType(type))
            return Variant(GetOrdProp(instance, propInfo) != 0);
        return Variant(std::int32_t(GetOrdProp(instance, propInfo)));
    case tkSet:
        if (preferStrings)
            return Variant(GetSetProp(instance, propInfo));
        return Variant(std::int32_t(GetOrdProp(instance, propInfo)));
    case tkFloat: {
        long double value = GetFloatProp(instance, propInfo);
        // Must come before the FloatType tests, since TDateTime is marked ftDouble and would end
        // up as a plain Double.
        if (type == TypeInfo<TDateTime>())
            return Variant(TDateTime(double(value)));
        if (data.FloatType == ftCurr)
            return Variant(Currency(double(value)));
        if (data.FloatType == ftSingle)
            return Variant(float(value));
        // Extended ends here too and is narrowed from long double to double.
        return Variant(double(value));
    }
    case tkString:
    case tkLString:
        // Both string types have the kind tkLString. A UTF8String is returned as the Unicode text,
        // without the conversion to AnsiString below.
        if (type == TypeInfo<UTF8String>())
            return Variant(GetStrProp(instance, propInfo));
        return Variant(AnsiString(GetStrProp(instance, propInfo)));
    case tkWString:
        return Variant(WideString(GetStrProp(instance, propInfo)));
    case tkUString:
        return Variant(GetStrProp(instance, propInfo));
    case tkVariant:
        return GetVariantProp(instance, propInfo);
    case tkInt64:
        // The getter returns signed 64 bits; the cast restores values above the Int64 range, so -1
        // becomes 2^64-1 again.
        if (type == TypeInfo<std::uint64_t>())
            return Variant(std::uint64_t(GetInt64Prop(instance, propInfo)));
        return Variant(GetInt64Prop(instance, propInfo));
    default:
        // Classes and methods, among others, have no Variant form here and raise
        // EPropertyConvertError.
        detail::ThrowInvalidPropertyType(type);
    }
}

void SetPropValue(TObject* instance, const UnicodeString& propName, const Variant& value)
{
    SetPropValue(instance, FindPropInfo(instance, propName), value);
}

void SetPropValue(TObject* instance, PPropInfo propInfo, const Variant& value)
{
    PTypeInfo type = propInfo->PropType;
    // Decides how enumerations and sets are read: text is taken as names, anything else as a
    // number or Boolean.
    bool isText = value.VType() == varUString || value.VType() == varString || value.VType() == varOleStr;
    switch (type->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
        // The range of the property's type is not checked at this level; the value goes to the
        // accessor in 64 bits.
        SetOrdProp(instance, propInfo, value.ToInt64());
        break;
    case tkEnumeration:
        // An unknown name raises in SetEnumProp, but a number is passed on as the ordinal without
        // a look at the name list.
        if (isText)
            SetEnumProp(instance, propInfo, value.ToString());
        else if (isBooleanType(type))
            SetOrdProp(instance, propInfo, value.ToBool() ? 1 : 0);
        else
            SetOrdProp(instance, propInfo, value.ToInt());
        break;
    case tkSet:
        // Text may list names as StringToSet reads them; a number is taken as the bit mask itself.
        if (isText)
            SetSetProp(instance, propInfo, value.ToString());
        else
            SetOrdProp(instance, propInfo, value.ToInt());
        break;
    case tkFloat:
        // The value passes through double, so an Extended property receives no more than double
        // precision this way.
        SetFloatProp(instance, propInfo, value.ToDouble());
        break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        // The string kinds share one path, as the accessor takes a UnicodeString whatever type the
        // property has.
        SetStrProp(instance, propInfo, VarToStr(value));
        break;
    case tkVariant:
        SetVariantProp(instance, propInfo, value);
        break;
    case tkInt64:
        // Read as unsigned first so that the upper half of the UInt64 range is accepted, then
        // passed on with the same bits, as GetPropValue expects.
        if (type == TypeInfo<std::uint64_t>())
            SetInt64Prop(instance, propInfo, std::int64_t(value.ToUInt64()));
        else
            SetInt64Prop(instance, propInfo, value.ToInt64());
        break;
    default:
        detail::ThrowInvalidPropertyType(type);
    }
}

} // namespace rtl
