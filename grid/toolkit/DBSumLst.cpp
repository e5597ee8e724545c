#include "grid/toolkit/DBSumLst.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "grid/toolkit/GridLibVCL.h"
#include "grid/toolkit/ToolCtrlsEh.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FMTBcd.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/UnitInit.h"

namespace {

constexpr int64_t kOne = 10000;  // a counted record
// Beyond this many ten-thousandths a single value spoils a total: far above
// any sum of 64-bit values, far below what the wide total holds.
constexpr long double kMaxScaled = 1e30L;

// Round(Base + X) - Base for an integer Base, ties to the even total.
__int128 RoundOnto(__int128 Base, long double X) {
  const long double whole = std::floor(X);
  const long double frac = X - whole;
  auto w = static_cast<__int128>(whole);
  if (frac > 0.5L) return w + 1;
  if (frac < 0.5L) return w;
  return ((Base + w) & 1) == 0 ? w : w + 1;
}

// Round(N / D), ties to even, for D > 0.
__int128 RoundedQuotient(__int128 N, __int128 D) {
  __int128 q = N / D, r = N % D;
  if (r < 0) {
    r += D;
    --q;
  }
  if (2 * r > D || (2 * r == D && (q & 1) != 0)) ++q;
  return q;
}

// The field an aggregate reads (nullptr for a count of every record, and
// for a field the dataset does not have).
TField* SumField(TDataSet* DataSet, const TDBSum* Sum) {
  return Sum->FieldName().empty() ? nullptr : DataSet->FindField(Sum->FieldName());
}

}  // namespace

// ---------------------------------------------------------------------------
// TExactSum

TExactSum TExactSum::Of(Currency Value) {
  TExactSum s;
  s.raw_ = Value.Value;
  return s;
}

TExactSum TExactSum::Of(const Variant& Value) {
  TExactSum s;
  s.Add(Value);
  return s;
}

void TExactSum::Add(const Variant& Value) {
  if (VarIsNull(Value) || VarIsEmpty(Value)) return;
  switch (Value.VarType()) {
    case varCurrency: raw_ += Value.AsCurrency().Value; return;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean: raw_ += static_cast<__int128>(Value.AsInt64()) * kOne; return;
    case varFMTBcd: {
      // Its digits exactly; places beyond the fourth are rounded.
      const String text = BcdToStr(VarToBcd(Value));
      __int128 digits = 0;
      int places = -1;
      for (char ch : text) {
        if (ch >= '0' && ch <= '9') {
          digits = digits * 10 + (ch - '0');
          if (places >= 0) ++places;
        } else if (ch != '-') {
          places = 0;  // the decimal separator
        }
      }
      if (places < 0) places = 0;
      if (text.starts_with("-")) digits = -digits;
      if (places <= 4) {
        for (int i = places; i < 4; ++i) digits *= 10;
        raw_ += digits;
        return;
      }
      long double x = static_cast<long double>(digits);
      for (int i = 4; i < places; ++i) x /= 10;
      raw_ += RoundOnto(raw_, x);
      return;
    }
    default: break;
  }
  // Text that is no number raises, as its conversion does.
  const long double x = static_cast<long double>(Value.AsDouble()) * 10000.0L;
  if (!std::isfinite(x) || std::fabs(x) > kMaxScaled) {
    ++spoilt_;
    return;
  }
  raw_ += RoundOnto(raw_, x);
}

TExactSum& TExactSum::operator+=(const TExactSum& Other) {
  raw_ += Other.raw_;
  spoilt_ += Other.spoilt_;
  return *this;
}

TExactSum& TExactSum::operator-=(const TExactSum& Other) {
  raw_ -= Other.raw_;
  spoilt_ -= Other.spoilt_;
  return *this;
}

TExactSum TExactSum::Average(int Count) const {
  TExactSum s;
  s.spoilt_ = spoilt_;
  if (Count > 0) s.raw_ = RoundedQuotient(raw_, Count);
  return s;
}

bool TExactSum::Fits() const {
  return spoilt_ == 0 && raw_ >= std::numeric_limits<int64_t>::min() && raw_ <= std::numeric_limits<int64_t>::max();
}

Currency TExactSum::AsCurrency() const { return Fits() ? Currency::FromRaw(static_cast<int64_t>(raw_)) : Currency(); }

// The relevant aggregates with the fields they read, made when the
// dataset opens or the aggregates change and kept while its fields stay.
// Read takes each distinct field once for the current record, however many
// aggregates read it.
class TDBSumListProducer::TSumReader {
 public:
  TSumReader(TDataSet* DataSet, TDBSumCollection* Sums) {
    for (int i = 0; i < Sums->Count(); ++i) {
      TDBSum* sum = Sums->Items(i);
      if (!sum->Relevant()) continue;
      TField* field = SumField(DataSet, sum);
      // A field the dataset does not have: the aggregate stays 0.
      if (field == nullptr && !sum->FieldName().empty()) continue;
      int slot = -1;
      if (field != nullptr) {
        const auto same = [field](const TSlot& S) { return S.field == field; };
        slot = static_cast<int>(std::find_if(slots_.begin(), slots_.end(), same) - slots_.begin());
        if (slot == static_cast<int>(slots_.size())) slots_.push_back(TSlot{field, false, false, Variant()});
        if (sum->GroupOperation() != goCount) slots_[static_cast<size_t>(slot)].floats = true;
      }
      items_.push_back({sum, slot});
    }
  }

