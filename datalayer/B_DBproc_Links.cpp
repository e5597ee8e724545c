// Data links and the lookup binding.
#include <algorithm>
#include <memory>
#include <utility>

#include "dataaccess/core/SqlTxtRtns.h"
#include "datalayer/B_DBproc.h"
#include "framework/B_Dlg.h"
#include "framework/B_PF.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr const char kEmptyTableText[] = "Нельзя присвоить значение пустой таблице. В таблице нет строк.";

// True only when the source, its dataset and that dataset's Active flag all hold; the checks run
// in this order, so a nullptr source or dataset is never dereferenced.
bool SourceActive(TDataSource* Source) {
  return Source != nullptr && Source->DataSet() != nullptr && Source->DataSet()->Active();
}

// Every item of the ";"-list is a field of DataSet.
bool AllFieldsExist(TDataSet* DataSet, const String& Names) {
  // An empty list gives false, so an unset DataField never counts as present; a nullptr dataset
  // gives false too.
  if (DataSet == nullptr || Names.empty()) return false;
  for (const String& n : GetListItems(Names))
    if (DataSet->FindField(n) == nullptr) return false;
  return true;
}

}  // namespace

// Trace of "a;b;;;c": items "a", "b", "" and then a second "" form the terminator, so the result
// is ["a","b"] and "c" is never read. "a;;b" keeps its empty middle item, and ";" gives an empty
// vector.
std::vector<String> TB_DBDataLink::ValueListItems(const String& Values) {
  std::vector<String> items;
  if (Values.empty()) return items;
  size_t start = 0;
  while (true) {
    size_t p = Values.find(';', start);
    items.push_back(Values.substr(start, p == String::npos ? String::npos : p - start));
    // Two empty items in a row end the list: both are dropped and nothing after them is read.
    if (items.size() >= 2 && items[items.size() - 1].empty() && items[items.size() - 2].empty()) {
      items.resize(items.size() - 2);
      break;
    }
    if (p == String::npos) break;
    start = p + 1;
  }
  // A single trailing ";" would leave one empty item after the last real one, so "a;b;" gives
  // ["a","b"].
  if (!items.empty() && items.back().empty() && Values.back() == ';') items.pop_back();
  return items;
}

// ---------------------------------------------------------------------------
// TB_DataLink

void TB_DataLink::ActiveChanged() {
  // Each override below calls either the bound callback or the inherited handling, depending on
  // whether the callback is set.
  if (on_active_changed_) on_active_changed_(this);
  else TDataLink::ActiveChanged();
}
void TB_DataLink::DataSetChanged() {
  if (on_data_set_changed_) on_data_set_changed_(this);
  else TDataLink::DataSetChanged();
}
void TB_DataLink::DataSetScrolled(int Distance) {
  // The callback receives only the link, so a bound handler never sees Distance.
  if (on_data_set_scrolled_) on_data_set_scrolled_(this);
  else TDataLink::DataSetScrolled(Distance);
}
void TB_DataLink::EditingChanged() {
  if (on_editing_changed_) on_editing_changed_(this);
  else TDataLink::EditingChanged();
}
void TB_DataLink::RecordChanged(TField* Field) {
  if (on_record_changed_) on_record_changed_(Field);
  else TDataLink::RecordChanged(Field);
}
void TB_DataLink::UpdateData() {
  if (on_update_data_) on_update_data_(this);
  else TDataLink::UpdateData();
}

// ---------------------------------------------------------------------------
// TB_FieldDataLink

std::vector<TField*> TB_FieldDataLink::ListedFields(bool& AllExist) const {
  // Names with no field are left out and reported by AllExist = false; without a dataset every
  // name counts as missing.
  std::vector<TField*> fields;
  AllExist = true;
  TDataSet* ds = DataSet();
  for (const String& n : GetListItems(field_names_)) {
    TField* f = ds != nullptr ? ds->FindField(n) : nullptr;
    if (f == nullptr) AllExist = false;
    else fields.push_back(f);
  }
  return fields;
}

// The link's own flag comes first. An inactive link reports only that flag. An active one is also
// read-only when any listed field is read-only or any name is missing: with "A;B" and no field B,
// the result is true.
bool TB_FieldDataLink::ReadOnly() const {
  if (TDataLink::ReadOnly()) return true;
  if (!Active()) return false;
  bool all = true;
  for (TField* f : ListedFields(all))
    if (f->ReadOnly()) return true;
  return !all;
}

