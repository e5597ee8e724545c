// The grid's selection and the list of selected records.
#include <algorithm>

#include "grid/datagrid/DBGridEh.h"
#include "grid/toolkit/GridLibVCL.h"
#include "platform/gui/ScrollBars.h"

namespace {

// Returns the grid's dataset only when a data link exists and is active. Otherwise it returns
// null, and every caller treats null as "nothing to do".
TDataSet* ActiveDataSet(TCustomDBGridEh* Grid) {
  TGridDataLinkEh* link = Grid->DataLink();
  if (link == nullptr || !link->Active()) return nullptr;
  return link->DataSet();
}

// Calls F(row, bookmark) for each record in the link's buffer, restoring the
// active record afterwards.
template <class F>
void WalkBuffer(TGridDataLinkEh* Link, F&& Each) {
  const int saved = Link->ActiveRecord();
  // The guard's destructor puts the original active record back on every exit: after the last row,
  // when Each returns false, or when Each throws.
  struct Restore {
    TGridDataLinkEh* link;
    int rec;
    ~Restore() { link->SetActiveRecord(rec); }
  } restore{Link, saved};
  TDataSet* ds = Link->DataSet();
  // Rows run from 0 to RecordCount()-1 in buffer order. Each sees a row's bookmark while that row
  // is the active record.
  for (int i = 0; i < Link->RecordCount(); ++i) {
    Link->SetActiveRecord(i);
    if (!Each(i, ds->GetBookmark())) break;
  }
}

// The first buffered row not before Top and the last not after Bottom
// (-1 when there is none).
void BufferRowsBetween(TGridDataLinkEh* Link, const TBookmark& Top, const TBookmark& Bottom, int& TopRow,
                       int& BottomRow) {
  TDataSet* ds = Link->DataSet();
  TopRow = BottomRow = -1;
  WalkBuffer(Link, [&](int Row, const TBookmark& B) {
    // TopRow is set only once, so it ends as the first row at or after Top. BottomRow is
    // overwritten on every match, so it ends as the last row at or before Bottom. Example: buffer
    // bookmarks A,B,C,D with Top=B and Bottom=C give TopRow=1 and BottomRow=2. If Top lies after
    // every buffered row, TopRow stays -1.
    if (TopRow < 0 && DataSetCompareBookmarks(ds, B, Top) >= 0) TopRow = Row;
    if (DataSetCompareBookmarks(ds, B, Bottom) <= 0) BottomRow = Row;
    return true;
  });
}

// Holds the grid's update lock for a scope.
struct TUpdateLockEh {
  // Pairs BeginUpdate with EndUpdate, so the grid's update count is released even when the guarded
  // code throws.
  TCustomDBGridEh* grid;
  explicit TUpdateLockEh(TCustomDBGridEh* Grid) : grid(Grid) { grid->BeginUpdate(); }
  ~TUpdateLockEh() { grid->EndUpdate(); }
};

// Sentinel for "no cells on screen" in grid-cell coordinates. It is distinct from the empty
// TRect{} that pixel results use.
const TRect kNoRect{-1, -1, -1, -1};

}  // namespace

// ---------------------------------------------------------------------------
// TBookmarkListEh

TBookmarkListEh::TBookmarkListEh(TCustomDBGridEh* Grid) : grid_(Grid), list_(std::make_unique<TStringList>()) {
  // Any change to the string list (insert, delete, clear) resets the Find cache through
  // ListChanged.
  list_->SetOnChange([this](TObject* Sender) { ListChanged(Sender); });
}

TBookmarkListEh::~TBookmarkListEh() {
  // The handler is detached first so that the final Clear does not call back into an object being
  // destroyed.
  list_->SetOnChange(nullptr);
  list_->Clear();
}

// cache_index_ of -1 means no cached Find result exists.
void TBookmarkListEh::ListChanged(TObject*) { cache_index_ = -1; }

// Null when the grid has no data link.
TDataSet* TBookmarkListEh::DataSet() const { return grid_->DataLink() ? grid_->DataLink()->DataSet() : nullptr; }

int TBookmarkListEh::Compare(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  return DataSetCompareBookmarks(DataSet(), Bookmark1, Bookmark2);
}

