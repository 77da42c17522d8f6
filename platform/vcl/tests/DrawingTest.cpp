// The program's own artwork drawn from shapes, and the links controls hand
// to the desktop reaching the program's handler.
#include "vcl/DesktopLinks.h"
#include "vcl/Drawing.h"

#include <QDesktopServices>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

using namespace vcl;

// Checks two ways out of the library: shapes drawn into a picture, read back pixel by pixel, and
// links opened through Qt's desktop services, collected by a handler. The link test replaces its
// handler once and removes it at the end, because the route outlives the test while the list its
// handlers write to does not.
TEST(ShapeDrawing, DrawsShapesInTheirColoursOnATransparentGround)
{
    TShapeDrawing drawing(40, 20);
    drawing.FillEllipse(0, 0, 20, 20, clRed);
    drawing.OutlineEllipse(20, 0, 20, 20, clBlue, 4);
    // Drawn after the disc and covering 8 to 12 both ways, so it hides the red at (10, 10) but not
    // at (4, 10).
    drawing.FillRoundRect(8, 8, 4, 4, 1, clLime);
    TPicture picture;
    drawing.AssignTo(&picture);
    ASSERT_EQ(picture.Width(), 40);
    ASSERT_EQ(picture.Height(), 20);

    const QImage image = picture.Graphic().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "corner outside the disc";
    EXPECT_EQ(image.pixel(4, 10), qRgb(255, 0, 0)) << "inside the disc";
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 255, 0)) << "the rectangle over it";
    // The ring's box runs from 20 to 40, so (30, 10) is its centre and (30, 1) lies on its top
    // edge.
    EXPECT_EQ(qAlpha(image.pixel(30, 10)), 0) << "an outline leaves its middle empty";
    EXPECT_EQ(image.pixel(30, 1), qRgb(0, 0, 255)) << "on the outline";
}

TEST(DesktopLinks, WebAndMailLinksReachTheHandler)
{
    std::vector<UnicodeString> opened;
    RouteDesktopLinks([&](const UnicodeString& url) { opened.push_back(url); });
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("https://example.com/a?b=1"))));
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:someone@example.com"))));
    // A new handler replaces the old one: the next link appears once, with the prefix.
    RouteDesktopLinks([&](const UnicodeString& url) { opened.push_back(UnicodeString(u"second ") + url); });
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://example.com")));
    // With no handler set, the link opened next must not reach the list.
    RouteDesktopLinks(nullptr);
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://example.com/dropped")));
    EXPECT_EQ(opened, (std::vector<UnicodeString>{u"https://example.com/a?b=1", u"mailto:someone@example.com",
                                                  u"second http://example.com"}));
}
