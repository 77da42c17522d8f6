// The standard controls: labels, edits, memos, buttons, check boxes, list
// boxes, group boxes and radio groups.
//
// Event rules kept from the VCL: assigning Text (or Lines) fires OnChange
// as typing does; setting Checked of a check box fires OnClick as a click
// does; setting ItemIndex of a radio group fires OnClick; selecting in a
// list box by code fires nothing, by the user OnClick; a list item's check
// changed by the user fires OnClickCheck.
#pragma once

#include "vcl/Controls.h"

#include "rtl/StringList.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace vcl {

class TImageList;

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TLabel : public TControl {
    RTL_CLASS(TLabel, TControl)
public:
    explicit TLabel(TComponent* AOwner);
    ~TLabel() override;
    using TControl::Caption;
    using TControl::SetCaption;
    bool WordWrap() const;
    void SetWordWrap(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    // The control that gets the focus with the label's accelerator.
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* value);
    // Whether "&x" underlines x; off, the caption shows as it stands.
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);
    // Measures text in the label's font.
    TCanvas* Canvas() const { return canvas_.get(); }

protected:
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;

    void Notification(TComponent* AComponent, rtl::TOperation Operation) override;

private:
    // Kept here: the widget shows it with the accelerator underlined.
    UnicodeString caption_;
    TAlignment alignment_ = taLeftJustify;
    TWinControl* focusControl_ = nullptr;
    bool showAccelChar_ = true;
    std::unique_ptr<TCanvas> canvas_;
};

class TStaticText : public TWinControl {
    RTL_CLASS(TStaticText, TWinControl)
public:
    explicit TStaticText(TComponent* AOwner);
    TAlignment Alignment() const;
    void SetAlignment(TAlignment value);

protected:
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;

private:
    // Kept here: the widget shows it with the accelerator underlined.
    UnicodeString caption_;
};

class TCustomEdit : public TWinControl {
    RTL_CLASS(TCustomEdit, TWinControl)
public:
    UnicodeString Text() const { return GetText(); }
    void SetTextValue(const UnicodeString& value) { SetText(value); }
    virtual bool ReadOnly() const = 0;
    virtual void SetReadOnly(bool value) = 0;
    virtual void SelectAll() = 0;
    virtual void Clear() { SetText(UnicodeString()); }

    TNotifyEvent OnChange;

protected:
    using TWinControl::TWinControl;
    virtual void Change();
};

class TEdit : public TCustomEdit {
    RTL_CLASS(TEdit, TCustomEdit)
public:
    explicit TEdit(TComponent* AOwner);
    bool ReadOnly() const override;
    void SetReadOnly(bool value) override;
    void SelectAll() override;
    int MaxLength() const;
    void SetMaxLength(int value);
    // Typing and assigned text are kept in this case.
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase value);
    // Grey text shown while the edit is empty.
    UnicodeString TextHint() const;
    void SetTextHint(const UnicodeString& value);
    char16_t PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char16_t value);

protected:
    explicit TEdit(TComponent* AOwner, QWidget* widget, QLineEdit* line);
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;
    QLineEdit* Line() const { return line_; }

private:
    QLineEdit* line_;
    TEditCharCase charCase_ = ecNormal;
    char16_t passwordChar_ = 0;
};

// The caption above an edit.
class TBoundLabel : public rtl::TPersistent {
    RTL_CLASS(TBoundLabel, rtl::TPersistent)
public:
    explicit TBoundLabel(QLabel* label) : label_(label) {}
    UnicodeString Caption() const { return FromQString(label_->text()); }
    void SetCaption(const UnicodeString& value) { label_->setText(ToQString(value)); }

private:
    QLabel* label_;
};

class TLabeledEdit : public TEdit {
    RTL_CLASS(TLabeledEdit, TEdit)
public:
    explicit TLabeledEdit(TComponent* AOwner);
    ~TLabeledEdit() override;
    TBoundLabel* EditLabel() const { return editLabel_.get(); }
    void SetEditLabel(TBoundLabel* value) { editLabel_->SetCaption(value ? value->Caption() : UnicodeString()); }

private:
    explicit TLabeledEdit(TComponent* AOwner, QWidget* box);
    std::unique_ptr<TBoundLabel> editLabel_;
};

class TMemo : public TCustomEdit {
    RTL_CLASS(TMemo, TCustomEdit)
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    // The memo's text as lines; writing them changes the memo.
    rtl::TStrings* Lines() const { return lines_.get(); }
    void SetLines(rtl::TStrings* value);
    bool ReadOnly() const override;
    void SetReadOnly(bool value) override;
    void SelectAll() override;
    bool WordWrap() const;
    void SetWordWrap(bool value);
    // Of every line.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment value);
    // The scroll bars shown, needed or not; none at first.
    TScrollStyle ScrollBars() const;
    void SetScrollBars(TScrollStyle value);

protected:
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;

private:
    std::unique_ptr<rtl::TStrings> lines_;
};

