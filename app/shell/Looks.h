// Looks of the shell's windows that the visual classes do not carry as
// properties: text alignment and scroll bars of memos and static texts,
// and the program's logo. Kept in one place so the forms themselves stay
// free of toolkit code.
#pragma once

#include <QPixmap>

namespace vcl {
class TMemo;
class TStaticText;
}

void CentreMemoText(vcl::TMemo* memo);
void AlignStaticTextRight(vcl::TStaticText* text);
void ShowVerticalScrollBar(vcl::TMemo* memo);

// The logo of the About window, drawn at the given size.
QPixmap RingsiftLogo(int size);
