// The action tool bar follows its actions and runs them.
#include "vcl/ActnMan.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/testing/VclTesting.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vcl;

namespace {

struct Runs {
    int count = 0;
    void Execute(TObject*) { ++count; }
};

// The form under test. Its items are, by index, 0 timeFormat with a caption of its own, 1
// fileMode, 2 a separator, 3 burn and 4 email, hidden; the tests address buttons by these numbers.
// The form must stay the first member, since members are initialised in order and the others are
// created with it, or with something it owns, as owner.
struct BarForm {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TImageList* images = new TImageList(form.get());
    TActionManager* manager = new TActionManager(form.get());
    TActionList* list = new TActionList(form.get());
    TActionToolBar* bar = new TActionToolBar(form.get());
    // One action of the manager, one of a plain list: a bar shows both.
    TAction* burn = new TAction(manager);
    TAction* timeFormat = new TAction(list);
    TAction* fileMode = new TAction(list);
    TAction* email = new TAction(list);
    Runs runs;

    BarForm()
    {
        QPixmap red(16, 16);
        red.fill(Qt::red);
        images->Add(red);
        manager->SetImages(images);
        burn->SetCaption(u"&Burn to CD");
        burn->SetImageIndex(0);
        burn->OnExecute = rtl::MakeClosure<&Runs::Execute>(&runs);
        timeFormat->SetCaption(u"12/24");
        fileMode->SetCaption(u"File Mode");
        fileMode->SetAutoCheck(true);
        email->SetCaption(u"&Email Selected Files");
        bar->SetParent(form.get());
        bar->SetActionManager(manager);
        bar->Items()->Add()->SetAction(timeFormat);
        // Set on the item, not on the action, so that the two captions differ.
        bar->Items()->Items(0)->SetCaption(u"&12/24");
        bar->Items()->Add()->SetAction(fileMode);
        // This caption alone makes the item a separator; it gets no action.
        bar->Items()->Add()->SetCaption(u"|");
        bar->Items()->Add()->SetAction(burn);
        TActionClientItem* hidden = bar->Items()->Add();
        hidden->SetAction(email);
        // Hides the item while its action stays as it is.
        hidden->SetVisible(false);
        form->SetBounds(0, 0, 800, 200);
        // Qt reports a widget as visible only when its ancestors are shown too, so without this
        // each check for a visible button would fail. The width of 800 holds all the buttons in
        // one row.
        form->Show();
    }
    QToolButton* button(int index) { return bar->Items()->Items(index)->Button(); }
};

} // namespace

TEST(ActionToolBar, ButtonsFollowTheirActions)
{
    BarForm f;
    EXPECT_EQ(f.button(3)->text(), "&Burn to CD");
    EXPECT_FALSE(f.button(3)->icon().isNull());
    EXPECT_TRUE(f.button(1)->icon().isNull());

    f.burn->SetEnabled(false);
    EXPECT_FALSE(f.button(3)->isEnabled());
    f.burn->SetEnabled(true);
    EXPECT_TRUE(f.button(3)->isEnabled());

    f.burn->SetVisible(false);
    EXPECT_FALSE(f.button(3)->isVisible());
    f.burn->SetVisible(true);
    EXPECT_TRUE(f.button(3)->isVisible());

    f.burn->SetCaption(u"&Graver le CD");
    // The part before the bar is the short hint, and only that becomes the tool tip.
    f.burn->SetHint(u"Burn|Burn the checked recordings");
    EXPECT_EQ(f.button(3)->text(), "&Graver le CD");
    EXPECT_EQ(f.button(3)->toolTip(), "Burn");
}

TEST(ActionToolBar, AnItemsOwnCaptionAndHidingOutlastTheAction)
{
    BarForm f;
    f.timeFormat->SetCaption(u" 12/24");
    EXPECT_EQ(f.button(0)->text(), "&12/24");
    EXPECT_EQ(f.bar->Items()->Items(0)->Caption(), u"&12/24");

    // The action being visible is not enough: the item's own setting keeps the button hidden.
    f.email->SetVisible(true);
    EXPECT_FALSE(f.button(4)->isVisible());

    TActionClientItem* separator = f.bar->Items()->Items(2);
    EXPECT_TRUE(separator->Separator());
    EXPECT_FALSE(separator->Button()->isVisible());
}

