/*
 * Writes shell scripts into a temporary folder that stands first on PATH and reads back the
 * arguments they were called with. A running script finds its log through $0, as its own path plus
 * ".calls", so Add, the script and Calls share only the folder and the name.
 */
#include "testsupport/FakePrograms.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string searchPath(const fs::path& first)
{
    const char* path = std::getenv("PATH");
    return first.string() + ":" + (path ? path : "/usr/bin:/bin");
}

} // namespace

// folder_ is declared before path_: the folder exists when PATH is built from it, and PATH is
// restored before the folder goes.
FakePrograms::FakePrograms() : path_("PATH", searchPath(folder_.path())) {}

void FakePrograms::Add(const std::string& name, int exitCode, const std::string& script)
{
    // Each call: its arguments NUL-terminated, then a lone \001 argument.
    // Written to a private file and appended whole, so calls never mix.
    const fs::path program = folder_.path() / name;
    std::ofstream(program) << "#!/bin/sh\n"
                           << "call=\"$0.$$.part\"\n"
                           << "printf '%s\\0' \"$@\" > \"$call\"\n"
                           << "printf '\\001\\0' >> \"$call\"\n"
                           << "/bin/cat \"$call\" >> \"$0.calls\" && /bin/rm -f \"$call\"\n"
                           << script << "\n"
                           << "exit " << exitCode << "\n";
    fs::permissions(program, fs::perms::owner_all);
}

std::vector<FakePrograms::Call> FakePrograms::Calls(const std::string& name) const
{
    std::ifstream in(folder_.path() / (name + ".calls"), std::ios::binary);
    std::vector<Call> calls;
    Call current;
    std::string argument;
    // A call with x and y is logged as x, NUL, y, NUL, \001, NUL and comes back as {x, y}. With no
    // log yet, the stream fails at once and the result is empty.
    while (std::getline(in, argument, '\0')) {
        if (argument == "\001") {
            calls.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(argument);
        }
    }
    return calls;
}

std::vector<FakePrograms::Call> FakePrograms::WaitForCalls(const std::string& name, size_t count) const
{
    // After 20 seconds the calls made so far are returned, perhaps fewer than count, so callers
    // must check the size.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<Call> calls = Calls(name);
    while (calls.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        calls = Calls(name);
    }
    return calls;
}

} // namespace testsupport
