#include "testsupport/ZoneGuard.h"

namespace testsupport {

ZoneGuard::ZoneGuard(const char* zone) : tz_("TZ", zone)
{
    ReloadLocalZone();
}

ZoneGuard::~ZoneGuard()
{
    // tz_ restores TZ only after this body, so restore it here first.
    tz_.Restore();
    ReloadLocalZone();
}

void ZoneGuard::Set(const char* zone)
{
    tz_.Set(zone);
    ReloadLocalZone();
}

} // namespace testsupport
