// Modal interaction: scripted answers, modal forms and refused closes.
#include "rtl/ResString.h"
#include "vcl/Consts.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/VclTesting.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vcl;

namespace {

// A small dialog: an edit, OK and Cancel.
class TFrmAsk : public TForm {
public:
    explicit TFrmAsk(TComponent* AOwner) : TForm(AOwner)
    {
        SetName(u"FrmAsk");
        EdtName = new TEdit(this);
        EdtName->SetName(u"EdtName");
        EdtName->SetParent(this);
        BtnOk = new TButton(this);
        BtnOk->SetName(u"BtnOk");
        BtnOk->SetParent(this);
        BtnOk->ModalResult = mrOk;
        OnCloseQuery = rtl::MakeClosure<&TFrmAsk::FormCloseQuery>(this);
    }
    TEdit* EdtName;
    TButton* BtnOk;
    int queries = 0;

private:
    void FormCloseQuery(TObject*, bool& CanClose)
    {
        ++queries;
        CanClose = !EdtName->Text().IsEmpty();
    }
};

// A form with an edit, OK (Enter) and Cancel (Escape).
class TFrmTyped : public TForm {
public:
    explicit TFrmTyped(TComponent* AOwner) : TForm(AOwner)
    {
        EdtText = new TEdit(this);
        EdtText->SetParent(this);
        auto* ok = new TButton(this);
        ok->SetParent(this);
        ok->SetTop(40);
        ok->ModalResult = mrOk;
        ok->SetDefault(true);
        auto* cancel = new TButton(this);
        cancel->SetParent(this);
        cancel->SetTop(80);
        cancel->ModalResult = mrCancel;
        cancel->Cancel = true;
    }
    TEdit* EdtText;
};

// Whether the form takes a key typed as the window system gives it, which
// a window blocked by a modal one never sees.
bool TakesKeys(TFrmTyped* form)
{
    form->EdtText->SetTextValue(u"");
    form->EdtText->SetFocus();
    QTest::keyClick(form->Widget()->windowHandle(), Qt::Key_A);
    test::ProcessPending();
    return form->EdtText->Text() == u"a";
}

// Puts the real modal service in place for its lifetime, so that a test
// ending early (a failed ASSERT) leaves no service behind it.
class RealDialogs {
public:
    RealDialogs() : previous_(SetModalService(&real_)) {}
    ~RealDialogs() { SetModalService(previous_); }
    RealDialogs(const RealDialogs&) = delete;
    RealDialogs& operator=(const RealDialogs&) = delete;

private:
    QtModalService real_;
    ModalService* previous_;
};

// Shows the form modally through the real modal service and, once it is
// shown, lets the user act on it.
TModalResult ShowModalThen(TCustomForm* form, const std::function<void()>& user)
{
    RealDialogs real;
    QTimer shown;
    QObject::connect(&shown, &QTimer::timeout, [&] {
        if (form->Visible()) {
            shown.stop();
            user();
        }
    });
    shown.start(5);
    return form->ShowModal();
}

void Press(TCustomForm* form, Qt::Key key) { QTest::keyClick(form->Widget()->windowHandle(), key); }

} // namespace

TEST(Modal, MessagesTakeTheScriptedAnswersInOrder)
{
    test::ScriptedModal modal;
    modal.AnswerMessage(mrYes, u"Delete").AnswerMessage(mrNo).AnswerMessage(win32::IDRETRY);
    EXPECT_EQ(MessageDlg(u"Delete 3 recordings?", mtConfirmation, mbYesNo), mrYes);
    EXPECT_EQ(Application->MessageBox(u"Really?", u"Ringsift", win32::MB_YESNO), win32::IDNO);
    EXPECT_EQ(win32::MessageBoxW(nullptr, u"Drive not ready", u"Error", win32::MB_RETRYCANCEL), win32::IDRETRY);
    Beep();
    EXPECT_EQ(modal.Beeps(), 1);
    EXPECT_EQ(modal.Messages().front(), u"Delete 3 recordings?");
}

