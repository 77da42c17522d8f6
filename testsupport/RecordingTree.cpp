/*
 * Creates the temporary folder first, because the builder's root lies inside it.
 */
#include "testsupport/RecordingTree.h"

namespace testsupport {

RecordingTree::RecordingTree(std::string_view stem) : folder_(stem), builder_(folder_.path("rec"), false) {}

} // namespace testsupport
