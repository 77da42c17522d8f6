// The one event loop: messages, idle turns, other threads and exceptions.
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/VclTesting.h"

#include "rtl/Threads.h"
#include "win32/MainThreadHook.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace vcl;

namespace {

// Turns the application's loop by hand, with HandleMessage or ProcessMessages, and checks what
// arrives: posted and sent messages, idle turns, timer ticks, calls from threads and errors.
// TPingForm logs its own message and leaves the rest to TForm; Handlers counts idle turns and
// collects error texts. The main thread has to keep pumping while a worker waits on it, so where a
// worker sends or synchronizes, the join comes after the loop. Application is shared by the tests,
// so what they set on it is taken back.
constexpr unsigned MsgPing = win32::WM_USER + 7;

// A form with one message handler, as forms declare them.
class TPingForm : public TForm {
public:
    using TForm::TForm;
    // Answers its own message without calling the base; anything else has to go on to
    // TForm::Dispatch, or the form loses its standard handling.
    void Dispatch(TMessage& Message) override
    {
        if (Message.Msg == MsgPing) {
            pings.push_back(Message.WParam);
            onMainThread = win32::IsMainThread();
            // Travels back to the caller of SendMessageW; for a posted message nobody reads it.
            Message.Result = 42;
            return;
        }
        TForm::Dispatch(Message);
    }
    std::vector<win32::WPARAM> pings;
    bool onMainThread = false;
};

struct Handlers {
    std::vector<UnicodeString> errors;
    int idles = 0;
    void Failing(TObject*) { throw rtl::Exception(u"handler failed"); }
    void Error(TObject*, rtl::Exception* E) { errors.push_back(E->Message); }
    void Idle(TObject*, bool& Done)
    {
        ++idles;
        Done = false; // no wait: the test goes on
    }
};

} // namespace

TEST(EventLoop, AnExceptionInAHandlerReachesOnExceptionAndTheLoopGoesOn)
{
    Handlers h;
    auto form = std::make_unique<TForm>(nullptr);
    auto* events = new TApplicationEvents(form.get());
    events->OnException = rtl::MakeClosure<&Handlers::Error>(&h);
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    button->OnClick = rtl::MakeClosure<&Handlers::Failing>(&h);
    form->Show();

    test::ClickOn(button); // from Qt's event delivery
    test::ClickOn(button);
    // The second entry shows that the first exception did not stop later clicks from being
    // handled.
    EXPECT_EQ(h.errors, (std::vector<UnicodeString>{u"handler failed", u"handler failed"}));

    // And from Qt's own timers, with an exception that is not the RTL's.
    QTimer::singleShot(0, [&] { throw std::runtime_error("from a timer"); });
    test::ProcessPending();
    // A standard exception reaches the handler as an rtl::Exception that carries the text of
    // what().
    EXPECT_EQ(h.errors.back(), u"from a timer");
}

TEST(EventLoop, WithoutOnExceptionTheErrorIsShown)
{
    test::ScriptedModal modal;
    // The message box adds a full stop to the exception's text, so "handler failed" is expected as
    // "handler failed."
    modal.AnswerMessage(mrOk, u"handler failed.");
    Handlers h;
    auto form = std::make_unique<TForm>(nullptr);
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    button->OnClick = rtl::MakeClosure<&Handlers::Failing>(&h);
    form->Show();
    test::ClickOn(button);
}

TEST(EventLoop, OnIdleOncePerDrainedQueue)
{
    Handlers h;
    Application->OnIdle = rtl::MakeClosure<&Handlers::Idle>(&h);
    // Empties the queue of leftovers first, so that the turns counted below meet only this test's
    // three messages.
    test::ProcessPending();
    auto form = std::make_unique<TPingForm>(nullptr);
    for (int i = 0; i < 3; ++i)
        win32::PostMessageW(form->Handle(), MsgPing, i, 0);
    // Three turns take one message each; the fourth finds the queue empty and makes the single
    // idle turn.
    for (int i = 0; i < 4; ++i)
        Application->HandleMessage();
    // The closure points at a local, so it has to come off the shared Application before the test
    // ends.
    Application->OnIdle = nullptr;
    EXPECT_EQ(form->pings, (std::vector<win32::WPARAM>{0, 1, 2}));
    EXPECT_EQ(h.idles, 1);
}

