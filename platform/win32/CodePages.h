// Code-page conversions between multi-byte text and UTF-16.
//
// The ANSI code page is Windows-1252 everywhere (our own table). Its five
// undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) round-trip as U+0081 etc.;
// characters it cannot hold become '?' (or the given default character).
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_WINDOWS_1252 = 1252;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Always 1252.
UINT GetACP();

// As on Windows: srcLen -1 converts up to and including the terminating NUL;
// dstLen 0 returns the size needed; a too small buffer fails with
// ERROR_INSUFFICIENT_BUFFER. Invalid input is replaced (U+FFFD / '?') unless
// the *_ERR_INVALID_CHARS flag asks for ERROR_NO_UNICODE_TRANSLATION.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen,
                        WCHAR* dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLen,
                        char* dst, int dstLen, const char* defaultChar, BOOL* usedDefaultChar);

} // namespace win32

#include <string>
#include <string_view>

namespace win32 {

// The reversible file-name codec: UTF-16 names in the API, UTF-8 bytes on
// disk. Bytes that are not valid UTF-8 map to U+DC80..U+DCFF and back, so
// every name a folder listing returns can be opened again.
std::string PathToNative(std::u16string_view path);
std::u16string PathFromNative(std::string_view native);

} // namespace win32