  // A field whose value is added is read once, as its Value; a field that
  // is only counted, by IsNull.
  void Read() {
    for (TSlot& slot : slots_) {
      if (!slot.floats) {
        slot.null = slot.field->IsNull();
        continue;
      }
      slot.variant = slot.field->Value();
      slot.null = VarIsNull(slot.variant) || VarIsEmpty(slot.variant);
    }
  }

  size_t Count() const { return items_.size(); }
  TDBSum* Sum(size_t Item) const { return items_[Item].sum; }
  // A count of every record reads no field: never null.
  bool Null(size_t Item) const { return items_[Item].slot >= 0 && Slot(Item).null; }
  // Total + the value (rounded with the total), the total when null.
  TExactSum Plus(TExactSum Total, size_t Item) const {
    if (items_[Item].slot >= 0 && !Slot(Item).null) Total.Add(Slot(Item).variant);
    return Total;
  }
  // The value in ten-thousandths, 0 when null.
  TExactSum Scaled(size_t Item) const { return Plus(TExactSum(), Item); }
  const Variant& VarValue(size_t Item) const { return Slot(Item).variant; }

 private:
  struct TSlot {
    TField* field;
    bool floats = false;  // some aggregate adds the field's value
    bool null = false;
    Variant variant;
  };
  struct TItem {
    TDBSum* sum;
    int slot;  // in slots_, -1 for a count of every record
  };
  const TSlot& Slot(size_t Item) const { return slots_[static_cast<size_t>(items_[Item].slot)]; }

  std::vector<TItem> items_;
  std::vector<TSlot> slots_;
};

TDBSumListProducer::TSumReader& TDBSumListProducer::Reader() {
  if (reader_ == nullptr) reader_ = std::make_unique<TSumReader>(dataset_, sums_.get());
  return *reader_;
}

// ---------------------------------------------------------------------------
// TDBSum, TDBSumCollection

TDBSum::TDBSum(TCollection* Collection) : TCollectionItem(Collection) {}

void TDBSum::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TDBSum*>(Source);
  if (src == nullptr) {
    TCollectionItem::Assign(Source);
    return;
  }
  group_operation_ = src->group_operation_;
  field_name_ = src->field_name_;
  old_value_ = src->old_value_;
  sum_value_ = src->sum_value_;
  Changed(false);
}

void TDBSum::SetFieldName(const String& Value) {
  if (Value == field_name_) return;
  field_name_ = Value;
  Changed(false);
}

void TDBSum::SetGroupOperation(TGroupOperation Value) {
  if (Value == group_operation_) return;
  group_operation_ = Value;
  Changed(false);
}

TDBSumCollection::TDBSumCollection(TDBSumListProducer* Producer)
    : TCollection(CollectionItemFactory<TDBSum>), producer_(Producer) {}

TPersistent* TDBSumCollection::GetOwner() { return producer_; }

TDBSum* TDBSumCollection::GetSumByOpAndFName(TGroupOperation Op, const String& FieldName) const {
  for (int i = 0; i < Count(); ++i) {
    TDBSum* sum = Items(i);
    if (sum->GroupOperation() == Op && AnsiCompareText(sum->FieldName(), FieldName) == 0) return sum;
  }
  return nullptr;
}

void TDBSumCollection::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  TCollection::Notify(Item, Action);
  removed_alone_ = Action != cnAdded && UpdateCount() == 0;
}

void TDBSumCollection::Update(TCollectionItem* Item) {
  TCollection::Update(Item);
  const bool removed = Item == nullptr && removed_alone_;
  removed_alone_ = false;
  if (removed) producer_->SumRemoved();
  else producer_->CollectionChanged();
}

// ---------------------------------------------------------------------------
// Lifetimes of the dataset and the master

class TDBSumListProducer::TNotifier : public TComponent {
 public:
  explicit TNotifier(TDBSumListProducer* Producer) : TComponent(nullptr), producer_(Producer) {}
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) producer_->ComponentRemoved(AComponent);
  }

 private:
  TDBSumListProducer* producer_;
};

void TDBSumListProducer::Follow(TDataSet* Old, TDataSet* New) {
  if (Old != nullptr && Old != dataset_ && Old != master_) notifier_->RemoveFreeNotification(Old);
  if (New != nullptr) notifier_->FreeNotification(New);
}

namespace {

// Per dataset: the new windows that recalculations read (walking the records
// and going back), which no producer counts anew, and the recalculations
// under way.
struct TRecounts {
  Integer Reads = 0;
  int Running = 0;
};
std::map<const TDataSet*, TRecounts>& Recounts() {
  static std::map<const TDataSet*, TRecounts> recounts;
  return recounts;
}

}  // namespace

