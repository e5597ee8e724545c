// Editing in the record cache: adding, posting, deleting and cancelling
// records, the modifying statements written by hand, and the update
// transaction around them.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"

using fibdataset_internal::IsEmptySQL;
using fibdataset_internal::TScreenCursorGuard;

bool ExcludeDeniedUpdateKinds = false;

fibdataset_internal::TSQLTextKind fibdataset_internal::SQLTextKind(const TFIBQuery* Query) {
  static const String kNoAction = "No Action";
  const String& line = Query->FirstSQLLine();
  if (line.empty()) return TSQLTextKind::Empty;
  return EqualStrings(line, kNoAction, false) ? TSQLTextKind::NoAction : TSQLTextKind::Statement;
}

bool fibdataset_internal::IsEmptySQL(const TFIBQuery* Query) { return Query->FirstSQLLine().empty(); }

using fibdataset_internal::IsRunnableSQL;

namespace {

// Room for a record's bytes: a small record's on the stack.
class TRecordRoom {
 public:
  explicit TRecordRoom(size_t Size) : data_(Size <= sizeof small_ ? small_ : (heap_.reset(new Byte[Size]), heap_.get())) {}
  TRecordRoom(const TRecordRoom&) = delete;
  TRecordRoom& operator=(const TRecordRoom&) = delete;
  Byte* Data() const { return data_; }

 private:
  alignas(8) Byte small_[1024];
  std::unique_ptr<Byte[]> heap_;
  Byte* data_;
};

// A copy of a record buffer, put back with Restore.
class TBufferSnapshot {
 public:
  TBufferSnapshot(TRecordBuffer Buffer, Integer Size)
      : buffer_(Buffer), size_(static_cast<size_t>(Size)), copy_(size_) {
    std::memcpy(copy_.Data(), Buffer, size_);
  }
  void Restore() { std::memcpy(buffer_, copy_.Data(), size_); }

 private:
  TRecordBuffer buffer_;
  size_t size_;
  TRecordRoom copy_;
};

}  // namespace

// ===========================================================================
// Update transaction and modifying statements

void TFIBCustomDataSet::AutoStartUpdateTransaction() {
  TFIBTransaction* tr = UpdateTransaction();
  if (tr != nullptr && !tr->Active() && options_.Contains(poStartTransaction)) tr->StartTransaction();
}

void TFIBCustomDataSet::AutoCommitUpdateTransaction() {
  TFIBTransaction* tr = UpdateTransaction();
  if (!auto_commit_ || tr == nullptr || !tr->Active()) return;
  if (read_back_depth_ > 0) {
    auto_commit_due_ = true;
    return;
  }
  if (tr != Transaction() && tr->TimeoutAction() != TACommitRetaining) tr->Commit();
  else tr->CommitRetaining();
}

void TFIBCustomDataSet::EndReadBack(bool Failing) {
  if (--read_back_depth_ > 0 || !auto_commit_due_) return;
  auto_commit_due_ = false;
  if (!Failing) return AutoCommitUpdateTransaction();
  // What was written is committed as without the read-back; the read's own
  // failure is the one raised.
  try {
    AutoCommitUpdateTransaction();
  } catch (...) {
  }
}

TFIBTransaction* TFIBCustomDataSet::OwnWriter() const {
  TFIBTransaction* writer = UpdateTransaction();
  return own_write_pending_ && writer != nullptr && writer->Active() ? writer : nullptr;
}

TFIBTransaction* TFIBCustomDataSet::ReadingTransaction(TFIBQuery* Query) {
  if (TFIBTransaction* writer = OwnWriter()) return writer;
  TFIBTransaction* own = Query->Transaction();
  return own_write_unseen_ && own == Transaction() ? CommittedReader() : own;
}

TFIBTransaction* TFIBCustomDataSet::RecordsReadingTransaction() {
  if (TFIBTransaction* writer = OwnWriter()) return writer;
  return own_write_unseen_ ? CommittedReader() : Transaction();
}