TEST(ActionToolBar, AClickRunsTheActionAndShowsItsCheck)
{
    BarForm f;
    QTest::mouseClick(f.button(3), Qt::LeftButton);
    EXPECT_EQ(f.runs.count, 1);

    // An auto-check action checks itself; the button shows it down.
    QTest::mouseClick(f.button(1), Qt::LeftButton);
    EXPECT_TRUE(f.fileMode->Checked());
    EXPECT_TRUE(f.button(1)->isChecked());
    // A check changed by code must reach the button as well, not only one made by a click.
    f.fileMode->SetChecked(false);
    EXPECT_FALSE(f.button(1)->isChecked());

    // A disabled action runs nothing.
    f.burn->SetEnabled(false);
    QTest::mouseClick(f.button(3), Qt::LeftButton);
    EXPECT_EQ(f.runs.count, 1);
}

// A button that does not fit starts a new row; the bar grows by the row and
// what stands below it moves down, so every button stays in view.
TEST(ActionToolBar, WhatDoesNotFitWrapsToTheNextRow)
{
    BarForm f;
    auto* below = new TPanel(f.form.get());
    below->SetParent(f.form.get());
    // Fills what the bar leaves free, so its Top shows how far the bar reaches.
    below->SetAlign(alClient);
    test::ProcessPending();
    EXPECT_EQ(f.bar->RowCount(), 1);
    const int oneRow = f.bar->Height();
    EXPECT_EQ(f.button(3)->y(), f.button(0)->y());

    // Room for the first two buttons and 40 pixels over, too few for the burn button. With hints
    // of 50 and 80 the form becomes 170 wide, and burn has to open the second row.
    f.form->SetWidth(f.button(0)->sizeHint().width() + f.button(1)->sizeHint().width() + 40);
    test::ProcessPending();
    EXPECT_EQ(f.bar->RowCount(), 2);
    EXPECT_GT(f.bar->Height(), oneRow);
    EXPECT_EQ(below->Top(), f.bar->Height());
    // Stops here if the button is hidden, as its position would then prove nothing.
    ASSERT_TRUE(f.button(3)->isVisible());
    EXPECT_EQ(f.button(3)->x(), f.button(0)->x());
    // The bottom of a QRect is its top plus height minus one: a first row from 0 with height 22
    // has bottom 21, and a button starting at 22 passes.
    EXPECT_GE(f.button(3)->y(), f.button(0)->geometry().bottom());
    EXPECT_LE(f.button(3)->geometry().bottom(), f.bar->Height());
    QTest::mouseClick(f.button(3), Qt::LeftButton);
    EXPECT_EQ(f.runs.count, 1);

    // Each button on a row of its own, however narrow the bar.
    f.form->SetWidth(20);
    test::ProcessPending();
    // One row for each of timeFormat, fileMode and burn; the separator and the hidden item take
    // none.
    EXPECT_EQ(f.bar->RowCount(), 3);

    f.form->SetWidth(800);
    test::ProcessPending();
    EXPECT_EQ(f.bar->RowCount(), 1);
    // The bar must also give the height back, or the panel would stay too low.
    EXPECT_EQ(f.bar->Height(), oneRow);
    EXPECT_EQ(below->Top(), oneRow);
}

TEST(ActionToolBar, AnActionOrManagerDestroyedLeavesNoDanglingButton)
{
    BarForm f;
    // A component deleted directly leaves its owner's list, so the manager does not free it again.
    // The item outlives the action and keeps its index, with no action and a hidden button.
    delete f.burn;
    EXPECT_EQ(f.bar->Items()->Items(3)->Action(), nullptr);
    EXPECT_FALSE(f.button(3)->isVisible());

    delete f.manager;
    EXPECT_EQ(f.bar->ActionManager(), nullptr);
    // The bar still answers for its items after the manager is gone: they run from 0 to 4, so 9 is
    // out of range and throws.
    EXPECT_THROW(f.bar->Items()->Items(9), rtl::EListError);
}
