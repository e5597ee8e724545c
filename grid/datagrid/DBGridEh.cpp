// DBGridEh: the grid object: construction, options, locks, the deferred
// layout, the field map and the editing gates.
#include <algorithm>
#include <cmath>

#include "grid/datagrid/DBGridEh.h"
#include "platform/gui/NonClient.h"
#include "grid/datagrid/DBGridEh_Internal.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GDI.h"
#include "platform/rtl/FormStream.h"

// Implements the data-aware grid's core: it maps its option set onto the base grid's options,
// builds and frees its owned parts, handles property setters, and decides when a cell may be
// edited. Most setters store a value and call LayoutChanged. That runs a layout at once only when
// no update or layout lock is held; otherwise it sets layout_pending_, and the outermost EndUpdate
// runs the layout. BeginLayout and EndLayout nest on layout_lock_ and each also holds an update
// lock, so InternalLayout runs only when the outermost EndLayout closes. A drawing bitmap shared
// by all grids is created by the first grid constructed and deleted by the last one that holds a
// reference. The data link calls DataChanged, EditingChanged and DefineFieldMap, and Notification
// drops the grid's references to components being removed.
TGridOptions DBGridOptionsToGridOptions(TDBGridOptions Value, bool RowSizingAllowed) {
  // Normalizing first means dgRowSelect wins: a set holding both dgRowSelect and dgEditing yields
  // goRowSelect without goEditing.
  Value = NormalizeDBGridOptions(Value);
  TGridOptions g;
  // Row sizing comes from the separate flag, not from any DB option.
  if (RowSizingAllowed) g.Include(goRowSizing);
  if (Value.Contains(dgColLines)) g = g + TGridOptions{goFixedVertLine, goVertLine};
  if (Value.Contains(dgRowLines)) g = g + TGridOptions{goFixedHorzLine, goHorzLine};
  // The single dgColumnResize option turns on both column sizing and column moving.
  if (Value.Contains(dgColumnResize)) g = g + TGridOptions{goColSizing, goColMoving};
  if (Value.Contains(dgTabs)) g.Include(goTabs);
  if (Value.Contains(dgRowSelect)) g.Include(goRowSelect);
  if (Value.Contains(dgEditing)) g.Include(goEditing);
  if (Value.Contains(dgAlwaysShowEditor)) g.Include(goAlwaysShowEditor);
  return g;
}

// Row selection and in-cell editing exclude each other: with dgRowSelect set, dgEditing and
// dgAlwaysShowEditor are dropped, and the other options pass unchanged. SetOptions and
// DBGridOptionsToGridOptions both pass their values through here.
TDBGridOptions NormalizeDBGridOptions(TDBGridOptions Value) {
  if (Value.Contains(dgRowSelect)) {
    Value.Exclude(dgEditing);
    Value.Exclude(dgAlwaysShowEditor);
  }
  return Value;
}

// ---------------------------------------------------------------------------
// Data parts of the later units

TColCellParamsEh::TColCellParamsEh() : Font(std::make_unique<TFont>()) {}
TColCellParamsEh::~TColCellParamsEh() = default;

// ---------------------------------------------------------------------------
// Construction

namespace {
// Count of grids holding a reference to the shared drawing bitmap; the constructor creates the
// bitmap when the count goes from 0 to 1, and the destructor deletes it when the count goes from 1
// to 0.
int g_draw_bitmap_refs = 0;
TBitmap* g_draw_bitmap = nullptr;
}  // namespace

int DBGridEhDrawBitmapRefCount() { return g_draw_bitmap_refs; }
TBitmap* DBGridEhDrawBitmap() { return g_draw_bitmap; }

// Joins the default style when one exists, then builds the owned parts. The title and footer fonts
// copy Font() before their change handlers are set, so the copy itself does not call
// TitleFontChanged or FooterFontChanged.
TCustomDBGridEh::TCustomDBGridEh(TComponent* AOwner) : TCustomGrid(AOwner) {
  if (TDBGridEhStyle* s = DBGridEhDefaultStyle()) {
    style_ = s;
    s->AddGrid(this);
  }
  acquire_focus_ = true;
  // Grid column 0 is the indicator, so data column i sits at grid column i + 1; SelectedIndex,
  // DefaultHandler and the column loops subtract this offset.
  indicator_offset_ = 1;
  // Post-increment: only the grid that finds the count at zero creates the bitmap.
  // drawing_bitmap_ref_ records that this grid must give its reference back in the destructor.
  if (g_draw_bitmap_refs++ == 0) g_draw_bitmap = new TBitmap();
  drawing_bitmap_ref_ = true;
  options_ = kDefaultDBGridOptions;
  SetScrollBars(ssHorizontal);
  // Sets the base grid's options directly; a later SetOptions or SetRowSizingAllowed replaces them
  // with the mapping of options_.
  TCustomGrid::SetOptions(
      {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing, goColMoving, goEditing, goTabs});
  // The grid's own; a descendant with columns of its own makes them again
  // in its constructor (RecreateColumnsEh).
  column_def_values_.reset(TCustomDBGridEh::CreateColumnDefValues());
  columns_.reset(TCustomDBGridEh::CreateColumns());
  visible_columns_ = std::make_unique<TColumnsEhList>();
  SetRowCount(2);
  SetColCount(2);
  data_link_ = std::make_unique<TGridDataLinkEh>(this);
  SetColor(clWindow);
  footer_color_ = clWindow;
  SetParentColor(false);
  title_font_ = std::make_unique<TFont>();
  title_font_->Assign(Font());
  title_font_->SetOnChange({this, &TCustomDBGridEh::TitleFontChanged});
  SetDefaultDrawing(true);
  selected_rows_ = std::make_unique<TBookmarkListEh>(this);
  head_tree_ = std::make_unique<THeadTreeNode>("Root", 0, 10);
  v_title_margin_ = 10;
  use_multi_title_ = false;
  row_sizing_allowed_ = false;
  sum_list_ = std::make_unique<TDBGridEhSumList>(this);
  sum_list_->SetSumListChanged({this, &TCustomDBGridEh::SumListChanged});
  sum_list_->SetOnRecalcAll({this, &TCustomDBGridEh::SumListRecalcAll});
  sum_list_->SetOnAfterRecalcAll({this, &TCustomDBGridEh::SumListAfterRecalcAll});
  horz_scroll_bar_.reset(CreateScrollBar(false));
  vert_scroll_bar_.reset(CreateScrollBar(true));
  options_eh_ = kDefaultDBGridEhOptions;
  sort_marked_columns_ = std::make_unique<TColumnsEhList>();
  // -1 means no title cell is pressed.
  pressed_title_col_ = -1;
  selection_ = std::make_unique<TDBGridEhSelection>(this);
  allowed_operations_ = {alopInsertEh, alopUpdateEh, alopDeleteEh, alopAppendEh};
  footer_font_ = std::make_unique<TFont>();
  footer_font_->Assign(Font());
  footer_font_->SetOnChange({this, &TCustomDBGridEh::FooterFontChanged});
  title_padding_ = 4;
  allowed_selections_ = {gstRecordBookmarks, gstRectangle, gstColumns, gstAll};
  cell_params_ = std::make_unique<TColCellParamsEh>();
  st_filter_ = std::make_unique<TSTDBGridEhFilter>(this);
  // Number of rows above the data, from 0 to 2; for example, titles shown with the filter row
  // hidden gives 1.
  title_offset_ = (TitlesVisible() ? 1 : 0) + (IsFilterRowVisible() ? 1 : 0);
  title_image_link_ = std::make_unique<TChangeLink>();
  title_image_link_->SetOnChange({this, &TCustomDBGridEh::TitleImageListChanged});
}

