// BLOB fields of a dataset: one TFIBBlobStream per record and field in the
// record's BLOB slots, the TFIBDSBlobStream a field reads and writes
// through, and the finishing of a record's streams at post and cancel;
// array fields' values.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"
#include "dataaccess/datasets/pFIBDataInfo.h"

// ===========================================================================
// Slots

TFIBBlobStream* TFIBCustomDataSet::RecordBlobStream(TRecordBuffer Buffer, Integer Slot) {
  // Each slot holds the raw bytes of a TFIBBlobStream pointer at blob_slots_offset_ + Slot *
  // kBlobSlotSize, copied with memcpy so the record bytes need no pointer alignment; a slot
  // outside 0..blob_count_-1 gives nullptr.
  if (Slot < 0 || Slot >= blob_count_) return nullptr;
  TFIBBlobStream* stream;
  std::memcpy(&stream, Buffer + blob_slots_offset_ + static_cast<size_t>(Slot) * kBlobSlotSize, sizeof stream);
  return stream;
}

// No range check is made here, so Slot must already lie in 0..blob_count_-1, as the slot taken
// from the field's Offset is checked in CreateBlobStream.
void TFIBCustomDataSet::SetRecordBlobStream(TRecordBuffer Buffer, Integer Slot, TFIBBlobStream* Stream) {
  std::memcpy(Buffer + blob_slots_offset_ + static_cast<size_t>(Slot) * kBlobSlotSize, &Stream, sizeof Stream);
}

// Keeps blob_streams_mru_ in order of use: Remove then Add moves the stream to the end, so index 0
// is the oldest. With a limit of 2 and streams A, B, C touched in turn, the list reaches [A, B,
// C], A is taken off and cleared if unmodified. A limit of zero or less turns the tracking off.
void TFIBCustomDataSet::TouchBlobStream(TFIBBlobStream* Stream) {
  const Integer limit = cache_model_options_->BlobCacheLimit();
  if (limit <= 0) return;
  blob_streams_mru_->Remove(Stream);
  blob_streams_mru_->Add(Stream);
  while (blob_streams_mru_->Count() > limit) {
    auto* oldest = static_cast<TFIBBlobStream*>(blob_streams_mru_->Items(0));
    blob_streams_mru_->Delete(0);
    // Its data is loaded again on next use; a change is never dropped.
    if (!oldest->Modified()) oldest->Clear();
  }
}

// The SQL column name is used only while the select query is prepared and FieldNo falls inside its
// columns; otherwise the field's own name is used.
String TFIBCustomDataSet::FieldColumnName(TField* Field) {
  const Integer n = Field->FieldNo();
  if (select_query_ != nullptr && select_query_->Prepared() && n >= 1 && n <= select_query_->Fields()->Count())
    return select_query_->Fields()->Vars(n - 1)->SqlName();
  return Field->FieldName();
}

