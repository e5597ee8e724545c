// TFIBQuery: construction, properties, the SQL text and its parameters,
// output columns by name, clause helpers and the connection-tracing comment.
#include <cstdio>
#include <unordered_map>

#include "dataaccess/core/FIBQuery.h"
#include "dataaccess/core/FIBSQLMonitor.h"
#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "platform/rtl/FormStream.h"

// Defaults that the constructor copies into ParamCheck, GoToFirstRecordOnExecute and Options. This
// happens only for a query whose owner is in design mode and when no component in its owner chain
// is loading.
TFIBQueryDefaults FIBQueryDefaults;

namespace {

// "Prefix_0x" and the object's address in upper-case hexadecimal digits.
String AddressName(const char* Prefix, const void* Object) {
  // Two hex digits per byte of a pointer, plus the terminator. On a 64-bit build that is 16 digits
  // and 17 chars.
  char digits[2 * sizeof(void*) + 1];
  // The `*` width pads with leading zeros to the full pointer width. So on a 64-bit build
  // AddressName("DB", p) always yields "DB_0x" followed by 16 digits.
  std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Object)));
  return String(Prefix) + "_0x" + digits;
}

// A name inside the tracing comment: "*/" would end the comment early.
String CommentSafe(String Name) {
  for (size_t at = Name.find("*/"); at != String::npos; at = Name.find("*/", at + 2)) Name.insert(at + 1, " ");
  return Name;
}

String OwnerPrefix(const TComponent* Component) {
  const TComponent* owner = Component->Owner();
  // Gives "OwnerName." so names can be chained, or an empty string for a component without an
  // owner.
  return owner != nullptr ? owner->Name() + "." : String();
}

}  // namespace

// ===========================================================================
// Construction

TFIBQuery::TFIBQuery(TComponent* AOwner)
    : TComponent(AOwner),
      base_(std::make_unique<TFIBBase>(this)),
      user_params_(std::make_unique<TFIBXSQLDA>(this, true)),
      server_params_(std::make_unique<TFIBXSQLDA>(this, true)),
      fields_(std::make_unique<TFIBXSQLDA>(this, false)),
      sql_(std::make_unique<TStringList>()),
      conditions_(std::make_unique<TConditions>(this)),
      cs_monitor_support_(std::make_unique<TCSMonitorSupport>(this)),
      parser_(std::make_unique<TSQLParser>()),
      removed_params_(std::make_unique<TStringList>()) {
  // From here on, every edit of the SQL lines runs SQLChanging before the change and SQLChanged
  // after it.
  sql_->SetOnChanging({this, &TFIBQuery::SQLChanging});
  sql_->SetOnChange({this, &TFIBQuery::SQLChanged});
  // A sorted list, so lookups in the removed-parameter names can use the list's sorted search.
  removed_params_->SetSorted(true);
  base_->SetOnTransactionEnding({this, &TFIBQuery::LinkTransactionEnding});
  base_->SetOnTransactionEnded({this, &TFIBQuery::LinkTransactionEnded});
  // Both a disconnect and the freeing of the database go to the same handler, which closes and
  // releases the statement.
  base_->SetOnDatabaseDisconnecting({this, &TFIBQuery::LinkDatabaseDisconnecting});
  base_->SetOnDatabaseFree({this, &TFIBQuery::LinkDatabaseDisconnecting});
  // Design-time defaults are applied only to a query created fresh in a designer, never while it
  // or any owner is being loaded.
  if (AOwner != nullptr && AOwner->IsDesigning() && !LoadingChain()) {
    param_check_ = param_check_eff_ = FIBQueryDefaults.ParamCheck;
    go_to_first_record_ = FIBQueryDefaults.GoToFirstRecordOnExecute;
    options_ = FIBQueryDefaults.Options;
    // GlobalDefaultDatabase may return null, in which case the query stays without a database.
    if (TFIBDatabase* db = GlobalDefaultDatabase()) SetDatabase(db);
  }
  // A query created with a database or a transaction as its owner links to that owner;
  // dynamic_cast returns null for any other owner.
  if (auto* db = dynamic_cast<TFIBDatabase*>(AOwner)) SetDatabase(db);
  if (auto* tr = dynamic_cast<TFIBTransaction*>(AOwner)) SetTransaction(tr);
}

