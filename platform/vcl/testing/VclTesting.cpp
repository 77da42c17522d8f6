/*
 * Stands in for the user in tests: it answers modal calls from a script and sends simulated mouse
 * and key events to the Qt widgets behind the controls. The Answer methods append to one queue and
 * the modal service calls take from its front, so a test scripts its answers in the order the
 * calls will come. A failure is reported to the running test without throwing, and the call then
 * returns a cancelling result, so the code under test goes on instead of blocking.
 */
#include "vcl/testing/VclTesting.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vcl::test {

// Keeps the service it replaces, which the destructor puts back. Scripts therefore nest, and must
// be destroyed in the reverse order of their creation, as objects on the stack are.
ScriptedModal::ScriptedModal() : previous_(SetModalService(this)) {}

ScriptedModal::~ScriptedModal()
{
    SetModalService(previous_);
    if (!answers_.empty())
        ADD_FAILURE() << answers_.size() << " scripted modal answer(s) never asked for";
}

ScriptedModal& ScriptedModal::AnswerMessage(TModalResult answer, const std::u16string& textPart)
{
    answers_.push_back({Answer::Message, answer, textPart, {}, {}});
    return *this;
}

ScriptedModal& ScriptedModal::AnswerModal(std::function<TModalResult(TCustomForm*)> script)
{
    answers_.push_back({Answer::Modal, mrNone, {}, std::move(script), {}});
    return *this;
}

ScriptedModal& ScriptedModal::AnswerDialog(std::function<bool(TCommonDialog*)> script)
{
    answers_.push_back({Answer::Dialog, mrNone, {}, {}, std::move(script)});
    return *this;
}

bool ScriptedModal::take(Answer::Kind kind, const std::string& what, Answer& answer)
{
    // Looks at the front answer only. With a Modal and then a Message answer queued, a message box
    // coming first fails the test and leaves both in place, so the ShowModal after it still finds
    // its own.
    if (answers_.empty() || answers_.front().kind != kind) {
        ADD_FAILURE() << "unscripted modal call: " << what;
        return false;
    }
    // Taken off the queue before the caller runs it: a script that itself opens a message box must
    // find the next answer at the front, not its own.
    answer = std::move(answers_.front());
    answers_.pop_front();
    return true;
}

int ScriptedModal::messageBox(const win32::MessageBoxRequest& request)
{
    UnicodeString text{std::u16string(request.text)};
    // Recorded before an answer is looked for, so Messages() holds unscripted messages too.
    messages_.push_back(text);
    Answer answer;
    if (!take(Answer::Message, "message box \"" + text.ToUtf8() + "\"", answer))
        return win32::IDCANCEL;
    // A wrong text fails the test, yet the scripted result is still returned.
    if (!answer.textPart.empty() && text.str().find(answer.textPart) == std::u16string::npos)
        ADD_FAILURE() << "message box \"" << text.ToUtf8() << "\" lacks \""
                      << UnicodeString(answer.textPart).ToUtf8() << "\"";
    return answer.result;
}

void ScriptedModal::beep(win32::UINT) { ++beeps_; }

TModalResult ScriptedModal::messageDlg(const MessageDlgRequest& request)
{
    // Goes through messageBox, so dialogs and boxes share the Message answers and the list of
    // messages. Owner and flags stay empty because messageBox reads the text alone.
    win32::MessageBoxRequest box{nullptr, request.Text.str(), request.Caption.str(), 0};
    return TModalResult(messageBox(box));
}

TModalResult ScriptedModal::showModal(TCustomForm* form)
{
    Answer answer;
    if (!take(Answer::Modal, "ShowModal of " + form->Name().ToUtf8() + " (" + form->ClassName().ToUtf8() + ")",
              answer))
        return mrCancel;
    form->Show();
    // The script runs here in place of a modal loop. When it returns mrNone, the result is what
    // the form came to by itself, for instance through a button the script clicked.
    TModalResult result = answer.modal(form);
    if (result != mrNone)
        form->SetModalResult(result);
    return form->ModalResult();
}

