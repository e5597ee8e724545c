// The size grip of drop-down windows and the popup list boxes.
#include <algorithm>

#include "grid/toolkit/ToolCtrlsEh.h"
#include "platform/gui/Popup.h"

namespace {

// One axis of a grip's drag. A grip at the near edge (left, top) moves that
// edge while the far one stays: the size grows by Grow, up to Room (from
// the far edge to the work area's near edge).
int NearEdgeSize(int StartSize, int Grow, int Room) { return std::max(0, std::min(StartSize + Grow, Room)); }

// A grip at the far edge (right, bottom) moves that edge: the client size
// grows by Grow, less what would pass the work area's far edge WorkFar
// (the window's far edge at client size Client being FarEdge).
int FarEdgeClientSize(int StartClient, int Grow, int Client, int FarEdge, int WorkFar) {
  // Example: StartClient 150, Grow 40, Client 150, FarEdge 900, WorkFar 920. Size becomes 190 and
  // the far edge would be 940, so size drops by 20 to 170. The result is never negative.
  int size = StartClient + Grow;
  const int edge = FarEdge + size - Client;
  if (edge > WorkFar) size -= edge - WorkFar;
  return std::max(0, size);
}

}  // namespace

// ---------------------------------------------------------------------------
// TSizeGripEh

TSizeGripEh::TSizeGripEh(TComponent* AOwner) : TCustomControl(AOwner) {
  TControlStyle style = ControlStyle();
  style.Include(csReplicatable);
  style.Include(csCaptureMouse);
  SetControlStyle(style);
  // The grip starts the size of a scroll bar's arrow box. csCaptureMouse keeps MouseMove arriving
  // while a drag leaves the grip.
  SetBounds(Left(), Top(), GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYVSCROLL));
  SetColor(clBtnFace);
  SetCursor(CornerCursor());
}

// Corners are numbered as UpdatePosition places them: 0 top-left, 1 top-right, 2 bottom-right, 3
// bottom-left. Corners 0 and 2 share the NW-SE diagonal.
TCursor TSizeGripEh::CornerCursor() const { return corner_ == 0 || corner_ == 2 ? crSizeNWSE : crSizeNESW; }

void TSizeGripEh::SetCorner(int Value) {
  if (Value == corner_) return;
  corner_ = Value;
  SetCursor(CornerCursor());
  // The new handle builds its region and position through InitWidget.
  RecreateWnd();
}

void TSizeGripEh::SetTriangular(bool Value) {
  if (Value == triangular_) return;
  triangular_ = Value;
  // Without a handle, the region is built later in InitWidget.
  if (HandleAllocated()) UpdateWindowRegion();
}

void TSizeGripEh::SetVisible(bool Value) { ShowWindow(Handle(), Value ? SW_SHOW : SW_HIDE); }

void TSizeGripEh::InitWidget() {
  TCustomControl::InitWidget();
  UpdateWindowRegion();
}

// The triangle that cuts off the grip's corner; then the grip goes into its
// corner with the corner's cursor.
void TSizeGripEh::UpdateWindowRegion() {
  if (triangular_) {
    const int w = Width(), h = Height();
    TPoint p[3];
    switch (corner_) {
      // Each triangle keeps the half of the square on its corner's side. For example, corner 3
      // keeps (0,0)-(0,h)-(w,h), the lower-left half. The default branch serves corner 2 and any
      // other value.
      case 0: p[0] = Point(w - 1, 0), p[1] = Point(0, 0), p[2] = Point(0, h - 1); break;
      case 1: p[0] = Point(w, h - 1), p[1] = Point(w, 0), p[2] = Point(1, 0); break;
      case 3: p[0] = Point(w, h), p[1] = Point(0, h), p[2] = Point(0, 0); break;
      default: p[0] = Point(0, h), p[1] = Point(w, h), p[2] = Point(w, 0); break;
    }
    // The region is created fresh on each call, and the last argument redraws the window at once.
    SetWindowRgn(Handle(), CreatePolygonRgn(p, 3, WINDING), true);
  } else {
    // A null region restores the whole rectangle, which UpdateMRUScrollBar uses beside its scroll
    // bar.
    SetWindowRgn(Handle(), nullptr, true);
  }
  UpdatePosition();
  SetCursor(CornerCursor());
}