// Rebuilds the list only when stale_ is set. It drops bookmarks the dataset rejects, sorts the
// rest into dataset order and removes duplicates. Find's binary search depends on this sorted,
// duplicate-free order.
void TBookmarkListEh::Validate() {
  // validating_ stops a nested call during the rebuild from starting a second rebuild.
  if (!stale_ || validating_) return;
  // stale_ is cleared before the dataset check. With a closed dataset the list is therefore left
  // as it is until it is marked stale again.
  stale_ = false;
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return;
  validating_ = true;
  // Resets validating_ on every exit, including an exception from the dataset.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{validating_};
  std::vector<TBookmark> all;
  all.reserve(static_cast<size_t>(list_->Count()));
  for (int i = 0; i < list_->Count(); ++i) all.push_back(list_->Strings(i));
  // All at once: a dataset may check many faster than one by one.
  const std::vector<bool> valid = ds->BookmarksValid(all);
  std::vector<TBookmark> kept;
  kept.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    if (valid[i]) kept.push_back(std::move(all[i]));
  auto before = [&](const TBookmark& A, const TBookmark& B) { return Compare(A, B) < 0; };
  // An already ordered list skips the sort. stable_sort keeps equal bookmarks in list order, so
  // unique keeps the first of each group.
  const bool sorted = std::is_sorted(kept.begin(), kept.end(), before);
  if (!sorted) std::stable_sort(kept.begin(), kept.end(), before);
  const auto same = [&](const TBookmark& A, const TBookmark& B) { return Compare(A, B) == 0; };
  // std::unique only removes adjacent equals, which is enough because the vector is sorted at this
  // point.
  kept.erase(std::unique(kept.begin(), kept.end(), same), kept.end());
  // Nothing dropped, reordered or merged means no rewrite and no repaint. Example: five valid,
  // sorted, distinct entries give kept.size()==5==Count(), so the function returns here.
  if (sorted && static_cast<int>(kept.size()) == list_->Count()) return;
  list_->BeginUpdate();
  list_->Clear();
  for (const TBookmark& b : kept) list_->Add(b);
  list_->EndUpdate();
  // Set explicitly because the cached index referred to the old contents.
  cache_index_ = -1;
  // UpdateState lets the selection fall back to none if every bookmark was dropped.
  if (grid_->Selection() != nullptr) grid_->Selection()->UpdateState();
  grid_->Invalidate();
}

// Binary search over the sorted list with a one-entry cache. On a hit, Index is the entry's
// position; on a miss, it is the insertion point that keeps the order. Example with [A,C,E]:
// searching C meets it at mid=1, and low=1, high=0 end the loop with Index=1. Searching D moves
// low to 2, then high to 1, giving Index=2, just before E.
bool TBookmarkListEh::Find(const TBookmark& Bookmark, int& Index) {
  // Validate runs before the cache is read, so a rebuild (which resets the cache) is never
  // answered from stale results.
  Validate();
  if (cache_index_ >= 0 && Bookmark == cache_) {
    Index = cache_index_;
    return cache_find_;
  }
  bool found = false;
  int low = 0, high = Count() - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = Compare(list_->Get(mid), Bookmark);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      // On an equal entry, low=mid and high=mid-1 end the loop immediately, leaving low on the
      // match.
      if (c == 0) {
        found = true;
        low = mid;
      }
    }
  }
  Index = low;
  cache_ = Bookmark;
  cache_find_ = found;
  cache_index_ = low;
  return found;
}

// Returns -1 when the bookmark is not in the list.
int TBookmarkListEh::IndexOf(const TBookmark& Bookmark) {
  int i = -1;
  return Find(Bookmark, i) ? i : -1;
}

TBookmark TBookmarkListEh::CurrentBookmark() {
  // linked_ is kept by LinkActive. Without an open link, there is no current record to bookmark.
  if (!linked_) RaiseGridError("Cannot perform this operation on a closed dataset");
  return grid_->DataLink()->DataSet()->GetBookmark();
}

bool TBookmarkListEh::CurrentRowSelected() {
  const TBookmark b = CurrentBookmark();
  int i = -1;
  return Find(b, i);
}

void TBookmarkListEh::SetCurrentRowSelected(bool Value) {
  const TBookmark b = CurrentBookmark();
  // The row of an empty dataset, or of a record being inserted, is no record.
  TDataSet* ds = DataSet();
  // Only selecting is refused here; deselecting still proceeds for such a row.
  if (Value && (ds->IsEmpty() || ds->State() == dsInsert || !DataSetBookmarkValid(ds, b))) return;
  int i = -1;
  // Nothing changes when the row is already in the wanted state. Otherwise i is the insertion
  // point for Insert (keeping the sort) or the exact position for Delete.
  if (Find(b, i) == Value) return;
  if (Value) list_->Insert(i, b);
  else list_->Delete(i);
  InvalidateGridRow(grid_, grid_->Row());
  TDBGridEhSelection* sel = grid_->Selection();
  if (sel == nullptr) return;
  // Selecting a record replaces a rectangle or column selection, but only once the list actually
  // holds a bookmark.
  if (sel->SelectionType() != gstRecordBookmarks && Count() > 0) {
    // Another kind gives way to the records, which stay.
    sel->Rect()->Clear();
    sel->Columns()->Clear();
    sel->SetSelectionType(gstRecordBookmarks);
  }
  // Drops the selection to none when the last bookmark was removed.
  sel->UpdateState();
}

void TBookmarkListEh::Clear() {
  // An empty list has nothing to validate, so stale_ is cleared as well. An already empty list
  // causes no repaint.
  stale_ = false;
  if (list_->Count() == 0) return;
  list_->Clear();
  if (grid_->Selection() != nullptr) grid_->Selection()->UpdateState();
  grid_->Invalidate();
}

