/*
 * Shows an exception through the application's message box and checks what the box was asked to
 * display. A handler put in place of the real box records the request and answers OK, so the test
 * doesn't wait for a click.
 */
#include "system/forms/Kruvclutils.h"

#include "rtl/SysUtils.h"
#include "vcl/Forms.h"
#include "vcl/testing/VclTesting.h"

#include <gtest/gtest.h>

using namespace Nkruaf;

TEST(KRUShowException, WarnsWithTheMessageUnderTheApplicationTitle)
{
    struct Boxes : win32::ModalInteraction {
        int messageBox(const win32::MessageBoxRequest& request) override
        {
            caption = request.caption;
            text = request.text;
            type = request.type;
            return win32::IDOK;
        }
        void beep(win32::UINT) override {}
        std::u16string caption, text;
        win32::UINT type = 0;
    } boxes;
    const rtl::UnicodeString title = vcl::Application->Title();
    vcl::Application->SetTitle(u"Ringsift");
    win32::ModalInteraction* previous = win32::SetModalInteraction(&boxes);
    KRUShowException(rtl::Exception(u"The folder is gone"));
    // The handler and the title are global, so both go back before the checks; the handler must
    // not stay registered once boxes is gone.
    win32::SetModalInteraction(previous);
    vcl::Application->SetTitle(title);
    EXPECT_EQ(boxes.caption, u"Ringsift");
    EXPECT_EQ(boxes.text, u"The folder is gone");
    EXPECT_EQ(boxes.type, 0x50030u);
}
