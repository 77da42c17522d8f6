#include "foundation/Kruconsts.h"

#include "rtl/FormatSettings.h"

namespace Nkruaf {

namespace {
// The global settings may not be built yet while modules initialise, so the
// user's settings are read afresh.
const rtl::TFormatSettings startupSettings = rtl::TFormatSettings::Create();
} // namespace

const rtl::UnicodeString cDateSeparator = rtl::UnicodeString(startupSettings.DateSeparator);
const rtl::UnicodeString cTimeSeparator = rtl::UnicodeString(startupSettings.TimeSeparator);
const rtl::UnicodeString cDateTimeFormat =
    startupSettings.ShortDateFormat + u"_" + startupSettings.LongTimeFormat;

} // namespace Nkruaf
