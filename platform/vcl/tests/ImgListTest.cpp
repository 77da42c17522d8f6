// Bitmaps and icons from a module's resources, through the Win32 resource
// functions the program's loaders call, into the visual classes and an
// image list.
#include "vcl/Graphics.h"
#include "vcl/ImgList.h"

#include "win32/Gdi.h"
#include "win32/Modules.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

// Loads the resource module before each test and frees it afterwards. The helpers pass a resource
// handle to a visual object and report success by whether that object then holds one.
class ImageResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name must be tied to the built module's path first, as LoadLibraryW is given the
        // name alone.
        win32::SetModulePath(u"VclGdiModule.dll", RINGSIFT_GDI_MODULE);
        module_ = win32::LoadLibraryW(u"VclGdiModule.dll");
        // A failure here skips the test body but not TearDown, which therefore checks module_
        // before freeing it.
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        if (module_)
            win32::FreeLibrary(module_);
        win32::SetModulePath(u"VclGdiModule.dll", "");
    }

    bool LoadBitmapW(const char16_t* name, TBitmap* bitmap) const
    {
        // The handle is set even when loading failed, so a bitmap used before loses its old
        // picture: after STRIPE, three pixels wide, MISSING leaves a width of 0.
        bitmap->SetHandle(win32::LoadBitmapW(module_, name));
        return bitmap->Handle() != nullptr;
    }
    // Gives the index of the new image, 0 for the first, or -1 when the resource cannot be loaded,
    // in which case the list is not touched.
    int AddBitmapToImageList(const char16_t* name, TImageList* list, TColor transparent) const
    {
        TBitmap bitmap;
        bitmap.SetTransparentColor(transparent);
        return LoadBitmapW(name, &bitmap) ? list->AddMasked(&bitmap, transparent) : -1;
    }
    bool LoadIconW(const char16_t* name, TIcon* icon) const
    {
        // The icon takes the handle over and destroys it when another is set.
        icon->SetHandle(win32::LoadIconW(module_, name));
        return icon->Handle() != nullptr;
    }

    win32::HMODULE module_ = nullptr;
};

} // namespace

TEST_F(ImageResources, BitmapShowsTopRowFirst)
{
    TBitmap bitmap;
    ASSERT_TRUE(LoadBitmapW(u"STRIPE", &bitmap));
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 2);
    // Top row white, black, red; bottom row red, green, blue.
    EXPECT_EQ(bitmap.ToQt().pixel(0, 0), qRgb(255, 255, 255));
    // An upside-down copy would swap the rows and give blue at (2, 0) and red at (2, 1).
    EXPECT_EQ(bitmap.ToQt().pixel(2, 0), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.ToQt().pixel(2, 1), qRgb(0, 0, 255));
    // Not chosen: the bottom-left pixel's.
    EXPECT_EQ(bitmap.TransparentColor(), clRed);

    EXPECT_FALSE(LoadBitmapW(u"MISSING", &bitmap));
    EXPECT_EQ(bitmap.Width(), 0);
}

TEST_F(ImageResources, ImageListMasksTheTransparentColour)
{
    TImageList list(nullptr);
    ASSERT_EQ(AddBitmapToImageList(u"MASKED", &list, clFuchsia), 0);
    EXPECT_EQ(AddBitmapToImageList(u"MISSING", &list, clFuchsia), -1);
    // The failed second call must not leave an empty entry behind.
    ASSERT_EQ(list.Count(), 1);
    const QImage image = list.Icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // The points lie on both sides of the mask's edge: x = 3 is transparent, while (4, 4) and (11,
    // 11) are blue. qRgb sets alpha to 255, so those comparisons also prove the pixels opaque.
    EXPECT_EQ(qAlpha(image.pixel(3, 8)), 0);
    EXPECT_EQ(image.pixel(4, 4), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(11, 11), qRgb(0, 0, 255));
}

TEST_F(ImageResources, IconKeepsItsTransparency)
{
    TIcon icon;
    ASSERT_TRUE(LoadIconW(u"SMALL", &icon));
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_EQ(qAlpha(icon.ToQt().pixel(0, 0)), 0);
    EXPECT_EQ(icon.ToQt().pixel(15, 0), qRgb(255, 0, 0));
    // Kept before the second load, because afterwards the icon knows only its new handle.
    const win32::HICON first = icon.Handle();
    ASSERT_TRUE(LoadIconW(u"FACE", &icon));
    // The icon released the handle it held.
    EXPECT_FALSE(win32::DestroyIcon(first));
    EXPECT_EQ(icon.Width(), 32);
}
