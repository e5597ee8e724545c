// TFIBCustomDataSet: construction, owned objects, properties, the link to
// database and transactions, guards and the dataset's own operations.
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/DBParsers.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

#include "dataaccess/core/FIBSQLMonitor.h"
#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/VariantRtn.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"
#include "dataaccess/datasets/pFIBDataInfo.h"
#include "platform/db/DBConsts.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/FormStream.h"

// Process-wide defaults. The constructor copies these three into a new dataset only when its owner
// sits on a designer surface and is not loading. A change here reaches datasets created
// afterwards, not the ones that already hold their copies.
TpFIBDsOptions DefaultDataSetOptions = kDefaultDataSetOptions;
TpPrepareOptions DefaultPrepareOptions = kDefaultPrepareOptions;
TDetailConditions DefaultDetailConditions;

namespace fibdataset_internal {

// Switches the screen cursor only when a non-default cursor is asked for, a screen exists and it
// shows a different cursor. Otherwise active_ is not set here and the destructor restores nothing.
// An inner guard asking for the cursor already shown does nothing, so the outer guard alone puts
// the saved one back.
TScreenCursorGuard::TScreenCursorGuard(TCursor Cursor) {
  if (Cursor == crDefault || Screen == nullptr || Screen->Cursor() == Cursor) return;
  saved_ = Screen->Cursor();
  Screen->SetCursor(Cursor);
  active_ = true;
}

// Screen is tested again because it may be gone by the time the guard ends.
TScreenCursorGuard::~TScreenCursorGuard() {
  if (active_ && Screen != nullptr) Screen->SetCursor(saved_);
}

// The client error carries code -1 and the update-error text followed directly by the not-exist
// text.
void RaiseRecordRowGone() { throw EFIBClientError(-1, nullptr, String(kRecordUpdateError) + kRecordNotExist); }

// Gives a row count only where it means rows written: UPDATE, DELETE, and an executed procedure
// whose kind is update or delete. Any other statement gives -1, meaning "no count". For example an
// INSERT gives -1, so the checks below never raise for it.
Integer RowsWritten(TFIBQuery* Query) {
  switch (Query->SQLType()) {
    case SQLUpdate:
    case SQLDelete:
      return Query->RowsAffected();
    case SQLExecProcedure:
      // UPDATE OR INSERT counts the row it wrote either way.
      if (Query->SQLKind() == skUpdate || Query->SQLKind() == skDelete) return Query->RowsAffected();
      return -1;
    default:
      return -1;
  }
}

// Raises only on an explicit 0. A statement without a count (-1) passes.
void CheckRecordRowFound(TFIBQuery* Query) {
  if (RowsWritten(Query) == 0) RaiseRecordRowGone();
}

// Gathers the results of several statements run for one record. Statements without a count leave
// both flags alone. writes_ turns true once any counted statement ran, and found_ once any of them
// reported a row. For example an update reporting 0 and then a procedure reporting 1 leave found_
// true.
void TObjectRowCheck::Ran(TFIBQuery* Object) {
  const Integer rows = RowsWritten(Object);
  if (rows < 0) return;
  writes_ = true;
  if (rows != 0) found_ = true;
}

// Raises the same row-gone error as CheckRecordRowFound, here on the verdict of RowFound.
void TObjectRowCheck::Check() const {
  if (!RowFound()) RaiseRecordRowGone();
}

}  // namespace fibdataset_internal

namespace {

// The transaction reads what others committed after it began (read
// committed), as the server reports its isolation.
bool ReadsLaterCommits(TFIBTransaction* Transaction) {
  // Without a main database the answer is false, so the caller treats the transaction as a
  // snapshot that does not see later commits.
  TFIBDatabase* db = Transaction->MainDatabase();
  if (db == nullptr) return false;
  IIBClientLibrary* lib = db->GetClientLibrary();
  const char item = isc_info_tra_isolation;
  // Zero-filled, so a reply shorter than expected fails the comparison below instead of reading
  // stale bytes.
  char answer[16] = {};
  Transaction->CheckCall(
      lib->isc_transaction_info(StatusVector(), Transaction->HandlePtr(), 1, &item, sizeof answer, answer), true);
  // True only when the reply starts with the isolation item asked for and its isolation byte is
  // the read-committed value.
  return answer[0] == isc_info_tra_isolation && answer[3] == isc_info_tra_read_committed;
}

}  // namespace

using fibdataset_internal::IsEmptySQL;
using fibdataset_internal::TScreenCursorGuard;
using fibdataset_internal::WithValue;

// ===========================================================================
// TFIBDataLink

TFIBDataLink::~TFIBDataLink() {
  // While the dataset still owns this link through data_link_, the pointer is released without
  // deleting. This keeps the dataset's unique_ptr from deleting the link a second time when the
  // dataset goes.
  if (data_set_ != nullptr && data_set_->data_link_.get() == this) data_set_->data_link_.release();
}

TDataSet* TFIBDataLink::GetDetailDataSet() { return data_set_; }

// ===========================================================================
// Construction

TFIBCustomDataSet::TFIBCustomDataSet(TComponent* AOwner) : TWideDataSet(AOwner) {
  // One counter for the whole process. Each dataset gets a distinct serial counting from 1, even
  // when datasets are built on several threads.
  static std::atomic<uint64_t> made{0};
  serial_ = ++made;
  base_ = std::make_unique<TFIBBase>(this);
  cs_monitor_support_ = std::make_unique<TCSMonitorSupport>(this);
  blob_streams_ = std::make_unique<TList>();
  blob_streams_mru_ = std::make_unique<TList>();
  data_link_ = std::make_unique<TFIBDataLink>(this);
  // The internal queries must exist before SetOptions and SetDatabase run below, since both walk
  // these slots. current_select_ starts on the main select query.
  delete_query_ = CreateInternalQuery("DeleteQuery");
  insert_query_ = CreateInternalQuery("InsertQuery");
  refresh_query_ = CreateInternalQuery("RefreshQuery");
  update_query_ = CreateInternalQuery("UpdateQuery");
  select_query_ = CreateInternalQuery("SelectQuery");
  current_select_ = select_query_;
  // An 8-byte bookmark. BookmarkValid reads the physical record number from its first
  // sizeof(Integer) bytes.
  SetBookmarkSize(8);
  // The connection object reports database and transaction events through these six handlers,
  // which forward them to the dataset's own events.
  base_->SetOnDatabaseDisconnecting({this, &TFIBCustomDataSet::LinkDatabaseDisconnecting});
  base_->SetOnDatabaseDisconnected({this, &TFIBCustomDataSet::LinkDatabaseDisconnected});
  base_->SetOnDatabaseFree({this, &TFIBCustomDataSet::LinkDatabaseFree});
  base_->SetOnTransactionEnding({this, &TFIBCustomDataSet::LinkTransactionEnding});
  base_->SetOnTransactionEnded({this, &TFIBCustomDataSet::LinkTransactionEnded});
  base_->SetOnTransactionFree({this, &TFIBCustomDataSet::LinkTransactionFree});
  // On a designer surface the process-wide defaults apply.
  const bool designed = AOwner != nullptr && AOwner->IsDesigning() && !AOwner->IsLoading();
  if (designed) {
    options_ = DefaultDataSetOptions;
    detail_conditions_ = DefaultDetailConditions;
    prepare_options_ = DefaultPrepareOptions;
  }
  // Runs in every case to push options_ onto the queries just created. Each query then gets the
  // start-transaction and no-force-is-null bits matching the dataset.
  SetOptions(options_);
  descr_list_ = std::make_unique<TFIBFieldDescrList>();
  sqls_ = std::make_unique<TSQLs>(this);
  // The global default database is set first. An owner that is a database or transaction is
  // applied afterwards and so takes precedence.
  if (designed && GlobalDefaultDatabase() != nullptr) SetDatabase(GlobalDefaultDatabase());
  if (auto* db = dynamic_cast<TFIBDatabase*>(AOwner)) SetDatabase(db);
  else if (auto* tr = dynamic_cast<TFIBTransaction*>(AOwner)) SetTransaction(tr);
  auto_update_options_ = std::make_unique<TAutoUpdateOptions>(this);
  open_names_ = std::make_unique<TStringList>();
  open_names_->SetSorted(true);
  cache_model_options_ = std::make_unique<TCacheModelOptions>(this);
  sorted_list_ = std::make_unique<TSortedList>();
}

