/*
 * Pairs each text of ShellMessages with its French wording and hands the pairs out as one
 * read-only span. An entry carries the resource's identifier, not its English text, so rewording
 * the English leaves the pairing intact, while a new text needs an entry of its own here.
 */
#include "shell/ShellMessages.h"

using namespace ShellMessages;

namespace {

// The order of entries carries no meaning, since each names its identifier. A translation keeps
// the "%s" of its English text, as in 64000 and 64017, and the space at the edge where another
// text is joined: after "ouvrir" in 64007, before "n'existe" in 64013.
constexpr localizer::TResStringText French[] = {
    {SCannotCreateFile.Identifier, u"Impossible de créer le fichier %s."},
    {SErrorCreatingOutputFile.Identifier, u"Erreur lors de la création du fichier de sortie."},
    {SCannotCreateOrSeek.Identifier,
     u"Impossible d'effectuer l'une des opérations de fichier suivantes : création, positionnement,"},
    {SFileError.Identifier, u"Erreur de fichier"},
    {SErrorWritingFile.Identifier, u"Erreur lors de l'écriture du fichier."},
    {SErrorAllocatingBuffer.Identifier, u"Erreur lors de l'allocation de la mémoire tampon."},
    {SMemoryError.Identifier, u"Erreur de mémoire"},
    {SCannotOpen.Identifier, u"Impossible d'ouvrir "},
    {SCannotReadOrganizationFile.Identifier, u"Impossible de lire le fichier de l'organisation"},
    {SCorruptedOrganizationFile.Identifier, u"Fichier de l'organisation endommagé."},
    {SInvalidOrganizationFormat.Identifier,
     u"Format de fichier d'en-tête non valide.\n"
     u"Ce programme accepte les fichiers de l'organisation enregistrés en AU 8 bits, mono, codé en mu-law. \n"
     u"Pour corriger ce problème, ouvrez le fichier dans un éditeur audio, faites « Enregistrer sous... »\n"
     u"et enregistrez-le en AU 8 bits, mono, codé en mu-law."},
    {SCannotReadFile.Identifier, u"Impossible de lire le fichier"},
    {SCannotReadEorFile.Identifier, u"Impossible de lire le fichier de fin d'enregistrement"},
    {SDoesNotExist.Identifier, u" n'existe pas"},
    {STextFilter.Identifier, u"Texte"},
    {SSettingsLost.Identifier, u"Les paramètres modifiés depuis le dernier enregistrement sont perdus."},
    {SCouldNotEditGlobalIni.Identifier, u"Impossible de modifier le fichier Ini commun"},
    {SUnreadableSettings.Identifier,
     u"Ces paramètres enregistrés n'ont pas pu être lus et reprennent leurs valeurs de première utilisation : %s. "
     u"Tous les autres paramètres sont tels qu'ils ont été enregistrés."},
};

} // namespace

std::span<const localizer::TResStringText> ShellMessagesFrench()
{
    // The span copies nothing; it stays valid because the table has static storage.
    return French;
}
