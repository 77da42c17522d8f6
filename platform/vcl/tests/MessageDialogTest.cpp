// Message dialogs built as forms: the VCL's names, captions and results,
// a layout that keeps every control inside and apart, and the modal path.
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Screenshot.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/VclTesting.h"

#include <QPushButton>
#include <QRect>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace vcl;

namespace {

// QRect takes a width and height, so controls that merely touch do not intersect: one at 0 with
// width 75 covers pixels 0 to 74, and its neighbour may start at 75.
QRect boundsOf(TControl* control)
{
    return QRect(control->Left(), control->Top(), control->Width(), control->Height());
}

// Every control lies inside the client area and none covers another.
void ExpectLaidOutApart(TForm* form)
{
    // Left and Top of a control count from the client area's corner, hence the origin at 0, 0.
    const QRect client(0, 0, form->ClientWidth(), form->ClientHeight());
    for (int i = 0; i < form->ControlCount(); ++i) {
        TControl* control = form->Controls(i);
        EXPECT_TRUE(client.contains(boundsOf(control))) << control->Name().ToUtf8();
        // Starting at i + 1 compares each pair once and no control with itself; five controls make
        // ten pairs.
        for (int j = i + 1; j < form->ControlCount(); ++j)
            EXPECT_FALSE(boundsOf(control).intersects(boundsOf(form->Controls(j))))
                << control->Name().ToUtf8() << " / " << form->Controls(j)->Name().ToUtf8();
    }
}

} // namespace

TEST(MessageDialog, ButtonsCarryTheVclsNamesCaptionsAndResults)
{
    struct Expected {
        const char16_t* name;
        const char16_t* caption;
        TModalResult result;
    };
    const struct {
        TMsgDlgButtons buttons;
        // Listed as expected from left to right. The button set itself keeps no order of
        // insertion, so the order on screen is the dialog's own.
        std::vector<Expected> shown;
        // Null here or in cancelName means that no button may have that role.
        const char16_t* defaultName;
        const char16_t* cancelName;
    } cases[] = {
        {mbYesNoCancel, {{u"Yes", u"&Yes", mrYes}, {u"No", u"&No", mrNo}, {u"Cancel", u"Cancel", mrCancel}}, u"Yes",
         u"Cancel"},
        {mbOKCancel, {{u"OK", u"OK", mrOk}, {u"Cancel", u"Cancel", mrCancel}}, u"OK", u"Cancel"},
        {mbYesNo, {{u"Yes", u"&Yes", mrYes}, {u"No", u"&No", mrNo}}, u"Yes", u"No"},
        {TMsgDlgButtons() << mbAbort << mbRetry << mbIgnore,
         {{u"Abort", u"&Abort", mrAbort}, {u"Retry", u"&Retry", mrRetry}, {u"Ignore", u"&Ignore", mrIgnore}},
         u"Retry",
         nullptr},
        {TMsgDlgButtons() << mbAll << mbNoToAll << mbYesToAll << mbHelp << mbClose,
         {{u"All", u"&All", mrAll},
          {u"NoToAll", u"N&o to All", mrNoToAll},
          {u"YesToAll", u"Yes to &All", mrYesToAll},
          {u"Help", u"&Help", mrNone},
          {u"Close", u"&Close", mrClose}},
         nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        // The caller owns the created form, so each case frees its dialog before the next is
        // built.
        std::unique_ptr<TForm> form(CreateMessageDialog(u"Delete 3 recordings?", mtConfirmation, c.buttons));
        // Below any valid position, so that a first button at 0 would still pass the comparison.
        int left = -1;
        for (const Expected& e : c.shown) {
            SCOPED_TRACE(UnicodeString(e.name).ToUtf8());
            auto* button = test::Find<TButton>(form.get(), e.name);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->Caption(), e.caption);
            // Help carries mrNone, which does not end a modal form, so pressing it leaves the
            // dialog open.
            EXPECT_EQ(button->ModalResult, e.result);
            // The null check comes first so that no string is built from a null name. With
            // mbYesNo, Yes is the default and No takes the cancel role, as there is no Cancel
            // button.
            EXPECT_EQ(button->Default(), c.defaultName && UnicodeString(c.defaultName) == e.name);
            EXPECT_EQ(button->Cancel, c.cancelName && UnicodeString(c.cancelName) == e.name);
            EXPECT_GT(button->Left(), left); // in the VCL's order, left to right
            left = button->Left();
        }
        // For mbYesNoCancel that makes 3 + 2 = 5 controls; a button nobody asked for would raise
        // the count.
        EXPECT_EQ(form->ControlCount(), int(c.shown.size()) + 2); // and the icon and the text
        ExpectLaidOutApart(form.get());
    }
}

