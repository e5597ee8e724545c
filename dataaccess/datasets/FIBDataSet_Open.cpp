// Opening and closing a dataset: InternalOpen and the event dispatchers,
// master values in the select's parameters, field origins, data events and
// the dataset as an ISQLObject.
#include <cstring>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Streams.h"

using fibdataset_internal::BcdToScaled;
using fibdataset_internal::ScaledValueOf;
using fibdataset_internal::TScreenCursorGuard;

// ===========================================================================
// InternalOpen

void TFIBCustomDataSet::InternalOpen() {
  TScreenCursorGuard cursor(sql_screen_cursor_);
  // A pending-updates flag left from the previous open would misreport a freshly fetched result,
  // so it starts cleared.
  updates_pending_ = false;
  // Changed literal values change the text: the definitions follow it.
  if (select_query_->LiteralValuesChanged()) SQLChanging(select_query_);
  // Both the dataset's flag and the statement's own state are checked, so a statement unprepared
  // elsewhere is prepared again here. This runs after SQLChanging, so it prepares the new text.
  if (!prepared_ || !select_query_->Prepared()) Prepare();
  // Field definitions are built from the prepared select's columns, and only when they are not
  // already marked as updated.
  if (!FieldDefs()->Updated()) InternalInitFieldDefs();
  // Master values go into the parameters before the statement type is checked, so a non-select
  // statement also runs with the current master row.
  CopyMasterValues();
  const TFIBSQLTypes kind = select_query_->SQLType();
  // Any statement that is not a select is executed once and the method returns. No fields are
  // created and no cursor or cache is set up.
  if (kind != SQLSelect && kind != SQLSelectForUpdate) {
    // No rows to show: run it once, the dataset stays closed.
    select_query_->ExecQuery();
    return;
  }
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // Each BLOB field takes the sub-type of the select column with the same name. Fields with no
  // such column keep their sub-type.
  for (int i = 0; i < TDataSet::FieldCount(); ++i)
    if (auto* blob = dynamic_cast<TFIBBlobField*>(Fields()->Fields(i)))
      if (TFIBXSQLVAR* column = select_query_->FindField(blob->FieldName())) blob->SetSubType(column->SQLSubtype());
  const bool limited = cache_model_options_->CacheModelKind() == cmkLimitedBufferSize;
  // The limited-buffer model opens its own helper queries before the main select runs.
  if (limited) OpenLimitedCache();
  current_select_ = select_query_;
  // -1 means no record is current yet. It is set before UpdateRecordCount and before the first
  // fetch.
  current_record_index_ = -1;
  UpdateRecordCount();
  ExecRecordsQuery(select_query_);
  // This records whether the executed select actually left a cursor open.
  cursor_open_ = select_query_->Open();
  ComputeRecordLayout();
  // The fields are bound to the new columns.
  ForgetLayoutFacts();
  CreateRecordCache();
  // The standard model uses an 8-byte bookmark. The limited model derives the size from the mark
  // layout it builds.
  SetBookmarkSize(limited ? BuildLimitedMarkLayout() : 8);
  ResetVisibleRecords();
  // The filter parser is built lazily: only when none exists yet and the filter text is not blank
  // after trimming.
  if (!filter_parser_ && !Trim(Filter()).empty()) BuildFilterParser(Filter(), FilterOptions());
}

// Prepares the statement at design time. If the database was not connected, it connects with the
// OnConnect handler detached, so no application code runs. The handler is put back whether Connect
// succeeds or throws. A connection opened here is closed again on both success and failure. A
// connection that was already open stays open.
void TFIBCustomDataSet::PrepareForDesigner() {
  TFIBDatabase* db = Database();
  const bool wasConnected = db != nullptr && db->Connected();
  if (db != nullptr && !wasConnected) {
    // Connecting for the designer is not the application's connect.
    const TNotifyEvent onConnect = db->OnConnect();
    db->SetOnConnect(TNotifyEvent());
    try {
      db->Connect();
    } catch (...) {
      db->SetOnConnect(onConnect);
      throw;
    }
    db->SetOnConnect(onConnect);
  }
  try {
    // An inactive transaction is started because Prepare needs one.
    if (Transaction() != nullptr && !Transaction()->Active()) Transaction()->StartTransaction();
    Prepare();
  } catch (...) {
    if (db != nullptr && !wasConnected) db->Close();
    throw;
  }
  if (db != nullptr && !wasConnected) db->Close();
}