Integer TDBSumListProducer::WindowReads() const {
  auto& recounts = Recounts();
  const auto it = recounts.find(dataset_);
  return dataset_->WindowReads() - (it != recounts.end() ? it->second.Reads : 0);
}

bool TDBSumListProducer::Recounting() const {
  const auto it = Recounts().find(dataset_);
  return it != Recounts().end() && it->second.Running > 0;
}

Integer TDBSumListProducer::BeginRecount() {
  ++Recounts()[dataset_].Running;
  return dataset_->WindowReads();
}

void TDBSumListProducer::EndRecount(Integer Before) {
  TRecounts& r = Recounts()[dataset_];
  --r.Running;
  r.Reads += dataset_->WindowReads() - Before;
  window_reads_ = WindowReads();
}

void TDBSumListProducer::ComponentRemoved(TComponent* Component) {
  if (Component == dataset_) {
    Recounts().erase(dataset_);
    SetDataSet(dataset_);
  } else if (Component == master_) {
    // Its handler goes with it.
    saved_master_after_scroll_ = nullptr;
    master_ = nullptr;
    master_prop_ = nullptr;
  }
}

// ---------------------------------------------------------------------------
// TDBSumListProducer

TDBSumListProducer::TDBSumListProducer(TComponent* AOwner)
    : owner_(AOwner), sums_(std::make_unique<TDBSumCollection>(this)), notifier_(std::make_unique<TNotifier>(this)),
      active_(true) {}

TDBSumListProducer::~TDBSumListProducer() {
  // What this producer hooked goes back (a descendant's own part is gone).
  TDBSumListProducer::ReturnEvents();
  if (dataset_ != nullptr) notifier_->RemoveFreeNotification(dataset_);
  // The sums go before the notifier: nothing recalculates any more.
  active_ = false;
  sums_.reset();
}

void TDBSumListProducer::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TDBSumListProducer*>(Source);
  if (src == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  SetActive(src->active_);
  SetDataSet(src->dataset_);
  SetExternalRecalc(src->external_recalc_);
  sums_->Assign(src->sums_.get());
  sum_list_changed_ = src->sum_list_changed_;
  SetVirtualRecords(src->virtual_records_);
  on_after_recalc_all_ = src->on_after_recalc_all_;
  on_recalc_all_ = src->on_recalc_all_;
}

bool TDBSumListProducer::OwnerBlocks() const {
  return owner_ != nullptr && (owner_->IsLoading() || (owner_->IsDesigning() && !design_time_work_));
}

void TDBSumListProducer::Activate(bool Recalc) {
  active_ = true;
  if (OwnerBlocks()) return;
  SetDataSetEvents();
  if (Recalc) RecalcAtRest();
}

// A recalculation the producer starts by itself (joining a dataset, an
// aggregate added) waits while a record is being edited or inserted: its
// walk would post the edit the user has open. The records are counted once
// the dataset is back at rest (RecalcPending).
void TDBSumListProducer::RecalcAtRest() {
  if (!in_recalc_ && dataset_ != nullptr && dataset_->Active() &&
      (dataset_->State() == dsEdit || dataset_->State() == dsInsert)) {
    recalc_pending_ = true;
    return;
  }
  RecalcAll();
}

void TDBSumListProducer::Deactivate(bool Clear) {
  active_ = false;
  if (OwnerBlocks()) return;
  ReturnEvents();
  if (Clear) ClearSumValues();
}

void TDBSumListProducer::SetActive(bool Value) {
  if (Value == active_) return;
  if (Value) Activate(true);
  else Deactivate(true);
}

void TDBSumListProducer::SetDataSet(TDataSet* Value) {
  if (Value != nullptr && Value == dataset_ && Value->IsDestroying()) {
    ReturnEvents();  // forgets the fields read too
    dataset_ = nullptr;
    return;
  }
  if (Value == dataset_) return;
  reader_.reset();
  TDataSet* old = dataset_;
  if (OwnerBlocks()) {
    dataset_ = Value;
    Follow(old, Value);
    return;
  }
  const bool wasActive = active_;
  Deactivate(true);
  dataset_ = Value;
  Follow(old, Value);
  if (wasActive) Activate(true);
}

void TDBSumListProducer::Reactivate() {
  if (dataset_ != nullptr && active_) Activate(true);
}

void TDBSumListProducer::SetExternalRecalc(bool Value) {
  if (Value == external_recalc_) return;
  external_recalc_ = Value;
  RecalcAll();
}

void TDBSumListProducer::SetVirtualRecords(bool Value) {
  if (Value == virtual_records_) return;
  virtual_records_ = Value;
  if (Value) RecalcAll();
}

void TDBSumListProducer::CollectionChanged() {
  reader_.reset();
  if (owner_ != nullptr && (owner_->IsLoading() || owner_->IsDestroying())) return;
  if (sums_ != nullptr) RecalcAtRest();
}

void TDBSumListProducer::SumRemoved() {
  if (!walked_through_) {
    CollectionChanged();
    return;
  }
  reader_.reset();
  if (owner_ != nullptr && (owner_->IsLoading() || owner_->IsDestroying())) return;
  sum_list_changed_(this);
}

