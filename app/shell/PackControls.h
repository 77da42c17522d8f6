// The pack controls on the main window.
#pragma once

#include "packs/editors/DBMemo.h"
#include "packs/editors/wwDBDateTimePicker.h"
#include "packs/grid/wwDBGrid.h"
#include "packs/grid/wwDBNavigator.h"
#include "packs/playerctl/VrControls.h"
