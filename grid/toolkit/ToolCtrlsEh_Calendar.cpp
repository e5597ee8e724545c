// ToolCtrlsEh: the drop-down month calendar.
#include "grid/toolkit/ToolCtrlsEh.h"

#include "platform/gui/Popup.h"

namespace {

constexpr int kCalendarBorder = 2;

// Releases over these close the calendar accepting its date: the hit codes
// with a bit of kAcceptBits, less the day names and the title's arrows.
constexpr Cardinal kAcceptBits = 0x20001;

bool AcceptsRelease(Cardinal Hit) {
  return (Hit & kAcceptBits) != 0 && Hit != MCHT_CALENDARDAY && Hit != MCHT_TITLEBTNNEXT &&
         Hit != MCHT_TITLEBTNPREV;
}

}  // namespace

// Returns false and closes nothing when the popup's owner does not implement IPopupOwnerEh.
// KeyDown clears the key only on true, so a calendar without such an owner still passes Enter and
// Esc on.
bool CloseUpPopupOwnerEh(TComponent* Popup, bool Accept) {
  IPopupOwnerEh* owner = Supports<IPopupOwnerEh>(Popup->Owner());
  if (owner == nullptr) return false;
  owner->CloseUp(Accept);
  return true;
}

// Turns child-window parameters into a frameless pop-up. WS_BORDER is added only without Ctl3D,
// because with Ctl3D PaintBorder draws the edge by hand. ExStyle is overwritten, not merged, so
// any extended style the base set is dropped.
void PopupCreateParamsEh(TCreateParams& Params, bool Ctl3D) {
  Params.Style &= ~(WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  Params.Style |= WS_POPUP;
  if (!Ctl3D) Params.Style |= WS_BORDER;
  Params.ExStyle = WS_EX_TOOLWINDOW;
  Params.WindowClass.style |= CS_SAVEBITS;
}

// Called after the base window procedure, so it adjusts what the base produced. On WM_NCCALCSIZE
// the proposed client rectangle rgrc[0] shrinks on every side: with BorderWidth 2 the client is 4
// pixels narrower and 4 shorter, leaving room for the painted edge.
void PopupFrameMessageEh(TMessage& Message, int BorderWidth) {
  if (Message.Msg == WM_GETDLGCODE) Message.Result |= DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
  if (Message.Msg == WM_NCCALCSIZE && Message.LParam != 0)
    InflateRect(reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0], -BorderWidth, -BorderWidth);
}

// Returns true when the message is fully handled and the caller must not pass it on. Enter and Esc
// are claimed only when an owner can close up. A posted cancel does nothing once the window is
// gone or hidden.
bool PopupCloseMessageEh(TWinControl* Popup, TMessage& Message) {
  switch (Message.Msg) {
    case CM_WANTSPECIALKEY:
      if ((Message.WParam != VK_RETURN && Message.WParam != VK_ESCAPE) || !Supports<IPopupOwnerEh>(Popup->Owner()))
        return false;
      Message.Result = 1;
      return true;
    case CM_CLOSEUPCANCELEH:
      if (Popup->HandleAllocated() && IsWindowVisible(Popup->Handle())) CloseUpPopupOwnerEh(Popup, false);
      return true;
    default:
      return false;
  }
}

TPopupMonthCalendarEh::TPopupMonthCalendarEh(TComponent* AOwner) : TMonthCalendar(AOwner) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetCtl3D(true);
  SetParentCtl3D(false);
  // Recomputed the same way on CM_CTL3DCHANGED; WM_NCCALCSIZE and CanAutoSize both read it.
  border_width_ = Ctl3D() ? kCalendarBorder : 0;
  // Paired with the call in the destructor, which passes false.
  WatchFocusForDropDown(this, true);
}

TPopupMonthCalendarEh::~TPopupMonthCalendarEh() { WatchFocusForDropDown(this, false); }

void TPopupMonthCalendarEh::CreateParams(TCreateParams& Params) {
  TMonthCalendar::CreateParams(Params);
  PopupCreateParamsEh(Params, Ctl3D());
}

