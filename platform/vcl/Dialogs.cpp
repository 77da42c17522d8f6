#include "vcl/Dialogs.h"

#include "vcl/Consts.h"
#include "vcl/EventLoop.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "rtl/Threads.h"
#include "win32/Synch.h"
#include "win32/ThreadIds.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace vcl {

namespace {

ModalService* current = nullptr;

// Runs a box on the main thread, where the widgets live; a box asked for on
// another thread waits there until it has been answered.
template <typename Call>
int onMainThread(Call call)
{
    if (win32::GetCurrentThreadId() == rtl::MainThreadID)
        return call();
    int result = 0;
    if (!win32::SendThreadCall(rtl::MainThreadID, [&] { result = call(); }))
        return 0;
    return result;
}

// What MessageBoxW and MessageBeep reach: the installed service, on the main
// thread.
class MainThreadBoxes final : public win32::ModalInteraction {
public:
    int messageBox(const win32::MessageBoxRequest& request) override
    {
        return onMainThread([&] { return current ? current->messageBox(request) : 0; });
    }
    void beep(win32::UINT type) override
    {
        onMainThread([&] {
            if (current)
                current->beep(type);
            return 0;
        });
    }
};

MainThreadBoxes mainThreadBoxes;

} // namespace

ModalService* SetModalService(ModalService* service)
{
    ModalService* previous = current;
    current = service;
    win32::SetModalInteraction(service ? &mainThreadBoxes : nullptr);
    return previous;
}

ModalService* GetModalService() { return current; }

namespace {

ModalService& service()
{
    if (!current)
        throw rtl::EInvalidOperation(u"No modal service: call Application->Initialize first");
    return *current;
}

// The buttons in the order they are shown, with the names and captions the
// dialog's buttons carry.
struct ButtonPair {
    TMsgDlgBtn button;
    QMessageBox::StandardButton qt;
    TModalResult result;
    const char16_t* name;
    const char16_t* caption;
};
constexpr ButtonPair buttonTable[] = {
    {mbYes, QMessageBox::Yes, mrYes, u"Yes", u"&Yes"},
    {mbNo, QMessageBox::No, mrNo, u"No", u"&No"},
    {mbOK, QMessageBox::Ok, mrOk, u"OK", u"OK"},
    {mbCancel, QMessageBox::Cancel, mrCancel, u"Cancel", u"Cancel"},
    {mbAbort, QMessageBox::Abort, mrAbort, u"Abort", u"&Abort"},
    {mbRetry, QMessageBox::Retry, mrRetry, u"Retry", u"&Retry"},
    {mbIgnore, QMessageBox::Ignore, mrIgnore, u"Ignore", u"&Ignore"},
    {mbAll, QMessageBox::YesToAll, mrAll, u"All", u"&All"},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll, u"NoToAll", u"N&o to All"},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll, u"YesToAll", u"Yes to &All"},
    {mbHelp, QMessageBox::Help, mrNone, u"Help", u"&Help"},
    {mbClose, QMessageBox::Close, mrClose, u"Close", u"&Close"},
};

UnicodeString dialogCaption(TMsgDlgType type)
{
    static const rtl::TResStringRec* captions[] = {&SMsgDlgWarning, &SMsgDlgError, &SMsgDlgInformation,
                                                   &SMsgDlgConfirm};
    return type == mtCustom ? Application->Title() : rtl::LoadResString(*captions[type]);
}

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// The message box's button sets in dialog terms.
TMsgDlgButtons buttonsOf(win32::UINT type)
{
    switch (type & win32::MB_TYPEMASK) {
    case win32::MB_OKCANCEL:
        return mbOKCancel;
    case win32::MB_ABORTRETRYIGNORE:
        return TMsgDlgButtons() << mbAbort << mbRetry << mbIgnore;
    case win32::MB_YESNOCANCEL:
        return mbYesNoCancel;
    case win32::MB_YESNO:
        return mbYesNo;
    case win32::MB_RETRYCANCEL:
        return TMsgDlgButtons() << mbRetry << mbCancel;
    default:
        return TMsgDlgButtons() << mbOK;
    }
}

