// Bitmaps, icons and accelerator tables loaded from a module's resources.
//
// The handles hold decoded images, not device-dependent ones: every bitmap
// is a DIB section of 32 bits a pixel (bytes B, G, R, A; rows bottom-up as
// in a DIB) or, for an icon's mask, of 1 bit a pixel; GetObjectW hands out
// a pointer to the rows. Resource bitmaps are opaque (alpha 255). Resource
// data is untrusted: a DIB that is compressed, has a core header, claims
// more than it holds or is larger than 16384 pixels a side gives no handle
// (ERROR_INVALID_DATA).
#pragma once

#include "win32/Modules.h"
#include "win32/WinTypes.h"
#include "win32/WinUser.h"

namespace win32 {

struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HACCEL__;
using HACCEL = HACCEL__*;
using HGDIOBJ = void*;

struct BITMAP {
    LONG bmType; // 0
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes; // a row, padded to 4 bytes
    WORD bmPlanes;
    WORD bmBitsPixel; // 32, or 1 for a mask
    LPVOID bmBits;
};

// The bitmap resource (a DIB without its file header, of 1, 4, 8, 24 or 32
// bits a pixel); null when it is missing or cannot be decoded.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// Releases a bitmap; FALSE with ERROR_INVALID_HANDLE for anything else.
BOOL DeleteObject(HGDIOBJ object);
// For a bitmap: with a buffer of at least sizeof(BITMAP), fills it and
// returns its size; with a null buffer returns the size needed; else 0.
int GetObjectW(HGDIOBJ object, int bufferSize, LPVOID buffer);

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask; // 1 bit a pixel, set where the icon is transparent
    HBITMAP hbmColor; // 32 bits a pixel; alpha from the image or its mask
};

// The image of the icon group that suits a 32x32 icon best (nearest size,
// then most colours). PNG images of a group are passed over.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);
// Two new bitmaps that the caller releases with DeleteObject.
BOOL GetIconInfo(HICON icon, ICONINFO* info);

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

// The accelerator table resource: 8-byte entries (flags, key, command,
// padding), the last one marked with 0x80 in its flags. Null when missing
// or empty.
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR tableName);
BOOL DestroyAcceleratorTable(HACCEL table);
// With a null buffer, the number of entries; else the entries copied (at
// most `entries`).
int CopyAcceleratorTableW(HACCEL table, ACCEL* buffer, int entries);

} // namespace win32