TFIBTransaction* TFIBCustomDataSet::CommittedReader() {
  if (!committed_reader_) {
    committed_reader_ = std::make_unique<TFIBTransaction>(nullptr);
    for (const char* line : {"read", "read_committed", "rec_version", "nowait"})
      committed_reader_->TRParams()->Add(line);
  }
  TFIBTransaction* reader = committed_reader_.get();
  if (!reader->Active()) {
    if (reader->DefaultDatabase() != Database()) reader->SetDefaultDatabase(Database());
    reader->StartTransaction();
  }
  return reader;
}

void TFIBCustomDataSet::ExecRecordsQuery(TFIBQuery* Query) {
  if (TFIBTransaction* reading = RecordsReadingTransaction(); Query->Transaction() != reading)
    Query->SetTransaction(reading);
  Query->ExecQuery();
}

void TFIBCustomDataSet::FinishReadingThrough(TFIBTransaction* Ending) {
  if (select_query_ == nullptr || Ending == Transaction() || select_query_->Transaction() != Ending) return;
  // The limited model reads on from its window when the cursor is gone.
  if (cache_model_options_->CacheModelKind() != cmkStandard) return;
  if (Active()) {
    FetchNext(INT32_MAX);
    CloseSelectCursor();
  }
  select_query_->SetTransaction(Transaction());
}

void TFIBCustomDataSet::FetchRestBeforeWrite() {
  if (cache_model_options_->CacheModelKind() != cmkStandard || UniDirectional() || current_select_ == nullptr ||
      !current_select_->Open() || current_select_->AtEnd())
    return;
  FetchNext(INT32_MAX);
}

bool TFIBCustomDataSet::PrepareModifyingQuery(Integer Kind) {
  TFIBQuery* q = Kind == 0 ? update_query_ : Kind == 1 ? insert_query_ : Kind == 2 ? delete_query_ : refresh_query_;
  if (q == nullptr || !IsRunnableSQL(q)) return false;
  if (q->Prepared()) return true;
  TFIBTransaction* own = q->Transaction();
  TFIBTransaction* read = Transaction();
  if (own == nullptr || read == nullptr) RaiseClientError(fceTransactionNotAssigned, {CmpFullName(this)});
  try {
    if (own->FindDatabase(Database()) >= 0 || own == read) {
      // Prepared in the dataset's transaction; the statement keeps its own.
      if (!read->Active()) read->StartTransaction();
      q->SetTransaction(read);
      try {
        q->Prepare();
      } catch (...) {
        q->SetTransaction(own);
        throw;
      }
      q->SetTransaction(own);
    } else {
      const bool started = !own->Active();
      if (started) own->StartTransaction();
      q->Prepare();
      if (started) own->Commit();
    }
  } catch (EFIBInterBaseError& E) {
    if (E.SQLCode() != -551 || Kind > 2 || IsDesigning() || !ExcludeDeniedUpdateKinds) throw;
    static constexpr TUpdateKind kKinds[] = {ukModify, ukInsert, ukDelete};
    allowed_update_kinds_.Exclude(kKinds[Kind]);
    Abort();
  }
  return true;
}

bool TFIBCustomDataSet::PrepareModifyingQuery(TFIBQuery* Query) {
  const Integer kind = Query == update_query_   ? 0
                       : Query == insert_query_ ? 1
                       : Query == delete_query_ ? 2
                       : Query == refresh_query_ ? 3
                                                 : -1;
  if (kind >= 0) return PrepareModifyingQuery(kind);
  if (!IsRunnableSQL(Query)) return false;
  if (!Query->Prepared()) Query->Prepare();
  return true;
}

void TFIBCustomDataSet::ExecModifyingQuery(TFIBQuery* Query, TRecordBuffer Buffer) {
  if (!PrepareModifyingQuery(Query)) return;
  if (Query == update_query_ || Query == delete_query_) CheckAddressHeld(RecordNumberOf(Buffer));
  AutoStartUpdateTransaction();
  SetQueryParams(Query, Buffer);
  Query->ExecQuery();
  NoteOwnWrite();
  // An edit or a delete whose row is gone fails before anything is
  // committed.
  if (Query == update_query_) fibdataset_internal::CheckRecordRowFound(Query);
  else if (Query == delete_query_) CheckRecordDeleted(fibdataset_internal::RowsWritten(Query) != 0, Buffer);
  if (Query->Open()) {
    Query->FetchNext();
    Query->Close();
  }
  AutoCommitUpdateTransaction();
}

