// The lookup data grid and the popup data grid.
#include "grid/datagrid/DBLookupGridsEh.h"

#include <algorithm>

#include "platform/db/DBConsts.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GDI.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Popup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

namespace {

// Timer id shared by StartAutoScroll, StopAutoScroll and the WM_TIMER case of Dispatch; the three
// must agree on it.
constexpr uintptr_t kAutoScrollTimer = 1;
// Milliseconds, as GetTickCount counts them: a gap longer than this between typed characters
// starts the incremental search over with empty text.
constexpr Cardinal kSearchPause = 2000;

// Grids that are not lookup grids report a default set holding only dlgColLinesEh.
TDBLookupGridEhOptions GetLookupOptions(TCustomDBGridEh* Grid) {
  auto* g = dynamic_cast<TDBLookupGridEh*>(Grid);
  return g != nullptr ? g->LookupOptions() : TDBLookupGridEhOptions{dlgColLinesEh};
}
// Grids that are not lookup grids ignore the value.
void SetLookupOptions(TCustomDBGridEh* Grid, TDBLookupGridEhOptions Value) {
  if (auto* g = dynamic_cast<TDBLookupGridEh*>(Grid)) g->SetLookupOptions(Value);
}
// The column argument is not used. The popup is made with no owner, and AfterConstruction is
// called by hand after new.
TCustomDBGridEh* CreateDropDownGrid(TColumnEh* Column) {
  // The column frees its drop-down grid; the editor that drops it down
  // is its parent while it shows.
  (void)Column;
  auto* g = new TPopupDataGridEh(nullptr);
  g->AfterConstruction();
  return g;
}

// The ";"-list items of S (empty items kept).
std::vector<String> SplitFieldNames(const String& S) {
  // Each item is trimmed and empty items stay in place, so "A; B;;C" gives "A", "B", "", "C", and
  // ";" gives two empty items. Only an empty S gives an empty vector.
  std::vector<String> result;
  if (S.empty()) return result;
  size_t start = 0;
  while (true) {
    size_t p = S.find(';', start);
    result.push_back(Trim(S.substr(start, p == String::npos ? String::npos : p - start)));
    if (p == String::npos) break;
    start = p + 1;
  }
  return result;
}

// The fields of DataSet named in the ";"-list (missing names are skipped).
std::vector<TField*> FindFields(TDataSet* DataSet, const String& Names) {
  std::vector<TField*> result;
  // A null or inactive dataset yields no fields at all, so callers see an empty vector both for
  // "no dataset" and for "no names matched".
  if (DataSet == nullptr || !DataSet->Active()) return result;
  for (const String& n : SplitFieldNames(Names))
    if (TField* f = DataSet->FindField(n)) result.push_back(f);
  return result;
}

}  // namespace

// Installs the three callbacks that let columns make, read and write lookup drop-down grids; false
// installs an empty factory in their place.
void RegisterLookupGridFactoryEh(bool Register) {
  if (Register) SetColumnDropDownGridFactoryEh({&CreateDropDownGrid, &GetLookupOptions, &SetLookupOptions});
  else SetColumnDropDownGridFactoryEh({});
}

// The columns are released first and created last, so no columns exist while the default values
// are replaced, and the new columns are built against the new defaults.
void TCustomDBGridEh::RecreateColumnsEh() {
  columns_.reset();
  column_def_values_.reset(CreateColumnDefValues());
  columns_.reset(CreateColumns());
}

// ---------------------------------------------------------------------------
// TLookupGridDataLinkEh

void TLookupGridDataLinkEh::ActiveChanged() { grid_->UpdateColumnsList(); }
// Both a change of activity and a change of layout on the key source rebuild the data fields and
// the list through UpdateColumnsList.
void TLookupGridDataLinkEh::LayoutChanged() { grid_->UpdateColumnsList(); }

// A null Field means the whole record changed. A change to a field that is not one of the data
// fields is ignored. Otherwise the key is read again, from the field named by DataField, or set to
// Unassigned when there are no data fields.
void TLookupGridDataLinkEh::RecordChanged(TField* Field) {
  const auto& fields = grid_->DataFields();
  if (Field != nullptr && std::find(fields.begin(), fields.end(), Field) == fields.end()) return;
  if (fields.empty()) grid_->SetKeyValue(Unassigned());
  else grid_->SetKeyValue(DataSet()->FieldValues(grid_->DataField()));
}

// The request is taken only for the first data field and only when the grid can take focus. *Field
// is cleared so the caller knows the request was handled.
void TLookupGridDataLinkEh::FocusControl(TFieldRef Field) {
  if (Field == nullptr || *Field == nullptr) return;
  const auto& fields = grid_->DataFields();
  if (!fields.empty() && *Field == fields.front() && grid_->CanFocus()) {
    *Field = nullptr;
    grid_->SetFocus();
  }
}

// ---------------------------------------------------------------------------
// TGridColumnSpecCellEh

TGridColumnSpecCellEh::TGridColumnSpecCellEh(TDBLookupGridColumnEh* Column)
    : column_(Column), font_(std::make_unique<TFont>()) {
  // Any change to the cell's own font marks it as set, and from then on Font() returns this font
  // instead of the special row's.
  font_->SetOnChange({this, &TGridColumnSpecCellEh::FontChanged});
}
TGridColumnSpecCellEh::~TGridColumnSpecCellEh() = default;
TPersistent* TGridColumnSpecCellEh::GetOwner() { return column_; }

TSpecRowEh* TGridColumnSpecCellEh::SpecRow() const {
  // Null when the column belongs to no lookup grid. Color, Font and Text then fall back to the
  // cell's own values.
  TDBLookupGridEh* g = column_ != nullptr ? column_->LookupGrid() : nullptr;
  return g != nullptr ? g->SpecRow() : nullptr;
}

void TGridColumnSpecCellEh::FontChanged(TObject*) { font_set_ = true; }

// Uses the cell's own colour once SetColor has run, otherwise the special row's colour, and the
// stored colour when there is no special row.
TColor TGridColumnSpecCellEh::Color() const {
  if (color_set_) return color_;
  TSpecRowEh* r = SpecRow();
  return r != nullptr ? r->Color() : color_;
}
void TGridColumnSpecCellEh::SetColor(TColor Value) {
  color_ = Value;
  color_set_ = true;
}
// Same order as Color. The font is "set" only after a change reported through its OnChange.
TFont* TGridColumnSpecCellEh::Font() const {
  if (font_set_) return font_.get();
  TSpecRowEh* r = SpecRow();
  return r != nullptr ? r->Font() : font_.get();
}
// Without its own text the cell shows the special row's text at this column's index in its
// ";"-list.
String TGridColumnSpecCellEh::Text() const {
  if (text_set_) return text_;
  TSpecRowEh* r = SpecRow();
  return r != nullptr ? r->GetCellText(column_->Index()) : text_;
}
void TGridColumnSpecCellEh::SetText(const String& Value) {
  text_ = Value;
  text_set_ = true;
}

