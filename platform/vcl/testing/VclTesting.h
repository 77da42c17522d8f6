// Driving forms in tests: scripted modal answers and simulated input.
//
// Tests link vcl_testing_main: it runs on Qt's offscreen platform and
// installs a modal service that fails the test on any modal call, so a
// forgotten dialog never blocks. A test that expects dialogs puts a
// ScriptedModal on its stack and scripts the answers in order.
#pragma once

#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QImage;

namespace vcl::test {

class ScriptedModal : public ModalService {
public:
    ScriptedModal();
    // Fails the test for answers scripted but never asked for.
    ~ScriptedModal() override;

    // The next message box or message dialog answers this (mrYes..., the
    // same numbers as IDYES...); with a text, the message must contain it.
    ScriptedModal& AnswerMessage(TModalResult answer, const std::u16string& textPart = {});
    // The next ShowModal runs this on the shown form; a result other than
    // mrNone becomes the form's ModalResult.
    ScriptedModal& AnswerModal(std::function<TModalResult(TCustomForm*)> script);
    // The next file or folder dialog runs this; its result is Execute's.
    ScriptedModal& AnswerDialog(std::function<bool(TCommonDialog*)> script);

    // The texts of the message boxes and dialogs shown, in order.
    const std::vector<UnicodeString>& Messages() const { return messages_; }
    int Beeps() const { return beeps_; }

    int messageBox(const win32::MessageBoxRequest& request) override;
    void beep(win32::UINT type) override;
    TModalResult messageDlg(const MessageDlgRequest& request) override;
    TModalResult showModal(TCustomForm* form) override;
    bool executeDialog(TCommonDialog* dialog) override;

private:
    struct Answer {
        enum Kind { Message, Modal, Dialog } kind;
        TModalResult result = mrNone;
        std::u16string textPart;
        std::function<TModalResult(TCustomForm*)> modal;
        std::function<bool(TCommonDialog*)> dialog;
    };
    // The next answer if it is of this kind; fails the test otherwise.
    bool take(Answer::Kind kind, const std::string& what, Answer& answer);

    ModalService* previous_;
    std::deque<Answer> answers_;
    std::vector<UnicodeString> messages_;
    int beeps_ = 0;
};

// The component of that name and class under root (searched through the
// owned components, depth first), or null.
TComponent* FindByName(TComponent* root, const UnicodeString& name);
template <typename T>
T* Find(TComponent* root, const UnicodeString& name)
{
    return dynamic_cast<T*>(FindByName(root, name));
}

// Input as the user gives it; the control's form must be shown.
void ClickOn(TControl* control);
void PressKey(TWinControl* control, uint16_t key, TShiftState shift = {});
void TypeText(TWinControl* control, const UnicodeString& text);
// One key pressed down or let go, the shift state being what is held then;
// unlike PressKey, the modifier keys are not pressed around it, so a test
// can hold Ctrl and Alt over several keys as a user does.
void KeyDown(TWinControl* control, uint16_t key, TShiftState shift = {});
void KeyUp(TWinControl* control, uint16_t key, TShiftState shift = {});
// Clicks the title of a column (counted from 0) of a control with column
// titles, such as a grid.
void ClickColumnTitle(TWinControl* control, int column);
// Lets Qt and the message queue run what is pending.
void ProcessPending();

// The pixels of a picture (a widget's grab(), a glyph) that stand out from
// its background, the colour of its top-left pixel: 0 for a blank one.
int InkedPixels(const QImage& picture);
// Those of the control as it is shown.
int InkedPixels(TControl* control);

// A text of Qt's own widgets as they show it now, in the language Qt speaks:
// QtText("QFileDialog", "Look in:").
UnicodeString QtText(const char* context, const char* source);

} // namespace vcl::test
