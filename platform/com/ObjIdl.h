// Stream interfaces: ISequentialStream and IStream with their seek origins
// and the STATSTG record. Methods are declared in the COM order.
#pragma once

#include "com/Unknown.h"
#include "win32/Time.h"

namespace com {

using win32::DWORD;
using win32::FILETIME;
using win32::LARGE_INTEGER;
using win32::ULARGE_INTEGER;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;

inline constexpr IID IID_ISequentialStream = {0x0c733a30, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
inline constexpr IID IID_IStream = {0x0000000c, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// An unscoped enum over DWORD, so its values pass straight to Seek's origin argument.
enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct STATSTG {
    // By COM convention Stat allocates the name with the task allocator and the caller frees it
    // with CoTaskMemFree.
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

// The declaration order fixes the vtable slots after IUnknown's, so inserting or moving a method
// here or in IStream breaks callers built against the COM layout.
class ISequentialStream : public IUnknown {
public:
    // S_FALSE when fewer bytes than asked for were read.
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;

protected:
    // Protected, so a holder of the interface cannot delete it and has to end its use with
    // Release.
    ~ISequentialStream() = default;
};

class IStream : public ISequentialStream {
public:
    // move is signed: -4 with STREAM_SEEK_END stands four bytes before the end.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** clone) = 0;

protected:
    ~IStream() = default;
};

} // namespace com
