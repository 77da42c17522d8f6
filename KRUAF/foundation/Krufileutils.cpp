/*
 * Wraps the Win32 file, folder, path and volume calls in functions that take and return
 * UnicodeString. The bulk operations first pass their folders through CheckFolderArgument and then
 * rely on a file search. CleanDirectory deletes while the search runs, through callbacks into
 * TKRUDirectoryCleaner, whereas PurgeFiles and TransferFiles collect their matches first and act
 * on the finished list. Path helpers share small templates that own the buffer handling and leave
 * the actual query to a lambda. No state survives a call, and what a failure looks like differs by
 * group: a false result, an empty text or an exception.
 */
#include "foundation/Krufileutils.h"

#include "foundation/Kruconsts.h"
#include "foundation/Krudatetimeutils.h"
#include "foundation/Krudynkernel32.h"
#include "foundation/Krudynpsapi.h"
#include "foundation/Krudynshell32.h"
#include "foundation/Krudynshlwapi.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruBasicStreams.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruMemoryGuard.h"
#include "foundation/Kruhandleguard.h"
#include "rtl/ResString.h"
#include "rtl/SysUtils.h"
#include "win32/CodePages.h"
#include "win32/Drives.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/FileMapping.h"
#include "win32/FolderTree.h"
#include "win32/Heap.h"
#include "win32/Handles.h"
#include "win32/Modules.h"
#include "win32/ProcessStatus.h"
#include "win32/ShellFileOperation.h"
#include "win32/ShellFolders.h"

#include <vector>

namespace Nkruaf {

using rtl::UnicodeString;

namespace {

// Refuses what would turn a folder operation loose on the whole system.
void CheckFolderArgument(const UnicodeString& path)
{
    if (path.IsEmpty())
        throw EKRUInvalidParameter(rtl::LoadResString(E_PathCannotBeEmpty));
    // The test runs on the expanded path, so "/tmp/.." is judged as the "/" it resolves to. A path
    // made up of nothing but delimiters leaves find_first_not_of without a hit and is refused.
    const UnicodeString full = rtl::ExpandFileName(path);
    if (full.view().find_first_not_of(rtl::PathDelim) == std::u16string_view::npos)
        throw EKRUInvalidParameter();
}

UnicodeString WithDelimiter(const UnicodeString& path, bool withTrailingDelimiter)
{
    return withTrailingDelimiter ? rtl::IncludeTrailingPathDelimiter(path) : rtl::ExcludeTrailingPathDelimiter(path);
}

// The state of one CleanDirectory run. Everything below the root is removed
// through a tree opened at the root, so a link met anywhere in the tree is
// removed as a link and never entered.
class TKRUDirectoryCleaner {
public:
    // The tree is opened from Root.view(), which works because Root is declared before tree_ and
    // members are initialised in declaration order. Moving tree_ above Root would open it from a
    // string that does not exist yet.
    TKRUDirectoryCleaner(const UnicodeString& root, bool removeRoot)
        : Root(rtl::IncludeTrailingPathDelimiter(root)), RemoveRoot(removeRoot), tree_(Root.view())
    {
    }

    void CleanFile(TKRUFileSearch*, const UnicodeString& fileName, rtl::TSearchRec*, void*, bool&)
    {
        // A failure is recorded and the run goes on, so one stubborn file does not keep the rest
        // from being deleted. Success can only go from true to false.
        if (!DeleteBelowRoot(fileName, false)) {
            FailedFiles->Add(fileName);
            Success = false;
        }
    }

    void CleanFolder(TKRUFileSearch*, const UnicodeString& folder)
    {
        // Root carries a trailing delimiter, so the folder has to arrive with one too for the root
        // to be recognised. The root needs its own branch because DeleteBelowRoot refuses any path
        // that is not longer than Root.
        const bool isRoot = KRUStringCompare(folder, Root) == 0;
        // Keeping the root on request is not a failure, so neither the list nor Success is
        // touched.
        if (isRoot && !RemoveRoot)
            return;
        const bool removed = isRoot ? tree_.RemoveRoot() : DeleteBelowRoot(rtl::ExcludeTrailingPathDelimiter(folder), true);
        if (!removed) {
            FailedFolders->Add(folder);
            Success = false;
        }
    }

