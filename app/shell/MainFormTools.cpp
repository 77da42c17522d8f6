// The list commands that hand recordings on: copy to a folder, mail, CD
// burning and export, and the external programs that open the current
// recording. Mail and CD burning copy through the same loop as the copy
// command, into a private folder or the CD staging folder.
#include "shell/MainForm.h"

#include "shell/AppendTimestamp.h"

#include "shell/CopyNames.h"
#include "shell/ExportForm.h"
#include "shell/FileHelpers.h"
#include "shell/Hourglass.h"
#include "shell/Status.h"
#include "shell/UrlOpener.h"
#include "shell/WhichFiles.h"

#include "catalogue/Prjconst.h"

#include "foundation/Krufileutils.h"
#include "packs/grid/GridExport.h"
#include "packs/grid/wwDBGrid.h"
#include "packs/localizer/LocalizerOnFly.h"
#include "packs/mail/Mapi.h"
#include "rtl/SearchRec.h"
#include "rtl/SysUtils.h"
#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/RuntimeFolder.h"
#include "win32/ShellFolders.h"

#include <set>

using namespace vcl;
using rtl::UnicodeString;

// One recording to copy: what the names are made of.
struct TFrmMain::TCopyRow {
    UnicodeString FullPath;
    rtl::TDateTime TimeStamp = 0;
    UnicodeString Line;
};

// What a copy loop did: per row its target, empty when it was not copied,
// and the reasons of the rows not copied.
struct TFrmMain::TCopyRun {
    std::vector<UnicodeString> Targets;
    std::vector<UnicodeString> Failures;
};

// The private folders of mailed copies, with the files written into them.
class TFrmMain::TMailFolders {
public:
    ~TMailFolders() { RemoveAll(); }
    void Keep(const UnicodeString& folder, std::vector<UnicodeString> files) { folders_.emplace_back(folder, files); }
    void RemoveAll()
    {
        for (const auto& [folder, files] : folders_)
            remove(folder, files);
        folders_.clear();
    }
    static void remove(const UnicodeString& folder, const std::vector<UnicodeString>& files)
    {
        for (const UnicodeString& file : files)
            DeleteRegularFile(file);
        win32::RemoveDirectoryW(folder.c_str());
    }

private:
    std::vector<std::pair<UnicodeString, std::vector<UnicodeString>>> folders_;
};