void TSizeGripEh::UpdatePosition() {
  TWinControl* parent = Parent();
  if (parent == nullptr || !HandleAllocated()) return;
  int x = 0, y = 0;
  // Example: with a parent client 300 wide and a grip 17 wide, corners 1 and 2 get x = 283.
  if (corner_ == 1 || corner_ == 2) x = parent->ClientWidth() - Width();
  if (corner_ == 2 || corner_ == 3) y = parent->ClientHeight() - Height();
  const bool was = positioning_;
  // While set, the WM_MOVE from this MoveWindow is ignored in Dispatch, and MouseMove does not
  // resize. The previous value is restored even when an exception is thrown.
  positioning_ = true;
  try {
    MoveWindow(Handle(), x, y, Width(), Height(), true);
  } catch (...) {
    positioning_ = was;
    throw;
  }
  positioning_ = was;
}

void TSizeGripEh::ChangeCorner(int Side) {
  static constexpr int kNext[4][4] = {
      // corner 0, 1, 2, 3 after side ...
      {0, 0, 3, 3},  // 0: extends to the left of its right edge
      {1, 1, 2, 2},  // 1: extends to the right
      {0, 1, 1, 0},  // 2: opened above
      {3, 2, 2, 3},  // 3: opened below
  };
  // A side or corner outside 0..3 leaves the corner as it is.
  if (Side < 0 || Side > 3 || corner_ < 0 || corner_ > 3) return;
  // Example: corner 2 with side 0 gives kNext[0][2] = 3.
  SetCorner(kNext[Side][corner_]);
}

// Lines parallel to the diagonal that cuts off the corner, from the
// diagonal towards the corner, in groups of highlight, two shadows and face.
// A line is the pixels at one distance (along X plus along Y) from the
// corner pixel.
void TSizeGripEh::Paint() {
  TCanvas* c = Canvas();
  const int w = Width(), h = Height();
  const bool right = corner_ == 1 || corner_ == 2;
  const bool bottom = corner_ == 2 || corner_ == 3;
  const auto line = [&](int Offset, TColor Color) {
    // Offset 0 is the line farthest from the corner. With w 17 the loop's last group uses offsets
    // 12..15, that is distances 3..0, so the corner pixel itself gets clBtnFace. Negative
    // distances draw nothing.
    const int distance = w - 2 - Offset;
    for (int dx = 0; dx <= distance; ++dx) {
      const int dy = distance - dx;
      // Pixels beyond a dimension are skipped, which matters when h is smaller than w.
      if (dx < w && dy < h) c->SetPixel(right ? w - 1 - dx : dx, bottom ? h - 1 - dy : dy, Color);
    }
  };
  for (int i = 1; i < w; i += 4) {
    line(i - 1, clBtnHighlight);
    line(i, clBtnShadow);
    line(i + 1, clBtnShadow);
    line(i + 2, clBtnFace);
  }
}

void TSizeGripEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // The start point is kept in screen coordinates because the grip moves with the parent during
  // the drag.
  start_point_ = ClientToScreen(Point(X, Y));
  if (TWinControl* parent = Parent()) {
    start_width_ = parent->Width();
    start_height_ = parent->Height();
    start_client_width_ = parent->ClientWidth();
    start_client_height_ = parent->ClientHeight();
  }
}

