#include "vcl/Screenshot.h"

#include "vcl/Controls.h"
#include "win32/AtomicFile.h"

#include <QBuffer>
#include <QPixmap>

namespace vcl {

bool SaveControlImage(TControl* control, const rtl::UnicodeString& fileName)
{
    control->Widget()->ensurePolished();
    // Encoded first, then written whole through a temporary renamed over
    // the name: a full disk leaves no empty picture, and a link planted at
    // the name is replaced, not written through.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !control->Widget()->grab().save(&buffer, "PNG"))
        return false;
    return win32::WriteFileAtomically(fileName.c_str(), std::string_view(png.constData(), size_t(png.size())));
}

} // namespace vcl