// Text and colour are copied through their getters, so values the source only inherits become
// values set on this cell. The font is copied only when the source set its own.
void TGridColumnSpecCellEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TGridColumnSpecCellEh*>(Source);
  if (src == nullptr) return TPersistent::Assign(Source);
  SetText(src->Text());
  SetColor(src->Color());
  if (src->font_set_) SetFont(src->font_.get());
}

// ---------------------------------------------------------------------------
// TDBLookupGridColumnEh

TDBLookupGridColumnEh::TDBLookupGridColumnEh(TCollection* Collection)
    : TColumnEh(Collection), spec_cell_(std::make_unique<TGridColumnSpecCellEh>(this)) {}
TDBLookupGridColumnEh::~TDBLookupGridColumnEh() = default;

// Null when the column's grid is not a lookup grid.
TDBLookupGridEh* TDBLookupGridColumnEh::LookupGrid() const { return dynamic_cast<TDBLookupGridEh*>(Grid()); }

void TDBLookupGridColumnEh::SetIndex(int Value) {
  TDBLookupGridEh* g = LookupGrid();
  // With no active list, no move or no collection, the special-row texts need no reordering.
  if (g == nullptr || !g->ListActive() || Value == Index() || Collection() == nullptr) {
    TColumnEh::SetIndex(Value);
    return;
  }
  // Each column keeps its special-row text: the ";"-list is rebuilt in the
  // new column order.
  TDBGridColumnsEh* cols = g->Columns();
  // Texts are paired with their column pointers before the move, because the move changes which
  // index belongs to which column.
  std::vector<std::pair<TColumnEh*, String>> texts;
  for (int i = 0; i < cols->Count(); ++i) texts.emplace_back(cols->Items(i), g->SpecRow()->GetCellText(i));
  TColumnEh::SetIndex(Value);
  String cells;
  // For example, columns A, B, C with texts "a;b;c", moving C to index 0, give "c;a;b".
  for (int i = 0; i < cols->Count(); ++i) {
    if (i > 0) cells += ";";
    for (const auto& [col, text] : texts)
      if (col == cols->Items(i)) cells += text;
  }
  g->SpecRow()->SetCellsText(cells);
}

// ---------------------------------------------------------------------------
// TDBLookupGridEh

TDBLookupGridEh::TDBLookupGridEh(TComponent* AOwner) : TCustomDBGridEh(AOwner) {
  // Inside this constructor the virtual CreateColumnDefValues and CreateColumns resolve to this
  // class's versions, so rebuilding here gives the grid lookup columns.
  RecreateColumnsEh();
  {
    TControlStyle cs = ControlStyle();
    cs.Include(csReplicatable);
    SetControlStyle(cs);
  }
  SetParentColor(false);
  // The shadow source has no owner. In lookup mode it carries the lookup field's lookup dataset as
  // the list source.
  shadow_source_ = std::make_unique<TDataSource>(nullptr);
  data_link_ = std::make_unique<TLookupGridDataLinkEh>(this);
  // The link is read-only while the constructor configures the grid, so CanModify answers false
  // until the last step makes it writable.
  data_link_->SetReadOnly(true);
  spec_row_ = std::make_unique<TSpecRowEh>(this);
  spec_row_->SetOnChanged({this, &TDBLookupGridEh::SpecRowChanged});
  // Replaces the whole option set: only column lines and whole-row selection remain.
  SetOptions({dgColLines, dgRowSelect});
  {
    TDBGridEhOptions oe = OptionsEh();
    oe.Include(dghTraceColSizing);
    SetOptionsEh(oe);
  }
  HorzScrollBar()->SetTracking(true);
  VertScrollBar()->SetTracking(true);
  SetFlat(true);
  SetDrawMemoText(true);
  SetTabStop(false);
  SetVTitleMargin(5);
  data_link_->SetReadOnly(false);
}

// Destroying() comes first. Then the auto-scroll timer is killed while the window handle still
// exists, and the shadow source is detached only if it is still the list source.
void TDBLookupGridEh::BeforeDestruction() {
  // While the grid is whole: leaving the shadow source reaches the cell
  // editor and the window, which the base class frees.
  Destroying();
  StopAutoScroll();
  if (ListSource() == shadow_source_.get()) TCustomDBGridEh::SetDataSource(nullptr);
  TCustomDBGridEh::BeforeDestruction();
}

// The members are released in a fixed order: the shadow source, then the key link, then the
// special row.
TDBLookupGridEh::~TDBLookupGridEh() {
  shadow_source_.reset();
  data_link_.reset();
  spec_row_.reset();
}

// Called from RecreateColumnsEh so that the columns get lookup defaults.
TColumnDefValuesEh* TDBLookupGridEh::CreateColumnDefValues() { return new TDBLookupGridColumnDefValuesEh(this); }
TDBGridColumnsEh* TDBLookupGridEh::CreateColumns() {
  // Every column item is made as a TDBLookupGridColumnEh, which gives each column a special-row
  // cell.
  return new TDBGridColumnsEh(this, CollectionItemFactory<TDBLookupGridColumnEh>);
}

void TDBLookupGridEh::SpecRowChanged(TObject*) {
  // Shown or hidden, the special row is a grid row more or less.
  if (IsFilterRowVisible() != (TitleOffset() > (Options().Contains(dgTitles) ? 1 : 0))) LayoutChanged();
  ApplyHeight();
  SelectSpecRowOrValue();
  Invalidate();
}

// The list source is the base grid's own data source. The key data source is held by data_link_.
TDataSource* TDBLookupGridEh::ListSource() const { return TCustomDBGridEh::DataSource(); }

void TDBLookupGridEh::SetDataSource(TDataSource* Value) {
  // While loading with a fixed data source, the value is not taken; only a free notification is
  // registered.
  if (ComponentState().Contains(csLoading) && data_link_->DataSourceFixed()) {
    if (Value != nullptr) Value->FreeNotification(this);
    return;
  }
  // Raises when the list dataset is linked to the new key source, since the list must not depend
  // on the data it writes into.
  if (Value != nullptr && Value->DataSet() != nullptr && ListSource() != nullptr &&
      ListSource()->DataSet() != nullptr && ListSource()->DataSet()->IsLinkedTo(Value))
    DatabaseError(SCircularDataLink, this);
  data_link_->SetDataSource(Value);
  if (Value != nullptr) Value->FreeNotification(this);
  UpdateColumnsList();
}

