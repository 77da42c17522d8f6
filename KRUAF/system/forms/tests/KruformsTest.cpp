/*
 * Checks bringing windows to the front, storing and restoring form states, and message dialogs
 * with their count-down. Small helpers set the scene: a form that notes the lock time-out, a
 * window on a second thread and a pair of monitors. In the dialog tests a ScriptedModal answers
 * each modal show with a queued callback, so a test can look at the shown dialog, run its modal
 * loop or throw. Dialogs are found through the screen's form list by their message text, which
 * therefore differs from test to test.
 */
#include "system/forms/Kruforms.h"

#include "foundation/kruCoreExceptions.h"
#include "testsupport/TempFolder.h"
#include "vcl/Forms.h"
#include "vcl/Screenshot.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/VclTesting.h"
#include "win32/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace Nkruaf;
using namespace vcl;

namespace {

// Notes the foreground lock time-out whenever a setting change is announced.
class SettingsWatcher : public TForm {
public:
    using TForm::TForm;
    // The value is read while the change is being announced, so lifting the lock and putting it
    // back leave one entry each. The message still goes on to TForm.
    void Dispatch(TMessage& message) override
    {
        if (message.Msg == win32::WM_SETTINGCHANGE) {
            win32::DWORD timeout = 0;
            win32::SystemParametersInfoW(win32::SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
            timeouts.push_back(timeout);
        }
        TForm::Dispatch(message);
    }
    std::vector<win32::DWORD> timeouts;
};

// A window on a thread of its own that keeps its queue until the end.
class WorkerWindow {
public:
    WorkerWindow()
        : thread_([this] {
              win32::MSG msg;
              // Peeking makes the system create the thread's message queue, which joining the
              // input of two threads needs. It happens before window_ is set, so the queue exists
              // once the constructor returns.
              win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_NOREMOVE);
              wc_.lpfnWndProc = win32::DefWindowProcW;
              wc_.lpszClassName = u"KruformsWorker";
              win32::RegisterClassW(&wc_);
              window_ = win32::CreateWindowExW(0, u"KruformsWorker", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                              nullptr);
              // A window can be destroyed only by the thread that created it, so the thread stays
              // until stop_ is set and then cleans up itself.
              while (!stop_)
                  win32::Sleep(1);
              win32::DestroyWindow(window_);
              win32::UnregisterClassW(u"KruformsWorker", nullptr);
          })
    {
        // Waits for the worker to publish the window, so Handle gives a usable window as soon as
        // the constructor is done.
        while (!window_)
            win32::Sleep(1);
    }
    ~WorkerWindow()
    {
        stop_ = true;
        thread_.join();
    }
    win32::HWND Handle() const { return window_; }

private:
    win32::WNDCLASSW wc_{};
    std::atomic<win32::HWND> window_{nullptr};
    std::atomic<bool> stop_{false};
    // Declared last: members are built in this order, so the window class, the handle and the stop
    // flag exist before the thread that uses them starts.
    std::thread thread_;
};

// Two monitors side by side for the scope.
class TwoMonitors {
public:
    TwoMonitors()
    {
        // The bounds in use are noted first; the destructor makes them the monitor list again.
        for (int i = 0; i < Screen->MonitorCount(); ++i)
            saved_.push_back(Screen->Monitors(i)->BoundsRect());
        // The numbers are left, top, right and bottom: the second monitor starts at x = 1920, is
        // 1280 wide and ends with column 3199.
        Screen->SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}});
    }
    ~TwoMonitors() { Screen->SetMonitors(saved_); }

