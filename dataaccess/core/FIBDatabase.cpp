/*
 * Connects to InterBase and Firebird databases through a client library that is loaded per library
 * name, and runs transactions that can span several databases. TFIBDatabase owns the attachment
 * handle, the DPB built from DBParams and an idle timer. TFIBTransaction owns the transaction
 * handle, the TPB built from TRParams and the per-database parameter texts. TFIBBase links tie a
 * statement owner to one database and one transaction, and both components notify those links on
 * each state change. A process-wide list and default database, guarded by critical sections, let
 * newly placed transactions find a database, and let unit finalization close every database still
 * open.
 */
#include "dataaccess/core/FIBDatabase.h"

#include <algorithm>

#include "dataaccess/core/FIBMiscellaneous.h"
#include "dataaccess/core/FIBSQLMonitor.h"
#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/pFIBCacheQueries.h"
#include "platform/os/EndSignals.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/SysUtils.h"

// Login throws while this stays null. Otherwise Login passes it the database name and the user,
// password and role read from DBParams, and the procedure may change them. A false return cancels
// the connect.
TDBLoginDialogProc DBLoginDialogProc = nullptr;

namespace {

constexpr const char* kCRLF = "\r\n";
// The internal transaction's TRParams lines, added one by one in the TFIBDatabase constructor.
constexpr const char* kInternalTRParams[] = {"write", "isc_tpb_nowait", "read_committed", "rec_version"};
constexpr Byte kInfoDbId = isc_info_db_id;                     // 4
constexpr Byte kInfoServerVersion = isc_info_isc_version;      // 12
constexpr Byte kInfoBaseLevel = isc_info_base_level;           // 13
constexpr Byte kInfoAttachmentId = isc_info_attachment_id;     // 22
constexpr Byte kInfoODSVersion = isc_info_ods_version;         // 32
constexpr Byte kInfoODSMinorVersion = isc_info_ods_minor_version;  // 33
constexpr Byte kInfoSQLDialect = isc_info_db_sql_dialect;      // 62
constexpr Byte kInfoCharSet = frb_info_att_charset;            // 101
constexpr Byte kInfoFirebirdVersion = isc_info_firebird_version;  // 103

// Shared by every database in the process. connect_lock is held across the checks, the login and
// the attach in Connect. list_lock guards both the list and default_database.
struct TUnitState {
  TCriticalSection connect_lock;  // serialises every attach (recursive)
  TCriticalSection list_lock;     // the database list and the default database
  std::vector<TFIBDatabase*> databases;
  TFIBDatabase* default_database = nullptr;
};

// Never destroyed: databases may outlive the unit's finalization.
TUnitState& State() {
  // Built on the first call, so constructors and the unit's finalizer all reach the same object;
  // the language initialises the local static once, even under concurrent first calls.
  static TUnitState* state = new TUnitState;
  return *state;
}

// True when the component or one of its owners is being read.
bool ChainLoading(const TComponent* Component) {
  // Walks the owner chain upward. A component whose own flag is clear still counts as loading
  // while, for example, the form that owns it is being read.
  for (const TComponent* c = Component; c != nullptr; c = c->Owner()) {
    if (c->IsLoading()) return true;
  }
  return false;
}

// Checks an index against a vector's size before any unchecked access. For a list of 3 items,
// indices 0 to 2 pass, and both -1 and 3 throw EListError.
template <class T>
void CheckListIndex(const std::vector<T>& List, int Index) {
  if (Index < 0 || Index >= static_cast<int>(List.size()))
    throw EListError("List index out of bounds (%d)", {Index});
}

// The message of the status error the calling thread's vector holds.
String StatusMessage(IIBClientLibrary* Library, TObject* Raiser) {
  // Raises the pending status error only to catch it and keep its text. EndTransaction uses this
  // to save a refused commit's message before the rollback call reuses the status vector.
  try {
    RaiseStatusError(Library, Raiser);
  } catch (const Exception& e) {
    return e.Message();
  }
}

// Runs F where no exception may leave (destruction).
template <class F>
void NoThrow(F&& f) {
  // Swallows every exception, including ones that are not Exception, so a failing handler cannot
  // stop the rest of a destruction sequence.
  try {
    f();
  } catch (...) {
  }
}

// Idle time-out of a database or transaction: 0 frees the timer; another
// value makes it when needed and sets its interval; it runs outside a designer.
void SetIdleTimer(TFIBTimer*& Timer, Cardinal Value, const TNotifyEvent& Tick, bool Designing) {
  // A zero value deletes the timer, so Timeout then reports 0. Any other value keeps the existing
  // timer and changes only its interval.
  if (Value == 0) {
    delete Timer;
    Timer = nullptr;
    return;
  }
  if (Timer == nullptr) {
    // A new timer starts disabled with a zero interval and gets its tick handler before the real
    // interval is set, so it never fires half-configured.
    Timer = new TFIBTimer(nullptr);
    Timer->SetEnabled(false);
    Timer->SetInterval(0);
    Timer->SetOnTimer(Tick);
  }
  Timer->SetInterval(Value);
  // In a designer the timer stays disabled, so no idle close or idle end happens at design time.
  if (!Designing) Timer->SetEnabled(true);
}

// Maps a retaining action to its hard counterpart, for example TACommitRetaining to TACommit, so
// that EndOnDisconnect really closes the transaction before its database detaches.
TTransactionAction HardAction(TTransactionAction Action) {
  if (Action == TACommitRetaining) return TACommit;
  if (Action == TARollbackRetaining) return TARollback;
  return Action;
}

}  // namespace

TFIBDatabase* GlobalDefaultDatabase() {
  // Read under the list lock; the pointer can change as soon as the guard is released.
  TCriticalSectionGuard guard(State().list_lock);
  return State().default_database;
}

std::vector<TFIBDatabase*> FIBDatabaseList() {
  TCriticalSectionGuard guard(State().list_lock);
  // Returns a copy, so callers can walk the databases without holding the list lock while others
  // are added or destroyed.
  return State().databases;
}

// ===========================================================================
// TFIBDatabase

TFIBDatabase::TFIBDatabase(TComponent* AOwner) : TComponent(AOwner), library_name_(DefaultLibraryName) {
  // The change handlers are wired before anything else touches DBParams. From then on every edit
  // runs DBParamsChanging, which blocks edits while connected at run time, and DBParamsChange,
  // which marks the DPB for rebuilding.
  db_params_ = std::make_unique<TDBParams>(this);
  db_params_->SetOnChange({this, &TFIBDatabase::DBParamsChange});
  db_params_->SetOnChanging({this, &TFIBDatabase::DBParamsChanging});
  cs_monitor_support_ = std::make_unique<TCSMonitorSupport>(this);
  connect_params_ = std::make_unique<TConnectParams>(this);

  // The internal transaction belongs to this database and is deleted in BeforeDestruction. It
  // commits on its idle timer: the first tick without calls only marks it idle, so it ends between
  // one and two intervals after its last call.
  internal_transaction_ = new TFIBTransaction(this);
  internal_transaction_->SetDefaultDatabase(this);
  internal_transaction_->SetTimeoutAction(TACommit);
  internal_transaction_->SetTimeout(1000);
  for (const char* line : kInternalTRParams) internal_transaction_->TRParams()->Add(line);

  {
    TCriticalSectionGuard guard(State().list_lock);
    // Registered for GlobalDefaultDatabase, FIBDatabaseList and finalization; BeforeDestruction
    // takes it out under the same lock.
    State().databases.push_back(this);
  }
  after_connect_events_ = std::make_unique<TNotifyEventList>(nullptr);
  before_disconnect_events_ = std::make_unique<TNotifyEventList>(nullptr);
  before_destroy_events_ = std::make_unique<TNotifyEventList>(nullptr);
  blob_swap_support_ = std::make_unique<TBlobSwapSupport>();
}

void TFIBDatabase::BeforeDestruction() {
  // Leaves the process list first, so neither finalization nor a designer can pick up a
  // half-destroyed database.
  Destroying();
  {
    TCriticalSectionGuard guard(State().list_lock);
    auto& list = State().databases;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (State().default_database == this) State().default_database = nullptr;
  }
  if (internal_transaction_ != nullptr) {
    // The member is cleared before the delete, so code running while the internal transaction is
    // destroyed sees no internal transaction.
    TFIBTransaction* internal = internal_transaction_;
    internal_transaction_ = nullptr;
    NoThrow([&] {
      // Forced commit: a refused commit still ends the transaction (EndTransaction then rolls
      // back) instead of leaving an open handle on the attachment that is about to be dropped.
      if (internal->Active()) internal->EndTransaction(TACommit, true);
    });
    delete internal;
  }
  // The timer goes before the connection is dropped, so no idle tick can fire during the teardown.
  delete timer_;
  timer_ = nullptr;
  DropConnection();  // nothing may leave a destructor
  // Before-destroy callbacks run last-registered first, and each one runs even when an earlier one
  // throws.
  for (int i = before_destroy_events_->Count() - 1; i >= 0; --i) {
    auto handler = before_destroy_events_->GetCallBack(i).As<void(TObject*)>();
    NoThrow([&] { handler(this); });
  }
  for (int i = ClientCount() - 1; i >= 0; --i) {
    // A link's free handler may take other links out of the list, which shrinks it. An index past
    // the new end is skipped instead of read.
    if (i >= ClientCount()) continue;
    TFIBBase* link = clients_[static_cast<size_t>(i)];
    TFIBBaseNotifyEvent handler = link->on_database_free_;
    NoThrow([&] { handler(link); });
    // SetDatabase(nullptr) removes the link through RemoveClient, which moves the last link into
    // its slot. The loop walks downward, so the moved link has already been visited.
    link->SetDatabase(nullptr);
    link->SetTransaction(nullptr);
  }
  // Removes any link still left after the handlers, and clears each one's database pointer.
  RemoveClients();
  // Unlinks every transaction both ways, so none keeps a pointer to this database or names it as
  // its default.
  RemoveTransactions();
  if (TCacheList* cache = CacheList()) cache->RemoveDatabase(this);
  TComponent::BeforeDestruction();
}

