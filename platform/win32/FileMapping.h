// File mappings: memory shared between processes, backed by an open file or
// by nothing but memory (Windows' page file).
//
// A mapping is a handle; each view of it is an address that UnmapViewOfFile
// gives back. A view keeps its mapping alive after the handle is closed.
// Named mappings are shared with every process of the user that opens the
// same name and live while any process holds a handle or a view (see
// NamedBlock.h). Views start at multiples of 64 KiB, as on Windows.
#pragma once

#include "win32/WinTypes.h"

namespace win32 {

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;
constexpr DWORD PAGE_EXECUTE = 0x10;
constexpr DWORD PAGE_EXECUTE_READ = 0x20;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
constexpr DWORD PAGE_EXECUTE_WRITECOPY = 0x80;

constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_EXECUTE = 0x0020;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

// The granularity of view offsets.
constexpr DWORD ALLOCATION_GRANULARITY = 0x10000;

// file: a handle from CreateFileW, or INVALID_HANDLE_VALUE for memory only.
// protect: PAGE_READONLY, PAGE_READWRITE or PAGE_WRITECOPY; the PAGE_EXECUTE_*
// protections are refused with ERROR_INVALID_PARAMETER (mapped memory is
// never executable). The file must be open for reading, and for writing too
// with PAGE_READWRITE (else ERROR_ACCESS_DENIED).
// Size 0 means the file's size (an empty file fails with ERROR_FILE_INVALID;
// memory needs a size: ERROR_INVALID_PARAMETER). A PAGE_READWRITE mapping
// larger than its file grows the file; a read-only one cannot
// (ERROR_NOT_ENOUGH_MEMORY).
// A name already taken by a mapping opens that mapping, whatever the other
// arguments say, with the last error ERROR_ALREADY_EXISTS; a name taken by
// another kind of object fails with ERROR_INVALID_HANDLE.
HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);

// Opens a named mapping with the given FILE_MAP_* rights;
// ERROR_FILE_NOT_FOUND when there is none.
HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);

// Maps `bytes` of the mapping from the offset on (0 bytes: up to its end).
// FILE_MAP_WRITE gives a read-write view shared with every other view,
// FILE_MAP_READ a read-only one, FILE_MAP_COPY a private copy-on-write one.
// A view must fit in the mapping and its protection (else
// ERROR_ACCESS_DENIED; FILE_MAP_EXECUTE is always denied); the offset must be a multiple of
// ALLOCATION_GRANULARITY (else ERROR_MAPPED_ALIGNMENT).
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);

// Takes the view at this base address away; ERROR_INVALID_ADDRESS for an
// address that is not the base of a view.
BOOL UnmapViewOfFile(LPCVOID baseAddress);

} // namespace win32
