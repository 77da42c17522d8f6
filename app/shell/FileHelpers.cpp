#include "shell/FileHelpers.h"

#include "rtl/SysUtils.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

using namespace win32;

namespace {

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

bool DeleteRegularFile(const rtl::UnicodeString& path)
{
    if (!IsRegularFile(path))
        return false;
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
    return GetFileType(stream->Handle()) == FILE_TYPE_DISK ? std::move(stream) : nullptr;
}

std::optional<TFileIdentity> FileIdentity(const rtl::UnicodeString& path)
{
    if (path.IsEmpty())
        return std::nullopt;
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return TFileIdentity{info.dwVolumeSerialNumber,
                         uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}
