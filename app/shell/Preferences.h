// TFrmPreferences: the recordings folder and the options the other windows
// read. Its controls are the settings themselves: the main window asks them
// through TPreferencesWindow, and the settings store saves and loads them.
// Made once by the deferred start-up, then shown modally by "P&references"
// and by the first-run choice of a recordings folder.
#pragma once

#include "shell/ShellServices.h"

#include "packs/editors/cxMRUEdit.h"
#include "packs/editors/wwDBEdit.h"
#include "packs/localizer/LocalizerOnFly.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <memory>
#include <span>

class TFrmMain;

class TFrmPreferences : public vcl::TForm, public TPreferencesWindow {
    RTL_CLASS(TFrmPreferences, vcl::TForm)
public:
    // main: the window whose lines and reachability test the folder checks use.
    TFrmPreferences(rtl::TComponent* AOwner, TFrmMain* main);
    ~TFrmPreferences() override;

    vcl::TLabel* LblRecordingsFolder;
    editors::TcxMRUEdit* MruRecordingDirectory;
    vcl::TSpeedButton* SpeedButton1;
    vcl::TRadioGroup* RgpCopiedFileNames;
    vcl::TRadioGroup* RgpEmailedFileNames;
    vcl::TCheckBox* CbxOpenFolderAfterCopying;
    vcl::TCheckBox* CbxUseStandardSelect;
    vcl::TGroupBox* GbxFieldDisplay;
    vcl::TCheckBox* CbxShowNotes;
    vcl::TCheckBox* CbxHideFileName;
    vcl::TCheckBox* CbxShowCallDirection;
    vcl::TCheckBox* CbxUseDirectoryForChannelName;
    vcl::TGroupBox* GbxPhoneNumberFormat;
    vcl::TCheckBox* CbxFormatPhoneNumbers;
    vcl::TLabel* LblAreaCode;
    editors::TwwDBEdit* EdtAreaCode;
    vcl::TCheckBox* CbxPrependAreaCode;
    vcl::TLabel* LblNumbersCaption;
    vcl::TLabel* LblLocalOutside;
    editors::TwwDBEdit* EdtLocalOutside;
    vcl::TLabel* LblLongOutside;
    editors::TwwDBEdit* EdtLongOutside;
    vcl::TCheckBox* CbxBigDisplayPanel;
    vcl::TLabel* LblAudioEditor;
    vcl::TEdit* EdtAudioEditor;
    vcl::TSpeedButton* BtnSelectFile;
    vcl::TCheckBox* CbxAutoRefresh;
    vcl::TSpinEdit* SedAutoRefresh;
    vcl::TCheckBox* CbxShowAllAudioDevices;
    vcl::TGroupBox* GbxGuardToneFilter;
    vcl::TLabel* LblFrequencyNotch;
    vcl::TLabel* LblLow;
    vcl::TLabel* LblHigh;
    vcl::TLabel* LblDefaults;
    editors::TwwDBEdit* EdtFreqLow;
    editors::TwwDBEdit* EdtFreqHigh;
    vcl::TCheckBox* CbxCheckForUpdates;
    vcl::TButton* BtnOk;
    vcl::TButton* BtnCancel;
    vcl::TTimer* Timer1;
    vcl::TOpenDialog* DlgOpenEditor;
    vcl::TFolderDialog* DlgBrowseFolder;

    // Set for one showing: the folder browser opens by itself, then OK.
    bool FirstRunMode = false;

    // --- TPreferencesWindow ----------------------------------------------------
    void Hide() override { vcl::TForm::Hide(); }
    rtl::UnicodeString RecordingFolder() const override;
    void SetRecordingFolder(const rtl::UnicodeString& folder) override;
    rtl::TStrings* FolderList() override;
    bool ShowNotes() const override;
    bool UseDirectoryForChannelName() const override;
    TPhoneNumberOptions NumberOptions() const override;
    void SetNumberOptions(const TPhoneNumberOptions& options) override;
    bool ShowCallDirection() const override;
    bool UseStandardSelect() const override;
    bool ShowFileName() const override;
    bool AutoRefresh() const override;
    bool BigDisplayPanel() const override;
    rtl::UnicodeString AudioEditor() const override;
    TCopyOptions CopyOptions() const override;
    void SetCopyOptions(const TCopyOptions& options) override;
    void SetAudioEditor(const rtl::UnicodeString& path) override;
    bool Edit(TFrmMain& main) override;
    bool SelectRecordingFolder(TFrmMain& main) override;
    void ApplySettings(TFrmMain& main) override;

    // The folder browser; a chosen folder with lines becomes the recordings
    // folder, one without is refused with a beep and a message.
    void BrowseForRecordingsFolder();

    // Places the controls by the widths of the texts shown (the language's,
    // in the platform's font): every text whole, nothing covered.
    void LayOutTexts();
    // The refresh minutes in the blank stretch of their box's caption.
    void PlaceAutoRefreshMinutes();

    // Events.
    void FormShow(rtl::TObject* Sender);
    void FormActivate(rtl::TObject* Sender);
    void FormCloseQuery(rtl::TObject* Sender, bool& CanClose);
    void CbxFormatPhoneNumbersClick(rtl::TObject* Sender);
    void CbxAutoRefreshClick(rtl::TObject* Sender);
    void Timer1Timer(rtl::TObject* Sender);
    void cxMRUEdit1PropertiesButtonClick(rtl::TObject* Sender, int AButtonIndex);
    void MruRecordingDirectoryPropertiesValidate(rtl::TObject* Sender, rtl::Variant& DisplayValue,
                                                 rtl::UnicodeString& ErrorText, bool& Error);
    void BtnSelectFileClick(rtl::TObject* Sender);
    void SpeedButton1Click(rtl::TObject* Sender);
    void UpdatePhoneNumberControls();

    static std::span<const localizer::TFormText> FrenchTexts();

private:
    TFrmMain* main_;
};

// The recordings folder and the settings pushed into the main window, as
// after the preferences dialog.
void ApplySettings(TFrmMain& main);
// The preferences dialog in first-run mode.
void SelectRecordingFolder(TFrmMain& main);
// "Program Files" as the machine's registry names it; empty when unknown.
rtl::UnicodeString GetProgramFilesFolder();

// The program's preferences window (null until the deferred start-up).
extern TFrmPreferences* FrmPreferences;

std::unique_ptr<TPreferencesWindow> MakePreferencesWindow(TFrmMain* main);
