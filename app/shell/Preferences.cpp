/*
 * Builds the preferences dialog in code and keeps the options in its controls, which the getters
 * read and the setters write directly. Edit saves the settings, shows the dialog, then saves again
 * or reloads, and ends in ApplySettings, which pushes the values into the main window. The
 * recordings folder gets extra care: the browser, the box's validation and the close query each
 * ask the main window whether the folder has recording lines. Layout is computed from the measured
 * texts, at construction and again at each showing. A first run takes the same path, with a timer
 * that opens the folder browser and then presses OK.
 */
#include "shell/Preferences.h"

#include "shell/FileHelpers.h"
#include "shell/GuardToneNotch.h"
#include "shell/MainForm.h"
#include "shell/PackControls.h"
#include "shell/PlaceControl.h"
#include "shell/RecordingPaths.h"
#include "shell/Settings.h"

#include "catalogue/Prjconst.h"

#include "packs/editors/DBMemo.h"
#include "packs/memtable/kbmMemTable.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "vcl/Menus.h"
#include "win32/MessageBox.h"
#include "win32/ShellPath.h"

#include <algorithm>

using namespace vcl;
using rtl::UnicodeString;

// Set by the first dialog constructed and cleared by that same one, so a further instance neither
// takes it over nor resets it.
TFrmPreferences* FrmPreferences = nullptr;