private:
    std::vector<TRect> saved_;
};

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ForceWindowToFront, BringsTheWindowInFrontAndPutsTheLockBack)
{
    SettingsWatcher front(nullptr), other(nullptr);
    front.Show();
    other.Show();

    // In front already: nothing else is done.
    ASSERT_TRUE(win32::SetForegroundWindow(front.Handle()));
    EXPECT_TRUE(ForceWindowToFront(front.Handle()));
    EXPECT_TRUE(front.timeouts.empty());

    // Another window of the same thread: input cannot be joined, so the lock
    // is lifted for the call and put back.
    EXPECT_TRUE(ForceWindowToFront(other.Handle()));
    EXPECT_EQ(win32::GetForegroundWindow(), other.Handle());
    // Two announcements in this order: 0 while the lock is lifted, then 200000, the value put
    // back.
    EXPECT_EQ(front.timeouts, (std::vector<win32::DWORD>{0, 200000}));

    // A hidden, minimised form is shown.
    TForm iconic(nullptr);
    iconic.SetWindowState(wsMinimized);
    ASSERT_TRUE(win32::IsIconic(iconic.Handle()));
    EXPECT_TRUE(ForceWindowToFront(iconic.Handle()));
    test::ProcessPending();
    EXPECT_TRUE(iconic.Visible());
    EXPECT_EQ(Screen->ActiveForm(), &iconic);
}

TEST(ForceWindowToFront, JoinsTheInputOfAnotherThread)
{
    SettingsWatcher front(nullptr);
    front.Show();
    ASSERT_TRUE(win32::SetForegroundWindow(front.Handle()));
    WorkerWindow worker;
    EXPECT_TRUE(ForceWindowToFront(worker.Handle()));
    EXPECT_EQ(win32::GetForegroundWindow(), worker.Handle());
    // No announcement came, so joining the input was enough and the lock time-out was not touched.
    EXPECT_TRUE(front.timeouts.empty());

    // The input is parted again afterwards.
    ASSERT_TRUE(win32::SetForegroundWindow(front.Handle()));
    // If the two threads still shared their input, this call could bring the worker's window to
    // the front; once parted, the front form has to stay there.
    win32::BringWindowToTop(worker.Handle());
    EXPECT_EQ(win32::GetForegroundWindow(), front.Handle());
}

TEST(RestoreForm, TakesTheFormBackToNormal)
{
    TForm form(nullptr);
    form.Show();
    form.SetWindowState(wsMaximized);
    ASSERT_TRUE(win32::IsZoomed(form.Handle()));
    RestoreForm(&form);
    // Lets the queued messages run, so that form and window agree before both are asked.
    test::ProcessPending();
    EXPECT_EQ(form.WindowState(), wsNormal);
    EXPECT_FALSE(win32::IsZoomed(form.Handle()));
    try {
        RestoreForm(nullptr);
        ADD_FAILURE() << "accepted";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Parameter 'form' cannot be NULL");
    }
}

TEST(KRUFormState, PositionIsKeptPerMonitor)
{
    TwoMonitors monitors;
    TForm form(nullptr);
    form.SetBounds(2000, 50, 400, 300);
    TKRUFormState state;
    // The left edge at 2000 lies on the second monitor, which starts at 1920, so Left becomes 2000
    // - 1920 = 80.
    state.CaptureState(&form);
    EXPECT_EQ(state.GetMonitor(), 1);
    EXPECT_EQ(state.GetLeft(), 80);
    EXPECT_EQ(state.GetTop(), 50);
    form.SetBounds(10, 10, 100, 100);
    // The way back adds the monitor's edge again: 1920 + 80 = 2000.
    state.RestoreState();
    EXPECT_EQ(form.Left(), 2000);
    EXPECT_EQ(form.Width(), 400);

    // Each monitor holds its own left edge.
    const struct {
        int left, monitor, offset;
    } edges[] = {{0, 0, 0}, {80, 0, 80}, {1919, 0, 1919}, {1920, 1, 0}, {3199, 1, 1279}};
    // The values lie on both sides of each limit: 1919 is the last column of monitor 0, 1920 the
    // first of monitor 1 with offset 0, and 3199 its last with offset 3199 - 1920 = 1279.
    for (const auto& e : edges) {
        SCOPED_TRACE(e.left);
        form.SetLeft(e.left);
        state.CaptureState(&form);
        EXPECT_EQ(state.GetMonitor(), e.monitor);
        EXPECT_EQ(state.GetLeft(), e.offset);
    }

    // Left of every monitor: the monitor and left of before stay.
    form.SetBounds(2000, 50, 400, 300);
    // Captured afresh, so the values that have to stay are 1 and 80 and not the 1279 of the loop's
    // last pass.
    state.CaptureState(&form);
    form.SetLeft(-200);
    state.CaptureState(&form);
    EXPECT_EQ(state.GetMonitor(), 1);
    EXPECT_EQ(state.GetLeft(), 80);
}