// The link flag is always set. Only while active is Value pushed to each existing listed field, so
// false clears their flags too.
void TB_FieldDataLink::SetReadOnly(bool Value) {
  TDataLink::SetReadOnly(Value);
  if (!Active()) return;
  bool all = true;
  for (TField* f : ListedFields(all)) f->SetReadOnly(Value);
}

// An inactive link that is not read-only may modify. An active one needs every listed name to
// exist and every field's CanModify to be true.
bool TB_FieldDataLink::CanModifyFields() const {
  if (ReadOnly()) return false;
  if (!Active()) return true;
  bool all = true;
  std::vector<TField*> fields = ListedFields(all);
  if (!all) return false;
  for (TField* f : fields)
    if (!f->CanModify()) return false;
  return true;
}

// The inherited edit is tried only when the fields may be modified; the result is the editing_
// flag that SetEditing keeps.
bool TB_FieldDataLink::Edit() {
  if (CanModifyFields()) TDataLink::Edit();
  return editing_;
}

// Only a real change clears modified_ and fires the callback. The callback is called here directly
// because EditingChanged below does not pass through TB_DataLink.
void TB_FieldDataLink::SetEditing(bool Value) {
  if (editing_ == Value) return;
  editing_ = Value;
  modified_ = false;
  if (OnEditingChanged()) OnEditingChanged()(this);
}

// While the dataset is in edit, a read-only binding still reports not editing.
void TB_FieldDataLink::EditingChanged() { SetEditing(TDataLink::Editing() && CanModifyFields()); }

// A field that is not in the list is ignored and keeps modified_. A nullptr Field, meaning the
// whole record, always passes, and afterwards the record's values are current, so modified_ is
// cleared.
void TB_FieldDataLink::RecordChanged(TField* Field) {
  Integer index = 0;  // from the first item (a negative index would skip items)
  if (Field != nullptr && !FindListItem(field_names_, Field->FieldName(), false, index)) return;
  TB_DataLink::RecordChanged(Field);
  modified_ = false;
}

// The data is handed on only when it was modified and at least one listed field exists; modified_
// is cleared in every case.
void TB_FieldDataLink::UpdateData() {
  if (modified_) {
    bool all = true;
    if (!ListedFields(all).empty()) TB_DataLink::UpdateData();
  }
  modified_ = false;
}

// ---------------------------------------------------------------------------
// TB_DBDataLink

TB_DBDataLink::TB_DBDataLink(TComponent* AOwner, TDBGridColumnsEh* Columns) : owner_(AOwner) {
  if (Columns != nullptr) {
    columns_ = Columns;
  } else {
    // Without a grid's collection, the binding owns one, and the destructor frees it.
    own_columns_ = std::make_unique<TDBGridColumnsEh>(nullptr, CollectionItemFactory<TDBGridColumnEh>);
    columns_ = own_columns_.get();
  }
  field_link_ = std::make_unique<TB_FieldDataLink>();
  list_link_ = std::make_unique<TB_DataLink>();
  // The field link's active and record notifications both go to DataChanged.
  field_link_->SetOnActiveChanged({this, &TB_DBDataLink::DataChangedLink});
  field_link_->SetOnRecordChanged({this, &TB_DBDataLink::DataChangedRecord});
  BindListLink(true);
}

TB_DBDataLink::~TB_DBDataLink() {
  // clients_ is emptied before the calls, so a client that calls RemoveClient from DataLinkFreed
  // finds nothing and leaves the loop undisturbed.
  for (IB_DBDataLinkClient* client : std::exchange(clients_, {})) client->DataLinkFreed(this);
  list_link_.reset();
  field_link_.reset();
  own_columns_.reset();
}

// Unbinding clears both callbacks, so the list link falls back to the inherited handling.
// LookupText unbinds while it opens and locates in the list dataset, so those moves do not
// re-enter ListActiveChanged or ListDataSetChanged.
void TB_DBDataLink::BindListLink(bool Bind) {
  if (Bind) {
    list_link_->SetOnActiveChanged({this, &TB_DBDataLink::ListActiveChanged});
    list_link_->SetOnDataSetChanged({this, &TB_DBDataLink::ListDataSetChanged});
  } else {
    list_link_->SetOnActiveChanged({});
    list_link_->SetOnDataSetChanged({});
  }
}

