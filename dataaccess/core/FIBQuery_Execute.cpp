// TFIBQuery: preparation, execution, fetching and closing, statement
// information, and the reports to the monitor, logger and statistics.
#include <algorithm>
#include <cstring>
#include <exception>

#include "dataaccess/core/FIBMiscellaneous.h"
#include "dataaccess/core/FIBQuery.h"
#include "dataaccess/core/FIBSQLMonitor.h"
#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/core/pFIBArray.h"

namespace {

// Line separator for logged parameters and fetched columns; SentParamsText also appends it after
// each parameter when its Separator is empty.
constexpr const char* kCRLF = "\r\n";
// Fetch status "no more rows"; 335544572: the cursor was closed under us.
constexpr ISC_STATUS kFetchEnd = 100;
constexpr ISC_STATUS kCursorNotOpen = 335544572;
// Close treats a free_statement failure carrying either of these two codes as no error; FreeHandle
// treats only kBadStatementHandle that way.
constexpr ISC_STATUS kBadStatementHandle = 335544485;
constexpr ISC_STATUS kCursorAlreadyClosed = 335544577;

// Sets a flag for the duration of a scope.
class TModeFlag {
 public:
  // The constructor sets the referenced flag and the destructor clears it, so preparing_ or
  // executing_ is true only while Prepare or ExecQuery runs, and is cleared even when an exception
  // leaves the scope. It does not restore an earlier value, so a nested instance on the same flag
  // clears it when the inner scope ends.
  explicit TModeFlag(bool& Flag) : flag_(Flag) { flag_ = true; }
  ~TModeFlag() { flag_ = false; }
  // Copying is deleted so that exactly one object clears the flag.
  TModeFlag(const TModeFlag&) = delete;
  TModeFlag& operator=(const TModeFlag&) = delete;

 private:
  bool& flag_;
};

// Bytes of a described entry's data buffer.
Integer DataSizeOf(const XSQLVAR& Rec) {
  // The low bit of sqltype only marks the entry as nullable, so it is masked off before the
  // switch. A VARYING with sqllen 20 needs 22 bytes, for its two-byte length prefix; a SQL_NULL
  // entry carries no data.
  switch (Rec.sqltype & ~1) {
    case SQL_VARYING:
      return Rec.sqllen + 2;
    case SQL_NULL:
      return 0;
    default:
      return Rec.sqllen;
  }
}

// The monitor's name of a statement: its dataset's, when a dataset owns it.
TComponent* OwningDataSet(const TFIBQuery* Query) {
  TComponent* owner = Query->Owner();
  // Returns the owner only when it implements IFIBStatementDataSet; a plain owner or no owner
  // gives nullptr, because dynamic_cast of a null pointer yields null.
  return dynamic_cast<IFIBStatementDataSet*>(owner) != nullptr ? owner : nullptr;
}

// Statement types whose parameters and columns are described, and that
// have a plan.
bool IsDescribed(TFIBSQLTypes Type) {
  // DoPrepare uses this to decide whether to describe parameters, and Plan uses it to decide
  // whether to ask the server for a plan.
  switch (Type) {
    case SQLSelect:
    case SQLInsert:
    case SQLUpdate:
    case SQLDelete:
    case SQLExecProcedure:
    case SQLSelectForUpdate:
      return true;
    default:
      return false;
  }
}

// An integer of an information answer: Length (1 to 4) bytes, least
// significant first, the last one signed, as isc_vax_integer reads it;
// decoded here, as the row count after every post asks for several.
Integer InfoInteger(const char* P, Integer Length) {
  // A null pointer or a length outside 1 to 4 gives 0, so a malformed answer never makes this read
  // past four bytes.
  if (P == nullptr || Length <= 0 || Length > 4) return 0;
  uint32_t value = 0;
  // Only the last byte is sign-extended. Bytes 2C 01 with Length 2 give 0x12C = 300. Bytes FF FF
  // give 0xFF ORed with 0xFFFFFF00, which is -1.
  for (Integer i = 0; i < Length - 1; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(P[i])) << (8 * i);
  value |= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(P[Length - 1]))) << (8 * (Length - 1));
  return static_cast<Integer>(value);
}

}  // namespace

// Assumes Database() is assigned; each call to the client library in this file goes through it.
IIBClientLibrary* TFIBQuery::Lib() const { return Database()->GetClientLibrary(); }

// The database's dialect, narrowed to the unsigned short that every isc_dsql call takes.
unsigned short TFIBQuery::Dialect() const { return static_cast<unsigned short>(Database()->SQLDialect()); }

// ===========================================================================
// The text to prepare

bool TFIBQuery::NullRewriteOn() const { return executing_ && !options_.Contains(qoNoForceIsNull); }

// Candidates are the parameters that BuildTextToPrepare marks as NullComparison while they are
// NULL and the rewrite is on; literals are excluded because their values are written into the text
// anyway.
bool TFIBQuery::NullCandidate(TFIBXSQLVAR* Var) const {
  return !Var->IsLiteral() && Var->InWhereClause() && Var->StandsAlone();
}

// The text is rebuilt when the statement is not prepared, when literal values were flagged as
// changed, when a literal's text differs from the old value recorded the last time it was written
// or executed, or, with the null rewrite on, when a candidate's NULL state differs from its old
// value. For example, a candidate whose old value is Null and whose new value is 5 needs a new
// text, because the prepared text holds a null comparison for it.
bool TFIBQuery::RebuildNeeded() const {
  if (!prepared_ || literal_values_changed_) return true;
  const bool nullOn = NullRewriteOn();
  for (Integer i = 0; i < user_params_->Count(); ++i) {
    TFIBXSQLVAR* var = user_params_->Vars(i);
    if (var->IsLiteral()) {
      // The old value of a literal is its text, stored by BuildTextToPrepare or SaveOldValues, so
      // the comparison is between strings.
      if (var->LiteralText() != VarToStr(var->OldValue())) return true;
    } else if (nullOn && NullCandidate(var) && var->IsNull() != VarIsNull(var->OldValue())) {
      return true;
    }
  }
  return false;
}

