// Forms: closing, placement, the screen, the command line and screenshots.
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/Screenshot.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/VclTesting.h"

#include "rtl/TypInfo.h"
#include "win32/MessageBox.h"
#include "win32/ThreadIds.h"
#include "win32/Time.h"
#include "win32/WinUser.h"

#include <QEvent>
#include <QPointer>

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace vcl;

namespace {

struct CloseHandlers {
    bool allow = true;
    TCloseAction action = caHide;
    int queries = 0;
    int closes = 0;
    void Query(TObject*, bool& CanClose)
    {
        ++queries;
        CanClose = allow;
    }
    void Close(TObject*, TCloseAction& Action)
    {
        ++closes;
        Action = action;
    }
};

// A form with a menu bar of one menu, which takes height from the window.
std::unique_ptr<TForm> FormWithMenu()
{
    auto form = std::make_unique<TForm>(nullptr);
    auto* menu = new TMainMenu(form.get());
    auto* file = new TMenuItem(form.get());
    file->SetCaption(u"&File");
    menu->Items()->Add(file);
    form->SetMenu(menu);
    return form;
}

} // namespace

TEST(Forms, CloseFollowsOnCloseQueryAndOnClose)
{
    CloseHandlers h;
    auto* form = new TForm(nullptr);
    form->OnCloseQuery = rtl::MakeClosure<&CloseHandlers::Query>(&h);
    form->OnClose = rtl::MakeClosure<&CloseHandlers::Close>(&h);
    form->Show();

    h.allow = false;
    form->Close();
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(h.closes, 0);

    h.allow = true;
    h.action = caNone;
    form->Widget()->close(); // the window's close button
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(h.closes, 1);

    h.action = caHide;
    form->Close();
    EXPECT_FALSE(form->Visible());

    // caFree destroys the form once the handler has returned.
    form->Show();
    h.action = caFree;
    QPointer<QWidget> widget = form->Widget();
    form->Close();
    EXPECT_TRUE(widget);
    test::ProcessPending();
    EXPECT_FALSE(widget);
}

