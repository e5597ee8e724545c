/*
 * Connects named databases through one global engine, caches each engine cursor's rows in memory
 * as a dataset, and runs SQL queries over them. Each TDatabase joins a global list that TDBDataSet
 * searches by name when it opens. If no database matches, the dataset creates a temporary one, and
 * the dataset counts its uses of whichever database it holds. TEngineDataSet fetches every row
 * into rows_ under an id that also serves as the bookmark. Record buffers copy a row's values for
 * editing, and posts or deletes reach the cursor at once or are kept with a status until
 * ApplyUpdates, CommitUpdates or CancelUpdates. TQuery builds the cursor from its SQL text and
 * parameters and reopens whenever its master's record changes.
 */
#include "platform/db/DBTables.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DB_Internal.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

using db_internal::TryFinally;

namespace {

// Every TDatabase connects through this engine. It stays null until SetDBEngine is called, and
// SetConnected(true) throws EDBEngineError while it is null.
IDBEngine* g_engine = nullptr;

// Function-local static holding every constructed TDatabase. The constructor adds to it and the
// destructor removes from it; Find searches it by name and FinalDBTables walks a copy.
std::vector<TDatabase*>& Databases() {
  static std::vector<TDatabase*> list;
  return list;
}

// --- Values between the engine's Variants and the fields' native buffers

void VariantToNative(TDataSet* DataSet, TField* Field, const Variant& V, void* Dest) {
  // Writes V into Dest in the field's native layout, the same layout NativeToVariant reads back.
  auto* d = static_cast<Byte*>(Dest);
  // put copies the raw bytes of whatever typed value it receives, so the width written follows
  // that type: 2 bytes for AsSmallInt, 4 for AsInteger, 8 for AsDouble or AsInt64.
  auto put = [&](auto value) { std::memcpy(d, &value, sizeof value); };
  switch (Field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftGuid: {
      String s = VarToStr(V);
      // Text is cut to Field->Size() bytes and a zero byte written after it. With Size 5,
      // "abcdefg" is stored as "abcde" followed by 0 at d[5].
      size_t n = std::min(s.size(), static_cast<size_t>(Field->Size()));
      std::memcpy(d, s.data(), n);
      d[n] = 0;
      break;
    }
    case ftWideString: {
      WideString w = VarToWideStr(V);
      DataSet->DataConvert(Field, &w, Dest, true);
      break;
    }
    case ftSmallint:
      put(V.AsSmallInt());
      break;
    case ftWord:
      put(static_cast<uint16_t>(V.AsInteger()));
      break;
    case ftBoolean:
      // Booleans are stored as 16 bits, -1 for true and 0 for false; NativeToVariant reads any
      // nonzero value as true.
      put(static_cast<int16_t>(V.AsBoolean() ? -1 : 0));
      break;
    case ftInteger:
    case ftAutoInc:
      put(V.AsInteger());
      break;
    case ftLargeint:
      put(V.AsInt64());
      break;
    case ftFloat:
    case ftCurrency:
      put(V.AsDouble());
      break;
    case ftBCD: {
      Currency c = V.AsCurrency();
      DataSet->DataConvert(Field, &c, Dest, true);
      break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      TDateTime t = VarToDateTime(V);
      DataSet->DataConvert(Field, &t, Dest, true);
      break;
    }
    case ftBytes: {
      String s = V.AsString();
      // The whole field is zeroed first, so a shorter value leaves zeros in the tail. With Size 4,
      // a 2-byte value is stored as those 2 bytes then two zeros.
      std::memset(d, 0, static_cast<size_t>(Field->Size()));
      std::memcpy(d, s.data(), std::min(s.size(), static_cast<size_t>(Field->Size())));
      break;
    }
    case ftVarBytes: {
      String s = V.AsString();
      // The layout is a 2-byte length prefix, then the data at d+2, with the length capped at
      // Size. With Size 3, a 5-byte value stores prefix 3 and its first three bytes.
      auto n = static_cast<uint16_t>(std::min(s.size(), static_cast<size_t>(Field->Size())));
      std::memcpy(d, &n, 2);
      std::memcpy(d + 2, s.data(), n);
      break;
    }
    default:
      DatabaseErrorFmt(SUnknownFieldType, {Field->DisplayName()});
  }
}

// Reads a field's native buffer back into a Variant, type by type, mirroring VariantToNative.
Variant NativeToVariant(TDataSet* DataSet, TField* Field, const void* Source) {
  const auto* s = static_cast<const Byte*>(Source);
  auto get = [&](auto value) {
    std::memcpy(&value, s, sizeof value);
    return value;
  };
  switch (Field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      // strnlen stops at the first zero byte but never reads past Size bytes, so a value filling
      // the whole field without a terminator is still bounded.
      return String(reinterpret_cast<const char*>(s), strnlen(reinterpret_cast<const char*>(s), Field->Size()));
    case ftWideString: {
      WideString w;
      DataSet->DataConvert(Field, Source, &w, false);
      return w;
    }
    case ftSmallint:
      return get(int16_t{});
    case ftWord:
      return get(uint16_t{});
    case ftBoolean:
      return get(int16_t{}) != 0;
    case ftInteger:
    case ftAutoInc:
      return get(int32_t{});
    case ftLargeint:
      return Variant(get(int64_t{}));
    case ftFloat:
    case ftCurrency:
      return get(double{});
    case ftBCD: {
      Currency c;
      DataSet->DataConvert(Field, Source, &c, false);
      return c;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      TDateTime t = 0;
      DataSet->DataConvert(Field, Source, &t, false);
      return VarFromDateTime(t);
    }
    case ftBytes:
      // Returns all Size bytes, including any zero padding VariantToNative wrote.
      return String(reinterpret_cast<const char*>(s), static_cast<size_t>(Field->Size()));
    case ftVarBytes: {
      uint16_t n = get(uint16_t{});
      // The stored prefix is clamped to Size again before the data is read.
      return String(reinterpret_cast<const char*>(s + 2), std::min<size_t>(n, static_cast<size_t>(Field->Size())));
    }
    default:
      DatabaseErrorFmt(SUnknownFieldType, {Field->DisplayName()});
  }
}

// Name characters are letters, digits, underscore and any byte with its high bit set, so non-ASCII
// bytes stay part of a parameter name in SQLParamNames.
bool IsNameChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || static_cast<unsigned char>(C) >= 0x80;
}

}  // namespace