// The cache goes first. The loop removes nothing itself: it ends only because each deleted stream
// leaves blob_streams_, and it deletes them from the last one back.
TFIBCustomDataSet::~TFIBCustomDataSet() {
  cache_.reset();
  while (blob_streams_->Count() > 0) delete static_cast<TFIBBlobStream*>(blob_streams_->Last());
}

// Runs before the base class tears down. The transactions may outlive the dataset, so its handlers
// must leave them while Transaction() and UpdateTransaction() can still name them.
void TFIBCustomDataSet::BeforeDestruction() {
  // The handlers leave the transactions while the statements still name
  // them (an owner's destruction included: the transactions may live on).
  HookReadTransaction(Transaction(), false);
  if (update_query_ != nullptr) HookUpdateTransaction(UpdateTransaction(), false);
  TWideDataSet::BeforeDestruction();
}

// On a removal, a removed field drops every cached field look-up. Any internal or limited query
// slot that names the removed component is cleared, so no later call reaches a freed query.
// current_select_ then falls back to select_query_, which may itself have just become nullptr.
void TFIBCustomDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TWideDataSet::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (dynamic_cast<TField*>(AComponent) != nullptr) ForgetFieldLookups();
  for (TFIBQuery** q : {&delete_query_, &insert_query_, &refresh_query_, &update_query_, &select_query_})
    if (*q == AComponent) *q = nullptr;
  for (TFIBQuery** q : LimitedQuerySlots())
    if (*q == AComponent) *q = nullptr;
  if (current_select_ == AComponent) current_select_ = select_query_;
}

// Monitor settings are copied only at creation; later changes reach the queries through
// CSMonitorSupportChanged. Each query reports SQL edits to SQLChanging, which drops prepared state
// and field definitions.
TFIBQuery* TFIBCustomDataSet::CreateInternalQuery(const String& Name) {
  auto* q = new TFIBQuery(this);
  q->CSMonitorSupport()->SetEnabled(cs_monitor_support_->Enabled());
  q->CSMonitorSupport()->SetIncludeDatasetDescription(cs_monitor_support_->IncludeDatasetDescription());
  q->SetOnSQLChanging({this, &TFIBCustomDataSet::SQLChanging});
  // The dataset fetches its rows itself.
  q->SetGoToFirstRecordOnExecute(false);
  q->SetParamCheck(true);
  q->SetName(Name);
  return q;
}

// ===========================================================================
// Properties

TStrings* TFIBCustomDataSet::SelectSQL() const { return select_query_->SQL(); }
TStrings* TFIBCustomDataSet::UpdateSQL() const { return update_query_->SQL(); }
TStrings* TFIBCustomDataSet::DeleteSQL() const { return delete_query_->SQL(); }
TStrings* TFIBCustomDataSet::InsertSQL() const { return insert_query_->SQL(); }
TStrings* TFIBCustomDataSet::RefreshSQL() const { return refresh_query_->SQL(); }

// At design time a change of the select text closes the dataset silently. At run time it raises
// while a cursor is open.
void TFIBCustomDataSet::SetSelectSQL(TStrings* Value) {
  if (IsDesigning()) Close();
  else CheckDatasetClosed(" change SelectSQL ");
  select_query_->SetSQL(Value);
}
void TFIBCustomDataSet::SetUpdateSQL(TStrings* Value) { update_query_->SetSQL(Value); }
void TFIBCustomDataSet::SetDeleteSQL(TStrings* Value) { delete_query_->SetSQL(Value); }
void TFIBCustomDataSet::SetInsertSQL(TStrings* Value) { insert_query_->SetSQL(Value); }
void TFIBCustomDataSet::SetRefreshSQL(TStrings* Value) { refresh_query_->SetSQL(Value); }

TConditions* TFIBCustomDataSet::Conditions() const { return select_query_->Conditions(); }
TFIBXSQLDA* TFIBCustomDataSet::Params() const { return select_query_->Params(); }

// Switching off while active first cancels the pending cached changes, so they are discarded
// rather than applied. Switching on is refused under the limited-buffer cache model, but not while
// the component is being read from a stream.
void TFIBCustomDataSet::SetCachedUpdates(bool Value) {
  if (Value == cached_updates_) return;
  if (!Value && Active()) CancelUpdates();
  if (Value && !ComponentState().Contains(csReading)) {
    if (MonitoringActive())
      if (TFIBSQLMonitorHook* hook = GetMonitorHook(); hook != nullptr && hook->KindMonitored(mdkExecute))
        hook->WriteSQLData(CmpFullName(this) + ": change CachedUpdates mode ", mdkExecute);
    if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize)
      RaiseClientError(fceLimitedCacheNotUsable, {CmpFullName(this)});
  }
  cached_updates_ = Value;
  // With cached updates the select cursor survives a transaction end, since the cached rows must
  // stay readable until applied.
  select_query_->SetCloseOnTransactionEnd(!Value);
  if (cache_) cache_->SetLogOldVersions(Value);
  // An edit begun before keeps its record's version from before the edit
  // (the cache still holds it until the post) as the logged one, which the
  // apply finds the row by and a cancel brings back.
  if (Value && cache_ && State() == dsEdit)
    if (TRecordBuffer active = GetActiveRecordBuffer()) SaveOldRecord(active);
}

// Only while closed, because the record cache layout depends on this setting.
void TFIBCustomDataSet::SetUniDirectional(bool Value) {
  CheckDatasetClosed(" change Unidirectional property ");
  TDataSet::SetUniDirectional(Value);
}

// The set of visible statuses changed, so earlier visibility verdicts are dropped and an open
// dataset returns to its first visible record.
void TFIBCustomDataSet::SetUpdateRecordTypes(TFIBUpdateRecordTypes Value) {
  update_record_types_ = Value;
  ResetVisibleRecords();
  if (Active()) First();
}

// The owned object is kept and only its two settings are copied. A nullptr or the owned object
// itself is ignored.
void TFIBCustomDataSet::SetCSMonitorSupport(TCSMonitorSupport* Value) {
  if (Value == nullptr || Value == cs_monitor_support_.get()) return;
  cs_monitor_support_->SetEnabled(Value->Enabled());
  cs_monitor_support_->SetIncludeDatasetDescription(Value->IncludeDatasetDescription());
}

// Pushes both settings onto every internal and limited query; empty slots are skipped.
void TFIBCustomDataSet::CSMonitorSupportChanged() {
  auto apply = [&](TFIBQuery* Query) {
    if (Query == nullptr) return;
    Query->CSMonitorSupport()->SetEnabled(cs_monitor_support_->Enabled());
    Query->CSMonitorSupport()->SetIncludeDatasetDescription(cs_monitor_support_->IncludeDatasetDescription());
  };
  for (TFIBQuery* q : {delete_query_, insert_query_, refresh_query_, update_query_, select_query_}) apply(q);
  for (TFIBQuery** q : LimitedQuerySlots()) apply(*q);
}

// Maps two dataset options onto the select, update, delete and insert queries; the refresh query
// is left alone. For example, Value holding poStartTransaction adds qoStartTransaction to each of
// the four, and leaving it out removes it.
void TFIBCustomDataSet::SetOptions(TpFIBDsOptions Value) {
  options_ = Value;
  for (TFIBQuery* q : {select_query_, update_query_, delete_query_, insert_query_}) {
    if (q == nullptr) continue;
    TpFIBQueryOptions o = q->Options();
    if (Value.Contains(poStartTransaction)) o.Include(qoStartTransaction);
    else o.Exclude(qoStartTransaction);
    if (Value.Contains(poNoForceIsNull)) o.Include(qoNoForceIsNull);
    else o.Exclude(qoNoForceIsNull);
    q->SetOptions(o);
  }
}

// The symmetric difference of old and new, intersected with the three type options, tells whether
// a field-type option changed. For example old {psUseBooleanField} and new {} differ in
// psUseBooleanField: the dataset must be closed, and prepared field definitions are cleared so the
// next open rebuilds them. Other options change freely.
void TFIBCustomDataSet::SetPrepareOptions(TpPrepareOptions Value) {
  static constexpr TpPrepareOptions kTypeOptions{psUseBooleanField, psSQLINT64ToBCD, psUseLargeIntField};
  if (!ComponentState().Contains(csReading) && !(((Value - prepare_options_) + (prepare_options_ - Value)) * kTypeOptions).Empty()) {
    CheckDatasetClosed("change psUseBooleanField or psSQLINT64ToBCD or psUseLargeIntField\r\n");
    if (prepared_) {
      FieldDefs()->Clear();
      FieldDefs()->SetUpdated(false);
    }
  }
  prepare_options_ = Value;
}

