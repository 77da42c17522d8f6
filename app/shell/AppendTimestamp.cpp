/*
 * Joins recordings into one Sun .au file, with an optional preamble in front, spoken time clips
 * before recordings and an end clip behind them. BtnOkClick asks for the output and runs
 * ConcatenateRecordings, which writes a provisional header, the preamble and the recordings in
 * turn, and at last the header with the true size. The bytes go to a hidden temporary file that
 * OutputFile, outputHandle_ and temporary_ describe together, until PutOutputInPlace or
 * DiscardOutput ends it. An unreadable recording or clip is reported and passed over, while a
 * failed write sets writeFailed_ and stops the join.
 */
#include "shell/AppendTimestamp.h"

#include "shell/FileHelpers.h"
#include "shell/Hourglass.h"
#include "shell/PlaceControl.h"
#include "shell/ShellMessages.h"
#include "shell/Status.h"
#include "shell/UrlOpener.h"

#include "catalogue/Prjconst.h"

#include "packs/audio/SunAudio.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/SysUtils.h"
#include "win32/AtomicFile.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"
#include "win32/MessageBox.h"
#include "win32/ShellFolders.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

using namespace ShellMessages;
using namespace vcl;
using rtl::LoadResString;
using rtl::UnicodeString;

TFrmAppendTimestamp* FrmAppendTimestamp = nullptr;

