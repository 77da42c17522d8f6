// Panels, category panels, bevels, images, splitters and timers.
#pragma once

#include "vcl/Controls.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

namespace vcl {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };

// A container with a caption in its middle.
class TPanel : public TWinControl {
    RTL_CLASS(TPanel, TWinControl)
public:
    explicit TPanel(TComponent* AOwner);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut value);

protected:
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;

private:
    TBevelCut bevelOuter_ = bvRaised;
};

class TCategoryPanelGroup;

// A panel with a header that folds it away: collapsed, only the header is
// shown and Height is the header's height; the height it had open comes
// back with Expand. Setting Collapsed fires OnCollapse or OnExpand as a
// click on the header does. Controls placed on it go below the header.
//
// From the keyboard: Tab reaches the header, and Space or Enter on it folds
// or opens the panel. While folded, the accelerator of a control on the
// panel (Alt and the underlined letter of its caption, or of a label's)
// opens the panel and gives that control the focus; a fold that hides the
// focused control gives the focus to the header.
class TCategoryPanel : public TWinControl {
    RTL_CLASS(TCategoryPanel, TWinControl)
public:
    explicit TCategoryPanel(TComponent* AOwner);

    // Panels stack from the top of their group.
    void SetParent(TWinControl* AParent) override;
    TCategoryPanelGroup* PanelGroup() const;

    bool Collapsed() const { return collapsed_; }
    void SetCollapsed(bool value);
    void Collapse() { SetCollapsed(true); }
    void Expand() { SetCollapsed(false); }
    // The height the panel takes when open; setting Height while collapsed
    // changes only this.
    int ExpandedHeight() const { return expandedHeight_; }

    TNotifyEvent OnCollapse;
    TNotifyEvent OnExpand;

protected:
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;
    QWidget* ClientWidget() const override { return client_; }
    void BoundsChanged() override;
    void Resize() override;

private:
    friend class TCategoryPanelGroup;
    class AcceleratorFilter;
    int headerHeight() const;
    void layoutHeader();
    // The control on the panel whose accelerator is the key, or null.
    QWidget* acceleratorTarget(const QKeyCombination& key) const;

    // Null until the constructor makes them: events reach the panel while
    // it does (a child added), and its filter asks for the client area.
    QToolButton* header_ = nullptr;
    QWidget* client_ = nullptr;
    bool collapsed_ = false;
    int expandedHeight_ = 0;
    // Set while the panel changes its own height for a fold.
    bool folding_ = false;
};

// The column a set of category panels stacks in.
class TCategoryPanelGroup : public TWinControl {
    RTL_CLASS(TCategoryPanelGroup, TWinControl)
public:
    explicit TCategoryPanelGroup(TComponent* AOwner);
    int HeaderHeight() const { return headerHeight_; }
    void SetHeaderHeight(int value);

private:
    int headerHeight_ = 24;
};

class TBevel : public TControl {
    RTL_CLASS(TBevel, TControl)
public:
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape value);

private:
    TBevelShape shape_ = bsBox;
};

// The picture an image shows.
class TPicture : public rtl::TPersistent {
    RTL_CLASS(TPicture, rtl::TPersistent)
public:
    // EInvalidGraphic-like failure: raises rtl::Exception for a file that is
    // no readable picture.
    void LoadFromFile(const UnicodeString& FileName);
    QPixmap Graphic() const { return pixmap_; }
    void SetGraphic(const QPixmap& value);
    int Width() const { return pixmap_.width(); }
    int Height() const { return pixmap_.height(); }
    void Assign(rtl::TPersistent* Source) override;

    TNotifyEvent OnChange;

private:
    QPixmap pixmap_;
};

class TImage : public TControl {
    RTL_CLASS(TImage, TControl)
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    TPicture* Picture() const { return picture_.get(); }
    void SetPicture(TPicture* value) { picture_->Assign(value); }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);

private:
    void PictureChanged(TObject* Sender);
    std::unique_ptr<TPicture> picture_;
    bool stretch_ = false;
    bool center_ = false;
};

// Dragging it resizes the control aligned just before it.
class TSplitter : public TControl {
    RTL_CLASS(TSplitter, TControl)
public:
    explicit TSplitter(TComponent* AOwner);
    int MinSize = 30;
    TNotifyEvent OnMoved;

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    TControl* neighbour() const;
    bool dragging_ = false;
    int start_ = 0;
};

// OnTimer every Interval ms while Enabled (and a handler is set).
class TTimer : public TComponent {
    RTL_CLASS(TTimer, TComponent)
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned value);
    TNotifyEvent OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent value);

private:
    void update();
    QTimer timer_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
    TNotifyEvent onTimer_;
};

} // namespace vcl

RTL_ENUM_TYPEINFO(vcl::TBevelCut, "Controls", bvNone, bvLowered, bvRaised, bvSpace)
RTL_ENUM_TYPEINFO(vcl::TBevelShape, "ExtCtrls", bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine,
                  bsSpacer)
