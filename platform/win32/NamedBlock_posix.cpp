#include "win32/NamedBlock.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/RuntimeFolder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32::detail {

namespace {

constexpr uint32_t kMagic = 0x4b52554f; // "KRUO"
constexpr size_t kInfoOffset = 64;      // keeps the state aligned for any lock type

struct BlockHeader {
    std::atomic<uint32_t> magic;
    NamedKind kind;
    uint64_t infoSize;
    uint64_t dataSize;
};
static_assert(sizeof(BlockHeader) <= kInfoOffset);

int FlockRetrying(int fd, int operation)
{
    int rc;
    do
        rc = flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// The folder is the user's alone, but what lies in it is checked all the
// same: only a regular file of ours with no access for anybody else is used.
// A umask that took the owner's own bits from a file made here is undone:
// no later opener could use it.
bool PrivateToUs(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0
        && ((st.st_mode & 0600) == 0600 || fchmod(fd, 0600) == 0);
}

// Opens an object file without following a link; -1 with the last error set.
int OpenObject(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), flags | O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
        return -1;
    }
    if (!PrivateToUs(fd)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return fd;
}

// Serialises creating, opening and removing names among all processes of the
// user, so that a block is never removed while another process is taking it.
class NamespaceLock {
public:
    explicit NamespaceLock(const std::string& folder)
    {
        fd_ = OpenObject(folder + "/lock", O_CREAT);
        if (fd_ >= 0 && FlockRetrying(fd_, LOCK_EX) != 0) {
            SetLastErrorFromErrno();
            Drop();
        }
    }
    ~NamespaceLock() { Drop(); }
    NamespaceLock(const NamespaceLock&) = delete;
    NamespaceLock& operator=(const NamespaceLock&) = delete;

    bool Held() const { return fd_ >= 0; }

private:
    void Drop()
    {
        if (fd_ >= 0)
            close(fd_); // releases the flock
        fd_ = -1;
    }
    int fd_ = -1;
};

size_t PageSize()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

std::string NamedBlock::Folder()
{
    return PrivateRuntimeFolder("ringsift-objects");
}

std::string NamedBlock::ObjectName(std::u16string_view name)
{
    static const char kHex[] = "0123456789abcdef";
    std::string result = "kru.";
    for (unsigned char byte : PathToNative(name)) {
        result += kHex[byte >> 4];
        result += kHex[byte & 0xF];
    }
    if (result.size() > NAME_MAX)
        return {};
    return result;
}

std::unique_ptr<NamedBlock> NamedBlock::Open(const Request& request, bool& created)
{
    created = false;
    const std::string objectName = ObjectName(request.name);
    if (objectName.empty()) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    const std::string folder = Folder();
    if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    NamespaceLock lock(folder);
    if (!lock.Held())
        return nullptr;

    std::unique_ptr<NamedBlock> block(new NamedBlock);
    block->folder_ = folder;
    block->path_ = folder + "/" + objectName;
    block->mappedSize_ = (kInfoOffset + request.infoSize + PageSize() - 1) / PageSize() * PageSize();
    const char* path = block->path_.c_str();

    int fd = OpenObject(path, 0);
    if (fd >= 0) {
        block->fd_ = fd;
        if (FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: the leftover of processes that died.
            unlink(path);
            close(fd);
            block->fd_ = fd = -1;
        } else if (FlockRetrying(fd, LOCK_SH | LOCK_NB) != 0) {
            SetLastErrorFromErrno();
            return nullptr;
        }
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return nullptr;
    }

    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < block->mappedSize_) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        void* header = mmap(nullptr, block->mappedSize_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (header == MAP_FAILED) {
            SetLastErrorFromErrno();
            return nullptr;
        }
        block->header_ = header;
        auto* h = static_cast<BlockHeader*>(header);
        if (h->magic.load(std::memory_order_acquire) != kMagic || h->kind != request.kind
            || h->infoSize != request.infoSize
            || static_cast<uint64_t>(st.st_size) - block->mappedSize_ < h->dataSize) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        block->dataSize_ = h->dataSize;
        block->info_ = static_cast<char*>(header) + kInfoOffset;
        block->openerPid_ = getpid();
        return block;
    }

    if (!request.create) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    fd = OpenObject(path, O_CREAT | O_EXCL);
    if (fd < 0)
        return nullptr;
    block->fd_ = fd;
    if (ftruncate(fd, static_cast<off_t>(block->mappedSize_ + request.dataSize)) != 0) {
        SetLastError(errno == EFBIG || errno == EINVAL ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromErrno(errno));
        unlink(path);
        return nullptr;
    }
    void* header = mmap(nullptr, block->mappedSize_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (header == MAP_FAILED) {
        SetLastErrorFromErrno();
        unlink(path);
        return nullptr;
    }
    block->header_ = header;
    block->info_ = static_cast<char*>(header) + kInfoOffset;
    block->dataSize_ = request.dataSize;
    auto* h = static_cast<BlockHeader*>(header);
    h->kind = request.kind;
    h->infoSize = request.infoSize;
    h->dataSize = request.dataSize;
    if (request.initialise)
        request.initialise(block->info_);
    h->magic.store(kMagic, std::memory_order_release);
    FlockRetrying(fd, LOCK_SH);
    block->openerPid_ = getpid();
    created = true;
    return block;
}

int NamedBlock::OpenHolder() const
{
    const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    struct stat mine, theirs;
    if (fd < 0 || fstat(fd, &theirs) != 0 || fstat(fd_, &mine) != 0 || mine.st_ino != theirs.st_ino
        || mine.st_dev != theirs.st_dev || FlockRetrying(fd, LOCK_SH) != 0) {
        SetLastError(fd < 0 ? ErrorFromErrno(errno) : ERROR_FILE_NOT_FOUND);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

NamedBlock::~NamedBlock()
{
    if (header_)
        munmap(header_, mappedSize_);
    if (fd_ < 0)
        return;
    // A block that failed to open holds no name. A forked child shares its
    // parent's open files and locks: only the process that opened the block
    // may decide it was the last holder.
    if (openerPid_ == getpid()) {
        NamespaceLock lock(folder_);
        if (lock.Held() && FlockRetrying(fd_, LOCK_EX | LOCK_NB) == 0)
            unlink(path_.c_str());
    }
    close(fd_);
}

} // namespace win32::detail