void TDBLookupGridEh::SetDataField(const String& Value) {
  if (data_field_name_ == Value) return;
  data_field_name_ = Value;
  UpdateColumnsList();
}

// Raises in lookup mode, where the lookup field defines the list, and when the key source is
// fixed.
void TDBLookupGridEh::CheckListWritable() {
  if (lookup_mode_) DatabaseError(SPropDefByLookup, this);
  if (data_link_->DataSourceFixed()) DatabaseError(SDataSourceFixed, this);
}

void TDBLookupGridEh::SetListSource(TDataSource* Value) {
  // The order is check, assign, then test for a circular link, and finally resolve the list fields
  // on the new dataset.
  CheckListWritable();
  TCustomDBGridEh::SetDataSource(Value);
  CheckNotCircular();
  UpdateListFields();
}

void TDBLookupGridEh::SetKeyFieldName(const String& Value) {
  CheckListWritable();
  if (key_field_name_ == Value) return;
  // The name is stored as given; the fields are resolved by UpdateListFields, and names not found
  // are dropped.
  key_field_name_ = Value;
  UpdateListFields();
  LayoutChanged();
}

void TDBLookupGridEh::SetListFieldName(const String& Value) {
  if (list_field_name_ == Value) return;
  list_field_name_ = Value;
  UpdateListFields();
  LayoutChanged();
}

// An index outside the list fields is not rejected here; UpdateListFields falls back to the first
// list field.
void TDBLookupGridEh::SetListFieldIndex(int Value) {
  if (list_field_index_ == Value) return;
  list_field_index_ = Value;
  UpdateListFields();
}

void TDBLookupGridEh::SetKeyValue(const Variant& Value) {
  // Equal keys do nothing, so setting the key from a record change that does not alter it causes
  // no reselect.
  if (VarEqualsEh(key_value_, Value)) return;
  key_value_ = Value;
  SelectSpecRowOrValue();
}

void TDBLookupGridEh::CheckNotCircular() {
  // The check needs both a key source and a list dataset; without either nothing is tested.
  TDataSource* src = data_link_->DataSource();
  if (src == nullptr || ListSource() == nullptr || ListSource()->DataSet() == nullptr) return;
  if (ListSource()->DataSet()->IsLinkedTo(src)) DatabaseError(SCircularDataLink, this);
}

// Each of the five mapped lookup options includes or excludes its grid option; grid options
// outside the mapping keep their state. The height is reapplied because row lines change the row
// height.
void TDBLookupGridEh::SetLookupOptions(TDBLookupGridEhOptions Value) {
  lookup_options_ = Value;
  TDBGridOptions o = Options();
  TDBGridEhOptions oe = OptionsEh();
  auto map = [&](TDBLookupGridEhOption lo, TDBGridOption go) {
    if (Value.Contains(lo)) o.Include(go);
    else o.Exclude(go);
  };
  auto map_eh = [&](TDBLookupGridEhOption lo, TDBGridEhOption go) {
    if (Value.Contains(lo)) oe.Include(go);
    else oe.Exclude(go);
  };
  map(dlgColumnResizeEh, dgColumnResize);
  map(dlgColLinesEh, dgColLines);
  map(dlgRowLinesEh, dgRowLines);
  map_eh(dlgAutoSortMarkingEh, dghAutoSortMarking);
  map_eh(dlgMultiSortMarkingEh, dghMultiSortMarking);
  SetOptions(o);
  SetOptionsEh(oe);
  ApplyHeight();
}

// The list: key fields, list fields and the searched list field resolved on
// the list dataset.
void TDBLookupGridEh::UpdateListFields() {
  TDataSet* ds = ListSource() != nullptr ? ListSource()->DataSet() : nullptr;
  key_fields_ = FindFields(ds, key_field_name_);
  list_fields_ = FindFields(ds, list_field_name_);
  list_field_ = nullptr;
  if (!list_fields_.empty()) {
    // For example, with the list "Name;Code" and index 5, the index is out of range, so Name
    // becomes the searched field.
    const size_t i = list_field_index_ >= 0 && static_cast<size_t>(list_field_index_) < list_fields_.size()
                         ? static_cast<size_t>(list_field_index_)
                         : 0;
    list_field_ = list_fields_[i];
  }
  // The list is active only when the dataset is active and at least one key field was found.
  list_active_ = ds != nullptr && ds->Active() && !key_fields_.empty();
  SelectSpecRowOrValue();
}

// The data fields of the key data source; a data field that is itself a
// lookup field puts the grid in lookup mode (its lookup definition gives
// the list).
void TDBLookupGridEh::UpdateColumnsList() {
  // Rebuilds the data fields from DataField on the key source. Every path ends in
  // UpdateListFields, and a key is read only when data fields were found.
  TDataSet* ds = data_link_ != nullptr ? data_link_->DataSet() : nullptr;
  data_fields_.clear();
  const bool was_lookup = lookup_mode_;
  lookup_mode_ = false;
  if (ds != nullptr && data_link_->Active() && !data_field_name_.empty()) {
    TField* f = ds->FindField(data_field_name_);
    // The key and list names are written straight into the members, bypassing the setters, which
    // refuse changes in lookup mode.
    if (f != nullptr && f->FieldKind() == fkLookup) {
      lookup_mode_ = true;
      shadow_source_->SetDataSet(f->LookupDataSet());
      key_field_name_ = f->LookupKeyFields();
      list_field_name_ = f->LookupResultField();
      TCustomDBGridEh::SetDataSource(shadow_source_.get());
      // In lookup mode the data fields are the lookup field's key fields in the key dataset, not
      // the lookup field itself.
      data_fields_ = FindFields(ds, f->KeyFields());
    } else {
      data_fields_ = FindFields(ds, data_field_name_);
    }
  }
  // On leaving lookup mode, the shadow source is dropped only if it is still the list source; a
  // list source set by hand stays.
  if (was_lookup && !lookup_mode_ && ListSource() == shadow_source_.get()) TCustomDBGridEh::SetDataSource(nullptr);
  UpdateListFields();
  if (lookup_mode_ && !data_fields_.empty()) {
    String names;
    // The names are joined with ";", e.g. "CustId;Branch", and read as one value.
    for (TField* f : data_fields_) names += (names.empty() ? "" : ";") + f->FieldName();
    SetKeyValue(ds->FieldValues(names));
  } else if (!data_fields_.empty()) {
    SetKeyValue(ds->FieldValues(data_field_name_));
  }
}

void TDBLookupGridEh::DataFieldChanged() { UpdateColumnsList(); }

