// TCustomGrid and TInplaceEdit: the window over the layout arithmetic.
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "platform/gui/Cursors.h"
#include "platform/gui/GDI.h"
#include "platform/gui/Grids.h"
#include "platform/gui/ScrollBars.h"

namespace {

// Timer id passed to SetTimer and KillTimer, and matched against WParam of WM_TIMER in Dispatch;
// it is the only timer the grid starts.
constexpr uintptr_t kScrollTimer = 1;
// Period handed to SetTimer while a mouse selection is dragged; each tick lets WMTimer scroll by
// at most one cell per direction toward the pointer.
constexpr Cardinal kScrollInterval = 60;

// A rectangle with zero or negative width or height counts as empty, e.g. Left 10 and Right 10; an
// empty cell rectangle hides the editor and skips invalidation.
bool IsEmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// The drag feedback: a transparent child over the grid's client area that
// draws a dotted line or a bar. The mouse goes through it to the grid.
constexpr const char* kDragMarkName = "gridDragMark";
// kMarkNone hides the mark, kMarkLine is the dotted sizing line and kMarkBar is the solid
// insertion bar shown while moving a column or row.
enum { kMarkNone, kMarkLine, kMarkBar };

class DragMarkWidget : public QWidget {
 public:
  // The object name is how SetDragMark finds this one mark again among the grid widget's direct
  // children; with no focus policy the keys stay with the grid.
  explicit DragMarkWidget(QWidget* Parent) : QWidget(Parent) {
    setObjectName(kDragMarkName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  // kind, vertical, pos and length are written by SetDragMark before each repaint; Area and
  // paintEvent only read them.
  int kind = kMarkNone;
  bool vertical = true;
  int pos = 0, length = 0;

  // The pixels the mark covers.
  QRect Area() const {
    // A line is one pixel thick across the whole widget, e.g. vertical at pos 50 covers x 50 over
    // the full height.
    if (kind == kMarkLine) return vertical ? QRect(pos, 0, 1, height()) : QRect(0, pos, width(), 1);
    // A bar is two pixels thick and straddles pos (pos - 1 and pos) for length pixels, e.g.
    // vertical, pos 50, length 100 gives QRect(49, 0, 2, 100).
    if (kind == kMarkBar) return vertical ? QRect(pos - 1, 0, 2, length) : QRect(0, pos - 1, length, 2);
    return QRect();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (kind == kMarkBar) {
      p.fillRect(Area(), Qt::black);
    } else if (kind == kMarkLine) {
      // Every other pixel, as a dotted pen draws it.
      const int n = vertical ? height() : width();
      // With n = 7 the pixels at 0, 2, 4 and 6 are filled, so the line alternates set and unset
      // pixels.
      for (int i = 0; i < n; i += 2) p.fillRect(vertical ? QRect(pos, i, 1, 1) : QRect(i, pos, 1, 1), Qt::black);
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TInplaceEdit

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  // The editor starts hidden and outside the tab order; it only appears once the grid calls Move
  // with a cell rectangle.
  SetParentCtl3D(false);
  SetCtl3D(false);
  SetTabStop(false);
  SetBorderStyle(bsNone);
  TControl::SetVisible(false);
}

// Moves the editor onto a cell rectangle in grid client coordinates, or hides it when that
// rectangle is empty (a cell with no width or height).
void TInplaceEdit::Move(const TRect& Loc) {
  if (IsEmptyRect(Loc)) {
    Hide();
    return;
  }
  SetBounds(Loc.Left, Loc.Top, Loc.Width(), Loc.Height());
  TControl::SetVisible(true);
  // Re-applies the text margins for the new size and keeps the caret in view; focus follows only
  // when the grid itself has it, so a grid without focus never has focus pulled into its editor.
  BoundsChanged();
  if (grid_ != nullptr && grid_->Focused()) SetFocus();
}

void TInplaceEdit::Hide() {
  // Already hidden: nothing to do, and the focus is not touched.
  if (!TControl::Visible()) return;
  if (Focused() && grid_ != nullptr && grid_->CanFocus()) {
    // The focus goes straight to the grid: hiding the focused window would
    // hand it to the next control in the tab order first, which would be
    // entered (its OnEnter, its text selected) on the way.
    hiding_ = true;
    // hiding_ must not stay set if SetFocus throws, or every later exit would skip the mask check.
    try {
      grid_->SetFocus();
    } catch (...) {
      hiding_ = false;
      throw;
    }
    hiding_ = false;
    // A grid that always shows its editor took it back with the focus.
    if (Focused()) return;
  }
  // Reached either when the editor did not have the focus or when the grid kept it after taking
  // it.
  TControl::SetVisible(false);
}

// hiding_ is set only during Hide's SetFocus call on the grid, so only that exit bypasses the mask
// edit's own exit handling.
void TInplaceEdit::DoExit() {
  // An editor being hidden is left as one that is not showing: its text
  // went to the grid already and is not checked against the mask.
  if (hiding_) TCustomEdit::DoExit();
  else TCustomMaskEdit::DoExit();
}

// A hidden editor has nothing on screen, so the repaint request is dropped.
void TInplaceEdit::Invalidate() {
  if (TControl::Visible()) TControl::Invalidate();
}

// Guarded so calls made while the editor or its parent cannot take focus do nothing.
void TInplaceEdit::SetFocus() {
  if (CanFocus()) TWinControl::SetFocus();
}

// Puts the caret after the last character, e.g. text "abc" gives SelStart 3.
void TInplaceEdit::Deselect() { SetSelStart(static_cast<int>(Text().size())); }

// Loads the grid's current cell into the editor. The old text is emptied first and the mask is set
// before the new text, so the new text is taken under the new cell's mask and the previous cell's
// text is never held under it.
void TInplaceEdit::UpdateContents() {
  if (grid_ == nullptr) return;
  SetText(String());
  SetEditMask(grid_->GetEditMask(grid_->Col(), grid_->Row()));
  SetText(grid_->GetEditText(grid_->Col(), grid_->Row()));
  // The grid's edit limit becomes the editor's maximum length.
  SetMaxLength(grid_->GetEditLimit());
}

// Sets the edit's formatting rectangle inset two pixels from left, top and right, e.g. an 80 x 20
// editor gets Rect(2, 2, 78, 20); EM_SETRECTNP applies it without a redraw, and EM_SCROLLCARET
// brings the caret back into view.
void TInplaceEdit::BoundsChanged() {
  TRect r = Rect(2, 2, Width() - 2, Height());
  Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
  Perform(EM_SCROLLCARET);
}

// A standalone editor is always modifiable; inside a grid the grid decides.
bool TInplaceEdit::EditCanModify() { return grid_ == nullptr || grid_->CanEditModify(); }

// Decides which keys the grid handles instead of the editor. A key passed to the grid is zeroed,
// so neither the grid's OnKeyDown handler nor the mask edit sees it again.
void TInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  if (grid_ == nullptr) {
    TCustomMaskEdit::KeyDown(Key, Shift);
    return;
  }
  auto sendToParent = [&] {
    grid_->KeyDown(Key, Shift);
    Key = 0;
  };
  // Left, Right, Home and End go to the grid only when the editor always shows; otherwise they
  // move the caret.
  const bool forward = grid_->Options().Contains(goAlwaysShowEditor);
  const bool ctrl = Shift.Contains(ssCtrl);
  const int len = static_cast<int>(Text().size());
  const int start = SelStart(), end = start + SelLength();
  // rightSide is true with the caret at the end and nothing selected, or with all text selected;
  // for "abc" that is caret at 3, or selection 0..3.
  const bool rightSide = (start == 0 || end == start) && end == len;
  // leftSide is true with the caret at 0 and nothing selected, or with all text selected; so all
  // text selected lets the key leave in either direction.
  const bool leftSide = start == 0 && (end == 0 || end == len);
  switch (Key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    // Vertical movement, paging and Escape are always grid keys; Escape then restores the cell
    // text in TCustomGrid::KeyDown.
    case VK_ESCAPE: sendToParent(); break;
    case VK_INSERT:
      // Plain Insert belongs to the grid; Shift+Insert pastes, so it is dropped when the grid
      // forbids changes.
      if (Shift.Empty()) sendToParent();
      else if (Shift == TShiftState{ssShift} && !grid_->CanEditModify()) Key = 0;
      break;
    case VK_LEFT:
    case VK_HOME:
      // Ctrl moves cells from anywhere in the text; without Ctrl the caret must already be at the
      // left edge.
      if (forward && (ctrl || leftSide)) sendToParent();
      break;
    case VK_RIGHT:
    case VK_END:
      if (forward && (ctrl || rightSide)) sendToParent();
      break;
    case VK_F2:
      // F2 goes only to the grid's OnKeyDown handler; if the handler leaves it as F2, the caret
      // moves to the end and the key is not passed on.
      grid_->OnKeyDown()(grid_, Key, Shift);
      if (Key == VK_F2) {
        Deselect();
        return;
      }
      break;
    case VK_TAB:
      // Alt+Tab is left alone; any other Tab goes to the grid for cell navigation.
      if (!Shift.Contains(ssAlt)) sendToParent();
      break;
    case VK_DELETE:
      // Ctrl+Delete is a grid key; plain Delete edits text and is dropped when the grid forbids
      // changes.
      if (ctrl) sendToParent();
      else if (!grid_->CanEditModify()) Key = 0;
      break;
    default: break;
  }
  // Keys still alive get the grid's OnKeyDown handler first, which may zero them, then normal
  // editing.
  if (Key != 0) {
    grid_->OnKeyDown()(grid_, Key, Shift);
    if (Key != 0) TCustomMaskEdit::KeyDown(Key, Shift);
  }
}

// Characters pass through the grid's KeyPress first, where Enter can close the editor and zero the
// key, then through the grid's key filters.
void TInplaceEdit::KeyPress(WideChar& Key) {
  if (grid_ == nullptr) {
    TCustomMaskEdit::KeyPress(Key);
    return;
  }
  grid_->KeyPress(Key);
  // Only printable characters (32 and above) go through CanEditAcceptKey; control codes go to the
  // switch below.
  if (Key >= 32 && !grid_->CanEditAcceptKey(Key)) Key = 0;
  switch (Key) {
    case 9:
    // Tab and Escape characters never reach the edit text.
    case 27: Key = 0; break;
    case 13:
      // Enter toggles between all text selected and the caret at the end.
      if (SelStart() == 0 && SelLength() == static_cast<int>(Text().size())) Deselect();
      else SelectAll();
      Key = 0;
      break;
    default:
      // Backspace (8), Ctrl+V (22), Ctrl+X (24) and printable characters change the text, so they
      // are dropped when the grid forbids changes.
      if ((Key == 8 || Key == 22 || Key == 24 || Key >= 32) && !grid_->CanEditModify()) Key = 0;
      break;
  }
  if (Key != 0) TCustomMaskEdit::KeyPress(Key);
}

void TInplaceEdit::KeyUp(Word& Key, TShiftState Shift) {
  // The grid sees key releases first and can cancel them by zeroing Key.
  if (grid_ != nullptr) grid_->KeyUp(Key, Shift);
  if (Key != 0) TCustomMaskEdit::KeyUp(Key, Shift);
}

void TInplaceEdit::Dispatch(TMessage& Message) {
  // The editor asks the dialog manager for arrows and characters, and for Tab only when the grid's
  // goTabs option is on, so Tab still moves between controls otherwise.
  if (Message.Msg == WM_GETDLGCODE && grid_ != nullptr) {
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (grid_->Options().Contains(goTabs)) Message.Result |= DLGC_WANTTAB;
    return;
  }
  TCustomMaskEdit::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCustomGrid

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  // A new grid is 320 x 120 in the window color and is a tab stop; SyncClient gives the layout a
  // client size before any widget exists.
  SetControlStyle({csCaptureMouse, csOpaque, csDoubleClicks});
  SetBounds(Left(), Top(), 320, 120);
  SetColor(clWindow);
  SetParentColor(false);
  SetTabStop(true);
  SyncClient();
}

TCustomGrid::~TCustomGrid() = default;

// When the editor is freed elsewhere the grid drops its pointer and marks no cell as edited, so
// UpdateText and HideEdit skip it; a later UpdateEdit creates a new one.
void TCustomGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == inplace_edit_) {
    inplace_edit_ = nullptr;
    edit_col_ = edit_row_ = -1;
  }
}

// layout_ does its arithmetic on the copied client size, so this must run before any layout query
// that depends on the visible area.
void TCustomGrid::SyncClient() {
  layout_.ClientWidth = ClientWidth();
  layout_.ClientHeight = ClientHeight();
}

void TCustomGrid::InitWidget() {
  TCustomControl::InitWidget();
  // Every pixel is painted (cells, then the rest in Color): scrolled pixels
  // can be kept.
  widget_->setAttribute(Qt::WA_OpaquePaintEvent);
  // Scroll bars need a window handle; UpdateScrollBars returns early without one, so it runs again
  // here.
  UpdateScrollBars();
}

// Re-applying the same top-left lets the layout bound it for the new client size; only a real
// change is reported through TopLeftChanged.
void TCustomGrid::Resize() {
  SyncClient();
  TGridCoord old = layout_.TopLeft;
  layout_.SetTopLeft(old.X, old.Y);
  if (!(old == layout_.TopLeft)) TopLeftChanged();
  UpdateScrollBars();
  UpdateEdit();
  TCustomControl::Resize();
}

// Counts below 1 become 1. A fixed count that would cover every cell drops to Value - 1, e.g. 3
// fixed columns with a new count of 2 leave 1 fixed.
void TCustomGrid::SetAxisCount(TGridAxis& Axis, int Value) {
  if (Value < 1) Value = 1;
  if (Value == Axis.Count()) return;
  int oldCols = ColCount(), oldRows = RowCount();
  if (Axis.FixedCount() >= Value) Axis.SetFixedCount(Value - 1);
  Axis.SetCount(Value);
  // An empty tab-stop list means every column is a stop, so it is resized only once it holds
  // entries; added columns become stops.
  if (&Axis == &layout_.Cols && !layout_.TabStops.empty()) layout_.TabStops.resize(static_cast<size_t>(Value), true);
  ClampLayout();
  // SizeChanged receives the counts from before the change, captured before any axis was touched.
  SizeChanged(oldCols, oldRows);
  Invalidate();
  UpdateScrollBars();
  UpdateEdit();
}

// Value must lie in 0 .. Count - 1, so at least one scrollable cell remains; otherwise InvalidOp
// is raised.
void TCustomGrid::SetAxisFixed(TGridAxis& Axis, int Value) {
  bool cols = &Axis == &layout_.Cols;
  if (Value < 0) InvalidOp("Grid index out of range");
  if (Value >= Axis.Count())
    InvalidOp(cols ? "Fixed column count must be less than column count" : "Fixed row count must be less than row count");
  Axis.SetFixedCount(Value);
  int& current = cols ? layout_.Current.X : layout_.Current.Y;
  // The current cell is pushed out of the fixed area, e.g. fixed columns 2 with current column 1
  // gives column 2; the selection then collapses onto it.
  current = std::max(current, Value);
  layout_.Anchor = layout_.Current;
  (cols ? layout_.TopLeft.X : layout_.TopLeft.Y) = Value;
  layout_.Clamp();
  Invalidate();
  UpdateScrollBars();
  UpdateEdit();
}

// Thin wrappers that select the axis; all checks happen in SetAxisCount and SetAxisFixed.
void TCustomGrid::SetColCount(int Value) { SetAxisCount(layout_.Cols, Value); }
void TCustomGrid::SetRowCount(int Value) { SetAxisCount(layout_.Rows, Value); }
void TCustomGrid::SetFixedCols(int Value) { SetAxisFixed(layout_.Cols, Value); }
void TCustomGrid::SetFixedRows(int Value) { SetAxisFixed(layout_.Rows, Value); }

// Changing a default extent resizes every cell that uses it, so the full width-change handling
// follows.
void TCustomGrid::SetDefaultColWidth(int Value) {
  layout_.Cols.SetDefaultExtent(Value);
  ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(int Value) {
  layout_.Rows.SetDefaultExtent(Value);
  RowHeightsChanged();
}

// Out-of-range indexes raise InvalidOp; SetColWidths relies on this for its own check.
int TCustomGrid::ColWidths(int Index) const {
  if (Index < 0 || Index >= ColCount()) InvalidOp("Grid index out of range");
  return layout_.Cols.Extent(Index);
}

void TCustomGrid::SetColWidths(int Index, int Value) {
  // An unchanged width returns early and does not lay out or repaint.
  if (ColWidths(Index) == Value) return;
  layout_.Cols.SetExtent(Index, Value);
  ColWidthsChanged();
}

int TCustomGrid::RowHeights(int Index) const {
  if (Index < 0 || Index >= RowCount()) InvalidOp("Grid index out of range");
  return layout_.Rows.Extent(Index);
}

void TCustomGrid::SetRowHeights(int Index, int Value) {
  if (RowHeights(Index) == Value) return;
  layout_.Rows.SetExtent(Index, Value);
  RowHeightsChanged();
}

// Out-of-range indexes raise InvalidOp before the layout is asked.
bool TCustomGrid::TabStops(int Index) const {
  if (Index < 0 || Index >= ColCount()) InvalidOp("Grid index out of range");
  return layout_.IsTabStop(Index);
}

// An empty tab-stop list means every column is a stop: setting true then changes nothing, and the
// first false first fills the list with ColCount true entries.
void TCustomGrid::SetTabStops(int Index, bool Value) {
  if (Index < 0 || Index >= ColCount()) InvalidOp("Grid index out of range");
  if (layout_.TabStops.empty()) {
    if (Value) return;
    layout_.TabStops.assign(static_cast<size_t>(ColCount()), true);
  }
  layout_.TabStops[static_cast<size_t>(Index)] = Value;
}

// Negative widths become 0; the line width adds to every cell step on both axes, so both change
// handlers run.
void TCustomGrid::SetGridLineWidth(int Value) {
  if (Value < 0) Value = 0;
  if (Value == layout_.GridLineWidth) return;
  layout_.GridLineWidth = Value;
  ColWidthsChanged();
  RowHeightsChanged();
}

// Computed from a fresh draw info on each call; GridBoundary is where the last shown cell ends, so
// it also depends on the client size and scroll position.
int TCustomGrid::GridWidth() const {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Horz.GridBoundary;
}

int TCustomGrid::GridHeight() const {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Vert.GridBoundary;
}

// Row selection and an always-shown editor exclude each other; the option is dropped before the
// comparison so an adjusted set equal to the current one is a no-op.
void TCustomGrid::SetOptions(TGridOptions Value) {
  if (Value.Contains(goRowSelect)) Value.Exclude(goAlwaysShowEditor);
  if (Value == layout_.Options) return;
  layout_.Options = Value;
  if (!Value.Contains(goEditing)) HideEditor();
  // Under row selection the anchor is put on the current column.
  if (Value.Contains(goRowSelect)) layout_.Anchor.X = layout_.Current.X;
  ClampLayout();
  Invalidate();
  UpdateScrollBars();
  // With editing and an always-shown editor the editor is opened at once; otherwise UpdateEdit
  // hides or moves it to fit the new options.
  if (Value.Contains(goEditing) && Value.Contains(goAlwaysShowEditor) && IsAlwaysShowEditor()) ShowEditor();
  else UpdateEdit();
}

void TCustomGrid::SetScrollBars(TScrollStyle Value) {
  if (Value == scroll_bars_) return;
  scroll_bars_ = Value;
  UpdateScrollBars();
}

void TCustomGrid::SetBorderStyle(TBorderStyle Value) {
  if (Value == border_style_) return;
  border_style_ = Value;
  Invalidate();
}

void TCustomGrid::SetFixedColor(TColor Value) {
  if (Value == fixed_color_) return;
  fixed_color_ = Value;
  Invalidate();
}

void TCustomGrid::SetDefaultDrawing(bool Value) {
  if (Value == default_drawing_) return;
  default_drawing_ = Value;
  Invalidate();
}

// FocusCell moves the anchor too, so the selection collapses, and fires Click; an unchanged value
// does neither.
void TCustomGrid::SetCol(int Value) {
  if (Value != Col()) FocusCell(Value, Row(), true);
}

void TCustomGrid::SetRow(int Value) {
  if (Value != Row()) FocusCell(Col(), Value, true);
}

// MoveTopLeft lets the layout bound the value and scrolls only on a real change.
void TCustomGrid::SetLeftCol(int Value) { MoveTopLeft(Value, TopRow()); }
void TCustomGrid::SetTopRow(int Value) { MoveTopLeft(LeftCol(), Value); }

// Both corners must lie inside the grid or InvalidOp is raised. Left/Top become the anchor and
// Right/Bottom the current cell; SelectCell is not asked.
void TCustomGrid::SetSelection(TGridRect Value) {
  auto inside = [&](int c, int r) { return c >= 0 && r >= 0 && c < ColCount() && r < RowCount(); };
  if (!inside(Value.Left, Value.Top) || !inside(Value.Right, Value.Bottom)) InvalidOp("Grid index out of range");
  TGridRect old = Selection();
  layout_.Anchor = {Value.Left, Value.Top};
  layout_.Current = {Value.Right, Value.Bottom};
  // Old and new selections are both repainted, so cells leaving the selection lose their
  // highlight.
  InvalidateGridRect(old);
  InvalidateGridRect(Selection());
  UpdateEdit();
}

// True during a sizing drag, or when the point lies on a line that would start one.
bool TCustomGrid::Sizing(int X, int Y) const {
  if (grid_state_ == gsColSizing || grid_state_ == gsRowSizing) return true;
  return layout_.CalcSizingState(X, Y).State != gsNormal;
}

TGridSizing TCustomGrid::CalcSizingState(int X, int Y) { return layout_.CalcSizingState(X, Y); }

// Accepts every cell; a false result makes MoveCurrent leave the current cell where it is.
bool TCustomGrid::SelectCell(int, int) { return true; }

// Draws nothing; with DefaultDrawing on, Paint has already filled the cell with its brush color.
void TCustomGrid::DrawCell(int, int, const TRect&, TGridDrawState) {}

void TCustomGrid::TopLeftChanged() { UpdateEdit(); }

// Clamping comes first because the scroll-bar ranges and the editor's cell rectangle are read from
// the clamped layout.
void TCustomGrid::ColWidthsChanged() {
  ClampLayout();
  UpdateScrollBars();
  Invalidate();
  UpdateEdit();
}

void TCustomGrid::RowHeightsChanged() {
  ClampLayout();
  UpdateScrollBars();
  Invalidate();
  UpdateEdit();
}

void TCustomGrid::ColumnMoved(int, int) {}
void TCustomGrid::RowMoved(int, int) {}

// HideEdit writes the editor's text back while edit_col_ still names the column it came from;
// after the layout reorders, that index would name another column.
void TCustomGrid::MoveColumn(int FromIndex, int ToIndex) {
  if (FromIndex == ToIndex) return;
  HideEdit();
  layout_.MoveColumn(FromIndex, ToIndex);
  ColumnMoved(FromIndex, ToIndex);
  Invalidate();
  // The editor reopens at the current cell once the order has changed.
  UpdateEdit();
}

void TCustomGrid::MoveRow(int FromIndex, int ToIndex) {
  if (FromIndex == ToIndex) return;
  HideEdit();
  layout_.MoveRow(FromIndex, ToIndex);
  RowMoved(FromIndex, ToIndex);
  Invalidate();
  UpdateEdit();
}

// Scales extents by M/D, e.g. 64 px with M 144 and D 96 gives 96. The product is taken in 64 bits
// so large extents do not overflow, and the division truncates.
void TCustomGrid::ChangeScale(int M, int D) {
  if (M == D || D == 0) return;
  auto scale = [&](int v) { return static_cast<int>((static_cast<int64_t>(v) * M) / D); };
  auto scaleAxis = [&](TGridAxis& a) {
    std::vector<int> own;
    if (a.Customized())
      for (int i = 0; i < a.Count(); ++i) own.push_back(a.Extent(i));
    a.SetDefaultExtent(scale(a.DefaultExtent()));
    for (size_t i = 0; i < own.size(); ++i) a.SetExtent(static_cast<int>(i), scale(own[i]));
  };
  scaleAxis(layout_.Cols);
  scaleAxis(layout_.Rows);
  ColWidthsChanged();
  RowHeightsChanged();
}

// ---------------------------------------------------------------------------
// Current cell and scrolling

void TCustomGrid::MoveTopLeft(int ALeft, int ATop) {
  // The layout bounds the requested corner; if it ends up unchanged nothing is scrolled or
  // reported.
  TGridCoord old = layout_.TopLeft;
  layout_.SetTopLeft(ALeft, ATop);
  if (old == layout_.TopLeft) return;
  // ScrollData needs the old corner to work out how far the pixels move, so it runs before the
  // scroll bars are updated.
  ScrollData(old);
  UpdateScrollBars();
  TopLeftChanged();
}

// Moves the pixels of the scrollable area by the extents of the cells that scrolled past instead
// of repainting them all; without a window handle there is nothing to move.
void TCustomGrid::ScrollData(TGridCoord OldTopLeft) {
  if (!HandleAllocated()) return;
  const TGridCoord now = layout_.TopLeft;
  const bool horz = now.X != OldTopLeft.X, vert = now.Y != OldTopLeft.Y;
  if (!horz && !vert) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // Only the scrollable cells move, and only along one axis at a time;
  // what moves further than the area shows is painted anew.
  TRect area = horz ? Rect(info.Horz.FixedBoundary, 0, ClientWidth(), ClientHeight())
                    : Rect(0, info.Vert.FixedBoundary, ClientWidth(), ClientHeight());
  int room = horz ? area.Width() : area.Height();
  int distance = room;
  // A diagonal change keeps distance equal to room, so the whole client area is repainted instead.
  if (!(horz && vert) && room > 0) {
    const TGridAxis& axis = horz ? layout_.Cols : layout_.Rows;
    const int lw = horz ? info.Horz.EffectiveLineWidth : info.Vert.EffectiveLineWidth;
    const int from = horz ? OldTopLeft.X : OldTopLeft.Y, to = horz ? now.X : now.Y;
    distance = 0;
    // Adds each passed cell's extent plus line width, stopping once the room is filled; e.g. rows
    // of 20 px with 1 px lines from top row 3 to 5 give 42.
    for (int i = std::min(from, to); i < std::max(from, to) && distance < room; ++i)
      distance += std::max(0, axis.Extent(i) + lw);
    // Scrolling forward moves the content up or left, so the distance becomes negative, e.g. -42.
    if (to > from) distance = -distance;
  }
  // A move at least as large as the scrollable area leaves no pixels to keep, e.g. 42 px with 30
  // px of room repaints everything.
  if (std::abs(distance) >= room) {
    Invalidate();
    return;
  }
  ScrollWindowEx(Handle(), horz ? distance : 0, vert ? distance : 0, &area, &area, nullptr, nullptr, 0);
}

// Changes the current cell without touching the editor. Indexes outside the grid raise InvalidOp,
// and SelectCell can refuse the move.
void TCustomGrid::MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show) {
  if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) InvalidOp("Grid index out of range");
  if (!SelectCell(ACol, ARow)) return;
  TGridRect oldSel = Selection();
  TGridCoord oldCur = layout_.Current;
  layout_.Current = {ACol, ARow};
  // The anchor stays put only when range selection is on and the caller asked to keep it, which
  // extends the selection.
  if (MoveAnchor || !layout_.Options.Contains(goRangeSelect)) layout_.Anchor = layout_.Current;
  if (Show) {
    TGridCoord oldTL = layout_.TopLeft;
    // With Show the view scrolls so the new current cell is visible, and the scroll is reported
    // like any other top-left change.
    layout_.ScrollInView(layout_.Current);
    if (!(oldTL == layout_.TopLeft)) {
      ScrollData(oldTL);
      UpdateScrollBars();
      TopLeftChanged();
    }
  }
  InvalidateGridRect(oldSel);
  InvalidateGridRect(Selection());
  // Both cells are repainted separately because the focus frame moves even when the selection
  // rectangle stays the same.
  InvalidateCell(oldCur.X, oldCur.Y);
  InvalidateCell(ACol, ARow);
}

void TCustomGrid::FocusCell(int ACol, int ARow, bool MoveAnchor) {
  // Click fires even when SelectCell refused the move.
  MoveCurrent(ACol, ARow, MoveAnchor, true);
  UpdateEdit();
  Click();
}

// Applies a navigation result. The top-left is set first so that focusing the new cell only
// scrolls if it is still out of view.
void TCustomGrid::ApplyMove(const TGridMove& Move, bool MoveAnchor, bool ScrollOnly) {
  if (!(Move.TopLeft == layout_.TopLeft)) MoveTopLeft(Move.TopLeft.X, Move.TopLeft.Y);
  // A move is also needed when the anchor must collapse, e.g. a plain arrow at the last column
  // after a Shift-selection still shrinks the selection to one cell.
  if (!(Move.Current == layout_.Current) || (MoveAnchor && !(layout_.Anchor == layout_.Current))) {
    FocusCell(Move.Current.X, Move.Current.Y, MoveAnchor);
  } else if (!ScrollOnly) {
    // The key found no other cell: the current one still comes into view.
    TGridLayout view = layout_;
    view.ScrollInView(view.Current);
    MoveTopLeft(view.TopLeft.X, view.TopLeft.Y);
  }
}

// Auto-scroll during a mouse selection: the view moves one cell per direction and the current cell
// follows to the newly exposed edge.
void TCustomGrid::TimedScroll(TGridScrollDirections Direction) {
  TGridCoord tl = layout_.TopLeft, cur = layout_.Current;
  if (Direction.Contains(sdLeft)) --tl.X;
  if (Direction.Contains(sdRight)) ++tl.X;
  if (Direction.Contains(sdUp)) --tl.Y;
  if (Direction.Contains(sdDown)) ++tl.Y;
  MoveTopLeft(tl.X, tl.Y);
  TGridDrawInfo info;
  CalcDrawInfo(info);
  if (Direction.Contains(sdLeft)) cur.X = LeftCol();
  // Moving right selects the last fully visible column, or LeftCol when no column is fully
  // visible.
  if (Direction.Contains(sdRight)) cur.X = std::max(LeftCol(), info.Horz.LastFullVisibleCell);
  if (Direction.Contains(sdUp)) cur.Y = TopRow();
  if (Direction.Contains(sdDown)) cur.Y = std::max(TopRow(), info.Vert.LastFullVisibleCell);
  // The current cell is kept in the scrollable range, never on a fixed or missing cell.
  cur.X = std::clamp(cur.X, FixedCols(), ColCount() - 1);
  cur.Y = std::clamp(cur.Y, FixedRows(), RowCount() - 1);
  // The anchor is kept and Show is off because the view has already been moved.
  if (!(cur == layout_.Current)) MoveCurrent(cur.X, cur.Y, false, false);
}

void TCustomGrid::UpdateScrollBars() {
  // The flag stops the nested call below, and any resize triggered by showing a bar, from
  // re-entering while the bars are being set.
  if (!HandleAllocated() || updating_scroll_bars_) return;
  updating_scroll_bars_ = true;
  HWND h = Handle();
  // A bar shown or hidden changes the client area, and with it the page and
  // the range: settle in a few rounds.
  for (int round = 0; round < 3; ++round) {
    SyncClient();
    TGridCoord max = layout_.MaxTopLeft();
    // Scroll positions count from the first scrollable cell; the range ends at page - 1 past the
    // last valid start. E.g. fixed 1, max first 10, 5 visible gives nMax 13 and page 5, so the
    // thumb reaches 9, i.e. cell 10.
    auto bar = [&](int which, bool wanted, int fixed, int maxFirst, int first, int visible) {
      if (!wanted) {
        // Only a bar this grid turned on is hidden, so a bar it never drove is left as it is.
        if (drives_bar_[which]) ShowScrollBar(h, which, false);
        drives_bar_[which] = false;
        return;
      }
      drives_bar_[which] = true;
      SCROLLINFO si;
      si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      int page = std::max(1, visible);
      si.nMin = 0;
      si.nMax = std::max(0, maxFirst - fixed) + page - 1;
      si.nPage = static_cast<UINT>(page);
      si.nPos = first - fixed;
      SetScrollInfo(h, which, si, true);
    };
    TRect before = ClientRect();
    bar(SB_HORZ, scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth, FixedCols(), max.X, LeftCol(),
        VisibleColCount());
    bar(SB_VERT, scroll_bars_ == ssVertical || scroll_bars_ == ssBoth, FixedRows(), max.Y, TopRow(),
        VisibleRowCount());
    // No change in the client area means the bars have settled.
    if (ClientRect() == before) break;
  }
  SyncClient();
  TGridCoord tl = layout_.TopLeft;
  // Showing a bar shrinks the client area, which may leave the top-left past its new maximum; the
  // layout bounds it again here.
  layout_.SetTopLeft(tl.X, tl.Y);
  // The flag is cleared before the nested call so that call runs fully with the bounded corner.
  updating_scroll_bars_ = false;
  if (!(tl == layout_.TopLeft)) {
    Invalidate();
    UpdateScrollBars();
    TopLeftChanged();
  }
}

// Turns a scroll-bar action into a new top-left cell. Bar positions count from the first
// scrollable cell, so fixed is added back.
void TCustomGrid::WMScroll(bool Horz, Word Code, Word Pos) {
  int which = Horz ? SB_HORZ : SB_VERT;
  int fixed = Horz ? FixedCols() : FixedRows();
  int first = Horz ? LeftCol() : TopRow();
  int page = std::max(1, Horz ? VisibleColCount() : VisibleRowCount());
  TGridCoord max = layout_.MaxTopLeft();
  int target = first;
  switch (Code) {
    case SB_LINEUP: target = first - 1; break;
    case SB_LINEDOWN: target = first + 1; break;
    case SB_PAGEUP: target = first - page; break;
    case SB_PAGEDOWN: target = first + page; break;
    case SB_THUMBTRACK:
      // Without goThumbTracking the grid ignores the drag and scrolls only when the thumb is
      // released.
      if (!layout_.Options.Contains(goThumbTracking)) return;
      [[fallthrough]];
    case SB_THUMBPOSITION: {
      // The message's 16-bit position, or the bar's own beyond that range.
      SCROLLINFO si;
      si.fMask = SIF_RANGE | SIF_TRACKPOS;
      if (!GetScrollInfo(Handle(), which, si)) return;
      // E.g. fixed 1 and bar position 4 give cell 5.
      target = fixed + (si.nMax <= 0xFFFF ? Pos : si.nTrackPos);
      break;
    }
    case SB_TOP: target = fixed; break;
    // Positions past either end are passed on as they are; MoveTopLeft hands them to the layout.
    case SB_BOTTOM: target = Horz ? max.X : max.Y; break;
    default: return;
  }
  if (Horz) MoveTopLeft(target, TopRow());
  else MoveTopLeft(LeftCol(), target);
  // The bar keeps the position it had when the top-left cell did not move.
  UpdateScrollBars();
}

// ---------------------------------------------------------------------------
// Repainting

void TCustomGrid::InvalidateGridRect(const TGridRect& R) {
  // Repaints the pixels of a cell range; without a widget there is nothing to repaint.
  if (widget_ == nullptr) return;
  TRect box = BoxRect(R.Left, R.Top, R.Right, R.Bottom);
  if (IsEmptyRect(box)) return;
  // The focus frame and the lines around the cells go with them.
  int lw = layout_.GridLineWidth + 1;
  // The box is widened by line width + 1 on each side, e.g. 2 px for 1 px lines, so neighbouring
  // lines and the focus frame are repainted too.
  widget_->update(QRect(box.Left - lw, box.Top - lw, box.Width() + 2 * lw, box.Height() + 2 * lw));
}

void TCustomGrid::InvalidateCell(int ACol, int ARow) { InvalidateGridRect({ACol, ARow, ACol, ARow}); }
// These cover the full column or row, fixed cells included.
void TCustomGrid::InvalidateCol(int ACol) { InvalidateGridRect({ACol, 0, ACol, RowCount() - 1}); }
void TCustomGrid::InvalidateRow(int ARow) { InvalidateGridRect({0, ARow, ColCount() - 1, ARow}); }

// ---------------------------------------------------------------------------
// Editor

bool TCustomGrid::CanEditShow() {
  // The editor can show only with editing on, no row selection, editor mode on, a window handle,
  // and at run time.
  TGridOptions o = layout_.Options;
  if (!o.Contains(goEditing) || o.Contains(goRowSelect) || !editor_mode_) return false;
  if (ComponentState().Contains(csDesigning) || !HandleAllocated()) return false;
  if (o.Contains(goAlwaysShowEditor)) return true;
  HWND focus = GetFocus();
  // Without goAlwaysShowEditor the editor shows only while the grid or its own editor has the
  // focus.
  return focus != nullptr && (FindControl(focus) == this ||
                              (inplace_edit_ != nullptr && FindControl(focus) == inplace_edit_));
}

// Factory called once by UpdateEdit; the grid is the new editor's owner.
TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

void TCustomGrid::SetEditorMode(bool Value) {
  if (Value) ShowEditor();
  else HideEditor();
}

void TCustomGrid::ShowEditor() {
  // Only sets the mode; UpdateEdit decides whether the editor actually appears.
  editor_mode_ = true;
  UpdateEdit();
}

void TCustomGrid::HideEditor() {
  // HideEdit also writes the editor's text back to the cell before hiding.
  editor_mode_ = false;
  HideEdit();
}

void TCustomGrid::InvalidateEditor() { UpdateEdit(); }

// Moves the current column while keeping an open editor's text: if the editor held the old current
// cell and the move was accepted, edit_col_ is moved with it, so UpdateEdit moves the editor
// without reloading it.
void TCustomGrid::FollowEditorColumn(int ACol) {
  if (ACol < 0 || ACol >= ColCount() || ACol == Col()) return;
  const bool holds = inplace_edit_ != nullptr && edit_col_ == Col() && edit_row_ == Row();
  MoveCurrent(ACol, Row(), true, true);
  // Col() is checked again because SelectCell may have refused the move.
  if (holds && Col() == ACol) edit_col_ = ACol;
  UpdateEdit();
}

void TCustomGrid::UpdateText() {
  // Skipped while contents are reloading: UpdateContents first empties the text, and the change
  // notice would otherwise write that empty text into the cell.
  if (inplace_edit_ == nullptr || in_update_edit_ || edit_col_ < 0 || edit_row_ < 0) return;
  SetEditText(edit_col_, edit_row_, inplace_edit_->Text());
}

// The column returned by HeldFixedCol is read before clamping and, if Clamp moved the current cell
// off it while it is still a fixed column of the grid, the current cell and anchor are put back on
// it.
void TCustomGrid::ClampLayout() {
  const int held = HeldFixedCol();
  layout_.Clamp();
  if (held < 0 || held >= layout_.Cols.FixedCount() || held >= ColCount() || held == layout_.Current.X) return;
  layout_.Current.X = held;
  layout_.Anchor = layout_.Current;
}

// The order matters: drop-downs close, the text goes to the cell while edit_col_ and edit_row_
// still name it, then they are cleared so change notices from hiding write nothing.
void TCustomGrid::HideEdit() {
  if (inplace_edit_ == nullptr) return;
  inplace_edit_->CloseDropDowns();
  UpdateText();
  edit_col_ = edit_row_ = -1;
  inplace_edit_->Hide();
}

// Brings the editor in line with the current cell and options: it hides it when it may not show,
// creates it on first use, and reloads it on a cell change.
void TCustomGrid::UpdateEdit() {
  if (!CanEditShow()) {
    if (inplace_edit_ != nullptr && inplace_edit_->Visible()) HideEdit();
    return;
  }
  auto loadEditor = [&] {
    edit_col_ = Col();
    edit_row_ = Row();
    ReloadEditorContents();
    inplace_edit_->SelectAll();
  };
  if (inplace_edit_ == nullptr) {
    inplace_edit_ = CreateEditor();
    inplace_edit_->SetGrid(this);
    inplace_edit_->SetParent(this);
    loadEditor();
  } else if (Col() != edit_col_ || Row() != edit_row_) {
    // HideEdit saves the old cell's text before the new cell's text is loaded.
    HideEdit();
    loadEditor();
  }
  // Asked again because creating, hiding and reloading the editor run code in between.
  if (CanEditShow()) inplace_edit_->Move(CellRect(Col(), Row()));
}

void TCustomGrid::ReloadEditorContents() {
  if (inplace_edit_ == nullptr || edit_col_ < 0 || edit_row_ < 0) return;
  // Suppresses UpdateText during the reload; the flag is reset before any exception leaves.
  in_update_edit_ = true;
  try {
    inplace_edit_->UpdateContents();
  } catch (...) {
    in_update_edit_ = false;
    throw;
  }
  in_update_edit_ = false;
  // The loaded text is kept so Escape can restore it.
  edit_text_ = inplace_edit_->Text();
}

void TCustomGrid::WMCommand(TMessage& Message) {
  // Only change notices from this grid's own editor are handled, and each change is written
  // straight into the cell.
  if (inplace_edit_ != nullptr && inplace_edit_->HandleAllocated() &&
      reinterpret_cast<HWND>(Message.LParam) == inplace_edit_->Handle() && HIWORD(Message.WParam) == EN_CHANGE)
    UpdateText();
}

// ---------------------------------------------------------------------------
// Drag feedback

void TCustomGrid::SetDragMark(int Kind, bool Vertical, int Pos, int Length) {
  if (widget_ == nullptr) return;
  auto* mark = static_cast<DragMarkWidget*>(widget_->findChild<QWidget*>(kDragMarkName, Qt::FindDirectChildrenOnly));
  if (mark == nullptr) {
    if (Kind == kMarkNone) return;
    mark = new DragMarkWidget(widget_);
  }
  // The area is captured before the fields change, so both the strip left behind and the new one
  // are repainted.
  const QRect old = mark->isHidden() ? QRect() : mark->Area();
  mark->kind = Kind;
  mark->vertical = Vertical;
  mark->pos = Pos;
  mark->length = Length;
  if (Kind == kMarkNone) {
    mark->hide();
    return;
  }
  // The mark covers the whole client area, at least 1 x 1, so pos is in grid client coordinates.
  mark->setGeometry(0, 0, std::max(1, ClientWidth()), std::max(1, ClientHeight()));
  if (mark->isHidden()) {
    // Raised when it appears so it lies above other children, the editor among them.
    mark->raise();
    mark->show();
  }
  // Only the strips the mark leaves and takes are drawn again, now.
  const QRegion dirty = QRegion(old) + QRegion(mark->Area());
  // A visible mark repaints immediately, which keeps the mark in step with the mouse during a
  // drag; otherwise the repaint is queued.
  if (mark->isVisible()) mark->repaint(dirty);
  else mark->update(dirty);
}

void TCustomGrid::ShowSizingLine(bool Vertical, int Pos) { SetDragMark(kMarkLine, Vertical, Pos, 0); }

void TCustomGrid::ShowMoveMark(bool Vertical, int Pos, int Length) { SetDragMark(kMarkBar, Vertical, Pos, Length); }

// The orientation and position passed here are ignored because kMarkNone hides the mark.
void TCustomGrid::HideDragMark() { SetDragMark(kMarkNone, true, 0, 0); }

// Places the insertion bar for a column or row move, or hides it when no move is active, no target
// is set, or the target is the cell being moved.
void TCustomGrid::ShowMovePosition() {
  const bool cols = grid_state_ == gsColMoving;
  if ((!cols && grid_state_ != gsRowMoving) || move_pos_ < 0 || move_pos_ == move_index_) {
    HideDragMark();
    return;
  }
  int start = cols ? layout_.ColStart(move_pos_) : layout_.RowStart(move_pos_);
  // A negative start means the target cell is not on screen.
  if (start < 0) {
    HideDragMark();
    return;
  }
  // Moving forward inserts after the target, so the bar sits at its far edge, e.g. a target column
  // starting at 300 with width 64 puts the bar at 364.
  if (move_pos_ > move_index_) start += cols ? layout_.Cols.Extent(move_pos_) : layout_.Rows.Extent(move_pos_);
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // The bar spans the other axis up to the end of the shown cells.
  ShowMoveMark(cols, start, cols ? info.Vert.GridBoundary : info.Horz.GridBoundary);
}

// ---------------------------------------------------------------------------
// Keyboard

void TCustomGrid::KeyDown(Word& Key, TShiftState Shift) {
  // The base handler runs the OnKeyDown event first, which can cancel the key by zeroing it.
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  if (!CanGridAcceptKey(Key, Shift)) {
    Key = 0;
    return;
  }
  switch (Key) {
    case VK_F2:
      if (layout_.Options.Contains(goEditing) && !Shift.Contains(ssCtrl)) {
        // F2 opens the editor with the caret at the end instead of all text selected.
        ShowEditor();
        if (inplace_edit_ != nullptr && inplace_edit_->Visible()) inplace_edit_->Deselect();
      }
      return;
    case VK_ESCAPE:
      if (inplace_edit_ != nullptr && edit_col_ >= 0) {
        // Puts the cell's text back (the editor reports it as a change).
        if (inplace_edit_->Text() != edit_text_) inplace_edit_->SetText(edit_text_);
        if (!layout_.Options.Contains(goAlwaysShowEditor)) HideEditor();
        else inplace_edit_->SelectAll();
      }
      return;
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
    case VK_TAB: {
      // Tab navigates only with goTabs and without Alt; otherwise it stays with the dialog.
      if (Key == VK_TAB && (!layout_.Options.Contains(goTabs) || Shift.Contains(ssAlt))) return;
      TGridMove m = layout_.NavigateKey(Key, Shift);
      // Shift extends the selection only for non-Tab keys and only with range selection, so
      // MoveAnchor is false just in that case.
      bool extend = Shift.Contains(ssShift) && Key != VK_TAB && layout_.Options.Contains(goRangeSelect);
      bool scrollOnly = Shift.Contains(ssCtrl) && (Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT);
      ApplyMove(m, !extend, scrollOnly);
      // Tab is consumed here so it does not also move focus to the next control.
      if (Key == VK_TAB) Key = 0;
      return;
    }
    default: return;
  }
}

void TCustomGrid::KeyPress(WideChar& Key) {
  TCustomControl::KeyPress(Key);
  // With editing on and no always-shown editor, Enter toggles the editor and is consumed.
  if (Key == 13 && layout_.Options.Contains(goEditing) && !layout_.Options.Contains(goAlwaysShowEditor)) {
    if (editor_mode_) HideEditor();
    else ShowEditor();
    Key = 0;
  }
}

// ---------------------------------------------------------------------------
// Mouse

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The grid takes focus before handling the click; if focus ended elsewhere, e.g. moved by an
  // OnEnter or OnExit handler, capture is released and the click is ignored.
  if (!ComponentState().Contains(csDesigning) && CanFocus()) {
    SetFocus();
    HWND focus = GetFocus();
    if (focus == nullptr || (FindControl(focus) != this &&
                             (inplace_edit_ == nullptr || FindControl(focus) != inplace_edit_))) {
      SetMouseCapture(false);
      return;
    }
  }
  if (Button == mbLeft && Shift.Contains(ssDouble)) {
    DblClick();
  } else if (Button == mbLeft) {
    last_mouse_ = {X, Y};
    TGridSizing s = CalcSizingState(X, Y);
    // Pressing on a sizing line starts a size drag: the editor closes and the dotted line appears
    // at the edge's position.
    if (s.State != gsNormal) {
      HideEdit();
      sizing_ = s;
      grid_state_ = s.State;
      ShowSizingLine(s.State == gsColSizing, sizing_.Pos);
    } else {
      TGridCoord c = MouseCoord(X, Y);
      if (c.X >= 0 && c.Y >= 0) {
        TGridOptions o = layout_.Options;
        // A press in the fixed row over a scrollable column starts a column move; a press in the
        // fixed column over a scrollable row starts a row move.
        if (c.Y < FixedRows() && c.X >= FixedCols() && o.Contains(goColMoving)) {
          grid_state_ = gsColMoving;
          move_index_ = move_pos_ = c.X;
          move_start_ = {X, Y};
        } else if (c.X < FixedCols() && c.Y >= FixedRows() && o.Contains(goRowMoving)) {
          grid_state_ = gsRowMoving;
          move_index_ = move_pos_ = c.Y;
          move_start_ = {X, Y};
        } else if (c.X >= FixedCols() && c.Y >= FixedRows()) {
          // Clicking the current cell with editing on opens the editor instead of starting a
          // selection.
          if (o.Contains(goEditing) && c.X == Col() && c.Y == Row() && !o.Contains(goRowSelect)) {
            ShowEditor();
          } else {
            bool extend = Shift.Contains(ssShift) && o.Contains(goRangeSelect);
            if (extend) MoveCurrent(c.X, c.Y, false, true);
            else FocusCell(c.X, c.Y, true);
            grid_state_ = gsSelecting;
            if (HandleAllocated()) {
              // The timer drives auto-scrolling while the button is held outside the scrollable
              // area.
              SetTimer(Handle(), kScrollTimer, kScrollInterval);
              timer_running_ = true;
            }
          }
        }
      }
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState Shift, int X, int Y) {
  last_mouse_ = {X, Y};
  switch (grid_state_) {
    case gsSelecting: {
      TGridDrawInfo info;
      CalcDrawInfo(info);
      // The pointer is pulled into the scrollable area so a pointer outside still maps to the edge
      // cell, e.g. x -10 with a fixed boundary of 64 probes x 64.
      int cx = std::clamp(X, info.Horz.FixedBoundary, std::max(info.Horz.FixedBoundary, info.Horz.GridBoundary - 1));
      int cy = std::clamp(Y, info.Vert.FixedBoundary, std::max(info.Vert.FixedBoundary, info.Vert.GridBoundary - 1));
      TGridCoord c = MouseCoord(cx, cy);
      if (c.X >= FixedCols() && c.Y >= FixedRows() && !(c == layout_.Current))
        MoveCurrent(c.X, c.Y, !layout_.Options.Contains(goRangeSelect), false);
      break;
    }
    case gsColSizing:
    case gsRowSizing: {
      // Offset keeps the line at the grabbed edge rather than at the pointer.
      int pos = (grid_state_ == gsColSizing ? X : Y) - sizing_.Offset;
      if (pos != sizing_.Pos) {
        sizing_.Pos = pos;
        ShowSizingLine(grid_state_ == gsColSizing, pos);
      }
      break;
    }
    case gsColMoving:
    case gsRowMoving: {
      bool cols = grid_state_ == gsColMoving;
      TGridDrawInfo info;
      CalcDrawInfo(info);
      const TGridAxisDrawInfo& a = cols ? info.Horz : info.Vert;
      int p = std::clamp(cols ? X : Y, a.FixedBoundary, std::max(a.FixedBoundary, a.GridBoundary - 1));
      // The probe runs along row 0 or column 0, so only the pointer's coordinate on the moving
      // axis counts.
      TGridCoord c = cols ? MouseCoord(p, layout_.CellRect(0, 0).Top) : MouseCoord(layout_.CellRect(0, 0).Left, p);
      int target = cols ? c.X : c.Y;
      // Still no cell: the target is the first scrollable cell before the grid, or the last cell
      // beyond it.
      if (target < 0) target = cols ? (X < a.FixedBoundary ? FixedCols() : ColCount() - 1)
                                    : (Y < a.FixedBoundary ? FixedRows() : RowCount() - 1);
      if (target != move_pos_) {
        move_pos_ = target;
        ShowMovePosition();
      }
      break;
    }
    default: break;
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGridState state = grid_state_;
  // The state is reset and the timer stopped before the handling below, so calls it makes see a
  // normal grid.
  grid_state_ = gsNormal;
  StopTimer();
  switch (state) {
    case gsSelecting: UpdateEdit(); break;
    case gsColSizing:
    case gsRowSizing: {
      bool cols = state == gsColSizing;
      sizing_.Pos = (cols ? X : Y) - sizing_.Offset;
      int start = cols ? layout_.ColStart(sizing_.Index) : layout_.RowStart(sizing_.Index);
      int size = sizing_.Pos - start;
      HideDragMark();
      // The new size must exceed 1 px, e.g. a start of 100 and a release at 101 changes nothing.
      if (start >= 0 && size > 1) {
        if (cols) SetColWidths(sizing_.Index, size);
        else SetRowHeights(sizing_.Index, size);
      }
      UpdateEdit();
      break;
    }
    case gsColMoving:
    case gsRowMoving:
      HideDragMark();
      if (move_pos_ >= 0 && move_pos_ != move_index_) {
        if (state == gsColMoving) MoveColumn(move_index_, move_pos_);
        else MoveRow(move_index_, move_pos_);
      }
      // Cleared so ShowMovePosition and a later MouseUp see no move pending.
      move_index_ = move_pos_ = -1;
      break;
    default: break;
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

bool TCustomGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  // The wheel event goes to the base handler first; if that does not handle it, the current row
  // moves by one and the event counts as handled.
  if (TCustomControl::DoMouseWheelDown(Shift, MousePos)) return true;
  if (Row() < RowCount() - 1) SetRow(Row() + 1);
  return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (TCustomControl::DoMouseWheelUp(Shift, MousePos)) return true;
  // The current row never moves up into the fixed rows.
  if (Row() > FixedRows()) SetRow(Row() - 1);
  return true;
}

void TCustomGrid::StopTimer() {
  // KillTimer needs the handle; the flag is cleared either way.
  if (timer_running_ && HandleAllocated()) KillTimer(Handle(), kScrollTimer);
  timer_running_ = false;
}

void TCustomGrid::WMTimer() {
  // A tick outside a selection drag only stops the timer.
  if (grid_state_ != gsSelecting) {
    StopTimer();
    return;
  }
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridScrollDirections d;
  if (last_mouse_.X < info.Horz.FixedBoundary) d.Include(sdLeft);
  else if (last_mouse_.X >= info.Horz.FullVisBoundary && last_mouse_.X >= ClientWidth() - 1) d.Include(sdRight);
  if (last_mouse_.Y < info.Vert.FixedBoundary) d.Include(sdUp);
  else if (last_mouse_.Y >= info.Vert.FullVisBoundary && last_mouse_.Y >= ClientHeight() - 1) d.Include(sdDown);
  if (!d.Empty()) TimedScroll(d);
}

void TCustomGrid::CancelMode() {
  StopTimer();
  if (grid_state_ != gsNormal) HideDragMark();
  grid_state_ = gsNormal;
  move_index_ = move_pos_ = -1;
}

void TCustomGrid::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // Arrows are always wanted; under row selection Tab and characters go to the dialog.
      Message.Result = DLGC_WANTARROWS;
      if (!layout_.Options.Contains(goRowSelect)) {
        if (layout_.Options.Contains(goTabs)) Message.Result |= DLGC_WANTTAB;
        if (layout_.Options.Contains(goEditing)) Message.Result |= DLGC_WANTCHARS;
      }
      return;
    case WM_TIMER:
      if (Message.WParam == kScrollTimer) WMTimer();
      return;
    case WM_COMMAND:
      WMCommand(Message);
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // An LParam of 0 marks the window's own scroll bars rather than a scroll-bar control.
      if (Message.LParam == 0) {
        WMScroll(Message.Msg == WM_HSCROLL, LOWORD(Message.WParam), HIWORD(Message.WParam));
        return;
      }
      break;
    case WM_CANCELMODE:
    case CM_CANCELMODE:
      CancelMode();
      break;
    case WM_SETCURSOR:
      // Over a sizing line (or while sizing) the split cursors.
      if (LOWORD(static_cast<uintptr_t>(Message.LParam)) == HTCLIENT) {
        TGridState state = grid_state_;
        if (state == gsNormal) {
          TPoint p = ScreenToClient(GetCursorPos());
          state = CalcSizingState(p.X, p.Y).State;
        }
        if (state == gsColSizing || state == gsRowSizing) {
          ::SetCursor(Screen->Cursors(state == gsColSizing ? crHSplit : crVSplit));
          Message.Result = 1;
          return;
        }
      }
      break;
    case WM_CHAR: {
      // What is typed on the grid goes to the editor: the first character
      // opens it, the next ones (the second half of a surrogate pair) follow.
      WideChar ch = static_cast<WideChar>(Message.WParam);
      // Only Backspace and printable characters open the editor; other control codes take the
      // default path.
      if (layout_.Options.Contains(goEditing) && (ch == 8 || ch >= 32)) {
        if (inplace_edit_ == nullptr || !inplace_edit_->Visible()) ShowEditor();
        if (inplace_edit_ != nullptr && inplace_edit_->Visible()) {
          inplace_edit_->Perform(WM_CHAR, Message.WParam, Message.LParam);
          return;
        }
      }
      break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TCustomControl::Dispatch(Message);
      // Focus changes alter the highlight and the focus frame, so the selection is repainted.
      InvalidateGridRect(Selection());
      if (Message.Msg == WM_SETFOCUS && IsAlwaysShowEditor()) ShowEditor();
      // Back in the grid while a cell is edited (not from its editor): the
      // editor, with the text it holds, takes the keys again.
      else if (Message.Msg == WM_SETFOCUS && editor_mode_ && inplace_edit_ != nullptr && inplace_edit_->Visible() &&
               !(inplace_edit_->WidgetAllocated() && reinterpret_cast<HWND>(Message.WParam) == inplace_edit_->Handle()))
        inplace_edit_->SetFocus();
      return;
    default: break;
  }
  TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// Painting

void GridShownCells(const TGridAxisDrawInfo& Info, std::vector<TGridSpan>& Out) {
  Out.clear();
  int lw = Info.EffectiveLineWidth;
  int pos = 0;
  for (int i = 0; i < Info.FixedCellCount; ++i) {
    int e = Info.GetExtent(i);
    if (e + lw > 0 && pos < Info.GridExtent) Out.push_back({i, pos, e});
    pos += std::max(0, e + lw);
  }
  for (int i = Info.FirstGridCell; i < Info.GridCellCount && pos < Info.GridExtent; ++i) {
    int e = Info.GetExtent(i);
    if (e + lw > 0) Out.push_back({i, pos, e});
    pos += std::max(0, e + lw);
  }
}

// Draws the grid lines before the cells. Each line sits past a cell's end, e.g. start 0, extent 64
// and width 1 give x 64, so cell fills never cover it.
void TCustomGrid::DrawLines(const TGridDrawInfo& Info) {
  HDC dc = Canvas()->Handle();
  if (dc == nullptr) return;
  std::vector<TGridSpan> cols, rows;
  GridShownCells(Info.Horz, cols);
  GridShownCells(Info.Vert, rows);
  const int lwH = Info.Horz.EffectiveLineWidth, lwV = Info.Vert.EffectiveLineWidth;
  const int fixedCols = Info.Horz.FixedCellCount, fixedRows = Info.Vert.FixedCellCount;
  const TGridOptions o = layout_.Options;
  // Two families: lines of fixed cells and lines of scrollable cells.
  std::vector<TPoint> pts[2];
  for (const TGridSpan& c : cols) {
    bool fixedCol = c.index < fixedCols;
    for (int part = 0; part < 2; ++part) {
      // part 0: beside fixed rows, part 1: beside scrollable rows.
      bool fixedFamily = fixedCol || part == 0;
      if (lwH == 0 || !o.Contains(fixedFamily ? goFixedVertLine : goVertLine)) continue;
      int y0 = part == 0 ? 0 : Info.Vert.FixedBoundary;
      int y1 = part == 0 ? Info.Vert.FixedBoundary : Info.Vert.GridBoundary;
      if (y1 <= y0) continue;
      int x = c.start + c.extent + lwH / 2;
      pts[fixedFamily ? 0 : 1].push_back({x, y0});
      pts[fixedFamily ? 0 : 1].push_back({x, y1});
    }
  }
  for (const TGridSpan& r : rows) {
    bool fixedRow = r.index < fixedRows;
    for (int part = 0; part < 2; ++part) {
      bool fixedFamily = fixedRow || part == 0;
      if (lwV == 0 || !o.Contains(fixedFamily ? goFixedHorzLine : goHorzLine)) continue;
      int x0 = part == 0 ? 0 : Info.Horz.FixedBoundary;
      int x1 = part == 0 ? Info.Horz.FixedBoundary : Info.Horz.GridBoundary;
      if (x1 <= x0) continue;
      int y = r.start + r.extent + lwV / 2;
      pts[fixedFamily ? 0 : 1].push_back({x0, y});
      pts[fixedFamily ? 0 : 1].push_back({x1, y});
    }
  }
  // Fixed-cell lines are black and scrollable-cell lines silver.
  const TColor colors[2] = {clBlack, clSilver};
  for (int f = 0; f < 2; ++f) {
    if (pts[f].empty()) continue;
    // Both families use the wider of the two line widths; above 1 px a geometric pen with flat
    // caps keeps lines from reaching past their ends.
    int width = std::max(lwH, lwV);
    LOGBRUSH lb{BS_SOLID, static_cast<COLORREF>(ColorToRGB(colors[f])), 0};
    HPEN pen = width > 1 ? ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER,
                                        static_cast<DWORD>(width), lb, 0, nullptr)
                         : CreatePen(PS_SOLID, 1, static_cast<COLORREF>(ColorToRGB(colors[f])));
    HPEN old = SelectObject(dc, pen);
    // Every polyline is one segment of two points.
    std::vector<DWORD> counts(pts[f].size() / 2, 2);
    PolyPolyline(dc, pts[f].data(), counts.data(), static_cast<DWORD>(counts.size()));
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

// Paints lines, then every shown cell inside the clip rectangle, the focus frames, and finally the
// background past the last cell, so every pixel is covered.
void TCustomGrid::Paint() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TCanvas* canvas = Canvas();
  DrawLines(info);

  std::vector<TGridSpan> cols, rows;
  GridShownCells(info.Horz, cols);
  GridShownCells(info.Vert, rows);
  const TGridOptions o = layout_.Options;
  const TGridRect sel = Selection();
  HWND focusWnd = GetFocus();
  // The grid counts as focused when the focus is on the grid or on its own editor.
  const bool focused = focusWnd != nullptr && (FindControl(focusWnd) == this ||
                                               (inplace_edit_ != nullptr && FindControl(focusWnd) == inplace_edit_));
  const bool highlightFocused = o.Contains(goDrawFocusSelected) || o.Contains(goRowSelect);
  const int fixedCols = FixedCols(), fixedRows = FixedRows();
  canvas->SetFont(Font());
  const TColor fontColor = Font()->Color();
  TColor currentFont = fontColor;
  TRect clip = canvas->ClipRect();
  for (const TGridSpan& r : rows) {
    if (r.start >= clip.Bottom || r.start + r.extent <= clip.Top) continue;
    for (const TGridSpan& c : cols) {
      if (c.start >= clip.Right || c.start + c.extent <= clip.Left) continue;
      TRect where = Rect(c.start, r.start, c.start + c.extent, r.start + r.extent);
      TGridDrawState state;
      TColor brush = Color(), font = fontColor;
      if (c.index < fixedCols || r.index < fixedRows) {
        state.Include(gdFixed);
        brush = fixed_color_;
      } else {
        if (sel.Contains(c.index, r.index)) state.Include(gdSelected);
        if (focused && c.index == Col() && r.index == Row()) state.Include(gdFocused);
        // A selected cell is highlighted unless it is the focused cell, which is highlighted only
        // with goDrawFocusSelected or goRowSelect.
        if (state.Contains(gdSelected) && (!state.Contains(gdFocused) || highlightFocused)) {
          brush = clHighlight;
          font = clHighlightText;
        }
      }
      canvas->Brush()->SetColor(brush);
      // The font color is changed only when it differs from the one last set.
      if (font != currentFont) {
        canvas->Font()->SetColor(font);
        currentFont = font;
      }
      if (default_drawing_) canvas->FillRect(where);
      // DrawCell runs for every shown cell, after the default fill.
      DrawCell(c.index, r.index, where, state);
      if (default_drawing_ && state.Contains(gdFixed) && Ctl3D() &&
          (o.Contains(goFixedVertLine) || o.Contains(goFixedHorzLine))) {
        TRect edge = where;
        DrawEdge(canvas->Handle(), edge, BDR_RAISEDINNER, BF_RECT);
      }
      if (default_drawing_ && state.Contains(gdFocused) && !o.Contains(goRowSelect) &&
          !ComponentState().Contains(csDesigning))
        canvas->DrawFocusRect(where);
    }
  }
  if (focused && o.Contains(goRowSelect) && !ComponentState().Contains(csDesigning)) {
    // Under row selection one frame surrounds the whole selection instead of one per cell.
    TRect box = BoxRect(sel.Left, sel.Top, sel.Right, sel.Bottom);
    if (!IsEmptyRect(box)) canvas->DrawFocusRect(box);
  }
  // Beyond the cells.
  canvas->Brush()->SetColor(Color());
  // The strip right of the cells takes the full height; the strip below stops at the grid boundary
  // so the corner is not filled twice.
  if (info.Horz.GridBoundary < ClientWidth())
    canvas->FillRect(Rect(info.Horz.GridBoundary, 0, ClientWidth(), ClientHeight()));
  if (info.Vert.GridBoundary < ClientHeight())
    canvas->FillRect(Rect(0, info.Vert.GridBoundary, info.Horz.GridBoundary, ClientHeight()));
}
