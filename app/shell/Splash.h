// TFrmSplash: the borderless window with the product's and the maker's
// names shown while the program starts. The entry creates it without an
// owner and shows it; the deferred start-up frees it.
#pragma once

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TFrmSplash : public vcl::TForm {
    RTL_CLASS(TFrmSplash, vcl::TForm)
public:
    explicit TFrmSplash(rtl::TComponent* AOwner);

    vcl::TBevel* Bevel1;
    vcl::TLabel* Label1; // the product
    vcl::TLabel* Label2; // the maker
};

extern TFrmSplash* FrmSplash;
