// Run-time type information for published properties, and the functions
// that read and write such properties by name.
//
// A class publishes properties in its source file. RTL_CLASS in the class
// body declares the hook; RTL_PUBLISHED (instead of RTL_IMPLEMENT_CLASS)
// defines it:
//
//     // Edit.h
//     class TEdit : public TComponent {
//         RTL_CLASS(TEdit, TComponent)
//     public:
//         ...
//     private:
//         UnicodeString GetText() const;
//         void SetText(const UnicodeString& value);
//         TStrings* lines_;
//         void SetLines(TStrings* value);      // copies: lines_->Assign(value)
//         TNotifyEvent FOnChange;
//     };
//
//     // Edit.cpp
//     RTL_PUBLISHED(TEdit, "StdCtrls")
//     {
//         p.Property("Text", &TEdit::GetText, &TEdit::SetText);
//         p.Property("MaxLength", &TEdit::maxLength_, &TEdit::SetMaxLength).Default(0);
//         p.Property("Lines", &TEdit::lines_, &TEdit::SetLines);
//         p.Property("OnChange", &TEdit::FOnChange, &TEdit::FOnChange);
//     }
//
// A getter is a const member function returning the value or a data
// member; a setter is a member function taking the value or a data member.
// Omitting the setter makes the property read-only. Object properties
// always have a setter function that copies into the object already held,
// so an object never has two owners. IndexedProperty passes an index to
// getter and setter (`GetCoord(int)`, `SetCoord(int, int)`), as the VCL's
// `index` specifier does.
//
// The property's type follows from the getter: integers, bool, char,
// char16_t, float, double, long double, Currency, TDateTime, Int64, the
// string types, Variant, pointers to TObject classes, closures, registered
// enumerations and sets of them. Enumerations, sets and event types are registered once,
// at global scope, after their declaration:
//
//     RTL_ENUM_TYPEINFO(vcl::TAlign, "Controls", alNone, alTop, alBottom)
//     RTL_SET_TYPEINFO(vcl::TAnchors, "Controls")
//     RTL_METHOD_TYPEINFO(vcl::TKeyEvent, "Controls", "Sender", "Key", "Shift")
//
// The tables are built on first use, once, safely from any thread.
#pragma once

#include "rtl/Closure.h"
#include "rtl/DateTime.h"
#include "rtl/Object.h"
#include "rtl/Set.h"
#include "rtl/SysUtils.h"
#include "rtl/UString.h"
#include "rtl/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rtl {

enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure,
};
using TTypeKinds = Set<TTypeKind, tkUnknown, tkProcedure>;

namespace detail {
TTypeKinds allKinds();
}
// Every kind.
inline const TTypeKinds tkAny = detail::allKinds();
// The kinds that hold a method.
inline const TTypeKinds tkMethods = TTypeKinds() << tkMethod;
// Every kind but the methods and tkUnknown.
inline const TTypeKinds tkProperties = detail::allKinds() >> tkMethod >> tkUnknown;

enum TOrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };
enum TMethodKind {
    mkProcedure,
    mkFunction,
    mkConstructor,
    mkDestructor,
    mkClassProcedure,
    mkClassFunction,
    mkClassConstructor,
    mkClassDestructor,
    mkOperatorOverload,
    mkSafeProcedure,
    mkSafeFunction,
};
enum TParamFlag { pfVar, pfConst, pfArray, pfAddress, pfReference, pfOut, pfResult };
using TParamFlags = Set<TParamFlag, pfVar, pfResult>;

// One parameter of a method type.
struct TParamData {
    TParamFlags Flags;
    UnicodeString ParamName;
    UnicodeString TypeName;
};