// Deletes every listed record that can still be reached, then empties the list. The walk runs from
// the end so that removing entry i never shifts the entries still to visit.
void TBookmarkListEh::Delete() {
  TDataSet* ds = ActiveDataSet(grid_);
  if (ds == nullptr) return;
  Validate();
  // DisableControls holds back display updates while records are deleted. Both the normal path and
  // the exception path re-enable them and refresh the selection state.
  ds->DisableControls();
  try {
    for (int i = list_->Count() - 1; i >= 0; --i) {
      // Only the very record: a bookmark the dataset no longer shows, or one
      // that leads elsewhere, deletes nothing, nor does a record deleted
      // before that stays in view (cached updates showing deleted records).
      if (DataSetGotoBookmark(ds, list_->Get(i)) && ds->UpdateStatus() != usDeleted) ds->Delete();
      // The entry is removed whether or not its record was deleted.
      list_->Delete(i);
    }
  } catch (...) {
    ds->EnableControls();
    if (grid_->Selection() != nullptr) grid_->Selection()->UpdateState();
    throw;
  }
  ds->EnableControls();
  if (grid_->Selection() != nullptr) grid_->Selection()->UpdateState();
}

void TBookmarkListEh::LinkActive(bool Value) {
  // Bookmarks are cleared on both open and close, since they belong to the dataset state that is
  // ending. linked_ then gates CurrentBookmark.
  Clear();
  linked_ = Value;
}

// Spans from the first to the last buffered row whose bookmark is selected, across all grid
// columns. Unselected rows in between are included. Example: TitleOffset 1 with selected buffer
// rows 2 and 5 gives Top 3 and Bottom 6.
TRect TBookmarkListEh::SelectionRect() {
  TGridDataLinkEh* link = grid_->DataLink();
  if (Count() == 0 || ActiveDataSet(grid_) == nullptr) return kNoRect;
  int first = -1, last = -1;
  WalkBuffer(link, [&](int Row, const TBookmark& B) {
    if (IndexOf(B) >= 0) {
      if (first < 0) first = Row;
      last = Row;
    }
    return true;
  });
  if (first < 0) return kNoRect;
  return TRect{0, grid_->TitleOffset() + first, grid_->ColCount() - 1, grid_->TitleOffset() + last};
}

// ---------------------------------------------------------------------------
// TDBGridEhSelectionRect

TDataSet* TDBGridEhSelectionRect::CheckDataSet(const char* Where) {
  // Raises a grid error carrying Where when no active dataset exists.
  TDataSet* ds = ActiveDataSet(grid_);
  if (ds == nullptr) RaiseGridError(Where);
  return ds;
}

TBookmark TDBGridEhSelectionRect::TopRow() {
  TDataSet* ds = CheckDataSet("Error in TDBGridEhSelectionRect.GetTopRow");
  // The earlier of the two corner rows in dataset order. On a tie, the anchor is returned.
  return DataSetCompareBookmarks(ds, anchor_row_, shift_row_) <= 0 ? anchor_row_ : shift_row_;
}

TBookmark TDBGridEhSelectionRect::BottomRow() {
  TDataSet* ds = CheckDataSet("Error in TDBGridEhSelectionRect.GetBottomRow");
  return DataSetCompareBookmarks(ds, anchor_row_, shift_row_) <= 0 ? shift_row_ : anchor_row_;
}

// -1 when the corner column is unset, which makes LeftCol return -1 as well.
int TDBGridEhSelectionRect::AnchorCol() const { return anchor_col_ != nullptr ? anchor_col_->Index() : -1; }

int TDBGridEhSelectionRect::ShiftCol() const { return shift_col_ != nullptr ? shift_col_->Index() : -1; }

// Column Index values, not raw grid columns; the callers convert them with DataToRawColumn.
int TDBGridEhSelectionRect::LeftCol() {
  CheckDataSet("Error in TDBGridEhSelectionRect.GetLeftCol");
  return std::min(AnchorCol(), ShiftCol());
}

int TDBGridEhSelectionRect::RightCol() {
  CheckDataSet("Error in TDBGridEhSelectionRect.GetRightCol");
  return std::max(AnchorCol(), ShiftCol());
}

// A cell is inside when its column lies between LeftCol and RightCol and its bookmark between
// TopRow and BottomRow, all bounds inclusive.
bool TDBGridEhSelectionRect::DataCellSelected(int DataCol, const TBookmark& Bookmark) {
  TDataSet* ds = CheckDataSet("Error in function TDBGridEhSelectionRect.CellSelected");
  if (anchor_col_ == nullptr || shift_col_ == nullptr) return false;
  if (DataCol < LeftCol() || DataCol > RightCol()) return false;
  return DataSetCompareBookmarks(ds, TopRow(), Bookmark) <= 0 && DataSetCompareBookmarks(ds, Bookmark, BottomRow()) <= 0;
}