// An identity exists only when BLOB swapping is active with a swap directory, the column comes
// from a named table, and that table's primary key is known and not deferred. The key text is a
// ';'-separated list of names.
bool TFIBCustomDataSet::BlobCacheIdentity(TField* Field, TRecordBuffer Buffer, std::vector<Variant>& Keys,
                                          String& Table, String& Column) {
  TFIBDatabase* db = Database();
  if (db == nullptr || !db->BlobSwapSupport()->Active() || db->BlobSwapSupport()->GetSwapDir().empty()) return false;
  const Integer n = Field->FieldNo();
  TFIBXSQLDA* fields = select_query_->Fields();
  if (n < 1 || n > fields->Count()) return false;
  Table = fields->Vars(n - 1)->RelationName();
  Column = fields->Vars(n - 1)->SqlName();
  if (Table.empty()) return false;
  const String key = PrimaryKeyFields(db, Table);
  if (key.empty() || key == kDeferredPrimaryKey) return false;
  Keys.clear();
  size_t from = 0;
  // Parsing "ID;CODE": from 0 finds ';' at 2 giving "ID", from 3 finds none so to is 7 giving
  // "CODE", and from becomes 8, which ends the loop. Empty names, as after a trailing ';', are
  // skipped.
  while (from <= key.size()) {
    const size_t to = std::min(key.find(';', from), key.size());
    const String name = key.substr(from, to - from);
    from = to + 1;
    if (name.empty()) continue;
    Integer column = -1;
    // The search stops at the shorter of the query's columns and the record layout, and the last
    // matching column wins.
    for (Integer i = 0; i < fields->Count() && i < static_cast<Integer>(columns_.size()); ++i)
      if (fields->Vars(i)->RelationName() == Table && fields->Vars(i)->SqlName() == name) column = i;
    // A key column that is absent from the query or null in this record leaves no identity.
    if (column < 0 || Buffer[kNullFlagsOffset + column] != 0) return false;
    const TColumnLayout& c = columns_[static_cast<size_t>(column)];
    const Byte* data = Buffer + c.Offset;
    switch (c.SQLType) {
      case SQL_SHORT: {
        int16_t v;
        std::memcpy(&v, data, sizeof v);
        Keys.emplace_back(static_cast<Integer>(v));
        break;
      }
      case SQL_LONG: {
        int32_t v;
        std::memcpy(&v, data, sizeof v);
        Keys.emplace_back(static_cast<Integer>(v));
        break;
      }
      case SQL_INT64: {
        // A BIGINT held as a double is not used as a key.
        if (c.Int64AsDouble) return false;
        Int64 v;
        std::memcpy(&v, data, sizeof v);
        Keys.emplace_back(v);
        break;
      }
      case SQL_TEXT:
      case SQL_VARYING: {
        size_t length;
        const char* chars = ColumnChars(c, data, false, length);
        // Right trimming keeps CHAR padding from changing the key.
        Keys.emplace_back(TrimRight(String(chars, length)));
        break;
      }
      default:
        return false;
    }
  }
  // Also false when the key text held only separators and no name was read.
  return !Keys.empty();
}

// A stream with a cache identity goes through the BLOB cache; without one it is a plain stream in
// blob_streams_.
TFIBBlobStream* TFIBCustomDataSet::NewRecordBlobStream(TField* Field, TRecordBuffer Buffer) {
  std::vector<Variant> keys;
  String table, column;
  TFIBBlobStream* stream =
      BlobCacheIdentity(Field, Buffer, keys, table, column)
          ? TFIBBlobStream::CreateForCache(blob_streams_.get(), Field->FieldNo(), keys, column, table)
          : TFIBBlobStream::CreateInList(blob_streams_.get(), Field->FieldNo());
  const Integer index = Field->FieldNo() - 1;
  const TColumnLayout& c = columns_[static_cast<size_t>(index)];
  Integer subType = 0;
  if (auto* blob = dynamic_cast<TFIBBlobField*>(Field)) subType = blob->SubType();
  // The query's subtype wins over the field's whenever the column is in the query.
  if (index < select_query_->Fields()->Count()) subType = select_query_->Fields()->Vars(index)->SQLSubtype();
  stream->SetBlobSubType(subType);
  // A character set is given only for subtype 1; other subtypes get -1.
  stream->SetCharSetID(subType == 1 ? c.CharSetID : -1);
  stream->SetMode(bmReadWrite);
  stream->SetDatabase(Database());
  stream->SetTransaction(Transaction());
  stream->SetUpdateTransaction(UpdateTransaction());
  ISC_QUAD id;
  std::memcpy(&id, Buffer + c.Offset, sizeof id);
  // A null column gives a zero ID so the stream never reads the bytes left in the column.
  if (Buffer[kNullFlagsOffset + index] != 0) id = ISC_QUAD{0, 0};
  stream->SetBlobID(id);
  return stream;
}

// An empty result when there are no BLOB fields or the record is not held; the record is read into
// a buffer owned here.
std::vector<TFIBCustomDataSet::TBlobStore> TFIBCustomDataSet::UnstoredBlobs(Integer Number) {
  if (blob_count_ == 0 || !RecordHeld(Number)) return {};
  std::unique_ptr<Byte[]> record(AllocRecordBuffer());
  ReadRecordFromCache(Number, record.get(), false);
  return UnstoredBlobs(record.get());
}