TFIBQuery::~TFIBQuery() {
  // The change handlers are detached first, so no change of the list reaches this object while it
  // is being torn down.
  sql_->SetOnChanging(nullptr);
  sql_->SetOnChange(nullptr);
  // Close and FreeHandle may throw, and the destructor must not let an exception escape. Each step
  // is guarded on its own so a failed Close still lets FreeHandle run.
  try {
    if (open_) Close();
  } catch (...) {
    open_ = false;  // the server closes what is left with the statement
  }
  try {
    FreeHandle();
  } catch (...) {
    // The handle is dropped locally even when the server call to free it failed.
    handle_ = 0;
  }
}

bool TFIBQuery::LoadingChain() const {
  // Walks this component and then each owner upward. One loading component anywhere in the chain
  // is enough.
  for (const TComponent* c = this; c != nullptr; c = c->Owner())
    if (c->IsLoading()) return true;
  return false;
}

// ===========================================================================
// Properties

void TFIBQuery::SetDatabase(TFIBDatabase* Value) {
  // Setting the same database again is a no-op, so an open query is not closed by it.
  if (Value == Database()) return;
  // A prepared statement or a held handle belongs to the old database, so it is closed and freed
  // before the link changes.
  if (prepared_ || handle_ != 0) {
    if (open_) Close();
    FreeHandle();
  }
  base_->SetDatabase(Value);
}

void TFIBQuery::SetTransaction(TFIBTransaction* Value) { base_->SetTransaction(Value); }

void TFIBQuery::SetSQL(TStrings* Value) {
  // Assigning the list to itself is skipped.
  if (Value != sql_.get()) sql_->Assign(Value);
}

void TFIBQuery::SetParamCheck(bool Value) {
  // The handle is freed in both directions, since the text sent to the server differs with and
  // without parameter checking.
  FreeHandle();
  param_check_ = param_check_eff_ = Value;
  // With checking off, the text is prepared exactly as written and neither parameter area holds
  // any entry.
  if (!Value) {
    user_params_->SetCount(0);
    server_params_->SetCount(0);
    text_to_prepare_ = parser_->SQLText();
  }
  text_rewritten_ = false;
  // Turning checking on rescans the text for parameter markers.
  if (Value) ReadText();
}

void TFIBQuery::SetLiteralChar(char Value) {
  // An unchanged character returns early, so no reparse and no handle release happen.
  if (Value == literal_char_) return;
  literal_char_ = Value;
  // The literal character takes part in scanning for markers, so the text is parsed again.
  ReadText();
}

// ===========================================================================
// SQL text

void TFIBQuery::SQLChanging(TObject* /*Sender*/) {
  // FirstSQLLine recomputes the line while this flag is set, since the cached one may already be
  // out of date.
  first_sql_line_stale_ = true;
  if (open_) {
    // At run time, editing the text of an open query raises an error. In design mode the query is
    // just closed instead.
    if (!IsDesigning()) RaiseClientError(fceDatasetOpen, {"change sql text", CmpFullName(this)});
    Close();
  }
  // A text set from outside replaces one with conditions applied: the text
  // kept for the conditions is dropped with it.
  if (!conditions_->ChangingSQL()) {
    conditions_->ClearSavedSQL();
    if (conditions_->Applied()) conditions_->RestoreSQL();
  }
  // The user's OnSQLChanging handler runs after conditions are restored and before the handle is
  // freed.
  on_sql_changing_(this);
  FreeHandle();
  literal_values_changed_ = false;
}

