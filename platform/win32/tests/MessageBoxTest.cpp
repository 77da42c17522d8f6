/*
 * Checks which button a message box reports in two situations: with no ModalInteraction installed,
 * where the calls answer by themselves, and with a scripted one, where they hand the request over
 * and return its answer. The debug sink and the installed service are global, so each test puts
 * them back before its local objects go away.
 */
#include "win32/MessageBox.h"

#include "win32/DebugOutput.h"
#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace win32;

TEST(MessageBox, WithoutAServiceTheDefaultButtonAnswers)
{
    struct Case
    {
        UINT type;
        int answer;
    };
    // The MB_DEFBUTTON flag picks a button of the set by position: MB_OKCANCEL with MB_DEFBUTTON2
    // gives the second, Cancel.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONWARNING, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, IDYES}, // no third button: the first
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
        {MB_RETRYCANCEL | MB_TOPMOST | MB_SETFOREGROUND, IDRETRY},
    };
    std::vector<std::u16string> output;
    auto previous = SetDebugOutputSink([&](std::u16string_view text) { output.emplace_back(text); });
    for (const auto& c : cases)
        EXPECT_EQ(MessageBoxW(nullptr, u"Unable to open the file list file", u"Ringsift", c.type), c.answer) << c.type;
    // A type with no button set returns 0 and writes nothing, which is why output has one entry
    // per row and no more.
    EXPECT_EQ(MessageBoxW(nullptr, u"text", nullptr, 7), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MSGBOX_STYLE);
    SetDebugOutputSink(previous);

    ASSERT_EQ(output.size(), std::size(cases));
    EXPECT_EQ(output[0], u"Ringsift: Unable to open the file list file");
}

TEST(MessageBox, AnInstalledServiceAnswersAndBeeps)
{
    struct Scripted : ModalInteraction
    {
        int messageBox(const MessageBoxRequest& request) override
        {
            caption = request.caption;
            type = request.type;
            // Unlike Yes, the default of MB_YESNO, this answer can only come from the service.
            return IDNO;
        }
        void beep(UINT t) override { beeped = t; }

        std::u16string caption;
        UINT type = 0;
        UINT beeped = 0;
    } scripted;

    SetModalInteraction(&scripted);
    EXPECT_EQ(MessageBoxW(nullptr, u"Delete?", nullptr, MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_TRUE(MessageBeep(MB_ICONWARNING));
    SetModalInteraction(nullptr);

    // The null caption passed above reaches the service as "Error".
    EXPECT_EQ(scripted.caption, u"Error");
    EXPECT_EQ(scripted.type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(scripted.beeped, MB_ICONWARNING);
}

TEST(MessageBox, TimeoutBoxGoesToTheServiceWithItsTimeOut)
{
    struct Scripted : ModalInteraction
    {
        int messageBox(const MessageBoxRequest& request) override
        {
            timeouts.push_back(request.timeoutMs);
            // 0xFFFFFFFF is what MessageBoxW passes for a box without a time limit; 250 takes the
            // other branch and reports IDTIMEOUT.
            return request.timeoutMs == 0xFFFFFFFF ? IDOK : IDTIMEOUT;
        }
        void beep(UINT) override {}
        std::vector<DWORD> timeouts;
    } scripted;

    // Nobody can answer without a service: the box times out at once.
    EXPECT_EQ(MessageBoxTimeoutW(nullptr, u"Saved", u"Ringsift", MB_OK, 0, 60000), IDTIMEOUT);
    EXPECT_EQ(MessageBoxTimeoutW(nullptr, u"Saved", u"Ringsift", 9, 0, 100), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_MSGBOX_STYLE));

    SetModalInteraction(&scripted);
    EXPECT_EQ(MessageBoxTimeoutW(nullptr, u"Saved", u"Ringsift", MB_OK, 0, 250), IDTIMEOUT);
    EXPECT_EQ(MessageBoxW(nullptr, u"Saved", u"Ringsift", MB_OK), IDOK);
    SetModalInteraction(nullptr);
    EXPECT_EQ(scripted.timeouts, (std::vector<DWORD>{250, 0xFFFFFFFF}));
}