void TCustomDBGridEh::AfterConstruction() { TCustomGrid::AfterConstruction(); }

void TCustomDBGridEh::BeforeDestruction() {
  // Nothing is laid out once the grid is going.
  ++update_lock_;
  TCustomGrid::BeforeDestruction();
}

TCustomDBGridEh::~TCustomDBGridEh() {
  // filter_edit_ is a plain pointer the grid deletes itself; Notification sets it to null if the
  // editor is destroyed first, and deleting null does nothing.
  delete filter_edit_;
  if (style_ != nullptr) style_->RemoveGrid(this);
  style_ = nullptr;
  cell_params_.reset();
  selection_->Clear();
  columns_.reset();
  column_def_values_.reset();
  visible_columns_.reset();
  sort_marked_columns_->Clear();
  data_link_.reset();
  horz_scroll_bar_.reset();
  vert_scroll_bar_.reset();
  title_font_.reset();
  selected_rows_.reset();
  // The link must leave the image list's registrations before title_image_link_ is freed below.
  if (title_images_ != nullptr) title_images_->UnRegisterChanges(title_image_link_.get());
  title_image_link_.reset();
  // Only a grid that took a reference gives it back, and only the last one deletes the shared
  // bitmap.
  if (drawing_bitmap_ref_ && --g_draw_bitmap_refs == 0) {
    delete g_draw_bitmap;
    g_draw_bitmap = nullptr;
  }
  sort_marked_columns_.reset();
  head_tree_.reset();
  sum_list_.reset();
  selection_.reset();
  footer_font_.reset();
  st_filter_.reset();
}

TColumnDefValuesEh* TCustomDBGridEh::CreateColumnDefValues() { return new TDBGridEhColumnDefValuesEh(this); }
TDBGridColumnsEh* TCustomDBGridEh::CreateColumns() {
  return new TDBGridColumnsEh(this, CollectionItemFactory<TDBGridColumnEh>);
}
// The vertical bar has its own class; the horizontal one is the base class built with false.
TDBGridEhScrollBar* TCustomDBGridEh::CreateScrollBar(bool Vertical) {
  if (Vertical) return new TVertDBGridEhScrollBar(this);
  return new TDBGridEhScrollBar(this, false);
}

// ---------------------------------------------------------------------------
// Properties

TDataSource* TCustomDBGridEh::DataSource() const { return data_link_ ? data_link_->DataSource() : nullptr; }

// An unchanged source returns early. FreeNotification makes Notification run when the new source
// is destroyed.
void TCustomDBGridEh::SetDataSource(TDataSource* Value) {
  if (Value == DataSource()) return;
  if (Value != nullptr) Value->FreeNotification(this);
  selection_->Clear();
  // Example: moving from one open dataset to another keeps Active true, so the link reports
  // nothing and the LinkActive call below rebinds the grid.
  const bool was_active = data_link_->Active();
  data_link_->SetDataSource(Value);
  // A change of state reached LinkActive through the link already.
  if (was_active == data_link_->Active()) LinkActive(data_link_->Active());
  // The sum list follows whatever dataset the new source leads to, null included.
  sum_list_->SetDataSet(data_link_->DataSet());
}

void TCustomDBGridEh::SetStyle(TDBGridEhStyle* Value) {
  // Null stands for the default style. AddGrid and RemoveGrid keep the style's grid list in step
  // with style_; only when no style results does the grid lay itself out here.
  if (Value == nullptr) Value = DBGridEhDefaultStyle();
  if (style_ == Value) return;
  if (style_ != nullptr) style_->RemoveGrid(this);
  style_ = Value;
  if (style_ != nullptr) style_->AddGrid(this);
  else LayoutChanged();
  Invalidate();
}