void TFIBQuery::BuildTextToPrepare() {
  const Integer count = user_params_->Count();
  const bool nullOn = NullRewriteOn();
  // One TSQLTextParam per user parameter, in the same order, so index i links each entry back to
  // Vars(i) after BuildExecSQLText runs.
  std::vector<TSQLTextParam> params(static_cast<size_t>(count));
  for (Integer i = 0; i < count; ++i) {
    TFIBXSQLVAR* var = user_params_->Vars(i);
    TSQLTextParam& p = params[static_cast<size_t>(i)];
    p.StartPos = var->StartPos();
    p.EndPos = var->EndPos();
    p.Literal = var->IsLiteral();
    p.QuotedLiteral = var->IsQuotedLiteral();
    // A NULL literal leaves Value at its default.
    if (p.Literal && !var->IsNull()) p.Value = var->LiteralText();
    p.NullComparison = nullOn && NullCandidate(var) && var->IsNull();
  }
  // BuildExecSQLText works on the parser's original text, not on an earlier rewrite, and marks
  // with Written each parameter it changed.
  text_to_prepare_ = BuildExecSQLText(parser_->SQLText(), params);
  text_rewritten_ = false;
  for (Integer i = 0; i < count; ++i) {
    const TSQLTextParam& p = params[static_cast<size_t>(i)];
    if (!p.Written) continue;
    text_rewritten_ = true;
    // The old value records exactly what was written: a literal's text, or Null for a parameter
    // turned into a null comparison. This is what RebuildNeeded compares against next time.
    user_params_->Vars(i)->SetOldValue(p.Literal ? Variant(p.Value) : Null());
  }
  // ParseParams runs only after text_to_prepare_ holds the new text.
  ParseParams(true);
  removed_params_->Clear();
  // Each user parameter with no server parameter of the same name is listed once in
  // removed_params_. A literal written into the text, for instance, no longer has a marker of its
  // own.
  for (Integer i = 0; i < count; ++i) {
    const String& name = user_params_->Vars(i)->Name();
    bool kept = false;
    // The scan stops at the first server parameter with the same name.
    for (Integer k = 0; k < server_params_->Count() && !kept; ++k) kept = server_params_->Vars(k)->Name() == name;
    if (!kept && removed_params_->IndexOf(name) < 0) removed_params_->Add(name);
  }
  literal_values_changed_ = false;
}

// Outside design mode, an open cursor is closed and the statement dropped, so the next Prepare
// starts from the rebuilt text. In design mode only the changed flag is cleared.
void TFIBQuery::RebuildLiteralText() {
  if (!IsDesigning()) {
    if (open_) Close();
    FreeHandle();
    BuildTextToPrepare();
  }
  literal_values_changed_ = false;
}

// ===========================================================================
// Prepare

void TFIBQuery::Prepare() {
  // preparing_ stays set through DoPrepare and is cleared on every exit, including exceptions.
  TModeFlag preparing(preparing_);
  if (open_) Close();
  base_->CheckDatabase();
  AppendCSMonitorCommentToParser();
  TFIBTransaction* tr = Transaction();
  // With qoStartTransaction, an inactive transaction is started here, before CheckTransaction
  // checks it.
  if (options_.Contains(qoStartTransaction) && tr != nullptr && !tr->Active()) tr->StartTransaction();
  base_->CheckTransaction();
  // The SQL text is read at most once while parameter checking is on.
  if (param_check_eff_ && !text_parsed_) ReadText();
  // With parameters, the text is rebuilt only when RebuildNeeded says so. FreeHandle clears
  // prepared_ first, so the check below goes on to prepare the new text.
  if (param_check_eff_ && user_params_->Count() > 0) {
    if (RebuildNeeded()) {
      FreeHandle();
      BuildTextToPrepare();
    }
  } else {
    // Without parameter checking or parameters, the monitor comment is appended to the text as it
    // stands.
    AppendCSMonitorComment(text_to_prepare_);
  }
  // A statement already prepared is reused as it is.
  if (prepared_) return;
  if (IsBlank(text_to_prepare_)) RaiseClientError(fceQueryEmpty, {"Prepare"});
  DoPrepare();
}