void TFIBCustomDataSet::DoPostRecord(TUpdateKind Kind) {
  TRecordBuffer buffer = post_buffer_ != nullptr ? post_buffer_ : ActiveBuffer();
  ReadBackOwnWrite([&] {
    ExecModifyingQuery(Kind == ukInsert ? insert_query_ : update_query_, buffer);
    if (options_.Contains(poRefreshAfterPost) && IsRunnableSQL(refresh_query_))
      RefreshRecord(refresh_query_, buffer);
  });
}

// ===========================================================================
// Cache slots of inserted records

void TFIBCustomDataSet::OpenCacheSlot(Integer Number) {
  cache_->InsertRecord(CacheRecordNo(Number) - 1);
  ResetVisibleRecords();  // the records behind it moved up one
}

void TFIBCustomDataSet::DropCacheSlot(Integer Number) {
  // The slot goes behind every record in use, empty, where the next fetch
  // takes it up.
  const Integer record = CacheRecordNo(Number);
  Byte* image = cache_->GetRecordPtr(record);
  FreeRecordBlobStreams(image + blob_image_offset_);
  cache_->WriteRecord(record, nullptr, false);
  cache_->MoveRecord(record - 1, cache_->RecordCount() - 1);
  ResetVisibleRecords();  // the records behind it moved down one
}

// ===========================================================================
// Posting

bool TFIBCustomDataSet::SortKeyChanged(TRecordBuffer Buffer) {
  // The limited model's rows follow the order its statements were built on.
  const bool limited = cache_model_options_->CacheModelKind() == cmkLimitedBufferSize;
  if ((limited ? limited_order_ : order_info_).empty()) return false;
  if (!options_.Contains(poKeepSorting) && !limited) return false;
  const Integer number = RecordNumberOf(Buffer);
  if (!RecordHeld(number)) return true;
  std::unique_ptr<Byte[]> old(GetOldRecordBuffer(number));
  return SortKeysDiffer(Buffer, old.get());
}

bool TFIBCustomDataSet::SortKeysDiffer(const Byte* Buffer, const Byte* Other) {
  const bool limited = cache_model_options_->CacheModelKind() == cmkLimitedBufferSize;
  std::string a, b;
  for (const TSortFieldInfo& info : limited ? limited_order_ : order_info_) {
    TField* field = FindField(info.FieldName);
    if (field == nullptr || field->FieldNo() < 1 || field->FieldNo() > static_cast<Integer>(columns_.size()))
      continue;
    AppendColumn(field->FieldNo() - 1, Buffer + kCachedPartOffset, a);
    AppendColumn(field->FieldNo() - 1, Other + kCachedPartOffset, b);
  }
  return a != b;
}

namespace {

// A text of a column among others: its length first.
void AppendText(std::string_view Text, std::string& Out) {
  const auto length = static_cast<uint32_t>(Text.size());
  Out.append(reinterpret_cast<const char*>(&length), sizeof length);
  Out += Text;
}

}  // namespace

void TFIBCustomDataSet::AppendColumn(Integer Column, const Byte* CachedPart, std::string& Out) const {
  const TColumnLayout& c = columns_[static_cast<size_t>(Column)];
  if (CachedPart[kNullFlagsOffset - kCachedPartOffset + Column] != 0) {
    Out += '\0';
    return;
  }
  Out += '\1';
  const auto* value = reinterpret_cast<const char*>(CachedPart + (c.Offset - kCachedPartOffset));
  if (!c.StoredApart) {
    Out.append(value, static_cast<size_t>(c.Width));
    return;
  }
  Integer length;
  std::memcpy(&length, value, sizeof length);
  AppendText(std::string_view(value + 4, static_cast<size_t>(std::clamp(length, 0, c.Width))), Out);
}

std::string TFIBCustomDataSet::AddressIn(const Byte* CachedPart, const std::vector<Integer>& Columns) const {
  std::string address;
  for (const Integer c : Columns) AppendColumn(c, CachedPart, address);
  return address;
}