void TFIBCustomDataSet::CloseCursor() {
  // The base class closes its cursor first. Then the main select and every open limited-model
  // query are closed.
  TWideDataSet::CloseCursor();
  if (select_query_ != nullptr && select_query_->Open()) select_query_->Close();
  for (TFIBQuery** q : LimitedQuerySlots())
    if (*q != nullptr && (*q)->Open()) (*q)->Close();
  // The rows may have been read through the update transaction or the
  // committed reader.
  if (select_query_ != nullptr && select_query_->Transaction() != Transaction())
    select_query_->SetTransaction(Transaction());
  // The committed reader is committed here, which ends its read at close.
  if (committed_reader_ && committed_reader_->Active()) committed_reader_->Commit();
  // In the designer the statement is also unprepared at close.
  if (IsDesigning()) UnPrepare();
}

// ===========================================================================
// Master values in the select's parameters

bool fibdataset_internal::ScaledValueOf(TField* Field, Int64& Value, SmallInt& Scale) {
  // Only fields of a TFIBCustomDataSet can give a scaled integer. A field of any other dataset
  // gives false, so callers fall back to float values.
  auto* dataSet = dynamic_cast<TFIBCustomDataSet*>(Field->DataSet());
  return dataSet != nullptr && dataSet->GetScaledFieldData(Field, Value, Scale);
}

TField* TFIBCustomDataSet::MasterFieldOf(const String& ParamName) {
  TDataSource* source = DataSource();
  TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  if (master == nullptr) return nullptr;
  // A name that IsMasParamName accepts loses its four-character prefix before the lookup in the
  // master. Other names are looked up unchanged.
  return master->FindField(IsMasParamName(ParamName) ? ParamName.substr(4) : ParamName);
}

// Copies the master field's value into the parameter by data type. Float and currency go as an
// exact scaled integer when the master can supply one. A BCD field with Size 0 goes as Int64. A
// BLOB is streamed in, and the parameter becomes null if no stream is created. Any type not listed
// raises fceUnsupportedFeature.
void TFIBCustomDataSet::AssignMasterValue(TFIBXSQLVAR* Param, TField* Master) {
  if (Master->IsNull()) {
    Param->SetIsNull(true);
    return;
  }
  switch (Master->DataType()) {
    case ftString:
      Param->SetAsString(Master->AsString());
      break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
      Param->SetAsInteger(Master->AsInteger());
      break;
    case ftFloat:
    case ftCurrency: {
      Int64 scaled;
      SmallInt scale;
      if (ScaledValueOf(Master, scaled, scale)) Param->SetAsScaled(scaled, scale);
      else Param->SetAsDouble(Master->AsFloat());
      break;
    }
    case ftBCD: {
      auto* bcd = dynamic_cast<TFIBBCDField*>(Master);
      if (bcd != nullptr && bcd->Size() == 0) Param->SetAsInt64(Master->AsLargeInt());
      else Param->SetAsBcd(Master->AsBCD());
      break;
    }
    case ftDate:
      Param->SetAsDate(Master->AsDateTime());
      break;
    case ftTime:
      Param->SetAsTime(Master->AsDateTime());
      break;
    case ftDateTime:
      Param->SetAsDateTime(Master->AsDateTime());
      break;
    case ftBlob: {
      std::unique_ptr<TStream> stream(Master->DataSet()->CreateBlobStream(Master, bmRead));
      if (stream) Param->LoadFromStream(stream.get());
      else Param->SetIsNull(true);
      break;
    }
    case ftWideString:
      Param->SetAsVariant(Master->AsVariant());
      break;
    case ftLargeint:
      Param->SetAsInt64(Master->AsLargeInt());
      break;
    case ftGuid:
      if (auto* guid = dynamic_cast<TGuidField*>(Master)) Param->SetAsGuid(guid->AsGuid());
      else Param->SetAsGuid(StringToGUID(Master->AsString()));
      break;
    default:
      RaiseClientError(fceUnsupportedFeature, {CmpFullName(this)});
  }
}

