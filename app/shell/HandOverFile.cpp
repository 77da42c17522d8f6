/*
 * Passes a few lines of text from one process to another through a single file with a fixed name.
 * A writer prepares its own file and moves it to that name once the name is free; the reader loads
 * it whole. Reading does not remove it, so DeleteHandOverFile has to follow, or the next writer
 * waits until its time runs out. The other functions check the list file such a hand-over names
 * and put the problem into words.
 */
#include "shell/HandOverFile.h"

#include "rtl/Encoding.h"
#include "rtl/SysUtils.h"
#include "win32/AtomicFile.h"
#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"
#include "win32/RuntimeFolder.h"
#include "win32/ThreadIds.h"
#include "win32/Time.h"

#include <string>
#include <string_view>

using rtl::UnicodeString;

namespace handover {

namespace {

// A list path and a kind: anything larger is no hand-over of ours.
constexpr size_t MaxHandOverBytes = 64 * 1024;

// Starts each file written here. On reading, its presence selects the file-name codec instead of
// encoding detection.
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// The one source of the path for writing, reading and deleting. It is empty when there is no
// usable folder, and each of them then gives up before touching a file.
std::string handOverFile()
{
    const std::string folder = win32::PrivateRuntimeFolder("ringsift");
    return folder.empty() ? std::string() : folder + "/kz.dat";
}

} // namespace

UnicodeString HandOverPath()
{
    return UnicodeString(handOverFile().c_str());
}

bool WriteHandOverFile(const std::vector<UnicodeString>& lines)
{
    const UnicodeString target = HandOverPath();
    if (target.IsEmpty())
        return false;
    // Through the file-name codec: bytes of a path that are no UTF-8 are
    // written as they are, so the path arrives as the file system spells it.
    std::string bytes(Utf8Mark);
    for (const UnicodeString& line : lines)
        bytes += win32::PathToNative(line.str()) + "\r\n";
    // The process id keeps two starts from writing to the same file, as in kz.dat.4711. It lies
    // beside the target, so the move is a rename within one folder.
    const UnicodeString written = target + u"." + rtl::IntToStr(int(win32::GetCurrentProcessId()));
    if (!win32::WriteFileAtomically(written.c_str(), bytes, true))
        return false;
    // The move never replaces: a hand-over of another start made a moment
    // before waits there until the running instance has read it.
    const win32::ULONGLONG until = win32::GetTickCount64() + HandOverWaitMs;
    while (!win32::MoveFileExW(written.c_str(), target.c_str(), 0)) {
        const win32::DWORD error = win32::GetLastError();
        // Only a name already taken is worth waiting for; any other error ends the wait at once.
        // The time is checked after a failed move, so at least one attempt is made.
        if ((error != win32::ERROR_ALREADY_EXISTS && error != win32::ERROR_FILE_EXISTS)
            || win32::GetTickCount64() >= until) {
            win32::DeleteFileW(written.c_str());
            // DeleteFileW may have changed the last error, and the caller reports it as the reason
            // for the failure.
            win32::SetLastError(error);
            return false;
        }
        // Pauses between attempts, which makes at most about 500 of them in the 10000 ms.
        win32::Sleep(20);
    }
    return true;
}

TReadResult ReadHandOverFile(rtl::TStrings& lines)
{
    // Emptied before anything can fail, so Missing and Refused leave no lines of an earlier read
    // behind.
    lines.Clear();
    const std::string path = handOverFile();
    if (path.empty())
        return TReadResult::Refused;
    std::string read;
    switch (win32::ReadPrivateFile(path, MaxHandOverBytes, read)) {
    case win32::PrivateFileRead::Missing:
        return TReadResult::Missing;
    case win32::PrivateFileRead::Refused:
        return TReadResult::Refused;
    case win32::PrivateFileRead::Read:
        break;
    }
    if (read.starts_with(Utf8Mark)) {
        // The mark is cut off first, or it would become part of the first line.
        lines.SetText(UnicodeString(win32::PathFromNative(std::string_view(read).substr(Utf8Mark.size()))));
        return TReadResult::Read;
    }
    const rtl::TBytes bytes(read.begin(), read.end());
    rtl::TEncoding* encoding = nullptr;
    // With encoding still null, the call picks one from the bytes and returns the length of the
    // mark found: 2 for UTF-16, 0 without a mark. Decoding starts behind it.
    const int mark = rtl::TEncoding::GetBufferEncoding(bytes, encoding);
    lines.SetText(encoding->GetString(bytes, mark, int(bytes.size()) - mark));
    return TReadResult::Read;
}

bool DeleteHandOverFile()
{
    const UnicodeString path = HandOverPath();
    // False covers a missing file as well as a failed deletion.
    return !path.IsEmpty() && win32::DeleteFileW(path.c_str());
}

TListFileProblem CheckListFile(const UnicodeString& path)
{
    if (path.IsEmpty())
        return TListFileProblem::NotNamed;
    // Opened as the search opens it, but never a FIFO or device, which
    // could block or be consumed by the look.
    const win32::HANDLE file = win32::OpenRegularFileW(
        path.c_str(), win32::GENERIC_READ, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE);
    // The open itself is the test, so the handle is closed unused. The file can still change
    // before it is searched.
    if (file != win32::INVALID_HANDLE_VALUE) {
        win32::CloseHandle(file);
        return TListFileProblem::None;
    }
    // Nothing may be called between the failed open and this line, or the error could be another
    // one.
    switch (win32::GetLastError()) {
    case win32::ERROR_FILE_NOT_FOUND:
    case win32::ERROR_PATH_NOT_FOUND:
        return TListFileProblem::Missing;
    case win32::ERROR_BAD_FILE_TYPE:
        return TListFileProblem::NotAFile;
    default:
        return TListFileProblem::Unreadable;
    }
}

UnicodeString ListFileReason(TListFileProblem problem, bool french)
{
    struct TReason {
        const char16_t* English;
        const char16_t* French;
    };
    // In the order of TListFileProblem.
    static constexpr TReason Reasons[] = {
        {u"", u""},
        {u"", u""},
        {u"it does not exist", u"il n'existe pas"},
        {u"it is not a file", u"ce n'est pas un fichier"},
        {u"it cannot be opened", u"il ne peut pas être ouvert"},
    };
    // The enum value is the index: NotAFile is 3 and picks "it is not a file". A new problem needs
    // its row at the same position, as no bounds are checked.
    const TReason& reason = Reasons[size_t(problem)];
    return french ? reason.French : reason.English;
}

UnicodeString ListFileProblemText(const UnicodeString& path, TListFileProblem problem, bool french)
{
    // Handled apart because there is neither a path nor a reason to put into the sentence. None
    // has no such branch and would give a sentence with an empty reason, so ask only when there is
    // a problem.
    if (problem == TListFileProblem::NotNamed)
        return french ? u"Aucune liste de fichiers n'a été donnée : la liste affichée reste telle quelle."
                      : u"No file list was given: the list shown is left as it was.";
    const UnicodeString reason = ListFileReason(problem, french);
    return french ? path + u" ne peut pas être lu comme liste de fichiers : " + reason
                           + u". La liste affichée reste telle quelle."
                  : path + u" cannot be read as a file list: " + reason + u". The list shown is left as it was.";
}

} // namespace handover
