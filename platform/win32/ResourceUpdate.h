// Replacing the resources of a module file.
//
// BeginUpdateResourceW takes the file's resources (unless they are to go),
// UpdateResourceW adds, replaces or deletes single ones in memory, and
// EndUpdateResourceW lays out a new resource section and writes the file
// through a temporary file renamed over it: a refused or failed update
// leaves the file as it was.
//
// Which files can take the new section:
// - our ELF modules (64-bit little-endian): the non-loaded ".rsrc" section
//   is replaced or added; the library still loads as before.
// - PE32 and PE32+ images whose resource section is the last section, or is
//   followed only by ".reloc", which then moves with its data directory. A
//   certificate table and a COFF symbol table after the sections stay
//   behind the new end. Anything else (a resource section in the middle,
//   other data directories or unknown data after it, no resource section
//   at all) is ERROR_NOT_SUPPORTED.
//
// The files are untrusted: every offset and size is checked, and a file
// that does not hold together is refused (ERROR_BAD_EXE_FORMAT,
// ERROR_INVALID_DATA) rather than rewritten.
#pragma once

#include "win32/Resources.h"
#include "win32/WinTypes.h"

#include <map>
#include <optional>
#include <span>
#include <vector>

namespace win32 {

// FALSE for deleteExisting keeps the file's resources. Null on failure:
// a file that cannot be read or written, is no module, or whose resource
// section is malformed.
HANDLE BeginUpdateResourceW(LPCWSTR fileName, BOOL deleteExistingResources);
// Adds or replaces the resource in that language; a null data with size 0
// deletes it. Names are stored upper-cased, as resource compilers do.
BOOL UpdateResourceW(HANDLE update, LPCWSTR type, LPCWSTR name, WORD language, LPVOID data, DWORD size);
// Writes the file unless discard; the handle is closed either way.
BOOL EndUpdateResourceW(HANDLE update, BOOL discard);

// The resources as a tree; each level in directory order (named entries by
// their upper-cased names, then ids ascending).
struct ResourceIdOrder {
    bool operator()(const ResourceId& a, const ResourceId& b) const;
};
using ResourceLanguages = std::map<WORD, std::vector<BYTE>>;
using ResourceNames = std::map<ResourceId, ResourceLanguages, ResourceIdOrder>;
using ResourceTree = std::map<ResourceId, ResourceNames, ResourceIdOrder>;

// Every resource of the directory; nothing when any part of it lies outside
// the section or a directory is shared.
std::optional<ResourceTree> ReadResourceTree(const ResourceDirectory& directory);

// The section that holds the tree at `sectionRva`; nothing (with
// ERROR_FILE_TOO_LARGE) when it would not fit the format's offsets.
std::optional<std::vector<BYTE>> BuildResourceSection(const ResourceTree& tree, DWORD sectionRva);

// The module file's bytes with the tree as its resources; nothing, with the
// last error set, when the file cannot take it.
std::optional<std::vector<BYTE>> ReplaceResources(std::span<const BYTE> file, const ResourceTree& tree);

} // namespace win32
