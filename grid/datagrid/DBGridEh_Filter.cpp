// The filter row and sorting of the grid: the filter-row editor, the column
// filters, the data service that hands filter and sort order to whoever
// applies them, and the storage interceptors of columns.
#include <algorithm>
#include <cstdint>

#include <exception>

#include "grid/datagrid/DBGridEh.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

namespace {

// Set once by InitDBGridEhFilters and deleted by FinalDBGridEhFilters. Every grid's
// DefaultApplyFilter and DefaultApplySorting do nothing while it is null.
TDBGridEhDataService* g_data_service = nullptr;

// Codes of the filter editor's drop-down items (stored as item objects).
enum TFilterItemCode : intptr_t {
  // The numbering matters: FilterEditSelectItem treats any code below fiEmpty (only fiValue) as a
  // plain value it lets through, and every other code as a command.
  fiValue = 0,
  fiEmpty = 1,
  fiNotEmpty = 2,
  fiAll = 3,
  fiClearFilter = 4,
  fiSeparator = 5,
  fiOrderAscending = 6,
  fiOrderDescending = 7,
};

// The code is kept in the pointer value itself, with no object behind it; FilterEditSelectItem
// casts it back to intptr_t to read it.
TObject* CodeObject(TFilterItemCode Code) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(Code)); }

// Maps a field type to the kind of operand the filter parser expects. Any type not listed (blobs,
// for one) gives botNon, and GetExpressionAsText then writes no text for it.
TSTOperandTypeEh OperandTypeOf(TFieldType Type) {
  switch (Type) {
    case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString: case ftGuid:
    case ftFixedWideChar: case ftWideMemo:
      return botString;
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
    case ftAutoInc: case ftLargeint:
      return botNumber;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
      return botDateTime;
    case ftBoolean:
      return botBoolean;
    default:
      return botNon;
  }
}

// A value in single quotes, inner quotes doubled, so that the parser reads
// it back whole.
String QuoteFilterValue(const Variant& Value) { return AnsiQuotedStr(VarToStr(Value), '\''); }

// A list-bound filter's text that names no row of the list: "<>Null" (the
// "(Not empty)" entry), "!Null" and the like ask for a key; anything else
// for none.
TSTFilterOperatorEh KeylessCondition(const String& Text) {
  // Parsed as a string condition, because a list-bound column compares texts and never numbers or
  // dates.
  TSTFilterExpressionEh e;
  e.OperandType = botString;
  try {
    ParseSTFilterExpression(Text, e);
  } catch (const Exception&) {
    // A text the parser rejects counts as asking for no key, not as an error: the column still
    // gets a filter.
    return foNull;
  }
  // Only a lone "not null" with no second condition gives foNotNull. "<>Null" does, while "<>Null
  // and <>x" or any plain word gives foNull.
  return e.Operator1 == foNotNull && e.Relation == foNon ? foNotNull : foNull;
}

// True only when none of Shift, Ctrl and Alt is held. The arrow keys below act only without
// modifiers, or with Ctrl alone.
bool NoModifier(TShiftState Shift) { return !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt); }

}  // namespace

// ===========================================================================
// TInplaceFilterEditEh

TRect TInplaceFilterEditEh::GetEditRect() {
  // Moves the text down by one unit, the same offset ShowFilterEditorAt adds to the cell
  // rectangle.
  TRect r = TDBComboBoxEh::GetEditRect();
  r.Top += 1;
  return r;
}

void TInplaceFilterEditEh::InternalSetValue(const Variant& AValue) {
  const Variant copy = AValue;
  TDBComboBoxEh::InternalSetValue(copy);
}

// Key-bound filters (LoadFilterEdit) set the key first and the typed text after it, so the editor
// holds both the key and the text the user sees.
void TInplaceFilterEditEh::SetFilterEditValue(const Variant& Value, const String& Text) {
  SetValue(Value);
  SetEditText(Text);
}

// ===========================================================================
// TSTDBGridEhFilter

TPersistent* TSTDBGridEhFilter::GetOwner() { return grid_; }

// Copies Visible and Local through their setters, so a change of visibility still lays the grid
// out again. Any other source goes to the base class.
void TSTDBGridEhFilter::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TSTDBGridEhFilter*>(Source)) {
    SetVisible(src->Visible());
    SetLocal(src->Local());
    return;
  }
  TPersistent::Assign(Source);
}

// Unchanged values return at once, so assigning the same value causes no layout.
void TSTDBGridEhFilter::SetVisible(bool Value) {
  if (visible_ == Value) return;
  visible_ = Value;
  if (grid_ == nullptr) return;
  // The row is left first; a text its column refuses is reported once the
  // grid is laid out without the row.
  const std::exception_ptr error = Value ? nullptr : grid_->LeaveFilterRow();
  grid_->LayoutChanged();
  if (grid_->HandleAllocated()) {
    grid_->InvalidateEditor();
    grid_->PlaceFilterEditor();
  }
  // Raised last, after the layout and the editor placement, so a refused text never leaves the
  // grid half updated.
  if (error) std::rethrow_exception(error);
}

// ===========================================================================
// TSTColumnFilterEh

TSTColumnFilterEh::TSTColumnFilterEh(TColumnEh* Column)
    : column_(Column),
      key_values_(std::make_unique<TStringList>()),
      list_values_(std::make_unique<TStringList>()),
      list_link_(std::make_unique<TFieldDataLink>()) {
  // The list of shown values and keys is rebuilt on any data change of the list source and
  // whenever that link turns active or inactive.
  list_link_->SetOnDataChange({this, &TSTColumnFilterEh::ListLinkDataChange});
  list_link_->SetOnActiveChange({this, &TSTColumnFilterEh::ListLinkDataChange});
}

