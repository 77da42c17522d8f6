/*
 * A window filled by one read-only memo, whose size is chosen from the memo's text each time the
 * window is shown.
 */
#include "shell/Status.h"

#include "shell/PlaceControl.h"

using namespace vcl;

TFrmStatus* FrmStatus = nullptr;

namespace {

constexpr int ShortTextLength = 40;

constexpr localizer::TFormText French[] = {
    {u"", u"Caption", u"État"},
};

} // namespace

TFrmStatus::TFrmStatus(rtl::TComponent* AOwner) : TForm(AOwner)
{
    SetName(u"FrmStatus");
    SetCaption(u"Status");
    SetFormStyle(fsStayOnTop);
    SetPosition(poMainFormCenter);
    SetBounds(0, 0, 300, 75);

    MmoStatus = PlaceControl<TMemo>(this, u"MmoStatus", 0, 0, 300, 75);
    MmoStatus->SetAlign(alClient);
    MmoStatus->SetReadOnly(true);
    MmoStatus->SetTextValue(u"");
    MmoStatus->SetAlignment(taCenter);
    MmoStatus->SetColor(clBtnFace);

    // The size depends on this hook; without it the window would keep its 300 x 75 bounds however
    // long the text.
    OnShow = rtl::MakeClosure<&TFrmStatus::FormShow>(this);
}

// Runs on showing only, so lines added to a visible window do not resize it: fill the memo first.
void TFrmStatus::FormShow(rtl::TObject*)
{
    if (MmoStatus->Text().Length() <= ShortTextLength) {
        SetWidth(300);
        SetHeight(75);
    } else {
        SetWidth(585);
        SetHeight(150);
    }
}

std::span<const localizer::TFormText> TFrmStatus::FrenchTexts()
{
    return French;
}

RTL_IMPLEMENT_CLASS(TFrmStatus, "Status")
