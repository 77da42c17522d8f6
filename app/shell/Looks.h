// The program's logo, drawn here so the forms themselves stay free of
// toolkit code.
#pragma once

#include <QPixmap>

// The logo of the About window, drawn at the given size.
QPixmap RingsiftLogo(int size);
