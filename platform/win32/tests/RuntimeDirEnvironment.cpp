// The windows the tests publish for other processes go to a runtime folder
// of the run's own.
#include "testsupport/RuntimeFolder.h"

namespace {

[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::RuntimeFolderEnvironment(false));

} // namespace
