// The process's command line and program file, as the system gives them.
// Both are read once; later calls return the same values.
#pragma once

#include "win32/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// The arguments the process was started with, the program's name first, as
// bytes (UTF-8 for file names). An argument cannot hold a NUL.
const std::vector<std::string>& CommandLineArguments();

// The program file's full path; empty when the system does not tell.
const std::string& ProgramPath();

// Splits a command line as Windows does for its programs: the first item
// (the program) ends at a blank or its closing quote, with no escapes; the
// others are split at blanks and tabs outside quotes, where 2n backslashes
// before a quote give n and the quote opens or closes, 2n+1 give n and a
// literal quote, and other backslashes stand for themselves. Inside quotes a
// doubled quote gives a literal one. An empty line gives the program's path.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

// arg between quotes, escaped so that SplitCommandLine (after the first
// item) gives it back unchanged.
std::u16string QuoteCommandLineArgument(std::u16string_view arg);

// SplitCommandLine as one LocalAlloc block of pointers and strings, freed
// with LocalFree; *numArgs takes the count. Null for null numArgs
// (ERROR_INVALID_PARAMETER).
LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);

} // namespace win32
