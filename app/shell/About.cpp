/*
 * Builds the About window in code and opens the change log from it. The constructor places the
 * controls at fixed pixel positions with English texts, while FrenchTexts hands out a table of
 * French ones that finds its targets by control name. The two button handlers share the global
 * FrmChangeLog: Button1Click creates it on first use and shows it, and BtnCloseClick frees it and
 * clears the pointer before the window closes.
 */
#include "shell/About.h"

#include "shell/ChangeLog.h"
#include "shell/Looks.h"
#include "shell/PlaceControl.h"
#include "shell/UrlOpener.h"

using namespace vcl;

TFrmAbout* FrmAbout = nullptr;

namespace {

constexpr const char16_t* Description =
    u"Ringsift finds the recordings of your call loggers, lists and filters them, "
    u"plays them and hands them on by copy, e-mail, CD or export.\r\n"
    u"\r\n"
    u"Vornak, Inc.\r\n"
    u"ringsift@vornak.com\r\n"
    u"www.vornak.com";

// The first column repeats the names set in the constructor, and an empty name means the form
// itself. A control renamed there needs the same change here, or its row no longer finds it.
constexpr localizer::TFormText French[] = {
    {u"", u"Caption", u"À propos"},
    {u"Label3", u"Caption", u"Commentaires :"},
    {u"Label1", u"Caption", u"Mises à jour :"},
    {u"Label2", u"Caption", u"Site web :"},
    {u"cxHyperLinkEdit1", u"Hint", u"Envoyer un message à l'auteur"},
    {u"cxHyperLinkEdit3", u"Hint", u"Visiter notre centre de téléchargement"},
    {u"cxHyperLinkEdit2", u"Hint", u"Visiter notre site web"},
    {u"Memo1", u"Text",
     u"Ringsift trouve les enregistrements de vos enregistreurs d'appels, les liste et les filtre, "
     u"les écoute et les transmet par copie, courriel, CD ou export.\r\n"
     u"\r\n"
     u"Vornak, Inc.\r\n"
     u"ringsift@vornak.com\r\n"
     u"www.vornak.com"},
    {u"BtnClose", u"Caption", u"&Fermer"},
    {u"BtnClose", u"Hint", u"Fermer cette fenêtre"},
    {u"Button1", u"Caption", u"&Historique"},
    {u"Button1", u"Hint", u"Afficher les modifications de ce programme"},
};

// Places one link of the right-hand column. The scheme goes into Prefix, apart from the text, so
// the user sees a bare address. The links end at 120 + 284 = 404, the same right edge as the
// version texts (100 + 304) and the memo (16 + 388), which leaves a margin of 16 in the client
// width of 420.
editors::TcxHyperLinkEdit* placeLink(TFrmAbout* form, const char16_t* name, int top, const char16_t* prefix,
                                     const char16_t* text, const char16_t* hint)
{
    auto* link = PlaceControl<editors::TcxHyperLinkEdit>(form, name, 120, top, 284, 20);
    link->Properties()->Prefix = prefix;
    link->Properties()->SingleClick = true;
    link->SetTextValue(text);
    link->Font()->SetColor(clBlue);
    link->SetHint(hint);
    return link;
}

} // namespace

TFrmAbout::TFrmAbout(rtl::TComponent* AOwner) : TForm(AOwner)
{
    // Runs before the links are placed, so no link can be clicked ahead of it.
    RouteDesktopLinks();
    SetName(u"FrmAbout");
    SetCaption(u"About");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(420);
    SetClientHeight(346);

    Image1 = PlaceControl<TImage>(this, u"Image1", 16, 16, 64, 64);
    // Painted at 64 pixels to fill the 64 by 64 image exactly.
    PaintRingsiftLogo(Image1->Picture(), 64);

    TxtAppVersion = PlaceControl<TStaticText>(this, u"TxtAppVersion", 100, 22, 304, 22);
    TxtAppVersion->Font()->SetStyle(TFontStyles() << fsBold);
    TxtAppVersion->SetAlignment(taRightJustify);
    TxtAppBuild = PlaceControl<TStaticText>(this, u"TxtAppBuild", 100, 48, 304, 20);
    TxtAppBuild->SetAlignment(taRightJustify);

    Label3 = PlaceControl<TLabel>(this, u"Label3", 16, 96, 100, 20);
    Label3->SetCaption(u"Feedback:");
    cxHyperLinkEdit1 = placeLink(this, u"cxHyperLinkEdit1", 96, u"mailto:", u"ringsift@vornak.com",
                                 u"Email a message to the author");
    Label1 = PlaceControl<TLabel>(this, u"Label1", 16, 120, 100, 20);
    Label1->SetCaption(u"Updates:");
    cxHyperLinkEdit3 = placeLink(this, u"cxHyperLinkEdit3", 120, u"https://", u"www.vornak.com/downloads",
                                 u"Visit a our download center");
    Label2 = PlaceControl<TLabel>(this, u"Label2", 16, 144, 100, 20);
    Label2->SetCaption(u"Web Site:");
    cxHyperLinkEdit2 = placeLink(this, u"cxHyperLinkEdit2", 144, u"https://", u"www.vornak.com",
                                 u"Visit a our web site");

    Memo1 = PlaceControl<TMemo>(this, u"Memo1", 16, 176, 388, 118);
    Memo1->SetReadOnly(true);
    Memo1->SetTextValue(Description);

    Button1 = PlaceControl<TButton>(this, u"Button1", 16, 306, 110, 28);
    // The access key is the A, which leaves C free for the Close button.
    Button1->SetCaption(u"Ch&ange Log");
    Button1->SetHint(u"Display the changes to this program");
    Button1->OnClick = rtl::MakeClosure<&TFrmAbout::Button1Click>(this);

    BtnClose = PlaceControl<TButton>(this, u"BtnClose", 314, 306, 90, 28);
    BtnClose->SetCaption(u"&Close");
    BtnClose->SetHint(u"Close this screen");
    // Enter presses this button too, as Esc does through Cancel below.
    BtnClose->SetDefault(true);
    BtnClose->Cancel = true; // Esc closes it, as every dialog
    BtnClose->OnClick = rtl::MakeClosure<&TFrmAbout::BtnCloseClick>(this);
}

void TFrmAbout::BtnCloseClick(rtl::TObject*)
{
    // The change log belongs to Application, so closing this window would not free it. The pointer
    // must be cleared after the delete, since Button1Click takes a non-null pointer for a living
    // window and would show a freed one.
    if (FrmChangeLog) {
        FrmChangeLog->Hide();
        delete FrmChangeLog;
        FrmChangeLog = nullptr;
    }
    Close();
}

void TFrmAbout::Button1Click(rtl::TObject*)
{
    // A window left from an earlier click is shown again. ShowModal returns once it is closed, and
    // the object is then kept until BtnCloseClick.
    if (!FrmChangeLog)
        FrmChangeLog = new TFrmChangeLog(Application);
    FrmChangeLog->ShowModal();
}

std::span<const localizer::TFormText> TFrmAbout::FrenchTexts()
{
    // The span points into a constant array with static lifetime, so a caller may keep it.
    return French;
}

RTL_IMPLEMENT_CLASS(TFrmAbout, "About")
