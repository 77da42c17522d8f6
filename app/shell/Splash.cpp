#include "shell/Splash.h"

#include "shell/Looks.h"

using namespace vcl;

TFrmSplash* FrmSplash = nullptr;

TFrmSplash::TFrmSplash(rtl::TComponent* AOwner) : TForm(AOwner)
{
    SetName(u"FrmSplash");
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetClientWidth(320);
    SetClientHeight(120);

    Bevel1 = new TBevel(this);
    Bevel1->SetName(u"Bevel1");
    Bevel1->SetParent(this);
    Bevel1->SetAlign(alClient);

    Label1 = new TLabel(this);
    Label1->SetName(u"Label1");
    Label1->SetParent(this);
    Label1->SetBounds(0, 34, 320, 26);
    Label1->SetAlignment(taCenter);
    Label1->SetCaption(u"RINGSIFT");
    SetControlFont(Label1, u"Tahoma", 16, true);

    Label2 = new TLabel(this);
    Label2->SetName(u"Label2");
    Label2->SetParent(this);
    Label2->SetBounds(0, 66, 320, 20);
    Label2->SetAlignment(taCenter);
    Label2->SetCaption(u"Vornak, Inc.");
}

RTL_IMPLEMENT_CLASS(TFrmSplash, "Splash")
