/*
 * Gives typed access to the values of a dataset's current record. A field holds no value itself:
 * getters read through Value() and setters write through SetValue(), which both go to the owning
 * dataset. The base class refuses the typed conversions, and the subclasses override those that
 * suit their stored type. Changes to label, width, order or visibility are reported to the dataset
 * as layout events. The lists of fields and field definitions at the end look names up without
 * regard to case.
 */
#include "packs/memtable/Field.h"

#include "packs/memtable/ValueCompare.h"
#include "packs/memtable/kbmMemTable.h"

#include <algorithm>
#include <charconv>

namespace memtable {

namespace {
// Value() returns a reference, so the null it gives for a field without a dataset must outlive the
// call.
const FieldValue kNull;
}

TField::TField(TFieldType type, int size)
    : dataType_(type), size_(size),
      alignment_(type == ftInteger || type == ftLargeint || type == ftAutoInc ? taRightJustify : taLeftJustify)
{
}

// Cuts the copy's tie to the dataset and its slot there. Otherwise the copy would read and write
// the records of the original's dataset.
std::unique_ptr<TField> TField::Clone() const
{
    std::unique_ptr<TField> copy = clone();
    copy->dataSet_ = nullptr;
    copy->slot_ = -1;
    return copy;
}

int TField::Index() const
{
    return dataSet_ ? dataSet_->Fields()->IndexOf(this) : -1;
}

// The index is clamped: with four fields, 9 becomes 3 and -2 becomes 0. Without a dataset there is
// no order to change, and the call does nothing.
void TField::SetIndex(int index)
{
    if (!dataSet_)
        return;
    TFields* fields = dataSet_->Fields();
    fields->move(fields->IndexOf(this), std::clamp(index, 0, fields->Count() - 1));
    layoutChanged();
}

UnicodeString TField::DisplayLabel() const
{
    return displayLabel_.IsEmpty() ? fieldName_ : displayLabel_;
}

void TField::SetDisplayLabel(const UnicodeString& label)
{
    displayLabel_ = label;
    layoutChanged();
}

// A width of zero or less means none was set, and the default of the field type is used.
int TField::DisplayWidth() const
{
    return displayWidth_ > 0 ? displayWidth_ : DefaultWidth();
}

void TField::SetDisplayWidth(int width)
{
    displayWidth_ = width;
    layoutChanged();
}

void TField::SetVisible(bool visible)
{
    // Setting the same value again sends no layout event, so bound controls are not told for
    // nothing.
    if (visible == visible_)
        return;
    visible_ = visible;
    layoutChanged();
}

void TField::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    layoutChanged();
}

// A field without a dataset stays silent, so it can be set up before it is added.
void TField::layoutChanged()
{
    if (dataSet_)
        dataSet_->notify(deLayoutChange);
}

const FieldValue& TField::Value() const
{
    return dataSet_ ? dataSet_->fieldValue(*this) : kNull;
}

// Reading a field without a dataset gives null, but writing throws, since the value would have
// nowhere to go.
void TField::SetValue(FieldValue&& value)
{
    if (!dataSet_)
        throw EDatabaseError("Field '" + fieldName_ + "' has no dataset");
    dataSet_->setFieldValue(*this, std::move(value));
}

bool TField::IsNull() const
{
    return std::holds_alternative<std::monostate>(Value());
}

void TField::Clear()
{
    SetValue(std::monostate());
}

void TField::AccessError(const char* typeName) const
{
    throw EDatabaseError("Cannot access field '" + fieldName_ + "' as type " + UnicodeString(typeName));
}

void TField::ConvertError(const UnicodeString& text, const char* typeName) const
{
    throw EDatabaseError("'" + text + "' is not a valid " + UnicodeString(typeName) + " value for field '" +
                         fieldName_ + "'");
}