void TFIBQuery::DoPrepare() {
  IIBClientLibrary* lib = Lib();
  TFIBDatabase* db = Database();
  TFIBTransaction* tr = Transaction();
  try {
    // Every failure inside this try, from allocation onward, reaches the catch below, which drops
    // any allocated handle.
    db->CheckCall(lib->isc_dsql_alloc_statement2(StatusVector(), base_->GetDBHandle(), &handle_));
    // A one-entry output area, which Describe later resizes to what the server reports.
    fields_->SetCount(1);
    // Texts longer than 0xFFFF bytes are passed with length 0; the client library then reads the
    // text up to its terminating null.
    const auto length = text_to_prepare_.size() <= 0xFFFF ? static_cast<unsigned short>(text_to_prepare_.size()) : 0;
    tr->CheckCall(lib->isc_dsql_prepare(StatusVector(), base_->GetTRHandle(), &handle_, length,
                                        text_to_prepare_.c_str(), Dialect(), fields_->AsXSQLDA()));
    const char item = isc_info_sql_stmt_type;
    char answer[8] = {};
    // The answer is the item code, a two-byte length and the value. For example {item, 4, 0, 1, 0,
    // 0, 0} gives size 4 and type 1. The clamp keeps InfoInteger within its 1-to-4 range.
    db->CheckCall(lib->isc_dsql_sql_info(StatusVector(), &handle_, 1, &item, sizeof answer, answer));
    if (answer[0] != isc_info_sql_stmt_type) RaiseClientError(fceUnknownError);
    const Integer size = InfoInteger(answer + 1, 2);
    sql_type_ = static_cast<TFIBSQLTypes>(InfoInteger(answer + 3, std::clamp(size, 0, 4)));
    if (sql_type_ == SQLSelectForUpdate) {
      // The random cursor name is made once and kept across later prepares of this query.
      if (cursor_name_.empty()) cursor_name_ = RandomDigits(10);
      db->CheckCall(lib->isc_dsql_set_cursor_name(StatusVector(), &handle_, cursor_name_.c_str(), 0));
    }
    switch (sql_type_) {
      case SQLGetSegment:
      case SQLPutSegment:
      case SQLStartTransaction:
        // These statement types are refused, and the handle is dropped before the error is raised.
        FreeHandle();
        RaiseClientError(fceNotPermitted);
      default:
        break;
    }
    // Parameters are described only for the described types, and only when either parameter area
    // has entries.
    if (IsDescribed(sql_type_) && (server_params_->Count() > 0 || user_params_->Count() > 0)) {
      Describe(server_params_.get(), true);
      server_params_->BuildNameIndex();
      // Rewritten text: SendArea copies user values into this area at execution, so it starts
      // empty. Otherwise the user parameters are sent directly and must match the server's
      // description.
      if (text_rewritten_) server_params_->ClearValues();
      else AdaptUserParams();
    }
    if (sql_type_ == SQLSelect || sql_type_ == SQLExecProcedure || sql_type_ == SQLSelectForUpdate) {
      // Output columns exist only for selects and procedures; other statements get an empty output
      // area.
      Describe(fields_.get(), false);
      fields_->BuildNameIndex();
    } else {
      fields_->SetCount(0);
    }
    // Array helpers are rebuilt for the new descriptions. The counters are reset, and relation
    // aliases are read again on the next request.
    CreateArrays();
    record_count_ = 0;
    prepared_ = true;
    ++prepare_count_;
    aliases_read_ = false;
  } catch (const std::exception& e) {
    if (MonitoringActive())
      if (TFIBSQLMonitorHook* hook = GetMonitorHook(); hook != nullptr && hook->KindMonitored(mdkPrepare))
        hook->WriteSQLData((Owner() != nullptr ? Owner()->Name() + "." : String()) + Name() + ": [Prepare] " + e.what(), mdkPrepare);
    if (ISQLLogger* logger = db->SQLLogger())
      logger->WriteData(CmpFullName(this), "Error on Prepare:", text_to_prepare_, lfQPrepare);
    // The status of this drop is not checked, so the original error is the one that propagates.
    if (handle_ != 0) lib->isc_dsql_free_statement(StatusVector(), &handle_, DSQL_drop);
    handle_ = 0;
    prepared_ = false;
    throw;
  }
  // These reports run outside the try, so an exception they throw does not drop the statement that
  // was just prepared.
  if (MonitoringActive())
    if (TFIBSQLMonitorHook* hook = GetMonitorHook()) hook->SQLPrepare(this);
  StatPrepare();
  if (ISQLLogger* logger = db->SQLLogger())
    logger->WriteData(CmpFullName(this), "Prepare:", text_to_prepare_, lfQPrepare);
}

// Describes the parameters or the output columns into Area, sized to what
// the server reports.
void TFIBQuery::Describe(TFIBXSQLDA* Area, bool Bind) {
  IIBClientLibrary* lib = Lib();
  const auto describe = [&] {
    const ISC_STATUS status = Bind ? lib->isc_dsql_describe_bind(StatusVector(), &handle_, Dialect(), Area->AsXSQLDA())
                                   : lib->isc_dsql_describe(StatusVector(), &handle_, Dialect(), Area->AsXSQLDA());
    Database()->CheckCall(status);
  };
  // The area gets at least one entry, so that the first call has a place to report sqld into.
  if (Area->Count() == 0) Area->SetCount(1);
  describe();
  // sqld is the number of entries the server needs. An area of 1 with 3 columns grows to 3 and is
  // described again; an area of 5 with 2 columns shrinks to 2 without a second call.
  const Integer described = Area->AsXSQLDA()->sqld;
  if (described > Area->Count()) {
    Area->SetCount(described);
    describe();
  } else if (described < Area->Count()) {
    Area->SetCount(described);
  }
}

// The user parameters sent as they are: a NULL one takes the server's
// description, a value for a BLOB parameter becomes BLOB content.
void TFIBQuery::AdaptUserParams() {
  // User and server parameters are paired by position, up to the shorter of the two lists.
  const Integer count = std::min(user_params_->Count(), server_params_->Count());
  for (Integer i = 0; i < count; ++i) {
    TFIBXSQLVAR* user = user_params_->Vars(i);
    const XSQLVAR* server = server_params_->Vars(i)->AsXSQLVAR();
    const Integer type = server->sqltype & ~1;
    // The declared type is stored without the nullable bit.
    user->SetDeclared(type, server->sqlsubtype, server->sqlscale, server->sqllen);
    if (user->IsNull()) {
      XSQLVAR* rec = user->AsXSQLVAR();
      // A NULL value takes the server's full description with the nullable bit set, and a data
      // size from DataSizeOf. A VARCHAR(20) parameter gets 22 bytes.
      rec->sqltype = static_cast<ISC_SHORT>(server->sqltype | 1);
      rec->sqlscale = server->sqlscale;
      rec->sqlsubtype = server->sqlsubtype;
      rec->sqllen = server->sqllen;
      user->SetDataSize(DataSizeOf(*server));
      user->SetIsNull(true);
    } else if ((type == SQL_BLOB || type == SQL_ARRAY) && !user->IsBlobOrArray()) {
      const XSQLVAR* rec = user->AsXSQLVAR();
      // CHAR data is taken raw for its full sqllen, padding included; any other type goes through
      // AsString. SetAsString then leaves the value as text for the BLOB.
      const String text = (rec->sqltype & ~1) == SQL_TEXT ? String(rec->sqldata, static_cast<size_t>(rec->sqllen))
                                                           : user->AsString();
      user->SetAsString(text);
    }
  }
}

