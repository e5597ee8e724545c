// DBGridEh: the grid's data link, the style object, the unit's routines, its
// images and its initialization.
#include <algorithm>
#include <cmath>

#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBLookupGridsEh.h"
#include "grid/datagrid/DbUtilsEh.h"
#include "grid/toolkit/CalculatorEh.h"
#include "grid/toolkit/DBSumLst.h"
#include "grid/toolkit/PropFilerEh.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GDI.h"
#include "platform/os/Resources.h"
#include "platform/rtl/FormStream.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

// ---------------------------------------------------------------------------
// TGridDataLinkEh

TGridDataLinkEh::TGridDataLinkEh(TCustomDBGridEh* AGrid) : grid_(AGrid) { SetVisualControl(true); }

// Frees the field map through ClearMapping, so a destroyed link holds no storage for it.
TGridDataLinkEh::~TGridDataLinkEh() { ClearMapping(); }

// Appends one entry per grid column: the field's index in the dataset's Fields list, or -1 when no
// field stands behind the column. With sparse_map_ set, a missing field or a missing dataset
// yields -1; without it, FieldByName is used and a missing dataset throws. Always returns true; a
// failure leaves the map unchanged.
bool TGridDataLinkEh::AddMapping(const String& FieldName) {
  // kMaxMapSize bounds the map; field_count_ never exceeds it, so the storage growth below can be
  // clamped to it.
  if (field_count_ >= kMaxMapSize) throw EInvalidGridOperation("Grid requested to display more than 256 columns");
  TDataSet* ds = DataSet();
  TField* field = nullptr;
  if (ds != nullptr) field = sparse_map_ ? ds->FindField(FieldName) : ds->FieldByName(FieldName);
  else if (!sparse_map_) throw EInvalidGridOperation("Field '" + FieldName + "' not found");
  // Storage grows only when full. Starting from zero it goes to 8, then doubles (8, 16, 32, ...),
  // each step clamped to kMaxMapSize. map_capacity_ and field_map_.size() stay equal.
  if (field_count_ == map_capacity_) {
    int64_t cap = map_capacity_ == 0 ? 8 : static_cast<int64_t>(map_capacity_) * 2;
    if (cap < field_count_) cap = field_count_ + 1;
    cap = std::min<int64_t>(cap, kMaxMapSize);
    field_map_.resize(static_cast<size_t>(cap));
    map_capacity_ = static_cast<int>(cap);
  }
  if (field != nullptr) {
    // The index is kept rather than the pointer; Fields() re-checks it against the dataset's
    // current field count before use.
    field_map_[static_cast<size_t>(field_count_)] = field->Index();
    // Asks the field to notify the grid when it is freed, so the grid can drop references to it.
    if (grid_ != nullptr) field->FreeNotification(grid_);
  } else {
    field_map_[static_cast<size_t>(field_count_)] = -1;
  }
  ++field_count_;
  return true;
}

// Empties the map and releases its storage. Resetting map_capacity_ to zero makes the next
// AddMapping allocate 8 entries again.
void TGridDataLinkEh::ClearMapping() {
  field_map_.clear();
  field_map_.shrink_to_fit();
  map_capacity_ = 0;
  field_count_ = 0;
}

// Maps a grid column to its field. It returns nullptr for an out-of-range column, for a -1 entry,
// with no dataset, or when a stored index is no longer below the dataset's field count.
TField* TGridDataLinkEh::Fields(int I) const {
  if (I < 0 || I >= field_count_) return nullptr;
  const int entry = field_map_[static_cast<size_t>(I)];
  TDataSet* ds = DataSet();
  if (entry < 0 || ds == nullptr || entry >= ds->Fields()->Count()) return nullptr;
  return ds->Fields()->Fields(entry);
}

// True when the grid shows the dataset's default fields. No dataset counts as true. With sparse
// mapping, any column left at -1 makes the answer false, even if the dataset itself uses default
// fields.
bool TGridDataLinkEh::DefaultFields() const {
  TDataSet* ds = DataSet();
  if (ds == nullptr) return true;
  if (!ds->DefaultFields()) return false;
  if (sparse_map_)
    for (int i = 0; i < field_count_; ++i)
      if (field_map_[static_cast<size_t>(i)] < 0) return false;
  return true;
}

// With typed text pending, RecordChanged(nullptr) drops it (a null field is never kept) and has
// the grid re-read the cell. Without pending text, the dataset's edit is cancelled instead.
void TGridDataLinkEh::Reset() {
  if (modified_) RecordChanged(nullptr);
  else if (DataSet() != nullptr) DataSet()->Cancel();
}

// Opening or closing the dataset tells the grid the new state and discards any text typed for the
// old one.
void TGridDataLinkEh::ActiveChanged() {
  if (grid_ != nullptr) grid_->LinkActive(Active());
  modified_ = false;
}

void TGridDataLinkEh::DataSetChanged() {
  // Captured before the grid is told, because modified_ is cleared right after and the final step
  // needs the earlier value.
  const bool typed = modified_;
  if (grid_ != nullptr) {
    // The selection hears of the change before the grid redraws, so DataChanged does not paint
    // rows from stale selection bookmarks.
    if (TDBGridEhSelection* selection = grid_->Selection()) selection->DataSetChanged();
    grid_->DataChanged();
  }
  modified_ = false;
  // A typed text the change dropped (a cancelled insert, a deleted record)
  // is no longer shown as the cell's text.
  if (typed && grid_ != nullptr) grid_->RecordChanged(nullptr);
}

void TGridDataLinkEh::DataEvent(TDataEvent Event, NativeInt Info) {
  // The base handling runs first and dispatches to this link's own handlers; only after those does
  // the selection drop its records.
  TDataLink::DataEvent(Event, Info);
  // Closed while its controls are disabled (a reopen, a full refresh): the
  // bookmarks of the former cursor would name other records.
  if (Event == deDisabledStateChange && Info == 0 && grid_ != nullptr && grid_->Selection() != nullptr)
    grid_->Selection()->RecordsGone();
}

// Forwards the number of records the dataset moved, so the grid can shift its rows rather than
// repaint them all.
void TGridDataLinkEh::DataSetScrolled(int Distance) {
  if (grid_ != nullptr) grid_->Scroll(Distance);
}

void TGridDataLinkEh::EditingChanged() {
  // The edit ended without a post (a post writes the cell's text first): a
  // cancel, a delete, cached updates cancelled. The text typed for the
  // record goes with it, before the re-read that follows could write it
  // into a record no longer edited.
  if (!Editing()) modified_ = false;
  if (grid_ != nullptr) grid_->EditingChanged();
}

