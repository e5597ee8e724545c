// TpFIBDataSet: applying cached updates, EXECUTE BLOCK batches.
//
// The walk reads each pending record into the work buffer and lets the
// fields read it from the cache (record access by index) while it is
// decided, written and reported. Batch statements are the generator's
// literal form (GenerateLiteralSQL) with FieldValueLiteral as the writer; a
// block runs through UpdateQuery, whose own text comes back afterwards.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"
#include "dataaccess/datasets/pFIBDataSet.h"

using fibdataset_internal::RaiseRecordRowGone;
using fibdataset_internal::WithValue;

namespace {

constexpr Integer kMaxBatchStatements = 255;
// The server compiles a block with at most 256 table contexts: an update
// takes two, an insert or a delete one.
constexpr Integer kMaxBatchContexts = 256;
// A block's text stays below this many bytes (its END line not counted).
constexpr Integer kMaxBatchLength = 65532;
constexpr const char* kBatchBegin = "EXECUTE BLOCK AS BEGIN";
constexpr const char* kBatchEnd = "END";

// An update or a delete that changed no row (another attachment deleted the
// row or changed its key) fails the block, which undoes every statement of
// it. PSQL raises no unnamed exception, so the check fails a conversion of a
// marker text naming the statement's place in the block; the opening line
// of a block with checks declares the check's variable.
constexpr const char* kBatchCheckedBegin = "EXECUTE BLOCK AS DECLARE ROW_GONE INTEGER; BEGIN";
constexpr const char* kRowGoneMarker = "Record does not exist #";
// isc_convert_error.
constexpr ISC_STATUS kConvertError = 335544334;

// Appended to the line of the statement at Place (0-based) of its block,
// after its ";".
String BatchRowCheck(size_t Place) {
  return String(" if (row_count = 0) then ROW_GONE = cast('") + kRowGoneMarker + std::to_string(Place) +
         "' as integer);";
}

// The place of the statement whose check failed the block (the engine's
// message "Conversion error from string "<marker><place>""), or nothing.
std::optional<size_t> RowGonePlace(const EFIBError& E) {
  if (E.IBErrorCode() != kConvertError) return std::nullopt;
  const String& message = E.IBMessage();
  const String head = String("from string \"") + kRowGoneMarker;
  const size_t at = message.find(head);
  if (at == String::npos) return std::nullopt;
  size_t place = 0;
  size_t p = at + head.size();
  const size_t digits = p;
  for (; p < message.size() && message[p] >= '0' && message[p] <= '9'; ++p)
    place = place * 10 + static_cast<size_t>(message[p] - '0');
  if (p == digits || p >= message.size() || message[p] != '"') return std::nullopt;
  return place;
}

Integer LineLength(const char* Line) { return static_cast<Integer>(std::char_traits<char>::length(Line)) + 2; }

bool IsPending(TCachedUpdateStatus Status) {
  return Status == cusModified || Status == cusInserted || Status == cusDeleted;
}

// What a record's statement makes of its status.
TCachedUpdateStatus AppliedStatus(TCachedUpdateStatus Status) {
  return Status == cusDeleted ? cusDeletedApplied : cusUnmodified;
}

// The statement a pending record needs.
TUpdateKind KindOf(TCachedUpdateStatus Status) {
  return Status == cusModified ? ukModify : Status == cusInserted ? ukInsert : ukDelete;
}

template <class T>
T Load(const Byte* Data) {
  T value;
  std::memcpy(&value, Data, sizeof value);
  return value;
}

// An unscaled integer of Scale as an exact numeric literal.
String ScaledLiteral(Int64 Value, SmallInt Scale) {
  return Scale < 0 ? ScaledInt64ToStr(-Scale, '.', Value) : std::to_string(Value);
}

String HexLiteral(const Byte* Data, size_t Length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  String result = "X'";
  result.reserve(Length * 2 + 3);
  for (size_t i = 0; i < Length; ++i) {
    result += kDigits[Data[i] >> 4];
    result += kDigits[Data[i] & 0x0F];
  }
  result += '\'';
  return result;
}

}  // namespace