// ---------------------------------------------------------------------------
// Errors and the engine

EDBEngineError::EDBEngineError(std::vector<TDBError> Errors)
    : EDatabaseError(String()), errors_(std::move(Errors)) {
  // Joins the non-empty messages with newlines and skips empty ones without adding separators.
  // Messages "A", "" and "B" give "A\nB".
  String message;
  for (const TDBError& e : errors_) {
    if (e.Message().empty()) continue;
    if (!message.empty()) message += '\n';
    message += e.Message();
  }
  SetMessage(message);
}

const TDBError& EDBEngineError::Errors(int Index) const {
  // An index outside 0..ErrorCount()-1 throws EListError carrying that index.
  if (Index < 0 || Index >= ErrorCount()) throw EListError("List index out of bounds (%d)", {Index});
  return errors_[static_cast<size_t>(Index)];
}

// Returns the previous engine so a caller can put it back. Databases that are already connected
// keep the connection they were given.
IDBEngine* SetDBEngine(IDBEngine* Engine) { return std::exchange(g_engine, Engine); }
IDBEngine* DBEngine() { return g_engine; }

// ---------------------------------------------------------------------------
// TDatabase

TDatabase::TDatabase(TComponent* AOwner) : TComponent(AOwner), params_(std::make_unique<TStringList>()) {
  Databases().push_back(this);
}