namespace {

constexpr int ReachabilityTimeout = 6;
constexpr int MaxFolders = 8;
// ApplySettings raises a lower notes field to this height and leaves a taller one as it is.
constexpr int NotesMinimumHeight = 40;

// The recordings-folder text when the window was last shown: a cancelled
// edit and a folder without lines go back to it.
UnicodeString FolderTextAtShow;

// A picture mask for one to six characters, each a digit, a star or a hash sign: the first group
// is required and the five in brackets are optional. The semicolon makes the star and the hash
// literal, since both are mask symbols. So "9" and "*70" fit, and letters do not.
const UnicodeString OutsideLineMask = u"{#,;*,;#}[{#,;*,;#}][{#,;*,;#}][{#,;*,;#}][{#,;*,;#}][{#,;*,;#}]";

// Rows are matched by control name and property, so a control renamed in the constructor needs its
// row renamed too. The Items rows must keep the number and order of the lines in FileNameItems,
// because the chosen index is what gets stored. The CbxAutoRefresh caption must keep its run of
// blanks, where the minutes edit is placed.
constexpr localizer::TFormText French[] = {
    {u"", u"Caption", u"Préférences"},
    {u"LblRecordingsFolder", u"Caption", u"&Dossier des enregistrements"},
    {u"MruRecordingDirectory", u"Hint", u"Le chemin du dossier des enregistrements"},
    {u"SpeedButton1", u"Hint", u"Modifier la liste des dossiers d'enregistrement"},
    {u"RgpCopiedFileNames", u"Caption", u" Noms des fichiers &copiés  "},
    {u"RgpCopiedFileNames", u"Items",
     u"Aucun changement\nAjouter la date et  le nom de la ligne\nPréfixer la date et ajouter le nom de la ligne"},
    {u"RgpEmailedFileNames", u"Caption", u" Noms des fichiers en&voyés "},
    {u"RgpEmailedFileNames", u"Items",
     u"Aucun changement\nAjouter la date et  le nom de la ligne\nPréfixer la date et ajouter le nom de la ligne"},
    {u"CbxOpenFolderAfterCopying", u"Caption", u"Ouvrir le dossier de des&tination après la copie"},
    {u"CbxUseStandardSelect", u"Caption", u"&Utiliser la sélection standard dans la liste des enregistrements"},
    {u"GbxFieldDisplay", u"Caption", u" Champs affichés dans la liste "},
    {u"CbxShowNotes", u"Caption", u"Afficher le champ des &notes Pelmora"},
    {u"CbxShowNotes", u"Hint", u"Afficher le champ des notes des Pelmora"},
    {u"CbxHideFileName", u"Caption", u"Afficher le nom du &fichier"},
    {u"CbxShowCallDirection", u"Caption", u"Afficher le s&ens de l'appel"},
    {u"CbxUseDirectoryForChannelName", u"Caption", u"Nommer les canau&x (lignes) d'après leur dossier"},
    {u"GbxPhoneNumberFormat", u"Caption", u" Format des numéros "},
    {u"CbxFormatPhoneNumbers", u"Caption", u"Formater les nu&méros"},
    {u"LblAreaCode", u"Caption", u"&Indicatif local"},
    {u"CbxPrependAreaCode", u"Caption", u"A&jouter l'indicatif aux appels locaux"},
    {u"LblNumbersCaption", u"Caption", u"Numéros pour obtenir une ligne extérieure :"},
    {u"LblLocalOutside", u"Caption", u"&Local"},
    {u"LblLongOutside", u"Caption", u"Interur&bain"},
    {u"CbxBigDisplayPanel", u"Caption", u"Afficher le &grand panneau \"En cours\""},
    {u"LblAudioEditor", u"Caption", u"Éditeu&r audio"},
    {u"EdtAudioEditor", u"Hint", u"Chemin de l'éditeur audio."},
    {u"DlgOpenEditor", u"Title", u"Éditeur audio"},
    {u"DlgOpenEditor", u"Filter", u"Programmes exécutables|*"},
    {u"DlgBrowseFolder", u"Title", u"Choisir le dossier des enregistrements :"},
    {u"CbxAutoRefresh", u"Caption", u"Actuali&ser la recherche toutes les                minute(s)"},
    {u"CbxAutoRefresh", u"Hint",
     u"Relire les fichiers automatiquement. Valable seulement si la fin de la recherche est après maintenant."},
    {u"CbxShowAllAudioDevices", u"Caption", u"Afficher tous les &périphériques audio dans la sélection"},
    {u"GbxGuardToneFilter", u"Caption", u" Filtre de tonalité de garde "},
    {u"LblFrequencyNotch", u"Caption", u"Fré&quence coupée"},
    {u"LblLow", u"Caption", u"Basse"},
    {u"LblHigh", u"Caption", u"&Haute"},
    {u"LblDefaults", u"Caption", u"Par défaut 1900      2500"},
    {u"CbxCheckForUpdates", u"Caption", u"Rechercher les mises à jour automatiquement"},
    {u"BtnOk", u"Caption", u"&OK"},
    {u"BtnCancel", u"Caption", u"&Annuler"},
};

void NoLinesBox()
{
    Beep();
    Application->MessageBox(rtl::LoadResString(Prjconst::_SNoValidRecordingLinesWereFo), Application->Title(),
                            win32::MB_OK | win32::MB_ICONERROR);
}

// A program the user may run: a regular file with an execute right.
bool IsExecutableFile(const UnicodeString& path)
{
    return IsRegularFile(path) && win32::PathIsExecutableFileW(path.c_str());
}

// Takes the parent apart from the form, unlike PlaceControl: the form owns and frees the box,
// while the parent may be a group, and left and top then count from that group.
TCheckBox* PlaceCheck(TFrmPreferences* form, TWinControl* parent, const char16_t* name, const char16_t* caption,
                      int left, int top, int width)
{
    auto* box = new TCheckBox(form);
    box->SetName(name);
    box->SetParent(parent);
    box->SetBounds(left, top, width, 20);
    box->SetCaption(caption);
    return box;
}

TLabel* PlaceLabel(TFrmPreferences* form, TWinControl* parent, const char16_t* name, const char16_t* caption,
                   int left, int top, int width)
{
    auto* label = new TLabel(form);
    label->SetName(name);
    label->SetParent(parent);
    label->SetBounds(left, top, width, 16);
    label->SetCaption(caption);
    return label;
}

// The control made as wide as its text needs, and at least `width`.
void FitText(TControl* control, int width)
{
    control->SetWidth(std::max(width, control->PreferredWidth()));
}

// The label as wide as its text, the edit beside it moved right of that
// text when its place would cover it; returns the edit's right edge.
int FitLabelBeside(TLabel* label, int labelWidth, TControl* edit, int editLeft)
{
    // The label keeps at least its minimum width, but the edit is pushed by the text alone. For
    // the area code, a label at 10 with 150 of text puts the edit at 10 + 150 + 4 = 164 rather
    // than 140, and the result is 164 + 60 = 224. With up to 126 of text the edit stays at 140.
    FitText(label, labelWidth);
    edit->SetLeft(std::max(editLeft, label->Left() + label->PreferredWidth() + 4));
    return edit->Left() + edit->Width();
}

// The group as wide as what it holds (a margin beside the rightmost) and as
// its caption, and at least `width`.
void FitGroup(TWinControl* group, int width)
{
    constexpr int margin = 10;
    int needed = std::max(width, group->PreferredWidth());
    // Children must have their final places before this runs, since their right edges set the
    // width. A check box at 10 that is 300 wide asks for 10 + 300 + 10 = 320, which beats a
    // minimum of 264. Hidden children claim no room.
    for (int i = 0; i < group->ControlCount(); ++i)
        if (TControl* control = group->Controls(i); control->Visible())
            needed = std::max(needed, control->Left() + control->Width() + margin);
    group->SetWidth(needed);
}

// Where the blank stretch of the check box's caption runs, in its parent's
// coordinates: from the end of the words before it to the start of those
// after it. Empty when the caption has none.
std::pair<int, int> CaptionGap(TCheckBox* box)
{
    // As shown: its letter's marker takes no room.
    const UnicodeString caption = StripHotkey(box->Caption());
    // Two blanks mark the stretch, so the single spaces between words are passed over. Positions
    // count from 1, and 0 means not found.
    const int gap = caption.Pos(u"  ");
    if (gap == 0)
        return {0, 0};
    // Runs on to the last blank of the stretch. For "ab   cd" the gap starts at 3 and last ends at
    // 5.
    int last = gap;
    while (last < caption.Length() && caption[last + 1] == u' ')
        ++last;
    // Measures in the box's own font. The preferred width covers the mark and the text, so taking
    // the text's width from it leaves the room of the mark.
    const TCanvas canvas(box->Font());
    // The text starts right of the box's mark.
    const int text = box->Left() + box->PreferredWidth() - canvas.TextWidth(caption);
    // Both ends are measured from the start of the caption. In "ab   cd" the first is the width of
    // "ab" and the second the width of "ab" with its three blanks.
    return {text + canvas.TextWidth(caption.SubString(1, gap - 1)), text + canvas.TextWidth(caption.SubString(1, last))};
}

void FileNameItems(TRadioGroup* group)
{
    // The index of an item is its meaning: CopyOptions casts it to TCopyNaming. A new item
    // therefore needs the same place in that enumeration and in both French lists.
    group->Items()->Add(u"No change");
    group->Items()->Add(u"Append date and  line name");
    group->Items()->Add(u"Prepend date and  append line name");
    // The date and line name are appended unless SetCopyOptions brings another choice.
    group->SetItemIndex(1);
}

} // namespace

