/*
 * Holds lists of strings, each with an optional object, and converts them to and from text, name
 * and value pairs, delimited text and streams. TStrings does the conversions through virtual
 * methods such as Get, InsertObject, Delete and Clear, and TStringList stores the items in a
 * vector. Bulk edits run between BeginUpdate and EndUpdate, whose shared count holds back change
 * events until the outermost update ends. A sorted TStringList finds its items by binary search,
 * so its order must always agree with CompareStrings.
 */
#include "rtl/StringList.h"

#include "rtl/Encoding.h"
#include "rtl/Streams.h"
#include "win32/CodePages.h"

#include <algorithm>
#include <climits>

namespace rtl {

RTL_IMPLEMENT_CLASS(TStrings, "Classes")
RTL_IMPLEMENT_CLASS(TStringList, "Classes")

namespace {

constexpr const char16_t* ListIndexError = u"List index out of bounds (%d)";
constexpr const char16_t* SortedListError = u"Operation not allowed on sorted list";
constexpr const char16_t* DuplicateString = u"String list does not allow duplicates";

// NUL is not a blank, so loops that skip blanks stop at the end of the string.
bool isBlank(char16_t c) { return c != 0 && c <= u' '; }

// 1-based position of the first separator in s; 0 when there is none.
int separatorPos(const UnicodeString& s, char16_t separator) { return s.Pos(UnicodeString(separator)); }

// Runs edit between BeginUpdate and EndUpdate, so the list reports one change.
template <typename Edit>
void underUpdate(TStrings& list, Edit edit)
{
    list.BeginUpdate();
    try {
        edit();
    } catch (...) {
        // The count must come down on failure too, or the list would never report a change again.
        // Edits made before the exception stay.
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

bool isValidUtf8(const TBytes& bytes)
{
    // With no output buffer the call only measures, and the flag makes it return 0 on a malformed
    // sequence. Empty input also counts as not valid.
    return win32::MultiByteToWideChar(win32::CP_UTF8, win32::MB_ERR_INVALID_CHARS,
                                      reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), nullptr, 0) > 0;
}

} // namespace

// --- TStrings

void TStrings::Error(const char16_t* message, int data)
{
    throw EStringListError(message, {data});
}

int TStrings::AddObject(const UnicodeString& S, TObject* AObject)
{
    const int index = GetCount();
    InsertObject(index, S, AObject);
    return index;
}

void TStrings::AddStrings(TStrings* Strings)
{
    underUpdate(*this, [&] {
        for (int i = 0; i < Strings->Count(); ++i)
            AddObject(Strings->Get(i), Strings->GetObject(i));
    });
}

void TStrings::Assign(TPersistent* Source)
{
    // The cast gives null for a null Source or one that is no TStrings; TPersistent then decides
    // what happens.
    auto* source = dynamic_cast<TStrings*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Without this check Clear would empty the very list that is to be copied.
    if (source == this)
        return;
    underUpdate(*this, [&] {
        Clear();
        nameValueSeparator_ = source->nameValueSeparator_;
        delimiter_ = source->delimiter_;
        quoteChar_ = source->quoteChar_;
        strictDelimiter_ = source->strictDelimiter_;
        encoding_ = source->encoding_;
        writeBOM_ = source->writeBOM_;
        AddStrings(source);
    });
}

void TStrings::BeginUpdate()
{
    // Updates nest, and only the outermost pair calls SetUpdateState. SetText inside
    // LoadFromStream takes the count 1, 2, 1, 0 and so reports once.
    if (updateCount_ == 0)
        SetUpdateState(true);
    ++updateCount_;
}

void TStrings::EndUpdate()
{
    // The count drops before the call, because TStringList::Changed stays silent while it is above
    // 0.
    if (--updateCount_ == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

TObject* TStrings::GetObject(int) const { return nullptr; }

void TStrings::Put(int Index, const UnicodeString& S)
{
    // The object is fetched before Delete removes its entry, so that the new string keeps it.
    TObject* object = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, object);
}

void TStrings::PutObject(int, TObject*) {}

int TStrings::CompareStrings(const UnicodeString& S1, const UnicodeString& S2) const
{
    return AnsiCompareText(S1, S2);
}

int TStrings::IndexOf(const UnicodeString& S) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), S) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfName(const UnicodeString& Name) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const UnicodeString s = Get(i);
        const int p = separatorPos(s, nameValueSeparator_);
        // Items without a separator never match. In "a=b" with "=" as the separator p is 2, so the
        // name is the first character.
        if (p != 0 && CompareStrings(s.SubString(1, p - 1), Name) == 0)
            return i;
    }
    return -1;
}