// The handlers are detached before the link is released, so nothing the link does on the way out
// reaches ListLinkDataChange.
TSTColumnFilterEh::~TSTColumnFilterEh() {
  list_link_->SetOnDataChange(nullptr);
  list_link_->SetOnActiveChange(nullptr);
  list_link_.reset();
  value_list_.reset();
}

TPersistent* TSTColumnFilterEh::GetOwner() { return column_; }

void TSTColumnFilterEh::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TSTColumnFilterEh*>(Source)) {
    // The field names are copied as stored, not as resolved, so a copy still falls back to the
    // lookup field of its own grid.
    data_field_ = src->data_field_;
    SetVisible(src->visible_);
    key_field_ = src->key_field_;
    list_field_ = src->list_field_;
    SetListSource(src->ListSource());
    return;
  }
  TPersistent::Assign(Source);
}

TCustomDBGridEh* TSTColumnFilterEh::Grid() const { return column_ != nullptr ? column_->Grid() : nullptr; }

TDataSource* TSTColumnFilterEh::ListSource() const { return list_link_->DataSource(); }

// Changing the source drops the cached value list. FilterEditGetItemsList then builds it again
// from the new source the next time the list drops down.
void TSTColumnFilterEh::SetListSource(TDataSource* Value) {
  if (Value == ListSource()) return;
  value_list_.reset();
  list_link_->SetDataSource(Value);
}

void TSTColumnFilterEh::SetVisible(bool Value) {
  if (visible_ == Value) return;
  visible_ = Value;
  // The filter row's cells depend on which columns are filterable, so the grid lays itself out
  // again.
  if (TCustomDBGridEh* g = Grid()) g->LayoutChanged();
}

IMemTableDataFieldValueListEh* TSTColumnFilterEh::ValueList() const { return value_list_.get(); }

void TSTColumnFilterEh::SetValueList(std::unique_ptr<TDatasetFieldValueListEh> Value) { value_list_ = std::move(Value); }

// Gives a field only when the grid's dataset is active and the column's field there is a lookup
// field. Otherwise nullptr, which makes the name getters below fall back to empty text.
TField* TSTColumnFilterEh::LookupField() const {
  TCustomDBGridEh* g = Grid();
  TDataSet* ds = g != nullptr ? g->DataLink()->DataSet() : nullptr;
  if (ds == nullptr || !ds->Active()) return nullptr;
  TField* f = ds->FindField(column_->FieldName());
  return f != nullptr && f->FieldKind() == fkLookup ? f : nullptr;
}

// Priority: an explicit data field, then the lookup field's KeyFields, then the column's own field
// name.
void TSTColumnFilterEh::GetDataFieldName(String& Name) {
  Name = column_->FieldName();
  if (!data_field_.empty()) Name = data_field_;
  else if (TField* f = LookupField()) Name = f->KeyFields();
}

// An explicit key field wins; otherwise a lookup column uses its lookup key fields. An empty
// result marks the filter as free text, not key-bound.
String TSTColumnFilterEh::GetKeyFieldName() {
  if (!key_field_.empty()) return key_field_;
  if (TField* f = LookupField()) return f->LookupKeyFields();
  return String();
}

String TSTColumnFilterEh::GetListFieldName() {
  if (!list_field_.empty()) return list_field_;
  if (TField* f = LookupField()) return f->LookupResultField();
  return String();
}

// A list source overrides the lookup field's dataset, so a filter can be offered a different list
// from the one the cell edits with.
TDataSet* TSTColumnFilterEh::GetLookupDataSet() {
  if (TDataSource* src = ListSource()) return src->DataSet();
  if (TField* f = LookupField()) return f->LookupDataSet();
  return nullptr;
}

// A drop-down needs either a list source or a dataset that offers its own value lists through
// IMemTableEh.
bool TSTColumnFilterEh::CanDropDown() {
  TCustomDBGridEh* g = Grid();
  return ListSource() != nullptr || (g != nullptr && g->MemTableIntf() != nullptr);
}

// Key-bound filters report the key found for their text; free-text filters report the parsed first
// operand.
void TSTColumnFilterEh::GetFilterValue(Variant& Value) {
  Value = GetKeyFieldName().empty() ? expression_.Operand1 : key_value_;
}

void TSTColumnFilterEh::GetSecondFilterValue(Variant& Value) { Value = expression_.Operand2; }

void TSTColumnFilterEh::GetExpressionAsText(String& Text) {
  Text.clear();
  // With no type or no condition (an empty or cleared filter) the text stays empty.
  if (expression_.OperandType == botNon || expression_.Operator1 == foNon) return;
  // A list's value (of a list source or a lookup field) is written as it is,
  // so that it finds its key again; a condition on having a key as one.
  const bool listed = ListSource() != nullptr || !GetKeyFieldName().empty();
  // Free text and the null / not-null conditions go through the general formatter. Only a listed
  // value is written raw, so that SetFilterText can look it up again.
  if (!listed || expression_.Operator1 == foNull || expression_.Operator1 == foNotNull) {
    Text = STFilterExpressionAsText(expression_);
    return;
  }
  const Variant& v = expression_.Operand1;
  if (!VarIsArray(v)) {
    Text = VarToStr(v);
    return;
  }
  // Array elements are quoted and joined by commas: the values a and b'c give 'a','b''c'.
  for (Integer i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i) {
    if (!Text.empty()) Text += ",";
    Text += QuoteFilterValue(VarArrayGet(v, i));
  }
}

