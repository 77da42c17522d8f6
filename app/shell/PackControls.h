// The pack controls on the main window. Their headers define accessors to
// the Qt widgets inline, so those widget classes must be complete first.
#pragma once

#include <QDateTimeEdit>
#include <QTableView>

#include "packs/editors/DBMemo.h"
#include "packs/editors/wwDBDateTimePicker.h"
#include "packs/grid/wwDBGrid.h"
#include "packs/grid/wwDBNavigator.h"
#include "packs/playerctl/VrControls.h"