void TSizeGripEh::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  TWinControl* parent = Parent();
  // Only a captured left-button drag resizes. positioning_ stops re-entry while the grip is moving
  // itself.
  if (!Shift.Contains(ssLeft) || !MouseCapture() || positioning_ || parent == nullptr) return;
  const TPoint p = ClientToScreen(Point(X, Y));
  if (p == last_point_) return;
  TRect window;
  GetWindowRect(parent->Handle(), &window);
  // The work area of the monitor the parent is on.
  const TRect work = WorkAreaNearest(window);
  const int clientWidth = parent->ClientWidth(), clientHeight = parent->ClientHeight();

  // Corners 0 and 3 sit on the left edge. Moving left widens the parent, and Left shifts by the
  // change so the right edge stays put. The room, from window.Right to work.Left, keeps the left
  // edge on screen. Example: start width 200, moved 30 left → 230.
  if (corner_ == 0 || corner_ == 3) {
    const int old = parent->Width();
    parent->SetWidth(NearEdgeSize(start_width_, start_point_.X - p.X, window.Right - work.Left));
    parent->SetLeft(parent->Left() - (parent->Width() - old));
  } else {
    // Right-edge corners size the client, capped so the window's right edge stays at or before
    // work.Right.
    parent->SetClientWidth(
        FarEdgeClientSize(start_client_width_, p.X - start_point_.X, clientWidth, window.Right, work.Right));
  }
  // Re-read because the horizontal step may have moved or resized the window.
  GetWindowRect(parent->Handle(), &window);
  if (corner_ == 0 || corner_ == 1) {
    const int old = parent->Height();
    parent->SetHeight(NearEdgeSize(start_height_, start_point_.Y - p.Y, window.Bottom - work.Top));
    parent->SetTop(parent->Top() - (parent->Height() - old));
  } else {
    parent->SetClientHeight(FarEdgeClientSize(start_client_height_, p.Y - start_point_.Y, parent->ClientHeight(),
                                              window.Bottom, work.Bottom));
  }

  last_point_ = p;
  // on_parent_resized_ runs only when the client size actually changed.
  if (parent->ClientWidth() != clientWidth || parent->ClientHeight() != clientHeight) on_parent_resized_(this);
  UpdatePosition();
}

void TSizeGripEh::Dispatch(TMessage& Message) {
  // Moved by anyone else, the grip goes back into its corner.
  if (Message.Msg == WM_MOVE && !positioning_) UpdatePosition();
  TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TPopupListboxEh

TPopupListboxEh::TPopupListboxEh(TComponent* AOwner) : TCustomListBox(AOwner) {
  TControlStyle style = ControlStyle();
  style.Include(csReplicatable);
  SetControlStyle(style);
  // Owner drawing makes items arrive as CN_DRAWITEM in Dispatch.
  SetStyle(lbOwnerDrawFixed);
  SetTabStop(false);
  border_width_ = Ctl3D() ? 2 : 0;
  // The list owns and parents the grip. Notification nulls the pointer when the grip is removed.
  size_grip_ = new TSizeGripEh(this);
  size_grip_->SetParent(this);
  // OnData supplies the text in virtual mode (see SetItemsList), and the destructor unhooks it.
  SetOnData({this, &TPopupListboxEh::GetItemText});
}

TPopupListboxEh::~TPopupListboxEh() { SetOnData({}); }

void TPopupListboxEh::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomListBox::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == size_grip_) size_grip_ = nullptr;
  if (AComponent == images_) {
    images_ = nullptr;
    Invalidate();
  }
}

void TPopupListboxEh::SetImages(TCustomImageList* Value) {
  if (Value == images_) return;
  // The free notification moves from the old image list to the new one, so only the current list
  // can clear images_.
  if (images_ != nullptr) images_->RemoveFreeNotification(this);
  images_ = Value;
  if (images_ != nullptr) images_->FreeNotification(this);
  Invalidate();
}

void TPopupListboxEh::SetItemsList(TStrings* List) {
  items_list_ = List;
  // With a list, items come virtually through GetItemText; with nullptr, the list's own items are
  // used.
  SetStyle(List != nullptr ? lbVirtualOwnerDraw : lbOwnerDrawFixed);
  Invalidate();
}