UnicodeString TStrings::Names(int Index) const
{
    const UnicodeString s = Get(Index);
    const int p = separatorPos(s, nameValueSeparator_);
    return p == 0 ? UnicodeString() : s.SubString(1, p - 1);
}

UnicodeString TStrings::Values(const UnicodeString& Name) const
{
    const int index = IndexOfName(Name);
    // A missing name and a name with nothing after its separator both give an empty string.
    return index < 0 ? UnicodeString() : ValueFromIndex(index);
}

void TStrings::SetValues(const UnicodeString& Name, const UnicodeString& Value)
{
    int index = IndexOfName(Name);
    // Setting an empty value removes the first item of that name; if there is none, nothing
    // changes.
    if (Value.IsEmpty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    if (index < 0)
        index = Add(UnicodeString());
    Put(index, Name + nameValueSeparator_ + Value);
}

UnicodeString TStrings::ValueFromIndex(int Index) const
{
    if (Index < 0)
        return {};
    const UnicodeString s = Get(Index);
    const int p = separatorPos(s, nameValueSeparator_);
    // Only the first separator splits the item, so "key=a=b" has p 4 and the value "a=b".
    return p == 0 ? UnicodeString() : s.SubString(p + 1, s.Length() - p);
}

UnicodeString TStrings::Text() const
{
    std::u16string text;
    for (int i = 0; i < GetCount(); ++i) {
        text += Get(i).str();
        // The last item gets a line break too, so a single empty item differs from an empty list.
        text += u"\r\n";
    }
    return UnicodeString(std::move(text));
}

void TStrings::SetText(const UnicodeString& Value)
{
    underUpdate(*this, [&] {
        Clear();
        // The text ends at its first NUL.
        const char16_t* p = Value.c_str();
        while (*p) {
            const char16_t* start = p;
            // CR, LF and CR LF each end one line: "a\r\n\r\nb" gives "a", an empty item and "b". A
            // break at the very end adds no further item, so the closing break that Text writes
            // does not grow the list.
            while (*p && *p != u'\n' && *p != u'\r')
                ++p;
            Add(UnicodeString(start, int(p - start)));
            if (*p == u'\r')
                ++p;
            if (*p == u'\n')
                ++p;
        }
    });
}

void TStrings::LoadFromStream(TStream* Stream, TEncoding* AEncoding)
{
    const int64_t remaining = Stream->Size() - Stream->Position();
    // Read and GetString take int counts, so content that would not fit is refused before any
    // memory is reserved.
    if (remaining >= INT_MAX)
        throw EOutOfMemory(u"Out of memory");
    TBytes buffer(size_t(std::max<int64_t>(remaining, 0)));
    size_t filled = 0;
    while (filled < buffer.size()) {
        const int n = Stream->Read(buffer.data() + filled, int(buffer.size() - filled));
        // A stream that ends early is accepted, unlike in ReadBuffer; the buffer is then cut to
        // what arrived.
        if (n <= 0)
            break;
        filled += size_t(n);
    }
    buffer.resize(filled);

    TEncoding* encoding = AEncoding;
    const int preamble = TEncoding::GetBufferEncoding(buffer, encoding);
    // With no encoding given and no preamble found, the bytes decide: if all of them form valid
    // UTF-8, that replaces the choice of GetBufferEncoding. Plain ASCII passes this test too.
    if (!AEncoding && preamble == 0 && !buffer.empty() && isValidUtf8(buffer))
        encoding = TEncoding::UTF8;
    underUpdate(*this, [&] {
        SetText(encoding->GetString(buffer, preamble, int(buffer.size()) - preamble));
        // Remembered so that a later SaveToStream without an encoding writes the same encoding,
        // with a preamble if there was one.
        encoding_ = encoding;
        writeBOM_ = preamble > 0;
    });
}

void TStrings::LoadFromFile(const UnicodeString& FileName, TEncoding* AEncoding)
{
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file, AEncoding);
}