TMsgDlgType dlgTypeOf(win32::UINT type)
{
    switch (type & 0xF0) {
    case win32::MB_ICONERROR:
        return mtError;
    case win32::MB_ICONQUESTION:
        return mtConfirmation;
    case win32::MB_ICONWARNING:
        return mtWarning;
    case win32::MB_ICONINFORMATION:
        return mtInformation;
    default:
        return mtCustom;
    }
}

} // namespace

namespace {

// The part of a message a box shows, so that a list of a hundred failures
// never pushes the box's buttons off the screen: all of it when it fits
// beside the box's title and buttons, else the lines that fit in half the
// screen (the other half is for the details), then how many more there are.
struct FittedMessage {
    QString shown;
    bool cut = false;
};

FittedMessage fitToScreen(const QString& text, const QFont& font)
{
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 640, 480);
    const QFontMetrics metrics(font);
    // Message boxes are at most half the screen wide (500 pixels in Qt's),
    // the icon and margins taken off; a narrower guess only errs taller.
    const int wrapWidth = std::max(std::min(screen.width() / 2, 500) - 100, 100);
    constexpr int boxFrame = 160; // title, margins, buttons
    const QStringList lines = text.split(u'\n');
    const auto height = [&](const QString& line) {
        return std::max(metrics.boundingRect(QRect(0, 0, wrapWidth, 0), Qt::TextWordWrap, line).height(),
                        metrics.lineSpacing());
    };
    int whole = 0;
    for (qsizetype i = 0; i < lines.size() && whole <= screen.height() - boxFrame; ++i)
        whole += height(lines[i]);
    if (whole <= screen.height() - boxFrame)
        return {text, false};
    const int budget = std::max(screen.height() / 2, 4 * metrics.lineSpacing());
    int used = 0;
    qsizetype fit = 0;
    while (fit < lines.size() && used + height(lines[fit]) <= budget) {
        used += height(lines[fit]);
        ++fit;
    }
    // Room for the line that says what is left out.
    while (fit > 0 && used + metrics.lineSpacing() > budget)
        used -= height(lines[--fit]);
    QStringList shown = lines.mid(0, fit);
    qsizetype more = lines.size() - fit;
    if (fit == 0) {
        // One line taller than the budget on its own: its start.
        const int characters = (budget / metrics.lineSpacing() - 1) * (wrapWidth / std::max(metrics.averageCharWidth(), 1));
        shown << lines[0].left(std::max(characters, 1)) + QChar(0x2026);
        --more;
    }
    if (more > 0)
        shown << ToQString(more == 1 ? rtl::LoadResString(SMsgMoreLine)
                                     : rtl::Format(rtl::LoadResString(SMsgMoreLines), {int(more)}));
    return {shown.join(u'\n'), true};
}

// Qt's message box names its details button itself; the button speaks the
// program's language, as the rest of the box.
class MessageBoxTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QMessageBox") != 0)
            return {};
        if (qstrcmp(source, "Show Details...") == 0)
            return ToQString(rtl::LoadResString(SMsgShowDetails));
        if (qstrcmp(source, "Hide Details...") == 0)
            return ToQString(rtl::LoadResString(SMsgHideDetails));
        return {};
    }
    bool isEmpty() const override { return false; }
};

// Whether a shown window of the program stays on top of the others.
bool aWindowStaysOnTop()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
}

// Runs the box; one still open after timeoutMs closes with IDTIMEOUT.
int execMessageBox(const MessageDlgRequest& request, win32::DWORD timeoutMs)
{
    static const bool textsInstalled = QCoreApplication::installTranslator(new MessageBoxTexts(qApp));
    (void)textsInstalled;
    QMessageBox box(iconOf(request.Type), ToQString(request.Caption), ToQString(request.Text));
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const FittedMessage fitted = fitToScreen(ToQString(request.Text), label ? label->font() : box.font());
    if (fitted.cut) {
        // The whole text stays at hand, where it scrolls.
        box.setText(fitted.shown);
        box.setDetailedText(ToQString(request.Text));
    }
    for (const auto& pair : buttonTable)
        if (request.Buttons.Contains(pair.button))
            box.addButton(pair.qt);
    // A window that stays on top (a status window) must not hide the box:
    // it waits for an answer the user cannot see.
    if (aWindowStaysOnTop())
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    bool timedOut = false;
    QTimer timer;
    if (timeoutMs != win32::INFINITE) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &box, [&] {
            timedOut = true;
            box.done(-1);
        });
        timer.start(int(std::min<win32::DWORD>(timeoutMs, INT_MAX)));
    }
    QtOwnLoop own;
    int chosen = box.exec();
    if (timedOut)
        return win32::IDTIMEOUT;
    for (const auto& pair : buttonTable)
        if (pair.qt == chosen)
            return pair.result;
    return mrCancel;
}

} // namespace