bool ScriptedModal::executeDialog(TCommonDialog* dialog)
{
    Answer answer;
    if (!take(Answer::Dialog, "dialog " + dialog->ClassName().ToUtf8(), answer))
        return false;
    return answer.dialog(dialog);
}

TComponent* FindByName(TComponent* root, const UnicodeString& name)
{
    // What root owns directly comes before anything deeper, and root itself is not tested. The
    // class plays no part, so Find gives null when the first component of that name is of another
    // class.
    if (TComponent* found = root->FindComponent(name))
        return found;
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (TComponent* found = FindByName(root->Components(i), name))
            return found;
    return nullptr;
}

void ClickOn(TControl* control)
{
    // Near the left edge: a check box takes clicks on its box and text only.
    QWidget* w = control->Widget();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(std::min(8, w->width() / 2), w->height() / 2));
}

namespace {

Qt::KeyboardModifiers modifiersOf(TShiftState shift)
{
    Qt::KeyboardModifiers modifiers;
    if (shift.Contains(ssShift))
        modifiers |= Qt::ShiftModifier;
    if (shift.Contains(ssCtrl))
        modifiers |= Qt::ControlModifier;
    if (shift.Contains(ssAlt))
        modifiers |= Qt::AltModifier;
    return modifiers;
}

void sendKey(TWinControl* control, bool down, uint16_t key, TShiftState shift)
{
    const Qt::Key qtKey = Qt::Key(QtKeyFromVirtual(key));
    // Zero for a key that has no character, which then goes out with empty text. The character
    // comes from the key alone; Shift changes the modifiers sent, not the text.
    const char ascii = QTest::keyToAscii(qtKey);
    QTest::simulateEvent(control->Widget(), down, qtKey, modifiersOf(shift), ascii ? QString(QChar(ascii)) : QString(),
                         false);
}

} // namespace

void PressKey(TWinControl* control, uint16_t key, TShiftState shift)
{
    QTest::keyClick(control->Widget(), Qt::Key(QtKeyFromVirtual(key)), modifiersOf(shift));
}

void KeyDown(TWinControl* control, uint16_t key, TShiftState shift)
{
    sendKey(control, true, key, shift);
}

void KeyUp(TWinControl* control, uint16_t key, TShiftState shift)
{
    sendKey(control, false, key, shift);
}

void TypeText(TWinControl* control, const UnicodeString& text)
{
    // Keys go where focus would put them: the edit line of a labelled edit.
    QWidget* target = control->Widget();
    if (target->focusProxy())
        target = target->focusProxy();
    QTest::keyClicks(target, ToQString(text));
}

void ClickColumnTitle(TWinControl* control, int column)
{
    for (QHeaderView* titles : control->Widget()->findChildren<QHeaderView*>()) {
        if (titles->orientation() != Qt::Horizontal)
            continue;
        // Leaves this function only; the calling test runs on after the failure.
        ASSERT_LT(column, titles->count()) << "no such column title";
        // Relative to the viewport, so scrolling is accounted for: a section at 100 that is 60
        // wide is clicked at x 130.
        const QPoint centre(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                            titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, centre);
        return;
    }
    ADD_FAILURE() << "the control shows no column titles";
}

void ProcessPending()
{
    Application->ProcessMessages();
}

int InkedPixels(const QImage& picture)
{
    if (picture.isNull())
        return 0;
    const QColor background = picture.pixelColor(0, 0);
    // Sums the differences of the four channels. On opaque white, a grey of 200 is 165 away and
    // counts, while one of 230 is 75 away and does not. Opaque black on a fully transparent
    // background counts by its alpha alone.
    auto distance = [&](QColor c) {
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
               std::abs(c.blue() - background.blue()) + std::abs(c.alpha() - background.alpha());
    };
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            inked += distance(picture.pixelColor(x, y)) > 96;
    return inked;
}

int InkedPixels(TControl* control) { return InkedPixels(control->Widget()->grab().toImage()); }

UnicodeString QtText(const char* context, const char* source)
{
    // Gives the source text back when no installed translator knows it.
    return FromQString(QCoreApplication::translate(context, source));
}

} // namespace vcl::test