// The text is parsed into a copy: a text that does not parse raises and
// leaves the last good filter (expression, key and text) in force.
void TSTColumnFilterEh::SetFilterText(const String& Text) {
  // Everything is built in locals and written to the members only at the end, so a parse error
  // leaves the old expression, key and text together.
  const String key_name = GetKeyFieldName();
  TSTFilterExpressionEh expression;
  Variant key = Null();
  if (!key_name.empty()) {
    // Without a dataset to look the text up in, no key stands for it (an
    // earlier key would filter by a text no longer typed).
    TDataSet* lookup = Text.empty() ? nullptr : GetLookupDataSet();
    // Finds the key whose list-field value equals the text. When no row matches, key stays null or
    // empty and the text becomes a keyless condition.
    if (lookup != nullptr) key = lookup->Lookup(GetListFieldName(), Variant(Text), key_name);
    expression.OperandType = botString;
    if (!VarIsNull(key) && !VarIsEmpty(key)) {
      // A match filters by the text with foIn; the key itself is kept in key_value_ for
      // GetFilterValue.
      expression.Operator1 = foIn;
      expression.Operand1 = Variant(Text);
    } else if (!Text.empty()) {
      expression.Operator1 = KeylessCondition(Text);
    }
  } else {
    // A column without a field gets botNon, which leaves the expression empty when it is shown
    // again.
    TField* f = column_->Field();
    expression.OperandType = f != nullptr ? OperandTypeOf(f->DataType()) : botNon;
    // A date is read as the column shows it, then as its field reads one.
    if (auto* dt = dynamic_cast<TDateTimeField*>(f)) {
      const String shown = column_->DisplayFormat();
      ParseSTFilterExpression(Text, expression, [&](const String& S) { return dt->TextToDateTime(S, shown); });
    } else {
      ParseSTFilterExpression(Text, expression);
    }
    // Free-text filters keep the key they had; only key-bound filters replace it.
    key = key_value_;
  }
  expression_ = expression;
  key_value_ = key;
  filter_text_ = Text;
}

// Repaints the grid and moves the editor to its place, because the column's shown filter text may
// have changed.
void TSTColumnFilterEh::RefreshFilterText(const String& Text) {
  SetFilterText(Text);
  if (TCustomDBGridEh* g = Grid()) {
    g->Invalidate();
    g->PlaceFilterEditor();
  }
}

void TSTColumnFilterEh::Clear() {
  // The key is cleared before the text. An empty text never looks anything up, so a key-bound
  // filter ends with a null key either way.
  key_value_ = Null();
  RefreshFilterText(String());
}

std::unique_ptr<TDatasetFieldValueListEh> TSTColumnFilterEh::BuildValueList() {
  TCustomDBGridEh* g = Grid();
  TDataSet* ds = g != nullptr ? g->DataLink()->DataSet() : nullptr;
  TDataSet* list = ListSource() != nullptr ? ListSource()->DataSet() : nullptr;
  // No list is built unless both the grid's dataset and the list dataset are active.
  // FilterEditGetItemsList then shows only the fixed entries.
  if (ds == nullptr || !ds->Active() || list == nullptr || !list->Active()) return nullptr;
  // Without an explicit list field, the list dataset is expected to hold a field named like the
  // column's.
  TField* f = list->FindField(list_field_.empty() ? column_->FieldName() : list_field_);
  if (f == nullptr) return nullptr;
  auto values = std::make_unique<TDatasetFieldValueListEh>();
  values->SetFieldName(f->FieldName());
  values->SetDataSet(list);
  return values;
}

// Walks the list dataset for the drop-down lists and leaves it on the record
// it was on: moving it here would move whatever else shows that dataset.
void TSTColumnFilterEh::ListLinkDataChange(TObject*) {
  // filling_ stops a nested call from starting a second walk while one is running.
  if (filling_) return;
  TDataSet* ds = ListSource() != nullptr ? ListSource()->DataSet() : nullptr;
  const String key_name = GetKeyFieldName();
  // Not while a record of the list is edited or inserted.
  if (ds == nullptr || ds->State() != dsBrowse || list_field_.empty() || key_name.empty()) return;
  TField* list_f = ds->FieldByName(list_field_);
  TField* key_f = ds->FieldByName(key_name);
  filling_ = true;
  list_values_->Clear();
  key_values_->Clear();
  // The position is saved before the walk. If that record has gone meanwhile, the dataset goes
  // back to its first record.
  const TBookmark place = ds->Bookmark();
  ds->DisableControls();
  try {
    ds->First();
    while (!ds->Eof()) {
      list_values_->Add(list_f->AsString());
      key_values_->Add(key_f->AsString());
      ds->Next();
    }
    if (!place.empty() && ds->BookmarkValid(place)) ds->SetBookmark(place);
    else ds->First();
  } catch (...) {
    ds->EnableControls();
    filling_ = false;
    throw;
  }
  ds->EnableControls();
  filling_ = false;
}

// ===========================================================================
// TDBGridEhDataService

TDBGridEhDataService* DBGridEhDataService() { return g_data_service; }

// A handler set on the service replaces the default, which hands the work to the dataset's
// registered features.
void TDBGridEhDataService::ApplyFilter(TCustomDBGridEh* Grid) {
  if (on_apply_filter_) on_apply_filter_(Grid);
  else DefaultApplyFilter(Grid);
}

