/*
 * Loads bitmaps, icons and accelerator tables from a real test module and compares what the
 * handles report with known contents. The fixture maps the module name to a file before loading it
 * and frees it after each test. ObjectOf and PixelsOf turn a bitmap handle into a list of pixels,
 * so the tests can compare whole images. The tests also pin down ownership: each kind of handle
 * has its own release call, which succeeds once and then fails.
 */
#include "win32/Gdi.h"

#include "win32/Errors.h"
#include "win32/Modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace win32;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                   kBlack = 0xFF000000;

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path has to be registered first, since LoadLibraryW is given only the bare name.
        SetModulePath(u"GdiModule.dll", RINGSIFT_GDI_MODULE);
        module_ = LoadLibraryW(u"GdiModule.dll");
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        FreeLibrary(module_);
        SetModulePath(u"GdiModule.dll", "");
    }

    HMODULE module_ = nullptr;
};

// A successful call returns the number of bytes written. The structure starts zeroed, so after a
// failure PixelsOf sees a height of 0 and returns an empty list instead of reading through a stray
// pointer.
BITMAP ObjectOf(HBITMAP bitmap)
{
    BITMAP info{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof info, &info), int(sizeof info));
    return info;
}

// The pixels of a 32-bit bitmap, rows bottom-up, as 0xAARRGGBB.
std::vector<uint32_t> PixelsOf(const BITMAP& info)
{
    std::vector<uint32_t> pixels;
    for (int row = 0; row < info.bmHeight; ++row)
        for (int x = 0; x < info.bmWidth; ++x) {
            uint32_t pixel;
            // Rows are stepped by bmWidthBytes and pixels by 4 bytes. Copying the bytes avoids any
            // alignment or aliasing trouble, and on a little-endian machine the stored order blue,
            // green, red, alpha reads as 0xAARRGGBB.
            std::memcpy(&pixel, static_cast<const BYTE*>(info.bmBits) + row * info.bmWidthBytes + x * 4, 4);
            pixels.push_back(pixel);
        }
    return pixels;
}

} // namespace

