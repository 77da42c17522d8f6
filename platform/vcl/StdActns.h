// Standard actions.
#pragma once

#include "vcl/ActnList.h"

namespace vcl {

// Asks for a folder when executed: BeforeExecute, then the folder dialog
// titled DialogCaption and opened at Folder; a chosen folder goes into
// Folder and fires OnAccept, a cancelled dialog fires OnCancel. An
// OnExecute handler, when set, runs instead of the dialog.
class TBrowseForFolder : public TCustomAction {
    RTL_CLASS(TBrowseForFolder, TCustomAction)
public:
    using TCustomAction::TCustomAction;
    bool Execute() override;

    UnicodeString Folder;
    UnicodeString DialogCaption;
    TNotifyEvent BeforeExecute;
    TNotifyEvent OnAccept;
    TNotifyEvent OnCancel;
};

} // namespace vcl