TEST(EventLoop, AMessageFromAWorkerReachesDispatchOnTheMainThread)
{
    auto form = std::make_unique<TPingForm>(nullptr);
    win32::HWND handle = form->Handle();
    std::thread worker([handle] { win32::PostMessageW(handle, MsgPing, 5, 0); });
    // Joining before the loop runs is fine for a post, which returns without waiting; the message
    // stays queued.
    worker.join();
    // The wake-up came from the worker; the main thread's wait ends.
    Application->HandleMessage();
    EXPECT_EQ(form->pings, (std::vector<win32::WPARAM>{5}));
    EXPECT_TRUE(form->onMainThread);

    // A message sent from a worker runs on the main thread too; the worker
    // gets the handler's result. Sent messages and thread calls run inside
    // the message calls without being a message, so the test polls.
    win32::LRESULT result = 0;
    std::thread sender([&] { result = win32::SendMessageW(handle, MsgPing, 6, 0); });
    // SendMessageW holds the worker until the handler has run, so joining before this loop would
    // wait for ever. The 5 from above is already in the list, so a size of 2 means the 6 has
    // arrived.
    while (form->pings.size() < 2)
        Application->ProcessMessages();
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(form->onMainThread);
}

TEST(EventLoop, SynchronizeRunsOnTheMainThreadWhileTheLoopWaits)
{
    std::thread::id ranOn;
    std::thread worker([&] { rtl::TThread::Synchronize(nullptr, [&] { ranOn = std::this_thread::get_id(); }); });
    // A default thread id stands for no thread, so the loop ends once the call has run. The call
    // is made inside ProcessMessages, so ranOn is written and read on the same thread.
    while (ranOn == std::thread::id())
        Application->ProcessMessages();
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(EventLoop, TimersFireFromTheLoopAndTheirErrorsAreHandled)
{
    struct Ticks {
        int count = 0;
        std::vector<UnicodeString> errors;
        void Tick(TObject*)
        {
            // Only the second tick throws; waiting for a third below shows that the timer goes on
            // after an error.
            if (++count == 2)
                throw rtl::Exception(u"tick failed");
        }
        void Error(TObject*, rtl::Exception* E) { errors.push_back(E->Message); }
    } ticks;
    auto form = std::make_unique<TForm>(nullptr);
    auto* events = new TApplicationEvents(form.get());
    events->OnException = rtl::MakeClosure<&Ticks::Error>(&ticks);
    auto* timer = new TTimer(form.get());
    timer->SetInterval(10);
    timer->SetOnTimer(rtl::MakeClosure<&Ticks::Tick>(&ticks));
    while (ticks.count < 3)
        Application->HandleMessage();
    timer->SetEnabled(false);
    EXPECT_EQ(ticks.errors, (std::vector<UnicodeString>{u"tick failed"}));
}

// An event raised from inside a handler is dispatched on its own: cancelling
// one dispatch neither stops nor restarts the other.
TEST(EventLoop, ACancelledDispatchInsideAHandlerLeavesTheOuterOneAlone)
{
    // Two listeners on the same events. A hint makes the first one raise a help event from within
    // its handler, which nests one dispatch in the other. cancelFirst picks the one to cancel:
    // false cancels the inner help dispatch, true the outer hint dispatch.
    struct Nested {
        TApplicationEvents* first = nullptr;
        bool cancelFirst = false;
        int secondHints = 0;
        void RaiseHelp(TObject*)
        {
            // Cancelled before the inner dispatch starts, so the mark on the outer one has to
            // survive a whole nested dispatch.
            if (cancelFirst)
                first->CancelDispatch();
            Application->HelpCommand(0, 0);
        }
        bool CancelHelp(uint16_t, intptr_t, bool&)
        {
            if (!cancelFirst)
                second->CancelDispatch();
            return false;
        }
        void CountHint(TObject*) { ++secondHints; }
        TApplicationEvents* second = nullptr;
    } nested;
    TApplicationEvents first(nullptr), second(nullptr);
    nested.first = &first;
    nested.second = &second;
    first.OnHint = rtl::MakeClosure<&Nested::RaiseHelp>(&nested);
    second.OnHelp = rtl::MakeClosure<&Nested::CancelHelp>(&nested);
    second.OnHint = rtl::MakeClosure<&Nested::CountHint>(&nested);

    Application->SetHint(u"the help dispatch is cancelled");
    // Only the help dispatch was cancelled, so the hint still went on to the second listener.
    EXPECT_EQ(nested.secondHints, 1);
    nested.cancelFirst = true;
    Application->SetHint(u"the hint dispatch is cancelled");
    // Still 1: the hint stopped at the first listener, although the help event raised afterwards
    // ran uncancelled.
    EXPECT_EQ(nested.secondHints, 1);
    // The hint belongs to the shared Application, so it is emptied for the tests that follow.
    Application->SetHint(u"");
}