int QtModalService::messageBox(const win32::MessageBoxRequest& request)
{
    if ((request.type & win32::MB_TYPEMASK) > win32::MB_RETRYCANCEL) {
        win32::SetLastError(win32::ERROR_INVALID_MSGBOX_STYLE);
        return 0;
    }
    MessageDlgRequest dlg{UnicodeString(std::u16string(request.caption)), UnicodeString(std::u16string(request.text)),
                          dlgTypeOf(request.type), buttonsOf(request.type)};
    const int result = execMessageBox(dlg, request.timeoutMs);
    // The dialog results are the box's answer ids.
    return result == mrNone ? win32::IDCANCEL : result;
}

void QtModalService::beep(win32::UINT) { QApplication::beep(); }

TModalResult QtModalService::messageDlg(const MessageDlgRequest& request)
{
    return TModalResult(execMessageBox(request, win32::INFINITE));
}

TModalResult QtModalService::showModal(TCustomForm* form) { return form->RunModalLoop(); }

namespace {

// "Text files (*.txt)|*.txt|All|*" -> "Text files (*.txt) (*.txt);;All (*)"
QStringList qtFilters(const UnicodeString& filter)
{
    QStringList parts = ToQString(filter).split(u'|');
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << parts[i] + " (" + QString(parts[i + 1]).replace(u';', u' ') + ")";
    return result;
}

// The longest name a folder holds, in the bytes it is stored as.
constexpr qsizetype MaxNameBytes = 255;

// Qt's file dialog reads a name typed with double quotes as a list of
// names ("a" "b"), so that `joined "q".au` would save `q.au`. Where one
// name is asked for, such a name is refused instead. A name longer than a
// folder holds, counted with the extension the dialog adds to it, is
// refused with the reason too: Qt would only grey the button, which leaves
// the user guessing. So is a name of spaces only, which Qt takes as a
// name: a file "   .au" is none the user can find.
class OneNameFileDialog : public QFileDialog {
public:
    OneNameFileDialog(const QString& title, const QString& folder) : QFileDialog(nullptr, title, folder)
    {
        if (QLineEdit* name = nameEdit())
            connect(name, &QLineEdit::textChanged, this, [this] {
                if (QPushButton* button = acceptButton(); button && (typedNameTooLong() || typedNameBlank()))
                    button->setEnabled(true);
            });
    }

    void accept() override
    {
        const QLineEdit* name = nameEdit();
        if (name && asksOneName() && name->text().contains(u'"')) {
            QMessageBox::warning(this, windowTitle(), ToQString(rtl::LoadResString(SFileNameQuote)));
            return;
        }
        if (typedNameTooLong()) {
            QMessageBox::warning(this, windowTitle(), ToQString(rtl::LoadResString(SFileNameTooLong)));
            return;
        }
        if (typedNameBlank()) {
            QMessageBox::warning(this, windowTitle(), ToQString(rtl::LoadResString(SFileNameBlank)));
            return;
        }
        QFileDialog::accept();
    }

private:
    QLineEdit* nameEdit() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    // Where several files may be chosen, the line holds a list of names.
    bool asksOneName() const { return fileMode() != QFileDialog::ExistingFiles; }

    QPushButton* acceptButton() const
    {
        const auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        return buttons ? buttons->button(acceptMode() == AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open)
                       : nullptr;
    }

    // The name typed, without the folders typed before it.
    QString typedName() const
    {
        const QLineEdit* edit = nameEdit();
        return edit && asksOneName() ? edit->text().section(u'/', -1) : QString();
    }

