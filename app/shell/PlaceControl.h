// Building a form's controls in code: each control is owned by the form,
// named (the localizer and the tests find it by that name) and placed on
// the form.
#pragma once

#include "vcl/Forms.h"

template <typename T>
T* PlaceControl(vcl::TCustomForm* form, const char16_t* name, int left, int top, int width, int height)
{
    T* control = new T(form);
    control->SetName(name);
    control->SetParent(form);
    control->SetBounds(left, top, width, height);
    return control;
}
