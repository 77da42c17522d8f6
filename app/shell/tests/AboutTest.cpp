/*
 * Checks the About window and the change log opened from it by simulating clicks and key presses
 * on forms built without an owner. The tests share two globals: the URL opener, which has to be
 * put back after it is replaced, and FrmChangeLog, which has to be null before the test of its
 * creation starts.
 */
#include "shell/About.h"
#include "shell/ChangeLog.h"
#include "shell/UrlOpener.h"

#include "vcl/testing/VclTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using rtl::UnicodeString;
using vcl::test::ClickOn;

TEST(AboutTest, LinksCaptionsAndHints)
{
    auto about = std::make_unique<TFrmAbout>(nullptr);
    struct {
        editors::TcxHyperLinkEdit* link;
        const char16_t* url;
        const char16_t* hint;
    } const links[] = {
        // "mailto:" without slashes: "mailto://" would make "//" part of the address.
        {about->cxHyperLinkEdit1, u"mailto:ringsift@vornak.com", u"Email a message to the author"},
        {about->cxHyperLinkEdit3, u"https://www.vornak.com/downloads", u"Visit a our download center"},
        {about->cxHyperLinkEdit2, u"https://www.vornak.com", u"Visit a our web site"},
    };
    for (const auto& l : links) {
        EXPECT_EQ(l.link->Link(), l.url);
        EXPECT_EQ(l.link->Hint(), l.hint);
    }
    EXPECT_EQ(about->Caption(), u"About");
    EXPECT_EQ(about->Label3->Caption(), u"Feedback:");
    EXPECT_EQ(about->Label1->Caption(), u"Updates:");
    EXPECT_EQ(about->Label2->Caption(), u"Web Site:");
    EXPECT_EQ(about->BtnClose->Caption(), u"&Close");
    EXPECT_EQ(about->BtnClose->Hint(), u"Close this screen");
    EXPECT_TRUE(about->BtnClose->Default());
    EXPECT_EQ(about->Button1->Caption(), u"Ch&ange Log");
    EXPECT_EQ(about->Button1->Hint(), u"Display the changes to this program");
    EXPECT_TRUE(about->Memo1->ReadOnly());
    EXPECT_GT(about->Memo1->Lines()->Count(), 1);
    // A width above zero shows that the picture holds an image.
    EXPECT_GT(about->Image1->Picture()->Width(), 0);
}

TEST(AboutTest, OneClickOpensTheLink)
{
    std::vector<UnicodeString> opened;
    // The replacement records each address instead of starting a program. It holds a reference to
    // the local vector, so the previous opener must return before this test ends.
    TUrlOpener previous = SetUrlOpener([&](const UnicodeString& url) {
        opened.push_back(url);
        return true;
    });
    auto about = std::make_unique<TFrmAbout>(nullptr);
    about->Show();
    ClickOn(about->cxHyperLinkEdit1);
    ClickOn(about->cxHyperLinkEdit2);
    SetUrlOpener(previous);
    // Comparing the whole list checks order and number: a click that opened its link twice would
    // add a third entry.
    EXPECT_EQ(opened, (std::vector<UnicodeString>{u"mailto:ringsift@vornak.com", u"https://www.vornak.com"}));
}

TEST(AboutTest, ChangeLogIsCreatedOnDemandAndFreedWhenAboutCloses)
{
    ASSERT_EQ(FrmChangeLog, nullptr);
    auto about = std::make_unique<TFrmAbout>(nullptr);
    about->Show();

    // The answers are queued before the first click, because that click itself runs the modal
    // window. Three are needed: two openings before About closes and one after.
    vcl::test::ScriptedModal modal;
    std::vector<UnicodeString> firstLines;
    auto readAndClose = [&](vcl::TCustomForm* form) {
        auto* log = dynamic_cast<TFrmChangeLog*>(form);
        EXPECT_NE(log, nullptr);
        // EXPECT_NE does not stop the lambda, so a form of another type must be kept from the
        // calls below.
        if (log) {
            EXPECT_EQ(log->Caption(), u"Change Log");
            EXPECT_TRUE(log->Button1->Default());
            firstLines.push_back(log->Memo1->Lines()->Strings(0));
            // Changes are indented below their version.
            EXPECT_EQ(log->Memo1->Lines()->Strings(1).SubString(1, 4), u"    ");
            ClickOn(log->Button1);
            EXPECT_EQ(log->ModalResult(), vcl::mrCancel); // closed
        }
        // The click on Button1 has already set mrCancel, so the script gives no result of its own.
        return vcl::mrNone;
    };
    modal.AnswerModal(readAndClose).AnswerModal(readAndClose).AnswerModal(readAndClose);

    ClickOn(about->Button1);
    TFrmChangeLog* first = FrmChangeLog;
    ASSERT_NE(first, nullptr);
    ClickOn(about->Button1); // the same window again
    EXPECT_EQ(FrmChangeLog, first);

    ClickOn(about->BtnClose);
    // Closing About frees the log and clears the global. From here on the pointer in first
    // dangles, so the later check asks only for non-null; a new window could even get the old
    // address.
    EXPECT_EQ(FrmChangeLog, nullptr);
    EXPECT_FALSE(about->Visible());

    about->Show();
    ClickOn(about->Button1); // made again
    EXPECT_NE(FrmChangeLog, nullptr);
    ClickOn(about->BtnClose);
    EXPECT_EQ(FrmChangeLog, nullptr);
    // Three equal entries also prove that the script ran for each of the three openings.
    EXPECT_EQ(firstLines, (std::vector<UnicodeString>(3, u"Version 1.0.0")));
}

// Esc closes both windows, as it closes every dialog.
TEST(AboutTest, EscapeClosesAboutAndChangeLog)
{
    auto about = std::make_unique<TFrmAbout>(nullptr);
    about->Show();
    // The key goes to the memo, not the form, so Esc has to work while a child control receives
    // the input.
    vcl::test::PressKey(about->Memo1, vcl::VK_ESCAPE);
    EXPECT_FALSE(about->Visible());

    auto log = std::make_unique<TFrmChangeLog>(nullptr);
    log->Show();
    vcl::test::PressKey(log->Memo1, vcl::VK_ESCAPE);
    EXPECT_FALSE(log->Visible());
}

} // namespace
