/*
 * Tests the test helpers themselves: a temporary folder disappears even with a read-only part, the
 * leak check reports what stays open, and nested environment changes unwind in order. The cases
 * work with inner scopes, because the results they look at come from destructors.
 */
#include "testsupport/LeakCheck.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include "win32/CodePages.h"
#include "win32/Environment.h"
#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Synch.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

std::optional<std::u16string> Variable(const char16_t* name)
{
    char16_t value[256];
    const win32::DWORD length = win32::GetEnvironmentVariableW(name, value, 256);
    // Zero is also the length of an empty value, so the error code decides whether the variable is
    // absent.
    if (length == 0 && win32::GetLastError() == win32::ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
    return std::u16string(value, length);
}

TEST(TempFolder, IsPrivateAndGoesWithWhatATestMadeReadOnly)
{
    fs::path path;
    {
        const testsupport::TempFolder folder("support");
        path = folder.path();
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        const fs::path locked = folder.Folder("a/locked");
        folder.File("a/locked/file", "text");
        // Without write access to the folder its file cannot be unlinked by an ordinary user,
        // which sends the destructor into its second removal.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        EXPECT_EQ(folder.Wide("a"), win32::PathFromNative(path.string() + "/a"));
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(LeakCheck, FailsTheTestOnADescriptorOrHandleLeftOpen)
{
    std::FILE* file = nullptr;
    // Passes only if the block raises exactly one nonfatal failure containing the given text; the
    // check ends at the inner brace, while the file is still open.
    EXPECT_NONFATAL_FAILURE(
        {
            const testsupport::LeakCheck check;
            file = std::fopen("/dev/null", "r");
        },
        "descriptor leak");
    std::fclose(file);

    win32::HANDLE handle = nullptr;
    EXPECT_NONFATAL_FAILURE(
        {
            const testsupport::LeakCheck check;
            handle = win32::CreateEventW(nullptr, true, false, nullptr); // a handle without a descriptor
        },
        "handle leak");
    win32::CloseHandle(handle);
}

TEST(ScopedEnv, GivesBackTheOldValueOrRemovesTheVariable)
{
    {
        const testsupport::ScopedEnv outer("RINGSIFT_SUPPORT_TEST", "old");
        {
            testsupport::ScopedEnv inner("RINGSIFT_SUPPORT_TEST", nullptr);
            EXPECT_EQ(Variable(u"RINGSIFT_SUPPORT_TEST"), std::nullopt);
            inner.Set(std::string(100, 'x').c_str()); // longer than the first buffer it is read into
            { const testsupport::ScopedEnv innermost("RINGSIFT_SUPPORT_TEST", "short"); }
            EXPECT_EQ(Variable(u"RINGSIFT_SUPPORT_TEST"), std::u16string(100, u'x'));
        }
        EXPECT_EQ(Variable(u"RINGSIFT_SUPPORT_TEST"), u"old");
    }
    EXPECT_EQ(Variable(u"RINGSIFT_SUPPORT_TEST"), std::nullopt);
    // A name holding an equals sign must be refused by the constructor.
    EXPECT_THROW(testsupport::ScopedEnv("A=B", "x"), std::invalid_argument);
}

} // namespace
