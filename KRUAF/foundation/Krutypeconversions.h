// One overloaded pair for turning the framework's value types into text and
// back: what ConvertToString writes, ConvertFromString reads back.
//
// Numbers are written in the "C" form (floats with '.', exponent form for
// large and small magnitudes; a value whose text at the stated precision
// would fall out of range is written in the shortest exact form); floats are
// read with '.' or the locale's
// decimal separator. Reading checks the text first: a '-' for an unsigned
// target raises EConvertError "Cannot convert a signed value", a decimal
// separator for an integer target "Cannot convert a decimal value", any
// other stray character, a value out of the target's range or a text that
// does not convert as a whole "Cannot convert value: '<text>'". An empty text
// reads as 0. On any error the target keeps its value.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/UString.h"
#include "rtl/Variant.h"

#include <cstdint>

namespace Nkruaf {

rtl::UnicodeString ConvertToString(rtl::TStrings* value);       // CommaText
rtl::UnicodeString ConvertToString(const TKRUStringList& value); // CommaText
rtl::UnicodeString ConvertToString(const rtl::TDateTime& value); // DateTimeToStr
rtl::UnicodeString ConvertToString(const bool& value);           // "1" or "0"
rtl::UnicodeString ConvertToString(const rtl::AnsiString& value);
rtl::UnicodeString ConvertToString(const rtl::UnicodeString& value);
rtl::UnicodeString ConvertToString(const rtl::Currency& value); // the raw count of 1/10000
rtl::UnicodeString ConvertToString(const std::int32_t& value);
rtl::UnicodeString ConvertToString(const std::uint32_t& value);
rtl::UnicodeString ConvertToString(const std::int16_t& value);
rtl::UnicodeString ConvertToString(const std::uint16_t& value);
rtl::UnicodeString ConvertToString(const std::int64_t& value);
rtl::UnicodeString ConvertToString(const std::uint64_t& value);
rtl::UnicodeString ConvertToString(const float& value);       // 7 significant digits, see above
rtl::UnicodeString ConvertToString(const double& value);      // 15 significant digits, see above
rtl::UnicodeString ConvertToString(const long double& value); // 18 significant digits, see above
// The byte widened with its sign to one code unit.
rtl::UnicodeString ConvertToString(const char& value);
// Decimal, 0..255.
rtl::UnicodeString ConvertToString(const unsigned char& value);
rtl::UnicodeString ConvertToString(const char16_t& value);

// The list's CommaText is replaced.
void ConvertFromString(const rtl::UnicodeString& text, rtl::TStrings* out);
void ConvertFromString(const rtl::UnicodeString& text, rtl::TStrings** out);
void ConvertFromString(const rtl::UnicodeString& text, TKRUStringList* out);
// StrToDateTime in the user's locale.
void ConvertFromString(const rtl::UnicodeString& text, rtl::TDateTime* out);
// An unsigned integer; true when not 0. An empty text raises.
void ConvertFromString(const rtl::UnicodeString& text, bool* out);
// The 8-bit text widened from the ANSI code page.
void ConvertFromString(const rtl::AnsiString& text, rtl::UnicodeString* out);
void ConvertFromString(const rtl::UnicodeString& text, rtl::UnicodeString* out);
void ConvertFromString(const rtl::UnicodeString& text, rtl::Currency* out);
void ConvertFromString(const rtl::UnicodeString& text, std::int32_t* out);
void ConvertFromString(const rtl::UnicodeString& text, std::uint32_t* out);
void ConvertFromString(const rtl::UnicodeString& text, std::int16_t* out);
void ConvertFromString(const rtl::UnicodeString& text, std::uint16_t* out);
void ConvertFromString(const rtl::UnicodeString& text, std::int64_t* out);
void ConvertFromString(const rtl::UnicodeString& text, std::uint64_t* out);
void ConvertFromString(const rtl::UnicodeString& text, float* out);
void ConvertFromString(const rtl::UnicodeString& text, double* out);
void ConvertFromString(const rtl::UnicodeString& text, long double* out);
// The low 8 bits of the first code unit; 0 for an empty text.
void ConvertFromString(const rtl::UnicodeString& text, char* out);
// Decimal 0..255.
void ConvertFromString(const rtl::UnicodeString& text, unsigned char* out);
// The first code unit; 0 for an empty text.
void ConvertFromString(const rtl::UnicodeString& text, char16_t* out);

// The value as text, as OLE's change of type to a string makes it: booleans
// as "True"/"False" when boolsAsWords, else "-1"/"0"; "" for a value that
// has no text form (Null, interfaces). Never raises.
rtl::WideString ConvertToWideString(const rtl::Variant& value, bool boolsAsWords);
// Appends every element of the first dimension of an array value, from the
// low bound to the high bound, without clearing out; any other value adds
// nothing.
void ConvertToWStringQ(const rtl::Variant& value, TKRUWStringQ* out, bool boolsAsWords);
// Clears out and appends every item of list as a wide string; a null list
// leaves out empty.
void ConvertToWStringQ(rtl::TStrings* list, TKRUWStringQ* out);

} // namespace Nkruaf