void TFIBQuery::CreateArrays() {
  ReleaseArrays();
  // Owned helpers live in arrays_, while parameters and fields keep raw pointers to them. An entry
  // with an empty relation or column name gets no helper, and each name is clamped to 0 to 32
  // bytes.
  const auto make = [this](XSQLVAR* Rec) -> TpFIBArray* {
    const String relation(Rec->relname, static_cast<size_t>(std::clamp<ISC_SHORT>(Rec->relname_length, 0, 32)));
    const String column(Rec->sqlname, static_cast<size_t>(std::clamp<ISC_SHORT>(Rec->sqlname_length, 0, 32)));
    if (relation.empty() || column.empty()) return nullptr;
    arrays_.push_back(
        std::make_unique<TpFIBArray>(Lib(), relation, column, base_->GetDBHandle(), base_->GetTRHandle(), Rec));
    return arrays_.back().get();
  };
  for (Integer i = 0; i < fields_->Count(); ++i)
    if (TFIBXSQLVAR* var = fields_->Vars(i); var->SQLType() == SQL_ARRAY) var->SetFIBArray(make(var->AsXSQLVAR()));
  for (Integer i = 0; i < server_params_->Count(); ++i) {
    TFIBXSQLVAR* var = server_params_->Vars(i);
    if ((var->AsXSQLVAR()->sqltype & ~1) != SQL_ARRAY) continue;
    TpFIBArray* array = make(var->AsXSQLVAR());
    var->SetFIBArray(array);
    // The user's parameter of that marker writes its arrays through it.
    TFIBXSQLVAR* user = nullptr;
    // With the original text, a user parameter is matched to the server marker by position. After
    // a rewrite the positions can differ, so the first user parameter with the same name is used
    // instead.
    if (!text_rewritten_ && i < user_params_->Count()) user = user_params_->Vars(i);
    for (Integer k = 0; k < user_params_->Count() && user == nullptr; ++k)
      if (user_params_->Vars(k)->Name() == var->Name()) user = user_params_->Vars(k);
    if (user != nullptr) user->SetFIBArray(array);
  }
}

void TFIBQuery::ReleaseArrays() {
  if (arrays_.empty()) return;
  // Pointers in all three areas are cleared before the helpers are destroyed, so no variable is
  // left holding a destroyed helper.
  for (TFIBXSQLDA* area : {fields_.get(), server_params_.get(), user_params_.get()})
    for (Integer i = 0; i < area->Count(); ++i) area->Vars(i)->SetFIBArray(nullptr);
  arrays_.clear();
}

// ===========================================================================
// Execution

void TFIBQuery::BeforeExecution() {
  // The before-execute event runs first, before the transaction is even checked.
  before_execute_(this);
  TFIBTransaction* tr = Transaction();
  if (tr == nullptr) RaiseClientError(fceTransactionNotAssigned, {CmpFullName(this)});
  // Values from the previous row or execution are cleared.
  fields_->ClearValues();
  if (options_.Contains(qoStartTransaction) && !tr->Active()) tr->StartTransaction();
  // Phase 0 marks the start of execution; AfterExecution reports phase 1.
  tr->DoOnSQLExec(this, 0);
}

void TFIBQuery::ExecQuery() {
  // executing_ makes NullRewriteOn true during the Prepare below.
  TModeFlag executing(executing_);
  // DDL is executed immediately, without preparing a statement.
  if (parser_->SQLKind() == skDDL) {
    ExecImmediate();
    return;
  }
  BeforeExecution();
  // With parameter checking and parameters, Prepare runs on every execution so that RebuildNeeded
  // can check again; it returns early when nothing changed.
  if ((param_check_eff_ && ParamCount() > 0) || !prepared_) Prepare();
  // Called after Prepare, because the area to send depends on text_rewritten_.
  TFIBXSQLDA* in = SendArea();
  start_time_ = GetCoarseTickCount();
  try {
    // A query with no parameters sends nullptr rather than an empty area.
    ExecuteByType(in != nullptr && in->Count() > 0 ? in->AsXSQLDA() : nullptr);
    elapsed_ = GetCoarseTickCount() - start_time_;
    SaveOldValues();
    AfterExecution();
  } catch (const std::exception& e) {
    elapsed_ = GetCoarseTickCount() - start_time_;
    ReportExecuteError(e);
    throw;
  }
  // The statement is freed here only when no cursor is open; an open cursor's statement is freed
  // by Eof or Close.
  if (!open_ && options_.Contains(qoFreeHandleAfterExecute)) FreeHandle();
}

// The area whose values go to the server, with BLOB contents written first.
TFIBXSQLDA* TFIBQuery::SendArea() {
  if (text_rewritten_) {
    // The user values' BLOBs are written and the values copied to the server area. A second pass
    // writes any content still pending in the server area after the copy.
    if (blob_params_to_write_) WriteBlobParams(user_params_.get());
    server_params_->AssignValues(user_params_.get());
    if (blob_params_to_write_) WriteBlobParams(server_params_.get());
    return server_params_.get();
  }
  // Texts assigned before the types were known take them first: a BLOB
  // parameter's content must be final before it is written.
  if (user_params_->TypesPending()) user_params_->ApplyDeclaredTypes();
  if (blob_params_to_write_) WriteBlobParams(user_params_.get());
  return user_params_.get();
}

