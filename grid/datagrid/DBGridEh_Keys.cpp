// DBGridEh: the record window and the scroll bars (row count, active row,
// scrolling, the grid's own vertical bar and external bars), the keyboard
// (key table, typed characters, Ctrl release) and the incremental search.
//
// The vertical bar counts records when the sum list knows record numbers;
// otherwise it is a five-position scale (0 at the first record, 4 at the
// last, 2 between). Dragging the thumb on that scale moves to the first or
// the last record at the ends and one page towards the end dragged to in
// positions 1 and 3, each once per position reached: a scale that knows no
// record numbers never moves by a record-number difference.
#include <algorithm>
#include <cstdlib>

#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEhImpExp.h"
#include "grid/toolkit/GridLibVCL.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Dialogs.h"
#include "platform/rtl/Actions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Timer id of the incremental search; KeysDispatch ends the search on a WM_TIMER with this id and
// leaves every other timer id to other handlers.
constexpr uintptr_t kSearchTimer = 2;
// Top of the five-position scale used when the sum list knows no record numbers: positions 0 to 4,
// with 2 standing for anywhere between the ends.
constexpr int kFiveScaleMax = 4;
// The external horizontal bar always spans 0 to this value over the scrollable columns, whatever
// their number.
constexpr int kHorzExtScale = 127;

// Null when the link is inactive, so callers test one pointer instead of both the link state and
// the dataset.
TDataSet* LinkedDataSet(TGridDataLinkEh* Link) { return Link->Active() ? Link->DataSet() : nullptr; }

// Whether Text starts with Prefix, whole characters compared after the
// locale's upper-casing.
bool StartsWithText(const String& Text, const String& Prefix) {
  // Lengths are counted in whole UTF-8 characters, not bytes, so a multi-byte character is never
  // cut in half. Example: Text "Abc", Prefix "ab": n is 2, the truncated text "Ab" and the prefix
  // both upper-case to "AB", so it matches; a text shorter than the prefix is refused before
  // truncating.
  const size_t n = Utf8Length(Prefix);
  if (Utf8Length(Text) < n) return false;
  return AnsiUpperCase(Utf8Truncate(Text, n)) == AnsiUpperCase(Prefix);
}

// The leftmost column from which the last column still fits in the client
// width.
int LargestLeftCol(const TCustomGrid* Grid) {
  // Width taken by the fixed columns, each with its grid line, which stays on screen whatever the
  // left column is.
  int fixed_width = 0;
  for (int c = 0; c < Grid->FixedCols() && c < Grid->ColCount(); ++c)
    fixed_width += Grid->ColWidths(c) + Grid->GridLineWidth();
  int max_left = Grid->ColCount() - 1, width = 0;
  // Walks leftwards from the last column while everything still fits. Example: client width 300,
  // fixed width 50, last three columns 100 each with lines: 150 fits, 250 fits, 350 does not, so
  // the result is the second-to-last column. If even the last column alone overflows, the result
  // stays the last column.
  for (int c = Grid->ColCount() - 1; c >= Grid->FixedCols(); --c) {
    width += Grid->ColWidths(c) + Grid->GridLineWidth();
    if (fixed_width + width > Grid->ClientWidth()) break;
    max_left = c;
  }
  return max_left;
}

// Sets a flag for its lifetime.
class TFlagGuardEh {
 public:
  // The flag is set on construction and cleared on destruction, also when an exception leaves the
  // scope; it is set back to false, not to its earlier value.
  explicit TFlagGuardEh(bool& Flag) : flag_(Flag) { flag_ = true; }
  ~TFlagGuardEh() { flag_ = false; }
  TFlagGuardEh(const TFlagGuardEh&) = delete;
  TFlagGuardEh& operator=(const TFlagGuardEh&) = delete;

 private:
  bool& flag_;
};

// Checkbox and key-image-list cells are changed in place by Space (next value) and Delete (clear)
// rather than through the inplace editor.
bool IsFieldEditColumn(TColumnEh* Column) {
  const TColumnCellKindEh kind = Column->GetColumnType();
  return kind == cckCheckBoxes || kind == cckKeyImageList;
}

}  // namespace

// ---------------------------------------------------------------------------
// Scroll-bar settings

TDBGridEhScrollBar::~TDBGridEhScrollBar() { Detach(); }

// The owning grid, which may be null for a bar not attached to one.
TPersistent* TDBGridEhScrollBar::GetOwner() { return grid_; }

// Copies through the setters so that their side effects run: the old external bar is detached and
// the grid updates its bar and layout. Any other source goes to the base class's handling.
void TDBGridEhScrollBar::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TDBGridEhScrollBar*>(Source)) {
    SetVisible(s->Visible());
    SetTracking(s->Tracking());
    SetExtScrollBar(s->ExtScrollBar());
    return;
  }
  TPersistent::Assign(Source);
}

// Visible maps only onto auto-show or never-show; the always-show mode is reachable only through
// SetVisibleMode.
void TDBGridEhScrollBar::SetVisible(bool Value) { SetVisibleMode(Value ? sbAutoShowEh : sbNeverShowEh); }

void TDBGridEhScrollBar::SetVisibleMode(TScrollBarVisibleModeEh Value) {
  // An unchanged mode returns at once, so no relayout happens.
  if (visible_mode_ == Value) return;
  visible_mode_ = Value;
  // An external bar's visibility follows the mode.
  if (ext_scroll_bar_ != nullptr) ext_scroll_bar_->SetVisible(Visible());
  if (grid_ == nullptr) return;
  // Only the vertical setting feeds UpdateScrollBar; either orientation changes the layout.
  if (vertical_) grid_->UpdateScrollBar();
  grid_->LayoutChanged();
}

void TDBGridEhScrollBar::SetExtScrollBar(TScrollBar* Value) {
  if (Value == ext_scroll_bar_) return;
  const bool designing = grid_ != nullptr && grid_->IsDesigning();
  // At run time a bar whose window procedure is already replaced is refused, since this object
  // would hook it as well; at design time no hook is installed, so the check is skipped.
  if (Value != nullptr && !designing && Value->WindowProcReplaced())
    throw Exception("Possible " + Value->Name() + " already attached to the other control.");
  // Detaching first hands the old bar back its window procedure and drops the grid's free
  // notification on it.
  Detach();
  ext_scroll_bar_ = Value;
  if (Value != nullptr) {
    // The free notification lets the grid hear of the bar's destruction while it still refers to
    // it.
    if (grid_ != nullptr) Value->FreeNotification(grid_);
    // From here on the bar's messages pass through BarWndProc, which turns its scroll
    // notifications into the grid's scroll messages.
    if (!designing) Value->SetWindowProc({this, &TDBGridEhScrollBar::BarWndProc});
    Value->SetVisible(Visible());
  }
  // While loading, and before the grid has a handle, nothing is laid out; the grid does that once
  // it is ready.
  if (grid_ == nullptr || grid_->IsLoading()) return;
  if (vertical_ && grid_->HandleAllocated()) grid_->UpdateScrollBar();
  if (grid_->HandleAllocated()) grid_->LayoutChanged();
}