void TFIBQuery::SQLChanged(TObject* /*Sender*/) {
  // The first non-blank line is cached here and served by FirstSQLLine until the next change
  // starts.
  first_sql_line_ = FirstNonBlankLine(sql_.get());
  first_sql_line_stale_ = false;
  // The parser always gets the new text, even inside an update. Only the rescan of parameters
  // waits for the update to end.
  parser_->SetSQLText(sql_->Text());
  // While update_counter_ is above zero, ReadText is deferred to EndModifySQLText.
  if (update_counter_ > 0) return;
  ReadText();
}

const String& TFIBQuery::FirstSQLLine() const {
  // Inside a change of the lines (an update of the list) it is read anew.
  if (first_sql_line_stale_) first_sql_line_ = FirstNonBlankLine(sql_.get());
  return first_sql_line_;
}

void TFIBQuery::EndModifySQLText() {
  // Only a positive counter is decremented, so an extra call is harmless. For example, two nested
  // updates leave the counter at 2; the first end takes it to 1 and the second to 0, and only then
  // does ReadText run.
  if (update_counter_ > 0 && --update_counter_ == 0) ReadText();
}

void TFIBQuery::ReadText() {
  // Any text change invalidates the prepared handle.
  FreeHandle();
  ++text_change_counter_;
  // "-1" marks the cached key as not computed; CachedSQLKey fills it on its next call.
  cached_key_ = "-1";
  aliases_read_ = false;
  // The effective flag is reset from the property on each read, so it starts over for every new
  // text.
  param_check_eff_ = param_check_;
  text_parsed_ = false;
  text_rewritten_ = false;
  const String& text = parser_->SQLText();
  // Parameters are scanned only when checking is on, the text is not empty and it actually
  // contains markers.
  if (param_check_eff_ && !text.empty() && HasParamMarkers(text, parser_->SQLKind(), literal_char_)) {
    ParseParams(false);
    // The server area is emptied here, since it belongs to a text to prepare that has not been
    // built yet.
    server_params_->SetCount(0);
    // With user parameters present, the text to prepare is left empty. Without any, the text
    // itself is prepared unchanged.
    text_to_prepare_ = user_params_->Count() == 0 ? text : String();
  } else {
    user_params_->SetCount(0);
    server_params_->SetCount(0);
    text_to_prepare_ = text;
  }
  text_parsed_ = true;
}

// Builds the user area from the parser's text, or the server area from the
// text to prepare (which then gets its markers as "?"). Values of the area
// it replaces stay with their names.
void TFIBQuery::ParseParams(bool ServerMode) {
  // The user area is built from the parser's text, the server area from the text that is about to
  // be prepared.
  const String& text = ServerMode ? text_to_prepare_ : parser_->SQLText();
  TSQLParamScan scan;
  ScanSQLParams(text, parser_->SQLKind(), literal_char_, ServerMode, LoadingChain(), CmpFullName(this), scan);
  std::unique_ptr<TFIBXSQLDA>& slot = ServerMode ? server_params_ : user_params_;
  std::unordered_map<String, TFIBXSQLVAR*> previous;
  // Old values are keyed by name. When a name occurs more than once, emplace keeps the first entry
  // found.
  for (Integer i = 0; i < slot->Count(); ++i) previous.emplace(slot->Vars(i)->Name(), slot->Vars(i));

  auto area = std::make_unique<TFIBXSQLDA>(this, true);
  const auto count = static_cast<Integer>(scan.Markers.size());
  // The new area has one entry per marker, in the order the markers appear in the text.
  area->SetCount(count);
  for (Integer i = 0; i < count; ++i) {
    const TSQLParamMarker& m = scan.Markers[static_cast<size_t>(i)];
    area->AddName(m.Name, i, m.Quoted);
    TFIBXSQLVAR* var = area->Vars(i);
    var->SetPositions(m.StartPos, m.EndPos);
    var->SetInWhereClause(m.InWhereClause);
    var->SetStandsAlone(m.StandsAlone);
    // A literal marker starts out with its default text as its value, and that text is remembered
    // for comparison.
    if (m.Literal) {
      var->SetAsString(m.DefaultText);
      var->SetIsLiteral(true);
      var->SetIsQuotedLiteral(m.QuotedLiteral);
      var->SetDefaultText(m.DefaultText);
    }
    // A value carries over only if the old entry with the same name had one, and it is neither
    // NULL nor a BLOB. For example, :ID set to 5 before an edit of the text still holds 5
    // afterwards.
    auto old = previous.find(var->Name());
    if (old != previous.end() && old->second->HasValue() && !old->second->IsNull() &&
        old->second->SQLType() != SQL_BLOB) {
      var->Assign(old->second);
      var->SetOldValue(old->second->OldValue());
    }
  }
  // Replacing the slot destroys the old area; the pointers in previous are not touched after this
  // line.
  slot = std::move(area);
  // Only in server mode is the prepared text replaced, by the scan's rewritten text.
  if (ServerMode) text_to_prepare_ = scan.Text;
  literal_values_changed_ = false;
}