std::string TFIBCustomDataSet::AddressAt(Integer Number, const std::vector<Integer>& Columns) {
  const Integer record = CacheRecordNo(Number);
  std::string address;
  for (const Integer column : Columns) {
    const TColumnLayout& c = columns_[static_cast<size_t>(column)];
    if (cache_->CallerBytes(record, kNullFlagsOffset - kCachedPartOffset + column, 1)[0] != 0) {
      address += '\0';
      continue;
    }
    address += '\1';
    const std::string_view value = cache_->CallerBytes(record, c.Offset - kCachedPartOffset, c.Width);
    if (c.StoredApart) AppendText(value, address);
    else address += value;
  }
  return address;
}

bool TFIBCustomDataSet::AddressMoved(Integer Number, const Byte* Before) {
  if (Before == nullptr) return true;
  if (cache_model_options_->CacheModelKind() != cmkStandard || !RecordHeld(Number)) return false;
  const std::vector<Integer> columns = AddressColumns();
  return AddressAt(Number, columns) != AddressIn(Before, columns);
}

void TFIBCustomDataSet::NoteAddressTaken(Integer Number) {
  if (cache_model_options_->CacheModelKind() != cmkStandard || !RecordHeld(Number)) return;
  const std::vector<Integer> columns = AddressColumns();
  if (!columns.empty()) taken_addresses_[AddressAt(Number, columns)] = PhysicalNumberOf(Number);
}

bool TFIBCustomDataSet::AddressTaken(Integer Number) {
  if (taken_addresses_.empty() || cache_model_options_->CacheModelKind() != cmkStandard || !RecordHeld(Number))
    return false;
  const std::vector<Integer> columns = AddressColumns();
  if (columns.empty()) return false;
  // The address the statements find the row by: that of the old version.
  const auto at = taken_addresses_.find(AddressIn(OldVersionOf(Number), columns));
  return at != taken_addresses_.end() && at->second != PhysicalNumberOf(Number);
}

void TFIBCustomDataSet::CheckAddressHeld(Integer Number) {
  if (AddressTaken(Number)) fibdataset_internal::RaiseRecordRowGone();
}

bool TFIBCustomDataSet::RowAddressHeld(TRecordBuffer Buffer) {
  if (cached_updates_ && CachedStatusOf(Buffer) == cusInserted) return false;
  const Integer number = RecordNumberOf(Buffer);
  return number < 0 || !AddressTaken(number);
}

void TFIBCustomDataSet::KeepSortingAfterPost() { KeepSorting(); }

void TFIBCustomDataSet::InternalAddRecord(const void* Buffer, bool Append) {
  if (!CanInsert()) RaiseClientError(fceCannotInsert, {CmpFullName(this)});
  if (Append && !UniDirectional()) InternalLast();
  auto* record = static_cast<TRecordBuffer>(const_cast<void*>(Buffer));
  const Integer number = Append ? fetched_count_ : std::max(current_record_index_, 0);
  if (Append) current_record_index_ = number;
  std::memcpy(record + kRecNoOffset, &number, sizeof number);
  SetCachedStatus(record, cusInserted);
  // Placed where the number says, not after the last record.
  record[kBookmarkFlagOffset] = bfInserted;
  TScreenCursorGuard cursor(sql_screen_cursor_);
  PostRecordToCache(record, true);
}

void TFIBCustomDataSet::InternalPost() {
  CheckUpdateAllowed();
  TWideDataSet::InternalPost();
  TScreenCursorGuard cursor(sql_screen_cursor_);
  PostRecordToCache(ActiveBuffer(), State() == dsInsert);
  ForgetEditOldVersion();
}

void TFIBCustomDataSet::PostLimitedRecord(TRecordBuffer Buffer, bool Inserting) {
  const bool sortKeyChanged = Inserting || SortKeyChanged(Buffer);
  TBufferSnapshot before(Buffer, record_size_);
  const std::vector<TBlobStore> unstored = UnstoredBlobs(Buffer);
  if (blob_count_ > 0) FinalizeBlobStreams(Buffer, 0, nullptr);
  const Integer number = RecordNumberOf(Buffer);
  // The mark the record's bookmarks hold.
  const std::string markBefore = !Inserting && RecordHeld(number) ? LimitedMarkAt(number) : std::string();
  SetCachedStatus(Buffer, Inserting ? cusInserted : cusModified);
  // The window is read again before AutoCommit commits the record.
  ReadBackOwnWrite([&] {
    try {
      fibdataset_internal::WithValue(post_buffer_, Buffer, [&] { DoPostRecord(Inserting ? ukInsert : ukModify); });
    } catch (...) {
      before.Restore();
      UndoBlobStores(Buffer, unstored, false);
      throw;
    }
    NoteLimitedMarkChange(markBefore, LimitedMarkOf(Buffer));
    if (!Inserting && RecordHeld(number)) WriteRecordToCache(number, Buffer);
    if (!sortKeyChanged && !options_.Contains(poRefreshAfterPost)) return;
    // The row moved in the order (or is new): the window is filled around
    // it again, so the boundary rows stay where the server sorts them.
    if (State() == dsEdit || State() == dsInsert) SetState(dsBrowse);
    if (!PlaceLimitedByKeys(Buffer)) RestartLimited();
  });
}