namespace {

constexpr const char16_t* MailFolderPrefix = u"ringsift-mail-";
// A mail client has long read its attachments by then.
constexpr int64_t StaleMailFolderSeconds = 24 * 60 * 60;

void errorBox(const UnicodeString& text)
{
    Application->MessageBox(text, Application->Title(), win32::MB_OK | win32::MB_ICONERROR);
}

// The desktop's opener says why it opened nothing on its error output
// only, which the user never sees.
void reportNotOpened(const UnicodeString& name)
{
    const bool french = Localizer && Localizer->Language() == localizer::lgFrench;
    errorBox((french ? u"Aucun programme n'a pu ouvrir :\n" : u"No program could open:\n") + name);
}

// The mail client's answers, in the language shown.
struct TMailResult {
    mail::ULONG Code;
    const char16_t* English;
    const char16_t* French;
};
constexpr TMailResult MailResults[] = {
    {1, u"The user canceled one of the dialog boxes. No message was sent.",
     u"L'utilisateur a annulé l'une des boîtes de dialogue. Aucun message n'a été envoyé."},
    {2, u"One or more unspecified errors occurred. No message was sent.",
     u"Une ou plusieurs erreurs non précisées se sont produites. Aucun message n'a été envoyé."},
    {3,
     u"There was no default logon, and the user failed to log on successfully when the logon dialog box was "
     u"displayed. No message was sent.",
     u"Il n'y avait pas de connexion par défaut, et l'utilisateur n'a pas pu se connecter dans la boîte de "
     u"connexion. Aucun message n'a été envoyé."},
    {5, u"There was insufficient memory to proceed. No message was sent.",
     u"La mémoire était insuffisante pour continuer. Aucun message n'a été envoyé."},
    {9, u"There were too many file attachments. No message was sent.",
     u"Il y avait trop de pièces jointes. Aucun message n'a été envoyé."},
    {10, u"There were too many recipients. No message was sent.",
     u"Il y avait trop de destinataires. Aucun message n'a été envoyé."},
    {11, u"The specified attachment was not found. No message was sent.",
     u"La pièce jointe indiquée est introuvable. Aucun message n'a été envoyé."},
    {12, u"The specified attachment could not be opened. No message was sent.",
     u"La pièce jointe indiquée n'a pas pu être ouverte. Aucun message n'a été envoyé."},
    {14, u"A recipient did not appear in the address list. No message was sent.",
     u"Un destinataire ne figurait pas dans la liste d'adresses. Aucun message n'a été envoyé."},
    {15, u"The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No message was sent.",
     u"Le type d'un destinataire n'était ni MAPI_TO, ni MAPI_CC, ni MAPI_BCC. Aucun message n'a été envoyé."},
    {18, u"The text in the message was too large. No message was sent.",
     u"Le texte du message était trop long. Aucun message n'a été envoyé."},
    {21,
     u"A recipient matched more than one of the recipient descriptor structures and MAPI_DIALOG was not set. No "
     u"message was sent.",
     u"Un destinataire correspondait à plusieurs des structures de description de destinataire et MAPI_DIALOG "
     u"n'était pas indiqué. Aucun message n'a été envoyé."},
    {25, u"One or more recipients were invalid or did not resolve to any address.",
     u"Un ou plusieurs destinataires n'étaient pas valides ou ne correspondaient à aucune adresse."},
};

UnicodeString mailResultText(mail::ULONG code, bool french)
{
    for (const TMailResult& result : MailResults)
        if (result.Code == code)
            return french ? result.French : result.English;
    return (french ? u"Erreur inconnue. Code renvoyé : " : u"Unknown fault. Error Returned: ") +
           rtl::IntToStr(int(code));
}

// A path the mail client's hand-off can carry as it is.
bool mailSafePath(const UnicodeString& path)
{
    return path.Pos(u"'") == 0 && path.Pos(u",") == 0;
}

// The Check column stays out of an export, and comes back even when the
// export fails.
class CheckColumnHidden {
public:
    explicit CheckColumnHidden(memtable::TField* check) : check_(check), visible_(check->Visible())
    {
        check_->SetVisible(false);
    }
    ~CheckColumnHidden() { check_->SetVisible(visible_); }
    CheckColumnHidden(const CheckColumnHidden&) = delete;
    CheckColumnHidden& operator=(const CheckColumnHidden&) = delete;

private:
    memtable::TField* check_;
    bool visible_;
};

} // namespace

void TFrmMain::wireTools()
{
    mailFolders_ = std::make_shared<TMailFolders>();
    // What a killed session left for its mail client.
    win32::RemoveStalePrivateTempFolders(MailFolderPrefix, StaleMailFolderSeconds);
    ActListCopySelectedFiles->DialogCaption = u"&Copy Selected Files...";
    ActListCopySelectedFiles->SetHint(u"Copy files to another location");
    ActListCopySelectedFiles->OnExecute = rtl::MakeClosure<&TFrmMain::ActListCopySelectedFilesExecute>(this);
    ActListEmailFiles->OnExecute = rtl::MakeClosure<&TFrmMain::ActListEmailFilesExecute>(this);
    ActEmailCurrentFile->OnExecute = rtl::MakeClosure<&TFrmMain::ActEmailCurrentFileExecute>(this);
    ActBurnCD->OnExecute = rtl::MakeClosure<&TFrmMain::ActBurnCDExecute>(this);
    ActListExport->OnExecute = rtl::MakeClosure<&TFrmMain::ActListExportExecute>(this);
    ActTimestampAppend->OnExecute = rtl::MakeClosure<&TFrmMain::ActTimestampAppendExecute>(this);
    ActEditEditFile->OnExecute = rtl::MakeClosure<&TFrmMain::ActEditEditFileExecute>(this);
    ActEditExplore->OnExecute = rtl::MakeClosure<&TFrmMain::ActEditExploreExecute>(this);
    ActPlayWithMediaPlayer->OnExecute = rtl::MakeClosure<&TFrmMain::ActPlayWithMediaPlayerExecute>(this);
    SetOpenFailedHandler(reportNotOpened);
}