void TPopupListboxEh::GetItemText(TWinControl*, int Index, String& Text) {
  // A missing list or an out-of-range index leaves Text unchanged.
  if (items_list_ != nullptr && Index >= 0 && Index < items_list_->Count()) Text = items_list_->Strings(Index);
}

// The styles of the window: a frameless pop-up with a border of one pixel
// without Ctl3D (the raised border is drawn in the non-client area).
void TPopupListboxEh::WindowStyles(uint32_t& Style, uint32_t& ExStyle) const {
  // WS_BORDER is stripped first so it is present only without Ctl3D. WS_CLIPCHILDREN keeps list
  // painting off the grip and the scroll bar.
  Style &= ~(WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_BORDER);
  Style |= WS_POPUP | WS_CLIPCHILDREN;
  if (!Ctl3D()) Style |= WS_BORDER;
  ExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
}

void TPopupListboxEh::CreateParams(TCreateParams& Params) {
  TCustomListBox::CreateParams(Params);
  WindowStyles(Params.Style, Params.ExStyle);
  Params.WindowClass.style |= CS_SAVEBITS;
}

// The style frame plus the painted edge on both sides. With Ctl3D on, the edge adds 4.
int TPopupListboxEh::GetBorderHeight() const {
  uint32_t style = 0, exStyle = 0;
  WindowStyles(style, exStyle);
  TRect r = Rect(0, 0, 0, 0);
  AdjustWindowRectEx(&r, style, false, exStyle);
  return r.Height() + 2 * border_width_;
}

int TPopupListboxEh::GetTextHeight() const {
  TCanvas measure;
  measure.Font()->Assign(Font());
  // Used only when ItemHeight is not positive; "Wg" covers both ascender and descender.
  return measure.TextHeight("Wg");
}

// At least one row: with Rows 0, item height 16 and border 4, the height is 20.
void TPopupListboxEh::SetRowCount(int Rows) { SetHeight(ItemHeight() * std::max(1, Rows) + GetBorderHeight()); }

void TPopupListboxEh::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const int border = GetBorderHeight();
  int row = ItemHeight();
  if (row <= 0) row = std::max(GetTextHeight(), 1);
  // The height snaps down to whole rows. Example: AHeight 90, border 4, row 16 gives (86/16) = 5
  // rows and a height of 84.
  row_count_ = std::max(1, (AHeight - border) / row);
  TCustomListBox::SetBounds(ALeft, ATop, AWidth, border + row_count_ * row);
}

// The list never takes focus, so the editor keeps it.
bool TPopupListboxEh::CanFocus() const { return false; }

void TPopupListboxEh::PaintBorder() {
  if (!Ctl3D() || !HandleAllocated()) return;
  HDC dc = GetWindowDC(Handle());
  if (dc == nullptr) return;
  TRect r;
  GetWindowRect(Handle(), &r);
  // Moves the rectangle to window-DC coordinates, with its origin at 0,0.
  OffsetRect(r, -r.Left, -r.Top);
  DrawEdge(dc, r, BDR_RAISEDOUTER, BF_RECT);
  InflateRect(r, -1, -1);
  DrawEdge(dc, r, BDR_RAISEDINNER, BF_RECT);
}

void TPopupListboxEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      TCustomListBox::Dispatch(Message);
      // Shrinks the first rectangle by the painted edge on each side, as PopupFrameMessageEh does.
      if (Message.LParam != 0) InflateRect(*reinterpret_cast<TRect*>(Message.LParam), -border_width_, -border_width_);
      return;
    case WM_NCPAINT:
      TCustomListBox::Dispatch(Message);
      PaintBorder();
      return;
    case CM_CTL3DCHANGED:
      TCustomListBox::Dispatch(Message);
      border_width_ = Ctl3D() ? 2 : 0;
      // Recreating applies the new border through WM_NCCALCSIZE and the new WS_BORDER choice.
      RecreateWnd();
      return;
    case WM_SIZE:
      TCustomListBox::Dispatch(Message);
      if (size_grip_ != nullptr) size_grip_->UpdatePosition();
      size_grip_resized_ = true;
      return;
    case WM_WINDOWPOSCHANGING: {
      TCustomListBox::Dispatch(Message);
      auto* pos = reinterpret_cast<WINDOWPOS*>(Message.LParam);
      const bool busy = ComponentState().Contains(csReading) || ComponentState().Contains(csDestroying);
      // Each side has a floor of one scroll-bar size. The floor is skipped while loading or
      // destroying, or when the size is not changing.
      if (pos != nullptr && !busy && (pos->flags & SWP_NOSIZE) == 0) {
        pos->cx = std::max(pos->cx, GetSystemMetrics(SM_CXVSCROLL));
        pos->cy = std::max(pos->cy, GetSystemMetrics(SM_CYVSCROLL));
      }
      return;
    }
    case CM_DROPDOWNSIDEEH:
      // WParam is the side the list dropped to. ChangeCorner moves the grip to match.
      if (size_grip_ != nullptr) size_grip_->ChangeCorner(static_cast<int>(Message.WParam));
      Message.Result = 0;
      return;
    case CN_DRAWITEM:
      if (Message.LParam != 0) {
        // The editor keeps the focus; the list shows its selection as focused.
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
        if (dis->itemID >= 0 && dis->itemID == ItemIndex()) dis->itemState |= ODS_FOCUS;
        if (images_ != nullptr) {
          // With images the item is drawn entirely here, and the base never sees the message.
          DrawItemWithImage(Message);
          return;
        }
      }
      break;
    default:
      break;
  }
  TCustomListBox::Dispatch(Message);
}

// The canvas borrows the system's DC only for this item and drops it on every exit, including when
// an exception is thrown.
void TPopupListboxEh::DrawItemWithImage(TMessage& Message) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
  TOwnerDrawState state;
  if (dis->itemState & ODS_SELECTED) state.Include(odSelected);
  if (dis->itemState & ODS_FOCUS) state.Include(odFocused);
  if (dis->itemState & ODS_DISABLED) state.Include(odDisabled);
  TCanvas* c = Canvas();
  c->SetHandle(dis->hDC);
  try {
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    if (dis->itemID >= 0 && state.Contains(odSelected)) {
      c->Brush()->SetColor(clHighlight);
      c->Font()->SetColor(clHighlightText);
    }
    TRect r = dis->rcItem;
    if (dis->itemID < 0) c->FillRect(r);
    else DrawItem(dis->itemID, r, state);
    // Same strip width as DrawItem, so the focus rectangle skips the image.
    const int strip = images_ != nullptr ? images_->Width() + 4 : 0;
    if (RightToLeft()) r.Right -= strip;
    else r.Left += strip;
    if (state.Contains(odFocused)) c->DrawFocusRect(r);
  } catch (...) {
    c->SetHandle(nullptr);
    throw;
  }
  c->SetHandle(nullptr);
  // Result 1 marks the item as drawn.
  Message.Result = 1;
}

void TPopupListboxEh::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
  if (images_ == nullptr) {
    TCustomListBox::DrawItem(Index, Rect, State);
    return;
  }
  TCanvas* c = Canvas();
  // The strip is 4 pixels wider than an image: 16-pixel images give 20 pixels, on the left, or on
  // the right under RightToLeft.
  const int strip = images_->Width() + 4;
  TRect image = Rect;
  if (RightToLeft()) image.Left = image.Right - strip;
  else image.Right = image.Left + strip;
  int imageIndex = Index;
  // The handler may replace the default, which is the item's own index.
  on_get_image_index_(Owner(), Index, imageIndex);
  c->FillRect(image);
  DrawImageCentered(c->Handle(), image, images_, imageIndex, State.Contains(odSelected));
  if (RightToLeft()) Rect.Right -= strip;
  else Rect.Left += strip;
  // Indexes at or past Count get only the image strip.
  if (Index >= Count()) return;
  const String text = ItemText(Index);
  // Right-to-left text is aligned 2 pixels from the right edge; otherwise it is indented by 1
  // pixel.
  const int x = RightToLeft() ? Rect.Right - c->TextWidth(text) - 2 : Rect.Left + 1;
  ExtTextOut(c->Handle(), x, Rect.Top, ETO_CLIPPED | ETO_OPAQUE, &Rect, text, static_cast<int>(text.size()));
}