// Each parameter holding a content stream gets a new BLOB. The parameter then becomes non-NULL and
// holds the BLOB's ID, and its stream is freed.
void TFIBQuery::WriteBlobParams(TFIBXSQLDA* Area) {
  for (Integer i = 0; i < Area->Count(); ++i) {
    TFIBXSQLVAR* var = Area->Vars(i);
    TMemoryStream* content = var->ValueStream();
    if (content == nullptr) continue;
    TFIBTransaction* tr = Transaction();
    // Writing a BLOB needs an active transaction, so with qoStartTransaction one is started here.
    if (options_.Contains(qoStartTransaction) && !tr->Active()) tr->StartTransaction();
    TFIBBlobStream blob;
    blob.SetMode(bmWrite);
    blob.SetDatabase(Database());
    blob.SetTransaction(tr);
    // The declared subtype wins unless it is 0, in which case the parameter's own SQL subtype is
    // used.
    blob.SetBlobSubType(var->DeclaredSubType() != 0 ? var->DeclaredSubType() : var->SQLSubtype());
    blob.WriteBuffer(content->Memory(), content->Size());
    blob.Finalize();
    var->FreeValueStream();
    var->SetIsNull(false);
    var->SetAsQuad(blob.BlobID());
  }
  // If a write throws, this flag stays set and the parameters not yet written keep their streams.
  blob_params_to_write_ = false;
}

void TFIBQuery::ExecuteByType(XSQLDA* In) {
  IIBClientLibrary* lib = Lib();
  TFIBTransaction* tr = Transaction();
  const bool select = sql_type_ == SQLSelect || sql_type_ == SQLSelectForUpdate;
  // An open cursor from an earlier execution is closed before a select executes again.
  if (select && open_) Close();
  StatExecuteStart();
  ISC_STATUS status = 0;  // a procedure's failure is raised after the reports
  switch (sql_type_) {
    case SQLExecProcedure:
      // Output values of the procedure's single row land directly in the fields area.
      status = lib->isc_dsql_execute2(StatusVector(), base_->GetTRHandle(), &handle_, Dialect(), In,
                                      fields_->Count() > 0 ? fields_->AsXSQLDA() : nullptr);
      tr->CheckCall(status, false);
      break;
    case SQLCommit:
      // COMMIT and ROLLBACK statements go through the transaction object, not the statement
      // handle.
      tr->Commit();
      break;
    case SQLRollback:
      tr->Rollback();
      break;
    default:
      tr->CheckCall(lib->isc_dsql_execute(StatusVector(), base_->GetTRHandle(), &handle_, Dialect(), In));
      break;
  }
  // The statistics take the time without the reports; ExecQuery measures
  // it again when the execution is over.
  if (ActiveStatMaker() != nullptr) {
    elapsed_ = GetCoarseTickCount() - start_time_;
    StatExecuteEnd();
  }
  // After a select, the cursor is open, no row has been read yet, and the counter starts again.
  if (select) {
    open_ = true;
    bof_ = true;
    eof_ = false;
    record_count_ = 0;
    fields_->ClearValues();
  }
  // The execution is logged before a procedure's failure is raised, which is why its status was
  // kept.
  LogExecute("Execute query:");
  if (status > 0) RaiseStatusError(lib, tr);
  // A procedure returns its single row through execute2; no fetch is needed.
  if (sql_type_ == SQLExecProcedure) single_row_ = true;
  // When the first row exists, this fetch leaves record_count_ at 1 and bof_ false.
  if (select && go_to_first_record_) FetchNext();
}

void TFIBQuery::SaveOldValues() {
  // Old values are recorded only for the comparisons RebuildNeeded makes.
  if (!param_check_eff_) return;
  for (Integer i = 0; i < user_params_->Count(); ++i) {
    TFIBXSQLVAR* var = user_params_->Vars(i);
    const Variant& old = var->OldValue();
    // Only a literal's value is compared again (it stands in the text), and
    // a BLOB's content never; of the others only their NULL state counts.
    if (var->IsNull()) {
      if (!VarIsNull(old)) var->SetOldValue(Null());
    } else if (var->IsBlobOrArray()) {
      var->SetOldValue(Variant("(BLOB)"));
    } else if (var->IsLiteral()) {
      var->SetOldValue(Variant(var->LiteralText()));
    } else if (VarType(old) != varBoolean) {
      // A non-literal with a value is stored as true, unless it already holds a boolean. If 5 was
      // sent, the old value becomes true; sending NULL next time then differs from
      // VarIsNull(true), which forces a rebuild.
      var->SetOldValue(Variant(true));
    }
  }
}

void TFIBQuery::AfterExecution() {
  // Runs only after a successful execution: event, phase 1, cleared modified flags, freed streams
  // whose content is already on the server, then the monitor report.
  after_execute_(this);
  TFIBTransaction* tr = Transaction();
  tr->DoOnSQLExec(this, 1);
  user_params_->ResetModified();
  literal_values_changed_ = false;
  for (Integer i = 0; i < user_params_->Count(); ++i) user_params_->Vars(i)->FreeValueStream();
  blob_params_to_write_ = false;
  if (MonitoringActive())
    if (TFIBSQLMonitorHook* hook = GetMonitorHook()) hook->SQLExecute(this);
  if (options_.Contains(qoAutoCommit) && tr->Active()) {
    // Auto-commit uses CommitRetaining when the transaction's timeout action asks for it.
    if (tr->TimeoutAction() == TACommitRetaining) tr->CommitRetaining();
    // A hard commit would close the cursor just opened: it waits for the
    // caller, who still has rows to read.
    else if (!open_) tr->Commit();
  }
}

