/*
 * Holds a form it owns and deletes it on destruction unless ReleaseForm has given it away.
 * Disabling records the enabled state that enabling later consults, and both RestoreForm overloads
 * go through one overridable step. Once the form is released, these calls do nothing.
 */
#include "system/forms/Kruformhandler.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"

namespace Nkruaf {

TKRUFormHandler::TKRUFormHandler(vcl::TForm* form) : Form(form), WasEnabled(false)
{
    if (!form)
        throw EKRUException(rtl::LoadResString(E_InvalidParameter));
    WasEnabled = form->Enabled();
}

TKRUFormHandler::~TKRUFormHandler() { delete Form; }

void TKRUFormHandler::DisableForm()
{
    if (!Form)
        return;
    WasEnabled = Form->Enabled();
    Form->SetEnabled(false);
}

void TKRUFormHandler::EnableForm()
{
    if (Form && !Form->Enabled() && WasEnabled)
        Form->SetEnabled(true);
}

void TKRUFormHandler::RestoreForm() { DoRestoreForm(win32::POINT{-1, -1}); }

void TKRUFormHandler::RestoreForm(const win32::POINT& position) { DoRestoreForm(position); }

void TKRUFormHandler::DoRestoreForm(const win32::POINT& position)
{
    if (!Form)
        return;
    if (win32::IsIconic(Form->Handle()))
        win32::ShowWindow(Form->Handle(), win32::SW_RESTORE);
    Form->BringToFront();
    // The coordinates are tested separately: x = -1 with y = 40 sets the top to 40 and leaves the
    // left edge alone.
    if (position.y != -1)
        Form->SetTop(position.y);
    if (position.x != -1)
        Form->SetLeft(position.x);
}

vcl::TForm* TKRUFormHandler::ReleaseForm()
{
    vcl::TForm* form = Form;
    Form = nullptr;
    return form;
}

} // namespace Nkruaf