// ---------------------------------------------------------------------------
// The checked-or-selected choice

int32_t TFrmMain::ChooseCheckedOrSelected(TRowsCommand command)
{
    const bool checked = MTblCallChecked->RecordCount() > 0;
    const bool selected = !GrdCalls->SelectedList().empty();
    if (checked != selected) {
        WhichFilesChoice = checked ? UseCheckedRows : UseSelectedRows;
    } else if (!checked) {
        WhichFilesChoice = UseSelectedRows;
        if (command == TRowsCommand::Copy || command == TRowsCommand::Concatenate) {
            ShowMessage(rtl::LoadResString(command == TRowsCommand::Copy ? Prjconst::_SNothingSelectedOrCheckedToC
                                                                          : Prjconst::_SNoRecordingsAreSelectedOrCh));
            WhichFilesChoice = UseNoRows;
        }
    } else if (command != TRowsCommand::Mail && CheckedMatchesSelected()) {
        WhichFilesChoice = UseSelectedRows;
    } else {
        std::unique_ptr<TFrmWhichFiles> own;
        TFrmWhichFiles* dialog = FrmWhichFiles;
        if (!dialog) {
            own = std::make_unique<TFrmWhichFiles>(nullptr);
            dialog = own.get();
        }
        const TModalResult answer = dialog->ShowModal();
        WhichFilesChoice = answer == UseCheckedRows || answer == UseSelectedRows ? answer : UseNoRows;
    }
    return WhichFilesChoice;
}

// The rows of the choice: the checked ones in their order, or the selected
// ones in the grid's order.
std::vector<TFrmMain::TCopyRow> TFrmMain::chosenRows()
{
    std::vector<TCopyRow> rows;
    auto add = [&rows](memtable::TkbmMemTable& table) {
        rows.push_back({table.FieldByName(u"FullPath")->AsString(), table.FieldByName(u"TimeStamp")->AsDateTime(),
                        table.FieldByName(u"Line")->AsString()});
    };
    if (WhichFilesChoice == UseCheckedRows) {
        for (MTblCallChecked->First(); !MTblCallChecked->Eof(); MTblCallChecked->Next())
            add(*MTblCallChecked);
    } else if (WhichFilesChoice == UseSelectedRows) {
        for (const memtable::TBookmark& bookmark : GrdCalls->SelectedInGridOrder()) {
            if (!MTblCallShadow->BookmarkValid(bookmark))
                continue;
            MTblCallShadow->GotoBookmark(bookmark);
            add(*MTblCallShadow);
        }
    }
    return rows;
}

std::vector<TFrmMain::TCopyRow> TFrmMain::currentRow()
{
    if (MTblCall->RecordCount() == 0)
        return {};
    return {{MTblCall->FieldByName(u"FullPath")->AsString(), MTblCall->FieldByName(u"TimeStamp")->AsDateTime(),
             MTblCall->FieldByName(u"Line")->AsString()}};
}

// ---------------------------------------------------------------------------
// Copy