void TCustomDBGridEh::ApplyBaseOptions() {
  // Recomputes the base options from both options_ and row_sizing_allowed_, so either setter can
  // change its part without losing the other.
  TCustomGrid::SetOptions(DBGridOptionsToGridOptions(options_, row_sizing_allowed_));
}

void TCustomDBGridEh::SetOptions(TDBGridOptions Value) {
  // The comparison is made after normalizing, so adding dgEditing while dgRowSelect is set counts
  // as no change.
  Value = NormalizeDBGridOptions(Value);
  if (Value == options_) return;
  constexpr TDBGridOptions kLayout{dgEditing,  dgAlwaysShowEditor, dgTitles,    dgIndicator,
                                   dgColLines, dgRowLines,         dgRowSelect, dgAlwaysShowSelection};
  // Options present in exactly one of the old and new sets. Example: old {dgTitles, dgTabs} and
  // new {dgTitles, dgIndicator} give {dgTabs, dgIndicator}, which meets kLayout in dgIndicator, so
  // a layout runs.
  const TDBGridOptions changed = (options_ - Value) + (Value - options_);
  // Turning dgMultiSelect off drops the selected row bookmarks and the grid selection; turning it
  // on keeps both.
  const bool left_multi = options_.Contains(dgMultiSelect) && !Value.Contains(dgMultiSelect);
  options_ = Value;
  ApplyBaseOptions();
  if (left_multi) {
    selected_rows_->Clear();
    selection_->Clear();
  }
  // Only options in kLayout lay the grid out again; a change in any other option, such as dgTabs,
  // only updates the base options.
  if (!(changed * kLayout).Empty()) {
    LayoutChanged();
    if (EditorMode()) InvalidateEditor();
  }
}

void TCustomDBGridEh::SetOptionsEh(TDBGridEhOptions Value) {
  if (Value == options_eh_) return;
  const bool left_multi_sort = options_eh_.Contains(dghMultiSortMarking) && !Value.Contains(dghMultiSortMarking);
  options_eh_ = Value;
  if (left_multi_sort) {
    // Only the first sort-marked column keeps its marker.
    std::vector<TColumnEh*> rest;
    // Starts at 1 so item 0 keeps its marker; the columns are gathered first so that markers are
    // cleared outside the walk over sort_marked_columns_.
    for (int i = 1; i < sort_marked_columns_->Count(); ++i)
      if (sort_marked_columns_->Items(i) != nullptr) rest.push_back(sort_marked_columns_->Items(i));
    for (TColumnEh* c : rest) c->Title()->SetSortMarker(smNoneEh);
  }
  // Any change to the extra options lays the grid out again.
  LayoutChanged();
}

void TCustomDBGridEh::SetRowSizingAllowed(bool Value) {
  if (row_sizing_allowed_ == Value) return;
  row_sizing_allowed_ = Value;
  ApplyBaseOptions();
}

void TCustomDBGridEh::SetAutoFitColWidths(bool Value) {
  if (auto_fit_col_widths_ == Value) return;
  // Widths before auto-fit are saved when it starts and given back when it ends.
  if (!IsLoading() && !IsDesigning()) {
    // The layout lock makes every column's width change lead to a single layout at EndLayout.
    BeginLayout();
    for (int i = 0; i < columns_->Count(); ++i) {
      TColumnEh* c = columns_->Items(i);
      if (Value) c->SetFittedWidth(c->Width());
      else c->SetWidth(c->FittedWidth());
    }
    // Set inside the lock so that the layout at EndLayout already sees the new mode.
    auto_fit_col_widths_ = Value;
    EndLayout();
  } else {
    // While loading or designing, widths are neither saved nor restored.
    auto_fit_col_widths_ = Value;
  }
  LayoutChanged();
}
void TCustomDBGridEh::SetDrawMemoText(bool Value) {
  if (draw_memo_text_ == Value) return;
  draw_memo_text_ = Value;
  Invalidate();
}
void TCustomDBGridEh::SetFlat(bool Value) {
  if (flat_ == Value) return;
  flat_ = Value;
  // Title padding is 2 pixels in flat mode and 4 otherwise.
  title_padding_ = flat_ ? 2 : 4;
  if (HandleAllocated()) RecreateWnd();
  LayoutChanged();
}
void TCustomDBGridEh::SetFooterColor(TColor Value) {
  // ParentColor is cleared even when the colour does not change, unless the grid is loading.
  if (!IsLoading()) SetParentColor(false);
  if (footer_color_ == Value) return;
  footer_color_ = Value;
  InvalidateFooter();
}
void TCustomDBGridEh::SetFooterRowCount(int Value) {
  // Negative counts are ignored.
  if (Value < 0 || footer_row_count_ == Value) return;
  footer_row_count_ = Value;
  // An active sum list is switched off and on again so it starts over with the new footer row
  // count.
  if (sum_list_->Active()) {
    sum_list_->SetActive(false);
    sum_list_->SetActive(true);
  }
  LayoutChanged();
}
void TCustomDBGridEh::SetFrozenCols(int Value) {
  // Negative values clamp to 0; when the count is already 0 this returns early. Example: -3 with 2
  // frozen columns gives 0 and a layout.
  if (Value < 0 && frozen_cols_ == 0) return;
  Value = std::max(0, Value);
  if (frozen_cols_ == Value) return;
  frozen_cols_ = Value;
  LayoutChanged();
}
void TCustomDBGridEh::SetMinAutoFitWidth(int Value) {
  if (min_auto_fit_width_ == Value) return;
  min_auto_fit_width_ = Value;
  LayoutChanged();
}
void TCustomDBGridEh::SetRowHeight(int Value) {
  // Negative heights clamp to 0.
  Value = std::max(0, Value);
  if (row_height_ == Value) return;
  row_height_ = Value;
  LayoutChanged();
}
void TCustomDBGridEh::SetRowLines(int Value) {
  Value = std::max(0, Value);
  if (row_lines_ == Value) return;
  row_lines_ = Value;
  LayoutChanged();
}
void TCustomDBGridEh::SetTitleHeight(int Value) {
  if (title_height_ == Value) return;
  title_height_ = Value;
  LayoutChanged();
}
void TCustomDBGridEh::SetTitleLines(int Value) {
  if (title_lines_ == Value) return;
  title_lines_ = Value;
  LayoutChanged();
}
void TCustomDBGridEh::SetUseMultiTitle(bool Value) {
  if (use_multi_title_ == Value) return;
  use_multi_title_ = Value;
  LayoutChanged();
}
void TCustomDBGridEh::SetVTitleMargin(int Value) {
  if (v_title_margin_ == Value) return;
  v_title_margin_ = Value;
  LayoutChanged();
}