TEST(Forms, TaskWindowsAndTopMostsFollowTheHandles)
{
    TForm main(nullptr), other(nullptr), hidden(nullptr), dialog(nullptr);
    main.Show();
    other.Show();
    hidden.Handle();
    dialog.Show();
    win32::EnableWindow(other.Handle(), win32::FALSE); // already disabled: left alone
    EXPECT_FALSE(other.Widget()->isEnabled());

    TTaskWindowList list = DisableTaskWindows(dialog.Handle());
    EXPECT_FALSE(main.Widget()->isEnabled());
    EXPECT_TRUE(dialog.Widget()->isEnabled());
    EXPECT_TRUE(win32::IsWindowEnabled(hidden.Handle()));
    EnableTaskWindows(list);
    EXPECT_TRUE(main.Widget()->isEnabled());
    EXPECT_FALSE(other.Widget()->isEnabled());
    EnableTaskWindows(nullptr);

    dialog.Hide();
    EXPECT_FALSE(win32::IsWindowVisible(dialog.Handle()));

    other.SetFormStyle(fsStayOnTop);
    Application->NormalizeTopMosts();
    EXPECT_FALSE(other.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    Application->RestoreTopMosts();
    EXPECT_TRUE(other.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(other.Visible());
    Application->RestoreTopMosts(); // unbalanced: nothing
    EXPECT_TRUE(other.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(Forms, AGreyedCloseCommandGreysTheCloseButton)
{
    TForm form(nullptr);
    form.Show();
    const auto closeButton = [&] { return bool(form.Widget()->windowFlags() & Qt::WindowCloseButtonHint); };
    win32::HMENU menu = win32::GetSystemMenu(form.Handle(), win32::FALSE);
    ASSERT_NE(menu, nullptr);
    win32::EnableMenuItem(menu, win32::SC_CLOSE, win32::MF_BYCOMMAND | win32::MF_GRAYED);
    EXPECT_TRUE(closeButton()); // until the menu bar is drawn
    win32::DrawMenuBar(form.Handle());
    EXPECT_FALSE(closeButton());
    EXPECT_TRUE(form.Visible());
    win32::EnableMenuItem(menu, win32::SC_CLOSE, win32::MF_BYCOMMAND | win32::MF_ENABLED);
    win32::DrawMenuBar(form.Handle());
    EXPECT_TRUE(closeButton());
}

TEST(Forms, APostedCloseClosesTheForm)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->Show();
    win32::PostMessageW(form->Handle(), win32::WM_CLOSE, 0, 0);
    test::ProcessPending();
    EXPECT_FALSE(form->Visible());
}

// A session's end asks the main form to close as the user's close does,
// and ends Run even where the form refuses. Run is left to a child process:
// it ends the application for good.
TEST(Forms, ASessionsEndEndsRunEvenWhereTheMainFormRefusesToClose)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(20); // a Run that never ends fails the test
            CloseHandlers h;
            h.allow = false;
            TForm form(nullptr);
            form.OnCloseQuery = rtl::MakeClosure<&CloseHandlers::Query>(&h);
            Application->SetMainForm(&form);
            win32::PostThreadMessageW(win32::GetCurrentThreadId(), win32::WM_ENDSESSION, win32::TRUE, 0);
            Application->Run();
            _exit(h.queries == 1 && form.Visible() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A message box open when the session ends (one shown at start-up, say)
// ends with the application, as Windows' modal loops end at WM_QUIT: the
// program does not wait for an answer nobody will give.
TEST(Forms, ASessionsEndEndsAnOpenMessageBox)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(20); // a box that never ends fails the test
            QtModalService real;
            SetModalService(&real);
            TForm form(nullptr);
            Application->SetMainForm(&form);
            win32::PostThreadMessageW(win32::GetCurrentThreadId(), win32::WM_ENDSESSION, win32::TRUE, 0);
            const int answer = win32::MessageBoxW(nullptr, u"Read me", u"Ringsift", win32::MB_OK);
            _exit(answer == win32::IDCANCEL && Application->Terminated() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Forms, TheHandleCarriesClassNameAndCaption)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption(u"Ringsift test window");
    win32::HWND handle = form->Handle();
    EXPECT_EQ(win32::FindWindowW(u"TForm", u"Ringsift test window"), handle);
    form->SetCaption(u"Renamed");
    EXPECT_EQ(win32::FindWindowW(nullptr, u"Renamed"), handle);
}

TEST(Forms, ControlsHaveChildWindowsThatTakeMessages)
{
    auto form = std::make_unique<TForm>(nullptr);
    auto* ok = new TButton(form.get());
    ok->SetParent(form.get());
    ok->ModalResult = mrOk;
    auto* other = new TButton(form.get());
    other->SetParent(form.get());
    const win32::HWND button = ok->Handle();
    EXPECT_EQ(win32::GetParent(button), form->Handle());
    EXPECT_EQ(TWinControl::FromHandle(button), ok);
    EXPECT_EQ(win32::FindWindowExW(form->Handle(), nullptr, u"TButton", nullptr), button);

    win32::PostMessageW(button, win32::BM_CLICK, 0, 0);
    test::ProcessPending();
    EXPECT_EQ(form->ModalResult(), mrOk);
    form->SetModalResult(mrNone);
    ok->SetEnabled(false);
    win32::SendMessageW(button, win32::BM_CLICK, 0, 0);
    EXPECT_EQ(form->ModalResult(), mrNone);

    // WM_NEXTDLGCTL with lParam TRUE focuses the control wParam names; a
    // window of no control of this form changes nothing.
    form->Show();
    other->SetFocus();
    ok->SetEnabled(true);
    auto next = [&](win32::HWND window, win32::LPARAM byHandle) {
        win32::PostMessageW(form->Handle(), win32::WM_NEXTDLGCTL, reinterpret_cast<win32::WPARAM>(window), byHandle);
        test::ProcessPending();
        return TControl::FromWidget(form->Widget()->focusWidget());
    };
    TForm stranger(nullptr);
    auto* strangersButton = new TButton(&stranger);
    strangersButton->SetParent(&stranger);
    EXPECT_EQ(next(strangersButton->Handle(), win32::TRUE), other);
    EXPECT_EQ(next(stranger.Handle(), win32::TRUE), other);
    EXPECT_EQ(next(button, win32::FALSE), other);
    EXPECT_EQ(next(button, win32::TRUE), ok);

    // A control without a parent has no window; a reparented one gets a new
    // one; the form's window takes its controls' along.
    TButton loose(nullptr);
    EXPECT_THROW(loose.Handle(), rtl::EInvalidOperation);
    other->SetParent(&stranger);
    EXPECT_EQ(win32::GetParent(other->Handle()), stranger.Handle());
    form.reset();
    EXPECT_FALSE(win32::IsWindow(button));
}

TEST(Forms, AFormResizedRightAfterHidingKeepsItsNewSize)
{
    // Shown and hidden with no event run between: the window's late report
    // of its shown size must not undo the resize.
    TForm form(nullptr);
    form.SetClientHeight(120);
    form.Show();
    form.Hide();
    form.SetClientHeight(90);
    for (int i = 0; i < 10; ++i) {
        test::ProcessPending();
        win32::Sleep(10);
    }
    EXPECT_EQ(form.ClientHeight(), 90);
    form.Show();
    test::ProcessPending();
    EXPECT_EQ(form.ClientHeight(), 90);
}

// Neither a caller nor the user (the window manager's resize) makes a form
// smaller than its constraints; a form already smaller grows to them.
TEST(Forms, AFormIsNeverSmallerThanItsConstraints)
{
    TForm form(nullptr);
    const auto size = [&] { return std::pair(form.Width(), form.Height()); };
    const std::pair least(300, 250);
    form.SetBounds(0, 0, 200, 100);
    form.Show();
    form.Constraints()->SetMinWidth(least.first);
    form.Constraints()->SetMinHeight(least.second);
    test::ProcessPending();
    EXPECT_EQ(size(), least);
    form.SetBounds(0, 0, 120, 80);
    EXPECT_EQ(size(), least);
    form.Widget()->resize(100, 100);
    test::ProcessPending();
    EXPECT_EQ(size(), least);
    form.SetBounds(0, 0, 640, 480);
    EXPECT_EQ(size(), std::pair(640, 480));
}

// Where the work area (the screen less its panels) cannot hold a form at
// the size its controls need, the window's least size is what the work area
// holds and the client area keeps the size the controls need, scrolling
// over the rest; the control that takes the focus is scrolled into view.
// A work area that holds the form shows it whole, without scroll bars.
TEST(Forms, AFormLargerThanTheWorkAreaScrollsItsClientArea)
{
    const auto pair = [](int a, int b) { return std::pair(a, b); };
    for (const bool small : {true, false}) {
        SCOPED_TRACE(small ? "small screen" : "large screen");
        if (small)
            Screen->SetMonitors({{0, 0, 800, 600}}, {{0, 0, 800, 560}});
        else
            Screen->SetMonitors({{0, 0, 1280, 800}});
        auto form = FormWithMenu();
        const int menuHeight = form->Height() - form->ClientHeight();
        ASSERT_GT(menuHeight, 0);
        auto* nearButton = new TButton(form.get());
        nearButton->SetParent(form.get());
        nearButton->SetBounds(8, 8, 40, 25);
        auto* farButton = new TButton(form.get());
        farButton->SetParent(form.get());
        farButton->SetBounds(950, 620, 40, 25);
        form->SetBounds(0, 0, 700, 500);
        form->Show();
        form->HorzScrollBar()->SetRange(1000);
        form->VertScrollBar()->SetRange(650);
        test::ProcessPending();

        // The platform's frame counts as well.
        const QRect framed = form->Widget()->frameGeometry();
        const auto frame = pair(framed.width() - form->Width(), framed.height() - form->Height());
        const auto least = small ? pair(800 - frame.first, 560 - frame.second) : pair(1000, 650 + menuHeight);
        EXPECT_EQ(pair(form->Constraints()->MinWidth(), form->Constraints()->MinHeight()), least);
        EXPECT_EQ(pair(form->Width(), form->Height()), least);
        EXPECT_EQ(pair(form->ClientWidth(), form->ClientHeight()), pair(1000, 650));
        EXPECT_EQ(form->HorzScrollBar()->IsScrollBarVisible(), small);
        EXPECT_EQ(form->VertScrollBar()->IsScrollBarVisible(), small);

        for (TButton* button : {farButton, nearButton}) {
            SCOPED_TRACE(button == farButton ? "far" : "near");
            button->SetFocus();
            test::ProcessPending();
            const QPoint shown = button->Widget()->mapTo(form->Widget(), QPoint(0, 0));
            EXPECT_GE(shown.x(), 0);
            EXPECT_LE(shown.x() + button->Width(), form->Width());
            EXPECT_GE(shown.y(), menuHeight);
            EXPECT_LE(shown.y() + button->Height(), form->Height());
        }
        EXPECT_EQ(form->HorzScrollBar()->Position() > 0, small);
    }
    Screen->SetMonitors({});
}

// A form made fully visible lies in its monitor's work area, made smaller
// where it was larger; one that lies there stays as it is.
TEST(Forms, AFormMadeFullyVisibleLiesInTheWorkArea)
{
    Screen->SetMonitors({{0, 0, 1000, 700}}, {{0, 30, 1000, 700}});
    struct Case {
        TRect given, expected;
    };
    for (const auto& [given, expected] : {Case{{100, 100, 1300, 900}, {0, 30, 1000, 700}},
                                          Case{{-50, 600, 250, 800}, {0, 500, 300, 700}},
                                          Case{{100, 100, 400, 300}, {100, 100, 400, 300}}}) {
        SCOPED_TRACE(given.Left);
        TForm form(nullptr);
        form.SetBounds(given.Left, given.Top, given.Width(), given.Height());
        form.MakeFullyVisible();
        EXPECT_EQ((TRect{form.Left(), form.Top(), form.Left() + form.Width(), form.Top() + form.Height()}), expected);
    }
    Screen->SetMonitors({});
}

TEST(Forms, RestoringTheApplicationBringsBackOnlyAMinimisedMainForm)
{
    TForm form(nullptr);
    TCustomForm* previous = Application->MainForm();
    Application->SetMainForm(&form);
    form.Show();
    form.SetWindowState(wsMaximized);
    Application->Restore();
    EXPECT_EQ(form.WindowState(), wsMaximized);
    form.SetWindowState(wsMinimized);
    Application->Restore();
    EXPECT_EQ(form.WindowState(), wsNormal);
    Application->SetMainForm(previous);
}

TEST(Forms, PlacementUsesTheScreensMonitors)
{
    Screen->SetMonitors({{0, 0, 1000, 800}, {1000, 0, 2000, 800}});
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 200, 100);
    form->SetPosition(poScreenCenter);
    form->Show();
    EXPECT_EQ(form->Left(), 400);
    EXPECT_EQ(form->Top(), 350);
    EXPECT_EQ(form->Monitor()->MonitorNum(), 0);
    form->SetLeft(1500);
    EXPECT_EQ(form->Monitor()->MonitorNum(), 1);
    EXPECT_EQ(Screen->MonitorCount(), 2);
}

TEST(Forms, AlignedControlsShareTheClientArea)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(300);
    auto* top = new TButton(form.get());
    top->SetHeight(30);
    top->SetAlign(alTop);
    top->SetParent(form.get());
    auto* bottom = new TButton(form.get());
    bottom->SetHeight(20);
    bottom->SetAlign(alBottom);
    bottom->SetParent(form.get());
    auto* client = new TMemo(form.get());
    client->SetAlign(alClient);
    client->SetParent(form.get());
    form->Show();
    EXPECT_EQ(client->Top(), 30);
    EXPECT_EQ(client->Height(), 250);
    EXPECT_EQ(client->Width(), 400);
    EXPECT_EQ(bottom->Top(), 280);
}

// A held control paints nothing however often it is invalidated; the last
// of nested holds paints it once.
TEST(Forms, HeldRepaintsPaintOnceOnTheLastRelease)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    auto* button = new TButton(form.get());
    button->SetAlign(alClient);
    button->SetParent(form.get());
    form->Show();
    test::ProcessPending();
    button->Widget()->installEventFilter(&counter);

    {
        TRepaintHold outer(*button);
        {
            TRepaintHold inner(*button);
            button->Invalidate();
            test::ProcessPending();
        }
        EXPECT_TRUE(button->RepaintHeld());
        button->SetCaption(u"changed");
        button->Invalidate();
        test::ProcessPending();
        EXPECT_EQ(counter.paints, 0);
    }
    EXPECT_FALSE(button->RepaintHeld());
    test::ProcessPending();
    EXPECT_EQ(counter.paints, 1);
    button->ReleaseRepaint(); // one release too many changes nothing
    EXPECT_FALSE(button->RepaintHeld());
}

