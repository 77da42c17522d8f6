// An IStream over a byte string, for the tests.
#pragma once

#include "com/ObjIdl.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace xmltest {

using win32::HRESULT;

// Read and Write share one position that only moves forward, since Seek is not implemented.
// Written data lands in bytes at once, so a test can compare it there directly and Commit has
// nothing to do. The reference count starts at 1 and frees nothing when it drops.
class MemoryStream final : public com::IStream {
public:
    explicit MemoryStream(std::string bytes = {}) : bytes(std::move(bytes)) {}

    HRESULT QueryInterface(com::REFIID riid, void** object) override
    {
        if (!object)
            return win32::E_POINTER;
        *object = nullptr;
        if (riid != com::IID_IUnknown && riid != com::IID_IStream && riid != com::IID_ISequentialStream)
            return win32::E_NOINTERFACE;
        *object = this;
        AddRef();
        return win32::S_OK;
    }
    com::ULONG AddRef() override { return ++refs; }
    com::ULONG Release() override { return --refs; } // lives on the test's stack

    HRESULT Read(void* buffer, com::ULONG count, com::ULONG* read) override
    {
        // Clamps to what is left. With 10 bytes, position 8 and count 4, n is 2 and the call
        // returns S_FALSE; at the end n is 0, also with S_FALSE.
        const std::size_t n = std::min<std::size_t>(count, bytes.size() - std::min(position, bytes.size()));
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        if (read)
            *read = com::ULONG(n);
        return n == count ? win32::S_OK : win32::S_FALSE;
    }
    HRESULT Write(const void* buffer, com::ULONG count, com::ULONG* written) override
    {
        // Overwrites what lies at the position and appends the rest. With "abcd", position 3 and
        // count 2, one byte is replaced by two and the length becomes 5.
        bytes.replace(position, std::min<std::size_t>(count, bytes.size() - position),
                      static_cast<const char*>(buffer), count);
        position += count;
        if (written)
            *written = count;
        return win32::S_OK;
    }
    HRESULT Seek(com::LARGE_INTEGER, com::DWORD, com::ULARGE_INTEGER*) override { return win32::E_NOTIMPL; }
    HRESULT SetSize(com::ULARGE_INTEGER) override { return win32::E_NOTIMPL; }
    HRESULT CopyTo(IStream*, com::ULARGE_INTEGER, com::ULARGE_INTEGER*, com::ULARGE_INTEGER*) override
    {
        return win32::E_NOTIMPL;
    }
    HRESULT Commit(com::DWORD) override { return win32::S_OK; }
    HRESULT Revert() override { return win32::E_NOTIMPL; }
    HRESULT LockRegion(com::ULARGE_INTEGER, com::ULARGE_INTEGER, com::DWORD) override { return win32::E_NOTIMPL; }
    HRESULT UnlockRegion(com::ULARGE_INTEGER, com::ULARGE_INTEGER, com::DWORD) override { return win32::E_NOTIMPL; }
    HRESULT Stat(com::STATSTG*, com::DWORD) override { return win32::E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return win32::E_NOTIMPL; }

    std::string bytes;
    std::size_t position = 0;
    com::ULONG refs = 1;
};

} // namespace xmltest