bool TPopupMonthCalendarEh::CanAutoSize(int& NewWidth, int& NewHeight) {
  // The base size covers only the calendar itself; the painted edge on both sides and the style's
  // frame are added on top.
  if (!TMonthCalendar::CanAutoSize(NewWidth, NewHeight)) return false;
  // Also the frame of the window's style (WS_BORDER without Ctl3D), which
  // would otherwise cut off the calendar's edges.
  TCreateParams params;
  // Yields the same pop-up styles as the real window, so the measured frame matches it.
  CreateParams(params);
  TRect frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, params.Style, false, params.ExStyle);
  // With Ctl3D on, border_width_ is 2, so 4 pixels plus the frame's growth are added to each
  // dimension.
  NewWidth += 2 * border_width_ + frame.Width();
  NewHeight += 2 * border_width_ + frame.Height();
  return true;
}

void TPopupMonthCalendarEh::KeyDown(Word& Key, TShiftState Shift) {
  TMonthCalendar::KeyDown(Key, Shift);
  // The base sees the key first. Key is cleared only if an owner closed up, with Enter accepting
  // and Esc cancelling.
  if ((Key == VK_RETURN || Key == VK_ESCAPE) && CloseUpPopupOwnerEh(this, Key == VK_RETURN)) Key = 0;
}

void TPopupMonthCalendarEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TMonthCalendar::MouseDown(Button, Shift, X, Y);
  // A press outside the calendar's bounds cancels the drop-down.
  if (!Rect(0, 0, Width(), Height()).Contains(Point(X, Y))) CloseUpPopupOwnerEh(this, false);
}

void TPopupMonthCalendarEh::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TMonthCalendar::MouseUp(Button, Shift, X, Y);
  if (!Rect(0, 0, Width(), Height()).Contains(Point(X, Y))) return;
  MCHITTESTINFO info;
  info.pt = Point(X, Y);
  // MCM_HITTEST fills info.uHit for the released point, and AcceptsRelease decides from it.
  Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
  if (AcceptsRelease(info.uHit)) CloseUpPopupOwnerEh(this, true);
}

bool TPopupMonthCalendarEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  // One unhandled notch moves the date a day forward (Up moves it back). Returning true keeps the
  // wheel from going any further.
  if (!TMonthCalendar::DoMouseWheelDown(Shift, MousePos)) SetDate(Date() + 1);
  return true;
}

bool TPopupMonthCalendarEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (!TMonthCalendar::DoMouseWheelUp(Shift, MousePos)) SetDate(Date() - 1);
  return true;
}

void TPopupMonthCalendarEh::WndProc(TMessage& Message) {
  // Close messages are consumed before the base sees them.
  if (PopupCloseMessageEh(this, Message)) return;
  TMonthCalendar::WndProc(Message);
  PopupFrameMessageEh(Message, border_width_);
  switch (Message.Msg) {
    case WM_NCPAINT:
      // The raised edge is drawn after the base has painted the non-client area.
      PaintBorder();
      break;
    case WM_KILLFOCUS: {
      // Posted, so that the click that moved the focus ends first.
      HWND gaining = reinterpret_cast<HWND>(Message.WParam);
      // No close is posted when focus moves into one of the calendar's own children.
      if (HandleAllocated() && !IsChild(Handle(), gaining)) PostMessage(Handle(), CM_CLOSEUPCANCELEH, 0, 0);
      break;
    }
    case CM_CTL3DCHANGED:
      border_width_ = Ctl3D() ? kCalendarBorder : 0;
      // The window is recreated so WM_NCCALCSIZE runs with the new width; AdjustSize then lets
      // CanAutoSize add it.
      RecreateWnd();
      AdjustSize();
      break;
    default:
      break;
  }
}

void TPopupMonthCalendarEh::PaintBorder() {
  // Without Ctl3D, the WS_BORDER frame set by PopupCreateParamsEh draws the edge.
  if (!Ctl3D()) return;
  HDC dc = GetWindowDC(Handle());
  if (dc == nullptr) return;
  TRect r = Rect(0, 0, Width(), Height());
  // Two one-pixel edges, outer then inner, fill the 2-pixel border that WM_NCCALCSIZE reserved.
  DrawEdge(dc, r, BDR_RAISEDOUTER, BF_RECT);
  InflateRect(r, -1, -1);
  DrawEdge(dc, r, BDR_RAISEDINNER, BF_RECT);
}
