/*
 * Wraps Qt widgets as controls: a status bar laid out by hand from labels, and a progress bar, a
 * track bar and a spin edit. The last three keep range and value in the Qt widget alone, so their
 * getters and setters go straight to it. The status bar places its labels again when a panel is
 * added or given a width, when the bar is resized and when SimplePanel is set. Changes of the
 * slider and the spin box come from Qt's valueChanged signal and reach OnChange through Deliver.
 */
#include "vcl/ComCtrls.h"

#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>

namespace vcl {

// -------------------------------------------------------------- status bar

void TStatusPanel::SetWidth(int value)
{
    // A negative width counts as 0.
    width_ = std::max(value, 0);
    // A panel keeps no pointer to its bar; it finds the bar through the label's parent widget.
    if (auto* bar = dynamic_cast<TStatusBar*>(TControl::FromWidget(label_->parentWidget())))
        bar->layoutPanels();
}

// The labels are not deleted here: they are children of the bar's widget and go with it.
TStatusPanels::~TStatusPanels() = default;

TStatusPanel* TStatusPanels::Add()
{
    auto* label = new QLabel(bar_->Widget());
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    panels_.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(label)));
    // Runs after the panel is stored, so the new last panel gets the stretch and the one before it
    // falls back to its own width.
    bar_->layoutPanels();
    return panels_.back().get();
}

TStatusPanel* TStatusPanels::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError(rtl::Format(u"List index out of bounds (%d)", {Index}));
    return panels_[size_t(Index)].get();
}

void TStatusPanels::Clear()
{
    // A panel does not delete its label, and the bar lives on, so the labels are deleted by hand
    // before the panels that point to them.
    for (auto& panel : panels_)
        delete panel->label_;
    panels_.clear();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner, new QWidget)
{
    // layoutPanels uses both the panel list and the simple label, so both are made before the bar
    // gets its height.
    panels_ = std::make_unique<TStatusPanels>(this);
    simple_ = new QLabel(Widget());
    simple_->hide();
    Widget()->setFocusPolicy(Qt::NoFocus);
    SetHeight(19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::Resize()
{
    layoutPanels();
    TWinControl::Resize();
}

void TStatusBar::SetSimplePanel(bool value)
{
    simplePanel_ = value;
    layoutPanels();
}

// Places the simple label and the panels in either mode; the mode decides which are visible. With
// widths 50, 100 and 50 in a bar of 300, the panels start at 0, 50 and 150 and the last is drawn
// 150 wide. In a bar of 120 the last keeps its 50 and runs past the edge.
void TStatusBar::layoutPanels()
{
    simple_->setVisible(simplePanel_);
    simple_->setGeometry(0, 0, Width(), Height());
    int x = 0;
    for (int i = 0; i < panels_->Count(); ++i) {
        TStatusPanel* panel = panels_->Items(i);
        // The last panel takes the rest of the bar.
        int w = i + 1 == panels_->Count() ? std::max(Width() - x, panel->Width()) : panel->Width();
        panel->label_->setGeometry(x, 0, w, Height());
        panel->label_->setVisible(!simplePanel_);
        x += w;
    }
}

// ------------------------------------------------------------ progress bar

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner, new QProgressBar)
{
    As<QProgressBar>()->setRange(0, 100);
    // A new QProgressBar holds -1 until it is given a value, so Position would not start at 0.
    As<QProgressBar>()->setValue(0);
    As<QProgressBar>()->setTextVisible(false);
    Widget()->setFocusPolicy(Qt::NoFocus);
}

int TProgressBar::Min() const { return As<QProgressBar>()->minimum(); }
// Qt moves the other end of the range along when one end crosses it, so Min never exceeds Max, as
// the clamp in SetPosition requires.
void TProgressBar::SetMin(int value) { As<QProgressBar>()->setMinimum(value); }
int TProgressBar::Max() const { return As<QProgressBar>()->maximum(); }
void TProgressBar::SetMax(int value) { As<QProgressBar>()->setMaximum(value); }
int TProgressBar::Position() const { return As<QProgressBar>()->value(); }
// QProgressBar ignores a value outside its range, so an unclamped step from 95 to 105 would leave
// the bar at 95 instead of 100.
void TProgressBar::SetPosition(int value) { As<QProgressBar>()->setValue(std::clamp(value, Min(), Max())); }

// --------------------------------------------------------------- track bar

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner, new QSlider(Qt::Horizontal))
{
    As<QSlider>()->setRange(0, 10);
    As<QSlider>()->setTickPosition(QSlider::TicksBelow);
    QObject::connect(As<QSlider>(), &QSlider::valueChanged, [this] {
        // Deliver keeps an exception of the handler from unwinding through Qt's signal code.
        Deliver(this, [this] {
            if (OnChange)
                OnChange(this);
        });
    });
}

