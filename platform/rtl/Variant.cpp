/*
 * Stores one value whose kind is known only at run time: type_ tells which of int_, float_,
 * string_, intf_ or array_ holds it, and every reader checks the tag first. Number conversions
 * meet in toInteger and toFloat, text comes from ToString, and VarAsType picks among them to build
 * a new value of a requested type; array creation and element writes go through it too. Empty
 * converts to zero, False or empty text, while Null throws a cast error when read as a number,
 * Boolean or text. Copies duplicate arrays in full but share an interface by reference count.
 */
#include "rtl/Variant.h"

#include <cmath>
#include <limits>

namespace rtl {

namespace detail {
struct VariantArray {
    // PutElement converts each value to this type before storing it; with varVariant the elements
    // keep the types they come with.
    TVarType elementType;
    std::vector<std::pair<int, int>> bounds; // low, high per dimension
    std::vector<Variant> items;              // first dimension varies fastest
};

// Defined here because delete needs the complete type, and VariantArray is complete only from this
// point on.
void VariantArrayDeleter::operator()(VariantArray* array) const
{
    delete array;
}
} // namespace detail

namespace {

constexpr const char16_t* SVarTypeCastError = u"Could not convert variant of type (%s) into type (%s)";
constexpr const char16_t* SVarOverflow = u"Variant overflow";
constexpr const char16_t* SVarArrayBounds = u"Variant or safe array index out of bounds";
constexpr const char16_t* SVarInvalid = u"Invalid argument";
constexpr const char16_t* SVarArrayCreate = u"Error creating variant or safe array";

// These types keep their value in int_. A varUInt64 keeps its bit pattern there, so from 2^63 up
// it reads as negative, and callers that care about sign or size must test for it before calling
// this. Boolean and Currency also use int_ but are not counted, as their raw value needs its own
// reading.
bool isInteger(TVarType t)
{
    switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

bool isString(TVarType t)
{
    return t == varUString || t == varString || t == varOleStr;
}

// True/False as the VCL reads them from text: the words, or a number.
bool tryTextToBool(const UnicodeString& text, bool& value)
{
    UnicodeString s = Trim(text);
    if (SameText(s, u"True")) {
        value = true;
        return true;
    }
    if (SameText(s, u"False")) {
        value = false;
        return true;
    }
    // Any number other than zero is true, so "2" gives true and "0" gives false; other text leaves
    // value unset and returns false.
    double number;
    if (TryStrToFloat(s, number)) {
        value = number != 0;
        return true;
    }
    return false;
}

// The single nearest 0.1 widens to about 0.10000000149, and seven digits bring it back to 0.1.
UnicodeString floatText(TVarType type, double value)
{
    // A single keeps the digits it has, not those of its double widening.
    return type == varSingle ? FloatToStrF(value, ffGeneral, 7, 0) : FloatToStr(value);
}

} // namespace

// No member copies float_ by name, so this relies on int_ and float_ sharing storage. The move
// constructor and move assignment rely on it as well.
Variant::Variant(const Variant& other)
    : type_(other.type_), int_(other.int_), string_(other.string_), intf_(other.intf_), ops_(other.ops_)
{
    // Both objects now hold the interface, and each releases it once in clear().
    if (intf_)
        ops_->addRef(intf_);
    // A deep copy: changing an element of the copy leaves the source array as it was.
    if (other.array_)
        array_.reset(new detail::VariantArray(*other.array_));
}

Variant::Variant(Variant&& other) noexcept
    : type_(other.type_), int_(other.int_), string_(std::move(other.string_)), intf_(other.intf_),
      ops_(other.ops_), array_(std::move(other.array_))
{
    // The reference moves along without an addRef, so the source must forget the pointer or its
    // destructor would release it a second time.
    other.intf_ = nullptr;
    other.type_ = varEmpty;
}

Variant& Variant::operator=(const Variant& other)
{
    // The full copy is made before anything old is dropped. That keeps this object unchanged if
    // copying throws, and lets a value be assigned from an element of its own array.
    if (this != &other)
        *this = Variant(other);
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        clear();
        type_ = other.type_;
        int_ = other.int_;
        string_ = std::move(other.string_);
        intf_ = other.intf_;
        ops_ = other.ops_;
        array_ = std::move(other.array_);
        other.intf_ = nullptr;
        other.type_ = varEmpty;
    }
    return *this;
}

Variant::~Variant()
{
    clear();
}

void Variant::clear()
{
    // The release needs ops_, so it has to run before ops_ is reset.
    if (intf_)
        ops_->release(intf_);
    intf_ = nullptr;
    ops_ = nullptr;
    array_.reset();
    string_ = UnicodeString();
    type_ = varEmpty;
    int_ = 0;
}

// The code sits in int_, but varError is not an integer type here, so reading it as a number or
// text throws a cast error.
Variant Variant::FromError(std::int32_t scode)
{
    Variant v;
    v.type_ = varError;
    v.int_ = scode;
    return v;
}

// Throws on every path, which is why the converters end with this call and no return value. The
// message names the current type first, then the target.
void Variant::castError(TVarType target) const
{
    throw EVariantTypeCastError(SVarTypeCastError, {VarTypeAsText(type_), VarTypeAsText(target)});
}

// The result is checked against the 64-bit range only; ToInt and VarAsType narrow it further. The
// target is used only in the cast error message.
std::int64_t Variant::toInteger(TVarType target) const
{
    if (type_ == varEmpty)
        return 0;
    if (type_ == varBoolean)
        return int_ ? -1 : 0;
    // A negative int_ here means an unsigned value of 2^63 or more, which has no signed form. The
    // test must precede isInteger, which would return the wrapped number.
    if (type_ == varUInt64 && int_ < 0)
        throw EVariantOverflowError(SVarOverflow);
    if (isInteger(type_))
        return int_;
    // Currency is held in ten-thousandths, so raw 25000 is 2.5 and rounds to 2, while 35000 is 3.5
    // and rounds to 4.
    if (type_ == varCurrency)
        return std::int64_t(std::nearbyint(double(int_) / 10000.0));
    double number;
    if (type_ == varSingle || type_ == varDouble || type_ == varDate)
        number = float_;
    else if (isString(type_)) {
        // Whole numbers are tried first because a double cannot hold every 64-bit integer exactly;
        // text such as "2.5" falls through to the float path.
        std::int64_t whole;
        if (TryStrToInt64(string_, whole))
            return whole;
        if (!TryStrToFloat(string_, number))
            castError(target);
    } else
        castError(target);
    // Rounded half to even, as the VCL's Round.
    number = std::nearbyint(number);
    // The upper limit is exclusive because 2^63 itself does not fit, and the largest int64 has no
    // exact double. Written as a negated condition so that NaN, which fails both comparisons, also
    // throws.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
        throw EVariantOverflowError(SVarOverflow);
    return std::int64_t(number);
}

double Variant::toFloat(TVarType target) const
{
    switch (type_) {
    case varEmpty:
        return 0;
    case varBoolean:
        return int_ ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate:
        return float_;
    case varCurrency:
        return double(int_) / 10000.0;
    // Read as unsigned before the isInteger test below, or values from 2^63 up would come out
    // negative.
    case varUInt64:
        return double(std::uint64_t(int_));
    default:
        break;
    }
    if (isInteger(type_))
        return double(int_);
    double number;
    if (isString(type_) && TryStrToFloat(string_, number))
        return number;
    castError(target);
}

bool Variant::ToBool() const
{
    if (type_ == varEmpty)
        return false;
    // Zero is the same in every integer form, so the raw value is enough: no scaling for Currency
    // and no sign handling for varUInt64.
    if (type_ == varBoolean || isInteger(type_) || type_ == varCurrency)
        return int_ != 0;
    if (type_ == varSingle || type_ == varDouble || type_ == varDate)
        return float_ != 0;
    bool value;
    if (isString(type_) && tryTextToBool(string_, value))
        return value;
    castError(varBoolean);
}

std::int32_t Variant::ToInt() const
{
    std::int64_t value = toInteger(varInteger);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw EVariantOverflowError(SVarOverflow);
    return std::int32_t(value);
}

std::int64_t Variant::ToInt64() const
{
    return toInteger(varInt64);
}

std::uint64_t Variant::ToUInt64() const
{
    if (type_ == varUInt64)
        return std::uint64_t(int_);
    if (isString(type_)) {
        // Text above the signed range still fits the unsigned one.
        UnicodeString s = Trim(string_);
        // Accepts plain digits only. The limit is tested before multiplying, so value cannot wrap:
        // with 1844674407370955161 read so far, a final 5 gives the maximum and passes, while a 6
        // is refused.
        std::uint64_t value = 0;
        bool digits = !s.IsEmpty();
        for (char16_t c : s.view()) {
            if (c < u'0' || c > u'9' || value > (std::numeric_limits<std::uint64_t>::max() - (c - u'0')) / 10) {
                digits = false;
                break;
            }
            value = value * 10 + std::uint64_t(c - u'0');
        }
        if (digits)
            return value;
    }
    // Signs, fractions and digits that were too many arrive here: "2.5" gives 2, and "-1" throws
    // an overflow.
    std::int64_t value = toInteger(varUInt64);
    if (value < 0)
        throw EVariantOverflowError(SVarOverflow);
    return std::uint64_t(value);
}

double Variant::ToDouble() const
{
    return toFloat(varDouble);
}

Currency Variant::ToCurrency() const
{
    // Copies the raw amount, since a trip through double could lose the last digits of a large
    // one.
    if (type_ == varCurrency)
        return Currency::FromRaw(int_);
    double value = toFloat(varCurrency);
    // The largest int64 divided by 10000 is 922337203685477.5807, so anything under this limit
    // still fits once scaled. NaN fails the comparison and throws.
    if (!(std::fabs(value) < 922337203685477.0))
        throw EVariantOverflowError(SVarOverflow);
    return Currency(value);
}

TDateTime Variant::ToDateTime() const
{
    return toFloat(varDate);
}

// Null, errors, interfaces and arrays have no text and end in the cast error; VarToStr and
// VarToOleText deal with such values before calling this.
UnicodeString Variant::ToString() const
{
    switch (type_) {
    case varEmpty:
        return UnicodeString();
    case varBoolean:
        return int_ ? u"True" : u"False";
    case varSingle:
    case varDouble:
        return floatText(type_, float_);
    case varDate:
        return DateTimeToStr(float_);
    case varCurrency:
        return FloatToStr(double(int_) / 10000.0);
    case varUInt64:
        return IntToStr(std::uint64_t(int_));
    default:
        break;
    }
    if (isInteger(type_))
        return IntToStr(int_);
    if (isString(type_))
        return string_;
    castError(varUString);
}

// No reference is added for the caller: the pointer is the one this variant holds and will
// release. Empty counts as a null interface, but Null throws.
void* Variant::interfaceOrNull() const
{
    if (type_ == varEmpty)
        return nullptr;
    if (type_ != varUnknown && type_ != varDispatch)
        castError(varUnknown);
    return intf_;
}

int Variant::ArrayDimCount() const
{
    return array_ ? int(array_->bounds.size()) : 0;
}

int Variant::ArrayLowBound(int dim) const
{
    if (!array_)
        throw EVariantInvalidArgError(SVarInvalid);
    if (dim < 1 || dim > ArrayDimCount())
        throw EVariantBadIndexError(SVarArrayBounds);
    return array_->bounds[size_t(dim - 1)].first;
}

int Variant::ArrayHighBound(int dim) const
{
    ArrayLowBound(dim); // checks
    return array_->bounds[size_t(dim - 1)].second;
}

// Finds the slot from one index per dimension, each checked against its inclusive bounds. With
// bounds 1..3 and 0..1, index (2, 1) gives 1 * 1 + 1 * 3 = 4. The reference is writable although
// the method is const, which PutElement needs; GetElement hands out a copy.
Variant& Variant::element(std::initializer_list<int> indexes) const
{
    if (!array_)
        throw EVariantInvalidArgError(SVarInvalid);
    if (indexes.size() != array_->bounds.size())
        throw EVariantBadIndexError(SVarArrayBounds);
    size_t offset = 0;
    size_t stride = 1;
    auto index = indexes.begin();
    for (const auto& [low, high] : array_->bounds) {
        if (*index < low || *index > high)
            throw EVariantBadIndexError(SVarArrayBounds);
        offset += size_t(*index - low) * stride;
        stride *= size_t(high - low + 1);
        ++index;
    }
    return array_->items[offset];
}

Variant Variant::GetElement(std::initializer_list<int> indexes) const
{
    return element(indexes);
}

void Variant::PutElement(const Variant& value, std::initializer_list<int> indexes)
{
    Variant& target = element(indexes);
    TVarType type = array_->elementType;
    // The conversion finishes before the assignment, so a value that doesn't convert throws and
    // leaves the old element in place.
    target = type == varVariant ? value : VarAsType(value, type);
}

Variant Null()
{
    return VarAsType(Variant(), varNull);
}

Variant Unassigned()
{
    return Variant();
}

TVarType VarType(const Variant& value)
{
    return value.VType();
}

bool VarIsNull(const Variant& value)
{
    return value.IsNull();
}

bool VarIsEmpty(const Variant& value)
{
    return value.IsEmpty();
}

bool VarIsArray(const Variant& value)
{
    return value.IsArray();
}

// The only difference from ToString is that Null gives empty text; other values without a text
// form still throw.
UnicodeString VarToStr(const Variant& value)
{
    return value.IsNull() ? UnicodeString() : value.ToString();
}

// Converts through the reader for the target type and wraps the result. A value already of that
// type, arrays included, comes back as a plain copy. Empty and Null as targets discard the value,
// and varVariant keeps it with its own type.
Variant VarAsType(const Variant& value, TVarType varType)
{
    if (value.VType() == varType)
        return value;
    switch (varType) {
    case varEmpty:
        return Variant();
    case varNull: {
        Variant v;
        v.type_ = varNull;
        return v;
    }
    case varBoolean:
        return Variant(value.ToBool());
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord: {
        struct Range {
            TVarType type;
            std::int64_t low, high;
        };
        static constexpr Range ranges[] = {
            {varShortInt, INT8_MIN, INT8_MAX},   {varByte, 0, UINT8_MAX},
            {varSmallint, INT16_MIN, INT16_MAX}, {varWord, 0, UINT16_MAX},
            {varInteger, INT32_MIN, INT32_MAX},  {varLongWord, 0, UINT32_MAX},
        };
        // toInteger knows only the 64-bit range, so the table checks the narrower one: "300"
        // converted to varByte gives 300, above 255, and throws an overflow instead of being cut
        // to 44.
        std::int64_t number = value.toInteger(varType);
        for (const Range& r : ranges)
            if (r.type == varType && (number < r.low || number > r.high))
                throw EVariantOverflowError(SVarOverflow);
        Variant v;
        v.type_ = varType;
        v.int_ = number;
        return v;
    }
    case varInt64:
        return Variant(value.ToInt64());
    case varUInt64:
        return Variant(value.ToUInt64());
    case varSingle:
        return Variant(float(value.toFloat(varSingle)));
    case varDouble:
        return Variant(value.ToDouble());
    case varCurrency:
        return Variant(value.ToCurrency());
    case varDate:
        return Variant(value.ToDateTime());
    case varUString:
        return Variant(value.ToString());
    case varString:
        return Variant(AnsiString(value.ToString()));
    case varOleStr:
        return Variant(WideString(value.ToString()));
    case varVariant:
        return value;
    default:
        // Interfaces, errors and arrays land here: they can be copied under their own type but not
        // produced from another.
        value.castError(varType);
    }
}

UnicodeString VarTypeAsText(TVarType varType)
{
    static const struct {
        TVarType type;
        const char16_t* name;
    } names[] = {
        {varEmpty, u"Empty"},       {varNull, u"Null"},       {varSmallint, u"Smallint"},
        {varInteger, u"Integer"},   {varSingle, u"Single"},   {varDouble, u"Double"},
        {varCurrency, u"Currency"}, {varDate, u"Date"},       {varOleStr, u"OleStr"},
        {varDispatch, u"Dispatch"}, {varError, u"Error"},     {varBoolean, u"Boolean"},
        {varVariant, u"Variant"},   {varUnknown, u"Unknown"}, {varShortInt, u"ShortInt"},
        {varByte, u"Byte"},         {varWord, u"Word"},       {varLongWord, u"Cardinal"},
        {varInt64, u"Int64"},       {varUInt64, u"UInt64"},   {varString, u"String"},
        {varUString, u"UnicodeString"},
    };
    UnicodeString text;
    for (const auto& n : names)
        if (n.type == (varType & varTypeMask))
            text = n.name;
    // A type missing from the table is shown as its hexadecimal code, so an error message always
    // has something to name. The array bit is masked off for the lookup and comes back as the
    // "Array " prefix.
    if (text.IsEmpty())
        text = u"$" + IntToHex(varType & varTypeMask, 4);
    return (varType & varArray) ? u"Array " + text : text;
}

// Takes low and high in turn for each dimension, so {1, 3, 0, 1} makes a 3 by 2 array of 6
// elements.
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType varType)
{
    if (bounds.size() == 0 || bounds.size() % 2 != 0)
        throw EVariantInvalidArgError(SVarArrayCreate);
    std::unique_ptr<detail::VariantArray, detail::VariantArrayDeleter> array(new detail::VariantArray);
    array->elementType = varType;
    size_t count = 1;
    for (auto b = bounds.begin(); b != bounds.end(); b += 2) {
        // A high bound one below the low one is allowed and makes an empty dimension, hence an
        // array with no elements.
        if (b[1] < b[0] - 1)
            throw EVariantInvalidArgError(SVarArrayCreate);
        array->bounds.emplace_back(b[0], b[1]);
        count *= size_t(std::int64_t(b[1]) - b[0] + 1);
    }
    // Elements start as Empty converted to the element type: 0, False or empty text. A type that
    // Empty cannot become, such as varUnknown, throws here, and the unique_ptr frees the
    // unfinished array.
    Variant initial = varType == varVariant ? Variant() : VarAsType(Variant(), varType);
    array->items.assign(count, initial);
    Variant v;
    v.type_ = TVarType(varArray | varType);
    v.array_ = std::move(array);
    return v;
}

int VarArrayDimCount(const Variant& value)
{
    return value.ArrayDimCount();
}

int VarArrayLowBound(const Variant& value, int dim)
{
    return value.ArrayLowBound(dim);
}

int VarArrayHighBound(const Variant& value, int dim)
{
    return value.ArrayHighBound(dim);
}

// Reports a value without a text form by returning false, with text left empty, where ToString
// would throw. Empty is not such a value: it gives empty text and true.
bool VarToOleText(const Variant& value, bool alphaBool, WideString& text)
{
    text = WideString();
    TVarType type = value.VType();
    // Must come before ToString, which would give the words True and False; those are wanted only
    // when alphaBool is set.
    if (type == varBoolean && !alphaBool) {
        text = value.ToBool() ? u"-1" : u"0";
        return true;
    }
    if (type == varNull || type == varError || type == varUnknown || type == varDispatch || value.IsArray())
        return false;
    text = value.ToString();
    return true;
}

} // namespace rtl