void TDBSumListProducer::ClearSumValues() {
  for (int i = 0; i < sums_->Count(); ++i) {
    TDBSum* sum = sums_->Items(i);
    sum->SetSumValue(Currency());
    sum->SetOldValue(Currency());
    sum->SetAvgSum(Currency());
    sum->SetAvgCount(0);
  }
  sum_list_changed_(this);
}

// ---------------------------------------------------------------------------
// Hooking
//
// Each handler taken over is kept in the producer and chained to. Several
// producers on one dataset (two grids on one dataset) form a chain through
// their kept handlers: one that lets go puts back its own kept handler where
// its handler is, in the dataset or in the producer hooked after it, so that
// the others keep hearing the dataset, in any order of unhooking.

struct TDBSumListProducer::THook {
  const TDataSetNotifyEvent& (TDataSet::*get)() const;
  void (TDataSet::*set)(const TDataSetNotifyEvent&);
  TDataSetNotifyEvent TDBSumListProducer::*saved;
  void (TDBSumListProducer::*handler)(TDataSet*);
};

namespace {

using P = TDBSumListProducer;

}  // namespace

const TDBSumListProducer::THook TDBSumListProducer::kHooks[10] = {
    {&TDataSet::AfterCancel, &TDataSet::SetAfterCancel, &P::saved_after_cancel_, &P::AfterCancel},
    {&TDataSet::AfterCancelUpdates, &TDataSet::SetAfterCancelUpdates, &P::saved_after_cancel_updates_,
     &P::AfterCancelUpdates},
    {&TDataSet::AfterClose, &TDataSet::SetAfterClose, &P::saved_after_close_, &P::AfterClose},
    {&TDataSet::AfterEdit, &TDataSet::SetAfterEdit, &P::saved_after_edit_, &P::AfterEdit},
    {&TDataSet::AfterInsert, &TDataSet::SetAfterInsert, &P::saved_after_insert_, &P::AfterInsert},
    {&TDataSet::AfterOpen, &TDataSet::SetAfterOpen, &P::saved_after_open_, &P::AfterOpen},
    {&TDataSet::AfterPost, &TDataSet::SetAfterPost, &P::saved_after_post_, &P::AfterPost},
    {&TDataSet::AfterRefresh, &TDataSet::SetAfterRefresh, &P::saved_after_refresh_, &P::AfterRefresh},
    {&TDataSet::AfterScroll, &TDataSet::SetAfterScroll, &P::saved_after_scroll_, &P::AfterScroll},
    {&TDataSet::BeforeDelete, &TDataSet::SetBeforeDelete, &P::saved_before_delete_, &P::BeforeDelete},
};

const TDBSumListProducer::THook TDBSumListProducer::kMasterHook = {
    &TDataSet::AfterScroll, &TDataSet::SetAfterScroll, &P::saved_master_after_scroll_, &P::MasterAfterScroll};

namespace {

// Gives back Self's handler of one event of DataSet (kept in Saved), wherever
// it sits in a chain of producers.
template <class E>
void UnhookEvent(TDBSumListProducer* Self, TDataSet* DataSet, const E& (TDataSet::*Get)() const,
                 void (TDataSet::*Set)(const E&), E TDBSumListProducer::*Saved) {
  const E& current = (DataSet->*Get)();
  if (current.Object() == Self) {
    (DataSet->*Set)(Self->*Saved);
    return;
  }
  // A producer hooked later chains to this one: it chains on past it.
  for (TDBSumListProducer* p = dynamic_cast<TDBSumListProducer*>(const_cast<TObject*>(current.Object()));
       p != nullptr && p != Self;) {
    E& next = p->*Saved;
    if (next.Object() == Self) {
      next = Self->*Saved;
      return;
    }
    p = dynamic_cast<TDBSumListProducer*>(const_cast<TObject*>(next.Object()));
  }
}

}  // namespace

void TDBSumListProducer::Hook(TDataSet* DataSet, const THook& H) {
  this->*H.saved = (DataSet->*H.get)();
  (DataSet->*H.set)(TDataSetNotifyEvent(this, H.handler));
}

void TDBSumListProducer::Unhook(TDataSet* DataSet, const THook& H) { UnhookEvent(this, DataSet, H.get, H.set, H.saved); }

void TDBSumListProducer::SetDataSetEvents() {
  if (dataset_ == nullptr || events_hooked_) return;
  reader_.reset();
  master_prop_ = GetPropInfo(dataset_, "MasterSource");
  master_ = GetMasterDataSource(dataset_, master_prop_);
  if (master_ == dataset_) master_ = nullptr;
  for (const THook& h : kHooks) Hook(dataset_, h);
  saved_delete_error_ = dataset_->OnDeleteError();
  dataset_->SetOnDeleteError(TDataSetErrorEvent(this, &TDBSumListProducer::DeleteError));
  if (master_ != nullptr) {
    Hook(master_, kMasterHook);
    notifier_->FreeNotification(master_);
  }
  events_hooked_ = true;
}

