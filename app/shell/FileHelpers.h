// Small file-system questions of the shell.
#pragma once

#include "rtl/UString.h"

// A file (not a folder) of that name exists.
bool IsRegularFile(const rtl::UnicodeString& path);
bool IsFolder(const rtl::UnicodeString& path);
// Clears read-only so that the file can go, then deletes it. Only a
// regular file that can be read goes: never a folder, a symbolic link (nor
// what it points at), a FIFO, socket or device. False when nothing was
// deleted.
bool DeleteRegularFile(const rtl::UnicodeString& path);
