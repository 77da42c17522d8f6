#include "vcl/Dialogs.h"

#include "vcl/EventLoop.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "rtl/Threads.h"
#include "win32/Synch.h"
#include "win32/ThreadIds.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>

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
    static const char16_t* captions[] = {u"Warning", u"Error", u"Information", u"Confirm"};
    return type == mtCustom ? Application->Title() : UnicodeString(captions[type]);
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

// Runs the box; one still open after timeoutMs closes with IDTIMEOUT.
int execMessageBox(const MessageDlgRequest& request, win32::DWORD timeoutMs)
{
    QMessageBox box(iconOf(request.Type), ToQString(request.Caption), ToQString(request.Text));
    for (const auto& pair : buttonTable)
        if (request.Buttons.Contains(pair.button))
            box.addButton(pair.qt);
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
    QFileDialog box(nullptr, ToQString(open->Title), ToQString(open->InitialDir));
    QStringList filters = qtFilters(open->Filter);
    box.setNameFilters(filters);
    if (open->FilterIndex >= 1 && open->FilterIndex <= filters.size())
        box.selectNameFilter(filters[open->FilterIndex - 1]);
    box.setDefaultSuffix(ToQString(open->DefaultExt));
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
    message->SetCaption(Msg);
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
