/*
 * Maps a block of memory under a name, guards it with a mutex named after it, and lays a byte
 * stream of fixed capacity over it. Creating and opening both end in GetMemoryMapping, which sets
 * the view, handle, name and mutex together; Close undoes them. The stream keeps its own Position
 * and a local copy of the header, so two streams on one block share data but move independently.
 * Stream operations hold the lock while calling others that take it again, which relies on the
 * mutex being recursive.
 */
#include "foundation/kruSharedMemory.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krusystemversion.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/SysUtils.h"
#include "win32/Errors.h"
#include "win32/FileMapping.h"
#include "win32/Handles.h"
#include "win32/Synch.h"

#include <cstring>

namespace Nkruaf {

using namespace win32;
using rtl::UnicodeString;

namespace {

// INFINITE is an unsigned DWORD while the lock functions take an int, so the cast turns it into
// -1.
constexpr int Infinite = static_cast<int>(INFINITE);
// Offsets into the mapping are 32-bit.
constexpr std::uint64_t LargestMapping = 0xFFFFFFFFull;

[[noreturn]] void raise(const rtl::TResStringRec& message)
{
    throw EKRUSharedMemoryException(LoadResString(message));
}

bool isExecuteMode(TKRUSharedMemoryMode mode)
{
    return mode == smmExecuteRead || mode == smmExecuteReadWrite;
}

LPCWSTR nameOrNull(const UnicodeString& name)
{
    return name.IsEmpty() ? nullptr : name.c_str();
}

// The lock every operation holds; one that cannot be had raises.
class TRequiredLock {
public:
    // When the body throws, Scope is already built and its destructor runs. Locked is false then,
    // so no Unlock is issued for a lock that was not obtained.
    explicit TRequiredLock(const TKRUSharedMemory& memory) : Scope(&memory, Infinite, 0)
    {
        if (!Scope.Locked)
            throw EKRULockTimeout();
    }

private:
    TKRUScopedSharedMemoryLock Scope;
};

} // namespace

// ------------------------------------------------------------ shared memory

TKRUSharedMemory::~TKRUSharedMemory()
{
    Close();
}

bool TKRUSharedMemory::MemoryExists(const UnicodeString& name)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (!mapping)
        return false;
    CloseHandle(mapping);
    return true;
}

bool TKRUSharedMemory::Create(HANDLE file, const UnicodeString& name, TKRUSharedMemoryMode mode,
                              SECURITY_ATTRIBUTES* security)
{
    // Size 0 makes the mapping as long as the file is now. Windows refuses that for an empty file,
    // and the result is then false.
    return DoCreate(file, name, 0, mode, security);
}

bool TKRUSharedMemory::Create(const UnicodeString& name, std::int64_t size, TKRUSharedMemoryMode mode,
                              SECURITY_ATTRIBUTES* security)
{
    return DoCreate(INVALID_HANDLE_VALUE, name, size, mode, security);
}

// Runs before any field changes, so a refused call leaves an open object as it was. Without the
// first test a second Create would overwrite MappingHandle and View and leak both.
void TKRUSharedMemory::CheckClosed(TKRUSharedMemoryMode mode) const
{
    if (MappingHandle)
        raise(E_SharedMemoryIsOpen);
    // Mapped memory is never executable here.
    if (isExecuteMode(mode))
        raise(E_SharedMemoryExecModeNotSupported);
}

bool TKRUSharedMemory::DoCreate(HANDLE file, const UnicodeString& name, std::int64_t size, TKRUSharedMemoryMode mode,
                                SECURITY_ATTRIBUTES* security)
{
    CheckClosed(mode);
    const DWORD protection = SharedMemoryModeAsProtectionMode(mode);
    // GetMemoryMapping derives the view's access from Mode, so Mode must be set before that call.
    Mode = mode;
    const auto bytes = static_cast<std::uint64_t>(size);
    // The 64-bit size is passed as two halves: 0x100000010 bytes becomes high 1 and low 0x10.
    HANDLE mapping = CreateFileMappingW(file, security, protection, static_cast<DWORD>(bytes >> 32),
                                        static_cast<DWORD>(bytes), nameOrNull(name));
    if (!mapping)
        return false;
    // A name already in use still yields a valid handle, and the last error is what tells the
    // cases apart. It must be read before another Win32 call can replace it.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    // When the view cannot be mapped GetMemoryMapping sets no field, so the handle still belongs
    // to this function and must be closed here.
    if (!GetMemoryMapping(mapping, name, security)) {
        CloseHandle(mapping);
        return false;
    }
    AlreadyExisted = existed;
    return true;
}

