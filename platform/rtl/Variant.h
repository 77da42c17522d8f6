// Variant: a value of one of the VCL's variant types, tagged with its
// TVarType. One class serves both the VCL's Variant and the OLE TVariant.
//
// Conversions follow the VCL: Empty reads as 0, "" or false; Null, arrays
// and interfaces convert to nothing else and raise EVariantTypeCastError
// ("Could not convert variant of type (Null) into type (Integer)"), as does
// text that is no number. VarToStr is the lenient form that gives "" for
// Null. Booleans read as -1 (true) and 0 in numbers and as "True"/"False"
// in text; the OLE text conversion (VarToOleText) can give "-1"/"0" instead.
//
// Interface pointers (any class with AddRef and Release) are held counted:
// the variant adds a reference and releases it when it lets go.
#pragma once

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/SysUtils.h"
#include "rtl/UString.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

namespace rtl {

using TVarType = std::uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;  // AnsiString
inline constexpr TVarType varUString = 0x0102; // UnicodeString
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;

// A value too large for the type asked for.
class EVariantOverflowError : public EVariantError {
public:
    using EVariantError::EVariantError;
};

// An array index outside the bounds.
class EVariantBadIndexError : public EVariantError {
public:
    using EVariantError::EVariantError;
};

// An array operation on a non-array, or bounds that make no array.
class EVariantInvalidArgError : public EVariantError {
public:
    using EVariantError::EVariantError;
};

namespace detail {
struct VariantArray;
// Out of line, so the header needs no complete VariantArray.
struct VariantArrayDeleter {
    void operator()(VariantArray* array) const;
};

struct InterfaceOps {
    void (*addRef)(void*);
    void (*release)(void*);
};

template <typename I>
concept CountedInterface = requires(I* p) {
    p->AddRef();
    p->Release();
};

// An IDispatch-like interface (it can be called by name).
template <typename I>
concept DispatchInterface = CountedInterface<I> && requires { &I::GetIDsOfNames; };

template <typename I>
inline const InterfaceOps interfaceOps = {
    [](void* p) { static_cast<I*>(p)->AddRef(); },
    [](void* p) { static_cast<I*>(p)->Release(); },
};
} // namespace detail

class Variant {
public:
    Variant() = default;
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    Variant(bool value) : type_(varBoolean) { int_ = value ? 1 : 0; }
    Variant(std::int8_t value) : type_(varShortInt) { int_ = value; }
    Variant(std::uint8_t value) : type_(varByte) { int_ = value; }
    Variant(std::int16_t value) : type_(varSmallint) { int_ = value; }
    Variant(std::uint16_t value) : type_(varWord) { int_ = value; }
    Variant(std::int32_t value) : type_(varInteger) { int_ = value; }
    Variant(std::uint32_t value) : type_(varLongWord) { int_ = value; }
    Variant(std::int64_t value) : type_(varInt64) { int_ = value; }
    Variant(std::uint64_t value) : type_(varUInt64) { int_ = std::int64_t(value); }
    Variant(float value) : type_(varSingle) { float_ = value; }
    Variant(double value) : type_(varDouble) { float_ = value; }
    Variant(Currency value) : type_(varCurrency) { int_ = value.Val; }
    Variant(TDateTime value) : type_(varDate) { float_ = value.Val; }
    Variant(const UnicodeString& value) : type_(varUString), string_(value) {}
    Variant(const AnsiString& value) : type_(varString), string_(value) {}
    Variant(const WideString& value) : type_(varOleStr), string_(value) {}
    Variant(const char16_t* value) : type_(varUString), string_(value) {}
    Variant(const char* utf8) : type_(varUString), string_(utf8) {}
    // Other pointers would silently become booleans.
    Variant(const void*) = delete;

    // A counted interface; one that can be called by name is a varDispatch.
    template <detail::CountedInterface I>
    Variant(I* intf) : type_(detail::DispatchInterface<I> ? varDispatch : varUnknown)
    {
        if (intf) {
            intf_ = intf;
            ops_ = &detail::interfaceOps<I>;
            ops_->addRef(intf_);
        }
    }

    static Variant FromError(std::int32_t scode);
    // The code of a varError value; 0 for any other.
    std::int32_t ErrorCode() const { return type_ == varError ? std::int32_t(int_) : 0; }

    TVarType VType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsArray() const { return (type_ & varArray) != 0; }

    // Conversions; EVariantTypeCastError when the value has no such form,
    // EVariantOverflowError when it does not fit.
    bool ToBool() const;
    std::int32_t ToInt() const;
    std::int64_t ToInt64() const;
    std::uint64_t ToUInt64() const;
    double ToDouble() const;
    Currency ToCurrency() const;
    TDateTime ToDateTime() const;
    UnicodeString ToString() const;
    // The held interface (null for Empty).
    template <typename I>
    I* ToInterface() const
    {
        return static_cast<I*>(interfaceOrNull());
    }

    // Array access; indexes are one per dimension.
    int ArrayDimCount() const;
    int ArrayLowBound(int dim) const;
    int ArrayHighBound(int dim) const;
    Variant GetElement(std::initializer_list<int> indexes) const;
    // Stores value converted to the array's element type.
    void PutElement(const Variant& value, std::initializer_list<int> indexes);

private:
    friend Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType varType);
    friend Variant VarAsType(const Variant& value, TVarType varType);

    void clear();
    void* interfaceOrNull() const;
    [[noreturn]] void castError(TVarType target) const;
    std::int64_t toInteger(TVarType target) const;
    double toFloat(TVarType target) const;
    Variant& element(std::initializer_list<int> indexes) const;

    TVarType type_ = varEmpty;
    union {
        std::int64_t int_ = 0;
        double float_;
    };
    UnicodeString string_;
    void* intf_ = nullptr;
    const detail::InterfaceOps* ops_ = nullptr;
    std::unique_ptr<detail::VariantArray, detail::VariantArrayDeleter> array_;
};

// The Null and Empty (unassigned) values.
Variant Null();
Variant Unassigned();

TVarType VarType(const Variant& value);
bool VarIsNull(const Variant& value);
bool VarIsEmpty(const Variant& value);
bool VarIsArray(const Variant& value);
// The value as text; Null and Empty give "".
UnicodeString VarToStr(const Variant& value);
// The value converted to varType (a simple type, not an array).
Variant VarAsType(const Variant& value, TVarType varType);
// The name of a variant type: "Integer", "UnicodeString", "Array Variant".
UnicodeString VarTypeAsText(TVarType varType);

// A variant array of varType elements; bounds gives low and high bound of
// each dimension in turn ({1, 3} is one dimension of three elements).
// Elements start as Empty, 0 or "".
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType varType);
int VarArrayDimCount(const Variant& value);
int VarArrayLowBound(const Variant& value, int dim);
int VarArrayHighBound(const Variant& value, int dim);

// The OLE conversion of a value to text: booleans as "True"/"False" when
// alphaBool is set, else as "-1"/"0". False for values without text form
// (Null, arrays, interfaces), with text left empty.
bool VarToOleText(const Variant& value, bool alphaBool, WideString& text);

} // namespace rtl