// Copies the rows into the folder under the naming rule, each line shown in
// the status window. A target this run already wrote is not overwritten
// (two recordings of one name from different lines or days under rule 0):
// that row counts as not copied. The copies are made durable together,
// one disk flush for the lot rather than one per file. Copies are never
// read-only: each gets its mode through its own descriptor before its move,
// as nothing set by name afterwards could be sure to reach it.
TFrmMain::TCopyRun TFrmMain::copyRows(const std::vector<TCopyRow>& rows, const UnicodeString& folder, int naming,
                                      bool forMail)
{
    if (FrmStatus) {
        FrmStatus->MmoStatus->Lines()->Clear();
        FrmStatus->Show();
    }
    std::vector<UnicodeString> targets(rows.size());
    std::vector<UnicodeString> failures(rows.size());
    std::set<UnicodeString> written;
    // A copy is its user's, whatever rights the recording had.
    win32::CopyBatch batch(win32::CopyBatch::Mode::NewFile);
    for (size_t i = 0; i < rows.size(); ++i) {
        const TCopyRow& row = rows[i];
        targets[i] = CopyTargetPath(folder, row.FullPath, row.TimeStamp, row.Line, TCopyNaming(naming),
                                    forMail ? TCopyPurpose::Mail : TCopyPurpose::Copy);
        if (FrmStatus)
            FrmStatus->MmoStatus->Lines()->Add(rtl::LoadResString(Prjconst::_SCopying) + row.FullPath + u" -> " +
                                               targets[i]);
        Application->ProcessMessages();
        if (written.count(targets[i]))
            failures[i] = toolText(TToolText::NameTaken);
        else if (batch.Add(row.FullPath.c_str(), targets[i].c_str(), win32::FALSE))
            written.insert(targets[i]);
    }
    // One result per row given to the batch, in order.
    const std::vector<win32::DWORD> results = batch.Commit();
    TCopyRun run;
    for (size_t i = 0, added = 0; i < rows.size(); ++i) {
        if (failures[i].IsEmpty()) {
            const win32::DWORD result = results[added++];
            if (result != win32::ERROR_SUCCESS)
                failures[i] = rtl::SysErrorMessage(result);
        }
        if (failures[i].IsEmpty()) {
            run.Targets.push_back(targets[i]);
        } else {
            run.Targets.emplace_back();
            run.Failures.push_back(rows[i].FullPath + u" -> " + targets[i] + u": " + failures[i]);
        }
    }
    if (FrmStatus)
        FrmStatus->Hide();
    return run;
}

// A link in the recordings folder may point anywhere (at the user's own
// keys): only what it points at inside the folder is handed on.
std::vector<TFrmMain::TCopyRow> TFrmMain::rowsToHandOn(std::vector<TCopyRow> rows,
                                                       std::vector<UnicodeString>& refused) const
{
    const UnicodeString folder = RecordingFolder();
    std::erase_if(rows, [&](const TCopyRow& row) {
        if (!LinksOutOf(row.FullPath, folder))
            return false;
        refused.push_back(row.FullPath + toolText(TToolText::LinkNotCopied));
        return true;
    });
    return rows;
}

void TFrmMain::reportFailedCopies(const TCopyRun& run)
{
    if (run.Failures.empty())
        return;
    UnicodeString text = toolText(TToolText::NotCopied);
    for (const UnicodeString& failure : run.Failures)
        text += u"\n" + failure;
    errorBox(text);
}

// The copy of the chosen rows into the folder under the copy naming rule,
// then the folder opened when the preferences ask for it. Returns what was
// copied.
TFrmMain::TCopyRun TFrmMain::copyIntoFolder(const UnicodeString& folder)
{
    TGeneral_RAII_HourGlass hourGlass;
    const TCopyOptions options = Preferences ? Preferences->CopyOptions() : TCopyOptions();
    std::vector<UnicodeString> refused;
    TCopyRun run = copyRows(rowsToHandOn(chosenRows(), refused), folder, options.CopiedFileNames, false);
    run.Failures.insert(run.Failures.begin(), refused.begin(), refused.end());
    reportFailedCopies(run);
    if (options.OpenFolderAfterCopying && !OpenUrl(folder))
        errorBox(toolText(TToolText::CannotShow) + folder);
    return run;
}

// The choice comes before the folder dialog, and a cancelled choice shows
// none, so the action runs its dialog here.
void TFrmMain::ActListCopySelectedFilesExecute(rtl::TObject* Sender)
{
    ActListCopySelectedFilesBeforeExecute(Sender);
    if (WhichFilesChoice == UseNoRows)
        return;
    TFolderDialog dialog(nullptr);
    dialog.Title = StripHotkey(ActListCopySelectedFiles->DialogCaption);
    dialog.Folder = ActListCopySelectedFiles->Folder;
    if (!dialog.Execute())
        return;
    ActListCopySelectedFiles->Folder = dialog.Folder;
    ActListCopySelectedFilesAccept(Sender);
}