TEST(KRUFormState, SavesAndReadsTheChosenGroups)
{
    TwoMonitors monitors;
    TForm form(nullptr);
    form.SetBounds(2000, 50, 400, 300);
    form.Handle(); // its window's socket stays: made before the folder's leak check
    testsupport::TempFolder folder;
    const UnicodeString file = folder.Wide("forms.ini");

    TKRUFormState saved;
    saved.CaptureState(&form);
    ASSERT_TRUE(saved.SaveToINIFile(file, u"Main"));
    // The default options hold position and size only, so no MinMaxState key is written.
    EXPECT_EQ(ReadAll(folder.path("forms.ini")),
              "[Main]\r\nMonitor=1\r\nTop=50\r\nLeft=80\r\nWidth=400\r\nHeight=300\r\n");

    // Missing file or section: nothing is taken from the form.
    TKRUFormState read;
    EXPECT_FALSE(read.ReadFromINIFile(folder.Wide("none.ini"), u"Main", &form, true));
    EXPECT_FALSE(read.ReadFromINIFile(file, u"Other", &form, true));
    EXPECT_EQ(read.GetForm(), nullptr);

    struct Case {
        const char* keys;
        int left, top, width, height;
    };
    // Each case starts from a form at (10, 10) of 100 by 100. In the first, Left is 1920 + 80 =
    // 2000; in the second, the missing Width stays 100. With monitor 2 or -1 Left stays 10, while
    // Top and the size are still taken from the file.
    const Case cases[] = {
        // The window state is not read unless asked for.
        {"MinMaxState=1\nMonitor=1\nLeft=80\nTop=5\nWidth=600\nHeight=200\n", 2000, 5, 600, 200},
        // A missing key keeps the form's own value.
        {"Monitor=0\nLeft=30\nTop=5\nHeight=200\n", 30, 5, 100, 200},
        // A monitor that is not there (any more): the position stays.
        {"Monitor=2\nLeft=30\nTop=5\nWidth=600\nHeight=200\n", 10, 5, 600, 200},
        {"Monitor=-1\nLeft=30\nTop=5\nWidth=600\nHeight=200\n", 10, 5, 600, 200},
    };
    const UnicodeString stored = folder.Wide("stored.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before it is read.
        std::ofstream(folder.path("stored.ini")) << "[Stored]\n" << c.keys;
        form.SetBounds(10, 10, 100, 100);
        TKRUFormState state;
        ASSERT_TRUE(state.ReadFromINIFile(stored, u"Stored", &form, true));
        EXPECT_EQ(form.Left(), c.left);
        EXPECT_EQ(form.Top(), c.top);
        EXPECT_EQ(form.Width(), c.width);
        EXPECT_EQ(form.Height(), c.height);
        EXPECT_EQ(form.WindowState(), wsNormal);
    }
}