void TDBSumListProducer::ReturnEvents() {
  reader_.reset();
  if (!events_hooked_) return;
  if (dataset_ != nullptr) {
    for (const THook& h : kHooks) Unhook(dataset_, h);
    UnhookEvent(this, dataset_, &TDataSet::OnDeleteError, &TDataSet::SetOnDeleteError,
                &TDBSumListProducer::saved_delete_error_);
  }
  if (master_ != nullptr) {
    Unhook(master_, kMasterHook);
    if (master_ != dataset_) notifier_->RemoveFreeNotification(master_);
  }
  for (TDataSetNotifyEvent* e : {&saved_after_cancel_, &saved_after_cancel_updates_, &saved_after_close_,
                                 &saved_after_edit_, &saved_after_insert_,
                                 &saved_after_open_, &saved_after_post_, &saved_after_refresh_, &saved_after_scroll_,
                                 &saved_before_delete_,
                                 &saved_master_after_scroll_})
    *e = nullptr;
  saved_delete_error_ = nullptr;
  delete_shares_.clear();
  delete_taken_ = false;
  master_ = nullptr;
  master_prop_ = nullptr;
  events_hooked_ = false;
  editing_ = false;
  bookmarks_.clear();
}

// ---------------------------------------------------------------------------
// Recalculation

void TDBSumListProducer::RecalcAll() {
  if (OwnerBlocks() || !active_ || dataset_ == nullptr || !dataset_->Active() || !events_hooked_) return;
  recalc_pending_ = false;
  // A delete given up after this is counted by the walk.
  delete_shares_.clear();
  delete_taken_ = false;
  ClearSumValues();
  bookmark_pos_ = -1;
  on_recalc_all_(this);
  bool walk = VirtualMode();
  for (int i = 0; i < sums_->Count() && !walk; ++i) walk = sums_->Items(i)->Relevant();
  const Integer reads = BeginRecount();
  if (walk && !external_recalc_) {
    try {
      Walk();
    } catch (...) {
      FinishRecalc(reads);
      throw;
    }
  }
  FinishRecalc(reads);
}

void TDBSumListProducer::FinishRecalc(Integer WindowReadsBefore) {
  filtered_ = dataset_->Filtered();
  filter_ = dataset_->Filter();
  EndRecount(WindowReadsBefore);
  in_recalc_ = false;
  sum_list_changed_(this);
}

// A deleted record the dataset keeps in view (cached updates showing
// deleted records) counts no more: every aggregate passes it, as the delete
// took it out of them.
bool TDBSumListProducer::RecordCounted() const { return dataset_->UpdateStatus() != usDeleted; }

