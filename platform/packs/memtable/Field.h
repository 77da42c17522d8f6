// Field objects: typed access to one column of a dataset's active record,
// plus the column's presentation (label, width, visibility, order) that a
// grid follows.
#pragma once

#include "packs/memtable/DB.h"

#include "rtl/DateTime.h"
#include "rtl/Variant.h"

#include <memory>
#include <vector>

namespace memtable {

class TkbmMemTable;
using rtl::TDateTime;

class TField {
public:
    virtual ~TField() = default;
    TField& operator=(const TField&) = delete;

    // A field with the same definition and presentation, bound to no dataset.
    std::unique_ptr<TField> Clone() const;

    const UnicodeString& FieldName() const { return fieldName_; }
    void SetFieldName(const UnicodeString& name) { fieldName_ = name; }
    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind) { fieldKind_ = kind; }
    int Size() const { return size_; }
    TkbmMemTable* DataSet() const { return dataSet_; }

    // Position in the dataset's field list; setting it moves the field.
    int Index() const;
    void SetIndex(int index);

    // The label defaults to the field name, the width to the type's width.
    UnicodeString DisplayLabel() const;
    void SetDisplayLabel(const UnicodeString& label);
    int DisplayWidth() const;
    void SetDisplayWidth(int width);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    // Value given to the field of every new record ("false", "0", "'text'").
    const UnicodeString& DefaultExpression() const { return defaultExpression_; }
    void SetDefaultExpression(const UnicodeString& expression) { defaultExpression_ = expression; }

    // The value in the dataset's active record. Reading without a record
    // gives null; writing needs the dataset in edit or insert state.
    bool IsNull() const;
    void Clear();
    virtual UnicodeString AsString() const;
    virtual void SetAsString(const UnicodeString& text);
    // The text in the system code page; a string field keeps it as it is,
    // without a round trip through UTF-16, and takes over a text it is
    // handed without copying it.
    virtual rtl::AnsiString AsAnsiString() const;
    virtual void SetAsAnsiString(rtl::AnsiString text);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual int AsInteger() const;
    virtual void SetAsInteger(int value);
    virtual std::int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(std::int64_t value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    // Null, or a value of the field's type.
    rtl::Variant AsVariant() const;
    // Null and Empty clear the field; other values are converted to its type
    // (EVariantTypeCastError when they have no such form).
    void SetAsVariant(const rtl::Variant& value);
    // The text a grid shows.
    virtual UnicodeString DisplayText() const { return AsString(); }

protected:
    TField(TFieldType type, int size);
    TField(const TField&) = default;

    const FieldValue& Value() const;
    void SetValue(FieldValue&& value);
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void ConvertError(const UnicodeString& text, const char* typeName) const;
    virtual int DefaultWidth() const = 0;
    // Tells the dataset's controls that the field's presentation changed.
    void layoutChanged();

private:
    friend class TkbmMemTable;
    friend class TFields;
    virtual std::unique_ptr<TField> clone() const = 0;

    UnicodeString fieldName_;
    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    int size_;
    UnicodeString displayLabel_;
    int displayWidth_ = 0;
    bool visible_ = true;
    int tag_ = 0;
    TAlignment alignment_;
    UnicodeString defaultExpression_;

    TkbmMemTable* dataSet_ = nullptr;
    int slot_ = -1; // column in the shared records, or slot of a calculated value
};

// ANSI text of at most Size() characters; longer text is cut when stored.
class TStringField : public TField {
public:
    explicit TStringField(int size = 20) : TField(ftString, size) {}
    UnicodeString AsString() const override;
    void SetAsString(const UnicodeString& text) override;
    rtl::AnsiString AsAnsiString() const override;
    void SetAsAnsiString(rtl::AnsiString text) override;

private:
    int DefaultWidth() const override { return Size(); }
    std::unique_ptr<TField> clone() const override { return std::unique_ptr<TField>(new TStringField(*this)); }
};

// UTF-16 text of at most Size() characters, or of any length when Size()
// is 0. Longer text is cut when stored, never inside a surrogate pair.
class TWideStringField : public TField {
public:
    explicit TWideStringField(int size = 20) : TField(ftWideString, size) {}
    UnicodeString AsString() const override;
    void SetAsString(const UnicodeString& text) override;

private:
    int DefaultWidth() const override { return Size(); }
    std::unique_ptr<TField> clone() const override { return std::unique_ptr<TField>(new TWideStringField(*this)); }
};

class TBooleanField : public TField {
public:
    TBooleanField() : TField(ftBoolean, 0) {}
    // "True" or "False"; reading back accepts either without regard to case.
    UnicodeString AsString() const override;
    void SetAsString(const UnicodeString& text) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;

private:
    int DefaultWidth() const override { return 5; }
    std::unique_ptr<TField> clone() const override { return std::unique_ptr<TField>(new TBooleanField(*this)); }
};

class TDateTimeField : public TField {
public:
    TDateTimeField() : TField(ftDateTime, 0) {}
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    UnicodeString AsString() const override;
    void SetAsString(const UnicodeString& text) override;
    // Formatted with DisplayFormat, or as AsString when there is none.
    UnicodeString DisplayText() const override;
    const UnicodeString& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const UnicodeString& format);

private:
    int DefaultWidth() const override { return 18; }
    std::unique_ptr<TField> clone() const override { return std::unique_ptr<TField>(new TDateTimeField(*this)); }
    UnicodeString displayFormat_;
};

