// TFrmAbout: the program's version and build, the maker's links and a
// short description; "Change Log" opens the change history.
//
// The deferred start-up fills TxtAppVersion and TxtAppBuild through
// TAppUtil; the main window's "About" action shows the window modally.
// One click on a link opens it through OpenUrl.
#pragma once

#include "packs/editors/cxHyperLinkEdit.h"
#include "packs/localizer/LocalizerOnFly.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <span>

class TFrmAbout : public vcl::TForm {
    RTL_CLASS(TFrmAbout, vcl::TForm)
public:
    explicit TFrmAbout(rtl::TComponent* AOwner);

    vcl::TStaticText* TxtAppVersion;
    vcl::TStaticText* TxtAppBuild;
    vcl::TImage* Image1;
    vcl::TLabel* Label3;
    vcl::TLabel* Label1;
    vcl::TLabel* Label2;
    editors::TcxHyperLinkEdit* cxHyperLinkEdit1; // feedback mail address
    editors::TcxHyperLinkEdit* cxHyperLinkEdit3; // download page
    editors::TcxHyperLinkEdit* cxHyperLinkEdit2; // web site
    vcl::TMemo* Memo1;
    vcl::TButton* BtnClose;
    vcl::TButton* Button1;

    // Frees the change-log window when there is one, then closes.
    void BtnCloseClick(rtl::TObject* Sender);
    // Shows the change-log window modally, creating it when needed.
    void Button1Click(rtl::TObject* Sender);

    static std::span<const localizer::TFormText> FrenchTexts();
};

extern TFrmAbout* FrmAbout;
