// For the fuzz targets that start Qt, each including this once: fontconfig
// keeps a cache Qt never frees, nothing of ours, which the leak check must
// not take for a finding.
#pragma once

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