// Measures Text in Font on the screen DC: selects the font, reads the extent and metrics, then
// puts the previous object back before releasing the DC.
void MeasureFontTextEh(TFont* Font, const String& Text, TSize& Extent, TEXTMETRIC& Metrics) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(Font->Handle()));
  GetTextExtentPoint32(dc, Text, static_cast<int>(Text.size()), &Extent);
  GetTextMetrics(dc, &Metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

// Returns false when nothing changes. Otherwise moves Link's registration from the old list to the
// new one, so only the current list reports changes, and asks Value to notify Notified when it is
// destroyed; a null Value only unregisters.
bool RelinkImageListEh(TCustomImageList*& Field, TCustomImageList* Value, TChangeLink* Link, TComponent* Notified) {
  if (Field == Value) return false;
  if (Field != nullptr) Field->UnRegisterChanges(Link);
  Field = Value;
  if (Value != nullptr) {
    Value->RegisterChanges(Link);
    if (Notified != nullptr) Value->FreeNotification(Notified);
  }
  return true;
}

void TCustomDBGridEh::SetTitleImages(TCustomImageList* Value) {
  if (RelinkImageListEh(title_images_, Value, title_image_link_.get(), this)) LayoutChanged();
}

void TCustomDBGridEh::TitleFontChanged(TObject*) {
  // Unless in_parent_font_ is set or the grid is loading, a title font change clears ParentFont. A
  // layout follows only when titles are shown.
  if (!in_parent_font_ && !IsLoading()) SetParentFont(false);
  if (options_.Contains(dgTitles)) LayoutChanged();
}
void TCustomDBGridEh::FooterFontChanged(TObject*) {
  // With footer rows present the grid is laid out again; with none, the footer area is only
  // invalidated.
  if (!footer_font_internal_ && !IsLoading()) SetParentFont(false);
  if (footer_row_count_ > 0) LayoutChanged();
  else InvalidateFooter();
}
void TCustomDBGridEh::TitleImageListChanged(TObject*) { LayoutChanged(); }
void TCustomDBGridEh::SumListChanged(TObject*) { InvalidateFooter(); }
void TCustomDBGridEh::SumListRecalcAll(TObject*) {
  // Passes the sum list's event on to the handler set on the grid, when there is one.
  if (on_sum_list_recalc_all_) on_sum_list_recalc_all_(this);
}
void TCustomDBGridEh::SumListAfterRecalcAll(TObject*) {
  if (on_sum_list_after_recalc_all_) on_sum_list_after_recalc_all_(this);
}

void TCustomDBGridEh::InvalidateFooter() {
  if (!HandleAllocated()) return;
  // Footer rows are the last footer_row_count_ rows. Example: RowCount 10 with 2 footer rows
  // invalidates rows 9 and 8; the index test stops before row -1 when footer rows outnumber rows.
  for (int i = 0; i < footer_row_count_ && RowCount() - 1 - i >= 0; ++i) InvalidateRow(RowCount() - 1 - i);
}

// With indicator_offset_ at 1, grid column 3 is data column 2, and the indicator gives -1.
int TCustomDBGridEh::SelectedIndex() const { return Col() - indicator_offset_; }

void TCustomDBGridEh::SetSelectedIndex(int Value) { MoveCol(Value + indicator_offset_, 0, false); }

TColumnEh* TCustomDBGridEh::SelectedColumn() const {
  const int i = SelectedIndex();
  // Null when the cursor is on the indicator or past the last column.
  return i >= 0 && i < columns_->Count() ? columns_->Items(i) : nullptr;
}

TField* TCustomDBGridEh::SelectedField() const {
  TColumnEh* c = SelectedColumn();
  return c != nullptr ? c->Field() : nullptr;
}

// Selects the first column bound to Value; a null Value or no match leaves the selection as it is.
void TCustomDBGridEh::SetSelectedField(TField* Value) {
  if (Value == nullptr) return;
  for (int i = 0; i < columns_->Count(); ++i)
    if (columns_->Items(i)->Field() == Value) {
      SetSelectedIndex(i);
      return;
    }
}

int TCustomDBGridEh::FieldCount() const { return data_link_->FieldCount(); }

// ---------------------------------------------------------------------------
// Locks and the deferred layout

void TCustomDBGridEh::BeginUpdate() { ++update_lock_; }

// Extra calls at zero are ignored. Only the outermost call, when the grid is not being destroyed,
// replays what was held back while locked: a pending layout, a pending resize and a repaint.
void TCustomDBGridEh::EndUpdate() {
  if (update_lock_ == 0) return;
  if (--update_lock_ == 0 && !IsDestroying()) {
    if (layout_pending_) LayoutChanged();
    if (pending_size_) UpdateAfterResize();
    if (locked_paint_) Invalidate();
    locked_paint_ = false;
  }
}

// Fails while any update or layout lock is held; callers then leave the layout to the outermost
// unlock, as LayoutChanged does through layout_pending_.
bool TCustomDBGridEh::AcquireLayoutLock() {
  if (update_lock_ != 0 || layout_lock_ != 0) return false;
  BeginLayout();
  return true;
}

void TCustomDBGridEh::BeginLayout() {
  // Each BeginLayout also takes an update lock; only the first one starts the columns' update.
  BeginUpdate();
  if (layout_lock_ == 0) columns_->BeginUpdate();
  ++layout_lock_;
}

void TCustomDBGridEh::EndLayout() {
  // Only the closing call of the outermost layout runs InternalLayout; inner calls only drop
  // counts. On a throw, the columns' update, the layout lock and the update lock are released
  // before rethrowing, and layout_pending_ is left as it was.
  if (layout_lock_ == 0) return;
  if (layout_lock_ == 1) {
    // Changes the layout itself makes (the columns' closing update among
    // them) ask for no further layout.
    try {
      InternalLayout();
    } catch (...) {
      columns_->EndUpdate();
      in_layout_ = false;
      --layout_lock_;
      EndUpdate();
      throw;
    }
    columns_->EndUpdate();
    in_layout_ = false;
    layout_pending_ = false;
  }
  // The update lock is released after the layout lock, so EndUpdate's replay sees layout_lock_ at
  // zero and layout_pending_ already cleared.
  --layout_lock_;
  EndUpdate();
}

void TCustomDBGridEh::CancelLayout() {
  // Releases the locks like EndLayout but never runs InternalLayout; a layout already marked
  // pending still runs at the outermost EndUpdate.
  if (layout_lock_ == 0) return;
  if (layout_lock_ == 1) columns_->EndUpdate();
  --layout_lock_;
  EndUpdate();
}

void TCustomDBGridEh::LayoutChanged() {
  if (in_layout_) return;  // the running layout covers it
  // Example: with BeginUpdate held, three setters in a row only set the flag, and a single layout
  // runs at EndUpdate.
  if (AcquireLayoutLock()) {
    EndLayout();
  } else if (!IsDestroying()) {
    // The outermost EndUpdate lays out.
    layout_pending_ = true;
  }
}

void TCustomDBGridEh::DeferLayout() {
  // Posts at most one WM_DEFERLAYOUTEH: PeekMessage with PM_NOREMOVE finds one already queued and
  // skips the post, so many calls lead to one later layout.
  if (!HandleAllocated()) return;
  TMsg msg;
  if (!PeekMessage(msg, Handle(), WM_DEFERLAYOUTEH, WM_DEFERLAYOUTEH, PM_NOREMOVE))
    PostMessage(Handle(), WM_DEFERLAYOUTEH, 0, 0);
}

void TCustomDBGridEh::WMDeferLayout(TMessage&) {
  if (AcquireLayoutLock()) EndLayout();
  else layout_pending_ = true;  // a held lock leaves it to the outermost EndUpdate
}

void TCustomDBGridEh::RemoveDeferLayoutMessage() {
  if (HandleAllocated()) KillMessage(Handle(), WM_DEFERLAYOUTEH);
}

void TCustomDBGridEh::Dispatch(TMessage& Message) {
  // The grid's own messages are handled before mouse dispatch, key dispatch and the base grid.
  if (Message.Msg == WM_DEFERLAYOUTEH) {
    WMDeferLayout(Message);
    return;
  }
  if (Message.Msg == WM_RECALCSUMSEH) {
    // Records read again: the sum list counts them, the dataset at rest.
    TDataSet* ds = data_link_->DataSet();
    // Only a recalculation the sum list has marked as pending runs, and only with the dataset in
    // dsBrowse.
    if (sum_list_->Active() && sum_list_->RecalcPending() && ds != nullptr && ds->State() == dsBrowse)
      sum_list_->RecalcKeepingPlace();
    return;
  }
  if (MouseDispatch(Message)) return;
  if (KeysDispatch(Message)) return;
  TCustomGrid::Dispatch(Message);
}

// After base handling, a right-button release over a data column's cell, title rows included and
// the indicator excluded, shows that column's popup menu at the click when the menu has AutoPopup,
// and marks the message handled.
void TCustomDBGridEh::DefaultHandler(TMessage& Message) {
  TCustomGrid::DefaultHandler(Message);
  if (Message.Msg != WM_RBUTTONUP) return;
  const int x = GET_X_LPARAM(Message.LParam), y = GET_Y_LPARAM(Message.LParam);
  const TGridCoord cell = MouseCoord(x, y);
  if (cell.X < indicator_offset_ || cell.Y < 0) return;
  // Example: a click in grid column 3 with offset 1 picks column item 2.
  const int dc = cell.X - indicator_offset_;
  if (dc >= columns_->Count()) return;
  TPopupMenu* menu = columns_->Items(dc)->PopupMenu();
  if (menu == nullptr || !menu->AutoPopup()) return;
  CancelMode();
  menu->SetPopupComponent(this);
  const TPoint p = ClientToScreen(TPoint{x, y});
  menu->Popup(p.X, p.Y);
  Message.Result = 1;
}

void TCustomDBGridEh::Resize() {
  TCustomGrid::Resize();
  // Under an update lock, the resize work waits in pending_size_ for EndUpdate.
  if (update_lock_ > 0) pending_size_ = true;
  else UpdateAfterResize();
  // The external bar's range follows the visible columns.
  UpdateHorzScrollBar();
}

void TCustomDBGridEh::UpdateAfterResize() {
  pending_size_ = false;
  // Auto-fit at run time takes a full layout and an editor repaint; otherwise updating the row
  // count and the scroll bar is enough.
  if (auto_fit_col_widths_ && !IsDesigning()) {
    LayoutChanged();
    InvalidateEditor();
  } else {
    UpdateRowCount();
    UpdateScrollBar();
  }
}

void TCustomDBGridEh::InitWidget() {
  // Base initialization runs under an update lock, so its layout requests collect into one at
  // EndUpdate.
  BeginUpdate();
  TCustomGrid::InitWidget();
  EndUpdate();
  if (FlatBorderWidth() > 0) RecalcNonClient(this);
  edit_button_width_ = flat_ ? DefaultEditButtonWidth() : GetSystemMetrics(SM_CXVSCROLL);
  // The button height is ScaleWidthByHalf of the width only when a row is taller than 1.5 button
  // widths. Example: width 17 rounds to 26, so a row height of 30 uses the scaled value and a row
  // height of 20 uses the row height.
  if (DefaultRowHeight() > std::lround(edit_button_width_ * 1.5))
    edit_button_height_ = ScaleWidthByHalf(edit_button_width_, flat_);
  else
    edit_button_height_ = DefaultRowHeight();
  if (!auto_fit_col_widths_) {
    UpdateRowCount();
    UpdateActive();
  } else {
    LayoutChanged();
  }
  UpdateScrollBar();
}

void TCustomDBGridEh::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomGrid::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (sum_list_ && AComponent == sum_list_->DataSet()) sum_list_->SetDataSet(nullptr);
  // If the link was active, SetDataSource(nullptr) reported the change itself; otherwise
  // LinkActive(false) is called here. The return skips the remaining checks.
  if (data_link_ && AComponent == DataSource()) {
    const bool was_active = data_link_->Active();
    data_link_->SetDataSource(nullptr);
    if (!was_active && !IsDestroying()) LinkActive(false);
    return;
  }
  for (TDBGridEhScrollBar* bar : {horz_scroll_bar_.get(), vert_scroll_bar_.get()})
    if (bar != nullptr && AComponent == bar->ExtScrollBar()) bar->SetExtScrollBar(nullptr);
  if (AComponent == filter_edit_) filter_edit_ = nullptr;
  if (AComponent == tool_tips_window_) tool_tips_window_ = nullptr;
  if (AComponent == title_images_) {
    title_images_ = nullptr;
    LayoutChanged();
  }
  if (!columns_) return;
  // Columns bound to the removed component lose their field; a layout follows only if some did and
  // the link is still active.
  bool fields_gone = false;
  for (int i = 0; i < columns_->Count(); ++i) {
    TColumnEh* c = columns_->Items(i);
    if (c->field_ == AComponent) {
      c->field_ = nullptr;
      fields_gone = true;
    }
    if (c->popup_menu_ == AComponent) c->popup_menu_ = nullptr;
    if (c->image_list_ == AComponent) c->image_list_ = nullptr;
    if (c->drop_down_box_->ListSource() == AComponent) c->drop_down_box_->SetListSource(nullptr);
  }
  if (fields_gone && data_link_ && data_link_->Active() && !IsDestroying()) LayoutChanged();
}