TDatabase::~TDatabase() {
  // Closes datasets and drops the connection before leaving the global list, so Find never returns
  // a database that is being destroyed.
  Disconnect();
  auto& list = Databases();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Disconnect runs here and again in the destructor; the second call finds no datasets and a null
// connection.
void TDatabase::BeforeDestruction() {
  Disconnect();
  TComponent::BeforeDestruction();
}

// Unlike SetConnected(false), this does not roll back an open transaction: it only clears the flag
// and drops the connection.
void TDatabase::Disconnect() {
  CloseDataSets();
  in_transaction_ = false;
  connection_.reset();
}

// Matches names without regard to case through AnsiSameText, so "Sales" finds "SALES". The first
// registered match wins, and temporary databases are included.
TDatabase* TDatabase::Find(const String& Name) {
  for (TDatabase* db : Databases())
    if (AnsiSameText(db->database_name_, Name)) return db;
  return nullptr;
}

void TDatabase::SetDatabaseName(const String& Value) {
  // Setting the same name is a no-op even while connected; any other name is refused while
  // connected.
  if (database_name_ == Value) return;
  if (Connected()) DatabaseError(SDatabaseOpen, this);
  database_name_ = Value;
}

void TDatabase::SetConnected(bool Value) {
  if (Value == Connected()) return;
  if (Value) {
    // The engine receives the database name and the parameter list. The new connection starts with
    // no transaction.
    if (g_engine == nullptr) throw EDBEngineError(DBERR_ENGINENOTAVAILABLE, SEngineNotAvailable);
    connection_ = g_engine->Connect(database_name_, *params_);
    in_transaction_ = false;
    return;
  }
  // Datasets close before the connection goes. Rollback sits in the try part, so the flag is
  // cleared and the connection dropped even if Rollback throws.
  CloseDataSets();
  TryFinally(
      [&] {
        if (in_transaction_) connection_->Rollback();
      },
      [&] {
        in_transaction_ = false;
        connection_.reset();
      });
}

void TDatabase::CloseDataSets() {
  // A dataset leaves the list when it closes; a temporary database stays
  // while it closes them.
  bool was_closing = std::exchange(closing_, true);
  // The previous closing_ value is restored rather than cleared, so a nested call leaves the outer
  // one's flag in place. CloseDatabase reads the flag so it will not delete a temporary database
  // inside its own loop.
  db_internal::TryFinally([&] { CloseEachDataSet(); }, [&] { closing_ = was_closing; });
}

// Datasets are taken from the back. Close normally removes the dataset through CloseDatabase; when
// it is still last, it is detached by hand, so each pass shortens the list.
void TDatabase::CloseEachDataSet() {
  while (!data_sets_.empty()) {
    TDBDataSet* ds = data_sets_.back();
    ds->Close();
    if (!data_sets_.empty() && data_sets_.back() == ds) {
      // Prepared but closed: the dataset lets go of its database.
      data_sets_.pop_back();
      ds->database_ = nullptr;
      ds->database_uses_ = 0;
    }
  }
}

// Reports false while not connected.
bool TDatabase::IsSQLBased() const { return connection_ != nullptr && connection_->IsSQLBased(); }

void TDatabase::CheckActive() const {
  if (!Connected()) DatabaseError(SDatabaseClosed, const_cast<TDatabase*>(this));
}

void TDatabase::StartTransaction() {
  CheckActive();
  // in_transaction_ is set only after the engine call returns, so a failing StartTransaction
  // leaves it false.
  connection_->StartTransaction();
  in_transaction_ = true;
}

void TDatabase::Commit() {
  CheckActive();
  // The flag is cleared only after the engine commit succeeds.
  connection_->Commit();
  in_transaction_ = false;
  // A committed deletion is no longer undone.
  for (TDBDataSet* ds : data_sets_) ds->last_deleted_.reset();
}

void TDatabase::Rollback() {
  CheckActive();
  // Unlike Commit, this keeps each dataset's last deletion available to UndoDelete.
  connection_->Rollback();
  in_transaction_ = false;
}

TDBDataSet* TDatabase::DataSets(int Index) const {
  // Bounds are checked against DataSetCount(); an index out of range throws EListError.
  if (Index < 0 || Index >= DataSetCount()) throw EListError("List index out of bounds (%d)", {Index});
  return data_sets_[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------
// TEngineDataSet
//
// A record buffer: the row id (8 bytes), the bookmark flag (1 byte), at the
// next aligned place the address of the buffer's own values (owned by the
// buffer), then the calculated area.

namespace {

// The 8-byte id plus the 1-byte flag are padded to 16, and the values pointer sits there.
// Calculated fields start at kRecordSize, which is 24 where pointers are 8 bytes.
constexpr int kValuesAt = 16;
constexpr int kRecordSize = kValuesAt + sizeof(void*);

// Returns a reference to the pointer slot, so callers can both follow it and assign it.
TDBEngineRow*& ValuesOf(TRecordBuffer Buffer) { return *reinterpret_cast<TDBEngineRow**>(Buffer + kValuesAt); }

}  // namespace

TEngineDataSet::TEngineDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TEngineDataSet::~TEngineDataSet() = default;

// Reads the first 8 bytes, which works for record buffers and for bookmark data, since both begin
// with the row id.
Int64 TEngineDataSet::IdOf(const void* Buffer) {
  Int64 id;
  std::memcpy(&id, Buffer, 8);
  return id;
}

// Linear search over rows_ that returns -1 when no row carries the id.
int TEngineDataSet::IndexOfId(Int64 Id) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Id == Id) return static_cast<int>(i);
  return -1;
}

TRecordBuffer TEngineDataSet::AllocRecordBuffer() {
  // The trailing () zero-fills the buffer. It then owns a new value vector of column_count_ Nulls,
  // which FreeRecordBuffer deletes.
  auto* b = new Byte[static_cast<size_t>(kRecordSize + CalcFieldsSize())]();
  ValuesOf(b) = new TDBEngineRow(static_cast<size_t>(column_count_), Null());
  return b;
}

void TEngineDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  // The owned vector is freed before the bytes that hold its address.
  delete ValuesOf(Buffer);
  delete[] Buffer;
  Buffer = nullptr;
}

void TEngineDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) { std::memcpy(Data, Buffer, 8); }
void TEngineDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) { std::memcpy(Buffer, Data, 8); }
TBookmarkFlag TEngineDataSet::GetBookmarkFlag(TRecordBuffer Buffer) { return static_cast<TBookmarkFlag>(Buffer[8]); }
void TEngineDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) { Buffer[8] = Value; }

int TEngineDataSet::GetRecordSize() { return kRecordSize; }

// cursor_ indexes rows_, running from -1 (before the first row) to n (after the last). With n=3
// and cursor_ 2, gmNext moves to 3 and returns grEOF; a later gmPrior returns to 2. gmNext and
// gmPrior step over rows Visible rejects, while gmCurrent fails on them.
TGetResult TEngineDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool /*DoCheck*/) {
  int n = static_cast<int>(rows_.size());
  for (;;) {
    if (GetMode == gmNext) {
      if (cursor_ < n) ++cursor_;
      if (cursor_ >= n) return grEOF;
    } else if (GetMode == gmPrior) {
      if (cursor_ >= 0) --cursor_;
      if (cursor_ < 0) return grBOF;
    } else if (cursor_ < 0 || cursor_ >= n) {
      return grError;
    }
    const TRow& row = rows_[static_cast<size_t>(cursor_)];
    if (!Visible(row)) {
      if (GetMode == gmCurrent) return grError;
      continue;
    }
    std::memcpy(Buffer, &row.Id, 8);
    SetBookmarkFlag(Buffer, bfCurrent);
    *ValuesOf(Buffer) = row.Values;
    GetCalcFields(Buffer);
    return grOK;
  }
}

