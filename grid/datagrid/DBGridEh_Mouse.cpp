// DBGridEh: mouse input (press, move, release, automatic scroll, frozen
// column sizing, title buttons), the messages and events of the grid, the
// writing of edited text to fields, footer values and cell tooltips.
#include <algorithm>
#include <cstdlib>

#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEh_Internal.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Hints.h"
#include "platform/gui/NonClient.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Column-selection band at the bottom of a title cell.
constexpr int kColSelectBand = 7;
// Pixels a pressed title may move before it becomes a column move.
constexpr int kTitleMoveSlack = 3;

// Brackets grid changes between BeginUpdate and EndUpdate, so a throw inside the scope still ends
// the update. Copying is deleted so that each BeginUpdate is paired with exactly one EndUpdate.
struct TGridUpdateGuard {
  explicit TGridUpdateGuard(TCustomDBGridEh* Grid) : grid(Grid) { grid->BeginUpdate(); }
  ~TGridUpdateGuard() { grid->EndUpdate(); }
  TGridUpdateGuard(const TGridUpdateGuard&) = delete;
  TGridUpdateGuard& operator=(const TGridUpdateGuard&) = delete;
  TCustomDBGridEh* grid;
};

// Check-box and key-image-list columns change their value by click or double click instead of
// through the cell editor. Callers use this test to skip ShowEditor and to step the field value
// instead.
bool IsCheckOrImageKind(TColumnEh* Column) {
  const TColumnCellKindEh k = Column->GetColumnType();
  return k == cckCheckBoxes || k == cckKeyImageList;
}

// These are the field types whose footers and field-value footers are formatted as numbers. Any
// other type falls back to plain currency text or the field's DisplayText.
bool IsNumericKind(TFieldType T) {
  return T == ftFloat || T == ftCurrency || T == ftBCD || T == ftFMTBcd || T == ftInteger || T == ftSmallint ||
         T == ftWord || T == ftLargeint || T == ftAutoInc;
}

// A footer's number in the field's way: the footer's format, the field's
// format, else currency or a plain number. The sums of decimal and integer
// fields are written from their exact ten-thousandths, those of float
// fields as floats.
String FormatFooterNumber(Currency C, const String& FooterFormat, TField* Field) {
  // A null field gives ftUnknown, and that counts as exact. Only ftFloat and ftCurrency fields
  // take the double path.
  const TFieldType t = Field != nullptr ? Field->DataType() : ftUnknown;
  const bool exact = t != ftFloat && t != ftCurrency;
  const double v = C.ToDouble();
  auto* nf = dynamic_cast<TNumericField*>(Field);
  // The footer's own format wins. A numeric field's DisplayFormat is used next, and a non-numeric
  // field gives an empty format. Example: an empty footer format on a field with DisplayFormat
  // "0.00" formats 12.5 as "12.50".
  const String format = !FooterFormat.empty() ? FooterFormat : nf != nullptr ? nf->DisplayFormat() : String();
  if (!format.empty()) return exact ? FormatCurr(format, C) : FormatFloat(format, v);
  bool currency = t == ftCurrency;
  // The Currency property of float and BCD fields also turns on currency text, even when the data
  // type is not ftCurrency.
  if (auto* ff = dynamic_cast<TFloatField*>(Field)) currency = currency || ff->Currency();
  if (auto* bf = dynamic_cast<TBCDField*>(Field)) currency = currency || bf->Currency();
  // Currency text uses the locale's currency decimals. Exact kinds keep their Currency value and
  // float kinds use 15 significant digits.
  if (currency)
    return exact ? CurrToStrF(C, ffCurrency, FormatSettings.CurrencyDecimals)
                 : FloatToStrF(v, ffCurrency, 15, FormatSettings.CurrencyDecimals);
  return exact ? CurrToStr(C) : FloatToStr(v);
}

}  // namespace

// Count footers, a null field and non-numeric fields all skip field-based formatting. Only the
// footer's own DisplayFormat applies then, otherwise plain CurrToStr; a count of 42 with no format
// gives "42".
String FooterNumberTextEh(TColumnFooterEh* Footer, TField* Field, Currency Value) {
  if (Footer->ValueType() != fvtCount && Field != nullptr && IsNumericKind(Field->DataType()))
    return FormatFooterNumber(Value, Footer->DisplayFormat(), Field);
  return Footer->DisplayFormat().empty() ? CurrToStr(Value) : FormatCurr(Footer->DisplayFormat(), Value);
}

// ---------------------------------------------------------------------------
// Geometry

int TCustomDBGridEh::LastDataRow() const { return GetDataCellsRect().Bottom; }

// A cell is a data cell when it lies right of the indicator columns, at or below the first data
// row, at or above the last data row, and left of ColCount.
bool TCustomDBGridEh::PressInDataCells(TGridCoord Cell) const {
  return Cell.X >= indicator_offset_ && Cell.Y >= title_offset_ && Cell.Y <= LastDataRow() && Cell.X < ColCount();
}

TRect TCustomDBGridEh::DataCellsPixels() const {
  // An inverted cell range, with no data rows or no data columns, yields an empty rectangle. The
  // auto-scroll code then finds every point outside it.
  const TRect c = GetDataCellsRect();
  if (c.Right < c.Left || c.Bottom < c.Top) return TRect{};
  return BoxRect(c.Left, c.Top, c.Right, c.Bottom);
}

bool TCustomDBGridEh::IsTitleButtonBand(int RawCol, int Y) {
  // With a multi-level title only the column's own lowest band is its
  // button: the leaf of the header tree, as tall as the painting draws it.
  if (!use_multi_title_ || !options_.Contains(dgTitles)) return true;
  // A negative difference wraps to a huge size_t here. The first test of the next line returns
  // before dc is ever used.
  const size_t dc = static_cast<size_t>(RawCol - indicator_offset_);
  if (RawCol < indicator_offset_ || dc >= leaf_field_arr_.size()) return true;
  const THeadTreeNode* leaf = leaf_field_arr_[dc].Leaf;
  // A title of one level is the whole cell.
  if (leaf == nullptr || leaf->Host() == nullptr || leaf->Host() == head_tree_.get()) return true;
  TRect r = CellRect(RawCol, 0);
  // The 3D frame takes one pixel from each side, so the band is measured from the inner bottom
  // edge.
  if (CellHas3DFrame(RawCol, 0)) r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  // The band starts three pixels below the top of the leaf's own height above the cell bottom.
  // Example: inner bottom 40 and leaf height 18 give a band for Y >= 25.
  return Y >= r.Bottom - leaf->Height() + 3;
}

THintWindowClass TCustomDBGridEh::ToolTipsWindowClass() {
  // HintShow stores this factory in THintInfo, so truncated-cell hints open in the tool-tip window
  // type rather than the application's default hint window.
  return &MakeHintWindow<TToolTipsWindow>;
}

// ---------------------------------------------------------------------------
// Selection kinds, sizing state and cursors

bool TCustomDBGridEh::CalcFrozenSizing(int X, int Y, TGridSizing& Sizing) {
  // Frozen borders can be dragged only when the base grid itself allows column sizing.
  if (!TCustomGrid::Options().Contains(goColSizing)) return false;
  const int line = layout_.LineWidthH();
  const int vline = layout_.LineWidthV();
  int titles_bottom = 0;
  // Only the title rows count, each with its horizontal grid line. A press below them is never a
  // frozen border.
  for (int i = 0; i < title_offset_ && i < RowCount(); ++i) titles_bottom += RowHeights(i) + vline;
  if (Y < 0 || Y >= titles_bottom) return false;
  // The grab band is half of what the column-select band leaves after the line width. A 1-pixel
  // line gives 3 pixels on each side of the border, and a line of 7 or more pixels gives none.
  const int band = line < kColSelectBand ? (kColSelectBand - line) / 2 : -1;
  if (band < 0) return false;
  int x = 0;
  // x starts right of the indicator columns. The loop below then visits only the frozen data
  // columns, which the base grid's own sizing test does not offer.
  for (int i = 0; i < indicator_offset_ && i < ColCount(); ++i) x += ColWidths(i) + line;
  for (int i = indicator_offset_; i < FixedCols() && i < ColCount(); ++i) {
    x += ColWidths(i) + line;
    // The border sits in the middle of the grid line, one pixel left for a non-zero line. For a
    // 1-pixel line that is x - 1.
    const int border = x - line / 2 - (line > 0 ? 1 : 0);
    if (X >= border - band && X <= border + band && (x <= ClientWidth() || border <= ClientWidth())) {
      Sizing.State = gsColSizing;
      Sizing.Index = i;
      Sizing.Pos = border;
      // Offset keeps the distance between the press and the border, so the sizing line starts on
      // the border and does not jump to the mouse.
      Sizing.Offset = border - X;
      return true;
    }
  }
  return false;
}