// With no key data source the grid stands alone: it keeps the key itself and can change it
// whenever the list is active. With a source, it needs data fields that can be modified.
bool TDBLookupGridEh::CanModify() {
  if (!list_active_ || data_link_->ReadOnly()) return false;
  if (data_link_->DataSource() == nullptr) return true;
  if (data_fields_.empty()) return false;
  return FieldsCanModify(data_fields_);
}

bool TDBLookupGridEh::IsKeyValueValid(const Variant& Value) {
  // A single key field, or none, takes any non-array value. Several need an array of exactly that
  // many elements: bounds 0..1 suit two key fields.
  if (key_fields_.size() <= 1) return !VarIsArray(Value);
  return VarIsArray(Value) &&
         VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1 == static_cast<int>(key_fields_.size());
}

// The border is the outer height less the client height, and 0 before the window exists.
int TDBLookupGridEh::GetBorderHeight() { return HandleAllocated() ? Height() - ClientHeight() : 0; }
int TDBLookupGridEh::DataRowHeight() { return DefaultRowHeight(); }
int TDBLookupGridEh::DataRowLineHeight() {
  return DefaultRowHeight() + (Options().Contains(dgRowLines) ? GridLineWidth() : 0);
}

// 0 while the special row is hidden, otherwise one data row plus a grid line when row lines are
// on.
int TDBLookupGridEh::SpecRowHeight() const {
  if (!spec_row_ || !spec_row_->Visible()) return 0;
  return DefaultRowHeight() + (Options().Contains(dgRowLines) ? GridLineWidth() : 0);
}

// For example, a title row of 20, data rows of 18, Count 7, line width 1, a border of 4 and a
// hidden special row give 20 + 126 + 8 + 4 = 158.
int TDBLookupGridEh::HeightForRows(int Count) {
  int h = 0;
  if (Options().Contains(dgTitles)) h += RowCount() > 0 && TitleOffset() > 0 ? RowHeights(0) : DefaultRowHeight();
  h += Count * DataRowHeight();
  if (Options().Contains(dgRowLines)) h += (Count + 1) * GridLineWidth();
  return h + GetBorderHeight() + SpecRowHeight();
}

void TDBLookupGridEh::ApplyHeight() {
  if (!spec_row_) return;
  // in_select_ keeps SetBounds from turning this exact height back into a row count. It also makes
  // SelectSpecRowOrValue return at once while the height is set.
  in_select_ = true;
  SetHeight(HeightForRows(row_count_));
  in_select_ = false;
}

void TDBLookupGridEh::SetLookupRowCount(int Value) {
  // The row count is kept between 1 and 100.
  row_count_ = std::clamp(Value, 1, 100);
  ApplyHeight();
}

void TDBLookupGridEh::SetShowTitles(bool Value) {
  TDBGridOptions o = Options();
  if (Value) o.Include(dgTitles);
  else o.Exclude(dgTitles);
  SetOptions(o);
  ApplyHeight();
}

void TDBLookupGridEh::SetUseMultiTitleEh(bool Value) {
  SetUseMultiTitle(Value);
  ApplyHeight();
}

void TDBLookupGridEh::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Any other height snaps to whole rows. For example, with a base of 24, rows of 19 and a
  // requested height of 120, (120 - 24) / 19 = 5 rows, and the height becomes 24 + 95 = 119.
  if (spec_row_ && !in_select_ && AHeight != Height()) {
    const int base = HeightForRows(0);
    const int per_row = DataRowHeight() + (Options().Contains(dgRowLines) ? GridLineWidth() : 0);
    const int rows = per_row > 0 ? std::max(1, (AHeight - base) / per_row) : 1;
    row_count_ = std::min(rows, 100);
    AHeight = HeightForRows(row_count_);
  }
  TCustomDBGridEh::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TDBLookupGridEh::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomDBGridEh::Notification(AComponent, Operation);
  if (Operation != opRemove || !data_link_) return;
  // When the key data source is removed, the grid lets go of it through SetDataSource, which also
  // rebuilds the fields.
  if (AComponent == data_link_->DataSource()) SetDataSource(nullptr);
}

bool TDBLookupGridEh::LocateKey() {
  // Returns false for an empty key, an inactive list or a key of the wrong shape. On success, the
  // list cursor rests on the key's record.
  if (VarIsEmpty(key_value_) || !list_active_) return false;
  TDataSet* ds = ListSource()->DataSet();
  if (!IsKeyValueValid(key_value_)) return false;
  try {
    return ds->Locate(key_field_name_, key_value_, {});
  } catch (const EVariantError&) {
    return false;  // a key of a type the key field does not take
  }
}

void TDBLookupGridEh::SelectSpecRowOrValue() {
  // The in_select_ guard stops re-entry through record-change events that Locate and First
  // trigger.
  if (in_select_ || !spec_row_) return;
  in_select_ = true;
  spec_row_selected_ = false;
  if (spec_row_->Visible()) {
    spec_row_selected_ = VarEqualsEh(key_value_, spec_row_->Value());
    // ShowIfNotInKeyList lets a key missing from the list show as the special row. This is not
    // applied during the grid's own selection (selecting_).
    if (!spec_row_selected_ && !selecting_ && spec_row_->ShowIfNotInKeyList() && !LocateKey())
      spec_row_selected_ = true;
  }
  // No row stands for a key the list does not hold: the list shows its
  // first row, and its text is empty, as nothing is chosen.
  bool no_row = false;
  // While the grid writes a key itself, the list cursor is already where the user put it, so it is
  // not moved.
  if (list_active_ && !selecting_) {
    if (!LocateKey() && !spec_row_selected_) {
      ListSource()->DataSet()->First();
      no_row = true;
    }
    KeyValueChanged();
  }
  if (list_field_ == nullptr || no_row) text_.clear();
  else if (spec_row_selected_) {
    // The list field's column; before the columns exist, its place among
    // the dataset's fields (the default columns' order).
    int index = Columns()->Count() > 0 ? -1 : list_field_->Index();
    // Columns are matched to the list field by name, ignoring case.
    for (int i = 0; i < Columns()->Count() && index < 0; ++i)
      if (SameText(Columns()->Items(i)->FieldName(), list_field_->FieldName())) index = i;
    text_ = index >= 0 ? spec_row_->GetCellText(index) : String();
  } else if (list_active_ && !ListSource()->DataSet()->IsEmpty()) {
    // Otherwise the shown text is the list field's display text at the located record.
    text_ = list_field_->DisplayText();
  } else {
    text_.clear();
  }
  in_select_ = false;
  UpdateDisplay();
}

