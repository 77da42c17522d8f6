// String lists: the abstract TStrings and TStringList, which holds its
// strings with an optional object each and can keep them sorted.
#pragma once

#include "rtl/Closure.h"
#include "rtl/Object.h"
#include "rtl/SysUtils.h"
#include "rtl/UString.h"

#include <vector>

namespace rtl {

class TEncoding;
class TStream;

// Raised by the string lists; an index outside the list gives
// "List index out of bounds (%d)".
class EStringListError : public EListError {
public:
    using EListError::EListError;
};

// A list of strings, each with an object pointer. A derived class stores
// them (Get, GetCount, Put, InsertObject, Delete, Clear); this class builds the
// text forms, the name=value view and the file I/O on top.
//
// Names and values: "name=value" items (the separator is NameValueSeparator);
// names compare as CompareStrings does (ignoring case by default, in the
// user's locale).
class TStrings : public TPersistent {
    RTL_CLASS(TStrings, TPersistent)
public:
    int Add(const UnicodeString& S) { return AddObject(S, nullptr); }
    virtual int AddObject(const UnicodeString& S, TObject* AObject);
    void AddStrings(TStrings* Strings);
    // Copies the strings, objects and text settings of another TStrings.
    void Assign(TPersistent* Source) override;
    // Holds change notices back until the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    virtual void Clear() = 0;
    virtual void Delete(int Index) = 0;
    virtual int IndexOf(const UnicodeString& S) const;
    int IndexOfName(const UnicodeString& Name) const;
    void Insert(int Index, const UnicodeString& S) { InsertObject(Index, S, nullptr); }
    virtual void InsertObject(int Index, const UnicodeString& S, TObject* AObject) = 0;

    // Reads the rest of the stream as text. Without an encoding it is found
    // from the byte-order mark (UTF-8, UTF-16 LE or BE), else UTF-8 when the
    // bytes are valid UTF-8, else the ANSI code page; the encoding found and
    // whether a mark was there are kept for saving.
    void LoadFromStream(TStream* Stream, TEncoding* AEncoding = nullptr);
    void LoadFromFile(const UnicodeString& FileName, TEncoding* AEncoding = nullptr);
    // Writes Text in the given encoding, else in the one found on loading
    // (ANSI for a list never loaded), with a byte-order mark when WriteBOM.
    void SaveToStream(TStream* Stream, TEncoding* AEncoding = nullptr) const;
    void SaveToFile(const UnicodeString& FileName, TEncoding* AEncoding = nullptr) const;

    int Count() const { return GetCount(); }
    UnicodeString Strings(int Index) const { return Get(Index); }
    void SetStrings(int Index, const UnicodeString& S) { Put(Index, S); }
    UnicodeString operator[](int Index) const { return Get(Index); }
    TObject* Objects(int Index) const { return GetObject(Index); }
    void SetObjects(int Index, TObject* AObject) { PutObject(Index, AObject); }

    // The part before the first separator; "" when there is none.
    UnicodeString Names(int Index) const;
    // The value of the first item named Name; "" when none is.
    UnicodeString Values(const UnicodeString& Name) const;
    // Replaces the value of the first item named Name or adds "Name=Value";
    // an empty Value deletes that item.
    void SetValues(const UnicodeString& Name, const UnicodeString& Value);
    // The part after the first separator; "" when there is none.
    UnicodeString ValueFromIndex(int Index) const;
    char16_t NameValueSeparator() const { return nameValueSeparator_; }
    void SetNameValueSeparator(char16_t value) { nameValueSeparator_ = value; }