// The pointer to the main window is kept but not owned. Browsing, validating and closing call it
// without a null test, so it must be set and must outlive the dialog's use; only the centring in
// FormShow allows for null.
TFrmPreferences::TFrmPreferences(rtl::TComponent* AOwner, TFrmMain* main) : TForm(AOwner), main_(main)
{
    SetName(u"FrmPreferences");
    SetCaption(u"Preferences");
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons() << biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetShowHint(true);
    SetHelpFile(u"help/index.html#Preferences");
    SetHelpKeyword(u"#preferences");
    SetClientWidth(560);
    SetClientHeight(600);

    LblRecordingsFolder = PlaceLabel(this, this, u"LblRecordingsFolder", u"&Recordings Folder", 12, 10, 300);
    // This place and the ones below are starting values for the English texts. LayOutTexts
    // recomputes many of the widths and left edges, while tops and heights stay as given here.
    MruRecordingDirectory = PlaceControl<editors::TcxMRUEdit>(this, u"MruRecordingDirectory", 12, 28, 508, 24);
    MruRecordingDirectory->SetHint(u"The path of the recording folder");
    MruRecordingDirectory->SetTextHint(u"Enter the recordings folder");
    MruRecordingDirectory->Properties()->MaxItemCount = MaxFolders;
    MruRecordingDirectory->Properties()->OnButtonClick =
        rtl::MakeClosure<&TFrmPreferences::cxMRUEdit1PropertiesButtonClick>(this);
    MruRecordingDirectory->Properties()->OnValidate =
        rtl::MakeClosure<&TFrmPreferences::MruRecordingDirectoryPropertiesValidate>(this);
    // Sends the label's accelerator key to the folder box, as a label cannot take the focus
    // itself.
    LblRecordingsFolder->SetFocusControl(MruRecordingDirectory);
    SpeedButton1 = PlaceControl<TSpeedButton>(this, u"SpeedButton1", 524, 28, 24, 24);
    SpeedButton1->SetHint(u"Edit the recording folder list");
    // Though hidden, the button keeps its place: LayOutTexts ends the folder box just left of it.
    SpeedButton1->SetVisible(false);
    SpeedButton1->OnClick = rtl::MakeClosure<&TFrmPreferences::SpeedButton1Click>(this);

    RgpCopiedFileNames = PlaceControl<TRadioGroup>(this, u"RgpCopiedFileNames", 12, 62, 264, 92);
    RgpCopiedFileNames->SetCaption(u" Co&pied File Names  ");
    FileNameItems(RgpCopiedFileNames);
    RgpEmailedFileNames = PlaceControl<TRadioGroup>(this, u"RgpEmailedFileNames", 284, 62, 264, 92);
    RgpEmailedFileNames->SetCaption(u" &Emailed File Names ");
    FileNameItems(RgpEmailedFileNames);
    CbxOpenFolderAfterCopying = PlaceCheck(this, this, u"CbxOpenFolderAfterCopying",
                                           u"Open &destination folder after copying", 12, 160, 400);
    CbxUseStandardSelect = PlaceCheck(this, this, u"CbxUseStandardSelect",
                                      u"Use standard &Windows selection system in recording listing grid", 12, 182,
                                      520);
    CbxUseStandardSelect->SetChecked(true);

    GbxFieldDisplay = PlaceControl<TGroupBox>(this, u"GbxFieldDisplay", 12, 208, 264, 118);
    GbxFieldDisplay->SetCaption(u" Field Display in recording list ");
    CbxShowNotes = PlaceCheck(this, GbxFieldDisplay, u"CbxShowNotes", u"Show Pelmora &notes field", 10, 20, 244);
    CbxShowNotes->SetHint(u"Show the notes field for Pelmoras");
    CbxHideFileName = PlaceCheck(this, GbxFieldDisplay, u"CbxHideFileName", u"Show &file name", 10, 44, 244);
    CbxShowCallDirection =
        PlaceCheck(this, GbxFieldDisplay, u"CbxShowCallDirection", u"Show call d&irection", 10, 68, 244);
    CbxShowCallDirection->SetChecked(true);
    CbxUseDirectoryForChannelName = PlaceCheck(this, GbxFieldDisplay, u"CbxUseDirectoryForChannelName",
                                               u"&Use folder name for Channel (Line) names", 10, 92, 244);
    CbxUseDirectoryForChannelName->SetChecked(true);

    GbxPhoneNumberFormat = PlaceControl<TGroupBox>(this, u"GbxPhoneNumberFormat", 284, 208, 264, 168);
    GbxPhoneNumberFormat->SetCaption(u" Phone Number Format ");
    CbxFormatPhoneNumbers =
        PlaceCheck(this, GbxPhoneNumberFormat, u"CbxFormatPhoneNumbers", u"For&mat Phone Numbers", 10, 20, 244);
    CbxFormatPhoneNumbers->OnClick = rtl::MakeClosure<&TFrmPreferences::CbxFormatPhoneNumbersClick>(this);
    LblAreaCode = PlaceLabel(this, GbxPhoneNumberFormat, u"LblAreaCode", u"Local &Area Code", 10, 46, 120);
    // PlaceControl puts a control on the form itself, so the edit is made there with an empty
    // rectangle, then moved into the group and given bounds that count from the group. The other
    // edits inside groups are made the same way.
    EdtAreaCode = PlaceControl<editors::TwwDBEdit>(this, u"EdtAreaCode", 0, 0, 0, 0);
    EdtAreaCode->SetParent(GbxPhoneNumberFormat);
    EdtAreaCode->SetBounds(140, 42, 60, 24);
    EdtAreaCode->SetPictureMask(u"###");
    CbxPrependAreaCode = PlaceCheck(this, GbxPhoneNumberFormat, u"CbxPrependAreaCode",
                                    u"Prepend Area Code to Local Call&s", 10, 70, 244);
    LblNumbersCaption = PlaceLabel(this, GbxPhoneNumberFormat, u"LblNumbersCaption",
                                   u"Numbers to get an outside line:", 10, 96, 244);
    LblLocalOutside = PlaceLabel(this, GbxPhoneNumberFormat, u"LblLocalOutside", u"&Local", 10, 118, 110);
    EdtLocalOutside = PlaceControl<editors::TwwDBEdit>(this, u"EdtLocalOutside", 0, 0, 0, 0);
    EdtLocalOutside->SetParent(GbxPhoneNumberFormat);
    EdtLocalOutside->SetBounds(10, 136, 110, 24);
    EdtLocalOutside->SetPictureMask(OutsideLineMask);
    LblLongOutside = PlaceLabel(this, GbxPhoneNumberFormat, u"LblLongOutside", u"Lon&g Distance", 140, 118, 110);
    EdtLongOutside = PlaceControl<editors::TwwDBEdit>(this, u"EdtLongOutside", 0, 0, 0, 0);
    EdtLongOutside->SetParent(GbxPhoneNumberFormat);
    EdtLongOutside->SetBounds(140, 136, 110, 24);
    EdtLongOutside->SetPictureMask(OutsideLineMask);
    LblAreaCode->SetFocusControl(EdtAreaCode);
    LblLocalOutside->SetFocusControl(EdtLocalOutside);
    LblLongOutside->SetFocusControl(EdtLongOutside);

    CbxBigDisplayPanel = PlaceCheck(this, this, u"CbxBigDisplayPanel", u"Show &big text \"Now Playing\" panel", 12,
                                    334, 264);
    LblAudioEditor = PlaceLabel(this, this, u"LblAudioEditor", u"Audio edi&tor", 12, 384, 200);
    EdtAudioEditor = PlaceControl<TEdit>(this, u"EdtAudioEditor", 12, 402, 500, 24);
    // The path is not typed: it comes from BtnSelectFileClick, which tests that the file can be
    // run, or from SetAudioEditor.
    EdtAudioEditor->SetReadOnly(true);
    EdtAudioEditor->SetHint(u"Path of the audio editor.");
    LblAudioEditor->SetFocusControl(EdtAudioEditor);
    BtnSelectFile = PlaceControl<TSpeedButton>(this, u"BtnSelectFile", 516, 402, 32, 24);
    BtnSelectFile->SetCaption(u"...");
    BtnSelectFile->OnClick = rtl::MakeClosure<&TFrmPreferences::BtnSelectFileClick>(this);

    // The long blank in the caption is the room for the minutes edit. CaptionGap looks for at
    // least two spaces in a row, so a reworded caption must keep such a stretch, wide enough for
    // the edit.
    CbxAutoRefresh = PlaceCheck(this, this, u"CbxAutoRefresh",
                                u"Auto-refresh search ever&y                minute(s)", 12, 436, 360);
    CbxAutoRefresh->SetHint(
        u"Automatically re-scan the files for updates. Valid only when end date and time is later than now.");
    CbxAutoRefresh->OnClick = rtl::MakeClosure<&TFrmPreferences::CbxAutoRefreshClick>(this);
    SedAutoRefresh = PlaceControl<TSpinEdit>(this, u"SedAutoRefresh", 170, 434, 52, 24);
    // The lower limit of 1 keeps the refresh timer's interval above zero, and 30 minutes is
    // 1800000 milliseconds, well within an unsigned int.
    SedAutoRefresh->SetMinValue(1);
    SedAutoRefresh->SetMaxValue(30);
    SedAutoRefresh->SetValue(1);
    // Matches the unticked box beside it; CbxAutoRefreshClick keeps the two in step from then on.
    SedAutoRefresh->SetEnabled(false);
    CbxShowAllAudioDevices = PlaceCheck(this, this, u"CbxShowAllAudioDevices",
                                        u"Display all audio de&vices in selecton screen", 12, 462, 360);

    GbxGuardToneFilter = PlaceControl<TGroupBox>(this, u"GbxGuardToneFilter", 12, 490, 264, 96);
    GbxGuardToneFilter->SetCaption(u" Guard Tone Filter ");
    LblFrequencyNotch =
        PlaceLabel(this, GbxGuardToneFilter, u"LblFrequencyNotch", u"Fre&quency Notch", 10, 20, 244);
    LblLow = PlaceLabel(this, GbxGuardToneFilter, u"LblLow", u"Low", 10, 44, 40);
    EdtFreqLow = PlaceControl<editors::TwwDBEdit>(this, u"EdtFreqLow", 0, 0, 0, 0);
    EdtFreqLow->SetParent(GbxGuardToneFilter);
    EdtFreqLow->SetBounds(50, 40, 60, 24);
    EdtFreqLow->SetTextValue(u"1900");
    LblHigh = PlaceLabel(this, GbxGuardToneFilter, u"LblHigh", u"&High", 126, 44, 40);
    EdtFreqHigh = PlaceControl<editors::TwwDBEdit>(this, u"EdtFreqHigh", 0, 0, 0, 0);
    EdtFreqHigh->SetParent(GbxGuardToneFilter);
    EdtFreqHigh->SetBounds(170, 40, 60, 24);
    EdtFreqHigh->SetTextValue(u"2500");
    LblFrequencyNotch->SetFocusControl(EdtFreqLow);
    LblHigh->SetFocusControl(EdtFreqHigh);
    LblDefaults = PlaceLabel(this, GbxGuardToneFilter, u"LblDefaults", u"Defaults 1900      2500", 10, 70, 244);
    // The mask takes digits in any number, none included, so an edge can be blank or out of range
    // when ApplySettings reads it.
    for (editors::TwwDBEdit* edit : {EdtFreqLow, EdtFreqHigh})
        edit->SetPictureMask(u"*#");

    CbxCheckForUpdates =
        PlaceCheck(this, this, u"CbxCheckForUpdates", u"Automatically check for updates", 284, 490, 264);
    CbxCheckForUpdates->SetVisible(false);

    BtnOk = PlaceControl<TButton>(this, u"BtnOk", 372, 556, 84, 28);
    BtnOk->SetCaption(u"&Ok");
    // Enter presses OK and Esc presses Cancel. A button's ModalResult is what ends ShowModal,
    // after FormCloseQuery has agreed.
    BtnOk->SetDefault(true);
    BtnOk->ModalResult = mrOk;
    BtnCancel = PlaceControl<TButton>(this, u"BtnCancel", 464, 556, 84, 28);
    BtnCancel->SetCaption(u"&Cancel");
    BtnCancel->ModalResult = mrCancel;
    BtnCancel->Cancel = true;

    Timer1 = new TTimer(this);
    Timer1->SetName(u"Timer1");
    // Stays off in ordinary use. FormShow starts it for a first run, and the half second lets the
    // dialog appear before the folder browser opens over it.
    Timer1->SetEnabled(false);
    Timer1->SetInterval(500);
    Timer1->SetOnTimer(rtl::MakeClosure<&TFrmPreferences::Timer1Timer>(this));

    DlgOpenEditor = new TOpenDialog(this);
    DlgOpenEditor->SetName(u"DlgOpenEditor");
    DlgOpenEditor->Title = u"Audio Editor";
    // No extension marks a program here: the dialog lists every file and
    // the choice is checked for the right to run it.
    DlgOpenEditor->Filter = u"Executable Programs|*";
    DlgOpenEditor->Options = TOpenOptions() << ofPathMustExist << ofFileMustExist << ofEnableSizing;
    DlgBrowseFolder = new TFolderDialog(this);
    DlgBrowseFolder->SetName(u"DlgBrowseFolder");
    DlgBrowseFolder->Title = u"Select Recordings Folder:";

    // Comes after the last control is made, because the layout reaches into nearly all of them.
    LayOutTexts();
    OnShow = rtl::MakeClosure<&TFrmPreferences::FormShow>(this);
    OnActivate = rtl::MakeClosure<&TFrmPreferences::FormActivate>(this);
    OnCloseQuery = rtl::MakeClosure<&TFrmPreferences::FormCloseQuery>(this);
    // The first instance claims the global pointer and a later one leaves it alone.
    if (!FrmPreferences)
        FrmPreferences = this;
}

