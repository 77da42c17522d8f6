// Resource strings: texts the program shows, fetched by id at every use so
// that a language switch takes effect at the next use.
//
// Each string carries its string-table id and its English text. A localizer
// installs a translator that answers the id in the chosen language; without
// one (or when it has no text for the id) the English text is used.
#pragma once

#include "rtl/UString.h"

#include <functional>
#include <optional>

namespace rtl {

struct TResStringRec {
    int Identifier;
    const char16_t* Text; // the English text
};

using TResStringTranslator = std::function<std::optional<UnicodeString>(int identifier)>;

// Replaces the translator; an empty function restores English.
void SetResStringTranslator(TResStringTranslator translator);

UnicodeString LoadResString(const TResStringRec& rec);

} // namespace rtl
