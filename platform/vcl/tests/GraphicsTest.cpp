// Colours and fonts reach the widgets; children take their parent's font.
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include "rtl/TypInfo.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <memory>

using namespace vcl;

// The low byte of a TColor is red, the next green and the third blue, so 0x123456 must give red
// 0x56, green 0x34 and blue 0x12.
TEST(Graphics, ColoursAreBlueGreenRedWithSystemColoursFromThePalette)
{
    const struct {
        TColor colour;
        QColor qt;
    } cases[] = {
        {clRed, QColor(255, 0, 0)},
        {clNavy, QColor(0, 0, 128)},
        {clMoneyGreen, QColor(192, 220, 192)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
        {clBtnFace, QApplication::palette().color(QPalette::Button)},
        {clWindow, QApplication::palette().color(QPalette::Base)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToQt(c.colour), c.qt) << std::hex << c.colour;
        // Only plain colours are turned back: a QColor holds the palette's red, green and blue and
        // no sign of the system colour they came from.
        if (!(c.colour & clSystemColor)) {
            EXPECT_EQ(ColorFromQt(c.qt), c.colour);
        }
    }
}

TEST(Graphics, AControlsFontIsItsWidgetsAndPassesToItsChildren)
{
    // The form owns the controls made with it, while SetParent decides where a font comes from:
    // label sits in the panel, other directly on the form as the counter-case.
    auto form = std::make_unique<TForm>(nullptr);
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    auto* label = new TLabel(form.get());
    label->SetParent(panel);
    auto* other = new TLabel(form.get());
    other->SetParent(form.get());

    // The splash window's product name: bold 16-pixel Tahoma.
    panel->Font()->SetName(u"Tahoma");
    // A negative height is the character height in pixels, so -16 must reach the widget as a pixel
    // size of 16.
    panel->Font()->SetHeight(-16);
    panel->Font()->SetStyle(TFontStyles() << fsBold);
    EXPECT_TRUE(panel->Widget()->font().bold());
    EXPECT_EQ(panel->Widget()->font().pixelSize(), 16);
    EXPECT_EQ(panel->Font()->Height(), -16);
    EXPECT_EQ(panel->Font()->Name(), u"Tahoma");
    // The label has set nothing itself, so bold and -16 can only have come from the panel; other,
    // outside the panel, stays plain.
    EXPECT_TRUE(label->Font()->Style().Contains(fsBold));
    EXPECT_EQ(label->Font()->Height(), -16);
    EXPECT_FALSE(other->Font()->Style().Contains(fsBold));

    // A font of the child's own wins over the parent's.
    label->Font()->SetStyle(TFontStyles());
    label->Font()->SetColor(clRed);
    EXPECT_FALSE(label->Widget()->font().bold());
    EXPECT_EQ(label->Font()->Color(), clRed);

    // 8-point, assigned from a font of its own, and by name.
    TFont font;
    // Size counts points where Height counts pixels. QFont::pointSize gives -1 for a font set in
    // pixels, so reading 8 back also shows which unit reached the widget.
    font.SetSize(8);
    font.SetColor(clNavy);
    other->SetFont(&font);
    EXPECT_EQ(other->Widget()->font().pointSize(), 8);
    EXPECT_EQ(other->Font()->Size(), 8);
    EXPECT_EQ(other->Font()->Color(), clNavy);
    // Setting the property by name must do what the setter does, including the update of the
    // widget.
    rtl::SetPropValue(other->Font(), u"Size", rtl::Variant(12));
    EXPECT_EQ(other->Widget()->font().pointSize(), 12);
}

TEST(Graphics, AControlsColourKeepsTheSystemColourItWasGiven)
{
    auto form = std::make_unique<TForm>(nullptr);
    auto* memo = new TMemo(form.get());
    memo->SetParent(form.get());
    // No colour has been set yet, so the memo reports the one its widget paints its background
    // with.
    EXPECT_EQ(memo->Color(), ColorFromQt(memo->Widget()->palette().color(QPalette::Base)));

    memo->SetColor(clBtnFace);
    EXPECT_EQ(memo->Color(), clBtnFace);
    // Two palette roles meet here: the memo paints its background from Base, while clBtnFace
    // stands for the application's Button colour.
    EXPECT_EQ(memo->Widget()->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    rtl::SetPropValue(memo, u"Color", rtl::Variant(int(clMoneyGreen)));
    EXPECT_EQ(memo->Widget()->palette().color(QPalette::Base), QColor(192, 220, 192));
}

TEST(Graphics, ALabelsCanvasMeasuresInTheLabelsFont)
{
    auto form = std::make_unique<TForm>(nullptr);
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    // The canvas is fetched once, before the font changes, so the later measurements through the
    // same pointer must follow the label's new font.
    TCanvas* canvas = label->Canvas();
    const int height = canvas->TextHeight(u"Closing in 5 secs");
    EXPECT_EQ(height, QFontMetrics(label->Widget()->font()).height());
    const int width = canvas->TextWidth(u"Closing in 5 secs");
    label->Font()->SetHeight(-40);
    // Exact sizes depend on the installed fonts, so only growth is compared.
    EXPECT_GT(canvas->TextHeight(u"Closing in 5 secs"), height);
    EXPECT_GT(canvas->TextWidth(u"Closing in 5 secs"), width);
}