// OnResize of a form with a menu reads the client size it was resized to,
// as a handler that lays controls out by hand needs.
TEST(Forms, OnResizeSeesTheNewClientSize)
{
    struct Sizes {
        TForm* form;
        std::vector<int> heights;
        void Resized(rtl::TObject*) { heights.push_back(form->ClientHeight()); }
    };
    auto form = FormWithMenu();
    form->SetClientHeight(300);
    form->Show();
    test::ProcessPending();
    Sizes sizes{form.get(), {}};
    form->OnResize = rtl::MakeClosure<&Sizes::Resized>(&sizes);
    form->Widget()->resize(form->Width(), form->Height() + 50); // as the window manager does
    test::ProcessPending();
    ASSERT_FALSE(sizes.heights.empty());
    for (int height : sizes.heights)
        EXPECT_EQ(height, 350);
}

TEST(Forms, DestroyingAParentDestroysItsControlsOnce)
{
    auto form = std::make_unique<TForm>(nullptr);
    auto* box = new TRadioGroup(form.get());
    box->SetParent(form.get());
    auto* inner = new TEdit(form.get()); // owned by the form, placed on the box
    inner->SetParent(box);
    int before = form->ComponentCount();
    delete box;
    EXPECT_EQ(form->ComponentCount(), before - 2);
}

