/*
 * Tests the stream base class and the file stream. VectorStream keeps its bytes in memory and
 * records the calls it receives, so chunked copying, the exact-count buffer calls and the TStream
 * view can be checked without a disk. Progress collects what a copy reports and can stop it. The
 * file tests use a temporary folder from the TempDir fixture and cover missing files, sizes around
 * 4 GiB, existence checks and flag values.
 */
#include "foundation/kruBasicStreams.h"

#include "foundation/Krufileutils.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruStreamAdaptors.h"
#include "win32/FileApi.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Nkruaf;
namespace fs = std::filesystem;

namespace {

// A TKRUStream over a byte vector, counting its reads and writes.
class VectorStream : public TKRUStream {
public:
    std::vector<unsigned char> bytes;
    std::int64_t position = 0;
    std::vector<std::int32_t> reads;
    int writes = 0;

    std::int32_t Read(void* buffer, std::int32_t count) override
    {
        // Records the count asked for, before it is cut to what is left.
        reads.push_back(count);
        // Negative when the position lies past the end; the clamps below turn that into a read of
        // 0 bytes.
        const auto n = std::int32_t(std::min<std::int64_t>(count, std::int64_t(bytes.size()) - position));
        std::memcpy(buffer, bytes.data() + position, size_t(std::max(n, 0)));
        position += std::max(n, 0);
        return std::max(n, 0);
    }
    std::int32_t Write(const void* buffer, std::int32_t count) override
    {
        ++writes;
        const auto* p = static_cast<const unsigned char*>(buffer);
        // Grows only when the write ends past the current end, so overwriting in the middle keeps
        // the tail. A gap left by an earlier seek is filled with zeros.
        if (size_t(position) + size_t(count) > bytes.size())
            bytes.resize(size_t(position) + size_t(count));
        std::memcpy(bytes.data() + position, p, size_t(count));
        position += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TKRUSeekMethod method) override
    {
        // Any method other than the first two counts from the end. The result is not
        // range-checked, so the position may lie outside the data.
        const std::int64_t base = method == smBeginning ? 0 : method == smCurrent ? position : std::int64_t(bytes.size());
        position = base + offset;
        return position;
    }
};

struct Progress {
    std::vector<std::int64_t> done;
    std::vector<std::int64_t> totals;
    bool abortFirst = false;
    void OnProgress(TKRUStream*, bool& abort, std::int64_t d, std::int64_t total)
    {
        done.push_back(d);
        totals.push_back(total);
        // The flag is passed by reference; setting it asks the copy to stop after the chunk just
        // reported.
        abort = abortFirst;
    }
};

class TempDir : public ::testing::Test {
protected:
    rtl::UnicodeString path(const char* name) const { return rtl::UnicodeString((dir / name).string()); }

    // Must be declared before dir, which is initialised from it.
    testsupport::TempFolder folder{"kru-streams"};
    const fs::path dir = folder.path();
};

} // namespace

