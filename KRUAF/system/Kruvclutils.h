// Small helpers around the VCL: the blank-line layout of INI files.
#pragma once

#include "rtl/UString.h"

namespace Nkruaf {

// Lays out the blank lines in front of every section of an existing INI
// file: between minBlankLines and maxBlankLines blank lines above each
// section header, or above the comment lines (first character ';') directly
// over it, which belong to the section. A section at the very top gets none;
// a header not found verbatim is left alone. The file is written back in the
// encoding it was read in (byte-order mark kept), through a temporary file
// that is renamed over it. False, with nothing touched, for a missing file;
// errors reading or writing the file raise.
bool SpaceINISections(const rtl::UnicodeString& fileName, int minBlankLines, int maxBlankLines);

} // namespace Nkruaf