void TFrmMain::ActListCopySelectedFilesBeforeExecute(rtl::TObject*)
{
    ActListCopySelectedFiles->Folder = CopyToFolder;
    ChooseCheckedOrSelected(TRowsCommand::Copy);
}

void TFrmMain::ActListCopySelectedFilesAccept(rtl::TObject*)
{
    CopyToFolder = ActListCopySelectedFiles->Folder;
    copyIntoFolder(CopyToFolder);
}

// ---------------------------------------------------------------------------
// Mail

void TFrmMain::ActListEmailFilesExecute(rtl::TObject*)
{
    EmailRecordings(true);
}

void TFrmMain::ActEmailCurrentFileExecute(rtl::TObject*)
{
    EmailRecordings(false);
}

// The copies go into a new private folder. Rules 1 and 2 attach the copies;
// rule 0 the recording itself, unless its path holds what the mail
// client's hand-off cannot carry (''' or ','): then its copy.
void TFrmMain::EmailRecordings(bool allChosen)
{
    TGeneral_RAII_HourGlass hourGlass;
    if (allChosen && ChooseCheckedOrSelected(TRowsCommand::Mail) == UseNoRows)
        return;
    std::vector<UnicodeString> refused;
    const std::vector<TCopyRow> rows = rowsToHandOn(allChosen ? chosenRows() : currentRow(), refused);
    const UnicodeString folder = win32::CreatePrivateTempFolder(MailFolderPrefix);
    if (folder.IsEmpty()) {
        errorBox(rtl::SysErrorMessage(win32::GetLastError()));
        return;
    }
    const int naming = Preferences ? Preferences->CopyOptions().EmailedFileNames : cnAppendDateAndLine;
    // Only what is attached is copied.
    std::vector<bool> attachOriginal(rows.size());
    std::vector<TCopyRow> toCopy;
    for (size_t i = 0; i < rows.size(); ++i) {
        attachOriginal[i] = naming == cnNoChange && mailSafePath(rows[i].FullPath);
        if (!attachOriginal[i])
            toCopy.push_back(rows[i]);
    }
    TCopyRun run = toCopy.empty() ? TCopyRun() : copyRows(toCopy, folder, naming, true);
    run.Failures.insert(run.Failures.begin(), refused.begin(), refused.end());
    reportFailedCopies(run);

    std::vector<std::string> paths;
    std::vector<UnicodeString> copies;
    for (size_t i = 0, copied = 0; i < rows.size(); ++i) {
        if (attachOriginal[i]) {
            paths.push_back(win32::PathToNative(rows[i].FullPath.c_str()));
            continue;
        }
        const UnicodeString& copy = run.Targets[copied++];
        if (!copy.IsEmpty()) {
            copies.push_back(copy);
            paths.push_back(win32::PathToNative(copy.c_str()));
        }
    }
    std::vector<mail::MapiFileDesc> files;
    for (std::string& path : paths)
        files.push_back({0, 0, mail::ULONG(-1), path.data(), nullptr, nullptr});
    mail::MapiMessage message{};
    message.nFileCount = mail::ULONG(files.size());
    message.lpFiles = files.data();
    const mail::ULONG result = mail::MAPISendMail(
        0, 0, &message, mail::MAPI_LOGON_UI | mail::MAPI_NEW_SESSION | mail::MAPI_DIALOG, 0);
    if (result == mail::SUCCESS_SUCCESS) {
        mailFolders_->Keep(folder, copies);
    } else {
        TMailFolders::remove(folder, copies);
        Application->MessageBox(mailResultText(result, FrenchShown()), Application->Title(), win32::MB_OK);
    }
    Application->BringToFront();
}

void TFrmMain::removeMailFolders()
{
    mailFolders_->RemoveAll();
}

// ---------------------------------------------------------------------------
// CD burning