TEST(KRUFormState, AMinimisedFormRestoresMinimisedWhereItIs)
{
    TForm form(nullptr);
    form.SetBounds(100, 100, 300, 200);
    form.Show();
    form.SetWindowState(wsMinimized);
    TKRUFormState state;
    // The window state is not among the default options and has to be added.
    state.Options << fsoState;
    state.CaptureState(&form);
    EXPECT_EQ(state.GetMinMaxState(), 1);

    form.SetWindowState(wsNormal);
    form.SetBounds(5, 5, 50, 50);
    // Read back from the form instead of using the numbers set, since a frame may shift a shown
    // window.
    const TRect bounds{form.Left(), form.Top(), form.Left() + form.Width(), form.Top() + form.Height()};
    // The copy takes the form pointer and the options along, so it can restore without the
    // original.
    TKRUFormState copy = state;
    // The capture was made with other bounds. A minimised state is applied alone, so the form has
    // to keep the bounds it has now.
    copy.RestoreState();
    test::ProcessPending();
    EXPECT_EQ(form.WindowState(), wsMinimized);
    EXPECT_EQ((TRect{form.Left(), form.Top(), form.Left() + form.Width(), form.Top() + form.Height()}), bounds);

    // A minimised application counts as well.
    TForm main(nullptr), other(nullptr);
    TCustomForm* previousMain = Application->MainForm();
    Application->SetMainForm(&main);
    main.Show();
    other.Show();
    state.CaptureState(&other);
    EXPECT_EQ(state.GetMinMaxState(), 0);
    // Only the main form is minimised; other stays as it is and is still captured as minimised.
    main.SetWindowState(wsMinimized);
    state.CaptureState(&other);
    EXPECT_EQ(state.GetMinMaxState(), 1);
    // Put back before main goes out of scope, so the application does not keep a pointer to a
    // destroyed form.
    Application->SetMainForm(previousMain);
}

// ------------------------------------------------------- message dialogs

namespace {

// The message dialogs alive now that show this text.
std::vector<TForm*> MessageForms(const UnicodeString& text)
{
    std::vector<TForm*> found;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        auto* form = dynamic_cast<TForm*>(Screen->Forms(i));
        // A message dialog is known by its label named Message; a form without one is passed over.
        auto* message = form ? test::Find<TLabel>(form, u"Message") : nullptr;
        if (message && message->Caption() == text)
            found.push_back(form);
    }
    return found;
}

// The count-down's label on the form, or null.
TLabel* CountdownLabel(TCustomForm* form)
{
    // Pos counts from 1, so a result of 1 means that the caption begins with these words.
    for (int i = 0; i < form->ControlCount(); ++i)
        if (auto* label = dynamic_cast<TLabel*>(form->Controls(i)); label && label->Caption().Pos(u"Closing in") == 1)
            return label;
    return nullptr;
}

// The count-down label's texts as the modal loop goes idle between ticks.
struct CountdownWatch {
    TCustomForm* form = nullptr;
    std::vector<UnicodeString> seen;
    // Idle comes many times between two ticks, so a text is noted only when it differs from the
    // last one.
    void Idle(TObject*, bool&)
    {
        TLabel* label = form ? CountdownLabel(form) : nullptr;
        if (label && (seen.empty() || seen.back() != label->Caption()))
            seen.push_back(label->Caption());
    }
};

// Runs the messages that come for a while, past a count-down tick.
void RunMessagesFor(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    // Short sleeps between the rounds let timers come due without keeping the processor busy.
    while (std::chrono::steady_clock::now() < end) {
        test::ProcessPending();
        win32::Sleep(20);
    }
}

// Only an EKRUException is caught and compared. A call that returns normally is a failure, and an
// exception of another type goes on to the test framework.
template <typename Call>
void ExpectKRUError(Call call, const char16_t* message)
{
    try {
        call();
        ADD_FAILURE() << "nothing raised";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, message);
    }
}

} // namespace

TEST(KRUMsgDialog, CountsDownThenPressesTheDefaultButton)
{
    test::ScriptedModal modal;
    CountdownWatch watch;
    TApplicationEvents events(nullptr);
    events.OnIdle = rtl::MakeClosure<&CountdownWatch::Idle>(&watch);
    const UnicodeString text = u"Line 4 lost its logger connection.\nReconnect now?";
    // Runs in place of the modal show. RunModalLoop then keeps the dialog going until its modal
    // result is set, here by the count-down, and that result becomes the answer.
    modal.AnswerModal([&](TCustomForm* shown) {
        EXPECT_EQ(shown->Caption(), u"Logger");
        // The idle handler notes nothing until it has this form.
        watch.form = shown;
        test::ProcessPending(); // the default button takes the focus
        const std::filesystem::path file = std::filesystem::path(RINGSIFT_SHOT_DIR) / "kruaf_countdown_dialog.png";
        EXPECT_TRUE(SaveControlImage(shown, UnicodeString(file.string().c_str())));
        return shown->RunModalLoop();
    });
    const auto start = std::chrono::steady_clock::now();
    // No, not the dialog's own default Yes, is pressed.
    EXPECT_EQ(KRUMsgDialog(u"Logger", text, mtConfirmation, mbYesNo, mrNo, 2), mrNo);
    // Two seconds less 200 ms of slack for the timer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
    // The label starts at the full count and no text for 0 is seen, since the last tick presses
    // the button.
    EXPECT_EQ(watch.seen, (std::vector<UnicodeString>{u"Closing in 2 secs", u"Closing in 1 secs"}));
    EXPECT_TRUE(MessageForms(text).empty()); // gone with the factory
}

