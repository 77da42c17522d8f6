#include "shell/FileHelpers.h"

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
    if (!IsRegularFile(path))
        return false;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) != FALSE;
}