// ---------------------------------------------------------------------------
// The data link's calls

void TCustomDBGridEh::DataChanged() {
  // in_data_changed_ blocks reentry from calls made inside; it is cleared on normal and
  // exceptional exit alike.
  if (!HandleAllocated() || in_data_changed_) return;
  in_data_changed_ = true;
  try {
    if (IsDesigning() && sum_list_->Active()) sum_list_->RecalcAll();
    // A filter set on the dataset (re-read without a scroll) is counted now,
    // not at the next scroll; with a record in edit, at rest.
    else if (sum_list_->Active() && sum_list_->FilterChanged()) sum_list_->RecalcAtRest();
    UpdateRowCount();
    const bool was_visible = vert_scroll_bar_->Visible();
    UpdateScrollBar();
    // When the vertical bar shows or hides under run-time auto-fit, a layout is queued through
    // DeferLayout instead of being run inside this call.
    if (was_visible != vert_scroll_bar_->Visible() && auto_fit_col_widths_ && !IsDesigning()) DeferLayout();
    UpdateActive();
    InvalidateEditor();
    // Re-read values show in an editor with nothing typed (a cancel drops
    // the typed text before its re-read).
    if (!data_link_->IsModified()) ShowRecordInEditor();
    Invalidate();
  } catch (...) {
    in_data_changed_ = false;
    throw;
  }
  in_data_changed_ = false;
}