// Pixel box of the on-screen part of a rectangle, given two corners in any order. Returns an empty
// TRect{} when there is no dataset, a column is negative, the buffer is empty, or no buffered row
// falls in range.
TRect TDBGridEhSelectionRect::VisiblePixels(int Col1, const TBookmark& Row1, int Col2, const TBookmark& Row2) {
  TDataSet* ds = ActiveDataSet(grid_);
  if (ds == nullptr || Col1 < 0 || Col2 < 0) return TRect{};
  TGridDataLinkEh* link = grid_->DataLink();
  if (link->RecordCount() == 0) return TRect{};
  if (Col1 > Col2) SwapInts(Col1, Col2);
  TBookmark top = Row1, bottom = Row2;
  if (DataSetCompareBookmarks(ds, top, bottom) > 0) std::swap(top, bottom);
  int top_row = -1, bottom_row = -1;
  BufferRowsBetween(link, top, bottom, top_row, bottom_row);
  // The part before or beyond the buffer is cut at its edges; a rectangle
  // wholly outside the buffer shows nothing.
  if (top_row < 0 || bottom_row < 0 || top_row > bottom_row) return TRect{};
  // BoxRect turns the raw cell range into pixels. Data columns are first mapped through
  // DataToRawColumn.
  return grid_->BoxRect(grid_->DataToRawColumn(Col1), grid_->TitleOffset() + top_row, grid_->DataToRawColumn(Col2),
                        grid_->TitleOffset() + bottom_row);
}

namespace {

// A rectangle with zero or negative width or height counts as empty.
bool RectEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// Up to four strips covering what differs between Old and New.
std::vector<TRect> RectDifference(const TRect& Old, const TRect& New) {
  std::vector<TRect> out;
  if (RectEmpty(Old) && RectEmpty(New)) return out;
  const bool overlap = !RectEmpty(Old) && !RectEmpty(New) && Old.Left < New.Right && New.Left < Old.Right &&
                       Old.Top < New.Bottom && New.Top < Old.Bottom;
  // Disjoint rectangles are returned whole, each one that is not empty.
  if (!overlap) {
    if (!RectEmpty(Old)) out.push_back(Old);
    if (!RectEmpty(New)) out.push_back(New);
    return out;
  }
  const int l = std::min(Old.Left, New.Left), r = std::max(Old.Right, New.Right);
  const int t = std::min(Old.Top, New.Top), b = std::max(Old.Bottom, New.Bottom);
  const int il = std::max(Old.Left, New.Left), ir = std::min(Old.Right, New.Right);
  const int it = std::max(Old.Top, New.Top), ib = std::min(Old.Bottom, New.Bottom);
  auto add = [&](TRect R) {
    if (!RectEmpty(R)) out.push_back(R);
  };
  if (Old.Top != New.Top) add(TRect{l, t, r, it});
  if (Old.Bottom != New.Bottom) add(TRect{l, ib, r, b});
  if (Old.Left != New.Left) add(TRect{l, it, il, ib});
  if (Old.Right != New.Right) add(TRect{ir, it, r, ib});
  return out;
}

}  // namespace

// Moves the shift corner to the cell and resets the anchor when there is none or AddSel is false.
// Another selection kind is cleared first. A rectangle of one cell is no selection, so the type
// falls to none. Only the difference between the old and new visible areas is repainted.
void TDBGridEhSelectionRect::Select(int DataCol, const TBookmark& Bookmark, bool AddSel) {
  TDBGridEhSelection* sel = grid_->Selection();
  if (sel->SelectionType() != gstRectangle) sel->Clear();
  // The old corners are saved before they change, so the old visible area can still be computed
  // below.
  const int old_anchor_col = AnchorCol(), old_shift_col = ShiftCol();
  const TBookmark old_anchor_row = anchor_row_, old_shift_row = shift_row_;
  TDBGridColumnsEh* columns = grid_->Columns();
  // An out-of-range DataCol yields a null column, which counts as a single cell, so no rectangle
  // results.
  TColumnEh* column = DataCol >= 0 && DataCol < columns->Count() ? columns->Items(DataCol) : nullptr;
  if (anchor_col_ == nullptr || anchor_row_.empty() || !AddSel) {
    anchor_col_ = column;
    anchor_row_ = Bookmark;
  }
  shift_col_ = column;
  shift_row_ = Bookmark;
  TDataSet* ds = ActiveDataSet(grid_);
  // With no active dataset, the two rows are treated as the same row.
  const bool one_cell = column == nullptr || (anchor_col_ == shift_col_ &&
                                              (ds == nullptr || DataSetCompareBookmarks(ds, anchor_row_, shift_row_) == 0));
  const bool was_rect = sel->SelectionType() == gstRectangle;
  if (one_cell) {
    if (was_rect) sel->SetSelectionType(gstNon);
  } else {
    sel->SetSelectionType(gstRectangle);
  }
  // Without a window handle, the state is updated but there is nothing to paint.
  if (!grid_->HandleAllocated()) return;
  // The old area counts only if a rectangle was showing before.
  const TRect old_px = was_rect ? VisiblePixels(old_anchor_col, old_anchor_row, old_shift_col, old_shift_row) : TRect{};
  const TRect new_px = one_cell ? TRect{} : VisiblePixels(AnchorCol(), anchor_row_, ShiftCol(), shift_row_);
  for (const TRect& r : RectDifference(old_px, new_px)) grid_->InvalidateSelectionPixels(r);
}

