/*
 * Checks memory, file, handle and string streams through the interface they share: a position that
 * moves with reads and writes, a size, and seeking. Read and Write return how much was
 * transferred, while ReadBuffer and WriteBuffer raise unless the full amount went through. The
 * file tests work in a temporary folder and rely on scopes to close one stream before the next
 * opens the same file. Sharing conflicts, failed opens and interrupted saves are checked through
 * the exception type and what is left on disk.
 */
#include "rtl/Streams.h"

#include "rtl/Encoding.h"
#include "rtl/SysUtils.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace rtl;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed afterwards.
class StreamsFiles : public ::testing::Test {
protected:
    UnicodeString path(const char* name) const { return UnicodeString((dir_ / name).string()); }

    // Must come before the path member, which is initialised from it.
    testsupport::TempFolder folder_{"streams"};
    const fs::path dir_ = folder_.path();
};

std::string contents(TCustomMemoryStream& s)
{
    // Takes the length from the size and ignores the position, so zero bytes inside the data
    // survive and the stream need not be rewound first.
    return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// Shows memory it does not own.
class TViewStream : public TCustomMemoryStream {
public:
    // The memory belongs to the caller and must outlive the stream. Write reports 0 bytes, which
    // makes WriteBuffer raise.
    TViewStream(void* p, int64_t size) { SetPointer(p, size); }
    int Write(const void*, int) override { return 0; }
};

} // namespace

TEST(Streams, MemoryStreamReadsWritesAndSeeks)
{
    TMemoryStream s;
    s.WriteBuffer("hello world", 11);
    EXPECT_EQ(s.Position(), 11);
    EXPECT_EQ(s.Size(), 11);
    // Five back from the end at 11 is 6, the start of "world".
    EXPECT_EQ(s.Seek(-5, soFromEnd), 6);
    char buffer[8] = {};
    // Asks for 8 with 5 left: a short read returns what there is. The buffer began zeroed, so the
    // text is already terminated.
    EXPECT_EQ(s.Read(buffer, 8), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(s.Read(buffer, 8), 0);

    // 64-bit positions: past the end reads nothing and grows nothing.
    const int64_t far = int64_t(5) << 30;
    EXPECT_EQ(s.Seek(far, soBeginning), far);
    EXPECT_EQ(s.Position(), far);
    EXPECT_EQ(s.Read(buffer, 1), 0);
    EXPECT_EQ(s.Size(), 11);
}

TEST(Streams, MemoryGrowthIsZeroFilled)
{
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    // Shrinking to 2 cuts the 'c'. Growing to 6 zeroes bytes 2 to 5, and the write at 8 zeroes 6
    // and 7 before placing 'z', which makes 9 bytes.
    s.SetSize(2);
    s.SetSize(6); // the 'c' cut off must not come back
    s.SetPosition(8);
    s.WriteBuffer("z", 1);
    EXPECT_EQ(contents(s), std::string("ab\0\0\0\0\0\0z", 9));
    EXPECT_GE(s.Capacity(), 9);

    s.SetPosition(9);
    s.SetSize(4);
    EXPECT_EQ(s.Position(), 4); // a position past the new end moves to it
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
    // Clear releases the memory as well as resetting the size, so the pointer becomes null.
    EXPECT_EQ(s.Memory(), nullptr);

    s.WriteBuffer("abc", 3);
    s.SetCapacity(0); // no memory, no content
    EXPECT_EQ(s.Size(), 0);
}

TEST(Streams, BufferReadsAndWritesRaiseWhenShort)
{
    TMemoryStream s;
    s.WriteBuffer("abcd", 4);
    s.SetPosition(1);
    char buffer[4];
    try {
        // Three bytes remain after position 1, so a request for four raises.
        s.ReadBuffer(buffer, 4);
        FAIL() << "short read accepted";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, u"Stream read error");
    }
    s.ReadBuffer(buffer, 0); // nothing asked, nothing raised

    char data[4] = {'w', 'x', 'y', 'z'};
    TViewStream view(data, 4);
    try {
        view.WriteBuffer("a", 1);
        FAIL() << "failed write accepted";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message, u"Stream write error");
    }
    view.ReadBuffer(buffer, 4);
    EXPECT_EQ(std::memcmp(buffer, "wxyz", 4), 0);
}

