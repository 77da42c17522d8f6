// The texts the concatenation, the export and the settings store show in
// message boxes and pickers, as resource strings: each use fetches them in
// the language shown. Their French is ShellMessagesFrench().
#pragma once

#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/ResString.h"

#include <span>

namespace ShellMessages {

// The concatenation. "%s" is a file's path.
inline constexpr rtl::TResStringRec SCannotCreateFile{64000, u"Cannot create %s file."};
inline constexpr rtl::TResStringRec SErrorCreatingOutputFile{64001, u"Error creating output file."};
inline constexpr rtl::TResStringRec SCannotCreateOrSeek{
    64002, u"Can't perform one of the following file operations: Create, Seek,"};
inline constexpr rtl::TResStringRec SFileError{64003, u"File Error"};
inline constexpr rtl::TResStringRec SErrorWritingFile{64004, u"Error writing file."};
inline constexpr rtl::TResStringRec SErrorAllocatingBuffer{64005, u"Error allocating buffer."};
inline constexpr rtl::TResStringRec SMemoryError{64006, u"Memory error"};
inline constexpr rtl::TResStringRec SCannotOpen{64007, u"Cannot not open "};
inline constexpr rtl::TResStringRec SCannotReadOrganizationFile{64008, u"Cannot read Organization file"};
inline constexpr rtl::TResStringRec SCorruptedOrganizationFile{64009, u"Corrupted organization file."};
inline constexpr rtl::TResStringRec SInvalidOrganizationFormat{
    64010, u"Invalid file format for header file.\n"
           u"This application currently accepts organization files saved as 8-bit, mono, mu-law encoded AU files. \n"
           u"The solution to this problem is to bring the file into an audio editor, perform a 'Save as...' operation\n"
           u"and save it as an 8-bit, mono, mu-law encoded AU file."};
inline constexpr rtl::TResStringRec SCannotReadFile{64011, u"Cannot read file"};
inline constexpr rtl::TResStringRec SCannotReadEorFile{64012, u"Cannot read EOR file"};
inline constexpr rtl::TResStringRec SDoesNotExist{64013, u" does not exist"};

// The export's save dialog: the name of the csv files' filter.
inline constexpr rtl::TResStringRec STextFilter{64014, u"Text"};

// The settings store. "%s" names the settings.
inline constexpr rtl::TResStringRec SSettingsLost{64015, u"The settings changed since they were last saved are lost."};
inline constexpr rtl::TResStringRec SCouldNotEditGlobalIni{64016, u"Could Not Edit Global Ini"};
inline constexpr rtl::TResStringRec SUnreadableSettings{
    64017, u"These stored settings could not be read and take their first-run values: %s. "
           u"Every other setting is as it was saved."};

} // namespace ShellMessages

std::span<const localizer::TResStringText> ShellMessagesFrench();