// Decides whether the parameter no longer matches the master field. Differing nullness counts as a
// difference, and two nulls as equal.
bool TFIBCustomDataSet::MasterValueDiffers(TFIBXSQLVAR* Param, TField* Master) {
  const bool paramNull = Param->IsNull(), masterNull = Master->IsNull();
  if (paramNull != masterNull) return true;
  if (paramNull) return false;
  switch (Master->DataType()) {
    case ftString:
    case ftWideString:
      return Param->AsString() != Master->AsString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
      return Param->AsInteger() != Master->AsInteger();
    case ftFloat:
    case ftCurrency: {
      Int64 scaled;
      SmallInt scale;
      Int64 held;
      // The exact comparison is used only when the parameter is an INT64 column. The held value is
      // converted at the negated scale. If that conversion fails, the values count as differing.
      if (ScaledValueOf(Master, scaled, scale) && Param->SQLType() == SQL_INT64)
        return !BcdToScaled(Param->AsBcd(), -scale, held) || held != scaled;
      return Param->AsDouble() != Master->AsFloat();
    }
    case ftBCD: {
      auto* bcd = dynamic_cast<TFIBBCDField*>(Master);
      if (bcd != nullptr && bcd->Size() == 0) return Param->AsInt64() != Master->AsLargeInt();
      return Param->AsExtended() != Master->AsFloat();
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
      return Param->AsDateTime() != Master->AsDateTime();
    case ftLargeint:
      return Param->AsInt64() != Master->AsLargeInt();
    case ftGuid: {
      auto* guid = dynamic_cast<TGuidField*>(Master);
      return !IsEqualGUIDs(Param->AsGuid(), guid != nullptr ? guid->AsGuid() : StringToGUID(Master->AsString()));
    }
    // Types with no case here, BLOB among them, never count as changed, so they alone never
    // trigger a reopen.
    default:
      return false;
  }
}

// With no data source or no master dataset, the parameters keep their values. Parameters with no
// matching master field are left untouched.
void TFIBCustomDataSet::CopyMasterValues() {
  TDataSource* source = DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return;
  TFIBXSQLDA* params = select_query_->Params();
  for (Integer i = 0; i < params->Count(); ++i) {
    TFIBXSQLVAR* param = params->Vars(i);
    if (TField* master = MasterFieldOf(param->Name())) AssignMasterValue(param, master);
  }
  // Literal parameters that their values replaced in the text.
  TStrings* removed = select_query_->RemovedParams();
  for (int i = 0; i < removed->Count(); ++i) {
    TFIBXSQLVAR* param = select_query_->FindParam(removed->Strings(i));
    if (param == nullptr) continue;
    if (TField* master = MasterFieldOf(param->Name())) AssignMasterValue(param, master);
  }
}

// Returns true when the select must be reopened for the current master row. It checks the same two
// parameter sets as CopyMasterValues and stops at the first difference.
bool TFIBCustomDataSet::SetParamsFromMaster() {
  // Literal values changed since the last prepare: the next open prepares
  // the new text.
  if (select_query_->LiteralValuesChanged()) return true;
  TFIBXSQLDA* params = select_query_->Params();
  for (Integer i = 0; i < params->Count(); ++i) {
    TFIBXSQLVAR* param = params->Vars(i);
    TField* master = MasterFieldOf(param->Name());
    if (master != nullptr && MasterValueDiffers(param, master)) return true;
  }
  TStrings* removed = select_query_->RemovedParams();
  for (int i = 0; i < removed->Count(); ++i) {
    TFIBXSQLVAR* param = select_query_->FindParam(removed->Strings(i));
    if (param == nullptr) continue;
    TField* master = MasterFieldOf(param->Name());
    if (master != nullptr && MasterValueDiffers(param, master)) return true;
  }
  return false;
}

void TFIBCustomDataSet::RefreshMasterDataSet() {
  TDataSource* source = DataSource();
  TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  if (master == nullptr) return;
  auto* fibMaster = dynamic_cast<TFIBCustomDataSet*>(master);
  // A master that is not a TFIBCustomDataSet, or lacks poVisibleRecno, is refreshed as is.
  // Otherwise the option is removed for the refresh and added back afterwards, even when the
  // refresh throws.
  if (fibMaster == nullptr || !fibMaster->Options().Contains(poVisibleRecno)) {
    master->Refresh();
    return;
  }
  fibMaster->SetOptions(fibMaster->Options() - TpFIBDsOptions{poVisibleRecno});
  try {
    master->Refresh();
  } catch (...) {
    fibMaster->SetOptions(fibMaster->Options() + TpFIBDsOptions{poVisibleRecno});
    throw;
  }
  fibMaster->SetOptions(fibMaster->Options() + TpFIBDsOptions{poVisibleRecno});
}

// ===========================================================================
// Field origins

String TFIBCustomDataSet::GetFieldSQLName(TField* Field) {
  // A calculated field answers with its own name. A lookup field asks its lookup dataset about the
  // result field, recursing while that dataset is a TFIBCustomDataSet. If the result field is
  // missing, it uses the result field's name.
  switch (Field->FieldKind()) {
    case fkCalculated:
      return Field->FieldName();
    case fkLookup: {
      auto* lookup = dynamic_cast<TFIBCustomDataSet*>(Field->LookupDataSet());
      if (lookup == nullptr) return Field->LookupResultField();
      TField* result = lookup->FindField(Field->LookupResultField());
      return result != nullptr ? lookup->GetFieldSQLName(result) : Field->LookupResultField();
    }
    default: {
      TFIBXSQLVAR* column = select_query_->FindField(Field->FieldName());
      // When FieldNo points into the select's columns, the column at that position wins over the
      // match by name.
      if (Field->FieldNo() >= 1 && Field->FieldNo() <= select_query_->Fields()->Count())
        column = select_query_->Fields()->Vars(Field->FieldNo() - 1);
      if (column == nullptr) return Field->FieldName();
      const String name = column->SqlName();
      // A column reported as DB_KEY is returned as RDB$DB_KEY.
      return name == "DB_KEY" ? String("RDB$DB_KEY") : name;
    }
  }
}

String TFIBCustomDataSet::GetFieldRelationName(TField* Field) {
  // Calculated fields report the fixed relation "CALCULATED". Lookups recurse into their lookup
  // dataset. Anything unresolved gives an empty string.
  switch (Field->FieldKind()) {
    case fkCalculated:
      return "CALCULATED";
    case fkLookup: {
      auto* lookup = dynamic_cast<TFIBCustomDataSet*>(Field->LookupDataSet());
      TField* result = lookup != nullptr ? lookup->FindField(Field->LookupResultField()) : nullptr;
      return result != nullptr ? lookup->GetFieldRelationName(result) : String();
    }
    default: {
      TFIBXSQLVAR* column = select_query_->FindField(Field->FieldName());
      if (Field->FieldNo() >= 1 && Field->FieldNo() <= select_query_->Fields()->Count())
        column = select_query_->Fields()->Vars(Field->FieldNo() - 1);
      return column != nullptr ? column->RelationName() : String();
    }
  }
}

String TFIBCustomDataSet::GetFieldOriginByRule(TField* Field) {
  // Builds the origin text for a field under the current rule. forNoRule always yields an empty
  // string.
  if (field_origin_rule_ == forNoRule) return String();
  // A data field of a closed dataset with no FieldNo is not bound to a column yet. Binding it
  // first lets the relation and column lookups below find it.
  if (!Active() && Field->FieldKind() == fkData && Field->FieldNo() < 1) {
    if (!prepared_ || !FieldDefs()->Updated()) InternalInitFieldDefs();
    BindFields(true);
  }
  String first, second;
  switch (field_origin_rule_) {
    case forTableAndFieldName:
      first = GetFieldRelationName(Field);
      second = GetFieldSQLName(Field);
      break;
    case forClientFieldName:
      second = Field->FieldName();
      break;
    case forTableAliasAndFieldName:
      if (Field->FieldKind() == fkData && Field->FieldNo() >= 1) first = select_query_->FieldRelationAlias(Field->FieldNo() - 1);
      second = GetFieldSQLName(Field);
      break;
    default:
      break;
  }
  // The result is "first.second". For example, relation ORDERS and column ID give "ORDERS.ID".
  // With no first part, such as under forClientFieldName, only the second part is returned.
  return first.empty() ? second : first + "." + second;
}

// ===========================================================================
// Data events and event dispatchers

void TFIBCustomDataSet::DataEvent(TDataEvent Event, NativeInt Info) {
  // Info carries the changed field for deFieldChange.
  if (Event == deFieldChange) on_field_change_(reinterpret_cast<TField*>(Info));
  // Fields were added, freed or moved to another dataset.
  if (Event == deFieldListChange) ForgetFieldLookups();
  const bool change = Event == deDataSetChange;
  // data_set_changing_ is true only while the base class dispatches deDataSetChange. It is reset
  // on the exception path too.
  if (change) data_set_changing_ = true;
  try {
    TWideDataSet::DataEvent(Event, Info);
  } catch (...) {
    if (change) data_set_changing_ = false;
    throw;
  }
  if (change) data_set_changing_ = false;
  // controls_enabled_ remembers the last reported state. The disable and enable handlers fire only
  // when that state flips, not on every event.
  if (ControlsDisabled()) {
    if (controls_enabled_) {
      controls_enabled_ = false;
      on_disable_controls_(this);
    }
  } else if (!controls_enabled_) {
    controls_enabled_ = true;
    on_enable_controls_(this);
  }
}

void TFIBCustomDataSet::DoAfterOpen() {
  // Origins are assigned at run time only, and only when a rule is set.
  if (!IsDesigning() && field_origin_rule_ != forNoRule)
    for (int i = 0; i < TDataSet::FieldCount(); ++i) {
      TField* field = Fields()->Fields(i);
      field->SetOrigin(GetFieldOriginByRule(field));
    }
  open_names_->Clear();
  for (int i = 0; i < TDataSet::FieldCount(); ++i) {
    TField* field = Fields()->Fields(i);
    if (field->FieldKind() != fkData) continue;
    const String relation = GetFieldRelationName(field);
    int at;
    // open_names_ collects each distinct relation name of the data fields once. Find detects names
    // already added.
    if (!relation.empty() && !open_names_->Find(relation, at)) open_names_->Add(relation);
  }
  // After the SQL text changed, a persistent sort survives only if every one of its fields still
  // exists in the new field list.
  if (sql_changed_ && sorted_) {
    bool keep = options_.Contains(poPersistentSorting);
    for (const TSortFieldInfo& info : order_info_)
      if (keep && FindField(info.FieldName) == nullptr) keep = false;
    if (!keep) {
      order_info_.clear();
      sorted_ = false;
    }
  }
  // Without a surviving persistent sort, the order comes from the statement when psGetOrderInfo is
  // set. Otherwise the sort state is cleared.
  const bool persistent = options_.Contains(poPersistentSorting) && sorted_ && !order_info_.empty();
  if (!persistent) {
    if (prepare_options_.Contains(psGetOrderInfo)) {
      ReadOrderInfo();
    } else {
      order_info_.clear();
      sorted_ = false;
    }
  }
  TWideDataSet::DoAfterOpen();
  // FetchAll runs after the base AfterOpen handlers.
  if (options_.Contains(poFetchAll)) FetchAll();
  sql_changed_ = false;
  if (persistent) {
    // A persistent local sort is applied again.
    std::vector<TVarRec> fields;
    std::vector<bool> ordering;
    for (TSortFieldInfo& info : order_info_) {
      TField* field = FindField(info.FieldName);
      // Field indexes are recomputed for the new field list. A sort field that is no longer
      // present is passed to DoSort as -1.
      info.FieldIndex = field != nullptr ? field->Index() : -1;
      fields.emplace_back(info.FieldIndex);
      ordering.push_back(info.Asc);
    }
    DoSort(fields, ordering);
    First();
  }
}

void TFIBCustomDataSet::DoBeforeClose() {
  // Lookups are forgotten only with default fields, because those fields are destroyed along with
  // the dataset's closing.
  if (DefaultFields()) ForgetFieldLookups();
  TWideDataSet::DoBeforeClose();
}

void TFIBCustomDataSet::DoAfterClose() {
  TWideDataSet::DoAfterClose();
  if (options_.Contains(poFreeHandlesAfterClose)) UnPrepare();
}

void TFIBCustomDataSet::DoBeforeScroll() {
  // Scrolls made internally, counted by internal_navigation_count_, raise no scroll events.
  if (internal_navigation_count_ == 0) TWideDataSet::DoBeforeScroll();
}

void TFIBCustomDataSet::DoAfterScroll() {
  if (internal_navigation_count_ != 0) return;
  TWideDataSet::DoAfterScroll();
  if (!on_end_scroll_.Assigned()) return;
  // The timer is created on first use. Each scroll disables and re-arms it, so on_end_scroll_
  // fires once, after scrolling pauses for master_scroll_delay_.
  if (!end_scroll_timer_) {
    end_scroll_timer_ = std::make_unique<TFIBTimer>(nullptr);
    end_scroll_timer_->SetOnTimer({this, &TFIBCustomDataSet::EndScrollTimerTick});
  }
  end_scroll_timer_->SetEnabled(false);
  end_scroll_timer_->SetInterval(static_cast<Cardinal>(master_scroll_delay_));
  end_scroll_timer_->SetEnabled(true);
}

void TFIBCustomDataSet::EndScrollTimerTick(TObject* /*Sender*/) {
  // Disabling the timer first makes each burst of scrolling raise the end-scroll event only once.
  end_scroll_timer_->SetEnabled(false);
  on_end_scroll_(this);
}

void TFIBCustomDataSet::DoBeforeEdit() {
  RunPendingMasterRefresh();
  // The refresh left nothing to edit.
  if (IsEmpty()) Abort();
  if (!CanEdit()) Abort();
  TRecordBuffer active = ActiveBuffer();
  // With cached updates, a record already modified keeps the old version saved at its first
  // change.
  if (!cached_updates_ || CachedStatusOf(active) == cusUnmodified) SaveOldRecord(active);
  TWideDataSet::DoBeforeEdit();
  // A BeforeEdit handler may have closed the dataset, and editing cannot continue then.
  if (!Active()) RaiseClientError(fceDatasetClosed, {"continue after BeforeEdit", CmpFullName(this)});
  ClearArrayFields();
}

void TFIBCustomDataSet::DoBeforeInsert() {
  if (!CanInsert()) Abort();
  TWideDataSet::DoBeforeInsert();
}

void TFIBCustomDataSet::DoAfterInsert() {
  ClearArrayFields();
  TWideDataSet::DoAfterInsert();
}

void TFIBCustomDataSet::DoBeforeDelete() {
  RunPendingMasterRefresh();
  // Deleting from an empty dataset raises SDataSetEmpty instead of aborting silently.
  if (IsEmpty()) DatabaseError(SDataSetEmpty, this);
  if (!CanDelete()) Abort();
  TRecordBuffer active = ActiveBuffer();
  // During an edit the old version is the one kept when it began: the edit
  // buffer may hold other keys, whose row the limited model would place.
  if (State() != dsEdit && (!cached_updates_ || CachedStatusOf(active) == cusUnmodified)) SaveOldRecord(active);
  TWideDataSet::DoBeforeDelete();
  if (!Active()) RaiseClientError(fceDatasetClosed, {"continue after BeforeDelete", CmpFullName(this)});
}

void TFIBCustomDataSet::DoAfterDelete() {
  TWideDataSet::DoAfterDelete();
  // The master is refreshed after a delete only when dcForceMasterRefresh is set and updates are
  // not cached.
  if (detail_conditions_.Contains(dcForceMasterRefresh) && !cached_updates_) RefreshMasterDataSet();
}

void TFIBCustomDataSet::DoBeforePost() {
  // Outside edit or insert states there is nothing to post, so the BeforePost handlers are not
  // run.
  if (State() != dsEdit && State() != dsInsert) return;
  TWideDataSet::DoBeforePost();
  if (!Active()) RaiseClientError(fceDatasetClosed, {"continue after BeforePost", CmpFullName(this)});
}

void TFIBCustomDataSet::DoBeforeCancel() {
  TWideDataSet::DoBeforeCancel();
  if (!Active()) RaiseClientError(fceDatasetClosed, {"continue after BeforeCancel", CmpFullName(this)});
}

// ===========================================================================
// ISQLObject

Integer TFIBCustomDataSet::ParamCount() { return select_query_->ParamCount(); }
String TFIBCustomDataSet::ParamName(Integer Index) { return select_query_->ParamName(Index); }

bool TFIBCustomDataSet::FieldExist(const String& Name, Integer& Index) {
  TField* field = FindField(Name);
  // A missing field reports index -1 and returns false.
  Index = field != nullptr ? field->Index() : -1;
  return field != nullptr;
}

bool TFIBCustomDataSet::ParamExist(const String& Name, Integer& Index) { return select_query_->ParamExist(Name, Index); }

Variant TFIBCustomDataSet::FieldValue(const String& Name, bool Old) {
  TField* field = FieldByName(Name);
  // An inserted record has no old version, so Old is ignored while in dsInsert.
  return Old && State() != dsInsert ? field->OldValue() : field->Value();
}

Variant TFIBCustomDataSet::FieldValueByIndex(Integer Index, bool Old) {
  TField* field = Fields()->Fields(Index);
  // Same rule as FieldValue. The index is used directly on Fields() with no range check here.
  return Old && State() != dsInsert ? field->OldValue() : field->Value();
}

Variant TFIBCustomDataSet::ParamValue(const String& Name) { return select_query_->ParamValue(Name); }
Variant TFIBCustomDataSet::ParamValueByIndex(Integer Index) { return select_query_->ParamValueByIndex(Index); }

void TFIBCustomDataSet::SetParamValue(Integer Index, const Variant& Value) {
  select_query_->SetParamValue(Index, Value);
}

String TFIBCustomDataSet::FieldName(Integer Index) { return Fields()->Fields(Index)->FieldName(); }
