/*
 * Builds the small update window in code and turns update-state messages into text on a status
 * panel. A message sent to the window reaches Dispatch, which hands the state message to
 * ShowUpdateState and everything else to the base form. The setup path is kept apart from this and
 * is read and written only under its own lock.
 */
#include "shell/AutoUpdate.h"

#include "shell/PlaceControl.h"

#include "rtl/SysUtils.h"

using namespace vcl;
using rtl::UnicodeString;

TFrmAutoUpdate* FrmAutoUpdate = nullptr;

namespace {

// The component names here must match those given in the constructor, or the text finds no
// control.
constexpr localizer::TFormText French[] = {
    {u"", u"Caption", u"Mise à jour de Ringsift"},
    {u"LblInfo", u"Caption", u"Recherche de mises à jour..."},
};

} // namespace

TFrmAutoUpdate::TFrmAutoUpdate(rtl::TComponent* AOwner) : TForm(AOwner)
{
    SetName(u"FrmAutoUpdate");
    SetCaption(u"Ringsift Update");
    SetBorderStyle(bsToolWindow);
    SetFormStyle(fsStayOnTop);
    SetPosition(poMainFormCenter);
    SetClientWidth(320);
    SetClientHeight(72);

    LblInfo = PlaceControl<TLabel>(this, u"LblInfo", 12, 10, 296, 20);
    LblInfo->SetCaption(u"Checking for updates...");

    ProgressBar = PlaceControl<TProgressBar>(this, u"ProgressBar", 12, 36, 296, 18);
    ProgressBar->Step = 1;

    EdtStatus = PlaceControl<TEdit>(this, u"EdtStatus", 12, 60, 296, 20);
    EdtStatus->SetReadOnly(true);
    EdtStatus->SetVisible(false);

    SetSetupPath(u"");
    OnShow = rtl::MakeClosure<&TFrmAutoUpdate::FormShow>(this);
}

UnicodeString TFrmAutoUpdate::GetSetupPath()
{
    // The copy is taken while the read lock is held, so a writer cannot change the string halfway
    // through; the caller gets its own value.
    SetupPathLock.BeginRead();
    const UnicodeString path = SetupPath;
    SetupPathLock.EndRead();
    return path;
}

void TFrmAutoUpdate::SetSetupPath(const UnicodeString& Path)
{
    SetupPathLock.BeginWrite();
    SetupPath = Path;
    SetupPathLock.EndWrite();
}

void TFrmAutoUpdate::FormShow(rtl::TObject*)
{
    LblInfo->SetCaption(u"Checking for updates...");
    ProgressBar->SetPosition(0);
    // Handles waiting messages now, so the reset label and bar can be painted before the code that
    // showed the window goes on.
    Application->ProcessMessages();
}

void TFrmAutoUpdate::ShowUpdateState(TMessage& Message)
{
    // Stored before the panel is tested, so UpdateState is current even while StatusPanel is still
    // null.
    UpdateState = int(Message.WParam);
    if (!StatusPanel)
        return;
    switch (UpdateState) {
    case 1:
        StatusPanel->SetText(u"Checking for updates.");
        break;
    case 2:
        StatusPanel->SetText(u"Downloading update: " + rtl::FormatFloat(u"##0%", double(Message.LParam)));
        break;
    case 3:
        StatusPanel->SetText(u"Cannot connect to update center.");
        break;
    case 4:
        StatusPanel->SetText(u"Update download error.");
        break;
    case 5:
        StatusPanel->SetText(u"Update is ready.");
        break;
    case 6:
        StatusPanel->SetText(u"");
        break;
    default:
        break;
    }
}

void TFrmAutoUpdate::StopDownloadThread()
{
    // No code of this system starts a download worker.
}

void TFrmAutoUpdate::Dispatch(TMessage& Message)
{
    if (Message.Msg == MsgUpdateState)
        ShowUpdateState(Message);
    else
        TForm::Dispatch(Message);
}

std::span<const localizer::TFormText> TFrmAutoUpdate::FrenchTexts()
{
    return French;
}

RTL_IMPLEMENT_CLASS(TFrmAutoUpdate, "AutoUpdate")