TFrmPreferences::~TFrmPreferences()
{
    // Tests for itself first, so destroying a second dialog does not drop the pointer to the
    // first.
    if (FrmPreferences == this)
        FrmPreferences = nullptr;
}

std::span<const localizer::TFormText> TFrmPreferences::FrenchTexts()
{
    return French;
}

// ---------------------------------------------------------------------------
// What the main window asks

UnicodeString TFrmPreferences::RecordingFolder() const
{
    return MruRecordingDirectory->Text();
}

void TFrmPreferences::SetRecordingFolder(const UnicodeString& folder)
{
    MruRecordingDirectory->SetTextValue(folder);
    // An empty folder clears the box but is not offered as an entry of its list.
    if (!folder.IsEmpty())
        MruRecordingDirectory->AddItem(folder);
}

rtl::TStrings* TFrmPreferences::FolderList()
{
    // This is the box's own list and not a copy: what a caller adds or deletes changes what the
    // box offers.
    return MruRecordingDirectory->Properties()->LookupItems();
}

bool TFrmPreferences::ShowNotes() const
{
    return CbxShowNotes->Checked();
}

bool TFrmPreferences::UseDirectoryForChannelName() const
{
    return CbxUseDirectoryForChannelName->Checked();
}

TPhoneNumberOptions TFrmPreferences::NumberOptions() const
{
    // The area code and prefixes are handed over even when formatting is off, because switching it
    // off greys their edits without clearing them. A user must look at FormatNumbers first.
    TPhoneNumberOptions options;
    options.FormatNumbers = CbxFormatPhoneNumbers->Checked();
    options.AreaCode = EdtAreaCode->Text();
    options.PrependAreaCode = CbxPrependAreaCode->Checked();
    options.LocalOutsidePrefix = EdtLocalOutside->Text();
    options.LongOutsidePrefix = EdtLongOutside->Text();
    return options;
}

