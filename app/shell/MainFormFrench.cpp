// The main window in French: the texts of its components, which the
// localizer switches, and the texts of parts that are no components (tool
// bar buttons, navigator buttons, column titles), which the window switches
// itself after each language change.
#include "shell/MainForm.h"
#include "shell/PackControls.h"

#include "catalogue/Prjconst.h"

#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/SysUtils.h"
#include "vcl/QtTranslations.h"

#include <iterator>

using rtl::UnicodeString;

namespace {

// Holds the French wording of the main window and puts the current language on the parts the
// localizer does not reach. FrenchTexts hands out the component texts as one table, while the
// other texts stand in pairs, English beside French. FrenchShown reads the language from the
// localizer and inLanguage picks the matching half of a pair. applyLanguageTexts writes the pairs
// to the tool bar, the navigator and the columns, and afterwards repeats the layout steps that
// depend on how long the texts are. toolText looks its pair up at the moment of the call, so it
// needs no refresh after a switch.
constexpr localizer::TFormText French[] = {
    // Menus.
    {u"MnuFile", u"Caption", u"&Fichier"},
    {u"MnuSelectRecordingFolder", u"Caption", u"&Choisir le dossier des enregistrements"},
    {u"MnuSearch", u"Caption", u"&Rechercher"},
    {u"MnuExit", u"Caption", u"&Quitter"},
    {u"MnuEdit", u"Caption", u"É&dition"},
    {u"MnuRecordingList", u"Caption", u"&Liste des enregistrements"},
    {u"MnuClearSelection", u"Caption", u"&Effacer la sélection"},
    {u"MnuBurnToCD", u"Caption", u"&Graver sur CD"},
    {u"PopBurnToCD", u"Caption", u"&Graver sur CD"},
    {u"Language1", u"Caption", u"La&ngue"},
    {u"MnuHelp", u"Caption", u"&Aide"},
    {u"UnselectAll2", u"Caption", u"&Tout décocher"},
    {u"CheckAll1", u"Caption", u"Tout &cocher"},

    // Actions.
    {u"ActRefreshSearch", u"Caption", u"&Actualiser la recherche"},
    {u"ActToggleDecodeHeaders", u"Caption", u"M&ode fichier"},
    {u"ActToggleDecodeHeaders", u"Hint",
     u"Mode fichier. Décode chaque fichier plutôt que le catalogue récapitulatif. "
     u"(Décoder chaque fichier est beaucoup plus lent)"},
    {u"ActBrowseForFolder", u"Caption", u"Dossier racine des enregistrements (Logger Audio)"},
    {u"ActBrowseForFolder", u"DialogCaption", u"Choisir le dossier de recherche"},
    {u"ActBrowseForRecordings", u"Caption", u"Choisir le dossier des enregistrements"},
    {u"ActListSelectAll", u"Caption", u"&Tout sélectionner"},
    {u"ActListUnselectAll", u"Caption", u"Dé&sélectionner tout"},
    {u"ActListCheckAll", u"Caption", u"Tout c&ocher"},
    {u"ActListUncheckAll", u"Caption", u"Tout décoc&her"},
    {u"ActListAutoSizeColumns", u"Caption", u"&Ajuster la largeur des colonnes"},
    {u"ActPlaySelectedFile", u"Caption", u"Écout&er le fichier sélectionné"},
    {u"ActStopPlaying", u"Caption", u"&Arrêter l'écoute"},
    {u"ActMuteGuardTone", u"Caption", u"Couper la bande de garde"},
    {u"ActMuteGuardTone", u"Hint", u"Couper la tonalité de garde (couper une plage de fréquences)"},
    {u"ActSelectOutputDevice", u"Caption", u"Périphérique de sortie"},
    {u"ActTimestampAppend", u"Caption", u"Ho&rodater/concaténer les enregistrements"},
    {u"ActListCopySelectedFiles", u"Caption", u"&Copier les fichiers sélectionnés..."},
    {u"ActListCopySelectedFiles", u"Hint", u"Copier les fichiers vers un autre emplacement"},
    {u"ActListCopySelectedFiles", u"DialogCaption", u"&Copier les fichiers sélectionnés..."},
    {u"ActListEmailFiles", u"Caption", u"E&nvoyer les fichiers sélectionnés par courriel"},
    {u"ActEmailCurrentFile", u"Caption", u"Envoyer le fichier co&urant par courriel"},
    {u"ActListExport", u"Caption", u"E&xporter la liste..."},
    {u"ActBurnCD", u"Caption", u"&Graver sur CD"},
    {u"ActEditEditFile", u"Caption", u"Modifier le &fichier courant"},
    {u"ActEditExplore", u"Caption", u"Ouvrir le &dossier de l'enregistrement"},
    {u"ActPlayWithMediaPlayer", u"Caption", u"Écouter avec le lecteur &par défaut"},
    {u"ActEditPreferences", u"Caption", u"&Préférences"},
    {u"ActEditPreferences", u"Hint", u"Régler vos préférences"},
    {u"ActHelp", u"Caption", u"&Aide"},
    {u"ActAbout", u"Caption", u"À &propos"},
    {u"ActAbout", u"Hint", u"Afficher les informations sur le programme"},
    {u"ActCheckForUpdates", u"Caption", u"Rechercher des mises à jour"},
    {u"ActCheckForUpdates", u"Hint", u"Rechercher des mises à jour maintenant"},
    {u"ActFileExit", u"Caption", u"&Quitter"},

    // Player panel.
    {u"LblPlayControl", u"Caption", u"Commande de lecture"},
    {u"LblNowPlaying", u"Caption", u"En cours :"},
    {u"TkbAmplifier", u"Hint", u"Amplification (trop forte, elle déforme le son)"},
    {u"PnlBigDisplay", u"Caption", u"Lecture en cours"},

    // Search controls.
    {u"LblFirstDate", u"Caption", u"Date de début"},
    {u"LblLastDate", u"Caption", u"Date de fin"},
    {u"DtpFirstDate", u"Hint", u"Première date de la recherche"},
    {u"DtpLastDate", u"Hint", u"Dernière date de la recherche"},
    {u"LblStartTimeCaption", u"Caption", u"Heure de dé&but"},
    {u"LblEndTimeCaption", u"Caption", u"Heure de f&in"},
    {u"DtpStartTime", u"Hint", u"Afficher les appels après cette heure"},
    {u"DtpEndTime", u"Hint", u"Afficher les appels avant cette heure"},
    {u"BtnToday", u"Caption", u"A&ujourd'hui"},
    {u"BtnToday", u"Hint", u"Régler les dates sur aujourd'hui"},
    {u"BtnYesterday", u"Caption", u"&Hier"},
    {u"BtnYesterday", u"Hint", u"Régler les dates sur hier"},
    {u"BtnAnyTime", u"Caption", u"&Journée"},
    {u"BtnAnyTime", u"Hint", u"Chercher à toute heure de la journée"},
    {u"BtnThisHour", u"Caption", u"1 h&eure"},
    {u"BtnThisHour", u"Hint", u"La plage commence il y a une heure"},
    {u"RgpApplyTime", u"Caption", u" Horaire : "},
    {u"RgpApplyTime", u"Items", u"Début / Fin\nChaque jour"},
    {u"RgpApplyTime", u"Hint", u"L'horaire s'applique du premier au dernier jour ou à chaque jour"},
    {u"RgpSearchType", u"Caption", u" Lignes : "},
    {u"RgpSearchType", u"Items", u"Toutes\nChoisies"},
    {u"RgpSearchType", u"Hint", u"Chercher dans certaines lignes ou voies"},
    {u"BtnStart", u"Caption", u"&Rechercher"},
    {u"BtnStart", u"Hint", u"Rechercher les enregistrements"},
    {u"BtnStop", u"Caption", u"Arrê&ter"},
    {u"BtnStop", u"Hint", u"Arrêter la recherche"},
    {u"CLBLines", u"Hint",
     u"Choisissez les lignes à chercher|Seules les lignes qui ont des enregistrements sont affichées"},
    {u"LblRecordingsFolder", u"Caption", u"Dossier des enregistrements"},
    {u"BtnRecordingsFolder", u"Caption", u"Do&ssier des enregistrements"},
    {u"BtnRecordingsFolder", u"Hint", u"Passer au dossier d'enregistrements suivant"},

    // Filter.
    {u"CategoryPanelFilter", u"Hint", u"Cliquer pour afficher les critères de filtre"},
    {u"CbxFilterMode", u"Caption", u"&Mode filtre"},
    {u"CbxFilterMode", u"Hint", u"Activer ou désactiver le filtrage de la liste"},
    {u"EdtFilter", u"Hint", u"Nom ou numéro à rechercher"},
    {u"EdtFilter", u"TextHint", u"Entrez un numéro ou un nom"},
    {u"LblMinLength", u"Caption", u"Durée min."},
    {u"SedMinLength", u"Hint", u"Durée minimale affichée, en secondes"},
    {u"LblSeconds", u"Caption", u"seconde(s)"},
    {u"BtnFilterDirection", u"Hint", u"Sens de l'appel  *Peut être inexact sur certains systèmes !"},

    // Call list.
    {u"LblSelectHint", u"Caption", u"Ctrl-clic ou Maj-clic : sélection"},
    {u"LblPosition", u"Caption", u"Position dans la liste"},
    {u"wwDBNavigator3", u"Hint", u"Parcourir la liste des enregistrements"},
};

// A text of a part that is no component, in both languages.
struct TTextPair {
    // Both members point to string literals, which live as long as the program; nothing here is
    // copied or freed.
    const char16_t* English;
    const char16_t* French;
};

// The tool bar buttons with captions of their own, by their place on the bar.
// No menu, button, label or other tool takes the same letter; a tool left
// without a free one has none, its command being on a menu too.
struct TToolCaption {
    // Zero-based place in ActionToolBar1->Items(). Adding, removing or moving a tool shifts the
    // places behind it, and the captions would then land on the wrong buttons. Places without an
    // entry, such as 2 and 4, are not touched by this table.
    int Index;
    // The & marks the shortcut letter, which may differ between the languages: tool 13 answers to
    // U in English and to Q in French.
    TTextPair Text;
};
// A caption here may differ from the one its action has in the French table: "&Ajuster la largeur
// des colonnes" has a letter there, while tool 8 goes without. Change a wording in both places.
constexpr TToolCaption ToolCaptions[] = {
    {0, {u"Play &With Default Player", u"Écouter avec le lecteur &par défaut"}},
    {1, {u"Preferences", u"Préférences"}},
    {3, {u"F&ile Mode", u"M&ode fichier"}},
    {5, {u"Mute &Guard Band", u"Couper la bande de &garde"}},
    {6, {u"Edit Current File", u"Modifier le fichier courant"}},
    {8, {u"Auto-size columns", u"Ajuster la largeur des colonnes"}},
    {11, {u"Timestamp/Concatenate Recordings", u"Horodater/concaténer les enregistrements"}},
    {12, {u"Burn to CD", u"Graver sur CD"}},
    {13, {u"O&utput Device", u"Périphéri&que de sortie"}},
};

// The navigator's buttons, first to last.
constexpr TTextPair NavigatorHints[] = {
    {u"Move to first record", u"Aller au premier enregistrement"},
    {u"Move backward 10 records", u"Reculer de 10 enregistrements"},
    {u"Move to prior record", u"Aller à l'enregistrement précédent"},
    {u"Move to next record", u"Aller à l'enregistrement suivant"},
    {u"Move forward 10 records", u"Avancer de 10 enregistrements"},
    {u"Move to last record", u"Aller au dernier enregistrement"},
};

// The column titles; the Number column follows its user messages instead.
struct TColumnTitle {
    // The field's name in MTblCall, used as the key for the lookup. It is not translated; the
    // title is what the user sees.
    const char16_t* Field;
    TTextPair Title;
};
// The order of the rows is free, since the fields are found by name. The result of the lookup is
// used at once, so a name listed here must exist in the table. DTMF and Notes read the same in
// both languages and simply repeat their text.
constexpr TColumnTitle ColumnTitles[] = {
    {u"Check", {u"Check", u"Coché"}},
    {u"TimeStamp", {u"Day / Time", u"Jour / Heure"}},
    {u"Length", {u"Length", u"Durée"}},
    {u"Line", {u"Line", u"Ligne"}},
    {u"Direction", {u"Direction", u"Sens"}},
    {u"DTMF", {u"DTMF", u"DTMF"}},
    {u"CallerID", {u"Caller ID", u"N° appelant"}},
    {u"CIDName", {u"CID Name", u"Nom appelant"}},
    {u"Notes", {u"Notes", u"Notes"}},
    {u"FileName", {u"File Name", u"Nom du fichier"}},
};

// The copy, mail and CD commands' own texts and the search's count of
// unreadable folders, in the order of TToolText.
constexpr TTextPair ToolTexts[] = {
    {u"These recordings were not copied:", u"Ces enregistrements n'ont pas été copiés :"},
    {u"another recording was copied to this name", u"un autre enregistrement a été copié sous ce nom"},
    {u" is a link: not copied", u" est un lien : non copié"},
    {u"Cannot start xdg-open to show ", u"Impossible de lancer xdg-open pour afficher "},
    {u"Cannot start xdg-open to play ", u"Impossible de lancer xdg-open pour écouter "},
    {u"There is no CD burning folder to copy the recordings into.",
     u"Il n'y a pas de dossier de gravure où copier les enregistrements."},
    {u"The CD was not written.", u"Le CD n'a pas été gravé."},
    {u"xorriso could not be started.", u"xorriso n'a pas pu être lancé."},
    {u"CD Burning", u"Gravure de CD"},
    {u"No CD recorder was found: nothing was copied.", u"Aucun graveur de CD n'a été trouvé : rien n'a été copié."},
    {u"These files left by an earlier burn were removed from the CD burning folder:",
     u"Ces fichiers laissés par une gravure précédente ont été retirés du dossier de gravure :"},
    {u"The CD was not written: files left by an earlier burn could not be removed from the CD burning folder:",
     u"Le CD n'a pas été gravé : des fichiers laissés par une gravure précédente n'ont pas pu être retirés du "
     u"dossier de gravure :"},
    {u" folder could not be read", u" dossier n'a pas pu être lu"},
    {u" folders could not be read", u" dossiers n'ont pas pu être lus"},
};

// The widths of the date and time buttons, left to right, as their
// captions need them.
constexpr int EnglishDayButtonWidths[] = {58, 68, 62, 62};
// Both rows add up to 250, so with the three gaps of 2 between the buttons the group is 256 wide
// in either language and its right end stays put. Keep the sums equal when a caption needs more
// room.
constexpr int FrenchDayButtonWidths[] = {86, 46, 60, 58};

// Returns the literal itself; the callers turn it into a string where they need one.
const char16_t* inLanguage(const TTextPair& text, bool french)
{
    return french ? text.French : text.English;
}

} // namespace