String TFIBQuery::CachedSQLKey() {
  // Computed on first use from the modify table name of the current text; ReadText resets it.
  if (cached_key_ == "-1") cached_key_ = GetModifyTableName(sql_->Text());
  return cached_key_;
}

template <class F>
void TFIBQuery::ChangeClause(F Rewrite) {
  // Clause rewrites work on the text without the conditions. Applied conditions are cancelled
  // first and applied again to the rewritten text.
  const bool applied = conditions_->Applied();
  if (applied) {
    conditions_->CancelApply();
    conditions_->ClearSavedSQL();
  }
  // A separate parser over the current lines; the query's own parser_ is updated through the
  // list's change handler.
  TSQLParser parser(sql_->Text());
  sql_->SetText(Rewrite(parser));
  if (applied) conditions_->Apply();
}

String TFIBQuery::MainWhereClause() const { return GetWhereClause(sql_->Text()); }

void TFIBQuery::SetMainWhereClause(const String& Value) {
  ChangeClause([&Value](TSQLParser& p) { return p.SetMainWhere(Value); });
}

String TFIBQuery::WhereClause(Integer N) const { return GetWherePos(sql_->Text(), N).Text; }

void TFIBQuery::SetWhereClause(Integer N, const String& Value) {
  ChangeClause([N, &Value](TSQLParser& p) { return p.SetWhere(N, Value); });
}

void TFIBQuery::SetPlanClause(const String& Value) {
  ChangeClause([&Value](TSQLParser& p) { return p.SetPlan(Value); });
}

String TFIBQuery::OrderClause() const { return ::GetOrderByPos(sql_->Text()).Text; }

void TFIBQuery::SetOrderClause(const String& Value) {
  ChangeClause([&Value](TSQLParser& p) { return p.SetOrderBy(Value); });
}

// ===========================================================================
// Parameters

TFIBXSQLDA* TFIBQuery::Params() {
  // Lazily parses a text that has not been read yet, so Params always reflects the current SQL.
  if (!text_parsed_ && user_params_->AsXSQLDA() == nullptr) ReadText();
  return user_params_.get();
}

TFIBXSQLVAR* TFIBQuery::FindParam(const String& Name) { return Params()->ByName(Name); }

TFIBXSQLVAR* TFIBQuery::ParamByName(const String& Name) {
  if (TFIBXSQLVAR* var = FindParam(Name)) return var;
  // For text beginning with EXECUTE (after trimming, in any case), the output fields are searched
  // too, so output values of a procedure call can be read through ParamByName.
  if (StartsWith(FastUpperCase(FastTrim(sql_->Text())), "EXECUTE "))
    if (TFIBXSQLVAR* var = fields_->ByName(Name)) return var;
  // Unlike FindParam, this throws when neither the parameters nor those output fields hold the
  // name.
  throw Exception("Parameter \"%s\" does not exist in %s", {Name, CmpFullName(this)});
}

