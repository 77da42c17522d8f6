/*
 * Decides row by row whether a call stays in the list. TCallListFilter holds the criteria and
 * reads values through TCallFilterRow, which TCallTableFilterRow implements over a table cursor.
 * The free functions prepare the criteria: they strip typed numbers and step the direction choice.
 */
#include "shell/CallListFilter.h"

#include "rtl/Format.h"
#include "rtl/SysUtils.h"

namespace {

// Must keep the order of TCallFilterField, whose value is used as the index into the looked-up
// fields.
const char* const kFieldNames[] = {"Length",  "CallerIDRaw", "NumberRaw", "DTMFRawModified",
                                   "CIDName", "Notes",       "Direction"};

// Case matters here, so callers raise names and notes to capitals to match the capitalised filter
// text.
bool contains(const UnicodeString& text, const UnicodeString& part)
{
    return text.view().find(part.view()) != UnicodeString::View::npos;
}

} // namespace

TCallTableFilterRow::TCallTableFilterRow(memtable::TkbmMemTable& table)
{
    for (int i = 0; i < 7; ++i)
        fields_[i] = table.FieldByName(kFieldNames[i]);
}

UnicodeString TCallTableFilterRow::Value(TCallFilterField field) const
{
    return fields_[int(field)]->AsString();
}

TCallListFilter::TCallListFilter(const UnicodeString& text, int minLength, const UnicodeString& direction,
                                 bool searchNotes)
    : text_(text),
      minLengthText_(rtl::Format(u"0:%.2d:%.2d", {minLength / 60, minLength % 60})),
      minLength_(minLength),
      direction_(direction),
      searchNotes_(searchNotes),
      keepsEverything_(text.IsEmpty() && minLength == 0 && direction.IsEmpty())
{
}

bool TCallListFilter::Accepts(const TCallFilterRow& row) const
{
    if (keepsEverything_)
        return true;
    // Lengths read "h:mm:ss" or "In progress"; as text, both of those pass
    // every minimum from an hour up, which is how the list has always worked.
    if (row.Value(TCallFilterField::Length) < minLengthText_)
        return false;
    if (!text_.IsEmpty()) {
        const bool found = contains(row.Value(TCallFilterField::CallerIDRaw), text_) ||
                           contains(row.Value(TCallFilterField::NumberRaw), text_) ||
                           contains(row.Value(TCallFilterField::DTMFRawModified), text_) ||
                           contains(row.Value(TCallFilterField::CIDName).UpperCase(), text_) ||
                           (searchNotes_ && contains(row.Value(TCallFilterField::Notes).UpperCase(), text_));
        if (!found)
            return false;
    }
    return direction_.IsEmpty() || rtl::SameText(row.Value(TCallFilterField::Direction), direction_);
}

// Compares the values as given, so a change of searchNotes alone counts as different criteria even
// when there is no text.
bool TCallListFilter::HasCriteria(const UnicodeString& text, int minLength, const UnicodeString& direction,
                                  bool searchNotes) const
{
    return text == text_ && minLength == minLength_ && direction == direction_ && searchNotes == searchNotes_;
}

UnicodeString NormaliseFilterText(const UnicodeString& text)
{
    // Strings count from 1, and the empty test must come first because text[1] needs a character.
    if (text.IsEmpty() || !((text[1] >= u'0' && text[1] <= u'9') || text[1] == u'('))
        return text;
    UnicodeString result;
    // Only these four characters are dropped: "(555) 123-4567" becomes "5551234567", while letters
    // or dots after the first digit stay.
    for (char16_t c : text.view())
        if (c != u'-' && c != u')' && c != u'(' && c != u' ')
            result += c;
    return result;
}

UnicodeString NextDirectionFilter(const UnicodeString& current)
{
    if (current.IsEmpty())
        return u"IN";
    if (rtl::SameText(current, u"IN"))
        return u"OUT";
    // OUT and any unknown value both go back to no direction.
    return {};
}

UnicodeString DirectionFilterCaption(const UnicodeString& direction)
{
    return direction.IsEmpty() ? UnicodeString(u"ALL") : direction;
}
