/*
 * Lays out an empty list above an OK and a Cancel button. Nothing in the class fills the list or
 * reads the choice, so both fall to the code that uses the window.
 */
#include "shell/SelectDevice.h"

#include "shell/PlaceControl.h"

using namespace vcl;

TFrmSelectDevice* FrmSelectDevice = nullptr;

namespace {

constexpr localizer::TFormText French[] = {
    {u"", u"Caption", u"Choisir le périphérique de lecture"},
    {u"Button1", u"Caption", u"&OK"},
    {u"Button2", u"Caption", u"&Annuler"},
};

} // namespace

TFrmSelectDevice::TFrmSelectDevice(rtl::TComponent* AOwner) : TForm(AOwner)
{
    SetName(u"FrmSelectDevice");
    SetCaption(u"Select Playback Device");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientWidth(360);
    SetClientHeight(230);

    ListBox = PlaceControl<TListBox>(this, u"ListBox", 8, 8, 344, 180);
    Button1 = PlaceControl<TButton>(this, u"Button1", 196, 196, 75, 25);
    Button1->SetCaption(u"&OK");
    // A button with a modal result closes a modally shown form by itself, so no click handler is
    // needed.
    Button1->ModalResult = mrOk;
    Button1->SetDefault(true);
    Button2 = PlaceControl<TButton>(this, u"Button2", 277, 196, 75, 25);
    Button2->SetCaption(u"&Cancel");
    Button2->ModalResult = mrCancel;
    Button2->Cancel = true;
}

TFrmSelectDevice::~TFrmSelectDevice()
{
    // Clears the global only when it points at this window, so destroying another instance leaves
    // it intact.
    if (FrmSelectDevice == this)
        FrmSelectDevice = nullptr;
}

std::span<const localizer::TFormText> TFrmSelectDevice::FrenchTexts()
{
    return French;
}

RTL_IMPLEMENT_CLASS(TFrmSelectDevice, "SelectDevice")
