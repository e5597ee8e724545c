// Statement parameters taken from record buffers, and the refetch of one
// record through a statement.
#include <algorithm>
#include <cstring>
#include <memory>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"

using fibdataset_internal::IsEmptySQL;
using fibdataset_internal::ScaledValueOf;
using fibdataset_internal::TScreenCursorGuard;

namespace {

// A scaled integer as the parameter's exact value (no trip through a double).
void SetScaled(TFIBXSQLVAR* Param, Int64 Value, int Scale) {
  if (Scale >= 0) Param->SetAsInt64(Value);
  else Param->SetAsScaled(Value, Scale);
}

// A change waiting to be applied.
bool IsPendingStatus(TCachedUpdateStatus Status) {
  return Status == cusModified || Status == cusInserted || Status == cusDeleted;
}

// A record the dataset does not show.
bool IsHiddenStatus(TCachedUpdateStatus Status) {
  return Status == cusDeleted || Status == cusUninserted || Status == cusDeletedApplied;
}

}  // namespace

void TFIBCustomDataSet::CountStatusChange(TCachedUpdateStatus Before, TCachedUpdateStatus After) {
  if (IsPendingStatus(Before) && !IsPendingStatus(After)) --changed_count_;
  if (IsHiddenStatus(Before) && !IsHiddenStatus(After)) --deleted_count_;
  updates_pending_ = changed_count_ > 0;
}

// Where each parameter of a statement takes its value from, for one text of
// the statement, one select and one field layout of the dataset.
struct TFIBCustomDataSet::TQueryParamBinding : TFIBQuery::TParamsBinding {
  struct TParam {
    String Name;            // without its OLD_, NEW_ or LOCATE_ prefix
    String MasterName;      // a MAS_ name's field of the master ("": none)
    TField* Field = nullptr;
    Integer Column = -1;    // the select column; -1: none
    bool Old = false;
  };
  uint64_t DataSet = 0;
  bool LocateParams = false;
  Integer TextChange = -1, Count = -1, SelectTextChange = -1, SelectPrepares = -1, Layout = -1;
  std::vector<TParam> Params;
};

Integer TFIBCustomDataSet::ParamColumn(TField* Field, const String& Name) {
  if (Field != nullptr && Field->FieldKind() == fkData && Field->FieldNo() >= 1) return Field->FieldNo() - 1;
  if (TFIBXSQLVAR* selected = select_query_->FindField(Name)) return selected->Index();
  return -1;
}

const TFIBCustomDataSet::TQueryParamBinding& TFIBCustomDataSet::BindParams(TFIBQuery* Query, bool LocateParams) {
  TFIBXSQLDA* params = Query->Params();
  auto* b = static_cast<TQueryParamBinding*>(Query->ParamsBinding());
  if (b != nullptr && b->DataSet == serial_ && b->LocateParams == LocateParams &&
      b->TextChange == Query->TextChangeCount() && b->Count == params->Count() &&
      b->SelectTextChange == select_query_->TextChangeCount() && b->SelectPrepares == select_query_->PrepareCount() &&
      b->Layout == layout_generation_)
    return *b;
  auto fresh = std::make_unique<TQueryParamBinding>();
  fresh->DataSet = serial_;
  fresh->LocateParams = LocateParams;
  fresh->TextChange = Query->TextChangeCount();
  fresh->Count = params->Count();
  fresh->SelectTextChange = select_query_->TextChangeCount();
  fresh->SelectPrepares = select_query_->PrepareCount();
  fresh->Layout = layout_generation_;
  fresh->Params.resize(static_cast<size_t>(params->Count()));
  for (Integer i = 0; i < params->Count(); ++i) {
    TQueryParamBinding::TParam& p = fresh->Params[static_cast<size_t>(i)];
    String name = params->Vars(i)->Name();
    if (IsOldParamName(name)) {
      name = name.substr(4);
      p.Old = true;
    } else if (IsNewParamName(name)) {
      name = name.substr(4);
    } else if (LocateParams && name.size() > 7 && UpperCase(name.substr(0, 7)) == "LOCATE_") {
      name = name.substr(7);
    } else if (IsMasParamName(name)) {
      // Without a master the whole name stands for a field.
      p.MasterName = name.substr(4);
    }
    // A name with no field is looked up at each use: a field may take it.
    p.Field = FindFieldCached(name);
    if (p.Field != nullptr) p.Column = ParamColumn(p.Field, name);
    p.Name = std::move(name);
  }
  Query->SetParamsBinding(std::move(fresh));
  return *static_cast<TQueryParamBinding*>(Query->ParamsBinding());
}