// What a type information record knows beyond its kind and name; which
// fields mean something depends on the kind.
struct TTypeData {
    // tkInteger, tkChar, tkWChar, tkEnumeration, tkSet
    TOrdType OrdType = otSLong;
    // tkInteger, tkChar, tkWChar, tkEnumeration
    int MinValue = 0;
    int MaxValue = 0;
    // tkEnumeration
    PTypeInfo BaseType = nullptr;
    std::vector<UnicodeString> NameList;
    UnicodeString EnumUnitName;
    // tkSet
    PTypeInfo CompType = nullptr;
    // tkFloat
    TFloatType FloatType = ftDouble;
    // tkInt64
    std::int64_t MinInt64Value = 0;
    std::int64_t MaxInt64Value = 0;
    // tkClass
    TClass ClassType = nullptr;
    PTypeInfo ParentInfo = nullptr;
    int PropCount = 0;
    UnicodeString UnitName;
    // tkMethod
    TMethodKind MethodKind = mkProcedure;
    std::vector<TParamData> ParamList;
    UnicodeString ResultType;
};

struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    UnicodeString Name;
    TTypeData Data;
};
using PTypeData = const TTypeData*;

inline PTypeData GetTypeData(PTypeInfo typeInfo)
{
    return &typeInfo->Data;
}

// The marker of "no index" and "no default".
inline constexpr int NoIndexOrDefault = int(0x80000000u);

namespace detail {
// Reads and writes one property of an object, in the form of its kind's
// family. Forms that do not fit the property's type raise
// EPropertyConvertError; writing a read-only property EPropertyError.
class PropAccessor {
public:
    virtual ~PropAccessor() = default;
    virtual std::int64_t GetOrd(TObject* instance) const = 0;
    virtual void SetOrd(TObject* instance, std::int64_t value) const = 0;
    virtual long double GetFloat(TObject* instance) const = 0;
    virtual void SetFloat(TObject* instance, long double value) const = 0;
    virtual UnicodeString GetStr(TObject* instance) const = 0;
    virtual void SetStr(TObject* instance, const UnicodeString& value) const = 0;
    virtual Variant GetVariant(TObject* instance) const = 0;
    virtual void SetVariant(TObject* instance, const Variant& value) const = 0;
    virtual TObject* GetObject(TObject* instance) const = 0;
    virtual void SetObject(TObject* instance, TObject* value) const = 0;
    virtual TMethod GetMethod(TObject* instance) const = 0;
    virtual void SetMethod(TObject* instance, const TMethod& value) const = 0;
};
} // namespace detail

struct TPropInfo {
    PTypeInfo PropType = nullptr;
    UnicodeString Name;
    int Index = NoIndexOrDefault;
    int Default = NoIndexOrDefault;
    // Position among the properties of its class and its ancestors.
    int NameIndex = 0;
    std::unique_ptr<const detail::PropAccessor> Access;
};
using PPropInfo = const TPropInfo*;
using TPropList = std::vector<PPropInfo>;

// ---------------------------------------------------------- type information

namespace detail {
// Specialised for every type that has type information.
template <typename T, typename = void>
struct TypeInfoOf;

template <typename T>
concept HasTypeInfo = requires { TypeInfoOf<T>::Get(); };
} // namespace detail

// The type information of T.
template <typename T>
PTypeInfo TypeInfo()
{
    using U = std::remove_cv_t<T>;
    static_assert(detail::HasTypeInfo<U>,
                  "no type information: register enumerations, sets and event types with "
                  "RTL_ENUM_TYPEINFO, RTL_SET_TYPEINFO or RTL_METHOD_TYPEINFO");
    return detail::TypeInfoOf<U>::Get();
}

