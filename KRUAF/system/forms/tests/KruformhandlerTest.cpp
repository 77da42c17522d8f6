/*
 * Checks a handler that takes a form: it refuses a null one, gives back the enabled state it
 * found, restores a minimised form or moves it, and lets go of it on release. The tests create the
 * forms with new and leave them to the handler. Only the form given back by ReleaseForm goes into
 * a unique_ptr.
 */
#include "system/forms/Kruformhandler.h"

#include "foundation/kruCoreExceptions.h"
#include "vcl/Forms.h"
#include "vcl/testing/VclTesting.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Nkruaf;

TEST(KRUFormHandler, RefusesANullForm)
{
    try {
        TKRUFormHandler handler(nullptr);
        FAIL() << "no exception";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Invalid Parameter");
    }
}

TEST(KRUFormHandler, EnablesOnlyAFormThatWasEnabled)
{
    // In the second pass the form is disabled beforehand, so EnableForm has to leave it disabled.
    for (bool enabledBefore : {true, false}) {
        auto* form = new vcl::TForm(nullptr);
        form->SetEnabled(enabledBefore);
        TKRUFormHandler handler(form);
        handler.DisableForm();
        EXPECT_FALSE(form->Enabled());
        handler.EnableForm();
        EXPECT_EQ(form->Enabled(), enabledBefore);
    }
}

TEST(KRUFormHandler, RestoresAMinimisedFormWhereItWas)
{
    auto* form = new vcl::TForm(nullptr);
    TKRUFormHandler handler(form);
    form->SetLeft(30);
    form->SetTop(40);
    form->Show();
    // Compared with where the shown window reports itself (a frame may shift it).
    const int left = form->Left();
    const int top = form->Top();
    form->SetWindowState(vcl::wsMinimized);
    handler.RestoreForm();
    EXPECT_FALSE(win32::IsIconic(form->Handle()));
    EXPECT_EQ(form->Left(), left);
    EXPECT_EQ(form->Top(), top);

    form->Hide();
}

// On a hidden form: a shown one under the test platform drifts by its frame
// on every move.
TEST(KRUFormHandler, MovesOnlyTheGivenCoordinates)
{
    auto* form = new vcl::TForm(nullptr);
    TKRUFormHandler handler(form);
    form->SetLeft(30);
    form->SetTop(40);
    // A coordinate of -1 is kept: {100, -1} takes the form from (30, 40) to (100, 40), and {-1, 7}
    // then takes it to (100, 7).
    handler.RestoreForm(win32::POINT{100, -1});
    EXPECT_EQ(form->Left(), 100);
    EXPECT_EQ(form->Top(), 40);
    handler.RestoreForm(win32::POINT{-1, 7});
    EXPECT_EQ(form->Left(), 100);
    EXPECT_EQ(form->Top(), 7);
}

TEST(KRUFormHandler, ReleasedFormOutlivesTheHandler)
{
    auto* form = new vcl::TForm(nullptr);
    form->SetLeft(5);
    std::unique_ptr<vcl::TForm> released;
    {
        TKRUFormHandler handler(form);
        released.reset(handler.ReleaseForm());
        EXPECT_EQ(handler.GetFormW(), nullptr);
        // With the form released, neither call may reach it: Left stays 5 and the form stays
        // enabled.
        handler.RestoreForm(win32::POINT{100, 100});
        handler.DisableForm();
    }
    EXPECT_EQ(released.get(), form);
    EXPECT_EQ(form->Left(), 5);
    EXPECT_TRUE(form->Enabled());
}
