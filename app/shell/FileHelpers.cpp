#include "shell/FileHelpers.h"

#include "catalogue/DiskFile.h"
#include "win32/FileApi.h"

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
    // A link's attributes are its target's, marked as a reparse point.
    const DWORD a = attributesOf(path);
    if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !TDiskFile(path).IsOpen())
        return false;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) != FALSE;
}