// Incremental search: the typed text restarts after a pause of more than
// 2000 ms; Backspace and Esc clear it.
void TPopupListboxEh::KeyPress(WideChar& Key) {
  if (Key == VK_BACK || Key == VK_ESCAPE) {
    search_text_.clear();
    search_pending_ = 0;
  } else if (IsTextChar(Key)) {
    const Cardinal now = GetTickCount();
    // Unsigned subtraction still gives elapsed milliseconds across tick-counter wraparound.
    if (now - search_time_ > 2000) {
      search_text_.clear();
      search_pending_ = 0;
    }
    search_time_ = now;
    // The text is capped at 32 characters. Later keys still repeat the search.
    if (Utf8Length(search_text_) < 32) Utf8AppendWideChar(search_text_, Key, search_pending_);
    // An index of -1 searches the whole list for the first item starting with the text.
    Perform(LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(search_text_.c_str()));
    // Consumed, so the base gets no character.
    Key = 0;
  }
  TCustomListBox::KeyPress(Key);
}

// Hot tracking: the item under a pointer that moved (no button held).
void TPopupListboxEh::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomListBox::MouseMove(Shift, X, Y);
  const TPoint p = Point(X, Y);
  // Reports at an unchanged position do not move the selection.
  if (p == last_mouse_) return;
  last_mouse_ = p;
  if (Shift.Contains(ssLeft) || Shift.Contains(ssRight) || Shift.Contains(ssMiddle)) return;
  // The true argument makes ItemAtPos return a negative value outside any item, and then the
  // selection stays.
  const int index = ItemAtPos(p, true);
  if (index >= 0) SetItemIndex(index);
}

bool TPopupListboxEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  // An unhandled notch scrolls one row, and true stops further handling.
  if (!TCustomListBox::DoMouseWheelDown(Shift, MousePos)) SetTopIndex(TopIndex() + 1);
  return true;
}

bool TPopupListboxEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (!TCustomListBox::DoMouseWheelUp(Shift, MousePos)) SetTopIndex(TopIndex() - 1);
  return true;
}

// ---------------------------------------------------------------------------
// TMRUListboxEh

TMRUListboxEh::TMRUListboxEh(TComponent* AOwner) : TPopupListboxEh(AOwner) {
  // This bar replaces the list's own scroll bars, which CreateParams removes.
  scroll_bar_ = new TScrollBar(this);
  TControlStyle style = scroll_bar_->ControlStyle();
  style.Include(csReplicatable);
  scroll_bar_->SetControlStyle(style);
  scroll_bar_->SetKind(sbVertical);
  scroll_bar_->SetParent(this);
  scroll_bar_->SetWidth(GetSystemMetrics(SM_CXVSCROLL));
  scroll_bar_->SetTabStop(false);
  // The original procedure is saved, and ScrollBarWndProc forwards every message it does not
  // handle to it.
  scroll_bar_proc_ = scroll_bar_->WindowProc();
  scroll_bar_->SetWindowProc({this, &TMRUListboxEh::ScrollBarWndProc});
  UpdateMRUScrollBar();
}

TMRUListboxEh::~TMRUListboxEh() {
  if (scroll_bar_ != nullptr) scroll_bar_->SetWindowProc({});
}

