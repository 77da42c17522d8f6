/*
 * Shows a folder dialog as an action's work and publishes the action's properties by name. Execute
 * hands over to OnExecute when it is set; otherwise the dialog's outcome lands in Folder and in
 * one of two events.
 */
#include "vcl/StdActns.h"

#include "vcl/Dialogs.h"
#include "vcl/Menus.h"

namespace vcl {

bool TBrowseForFolder::Execute()
{
    if (OnExecute)
        return TCustomAction::Execute();
    // Runs before Enabled is read, so the test sees the state Update leaves.
    Update();
    if (!Enabled())
        return false;
    if (BeforeExecute)
        BeforeExecute(this);
    TFolderDialog dialog(nullptr);
    dialog.Title = StripHotkey(DialogCaption);
    dialog.Folder = Folder;
    if (dialog.Execute()) {
        Folder = dialog.Folder;
        if (OnAccept)
            OnAccept(this);
    } else if (OnCancel) {
        OnCancel(this);
    }
    // True means the action ran, even when the dialog was cancelled.
    return true;
}

RTL_PUBLISHED(TBrowseForFolder, "StdActns")
{
    p.Property("Folder", &TBrowseForFolder::Folder, &TBrowseForFolder::Folder);
    p.Property("DialogCaption", &TBrowseForFolder::DialogCaption, &TBrowseForFolder::DialogCaption);
    p.Property("BeforeExecute", &TBrowseForFolder::BeforeExecute, &TBrowseForFolder::BeforeExecute);
    p.Property("OnAccept", &TBrowseForFolder::OnAccept, &TBrowseForFolder::OnAccept);
    p.Property("OnCancel", &TBrowseForFolder::OnCancel, &TBrowseForFolder::OnCancel);
}

} // namespace vcl
