/*
 * Wraps Qt's labels, edits, buttons, list boxes and groups as VCL controls. A constructor makes
 * the Qt widget, and most getters and setters read or write that widget directly, so little state
 * is held twice. User input comes back through Qt signals, whose handlers pass through Deliver to
 * Change, Click or DblClick. Item lists are TStrings classes that edit the widget itself or, in
 * the radio group, rebuild its buttons. List box setters such as SetItemIndex hold a CodeChange
 * while they work, and the signal handlers ask ChangedByCode, so such a change is not taken for a
 * click.
 */
#include "vcl/StdCtrls.h"

#include "vcl/ActnList.h"
#include "vcl/Forms.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>

namespace vcl {

namespace {

// Vertical centring is added in each case because Qt keeps both directions in one value. A caller
// that wants only the horizontal part, such as TMemo::SetAlignment, masks the rest off.
Qt::Alignment qtAlignment(TAlignment value)
{
    switch (value) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Tests single bits, since the value also carries a vertical flag. The centre test must use
// AlignHCenter: AlignCenter contains AlignVCenter too, so a left-aligned, vertically centred label
// would match it.
TAlignment alignmentFromQt(Qt::Alignment value)
{
    if (value & Qt::AlignRight)
        return taRightJustify;
    if (value & Qt::AlignHCenter)
        return taCenter;
    return taLeftJustify;
}

// Shows a caption whose "&x" underlines x and "&&" is one "&", as the
// VCL's labels do. A label with a buddy leaves that to Qt, which then also
// makes the key a mnemonic; without one Qt would show the "&".
void showCaption(QLabel* label, const UnicodeString& caption, bool accelerators = true)
{
    QString text = ToQString(caption);
    // The buddy is looked at here, on each call, so whoever changes the buddy must call
    // showCaption again. A caption without "&" needs no markup and stays plain text, which also
    // keeps a "<" in it from being read as HTML.
    if (!accelerators || label->buddy() || !text.contains(u'&')) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text.replace(u"\r\n"_qs, u"\n"_qs));
        return;
    }
    QString rich;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString c(text[i]);
        // "&Save" becomes "<u>S</u>ave" and "A&&B" becomes "A&amp;B". An "&" that ends the caption
        // has nothing to underline, so it takes the other branch and is shown as it is.
        if (c == u"&" && i + 1 < text.size()) {
            c = QString(text[++i]);
            rich += c == u"&" ? QStringLiteral("&amp;")
                              : QStringLiteral("<u>") + c.toHtmlEscaped() + QStringLiteral("</u>");
        } else {
            // Rich text ignores bare line breaks, so LF turns into <br> and CR is dropped; CR LF
            // thus gives one break. Everything else is escaped, or a "<" in a caption would start
            // a tag.
            rich += c == u"\n" ? QStringLiteral("<br>") : c == u"\r" ? QString() : c.toHtmlEscaped();
        }
    }
    label->setTextFormat(Qt::RichText);
    label->setText(rich);
}

// The VCL's text uses CR LF between lines, Qt's LF.
QString toQtLines(const UnicodeString& value)
{
    // The pair must go first. Were single CRs replaced before it, "a\r\nb" would become "a\n\nb",
    // with an empty line too many.
    return ToQString(value).replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
}

UnicodeString fromQtLines(const QString& value)
{
    // Works on a copy, because QString::replace changes the string in place. The input must hold
    // bare LFs, as Qt's text widgets give them; a CR LF in it would come out as CR CR LF.
    return FromQString(QString(value).replace(u'\n', u"\r\n"_qs));
}

void listIndexError(int index)
{
    // Always throws, so code after a failed index test runs only with a valid index.
    throw rtl::EListError(rtl::Format(u"List index out of bounds (%d)", {index}));
}

} // namespace

// ------------------------------------------------------------------ TLabel

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, new QLabel), canvas_(std::make_unique<TCanvas>(Font())) {}

TLabel::~TLabel() = default;

// Answers from the stored caption, since the QLabel may hold the HTML that showCaption made of it.
UnicodeString TLabel::GetText() const { return caption_; }

void TLabel::SetText(const UnicodeString& value)
{
    caption_ = value;
    showCaption(As<QLabel>(), caption_, showAccelChar_);
}

void TLabel::SetShowAccelChar(bool value)
{
    showAccelChar_ = value;
    showCaption(As<QLabel>(), caption_, showAccelChar_);
}

bool TLabel::WordWrap() const { return As<QLabel>()->wordWrap(); }
void TLabel::SetWordWrap(bool value) { As<QLabel>()->setWordWrap(value); }

void TLabel::SetAlignment(TAlignment value)
{
    alignment_ = value;
    As<QLabel>()->setAlignment(qtAlignment(value));
}

