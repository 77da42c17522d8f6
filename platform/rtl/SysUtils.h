// The runtime's exceptions and its string, number and path functions.
#pragma once

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/UString.h"

#include <concepts>
#include <cstdint>
#include <exception>
#include <string>

namespace rtl {

// ---------------------------------------------------------------- exceptions

// Root of the runtime's exceptions. Message is UTF-16; what() gives it as
// UTF-8 so a std::exception handler can report it.
class Exception : public std::exception {
public:
    explicit Exception(const UnicodeString& message) : Message(message) {}
    // The message made by Format (the VCL's CreateFmt).
    Exception(const UnicodeString& format, std::initializer_list<TVarRec> args)
        : Message(rtl::Format(format, args)) {}

    const char* what() const noexcept override;

    UnicodeString Message;
    int HelpContext = 0;

private:
    mutable std::string what_;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EFileStreamError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EFOpenError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

class EFCreateError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A failed OS call; ErrorCode is its Win32 error code (0 when unknown).
class EOSError : public Exception {
public:
    using Exception::Exception;
    std::uint32_t ErrorCode = 0;
};

class EListError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
};

class EVariantError : public Exception {
public:
    using Exception::Exception;
};

class EVariantTypeCastError : public EVariantError {
public:
    using EVariantError::EVariantError;
};

class EPropertyError : public Exception {
public:
    using Exception::Exception;
};

class EPropertyConvertError : public Exception {
public:
    using Exception::Exception;
};

// The runtime's message texts (Format patterns).
namespace msg {
inline constexpr const char16_t* SInvalidInteger = u"'%s' is not a valid integer value";
inline constexpr const char16_t* SInvalidFloat = u"'%s' is not a valid floating point value";
inline constexpr const char16_t* SInvalidFormat = u"Format '%s' invalid or incompatible with argument";
inline constexpr const char16_t* SArgumentMissing = u"No argument for format '%s'";
inline constexpr const char16_t* SInvalidDate = u"'%s' is not a valid date";
inline constexpr const char16_t* SInvalidTime = u"'%s' is not a valid time";
inline constexpr const char16_t* SInvalidDateTime = u"'%s' is not a valid date and time";
inline constexpr const char16_t* SDateEncodeError = u"Invalid argument to date encode";
inline constexpr const char16_t* STimeEncodeError = u"Invalid argument to time encode";
inline constexpr const char16_t* SListIndexError = u"List index out of bounds (%d)";
inline constexpr const char16_t* SOutOfMemory = u"Out of memory";
inline constexpr const char16_t* SOSError = u"System Error.  Code: %d.\r\n%s";
inline constexpr const char16_t* SUnkOSError = u"A call to an OS function failed";
} // namespace msg

// The system's text for a Win32 error code, without the trailing blanks,
// control characters and full stops; "" for a code the system does not know.
UnicodeString SysErrorMessage(std::uint32_t errorCode);
// Raises EOSError for the code (GetLastError() by default): "System Error.
// Code: <code>.\r\n<text>", or "A call to an OS function failed" for 0.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(std::uint32_t errorCode);
// Raises as RaiseLastOSError when result is false; returns it otherwise.
int Win32Check(int result);

// ------------------------------------------------------------------- strings

// ASCII letters only, as the VCL's.
UnicodeString UpperCase(const UnicodeString& s);
UnicodeString LowerCase(const UnicodeString& s);
// Every letter, by the Unicode simple case mapping (length preserving).
UnicodeString AnsiUpperCase(const UnicodeString& s);
UnicodeString AnsiLowerCase(const UnicodeString& s);

// Ordinal comparisons; the *Text forms fold ASCII letters first.
// Results are < 0, 0 or > 0.
int CompareStr(const UnicodeString& a, const UnicodeString& b);
int CompareText(const UnicodeString& a, const UnicodeString& b);
bool SameStr(const UnicodeString& a, const UnicodeString& b);
bool SameText(const UnicodeString& a, const UnicodeString& b);

// Locale collation (ICU) under the collation locale, en-US unless set.
// AnsiCompareText ignores case but not accents.
int AnsiCompareStr(const UnicodeString& a, const UnicodeString& b);
int AnsiCompareText(const UnicodeString& a, const UnicodeString& b);
bool AnsiSameStr(const UnicodeString& a, const UnicodeString& b);
bool AnsiSameText(const UnicodeString& a, const UnicodeString& b);
void SetCollationLocale(const UnicodeString& localeName);

// Remove control characters and blanks (everything up to ' ').
UnicodeString Trim(const UnicodeString& s);
UnicodeString TrimLeft(const UnicodeString& s);
UnicodeString TrimRight(const UnicodeString& s);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
// Without rfReplaceAll only the first occurrence is replaced.
UnicodeString StringReplace(const UnicodeString& s, const UnicodeString& oldPattern,
                            const UnicodeString& newPattern, TReplaceFlags flags);

// 'text' with inner quotes doubled.
UnicodeString QuotedStr(const UnicodeString& s);
UnicodeString AnsiQuotedStr(const UnicodeString& s, char16_t quote);
// Reads a quoted text at src (which must start with quote), undoubling inner
// quotes; src is left after the closing quote. Returns "" and leaves src
// alone when src does not start with quote.
UnicodeString AnsiExtractQuotedStr(const char16_t*& src, char16_t quote);

// 1-based index of the last character of s that is one of delimiters; 0 if none.
int LastDelimiter(const UnicodeString& delimiters, const UnicodeString& s);

// --------------------------------------------------------------------- paths

inline constexpr char16_t PathDelim = u'/';

UnicodeString IncludeTrailingPathDelimiter(const UnicodeString& s);
// The VCL's older name of IncludeTrailingPathDelimiter.
inline UnicodeString IncludeTrailingBackslash(const UnicodeString& s)
{
    return IncludeTrailingPathDelimiter(s);
}
UnicodeString ExcludeTrailingPathDelimiter(const UnicodeString& s);
// Up to and including the last delimiter.
UnicodeString ExtractFilePath(const UnicodeString& fileName);
UnicodeString ExtractFileName(const UnicodeString& fileName);
// The extension with its dot, "" when the name has none.
UnicodeString ExtractFileExt(const UnicodeString& fileName);
UnicodeString ChangeFileExt(const UnicodeString& fileName, const UnicodeString& extension);
// Absolute path against the current folder, "." and ".." resolved by name
// (symbolic links are not followed).
UnicodeString ExpandFileName(const UnicodeString& fileName);
// There are no 8.3 names here: the name itself when the file or folder
// exists, "" otherwise (as the VCL's when the system call fails).
UnicodeString ExtractShortPathName(const UnicodeString& fileName);
// A file (not a folder) of that name exists.
bool FileExists(const UnicodeString& fileName);
bool DirectoryExists(const UnicodeString& directory);
// Creates the folder with every missing level above it; true when it
// exists afterwards (false for an empty name).
bool ForceDirectories(const UnicodeString& dir);

// ------------------------------------------------------------------- numbers

namespace detail {
UnicodeString signedToStr(std::int64_t v);
UnicodeString unsignedToStr(std::uint64_t v);
UnicodeString toHex(std::uint64_t v, int digits);
} // namespace detail

template <std::integral T>
    requires(!std::same_as<T, bool>)
UnicodeString IntToStr(T value)
{
    if constexpr (std::is_signed_v<T>)
        return detail::signedToStr(value);
    else
        return detail::unsignedToStr(value);
}

// Upper-case hexadecimal, at least `digits` digits; negative values show
// their two's complement in the width of their type.
template <std::integral T>
    requires(!std::same_as<T, bool>)
UnicodeString IntToHex(T value, int digits)
{
    return detail::toHex(std::uint64_t(std::make_unsigned_t<T>(value)), digits);
}

// Decimal or hexadecimal ("$1F", "0x1F") with an optional sign and leading
// blanks; anything else, or a value out of range, raises EConvertError.
int StrToInt(const UnicodeString& s);
std::int64_t StrToInt64(const UnicodeString& s);
int StrToIntDef(const UnicodeString& s, int defaultValue);
std::int64_t StrToInt64Def(const UnicodeString& s, std::int64_t defaultValue);
bool TryStrToInt(const UnicodeString& s, int& value);
bool TryStrToInt64(const UnicodeString& s, std::int64_t& value);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// ffGeneral: shortest of fixed and scientific with `precision` significant
// digits (at most 18); ffExponent: d.dddE+ddd with at least `digits`
// exponent digits; ffFixed / ffNumber: `digits` decimals (ffNumber with
// thousand separators); ffCurrency: the currency layout with `digits`
// decimals. Values are taken as long double (80-bit), as the VCL's Extended.
UnicodeString FloatToStrF(long double value, TFloatFormat format, int precision, int digits);
UnicodeString FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                          const TFormatSettings& settings);
UnicodeString FloatToStr(long double value);
UnicodeString FloatToStr(long double value, const TFormatSettings& settings);

// A picture of up to three sections "positive;negative;zero" made of
//   0  a digit, padded with zero     #  a digit when there is one
//   .  the decimal separator         ,  thousand separators in the integer part
//   E+ E- e+ e-  scientific, the 0s after it giving the exponent's digits
//   '...' "..."  literal text; any other character stands for itself.
// A negative value given its own section is written without a minus sign.
UnicodeString FormatFloat(const UnicodeString& format, double value);
UnicodeString FormatFloat(const UnicodeString& format, double value, const TFormatSettings& settings);

// Blanks around, a sign, digits with the decimal separator, an exponent.
double StrToFloat(const UnicodeString& s);
double StrToFloat(const UnicodeString& s, const TFormatSettings& settings);
bool TryStrToFloat(const UnicodeString& s, double& value);
bool TryStrToFloat(const UnicodeString& s, double& value, const TFormatSettings& settings);

} // namespace rtl