// The field is cleared before the bar is touched, so any call that reaches this object meanwhile
// sees no bar.
void TDBGridEhScrollBar::Detach() {
  TScrollBar* bar = ext_scroll_bar_;
  if (bar == nullptr) return;
  ext_scroll_bar_ = nullptr;
  // Only run-time hooks are undone, matching SetExtScrollBar, which installs them only when not
  // designing.
  if (grid_ == nullptr || !grid_->IsDesigning()) bar->SetWindowProc({});
  if (grid_ != nullptr) bar->RemoveFreeNotification(grid_);
}

// The bar is read into a local first because the grid's handling of the forwarded message may
// detach it.
void TDBGridEhScrollBar::BarWndProc(TMessage& Message) {
  TScrollBar* bar = ext_scroll_bar_;
  if (grid_ != nullptr && (Message.Msg == CN_HSCROLL || Message.Msg == CN_VSCROLL)) {
    // The bar's handle travels as the LParam so that WMHScroll can tell a message of the external
    // bar from one of the grid's own; it is 0 when the bar has no handle.
    LPARAM from = bar != nullptr && bar->HandleAllocated() ? reinterpret_cast<LPARAM>(bar->Handle()) : 0;
    grid_->Perform(vertical_ ? WM_VSCROLL : WM_HSCROLL, Message.WParam, from);
  }
  // The grid's handling may have detached the bar.
  if (bar != nullptr) bar->WndProc(Message);
}