// An unassigned handler removes the fetch callback. Otherwise the callback passes the query
// captured here as the handler's first argument.
void TFIBCustomDataSet::SetBeforeFetchRecord(const TOnFetchRecord& V) {
  before_fetch_record_ = V;
  if (!V.Assigned()) {
    select_query_->SetFetchCallback(nullptr);
    return;
  }
  TFIBQuery* q = select_query_;
  select_query_->SetFetchCallback([this, q](Integer RecordNumber, bool& Stop) {
    before_fetch_record_(q, RecordNumber, Stop);
  });
}

TDataSource* TFIBCustomDataSet::DataSource() const { return data_link_ ? data_link_->DataSource() : nullptr; }

// A source that leads back to this dataset raises before the link changes.
void TFIBCustomDataSet::SetDataSource(TDataSource* Value) {
  if (Value != nullptr && IsLinkedTo(Value)) RaiseClientError(fceCircularReference, {CmpFullName(this)});
  data_link_->SetDataSource(Value);
}

// While a cursor is open the value fixed for that cursor applies. Otherwise the database's current
// setting is used, and false without a database.
bool TFIBCustomDataSet::NeedUnicodeConvert() const {
  return cursor_open_ ? need_unicode_convert_ : Database() != nullptr && Database()->NeedUnicodeConvert();
}

// ===========================================================================
// Database and transactions

TFIBDatabase* TFIBCustomDataSet::Database() const { return base_->Database(); }
TFIBTransaction* TFIBCustomDataSet::Transaction() const { return base_->Transaction(); }
TFIBTransaction* TFIBCustomDataSet::UpdateTransaction() const { return update_query_->Transaction(); }

// The update transaction is written to a form only when it differs from the read transaction. The
// delete query stands for all three modifying queries, since SetUpdateTransaction moves them
// together.
bool TFIBCustomDataSet::IsUpdateTransactionStored() const {
  return delete_query_->Transaction() != Transaction();
}

namespace {

// The four handlers a dataset keeps on one of its transactions.
struct TTransactionHandlers {
  TNotifyEvent BeforeStart, AfterStart;
  TEndTrEvent BeforeEnd, AfterEnd;
};

// A null transaction is ignored. Removal must be given the same object-and-method pairs that were
// added, or the handlers stay attached.
void Hook(TFIBTransaction* Transaction, const TTransactionHandlers& H, bool Add) {
  if (Transaction == nullptr) return;
  if (Add) {
    Transaction->AddTransactionEvent(tekBeforeStart, H.BeforeStart);
    Transaction->AddTransactionEvent(tekAfterStart, H.AfterStart);
    Transaction->AddEndTransactionEvent(tekBeforeEnd, H.BeforeEnd);
    Transaction->AddEndTransactionEvent(tekAfterEnd, H.AfterEnd);
  } else {
    Transaction->RemoveTransactionEvent(tekBeforeStart, H.BeforeStart);
    Transaction->RemoveTransactionEvent(tekAfterStart, H.AfterStart);
    Transaction->RemoveEndTransactionEvent(tekBeforeEnd, H.BeforeEnd);
    Transaction->RemoveEndTransactionEvent(tekAfterEnd, H.AfterEnd);
  }
}

}  // namespace

void TFIBCustomDataSet::HookReadTransaction(TFIBTransaction* Transaction, bool Add) {
  Hook(Transaction,
       {{this, &TFIBCustomDataSet::ReadTrBeforeStart},
        {this, &TFIBCustomDataSet::ReadTrAfterStart},
        {this, &TFIBCustomDataSet::ReadTrBeforeEnd},
        {this, &TFIBCustomDataSet::ReadTrAfterEnd}},
       Add);
}

void TFIBCustomDataSet::HookUpdateTransaction(TFIBTransaction* Transaction, bool Add) {
  Hook(Transaction,
       {{this, &TFIBCustomDataSet::UpdateTrBeforeStart},
        {this, &TFIBCustomDataSet::UpdateTrAfterStart},
        {this, &TFIBCustomDataSet::UpdateTrBeforeEnd},
        {this, &TFIBCustomDataSet::UpdateTrAfterEnd}},
       Add);
}

// The old transactions are taken before anything changes, because setting the database on the
// queries and the link may switch them to the database's default transaction.
void TFIBCustomDataSet::SetDatabase(TFIBDatabase* Value) {
  CheckDatasetClosed(" change database ");
  TFIBTransaction* oldRead = Transaction();
  TFIBTransaction* oldUpdate = UpdateTransaction();
  for (TFIBQuery* q : {delete_query_, insert_query_, refresh_query_, update_query_, select_query_})
    q->SetDatabase(Value);
  if (base_->Database() != Value) base_->SetDatabase(Value);
  // The link and the statements may have taken the database's default
  // transaction: the handlers follow them.
  if (Transaction() != oldRead) {
    HookReadTransaction(oldRead, false);
    HookReadTransaction(Transaction(), true);
  }
  if (UpdateTransaction() != oldUpdate) {
    HookUpdateTransaction(oldUpdate, false);
    HookUpdateTransaction(UpdateTransaction(), true);
  }
  // A database's default update transaction is adopted only when the dataset has none or shares
  // the read transaction, and never while either side is loading.
  if (Value != nullptr && Value->DefaultUpdateTransaction() != nullptr &&
      (UpdateTransaction() == nullptr || UpdateTransaction() == Transaction()) && !IsLoading() &&
      !Value->IsLoading())
    SetUpdateTransaction(Value->DefaultUpdateTransaction());
}

// Returns early only when both the link and the select query already use Value. Any real change
// forgets the cached facts about the old read transaction's snapshot.
void TFIBCustomDataSet::SetTransaction(TFIBTransaction* Value) {
  CheckDatasetClosed(" change transaction ");
  TFIBTransaction* old = Transaction();
  if (Value == old && select_query_->Transaction() == Value) return;
  own_write_unseen_ = false;
  read_sees_later_commits_ = -1;
  TFIBTransaction* oldUpdate = UpdateTransaction();
  // An update transaction that was the read one moves along with it, with all four modifying
  // queries. A separate one stays, and only a refresh query set to use the read transaction
  // follows Value.
  const bool updateFollows = oldUpdate == old;
  base_->SetTransaction(Value);
  HookReadTransaction(old, false);
  HookUpdateTransaction(oldUpdate, false);
  select_query_->SetTransaction(Value);
  HookReadTransaction(Value, true);
  if (updateFollows) {
    for (TFIBQuery* q : {refresh_query_, delete_query_, insert_query_, update_query_}) q->SetTransaction(Value);
    HookUpdateTransaction(Value, true);
    if (Value != oldUpdate) NoteUpdateTransactionReplaced(oldUpdate, Value);
  } else {
    if (refresh_transaction_kind_ == tkReadTransaction) refresh_query_->SetTransaction(Value);
    HookUpdateTransaction(oldUpdate, true);
  }
  // A snapshot already running may have begun before the dataset committed
  // a write of its own.
  if (own_write_committed_ && Value != nullptr && Value->Active()) NoteOwnWriteMayBeCommitted(nullptr);
}

// Before the switch, reading through the old update transaction is finished and a pending write of
// the dataset's own is noted against it.
void TFIBCustomDataSet::SetUpdateTransaction(TFIBTransaction* Value) {
  if (TFIBTransaction* old = UpdateTransaction(); Value != old) {
    FinishReadingThrough(old);
    NoteUpdateTransactionReplaced(old, Value);
  }
  if (refresh_transaction_kind_ == tkUpdateTransaction) refresh_query_->SetTransaction(Value);
  HookUpdateTransaction(UpdateTransaction(), false);
  for (TFIBQuery* q : {delete_query_, insert_query_, update_query_}) q->SetTransaction(Value);
  HookUpdateTransaction(Value, true);
}

// Keeps a (transaction, ID) pair for each replaced writer that still holds a write of the
// dataset's own. For example, a write in T1 with ID 100 records (T1, 100) when T2 takes over. On
// return to T1 still active with ID 100, the write is pending again. If T1 now has ID 105, its
// earlier work ended unheard and may be committed.
void TFIBCustomDataSet::NoteUpdateTransactionReplaced(TFIBTransaction* Old, TFIBTransaction* New) {
  // Old's end is not heard any more: a write of the dataset's own it holds
  // may be committed unheard, and it holds that write still when it is
  // taken back before it ends.
  if (own_write_pending_ && Old != nullptr && Old->Active()) {
    replaced_writers_.emplace_back(Old, Old->TransactionID());
    NoteOwnWriteMayBeCommitted(Old);
  }
  own_write_pending_ = false;
  for (auto at = replaced_writers_.begin(); at != replaced_writers_.end();) {
    if (at->first != New) {
      ++at;
      continue;
    }
    if (New->Active() && New->TransactionID() == at->second) own_write_pending_ = true;
    else NoteOwnWriteMayBeCommitted(New);
    at = replaced_writers_.erase(at);
  }
}