std::vector<TFIBCustomDataSet::TBlobStore> TFIBCustomDataSet::UnstoredBlobs(TRecordBuffer Record) {
  std::vector<TBlobStore> stores;
  for (Integer slot = 0; slot < blob_count_; ++slot) {
    TFIBBlobStream* stream = RecordBlobStream(Record, slot);
    // Only streams that are loaded, modified and not client BLOBs are captured, each with its
    // bytes, the column's null flag and its BLOB ID.
    if (stream == nullptr || !stream->Loaded() || !stream->Modified() || stream->IsClientBlob()) continue;
    const Integer column = stream->FieldNo() - 1;
    if (column < 0 || column >= static_cast<Integer>(columns_.size())) continue;
    TBlobStore store{slot, column, {}, Record[kNullFlagsOffset + column], {}};
    if (stream->DataSize() > 0)
      store.Value.assign(static_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->DataSize()));
    std::memcpy(&store.Id, Record + columns_[static_cast<size_t>(column)].Offset, sizeof store.Id);
    stores.push_back(std::move(store));
  }
  return stores;
}

// The record is read from the cache, restored and written back, with Posted set to true.
void TFIBCustomDataSet::UndoBlobStores(Integer Number, const std::vector<TBlobStore>& Stores) {
  if (Stores.empty() || !RecordHeld(Number)) return;
  std::unique_ptr<Byte[]> record(AllocRecordBuffer());
  ReadRecordFromCache(Number, record.get(), false);
  UndoBlobStores(record.get(), Stores, true);
  WriteRecordToCache(Number, record.get());
}

// The ID and null flag are restored first; if the slot is empty or holds another field's stream, a
// new stream is made from the restored record before UndoStore runs on it.
void TFIBCustomDataSet::UndoBlobStores(TRecordBuffer Record, const std::vector<TBlobStore>& Stores, bool Posted) {
  for (const TBlobStore& store : Stores) {
    std::memcpy(Record + columns_[static_cast<size_t>(store.Column)].Offset, &store.Id, sizeof store.Id);
    Record[kNullFlagsOffset + store.Column] = store.Null;
    TFIBBlobStream* stream = RecordBlobStream(Record, store.Slot);
    if (stream == nullptr || stream->FieldNo() != store.Column + 1) {
      TField* field = FieldByNumber(store.Column + 1);
      if (field == nullptr) continue;
      if (stream != nullptr)
        FreeBlobStreamInSlot(Record + blob_slots_offset_ + static_cast<size_t>(store.Slot) * kBlobSlotSize);
      stream = NewRecordBlobStream(field, Record);
      SetRecordBlobStream(Record, store.Slot, stream);
    }
    stream->UndoStore(store.Id, store.Value, Posted);
  }
}

// ===========================================================================
// CreateBlobStream

TRecordBuffer TFIBCustomDataSet::BlobRecordBuffer(bool& Temporary) {
  // Temporary tells the caller it owns the returned buffer; without a cache there is no buffer.
  Temporary = false;
  if (!cache_) return nullptr;
  if (record_access_ == TRecordAccess::ByIndex) {
    if (!RecordHeld(record_access_index_)) return nullptr;
    TRecordBuffer buffer = AllocRecordBuffer();
    Temporary = true;
    // In the old-value state the record's old version is read.
    ReadRecordFromCache(record_access_index_, buffer, State() == dsOldValue);
    return buffer;
  }
  if (State() == dsFilter) {
    // The record under test; a copy, so that its BLOB slots stay as they are.
    TRecordBuffer tested = filter_buffer_ != nullptr ? filter_buffer_ : ActiveBuffer();
    if (tested == nullptr) return nullptr;
    TRecordBuffer buffer = AllocRecordBuffer();
    Temporary = true;
    std::memcpy(buffer, tested, static_cast<size_t>(record_size_));
    return buffer;
  }
  // Otherwise the active record's own buffer, so a new stream is stored in its slots.
  return GetActiveRecordBuffer();
}