TEST(Streams, CopyFrom)
{
    std::string source(200000, '\0');
    // Filling with a changing pattern makes data copied from the wrong offset visible; a buffer of
    // equal bytes would hide it.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = char(i * 7);
    TMemoryStream from;
    from.WriteBuffer(source.data(), int(source.size()));

    struct Case {
        int64_t startAt;
        int64_t count;
        int64_t copied;
        size_t firstByte;
    };
    const Case cases[] = {
        {1000, 0, 200000, 0}, // count 0: the whole source from its start
        {1000, 10, 10, 1000}, // otherwise from the source's position
        {0, 70000, 70000, 0}, // more than one block
    };
    for (const Case& c : cases) {
        TMemoryStream to;
        from.SetPosition(c.startAt);
        // In the first case the source stands at 1000, but count 0 ignores that and copies from
        // byte 0.
        EXPECT_EQ(to.CopyFrom(&from, c.count), c.copied);
        EXPECT_EQ(contents(to), source.substr(c.firstByte, size_t(c.copied)));
    }

    TMemoryStream to;
    from.SetPosition(199990);
    // Only 10 bytes are left after 199990, so asking for 11 raises. A count is a demand, not an
    // upper limit.
    EXPECT_THROW(to.CopyFrom(&from, 11), EReadError);
    TMemoryStream empty;
    // An empty source with count 0 is a valid copy of nothing, not a short read.
    EXPECT_EQ(to.CopyFrom(&empty, 0), 0);
}

TEST_F(StreamsFiles, FileStreamCreatesOpensAndSizes)
{
    const UnicodeString name = path("data.bin");
    {
        // The scope closes the exclusive handle; the later opens would be refused while it was
        // held.
        TFileStream file(name, fmCreate | fmShareExclusive);
        EXPECT_EQ(file.FileName(), name);
        file.WriteBuffer("0123456789", 10);
        EXPECT_EQ(file.Size(), 10);
    }
    {
        TFileStream file(name, fmOpenReadWrite | fmShareDenyNone);
        // 64-bit: a sparse file past 4 GiB.
        const int64_t big = (int64_t(4) << 30) + 3;
        file.SetSize(big);
        EXPECT_EQ(file.Size(), big);
        // SetSize moves the position to the new end, here above what 32 bits can hold.
        EXPECT_EQ(file.Position(), big);
        EXPECT_EQ(file.Seek(-1, soEnd), big - 1);
        // Truncating keeps the first five bytes, which the read-only stream below finds.
        file.SetSize(5);
    }
    TFileStream file(name, fmOpenRead);
    char buffer[10];
    EXPECT_EQ(file.Read(buffer, 10), 5);
    EXPECT_EQ(std::string(buffer, 5), "01234");
    // On a read-only file the two failures differ in type: a write raises EWriteError, a resize
    // EOSError.
    EXPECT_THROW(file.WriteBuffer("x", 1), EWriteError);
    EXPECT_THROW(file.SetSize(1), EOSError);
}

TEST_F(StreamsFiles, FileStreamErrorsNameTheFile)
{
    struct Case {
        UnicodeString name;
        win32::WORD mode;
        bool create;
        const char16_t* text;
    };
    const Case cases[] = {
        {path("missing.bin"), fmOpenRead, false, u"Cannot open file \""},
        {path("no/such/folder.bin"), fmCreate, true, u"Cannot create file \""},
        {path(""), fmOpenRead, false, u"Cannot open file \""}, // a folder
    };
    for (const Case& c : cases) {
        try {
            TFileStream file(c.name, c.mode);
            ADD_FAILURE() << "opened " << c.name.ToUtf8();
        } catch (const EFileStreamError& e) {
            // Both kinds of error are caught through their common base, and the cast then checks
            // that the create error appears exactly when a file was to be created.
            EXPECT_EQ(dynamic_cast<const EFCreateError*>(&e) != nullptr, c.create);
            // Pos counts from 1, so 1 means that the message begins with this text. The next check
            // looks for the full path further in.
            EXPECT_EQ(e.Message.Pos(c.text), 1) << e.Message.ToUtf8();
            EXPECT_GT(e.Message.Pos(ExpandFileName(c.name)), 0) << e.Message.ToUtf8();
        }
    }
}

TEST_F(StreamsFiles, MemoryStreamLoadsAndSavesFiles)
{
    TMemoryStream out;
    out.WriteBuffer("saved bytes", 11);
    out.SaveToFile(path("m.bin"));
    TMemoryStream in;
    // Longer than the file's 11 bytes, so a load that failed to shrink the stream would leave a
    // tail behind.
    in.WriteBuffer("previous content", 16);
    in.LoadFromFile(path("m.bin"));
    EXPECT_EQ(contents(in), "saved bytes");
}