void TDBGridEhDataService::ApplySorting(TCustomDBGridEh* Grid) {
  if (on_apply_sorting_) on_apply_sorting_(Grid);
  else DefaultApplySorting(Grid);
}

void TDBGridEhDataService::DefaultApplyFilter(TCustomDBGridEh* Grid) {
  TDataSet* ds = Grid->DataSource() != nullptr ? Grid->DataSource()->DataSet() : nullptr;
  if (ds == nullptr) return;
  // A dataset with no registered features is left unfiltered, without error.
  if (TDatasetFeaturesEh* features = GetDatasetFeaturesForDataSet(ds)) features->ApplyFilter(Grid, ds, true);
}

void TDBGridEhDataService::DefaultApplySorting(TCustomDBGridEh* Grid) {
  TDataSet* ds = Grid->DataSource() != nullptr ? Grid->DataSource()->DataSet() : nullptr;
  if (ds == nullptr) return;
  if (TDatasetFeaturesEh* features = GetDatasetFeaturesForDataSet(ds)) features->ApplySorting(Grid, ds, true);
}

// ===========================================================================
// Storage interceptors

TColumnEh* TColumnEhPropertyInterceptor::Column() const { return dynamic_cast<TColumnEh*>(Target()); }

// Without a column the stored width reads as 0.
int TColumnEhPropertyInterceptor::Width() const {
  TColumnEh* c = Column();
  return c != nullptr ? c->Width() : 0;
}

void TColumnEhPropertyInterceptor::SetWidth(int Value) {
  TColumnEh* c = Column();
  if (c == nullptr) return;
  TCustomDBGridEh* g = c->Grid();
  // On a grid that fits its column widths the stored width sets the fitted width, not the column's
  // own width.
  if (g != nullptr && g->AutoFitColWidths()) c->SetFittedWidth(Value);
  else c->SetWidth(Value);
}

// Writes the column order as quoted field names joined by commas: columns ID and Name give
// "ID","Name".
String TColumnsEhPropertyInterceptor::ColumnsIndex() const {
  auto* cols = dynamic_cast<TDBGridColumnsEh*>(Target());
  String text;
  for (int i = 0; cols != nullptr && i < cols->Count(); ++i) {
    if (i > 0) text += ",";
    text += AnsiQuotedStr(cols->Items(i)->FieldName(), '"');
  }
  return text;
}

// Each stored name, in order, moves the first column of that name (compared without regard to
// case) to the name's position. With stored "B","A" and columns A,B,C, B moves to 0 (B,A,C) and A
// is then already at 1. Unknown names still use up a position.
void TColumnsEhPropertyInterceptor::SetColumnsIndex(const String& Value) {
  columns_index_ = Value;
  auto* cols = dynamic_cast<TDBGridColumnsEh*>(Target());
  if (cols == nullptr) return;
  TStringList names;
  names.SetCommaText(Value);
  // BeginUpdate and EndUpdate around the moves, with EndUpdate also on an exception, keep the
  // collection from being left in update.
  cols->BeginUpdate();
  try {
    for (int pos = 0; pos < names.Count(); ++pos) {
      for (int i = 0; i < cols->Count(); ++i) {
        if (!AnsiSameText(cols->Items(i)->FieldName(), names.Strings(pos))) continue;
        if (pos < cols->Count()) cols->Items(i)->SetIndex(pos);
        break;
      }
    }
  } catch (...) {
    cols->EndUpdate();
    throw;
  }
  cols->EndUpdate();
}

void InitDBGridEhFilters() {
  // The service is created before the interceptors are registered; FinalDBGridEhFilters
  // unregisters them and then deletes it.
  g_data_service = new TDBGridEhDataService();
  RegisterClass<TColumnEhPropertyInterceptor, TStoragePropertyInterceptor>("TColumnEhPropertyInterceptor")
      .Prop("Width", &TColumnEhPropertyInterceptor::Width, &TColumnEhPropertyInterceptor::SetWidth);
  RegisterClass<TColumnsEhPropertyInterceptor, TStoragePropertyInterceptor>("TColumnsEhPropertyInterceptor")
      .Prop("ColumnsIndex", &TColumnsEhPropertyInterceptor::ColumnsIndex,
            &TColumnsEhPropertyInterceptor::SetColumnsIndex);
  RegisterPropertyInterceptor(ClassInfoOf<TColumnEh>(), StoragePropertyInterceptorClassOf<TColumnEhPropertyInterceptor>());
  RegisterPropertyInterceptor(ClassInfoOf<TDBGridColumnsEh>(),
                              StoragePropertyInterceptorClassOf<TColumnsEhPropertyInterceptor>());
}

void FinalDBGridEhFilters() {
  UnregisterPropertyInterceptor(ClassInfoOf<TColumnEh>(),
                                StoragePropertyInterceptorClassOf<TColumnEhPropertyInterceptor>());
  UnregisterPropertyInterceptor(ClassInfoOf<TDBGridColumnsEh>(),
                                StoragePropertyInterceptorClassOf<TColumnsEhPropertyInterceptor>());
  delete g_data_service;
  g_data_service = nullptr;
}

// ===========================================================================
// The grid: the filter-row editor

TInplaceFilterEditEh* TCustomDBGridEh::CreateFilterEditor() { return Create<TInplaceFilterEditEh>(this); }

// A column is filterable only when both the column and its filter are visible.
bool TCustomDBGridEh::IsColumnFilterable(int ColumnIndex) const {
  if (ColumnIndex < 0 || ColumnIndex >= columns_->Count()) return false;
  TColumnEh* c = columns_->Items(ColumnIndex);
  return c->Visible() && c->STFilter()->Visible();
}

