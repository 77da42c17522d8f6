// TcxMRUEdit: an edit with a drop-down of the most recently used values and
// an ellipsis button.
//
// A value the user enters (Enter, leaving the edit, or a pick from the
// list) is first offered to Properties()->OnValidate, which may change it
// or refuse it with an error text; a refused value stays in the edit for
// correction and the error text is shown in a message box. Escape brings
// back the last accepted value and then answers the form, as in any edit.
// An accepted value goes to the head of the list, which keeps MaxItemCount
// entries. OnChange fires whenever the text changes, by the user or by code.
#pragma once

#include "vcl/Controls.h"

#include "rtl/StringList.h"
#include "rtl/Variant.h"

#include <memory>

class QComboBox;

namespace editors {

class TcxMRUEdit;

using TcxEditValidateEvent = rtl::Closure<void(rtl::TObject* Sender, rtl::Variant& DisplayValue,
                                                rtl::UnicodeString& ErrorText, bool& Error)>;
using TcxEditButtonClickEvent = rtl::Closure<void(rtl::TObject* Sender, int AButtonIndex)>;

class TcxMRUEditProperties {
public:
    TcxMRUEditProperties();
    // The remembered values, the most recent first.
    rtl::TStrings* LookupItems() const { return items_.get(); }
    int MaxItemCount = 0; // 0: no limit
    bool ShowEllipsis = true;

    TcxEditValidateEvent OnValidate;
    TcxEditButtonClickEvent OnButtonClick;
    rtl::TNotifyEvent OnChange;

private:
    std::unique_ptr<rtl::TStringList> items_;
};

class TcxMRUEdit : public vcl::TWinControl {
    RTL_CLASS(TcxMRUEdit, vcl::TWinControl)
public:
    explicit TcxMRUEdit(rtl::TComponent* AOwner);
    ~TcxMRUEdit() override;

    TcxMRUEditProperties* Properties() const { return properties_.get(); }
    rtl::UnicodeString Text() const { return GetText(); }
    void SetTextValue(const rtl::UnicodeString& value) { SetText(value); }
    // Empty-edit prompt.
    rtl::UnicodeString TextHint() const;
    void SetTextHint(const rtl::UnicodeString& value);

    // Puts the value at the head of the list (moving it there when it is in
    // it already) and drops what lies beyond MaxItemCount.
    void AddItem(const rtl::UnicodeString& value);
    // Validates the text the user changed; true when it was accepted (or
    // nothing was changed). A refused value is told once: the focus moving
    // on asks again without a word.
    bool ValidateEdit();
    // The user confirms the value (Enter, the form's OK): validated as
    // above, but a refused value is checked and told again, unless it was
    // told for this same key or click.
    bool ConfirmEdit();
    // Undoes the user's change.
    void Reset();

    QComboBox* Combo() const;

protected:
    rtl::UnicodeString GetText() const override;
    void SetText(const rtl::UnicodeString& value) override;
    bool KeyDown(uint16_t& Key, vcl::TShiftState Shift) override;
    void DoExit() override;

private:
    void buttonClicked();
    void changed();

    std::unique_ptr<TcxMRUEditProperties> properties_;
    rtl::UnicodeString accepted_; // the last value set by code or accepted
    bool editedByUser_ = false;
    bool validating_ = false;
    bool refused_ = false; // the user's value was refused and not changed since
    bool toldThisPress_ = false; // the refusal was told since the user's last key or click
};

} // namespace editors

RTL_METHOD_TYPEINFO(editors::TcxEditButtonClickEvent, "cxEdit", "Sender", "AButtonIndex")