bool TFIBQuery::FindParamIndex(const String& Name, Integer& Index) {
  TFIBXSQLVAR* var = FindParam(Name);
  // The index is reported only for an entry of the user area; anything else gives -1 and false.
  Index = var != nullptr && var->Parent() == user_params_.get() ? var->Index() : -1;
  return Index >= 0;
}

Integer TFIBQuery::ParamCount() { return Params()->Count(); }

String TFIBQuery::ParamName(Integer Index) { return Params()->Vars(Index)->Name(); }

Variant TFIBQuery::ParamValue(const String& Name) { return ParamByName(Name)->AsVariant(); }

void TFIBQuery::SetParamValue(const String& Name, const Variant& Value) { ParamByName(Name)->SetAsVariant(Value); }

Variant TFIBQuery::ParamValueByIndex(Integer Index) { return Params()->Vars(Index)->AsVariant(); }

void TFIBQuery::SetParamValue(Integer Index, const Variant& Value) { Params()->Vars(Index)->SetAsVariant(Value); }

// ===========================================================================
// Output columns

TFIBXSQLVAR* TFIBQuery::Fields(Integer Index) {
  // An index outside 0..Count-1 raises field-not-found with the text "Field No: " and the index.
  if (Index < 0 || Index >= fields_->Count()) RaiseClientError(fceFieldNotFound, {"Field No: " + IntToStr(Index)});
  return fields_->Vars(Index);
}

TFIBXSQLVAR* TFIBQuery::FindField(const String& Name) { return fields_->ByName(Name); }

TFIBXSQLVAR* TFIBQuery::FieldByName(const String& Name) {
  TFIBXSQLVAR* var = FindField(Name);
  if (var == nullptr) RaiseClientError(fceFieldNotFound, {Name});
  return var;
}

Integer TFIBQuery::FieldIndex(const String& Name) {
  TFIBXSQLVAR* var = FindField(Name);
  return var != nullptr ? var->Index() : -1;
}

bool TFIBQuery::FieldExist(const String& Name, Integer& Index) {
  Index = FieldIndex(Name);
  return Index >= 0;
}

String TFIBQuery::FieldName(Integer Index) { return Fields(Index)->Name(); }

Variant TFIBQuery::FieldValue(const String& Name, bool /*Old*/) { return FieldByName(Name)->AsVariant(); }

Variant TFIBQuery::FieldValueByIndex(Integer Index, bool /*Old*/) { return Fields(Index)->AsVariant(); }

TFIBXSQLVAR* TFIBQuery::FieldByOrigin(const String& Relation, const String& Column) {
  TFIBDatabase* db = Database();
  // Under dialect 1 or 2, or with UpperOldNames set, names are compared upper-cased. Otherwise
  // they must match exactly, case included.
  const bool upper = db != nullptr && (db->SQLDialect() < 3 || db->UpperOldNames());
  const String relation = upper ? FastUpperCase(Relation) : Relation;
  const String column = upper ? FastUpperCase(Column) : Column;
  // A linear scan that returns the first column matching both the relation and the column name, or
  // null if none does.
  for (Integer i = 0; i < fields_->Count(); ++i) {
    TFIBXSQLVAR* var = fields_->Vars(i);
    if (var->RelationName() == relation && var->SqlName() == column) return var;
  }
  return nullptr;
}

String TFIBQuery::FieldFullName(const String& Name) {
  // Relation names come from the statement's description, so an unprepared query is prepared
  // first.
  if (!prepared_) Prepare();
  TFIBXSQLVAR* var = FindField(Name);
  // A column without a relation, such as a computed one, has no full name and gives an empty
  // string.
  if (var == nullptr || var->RelationName().empty()) return String();
  return FormatFieldName(FieldRelationAlias(var->Index()), var->SqlName());
}

