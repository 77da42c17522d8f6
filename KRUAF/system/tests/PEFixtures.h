// The PE fixtures the build makes, copied into a test's folder, and what
// pefile reads in a file.
#pragma once

#include "testsupport/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace pefixtures {

inline std::vector<unsigned char> ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of pe_oracle.py's answer for the file, empty when it failed.
inline std::vector<std::string> Oracle(const std::filesystem::path& file)
{
    const std::filesystem::path out = file.string() + ".oracle";
    const std::string command = std::string(RINGSIFT_SYSTEM_PYTHON) + " '" RINGSIFT_TEST_DATA "/pe_oracle.py' '"
                              + file.string() + "' '" + out.string() + "'";
    std::vector<std::string> lines;
    if (std::system(command.c_str()) != 0)
        return lines;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::string Hex(const unsigned char* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 15]);
    }
    return text;
}

} // namespace pefixtures