namespace {

// The audio of the output starts at this offset. PutSunHeader states it and FinishOutputHeader
// subtracts it from the file's size, so both must use the same constant.
constexpr size_t HeaderSize = 1024;
// Six fields of 4 bytes, the part of the header that FinishOutputHeader writes again.
constexpr size_t SunHeaderSize = 24;
// Messages are pumped between blocks, so the block size also sets how long the windows wait while
// a file is copied.
constexpr size_t RecordingBlock = 1024 * 1024;
constexpr size_t PreambleBlock = 51200;
// The Sun format's mark for a length not known. As it is also the largest 32-bit number, a real
// size has to stay below it.
constexpr uint32_t UnknownSize = 0xFFFFFFFF;
constexpr uint32_t MuLaw = 1;
constexpr uint32_t LoggerRate = 8000;
constexpr size_t AnnotationAt = 48;
constexpr size_t AnnotationSize = 256;
constexpr size_t ExtendedLengthAt = 760;

// Base names of clip files, indexed from 0 for January. They are file names, not shown texts, and
// stay the same in French.
const char* const MonthClips[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};

// Each byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up 24
// places would run into the sign of an int. The bytes 00 00 04 00 give 1024.
uint32_t BigEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void PutBigEndian(uint8_t* bytes, uint32_t value)
{
    // The shifts run 24, 16, 8, 0, so the highest byte comes first: 1024 is stored as 00 00 04 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (24 - 8 * i));
}

// The Sun fields of a concatenation: magic, data offset, data size,
// mu-law, 8000 Hz, one channel.
void PutSunHeader(uint8_t* header, uint32_t dataSize)
{
    // Copies four characters and not the literal's NUL. The buffer needs at least 24 bytes, and
    // whatever lies behind them is left as it was.
    std::copy_n(".snd", 4, header);
    PutBigEndian(header + 4, HeaderSize);
    PutBigEndian(header + 8, dataSize);
    PutBigEndian(header + 12, MuLaw);
    PutBigEndian(header + 16, LoggerRate);
    PutBigEndian(header + 20, 1);
}

void ErrorBox(const UnicodeString& text)
{
    Application->MessageBox(text, Application->Title(), win32::MB_OK | win32::MB_ICONERROR);
}

UnicodeString CannotCreate(const UnicodeString& path)
{
    return rtl::Format(LoadResString(SCannotCreateFile), {path});
}

// The text with the system's reason for the failure just seen behind it.
UnicodeString WithReason(const UnicodeString& text)
{
    // Read first, since the later calls could change it. Callers must likewise ask for the reason
    // before they clean up.
    const win32::DWORD error = win32::GetLastError();
    return error == win32::ERROR_SUCCESS ? text : text + u"\n\n" + rtl::SysErrorMessage(error);
}

// A new, empty, hidden file in target's folder, for a file written whole
// and then renamed over target, private to its user while it holds the
// audio: its handle, its name to `temporary`. INVALID_HANDLE_VALUE with the
// last error set when none could be made. Its name is short whatever
// target's is; a killed join's are removed on the way.
win32::HANDLE CreateTemporaryBeside(const UnicodeString& target, UnicodeString& temporary)
{
    std::u16string name;
    // The file is made in the target's own folder, so putting it in place is a rename and not a
    // second copy of the audio.
    const win32::HANDLE file = win32::CreateTemporaryFileW(rtl::ExtractFilePath(target).c_str(), u".~join", name);
    temporary = UnicodeString(std::move(name));
    return file;
}

// Returns nothing, so the user's answer changes nothing: callers carry on with the bytes they did
// get.
void ReadErrorBox(const rtl::TResStringRec& text)
{
    Application->MessageBox(LoadResString(text), LoadResString(Prjconst::_SReadError),
                            win32::MB_OKCANCEL | win32::MB_ICONERROR);
}

// Repeats until all bytes are out, because one call may write fewer than asked. A chunk is at most
// 1 GiB, so that its size fits the 32-bit count. A call that writes nothing counts as a failure,
// or the loop would never end. A count of 0 succeeds without a write.
bool WriteAll(rtl::THandleStream& output, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        win32::DWORD written = 0;
        const win32::DWORD chunk = win32::DWORD(std::min<size_t>(count, 1u << 30));
        if (!win32::WriteFile(output.Handle(), bytes, chunk, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

UnicodeString TwoDigits(unsigned value)
{
    char name[8];
    // 7 gives "07". The remainder keeps the value to two digits, so it fits the buffer whatever
    // comes in.
    std::snprintf(name, sizeof name, "%02u", value % 100);
    return UnicodeString(name);
}

// Rows with an empty name set the form's own properties. The radio items must keep the order in
// which the constructor adds them, since the code goes by their index and not by their text.
constexpr localizer::TFormText French[] = {
    {u"", u"Caption", u"Concaténer / horodater les enregistrements"},
    {u"Label1", u"Caption", u"Préambule audio ou fichier de l'organisation"},
    {u"CbxTimestampFiles", u"Caption", u"Fichiers d'horodatage"},
    {u"RgpTimestampOptions", u"Caption", u"Options d'horodatage"},
    {u"RgpTimestampOptions", u"Items", u"Premier fichier seulement\nTous les fichiers"},
    {u"CbxAppendEof", u"Caption", u"Ajouter la fin d'enregistrement"},
    {u"RgpEOROptions", u"Caption", u"Options de fin d'enregistrement"},
    {u"RgpEOROptions", u"Items", u"Dernier fichier seulement\nTous les fichiers"},
    {u"CbxEditAfterAppend", u"Caption", u"Modifier après l'ajout"},
    {u"CbxOpenFolderAfterAppend", u"Caption", u"Ouvrir le dossier après l'ajout"},
    {u"BtnOk", u"Caption", u"&OK"},
    {u"BtnCancel", u"Caption", u"&Annuler"},
    {u"", u"NoneText", u"<Aucun>"},
    {u"DlgSave", u"Title", u"Enregistrer l'enregistrement mis à jour"},
    {u"DlgOpenFile", u"Title", u"Fichier de l'organisation"},
    {u"DlgSave", u"Filter", u"Enregistrements QEL|*.au"},
    {u"DlgOpenFile", u"Filter", u"Enregistrements QEL|*.au"},
};

} // namespace

TFrmAppendTimestamp::TFrmAppendTimestamp(rtl::TComponent* AOwner) : TForm(AOwner)
{
    SetName(u"FrmAppendTimestamp");
    SetCaption(u"Concatenate / Timestamp File(s)");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, 528, 330);

    Label1 = PlaceControl<TLabel>(this, u"Label1", 12, 10, 504, 16);
    Label1->SetCaption(u"Audio Preamble or Organization File");
    MruOrgFile = PlaceControl<editors::TcxMRUEdit>(this, u"MruOrgFile", 12, 28, 504, 24);
    // Set before OnChange is attached below, so the handler does not run for this first value.
    SetOrganizationFile(NoOrganizationFile);
    MruOrgFile->Properties()->OnButtonClick =
        rtl::MakeClosure<&TFrmAppendTimestamp::MruOrgFilePropertiesButtonClick>(this);
    MruOrgFile->Properties()->OnChange =
        rtl::MakeClosure<&TFrmAppendTimestamp::MruOrgFilePropertiesChange>(this);

    CbxTimestampFiles = PlaceControl<TCheckBox>(this, u"CbxTimestampFiles", 12, 64, 246, 20);
    CbxTimestampFiles->SetCaption(u"TimeStamp Files");
    RgpTimestampOptions = PlaceControl<TRadioGroup>(this, u"RgpTimestampOptions", 12, 88, 246, 76);
    RgpTimestampOptions->SetCaption(u"Timestamp Options");
    RgpTimestampOptions->Items()->Add(u"First file only");
    RgpTimestampOptions->Items()->Add(u"All files");
    // The index counts in the order of the Add calls above, so a new item put in front would shift
    // the meaning of the constants.
    RgpTimestampOptions->SetItemIndex(FirstFileOnly);

    CbxAppendEof = PlaceControl<TCheckBox>(this, u"CbxAppendEof", 270, 64, 246, 20);
    CbxAppendEof->SetCaption(u"Append End Of Recording");
    RgpEOROptions = PlaceControl<TRadioGroup>(this, u"RgpEOROptions", 270, 88, 246, 76);
    RgpEOROptions->SetCaption(u"End of Recording Options");
    RgpEOROptions->Items()->Add(u"Last file only");
    RgpEOROptions->Items()->Add(u"All Files");
    RgpEOROptions->SetItemIndex(LastFileOnly);

    CbxEditAfterAppend = PlaceControl<TCheckBox>(this, u"CbxEditAfterAppend", 12, 178, 300, 20);
    CbxEditAfterAppend->SetCaption(u"Edit after Append");
    CbxOpenFolderAfterAppend = PlaceControl<TCheckBox>(this, u"CbxOpenFolderAfterAppend", 12, 202, 300, 20);
    CbxOpenFolderAfterAppend->SetCaption(u"Open folder after append");

    BtnOk = PlaceControl<TButton>(this, u"BtnOk", 334, 250, 84, 28);
    BtnOk->SetCaption(u"&Ok");
    BtnOk->SetDefault(true);
    BtnOk->OnClick = rtl::MakeClosure<&TFrmAppendTimestamp::BtnOkClick>(this);
    BtnCancel = PlaceControl<TButton>(this, u"BtnCancel", 430, 250, 84, 28);
    BtnCancel->SetCaption(u"&Cancel");
    BtnCancel->Cancel = true;
    BtnCancel->OnClick = rtl::MakeClosure<&TFrmAppendTimestamp::BtnCancelClick>(this);

    // Both dialogs are owned by the form and are freed with it.
    DlgSave = new TSaveDialog(this);
    DlgSave->SetName(u"DlgSave");
    DlgSave->Title = u"Save the updated recording";
    DlgSave->DefaultExt = u".au";
    DlgSave->Filter = u"QEL Recordings|*.au";
    // The question whether to replace an existing file is asked in this dialog; the join does not
    // ask again.
    DlgSave->Options = TOpenOptions() << ofOverwritePrompt << ofEnableSizing;
    DlgOpenFile = new TOpenDialog(this);
    DlgOpenFile->SetName(u"DlgOpenFile");
    DlgOpenFile->Title = u"Organization File";
    DlgOpenFile->DefaultExt = u".au";
    DlgOpenFile->Filter = u"QEL Recordings|*.au";

    ClipFolder = rtl::IncludeTrailingPathDelimiter(
        rtl::IncludeTrailingPathDelimiter(rtl::ExtractFilePath(Application->ExeName()))
        + u"Timestamp Files");

    OnShow = rtl::MakeClosure<&TFrmAppendTimestamp::FormShow>(this);
}

TFrmAppendTimestamp::~TFrmAppendTimestamp()
{
    // Removes a temporary file that a join left behind when it did not reach its end. After a
    // finished join there is nothing left to remove.
    DiscardOutput();
}

void TFrmAppendTimestamp::FormShow(rtl::TObject*)
{
    // The same length test guards the start of the editor in BtnOkClick, so the two have to change
    // together.
    CbxEditAfterAppend->SetEnabled(AudioEditor.Length() > 5);
}

// The picker opens in the preamble's folder, else in the documents folder,
// with no name: a folder that does not exist is left to the dialog, which
// would show its last part as a file name.
void TFrmAppendTimestamp::MruOrgFilePropertiesButtonClick(rtl::TObject*, int)
{
    const UnicodeString current = OrganizationFile();
    UnicodeString folder;
    if (current != NoOrganizationFile) {
        folder = rtl::ExtractFilePath(current);
    } else {
        win32::WCHAR documents[win32::MAX_PATH];
        // The shell's answer can fail the first time (a folder being made).
        if (win32::SHGetFolderPathW(nullptr, win32::CSIDL_PERSONAL, nullptr, 0, documents) == win32::S_OK
            || win32::SHGetFolderPathW(nullptr, win32::CSIDL_PERSONAL, nullptr, 0, documents) == win32::S_OK)
            folder = UnicodeString(documents);
    }
    DlgOpenFile->InitialDir = IsFolder(folder) ? folder : UnicodeString();
    DlgOpenFile->FileName = UnicodeString();
    if (!DlgOpenFile->Execute())
        return;
    // The check reports its own reason for a refusal. Only a file that passes enters the list of
    // recent ones; after a refusal the field goes back to none, and an earlier choice is not kept.
    if (IsValidAuFile(DlgOpenFile->FileName, false)) {
        MruOrgFile->SetTextValue(DlgOpenFile->FileName);
        MruOrgFile->AddItem(DlgOpenFile->FileName);
    } else {
        SetOrganizationFile(NoOrganizationFile);
    }
}

UnicodeString TFrmAppendTimestamp::OrganizationFile() const
{
    return StoredOrganizationFile(MruOrgFile->Text());
}

void TFrmAppendTimestamp::SetOrganizationFile(const UnicodeString& stored)
{
    MruOrgFile->SetTextValue(ShownOrganizationFile(stored));
}

UnicodeString TFrmAppendTimestamp::StoredOrganizationFile(const UnicodeString& shown) const
{
    // The field shows a translated text for "none", while the rest of the code compares with the
    // fixed NoOrganizationFile. This method and ShownOrganizationFile convert between the two, so
    // code that needs the path should go through OrganizationFile and not read the field.
    return shown == noneText_ ? UnicodeString(NoOrganizationFile) : shown;
}

UnicodeString TFrmAppendTimestamp::ShownOrganizationFile(const UnicodeString& stored) const
{
    return stored == NoOrganizationFile ? noneText_ : stored;
}

void TFrmAppendTimestamp::SetNoneText(const UnicodeString& value)
{
    // Has to be read before noneText_ changes. Read afterwards, the old text still in the field
    // would no longer match and would be taken for a file's path.
    const UnicodeString chosen = OrganizationFile();
    rtl::TStrings* list = MruOrgFile->Properties()->LookupItems();
    // Searched under the old text, so that its entry in the list is replaced in its place instead
    // of a second one being added.
    const int listed = list->IndexOf(noneText_);
    noneText_ = value;
    if (listed >= 0)
        list->SetStrings(listed, value);
    SetOrganizationFile(chosen);
}

void TFrmAppendTimestamp::MruOrgFilePropertiesChange(rtl::TObject*)
{
    // A path too long for the field can be read whole in its hint.
    MruOrgFile->SetHint(MruOrgFile->Text());
}

void TFrmAppendTimestamp::BtnOkClick(rtl::TObject*)
{
    DlgSave->InitialDir = OutputFolder;
    if (!DlgSave->Execute())
        return; // the dialog stays open
    OutputPath = DlgSave->FileName;
    TGeneral_RAII_HourGlass hourGlass;
    // Kept in the form, so the next save dialog opens in the same folder.
    OutputFolder = rtl::IncludeTrailingPathDelimiter(rtl::ExtractFilePath(OutputPath));
    ConcatenateRecordings();
    // Whether or not the file came out whole.
    if (CbxEditAfterAppend->Checked() && AudioEditor.Length() > 5)
        StartProgramOrTell({AudioEditor, OutputPath});
    if (CbxOpenFolderAfterAppend->Checked())
        OpenUrl(OutputFolder);
}

void TFrmAppendTimestamp::BtnCancelClick(rtl::TObject*)
{
    Close();
}

void TFrmAppendTimestamp::ConcatenateRecordings()
{
    // Set before the header is written, because its annotation names the count.
    FileCount = int(Recordings.size());
    // The form can run more than one join, and a failure of an earlier one would stop this one
    // before its first recording.
    writeFailed_ = false;
    // The discard comes before the message, so no temporary file lies in the folder while the box
    // waits. WriteOutputHeader has already told the particular reason by then.
    if (!WriteOutputHeader()) {
        DiscardOutput();
        ErrorBox(LoadResString(SErrorCreatingOutputFile));
        Close();
        return;
    }
    const UnicodeString preamble = OrganizationFile();
    // A preamble file that no longer exists is left out and the join goes on. One that exists but
    // cannot be used ends the join, and as Close is not called here, the dialog stays open for
    // another choice.
    if (preamble != NoOrganizationFile && IsRegularFile(preamble) && !AppendOrganizationPreamble()) {
        DiscardOutput();
        return;
    }
    // Created once and only hidden at the end, so later joins use the same window, with its lines
    // cleared.
    if (!FrmStatus)
        FrmStatus = new TFrmStatus(Application);
    FrmStatus->MmoStatus->Lines()->Clear();
    FrmStatus->Show();
    pump_ = TPacedPump(kPumpIntervalMs);
    // The result of AppendRecording is not used: a recording that cannot be read has been
    // reported, and the next one follows. Only a failed write ends the loop early.
    for (int i = 0; i < FileCount && !writeFailed_; ++i) {
        // Counts from 1, so that the first file is 1 and the last equals FileCount.
        // AppendRecording chooses the clips by this.
        CurrentIndex = i + 1;
        FrmStatus->MmoStatus->Lines()->Add(LoadResString(Prjconst::_SCopying) + Recordings[i].path);
        pump_.Pump();
        AppendRecording(Recordings[i].path, Recordings[i].timeStamp);
    }
    FrmStatus->Hide();
    Application->ProcessMessages();
    // After a failed write the header is not touched again, which spares the user a second message
    // about the same failure.
    if (writeFailed_ || !FinishOutputHeader())
        DiscardOutput();
    else
        PutOutputInPlace();
    Application->ProcessMessages();
    Close();
}

// Lists what the join may read, for OutputIsAnInput to check. The time clips of every recording
// are named even when only the first is stamped, so the list can be wider than what is read, never
// narrower. A new kind of input has to be added here too.
std::vector<UnicodeString> TFrmAppendTimestamp::InputPaths() const
{
    std::vector<UnicodeString> paths;
    if (OrganizationFile() != NoOrganizationFile)
        paths.push_back(OrganizationFile());
    for (const recordingStruct& recording : Recordings) {
        paths.push_back(recording.path);
        if (CbxTimestampFiles->Checked())
            for (const UnicodeString& clip : TimestampClipPaths(recording.timeStamp))
                paths.push_back(clip);
    }
    if (CbxAppendEof->Checked())
        paths.push_back(ClipPath(u"eor.au"));
    return paths;
}

bool TFrmAppendTimestamp::OutputIsAnInput() const
{
    // Files are compared by identity and not by name, because two different paths can lead to the
    // same file. An input that has no identity, such as a missing clip, equals nothing here.
    const std::optional<TFileIdentity> output = FileIdentity(OutputPath);
    if (!output)
        return false; // a new file cannot be one of the inputs
    for (const UnicodeString& path : InputPaths())
        if (FileIdentity(path) == output)
            return true;
    return false;
}

bool TFrmAppendTimestamp::WriteOutputHeader()
{
    // Never replace what is to be read, nor what may not be written or
    // renamed over (a folder): the whole join would be made only to fail.
    if (Recordings.empty() || OutputIsAnInput() || IsReadOnlyFile(OutputPath) || IsFolder(OutputPath)) {
        ErrorBox(CannotCreate(OutputPath));
        return false;
    }
    // The join goes beside the output and takes its place only when whole,
    // so a failure leaves what the output held. It is written through the
    // handle of its creation alone: in a folder others may write to, its
    // name may come to name another file.
    outputHandle_ = CreateTemporaryBeside(OutputPath, temporary_);
    if (outputHandle_ == win32::INVALID_HANDLE_VALUE) {
        ErrorBox(WithReason(CannotCreate(OutputPath)));
        return false;
    }
    // The stream does not own the handle: resetting it leaves the file open, and CloseOutputHandle
    // closes it.
    OutputFile = std::make_unique<rtl::THandleStream>(outputHandle_);
    if (OutputFile->Seek(int64_t(0), rtl::soBeginning) != 0) {
        Application->MessageBox(LoadResString(SCannotCreateOrSeek), LoadResString(SFileError),
                                win32::MB_OKCANCEL | win32::MB_ICONERROR);
        return false;
    }

    // The first recording's header serves as the template, so its bytes beyond those set below
    // reach the output. The zeros stand in for whatever a short file lacks.
    uint8_t header[HeaderSize] = {};
    const UnicodeString& first = Recordings.front().path;
    std::unique_ptr<rtl::TFileStream> input = OpenFileForReading(first);
    if (!input) {
        ErrorBox(LoadResString(Prjconst::_SCannotRead) + first);
        return false;
    }
    if (!ReadHead(*input, header, HeaderSize))
        ReadErrorBox(Prjconst::_SCorruptedFile);
    // Closed here because AppendRecording opens the same file again for its audio.
    input.reset();

    // Written over the copied fields. The size stays unknown until FinishOutputHeader can measure
    // the file.
    PutSunHeader(header, UnknownSize);
    // A single recording keeps its own annotation. For several, the 256 bytes are cleared first,
    // so nothing of a longer text remains behind the new one; three files give "Concatenation of 3
    // files".
    if (FileCount > 1) {
        std::fill_n(header + AnnotationAt, AnnotationSize, 0);
        std::snprintf(reinterpret_cast<char*>(header + AnnotationAt), AnnotationSize,
                      "Concatenation of %d files", FileCount);
    }
    // The output carries no extended header: a length left here would make
    // a reader take the first audio bytes for one.
    std::fill_n(header + ExtendedLengthAt, 4, 0);
    if (!WriteAll(*OutputFile, header, HeaderSize)) {
        ErrorBox(WithReason(LoadResString(SErrorWritingFile)));
        return false;
    }
    return true;
}

// Can be called at any point, and more than once: each of the three parts is left in its empty
// state, so a second call finds nothing to do.
void TFrmAppendTimestamp::DiscardOutput()
{
    OutputFile.reset();
    if (!temporary_.IsEmpty())
        win32::DeleteFileW(temporary_.c_str());
    temporary_ = UnicodeString();
    CloseOutputHandle();
}

void TFrmAppendTimestamp::CloseOutputHandle()
{
    if (outputHandle_ != win32::INVALID_HANDLE_VALUE)
        win32::CloseHandle(outputHandle_);
    // Marked as closed at once, since the system may give the same value to another file, which a
    // second close would then hit.
    outputHandle_ = win32::INVALID_HANDLE_VALUE;
}

bool TFrmAppendTimestamp::PutOutputInPlace()
{
    // The handle is still open here, so the call gets the very file that was written and not just
    // its name. On failure the message comes before the discard, which could change the last
    // error.
    if (!win32::ReplaceFileWithTemporaryW(OutputPath.c_str(), temporary_.c_str(), outputHandle_)) {
        ErrorBox(WithReason(LoadResString(SErrorWritingFile)));
        DiscardOutput();
        return false;
    }
    // The name is forgotten after the rename, so that a later DiscardOutput has no file to delete.
    temporary_ = UnicodeString();
    CloseOutputHandle();
    return true;
}

// False means a failed read only; a file that ends early still gives true. The caller must pass a
// zeroed buffer, because the bytes not reached are left alone.
bool TFrmAppendTimestamp::ReadHead(rtl::TFileStream& input, uint8_t* buffer, size_t size)
{
    size_t got = 0;
    while (got < size) {
        win32::DWORD read = 0;
        if (!win32::ReadFile(input.Handle(), buffer + got, win32::DWORD(size - got), &read, nullptr))
            return false;
        if (read == 0)
            break; // a short file: the rest stays zero
        got += read;
    }
    return true;
}

TFrmAppendTimestamp::CopyResult TFrmAppendTimestamp::CopyToOutput(rtl::TFileStream& input, size_t blockSize)
{
    // The non-throwing form turns lack of memory into a result, which CopyAudio reports in a box.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[blockSize]);
    if (!block)
        return CopyResult::NoMemory;
    for (;;) {
        win32::DWORD read = 0;
        if (!win32::ReadFile(input.Handle(), block.get(), win32::DWORD(blockSize), &read, nullptr))
            return CopyResult::ReadFailed;
        // The copy runs to the end of the file and not to the size given in its header, so an
        // input whose size is marked unknown is copied as well.
        if (read == 0)
            return CopyResult::Done;
        if (!WriteAll(*OutputFile, block.get(), read)) {
            WriteFailed();
            return CopyResult::WriteFailed;
        }
        pump_.Pump();
    }
}

void TFrmAppendTimestamp::WriteFailed()
{
    // Set before the box opens, so the join already counts as failed while the message is shown.
    // The loops above see the flag, not the return value alone.
    writeFailed_ = true;
    ErrorBox(WithReason(LoadResString(SErrorWritingFile)));
}

// headSize must cover the data offset in bytes 4 to 7 and may not exceed HeaderSize, the size of
// the buffer. The caller supplies the message for a file that cannot be opened, as it differs by
// kind of input.
bool TFrmAppendTimestamp::AppendAudio(const UnicodeString& path, size_t headSize, size_t blockSize,
                                      const UnicodeString& openError)
{
    std::unique_ptr<rtl::TFileStream> input = OpenFileForReading(path);
    if (!input) {
        ErrorBox(openError);
        return false;
    }
    uint8_t head[HeaderSize] = {};
    if (!ReadHead(*input, head, headSize))
        ReadErrorBox(Prjconst::_SCorruptedFile);
    return CopyAudio(*input, head, blockSize);
}

bool TFrmAppendTimestamp::CopyAudio(rtl::TFileStream& input, const uint8_t* head, size_t blockSize)
{
    // Skips the input's own header, so only audio is joined: the offset bytes 00 00 04 00 start
    // the copy at byte 1024. An offset past the end makes the first read return nothing, and the
    // input adds no audio.
    input.Seek(int64_t(BigEndian(head + 4)), rtl::soBeginning);
    switch (CopyToOutput(input, blockSize)) {
    case CopyResult::Done:
        return true;
    case CopyResult::ReadFailed:
        ReadErrorBox(Prjconst::_SCorruptedFile);
        return true; // what was read is in; the next input follows
    // Does not set writeFailed_. For a recording the join therefore goes on with the next file,
    // while for the preamble the false result ends it.
    case CopyResult::NoMemory:
        Application->MessageBox(LoadResString(SErrorAllocatingBuffer), LoadResString(SMemoryError),
                                win32::MB_OKCANCEL | win32::MB_ICONERROR);
        return false;
    case CopyResult::WriteFailed:
        return false;
    }
    return false;
}

bool TFrmAppendTimestamp::AppendOrganizationPreamble()
{
    const UnicodeString path = OrganizationFile();
    // The caller made the same test, but the file can have gone since then.
    if (!IsRegularFile(path)) {
        ErrorBox(LoadResString(SCannotOpen) + path);
        return false;
    }
    std::unique_ptr<rtl::TFileStream> input = OpenFileForReading(path);
    if (!input) {
        ErrorBox(LoadResString(SCannotReadOrganizationFile));
        return false;
    }
    uint8_t head[HeaderSize] = {};
    if (!ReadHead(*input, head, HeaderSize))
        ReadErrorBox(SCorruptedOrganizationFile);
    // The output's header declares mu-law at 8000 Hz for all that follows, so a preamble in
    // another format would play as noise or at the wrong speed.
    if (!IsLoggerAudio(*input, head)) {
        Beep();
        ErrorBox(LoadResString(SInvalidOrganizationFormat));
        return false;
    }
    return CopyAudio(*input, head, PreambleBlock);
}

bool TFrmAppendTimestamp::AppendRecording(const UnicodeString& path, rtl::TDateTime timeStamp)
{
    // With three recordings, "first file only" puts clips before recording 1, and "all files" puts
    // them before each of the three.
    if (CbxTimestampFiles->Checked()
        && (RgpTimestampOptions->ItemIndex() == AllFiles || CurrentIndex == 1))
        AppendTimestampClips(timeStamp); // a missing clip does not stop the recording
    // The flag tells the two failures of the clips apart: after a missing clip the recording still
    // follows, after a failed write nothing more may be added.
    if (writeFailed_ || !AppendAudio(path, HeaderSize, RecordingBlock, LoadResString(SCannotReadFile)))
        return false;
    // With three recordings, "last file only" waits until CurrentIndex is 3. A missing end clip is
    // reported but does not make the result false.
    if (CbxAppendEof->Checked() && (RgpEOROptions->ItemIndex() == AllFiles || CurrentIndex == FileCount))
        AppendEndOfRecordingClip();
    return !writeFailed_;
}

UnicodeString TFrmAppendTimestamp::ClipPath(const UnicodeString& name) const
{
    // ClipFolder may come with or without its trailing delimiter; one is added only when it is
    // lacking.
    return rtl::IncludeTrailingPathDelimiter(ClipFolder) + name;
}

std::array<UnicodeString, 6> TFrmAppendTimestamp::TimestampClipPaths(rtl::TDateTime timeStamp) const
{
    win32::WORD year, month, day, hour, minute, second, ms;
    rtl::DecodeDate(timeStamp, year, month, day);
    rtl::DecodeTime(timeStamp, hour, minute, second, ms);
    // The order is the order of speech: month, day, year, hour, minute, second. 16 December 2026,
    // 09:05:07 gives dec, 16, 2026, 09, 05 and 07, so the two-digit clips serve days and times
    // alike. The remainder turns month 1 into index 0 and month 12 into 11, and keeps the index
    // within the table.
    return {ClipPath(UnicodeString(MonthClips[(month + 11) % 12]) + u".au"), ClipPath(TwoDigits(day) + u".au"),
            ClipPath(UnicodeString(std::to_string(year).c_str()) + u".au"), ClipPath(TwoDigits(hour) + u".au"),
            ClipPath(TwoDigits(minute) + u".au"), ClipPath(TwoDigits(second) + u".au")};
}

bool TFrmAppendTimestamp::AppendTimestampClips(rtl::TDateTime timeStamp)
{
    for (const UnicodeString& clip : TimestampClipPaths(timeStamp)) {
        // Only the 24 bytes of the Sun fields are read ahead, as the copy needs no more than the
        // data offset among them.
        if (!AppendAudio(clip, SunHeaderSize, RecordingBlock, LoadResString(Prjconst::_SCannotRead) + clip))
            return false; // the remaining clips are left out
    }
    return true;
}

bool TFrmAppendTimestamp::AppendEndOfRecordingClip()
{
    return AppendAudio(ClipPath(u"eor.au"), HeaderSize, PreambleBlock, LoadResString(SCannotReadEorFile));
}

bool TFrmAppendTimestamp::FinishOutputHeader()
{
    bool written = false;
    if (OutputFile) {
        // A file of 17024 bytes holds 17024 - 1024 = 16000 bytes of audio, which is two seconds at
        // 8000 bytes a second.
        const int64_t size = OutputFile->Seek(int64_t(0), rtl::soEnd);
        const int64_t dataSize = size - int64_t(HeaderSize);
        // Only these 24 bytes are written again, so the annotation and the rest of the first
        // header stay as they are.
        uint8_t header[SunHeaderSize];
        // Past 4 GiB the size field cannot hold it: "unknown", read to the end.
        PutSunHeader(header, dataSize < 0 || dataSize >= int64_t(UnknownSize) ? UnknownSize : uint32_t(dataSize));
        // On the disk before it takes the output's place.
        written = OutputFile->Seek(int64_t(0), rtl::soBeginning) == 0
               && WriteAll(*OutputFile, header, SunHeaderSize) && win32::FlushFileBuffers(OutputFile->Handle());
        // A failure here makes the caller discard the whole join, so a file with an unfinished
        // header never replaces the output.
        if (!written)
            ErrorBox(WithReason(LoadResString(SErrorWritingFile)));
    }
    // Lets go of the stream but not of the file: PutOutputInPlace still needs the open handle.
    OutputFile.reset();
    return written;
}

// The head must be a full HeaderSize bytes long, as the span covers that many. A header that the
// parser refuses with its own exception is simply not logger audio; other exceptions pass through.
bool TFrmAppendTimestamp::IsLoggerAudio(rtl::TFileStream& input, const uint8_t* head)
{
    try {
        const audio::TSunHeader header =
            audio::ParseSunHeader(std::span(head, HeaderSize), uint64_t(input.Size()));
        return header.encoding == MuLaw && header.sampleRate == LoggerRate;
    } catch (const audio::EAudioFileError&) {
        return false;
    }
}

// With silent set, the answer is the same but no box or beep is given.
bool TFrmAppendTimestamp::IsValidAuFile(const UnicodeString& path, bool silent)
{
    if (!IsRegularFile(path)) {
        if (!silent)
            ErrorBox(path + LoadResString(SDoesNotExist));
        return false;
    }
    std::unique_ptr<rtl::TFileStream> input = OpenFileForReading(path);
    if (!input) {
        if (!silent)
            ErrorBox(LoadResString(Prjconst::_SCannotRead) + path);
        return false;
    }
    uint8_t head[HeaderSize] = {};
    // A failed read is only reported here. The verdict comes from the header check below, on the
    // bytes that did arrive.
    if (!ReadHead(*input, head, HeaderSize) && !silent)
        ReadErrorBox(SCorruptedOrganizationFile);
    if (IsLoggerAudio(*input, head))
        return true;
    if (!silent) {
        Beep();
        ErrorBox(LoadResString(SInvalidOrganizationFormat));
    }
    return false;
}

std::span<const localizer::TFormText> TFrmAppendTimestamp::FrenchTexts()
{
    return French;
}

RTL_PUBLISHED(TFrmAppendTimestamp, "FmAppendTimestamp")
{
    // Makes the text reachable by name, which the "NoneText" row of the French table relies on. It
    // goes through SetNoneText, so a change of language also updates the field and its list.
    p.Property("NoneText", &TFrmAppendTimestamp::NoneText, &TFrmAppendTimestamp::SetNoneText);
}