    bool Success = true;
    // Ends with exactly the delimiter that DeleteBelowRoot counts on: cutting Root.Length()
    // characters off a path leaves a relative name without a leading delimiter.
    const UnicodeString Root;
    const bool RemoveRoot;
    TKRUStringList FailedFiles;
    TKRUStringList FailedFolders;

private:
    bool DeleteBelowRoot(const UnicodeString& path, bool folder)
    {
        // Accepts only paths that start with Root and go on after it. With Root "/data/" (6
        // characters), "/data/a/b" gives the relative name "a/b", while "/data/" itself and
        // "/database/x" are refused and end up in the caller's failure list. SubString counts from
        // 1, the view's substr from 0.
        if (path.Length() <= Root.Length() || KRUStringCompare(path.SubString(1, Root.Length()), Root) != 0)
            return false;
        const std::u16string_view relative = path.view().substr(size_t(Root.Length()));
        return folder ? tree_.RemoveFolder(relative) : tree_.DeleteEntry(relative);
    }

    win32::FolderTree tree_;
};

} // namespace

// ---------------------------------------------------------------- file queries

std::int64_t FileSize(const UnicodeString& path)
{
    // Sharing both read and write lets a file be sized while another handle has it open for
    // writing. The stream is a local object, so it is gone again once the size is returned.
    TKRUFileStream stream(path, win32::OPEN_EXISTING, win32::GENERIC_READ,
                          win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE, TKRUFileFlagsAndAttributes() << ffaNormal,
                          nullptr);
    return stream.GetSize();
}

win32::DWORD GetFileAttributesW(const UnicodeString& path)
{
    return win32::GetFileAttributesW(path.c_str());
}

bool GetFileAttributesW(const UnicodeString& path, TKRUFileAttributes* attributes)
{
    if (!attributes)
        throw EKRUInvalidParameter();
    // Emptied before the query, so a caller that ignores the result does not see attributes left
    // from an earlier path.
    attributes->Clear();
    const win32::DWORD word = GetFileAttributesW(path);
    if (word == win32::INVALID_FILE_ATTRIBUTES)
        return false;
    *attributes = FileAttributesFromWord(word);
    return true;
}

bool FileIsHidden(const UnicodeString& path)
{
    const win32::DWORD word = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a missing file would
    // pass for hidden. FileIsReadOnly and DirExists need the same guard for their own bits.
    return word != win32::INVALID_FILE_ATTRIBUTES && (word & win32::FILE_ATTRIBUTE_HIDDEN);
}

bool FileIsReadOnly(const UnicodeString& path)
{
    const win32::DWORD word = GetFileAttributesW(path);
    return word != win32::INVALID_FILE_ATTRIBUTES && (word & win32::FILE_ATTRIBUTE_READONLY);
}

bool SetFileAttributesW(const UnicodeString& path, const TKRUFileAttributes& attributes)
{
    return win32::SetFileAttributesW(path.c_str(), FileAttributesToWord(attributes));
}

bool FileHasAttribute(const UnicodeString& path, TKRUFileAttribute attribute)
{
    TKRUFileAttributes attributes;
    // The set is local and never null, so the exception of the two-argument overload cannot arise
    // here. A path that cannot be queried simply counts as not having the attribute.
    return GetFileAttributesW(path, &attributes) && attributes.Contains(attribute);
}

bool DirExists(const UnicodeString& path)
{
    const win32::DWORD word = GetFileAttributesW(path);
    return word != win32::INVALID_FILE_ATTRIBUTES && (word & win32::FILE_ATTRIBUTE_DIRECTORY);
}

// ------------------------------------------------------------ file operations

bool DeleteFileW(const UnicodeString& path, bool allowUndo)
{
    // A cut path would name another file.
    if (path.IsEmpty() || path.Length() > int(win32::MAX_PATH))
        return false;
    // The operation gets a pointer into this string, so it must stay alive and unchanged until
    // SHFileOperationW returns.
    std::u16string from(path.view());
    from.push_back(u'\0'); // the list ends with a second NUL
    win32::SHFILEOPSTRUCTW operation{};
    operation.wFunc = win32::FO_DELETE;
    operation.pFrom = from.c_str();
    // These flags suppress the progress display and the confirmation prompts, so the call can run
    // without a user in front of it.
    operation.fFlags = win32::FOF_SILENT | win32::FOF_NOCONFIRMATION | win32::FOF_FILESONLY;
    if (allowUndo)
        operation.fFlags |= win32::FOF_ALLOWUNDO;
    // SHFileOperationW returns zero on success, the reverse of most Win32 file calls, hence the
    // comparison.
    return win32::SHFileOperationW(&operation) == 0;
}

bool MoveFileW(const UnicodeString& source, const UnicodeString& target, bool replaceExisting, bool delayUntilReboot)
{
    // The two sets of flags exclude each other: Win32 does not allow MOVEFILE_COPY_ALLOWED
    // together with MOVEFILE_DELAY_UNTIL_REBOOT. An immediate move may fall back to copy and
    // delete across volumes, and write-through makes it return only once the data is on disk.
    win32::DWORD flags = delayUntilReboot ? win32::MOVEFILE_DELAY_UNTIL_REBOOT
                                          : win32::MOVEFILE_COPY_ALLOWED | win32::MOVEFILE_WRITE_THROUGH;
    if (replaceExisting)
        flags |= win32::MOVEFILE_REPLACE_EXISTING;
    return win32::MoveFileExW(source.c_str(), target.c_str(), flags);
}

bool CopyFileW(const UnicodeString& source, const UnicodeString& target, bool failIfExists, bool* rebootRequired)
{
    // Reset before anything can fail, so true on return means that this very call scheduled a
    // replacement.
    if (rebootRequired)
        *rebootRequired = false;
    if (win32::CopyFileW(source.c_str(), target.c_str(), failIfExists))
        return true;
    // The error code must be read straight after the failed copy, before another API call can
    // overwrite it. Callers that pass no flag, such as TransferFiles, get a plain failure and
    // nothing is scheduled.
    if (win32::GetLastError() != win32::ERROR_SHARING_VIOLATION || !rebootRequired)
        return false;
    const UnicodeString folder = GetTempDirectory(true);
    char16_t temporary[win32::MAX_PATH] = {};
    // With 0 as the unique number, GetTempFileNameW also creates the file. That is why the copy
    // below must be allowed to overwrite, and why a failed attempt has to delete the temporary
    // file.
    if (!win32::GetTempFileNameW(folder.c_str(), u"tmp", 0, temporary))
        return false;
    if (win32::CopyFileW(source.c_str(), temporary, win32::FALSE) && MoveFileW(temporary, target, true, true))
        *rebootRequired = true;
    else
        win32::DeleteFileW(temporary);
    // Even a scheduled replacement returns false, because the target still has its old content.
    // Callers tell the two outcomes apart by *rebootRequired.
    return false;
}

bool SetFileTimestamp(const UnicodeString& path, rtl::TDateTime creation, rtl::TDateTime lastAccess,
                      rtl::TDateTime lastWrite)
{
    if (!FileExists(path))
        return false;
    // A share mode of 0 asks for exclusive access, so the call fails while another handle to the
    // file is open.
    const win32::HANDLE file = win32::CreateFileW(path.c_str(), win32::GENERIC_READ | win32::GENERIC_WRITE, 0, nullptr,
                                                  win32::OPEN_EXISTING, 0, nullptr);
    if (file == win32::INVALID_HANDLE_VALUE)
        return false;
    win32::FILETIME times[3];
    const rtl::TDateTime stamps[3] = {creation, lastAccess, lastWrite};
    // SetFileTime leaves a stamp alone when its pointer is null, so the pointers start null and
    // are set only for the dates given. If only lastWrite differs from cNullDate, the call
    // receives {null, null, &times[2]}.
    const win32::FILETIME* given[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (stamps[i].Val != cNullDate.Val) {
            DateTimeToUTCFileTime(stamps[i], &times[i]);
            given[i] = &times[i];
        }
    }
    // The outcome is kept in a variable so that the handle is closed whether or not the stamps
    // were set.
    const bool result = win32::SetFileTime(file, given[0], given[1], given[2]);
    win32::CloseHandle(file);
    return result;
}

// ---------------------------------------------------------- folder operations

bool CleanDirectory(const UnicodeString& path, bool recursive, bool removeRoot, rtl::TStrings* failedFiles,
                    rtl::TStrings* failedFolders)
{
    CheckFolderArgument(path);
    // The search calls back into this object by address, so it must live until Execute has
    // returned.
    TKRUDirectoryCleaner cleaner(path, removeRoot);
    TKRUFileSearch search;
    search.IncludeFolders->Add(path);
    search.IncludeFileMask->Add(u"*.*");
    search.Recursive = recursive;
    // Each file is handled as it is reported, so there is no need to gather a result list for what
    // may be a large tree.
    search.StoreResults = false;
    search.OnFile = TKRUFileEvent::Bind<&TKRUDirectoryCleaner::CleanFile>(&cleaner);
    search.OnFolderDone = TKRUFolderDoneEvent::Bind<&TKRUDirectoryCleaner::CleanFolder>(&cleaner);
    // Both halves matter: Execute reports on the search, cleaner.Success on the deletions made
    // during it. The callers' lists are written only on failure and keep their old content after a
    // successful run.
    const bool result = search.Execute(nullptr) && cleaner.Success;
    if (!result) {
        if (failedFiles)
            failedFiles->Assign(cleaner.FailedFiles.Get());
        if (failedFolders)
            failedFolders->Assign(cleaner.FailedFolders.Get());
    }
    return result;
}

bool PurgeFiles(const UnicodeString& mask, const UnicodeString& folder, bool recursive, rtl::TDateTime olderThan,
                rtl::TStrings* failed)
{
    CheckFolderArgument(folder);
    if (failed)
        failed->Clear();
    TKRUFileSearch search;
    search.IncludeFolders->Add(folder);
    search.IncludeFileMask->Add(mask);
    search.Recursive = recursive;
    // The deletions run over search.Results after the search has ended, so the results must be
    // stored, unlike in CleanDirectory.
    search.StoreResults = true;
    if (!search.Execute(nullptr))
        return false;
    bool result = true;
    // Results are grouped by mask, and the text of the single mask added above is the key. A
    // missing entry means that nothing matched, which counts as success because there was nothing
    // to purge.
    const auto entry = search.Results.find(mask);
    if (entry == search.Results.end())
        return true;
    for (const TKRUSearchResult& file : entry->second) {
        // A file written exactly at olderThan is kept; only strictly earlier ones go.
        if (file.GetLastWriteTime().Val >= olderThan.Val)
            continue;
        // A file that cannot be deleted is noted by its bare name, without its folder, and the
        // loop carries on with the rest.
        if (!win32::DeleteFileW(file.GetFullName().c_str())) {
            if (failed)
                failed->Add(file.Name);
            result = false;
        }
    }
    return result;
}

namespace {

enum class TransferKind { Copy, Move };

// Shared body of CopyFiles and MoveFiles. The full list of matches is built before the first
// transfer, so files that appear in the target during the run are not picked up as new sources. An
// exception stops the run where it stands: files already copied or moved stay that way, as nothing
// is rolled back.
bool TransferFiles(const UnicodeString& sourceFolder, const UnicodeString& targetFolder, const UnicodeString& mask,
                   bool recursive, TransferKind kind)
{
    CheckFolderArgument(sourceFolder);
    CheckFolderArgument(targetFolder);
    TKRUMaskedFileResults found;
    if (!FindFiles(sourceFolder, mask, recursive, &found))
        return false;
    const auto entry = found.find(mask);
    if (entry == found.end() || entry->second.empty())
        return false;
    // Both folders lose their trailing delimiter so that the swap below works whichever way the
    // caller wrote them. If only one kept it, the result would lack a delimiter or have two.
    const UnicodeString from = rtl::ExcludeTrailingPathDelimiter(sourceFolder);
    const UnicodeString to = rtl::ExcludeTrailingPathDelimiter(targetFolder);
    for (const TKRUSearchResult& file : entry->second) {
        const UnicodeString source = file.GetFullName();
        // Without rfReplaceAll only the first occurrence is replaced, so a later folder that
        // repeats the text stays intact. With "/src" and "/dst", "/src/a/src/f.txt" becomes
        // "/dst/a/src/f.txt".
        const UnicodeString target = rtl::StringReplace(source, from, to, rtl::rfIgnoreCase);
        const UnicodeString folder = rtl::ExtractFilePath(target);
        // CopyFileW and MoveFileW do not create folders, so the target's parents have to exist
        // first.
        if (!folder.IsEmpty() && !rtl::ForceDirectories(folder))
            throw EKRUFileFolderException(FormatWithArgs(rtl::LoadResString(E_CannotCreateFolder), folder), folder);
        if (kind == TransferKind::Copy) {
            if (!CopyFileW(source, target, false, nullptr))
                throw EKRUFileFolderException(FormatWithArgs(rtl::LoadResString(E_CannotCopyFile), source), source);
        } else if (!MoveFileW(source, target, false, false)) {
            // An existing target makes the move fail and so ends the run here, whereas the copy
            // above overwrites it.
            throw EKRUFileFolderException(FormatWithArgs(rtl::LoadResString(E_CannotMoveFile), source), source);
        }
    }
    return true;
}

} // namespace

bool CopyFiles(const UnicodeString& sourceFolder, const UnicodeString& targetFolder, const UnicodeString& mask,
               bool recursive, bool, bool, bool*)
{
    return TransferFiles(sourceFolder, targetFolder, mask, recursive, TransferKind::Copy);
}

bool MoveFiles(const UnicodeString& sourceFolder, const UnicodeString& targetFolder, const UnicodeString& mask,
               bool recursive, bool, bool)
{
    return TransferFiles(sourceFolder, targetFolder, mask, recursive, TransferKind::Move);
}

// ------------------------------------------------------------ paths and folders

namespace {

// The query gets a buffer and its size and returns zero on failure, which becomes an empty text.
// The lambdas passed in even out the argument order, since GetTempPathW takes the size first and
// the other two take the buffer first.
template <typename Query>
UnicodeString SystemFolder(Query query, bool withTrailingDelimiter)
{
    char16_t buffer[win32::MAX_PATH] = {};
    if (!query(buffer, win32::MAX_PATH))
        return UnicodeString();
    return WithDelimiter(UnicodeString(buffer), withTrailingDelimiter);
}

// Asks twice: the first call, without a buffer, returns the size needed including the final NUL,
// the second fills the buffer and returns the length without it. A result of 6 characters gives
// size 7 and written 6, so written reaching size means that the name grew in between and did not
// fit.
template <typename Query>
UnicodeString ConvertedPath(Query query, const UnicodeString& path)
{
    const win32::DWORD size = query(path.c_str(), nullptr, 0);
    if (size == 0)
        throw EKRUWin32Exception();
    std::vector<char16_t> buffer(size + 1, u'\0');
    const win32::DWORD written = query(path.c_str(), buffer.data(), size);
    // The name may have changed between the calls.
    if (written == 0 || written >= size)
        throw EKRUWin32Exception();
    return UnicodeString(buffer.data());
}

} // namespace

UnicodeString GetWindowsDirectoryW(bool withTrailingDelimiter)
{
    return SystemFolder([](char16_t* b, unsigned n) { return win32::GetWindowsDirectoryW(b, n); }, withTrailingDelimiter);
}

UnicodeString GetSystemDirectoryW(bool withTrailingDelimiter)
{
    return SystemFolder([](char16_t* b, unsigned n) { return win32::GetSystemDirectoryW(b, n); }, withTrailingDelimiter);
}

UnicodeString GetTempDirectory(bool withTrailingDelimiter)
{
    return SystemFolder([](char16_t* b, unsigned n) { return win32::GetTempPathW(n, b); }, withTrailingDelimiter);
}

UnicodeString GetParentDirectory(const UnicodeString& path, bool withTrailingDelimiter)
{
    // The parent is found by appending ".." and letting ExpandFileName resolve it: "/usr/lib/"
    // becomes "/usr/lib/.." and then "/usr". The trailing delimiter goes first so that the joined
    // path has no doubled one.
    const UnicodeString parent = rtl::ExpandFileName(rtl::ExcludeTrailingPathDelimiter(path) + u"/..");
    return WithDelimiter(parent, withTrailingDelimiter);
}

UnicodeString GetApplicationPath(bool withTrailingDelimiter)
{
    std::vector<char16_t> name(win32::MAX_PATH);
    for (;;) {
        const win32::DWORD length = win32::GetModuleFileNameW(nullptr, name.data(), win32::DWORD(name.size()));
        if (length == 0)
            return UnicodeString();
        // GetModuleFileNameW cuts a name that is too long and returns the buffer size, so only a
        // length below that size proves the name complete. Otherwise the buffer doubles and the
        // query is repeated.
        if (length < name.size())
            return WithDelimiter(rtl::ExtractFilePath(UnicodeString(name.data())), withTrailingDelimiter);
        name.resize(name.size() * 2);
    }
}

namespace {

// The shell's item lists come from its task allocator.
struct ShellTaskMemFreePolicy {
    static void Free(win32::ITEMIDLIST* list) { win32::CoTaskMemFree(list); }
};

} // namespace

UnicodeString GetSpecialFolder(int csidl, bool defaultUser)
{
    TKRUShell32Ex shell32;
    // Both functions are bound at run time and may be absent, so they are tested before use.
    if (!shell32.SHGetFolderLocation || !shell32.SHGetPathFromIDListW)
        return UnicodeString();
    Nkrugenerics::TKRUBaseMemoryGuard<win32::ITEMIDLIST, ShellTaskMemFreePolicy> list;
    // INVALID_HANDLE_VALUE as the token is the shell's way to ask for the default user; null
    // stands for the current one.
    const win32::HANDLE token = defaultUser ? win32::INVALID_HANDLE_VALUE : nullptr;
    // The result is an HRESULT, where negative values are failures, so testing for non-zero would
    // be wrong. The guard receives the item list and frees it on each way out below.
    if (shell32.SHGetFolderLocation(nullptr, csidl, token, 0, &list) < 0)
        return UnicodeString();
    char16_t path[win32::MAX_PATH] = {};
    if (!shell32.SHGetPathFromIDListW(list.Get(), path))
        return UnicodeString();
    return UnicodeString(path);
}

UnicodeString PathUnexpandToEnvString(const UnicodeString& path)
{
    TKRUShlwapi shlwapi;
    char16_t buffer[win32::MAX_PATH] = {};
    // Failure gives an empty text rather than the path unchanged, so callers that want to fall
    // back must keep the original.
    if (!shlwapi.PathUnExpandEnvStringsW || !shlwapi.PathUnExpandEnvStringsW(path.c_str(), buffer, win32::MAX_PATH))
        return UnicodeString();
    return UnicodeString(buffer);
}

UnicodeString GetLongPathNameW(const UnicodeString& path)
{
    return ConvertedPath([](auto p, auto b, auto n) { return win32::GetLongPathNameW(p, b, n); }, path);
}

UnicodeString GetShortPathNameW(const UnicodeString& path)
{
    return ConvertedPath([](auto p, auto b, auto n) { return win32::GetShortPathNameW(p, b, n); }, path);
}

bool IsValidFileName(const UnicodeString& name)
{
    // LastDelimiter counts from 1, so 0 means that none of the characters was found. An empty name
    // therefore passes as valid.
    return rtl::LastDelimiter(cInvalidFileNameChar, name) == 0;
}

UnicodeString MakeValidFileName(const UnicodeString& name, const UnicodeString& replacement)
{
    if (IsValidFileName(name))
        return name;
    UnicodeString result = name;
    // One pass for each invalid character, over the result of the passes before it. The
    // replacement itself is not checked: one that holds an invalid character can be altered by a
    // later pass or leave the result invalid.
    for (const char16_t* c = cInvalidFileNameChar; *c; ++c)
        result = rtl::StringReplace(result, UnicodeString(std::u16string(1, *c)), replacement, rtl::rfReplaceAll);
    return result;
}

void SplitFileName(const UnicodeString& baseFolder, const UnicodeString& fileName, TKRUStringList* folders,
                   UnicodeString* name, unsigned maxFolders)
{
    // The base must be followed by a delimiter: "/Base" does not hold "/Basement/f".
    const UnicodeString base = rtl::ExcludeTrailingPathDelimiter(baseFolder);
    const UnicodeString prefix = base + UnicodeString(std::u16string(1, rtl::PathDelim));
    // The prefix must start at position 1; a match further inside the name does not place the file
    // below the base.
    if (StringPosIC(fileName, prefix) != 1)
        throw EKRUException(rtl::LoadResString(E_InvalidBaseFolder));
    *name = rtl::ExtractFileName(fileName);
    rtl::TStrings* list = folders->Get();
    UnicodeString folder = rtl::ExcludeTrailingPathDelimiter(rtl::ExtractFilePath(fileName));
    int inserted = 0;
    // Climbs from the deepest folder towards the base and inserts each name at the front, which
    // yields shallowest first. For base "/Base" and file "/Base/a/b/f.txt", folder starts as
    // "/Base/a/b", b goes in, then a in front of it, and the loop ends when folder is "/Base".
    while (folder.Length() > base.Length()) {
        const UnicodeString part = rtl::ExtractFileName(folder);
        // A doubled delimiter, as in "/Base//a", produces an empty name on the way up. The climb
        // stops there instead of inserting an empty entry.
        if (part.IsEmpty())
            break;
        list->Insert(0, part);
        ++inserted;
        folder = rtl::ExcludeTrailingPathDelimiter(rtl::ExtractFilePath(folder));
    }
    while (maxFolders > 0 && list->Count() > int(maxFolders)) {
        const int last = list->Count() - 1;
        const UnicodeString deepest = list->Strings(last);
        list->Delete(last);
        list->SetStrings(last - 1, list->Strings(last - 1) + UnicodeString(std::u16string(1, rtl::PathDelim)) + deepest);
    }
}

UnicodeString ResolveRelativePath(const UnicodeString& base, const UnicodeString& relative, bool withTrailingDelimiter)
{
    if (relative.IsEmpty())
        return base;
    if (relative.Pos(u":") > 0)
        throw rtl::Exception(u"Invalid Path");
    std::u16string work(rtl::ExcludeTrailingPathDelimiter(base).view());
    const std::u16string_view rest = relative.view();
    size_t start = 0;
    // The bound is inclusive so that the last component is handled too; start then becomes
    // rest.size() + 1 and ends the loop. Empty components are skipped, so a leading delimiter in
    // relative does not make it absolute. For base "/a/b" and "../c", work goes from "/a/b" to
    // "/a" to "/a/c".
    while (start <= rest.size()) {
        size_t end = rest.find(rtl::PathDelim, start);
        if (end == std::u16string_view::npos)
            end = rest.size();
        const std::u16string_view part = rest.substr(start, end - start);
        if (part == u"..") {
            const size_t slash = work.rfind(rtl::PathDelim);
            // Climbing stops at the root.
            work.resize(slash == std::u16string::npos ? work.size() : slash);
        } else if (!part.empty() && part != u".") {
            work += rtl::PathDelim;
            work += part;
        }
        start = end + 1;
    }
    // Climbing out of "/a" cuts at position 0 and leaves work empty. For an absolute base that
    // means the root, so its delimiter is put back.
    if (work.empty() && base.view().starts_with(rtl::PathDelim))
        work = std::u16string(1, rtl::PathDelim);
    return withTrailingDelimiter ? rtl::IncludeTrailingPathDelimiter(UnicodeString(work)) : UnicodeString(work);
}

void* TKRUMapViewOfFileGuard::Reset(win32::HANDLE mapping, win32::DWORD desiredAccess, win32::DWORD offsetHigh,
                                    win32::DWORD offsetLow, win32::SIZE_T bytes)
{
    // The old view is released first and view_ set to null, so that neither a failed mapping nor a
    // null one leaves a stale address for the destructor to unmap again.
    if (view_)
        win32::UnmapViewOfFile(view_);
    view_ = nullptr;
    if (mapping)
        view_ = win32::MapViewOfFile(mapping, desiredAccess, offsetHigh, offsetLow, bytes);
    return view_;
}

namespace {

// The file a view belongs to, from Kernel32.dll when it exports the
// function, else from Psapi.dll.
UnicodeString MappedFileName(void* view)
{
    char16_t name[win32::MAX_PATH] = {};
    TKRUKernel32 kernel32;
    TKRUPsapi psapi;
    auto* query = kernel32.GetMappedFileNameW ? kernel32.GetMappedFileNameW : psapi.GetMappedFileNameW;
    if (!query)
        return UnicodeString();
    const win32::DWORD length = query(win32::GetCurrentProcess(), view, name, win32::MAX_PATH);
    // A name that filled the buffer may have been cut.
    if (length == 0 || length >= win32::MAX_PATH - 1)
        return UnicodeString();
    return UnicodeString(name);
}

} // namespace

UnicodeString GetFileNameFromHandle(win32::HANDLE file)
{
    win32::DWORD sizeHigh = 0;
    // The low half alone is not enough: a file of exactly 4 GiB has a low half of 0 and a high
    // half of 1, and is not empty. An empty file has to be caught here because it cannot be
    // mapped.
    if (win32::GetFileSize(file, &sizeHigh) == 0 && sizeHigh == 0)
        throw EKRUException(rtl::LoadResString(E_CannotMapFileOfZeroLength));
    // One byte is enough, since the view serves only to ask for the name. The view is declared
    // after this guard and so is destroyed before it.
    TKRUHandleGuard mapping(win32::CreateFileMappingW(file, nullptr, win32::PAGE_READONLY, 0, 1, nullptr));
    if (!mapping.Get())
        return UnicodeString();
    TKRUMapViewOfFileGuard view;
    if (!view.Reset(mapping.Get(), win32::FILE_MAP_READ, 0, 0, 1))
        return UnicodeString();
    const UnicodeString mapped = MappedFileName(view.Get());
    if (mapped.IsEmpty())
        return UnicodeString();
    // Holds a run of NUL-terminated roots closed by an empty one. Passing 511 for the zeroed 512
    // keeps the last character NUL, so the loop below finds its end.
    char16_t drives[512] = {};
    if (!win32::GetLogicalDriveStringsW(511, drives))
        return UnicodeString();
    // Linux names a mapped file by its path, and a drive's device is its
    // root folder: the file's name is the mapped name once a drive holds it.
    for (const char16_t* root = drives; *root; root += std::char_traits<char16_t>::length(root) + 1)
        if (mapped.view().starts_with(root))
            return mapped;
    return UnicodeString();
}

// ------------------------------------------------------------------- volumes

namespace {

struct VolumeFlag {
    TKRUVolumeAttribute member;
    win32::DWORD flag;
};

// Pairs each set member with its bit in the flags word of GetVolumeInformationW. A new enumerator
// needs a row here, or it will never be reported.
constexpr VolumeFlag kVolumeFlags[] = {
    {vatCasePreservedNames, 0x2},       {vatCaseSensitiveSearch, 0x1},     {vatFileCompression, 0x10},
    {vatNamedStreams, 0x40000},         {vatPersistentAcls, 0x8},          {vatReadOnlyVolume, 0x80000},
    {vatSequentialWriteOnce, 0x100000}, {vatSupportsEncryption, 0x20000},  {vatSupportsObjectIds, 0x10000},
    {vatSupportsReparsePoints, 0x80},   {vatSupportsSparseFiles, 0x40},    {vatSupportsTransactions, 0x200000},
    {vatUnicodeOnDisk, 0x4},            {vatVolumeIsCompressed, 0x8000},   {vatVolumeQuotas, 0x20},
};

} // namespace

bool GetVolumeAttributes(char16_t drive, TKRUVolumeAttributes* attributes)
{
    if (!attributes)
        throw EKRUInvalidParameter();
    const char16_t root[] = {drive, u':', u'\\', 0};
    char16_t volumeName[win32::MAX_PATH] = {};
    char16_t fileSystemName[win32::MAX_PATH] = {};
    win32::DWORD serial = 0, maxComponent = 0, flags = 0;
    if (!win32::GetVolumeInformationW(root, volumeName, win32::MAX_PATH, &serial, &maxComponent, &flags,
                                      fileSystemName, win32::MAX_PATH))
        return false;
    // Cleared only after the query has succeeded, so a failure leaves the caller's set as it was,
    // unlike GetFileAttributesW, which empties its set first.
    attributes->Clear();
    // A flags word of 0x3 yields vatCaseSensitiveSearch (0x1) and vatCasePreservedNames (0x2).
    // Bits without a row in the table are ignored.
    for (const VolumeFlag& v : kVolumeFlags)
        if ((flags & v.flag) == v.flag)
            *attributes << v.member;
    return true;
}

bool VolumeHasAttribute(char16_t drive, TKRUVolumeAttribute attribute)
{
    TKRUVolumeAttributes attributes;
    // A volume that cannot be read gives false, the same answer as one that lacks the attribute.
    return GetVolumeAttributes(drive, &attributes) && attributes.Contains(attribute);
}

} // namespace Nkruaf
