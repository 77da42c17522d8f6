// Looks of the shell's windows that the visual classes do not carry as
// properties: fonts, the button-face background, text alignment and scroll
// bars of memos, and the program's logo. Kept in one place so the forms
// themselves stay free of toolkit code.
#pragma once

#include "rtl/UString.h"

#include <QPixmap>

namespace vcl {
class TControl;
class TMemo;
class TStaticText;
}

void SetControlFont(vcl::TControl* control, const rtl::UnicodeString& family, int pixelSize, bool bold);
void SetControlBold(vcl::TControl* control);
// Blue and underlined, as a link is shown.
void SetLinkLook(vcl::TControl* control);
// The background of buttons instead of the one of edits.
void SetButtonFaceColor(vcl::TControl* control);
void CentreMemoText(vcl::TMemo* memo);
void AlignStaticTextRight(vcl::TStaticText* text);
void ShowVerticalScrollBar(vcl::TMemo* memo);

// The logo of the About window, drawn at the given size.
QPixmap RingsiftLogo(int size);