TEST(Modal, AnUnscriptedCallFailsTheTestInsteadOfBlocking)
{
    EXPECT_NONFATAL_FAILURE(ShowMessage(u"nobody answers"), "unscripted modal call");
    auto form = std::make_unique<TFrmAsk>(nullptr);
    TModalResult result = mrNone;
    EXPECT_NONFATAL_FAILURE(result = form->ShowModal(), "ShowModal of FrmAsk");
    EXPECT_EQ(result, mrCancel);
    TOpenDialog dialog(nullptr);
    bool chosen = true;
    EXPECT_NONFATAL_FAILURE(chosen = dialog.Execute(), "dialog TOpenDialog");
    EXPECT_FALSE(chosen);
}

TEST(Modal, AScriptedShowModalDrivesTheFormsControls)
{
    test::ScriptedModal modal;
    auto form = std::make_unique<TFrmAsk>(nullptr);
    modal.AnswerModal([](TCustomForm* shown) {
        test::Find<TEdit>(shown, u"EdtName")->SetTextValue(u"Line 4");
        test::Find<TButton>(shown, u"BtnOk")->Click();
        return mrNone; // the button's ModalResult stands
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->EdtName->Text(), u"Line 4");
}

TEST(Modal, TheModalLoopKeepsAFormWhoseCloseIsRefused)
{
    auto form = std::make_unique<TFrmAsk>(nullptr);
    test::ScriptedModal modal;
    modal.AnswerModal([](TCustomForm* shown) { return static_cast<TFrmAsk*>(shown)->RunModalLoop(); });
    // The user presses OK with an empty name until the close is refused
    // once, then types a name and presses OK again. Each step follows what
    // the form did, not a tick count: a loaded machine may deliver several
    // ticks in one pass of the loop.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (form->queries > 0)
            form->EdtName->SetTextValue(u"x");
        form->BtnOk->Click();
    });
    user.start(5);
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(form->queries, 2);
}

TEST(Modal, FileDialogsAreScripted)
{
    test::ScriptedModal modal;
    modal.AnswerDialog([](TCommonDialog* d) {
        auto* save = dynamic_cast<TSaveDialog*>(d);
        EXPECT_NE(save, nullptr);
        save->FileName = u"calls.csv";
        return true;
    });
    TSaveDialog dialog(nullptr);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, u"calls.csv");
}

TEST(Modal, RealMessageBoxClosesAfterItsTimeOut)
{
    RealDialogs real;
    const int answer = win32::MessageBoxTimeoutW(nullptr, u"Closing soon", u"Ringsift", win32::MB_OKCANCEL, 0, 50);
    EXPECT_EQ(answer, win32::IDTIMEOUT);
}

namespace {

// What a real message box shows for a text, read while it is up; Ok
// answers it.
struct ShownMessage {
    int answer = 0;
    QString text;
    QString details;
    int height = 0;
    QStringList buttons;
    bool staysOnTop = false;
};

ShownMessage showMessage(const UnicodeString& text)
{
    RealDialogs real;
    ShownMessage shown;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        look.stop();
        shown.text = box->text();
        shown.details = box->detailedText();
        shown.height = box->frameGeometry().height();
        shown.staysOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        for (const QAbstractButton* button : box->findChildren<QAbstractButton*>())
            shown.buttons << button->text();
        box->button(QMessageBox::Ok)->click();
    });
    look.start(5);
    shown.answer = win32::MessageBoxTimeoutW(nullptr, text.c_str(), u"Ringsift", win32::MB_OK, 0, 10000);
    return shown;
}