void TFIBCustomDataSet::SetQueryParams(TFIBQuery* Query, TRecordBuffer Buffer, bool LocateParams) {
  if (Buffer == nullptr) RaiseClientError(fceBufferNotSet);
  const Integer number = RecordNumberOf(Buffer);
  if (number < 0) return;
  // The record's old version, read once when a parameter asks for it.
  // The dataset's buffer serves unless a call inside this one has it.
  TRecordBuffer oldVersion = nullptr;
  std::unique_ptr<Byte[]> ownOld;
  struct TRelease {
    bool& InUse;
    bool Held;
    ~TRelease() {
      if (Held) InUse = false;
    }
  };
  TRelease release{old_params_in_use_, false};
  auto old = [&]() -> TRecordBuffer {
    if (State() == dsInsert) return Buffer;
    if (oldVersion == nullptr) {
      if (!cache_) CheckDatasetOpen("read an old record");
      if (old_params_in_use_) {
        ownOld.reset(AllocRecordBuffer());
        oldVersion = ownOld.get();
      } else {
        if (!old_params_buffer_ || old_params_generation_ != layout_generation_) {
          old_params_buffer_.reset(AllocRecordBuffer());
          old_params_generation_ = layout_generation_;
        }
        oldVersion = old_params_buffer_.get();
        old_params_in_use_ = release.Held = true;
      }
      std::memcpy(oldVersion + kRecNoOffset, &number, sizeof number);
      std::memcpy(oldVersion + kCachedPartOffset, OldVersionOf(number),
                  static_cast<size_t>(cached_extent_));
    }
    return oldVersion;
  };
  TDataSource* source = DataSource();
  TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  TFIBXSQLDA* params = Query->Params();
  const TQueryParamBinding& binding = BindParams(Query, LocateParams);
  for (Integer i = 0; i < params->Count(); ++i) {
    TFIBXSQLVAR* param = params->Vars(i);
    const TQueryParamBinding::TParam& p = binding.Params[static_cast<size_t>(i)];
    if (!p.MasterName.empty() && master != nullptr) {
      if (TField* field = master->FindField(p.MasterName)) {
        Int64 scaled;
        SmallInt scale;
        if (ScaledValueOf(field, scaled, scale)) param->SetAsScaled(scaled, scale);
        else param->SetAsVariant(field->AsVariant());
      }
      continue;
    }
    TRecordBuffer record = p.Old ? old() : Buffer;
    TField* field = p.Field != nullptr ? p.Field : FindFieldCached(p.Name);
    const Integer column = p.Field != nullptr ? p.Column : ParamColumn(field, p.Name);
    if (Query != select_query_ && (column < 0 || (Query == refresh_query_ && master != nullptr))) {
      if (TFIBXSQLVAR* selectParam = select_query_->FindParam(p.Name)) {
        param->Assign(selectParam);
        continue;
      }
    }
    if (column < 0 || column >= static_cast<Integer>(columns_.size())) continue;
    const TColumnLayout& c = columns_[static_cast<size_t>(column)];
    // A BLOB's stream is written first: the record then holds its id.
    if (c.SQLType == SQL_BLOB && record == Buffer && field != nullptr && field->IsBlob() &&
        field->FieldNo() == column + 1)
      FinalizeBlobStreams(Buffer, bsaPost, field);
    if (record[kNullFlagsOffset + column] != 0) {
      param->SetIsNull(true);
      continue;
    }
    const Byte* data = record + c.Offset;
    switch (c.SQLType) {
      case SQL_SHORT: {
        int16_t v;
        std::memcpy(&v, data, sizeof v);
        if (c.Scale >= 0) param->SetAsInteger(v);
        else SetScaled(param, v, c.Scale);
        break;
      }
      case SQL_LONG: {
        int32_t v;
        std::memcpy(&v, data, sizeof v);
        if (c.Scale >= 0) param->SetAsInteger(v);
        else SetScaled(param, v, c.Scale);
        break;
      }
      case SQL_INT64: {
        Int64 v;
        std::memcpy(&v, data, sizeof v);
        SetScaled(param, v, c.Scale);
        break;
      }
      case SQL_FLOAT: {
        float f;
        std::memcpy(&f, data, sizeof f);
        param->SetAsDouble(f);
        break;
      }
      case SQL_DOUBLE:
      case SQL_D_FLOAT: {
        double d;
        std::memcpy(&d, data, sizeof d);
        param->SetAsDouble(d);
        break;
      }
      case SQL_TIMESTAMP: {
        double slot;
        std::memcpy(&slot, data, sizeof slot);
        param->SetAsDateTime(SlotToDateTime(slot));
        break;
      }
      case SQL_TYPE_DATE: {
        Integer slot;
        std::memcpy(&slot, data, sizeof slot);
        param->SetAsDate(static_cast<TDateTime>(slot - DateDelta));
        break;
      }
      case SQL_TYPE_TIME: {
        Integer slot;
        std::memcpy(&slot, data, sizeof slot);
        param->SetAsTime(SlotToTime(slot));
        break;
      }
      case SQL_BOOLEAN:
        param->SetAsBoolean(data[0] != 0);
        break;
      case SQL_BOOLEAN16: {
        int16_t v;
        std::memcpy(&v, data, sizeof v);
        param->SetAsBoolean(v == 1);
        break;
      }
      case SQL_BLOB:
      case SQL_ARRAY: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        param->SetAsQuad(id);
        break;
      }
      case SQL_TEXT:
      case SQL_VARYING: {
        if (c.Width == 16 && !c.StoredApart && field != nullptr && field->DataType() == ftGuid) {
          TGUID guid;
          std::memcpy(&guid, data, sizeof guid);
          param->SetAsGuid(guid);
          break;
        }
        size_t length;
        const char* chars = ColumnChars(c, data, false, length);
        param->SetAsChars(std::string_view(chars, length));
        break;
      }
      default:
        break;
    }
  }
}

