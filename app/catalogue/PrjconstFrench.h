// The French texts of the user messages (Prjconst), for the localizer:
//
//   localizer->AddResStrings(Prjconst::FrenchResStrings());
//
// Each text keeps the blanks at its ends, its line breaks and its format
// specifiers where the English one has them, since the program joins and
// formats the texts the same way in either language.
#pragma once

#include "packs/localizer/LocalizerOnFly.h"

#include <span>

namespace Prjconst {

std::span<const localizer::TResStringText> FrenchResStrings();

} // namespace Prjconst
