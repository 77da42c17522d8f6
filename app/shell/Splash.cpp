/*
 * Builds a fixed 320 x 120 window in code: a bevel that fills it and two centred captions.
 */
#include "shell/Splash.h"

#include "shell/PlaceControl.h"

using namespace vcl;

TFrmSplash* FrmSplash = nullptr;

// FrmSplash is not set here; it stays null until the creator assigns it.
TFrmSplash::TFrmSplash(rtl::TComponent* AOwner) : TForm(AOwner)
{
    SetName(u"FrmSplash");
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetClientWidth(320);
    SetClientHeight(120);

    Bevel1 = PlaceControl<TBevel>(this, u"Bevel1", 0, 0, 320, 120);
    Bevel1->SetAlign(alClient);

    // As wide as the window, so text centred in the label is centred in the window.
    Label1 = PlaceControl<TLabel>(this, u"Label1", 0, 34, 320, 26);
    Label1->SetAlignment(taCenter);
    Label1->SetCaption(u"RINGSIFT");
    Label1->Font()->SetName(u"Tahoma");
    Label1->Font()->SetHeight(-16);
    Label1->Font()->SetStyle(TFontStyles() << fsBold);

    Label2 = PlaceControl<TLabel>(this, u"Label2", 0, 66, 320, 20);
    Label2->SetAlignment(taCenter);
    Label2->SetCaption(u"Vornak, Inc.");
}

RTL_IMPLEMENT_CLASS(TFrmSplash, "Splash")