TGridSizing TCustomDBGridEh::CalcSizingState(int X, int Y) {
  // The base grid's answer is narrowed in two ways: column borders past the last fully visible
  // column are dropped, and row borders count only inside the indicator columns.
  TGridSizing s = TCustomGrid::CalcSizingState(X, Y);
  if (s.State == gsColSizing) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    if (s.Index > info.Horz.LastFullVisibleCell) s = TGridSizing{};
  } else if (s.State == gsRowSizing) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    int ind_right = 0;
    // ind_right is the right edge of the indicator columns with their grid lines. A row-sizing
    // border right of it is refused.
    for (int i = 0; i < indicator_offset_ && i < ColCount(); ++i) ind_right += ColWidths(i) + layout_.LineWidthH();
    if (X >= ind_right) s = TGridSizing{};
  }
  return s;
}

void TCustomDBGridEh::WMSetCursor(TMessage& Message) {
  const bool designing = IsDesigning();
  // In the designer, a grid without a data source, or with default columns and no open dataset,
  // always shows the arrow, and the base grid's cursor logic is not consulted.
  if (designing && (DataSource() == nullptr ||
                    (columns_->State() != csCustomized && (data_link_->DataSet() == nullptr || !data_link_->Active())))) {
    ::SetCursor(Screen->Cursors(crArrow));
    Message.Result = 1;
    return;
  }
  // Non-client hits such as scroll bars and border keep the base handling.
  if (LOWORD(static_cast<uintptr_t>(Message.LParam)) != HTCLIENT) {
    TCustomGrid::Dispatch(Message);
    return;
  }
  const TPoint p = ScreenToClient(GetCursorPos());
  TGridMouseStateEh state = mouse_state_;
  // A frozen border shows the split cursor only while no base sizing, title tracking or other
  // mouse mode is in progress. During a frozen sizing the cursor stays split anywhere.
  if (GridState() == gsNormal && !tracking_ && state == msNormal) {
    TGridSizing s;
    if (CalcFrozenSizing(p.X, p.Y, s)) state = msFrozenColSizing;
  }
  if (state == msFrozenColSizing) {
    ::SetCursor(Screen->Cursors(crHSplit));
    Message.Result = 1;
    return;
  }
  const TCursor c = HitCursor(p.X, p.Y);
  // A cursor that is crDefault, or not registered with Screen, falls back to the base grid, which
  // also supplies the sizing cursors.
  if (c != crDefault && Screen->Cursors(c) != nullptr) {
    ::SetCursor(Screen->Cursors(c));
    Message.Result = 1;
    return;
  }
  TCustomGrid::Dispatch(Message);
}

TCursor TCustomDBGridEh::HitCursor(int X, int Y) {
  // Selection cursors appear only with dgMultiSelect on an active dataset. A sizing border under
  // the mouse always keeps the base grid's cursor.
  if (IsDesigning() || !data_link_->Active() || CalcSizingState(X, Y).State != gsNormal ||
      !options_.Contains(dgMultiSelect))
    return crDefault;
  const TGridCoord cell = MouseCoord(X, Y);
  if (cell.X < 0 || cell.Y < 0) return crDefault;
  if (cell.X < indicator_offset_ && cell.Y >= title_offset_ && cell.Y <= LastDataRow()) {
    TDataSet* ds = data_link_->DataSet();
    // The indicator column of a non-empty dataset shows the row-selection arrow when bookmark
    // selection is allowed. The arrow points the other way in right-to-left mode.
    if (!(ds->Bof() && ds->Eof()) && allowed_selections_.Contains(gstRecordBookmarks))
      return BiDiMode() == bdRightToLeft ? crLeftCurEh : crRightCurEh;
  } else if (cell.Y == 0 && options_.Contains(dgTitles) && cell.X >= indicator_offset_ &&
             !options_.Contains(dgRowSelect) && allowed_selections_.Contains(gstColumns)) {
    const TRect r = CellRect(cell.X, cell.Y);
    // A title shorter than the band is all band. Otherwise only the bottom kColSelectBand pixels
    // of a title offer column selection.
    if (r.Bottom - r.Top < kColSelectBand || Y >= r.Bottom - kColSelectBand) return crDownCurEh;
  }
  return crDefault;
}

// ---------------------------------------------------------------------------
// Timer 1 and tracking

void TCustomDBGridEh::StartTimer(int Interval) {
  // The interval is raised to the minimum first. Callers may pass small or negative values
  // computed from the mouse distance.
  Interval = std::max(Interval, kMinAutoScrollInterval);
  if (!HandleAllocated()) return;
  // An unchanged interval leaves the running timer alone. Resetting it on every mouse move would
  // keep delaying the next tick.
  if (timer1_interval_ == Interval) return;
  // timer1_interval_ is -1 while no timer runs. Any other value means the timer is set, and it is
  // killed before being set again.
  if (timer1_interval_ >= 0) KillTimer(Handle(), kAutoScrollTimerId);
  SetTimer(Handle(), kAutoScrollTimerId, static_cast<Cardinal>(Interval));
  timer1_interval_ = Interval;
}

void TCustomDBGridEh::StopTimer() {
  // The flag is reset even without a window handle, so a later StartTimer never believes a timer
  // is already running.
  if (timer1_interval_ < 0) return;
  if (HandleAllocated()) KillTimer(Handle(), kAutoScrollTimerId);
  timer1_interval_ = -1;
}

void TCustomDBGridEh::StopTracking() {
  // The pressed title is repainted so that it draws raised again once tracking ends.
  if (pressed_title_col_ >= 0) {
    if (HandleAllocated()) InvalidateCell(pressed_title_col_, 0);
    pressed_title_col_ = -1;
    title_looks_pressed_ = false;
  }
  tracking_ = rect_tracking_ = row_tracking_ = false;
  StopTimer();
  // Capture is released last, after all tracking flags are clear.
  if (MouseCapture()) SetMouseCapture(false);
}

void TCustomDBGridEh::WMTimer(TMessage& Message) {
  // Other timers are ignored here. MouseDispatch forwards only the auto-scroll timer.
  if (Message.WParam != kAutoScrollTimerId) return;
  // A tick does nothing unless row tracking, rectangle tracking or column selection is still
  // active.
  if (row_tracking_ || rect_tracking_ || mouse_state_ == msColSelecting) TimedAutoScroll();
}

void TCustomDBGridEh::TimedAutoScroll() {
  TDataSet* ds = data_link_->Active() ? data_link_->DataSet() : nullptr;
  const TRect dr = DataCellsPixels();
  // last_point_ is the last position seen by MouseDown or MouseMove, so a tick keeps scrolling
  // while the mouse rests outside the data area.
  const TPoint p = last_point_;
  // Column selection scrolls horizontally by one column per tick and extends the column selection
  // to the column now at the edge that was crossed.
  if (mouse_state_ == msColSelecting) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    int interval;
    if (p.X >= dr.Right) {
      if (info.Horz.LastFullVisibleCell < ColCount() - 1) SetLeftCol(LeftCol() + 1);
      CalcDrawInfo(info);
      const int dc = info.Horz.LastFullVisibleCell - indicator_offset_;
      if (dc >= 0 && dc < columns_->Count()) selection_->Columns()->SelectShift(columns_->Items(dc));
      // The farther the mouse is past the edge, the faster the ticks come. 10 pixels beyond gives
      // 100 ms, and StartTimer raises small or negative results to its minimum.
      interval = 200 - 10 * (p.X - dr.Right);
    } else if (p.X < dr.Left) {
      if (LeftCol() > FixedCols()) SetLeftCol(LeftCol() - 1);
      const int dc = LeftCol() - indicator_offset_;
      if (dc >= 0 && dc < columns_->Count()) selection_->Columns()->SelectShift(columns_->Items(dc));
      interval = 200 - 10 * (dr.Left - p.X);
    } else {
      // Inside the data width there is nothing to scroll. The timer keeps its last interval and
      // the next tick checks again.
      return;
    }
    StartTimer(interval);
    return;
  }
  int vdir = 0, hdir = 0, vdist = 0, hdist = 0;
  // The distance is measured from the nearest data edge. Below the bottom it counts from 1, so the
  // first pixel past the edge already gives a distance of 1.
  if (p.Y < dr.Top) vdir = -1, vdist = dr.Top - p.Y;
  else if (p.Y >= dr.Bottom) vdir = 1, vdist = p.Y - dr.Bottom + 1;
  if (p.X < dr.Left) hdir = -1, hdist = dr.Left - p.X;
  else if (p.X >= dr.Right) hdir = 1, hdist = p.X - dr.Right;
  const int dist = std::max(vdist, hdist);
  if (vdir == 0 && hdir == 0) {
    // A mouse inside the data area ends auto-scrolling. MouseMove restarts it when the mouse
    // leaves again.
    StopTimer();
    return;
  }
  // Rows per tick are a sixth of the distance, at most 8. Example: 30 pixels below gives 5 rows,
  // and under 6 pixels gives 0, so only the timer keeps running.
  const int step = std::min(dist / 6, 8);
  {
    TGridUpdateGuard lock(this);
    // A rectangle selection moves the dataset itself further down. All other row tracking moves
    // through SelectingMoveBy, which extends the row selection when the left button is held.
    if (ds != nullptr && vdir != 0 && mouse_state_ != msRectSelecting && step > 0)
      SelectingMoveBy(last_shift_.Contains(ssLeft), vdir * step, true, false);
    // Rectangle tracking scrolls one column per tick within LeftCol's allowed range: not before
    // the first non-frozen column and not past the layout's maximum.
    if (hdir != 0 && rect_tracking_) {
      if (hdir < 0 && LeftCol() > FixedCols()) SetLeftCol(LeftCol() - 1);
      else if (hdir > 0 && LeftCol() < Layout().MaxTopLeft().X) SetLeftCol(LeftCol() + 1);
    }
    // The current column follows in the horizontal direction, except in row selection, where the
    // column does not matter.
    if (hdir != 0 && mouse_state_ != msRowSelecting) MoveCol(Col() + hdir, hdir, false);
    if (mouse_state_ == msRectSelecting && ds != nullptr) {
      if (vdir != 0 && step > 0) ds->MoveBy(vdir * step);
      // The rectangle is re-extended to the current cell on every tick, even when no row moved,
      // because the column may have changed.
      selection_->Rect()->Select(SelectedIndex(), ds->GetBookmark(), true);
    }
  }
  // layout_lock_ must be zero for the repaint; a nonzero value means a layout change is in
  // progress.
  if (layout_lock_ == 0) Invalidate();
  // Example: a distance of 10 gives 50 ms, which StartTimer may still raise to its minimum.
  StartTimer(200 - 15 * dist);
}