void TCustomDBGridEh::InvalidateFilterCell(int ColumnIndex) {
  // The filter row is the row just above the first data row, at title_offset_ - 1.
  if (ColumnIndex >= 0 && IsFilterRowVisible()) InvalidateCell(DataToRawColumn(ColumnIndex), title_offset_ - 1);
}

void TCustomDBGridEh::ShowFilterEditor(int ColumnIndex) {
  if (!st_filter_->Visible() || !IsColumnFilterable(ColumnIndex)) return;
  TDataSet* ds = data_link_->DataSet();
  // The dataset is put in browse mode first, posting or ending a pending edit before the filter is
  // typed.
  if (ds != nullptr && ds->Active()) ds->CheckBrowseMode();
  // The editor is created once, on first use, and reused for every column afterwards.
  if (filter_edit_ == nullptr) {
    filter_edit_ = CreateFilterEditor();
    filter_edit_->SetVisible(false);
    filter_edit_->SetParent(this);
    IInplaceEditEh* intf = filter_edit_;
    intf->SetInplaceEditHolder(this);
    intf->SetBorderStyle(bsNone);
    intf->SetFont(Font());
    intf->GetFont()->SetColor(static_cast<TColor>(0xFF0000));
    // The filter cells' colour: each channel of FixedColor raised by an eighth.
    const int32_t rgb = ColorToRGB(FixedColor());
    // Each channel is raised by an eighth and capped at 255: a channel of 200 gives 225, and 240
    // gives 255, not 270.
    int32_t bk = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int channel = (rgb >> shift) & 0xFF;
      bk |= std::min(255, channel + channel / 8) << shift;
    }
    intf->SetColor(static_cast<TColor>(bk));
    intf->SetOnKeyPress({this, &TCustomDBGridEh::FilterEditKeyPress});
    intf->SetOnExit({this, &TCustomDBGridEh::FilterEditExit});
    filter_edit_->SetFlat(Flat());
  }
  int old_col = -1;
  // The previous column is remembered only while the editor shows, so that its cell is repainted
  // after the move.
  if (filter_edit_col_ >= 0 && filter_edit_->Visible()) {
    old_col = filter_edit_col_;
    HideFilterEditor();
  }
  filter_edit_col_ = ColumnIndex;
  filter_edit_column_ = ColumnIndex >= 0 && ColumnIndex < columns_->Count() ? columns_->Items(ColumnIndex) : nullptr;
  // Set before the cell editor is hidden, so that the grid knows it is in the filter row while the
  // selection moves.
  filter_editing_ = true;
  HideEditor();
  BeginUpdate();
  // Raised only around the selection and scroll change, and lowered on every path out.
  filter_scroll_guard_ = true;
  try {
    const int raw = DataToRawColumn(ColumnIndex);
    // With row selection there is no selected column, so the grid instead scrolls horizontally
    // until the column is in view, never left of the fixed columns.
    if (!options_.Contains(dgRowSelect)) {
      SetSelectedIndex(ColumnIndex);
    } else if (raw < LeftCol() || raw >= LeftCol() + VisibleColCount()) {
      SetLeftCol(std::max(raw, FixedCols()));
    }
  } catch (...) {
    filter_scroll_guard_ = false;
    EndUpdate();
    throw;
  }
  filter_scroll_guard_ = false;
  EndUpdate();
  InvalidateFilterCell(ColumnIndex);
  if (old_col >= 0) InvalidateFilterCell(old_col);
  ShowFilterEditorAt(true);
}

void TCustomDBGridEh::ShowFilterEditorAt(bool ResetText) {
  // While the grid's filter is updating, nothing is placed; the next call after the update does
  // it.
  if (st_filter_->UpdateCount() > 0) return;
  if (filter_edit_ != nullptr && IsFilterRowVisible() && IsColumnFilterable(filter_edit_col_) && filter_editing_) {
    TRect r = CellRect(DataToRawColumn(filter_edit_col_), title_offset_ - 1);
    r.Top += 1;
    // When the filter can no longer be edited, the editor closes and stores its text.
    if (!CanEditFilter()) {
      HideFilterEditor();
      return;
    }
    // On a reset the editor is first collapsed to an empty rectangle while it takes focus and
    // loads its text, and only then moves onto the cell.
    if (ResetText) filter_edit_->SetEditorBounds(TRect{});
    filter_edit_->SetFocus();
    if (ResetText) {
      UpdateFilterEdit(filter_edit_col_);
      filter_edit_->SelectAll();
    }
    filter_edit_->SetEditorBounds(r);
    // Scrolls the editor so its caret is in view after the resize.
    if (filter_edit_->HandleAllocated()) filter_edit_->Perform(EM_SCROLLCARET, 0, 0);
  } else {
    SetFilterEditorVisible(false);
  }
}

// Runs from layouts and size changes (a column's destruction among them):
// when the editor has to close because a selection began, a text of it
// that does not parse is dropped, the column keeping its last good filter.
void TCustomDBGridEh::PlaceFilterEditor() {
  // Only a visible editor in filter mode is moved. ShowFilterEditorAt(false) keeps the text the
  // user is typing.
  if (filter_edit_ == nullptr || !filter_edit_->Visible() || !filter_editing_) return;
  try {
    ShowFilterEditorAt(false);
  } catch (const Exception&) {
  }
}