void TStrings::SaveToStream(TStream* Stream, TEncoding* AEncoding) const
{
    // The caller's encoding comes first, then the one remembered from loading or Assign, then the
    // default. The preamble below is that of the encoding chosen here.
    TEncoding* encoding = AEncoding ? AEncoding : encoding_ ? encoding_ : TEncoding::Default;
    if (writeBOM_) {
        const TBytes preamble = encoding->GetPreamble();
        Stream->WriteBuffer(preamble.data(), int(preamble.size()));
    }
    const TBytes bytes = encoding->GetBytes(Text());
    Stream->WriteBuffer(bytes.data(), int(bytes.size()));
}

void TStrings::SaveToFile(const UnicodeString& FileName, TEncoding* AEncoding) const
{
    // The text is encoded in memory first, so a failure while encoding leaves the existing file
    // untouched.
    TMemoryStream content;
    SaveToStream(&content, AEncoding);
    content.SaveToFile(FileName);
}

UnicodeString TStrings::DelimitedText() const
{
    return joinItems(delimiter_, quoteChar_, strictDelimiter_);
}

void TStrings::SetDelimitedText(const UnicodeString& Value)
{
    splitItems(Value, delimiter_, quoteChar_, strictDelimiter_);
}

UnicodeString TStrings::CommaText() const
{
    return joinItems(u',', u'"', false);
}

void TStrings::SetCommaText(const UnicodeString& Value)
{
    splitItems(Value, u',', u'"', false);
}

UnicodeString TStrings::joinItems(char16_t delimiter, char16_t quote, bool strict) const
{
    const int count = GetCount();
    // A lone empty item would otherwise give empty text, which reads back as an empty list.
    if (count == 1 && Get(0).IsEmpty())
        return UnicodeString(quote) + quote;
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        const UnicodeString s = Get(i);
        // The scan stops at a NUL.
        const char16_t* p = s.c_str();
        // An item is quoted when the scan stops before its end. CommaText thus turns the items "a
        // b" and "c" into "a b",c with quotes around the first only, since its blank would split
        // it on reading.
        while (*p && *p != quote && *p != delimiter && (strict || !isBlank(*p)))
            ++p;
        text += *p ? AnsiQuotedStr(s, quote).str() : s.str();
        if (i + 1 < count)
            text += delimiter;
    }
    return UnicodeString(std::move(text));
}

void TStrings::splitItems(const UnicodeString& value, char16_t delimiter, char16_t quote, bool strict)
{
    // In strict mode blanks belong to the items, so nothing is skipped.
    auto skipBlanks = [strict](const char16_t*& p) {
        if (!strict)
            while (isBlank(*p))
                ++p;
    };
    underUpdate(*this, [&] {
        Clear();
        const char16_t* p = value.c_str();
        skipBlanks(p);
        while (*p) {
            if (*p == quote) {
                // Moves p past the closing quote, so the scan goes on behind the quoted item.
                Add(AnsiExtractQuotedStr(p, quote));
            } else {
                const char16_t* start = p;
                // Outside strict mode a blank ends an item just as the delimiter does: "a b,c"
                // gives three items with a comma as delimiter. Two delimiters in a row give an
                // empty item between them.
                while (*p && (strict || *p > u' ') && *p != delimiter)
                    ++p;
                Add(UnicodeString(start, int(p - start)));
            }
            skipBlanks(p);
            if (*p == delimiter) {
                // A delimiter at the very end closes an empty last item.
                if (p[1] == 0)
                    Add(UnicodeString());
                ++p;
                skipBlanks(p);
            }
        }
    });
}

// --- TStringList

TStringList::~TStringList()
{
    if (ownsObjects_)
        for (Item& item : items_)
            delete item.object;
}

void TStringList::checkIndex(int Index) const
{
    if (Index < 0 || Index >= GetCount())
        Error(ListIndexError, Index);
}

void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::SetUpdateState(bool Updating)
{
    if (!Updating)
        Changed();
}

