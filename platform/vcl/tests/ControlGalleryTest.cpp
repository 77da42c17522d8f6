// A form with the tool bar, category panels, group box, string grid and a
// coloured panel in a big font, saved as a picture into the build folder for
// a look by eye.
#include "vcl/ActnMan.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Grids.h"
#include "vcl/ImgList.h"
#include "vcl/Screenshot.h"
#include "vcl/StdCtrls.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace vcl;

namespace {

// Lays out a form with fixed bounds, shows it and saves it as a PNG in the directory given by
// RINGSIFT_SHOT_DIR. The checks are few: the two category panels stack, the save succeeds and the
// file is not empty; how it looks is left to the person who opens it. disc paints the tool bar's
// pictures, and place creates, parents and positions a control in one call. The form owns the
// controls, so nothing is deleted by hand.
QPixmap disc(Qt::GlobalColor colour)
{
    QPixmap image(16, 16);
    // A new pixmap's pixels are undefined until filled; the transparent ground leaves the 2-pixel
    // margin around the 12-pixel disc see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.drawEllipse(2, 2, 12, 12);
    return image;
}

// The form is the owner, which deletes the control, while parent is the control it sits in. The
// two differ for anything inside a panel or box, and the bounds count from the parent.
template <typename T>
T* place(TForm* form, TWinControl* parent, int left, int top, int width, int height)
{
    auto* control = new T(form);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

} // namespace

TEST(ControlGallery, ScreenshotOfTheMainWindowsControls)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption(u"Ringsift controls");
    form->SetBounds(0, 0, 760, 420);

    auto* images = new TImageList(form.get());
    // The order of adding gives the indexes used in the table below: 0 is the green disc, 1 the
    // blue one.
    images->Add(disc(Qt::darkGreen));
    images->Add(disc(Qt::darkBlue));
    auto* manager = new TActionManager(form.get());
    manager->SetImages(images);
    auto* bar = new TActionToolBar(form.get());
    bar->SetParent(form.get());
    bar->SetActionManager(manager);
    // An image of -1 means no picture. The "|" entry is not a command: it gets a bar item with
    // that caption and no action.
    const struct {
        const char16_t* caption;
        int image;
    } actions[] = {{u"Play With &Default Player", 0}, {u"P&references", 1}, {u"&12/24", -1}, {u"|", -1},
                   {u"&Mute Guard Band", -1},        {u"E&xport List...", 1}};
    for (const auto& a : actions) {
        TActionClientItem* item = bar->Items()->Add();
        // Wrapped in a string class so that the characters are compared, not the addresses of two
        // literals.
        if (UnicodeString(a.caption) == u"|") {
            item->SetCaption(a.caption);
            continue;
        }
        auto* action = new TAction(manager);
        action->SetCaption(a.caption);
        action->SetImageIndex(a.image);
        // The item takes its caption and picture from the action, so neither is set on the item
        // itself.
        item->SetAction(action);
    }

    auto* group = place<TCategoryPanelGroup>(form.get(), form.get(), 8, 40, 240, 330);
    auto* filter = new TCategoryPanel(form.get());
    filter->SetParent(group);
    filter->SetHeight(130);
    filter->SetCaption(u"Click to collapse filter panel");
    place<TCheckBox>(form.get(), filter, 8, 6, 120, 20)->SetCaption(u"Filter &Mode");
    auto* edit = place<TLabeledEdit>(form.get(), filter, 8, 30, 200, 40);
    edit->EditLabel()->SetCaption(u"Name or number");
    edit->SetTextHint(u"Enter Number or Name");
    place<TSpinEdit>(form.get(), filter, 8, 76, 60, 22);
    auto* direction = place<TSpeedButton>(form.get(), filter, 150, 76, 50, 22);
    direction->SetCaption(u"ALL");
    auto* folded = new TCategoryPanel(form.get());
    folded->SetParent(group);
    folded->SetCaption(u"Click to expand filter panel");
    folded->Collapse();

    auto* box = place<TGroupBox>(form.get(), form.get(), 260, 40, 220, 110);
    box->SetCaption(u" Field Display in recording list ");
    place<TCheckBox>(form.get(), box, 10, 24, 200, 20)->SetCaption(u"Show file name");
    place<TCheckBox>(form.get(), box, 10, 48, 200, 20)->SetCaption(u"Show call direction");
    place<TTrackBar>(form.get(), form.get(), 260, 160, 220, 30);
    auto* playing = place<TPanel>(form.get(), form.get(), 260, 200, 220, 60);
    playing->SetColor(clMoneyGreen);
    // A negative height gives the size of the characters in pixels without the leading, as in
    // Windows fonts.
    playing->Font()->SetHeight(-20);
    playing->Font()->SetStyle(TFontStyles() << fsBold);
    playing->Font()->SetColor(clNavy);
    playing->SetCaption(u"Now Playing");

    auto* grid = place<TStringGrid>(form.get(), form.get(), 490, 40, 266, 130);
    grid->SetColCount(2);
    grid->SetRowCount(4);
    // The widths 20 + 242 make 262 of the grid's 266 pixels, so both columns fit side by side.
    grid->SetColWidths(0, 20);
    grid->SetColWidths(1, 242);
    grid->SetCells(1, 0, u"Path");
    const char16_t* paths[] = {u"/srv/Logger Audio", u"/media/usb/Logger Audio", u"/mnt/cd"};
    // Row 0 holds the heading, so row 1 shows paths[0] and row 3 shows paths[2]; the row count of
    // 4 must stay one above the number of paths.
    for (int row = 1; row <= 3; ++row) {
        grid->SetCells(0, row, UnicodeString(std::to_string(row).c_str()));
        grid->SetCells(1, row, paths[row - 1]);
    }

    form->Show();
    // The folded panel starts where the open one ends, at 130.
    EXPECT_EQ(folded->Top(), filter->Height());
    std::filesystem::path file = std::filesystem::path(RINGSIFT_SHOT_DIR) / "vcl_controls.png";
    // An ASSERT, because file_size throws when there is no file to measure.
    ASSERT_TRUE(SaveControlImage(form.get(), UnicodeString(file.string().c_str())));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}
