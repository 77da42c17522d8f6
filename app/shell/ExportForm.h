// TFrmExport: the "Export" dialog of the call list: the format, all rows or
// the selected ones, record numbers, and the file, asked by its save dialog
// when Ok is pressed. Closes with mrOk and the chosen file in ExportPath,
// or with mrCancel.
#pragma once

#include "packs/localizer/LocalizerOnFly.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <span>

class TFrmExport : public vcl::TForm {
    RTL_CLASS(TFrmExport, vcl::TForm)
public:
    explicit TFrmExport(rtl::TComponent* AOwner);

    // Items of RgpExportFormat and RgpExportWhat, by index.
    enum { FormatSylk = 0, FormatHtml = 1, FormatText = 2 };
    enum { ExportAllItems = 0, ExportSelectedOnly = 1 };

    vcl::TRadioGroup* RgpExportFormat;
    vcl::TRadioGroup* RgpExportWhat;
    vcl::TCheckBox* CbxRecordNo;
    vcl::TButton* BtnOk;
    vcl::TButton* BtnCancel;
    vcl::TSaveDialog* DlgSaveExport;
    rtl::UnicodeString ExportPath;

    // Asks for the file in the chosen format; closes with mrOk when one was
    // chosen, else with mrCancel.
    void BtnOkClick(rtl::TObject* Sender);

    static std::span<const localizer::TFormText> FrenchTexts();
};