void TEngineDataSet::DescribeColumns(IDBEngineCursor& Cursor) {
  std::vector<TDBEngineColumn> columns = Cursor.Columns();
  TFieldDefs* defs = FieldDefs();
  // FieldDefs is rebuilt inside one update, with EndUpdate guaranteed by the finally part.
  // column_count_ then sets the width of every value vector.
  defs->BeginUpdate();
  TryFinally(
      [&] {
        defs->Clear();
        for (const TDBEngineColumn& c : columns) defs->Add(c.Name, c.DataType, c.Size, c.Required);
      },
      [&] { defs->EndUpdate(); });
  column_count_ = static_cast<int>(columns.size());
}

// The engine is opened once and the cursor created once; later calls only describe the existing
// cursor again.
void TEngineDataSet::InternalInitFieldDefs() {
  if (!engine_open_) {
    OpenEngine();
    engine_open_ = true;
  }
  if (!cursor_object_) cursor_object_ = CreateCursor();
  DescribeColumns(*cursor_object_);
}

void TEngineDataSet::InternalOpen() {
  InternalInitFieldDefs();
  FieldDefs()->SetUpdated(true);
  can_modify_ = cursor_object_->CanModify();
  rows_.clear();
  TDBEngineRow values;
  while (cursor_object_->Fetch(values)) {
    // Each fetched row is padded with Nulls or cut to column_count_. Values and Original both
    // start as copies of it.
    values.resize(static_cast<size_t>(column_count_), Null());
    rows_.push_back(TRow{next_id_++, values, values, usUnmodified});
  }
  // Default fields are created from the defs only when the dataset has no persistent fields.
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // A bookmark is the 8-byte row id.
  SetBookmarkSize(8);
  cursor_ = -1;
  open_ = true;
}

void TEngineDataSet::InternalClose() {
  // Fields are unbound only if the open completed. The engine closes last, after the cursor is
  // released.
  if (open_) {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
  }
  open_ = false;
  rows_.clear();
  last_deleted_.reset();
  cursor_object_.reset();
  if (engine_open_) {
    engine_open_ = false;
    CloseEngine();
  }
}

void TEngineDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  // Clears the id and flag to zero and sets every value to Null; the calculated area is cleared
  // separately by ClearCalcFields.
  std::memset(Buffer, 0, kValuesAt);
  ValuesOf(Buffer)->assign(static_cast<size_t>(column_count_), Null());
}

void TEngineDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  std::memset(Buffer + kRecordSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TEngineDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  int i = IndexOfId(IdOf(Buffer));
  // When the id is not found, the cursor stays where it was.
  if (i >= 0) cursor_ = i;
}

// An unknown bookmark leaves the cursor at -1.
void TEngineDataSet::InternalGotoBookmark(const void* Bookmark) { cursor_ = IndexOfId(IdOf(Bookmark)); }

void TEngineDataSet::StoreNewRow(TRecordBuffer Buffer, int At) {
  const TDBEngineRow& values = *ValuesOf(Buffer);
  // Without cached updates, the engine receives the row first, so a failing InsertRow leaves rows_
  // unchanged. A cached row keeps an empty Original and the usInserted status.
  if (!cached_updates_) cursor_object_->InsertRow(values);
  TRow row{next_id_++, values, cached_updates_ ? TDBEngineRow() : values,
           cached_updates_ ? usInserted : usUnmodified};
  rows_.insert(rows_.begin() + At, row);
  // The new id is written back into the buffer, so the buffer now identifies the stored row and
  // the cursor sits on it.
  std::memcpy(Buffer, &row.Id, 8);
  cursor_ = At;
}

void TEngineDataSet::InternalAddRecord(const void* Buffer, bool Append) {
  auto* buf = static_cast<TRecordBuffer>(const_cast<void*>(Buffer));
  // The record is inserted at the current position, at 0 when before the first row, or appended at
  // the end.
  StoreNewRow(buf, Append ? static_cast<int>(rows_.size()) : std::max(cursor_, 0));
}

void TEngineDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer buf = ActiveBuffer();
  if (State() == dsEdit) {
    int i = IndexOfId(IdOf(buf));
    if (i < 0) DatabaseError(SRecordNotFound, this);
    TRow& row = rows_[static_cast<size_t>(i)];
    const TDBEngineRow& values = *ValuesOf(buf);
    if (cached_updates_) {
      // With cached updates, an inserted row stays usInserted. Original keeps the fetched values
      // for ApplyUpdates and CancelUpdates.
      if (row.Status == usUnmodified) row.Status = usModified;
    } else {
      cursor_object_->ModifyRow(row.Original, values);
      // After the engine accepts the change, Original takes the new values, so the next ModifyRow
      // is given what the engine now holds.
      row.Original = values;
    }
    row.Values = values;
    cursor_ = i;
    return;
  }
  // Placement follows the bookmark flag: bfBOF inserts at 0, bfEOF at the end, otherwise before
  // the row the buffer's id names. Inserting while on index 2 puts the new row at 2 and moves the
  // old one to 3.
  int at = static_cast<int>(rows_.size());
  if (GetBookmarkFlag(buf) == bfBOF) {
    at = 0;
  } else if (GetBookmarkFlag(buf) != bfEOF) {
    int i = IndexOfId(IdOf(buf));
    if (i >= 0) at = i;
  }
  StoreNewRow(buf, at);
}

