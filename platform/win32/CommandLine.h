// The process's command line and program file, as the system gives them.
// Both are read once; later calls return the same values.
#pragma once

#include <string>
#include <vector>

namespace win32 {

// The arguments the process was started with, the program's name first, as
// bytes (UTF-8 for file names). An argument cannot hold a NUL.
const std::vector<std::string>& CommandLineArguments();

// The program file's full path; empty when the system does not tell.
const std::string& ProgramPath();

} // namespace win32
