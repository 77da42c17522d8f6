/*
 * Carries the one-time signal that a program is ready for input, and recognises executables able
 * to send it. On the program's side, a constructor moves the pipe's descriptor from the
 * environment into idlePipe, and ReportInputIdle later takes it out, writes one byte and closes
 * it. On the starter's side, ImageIsOnLayer walks an ELF file's program headers and searches its
 * note segments for the layer's name.
 */
#include "win32/InputIdle.h"

#include "win32/Errors.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace win32::detail {

namespace {

// The pipe to the starter, taken before main runs, so that no program this
// one starts inherits the variable or the descriptor.
std::atomic<int> idlePipe{-1};

[[gnu::constructor]] void TakeInputIdlePipe()
{
    const char* value = std::getenv(kInputIdleVariable);
    if (!value)
        return;
    // Parsed before unsetenv, after which value may no longer be valid. Text that is no number
    // gives 0, which the test below refuses along with the standard streams; fcntl fails for a
    // descriptor that is not open.
    const int fd = std::atoi(value);
    ::unsetenv(kInputIdleVariable);
    if (fd >= 3 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0)
        idlePipe.store(fd);
}

uint64_t Read(const std::vector<unsigned char>& bytes, size_t offset, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint64_t(bytes[offset + i]) << (8 * i);
    return value;
}

// A short read counts as failure, so on success bytes holds exactly size bytes.
bool ReadAt(int fd, uint64_t offset, size_t size, std::vector<unsigned char>& bytes)
{
    bytes.resize(size);
    return ::pread(fd, bytes.data(), size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The notes of one PT_NOTE segment hold ours.
bool NotesHoldOurs(const std::vector<unsigned char>& notes, uint64_t align)
{
    auto padded = [align](uint64_t n) { return (n + align - 1) / align * align; };
    size_t at = 0;
    // at never exceeds the size here, so the subtraction cannot wrap; 12 is the length of a note's
    // three leading fields.
    while (notes.size() - at >= 12) {
        const uint64_t nameSize = Read(notes, at, 4);
        const uint64_t descriptionSize = Read(notes, at + 4, 4);
        const size_t name = at + 12;
        if (nameSize > notes.size() - name)
            return false;
        // The 9 counts the terminating NUL. The name alone decides; type and description are not
        // compared.
        if (nameSize == 9 && std::memcmp(&notes[name], "Ringsift", 9) == 0)
            return true;
        // With an alignment of 4, a 9-byte name takes 12 bytes and a 4-byte description 4, so such
        // a note ends 12 + 12 + 4 = 28 bytes after its start.
        const uint64_t next = name + padded(nameSize);
        if (next > notes.size() || descriptionSize > notes.size() - next)
            return false;
        at = size_t(next + padded(descriptionSize));
        if (at > notes.size())
            return false;
    }
    return false;
}

} // namespace

bool ImageIsOnLayer(const std::string& nativePath)
{
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<unsigned char> header;
    bool found = false;
    // 64-bit little-endian ELF: the program headers' offset, size and count.
    if (ReadAt(fd, 0, 64, header) && std::memcmp(header.data(), "\x7f" "ELF", 4) == 0 && header[4] == 2
        && header[5] == 1) {
        const uint64_t table = Read(header, 32, 8);
        const uint64_t entrySize = Read(header, 54, 2);
        const uint64_t count = Read(header, 56, 2);
        std::vector<unsigned char> entry, notes;
        for (uint64_t i = 0; !found && entrySize >= 56 && i < count; ++i) {
            if (!ReadAt(fd, table + i * entrySize, 56, entry) || Read(entry, 0, 4) != 4 /* PT_NOTE */)
                continue;
            const uint64_t size = Read(entry, 32, 8);
            const uint64_t align = Read(entry, 48, 8) == 8 ? 8 : 4;
            // The size is limited to 64 KiB before ReadAt allocates for it, since it comes from
            // the file.
            found = size <= (64u << 10) && ReadAt(fd, Read(entry, 8, 8), size_t(size), notes)
                    && NotesHoldOurs(notes, align);
        }
    }
    ::close(fd);
    return found;
}

} // namespace win32::detail

namespace win32 {

void ReportInputIdle()
{
    // The exchange hands the descriptor to one caller only, even when threads race, so it is
    // written and closed once.
    const int fd = detail::idlePipe.exchange(-1);
    if (fd < 0)
        return;
    const char idle = 1;
    (void)!::write(fd, &idle, 1);
    ::close(fd);
}

} // namespace win32
