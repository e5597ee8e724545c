// The master/detail link: the detail follows its master's moves at once or,
// with dcWaitEndMasterScroll, once the master has stood still for the
// master-scroll delay.
#include <algorithm>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"

using fibdataset_internal::IsEmptySQL;

// ===========================================================================
// TFIBDataLink

void TFIBDataLink::ActiveChanged() {
  // With no dataset behind the link there is nothing to notify; an active link makes the detail
  // follow (at once or after the delay), an inactive one lets MasterDisabled decide whether the
  // detail closes.
  if (data_set_ == nullptr) return;
  if (Active()) data_set_->MasterChanged();
  else data_set_->MasterDisabled();
}

// A non-null Field means one field changed, which is ignored; only whole-record changes on an open
// detail count, and only when SetParamsFromMaster reports that the parameters changed.
void TFIBDataLink::RecordChanged(TField* Field) {
  if (Field != nullptr || data_set_ == nullptr || !data_set_->Active()) return;
  if (data_set_->SetParamsFromMaster()) data_set_->MasterChanged();
}

// ===========================================================================
// Detail conditions and the delay timer

TDetailConditions TFIBCustomDataSet::DetailConditions() const {
  // The reported flag follows the timer, not the stored set: with the condition set but a delay of
  // 0 the timer exists with interval 0, so the flag reads as excluded.
  TDetailConditions result = detail_conditions_;
  if (master_scroll_timer_ && master_scroll_timer_->Interval() > 0) result.Include(dcWaitEndMasterScroll);
  else result.Exclude(dcWaitEndMasterScroll);
  return result;
}

void TFIBCustomDataSet::SetDetailConditions(TDetailConditions Value) {
  detail_conditions_ = Value;
  // Dropping the condition destroys the timer, so MasterChanged and RefreshDetail find no timer
  // and refresh at once.
  if (!Value.Contains(dcWaitEndMasterScroll)) {
    master_scroll_timer_.reset();
    return;
  }
  if (!master_scroll_timer_) {
    // Created disabled; MasterChanged is what enables it, and DoMasterScrollTimer is its handler.
    master_scroll_timer_ = std::make_unique<TFIBTimer>(nullptr);
    master_scroll_timer_->SetInterval(0);
    master_scroll_timer_->SetEnabled(false);
    master_scroll_timer_->SetOnTimer({this, &TFIBCustomDataSet::DoMasterScrollTimer});
  }
  // Negative delays become 0, and an interval of 0 makes MasterChanged refresh at once.
  master_scroll_timer_->SetInterval(static_cast<Cardinal>(std::max(master_scroll_delay_, 0)));
}

void TFIBCustomDataSet::SetMasterScrollDelay(Integer Value) {
  master_scroll_delay_ = Value;
  // Without a timer the value only waits in master_scroll_delay_ until SetDetailConditions creates
  // one.
  if (master_scroll_timer_) master_scroll_timer_->SetInterval(static_cast<Cardinal>(std::max(Value, 0)));
}

// ===========================================================================
// Following the master

void TFIBCustomDataSet::MasterChanged() {
  // While this counter is above zero, master moves are ignored and nothing is queued for later.
  if (master_refresh_disabled_ > 0) return;
  TDataSource* source = DataSource();
  auto* master = source != nullptr ? dynamic_cast<TFIBCustomDataSet*>(source->DataSet()) : nullptr;
  const bool masterWaiting = master != nullptr && master->WaitingEndMasterScroll();
  // When the master is itself waiting out its own scroll delay, this detail does not start its own
  // timer but refreshes at once.
  if (master_scroll_timer_ && master_scroll_timer_->Interval() > 0 && !masterWaiting) {
    const Cardinal interval = master_scroll_timer_->Interval();
    // Disabling, setting the interval again and enabling restarts the countdown, so each master
    // move pushes the refresh back by the full delay; with a delay of 300, moves every 100 keep it
    // waiting until 300 after the last move.
    master_scroll_timer_->SetEnabled(false);
    master_scroll_timer_->SetInterval(interval);
    master_scroll_timer_->SetEnabled(true);
    return;
  }
  fibdataset_internal::WithValue(delayed_refresh_, true, [&] { RefreshDetail(); });
}

void TFIBCustomDataSet::DoMasterScrollTimer(TObject* /*Sender*/) {
  fibdataset_internal::WithValue(delayed_refresh_, true, [&] { RefreshDetail(); });
}

void TFIBCustomDataSet::RunPendingMasterRefresh() {
  TDataSource* source = DataSource();
  // SetDataSource refuses circular links: the chain of masters ends.
  if (auto* master = source != nullptr ? dynamic_cast<TFIBCustomDataSet*>(source->DataSet()) : nullptr)
    master->RunPendingMasterRefresh();
  // Masters are handled first, up the chain, so a detail reopens after its master's pending
  // refresh; an enabled timer is what marks this dataset's refresh as pending.
  if (master_scroll_timer_ && master_scroll_timer_->Enabled()) DoMasterScrollTimer(this);
}

void TFIBCustomDataSet::RefreshDetail() {
  // A pending delayed refresh is cancelled because this one replaces it.
  if (master_scroll_timer_) master_scroll_timer_->SetEnabled(false);
  DisableControls();
  try {
    // A closed detail reopens only with dcForceOpen, and an empty select text never reopens.
    if (!IsEmptySQL(select_query_) && (Active() || detail_conditions_.Contains(dcForceOpen))) Reopen(false);
  } catch (...) {
    // Controls are enabled again before rethrowing, so each DisableControls still gets its
    // EnableControls.
    EnableControls();
    throw;
  }
  EnableControls();
  // The change event is sent even when nothing was reopened.
  DataEvent(deDataSetChange, 0);
}

void TFIBCustomDataSet::MasterDisabled() {
  if (master_scroll_timer_) master_scroll_timer_->SetEnabled(false);
  // dcIgnoreMasterClose keeps the detail open when its master link goes inactive.
  if (!detail_conditions_.Contains(dcIgnoreMasterClose) && Active()) Close();
}
