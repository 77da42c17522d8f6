// What the logon tests share: the stand-in security libraries, a scripted
// account database and a private PAM service.
#pragma once

#include "testsupport/TempFolder.h"
#include "win32/Environment.h"
#include "win32/Modules.h"
#include "win32/Tokens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace logontest {

class StandInSecurityLibraries : public ::testing::Environment {
public:
    // Runs before the first test and maps each module name to a library in one folder, for example
    // advapi32 to libadvapi32.so.
    void SetUp() override
    {
        for (const char* name : {"advapi32", "credui"})
            win32::SetModulePath(std::u16string(name, name + std::char_traits<char>::length(name)),
                                 std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/lib" + name + ".so");
    }
};
// Registered during static initialisation, before the tests run; being inline, it registers once
// even when several files include this header. The test framework owns and deletes the object.
inline const auto* const standIns = ::testing::AddGlobalTestEnvironment(new StandInSecurityLibraries);

inline std::u16string UserName()
{
    char16_t name[600];
    win32::DWORD size = 600;
    if (!win32::GetUserNameW(name, &size))
        return {};
    // The returned size counts the terminator: "ann" gives 4, of which 3 are kept.
    return std::u16string(name, size - 1);
}

inline std::u16string ComputerName()
{
    char16_t name[256];
    win32::DWORD size = 256;
    win32::GetComputerNameW(name, &size);
    // Here the size leaves out the terminator, so nothing is subtracted.
    return std::u16string(name, size);
}

// A scripted group database: the process runs as `self`; `ann` is a sudo
// member, `bob` a plain user.
class TestAccounts : public win32::AccountDatabase {
public:
    // Registers this object itself, so it must outlive the lookups of the code under test. Use one
    // at a time, since the destructor unregisters whichever is current.
    explicit TestAccounts(win32::AccountFacts self) : self(std::move(self)) { win32::SetAccountDatabase(this); }
    ~TestAccounts() override { win32::SetAccountDatabase(nullptr); }

    std::optional<win32::AccountFacts> byName(std::string_view name) override
    {
        auto found = accounts.find(std::string(name));
        if (found == accounts.end())
            return std::nullopt;
        return found->second;
    }
    std::optional<win32::AccountFacts> byUid(uint32_t) override { return self; }
    std::optional<uint32_t> groupByName(std::string_view name) override
    {
        // A group exists only through an account that lists it: "sudo" gives 27 because of ann.
        for (const auto& [_, account] : accounts)
            for (const auto& [gid, group] : account.groups)
                if (group == name)
                    return gid;
        return std::nullopt;
    }

    win32::AccountFacts self;
    std::map<std::string, win32::AccountFacts> accounts {
        {"ann", {"ann", 1000, 1000, {{1000, "ann"}, {27, "sudo"}}}},
        {"bob", {"bob", 1001, 1001, {{1001, "bob"}}}},
        {"root", {"root", 0, 0, {{0, "root"}}}},
    };
};

inline const win32::AccountFacts kRoot {"root", 0, 0, {{0, "root"}}};
inline const win32::AccountFacts kSudoMember {"ann", 1000, 1000, {{1000, "ann"}, {27, "sudo"}}};
inline const win32::AccountFacts kPlainUser {"bob", 1001, 1001, {{1001, "bob"}}};

// A private PAM service whose only check is the password "s3cret".
class TestPam {
public:
    TestPam()
    {
        // pam_exec passes the password to the script's standard input, and the script's exit
        // status decides. The null bytes are dropped so that a terminator after the password does
        // not spoil the comparison.
        const auto script = folder.File("check", "#!/bin/sh\n[ \"$(head -c 300 | tr -d '\\000')\" = s3cret ]\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        folder.File("ringsift", "auth required pam_exec.so expose_authtok quiet " + script.string() +
                                    "\naccount required pam_permit.so\n");
        win32::SetPamConfigFolder(folder.path().string());
    }
    // Runs before the folder member is destroyed, so the setting is withdrawn while the files
    // still exist.
    ~TestPam() { win32::SetPamConfigFolder({}); }

private:
    testsupport::TempFolder folder {"pam"};
};

} // namespace logontest
