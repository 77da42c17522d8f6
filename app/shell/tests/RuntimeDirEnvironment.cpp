// The windows the tests publish for other processes go to a runtime folder
// of the run's own, and the process's window receiver starts before the
// first test.
#include "testsupport/RuntimeFolder.h"

namespace {

[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::RuntimeFolderEnvironment(true));

} // namespace