// ===========================================================================
// The walk

void TpFIBDataSet::InternalApplyUpdates(bool KeepStatus) {
  if (applying_) return;
  if (State() == dsEdit || State() == dsInsert) Post();
  if (!Active() || RecordsCache() == nullptr || FetchedCount() == 0) return;
  FetchRestBeforeWrite();
  AutoStartUpdateTransaction();
  // With the statuses kept until the commit (AutoCommit's apply), what a
  // failed apply ran is undone: its records, pending still, are applied
  // again whole (a deletion run twice found no row).
  std::unique_ptr<TFIBQuery> savepoint;
  if (TFIBTransaction* tr = UpdateTransaction(); KeepStatus && tr != nullptr && tr->Active()) {
    savepoint = std::make_unique<TFIBQuery>(nullptr);
    savepoint->SetDatabase(Database());
    savepoint->SetTransaction(tr);
    savepoint->SQL()->SetText("savepoint DATASET_APPLY");
    savepoint->ExecQuery();
  }
  auto endSavepoint = [&](const char* Statement) {
    if (!savepoint || !savepoint->Transaction()->Active()) return;
    savepoint->SQL()->SetText(Statement);
    savepoint->ExecQuery();
  };
  // The BLOB values of pending records not stored yet: a failed apply gives
  // back those it stored, to be stored again by the next one (the savepoint
  // undid every store, or the record was not applied).
  std::vector<std::pair<Integer, std::vector<TBlobStore>>> unstored;
  for (Integer n = 0; n < FetchedCount(); ++n) {
    if (!IsPending(StatusInCache(n))) continue;
    if (std::vector<TBlobStore> stores = UnstoredBlobs(n); !stores.empty()) unstored.emplace_back(n, std::move(stores));
  }
  apply_buffer_.reset(AllocRecordBuffer());
  applying_ = true;
  apply_keep_status_ = KeepStatus;
  apply_skipped_ = false;
  reported_error_ = nullptr;
  unapplied_.clear();
  apply_moved_.clear();
  auto finish = [&] {
    apply_moved_.clear();
    ClearBatch();
    apply_buffer_.reset();
    applying_ = false;
    applying_index_ = -1;
    reported_error_ = nullptr;
    std::sort(unapplied_.begin(), unapplied_.end());
    // What the statements applied no longer counts; what they left (or kept,
    // until CommitUpdates) does.
    changed_count_ = 0;
    for (Integer n = 0; n < FetchedCount(); ++n)
      if (IsPending(StatusInCache(n))) ++changed_count_;
    if (!KeepStatus) updates_pending_ = changed_count_ > 0;
    if (Active()) Resync({});
  };
  try {
    for (Integer n = 0; n < FetchedCount(); ++n) ApplyCachedRecord(n);
    if (!batch_records_.empty()) RunBatch();
    if (KeepStatus) updates_pending_ = !unapplied_.empty();
    endSavepoint("release savepoint DATASET_APPLY");
    if (!apply_skipped_) AutoCommitUpdateTransaction();
  } catch (...) {
    try {
      endSavepoint("rollback to savepoint DATASET_APPLY");
    } catch (const Exception&) {
      // The apply's own error is the one reported.
    }
    for (const auto& [n, stores] : unstored)
      if (savepoint || IsPending(StatusInCache(n))) UndoBlobStores(n, stores);
    finish();
    throw;
  }
  finish();
}