// Only this burn's copies go onto the disc: the burn starts from an empty
// staging folder and a burn that did not write takes its copies out again.
// Without a recorder nothing is copied.
void TFrmMain::ActBurnCDExecute(rtl::TObject*)
{
    if (ChooseCheckedOrSelected(TRowsCommand::BurnCD) == UseNoRows)
        return;
    if (!CDRecorder->RecordableDrivePresent()) {
        ShowMessage(toolText(TToolText::NoRecorder));
        return;
    }
    if (CDStagingFolder.IsEmpty()) {
        ShowMessage(toolText(TToolText::NoBurnFolder));
        return;
    }
    // The shell's burning folder is made on first use.
    if (!IsFolder(CDStagingFolder)) {
        win32::WCHAR made[win32::MAX_PATH];
        win32::SHGetFolderPathW(nullptr, win32::CSIDL_CDBURN_AREA | win32::CSIDL_FLAG_CREATE, nullptr, 0, made);
    }
    if (!emptyStagingFolder())
        return;
    const TCopyRun run = copyIntoFolder(CDStagingFolder);
    if (CDRecorder->Burn())
        return;
    for (const UnicodeString& copy : run.Targets)
        if (!copy.IsEmpty())
            DeleteRegularFile(copy);
    reportBurnFailure(CDRecorder->LastBurnFailure());
}

// What an earlier burn left in the staging folder (one whose program was
// killed while it wrote) would go onto this disc: it is removed first, and
// the user told what went. False, and nothing burnt, when some of it stays.
bool TFrmMain::emptyStagingFolder()
{
    std::vector<UnicodeString> left;
    rtl::TSearchRec entry;
    if (rtl::FindFirst(rtl::IncludeTrailingPathDelimiter(CDStagingFolder) + u"*", rtl::faAnyFile, entry) == 0) {
        do {
            if (entry.Name != u"." && entry.Name != u"..")
                left.push_back(entry.Name);
        } while (rtl::FindNext(entry) == 0);
        rtl::FindClose(entry);
    }
    if (left.empty())
        return true;
    const bool emptied = Nkruaf::CleanDirectory(CDStagingFolder, true, false, nullptr, nullptr);
    UnicodeString text = toolText(emptied ? TToolText::StagingEmptied : TToolText::StagingNotEmptied) + u"\n" +
                         CDStagingFolder;
    for (const UnicodeString& name : left)
        text += u"\n" + name;
    Application->MessageBox(text, toolText(TToolText::CdBurning),
                            win32::MB_OK | (emptied ? win32::MB_ICONINFORMATION : win32::MB_ICONERROR));
    return emptied;
}

// A writer that failed says why; a recorder that went since the command
// began is said as a missing one.
void TFrmMain::reportBurnFailure(const cdburn::BurnFailure& failure)
{
    if (!failure.Reported) {
        ShowMessage(toolText(TToolText::NoRecorder));
        return;
    }
    const UnicodeString why = failure.Started ? UnicodeString(failure.Output.c_str())
                                              : toolText(TToolText::WriterNotStarted);
    Application->MessageBox(toolText(TToolText::CdNotWritten) + u"\n\n" + why, toolText(TToolText::CdBurning),
                            win32::MB_OK | win32::MB_ICONERROR);
}

// ---------------------------------------------------------------------------
// Export

void TFrmMain::ActListExportExecute(rtl::TObject*)
{
    if (!FrmExport) {
        try {
            FrmExport = new TFrmExport(this);
        } catch (const std::exception&) {
            errorBox(rtl::LoadResString(Prjconst::_SUnableToCreateExportForm));
            return;
        }
        if (Localizer)
            Localizer->RegisterForm(FrmExport);
    }
    if (FrmExport->ShowModal() != mrOk)
        return;
    const UnicodeString file = FrmExport->ExportPath;
    ExportCallList(file, FrmExport->RgpExportFormat->ItemIndex(),
                   FrmExport->RgpExportWhat->ItemIndex() == TFrmExport::ExportSelectedOnly,
                   FrmExport->CbxRecordNo->Checked());
    if (MessageDlg(rtl::LoadResString(Prjconst::_SShowTheExportedFile), mtConfirmation,
                   TMsgDlgButtons() << mbYes << mbNo) == mrYes &&
        !OpenUrl(file))
        errorBox(toolText(TToolText::CannotShow) + file);
}

