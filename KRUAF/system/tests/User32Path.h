// Points "User32.dll" at a library for the tests.
#pragma once

#include "win32/Modules.h"

#include <string>

class User32Path {
public:
    explicit User32Path(const std::string& path) { win32::SetModulePath(u"user32", path); }
    ~User32Path() { win32::SetModulePath(u"user32", ""); }
};

inline const std::string realUser32 = std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/libuser32.so";