class TButton : public TWinControl {
    RTL_CLASS(TButton, TWinControl)
public:
    explicit TButton(TComponent* AOwner);
    // Clicking sets the form's ModalResult to this (when not mrNone).
    TModalResult ModalResult = mrNone;
    bool Default() const;
    void SetDefault(bool value);
    // Escape on the form clicks it.
    bool Cancel = false;
    void Click() override;
    // BM_CLICK clicks an enabled button.
    void Dispatch(rtl::TMessage& Message) override;

protected:
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;
};

class TSpeedButton : public TControl {
    RTL_CLASS(TSpeedButton, TControl)
public:
    explicit TSpeedButton(TComponent* AOwner);
    // The picture on the button.
    QPixmap Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& value);
    // Buttons of one GroupIndex (> 0) stay down one at a time.
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    bool Down() const;
    void SetDown(bool value);
    bool AllowAllUp = false;
    bool Flat() const;
    void SetFlat(bool value);
    TModalResult ModalResult = mrNone;
    void Click() override;

protected:
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;

private:
    QPixmap glyph_;
    int groupIndex_ = 0;
};

class TCheckBox : public TWinControl {
    RTL_CLASS(TCheckBox, TWinControl)
public:
    explicit TCheckBox(TComponent* AOwner);
    bool Checked() const;
    // Fires OnClick when the state changes.
    void SetChecked(bool value);
    TCheckBoxState State() const;
    void SetState(TCheckBoxState value);
    bool AllowGrayed() const;
    void SetAllowGrayed(bool value);

protected:
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;
    void ActionChanged(TBasicAction* Action) override;
};

class TCustomListBox : public TWinControl {
    RTL_CLASS(TCustomListBox, TWinControl)
public:
    ~TCustomListBox() override;
    rtl::TStrings* Items() const { return items_.get(); }
    void SetItems(rtl::TStrings* value);
    int ItemIndex() const;
    void SetItemIndex(int value);
    int Count() const { return items_->Count(); }
    // Keeps the items in order; adding puts each in its place.
    bool Sorted() const;
    void SetSorted(bool value);
    bool MultiSelect() const;
    void SetMultiSelect(bool value);
    bool Selected(int Index) const;
    void SetSelected(int Index, bool value);
    int SelCount() const;
    void Clear() { items_->Clear(); }

protected:
    TCustomListBox(TComponent* AOwner, QListWidget* list);
    QListWidget* List() const { return As<QListWidget>(); }
    // Item changes made by code, which must not look like the user's.
    struct CodeChange {
        explicit CodeChange(TCustomListBox* box) : box_(box) { ++box_->codeChanges_; }
        ~CodeChange() { --box_->codeChanges_; }
        TCustomListBox* box_;
    };
    bool ChangedByCode() const { return codeChanges_ > 0; }
    virtual void PrepareItem(QListWidgetItem*) {}

private:
    friend class ListBoxStrings;
    std::unique_ptr<rtl::TStrings> items_;
    int codeChanges_ = 0;
};

class TListBox : public TCustomListBox {
    RTL_CLASS(TListBox, TCustomListBox)
public:
    explicit TListBox(TComponent* AOwner);
};

class TCheckListBox : public TCustomListBox {
    RTL_CLASS(TCheckListBox, TCustomListBox)
public:
    explicit TCheckListBox(TComponent* AOwner);
    bool Checked(int Index) const;
    // Fires nothing; only the user's checks fire OnClickCheck.
    void SetChecked(int Index, bool value);
    bool ItemEnabled(int Index) const;
    void SetItemEnabled(int Index, bool value);
    void CheckAll(bool value);

    TNotifyEvent OnClickCheck;

protected:
    void PrepareItem(QListWidgetItem* item) override;
};

// A frame with a caption around the controls placed on it.
class TGroupBox : public TWinControl {
    RTL_CLASS(TGroupBox, TWinControl)
public:
    explicit TGroupBox(TComponent* AOwner);

protected:
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;
};

// A group box of radio buttons, one per item; ItemIndex is the one checked.
class TRadioGroup : public TWinControl {
    RTL_CLASS(TRadioGroup, TWinControl)
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;
    rtl::TStrings* Items() const { return items_.get(); }
    void SetItems(rtl::TStrings* value);
    int ItemIndex() const { return itemIndex_; }
    // Fires OnClick when it changes.
    void SetItemIndex(int value);
    int Columns() const { return columns_; }
    void SetColumns(int value);

protected:
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;

private:
    friend class RadioGroupStrings;
    void rebuild();

    std::unique_ptr<rtl::TStringList> items_;
    int itemIndex_ = -1;
    int columns_ = 1;
};

} // namespace vcl

RTL_ENUM_TYPEINFO(vcl::TEditCharCase, "StdCtrls", ecNormal, ecUpperCase, ecLowerCase)
RTL_ENUM_TYPEINFO(vcl::TCheckBoxState, "StdCtrls", cbUnchecked, cbChecked, cbGrayed)
RTL_ENUM_TYPEINFO(vcl::TAlignment, "Classes", taLeftJustify, taRightJustify, taCenter)
RTL_ENUM_TYPEINFO(vcl::TScrollStyle, "StdCtrls", ssNone, ssHorizontal, ssVertical, ssBoth)
