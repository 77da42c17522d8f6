// Any bytes as a console program's output: every line comes without its
// line end, and the lines with their ends make up the bytes again.
#include "system/Kruconsoleredirect.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Collector {
    void Line(Nkruaf::TKRUConsoleRedirect*, const rtl::AnsiString& line)
    {
        const std::string text(line.c_str(), size_t(line.Length()));
        if (text.find_first_of("\r\n") != std::string::npos)
            std::abort();
        lines += text;
    }
    std::string lines;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Collector collector;
    Nkruaf::TKRUConsoleRedirect redirect;
    redirect.OnLine = Nkruaf::TKRUConsoleLineEvent::Bind<&Collector::Line>(&collector);
    redirect.ProcessReadData(rtl::AnsiString(bytes.data(), int(bytes.size())));
    std::string withoutEnds;
    for (char c : bytes) {
        if (c != '\r' && c != '\n')
            withoutEnds += c;
    }
    if (collector.lines != withoutEnds)
        std::abort();
    return 0;
}
