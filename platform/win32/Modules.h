// Loading libraries at run time and reading their resources.
//
// A module is a shared object loaded with dlopen. Windows names ("Psapi.dll")
// map to absolute paths of our own stand-in libraries: first the paths set
// with SetModulePath, then lib<name>.so in the stand-in folder beside the
// program (<program folder>/../lib/ringsift). A bare name is never handed to
// the dynamic loader, so neither the current folder nor any search path can
// supply a library. An absolute path loads that file.
//
// A module's resources are the resource directory in its ".rsrc" section
// (see Resources.h), read from its file when first needed. The null module
// is the program itself.
#pragma once

#include "win32/Resources.h"
#include "win32/WinTypes.h"

#include <memory>
#include <string>

namespace win32 {

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;
using FARPROC = void (*)();

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;
constexpr DWORD ERROR_RESOURCE_ENUM_USER_STOP = 15106;

constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// Where a Windows library name loads from; an empty path removes the entry.
// Names compare without regard to case and with or without ".dll".
void SetModulePath(std::u16string_view dllName, const std::string& absolutePath);
// The path SetModulePath set for the name, or empty.
std::string GetModulePath(std::u16string_view dllName);

// Reference-counted: each load needs a FreeLibrary. Flags are accepted and
// ignored; the file's resources are readable either way.
HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// Names only: an ordinal (a value below 65536) finds nothing.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// A module this process has loaded by that name or path; a null name gives
// the program's handle. FreeLibrary on that handle does nothing.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The module's absolute path, truncated (and not terminated) to `size`
// characters as Windows does, with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// The resource section the program or a loaded module keeps, when its file
// is the file at `path` (the same device and inode); null otherwise. Spares
// readers of a module's own file a second read of it.
std::shared_ptr<const ResourceSection> LoadedResourceSection(const std::string& path);

// Accepted for the callers' sake: the stand-in libraries need no folder and
// no error boxes are ever shown. SetErrorMode returns the previous mode.
BOOL SetDllDirectoryW(LPCWSTR pathName);
UINT SetErrorMode(UINT mode);

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// Callbacks of the resource enumerations; FALSE stops the walk. A name's
// text is good only during the call.
using ENUMRESTYPEPROCW = BOOL (*)(HMODULE module, LPWSTR type, LONG_PTR param);
using ENUMRESNAMEPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param);
using ENUMRESLANGPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param);

// Each level in directory order: named entries first, then ids ascending,
// as the directory holds them. A stopped walk fails with
// ERROR_RESOURCE_ENUM_USER_STOP; a module without resources with
// ERROR_RESOURCE_DATA_NOT_FOUND, a missing type or name with
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND. Of entries
// with the same id only the first, the one lookups reach, is listed; a
// directory tree whose subdirectories are shared between entries counts as
// no resources (ERROR_RESOURCE_DATA_NOT_FOUND).
BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW proc, LONG_PTR param);
BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param);
BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW proc, LONG_PTR param);

// String `id` of the table (block id / 16 + 1, entry id % 16). With a
// buffer size of 0 the buffer receives a pointer to the read-only text.
// Returns the characters copied, 0 when the string is missing or empty.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

} // namespace win32