TStream* TFIBCustomDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  auto* blobField = dynamic_cast<TFIBBlobField*>(Field);
  const bool client = blobField != nullptr && blobField->IsClientField();
  // The update check applies only to non-client fields opened for writing that are not read-only.
  if (!client && Mode != bmRead && !Field->ReadOnly()) CheckUpdateAllowed();
  bool temporary = false;
  TRecordBuffer buffer = BlobRecordBuffer(temporary);
  // Frees a temporary buffer on every return path, including exceptions.
  std::unique_ptr<Byte[]> owned(temporary ? buffer : nullptr);
  const Integer slot = Field->Offset();
  const Integer column = Field->FieldNo() - 1;
  if (buffer == nullptr || !Field->IsBlob() || column < 0 || column >= static_cast<Integer>(columns_.size()) ||
      slot < 0 || slot >= blob_count_)
    return new TFIBDSBlobStream(this, Field, nullptr, Mode == bmWrite);
  Byte* slotPtr = buffer + blob_slots_offset_ + static_cast<size_t>(slot) * kBlobSlotSize;
  TFIBBlobStream* stream = RecordBlobStream(buffer, slot);
  // While the data set is changing, a client BLOB's stream is freed so that it is filled again
  // below.
  if (stream != nullptr && data_set_changing_ && stream->IsClientBlob()) {
    FreeBlobStreamInSlot(slotPtr);
    stream = nullptr;
  }
  if (stream == nullptr) {
    const bool browse = State() == dsBrowse;
    // A client BLOB read fills a new stream through on_fill_client_blob_, and the field is made
    // read-only.
    if (client && Mode == bmRead) {
      Field->SetReadOnly(true);
      stream = TFIBBlobStream::CreateInList(blob_streams_.get(), Field->FieldNo());
      stream->SetIsClientBlob(true);
      stream->SetMode(bmReadWrite);
      SetRecordBlobStream(buffer, slot, stream);
      on_fill_client_blob_(this, blobField, stream);
    } else if (buffer[kNullFlagsOffset + column] == 0 || Mode != bmRead) {
      stream = NewRecordBlobStream(Field, buffer);
      if (client) stream->SetIsClientBlob(true);
      SetRecordBlobStream(buffer, slot, stream);
      // Loaded now: the record may outlive its transaction.
      LoadDetachedBlobStream(stream);
    }
    // In browse state the new slot contents are written back to the cache so the next read of this
    // record finds the same stream; a temporary buffer is dropped and not written.
    if (stream != nullptr && browse && !temporary) {
      const Integer number = RecordNumberOf(buffer);
      if (RecordHeld(number)) WriteRecordToCache(number, buffer);
    }
  }
  if (stream != nullptr) {
    stream->SetUpdateTransaction(UpdateTransaction());
    TouchBlobStream(stream);
    // The BLOB cache limit may have emptied it since it was loaded.
    LoadDetachedBlobStream(stream);
  }
  // Opening with bmWrite sets Written at once, so the destructor reports a field change even if
  // nothing is written.
  auto* result = new TFIBDSBlobStream(this, Field, stream, Mode == bmWrite);
  if (stream != nullptr) {
    // If seeking or starting the write fails, the wrapper is deleted before the exception goes on.
    try {
      stream->Seek(0, soBeginning);
      if (Mode == bmWrite) stream->BeginWrite();
    } catch (...) {
      delete result;
      throw;
    }
  }
  return result;
}

void TFIBCustomDataSet::LoadDetachedBlobStream(TFIBBlobStream* Stream) {
  // Only with cached updates and an unloaded, non-client stream; the Size call forces the load.
  if (!cached_updates_ || Stream->Loaded() || Stream->IsClientBlob()) return;
  // The connection and the transaction it loads in are opened for the load
  // when the cached records outlived them.
  TFIBDatabase* db = Stream->Database();
  TFIBTransaction* tr = Stream->Transaction();
  // Only what was closed is opened here, and it is closed again afterwards: commit and close on
  // success, rollback and close on failure.
  const bool connecting = db != nullptr && !db->Connected();
  if (connecting) db->Connect();
  const bool started = tr != nullptr && !tr->Active();
  if (started) tr->StartTransaction();
  try {
    Stream->Size();
  } catch (...) {
    if (started) tr->Rollback();
    if (connecting) db->Close();
    throw;
  }
  if (started) tr->Commit();
  if (connecting) db->Close();
}

// ===========================================================================
// Finishing a record's streams