bool TKRUSharedMemory::Open(const UnicodeString& name, TKRUSharedMemoryMode mode, SECURITY_ATTRIBUTES* security)
{
    CheckClosed(mode);
    HANDLE mapping = OpenFileMappingW(SharedMemoryModeAsAccessMode(mode), FALSE, nameOrNull(name));
    if (!mapping)
        return false;
    // The view is mapped according to Mode, so Mode changes first and is put back if mapping
    // fails.
    const TKRUSharedMemoryMode previous = Mode;
    Mode = mode;
    if (!GetMemoryMapping(mapping, name, security)) {
        Mode = previous;
        CloseHandle(mapping);
        return false;
    }
    AlreadyExisted = true;
    return true;
}

bool TKRUSharedMemory::GetMemoryMapping(HANDLE mapping, const UnicodeString& name, SECURITY_ATTRIBUTES* security)
{
    void* view = MapViewOfFile(mapping, SharedMemoryModeAsAccessMode(Mode), 0, 0, 0);
    if (!view)
        return false;
    View = view;
    MappingHandle = mapping;
    Name = name;
    // An unnamed block has a mutex of its own.
    TKRUMutexLockPolicy mutex = name.IsEmpty() ? TKRUMutexLockPolicy() : TKRUMutexLockPolicy(name + u"Mutex", security);
    MutexLock.Swap(mutex);
    return true;
}

void TKRUSharedMemory::Close()
{
    // MappingHandle marks the object as open, so a repeated Close, such as the one from the
    // destructor, does nothing.
    if (!MappingHandle)
        return;
    if (View)
        UnmapViewOfFile(View);
    View = nullptr;
    CloseHandle(MappingHandle);
    MappingHandle = nullptr;
    Name = UnicodeString();
    AlreadyExisted = false;
    TKRUMutexLockPolicy unnamed;
    MutexLock.Swap(unnamed);
}

void TKRUSharedMemory::Read(void* destination, std::uint32_t count, std::uint32_t offset) const
{
    TRequiredLock lock(*this);
    std::memcpy(destination, static_cast<const unsigned char*>(View) + offset, count);
}

void TKRUSharedMemory::Write(const void* source, std::uint32_t count, std::uint32_t offset)
{
    TRequiredLock lock(*this);
    ValidateWriteAccess();
    std::memcpy(static_cast<unsigned char*>(View) + offset, source, count);
}

// smmCopy passes: its writes land in pages private to this process, and other processes do not see
// them.
void TKRUSharedMemory::ValidateWriteAccess() const
{
    if (Mode == smmRead || Mode == smmExecuteRead)
        raise(E_SharedMemoryNoWriteAccess);
}

bool TKRUSharedMemory::MappingHolds(std::uint64_t bytes) const
{
    // The limit also keeps the SIZE_T cast below from losing bits in a 32-bit build, where
    // 0x100000010 would shrink to 16.
    if (!MappingHandle || bytes > LargestMapping)
        return false;
    // A view must fit in its mapping: a probe view of that length tells.
    void* probe = MapViewOfFile(MappingHandle, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(bytes));
    if (!probe)
        return false;
    UnmapViewOfFile(probe);
    return true;
}

