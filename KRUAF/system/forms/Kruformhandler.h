// Owns one form: disables and re-enables it (remembering whether it was
// enabled), brings it back to the front, and gives up ownership on request.
#pragma once

#include "vcl/Forms.h"
#include "win32/WinUser.h"

namespace Nkruaf {

class TKRUFormHandler {
public:
    // Takes ownership; a null form throws EKRUException.
    explicit TKRUFormHandler(vcl::TForm* form);
    virtual ~TKRUFormHandler();
    TKRUFormHandler(const TKRUFormHandler&) = delete;
    TKRUFormHandler& operator=(const TKRUFormHandler&) = delete;

    void DisableForm();
    // Re-enables only a form that was enabled before DisableForm.
    void EnableForm();
    void RestoreForm();
    // Left and Top from position, each unless -1.
    void RestoreForm(const win32::POINT& position);
    // Hands the form back; the handler then holds none.
    vcl::TForm* ReleaseForm();
    vcl::TForm* GetFormW() const { return Form; }

protected:
    // Restores an iconic form, brings it to the front and moves it.
    virtual void DoRestoreForm(const win32::POINT& position);

private:
    vcl::TForm* Form;
    bool WasEnabled;
};

} // namespace Nkruaf
