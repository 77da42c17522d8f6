// Normalising and formatting of the telephone numbers, caller IDs and dialled
// digits that loggers store as plain digit strings.
#pragma once

#include "rtl/UString.h"

// The search options that number formatting reads, in the string type of
// the text they are applied to.
template <typename String>
struct BasicPhoneNumberOptions {
    bool FormatNumbers = true;       // off: every text is returned unchanged
    String LocalOutsidePrefix;       // stripped from the front
    String LongOutsidePrefix;        // stripped from the front, after the local one
    String AreaCode;
    bool PrependAreaCode = false;    // put AreaCode in front of local numbers
    bool Demo = false;               // mask the exchange digits ("demo" switch)

    bool operator==(const BasicPhoneNumberOptions&) const = default;
};

using TPhoneNumberOptions = BasicPhoneNumberOptions<rtl::UnicodeString>;
using TAnsiPhoneNumberOptions = BasicPhoneNumberOptions<rtl::AnsiString>;

// Strips outside-line prefixes, optionally puts the area code in front of a
// local number, and formats in the North American way:
// "abc-defg", "(abc) def-ghij", "1 (abc) def-ghij", with any further digits
// behind a blank. Texts that are not plain numbers (shorter than 7, not
// starting with a digit, holding '<', '>', 'O' or 'U') come back unchanged.
rtl::UnicodeString FormatPhoneNumber(const TPhoneNumberOptions& options, const rtl::UnicodeString& text,
                                     bool withAreaCode, bool unformatted);

// The same on 8-bit text, as the call table keeps it: the result is the
// UTF-16 form's result in the code page, provided the options' texts
// survive the trip to the code page and back (see ToAnsiOptions).
rtl::AnsiString FormatPhoneNumber(const TAnsiPhoneNumberOptions& options, const rtl::AnsiString& text,
                                  bool withAreaCode, bool unformatted);

// The options in the code page; false when one of their texts has a
// character the code page lacks, and only the UTF-16 form gives the result.
bool ToAnsiOptions(const TPhoneNumberOptions& options, TAnsiPhoneNumberOptions& ansi);

// The 8-bit form of the options last asked for, converted again only when
// they change.
class TAnsiPhoneNumberOptionsCache {
public:
    // Null when the options have no 8-bit form.
    const TAnsiPhoneNumberOptions* Get(const TPhoneNumberOptions& options);

private:
    TPhoneNumberOptions source_;
    TAnsiPhoneNumberOptions ansi_;
    bool known_ = false;
    bool convertible_ = false;
};

// FormatPhoneNumber with one set of options, which the decoders share with
// the search that runs them.
class TPhoneNumberFormatter {
public:
    const TPhoneNumberOptions& Options() const { return options_; }
    void SetOptions(const TPhoneNumberOptions& options) { options_ = options; }

    rtl::UnicodeString Format(const rtl::UnicodeString& text, bool withAreaCode, bool unformatted) const;
    // The same in the code page, as the call table keeps it.
    rtl::AnsiString Format(const rtl::AnsiString& text, bool withAreaCode, bool unformatted) const;

private:
    TPhoneNumberOptions options_;
    mutable TAnsiPhoneNumberOptionsCache ansi_;
};