void TFIBCustomDataSet::PostRecordToCache(TRecordBuffer Buffer, bool Inserting) {
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) return PostLimitedRecord(Buffer, Inserting);
  if (!cached_updates_) FetchRestBeforeWrite();
  const bool sortKeyChanged = Inserting || SortKeyChanged(Buffer);
  // What the buffer, the position and the counters were: a refused post
  // gives them back.
  TBufferSnapshot before(Buffer, record_size_);
  const std::vector<TBlobStore> unstored = cached_updates_ ? std::vector<TBlobStore>{} : UnstoredBlobs(Buffer);
  const Integer savedCurrent = current_record_index_;
  // The record takes its streams' null states and BLOB ids.
  if (blob_count_ > 0) FinalizeBlobStreams(Buffer, 0, nullptr);
  Integer number = RecordNumberOf(Buffer);
  // The status the record has in the cache (a field change already marked
  // the buffer).
  TCachedUpdateStatus oldStatus = CachedStatusOf(Buffer);
  if (!Inserting && number >= 0 && number < fetched_count_)
    oldStatus = StatusInCache(number);
  if (!Inserting) {
    if (oldStatus == cusUnmodified || oldStatus == cusModified) SetCachedStatus(Buffer, cusModified);
    else if (oldStatus == cusUninserted || oldStatus == cusInserted) SetCachedStatus(Buffer, cusInserted);
  } else {
    SetCachedStatus(Buffer, cusInserted);
    const TBookmarkFlag flag = GetBookmarkFlag(Buffer);
    if (number < 0 || flag == bfEOF || flag == bfBOF || fetched_count_ == 0) number = fetched_count_;
    number = std::min(number, fetched_count_);
    std::memcpy(Buffer + kRecNoOffset, &number, sizeof number);
    current_record_index_ = number;
  }
  // The cache's image of an edited record, for a refused post.
  std::optional<TRecordRoom> imageRoom;
  TRecordBuffer image = nullptr;
  if (!cached_updates_) {
    const size_t size = static_cast<size_t>(std::max(record_size_, kNullFlagsOffset));
    if (!Inserting && number >= 0 && number < fetched_count_) {
      image = imageRoom.emplace(size).Data();
      std::memset(image, 0, size);
      ReadRecordFromCache(number, image, false);
    }
    if (Inserting) OpenCacheSlot(number);
    try {
      fibdataset_internal::WithValue(post_buffer_, Buffer, [&] { DoPostRecord(Inserting ? ukInsert : ukModify); });
    } catch (...) {
      if (Inserting) DropCacheSlot(number);
      else if (image != nullptr) WriteRecordToCache(number, image);
      before.Restore();
      // The edit kept: the BLOB values the refused post stored are stored
      // again by the next post (its transaction may end meanwhile).
      UndoBlobStores(Buffer, unstored, false);
      current_record_index_ = savedCurrent;
      throw;
    }
  } else if (Inserting) {
    OpenCacheSlot(number);
  }
  if (oldStatus == cusUninserted && !Inserting) --deleted_count_;
  if (Inserting) {
    ++fetched_count_;
    ++inserted_count_;
  }
  if (cached_updates_) {
    if (Inserting || oldStatus == cusUnmodified || oldStatus == cusUninserted) ++changed_count_;
    updates_pending_ = true;
  }
  if (blob_count_ > 0) {
    if (cached_updates_) FinalizeBlobStreams(Buffer, bsaKeepPosted, nullptr);
    else if (options_.Contains(poRefreshAfterPost)) FinalizeBlobStreams(Buffer, bsaPost, nullptr);
  }
  WriteRecordToCache(number, Buffer);
  if (!cached_updates_ && AddressMoved(number, image != nullptr ? image + kCachedPartOffset : nullptr))
    NoteAddressTaken(number);
  if (sortKeyChanged) {
    if (!order_info_.empty()) {
      if (State() == dsEdit || State() == dsInsert) SetState(dsBrowse);
      if (IsVisible(Buffer)) KeepSortingAfterPost();
    }
  } else if (!options_.Contains(poKeepSorting)) {
    order_info_.clear();
    sorted_ = false;
  }
}