void TpFIBDataSet::ApplyCachedRecord(Integer Index) {
  const TCachedUpdateStatus status = StatusInCache(Index);
  if (!IsPending(status)) return;
  applying_index_ = Index;
  ReadRecordFromCache(Index, apply_buffer_.get(), false);
  updates_pending_ = true;
  const TUpdateKind kind = KindOf(status);
  const bool moved = kind == ukInsert || (kind == ukModify && AddressMoved(Index, OldVersionOf(Index)));
  WithValue(record_access_, TRecordAccess::ByIndex, [&] {
    WithValue(record_access_index_, Index, [&] {
      TFIBUpdateAction action = uaApply;
      bool decided = false, ran = false;
      for (;;) {
        try {
          if (!decided) {
            decided = true;
            if (OnUpdateRecord().Assigned()) {
              action = uaFail;
              OnUpdateRecord()(this, kind, action);
              if (action == uaAbort) Abort();
            }
          }
          if (action == uaRetry || action == uaApply) {
            // A kind the dataset cannot write leaves the record as it is.
            if (!ApplyRecordStatement(Index, status)) {
              action = uaFail;
            } else {
              ran = true;
              action = uaApplied;
              if (AfterUpdateRecord().Assigned()) {
                bool resume = true;
                AfterUpdateRecord()(this, kind, resume);
                if (!resume) Abort();
              }
            }
          }
          break;
        } catch (EFIBError& E) {
          // A block that failed while the record was put in was reported.
          if (&E == reported_error_) throw;
          action = UpdateErrorAction(E, kind);
          if (action != uaRetry) break;
        }
      }
      if (action == uaSkip) apply_skipped_ = true;
      if (action == uaApplied && moved) apply_moved_.push_back(Index);
      // A record in a block waits for the block to run.
      if (batch_records_.empty()) NoteMovedRecords();
      if (action != uaApplied) {
        LeaveRecord(Index);
      } else if (!ran && !apply_keep_status_) {
        // The handler applied it itself.
        SetStatusInCache(Index, AppliedStatus(status));
      }
    });
  });
}

bool TpFIBDataSet::ApplyRecordStatement(Integer Index, TCachedUpdateStatus Status) {
  const TUpdateKind kind = KindOf(Status);
  if (!(kind == ukModify ? CanEdit() : kind == ukInsert ? CanInsert() : CanDelete())) return false;
  // A row the block under way writes under the record's address is not the
  // record's.
  if (kind != ukInsert) {
    CheckAddressHeld(Index);
    if (AddressTakenInBatch(Index)) fibdataset_internal::RaiseRecordRowGone();
  }
  // Update objects of the kind run only beside the record's own statement.
  if (AutoUpdateOptions()->UseExecuteBlock() && !HasActiveUpdateObject(kind) && AddRecordToBatch(Index, kind))
    return true;
  // The records queued before it are written first, in the records' order.
  if (!batch_records_.empty()) RunBatch();
  TRecordBuffer buffer = apply_buffer_.get();
  if (kind == ukDelete) {
    InternalDeleteRecord(DeleteQuery(), buffer);
  } else {
    RegenerateModifyingSQL(kind == ukModify ? dsEdit : dsInsert);
    DoPostRecord(kind == ukModify ? UpdateQuery() : InsertQuery(), buffer);
  }
  if (apply_keep_status_) {
    SetCachedStatus(buffer, Status);
    WriteRecordToCache(Index, buffer);
  }
  return true;
}

TFIBUpdateAction TpFIBDataSet::UpdateErrorAction(EFIBError& E, TUpdateKind Kind) {
  TFIBUpdateAction action = uaFail;
  if (OnUpdateError().Assigned()) OnUpdateError()(this, E, Kind, action);
  if (action == uaFail) {
    reported_error_ = &E;
    throw;
  }
  if (action == uaAbort) throw EAbort(E.Message());
  return action;
}

void TpFIBDataSet::LeaveRecord(Integer Number) {
  unapplied_.push_back(RecordsCache()->PhysicalRecordNo(CacheRecordNo(Number)));
}

// ===========================================================================
// EXECUTE BLOCK batches