void TCustomDBGridEh::TimedScroll(TGridScrollDirections Direction) {
  // Without an active dataset, the base grid scrolls its rows itself.
  if (!data_link_->Active()) {
    TCustomGrid::TimedScroll(Direction);
    return;
  }
  TDataSet* ds = data_link_->DataSet();
  // ActiveRecord is the current record's index among the visible buffer. Up moves to one record
  // before the first visible one: with ActiveRecord 3 that is MoveBy(-4). Down moves one past the
  // last, e.g. RecordCount 10 and ActiveRecord 3 give MoveBy(7).
  if (Direction.Contains(sdUp)) ds->MoveBy(-data_link_->ActiveRecord() - 1);
  else if (Direction.Contains(sdDown))
    ds->MoveBy(data_link_->RecordCount() - data_link_->ActiveRecord());
  // Horizontal directions still go to the base grid, which scrolls columns.
  TGridScrollDirections rest = Direction;
  rest.Exclude(sdUp);
  rest.Exclude(sdDown);
  if (!rest.Empty()) TCustomGrid::TimedScroll(rest);
}

// ---------------------------------------------------------------------------
// Columns

void TCustomDBGridEh::MoveCol(int RawCol, int Direction, bool Select) {
  TDataSet* ds = data_link_->Active() ? data_link_->DataSet() : nullptr;
  // With Select, a column move extends a rectangle selection. This applies only to cell selection
  // on an active dataset where rectangles are allowed.
  const bool rect = Select && ds != nullptr && !options_.Contains(dgRowSelect) && CanSelectType(gstRectangle);
  // A rectangle that does not exist yet is anchored at the cell being left, before the move.
  if (rect && selection_->SelectionType() != gstRectangle)
    selection_->Rect()->Select(SelectedIndex(), ds->GetBookmark(), false);
  // The pending cell text first: a text its field refuses raises here, and
  // the cursor and the editor stay in the cell.
  if (data_link_->Active()) data_link_->UpdateRecord();
  // A grid with only indicator columns has no column to move to.
  if (ColCount() <= indicator_offset_) return;
  // Out-of-range targets are clamped first. Example: ColCount 5 and RawCol 9 give 4.
  RawCol = std::clamp(RawCol, indicator_offset_, ColCount() - 1);
  if (Direction == 1) {
    while (RawCol < ColCount() && IsHiddenColumn(RawCol)) ++RawCol;
    if (RawCol >= ColCount()) return;
  } else if (Direction == -1) {
    while (RawCol >= indicator_offset_ && IsHiddenColumn(RawCol)) --RawCol;
    if (RawCol < indicator_offset_) return;
  } else if (IsHiddenColumn(RawCol)) {
    return;
  }
  const int old = Col();
  if (RawCol != old) {
    // in_col_exit_ stops reentry. A ColExit handler that moves the column itself calls MoveCol,
    // and that nested call skips ColExit.
    if (!in_col_exit_) {
      in_col_exit_ = true;
      try {
        ColExit();
      } catch (...) {
        in_col_exit_ = false;
        throw;
      }
      in_col_exit_ = false;
      // A handler that already changed the column wins, and this move is dropped.
      if (Col() != old) return;
    }
    if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
    // With row selection the base column stays where it is, unless the old column is hidden and
    // has to be left.
    if (!options_.Contains(dgRowSelect) || IsHiddenColumn(old)) TCustomGrid::SetCol(RawCol);
    TColumnEh* c = SelectedColumn();
    // Check-box and image columns never get the always-shown editor. They are changed by clicks
    // instead.
    if (IsAlwaysShowEditor() && c != nullptr && !IsCheckOrImageKind(c))
      ShowEditor();
    ColEnter();
  }
  // After the move, the rectangle is extended to the new current cell.
  if (rect) selection_->Rect()->Select(SelectedIndex(), ds->GetBookmark(), true);
  // A search is over its column: its text goes with it.
  if (inc_searching_) StopInplaceSearch();
}

bool TCustomDBGridEh::IsHiddenColumn(int RawCol) {
  // Indicator columns and indexes outside the grid never count as hidden, so callers can probe
  // past the ends safely.
  if (RawCol < indicator_offset_ || RawCol >= ColCount()) return false;
  const int dc = RawToDataColumn(RawCol);
  // A column is hidden when it has zero width or its column object is invisible. Raw columns
  // beyond the column collection are judged by width alone.
  return ColWidths(RawCol) <= 0 || (dc < columns_->Count() && !columns_->Items(dc)->Visible());
}

// A move onto a hidden column is refused; a row move in the current column
// goes on whatever it is.
bool TCustomDBGridEh::SelectCell(int ACol, int ARow) {
  // Staying in the current column is always allowed, even when that column is hidden.
  if (ACol != Col() && IsHiddenColumn(ACol)) return false;
  return TCustomGrid::SelectCell(ACol, ARow);
}

void TCustomDBGridEh::SetCol(int Value) {
  // A hidden target is silently ignored, and Col keeps its value.
  if (IsHiddenColumn(Value)) return;
  if (Value >= indicator_offset_ && Value < FixedCols() && Value < ColCount()) {
    // A frozen column becomes current without the base grid's scrolling.
    if (Value == Col()) return;
    // Current and Anchor are set together, so no range selection is left spanning the old and new
    // column. The base grid is bypassed because it would scroll the frozen column into view.
    layout_.Current.X = Value;
    layout_.Anchor.X = Value;
    InvalidateEditor();
    Invalidate();
    return;
  }
  TCustomGrid::SetCol(Value);
}

// ---------------------------------------------------------------------------
// Sizing line and live column sizing

void TCustomDBGridEh::DrawSizingLine() {
  // Drawn over the painting at once; a second call takes it away.
  sizing_line_shown_ = !sizing_line_shown_;
  // The first argument is true unless the base grid is sizing rows. sizing_pos_ must be set before
  // the call, and when the line is hidden it must match what was drawn.
  if (sizing_line_shown_) ShowSizingLine(GridState() != gsRowSizing, sizing_pos_);
  else HideDragMark();
}

void TCustomDBGridEh::ApplyTraceColSizing(int X) {
  // sizing_index_ is left from MouseDown. An index outside the grid does nothing.
  if (sizing_index_ < 0 || sizing_index_ >= ColCount()) return;
  const int start = Layout().ColStart(sizing_index_);
  // A negative start means the column has no place in the current layout, so no width can be
  // derived.
  if (start < 0) return;
  // The new width is the mouse position plus the stored offset, minus the column's left edge.
  // Example: start 100, X 178 and offset 2 give 80.
  const int width = X + sizing_offset_ - start;
  // Widths of 0 or 1 are refused. An unchanged width skips the relayout.
  if (width <= 1 || width == ColWidths(sizing_index_)) return;
  if (auto_fit_col_widths_ && !IsDesigning()) {
    // With auto-fit widths, outside the designer, a column may not grow the grid past the client
    // width. Such moves are ignored rather than clamped.
    const int grown = GridWidth() - ColWidths(sizing_index_) + width;
    if (grown > ClientWidth()) return;
  }
  SetColWidths(sizing_index_, width);
}

// ---------------------------------------------------------------------------
// Press

void TCustomDBGridEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A right press takes the capture, so its release comes back here even outside the grid.
  if (Button == mbRight) SetMouseCapture(true);
  // click_cell_ is cleared on every press and set later only for check and image cells. A release
  // can then step only the value of the cell that was pressed.
  click_cell_ = TGridCoord{-1, -1};
  press_point_ = TPoint{X, Y};
  last_point_ = press_point_;
  last_shift_ = Shift;
  // When the grid cannot take the focus, the press ends here and any capture taken above is given
  // back.
  if (!AcquireFocus()) {
    if (MouseCapture()) SetMouseCapture(false);
    return;
  }
  TGridCoord cell = MouseCoord(X, Y);
  // A press in the data leaves the filter row (the cell editor back with
  // dgAlwaysShowEditor).
  if (filter_editing_ && PressInDataCells(cell)) SetFilterEditorVisible(false);
  // column is null for indicator columns and for raw columns past the column collection.
  TColumnEh* column = cell.X >= indicator_offset_ && cell.X - indicator_offset_ < columns_->Count()
                          ? columns_->Items(cell.X - indicator_offset_)
                          : nullptr;

  // Double click: optimize a column's width or step a check-box value.
  if (Button == mbLeft && Shift.Contains(ssDouble)) {
    TGridSizing s;
    // Frozen borders are checked first because the base grid's test does not know them.
    if (!CalcFrozenSizing(X, Y, s)) s = CalcSizingState(X, Y);
    bool optimized = false;
    if (s.State == gsColSizing && options_eh_.Contains(dghDblClickOptimizeColWidth)) {
      const int dc = s.Index - indicator_offset_;
      if (dc >= 0 && dc < columns_->Count()) {
        OptimizeColWidth(columns_->Items(dc));
        optimized = true;
      }
    } else if (column != nullptr && PressInDataCells(cell) && IsCheckOrImageKind(column) &&
               column->DblClickNextVal() && CanModifyCell(column, false)) {
      column->SetNextFieldValue(Shift.Contains(ssShift) ? -1 : 1);
    }
    // A double click that optimized a width raises no DblClick. TCustomControl's handler is used
    // so the base grid does not treat the click again.
    if (!optimized) DblClick();
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }

  // Frozen-column border in the titles.
  TGridSizing frozen;
  // A frozen-border press starts frozen sizing. With dghTraceColSizing the width follows each
  // move; otherwise a line is drawn now and the width is set on release.
  if (Button == mbLeft && CalcFrozenSizing(X, Y, frozen)) {
    mouse_state_ = msFrozenColSizing;
    sizing_index_ = frozen.Index;
    sizing_pos_ = frozen.Pos;
    sizing_offset_ = frozen.Offset;
    // The flag starts false so that DrawSizingLine toggles it to shown.
    sizing_line_shown_ = false;
    if (!options_eh_.Contains(dghTraceColSizing)) DrawSizingLine();
    return;
  }

  // The base grid's sizing borders.
  const TGridSizing base = CalcSizingState(X, Y);
  if (base.State != gsNormal) {
    // Pending cell text is written before any sizing starts, so a refused value stops the sizing.
    if (data_link_->Active()) data_link_->UpdateRecord();
    // Row sizing, right presses and non-traced column sizing go to the base grid, which draws its
    // own sizing line.
    if (!options_eh_.Contains(dghTraceColSizing) || Button == mbRight || base.State == gsRowSizing) {
      TCustomGrid::MouseDown(Button, Shift, X, Y);
    } else {
      HideEditor();
      sizing_index_ = base.Index;
      sizing_pos_ = base.Pos;
      // The stored offset is negated here; the frozen case uses the +X convention of
      // ApplyTraceColSizing directly.
      sizing_offset_ = -base.Offset;
      // grid_state_ is set directly so that the base grid never starts its own sizing. MouseMove
      // and MouseUp recognize this case by trace_sizing_.
      grid_state_ = gsColSizing;
      trace_sizing_ = true;
    }
    return;
  }

  const bool titles = options_.Contains(dgTitles);
  // When the filter row is shown it is the last title row, and it is not part of the title
  // buttons.
  const bool title_row = titles && cell.Y >= 0 && cell.Y < title_offset_ - (IsFilterRowVisible() ? 1 : 0);
  // In the indicator and beyond the columns, column is null, and the band test is skipped.
  const bool own_band = column == nullptr || IsTitleButtonBand(cell.X, Y);

  // Column selection under the column-selection cursor.
  if (Button == mbLeft && HitCursor(X, Y) == crDownCurEh && column != nullptr) {
    InvalidateCol(cell.X);
    mouse_state_ = msColSelecting;
    // The timer starts at 60 ms so that column selection auto-scrolls while the mouse is past the
    // data edges.
    StartTimer(60);
    if (Shift.Contains(ssShift)) {
      selection_->Columns()->SelectShift(column);
    } else if (Shift.Contains(ssCtrl)) {
      selection_->Columns()->InvertSelect(column);
    } else {
      Invalidate();
      selection_->Columns()->Select(column, false);
    }
    return;
  }

  // Title buttons; a right press on a title may move the column.
  if (title_row && column != nullptr && !IsDesigning() && own_band) {
    // With dgColumnResize, a right press on a title is treated as a left one, so the base grid
    // below can move the column. MouseUp changes the release back to match.
    if (options_.Contains(dgColumnResize) && Button == mbRight) {
      right_press_as_left_ = true;
      Button = mbLeft;
    } else if (Button == mbLeft) {
      bool enabled = column->Title()->TitleButton();
      // The handler may switch the title button off for this column. Enabled starts from the
      // title's TitleButton setting.
      CheckButton(cell.X - indicator_offset_, column, enabled);
      if (enabled) {
        // Title tracking starts only while the mouse is captured. The press is consumed either
        // way.
        if (MouseCapture()) {
          tracking_ = true;
          pressed_title_col_ = cell.X;
          title_looks_pressed_ = true;
          InvalidateCell(cell.X, 0);
        }
        return;
      }
    }
  }

  // Titles: select all from the corner, else the base grid (moving, sizing).
  if ((IsDesigning() || options_.Contains(dgColumnResize)) && cell.Y >= 0 && cell.Y < title_offset_) {
    // The corner cell toggles between selecting all records and clearing any selection.
    if (cell.X >= 0 && cell.X < indicator_offset_ && cell.Y == 0 && options_.Contains(dgMultiSelect) &&
        data_link_->Active() && allowed_selections_.Contains(gstAll)) {
      if (selection_->SelectionType() == gstNon) selection_->SelectAll();
      else selection_->Clear();
      InvalidateEditor();
    }
    // The text is written before the base grid moves or sizes anything.
    if (data_link_->Active()) data_link_->UpdateRecord();
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    return;
  }

  // Presses outside the data rows, or on an inactive dataset, get only the control's handling.
  if (!data_link_->Active() || cell.X < 0 || cell.Y < 0 || cell.Y > LastDataRow()) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  DataAreaPress(Button, Shift, X, Y, cell);
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomDBGridEh::DataAreaPress(TMouseButton Button, TShiftState Shift, int X, int Y, TGridCoord Cell) {
  TDataSet* ds = data_link_->DataSet();
  // Painting is held off for the whole press handling, which may move records, columns and the
  // selection in several steps.
  TGridUpdateGuard lock(this);
  // The pending text is written first. A refused value raises here, before the record moves.
  data_link_->UpdateRecord();
  HideEditor();
  const TGridCoord old_cell{Col(), Row()};
  // The old cell and bookmark anchor a Shift-extended rectangle when none exists yet.
  const TBookmark old_bookmark = ds->GetBookmark();
  const bool multi = options_.Contains(dgMultiSelect);
  const bool row_select = options_.Contains(dgRowSelect);
  const bool indicator = Cell.X < indicator_offset_;
  const bool data_col = Cell.X >= indicator_offset_ && Cell.X - indicator_offset_ < columns_->Count();
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  const bool data_row = Cell.Y >= title_offset_ && Cell.Y <= LastDataRow();
  // Shift with multi-select, in row-select mode or in the indicator, extends the row selection.
  // The record then moves through SelectingMoveBy below rather than here.
  const bool extend_rows = shift && multi && (row_select || indicator);

  // Rows are relative to the current row. Example: Row 5 and a press on row 8 give MoveBy(3).
  if (data_row && Cell.Y != Row() && !extend_rows) ds->MoveBy(Cell.Y - Row());
  // A handler of the move may show another dataset (a lookup list that took
  // the row and let its search go): the press ends with the records it knew.
  if (data_link_->DataSet() != ds) return;
  if (data_col) MoveCol(Cell.X, 0, false);
  // Without the capture, no tracking or selection follows the press.
  if (!MouseCapture()) return;

  const int dc = Cell.X - indicator_offset_;
  // In automatic-drag mode, a left press on an already selected cell defers its decision. The
  // first move begins the drag, and a release without a move clears or toggles the selection in
  // MouseUp.
  if (auto_drag_ && Button == mbLeft && !shift && data_col && IsCellSelected(Cell.X, Cell.Y, ds->GetBookmark(), dc)) {
    drag_pending_ = true;
    return;
  }

  bool rect_taken = false;
  // Multi-select with row selection uses row selection only, so no rectangle tracking starts.
  if (PressInDataCells(Cell) && !(multi && row_select)) {
    tracking_ = rect_tracking_ = true;
    if (!ctrl && !shift && options_eh_.Contains(dghClearSelection)) {
      // A right press on a selected cell keeps the selection for a context menu.
      if (Button != mbRight || !IsCellSelected(Cell.X, Cell.Y, ds->GetBookmark(), dc)) selection_->Clear();
    }
    // A rectangle needs a non-empty dataset and a left press on a data column.
    if (data_col && CanSelectType(gstRectangle) && Button == mbLeft && !(ds->Bof() && ds->Eof())) {
      if (!shift) {
        selection_->Rect()->Select(dc, ds->GetBookmark(), false);
      } else {
        // Shift with no rectangle yet anchors the rectangle at the cell that was current before
        // the press.
        if (selection_->SelectionType() != gstRectangle)
          selection_->Rect()->Select(old_cell.X - indicator_offset_, old_bookmark, false);
        selection_->Rect()->Select(dc, ds->GetBookmark(), true);
      }
      mouse_state_ = msRectSelecting;
      rect_taken = true;
    }
  }

  if (CanSelectType(gstRecordBookmarks) && !rect_taken) {
    bool extended = false;
    // A plain press, or a Shift press on the current row, changes the press row alone. Shift on
    // another data row extends the selection up to it.
    if (!shift || Cell.Y == old_cell.Y) {
      if (Button == mbRight) {
        // A right press keeps the selection for a context menu.
      } else if (!ctrl && options_eh_.Contains(dghClearSelection)) {
        selection_->Clear();
        selected_rows_->SetCurrentRowSelected(true);
      } else {
        // With Ctrl, or without dghClearSelection, the press toggles the row instead of making it
        // the only selected one.
        selected_rows_->SetCurrentRowSelected(!selected_rows_->CurrentRowSelected());
      }
    } else if (data_row) {
      SelectingMoveBy(true, Cell.Y - Row(), true, false);
      extended = true;
    }
    // Row tracking starts only where no rectangle selection could have applied.
    if (!(data_col && !row_select && CanSelectType(gstRectangle))) {
      tracking_ = row_tracking_ = true;
      if (!extended && Button == mbRight) {
        // A right press changed no selection: no gesture starts from it.
        select_gesture_ = false;
      } else if (!extended) {
        // The drag repeats what the press did to the anchor record.
        const bool toggles = ctrl || !options_eh_.Contains(dghClearSelection);
        select_gesture_ = true;
        select_anchor_ = ds->GetBookmark();
        select_last_ = select_anchor_;
        // This records the anchor's state before the press. It is the opposite of its state now
        // when the press toggled it, and false when the press cleared the selection first.
        select_anchor_was_selected_ = toggles ? !selected_rows_->CurrentRowSelected() : false;
      }
      mouse_state_ = msRowSelecting;
    }
  }

  if (Button == mbLeft) {
    const bool same_cell = Cell.X == old_cell.X && Cell.Y == old_cell.Y;
    // on_button is true when the press hits the cell's edit buttons, for example a drop-down
    // button.
    const bool on_button = data_col && data_row && InCellButtons(Cell, X, Y);
    // ShowEditor shows it only where it can be (CanEditShow, with the
    // editor mode the press turns on).
    if (same_cell || on_button || options_.Contains(dgAlwaysShowEditor)) ShowEditor();
    TInplaceEdit* editor = InplaceEditor();
    if (on_button && editor != nullptr && editor->Visible()) {
      // The press belongs to the editor's button: it drops the list.
      StopTracking();
      mouse_state_ = msNormal;
      // The press point is converted from grid to editor coordinates before it is passed on as a
      // left-button press.
      const TPoint p = editor->ScreenToClient(ClientToScreen(TPoint{X, Y}));
      editor->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
    }
    // MouseUp steps the value when the release comes in this same cell.
    if (data_col && IsCheckOrImageKind(columns_->Items(dc))) click_cell_ = Cell;
  } else {
    // Non-left presses only repaint the editor, which stays hidden after HideEditor.
    InvalidateEditor();
  }
}

