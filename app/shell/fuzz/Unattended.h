// What the fuzz targets that start Qt share, each including this once: no
// dialog waits for a user, and fontconfig's cache, which Qt never frees and
// is nothing of ours, is no leak finding.
#pragma once

#include "vcl/Dialogs.h"
#include "win32/MessageBox.h"

// Every message is answered OK, every file dialog and modal form cancelled.
class Answers : public vcl::ModalService {
public:
    int messageBox(const win32::MessageBoxRequest&) override { return win32::IDOK; }
    void beep(win32::UINT) override {}
    vcl::TModalResult messageDlg(const vcl::MessageDlgRequest&) override { return vcl::mrOk; }
    vcl::TModalResult showModal(vcl::TCustomForm*) override { return vcl::mrCancel; }
    bool executeDialog(vcl::TCommonDialog*) override { return false; }
};

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