    bool typedNameTooLong() const
    {
        QString name = typedName();
        // As Qt does at the accept: a name without a dot gets the suffix.
        if (!defaultSuffix().isEmpty() && !name.contains(u'.'))
            name += u'.' + defaultSuffix();
        return name.toUtf8().size() > MaxNameBytes;
    }

    // Spaces only, or spaces before the extension the dialog would add.
    bool typedNameBlank() const
    {
        QString name = typedName();
        if (name.isEmpty())
            return false; // Qt greys the button itself
        const QString suffix = u'.' + defaultSuffix();
        if (!defaultSuffix().isEmpty() && name.endsWith(suffix, Qt::CaseInsensitive))
            name.chop(suffix.size());
        return name.trimmed().isEmpty();
    }
};

// The extension a name without one gets: forms give it as "csv", ".csv"
// or, as in a filter, "*.csv"; a name gets ".csv" in each case.
QString bareExtension(const UnicodeString& defaultExt)
{
    QString extension = ToQString(defaultExt);
    while (extension.startsWith(u'*') || extension.startsWith(u'.'))
        extension.remove(0, 1);
    return extension;
}

} // namespace

bool QtModalService::executeDialog(TCommonDialog* dialog)
{
    QtOwnLoop own;
    if (auto* folder = dynamic_cast<TFolderDialog*>(dialog)) {
        QString chosen = QFileDialog::getExistingDirectory(nullptr, ToQString(folder->Title), ToQString(folder->Folder));
        if (chosen.isEmpty())
            return false;
        folder->Folder = FromQString(chosen);
        return true;
    }
    auto* open = dynamic_cast<TOpenDialog*>(dialog);
    if (!open)
        return false;
    OneNameFileDialog box(ToQString(open->Title), ToQString(open->InitialDir));
    QStringList filters = qtFilters(open->Filter);
    box.setNameFilters(filters);
    if (open->FilterIndex >= 1 && open->FilterIndex <= filters.size())
        box.selectNameFilter(filters[open->FilterIndex - 1]);
    box.setDefaultSuffix(bareExtension(open->DefaultExt));
    if (open->ForSaving()) {
        box.setAcceptMode(QFileDialog::AcceptSave);
        box.setOption(QFileDialog::DontConfirmOverwrite, !open->Options.Contains(ofOverwritePrompt));
    } else {
        box.setFileMode(open->Options.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                                   : QFileDialog::ExistingFile);
    }
    if (!open->FileName.IsEmpty())
        box.selectFile(ToQString(open->FileName));
    if (box.exec() != QDialog::Accepted)
        return false;
    open->Files()->Clear();
    for (const QString& file : box.selectedFiles())
        open->Files()->Add(FromQString(file));
    open->FileName = open->Files()->Count() > 0 ? open->Files()->Strings(0) : UnicodeString();
    open->FilterIndex = int(filters.indexOf(box.selectedNameFilter())) + 1;
    return true;
}

TModalResult MessageDlg(const UnicodeString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int)
{
    return service().messageDlg({dialogCaption(DlgType), Msg, DlgType, Buttons});
}

namespace {

class TMessageForm : public TForm {
    RTL_CLASS(TMessageForm, TForm)
public:
    using TForm::TForm;
};

RTL_IMPLEMENT_CLASS(TMessageForm, "Dialogs")

// In pixels: the border around the contents, the space between icon, text
// and buttons, and the gap between two buttons.
constexpr int dialogMargin = 12;
constexpr int dialogSpacing = 12;
constexpr int buttonGap = 6;
constexpr int minButtonWidth = 75;
constexpr int minButtonHeight = 25;

QPixmap dialogIcon(TMsgDlgType type)
{
    QStyle* style = QApplication::style();
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                            QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    return style->standardIcon(icons[type]).pixmap(size, size);
}

} // namespace