// With an external bar its own visibility counts; otherwise the grid window's WS_VSCROLL or
// WS_HSCROLL style bit, which Windows sets while its bar is shown.
bool TDBGridEhScrollBar::IsShowing() {
  if (ext_scroll_bar_ != nullptr) return ext_scroll_bar_->Visible();
  if (!Visible() || grid_ == nullptr || !grid_->HandleAllocated()) return false;
  return (GetWindowLong(grid_->Handle(), GWL_STYLE) & (vertical_ ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

// Reads the external bar as a control (SB_CTL), else the grid's own bar; false without a handle.
bool TDBGridEhScrollBar::GetScrollInfo(SCROLLINFO& Info) {
  if (ext_scroll_bar_ != nullptr) return ::GetScrollInfo(ext_scroll_bar_->Handle(), SB_CTL, Info);
  if (grid_ == nullptr || !grid_->HandleAllocated()) return false;
  return ::GetScrollInfo(grid_->Handle(), vertical_ ? SB_VERT : SB_HORZ, Info);
}

// ---------------------------------------------------------------------------
// The record window

int TCustomDBGridEh::DataRowCount() const {
  // Rows left for records after the titles and the footers, plus one separating row when there are
  // any footers. Example: 12 rows, 1 title row and 2 footer rows give 12 - 1 - 3 = 8.
  return RowCount() - title_offset_ - (footer_row_count_ > 0 ? footer_row_count_ + 1 : 0);
}

// Never below 1, so a page move always moves at least one record.
int TCustomDBGridEh::VisibleDataRowCount() const {
  return std::max(1, VisibleRowCount() - (footer_row_count_ > 0 ? footer_row_count_ + 1 : 0));
}

void TCustomDBGridEh::UpdateActive() {
  // Any move of the active record ends the incremental search, except when it comes from the
  // search's own walk, which re-enables controls with in_search_guard_ set.
  if (inc_searching_ && !in_search_guard_) StopInplaceSearch();
  if (!data_link_->Active() || !HandleAllocated() || IsLoading()) return;
  // The active record's index in the link's buffer, shifted past the title rows, is the grid row
  // that shows it.
  const int row = title_offset_ + data_link_->ActiveRecord();
  // Only a row inside the grid moves the selection; the editor is hidden first unless it is always
  // shown, so it does not keep the old row's text.
  if (row != Row() && row >= FixedRows() && row < RowCount()) {
    if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
    SetRow(row);
    InvalidateEditor();
  }
  // The editor is refreshed when its text no longer matches the current cell's edit text, also
  // when the row did not move; key only receives a value that is not used here.
  Variant key;
  if (InplaceEditor() != nullptr && InplaceEditor()->Visible() && InplaceEditor()->Text() != CellEditText(Col(), key))
    InvalidateEditor();
}

// Distance is how many records the data link's window moved.
void TCustomDBGridEh::Scroll(int Distance) {
  if (!HandleAllocated()) return;
  const int old_row = Row();
  // Captured before UpdateActive moves the row, so that both the old and the new row are
  // repainted.
  const TRect old_rect = BoxRect(0, old_row, ColCount() - 1, old_row);
  // An active record past the rows the grid has means it must grow its rows first.
  if (data_link_->Active() && data_link_->ActiveRecord() >= DataRowCount()) UpdateRowCount();
  const bool was_showing = vert_scroll_bar_->IsShowing();
  UpdateScrollBar();
  // When the bar appears or disappears the client width changes, so auto-fitted column widths need
  // a deferred layout.
  if (was_showing != vert_scroll_bar_->IsShowing() && auto_fit_col_widths_ && !IsDesigning()) DeferLayout();
  UpdateActive();
  const TRect new_rect = BoxRect(0, Row(), ColCount() - 1, Row());
  InvalidateRect(Handle(), &old_rect, false);
  InvalidateRect(Handle(), &new_rect, false);
  if (Distance != 0) {
    HideEditor();
    // A jump of more than a page shares no rows with the old view, so everything is repainted
    // instead of scrolled.
    if (std::abs(Distance) > VisibleDataRowCount()) {
      Invalidate();
      if (IsAlwaysShowEditor()) ShowEditor();
    } else {
      if (options_.Contains(dgIndicator)) InvalidateCell(0, old_row);
      const int line = options_.Contains(dgRowLines) ? GridLineWidth() : 0;
      const int last_data_row = title_offset_ + std::max(0, DataRowCount() - 1);
      // The data rows only: titles above and footers below stay.
      TRect area = BoxRect(0, title_offset_, ColCount() - 1, last_data_row);
      // The full client width moves, the indicator column and any area past the last column
      // included.
      area.Left = 0;
      area.Right = ClientWidth();
      ScrollWindowEx(Handle(), 0, -Distance * (DefaultRowHeight() + line), &area, &area, nullptr, nullptr,
                     SW_INVALIDATE);
      // The indicator's mark is repainted on the new current row.
      if (options_.Contains(dgIndicator)) InvalidateCell(0, Row());
      if (IsAlwaysShowEditor()) ShowEditor();
      // When any column hides duplicates the first data row is repainted once, as what it shows
      // can depend on rows the scroll changed.
      for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->HideDuplicates()) {
          InvalidateRow(title_offset_);
          break;
        }
    }
  }
  // Footers are repainted after every call, a distance of 0 included.
  InvalidateFooter();
  // Not painted at once: the dataset is still telling its other links of
  // the move, and a paint now would show their rows before they heard of
  // it (the grid's own gestures paint once their move is done).
}

// ---------------------------------------------------------------------------
// Scroll bars

void TCustomDBGridEh::UpdateScrollBar() {
  // The desired state is built in now and compared with vert_bar_, the one last applied, so an
  // unchanged state costs no Windows call.
  if (!data_link_ || !HandleAllocated()) return;
  TDBGridEhScrollBar* bar = vert_scroll_bar_.get();
  TVertBarState now;
  // Without an active dataset the range 0 to 1 with a page of 2 leaves nothing to scroll.
  now.Min = 0;
  now.Max = 1;
  now.Page = 2;
  now.Pos = 0;
  now.Mode = bar->VisibleMode();
  now.Applied = true;
  bool fits = false;  // every record in view: nothing to scroll
  if (TDataSet* ds = LinkedDataSet(data_link_.get())) {
    // With record numbers the position is the record number. Example: 100 records and a page of 10
    // give Max 109, so the thumb's positions run from 1 to 100.
    if (sum_list_->IsSequenced()) {
      now.Min = 1;
      now.Page = VisibleDataRowCount();
      now.Max = sum_list_->GetRecordCount() + now.Page - 1;
      fits = sum_list_->GetRecordCount() <= now.Page;
      // Outside browse and edit, for example while inserting, the last applied position is kept,
      // or 0 when none was applied.
      if (ds->State() == dsBrowse || ds->State() == dsEdit) now.Pos = sum_list_->GetRecNo();
      else now.Pos = vert_bar_.Applied ? vert_bar_.Pos : 0;
    } else {
      // The five-position scale has page 0, so its thumb can reach 4; Bof gives 0, Eof gives 4,
      // anything else 2.
      now.Min = 0;
      now.Page = 0;
      now.Max = kFiveScaleMax;
      now.Pos = ds->Bof() ? 0 : ds->Eof() ? kFiveScaleMax : kFiveScaleMax / 2;
    }
  }
  // The external bar gets this full range even when the grid's own bar is collapsed.
  const int true_max = now.Max;
  TScrollBar* ext = bar->ExtScrollBar();
  // Collapsing Max onto Min leaves the grid's own bar nothing to scroll: when it is set invisible,
  // when an external bar replaces it, or when all records fit.
  if (!bar->Visible() || ext != nullptr || fits) now.Max = now.Min;
  if (!(now == vert_bar_)) {
    // A mode change counts only after some state has been applied.
    const bool mode_changed = vert_bar_.Applied && vert_bar_.Mode != now.Mode;
    const bool nothing = now.Max <= now.Min || now.Max - now.Min <= now.Page;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = now.Min;
    si.nMax = now.Max;
    si.nPage = static_cast<UINT>(now.Page);
    si.nPos = now.Pos;
    // In always-show mode SIF_DISABLENOSCROLL keeps the bar visible with no range; it is then
    // disabled or enabled explicitly.
    const bool always = now.Mode == sbAlwaysShowEh && ext == nullptr;
    if (always) {
      si.fMask |= SIF_DISABLENOSCROLL;
      ShowScrollBar(Handle(), SB_VERT, true);
    } else if (mode_changed && nothing) {
      EnableScrollBar(Handle(), SB_VERT, ESB_ENABLE_BOTH);
      ShowScrollBar(Handle(), SB_VERT, false);
    }
    vert_bar_ = now;
    ::SetScrollInfo(Handle(), SB_VERT, si, true);
    if (always) EnableScrollBar(Handle(), SB_VERT, nothing ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
  }
  if (ext != nullptr) {
    // The page is zeroed before the range changes and set afterwards, so the new range is never
    // checked against the old page; Min is capped at true_max so it never passes Max.
    ext->SetPageSize(0);
    ext->SetParams(now.Pos, std::min(now.Min, true_max), true_max);
    ext->SetPageSize(now.Page);
  }
}

// Only the external horizontal bar is driven here; the grid's own horizontal bar is left to the
// base grid.
void TCustomDBGridEh::UpdateHorzScrollBar() {
  TScrollBar* ext = horz_scroll_bar_ ? horz_scroll_bar_->ExtScrollBar() : nullptr;
  if (ext == nullptr || !HandleAllocated()) return;
  const int max_left = LargestLeftCol(this);
  const int page = VisibleColCount();
  const bool all_visible = max_left <= FixedCols();
  const int max = all_visible ? 0 : kHorzExtScale;
  // LeftCol is mapped proportionally onto 0 to 127. Example: 1 fixed column, largest left column
  // 9, LeftCol 3: MulDiv(2, 127, 8) rounds 31.75 to 32.
  const int pos = all_visible ? 0 : MulDiv(LeftCol() - FixedCols(), kHorzExtScale, max_left - FixedCols());
  // The last page, max and position are cached in horz_ext_, and an unchanged triple is not sent
  // to the bar again.
  if (horz_ext_[0] == page && horz_ext_[1] == max && horz_ext_[2] == pos) return;
  horz_ext_[0] = page;
  horz_ext_[1] = max;
  horz_ext_[2] = pos;
  ext->SetPageSize(0);
  ext->SetParams(std::min(pos, max), 0, max);
}

// Tracking is true for thumb-track messages and false for the final thumb position.
void TCustomDBGridEh::VertMoveTo(int Position, bool Tracking) {
  TDataSet* ds = data_link_->DataSet();
  if (sum_list_->IsSequenced()) {
    if (Tracking) {
      // While tracking, the dataset moves by the record-number difference, for example from record
      // 40 to a thumb at 55 by 15. thumb_moved_ is set only when a record moved, so the release
      // does not repeat the move.
      if (ds->MoveBy(Position - sum_list_->GetRecNo()) != 0) thumb_moved_ = true;
    } else if (Position <= 1) {
      ds->First();
    } else if (Position < sum_list_->GetRecordCount()) {
      sum_list_->SetRecNo(Position);
    } else {
      ds->Last();
    }
    return;
  }
  if (Tracking) {
    // Each position of the scale moves once while the thumb stays in it.
    if (Position == last_track_pos_) return;
    last_track_pos_ = Position;
    thumb_moved_ = true;
  }
  // Position 2 is the middle of the scale and moves nothing.
  switch (Position) {
    case 0: ds->First(); break;
    case 1: ds->MoveBy(-VisibleDataRowCount()); break;
    case 3: ds->MoveBy(VisibleDataRowCount()); break;
    case kFiveScaleMax: ds->Last(); break;
    default: break;
  }
}

void TCustomDBGridEh::WMVScroll(TMessage& Message) {
  // Nothing scrolls when the grid cannot take the focus or has no active data.
  if (!AcquireFocus() || !data_link_->Active()) return;
  TDataSet* ds = data_link_->DataSet();
  const Word code = LOWORD(Message.WParam);
  // The message carries only 16 bits of the position. Example: a track position of 70000 arrives
  // as 4464; its low 16 bits match, so the full 70000 is used.
  int pos = HIWORD(Message.WParam);
  // The message carries 16 bits of the position; the bar holds all of them.
  SCROLLINFO si;
  si.fMask = SIF_TRACKPOS;
  if (vert_scroll_bar_->GetScrollInfo(si) && (si.nTrackPos & 0xFFFF) == pos) pos = si.nTrackPos;
  switch (code) {
    // Line up moves to the record just above the window's top row, line down to the one just below
    // its last row. Example: active record 3 of 10 gives MoveBy(-4) up or MoveBy(7) down.
    case SB_LINEUP: ds->MoveBy(-data_link_->ActiveRecord() - 1); break;
    case SB_LINEDOWN: ds->MoveBy(data_link_->RecordCount() - data_link_->ActiveRecord()); break;
    case SB_PAGEUP: ds->MoveBy(-VisibleDataRowCount()); break;
    case SB_PAGEDOWN: ds->MoveBy(VisibleDataRowCount()); break;
    // After a tracked drag has already moved, the release only clears the flag; otherwise the
    // release makes the move.
    case SB_THUMBPOSITION:
      last_track_pos_ = -1;
      if (thumb_moved_) thumb_moved_ = false;
      else VertMoveTo(pos, false);
      break;
    case SB_THUMBTRACK:
      if (vert_scroll_bar_->Tracking()) VertMoveTo(pos, true);
      break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    case SB_ENDSCROLL: last_track_pos_ = -1; break;
    default: break;
  }
}

void TCustomDBGridEh::WMHScroll(TMessage& Message) {
  TScrollBar* ext = horz_scroll_bar_->ExtScrollBar();
  const Word code = LOWORD(Message.WParam);
  // The message is from the external bar only when its LParam is that bar's handle, as BarWndProc
  // sends it.
  const bool from_ext = ext != nullptr && Message.LParam != 0 && ext->HandleAllocated() &&
                        Message.LParam == reinterpret_cast<LPARAM>(ext->Handle());
  // With tracking on, a track is re-sent as a thumb position so the columns follow the thumb
  // during the drag.
  if (code == SB_THUMBTRACK && horz_scroll_bar_->Tracking()) {
    Perform(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, HIWORD(Message.WParam)), Message.LParam);
    return;
  }
  if (from_ext && (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)) {
    if (code == SB_THUMBPOSITION) {
      // The external bar counts 0 to 127 over the scrollable columns.
      const int max_left = LargestLeftCol(this);
      // The inverse of UpdateHorzScrollBar's mapping. Example: 1 fixed column, largest left column
      // 9, position 64: 1 + MulDiv(64, 8, 127) = 5, then clamped to the valid columns.
      const int left = FixedCols() + MulDiv(HIWORD(Message.WParam), max_left - FixedCols(), kHorzExtScale);
      SetLeftCol(std::clamp(left, FixedCols(), std::max(FixedCols(), max_left)));
    }
  } else {
    // Everything else goes to the base grid with LParam cleared, so it is handled as a message of
    // the grid's own bar.
    TMessage m = Message;
    m.LParam = 0;
    TCustomGrid::Dispatch(m);
  }
  // The external bar is updated after every horizontal scroll, whatever its source.
  UpdateHorzScrollBar();
}

// ---------------------------------------------------------------------------
// Messages

bool TCustomDBGridEh::KeysDispatch(TMessage& Message) {
  // True when the message was consumed here; false leaves it to other handlers.
  switch (Message.Msg) {
    case WM_VSCROLL: WMVScroll(Message); return true;
    case WM_HSCROLL: WMHScroll(Message); return true;
    case WM_CHAR: return WMChar(Message);
    // The base grid handles the command first; an EN_CHANGE from the filter editor then also
    // updates the filter.
    case WM_COMMAND:
      TCustomGrid::Dispatch(Message);
      if (filter_edit_ != nullptr && filter_edit_->HandleAllocated() && HIWORD(Message.WParam) == EN_CHANGE &&
          reinterpret_cast<HWND>(Message.LParam) == filter_edit_->Handle())
        FilterEditChanged();
      return true;
    case WM_TIMER:
      if (Message.WParam != kSearchTimer) return false;
      StopInplaceSearch();
      return true;
    default: return false;
  }
}

bool TCustomDBGridEh::WMChar(TMessage& Message) {
  WideChar ch = static_cast<WideChar>(Message.WParam);
  // While the filter editor is shown what is typed on the grid is typed
  // there (placed and focused again first).
  if (filter_edit_ != nullptr && filter_edit_->Visible() && (ch == VK_BACK || IsTextChar(ch))) {
    // Showing again may hide the editor, so its visibility is checked once more before forwarding.
    ShowFilterEditorAt(false);
    if (filter_edit_ != nullptr && filter_edit_->Visible()) {
      filter_edit_->Perform(WM_CHAR, Message.WParam, Message.LParam);
      return true;
    }
  }
  TColumnEh* column = SelectedColumn();
  // Space steps a checkbox or image-list value, backwards with Shift held. KeyPress runs first so
  // OnKeyPress can swallow or change the character, which is why ch is tested again.
  if (ch == ' ' && column != nullptr && !options_.Contains(dgRowSelect) && IsFieldEditColumn(column)) {
    KeyPress(ch);
    if (ch == ' ' && CanModifyCell(column, false)) column->SetNextFieldValue(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
    return true;
  }
  // Text characters and Backspace feed the search when one runs or may start, and the dataset is
  // not being edited, inserted or keyed.
  if ((inc_searching_ || CanStartInplaceSearch()) && (IsTextChar(ch) || ch == VK_BACK) && SearchableState()) {
    KeyPress(ch);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Keyboard

bool TCustomDBGridEh::SearchableState() {
  TDataSet* ds = LinkedDataSet(data_link_.get());
  // Edit, insert and set-key states are excluded because the search would move the cursor and post
  // or lose that work.
  return ds != nullptr && ds->State() != dsEdit && ds->State() != dsInsert && ds->State() != dsSetKey;
}

bool TCustomDBGridEh::CanStartInplaceSearch() {
  // With dghIncSearch the search starts only on cells that cannot be edited; dghPreferIncSearch
  // allows it on any cell while no editor is shown and none is always shown.
  if (options_eh_.Contains(dghIncSearch)) {
    TColumnEh* c = SelectedColumn();
    TField* f = c != nullptr ? c->Field() : nullptr;
    const bool editable = options_.Contains(dgEditing) && !read_only_ && c != nullptr && !c->ReadOnly() &&
                          f != nullptr && !f->ReadOnly() && f->CanModify();
    if (!editable) return true;
  }
  return options_eh_.Contains(dghPreferIncSearch) && !options_.Contains(dgAlwaysShowEditor) &&
         (InplaceEditor() == nullptr || !InplaceEditor()->Visible());
}

void TCustomDBGridEh::PriorRow(bool Select) {
  // Rows are selected only with multi-select on.
  SelectingMoveBy(Select && options_.Contains(dgMultiSelect), -1, true, false);
}

bool TCustomDBGridEh::NextRow(bool Select) {
  TDataSet* ds = data_link_->DataSet();
  // An inserted record nobody changed is dropped instead of moved from, so Down from an empty new
  // row cancels it.
  if (ds->State() == dsInsert && !ds->Modified() && !data_link_->IsModified()) {
    ds->Cancel();
    return true;
  }
  // The bookmark before the move lets the result tell whether a record was reached; an inserted
  // record has none, so an empty one is used.
  const TBookmark was = ds->State() == dsInsert ? TBookmark() : ds->GetBookmark();
  SelectingMoveBy(Select && options_.Contains(dgMultiSelect), 1, true, false);
  // Down at the end of the data appends a new record when the dataset, the grid options and the
  // allowed operations all permit it.
  if (ds->Eof() && ds->CanModify() && !read_only_ && options_.Contains(dgEditing) &&
      allowed_operations_.Contains(alopAppendEh))
    ds->Append();
  // True when a record was reached or a new one is being inserted.
  return ds->State() == dsInsert || ds->GetBookmark() != was;
}

void TCustomDBGridEh::KeyMoveCol(int RawCol, int Direction, bool Select) {
  // The rectangle selection grows only where that selection type is allowed; any other move clears
  // the selection.
  const bool selecting = Select && data_link_->Active() && CanSelectType(gstRectangle);
  MoveCol(RawCol, Direction, selecting);
  if (!selecting) selection_->Clear();
}

void TCustomDBGridEh::TabMove(bool Backward) {
  TDataSet* ds = data_link_->DataSet();
  // A column is a stop only when it is a tab stop and has a width.
  auto stop = [this](int c) { return TabStops(c) && ColWidths(c) > 0; };
  // Past the first or last cell of the records the focus goes on to the
  // control before or after the grid, as a Tab the grid does not take.
  auto leave = [this, Backward] {
    TCustomForm* form = GetParentForm(this);
    TWinControl* next = form != nullptr ? form->FindNextControl(this, !Backward, true, false) : nullptr;
    if (next != nullptr && next != this && !ContainsControl(next)) next->SetFocus();
  };
  int c = Col();
  // At most one pass over the columns plus one, so a grid with no stoppable column ends without
  // looping.
  for (int guard = 0; guard <= ColCount(); ++guard) {
    c += Backward ? -1 : 1;
    if (c >= ColCount()) {
      // The next record, or a new one appended as Down appends it.
      if (!NextRow(false)) return leave();
      // One before the first data column, so the next step lands on it.
      c = indicator_offset_ - 1;
      continue;
    }
    if (c < indicator_offset_) {
      // At Bof, and when Prior leaves the window unmoved, there is no record above, so the focus
      // leaves the grid.
      if (ds->Bof()) return leave();
      const int before = data_link_->ActiveRecord();
      ds->Prior();
      if (ds->Bof() && data_link_->ActiveRecord() == before) return leave();
      // One past the last column, so the next step lands on it.
      c = ColCount();
      continue;
    }
    if (stop(c)) {
      KeyMoveCol(c, Backward ? -1 : 1, false);
      return;
    }
  }
}

void TCustomDBGridEh::DeleteRecords() {
  TDataSet* ds = data_link_->DataSet();
  // Nothing is deleted from a read-only grid or dataset, from an empty dataset, or when deleting
  // is not allowed.
  if (read_only_ || ds->IsEmpty() || !ds->CanModify() || !allowed_operations_.Contains(alopDeleteEh)) return;
  // With records selected exactly those go (one selected record too, even
  // when another one is current); else the current record.
  const int selected = selected_rows_->Count();
  // A record deleted before that stays in view is not deleted again.
  if (selected == 0 && ds->UpdateStatus() == usDeleted) return;
  // The walk over the selected records writes the text pending in a cell
  // first: before the question, so that a text its field refuses stops it
  // before the user answers.
  if (selected > 0) ds->WritePendingEdits();
  // The question names all selected records only when more than one is selected.
  if (options_.Contains(dgConfirmDelete) &&
      MessageDlg(selected > 1 ? "Delete all selected records?" : "Delete record?", mtConfirmation, mbOKCancel, 0) !=
          mrOk)
    return;
  if (selected > 0) selected_rows_->Delete();
  else ds->Delete();
}

// The column whose filter cell the keys open: the current one; with whole
// rows selected the first filterable one from the last filter column edited,
// or from the first column in view.
int TCustomDBGridEh::KeyFilterColumn() {
  // Without row selection the current column is used.
  if (!options_.Contains(dgRowSelect)) return SelectedIndex();
  const int count = columns_->Count();
  // The search wraps around. Example: 5 columns, start 3: columns 3, 4, 0, 1 and 2 are tried in
  // turn; -1 when none can be filtered.
  const int from = filter_edit_col_ >= 0 ? filter_edit_col_ : std::max(0, LeftCol() - indicator_offset_);
  for (int n = 0; n < count; ++n)
    if (IsColumnFilterable((from + n) % count)) return (from + n) % count;
  return -1;
}

void TCustomDBGridEh::KeyDown(Word& Key, TShiftState Shift) {
  // Set on every key: true with Ctrl held or when dghClearSelection is off.
  key_toggle_ = Shift.Contains(ssCtrl) || !options_eh_.Contains(dghClearSelection);
  // OnKeyDown may set Key to 0, and then the grid does nothing more.
  TWinControl::KeyDown(Key, Shift);  // OnKeyDown
  if (Key == 0) return;
  TDataSet* ds = LinkedDataSet(data_link_.get());
  const bool ctrl = Shift.Contains(ssCtrl);
  const bool shift = Shift.Contains(ssShift);
  const bool multi = options_.Contains(dgMultiSelect);
  // Up on the first record, or Ctrl+Up on any, opens the filter editor;
  // Up elsewhere is the move to the record above.
  if (Key == VK_UP && ds != nullptr && IsFilterRowVisible()) {
    if (!ctrl && !ds->Bof()) PriorRow(shift);
    if (ctrl || ds->Bof()) ShowFilterEditor(KeyFilterColumn());
    Key = 0;
    return;
  }
  // Right-to-left layouts swap Left and Right so the arrows move the way they point on screen.
  if (BiDiMode() == bdRightToLeft) {
    if (Key == VK_LEFT) Key = VK_RIGHT;
    else if (Key == VK_RIGHT) Key = VK_LEFT;
  }
  if (ds == nullptr || !CanGridAcceptKey(Key, Shift)) return;

  const TDBGridEhShortCuts& cuts = DBGridEhShortCuts();
  const TShortCut sc = ShortCut(Key, Shift);
  if (sc == cuts.CtrlQuote) {
    CopyValueFromPriorRow();
    Key = 0;
    return;
  }
  // When a search runs and the find-dialog shortcut is the same, a second press opens the dialog
  // instead.
  if (options_eh_.Contains(dghIncSearch) && sc == cuts.Find) {
    if (inc_searching_ && options_eh_.Contains(dghDialogFind) && cuts.FindDialog == cuts.Find) {
      StopInplaceSearch();
      ExecuteFindDialog(String());
    } else {
      // Empty text with direction 0 starts or restarts the search without adding characters.
      DoInplaceSearch(String(), DBGridEhInplaceSearchTimeOut, 0);
    }
    Key = 0;
    return;
  }
  if (options_eh_.Contains(dghDialogFind) && sc == cuts.FindDialog) {
    ExecuteFindDialog(String());
    Key = 0;
    return;
  }
  if (inc_searching_) {
    // Enter, Escape and F2 end the search and then go on to their usual handling below.
    if (Shift.Empty() && (Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_F2)) {
      StopInplaceSearch();
    } else if (Shift.Empty() && Key == VK_BACK) {
      // Backspace shortens the search text without searching again and restarts the timeout.
      search_text_ = Utf8DeleteLastChar(search_text_);
      InvalidateRow(Row());
      StartInplaceSearchTimer();
      Key = 0;
      return;
    } else if (sc == cuts.CtrlEnter || sc == cuts.ShiftCtrlEnter) {
      DoInplaceSearch(String(), DBGridEhInplaceSearchTimeOut, sc == cuts.CtrlEnter ? 1 : 2);
      Key = 0;
      return;
    }
  }

  const bool select = shift && multi;
  if (!ctrl) {
    switch (Key) {
      case VK_UP: PriorRow(shift); break;
      case VK_DOWN: NextRow(shift); break;
      // Enter acts as Tab only with dghEnterAsTab; Shift+Enter still moves forwards, since only
      // Shift+Tab goes back.
      case VK_RETURN:
        if (!options_eh_.Contains(dghEnterAsTab)) return;
        [[fallthrough]];
      case VK_TAB:
        if (Shift.Contains(ssAlt) || !options_.Contains(dgTabs)) return;
        TabMove(shift && Key == VK_TAB);
        break;
      case VK_ESCAPE:
        // Escape first ends any row or column sizing or moving.
        if (grid_state_ == gsRowSizing || grid_state_ == gsColSizing || grid_state_ == gsColMoving ||
            mouse_state_ == msFrozenColSizing) {
          Perform(WM_CANCELMODE, 0, 0);
          break;
        }
        data_link_->Reset();
        selection_->Clear();
        // The base grid puts the editor's text back and hides it (unless
        // always shown).
        TCustomGrid::KeyDown(Key, Shift);
        if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
        break;
      case VK_PRIOR:
      case VK_NEXT: {
        // A page is the number of visible data rows.
        const int n = Key == VK_PRIOR ? -VisibleDataRowCount() : VisibleDataRowCount();
        if (select) {
          SelectingMoveBy(true, n, !CanSelectType(gstRectangle), false);
        } else {
          selection_->Clear();
          ds->MoveBy(n);
        }
        break;
      }
      case VK_HOME:
      case VK_END:
        // Home and End go to the first or last record when there is a single data column or whole
        // rows are selected, else to the first or last column.
        if (ColCount() - indicator_offset_ == 1 || options_.Contains(dgRowSelect)) {
          if (select) {
            SelectingMoveBy(true, Key == VK_HOME ? -1 : 1, true, true);
          } else {
            selection_->Clear();
            if (Key == VK_HOME) ds->First();
            else ds->Last();
          }
        } else if (Key == VK_HOME) {
          KeyMoveCol(indicator_offset_, 1, select);
        } else {
          KeyMoveCol(ColCount() - 1, -1, select);
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
        if (options_.Contains(dgRowSelect)) {
          // With whole rows selected, Left and Right scroll the columns instead of moving the
          // cell.
          const int left = LeftCol() + (Key == VK_LEFT ? -1 : 1);
          if (left >= FixedCols() && left < ColCount()) SetLeftCol(left);
        } else {
          const int dir = Key == VK_LEFT ? -1 : 1;
          // Off either end nothing happens.
          if (Col() + dir >= indicator_offset_ && Col() + dir < ColCount()) KeyMoveCol(Col() + dir, dir, select);
        }
        break;
      case VK_INSERT:
        // Shift+Insert pastes; Insert inserts a record, or appends one where only appending is
        // allowed.
        if (shift) {
          if (edit_actions_.Contains(geaPasteEh) && CanPaste()) DoEditAction(geaPasteEh);
        } else if (ds->CanModify() && !read_only_ && options_.Contains(dgEditing)) {
          selection_->Clear();
          if (allowed_operations_.Contains(alopInsertEh)) ds->Insert();
          else if (allowed_operations_.Contains(alopAppendEh)) ds->Append();
        }
        break;
      case VK_DELETE:
        // Shift+Delete cuts; Delete clears the field of a checkbox or image-list cell.
        if (shift) {
          if (edit_actions_.Contains(geaCutEh) && CanCut()) DoEditAction(geaCutEh);
        } else if (TColumnEh* c = SelectedColumn();
                   c != nullptr && !options_.Contains(dgRowSelect) && IsFieldEditColumn(c) && c->Field() != nullptr &&
                   !c->Field()->ReadOnly() && CanModifyCell(c, true)) {
          c->Field()->Clear();
        }
        break;
      case VK_F2:
        // F2 goes to the base grid, and Key is left as it is.
        TCustomGrid::KeyDown(Key, Shift);
        return;
      // Keys not listed are left unconsumed.
      default: return;
    }
    Key = 0;
    return;
  }

  switch (Key) {
    case VK_UP:
    case VK_PRIOR:
    case VK_DOWN:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: {
      if (!shift) selection_->Clear();
      int distance = 0;
      bool to_end = false;
      // Ctrl with Up or PgUp goes to the window's top record; with Down or PgDn to its last.
      // Example: 20 records, active 5 gives MoveBy(14).
      if (Key == VK_UP || Key == VK_PRIOR) distance = -data_link_->ActiveRecord();
      else if (Key == VK_DOWN || Key == VK_NEXT) distance = data_link_->RecordCount() - 1 - data_link_->ActiveRecord();
      else {
        // Ctrl+Home and Ctrl+End go to the dataset's ends.
        distance = Key == VK_HOME ? -1 : 1;
        to_end = true;
      }
      if (select) {
        SelectingMoveBy(true, distance, true, to_end);
      } else if (to_end) {
        if (distance < 0) ds->First();
        else ds->Last();
      } else {
        ds->MoveBy(distance);
      }
      break;
    }
    case VK_LEFT: KeyMoveCol(indicator_offset_, 1, false); break;
    case VK_RIGHT: KeyMoveCol(ColCount() - 1, -1, false); break;
    case VK_INSERT:
    case 'C':
      if (edit_actions_.Contains(geaCopyEh) && CanCopy()) DoEditAction(geaCopyEh);
      break;
    case 'V':
      // While searching, Ctrl+V adds the clipboard's text to the search instead of pasting.
      if (inc_searching_) {
        DoInplaceSearch(Clipboard()->AsText(), DBGridEhInplaceSearchTimeOut, 0);
      } else if (edit_actions_.Contains(geaPasteEh) && CanPaste()) {
        DoEditAction(geaPasteEh);
      }
      break;
    case 'X':
      if (edit_actions_.Contains(geaCutEh) && CanCut()) DoEditAction(geaCutEh);
      break;
    case 'A':
      if (edit_actions_.Contains(geaSelectAllEh) && CanSelectAll()) DoEditAction(geaSelectAllEh);
      break;
    case VK_DELETE:
      // Ctrl+Delete clears the selection's contents when that action is on and a selection exists;
      // otherwise it deletes records.
      if (edit_actions_.Contains(geaDeleteEh) && selection_->SelectionType() != gstNon) {
        if (CanDelete()) DoEditAction(geaDeleteEh);
      } else {
        DeleteRecords();
      }
      break;
    default: return;
  }
  Key = 0;
}

void TCustomDBGridEh::KeyPress(WideChar& Key) {
  // With dghEnterAsTab, character 13 becomes 9 before anything else sees it.
  if (options_eh_.Contains(dghEnterAsTab) && Key == 13) Key = 9;
  // Without an always-shown editor, Enter makes the data link update the record first.
  if (!options_.Contains(dgAlwaysShowEditor) && Key == 13) data_link_->UpdateRecord();
  TCustomGrid::KeyPress(Key);
  // The base grid or OnKeyPress may consume the key.
  if (Key == 0) return;
  if (!inc_searching_ && !CanStartInplaceSearch()) return;
  if (IsTextChar(Key) && SearchableState()) {
    // The typed character alone: the search adds it to its text. A high
    // surrogate waits for its low half.
    String ch;
    // A high surrogate is kept in search_surrogate_ and yields no text until its low half arrives.
    Utf8AppendWideChar(ch, Key, search_surrogate_);
    if (!ch.empty()) DoInplaceSearch(ch, DBGridEhInplaceSearchTimeOut, 0);
    Key = 0;
  }
}

void TCustomDBGridEh::KeyUp(Word& Key, TShiftState Shift) {
  // Sort marks changed while Ctrl was held are applied once, on its release.
  if (sort_marking_pending_ && Key == VK_CONTROL) {
    sort_marking_pending_ = false;
    SortMarkingChanged();
  }
  TCustomGrid::KeyUp(Key, Shift);
}

// ---------------------------------------------------------------------------
// Incremental search

void TCustomDBGridEh::DoInplaceSearch(const String& Text, int Timeout, int Direction) {
  TDataSet* ds = LinkedDataSet(data_link_.get());
  if (ds == nullptr) return;
  // When the longer text matches nothing, search_text_ stays as it was, so the character is
  // dropped.
  const String candidate = search_text_ + Text;
  bool found = false;
  if (!candidate.empty()) {
    TColumnEh* column = SelectedColumn();
    auto matches = [&] { return column != nullptr && StartsWithText(column->GetDisplayText(), candidate); };
    // Direction 0 keeps the current record when it already matches.
    if (Direction == 0 && matches()) {
      found = true;
    } else {
      // Controls come back with the guard set: the search goes on.
      auto enable = [this, ds] {
        TFlagGuardEh guard(in_search_guard_);
        ds->EnableControls();
      };
      // Controls stay disabled during the walk, so the records passed are not shown.
      ds->DisableControls();
      try {
        SaveBookmark();
        // Direction 1 searches forwards from the next record, 2 backwards from the prior one, and
        // 0 from the first record.
        if (Direction == 1) ds->Next();
        else if (Direction == 2) ds->Prior();
        else ds->First();
        while (Direction == 2 ? !ds->Bof() : !ds->Eof()) {
          if (matches()) {
            found = true;
            break;
          }
          if (Direction == 2) ds->Prior();
          else ds->Next();
        }
        // Nothing found: the cursor goes back to where it was.
        if (!found) RestoreBookmark();
      } catch (...) {
        enable();
        throw;
      }
      enable();
    }
  }
  // The editor is hidden while searching; the row is repainted to show the search text.
  HideEditor();
  inc_searching_ = true;
  if (found) search_text_ = candidate;
  if (HandleAllocated()) InvalidateRow(Row());
  // A negative timeout means no timer, and the search runs until stopped.
  search_timeout_ = Timeout;
  StartInplaceSearchTimer();
}

void TCustomDBGridEh::StopInplaceSearch() {
  StopInplaceSearchTimer();
  const bool was = inc_searching_;
  inc_searching_ = false;
  search_text_.clear();
  // The pending surrogate is dropped too, so the next search starts clean.
  search_surrogate_ = 0;
  if (!was || !HandleAllocated()) return;
  InvalidateRow(Row());
  // The editor comes back only when it is always shown and may be shown.
  if (IsAlwaysShowEditor() && CanEditShow()) ShowEditor();
}

void TCustomDBGridEh::StartInplaceSearchTimer() {
  // Each call restarts the timeout; the running flag is set only when SetTimer succeeds.
  StopInplaceSearchTimer();
  if (search_timeout_ < 0 || !HandleAllocated()) return;
  search_timer_running_ = SetTimer(Handle(), kSearchTimer, static_cast<Cardinal>(search_timeout_)) != 0;
}

void TCustomDBGridEh::StopInplaceSearchTimer() {
  if (!search_timer_running_) return;
  search_timer_running_ = false;
  if (HandleAllocated()) KillTimer(Handle(), kSearchTimer);
}

void TCustomDBGridEh::SaveBookmark() {
  TDataSet* ds = data_link_->DataSet();
  // The bookmark is taken on the window's middle row, with the distance to the active record.
  // Example: 11 buffered records, active 8: offset 8 - 5 = 3.
  search_offset_ = data_link_->ActiveRecord() - (data_link_->RecordCount() - 1) / 2;
  ds->MoveBy(-search_offset_);
  search_bookmark_ = ds->GetBookmark();
  ds->MoveBy(search_offset_);
}

void TCustomDBGridEh::RestoreBookmark() {
  TDataSet* ds = data_link_->DataSet();
  // The offset counts from the saved record only.
  if (DataSetGotoBookmark(ds, search_bookmark_)) ds->MoveBy(search_offset_);
}

// ---------------------------------------------------------------------------
// Edit actions

bool TCustomDBGridEh::CanCopy() { return data_link_->Active() && selection_->SelectionType() != gstNon; }

// Paste needs clipboard data as VCLDBIF or text and a dataset that can change, with insertion in
// progress or updates allowed.
bool TCustomDBGridEh::CanPaste() {
  TDataSet* ds = LinkedDataSet(data_link_.get());
  if (ds == nullptr || !ds->CanModify() || read_only_) return false;
  TClipboard* clip = Clipboard();
  if (!clip->HasFormat(RegisterClipboardFormat("VCLDBIF")) && !clip->HasFormat(CF_TEXT)) return false;
  return ds->State() == dsInsert || allowed_operations_.Contains(alopUpdateEh);
}

// Cut is a copy followed by a delete, so both must be possible.
bool TCustomDBGridEh::CanCut() { return CanCopy() && CanDelete(); }

bool TCustomDBGridEh::CanSelectAll() {
  TDataSet* ds = LinkedDataSet(data_link_.get());
  return ds != nullptr && !ds->IsEmpty() && allowed_selections_.Contains(gstAll);
}

bool TCustomDBGridEh::CanDelete() {
  TDataSet* ds = LinkedDataSet(data_link_.get());
  if (ds == nullptr || !ds->CanModify() || ds->IsEmpty() || read_only_) return false;
  // Record and whole-grid selections remove records and need the delete permission; rectangles and
  // columns clear cells and need the update permission.
  switch (selection_->SelectionType()) {
    case gstRecordBookmarks:
    case gstAll: return allowed_operations_.Contains(alopDeleteEh);
    case gstRectangle:
    case gstColumns: return allowed_operations_.Contains(alopUpdateEh);
    default: return true;
  }
}

void TCustomDBGridEh::DoEditAction(TDBGridEhEditAction Action) {
  switch (Action) {
    case geaCopyEh: DBGridEhCopyToClipboard(this, false); break;
    case geaCutEh: DBGridEhCutToClipboard(this, false); break;
    case geaPasteEh: DBGridEhPasteFromClipboard(this, false); break;
    case geaDeleteEh: DBGridEhDeleteSelection(this, false); break;
    case geaSelectAllEh: selection_->SelectAll(); break;
  }
}

void TCustomDBGridEh::ExecuteFindDialog(const String& Text) {
  // With no find-dialog procedure set, nothing happens.
  if (ExecuteDBGridEhFindDialogProc == nullptr) return;
  TField* f = SelectedField();
  // The selected field's name is passed, or an empty name when no field is selected.
  ExecuteDBGridEhFindDialogProc(this, Text, f != nullptr ? f->FieldName() : String(), TColumnFieldsArrEh(),
                                GetFindDialogFlag());
}

namespace {

// The operation of a standard edit action; false for any other action.
bool EditActionOf(TBasicAction* Action, TDBGridEhEditAction& Op) {
  // Each standard edit action class maps onto one grid operation.
  if (dynamic_cast<TEditCopy*>(Action)) Op = geaCopyEh;
  else if (dynamic_cast<TEditPaste*>(Action)) Op = geaPasteEh;
  else if (dynamic_cast<TEditCut*>(Action)) Op = geaCutEh;
  else if (dynamic_cast<TEditSelectAll*>(Action)) Op = geaSelectAllEh;
  else if (dynamic_cast<TEditDelete*>(Action)) Op = geaDeleteEh;
  else return false;
  return true;
}

bool EditActionPossible(TCustomDBGridEh* Grid, TDBGridEhEditAction Op) {
  switch (Op) {
    case geaCopyEh: return Grid->CanCopy();
    case geaPasteEh: return Grid->CanPaste();
    case geaCutEh: return Grid->CanCut();
    case geaSelectAllEh: return Grid->CanSelectAll();
    // The delete action falls to the default case.
    default: return Grid->CanDelete();
  }
}

}  // namespace

bool TCustomDBGridEh::ExecuteAction(TBasicAction* Action) {
  TDBGridEhEditAction op;
  // Actions are taken over only while the grid is focused and the action is enabled in
  // edit_actions_; all others go to the base grid.
  if (!Focused() || !EditActionOf(Action, op) || !edit_actions_.Contains(op)) return TCustomGrid::ExecuteAction(Action);
  // A taken action counts as handled even when it cannot run now, so no other control receives it.
  if (EditActionPossible(this, op)) DoEditAction(op);
  return true;
}

bool TCustomDBGridEh::UpdateAction(TBasicAction* Action) {
  TDBGridEhEditAction op;
  if (!Focused() || !EditActionOf(Action, op) || !edit_actions_.Contains(op)) return TCustomGrid::UpdateAction(Action);
  // The standard edit actions are custom actions, so their enabled state follows whether the grid
  // can perform them.
  static_cast<TCustomAction*>(Action)->SetEnabled(EditActionPossible(this, op));
  return true;
}

