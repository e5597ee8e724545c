// DBSumLst: running aggregates (sum, average, count) over every record of a
// dataset.
//
// TDBSumListProducer takes over eleven event handlers of its dataset
// (AfterCancel, AfterCancelUpdates, AfterClose, AfterEdit, AfterInsert,
// AfterOpen, AfterPost, AfterRefresh, AfterScroll, BeforeDelete,
// OnDeleteError) and the master dataset's AfterScroll, each chaining to the
// handler it replaced, and adjusts the aggregates per edited, inserted,
// posted and deleted record (a delete the dataset gives up counts again). It walks the
// dataset (with its controls disabled, and enabled again whatever happens)
// only when the dataset opens, its filter changes, a post under a filter may
// have hidden the record, the master record changes, the settings or the
// sums change, or when asked (RecalcAll). Records read again from the server
// (a refresh, or a new window of a dataset that holds only a window of its
// rows) are counted once the dataset is at rest: the producer marks a
// recalculation due (RecalcPending) and tells its owner (RecalcLater). A
// deleted record the dataset keeps in view (cached updates showing deleted
// records) counts no more, in a walk as in the delete.
//
// Values are ten-thousandths kept exactly (TExactSum) and answered as
// Currency: each step adds the field's value (its Value, read once per
// record whatever number of aggregates read the field) x 10000, exactly for
// integers, currencies and decimals, rounded to the nearest (ties to even)
// for floats; a counted record adds 1. An aggregate beyond the Currency
// range is an overflow (Overflow), never a wrapped number.
//
// For datasets that cannot number their records (IsSequenced false) the
// producer can keep the bookmarks of all records in dataset order
// (VirtualRecords) and answer record numbers and the record count from
// them.
//
// The producer follows the lifetime of its dataset and master dataset
// through free notification: a dataset being freed gets its handlers back
// and is let go, with the aggregates left as they are.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/DB.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Variants.h"

RTL_ENUM(TGroupOperation, goSum, goAvg, goCount);

class TDBSumListProducer;

// An exact total of ten-thousandths, far wider than Currency: integers,
// currencies and decimals of up to four places add exactly; other numbers
// (floats, longer decimals) are rounded to the nearest ten-thousandth, ties
// to even, together with the total they are added to. A value beyond any
// total (an infinite or enormous float) spoils it while it is in the total:
// the count of such values goes with additions and subtractions, so that a
// total from which the value is taken again (its record edited or deleted)
// is a number again. Text that is no number raises the conversion's error.
// Fits() tells whether the total can be held as Currency.
class TExactSum {
 public:
  TExactSum() = default;
  static TExactSum Of(Currency Value);
  // The value in ten-thousandths (Null and Empty are 0).
  static TExactSum Of(const Variant& Value);

  // Adds Value (Null and Empty add nothing).
  void Add(const Variant& Value);
  TExactSum& operator+=(const TExactSum& Other);
  TExactSum& operator-=(const TExactSum& Other);
  // Round(this / Count), ties to even; 0 for a count of 0.
  TExactSum Average(int Count) const;

  // Neither spoilt nor beyond the Currency range.
  bool Fits() const;
  bool Spoilt() const { return spoilt_ != 0; }
  // The total as Currency; 0 when it does not fit.
  Currency AsCurrency() const;

 private:
  __int128 raw_ = 0;
  // The values beyond any total that are in it (added less taken).
  int spoilt_ = 0;
};

// One aggregate.
class TDBSum : public TCollectionItem {
 public:
  explicit TDBSum(TCollection* Collection);
  void Assign(TPersistent* Source) override;

  const String& FieldName() const { return field_name_; }
  void SetFieldName(const String& Value);
  TGroupOperation GroupOperation() const { return group_operation_; }
  void SetGroupOperation(TGroupOperation Value);

  // The aggregate; 0 while it overflows.
  Currency SumValue() const { return sum_value_.AsCurrency(); }
  void SetSumValue(Currency Value) { sum_value_ = TExactSum::Of(Value); }
  // The aggregate cannot be held as Currency (or a value beyond any sum
  // was met): it is not known as a number.
  bool Overflow() const { return !sum_value_.Fits(); }
  const TExactSum& ExactSum() const { return sum_value_; }
  void SetExactSum(const TExactSum& Value) { sum_value_ = Value; }
  // The record's value when its edit or insert began.
  Currency OldValue() const { return old_value_.AsCurrency(); }
  void SetOldValue(Currency Value) { old_value_ = TExactSum::Of(Value); }
  const TExactSum& ExactOldValue() const { return old_value_; }
  void SetExactOldValue(const TExactSum& Value) { old_value_ = Value; }
  const Variant& OldVarValue() const { return old_var_value_; }
  void SetOldVarValue(const Variant& Value) { old_var_value_ = Value; }
  // goAvg: the running sum and the number of non-null values.
  Currency AvgSum() const { return avg_sum_.AsCurrency(); }
  void SetAvgSum(Currency Value) { avg_sum_ = TExactSum::Of(Value); }
  const TExactSum& ExactAvgSum() const { return avg_sum_; }
  void SetExactAvgSum(const TExactSum& Value) { avg_sum_ = Value; }
  int AvgCount() const { return avg_count_; }
  void SetAvgCount(int Value) { avg_count_ = Value; }