// Gives the page protection the mapping is created with; SharedMemoryModeAsAccessMode gives the
// access used to open and view it. Keep the two in step, because Windows refuses a view that asks
// for more than the protection grants.
DWORD TKRUSharedMemory::SharedMemoryModeAsProtectionMode(TKRUSharedMemoryMode mode)
{
    switch (mode) {
    case smmRead:
        return PAGE_READONLY;
    case smmReadWrite:
        return PAGE_READWRITE;
    case smmCopy:
        return PAGE_WRITECOPY;
    case smmExecuteRead:
        return PAGE_EXECUTE_READ;
    case smmExecuteReadWrite:
        return PAGE_EXECUTE_READWRITE;
    }
    raise(E_SharedMemoryUnknownProtectionMode);
}

DWORD TKRUSharedMemory::SharedMemoryModeAsAccessMode(TKRUSharedMemoryMode mode)
{
    switch (mode) {
    case smmRead:
        return FILE_MAP_READ;
    case smmReadWrite:
        return FILE_MAP_WRITE | FILE_MAP_READ;
    case smmCopy:
        return FILE_MAP_COPY;
    case smmExecuteRead:
        return FILE_MAP_EXECUTE | FILE_MAP_READ;
    case smmExecuteReadWrite:
        return FILE_MAP_EXECUTE | FILE_MAP_WRITE | FILE_MAP_READ;
    }
    raise(E_SharedMemoryUnknownAccessMode);
}

bool TKRUSharedMemory::IsXPSP2OrGreater()
{
    return IsWinXPSP2(true);
}

TKRUScopedSharedMemoryLock::TKRUScopedSharedMemoryLock(const TKRUSharedMemory* memory, int timeoutMs, int retries)
    : Memory(memory), Locked(memory->AttemptLock(timeoutMs, retries))
{
}

TKRUScopedSharedMemoryLock::~TKRUScopedSharedMemoryLock()
{
    if (Locked)
        Memory->Unlock();
    Locked = false;
}

// ------------------------------------------------------------ stream

TKRUSharedMemoryStream::~TKRUSharedMemoryStream()
{
    Close();
}

bool TKRUSharedMemoryStream::Create(const UnicodeString& name, std::int64_t capacity, TKRUSharedMemoryMode mode,
                                    SECURITY_ATTRIBUTES* security)
{
    // The sign is tested first because the cast would turn a negative capacity into a huge number.
    // The largest capacity accepted is 4294967279, which with the 16 header bytes is exactly
    // LargestMapping.
    if (capacity < 0 || static_cast<std::uint64_t>(capacity) + HeaderSize > LargestMapping)
        throw EKRUInvalidParameter();
    if (!SharedMemory.Create(name, capacity + HeaderSize, mode, security))
        return false;
    if (SharedMemory.AlreadyExisted) {
        // Another process made the block: its header counts.
        try {
            AdoptHeader();
        } catch (const rtl::EReadError&) {
            Close();
            return false;
        }
        return true;
    }
    MappingSize = static_cast<std::uint64_t>(capacity + HeaderSize);
    Header = THeader{capacity, 0};
    WriteHeaderToMemory();
    return true;
}

bool TKRUSharedMemoryStream::Open(const UnicodeString& name, TKRUSharedMemoryMode mode,
                                  SECURITY_ATTRIBUTES* security)
{
    if (!SharedMemory.Open(name, mode, security))
        return false;
    try {
        AdoptHeader();
    } catch (const rtl::EReadError&) {
        Close();
        return false;
    }
    return true;
}

void TKRUSharedMemoryStream::AdoptHeader()
{
    // Drops what was known about an earlier block. The new one must then prove it holds 16 bytes
    // before the header is read from it.
    MappingSize = 0;
    if (!SharedMemory.MappingHolds(HeaderSize))
        throw rtl::EReadError(LoadResString(E_StreamReadException));
    MappingSize = HeaderSize;
    ReadHeaderFromMemory();
}

void TKRUSharedMemoryStream::Close()
{
    SharedMemory.Close();
    Position = 0;
    Header = THeader{};
    MappingSize = 0;
}