bool TCustomDBGridEh::InCellButtons(TGridCoord Cell, int X, int Y) {
  const int dc = Cell.X - indicator_offset_;
  if (dc < 0 || dc >= columns_->Count()) return false;
  TInplaceEditKindEh kind;
  // The width covers all edit buttons of the column. kind is filled in but not used here.
  const int w = CellButtonsWidth(columns_->Items(dc), kind);
  const TRect r = CellRect(Cell.X, Cell.Y);
  // Buttons sit at the right edge and the top of the cell. Example: Right 300 and w 16 accept X
  // from 284 to 299 and Y up to edit_button_height_ below Top.
  return w > 0 && X >= r.Right - w && X < r.Right && Y >= r.Top && Y < r.Top + edit_button_height_;
}

// ---------------------------------------------------------------------------
// Move

void TCustomDBGridEh::MouseMove(TShiftState Shift, int X, int Y) {
  // prev lets a move be told apart from a repeated message at the same position.
  const TPoint prev = last_point_;
  last_point_ = TPoint{X, Y};
  // Any move after a press on a selected cell starts the drag and consumes the move.
  if (drag_pending_) {
    drag_pending_ = false;
    BeginDrag(true);
    return;
  }
  if (pressed_title_col_ >= 0) {
    const TGridCoord c = MouseCoord(X, Y);
    // The title looks pressed only while the mouse is inside the grid, over the same title and
    // inside its button band.
    const bool over = ClientRect().Contains(TPoint{X, Y}) && c.Y == 0 && c.X == pressed_title_col_ &&
                      IsTitleButtonBand(pressed_title_col_, Y);
    if (over != title_looks_pressed_) {
      title_looks_pressed_ = over;
      // Row 0 is repainted in full, since the pressed look changed.
      InvalidateRow(0);
    }
    // More than 3 pixels of horizontal movement turns a title press into a column move, but only
    // with dgColumnResize.
    if (std::abs(X - press_point_.X) > kTitleMoveSlack && options_.Contains(dgColumnResize)) {
      StopTracking();
      // The press made at the press point goes to the base grid: a column move.
      SetMouseCapture(true);
      // The original press is replayed at its own point, so the base grid drags from where the
      // user pressed, and then it gets the current move.
      TCustomGrid::MouseDown(mbLeft, Shift, press_point_.X, press_point_.Y);
      TCustomGrid::MouseMove(Shift, X, Y);
    } else {
      TCustomControl::MouseMove(Shift, X, Y);
    }
    return;
  }
  if (row_tracking_ || rect_tracking_ || mouse_state_ == msRectSelecting) {
    TDataSet* ds = data_link_->Active() ? data_link_->DataSet() : nullptr;
    // Outside the client area the nearest edge cell is used. TimedAutoScroll handles the scrolling
    // past the edge.
    const int cx = std::clamp(X, 0, std::max(0, ClientWidth() - 1));
    const int cy = std::clamp(Y, 0, std::max(0, ClientHeight() - 1));
    const TGridCoord c = MouseCoord(cx, cy);
    const bool moved = prev.X != X || prev.Y != Y;
    const bool left = Shift.Contains(ssLeft);
    if (ds != nullptr && c.Y >= title_offset_ && c.Y <= LastDataRow() && c.Y != Row()) {
      // A real move with the left button held extends the selection. Otherwise, for example with a
      // right button, the record just follows the mouse.
      if (left && moved) SelectingMoveBy(true, c.Y - Row(), row_tracking_, false);
      else ds->MoveBy(c.Y - Row());
    }
    // The column moves one step per message toward the mouse. The rectangle is extended only in
    // rectangle selection with the left button held.
    if (rect_tracking_ && c.X >= indicator_offset_ && c.X != Col()) {
      const int dir = c.X > Col() ? 1 : -1;
      MoveCol(Col() + dir, dir, mouse_state_ == msRectSelecting && left);
    }
    last_shift_ = Shift;
    // This restarts, retunes or stops the timer for the new position.
    TimedAutoScroll();
    TCustomControl::MouseMove(Shift, X, Y);
    return;
  }
  switch (mouse_state_) {
    case msColSelecting: {
      const TRect dr = DataCellsPixels();
      // The column is read from the row just above the data, so the mouse's height does not
      // matter.
      const TGridCoord c = MouseCoord(X, std::max(0, dr.Top - 1));
      const int dc = c.X - indicator_offset_;
      // Inside the data width the selection extends to the column under the mouse. Beyond it the
      // view is scrolled.
      if (X >= dr.Left && X < dr.Right && dc >= 0 && dc < columns_->Count())
        selection_->Columns()->SelectShift(columns_->Items(dc));
      else
        TimedAutoScroll();
      TCustomControl::MouseMove(Shift, X, Y);
      return;
    }
    case msFrozenColSizing:
      if (!options_eh_.Contains(dghTraceColSizing)) {
        // The old line is erased before sizing_pos_ changes, because drawing toggles and needs the
        // old position.
        if (sizing_line_shown_) DrawSizingLine();
        sizing_pos_ = X + sizing_offset_;
        DrawSizingLine();
      } else {
        ApplyTraceColSizing(X);
      }
      TCustomControl::MouseMove(Shift, X, Y);
      return;
    default: break;
  }
  // This is the traced base-column sizing started in MouseDown; the base grid never sees these
  // moves.
  if (trace_sizing_ && GridState() == gsColSizing) {
    ApplyTraceColSizing(X);
    TCustomControl::MouseMove(Shift, X, Y);
    return;
  }
  TCustomGrid::MouseMove(Shift, X, Y);
}

// ---------------------------------------------------------------------------
// Release

