// TFrmAppendTimestamp: joins recordings, in time order, into one new Sun
// audio file: an optional preamble (the organisation file), spoken time
// stamps before the first or every recording, an end-of-recording clip
// after the last or every one. Audio is copied byte for byte, nothing is
// decoded: the inputs are in the loggers' encoding (8-bit mu-law, 8000 Hz,
// mono).
//
// The main window fills Recordings and OutputFolder and shows the dialog;
// OK asks for the output file and writes it (ConcatenateRecordings).
#pragma once

#include "shell/PacedPump.h"
#include "shell/RecordingStruct.h"

#include "packs/editors/cxMRUEdit.h"
#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/Streams.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TFrmAppendTimestamp : public vcl::TForm {
    RTL_CLASS(TFrmAppendTimestamp, vcl::TForm)
public:
    explicit TFrmAppendTimestamp(rtl::TComponent* AOwner);
    ~TFrmAppendTimestamp() override;

    vcl::TLabel* Label1;
    editors::TcxMRUEdit* MruOrgFile;
    vcl::TCheckBox* CbxTimestampFiles;
    vcl::TRadioGroup* RgpTimestampOptions;
    vcl::TCheckBox* CbxAppendEof;
    vcl::TRadioGroup* RgpEOROptions;
    vcl::TCheckBox* CbxEditAfterAppend;
    vcl::TCheckBox* CbxOpenFolderAfterAppend;
    vcl::TButton* BtnOk;
    vcl::TButton* BtnCancel;
    vcl::TSaveDialog* DlgSave;
    vcl::TOpenDialog* DlgOpenFile;

    // The output while it is written: a temporary file beside OutputPath,
    // put in its place when the join is complete.
    std::unique_ptr<rtl::THandleStream> OutputFile;
    rtl::UnicodeString OutputPath;
    int CurrentIndex = 0; // 1-based number of the recording being appended
    int FileCount = 0;
    // Sorted by time by the caller; only path and timeStamp are used.
    std::vector<recordingStruct> Recordings;
    // Folder of the last output, with its trailing delimiter.
    rtl::UnicodeString OutputFolder;
    // The audio editor preference; "Edit after Append" needs more than 5
    // characters of it.
    rtl::UnicodeString AudioEditor;
    // Where the spoken clips are: "Timestamp Files" beside the program.
    rtl::UnicodeString ClipFolder;

    // "No preamble" as the settings and the code know it, whatever the
    // language; the edit shows it as NoneText.
    static constexpr const char16_t* NoOrganizationFile = u"<None>";
    // The preamble chosen: a path or NoOrganizationFile.
    rtl::UnicodeString OrganizationFile() const;
    void SetOrganizationFile(const rtl::UnicodeString& stored);
    // An entry of the edit or of its list, as stored and as shown.
    rtl::UnicodeString StoredOrganizationFile(const rtl::UnicodeString& shown) const;
    rtl::UnicodeString ShownOrganizationFile(const rtl::UnicodeString& stored) const;
    // How the edit shows NoOrganizationFile (a published text, so that it
    // follows the language); a new one replaces the old in the edit and
    // its list.
    rtl::UnicodeString NoneText() const { return noneText_; }
    void SetNoneText(const rtl::UnicodeString& value);

    // The options' indexes.
    static constexpr int FirstFileOnly = 0; // RgpTimestampOptions
    static constexpr int AllFiles = 1;
    static constexpr int LastFileOnly = 0;  // RgpEOROptions

    void ConcatenateRecordings();
    bool WriteOutputHeader();
    bool AppendOrganizationPreamble();
    bool AppendRecording(const rtl::UnicodeString& path, rtl::TDateTime timeStamp);
    bool AppendTimestampClips(rtl::TDateTime timeStamp);
    bool AppendEndOfRecordingClip();
    // Writes the final header and closes the output; false when the header
    // could not be written or reach the disk.
    bool FinishOutputHeader();
    // A Sun file in the loggers' encoding (mu-law, 8000 Hz); unless silent,
    // says why not. The player words its errors with it too.
    static bool IsValidAuFile(const rtl::UnicodeString& path, bool silent);

    void BtnOkClick(rtl::TObject* Sender);
    void BtnCancelClick(rtl::TObject* Sender);
    void FormShow(rtl::TObject* Sender);
    void MruOrgFilePropertiesButtonClick(rtl::TObject* Sender, int AButtonIndex);
    void MruOrgFilePropertiesChange(rtl::TObject* Sender);

    static std::span<const localizer::TFormText> FrenchTexts();

private:
    enum class CopyResult { Done, ReadFailed, WriteFailed, NoMemory };
    // Copies the rest of input to the output in blocks of blockSize bytes,
    // letting the window repaint when due after each.
    CopyResult CopyToOutput(rtl::TFileStream& input, size_t blockSize);
    // Reads up to size bytes of the file's head; false on a read error.
    static bool ReadHead(rtl::TFileStream& input, uint8_t* buffer, size_t size);
    // The head's Sun fields name the loggers' encoding (the channel count
    // is not asked), as the audio pack reads them.
    static bool IsLoggerAudio(rtl::TFileStream& input, const uint8_t* head);
    // Opens, reads the head, seeks to the data offset and copies the rest;
    // reports as the caller words it. False when nothing more may follow.
    bool AppendAudio(const rtl::UnicodeString& path, size_t headSize, size_t blockSize,
                     const rtl::UnicodeString& openError);
    // Copies from the data offset the head names.
    bool CopyAudio(rtl::TFileStream& input, const uint8_t* head, size_t blockSize);
    // The output path names one of the inputs: writing it would truncate
    // what is to be read.
    bool OutputIsAnInput() const;
    std::vector<rtl::UnicodeString> InputPaths() const;
    rtl::UnicodeString ClipPath(const rtl::UnicodeString& name) const;
    // The clips that speak a time stamp, in the order they are played:
    // month, day, year, hour, minute, second.
    std::array<rtl::UnicodeString, 6> TimestampClipPaths(rtl::TDateTime timeStamp) const;
    void WriteFailed();
    // Closes the output and removes its temporary: OutputPath stays as it was.
    void DiscardOutput();
    void CloseOutputHandle();
    // Renames the finished temporary over OutputPath; says why it could not.
    bool PutOutputInPlace();
    rtl::UnicodeString temporary_; // where OutputFile writes
    // The temporary's own handle, open from its creation to its rename: the
    // only way it is written, and its lock against sweeps.
    win32::HANDLE outputHandle_ = win32::INVALID_HANDLE_VALUE;
    bool writeFailed_ = false; // ends the concatenation
    // Between files and blocks, afresh for each concatenation: a pump after
    // each of a day's short recordings repainted the status window more
    // often than anyone could see, and took as long as the copying.
    static constexpr win32::ULONGLONG kPumpIntervalMs = 50;
    TPacedPump pump_ {kPumpIntervalMs};
    rtl::UnicodeString noneText_ = NoOrganizationFile;
};

extern TFrmAppendTimestamp* FrmAppendTimestamp;
