// A private runtime folder for a whole test run.
#pragma once

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

namespace testsupport {

// Points XDG_RUNTIME_DIR at a fresh folder before any test runs, so what the
// tests publish for other processes never reaches the user's own runtime
// folder; child processes inherit it. With startWindowReceiver, it also
// publishes a window once, so the process's window receiver, which lives as
// long as the process, is made here rather than inside the first test that
// shows a window (where the test's leak check would count its socket).
//
//   [[maybe_unused]] auto* const environment =
//       ::testing::AddGlobalTestEnvironment(new testsupport::RuntimeFolderEnvironment(true));
class RuntimeFolderEnvironment : public ::testing::Environment {
public:
    explicit RuntimeFolderEnvironment(bool startWindowReceiver) : startWindowReceiver_(startWindowReceiver) {}

    void SetUp() override;
    void TearDown() override;

private:
    const bool startWindowReceiver_;
    std::optional<TempFolder> folder_;
    std::optional<ScopedEnv> runtime_;
};

} // namespace testsupport
