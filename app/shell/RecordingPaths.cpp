/*
 * Builds a fixed-size dialog in code and fills its grid from the folder list passed in for each
 * showing. The fill comes before ShowModal, which returns only once the window is closed. Captions
 * start in English; the French table holds their replacements.
 */
#include "shell/RecordingPaths.h"

#include "shell/PlaceControl.h"

#include "rtl/StringList.h"
#include "rtl/SysUtils.h"

using namespace vcl;

TFrmRecordingPaths* FrmRecordingPaths = nullptr;

namespace {

// The first field is the name given to PlaceControl; an empty one means the form itself.
constexpr localizer::TFormText French[] = {
    {u"", u"Caption", u"Modifier les chemins d'enregistrement"},
    {u"Label1", u"Caption", u"Effacez une entrée pour la supprimer."},
};

} // namespace

TFrmRecordingPaths::TFrmRecordingPaths(rtl::TComponent* AOwner) : TForm(AOwner)
{
    SetName(u"FrmRecordingPaths");
    SetCaption(u"Edit Recording Paths");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    Font()->SetName(u"Tahoma");
    Font()->SetSize(8);
    SetClientWidth(290);
    SetClientHeight(260);

    Label1 = PlaceControl<TLabel>(this, u"Label1", 8, 8, 274, 16);
    Label1->SetCaption(u"Erase an entry to delete it.");
    SGrdRecordingPaths = PlaceControl<TStringGrid>(this, u"SGrdRecordingPaths", 8, 28, 274, 224);
    SGrdRecordingPaths->SetColCount(2);
    SGrdRecordingPaths->SetRowCount(2);
    SGrdRecordingPaths->SetFixedCols(1);
    SGrdRecordingPaths->SetFixedRows(1);
    SGrdRecordingPaths->SetDefaultRowHeight(24);
    SGrdRecordingPaths->SetColWidths(0, 20);
    // 20 + 242 leaves 12 of the grid's 274 pixels for lines and border.
    SGrdRecordingPaths->SetColWidths(1, 242);
    // Without goEditing in this set, the cells take no typing.
    SGrdRecordingPaths->SetOptions(TGridOptions() << goFixedVertLine << goFixedHorzLine << goVertLine
                                                  << goHorzLine);
    SGrdRecordingPaths->SetCells(1, 0, u"Path");
}

void TFrmRecordingPaths::FillGrid(rtl::TStrings* folders)
{
    // Row 0 is the heading, hence the extra row: three folders give four rows, with entries 0 to 2
    // in rows 1 to 3.
    SGrdRecordingPaths->SetRowCount(folders->Count() + 1);
    for (int i = 1; i <= folders->Count(); ++i) {
        SGrdRecordingPaths->SetCells(0, i, rtl::IntToStr(i));
        SGrdRecordingPaths->SetCells(1, i, folders->Strings(i - 1));
    }
}

void TFrmRecordingPaths::ShowFolders(rtl::TStrings* folders)
{
    FillGrid(folders);
    ShowModal();
}

std::span<const localizer::TFormText> TFrmRecordingPaths::FrenchTexts()
{
    return French;
}

RTL_IMPLEMENT_CLASS(TFrmRecordingPaths, "FmRecordingPaths")
