// Shared memory behind the named kernel objects (events, mutexes, file
// mappings): one file per name, mapped by every process that opens it, in
// the user's private runtime folder "ringsift-objects" (PrivateRuntimeFolder).
// Another user can neither plant a name there first nor read what it holds,
// as they could in the shared /dev/shm; an object file that is a link, not
// a regular file, or not ours alone is refused all the same.
//
// The file name "kru.<hex of the name as a file name>" cannot leave the
// folder whatever the name holds ('/', "..", NUL). Each open block
// holds a shared flock on its object; the process that closes the last one
// removes the name, so a named object lives exactly as long as some process
// holds a handle to it, as on Windows. A process that died keeps nothing
// alive: its locks went with it, and the next opener of a block nobody holds
// removes the leftover and creates a fresh one.
//
// Internal to this layer.
#pragma once

#include "win32/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace win32::detail {

// Windows keeps events, mutexes and mappings in one namespace: a name taken
// by one kind cannot be opened as another.
enum class NamedKind : uint32_t { Event = 1, Mutex = 2, Mapping = 3 };

class NamedBlock {
public:
    struct Request {
        std::u16string_view name;
        NamedKind kind;
        size_t infoSize = 0;    // bytes of fixed state every process maps
        uint64_t dataSize = 0;  // bytes behind it, mapped on demand (file mappings)
        bool create = false;    // create when missing, else fail with ERROR_FILE_NOT_FOUND
        // Runs on a new block's state before any other process can see it.
        std::function<void(void* info)> initialise;
    };

    // Opens or creates the block; null with the last error set on failure.
    // `created` tells which happened.
    static std::unique_ptr<NamedBlock> Open(const Request& request, bool& created);

    ~NamedBlock();
    NamedBlock(const NamedBlock&) = delete;
    NamedBlock& operator=(const NamedBlock&) = delete;

    void* Info() const { return info_; }
    int Fd() const { return fd_; }
    // Offset of the data in Fd(); a multiple of the page size.
    uint64_t DataOffset() const { return mappedSize_; }
    uint64_t DataSize() const { return dataSize_; }

    // A new descriptor of the block's file holding the name as this block
    // does (its own shared lock), to hand to another process; close-on-exec.
    // -1 with the last error set.
    int OpenHolder() const;

    // The folder of the objects, or empty when it cannot be used safely.
    static std::string Folder();
    // The file name in Folder() for `name`, or empty when too long.
    static std::string ObjectName(std::u16string_view name);

private:
    NamedBlock() = default;

    std::string folder_;
    std::string path_;
    int fd_ = -1;
    void* header_ = nullptr;
    void* info_ = nullptr;
    size_t mappedSize_ = 0;
    uint64_t dataSize_ = 0;
    int openerPid_ = 0; // set once the block is held
};

} // namespace win32::detail