void TCustomDBGridEh::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const bool ctrl = Shift.Contains(ssCtrl);
  // Line-mode frozen sizing sets the width only on release. Example: start 50 and line at 130 give
  // 80; widths of 1 or less are ignored.
  if (mouse_state_ == msFrozenColSizing && !options_eh_.Contains(dghTraceColSizing)) {
    if (sizing_line_shown_) DrawSizingLine();
    const int start = Layout().ColStart(sizing_index_);
    const int width = sizing_pos_ - start;
    if (start >= 0 && width > 1) SetColWidths(sizing_index_, width);
  }
  // A release with the drag still pending means the press on a selected cell never moved.
  if (drag_pending_) {
    drag_pending_ = false;
    // Ctrl with row selection toggles the record. Without Ctrl, dghClearSelection clears the
    // selection.
    if (ctrl && options_.Contains(dgRowSelect)) selected_rows_->SetCurrentRowSelected(!selected_rows_->CurrentRowSelected());
    else if (options_eh_.Contains(dghClearSelection)) selection_->Clear();
  } else if (trace_sizing_ && GridState() == gsColSizing) {
    // Traced sizing ends here and the base grid's MouseUp is skipped. Since the base grid never
    // entered sizing, it must not finish one.
    grid_state_ = gsNormal;
    trace_sizing_ = false;
    mouse_state_ = msNormal;
    TCustomControl::MouseUp(Button, Shift, X, Y);
    return;
  }
  trace_sizing_ = false;
  const TGridMouseStateEh old_state = mouse_state_;
  // The state is reset before any event handler below runs, so handlers see no mouse mode.
  mouse_state_ = msNormal;

  if (pressed_title_col_ >= 0) {
    const int raw = pressed_title_col_;
    const TGridCoord c = MouseCoord(X, Y);
    // A click counts only when the release is in the same title cell, inside the grid and inside
    // its button band.
    const bool click = ClientRect().Contains(TPoint{X, Y}) && c.Y == 0 && c.X == raw && IsTitleButtonBand(raw, Y);
    // Tracking stops before the click events, so the title repaints raised and the capture is free
    // for handlers.
    StopTracking();
    const int dc = raw - indicator_offset_;
    if (click && dc >= 0 && dc < columns_->Count()) {
      TColumnEh* column = columns_->Items(dc);
      TitleBtnClick(dc, column);
      const bool auto_sort = options_eh_.Contains(dghAutoSortMarking);
      // With Ctrl the sort marks collect over several clicks. SortMarkingChanged is then deferred
      // until the focus leaves to anything but the cell editor.
      sort_marking_pending_ = ctrl && auto_sort;
      if (auto_sort) {
        column->Title()->ToggleSortMarker(ctrl);
        if (!ctrl) SortMarkingChanged();
      }
    }
  } else if (right_press_as_left_) {
    right_press_as_left_ = false;
    SetMouseCapture(false);
    // The right press that was passed on as left is released as left too, so the base grid ends
    // the column move it started.
    Button = mbLeft;
  }
  if (row_tracking_ || rect_tracking_) StopTracking();
  // The timer is stopped only when a mouse mode had been active.
  if (old_state != msNormal) StopTimer();

  // The state is read before the base MouseUp clears it. A release that ends a row or column
  // sizing raises no click events.
  const TGridState base_state = GridState();
  TCustomGrid::MouseUp(Button, Shift, X, Y);
  if (base_state == gsRowSizing || base_state == gsColSizing) return;
  // A release on a visible cell editor belongs to the editor.
  if (InplaceEditor() != nullptr && InplaceEditor()->Visible() &&
      InplaceEditor()->BoundsRect().Contains(TPoint{X, Y}))
    return;
  const TGridCoord c = MouseCoord(X, Y);
  const int dc = c.X - indicator_offset_;
  // Only left releases over data columns raise TitleClick or CellClick. Indicator columns, columns
  // past the collection and footers do not.
  if (Button != mbLeft || c.X < indicator_offset_ || dc >= columns_->Count() || c.Y < 0) return;
  TColumnEh* column = columns_->Items(dc);
  if (c.Y < title_offset_) TitleClick(column);
  else if (c.Y <= LastDataRow()) CellClick(column);
  // A single click steps the value only for columns that do not use double click for it. It also
  // needs the same cell as the press and a cell that may be changed.
  if (c.X == click_cell_.X && c.Y == click_cell_.Y && IsCheckOrImageKind(column) && !column->DblClickNextVal() &&
      !Shift.Contains(ssDouble) && CanModifyCell(column, true))
    column->SetNextFieldValue(Shift.Contains(ssShift) ? -1 : 1);
}

void TCustomDBGridEh::CancelMouseMode() {
  // StopTracking stops the timer first; the branches below then handle any mode it does not cover.
  StopTracking();
  if (mouse_state_ == msFrozenColSizing) {
    // A shown frozen sizing line is erased; its width is discarded.
    if (sizing_line_shown_) DrawSizingLine();
  } else if (mouse_state_ != msNormal) {
    StopTimer();
  }
  mouse_state_ = msNormal;
  trace_sizing_ = false;
  drag_pending_ = false;
  right_press_as_left_ = false;
}

// ---------------------------------------------------------------------------
// Event raisers

void TCustomDBGridEh::CheckButton(int ACol, TColumnEh* Column, bool& Enabled) {
  // The handler may clear Enabled to keep a title from acting as a button.
  if (on_check_button_) on_check_button_(this, ACol, Column, Enabled);
}

void TCustomDBGridEh::TitleBtnClick(int ACol, TColumnEh* Column) {
  if (on_title_btn_click_) on_title_btn_click_(this, ACol, Column);
}

// ---------------------------------------------------------------------------
// Wheel, top-left, edit text

bool TCustomDBGridEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  // The base handler, including any OnMouseWheel handler, gets the wheel first. Otherwise the
  // dataset moves one record and the wheel is always reported as handled.
  if (TCustomControl::DoMouseWheelDown(Shift, MousePos)) return true;
  if (data_link_->Active()) data_link_->DataSet()->Next();
  return true;
}

bool TCustomDBGridEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (TCustomControl::DoMouseWheelUp(Shift, MousePos)) return true;
  if (data_link_->Active()) data_link_->DataSet()->Prior();
  return true;
}

void TCustomDBGridEh::TopLeftChanged() {
  const int first = FixedCols();
  const bool at_first = LeftCol() == first;
  // The titles are repainted only when LeftCol reaches or leaves the first scrollable column.
  if (at_first != left_at_first_) {
    left_at_first_ = at_first;
    for (int r = 0; r < title_offset_ && r < RowCount(); ++r) InvalidateRow(r);
  }
  TCustomGrid::TopLeftChanged();
  // The scroll bar and the filter editor follow the new scroll position after the base grid's
  // work.
  UpdateHorzScrollBar();
  PlaceFilterEditor();
}

// ---------------------------------------------------------------------------
// Writing the edited text

// The pending text goes to the column it was typed for (the current one
// unless the columns changed meanwhile).
void TCustomDBGridEh::UpdateData() {
  // edit_column_ is tried first, so text typed before the columns changed still reaches its own
  // column.
  TColumnEh* c = edit_column_ != nullptr ? edit_column_ : SelectedColumn();
  if (c == nullptr) return;
  WriteColumnText(c, edit_text_);
  // The link hears nothing of its own write: the row shows what was written
  // (its editor may be hidden meanwhile, and other cells follow the field).
  if (HandleAllocated()) InvalidateRow(Row());
}

// A record changed elsewhere shows in the cell being edited, unless the
// user typed there and the change is to another field.
void TCustomDBGridEh::RecordChanged(TField* Field) {
  if (!HandleAllocated()) return;
  // A null field means the whole record changed, so the whole grid is repainted. A named field
  // repaints the current row only when a column shows it.
  if (Field == nullptr) {
    Invalidate();
  } else {
    for (int i = 0; i < columns_->Count(); ++i)
      if (columns_->Items(i)->Field() == Field) {
        InvalidateRow(Row());
        break;
      }
  }
  // With the user's typing pending, a change to another field leaves the editor alone, and the
  // typed text is kept.
  if (data_link_->IsModified() && Field != nullptr && !IsEditedField(Field)) return;
  ShowRecordInEditor();
}

// The current cell's editor shows what the record holds, without typing.
void TCustomDBGridEh::ShowRecordInEditor() {
  TColumnEh* c = SelectedColumn();
  if (c == nullptr || c->Field() == nullptr) return;
  Variant key;
  const String text = CellEditText(Col(), key);
  // Unchanged text leaves the editor as it is, with the caret and selection in place.
  if (text == edit_text_) return;
  TInplaceEdit* editor = InplaceEditor();
  // The editor is reloaded only while it is shown on the current cell.
  if (editor != nullptr && editor->Visible() && EditorHoldsCell(Col(), Row())) {
    // The editor takes the field's text; that is no typing, and it is what
    // Escape puts back.
    const bool saved = writing_edit_text_;
    // The flag is restored even when the reload throws, because the editor must never stay marked
    // as being written by code.
    writing_edit_text_ = true;
    try {
      ReloadEditorContents();
    } catch (...) {
      writing_edit_text_ = saved;
      throw;
    }
    writing_edit_text_ = saved;
    // The reloaded text is selected, so typing replaces it.
    editor->SelectAll();
  } else {
    GetEditText(Col(), Row());
  }
  InvalidateEditor();
}