// The refresh query follows whichever transaction the kind names, at once.
void TFIBCustomDataSet::SetRefreshTransactionKind(TTransactionKind Value) {
  refresh_transaction_kind_ = Value;
  refresh_query_->SetTransaction(Value == tkReadTransaction ? Transaction() : UpdateTransaction());
}

// A missing database is taken from the transaction and a missing transaction from the database, in
// that order. An inactive transaction without databases gets this one as default. It is started
// only with poStartTransaction.
void TFIBCustomDataSet::PrepareTransaction() {
  if (Database() == nullptr && Transaction() != nullptr && Transaction()->DefaultDatabase() != nullptr)
    SetDatabase(Transaction()->DefaultDatabase());
  if (Transaction() == nullptr && Database() != nullptr && Database()->DefaultTransaction() != nullptr)
    SetTransaction(Database()->DefaultTransaction());
  TFIBTransaction* tr = Transaction();
  if (tr == nullptr || tr->Active()) return;
  if (tr->DatabaseCount() == 0) tr->SetDefaultDatabase(Database());
  if (options_.Contains(poStartTransaction)) tr->StartTransaction();
}

// Raises when no update transaction is set; an active one is used as it is.
void TFIBCustomDataSet::StartUpdateTransaction() {
  TFIBTransaction* tr = UpdateTransaction();
  if (tr == nullptr) RaiseClientError(fceTransactionNotAssigned, {CmpFullName(this)});
  if (!tr->Active()) tr->StartTransaction();
}

// --- Link notifications

void TFIBCustomDataSet::CloseSelectCursor() {
  if (current_select_ != nullptr && current_select_->Open()) current_select_->Close();
  if (select_query_ != nullptr && select_query_->Open()) select_query_->Close();
}

// With cached updates the rows stay: every remaining row is fetched and then only the cursor
// closes. Otherwise the dataset closes. In both cases the prepared state is dropped before the
// handler runs.
void TFIBCustomDataSet::LinkDatabaseDisconnecting(TFIBBase* /*Sender*/) {
  if (Active()) {
    if (cached_updates_) {
      FetchNext(INT32_MAX);
      CloseSelectCursor();
    } else {
      Close();
    }
  }
  prepared_ = false;
  database_disconnecting_(this);
}

void TFIBCustomDataSet::LinkDatabaseDisconnected(TFIBBase* /*Sender*/) { database_disconnected_(this); }
void TFIBCustomDataSet::LinkDatabaseFree(TFIBBase* /*Sender*/) { database_free_(this); }
void TFIBCustomDataSet::LinkTransactionEnding(TFIBBase* /*Sender*/) { DoTransactionEnding(this); }
void TFIBCustomDataSet::LinkTransactionEnded(TFIBBase* /*Sender*/) { DoTransactionEnded(this); }
void TFIBCustomDataSet::LinkTransactionFree(TFIBBase* /*Sender*/) { transaction_free_(this); }

void TFIBCustomDataSet::ReadTrBeforeStart(TObject* /*Sender*/) { before_start_tr_(this); }
// A fresh read transaction sees every earlier commit, so the unseen-write mark and the cached
// isolation answer are dropped.
void TFIBCustomDataSet::ReadTrAfterStart(TObject* /*Sender*/) {
  // A new snapshot sees every commit made before it.
  own_write_unseen_ = false;
  read_sees_later_commits_ = -1;
  after_start_tr_(this);
}
void TFIBCustomDataSet::ReadTrBeforeEnd(TFIBTransaction* EndingTR, TTransactionAction Action, bool Force) {
  before_end_tr_(EndingTR, Action, Force);
}
// A retaining end leaves the transaction active with the same snapshot, so the marks are reset
// only when it really ended.
void TFIBCustomDataSet::ReadTrAfterEnd(TFIBTransaction* EndingTR, TTransactionAction Action, bool Force) {
  if (!EndingTR->Active()) {
    own_write_unseen_ = false;
    read_sees_later_commits_ = -1;
  }
  after_end_tr_(EndingTR, Action, Force);
}
void TFIBCustomDataSet::UpdateTrBeforeStart(TObject* /*Sender*/) { before_start_update_tr_(this); }
void TFIBCustomDataSet::UpdateTrAfterStart(TObject* /*Sender*/) { after_start_update_tr_(this); }
// A commit or rollback, unlike the retaining forms, closes the transaction's cursors, so reading
// through it ends before it goes.
void TFIBCustomDataSet::UpdateTrBeforeEnd(TFIBTransaction* EndingTR, TTransactionAction Action, bool Force) {
  before_end_update_tr_(EndingTR, Action, Force);
  // A hard end closes the cursors of the transaction.
  if (Action == TACommit || Action == TARollback) FinishReadingThrough(EndingTR);
}
// Records that a write may be committed. The read transaction is asked about its isolation only
// when it is active and is not the writer itself, and the answer is cached (-1 unknown, 0
// snapshot, 1 read committed). A snapshot then marks the write as unseen by the dataset's reads.
void TFIBCustomDataSet::NoteOwnWriteMayBeCommitted(TFIBTransaction* Writer) {
  own_write_committed_ = true;
  TFIBTransaction* read = Transaction();
  if (read == nullptr || read == Writer || !read->Active()) return;
  if (read_sees_later_commits_ < 0) read_sees_later_commits_ = ReadsLaterCommits(read) ? 1 : 0;
  if (read_sees_later_commits_ == 0) own_write_unseen_ = true;
}
// Both commit forms count, the retaining one included; a rollback only drops the pending mark.
void TFIBCustomDataSet::UpdateTrAfterEnd(TFIBTransaction* EndingTR, TTransactionAction Action, bool Force) {
  const bool committed = Action == TACommit || Action == TACommitRetaining;
  // The write of the dataset's own is in the database now, or gone: the
  // read transaction decides again, unless it is a snapshot begun before
  // this commit.
  if (committed && own_write_pending_) NoteOwnWriteMayBeCommitted(EndingTR);
  own_write_pending_ = false;
  // A committed deletion is no longer undone.
  if (committed) last_deleted_ = {};
  DoAfterEndUpdateTransaction(EndingTR, Action, Force);
}

// ===========================================================================
// Virtual operations

Integer TFIBCustomDataSet::CompareFieldValues(TField* Field, const Variant& Value1, const Variant& Value2) {
  // A handler wins when assigned. Otherwise null and unassigned values are equal and sort before
  // any other value; for example (Null, 5) gives -1 and (5, Null) gives 1.
  if (on_compare_field_values_.Assigned()) return on_compare_field_values_(Field, Value1, Value2);
  const bool clear1 = VarIsClear(Value1) || VarIsNull(Value1), clear2 = VarIsClear(Value2) || VarIsNull(Value2);
  if (clear1 && clear2) return 0;
  if (clear1) return -1;
  if (clear2) return 1;
  return CompareVariants(Value1, Value2);
}

// Without update SQL, editing is still allowed in cached mode for a record inserted in the cache,
// since that record has no row to update yet.
bool TFIBCustomDataSet::CanEdit() {
  if (!IsEmptySQL(update_query_)) return true;
  if (!cached_updates_) return false;
  TRecordBuffer active = GetActiveRecordBuffer();
  return active != nullptr && CachedStatusOf(active) == cusInserted;
}

bool TFIBCustomDataSet::CanInsert() { return !IsEmptySQL(insert_query_); }
bool TFIBCustomDataSet::CanDelete() { return !IsEmptySQL(delete_query_); }

// Acts only on a hard commit or rollback of an active dataset; retaining ends keep the cursor.
// Cached updates keep the rows by fetching the rest and closing the cursor only, except at design
// time or during destruction, where the dataset closes.
void TFIBCustomDataSet::DoTransactionEnding(TObject* /*Sender*/) {
  transaction_ending_(this);
  TFIBTransaction* tr = Transaction();
  if (tr == nullptr || !tr->Ending() || !Active()) return;
  const TTransactionAction action = tr->EndingAction();
  if (action != TACommit && action != TARollback) return;
  if (cached_updates_ && !IsDesigning() && !IsDestroying()) {
    FetchNext(INT32_MAX);
    CloseSelectCursor();
  } else {
    Close();
  }
}