// Keeps three things in step: the pointer, Qt's buddy and the free notification that lets
// Notification clear both when the control goes away. The old control's notification is withdrawn
// before the pointer to it is overwritten. Null is allowed and leaves the label without a buddy.
void TLabel::SetFocusControl(TWinControl* value)
{
    if (focusControl_)
        focusControl_->RemoveFreeNotification(this);
    focusControl_ = value;
    As<QLabel>()->setBuddy(value ? value->Widget() : nullptr);
    if (value)
        value->FreeNotification(this);
    // Last, because the new buddy decides how the caption is shown: "&Name" is passed on unchanged
    // with a buddy, and becomes underlined rich text without one.
    showCaption(As<QLabel>(), caption_, showAccelChar_);
}

void TLabel::Notification(TComponent* AComponent, rtl::TOperation Operation)
{
    TControl::Notification(AComponent, Operation);
    // Clears the link by hand instead of calling SetFocusControl, which would call
    // RemoveFreeNotification on the very control that is being removed. The caption is shown anew,
    // as it has lost its buddy.
    if (Operation == rtl::opRemove && AComponent == focusControl_) {
        focusControl_ = nullptr;
        As<QLabel>()->setBuddy(nullptr);
        showCaption(As<QLabel>(), caption_, showAccelChar_);
    }
}

TStaticText::TStaticText(TComponent* AOwner) : TWinControl(AOwner, new QLabel)
{
    Widget()->setFocusPolicy(Qt::NoFocus);
}

UnicodeString TStaticText::GetText() const { return caption_; }

void TStaticText::SetText(const UnicodeString& value)
{
    caption_ = value;
    // This label has no buddy set here, so a single "&" is shown as an underline and gives no
    // shortcut key.
    showCaption(As<QLabel>(), caption_);
}

TAlignment TStaticText::Alignment() const { return alignmentFromQt(As<QLabel>()->alignment()); }
void TStaticText::SetAlignment(TAlignment value) { As<QLabel>()->setAlignment(qtAlignment(value)); }

// ------------------------------------------------------------------- edits

void TCustomEdit::Change()
{
    // Both TEdit and TMemo come here from Qt's textChanged, which is emitted for typed and for
    // assigned text alike. An OnChange handler that assigns a different text therefore causes
    // another change.
    if (OnChange)
        OnChange(this);
}

TEdit::TEdit(TComponent* AOwner) : TEdit(AOwner, nullptr, new QLineEdit) {}

// The control's widget and the line edit can differ: TLabeledEdit passes a box that contains the
// line, while a plain TEdit passes null and the line itself becomes the widget. Text functions
// must therefore use line_, not Widget().
TEdit::TEdit(TComponent* AOwner, QWidget* widget, QLineEdit* line)
    : TCustomEdit(AOwner, widget ? widget : line), line_(line)
{
    QObject::connect(line, &QLineEdit::textChanged, [this] { Deliver(this, [this] { Change(); }); });
    // Typed text follows CharCase as well as assigned text.
    QObject::connect(line, &QLineEdit::textEdited, [this](const QString& text) {
        // setText emits textChanged but not textEdited, so this handler does not call itself. It
        // also moves the cursor to the end, hence the saved position: typing "b" between the
        // letters of "AC" in upper case gives "ABC" with the cursor still at 2, not 3.
        QString cased = charCase_ == ecUpperCase ? text.toUpper() : charCase_ == ecLowerCase ? text.toLower() : text;
        if (cased != text) {
            int pos = line_->cursorPosition();
            line_->setText(cased);
            line_->setCursorPosition(pos);
        }
    });
}

UnicodeString TEdit::GetText() const { return FromQString(line_->text()); }

void TEdit::SetText(const UnicodeString& value)
{
    QString text = ToQString(value);
    if (charCase_ == ecUpperCase)
        text = text.toUpper();
    else if (charCase_ == ecLowerCase)
        text = text.toLower();
    line_->setText(text);
}

bool TEdit::ReadOnly() const { return line_->isReadOnly(); }
void TEdit::SetReadOnly(bool value) { line_->setReadOnly(value); }
void TEdit::SelectAll() { line_->selectAll(); }
// A MaxLength of 0 means no limit of the program's own and is held in Qt as 32767, QLineEdit's
// default. Setting 10 reads back as 10; setting 0, a negative number or 32767 reads back as 0.
int TEdit::MaxLength() const { return line_->maxLength() == 32767 ? 0 : line_->maxLength(); }
void TEdit::SetMaxLength(int value) { line_->setMaxLength(value > 0 ? value : 32767); }

void TEdit::SetCharCase(TEditCharCase value)
{
    charCase_ = value;
    // Sends the present text through SetText, which converts it to the new case. Going back to
    // ecNormal leaves the text as it is, since the case first typed is not kept.
    SetText(GetText());
}

UnicodeString TEdit::TextHint() const { return FromQString(line_->placeholderText()); }
void TEdit::SetTextHint(const UnicodeString& value) { line_->setPlaceholderText(ToQString(value)); }

void TEdit::SetPasswordChar(char16_t value)
{
    passwordChar_ = value;
    // Only zero or not zero matters to the display: Qt's Password mode draws the mask character of
    // the widget's style, and the stored one is merely read back.
    line_->setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
}

