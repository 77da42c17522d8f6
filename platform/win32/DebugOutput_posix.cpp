/*
 * Carries debug texts from both OutputDebugString forms to one process-wide channel and answers
 * whether a tracer is attached. Narrow text is widened first, so a sink sees UTF-16 only; write
 * then picks the sink, stderr or nothing. One mutex guards the sink and the stderr choice, and it
 * stays locked while a text is put out.
 */
#include "win32/DebugOutput.h"

#include "win32/CodePages.h"
#include "win32/CommandLine.h"

#include <cctype>
#include <csignal>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

namespace {

struct DebugChannel
{
    std::mutex m;
    DebugOutputSink sink;
    // Empty means undecided; once it holds a value, the environment and the command line are not
    // looked at again.
    std::optional<bool> toStderr; // decided on first use unless set
};

DebugChannel& channel()
{
    static auto* c = new DebugChannel; // usable from other objects' destructors
    return *c;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter because toupper is undefined for negative values other than EOF, which a
    // signed char can hold.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool startedForDebugView()
{
    // Empty or "0" does not forbid the output; it only leaves the decision to the command line,
    // read from item 1 to skip the program's name.
    const char* variable = std::getenv("RINGSIFT_DEBUGVIEW");
    if (variable && *variable && std::string_view(variable) != "0")
        return true;
    const std::vector<std::string>& arguments = CommandLineArguments();
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() > 1 && (argument[0] == '-' || argument[0] == '/') &&
            equalsNoCase(std::string_view(argument).substr(1), "DEBUGVIEW"))
            return true;
    }
    return false;
}

std::string toUtf8(std::u16string_view text)
{
    // A zero length is an error for WideCharToMultiByte, so empty text never reaches it. The first
    // call below measures, the second converts.
    if (text.empty())
        return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

void write(std::u16string_view text)
{
    auto& c = channel();
    std::lock_guard lock(c.m);
    if (c.sink) {
        // Called with the lock held, which keeps calls one at a time; a sink must not use this
        // channel itself, as the mutex is not recursive.
        c.sink(text);
        return;
    }
    if (!c.toStderr)
        c.toStderr = startedForDebugView();
    if (!*c.toStderr)
        return;
    std::string line = toUtf8(text);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

void OutputDebugStringW(LPCWSTR text)
{
    write(text ? std::u16string_view(text) : std::u16string_view());
}

void OutputDebugStringA(LPCSTR text)
{
    if (!text || !*text) {
        write({});
        return;
    }
    // Length -1 makes the size count the NUL, so "ab" gives 3 and is cut back to 2 after the
    // conversion.
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::u16string wide(static_cast<size_t>(size), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
    wide.resize(wide.size() - 1); // the terminating NUL
    write(wide);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    auto& c = channel();
    std::lock_guard lock(c.m);
    // After the swap the parameter holds the previous sink. The lock also means that no other
    // thread is still inside it.
    std::swap(c.sink, sink);
    return sink;
}

void EnableDebugOutputToStderr(bool enable)
{
    auto& c = channel();
    std::lock_guard lock(c.m);
    c.toStderr = enable;
}

BOOL IsDebuggerPresent()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    return FALSE;
}

void DebugBreak()
{
    std::raise(SIGTRAP);
}

} // namespace win32
