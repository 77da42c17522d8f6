// Message dialogs, file and folder dialogs and the one modal-interaction
// service behind them and behind TCustomForm::ShowModal and MessageBoxW.
//
// The program runs with QtModalService (real Qt dialogs, the modal loop of
// a form). Tests install a service that scripts the answers, so nothing
// ever waits for a user that is not there.
#pragma once

#include "vcl/Controls.h"

#include "rtl/StringList.h"
#include "win32/MessageBox.h"

#include <memory>

namespace vcl {

class TCustomForm;
class TForm;
class TCommonDialog;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
using TMsgDlgButtons = rtl::Set<TMsgDlgBtn, mbYes, mbClose>;

inline const TMsgDlgButtons mbYesNo = TMsgDlgButtons() << mbYes << mbNo;
inline const TMsgDlgButtons mbYesNoCancel = TMsgDlgButtons() << mbYes << mbNo << mbCancel;
inline const TMsgDlgButtons mbOKCancel = TMsgDlgButtons() << mbOK << mbCancel;

struct MessageDlgRequest {
    UnicodeString Caption;
    UnicodeString Text;
    TMsgDlgType Type = mtInformation;
    TMsgDlgButtons Buttons;
};

class ModalService : public win32::ModalInteraction {
public:
    // The button chosen (mrYes...).
    virtual TModalResult messageDlg(const MessageDlgRequest& request) = 0;
    // Shows the form modally; returns its ModalResult.
    virtual TModalResult showModal(TCustomForm* form) = 0;
    // Runs a file or folder dialog; true when the user chose.
    virtual bool executeDialog(TCommonDialog* dialog) = 0;
};

// Installs the service (also as MessageBoxW's) and returns the previous one;
// null puts back the default. The service is not owned. A message box or
// beep asked for on another thread runs on the main thread while the asking
// thread waits.
ModalService* SetModalService(ModalService* service);
ModalService* GetModalService();

// The real dialogs of Qt.
class QtModalService : public ModalService {
public:
    int messageBox(const win32::MessageBoxRequest& request) override;
    void beep(win32::UINT type) override;
    TModalResult messageDlg(const MessageDlgRequest& request) override;
    TModalResult showModal(TCustomForm* form) override;
    bool executeDialog(TCommonDialog* dialog) override;
};

TModalResult MessageDlg(const UnicodeString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);

// A message dialog as a form of its own: the type's icon (a TImage named
// "Image", none for mtCustom), the text in a TLabel named "Message", and a
// TButton per button named after it ("Yes", "OK", "NoToAll"...) with its
// ModalResult; OK (else Yes) is the default button, Cancel (else No, else
// OK) the cancel button. The caller owns the form and shows it with
// ShowModal.
TForm* CreateMessageDialog(const UnicodeString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
void ShowMessage(const UnicodeString& Msg);

class TCommonDialog : public TComponent {
    RTL_CLASS(TCommonDialog, TComponent)
public:
    using TComponent::TComponent;
    // Runs the dialog through the modal service.
    bool Execute();
    UnicodeString Title;
};

enum TOpenOption { ofOverwritePrompt, ofAllowMultiSelect, ofPathMustExist, ofFileMustExist, ofNoChangeDir, ofEnableSizing };
using TOpenOptions = rtl::Set<TOpenOption, ofOverwritePrompt, ofEnableSizing>;

class TOpenDialog : public TCommonDialog {
    RTL_CLASS(TOpenDialog, TCommonDialog)
public:
    explicit TOpenDialog(TComponent* AOwner);
    ~TOpenDialog() override;

    // The chosen file; the first of Files.
    UnicodeString FileName;
    // "Text files (*.txt)|*.txt|All files (*.*)|*.*"
    UnicodeString Filter;
    // 1-based, as the VCL counts.
    int FilterIndex = 1;
    UnicodeString InitialDir;
    // Given to a typed name without an extension; "csv", ".csv" and "*.csv"
    // all give "name.csv".
    UnicodeString DefaultExt;
    TOpenOptions Options;
    rtl::TStrings* Files() const { return files_.get(); }
    // Whether this is a save dialog.
    virtual bool ForSaving() const { return false; }

private:
    std::unique_ptr<rtl::TStringList> files_;
};

class TSaveDialog : public TOpenDialog {
    RTL_CLASS(TSaveDialog, TOpenDialog)
public:
    using TOpenDialog::TOpenDialog;
    bool ForSaving() const override { return true; }
};

// The folder browser: Title above, Folder the start and the choice.
class TFolderDialog : public TCommonDialog {
    RTL_CLASS(TFolderDialog, TCommonDialog)
public:
    using TCommonDialog::TCommonDialog;
    UnicodeString Folder;
};

} // namespace vcl

RTL_ENUM_TYPEINFO(vcl::TMsgDlgType, "Dialogs", mtWarning, mtError, mtInformation, mtConfirmation, mtCustom)
RTL_ENUM_TYPEINFO(vcl::TMsgDlgBtn, "Dialogs", mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll,
                  mbNoToAll, mbYesToAll, mbHelp, mbClose)
