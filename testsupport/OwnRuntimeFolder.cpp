// Linked into a test program: the windows its tests publish for other
// processes go to a runtime folder of the process's own, so tests running
// side by side never find each other's windows.
#include "testsupport/RuntimeFolder.h"

namespace {

[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::RuntimeFolderEnvironment(false));

} // namespace