TEST(MessageDialog, TheTextIsShownAsWrittenAndWrapsInsideTheDialog)
{
    // The title belongs to the whole program, so it is kept here and put back at the end. The
    // mtCustom dialog has no caption of its own and shows this title.
    const UnicodeString title = Application->Title();
    Application->SetTitle(u"Ringsift");
    const struct {
        TMsgDlgType type;
        const char16_t* caption;
    } types[] = {{mtWarning, u"Warning"},         {mtError, u"Error"},     {mtInformation, u"Information"},
                 {mtConfirmation, u"Confirm"}, {mtCustom, u"Ringsift"}};
    // The ampersand could be taken for a shortcut mark, and the line break is the two-character
    // Windows one. The loop then adds 40 pieces of 35 characters, 1400 in all without a break,
    // which must wrap.
    UnicodeString text = u"Tom & Jerry's calls:\r\n";
    for (int i = 0; i < 40; ++i)
        text += u"line 4 to extension 2210 at 10:42, ";
    for (const auto& t : types) {
        std::unique_ptr<TForm> form(CreateMessageDialog(text, t.type, TMsgDlgButtons() << mbOK));
        EXPECT_EQ(form->Caption(), t.caption);
        // The custom type has no icon, so its dialog must hold no image at all.
        EXPECT_EQ(test::Find<TImage>(form.get(), u"Image") != nullptr, t.type != mtCustom);
        auto* message = test::Find<TLabel>(form.get(), u"Message");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->Caption(), text);
        // The caption returns the text as given, while the widget holds it with a plain newline
        // and the single ampersand intact.
        EXPECT_TRUE(message->Widget()->property("text").toString().startsWith(u"Tom & Jerry's calls:\n"));
        // The text may take half the screen's width, with one pixel of slack: 961 on a screen 1920
        // wide.
        EXPECT_LE(message->Width(), Screen->Width() / 2 + 1);
        // With its one line break the text would fill two lines unwrapped, so more than three line
        // heights shows that it wrapped.
        EXPECT_GT(message->Height(), 3 * message->Canvas()->TextHeight(text));
        ExpectLaidOutApart(form.get());
    }
    Application->SetTitle(title);
}

TEST(MessageDialog, ALongListIsCutToFitTheScreen)
{
    UnicodeString text = u"These files were not copied:";
    // With the heading this makes 113 lines, numbered 104201 to 104312.
    for (int i = 1; i <= 112; ++i)
        text += u"\n/srv/Logger Audio/Line 4/20261217/" + rtl::IntToStr(104200 + i) + u".au: Permission denied";
    std::unique_ptr<TForm> form(CreateMessageDialog(text, mtError, TMsgDlgButtons() << mbOK));
    EXPECT_LE(form->Height(), Screen->Height());
    const UnicodeString shown = test::Find<TLabel>(form.get(), u"Message")->Caption();
    // Positions count from 1. The heading has 28 characters, so the first 60 reach into the first
    // file's path and show that the cut spares the beginning.
    EXPECT_EQ(shown.SubString(1, 60), text.SubString(1, 60));
    // Pos gives 0 when the words are not found, so anything above 0 means the dialog says that
    // lines were left out.
    EXPECT_GT(shown.Pos(u" more lines"), 0) << shown.ToUtf8();
    ExpectLaidOutApart(form.get());
}

