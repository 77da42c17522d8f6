/*
 * Turns win32 picture handles, TColor values and font settings into what Qt draws with, and back.
 * TBitmap and TIcon own the handle they are given and, at that moment, take a QImage from it
 * through ImageOf. TFont works in two modes: standing alone it keeps its own QFont and colour,
 * bound it reads and writes those of a widget. The font setters change a copy from ToQt and hand
 * it to setFont, which stores it and fires OnChange.
 */
#include "vcl/Graphics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <cmath>

namespace vcl {

namespace {

// Screen pixels per point, as the VCL's 96 dots per inch give them.
constexpr double pixelsPerPoint = 96.0 / 72.0;

QString toQString(const UnicodeString& value) { return QString::fromUtf16(value.c_str(), value.Length()); }

// The picture of a 32-bit bitmap, whose rows run bottom-up; an empty image
// for anything else.
QImage ImageOf(win32::HBITMAP bitmap)
{
    win32::BITMAP info{};
    if (!bitmap || !win32::GetObjectW(bitmap, sizeof info, &info) || info.bmBitsPixel != 32)
        return QImage();
    // This image borrows the bitmap's memory without copying it. The flip reads it into a new
    // top-down image, which is why TIcon can delete its colour bitmap straight after the call.
    const QImage bottomUp(static_cast<const uchar*>(info.bmBits), info.bmWidth, info.bmHeight, info.bmWidthBytes,
                          QImage::Format_ARGB32);
    return bottomUp.mirrored(false, true);
}

} // namespace

QColor ColorToQt(TColor color)
{
    if (color & clSystemColor) {
        QPalette palette = QApplication::palette();
        switch (color) {
        case clWindow:
            return palette.color(QPalette::Base);
        case clWindowText:
            return palette.color(QPalette::WindowText);
        case clHighlight:
            return palette.color(QPalette::Highlight);
        case clHighlightText:
            return palette.color(QPalette::HighlightedText);
        default:
            // System colours without a case of their own get the button face colour.
            return palette.color(QPalette::Button);
        }
    }
    // Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// Drops alpha, and a system colour that went through ColorToQt comes back as the plain RGB it had
// in the palette.
TColor ColorFromQt(const QColor& color)
{
    return TColor(color.red()) | TColor(color.green()) << 8 | TColor(color.blue()) << 16;
}

TBitmap::~TBitmap() { SetHandle(nullptr); }

void TBitmap::SetHandle(win32::HBITMAP value)
{
    // Without this test, setting the current handle again would delete the bitmap that is about to
    // be kept.
    if (value == handle_)
        return;
    if (handle_)
        win32::DeleteObject(handle_);
    handle_ = value;
    image_ = ImageOf(value);
}

TColor TBitmap::TransparentColor() const
{
    if (transparentColor_ != clDefault || image_.isNull())
        return transparentColor_;
    // The image is already top-down, so its last row holds the bottom left pixel, which decides
    // the transparent colour while none is set.
    return ColorFromQt(image_.pixelColor(0, image_.height() - 1));
}

RTL_IMPLEMENT_CLASS(TBitmap, "Graphics")

TIcon::~TIcon() { SetHandle(nullptr); }

void TIcon::SetHandle(win32::HICON value)
{
    if (value == handle_)
        return;
    if (handle_)
        win32::DestroyIcon(handle_);
    handle_ = value;
    // Cleared first, so that a null handle or a failing GetIconInfo leaves no picture of the
    // former icon.
    image_ = QImage();
    win32::ICONINFO info{};
    if (value && win32::GetIconInfo(value, &info)) {
        image_ = ImageOf(info.hbmColor);
        // GetIconInfo creates both bitmaps for its caller, who has to delete them.
        win32::DeleteObject(info.hbmColor);
        win32::DeleteObject(info.hbmMask);
    }
}

RTL_IMPLEMENT_CLASS(TIcon, "Graphics")

TFont::TFont() : font_(QApplication::font()) {}

TFont::TFont(QWidget* widget) : widget_(widget), bound_(true) {}

// With a bound font whose widget is null the new font is dropped, yet OnChange still fires.
void TFont::setFont(const QFont& font)
{
    if (bound_) {
        if (widget_)
            widget_->setFont(font);
    } else {
        font_ = font;
    }
    if (OnChange)
        OnChange(this);
}

QFont TFont::ToQt() const
{
    if (bound_)
        return widget_ ? widget_->font() : QFont();
    return font_;
}

UnicodeString TFont::Name() const
{
    QString family = ToQt().family();
    return UnicodeString(std::u16string(reinterpret_cast<const char16_t*>(family.utf16()), size_t(family.size())));
}

void TFont::SetName(const UnicodeString& value)
{
    QFont font = ToQt();
    font.setFamily(toQString(value));
    setFont(font);
}

int TFont::Size() const
{
    QFont font = ToQt();
    if (font.pointSizeF() > 0)
        return int(std::lround(font.pointSizeF()));
    // A QFont sized in pixels reports a point size of -1, so the points come from the pixels: 16 /
    // (96 / 72) = 12.
    return int(std::lround(font.pixelSize() / pixelsPerPoint));
}

void TFont::SetSize(int value)
{
    if (value <= 0)
        return;
    QFont font = ToQt();
    font.setPointSize(value);
    setFont(font);
}

int TFont::Height() const
{
    QFont font = ToQt();
    if (font.pixelSize() > 0)
        return -font.pixelSize();
    // Negative as a character height: 9 points give 9 * 96 / 72 = 12 pixels, hence -12.
    return -int(std::lround(font.pointSizeF() * pixelsPerPoint));
}

// A negative value is the character height itself, a positive one the line height: -16 sets 16
// pixels, 16 sets 14, which Height then reports as -14. Zero changes nothing.
void TFont::SetHeight(int value)
{
    if (value == 0)
        return;
    QFont font = ToQt();
    // A line is about an eighth taller than its characters.
    font.setPixelSize(value < 0 ? -value : std::max(1, int(std::lround(value * 0.875))));
    setFont(font);
}

TFontStyles TFont::Style() const
{
    QFont font = ToQt();
    TFontStyles style;
    if (font.bold())
        style << fsBold;
    if (font.italic())
        style << fsItalic;
    if (font.underline())
        style << fsUnderline;
    if (font.strikeOut())
        style << fsStrikeOut;
    return style;
}

void TFont::SetStyle(TFontStyles value)
{
    QFont font = ToQt();
    font.setBold(value.Contains(fsBold));
    font.setItalic(value.Contains(fsItalic));
    font.setUnderline(value.Contains(fsUnderline));
    font.setStrikeOut(value.Contains(fsStrikeOut));
    setFont(font);
}

TColor TFont::Color() const
{
    if (!bound_)
        return color_;
    return widget_ ? ColorFromQt(widget_->palette().color(QPalette::WindowText)) : clBlack;
}

void TFont::SetColor(TColor value)
{
    if (bound_ && widget_) {
        QPalette palette = widget_->palette();
        QColor colour = ColorToQt(value);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, colour);
        widget_->setPalette(palette);
    } else {
        color_ = value;
    }
    if (OnChange)
        OnChange(this);
}

void TFont::Assign(rtl::TPersistent* Source)
{
    auto* other = dynamic_cast<TFont*>(Source);
    if (!other) {
        rtl::TPersistent::Assign(Source);
        return;
    }
    // Read before setFont, whose OnChange handler runs while this font still has its old colour;
    // SetColor then fires OnChange a second time.
    TColor colour = other->Color();
    setFont(other->ToQt());
    SetColor(colour);
}

// The height of one line in the current font, whatever the text holds, line breaks included.
int TCanvas::TextHeight(const UnicodeString&) const { return QFontMetrics(font_->ToQt()).height(); }

int TCanvas::TextWidth(const UnicodeString& Text) const
{
    return QFontMetrics(font_->ToQt()).horizontalAdvance(toQString(Text));
}

RTL_IMPLEMENT_CLASS(TCanvas, "Graphics")

RTL_PUBLISHED(TFont, "Graphics")
{
    p.Property("Name", &TFont::Name, &TFont::SetName);
    // Size and Height write the same QFont size, so whichever is set last wins.
    p.Property("Size", &TFont::Size, &TFont::SetSize);
    p.Property("Height", &TFont::Height, &TFont::SetHeight);
    p.Property("Style", &TFont::Style, &TFont::SetStyle);
    p.Property("Color", &TFont::Color, &TFont::SetColor);
}

} // namespace vcl
