/*
 * Shows a fixed text in a read-only memo that the constructor fills once from a table built into
 * the program. Nothing is loaded or saved, and the button does no more than close the window. The
 * French texts come from a static method, so they can be registered before a window exists.
 */
#include "shell/ChangeLog.h"

#include "shell/PlaceControl.h"

using namespace vcl;

TFrmChangeLog* FrmChangeLog = nullptr;

namespace {

// For each version a heading line, then its changes indented.
constexpr const char16_t* History[] = {
    u"Version 1.0.0",
    u"    First release for Linux desktops.",
    u"    Search of recordings folders by day, time and line.",
    u"    Call list with filter, play list and player.",
    u"    Concatenation with spoken time stamps.",
    u"    Copy, e-mail, CD burning and export of recordings.",
    u"    English and French texts, switched while the program runs.",
};

// An empty first field stands for the form itself, any other for the control of that name, so a
// control renamed in the constructor needs the same change here.
constexpr localizer::TFormText French[] = {
    {u"", u"Caption", u"Historique des modifications"},
    {u"Button1", u"Caption", u"Fermer"},
};

} // namespace

TFrmChangeLog::TFrmChangeLog(rtl::TComponent* AOwner) : TForm(AOwner)
{
    SetName(u"FrmChangeLog");
    SetCaption(u"Change Log");
    SetPosition(poOwnerFormCenter);
    SetClientWidth(460);
    SetClientHeight(320);

    Memo1 = PlaceControl<TMemo>(this, u"Memo1", 8, 8, 444, 264);
    Memo1->SetReadOnly(true);
    // Unwrapped lines keep the indent that sets changes off from their heading. With no horizontal
    // bar, new entries should fit the memo's width.
    Memo1->SetWordWrap(false);
    Memo1->SetScrollBars(ssVertical);
    for (const char16_t* line : History)
        Memo1->Lines()->Add(line);

    Button1 = PlaceControl<TButton>(this, u"Button1", 372, 282, 80, 28);
    Button1->SetCaption(u"Close");
    Button1->SetDefault(true);
    Button1->Cancel = true; // Esc closes it, as every dialog
    Button1->OnClick = rtl::MakeClosure<&TFrmChangeLog::Button1Click>(this);
}

void TFrmChangeLog::Button1Click(rtl::TObject*)
{
    Close();
}

std::span<const localizer::TFormText> TFrmChangeLog::FrenchTexts()
{
    return French;
}

RTL_IMPLEMENT_CLASS(TFrmChangeLog, "ChangeLog")