void TFIBCustomDataSet::DoTransactionEnded(TObject* /*Sender*/) { transaction_ended_(this); }

void TFIBCustomDataSet::DoAfterEndUpdateTransaction(TFIBTransaction* EndingTR, TTransactionAction Action,
                                                    bool Force) {
  after_end_update_tr_(EndingTR, Action, Force);
}

// Under the limited-buffer model or while sorting, every record counts as visible whatever its
// cached status.
bool TFIBCustomDataSet::IsVisible(TRecordBuffer Buffer) {
  if (update_record_types_.Contains(CachedStatusOf(Buffer))) return true;
  return cache_model_options_->CacheModelKind() == cmkLimitedBufferSize || sorting_;
}

// The field facts are rebuilt first when stale, so a dataset without array fields returns without
// walking its fields.
void TFIBCustomDataSet::ClearArrayFields() {
  if (!field_facts_valid_) BuildFieldFacts();
  if (!has_array_fields_) return;
  for (int i = 0; i < FieldCount(); ++i)
    if (const TFieldFacts* f = FieldFactsAt(i); f != nullptr && f->Array != nullptr) f->Array->Reset();
}

// The edit is cancelled before controls are disabled. Controls are re-enabled on both paths, and
// the after-cancel event fires only when cached changes were reverted, outside the guarded block.
void TFIBCustomDataSet::CancelUpdates() {
  bool reverted = false;
  // The edit goes first, with the controls hearing it: disabling them during
  // an edit would ask them for texts that are dropped anyway, and a text
  // they refuse must not stop the cancel.
  if (State() == dsEdit || State() == dsInsert) Cancel();
  DisableControls();
  try {
    last_deleted_ = {};
    if (updates_pending_ && cached_updates_ && cache_) {
      reverted = true;
      for (Integer n = 0; n < fetched_count_; ++n) {
        // The status lives in the low three bits of the image's first byte; the higher bits are
        // kept on every change below.
        const Integer record = CacheRecordNo(n);
        Byte* image = cache_->GetRecordPtr(record);
        // The image starts with the cached status byte.
        const auto status = static_cast<TCachedUpdateStatus>(image[0] & 0x07);
        // Reverted values and status: the filter's earlier verdict on the
        // record no longer holds.
        if (status != cusUnmodified) ForgetRecordVisibility(n);
        switch (status) {
          case cusModified:
          case cusDeleted:
            // A deleted record may have been edited first: it, too, takes
            // its old version back (the current one when it has none).
            cache_->RestoreOldVersion(record);
            // The restore writes the old bytes over the image, status byte included. So the status
            // is set to unmodified afterwards and the deleted count drops by one.
            if (status == cusDeleted) {
              image = cache_->GetRecordPtr(record);
              image[0] = static_cast<Byte>((image[0] & ~0x07) | cusUnmodified);
              --deleted_count_;
            }
            // A record with BLOB fields is read through a temporary buffer so its streams can
            // revert, then written back.
            if (blob_count_ > 0) {
              // The record's BLOB streams drop their changes as well.
              std::unique_ptr<Byte[]> buffer(AllocRecordBuffer());
              ReadRecordFromCache(n, buffer.get(), false);
              FinalizeBlobStreams(buffer.get(), bsaRevert, nullptr);
              WriteRecordToCache(n, buffer.get());
            }
            break;
          case cusInserted:
            // An inserted record is not removed: it is marked uninserted and counted with the
            // deleted ones, so it stays hidden.
            image[0] = static_cast<Byte>((image[0] & ~0x07) | cusUninserted);
            ++deleted_count_;
            break;
          default:
            break;
        }
      }
      changed_count_ = 0;
      updates_pending_ = false;
      if (Active()) Resync({});
      // Cleared only after the loop, because each RestoreOldVersion above reads the logged old
      // versions.
      cache_->ClearLog();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  if (reverted) DoAfterCancelUpdates();
}

// The order matters: the database is checked, then PrepareTransaction may fill in the database or
// transaction, and only then is the transaction checked. Any failure leaves prepared_ false.
void TFIBCustomDataSet::Prepare() {
  TScreenCursorGuard cursor(sql_screen_cursor_);
  base_->CheckDatabase();
  PrepareTransaction();
  base_->CheckTransaction();
  if (IsEmptySQL(select_query_)) RaiseClientError(fceQueryEmpty, {"Prepare " + CmpFullName(this)});
  try {
    // Preparing again also happens when literal values in the text changed.
    if (!select_query_->Prepared() || select_query_->LiteralValuesChanged()) {
      select_query_->Prepare();
      // A fresh statement: the column information it uses is checked
      // against the server's versions once more.
      if (TpFIBTableInfoCollect* infos = ListTableInfo()) infos->NeedCheckVersions(Database());
    }
    if (IsDesigning()) CheckModifyingStatements();
    prepared_ = true;
    InternalInitFieldDefs();
  } catch (...) {
    prepared_ = false;
    throw;
  }
}

// At design time each non-empty modifying statement is prepared so its SQL errors show at once,
// then its handle is freed.
void TFIBCustomDataSet::CheckModifyingStatements() {
  for (TFIBQuery* q : {update_query_, insert_query_, delete_query_, refresh_query_}) {
    if (IsEmptySQL(q)) continue;
    q->Prepare();
    q->FreeHandle();
  }
}

void TFIBCustomDataSet::UnPrepare() {
  for (TFIBQuery* q : {delete_query_, insert_query_, refresh_query_, update_query_, select_query_}) q->FreeHandle();
  prepared_ = false;
}

// Any statement's change drops the cached update texts. Only a change of the select text also
// closes or guards the dataset, clears the field definitions and drops the prepared state.
void TFIBCustomDataSet::SQLChanging(TObject* Sender) {
  if (Sender == select_query_) {
    if (IsDesigning()) Close();
    else CheckDatasetClosed(" change SelectSQL ");
  }
  if (auto_update_options_) auto_update_options_->ClearCachedTexts();
  if (Sender != select_query_) return;
  if (auto_update_options_) auto_update_options_->SetUpdateTableName(auto_update_options_->UpdateTableName());
  sql_changed_ = true;
  FieldDefs()->Clear();
  FieldDefs()->SetUpdated(false);
  prepared_ = false;
}

// ===========================================================================
// Class-library operations

bool TFIBCustomDataSet::BookmarkValid(const TBookmark& Bookmark) {
  // Bookmarks too short to hold a record number, or given without a cache, are invalid. The
  // limited-buffer model checks them its own way.
  if (Bookmark.size() < sizeof(Integer)) return false;
  if (!cache_) return false;
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) return LimitedBookmarkValid(Bookmark);
  Integer physical;
  std::memcpy(&physical, Bookmark.data(), sizeof physical);
  if (!cache_->RecordExists(physical)) return false;
  // A deleted record, or one the filter hides, is no record of the dataset
  // any more: going to it would land on a neighbour.
  const Integer number = cache_->LogicalIndexOf(physical);
  // The position must lie among the fetched records and be visible. For example physical 7 now at
  // position 3 with only 3 records fetched is invalid.
  return number >= 0 && number < fetched_count_ && RecordVisibleAt(number);
}

// Fewer than two bookmarks, or another cache model, take the base path. Otherwise one optional
// index is shared by every check in the loop, so it is built at most once.
std::vector<bool> TFIBCustomDataSet::BookmarksValid(const std::vector<TBookmark>& Bookmarks) {
  if (!cache_ || cache_model_options_->CacheModelKind() != cmkLimitedBufferSize || Bookmarks.size() < 2)
    return TWideDataSet::BookmarksValid(Bookmarks);
  // Checking a bookmark reads nothing into the window: its index, made at
  // the first bookmark its window number does not find, holds for all.
  std::optional<TLimitedMarkIndex> index;
  std::vector<bool> valid;
  valid.reserve(Bookmarks.size());
  for (const TBookmark& b : Bookmarks)
    valid.push_back(b.size() >= sizeof(Integer) && LimitedBookmarkValid(b, &index));
  return valid;
}

// A record number maps straight to a position only with every row fetched, no filter over fetched
// rows, bidirectional access and the standard cache model.
bool TFIBCustomDataSet::IsSequenced() {
  return AllFetched() && !(Filtered() && fetched_count_ > 0) && !UniDirectional() &&
         cache_model_options_->CacheModelKind() == cmkStandard;
}

// After a post no Resync is skipped any more.
void TFIBCustomDataSet::Post() {
  TWideDataSet::Post();
  resync_skip_count_ = 0;
}

void TFIBCustomDataSet::Resync(TResyncMode Mode) {
  if (!Active()) return;
  // After a bookmark the record comes back to the window row it had.
  const Integer row = bookmark_active_row_;
  bookmark_active_row_ = -1;
  if (row >= 0 && resync_skip_count_ == 0 && Mode.Contains(rmCenter)) {
    Mode.Exclude(rmCenter);
    SetActiveRecord(std::clamp(row, 0, std::max(BufferCount() - 1, 0)));
  }
  // While controls await enabling, one pending skip is consumed or a plain Resync runs, and then
  // controls are enabled once. Otherwise each pending skip swallows one Resync.
  if (internal_flags_ & kControlsDisabledPending) {
    internal_flags_ &= static_cast<Word>(~kControlsDisabledPending);
    if (resync_skip_count_ > 0) --resync_skip_count_;
    else TWideDataSet::Resync({});
    EnableControls();
  } else if (resync_skip_count_ > 0) {
    --resync_skip_count_;
  } else {
    TWideDataSet::Resync(Mode);
  }
}

// Uninserted and deleted-and-applied records report as deleted, like deleted ones.
TUpdateStatus TFIBCustomDataSet::UpdateStatus() {
  TRecordBuffer active = Active() ? GetActiveRecordBuffer() : nullptr;
  if (active == nullptr) return usUnmodified;
  switch (CachedStatusOf(active)) {
    case cusModified:
      return usModified;
    case cusInserted:
      return usInserted;
    case cusDeleted:
    case cusUninserted:
    case cusDeletedApplied:
      return usDeleted;
    default:
      return usUnmodified;
  }
}

void TFIBCustomDataSet::CheckInactive() {
  if (internal_flags_ & kSkipInactiveCheck) return;
  TWideDataSet::CheckInactive();
}

// Date, time and date-time must match exactly; for example an ftDateTime field over an ftDate
// definition raises. Other types take the base rules.
void TFIBCustomDataSet::CheckFieldCompatibility(TField* Field, TFieldDef* FieldDef) {
  static constexpr TFieldTypes kDateTypes{ftDate, ftTime, ftDateTime};
  if (kDateTypes.Contains(Field->DataType()) || kDateTypes.Contains(FieldDef->DataType())) {
    if (Field->DataType() != FieldDef->DataType())
      DatabaseErrorFmt(SFieldTypeMismatch,
                       {Field->DisplayName(), FieldTypeName(Field->DataType()), FieldTypeName(FieldDef->DataType())},
                       this);
    return;
  }
  TWideDataSet::CheckFieldCompatibility(Field, FieldDef);
}

// A null source returns 0 and leaves Dest alone. Otherwise the text and its terminator are copied,
// overlap allowed, and its length returned; ToOem is ignored.
int TFIBCustomDataSet::Translate(const char* Src, char* Dest, bool /*ToOem*/) {
  if (Src == nullptr) return 0;
  const auto length = std::strlen(Src);
  if (Dest != Src) std::memmove(Dest, Src, length + 1);
  return static_cast<int>(length);
}

void TFIBCustomDataSet::InternalHandleException() {
  if (Application != nullptr) Application->HandleException(this);
}

// ===========================================================================
// Guards

void TFIBCustomDataSet::CheckDatasetClosed(const String& Operation) {
  // Tests the open cursor, not Active(), so a cached-updates dataset whose cursor was closed
  // passes.
  if (cursor_open_) RaiseClientError(fceDatasetOpen, {Operation, CmpFullName(this)});
}

void TFIBCustomDataSet::CheckDatasetOpen(const String& Operation) {
  if (!Active()) RaiseClientError(fceDatasetClosed, {Operation, CmpFullName(this)});
}

void TFIBCustomDataSet::CheckNotUniDirectional() {
  if (UniDirectional()) RaiseClientError(fceUniDirectional);
}

void TFIBCustomDataSet::CheckUpdateAllowed() {
  CheckActive();
  TDataSetState state = State();
  // While old or new values are shown, the state before them decides.
  if (state == dsOldValue || state == dsNewValue) state = state_before_value_;
  if (state == dsEdit) {
    if (!CanEdit()) RaiseClientError(fceCannotUpdate, {CmpFullName(this)});
  } else if (state == dsInsert) {
    if (!CanInsert()) RaiseClientError(fceCannotInsert, {CmpFullName(this)});
  } else {
    RaiseClientError(fceNotEditOrInsert, {CmpFullName(this)});
  }
}

// The limited cache needs no cached updates, an ORDER BY clause, and either auto commit or a
// shared transaction. It also refuses any parameter longer than four characters whose name
// IsNewParamName accepts.
bool TFIBCustomDataSet::CanUseLimitedCache() {
  if (cached_updates_) return false;
  if (IsBlank(select_query_->OrderClause())) return false;
  if (!auto_commit_ && UpdateTransaction() != Transaction()) return false;
  TFIBXSQLDA* params = select_query_->Params();
  for (Integer i = 0; i < params->Count(); ++i) {
    const String& name = params->Vars(i)->Name();
    if (name.size() > 4 && IsNewParamName(name)) return false;
  }
  return true;
}

// ===========================================================================
// Other operations

TField* TFIBCustomDataSet::FindFieldCached(const String& Name) {
  // Hits are keyed by the name as given, quotes included. A quoted name is looked up without its
  // quotes. Misses are not cached, so a field added later is still found.
  if (auto it = field_cache_.find(Name); it != field_cache_.end()) return it->second;
  String name = Name;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  TField* field = FindField(name);
  if (field != nullptr) field_cache_.emplace(Name, field);
  return field;
}

void TFIBCustomDataSet::ForgetFieldLookups() {
  field_cache_.clear();
  if (filter_parser_) filter_parser_->ClearFieldCache();
  // The key condition names the key fields' parameters.
  if (auto_update_options_) auto_update_options_->ClearCachedTexts();
  ForgetLayoutFacts();
}

void TFIBCustomDataSet::ForgetLayoutFacts() {
  // The generation count lets holders of layout facts see that theirs are stale.
  field_facts_valid_ = false;
  ++layout_generation_;
}

// column_fields_ maps FieldNo - 1 to the first data field on that column. For example fields
// [calc, A with FieldNo 1, B with FieldNo 3] give column_fields_[0] = 1, [2] = 2 and [1] = -1.
void TFIBCustomDataSet::BuildFieldFacts() {
  const int count = FieldCount();
  field_facts_.assign(static_cast<size_t>(count), TFieldFacts{});
  column_fields_.assign(columns_.size(), -1);
  has_array_fields_ = false;
  for (int i = 0; i < count; ++i) {
    TField* field = Fields()->Fields(i);
    TFieldFacts& f = field_facts_[static_cast<size_t>(i)];
    f.Field = field;
    f.String = dynamic_cast<TFIBStringField*>(field);
    f.Wide = f.String == nullptr ? dynamic_cast<TFIBWideStringField*>(field) : nullptr;
    f.Array = dynamic_cast<TFIBArrayField*>(field);
    f.BCD = dynamic_cast<TFIBBCDField*>(field) != nullptr;
    has_array_fields_ = has_array_fields_ || f.Array != nullptr;
    const Integer column = field->FieldNo() - 1;
    if (field->FieldKind() == fkData && column >= 0 && column < static_cast<Integer>(column_fields_.size()) &&
        column_fields_[static_cast<size_t>(column)] < 0)
      column_fields_[static_cast<size_t>(column)] = i;
  }
  field_facts_valid_ = true;
}

const TFIBCustomDataSet::TFieldFacts* TFIBCustomDataSet::FieldFactsAt(int Index) {
  if (!field_facts_valid_) BuildFieldFacts();
  return Index >= 0 && static_cast<size_t>(Index) < field_facts_.size() ? &field_facts_[static_cast<size_t>(Index)]
                                                                          : nullptr;
}

bool TFIBCustomDataSet::DefaultValueEmptyStringAt(int Index) {
  TField* field = Fields()->Fields(Index);
  const TFieldFacts* f = FieldFactsAt(Index);
  // Stale facts that name another field fall back to the slow look-up.
  if (f == nullptr || f->Field != field) return DefaultValueEmptyStringOf(field);
  if (!ftStringTypes.Contains(field->DataType())) return false;
  if (f->String != nullptr) return f->String->DefaultValueEmptyString();
  return f->Wide != nullptr && f->Wide->DefaultValueEmptyString();
}

const TFIBCustomDataSet::TFieldFacts* TFIBCustomDataSet::DataFieldFacts(TField* Field) {
  if (!field_facts_valid_) BuildFieldFacts();
  const Integer column = Field->FieldNo() - 1;
  if (column < 0 || static_cast<size_t>(column) >= column_fields_.size()) return nullptr;
  const Integer index = column_fields_[static_cast<size_t>(column)];
  // Another field on the same column gives nullptr.
  if (index < 0 || field_facts_[static_cast<size_t>(index)].Field != Field) return nullptr;
  return &field_facts_[static_cast<size_t>(index)];
}

TField* TFIBCustomDataSet::FieldByNameCached(const String& Name) {
  TField* field = FindFieldCached(Name);
  if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, {Name}, this);
  return field;
}