TFIBDatabase::~TFIBDatabase() = default;

void TFIBDatabase::Loaded() {
  TComponent::Loaded();
  // MakeDefault only takes the default role once loading has finished, so a streamed default
  // database claims it here.
  if (design_db_options_.Contains(ddoIsDefaultDatabase)) MakeDefault();
  if (internal_transaction_ != nullptr) internal_transaction_->SetName(Name() + "_InternalTransaction");
  // The streamed flag is cleared before Connect, because CheckActive calls Loaded again while the
  // flag is set and the database is not connected.
  const bool connect = streamed_connected_;
  streamed_connected_ = false;
  if (connect && !Connected()) {
    Connect();
    TFIBTransaction* tr = default_transaction_;
    // A default transaction whose own Loaded has not run yet still holds its streamed flag and
    // starts here. Its Loaded then finds it active and does nothing.
    if (tr != nullptr && tr->streamed_active_ && !tr->Active()) tr->StartTransaction();
  }
}

void TFIBDatabase::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // SetSQLLogger asks for free notification from a logger component, so its removal lands here and
  // the database stops writing to it.
  if (Operation == opRemove && sql_logger_ != nullptr && dynamic_cast<ISQLLogger*>(AComponent) == sql_logger_)
    sql_logger_ = nullptr;
}

// --- Connect and disconnect -------------------------------------------------

// 1. forget the attachment's cached answers; 2.-7. under the connect lock:
// checks, connecting notifications, the login prompt, the DPB and the attach;
// 8. a failed attach raises; 9.-13. attachment id, monitor, dialect, server
// time, features (with OnConnect and the after-connect callbacks);
// 14. connected notifications; 15. the logger.
void TFIBDatabase::Connect() {
  // Resets the cached per-attachment answers to their "not asked" values, so the attachment id,
  // server version and db-id getters query the new attachment.
  attachment_id_ = -1;
  std::fill(std::begin(server_version_), std::end(server_version_), -1);
  db_id_item4_ = 0;
  ISC_STATUS status = 0;
  IIBClientLibrary* lib = nullptr;
  {
    TCriticalSectionGuard guard(State().connect_lock);
    // Raises if already connected. This is inside the connect lock, so two threads cannot both
    // pass the check and attach the same component.
    CheckInactive();
    CheckDatabaseName();
    lib = GetClientLibrary();
    TFIBBase::Notify(clients_, &TFIBBase::on_database_connecting_, false);
    // Login runs before the DPB is rebuilt on purpose: the lines it writes fire DBParamsChange, so
    // the entered credentials reach the block built next.
    if (use_login_prompt_ && !Login()) RaiseClientError(fceOperationCancelled);
    if (rebuild_dpb_) {
      // Building trims the lines in place, which marks the list changed
      // again; the flag is cleared once the block is built.
      BuildDPB(db_params_.get(), dpb_, dpb_length_);
      rebuild_dpb_ = false;
    }
    // The attach call takes a short length. A name longer than 32767 characters is passed with
    // length 0, which the client library treats as a null-terminated name.
    const auto nameLength = db_name_.size() <= 32767 ? static_cast<short>(db_name_.size()) : short{0};
    // With Raise false, the status comes back unraised, so the connect lock is released before any
    // error is thrown. The call also clears the idle flag and restarts the idle timer.
    status = CheckCall(lib->isc_attach_database(StatusVector(), nameLength, db_name_.c_str(), &handle_,
                                                dpb_length_, dpb_.data()),
                       false);
  }
  // The client library puts its own SIGTERM and SIGINT handlers in place at
  // its first attachment: the application's own come back.
  KeepEndSignals();
  if (status > 0) {
    // A failed attach leaves a zero handle, so Connected stays false and a later Connect passes
    // CheckInactive.
    handle_ = 0;
    RaiseStatusError(lib, this);
  }
  GetAttachmentID();
  if (MonitoringActive()) {
    if (TFIBSQLMonitorHook* hook = GetMonitorHook()) hook->DBConnect(this);
  }
  server_time_difference_ = 0;
  const Integer ownDialect = GetDatabaseSQLDialect();
  // The dialect is only ever lowered to the database's own. A property of 3 on a dialect-1
  // database becomes 1, while 1 on a dialect-3 database stays 1.
  if (ownDialect < sql_dialect_) sql_dialect_ = ownDialect;
  // The difference is local time minus server time; the designer skips the query.
  if (synchronize_time_ && !IsDesigning()) server_time_difference_ = Now() - QueryServerTime();
  DetectServerFeatures();
  // The Stop predicate ends the notifications as soon as a handler disconnects the database.
  TFIBBase::Notify(clients_, &TFIBBase::on_database_connected_, false, [this] { return !Connected(); });
  if (sql_logger_ != nullptr) WriteLog("Connect");
}

bool TFIBDatabase::Login() {
  if (DBLoginDialogProc == nullptr)
    throw Exception(String("Unable to find Database login dialog. ") +
                    "Please, add FIBDBLoginDlg into USES statement of your project.");
  // Text after the first '=' of the matching DBParams line. A missing line, or one with no '=',
  // gives an empty string.
  auto value = [this](const char* name) {
    const int i = FindDBParamLine(name);
    if (i < 0) return String();
    const String line = db_params_->Strings(i);
    const size_t eq = line.find('=');
    return eq == String::npos ? String() : line.substr(eq + 1);
  };
  String user = value("user_name");
  String password = value("password");
  String role = value("sql_role_name");
  if (!DBLoginDialogProc(db_name_, user, password, role)) return false;
  // Replaces the matching line or appends a new one. Each edit fires the DBParams change handlers,
  // so the DPB is rebuilt.
  auto put = [this](const char* name, const String& v) {
    const int i = FindDBParamLine(name);
    const String line = String(name) + "=" + v;
    if (i >= 0) db_params_->Put(i, line);
    else db_params_->Add(line);
  };
  put("user_name", user);
  put("password", password);
  put("sql_role_name", role);
  return true;
}

// 1. CheckActive; 2. BeforeDisconnect and the before-disconnect callbacks;
// 3. the attached active transactions end, forced; 4. disconnecting
// notifications; 5. the detach (a failure raises unless forced); 6. monitor;
// 7. disconnected notifications; 8. AfterDisconnect; 9. the logger.
void TFIBDatabase::Disconnect(bool Force) {
  CheckActive();
  RunDisconnectEvent(before_disconnect_, "BeforeDisconnect");
  // The before-disconnect callbacks run in registration order. An exception from one propagates
  // and stops the disconnect with the database still attached.
  for (int i = 0; i < before_disconnect_events_->Count(); ++i)
    before_disconnect_events_->GetCallBack(i).As<void(TObject*)>()(this);
  Detach(Force);
}

void TFIBDatabase::Detach(bool Force) {
  // Every active transaction ends with its hard timeout action before the detach, because an
  // attachment cannot be detached while it still holds open transactions.
  for (size_t i = 0; i < transactions_.size(); ++i) {
    TFIBTransaction* tr = transactions_[i];
    if (tr != nullptr && tr->Active()) tr->EndOnDisconnect();
  }
  TFIBBase::Notify(clients_, &TFIBBase::on_database_disconnecting_, false);
  IIBClientLibrary* lib = GetClientLibrary();
  // A forced detach ignores a failing status. Either way the handle is cleared next, so the
  // component counts as disconnected even when the server refused.
  CheckCall(lib->isc_detach_database(StatusVector(), &handle_), !Force);
  handle_ = 0;
  if (MonitoringActive()) {
    if (TFIBSQLMonitorHook* hook = GetMonitorHook()) hook->DBDisconnect(this);
  }
  TFIBBase::Notify(clients_, &TFIBBase::on_database_disconnected_, false);
  RunDisconnectEvent(after_disconnect_, "AfterDisconnect");
  if (sql_logger_ != nullptr) WriteLog("Disconnect");
}

// Escalates in three stages: first ForceClose, then a forced Detach with its notifications, and,
// if still connected, a bare end of each transaction plus a raw detach. Every stage swallows
// failures, so callers in destructors can rely on it not throwing.
void TFIBDatabase::DropConnection() noexcept {
  if (!Connected()) return;
  try {
    ForceClose();
    return;
  } catch (...) {
  }
  if (Connected()) NoThrow([this] { Detach(true); });
  if (!Connected()) return;
  // A step before the detach failed: the transactions end and the
  // attachment goes without further notice.
  for (TFIBTransaction* tr : transactions_) {
    if (tr != nullptr) NoThrow([&] { tr->EndOnDisconnect(); });
  }
  // The detach result is ignored; the handle is cleared whether or not the client succeeded.
  if (client_library_) client_library_->isc_detach_database(StatusVector(), &handle_);
  handle_ = 0;
}

void TFIBDatabase::RunDisconnectEvent(const TNotifyEvent& Event, const char* Name) {
  if (!Event.Assigned()) return;
  // During destruction the message adds a hint, because a handler failing then has often touched
  // components already freed.
  const char* fmt = IsDestroying()
                        ? "Error of %s.%s. Probably you are trying to get access to destroyed components. %s"
                        : "Error of %s.%s. %s";
  String message;
  try {
    Event(this);
    return;
  } catch (const Exception& e) {
    message = e.Message();
  } catch (const std::exception& e) {
    message = e.what();
  }
  // Wraps the handler's failure in a new Exception naming the component and the event. Exceptions
  // derived from neither Exception nor std::exception pass through unchanged.
  throw Exception(fmt, {CmpFullName(this), Name, message});
}

