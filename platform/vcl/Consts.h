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
inline constexpr rtl::TResStringRec SFileNameQuote{61005, u"A file name cannot contain a double quote (\")."};
// The errors a user may meet in a box when the program misuses a window.
inline constexpr rtl::TResStringRec SCannotShowModal{61006, u"Cannot make a visible window modal"};
inline constexpr rtl::TResStringRec SCannotFocus{61007, u"Cannot focus a disabled or invisible window"};
inline constexpr rtl::TResStringRec SWindowHandleError{61008, u"Error creating window handle"};
inline constexpr rtl::TResStringRec SParentRequired{61009, u"Control '%s' has no parent window"};
// The captions of message dialogs, by their type.
inline constexpr rtl::TResStringRec SMsgDlgWarning{61010, u"Warning"};
inline constexpr rtl::TResStringRec SMsgDlgError{61011, u"Error"};
inline constexpr rtl::TResStringRec SMsgDlgInformation{61012, u"Information"};
inline constexpr rtl::TResStringRec SMsgDlgConfirm{61013, u"Confirm"};
// A file dialog's answer to a name of spaces only.
inline constexpr rtl::TResStringRec SFileNameBlank{61014, u"A file name needs more than spaces: type a name."};

} // namespace vcl