void TCustomDBGridEh::EditingChanged() {
  // Repaints only the indicator cell, column 0, of the current row.
  if (options_.Contains(dgIndicator) && HandleAllocated()) InvalidateCell(0, Row());
}

void TCustomDBGridEh::DefineFieldMap() {
  TDataSet* ds = data_link_->DataSet();
  if (ds == nullptr) return;
  // Customized columns are mapped by their field names in column order, with a sparse map
  // requested; otherwise each visible dataset field is mapped in dataset order.
  if (columns_->State() == csCustomized) {
    data_link_->SetSparseMap(true);
    for (int i = 0; i < columns_->Count(); ++i) data_link_->AddMapping(columns_->Items(i)->FieldName());
  } else {
    data_link_->SetSparseMap(false);
    for (int i = 0; i < ds->Fields()->Count(); ++i) {
      TField* f = ds->Fields()->Fields(i);
      if (f->Visible()) data_link_->AddMapping(f->FieldName());
    }
  }
}

void TCustomDBGridEh::GetDatasetFieldList(TList* List) {
  TDataSet* ds = data_link_->DataSet();
  if (ds == nullptr) return;
  // Appends every dataset field, visible or not.
  for (int i = 0; i < ds->Fields()->Count(); ++i) List->Add(ds->Fields()->Fields(i));
}

// ---------------------------------------------------------------------------
// Focus, highlight and cells