void TFIBQuery::ExecImmediate() {
  BeforeExecution();
  AppendCSMonitorCommentToParser();
  if (param_check_eff_ && !text_parsed_) ReadText();
  // The text is built when none exists yet or when literal values changed; a text built earlier is
  // reused otherwise.
  if (text_to_prepare_.empty() || literal_values_changed_) BuildTextToPrepare();
  AppendCSMonitorComment(text_to_prepare_);
  if (IsBlank(text_to_prepare_)) RaiseClientError(fceQueryEmpty, {"ExecQuery"});
  // Parameter BLOBs are written before the previous statement is dropped, and the values are sent
  // with the immediate call.
  TFIBXSQLDA* in = SendArea();
  FreeHandle();
  // SQLDDL tells Close that no cursor is open.
  sql_type_ = SQLDDL;
  IIBClientLibrary* lib = Lib();
  start_time_ = GetCoarseTickCount();
  try {
    // Statistics start inside the try, so a failure there is reported like a failed execution.
    StatExecuteStart();
    Transaction()->CheckCall(lib->isc_dsql_execute_immediate(
        StatusVector(), base_->GetDBHandle(), base_->GetTRHandle(), 0, text_to_prepare_.c_str(), Dialect(),
        in != nullptr && in->Count() > 0 ? in->AsXSQLDA() : nullptr));
    elapsed_ = GetCoarseTickCount() - start_time_;
    StatExecuteEnd();
    LogExecute("Execute query:");
    AfterExecution();
  } catch (const std::exception& e) {
    elapsed_ = GetCoarseTickCount() - start_time_;
    ReportExecuteError(e);
    throw;
  }
}

void TFIBQuery::ReportExecuteError(const std::exception& E) {
  // The monitor gets the execute report even on failure, followed by the error text when it
  // watches executions. The logger also records the error.
  if (MonitoringActive())
    if (TFIBSQLMonitorHook* hook = GetMonitorHook()) {
      hook->SQLExecute(this);
      if (hook->KindMonitored(mdkExecute))
        hook->WriteSQLData(CmpFullName(this) + ": [Execute] " + E.what(), mdkExecute);
    }
  LogExecute(String("Error on execute query. Error message: \"") + E.what() + "\"");
}

// ===========================================================================
// Cursor

TFIBXSQLDA* TFIBQuery::FetchNext() {
  // At end of data, nullptr is returned without calling the server.
  if (eof_) return nullptr;
  if (!open_) RaiseClientError(fceDatasetClosed, {"fetch next record", CmpFullName(this)});
  if (fetch_callback_) {
    bool stop = false;
    // The callback receives the count before this fetch. A stop request aborts unless a loading
    // chain is running.
    fetch_callback_(record_count_, stop);
    if (stop && !LoadingChain()) Abort();
  }
  TFIBXSQLDA* result = nullptr;
  const ISC_STATUS status = Lib()->isc_dsql_fetch(StatusVector(), &handle_, Dialect(), fields_->AsXSQLDA());
  // Status 100 only sets eof_; the cursor stays open until Close or Eof frees it.
  if (status == kFetchEnd) {
    eof_ = true;
  } else if (status > 0) {
    // The cursor-not-open code ends the data quietly. Any other error is raised after the cursor
    // is closed.
    if (!StatusVectorHasCode({kCursorNotOpen})) RaiseFetchError();
    eof_ = true;
  } else {
    ++record_count_;
    bof_ = false;
    result = fields_.get();
  }
  // The monitor and logger are also called at the end of data, so the log shows "End of file
  // reached".
  if (MonitoringActive())
    if (TFIBSQLMonitorHook* hook = GetMonitorHook()) hook->SQLFetch(this);
  if (ISQLLogger* logger = Database()->SQLLogger(); logger != nullptr && logger->LogFlags().Contains(lfQFetch))
    LogFetch();
  return result;
}

// The server's error of a failed fetch, raised after the cursor is closed.
void TFIBQuery::RaiseFetchError() {
  // The error is built first, because Close makes its own call through the same status vector. A
  // failure of Close only marks the cursor closed, and the fetch error is rethrown.
  std::exception_ptr error;
  try {
    RaiseStatusError(Lib(), Transaction());
  } catch (...) {
    error = std::current_exception();
  }
  try {
    Close();
  } catch (...) {
    open_ = false;
  }
  std::rethrow_exception(error);
}

bool TFIBQuery::Eof() {
  // Reaching the end with qoFreeHandleAfterExecute drops the statement, which also clears open_.
  if (eof_ && open_ && options_.Contains(qoFreeHandleAfterExecute)) FreeHandle();
  return eof_ || !open_;
}

void TFIBQuery::Close() {
  // Only an open select cursor is closed on the server; for other types only the flags are reset.
  if (handle_ != 0 && open_ && (sql_type_ == SQLSelect || sql_type_ == SQLSelectForUpdate)) {
    IIBClientLibrary* lib = Lib();
    const ISC_STATUS status = lib->isc_dsql_free_statement(StatusVector(), &handle_, DSQL_close);
    if (status > 0 && !StatusVectorHasCode({kBadStatementHandle, kCursorAlreadyClosed})) {
      // open_ is cleared before CheckCall, so the query counts as closed even when the call
      // throws.
      open_ = false;
      Database()->CheckCall(status);
    }
  }
  eof_ = false;
  bof_ = false;
  open_ = false;
  single_row_ = false;
  if (options_.Contains(qoFreeHandleAfterExecute)) FreeHandle();
}

void TFIBQuery::FreeHandle() {
  // Helpers are released and the output area emptied before the statement is dropped, because its
  // descriptions are gone afterwards.
  ReleaseArrays();
  fields_->SetCount(0);
  // Dropping the statement ends its cursor too.
  open_ = false;
  bof_ = false;
  single_row_ = false;
  if (handle_ != 0) {
    TFIBDatabase* db = Database();
    const ISC_STATUS status =
        db != nullptr ? db->GetClientLibrary()->isc_dsql_free_statement(StatusVector(), &handle_, DSQL_drop) : 0;
    // The handle is cleared before CheckCall, so an exception does not leave a handle that was
    // already dropped.
    handle_ = 0;
    prepared_ = false;
    eof_ = true;
    if (status > 0 && !StatusVectorHasCode({kBadStatementHandle})) db->CheckCall(status);
  }
  // The flags are reset even when there was no handle to drop.
  prepared_ = false;
  handle_ = 0;
  aliases_read_ = false;
}

