/*
 * Implements shared memory and file views on top of mmap. Creating or opening a mapping produces a
 * Section, which holds the descriptor to map, and a registered handle that pairs the section with
 * access rights. MapViewOfFile checks a request against those rights, the protection and the size,
 * then records the new view in a process-wide table guarded by a mutex; UnmapViewOfFile takes it
 * out again. Handles and views share the section by reference count, so its descriptor and name
 * last until the last of them goes. Named mappings describe themselves to other processes through
 * a NamedBlock.
 */
#include "win32/FileMapping.h"

#include "win32/Errors.h"
#include "win32/FileObject.h"
#include "win32/Handles.h"
#include "win32/NamedBlock.h"
#include "win32/ProcessObject.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

namespace {

// What every process opening a named mapping reads from its shared block.
// The data of a memory mapping follows in the block itself; a file mapping
// names its file, which each process opens for itself.
struct MappingInfo {
    uint64_t size;
    uint32_t protect;
    uint32_t fileBacked;
    uint64_t device;
    uint64_t inode;
    char path[PATH_MAX];
};

// The memory or file a mapping maps, shared by its handles and views.
class Section {
public:
    Section(int fd, uint64_t dataOffset, uint64_t size, DWORD protect, std::unique_ptr<detail::NamedBlock> name)
        : fd_(fd), dataOffset_(dataOffset), size_(size), protect_(protect), name_(std::move(name))
    {
    }
    ~Section()
    {
        // A named memory mapping borrows the block's descriptor, so that one is not closed here.
        // name_ can still be used at this point, as members are destroyed after the destructor's
        // body.
        if (fd_ >= 0 && (!name_ || fd_ != name_->Fd()))
            close(fd_);
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    int Fd() const { return fd_; }
    const detail::NamedBlock* Name() const { return name_.get(); }
    uint64_t DataOffset() const { return dataOffset_; }
    uint64_t Size() const { return size_; }
    DWORD Protect() const { return protect_; }

private:
    int fd_;
    uint64_t dataOffset_;
    uint64_t size_;
    DWORD protect_;
    std::unique_ptr<detail::NamedBlock> name_; // keeps a named mapping alive
};

class MappingObject final : public HandleObject {
public:
    MappingObject(std::shared_ptr<Section> section, DWORD access) : section_(std::move(section)), access_(access) {}
    const std::shared_ptr<Section>& section() const { return section_; }
    DWORD Access() const { return access_; }

private:
    std::shared_ptr<Section> section_;
    DWORD access_;
};

// UnmapViewOfFile receives only the base address, so the length munmap needs is kept here. The
// section reference lets the view outlast its handle.
struct View {
    size_t length;
    std::shared_ptr<Section> section;
};

class ViewTable {
public:
    void Add(void* base, View view)
    {
        std::lock_guard guard(mutex_);
        views_.emplace(base, std::move(view));
    }
    bool Remove(const void* base)
    {
        // Declared outside the locked scope so that the section reference is dropped after munmap
        // and without holding the mutex.
        View view;
        {
            std::lock_guard guard(mutex_);
            auto it = views_.find(base);
            if (it == views_.end())
                return false;
            view = std::move(it->second);
            // The entry must go before munmap. In the other order another thread's mmap could be
            // given the freed address first, and Add's emplace would keep the stale entry and lose
            // the new view.
            views_.erase(it);
        }
        munmap(const_cast<void*>(base), view.length);
        return true;
    }

private:
    std::mutex mutex_;
    std::map<const void*, View> views_;
};

ViewTable& Views()
{
    static ViewTable* views = new ViewTable; // views may outlive static destruction
    return *views;
}

// PAGE_WRITECOPY does not count: writes to a copy-on-write view stay private, so the file needs no
// write access.
bool Writable(DWORD protect)
{
    return protect == PAGE_READWRITE;
}

void CloseQuietly(int fd)
{
    if (fd >= 0)
        close(fd);
}

// A memory mapping of this process alone.
std::shared_ptr<Section> MemorySection(uint64_t size, DWORD protect)
{
    int fd = memfd_create("kru-mapping", MFD_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    // Growing the new file from 0 bytes makes the memory read as zeros. With a 64-bit off_t, a
    // size of 2^63 or more turns negative in the cast and ftruncate fails.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        close(fd);
        return nullptr;
    }
    return std::make_shared<Section>(fd, 0, size, protect, nullptr);
}

// Checks the file against the protection and settles the size: 0 takes the
// file's size, a larger one grows a writable file. Returns a descriptor of
// its own for the mapping, or -1 with the last error set.
int FileForMapping(HANDLE file, DWORD protect, uint64_t& size)
{
    // The shared pointer keeps the file object alive through the calls below, even if another
    // thread closes the handle.
    auto object = LookupFile(file);
    if (!object)
        return -1;
    // Reading is required even for a writable mapping, because MapViewOfFile includes PROT_READ in
    // every view.
    if (!object->CanRead() || (Writable(protect) && !object->CanWrite())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    struct stat st;
    if (fstat(object->Descriptor(), &st) != 0) {
        SetLastErrorFromErrno();
        return -1;
    }
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // For a 100-byte file, size 0 becomes 100, size 40 stays 40 and covers only the start, and
    // size 4096 grows the file to 4096 bytes if the protection is PAGE_READWRITE.
    if (size == 0) {
        if (fileSize == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return -1;
        }
        size = fileSize;
    } else if (size > fileSize) {
        if (!Writable(protect)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return -1;
        }
        if (ftruncate(object->Descriptor(), static_cast<off_t>(size)) != 0) {
            SetLastErrorFromErrno();
            return -1;
        }
    }
    // The mapping keeps the file open after its handle is closed.
    int fd = fcntl(object->Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        SetLastErrorFromErrno();
    return fd;
}

// Opens the file a named mapping of another handle or process maps, making
// sure it is still the same file.
int OpenMappedFile(const MappingInfo& info)
{
    int fd = open(info.path, (Writable(info.protect) ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return -1;
    }
    struct stat st;
    // The checks use the opened descriptor rather than the path, so the file checked is the one
    // that gets mapped. Device and inode expose a different file under the same path; a file now
    // shorter than the mapping cannot back it.
    if (fstat(fd, &st) != 0 || st.st_dev != info.device || st.st_ino != info.inode
        || static_cast<uint64_t>(st.st_size) < info.size) {
        close(fd);
        SetLastError(ERROR_FILE_INVALID);
        return -1;
    }
    return fd;
}

// Builds the section for a block that already holds its MappingInfo and takes ownership of the
// block. Size and protection come from the block, not from what the caller asked for.
std::shared_ptr<Section> NamedSection(std::unique_ptr<detail::NamedBlock> block)
{
    const auto& info = *static_cast<const MappingInfo*>(block->Info());
    if (!info.fileBacked) {
        if (block->DataSize() < info.size) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        int fd = block->Fd();
        uint64_t offset = block->DataOffset();
        return std::make_shared<Section>(fd, offset, info.size, info.protect, std::move(block));
    }
    int fd = OpenMappedFile(info);
    if (fd < 0)
        return nullptr;
    return std::make_shared<Section>(fd, 0, info.size, info.protect, std::move(block));
}

HANDLE Register(std::shared_ptr<Section> section, DWORD access)
{
    return RegisterHandle(std::make_shared<MappingObject>(std::move(section), access));
}

} // namespace

HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name)
{
    if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The halves form one 64-bit size: high 1 and low 0x1000 give 0x100001000, that is 4 GiB plus
    // 4 KiB.
    uint64_t size = (uint64_t{maximumSizeHigh} << 32) | maximumSizeLow;
    const bool inMemory = file == INVALID_HANDLE_VALUE;
    if (inMemory && size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Stays -1 for memory. A real descriptor belongs to this function until a section takes it
    // over, so failures before that have to close it.
    int fd = -1;
    if (!inMemory && (fd = FileForMapping(file, protect, size)) < 0)
        return nullptr;

    std::u16string_view objectName = name ? std::u16string_view(name) : std::u16string_view();
    if (objectName.empty()) {
        auto section = inMemory ? MemorySection(size, protect)
                                : std::make_shared<Section>(fd, 0, size, protect, nullptr);
        if (!section)
            return nullptr;
        HANDLE handle = Register(std::move(section), FILE_MAP_ALL_ACCESS);
        SetLastError(ERROR_SUCCESS);
        return handle;
    }

    // Zeroed throughout because readlink writes no terminator; the zeros after the path provide
    // it.
    MappingInfo info{};
    info.size = size;
    info.protect = protect;
    info.fileBacked = !inMemory;
    if (!inMemory) {
        struct stat st;
        // The link of an open descriptor gives the file's absolute path, which other processes can
        // open whatever their current folder is.
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        ssize_t length = readlink(link.c_str(), info.path, sizeof info.path - 1);
        // A path that fills all the space offered may have been cut short, so it is refused as too
        // long.
        if (fstat(fd, &st) != 0 || length <= 0 || length >= static_cast<ssize_t>(sizeof info.path - 1)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            close(fd);
            return nullptr;
        }
        info.device = st.st_dev;
        info.inode = st.st_ino;
    }
    detail::NamedBlock::Request request;
    request.name = objectName;
    request.kind = detail::NamedKind::Mapping;
    request.infoSize = sizeof(MappingInfo);
    request.dataSize = inMemory ? size : 0;
    request.create = true;
    request.initialise = [&](void* shared) { std::memcpy(shared, &info, sizeof info); };
    bool created = false;
    auto block = detail::NamedBlock::Open(request, created);
    if (!block) {
        CloseQuietly(fd);
        return nullptr;
    }
    std::shared_ptr<Section> section;
    // Three cases meet here. A new file mapping keeps the descriptor it already has. A new memory
    // mapping has fd -1 and finds its data in the block. An existing name yields whatever its
    // block describes, file or memory.
    if (created && !inMemory) {
        section = std::make_shared<Section>(fd, 0, size, protect, std::move(block));
    } else {
        CloseQuietly(fd); // the existing mapping is used, not our file
        section = NamedSection(std::move(block));
    }
    if (!section)
        return nullptr;
    HANDLE handle = Register(std::move(section), FILE_MAP_ALL_ACCESS);
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL, LPCWSTR name)
{
    std::u16string_view objectName = name ? std::u16string_view(name) : std::u16string_view();
    if (objectName.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    detail::NamedBlock::Request request;
    request.name = objectName;
    request.kind = detail::NamedKind::Mapping;
    request.infoSize = sizeof(MappingInfo);
    bool created = false;
    auto block = detail::NamedBlock::Open(request, created);
    if (!block)
        return nullptr;
    auto section = NamedSection(std::move(block));
    if (!section)
        return nullptr;
    return Register(std::move(section), desiredAccess);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    auto object = LookupHandleAs<MappingObject>(mapping);
    if (!object)
        return nullptr;
    const Section& section = *object->section();

    // What the view needs, and what the handle and the protection allow.
    const bool write = desiredAccess & FILE_MAP_WRITE;
    // Write wins over copy: FILE_MAP_ALL_ACCESS contains both bits and gives a shared view.
    const bool copy = !write && (desiredAccess & FILE_MAP_COPY);
    const bool read = desiredAccess & FILE_MAP_READ;
    if ((desiredAccess & FILE_MAP_EXECUTE) || !(write || copy || read)) {
        SetLastError(desiredAccess & FILE_MAP_EXECUTE ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Writing implies reading, and reading implies private copies. A handle with FILE_MAP_WRITE
    // (2) ends up with 7 and passes for all three kinds of view; one with FILE_MAP_READ (4) ends
    // up with 5 and is refused a writable view.
    DWORD granted = object->Access();
    if (granted & FILE_MAP_WRITE)
        granted |= FILE_MAP_READ;
    if (granted & FILE_MAP_READ)
        granted |= FILE_MAP_COPY;
    const DWORD needed = write ? FILE_MAP_WRITE : copy ? FILE_MAP_COPY : FILE_MAP_READ;
    if (!(granted & needed) || (write && !Writable(section.Protect()))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }

    uint64_t offset = (uint64_t{offsetHigh} << 32) | offsetLow;
    if (offset % ALLOCATION_GRANULARITY != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // Comparing with the space left avoids overflow in offset + bytes, and the first test keeps
    // the subtraction from wrapping. With size 0x18000 and offset 0x10000, up to 0x8000 bytes fit,
    // and bytes 0 gives a length of 0x8000.
    if (offset >= section.Size() || bytes > section.Size() - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    size_t length = bytes ? bytes : static_cast<size_t>(section.Size() - offset);
    // Touching a page past the end of a file that shrank since would kill
    // the process: such a view is refused.
    struct stat st;
    if (fstat(section.Fd(), &st) != 0
        || static_cast<uint64_t>(st.st_size) < section.DataOffset() + offset + length) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A copy view can be written even over a read-only descriptor, since MAP_PRIVATE keeps the
    // changes in this process's own pages.
    int prot = write || copy ? PROT_READ | PROT_WRITE : PROT_READ;
    void* base = mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, section.Fd(),
                      static_cast<off_t>(section.DataOffset() + offset));
    if (base == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromErrno(errno));
        return nullptr;
    }
    Views().Add(base, View{length, object->section()});
    return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress)
{
    // Only addresses recorded by MapViewOfFile get as far as munmap; one inside a view is not
    // found.
    if (!Views().Remove(baseAddress)) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    return TRUE;
}

// Gives the caller a descriptor that stands for the object. A named mapping leaves this to its
// block; an unnamed mapping or a file gets a close-on-exec duplicate, which stays valid after the
// handle is closed.
int detail::DescriptorToHandOn(HandleObject& object)
{
    int fd = -1;
    if (auto* mapping = dynamic_cast<MappingObject*>(&object)) {
        const Section& section = *mapping->section();
        if (section.Name())
            return section.Name()->OpenHolder();
        fd = fcntl(section.Fd(), F_DUPFD_CLOEXEC, 0);
    } else if (auto* file = dynamic_cast<FileObject*>(&object)) {
        fd = fcntl(file->Descriptor(), F_DUPFD_CLOEXEC, 0);
    } else {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    if (fd < 0)
        SetLastErrorFromErrno();
    return fd;
}

} // namespace win32