bool TpFIBDataSet::AddRecordToBatch(Integer Index, TUpdateKind Kind) {
  const std::optional<String> statement = BatchStatement(Kind);
  if (!statement) return false;
  if (statement->empty()) {
    // Nothing to write: applied as it stands.
    if (!apply_keep_status_) SetStatusInCache(Index, AppliedStatus(StatusInCache(Index)));
    return true;
  }
  // An insert always writes its row.
  const bool check = Kind != ukInsert;
  const auto text = [&] { return *statement + ";" + (check ? BatchRowCheck(batch_records_.size()) : String()); };
  const Integer contexts = Kind == ukModify ? 2 : 1;
  if (!AddToBatch(text(), contexts, check)) {
    if (!batch_records_.empty()) RunBatch();
    // Longer than any block: the record's own statement writes it.
    if (!AddToBatch(text(), contexts, check)) {
      ClearBatch();
      return false;
    }
  }
  batch_records_.push_back(Index);
  batch_kind_ = Kind;
  return true;
}

bool TpFIBDataSet::AddToBatch(const String& Statement, Integer Contexts, bool RowCheck) {
  if (static_cast<Integer>(batch_records_.size()) >= kMaxBatchStatements ||
      batch_contexts_ + Contexts > kMaxBatchContexts)
    return false;
  if (!batch_) batch_ = std::make_unique<TStringList>();
  if (batch_->Count() == 0) {
    batch_->Add(kBatchBegin);
    batch_length_ = LineLength(kBatchBegin);
  }
  const bool declares = RowCheck && !batch_checks_rows_;
  const Integer declaration = declares ? LineLength(kBatchCheckedBegin) - LineLength(kBatchBegin) : 0;
  const auto length = static_cast<Int64>(Statement.size());
  if (length + declaration + batch_length_ + 2 >= kMaxBatchLength) return false;
  if (declares) {
    batch_->SetStrings(0, kBatchCheckedBegin);
    batch_checks_rows_ = true;
  }
  batch_->Add(Statement);
  batch_length_ += declaration + static_cast<Integer>(length) + 2;
  batch_contexts_ += Contexts;
  return true;
}

void TpFIBDataSet::RunBatch() {
  batch_->Add(kBatchEnd);
  TFIBQuery* query = UpdateQuery();
  // The lines go over as they are: a text value's line breaks are part of
  // its literal, not of the block's layout (splitting the text at them would
  // turn each into CR LF).
  TStringList own;
  for (;;) {
    own.Assign(query->SQL());
    // The kind of the statement that failed the block, when it is known.
    TUpdateKind kind = batch_kind_;
    try {
      query->SQL()->Assign(batch_.get());
      try {
        ExecForRecord(query, apply_buffer_.get());
      } catch (const EFIBError& E) {
        const std::optional<size_t> place = RowGonePlace(E);
        if (!place) throw;
        // A row check: the row of that record is gone.
        if (*place < batch_records_.size()) kind = KindOf(StatusInCache(batch_records_[*place]));
        RaiseRecordRowGone();
      }
      query->SQL()->Assign(&own);
      break;
    } catch (EFIBError& E) {
      query->SQL()->Assign(&own);
      const TFIBUpdateAction action = UpdateErrorAction(E, kind);
      if (action == uaRetry) continue;
      if (action == uaSkip) apply_skipped_ = true;
      if (action != uaApplied) {
        for (Integer n : batch_records_) LeaveRecord(n);
        std::erase_if(apply_moved_, [&](Integer n) {
          return std::find(batch_records_.begin(), batch_records_.end(), n) != batch_records_.end();
        });
        ClearBatch();
        return;
      }
      break;
    } catch (...) {
      query->SQL()->Assign(&own);
      throw;
    }
  }
  MarkBatchRecords();
  ClearBatch();
  NoteMovedRecords();
}

void TpFIBDataSet::NoteMovedRecords() {
  for (const Integer n : apply_moved_) NoteAddressTaken(n);
  apply_moved_.clear();
}

bool TpFIBDataSet::AddressTakenInBatch(Integer Index) {
  if (apply_moved_.empty()) return false;
  const std::vector<Integer> columns = AddressColumns();
  if (columns.empty()) return false;
  const std::string address = AddressIn(OldVersionOf(Index), columns);
  return std::any_of(apply_moved_.begin(), apply_moved_.end(),
                     [&](Integer n) { return n != Index && AddressAt(n, columns) == address; });
}

