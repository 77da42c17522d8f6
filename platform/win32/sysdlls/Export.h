// An entry point of a stand-in system library: exported under its plain
// (unmangled) Windows name, the way GetProcAddress looks it up.
#pragma once

#define SYSDLL_EXPORT extern "C" __attribute__((visibility("default")))