// ===========================================================================
// Statement information

Integer TFIBQuery::RowsAffected() {
  // Without a statement the count is 0.
  if (handle_ == 0) return 0;
  IIBClientLibrary* lib = Lib();
  const char item = isc_info_sql_records;
  char answer[255] = {};
  Database()->CheckCall(lib->isc_dsql_sql_info(StatusVector(), &handle_, 1, &item, sizeof answer, answer));
  if (answer[0] != isc_info_sql_records) return 0;
  Integer counts[4] = {};  // select, insert, update, delete
  const char* end = answer + sizeof answer;
  // After the three header bytes, each sub-item is a code, a two-byte length and a value, until
  // isc_info_end. An unexpected code raises an error.
  for (const char* p = answer + 3; p < end && *p != isc_info_end;) {
    const char sub = *p;
    if (sub < isc_info_req_select_count || sub > isc_info_req_delete_count) RaiseClientError(fceUnknownError);
    const Integer length = InfoInteger(p + 1, 2);
    // The index relies on the select, insert, update and delete count codes being consecutive in
    // that order, as ibase.h defines them. An update sub-item with length 4 and value 3 sets
    // counts[2] to 3, which SQLUpdate returns.
    counts[sub - isc_info_req_select_count] = InfoInteger(p + 3, length);
    p += 3 + length;
  }
  switch (sql_type_) {
    case SQLSelect:
      return counts[0];
    case SQLInsert:
      return counts[1];
    case SQLUpdate:
      return counts[2];
    case SQLDelete:
      return counts[3];
    default:
      // Any other statement type returns the sum of all four counts.
      return counts[0] + counts[1] + counts[2] + counts[3];
  }
}

String TFIBQuery::Plan() {
  // Only a prepared statement of a described type has a plan; otherwise an empty string is
  // returned.
  if (!IsDescribed(sql_type_) || !prepared_ || handle_ == 0) return String();
  IIBClientLibrary* lib = Lib();
  const char item = isc_info_sql_get_plan;
  std::vector<char> answer(16385);
  Database()->CheckCall(lib->isc_dsql_sql_info(StatusVector(), &handle_, 1, &item,
                                               static_cast<short>(answer.size()), answer.data()));
  if (answer[0] != isc_info_sql_get_plan) return String();
  // The length is clamped to the buffer minus its three header bytes.
  const auto length = static_cast<size_t>(std::clamp(InfoInteger(answer.data() + 1, 2), 0, 16382));
  String plan(answer.data() + 3, length);
  size_t first = 0;
  // Leading NUL, tab, newline, carriage return and space characters are skipped.
  while (first < plan.size() && static_cast<unsigned char>(plan[first]) <= ' ' &&
         (plan[first] == '\0' || plan[first] == '\t' || plan[first] == '\n' || plan[first] == '\r' ||
          plan[first] == ' '))
    ++first;
  return plan.substr(first);
}

void TFIBQuery::ReadRelationAliases() {
  // The aliases start empty, one per column. aliases_read_ is set before the early returns, so a
  // statement without columns is not queried again.
  relation_aliases_.assign(static_cast<size_t>(fields_->Count()), String());
  aliases_read_ = true;
  if (handle_ == 0 || fields_->Count() == 0) return;
  IIBClientLibrary* lib = Lib();
  const char items[] = {isc_info_sql_select, isc_info_sql_describe_vars, isc_info_sql_sqlda_seq,
                        isc_info_sql_relation_alias, isc_info_sql_describe_end};
  std::vector<char> answer(32767);
  Database()->CheckCall(lib->isc_dsql_sql_info(StatusVector(), &handle_, sizeof items, items,
                                               static_cast<short>(answer.size()), answer.data()));
  const char* p = answer.data();
  const char* end = p + answer.size();
  // An answer that does not begin with select and describe_vars leaves all aliases empty.
  if (*p++ != isc_info_sql_select || *p++ != isc_info_sql_describe_vars) return;
  // Skips the column-count item: its two length bytes plus its value.
  p += 2 + InfoInteger(p, 2);  // the column count
  Integer seq = 0;
  // describe_end has no length. sqlda_seq sets the current column, counted from 1, and an alias is
  // stored at that column minus one. A length running past the buffer stops the scan.
  while (p < end && *p != isc_info_end && *p != isc_info_truncated) {
    const char code = *p++;
    if (code == isc_info_sql_describe_end) continue;
    if (p + 2 > end) break;
    const Integer length = InfoInteger(p, 2);
    p += 2;
    if (p + length > end) break;
    if (code == isc_info_sql_sqlda_seq) seq = InfoInteger(p, length);
    else if (code == isc_info_sql_relation_alias && seq >= 1 && seq <= fields_->Count())
      relation_aliases_[static_cast<size_t>(seq - 1)] = String(p, static_cast<size_t>(length));
    p += length;
  }
}

String TFIBQuery::FieldRelationAlias(Integer Index) {
  // Prepares on demand. Aliases are read again when none were read or when the column count
  // changed since.
  if (!prepared_) Prepare();
  if (!aliases_read_ || relation_aliases_.size() != static_cast<size_t>(fields_->Count())) ReadRelationAliases();
  // An index out of range gives an empty string.
  if (Index < 0 || static_cast<size_t>(Index) >= relation_aliases_.size()) return String();
  return relation_aliases_[static_cast<size_t>(Index)];
}

// ===========================================================================
// Statistics and logger

ISQLStatMaker* TFIBQuery::ActiveStatMaker() const {
  // Returns null when there is no database, no statistics maker, or statistics are inactive.
  ISQLStatMaker* maker = Database() != nullptr ? Database()->StatisticsMaker() : nullptr;
  return maker != nullptr && maker->ActiveStatistics() ? maker : nullptr;
}

