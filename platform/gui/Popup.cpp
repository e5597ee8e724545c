// Window management: drop-down windows, the non-client frame, regions and
// the window calls by handle (Popup.h).
#include "platform/gui/Popup.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/GuiInternal.h"
#include "platform/gui/QtGraphics.h"
#include "platform/gui/ScrollBars.h"
#include "platform/rtl/SysUtils.h"

// Static accessors that let the functions below reach a control's client widget, its frame pointer
// (by reference, so it can be replaced), its non-client insets, its bounds update and its create
// params.
struct TNonClientAccess {
  static QWidget* Own(TWinControl* C) { return C->widget_; }
  static QWidget*& Frame(TWinControl* C) { return C->frame_; }
  static TRect& Insets(TWinControl* C) { return C->non_client_; }
  static void Update(TWinControl* C) { C->ApplyBounds(); }
  static void Params(TWinControl* C, TCreateParams& P) { C->CreateParams(P); }
};

namespace {

// The device contexts of windows painting their non-client area.
std::map<HWND, HDC>& WindowDCs() {
  // Filled only while a NonClientFrame paints and runs WM_NCPAINT, so GetWindowDC returns nullptr
  // for a window at any other time.
  static std::map<HWND, HDC> dcs;
  return dcs;
}

// Name of the boolean widget property that marks a top-level window as a drop-down; MarkDropDown
// sets it, SetParent clears it when a window gets a parent again.
const char kDropDown[] = "dropDownWindow";

// When the pointer last entered a drop-down window (GetTickCount).
struct TDropDownEntered : QObject {
  // Records the time of each Enter on a marked window and returns false, so the event still
  // reaches the widget.
  bool eventFilter(QObject* Object, QEvent* Event) override {
    if (Event->type() == QEvent::Enter && Object->property(kDropDown).toBool()) {
      at = GetTickCount();
      known = true;
    }
    return false;
  }
  Cardinal at = 0;
  bool known = false;
};

TDropDownEntered& DropDownEntered() {
  // One filter object shared by every drop-down window, so PointerJustEnteredDropDown sees the
  // last entry into any of them.
  static auto* watch = new TDropDownEntered;  // lives as long as the program
  return *watch;
}

// Marks a window as a drop-down and watches the pointer entering it.
void MarkDropDown(QWidget* Window) {
  Window->setProperty(kDropDown, true);
  // Removing before installing leaves a single installation when a window is marked more than
  // once, such as a frame that inherits the mark from its widget.
  Window->removeEventFilter(&DropDownEntered());
  Window->installEventFilter(&DropDownEntered());
}

// The outer widget of a window with a non-client area: paints it through
// WM_NCPAINT and reports the moves and sizes of a top-level window.
class NonClientFrame : public QWidget {
 public:
  // NoFocus keeps the keyboard focus on the client widget inside the frame.
  NonClientFrame(QWidget* parent, TWinControl* control) : QWidget(parent), control_(control) {
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  // Registers a painter-backed DC under the control's handle so the WM_NCPAINT handler can fetch
  // it through GetWindowDC; the DC is unregistered and deleted on both the normal and the
  // exception path before the painter goes out of scope.
  void paintEvent(QPaintEvent*) override {
    TEventScope scope;
    TControlRef alive(control_);
    if (!alive || control_->Widget() == nullptr) return;
    QPainter painter(this);
    HDC dc = CreatePainterDC(&painter);
    HWND wnd = control_->Handle();
    WindowDCs()[wnd] = dc;
    try {
      control_->Perform(WM_NCPAINT, 1, 0);
    } catch (...) {
      WindowDCs().erase(wnd);
      DeletePainterDC(dc);
      HandleEventException(control_);
      return;
    }
    WindowDCs().erase(wnd);
    DeletePainterDC(dc);
  }
  // Only a top-level frame reports moves and sizes; a child frame's geometry is set by ApplyBounds
  // itself.
  void moveEvent(QMoveEvent*) override {
    if (isWindow() && TControlRef(control_)) control_->WidgetMoved(x(), y());
  }
  void resizeEvent(QResizeEvent*) override {
    if (isWindow() && TControlRef(control_)) control_->WidgetResized(width(), height());
  }

 private:
  // Not owned; every event checks it through TControlRef before use.
  TWinControl* control_;
};

// The windows DefaultNonClientHandler draws for: top-level windows that are not forms.
bool IsPlainWindow(TWinControl* C) { return IsWindowOfItsOwn(C) && dynamic_cast<TCustomForm*>(C) == nullptr; }

// The border widths of a window's styles (a window without a parent).
int StyleBorder(uint32_t Style, uint32_t ExStyle) {
  int b = 0;
  if (Style & WS_THICKFRAME) b += GetSystemMetrics(SM_CXFRAME);
  else if (Style & WS_BORDER) b += 1;
  if (ExStyle & WS_EX_CLIENTEDGE) b += 2;
  return b;
}

// Used to tell whether WM_NCCALCSIZE left any non-client area at all.
bool SameRect(const TRect& A, const TRect& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

// Resolves a handle only to a control that has a widget; each by-handle call below fails for any
// other handle.
TWinControl* WindowControl(HWND Wnd) {
  TWinControl* c = Wnd != nullptr ? FindControl(Wnd) : nullptr;
  return c != nullptr && c->Widget() != nullptr ? c : nullptr;
}

// Walks up the parent chain, so a frame or an inner Qt child resolves to the handle of the
// enclosing windowed control; nullptr when none is found.
HWND HandleOfWidget(QWidget* W) {
  for (; W != nullptr; W = W->parentWidget()) {
    if (auto* c = dynamic_cast<TWinControl*>(FindControl(W))) return c->Handle();
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TWinControl: the window on screen and its non-client area

QWidget* TWinControl::WindowWidget() const { return frame_ != nullptr ? frame_ : widget_; }

// Example: Width 100, Height 50 with 3-pixel insets on every side gives (0, 0, 94, 44) before the
// scroll bars take their share; negative sizes clamp to 0.
TRect TWinControl::ClientRect() const {
  const TRect& n = non_client_;
  TRect r = Rect(0, 0, std::max(Width() - n.Left - n.Right, 0), std::max(Height() - n.Top - n.Bottom, 0));
  TWindowScrollBars::Inset(this, r);
  return r;
}

// Sends WM_NCCALCSIZE with the bounds in rgrc[0] and reads back how far each edge moved: bounds
// (10,10,110,60) shrunk to (13,13,107,57) gives insets 3 on every side. Needs both a widget and a
// handle.
void TWinControl::UpdateNonClient() {
  if (widget_ == nullptr || hwnd_ == nullptr) return;
  NCCALCSIZE_PARAMS params;
  const TRect bounds = BoundsRect();
  params.rgrc[0] = bounds;
  Perform(WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&params));
  const TRect& c = params.rgrc[0];
  TRect insets{std::max(c.Left - bounds.Left, 0), std::max(c.Top - bounds.Top, 0),
               std::max(bounds.Right - c.Right, 0), std::max(bounds.Bottom - c.Bottom, 0)};
  non_client_ = insets;
  // A frame is made only for the first non-zero insets; once made, it is kept even if later insets
  // become zero.
  if (frame_ != nullptr || SameRect(insets, TRect{})) return;
  // The first non-client area: a frame takes the widget's place.
  QWidget* parent = widget_->parentWidget();
  const bool window = widget_->isWindow();
  // The frame takes over the visibility the widget had before it moves into the frame.
  const bool shown = window ? widget_->isVisible() : widget_->isVisibleTo(parent);
  frame_ = new NonClientFrame(window ? nullptr : parent, this);
  if (window) {
    frame_->setWindowFlags(widget_->windowFlags());
    if (widget_->property(kDropDown).toBool()) MarkDropDown(frame_);
    if (widget_->testAttribute(Qt::WA_ShowWithoutActivating)) frame_->setAttribute(Qt::WA_ShowWithoutActivating);
    frame_->setWindowTitle(widget_->windowTitle());
  } else {
    // A child frame sits in the widget's old parent, stacked just below the widget.
    frame_->stackUnder(widget_);
  }
  widget_->setParent(frame_);
  // Qt hides a widget when it is reparented, so the client widget is shown again inside the frame.
  widget_->show();
  frame_->setVisible(shown);
}

// UpdateNonClient runs first so the frame exists and the insets are current before any geometry is
// applied.
void TWinControl::ApplyBounds() {
  if (widget_ == nullptr) return;
  UpdateNonClient();
  QWidget* window = WindowWidget();
  const QPoint old_pos = window->pos();
  const QSize old_client = widget_->size();
  // For a top-level window, move positions the outer frame, so Left and Top are the frame's
  // position; a child gets one setGeometry call.
  if (window->isWindow()) {
    window->move(Left(), Top());
    window->resize(Width(), Height());
  } else {
    window->setGeometry(Left(), Top(), Width(), Height());
  }
  if (frame_ != nullptr) {
    TRect c = ClientRect();
    // The client widget sits at the insets, sized by ClientRect.
    widget_->setGeometry(non_client_.Left, non_client_.Top, c.Width(), c.Height());
    frame_->update();
  }
  if (hwnd_ == nullptr) return;
  // A WM_SIZE handler may destroy the control; self guards the WM_MOVE that follows.
  TControlRef self(this);
  if (widget_->size() != old_client)
    Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(widget_->width(), widget_->height()));
  // WM_MOVE carries the client area's origin: Left 10 with a left inset of 3 sends x = 13.
  if (self && window->pos() != old_pos)
    Perform(WM_MOVE, 0, MAKELPARAM(Left() + non_client_.Left, Top() + non_client_.Top));
}

// With a frame, only the frame is shown or hidden; the client widget stays shown inside it.
void TWinControl::VisibleChanged() {
  if (frame_ != nullptr) frame_->setVisible(Visible());
  else TControl::VisibleChanged();
}

// Turns the widget into a frameless tool-tip window that never takes focus or activates, and shows
// it again if it was visible, since reparenting hides it.
void MakeDropDownWidget(QWidget* Widget) {
  if (Widget == nullptr) return;
  const bool shown = Widget->isVisible();
  Widget->setParent(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  Widget->setAttribute(Qt::WA_ShowWithoutActivating);
  MarkDropDown(Widget);
  if (shown) Widget->show();
}

bool IsWindowOfItsOwn(TWinControl* Control) {
  QWidget* w = Control != nullptr ? Control->WindowWidget() : nullptr;
  return w != nullptr && w->isWindow();
}

// True only within 1000 ms of the last Enter and only while the top-level window under the cursor
// is a visible drop-down.
bool PointerJustEnteredDropDown() {
  const TDropDownEntered& entered = DropDownEntered();
  if (!entered.known || GetTickCount() - entered.at > 1000) return false;
  QWidget* w = QApplication::topLevelAt(QCursor::pos());
  return w != nullptr && w->isVisible() && w->property(kDropDown).toBool();
}

bool IsDropDownWindow(TWinControl* Control) {
  QWidget* w = Control != nullptr ? Control->WindowWidget() : nullptr;
  return w != nullptr && w->isWindow() && w->property(kDropDown).toBool();
}

namespace {

// The control with a TControlRef that tells whether it still exists.
struct TFocusWatcher {
  TWinControl* control;
  TControlRef alive;
};

std::vector<TFocusWatcher>& FocusWatchers() {
  static std::vector<TFocusWatcher> watchers;
  return watchers;
}

}  // namespace

// Drops any earlier entry for the control and every dead entry, so a control is listed once at
// most; Watch false just unregisters it.
void WatchFocusForDropDown(TWinControl* Control, bool Watch) {
  auto& watchers = FocusWatchers();
  std::erase_if(watchers, [Control](const TFocusWatcher& w) { return w.control == Control || !w.alive; });
  if (Watch && Control != nullptr) watchers.push_back({Control, TControlRef(Control)});
}

// A watched control that is visible gets WM_KILLFOCUS (WParam: the gaining window) only when
// neither the losing nor the gaining window is the control itself or lies inside it.
void DropDownFocusMoved(HWND Lost, HWND Gained) {
  const std::vector<TFocusWatcher> watchers = FocusWatchers();  // a handler may change the list
  // A null window is never counted as inside.
  auto inside = [](HWND Window, HWND Other) { return Other != nullptr && (Other == Window || IsChild(Window, Other)); };
  for (const TFocusWatcher& w : watchers) {
    if (!w.alive || !w.control->HandleAllocated()) continue;
    HWND own = w.control->Handle();
    if (!IsWindowVisible(own) || inside(own, Lost) || inside(own, Gained)) continue;
    w.control->Perform(WM_KILLFOCUS, reinterpret_cast<WPARAM>(Gained), 0);
  }
}

// Acts only on plain popup windows without a full caption; for WM_NCCALCSIZE it shrinks the
// rectangle by the style border, and for any other message it paints through the DC registered
// during a frame paint.
void DefaultNonClientHandler(TWinControl* Control, TMessage& Message) {
  Message.Result = 0;
  if (!IsPlainWindow(Control)) return;
  TCreateParams params;
  TNonClientAccess::Params(Control, params);
  // Windows with a caption get their frame from the window manager.
  if (!(params.Style & WS_POPUP) || (params.Style & WS_CAPTION) == WS_CAPTION) return;
  if (Message.Msg == WM_NCCALCSIZE) {
    int b = StyleBorder(params.Style, params.ExStyle);
    if (Message.LParam != 0 && b > 0) InflateRect(*reinterpret_cast<TRect*>(Message.LParam), -b, -b);
    return;
  }
  HDC dc = GetWindowDC(Control->Handle());
  if (dc == nullptr) return;
  TRect r = Rect(0, 0, Control->Width(), Control->Height());
  // A thick frame gets no drawn border here; WS_BORDER alone gets a 1-pixel frame, and the sunken
  // client edge is drawn inside it.
  if ((params.Style & WS_BORDER) && !(params.Style & WS_THICKFRAME)) {
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    FrameRect(dc, r, frame);
    InflateRect(r, -1, -1);
  }
  if (params.ExStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, r, EDGE_SUNKEN, BF_RECT);
}

// ---------------------------------------------------------------------------
// Window calls by handle

bool SetWindowPos(HWND Wnd, HWND InsertAfter, int X, int Y, int Width, int Height, UINT Flags) {
  TWinControl* c = WindowControl(Wnd);
  if (c == nullptr) return false;
  TControlRef alive(c);
  // Whatever SWP_NOMOVE or SWP_NOSIZE excludes keeps its current value; a control destroyed by
  // SetBounds still counts as success.
  if (!(Flags & SWP_NOMOVE) || !(Flags & SWP_NOSIZE)) {
    c->SetBounds((Flags & SWP_NOMOVE) ? c->Left() : X, (Flags & SWP_NOMOVE) ? c->Top() : Y,
                 (Flags & SWP_NOSIZE) ? c->Width() : Width, (Flags & SWP_NOSIZE) ? c->Height() : Height);
    if (!alive || c->Widget() == nullptr) return true;
  }
  // SWP_FRAMECHANGED reruns ApplyBounds, which asks WM_NCCALCSIZE for the insets again.
  if (Flags & SWP_FRAMECHANGED) TNonClientAccess::Update(c);
  QWidget* w = c->WindowWidget();
  if (!(Flags & SWP_NOZORDER)) {
    // HWND_TOP, HWND_TOPMOST and HWND_NOTOPMOST all only raise; any other handle stacks the window
    // just below that window.
    if (InsertAfter == HWND_BOTTOM) w->lower();
    else if (InsertAfter == HWND_TOP || InsertAfter == HWND_TOPMOST || InsertAfter == HWND_NOTOPMOST) w->raise();
    else if (TWinControl* after = WindowControl(InsertAfter)) w->stackUnder(after->WindowWidget());
  }
  if (Flags & SWP_HIDEWINDOW) {
    w->hide();
  } else if (Flags & SWP_SHOWWINDOW) {
    const bool quiet = w->testAttribute(Qt::WA_ShowWithoutActivating);
    if (Flags & SWP_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->show();
    // The no-activation attribute is cleared again only if it was not set before the call.
    if (!quiet) w->setAttribute(Qt::WA_ShowWithoutActivating, false);
  }
  return true;
}

// A Repaint request schedules a repaint of the frame, if any, or the widget.
bool MoveWindow(HWND Wnd, int X, int Y, int Width, int Height, bool Repaint) {
  TWinControl* c = WindowControl(Wnd);
  if (c == nullptr) return false;
  c->SetBounds(X, Y, Width, Height);
  if (Repaint && c->Widget() != nullptr) c->WindowWidget()->update();
  return true;
}

// Returns whether the window was visible before; minimizing a child window does nothing, and
// maximize or restore on a child only shows it.
bool ShowWindow(HWND Wnd, int CmdShow) {
  TWinControl* c = WindowControl(Wnd);
  if (c == nullptr) return false;
  QWidget* w = c->WindowWidget();
  const bool was = w->isVisible();
  const bool quiet = w->testAttribute(Qt::WA_ShowWithoutActivating);
  switch (CmdShow) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      w->setAttribute(Qt::WA_ShowWithoutActivating);
      w->show();
      // Restores the attribute's previous state rather than clearing it.
      w->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      if (w->isWindow()) w->showMinimized();
      break;
    case SW_SHOWMAXIMIZED:
      if (w->isWindow()) w->showMaximized();
      else w->show();
      break;
    case SW_RESTORE:
      if (w->isWindow()) w->showNormal();
      else w->show();
      break;
    default: w->show(); break;
  }
  return was;
}

bool IsWindowVisible(HWND Wnd) {
  TWinControl* c = WindowControl(Wnd);
  return c != nullptr && c->WindowWidget()->isVisible();
}

// Screen coordinates of the window widget, so a frame's non-client area is included.
bool GetWindowRect(HWND Wnd, TRect* Rect) {
  TWinControl* c = WindowControl(Wnd);
  if (c == nullptr || Rect == nullptr) return false;
  QWidget* w = c->WindowWidget();
  QPoint g = w->mapToGlobal(QPoint(0, 0));
  *Rect = Bounds(g.x(), g.y(), w->width(), w->height());
  return true;
}

// In client coordinates, with the origin always at (0, 0).
bool GetClientRect(HWND Wnd, TRect* Rect) {
  TWinControl* c = WindowControl(Wnd);
  if (c == nullptr || Rect == nullptr) return false;
  *Rect = c->ClientRect();
  return true;
}

// Returns 0 for an unknown handle or a dead region and 1 otherwise; a null region removes the
// mask.
int SetWindowRgn(HWND Wnd, HRGN Region, bool Redraw) {
  TWinControl* c = WindowControl(Wnd);
  if (c == nullptr) return 0;
  QWidget* w = c->WindowWidget();
  if (Region == nullptr) {
    w->clearMask();
  } else {
    auto* r = LiveAs<HRGN__>(Region);
    if (r == nullptr) return 0;
    // An empty mask means "no mask" to Qt: a window with an empty region
    // shows nothing, as a one-pixel-outside mask.
    w->setMask(r->region.isEmpty() ? QRegion(-1, -1, 1, 1) : r->region);
    // The region handle is deleted once its shape is copied into the mask, so the caller must not
    // use it afterwards.
    DeleteObject(Region);  // the window owns it now
  }
  if (Redraw) w->update();
  return 1;
}

// ERROR when the window has no mask; the one-pixel-outside mask set for an empty region reads back
// as empty and gives NULLREGION.
int GetWindowRgn(HWND Wnd, HRGN Region) {
  TWinControl* c = WindowControl(Wnd);
  auto* r = LiveAs<HRGN__>(Region);
  if (c == nullptr || r == nullptr) return ERROR;
  QRegion mask = c->WindowWidget()->mask();
  if (mask.isEmpty()) return ERROR;
  if (mask == QRegion(-1, -1, 1, 1)) mask = QRegion();
  r->region = mask;
  return mask.isEmpty() ? NULLREGION : mask.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HWND GetParent(HWND Wnd) {
  TWinControl* c = WindowControl(Wnd);
  if (c == nullptr) return nullptr;
  // nullptr for a top-level window, since no control encloses it.
  return HandleOfWidget(c->WindowWidget()->parentWidget());
}

// Returns the previous parent's handle; nullptr for an unknown child or new parent.
HWND SetParent(HWND Child, HWND NewParent) {
  TWinControl* c = WindowControl(Child);
  if (c == nullptr) return nullptr;
  QWidget* w = c->WindowWidget();
  HWND previous = HandleOfWidget(w->parentWidget());
  if (NewParent == nullptr) {
    // With no new parent, a top-level window is left as it is, and a child becomes a drop-down
    // window at the same screen position.
    if (w->isWindow()) return previous;
    QPoint g = w->mapToGlobal(QPoint(0, 0));
    MakeDropDownWidget(w);
    w->move(g);
    return previous;
  }
  TWinControl* p = WindowControl(NewParent);
  if (p == nullptr) return nullptr;
  const bool shown = w->isVisible();
  // The window moves into the new parent's client widget, not its frame, and its drop-down mark is
  // cleared.
  w->setParent(TNonClientAccess::Own(p), Qt::Widget);
  w->setProperty(kDropDown, false);
  w->setGeometry(c->Left(), c->Top(), c->Width(), c->Height());
  w->setVisible(shown);
  return previous;
}

bool IsChild(HWND Parent, HWND Child) {
  TWinControl* p = WindowControl(Parent);
  TWinControl* c = WindowControl(Child);
  if (p == nullptr || c == nullptr || p == c) return false;
  QWidget* own = TNonClientAccess::Own(p);
  // Searches every ancestor, so grandchildren count too; a control is never its own child.
  for (QWidget* w = c->WindowWidget()->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (w == own) return true;
  }
  return false;
}

HDC GetWindowDC(HWND Wnd) {
  auto it = WindowDCs().find(Wnd);
  return it == WindowDCs().end() ? nullptr : it->second;
}

// Example: WS_BORDER on (0,0,100,50) gives (-1,-1,101,51); a full caption and a menu each raise
// the top edge further by their system metric.
bool AdjustWindowRectEx(TRect* Rect, uint32_t Style, bool Menu, uint32_t ExStyle) {
  if (Rect == nullptr) return false;
  int b = StyleBorder(Style, ExStyle);
  InflateRect(*Rect, b, b);
  if ((Style & WS_CAPTION) == WS_CAPTION) Rect->Top -= GetSystemMetrics(SM_CYCAPTION);
  if (Menu) Rect->Top -= GetSystemMetrics(SM_CYMENU);
  return true;
}

// Answers only SPI_GETWORKAREA: the primary screen's available area, or 1024x768 at the origin
// when there is no screen.
bool SystemParametersInfo(UINT Action, UINT, void* Value, UINT) {
  if (Action != SPI_GETWORKAREA || Value == nullptr) return false;
  EnsureGuiApplication();
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect a = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  *static_cast<TRect*>(Value) = Bounds(a.x(), a.y(), a.width(), a.height());
  return true;
}

namespace {

TRect ToTRect(const QRect& r) { return Bounds(r.x(), r.y(), r.width(), r.height()); }

// The screen a rectangle overlaps most, else (Nearest) the one at the least
// distance from it.
QScreen* ScreenOf(const TRect& R, Cardinal Flags) {
  EnsureGuiApplication();
  QScreen* best = nullptr;
  int64_t best_area = 0, best_distance = INT64_MAX;
  QScreen* nearest = nullptr;
  for (QScreen* s : QGuiApplication::screens()) {
    TRect g = ToTRect(s->geometry()), common;
    if (IntersectRect(common, g, R) || (R.IsEmpty() && g.Contains(R.TopLeft()))) {
      int64_t area = std::max<int64_t>(int64_t{common.Width()} * common.Height(), 1);
      if (area > best_area) best = s, best_area = area;
    }
    int64_t dx = std::max({0, g.Left - R.Right, R.Left - g.Right});
    int64_t dy = std::max({0, g.Top - R.Bottom, R.Top - g.Bottom});
    if (dx * dx + dy * dy < best_distance) nearest = s, best_distance = dx * dx + dy * dy;
  }
  if (best != nullptr) return best;
  // With no overlap, the flag picks the nearest screen, the primary screen or nullptr.
  if (Flags == MONITOR_DEFAULTTONEAREST) return nearest;
  if (Flags == MONITOR_DEFAULTTOPRIMARY) return QGuiApplication::primaryScreen();
  return nullptr;
}

}  // namespace

HMONITOR MonitorFromRect(const TRect& Rect, Cardinal Flags) {
  // The monitor handle is the QScreen pointer itself.
  return reinterpret_cast<HMONITOR>(ScreenOf(Rect, Flags));
}

HMONITOR MonitorFromPoint(TPoint Point, Cardinal Flags) {
  return MonitorFromRect(Bounds(Point.X, Point.Y, 0, 0), Flags);
}

bool GetMonitorInfo(HMONITOR Monitor, MONITORINFO* Info) {
  if (Monitor == nullptr || Info == nullptr || Info->cbSize != sizeof(MONITORINFO)) return false;
  auto* screen = reinterpret_cast<QScreen*>(Monitor);
  // Rejects a pointer that is no longer among the current screens.
  if (!QGuiApplication::screens().contains(screen)) return false;
  Info->rcMonitor = ToTRect(screen->geometry());
  Info->rcWork = ToTRect(screen->availableGeometry());
  Info->dwFlags = screen == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
  return true;
}

// Falls back to the primary screen's work area when no monitor is found.
TRect WorkAreaNearest(const TRect& Rect) {
  MONITORINFO info;
  if (GetMonitorInfo(MonitorFromRect(Rect, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  TRect area;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

HWND GetActiveWindow() {
  if (!GuiApplicationExists()) return nullptr;
  // A window that is being activated takes precedence over Qt's active window.
  if (QWidget* activating = ActivatingWindow()) return HandleOfWidget(activating);
  return HandleOfWidget(QApplication::activeWindow());
}

// ---------------------------------------------------------------------------
// Window placement of forms

bool GetWindowPlacement(HWND Wnd, WINDOWPLACEMENT* Placement) {
  auto* form = dynamic_cast<TCustomForm*>(WindowControl(Wnd));
  if (form == nullptr || Placement == nullptr || Placement->length != sizeof(WINDOWPLACEMENT)) return false;
  QWidget* w = form->Widget();
  Placement->flags = 0;
  Placement->showCmd = form->WindowState() == wsMaximized   ? SW_SHOWMAXIMIZED
                       : form->WindowState() == wsMinimized ? SW_SHOWMINIMIZED
                                                            : SW_SHOWNORMAL;
  Placement->ptMinPosition = Placement->ptMaxPosition = TPoint{-1, -1};
  // Normal bounds stored by SetWindowPlacement win; otherwise a visible maximized or minimized
  // form reports Qt's normal geometry, and anything else reports its current bounds.
  QVariant kept = w->property("normalBounds");
  QRect normal = w->normalGeometry();
  if (kept.isValid()) {
    QRect r = kept.toRect();
    Placement->rcNormalPosition = Bounds(r.x(), r.y(), r.width(), r.height());
  } else if (form->WindowState() != wsNormal && w->isVisible() && !normal.isNull()) {
    // The normal geometry is the client area's; a form's Left and Top are
    // its frame's.
    normal.translate(w->pos() - w->geometry().topLeft());
    Placement->rcNormalPosition = Bounds(normal.x(), normal.y(), normal.width(), normal.height());
  } else {
    Placement->rcNormalPosition = form->BoundsRect();
  }
  return true;
}

// Any showCmd other than maximized or minimized means normal; for those two states the normal
// rectangle is only stored on the widget for GetWindowPlacement to read back.
bool SetWindowPlacement(HWND Wnd, const WINDOWPLACEMENT* Placement) {
  auto* form = dynamic_cast<TCustomForm*>(WindowControl(Wnd));
  if (form == nullptr || Placement == nullptr || Placement->length != sizeof(WINDOWPLACEMENT)) return false;
  const TRect& r = Placement->rcNormalPosition;
  TWindowState state = Placement->showCmd == SW_SHOWMAXIMIZED   ? wsMaximized
                       : Placement->showCmd == SW_SHOWMINIMIZED ? wsMinimized
                                                                : wsNormal;
  if (state == wsNormal) {
    // The state is set before the bounds, so the bounds apply to the normal window.
    form->SetWindowState(wsNormal);
    form->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  } else {
    form->SetWindowState(state);
    form->Widget()->setProperty("normalBounds", QRect(r.Left, r.Top, r.Width(), r.Height()));
  }
  return true;
}