// Without a select query there is nothing left to fetch.
bool TFIBCustomDataSet::AllFetched() const { return select_query_ == nullptr || select_query_->AtEnd(); }

// Last fetches every row, and the bookmark brings the cursor back. The internal navigation count
// is raised for the duration and lowered on both paths.
void TFIBCustomDataSet::FetchAll() {
  if (current_select_ == nullptr || current_select_->AtEnd()) return;
  TScreenCursorGuard cursor(sql_screen_cursor_);
  DisableControls();
  ++internal_navigation_count_;
  try {
    TBookmark bookmark = GetBookmark();
    Last();
    if (!bookmark.empty()) GotoBookmark(bookmark);
  } catch (...) {
    --internal_navigation_count_;
    EnableControls();
    throw;
  }
  --internal_navigation_count_;
  EnableControls();
}

void TFIBCustomDataSet::Reopen(bool FetchAllRows) {
  TScreenCursorGuard cursor(sql_screen_cursor_);
  const bool calc = AutoCalcFields();
  // Calculated fields are off while reopening and restored on both paths.
  SetAutoCalcFields(false);
  try {
    if (Active()) Close();
    Open();
    if (FetchAllRows) FetchAll();
  } catch (...) {
    SetAutoCalcFields(calc);
    throw;
  }
  SetAutoCalcFields(calc);
}

