// TFrmSelectDevice: the list of output devices from which the user picks
// the one the player plays to.
#pragma once

#include "packs/localizer/LocalizerOnFly.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <span>

class TFrmSelectDevice : public vcl::TForm {
    RTL_CLASS(TFrmSelectDevice, vcl::TForm)
public:
    explicit TFrmSelectDevice(rtl::TComponent* AOwner);
    ~TFrmSelectDevice() override;

    vcl::TListBox* ListBox;
    vcl::TButton* Button1; // "&OK"
    vcl::TButton* Button2; // "&Cancel"

    static std::span<const localizer::TFormText> FrenchTexts();
};

extern TFrmSelectDevice* FrmSelectDevice;