  // goCount, or an aggregate of a named field; others are skipped.
  bool Relevant() const { return group_operation_ == goCount || !field_name_.empty(); }

 private:
  String field_name_;
  TGroupOperation group_operation_ = goSum;
  TExactSum sum_value_;
  TExactSum old_value_;
  Variant old_var_value_;
  TExactSum avg_sum_;
  int avg_count_ = 0;
};

// The aggregates of a producer; a change makes it recalculate, except that
// an aggregate taken out alone leaves whole aggregates as they are (so
// freeing one, a grid's footer with its column for one, neither walks the
// dataset nor posts an edit).
class TDBSumCollection : public TCollection {
 public:
  explicit TDBSumCollection(TDBSumListProducer* Producer);

  TDBSum* Items(int Index) const { return static_cast<TDBSum*>(TCollection::Items(Index)); }
  TDBSum* Add() { return static_cast<TDBSum*>(TCollection::Add()); }
  TPersistent* GetOwner() override;
  // The first aggregate of Op whose field name equals FieldName (ignoring
  // case, the user's locale); nullptr when none.
  TDBSum* GetSumByOpAndFName(TGroupOperation Op, const String& FieldName) const;

 protected:
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
  void Update(TCollectionItem* Item) override;

 private:
  TDBSumListProducer* producer_;
  bool removed_alone_ = false;
};

class TDBSumListProducer : public TPersistent {
 public:
  explicit TDBSumListProducer(TComponent* AOwner);
  ~TDBSumListProducer() override;
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() override { return owner_; }

