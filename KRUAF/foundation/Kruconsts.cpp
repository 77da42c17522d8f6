#include "foundation/Kruconsts.h"

#include "rtl/FormatSettings.h"

namespace Nkruaf {

// The global settings are built before other files' static objects.
const rtl::UnicodeString cDateSeparator = rtl::UnicodeString(rtl::FormatSettings.DateSeparator);
const rtl::UnicodeString cTimeSeparator = rtl::UnicodeString(rtl::FormatSettings.TimeSeparator);
const rtl::UnicodeString cDateTimeFormat =
    rtl::FormatSettings.ShortDateFormat + u"_" + rtl::FormatSettings.LongTimeFormat;

} // namespace Nkruaf
