/*
 * Exercises file mappings backed by memory or by a file: which views share bytes, which requests
 * are refused and with what error, how long names and contents live, and whether descriptors are
 * given back. The tests follow one path, from an optional file handle to a mapping and from there
 * to views, and close handles early in places to show that the later object keeps the earlier one
 * alive. The fixture supplies files in a temporary folder, and reads them back through ordinary
 * streams to see what reached the file.
 */
#include "win32/FileMapping.h"

#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"
#include "win32/Synch.h"

#include "ProcessHelpers.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace win32;
using namespace win32::test;
namespace fs = std::filesystem;

namespace {

class FileMappings : public testing::Test {
protected:
    // The stream is a temporary that closes at the end of its statement, so the content is in the
    // file before the path is returned.
    fs::path Write(const char* name, const std::string& content)
    {
        fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Sharing both reading and writing lets a test hold several handles with different rights on
    // one file.
    static HANDLE Open(const fs::path& path, DWORD access)
    {
        return CreateFileW(path.u16string().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }

    // Must stay declared before folder_, which is initialised from it.
    testsupport::TempFolder temp_{"ringsift-mapping"};
    const fs::path folder_ = temp_.path();
};

// INVALID_HANDLE_VALUE in place of a file asks for a mapping backed by memory, so the size must be
// given. Without a name the mapping is reached only through its handle.
HANDLE MemoryMapping(DWORD protect, DWORD size, const char16_t* name = nullptr)
{
    return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, protect, 0, size, name);
}

} // namespace

TEST_F(FileMappings, ViewsOfOneMappingShareTheirBytesExceptCopies)
{
    HANDLE mapping = MemoryMapping(PAGE_READWRITE, 3 * ALLOCATION_GRANULARITY);
    ASSERT_NE(mapping, nullptr);
    // A length of 0 maps from the offset to the end. The reader starts one granule in, so
    // reader[0] is the same byte as writer[ALLOCATION_GRANULARITY].
    auto* writer = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    auto* reader = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, ALLOCATION_GRANULARITY, 16));
    auto* copy = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 0));
    ASSERT_TRUE(writer && reader && copy);

    std::strcpy(writer + ALLOCATION_GRANULARITY, "shared");
    EXPECT_STREQ(reader, "shared");
    // This must come before the write through the copy: an untouched page of a copy view still
    // shows the shared bytes, a written one is private from then on.
    EXPECT_STREQ(copy + ALLOCATION_GRANULARITY, "shared");
    std::strcpy(copy + ALLOCATION_GRANULARITY, "mine");
    EXPECT_STREQ(reader, "shared") << "a copy view writes privately";

    EXPECT_TRUE(CloseHandle(mapping));
    writer[ALLOCATION_GRANULARITY] = 'S'; // views outlive the handle
    EXPECT_EQ(reader[0], 'S');
    for (void* view : {static_cast<void*>(writer), static_cast<void*>(reader), static_cast<void*>(copy)})
        EXPECT_TRUE(UnmapViewOfFile(view));
    // The address was a view until a moment ago; a second unmapping has to fail instead of passing
    // silently.
    SetLastError(0);
    EXPECT_FALSE(UnmapViewOfFile(writer));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST_F(FileMappings, RefuseWhatTheProtectionOrHandleDoesNotAllow)
{
    for (DWORD protect : {PAGE_EXECUTE, PAGE_EXECUTE_READ, PAGE_EXECUTE_READWRITE, PAGE_EXECUTE_WRITECOPY, DWORD{0}}) {
        SetLastError(0);
        EXPECT_EQ(MemoryMapping(protect, 4096), nullptr) << protect;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << protect;
    }
    // With no file behind the mapping there is nothing to take a size from, so 0 is refused.
    EXPECT_EQ(MemoryMapping(PAGE_READWRITE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    std::u16string name = UniqueName("rights");
    // Two granules leave one aligned offset inside the mapping, which the offset cases below need.
    HANDLE readWrite = MemoryMapping(PAGE_READWRITE, 2 * ALLOCATION_GRANULARITY, name.c_str());
    HANDLE readOnly = MemoryMapping(PAGE_READONLY, 4096);
    HANDLE writeCopy = MemoryMapping(PAGE_WRITECOPY, 4096);
    // Same mapping as readWrite, but the handle carries only the right to read, so a refusal here
    // comes from the handle and not from the protection.
    HANDLE readRight = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(readWrite && readOnly && writeCopy && readRight);

    struct Case {
        const char* what;
        HANDLE mapping;
        DWORD access;
        DWORD offset;
        SIZE_T bytes;
        DWORD error; // 0: the view is made
    };
    // Copy access works even on a read-only mapping, because its writes never reach the mapping.
    // For the range, the mapping ends at two granules: from offset one granule, a length of one
    // granule ends on the last byte and is allowed, one byte more is refused.
    const Case cases[] = {
        {"write a read-only mapping", readOnly, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {"write a write-copy mapping", writeCopy, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {"copy a read-only mapping", readOnly, FILE_MAP_COPY, 0, 0, 0},
        {"copy a write-copy mapping", writeCopy, FILE_MAP_COPY, 0, 0, 0},
        {"all access", readWrite, FILE_MAP_ALL_ACCESS, 0, 0, 0},
        {"execute", readWrite, FILE_MAP_EXECUTE | FILE_MAP_READ, 0, 0, ERROR_ACCESS_DENIED},
        {"no access", readWrite, 0, 0, 0, ERROR_INVALID_PARAMETER},
        {"write through a read handle", readRight, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {"read through a read handle", readRight, FILE_MAP_READ, 0, 0, 0},
        {"offset off the granularity", readWrite, FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
        {"offset at the end", readWrite, FILE_MAP_READ, 2 * ALLOCATION_GRANULARITY, 0, ERROR_ACCESS_DENIED},
        {"view past the end", readWrite, FILE_MAP_READ, ALLOCATION_GRANULARITY, ALLOCATION_GRANULARITY + 1,
         ERROR_ACCESS_DENIED},
        {"last byte", readWrite, FILE_MAP_READ, ALLOCATION_GRANULARITY, ALLOCATION_GRANULARITY, 0},
        {"not a mapping", event, FILE_MAP_READ, 0, 0, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        void* view = MapViewOfFile(c.mapping, c.access, 0, c.offset, c.bytes);
        if (c.error == 0) {
            EXPECT_NE(view, nullptr) << c.what;
            EXPECT_TRUE(UnmapViewOfFile(view)) << c.what;
        } else {
            EXPECT_EQ(view, nullptr) << c.what;
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
    }
    for (HANDLE h : {readWrite, readOnly, writeCopy, readRight, event})
        CloseHandle(h);
}

TEST_F(FileMappings, ANameIsOneMappingAsLongAsAnybodyHoldsIt)
{
    std::u16string name = UniqueName("mapping");
    HANDLE first = MemoryMapping(PAGE_READWRITE, 116, name.c_str());
    ASSERT_NE(first, nullptr);
    // Success tells the caller that the mapping is new; the second creation also returns a handle,
    // and only the last error tells them apart.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = MemoryMapping(PAGE_READONLY, 8, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // The second creation opened the first mapping, with its size and protection.
    auto* view = static_cast<char*>(MapViewOfFile(second, FILE_MAP_WRITE, 0, 0, 116));
    ASSERT_NE(view, nullptr);
    // The limit is counted in bytes: 117 is refused although it would fit in the same page as 116.
    EXPECT_EQ(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 117), nullptr);
    std::strcpy(view + 100, "both");

    // Mappings and events share one set of names, so a name held by a mapping cannot become an
    // event.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // With both handles closed, only the view is left to hold the mapping, its name and the text
    // written at offset 100.
    CloseHandle(first);
    CloseHandle(second);
    HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(opened, nullptr) << "the view keeps the name";
    auto* again = static_cast<char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again + 100, "both");
    CloseHandle(opened);
    UnmapViewOfFile(again);
    // This was the last hold on the mapping, so the name is gone for the lookup that follows.
    UnmapViewOfFile(view);

    SetLastError(0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileMappings, MapFilesThroughTheirHandles)
{
    fs::path path = Write("data.bin", "hello file");
    HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A size of 0 takes the file's current length, here 10 bytes, which is why a view of 11 is
    // refused below.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    CloseHandle(file); // the mapping keeps the file

    auto* shared = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    auto* copy = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 0));
    ASSERT_TRUE(shared && copy);
    EXPECT_EQ(std::string(shared, 10), "hello file");
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 11), nullptr) << "the file's size";
    shared[0] = 'J';
    copy[1] = 'X';
    UnmapViewOfFile(shared);
    UnmapViewOfFile(copy);
    CloseHandle(mapping);
    // The J went through the shared view into the file; the X stayed in the private copy.
    EXPECT_EQ(Read(path), "Jello file");

    // A writable mapping larger than its file grows the file.
    file = Open(path, GENERIC_READ | GENERIC_WRITE);
    mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 100, nullptr);
    ASSERT_NE(mapping, nullptr);
    // The file grows from 10 to 100 bytes when the mapping is created, before any view exists.
    EXPECT_EQ(fs::file_size(path), 100u);
    CloseHandle(mapping);
    CloseHandle(file);
}

TEST_F(FileMappings, RefuseFilesThatDoNotFit)
{
    fs::path path = Write("small.bin", "1234");
    fs::path empty = Write("empty.bin", "");
    HANDLE readOnly = Open(path, GENERIC_READ);
    HANDLE readWrite = Open(path, GENERIC_READ | GENERIC_WRITE);
    HANDLE writeOnly = Open(path, GENERIC_WRITE);
    HANDLE emptyFile = Open(empty, GENERIC_READ | GENERIC_WRITE);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    struct Case {
        const char* what;
        HANDLE file;
        DWORD protect;
        DWORD size;
        DWORD error;
    };
    // Mapping needs the right to read even when the handle may write. The request for 5 bytes of a
    // 4-byte file uses a handle that could grow it, so it is the read-only protection that
    // prevents the growth.
    const Case cases[] = {
        {"read-write mapping of a read-only handle", readOnly, PAGE_READWRITE, 0, ERROR_ACCESS_DENIED},
        {"mapping of a write-only handle", writeOnly, PAGE_READONLY, 0, ERROR_ACCESS_DENIED},
        {"read-only mapping beyond the file", readWrite, PAGE_READONLY, 5, ERROR_NOT_ENOUGH_MEMORY},
        {"empty file, no size", emptyFile, PAGE_READWRITE, 0, ERROR_FILE_INVALID},
        {"not a file", event, PAGE_READONLY, 0, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateFileMappingW(c.file, nullptr, c.protect, 0, c.size, nullptr), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // The refused requests left both length and content alone.
    EXPECT_EQ(Read(path), "1234");

    // A handle that can only read is enough for write-copy, since what is written through the view
    // stays out of the file.
    HANDLE mapping = CreateFileMappingW(readOnly, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[0] = '9';
    EXPECT_EQ(Read(path), "1234");
    UnmapViewOfFile(view);

    // A file cut short after the mapping was made is not mapped past its end.
    ASSERT_TRUE(SetFilePointer(readWrite, 2, nullptr, FILE_BEGIN) == 2 && SetEndOfFile(readWrite));
    // The mapping was made for 4 bytes and the file now has 2. A length of 0 asks for the whole
    // mapping, so it would reach past the end.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(mapping);

    for (HANDLE h : {readOnly, readWrite, writeOnly, emptyFile, event})
        CloseHandle(h);
}

TEST_F(FileMappings, NamedMappingsWorkBetweenProcesses)
{
    std::u16string memoryName = UniqueName("shared-memory");
    std::u16string fileName = UniqueName("shared-file");
    fs::path path = Write("shared.bin", "from the file");
    HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE);
    HANDLE memory = MemoryMapping(PAGE_READWRITE, 4096, memoryName.c_str());
    HANDLE mapped = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, fileName.c_str());
    ASSERT_TRUE(memory && mapped);
    CloseHandle(file);

    // The child opens both mappings by name alone and reports through its return value: 1 if a
    // mapping, a view or the file's text is not as expected, 0 once both writes are done.
    EXPECT_EQ(RunChild([&] {
        HANDLE m = OpenFileMappingW(FILE_MAP_WRITE, FALSE, memoryName.c_str());
        HANDLE f = OpenFileMappingW(FILE_MAP_WRITE, FALSE, fileName.c_str());
        auto* mv = static_cast<char*>(m ? MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0) : nullptr);
        auto* fv = static_cast<char*>(f ? MapViewOfFile(f, FILE_MAP_WRITE, 0, 0, 0) : nullptr);
        if (!mv || !fv || std::string(fv, 13) != "from the file")
            return 1;
        std::strcpy(mv, "from the child");
        // Exactly four bytes are copied; a terminating zero would overwrite the space after the
        // word in the file.
        std::memcpy(fv, "FROM", 4);
        return 0;
    }), 0);

    auto* view = static_cast<char*>(MapViewOfFile(memory, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view, "from the child");
    UnmapViewOfFile(view);
    CloseHandle(memory);
    CloseHandle(mapped);
    // Only the first word changed, which shows that the child's write reached the file itself.
    EXPECT_EQ(Read(path), "FROM the file");
}

TEST_F(FileMappings, LeaveNoFileDescriptorOpen)
{
    fs::path path = Write("fd.bin", "abc");
    // Counted after the file is written, so that only what the block below opens can make a
    // difference.
    const size_t before = testsupport::OpenDescriptorCount();
    {
        HANDLE file = Open(path, GENERIC_READ);
        HANDLE readOnly = Open(path, GENERIC_READ);
        // The refusals matter as much as the successes here: a file handle without the needed
        // right, a name already held by an event and a name nobody holds each have to give back
        // whatever they opened before failing.
        EXPECT_EQ(CreateFileMappingW(readOnly, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
        std::u16string name = UniqueName("fd");
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
        EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, name.c_str()), nullptr);
        EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, UniqueName("none").c_str()), nullptr);
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, UniqueName("fd-file").c_str());
        HANDLE memory = MemoryMapping(PAGE_READWRITE, 4096);
        void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        void* memoryView = MapViewOfFile(memory, FILE_MAP_WRITE, 0, 0, 0);
        EXPECT_TRUE(view && memoryView);
        // Handles go first and views last, so the count is right only if unmapping also lets go of
        // what a view still kept.
        for (HANDLE h : {file, readOnly, event, mapping, memory})
            CloseHandle(h);
        UnmapViewOfFile(view);
        UnmapViewOfFile(memoryView);
    }
    EXPECT_EQ(testsupport::OpenDescriptorCount(), before);
}