  TComponent* Owner() const { return owner_; }
  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* Value);
  TDBSumCollection* SumCollection() const { return sums_.get(); }
  void SetSumCollection(TDBSumCollection* Value) { sums_->Assign(Value); }

  // True after construction: hooked and keeping the aggregates.
  bool Active() const { return active_; }
  void SetActive(bool Value);
  // The dataset's Filtered or Filter differ from those of the last
  // recalculation.
  bool FilterChanged() const;
  // Records were read again (a refresh, a new window): they are to be
  // counted anew once the dataset is at rest; RecalcLater told the owner.
  bool RecalcPending() const { return recalc_pending_; }
  // RecalcAll, the dataset then back on the record it stood on.
  void RecalcKeepingPlace();
  // RecalcAll, or, while a record is edited or inserted, a recount once the
  // dataset is at rest (RecalcPending): a walk would post the edit.
  void RecalcAtRest();
  // The aggregates are filled by someone else: a recalculation only clears.
  bool ExternalRecalc() const { return external_recalc_; }
  void SetExternalRecalc(bool Value);
  bool VirtualRecords() const { return virtual_records_; }
  void SetVirtualRecords(bool Value);
  // Without it nothing is done while the owner is being designed.
  bool DesignTimeWork() const { return design_time_work_; }
  void SetDesignTimeWork(bool Value) { design_time_work_ = Value; }
  // Hooks and recalculates again (when a dataset is set and Active).
  void Reactivate();
  // True while the dataset's handlers are the producer's.
  bool EventsHooked() const { return events_hooked_; }
  TDataSet* MasterDataSet() const { return master_; }

  // Fires at the start of a recalculation.
  const TNotifyEvent& OnRecalcAll() const { return on_recalc_all_; }
  void SetOnRecalcAll(TNotifyEvent Value) { on_recalc_all_ = std::move(Value); }
  // Fires after a walk of the dataset.
  const TNotifyEvent& OnAfterRecalcAll() const { return on_after_recalc_all_; }
  void SetOnAfterRecalcAll(TNotifyEvent Value) { on_after_recalc_all_ = std::move(Value); }
  // Fires after every change of the aggregates.
  const TNotifyEvent& SumListChanged() const { return sum_list_changed_; }
  void SetSumListChanged(TNotifyEvent Value) { sum_list_changed_ = std::move(Value); }

  // Record numbers (1-based) and the record count: from the bookmark list
  // in the virtual-record mode, else the dataset's own.
  virtual int GetRecNo();
  virtual void SetRecNo(int RecNo);
  virtual int GetRecordCount();
  // The position of a bookmark in the list (-1 when absent), searched from
  // the position found last.
  virtual int FindBookmarkIndex(const TBookmark& Bookmark);
  virtual bool IsSequenced();
  // Every aggregate to 0, then SumListChanged.
  virtual void ClearSumValues();
  // Clears and, unless ExternalRecalc, walks the dataset.
  virtual void RecalcAll();
  // The virtual-record mode is in force.
  bool VirtualMode() const;
  // The bookmarks of the virtual-record mode, in dataset order.
  const std::vector<TBookmark>& Bookmarks() const { return bookmarks_; }

  // The dataset's handlers.
  virtual void AfterCancel(TDataSet* DataSet);
  virtual void AfterCancelUpdates(TDataSet* DataSet);
  virtual void AfterClose(TDataSet* DataSet);
  virtual void AfterEdit(TDataSet* DataSet);
  virtual void AfterInsert(TDataSet* DataSet);
  virtual void AfterOpen(TDataSet* DataSet);
  virtual void AfterPost(TDataSet* DataSet);
  virtual void AfterRefresh(TDataSet* DataSet);
  virtual void AfterScroll(TDataSet* DataSet);
  // Has the records counted anew at rest when the dataset read a new window
  // of rows since they were counted (or a recount waits).
  void RecountNewWindow();
  virtual void BeforeDelete(TDataSet* DataSet);
  // The dataset's OnDeleteError: a delete given up is counted again.
  virtual void DeleteError(TDataSet* DataSet, EDatabaseError* E, TDataAction& Action);
  // The master dataset's AfterScroll.
  virtual void MasterAfterScroll(TDataSet* DataSet);

 protected:
  // Takes over the handlers (once); ReturnEvents gives them back.
  virtual void SetDataSetEvents();
  virtual void ReturnEvents();
  // The owner is loading, or designed without DesignTimeWork.
  bool OwnerBlocks() const;
  // A recalculation is due once the dataset is at rest (RecalcPending): the
  // owner runs it (RecalcKeepingPlace). Nothing here.
  virtual void RecalcLater() {}
  // For a descendant that hooks in its own way: marks the dataset's
  // handlers as taken over (or given back) without touching them.
  void SetEventsHooked(bool Value) { events_hooked_ = Value; }

 private:
  class TNotifier;
  friend class TDBSumCollection;
  // One handler taken over: the dataset's property, where the replaced one
  // is kept, and the producer's own.
  struct THook;
  static const THook kHooks[10];
  static const THook kMasterHook;
  void Hook(TDataSet* DataSet, const THook& H);
  // Gives back this producer's handler only, wherever it sits in a chain of
  // producers.
  void Unhook(TDataSet* DataSet, const THook& H);
  void CollectionChanged();
  // An aggregate left the collection: the others stand, unless the last
  // walk failed.
  void SumRemoved();
  void Activate(bool Recalc);
  void Deactivate(bool Clear);
  void Follow(TDataSet* Old, TDataSet* New);
  // The dataset or master being freed.
  void ComponentRemoved(TComponent* Component);
  class TSumReader;
  TSumReader& Reader();
  // The current record is counted: not a deleted one left in view.
  bool RecordCounted() const;
  void TakeDeleteShares(int Sign);
  void Walk();
  void FinishRecalc(Integer WindowReadsBefore);
  // The dataset's WindowReads less those of recalculations.
  Integer WindowReads() const;
  // A recalculation on the dataset (any producer's) is under way.
  bool Recounting() const;
  // A recalculation begins (the dataset's WindowReads now) and ends: the
  // windows it read are none to count anew.
  Integer BeginRecount();
  void EndRecount(Integer Before);
  void InsertPendingBookmark();

  TComponent* owner_;
  TDataSet* dataset_ = nullptr;
  std::unique_ptr<TDBSumCollection> sums_;
  std::unique_ptr<TNotifier> notifier_;
  std::unique_ptr<TSumReader> reader_;
  bool active_ = false;
  bool external_recalc_ = false;
  bool virtual_records_ = false;
  bool design_time_work_ = false;
  TNotifyEvent on_recalc_all_, on_after_recalc_all_, sum_list_changed_;

  bool events_hooked_ = false;
  TDataSetNotifyEvent saved_after_cancel_, saved_after_cancel_updates_, saved_after_close_, saved_after_edit_,
      saved_after_insert_, saved_after_open_, saved_after_post_, saved_after_refresh_, saved_after_scroll_,
      saved_before_delete_, saved_master_after_scroll_;
  TDataSetErrorEvent saved_delete_error_;
  TDataSet* master_ = nullptr;
  const TPropInfo* master_prop_ = nullptr;

  bool in_recalc_ = false;
  // The last walk ran through (the aggregates are whole).
  bool walked_through_ = true;
  bool recalc_pending_ = false;
  // An edit or insert began (AfterEdit, AfterInsert) and has not ended.
  bool editing_ = false;
  // The record being edited (empty while a new one is inserted).
  TBookmark edited_bookmark_;
  bool filtered_ = false;
  String filter_;
  // WindowReads() as counted.
  Integer window_reads_ = 0;

  // What the last delete took out of the aggregates, given back when the
  // dataset gives the delete up.
  struct TDeleteShare {
    TDBSum* sum;
    int index;  // in the collection
    TExactSum value;
    bool counted;  // goAvg: among the values averaged
  };
  std::vector<TDeleteShare> delete_shares_;
  bool delete_taken_ = false;
  bool delete_edited_ = false;
  TBookmark delete_bookmark_;
  int delete_bookmark_index_ = -1;

  std::vector<TBookmark> bookmarks_;
  int bookmark_pos_ = -1;
  bool pending_insert_ = false;
};

class TUnit;
extern const TUnit unit_DBSumLst;