// The defaults for a type that lacks the conversion. AccessError always throws, which is why the
// getters return nothing. The AnsiString pair goes through the UnicodeString pair, so a subclass
// that overrides AsString and SetAsString gets both.
UnicodeString TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const UnicodeString&) { AccessError("String"); }
rtl::AnsiString TField::AsAnsiString() const { return AsString(); }
void TField::SetAsAnsiString(rtl::AnsiString text) { SetAsString(text); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
int TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int) { AccessError("Integer"); }
std::int64_t TField::AsLargeInt() const { AccessError("LargeInt"); }
void TField::SetAsLargeInt(std::int64_t) { AccessError("LargeInt"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }

rtl::Variant TField::AsVariant() const
{
    const FieldValue& value = Value();
    // Null must be caught before the switch, because the typed getters turn it into 0, False or an
    // empty text.
    if (std::holds_alternative<std::monostate>(value))
        return rtl::Null();
    switch (dataType_) {
    case ftString:
    case ftWideString: return AsString();
    case ftBoolean: return AsBoolean();
    case ftDateTime: return AsDateTime();
    case ftInteger:
    case ftAutoInc: return AsInteger();
    case ftLargeint: return AsLargeInt();
    case ftUnknown: break;
    }
    return rtl::Null();
}

void TField::SetAsVariant(const rtl::Variant& value)
{
    // Text goes through SetAsString, which cuts it to the field's size.
    if ((dataType_ == ftString || dataType_ == ftWideString) && !value.IsNull() && !value.IsEmpty())
        SetAsString(value.ToString());
    else
        SetValue(detail::storedValue(value, dataType_));
}

// --- TStringField

UnicodeString TStringField::AsString() const
{
    return AsAnsiString();
}

void TStringField::SetAsString(const UnicodeString& text)
{
    SetAsAnsiString(AnsiString(text));
}

AnsiString TStringField::AsAnsiString() const
{
    // Null reads as an empty text here; only IsNull() tells the two apart.
    auto* text = std::get_if<std::string>(&Value());
    return text ? AnsiString(*text) : AnsiString();
}

// Taken by value so that the text can be cut in place and its buffer moved into the record. A Size
// of 0 means no limit.
void TStringField::SetAsAnsiString(AnsiString text)
{
    if (Size() > 0 && text.Length() > Size())
        text.SetLength(Size());
    SetValue(std::move(text.str()));
}

// --- TWideStringField

UnicodeString TWideStringField::AsString() const
{
    auto* text = std::get_if<std::u16string>(&Value());
    return text ? UnicodeString(*text) : UnicodeString();
}

void TWideStringField::SetAsString(const UnicodeString& text)
{
    std::u16string stored(text.view());
    if (Size() > 0 && stored.size() > size_t(Size())) {
        // Size counts UTF-16 units, and a character outside the basic plane takes two. With Size 3
        // and "ab" followed by an emoji, the text has four units and the third is the first half
        // of the pair, so the length drops to 2 and "ab" is stored.
        size_t length = size_t(Size());
        if (stored[length - 1] >= 0xD800 && stored[length - 1] <= 0xDBFF)
            --length; // the pair's first half alone would be no character
        stored.resize(length);
    }
    SetValue(std::move(stored));
}

// --- TBooleanField

bool TBooleanField::AsBoolean() const
{
    // A null reads as false.
    auto* b = std::get_if<bool>(&Value());
    return b && *b;
}

void TBooleanField::SetAsBoolean(bool value)
{
    SetValue(value);
}

UnicodeString TBooleanField::AsString() const
{
    // Unlike AsBoolean, this keeps null apart from false: null gives an empty text.
    auto* b = std::get_if<bool>(&Value());
    return b ? UnicodeString(*b ? "True" : "False") : UnicodeString();
}

void TBooleanField::SetAsString(const UnicodeString& text)
{
    // Converted once: each new record of a table takes its default this way.
    static const UnicodeString trueText("True");
    // The comparison ignores case, so "TRUE" is accepted. Empty text clears the field, and any
    // other word raises an error with the old value left in place.
    static const UnicodeString falseText("False");
    if (text.IsEmpty())
        Clear();
    else if (rtl::SameText(text, trueText))
        SetAsBoolean(true);
    else if (rtl::SameText(text, falseText))
        SetAsBoolean(false);
    else
        ConvertError(text, "boolean");
}

// --- TDateTimeField

TDateTime TDateTimeField::AsDateTime() const
{
    auto* d = std::get_if<double>(&Value());
    return d ? *d : 0.0;
}

void TDateTimeField::SetAsDateTime(TDateTime value)
{
    // Stored as the plain double, which is the alternative that AsDateTime looks for.
    SetValue(value.Val);
}

UnicodeString TDateTimeField::AsString() const
{
    return IsNull() ? UnicodeString() : rtl::DateTimeToStr(AsDateTime());
}

void TDateTimeField::SetAsString(const UnicodeString& text)
{
    // Filled by the parser and stored only when parsing succeeds, so a bad text leaves the field
    // as it was. Blank text clears it.
    TDateTime value;
    if (rtl::Trim(text).IsEmpty())
        Clear();
    else if (rtl::TryStrToDateTime(text, value))
        SetAsDateTime(value);
    else
        ConvertError(text, "date and time");
}

// The display format affects only this text. AsString stays in the general form, whatever format
// is set.
UnicodeString TDateTimeField::DisplayText() const
{
    if (IsNull() || displayFormat_.IsEmpty())
        return AsString();
    return rtl::FormatDateTime(displayFormat_, AsDateTime());
}

void TDateTimeField::SetDisplayFormat(const UnicodeString& format)
{
    displayFormat_ = format;
    layoutChanged();
}

// --- integer fields

std::int64_t TNumericField::AsLargeInt() const
{
    // All integer kinds are stored as 64-bit values, so one getter serves them; null reads as 0.
    auto* i = std::get_if<std::int64_t>(&Value());
    return i ? *i : 0;
}

void TNumericField::SetAsLargeInt(std::int64_t value)
{
    SetValue(value);
}

int TNumericField::AsInteger() const
{
    return int(AsLargeInt());
}

void TNumericField::SetAsInteger(int value)
{
    // Widened first, because the stored value has no alternative for a plain int and AsLargeInt
    // looks for the 64-bit one.
    SetValue(std::int64_t(value));
}

UnicodeString TNumericField::AsString() const
{
    return IsNull() ? UnicodeString() : UnicodeString(std::to_string(AsLargeInt()));
}

void TNumericField::SetAsString(const UnicodeString& text)
{
    UnicodeString trimmed = rtl::Trim(text);
    if (trimmed.IsEmpty()) {
        Clear();
        return;
    }
    // Kept in a local variable because from_chars works on pointers into it, and end is compared
    // with them afterwards.
    const std::string digits = trimmed.ToUtf8();
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be a number. For "12a" parsing succeeds but stops at the "a", so end is
    // short of the text's end and the text is refused. A number too large for 64 bits sets error
    // instead.
    if (error != std::errc() || end != digits.data() + digits.size())
        ConvertError(text, "integer");
    SetAsLargeInt(value);
}

// --- creation and lists

std::unique_ptr<TField> CreateField(TFieldType type, const UnicodeString& name, int size)
{
    std::unique_ptr<TField> field;
    // The size matters for the two text types only; the other types ignore it.
    switch (type) {
    case ftString: field = std::make_unique<TStringField>(size); break;
    case ftWideString: field = std::make_unique<TWideStringField>(size); break;
    case ftBoolean: field = std::make_unique<TBooleanField>(); break;
    case ftDateTime: field = std::make_unique<TDateTimeField>(); break;
    case ftInteger: field = std::make_unique<TIntegerField>(); break;
    case ftLargeint: field = std::make_unique<TLargeintField>(); break;
    case ftAutoInc: field = std::make_unique<TAutoIncField>(); break;
    case ftUnknown: throw EDatabaseError("Field '" + name + "' is of an unknown type");
    }
    field->SetFieldName(name);
    return field;
}

// Gives null for an unknown name, for callers that can do without the field; FieldByName throws
// instead.
TField* TFields::FindField(const UnicodeString& name) const
{
    for (const auto& field : fields_)
        if (rtl::SameText(field->FieldName(), name))
            return field.get();
    return nullptr;
}

TField* TFields::FieldByName(const UnicodeString& name) const
{
    TField* field = FindField(name);
    if (!field)
        throw EDatabaseError("Field '" + name + "' not found");
    return field;
}

// Compares the objects themselves, not their names, so a clone is not found in its original's
// list.
int TFields::IndexOf(const TField* field) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].get() == field)
            return int(i);
    return -1;
}