void TFIBDatabase::Close() {
  if (Connected()) Disconnect(false);
  // Cleared even when the database was not connected, so the next GetAttachmentID asks the server
  // again.
  attachment_id_ = -1;
}

void TFIBDatabase::WriteLog(const String& Operation) {
  sql_logger_->WriteData(CmpFullName(this), Operation, String(), lfConnect);
}

// --- Properties ---------------------------------------------------------------

void TFIBDatabase::SetConnected(bool Value) {
  // While streaming, the value is only stored; Loaded connects once every property has been read.
  if (IsLoading()) {
    streamed_connected_ = Value;
    return;
  }
  if (Value) Connect();
  else Close();
}

bool TFIBDatabase::IsConnectedStored() const {
  // Connected is written to the stream only when the database is connected and ddoStoreConnected
  // is set.
  return Connected() && design_db_options_.Contains(ddoStoreConnected);
}

bool TFIBDatabase::IsLibraryNameStored() const { return library_name_ != DefaultLibraryName; }

void TFIBDatabase::SetDBName(const String& Value) {
  if (Value == db_name_) return;
  // In a designer, renaming closes the connection; at run time it raises while connected.
  if (IsDesigning()) Close();
  else CheckInactive();
  db_name_ = Value;
}

void TFIBDatabase::SetDBParams(TStrings* Value) { db_params_->Assign(Value); }

void TFIBDatabase::DBParamsChanging(TObject*) {
  // Run before each DBParams edit. At run time it raises while connected, so the attachment's
  // parameters cannot change under it; a designer may edit freely.
  if (!IsDesigning()) CheckInactive();
}

// Only marks the DPB stale; Connect rebuilds it lazily on the next attach.
void TFIBDatabase::DBParamsChange(TObject*) { rebuild_dpb_ = true; }

void TFIBDatabase::SetDefaultTransaction(TFIBTransaction* Value) {
  // Links both ways only for a new non-null value. Null clears the property but leaves the old
  // transaction in the transactions list.
  if (Value != nullptr && Value != default_transaction_) {
    Value->AddDatabase(this);
    // A transaction with no default database adopts this one. One that already has a default keeps
    // it.
    if (Value->default_database_ == nullptr) Value->default_database_ = this;
  }
  default_transaction_ = Value;
}

void TFIBDatabase::SetDefaultUpdateTransaction(TFIBTransaction* Value) {
  if (Value != nullptr && Value != default_update_transaction_) {
    Value->AddDatabase(this);
    if (Value->default_database_ == nullptr) Value->default_database_ = this;
  }
  default_update_transaction_ = Value;
}

void TFIBDatabase::SetSQLDialect(Integer Value) {
  // Dialects below 1 are rejected. While connected, any value above the database's own also
  // raises, for example 3 on a dialect-1 database.
  if (Value < 1) RaiseClientError(fceInvalidSQLDialect);
  if (Connected() && Value > GetDatabaseSQLDialect()) RaiseClientError(fceInvalidSQLDialect);
  sql_dialect_ = Value;
}

// A database without a timer reports 0, matching the registered default.
Cardinal TFIBDatabase::Timeout() const { return timer_ != nullptr ? timer_->Interval() : 0; }

void TFIBDatabase::SetTimeout(Cardinal Value) {
  SetIdleTimer(timer_, Value, {this, &TFIBDatabase::IdleTimerTick}, IsDesigning());
}

void TFIBDatabase::IdleTimerTick(TObject*) {
  // Two-tick idle scheme. CheckCall clears idle_ on every client call, a tick with no call since
  // the last one sets it, and the next tick still idle force-closes the connection. The database
  // therefore closes between one and two intervals after its last call.
  if (!Connected()) return;
  if (idle_) {
    ForceClose();
    on_timeout_(this);
  } else {
    idle_ = true;
  }
}

void TFIBDatabase::SetDesignDBOptions(TDesignDBOptions Value) {
  // The option is stored first, so MakeDefault sees it set; removing the option gives up the role
  // under the list lock.
  design_db_options_ = Value;
  if (Value.Contains(ddoIsDefaultDatabase)) {
    MakeDefault();
    return;
  }
  TCriticalSectionGuard guard(State().list_lock);
  if (State().default_database == this) State().default_database = nullptr;
}

// The database that held the default role loses its flag; a database being
// read takes the role in Loaded.
void TFIBDatabase::MakeDefault() {
  TCriticalSectionGuard guard(State().list_lock);
  TFIBDatabase*& current = State().default_database;
  // The previous default loses its design option, so only one database carries the flag.
  if (current != nullptr && current != this) current->design_db_options_.Exclude(ddoIsDefaultDatabase);
  // While streaming, the role is not taken yet; Loaded calls MakeDefault again once reading has
  // finished.
  if (!IsLoading()) current = this;
}

void TFIBDatabase::SetLibraryName(const String& Value) {
  // Checked before the equality test, so even setting the same name raises while connected.
  CheckInactive();
  if (Value == library_name_) return;
  // Dropping the reference makes the next GetClientLibrary load the library under the new name.
  client_library_.reset();
  library_name_ = Value;
}

void TFIBDatabase::SetSQLLogger(ISQLLogger* Value) {
  if (Value != nullptr) {
    Value->RegisterDatabase(this);
    // Free notification lets Notification clear the pointer when the logger component is
    // destroyed.
    if (auto* component = dynamic_cast<TComponent*>(Value)) FreeNotification(component);
  }
  sql_logger_ = Value;
}

// --- Client library and checks ---------------------------------------------------

void TFIBDatabase::LoadClientLibrary() {
  // Loaded lazily, and only once per name change; SharedClientLibrary hands out the library for
  // that name.
  if (!client_library_) client_library_ = SharedClientLibrary(library_name_);
}

IIBClientLibrary* TFIBDatabase::GetClientLibrary() {
  LoadClientLibrary();
  return client_library_.get();
}

ISC_STATUS TFIBDatabase::CheckCall(ISC_STATUS Status, bool Raise) {
  // Every client call counts as activity. Toggling Enabled off and on restarts an enabled timer's
  // countdown, so the idle period is measured from this call.
  idle_ = false;
  if (timer_ != nullptr && timer_->Enabled()) {
    timer_->SetEnabled(false);
    timer_->SetEnabled(true);
  }
  // With Raise false, the status is returned for the caller to handle, as Connect does after
  // leaving its lock.
  if (Raise && Status > 0) RaiseStatusError(GetClientLibrary(), this);
  return Status;
}

void TFIBDatabase::CheckActive() {
  // Brings about a connection that was streamed as open but whose Loaded has not run yet.
  if (streamed_connected_ && !Connected()) Loaded();
  if (Connected()) return;
  if (!IsDesigning()) RaiseClientError(fceDatabaseNotOpen, {CmpFullName(this)});
  const bool saved = use_login_prompt_;
  // The designer prompts only when ConnectParams has no password. If a silent attempt fails, it
  // retries once with the prompt, and that retry's failure is swallowed.
  const bool prompt = connect_params_->Password().empty();
  use_login_prompt_ = prompt;
  try {
    Connect();
  } catch (...) {
    if (!prompt) {
      use_login_prompt_ = true;
      NoThrow([this] { Connect(); });
    }
  }
  // Restored after the attempt. A designer call can return without an error while the database is
  // still disconnected.
  use_login_prompt_ = saved;
}

void TFIBDatabase::CheckInactive() {
  if (Connected()) RaiseClientError(fceDatabaseOpen);
}

void TFIBDatabase::CheckDatabaseName() {
  // Raises for an empty database name; Connect calls this before loading the client library.
  if (db_name_.empty()) RaiseClientError(fceDatabaseNameMissing);
}

// --- Links and transactions -----------------------------------------------------

TFIBBase* TFIBDatabase::Clients(int Index) const {
  CheckListIndex(clients_, Index);
  return clients_[static_cast<size_t>(Index)];
}

int TFIBDatabase::AddClient(TFIBBase* Client) {
  // The returned index is what a link keeps in database_index_ and later passes to RemoveClient.
  clients_.push_back(Client);
  return static_cast<int>(clients_.size()) - 1;
}

void TFIBDatabase::RemoveClient(int Index) {
  // Swap-removes the link via LeaveList and clears its database pointer.
  TFIBBase::LeaveList(clients_, Index, &TFIBBase::database_index_)->database_ = nullptr;
}

void TFIBDatabase::RemoveClients() {
  while (!clients_.empty()) RemoveClient(ClientCount() - 1);
}

TFIBTransaction* TFIBDatabase::Transactions(int Index) const {
  CheckListIndex(transactions_, Index);
  return transactions_[static_cast<size_t>(Index)];
}

int TFIBDatabase::FindTransaction(TFIBTransaction* Transaction) const {
  // Null and absent transactions both give -1.
  if (Transaction == nullptr) return -1;
  auto it = std::find(transactions_.begin(), transactions_.end(), Transaction);
  return it == transactions_.end() ? -1 : static_cast<int>(it - transactions_.begin());
}

int TFIBDatabase::ActiveTransactionCount() const {
  // Null slots left by RemoveTransaction are skipped.
  return static_cast<int>(std::count_if(transactions_.begin(), transactions_.end(),
                                        [](TFIBTransaction* tr) { return tr != nullptr && tr->Active(); }));
}

TFIBTransaction* TFIBDatabase::FirstActiveTransaction() const {
  for (TFIBTransaction* tr : transactions_) {
    if (tr != nullptr && tr->Active()) return tr;
  }
  return nullptr;
}