// ===========================================================================
// Deleting and cancelling

void TFIBCustomDataSet::InternalDelete() {
  TScreenCursorGuard cursor(sql_screen_cursor_);
  struct TForget {
    TFIBCustomDataSet* DataSet;
    ~TForget() { DataSet->ForgetEditOldVersion(); }
  } forget{this};
  if (!CanDelete()) RaiseClientError(fceCannotDelete, {CmpFullName(this)});
  TRecordBuffer active = ActiveBuffer();
  const Integer number = RecordNumberOf(active);
  last_deleted_ = {};
  // A delete during an edit deletes the record as the cache holds it, with
  // its status there (a field changed during the edit marked the buffer
  // modified; values never posted must not come back with an undo or a
  // cancel), and drops the edit once done; a delete refused keeps the edit.
  // The limited model's window may no longer hold the record: its delete
  // finds the row by the version kept when the edit began.
  std::unique_ptr<Byte[]> cached;
  if (State() == dsEdit && cache_model_options_->CacheModelKind() != cmkLimitedBufferSize && number >= 0 &&
      number < fetched_count_) {
    cached.reset(AllocRecordBuffer());
    ReadRecordFromCache(number, cached.get(), false);
  }
  const TRecordBuffer record = cached != nullptr ? cached.get() : active;
  const TCachedUpdateStatus before = CachedStatusOf(record);
  if (cached_updates_) {
    const TCachedUpdateStatus status = before;
    if (status == cusInserted) {
      SetCachedStatus(record, cusUninserted);
      --changed_count_;
    } else {
      SetCachedStatus(record, cusDeleted);
      // A record counts once however often it changes.
      if (status == cusUnmodified) ++changed_count_;
    }
    WriteRecordToCache(number, record);
    ++deleted_count_;
  } else {
    // The limited model's window is read again before AutoCommit commits
    // the deletion.
    ReadBackOwnWrite([&] {
      InternalDeleteRecord(delete_query_, record);
      // A record the refresh statement still finds stays in view.
      if (CachedStatusOf(record) == cusDeletedApplied) {
        if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) {
          // Its bookmarks name no record any more.
          NoteLimitedMarkChange(LimitedMarkOf(record), std::string());
          DropLimitedRecord(number);
        } else {
          ++deleted_count_;
        }
      }
    });
  }
  if (cached != nullptr) {
    InternalCancel();
    ReadRecordFromCache(number, active, false);
  }
  updates_pending_ = changed_count_ > 0;
  last_deleted_ = {number, before};
}

bool TFIBCustomDataSet::UndoDelete() {
  const TDeletedRecord deleted = last_deleted_;
  last_deleted_ = {};
  if (deleted.Number < 0 || !Active() || deleted.Number >= fetched_count_) return false;
  const TCachedUpdateStatus now = StatusInCache(deleted.Number);
  // Delete's counting, run backwards.
  switch (now) {
    case cusUninserted:
      if (deleted.Before != cusInserted) return false;
      ++changed_count_;
      break;
    case cusDeleted:
      if (deleted.Before == cusUnmodified) --changed_count_;
      else if (deleted.Before != cusModified) return false;
      break;
    case cusDeletedApplied:
      if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) return false;
      break;
    default:
      return false;
  }
  SetStatusInCache(deleted.Number, now == cusDeletedApplied ? cusUnmodified : deleted.Before);
  --deleted_count_;
  updates_pending_ = changed_count_ > 0;
  Resync({});
  // A change taken back, as CancelUpdates takes them: those that follow the
  // records (aggregates over them) hear it.
  DoAfterCancelUpdates();
  return true;
}