// Lets the dataset focus a field shown in the grid. Setting *FieldRef to nullptr tells the caller
// the request was handled. That happens only when the grid both selected that field and gained
// focus. If the field has no column, the selection stays elsewhere and the reference is left for
// another control.
void TGridDataLinkEh::FocusControl(TFieldRef FieldRef) {
  if (grid_ == nullptr || FieldRef == nullptr || *FieldRef == nullptr) return;
  TField* field = *FieldRef;
  grid_->SetSelectedField(field);
  if (grid_->SelectedField() == field && grid_->AcquireFocus()) {
    *FieldRef = nullptr;
    grid_->ShowEditor();
  }
}

void TGridDataLinkEh::LayoutChanged() {
  // Without a grid there is nothing to relayout, and only the base class is notified.
  if (grid_ == nullptr) return TDataLink::LayoutChanged();
  if (TDBGridEhSelection* selection = grid_->Selection()) selection->DataSetChanged();
  // LayoutFromDataSet is forced on while the grid rebuilds its layout from this link. The saved
  // value is restored on both the normal and the exception path, so a failing LayoutChanged cannot
  // leave the flag stuck on.
  const bool saved = grid_->LayoutFromDataSet();
  grid_->SetLayoutFromDataSet(true);
  try {
    grid_->LayoutChanged();
  } catch (...) {
    grid_->SetLayoutFromDataSet(saved);
    throw;
  }
  grid_->SetLayoutFromDataSet(saved);
  TDataLink::LayoutChanged();
}

void TGridDataLinkEh::RecordChanged(TField* Field) {
  // A text typed into the cell stays to be written when another field of
  // the record changes.
  const bool keep = modified_ && grid_ != nullptr && Field != nullptr && !grid_->IsEditedField(Field);
  // A text not kept is gone before the grid reads the cell again: the
  // editor takes the field's text, not the typed one.
  if (!keep) modified_ = false;
  if (grid_ != nullptr) grid_->RecordChanged(Field);
}

// in_update_data_ stops re-entry: grid_->UpdateData may write the field, and that can call
// UpdateData on the link again. The flag is cleared on the exception path too. If the grid throws,
// modified_ stays set, so the typed text survives for another attempt.
void TGridDataLinkEh::UpdateData() {
  if (in_update_data_) return;
  in_update_data_ = true;
  try {
    if (modified_ && grid_ != nullptr) grid_->UpdateData();
    modified_ = false;
  } catch (...) {
    in_update_data_ = false;
    throw;
  }
  in_update_data_ = false;
}

// ---------------------------------------------------------------------------
// TDBGridEhStyle

namespace {
// The style shared by grids without one of their own. InitDBGridEh creates it and FinalDBGridEh
// deletes it; it is null before the first init and after the last final.
TDBGridEhStyle* g_default_style = nullptr;
}  // namespace

TDBGridEhStyle* DBGridEhDefaultStyle() { return g_default_style; }

// Creates a hidden window so WndProc receives system colour changes. The colour depth is read once
// here and again on each such change.
TDBGridEhStyle::TDBGridEhStyle() {
  handle_ = AllocateHWnd({this, &TDBGridEhStyle::WndProc});
  ReadNumColors();
}

TDBGridEhStyle::~TDBGridEhStyle() {
  // The window goes first, so no message reaches a half-destroyed style. Each grid is then
  // detached from the back of the list. Removing it before DetachStyle runs means the loop never
  // meets the same grid twice, whatever DetachStyle does to the list.
  DeallocateHWnd(handle_);
  if (g_default_style == this) g_default_style = nullptr;
  while (!grids_.empty()) {
    TCustomDBGridEh* g = grids_.back();
    grids_.pop_back();
    g->DetachStyle(this);
  }
}

// A grid is listed at most once; adding it again does nothing.
void TDBGridEhStyle::AddGrid(TCustomDBGridEh* Grid) {
  if (!HasGrid(Grid)) grids_.push_back(Grid);
}
// Removes every occurrence of the grid; a grid not in the list is ignored.
void TDBGridEhStyle::RemoveGrid(TCustomDBGridEh* Grid) {
  grids_.erase(std::remove(grids_.begin(), grids_.end(), Grid), grids_.end());
}
bool TDBGridEhStyle::HasGrid(TCustomDBGridEh* Grid) const {
  return std::find(grids_.begin(), grids_.end(), Grid) != grids_.end();
}

// Reads the screen's NUMCOLORS capability. GDI reports -1 there for displays above 8 bits per
// pixel, and the highlight code blends colours only in that case.
void TDBGridEhStyle::ReadNumColors() {
  HDC dc = GetDC(nullptr);
  num_colors_ = GetDeviceCaps(dc, NUMCOLORS);
  ReleaseDC(nullptr, dc);
}

// Handles only WM_SYSCOLORCHANGE. An exception while re-reading is passed to the application's
// handler rather than left to escape the window procedure. Every other message gets a zero result.
void TDBGridEhStyle::WndProc(TMessage& Message) {
  if (Message.Msg == WM_SYSCOLORCHANGE) {
    try {
      ReadNumColors();
    } catch (...) {
      if (Application != nullptr) Application->HandleException(this);
    }
    return;
  }
  Message.Result = 0;
}

// Works on each of the three 8-bit channels at shifts 0, 8 and 16. It takes the midpoint between
// Color and Target, moves it 60% of the way towards 225, and with Darken pushes it a quarter of
// its distance away from 122. Worked for one channel with Color 255 and Target 0: the midpoint is
// 127.5, then 127.5 + (225 - 127.5) * 0.6 = 186. With Darken, 186 - (122 - 186) * 0.25 = 202. The
// result is rounded and clamped to 0..255.
TColor BlendColor(TColor Color, TColor Target, bool Darken) {
  const int32_t c = ColorToRGB(Color), t = ColorToRGB(Target);
  int32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double cc = (c >> shift) & 0xFF, tt = (t >> shift) & 0xFF;
    double m = (tt - cc) * 0.5 + cc;
    m = (225 - m) * 0.6 + m;
    if (Darken) m = m - (122 - m) * 0.25;
    const int v = std::clamp(static_cast<int>(std::nearbyint(m)), 0, 255);
    out |= v << shift;
  }
  return static_cast<TColor>(out);
}

namespace {
// The nearest colour the grid's canvas shows (the colour itself without one).
TColor NearestGridColor(TCustomDBGridEh* Grid, TColor Color) {
  // Uses the canvas's device context when it has one, otherwise a null one. A result of 0xFFFFFFFF
  // from GetNearestColor, GDI's invalid-colour value, falls back to the requested colour.
  TCanvas* cv = Grid->Canvas();
  const COLORREF c = static_cast<COLORREF>(ColorToRGB(Color));
  const COLORREF n = GetNearestColor(cv != nullptr && cv->HandleAllocated() ? cv->Handle() : nullptr, c);
  return static_cast<TColor>(n == 0xFFFFFFFFu ? c : n);
}
}  // namespace