bool TB_DBDataLink::CanModify() { return field_link_->CanModifyFields(); }
void TB_DBDataLink::Changed() {
  // The sender passed to OnChange is the owner, not the binding.
  if (on_change_) on_change_(owner_);
}

void TB_DBDataLink::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation != opRemove || AComponent == nullptr) return;
  // A source used by both links is detached from both.
  if (field_link_->DataSource() == AComponent) field_link_->SetDataSource(nullptr);
  if (list_link_->DataSource() == AComponent) list_link_->SetDataSource(nullptr);
}

bool TB_DBDataLink::SetSource(TDataLink* Link, TDataSource* Value) {
  // In three cases nothing changes and no event fires: the same source, a fixed source, or an
  // active link whose dataset is already linked to Value.
  if (Link->DataSource() == Value || Link->DataSourceFixed()) return false;
  if (Value != nullptr && Link->Active() && Link->DataSet()->IsLinkedTo(Value)) return false;
  Link->SetDataSource(Value);
  // Value is asked to notify the owner when it is freed.
  if (Value != nullptr && owner_ != nullptr) Value->FreeNotification(owner_);
  if (on_source_change_) on_source_change_(owner_);
  // A client may let go (or be freed) while the others hear of it.
  for (IB_DBDataLinkClient* client : std::vector<IB_DBDataLinkClient*>(clients_))
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) client->DataLinkSourceChanged(this);
  return true;
}

void TB_DBDataLink::AddClient(IB_DBDataLinkClient* Client) {
  // A nullptr or already registered client is ignored, so each client is held once.
  if (Client != nullptr && std::find(clients_.begin(), clients_.end(), Client) == clients_.end())
    clients_.push_back(Client);
}

void TB_DBDataLink::RemoveClient(IB_DBDataLinkClient* Client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), Client), clients_.end());
}

void IB_DBDataLinkClient::HoldDataLink(TB_DBDataLink*& Held, TB_DBDataLink* Link) {
  // The client is unregistered from the old binding before the new one is held, so the old binding
  // no longer calls it.
  if (Link == Held) return;
  if (Held != nullptr) Held->RemoveClient(this);
  Held = Link;
  if (Link != nullptr) Link->AddClient(this);
}

void TB_DBDataLink::SetDataSource(TDataSource* Value) { SetSource(field_link_.get(), Value); }
void TB_DBDataLink::SetListSource(TDataSource* Value) {
  // The text is recomputed only when the source really changed.
  if (SetSource(list_link_.get(), Value)) RecomputeText();
}

void TB_DBDataLink::SetDataField(const String& Value) {
  if (field_link_->FieldNames() == Value) return;
  field_link_->SetFieldNames(Value);
  // The value is reloaded from the newly named fields.
  DataChanged(nullptr);
}

void TB_DBDataLink::SetListFieldFind(const String& Value) {
  // This setter is ignored while the field link's data source is fixed.
  if (field_link_->DataSourceFixed() || list_field_find_ == Value) return;
  list_field_find_ = Value;
  ListActiveChanged();
}

void TB_DBDataLink::SetListFieldLink(const String& Value) {
  if (list_field_link_ == Value) return;
  // ListActiveChanged reloads the value through DataChanged(nullptr).
  list_field_link_ = Value;
  ListActiveChanged();
}

void TB_DBDataLink::SetListType(TB_ListType Value) {
  if (list_type_ == Value) return;
  list_type_ = Value;
  // The text is recomputed before Changed, so OnChange handlers read the new text.
  RecomputeText();
  Changed();
}

void TB_DBDataLink::SetValues(const String& Value) {
  if (values_ == Value) return;
  values_ = Value;
  RecomputeText();
  Changed();
}

void TB_DBDataLink::SetIDObject(const String& Value) {
  if (id_object_ == Value) return;
  id_object_ = Value;
  // At design time only the text is stored and Changed fires.
  const bool design = owner_ != nullptr && owner_->ComponentState().Contains(csDesigning);
  if (!design) {
    // GetObjectDataSource supplies a list source only when none is set.
    if (GetObjectDataSource != nullptr && ListSource() == nullptr) SetListSource(GetObjectDataSource(id_object_));
    // Only a grid's collection that is not customized is filled. SendMessage is synchronous, so
    // the address of id_object_ stays valid while the main form reads it.
    if (!OwnsColumns() && columns_->State() != csCustomized && Application != nullptr &&
        Application->MainForm() != nullptr)
      SendMessage(Application->MainForm()->Handle(), WM_FILLCOLUMNS, reinterpret_cast<WPARAM>(&id_object_),
                  reinterpret_cast<LPARAM>(columns_));
  }
  Changed();
}

