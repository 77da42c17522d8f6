// A file's version resource (VS_VERSIONINFO): read from the file's resource
// section (an ELF module's or a PE file's) and queried by path.
//
// The block is a tree of nodes, each: length, value length, type (0 binary,
// 1 text), a NUL-terminated UTF-16 key, padding to 4 bytes, the value,
// padding, then the child nodes. The root's value is VS_FIXEDFILEINFO.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

struct VS_FIXEDFILEINFO {
    DWORD dwSignature; // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
constexpr DWORD VFT_APP = 1;
constexpr DWORD VFT_DLL = 2;

// Size of the file's version block; 0 (ERROR_RESOURCE_TYPE_NOT_FOUND) when
// it has none or it is damaged. `handle` is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
// Copies the block; a buffer smaller than the block fails with
// ERROR_INSUFFICIENT_BUFFER, so a filled buffer always holds all of it.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data);
// Path "\" gives VS_FIXEDFILEINFO, "\VarFileInfo\Translation" the language
// and code-page pairs, "\StringFileInfo\<lang><cp>\<Key>" a text whose
// length counts its terminating NUL. Keys compare without regard to case.
// The value points into `block`.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

} // namespace win32
