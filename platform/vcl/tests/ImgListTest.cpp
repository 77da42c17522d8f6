// Bitmaps and icons from a module's resources, through the framework's
// resource functions, into the visual classes and an image list.
#include "vcl/Graphics.h"
#include "vcl/ImgList.h"

#include "foundation/Krulibutils.h"
#include "win32/Modules.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

class ImageResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        win32::SetModulePath(u"VclGdiModule.dll", RINGSIFT_GDI_MODULE);
        loader_ = std::make_unique<Nkruaf::TKRUResourceLoader>(u"VclGdiModule.dll");
        ASSERT_TRUE(loader_->GetIsLoaded());
    }
    void TearDown() override
    {
        loader_.reset();
        win32::SetModulePath(u"VclGdiModule.dll", "");
    }

    std::unique_ptr<Nkruaf::TKRUResourceLoader> loader_;
};

} // namespace

TEST_F(ImageResources, BitmapShowsTopRowFirst)
{
    TBitmap bitmap;
    ASSERT_TRUE(loader_->LoadBitmapW(u"STRIPE", &bitmap));
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 2);
    // Top row white, black, red; bottom row red, green, blue.
    EXPECT_EQ(bitmap.ToQt().pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(bitmap.ToQt().pixel(2, 0), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.ToQt().pixel(2, 1), qRgb(0, 0, 255));
    // Not chosen: the bottom-left pixel's.
    EXPECT_EQ(bitmap.TransparentColor(), clRed);

    EXPECT_FALSE(loader_->LoadBitmapW(u"MISSING", &bitmap));
    EXPECT_EQ(bitmap.Width(), 0);
}

TEST_F(ImageResources, ImageListMasksTheTransparentColour)
{
    TImageList list(nullptr);
    ASSERT_EQ(loader_->AddBitmapToImageList(u"MASKED", &list, clFuchsia), 0);
    EXPECT_EQ(loader_->AddBitmapToImageList(u"MISSING", &list, clFuchsia), -1);
    ASSERT_EQ(list.Count(), 1);
    const QImage image = list.Icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(3, 8)), 0);
    EXPECT_EQ(image.pixel(4, 4), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(11, 11), qRgb(0, 0, 255));
}

TEST_F(ImageResources, IconKeepsItsTransparency)
{
    TIcon icon;
    ASSERT_TRUE(loader_->LoadIconW(u"SMALL", &icon));
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_EQ(qAlpha(icon.ToQt().pixel(0, 0)), 0);
    EXPECT_EQ(icon.ToQt().pixel(15, 0), qRgb(255, 0, 0));
    const win32::HICON first = icon.Handle();
    ASSERT_TRUE(loader_->LoadIconW(u"FACE", &icon));
    // The icon released the handle it held.
    EXPECT_FALSE(win32::DestroyIcon(first));
    EXPECT_EQ(icon.Width(), 32);
}