bool TCustomDBGridEh::AcquireFocus() {
  // Starts true, so when no focus attempt is made the result stays true; after an attempt, success
  // means the grid or its inplace editor is focused. With an MDI form active, a second SetFocus is
  // tried.
  bool result = true;
  auto focused = [this] { return Focused() || (InplaceEditor() != nullptr && InplaceEditor()->Focused()); };
  if (acquire_focus_ && CanFocus() && !IsDesigning()) {
    SetFocus();
    result = focused();
  }
  if (!result && Screen != nullptr && Screen->ActiveForm() != nullptr &&
      Screen->ActiveForm()->FormStyle() == fsMDIForm) {
    SetFocus();
    result = focused();
  }
  // The user typing in the filter row keeps the focus there.
  if (!result && filter_edit_ != nullptr && filter_edit_->Focused()) result = true;
  return result;
}

bool TCustomDBGridEh::IsRowSelectFocused() {
  return !IsDesigning() && options_.Contains(dgRowSelect) && DefaultDrawing() && Focused();
}

// While the filter row is being edited, the cell editor is not kept showing.
bool TCustomDBGridEh::IsAlwaysShowEditor() { return options_.Contains(dgAlwaysShowEditor) && !filter_editing_; }

bool TCustomDBGridEh::IsGridOrEditorFocused() {
  return Focused() || (InplaceEditor() != nullptr && InplaceEditor()->Focused());
}

// Opening the cell editor leaves the filter row: its editor closes with its
// text stored (a text that does not parse is reported once the cell editor
// is open).
void TCustomDBGridEh::ShowEditor() {
  std::exception_ptr error;
  // LeaveFilterRow hands its error back instead of throwing, so it is rethrown only after the base
  // ShowEditor has run.
  if (filter_editing_) error = LeaveFilterRow();
  TCustomGrid::ShowEditor();
  if (error) std::rethrow_exception(error);
}

// ---------------------------------------------------------------------------
// Editing gates

bool TCustomDBGridEh::CanEditShow() {
  bool result = false;
  // Never while a layout lock is held. Key image-list and checkbox columns never show the editor;
  // an incremental search blocks it too, as does a selection when dghClearSelection is set and
  // column selection is allowed.
  if (layout_lock_ == 0 && TCustomGrid::CanEditShow()) {
    TColumnEh* c = SelectedColumn();
    if (c != nullptr) {
      const TColumnCellKindEh kind = c->GetColumnType();
      result = kind != cckKeyImageList && kind != cckCheckBoxes &&
               (selection_->SelectionType() == gstNon || !options_eh_.Contains(dghClearSelection) ||
                !allowed_selections_.Contains(gstColumns)) &&
               !inc_searching_;
    }
  }
  // A refusal also hides an open editor.
  if (!result && EditorMode()) HideEditor();
  return result;
}

bool TCustomDBGridEh::CanEditAcceptKey(WideChar Key) {
  TColumnEh* c = SelectedColumn();
  // Read-only state is refreshed first. With a bound field on an active link, a column with a key
  // list accepts any key, and otherwise the field decides through IsValidChar; with no field, any
  // key passes when a writable editor exists.
  if (TDBGridInplaceEdit* e = DBInplaceEditor()) e->RecheckReadOnly();
  const bool editor_ok = InplaceEditor() == nullptr || !InplaceEditor()->ReadOnly();
  if (c != nullptr && data_link_->Active() && c->Field() != nullptr) {
    if (!editor_ok) return false;
    if (c->KeyList()->Count() > 0) return true;
    return c->Field()->IsValidChar(Key);
  }
  return InplaceEditor() != nullptr && !InplaceEditor()->ReadOnly();
}

bool TCustomDBGridEh::CanEditModify() {
  TColumnEh* c = SelectedColumn();
  if (c != nullptr && c->GetColumnType() == cckCheckBoxes) return false;
  if (inc_searching_) return false;
  if (TDBGridInplaceEdit* e = DBInplaceEditor()) e->RecheckReadOnly();
  if (InplaceEditor() != nullptr && InplaceEditor()->ReadOnly()) return false;
  // The checks run from the cheapest to the one with side effects: only after the grid, link,
  // column and field allow a change does the link put the dataset into edit, so a true result
  // leaves the record in edit.
  if (read_only_ || !data_link_->Active() || data_link_->ReadOnly() || c == nullptr || c->ReadOnly()) return false;
  TField* f = c->Field();
  if (f == nullptr || !c->FieldCanModify()) return false;
  // Blob fields are refused except memo fields while memo text is drawn; an ftMemo field with
  // draw_memo_text_ false is refused.
  if (ftBlobTypes.Contains(f->DataType()) && !(f->DataType() == ftMemo && draw_memo_text_)) return false;
  data_link_->Edit();
  return data_link_->Editing();
}

// ---------------------------------------------------------------------------
// Column widths and moves