void TFrmPreferences::SetNumberOptions(const TPhoneNumberOptions& options)
{
    CbxFormatPhoneNumbers->SetChecked(options.FormatNumbers);
    EdtAreaCode->SetTextValue(options.AreaCode);
    CbxPrependAreaCode->SetChecked(options.PrependAreaCode);
    EdtLocalOutside->SetTextValue(options.LocalOutsidePrefix);
    EdtLongOutside->SetTextValue(options.LongOutsidePrefix);
}

bool TFrmPreferences::ShowCallDirection() const
{
    return CbxShowCallDirection->Checked();
}

bool TFrmPreferences::UseStandardSelect() const
{
    return CbxUseStandardSelect->Checked();
}

bool TFrmPreferences::ShowFileName() const
{
    // No negation is missing: despite the name of the control, its caption reads "Show file name",
    // so a tick means the name is shown.
    return CbxHideFileName->Checked();
}

bool TFrmPreferences::AutoRefresh() const
{
    return CbxAutoRefresh->Checked();
}

bool TFrmPreferences::BigDisplayPanel() const
{
    return CbxBigDisplayPanel->Checked();
}

UnicodeString TFrmPreferences::AudioEditor() const
{
    return EdtAudioEditor->Text();
}

void TFrmPreferences::SetAudioEditor(const UnicodeString& path)
{
    EdtAudioEditor->SetTextValue(path);
}

// The radio groups' items are in the order of TCopyNaming.
TCopyOptions TFrmPreferences::CopyOptions() const
{
    TCopyOptions options;
    // A group with nothing chosen has index -1, which is raised to 0, the "No change" item, before
    // the cast.
    options.CopiedFileNames = TCopyNaming(std::max(0, RgpCopiedFileNames->ItemIndex()));
    options.EmailedFileNames = TCopyNaming(std::max(0, RgpEmailedFileNames->ItemIndex()));
    options.OpenFolderAfterCopying = CbxOpenFolderAfterCopying->Checked();
    return options;
}

void TFrmPreferences::SetCopyOptions(const TCopyOptions& options)
{
    RgpCopiedFileNames->SetItemIndex(options.CopiedFileNames);
    RgpEmailedFileNames->SetItemIndex(options.EmailedFileNames);
    CbxOpenFolderAfterCopying->SetChecked(options.OpenFolderAfterCopying);
}

// Every showing starts with a save and ends with a save (OK) or a reload,
// so a cancelled dialog leaves no trace in the controls.
bool TFrmPreferences::Edit(TFrmMain& main)
{
    // Stores the controls as they stand before the user touches them. Without this save, the
    // reload after a cancel would bring back older settings and lose changes made since.
    main.Settings->SaveSettings(main);
    // Closing by the title bar counts as a cancel, since anything but mrOk leads to the reload.
    const bool confirmed = ShowModal() == mrOk;
    if (confirmed)
        main.Settings->SaveSettings(main);
    else
        main.Settings->LoadSettings(main);
    // Runs after a cancel too, so the main window follows the controls as they stand after the
    // reload.
    ApplySettings(main);
    return confirmed;
}