void TpFIBDataSet::ClearBatch() {
  if (batch_) batch_->Clear();
  batch_length_ = 0;
  batch_contexts_ = 0;
  batch_checks_rows_ = false;
  batch_records_.clear();
}

void TpFIBDataSet::MarkBatchRecords() {
  if (apply_keep_status_) return;
  for (Integer n : batch_records_) SetStatusInCache(n, AppliedStatus(StatusInCache(n)));
}

std::optional<String> TpFIBDataSet::BatchStatement(TUpdateKind Kind) {
  const Integer kind = Kind == ukModify ? 0 : Kind == ukInsert ? 1 : 2;
  // Each version of the record is read once for all its fields.
  std::unique_ptr<Byte[]> temp[2];
  std::optional<TRecordBuffer> record[2];
  std::optional<String> text = GenerateLiteralSQL(kind, [&](TField* Field, bool UseOld, String& Literal) {
    std::optional<TRecordBuffer>& version = record[UseOld ? 1 : 0];
    if (!version) version = LiteralRecord(UseOld, temp[UseOld ? 1 : 0]);
    return FieldLiteralFrom(Field, *version, Literal);
  });
  // An empty text is a statement without a column only where the statement
  // can be written at all.
  if (text && text->empty()) {
    TAutoUpdateOptions* options = AutoUpdateOptions();
    if (GenerateSQL(options->UpdateTableName(), options->KeyFields(), 0, kind).empty()) return std::nullopt;
  }
  return text;
}

// ===========================================================================
// Literals

TRecordBuffer TpFIBDataSet::LiteralRecord(bool UseOld, std::unique_ptr<Byte[]>& Temp) {
  if (record_access_ == TRecordAccess::ByIndex) {
    if (!RecordHeld(record_access_index_)) return nullptr;
    Temp.reset(AllocRecordBuffer());
    ReadRecordFromCache(record_access_index_, Temp.get(), UseOld);
    return Temp.get();
  }
  TRecordBuffer active = GetActiveRecordBuffer();
  if (!UseOld || active == nullptr || State() == dsInsert) return active;
  Temp.reset(GetOldRecordBuffer(-1));
  return Temp.get();
}

bool TpFIBDataSet::FieldValueLiteral(TField* Field, bool UseOld, String& Literal) {
  std::unique_ptr<Byte[]> temp;
  return FieldLiteralFrom(Field, LiteralRecord(UseOld, temp), Literal);
}

bool TpFIBDataSet::FieldLiteralFrom(TField* Field, const Byte* Record, String& Literal) {
  const Integer column = Field->FieldNo() - 1;
  if (Field->DataSet() != this || Field->FieldKind() != fkData || column < 0 || column >= FieldDescrList()->Count() ||
      column >= ColumnLayoutCount())
    return false;
  if (Record == nullptr || Record[kNullFlagsOffset + column] != 0) {
    Literal = "NULL";
    return true;
  }
  const TFIBFieldDescr* d = FieldDescrList()->Items(column);
  const Byte* data = Record + d->Offset;
  switch (d->SQLType) {
    case SQL_SHORT:
      Literal = ScaledLiteral(Load<int16_t>(data), d->Scale);
      return true;
    case SQL_LONG:
      Literal = ScaledLiteral(Load<int32_t>(data), d->Scale);
      return true;
    case SQL_INT64:
      Literal = ScaledLiteral(Load<Int64>(data), d->Scale);
      return true;
    case SQL_FLOAT:
      return TrySQLFloatText(Load<float>(data), Literal);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return TrySQLFloatText(Load<double>(data), Literal);
    case SQL_TIMESTAMP: {
      const ISC_TIMESTAMP stamp = SlotToTimeStamp(Load<double>(data));
      Literal = "TIMESTAMP '" + SQLDateText(stamp.timestamp_date) + " " + SQLTimeText(stamp.timestamp_time) + "'";
      return true;
    }
    case SQL_TYPE_DATE:
      Literal = "DATE '" + SQLDateText(SlotToDate(Load<Integer>(data))) + "'";
      return true;
    case SQL_TYPE_TIME:
      Literal = "TIME '" + SQLTimeText(static_cast<ISC_TIME>(Load<Integer>(data))) + "'";
      return true;
    case SQL_BOOLEAN:
      Literal = data[0] != 0 ? "TRUE" : "FALSE";
      return true;
    case SQL_BOOLEAN16:
      Literal = Load<int16_t>(data) == 1 ? "TRUE" : "FALSE";
      return true;
    case SQL_TEXT:
    case SQL_VARYING: {
      if (d->Kind == fdkGuid || d->IsDBKey) {
        Literal = HexLiteral(data, d->DataSize);
        return true;
      }
      const TColumnLayout& layout = ColumnLayoutOf(column);
      // NONE and OCTETS text is bytes: written as bytes.
      size_t length;
      const char* chars = ColumnChars(layout, data, false, length);
      const std::string_view text(chars, length);
      if (layout.BinaryText) {
        Literal = HexLiteral(reinterpret_cast<const Byte*>(chars), length);
        return true;
      }
      if (text.find('\0') != std::string_view::npos) return false;
      Literal = QuotedStr(String(text));
      return true;
    }
    default:
      // BLOB and ARRAY ids: the value is not in the record.
      return false;
  }
}