void TCustomDBGridEh::HideFilterEditor() {
  if (filter_edit_ == nullptr || !filter_edit_->Visible()) return;
  // Focus goes back to the grid before the editor hides, so that hiding it does not leave focus on
  // a hidden control.
  if (filter_edit_->Focused() && CanFocus()) SetFocus();
  filter_edit_->SetVisible(false);
  if (filter_edit_col_ >= 0) {
    InvalidateFilterCell(filter_edit_col_);
    // Stored after hiding and repainting. A text that does not parse raises here with the editor
    // already closed.
    StoreFilterText(filter_edit_col_);
  }
}

void TCustomDBGridEh::SetFilterEditorVisible(bool Show) {
  if (Show) {
    ShowFilterEditor(SelectedIndex());
    return;
  }
  // While the grid's filter is updating, the row is not left.
  if (st_filter_->UpdateCount() > 0) return;
  const std::exception_ptr error = LeaveFilterRow();
  // After the filter row, the cell editor comes back as the grid's options ask.
  if (options_.Contains(dgAlwaysShowEditor)) ShowEditor();
  else HideEditor();
  if (error) std::rethrow_exception(error);
}

// A text that does not parse is handed back to be reported once the filter
// row is left (the column keeps its last good filter).
std::exception_ptr TCustomDBGridEh::LeaveFilterRow() {
  std::exception_ptr error;
  try {
    HideFilterEditor();
  } catch (...) {
    error = std::current_exception();
  }
  // Cleared even when the text was refused, so the grid leaves filter mode in any case.
  filter_editing_ = false;
  return error;
}

void TCustomDBGridEh::StoreFilterText(int ColumnIndex) {
  if (filter_edit_ == nullptr || ColumnIndex < 0 || ColumnIndex >= columns_->Count()) return;
  TColumnEh* c = columns_->Items(ColumnIndex);
  // Columns without a field name never take a filter text.
  if (!c->FieldName().empty()) c->STFilter()->SetFilterText(filter_edit_->Text());
}

// The text typed into the filter editor becomes its column's filter as it
// changes. A text typed halfway that does not parse yet ("In (1") leaves
// the last good filter; it is reported when the row is left or applied.
void TCustomDBGridEh::FilterEditChanged() {
  if (filter_edit_ == nullptr || loading_filter_edit_ || !filter_edit_->Visible() || filter_edit_col_ < 0 ||
      filter_edit_col_ >= columns_->Count())
    return;
  // No parse happens when the text already matches the column's, for instance after LoadFilterEdit
  // set it.
  if (filter_edit_->Text() == columns_->Items(filter_edit_col_)->STFilter()->FilterText()) return;
  try {
    StoreFilterText(filter_edit_col_);
  } catch (const Exception&) {
  }
}

void TCustomDBGridEh::UpdateFilterEdit(int ColumnIndex) {
  if (filter_edit_ == nullptr || ColumnIndex < 0 || ColumnIndex >= columns_->Count()) return;
  // The editor's texts on the way (an emptied combo) are not the column's.
  loading_filter_edit_ = true;
  try {
    LoadFilterEdit(columns_->Items(ColumnIndex)->STFilter());
  } catch (...) {
    loading_filter_edit_ = false;
    throw;
  }
  loading_filter_edit_ = false;
}

void TCustomDBGridEh::LoadFilterEdit(TSTColumnFilterEh* Filter) {
  TInplaceFilterEditEh* ed = filter_edit_;
  // Without a list source or a value-list dataset, the editor is a plain text box: no button, no
  // fill or close-up handlers.
  if (Filter->ListSource() == nullptr && MemTableIntf() == nullptr) {
    ed->Items()->Clear();
    ed->SetOnFillItems(nullptr);
    ed->SetOnBeforeCloseUp(nullptr);
    ed->SetOnCloseUp(nullptr);
    ed->EditButton()->SetVisible(false);
    ed->SetText(Filter->FilterText());
    return;
  }
  ed->SetOnCloseUp({this, &TCustomDBGridEh::FilterEditCloseUp});
  ed->SetOnBeforeCloseUp({this, &TCustomDBGridEh::FilterEditSelectItem});
  ed->SetOnFillItems({this, &TCustomDBGridEh::FilterEditGetItemsList});
  ed->Items()->Clear();
  ed->SetValue(Null());
  ed->EditButton()->SetVisible(true);
  ed->DropDownBox()->SetSizable(true);
  // Key-bound filters give the editor the key as its value, along with the text.
  if (!Filter->GetKeyFieldName().empty()) ed->SetFilterEditValue(Filter->KeyValue(), Filter->FilterText());
  else ed->SetText(Filter->FilterText());
  // A stored size below 1 falls back to a fixed default.
  ed->DropDownBox()->SetWidth(Filter->DropDownWidth() < 1 ? 100 : Filter->DropDownWidth());
  ed->DropDownBox()->SetRows(Filter->DropDownRows() < 1 ? 17 : Filter->DropDownRows());
}

// ---------------------------------------------------------------------------
// The drop-down list

IMemTableEh* TCustomDBGridEh::MemTableIntf() const {
  return data_link_ && data_link_->Active() ? dynamic_cast<IMemTableEh*>(data_link_->DataSet()) : nullptr;
}

