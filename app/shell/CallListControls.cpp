/*
 * Derives which commands are offered purely from the given counts, keeping no state, so it can be
 * called again after any change. File commands need a selected or checked row, while playing needs
 * a listed row and an audio device.
 */
#include "shell/CallListControls.h"

#include "rtl/SysUtils.h"

TCallListCommands CallListCommands(const TCallListCounts& counts)
{
    const bool listed = counts.ListedRows != 0;
    const bool picked = counts.SelectedRows != 0 || counts.CheckedRows != 0;
    TCallListCommands commands;
    commands.OutputDeviceChoice = counts.AudioDevices > 1;
    commands.ListCommands = listed;
    commands.UnselectAll = counts.SelectedRows != 0;
    commands.UncheckAll = counts.CheckedRows != 0;
    commands.FileCommands = picked;
    commands.BurnCD = picked && counts.CDRecorderPresent;
    commands.PlayerButtons = listed;
    commands.Play = listed && counts.AudioDevices != 0;
    commands.EditFile = listed && counts.AudioEditorSet;
    commands.RecordCountText = u"(" + rtl::IntToStr(counts.ListedRows) + u" records)";
    return commands;
}