TEST(Forms, CommandLineSwitches)
{
    SetCommandLine({u"/opt/ringsift", u"-FileList", u"/tmp/list.txt", u"/m"});
    struct Case {
        const char16_t* name;
        bool found;
    } cases[] = {{u"filelist", true}, {u"m", true}, {u"filelist_nodelete", false}, {u"tmp/list.txt", true}};
    for (const auto& c : cases)
        EXPECT_EQ(FindCmdLineSwitch(c.name), c.found) << UnicodeString(c.name).ToUtf8();
    EXPECT_FALSE(FindCmdLineSwitch(u"filelist", u"-/", false));
    EXPECT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamStr(2), u"/tmp/list.txt");
    EXPECT_EQ(ParamStr(4), u"");
    SetCommandLine({u"/opt/ringsift"});
}

TEST(Forms, BorderIconsGiveTheTitleBarsButtons)
{
    const struct {
        TFormBorderStyle border;
        TBorderIcons icons;
        Qt::WindowFlags present;
        Qt::WindowFlags absent;
    } cases[] = {
        {bsSizeable, TBorderIcons() << biSystemMenu << biMinimize << biMaximize,
         Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint, {}},
        // The preferences window: a dialog with only the close button.
        {bsDialog, TBorderIcons() << biSystemMenu << biMinimize << biMaximize, Qt::WindowCloseButtonHint,
         Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint},
        {bsSingle, TBorderIcons() << biMinimize, Qt::WindowMinimizeButtonHint,
         Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint},
        {bsToolWindow, TBorderIcons() << biSystemMenu << biMinimize, Qt::WindowCloseButtonHint,
         Qt::WindowMinimizeButtonHint},
    };
    for (const auto& c : cases) {
        auto form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(c.border);
        form->SetBorderIcons(c.icons);
        Qt::WindowFlags flags = form->Widget()->windowFlags();
        EXPECT_EQ(flags & c.present, c.present) << int(c.border);
        EXPECT_EQ(flags & c.absent, Qt::WindowFlags()) << int(c.border);
    }
    auto form = std::make_unique<TForm>(nullptr);
    rtl::SetSetProp(form.get(), u"BorderIcons", u"[biSystemMenu]");
    EXPECT_EQ(form->BorderIcons(), TBorderIcons() << biSystemMenu);
}

