// The French of the texts the platform writes itself: the message boxes'
// captions and additions, the file dialogs' refusals, the errors of a window
// misused.
#pragma once

#include "packs/localizer/LocalizerOnFly.h"

#include <span>

std::span<const localizer::TResStringText> PlatformFrenchTexts();