// Integer fields keep 64-bit values; they read and write decimal text.
class TNumericField : public TField {
public:
    UnicodeString AsString() const override;
    void SetAsString(const UnicodeString& text) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;
    std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t value) override;

protected:
    TNumericField(TFieldType type) : TField(type, 0) {}
};

class TIntegerField : public TNumericField {
public:
    TIntegerField() : TNumericField(ftInteger) {}

protected:
    explicit TIntegerField(TFieldType type) : TNumericField(type) {}

private:
    int DefaultWidth() const override { return 10; }
    std::unique_ptr<TField> clone() const override { return std::unique_ptr<TField>(new TIntegerField(*this)); }
};

class TLargeintField : public TNumericField {
public:
    TLargeintField() : TNumericField(ftLargeint) {}

private:
    int DefaultWidth() const override { return 15; }
    std::unique_ptr<TField> clone() const override { return std::unique_ptr<TField>(new TLargeintField(*this)); }
};

// Numbered by the dataset when a new record is posted without a value.
class TAutoIncField : public TIntegerField {
public:
    TAutoIncField() : TIntegerField(ftAutoInc) {}

private:
    std::unique_ptr<TField> clone() const override { return std::unique_ptr<TField>(new TAutoIncField(*this)); }
};

// A new field object of the given type.
std::unique_ptr<TField> CreateField(TFieldType type, const UnicodeString& name, int size = 0);

// The field list of a dataset, in display order. Names match without case.
class TFields {
public:
    int Count() const { return int(fields_.size()); }
    TField* operator[](int index) const { return fields_.at(size_t(index)).get(); }
    TField* FindField(const UnicodeString& name) const;
    TField* FieldByName(const UnicodeString& name) const; // raises when missing
    int IndexOf(const TField* field) const;

private:
    friend class TkbmMemTable;
    friend class TField;
    TField* add(std::unique_ptr<TField> field);
    void move(int from, int to);
    void clear() { fields_.clear(); }

    std::vector<std::unique_ptr<TField>> fields_;
};

// Definition of one stored column.
struct TFieldDef {
    UnicodeString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
};

class TFieldDefs {
public:
    void Add(const UnicodeString& name, TFieldType type, int size = 0);
    void Clear() { defs_.clear(); }
    int Count() const { return int(defs_.size()); }
    const TFieldDef& operator[](int index) const { return defs_.at(size_t(index)); }
    int IndexOf(const UnicodeString& name) const; // -1 when missing

private:
    std::vector<TFieldDef> defs_;
};

} // namespace memtable
