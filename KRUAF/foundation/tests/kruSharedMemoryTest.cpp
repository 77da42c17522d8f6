/*
 * Checks named shared memory blocks and the stream built on them. The stream keeps a 16-byte
 * header, capacity then size, ahead of its data, so size changes are visible to each process that
 * opened the block. Forked children play the other process and report through exit codes or pipes,
 * since a failed expectation inside them would not reach the parent. Further tests cover damaged
 * headers and a lock whose owner dies.
 */
#include "foundation/kruSharedMemory.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/SysUtils.h"
#include "win32/FileMapping.h"
#include "win32/Handles.h"
#include "win32/Synch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

// A name no other test run uses.
UnicodeString uniqueName(const char* what)
{
    // The process id separates runs that happen at the same time, since block names are visible to
    // other processes.
    return UnicodeString(std::string("kruSharedMemoryTest.") + what + "." + std::to_string(getpid()));
}

// Runs body in a child process; its exit code (0 = fine).
template <typename Body>
int inChild(Body body)
{
    // The child leaves through _exit, which skips exit handlers and does not flush output buffers
    // inherited from the parent a second time.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code, so 100 marks it as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

void expectSharedMemoryError(const std::function<void()>& action, const char16_t* message)
{
    try {
        action();
        ADD_FAILURE() << "no exception";
    } catch (const EKRUSharedMemoryException& e) {
        EXPECT_EQ(e.Message, message);
    }
}

} // namespace

TEST(TKRUSharedMemoryStream, SharedAcrossProcesses)
{
    const UnicodeString name = uniqueName("stream");
    TKRUSharedMemoryStream stream;
    ASSERT_TRUE(stream.Create(name, 100, smmReadWrite, nullptr));
    EXPECT_TRUE(TKRUSharedMemoryStream::MemoryExists(name));
    // The block's lock is a separate mutex, named after the block with "Mutex" appended.
    win32::HANDLE mutex = win32::OpenMutexW(win32::SYNCHRONIZE, win32::FALSE, (name + u"Mutex").c_str());
    EXPECT_NE(mutex, nullptr);
    win32::CloseHandle(mutex);

    std::int64_t header[2];
    // The stream's data pointer lies just past the header, so stepping back 16 bytes reaches
    // capacity and size.
    std::memcpy(header, static_cast<unsigned char*>(stream.GetSharedData()) - 16, 16);
    EXPECT_EQ(header[0], 100);
    EXPECT_EQ(header[1], 0);

    EXPECT_EQ(stream.Write("0123456789", 10), 10);
    EXPECT_EQ(stream.GetSize(), 10);

    // Another process opens the block, sees the bytes and grows the stream.
    EXPECT_EQ(inChild([&] {
                  TKRUSharedMemoryStream other;
                  if (!other.Open(name, smmReadWrite, nullptr))
                      return 1;
                  char bytes[10];
                  if (other.GetSize() != 10 || other.Read(bytes, 10) != 10 || std::memcmp(bytes, "0123456789", 10))
                      return 2;
                  // Reading ten bytes moved this stream's position to 10, so the write appends and
                  // the shared size becomes 12.
                  return other.Write("ab", 2) == 2 ? 0 : 3;
              }),
              0);
    EXPECT_EQ(stream.GetSize(), 12);

    // Limits of capacity and size.
    stream.SetPosition(0);
    char big[120] = {};
    // 120 bytes exceed the capacity of 100: the write is refused as a whole and the size stays 12.
    EXPECT_EQ(stream.Write(big, 120), -1);
    EXPECT_EQ(stream.GetSize(), 12);
    expectSharedMemoryError([&] { stream.SetSize(101); }, u"Shared memory stream size exceeds its capacity");
    stream.SetSize(100);
    stream.SetSize(10);
    char bytes[5];
    // Two before the end of 10 is 8. Only two bytes remain there, so reading five fails without a
    // partial read and leaves the position alone.
    EXPECT_EQ(stream.Seek(-2, smEnd), 8);
    EXPECT_EQ(stream.Read(bytes, 5), -1);
    EXPECT_EQ(stream.GetPosition(), 8);

    // Read-only view.
    TKRUSharedMemoryStream reader;
    ASSERT_TRUE(reader.Open(name, smmRead, nullptr));
    EXPECT_EQ(reader.Read(bytes, 5), 5);
    EXPECT_EQ(std::string(bytes, 5), "01234");
    expectSharedMemoryError([&] { reader.Write("x", 1); }, u"Shared memory does not have write access");

    // The size lives in the shared header, so the reader sees 0 at once.
    stream.Clear();
    EXPECT_EQ(reader.GetSize(), 0);

    reader.Close();
    stream.Close();
    // Closing a closed stream is allowed. The block's name vanishes only after the last user has
    // closed it.
    stream.Close();
    EXPECT_FALSE(TKRUSharedMemoryStream::MemoryExists(name));
}