String TFIBQuery::FieldRelationAlias(const String& Name) {
  // Prepares first for the same reason as FieldFullName. An unknown name gives an empty string.
  if (!prepared_) Prepare();
  TFIBXSQLVAR* var = FindField(Name);
  return var != nullptr ? FieldRelationAlias(var->Index()) : String();
}

// ===========================================================================
// Connection-tracing comment

String TFIBQuery::BuildCSMonitorComment() const {
  const TCSMonitorEnabled mine = cs_monitor_support_->Enabled();
  TFIBDatabase* db = Database();
  TFIBTransaction* tr = Transaction();
  // Nothing is produced while tracing is off for the query or either link is missing.
  if (mine == csmeDisabled || db == nullptr || tr == nullptr) return String();
  const TCSMonitorEnabled trs = tr->CSMonitorSupport()->Enabled();
  const TCSMonitorEnabled dbs = db->CSMonitorSupport()->Enabled();
  // The query's own setting can defer to the transaction, the database, or to the transaction that
  // in turn defers to the database. For example, query TransactionDriven, transaction
  // DatabaseDriven and database Enabled gives a comment.
  const bool wanted = mine == csmeEnabled || (mine == csmeTransactionDriven && trs == csmeEnabled) ||
                      (mine == csmeDatabaseDriven && dbs == csmeEnabled) ||
                      (mine == csmeTransactionDriven && trs == csmeDatabaseDriven && dbs == csmeEnabled);
  if (!wanted) return String();

  // An unnamed component is named after its address, such as "DB_0x" with hex digits, prefixed by
  // its owner's name if it has one.
  const String connection = OwnerPrefix(db) + (IsBlank(db->Name()) ? AddressName("DB", db) : db->Name());
  const String transaction = OwnerPrefix(tr) + (IsBlank(tr->Name()) ? AddressName("Trans", tr) : tr->Name());
  String statement = IsBlank(Name()) ? AddressName("Query", this) : Name();
  if (const TComponent* owner = Owner()) {
    const auto* dataSet = dynamic_cast<const IFIBStatementDataSet*>(owner);
    const String description = dataSet != nullptr ? dataSet->DataSetDescription() : String();
    // With an owner, the statement name gets the owner's name in front, plus the bracketed dataset
    // description when there is one and its inclusion is switched on. For example,
    // "Main.Orders:[list].Query1".
    if (!IsBlank(description) && cs_monitor_support_->IncludeDatasetDescription())
      statement = owner->Name() + ":[" + description + "]." + statement;
    else
      statement = owner->Name() + "." + statement;
    // The owner's own owner is prefixed only when the owner is a statement dataset.
    if (dataSet != nullptr) statement = OwnerPrefix(owner) + statement;
  }
  // Every name goes through CommentSafe so that none of them can end the comment before its
  // closing marker.
  return " /* CSMON$CON_NAME=" + CommentSafe(connection) + "; CSMON$TR_NAME=" + CommentSafe(transaction) +
         "; CSMON$ST_NAME=" + CommentSafe(statement) + ";  */";
}

void TFIBQuery::AppendCSMonitorComment(String& Text) const {
  // A text that already carries a tracing comment is left alone, so repeated calls never add a
  // second one.
  if (Text.find("/* CSMON$") != String::npos) return;
  Text += BuildCSMonitorComment();
}

void TFIBQuery::AppendCSMonitorCommentToParser() {
  // Mostly there is no comment to add: the text is searched only for one.
  const String comment = BuildCSMonitorComment();
  if (comment.empty()) return;
  const String& text = parser_->SQLText();
  // Appended only when the parser's text has no tracing comment yet.
  if (text.find("/* CSMON$") == String::npos) parser_->SetSQLText(text + comment);
}

// ===========================================================================
// Link notifications

void TFIBQuery::LinkTransactionEnding(TFIBBase* /*Sender*/) { on_transaction_ending_(this); }