// Values go into the record when a list filter is set or the data source is active; otherwise they
// are only stored.
bool TB_DBDataLink::CanAssign() const { return !list_filter_.empty() || SourceActive(DataSource()); }

bool TB_DBDataLink::ListUsable() const {
  if (list_type_ == b_ltDB) return list_link_->Active();
  return !values_.empty();
}

Variant TB_DBDataLink::GetValue() {
  // Without that path, the key under the list dataset's current record is taken when it differs
  // from the stored value.
  if (!CanAssign() && list_link_->Active() && !list_field_link_.empty()) {
    Variant v = ListDataSet()->FieldValues(list_field_link_);
    if (!VarEquals(v, value_)) return v;
  }
  return value_;
}

void TB_DBDataLink::AssignValue(const Variant& V) {
  if (CanAssign() && !DataField().empty()) {
    TDataSet* ds = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
    // An active data source with no rows raises kEmptyTableText.
    if (SourceActive(DataSource()) && ds->IsEmpty()) throw Exception(kEmptyTableText);
    if (field_link_->Edit()) ds->SetFieldValues(DataField(), V);
    // value_ is read back from the record, so it follows what the dataset holds rather than V. A
    // missing field leaves value_ as it was.
    if (AllFieldsExist(ds, DataField())) StoreValue(ds->FieldValues(DataField()));
    return;
  }
  StoreValue(V);
}

void TB_DBDataLink::StoreValue(const Variant& V) {
  // An equal value changes nothing: no text lookup and no OnChange.
  if (VarEquals(V, value_)) return;
  value_ = V;
  RecomputeText();
  Changed();
}

void TB_DBDataLink::SetDataFieldsValue(const Variant& V) {
  // Edit is tried before DataFields is checked, so an empty DataFields can still put the dataset
  // into edit.
  if (SourceActive(DataSource()) && field_link_->Edit() && !data_fields_.empty())
    DataSource()->DataSet()->SetFieldValues(data_fields_, V);
}

void TB_DBDataLink::CopyFromList(TDataSet* DataSet) {
  // Value lists take the current value again; a DB list takes its key into DataField and its
  // ListFields into DataFields.
  if (list_type_ != b_ltDB) {
    AssignValue(GetValue());
    return;
  }
  TDataSet* ds = DataSet != nullptr ? DataSet : ListDataSet();
  if (ds == nullptr || !ds->Active()) return;
  if (!list_field_link_.empty()) AssignValue(ds->FieldValues(list_field_link_));
  if (!list_fields_.empty()) SetDataFieldsValue(ds->FieldValues(list_fields_));
}

void TB_DBDataLink::DataChanged(TField* Field) {
  // Only a whole-record change on a non-empty active source reloads the value; a listed field that
  // is missing makes it pass Unassigned to AssignValue instead. Changed fires on every call.
  if (Field == nullptr && SourceActive(DataSource()) && !DataSource()->DataSet()->IsEmpty() && !DataField().empty()) {
    TDataSet* ds = DataSource()->DataSet();
    if (AllFieldsExist(ds, DataField())) StoreValue(ds->FieldValues(DataField()));
    else AssignValue(Unassigned());
  }
  Changed();
}

void TB_DBDataLink::ListActiveChanged(TB_DataLink*) { DataChanged(nullptr); }

void TB_DBDataLink::ListDataSetChanged(TB_DataLink*) {
  if (!ListUsable()) return;
  if (VarIsBlank(value_)) {
    Changed();
    return;
  }
  // A DB list fires Changed only when its current row holds the stored key.
  if (list_type_ == b_ltDB && !list_field_link_.empty() && !ListDataSet()->IsEmpty() &&
      VarEquals(value_, ListDataSet()->FieldValues(list_field_link_)))
    Changed();
}

// With CalcText false the text is an empty string.
void TB_DBDataLink::RecomputeText() { text_ = calc_text_ ? LookupText(value_) : Variant(String()); }