void TEngineDataSet::InternalDelete() {
  int i = IndexOfId(IdOf(ActiveBuffer()));
  if (i < 0) DatabaseError(SRecordNotFound, this);
  TRow& row = rows_[static_cast<size_t>(i)];
  // The undo slot is cleared before the engine call and filled only afterwards, so a failing
  // DeleteRow leaves nothing to undo.
  last_deleted_.reset();
  TDeletedRow deleted{i, row};
  // A cached row the engine already has is marked deleted and reverts to its fetched values. A
  // cached insert the engine never saw is simply dropped.
  if (cached_updates_ && row.Status != usInserted) {
    row.Status = usDeleted;
    row.Values = row.Original;
  } else {
    if (!cached_updates_) cursor_object_->DeleteRow(row.Original);
    rows_.erase(rows_.begin() + i);
  }
  // The cursor keeps the index, which now points at the row that followed.
  cursor_ = i;
  last_deleted_ = std::move(deleted);
}

bool TEngineDataSet::UndoDelete() {
  // One level of undo; the saved deletion is used up whether or not it can be restored.
  std::optional<TDeletedRow> deleted = std::move(last_deleted_);
  last_deleted_.reset();
  if (!deleted || !open_) return false;
  int i = IndexOfId(deleted->Row.Id);
  if (i >= 0) {
    // Marked for cached updates.
    if (rows_[static_cast<size_t>(i)].Status != usDeleted) return false;
    rows_[static_cast<size_t>(i)] = std::move(deleted->Row);
  } else {
    // Removed: sent to the engine, or an insert never sent.
    i = std::min(deleted->Index, static_cast<int>(rows_.size()));
    rows_.insert(rows_.begin() + i, std::move(deleted->Row));
  }
  cursor_ = i;
  Resync({});
  // A change taken back, as CancelUpdates takes them: those that follow the
  // rows (aggregates over them) hear it.
  DoAfterCancelUpdates();
  return true;
}

// Picks the value vector that fields read and write. The calc states use the calc buffer's vector,
// and dsOldValue gives the current row's Original (null for inserted rows). Other states use the
// active buffer's copy.
TDBEngineRow* TEngineDataSet::ActiveValues() {
  switch (State()) {
    case dsCalcFields:
    case dsInternalCalc:
      return ValuesOf(CalcBuffer());
    case dsOldValue: {
      if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return nullptr;
      int i = IndexOfId(IdOf(ActiveBuffer()));
      if (i < 0 || rows_[static_cast<size_t>(i)].Status == usInserted) return nullptr;
      return &rows_[static_cast<size_t>(i)].Original;
    }
    default:
      return IsEmpty() ? nullptr : ValuesOf(ActiveBuffer());
  }
}

TRecordBuffer TEngineDataSet::ActiveCalcBuffer() {
  if (State() == dsCalcFields || State() == dsInternalCalc) return CalcBuffer();
  return IsEmpty() ? nullptr : ActiveBuffer();
}

bool TEngineDataSet::GetFieldData(TField* Field, void* Buffer) {
  // FieldNo is 1-based into the values. A Null or Clear value reads as empty, and a null Buffer
  // only tests for a value. Blob fields report a value without conversion.
  if (Field->FieldNo() > 0) {
    TDBEngineRow* values = ActiveValues();
    size_t i = static_cast<size_t>(Field->FieldNo() - 1);
    if (values == nullptr || i >= values->size()) return false;
    const Variant& v = (*values)[i];
    if (VarIsNull(v) || VarIsClear(v)) return false;
    if (Buffer != nullptr && !Field->IsBlob()) VariantToNative(this, Field, v, Buffer);
    return true;
  }
  TRecordBuffer rec = ActiveCalcBuffer();
  if (rec == nullptr) return false;
  // Each calculated field's slot at Offset() is a has-value byte followed by DataSize() bytes.
  Byte* calc = rec + kRecordSize + Field->Offset();
  if (calc[0] == 0) return false;
  if (Buffer != nullptr) std::memcpy(Buffer, calc + 1, static_cast<size_t>(Field->DataSize()));
  return true;
}

