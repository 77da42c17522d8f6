/*
 * Runs the library and resource loaders against small real modules whose paths are registered
 * under a module name before each test and replaced by an empty path afterwards. A loader holds at
 * most one library; functions, string blocks, raw data, bitmaps, icons and accelerator tables are
 * then fetched through it. The visual classes are replaced by small fakes that own their handles
 * and count live objects, so ownership can be checked. The last tests change the DLL search path,
 * which is process-wide state and is therefore reset again.
 */
#include "foundation/Krulibutils.h"

#include "foundation/kruBasicStreams.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/StringList.h"
#include "win32/Modules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

const UnicodeString kModule = u"KruTestModule.dll";
// 21 bytes, stored in the test module under both the number 7 and the name "settings"; the size
// checks below depend on this text matching the module.
const std::string kBlob = "KRUAF resource bytes\n";

// Registers the module path per test, so a loader can find the module by its bare name.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { win32::SetModulePath(kModule.view(), RINGSIFT_TEST_MODULE); }
    void TearDown() override { win32::SetModulePath(kModule.view(), ""); }
};

// Copies the list into plain UTF-8 strings, so a whole list is compared at once and a mismatch
// prints readable text.
std::vector<std::string> Lines(rtl::TStrings& list)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i].ToUtf8());
    return lines;
}

} // namespace

TEST_F(LoaderTest, LoadsBindsAndReleases)
{
    TKRUDLLLoader loader(kModule, true);
    ASSERT_TRUE(loader.GetIsLoaded());
    EXPECT_EQ(loader.LibraryName, kModule);

    int (*answer)() = nullptr;
    EXPECT_TRUE(loader.LoadFunction("kru_test_answer", &answer));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // The untyped form must yield the same address as the typed one.
    EXPECT_EQ(loader.LoadFunction(rtl::AnsiString("kru_test_answer")), reinterpret_cast<void*>(answer));

    // A null target stores nothing, even for a name that exists.
    EXPECT_FALSE(loader.LoadFunction<int (*)()>("kru_test_answer", nullptr));
    EXPECT_FALSE(loader.LoadFunction("no_such_entry", &answer));
    // The failed lookup overwrites the earlier good address with null, so a caller cannot go on
    // using a stale pointer.
    EXPECT_EQ(answer, nullptr);

    EXPECT_TRUE(loader.UnloadLibrary());
    EXPECT_FALSE(loader.GetIsLoaded());
    EXPECT_TRUE(loader.LibraryName.IsEmpty());
    // Asking an empty loader for a function gives null and does not raise.
    EXPECT_EQ(loader.LoadFunction("kru_test_answer"), nullptr);
}

TEST_F(LoaderTest, MissingLibraryGivesAnEmptyLoader)
{
    // The second name points to a parent folder; its base name is registered, yet the whole name
    // must not match.
    for (const UnicodeString& name : {UnicodeString(u"NoSuchLibrary.dll"), UnicodeString(u"../KruTestModule.dll")}) {
        TKRUDLLLoader loader(name, false);
        EXPECT_FALSE(loader.GetIsLoaded());
        // The name is kept even though loading failed, and only UnloadLibrary clears it.
        EXPECT_EQ(loader.LibraryName, name);
        EXPECT_TRUE(loader.UnloadLibrary());
        EXPECT_TRUE(loader.LibraryName.IsEmpty());
    }
}

TEST_F(LoaderTest, LoadingAgainReleasesTheHeldLibrary)
{
    TKRUDLLLoader loader(kModule, false);
    ASSERT_TRUE(loader.GetIsLoaded());
    // Proves the module is really loaded beforehand, otherwise the null check after the failed
    // load would show nothing.
    ASSERT_NE(win32::GetModuleHandleW(kModule.c_str()), nullptr);
    EXPECT_FALSE(loader.LoadLibraryW(u"NoSuchLibrary.dll", false));
    // The only reference was the loader's: the module is gone.
    EXPECT_EQ(win32::GetModuleHandleW(kModule.c_str()), nullptr);
    EXPECT_EQ(loader.LibraryName, UnicodeString(u"NoSuchLibrary.dll"));
    EXPECT_TRUE(loader.LoadLibraryW(kModule, false));
}

TEST_F(LoaderTest, StringBlocksOfSixteen)
{
    TKRUResourceLoader loader(kModule);
    ASSERT_TRUE(loader.GetIsLoaded());
    rtl::TStringList strings;
    strings.Add(u"old");
    // Entries 0 and 5 of block 1 are set, the other fourteen are empty.
    ASSERT_TRUE(loader.LoadStrings(1, &strings));
    // The earlier entry "old" is gone: a successful load replaces the list, and empty strings of
    // the block are skipped.
    EXPECT_EQ(Lines(strings), (std::vector<std::string>{"Zero", "Five"}));
    ASSERT_TRUE(loader.LoadStrings(2, &strings));
    EXPECT_EQ(Lines(strings), (std::vector<std::string>{"End of block two"}));
    // A missing block leaves the list as it was.
    EXPECT_FALSE(loader.LoadStrings(9, &strings));
    EXPECT_EQ(Lines(strings), (std::vector<std::string>{"End of block two"}));
}