void TFrmMain::ExportCallList(const UnicodeString& file, int format, bool selectedOnly, bool recordNumbers)
{
    grid::TExportOptions options;
    switch (format) {
    case TFrmExport::FormatHtml:
        options.ExportType = grid::TExportType::HTML;
        break;
    case TFrmExport::FormatText:
        options.ExportType = grid::TExportType::Text;
        break;
    default:
        options.ExportType = grid::TExportType::SYLK;
        break;
    }
    options.ShowRecordNo = recordNumbers;
    options.ShowHeader = true;
    options.QuoteFields = true;
    options.ShowTitle = true;
    options.TitleName = u"QEL Recordings";
    const std::vector<memtable::TBookmark> selected =
        selectedOnly ? GrdCalls->SelectedInGridOrder() : std::vector<memtable::TBookmark>();
    CheckColumnHidden hidden(MTblCall->FieldByName(u"Check"));
    grid::ExportRows(*MTblCall, options, file, selectedOnly ? &selected : nullptr);
}

// ---------------------------------------------------------------------------
// Concatenation

void TFrmMain::ActTimestampAppendExecute(rtl::TObject*)
{
    if (ChooseCheckedOrSelected(TRowsCommand::Concatenate) == UseNoRows)
        return;
    std::vector<recordingStruct> recordings;
    for (const TCopyRow& row : chosenRows())
        recordings.push_back({row.FullPath, u"", row.TimeStamp, 0});
    std::stable_sort(recordings.begin(), recordings.end(), [](const recordingStruct& a, const recordingStruct& b) {
        return CompareRecordingTimes(&a, &b) < 0;
    });
    std::unique_ptr<TFrmAppendTimestamp> own;
    TFrmAppendTimestamp* dialog = FrmAppendTimestamp;
    if (!dialog) {
        own = std::make_unique<TFrmAppendTimestamp>(nullptr);
        dialog = own.get();
    }
    dialog->OutputFolder = CopyToFolder;
    dialog->Recordings = std::move(recordings);
    dialog->AudioEditor = Preferences ? Preferences->AudioEditor() : UnicodeString();
    dialog->ShowModal();
    CopyToFolder = dialog->OutputFolder;
    dialog->Recordings.clear();
}

// ---------------------------------------------------------------------------
// External programs

void TFrmMain::ActEditEditFileExecute(rtl::TObject*)
{
    const UnicodeString editor = Preferences ? rtl::Trim(Preferences->AudioEditor()) : UnicodeString();
    const std::vector<TCopyRow> row = currentRow();
    if (editor.IsEmpty() || row.empty())
        return;
    StartProgramOrTell({editor, row[0].FullPath});
}

void TFrmMain::ActPlayWithMediaPlayerExecute(rtl::TObject*)
{
    const std::vector<TCopyRow> row = currentRow();
    if (ListedRows <= 0 || row.empty())
        return;
    if (!OpenUrl(row[0].FullPath))
        errorBox(toolText(TToolText::CannotPlay) + row[0].FullPath);
}

void TFrmMain::ActEditExploreExecute(rtl::TObject*)
{
    const std::vector<TCopyRow> row = currentRow();
    const UnicodeString path = row.empty() ? UnicodeString() : row[0].FullPath;
    win32::PIDLIST_ABSOLUTE item = win32::ILCreateFromPathW(path.c_str());
    if (!item) {
        errorBox(rtl::LoadResString(Prjconst::_SProblemCreatingPath));
        return;
    }
    win32::LPCITEMIDLIST items[] = {item};
    const win32::HRESULT shown = win32::SHOpenFolderAndSelectItems(item, 1, items, 0);
    win32::ILFree(item);
    if (win32::FAILED(shown))
        errorBox(rtl::LoadResString(Prjconst::_SCannotFindTheFile));
}