// A copy that failed for 112 files, under the heading.
UnicodeString failedCopies(const UnicodeString& heading)
{
    UnicodeString failures = heading;
    for (int i = 1; i <= 112; ++i)
        failures += rtl::Format(u"\n/srv/Logger Audio/Line %d/20261217/1042%02d.au: Permission denied", {i % 4, i % 60});
    return failures;
}

} // namespace

// A copy that failed for a hundred files: the box stays on the screen with
// its button in reach, says how many lines it leaves out, and keeps the
// whole text in its details; a short message is shown as it is.
TEST(Modal, RealMessageBoxesFitTheScreen)
{
    const struct {
        const char* name;
        UnicodeString text;
        bool cut;
    } cases[] = {{"long", failedCopies(u"These files were not copied:"), true},
                 {"short", u"Nothing selected or checked to copy", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShownMessage shown = showMessage(c.text);
        EXPECT_EQ(shown.answer, win32::IDOK);
        EXPECT_GT(shown.height, 0);
        EXPECT_LE(shown.height, QApplication::primaryScreen()->availableGeometry().height());
        if (c.cut) {
            EXPECT_TRUE(shown.text.startsWith(u"These files were not copied:\n/srv/Logger Audio/Line 1/"));
            EXPECT_TRUE(shown.text.contains(QRegularExpression(QStringLiteral("and \\d+ more lines$"))))
                << shown.text.toStdString();
            EXPECT_EQ(shown.details, ToQString(c.text));
        } else {
            EXPECT_EQ(shown.text, ToQString(c.text));
            EXPECT_TRUE(shown.details.isEmpty());
        }
    }
}

// A window of the program that stays on top (a status window) does not
// cover a message box: the box stays on top while one shows, and only then.
TEST(Modal, AMessageBoxIsInFrontOfAWindowThatStaysOnTop)
{
    EXPECT_FALSE(showMessage(u"No window on top").staysOnTop);
    TForm status(nullptr);
    status.SetFormStyle(fsStayOnTop);
    status.SetBounds(0, 0, 300, 75);
    status.Show();
    EXPECT_TRUE(showMessage(u"Cannot read file").staysOnTop);
    status.Hide();
    EXPECT_FALSE(showMessage(u"Hidden again").staysOnTop);
}

// A cut message says what it left out, and its button for the whole text
// is named, in the program's language.
TEST(Modal, ACutMessageSpeaksTheProgramsLanguage)
{
    rtl::SetResStringTranslator([](int id) -> std::optional<UnicodeString> {
        if (id == SMsgMoreLines.Identifier)
            return UnicodeString(u"\u2026 et %d lignes de plus");
        if (id == SMsgShowDetails.Identifier)
            return UnicodeString(u"Afficher les détails...");
        return std::nullopt;
    });
    const ShownMessage shown = showMessage(failedCopies(u"Ces enregistrements n'ont pas été copiés :"));
    rtl::SetResStringTranslator({});
    EXPECT_TRUE(shown.text.contains(QRegularExpression(QStringLiteral("et \\d+ lignes de plus$"))))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.buttons.contains(QStringLiteral("Afficher les détails...")))
        << shown.buttons.join(u',').toStdString();
}

// A save name with double quotes is one name to the program: Qt's dialog
// would read `joined "q".au` as the list of names ["q"]. It is refused with
// a message, and the dialog stays for a name that is taken as typed.
TEST(Modal, ASaveNameWithQuotesIsRefusedNotSplit)
{
    RealDialogs real;
    const QString folder = QDir::tempPath();
    TSaveDialog dialog(nullptr);
    dialog.InitialDir = FromQString(folder);
    dialog.DefaultExt = u".au";
    dialog.Filter = u"QEL Recordings|*.au";
    QStringList typed = {QStringLiteral("joined \"q\".au"), QStringLiteral("joined q.au")};
    QStringList refusals;
    bool accepting = false; // a name was given and waits for its answer
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
            refusals << box->text();
            accepting = false;
            box->button(QMessageBox::Ok)->click();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal);
                   files && files->isVisible() && !accepting && !typed.isEmpty()) {
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(typed.takeFirst());
            accepting = true;
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        }
    });
    user.start(10);
    const bool chosen = dialog.Execute();
    user.stop();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(refusals.size(), 1);
    EXPECT_TRUE(!refusals.isEmpty() && refusals[0].contains(u'"'));
    EXPECT_EQ(ToQString(dialog.FileName), QDir(folder).filePath(QStringLiteral("joined q.au")));
}