void TFIBCustomDataSet::FinalizeBlobStreams(TRecordBuffer Buffer, Integer Action, TField* Field) {
  for (Integer slot = 0; slot < blob_count_; ++slot) {
    if (Field != nullptr && Field->Offset() != slot) continue;
    TFIBBlobStream* stream = RecordBlobStream(Buffer, slot);
    if (stream == nullptr) continue;
    const Integer column = stream->FieldNo() - 1;
    if (column < 0 || column >= static_cast<Integer>(columns_.size())) continue;
    switch (Action) {
      case bsaPost: {
        TField* field = FieldByNumber(stream->FieldNo());
        std::vector<Variant> keys;
        String table, name;
        // At post the record's key values may have changed since the stream was made, so its cache
        // identity is set again from the record.
        if (field != nullptr && BlobCacheIdentity(field, Buffer, keys, table, name))
          stream->SetCacheIdentity(keys, name, table);
        if (!stream->IsClientBlob()) {
          stream->SetUpdateTransaction(UpdateTransaction());
          stream->Finalize();
        }
        break;
      }
      case bsaCancel:
        stream->Cancel();
        break;
      case bsaRelease:
        stream->DropSavedCopy();
        break;
      case bsaKeepPosted:
        stream->KeepPostedCopy();
        break;
      case bsaRevert:
        stream->DropPostedCopy();
        stream->Cancel();
        break;
      default:
        break;
    }
    // A stream never loaded keeps the record's value as it is.
    if (!stream->Loaded() && !stream->Modified()) continue;
    // A loaded or modified stream writes back to the record: size 0 sets the null flag, and if it
    // is also unmodified its data is cleared and its ID zeroed before the ID is copied into the
    // column.
    const bool empty = stream->DataSize() == 0;
    Buffer[kNullFlagsOffset + column] = empty ? 1 : 0;
    if (empty && !stream->Modified()) {
      stream->Clear();
      stream->SetBlobID(ISC_QUAD{0, 0});
    }
    const ISC_QUAD id = stream->BlobID();
    std::memcpy(Buffer + columns_[static_cast<size_t>(column)].Offset, &id, sizeof id);
  }
}

bool TFIBCustomDataSet::IsBlobFieldModified(TField* Field) {
  if (Field == nullptr || !Field->IsBlob()) return false;
  auto* blob = dynamic_cast<TBlobField*>(Field);
  // Without cached updates the field's own Modified flag decides; with them a read stream is
  // opened and its inner stream's Modified flag is checked, because Written is false for bmRead.
  if (!cached_updates_) return blob != nullptr && blob->Modified();
  std::unique_ptr<TStream> stream(CreateBlobStream(Field, bmRead));
  auto* ds = dynamic_cast<TFIBDSBlobStream*>(stream.get());
  return ds != nullptr && (ds->Written() || (ds->Inner() != nullptr && ds->Inner()->Modified()));
}

// ===========================================================================
// TFIBDSBlobStream

TFIBDSBlobStream::TFIBDSBlobStream(TFIBCustomDataSet* DataSet, TField* Field, TFIBBlobStream* Inner, bool Written)
    : data_set_(DataSet), field_(Field), inner_(Inner), written_(Written) {}

TFIBDSBlobStream::~TFIBDSBlobStream() {
  // Only a stream opened for writing, or written to, marks the field modified and raises
  // deFieldChange.
  if (!written_) return;
  written_ = false;
  if (auto* blob = dynamic_cast<TBlobField*>(field_); blob != nullptr && !blob->Modified()) blob->SetModified(true);
  try {
    data_set_->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field_));
  } catch (...) {
    // A destructor cannot report a failing handler.
  }
}

Int64 TFIBDSBlobStream::Read(void* Buffer, Int64 Count) {
  if (inner_ == nullptr) return 0;
  // Each read first loads a stream that cached updates left unloaded; in the old-value state the
  // old copy is read.
  data_set_->LoadDetachedBlobStream(inner_);
  if (data_set_->State() == dsOldValue) return inner_->ReadOldValue(Buffer, Count);
  return inner_->Read(Buffer, Count);
}