void TDBLookupGridEh::SelectKeyValue(const Variant& Value) {
  // selecting_ tells SelectSpecRowOrValue, reached through the record change, not to relocate the
  // list or to pick the special row from the key.
  selecting_ = true;
  try {
    // A standalone grid takes the key itself. A bound grid writes the key into its data fields,
    // and only when Edit succeeds.
    if (data_fields_.empty()) SetKeyValue(Value);
    else if (data_link_->Edit()) {
      String names;
      for (TField* f : data_fields_) names += (names.empty() ? "" : ";") + f->FieldName();
      data_link_->DataSet()->SetFieldValues(names, Value);
    }
  } catch (...) {
    // The flag is cleared before the exception is passed on, so later selections are not left
    // blocked.
    selecting_ = false;
    throw;
  }
  selecting_ = false;
  Invalidate();
  UpdateDisplay();
  // After the selection, on_click_ runs first and then SelectionChanged.
  if (on_click_) on_click_(this);
  SelectionChanged();
}

void TDBLookupGridEh::UpdateDisplay() {
  // No repaint while the component is loading.
  if (!ComponentState().Contains(csLoading)) Invalidate();
}

void TDBLookupGridEh::SelectSpecRow() {
  if (!spec_row_->Visible()) return;
  // Whether the special row was already chosen is taken before the flag is set.
  const bool changed = !spec_row_selected_;
  // Set before the key is written, so the reselect that follows keeps the special row.
  spec_row_selected_ = true;
  SelectKeyValue(spec_row_->Value());
  // The key may equal what was shown: the row is the selection all the same.
  spec_row_selected_ = true;
  if (changed) Invalidate();
}

void TDBLookupGridEh::MoveSelection(int Distance) {
  // The list must be active; otherwise nothing moves.
  if (!list_active_) return;
  TDataSet* ds = ListSource()->DataSet();
  bool no_row = false;
  if (!spec_row_selected_) {
    // The selected key is the current row unless the list moved: re-centre.
    const Variant cur = ds->IsEmpty() ? Unassigned() : ds->FieldValues(key_field_name_);
    // An empty key or a key missing from the list counts as no selected row.
    if (VarIsEmpty(key_value_) || !VarEqualsEh(cur, key_value_)) no_row = !LocateKey();
  }
  // From no row (no key, or one the list does not hold) the list starts at
  // its first row, as from the special row; up goes to the special row.
  if (no_row && Distance < 0 && spec_row_->Visible()) {
    ds->First();
    SelectSpecRow();
    return;
  }
  // Downwards from the special row or from no row, the moves are counted from the first row:
  // Distance 3 means First, then MoveBy(2), which is the third row. Upwards from the special row
  // nothing happens.
  if (spec_row_selected_ || no_row) {
    if (Distance <= 0 && spec_row_selected_) return;
    ds->First();
    if (Distance > 1) ds->MoveBy(Distance - 1);
  } else {
    const int moved = ds->MoveBy(Distance);
    // MoveBy returns the distance actually moved, so a shorter move means the top was reached. For
    // example, at the first row, Distance -1 moves 0, and the special row takes the selection.
    if (Distance < 0 && moved > Distance && spec_row_->Visible()) {
      ds->First();
      SelectSpecRow();
      return;
    }
  }
  if (!ds->IsEmpty()) SelectKeyValue(ds->FieldValues(key_field_name_));
}

void TDBLookupGridEh::KeyDown(Word& Key, TShiftState Shift) {
  // The navigation keys act only when the grid can change its key and neither Alt nor Ctrl is
  // held.
  if (CanModify() && !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl)) {
    TDataSet* ds = ListSource()->DataSet();
    // A page is the visible record count less one row: with 10 rows, Page Up moves -9.
    const int rows = std::max(1, DataLink()->RecordCount());
    bool horz = HorzScrollBar()->Visible();
    switch (Key) {
      case VK_PRIOR: MoveSelection(1 - rows); Key = 0; return;
      case VK_NEXT: MoveSelection(rows - 1); Key = 0; return;
      case VK_HOME:
        ds->First();
        if (!ds->IsEmpty()) SelectKeyValue(ds->FieldValues(key_field_name_));
        Key = 0;
        return;
      case VK_END:
        ds->Last();
        if (!ds->IsEmpty()) SelectKeyValue(ds->FieldValues(key_field_name_));
        Key = 0;
        return;
      case VK_UP: MoveSelection(-1); Key = 0; return;
      case VK_DOWN: MoveSelection(1); Key = 0; return;
      case VK_LEFT:
        // Without a horizontal scroll bar, the left and right arrows act like up and down; with
        // one, they scroll the grid.
        if (!horz) { MoveSelection(-1); Key = 0; return; }
        break;
      case VK_RIGHT:
        if (!horz) { MoveSelection(1); Key = 0; return; }
        break;
      default: break;
    }
  }
  // The special row's shortcut selects it, whether or not the navigation keys handled anything.
  if (spec_row_->Visible() && ShortCut(Key, Shift) == spec_row_->ShortCut() && CanModify()) {
    SelectSpecRow();
    Key = 0;
    return;
  }
  TCustomDBGridEh::KeyDown(Key, Shift);
}

void TDBLookupGridEh::KeyPress(WideChar& Key) {
  // The search runs before the base grid sees the character.
  ProcessSearchKey(Key);
  TCustomDBGridEh::KeyPress(Key);
}

bool TDBLookupGridEh::IsListSearchable() const {
  if (list_field_ == nullptr) return false;
  const TFieldKind k = list_field_->FieldKind();
  // Only stored or internal-calculated string fields are searched; lookup and calculated fields
  // are not.
  return (k == fkData || k == fkInternalCalc) && ftStringTypes.Contains(list_field_->DataType());
}

void TDBLookupGridEh::ProcessSearchKey(WideChar Key) {
  if (!IsListSearchable() || Key == VK_BACK || Key == VK_ESCAPE || !IsTextChar(Key) || !CanModify()) return;
  const Cardinal now = GetTickCount();
  // Cardinal is unsigned, so the difference stays right across the tick counter's wraparound.
  if (now - search_time_ > kSearchPause) {
    search_text_.clear();
    search_pending_ = 0;
  }
  search_time_ = now;
  // The search text never grows past 32 characters; further keys are dropped until the pause
  // resets it.
  if (Utf8Length(search_text_) >= 32) return;
  String s = search_text_;
  // search_pending_ carries the first half of a surrogate pair between calls.
  Utf8AppendWideChar(s, Key, search_pending_);
  if (search_pending_ != 0) return;  // the first half of a pair: wait for the second
  TDataSet* ds = ListSource()->DataSet();
  // The search is case-insensitive and matches a prefix. The text keeps the new character only
  // when a record matched, so a key that matches nothing is dropped.
  if (ds->Locate(list_field_->FieldName(), s, {loCaseInsensitive, loPartialKey})) {
    SelectKeyValue(ds->FieldValues(key_field_name_));
    search_text_ = s;
  }
}