bool TFrmPreferences::SelectRecordingFolder(TFrmMain& main)
{
    // Set before the dialog opens, because FormShow reads the flag to start the timer. Timer1Timer
    // clears it again, so the next showing is an ordinary one.
    FirstRunMode = true;
    return Edit(main);
}

void TFrmPreferences::ApplySettings(TFrmMain& main)
{
    // An rtl exception from the notch is swallowed, so the settings below still reach the main
    // window.
    try {
        // Blank or unreadable text becomes -1 and is then judged by IsNotchEdge like a typed
        // number. If either edge fails, both defaults are used, so a typed edge is not paired with
        // a default one.
        const int low = rtl::StrToIntDef(rtl::Trim(EdtFreqLow->Text()), -1);
        const int high = rtl::StrToIntDef(rtl::Trim(EdtFreqHigh->Text()), -1);
        if (!IsNotchEdge(low) || !IsNotchEdge(high))
            main.AudioOutput->SetNotchEdges(DefaultFreqLow, DefaultFreqHigh);
        else
            main.AudioOutput->SetNotchEdges(low, high);
    } catch (rtl::Exception&) {
    }
    main.EdtPath->SetTextValue(RecordingFolder());
    // The folders a save stores, as the folder button counts them.
    for (int i = 0; i < FolderList()->Count(); ++i)
        if (IsStoredRecordingFolder(main, FolderList()->Strings(i)))
            main.RecordingFolders->Add(FolderList()->Strings(i));
    // Handlers may run here, in the middle of applying. They see the new path and folders, but the
    // notes field, timer and columns still have their former state.
    Application->ProcessMessages();
    if (CbxShowNotes->Checked()) {
        // Only a field that is too low is changed, so a height the user has dragged larger
        // survives each apply.
        if (main.EdtNotes->Height() < NotesMinimumHeight)
            main.EdtNotes->SetHeight(NotesMinimumHeight);
        main.EdtNotes->SetVisible(true);
    } else {
        main.EdtNotes->SetVisible(false);
    }
    main.TmrRefreshSearch->SetEnabled(CbxAutoRefresh->Checked());
    // Minutes become milliseconds: 5 gives 300000.
    main.TmrRefreshSearch->SetInterval(unsigned(SedAutoRefresh->Value()) * 60000u);
    // FindField gives null when the table has no such field, and the column setting is then passed
    // over.
    if (memtable::TField* direction = main.MTblCall->FindField(u"Direction"))
        direction->SetVisible(CbxShowCallDirection->Checked());
    main.ListedRows = main.MTblCall->RecordCount();
    // The switch only widens the count; the preference keeps its own state.
    main.ShowAllAudio = CbxShowAllAudioDevices->Checked() || TStartupSwitches::FromCommandLine().ShowAllAudio;
    main.AudioDeviceCount = main.AudioOutput->CountAudioDevices(main.ShowAllAudio);
    main.UpdateControls();
    main.Settings->LoadSelectedLines(main);
    // The button picks among folders, so it appears from the second one on.
    main.BtnRecordingsFolder->SetVisible(main.RecordingFolders->Count() > 1);
    // Takes the command-line switch out again. With the switch given and the box clear, the value
    // is true for the count and the two calls after it, and false from here on.
    main.ShowAllAudio = CbxShowAllAudioDevices->Checked();
}

// ---------------------------------------------------------------------------
// Layout