TEST(KRUDialogFactory, WithoutSecondsTheDialogIsPlainWithTheDefaultButtonFocused)
{
    test::ScriptedModal modal;
    TKRUDialogFactory factory(true);
    factory.Register(7, u"Export the list?", mtConfirmation, mbYesNoCancel, mrNo);
    EXPECT_TRUE(MessageForms(u"Export the list?").empty()); // built on demand
    modal.AnswerModal([](TCustomForm* shown) {
        test::ProcessPending();
        // The default result mrNo has to lead the focus to the button No. The messages have to run
        // first, because the focus is set through the form's queue.
        EXPECT_EQ(TControl::FromWidget(shown->Widget()->focusWidget()), test::Find<TButton>(shown, u"No"));
        EXPECT_EQ(shown->Caption(), u"Confirm");
        EXPECT_EQ(CountdownLabel(shown), nullptr);
        // Ends the show without pressing a button; ShowDialog has to return this value unchanged.
        return mrCancel;
    });
    EXPECT_EQ(factory.ShowDialog(7, 0), mrCancel);
    EXPECT_EQ(MessageForms(u"Export the list?").size(), 1u); // kept for the next show
}

TEST(KRUDialogFactory, RegistrationErrors)
{
    TKRUDialogFactory factory(true);
    factory.Register(1, u"first", mtInformation, TMsgDlgButtons() << mbOK, mrOk);
    ExpectKRUError([&] { factory.Register(1, u"again", mtInformation, TMsgDlgButtons() << mbOK, mrOk); },
                   u"Dialog ID already registered");
    ExpectKRUError([&] { factory.ShowDialog(2, 0); }, u"Dialog ID not registered");
    // With true the registrations go too, so id 1 is then unknown and is not built again on
    // demand.
    factory.FreeDialogs(true);
    ExpectKRUError([&] { factory.ShowDialog(1, 0); }, u"Dialog ID not registered");
}

TEST(KRUDialogFactory, ADialogFreedElsewhereIsBuiltAgainOnlyOnDemand)
{
    test::ScriptedModal modal;
    // With false the dialog is built at registration and is in the screen's list before it is
    // shown.
    TKRUDialogFactory ahead(false);
    ahead.Register(1, u"Built ahead", mtWarning, TMsgDlgButtons() << mbOK, mrOk);
    ASSERT_EQ(MessageForms(u"Built ahead").size(), 1u);
    // Deleted from outside the factory, which watches the form and so must not hand it out again.
    delete MessageForms(u"Built ahead").front();
    ExpectKRUError([&] { ahead.ShowDialog(1, 0); }, u"Dialog not available");

    TKRUDialogFactory onDemand(true);
    onDemand.Register(1, u"Built on demand", mtWarning, TMsgDlgButtons() << mbOK, mrOk);
    // One answer for each of the two shows that follow.
    modal.AnswerModal([](TCustomForm*) { return mrOk; }).AnswerModal([](TCustomForm*) { return mrOk; });
    EXPECT_EQ(onDemand.ShowDialog(1, 0), mrOk);
    ASSERT_EQ(MessageForms(u"Built on demand").size(), 1u);
    delete MessageForms(u"Built on demand").front();
    EXPECT_EQ(onDemand.ShowDialog(1, 0), mrOk);
    // The second show built a new dialog in place of the deleted one, so exactly one is alive.
    EXPECT_EQ(MessageForms(u"Built on demand").size(), 1u);
}