namespace {

// A caption above the line edit, in one widget.
QWidget* labeledBox(QLabel*& label, QLineEdit*& line)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    label = new QLabel(box);
    line = new QLineEdit(box);
    layout->addWidget(label);
    layout->addWidget(line);
    // Lets an "&" in the label's caption act as a shortcut that moves the focus to the line.
    label->setBuddy(line);
    return box;
}

// Carry the two inner widgets from makeLabeledBox to the TLabeledEdit constructor, as its base
// class needs the box and the line while only one value can be returned. They are valid just for
// the construction under way, and the next labelled edit overwrites them.
QLabel* pendingLabel = nullptr;
QLineEdit* pendingLine = nullptr;

QWidget* makeLabeledBox()
{
    return labeledBox(pendingLabel, pendingLine);
}

} // namespace

// The box is built while the argument is evaluated, before the other constructor reads pendingLine
// and pendingLabel. That order is what makes the two globals hold this edit's own widgets.
TLabeledEdit::TLabeledEdit(TComponent* AOwner) : TLabeledEdit(AOwner, makeLabeledBox()) {}

TLabeledEdit::TLabeledEdit(TComponent* AOwner, QWidget* box)
    : TEdit(AOwner, box, pendingLine), editLabel_(std::make_unique<TBoundLabel>(pendingLabel))
{
    // The box is the control's widget but cannot take typing, so focus given to it is passed on to
    // the line.
    box->setFocusProxy(Line());
    WatchWidget(Line());
}

TLabeledEdit::~TLabeledEdit() = default;

// -------------------------------------------------------------------- memo

// The memo's lines, read from and written to the text widget.
class MemoStrings : public rtl::TStrings {
public:
    // The strings keep no lines of their own. Reads split the widget's text, and changes are
    // written back to it, so what the user types is seen at once.
    explicit MemoStrings(QPlainTextEdit* edit) : edit_(edit) {}
    void Clear() override { edit_->clear(); }
    // Like Put, and like InsertObject before the end, this reads all the lines, changes the list
    // and sets the whole text again. The cost grows with the text, and setPlainText also resets
    // the undo history.
    void Delete(int Index) override
    {
        QStringList lines = all();
        if (Index < 0 || Index >= lines.size())
            listIndexError(Index);
        lines.removeAt(Index);
        store(lines);
    }
    // The object is not stored; a memo line carries text only. An index equal to the count is
    // valid and appends.
    void InsertObject(int Index, const UnicodeString& S, TObject*) override
    {
        if (Index == GetCount()) {
            append(ToQString(S)); // a log's usual step: no rebuild of the text
            return;
        }
        QStringList lines = all();
        if (Index < 0 || Index > lines.size())
            listIndexError(Index);
        lines.insert(Index, ToQString(S));
        store(lines);
    }

protected:
    UnicodeString Get(int Index) const override
    {
        QStringList lines = all();
        if (Index < 0 || Index >= lines.size())
            listIndexError(Index);
        return FromQString(lines[Index]);
    }
    // Blocks of the document; an empty last one is the end of a last line
    // break (or of an empty text) and starts no line.
    int GetCount() const override
    {
        // Counts without building the text. "a\nb" has two blocks and two lines; "a\n" has two
        // blocks, the last one empty, and one line; an empty memo has one empty block and no line.
        // The result must agree with all(), as InsertObject compares its index with both.
        const QTextDocument* document = edit_->document();
        return document->blockCount() - (document->lastBlock().text().isEmpty() ? 1 : 0);
    }
    void Put(int Index, const UnicodeString& S) override
    {
        QStringList lines = all();
        if (Index < 0 || Index >= lines.size())
            listIndexError(Index);
        lines[Index] = ToQString(S);
        store(lines);
    }

private:
    // A last line break starts no further line.
    QStringList all() const
    {
        QString text = edit_->toPlainText();
        // Splitting an empty string would give one empty line, while GetCount reports none.
        if (text.isEmpty())
            return {};
        // "a\nb\n" splits into "a", "b" and an empty string; the last is removed, leaving two
        // lines.
        QStringList lines = text.split(u'\n');
        if (text.endsWith(u'\n'))
            lines.removeLast();
        return lines;
    }
    // No break is written after the last line, so one that ended the text before is gone after a
    // store.
    void store(const QStringList& lines) { edit_->setPlainText(lines.join(u'\n')); }
    // The same text as storing every line with this one added.
    void append(const QString& line)
    {
        QTextCursor end(edit_->document());
        end.movePosition(QTextCursor::End);
        // After "a" the text inserted for "b" is "\nb". After "a\n", or in an empty memo, the last
        // block is already an empty line to write on, so "b" goes in alone.
        const bool lastLineOpen = !edit_->document()->lastBlock().text().isEmpty();
        end.insertText(lastLineOpen ? u'\n' + line : line);
    }

    // Not owned; it is the widget of the TMemo that made these strings.
    QPlainTextEdit* edit_;
};

TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner, new QPlainTextEdit)
{
    lines_ = std::make_unique<MemoStrings>(As<QPlainTextEdit>());
    QObject::connect(As<QPlainTextEdit>(), &QPlainTextEdit::textChanged, [this] { Deliver(this, [this] { Change(); }); });
    // Qt shows scroll bars as needed by default, and ScrollBars() would report that as ssNone.
    // Setting it here makes the widget match, with both bars off.
    SetScrollBars(ssNone);
}

TMemo::~TMemo() = default;

// lines_ stays the object made in the constructor and the given pointer is not adopted, so the
// link to the widget is never lost.
void TMemo::SetLines(rtl::TStrings* value) { lines_->Assign(value); }
UnicodeString TMemo::GetText() const { return fromQtLines(As<QPlainTextEdit>()->toPlainText()); }
void TMemo::SetText(const UnicodeString& value) { As<QPlainTextEdit>()->setPlainText(toQtLines(value)); }
bool TMemo::ReadOnly() const { return As<QPlainTextEdit>()->isReadOnly(); }
void TMemo::SetReadOnly(bool value) { As<QPlainTextEdit>()->setReadOnly(value); }
void TMemo::SelectAll() { As<QPlainTextEdit>()->selectAll(); }
bool TMemo::WordWrap() const { return As<QPlainTextEdit>()->lineWrapMode() != QPlainTextEdit::NoWrap; }

void TMemo::SetWordWrap(bool value)
{
    As<QPlainTextEdit>()->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

TAlignment TMemo::Alignment() const
{
    return alignmentFromQt(As<QPlainTextEdit>()->document()->defaultTextOption().alignment());
}

void TMemo::SetAlignment(TAlignment value)
{
    QTextDocument* document = As<QPlainTextEdit>()->document();
    // defaultTextOption returns a copy, so the changed option has to be set on the document again.
    // Starting from the present option keeps its other settings.
    QTextOption option = document->defaultTextOption();
    option.setAlignment(qtAlignment(value) & Qt::AlignHorizontal_Mask);
    document->setDefaultTextOption(option);
}

TScrollStyle TMemo::ScrollBars() const
{
    bool horizontal = As<QPlainTextEdit>()->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    bool vertical = As<QPlainTextEdit>()->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    return horizontal ? (vertical ? ssBoth : ssHorizontal) : (vertical ? ssVertical : ssNone);
}

void TMemo::SetScrollBars(TScrollStyle value)
{
    auto policy = [](bool on) { return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; };
    As<QPlainTextEdit>()->setHorizontalScrollBarPolicy(policy(value == ssHorizontal || value == ssBoth));
    As<QPlainTextEdit>()->setVerticalScrollBarPolicy(policy(value == ssVertical || value == ssBoth));
}

// ----------------------------------------------------------------- buttons

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, new QPushButton)
{
    SetClicksOnMouseUp(false);
    // Qt emits clicked for the space bar and for shortcut keys as well as for the mouse, so they
    // all arrive at the one Click.
    QObject::connect(As<QPushButton>(), &QPushButton::clicked, [this] { Deliver(this, [this] { Click(); }); });
}

void TButton::Click()
{
    // The form gets its result before the inherited Click runs, so whatever runs there can still
    // replace it. With mrNone, or outside a form, the button leaves the form alone.
    if (TCustomForm* form = GetParentForm(); form && ModalResult != mrNone)
        form->SetModalResult(ModalResult);
    TWinControl::Click();
}

void TButton::Dispatch(rtl::TMessage& Message)
{
    // A BM_CLICK message calls Click directly, without Qt's button being pressed. For a disabled
    // button the message is used up with no effect and does not go on to the inherited Dispatch.
    if (Message.Msg == win32::BM_CLICK) {
        if (Enabled())
            Click();
        return;
    }
    inherited::Dispatch(Message);
}

bool TButton::Default() const { return As<QPushButton>()->isDefault(); }
void TButton::SetDefault(bool value) { As<QPushButton>()->setDefault(value); }
UnicodeString TButton::GetText() const { return FromQString(As<QPushButton>()->text()); }
void TButton::SetText(const UnicodeString& value) { As<QPushButton>()->setText(ToQString(value)); }

TSpeedButton::TSpeedButton(TComponent* AOwner) : TControl(AOwner, new QToolButton)
{
    SetClicksOnMouseUp(false);
    // A click must not take the focus away from the control the user is working in.
    As<QToolButton>()->setFocusPolicy(Qt::NoFocus);
    As<QToolButton>()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QObject::connect(As<QToolButton>(), &QToolButton::clicked, [this] { Deliver(this, [this] { Click(); }); });
}

void TSpeedButton::SetGlyph(const QPixmap& value)
{
    glyph_ = value;
    As<QToolButton>()->setIcon(QIcon(value));
}

void TSpeedButton::SetGroupIndex(int value)
{
    groupIndex_ = value;
    // Only a button in a group stays down. Qt toggles a checkable button before it emits clicked,
    // and Click relies on that.
    As<QToolButton>()->setCheckable(value > 0);
}

bool TSpeedButton::Down() const { return As<QToolButton>()->isChecked(); }