void TEngineDataSet::SetFieldData(TField* Field, const void* Buffer) {
  if (!dsWriteModes.Contains(State())) DatabaseError(SNotEditing, this);
  if (Field->FieldNo() > 0) {
    TDBEngineRow* values = ActiveValues();
    // Data fields cannot be written in dsCalcFields or when there is no active row.
    if (values == nullptr || State() == dsCalcFields) DatabaseError(SNotEditing, this);
    if (Field->ReadOnly() && State() != dsSetKey && State() != dsFilter)
      DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()});
    // Validate runs before the value is stored, so a rejected value leaves the vector unchanged.
    Field->Validate(Buffer);
    (*values)[static_cast<size_t>(Field->FieldNo() - 1)] =
        Buffer == nullptr ? Null() : NativeToVariant(this, Field, Buffer);
  } else {
    TRecordBuffer rec = ActiveCalcBuffer();
    if (rec == nullptr) DatabaseError(SNotEditing, this);
    Byte* calc = rec + kRecordSize + Field->Offset();
    // Storing null clears only the flag byte and leaves the old bytes behind it.
    calc[0] = Buffer == nullptr ? 0 : 1;
    if (Buffer != nullptr) std::memcpy(calc + 1, Buffer, static_cast<size_t>(Field->DataSize()));
  }
  TDataSetState s = State();
  // No field-change event is sent in the calc, filter or new-value states.
  if (s != dsCalcFields && s != dsFilter && s != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

TStream* TEngineDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  if (Mode != bmRead && !dsEditModes.Contains(State())) DatabaseError(SNotEditing, this);
  TDBEngineRow* values = Field->FieldNo() > 0 ? ActiveValues() : nullptr;
  // Calculated blob fields and empty datasets get a stream over empty text with no writer.
  if (values == nullptr) return CreateFieldBlobStream(Field, Mode, String(), nullptr);
  size_t i = static_cast<size_t>(Field->FieldNo() - 1);
  // Writing goes back through the captured vector and index, and an empty string is stored as
  // Null.
  return CreateFieldBlobStream(Field, Mode, VarToStr((*values)[i]),
                               [values, i](const String& V) { (*values)[i] = V.empty() ? Null() : Variant(V); });
}

bool TEngineDataSet::BookmarkValid(const TBookmark& Bookmark) {
  // A bookmark shorter than an id is invalid, and a valid one must name a row that is present and
  // visible.
  if (Bookmark.size() < 8) return false;
  int i = IndexOfId(IdOf(Bookmark.data()));
  return i >= 0 && Visible(rows_[static_cast<size_t>(i)]);
}

int TEngineDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  // Empty bookmarks sort after non-empty ones. Otherwise rows compare by position, so rows at 4
  // and 1 give 1, and an unknown id (-1) sorts first.
  if (Bookmark1.empty() || Bookmark2.empty()) {
    if (Bookmark1.empty() && Bookmark2.empty()) return 0;
    return Bookmark1.empty() ? 1 : -1;
  }
  int a = IndexOfId(IdOf(Bookmark1.data())), b = IndexOfId(IdOf(Bookmark2.data()));
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool TEngineDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  // Only the header (id and flag) and the values are copied; the calculated area is not.
  std::memcpy(Buffer, ActiveBuffer(), kValuesAt);
  *ValuesOf(Buffer) = *ValuesOf(ActiveBuffer());
  return true;
}

int TEngineDataSet::GetRecNo() {
  // The result is 1-based among visible rows. With rows A, an invisible B, then C, standing on C
  // gives 2; an empty dataset or an unknown id gives 0.
  if (IsEmpty()) return 0;
  Int64 id = IdOf(ActiveBuffer());
  int n = 0;
  for (const TRow& row : rows_) {
    if (!Visible(row)) continue;
    ++n;
    if (row.Id == id) return n;
  }
  return 0;
}

int TEngineDataSet::GetRecordCount() {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [&](const TRow& r) { return Visible(r); }));
}

// --- Cached updates

void TEngineDataSet::SetCachedUpdates(bool Value) {
  if (cached_updates_ == Value) return;
  // While active, turning caching off with changes pending is refused. While inactive, either
  // switch is allowed.
  if (Active()) {
    CheckBrowseMode();
    if (!Value && UpdatesPending()) DatabaseError(SCachedUpdatesPending, this);
  }
  cached_updates_ = Value;
}

bool TEngineDataSet::UpdatesPending() const {
  return std::any_of(rows_.begin(), rows_.end(), [](const TRow& r) { return r.Status != usUnmodified; });
}

void TEngineDataSet::ApplyUpdates() {
  CheckActive();
  if (!cached_updates_) DatabaseError(SNoCachedUpdates, this);
  CheckBrowseMode();
  // Changes are sent in row order, but statuses are not cleared, so a second call sends them again
  // until CommitUpdates runs.
  for (const TRow& row : rows_) {
    switch (row.Status) {
      case usInserted:
        cursor_object_->InsertRow(row.Values);
        break;
      case usModified:
        cursor_object_->ModifyRow(row.Original, row.Values);
        break;
      case usDeleted:
        cursor_object_->DeleteRow(row.Original);
        break;
      case usUnmodified:
        break;
    }
  }
}

void TEngineDataSet::CommitUpdates() {
  CheckActive();
  if (!cached_updates_) DatabaseError(SNoCachedUpdates, this);
  // Deleted rows leave for good, and every remaining row takes its current values as the new
  // originals.
  std::erase_if(rows_, [](const TRow& r) { return r.Status == usDeleted; });
  for (TRow& row : rows_) {
    row.Original = row.Values;
    row.Status = usUnmodified;
  }
  CursorPosChanged();
}

