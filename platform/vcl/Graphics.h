// Colours, fonts, bitmaps and icons.
//
// A colour is 0x00BBGGRR as the VCL keeps it, or a system colour
// (clBtnFace...) that the platform's palette resolves when it is shown.
// Bitmaps and icons hold the Win32 handle they were given, and own it, and
// show as Qt images.
// A control's font is a view of its widget's font, so children that set
// no font of their own show their parent's, as the VCL's ParentFont does.
#pragma once

#include "rtl/Closure.h"
#include "rtl/Component.h"
#include "rtl/Set.h"
#include "rtl/TypInfo.h"
#include "rtl/UString.h"
#include "win32/Gdi.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace vcl {

using rtl::TNotifyEvent;
using rtl::UnicodeString;

using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
// System colours: the high byte marks them.
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clFuchsia = 0xFF00FF;
// "Not chosen": a bitmap's transparent colour is then its bottom-left pixel.
constexpr TColor clDefault = 0x20000000;

QColor ColorToQt(TColor color);
// Always an RGB colour.
TColor ColorFromQt(const QColor& color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = rtl::Set<TFontStyle, fsBold, fsStrikeOut>;

class TFont : public rtl::TPersistent {
    RTL_CLASS(TFont, rtl::TPersistent)
public:
    // A font of its own, Qt's default at first.
    TFont();
    // The font the widget shows.
    explicit TFont(QWidget* widget);

    UnicodeString Name() const;
    void SetName(const UnicodeString& value);
    // In points.
    int Size() const;
    void SetSize(int value);
    // Negative: the characters' height in pixels ("16-pixel Tahoma" is
    // -16); positive: the line's height.
    int Height() const;
    void SetHeight(int value);
    TFontStyles Style() const;
    void SetStyle(TFontStyles value);
    TColor Color() const;
    void SetColor(TColor value);

    void Assign(rtl::TPersistent* Source) override;
    QFont ToQt() const;

    TNotifyEvent OnChange;

private:
    void setFont(const QFont& font);

    QPointer<QWidget> widget_;
    bool bound_ = false;
    QFont font_;
    TColor color_ = clWindowText;
};

// What a control draws on; here the measures of text in the control's font.
class TCanvas : public rtl::TPersistent {
    RTL_CLASS(TCanvas, rtl::TPersistent)
public:
    // The font is the control's and is not owned.
    explicit TCanvas(TFont* font) : font_(font) {}
    TFont* Font() const { return font_; }
    // In pixels: the height of a line of the font, the width of the text.
    int TextHeight(const UnicodeString& Text) const;
    int TextWidth(const UnicodeString& Text) const;

private:
    TFont* font_;
};

// A bitmap: the Win32 bitmap it owns, and its picture.
class TBitmap : public rtl::TPersistent {
    RTL_CLASS(TBitmap, rtl::TPersistent)
public:
    TBitmap() = default;
    ~TBitmap() override;

    // Null when empty. A new handle (or null) releases the one held.
    win32::HBITMAP Handle() const { return handle_; }
    void SetHandle(win32::HBITMAP value);
    // The colour that image lists and drawing leave out; clDefault gives
    // the bottom-left pixel's.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor value) { transparentColor_ = value; }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    // Opaque, top row first.
    const QImage& ToQt() const { return image_; }

private:
    win32::HBITMAP handle_ = nullptr;
    QImage image_;
    TColor transparentColor_ = clDefault;
};

// An icon: the Win32 icon it owns, and its picture.
class TIcon : public rtl::TPersistent {
    RTL_CLASS(TIcon, rtl::TPersistent)
public:
    TIcon() = default;
    ~TIcon() override;

    // Null when empty. A new handle (or null) releases the one held.
    win32::HICON Handle() const { return handle_; }
    void SetHandle(win32::HICON value);
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    // With its transparency, top row first.
    const QImage& ToQt() const { return image_; }

private:
    win32::HICON handle_ = nullptr;
    QImage image_;
};

} // namespace vcl

RTL_ENUM_TYPEINFO(vcl::TFontStyle, "Graphics", fsBold, fsItalic, fsUnderline, fsStrikeOut)
RTL_SET_TYPEINFO(vcl::TFontStyles, "Graphics")
