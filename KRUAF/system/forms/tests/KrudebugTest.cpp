/*
 * A worker asks for a message box while the main thread serves its messages, and a scripted modal
 * notes on which thread, with which type and under which caption the box is shown.
 */
#include "system/forms/Krudebug.h"

#include "rtl/Threads.h"
#include "vcl/Forms.h"
#include "vcl/testing/VclTesting.h"
#include "win32/ThreadIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Nkruaf;

namespace {

// Notes the thread each box is shown on.
class ThreadNotingModal : public vcl::test::ScriptedModal {
public:
    int messageBox(const win32::MessageBoxRequest& request) override
    {
        thread = win32::GetCurrentThreadId();
        type = request.type;
        caption = std::u16string(request.caption);
        return ScriptedModal::messageBox(request);
    }
    win32::DWORD thread = 0;
    win32::UINT type = 0;
    std::u16string caption;
};

} // namespace

TEST(ShowThreadMessage, ABoxFromAWorkerIsShownOnTheMainThread)
{
    ThreadNotingModal modal;
    modal.AnswerMessage(vcl::mrOk, u"disk full");
    const rtl::UnicodeString previousTitle = vcl::Application->Title();
    vcl::Application->SetTitle(u"Ringsift");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ShowThreadMessage(u"disk full");
        done = true;
    });
    // The main thread has to keep serving messages: joining the worker right away would block it,
    // and a box handed over to it could not be shown.
    while (!done)
        vcl::Application->ProcessMessages();
    worker.join();
    // Put back before the checks, as the application object outlives this test.
    vcl::Application->SetTitle(previousTitle);
    EXPECT_EQ(modal.thread, rtl::MainThreadID);
    EXPECT_EQ(modal.caption, u"Ringsift");
    EXPECT_EQ(modal.type, win32::MB_TOPMOST | win32::MB_SETFOREGROUND | win32::MB_ICONWARNING);
}
