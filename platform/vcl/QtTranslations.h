// Qt's own texts (the file dialogs' labels, buttons and columns, the
// message boxes' buttons) in the program's language, from the translations
// Qt keeps in its translations folder (Debian's qt6-translations-l10n).
#pragma once

#include "rtl/UString.h"

namespace vcl {

// Qt speaks the language from now on: "fr" loads Qt's French, "" or "en"
// drops what was loaded, so Qt is English again. Chosen before the
// application exists, the language is loaded when TApplication::Initialize
// makes it. Where Qt has no translation for the language, its texts stay
// English.
void UseQtLanguage(const rtl::UnicodeString& language);

// Called by TApplication::Initialize once Qt's application exists.
void ApplyQtLanguage();

} // namespace vcl
