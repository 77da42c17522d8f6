/*
 * Answers questions about paths by asking the system each time, so nothing is cached and an answer
 * holds only for the moment. The simple tests share one attribute lookup; the link test compares
 * file identities instead of names, because one folder can be spelled in several ways. What cannot
 * be determined gets the cautious answer: false, null or none, but true from LinksOutOf.
 */
#include "shell/FileHelpers.h"

#include "catalogue/DiskFile.h"
#include "foundation/Kruhandleguard.h"
#include "rtl/SysUtils.h"
#include "win32/FileApi.h"
#include "win32/FileMapping.h"
#include "win32/Handles.h"
#include "win32/ProcessStatus.h"

using namespace win32;

namespace {

// An empty path counts as missing. Callers must compare with INVALID_FILE_ATTRIBUTES before
// testing a flag: that value has all bits set, so a missing file would otherwise pass for a
// read-only folder.
DWORD attributesOf(const rtl::UnicodeString& path)
{
    return path.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
}

} // namespace

bool IsRegularFile(const rtl::UnicodeString& path)
{
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const rtl::UnicodeString& path)
{
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsReadOnlyFile(const rtl::UnicodeString& path)
{
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY);
}

bool DeleteRegularFile(const rtl::UnicodeString& path)
{
    // A link's attributes are its target's, marked as a reparse point.
    const DWORD a = attributesOf(path);
    // The trial open comes last, for what is neither folder nor link, and has to succeed before
    // anything is changed.
    if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !TDiskFile(path).IsOpen())
        return false;
    // DeleteFileW refuses a read-only file.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) != FALSE;
}

std::unique_ptr<rtl::TFileStream> OpenFileForReading(const rtl::UnicodeString& path)
{
    if (!IsRegularFile(path))
        return nullptr;
    std::unique_ptr<rtl::TFileStream> stream;
    try {
        stream = std::make_unique<rtl::TFileStream>(path, rtl::fmOpenRead | rtl::fmShareDenyNone);
    } catch (const rtl::Exception&) {
        return nullptr;
    }
    // Asked of the open handle, so the answer is about the file actually opened. Otherwise the
    // stream is freed on return. The move is spelled out because a conditional expression would
    // copy, which unique_ptr forbids.
    return GetFileType(stream->Handle()) == FILE_TYPE_DISK ? std::move(stream) : nullptr;
}

std::optional<TFileIdentity> FileIdentity(const rtl::UnicodeString& path)
{
    if (path.IsEmpty())
        return std::nullopt;
    // Access 0 asks for no reading, so a file without read permission can still be identified.
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<TFileIdentity> identity = IdentityOfHandle(file);
    CloseHandle(file);
    return identity;
}

namespace {

// Whether any step of the path, as written (".." is taken after the step
// before it, as the system takes it), is a symbolic link.
bool GoesThroughALink(const rtl::UnicodeString& path)
{
    const std::u16string& text = path.str();
    // For "/a/b/c" this looks at "/a", "/a/b" and then the whole path, where end is npos. Starting
    // at 1 skips the leading slash, which would give an empty first step.
    for (size_t end = text.find(u'/', 1);; end = text.find(u'/', end + 1)) {
        const DWORD a = attributesOf(text.substr(0, end).c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT))
            return true;
        if (end == std::u16string::npos)
            return false;
    }
}

// Where the file under the handle really is, every link resolved: the
// name the system gives a view of it. Empty when it cannot be mapped (an
// empty file).
std::u16string RealName(HANDLE file)
{
    Nkruaf::TKRUHandleGuard mapping(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 1, nullptr));
    // A failed mapping is null, whereas a failed CreateFileW gives INVALID_HANDLE_VALUE, hence the
    // different tests.
    if (!mapping.Get())
        return {};
    const LPVOID view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 1);
    if (!view)
        return {};
    std::u16string name(4096, u'\0');
    // The call returns the number of characters written, so this trims the buffer, and to nothing
    // when it fails.
    name.resize(GetMappedFileNameW(GetCurrentProcess(), view, name.data(), DWORD(name.size())));
    UnmapViewOfFile(view);
    return name;
}

} // namespace

bool LinksOutOf(const rtl::UnicodeString& path, const rtl::UnicodeString& folder)
{
    // A path without links is answered here, even when it lies outside the folder or does not
    // exist.
    if (!GoesThroughALink(path))
        return false;
    Nkruaf::TKRUHandleGuard file(CreateFileW(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::optional<TFileIdentity> root = FileIdentity(folder);
    // A missing root must end here: in the loop below, two empty identities would compare equal
    // and count as inside.
    if (file.Get() == INVALID_HANDLE_VALUE || !root)
        return true;
    // Inside when one of the folders above the real file is the folder.
    const std::u16string real = RealName(file.Get());
    // For "/srv/rec/day/a.au" this tries "/srv/rec/day", "/srv/rec" and "/srv", but not the root.
    // An empty name skips the loop and counts as outside.
    for (size_t at = real.rfind(u'/'); at != std::u16string::npos && at > 0; at = real.rfind(u'/', at - 1))
        if (FileIdentity(real.substr(0, at).c_str()) == root)
            return false;
    return true;
}
