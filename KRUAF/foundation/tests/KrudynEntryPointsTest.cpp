// Which entry points each system-library wrapper resolves from the
// stand-in libraries today. A library that starts to export a name shows up
// here, and a member left null while its library exports it fails.
#include "foundation/Krudynadvapi32.h"
#include "foundation/Krudyncredui.h"
#include "foundation/Krudynicmp.h"
#include "foundation/Krudyniphlpapi.h"
#include "foundation/Krudynkernel32.h"
#include "foundation/Krudynpsapi.h"
#include "foundation/Krudynshell32.h"
#include "foundation/Krudynshlwapi.h"
#include "foundation/Krudynuser32.h"
#include "foundation/Krudynws2_32.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Nkruaf;

namespace {

// One row per wrapper: a label for failure messages, a factory and the names that should resolve.
// The factory delays construction until the test runs, so building this table loads no library.
struct WrapperCase {
    const char* wrapper;
    std::function<std::unique_ptr<TKRUDLLLoader>()> make;
    // Must follow the order in which ListEntryPoints returns the names, since the lists are
    // compared element by element. Names left out here are expected to be null.
    std::vector<std::string> resolved;
};

// Returning the base type lets every wrapper share one factory signature. The object is later
// deleted through that base pointer, which requires a virtual destructor in TKRUDLLLoader.
template <class Wrapper>
std::unique_ptr<TKRUDLLLoader> Make()
{
    return std::make_unique<Wrapper>();
}

// Several ICMP names appear for both TKRUIphlpapi and TKRUIcmp, because each of the two libraries
// exports them.
const WrapperCase cases[] = {
    {"TKRUKernel32", Make<TKRUKernel32>,
     {"GetFileAttributesW", "CreateDirectoryW", "MoveFileW", "WaitForDebugEvent", "ContinueDebugEvent",
      "DebugActiveProcess", "DebugActiveProcessStop", "GetComputerNameW", "SetDllDirectoryW"}},
    {"TKRUUser32", Make<TKRUUser32>,
     {"MessageBoxTimeoutW", "EnumWindows", "EnumChildWindows", "EnumThreadWindows"}},
    {"TKRUAdvapi32", Make<TKRUAdvapi32>,
     {"GetUserNameW", "LookupAccountNameW", "ConvertSidToStringSidW", "ConvertStringSidToSidW", "LogonUserW",
      "LookupPrivilegeValueW", "AdjustTokenPrivileges"}},
    {"TKRUShlwapi", Make<TKRUShlwapi>,
     {"PathUnExpandEnvStringsW", "PathMatchSpecW", "StrRetToBufW"}},
    {"TKRUIphlpapi", Make<TKRUIphlpapi>,
     {"GetAdaptersInfo", "IcmpCreateFile", "Icmp6CreateFile", "IcmpCloseHandle", "IcmpSendEcho", "IcmpSendEcho2",
      "IcmpSendEcho2Ex", "Icmp6SendEcho2", "IcmpParseReplies", "Icmp6ParseReplies", "GetIpErrorString"}},
    {"TKRUWs2_32", Make<TKRUWs2_32>,
     {"GetAddrInfoW", "FreeAddrInfoW", "WSAAddressToStringW", "WSAGetLastError"}},
    {"TKRUCredUI", Make<TKRUCredUI>, {"CredUIParseUserNameW", "CredUIPromptForCredentialsW"}},
    {"TKRUPsapi", Make<TKRUPsapi>,
     {"GetMappedFileNameW"}},
    {"TKRUIcmp", Make<TKRUIcmp>,
     {"IcmpCreateFile", "IcmpCloseHandle", "IcmpSendEcho", "IcmpSendEcho2", "IcmpParseReplies"}},
    {"TKRUShell32Ex", Make<TKRUShell32Ex>,
     {"SHGetFolderPathW", "SHGetFolderLocation", "SHGetPathFromIDListW"}},
};

} // namespace

TEST(SystemWrapperEntryPoints, ResolvedToday)
{
    for (const WrapperCase& c : cases) {
        SCOPED_TRACE(c.wrapper);
        const std::unique_ptr<TKRUDLLLoader> loader = c.make();
        // Stops here if loading failed, since the mismatches that follow would only hide that
        // cause.
        ASSERT_TRUE(loader->GetIsLoaded());
        const TKRUEntryPoints entryPoints = loader->ListEntryPoints();
        ASSERT_FALSE(entryPoints.empty());
        std::vector<std::string> resolved;
        for (const TKRUEntryPoint& entryPoint : entryPoints) {
            // Looks the name up again and compares it with the stored address. Both are null for a
            // name the library lacks; a difference means the member was left unset or bound to
            // another function.
            EXPECT_EQ(entryPoint.Address, loader->LoadFunction(entryPoint.Name)) << entryPoint.Name;
            if (entryPoint.Address)
                resolved.push_back(entryPoint.Name);
        }
        // Fails in both directions. If GetModuleFileNameExW began to resolve from Psapi, two names
        // would stand against the one in its row; a lost export would leave the list too short.
        EXPECT_EQ(resolved, c.resolved);
    }
}
