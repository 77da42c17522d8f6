// Normalising and formatting of the telephone numbers, caller IDs and dialled
// digits that loggers store as plain digit strings.
#pragma once

#include "rtl/UString.h"

// The search options that number formatting reads.
struct TPhoneNumberOptions {
    bool FormatNumbers = true;       // off: every text is returned unchanged
    rtl::UnicodeString LocalOutsidePrefix; // stripped from the front
    rtl::UnicodeString LongOutsidePrefix;  // stripped from the front, after the local one
    rtl::UnicodeString AreaCode;
    bool PrependAreaCode = false;    // put AreaCode in front of local numbers
    bool Demo = false;               // mask the exchange digits ("demo" switch)
};

// Strips outside-line prefixes, optionally puts the area code in front of a
// local number, and formats in the North American way:
// "abc-defg", "(abc) def-ghij", "1 (abc) def-ghij", with any further digits
// behind a blank. Texts that are not plain numbers (shorter than 7, not
// starting with a digit, holding '<', '>', 'O' or 'U') come back unchanged.
rtl::UnicodeString FormatPhoneNumber(const TPhoneNumberOptions& options, const rtl::UnicodeString& text,
                                     bool withAreaCode, bool unformatted);