void TFIBCustomDataSet::InternalDeleteRecord(TFIBQuery* Query, TRecordBuffer Buffer) {
  ReadBackOwnWrite([&] {
    ExecModifyingQuery(Query, Buffer);
    MarkRecordDeleted(Buffer);
  });
}

void TFIBCustomDataSet::MarkRecordDeleted(TRecordBuffer Buffer) {
  bool found = false;
  // Without a refresh statement the deleted row is not looked for.
  if (options_.Contains(poRefreshAfterDelete) && !IsEmptySQL(refresh_query_)) {
    const Integer deleted = deleted_count_;
    ReadBackOwnWrite([&] { found = RefreshRecord(refresh_query_, Buffer); });
    // The caller counts the deletion.
    deleted_count_ = deleted;
  }
  if (!found) SetCachedStatus(Buffer, cusDeletedApplied);
  WriteRecordToCache(RecordNumberOf(Buffer), Buffer);
}

void TFIBCustomDataSet::CheckRecordDeleted(bool Removed, TRecordBuffer Buffer) {
  if (Removed) return;
  bool found = false;
  if (options_.Contains(poRefreshAfterDelete) && !IsEmptySQL(refresh_query_)) {
    // A row not found here leaves the record in view: the delete fails.
    fibdataset_internal::WithValue(options_, options_ - TpFIBDsOptions{poRefreshDeletedRecord},
                                   [&] { found = RefreshRecord(refresh_query_, Buffer); });
  }
  if (!found) fibdataset_internal::RaiseRecordRowGone();
}

void TFIBCustomDataSet::InternalCancel() {
  TWideDataSet::InternalCancel();
  TRecordBuffer active = ActiveBuffer();
  // An edited record the window was moved past: the window comes back
  // around it, found by the keys it had before the edit.
  if (State() == dsEdit && active != nullptr) {
    const Integer number = RecordNumberOf(active);
    if (EditOldVersionApart(number)) {
      std::unique_ptr<Byte[]> old(GetOldRecordBuffer(number));
      if (PlaceLimitedByKeys(old.get())) {
        const Integer placed = current_record_index_;
        std::memcpy(active + kRecNoOffset, &placed, sizeof placed);
      }
    }
  }
  ForgetEditOldVersion();
  if (blob_count_ > 0 && active != nullptr) {
    if (State() == dsInsert) {
      // The streams of a record that never reached the cache go with it.
      FreeRecordBlobStreams(active + blob_slots_offset_);
    } else {
      FinalizeBlobStreams(active, bsaCancel, nullptr);
      // A stream that a refused post wrote to the server goes back to the
      // BLOB the cached record names.
      const Integer number = RecordNumberOf(active);
      if (number >= 0 && number < fetched_count_) {
        std::unique_ptr<Byte[]> cached(AllocRecordBuffer());
        ReadRecordFromCache(number, cached.get(), false);
        for (Integer slot = 0; slot < blob_count_; ++slot) {
          TFIBBlobStream* stream = RecordBlobStream(active, slot);
          const Integer column = stream != nullptr ? stream->FieldNo() - 1 : -1;
          if (column < 0 || column >= static_cast<Integer>(columns_.size())) continue;
          if (stream != RecordBlobStream(cached.get(), slot)) {
            // Made during the edit: the record in the cache never had it.
            FreeBlobStreamInSlot(active + blob_slots_offset_ + static_cast<size_t>(slot) * kBlobSlotSize);
            continue;
          }
          ISC_QUAD id;
          std::memcpy(&id, cached.get() + columns_[static_cast<size_t>(column)].Offset, sizeof id);
          if (stream->BlobID().gds_quad_high != id.gds_quad_high || stream->BlobID().gds_quad_low != id.gds_quad_low) {
            stream->Clear();
            stream->SetBlobID(id);
          }
        }
      }
    }
  }
  if (State() != dsInsert || current_record_index_ < 0 || active == nullptr) return;
  const TBookmarkFlag flag = GetBookmarkFlag(active);
  if (flag == bfEOF || (flag == bfBOF && fetched_count_ == 0)) --current_record_index_;
}
