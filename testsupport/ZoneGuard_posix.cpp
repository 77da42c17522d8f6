// The C library caches the zone TZ names until it is told to look again;
// the win32 layer reloads it for its own calls, but tests also compare with
// the C library directly.
#include "testsupport/ZoneGuard.h"

#include <time.h>

namespace testsupport {

void ReloadLocalZone()
{
    ::tzset();
}

} // namespace testsupport
