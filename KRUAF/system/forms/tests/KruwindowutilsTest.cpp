/*
 * Tests two scope guards over the application's windows. One disables the other forms while a
 * given form is shown, and gives back their input and the foreground window when it is reset,
 * destroyed, or the shown form is freed. The other takes forms out of the topmost layer and puts
 * them back at the end of its scope. The forms are real ones, and their state is read from the
 * window or the form after each step.
 */
#include "system/forms/Kruwindowutils.h"

#include "foundation/kruCoreExceptions.h"
#include "vcl/testing/VclTesting.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Nkruaf;
using namespace vcl;

namespace {

bool enabled(TForm& form) { return win32::IsWindowEnabled(form.Handle()); }

} // namespace

TEST(KRUTaskWindowsGuard, DisablesTheOthersWhileAFormIsShown)
{
    TForm main(nullptr), other(nullptr), dialog(nullptr);
    other.Show();
    // Shown last, main becomes the foreground window, which the guard has to bring back at the
    // end.
    main.Show(); // the active one
    {
        TKRUTaskWindowsGuard guard(nullptr);
        guard.ShowForm(&dialog, true, false);
        EXPECT_FALSE(enabled(main));
        EXPECT_FALSE(enabled(other));
        EXPECT_TRUE(enabled(dialog));
        try {
            // A guard holds one form at a time. The refused second call leaves the first in force,
            // and leaving the block still enables both forms.
            guard.ShowForm(&dialog, true, false);
            FAIL() << "no exception";
        } catch (const EKRUException& e) {
            EXPECT_EQ(e.Message, u"TKRUTaskWindowsGuard is already in use");
        }
    }
    EXPECT_TRUE(enabled(main));
    EXPECT_TRUE(enabled(other));
    EXPECT_EQ(win32::GetForegroundWindow(), main.Handle());

    // A display takes no input either.
    TKRUTaskWindowsGuard guard(nullptr);
    guard.ShowForm(&dialog, false, false);
    EXPECT_FALSE(enabled(dialog));
    EXPECT_FALSE(enabled(main));
    // Reset ends the showing without destroying the guard, and the display itself gets its input
    // back too.
    guard.Reset(nullptr);
    EXPECT_TRUE(enabled(dialog));
    EXPECT_TRUE(enabled(main));
}

TEST(KRUTaskWindowsGuard, FreeingTheFormShownUntilDestroyedEnablesTheOthers)
{
    TForm main(nullptr), other(nullptr);
    other.Show();
    main.Show();
    TKRUTaskWindowsGuard guard(nullptr);
    auto* progress = new TForm(nullptr);
    guard.ShowForm(progress, true, true);
    // The progress form takes the foreground, so the later check proves that main was activated
    // again and had not simply stayed in front.
    win32::SetForegroundWindow(progress->Handle());
    ASSERT_FALSE(enabled(main));

    // Freeing the form ends the showing by itself, with no call to the guard, which still exists.
    delete progress;
    EXPECT_TRUE(enabled(main));
    EXPECT_TRUE(enabled(other));
    EXPECT_EQ(win32::GetForegroundWindow(), main.Handle());
    // The guard is free for the next form.
    TForm next(nullptr);
    guard.ShowForm(&next, true, false);
    EXPECT_FALSE(enabled(main));
}

TEST(KRUFormNormalizer, LowersStayOnTopFormsForTheScope)
{
    TForm main(nullptr), palette(nullptr);
    TCustomForm* previousMain = Application->MainForm();
    // The normalizer treats the application's main form apart: false leaves it on top, true lowers
    // it as well.
    Application->SetMainForm(&main);
    main.SetFormStyle(fsStayOnTop);
    palette.SetFormStyle(fsStayOnTop);
    main.Show();
    palette.Show();
    // Asks whether the topmost state is suspended, because the form style remains fsStayOnTop
    // throughout and would not show the lowering.
    const auto onTop = [](TForm& form) { return !form.TopMostSuspended(); };
    {
        TKRUFormNormalizer normalizer(false);
        EXPECT_FALSE(onTop(palette));
        EXPECT_TRUE(onTop(main));
        {
            TKRUFormNormalizer all(true); // nested: the outer level decides
            EXPECT_TRUE(onTop(main));
        }
        // The inner guard's end must not raise the palette while the outer one is still in force.
        EXPECT_FALSE(onTop(palette));
    }
    EXPECT_TRUE(onTop(palette));
    EXPECT_TRUE(palette.Visible());

    {
        TKRUFormNormalizer all(true);
        EXPECT_FALSE(onTop(main));
        EXPECT_FALSE(onTop(palette));
    }
    EXPECT_TRUE(onTop(main));
    EXPECT_EQ(main.FormStyle(), fsStayOnTop);
    // main is a local form, so the application gets its earlier main form back before main is
    // destroyed.
    Application->SetMainForm(previousMain);
}