// The span looks at the static table, so it stays valid for the whole run. A component may have
// several rows, one for each property, and the entries of an Items text are parted by line breaks.
std::span<const localizer::TFormText> TFrmMain::FrenchTexts()
{
    return French;
}

// The enum's value is the index into ToolTexts and is not checked against the size, so a new
// TToolText value needs its pair at the same place. Some pairs begin or end with a space, in both
// languages alike, so that they can be joined to other text.
UnicodeString TFrmMain::toolText(TToolText text) const
{
    return inLanguage(ToolTexts[size_t(text)], FrenchShown());
}

// Without a localizer the answer is false, which means English. The method can therefore be called
// before the localizer exists.
bool TFrmMain::FrenchShown() const
{
    return Localizer && Localizer->Language() == localizer::lgFrench;
}

// Texts come first and layout second, because the widths are measured from the new captions. A
// second run in the same language gives the same result: the texts come from the pairs, and the
// one value read back from the screen, the count of lines, is written again unchanged.
void TFrmMain::applyLanguageTexts()
{
    // Read once, so that the texts set in this pass agree on one language.
    const bool french = FrenchShown();
    for (const TToolCaption& tool : ToolCaptions)
        ActionToolBar1->Items()->Items(tool.Index)->SetCaption(inLanguage(tool.Text, french));
    // The button's enum value is also the index, so NavigatorHints needs one entry for each value
    // from nbFirst to nbLast, in the order of the enum.
    for (int b = grid::nbFirst; b <= grid::nbLast; ++b)
        wwDBNavigator3->SetButtonHint(grid::TNavigateBtn(b), inLanguage(NavigatorHints[b], french));
    // Just the display label changes. The field names stay as they are, so lookups by name work in
    // both languages.
    for (const TColumnTitle& column : ColumnTitles)
        MTblCall->FieldByName(column.Field)->SetDisplayLabel(inLanguage(column.Title, french));
    // The first button keeps its left edge and the others are placed from it. With that edge at
    // 10, the French buttons start at 10, 98, 146 and 208, the English ones at 10, 70, 140 and
    // 204, and both rows end at 266.
    int left = BtnToday->Left();
    // Same order as the two width tables, which are read with the same index.
    vcl::TButton* const dayButtons[] = {BtnToday, BtnYesterday, BtnAnyTime, BtnThisHour};
    for (size_t i = 0; i < std::size(dayButtons); ++i) {
        const int width = french ? FrenchDayButtonWidths[i] : EnglishDayButtonWidths[i];
        dayButtons[i]->SetBounds(left, dayButtons[i]->Top(), width, dayButtons[i]->Height());
        // The gap of 2 is part of the step to the next button's left edge.
        left += width + 2;
    }
    // This title depends on the kind of numbers seen and not on the language alone, so it has no
    // pair in ColumnTitles.
    UpdateNumberColumnLabel();
    // The count of lines stays; the words behind it follow the language.
    const UnicodeString linesFound = LblLinesFound->Caption();
    // Pos counts from 1 and gives 0 when there is no space. For a caption that starts with "12 "
    // it gives 3, and the two characters before it are the number.
    const int space = linesFound.Pos(u" ");
    int lines = 0;
    // A caption that does not start with a number is left alone. The number and the loaded text
    // are joined without a space, so the text has to bring its own; without it the next language
    // change could not split the number off again.
    if (space > 1 && rtl::TryStrToInt(linesFound.SubString(1, space - 1), lines))
        LblLinesFound->SetCaption(rtl::IntToStr(lines) + rtl::LoadResString(Prjconst::_SLinesWithRecordingsFound));
    // Sets the same status once more so that its text is made in the new language; with no status
    // there is nothing to repeat.
    if (appStatus_)
        SetAppStatus(appStatus_);
    // Measures the volume label's caption and a loaded text, so it has to follow the change of
    // language. The panels and the minimum size come after it.
    layOutPlayer();
    ArrangeSearchPanels();
    updateMinimumSize();
    // Rewrites the record count, which has its own French form. UpdateControls is avoided here
    // because it would process messages in the middle of the switch.
    updateListCommands();
    refreshTimeLabel(DtpStartTime, LblStartTime);
    refreshTimeLabel(DtpEndTime, LblEndTime);
    // Qt's own texts too: the file pickers' labels, buttons and columns.
    vcl::UseQtLanguage(localizer::TKLocalizerOnFly::LanguageCode(french ? localizer::lgFrench : localizer::lgEnglish));
}
