// Status bars, progress bars, track bars and spin edits.
#pragma once

#include "vcl/Controls.h"

#include <QLabel>
#include <QPointer>

#include <memory>
#include <vector>

namespace vcl {

class TStatusBar;

// One field of a status bar.
class TStatusPanel : public TObject {
    RTL_CLASS(TStatusPanel, TObject)
public:
    // The text is held by the label alone, so a panel is of no use once its label is gone.
    UnicodeString Text() const { return FromQString(label_->text()); }
    void SetText(const UnicodeString& value) { label_->setText(ToQString(value)); }
    int Width() const { return width_; }
    void SetWidth(int value);

private:
    friend class TStatusPanels;
    friend class TStatusBar;
    // Private, so that a panel comes from TStatusPanels::Add, which gives it a label on the bar.
    explicit TStatusPanel(QLabel* label) : label_(label) {}
    // Not owned by the panel: the label is a child of the bar's widget, and TStatusPanels::Clear
    // deletes it earlier.
    QLabel* label_;
    // The width asked for. The last panel may be drawn wider, but this value stays as set.
    int width_ = 50;
};

// The panels of one bar, from left to right in the order added. A pointer from Add or Items stays
// good while more panels are added, since the vector moves only the owning pointers; Clear ends
// it.
class TStatusPanels {
public:
    explicit TStatusPanels(TStatusBar* bar) : bar_(bar) {}
    ~TStatusPanels();
    TStatusPanel* Add();
    int Count() const { return int(panels_.size()); }
    // EListError outside 0..Count-1.
    TStatusPanel* Items(int Index) const;
    void Clear();

private:
    TStatusBar* bar_;
    std::vector<std::unique_ptr<TStatusPanel>> panels_;
};

// Aligned to the bottom; shows its panels, or SimpleText when SimplePanel.
class TStatusBar : public TWinControl {
    RTL_CLASS(TStatusBar, TWinControl)
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;
    TStatusPanels* Panels() const { return panels_.get(); }
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool value);
    UnicodeString SimpleText() const { return FromQString(simple_->text()); }
    void SetSimpleText(const UnicodeString& value) { simple_->setText(ToQString(value)); }

protected:
    void Resize() override;

private:
    friend class TStatusPanels;
    friend class TStatusPanel;
    void layoutPanels();
    std::unique_ptr<TStatusPanels> panels_;
    // Exists in both modes, so SimpleText can be set while the panels are showing.
    QLabel* simple_;
    bool simplePanel_ = false;
};

// Moved by the program alone, and it has no change event. A Position outside Min..Max is brought
// to the nearer end.
class TProgressBar : public TWinControl {
    RTL_CLASS(TProgressBar, TWinControl)
public:
    explicit TProgressBar(TComponent* AOwner);
    int Min() const;
    void SetMin(int value);
    int Max() const;
    void SetMax(int value);
    int Position() const;
    void SetPosition(int value);
    // A negative Step makes StepIt go backwards, down to Min.
    int Step = 10;
    // Stops at the end of the range: with Max 100, a step of 10 from 95 gives 100.
    void StepIt() { SetPosition(Position() + Step); }
};

// OnChange fires when Position changes, by code or by the user.
class TTrackBar : public TWinControl {
    RTL_CLASS(TTrackBar, TWinControl)
public:
    explicit TTrackBar(TComponent* AOwner);
    int Min() const;
    void SetMin(int value);
    int Max() const;
    void SetMax(int value);
    int Position() const;
    void SetPosition(int value);
    int Frequency() const;
    void SetFrequency(int value);
    TNotifyEvent OnChange;
};

// OnChange fires when Value changes, by code or by the user.
class TSpinEdit : public TWinControl {
    RTL_CLASS(TSpinEdit, TWinControl)
public:
    explicit TSpinEdit(TComponent* AOwner);
    int Value() const;
    void SetValue(int value);
    int MinValue() const;
    void SetMinValue(int value);
    int MaxValue() const;
    void SetMaxValue(int value);
    int Increment() const;
    void SetIncrement(int value);
    TNotifyEvent OnChange;
};

} // namespace vcl