TEST(TKRUSharedMemoryStream, CreateAndOpenRules)
{
    const UnicodeString name = uniqueName("rules");
    TKRUSharedMemoryStream stream;
    EXPECT_FALSE(stream.Open(name, smmReadWrite, nullptr));
    ASSERT_TRUE(stream.Create(name, 50, smmReadWrite, nullptr));
    expectSharedMemoryError([&] { stream.Create(name, 50, smmReadWrite, nullptr); }, u"Shared memory is already open");
    stream.Write("abc", 3);

    // Over an existing block the stream takes its header.
    TKRUSharedMemoryStream second;
    // The requested 10 is ignored: the existing capacity of 50 and size of 3 apply.
    ASSERT_TRUE(second.Create(name, 10, smmReadWrite, nullptr));
    EXPECT_EQ(second.GetCapacity(), 50);
    EXPECT_EQ(second.GetSize(), 3);

    // Execute modes and capacities beyond 32-bit offsets are refused.
    TKRUSharedMemoryStream other;
    for (auto mode : {smmExecuteRead, smmExecuteReadWrite})
        expectSharedMemoryError([&] { other.Create(uniqueName("exec"), 10, mode, nullptr); },
                                u"Execute mode is not supported by this Operating System");
    EXPECT_THROW(other.Create(uniqueName("huge"), 0xFFFFFFFFll, smmReadWrite, nullptr), EKRUInvalidParameter);
    EXPECT_THROW(other.Create(uniqueName("huge"), -1, smmReadWrite, nullptr), EKRUInvalidParameter);

    stream.Close();
    ASSERT_TRUE(stream.Create(uniqueName("again"), 10, smmReadWrite, nullptr));

    expectSharedMemoryError([] { TKRUSharedMemory::SharedMemoryModeAsAccessMode(TKRUSharedMemoryMode(5)); },
                            u"Unknown shared memory access mode");
    expectSharedMemoryError([] { TKRUSharedMemory::SharedMemoryModeAsProtectionMode(TKRUSharedMemoryMode(5)); },
                            u"Unknown shared memory protection mode");
}