TEST_F(LoaderTest, ResourceDataIntoArraysBuffersAndStreams)
{
    TKRUResourceLoader loader(kModule);
    TKRUByteArray bytes;
    ASSERT_TRUE(loader.LoadResourceData(rtvRCData, 7, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kBlob);
    ASSERT_TRUE(loader.LoadResourceData(rtvRCData, u"settings", &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kBlob);
    // A missing resource is reported by the return value, not by an exception.
    EXPECT_FALSE(loader.LoadResourceData(rtvRCData, 99, &bytes));

    // Buffer: the size first, then a buffer of that capacity; a smaller one
    // is refused with the size needed.
    std::uint32_t size = 0;
    ASSERT_TRUE(loader.LoadResourceData(rtvRCData, 7, nullptr, &size));
    EXPECT_EQ(size, kBlob.size());
    std::string buffer(kBlob.size(), '\0');
    // On input the size is the capacity of the buffer, on output the size of the resource. With 4
    // given and 21 needed, the call fails, sets 21 and writes nothing, as the untouched zero bytes
    // show.
    size = 4;
    EXPECT_FALSE(loader.LoadResourceData(rtvRCData, 7, buffer.data(), &size));
    EXPECT_EQ(size, kBlob.size());
    EXPECT_EQ(buffer, std::string(kBlob.size(), '\0'));
    // Works without setting the size again, because the refused call has already stored the 21 it
    // needs.
    ASSERT_TRUE(loader.LoadResourceData(rtvRCData, 7, buffer.data(), &size));
    EXPECT_EQ(buffer, kBlob);
    // Without a size the capacity is unknown, so nothing can be copied.
    EXPECT_FALSE(loader.LoadResourceData(rtvRCData, 7, buffer.data(), nullptr));

    // A resource of size 0: the array forms say false, the buffer forms true.
    EXPECT_FALSE(loader.LoadResourceData(rtvRCData, 8, &bytes));
    size = 77;
    EXPECT_TRUE(loader.LoadResourceData(rtvRCData, 8, nullptr, &size));
    EXPECT_EQ(size, 0u);
    // The size is 0 from the call before, which is enough capacity for an empty resource.
    EXPECT_TRUE(loader.LoadResourceData(rtvRCData, 8, buffer.data(), &size));

    // Streams: replaced unless keep, else written at the position.
    rtl::TMemoryStream stream;
    stream.WriteBuffer("head", 4);
    ASSERT_TRUE(loader.LoadResourceData(rtvRCData, 7, &stream, true));
    // 4 bytes of "head" plus 21 of the resource: the position stood at the end, so the data was
    // added there.
    EXPECT_EQ(stream.Size(), std::int64_t(4 + kBlob.size()));
    ASSERT_TRUE(loader.LoadResourceData(rtvRCData, 7, &stream, false));
    // Without keep the old 25 bytes are dropped first, leaving only the 21 new ones.
    EXPECT_EQ(stream.Size(), std::int64_t(kBlob.size()));
    std::string content(kBlob.size(), '\0');
    stream.SetPosition(0);
    stream.ReadBuffer(content.data(), int(content.size()));
    EXPECT_EQ(content, kBlob);
    // Emptied even when the resource is missing.
    EXPECT_FALSE(loader.LoadResourceData(rtvRCData, 99, &stream, false));
    EXPECT_EQ(stream.Size(), 0);
}

namespace {

// Stand-ins for the visual classes the image functions are written for.
class FakeBitmap {
public:
    FakeBitmap() { ++Live; }
    // Frees the handle and lowers the live count, which lets a test see whether a bitmap made
    // inside a template function was destroyed.
    ~FakeBitmap()
    {
        win32::DeleteObject(handle_);
        --Live;
    }
    win32::HBITMAP Handle() const { return handle_; }
    // Takes over the new handle and frees the old one, so a caller must not delete a handle it has
    // passed in.
    void SetHandle(win32::HBITMAP handle)
    {
        win32::DeleteObject(handle_);
        handle_ = handle;
    }
    void SetTransparentColor(std::uint32_t colour) { Transparent = colour; }

    std::uint32_t Transparent = 0;
    static inline int Live = 0;

private:
    win32::HBITMAP handle_ = nullptr;
};

struct FakeImageList {
    // Takes what it needs from the bitmap, which the caller frees.
    int AddMasked(FakeBitmap* bitmap, std::uint32_t transparent)
    {
        win32::BITMAP info{};
        win32::GetObjectW(bitmap->Handle(), sizeof info, &info);
        Added.push_back({info.bmWidth, bitmap->Transparent, transparent});
        // The first image gets 1 + 9 = 10, a value that cannot be confused with a plain count,
        // with 0 or with the failure value -1.
        return int(Added.size()) + 9;
    }
    struct Image {
        int width;
        std::uint32_t bitmapTransparent, listTransparent;
    };
    std::vector<Image> Added;
};

// Owns its icon handle in the same way as the bitmap fake: replaced or destroyed, the old handle
// is freed.
class FakeIcon {
public:
    ~FakeIcon() { win32::DestroyIcon(handle_); }
    win32::HICON Handle() const { return handle_; }
    void SetHandle(win32::HICON handle)
    {
        win32::DestroyIcon(handle_);
        handle_ = handle;
    }

private:
    win32::HICON handle_ = nullptr;
};

} // namespace

TEST(ImageResources, BitmapsIconsAndAcceleratorsThroughTheLoader)
{
    win32::SetModulePath(u"KruGdiModule.dll", RINGSIFT_GDI_MODULE);
    {
        // Lives in an inner block, so the loader is gone before the module path is taken away
        // below.
        const TKRUResourceLoader loader(u"KruGdiModule.dll");
        ASSERT_TRUE(loader.GetIsLoaded());

        FakeBitmap bitmap;
        EXPECT_TRUE(loader.LoadBitmapW(u"STRIPE", &bitmap));
        EXPECT_NE(bitmap.Handle(), nullptr);
        EXPECT_FALSE(loader.LoadBitmapW(u"MISSING", &bitmap));
        // The failed load has replaced the good handle with null, so the old picture is not
        // mistaken for the new one.
        EXPECT_EQ(bitmap.Handle(), nullptr);

        // The list's index comes back; the bitmap is freed either way.
        FakeImageList list;
        const std::uint32_t fuchsia = 0xFF00FF;
        EXPECT_EQ(loader.AddBitmapToImageList(u"MASKED", &list, fuchsia), 10);
        ASSERT_EQ(list.Added.size(), 1u);
        EXPECT_EQ(list.Added[0].width, 16);
        EXPECT_EQ(list.Added[0].bitmapTransparent, fuchsia);
        EXPECT_EQ(list.Added[0].listTransparent, fuchsia);
        // A bitmap that cannot be loaded must not reach the list, whose count stays at 1.
        EXPECT_EQ(loader.AddBitmapToImageList(u"BROKEN", &list, fuchsia), -1);
        EXPECT_EQ(list.Added.size(), 1u);
        // The one left is the local bitmap above; both temporary ones, from the good and the
        // failed call, are gone.
        EXPECT_EQ(FakeBitmap::Live, 1);

        FakeIcon icon;
        EXPECT_TRUE(loader.LoadIconW(u"FACE", &icon));
        EXPECT_FALSE(loader.LoadIconW(u"STRIPE", &icon)); // a bitmap, not an icon group
        EXPECT_EQ(icon.Handle(), nullptr);

        win32::HACCEL table = nullptr;
        EXPECT_TRUE(loader.LoadAcceleratorsW(u"MAIN", &table));
        // With a null target the call copies nothing and returns the number of entries.
        EXPECT_EQ(win32::CopyAcceleratorTableW(table, nullptr, 0), 3);
        win32::DestroyAcceleratorTable(table);
        // The free function with a null module, in contrast to the member call above; on failure
        // the table is set to null as well.
        EXPECT_FALSE(LoadAcceleratorsW(u"MISSING", &table, nullptr));
        EXPECT_EQ(table, nullptr);
    }
    win32::SetModulePath(u"KruGdiModule.dll", "");
}

TEST(DLLSearchPath, SetRemoveAndReset)
{
    // An empty folder is refused with an exception, whereas a folder that cannot be used merely
    // gives false.
    EXPECT_THROW(AddToDLLSearchPath(UnicodeString()), EKRUException);
    const UnicodeString temp(std::filesystem::temp_directory_path().string().c_str());
    EXPECT_TRUE(AddToDLLSearchPath(temp));
    EXPECT_TRUE(ResetDLLSearchPath());

    // Removing a folder must leave the current directory as it was, both after a failure and after
    // a success.
    const std::filesystem::path before = std::filesystem::current_path();
    EXPECT_FALSE(RemoveFromDLLSearchPath(u"/no/such/folder"));
    EXPECT_TRUE(RemoveFromDLLSearchPath(temp));
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(DLLSearchPath, MissingKernel32GivesFalse)
{
    // Points the name at a file that does not exist, so the functions needed from it cannot be
    // found.
    win32::SetModulePath(u"Kernel32.dll", "/nonexistent/libkernel32.so");
    EXPECT_FALSE(ResetDLLSearchPath());
    EXPECT_FALSE(AddToDLLSearchPath(u"/tmp"));
    // Puts the working path back for the tests that follow; the last check confirms that it is in
    // force.
    win32::SetModulePath(u"Kernel32.dll", std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/libkernel32.so");
    EXPECT_TRUE(ResetDLLSearchPath());
}
