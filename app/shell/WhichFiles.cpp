/*
 * Builds the question and its three buttons; each button carries its answer as its modal result,
 * so no click handlers are needed.
 */
#include "shell/WhichFiles.h"

#include "shell/PlaceControl.h"

using namespace vcl;

TFrmWhichFiles* FrmWhichFiles = nullptr;

namespace {

// The names must match those given to the controls in the constructor, or a text finds no control
// to go to.
constexpr localizer::TFormText French[] = {
    {u"", u"Caption", u"Lesquels ?"},
    {u"LblQuestion", u"Caption",
     u"Vous avez des fichiers sélectionnés et des fichiers cochés. Lesquels dois-je utiliser ?"},
    {u"BtnChecked", u"Caption", u"Cochés"},
    {u"BtnSelected", u"Caption", u"Sélectionnés"},
    {u"BtnCancel", u"Caption", u"Annuler"},
};

} // namespace

TFrmWhichFiles::TFrmWhichFiles(rtl::TComponent* AOwner) : TForm(AOwner)
{
    SetName(u"FrmWhichFiles");
    SetCaption(u"Which Ones?");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientWidth(360);
    SetClientHeight(110);

    LblQuestion = PlaceControl<TLabel>(this, u"LblQuestion", 16, 16, 328, 40);
    LblQuestion->SetWordWrap(true);
    LblQuestion->SetCaption(u"You have both selected and checked files. Which ones shall I use?");
    // Places a button in the shared row; only the name, caption, left edge and result differ.
    // Lefts of 16, 130 and 244 with a width of 100 leave gaps of 14 and a right margin of 16.
    auto button = [&](const char16_t* name, const char16_t* caption, int left, TModalResult result) {
        TButton* b = PlaceControl<TButton>(this, name, left, 68, 100, 28);
        b->SetCaption(caption);
        b->ModalResult = result;
        return b;
    };
    BtnChecked = button(u"BtnChecked", u"Checked", 16, UseCheckedRows);
    BtnSelected = button(u"BtnSelected", u"Selected", 130, UseSelectedRows);
    BtnCancel = button(u"BtnCancel", u"Cancel", 244, UseNoRows);
    // Makes Escape act as this button, so it answers UseNoRows.
    BtnCancel->Cancel = true;
}

std::span<const localizer::TFormText> TFrmWhichFiles::FrenchTexts()
{
    return French;
}

RTL_IMPLEMENT_CLASS(TFrmWhichFiles, "WhichFiles")