void TSpeedButton::SetDown(bool value)
{
    // Outside a group there is no down state, so the call is ignored. When both are set,
    // GroupIndex must therefore come before Down.
    if (groupIndex_ == 0)
        return;
    As<QToolButton>()->setChecked(value);
    // Pressing one button releases those of the same group, which means the same parent and the
    // same index. The others are changed in Qt directly, so neither their SetDown nor their Click
    // runs.
    if (value && Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i)))
                if (other != this && other->groupIndex_ == groupIndex_)
                    other->As<QToolButton>()->setChecked(false);
}

bool TSpeedButton::Flat() const { return As<QToolButton>()->autoRaise(); }
void TSpeedButton::SetFlat(bool value) { As<QToolButton>()->setAutoRaise(value); }

// Settles the group first, so that code run by the inherited Click reads the final Down. Clicking
// the button that is already down makes Qt release it, and without AllowAllUp it is pressed again
// at once. Clicking another one leaves that one down, and SetDown then releases its neighbours.
void TSpeedButton::Click()
{
    if (groupIndex_ > 0) {
        // Qt toggled it; a group keeps one down unless AllowAllUp.
        bool down = Down();
        if (!down && !AllowAllUp)
            As<QToolButton>()->setChecked(true);
        else
            SetDown(down);
    }
    if (TCustomForm* form = GetParentForm(); form && ModalResult != mrNone)
        form->SetModalResult(ModalResult);
    TControl::Click();
}

UnicodeString TSpeedButton::GetText() const { return FromQString(As<QToolButton>()->text()); }
void TSpeedButton::SetText(const UnicodeString& value) { As<QToolButton>()->setText(ToQString(value)); }

// --------------------------------------------------------------- check box

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner, new QCheckBox)
{
    SetClicksOnMouseUp(false);
    QObject::connect(As<QCheckBox>(), &QCheckBox::clicked, [this] { Deliver(this, [this] { Click(); }); });
}

// A grayed box counts as not checked; State tells the two apart.
bool TCheckBox::Checked() const { return As<QCheckBox>()->checkState() == Qt::Checked; }

void TCheckBox::SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }

TCheckBoxState TCheckBox::State() const
{
    switch (As<QCheckBox>()->checkState()) {
    case Qt::Checked:
        return cbChecked;
    case Qt::PartiallyChecked:
        return cbGrayed;
    default:
        return cbUnchecked;
    }
}

// Setting the state from code also counts as a click, but Qt emits clicked only for the user's
// actions, so Click is called here. An unchanged state returns early and causes no Click.
void TCheckBox::SetState(TCheckBoxState value)
{
    if (value == State())
        return;
    As<QCheckBox>()->setCheckState(value == cbChecked ? Qt::Checked : value == cbGrayed ? Qt::PartiallyChecked
                                                                                         : Qt::Unchecked);
    Click();
}

bool TCheckBox::AllowGrayed() const { return As<QCheckBox>()->isTristate(); }
void TCheckBox::SetAllowGrayed(bool value) { As<QCheckBox>()->setTristate(value); }
UnicodeString TCheckBox::GetText() const { return FromQString(As<QCheckBox>()->text()); }
void TCheckBox::SetText(const UnicodeString& value) { As<QCheckBox>()->setText(ToQString(value)); }

// Writes to Qt's own setChecked, because this class's SetChecked goes through SetState, which ends
// in Click. An action that is not a TCustomAction has no state to follow.
void TCheckBox::ActionChanged(TBasicAction* Action)
{
    TWinControl::ActionChanged(Action);
    // Following the action's state is no click.
    if (auto* a = dynamic_cast<TCustomAction*>(Action))
        As<QCheckBox>()->setChecked(a->Checked());
}

// --------------------------------------------------------------- list boxes

// The list box's items, kept by the list widget. Objects ride in the items.
class ListBoxStrings : public rtl::TStrings {
public:
    explicit ListBoxStrings(TCustomListBox* box) : box_(box) {}

    int AddObject(const UnicodeString& S, TObject* AObject) override
    {
        // In a sorted list, searches backwards from the end for the place. Adding "fig" to
        // "apple", "pear" starts at 2, passes "pear" and stops after "apple", so the index is 1.
        // Equal texts stop the search, so the newer one goes after the older. The index returned
        // is where the item really went.
        int index = GetCount();
        if (sorted)
            while (index > 0 && rtl::AnsiCompareText(Get(index - 1), S) > 0)
                --index;
        InsertObject(index, S, AObject);
        return index;
    }
    void Clear() override
    {
        TCustomListBox::CodeChange change(box_);
        list()->clear();
    }
    void Delete(int Index) override
    {
        check(Index);
        TCustomListBox::CodeChange change(box_);
        // takeItem hands the item over to the caller, so it must be deleted here. The TObject it
        // refers to is left alone.
        delete list()->takeItem(Index);
    }
    void InsertObject(int Index, const UnicodeString& S, TObject* AObject) override
    {
        // One past the last item is allowed and appends, which is why check(), meant for existing
        // items, is not used. The sort order is not looked at either: the item goes exactly where
        // the caller says.
        if (Index < 0 || Index > GetCount())
            listIndexError(Index);
        TCustomListBox::CodeChange change(box_);
        auto* item = new QListWidgetItem(ToQString(S));
        // Stored as a void pointer made from a TObject pointer, and GetObject casts back to that
        // same type. Storing a pointer of a derived class without this cast could give a wrong
        // address there.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(AObject)));
        // Before the insertion, while the item belongs to no list and its changes emit no signal.
        box_->PrepareItem(item);
        list()->insertItem(Index, item);
    }