void TDBGridEhSelectionRect::Clear() {
  anchor_col_ = shift_col_ = nullptr;
  anchor_row_.clear();
  shift_row_.clear();
  // The whole grid is repainted rather than working out the old area.
  grid_->Invalidate();
}

// Grid-cell coordinates of the rectangle's buffered part, clipped to the buffer. Returns kNoRect
// without both corner columns or when no row of the range is buffered.
TRect TDBGridEhSelectionRect::SelectionToGridRect() {
  TDataSet* ds = ActiveDataSet(grid_);
  if (ds == nullptr || anchor_col_ == nullptr || shift_col_ == nullptr) return kNoRect;
  const TBookmark top = TopRow(), bottom = BottomRow();
  int top_row = -1, bottom_row = -1;
  BufferRowsBetween(grid_->DataLink(), top, bottom, top_row, bottom_row);
  if (top_row < 0 || bottom_row < 0) return kNoRect;
  return TRect{grid_->DataToRawColumn(LeftCol()), grid_->TitleOffset() + top_row, grid_->DataToRawColumn(RightCol()),
               grid_->TitleOffset() + bottom_row};
}

// ---------------------------------------------------------------------------
// TDBGridEhSelectionCols

TDBGridEhSelectionCols::TDBGridEhSelectionCols(TCustomDBGridEh* Grid)
    : grid_(Grid), shift_changed_(std::make_unique<TColumnsEhList>()) {}

TDBGridEhSelectionCols::~TDBGridEhSelectionCols() = default;

void TDBGridEhSelectionCols::Clear() {
  // Columns are repainted while their entries still exist, because their indexes are read from the
  // list.
  for (int i = 0; i < Count(); ++i) grid_->InvalidateColumn(Items(i)->Index());
  TColumnsEhList::Clear();
  shift_changed_->Clear();
  anchor_ = shift_col_ = nullptr;
}

// Keeps the list ordered by column Index by inserting before the first entry with a greater Index.
// Example: indexes [1,4,7] plus 5 gives [1,4,5,7]. SelectionToGridRect reads the first and last
// entries as the leftmost and rightmost.
void TDBGridEhSelectionCols::Add(TColumnEh* Column) {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Index() > Column->Index()) {
      Insert(i, Column);
      return;
    }
  TColumnsEhList::Add(Column);
}

// A plain column click: without AddSel the list is emptied first. Anchor and shift both move to
// the column, and shift_changed_ is emptied so that the next SelectShift starts a fresh extension.
void TDBGridEhSelectionCols::Select(TColumnEh* Column, bool AddSel) {
  TDBGridEhSelection* sel = grid_->Selection();
  if (sel->SelectionType() != gstColumns) sel->Clear();
  if (!AddSel) Clear();
  if (IndexOf(Column) < 0) Add(Column);
  anchor_ = shift_col_ = Column;
  shift_changed_->Clear();
  sel->SetSelectionType(gstColumns);
  grid_->InvalidateColumn(Column->Index());
}

// Toggles one column. The type becomes none once the last column is removed.
void TDBGridEhSelectionCols::InvertSelect(TColumnEh* Column) {
  TDBGridEhSelection* sel = grid_->Selection();
  if (sel->SelectionType() != gstColumns) sel->Clear();
  if (IndexOf(Column) >= 0) Remove(Column);
  else Add(Column);
  anchor_ = shift_col_ = Column;
  shift_changed_->Clear();
  grid_->InvalidateColumn(Column->Index());
  sel->SetSelectionType(Count() > 0 ? gstColumns : gstNon);
}

