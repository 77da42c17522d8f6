/*
 * Collects the export choices and the target file in one modal step, and writes nothing itself:
 * the caller reads the controls and ExportPath once the form has closed. The format's index ties
 * three lists together, the radio items, their French texts and the table of file types, so a new
 * format needs an entry at the same place in each of them.
 */
#include "shell/ExportForm.h"

#include "shell/PlaceControl.h"
#include "shell/ShellMessages.h"

#include "rtl/ResString.h"

using namespace vcl;
using rtl::UnicodeString;

namespace {

// An Items text holds the whole list, one item per line break. Number and order must match the
// items added in the constructor, or an index would mean something else after a change of
// language.
constexpr localizer::TFormText French[] = {
    {u"", u"Caption", u"Exporter"},
    {u"RgpExportFormat", u"Caption", u"&Format d'export"},
    {u"RgpExportFormat", u"Items", u"Excel (SLK)\nHTML\nTexte (csv)"},
    {u"RgpExportWhat", u"Caption", u"&Quoi exporter"},
    {u"RgpExportWhat", u"Items", u"Tous les éléments\nSélection seulement"},
    {u"CbxRecordNo", u"Caption", u"Afficher le n° d'en&registrement"},
    {u"BtnOk", u"Caption", u"&OK"},
    {u"BtnCancel", u"Caption", u"&Annuler"},
    {u"DlgSaveExport", u"Title", u"Enregistrer la liste des enregistrements"},
};

// A null Name marks a format whose filter name is translated and comes from the string resources.
struct TFormatFile {
    const char16_t* DefaultExt;
    const char16_t* Name; // the filter's, when it is the same in every language
    const char16_t* Pattern;
};

// By RgpExportFormat's index.
constexpr TFormatFile FormatFiles[] = {
    {u"*.slk", u"Excel", u".slk"},
    {u"*.html", u"HTML", u".html"},
    {u"*.csv", nullptr, u".csv"},
};

} // namespace

TFrmExport::TFrmExport(rtl::TComponent* AOwner) : TForm(AOwner)
{
    SetName(u"FrmExport");
    SetCaption(u"Export");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientWidth(400);
    SetClientHeight(200);

    RgpExportFormat = PlaceControl<TRadioGroup>(this, u"RgpExportFormat", 12, 12, 150, 110);
    RgpExportFormat->SetCaption(u"Export &Format");
    for (const char16_t* item : {u"Excel (SLK)", u"HTML", u"Text (csv)"})
        RgpExportFormat->Items()->Add(item);
    RgpExportFormat->SetItemIndex(FormatSylk);

    RgpExportWhat = PlaceControl<TRadioGroup>(this, u"RgpExportWhat", 170, 12, 218, 80);
    RgpExportWhat->SetCaption(u"&What to Export");
    for (const char16_t* item : {u"All Items", u"Selected Only"})
        RgpExportWhat->Items()->Add(item);
    RgpExportWhat->SetItemIndex(ExportAllItems);

    CbxRecordNo = PlaceControl<TCheckBox>(this, u"CbxRecordNo", 170, 100, 218, 22);
    CbxRecordNo->SetCaption(u"Show &Record #");

    BtnOk = PlaceControl<TButton>(this, u"BtnOk", 200, 160, 90, 28);
    BtnOk->SetCaption(u"&Ok");
    BtnOk->SetDefault(true);
    // Unlike Cancel, this button gets no ModalResult: how the form closes depends on the save
    // dialog, so the handler sets it.
    BtnOk->OnClick = rtl::MakeClosure<&TFrmExport::BtnOkClick>(this);
    BtnCancel = PlaceControl<TButton>(this, u"BtnCancel", 300, 160, 90, 28);
    BtnCancel->SetCaption(u"&Cancel");
    BtnCancel->ModalResult = mrCancel;
    BtnCancel->Cancel = true;

    DlgSaveExport = new TSaveDialog(this);
    // PlaceControl names the controls, but the dialog is made directly. It needs its name set here
    // for the French title to find it.
    DlgSaveExport->SetName(u"DlgSaveExport");
    DlgSaveExport->Title = u"Save Recording List";
    DlgSaveExport->Options << ofOverwritePrompt;
}

void TFrmExport::BtnOkClick(rtl::TObject*)
{
    const int format = RgpExportFormat->ItemIndex();
    // ItemIndex is -1 when nothing is selected. Anything outside 0 to 2 falls back to the Excel
    // row, so the table is not read out of bounds.
    const TFormatFile& file = FormatFiles[format >= 0 && format <= FormatText ? format : FormatSylk];
    DlgSaveExport->DefaultExt = file.DefaultExt;
    // Looked up at each press, so the text format's name can follow a language switched in the
    // meantime.
    const UnicodeString name = file.Name ? UnicodeString(file.Name) : rtl::LoadResString(ShellMessages::STextFilter);
    DlgSaveExport->Filter = name + u"|" + file.Pattern;
    DlgSaveExport->FileName = file.DefaultExt;
    if (DlgSaveExport->Execute()) {
        ExportPath = DlgSaveExport->FileName;
        SetModalResult(mrOk);
    } else {
        // Leaving the save dialog closes this form too, and ExportPath keeps the value it had.
        SetModalResult(mrCancel);
    }
}

std::span<const localizer::TFormText> TFrmExport::FrenchTexts()
{
    return French;
}

RTL_IMPLEMENT_CLASS(TFrmExport, "ExportForm")