// Every record once, with the controls disabled (enabled again on every
// path); the dataset ends on its first record; deleted records in view are
// not counted. A record being edited or
// inserted is posted by the walk's First, with the texts pending in its
// controls, and counted by the walk alone.
void TDBSumListProducer::Walk() {
  reader_.reset();
  TSumReader& reader = Reader();
  const bool virtualMode = VirtualMode();
  TDataSet* ds = dataset_;
  ds->DisableControls();
  walked_through_ = false;
  try {
    bookmarks_.clear();
    pending_insert_ = false;
    in_recalc_ = true;
    for (ds->First(); !ds->Eof(); ds->Next()) {
      if (virtualMode) bookmarks_.push_back(ds->GetBookmark());
      if (!RecordCounted()) continue;
      reader.Read();
      for (size_t i = 0; i < reader.Count(); ++i) {
        TDBSum* sum = reader.Sum(i);
        if (reader.Null(i)) continue;
        switch (sum->GroupOperation()) {
          case goSum: sum->SetExactSum(reader.Plus(sum->ExactSum(), i)); break;
          case goAvg:
            sum->SetAvgCount(sum->AvgCount() + 1);
            sum->SetExactAvgSum(reader.Plus(sum->ExactAvgSum(), i));
            break;
          case goCount: {
            TExactSum v = sum->ExactSum();
            v += TExactSum::Of(Currency::FromRaw(kOne));
            sum->SetExactSum(v);
            break;
          }
        }
      }
    }
    ds->First();
    for (size_t i = 0; i < reader.Count(); ++i) {
      TDBSum* sum = reader.Sum(i);
      if (sum->GroupOperation() == goAvg) sum->SetExactSum(sum->ExactAvgSum().Average(sum->AvgCount()));
    }
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
  walked_through_ = true;
  on_after_recalc_all_(this);
}

// ---------------------------------------------------------------------------
// Handlers

namespace {

const TExactSum kCounted = TExactSum::Of(Currency::FromRaw(kOne));

}  // namespace

void TDBSumListProducer::AfterOpen(TDataSet* DataSet) {
  reader_.reset();
  editing_ = false;
  if (active_) RecalcAll();
  saved_after_open_(DataSet);
}

void TDBSumListProducer::AfterClose(TDataSet* DataSet) {
  reader_.reset();
  editing_ = false;
  if (active_) {
    ClearSumValues();
    sum_list_changed_(this);
    in_recalc_ = false;
  }
  bookmarks_.clear();
  saved_after_close_(DataSet);
}

void TDBSumListProducer::AfterEdit(TDataSet* DataSet) {
  if (active_) {
    editing_ = true;
    edited_bookmark_ = dataset_->GetBookmark();
    TSumReader& reader = Reader();
    reader.Read();
    // A deleted record in view was counted with nothing.
    const bool counted = RecordCounted();
    for (size_t i = 0; i < reader.Count(); ++i) {
      TDBSum* sum = reader.Sum(i);
      if (!counted) {
        sum->SetExactOldValue(TExactSum());
        sum->SetOldVarValue(Null());
      } else if (sum->GroupOperation() == goCount) {
        sum->SetExactOldValue(reader.Null(i) ? TExactSum() : kCounted);
      } else {
        sum->SetExactOldValue(reader.Scaled(i));
        sum->SetOldVarValue(reader.VarValue(i));
      }
    }
  }
  saved_after_edit_(DataSet);
}

// A new record had no value before: nothing of it is counted yet.
void TDBSumListProducer::AfterInsert(TDataSet* DataSet) {
  if (active_) {
    editing_ = true;
    edited_bookmark_.clear();
    for (int i = 0; i < sums_->Count(); ++i) {
      TDBSum* sum = sums_->Items(i);
      if (!sum->Relevant()) continue;
      sum->SetExactOldValue(TExactSum());
      sum->SetOldVarValue(Null());
    }
    if (VirtualMode()) {
      const TBookmark b = dataset_->GetBookmark();
      if (!b.empty()) bookmarks_.push_back(b);
      else pending_insert_ = true;
    }
  }
  saved_after_insert_(DataSet);
}

void TDBSumListProducer::AfterPost(TDataSet* DataSet) {
  editing_ = false;
  // Under a filter the posted record may have left the records shown, the
  // dataset then standing on another: a new record, or an edited one that
  // is no longer the current one, has the records counted anew (the
  // dataset keeps its place).
  if (active_ && !in_recalc_ && dataset_ != nullptr && dataset_->Filtered() &&
      (edited_bookmark_.empty() || DataSetCompareBookmarks(dataset_, dataset_->GetBookmark(), edited_bookmark_) != 0 ||
       !dataset_->BookmarkValid(edited_bookmark_))) {
    edited_bookmark_.clear();
    RecalcKeepingPlace();
    saved_after_post_(DataSet);
    return;
  }
  edited_bookmark_.clear();
  // A recount waiting for the dataset at rest (records read again, or an
  // edit begun before this producer counted anything) runs now, the dataset
  // at rest: the record is counted with the others, and the footers show
  // what the records hold once the post returns, not after the owner's
  // later message.
  if (active_ && !in_recalc_ && recalc_pending_ && dataset_ != nullptr && dataset_->State() == dsBrowse) {
    RecalcKeepingPlace();
    saved_after_post_(DataSet);
    return;
  }
  // Posted by a walk (its First), which counts the record itself.
  if (active_ && !in_recalc_) {
    TSumReader& reader = Reader();
    reader.Read();
    // A deleted record in view (edited still) adds nothing.
    const bool counted = RecordCounted();
    for (size_t i = 0; i < reader.Count(); ++i) {
      TDBSum* sum = reader.Sum(i);
      const bool null = !counted || reader.Null(i);
      switch (sum->GroupOperation()) {
        case goSum: {
          TExactSum v = sum->ExactSum();
          v -= sum->ExactOldValue();
          sum->SetExactSum(null ? v : reader.Plus(v, i));
          break;
        }
        case goAvg: {
          TExactSum v = sum->ExactAvgSum();
          v -= sum->ExactOldValue();
          if (null) {
            if (!VarIsNull(sum->OldVarValue())) sum->SetAvgCount(sum->AvgCount() - 1);
          } else {
            if (VarIsNull(sum->OldVarValue())) sum->SetAvgCount(sum->AvgCount() + 1);
            v = reader.Plus(v, i);
          }
          sum->SetExactAvgSum(v);
          sum->SetExactSum(v.Average(sum->AvgCount()));
          break;
        }
        case goCount: {
          TExactSum v = sum->ExactSum();
          v -= sum->ExactOldValue();
          if (!null) v += kCounted;
          sum->SetExactSum(v);
          break;
        }
      }
    }
    if (VirtualMode() && pending_insert_) InsertPendingBookmark();
    sum_list_changed_(this);
    // A window the post read (a new key places the record anew) may show
    // other records than those counted, as after a cancel.
    if (dataset_ != nullptr) RecountNewWindow();
  }
  saved_after_post_(DataSet);
}

// The posted record's bookmark goes before the first entry that the
// dataset orders after it, searched from the position found last.
void TDBSumListProducer::InsertPendingBookmark() {
  pending_insert_ = false;
  const TBookmark b = dataset_->GetBookmark();
  if (b.empty()) return;
  const int n = static_cast<int>(bookmarks_.size());
  int pos = bookmark_pos_ < 0 || bookmark_pos_ >= n ? 0 : bookmark_pos_;
  if (n > 0 && DataSetCompareBookmarks(dataset_, bookmarks_[static_cast<size_t>(pos)], b) > 0) {
    while (pos > 0 && DataSetCompareBookmarks(dataset_, bookmarks_[static_cast<size_t>(pos - 1)], b) > 0) --pos;
  } else {
    while (pos < n && DataSetCompareBookmarks(dataset_, bookmarks_[static_cast<size_t>(pos)], b) <= 0) ++pos;
  }
  bookmarks_.insert(bookmarks_.begin() + pos, b);
}

// After an edit or insert nothing was counted yet.
void TDBSumListProducer::AfterCancel(TDataSet* DataSet) {
  saved_after_cancel_(DataSet);
  pending_insert_ = false;
  editing_ = false;
  // A window read while the record was open (a refused Locate, say) is
  // counted once the dataset is back at rest.
  if (active_ && !in_recalc_ && dataset_ != nullptr) RecountNewWindow();
}

// Reverted cached updates changed records that were counted: they are
// counted anew.
void TDBSumListProducer::AfterCancelUpdates(TDataSet* DataSet) {
  saved_after_cancel_updates_(DataSet);
  if (active_ && !in_recalc_ && dataset_ != nullptr && dataset_->State() == dsBrowse) RecalcAll();
}

// A record being edited goes with the value it was counted with (the one
// its edit began with), not with the one it shows. What the delete takes is
// kept until the next delete: a delete the dataset gives up (DeleteError)
// gives it back.
void TDBSumListProducer::BeforeDelete(TDataSet* DataSet) {
  saved_before_delete_(DataSet);
  delete_shares_.clear();
  delete_taken_ = false;
  if (!active_) return;
  const bool edited = editing_ && dataset_ != nullptr && dataset_->State() == dsEdit;
  delete_edited_ = editing_;
  editing_ = false;
  // A record deleted before that stays in view was taken out then.
  const bool counted = edited || RecordCounted();
  TSumReader& reader = Reader();
  reader.Read();
  for (size_t i = 0; counted && i < reader.Count(); ++i) {
    TDBSum* sum = reader.Sum(i);
    TDeleteShare share{sum, sum->Index(), edited ? sum->ExactOldValue() : reader.Scaled(i), false};
    if (sum->GroupOperation() == goAvg) share.counted = edited ? !VarIsNull(sum->OldVarValue()) : !reader.Null(i);
    if (sum->GroupOperation() == goCount && !edited) share.value = reader.Null(i) ? TExactSum() : kCounted;
    delete_shares_.push_back(share);
  }
  delete_bookmark_.clear();
  delete_bookmark_index_ = -1;
  if (VirtualMode()) {
    delete_bookmark_ = dataset_->GetBookmark();
    delete_bookmark_index_ = FindBookmarkIndex(delete_bookmark_);
  }
  TakeDeleteShares(-1);
  delete_taken_ = true;
  sum_list_changed_(this);
}

// Sign -1 takes the deleted record out of the aggregates, +1 puts it back.
void TDBSumListProducer::TakeDeleteShares(int Sign) {
  for (const TDeleteShare& share : delete_shares_) {
    // An aggregate that left the collection meanwhile is passed.
    if (share.index >= sums_->Count() || sums_->Items(share.index) != share.sum) continue;
    TDBSum* sum = share.sum;
    auto add = [Sign, &share](TExactSum v) {
      if (Sign < 0) v -= share.value;
      else v += share.value;
      return v;
    };
    if (sum->GroupOperation() == goAvg) {
      const TExactSum v = add(sum->ExactAvgSum());
      sum->SetExactAvgSum(v);
      if (share.counted) sum->SetAvgCount(sum->AvgCount() + Sign);
      sum->SetExactSum(v.Average(sum->AvgCount()));
    } else {
      sum->SetExactSum(add(sum->ExactSum()));
    }
  }
  if (delete_bookmark_index_ < 0) return;
  if (Sign < 0 && delete_bookmark_index_ < static_cast<int>(bookmarks_.size()))
    bookmarks_.erase(bookmarks_.begin() + delete_bookmark_index_);
  else if (Sign > 0 && delete_bookmark_index_ <= static_cast<int>(bookmarks_.size()))
    bookmarks_.insert(bookmarks_.begin() + delete_bookmark_index_, delete_bookmark_);
}

// The dataset gave the delete up (its error, unless the handlers retry):
// the record is counted again, and an edit it was in goes on.
void TDBSumListProducer::DeleteError(TDataSet* DataSet, EDatabaseError* E, TDataAction& Action) {
  saved_delete_error_(DataSet, E, Action);
  if (Action == daRetry || !delete_taken_) return;
  delete_taken_ = false;
  if (!active_) return;
  TakeDeleteShares(1);
  delete_shares_.clear();
  if (dataset_ != nullptr && dataset_->State() == dsEdit) editing_ = delete_edited_;
  sum_list_changed_(this);
}

// A refresh read records again: what they hold now is counted once the
// dataset is at rest (a refresh runs inside a post, and inside the applying
// of cached updates, where records are not to be walked). A refresh inside
// a post is the post's to count.
void TDBSumListProducer::AfterRefresh(TDataSet* DataSet) {
  saved_after_refresh_(DataSet);
  if (!active_ || in_recalc_ || dataset_ == nullptr || dataset_->State() != dsBrowse) return;
  recalc_pending_ = true;
  RecalcLater();
}

void TDBSumListProducer::RecalcKeepingPlace() {
  const TBookmark here = dataset_->GetBookmark();
  RecalcAll();
  if (here.empty()) return;
  // Going back may read a window anew: what was just counted.
  const Integer reads = BeginRecount();
  in_recalc_ = true;
  try {
    if (dataset_->BookmarkValid(here)) dataset_->GotoBookmark(here);
  } catch (...) {
    in_recalc_ = false;
    EndRecount(reads);
    throw;
  }
  in_recalc_ = false;
  EndRecount(reads);
}

bool TDBSumListProducer::FilterChanged() const {
  return dataset_ != nullptr &&
         ((dataset_->Filtered() && dataset_->Filter() != filter_) || dataset_->Filtered() != filtered_);
}

// A dataset holding a window of its rows that read a new window may show
// other records than those counted: they are counted anew at rest, as after
// a refresh. The windows that recalculations read (this producer's or
// another's on the same dataset) show what they counted.
void TDBSumListProducer::AfterScroll(TDataSet* DataSet) {
  saved_after_scroll_(DataSet);
  if (!active_ || in_recalc_ || dataset_ == nullptr) return;
  if (FilterChanged()) {
    RecalcAll();
  } else {
    RecountNewWindow();
  }
}

void TDBSumListProducer::RecountNewWindow() {
  if ((recalc_pending_ || (!Recounting() && WindowReads() != window_reads_)) && dataset_->State() == dsBrowse) {
    recalc_pending_ = true;
    RecalcLater();
  }
}

void TDBSumListProducer::MasterAfterScroll(TDataSet* DataSet) {
  saved_master_after_scroll_(DataSet);
  if (active_ && !in_recalc_) RecalcAll();
}

// ---------------------------------------------------------------------------
// Virtual records

bool TDBSumListProducer::VirtualMode() const {
  return virtual_records_ && active_ && dataset_ != nullptr && !dataset_->IsSequenced();
}

int TDBSumListProducer::GetRecNo() {
  if (VirtualMode()) return FindBookmarkIndex(dataset_->GetBookmark()) + 1;
  return dataset_->RecNo();
}

void TDBSumListProducer::SetRecNo(int RecNo) {
  if (!VirtualMode()) {
    dataset_->SetRecNo(RecNo);
    return;
  }
  if (RecNo < 1 || RecNo > static_cast<int>(bookmarks_.size()))
    throw EListError("List index out of bounds (%d)", {RecNo - 1});
  dataset_->SetBookmark(bookmarks_[static_cast<size_t>(RecNo - 1)]);
}

int TDBSumListProducer::GetRecordCount() {
  if (VirtualMode()) return static_cast<int>(bookmarks_.size());
  return dataset_ != nullptr ? dataset_->RecordCount() : 0;
}

bool TDBSumListProducer::IsSequenced() {
  if (dataset_ == nullptr) return false;
  if (dataset_->IsSequenced()) return true;
  if (!virtual_records_ || !active_) return false;
  if (!bookmarks_.empty()) return true;
  return dataset_->Bof() && dataset_->Eof();
}

// Steps from the position found last towards the bookmark; a bookmark that
// lies between two entries (or beyond either end) is not in the list.
int TDBSumListProducer::FindBookmarkIndex(const TBookmark& Bookmark) {
  const int n = static_cast<int>(bookmarks_.size());
  if (n == 0 || Bookmark.empty()) return -1;
  if (bookmark_pos_ < 0 || bookmark_pos_ >= n) bookmark_pos_ = 0;
  int direction = 0;
  for (;;) {
    const int c = DataSetCompareBookmarks(dataset_, bookmarks_[static_cast<size_t>(bookmark_pos_)], Bookmark);
    if (c == 0) return bookmark_pos_;
    const int step = c > 0 ? -1 : 1;
    if (direction != 0 && step != direction) return -1;
    direction = step;
    bookmark_pos_ += step;
    if (bookmark_pos_ < 0 || bookmark_pos_ >= n) return -1;
  }
}

// ---------------------------------------------------------------------------
// The unit: the aggregates are streamed with their owner.

namespace {

void InitDBSumLst() {
  RegisterClass<TDBSum, TCollectionItem>("TDBSum")
      .Prop("FieldName", &TDBSum::FieldName, &TDBSum::SetFieldName)
      .Prop("GroupOperation", &TDBSum::GroupOperation, &TDBSum::SetGroupOperation);
  RegisterClass<TDBSumCollection, TCollection>("TDBSumCollection");
}

constexpr const TUnit* kUses[] = {&unit_ToolCtrlsEh};

}  // namespace

constinit const TUnit unit_DBSumLst("DBSumLst", kUses, InitDBSumLst, nullptr);