namespace detail {
#define RTL_BUILTIN_TYPEINFO(Type)                                                        \
    template <>                                                                           \
    struct TypeInfoOf<Type> {                                                             \
        static PTypeInfo Get();                                                           \
    };
RTL_BUILTIN_TYPEINFO(std::int8_t)
RTL_BUILTIN_TYPEINFO(std::uint8_t)
RTL_BUILTIN_TYPEINFO(std::int16_t)
RTL_BUILTIN_TYPEINFO(std::uint16_t)
RTL_BUILTIN_TYPEINFO(std::int32_t)
RTL_BUILTIN_TYPEINFO(std::uint32_t)
RTL_BUILTIN_TYPEINFO(std::int64_t)
RTL_BUILTIN_TYPEINFO(std::uint64_t)
RTL_BUILTIN_TYPEINFO(bool)
RTL_BUILTIN_TYPEINFO(char)
RTL_BUILTIN_TYPEINFO(char16_t)
RTL_BUILTIN_TYPEINFO(float)
RTL_BUILTIN_TYPEINFO(double)
RTL_BUILTIN_TYPEINFO(long double)
RTL_BUILTIN_TYPEINFO(Currency)
RTL_BUILTIN_TYPEINFO(TDateTime)
RTL_BUILTIN_TYPEINFO(UnicodeString)
RTL_BUILTIN_TYPEINFO(AnsiString)
RTL_BUILTIN_TYPEINFO(WideString)
RTL_BUILTIN_TYPEINFO(UTF8String)
RTL_BUILTIN_TYPEINFO(Variant)
#undef RTL_BUILTIN_TYPEINFO

template <typename T>
struct TypeInfoOf<T*, std::enable_if_t<std::is_base_of_v<TObject, T>>> {
    static PTypeInfo Get() { return T::StaticClass()->ClassInfo(); }
};

// Builders behind the registration macros.
std::unique_ptr<TTypeInfo> MakeEnumTypeInfo(const char* qualifiedName, const char* unitName, const char* names);
std::unique_ptr<TTypeInfo> MakeSetTypeInfo(const char* qualifiedName, PTypeInfo compType, int minValue, int maxValue);
std::unique_ptr<TTypeInfo> MakeMethodTypeInfo(const char* qualifiedName, const char* unitName, TMethodKind kind,
                                              std::vector<TParamData> params, PTypeInfo resultType);

template <typename T>
UnicodeString TypeNameOf()
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (HasTypeInfo<U>)
        return TypeInfo<U>()->Name;
    else
        return UnicodeString();
}

template <typename Param>
TParamData MakeParam(const char* name)
{
    TParamData p;
    if constexpr (std::is_lvalue_reference_v<Param>)
        p.Flags << (std::is_const_v<std::remove_reference_t<Param>> ? pfConst : pfVar);
    p.ParamName = name;
    p.TypeName = TypeNameOf<Param>();
    return p;
}

template <typename Signature>
struct MethodTypeBuilder;
template <typename R, typename... Args>
struct MethodTypeBuilder<R(Args...)> {
    static std::unique_ptr<TTypeInfo> Make(const char* qualifiedName, const char* unitName,
                                           std::initializer_list<const char*> paramNames)
    {
        std::vector<const char*> names(paramNames);
        names.resize(sizeof...(Args), "");
        [[maybe_unused]] size_t i = 0;
        std::vector<TParamData> params{MakeParam<Args>(names[i++])...};
        PTypeInfo result = nullptr;
        if constexpr (!std::is_void_v<R> && HasTypeInfo<std::remove_cvref_t<R>>)
            result = TypeInfo<std::remove_cvref_t<R>>();
        return MakeMethodTypeInfo(qualifiedName, unitName, std::is_void_v<R> ? mkProcedure : mkFunction,
                                  std::move(params), result);
    }
};

// An event type that was not registered: no name, no parameter names.
template <typename Signature>
struct TypeInfoOf<Closure<Signature>> {
    static PTypeInfo Get()
    {
        static const std::unique_ptr<TTypeInfo> info = MethodTypeBuilder<Signature>::Make("", "", {});
        return info.get();
    }
};
} // namespace detail