int TTrackBar::Min() const { return As<QSlider>()->minimum(); }
void TTrackBar::SetMin(int value) { As<QSlider>()->setMinimum(value); }
int TTrackBar::Max() const { return As<QSlider>()->maximum(); }
void TTrackBar::SetMax(int value) { As<QSlider>()->setMaximum(value); }
int TTrackBar::Position() const { return As<QSlider>()->value(); }
// QSlider brings the value into its range by itself, and setting the value it already has raises
// no OnChange.
void TTrackBar::SetPosition(int value) { As<QSlider>()->setValue(value); }
int TTrackBar::Frequency() const { return As<QSlider>()->tickInterval(); }
void TTrackBar::SetFrequency(int value) { As<QSlider>()->setTickInterval(value); }

// --------------------------------------------------------------- spin edit

TSpinEdit::TSpinEdit(TComponent* AOwner) : TWinControl(AOwner, new QSpinBox)
{
    As<QSpinBox>()->setRange(0, 100);
    // Qt reports the value while the user types, so typing 25 over 0 raises OnChange for 2 and
    // again for 25.
    QObject::connect(As<QSpinBox>(), &QSpinBox::valueChanged, [this] {
        Deliver(this, [this] {
            if (OnChange)
                OnChange(this);
        });
    });
}

int TSpinEdit::Value() const { return As<QSpinBox>()->value(); }
// QSpinBox limits the value to MinValue..MaxValue itself.
void TSpinEdit::SetValue(int value) { As<QSpinBox>()->setValue(value); }
int TSpinEdit::MinValue() const { return As<QSpinBox>()->minimum(); }
void TSpinEdit::SetMinValue(int value) { As<QSpinBox>()->setMinimum(value); }
int TSpinEdit::MaxValue() const { return As<QSpinBox>()->maximum(); }
void TSpinEdit::SetMaxValue(int value) { As<QSpinBox>()->setMaximum(value); }
int TSpinEdit::Increment() const { return As<QSpinBox>()->singleStep(); }
void TSpinEdit::SetIncrement(int value) { As<QSpinBox>()->setSingleStep(value); }

// -------------------------------------------------------------- publishing

RTL_IMPLEMENT_CLASS(TStatusPanel, "ComCtrls")

RTL_PUBLISHED(TStatusBar, "ComCtrls")
{
    p.Property("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel).Default(false);
    p.Property("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
}

RTL_PUBLISHED(TProgressBar, "ComCtrls")
{
    p.Property("Min", &TProgressBar::Min, &TProgressBar::SetMin).Default(0);
    p.Property("Max", &TProgressBar::Max, &TProgressBar::SetMax).Default(100);
    p.Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition).Default(0);
    // Step is a plain field, so the same member is given for reading and for writing; the OnChange
    // events below work alike.
    p.Property("Step", &TProgressBar::Step, &TProgressBar::Step).Default(10);
}

RTL_PUBLISHED(TTrackBar, "ComCtrls")
{
    p.Property("Min", &TTrackBar::Min, &TTrackBar::SetMin).Default(0);
    p.Property("Max", &TTrackBar::Max, &TTrackBar::SetMax).Default(10);
    p.Property("Position", &TTrackBar::Position, &TTrackBar::SetPosition).Default(0);
    p.Property("Frequency", &TTrackBar::Frequency, &TTrackBar::SetFrequency).Default(1);
    p.Property("OnChange", &TTrackBar::OnChange, &TTrackBar::OnChange);
}

RTL_PUBLISHED(TSpinEdit, "Spin")
{
    p.Property("Value", &TSpinEdit::Value, &TSpinEdit::SetValue).Default(0);
    p.Property("MinValue", &TSpinEdit::MinValue, &TSpinEdit::SetMinValue).Default(0);
    p.Property("MaxValue", &TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue).Default(100);
    p.Property("Increment", &TSpinEdit::Increment, &TSpinEdit::SetIncrement).Default(1);
    p.Property("OnChange", &TSpinEdit::OnChange, &TSpinEdit::OnChange);
}

} // namespace vcl