void TFIBQuery::StatPrepare() {
  ISQLStatMaker* maker = ActiveStatMaker();
  if (maker == nullptr) return;
  // Statistics are keyed by the prepared text, so queries with the same text share their counters.
  maker->SetStatValue(text_to_prepare_, "LastQueryName", CmpFullName(this));
  const Variant count = maker->GetStatValue(text_to_prepare_, "PrepareCount");
  // A missing or empty count starts at 1.
  maker->SetStatValue(text_to_prepare_, "PrepareCount", VarIsNull(count) || VarIsEmpty(count) ? 1 : Variant(count.AsInt64() + 1));
}

void TFIBQuery::StatExecuteStart() {
  ISQLStatMaker* maker = ActiveStatMaker();
  if (maker == nullptr) return;
  maker->SetStatValue(text_to_prepare_, "LastQueryName", CmpFullName(this));
  // LastTimeExecute briefly holds the start tick; StatExecuteEnd overwrites it with the elapsed
  // time.
  maker->SetStatValue(text_to_prepare_, "LastTimeExecute", static_cast<Int64>(start_time_));
  const Variant count = maker->GetStatValue(text_to_prepare_, "ExecuteCount");
  maker->SetStatValue(text_to_prepare_, "ExecuteCount", VarIsNull(count) || VarIsEmpty(count) ? 1 : Variant(count.AsInt64() + 1));
}

void TFIBQuery::StatExecuteEnd() {
  ISQLStatMaker* maker = ActiveStatMaker();
  if (maker == nullptr) return;
  const String& key = text_to_prepare_;
  const auto last = static_cast<Int64>(elapsed_);
  maker->SetStatValue(key, "LastTimeExecute", last);
  const auto read = [&](const char* Name) {
    const Variant v = maker->GetStatValue(key, Name);
    return VarIsNull(v) || VarIsEmpty(v) ? Int64{0} : v.AsInt64();
  };
  const Int64 sum = read("SumTimeExecute") + last;
  maker->SetStatValue(key, "SumTimeExecute", sum);
  // At least 1, so the division below is never by zero.
  const Int64 executions = std::max<Int64>(read("ExecuteCount"), 1);
  // The average is rounded: a sum of 10 over 4 executions gives (10 + 2) / 4 = 3.
  maker->SetStatValue(key, "AvgTimeExecute", static_cast<Int64>((sum + executions / 2) / executions));
  const Variant max = maker->GetStatValue(key, "MaxTimeExecute");
  // A new maximum also stores the parameters sent, one line each.
  if (VarIsNull(max) || VarIsEmpty(max) || last > max.AsInt64()) {
    maker->SetStatValue(key, "MaxTimeExecute", last);
    TStringList lines;
    lines.SetText(SentParamsText(""));
    maker->SetMaxTimeParams(key, &lines);
  }
}

// One line per user parameter: "Params[i]='value'", or the identifier's two
// words for BLOB and ARRAY parameters; each line after Separator.
String TFIBQuery::SentParamsText(const char* Separator) const {
  String text;
  for (Integer i = 0; i < user_params_->Count(); ++i) {
    TFIBXSQLVAR* var = user_params_->Vars(i);
    text += Separator;
    text += "Params[" + IntToStr(i) + "]=";
    try {
      // A BLOB or ARRAY already written is shown by the two words of its ID; one with pending
      // content is shown through AsString.
      if (var->IsBlobOrArray() && !var->IsNull() && var->ValueStream() == nullptr) {
        const ISC_QUAD id = var->AsQuad();
        text += "(" + IntToStr(static_cast<Int64>(id.gds_quad_high)) + "," +
                IntToStr(static_cast<Int64>(id.gds_quad_low)) + ")";
      } else {
        text += "'" + var->AsString() + "'";
      }
    } catch (const std::exception&) {
      // A value that cannot be converted does not stop the listing.
      text += "<Can't print value>";
    }
    // With Separator kCRLF the text is "\r\nParams[0]='5'\r\nParams[1]='x'"; with "" each line
    // ends with CRLF instead.
    if (*Separator == '\0') text += kCRLF;
  }
  return text;
}

void TFIBQuery::LogExecute(const String& Operation) {
  ISQLLogger* logger = Database() != nullptr ? Database()->SQLLogger() : nullptr;
  if (logger == nullptr || !logger->LogFlags().Contains(lfQExecute)) return;
  // The text is followed by the parameters, each on its own line.
  logger->WriteData(CmpFullName(this), Operation, text_to_prepare_ + SentParamsText(kCRLF), lfQExecute);
}

void TFIBQuery::LogFetch() {
  String text;
  for (Integer i = 0; i < fields_->Count(); ++i) {
    TFIBXSQLVAR* var = fields_->Vars(i);
    // Column lines are joined by CRLF, with no separator after the last one.
    if (i > 0) text += kCRLF;
    text += var->Name() + " = ";
    try {
      text += var->IsNull() ? String("NULL") : var->AsString();
    } catch (const std::exception&) {
      text += "<Can't print value>";
    }
  }
  if (eof_) text += "  End of file reached";
  // FetchNext calls this only after checking that a logger exists.
  Database()->SQLLogger()->WriteData(CmpFullName(this), "Fetch:", text, lfQFetch);
}

// The statement's name in monitor texts: its dataset's when one owns it.
String MonitorStatementName(const TFIBQuery* Query, bool WithStatement) {
  // With WithStatement the name is "DataSet.Query", otherwise just the dataset's name. A query
  // without an owning dataset uses its own name.
  if (TComponent* dataSet = OwningDataSet(Query))
    return WithStatement ? dataSet->Name() + "." + Query->Name() : dataSet->Name();
  return Query->Name();
}