int TDBLookupGridEh::RowAtY(int Y) const {
  // Returns -2 for no row, -1 for the special row, and otherwise the index among the visible
  // records. The column under LeftCol is probed, so X does not matter.
  if (Y < 0 || ColCount() == 0) return -2;
  const TGridCoord cell = MouseCoord(CellRect(LeftCol(), 0).Left, Y);
  if (cell.Y < 0) return -2;
  if (cell.Y == SpecGridRow()) return -1;
  const int row = cell.Y - TitleOffset();
  return row >= 0 && row < DataLink()->RecordCount() ? row : -2;
}

// For example, distance 0 gives 200 ms, 10 gives 50 ms, and anything from 13 up gives 10 ms.
int TDBLookupGridEh::AutoScrollInterval(int Distance) { return std::max(10, 200 - 15 * Distance); }

void TDBLookupGridEh::StartAutoScroll(int Distance, int Direction) {
  scroll_direction_ = Direction;
  // Calling SetTimer again with the same id replaces the timer, so the interval follows the
  // pointer's distance as it moves.
  if (HandleAllocated()) SetTimer(Handle(), kAutoScrollTimer, static_cast<Cardinal>(AutoScrollInterval(Distance)));
}

void TDBLookupGridEh::StopAutoScroll() {
  // The timer is killed only when one was started, shown by a nonzero direction.
  if (scroll_direction_ != 0 && HandleAllocated()) KillTimer(Handle(), kAutoScrollTimer);
  scroll_direction_ = 0;
}

void TDBLookupGridEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const int row = RowAtY(Y);
  if (row == -1) {
    // No column sizing or title press on the special row.
    if (Button == mbLeft && CanModify()) {
      tracking_ = true;
      SelectSpecRow();
    }
    // TCustomControl::MouseDown skips the grid's own handling, so the special row gets no column
    // sizing or title press.
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  if (Button == mbLeft && CanModify()) {
    tracking_ = true;
    if (row >= 0) {
      TDataSet* ds = ListSource()->DataSet();
      // When the special row is chosen and row 0 is the active record, the list does not move; the
      // current record simply becomes the key.
      if (spec_row_selected_ && row == 0 && DataLink()->ActiveRecord() == 0) {
        SelectKeyValue(ds->FieldValues(key_field_name_));
      } else {
        // The list moves by the row's offset from the active record, e.g. row 5 with active record
        // 2 moves 3.
        ds->MoveBy(row - DataLink()->ActiveRecord());
        SelectKeyValue(ds->FieldValues(key_field_name_));
      }
    }
  }
  TCustomDBGridEh::MouseDown(Button, Shift, X, Y);
}

void TDBLookupGridEh::MouseMove(TShiftState Shift, int X, int Y) {
  if (tracking_ && Shift.Contains(ssLeft) && CanModify()) {
    const int row = RowAtY(Y);
    const int bottom = ClientHeight();
    // Above or below the client area, the timer scrolls one row per tick towards the pointer. For
    // example, Y = -5 gives a 125 ms interval.
    if (Y < 0) StartAutoScroll(-Y, -1);
    else if (Y >= bottom) StartAutoScroll(Y - bottom + 1, 1);
    else {
      StopAutoScroll();
      if (row == -1 && !spec_row_selected_) SelectSpecRow();
      else if (row >= 0 && row != DataLink()->ActiveRecord()) {
        TDataSet* ds = ListSource()->DataSet();
        ds->MoveBy(row - DataLink()->ActiveRecord());
        SelectKeyValue(ds->FieldValues(key_field_name_));
      } else if (row >= 0 && spec_row_selected_) {
        SelectKeyValue(ListSource()->DataSet()->FieldValues(key_field_name_));
      }
    }
  }
  TCustomDBGridEh::MouseMove(Shift, X, Y);
}

void TDBLookupGridEh::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Releasing the button always ends tracking and auto-scroll.
  StopAutoScroll();
  tracking_ = false;
  TCustomDBGridEh::MouseUp(Button, Shift, X, Y);
}

void TDBLookupGridEh::LinkActive(bool Value) {
  TCustomDBGridEh::LinkActive(Value);
  // After the base grid reacts, the list fields are resolved again on the now active or inactive
  // list.
  UpdateListFields();
}

void TDBLookupGridEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // The grid asks for the arrow and character keys, so a dialog does not use them for
      // navigation.
      Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    case WM_VSCROLL:
      // Vertical scrolling is handled fully by WMVScroll; the base grid never sees it.
      WMVScroll(Message);
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A press on the special row is the list's, not a filter cell's.
      if (RowAtY(GET_Y_LPARAM(Message.LParam)) == -1) {
        // TCustomGrid is called directly, skipping TCustomDBGridEh's handling.
        TCustomGrid::Dispatch(Message);
        return;
      }
      break;
    case WM_SETCURSOR:
      // The pointer keeps its shape over the special row.
      if (LOWORD(static_cast<uintptr_t>(Message.LParam)) == HTCLIENT && Screen != nullptr &&
          RowAtY(ScreenToClient(GetCursorPos()).Y) == -1) {
        ::SetCursor(Screen->Cursors(crArrow));
        Message.Result = 1;
        return;
      }
      break;
    case WM_TIMER:
      // Each tick moves the selection one row in scroll_direction_.
      if (Message.WParam == kAutoScrollTimer && scroll_direction_ != 0) {
        MoveSelection(scroll_direction_);
        return;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TCustomDBGridEh::Dispatch(Message);
      // A repaint follows the focus change, since IsCellHighlighted picks its colour by focus.
      Invalidate();
      return;
    default: break;
  }
  TCustomDBGridEh::Dispatch(Message);
}

void TDBLookupGridEh::DefineFieldMap() {
  TDataSet* ds = DataLink()->DataSet();
  // Customised columns, a missing dataset or an empty list-field name leave the mapping to the
  // base grid.
  if (ds == nullptr || Columns()->State() == csCustomized || list_field_name_.empty())
    return TCustomDBGridEh::DefineFieldMap();
  const std::vector<TField*> fields = FindFields(ds, list_field_name_);
  if (fields.empty()) return TCustomDBGridEh::DefineFieldMap();
  // The map is dense and holds only the list fields, in the order of the list-field names.
  DataLink()->SetSparseMap(false);
  for (TField* f : fields) DataLink()->AddMapping(f->FieldName());
}

bool TDBLookupGridEh::CellHas3DFrame(int ACol, int ARow) {
  // Cells of the special row never get a 3D frame.
  return ARow != SpecGridRow() && TCustomDBGridEh::CellHas3DFrame(ACol, ARow);
}