bool TKRUSharedMemoryStream::HeaderFits(const THeader& header) const
{
    if (header.Capacity < 0 || header.Size < 0 || header.Size > header.Capacity)
        return false;
    // Capacity is not negative here, so the unsigned sum cannot wrap. After AdoptHeader
    // MappingSize is 16, so a Capacity of 100 needs 116 bytes and causes a probe; once it passes,
    // MappingSize becomes 116 and later reads of that header skip the probe.
    const auto needed = static_cast<std::uint64_t>(header.Capacity) + HeaderSize;
    return needed <= MappingSize || SharedMemory.MappingHolds(needed);
}

void TKRUSharedMemoryStream::ReadHeaderFromMemory()
{
    // The header is read into a local, so one that fails the check raises and leaves the last good
    // Header in place.
    THeader header;
    SharedMemory.Read(&header, sizeof header, 0);
    if (!HeaderFits(header))
        throw rtl::EReadError(LoadResString(E_StreamReadException));
    MappingSize = std::max<std::uint64_t>(MappingSize, static_cast<std::uint64_t>(header.Capacity) + HeaderSize);
    Header = header;
}

void TKRUSharedMemoryStream::WriteHeaderToMemory()
{
    SharedMemory.Write(&Header, sizeof Header, 0);
}

void* TKRUSharedMemoryStream::GetSharedData() const
{
    return SharedMemory.View ? static_cast<unsigned char*>(SharedMemory.View) + HeaderSize : nullptr;
}

std::int64_t TKRUSharedMemoryStream::GetSize()
{
    TRequiredLock lock(SharedMemory);
    ReadHeaderFromMemory();
    return Header.Size;
}

void TKRUSharedMemoryStream::SetSize(std::int64_t size)
{
    TRequiredLock lock(SharedMemory);
    // Access is checked before Header changes, so a refusal leaves the local copy as it was.
    SharedMemory.ValidateWriteAccess();
    if (size > Header.Capacity)
        raise(E_SharedMemoryStreamSizeExceeded);
    if (size < 0)
        throw EKRUInvalidParameter();
    Header.Size = size;
    WriteHeaderToMemory();
}

// Position is not limited here; Read and Write check it when they use it. smEnd counts from the
// size in the local header copy: with Size 50, an offset of -10 gives 40.
std::int64_t TKRUSharedMemoryStream::Seek(std::int64_t offset, TKRUSeekMethod method)
{
    TRequiredLock lock(SharedMemory);
    switch (method) {
    case smBeginning:
        Position = offset;
        break;
    case smCurrent:
        Position += offset;
        break;
    case smEnd:
        Position = Header.Size + offset;
        break;
    }
    return Position;
}

std::int32_t TKRUSharedMemoryStream::Read(void* buffer, std::int32_t count)
{
    TRequiredLock lock(SharedMemory);
    // A request running past Size is refused whole, not cut short: with Size 50 and Position 45,
    // asking for 10 bytes gives -1 and Position stays 45.
    if (Position < 0 || count < 0 || Position + count > Header.Size)
        return -1;
    SharedMemory.Read(buffer, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(Position + HeaderSize));
    Position += count;
    return count;
}

std::int32_t TKRUSharedMemoryStream::Write(const void* buffer, std::int32_t count)
{
    TRequiredLock lock(SharedMemory);
    const std::int64_t end = Position + count;
    if (Position < 0 || count < 0 || end > Header.Capacity)
        return -1;
    // With Capacity 100, Size 40 and Position 30, writing 20 bytes gives end 50, so Size grows to
    // 50 and the bytes go to block offsets 46 to 65. The lock taken above spans both steps, so a
    // process that also takes it does not see the new size without its data.
    if (end > Header.Size)
        SetSize(end);
    SharedMemory.Write(buffer, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(Position + HeaderSize));
    Position = end;
    return count;
}

void TKRUSharedMemoryStream::Clear()
{
    TRequiredLock lock(SharedMemory);
    Position = 0;
    Header.Size = 0;
    WriteHeaderToMemory();
}

} // namespace Nkruaf