Variant TB_DBDataLink::LookupText(const Variant& Key) {
  Variant text = String();
  // b_ltValue shows the key itself. b_ltLinkValue reads groups of three items, key and then text,
  // with keys trimmed: "1;One;x;2;Two;y" and key 2 give "Two".
  if (list_type_ == b_ltValue) return Key;
  if (list_type_ == b_ltLinkValue) {
    const String key = VarIsBlank(Key) ? String() : VarToStr(Key);
    const std::vector<String> items = ValueListItems(values_);
    for (size_t i = 0; i + 1 < items.size(); i += 3)
      if (Trim(items[i]) == key) return items[i + 1];
    return text;
  }
  TDataSet* base = ListDataSet();
  String sql;
  // With a list dataset, a blank key gives no SQL and, further on, no locate, so the text is "".
  if (base != nullptr) {
    if (!VarIsBlank(Key)) sql = GetDataSetSQL(base);
  } else if (SourceActive(DataSource()) && !DataSource()->DataSet()->IsEmpty()) {
    base = DataSource()->DataSet();
    try {
      text = base->FieldValues(data_fields_.empty() ? DataField() : data_fields_);
    } catch (const Exception&) {
      text = String();
    }
    // Without a list dataset, the text starts from the record's DataFields (else DataField). A
    // ListFilter beginning with "=" supplies the lookup SQL after its first character.
    if (!list_filter_.empty() && list_filter_[0] == '=') sql = " " + list_filter_.substr(1);
  }
  if (!sql.empty()) {
    // The select list takes the deduplicated edit (else find) fields joined by commas, and the key
    // condition is put before the statement's WHERE.
    const String fields = !list_field_edit_.empty() ? list_field_edit_ : list_field_find_;
    String select = RemoveDuplicateItems(fields);
    ReplaceChar(select, ';', ',', 0);
    const String cond = GetKeyCondition(list_field_link_, Key);
    if (!select.empty()) sql = ReplaceSelectFields(sql, select);
    const String old = GetWhereClause(sql);
    if (!cond.empty()) {
      TSQLParser parser(sql);
      sql = parser.SetMainWhere(PrependCondition(cond, old));
    }
    std::unique_ptr<TDataSet> query;
    try {
      query.reset(CreateQueryFor(owner_, base, sql));
      if (query != nullptr) {
        // The query's master source is DataSource.
        SetDataSetDataSource(query.get(), DataSource());
        query->Open();
        // The text comes from the first listed field, or from the first column when none is
        // listed.
        const String first = GetListItem(fields, 0);
        text = query->IsEmpty() ? Variant(String())
                                : (first.empty() ? query->Fields()->Fields(0)->Value() : query->FieldValues(first));
      }
    } catch (const std::exception&) {
      text = String();  // the display text of a key never raises
    }
    return text;
  }
  // With no SQL to run, the list dataset is searched directly, and Locate moves its current row.
  // The callbacks are unbound meanwhile and bound again even after a failure.
  if (base != nullptr && base == ListDataSet() && !VarIsBlank(Key)) {
    BindListLink(false);
    try {
      if (!base->Active()) base->Open();
      if (!base->IsEmpty() && base->Locate(list_field_link_, Key, {})) text = base->FieldValues(list_field_find_);
    } catch (const std::exception&) {
      text = String();
    }
    BindListLink(true);
  }
  return text;
}

String TB_DBDataLink::FilterValueList(const String& Values, const String& SearchText, int Stride) {
  // An empty search text returns Values unchanged. A Stride below 1 counts as 1.
  if (SearchText.empty()) return Values;
  if (Stride < 1) Stride = 1;
  const std::vector<String> items = ValueListItems(Values);
  const String needle = AnsiUpperCase(SearchText);
  // With Stride above 1, the second item of each group is matched, without regard to case, and the
  // whole group is kept: "1;One;x;2;Two;y" with "tw" and Stride 3 gives "2;Two;y".
  const size_t text_item = Stride > 1 ? 1 : 0;
  String result;
  for (size_t i = 0; i < items.size(); i += static_cast<size_t>(Stride)) {
    // A last group too short to hold its matched item ends the scan; a shorter group that does
    // match is copied as it stands.
    if (i + text_item >= items.size()) break;
    if (AnsiUpperCase(items[i + text_item]).find(needle) == String::npos) continue;
    for (size_t j = i; j < i + static_cast<size_t>(Stride) && j < items.size(); ++j) {
      if (!result.empty()) result += ";";
      result += items[j];
    }
  }
  return result;
}
