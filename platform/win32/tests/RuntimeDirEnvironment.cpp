// Points XDG_RUNTIME_DIR at a fresh folder before any test runs, so the
// windows the tests publish for other processes never reach the user's own
// runtime folder. Child processes inherit it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class RuntimeDirEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "win32-runtime-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::string dir_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new RuntimeDirEnvironment);

} // namespace