TEST(KRUDialogFactory, TheCountdownSpaceIsAddedOncePerShow)
{
    test::ScriptedModal modal;
    TKRUDialogFactory factory(false);
    factory.Register(3, u"Saved", u"Settings saved.", mtInformation, TMsgDlgButtons() << mbOK, mrOk);
    TForm* dialog = MessageForms(u"Settings saved.").front();
    // The height without the count-down, which has to be back after each show.
    const int height = dialog->ClientHeight();
    std::vector<int> shownHeights;
    const auto shown = [&](TCustomForm* form) {
        // Noted in both shows: space that was not taken back would make the second one taller.
        shownHeights.push_back(form->ClientHeight());
        TLabel* label = CountdownLabel(form);
        EXPECT_NE(label, nullptr);
        if (label) { // below the dialog's own contents, inside the form
            // From the label's top to the form's lower edge there are two text heights, one for
            // the line itself and one below it. With a top of 120 and a text height of 15 the
            // client height is 150.
            EXPECT_EQ(label->Top() + 2 * label->Canvas()->TextHeight(label->Caption()), form->ClientHeight());
        }
        return form->RunModalLoop();
    };
    modal.AnswerModal(shown).AnswerModal(shown);
    EXPECT_EQ(factory.ShowDialog(3, 1), mrOk);
    EXPECT_EQ(dialog->ClientHeight(), height);
    EXPECT_EQ(CountdownLabel(dialog), nullptr);
    EXPECT_EQ(factory.ShowDialog(3, 1), mrOk);
    EXPECT_EQ(dialog->ClientHeight(), height);
    ASSERT_EQ(shownHeights.size(), 2u);
    EXPECT_GT(shownHeights[0], height);
    EXPECT_EQ(shownHeights[1], shownHeights[0]);
}

TEST(KRUDialogFactory, ARaisingShowModalLeavesNoCountdownBehind)
{
    test::ScriptedModal modal;
    TKRUDialogFactory factory(true);
    factory.Register(1, u"Raise", mtError, TMsgDlgButtons() << mbOK, mrOk);
    // The callback throws while the count-down is set up, as a failing modal show would.
    modal.AnswerModal([](TCustomForm*) -> TModalResult { throw rtl::Exception(u"shown badly"); });
    EXPECT_THROW(factory.ShowDialog(1, 1), rtl::Exception);
    TForm* dialog = MessageForms(u"Raise").front();
    const int height = dialog->ClientHeight();
    EXPECT_EQ(CountdownLabel(dialog), nullptr);
    // The tick that would have pressed OK never comes.
    RunMessagesFor(std::chrono::milliseconds(1300));
    // The 1300 ms are longer than the count-down of one second, so a timer left running would have
    // set mrOk by now.
    EXPECT_EQ(dialog->ModalResult(), mrNone);
    EXPECT_EQ(dialog->ClientHeight(), height);
}

TEST(KRUDialogFactory, ACountdownWithoutTheDefaultButtonStopsAndLeavesTheDialogOpen)
{
    test::ScriptedModal modal;
    TKRUDialogFactory factory(true);
    // The dialog has the buttons OK and Cancel but none with mrAll, so the press at the end of the
    // count-down finds nothing.
    factory.Register(1, u"No such button", mtWarning, mbOKCancel, mrAll);
    modal.AnswerModal([](TCustomForm* shown) {
        // Runs past the end of the count-down of one second while the dialog is still shown.
        RunMessagesFor(std::chrono::milliseconds(1300));
        EXPECT_EQ(shown->ModalResult(), mrNone);
        EXPECT_TRUE(shown->Visible());
        return mrCancel;
    });
    // The result is the callback's mrCancel: the default result is not returned just because the
    // time is up.
    EXPECT_EQ(factory.ShowDialog(1, 1), mrCancel);
}

