#include "packs/editors/cxMRUEdit.h"

#include "vcl/Forms.h"
#include "vcl/Glyphs.h"
#include "win32/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace editors {

using rtl::UnicodeString;

namespace {

struct ValidatingScope {
    explicit ValidatingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~ValidatingScope() { flag_ = false; }
    bool& flag_;
};

// Reads its list afresh each time it drops down.
class MruCombo : public QComboBox {
public:
    MruCombo()
    {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
    }

    std::function<QStringList()> items;

    void showPopup() override
    {
        const QString text = currentText();
        {
            QSignalBlocker quiet(this);
            clear();
            addItems(items());
            setEditText(text);
        }
        QComboBox::showPopup();
    }
};

// Calls back once, at the user's next key or mouse press anywhere in the
// program, then goes.
class NextPress : public QObject {
public:
    NextPress(QObject* parent, std::function<void()> pressed) : QObject(parent), pressed_(std::move(pressed))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            qApp->removeEventFilter(this);
            pressed_();
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> pressed_;
};

} // namespace

TcxMRUEditProperties::TcxMRUEditProperties() : items_(std::make_unique<rtl::TStringList>()) {}

TcxMRUEdit::TcxMRUEdit(rtl::TComponent* AOwner)
    : TWinControl(AOwner, new MruCombo), properties_(std::make_unique<TcxMRUEditProperties>())
{
    auto* combo = static_cast<MruCombo*>(Combo());
    combo->items = [this] {
        QStringList list;
        for (int i = 0; i < properties_->LookupItems()->Count(); ++i)
            list << vcl::ToQString(properties_->LookupItems()->Strings(i));
        return list;
    };
    QLineEdit* line = combo->lineEdit();
    // The line edit's buttons show only their icon.
    QAction* ellipsis =
        line->addAction(QIcon(vcl::StandardGlyph(vcl::TStandardGlyph::Ellipsis)), QLineEdit::TrailingPosition);
    ellipsis->setText(QStringLiteral("..."));
    QObject::connect(ellipsis, &QAction::triggered, [this] { vcl::Deliver(this, [this] { buttonClicked(); }); });
    QObject::connect(line, &QLineEdit::textEdited, [this] {
        editedByUser_ = true;
        refused_ = false;
    });
    QObject::connect(line, &QLineEdit::textChanged, [this] { vcl::Deliver(this, [this] { changed(); }); });
    QObject::connect(line, &QLineEdit::returnPressed, [this] { vcl::Deliver(this, [this] { ConfirmEdit(); }); });
    // A pick from the list is in the edit already; it is validated as typing is.
    QObject::connect(combo, &QComboBox::textActivated, [this] {
        vcl::Deliver(this, [this] {
            editedByUser_ = true;
            refused_ = false;
            ValidateEdit();
        });
    });
}

TcxMRUEdit::~TcxMRUEdit() = default;

QComboBox* TcxMRUEdit::Combo() const
{
    return As<QComboBox>();
}

UnicodeString TcxMRUEdit::GetText() const { return vcl::FromQString(Combo()->currentText()); }

void TcxMRUEdit::SetText(const UnicodeString& value)
{
    Combo()->setEditText(vcl::ToQString(value));
    accepted_ = value;
    editedByUser_ = false;
    refused_ = false;
}

UnicodeString TcxMRUEdit::TextHint() const { return vcl::FromQString(Combo()->lineEdit()->placeholderText()); }
void TcxMRUEdit::SetTextHint(const UnicodeString& value) { Combo()->lineEdit()->setPlaceholderText(vcl::ToQString(value)); }

void TcxMRUEdit::AddItem(const UnicodeString& value)
{
    rtl::TStrings* items = properties_->LookupItems();
    for (int i = items->Count() - 1; i >= 0; --i)
        if (items->Strings(i) == value)
            items->Delete(i);
    items->Insert(0, value);
    while (properties_->MaxItemCount > 0 && items->Count() > properties_->MaxItemCount)
        items->Delete(items->Count() - 1);
}

bool TcxMRUEdit::ValidateEdit()
{
    // The error box takes the focus, which must not validate again.
    if (!editedByUser_ || validating_)
        return true;
    // A refused value is reported once; a new edit is validated anew.
    if (refused_)
        return false;
    const ValidatingScope scope(validating_);
    const UnicodeString typed = Text();
    rtl::Variant display = typed;
    UnicodeString errorText;
    bool error = false;
    if (properties_->OnValidate)
        properties_->OnValidate(this, display, errorText, error);
    if (error) {
        refused_ = true;
        if (!errorText.IsEmpty()) {
            vcl::Application->MessageBox(errorText, vcl::Application->Title(), win32::MB_OK | win32::MB_ICONERROR);
            // The key or click being handled may go on to confirm the value
            // (Enter presses the form's default button): told once for it.
            // Watched from the next turn of the loop, past this press.
            toldThisPress_ = true;
            QTimer::singleShot(0, Combo(), [this] { new NextPress(Combo(), [this] { toldThisPress_ = false; }); });
        }
        return false;
    }
    // A handler that put a text of its own into the edit keeps it.
    SetText(Text() == typed ? rtl::VarToStr(display) : Text());
    if (!accepted_.IsEmpty())
        AddItem(accepted_);
    return true;
}

bool TcxMRUEdit::ConfirmEdit()
{
    if (refused_ && !toldThisPress_)
        refused_ = false;
    return ValidateEdit();
}

void TcxMRUEdit::Reset() { SetText(accepted_); }

bool TcxMRUEdit::KeyDown(uint16_t& Key, vcl::TShiftState Shift)
{
    // Escape goes on to the form as in any other edit, so that one Escape
    // cancels a dialog, after a refused value too.
    if (Key == vcl::VK_ESCAPE && editedByUser_)
        Reset();
    return TWinControl::KeyDown(Key, Shift);
}

void TcxMRUEdit::DoExit()
{
    ValidateEdit();
    TWinControl::DoExit();
}

void TcxMRUEdit::buttonClicked()
{
    if (properties_->OnButtonClick)
        properties_->OnButtonClick(this, 0);
}

void TcxMRUEdit::changed()
{
    if (properties_->OnChange)
        properties_->OnChange(this);
}

RTL_PUBLISHED(TcxMRUEdit, "cxMRUEdit")
{
    p.Property("Text", &TcxMRUEdit::Text, &TcxMRUEdit::SetTextValue);
    p.Property("TextHint", &TcxMRUEdit::TextHint, &TcxMRUEdit::SetTextHint);
}

} // namespace editors
