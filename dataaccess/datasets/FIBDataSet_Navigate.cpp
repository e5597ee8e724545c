// Record navigation: GetRecord with fetch on demand, first and last, record
// numbers and counts, bookmarks, record moves and the refresh of the active
// record (the limited model's own steps are in FIBDataSet_Limited.cpp).
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"

using fibdataset_internal::TScreenCursorGuard;
using fibdataset_internal::WithCounterRaised;
using fibdataset_internal::WithValue;

namespace {

// Standard-model bookmark layout: the cache's physical record number, then the window row the
// record was on.
struct TBookmarkData {
  Integer Physical;
  Integer ActiveRow;
};

// memcpy reads the two Integers without relying on the alignment of the bookmark bytes.
TBookmarkData ReadBookmark(const void* Data) {
  TBookmarkData b;
  std::memcpy(&b.Physical, Data, sizeof b.Physical);
  std::memcpy(&b.ActiveRow, static_cast<const Byte*>(Data) + sizeof b.Physical, sizeof b.ActiveRow);
  return b;
}

}  // namespace

// Every record buffer carries its logical record number at kRecNoOffset; SetBookmarkData writes it
// there.
Integer TFIBCustomDataSet::RecordNumberOf(TRecordBuffer Buffer) const {
  Integer number;
  std::memcpy(&number, Buffer + kRecNoOffset, sizeof number);
  return number;
}

// ===========================================================================
// Fetching and reading records

bool TFIBCustomDataSet::FetchRecord() {
  // Each successful call appends one record at cache index fetched_count_, so the cached records
  // are 0 to fetched_count_ - 1.
  if (current_select_ == nullptr || current_select_->AtEnd() || !cache_) return false;
  if (current_select_->FetchNext() == nullptr) return false;
  FetchRecordToCache(current_select_, fetched_count_);
  ++fetched_count_;
  return true;
}

Integer TFIBCustomDataSet::FetchNext(Integer Count) {
  // Returns how many were actually fetched: FetchNext(10) with 3 rows left in the select returns
  // 3.
  if (current_select_ == nullptr || current_select_->AtEnd() || !cache_) return 0;
  TScreenCursorGuard cursor(sql_screen_cursor_);
  Integer fetched = 0;
  while (fetched < Count && FetchRecord()) ++fetched;
  return fetched;
}

TGetResult TFIBCustomDataSet::GetStandardRecord(TRecordBuffer Buffer, TGetMode GetMode) {
  // The index runs from -1 (before the first record) to fetched_count_ (past the last); only 0 to
  // fetched_count_ - 1 name cached records.
  Integer& current = current_record_index_;
  auto read = [&] {
    if (Buffer != nullptr) ReadRecordFromCache(current, Buffer, false);
    return grOK;
  };
  switch (GetMode) {
    case gmCurrent:
      if (current < 0) return grBOF;
      if (current >= fetched_count_) {
        // Fetches until the index is cached or the select ends: with 5 cached, index 7 and rows
        // enough, 3 fetches bring fetched_count_ to 8; if only one more row exists, the index
        // falls back to 5.
        while (fetched_count_ <= current && FetchRecord()) {
        }
        // Past the last record (the last one was deleted): the one before.
        if (current >= fetched_count_) current = fetched_count_ - 1;
        if (current < 0) return grBOF;
      }
      return read();
    case gmNext:
      // Inside the cache a step needs no fetch.
      if (current < fetched_count_ - 1) {
        ++current;
        return read();
      }
      // Already past the end: it stays there.
      if (current >= fetched_count_) {
        current = fetched_count_;
        return grEOF;
      }
      // On the last cached record one more row is fetched, or the end is reached.
      if (!FetchRecord()) {
        current = fetched_count_;
        return grEOF;
      }
      ++current;
      return read();
    case gmPrior:
      // From 1 up to fetched_count_ (the past-the-end position included) a step back reads a
      // cached record; from 0 it moves before the first.
      if (current >= 1 && current <= fetched_count_) {
        --current;
        return read();
      }
      if (current == -1) return grBOF;
      if (current == 0) {
        current = -1;
        return grBOF;
      }
      return grError;
  }
  return grError;
}

