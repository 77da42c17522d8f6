// TFrmChangeLog: the program's change history, newest version first. The
// About window creates it when needed and frees it when it closes.
#pragma once

#include "packs/localizer/LocalizerOnFly.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <span>

class TFrmChangeLog : public vcl::TForm {
    RTL_CLASS(TFrmChangeLog, vcl::TForm)
public:
    explicit TFrmChangeLog(rtl::TComponent* AOwner);

    vcl::TMemo* Memo1;
    vcl::TButton* Button1;

    void Button1Click(rtl::TObject* Sender);

    static std::span<const localizer::TFormText> FrenchTexts();
};

// Null while the window does not exist.
extern TFrmChangeLog* FrmChangeLog;
