// Stand-ins for the desktop's programs (xdg-open, xdg-email, dbus-send, an
// editor): a folder put first on the search path, in which each fake
// program records the arguments of every call and ends with a chosen exit
// code. What the program under test starts is then checked as it was given.
#pragma once

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <string>
#include <vector>

namespace testsupport {

class FakePrograms {
public:
    using Call = std::vector<std::string>;

    FakePrograms();

    // Adds (or replaces) a program of that name. `script` runs before the
    // exit (shell text; "$@" holds the arguments).
    void Add(const std::string& name, int exitCode = 0, const std::string& script = {});
    // The calls so far, oldest first, each the arguments without the
    // program's name.
    std::vector<Call> Calls(const std::string& name) const;
    // Waits (a generous bound) until that many calls were made; the calls.
    std::vector<Call> WaitForCalls(const std::string& name, size_t count) const;
    const std::filesystem::path& Folder() const { return folder_.path(); }

private:
    TempFolder folder_{"programs"};
    ScopedEnv path_;
};

} // namespace testsupport
