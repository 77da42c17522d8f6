// TFrmStatus: the small stay-on-top window in which copy, concatenation and
// the wait for a recordings folder report what they do. Its users clear
// MmoStatus, add lines and show or hide the window; showing it sizes it to
// the text.
#pragma once

#include "packs/localizer/LocalizerOnFly.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <span>

class TFrmStatus : public vcl::TForm {
    RTL_CLASS(TFrmStatus, vcl::TForm)
public:
    explicit TFrmStatus(rtl::TComponent* AOwner);

    vcl::TMemo* MmoStatus;

    // Texts of at most 40 characters get a 300 x 75 window, longer ones
    // 585 x 150.
    void FormShow(rtl::TObject* Sender);

    static std::span<const localizer::TFormText> FrenchTexts();
};

extern TFrmStatus* FrmStatus;
