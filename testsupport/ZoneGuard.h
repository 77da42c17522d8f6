// The process's time zone switched for one scope.
#pragma once

#include "testsupport/ScopedEnv.h"

namespace testsupport {

// Sets TZ (null: removes it) and makes the C library load the zone, both
// now and when the scope ends and the old zone comes back.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone);
    ~ZoneGuard();

    // Switches to another zone within the scope.
    void Set(const char* zone);

private:
    ScopedEnv tz_;
};

// Makes the C library read TZ again.
void ReloadLocalZone();

} // namespace testsupport
