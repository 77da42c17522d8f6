/*
 * Holds the French wording of the platform's own texts in one constant table and hands it out as a
 * read-only view, each text paired with the identifier of the resource it stands for.
 */
#include "shell/PlatformFrench.h"

#include "vcl/Consts.h"

namespace {

// The %d and %s marks are filled in when a text is used, so a wording must keep the mark of the
// text it replaces, with the same type.
constexpr localizer::TResStringText French[] = {
    {vcl::SMsgMoreLine.Identifier, u"\u2026 et 1 ligne de plus"},
    {vcl::SMsgMoreLines.Identifier, u"\u2026 et %d lignes de plus"},
    {vcl::SMsgShowDetails.Identifier, u"Afficher les détails..."},
    {vcl::SMsgHideDetails.Identifier, u"Masquer les détails..."},
    {vcl::SFileNameTooLong.Identifier, u"Le nom de fichier est trop long : un nom tient en 255 octets au plus."},
    {vcl::SFileNameQuote.Identifier, u"Un nom de fichier ne peut pas contenir de guillemet droit (\")."},
    {vcl::SFileNameBlank.Identifier, u"Un nom de fichier ne peut pas être fait que d'espaces : tapez un nom."},
    {vcl::SCannotShowModal.Identifier, u"Impossible de rendre modale une fenêtre visible"},
    {vcl::SCannotFocus.Identifier, u"Impossible de donner le focus à une fenêtre désactivée ou invisible"},
    {vcl::SWindowHandleError.Identifier, u"La fenêtre n'a pas pu être créée"},
    {vcl::SParentRequired.Identifier, u"Le contrôle '%s' n'a pas de fenêtre parente"},
    {vcl::SMsgDlgWarning.Identifier, u"Avertissement"},
    {vcl::SMsgDlgError.Identifier, u"Erreur"},
    {vcl::SMsgDlgInformation.Identifier, u"Information"},
    {vcl::SMsgDlgConfirm.Identifier, u"Confirmation"},
};

} // namespace

std::span<const localizer::TResStringText> PlatformFrenchTexts()
{
    // The view stays valid because the array has static storage.
    return French;
}