TEST(MessageDialog, ShowModalGoesThroughTheModalServiceAndAClickedButtonAnswers)
{
    // Must exist before ShowModal, which hands the form to the modal service in place; the
    // function given to AnswerModal then plays the user.
    test::ScriptedModal modal;
    std::unique_ptr<TForm> form(CreateMessageDialog(u"Keep the filter?", mtConfirmation, mbYesNo));
    modal.AnswerModal([](TCustomForm* shown) {
        EXPECT_EQ(shown->ClassName(), u"TMessageForm");
        EXPECT_EQ(shown->BorderStyle(), bsDialog);
        // Posted rather than sent, so the click waits in the queue until the modal loop below runs
        // and takes it, as a real one would.
        win32::PostMessageW(test::Find<TButton>(shown, u"No")->Handle(), win32::BM_CLICK, 0, 0);
        return shown->RunModalLoop();
    });
    EXPECT_EQ(form->ShowModal(), mrNo);
    // Closing only hides the form; the unique_ptr still owns it.
    EXPECT_FALSE(form->Visible());
}

// Answered from the keyboard as in the VCL: Escape gives the Cancel
// button's result, Enter the focused button's, which shows the default look.
TEST(MessageDialog, EscapeAndEnterAnswerAShownDialog)
{
    // Asks Qt which button is drawn as the default. This follows the focus and is separate from
    // the button's Default property, which the dialog sets when it is built.
    auto framed = [](TCustomForm* form, const char16_t* name) {
        return static_cast<QPushButton*>(test::Find<TButton>(form, name)->Widget())->isDefault();
    };
    const struct {
        const char* name;
        uint16_t key;
        // Null leaves the focus where the dialog puts it, on Yes.
        const char16_t* focus; // moved there as the count-down dialog does
        TModalResult result;
    } cases[] = {
        {"Escape", VK_ESCAPE, nullptr, mrNo},
        {"Enter", VK_RETURN, nullptr, mrYes},
        {"Enter on a focused No", VK_RETURN, u"No", mrNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedModal modal;
        std::unique_ptr<TForm> form(CreateMessageDialog(u"Keep the filter?", mtConfirmation, mbYesNo));
        modal.AnswerModal([&](TCustomForm* shown) {
            if (c.focus) {
                // With TRUE as the last argument the message takes the handle of the control to
                // focus; otherwise the first would mean the next or previous control.
                shown->Perform(win32::WM_NEXTDLGCTL,
                               reinterpret_cast<win32::WPARAM>(test::Find<TButton>(shown, c.focus)->Handle()),
                               win32::TRUE);
                EXPECT_TRUE(framed(shown, c.focus)); // before the window is active and Qt tells of focus
            }
            // Lets the window become active and the focus events arrive, after which the look must
            // still be right.
            test::ProcessPending();
            // One button alone has the default look: Yes when the focus was not moved, No when it
            // was.
            EXPECT_EQ(framed(shown, u"Yes"), !c.focus);
            EXPECT_EQ(framed(shown, u"No"), bool(c.focus));
            if (TWinControl* focused = shown->ActiveControl())
                test::PressKey(focused, c.key);
            else
                ADD_FAILURE() << "no button has the focus";
            // Leaves the result to the key: the answering button has already set it, mrNo for
            // Escape and mrYes for Enter on Yes.
            return mrNone;
        });
        EXPECT_EQ(form->ShowModal(), c.result);
    }
}

TEST(MessageDialog, ScreenshotOfACreatedDialog)
{
    std::unique_ptr<TForm> form(CreateMessageDialog(
        u"The recordings folder /srv/Logger Audio holds 1,204 calls of line 4.\nDelete the 3 selected recordings?",
        mtWarning, mbYesNoCancel));
    // Shown without a modal loop, so no scripted answer is needed.
    form->Show();
    ExpectLaidOutApart(form.get());
    const std::filesystem::path file = std::filesystem::path(RINGSIFT_SHOT_DIR) / "vcl_message_dialog.png";
    // Stops the test if nothing was saved, because file_size throws for a file that does not
    // exist.
    ASSERT_TRUE(SaveControlImage(form.get(), UnicodeString(file.string().c_str())));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}