bool TDBLookupGridEh::IsCellHighlighted(int ACol, int ARow, int DataCol, int DataRow, TColor& Background,
                                        TGridDrawState& State, TFont* AFont) {
  if (!list_active_) return TCustomDBGridEh::IsCellHighlighted(ACol, ARow, DataCol, DataRow, Background, State, AFont);
  TDataSet* ds = ListSource()->DataSet();
  // Only the record whose key equals key_value_ is highlighted, and none while the special row is
  // chosen.
  if (spec_row_selected_ || ds->IsEmpty() || !VarEqualsEh(ds->FieldValues(key_field_name_), key_value_)) return false;
  // The bright highlight shows while focused or without dgAlwaysShowSelection; otherwise the
  // button-shadow colour shows.
  Background = IsGridOrEditorFocused() || !Options().Contains(dgAlwaysShowSelection) ? clHighlight : clBtnShadow;
  if (AFont != nullptr) AFont->SetColor(clHighlightText);
  return true;
}

// The special row's cells: the column's special-row text, colour and font,
// in the highlight colours while the special row is the selection.
void TDBLookupGridEh::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  // Other rows, and special-row cells of no width, are drawn by the base grid.
  if (ARow != SpecGridRow() || ARect.Right <= ARect.Left)
    return TCustomDBGridEh::DrawCell(ACol, ARow, ARect, AState);
  TCanvas* cv = Canvas();
  const int dc = RawToDataColumn(ACol);
  auto* column = dc >= 0 && dc < Columns()->Count() ? dynamic_cast<TDBLookupGridColumnEh*>(Columns()->Items(dc)) : nullptr;
  // A cell with no lookup column is filled in the grid's colour.
  if (column == nullptr) {
    cv->Brush()->SetColor(Color());
    cv->FillRect(ARect);
    return;
  }
  TGridColumnSpecCellEh* cell = column->SpecCell();
  cv->SetFont(cell->Font());
  cv->Brush()->SetColor(cell->Color());
  // The highlight replaces the cell's own colours while the special row is the selection.
  if (spec_row_selected_) {
    cv->Brush()->SetColor(clHighlight);
    cv->Font()->SetColor(clHighlightText);
  }
  // The text routine mirrors the alignment for right-to-left reading.
  DrawCellText(cv, ARect, true, 2, 2, cell->Text(), column->Alignment(), tlTop, false, column->EndEllipsis(), 0, 0);
}

void TDBLookupGridEh::Paint() {
  TCustomDBGridEh::Paint();
  const int row = SpecGridRow();
  // Nothing is drawn without a special row, without it being chosen, or with no scrolling columns.
  if (row < 0 || !spec_row_selected_ || ColCount() <= FixedCols()) return;
  const TRect box = BoxRect(FixedCols(), row, ColCount() - 1, row);
  if (box.Right > box.Left && box.Bottom > box.Top) Canvas()->DrawFocusRect(box);
}

void TDBLookupGridEh::SetHideVertScrollBar(bool Value) {
  if (hide_vert_scroll_bar_ == Value) return;
  hide_vert_scroll_bar_ = Value;
  UpdateScrollBar();
}

void TDBLookupGridEh::UpdateScrollBar() {
  // Nothing happens before the window exists or without a data link.
  if (!HandleAllocated() || !DataLink()) return;
  TDataSet* ds = DataLink()->Active() ? DataLink()->DataSet() : nullptr;
  int min = 0, max = 0, page = 0, pos = 0;
  if (ds != nullptr && !hide_vert_scroll_bar_) {
    // For example, 50 records and a page of 10 give the range 1..59, with the position at RecNo.
    // With 10 records or fewer, max equals min and the bar is hidden.
    if (ds->IsSequenced()) {
      min = 1;
      page = std::max(1, VisibleDataRowCount());
      const int count = ds->RecordCount();
      max = count > page ? count + page - 1 : min;
      pos = std::max(min, ds->RecNo());
    } else {
      // Without record numbers, the bar has five positions: 0 at the start, 4 at the end, and 2
      // anywhere between.
      max = 4;
      pos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
    }
  }
  // An unchanged state returns early, so SetScrollInfo is called only when something differs.
  if (vert_bar_.Set && vert_bar_.Min == min && vert_bar_.Max == max && vert_bar_.Page == page && vert_bar_.Pos == pos)
    return;
  vert_bar_ = {min, max, page, pos, true};
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = min;
  si.nMax = max;
  si.nPage = static_cast<UINT>(page);
  si.nPos = pos;
  SetScrollInfo(Handle(), SB_VERT, si, true);
  if (max <= min) ShowScrollBar(Handle(), SB_VERT, false);
}

// The bar moves the list's rows; the chosen key stays.
void TDBLookupGridEh::WMVScroll(TMessage& Message) {
  search_text_.clear();
  if (!DataLink()->Active()) return;
  TDataSet* ds = DataLink()->DataSet();
  const int active = DataLink()->ActiveRecord();
  const int rows = std::max(1, DataLink()->RecordCount());
  // HIWORD holds only 16 bits. When the 32-bit track position agrees in its low 16 bits, the full
  // value is used, so lists longer than 65535 rows still scroll right.
  int pos = HIWORD(Message.WParam);
  SCROLLINFO si;
  si.fMask = SIF_TRACKPOS;
  if (GetScrollInfo(Handle(), SB_VERT, si) && (si.nTrackPos & 0xFFFF) == pos) pos = si.nTrackPos;
  switch (LOWORD(Message.WParam)) {
    // For example, with active record 3, MoveBy(-4) lands one row above the top visible row, so
    // the view scrolls one line up.
    case SB_LINEUP: ds->MoveBy(-active - 1); break;
    // With 10 rows and active record 3, this moves 7, to one row past the last visible row.
    case SB_LINEDOWN: ds->MoveBy(rows - active); break;
    // With 10 rows and active record 3, this moves -12, a row 9 above the top visible row.
    case SB_PAGEUP: ds->MoveBy(-(active + rows - 1)); break;
    // With 10 rows and active record 3, this moves 15, to row 18, which is 9 past the last visible
    // row.
    case SB_PAGEDOWN: ds->MoveBy(2 * rows - active - 2); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      if (ds->IsSequenced()) {
        ds->SetRecNo(std::max(1, pos));
      } else if (LOWORD(Message.WParam) == SB_THUMBPOSITION) {
        // Without record numbers, only the thumb's release acts; positions 1 and 3 page up and
        // down.
        switch (pos) {
          case 0: ds->First(); break;
          case 1: ds->MoveBy(-(active + rows - 1)); break;
          case 3: ds->MoveBy(2 * rows - active - 2); break;
          case 4: ds->Last(); break;
          default: break;
        }
      }
      break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    default: break;
  }
  UpdateScrollBar();
}