// The list owns the field from here on. The returned pointer stays good when the list grows or is
// reordered, because only the owning pointers move.
TField* TFields::add(std::unique_ptr<TField> field)
{
    fields_.push_back(std::move(field));
    return fields_.back().get();
}

// The target index is the field's final place, counted after it has been taken out: moving 0 to 2
// in A B C D leaves B C D, and inserting at 2 gives B C A D. It must lie within the list, which
// SetIndex ensures by clamping.
void TFields::move(int from, int to)
{
    if (from < 0 || from == to)
        return;
    auto field = std::move(fields_[size_t(from)]);
    fields_.erase(fields_.begin() + from);
    fields_.insert(fields_.begin() + to, std::move(field));
}

void TFieldDefs::Add(const UnicodeString& name, TFieldType type, int size)
{
    // Names that differ only in case count as duplicates, since lookups could not tell them apart.
    if (IndexOf(name) >= 0)
        throw EDatabaseError("Duplicate field name '" + name + "'");
    defs_.push_back({name, type, size});
}

int TFieldDefs::IndexOf(const UnicodeString& name) const
{
    for (size_t i = 0; i < defs_.size(); ++i)
        if (rtl::SameText(defs_[i].Name, name))
            return int(i);
    return -1;
}

} // namespace memtable