    // Read by AddObject and switched by TCustomListBox::SetSorted, which also sorts the items
    // already present.
    bool sorted = false;

protected:
    UnicodeString Get(int Index) const override
    {
        check(Index);
        return FromQString(list()->item(Index)->text());
    }
    int GetCount() const override { return list()->count(); }
    TObject* GetObject(int Index) const override
    {
        check(Index);
        return static_cast<TObject*>(list()->item(Index)->data(Qt::UserRole).value<void*>());
    }
    void Put(int Index, const UnicodeString& S) override
    {
        check(Index);
        TCustomListBox::CodeChange change(box_);
        // Changes the item in place, so its object and check mark stay. It also keeps its
        // position, even in a sorted list.
        list()->item(Index)->setText(ToQString(S));
    }
    void PutObject(int Index, TObject* AObject) override
    {
        check(Index);
        list()->item(Index)->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(AObject)));
    }

private:
    QListWidget* list() const { return box_->List(); }
    void check(int Index) const
    {
        if (Index < 0 || Index >= GetCount())
            listIndexError(Index);
    }

    TCustomListBox* box_;
};

TCustomListBox::TCustomListBox(TComponent* AOwner, QListWidget* list)
    : TWinControl(AOwner, list), items_(std::make_unique<ListBoxStrings>(this))
{
    SetClicksOnMouseUp(false);
    QObject::connect(list, &QListWidget::itemSelectionChanged, [this] {
        // Qt emits this signal for changes by code too. Only those made outside a CodeChange count
        // as the user's click.
        if (!ChangedByCode())
            Deliver(this, [this] { Click(); });
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, [this] { Deliver(this, [this] { DblClick(); }); });
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::SetItems(rtl::TStrings* value) { items_->Assign(value); }

int TCustomListBox::ItemIndex() const { return List()->currentRow(); }

void TCustomListBox::SetItemIndex(int value)
{
    CodeChange change(this);
    // An index past the end, such as 3 in a list of three, becomes -1, Qt's value for no current
    // row.
    List()->setCurrentRow(value < Count() ? value : -1);
}

bool TCustomListBox::Sorted() const { return static_cast<ListBoxStrings*>(items_.get())->sorted; }

void TCustomListBox::SetSorted(bool value)
{
    auto* strings = static_cast<ListBoxStrings*>(items_.get());
    if (value == strings->sorted)
        return;
    strings->sorted = value;
    // Switching the order off leaves the items where they are; only later additions are affected.
    if (!value)
        return;
    CodeChange change(this);
    std::vector<QListWidgetItem*> taken;
    while (List()->count() > 0)
        taken.push_back(List()->takeItem(0));
    // The items themselves are taken out and put back, so objects and check marks move with their
    // texts. The comparison is the one AddObject uses, or later additions would land in the wrong
    // place. Being stable, the sort keeps equal texts in their former order.
    std::stable_sort(taken.begin(), taken.end(), [](QListWidgetItem* a, QListWidgetItem* b) {
        return rtl::AnsiCompareText(FromQString(a->text()), FromQString(b->text())) < 0;
    });
    for (QListWidgetItem* item : taken)
        List()->addItem(item);
}

bool TCustomListBox::MultiSelect() const { return List()->selectionMode() == QAbstractItemView::ExtendedSelection; }

void TCustomListBox::SetMultiSelect(bool value)
{
    List()->setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TCustomListBox::Selected(int Index) const
{
    // QListWidget::item returns null for an index out of range, so the test must come before it is
    // used. The other functions here that take an index do the same.
    if (Index < 0 || Index >= Count())
        listIndexError(Index);
    return List()->item(Index)->isSelected();
}

void TCustomListBox::SetSelected(int Index, bool value)
{
    if (Index < 0 || Index >= Count())
        listIndexError(Index);
    CodeChange change(this);
    List()->item(Index)->setSelected(value);
}

int TCustomListBox::SelCount() const { return int(List()->selectedItems().size()); }

TListBox::TListBox(TComponent* AOwner) : TCustomListBox(AOwner, new QListWidget) {}

TCheckListBox::TCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner, new QListWidget)
{
    // itemChanged is emitted for a change of text or flags as well as of the check mark. The
    // changes this class makes run under a CodeChange and are filtered out here, which leaves the
    // user's ticks.
    QObject::connect(List(), &QListWidget::itemChanged, [this] {
        if (!ChangedByCode())
            Deliver(this, [this] {
                if (OnClickCheck)
                    OnClickCheck(this);
            });
    });
}

// Called by ListBoxStrings::InsertObject for each new item. The state has to be set as well as the
// flag, since Qt draws no check box for an item that has no check state.
void TCheckListBox::PrepareItem(QListWidgetItem* item)
{
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

bool TCheckListBox::Checked(int Index) const
{
    if (Index < 0 || Index >= Count())
        listIndexError(Index);
    return List()->item(Index)->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int Index, bool value)
{
    if (Index < 0 || Index >= Count())
        listIndexError(Index);
    CodeChange change(this);
    List()->item(Index)->setCheckState(value ? Qt::Checked : Qt::Unchecked);
}

bool TCheckListBox::ItemEnabled(int Index) const
{
    if (Index < 0 || Index >= Count())
        listIndexError(Index);
    return List()->item(Index)->flags().testFlag(Qt::ItemIsEnabled);
}

void TCheckListBox::SetItemEnabled(int Index, bool value)
{
    if (Index < 0 || Index >= Count())
        listIndexError(Index);
    CodeChange change(this);
    QListWidgetItem* item = List()->item(Index);
    // Only the one bit changes, so the item stays checkable and selectable as before. Changing
    // flags emits itemChanged, hence the CodeChange above.
    item->setFlags(value ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
}

void TCheckListBox::CheckAll(bool value)
{
    // Disabled items are included. Going through SetChecked means that OnClickCheck does not fire.
    for (int i = 0; i < Count(); ++i)
        SetChecked(i, value);
}

// --------------------------------------------------------------- group box

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner, new QGroupBox)
{
    Widget()->setFocusPolicy(Qt::NoFocus);
}

UnicodeString TGroupBox::GetText() const { return FromQString(As<QGroupBox>()->title()); }
void TGroupBox::SetText(const UnicodeString& value) { As<QGroupBox>()->setTitle(ToQString(value)); }

// ------------------------------------------------------------- radio group

// The group's items; every change rebuilds the buttons.
class RadioGroupStrings : public rtl::TStringList {
public:
    explicit RadioGroupStrings(TRadioGroup* group) : group_(group) {}

protected:
    void Changed() override
    {
        rtl::TStringList::Changed();
        // While an update is open the buttons lag behind the items; they are rebuilt when a change
        // is reported with the count back at 0. Filling the list inside an update thus avoids a
        // rebuild for each item.
        if (UpdateCount() == 0)
            group_->rebuild();
    }

private:
    TRadioGroup* group_;
};

TRadioGroup::TRadioGroup(TComponent* AOwner)
    : TWinControl(AOwner, new QGroupBox), items_(std::make_unique<RadioGroupStrings>(this))
{
    SetClicksOnMouseUp(false);
    // The widget owns this layout. rebuild and SetItemIndex cast the widget's layout to
    // QGridLayout unchecked, so it must exist before any item is added and must keep this type.
    new QGridLayout(Widget());
}

TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::SetItems(rtl::TStrings* value) { items_->Assign(value); }

void TRadioGroup::rebuild()
{
    auto* layout = static_cast<QGridLayout*>(Widget()->layout());
    // takeAt returns null once the layout is empty, which ends the loop. A layout item does not
    // own its widget, so both are deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int count = items_->Count();
    // Rounds up, so that a last, partly filled column fits. Five items in two columns give (5 + 2
    // - 1) / 2 = 3 rows: items 0 to 2 fill the first column, 3 and 4 the second.
    int rows = (count + columns_ - 1) / std::max(columns_, 1);
    for (int i = 0; i < count; ++i) {
        auto* button = new QRadioButton(ToQString(items_->Strings(i)), Widget());
        button->setChecked(i == itemIndex_);
        // The index is captured by value and fits the item as long as the button lives, since a
        // change of the items makes new buttons.
        QObject::connect(button, &QRadioButton::clicked, [this, i] { Deliver(this, [this, i] { SetItemIndex(i); }); });
        layout->addWidget(button, rows ? i % rows : 0, rows ? i / rows : 0);
    }
    // If the items no longer reach the chosen index, nothing is chosen. This happens without a
    // Click, unlike a change through SetItemIndex.
    if (itemIndex_ >= count)
        itemIndex_ = -1;
}

// Serves both code and the buttons' clicked signal, so either way a change ends in one Click. An
// index out of range means no choice, and the present index again does nothing, so clicking the
// chosen button causes no Click.
void TRadioGroup::SetItemIndex(int value)
{
    if (value < -1 || value >= items_->Count())
        value = -1;
    if (value == itemIndex_)
        return;
    itemIndex_ = value;
    auto* layout = static_cast<QGridLayout*>(Widget()->layout());
    for (int i = 0; i < layout->count(); ++i)
        if (auto* button = qobject_cast<QRadioButton*>(layout->itemAt(i)->widget())) {
            // Unchecking one of an exclusive set needs the exclusivity off.
            button->setAutoExclusive(false);
            button->setChecked(i == value);
            button->setAutoExclusive(true);
        }
    Click();
}

void TRadioGroup::SetColumns(int value)
{
    // At least one column, as rebuild divides by this number; 0 becomes 1 and 20 becomes 16.
    columns_ = std::clamp(value, 1, 16);
    rebuild();
}

UnicodeString TRadioGroup::GetText() const { return FromQString(As<QGroupBox>()->title()); }
void TRadioGroup::SetText(const UnicodeString& value) { As<QGroupBox>()->setTitle(ToQString(value)); }

// -------------------------------------------------------------- publishing

RTL_PUBLISHED(TLabel, "StdCtrls")
{
    p.Property("Caption", &TLabel::Caption, &TLabel::SetCaption);
    p.Property("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap);
    p.Property("Alignment", &TLabel::Alignment, &TLabel::SetAlignment).Default(taLeftJustify);
    p.Property("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
    p.Property("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar).Default(true);
}

RTL_PUBLISHED(TStaticText, "StdCtrls")
{
    p.Property("Caption", &TStaticText::Caption, &TStaticText::SetCaption);
    p.Property("Alignment", &TStaticText::Alignment, &TStaticText::SetAlignment).Default(taLeftJustify);
}

RTL_PUBLISHED(TCustomEdit, "StdCtrls")
{
    p.Property("Text", &TCustomEdit::Text, &TCustomEdit::SetTextValue);
    p.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    // OnChange is a plain field, so the same member stands for both reading and writing; the
    // fields published below do likewise.
    p.Property("OnChange", &TCustomEdit::OnChange, &TCustomEdit::OnChange);
}

RTL_PUBLISHED(TEdit, "StdCtrls")
{
    p.Property("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength).Default(0);
    p.Property("CharCase", &TEdit::CharCase, &TEdit::SetCharCase).Default(ecNormal);
    p.Property("TextHint", &TEdit::TextHint, &TEdit::SetTextHint);
    p.Property("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar);
}

RTL_PUBLISHED(TBoundLabel, "ExtCtrls")
{
    p.Property("Caption", &TBoundLabel::Caption, &TBoundLabel::SetCaption);
}

RTL_PUBLISHED(TLabeledEdit, "ExtCtrls")
{
    p.Property("EditLabel", &TLabeledEdit::EditLabel, &TLabeledEdit::SetEditLabel);
}

RTL_PUBLISHED(TMemo, "StdCtrls")
{
    p.Property("Lines", &TMemo::Lines, &TMemo::SetLines);
    p.Property("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap).Default(true);
    p.Property("Alignment", &TMemo::Alignment, &TMemo::SetAlignment).Default(taLeftJustify);
    p.Property("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars).Default(ssNone);
}

RTL_PUBLISHED(TButton, "StdCtrls")
{
    p.Property("Caption", &TButton::Caption, &TButton::SetCaption);
    p.Property("ModalResult", &TButton::ModalResult, &TButton::ModalResult).Default(mrNone);
    p.Property("Default", &TButton::Default, &TButton::SetDefault).Default(false);
    p.Property("Cancel", &TButton::Cancel, &TButton::Cancel).Default(false);
}

RTL_PUBLISHED(TSpeedButton, "Buttons")
{
    p.Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption);
    p.Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
    p.Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false);
    p.Property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::AllowAllUp).Default(false);
    p.Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
    p.Property("ModalResult", &TSpeedButton::ModalResult, &TSpeedButton::ModalResult).Default(mrNone);
}

RTL_PUBLISHED(TCheckBox, "StdCtrls")
{
    p.Property("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption);
    // Checked and State write the same Qt state, so the one set last wins: Checked set to false
    // after a grayed State leaves the box unchecked.
    p.Property("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false);
    p.Property("State", &TCheckBox::State, &TCheckBox::SetState).Default(cbUnchecked);
    p.Property("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(false);
}

RTL_PUBLISHED(TCustomListBox, "StdCtrls")
{
    p.Property("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
    // Needs the items to be there already, since SetItemIndex turns an index beyond them into -1.
    // The radio group's ItemIndex has the same need.
    p.Property("ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex);
    p.Property("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted).Default(false);
    p.Property("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect).Default(false);
}

// TListBox publishes nothing beyond what TCustomListBox does, so it needs no property block.
RTL_IMPLEMENT_CLASS(TListBox, "StdCtrls")

RTL_PUBLISHED(TCheckListBox, "CheckLst")
{
    p.Property("OnClickCheck", &TCheckListBox::OnClickCheck, &TCheckListBox::OnClickCheck);
}

RTL_PUBLISHED(TGroupBox, "StdCtrls")
{
    p.Property("Caption", &TGroupBox::Caption, &TGroupBox::SetCaption);
}

RTL_PUBLISHED(TRadioGroup, "ExtCtrls")
{
    p.Property("Caption", &TRadioGroup::Caption, &TRadioGroup::SetCaption);
    p.Property("Items", &TRadioGroup::Items, &TRadioGroup::SetItems);
    p.Property("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex).Default(-1);
    p.Property("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns).Default(1);
}

} // namespace vcl
