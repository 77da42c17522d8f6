#include "foundation/Krufileutils.h"

#include "foundation/kruBasicStreams.h"
#include "win32/FileApi.h"

namespace Nkruaf {

bool FileExists(const rtl::UnicodeString& path)
{
    const win32::DWORD attributes = win32::GetFileAttributesW(path.c_str());
    return attributes != win32::INVALID_FILE_ATTRIBUTES && !(attributes & win32::FILE_ATTRIBUTE_DIRECTORY);
}

std::int64_t FileSize(const rtl::UnicodeString& path)
{
    TKRUFileStream stream(path, win32::OPEN_EXISTING, win32::GENERIC_READ,
                          win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE, TKRUFileFlagsAndAttributes() << ffaNormal,
                          nullptr);
    return stream.GetSize();
}

} // namespace Nkruaf
