// The program's logo, drawn here so the forms themselves stay free of
// drawing code.
#pragma once

namespace vcl {
class TPicture;
}

// Makes the picture the logo of the About window, at the given size.
void PaintRingsiftLogo(vcl::TPicture* Picture, int Size);