void TCustomDBGridEh::FilterEditGetItemsList(TObject*) {
  if (filter_edit_ == nullptr || filter_edit_col_ < 0 || filter_edit_col_ >= columns_->Count()) return;
  TColumnEh* c = columns_->Items(filter_edit_col_);
  TSTColumnFilterEh* f = c->STFilter();
  // The list source's value list is built lazily, on the first drop-down after the source was set.
  if (f->ValueList() == nullptr && f->ListSource() != nullptr) f->SetValueList(f->BuildValueList());
  IMemTableDataFieldValueListEh* values = f->ValueList();
  // The dataset's own value list of the column's field is used only when the filter has no list
  // source.
  if (values == nullptr && f->ListSource() == nullptr)
    if (IMemTableEh* table = MemTableIntf()) values = table->GetFieldValueList(c->FieldName());
  TStrings* items = filter_edit_->Items();
  items->BeginUpdate();
  try {
    items->Clear();
    if (values != nullptr) {
      TStrings* v = values->GetValues();
      for (int i = 0; i < v->Count(); ++i) items->AddObject(v->Strings(i), CodeObject(fiValue));
    }
    // Each fixed entry is inserted at 0, so the final order is: the ordering entries (descending,
    // ascending, separator) when shown, then Clear filter, All, Not empty, Empty, then the values.
    items->InsertObject(0, "(Empty)", CodeObject(fiEmpty));
    items->InsertObject(0, "(Not empty)", CodeObject(fiNotEmpty));
    items->InsertObject(0, "(All)", CodeObject(fiAll));
    items->InsertObject(0, "(Clear filter)", CodeObject(fiClearFilter));
    if (options_eh_.Contains(dghAutoSortMarking) && c->Title()->TitleButton()) {
      items->InsertObject(0, "-", CodeObject(fiSeparator));
      items->InsertObject(0, "(Order by ascending)", CodeObject(fiOrderAscending));
      items->InsertObject(0, "(Order by descending)", CodeObject(fiOrderDescending));
    }
  } catch (...) {
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
}

void TCustomDBGridEh::FilterEditSelectItem(TObject*, bool& Accept) {
  if (!Accept || filter_edit_ == nullptr) return;
  const int col = filter_edit_col_;
  if (filter_edit_->Visible() && col >= 0 && col < columns_->Count()) {
    TSTColumnFilterEh* f = columns_->Items(col)->STFilter();
    // Any accepted close-up keeps the drop-down's size on the column's filter, whatever item was
    // chosen.
    f->SetDropDownWidth(filter_edit_->DropDownBox()->Width());
    f->SetDropDownRows(filter_edit_->DropDownBox()->Rows());
  }
  TPopupListboxEh* list = filter_edit_->PopupListbox();
  const int index = list != nullptr ? list->ItemIndex() : -1;
  if (index < 0 || index >= filter_edit_->Items()->Count()) return;
  const auto code = static_cast<TFilterItemCode>(reinterpret_cast<intptr_t>(filter_edit_->Items()->Objects(index)));
  // A plain value is accepted as it is; a fixed entry refuses the choice and acts on its own.
  if (code < fiEmpty) return;
  Accept = false;
  switch (code) {
    case fiEmpty: filter_edit_->SetText("=Null"); break;
    case fiNotEmpty: filter_edit_->SetText("<>Null"); break;
    case fiAll: filter_edit_->SetText(String()); break;
    case fiClearFilter:
      // Clearing applies at once, whatever the style says.
      ClearFilter();
      ApplyFilter();
      return;
    case fiOrderAscending:
    case fiOrderDescending: {
      if (col < 0 || col >= columns_->Count()) return;
      // Only one column keeps a sort marker: every other marker and the list of marked columns are
      // cleared first.
      for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->Title()->SetSortMarker(smNoneEh);
      sort_marked_columns_->Clear();
      columns_->Items(col)->Title()->SetSortMarker(code == fiOrderAscending ? smDownEh : smUpEh);
      SortMarkingChanged();
      return;
    }
    default: return;
  }
  // Fixed entries that only set the text apply here only when the style asks for it. Otherwise
  // Enter applies them.
  if (style_ != nullptr && style_->ApplyFilterOnCloseUp()) ApplyFilter();
}

void TCustomDBGridEh::FilterEditCloseUp(TObject*, bool Accept) {
  if (Accept && style_ != nullptr && style_->ApplyFilterOnCloseUp()) ApplyFilter();
}

// ---------------------------------------------------------------------------
// Keys

void TCustomDBGridEh::FilterEditKeyPress(TObject*, WideChar& Key) {
  // Enter applies the filter, and is swallowed so that the editor does not act on it as well.
  if (Key != 13) return;
  Key = 0;
  ApplyFilter();
}

void TCustomDBGridEh::FilterEditExit(TObject*) {}

void TCustomDBGridEh::InplaceEditKeyDown(TControl* Editor, Word& Key, TShiftState Shift) {
  FilterEditKeyDown(Editor, Key, Shift);
}

void TCustomDBGridEh::FilterEditKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  // While the combo's list is open, the keys belong to the list.
  if (auto* combo = dynamic_cast<TCustomDBComboBoxEh*>(Sender); combo != nullptr && combo->ListVisible()) return;
  auto* edit = dynamic_cast<TCustomMaskEdit*>(Sender);
  if (edit == nullptr) return;
  const int len = static_cast<int>(edit->Text().size());
  const int sel_start = edit->SelStart(), sel_len = edit->SelLength();
  // A whole selection counts as both start and end: with "abc" all selected, both Left and Right
  // leave the cell.
  const bool whole = sel_start == 0 && sel_len == len;
  const bool at_start = (sel_start == 0 && sel_len == 0) || whole;
  const bool at_end = (sel_start == len && sel_len == 0) || whole;
  const bool ctrl = Shift.Contains(ssCtrl);
  auto move = [&](int Direction, bool FromEdge) {
    Key = 0;
    MoveFilterEditor(Direction, FromEdge);
  };
  switch (Key) {
    case VK_LEFT:
      if (ctrl || at_start) move(-1, ctrl);
      break;
    case VK_RIGHT:
      if (ctrl || at_end) move(1, ctrl);
      break;
    case VK_HOME:
      if (ctrl || at_start) move(-1, true);
      break;
    case VK_END:
      if (ctrl || at_end) move(1, true);
      break;
    case VK_TAB:
      if (options_.Contains(dgTabs)) move(Shift.Contains(ssShift) ? -1 : 1, false);
      break;
    case VK_UP:
      // Up alone is swallowed, since no row lies above the filter row to move to.
      if (NoModifier(Shift)) Key = 0;
      break;
    case VK_DOWN:
      if (NoModifier(Shift) || Shift == TShiftState{ssCtrl}) {
        TDataSet* ds = data_link_->DataSet();
        if (ds != nullptr && ds->Active()) {
          SetSelectedIndex(filter_edit_col_);
          // Down alone goes to the first record shown in the grid; Ctrl+Down keeps the current
          // record. Either way the editor closes.
          if (NoModifier(Shift)) ds->MoveBy(-data_link_->ActiveRecord());
        }
        SetFilterEditorVisible(false);
        Key = 0;
      }
      break;
    case VK_F2:
      // F2 drops the selection and puts the caret at the end of the text.
      edit->SetSelStart(len);
      edit->SetSelLength(0);
      break;
    default: break;
  }
}