TEST(KRUStream, CopyFromChunksAndProgress)
{
    struct Case {
        std::int64_t size, start, count;
        bool abortFirst;
        std::vector<std::int64_t> done;
    };
    // A count of 0 means the whole source from its beginning, whatever its position. 200000 bytes
    // go in chunks of 65535: three make 196605 and the last carries 3395. A non-zero count starts
    // at the current position, and an empty source reports no progress.
    const Case cases[] = {
        {200000, 1000, 0, false, {65535, 131070, 196605, 200000}},
        {200000, 1000, 0, true, {65535}},
        {100, 5, 10, false, {10}},
        {0, 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        VectorStream source;
        // The byte pattern repeats only every 256 bytes, so data copied from the wrong start would
        // not match.
        for (std::int64_t i = 0; i < c.size; ++i)
            source.bytes.push_back(static_cast<unsigned char>(i * 7));
        source.position = c.start;
        VectorStream target;
        Progress progress;
        progress.abortFirst = c.abortFirst;
        target.OnCopyProgress = rtl::MakeClosure<&Progress::OnProgress>(&progress);
        const std::int64_t copied = target.CopyFrom(&source, c.count);
        EXPECT_EQ(progress.done, c.done) << c.size << "/" << c.count;
        // After an abort the result still counts the chunk already written, 65535 here.
        EXPECT_EQ(copied, c.done.empty() ? 0 : c.done.back());
        const std::int64_t total = c.count ? c.count : c.size;
        for (auto t : progress.totals)
            EXPECT_EQ(t, total);
        const std::int64_t from = c.count ? c.start : 0;
        // Stops the test on a size mismatch, because the comparison below relies on the copied
        // length.
        ASSERT_EQ(std::int64_t(target.bytes.size()), copied);
        EXPECT_TRUE(std::equal(target.bytes.begin(), target.bytes.end(), source.bytes.begin() + from));
    }
    VectorStream shortSource;
    shortSource.bytes.resize(5);
    VectorStream target;
    // An explicit count must be met in full: 10 bytes are asked for and the source has 5.
    EXPECT_THROW(target.CopyFrom(&shortSource, 10), EKRUException);
}

TEST(KRUStream, BufferCallsAndView)
{
    VectorStream stream;
    stream.bytes = {1, 2, 3};
    stream.position = 1;
    EXPECT_EQ(stream.GetSize(), 3);
    EXPECT_EQ(stream.GetPosition(), 1);

    // A count of 0 returns before Read or Write is reached, so the null buffer is never used.
    stream.ReadBuffer(nullptr, 0);
    stream.WriteBuffer(nullptr, 0);
    EXPECT_TRUE(stream.reads.empty());
    EXPECT_EQ(stream.writes, 0);
    unsigned char buffer[4];
    // From position 1 only two of the three bytes are left, fewer than the four required.
    EXPECT_THROW(stream.ReadBuffer(buffer, 4), rtl::EReadError);

    rtl::TStream* view = stream.AsTStream();
    // The view is created once, and later calls return the same object.
    EXPECT_EQ(view, stream.AsTStream());
    EXPECT_EQ(view->Seek(1, rtl::soBeginning), 1);
    EXPECT_EQ(view->Seek(-1, win32::WORD(2)), 2);
    // An unknown origin returns 0 and leaves the position at 2, as the next check shows.
    EXPECT_EQ(view->Seek(5, win32::WORD(7)), 0);
    EXPECT_EQ(stream.position, 2);
    // A 32-bit offset keeps its sign.
    EXPECT_EQ(view->Seek(-2, win32::WORD(1)), 0);
}

TEST_F(TempDir, FileStreamSizesAndMissingFile)
{
    {
        // Opening a missing file does not raise. The stream holds an invalid handle, and the
        // failure appears on use: Read returns -1, while ReadBuffer and GetSize raise.
        TKRUFileStream missing(path("none"), win32::OPEN_EXISTING, win32::GENERIC_READ, 3,
                               TKRUFileFlagsAndAttributes() << ffaNormal, nullptr);
        EXPECT_EQ(missing.Handle(), win32::INVALID_HANDLE_VALUE);
        char byte;
        EXPECT_EQ(missing.Read(&byte, 1), -1);
        EXPECT_THROW(missing.ReadBuffer(&byte, 1), rtl::EReadError);
        try {
            missing.GetSize();
            FAIL();
        } catch (const EKRUWin32Exception& e) {
            EXPECT_EQ(e.ErrorCode, 6u);
            EXPECT_EQ(e.Message, u"Unable to determine file size");
        }
    }
    try {
        FileSize(path("none"));
        FAIL();
    } catch (const EKRUWin32Exception& e) {
        // FileSize reports the invalid-handle code as well, not a file-not-found code.
        EXPECT_EQ(e.ErrorCode, 6u);
    }

    TKRUFileStream file(path("f"), win32::CREATE_ALWAYS, win32::GENERIC_READ | win32::GENERIC_WRITE, 3,
                        TKRUFileFlagsAndAttributes() << ffaNormal, nullptr);
    ASSERT_NE(file.Handle(), win32::INVALID_HANDLE_VALUE);
    EXPECT_EQ(file.GetSize(), 0);
    // Measures by path while the stream still has the file open.
    EXPECT_EQ(FileSize(path("f")), 0);
    file.WriteBuffer("hello", 5);
    char dummy[2];
    // A negative count is refused with -1 instead of raising.
    EXPECT_EQ(file.Read(dummy, -1), -1);
    EXPECT_EQ(file.Write(dummy, -1), -1);
    file.SetSize(100);
    EXPECT_EQ(file.GetSize(), 100);
    // SetSize leaves the position at the new end, so a read from the start needs SetPosition(0)
    // first.
    EXPECT_EQ(file.GetPosition(), 100);
    file.SetSize(3);
    EXPECT_EQ(file.GetSize(), 3);
    EXPECT_EQ(file.Seek(-10, smBeginning), -1);
    file.SetPosition(0);
    char text[3];
    file.ReadBuffer(text, 3);
    EXPECT_EQ(std::string(text, 3), "hel");

    // The 4 GiB boundary: a low part of 0xFFFFFFFF is a size, not an error.
    for (std::int64_t size : {(std::int64_t(1) << 32) - 1, std::int64_t(1) << 32, (std::int64_t(1) << 32) + 1}) {
        // The sizes split into low and high halves of 0xFFFFFFFF and 0, 0 and 1, then 1 and 1;
        // dropping the high half would turn the last two into 0 and 1.
        file.SetSize(size);
        EXPECT_EQ(file.GetSize(), size);
        EXPECT_EQ(FileSize(path("f")), size);
    }
    file.CloseHandle();
    // Closing twice is allowed, and the handle stays invalid.
    file.CloseHandle();
    EXPECT_EQ(file.Handle(), win32::INVALID_HANDLE_VALUE);
}

TEST_F(TempDir, FileExistsAndFlags)
{
    EXPECT_FALSE(FileExists(path("none")));
    // A directory does not count as a file, and a missing parent folder gives false without
    // raising.
    EXPECT_FALSE(FileExists(rtl::UnicodeString(dir.string())));
    EXPECT_FALSE(FileExists(path("none/deeper")));
    // The temporary stream is destroyed at the end of this statement, so the file is closed before
    // the check.
    std::ofstream(dir / "here") << "x";
    EXPECT_TRUE(FileExists(path("here")));

    EXPECT_EQ(FileFlagsAndAttributesValue(TKRUFileFlagsAndAttributes() << ffaNormal), 0x80u);
    // The flags are combined by OR: 0x02000000 for backup semantics and 0x10000000 for random
    // access.
    EXPECT_EQ(FileFlagsAndAttributesValue(TKRUFileFlagsAndAttributes() << ffaBackupSemantics << ffaRandomAccess),
              0x12000000u);
    // This flag contributes no bits, so on its own it gives 0.
    EXPECT_EQ(FileFlagsAndAttributesValue(TKRUFileFlagsAndAttributes() << ffaSecurityAnonymous), 0u);
}
