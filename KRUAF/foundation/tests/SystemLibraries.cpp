// Maps the Windows system-library names to the stand-ins the build made,
// as the program does at start, for every test of this binary.
#include "win32/Modules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SystemLibraries : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (const char* name :
             {"kernel32", "psapi", "credui", "ws2_32", "icmp", "iphlpapi", "advapi32", "shlwapi", "shell32", "user32"})
            win32::SetModulePath(std::u16string(name, name + std::char_traits<char>::length(name)),
                                 std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/lib" + name + ".so");
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new SystemLibraries);

} // namespace
