/*
 * Shows a text as an underlined link on a label and opens it with the desktop's handler. The text
 * is kept as given; Link() derives the address from it at each call and OpenLink() checks that
 * address before passing it on. SingleClick picks which of the two click handlers opens it.
 */
#include "packs/editors/cxHyperLinkEdit.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

namespace editors {

using rtl::UnicodeString;

TcxHyperLinkEdit::TcxHyperLinkEdit(rtl::TComponent* AOwner)
    : TWinControl(AOwner, new QLabel), properties_(std::make_unique<TcxHyperLinkEditProperties>())
{
    As<QLabel>()->setTextFormat(Qt::PlainText);
    SetCursor(vcl::crHandPoint);
}

TcxHyperLinkEdit::~TcxHyperLinkEdit() = default;

UnicodeString TcxHyperLinkEdit::GetText() const { return text_; }

void TcxHyperLinkEdit::SetText(const UnicodeString& value)
{
    text_ = value;
    // Plain text, underlined: the text is shown, never interpreted as markup.
    auto* label = As<QLabel>();
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setText(vcl::ToQString(value));
}

UnicodeString TcxHyperLinkEdit::Link() const
{
    const QString text = vcl::ToQString(text_).trimmed();
    if (text.isEmpty())
        return {};
    return QUrl(text).scheme().isEmpty() ? properties_->Prefix + vcl::FromQString(text) : vcl::FromQString(text);
}

bool TcxHyperLinkEdit::OpenLink()
{
    const QUrl url(vcl::ToQString(Link()));
    const QString scheme = url.scheme().toLower();
    // The finished address is checked, so a Prefix of another scheme is refused as well. An empty
    // text gives an invalid URL and ends here.
    if (!url.isValid() || (scheme != u"http"_qs && scheme != u"https"_qs && scheme != u"mailto"_qs))
        return false;
    return QDesktopServices::openUrl(url);
}

void TcxHyperLinkEdit::Click()
{
    TWinControl::Click();
    if (properties_->SingleClick)
        OpenLink();
}

void TcxHyperLinkEdit::DblClick()
{
    TWinControl::DblClick();
    if (!properties_->SingleClick)
        OpenLink();
}

RTL_PUBLISHED(TcxHyperLinkEdit, "cxHyperLinkEdit")
{
    p.Property("Text", &TcxHyperLinkEdit::Text, &TcxHyperLinkEdit::SetTextValue);
}

} // namespace editors