// The places above hold the English texts at a narrow font; the platform's
// default font is wider and the French texts longer. So each text gets the
// width it needs, the groups and the two columns grow to what they hold,
// and what stands right of them moves along. Texts that fit keep their
// places.
void TFrmPreferences::LayOutTexts()
{
    // The order matters: texts first, then the groups that hold them, then the columns, the window
    // width and last what hangs on the right edge. Each pass starts again from fixed minimums, so
    // a shorter language shrinks the dialog back. The minimums fit together: two columns of 264, a
    // gap of 8 and margins of 12 make 560.
    constexpr int margin = 12;
    constexpr int gap = 8;
    constexpr int column = 264;
    constexpr int inGroup = 244;

    for (TCheckBox* box : {CbxShowNotes, CbxHideFileName, CbxShowCallDirection, CbxUseDirectoryForChannelName,
                           CbxFormatPhoneNumbers, CbxPrependAreaCode})
        FitText(box, inGroup);
    for (TLabel* label : {LblNumbersCaption, LblFrequencyNotch, LblDefaults})
        FitText(label, inGroup);
    FitLabelBeside(LblAreaCode, 120, EdtAreaCode, 140);
    FitText(LblLocalOutside, 110);
    // With the shortest label, 10 + 110 + 8 = 128 leaves the second column at 140. A label 150
    // wide moves it to 168, and the edit below follows.
    LblLongOutside->SetLeft(std::max(140, LblLocalOutside->Left() + LblLocalOutside->Width() + gap));
    FitText(LblLongOutside, 110);
    EdtLongOutside->SetLeft(LblLongOutside->Left());
    // The low edit's right edge sets the high label's place: 50 + 60 + 16 gives 126, the starting
    // value, and a wider "Low" pushes it on. The high edit is fitted afterwards, as it depends on
    // where its label landed.
    LblHigh->SetLeft(std::max(126, FitLabelBeside(LblLow, 40, EdtFreqLow, 50) + 16));
    FitLabelBeside(LblHigh, 40, EdtFreqHigh, 170);
    for (TGroupBox* group : {GbxFieldDisplay, GbxPhoneNumberFormat, GbxGuardToneFilter})
        FitGroup(group, column);
    for (TRadioGroup* group : {RgpCopiedFileNames, RgpEmailedFileNames})
        FitGroup(group, column);
    FitText(CbxBigDisplayPanel, column);

    // Two columns, each as wide as its widest.
    int left = 0;
    // The big-panel check box counts towards the column's width, but it has no frame to line up
    // and so is left out of the loop that widens the groups.
    for (TControl* control : {static_cast<TControl*>(RgpCopiedFileNames), static_cast<TControl*>(GbxFieldDisplay),
                              static_cast<TControl*>(CbxBigDisplayPanel), static_cast<TControl*>(GbxGuardToneFilter)})
        left = std::max(left, control->Width());
    int right = std::max(RgpEmailedFileNames->Width(), GbxPhoneNumberFormat->Width());
    for (TControl* control : {static_cast<TControl*>(RgpCopiedFileNames), static_cast<TControl*>(GbxFieldDisplay),
                              static_cast<TControl*>(GbxGuardToneFilter)})
        control->SetWidth(left);
    // At the minimum widths this gives 12 + 264 + 8 = 284, the constructor's place for the right
    // column.
    for (TControl* control : {static_cast<TControl*>(RgpEmailedFileNames), static_cast<TControl*>(GbxPhoneNumberFormat)}) {
        control->SetLeft(margin + left + gap);
        control->SetWidth(right);
    }
    // Waits for the groups' final widths, then stretches their check boxes to leave the same
    // margin on both sides. Labels and edits keep the widths they have.
    for (TGroupBox* group : {GbxFieldDisplay, GbxPhoneNumberFormat})
        for (int i = 0; i < group->ControlCount(); ++i)
            if (auto* box = dynamic_cast<TCheckBox*>(group->Controls(i)))
                box->SetWidth(group->ClientWidth() - 2 * box->Left());

    // The rows across the window, and the window as wide as its widest.
    int width = std::max(560, margin + left + gap + right + margin);
    // These boxes lie across both columns, so a long caption can widen the whole window without
    // widening a column.
    for (TCheckBox* box : {CbxOpenFolderAfterCopying, CbxUseStandardSelect, CbxAutoRefresh, CbxShowAllAudioDevices})
        width = std::max(width, margin + box->PreferredWidth() + margin);
    width = std::max(width, margin + LblRecordingsFolder->PreferredWidth() + margin);
    SetClientWidth(width);
    // On a screen too small for it, the dialog fits the work area and its
    // controls scroll into view.
    HorzScrollBar()->SetRange(width);
    VertScrollBar()->SetRange(ClientHeight());
    // From here on places are reckoned from the computed width and not from ClientWidth(), which
    // may be smaller when the screen limits the window.
    for (TControl* control : {static_cast<TControl*>(CbxOpenFolderAfterCopying),
                              static_cast<TControl*>(CbxUseStandardSelect), static_cast<TControl*>(CbxAutoRefresh),
                              static_cast<TControl*>(CbxShowAllAudioDevices),
                              static_cast<TControl*>(LblRecordingsFolder)})
        control->SetWidth(width - 2 * margin);
    // The right edge is fixed first and the folder box fills what is left. At 560 the button
    // stands at 524 and the box is 524 - 4 - 12 = 508 wide.
    SpeedButton1->SetLeft(width - margin - SpeedButton1->Width());
    MruRecordingDirectory->SetWidth(SpeedButton1->Left() - 4 - margin);
    BtnSelectFile->SetLeft(width - margin - BtnSelectFile->Width());
    EdtAudioEditor->SetWidth(BtnSelectFile->Left() - 4 - margin);
    BtnCancel->SetLeft(width - margin - BtnCancel->Width());
    // Placed from the right, so Cancel must be moved first: at 560 it stands at 464 and OK at 464
    // - 8 - 84 = 372.
    BtnOk->SetLeft(BtnCancel->Left() - gap - BtnOk->Width());
    PlaceAutoRefreshMinutes();
}

// In the blank stretch of the box's caption: at 170 (English) or 217
// (French) where the stretch holds the edit there, else in its middle.
void TFrmPreferences::PlaceAutoRefreshMinutes()
{
    // Without a localizer the texts are the English ones.
    const bool french = Localizer && Localizer->Language() == localizer::lgFrench;
    const auto [from, to] = CaptionGap(CbxAutoRefresh);
    int left = french ? 217 : 170;
    // The edit is 52 wide. In a stretch from 160 to 240 it stays at 170, since it ends at 222. In
    // one from 200 to 280 the place 170 lies over the words, so it goes to 200 + (80 - 52) / 2 =
    // 214.
    if (left < from || left + SedAutoRefresh->Width() > to)
        left = from + (to - from - SedAutoRefresh->Width()) / 2;
    SedAutoRefresh->SetLeft(left);
}

// ---------------------------------------------------------------------------
// Events

void TFrmPreferences::FormShow(rtl::TObject*)
{
    // Repeated at each showing because the captions may have changed language since. It must come
    // before the centring, which needs the final width.
    LayOutTexts();
    // Centred on the main window each time, at the size its texts gave it
    // (before the main window shows, where the form's position put it).
    if (main_ && main_->Visible())
        SetBounds(main_->Left() + (main_->Width() - Width()) / 2, main_->Top() + (main_->Height() - Height()) / 2,
                  Width(), Height());
    // Follows the centring, as a main window near the edge of the screen would otherwise take part
    // of the dialog out of sight.
    MakeFullyVisible();
    UpdatePhoneNumberControls();
    // Read after the settings have been loaded and before any edit, so it is the text that
    // validation and closing fall back on.
    FolderTextAtShow = MruRecordingDirectory->Text();
    if (FirstRunMode)
        Timer1->SetEnabled(true);
}

void TFrmPreferences::FormActivate(rtl::TObject*)
{
    UpdatePhoneNumberControls();
}

void TFrmPreferences::CbxFormatPhoneNumbersClick(rtl::TObject*)
{
    UpdatePhoneNumberControls();
}

// The labels are greyed along with their edits. What the edits hold is kept, so ticking the box
// again brings it back into use.
void TFrmPreferences::UpdatePhoneNumberControls()
{
    const bool on = CbxFormatPhoneNumbers->Checked();
    for (TControl* control : std::initializer_list<TControl*>{EdtAreaCode, CbxPrependAreaCode, EdtLocalOutside,
                                                              EdtLongOutside, LblAreaCode, LblNumbersCaption,
                                                              LblLocalOutside, LblLongOutside})
        control->SetEnabled(on);
}

void TFrmPreferences::CbxAutoRefreshClick(rtl::TObject*)
{
    SedAutoRefresh->SetEnabled(CbxAutoRefresh->Checked());
}