// Decides whether a data cell is drawn highlighted and, if so, sets Background and possibly the
// font colour. A false return leaves both untouched. A cell counts as highlighted when it is in
// the multi-selection, or when its draw state and the grid options mark it selected.
bool TDBGridEhStyle::GetDataCellHighlight(TCustomDBGridEh* Grid, int ACol, int ARow, int DataCol, int /*DataRow*/,
                                          TGridDrawState AState, TColor& Background, TFont* AFont) {
  bool highlighted = false;
  TGridDataLinkEh* link = Grid->DataLink();
  if (link->Active() && link->DataSet() != nullptr)
    highlighted = Grid->IsCellSelected(ACol, ARow, link->DataSet()->Bookmark(), DataCol);
  const bool on_row = ARow == Grid->Row();
  const bool focused = Grid->IsGridOrEditorFocused();
  bool focus_row = false;
  if (!highlighted) {
    focus_row = focused && Grid->OptionsEh().Contains(dghHighlightFocus);
    // With dghRowHighlight, on the current row and with no multi-selection, every cell but the
    // current column is treated as selected and visible even when the grid lacks focus. Example:
    // Col 2 on the current row, drawing column 3, gets gdSelected added; column 2 itself does not.
    if (Grid->OptionsEh().Contains(dghRowHighlight) && on_row && Grid->Selection()->SelectionType() == gstNon &&
        ACol != Grid->Col()) {
      focus_row = true;
      AState.Include(gdSelected);
    }
    // A cell is highlighted when it is selected, or on the current row under dgRowSelect. It must
    // also be shown (always, or as part of the focus row). During an update lock only dgRowSelect
    // grids highlight.
    highlighted = (AState.Contains(gdSelected) || (on_row && Grid->Options().Contains(dgRowSelect))) &&
                  (Grid->Options().Contains(dgAlwaysShowSelection) || focus_row) &&
                  (Grid->UpdateLock() == 0 || Grid->Options().Contains(dgRowSelect));
  }
  if (!highlighted) return false;
  if (focused) {
    // other_cell is true for every highlighted cell except the current cell, or except the whole
    // current row under dgRowSelect.
    const bool other_cell = !on_row || (ACol != Grid->Col() && !Grid->Options().Contains(dgRowSelect));
    // On displays above 8 bits per pixel with blending on, cells other than the current one get a
    // darkened blend towards the highlight colour, matched to a colour the canvas can show. The
    // current cell keeps the solid highlight colours.
    if (blend_selection_ && num_colors_ == -1 && other_cell) {
      Background = NearestGridColor(Grid, BlendColor(Background, clHighlight, true));
    } else {
      Background = clHighlight;
      if (AFont != nullptr) AFont->SetColor(clHighlightText);
    }
  } else if ((on_row || ACol == Grid->Col() || Grid->Options().Contains(dgRowSelect)) &&
             (Grid->Options().Contains(dgAlwaysShowSelection) || focus_row)) {
    Background = clBtnFace;
    if (AFont != nullptr) AFont->SetColor(clBtnText);
  } else if (num_colors_ == -1) {
    Background = NearestGridColor(Grid, BlendColor(Background, clBtnShadow, false));
  } else {
    Background = clBtnFace;
  }
  return true;
}

// Picks the highlight for a fixed (title or indicator) cell; Highlight false leaves the colours
// alone. The area-kind pairs in the first test get fixed colours whatever the focus. The rest
// follow focus as data cells do, but the blend is used as computed, without matching it to the
// canvas.
bool TDBGridEhStyle::GetFixedCellHighlight(TCustomDBGridEh* Grid, int, int, int, int, bool Highlight,
                                           int HorzAreaKind, int VertAreaKind, TColor& Background, TFont* AFont) {
  if (!Highlight) return false;
  if ((HorzAreaKind == 0 && VertAreaKind != 3) || (HorzAreaKind == 1 && VertAreaKind < 2)) {
    Background = static_cast<TColor>(0x404040);
    if (AFont != nullptr) AFont->SetColor(static_cast<TColor>(0xFFFFFF));
  } else if (Grid->IsGridOrEditorFocused()) {
    if (blend_selection_ && num_colors_ == -1) {
      Background = BlendColor(Background, clHighlight, true);
    } else {
      Background = clHighlight;
      if (AFont != nullptr) AFont->SetColor(clHighlightText);
    }
  } else if (num_colors_ == -1) {
    Background = BlendColor(Background, clBtnShadow, false);
  } else {
    Background = clBtnFace;
  }
  return true;
}

// A grid attached to another style keeps it; only the style being destroyed is detached.
void TCustomDBGridEh::DetachStyle(TDBGridEhStyle* Style) {
  if (style_ != Style) return;
  // style_ is cleared before SetStyle runs, so SetStyle no longer finds the dying style through
  // it.
  style_ = nullptr;
  SetStyle(nullptr);
}

// ---------------------------------------------------------------------------
// Routines

void RaiseGridError(const String& Msg) { throw EInvalidGridOperation(Msg); }

// Removes one pending message of kind Msg for Wnd. If the message removed is WM_QUIT, the quit is
// posted again with its exit code, so the application still ends.
void KillMessage(HWND Wnd, Cardinal Msg) {
  TMsg m;
  if (PeekMessage(m, Wnd, Msg, Msg, PM_REMOVE) && m.message == WM_QUIT) PostQuitMessage(static_cast<int>(m.wParam));
}

// Invalidates every column of the row, fixed columns included, because the loop starts at 0.
void InvalidateGridRow(TCustomGrid* Grid, int ARow) {
  for (int i = 0; i < Grid->ColCount(); ++i) Grid->InvalidateCell(i, ARow);
}

// Swaps width and height while keeping the top-left corner. Example: Left 10, Top 20, 100 wide and
// 30 high becomes Right 40, Bottom 120.
void SwapRectSize(TRect& R) {
  const int w = R.Width(), h = R.Height();
  R.Right = R.Left + h;
  R.Bottom = R.Top + w;
}