int TStringList::CompareStrings(const UnicodeString& S1, const UnicodeString& S2) const
{
    return caseSensitive_ ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

bool TStringList::Find(const UnicodeString& S, int& Index) const
{
    bool found = false;
    int low = 0, high = GetCount() - 1;
    while (low <= high) {
        // Each step keeps items before low less than S and items after high not less. Searching
        // "d" in "a", "c", "e" moves low to 2, then high to 1, and Index is 2, the place to insert
        // it.
        const int mid = (low + high) / 2;
        const int c = CompareStrings(items_[size_t(mid)].string, S);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Unless duplicates are accepted, the first match ends the search, as low is now
                // above high. With dupAccept the search goes on to the left and ends at the first
                // of the equal items.
                if (duplicates_ != dupAccept)
                    low = mid;
            }
        }
    }
    Index = low;
    return found;
}

int TStringList::IndexOf(const UnicodeString& S) const
{
    if (!sorted_)
        return TStrings::IndexOf(S);
    int index;
    // The binary search relies on the sorted order; an unsorted list is scanned from the start
    // instead.
    return Find(S, index) ? index : -1;
}

int TStringList::AddObject(const UnicodeString& S, TObject* AObject)
{
    int index = GetCount();
    // Find sets index even when nothing matches, which gives the insertion point. The duplicates
    // setting has no effect on an unsorted list.
    if (sorted_ && Find(S, index)) {
        // The existing index is returned and AObject is not stored, so it stays the caller's to
        // free.
        if (duplicates_ == dupIgnore)
            return index;
        if (duplicates_ == dupError)
            Error(DuplicateString, 0);
    }
    insertItem(index, S, AObject);
    return index;
}

void TStringList::InsertObject(int Index, const UnicodeString& S, TObject* AObject)
{
    // A position chosen by the caller could break the order that Find needs. AddObject calls
    // insertItem directly, as its index comes from Find.
    if (sorted_)
        Error(SortedListError, 0);
    // An Index equal to the count is allowed and appends.
    if (Index < 0 || Index > GetCount())
        Error(ListIndexError, Index);
    insertItem(Index, S, AObject);
}

void TStringList::insertItem(int Index, const UnicodeString& S, TObject* AObject)
{
    items_.insert(items_.begin() + Index, Item{S, AObject});
    Changed();
}

void TStringList::Delete(int Index)
{
    checkIndex(Index);
    // The object is deleted only after its item is gone, so its destructor never meets a list that
    // still holds it.
    TObject* object = items_[size_t(Index)].object;
    items_.erase(items_.begin() + Index);
    if (ownsObjects_)
        delete object;
    Changed();
}

void TStringList::Clear()
{
    if (items_.empty())
        return;
    std::vector<Item> old;
    // The items move to a local vector first, so the list is already empty while the objects'
    // destructors run.
    old.swap(items_);
    if (ownsObjects_)
        for (Item& item : old)
            delete item.object;
    Changed();
}

UnicodeString TStringList::Get(int Index) const
{
    checkIndex(Index);
    return items_[size_t(Index)].string;
}

TObject* TStringList::GetObject(int Index) const
{
    checkIndex(Index);
    return items_[size_t(Index)].object;
}

void TStringList::Put(int Index, const UnicodeString& S)
{
    // The new text might belong elsewhere in the order, so a sorted list refuses it.
    if (sorted_)
        Error(SortedListError, 0);
    checkIndex(Index);
    items_[size_t(Index)].string = S;
    Changed();
}

void TStringList::PutObject(int Index, TObject* AObject)
{
    checkIndex(Index);
    // Objects play no part in the order, so this is allowed on a sorted list too.
    items_[size_t(Index)].object = AObject;
    Changed();
}

void TStringList::Sort()
{
    // A sorted list is kept in order by AddObject, and fewer than two items need no sorting;
    // neither case reports a change.
    if (sorted_ || items_.size() < 2)
        return;
    // Stable, and safe for a comparison that contradicts itself.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.string, b.string) < 0; });
    Changed();
}

void TStringList::SetSorted(bool value)
{
    if (value == sorted_)
        return;
    if (value)
        Sort();
    sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value)
{
    if (value == caseSensitive_)
        return;
    caseSensitive_ = value;
    if (sorted_) {
        // The new comparison may order the items differently, so they are sorted again. Clearing
        // the flag first is needed because both SetSorted and Sort would otherwise return without
        // doing anything.
        sorted_ = false;
        SetSorted(true);
    }
}

} // namespace rtl