Int64 TFIBDSBlobStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  if (inner_ == nullptr) return 0;
  data_set_->LoadDetachedBlobStream(inner_);
  if (data_set_->State() == dsOldValue) return inner_->SeekOld(Offset, Origin);
  return inner_->Seek(Offset, Origin);
}

Int64 TFIBDSBlobStream::Size() {
  if (inner_ == nullptr) return 0;
  data_set_->LoadDetachedBlobStream(inner_);
  // In the old-value state the size is the end position of the old copy.
  if (data_set_->State() == dsOldValue) return inner_->SeekOld(0, soEnd);
  return inner_->Size();
}

// Resizing neither loads the stream nor checks the data set's state.
void TFIBDSBlobStream::SetSize(Int64 NewSize) {
  if (inner_ != nullptr) inner_->SetSize(NewSize);
}

Int64 TFIBDSBlobStream::Write(const void* Buffer, Int64 Count) {
  auto* blob = dynamic_cast<TFIBBlobField*>(field_);
  const bool client = blob != nullptr && blob->IsClientField();
  const TDataSetState state = data_set_->State();
  // Non-client fields need edit or insert state; client fields can be written in any state.
  if (!client && state != dsEdit && state != dsInsert) RaiseClientError(fceNotEditing);
  // The flags are set before the inner check, so even a write to a stream with no inner stream
  // counts as a change.
  written_ = true;
  if (!client) data_set_->SetModified(true);
  if (auto* b = dynamic_cast<TBlobField*>(field_)) b->SetModified(true);
  if (inner_ == nullptr) return 0;
  data_set_->LoadDetachedBlobStream(inner_);
  return inner_->Write(Buffer, Count);
}

// ===========================================================================
// Array values

Variant TFIBCustomDataSet::ArrayFieldValues(TFIBArrayField* Field) {
  // False for a field that does not belong to this data set or lies outside the columns; Null when
  // the value is null or the column has no array.
  if (Field == nullptr || FindField(Field->FieldName()) != Field) return Variant(false);
  const Integer column = Field->FieldNo() - 1;
  TFIBXSQLDA* fields = select_query_->Fields();
  if (column < 0 || column >= fields->Count() || column >= static_cast<Integer>(columns_.size())) return Variant(false);
  TpFIBArray* array = fields->Vars(column)->FIBArray();
  TRecordBuffer record = GetActiveRecordBuffer();
  if (array == nullptr || record == nullptr || record[kNullFlagsOffset + column] != 0) return Null();
  ISC_QUAD id;
  std::memcpy(&id, record + columns_[static_cast<size_t>(column)].Offset, sizeof id);
  // The database and transaction are checked before the array is read with their handles.
  base_->CheckDatabase();
  base_->CheckTransaction();
  return array->GetArrayValues(id, Database()->HandlePtr(), Transaction()->HandlePtr());
}

void TFIBCustomDataSet::SetArrayFieldValues(TFIBArrayField* Field, const Variant& Value) {
  if (State() != dsEdit && State() != dsInsert) RaiseClientError(fceNotEditOrInsert, {CmpFullName(this)});
  // A clear, null or empty value sets the field's data to null without writing an array.
  if (VarIsClear(Value) || VarIsNull(Value) || VarIsEmpty(Value)) {
    SetFieldData(Field, nullptr);
    return;
  }
  const Integer column = Field->FieldNo() - 1;
  TFIBXSQLDA* fields = select_query_->Fields();
  if (column < 0 || column >= fields->Count()) return;
  TpFIBArray* array = fields->Vars(column)->FIBArray();
  if (array == nullptr) return;
  // The array is written in the update transaction, which is started automatically if needed; a
  // missing transaction raises an error.
  AutoStartUpdateTransaction();
  TFIBTransaction* tr = UpdateTransaction();
  if (tr == nullptr) RaiseClientError(fceTransactionNotAssigned, {CmpFullName(this)});
  tr->CheckInTransaction();
  // PutArray fills the zeroed ID with the new array's ID, which then becomes the field's data.
  ISC_QUAD id{0, 0};
  array->PutArray(Value, id, Database()->HandlePtr(), tr->HandlePtr());
  SetFieldData(Field, &id);
}
