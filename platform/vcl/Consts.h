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

} // namespace vcl
