// Small file-system questions of the shell.
#pragma once

#include "catalogue/DiskFile.h" // TFileIdentity

#include "rtl/Streams.h"
#include "rtl/UString.h"

#include <memory>
#include <optional>

// A file (not a folder) of that name exists.
bool IsRegularFile(const rtl::UnicodeString& path);
bool IsFolder(const rtl::UnicodeString& path);
// A file that is there and may not be written or replaced.
bool IsReadOnlyFile(const rtl::UnicodeString& path);
// Clears read-only so that the file can go, then deletes it. Only a
// regular file that can be read goes: never a folder, a symbolic link (nor
// what it points at), a FIFO, socket or device. False when nothing was
// deleted.
bool DeleteRegularFile(const rtl::UnicodeString& path);

// Opens a file for reading, sharing it with every other open; null for a
// folder, a device, a pipe or what cannot be opened, so a reader never
// blocks on something that is not a file.
std::unique_ptr<rtl::TFileStream> OpenFileForReading(const rtl::UnicodeString& path);

// Of a file or a folder; none when it cannot be opened.
std::optional<TFileIdentity> FileIdentity(const rtl::UnicodeString& path);

// Whether path reaches its file through a symbolic link (the file's own
// name or a folder on the way) to somewhere outside folder. Handing such a
// file on would hand on whatever the link's maker pointed it at. A link
// whose file cannot be found or told apart (gone, empty) counts as leading
// out.
bool LinksOutOf(const rtl::UnicodeString& path, const rtl::UnicodeString& folder);
