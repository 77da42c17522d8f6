// TFrmWhichFiles: "Which Ones?", asked when a command finds both checked
// and selected rows that differ. Its modal result is the answer:
// mrYes (6) the checked rows, mrNo (7) the selected ones, mrCancel (2)
// neither.
#pragma once

#include "packs/localizer/LocalizerOnFly.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <span>

// The answers, as WhichFilesChoice keeps them.
constexpr int32_t UseCheckedRows = 6;
constexpr int32_t UseSelectedRows = 7;
constexpr int32_t UseNoRows = 2;

class TFrmWhichFiles : public vcl::TForm {
    RTL_CLASS(TFrmWhichFiles, vcl::TForm)
public:
    explicit TFrmWhichFiles(rtl::TComponent* AOwner);

    vcl::TLabel* LblQuestion;
    vcl::TButton* BtnChecked;
    vcl::TButton* BtnSelected;
    vcl::TButton* BtnCancel;

    static std::span<const localizer::TFormText> FrenchTexts();
};

extern TFrmWhichFiles* FrmWhichFiles;