void TCustomDBGridEh::ColWidthsChanged() {
  // The filter's update brackets the whole call and is released on a throw as well.
  st_filter_->BeginUpdate();
  // Widths are copied back to the columns only with an active link or customized columns, and only
  // when no lock is held; otherwise just the base handling runs.
  if ((data_link_->Active() || columns_->State() == csCustomized) && AcquireLayoutLock()) {
    try {
      TCustomGrid::ColWidthsChanged();
      for (int i = 0; i < columns_->Count(); ++i) {
        TColumnEh* c = columns_->Items(i);
        const int raw = i + indicator_offset_;
        if (raw >= ColCount()) break;
        const int w = ColWidths(raw);
        // The first pass clamps grid widths to each column's limits, where a limit of 0 means
        // none.
        if (c->MinWidth() > 0 && w >= 0 && c->MinWidth() > w) SetColWidths(raw, c->MinWidth());
        if (c->MaxWidth() > 0 && c->MaxWidth() < w) SetColWidths(raw, c->MaxWidth());
      }
      for (int i = 0; i < columns_->Count(); ++i) {
        TColumnEh* c = columns_->Items(i);
        const int raw = i + indicator_offset_;
        if (!c->Visible() || raw >= ColCount()) continue;
        const int gw = ColWidths(raw);
        // Without run-time auto-fit, every visible column takes its grid width.
        if (!auto_fit_col_widths_ || IsDesigning()) {
          c->SetWidth(gw);
        } else if (c->Width() != gw) {
          if (!options_eh_.Contains(dghResizeWholeRightPart)) {
            const int vi = visible_columns_->IndexOf(c);
            if (!c->AutoFitColWidth()) {
              c->SetWidth(gw);
            } else {
              // Example: a column grows from 100 to 120, so the next visible column shrinks by 20,
              // never below 0.
              const int change = gw - c->Width();
              c->SetWidth(gw);
              if (vi >= 0 && vi + 1 < visible_columns_->Count()) {
                TColumnEh* next = visible_columns_->Items(vi + 1);
                next->SetWidth(std::max(0, next->Width() - change));
              }
            }
          } else {
            // Spreads the change over the auto-fit columns to the right in proportion to their
            // widths. Example: change 30 with widths 100 and 200 (sum 300) gives a new sum of 270,
            // so MulDiv yields 90 and 180; each stays at least 1.
            const int change = gw - c->Width();
            c->SetWidth(gw);
            int sum = 0;
            const int vi = visible_columns_->IndexOf(c);
            for (int k = vi + 1; vi >= 0 && k < visible_columns_->Count(); ++k)
              if (visible_columns_->Items(k)->AutoFitColWidth()) sum += visible_columns_->Items(k)->Width();
            for (int k = vi + 1; vi >= 0 && sum > 0 && k < visible_columns_->Count(); ++k) {
              TColumnEh* r = visible_columns_->Items(k);
              if (r->AutoFitColWidth()) r->SetWidth(std::max(1, MulDiv(sum - change, r->Width(), sum)));
            }
          }
          break;
        }
      }
    } catch (...) {
      EndLayout();
      st_filter_->EndUpdate();
      throw;
    }
    EndLayout();
  } else {
    TCustomGrid::ColWidthsChanged();
  }
  InvalidateEditor();
  if (on_col_widths_changed_) on_col_widths_changed_(this);
  UpdateHorzScrollBar();
  st_filter_->EndUpdate();
  // A running layout places the filter-row editor when it is done (its
  // cells are not all in place yet).
  if (!in_layout_) PlaceFilterEditor();
}

void TCustomDBGridEh::ColumnMoved(int FromIndex, int ToIndex) {
  // Grid indices include the indicator, so moving grid column 2 to 4 moves item 1 to 3. An
  // out-of-range move leaves the collection alone, but base handling, filter editor placement and
  // the user event still run.
  const int from = FromIndex - indicator_offset_, to = ToIndex - indicator_offset_;
  if (from >= 0 && from < columns_->Count() && to >= 0 && to < columns_->Count()) {
    BeginLayout();
    columns_->Items(from)->SetIndex(to);
    EndLayout();
  }
  TCustomGrid::ColumnMoved(FromIndex, ToIndex);
  PlaceFilterEditor();
  if (on_column_moved_) on_column_moved_(this, FromIndex, ToIndex);
}

// ---------------------------------------------------------------------------
// Event raisers

void TCustomDBGridEh::CellClick(TColumnEh* Column) {
  if (on_cell_click_) on_cell_click_(Column);
}
void TCustomDBGridEh::ColEnter() {
  if (on_col_enter_) on_col_enter_(this);
}
void TCustomDBGridEh::ColExit() {
  if (on_col_exit_) on_col_exit_(this);
}
void TCustomDBGridEh::SortMarkingChanged() {
  // With no handler set, sorting falls back to DefaultApplySorting.
  if (on_sort_marking_changed_) on_sort_marking_changed_(this);
  else DefaultApplySorting();
}
void TCustomDBGridEh::TitleClick(TColumnEh* Column) {
  if (on_title_click_) on_title_click_(Column);
}
void TCustomDBGridEh::EditButtonClick() {
  if (on_edit_button_click_) on_edit_button_click_(this);
}

// ---------------------------------------------------------------------------
// IInplaceEditHolderEh (the filter-row editor is a later unit)

bool TCustomDBGridEh::InplaceEditCanModify(TControl*) { return true; }
// The last press in screen coordinates and its time; the time is given out
// once, so that one press pairs with one later press at most.
void TCustomDBGridEh::GetMouseDownInfo(TPoint& Pos, int32_t& Time) {
  // Without a window handle, the point is returned in client coordinates.
  Pos = HandleAllocated() ? ClientToScreen(down_point_) : down_point_;
  Time = down_time_;
  down_time_ = 0;
}
void TCustomDBGridEh::InplaceEditWndProc(TControl*, TMessage&) {}
void TCustomDBGridEh::InplaceEditKeyPress(TControl*, WideChar&) {}
void TCustomDBGridEh::InplaceEditKeyUp(TControl*, Word&, TShiftState) {}

// ---------------------------------------------------------------------------
// The "Columns" defined property

void TCustomDBGridEh::ReadColumns(TReader& Reader) {
  // Existing columns are cleared first, so streamed columns replace them rather than adding to
  // them.
  columns_->Clear();
  Reader.ReadCollection(columns_.get());
}

void TCustomDBGridEh::WriteColumns(TWriter& Writer) { Writer.WriteCollection(columns_.get()); }

// Columns are written to the stream only when customized.
bool TCustomDBGridEh::StoreColumns() const { return columns_->State() == csCustomized; }