TGetResult TFIBCustomDataSet::SkipInvisibleRecords(TRecordBuffer Buffer, TGetMode GetMode) {
  // Without a buffer no record is read, so there is nothing to test for visibility.
  if (Buffer == nullptr) return grOK;
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) {
    // Record by record through the window, which refills past its ends.
    const TGetMode step = GetMode == gmPrior ? gmPrior : gmNext;
    TGetResult result = grOK;
    while (result == grOK && !IsVisible(Buffer)) result = GetLimitedRecord(Buffer, step);
    return result;
  }
  Integer& current = current_record_index_;
  // Each hidden record is stepped over in the same direction, fetching ahead when moving forward,
  // until a visible one is read or an end is reached.
  while (!IsVisible(Buffer)) {
    if (GetMode == gmPrior) {
      if (current > -1) --current;
      if (current == -1) return grBOF;
    } else {
      ++current;
      if (current >= fetched_count_ && !FetchRecord()) {
        current = fetched_count_;
        return grEOF;
      }
    }
    ReadRecordFromCache(current, Buffer, false);
  }
  return grOK;
}

TGetResult TFIBCustomDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool /*DoCheck*/) {
  const bool limited = cache_model_options_->CacheModelKind() == cmkLimitedBufferSize;
  TGetResult result = grError;
  try {
    WithValue(getting_record_, true, [&] {
      result = limited ? GetLimitedRecord(Buffer, GetMode) : GetStandardRecord(Buffer, GetMode);
      if (result == grOK) result = SkipInvisibleRecords(Buffer, GetMode);
    });
  } catch (EDatabaseError& E) {
    // Without a handler, or when it leaves daFail, the error propagates; otherwise the read ends
    // as grError.
    TDataAction action = daFail;
    if (!on_get_record_error_.Assigned()) throw;
    on_get_record_error_(this, &E, action);
    if (action == daFail) throw;
    if (action == daAbort) Abort();
    // daRetry: no record was reached (a fetch failed).
    result = grError;
  }
  // grError and grEOF both mark the buffer EOF; calculated fields are filled only for a record
  // actually read.
  if (Buffer != nullptr) {
    switch (result) {
      case grOK:
        SetBookmarkFlag(Buffer, bfCurrent);
        GetCalcFields(Buffer);
        break;
      case grBOF:
        SetBookmarkFlag(Buffer, bfBOF);
        break;
      default:
        SetBookmarkFlag(Buffer, bfEOF);
        break;
    }
  }
  return result;
}

// ===========================================================================
// First, last, record numbers and counts

void TFIBCustomDataSet::InternalFirst() {
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) return LimitedFirst();
  // -1 puts the position before the first record, so the next gmNext reads record 0.
  current_record_index_ = -1;
}

void TFIBCustomDataSet::InternalLast() {
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) return LimitedLast();
  // All rows are fetched first; fetched_count_ is the past-the-end position, from which gmPrior
  // reads the last record.
  FetchNext(INT32_MAX);
  current_record_index_ = fetched_count_;
}

int TFIBCustomDataSet::GetRecNo() {
  // While filtering, the record under test is the one at current_record_index_, not the active
  // buffer.
  if (State() == dsFilter) return current_record_index_ + 1;
  TRecordBuffer active = GetActiveRecordBuffer();
  return active != nullptr ? RecordNumberOf(active) + 1 : 0;
}

int TFIBCustomDataSet::GetRecordCount() {
  // Unidirectional counts are capped at BufferChunks: 100 chunks and 250 fetched give 100;
  // otherwise deleted records are left out, 250 fetched and 4 deleted give 246.
  if (UniDirectional() && BufferChunks() <= fetched_count_) return BufferChunks();
  return fetched_count_ - deleted_count_;
}

