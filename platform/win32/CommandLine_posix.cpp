/*
 * Reads both values from /proc/self inside function-local statics, whose initialisation runs once
 * even when several threads ask first.
 */
#include "win32/CommandLine.h"

#include <unistd.h>

#include <climits>
#include <fstream>

namespace win32 {

const std::vector<std::string>& CommandLineArguments()
{
    static const std::vector<std::string> arguments = [] {
        std::vector<std::string> read;
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string argument;
        while (std::getline(in, argument, '\0'))
            read.push_back(argument);
        return read;
    }();
    return arguments;
}

const std::string& ProgramPath()
{
    static const std::string path = [] {
        char buffer[PATH_MAX];
        // readlink writes no NUL, so the string is built from the returned length; a failure (-1)
        // gives the empty path.
        const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return length > 0 ? std::string(buffer, size_t(length)) : std::string();
    }();
    return path;
}

} // namespace win32