namespace {
// Measures Text in a box BoxWidth wide with Control's font.
TSize MeasureText(TFont* Font, const String& Text, int BoxWidth, bool WordWrap) {
  // Measures on a screen DC with the font selected and restores the previous font before releasing
  // the DC. With no font, the DC's default font is used.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = Font != nullptr ? SelectObject(dc, reinterpret_cast<HGDIOBJ>(Font->Handle())) : nullptr;
  // DT_CALCRECT grows the rectangle to fit the text. With DT_WORDBREAK, lines wrap at BoxWidth and
  // the height grows. Without it, the text stays on one line and the width grows past BoxWidth as
  // needed. The width is at least 1.
  TRect r{0, 0, std::max(1, BoxWidth), 0};
  UINT flags = DT_CALCRECT | DT_NOPREFIX;
  if (WordWrap) flags |= DT_WORDBREAK;
  DrawText(dc, Text, -1, &r, flags);
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return TSize{r.Width(), r.Height()};
}
}  // namespace

// Reports whether Text overflows cell R and returns its measured size. The usable width is the
// cell width minus 2 and XMargin, at least 1. Example: an 80-wide, 18-high cell with XMargin 4 and
// YMargin 2 gives 74. It overflows when the text is wider than 74 or taller than 17.
bool CellTextExceeds(TControl* Control, int XMargin, int YMargin, const String& Text, const TRect& R,
                     bool WordWrap, int& TextWidth, int& TextHeight) {
  const int box = std::max(1, R.Width() - 2 - XMargin);
  const TSize sz = MeasureText(Control != nullptr ? Control->Font() : nullptr, Text, box, WordWrap);
  TextWidth = sz.cx;
  TextHeight = sz.cy;
  return TextWidth > box || TextHeight > R.Height() - YMargin + 1;
}

// A 1-pixel box without wrapping lets DT_CALCRECT widen the rectangle to the full single-line text
// width.
int GetTextWidthEh(TCanvas* Canvas, const String& Text) {
  return MeasureText(Canvas != nullptr ? Canvas->Font() : nullptr, Text, 1, false).cx;
}

// Font must not be null. The canvas's own DC is used when given; otherwise a screen DC is taken
// and released. Only that screen DC is released here.
int GetFontTextHeight(TCanvas* Canvas, TFont* Font) {
  HDC dc = Canvas != nullptr ? Canvas->Handle() : GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(Font->Handle()));
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  if (Canvas == nullptr) ReleaseDC(nullptr, dc);
  return tm.tmHeight;
}

// An empty list yields true; any field that cannot be modified yields false.
bool FieldsCanModify(const std::vector<TField*>& FieldList) {
  for (TField* f : FieldList)
    if (!f->CanModify()) return false;
  return true;
}