TEST_F(GdiTest, BitmapsDecodeToOpaqueRowsBottomUp)
{
    struct Case {
        LPCWSTR name;
        int width, height;
        std::vector<uint32_t> pixels;
    };
    // The expected pixels start with the bottom row: for the first image that is red, green, blue,
    // with white, black, red above it. A source stored top-down has to be flipped to give the same
    // layout.
    const Case cases[] = {
        // A palette of 4 bits; rows padded to 4 bytes.
        {u"stripe", 3, 2, {kRed, kGreen, kBlue, kWhite, kBlack, kRed}},
        // 24 bits stored top-down.
        {MAKEINTRESOURCEW(12), 2, 2, {kGreen, kBlue, kWhite, kRed}},
    };
    for (const Case& c : cases) {
        const HBITMAP bitmap = LoadBitmapW(module_, c.name);
        ASSERT_NE(bitmap, nullptr);
        const BITMAP info = ObjectOf(bitmap);
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        EXPECT_EQ(info.bmBitsPixel, 32);
        // At 32 bits a row needs no padding, so a width of 3 gives 12 bytes.
        EXPECT_EQ(info.bmWidthBytes, c.width * 4);
        EXPECT_EQ(PixelsOf(info), c.pixels);
        EXPECT_TRUE(DeleteObject(bitmap));
        // The handle is stale after the first deletion, so the second one must fail with an error
        // and not free the bitmap again.
        EXPECT_FALSE(DeleteObject(bitmap));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST_F(GdiTest, BitmapFailures)
{
    EXPECT_EQ(LoadBitmapW(module_, u"NOPE"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // Rows missing after the colour table.
    EXPECT_EQ(LoadBitmapW(module_, u"BROKEN"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);

    // The other test loads this same resource in lower case, so names are matched without regard
    // to case.
    const HBITMAP bitmap = LoadBitmapW(module_, u"STRIPE");
    ASSERT_NE(bitmap, nullptr);
    // Without a buffer the call reports the size it needs.
    EXPECT_EQ(GetObjectW(bitmap, 0, nullptr), int(sizeof(BITMAP)));
    BITMAP info;
    // A buffer one byte short is refused outright, not filled in part.
    EXPECT_EQ(GetObjectW(bitmap, sizeof info - 1, &info), 0);
    EXPECT_EQ(GetObjectW(nullptr, sizeof info, &info), 0);
    DeleteObject(bitmap);
}

TEST_F(GdiTest, IconsTakeTransparencyFromMaskOrAlpha)
{
    const HICON small = LoadIconW(module_, u"SMALL");
    ASSERT_NE(small, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(small, &info));
    EXPECT_TRUE(info.fIcon);
    const BITMAP color = ObjectOf(info.hbmColor);
    ASSERT_EQ(color.bmWidth, 16);
    ASSERT_EQ(color.bmHeight, 16);
    const std::vector<uint32_t> pixels = PixelsOf(color);
    // The first eight pixels of the bottom row are masked out: their alpha is 0 but their red is
    // kept. The other eight are opaque.
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[size_t(x)], x < 8 ? 0x00FF0000u : kRed) << x;
    const BITMAP mask = ObjectOf(info.hbmMask);
    EXPECT_EQ(mask.bmBitsPixel, 1);
    // Sixteen pixels at one bit each take 2 bytes, padded to the 4-byte row boundary.
    EXPECT_EQ(mask.bmWidthBytes, 4);
    // A set bit means transparent, so 0xFF covers the same eight pixels as above.
    EXPECT_EQ(static_cast<const BYTE*>(mask.bmBits)[0], 0xFF);
    // GetIconInfo gives the caller two bitmaps to delete. The icon does not depend on them, as it
    // can still be destroyed afterwards.
    EXPECT_TRUE(DeleteObject(info.hbmColor));
    EXPECT_TRUE(DeleteObject(info.hbmMask));
    // An icon is not a GDI object.
    EXPECT_FALSE(DeleteObject(small));
    EXPECT_TRUE(DestroyIcon(small));
    EXPECT_FALSE(DestroyIcon(small));

    // The 32x32 image is chosen though the 16x16 one comes first; its own
    // alpha is kept.
    const HICON face = LoadIconW(module_, u"FACE");
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(GetIconInfo(face, &info));
    const BITMAP big = ObjectOf(info.hbmColor);
    EXPECT_EQ(big.bmWidth, 32);
    // An alpha of 0x80 is about half, 128 of 255, and it must come through without being forced to
    // 0 or 0xFF by the mask.
    EXPECT_EQ(PixelsOf(big)[0], 0x80008000u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(face);

    EXPECT_EQ(LoadIconW(module_, u"MISSING"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(GdiTest, AcceleratorTables)
{
    const HACCEL table = LoadAcceleratorsW(module_, u"MAIN");
    ASSERT_NE(table, nullptr);
    // Without a buffer the call returns the number of entries.
    ASSERT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 3);
    // Zeroed so that the third entry can show that a copy limited to two did not touch it.
    ACCEL entries[3]{};
    // Only as many as the buffer holds.
    EXPECT_EQ(CopyAcceleratorTableW(table, entries, 2), 2);
    EXPECT_EQ(entries[2].cmd, 0);
    EXPECT_EQ(CopyAcceleratorTableW(table, entries, 3), 3);
    struct Expected {
        BYTE fVirt;
        WORD key, cmd;
    };
    // Covers a plain character entry, a virtual key with a modifier, and a character with two
    // flags. The flags are compared exactly, so a stray extra bit fails the test.
    const Expected expected[] = {{0, 14, 101}, {FVIRTKEY | FCONTROL, 0x74, 102}, {FALT | FNOINVERT, 'a', 103}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].fVirt, expected[i].fVirt);
        EXPECT_EQ(entries[i].key, expected[i].key);
        EXPECT_EQ(entries[i].cmd, expected[i].cmd);
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(DestroyAcceleratorTable(table));

    const HACCEL numbered = LoadAcceleratorsW(module_, MAKEINTRESOURCEW(2));
    ASSERT_NE(numbered, nullptr);
    // There is room for three, but the count returned is that of the table. Only entry 0 is fresh
    // now; the others still hold the previous table.
    EXPECT_EQ(CopyAcceleratorTableW(numbered, entries, 3), 1);
    EXPECT_EQ(entries[0].fVirt, FVIRTKEY);
    EXPECT_EQ(entries[0].key, 0x2E);
    DestroyAcceleratorTable(numbered);

    EXPECT_EQ(LoadAcceleratorsW(module_, u"MISSING"), nullptr);
}