TEST_F(StreamsFiles, SaveToFileReplacesWholeOrNotAtAll)
{
    // The POSIX calls below need a native path, not the UTF-16 one.
    const std::string native = (dir_ / "kept.bin").string();
    {
        TMemoryStream first;
        first.WriteBuffer("first version", 13);
        first.SaveToFile(path("kept.bin"));
    }
    ::chmod(native.c_str(), 0600);
    TMemoryStream second;
    second.WriteBuffer("second", 6);
    second.SaveToFile(path("kept.bin"));
    TMemoryStream back;
    back.LoadFromFile(path("kept.bin"));
    EXPECT_EQ(contents(back), "second");
    struct stat st {};
    ASSERT_EQ(::stat(native.c_str(), &st), 0);
    // The mask leaves only the permission bits. The second save must carry over the 0600 set
    // before it and not give the file fresh defaults.
    EXPECT_EQ(st.st_mode & 0777, 0600u); // the file keeps its permissions

    EXPECT_THROW(second.SaveToFile(path("missing/x.bin")), EFCreateError);
    // The folder must hold just kept.bin, after a save that worked and one that failed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1); // no temporary left
}

TEST_F(StreamsFiles, HandleStreamLeavesTheHandleOpen)
{
    const UnicodeString name = path("h.bin");
    win32::HANDLE h = win32::CreateFileW(name.c_str(), win32::GENERIC_READ | win32::GENERIC_WRITE, 0, nullptr,
                                         win32::CREATE_ALWAYS, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, win32::INVALID_HANDLE_VALUE);
    {
        THandleStream s(h);
        s.WriteBuffer("abc", 3);
        EXPECT_EQ(s.Handle(), h);
    }
    // The handle still works after its stream is gone, and stands at 3, where the stream left it.
    // The caller has to close it.
    EXPECT_EQ(win32::SetFilePointer(h, 0, nullptr, win32::FILE_CURRENT), 3u);
    EXPECT_TRUE(win32::CloseHandle(h));
    THandleStream closed(INVALID_THANDLE);
    char c;
    // A stream on an invalid handle does not raise: reads and writes give 0, and a seek gives -1.
    EXPECT_EQ(closed.Read(&c, 1), 0);
    EXPECT_EQ(closed.Write(&c, 1), 0);
    EXPECT_EQ(closed.Seek(0, soCurrent), -1);
}

TEST_F(StreamsFiles, ShareModesAsTheVclMapsThem)
{
    const UnicodeString name = path("shared.bin");
    // The temporary stream closes at the end of this statement, so the opens below meet no lock
    // from it.
    TFileStream(name, fmCreate).WriteBuffer("x", 1);
    {
        // Without a share flag the open is exclusive, even for reading, so a second reader that
        // would deny nothing is still refused.
        TFileStream exclusive(name, fmOpenRead);
        EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareDenyNone), EFOpenError);
    }
    {
        // Denying writers lets another reader in, but refuses an open that asks for write access,
        // whatever that open would itself allow.
        TFileStream reader(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_NO_THROW(TFileStream(name, fmOpenRead | fmShareDenyWrite));
        EXPECT_THROW(TFileStream(name, fmOpenReadWrite | fmShareDenyNone), EFOpenError);
    }
    TFileStream a(name, fmOpenReadWrite | fmShareDenyNone);
    EXPECT_NO_THROW(TFileStream(name, fmOpenReadWrite | fmShareDenyNone));
}

TEST(Streams, StringStreamEncodesItsText)
{
    TStringStream ansi(u"café");
    // In the default single-byte encoding é is the byte E9, giving 4 bytes; in UTF-8 it takes two,
    // giving 5. The stream starts at position 0, ready to be read.
    EXPECT_EQ(ansi.Size(), 4);
    EXPECT_EQ(ansi.Position(), 0);
    EXPECT_EQ(ansi.Encoding(), TEncoding::Default);
    EXPECT_EQ(contents(ansi), "caf\xE9");

    TStringStream utf8(u"café", TEncoding::UTF8, false);
    EXPECT_EQ(utf8.Size(), 5);
    EXPECT_EQ(utf8.ReadString(3), u"caf");
    // Asking past the end returns the text that is left, and at the end an empty string, without
    // raising.
    EXPECT_EQ(utf8.ReadString(100), u"é");
    EXPECT_EQ(utf8.ReadString(1), u"");
    // The reads left the position at the end, so this appends. After the rewind below, the write
    // replaces one byte in place and the rest stays.
    utf8.WriteString(u" ok");
    EXPECT_EQ(utf8.DataString(), u"café ok");
    utf8.SetPosition(0);
    utf8.WriteString(u"C");
    EXPECT_EQ(utf8.DataString(), u"Café ok");
}