// ---------------------------------------------------------------------------
// Footer values

String TCustomDBGridEh::GetFooterValue(int Row, TColumnEh* Column) {
  if (Column == nullptr) return String();
  TColumnFooterEh* footer = Column->UsedFooter(Row);
  if (footer == nullptr) return String();
  TDataSet* ds = data_link_->DataSet();
  // An empty name or a missing dataset finds no field, so the footer stays empty.
  auto find = [&](const String& Name) -> TField* {
    return ds != nullptr && !Name.empty() ? ds->FindField(Name) : nullptr;
  };
  switch (footer->ValueType()) {
    case fvtSum:
    case fvtAvg: {
      // Sums and averages use the footer's field name when it is set, and the column's field
      // otherwise.
      TField* f = find(footer->FieldName().empty() ? Column->FieldName() : footer->FieldName());
      if (f == nullptr) return String();  // no such field: nothing to sum
      // A footer with no sum item shows "0", and an overflowed sum shows the overflow text.
      if (footer->SumItem() == nullptr) return "0";
      if (footer->SumItem()->Overflow()) return SFooterOverflowEh;
      return FooterNumberTextEh(footer, f, footer->SumItem()->SumValue());
    }
    case fvtCount: {
      if (footer->SumItem() == nullptr) return "0";
      if (footer->SumItem()->Overflow()) return SFooterOverflowEh;
      // A count has no field, so only the footer's own format applies.
      return FooterNumberTextEh(footer, nullptr, footer->SumItem()->SumValue());
    }
    case fvtFieldValue: {
      TField* f = find(footer->FieldName());
      if (f == nullptr) return String();
      // A footer format is applied only to non-null numeric fields. Everything else shows the
      // field's display text.
      if (!footer->DisplayFormat().empty() && IsNumericKind(f->DataType()) && !f->IsNull())
        return FormatFieldNumberEh(f, footer->DisplayFormat());
      return f->DisplayText();
    }
    // Static text is shown as it is stored in the footer.
    case fvtStaticText: return footer->Value();
    default: return String();
  }
}

// ---------------------------------------------------------------------------
// Window parameters and messages

void TCustomDBGridEh::CreateParams(TCreateParams& Params) {
  TCustomGrid::CreateParams(Params);
  flat_border_width_ = 0;
  // A flat grid with 3D borders drops the window border and client edge. A single border style
  // then takes one pixel, reserved in WM_NCCALCSIZE and painted in WM_NCPAINT.
  if (flat_ && Ctl3D()) {
    Params.Style &= ~WS_BORDER;
    Params.ExStyle &= ~WS_EX_CLIENTEDGE;
    if (BorderStyle() == bsSingle) flat_border_width_ = 1;
  }
  // WS_CLIPCHILDREN keeps grid painting from drawing over the cell and filter editors.
  Params.Style |= WS_CLIPCHILDREN;
}

void TCustomDBGridEh::WndProc(TMessage& Message) {
  // With automatic dragging and multi-select, each press on a data cell would start a drag. The
  // grid switches to manual mode for the press, so DataAreaPress can defer the drag to the first
  // move.
  if (DragMode() == dmAutomatic && options_.Contains(dgMultiSelect) && !IsDesigning() &&
      (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK)) {
    SetDragMode(dmManual);
    auto_drag_ = true;
    try {
      TCustomGrid::WndProc(Message);
    } catch (...) {
      auto_drag_ = false;
      // The drag mode is restored even if the press handling throws.
      SetDragMode(dmAutomatic);
      throw;
    }
    auto_drag_ = false;
    SetDragMode(dmAutomatic);
    return;
  }
  // The form's focus chain runs first (a cell's text written as another
  // control is left may be refused): the grid follows the focus it has
  // whatever that chain raised.
  if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS) {
    // The follower is declared before the base call, so it exists for the whole focus-chain
    // handling, even when that handling throws.
    TFollowFocusEh follow{this};
    TCustomGrid::WndProc(Message);
    return;
  }
  TCustomGrid::WndProc(Message);
}

void TCustomDBGridEh::HintShowPause(TMessage& Message) {
  // LParam points to the pause value for the hint, which this handler overwrites.
  auto* pause = reinterpret_cast<int*>(Message.LParam);
  if (pause == nullptr) return;
  const TPoint p = ScreenToClient(GetCursorPos());
  const TGridCoord c = MouseCoord(p.X, p.Y);
  const int dc = c.X - indicator_offset_;
  // Outside the data columns the application's normal pause applies.
  if (c.X < indicator_offset_ || dc >= columns_->Count() || c.Y < 0) {
    *pause = Application->HintPause();
    return;
  }
  TColumnEh* col = columns_->Items(dc);
  bool zero = false;
  // Footer rows are the last footer_row_count_ rows. Example: RowCount 20 and two footers make
  // rows 18 and 19 footers 0 and 1.
  if (c.Y >= RowCount() - footer_row_count_) zero = col->UsedFooter(c.Y - (RowCount() - footer_row_count_))->ToolTips();
  else if (c.Y >= title_offset_ && c.Y <= LastDataRow()) zero = col->ToolTips() && data_link_->Active();
  else zero = col->Title()->ToolTips() && col->Title()->Hint().empty();
  *pause = zero ? 0 : Application->HintPause();
}

bool TCustomDBGridEh::CellTextTruncated(int ACol, int ARow, String& Text, TFont* Font, TAlignment& Alignment) {
  const int dc = ACol - indicator_offset_;
  if (dc < 0 || dc >= columns_->Count()) return false;
  TColumnEh* col = columns_->Items(dc);
  const TRect r = CellRect(ACol, ARow);
  if (r.Right <= r.Left) return false;
  // Four pixels are kept as cell margin. Sort markers, images and edit buttons add their widths on
  // top.
  int extra = 4;
  if (ARow < title_offset_) {
    Text = col->Title()->Caption();
    Font->Assign(col->Title()->Font());
    Alignment = col->Title()->Alignment();
    const int marker = col->Title()->GetSortMarkerWidth();
    // A sort marker wider than 2 pixels takes the excess from the text room.
    if (marker > 2) extra += marker - 2;
  } else if (ARow >= RowCount() - footer_row_count_) {
    TColumnFooterEh* footer = col->UsedFooter(ARow - (RowCount() - footer_row_count_));
    Text = GetFooterValue(ARow - (RowCount() - footer_row_count_), col);
    Font->Assign(footer->Font());
    Alignment = footer->Alignment();
  } else {
    Text = col->GetDisplayText();
    Font->Assign(col->Font());
    Alignment = IsCheckOrImageKind(col) ? taLeftJustify : col->Alignment();
    TColor background = col->Color();
    // The handler may change the font used for measuring, just as for painting.
    if (on_get_cell_params_) on_get_cell_params_(this, col, Font, background, TGridDrawState{});
    // The image width is added for any column with an image list.
    if (col->ImageList() != nullptr) extra += col->ImageList()->Width();
    if (col->AlwaysShowEditButton()) extra += edit_button_width_;
  }
  if (Text.empty()) return false;
  TSize extent;
  TEXTMETRIC metrics;
  MeasureFontTextEh(Font, Text, extent, metrics);
  if (col->WordWrap() && ARow >= title_offset_ && ARow <= LastDataRow())
    return extent.cx + extra > (r.Right - r.Left) * std::max(1, (r.Bottom - r.Top) / std::max(1, metrics.tmHeight));
  return extent.cx + extra > r.Right - r.Left;
}

void TCustomDBGridEh::HintShow(TMessage& Message) {
  auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
  if (info == nullptr) return;
  const TGridCoord c = MouseCoord(info->CursorPos.X, info->CursorPos.Y);
  const int dc = c.X - indicator_offset_;
  if (c.X < indicator_offset_ || dc >= columns_->Count() || c.Y < 0) return;
  TColumnEh* col = columns_->Items(dc);
  const TRect r = CellRect(c.X, c.Y);
  const bool title = c.Y < title_offset_, footer = c.Y >= RowCount() - footer_row_count_;
  // Rows between the last data row and the footers get no hint.
  if (!title && !footer && c.Y > LastDataRow()) return;
  // A title hint wins over tool tips and shows below the title cell.
  if (title && !col->Title()->Hint().empty()) {
    info->HintStr = GetShortHint(col->Title()->Hint());
    info->CursorRect = r;
    info->HintPos = ClientToScreen(TPoint{r.Left, r.Bottom});
    return;
  }
  const bool wanted = title    ? col->Title()->ToolTips()
                      : footer ? col->UsedFooter(c.Y - (RowCount() - footer_row_count_))->ToolTips()
                               : col->ToolTips() && data_link_->Active();
  // No tool tip appears while any control holds the capture or while Ctrl is held down.
  if (!wanted || GetCaptureControl() != nullptr || GetKeyState(VK_CONTROL) < 0) return;
  TFont font;
  String text;
  TAlignment alignment = taLeftJustify;
  if (!CellTextTruncated(c.X, c.Y, text, &font, alignment)) {
    // A nonzero result for CM_HINTSHOW cancels the hint, so text that fits shows nothing.
    Message.Result = 1;
    return;
  }
  info->HintStr = text;
  info->HintWindowClass = ToolTipsWindowClass();
  info->CursorRect = r;
  // The tool tip covers the cell from its top-left corner, in the column's color, to show the full
  // text in place.
  info->HintPos = ClientToScreen(TPoint{r.Left, r.Top});
  info->HintColor = col->Color();
}