TForm* CreateMessageDialog(const UnicodeString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    auto form = std::make_unique<TMessageForm>(Application);
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetCaption(dialogCaption(DlgType));

    int textLeft = dialogMargin;
    int iconHeight = 0;
    if (DlgType != mtCustom) {
        const QPixmap icon = dialogIcon(DlgType);
        auto* image = new TImage(form.get());
        image->SetName(u"Image");
        image->SetParent(form.get());
        image->Picture()->SetGraphic(icon);
        image->SetBounds(dialogMargin, dialogMargin, icon.width(), icon.height());
        textLeft += icon.width() + dialogSpacing;
        iconHeight = icon.height();
    }

    auto* message = new TLabel(form.get());
    message->SetName(u"Message");
    message->SetParent(form.get());
    message->SetShowAccelChar(false);
    message->SetWordWrap(true);
    message->SetCaption(FromQString(fitToScreen(ToQString(Msg), message->Font()->ToQt()).shown));
    // Lines wrap at half the screen's width, as the VCL's do; the label's
    // own measure of the wrapped text decides the height.
    const QRect wrapped = QFontMetrics(message->Font()->ToQt())
                              .boundingRect(QRect(0, 0, Screen->Width() / 2, 0), Qt::TextWordWrap,
                                            message->Widget()->property("text").toString());
    const int textWidth = wrapped.width() + 1;
    const int textHeight = std::max(wrapped.height(), message->Widget()->heightForWidth(textWidth));
    message->SetBounds(textLeft, dialogMargin, textWidth, textHeight);

    const TMsgDlgBtn defaultButton = Buttons.Contains(mbOK) ? mbOK : Buttons.Contains(mbYes) ? mbYes : mbRetry;
    const TMsgDlgBtn cancelButton = Buttons.Contains(mbCancel) ? mbCancel
                                    : Buttons.Contains(mbNo)   ? mbNo
                                                               : mbOK;
    std::vector<TButton*> buttons;
    int buttonWidth = minButtonWidth;
    int buttonHeight = minButtonHeight;
    for (const auto& pair : buttonTable) {
        if (!Buttons.Contains(pair.button))
            continue;
        auto* button = new TButton(form.get());
        button->SetName(pair.name);
        button->SetParent(form.get());
        button->SetCaption(pair.caption);
        button->ModalResult = pair.result;
        button->SetDefault(pair.button == defaultButton);
        button->Cancel = pair.button == cancelButton;
        const QSize wish = button->Widget()->sizeHint();
        buttonWidth = std::max(buttonWidth, wish.width());
        buttonHeight = std::max(buttonHeight, wish.height());
        buttons.push_back(button);
    }

    const int count = int(buttons.size());
    const int buttonsWidth = count * buttonWidth + std::max(count - 1, 0) * buttonGap;
    const int clientWidth = std::max(buttonsWidth, textLeft - dialogMargin + textWidth) + 2 * dialogMargin;
    const int buttonTop = dialogMargin + std::max(iconHeight, textHeight) + dialogSpacing;
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(buttonTop + buttonHeight + dialogMargin);
    int left = (clientWidth - buttonsWidth) / 2;
    for (TButton* button : buttons) {
        button->SetBounds(left, buttonTop, buttonWidth, buttonHeight);
        left += buttonWidth + buttonGap;
    }
    return form.release();
}

void ShowMessage(const UnicodeString& Msg)
{
    service().messageDlg({Application->Title(), Msg, mtCustom, TMsgDlgButtons() << mbOK});
}

bool TCommonDialog::Execute() { return service().executeDialog(this); }

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), files_(std::make_unique<rtl::TStringList>())
{
    Options << ofEnableSizing;
}

TOpenDialog::~TOpenDialog() = default;

RTL_PUBLISHED(TCommonDialog, "Dialogs")
{
    p.Property("Title", &TCommonDialog::Title, &TCommonDialog::Title);
}

RTL_PUBLISHED(TOpenDialog, "Dialogs")
{
    p.Property("FileName", &TOpenDialog::FileName, &TOpenDialog::FileName);
    p.Property("Filter", &TOpenDialog::Filter, &TOpenDialog::Filter);
    p.Property("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::FilterIndex).Default(1);
    p.Property("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::InitialDir);
    p.Property("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::DefaultExt);
}

RTL_IMPLEMENT_CLASS(TSaveDialog, "Dialogs")

RTL_PUBLISHED(TFolderDialog, "Dialogs")
{
    p.Property("Folder", &TFolderDialog::Folder, &TFolderDialog::Folder);
}

} // namespace vcl
