// THandleStream and TFileStream over the win32 layer's file handles.
#include "rtl/Streams.h"

#include "rtl/SysUtils.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

namespace rtl {

namespace {

// The share mode of a TFileStream mode, as the VCL maps it: compatibility
// and exclusive share nothing.
win32::DWORD shareMode(win32::WORD mode)
{
    // The mask keeps only the share bits, so the access bits in the low end of the mode cannot
    // disturb the match.
    switch (mode & 0x00F0) {
    case fmShareDenyWrite: return win32::FILE_SHARE_READ;
    case fmShareDenyRead: return win32::FILE_SHARE_WRITE;
    case fmShareDenyNone: return win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE;
    default: return 0;
    }
}

// Opens the file as the mode asks; INVALID_THANDLE with the last error set on failure.
THandle openFile(const UnicodeString& name, win32::WORD mode)
{
    win32::DWORD access;
    win32::DWORD disposition = win32::OPEN_EXISTING;
    // All bits of fmCreate must be present, not just some of them. The access bits are then
    // ignored: a created file is opened for both reading and writing, and CREATE_ALWAYS empties
    // one that already exists.
    if ((mode & fmCreate) == fmCreate) {
        access = win32::GENERIC_READ | win32::GENERIC_WRITE;
        disposition = win32::CREATE_ALWAYS;
    } else {
        switch (mode & 3) {
        case fmOpenRead: access = win32::GENERIC_READ; break;
        case fmOpenWrite: access = win32::GENERIC_WRITE; break;
        case fmOpenReadWrite: access = win32::GENERIC_READ | win32::GENERIC_WRITE; break;
        // Low bits of 3 name no access mode. The error is set by hand because no system call has
        // run, and the constructor builds its message from the last error.
        default: win32::SetLastError(win32::ERROR_INVALID_PARAMETER); return INVALID_THANDLE;
        }
    }
    const win32::DWORD share = shareMode(mode);
    // Without backup semantics a folder does not open, as on Windows.
    return win32::CreateFileW(name.c_str(), access, share, nullptr, disposition, win32::FILE_ATTRIBUTE_NORMAL,
                              nullptr);
}

} // namespace

int THandleStream::Read(void* Buffer, int Count)
{
    win32::DWORD read = 0;
    // Count is tested before the cast, since -1 would become a request for 4294967295 bytes. A
    // failed read returns 0, just as the end of the file does.
    if (Count <= 0 || !win32::ReadFile(handle_, Buffer, win32::DWORD(Count), &read, nullptr))
        return 0;
    return int(read);
}

int THandleStream::Write(const void* Buffer, int Count)
{
    win32::DWORD written = 0;
    if (Count <= 0 || !win32::WriteFile(handle_, Buffer, win32::DWORD(Count), &written, nullptr))
        return 0;
    return int(written);
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // The unsigned cast turns a negative origin into a huge number, so one comparison rejects
    // values on both sides of the range.
    if (unsigned(Origin) > soEnd)
        return -1;
    win32::LARGE_INTEGER distance;
    distance.QuadPart = Offset;
    win32::LARGE_INTEGER position;
    if (!win32::SetFilePointerEx(handle_, distance, &position, win32::DWORD(Origin)))
        return -1;
    return position.QuadPart;
}

void THandleStream::SetSize(int64_t NewSize)
{
    // SetEndOfFile cuts or extends the file at the current position, so the seek must come first.
    // The position is not put back afterwards.
    Seek(NewSize, soBeginning);
    if (!win32::SetEndOfFile(handle_))
        RaiseLastOSError();
}

TFileStream::TFileStream(const UnicodeString& AFileName, win32::WORD Mode)
    : THandleStream(INVALID_THANDLE), fileName_(AFileName)
{
    handle_ = openFile(AFileName, Mode);
    if (handle_ != INVALID_THANDLE)
        return;
    // The error text is fetched before ExpandFileName, whose own work could overwrite the last
    // error.
    const UnicodeString reason = SysErrorMessage(win32::GetLastError());
    const UnicodeString name = ExpandFileName(AFileName);
    if ((Mode & fmCreate) == fmCreate)
        throw EFCreateError(u"Cannot create file \"" + name + u"\". " + reason);
    throw EFOpenError(u"Cannot open file \"" + name + u"\". " + reason);
}

TFileStream::~TFileStream()
{
    // Does not run when the constructor throws, but in that case no handle was opened.
    if (handle_ != INVALID_THANDLE)
        win32::CloseHandle(handle_);
}

} // namespace rtl
