/*
 * Creates the folder first, since the environment variable takes its path.
 */
#include "testsupport/RegistrySandbox.h"

namespace testsupport {

RegistrySandbox::RegistrySandbox() : folder_("registry"), hives_("RINGSIFT_REGISTRY_DIR", folder_.path().string()) {}

} // namespace testsupport
