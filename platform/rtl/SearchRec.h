// FindFirst / FindNext / FindClose: folder listings filtered by attributes.
//
// An entry whose hidden, system or directory bit is set is listed only when
// that bit is in the attribute mask; the other bits of the mask do not
// narrow the listing.
#pragma once

#include "rtl/UString.h"
#include "win32/FindFile.h"

#include <cstdint>

namespace rtl {

constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faSymLink = 0x40;
constexpr int faNormal = 0x80;
constexpr int faTemporary = 0x100;
constexpr int faAnyFile = 0x1FF;

struct TSearchRec {
    int Time = 0; // DOS date and time of the last write, local
    std::int64_t Size = 0;
    int Attr = 0;
    UnicodeString Name;
    int ExcludeAttr = 0;
    win32::HANDLE FindHandle = win32::INVALID_HANDLE_VALUE;
    win32::WIN32_FIND_DATAW FindData{};
};

// 0 when an entry was found, else the Win32 error code; the record must be
// closed with FindClose whenever FindFirst returned 0.
int FindFirst(const UnicodeString& path, int attr, TSearchRec& f);
int FindNext(TSearchRec& f);
void FindClose(TSearchRec& f);

} // namespace rtl