void TFIBQuery::LinkTransactionEnded(TFIBBase* /*Sender*/) {
  // Only a hard end closes the server's cursors; the retaining ones keep them.
  TFIBTransaction* tr = Transaction();
  // The query closes only if it is open, CloseOnTransactionEnd is set, and the transaction is gone
  // or no longer active.
  if (open_ && close_on_tr_end_ && (tr == nullptr || !tr->Active())) Close();
  on_transaction_ended_(this);
}

void TFIBQuery::LinkDatabaseDisconnecting(TFIBBase* /*Sender*/) {
  try {
    // The statement is closed before its handle is freed.
    if (open_) Close();
    FreeHandle();
  } catch (...) {
    // The detach that follows drops the statement on the server anyway.
    open_ = false;
    handle_ = 0;
    // With everything reset, the query counts as neither open nor prepared, and a later use starts
    // from scratch.
    prepared_ = false;
  }
}

// ===========================================================================
// Unit

namespace {

void DefineOption(TClassBuilder<TFIBQuery>& Builder, const char* Name, TpFIBQueryOption Option) {
  Builder.Defined(
      Name,
      [Option](TFIBQuery* q, TReader& r) {
        // Reading applies the stored boolean to a copy of the option set, then writes the whole
        // set back through SetOptions.
        TpFIBQueryOptions options = q->Options();
        if (r.ReadBoolean()) options.Include(Option);
        else options.Exclude(Option);
        q->SetOptions(options);
      },
      [](TFIBQuery*, TWriter& w) { w.WriteBoolean(true); },
      [Option](TFIBQuery* q) { return q->Options().Contains(Option); });
}

// Options itself is registered as not stored; each flag is instead streamed as its own boolean by
// the DefineOption calls below.
void InitFIBQuery() {
  auto builder =
      RegisterClass<TFIBQuery, TComponent>("TFIBQuery")
          .Object("Conditions", &TFIBQuery::Conditions)
          .Prop("Transaction", &TFIBQuery::Transaction, &TFIBQuery::SetTransaction)
          .Prop("Database", &TFIBQuery::Database, &TFIBQuery::SetDatabase)
          .Prop("GoToFirstRecordOnExecute", &TFIBQuery::GoToFirstRecordOnExecute,
                &TFIBQuery::SetGoToFirstRecordOnExecute, true)
          .Prop("ParamCheck", &TFIBQuery::ParamCheck, &TFIBQuery::SetParamCheck, true)
          .Prop("SQL", &TFIBQuery::SQL, &TFIBQuery::SetSQL)
          .Event("OnSQLChanging", &TFIBQuery::OnSQLChanging, &TFIBQuery::SetOnSQLChanging)
          .Prop("Options", &TFIBQuery::Options, &TFIBQuery::SetOptions)
          .Stored(false)
          .Event("OnBatching", &TFIBQuery::OnBatching, &TFIBQuery::SetOnBatching)
          .Event("OnBatchError", &TFIBQuery::OnBatchError, &TFIBQuery::SetOnBatchError)
          .Event("TransactionEnding", &TFIBQuery::TransactionEnding, &TFIBQuery::SetTransactionEnding)
          .Event("TransactionEnded", &TFIBQuery::TransactionEnded, &TFIBQuery::SetTransactionEnded)
          .Object("CSMonitorSupport", &TFIBQuery::CSMonitorSupport);
  DefineOption(builder, "AutoCommit", qoAutoCommit);
  DefineOption(builder, "StartTransaction", qoStartTransaction);
  DefineOption(builder, "TrimCharFields", qoTrimCharFields);
  DefineOption(builder, "NoForceIsNull", qoNoForceIsNull);
}

// The units this one depends on, for the unit registry to order initialization.
constexpr const TUnit* kUses[] = {&unit_FIBDatabase, &unit_StrUtil};

}  // namespace

// Registers the unit with InitFIBQuery as its initializer and no finalizer.
constinit const TUnit unit_FIBQuery("FIBQuery", kUses, InitFIBQuery, nullptr);
