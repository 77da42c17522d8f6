// Registry hives in a temporary folder for one scope.
#pragma once

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <filesystem>

namespace testsupport {

// Points every hive at a fresh folder (RINGSIFT_REGISTRY_DIR), so a test
// starts from an empty registry and never touches the user's. The hives are
// reloaded whenever a key is opened, so nothing else needs resetting; the
// old setting comes back and the folder goes when the scope ends.
class RegistrySandbox {
public:
    RegistrySandbox();

    // The folder holding the hive files.
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    TempFolder folder_;
    ScopedEnv hives_;
};

} // namespace testsupport