// ---------------------------------------------------------------------------
// TPopupDataGridEh

TPopupDataGridEh::TPopupDataGridEh(TComponent* AOwner) : TDBLookupGridEh(AOwner) {
  {
    TControlStyle cs = ControlStyle();
    cs.Include(csReplicatable);
    // With csNoStdEvents the standard key and mouse events are not fired for the popup.
    cs.Include(csNoStdEvents);
    SetControlStyle(cs);
  }
  // The popup parents its own size grip. A resize through the grip sets resized_.
  size_grip_ = new TSizeGripEh(this);
  size_grip_->SetParent(this);
  size_grip_->SetVisible(true);
  size_grip_->SetOnParentResized({this, &TPopupDataGridEh::GripResized});
  SetShowHint(true);
}

void TPopupDataGridEh::GripResized(TObject*) { resized_ = true; }

// With Ctl3D: a raised edge all round, in the window's two outer pixels.
void TPopupDataGridEh::PaintBorder() {
  if (!Ctl3D() || !HandleAllocated()) return;
  // The window DC covers the non-client area, where the raised edge is drawn.
  HDC dc = GetWindowDC(Handle());
  if (dc == nullptr) return;
  TRect r{0, 0, Width(), Height()};
  DrawEdge(dc, r, EDGE_RAISED, BF_RECT);
  ReleaseDC(Handle(), dc);
}

TPopupDataGridEh::~TPopupDataGridEh() = default;

void TPopupDataGridEh::CreateParams(TCreateParams& Params) {
  TDBLookupGridEh::CreateParams(Params);
  // The window is a popup and a tool window. It gets WS_BORDER only without Ctl3D, since
  // PaintBorder draws the raised edge.
  Params.Style = WS_POPUP | WS_CLIPCHILDREN;
  if (!Ctl3D()) Params.Style |= WS_BORDER;
  Params.ExStyle = WS_EX_TOOLWINDOW;
  Params.WindowClass.style = CS_SAVEBITS | CS_HREDRAW;
}

// The popup never takes focus; WM_MOUSEACTIVATE keeps it from activating too.
bool TPopupDataGridEh::CanFocus() const { return false; }

void TPopupDataGridEh::CloseUp(bool Accept) {
  // A column's drop-down grid has no owner: the editor it shows under is
  // its parent.
  auto* owner = dynamic_cast<IPopupOwnerEh*>(Owner());
  if (owner == nullptr) owner = dynamic_cast<IPopupOwnerEh*>(Parent());
  // With neither an owner nor a parent that takes popups, closing does nothing.
  if (owner != nullptr) owner->CloseUp(Accept);
}

void TPopupDataGridEh::SelectionChanged() {
  // OnChange fires only after a key or mouse action in the popup, not for a key set from outside.
  if (key_used_ && on_change_) on_change_(this);
}

void TPopupDataGridEh::KeyDown(Word& Key, TShiftState Shift) {
  key_used_ = true;
  TDBLookupGridEh::KeyDown(Key, Shift);
}

void TPopupDataGridEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  key_used_ = true;
  mouse_inside_ = true;
  TDBLookupGridEh::MouseDown(Button, Shift, X, Y);
}

void TPopupDataGridEh::MouseMove(TShiftState Shift, int X, int Y) {
  key_used_ = true;
  // With no button held, the row under the pointer becomes the selection; hovering is enough.
  if (!Shift.Contains(ssLeft) && !Shift.Contains(ssRight) && !Shift.Contains(ssMiddle) && CanModify()) {
    const int row = RowAtY(Y);
    if (row == -1 && !SpecRowSelected()) SelectSpecRow();
    else if (row >= 0 && (row != DataLink()->ActiveRecord() || SpecRowSelected())) {
      TDataSet* ds = ListSource()->DataSet();
      ds->MoveBy(row - DataLink()->ActiveRecord());
      SelectKeyValue(ds->FieldValues(KeyFieldName()));
    }
  }
  TDBLookupGridEh::MouseMove(Shift, X, Y);
}

void TPopupDataGridEh::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The flag is read and cleared before the base handling. A release with no press inside the
  // popup is ignored.
  const bool inside = mouse_inside_;
  mouse_inside_ = false;
  TDBLookupGridEh::MouseUp(Button, Shift, X, Y);
  if (!inside) return;
  const TRect client = ClientRect();
  // A release outside the client area closes the popup without accepting.
  if (X < client.Left || X >= client.Right || Y < client.Top || Y >= client.Bottom) {
    CloseUp(false);
    return;
  }
  const int row = RowAtY(Y);
  // A release on a data row, or on the visible special row, accepts; elsewhere, such as a title,
  // the popup stays open.
  if (row >= 0 || (row == -1 && SpecRow()->Visible())) CloseUp(true);
}

void TPopupDataGridEh::Resize() {
  TDBLookupGridEh::Resize();
  // The grip follows the popup's new size.
  if (size_grip_ != nullptr) size_grip_->UpdatePosition();
}

void TPopupDataGridEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEACTIVATE:
      // Clicks do not activate the popup, so the editor keeps its focus.
      Message.Result = MA_NOACTIVATE;
      return;
    case WM_ERASEBKGND:
      // The erase is reported as done, so the background is not cleared before painting.
      Message.Result = 1;
      return;
    case WM_NCCALCSIZE:
      TDBLookupGridEh::Dispatch(Message);
      // The raised edge is two pixels wide: one more than the flat border.
      if (Ctl3D() && Message.LParam != 0)
        InflateRect(reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0], -(2 - FlatBorderWidth()),
                    -(2 - FlatBorderWidth()));
      // With a flat border width of 1, the client rectangle shrinks by one more pixel on each
      // side.
      return;
    case WM_NCPAINT:
      TDBLookupGridEh::Dispatch(Message);
      PaintBorder();
      return;
    case WM_KEYDOWN: {
      // The popup never has the focus: its owner passes the list's keys on,
      // and the standard key events are off for it.
      Word key = static_cast<Word>(Message.WParam);
      // The key goes straight to KeyDown; writing it back lets the sender see 0 when the list used
      // it.
      KeyDown(key, KeyDataToShiftState(Message.LParam));
      Message.WParam = key;
      return;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(Message.LParam);
      if (wp != nullptr && !(wp->flags & SWP_NOSIZE)) {
        // A resize never makes the popup smaller than one scroll-bar width across or one
        // scroll-bar height down.
        wp->cx = std::max(wp->cx, GetSystemMetrics(SM_CXVSCROLL));
        wp->cy = std::max(wp->cy, GetSystemMetrics(SM_CYVSCROLL));
      }
      break;
    }
    default: break;
  }
  TDBLookupGridEh::Dispatch(Message);
}
