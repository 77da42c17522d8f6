// TFrmRecordingPaths: the stored recording folders, one numbered row each.
// Only a hidden button of the preferences window opens it, and nothing
// reads the grid back, so it is read-only.
#pragma once

#include "packs/localizer/LocalizerOnFly.h"
#include "vcl/Forms.h"
#include "vcl/Grids.h"
#include "vcl/StdCtrls.h"

#include <span>

class TFrmRecordingPaths : public vcl::TForm {
    RTL_CLASS(TFrmRecordingPaths, vcl::TForm)
public:
    explicit TFrmRecordingPaths(rtl::TComponent* AOwner);

    vcl::TLabel* Label1;
    vcl::TStringGrid* SGrdRecordingPaths;

    // Fills the grid from the folder list (row i holds entry i, counted
    // from 1) and shows the window modally.
    void ShowFolders(rtl::TStrings* folders);
    void FillGrid(rtl::TStrings* folders);

    static std::span<const localizer::TFormText> FrenchTexts();
};

extern TFrmRecordingPaths* FrmRecordingPaths;