    // Every item followed by CR LF.
    UnicodeString Text() const;
    // Splits at CR LF, CR or LF; a last line break adds no empty item.
    void SetText(const UnicodeString& Value);
    // DelimitedText with ',' and '"', not strict.
    UnicodeString CommaText() const;
    void SetCommaText(const UnicodeString& Value);
    // The items joined with Delimiter. An item holding the delimiter or the
    // quote character (or, unless StrictDelimiter, a character from #1 to
    // blank) is quoted with QuoteChar, its quotes doubled; a list of one empty
    // item gives two quote characters.
    UnicodeString DelimitedText() const;
    // Parses items separated by Delimiter; unless StrictDelimiter, blanks and
    // control characters separate items too and are dropped around them.
    void SetDelimitedText(const UnicodeString& Value);
    char16_t Delimiter() const { return delimiter_; }
    void SetDelimiter(char16_t value) { delimiter_ = value; }
    char16_t QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char16_t value) { quoteChar_ = value; }
    bool StrictDelimiter() const { return strictDelimiter_; }
    void SetStrictDelimiter(bool value) { strictDelimiter_ = value; }

    // The encoding the last load found (null before any).
    TEncoding* Encoding() const { return encoding_; }
    bool WriteBOM() const { return writeBOM_; }
    void SetWriteBOM(bool value) { writeBOM_ = value; }

protected:
    virtual UnicodeString Get(int Index) const = 0;
    virtual int GetCount() const = 0;
    virtual TObject* GetObject(int Index) const;
    virtual void Put(int Index, const UnicodeString& S);
    virtual void PutObject(int Index, TObject* AObject);
    // Called with true when the first BeginUpdate begins, false when the
    // last EndUpdate ends.
    virtual void SetUpdateState(bool Updating);
    // How items and names compare: AnsiCompareText here.
    virtual int CompareStrings(const UnicodeString& S1, const UnicodeString& S2) const;
    int UpdateCount() const { return updateCount_; }
    [[noreturn]] static void Error(const char16_t* message, int data);

private:
    UnicodeString joinItems(char16_t delimiter, char16_t quote, bool strict) const;
    void splitItems(const UnicodeString& value, char16_t delimiter, char16_t quote, bool strict);

    int updateCount_ = 0;
    char16_t nameValueSeparator_ = u'=';
    char16_t delimiter_ = u',';
    char16_t quoteChar_ = u'"';
    bool strictDelimiter_ = false;
    TEncoding* encoding_ = nullptr;
    bool writeBOM_ = true;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// The string list. When Sorted, Add puts each string in its place and
// Duplicates says what happens to a string already there (dupError raises
// "String list does not allow duplicates"); Insert and assigning Strings[]
// then raise "Operation not allowed on sorted list". Strings compare in the
// user's locale, ignoring case unless CaseSensitive.
class TStringList : public TStrings {
    RTL_CLASS(TStringList, TStrings)
public:
    TStringList() = default;
    // With OwnsObjects the list frees the objects of items it deletes.
    explicit TStringList(bool OwnsObjects) : ownsObjects_(OwnsObjects) {}
    ~TStringList() override;

    using TStrings::Add;
    int AddObject(const UnicodeString& S, TObject* AObject) override;
    void Clear() override;
    void Delete(int Index) override;
    // Binary search in a sorted list: true when S is there, Index being the
    // first such item (any such item when Duplicates is dupAccept); otherwise
    // Index is where S would go.
    virtual bool Find(const UnicodeString& S, int& Index) const;
    int IndexOf(const UnicodeString& S) const override;
    void InsertObject(int Index, const UnicodeString& S, TObject* AObject) override;
    virtual void Sort();

    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates value) { duplicates_ = value; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);
    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool value) { ownsObjects_ = value; }

    // Called after every change made outside BeginUpdate/EndUpdate, and at
    // the last EndUpdate.
    TNotifyEvent OnChange;

protected:
    UnicodeString Get(int Index) const override;
    int GetCount() const override { return int(items_.size()); }
    TObject* GetObject(int Index) const override;
    void Put(int Index, const UnicodeString& S) override;
    void PutObject(int Index, TObject* AObject) override;
    void SetUpdateState(bool Updating) override;
    int CompareStrings(const UnicodeString& S1, const UnicodeString& S2) const override;
    virtual void Changed();

private:
    struct Item {
        UnicodeString string;
        TObject* object;
    };
    void checkIndex(int Index) const;
    void insertItem(int Index, const UnicodeString& S, TObject* AObject);

    std::vector<Item> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = dupIgnore;
    bool caseSensitive_ = false;
    bool ownsObjects_ = false;
};

} // namespace rtl