bool TCustomDBGridEh::MouseDispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETCURSOR: WMSetCursor(Message); return true;
    case WM_TIMER:
      // Other timers return false, which leaves them to the normal dispatch.
      if (Message.WParam != kAutoScrollTimerId) return false;
      WMTimer(Message);
      return true;
    case WM_CANCELMODE:
    case CM_CANCELMODE:
      // The mouse mode ends first: the base handling releases the capture
      // with a button-up, which must not finish a sizing.
      CancelMouseMode();
      TCustomGrid::Dispatch(Message);
      // The cell editor also gets CM_CANCELMODE, unless it is the control that sent it.
      if (Message.Msg == CM_CANCELMODE && InplaceEditor() != nullptr &&
          reinterpret_cast<TControl*>(Message.LParam) != InplaceEditor())
        InplaceEditor()->Perform(Message.Msg, Message.WParam, Message.LParam);
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // The press is stored after the filter editor had it: the editor pairs
      // its next press with this one, not this one with itself.
      const TPoint at{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      // The message time and point are captured now but stored only after the filter editor had
      // the press.
      const int32_t time = GetMessageTime();
      auto store = [&] {
        down_time_ = time;
        down_point_ = at;
      };
      // A press on a filterable filter-row cell opens its editor.
      const TGridCoord c = MouseCoord(at.X, at.Y);
      const int dc = c.X - indicator_offset_;
      // In the designer, and for presses off the filter row or on non-filterable columns, the
      // press is stored and handled normally.
      if (IsDesigning() || !IsFilterRow(c.Y) || c.X < indicator_offset_ || !IsColumnFilterable(dc)) {
        store();
        return false;
      }
      // Opening a filter editor clears any selection.
      selection_->Clear();
      ShowFilterEditor(dc);
      if (Message.Msg == WM_LBUTTONDOWN && filter_edit_ != nullptr && filter_edit_->Visible()) {
        const TPoint p = filter_edit_->ScreenToClient(ClientToScreen(at));
        // A left press is passed on so the editor places its caret where the user clicked.
        filter_edit_->Perform(WM_LBUTTONDOWN, Message.WParam, MAKELPARAM(p.X, p.Y));
      }
      store();
      return true;
    }
    case WM_GETDLGCODE:
      TCustomGrid::Dispatch(Message);
      // With incremental search preferred, the grid asks for character keys from the dialog
      // manager.
      if (options_eh_.Contains(dghPreferIncSearch)) Message.Result |= DLGC_WANTCHARS;
      return true;
    // Background erasing is suppressed; returning 1 reports it as done.
    case WM_ERASEBKGND: Message.Result = 1; return true;
    case WM_NCCALCSIZE:
      TCustomGrid::Dispatch(Message);
      // The client area shrinks by the flat border on every side, leaving room for
      // PaintFlatBorder.
      if (flat_border_width_ > 0 && Message.LParam != 0) {
        TRect& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0];
        r = TRect{r.Left + flat_border_width_, r.Top + flat_border_width_, r.Right - flat_border_width_,
                  r.Bottom - flat_border_width_};
      }
      return true;
    case WM_NCPAINT:
      TCustomGrid::Dispatch(Message);
      PaintFlatBorder();
      return true;
    case CM_MOUSEWHEEL: {
      // An open drop-down of the cell editor takes the wheel first, then a
      // shown filter-row editor; what they leave (handed back here by the
      // filter editor, the grid's child) is the grid's own.
      if (routing_wheel_) return false;
      TDBGridInplaceEdit* editor = DBInplaceEditor();
      TWinControl* to = nullptr;
      if (editor != nullptr && editor->ListVisible() && editor->ActiveList() != nullptr) to = editor->ActiveList();
      else if (filter_edit_ != nullptr && filter_edit_->Visible()) to = filter_edit_;
      // With no open list and no shown filter editor, the wheel goes to the normal handling.
      if (to == nullptr) return false;
      routing_wheel_ = true;
      try {
        Message.Result = to->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
      } catch (...) {
        routing_wheel_ = false;
        throw;
      }
      routing_wheel_ = false;
      return true;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // WParam holds the window that loses or gains the focus on the other side. to_editor is true
      // when that is the cell editor.
      const bool to_editor = InplaceEditor() != nullptr && InplaceEditor()->WidgetAllocated() &&
                             reinterpret_cast<HWND>(Message.WParam) == InplaceEditor()->Handle();
      // Deferred Ctrl sort marking is applied once the focus leaves to anything but the cell
      // editor.
      if (Message.Msg == WM_KILLFOCUS && sort_marking_pending_ && !to_editor) {
        sort_marking_pending_ = false;
        SortMarkingChanged();
      }
      // With row selection, the current row is repainted so its focused look follows the focus.
      if (options_.Contains(dgRowSelect) && HandleAllocated()) InvalidateRow(Row());
      TCustomGrid::Dispatch(Message);
      // The focus the grid gets from elsewhere (not back from its cell editor
      // or the filter-row editor itself) goes on to a shown filter-row editor.
      if (Message.Msg == WM_SETFOCUS && !to_editor && filter_edit_ != nullptr && filter_edit_->Visible() &&
          filter_editing_ && filter_edit_->CanFocus() &&
          !(filter_edit_->WidgetAllocated() && reinterpret_cast<HWND>(Message.WParam) == filter_edit_->Handle()))
        filter_edit_->SetFocus();
      return true;
    }
    case CM_FONTCHANGED:
      TCustomGrid::Dispatch(Message);
      // The layout is locked while every column refreshes its default font. One relayout follows,
      // and the lock is released even when a refresh throws.
      BeginLayout();
      try {
        for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->RefreshDefaultFont();
      } catch (...) {
        EndLayout();
        throw;
      }
      EndLayout();
      return true;
    case CM_PARENTFONTCHANGED:
      TCustomGrid::Dispatch(Message);
      if (ParentFont()) {
        // Both flags are true only while the title and footer fonts take the grid's font.
        in_parent_font_ = footer_font_internal_ = true;
        title_font_->Assign(Font());
        footer_font_->Assign(Font());
        in_parent_font_ = footer_font_internal_ = false;
        LayoutChanged();
      }
      return true;
    case CM_PARENTCOLORCHANGED:
      TCustomGrid::Dispatch(Message);
      if (ParentColor()) {
        // The footer color follows the parent's color only when the grid uses the parent color.
        footer_color_ = Color();
        Invalidate();
      }
      return true;
    case WM_SYSCOLORCHANGE:
      TCustomGrid::Dispatch(Message);
      // Cached button bitmaps are dropped so they are redrawn in the new system colors.
      ClearButtonsBitmapCache();
      return true;
    case CM_HINTSHOW:
      HintShow(Message);
      return true;
    case CM_HINTSHOWPAUSE:
      HintShowPause(Message);
      return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// Sort-marked columns and the row editing test

void TCustomDBGridEh::RebuildSortMarkedColumns() {
  // Nothing is rebuilt before both lists exist.
  if (!sort_marked_columns_ || !columns_) return;
  // Ordered by SortIndex and without gaps: a freed or unmarked column leaves
  // no empty entry for the sorting to trip over.
  std::vector<TColumnEh*> marked;
  // Only columns with a positive SortIndex are sort-marked.
  for (int i = 0; i < columns_->Count(); ++i)
    if (columns_->Items(i)->Title()->SortIndex() > 0) marked.push_back(columns_->Items(i));
  // The sort is stable, so columns with equal indexes keep their column order.
  std::stable_sort(marked.begin(), marked.end(), [](TColumnEh* A, TColumnEh* B) {
    return A->Title()->SortIndex() < B->Title()->SortIndex();
  });
  // The list is refilled from scratch, so columns that lost their mark disappear from it.
  sort_marked_columns_->Clear();
  for (TColumnEh* c : marked) sort_marked_columns_->Add(c);
}

bool TCustomDBGridEh::IsRowEditable() {
  if (!data_link_->Active()) return false;
  TDataSet* ds = data_link_->DataSet();
  // A record being inserted counts as changeable even when updates are not allowed.
  const bool may_change = allowed_operations_.Contains(alopUpdateEh) || ds->State() == dsInsert;
  const bool has_rows = !(ds->Bof() && ds->Eof());
  // An empty dataset is editable only when inserting or appending is allowed, since there is no
  // row to update.
  return may_change &&
         (has_rows || allowed_operations_.Contains(alopInsertEh) || allowed_operations_.Contains(alopAppendEh));
}