void TEngineDataSet::CancelUpdates() {
  CheckActive();
  if (!cached_updates_) DatabaseError(SNoCachedUpdates, this);
  // Cancel first leaves edit or insert mode. reverted is computed before any row changes, to
  // decide whether listeners are told.
  Cancel();
  last_deleted_.reset();
  Int64 current = IsEmpty() ? 0 : IdOf(ActiveBuffer());
  const bool reverted =
      std::any_of(rows_.begin(), rows_.end(), [](const TRow& r) { return r.Status != usUnmodified; });
  std::erase_if(rows_, [](const TRow& r) { return r.Status == usInserted; });
  for (TRow& row : rows_) {
    row.Values = row.Original;
    row.Status = usUnmodified;
  }
  int i = IndexOfId(current);
  // The cursor returns to the current row's new index; if that row was a dropped insert, the old
  // cursor is clamped to 0..size.
  cursor_ = i >= 0 ? i : std::min(std::max(cursor_, 0), static_cast<int>(rows_.size()));
  Resync({});
  if (reverted) DoAfterCancelUpdates();
}

TUpdateStatus TEngineDataSet::UpdateStatus() {
  // In dsInsert the record reports inserted even before it is posted.
  if (State() == dsInsert) return usInserted;
  if (IsEmpty()) return usUnmodified;
  int i = IndexOfId(IdOf(ActiveBuffer()));
  return i >= 0 ? rows_[static_cast<size_t>(i)].Status : usUnmodified;
}

// ---------------------------------------------------------------------------
// TDBDataSet

TDBDataSet::TDBDataSet(TComponent* AOwner) : TEngineDataSet(AOwner) {}

TDBDataSet::~TDBDataSet() {
  // Closed here too when the dataset lives on the stack.
  Destroying();
  // Close releases the use taken for opening. Any uses left, such as a prepared query's, are
  // released by the loop that follows.
  Close();
  while (database_uses_ > 0) CloseDatabase();
}

void TDBDataSet::SetDatabaseName(const String& Value) {
  if (database_name_ == Value) return;
  // The name can change only while the dataset is closed.
  CheckInactive();
  database_name_ = Value;
}

void TDBDataSet::OpenDatabase() {
  // Uses are counted: only the first finds the database by name or creates an unowned temporary
  // one, which is deleted if Open fails. A query prepared and then opened holds 2 uses.
  if (database_uses_ == 0) {
    TDatabase* db = TDatabase::Find(database_name_);
    bool temporary = db == nullptr;
    if (temporary) {
      db = new TDatabase(nullptr);
      db->temporary_ = true;
      db->SetDatabaseName(database_name_);
    }
    try {
      db->Open();
    } catch (...) {
      if (temporary) delete db;
      throw;
    }
    database_ = db;
    db->data_sets_.push_back(this);
  }
  ++database_uses_;
}

void TDBDataSet::CloseDatabase() {
  // A call at zero uses is ignored.
  if (database_uses_ == 0 || --database_uses_ != 0) return;
  TDatabase* db = std::exchange(database_, nullptr);
  auto& list = db->data_sets_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // A temporary database is deleted when its last dataset leaves, except inside CloseDataSets,
  // where it outlives its own loop.
  if (db->temporary_ && list.empty() && !db->closing_) delete db;
}

// ---------------------------------------------------------------------------
// TQuery

class TQuery::TMasterLink : public TDetailDataLink {
 public:
  // Forwards master events: activation, and a whole-record change (Field null), reopen the query.
  // CheckBrowseMode is forwarded only while the query is active.
  explicit TMasterLink(TQuery* Query) : query_(Query) {}

 protected:
  TDataSet* GetDetailDataSet() override { return query_; }
  void ActiveChanged() override {
    if (Active()) query_->RefreshFromMaster();
  }
  void RecordChanged(TField* Field) override {
    if (Field == nullptr) query_->RefreshFromMaster();
  }
  void CheckBrowseMode() override {
    if (query_->Active()) query_->CheckBrowseMode();
  }

 private:
  TQuery* query_;
};

TQuery::TQuery(TComponent* AOwner)
    : TDBDataSet(AOwner),
      sql_(std::make_unique<TStringList>()),
      params_(std::make_unique<TParams>(this)),
      master_link_(std::make_unique<TMasterLink>(this)) {
  // Every change to the SQL text calls QueryChanged.
  sql_->SetOnChange({this, &TQuery::QueryChanged});
}

TQuery::~TQuery() {
  // The SQL hook is removed last, so clearing the list during teardown calls nothing on the query.
  Destroying();
  Close();
  UnPrepare();
  master_link_->SetDataSource(nullptr);
  sql_->SetOnChange(nullptr);
}