int TFIBDatabase::AddTransaction(TFIBTransaction* Transaction) {
  if (Transaction == nullptr) return -1;
  int i = FindTransaction(Transaction);
  if (i >= 0) return i;
  // Reuses a null slot so the indices of other transactions stay stable. For [A, null, C], adding
  // D fills index 1 and returns 1.
  auto empty = std::find(transactions_.begin(), transactions_.end(), nullptr);
  if (empty != transactions_.end()) {
    *empty = Transaction;
    return static_cast<int>(empty - transactions_.begin());
  }
  transactions_.push_back(Transaction);
  return static_cast<int>(transactions_.size()) - 1;
}

void TFIBDatabase::RemoveTransaction(int Index) {
  CheckListIndex(transactions_, Index);
  TFIBTransaction* tr = transactions_[static_cast<size_t>(Index)];
  if (tr == nullptr) return;
  // The slot is nulled before the transaction is told, so when RemoveDatabase calls back into this
  // database, FindTransaction gives -1 and the mutual removal stops.
  transactions_[static_cast<size_t>(Index)] = nullptr;
  tr->Unlink(this);
  const int j = tr->FindDatabase(this);
  if (j >= 0) tr->RemoveDatabase(j);
}

void TFIBDatabase::RemoveTransactions() {
  for (int i = TransactionCount() - 1; i >= 0; --i) {
    // A removal can shorten the list by re-entering, so each index is checked against the current
    // count.
    if (i < TransactionCount()) RemoveTransaction(i);
  }
  // Drops the null slots that the removals leave behind.
  transactions_.clear();
}

// --- DBParams helpers -------------------------------------------------------------

int TFIBDatabase::FindDBParamLine(const String& Name) const {
  // Case-insensitive match. An empty name never matches a line.
  const String name = UpperCase(Name);
  if (name.empty()) return -1;
  // The name, with or without the prefix, followed by "=", a blank or the
  // end: "password" does not find a "password_enc" line.
  auto matchesAt = [&name](const String& line, size_t at) {
    if (line.compare(at, name.size(), name) != 0) return false;
    const size_t next = at + name.size();
    return next == line.size() || line[next] == '=' || static_cast<unsigned char>(line[next]) <= ' ';
  };
  for (int i = 0; i < db_params_->Count(); ++i) {
    const String line = UpperCase(db_params_->Strings(i));
    if (matchesAt(line, 0) || (line.compare(0, 8, "ISC_DPB_") == 0 && matchesAt(line, 8))) return i;
  }
  return -1;
}

String TFIBDatabase::GetDPBParamValue(Integer Item) const {
  const char* name = DPBParamName(Item);
  // An item with no known parameter name, a missing line, or a line without '=' all give an empty
  // string.
  if (name == nullptr) return String();
  const int i = FindDBParamLine(name);
  if (i < 0) return String();
  const String line = db_params_->Strings(i);
  const size_t eq = line.find('=');
  return eq == String::npos ? String() : line.substr(eq + 1);
}

void TFIBDatabase::SetDBParamValue(const String& Name, const String& Value) {
  const int i = FindDBParamLine(Name);
  // An empty value deletes the line instead of writing "name=". Every edit passes through the
  // DBParams change handlers.
  if (Value.empty()) {
    if (i >= 0) db_params_->Delete(i);
    return;
  }
  const String line = Name + "=" + Value;
  if (i >= 0) db_params_->Put(i, line);
  else db_params_->Add(line);
}

void TFIBDatabase::SetDPBParamValue(Integer Item, const String& Value) {
  // Items with no known parameter name are ignored.
  if (const char* name = DPBParamName(Item)) SetDBParamValue(name, Value);
}

// --- BLOB filters -------------------------------------------------------------------

void TFIBDatabase::StoreCachedItem(void*& Buffer, Integer& Size, bool Read, Integer SubType) {
  // Without filters, the buffer and size are left unchanged.
  if (blob_filters_) blob_filters_->ApplyFilter(Buffer, Size, Read, SubType);
}

bool TFIBDatabase::FindCachedItem(Integer SubType) const {
  int position = 0;
  // False when no filters exist; the found position is not used.
  return blob_filters_ && blob_filters_->Find(SubType, position);
}

// --- Server information ---------------------------------------------------------------

Integer TFIBDatabase::GetIntegerInfo(Byte Item, bool& Answered) {
  // Asks the server for one item. The answer holds the item byte, a two-byte little-endian length
  // read with isc_vax_integer, then the value. An answer that starts with another item byte sets
  // Answered false and returns 0.
  CheckActive();
  IIBClientLibrary* lib = GetClientLibrary();
  const char item = static_cast<char>(Item);
  char answer[512] = {};
  CheckCall(lib->isc_database_info(StatusVector(), &handle_, 1, &item, sizeof answer, answer), true);
  Answered = static_cast<Byte>(answer[0]) == Item;
  if (!Answered) return 0;
  const auto length = static_cast<short>(lib->isc_vax_integer(answer + 1, 2));
  // Only lengths 1 to 4 fit an Integer. Any other length returns 0 while Answered stays true.
  if (length <= 0 || length > 4) return 0;
  return static_cast<Integer>(lib->isc_vax_integer(answer + 3, length));
}

String TFIBDatabase::GetStringInfo(Byte Item, int BufferSize, bool& Answered) {
  CheckActive();
  IIBClientLibrary* lib = GetClientLibrary();
  const char item = static_cast<char>(Item);
  std::vector<char> answer(static_cast<size_t>(BufferSize), 0);
  CheckCall(lib->isc_database_info(StatusVector(), &handle_, 1, &item, static_cast<short>(BufferSize), answer.data()),
            true);
  Answered = static_cast<Byte>(answer[0]) == Item;
  if (!Answered) return String();
  // Index 3 holds the count of strings and is skipped. Index 4 holds the first string's length,
  // and its text starts at index 5, clamped to the buffer. Only the first string is returned.
  const size_t length = static_cast<Byte>(answer[4]);
  return String(answer.data() + 5, std::min(length, answer.size() - 5));
}

Integer TFIBDatabase::GetAttachmentID() {
  if (!Connected()) return -1;
  if (attachment_id_ == -1) {
    bool answered = false;
    const Integer id = GetIntegerInfo(kInfoAttachmentId, answered);
    // An unanswered query leaves -1 in the cache, so the next call asks again.
    attachment_id_ = answered ? id : -1;
  }
  return attachment_id_;
}

Integer TFIBDatabase::GetDatabaseSQLDialect() {
  bool answered = false;
  const Integer dialect = GetIntegerInfo(kInfoSQLDialect, answered);
  // A server that does not answer is taken as dialect 1.
  return answered ? dialect : 1;
}

String TFIBDatabase::GetServerVersion() {
  bool answered = false;
  return GetStringInfo(kInfoServerVersion, 1024, answered);
}

String TFIBDatabase::GetFirebirdVersion() {
  bool answered = false;
  return GetStringInfo(kInfoFirebirdVersion, 512, answered);
}

Integer TFIBDatabase::GetODSVersion() {
  bool answered = false;
  return GetIntegerInfo(kInfoODSVersion, answered);
}

Integer TFIBDatabase::GetODSMinorVersion() {
  bool answered = false;
  return GetIntegerInfo(kInfoODSMinorVersion, answered);
}

Integer TFIBDatabase::GetAttachmentCharSetID() {
  bool answered = false;
  const Integer id = GetIntegerInfo(kInfoCharSet, answered);
  return answered ? id : -1;
}

Integer TFIBDatabase::GetBaseLevel() {
  bool answered = false;
  return GetIntegerInfo(kInfoBaseLevel, answered);
}