// Returns the index of the first item equal to S, compared case-insensitively with
// AnsiCompareText, or -1 when none matches. With loPartialKey, each item is first cut to the
// prefix Utf8Prefix gives for S's Utf8Length. An item that merely starts with S then matches.
int FindListItem(TStrings* Items, const String& S, TLocateOptions Options) {
  const size_t n = Utf8Length(S);
  for (int i = 0; i < Items->Count(); ++i) {
    String item = Items->Strings(i);
    if (Options.Contains(loPartialKey)) item = item.substr(0, Utf8Prefix(item, n));
    if (AnsiCompareText(item, S) == 0) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Images, cursors and unit-wide objects

namespace {

// Row indicator images built by LoadGridImagesEh, owned here and deleted by FinalDBGridEh.
TCustomImageList* g_indicators = nullptr;
// Sort marker images: index 0 from DBSMDOWNEH, index 1 from DBSMUPEH.
TCustomImageList* g_sort_markers = nullptr;
TFont* g_sort_index_font = nullptr;
TColCellParamsEh* g_paint_cell_params = nullptr;
TDBGridEhShortCuts g_short_cuts;
// Counts nested InitDBGridEh calls; only the first init and the matching last final do any work.
int g_init_count = 0;

// Loads a bitmap resource by name from the module instance.
std::unique_ptr<TBitmap> LoadGridBitmap(const char* Name) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->LoadFromResourceName(HInstance, Name);
  return bmp;
}

}  // namespace

int DBGridEhInplaceSearchTimeOut = 1500;
TColor DBGridEhInplaceSearchColor = static_cast<TColor>(0x00FFFF);
TColor DBGridEhInplaceSearchTextColor = static_cast<TColor>(0);

TCustomImageList* DBGridEhIndicators() { return g_indicators; }
TCustomImageList* DBGridEhSortMarkerImages() { return g_sort_markers; }
TFont* DBGridEhSortIndexFont() { return g_sort_index_font; }
TColCellParamsEh* DBGridEhPaintCellParams() { return g_paint_cell_params; }
const TDBGridEhShortCuts& DBGridEhShortCuts() { return g_short_cuts; }

// Builds indicator image 6: the DBGARROWEHW arrow composed over the in-place search colour. The
// temporary list's background shows through the arrow's white mask, and the flattened bitmap is
// then added with 0x808000 as its transparent colour. A search colour equal to 0x808000 is
// therefore shifted to 0x7F7F00, so the background does not itself turn transparent.
void AddComposedArrowEh() {
  if (g_indicators == nullptr) return;
  auto bmp = LoadGridBitmap("DBGARROWEHW");
  TColor bk = DBGridEhInplaceSearchColor;
  if (bk == static_cast<TColor>(0x808000)) bk = static_cast<TColor>(0x7F7F00);
  TImageList temp(nullptr, bmp->Width(), bmp->Height());
  temp.SetBkColor(bk);
  temp.AddMasked(bmp.get(), static_cast<TColor>(0xFFFFFF));
  temp.GetBitmap(0, bmp.get());
  // On a rebuild, the previous composed image at index 6 is removed first, so the new one takes
  // index 6 again.
  if (g_indicators->Count() >= 7) g_indicators->Delete(6);
  g_indicators->AddMasked(bmp.get(), static_cast<TColor>(0x808000));
}

// Rebuilds both image lists from resources; the old lists are deleted first, so it can be called
// again. The indicator list is sized from the first bitmap. Its order is the arrow at 0, the four
// bitmaps in the loop at 1 to 4, the plain DBGARROWEHW arrow at 5, and the composed arrow at 6.
void LoadGridImagesEh() {
  delete g_indicators;
  delete g_sort_markers;
  auto bmp = LoadGridBitmap("DBGARROWEH");
  g_indicators = new TImageList(nullptr, bmp->Width(), bmp->Height());
  g_indicators->AddMasked(bmp.get(), static_cast<TColor>(0xFFFFFF));
  for (const char* name : {"DBEDITEH", "DBINSERTEH", "DBMULTIDOTEH", "DBMULTIARROWEH"}) {
    bmp = LoadGridBitmap(name);
    g_indicators->AddMasked(bmp.get(), static_cast<TColor>(0xFFFFFF));
  }
  bmp = LoadGridBitmap("DBGARROWEHW");
  g_indicators->AddMasked(bmp.get(), static_cast<TColor>(0x808000));
  AddComposedArrowEh();
  bmp = LoadGridBitmap("DBSMDOWNEH");
  g_sort_markers = new TImageList(nullptr, bmp->Width(), bmp->Height());
  g_sort_markers->AddMasked(bmp.get(), static_cast<TColor>(0xFF00FF));
  bmp = LoadGridBitmap("DBSMUPEH");
  g_sort_markers->AddMasked(bmp.get(), static_cast<TColor>(0xFF00FF));
}

namespace {

// Registers the streamable grid classes with the property filer. Each Prop names a streamed
// property with its getter and setter; a Stored call after it attaches that property's stored
// test, and a trailing argument gives a default value. Registration order follows base classes
// before the classes derived from them.
void RegisterGridClasses() {
  RegisterClass<TColumnTitleEh, TPersistent>("TColumnTitleEh")
      .Prop("Alignment", &TColumnTitleEh::Alignment, &TColumnTitleEh::SetAlignment)
      .Stored(&TColumnTitleEh::IsAlignmentStored)
      .Prop("Caption", &TColumnTitleEh::Caption, &TColumnTitleEh::SetCaption)
      .Stored(&TColumnTitleEh::IsCaptionStored)
      .Prop("Color", &TColumnTitleEh::Color, &TColumnTitleEh::SetColor)
      .Stored(&TColumnTitleEh::IsColorStored)
      .Prop("EndEllipsis", &TColumnTitleEh::EndEllipsis, &TColumnTitleEh::SetEndEllipsis)
      .Stored(&TColumnTitleEh::IsEndEllipsisStored)
      .Object("Font", &TColumnTitleEh::Font)
      .Stored(&TColumnTitleEh::IsFontStored)
      .Prop("Hint", &TColumnTitleEh::Hint, &TColumnTitleEh::SetHint)
      .Prop("ImageIndex", &TColumnTitleEh::ImageIndex, &TColumnTitleEh::SetImageIndex, -1)
      .Prop("Orientation", &TColumnTitleEh::Orientation, &TColumnTitleEh::SetOrientation)
      .Stored(&TColumnTitleEh::IsOrientationStored)
      .Prop("SortIndex", &TColumnTitleEh::SortIndex, &TColumnTitleEh::SetSortIndex, 0)
      .Prop("SortMarker", &TColumnTitleEh::SortMarker, &TColumnTitleEh::SetSortMarker, smNoneEh)
      .Prop("TitleButton", &TColumnTitleEh::TitleButton, &TColumnTitleEh::SetTitleButton)
      .Stored(&TColumnTitleEh::IsTitleButtonStored)
      .Prop("ToolTips", &TColumnTitleEh::ToolTips, &TColumnTitleEh::SetToolTips)
      .Stored(&TColumnTitleEh::IsToolTipsStored);
  RegisterClass<TColumnFooterEh, TCollectionItem>("TColumnFooterEh")
      .Prop("Alignment", &TColumnFooterEh::Alignment, &TColumnFooterEh::SetAlignment)
      .Stored(&TColumnFooterEh::IsAlignmentStored)
      .Prop("Color", &TColumnFooterEh::Color, &TColumnFooterEh::SetColor)
      .Stored(&TColumnFooterEh::IsColorStored)
      .Prop("DisplayFormat", &TColumnFooterEh::DisplayFormat, &TColumnFooterEh::SetDisplayFormat)
      .Prop("EndEllipsis", &TColumnFooterEh::EndEllipsis, &TColumnFooterEh::SetEndEllipsis, false)
      .Prop("FieldName", &TColumnFooterEh::FieldName, &TColumnFooterEh::SetFieldName)
      .Object("Font", &TColumnFooterEh::Font)
      .Stored(&TColumnFooterEh::IsFontStored)
      .Prop("ToolTips", &TColumnFooterEh::ToolTips, &TColumnFooterEh::SetToolTips)
      .Stored(&TColumnFooterEh::IsToolTipsStored)
      .Prop("Value", &TColumnFooterEh::Value, &TColumnFooterEh::SetValue)
      .Prop("ValueType", &TColumnFooterEh::ValueType, &TColumnFooterEh::SetValueType, fvtNon)
      .Prop("WordWrap", &TColumnFooterEh::WordWrap, &TColumnFooterEh::SetWordWrap, false);
  RegisterClass<TColumnFootersEh, TCollection>("TColumnFootersEh");
  RegisterClass<TColumnDropDownBoxEh, TPersistent>("TColumnDropDownBoxEh")
      .Prop("AutoFitColWidths", &TColumnDropDownBoxEh::AutoFitColWidths, &TColumnDropDownBoxEh::SetAutoFitColWidths,
            true)
      .Object("ColumnDefValues", &TColumnDropDownBoxEh::ColumnDefValues)
      .Stored(&TColumnDropDownBoxEh::IsDropDownGridStored)
      .Object("Columns", &TColumnDropDownBoxEh::Columns)
      .Stored(&TColumnDropDownBoxEh::IsColumnsStored)
      .Prop("ListSource", &TColumnDropDownBoxEh::ListSource, &TColumnDropDownBoxEh::SetListSource)
      .Prop("Options", &TColumnDropDownBoxEh::Options, &TColumnDropDownBoxEh::SetOptions,
            TDBLookupGridEhOptions{dlgColLinesEh})
      .Stored(&TColumnDropDownBoxEh::IsDropDownGridStored)
      .Prop("UseMultiTitle", &TColumnDropDownBoxEh::UseMultiTitle, &TColumnDropDownBoxEh::SetUseMultiTitle, false);
  RegisterClass<TSTColumnFilterEh, TPersistent>("TSTColumnFilterEh")
      .Prop("DataField", &TSTColumnFilterEh::DataField, &TSTColumnFilterEh::SetDataField)
      .Prop("KeyField", &TSTColumnFilterEh::KeyField, &TSTColumnFilterEh::SetKeyField)
      .Prop("ListField", &TSTColumnFilterEh::ListField, &TSTColumnFilterEh::SetListField)
      .Prop("ListSource", &TSTColumnFilterEh::ListSource, &TSTColumnFilterEh::SetListSource)
      .Prop("Visible", &TSTColumnFilterEh::Visible, &TSTColumnFilterEh::SetVisible, true);
  RegisterClass<TColumnEh, TCollectionItem>("TColumnEh");
  // Grid columns stream the properties of TColumnEh through TColumnEh's own accessors.
  RegisterClass<TDBGridColumnEh, TColumnEh>("TDBGridColumnEh")
      .Prop("Alignment", &TColumnEh::Alignment, &TColumnEh::SetAlignment)
      .Stored(&TColumnEh::IsAlignmentStored)
      .Prop("AlwaysShowEditButton", &TColumnEh::AlwaysShowEditButton, &TColumnEh::SetAlwaysShowEditButton)
      .Stored(&TColumnEh::IsAlwaysShowEditButtonStored)
      .Prop("AutoDropDown", &TColumnEh::AutoDropDown, &TColumnEh::SetAutoDropDown)
      .Stored(&TColumnEh::IsAutoDropDownStored)
      .Prop("AutoFitColWidth", &TColumnEh::AutoFitColWidth, &TColumnEh::SetAutoFitColWidth, true)
      .Prop("ButtonStyle", &TColumnEh::ButtonStyle, &TColumnEh::SetButtonStyle, cbsAuto)
      .Prop("Checkboxes", &TColumnEh::Checkboxes, &TColumnEh::SetCheckboxes)
      .Stored(&TColumnEh::IsCheckboxesStored)
      .Prop("Color", &TColumnEh::Color, &TColumnEh::SetColor)
      .Stored(&TColumnEh::IsColorStored)
      .Prop("DblClickNextVal", &TColumnEh::DblClickNextVal, &TColumnEh::SetDblClickNextVal)
      .Stored(&TColumnEh::IsDblClickNextValStored)
      .Prop("DisplayFormat", &TColumnEh::DisplayFormat, &TColumnEh::SetDisplayFormat)
      .Object("DropDownBox", &TColumnEh::DropDownBox)
      .Prop("DropDownRows", &TColumnEh::DropDownRows, &TColumnEh::SetDropDownRows, 7u)
      .Prop("DropDownShowTitles", &TColumnEh::DropDownShowTitles, &TColumnEh::SetDropDownShowTitles)
      .Stored(&TColumnEh::IsDropDownShowTitlesStored)
      .Prop("DropDownSizing", &TColumnEh::DropDownSizing, &TColumnEh::SetDropDownSizing)
      .Stored(&TColumnEh::IsDropDownSizingStored)
      .Object("DropDownSpecRow", &TColumnEh::DropDownSpecRow)
      .Prop("DropDownWidth", &TColumnEh::DropDownWidth, &TColumnEh::SetDropDownWidth, 0)
      .Object("EditButtons", &TColumnEh::EditButtons)
      .Prop("EditMask", &TColumnEh::EditMask, &TColumnEh::SetEditMask)
      .Prop("EndEllipsis", &TColumnEh::EndEllipsis, &TColumnEh::SetEndEllipsis)
      .Stored(&TColumnEh::IsEndEllipsisStored)
      .Prop("FieldName", &TColumnEh::FieldName, &TColumnEh::SetFieldName)
      .Object("Font", &TColumnEh::Font)
      .Stored(&TColumnEh::IsFontStored)
      .Object("Footer", &TColumnEh::Footer)
      .Object("Footers", &TColumnEh::Footers)
      .Prop("HideDuplicates", &TColumnEh::HideDuplicates, &TColumnEh::SetHideDuplicates, false)
      .Prop("HighlightRequired", &TColumnEh::HighlightRequired, &TColumnEh::SetHighlightRequired)
      .Stored(&TColumnEh::IsHighlightRequiredStored)
      .Prop("ImageList", &TColumnEh::ImageList, &TColumnEh::SetImageList)
      .Prop("ImeMode", &TColumnEh::ImeMode, &TColumnEh::SetImeMode)
      .Stored(&TColumnEh::IsImeModeStored)
      .Prop("ImeName", &TColumnEh::ImeName, &TColumnEh::SetImeName)
      .Stored(&TColumnEh::IsImeNameStored)
      .Prop("Increment", &TColumnEh::Increment, &TColumnEh::SetIncrement)
      .Stored(&TColumnEh::IsIncrementStored)
      .Object("KeyList", &TColumnEh::KeyList)
      .Stored(&TColumnEh::IsKeyListStored)
      .Prop("Layout", &TColumnEh::Layout, &TColumnEh::SetLayout)
      .Stored(&TColumnEh::IsLayoutStored)
      .Prop("LookupDisplayFields", &TColumnEh::LookupDisplayFields, &TColumnEh::SetLookupDisplayFields)
      .Stored(&TColumnEh::IsLookupDisplayFieldsStored)
      .Prop("MaxWidth", &TColumnEh::MaxWidth, &TColumnEh::SetMaxWidth, 0)
      .Prop("MinWidth", &TColumnEh::MinWidth, &TColumnEh::SetMinWidth, 0)
      .Object("MRUList", &TColumnEh::MRUList)
      .Prop("NotInKeyListIndex", &TColumnEh::NotInKeyListIndex, &TColumnEh::SetNotInKeyListIndex, -1)
      .Object("PickList", &TColumnEh::PickList)
      .Stored(&TColumnEh::IsPickListStored)
      .Prop("PopupMenu", &TColumnEh::PopupMenu, &TColumnEh::SetPopupMenu)
      .Prop("ReadOnly", &TColumnEh::ReadOnly, &TColumnEh::SetReadOnly)
      .Stored(&TColumnEh::IsReadOnlyStored)
      .Prop("ShowImageAndText", &TColumnEh::ShowImageAndText, &TColumnEh::SetShowImageAndText, false)
      .Object("STFilter", &TColumnEh::STFilter)
      .Prop("Tag", &TColumnEh::Tag, &TColumnEh::SetTag, 0)
      .Object("Title", &TColumnEh::Title)
      .Prop("ToolTips", &TColumnEh::ToolTips, &TColumnEh::SetToolTips)
      .Stored(&TColumnEh::IsToolTipsStored)
      .Prop("Visible", &TColumnEh::Visible, &TColumnEh::SetVisible, true)
      .Prop("Width", &TColumnEh::Width, &TColumnEh::SetWidth)
      .Stored(&TColumnEh::IsWidthStored)
      .Prop("WordWrap", &TColumnEh::WordWrap, &TColumnEh::SetWordWrap)
      .Stored(&TColumnEh::IsWordWrapStored);
  // The columns of a drop-down box's grid (streamed with their column).
  RegisterClass<TGridColumnSpecCellEh, TPersistent>("TGridColumnSpecCellEh")
      .Prop("Color", &TGridColumnSpecCellEh::Color, &TGridColumnSpecCellEh::SetColor)
      .Stored(&TGridColumnSpecCellEh::IsColorStored)
      .Object("Font", &TGridColumnSpecCellEh::Font)
      .Stored(&TGridColumnSpecCellEh::IsFontStored)
      .Prop("Text", &TGridColumnSpecCellEh::Text, &TGridColumnSpecCellEh::SetText)
      .Stored(&TGridColumnSpecCellEh::IsTextStored);
  // Lookup-grid columns stream a subset of the column properties, plus the SpecCell object that
  // only this class has.
  RegisterClass<TDBLookupGridColumnEh, TColumnEh>("TDBLookupGridColumnEh")
      .Prop("Alignment", &TColumnEh::Alignment, &TColumnEh::SetAlignment)
      .Stored(&TColumnEh::IsAlignmentStored)
      .Prop("AutoFitColWidth", &TColumnEh::AutoFitColWidth, &TColumnEh::SetAutoFitColWidth, true)
      .Prop("Checkboxes", &TColumnEh::Checkboxes, &TColumnEh::SetCheckboxes)
      .Stored(&TColumnEh::IsCheckboxesStored)
      .Prop("Color", &TColumnEh::Color, &TColumnEh::SetColor)
      .Stored(&TColumnEh::IsColorStored)
      .Prop("EndEllipsis", &TColumnEh::EndEllipsis, &TColumnEh::SetEndEllipsis)
      .Stored(&TColumnEh::IsEndEllipsisStored)
      .Prop("FieldName", &TColumnEh::FieldName, &TColumnEh::SetFieldName)
      .Object("Font", &TColumnEh::Font)
      .Stored(&TColumnEh::IsFontStored)
      .Prop("ImageList", &TColumnEh::ImageList, &TColumnEh::SetImageList)
      .Prop("ImeMode", &TColumnEh::ImeMode, &TColumnEh::SetImeMode)
      .Stored(&TColumnEh::IsImeModeStored)
      .Prop("ImeName", &TColumnEh::ImeName, &TColumnEh::SetImeName)
      .Stored(&TColumnEh::IsImeNameStored)
      .Object("KeyList", &TColumnEh::KeyList)
      .Stored(&TColumnEh::IsKeyListStored)
      .Prop("MaxWidth", &TColumnEh::MaxWidth, &TColumnEh::SetMaxWidth, 0)
      .Prop("MinWidth", &TColumnEh::MinWidth, &TColumnEh::SetMinWidth, 0)
      .Prop("NotInKeyListIndex", &TColumnEh::NotInKeyListIndex, &TColumnEh::SetNotInKeyListIndex, -1)
      .Object("PickList", &TColumnEh::PickList)
      .Stored(&TColumnEh::IsPickListStored)
      .Prop("PopupMenu", &TColumnEh::PopupMenu, &TColumnEh::SetPopupMenu)
      .Prop("ShowImageAndText", &TColumnEh::ShowImageAndText, &TColumnEh::SetShowImageAndText, false)
      .Object("SpecCell", &TDBLookupGridColumnEh::SpecCell)
      .Prop("Tag", &TColumnEh::Tag, &TColumnEh::SetTag, 0)
      .Object("Title", &TColumnEh::Title)
      .Prop("ToolTips", &TColumnEh::ToolTips, &TColumnEh::SetToolTips)
      .Stored(&TColumnEh::IsToolTipsStored)
      .Prop("Visible", &TColumnEh::Visible, &TColumnEh::SetVisible, true)
      .Prop("Width", &TColumnEh::Width, &TColumnEh::SetWidth)
      .Stored(&TColumnEh::IsWidthStored);
  RegisterClass<TDBGridColumnsEh, TCollection>("TDBGridColumnsEh");
  RegisterClass<TColumnsWrapper, TComponent>("TColumnsWrapper").Object("Columns", &TColumnsWrapper::Columns);
  RegisterClass<TColumnTitleDefValuesEh, TPersistent>("TColumnTitleDefValuesEh")
      .Prop("Alignment", &TColumnTitleDefValuesEh::Alignment, &TColumnTitleDefValuesEh::SetAlignment)
      .Stored(&TColumnTitleDefValuesEh::IsAlignmentStored)
      .Prop("Color", &TColumnTitleDefValuesEh::Color, &TColumnTitleDefValuesEh::SetColor)
      .Stored(&TColumnTitleDefValuesEh::IsColorStored)
      .Prop("EndEllipsis", &TColumnTitleDefValuesEh::EndEllipsis, &TColumnTitleDefValuesEh::SetEndEllipsis, false)
      .Prop("Orientation", &TColumnTitleDefValuesEh::Orientation, &TColumnTitleDefValuesEh::SetOrientation,
            tohHorizontal)
      .Prop("TitleButton", &TColumnTitleDefValuesEh::TitleButton, &TColumnTitleDefValuesEh::SetTitleButton, false)
      .Prop("ToolTips", &TColumnTitleDefValuesEh::ToolTips, &TColumnTitleDefValuesEh::SetToolTips, false);
  RegisterClass<TColumnFooterDefValuesEh, TPersistent>("TColumnFooterDefValuesEh")
      .Prop("ToolTips", &TColumnFooterDefValuesEh::ToolTips, &TColumnFooterDefValuesEh::SetToolTips, false);
  RegisterClass<TColumnDefValuesEh, TPersistent>("TColumnDefValuesEh");
  RegisterClass<TDBLookupGridColumnDefValuesEh, TColumnDefValuesEh>("TDBLookupGridColumnDefValuesEh")
      .Prop("EndEllipsis", &TColumnDefValuesEh::EndEllipsis, &TColumnDefValuesEh::SetEndEllipsis, false)
      .Object("Title", &TColumnDefValuesEh::Title)
      .Prop("ToolTips", &TColumnDefValuesEh::ToolTips, &TColumnDefValuesEh::SetToolTips, false);
  RegisterClass<TDBGridEhColumnDefValuesEh, TColumnDefValuesEh>("TDBGridEhColumnDefValuesEh")
      .Prop("AlwaysShowEditButton", &TColumnDefValuesEh::AlwaysShowEditButton,
            &TColumnDefValuesEh::SetAlwaysShowEditButton, false)
      .Prop("AutoDropDown", &TColumnDefValuesEh::AutoDropDown, &TColumnDefValuesEh::SetAutoDropDown, false)
      .Prop("DblClickNextVal", &TColumnDefValuesEh::DblClickNextVal, &TColumnDefValuesEh::SetDblClickNextVal, false)
      .Prop("DropDownShowTitles", &TColumnDefValuesEh::DropDownShowTitles, &TColumnDefValuesEh::SetDropDownShowTitles,
            false)
      .Prop("DropDownSizing", &TColumnDefValuesEh::DropDownSizing, &TColumnDefValuesEh::SetDropDownSizing, false)
      .Prop("EndEllipsis", &TColumnDefValuesEh::EndEllipsis, &TColumnDefValuesEh::SetEndEllipsis, false)
      .Object("Footer", &TColumnDefValuesEh::Footer)
      .Prop("HighlightRequired", &TColumnDefValuesEh::HighlightRequired, &TColumnDefValuesEh::SetHighlightRequired,
            false)
      .Prop("Layout", &TColumnDefValuesEh::Layout, &TColumnDefValuesEh::SetLayout, tlTop)
      .Object("Title", &TColumnDefValuesEh::Title)
      .Prop("ToolTips", &TColumnDefValuesEh::ToolTips, &TColumnDefValuesEh::SetToolTips, false);
  // The grid's sum list streams the properties and events of TDBSumListProducer.
  RegisterClass<TDBGridEhSumList, TPersistent>("TDBGridEhSumList")
      .Prop("Active", &TDBSumListProducer::Active, &TDBSumListProducer::SetActive, false)
      .Prop("ExternalRecalc", &TDBSumListProducer::ExternalRecalc, &TDBSumListProducer::SetExternalRecalc, false)
      .Prop("VirtualRecords", &TDBSumListProducer::VirtualRecords, &TDBSumListProducer::SetVirtualRecords, false)
      .Event("OnRecalcAll", &TDBSumListProducer::OnRecalcAll, &TDBSumListProducer::SetOnRecalcAll)
      .Event("OnAfterRecalcAll", &TDBSumListProducer::OnAfterRecalcAll, &TDBSumListProducer::SetOnAfterRecalcAll);
  RegisterClass<TSTDBGridEhFilter, TPersistent>("TSTDBGridEhFilter")
      .Prop("Local", &TSTDBGridEhFilter::Local, &TSTDBGridEhFilter::SetLocal, false)
      .Prop("Visible", &TSTDBGridEhFilter::Visible, &TSTDBGridEhFilter::SetVisible, false);
  RegisterClass<TDBGridEhScrollBar, TPersistent>("TDBGridEhScrollBar")
      .Prop("Tracking", &TDBGridEhScrollBar::Tracking, &TDBGridEhScrollBar::SetTracking, false)
      .Prop("Visible", &TDBGridEhScrollBar::Visible, &TDBGridEhScrollBar::SetVisible, true);
  RegisterClass<TVertDBGridEhScrollBar, TDBGridEhScrollBar>("TVertDBGridEhScrollBar");
  // Columns are streamed through ReadColumns and WriteColumns as defined data rather than as a
  // plain property, with StoreColumns deciding whether they are written.
  RegisterClass<TCustomDBGridEh, TCustomControl>("TCustomDBGridEh")
      .Defined("Columns", &TCustomDBGridEh::ReadColumns, &TCustomDBGridEh::WriteColumns,
               &TCustomDBGridEh::StoreColumns);
}

// Only the first of nested calls does the work; later calls just raise the count. Resources and
// classes are registered before anything that loads them.
void InitDBGridEh() {
  if (g_init_count++ > 0) return;
  RegisterDBGridEhResources();
  RegisterGridClasses();
  RegisterLookupGridFactoryEh();
  InitDBGridEhFilters();
  g_default_style = new TDBGridEhStyle();
  {
    auto bmp = LoadGridBitmap("DBSMDOWNEH");
    g_sort_index_font = new TFont();
    // A negative font height asks GDI for a character height, so the sort index digits come out
    // one pixel shorter than the sort marker bitmap. Example: an 8-pixel bitmap gives -7.
    g_sort_index_font->SetHeight(1 - bmp->Height());
    g_sort_index_font->SetName("Arial");
  }
  const struct {
    const char* name;
    TCursor cursor;
  } cursors[] = {{"DOWNCUREH", crDownCurEh}, {"RIGHTCUREH", crRightCurEh}, {"LEFTCUREH", crLeftCurEh}};
  // A missing cursor resource throws; cursors set before it stay set.
  for (const auto& c : cursors) {
    HCURSOR h = LoadCursor(HInstance, c.name);
    if (h == nullptr) throw EOutOfResources("Cannot load cursor resource");
    Screen->SetCursors(c.cursor, h);
  }
  g_short_cuts.FindDialog = ShortCut('F', TShiftState{ssCtrl});
  g_short_cuts.CtrlEnter = ShortCut(VK_RETURN, TShiftState{ssCtrl});
  g_short_cuts.ShiftCtrlEnter = ShortCut(VK_RETURN, TShiftState{ssShift, ssCtrl});
  g_short_cuts.CtrlQuote = ShortCut(222, TShiftState{ssCtrl});
  g_short_cuts.Find = ShortCut('F', TShiftState{ssCtrl});
  // These reset the in-place search settings to their initial values, so a re-init after
  // FinalDBGridEh starts from the defaults. They must come before LoadGridImagesEh, whose composed
  // arrow uses the search colour.
  DBGridEhInplaceSearchTimeOut = 1500;
  DBGridEhInplaceSearchColor = static_cast<TColor>(0x00FFFF);
  DBGridEhInplaceSearchTextColor = static_cast<TColor>(0);
  LoadGridImagesEh();
  g_paint_cell_params = new TColCellParamsEh();
}

// An unbalanced call at a zero count does nothing. Otherwise the count drops, and only the final
// release tears everything down. The pointers are nulled so the accessors return null and a later
// init can rebuild them.
void FinalDBGridEh() {
  if (g_init_count == 0 || --g_init_count > 0) return;
  FinalDBGridEhFilters();
  delete g_paint_cell_params;
  g_paint_cell_params = nullptr;
  delete g_indicators;
  g_indicators = nullptr;
  delete g_sort_markers;
  g_sort_markers = nullptr;
  // Clears the grid's custom cursors from the screen's table, when a screen still exists.
  if (Screen != nullptr)
    for (TCursor c : {crDownCurEh, crRightCurEh, crLeftCurEh}) Screen->SetCursors(c, nullptr);
  delete g_sort_index_font;
  g_sort_index_font = nullptr;
  // Deleting the default style detaches every grid still using it, through the style's destructor.
  delete g_default_style;
  g_default_style = nullptr;
  g_short_cuts = TDBGridEhShortCuts();
  // Called with false, the counterpart of the registration made in InitDBGridEh.
  RegisterLookupGridFactoryEh(false);
}

// Every unit the grid needs: its cell editor's drop-downs (the calculator's
// form resource) and the filter row's editor start with it.
constexpr const TUnit* kUses[] = {&unit_Forms,     &unit_ToolCtrlsEh, &unit_DBSumLst,   &unit_PropFilerEh,
                                  &unit_DbUtilsEh, &unit_DBCtrlsEh,   &unit_CalculatorEh};

}  // namespace

// Declares the unit under its name with the units it uses, and with InitDBGridEh and FinalDBGridEh
// as its start and end routines.
constinit const TUnit unit_DBGridEh("DBGridEh", kUses, InitDBGridEh, FinalDBGridEh);