// Extends from the anchor to Column one column at a time. If the anchor is selected, columns
// passed become selected; otherwise they become unselected. shift_changed_ remembers which columns
// this extension changed, so moving back restores only those. Example: with anchor 2 selected,
// clicking 5 adds 3, 4 and 5; clicking 3 afterwards restores 5, then 4.
void TDBGridEhSelectionCols::SelectShift(TColumnEh* Column) {
  TDBGridEhSelection* sel = grid_->Selection();
  if (sel->SelectionType() != gstColumns) sel->Clear();
  if (anchor_ == nullptr) {
    Select(Column, false);
    return;
  }
  TDBGridColumnsEh* cols = grid_->Columns();
  // Read once, so the whole extension follows the anchor's state at its start.
  const bool anchor_selected = IndexOf(anchor_) >= 0;
  const int a = anchor_->Index();
  int from = shift_col_ != nullptr ? shift_col_->Index() : a;
  const int to = Column->Index();
  // Grow: the column reached joins the extension; shrink: the column left
  // returns to its state before the extension.
  auto grow = [&](TColumnEh* c) {
    if (c == anchor_) return;
    if (anchor_selected) {
      // Hidden columns are not added while growing.
      if (c->Visible() && IndexOf(c) < 0) {
        Add(c);
        shift_changed_->Add(c);
        grid_->InvalidateColumn(c->Index());
      }
    } else if (IndexOf(c) >= 0) {
      Remove(c);
      shift_changed_->Add(c);
      grid_->InvalidateColumn(c->Index());
    }
  };
  auto shrink = [&](TColumnEh* c) {
    // Columns the extension did not change keep their state when it shrinks.
    if (c == anchor_ || shift_changed_->IndexOf(c) < 0) return;
    if (anchor_selected) Remove(c);
    else Add(c);
    shift_changed_->Remove(c);
    grid_->InvalidateColumn(c->Index());
  };
  while (from != to) {
    const int step = to > from ? 1 : -1;
    // Standing on the anchor counts as moving away. Example: anchor 2, shift 4, click 0 shrinks 4
    // and 3, then grows 1 and 0.
    const bool away = (from - a) * step >= 0;  // moving away from the anchor
    if (away) grow(cols->Items(from + step));
    else shrink(cols->Items(from));
    from += step;
  }
  shift_col_ = Column;
  sel->SetSelectionType(Count() > 0 ? gstColumns : gstNon);
}

void TDBGridEhSelectionCols::Forget(TColumnEh* Column) {
  // Clears every reference to the column: anchor, shift, the extension record and the list itself.
  if (anchor_ == Column) anchor_ = nullptr;
  if (shift_col_ == Column) shift_col_ = nullptr;
  shift_changed_->Remove(Column);
  Remove(Column);
}

// Drops entries no longer among the grid's columns, along with any anchor, shift or extension
// reference to them. The rest is then re-sorted by current Index. The loop runs backwards so
// removals do not skip entries.
void TDBGridEhSelectionCols::Refresh() {
  TDBGridColumnsEh* cols = grid_->Columns();
  for (int i = Count() - 1; i >= 0; --i) {
    bool present = false;
    for (int j = 0; j < cols->Count() && !present; ++j) present = cols->Items(j) == Items(i);
    if (!present) {
      if (shift_changed_->IndexOf(Items(i)) >= 0) shift_changed_->Remove(Items(i));
      if (Items(i) == anchor_) anchor_ = nullptr;
      if (Items(i) == shift_col_) shift_col_ = nullptr;
      Remove(Items(i));
    }
  }
  std::vector<TColumnEh*> v;
  for (int i = 0; i < Count(); ++i) v.push_back(Items(i));
  std::stable_sort(v.begin(), v.end(), [](TColumnEh* x, TColumnEh* y) { return x->Index() < y->Index(); });
  for (int i = 0; i < Count(); ++i) SetItems(i, v[static_cast<size_t>(i)]);
}

// From the leftmost to the rightmost selected column across every row, starting at row 0.
// Unselected columns in between are included.
TRect TDBGridEhSelectionCols::SelectionToGridRect() {
  if (Count() == 0) return kNoRect;
  return TRect{grid_->DataToRawColumn(Items(0)->Index()), 0, grid_->DataToRawColumn(Items(Count() - 1)->Index()),
               grid_->RowCount() - 1};
}

// ---------------------------------------------------------------------------
// TDBGridEhSelection

TDBGridEhSelection::TDBGridEhSelection(TCustomDBGridEh* Grid)
    : grid_(Grid),
      columns_(std::make_unique<TDBGridEhSelectionCols>(Grid)),
      rect_(std::make_unique<TDBGridEhSelectionRect>(Grid)) {}

TDBGridEhSelection::~TDBGridEhSelection() = default;

// The row list is owned by the grid and may be null, which every caller checks.
TBookmarkListEh* TDBGridEhSelection::Rows() const { return grid_->SelectedRows(); }

// No-op when the type is unchanged. UpdateEditors may then hide the editor, depending on the new
// type.
void TDBGridEhSelection::SetSelectionType(TDBGridEhSelectionType Value) {
  if (type_ == Value) return;
  // The current row is highlighted only while nothing is selected.
  if ((type_ == gstNon) != (Value == gstNon) && grid_->HandleAllocated()) grid_->InvalidateRow(grid_->Row());
  type_ = Value;
  grid_->UpdateEditors();
}

// Clears only the stored data of the active kind. gstAll has no stored data and only needs a
// repaint. An always-shown editor reappears afterwards.
void TDBGridEhSelection::Clear() {
  switch (type_) {
    case gstRecordBookmarks:
      if (Rows() != nullptr) Rows()->Clear();
      break;
    case gstRectangle: rect_->Clear(); break;
    case gstColumns: columns_->Clear(); break;
    case gstAll: grid_->Invalidate(); break;
    default: break;
  }
  SetSelectionType(gstNon);
  if (grid_->IsAlwaysShowEditor() && grid_->HandleAllocated() && grid_->CanEditShow())
    grid_->ShowEditor();
}

