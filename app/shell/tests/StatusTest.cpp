/*
 * Shows a status form with memo texts of different lengths and checks the window size each one
 * gives. One form serves all cases, so every round also tests resizing from the size before.
 */
#include "shell/Status.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(StatusTest, ShowingSizesTheWindowToTheText)
{
    // 40 characters still fit the small window and 41 do not. The last case has 39 letters, so its
    // break must add at least two.
    struct {
        std::vector<rtl::UnicodeString> lines;
        int width;
        int height;
    } const cases[] = {
        {{}, 300, 75},
        {{rtl::UnicodeString::StringOfChar(u'x', 40)}, 300, 75},
        {{rtl::UnicodeString::StringOfChar(u'x', 41)}, 585, 150},
        // The line break counts as text.
        {{rtl::UnicodeString::StringOfChar(u'x', 19), rtl::UnicodeString::StringOfChar(u'y', 20)}, 585, 150},
    };
    auto form = std::make_unique<TFrmStatus>(nullptr);
    for (const auto& c : cases) {
        form->MmoStatus->Clear();
        for (const auto& line : c.lines)
            form->MmoStatus->Lines()->Add(line);
        form->Show();
        EXPECT_EQ(form->Width(), c.width) << form->MmoStatus->Text().ToUtf8();
        EXPECT_EQ(form->Height(), c.height) << form->MmoStatus->Text().ToUtf8();
        form->Hide();
    }
}

} // namespace