void TCustomDBGridEh::MoveFilterEditor(int Direction, bool FromEdge) {
  const int count = columns_->Count();
  if (count == 0) return;
  if (!FromEdge) {
    // The next filterable column, wrapping at either end.
    for (int n = 1; n < count; ++n) {
      // Wraps both ways: with 5 columns at column 0 and Direction -1, n = 1 gives ((0 - 1) % 5 +
      // 5) % 5 = 4.
      const int i = ((filter_edit_col_ + n * Direction) % count + count) % count;
      if (IsColumnFilterable(i)) return ShowFilterEditor(i);
    }
    return;
  }
  // From beyond the far end towards the edge asked for.
  int i = Direction < 0 ? 0 : count - 1;
  while (i >= 0 && i < count && !IsColumnFilterable(i)) i -= Direction;
  // The index leaves the range only when no column is filterable, and then the editor stays where
  // it is.
  if (i >= 0 && i < count) ShowFilterEditor(i);
}

// ---------------------------------------------------------------------------
// Applying

void TCustomDBGridEh::ApplyFilter() {
  // The shown text is stored first. A text that does not parse raises here, before anything is
  // applied.
  if (filter_edit_ != nullptr && filter_edit_->Visible() && filter_edit_col_ >= 0) StoreFilterText(filter_edit_col_);
  const int top = TopRow();
  if (on_apply_filter_) on_apply_filter_(this);
  else DefaultApplyFilter();
  // The top row is restored when the filter scrolled the grid, provided the filtered grid still
  // has that many rows.
  if (RowCount() > top && TopRow() != top) SetTopRow(top);
  ShowFilterEditorAt(true);
  RecalcDataSetSumLists();
  Invalidate();
}

// The filter changed the records of every grid on the dataset: each one's
// sum list counts them anew (a filter the host applies in OnFilterRecord
// shows in neither Filtered nor Filter, so no sum list sees it by itself).
void TCustomDBGridEh::RecalcDataSetSumLists() {
  // The grid itself comes first, so its own sum list is recounted even when it has no dataset. The
  // search skips grids already listed.
  std::vector<TCustomDBGridEh*> grids{this};
  if (TDataSet* ds = data_link_->DataSet()) {
    for (int i = 0; i < ds->DataSourceCount(); ++i) {
      TDataSource* src = ds->DataSources(i);
      for (int k = 0; k < src->DataLinkCount(); ++k) {
        auto* link = dynamic_cast<TGridDataLinkEh*>(src->DataLinks(k));
        TCustomDBGridEh* g = link != nullptr ? link->Grid() : nullptr;
        if (g != nullptr && std::find(grids.begin(), grids.end(), g) == grids.end()) grids.push_back(g);
      }
    }
  }
  for (TCustomDBGridEh* g : grids)
    if (g->SumList()->Active()) g->SumList()->RecalcAll();
}

void TCustomDBGridEh::DefaultApplyFilter() {
  if (g_data_service == nullptr) return;
  // applying_filter_ is true only for the duration of the service call, and is lowered again on an
  // exception too.
  applying_filter_ = true;
  try {
    g_data_service->ApplyFilter(this);
  } catch (...) {
    applying_filter_ = false;
    throw;
  }
  applying_filter_ = false;
}

void TCustomDBGridEh::DefaultApplySorting() {
  if (g_data_service != nullptr) g_data_service->ApplySorting(this);
}

void TCustomDBGridEh::ClearFilter() {
  // The editor's text is dropped with the filters: a text that does not
  // parse must not stop the clearing.
  if (filter_edit_ != nullptr) filter_edit_->SetText(String());
  // The row is left before the filters are cleared, so the now-empty editor text is stored, not an
  // old one.
  SetFilterEditorVisible(false);
  // Each column's key is dropped and its text emptied. The grid repaints, but the filter is
  // applied only by a later ApplyFilter.
  for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->STFilter()->Clear();
  Invalidate();
}
