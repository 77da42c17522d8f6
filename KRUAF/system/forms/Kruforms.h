// Forms: bringing a window to the front against the foreground lock, and the
// state of a form (window state, monitor, position, size) kept in an INI file.
#pragma once

#include "rtl/Set.h"
#include "rtl/UString.h"
#include "win32/WinUser.h"

namespace vcl {
class TForm;
}

namespace Nkruaf {

// Shows an iconic window and makes it the foreground window: by joining the
// foreground window's input for the call, else by lifting the foreground
// lock time-out for the call. True when the window is now in front (the
// application is then restored).
bool ForceWindowToFront(win32::HWND window);
void RestoreForm(vcl::TForm* form);

enum TKRUFormStateOption { fsoState, fsoPosition, fsoSize };
using TKRUFormStateOptions = rtl::Set<TKRUFormStateOption, fsoState, fsoSize>;

// Monitors count as lying side by side from x = 0 in the screen's order, so
// Left is kept relative to the left edge of the form's monitor.
class TKRUFormState {
public:
    TKRUFormState() = default;
    TKRUFormState(const TKRUFormState&) = default;
    TKRUFormState& operator=(TKRUFormState other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUFormState& other) noexcept;

    // Takes the form's state; Monitor and Left stay as they were when the
    // form's left edge lies on no monitor.
    void CaptureState(vcl::TForm* form);
    // A minimised or maximised state is applied alone; otherwise size and
    // position, the position only when Monitor names a monitor present.
    void RestoreState();
    // Writes the keys of the groups in Options to the section.
    bool SaveToINIFile(const rtl::UnicodeString& file, const rtl::UnicodeString& section);
    // False, with nothing changed, when the file or the section is missing;
    // a missing key keeps the form's current value.
    bool ReadFromINIFile(const rtl::UnicodeString& file, const rtl::UnicodeString& section, vcl::TForm* form,
                         bool restore);

    vcl::TForm* GetForm() const { return Form; }
    int GetMinMaxState() const { return MinMaxState; }
    int GetMonitor() const { return Monitor; }
    int GetTop() const { return Top; }
    int GetLeft() const { return Left; }
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }

    TKRUFormStateOptions Options = TKRUFormStateOptions() << fsoPosition << fsoSize;

private:
    vcl::TForm* Form = nullptr;
    int MinMaxState = 0; // 0 normal, 1 minimised, 2 maximised
    int Monitor = 0;
    int Top = 0;
    int Left = 0;
    int Width = 0;
    int Height = 0;
};

} // namespace Nkruaf
