// Environment variables of the running process and the persistent ones of
// the current user and of the machine. The persistent variables live in this
// system's registry hives (HKCU\Environment and the machine's Session
// Manager key), not in the Linux session: programs started later see them
// only through these functions.
#pragma once

#include "rtl/StringList.h"
#include "rtl/UString.h"

namespace Nkruaf {

enum TKRUEnvironmentType { etSystem = 0, etUser = 1, etProcess = 2 };

enum TKRUModifyEnvironmentVariable {
    mevAdd = 0,     // add an item to a ';'-separated list unless it is there
    mevRemove = 1,  // remove an item from such a list
    mevReplace = 2, // replace the whole value
};

extern const rtl::UnicodeString cSystemEnvironmentKey; // under HKEY_LOCAL_MACHINE
extern const rtl::UnicodeString cUserEnvironmentKey;   // under HKEY_CURRENT_USER

// The value of a process variable; throws EKRUEnvironmentException ("not
// found") when it is missing or empty.
rtl::UnicodeString GetProcessEnvironmentVariable(const rtl::UnicodeString& name);
// True when the process variable exists with a value that is not empty.
bool ProcessEnvironmentVariableExists(const rtl::UnicodeString& name);
// The text with every %NAME% of a process variable replaced by its value.
rtl::UnicodeString ExpandProcessEnvironmentVariable(const rtl::UnicodeString& text);
bool SetProcessEnvironmentVariable(const rtl::UnicodeString& name, const rtl::UnicodeString& value);

// Adds to, removes from or replaces a persistent variable (etProcess: false,
// nothing changes). A name enclosed in '%' names the value between them,
// stored expandable; a plain value of that name is converted first. Lists
// are split at ';' with empty items dropped; an item is found with case
// heeded. Only machine-wide changes are announced (WM_SETTINGCHANGE to this
// process's top-level windows). False when the key cannot be opened.
// Throws EKRUEnvironmentException for an empty name, an empty value to add,
// a name with one '%' only, and a plain name for an expandable value.
bool ModifyEnvironmentVariable(TKRUEnvironmentType type, const rtl::UnicodeString& name,
                               const rtl::UnicodeString& value, TKRUModifyEnvironmentVariable mode);

// Deletes a persistent variable named exactly name (true when it was
// deleted), or empties a process variable.
bool DeleteEnvironmentVariable(TKRUEnvironmentType type, const rtl::UnicodeString& name);

// Clears the list and fills it with name=value lines of the scope (values
// with empty text give none; expandable values stay unexpanded). The
// process's entries whose name starts with '=' are left out. A null list
// does nothing.
void GetEnvironmentVariables(TKRUEnvironmentType type, rtl::TStrings* list);

} // namespace Nkruaf
