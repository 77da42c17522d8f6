// Published properties as text, and descriptions and snapshots of objects
// built on them.
//
// The free functions read, write and copy one property, or every same-named
// property of two objects, through one text form per kind. Their own
// failures are EKRURTTIException; the type-information layer's exceptions
// (EPropertyError, EPropertyConvertError, EConvertError) pass through.
//
// UnicodeString properties (tkUString) lie outside ListedPropertyKinds: the
// look-ups by name and the object descriptions do not see them.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/Component.h"
#include "rtl/TypInfo.h"

#include <cstdint>
#include <deque>

namespace Nkruaf {

// tkUnknown through tkDynArray.
extern const rtl::TTypeKinds ListedPropertyKinds;
// The ordinal kinds whose declared default SetPropertyDefaults writes.
extern const rtl::TTypeKinds DefaultablePropertyKinds;
// tkMethod alone.
extern const rtl::TTypeKinds MethodPropertyKinds;

// The name of an enumeration value as its type information spells it.
template <typename T>
rtl::UnicodeString EnumValueAsString(const T& value)
{
    return rtl::GetEnumName(rtl::TypeInfo<T>(), int(value));
}

// One parameter of an event type.
class TKRUMethodParamInfo {
public:
    TKRUMethodParamInfo() = default;
    TKRUMethodParamInfo(const TKRUMethodParamInfo& other) = default;
    TKRUMethodParamInfo& operator=(TKRUMethodParamInfo other);
    ~TKRUMethodParamInfo() = default;
    void Swap(TKRUMethodParamInfo& other);

    rtl::UnicodeString ParamName;
    rtl::UnicodeString TypeName;
    // The rtl::TParamFlags bits.
    std::uint8_t Flags = 0;
};
using TKRUMethodParamInfoQ = std::deque<TKRUMethodParamInfo>;

// The value as text by its kind; `kind`, when given, receives the kind. Class
// and method properties raise EKRURTTIException.
rtl::UnicodeString GetPropertyValue(rtl::TObject* object, rtl::PPropInfo property, rtl::TTypeKind* kind = nullptr);
// The same by name within ListedPropertyKinds: "" and tkUnknown when absent.
rtl::UnicodeString GetPropertyValue(rtl::TObject* object, const rtl::UnicodeString& name,
                                    rtl::TTypeKind* kind = nullptr);
// Sets a property within ListedPropertyKinds from text; a name not found
// raises EPropertyError. Integers and characters take 32-bit text, Int64
// properties 64-bit text.
void SetPropertyValue(rtl::TObject* object, const rtl::UnicodeString& name, const rtl::UnicodeString& value);

// Copies one value; the kinds of both properties must match. An object
// reference is shared only when it inherits from the target property's class.
void CopyPropertyInfo(rtl::TObject* source, rtl::PPropInfo sourceProperty, rtl::TObject* target,
                      rtl::PPropInfo targetProperty);
// Copies every property of the given kinds that the target publishes under
// the same name and kind, in name order; "Name" never.
void CopyObject(rtl::TObject* source, rtl::TObject* target, const rtl::TTypeKinds& kinds);
// Writes each declared default of an integer, character, enumeration or set
// property.
void SetPropertyDefaults(rtl::TObject* object);
// Writes `value` to the ordinal property of components[0..lastIndex] that
// publish it.
void SetControlByOrd(rtl::TComponent* const* components, int lastIndex, const rtl::UnicodeString& propertyName,
                     int value);
// The event handler held, or an empty method when there is no such event.
rtl::TMethod GetEventMethod(rtl::TObject* object, const rtl::UnicodeString& name);
// Appends one entry per parameter of an event type; the list is not cleared.
void GetMethodParamList(rtl::PTypeInfo typeInfo, TKRUMethodParamInfoQ* list);
void GetMethodParamList(rtl::TObject* object, const rtl::UnicodeString& name, TKRUMethodParamInfoQ* list);

// One published property of an object as it was when described.
class TKRUObjectPropertyInfo {
public:
    TKRUObjectPropertyInfo() = default;
    TKRUObjectPropertyInfo(rtl::TObject* object, rtl::PPropInfo property);
    // Looks the name up within ListedPropertyKinds; not found: defaults.
    TKRUObjectPropertyInfo(rtl::TObject* object, const rtl::UnicodeString& name);
    TKRUObjectPropertyInfo(const TKRUObjectPropertyInfo& other) = default;
    TKRUObjectPropertyInfo& operator=(TKRUObjectPropertyInfo other);
    ~TKRUObjectPropertyInfo() = default;
    void Swap(TKRUObjectPropertyInfo& other);

    // Raises what GetPropertyValue raises (class and method properties).
    void Initialize(rtl::TObject* object, rtl::PPropInfo property);

    rtl::UnicodeString Name;
    rtl::TTypeKind Kind = rtl::tkUnknown;
    rtl::UnicodeString KindName;
    rtl::UnicodeString TypeName;
    rtl::UnicodeString ValueText;
    bool HasDefault = false;
    int Default = 0;
    rtl::UnicodeString DefaultText;
    bool HasIndex = false;
    int Index = 0;
    rtl::UnicodeString IndexText;
};
using TKRUObjectPropertyInfoQ = std::deque<TKRUObjectPropertyInfo>;

// An object's class, its name when it is a component, and its properties
// within ListedPropertyKinds sorted by name.
class TKRUObjectInfo {
public:
    TKRUObjectInfo() = default;
    explicit TKRUObjectInfo(rtl::TObject* object);
    TKRUObjectInfo(const TKRUObjectInfo& other) = default;
    TKRUObjectInfo& operator=(TKRUObjectInfo other);
    ~TKRUObjectInfo() = default;
    void Swap(TKRUObjectInfo& other);

    // Outside 0..PropertyCount-1: EListError.
    TKRUObjectPropertyInfo GetPropertyInfo(int index) const;

    bool IsComponent = false;
    rtl::UnicodeString ClassName;
    rtl::UnicodeString UnitName;
    rtl::UnicodeString ComponentName;
    int PropertyCount = 0;
    TKRUObjectPropertyInfoQ Properties;
};

// A Name=Value snapshot of an object's properties that can be written back;
// a write that fails part-way restores the snapshot.
class TKRUObjectPropertyValues {
public:
    TKRUObjectPropertyValues(rtl::TObject* object, bool update, const rtl::TTypeKinds& kinds);
    TKRUObjectPropertyValues(const TKRUObjectPropertyValues&) = delete;
    TKRUObjectPropertyValues& operator=(const TKRUObjectPropertyValues&) = delete;
    ~TKRUObjectPropertyValues() = default;

    rtl::TStrings* GetPropValues() const { return PropValues.Get(); }
    // Describes every listed property (so a class or method property raises)
    // and keeps those of the given kinds.
    void UpdatePropValues(const rtl::TTypeKinds& kinds);
    // Another object empties the snapshot.
    void SetObject(rtl::TObject* object);
    // Writes each line to the object. When one fails, the former snapshot is
    // written back once and the failure is raised again; a failure of that
    // restore goes to the debug output.
    void SetPropValues(rtl::TStrings* values);
    rtl::UnicodeString ToString() const;
    void FromString(const rtl::UnicodeString& text);

    rtl::TObject* Object;
    TKRUStringList PropValues;

private:
    void WriteValues(rtl::TStrings* values);
};

} // namespace Nkruaf
