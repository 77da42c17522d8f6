// TcxHyperLinkEdit: a text shown as a link; a click (or a double click
// without SingleClick) opens it with the desktop's handler. A text without
// a scheme gets Prefix in front of it. Only web and mail links are opened.
#pragma once

#include "vcl/Controls.h"

class QLabel;

namespace editors {

class TcxHyperLinkEditProperties {
public:
    rtl::UnicodeString Prefix = u"http://";
    bool SingleClick = false;
    bool ReadOnly = true;
};

class TcxHyperLinkEdit : public vcl::TWinControl {
    RTL_CLASS(TcxHyperLinkEdit, vcl::TWinControl)
public:
    explicit TcxHyperLinkEdit(rtl::TComponent* AOwner);
    ~TcxHyperLinkEdit() override;

    TcxHyperLinkEditProperties* Properties() const { return properties_.get(); }
    rtl::UnicodeString Text() const { return GetText(); }
    void SetTextValue(const rtl::UnicodeString& value) { SetText(value); }

    // The address a click opens: the text, with Prefix when it has no scheme.
    rtl::UnicodeString Link() const;
    // Opens Link(); false when it is no web or mail link, or nothing opened it.
    bool OpenLink();

protected:
    rtl::UnicodeString GetText() const override;
    void SetText(const rtl::UnicodeString& value) override;
    void Click() override;
    void DblClick() override;

private:
    std::unique_ptr<TcxHyperLinkEditProperties> properties_;
    rtl::UnicodeString text_;
};

} // namespace editors
