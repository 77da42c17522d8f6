/*
 * Turns published properties into text and back, copies them between objects, and builds
 * descriptions and restorable snapshots on that. A property is found through its type information,
 * and its kind then picks the accessor. A description reads each listed property through the same
 * text reader, and a snapshot keeps the chosen ones as Name=Value lines. Writing a snapshot back
 * goes line by line through the setter by name, with the former lines at hand for a rollback. The
 * kind sets declared near the top decide which properties a look-up can see.
 */
#include "data/kruObjectInfo.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Format.h"
#include "rtl/ResString.h"
#include "win32/DebugOutput.h"

#include <cstdint>
#include <utility>

namespace Nkruaf {

using rtl::PPropInfo;
using rtl::TObject;
using rtl::TTypeKind;
using rtl::TTypeKinds;
using rtl::UnicodeString;

namespace {

TTypeKinds listedKinds()
{
    TTypeKinds kinds;
    for (int k = rtl::tkUnknown; k <= rtl::tkDynArray; ++k)
        kinds << TTypeKind(k);
    return kinds;
}

// Declared as not returning, so the class and method cases that call it need no break and cannot
// run on into the default case.
[[noreturn]] void throwKindError(const rtl::TResStringRec& message, TTypeKind kind)
{
    throw EKRURTTIException(rtl::Format(rtl::LoadResString(message), {EnumValueAsString(kind)}));
}

// A Cardinal reads as 0..2^32-1 and must take back what it gave.
std::int64_t parseOrdinal(PPropInfo property, const UnicodeString& text)
{
    // Other ordinals take signed 32-bit text. A Cardinal holding 3000000000 would not fit there,
    // so its text is read as 64 bits and then checked: -1 and 4294967296 both raise EConvertError.
    if (rtl::GetTypeData(property->PropType)->OrdType != rtl::otULong)
        return rtl::StrToInt(text);
    const std::int64_t value = rtl::StrToInt64(text);
    if (value < 0 || value > std::int64_t(UINT32_MAX))
        throw rtl::EConvertError(rtl::Format(u"'%s' is not a valid integer value", {text}));
    return value;
}

UnicodeString ordinalDefaultText(PPropInfo property)
{
    // Only an enumeration default is shown by name; a set's default comes out as the number that
    // is declared for it.
    if (property->PropType->Kind == rtl::tkEnumeration)
        return rtl::GetEnumName(property->PropType, property->Default);
    return rtl::IntToStr(property->Default);
}

} // namespace

const TTypeKinds ListedPropertyKinds = listedKinds();
const TTypeKinds DefaultablePropertyKinds = TTypeKinds() << rtl::tkInteger << rtl::tkChar << rtl::tkEnumeration
                                                         << rtl::tkSet;
const TTypeKinds MethodPropertyKinds = TTypeKinds() << rtl::tkMethod;

// ------------------------------------------------------------ TKRUMethodParamInfo

TKRUMethodParamInfo& TKRUMethodParamInfo::operator=(TKRUMethodParamInfo other)
{
    // The parameter is already a copy, so swapping with it takes over the new values, and the old
    // ones go when it is destroyed. Copying fails, if at all, before this object is touched.
    Swap(other);
    return *this;
}

void TKRUMethodParamInfo::Swap(TKRUMethodParamInfo& other)
{
    std::swap(ParamName, other.ParamName);
    std::swap(TypeName, other.TypeName);
    std::swap(Flags, other.Flags);
}

// ------------------------------------------------------------ property text

UnicodeString GetPropertyValue(TObject* object, PPropInfo property, TTypeKind* kind)
{
    const TTypeKind propertyKind = property->PropType->Kind;
    // Stored before the value is read, so the caller learns the kind even when a class or method
    // property raises below.
    if (kind)
        *kind = propertyKind;
    switch (propertyKind) {
    case rtl::tkEnumeration:
        return rtl::GetEnumProp(object, property);
    case rtl::tkInteger:
    case rtl::tkChar:
    case rtl::tkWChar:
        // Characters are given as their ordinal number, so the letter A reads as 65, and
        // SetPropertyValue expects the same form back.
        return rtl::IntToStr(rtl::GetOrdProp(object, property));
    case rtl::tkInt64:
        return rtl::IntToStr(rtl::GetInt64Prop(object, property));
    case rtl::tkFloat:
        return rtl::FloatToStr(double(rtl::GetFloatProp(object, property)));
    case rtl::tkString:
    case rtl::tkLString:
    case rtl::tkWString:
        return rtl::GetStrProp(object, property);
    case rtl::tkSet:
        // The last argument asks for the brackets around the element names, as in [a,b].
        return rtl::GetSetProp(object, property, true);
    case rtl::tkClass:
    case rtl::tkMethod:
        throwKindError(E_RTTICannotGetPropertyType, propertyKind);
    default:
        // Kinds without a case of their own are read as a variant, which looks the property up
        // again by its name.
        return rtl::VarToStr(rtl::GetPropValue(object, property->Name, false));
    }
}

UnicodeString GetPropertyValue(TObject* object, const UnicodeString& name, TTypeKind* kind)
{
    // Reset first, so that a name that is not found leaves tkUnknown and not whatever the caller's
    // variable held.
    if (kind)
        *kind = rtl::tkUnknown;
    PPropInfo property = rtl::GetPropInfo(object, name, ListedPropertyKinds);
    // An absent property and an empty string property both give empty text; only the kind tells
    // them apart.
    return property ? GetPropertyValue(object, property, kind) : UnicodeString();
}

void SetPropertyValue(TObject* object, const UnicodeString& name, const UnicodeString& value)
{
    PPropInfo property = rtl::GetPropInfo(object, name, ListedPropertyKinds);
    if (!property)
        throw rtl::EPropertyError(rtl::Format(u"Property %s does not exist", {name}));
    const TTypeKind kind = property->PropType->Kind;
    switch (kind) {
    case rtl::tkEnumeration:
        rtl::SetEnumProp(object, property, value);
        break;
    case rtl::tkInteger:
    case rtl::tkChar:
    case rtl::tkWChar:
        // The text is parsed before the setter is called, so a malformed number raises and leaves
        // the property as it was.
        rtl::SetOrdProp(object, property, parseOrdinal(property, value));
        break;
    case rtl::tkInt64:
        rtl::SetInt64Prop(object, property, rtl::StrToInt64(value));
        break;
    case rtl::tkFloat:
        rtl::SetFloatProp(object, property, rtl::StrToFloat(value));
        break;
    case rtl::tkString:
    case rtl::tkLString:
    case rtl::tkWString:
        rtl::SetStrProp(object, property, value);
        break;
    case rtl::tkSet:
        rtl::SetSetProp(object, property, value);
        break;
    case rtl::tkClass:
    case rtl::tkMethod:
        throwKindError(E_RTTICannotSetPropertyType, kind);
    default:
        rtl::SetPropValue(object, property->Name, rtl::Variant(value));
        break;
    }
}

// ------------------------------------------------------------ copying

void CopyPropertyInfo(TObject* source, PPropInfo sourceProperty, TObject* target, PPropInfo targetProperty)
{
    // Nothing is copied within one object, even when the two properties differ.
    if (source == target)
        return;
    const TTypeKind kind = sourceProperty->PropType->Kind;
    if (kind != targetProperty->PropType->Kind)
        throw EKRURTTIException(rtl::LoadResString(E_RTTIPropertiesNotSameType));
    switch (kind) {
    case rtl::tkInteger:
    case rtl::tkChar:
    case rtl::tkEnumeration:
    case rtl::tkWChar:
        // Ordinals travel as numbers and not as text, so an enumeration value is carried over by
        // its position, whatever the element names are.
        rtl::SetOrdProp(target, targetProperty, rtl::GetOrdProp(source, sourceProperty));
        break;
    case rtl::tkInt64:
        rtl::SetInt64Prop(target, targetProperty, rtl::GetInt64Prop(source, sourceProperty));
        break;
    case rtl::tkFloat:
        rtl::SetFloatProp(target, targetProperty, double(rtl::GetFloatProp(source, sourceProperty)));
        break;
    case rtl::tkString:
    case rtl::tkLString:
    case rtl::tkWString:
        rtl::SetStrProp(target, targetProperty, rtl::GetStrProp(source, sourceProperty));
        break;
    case rtl::tkSet:
        // Sets travel as text, so their elements are matched by name on the target's side.
        rtl::SetSetProp(target, targetProperty, rtl::GetSetProp(source, sourceProperty, true));
        break;
    case rtl::tkMethod:
        rtl::SetMethodProp(target, targetProperty, rtl::GetMethodProp(source, sourceProperty));
        break;
    case rtl::tkClass: {
        TObject* value = rtl::GetObjectProp(source, sourceProperty, rtl::GetObjectPropClass(sourceProperty));
        // A nil reference, or an object of a class that the target cannot hold, leaves the
        // target's reference as it was and raises nothing.
        if (value && value->InheritsFrom(rtl::GetObjectPropClass(target, sourceProperty->Name)))
            rtl::SetObjectProp(target, targetProperty, value, false);
        break;
    }
    default:
        rtl::SetPropValue(target, sourceProperty->Name, rtl::GetPropValue(source, sourceProperty->Name));
        break;
    }
}

void CopyObject(TObject* source, TObject* target, const TTypeKinds& kinds)
{
    if (source == target || !source || !target)
        return;
    for (PPropInfo property : rtl::GetPropList(source->ClassInfo(), kinds)) {
        // Component names have to be unique within their owner, so a copied name could clash. The
        // comparison is in upper case because published names do not depend on case.
        if (property->Name.UpperCase() == u"NAME")
            continue;
        // Searching with the source's kind alone means that a property of the same name but
        // another kind is skipped here, and does not reach the error for differing kinds in
        // CopyPropertyInfo.
        PPropInfo targetProperty = rtl::GetPropInfo(target, property->Name, TTypeKinds() << property->PropType->Kind);
        if (targetProperty)
            CopyPropertyInfo(source, property, target, targetProperty);
    }
}

void SetPropertyDefaults(TObject* object)
{
    if (!object)
        return;
    for (PPropInfo property : rtl::GetPropList(object->ClassInfo(), DefaultablePropertyKinds))
        if (property->Default != rtl::NoIndexOrDefault)
            rtl::SetOrdProp(object, property, property->Default);
}

void SetControlByOrd(rtl::TComponent* const* components, int lastIndex, const UnicodeString& propertyName, int value)
{
    if (!components)
        return;
    // The last index is inclusive, so 0 covers one component and -1 covers none. Empty slots and
    // components that do not publish the property are passed over.
    for (int i = 0; i <= lastIndex; ++i)
        if (components[i] && rtl::IsPublishedProp(components[i], propertyName))
            rtl::SetOrdProp(components[i], propertyName, value);
}

rtl::TMethod GetEventMethod(TObject* object, const UnicodeString& name)
{
    PPropInfo property = rtl::GetPropInfo(object, name, MethodPropertyKinds);
    return property ? rtl::GetMethodProp(object, property) : rtl::TMethod();
}

void GetMethodParamList(rtl::PTypeInfo typeInfo, TKRUMethodParamInfoQ* list)
{
    if (!list || !typeInfo || typeInfo->Kind != rtl::tkMethod)
        return;
    for (const rtl::TParamData& param : rtl::GetTypeData(typeInfo)->ParamList) {
        // The entry is created in the list first and then filled in place, behind whatever the
        // list already holds.
        TKRUMethodParamInfo& entry = list->emplace_back();
        entry.Flags = std::uint8_t(param.Flags.ToInt());
        entry.ParamName = param.ParamName;
        entry.TypeName = param.TypeName;
    }
}

void GetMethodParamList(TObject* object, const UnicodeString& name, TKRUMethodParamInfoQ* list)
{
    if (!list)
        return;
    if (PPropInfo property = rtl::GetPropInfo(object, name, MethodPropertyKinds))
        GetMethodParamList(property->PropType, list);
}

// ------------------------------------------------------------ TKRUObjectPropertyInfo

TKRUObjectPropertyInfo::TKRUObjectPropertyInfo(TObject* object, PPropInfo property)
{
    if (object && property)
        Initialize(object, property);
}

TKRUObjectPropertyInfo::TKRUObjectPropertyInfo(TObject* object, const UnicodeString& name)
{
    if (!object)
        return;
    if (PPropInfo property = rtl::GetPropInfo(object, name, ListedPropertyKinds))
        Initialize(object, property);
}

TKRUObjectPropertyInfo& TKRUObjectPropertyInfo::operator=(TKRUObjectPropertyInfo other)
{
    Swap(other);
    return *this;
}

void TKRUObjectPropertyInfo::Swap(TKRUObjectPropertyInfo& other)
{
    std::swap(Name, other.Name);
    std::swap(Kind, other.Kind);
    std::swap(KindName, other.KindName);
    std::swap(TypeName, other.TypeName);
    std::swap(ValueText, other.ValueText);
    std::swap(HasDefault, other.HasDefault);
    std::swap(Default, other.Default);
    std::swap(DefaultText, other.DefaultText);
    std::swap(HasIndex, other.HasIndex);
    std::swap(Index, other.Index);
    std::swap(IndexText, other.IndexText);
}

void TKRUObjectPropertyInfo::Initialize(TObject* object, PPropInfo property)
{
    Name = property->Name;
    Kind = property->PropType->Kind;
    KindName = EnumValueAsString(Kind);
    TypeName = property->PropType->Name;
    // Class and method properties raise here, which leaves the fields above already set and those
    // below untouched.
    ValueText = GetPropertyValue(object, property);
    if (property->Default != rtl::NoIndexOrDefault) {
        HasDefault = true;
        Default = property->Default;
        DefaultText = ordinalDefaultText(property);
    }
    if (property->Index != rtl::NoIndexOrDefault) {
        HasIndex = true;
        Index = property->Index;
        IndexText = rtl::IntToStr(Index);
    }
}

// ------------------------------------------------------------ TKRUObjectInfo

TKRUObjectInfo::TKRUObjectInfo(TObject* object)
{
    if (!object)
        return;
    ClassName = object->ClassName();
    // Only components get a unit name and a component name; for other objects both stay empty.
    if (auto* component = dynamic_cast<rtl::TComponent*>(object)) {
        IsComponent = true;
        UnitName = rtl::GetTypeData(object->ClassInfo())->UnitName;
        ComponentName = component->Name();
    }
    const rtl::TPropList properties = rtl::GetPropList(object->ClassInfo(), ListedPropertyKinds);
    PropertyCount = int(properties.size());
    // One property that cannot be read as text ends the whole description with its exception, so
    // no half-filled object reaches the caller.
    for (PPropInfo property : properties)
        Properties.emplace_back(object, property);
}

TKRUObjectInfo& TKRUObjectInfo::operator=(TKRUObjectInfo other)
{
    Swap(other);
    return *this;
}

void TKRUObjectInfo::Swap(TKRUObjectInfo& other)
{
    std::swap(IsComponent, other.IsComponent);
    std::swap(ClassName, other.ClassName);
    std::swap(UnitName, other.UnitName);
    std::swap(ComponentName, other.ComponentName);
    std::swap(PropertyCount, other.PropertyCount);
    std::swap(Properties, other.Properties);
}

TKRUObjectPropertyInfo TKRUObjectInfo::GetPropertyInfo(int index) const
{
    // PropertyCount is set from the same list that fills Properties, so checking against it also
    // bounds the access below. Both are public and have to be changed together.
    if (index < 0 || index >= PropertyCount)
        throw rtl::EListError(rtl::Format(u"List index out of bounds (%d)", {index}));
    return Properties[size_t(index)];
}

// ------------------------------------------------------------ TKRUObjectPropertyValues

TKRUObjectPropertyValues::TKRUObjectPropertyValues(TObject* object, bool update, const TTypeKinds& kinds)
    : Object(object)
{
    if (update)
        UpdatePropValues(kinds);
}

void TKRUObjectPropertyValues::UpdatePropValues(const TTypeKinds& kinds)
{
    if (!Object)
        return;
    // Described before the old lines are cleared, so an exception here leaves the previous
    // snapshot in place.
    const TKRUObjectInfo info(Object);
    PropValues->Clear();
    for (const TKRUObjectPropertyInfo& property : info.Properties)
        if (kinds.Contains(property.Kind))
            PropValues->Add(property.Name + u"=" + property.ValueText);
}

void TKRUObjectPropertyValues::SetObject(TObject* object)
{
    // Setting the same object again keeps the snapshot; another one empties it, since its lines
    // describe the former object.
    if (object == Object)
        return;
    Object = object;
    PropValues->Clear();
}

void TKRUObjectPropertyValues::WriteValues(rtl::TStrings* values)
{
    for (int i = 0; i < values->Count(); ++i) {
        const UnicodeString name = values->Names(i);
        // The value is looked up by name and not taken from line i, so when a name is listed
        // twice, the first value is written both times.
        SetPropertyValue(Object, name, values->Values(name));
    }
}

void TKRUObjectPropertyValues::SetPropValues(rtl::TStrings* values)
{
    if (!Object || !values)
        return;
    // Taken before the first write, because these lines are what the rollback writes back.
    const TKRUStringList kept(PropValues);
    try {
        WriteValues(values);
    } catch (...) {
        // The restore has handlers of its own, so that its failure cannot replace the first
        // exception, which the rethrow below passes on.
        try {
            WriteValues(kept.Get());
        } catch (const rtl::Exception& restore) {
            win32::OutputDebugStringW((u"Restoring property values failed: " + restore.Message).c_str());
        } catch (...) {
            win32::OutputDebugStringW(u"Restoring property values failed");
        }
        throw;
    }
    // Reached only when all lines were written; until then the snapshot still shows the former
    // values.
    PropValues->Assign(values);
}

UnicodeString TKRUObjectPropertyValues::ToString() const
{
    return PropValues->CommaText();
}

void TKRUObjectPropertyValues::FromString(const UnicodeString& text)
{
    TKRUStringList values;
    // Splits the comma text that ToString makes into lines, which then go through the same write
    // and rollback as a list.
    values->SetCommaText(text);
    SetPropValues(values.Get());
}

} // namespace Nkruaf