TEST(Forms, ScreenshotOfAForm)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption(u"Screenshot");
    auto* label = new TLabel(form.get());
    label->SetCaption(u"Ringsift");
    label->SetParent(form.get());
    form->Show();
    const testsupport::TempFolder folder("vcl-form-shot");
    const std::filesystem::path file = folder.path("shot.png");
    const std::filesystem::path victim = folder.File("victim.txt", "keep");
    std::filesystem::create_symlink(victim, file);
    ASSERT_TRUE(SaveControlImage(form.get(), UnicodeString(file.string().c_str())));
    EXPECT_FALSE(std::filesystem::is_symlink(file)) << "a planted link is replaced, not written through";
    EXPECT_EQ(std::filesystem::file_size(victim), 4u);
    const auto size = std::filesystem::file_size(file);
    EXPECT_GT(size, 0u);

    // No room for a picture (here: a file size limit, which fails writes as
    // a full disk does): nothing is written, not even an empty file.
    {
        const sighandler_t handler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit saved;
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const struct rlimit limit = {64, saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_FALSE(SaveControlImage(form.get(), UnicodeString(file.string().c_str())));
        EXPECT_FALSE(SaveControlImage(form.get(), UnicodeString(folder.path("new.png").string().c_str())));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, handler);
    }
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}