// A typed name without an extension gets the dialog's default extension,
// however the form gives it; a name with an extension keeps its own. The
// dialogs are those of the list export: the default extension is also the
// preset name, and the filter names the extension.
TEST(Modal, ATypedSaveNameGetsTheBareDefaultExtension)
{
    RealDialogs real;
    const QString folder = QDir::tempPath();
    const struct {
        const char16_t* defaultExt;
        const char16_t* filter;
    } formats[] = {{u"*.csv", u"Text|.csv"}, {u"*.slk", u"Excel|.slk"}, {u"*.html", u"HTML|.html"}, {u".au", u""}};
    for (const auto& format : formats) {
        const QString extension = ToQString(format.defaultExt).remove(u'*');
        for (const QString& typed : {QStringLiteral("list1"), QStringLiteral("list1.txt")}) {
            SCOPED_TRACE((ToQString(format.defaultExt) + u' ' + typed).toStdString());
            TSaveDialog dialog(nullptr);
            dialog.InitialDir = FromQString(folder);
            dialog.DefaultExt = format.defaultExt;
            dialog.Filter = format.filter;
            dialog.FileName = format.defaultExt;
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!files || !files->isVisible())
                    return;
                user.stop();
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            });
            user.start(10);
            ASSERT_TRUE(dialog.Execute());
            const QString expected = typed.contains(u'.') ? typed : typed + extension;
            EXPECT_EQ(ToQString(dialog.FileName).toStdString(), QDir(folder).filePath(expected).toStdString());
        }
    }
}

namespace {

// What came of a name typed into a file dialog and its Save or Open button
// clicked once.
struct TypedName {
    bool chosen = false;
    bool clickable = false; // the button, once the name was typed
    QString refusal;        // the message box that answered the click
};

// Runs the dialog and types name into it; a message box that answers is
// read and closed, and the dialog then cancelled.
TypedName typeName(TOpenDialog& dialog, const QString& name)
{
    TypedName typed;
    bool clicked = false;
    int ticks = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (++ticks > 500) { // nothing answers the click: give up
            user.stop();
            if (modal)
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            typed.refusal = box->text();
            box->accept();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal); files && files->isVisible()) {
            if (!typed.refusal.isEmpty()) {
                user.stop();
                files->reject();
            } else if (!clicked) {
                clicked = true;
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
                QPushButton* button = files->findChild<QDialogButtonBox*>()->button(
                    dialog.ForSaving() ? QDialogButtonBox::Save : QDialogButtonBox::Open);
                typed.clickable = button->isEnabled();
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
            }
        }
    });
    user.start(10);
    typed.chosen = dialog.Execute();
    return typed;
}

} // namespace