void TDBGridEhSelection::SelectAll() {
  if (type_ == gstAll) return;
  // Any existing selection is cleared before switching to all.
  Clear();
  SetSelectionType(gstAll);
  grid_->Invalidate();
}

void TDBGridEhSelection::LinkActive(bool Active) {
  // The row list is told first, since it clears itself and sets linked_.
  if (Rows() != nullptr) Rows()->LinkActive(Active);
  Clear();
}

// Called when the records go away. The bookmark list is emptied whatever the type. Only the
// record-based kinds fall back to none; column and all selections stay.
void TDBGridEhSelection::RecordsGone() {
  if (Rows() != nullptr) Rows()->Clear();
  if (type_ == gstRectangle) rect_->Clear();
  if (type_ == gstRecordBookmarks || type_ == gstRectangle) SetSelectionType(gstNon);
}

void TDBGridEhSelection::DataSetChanged() {
  if (Rows() != nullptr) Rows()->DataSetChanged();
  TDataSet* ds = ActiveDataSet(grid_);
  if (type_ != gstRectangle || ds == nullptr) return;
  // A rectangle survives a dataset change only while both of its corner bookmarks are still valid.
  if (DataSetBookmarkValid(ds, rect_->AnchorRow()) && DataSetBookmarkValid(ds, rect_->ShiftRow())) return;
  rect_->Clear();
  SetSelectionType(gstNon);
}

void TDBGridEhSelection::ColumnGone(TColumnEh* Column) {
  // A rectangle with a corner on the removed column is dropped.
  if (rect_->HasCorner(Column)) {
    rect_->Clear();
    if (type_ == gstRectangle) SetSelectionType(gstNon);
  }
  // Returns early when the column selection holds no reference to the column.
  if (columns_->IndexOf(Column) < 0 && columns_->Anchor() != Column && columns_->ShiftCol() != Column) return;
  columns_->Forget(Column);
  if (type_ == gstColumns && columns_->Count() == 0) SetSelectionType(gstNon);
}

// Fills List with the visible columns belonging to the selection. All forces the whole visible
// set. Bookmark selections cover every visible column. A rectangle covers the visible columns
// whose Index lies between its left and right columns.
void TDBGridEhSelection::GetColumns(TColumnsEhList* List, bool All) {
  List->Clear();
  TColumnsEhList* visible = grid_->VisibleColumns();
  switch (All ? gstAll : type_) {
    case gstRecordBookmarks:
    case gstAll:
      for (int i = 0; i < visible->Count(); ++i) List->Add(visible->Items(i));
      break;
    case gstRectangle: {
      if (ActiveDataSet(grid_) == nullptr) break;
      const int left = rect_->LeftCol(), right = rect_->RightCol();
      // left is -1 when a corner column is unset.
      if (left < 0) break;
      for (int i = 0; i < visible->Count(); ++i)
        if (visible->Items(i)->Index() >= left && visible->Items(i)->Index() <= right) List->Add(visible->Items(i));
      break;
    }
    case gstColumns:
      for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Visible()) List->Add(columns_->Items(i));
      break;
    default:
      break;
  }
}

// Falls back to none when a bookmark or column selection has become empty. Rectangle and all
// selections are left alone.
void TDBGridEhSelection::UpdateState() {
  if ((type_ == gstRecordBookmarks && (Rows() == nullptr || Rows()->Count() == 0)) ||
      (type_ == gstColumns && columns_->Count() == 0)) {
    SetSelectionType(gstNon);
    grid_->Invalidate();
  }
}

bool TDBGridEhSelection::DataCellSelected(int DataCol, const TBookmark& Bookmark) {
  switch (type_) {
    // For record selections the column plays no part.
    case gstRecordBookmarks: return Rows() != nullptr && Rows()->IndexOf(Bookmark) >= 0;
    case gstRectangle: return DataCol >= 0 && rect_->DataCellSelected(DataCol, Bookmark);
    case gstColumns:
      if (DataCol < 0) return false;
      for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Index() == DataCol) return true;
      return false;
    case gstAll: return true;
    default: return false;
  }
}

// The selection in grid-cell coordinates, or kNoRect when nothing is selected.
TRect TDBGridEhSelection::SelectionToGridRect() {
  switch (type_) {
    case gstRecordBookmarks: return Rows() != nullptr ? Rows()->SelectionRect() : kNoRect;
    case gstRectangle: return rect_->SelectionToGridRect();
    case gstColumns: return columns_->SelectionToGridRect();
    case gstAll: return TRect{0, 0, grid_->ColCount() - 1, grid_->RowCount() - 1};
    default: return kNoRect;
  }
}

// ---------------------------------------------------------------------------
// The grid's selection services

void TCustomDBGridEh::InvalidateSelectionPixels(const TRect& R) {
  // false leaves the background unerased while the area is repainted.
  if (HandleAllocated()) InvalidateRect(Handle(), &R, false);
}

