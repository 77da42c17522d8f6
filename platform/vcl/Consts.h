// The texts the platform writes itself, as resource strings: a localizer
// gives them in the program's language by their ids.
#pragma once

#include "rtl/ResString.h"

namespace vcl {

// The line that ends a message cut to fit the screen.
inline constexpr rtl::TResStringRec SMsgMoreLine{61000, u"\u2026 and 1 more line"};
inline constexpr rtl::TResStringRec SMsgMoreLines{61001, u"\u2026 and %d more lines"};
// The button of a message box that shows or hides the whole text.
inline constexpr rtl::TResStringRec SMsgShowDetails{61002, u"Show Details..."};
inline constexpr rtl::TResStringRec SMsgHideDetails{61003, u"Hide Details..."};
// A file dialog's answer to a name no folder can hold.
inline constexpr rtl::TResStringRec SFileNameTooLong{61004,
                                                     u"The file name is too long: a name holds at most 255 bytes."};
// A file dialog's answer to a name of spaces only.
inline constexpr rtl::TResStringRec SFileNameBlank{61005, u"A file name needs more than spaces: type a name."};

} // namespace vcl
