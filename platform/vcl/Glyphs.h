// The pictures of small buttons that forms take from their resources
// elsewhere, drawn here in the palette's text colour so that they show on
// any style.
#pragma once

#include <QPixmap>

namespace vcl {

enum class TStandardGlyph {
    Ellipsis, // "...": choose with a dialog
    Refresh,  // a circling arrow: look again
};

// Size by Size pixels, transparent around the drawing.
QPixmap StandardGlyph(TStandardGlyph Glyph, int Size = 16);

} // namespace vcl