void TQuery::QueryChanged(TObject* /*Sender*/) {
  Close();
  UnPrepare();
  // With param_check_, parameters are rebuilt from the text in order. With old params A and B and
  // new text ":B, :C", B keeps its value, C is new with type ftUnknown, and A is dropped.
  if (!param_check_) return;
  TParams saved;
  saved.Assign(params_.get());
  params_->BeginUpdate();
  TryFinally(
      [&] {
        params_->Clear();
        for (const String& name : SQLParamNames(Text())) {
          TParam* p = params_->CreateParam(ftUnknown, name, ptInput);
          if (TParam* old = saved.FindParam(name)) {
            p->Assign(old);
            p->SetName(name);
          }
        }
      },
      [&] { params_->EndUpdate(); });
}

TDataSource* TQuery::DataSource() const { return master_link_->DataSource(); }

void TQuery::SetDataSource(TDataSource* Value) {
  // A source that already links back to this query is refused.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(SCircularDataLink, this);
  master_link_->SetDataSource(Value);
}

void TQuery::SetParamsFromMaster() {
  TDataSource* source = DataSource();
  TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  // Nothing is copied without an active master. Only unbound parameters whose name matches a
  // master field receive its value.
  if (master == nullptr || !master->Active()) return;
  for (int i = 0; i < params_->Count(); ++i) {
    TParam* p = params_->Items(i);
    if (p->Bound()) continue;
    if (TField* f = master->FindField(p->Name())) {
      p->AssignFieldValue(f, f->Value());
      // Still unbound: it follows the master's next record too.
      p->SetBound(false);
    }
  }
}

void TQuery::RefreshFromMaster() {
  // Reopens only an active query, with controls disabled, and re-enables them even if Open throws.
  if (!Active()) return;
  DisableControls();
  TryFinally(
      [&] {
        Close();
        Open();
      },
      [&] { EnableControls(); });
}

void TQuery::SetPrepared(bool Value) {
  if (Value == prepared_) return;
  // Preparing holds one database use, and unpreparing releases it.
  if (Value) {
    OpenDatabase();
    prepared_ = true;
  } else {
    prepared_ = false;
    CloseDatabase();
  }
}

std::unique_ptr<IDBEngineCursor> TQuery::CreateCursor() {
  // Parameters are filled from the master just before each open, so every reopen follows the
  // master's current record.
  SetParamsFromMaster();
  return Database()->Connection()->OpenQuery(Text(), *params_);
}

void TQuery::ExecSQL() {
  OpenDatabase();
  // The database use lasts only for the call and is released even if ExecSQL throws.
  TryFinally([&] { rows_affected_ = Database()->Connection()->ExecSQL(Text(), *params_); },
             [&] { CloseDatabase(); });
}

// Collects ":name" and ':"quoted name"' parameters outside quotes and comments, once each (first
// spelling kept, compared without regard to case), in order. "where a = :A and b = :a -- :c" gives
// ["A"].
std::vector<String> SQLParamNames(const String& SQL) {
  std::vector<String> names;
  auto add = [&](const String& name) {
    if (name.empty()) return;
    for (const String& n : names)
      if (AnsiSameText(n, name)) return;
    names.push_back(name);
  };
  size_t i = 0, n = SQL.size();
  auto skip_to = [&](const char* end) {
    size_t at = SQL.find(end, i);
    // Moves past the end marker, or to the end of the text when there is none.
    i = at == String::npos ? n : at + std::strlen(end);
  };
  while (i < n) {
    char c = SQL[i];
    if (c == '\'' || c == '"') {
      ++i;
      skip_to(c == '\'' ? "'" : "\"");
    } else if (c == '-' && i + 1 < n && SQL[i + 1] == '-') {
      skip_to("\n");
    } else if (c == '/' && i + 1 < n && SQL[i + 1] == '*') {
      i += 2;
      skip_to("*/");
    } else if (c == ':' && i + 1 < n && SQL[i + 1] == ':') {
      // A double colon is passed over, so neither colon starts a name.
      i += 2;
    } else if (c == ':' && i + 1 < n && SQL[i + 1] == '"') {
      // A quoted name runs to the next double quote and may hold spaces; an unterminated one runs
      // to the end.
      size_t start = i + 2;
      size_t end = SQL.find('"', start);
      if (end == String::npos) end = n;
      add(SQL.substr(start, end - start));
      i = end + 1;
    } else if (c == ':') {
      // A colon followed by no name character gives an empty name, which add ignores.
      size_t start = ++i;
      while (i < n && IsNameChar(SQL[i])) ++i;
      add(SQL.substr(start, i - start));
    } else {
      ++i;
    }
  }
  return names;
}

// ---------------------------------------------------------------------------
// Unit

namespace {

void FinalDBTables() {
  // Temporary databases left connected by datasets that were never closed
  // go with their datasets; closed ones no dataset uses are freed here.
  std::vector<TDatabase*> list = Databases();
  // The loop walks a copy because delete removes each database from Databases() in its destructor.
  for (TDatabase* db : list)
    if (db->Temporary() && db->DataSetCount() == 0) delete db;
}

constexpr const TUnit* kUses[] = {&unit_DB};

}  // namespace

constinit const TUnit unit_DBTables("DBTables", kUses, nullptr, FinalDBTables);
