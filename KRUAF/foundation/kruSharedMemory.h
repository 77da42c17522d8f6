// Memory shared between processes by name, and a framework stream over it.
//
// TKRUSharedMemory maps a named (or unnamed) file mapping, backed by the
// page file or by an open file, and pairs it with a named mutex, the mapping
// name followed by "Mutex", which serialises access across processes. Each
// Read and Write holds that mutex; callers may hold it across several
// operations with Lock/AttemptLock and Unlock (it is recursive for its
// owner). A lock that cannot be obtained raises EKRULockTimeout.
//
// TKRUSharedMemoryStream keeps a 16-byte header at the start of the block,
// Capacity and Size (signed 64-bit little-endian), followed by the data, so
// every process that opens the block sees the same stream. The header comes
// from another process and is checked on every read: 0 <= Size <= Capacity
// and Capacity + 16 within the mapping.
#pragma once

#include "foundation/Krulockpolicies.h"
#include "foundation/kruBasicStreams.h"
#include "rtl/UString.h"
#include "win32/WinTypes.h"

#include <cstdint>

namespace Nkruaf {

enum TKRUSharedMemoryMode { smmRead, smmReadWrite, smmCopy, smmExecuteRead, smmExecuteReadWrite };

class TKRUSharedMemory {
public:
    TKRUSharedMemory() = default;
    TKRUSharedMemory(const TKRUSharedMemory&) = delete;
    TKRUSharedMemory& operator=(const TKRUSharedMemory&) = delete;
    ~TKRUSharedMemory();

    // Whether some process holds a mapping of this name.
    static bool MemoryExists(const rtl::UnicodeString& name);

    // An open file, mapped at its size.
    bool Create(win32::HANDLE file, const rtl::UnicodeString& name, TKRUSharedMemoryMode mode,
                win32::SECURITY_ATTRIBUTES* security);
    // size bytes of memory. A name already taken opens that mapping, whatever
    // its size: AlreadyExisted tells.
    bool Create(const rtl::UnicodeString& name, std::int64_t size, TKRUSharedMemoryMode mode,
                win32::SECURITY_ATTRIBUTES* security);
    bool Open(const rtl::UnicodeString& name, TKRUSharedMemoryMode mode, win32::SECURITY_ATTRIBUTES* security);
    // Nothing when closed.
    void Close();

    bool Lock(int timeoutMs) const { return MutexLock.Lock(timeoutMs); }
    bool Unlock() const { return MutexLock.Unlock(); }
    bool AttemptLock(int timeoutMs, int retries) const { return MutexLock.AttemptLock(timeoutMs, retries); }

    // The caller keeps offset + count inside the mapping.
    void Read(void* destination, std::uint32_t count, std::uint32_t offset) const;
    void Write(const void* source, std::uint32_t count, std::uint32_t offset);

    // Raises EKRUSharedMemoryException in a read-only mode.
    void ValidateWriteAccess() const;

    // Whether the mapping is at least bytes long.
    bool MappingHolds(std::uint64_t bytes) const;

    static win32::DWORD SharedMemoryModeAsProtectionMode(TKRUSharedMemoryMode mode);
    static win32::DWORD SharedMemoryModeAsAccessMode(TKRUSharedMemoryMode mode);
    static bool IsXPSP2OrGreater();

    rtl::UnicodeString Name;
    win32::HANDLE MappingHandle = nullptr;
    void* View = nullptr;
    TKRUSharedMemoryMode Mode = smmReadWrite;
    bool AlreadyExisted = false;

protected:
    bool DoCreate(win32::HANDLE file, const rtl::UnicodeString& name, std::int64_t size, TKRUSharedMemoryMode mode,
                  win32::SECURITY_ATTRIBUTES* security);
    bool GetMemoryMapping(win32::HANDLE mapping, const rtl::UnicodeString& name,
                          win32::SECURITY_ATTRIBUTES* security);

private:
    void CheckClosed(TKRUSharedMemoryMode mode) const;

    TKRUMutexLockPolicy MutexLock;
};

// Holds a shared memory's lock for a scope; Locked tells whether it was
// obtained.
class TKRUScopedSharedMemoryLock {
public:
    TKRUScopedSharedMemoryLock(const TKRUSharedMemory* memory, int timeoutMs, int retries);
    ~TKRUScopedSharedMemoryLock();
    TKRUScopedSharedMemoryLock(const TKRUScopedSharedMemoryLock&) = delete;
    TKRUScopedSharedMemoryLock& operator=(const TKRUScopedSharedMemoryLock&) = delete;

    const TKRUSharedMemory* Memory;
    bool Locked;
};

class TKRUSharedMemoryStream : public TKRUStream {
public:
    struct THeader {
        std::int64_t Capacity = 0;
        std::int64_t Size = 0;
    };
    static constexpr std::int64_t HeaderSize = sizeof(THeader);

    TKRUSharedMemoryStream() = default;
    ~TKRUSharedMemoryStream() override;

    static bool MemoryExists(const rtl::UnicodeString& name) { return TKRUSharedMemory::MemoryExists(name); }

    // A block of capacity data bytes. Over an existing block of that name the
    // stream takes that block's header, or fails when its header does not fit
    // its mapping. A capacity whose block would not fit 32-bit offsets raises
    // EKRUInvalidParameter.
    bool Create(const rtl::UnicodeString& name, std::int64_t capacity, TKRUSharedMemoryMode mode,
                win32::SECURITY_ATTRIBUTES* security);
    // False when there is no such block or its header is damaged.
    bool Open(const rtl::UnicodeString& name, TKRUSharedMemoryMode mode, win32::SECURITY_ATTRIBUTES* security);
    void Close();

    // The header as last read or written; nothing is re-read.
    std::int64_t GetCapacity() const { return Header.Capacity; }
    void* GetSharedData() const;

    bool Lock(int timeoutMs) const { return SharedMemory.Lock(timeoutMs); }
    bool Unlock() const { return SharedMemory.Unlock(); }
    bool AttemptLock(int timeoutMs, int retries) const { return SharedMemory.AttemptLock(timeoutMs, retries); }

    // Re-reads the header.
    std::int64_t GetSize() override;
    // Above the capacity raises EKRUSharedMemoryException.
    void SetSize(std::int64_t size) override;
    std::int64_t Seek(std::int64_t offset, TKRUSeekMethod method) override;
    // -1 outside the data in use (reads) or the capacity (writes).
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    void Clear();

protected:
    // Raises EReadError when the header does not describe the block.
    void ReadHeaderFromMemory();
    void WriteHeaderToMemory();

private:
    bool HeaderFits(const THeader& header) const;
    void AdoptHeader();

    TKRUSharedMemory SharedMemory;
    THeader Header;
    std::int64_t Position = 0;
    // Bytes the mapping is known to hold.
    std::uint64_t MappingSize = 0;
};

} // namespace Nkruaf