// Registers an enumeration whose values run from 0 in the order named.
#define RTL_ENUM_TYPEINFO(Type, UnitName, ...)                                                  \
    template <>                                                                                 \
    struct rtl::detail::TypeInfoOf<Type> {                                                      \
        static ::rtl::PTypeInfo Get()                                                           \
        {                                                                                       \
            static const auto info = ::rtl::detail::MakeEnumTypeInfo(#Type, UnitName, #__VA_ARGS__); \
            return info.get();                                                                  \
        }                                                                                       \
    };

// Names a set type (a Set<> of a registered enumeration).
#define RTL_SET_TYPEINFO(Type, UnitName)                                                        \
    template <>                                                                                 \
    struct rtl::detail::TypeInfoOf<Type> {                                                      \
        static ::rtl::PTypeInfo Get()                                                           \
        {                                                                                       \
            static const auto info = ::rtl::detail::MakeSetTypeInfo(                            \
                #Type, ::rtl::TypeInfo<Type::Element>(), int(Type::MinElement), int(Type::MaxElement)); \
            return info.get();                                                                  \
        }                                                                                       \
    };

// Registers an event (closure) type with the names of its parameters.
#define RTL_METHOD_TYPEINFO(Type, UnitName, ...)                                                \
    template <>                                                                                 \
    struct rtl::detail::TypeInfoOf<Type> {                                                      \
        static ::rtl::PTypeInfo Get()                                                           \
        {                                                                                       \
            static const auto info =                                                            \
                ::rtl::detail::MethodTypeBuilder<Type::Signature>::Make(#Type, UnitName, {__VA_ARGS__}); \
            return info.get();                                                                  \
        }                                                                                       \
    };

namespace detail {
// A set of a registered enumeration that was not named itself.
template <typename E, E Min, E Max>
struct TypeInfoOf<Set<E, Min, Max>, std::enable_if_t<HasTypeInfo<E>>> {
    static PTypeInfo Get()
    {
        static const auto info = MakeSetTypeInfo("", TypeInfo<E>(), int(Min), int(Max));
        return info.get();
    }
};
} // namespace detail

// ------------------------------------------------------------- registration

namespace detail {

template <typename T>
constexpr bool isObjectPointer = std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_pointer_t<T>>;
template <typename T>
struct IsClosure : std::false_type {};
template <typename S>
struct IsClosure<Closure<S>> : std::true_type {};
template <typename T>
struct IsSet : std::false_type {};
template <typename E, E Min, E Max>
struct IsSet<Set<E, Min, Max>> : std::true_type {};

template <typename T>
constexpr bool isOrdinal = (std::is_integral_v<T> && sizeof(T) <= 4) || std::is_enum_v<T> || IsSet<T>::value;
template <typename T>
constexpr bool isInt64 = std::is_integral_v<T> && sizeof(T) == 8;
template <typename T>
constexpr bool isFloat = std::is_floating_point_v<T> || std::is_same_v<T, Currency> || std::is_same_v<T, TDateTime>;
template <typename T>
constexpr bool isString = std::is_same_v<T, UnicodeString> || std::is_same_v<T, AnsiString> ||
                          std::is_same_v<T, WideString> || std::is_same_v<T, UTF8String>;

[[noreturn]] void ThrowInvalidPropertyType(PTypeInfo type);
[[noreturn]] void ThrowReadOnly();

// Accessor over a getter and a setter of class C for a value of type T.
// Getter and setter are member pointers; Setter is std::nullptr_t for a
// read-only property. An index, when used, goes to both.
template <typename C, typename T, typename Getter, typename Setter, bool Indexed>
class Accessor final : public PropAccessor {
public:
    Accessor(Getter get, Setter set, int index, PTypeInfo type) : get_(get), set_(set), index_(index), type_(type) {}

    std::int64_t GetOrd(TObject* instance) const override
    {
        if constexpr (IsSet<T>::value)
            return read(instance).ToInt();
        else if constexpr (isOrdinal<T> || isInt64<T>)
            return std::int64_t(read(instance));
        else if constexpr (isObjectPointer<T>)
            return std::int64_t(reinterpret_cast<std::intptr_t>(static_cast<TObject*>(read(instance))));
        else
            ThrowInvalidPropertyType(type_);
    }
    void SetOrd(TObject* instance, std::int64_t value) const override
    {
        if constexpr (IsSet<T>::value)
            write(instance, T::FromInt(std::uint32_t(value)));
        else if constexpr (isOrdinal<T> || isInt64<T>)
            write(instance, static_cast<T>(value));
        else
            ThrowInvalidPropertyType(type_);
    }
    long double GetFloat(TObject* instance) const override
    {
        if constexpr (std::is_same_v<T, Currency>)
            return (long double)(read(instance).Val) / 10000;
        else if constexpr (isFloat<T>)
            return read(instance);
        else
            ThrowInvalidPropertyType(type_);
    }
    void SetFloat(TObject* instance, long double value) const override
    {
        if constexpr (std::is_same_v<T, Currency>)
            write(instance, Currency(double(value)));
        else if constexpr (isFloat<T>)
            write(instance, static_cast<T>(value));
        else
            ThrowInvalidPropertyType(type_);
    }
    UnicodeString GetStr(TObject* instance) const override
    {
        if constexpr (isString<T>)
            return UnicodeString(read(instance));
        else
            ThrowInvalidPropertyType(type_);
    }
    void SetStr(TObject* instance, const UnicodeString& value) const override
    {
        if constexpr (isString<T>)
            write(instance, T(value));
        else
            ThrowInvalidPropertyType(type_);
    }
    Variant GetVariant(TObject* instance) const override
    {
        if constexpr (std::is_same_v<T, Variant>)
            return read(instance);
        else
            ThrowInvalidPropertyType(type_);
    }
    void SetVariant(TObject* instance, const Variant& value) const override
    {
        if constexpr (std::is_same_v<T, Variant>)
            write(instance, value);
        else
            ThrowInvalidPropertyType(type_);
    }
    TObject* GetObject(TObject* instance) const override
    {
        if constexpr (isObjectPointer<T>)
            return read(instance);
        else
            ThrowInvalidPropertyType(type_);
    }
    void SetObject(TObject* instance, TObject* value) const override
    {
        if constexpr (isObjectPointer<T>) {
            // Only an object of the property's class can be stored.
            if (!value)
                write(instance, nullptr);
            else if (auto* typed = dynamic_cast<T>(value))
                write(instance, typed);
        } else
            ThrowInvalidPropertyType(type_);
    }
    TMethod GetMethod(TObject* instance) const override
    {
        if constexpr (IsClosure<T>::value)
            return read(instance).ToMethod();
        else
            ThrowInvalidPropertyType(type_);
    }
    void SetMethod(TObject* instance, const TMethod& value) const override
    {
        if constexpr (IsClosure<T>::value)
            write(instance, T::FromMethod(value));
        else
            ThrowInvalidPropertyType(type_);
    }

private:
    T read(TObject* instance) const
    {
        C& object = static_cast<C&>(*instance);
        if constexpr (Indexed)
            return std::invoke(get_, object, index_);
        else
            return std::invoke(get_, object);
    }
    void write(TObject* instance, const T& value) const
    {
        C& object = static_cast<C&>(*instance);
        if constexpr (std::is_same_v<Setter, std::nullptr_t>)
            ThrowReadOnly();
        else if constexpr (std::is_member_object_pointer_v<Setter>)
            object.*set_ = value;
        else if constexpr (Indexed)
            std::invoke(set_, object, index_, value);
        else
            std::invoke(set_, object, value);
    }

    Getter get_;
    Setter set_;
    int index_;
    PTypeInfo type_;
};

// The published properties of one class, its ancestors' included.
class PropertyTable {
public:
    TPropInfo& Add(std::unique_ptr<TPropInfo> info);
    // Own properties, after those of the parent (a redeclared name
    // replaces the parent's).
    void Inherit(const PropertyTable& parent);
    void Finish();

    const TPropList& InDeclarationOrder() const { return declared_; }
    const TPropList& Sorted() const { return sorted_; }
    PPropInfo Find(const UnicodeString& name) const;

private:
    std::vector<std::unique_ptr<TPropInfo>> own_;
    TPropList declared_;
    TPropList sorted_;
};
} // namespace detail

// Refines a property just published.
class TPropertyBuilder {
public:
    explicit TPropertyBuilder(TPropInfo& info) : info_(info) {}
    // The declared default of an ordinal property.
    TPropertyBuilder& Default(int value)
    {
        info_.Default = value;
        return *this;
    }
    // Another type information of the same kind family (a named integer
    // type, say).
    TPropertyBuilder& Type(PTypeInfo type)
    {
        info_.PropType = type;
        return *this;
    }

private:
    TPropInfo& info_;
};

// Handed to a class's RTL_PUBLISHED block to publish its properties.
template <typename C>
class TPublisher {
public:
    explicit TPublisher(detail::PropertyTable& table) : table_(table) {}

    template <typename Getter, typename Setter>
    TPropertyBuilder Property(const char* name, Getter get, Setter set)
    {
        return add<false>(name, NoIndexOrDefault, get, set);
    }
    template <typename Getter>
    TPropertyBuilder Property(const char* name, Getter get)
    {
        return add<false>(name, NoIndexOrDefault, get, nullptr);
    }
    template <typename Getter, typename Setter>
    TPropertyBuilder IndexedProperty(const char* name, int index, Getter get, Setter set)
    {
        return add<true>(name, index, get, set);
    }

private:
    template <bool Indexed, typename Getter, typename Setter>
    TPropertyBuilder add(const char* name, int index, Getter get, Setter set)
    {
        using Result = std::conditional_t<Indexed, std::invoke_result<Getter, C&, int>, std::invoke_result<Getter, C&>>;
        using T = std::remove_cvref_t<typename Result::type>;
        static_assert(!detail::isObjectPointer<T> || std::is_member_function_pointer_v<Setter>,
                      "an object property needs a setter function that copies into the held object");
        auto info = std::make_unique<TPropInfo>();
        info->PropType = TypeInfo<T>();
        info->Name = name;
        info->Index = index;
        info->Access = std::make_unique<detail::Accessor<C, T, Getter, Setter, Indexed>>(get, set, index, info->PropType);
        return TPropertyBuilder(table_.Add(std::move(info)));
    }

    detail::PropertyTable& table_;
};

// Defines the class reference of a class that publishes properties; the
// block that follows publishes them through `p` (a TPublisher<Class>).
#define RTL_PUBLISHED(Class, UnitName)                                                   \
    ::rtl::TClass Class::StaticClass()                                                   \
    {                                                                                    \
        static const ::rtl::TMetaClass meta(#Class, UnitName, inherited::StaticClass(), \
                                            [](::rtl::detail::PropertyTable& table) {    \
                                                ::rtl::TPublisher<Class> publisher(table); \
                                                Class::Publish(publisher);               \
                                            });                                          \
        return &meta;                                                                    \
    }                                                                                    \
    void Class::Publish([[maybe_unused]] ::rtl::TPublisher<Class>& p)

// ---------------------------------------------------------------- functions
//
// Property look-ups by name ignore case. The functions that take a name
// raise EPropertyError "Property <name> does not exist" when there is none.

PPropInfo GetPropInfo(PTypeInfo typeInfo, const UnicodeString& propName);
PPropInfo GetPropInfo(PTypeInfo typeInfo, const UnicodeString& propName, TTypeKinds kinds);
PPropInfo GetPropInfo(TClass cls, const UnicodeString& propName, TTypeKinds kinds = tkAny);
PPropInfo GetPropInfo(const TObject* instance, const UnicodeString& propName, TTypeKinds kinds = tkAny);
// The property, or EPropertyError.
PPropInfo FindPropInfo(const TObject* instance, const UnicodeString& propName);

// The published properties of the given kinds, sorted by name unless
// sortList is false (then the ancestors' come first, in declaration order).
TPropList GetPropList(PTypeInfo typeInfo, TTypeKinds kinds = tkAny, bool sortList = true);
TPropList GetPropList(const TObject* instance);
// All published properties, sorted by name.
TPropList GetPropInfos(PTypeInfo typeInfo);

bool IsPublishedProp(const TObject* instance, const UnicodeString& propName);
bool IsPublishedProp(TClass cls, const UnicodeString& propName);
TTypeKind PropType(const TObject* instance, const UnicodeString& propName);

// The name of an enumeration value (the decimal text for integer types;
// "" outside the range); GetEnumValue gives -1 for an unknown name.
UnicodeString GetEnumName(PTypeInfo typeInfo, int value);
int GetEnumValue(PTypeInfo typeInfo, const UnicodeString& name);

// Set <-> "a,b" ("[a,b]" with brackets); unknown names raise
// EPropertyConvertError "Invalid property element: <name>".
UnicodeString SetToString(PPropInfo propInfo, int value, bool brackets = false);
int StringToSet(PPropInfo propInfo, const UnicodeString& value);

std::int64_t GetOrdProp(TObject* instance, PPropInfo propInfo);
void SetOrdProp(TObject* instance, PPropInfo propInfo, std::int64_t value);
UnicodeString GetEnumProp(TObject* instance, PPropInfo propInfo);
void SetEnumProp(TObject* instance, PPropInfo propInfo, const UnicodeString& value);
UnicodeString GetSetProp(TObject* instance, PPropInfo propInfo, bool brackets = false);
void SetSetProp(TObject* instance, PPropInfo propInfo, const UnicodeString& value);
UnicodeString GetStrProp(TObject* instance, PPropInfo propInfo);
void SetStrProp(TObject* instance, PPropInfo propInfo, const UnicodeString& value);
long double GetFloatProp(TObject* instance, PPropInfo propInfo);
void SetFloatProp(TObject* instance, PPropInfo propInfo, long double value);
std::int64_t GetInt64Prop(TObject* instance, PPropInfo propInfo);
void SetInt64Prop(TObject* instance, PPropInfo propInfo, std::int64_t value);
Variant GetVariantProp(TObject* instance, PPropInfo propInfo);
void SetVariantProp(TObject* instance, PPropInfo propInfo, const Variant& value);
TMethod GetMethodProp(TObject* instance, PPropInfo propInfo);
void SetMethodProp(TObject* instance, PPropInfo propInfo, const TMethod& value);
// The object held, or null when it is not of minClass (when given).
TObject* GetObjectProp(TObject* instance, PPropInfo propInfo, TClass minClass = nullptr);
// Stores value (which may be null). An object that is not of the
// property's class is never stored, validated or not.
void SetObjectProp(TObject* instance, PPropInfo propInfo, TObject* value, bool validateClass = true);
TClass GetObjectPropClass(PPropInfo propInfo);

std::int64_t GetOrdProp(TObject* instance, const UnicodeString& propName);
void SetOrdProp(TObject* instance, const UnicodeString& propName, std::int64_t value);
UnicodeString GetEnumProp(TObject* instance, const UnicodeString& propName);
void SetEnumProp(TObject* instance, const UnicodeString& propName, const UnicodeString& value);
UnicodeString GetSetProp(TObject* instance, const UnicodeString& propName, bool brackets = false);
void SetSetProp(TObject* instance, const UnicodeString& propName, const UnicodeString& value);
UnicodeString GetStrProp(TObject* instance, const UnicodeString& propName);
void SetStrProp(TObject* instance, const UnicodeString& propName, const UnicodeString& value);
long double GetFloatProp(TObject* instance, const UnicodeString& propName);
void SetFloatProp(TObject* instance, const UnicodeString& propName, long double value);
std::int64_t GetInt64Prop(TObject* instance, const UnicodeString& propName);
void SetInt64Prop(TObject* instance, const UnicodeString& propName, std::int64_t value);
Variant GetVariantProp(TObject* instance, const UnicodeString& propName);
void SetVariantProp(TObject* instance, const UnicodeString& propName, const Variant& value);
TMethod GetMethodProp(TObject* instance, const UnicodeString& propName);
void SetMethodProp(TObject* instance, const UnicodeString& propName, const TMethod& value);
TObject* GetObjectProp(TObject* instance, const UnicodeString& propName, TClass minClass = nullptr);
void SetObjectProp(TObject* instance, const UnicodeString& propName, TObject* value, bool validateClass = true);
TClass GetObjectPropClass(TObject* instance, const UnicodeString& propName);

// Any property as a Variant: enumerations and sets as their names when
// preferStrings, else as numbers (a Boolean as a boolean); TDateTime as a
// date. Class and method properties raise EPropertyConvertError.
Variant GetPropValue(TObject* instance, const UnicodeString& propName, bool preferStrings = true);
Variant GetPropValue(TObject* instance, PPropInfo propInfo, bool preferStrings = true);
// Sets any property from a Variant converted to the property's type;
// text goes to enumerations and sets by name.
void SetPropValue(TObject* instance, const UnicodeString& propName, const Variant& value);
void SetPropValue(TObject* instance, PPropInfo propInfo, const Variant& value);

} // namespace rtl

RTL_ENUM_TYPEINFO(rtl::TTypeKind, "TypInfo", tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet,
                  tkClass, tkMethod, tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64,
                  tkDynArray, tkUString, tkClassRef, tkPointer, tkProcedure)

// The plain event.
RTL_METHOD_TYPEINFO(rtl::TNotifyEvent, "Classes", "Sender")