void TMRUListboxEh::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent == scroll_bar_) {
    // The procedure is unhooked before the pointer is dropped.
    scroll_bar_->SetWindowProc({});
    scroll_bar_ = nullptr;
  }
  TPopupListboxEh::Notification(AComponent, Operation);
}

void TMRUListboxEh::CreateParams(TCreateParams& Params) {
  TPopupListboxEh::CreateParams(Params);
  Params.Style &= ~(WS_HSCROLL | WS_VSCROLL);
}

// The bar stands at the right of the client area, beside the grip when the
// grip sits in a right-hand corner.
void TMRUListboxEh::ResetScrollBarPosition() {
  if (scroll_bar_ == nullptr) return;
  const int width = GetSystemMetrics(SM_CXVSCROLL), height = ClientHeight();
  const int grip = SizeGrip() != nullptr ? SizeGrip()->Height() : 0;
  const int corner = SizeGrip() != nullptr ? SizeGrip()->Corner() : 0;
  int top = 0, barHeight = height;
  // Example: client height 200, grip 17. Corner 1 gives top 17 and height 183; corner 2 gives top
  // 0 and height 183.
  if (corner == 2) barHeight = height - grip;
  else if (corner == 1) top = grip, barHeight = height - grip;
  // While set, ScrollBarWndProc passes on the WM_MOVE caused by this SetBounds instead of
  // repositioning again.
  repositioning_ = true;
  try {
    scroll_bar_->SetBounds(ClientWidth() - width, top, width, std::max(0, barHeight));
  } catch (...) {
    repositioning_ = false;
    throw;
  }
  repositioning_ = false;
}

void TMRUListboxEh::UpdateMRUScrollBar() {
  if (scroll_bar_ == nullptr) return;
  scroll_bar_->SetCtl3D(false);
  ResetScrollBarPosition();
  scroll_bar_->SetPageSize(0);
  // Example: client height 160 with 16-pixel rows shows 10 rows. With 25 items the range is 0..24
  // and the page is 10.
  const int visible = ClientHeight() / std::max(ItemHeight(), 1);
  const int count = Count();
  TSizeGripEh* grip = SizeGrip();
  if (count > 0 && count > visible) {
    scroll_bar_->SetParams(TopIndex(), 0, count - 1);
    scroll_bar_->SetPageSize(visible);
    scroll_bar_->SetVisible(true);
    // Beside a visible bar, a grip in a right-hand corner becomes a full square that fills the
    // space left beside the bar.
    if (grip != nullptr) grip->SetTriangular(grip->Corner() != 1 && grip->Corner() != 2);
  } else {
    scroll_bar_->SetVisible(false);
    if (grip != nullptr) grip->SetTriangular(true);
  }
}

void TMRUListboxEh::ScrollBarWndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CN_VSCROLL:
      // Scrolling on the bar becomes the list's WM_VSCROLL, and the bar's own procedure is
      // skipped.
      Perform(WM_VSCROLL, Message.WParam, 0);
      return;
    case WM_MOVE:
      // When the bar is moved from outside, it is put back and refreshed.
      if (!repositioning_) {
        ResetScrollBarPosition();
        UpdateMRUScrollBar();
        Message.Result = 0;
        return;
      }
      break;
    default:
      break;
  }
  scroll_bar_proc_(Message);
}

void TMRUListboxEh::Dispatch(TMessage& Message) {
  // Captured before dispatch so that any scroll can be detected afterwards.
  const int top = TopIndex();
  TPopupListboxEh::Dispatch(Message);
  switch (Message.Msg) {
    case CM_DROPDOWNSIDEEH:
    case WM_SIZE:
    case CM_MOUSEWHEEL:
    case CM_CHANGED:
      UpdateMRUScrollBar();
      break;
    default:
      // The thumb follows the list however it scrolled.
      if (TopIndex() != top && scroll_bar_ != nullptr && scroll_bar_->Visible()) scroll_bar_->SetPosition(TopIndex());
      break;
  }
}
