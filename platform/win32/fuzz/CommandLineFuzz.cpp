// Any bytes as a command line, and as a list of arguments (UTF-16 units,
// split at NUL) that is quoted into a command line: the split must give the
// arguments back, whatever quotes, backslashes, blanks or tabs they hold.
#include "win32/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace win32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));

    const std::u16string line(units.begin(), std::find(units.begin(), units.end(), u'\0'));
    (void)SplitCommandLine(line);

    std::vector<std::u16string> arguments;
    size_t start = 0;
    for (size_t i = 0; i <= units.size(); ++i) {
        if (i == units.size() || units[i] == u'\0') {
            arguments.push_back(units.substr(start, i - start));
            start = i + 1;
        }
    }
    std::u16string quoted = u"program";
    for (const std::u16string& argument : arguments)
        quoted += u" " + QuoteCommandLineArgument(argument);
    const std::vector<std::u16string> split = SplitCommandLine(quoted);
    if (split.size() != arguments.size() + 1 || split[0] != u"program")
        std::abort();
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (split[i + 1] != arguments[i])
            std::abort();
    }
    return 0;
}
