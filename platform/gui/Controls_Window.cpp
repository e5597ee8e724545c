// Controls: window creation parameters, size limits, scrolling and the
// paint path of self-drawn windowed controls.
#include <QApplication>
#include <QWidget>

#include <algorithm>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiInternal.h"
#include "platform/gui/Popup.h"
#include "platform/gui/QtGraphics.h"

// ---------------------------------------------------------------------------
// TSizeConstraints

void TSizeConstraints::Assign(TPersistent* Source) {
  // Copies all four limits from another TSizeConstraints and fires on_change_ once for the whole
  // set; any other kind of source goes to TPersistent::Assign.
  if (auto* c = dynamic_cast<TSizeConstraints*>(Source)) {
    max_height_ = c->max_height_;
    max_width_ = c->max_width_;
    min_height_ = c->min_height_;
    min_width_ = c->min_width_;
    on_change_(this);
    return;
  }
  TPersistent::Assign(Source);
}

// Negative values are stored as 0, which Apply reads as "no limit", and an unchanged value fires
// no change event; for example, Set(min_width_, -5) stores 0.
void TSizeConstraints::Set(int& Field, int Value) {
  Value = std::max(Value, 0);
  if (Value == Field) return;
  Field = Value;
  on_change_(this);
}

// Each maximum is checked before its minimum, so when the limits cross, the minimum wins: with
// min_width_ 200 and max_width_ 100, a Width of 150 becomes 100 and then 200.
void TSizeConstraints::Apply(int& Width, int& Height) const {
  if (max_width_ > 0 && Width > max_width_) Width = max_width_;
  if (min_width_ > 0 && Width < min_width_) Width = min_width_;
  if (max_height_ > 0 && Height > max_height_) Height = max_height_;
  if (min_height_ > 0 && Height < min_height_) Height = min_height_;
}

// Starts from true; the handler may veto the resize or change the proposed size through the
// reference arguments.
bool TControl::CanResize(int& NewWidth, int& NewHeight) {
  bool resize = true;
  on_can_resize_(this, NewWidth, NewHeight, resize);
  return resize;
}

// ---------------------------------------------------------------------------
// TWinControl

void TWinControl::CreateParams(TCreateParams& Params) {
  // Takes the caption and bounds from the control's current properties. A parented control gets a
  // clipped child style with the parent's handle as WndParent; an unparented one gets a framed,
  // sizable pop-up style.
  Params.Caption = Text();
  Params.X = Left();
  Params.Y = Top();
  Params.Width = Width();
  Params.Height = Height();
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  if (Parent() != nullptr) {
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    Params.WndParent = Parent()->Handle();
  } else {
    Params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  }
  if (!Visible()) Params.Style &= ~WS_VISIBLE;
  if (!Enabled()) Params.Style |= WS_DISABLED;
}