// Skips the first four characters and never reads the last one. Each non-digit closes a part, and
// an empty or out-of-range part gives 0. "XX-V3.0.7.33374 Name" yields 3, 0, 7, 33374. Parts
// beyond four, and digits not followed by a non-digit, are left out.
void ParseServerVersionText(const String& Version, Integer (&Numbers)[4]) {
  String digits;
  int part = 0;
  for (size_t i = 4; i + 1 < Version.size() && part < 4; ++i) {
    const char c = Version[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else {
      Numbers[part++] = digits.empty() ? 0 : StrToIntDef(digits, 0);
      digits.clear();
    }
  }
}

void TFIBDatabase::ParseServerVersion() {
  // Depends on is_firebird_, so DetectServerFeatures sets that flag before its first version
  // query.
  ParseServerVersionText(is_firebird_ ? GetFirebirdVersion() : GetServerVersion(), server_version_);
}

Integer TFIBDatabase::GetServerMajorVersion() {
  // -1 in the first slot means the version has not been parsed since the last Connect; every
  // getter parses it on demand.
  if (server_version_[0] == -1) ParseServerVersion();
  return server_version_[0];
}

Integer TFIBDatabase::GetServerMinorVersion() {
  if (server_version_[0] == -1) ParseServerVersion();
  return server_version_[1];
}

Integer TFIBDatabase::GetServerRelease() {
  if (server_version_[0] == -1) ParseServerVersion();
  return server_version_[2];
}

Integer TFIBDatabase::GetServerBuild() {
  if (server_version_[0] == -1) ParseServerVersion();
  return server_version_[3];
}

void TFIBDatabase::DetectServerFeatures() {
  LoadClientLibrary();
  bool answered = false;
  // A server that answers the Firebird version item is taken as Firebird; any other is checked for
  // a major version of 8 or more.
  GetStringInfo(kInfoFirebirdVersion, 512, answered);
  is_firebird_ = answered;
  is_ib8_ = !is_firebird_ && GetServerMajorVersion() >= 8;
  if (is_firebird_ && GetServerMajorVersion() >= 2) {
    const Integer charset = GetAttachmentCharSetID();
    // The attachment's character set ID must fall within the bitset and be one UnicodeCharSetIDs
    // marks. ID 0 also counts for unicode_or_none_.
    unicode_attachment_ = charset >= 0 && charset < 256 && UnicodeCharSetIDs().test(static_cast<size_t>(charset));
    unicode_or_none_ = unicode_attachment_ || charset == 0;
    const Integer major = GetServerMajorVersion(), minor = GetServerMinorVersion();
    const Integer ods = GetODSVersion(), odsMinor = GetODSMinorVersion();
    // Needs all three: a unicode or zero-ID set, a server of 2.1 or later, and ODS 11.1 or later.
    // A 2.5 server on ODS 11.2 with a unicode set gives true, while ODS 11.0 gives false.
    is_ods11_1_ = unicode_or_none_ && (major > 2 || (major == 2 && minor >= 1)) &&
                  (ods > 11 || (ods == 11 && odsMinor >= 1));
  } else {
    // Older servers give no charset answer, so the name from ConnectParams decides; an empty name
    // counts as NONE.
    const String charset = UpperCase(connect_params_->CharSet());
    unicode_attachment_ = charset == "UNICODE_FSS" || charset == "UTF8";
    unicode_or_none_ = unicode_attachment_ || charset == "NONE" || charset.empty();
    is_ods11_1_ = false;
  }
  if (!IsDesigning() && blob_swap_support_->Active() && !blob_swap_support_->GetSwapDir().empty())
    StartValidateBlobCache(this);
  // OnConnect and the after-connect callbacks run only after every flag is set. The loop stops as
  // soon as a callback disconnects.
  on_connect_(this);
  for (int i = 0; i < after_connect_events_->Count() && Connected(); ++i)
    after_connect_events_->GetCallBack(i).As<void(TObject*)>()(this);
}

TCharSetIDs TFIBDatabase::UnicodeCharSetIDs() const {
  TCharSetIDs ids;
  // ID 3 is marked in every case. The server-specific IDs are added only while connected, because
  // is_firebird_ and is_ib8_ are only valid then.
  ids.set(3);
  if (!Connected()) return ids;
  if (is_firebird_) {
    ids.set(4);
  } else if (is_ib8_) {
    ids.set(8);
    ids.set(59);
    ids.set(64);
  }
  return ids;
}

Integer TFIBDatabase::BytesPerCharacter(Integer CharSetID) const {
  // ID 3 always takes 3 bytes. Other IDs depend on the detected server, and 1 is the fallback,
  // including while disconnected.
  if (CharSetID == 3) return 3;
  if (!Connected()) return 1;
  if (is_firebird_) return CharSetID == 4 ? 4 : 1;
  if (is_ib8_) {
    switch (CharSetID) {
      case 8:
      case 64:
        return 2;
      case 59:
        return 4;
      default:
        return 1;
    }
  }
  return 1;
}

bool TFIBDatabase::IsUnicodeCharSet() const {
  // While connected, the flag detected at connect decides; otherwise the ConnectParams name does,
  // with NONE and an empty name counting too.
  if (Connected()) return unicode_or_none_;
  const String charset = UpperCase(connect_params_->CharSet());
  return charset == "UNICODE_FSS" || charset == "NONE" || charset == "UTF8" || charset.empty();
}

bool TFIBDatabase::NeedUnicodeConvert() const {
  // Unlike IsUnicodeCharSet, NONE and an empty name do not count here.
  if (Connected()) return unicode_attachment_;
  const String charset = UpperCase(connect_params_->CharSet());
  return charset == "UNICODE_FSS" || charset == "UTF8";
}

bool TFIBDatabase::IsConnectionAlive() {
  if (!Connected()) return false;
  try {
    // A cheap info round trip; a call that throws a std::exception counts as a lost connection.
    GetBaseLevel();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TFIBDatabase::TestConnected() {
  if (IsConnectionAlive()) return true;
  // A dead attachment is dropped without throwing, so Connected reports false afterwards.
  DropConnection();
  return false;
}

bool TFIBDatabase::IsDBIdItem4() {
  CheckActive();
  // 0 means not yet asked. The cached value is the first byte after the item and its two-byte
  // length, and the method is true when that byte is 4.
  if (db_id_item4_ == 0) {
    IIBClientLibrary* lib = GetClientLibrary();
    const char item = static_cast<char>(kInfoDbId);
    char answer[512] = {};
    CheckCall(lib->isc_database_info(StatusVector(), &handle_, 1, &item, sizeof answer, answer), true);
    db_id_item4_ = static_cast<Byte>(answer[3]);
  }
  return db_id_item4_ == 4;
}

// ===========================================================================
// TFIBTransaction

TFIBTransaction::TFIBTransaction(TComponent* AOwner) : TComponent(AOwner) {
  cs_monitor_support_ = std::make_unique<TCSMonitorSupport>(this);
  tr_params_ = std::make_unique<TStringList>();
  tr_params_->SetOnChanging({this, &TFIBTransaction::TRParamsChanging});
  tr_params_->SetOnChange({this, &TFIBTransaction::TRParamsChange});
  // One callback list for each event kind, indexed by tek values from tekBeforeStart to
  // tekBeforeDestroy.
  for (auto& list : handlers_) list = std::make_unique<TCallBackList>(nullptr);
  // Placed in a designer: the process-wide default database.
  if (AOwner != nullptr && AOwner->IsDesigning() && !ChainLoading(AOwner)) {
    if (TFIBDatabase* db = GlobalDefaultDatabase()) SetDefaultDatabase(db);
  }
}

void TFIBTransaction::BeforeDestruction() {
  Destroying();
  // The timer goes first, so no idle tick ends the transaction while it is being destroyed.
  delete timer_;
  timer_ = nullptr;
  if (Active()) {
    try {
      // A normal end with the hard timeout action fires every handler and notification. If
      // anything throws, the handle is rolled back directly and cleared.
      EndOnDisconnect();
    } catch (...) {
      // A handler refused: the transaction still ends (nothing may leave a
      // destructor).
      if (Active() && client_library_) client_library_->isc_rollback_transaction(StatusVector(), &handle_);
      handle_ = 0;
    }
  }
  TCallBackList* beforeDestroy = handlers_[tekBeforeDestroy].get();
  for (int i = beforeDestroy->Count() - 1; i >= 0; --i) {
    auto handler = beforeDestroy->GetCallBack(i).As<void(TObject*)>();
    NoThrow([&] { handler(this); });
  }
  // Links are detached directly rather than through RemoveClient, and the list is cleared after
  // the loop. The index re-check covers free handlers that shrink the list.
  for (int i = ClientCount() - 1; i >= 0; --i) {
    if (i >= ClientCount()) continue;
    TFIBBase* link = clients_[static_cast<size_t>(i)];
    TFIBBaseNotifyEvent handler = link->on_transaction_free_;
    NoThrow([&] { handler(link); });
    link->transaction_ = nullptr;
    link->transaction_index_ = -1;
  }
  clients_.clear();
  // Unlinks each database both ways, so none keeps this transaction as a default.
  RemoveDatabases();
  TComponent::BeforeDestruction();
}

TFIBTransaction::~TFIBTransaction() = default;

void TFIBTransaction::Loaded() {
  TComponent::Loaded();
  const bool start = streamed_active_;
  // Cleared before starting, because CheckInTransaction calls Loaded while the flag is set and the
  // transaction is inactive.
  streamed_active_ = false;
  if (start && !Active()) StartTransaction();
}

// 1. checks; 2. the TPB; 3. one TEB entry per database (each database
// checked active; its own parameter text when it has one); 4. starting
// notifications; 5. before-start handlers (last first), the start, after-start
// handlers (last first); 6. started notifications; 7. monitor; 8. logger.
void TFIBTransaction::StartTransaction() {
  // Raises when already active, and raises when no database is listed. The second check also makes
  // MainDatabase non-null below.
  CheckNotInTransaction();
  CheckDatabasesInList();
  // The shared TPB is rebuilt only after a TRParams change.
  if (rebuild_tpb_) {
    BuildTPB(tr_params_.get(), tpb_, tpb_length_);
    rebuild_tpb_ = false;
  }
  // The client's transaction existence block entry.
  struct TTEB {
    isc_db_handle* Database;
    int TPBLength;
    const char* TPB;
  };
  const size_t count = databases_.size();
  std::vector<TTEB> teb(count);
  // Holds each database's own TPB until the start call returns, since the entries point into these
  // strings.
  std::vector<String> ownTPB(count);
  for (size_t i = 0; i < count; ++i) {
    TFIBDatabase* db = databases_[i];
    // At run time this raises for a closed database; in a designer it may connect it.
    db->CheckActive();
    SmallInt ownLength = 0;
    if (!database_tr_params_[i].empty()) {
      TStringList lines;
      lines.SetText(database_tr_params_[i]);
      BuildTPB(&lines, ownTPB[i], ownLength);
    }
    teb[i].Database = db->HandlePtr();
    // A database whose own parameter text builds to zero length falls back to the shared TPB.
    if (ownLength > 0) {
      teb[i].TPBLength = ownLength;
      teb[i].TPB = ownTPB[i].data();
    } else {
      teb[i].TPBLength = tpb_length_;
      teb[i].TPB = tpb_.data();
    }
  }
  TFIBBase::Notify(clients_, &TFIBBase::on_transaction_starting_, false);
  // Checked again because a starting notification handler may have started the transaction
  // already.
  if (!Active()) {
    CallStartHandlers(handlers_[tekBeforeStart].get());
    IIBClientLibraryRef lib(MainDatabase()->GetClientLibrary());
    const ISC_STATUS status =
        CheckCall(lib->isc_start_multiple(StatusVector(), &handle_, static_cast<short>(count), teb.data()), false);
    if (status > 0) {
      handle_ = 0;
      RaiseStatusError(lib.get(), this);
    }
    // The library is kept so later end and info calls work even if the database list changes.
    client_library_ = lib;
    CallStartHandlers(handlers_[tekAfterStart].get());
  }
  TFIBBase::Notify(clients_, &TFIBBase::on_transaction_started_, false);
  if (MonitoringActive()) {
    if (TFIBSQLMonitorHook* hook = GetMonitorHook()) hook->TRStart(this);
  }
  if (TFIBDatabase* db = MainDatabase(); db != nullptr && db->SQLLogger() != nullptr)
    WriteLog("StartTransaction(TransactionID=" + IntToStr(TransactionID()) + ")");
}

// 1. CheckInTransaction; 2. logger; 3./4. ending notifications (last first),
// before-end handlers (in order), the end, ended notifications, after-end
// handlers; 5. monitor; 6. (designer only: statements free their handles);
// 7. the cached id is cleared.
void TFIBTransaction::EndTransaction(TTransactionAction Action, bool Force) {
  // Indexed by the action's value, so the order follows TTransactionAction.
  static constexpr const char* kWords[] = {"RollBack", "RollBackRetianing", "Commit", "CommitRetianing"};
  CheckInTransaction();
  if (TFIBDatabase* db = MainDatabase(); db != nullptr && db->SQLLogger() != nullptr)
    WriteLog(kWords[Action] + String("(TransactionID=") + IntToStr(TransactionID()) + ") ");
  // The monitor's texts name the id, which a hard end takes away.
  if (MonitoringActive()) TransactionID();
  IIBClientLibraryRef lib = client_library_;
  // Falls back to the main database's library when this transaction never started through
  // StartTransaction.
  if (!lib) lib = IIBClientLibraryRef(MainDatabase()->GetClientLibrary());

  const bool was_ending = ending_;
  const TTransactionAction was_action = ending_action_;
  ending_ = true;
  ending_action_ = Action;
  // The guard restores the previous ending state on every exit, including a raise, so a nested end
  // restores the outer one.
  struct TEndingReset {
    TFIBTransaction* tr;
    bool ending;
    TTransactionAction action;
    ~TEndingReset() { tr->ending_ = ending, tr->ending_action_ = action; }
  } ending_reset{this, was_ending, was_action};
  TFIBBase::Notify(clients_, &TFIBBase::on_transaction_ending_, true);
  // Before-end handlers run in order. A throw aborts the end with the transaction still active.
  CallEndHandlers(handlers_[tekBeforeEnd].get(), Action, Force);
  String forcedRollback;
  bool rolledBack = false;
  switch (Action) {
    case TACommitRetaining:
      CheckCall(lib->isc_commit_retaining(StatusVector(), &handle_), true);
      break;
    case TARollbackRetaining:
      CheckCall(lib->isc_rollback_retaining(StatusVector(), &handle_), true);
      break;
    case TACommit:
    case TARollback: {
      const ISC_STATUS status =
          CheckCall(Action == TACommit ? lib->isc_commit_transaction(StatusVector(), &handle_)
                                       : lib->isc_rollback_transaction(StatusVector(), &handle_),
                    false);
      // Without Force, a refused commit or rollback raises. With Force, a refused commit keeps its
      // message and a rollback is tried. rolledBack is true only when that rollback returns 0.
      if (status > 0) {
        if (!Force) RaiseStatusError(lib.get(), this);
        if (Action == TACommit) forcedRollback = StatusMessage(lib.get(), this);
        rolledBack = lib->isc_rollback_transaction(StatusVector(), &handle_) == 0;
      }
      // A forced end clears the handle even when both calls failed, so the component is inactive
      // either way.
      if (Force) handle_ = 0;
      break;
    }
  }
  TFIBBase::Notify(clients_, &TFIBBase::on_transaction_ended_, true);
  CallEndHandlers(handlers_[tekAfterEnd].get(), Action, Force);
  // A forced commit that fell back to a rollback is reported only as a rollback, and never as a
  // commit.
  if (!forcedRollback.empty()) {
    ReportForcedRollback(forcedRollback + (rolledBack ? "" : "The rollback failed as well.\r\n"));
  } else if (MonitoringActive()) {
    if (TFIBSQLMonitorHook* hook = GetMonitorHook()) {
      switch (Action) {
        case TARollback:
          hook->TRRollback(this);
          break;
        case TARollbackRetaining:
          hook->TRRollbackRetaining(this);
          break;
        case TACommit:
          hook->TRCommit(this);
          break;
        case TACommitRetaining:
          hook->TRCommitRetaining(this);
          break;
      }
    }
  }
  // Cleared after every end, retaining ones included, so TransactionID asks the server again next
  // time.
  transaction_id_ = 0;
}

// A forced commit that the server refused ended in a rollback: the monitor
// and the logger hear of it instead of a commit.
void TFIBTransaction::ReportForcedRollback(const String& Message) {
  // Writes to the monitor and the logger on their own conditions; either one can be absent.
  const String text = "Commit failed, transaction rolled back:\r\n" + Message;
  if (MonitoringActive()) {
    TFIBSQLMonitorHook* hook = GetMonitorHook();
    if (hook != nullptr && default_database_ != nullptr && hook->KindMonitored(mdkTransaction))
      hook->WriteSQLData(TransactionText(Name(), mtaRollback, transaction_id_) + kCRLF + text, mdkTransaction);
  }
  if (TFIBDatabase* db = MainDatabase(); db != nullptr && db->SQLLogger() != nullptr)
    db->SQLLogger()->WriteData(CmpFullName(this), "RollBack(TransactionID=" + IntToStr(transaction_id_) + ") ", text,
                               lfTransact);
}

void TFIBTransaction::WriteLog(const String& Operation) {
  // Callers check that a main database with a logger exists before calling this.
  MainDatabase()->SQLLogger()->WriteData(CmpFullName(this), Operation,
                                         "TransactionParams:\r\n" + tr_params_->Text(), lfTransact);
}

void TFIBTransaction::EndOnDisconnect() {
  // Forced hard end: a TACommitRetaining timeout action commits, and a refused commit then rolls
  // back.
  if (Active()) EndTransaction(HardAction(timeout_action_), true);
}

void TFIBTransaction::CallStartHandlers(TCallBackList* List) {
  // Start handlers run last-registered first.
  for (int i = List->Count() - 1; i >= 0; --i) List->GetCallBack(i).As<void(TObject*)>()(this);
}

void TFIBTransaction::CallEndHandlers(TCallBackList* List, TTransactionAction Action, bool Force) {
  // The list is read as TEndTrEvent callbacks, so only AddEndTransactionEvent may fill the end
  // kinds.
  for (int i = 0; i < List->Count(); ++i)
    List->GetCallBack(i).As<TEndTrEvent::Signature>()(this, Action, Force);
}

// --- Properties ---------------------------------------------------------------

void TFIBTransaction::SetActive(bool Value) {
  if (IsLoading()) {
    // While streaming, the value is only stored; Loaded starts the transaction later.
    streamed_active_ = Value;
    return;
  }
  if (Value && !Active()) StartTransaction();
  else if (!Value && Active()) Rollback();
}

bool TFIBTransaction::IsActiveStored() const {
  TFIBDatabase* db = MainDatabase();
  // Active is stored only when the main database itself stores Connected, so a streamed
  // transaction never starts without its database.
  return Active() && db != nullptr && db->IsConnectedStored();
}

void TFIBTransaction::SetDefaultDatabase(TFIBDatabase* Value) {
  if (Value == default_database_) return;
  CheckNotInTransaction();
  if (Value != nullptr) {
    // The old default is swapped in place, keeping its index and clearing its per-database
    // parameters. Setting null clears only the default, and the database stays listed.
    if (default_database_ != nullptr && FindDatabase(default_database_) >= 0) ReplaceDatabase(default_database_, Value);
    else AddDatabase(Value);
  }
  default_database_ = Value;
}

Cardinal TFIBTransaction::Timeout() const { return timer_ != nullptr ? timer_->Interval() : 0; }

void TFIBTransaction::SetTimeout(Cardinal Value) {
  SetIdleTimer(timer_, Value, {this, &TFIBTransaction::IdleTimerTick}, IsDesigning());
}

void TFIBTransaction::IdleTimerTick(TObject*) {
  if (!Active()) return;
  // Same two-tick scheme as the database, but with the configured action as it is. A retaining
  // action leaves the transaction active, so the cycle repeats.
  if (idle_) {
    EndTransaction(timeout_action_, true);
    on_timeout_(this);
  } else {
    idle_ = true;
  }
}

void TFIBTransaction::SetTRParams(TStrings* Value) { tr_params_->Assign(Value); }

void TFIBTransaction::TRParamsChanging(TObject*) { CheckNotInTransaction(); }

void TFIBTransaction::TRParamsChange(TObject*) { rebuild_tpb_ = true; }

// --- Checks -------------------------------------------------------------------------

ISC_STATUS TFIBTransaction::CheckCall(ISC_STATUS Status, bool Raise) {
  // Activity on the transaction also counts for every database in it. Unlike the database's
  // CheckCall, it does not restart the timer countdown.
  for (TFIBDatabase* db : databases_) db->idle_ = false;
  idle_ = false;
  if (Raise && Status > 0) {
    IIBClientLibrary* lib = client_library_.get();
    // Library choice: the one saved at start, else the first database's, else a generic client
    // error.
    if (lib == nullptr && !databases_.empty()) lib = databases_.front()->GetClientLibrary();
    if (lib == nullptr) RaiseClientError(fceUnknownError);
    RaiseStatusError(lib, this);
  }
  return Status;
}

void TFIBTransaction::CheckInTransaction() {
  if (streamed_active_ && !Active()) Loaded();
  if (Active()) return;
  // A designer starts the transaction on demand; at run time an inactive transaction raises.
  if (IsDesigning()) StartTransaction();
  else RaiseClientError(fceTransactionNotActive, {CmpFullName(this)});
}

void TFIBTransaction::CheckNotInTransaction() {
  if (Active()) RaiseClientError(fceTransactionActive, {CmpFullName(this)});
}

void TFIBTransaction::CheckDatabasesInList() {
  if (databases_.empty()) RaiseClientError(fceNoDatabasesInTransaction, {CmpFullName(this)});
}

Int64 TFIBTransaction::TransactionID() {
  // A cached id of 1 or more is returned without a server call; an inactive transaction reports 0.
  if (transaction_id_ >= 1) return transaction_id_;
  if (!Active()) return 0;
  IIBClientLibrary* lib = client_library_.get();
  const char item = isc_info_tra_id;
  char answer[32] = {};
  CheckCall(lib->isc_transaction_info(StatusVector(), &handle_, 1, &item, sizeof answer, answer), true);
  if (answer[0] == isc_info_tra_id) {
    const auto length = static_cast<short>(lib->isc_vax_integer(answer + 1, 2));
    // The answer holds the item byte, a two-byte length, then the id. Lengths from 1 to 8 fill the
    // cache, and anything else leaves it at 0.
    if (length > 0 && length <= 8)
      transaction_id_ = lib->isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(answer + 3), length);
  }
  return transaction_id_;
}

// --- Databases ------------------------------------------------------------------------

TFIBDatabase* TFIBTransaction::Databases(int Index) const {
  CheckListIndex(databases_, Index);
  return databases_[static_cast<size_t>(Index)];
}

TFIBDatabase* TFIBTransaction::MainDatabase() const {
  // The default database when set, else the first listed, else null.
  if (default_database_ != nullptr) return default_database_;
  return databases_.empty() ? nullptr : databases_.front();
}

int TFIBTransaction::FindDatabase(TFIBDatabase* Database) const {
  if (Database == nullptr) return -1;
  auto it = std::find(databases_.begin(), databases_.end(), Database);
  return it == databases_.end() ? -1 : static_cast<int>(it - databases_.begin());
}

int TFIBTransaction::AddDatabase(TFIBDatabase* Database) {
  if (Database == nullptr) return -1;
  const int i = FindDatabase(Database);
  if (i >= 0) return i;
  // Every database must share one client library name. With "A" listed first, adding a database on
  // "B" throws.
  if (!databases_.empty() && databases_.front()->LibraryName() != Database->LibraryName())
    throw Exception("%s.\r\nTransaction can't work with different client library.", {CmpFullName(this)});
  Database->AddTransaction(this);
  databases_.push_back(Database);
  // An empty per-database parameter text is kept in step with databases_, so both lists share
  // their indices.
  database_tr_params_.emplace_back();
  return static_cast<int>(databases_.size()) - 1;
}

void TFIBTransaction::Unlink(TFIBDatabase* Database) {
  // Clears the defaults both ways, so neither side keeps a stale pointer after the link breaks.
  if (Database->default_transaction_ == this) Database->default_transaction_ = nullptr;
  if (Database->default_update_transaction_ == this) Database->default_update_transaction_ = nullptr;
  if (default_database_ == Database) default_database_ = nullptr;
}

void TFIBTransaction::RemoveDatabase(int Index) {
  CheckListIndex(databases_, Index);
  TFIBDatabase* db = databases_[static_cast<size_t>(Index)];
  // Erased before the database is told, so its call back through FindDatabase gives -1 and the
  // mutual removal stops.
  databases_.erase(databases_.begin() + Index);
  database_tr_params_.erase(database_tr_params_.begin() + Index);
  Unlink(db);
  const int j = db->FindTransaction(this);
  if (j >= 0) db->RemoveTransaction(j);
}

void TFIBTransaction::ReplaceDatabase(TFIBDatabase* OldDatabase, TFIBDatabase* NewDatabase) {
  const int i = FindDatabase(OldDatabase);
  // If the old database is not listed, this simply adds the new one. If the new one is null or
  // already listed, the old one is removed instead.
  if (i < 0) {
    AddDatabase(NewDatabase);
    return;
  }
  if (NewDatabase == nullptr || FindDatabase(NewDatabase) >= 0) {
    RemoveDatabase(i);
    return;
  }
  for (TFIBDatabase* db : databases_) {
    // The library check skips the database being replaced, so swapping the only database may
    // change libraries.
    if (db != OldDatabase && db->LibraryName() != NewDatabase->LibraryName())
      throw Exception("%s.\r\nTransaction can't work with different client library.", {CmpFullName(this)});
  }
  NewDatabase->AddTransaction(this);
  databases_[static_cast<size_t>(i)] = NewDatabase;
  // The new database starts with no parameter text of its own and uses the shared TPB.
  database_tr_params_[static_cast<size_t>(i)].clear();
  Unlink(OldDatabase);
  const int j = OldDatabase->FindTransaction(this);
  if (j >= 0) OldDatabase->RemoveTransaction(j);
}

void TFIBTransaction::RemoveDatabases() {
  while (!databases_.empty()) RemoveDatabase(DatabaseCount() - 1);
}

const String& TFIBTransaction::DatabaseTRParams(int Index) const {
  // Indexed like Databases; an empty text means the shared TRParams apply.
  CheckListIndex(database_tr_params_, Index);
  return database_tr_params_[static_cast<size_t>(Index)];
}

void TFIBTransaction::SetDatabaseTRParams(int Index, const String& Text) {
  CheckListIndex(database_tr_params_, Index);
  database_tr_params_[static_cast<size_t>(Index)] = Text;
}

// --- Links -------------------------------------------------------------------------------

TFIBBase* TFIBTransaction::Clients(int Index) const {
  CheckListIndex(clients_, Index);
  return clients_[static_cast<size_t>(Index)];
}

int TFIBTransaction::AddClient(TFIBBase* Client) {
  // The returned index is what a link keeps in transaction_index_.
  clients_.push_back(Client);
  return static_cast<int>(clients_.size()) - 1;
}

void TFIBTransaction::RemoveClient(int Index) {
  // Swap-removes the link and clears its transaction pointer.
  TFIBBase::LeaveList(clients_, Index, &TFIBBase::transaction_index_)->transaction_ = nullptr;
}

void TFIBTransaction::RemoveClients() {
  while (!clients_.empty()) RemoveClient(ClientCount() - 1);
}

// --- Handlers ---------------------------------------------------------------------------

TCallBackList* TFIBTransaction::HandlerList(int Kind) const {
  // Out-of-range kinds fail an assertion before any list is indexed.
  if (Kind < tekBeforeStart || Kind > tekBeforeDestroy)
    AssertionFailed("Invalid transaction event kind", __FILE__, __LINE__);
  return handlers_[Kind].get();
}

void TFIBTransaction::AddTransactionEvent(int Kind, const TNotifyEvent& Handler) {
  // The end kinds carry extra arguments and go through the end-event methods instead.
  if (Kind == tekBeforeEnd || Kind == tekAfterEnd)
    AssertionFailed("Invalid transaction event kind", __FILE__, __LINE__);
  HandlerList(Kind)->AddCallBack(Handler);
}

void TFIBTransaction::RemoveTransactionEvent(int Kind, const TNotifyEvent& Handler) {
  if (Kind == tekBeforeEnd || Kind == tekAfterEnd)
    AssertionFailed("Invalid transaction event kind", __FILE__, __LINE__);
  HandlerList(Kind)->RemoveCallBack(Handler);
}

void TFIBTransaction::AddEndTransactionEvent(int Kind, const TEndTrEvent& Handler) {
  // Only the before-end and after-end kinds accept TEndTrEvent callbacks.
  if (Kind != tekBeforeEnd && Kind != tekAfterEnd)
    AssertionFailed("Invalid transaction event kind", __FILE__, __LINE__);
  HandlerList(Kind)->AddCallBack(Handler);
}

void TFIBTransaction::RemoveEndTransactionEvent(int Kind, const TEndTrEvent& Handler) {
  if (Kind != tekBeforeEnd && Kind != tekAfterEnd)
    AssertionFailed("Invalid transaction event kind", __FILE__, __LINE__);
  HandlerList(Kind)->RemoveCallBack(Handler);
}

// ===========================================================================
// TFIBBase

TFIBBase::~TFIBBase() {
  // Leaves both owners' link lists, so neither keeps a pointer to a destroyed link.
  SetDatabase(nullptr);
  SetTransaction(nullptr);
}

String TFIBBase::OwnerName() const {
  // An owner that is not a component gives an empty name in the error texts.
  auto* component = dynamic_cast<TComponent*>(owner_);
  return component != nullptr ? CmpFullName(component) : String();
}

void TFIBBase::CheckDatabase() {
  if (database_ == nullptr) RaiseClientError(fceDatabaseNotAssigned, {OwnerName()});
  // At run time this raises when the database is closed; in a designer it may connect.
  database_->CheckActive();
}

void TFIBBase::CheckTransaction() {
  if (transaction_ == nullptr) RaiseClientError(fceTransactionNotAssigned, {OwnerName()});
  transaction_->CheckInTransaction();
}

void TFIBBase::SetDatabase(TFIBDatabase* Value) {
  if (Value == database_) return;
  // The stored index must still be valid here; RemoveClient relies on it to find the slot.
  if (database_ != nullptr) database_->RemoveClient(database_index_);
  database_ = Value;
  if (Value == nullptr) return;
  database_index_ = Value->AddClient(this);
  auto* owner = dynamic_cast<TComponent*>(owner_);
  // A link with no transaction adopts the database's default transaction, except while its owner
  // chain is streaming; links with no owner never adopt one.
  if (transaction_ == nullptr && owner_ != nullptr && !(owner != nullptr && ChainLoading(owner)))
    SetTransaction(Value->DefaultTransaction());
}

void TFIBBase::SetTransaction(TFIBTransaction* Value) {
  if (Value == transaction_) return;
  if (transaction_ != nullptr) transaction_->RemoveClient(transaction_index_);
  transaction_ = Value;
  if (Value == nullptr) return;
  transaction_index_ = Value->AddClient(this);
  // A database already in the transaction is kept. Otherwise the link moves to the transaction's
  // main database: a link on A that gets a transaction over only B ends up on B.
  if (database_ != nullptr && Value->FindDatabase(database_) >= 0) return;
  if (Value->DatabaseCount() > 0) SetDatabase(Value->MainDatabase());
}

TFIBBase* TFIBBase::LeaveList(std::vector<TFIBBase*>& List, int Index, int TFIBBase::*Slot) {
  CheckListIndex(List, Index);
  // Swap-remove: the last link takes the slot and its stored index is updated, then the removed
  // link's index becomes -1. Removing index 0 from [a, b, c] leaves [c, b] with c at 0. When the
  // link is the last one, the -1 is written last.
  TFIBBase* link = List[static_cast<size_t>(Index)];
  TFIBBase* last = List.back();
  List[static_cast<size_t>(Index)] = last;
  last->*Slot = Index;
  List.pop_back();
  link->*Slot = -1;
  return link;
}

void TFIBBase::Notify(const std::vector<TFIBBase*>& List, TFIBBaseNotifyEvent TFIBBase::*Slot, bool Reverse,
                      const std::function<bool()>& Stop) {
  // A handler may take links out of the list: every step looks again.
  auto fire = [Slot](TFIBBase* link) {
    TFIBBaseNotifyEvent handler = link->*Slot;
    if (handler) handler(link);
  };
  // Reverse order re-checks each index against the shrinking list, and Stop is not consulted.
  // Forward order reads the size on every step and asks Stop before each handler.
  if (Reverse) {
    for (int i = static_cast<int>(List.size()) - 1; i >= 0; --i) {
      if (i < static_cast<int>(List.size())) fire(List[static_cast<size_t>(i)]);
    }
  } else {
    for (size_t i = 0; i < List.size(); ++i) {
      if (Stop && Stop()) break;
      fire(List[i]);
    }
  }
}

isc_db_handle* TFIBBase::GetDBHandle() {
  // Goes through CheckDatabase, so an unassigned or closed database raises first, as in
  // CheckDatabase.
  CheckDatabase();
  return database_->HandlePtr();
}

isc_tr_handle* TFIBBase::GetTRHandle() {
  // Goes through CheckTransaction, so an unassigned or inactive transaction raises first, as in
  // CheckTransaction.
  CheckTransaction();
  return transaction_->HandlePtr();
}

// ===========================================================================
// Unit

namespace {

void InitFIBDatabase() {
  // Publishes the streamed properties, the events and their defaults. Connected is written only
  // when IsConnectedStored allows, and LibraryName only when it differs from the default.
  RegisterClass<TFIBDatabase, TComponent>("TFIBDatabase")
      .Prop("Connected", &TFIBDatabase::Connected, &TFIBDatabase::SetConnected)
      .Stored(&TFIBDatabase::IsConnectedStored)
      .Prop("BlobSwapSupport", &TFIBDatabase::BlobSwapSupport, &TFIBDatabase::SetBlobSwapSupport)
      .Prop("DBName", &TFIBDatabase::DBName, &TFIBDatabase::SetDBName)
      .Prop("DBParams", &TFIBDatabase::DBParams, &TFIBDatabase::SetDBParams)
      .Prop("DefaultTransaction", &TFIBDatabase::DefaultTransaction, &TFIBDatabase::SetDefaultTransaction)
      .Prop("DefaultUpdateTransaction", &TFIBDatabase::DefaultUpdateTransaction,
            &TFIBDatabase::SetDefaultUpdateTransaction)
      .Prop("SQLDialect", &TFIBDatabase::SQLDialect, &TFIBDatabase::SetSQLDialect)
      .Prop("Timeout", &TFIBDatabase::Timeout, &TFIBDatabase::SetTimeout, Cardinal{0})
      .Prop("UseLoginPrompt", &TFIBDatabase::UseLoginPrompt, &TFIBDatabase::SetUseLoginPrompt, false)
      .Event("OnTimeout", &TFIBDatabase::OnTimeout, &TFIBDatabase::SetOnTimeout)
      .Prop("UpperOldNames", &TFIBDatabase::UpperOldNames, &TFIBDatabase::SetUpperOldNames, false)
      .Event("BeforeDisconnect", &TFIBDatabase::BeforeDisconnect, &TFIBDatabase::SetBeforeDisconnect)
      .Event("AfterDisconnect", &TFIBDatabase::AfterDisconnect, &TFIBDatabase::SetAfterDisconnect)
      .Object("ConnectParams", &TFIBDatabase::ConnectParams)
      .Stored(false)
      .Prop("SynchronizeTime", &TFIBDatabase::SynchronizeTime, &TFIBDatabase::SetSynchronizeTime, true)
      .Prop("DesignDBOptions", &TFIBDatabase::DesignDBOptions, &TFIBDatabase::SetDesignDBOptions,
            TDesignDBOptions{ddoStoreConnected})
      .Event("OnConnect", &TFIBDatabase::OnConnect, &TFIBDatabase::SetOnConnect)
      .Stored(false)
      .Event("BeforeSaveBlobToSwap", &TFIBDatabase::BeforeSaveBlobToSwap, &TFIBDatabase::SetBeforeSaveBlobToSwap)
      .Event("AfterSaveBlobToSwap", &TFIBDatabase::AfterSaveBlobToSwap, &TFIBDatabase::SetAfterSaveBlobToSwap)
      .Event("AfterLoadBlobFromSwap", &TFIBDatabase::AfterLoadBlobFromSwap, &TFIBDatabase::SetAfterLoadBlobFromSwap)
      .Event("BeforeLoadBlobFromSwap", &TFIBDatabase::BeforeLoadBlobFromSwap,
             &TFIBDatabase::SetBeforeLoadBlobFromSwap)
      .Prop("UseRepositories", &TFIBDatabase::UseRepositories, &TFIBDatabase::SetUseRepositories,
            TFIBUseRepositories{urFieldsInfo, urDataSetInfo, urErrorMessagesInfo})
      .Prop("LibraryName", &TFIBDatabase::LibraryName, &TFIBDatabase::SetLibraryName)
      .Stored(&TFIBDatabase::IsLibraryNameStored)
      // A reference to a component that implements ISQLLogger.
      .Prop(
          "SQLLogger",
          [](TFIBDatabase* db) -> TComponent* { return dynamic_cast<TComponent*>(db->SQLLogger()); },
          [](TFIBDatabase* db, TComponent* logger) {
            // A component that does not implement ISQLLogger is rejected; null clears the logger.
            auto* value = dynamic_cast<ISQLLogger*>(logger);
            if (logger != nullptr && value == nullptr) throw EPropertyError("Invalid property value");
            db->SetSQLLogger(value);
          })
      .Prop("UseBlrToTextFilter", &TFIBDatabase::UseBlrToTextFilter, &TFIBDatabase::SetUseBlrToTextFilter, false)
      .Object("CSMonitorSupport", &TFIBDatabase::CSMonitorSupport);
  // Active is written only when IsActiveStored allows, which ties it to the main database's stored
  // Connected.
  RegisterClass<TFIBTransaction, TComponent>("TFIBTransaction")
      .Prop("Active", &TFIBTransaction::Active, &TFIBTransaction::SetActive)
      .Stored(&TFIBTransaction::IsActiveStored)
      .Prop("DefaultDatabase", &TFIBTransaction::DefaultDatabase, &TFIBTransaction::SetDefaultDatabase)
      .Prop("Timeout", &TFIBTransaction::Timeout, &TFIBTransaction::SetTimeout, Cardinal{0})
      .Prop("TimeoutAction", &TFIBTransaction::TimeoutAction, &TFIBTransaction::SetTimeoutAction)
      .Prop("TRParams", &TFIBTransaction::TRParams, &TFIBTransaction::SetTRParams)
      .Event("OnTimeout", &TFIBTransaction::OnTimeout, &TFIBTransaction::SetOnTimeout)
      .Object("CSMonitorSupport", &TFIBTransaction::CSMonitorSupport);
}

// Stops the BLOB-cache validators (their databases are in the list too),
// then closes every database still open (a failing close is forced).
void FinalFIBDatabase() {
  StopValidateBlobCacheThreads();
  TUnitState& state = State();
  // The list lock is held through every close, so no database joins or leaves the list meanwhile.
  TCriticalSectionGuard guard(state.list_lock);
  for (size_t i = 0; i < state.databases.size(); ++i) {
    TFIBDatabase* db = state.databases[i];
    try {
      db->Close();
    } catch (...) {
      NoThrow([db] {
        if (db->Connected()) db->ForceClose();
      });
    }
  }
  // Cleared so nothing reads a default that finalization has already closed.
  state.default_database = nullptr;
}

// The units named as this unit's uses list in its registration.
constexpr const TUnit* kUses[] = {&unit_fib,     &unit_IB_Intf,          &unit_pFIBProps, &unit_FIBSQLMonitor,
                                  &unit_TypInfo, &unit_pFIBCacheQueries, &unit_StdFuncs};

}  // namespace

// Ties InitFIBDatabase and FinalFIBDatabase to this unit under its name.
constinit const TUnit unit_FIBDatabase("FIBDatabase", kUses, InitFIBDatabase, FinalFIBDatabase);
