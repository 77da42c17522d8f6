// Points XDG_RUNTIME_DIR at a fresh folder before any test runs, so the
// windows the tests publish for other processes never reach the user's own
// runtime folder. Child processes inherit it.
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class RuntimeDirEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder_.emplace("win32-runtime");
        runtime_.emplace("XDG_RUNTIME_DIR", folder_->path().string());
    }

    void TearDown() override
    {
        runtime_.reset();
        folder_.reset();
    }

private:
    std::optional<testsupport::TempFolder> folder_;
    std::optional<testsupport::ScopedEnv> runtime_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new RuntimeDirEnvironment);

} // namespace