void TCustomDBGridEh::SetAllowedSelections(TDBGridEhAllowedSelections Value) {
  allowed_selections_ = Value;
  // A selection whose kind is no longer allowed is cleared.
  if (selection_ && selection_->SelectionType() != gstNon && !Value.Contains(selection_->SelectionType()))
    selection_->Clear();
}

// Selection needs dgMultiSelect and an allowed kind. Rectangle and column selection are also ruled
// out while dgRowSelect is on.
bool TCustomDBGridEh::CanSelectType(TDBGridEhSelectionType Value) {
  if (!options_.Contains(dgMultiSelect) || !allowed_selections_.Contains(Value)) return false;
  if ((Value == gstRectangle || Value == gstColumns) && options_.Contains(dgRowSelect)) return false;
  return true;
}

void TCustomDBGridEh::UpdateEditors() {
  if (!HandleAllocated()) return;
  // With dghClearSelection set, the in-place editor is hidden while anything is selected.
  if (selection_ && selection_->SelectionType() != gstNon && options_eh_.Contains(dghClearSelection)) HideEditor();
}

// Moves the current record by Distance (or to the first or last record when ToEnd is set) while
// extending the selection. Cell mode grows a rectangle from the starting cell; bookmark mode
// selects record by record. Update runs after the lock, unless an outer lock is still held.
void TCustomDBGridEh::SelectingMoveBy(bool Select, int Distance, bool BookmarkMode, bool ToEnd) {
  TDataSet* ds = ActiveDataSet(this);
  if (ds == nullptr) return;
  if (!BookmarkMode && !options_.Contains(dgRowSelect)) {
    select_gesture_ = false;
    {
      TUpdateLockEh lock(this);
      const bool selecting = Select && CanSelectType(gstRectangle);
      // The first Select (AddSel false) anchors the rectangle at the starting cell; the second,
      // after the move, only moves its shift corner.
      if (selecting && selection_->SelectionType() != gstRectangle)
        selection_->Rect()->Select(SelectedIndex(), ds->GetBookmark(), false);
      if (ToEnd) {
        if (Distance < 0) ds->First();
        else ds->Last();
      } else {
        ds->MoveBy(Distance);
      }
      if (selecting) selection_->Rect()->Select(SelectedIndex(), ds->GetBookmark(), true);
    }
    if (update_lock_ == 0) Update();
    return;
  }
  const bool selecting = Select && CanSelectType(gstRecordBookmarks);
  // With toggle, the anchor record flips its state instead of always becoming selected.
  const bool toggle = GetKeyState(VK_CONTROL) < 0 || !options_eh_.Contains(dghClearSelection);
  const bool multi = options_.Contains(dgMultiSelect);
  const int step = Distance < 0 ? -1 : 1;
  // A gesture goes on only from the record where it stopped: once the
  // record moved otherwise (another grid, a key without Shift, the program),
  // the records between its anchor and the current one were not its own.
  if (select_gesture_ && (!DataSetBookmarkValid(ds, select_last_) ||
                          DataSetCompareBookmarks(ds, ds->GetBookmark(), select_last_) != 0))
    select_gesture_ = false;
  {
    TUpdateLockEh lock(this);
    // With ToEnd the loop runs until MoveBy reports no movement at the dataset's edge.
    for (int n = 0; ToEnd || n < (Distance < 0 ? -Distance : Distance); ++n) {
      bool select_reached = false;
      if (multi) {
        if (!selecting) {
          selection_->Clear();
          select_gesture_ = false;
        } else {
          if (!select_gesture_) {
            select_anchor_ = ds->GetBookmark();
            select_anchor_was_selected_ = selected_rows_->CurrentRowSelected();
            selected_rows_->SetCurrentRowSelected(toggle ? !select_anchor_was_selected_ : true);
            select_gesture_ = true;
          }
          const int c = DataSetCompareBookmarks(ds, ds->GetBookmark(), select_anchor_);
          // c below zero while stepping forward (or above zero while stepping back) means the
          // current record lies on the anchor's far side. The move then brings the record closer
          // to the anchor, so the record being left returns to its state. Example: anchor at 5,
          // current at 7, step -1: record 7 is restored, then the cursor moves to 6.
          if ((step > 0 && c < 0) || (step < 0 && c > 0)) {
            // Back towards the anchor: the record left returns.
            selected_rows_->SetCurrentRowSelected(toggle ? select_anchor_was_selected_ : false);
          } else {
            select_reached = true;
          }
        }
      }
      // MoveBy returns how many records it moved; zero means the edge was reached. Otherwise the
      // record just reached joins the selection.
      if (ds->MoveBy(step) == 0) break;
      if (select_reached) selected_rows_->SetCurrentRowSelected(toggle ? !select_anchor_was_selected_ : true);
    }
    // Remembers where the gesture stopped, so the next call can check that it continues from
    // there.
    if (select_gesture_) select_last_ = ds->GetBookmark();
  }
  if (update_lock_ == 0) Update();
}