// A block written by a hostile or broken process must not lead a reader
// outside the mapping.
TEST(TKRUSharedMemoryStream, HostileHeaderIsRefused)
{
    struct Case {
        const char* name;
        std::int64_t capacity, size;
    };
    // The mapping has 32 bytes, so 16 remain after the header. The last row adds up past the
    // 64-bit maximum: a plain capacity plus 16 would turn negative and slip under a size check.
    const Case cases[] = {
        {"capacity beyond the mapping", 1000, 0},
        {"size beyond the capacity", 16, 17},
        {"negative size", 16, -1},
        {"negative capacity", -16, 0},
        {"wrapping capacity", 0x7FFFFFFFFFFFFFF8ll, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnicodeString name = uniqueName("hostile");
        // The raw block has no header of its own, so offset 0 is where the stream will look for
        // one.
        TKRUSharedMemory raw;
        ASSERT_TRUE(raw.Create(name, 32, smmReadWrite, nullptr));
        const std::int64_t header[2] = {c.capacity, c.size};
        raw.Write(header, 16, 0);

        TKRUSharedMemoryStream stream;
        EXPECT_FALSE(stream.Open(name, smmReadWrite, nullptr));
        EXPECT_FALSE(stream.Create(name, 16, smmReadWrite, nullptr));

        // A header damaged after opening raises on the next read.
        const std::int64_t good[2] = {16, 0};
        raw.Write(good, 16, 0);
        // The header is valid at this point, so the later exception shows that it is checked again
        // on use and not just on opening.
        ASSERT_TRUE(stream.Open(name, smmReadWrite, nullptr));
        raw.Write(header, 16, 0);
        EXPECT_THROW(stream.GetSize(), rtl::EReadError);
    }

    // A mapping too small for any header.
    const UnicodeString tiny = uniqueName("tiny");
    TKRUSharedMemory raw;
    // Eight bytes cannot hold the 16-byte header.
    ASSERT_TRUE(raw.Create(tiny, 8, smmReadWrite, nullptr));
    TKRUSharedMemoryStream stream;
    EXPECT_FALSE(stream.Open(tiny, smmReadWrite, nullptr));
}

TEST(TKRUSharedMemory, LockHeldByAnotherProcess)
{
    const UnicodeString name = uniqueName("lock");
    TKRUSharedMemory memory;
    ASSERT_TRUE(memory.Create(name, 64, smmReadWrite, nullptr));
    int pipeToParent[2];
    int pipeToChild[2];
    ASSERT_EQ(pipe(pipeToParent), 0);
    ASSERT_EQ(pipe(pipeToChild), 0);

    const pid_t pid = fork();
    if (pid == 0) {
        TKRUSharedMemory child;
        if (!child.Open(name, smmReadWrite, nullptr) || !child.Lock(static_cast<int>(win32::INFINITE)))
            _exit(1);
        char c = 'L';
        // The byte is sent only once the lock is held. The child then blocks until the parent
        // answers, so the parent's attempts below meet a held lock.
        if (write(pipeToParent[1], &c, 1) != 1 || read(pipeToChild[0], &c, 1) != 1)
            _exit(2);
        // "D": die holding the lock.
        if (c == 'U')
            child.Unlock();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(pipeToParent[0], &c, 1), 1);
    EXPECT_FALSE(memory.Lock(50));
    EXPECT_FALSE(memory.AttemptLock(10, 2));
    c = 'D';
    ASSERT_EQ(write(pipeToChild[1], &c, 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The child died with the lock: it is abandoned, and now ours.
    ASSERT_TRUE(memory.Lock(1000));
    EXPECT_TRUE(memory.Lock(0)); // recursive for its owner
    // Each successful Lock needs its own Unlock.
    memory.Unlock();
    memory.Unlock();
    const char data[4] = {1, 2, 3, 4};
    // Offset 60 plus four bytes ends exactly at the block's size of 64.
    memory.Write(data, 4, 60);
    char back[4];
    memory.Read(back, 4, 60);
    EXPECT_EQ(std::memcmp(back, data, 4), 0);
    for (int fd : {pipeToParent[0], pipeToParent[1], pipeToChild[0], pipeToChild[1]})
        close(fd);
}

TEST(TKRUSharedMemory, UnnamedBlockHasAMutexOfItsOwn)
{
    TKRUSharedMemory memory;
    ASSERT_TRUE(memory.Create(UnicodeString(), 32, smmReadWrite, nullptr));
    // Appending "Mutex" to an empty name would give a mutex called just "Mutex", shared by all
    // unnamed blocks; neither a block nor a mutex of that name may exist.
    EXPECT_FALSE(TKRUSharedMemory::MemoryExists(u"Mutex"));
    EXPECT_EQ(win32::OpenMutexW(win32::SYNCHRONIZE, win32::FALSE, u"Mutex"), nullptr);
    memory.Write("abcd", 4, 0);
    char back[4];
    memory.Read(back, 4, 0);
    EXPECT_EQ(std::string(back, 4), "abcd");
}
