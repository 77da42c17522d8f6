// TFrmAutoUpdate: the update window and the update state shown in the main
// window's status bar.
//
// This system never checks for, downloads or runs an update: nothing sends
// MsgUpdateState and no download worker exists, so the window is never
// shown and the state stays 0. The message is still handled, so a state
// sent to the window's handle shows its text in StatusPanel.
#pragma once

#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/SyncObjs.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <span>

// WParam: the state (1 checking, 2 downloading, 3 no connection, 4 download
// error, 5 ready, 6 none); LParam: the percentage downloaded in state 2.
constexpr unsigned MsgUpdateState = 0x10FAA;

class TFrmAutoUpdate : public vcl::TForm {
    RTL_CLASS(TFrmAutoUpdate, vcl::TForm)
public:
    explicit TFrmAutoUpdate(rtl::TComponent* AOwner);

    vcl::TLabel* LblInfo;
    vcl::TProgressBar* ProgressBar;
    vcl::TEdit* EdtStatus;

    // The last state received; 0 until then.
    int UpdateState = 0;
    // The main window's second status panel, set by the deferred start-up.
    vcl::TStatusPanel* StatusPanel = nullptr;

    rtl::UnicodeString GetSetupPath();
    void SetSetupPath(const rtl::UnicodeString& Path);

    void FormShow(rtl::TObject* Sender);
    // Keeps the state and shows its text in StatusPanel (when set); states
    // outside 1..6 leave the panel as it is.
    void ShowUpdateState(vcl::TMessage& Message);
    // Called when the main window closes; there is no download to stop.
    void StopDownloadThread();

    void Dispatch(vcl::TMessage& Message) override;

    static std::span<const localizer::TFormText> FrenchTexts();

private:
    rtl::TMultiReadExclusiveWriteSynchronizer SetupPathLock;
    rtl::UnicodeString SetupPath;
};

extern TFrmAutoUpdate* FrmAutoUpdate;