// A name no folder can hold (over 255 bytes, however few characters, the
// extension the dialog adds counted) is refused with the reason on a click
// of Save, which stays clickable; a name of 255 bytes is taken.
TEST(Modal, ANameTooLongForAFolderIsRefusedWithTheReason)
{
    RealDialogs real;
    const QString folder = QDir::tempPath();
    const struct {
        const char* what;
        QString name;
        const char16_t* defaultExt;
        bool taken;
    } names[] = {
        {"255 bytes", QString(251, u'n') + QStringLiteral(".csv"), u"", true},
        {"256 bytes", QString(252, u'n') + QStringLiteral(".csv"), u"", false},
        {"86 CJK characters", QString(86, QChar(0x8A18)), u"", false},
        {"255 bytes with the extension added", QString(251, u'n'), u"*.csv", true},
        {"256 bytes with the extension added", QString(252, u'n'), u"*.csv", false},
        {"257 bytes with the extension added", QString(253, u'n'), u"*.csv", false},
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.what);
        TSaveDialog dialog(nullptr);
        dialog.InitialDir = FromQString(folder);
        dialog.DefaultExt = name.defaultExt;
        const TypedName typed = typeName(dialog, name.name);
        EXPECT_EQ(typed.chosen, name.taken);
        EXPECT_TRUE(typed.clickable);
        if (name.taken)
            EXPECT_EQ(ToQString(dialog.FileName),
                      QDir(folder).filePath(name.name + (*name.defaultExt ? QStringLiteral(".csv") : QString())));
        else
            EXPECT_EQ(typed.refusal, ToQString(rtl::LoadResString(SFileNameTooLong)));
    }
}

// A name of spaces, with or without the extension the dialog adds, is no
// name: it is refused with the reason, as a name too long is. Spaces around
// a name are the user's to keep.
TEST(Modal, ANameOfSpacesOnlyIsRefusedWithTheReason)
{
    RealDialogs real;
    const QString folder = QDir::tempPath();
    const struct {
        QString name;
        const char16_t* defaultExt;
        bool taken;
    } names[] = {
        {QStringLiteral("   "), u".au", false},
        {QStringLiteral("   "), u"*.slk", false},
        {QStringLiteral("   .au"), u".au", false},
        {QStringLiteral(" list "), u".au", true},
    };
    for (const auto& name : names) {
        SCOPED_TRACE(('"' + name.name + u'"' + ToQString(name.defaultExt)).toStdString());
        TSaveDialog dialog(nullptr);
        dialog.InitialDir = FromQString(folder);
        dialog.DefaultExt = name.defaultExt;
        const TypedName typed = typeName(dialog, name.name);
        EXPECT_EQ(typed.chosen, name.taken);
        EXPECT_TRUE(typed.clickable);
        if (!name.taken)
            EXPECT_EQ(typed.refusal, ToQString(rtl::LoadResString(SFileNameBlank)));
    }
}

// Where several files may be chosen, the line lists them; a list longer
// than one name can be is no name too long, and every file is taken.
TEST(Modal, SeveralLongNamesChosenAtOnceAreTaken)
{
    RealDialogs real;
    // Not a TempFolder: the dialog keeps Qt's type database open once it
    // has listed files, which its leak check would count against the test.
    const QTemporaryDir folder;
    QStringList quoted;
    for (const QString& stem : {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}) {
        const QString name = stem + QString(100, u'n') + QStringLiteral(".au");
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        quoted << u'"' + name + u'"';
    }
    TOpenDialog dialog(nullptr);
    dialog.InitialDir = FromQString(folder.path());
    dialog.Options = TOpenOptions() << ofAllowMultiSelect;
    const TypedName typed = typeName(dialog, quoted.join(u' '));
    EXPECT_TRUE(typed.chosen);
    EXPECT_TRUE(typed.refusal.isEmpty()) << typed.refusal.toStdString();
    EXPECT_EQ(dialog.Files()->Count(), 3);
}

