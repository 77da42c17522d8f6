#include "vcl/Screenshot.h"

#include "vcl/Controls.h"

#include <QPixmap>

namespace vcl {

bool SaveControlImage(TControl* control, const rtl::UnicodeString& fileName)
{
    control->Widget()->ensurePolished();
    return control->Widget()->grab().save(ToQString(fileName), "PNG");
}

} // namespace vcl