std::vector<Integer> TFIBCustomDataSet::AddressColumns() {
  for (const Integer kind : {0, 2}) {
    TFIBQuery* q = kind == 0 ? update_query_ : delete_query_;
    try {
      if (q == nullptr || !PrepareModifyingQuery(kind)) continue;
    } catch (const Exception&) {
      // A statement that cannot be prepared writes no row; its own use
      // reports why.
      continue;
    }
    std::vector<Integer> columns;
    for (const TQueryParamBinding::TParam& p : BindParams(q, false).Params)
      if (p.Old && p.Column >= 0 && p.Column < static_cast<Integer>(columns_.size())) columns.push_back(p.Column);
    if (!columns.empty()) return columns;
  }
  return {};
}

bool TFIBCustomDataSet::RefreshRecord(TFIBQuery* Query, TRecordBuffer Buffer, bool Execute) {
  TScreenCursorGuard cursor(sql_screen_cursor_);
  // BLOB streams of the record stay across the refetch.
  const Word saved = internal_flags_ & kKeepBlobStreams;
  internal_flags_ |= kKeepBlobStreams;
  // The statement reads through ReadingTransaction for this execution.
  TFIBTransaction* const own = Query->Transaction();
  auto restore = [&] {
    internal_flags_ = static_cast<Word>((internal_flags_ & ~kKeepBlobStreams) | saved);
    if (Query->Transaction() != own) Query->SetTransaction(own);
  };
  try {
    if (IsEmptySQL(Query) || !Active()) {
      if (Active() && !IsEmpty()) RaiseClientError(fceCannotRefreshRow, {CmpFullName(this)});
      restore();
      return false;
    }
    const Integer number = RecordNumberOf(Buffer);
    const bool standard = cache_model_options_->CacheModelKind() == cmkStandard;
    const bool held = standard && number >= 0 && number < fetched_count_;
    if (!cached_updates_ && held) cache_->SaveOldVersion(CacheRecordNo(number));
    if (!Query->Open() && Execute) {
      SetQueryParams(Query, Buffer);
      if (TFIBTransaction* reading = ReadingTransaction(Query); reading != own) Query->SetTransaction(reading);
      if (!Query->Prepared()) Query->Prepare();
      TFIBTransaction* tr = Query->Transaction();
      if (options_.Contains(poStartTransaction) && tr != nullptr && !tr->Active()) tr->StartTransaction();
      Query->ExecQuery();
    }
    bool found;
    if (Query->SQLType() == SQLExecProcedure) found = Query->Fields()->Count() > 0;
    else if (Query->GoToFirstRecordOnExecute()) found = !Query->AtEnd();
    else found = Query->Open() && Query->FetchNext() != nullptr;
    const TCachedUpdateStatus before = held ? StatusInCache(number) : cusUnmodified;
    if (found) {
      // Once the dataset wrote, a snapshot that wrote (or retained its
      // commit) can see two rows under the key: the one written and one
      // another transaction deleted or gave another key after the snapshot
      // began. Either may come first; the record keeps what it holds rather
      // than take a row the transaction did not write. (A fetch past the
      // last row leaves the fields as they are: the first row is taken.)
      const bool wrote = read_back_depth_ > 0 || OwnWriter() != nullptr || own_write_committed_;
      const bool doubled =
          wrote && number >= 0 && Query->SQLType() != SQLExecProcedure && Query->Open() && Query->FetchNext() != nullptr;
      if (!doubled) FetchRecordToBuffer(Query, number, Buffer);
    } else if (options_.Contains(poRefreshDeletedRecord) && held) {
      // Gone on the server: the record leaves the visible ones.
      SetCachedStatus(Buffer, cusDeletedApplied);
      WriteRecordToCache(number, Buffer);
      if (!IsHiddenStatus(before)) ++deleted_count_;
      if (!refreshing_) DoAfterRefresh();
    }
    // A cached change the server's row replaced no longer counts.
    if (cached_updates_ && held) CountStatusChange(before, StatusInCache(number));
    if (Query->Open()) Query->Close();
    restore();
    return found;
  } catch (...) {
    if (Query->Open()) Query->Close();
    restore();
    throw;
  }
}