void TFIBCustomDataSet::SetRecNo(int Value) {
  CheckBrowseMode();
  const bool limited = cache_model_options_->CacheModelKind() == cmkLimitedBufferSize;
  Integer target;
  // With 10 rows, Value 15 fetches all, targets index 9 and then MoveBy(1) takes it past the end;
  // Value 0 targets index 0 and MoveBy(-1) goes before the first.
  if (Value < 1) {
    target = 0;
  } else if (limited) {
    target = Value - 1;
  } else if (Value > fetched_count_) {
    FetchNext(INT32_MAX);
    target = std::min(Value, fetched_count_) - 1;
  } else {
    target = Value - 1;
  }
  // The limited model's record numbers are window positions: only the
  // window's records can be reached.
  if (limited && !RecordHeld(target)) return;
  // Already on that record: no scroll events and no resync.
  if (!Bof() && !Eof() && Value == RecNo()) return;
  DoBeforeScroll();
  current_record_index_ = target;
  Resync({});
  // Below the first and beyond the last record: one more step to BOF/EOF.
  if (!limited)
    WithCounterRaised(internal_navigation_count_, [&] {
      if (Value < 1) MoveBy(-1);
      else if (Value > fetched_count_) MoveBy(1);
    });
  DoAfterScroll();
}

// ===========================================================================
// Bookmarks

void TFIBCustomDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) {
    // The window record and row, the change era, the record's mark.
    const Integer header[3] = {RecordNumberOf(Buffer), ActiveRecord(),
                               limited_mark_era_ + static_cast<Integer>(limited_mark_changes_.size())};
    const std::string mark = LimitedMarkOf(Buffer);
    std::memset(Data, 0, static_cast<size_t>(BookmarkSize()));
    std::memcpy(Data, header, sizeof header);
    std::memcpy(static_cast<Byte*>(Data) + sizeof header, mark.data(),
                std::min(mark.size(), static_cast<size_t>(BookmarkSize()) - sizeof header));
    return;
  }
  // Physical stays -1 without a cache or for a negative record number; zero-filling the rest makes
  // unused bookmark bytes predictable.
  TBookmarkData b{-1, ActiveRecord()};
  if (cache_) {
    const Integer number = RecordNumberOf(Buffer);
    if (number >= 0) b.Physical = cache_->PhysicalRecordNo(CacheRecordNo(number));
  }
  std::memset(Data, 0, static_cast<size_t>(BookmarkSize()));
  std::memcpy(Data, &b.Physical, sizeof b.Physical);
  std::memcpy(static_cast<Byte*>(Data) + sizeof b.Physical, &b.ActiveRow, sizeof b.ActiveRow);
}

void TFIBCustomDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  if (!cache_) return;
  const bool limited = cache_model_options_->CacheModelKind() == cmkLimitedBufferSize;
  // Limited bookmarks hold the window record number as is; standard ones map the physical number
  // to its current logical index, which follows moved and sorted records.
  const Integer number = limited ? ReadBookmark(Data).Physical : cache_->LogicalIndexOf(ReadBookmark(Data).Physical);
  std::memcpy(Buffer + kRecNoOffset, &number, sizeof number);
}

void TFIBCustomDataSet::InternalGotoBookmark(const void* Bookmark) {
  const TBookmark bookmark(static_cast<const char*>(Bookmark), static_cast<size_t>(BookmarkSize()));
  // An invalid bookmark leaves the position unchanged and raises resync_skip_count_ so the
  // following Resync is skipped.
  if (!BookmarkValid(bookmark)) {
    // The position stays: the Resync that follows is skipped.
    ++resync_skip_count_;
    return;
  }
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) {
    bool placed = false;
    WithValue(going_to_bookmark_, true, [&] {
      WithCounterRaised(internal_navigation_count_, [&] { placed = LimitedGotoBookmark(bookmark); });
    });
    if (!placed) ++resync_skip_count_;
    return;
  }
  WithValue(going_to_bookmark_, true, [&] {
    WithCounterRaised(internal_navigation_count_, [&] {
      const TBookmarkData b = ReadBookmark(Bookmark);
      const Integer index = cache_->LogicalIndexOf(b.Physical);
      // A physical record no longer in the cache leaves the position unchanged.
      if (index < 0) return;
      // The record comes back to the row of the window it had.
      bookmark_active_row_ = b.ActiveRow;
      current_record_index_ = index;
    });
  });
}

int TFIBCustomDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  // Bookmarks shorter than one Integer count as absent: two absent ones are equal, and an absent
  // one sorts before a present one.
  const bool absent1 = Bookmark1.size() < sizeof(Integer), absent2 = Bookmark2.size() < sizeof(Integer);
  if (absent1 || absent2) return absent1 == absent2 ? 0 : absent1 ? -1 : 1;
  if (!cache_) return 0;
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) {
    // By the records' marks, wherever the window is; bytes of no bookmark of
    // this layout by their bytes.
    std::string a, b;
    ResolveLimitedMark(Bookmark1, a);
    ResolveLimitedMark(Bookmark2, b);
    if (a.empty() || b.empty()) {
      if (a.empty() != b.empty()) return a.empty() ? -1 : 1;
      const int c = Bookmark1.compare(Bookmark2);
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return CompareLimitedMarks(a, b);
  }
  // Ordered by current logical position, so a moved record compares at its new place.
  const Integer a = cache_->LogicalIndexOf(ReadBookmark(Bookmark1.data()).Physical);
  const Integer b = cache_->LogicalIndexOf(ReadBookmark(Bookmark2.data()).Physical);
  return a < b ? -1 : a > b ? 1 : 0;
}

bool TFIBCustomDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
  // Only a current record is copied; an empty dataset or a BOF/EOF buffer gives false.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  ReadRecordFromCache(RecordNumberOf(ActiveBuffer()), Buffer, false);
  return true;
}

// ===========================================================================
// Moving records and refreshing the active one

void TFIBCustomDataSet::MoveRecord(Integer From, Integer To) {
  CheckDatasetOpen("move a record");
  // From and To are 1-based and the cache is 0-based; To is kept within 1 to fetched_count_,
  // fetching all first if needed: with 20 rows, MoveRecord(3, 50) calls the cache with 2 and 19.
  if (To < 1) To = 1;
  if (To > fetched_count_) {
    FetchAll();
    To = std::min(To, fetched_count_);
  }
  WithCounterRaised(internal_navigation_count_, [&] { cache_->MoveRecord(From - 1, To - 1); });
  Resync({});
}

void TFIBCustomDataSet::InternalRefresh() {
  TWideDataSet::InternalRefresh();
  TRecordBuffer active = GetActiveRecordBuffer();
  // An empty dataset has no record to read again.
  if (active == nullptr || GetBookmarkFlag(active) != bfCurrent) return;
  // As for a row that is not there: the record stays as it is.
  if (!RowAddressHeld(active)) RaiseClientError(fceCannotRefreshRow, {CmpFullName(this)});
  WithValue(refreshing_, true, [&] { UpdateRecordInCache(refresh_query_, active, false); });
}

void TFIBCustomDataSet::UpdateRecordInCache(TFIBQuery* Query, TRecordBuffer Buffer, bool KeepOldVersion) {
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize)
    return UpdateLimitedRecord(Query, Buffer, KeepOldVersion);
  // The deleted count before the refresh tells whether RefreshRecord removed the record instead of
  // finding it.
  const Integer deleted = deleted_count_;
  // The sort key before the refresh: a record whose key the server changed
  // moves to its sorted place.
  std::unique_ptr<Byte[]> before;
  if (sorted_ && !order_info_.empty() && options_.Contains(poKeepSorting)) {
    // A copy of the whole record buffer keeps the old sort key for comparison.
    before.reset(AllocRecordBuffer());
    std::memcpy(before.get(), Buffer, static_cast<size_t>(record_size_));
  }
  // No row is an error unless poRefreshDeletedRecord took the record away.
  const bool found = RefreshRecord(Query, Buffer);
  if (!found && deleted_count_ == deleted) RaiseClientError(fceCannotRefreshRow, {CmpFullName(this)});
  // The index is realigned with the active record, which the refresh may have moved or removed.
  current_record_index_ = RecNo() - 1;
  // Re-sorting only happens for a found, visible, active record whose sort key actually changed.
  if (found && before && Buffer == GetActiveRecordBuffer() && SortKeysDiffer(Buffer, before.get()) &&
      IsVisible(Buffer))
    KeepSorting();
  // dcForceMasterRefresh refreshes the master too, but never while this dataset is in an edit
  // state.
  if (!dsEditModes.Contains(State()) && detail_conditions_.Contains(dcForceMasterRefresh)) RefreshMasterDataSet();
}