// However a modal form closes, the window that was active takes input
// again; a modal form opened from another gives input back to that one.
TEST(Modal, TheActiveWindowAnswersAgainAfterAModalFormCloses)
{
    const struct {
        const char* how;
        std::function<void(TCustomForm*)> close;
        TModalResult result;
    } ways[] = {
        {"ModalResult", [](TCustomForm* f) { f->SetModalResult(mrOk); }, mrOk},
        {"Close", [](TCustomForm* f) { f->Close(); }, mrCancel},
        {"Escape", [](TCustomForm* f) { Press(f, Qt::Key_Escape); }, mrCancel},
        {"Enter", [](TCustomForm* f) { Press(f, Qt::Key_Return); }, mrOk},
        {"close box", [](TCustomForm* f) { f->Widget()->windowHandle()->close(); }, mrCancel},
    };
    TFrmTyped main(nullptr);
    main.Show();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ASSERT_TRUE(TakesKeys(&main));
        TFrmTyped dialog(nullptr);
        EXPECT_EQ(ShowModalThen(&dialog, [&] { way.close(&dialog); }), way.result);
        EXPECT_TRUE(TakesKeys(&main));
        EXPECT_EQ(QApplication::activeWindow(), main.Widget());
    }

    TFrmTyped outer(nullptr);
    TFrmTyped inner(nullptr);
    bool outerAnswered = false;
    bool mainBlocked = false;
    const TModalResult result = ShowModalThen(&outer, [&] {
        ShowModalThen(&inner, [&] { Press(&inner, Qt::Key_Escape); });
        outerAnswered = TakesKeys(&outer);
        mainBlocked = !TakesKeys(&main);
        Press(&outer, Qt::Key_Return);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(outerAnswered);
    EXPECT_TRUE(mainBlocked);
    EXPECT_TRUE(TakesKeys(&main));
    EXPECT_EQ(QApplication::activeWindow(), main.Widget());
}

// Hidden by code while modal (nobody can answer it then), the form ends as
// cancelled and shows modally again.
TEST(Modal, AModalFormHiddenByCodeEndsCancelledAndShowsModallyAgain)
{
    TFrmTyped dialog(nullptr);
    // Ends a loop that would otherwise wait for ever.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { dialog.SetModalResult(mrAbort); });
    EXPECT_EQ(ShowModalThen(&dialog, [&] {
        dialog.Hide();
        guard.start(2000);
    }), mrCancel);
    guard.stop();
    EXPECT_FALSE(dialog.Modal());
    EXPECT_EQ(ShowModalThen(&dialog, [&] { Press(&dialog, Qt::Key_Return); }), mrOk);
}

// Work that must not run inside other work asks whether it does: inside a
// modal form (real or scripted), a message box or a handler that runs the
// messages, never from the application's own loop.
TEST(Modal, TheApplicationKnowsWhenItRunsInsideOtherWork)
{
    bool nested = false;
    bool probed = false;
    const auto probe = [&] {
        nested = Application->InNestedLoop();
        probed = true;
    };
    const auto runUntilProbed = [&] {
        for (int i = 0; i < 100 && !probed; ++i)
            test::ProcessPending();
    };
    const struct {
        const char* where;
        std::function<void()> run;
        bool nested;
    } places[] = {
        {"its own loop", [&] {
             QTimer::singleShot(0, probe);
             runUntilProbed();
         }, false},
        {"a handler running the messages", [&] {
             QTimer::singleShot(0, [&] {
                 QTimer::singleShot(0, probe);
                 for (int i = 0; i < 100 && !probed; ++i)
                     Application->ProcessMessages();
             });
             runUntilProbed();
         }, true},
        {"a modal form", [&] {
             TFrmTyped dialog(nullptr);
             ShowModalThen(&dialog, [&] {
                 probe();
                 dialog.SetModalResult(mrOk);
             });
         }, true},
        {"a scripted modal form", [&] {
             test::ScriptedModal modal;
             modal.AnswerModal([&](TCustomForm*) {
                 probe();
                 return mrOk;
             });
             TFrmTyped(nullptr).ShowModal();
         }, true},
        {"a message box", [&] {
             RealDialogs real;
             QTimer::singleShot(0, probe);
             win32::MessageBoxTimeoutW(nullptr, u"Closing soon", u"Ringsift", win32::MB_OK, 0, 50);
         }, true},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        probed = false;
        place.run();
        EXPECT_TRUE(probed);
        EXPECT_EQ(nested, place.nested);
        EXPECT_FALSE(Application->InNestedLoop());
    }
}
