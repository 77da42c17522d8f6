#include "win32/FileMapping.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Synch.h"

#include "ProcessHelpers.h"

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
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "ringsift-mapping-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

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

    fs::path folder_;
};

HANDLE MemoryMapping(DWORD protect, DWORD size, const char16_t* name = nullptr)
{
    return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, protect, 0, size, name);
}

} // namespace

TEST_F(FileMappings, ViewsOfOneMappingShareTheirBytesExceptCopies)
{
    HANDLE mapping = MemoryMapping(PAGE_READWRITE, 3 * ALLOCATION_GRANULARITY);
    ASSERT_NE(mapping, nullptr);
    auto* writer = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    auto* reader = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, ALLOCATION_GRANULARITY, 16));
    auto* copy = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 0));
    ASSERT_TRUE(writer && reader && copy);

    std::strcpy(writer + ALLOCATION_GRANULARITY, "shared");
    EXPECT_STREQ(reader, "shared");
    EXPECT_STREQ(copy + ALLOCATION_GRANULARITY, "shared");
    std::strcpy(copy + ALLOCATION_GRANULARITY, "mine");
    EXPECT_STREQ(reader, "shared") << "a copy view writes privately";

    EXPECT_TRUE(CloseHandle(mapping));
    writer[ALLOCATION_GRANULARITY] = 'S'; // views outlive the handle
    EXPECT_EQ(reader[0], 'S');
    for (void* view : {static_cast<void*>(writer), static_cast<void*>(reader), static_cast<void*>(copy)})
        EXPECT_TRUE(UnmapViewOfFile(view));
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
    EXPECT_EQ(MemoryMapping(PAGE_READWRITE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    std::u16string name = UniqueName("rights");
    HANDLE readWrite = MemoryMapping(PAGE_READWRITE, 2 * ALLOCATION_GRANULARITY, name.c_str());
    HANDLE readOnly = MemoryMapping(PAGE_READONLY, 4096);
    HANDLE writeCopy = MemoryMapping(PAGE_WRITECOPY, 4096);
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
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = MemoryMapping(PAGE_READONLY, 8, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // The second creation opened the first mapping, with its size and protection.
    auto* view = static_cast<char*>(MapViewOfFile(second, FILE_MAP_WRITE, 0, 0, 116));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 117), nullptr);
    std::strcpy(view + 100, "both");

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    CloseHandle(first);
    CloseHandle(second);
    HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(opened, nullptr) << "the view keeps the name";
    auto* again = static_cast<char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again + 100, "both");
    CloseHandle(opened);
    UnmapViewOfFile(again);
    UnmapViewOfFile(view);

    SetLastError(0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