// ===========================================================================
// Statuses after the update transaction

void TpFIBDataSet::MarkAppliedRecords(bool CommitMode) {
  if (!Active() || RecordsCache() == nullptr) return;
  Integer left = 0;
  for (Integer n = 0; n < FetchedCount(); ++n) {
    const TCachedUpdateStatus status = StatusInCache(n);
    if (!IsPending(status)) continue;
    if (CommitMode) {
      const Integer physical = RecordsCache()->PhysicalRecordNo(CacheRecordNo(n));
      if (std::binary_search(unapplied_.begin(), unapplied_.end(), physical)) {
        ++left;
        continue;
      }
      SetStatusInCache(n, AppliedStatus(status));
    } else {
      // A deletion forgotten: the record is shown again.
      if (status == cusDeleted) --deleted_count_;
      SetStatusInCache(n, cusUnmodified);
    }
    // The version now unmodified is the old one of the record's next change
    // (a cancel brings it back, a statement finds the row by it).
    if (StatusInCache(n) == cusUnmodified && RecordsCache()->LogOldVersions())
      RecordsCache()->RelogOldVersion(CacheRecordNo(n));
  }
  changed_count_ = left;
  updates_pending_ = left > 0;
  unapplied_.clear();
  if (CommitMode) {
    Resync({});
  } else {
    // The records shown take their new status (a record being edited
    // keeps its buffer): the next edit of one of them locks it again.
    for (int i = 0; i < BufferRecordCount(); ++i) {
      TRecordBuffer buffer = Buffers(i);
      const Integer number = RecordNumberOf(buffer);
      if ((dsEditModes.Contains(State()) && buffer == ActiveBuffer()) || !RecordHeld(number)) continue;
      SetCachedStatus(buffer, StatusInCache(number));
    }
  }
  // The active record's version is its old version from now on.
  TRecordBuffer active = GetActiveRecordBuffer();
  if (active != nullptr && RecordHeld(RecordNumberOf(active)))
    RecordsCache()->SaveOldVersion(CacheRecordNo(RecordNumberOf(active)));
}

void TpFIBDataSet::CommitUpdates() { MarkAppliedRecords(true); }

void TpFIBDataSet::ClearUpdateMarks() { MarkAppliedRecords(false); }

void TpFIBDataSet::ApplyAfterAutoCommit() {
  // A post inside a running apply is applied by that apply.
  if (applying_) return;
  InternalApplyUpdates(true);
  // With a record skipped the apply did not commit what it wrote.
  if (apply_skipped_) AutoCommitUpdateTransaction();
  CommitUpdates();
}