// First-run mode: the folder browser, then OK whatever it gave.
void TFrmPreferences::Timer1Timer(rtl::TObject*)
{
    // Stopped before the browser opens: the browser's message loop would let further ticks
    // through, and each would open another one.
    Timer1->SetEnabled(false);
    FirstRunMode = false;
    BrowseForRecordingsFolder();
    // Goes through the ordinary OK path, so FormCloseQuery still checks the folder before Edit
    // saves it.
    BtnOk->Click();
}

void TFrmPreferences::cxMRUEdit1PropertiesButtonClick(rtl::TObject*, int)
{
    BrowseForRecordingsFolder();
}

void TFrmPreferences::BrowseForRecordingsFolder()
{
    TFolderDialog& browser = *DlgBrowseFolder;
    // A folder that no longer exists is not passed on, and the browser then opens without a preset
    // one.
    browser.Folder = IsFolder(RecordingFolder()) ? RecordingFolder() : UnicodeString();
    // A path of one character, such as a bare root, is treated like a cancel.
    if (!browser.Execute() || browser.Folder.Length() <= 1)
        return;
    // The folder is checked before the box is touched, so a refused choice leaves both the text
    // and the list as they were.
    if (main_->ValidLines(browser.Folder, true) > 0)
        SetRecordingFolder(browser.Folder);
    else
        NoLinesBox();
}

void TFrmPreferences::MruRecordingDirectoryPropertiesValidate(rtl::TObject*, rtl::Variant& DisplayValue,
                                                              UnicodeString& ErrorText, bool& Error)
{
    // On a cancel the text goes back without an error, so a bad path cannot hold the user in the
    // box.
    if (ModalResult() == mrCancel) {
        MruRecordingDirectory->SetTextValue(FolderTextAtShow);
        return;
    }
    const UnicodeString typed = DisplayValue.ToString();
    // Reachability comes first: a path that cannot be reached is not searched for lines, and the
    // user gets the message that fits.
    if (main_->PathIsReachable(typed, ReachabilityTimeout)) {
        if (main_->ValidLines(typed, true) > 0)
            return;
        ErrorText = rtl::LoadResString(Prjconst::_SNoValidRecordingLinesWereFo1);
    } else {
        ErrorText = rtl::LoadResString(Prjconst::_SPathIsInaccessibleOrDoesNot);
    }
    Error = true;
    // A refused path at the head of the list is removed, so the box does not offer it again. The
    // same path further down stays.
    rtl::TStrings* list = FolderList();
    if (list->Count() > 0 && list->Strings(0) == typed)
        list->Delete(0);
}

// Enter takes the default button, which skips the folder box's own check;
// so a close with OK checks a folder the user typed, as leaving the box
// does, and one refused keeps the window open. Each OK checks it anew and
// says why again.
void TFrmPreferences::FormCloseQuery(rtl::TObject*, bool& CanClose)
{
    // ConfirmEdit is asked only for OK, so a cancel closes without a check.
    CanClose = ModalResult() != mrOk || MruRecordingDirectory->ConfirmEdit();
    if (!CanClose)
        return;
    // Reached for a cancel as well. A folder without lines gives way to the text from the showing,
    // and this happens before ShowModal returns, so Edit saves the restored text.
    if (main_->ValidLines(RecordingFolder(), true) == 0)
        MruRecordingDirectory->SetTextValue(FolderTextAtShow);
}

void TFrmPreferences::BtnSelectFileClick(rtl::TObject*)
{
    DlgOpenEditor->InitialDir = GetProgramFilesFolder();
    if (!DlgOpenEditor->Execute())
        return;
    // The dialog ensures that the file exists, not that it can be run. A refused file leaves the
    // former editor in place.
    if (!IsExecutableFile(DlgOpenEditor->FileName)) {
        Application->MessageBox(DlgOpenEditor->FileName + u" is not a program that can be run.",
                                Application->Title(), win32::MB_OK | win32::MB_ICONERROR);
        return;
    }
    EdtAudioEditor->SetTextValue(DlgOpenEditor->FileName);
}

void TFrmPreferences::SpeedButton1Click(rtl::TObject*)
{
    // The folder window may not have been created, and the click then does nothing.
    if (!FrmRecordingPaths)
        return;
    FrmRecordingPaths->ShowFolders(FolderList());
}

// ---------------------------------------------------------------------------

void ApplySettings(TFrmMain& main)
{
    main.Preferences->ApplySettings(main);
}

void SelectRecordingFolder(TFrmMain& main)
{
    // Whether the user confirmed is dropped here, as Edit has applied the settings either way.
    main.Preferences->SelectRecordingFolder(main);
}

UnicodeString GetProgramFilesFolder()
{
    rtl::TRegistry registry(win32::KEY_READ);
    registry.SetRootKey(win32::HKEY_LOCAL_MACHINE);
    UnicodeString folder;
    try {
        // A key that cannot be opened gives an empty folder, and the file dialog then gets no
        // starting place.
        if (!registry.OpenKeyReadOnly(u"Software\\Microsoft\\Windows\\CurrentVersion"))
            return {};
        // The 32-bit programs folder is preferred. Its value exists on 64-bit Windows, and
        // elsewhere the plain one is read.
        folder = registry.ValueExists(u"ProgramFilesDir (x86)") ? registry.ReadString(u"ProgramFilesDir (x86)")
                                                                 : registry.ReadString(u"ProgramFilesDir");
    } catch (rtl::Exception& e) {
        // A failed read is shown to the user and not passed on, so the caller goes on with an
        // empty folder.
        Application->ShowException(&e);
        folder = UnicodeString();
    }
    registry.CloseKey();
    return folder;
}

std::unique_ptr<TPreferencesWindow> MakePreferencesWindow(TFrmMain* main)
{
    // The dialog gets no owning component, which leaves the returned pointer as its single owner;
    // with both, it would be freed twice.
    return std::make_unique<TFrmPreferences>(nullptr, main);
}

RTL_IMPLEMENT_CLASS(TFrmPreferences, "FmPreferences")