void TFIBCustomDataSet::ReopenAndLocate(const String& KeyFieldNames) {
  CheckNotUniDirectional();
  String names = KeyFieldNames;
  Variant values;
  Integer recordNo = 0;
  // Without a key list, every plain data field but BLOBs and arrays is a key. When the refresh
  // statement no longer finds the row, had turns false and no record is looked for.
  bool had = fetched_count_ > 0 && Active() && !IsEmpty();
  if (had) {
    recordNo = RecNo();
    if (names.empty()) {
      for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()->Fields(i);
        if (f->FieldKind() != fkData || f->IsBlob() || dynamic_cast<TFIBArrayField*>(f) != nullptr) continue;
        if (!names.empty()) names += ";";
        names += f->FieldName();
      }
      // Every value is a key: they are read as the server has them now. A
      // row the refresh statement no longer finds, or finds another
      // record's row for, is not looked for.
      if (!IsEmptySQL(refresh_query_) && State() == dsBrowse && RowAddressHeld(ActiveBuffer()))
        WithValue(refreshing_, true, [&] { had = RefreshRecord(refresh_query_, ActiveBuffer()); });
    }
    if (had) values = FieldValues(names);
  }
  DisableControls();
  try {
    Reopen(false);
    // Rows up to the old record number are fetched first. For example RecNo 250 with 100 rows
    // after reopening fetches 150 more.
    if (recordNo > fetched_count_) FetchNext(recordNo - fetched_count_);
    if (had) {
      LocateRecord(names, values, TExtLocateOptions{eloSyncCursor});
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// The standard model reopens and locates. Others open when closed, or refresh through the limited
// path.
void TFIBCustomDataSet::FullRefresh(bool /*KeepPosition*/) {
  if (cache_model_options_->CacheModelKind() == cmkStandard) {
    ReopenAndLocate(String());
    return;
  }
  if (!Active()) {
    Open();
    return;
  }
  FullRefreshLimited();
}


// ===========================================================================
// Record-buffer protocol: adding, deleting, positioning and closing


void TFIBCustomDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  // The buffer holds the record's index at kRecNoOffset.
  std::memcpy(&current_record_index_, Buffer + kRecNoOffset, sizeof current_record_index_);
}

// BLOB streams go before the cache, then counts and offsets reset and the cache is freed. Default
// fields are destroyed, but persistent ones remain.
void TFIBCustomDataSet::InternalClose() {
  while (blob_streams_->Count() > 0) delete static_cast<TFIBBlobStream*>(blob_streams_->Last());
  blob_streams_mru_->Clear();
  current_record_index_ = -1;
  ForgetEditOldVersion();
  cursor_open_ = false;
  fetched_count_ = 0;
  deleted_count_ = 0;
  changed_count_ = 0;
  updates_pending_ = false;
  last_deleted_ = {};
  data_offset_ = strings_offset_ = blob_slots_offset_ = calc_offset_ = 0;
  record_size_ = image_size_ = blob_image_offset_ = cached_extent_ = 0;
  string_field_count_ = blob_count_ = 0;
  cache_.reset();
  taken_addresses_.clear();
  columns_.clear();
  mapped_query_ = nullptr;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  descr_list_->Clear();
}

// ===========================================================================
// Unit

namespace {

// A reader for one set member from old resources: its boolean includes or excludes the member. The
// writer is null, so nothing is written back.
template <class C, class E>
void DefineLegacyMember(TClassBuilder<C>& Builder, const char* Name, Set<E> (TFIBCustomDataSet::*Get)() const,
                        void (TFIBCustomDataSet::*SetValue)(Set<E>), E Member) {
  Builder.Defined(
      Name,
      [Get, SetValue, Member](C* ds, TReader& r) {
        Set<E> value = (ds->*Get)();
        if (r.ReadBoolean()) value.Include(Member);
        else value.Exclude(Member);
        (ds->*SetValue)(value);
      },
      nullptr, nullptr);
}

// Registers the published properties with their defaults; old resource names are read only.
void RegisterDataSets() {
  RegisterClass<TCacheModelOptions, TPersistent>("TCacheModelOptions")
      .Prop("CacheModelKind", &TCacheModelOptions::CacheModelKind, &TCacheModelOptions::SetCacheModelKind,
            cmkStandard)
      .Prop("BufferChunks", &TCacheModelOptions::BufferChunks, &TCacheModelOptions::SetBufferChunks, 32)
      .Prop("PlanForDescSQLs", &TCacheModelOptions::PlanForDescSQLs, &TCacheModelOptions::SetPlanForDescSQLs)
      .Prop("BlobCacheLimit", &TCacheModelOptions::BlobCacheLimit, &TCacheModelOptions::SetBlobCacheLimit, 0);

  RegisterClass<TFIBCustomDataSet, TWideDataSet>("TFIBCustomDataSet")
      .Event("OnCompareFieldValues", &TFIBCustomDataSet::OnCompareFieldValues,
             &TFIBCustomDataSet::SetOnCompareFieldValues);

  using DS = TFIBCustomDataSet;
  auto b =
      RegisterClass<TFIBDataSet, TFIBCustomDataSet>("TFIBDataSet")
          .Prop("CachedUpdates", &DS::CachedUpdates, &DS::SetCachedUpdates, false)
          .Prop("UniDirectional", &DS::UniDirectional, &DS::SetUniDirectional, false)
          .Prop("UpdateRecordTypes", &DS::UpdateRecordTypes, &DS::SetUpdateRecordTypes, kDefaultUpdateRecordTypes)
          .Prop("UpdateSQL", &DS::UpdateSQL, &DS::SetUpdateSQL)
          .Prop("DeleteSQL", &DS::DeleteSQL, &DS::SetDeleteSQL)
          .Prop("InsertSQL", &DS::InsertSQL, &DS::SetInsertSQL)
          .Prop("RefreshSQL", &DS::RefreshSQL, &DS::SetRefreshSQL)
          .Prop("SelectSQL", &DS::SelectSQL, &DS::SetSelectSQL)
          .Object("CacheModelOptions", &DS::CacheModelOptions)
          .Event("DatabaseDisconnecting", &DS::DatabaseDisconnecting, &DS::SetDatabaseDisconnecting)
          .Event("DatabaseDisconnected", &DS::DatabaseDisconnected, &DS::SetDatabaseDisconnected)
          .Event("DatabaseFree", &DS::DatabaseFree, &DS::SetDatabaseFree)
          .Event("TransactionEnding", &DS::TransactionEnding, &DS::SetTransactionEnding)
          .Event("TransactionEnded", &DS::TransactionEnded, &DS::SetTransactionEnded)
          .Event("TransactionFree", &DS::TransactionFree, &DS::SetTransactionFree)
          .Event("OnUpdateError", &DS::OnUpdateError, &DS::SetOnUpdateError)
          .Event("OnUpdateRecord", &DS::OnUpdateRecord, &DS::SetOnUpdateRecord)
          .Event("AfterUpdateRecord", &DS::AfterUpdateRecord, &DS::SetAfterUpdateRecord)
          .Object("AutoUpdateOptions", &DS::AutoUpdateOptions)
          .Object("Conditions", &DS::Conditions)
          .Prop("AllowedUpdateKinds", &DS::AllowedUpdateKinds, &DS::SetAllowedUpdateKinds, kDefaultAllowedUpdateKinds)
          .Prop("Transaction", &DS::Transaction, &DS::SetTransaction)
          .Prop("Database", &DS::Database, &DS::SetDatabase)
          .Event("BeforeFetchRecord", &DS::BeforeFetchRecord, &DS::SetBeforeFetchRecord)
          .Event("AfterFetchRecord", &DS::AfterFetchRecord, &DS::SetAfterFetchRecord)
          .Event("OnGetRecordError", &DS::OnGetRecordError, &DS::SetOnGetRecordError)
          .Prop("Options", &DS::Options, &DS::SetOptions, kDefaultDataSetOptions)
          .Prop("DetailConditions", &DS::DetailConditions, &DS::SetDetailConditions, TDetailConditions{})
          .Prop("UpdateTransaction", &DS::UpdateTransaction, &DS::SetUpdateTransaction)
          .Stored(&DS::IsUpdateTransactionStored)
          .Prop("PrepareOptions", &DS::PrepareOptions, &DS::SetPrepareOptions, kDefaultPrepareOptions)
          .Prop("FieldOriginRule", &DS::FieldOriginRule, &DS::SetFieldOriginRule, forTableAndFieldName)
          .Prop("AutoCommit", &DS::AutoCommit, &DS::SetAutoCommit, false)
          .Event("OnFieldChange", &DS::OnFieldChange, &DS::SetOnFieldChange)
          .Event("OnEnableControls", &DS::OnEnableControls, &DS::SetOnEnableControls)
          .Event("OnDisableControls", &DS::OnDisableControls, &DS::SetOnDisableControls)
          .Event("OnEndScroll", &DS::OnEndScroll, &DS::SetOnEndScroll)
          .Event("OnFillClientBlob", &DS::OnFillClientBlob, &DS::SetOnFillClientBlob)
          .Prop("SQLScreenCursor", &DS::SQLScreenCursor, &DS::SetSQLScreenCursor, crDefault)
          .Object("SQLs", &DS::SQLs)
          .Stored(false)
          .Prop("RefreshTransactionKind", &DS::RefreshTransactionKind, &DS::SetRefreshTransactionKind,
                tkReadTransaction)
          .Event("BeforeStartTransaction", &DS::BeforeStartTransaction, &DS::SetBeforeStartTransaction)
          .Event("AfterStartTransaction", &DS::AfterStartTransaction, &DS::SetAfterStartTransaction)
          .Event("BeforeEndTransaction", &DS::BeforeEndTransaction, &DS::SetBeforeEndTransaction)
          .Event("AfterEndTransaction", &DS::AfterEndTransaction, &DS::SetAfterEndTransaction)
          .Event("BeforeStartUpdateTransaction", &DS::BeforeStartUpdateTransaction,
                 &DS::SetBeforeStartUpdateTransaction)
          .Event("AfterStartUpdateTransaction", &DS::AfterStartUpdateTransaction, &DS::SetAfterStartUpdateTransaction)
          .Event("BeforeEndUpdateTransaction", &DS::BeforeEndUpdateTransaction, &DS::SetBeforeEndUpdateTransaction)
          .Event("AfterEndUpdateTransaction", &DS::AfterEndUpdateTransaction, &DS::SetAfterEndUpdateTransaction)
          .Prop("DataSource", &DS::DataSource, &DS::SetDataSource)
          .Object("CSMonitorSupport", &DS::CSMonitorSupport);

  // Names read from older form resources.
  b.Defined(
      "BufferChunks", [](TFIBDataSet* ds, TReader& r) { ds->SetBufferChunks(r.ReadInteger()); }, nullptr, nullptr);
  struct TPrepareName {
    const char* Name;
    TpPrepareOption Member;
  };
  static constexpr TPrepareName kPrepareNames[] = {
      {"poUseBooleanField", psUseBooleanField},       {"poUseGuidField", psUseGuidField},
      {"poUseLargeIntField", psUseLargeIntField},     {"poImportDefaultValues", pfImportDefaultValues},
      {"poGetOrderInfo", psGetOrderInfo},             {"poSupportUnicodeBlobs", psSupportUnicodeBlobs},
      {"poSetRequiredFields", pfSetRequiredFields},   {"poSetReadOnlyFields", pfSetReadOnlyFields},
      {"poSQLINT64ToBCD", psSQLINT64ToBCD},           {"poApplyRepositary", psApplyRepositary},
      {"poAskRecordCount", psAskRecordCount},         {"poCanEditComputedFields", psCanEditComputedFields},
      {"poEmptyStrToNull", psSetEmptyStrToNull}};
  // Each old prepare-option name toggles one member of PrepareOptions.
  for (const auto& n : kPrepareNames)
    DefineLegacyMember(b, n.Name, &DS::PrepareOptions, &DS::SetPrepareOptions, n.Member);
  struct TDetailName {
    const char* Name;
    TDetailCondition Member;
  };
  static constexpr TDetailName kDetailNames[] = {{"WaitEndMasterScroll", dcWaitEndMasterScroll},
                                                 {"dcForceMasterRefresh", dcForceMasterRefresh},
                                                 {"dcForceOpen", dcForceOpen},
                                                 {"dcIgnoreMasterClose", dcIgnoreMasterClose}};
  for (const auto& n : kDetailNames)
    DefineLegacyMember(b, n.Name, &DS::DetailConditions, &DS::SetDetailConditions, n.Member);
  struct TOptionName {
    const char* Name;
    TpFIBDsOption Member;
  };
  static constexpr TOptionName kOptionNames[] = {
      {"oTrimCharFields", poTrimCharFields},         {"oUseSelectForLock", poUseSelectForLock},
      {"oCacheCalcFields", poCacheCalcFields},       {"oRefreshAfterPost", poRefreshAfterPost},
      {"oRefreshAfterDelete", poRefreshAfterDelete}, {"oRefreshDeletedRecord", poRefreshDeletedRecord},
      {"oStartTransaction", poStartTransaction},     {"oAutoFormatFields", poAutoFormatFields},
      {"oProtectedEdit", poProtectedEdit},           {"oKeepSorting", poKeepSorting},
      {"oPersistentSorting", poPersistentSorting},   {"oVisibleRecno", poVisibleRecno},
      {"oNoForceIsNull", poNoForceIsNull},           {"oFetchAll", poFetchAll}};
  // Each old option name toggles one member of Options through SetOptions, so the queries follow.
  for (const auto& n : kOptionNames) {
    const TpFIBDsOption member = n.Member;
    b.Defined(
        n.Name,
        [member](TFIBDataSet* ds, TReader& r) {
          TpFIBDsOptions value = ds->Options();
          if (r.ReadBoolean()) value.Include(member);
          else value.Exclude(member);
          ds->SetOptions(value);
        },
        nullptr, nullptr);
  }
  // The value is read and dropped so that loading continues.
  b.Defined("ObjectView", [](TFIBDataSet*, TReader& r) { r.ReadBoolean(); }, nullptr, nullptr);
}

void InitFIBDataSet() {
  RegisterDataSets();
  RegisterFieldClasses();
}

constexpr const TUnit* kUses[] = {&unit_DB, &unit_FIBQuery, &unit_pFIBProps, &unit_pFIBDataInfo};

}  // namespace

// Registration runs through InitFIBDataSet after the units listed in kUses.
constinit const TUnit unit_FIBDataSet("FIBDataSet", kUses, InitFIBDataSet, nullptr);