void TWinControl::ApplyCreateParams(const TCreateParams& Params) {
  // A form inside a parent control never gets a window of its own, whatever its style says.
  const bool form = dynamic_cast<TCustomForm*>(this) != nullptr;
  // Inside a parent control only a pop-up window has a window of its own.
  if (Parent() != nullptr && (form || (Params.Style & (WS_POPUP | WS_CHILD)) != WS_POPUP)) return;
  // The owner is dropped when it is this control, has no widget yet, or lies inside this control,
  // since parenting the window under it would put the widget below itself.
  TWinControl* owner = Params.WndParent != nullptr ? FindControl(Params.WndParent) : nullptr;
  if (owner != nullptr && (owner == this || owner->Widget() == nullptr || owner->ContainsControl(this))) owner = nullptr;
  // A pop-up inside a parent control stays above the parent's window.
  QWidget* above = owner != nullptr       ? owner->WindowWidget()
                   : Parent() != nullptr ? Parent()->WindowWidget()->window()
                                         : nullptr;
  if (!form) {
    // A tool pop-up needs the pop-up style and the tool-window extended style, without the full
    // caption (both caption bits set).
    const bool tool_popup = (Params.Style & WS_POPUP) && (Params.ExStyle & WS_EX_TOOLWINDOW) &&
                            (Params.Style & WS_CAPTION) != WS_CAPTION;
    if (tool_popup && (Params.Style & WS_THICKFRAME)) {
      // A sizable tool window: floating above its owner, activated when
      // clicked, framed by its own non-client area.
      WindowWidget()->setParent(above, Qt::Tool | Qt::FramelessWindowHint);
      ApplyBounds();
      return;
    }
    // Other pop-ups count as drop-downs when a left click in their client area would not activate
    // them, as the control's own WM_MOUSEACTIVATE answer tells.
    bool drop_down = tool_popup;
    if (!drop_down) {
      LRESULT answer = Perform(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
      drop_down = answer == MA_NOACTIVATE || answer == MA_NOACTIVATEANDEAT;
    }
    if (drop_down) {
      MakeDropDownWidget(WindowWidget());
      ApplyBounds();
      return;
    }
    // setParent hides a widget, so the earlier visibility is put back after reparenting.
    if (Parent() != nullptr) {
      const bool shown = WindowWidget()->isVisible();
      WindowWidget()->setParent(above, Qt::Tool | Qt::FramelessWindowHint);
      ApplyBounds();
      WindowWidget()->setVisible(shown);
      return;
    }
  }
  // An unparented pop-up with no owner keeps the top-level window it already has.
  if (owner == nullptr) return;
  // Only the title-bar buttons that the style asks for are added to the custom window hints.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (Params.Style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (Params.Style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (Params.Style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  WindowWidget()->setParent(owner->Widget(), flags);
  ApplyBounds();
}

// Without an allocated handle there is nothing to recreate; the next HandleNeeded builds the
// window from fresh parameters.
void TWinControl::RecreateWnd() {
  if (HandleAllocated()) Perform(CM_RECREATEWND, 0, 0);
}

namespace {
// The control whose window is being recreated while it holds the focus; a nested recreation saves
// the outer value and puts it back.
TWinControl* g_recreating_focus = nullptr;
}  // namespace

TWinControl* RecreatingFocusHolder() { return g_recreating_focus; }

void TWinControl::RecreateNow() {
  // Forms are never recreated this way.
  if (!HandleAllocated() || dynamic_cast<TCustomForm*>(this) != nullptr) return;
  TWinControl* focused = FindControl(GetFocus());
  // The focus is tracked only while it lies inside this control, since only then is its widget
  // destroyed.
  if (focused != nullptr && !ContainsControl(focused)) focused = nullptr;
  TControlRef focus_alive(focused);
  // The focus goes nowhere else meanwhile (see RecreatingFocusHolder); when
  // it cannot come back, the control Qt handed it to takes it for real.
  TWinControl* const outer = g_recreating_focus;
  if (focused != nullptr) g_recreating_focus = this;
  bool focus_back = false;
  // TRestore runs on every exit, including the early return when no widget was made. If the focus
  // was watched, did not come back, and no outer recreation is running, the widget that Qt now
  // focuses is focused again so that its control takes the focus.
  struct TRestore {
    TWinControl* outer;
    bool watched;
    const bool& back;
    ~TRestore() {
      g_recreating_focus = outer;
      if (!watched || back || outer != nullptr) return;
      if (QWidget* w = QApplication::focusWidget()) {
        w->clearFocus();
        w->setFocus(Qt::OtherFocusReason);
      }
    }
  } restore{outer, focused != nullptr, focus_back};
  // Both are read before the old widget goes, to be applied to the new one.
  const bool window = WindowWidget()->isWindow();
  const bool shown = WindowWidget()->isVisible();
  TControlState state = ControlState();
  // csDestroyingHandle is set only while the widget is destroyed; the earlier state then comes
  // back in full.
  SetControlState(state + TControlState{csDestroyingHandle});
  DestroyWidget();
  SetControlState(state);
  CreateHandle();
  if (widget_ == nullptr) return;
  if (window && shown) WindowWidget()->show();
  // A new child widget lies above its siblings: back to its place.
  if (!window) {
    // Stacks the new widget under the next later sibling that has a widget; graphic siblings
    // without one are skipped.
    const auto& siblings = Parent()->controls_;
    for (auto it = std::find(siblings.begin(), siblings.end(), this) + 1; it != siblings.end(); ++it) {
      auto* win = dynamic_cast<TWinControl*>(*it);
      if (QWidget* next = win != nullptr ? win->WindowWidget() : (*it)->Widget()) {
        WindowWidget()->stackUnder(next);
        break;
      }
    }
  }
  // The focus goes back only if the focused control survived the recreation and has a widget
  // again.
  if (focused != nullptr && focus_alive && focused->Widget() != nullptr) {
    GiveFocus(focused);
    focus_back = true;
  }
}

// Moves every child by the delta and shifts its anchor base too, so later anchoring does not pull
// it back: a DeltaY of -20 moves a child at top 50 to 30, and its anchor base likewise.
void TWinControl::ScrollBy(int DeltaX, int DeltaY) {
  if (DeltaX == 0 && DeltaY == 0) return;
  for (TControl* c : controls_) {
    c->SetBoundsInternal(c->left_ + DeltaX, c->top_ + DeltaY, c->width_, c->height_, true);
    if (c->anchor_base_.valid) {
      c->anchor_base_.left += DeltaX;
      c->anchor_base_.top += DeltaY;
    }
  }
}

// Makes sure a widget exists, then renders the window with its children and background onto the
// canvas's painter at (X, Y); throws when the canvas has no painter.
void TWinControl::PaintTo(TCanvas* Canvas, int X, int Y) {
  HandleNeeded();
  QPainter* p = Canvas != nullptr && Canvas->Handle() != nullptr ? Painter(Canvas->Handle()) : nullptr;
  if (p == nullptr || widget_ == nullptr) throw EInvalidOperation("Canvas does not allow drawing");
  WindowWidget()->render(p, QPoint(X, Y), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
}

// A WM_ERASEBKGND result of 0 means no handler erased the background, so the default erase runs
// before the paint.
void TWinControl::PaintHandler(HDC DC) {
  if (Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), 0) == 0) EraseBackground(DC);
  PaintWindow(DC);
}

// Draws nothing by default; descendants paint here.
void TWinControl::PaintWindow(HDC) {}

// clNone leaves the background untouched. save and restore keep the composition mode set here from
// leaking into later painting on the same painter.
void TWinControl::EraseBackground(HDC DC) {
  QPainter* p = DC != nullptr ? Painter(DC) : nullptr;
  if (p == nullptr || Color() == clNone) return;
  TRect r = ClientRect();
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(Color()));
  p->restore();
}
