/*
 * Runs TFIBQuery against a real database file shared by the whole suite and checks what executing
 * statements actually does: rows, affected counts, statement kinds, errors, the text sent to the
 * server (ReadySQLText), transaction effects, and what loggers, statistics makers and the monitor
 * reader are told. Each test gets a fresh connection and transaction from SetUp, along with the
 * same three PEOPLE rows. Queries are made with NewQuery under form_, so TearDown frees them
 * together with the database and transaction. Results are compared as text through Rows and
 * Scalar, so expectations depend on AsString formatting, such as "15.00" for a numeric(15,2)
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <vector>

#include "dataaccess/core/FIBQuery.h"
#include "dataaccess/core/FIBSQLMonitor.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/pFIBArray.h"
#include "platform/rtl/FormStream.h"
#include "platform/rtl/Streams.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/fb/FIBSuiteFixture.h"
#include "tests/support/fb/FIBTestSupport.h"

namespace {

using Strings = std::vector<String>;

// One database file for the suite: a table, a procedure and a few rows.
class FIBQueryExec : public fbtest::TFIBSuiteTest<FIBQueryExec> {
 public:
  // The schema and the fixed rows as plain statements. No test writes to DT, so its five rows stay
  // as written, while PEOPLE is reset before every test.
  static std::vector<std::string> Tables() {
    // SALARY is numeric(15,2), so values read back with two places ("16.50"). FLAG is nullable and
    // is used for the NULL-comparison tests. DT rows 3 and 4 hold the smallest and largest dates
    // and times. Row 5's time stamp is 0.0001 s after 0001-01-01, the case for days before
    // 1899-12-30.
    return {"create table PEOPLE (ID integer not null primary key, NAME varchar(40), "
            "SALARY numeric(15,2), BORN timestamp, NOTE blob sub_type text, FLAG integer)",
            "create table ARR (ID integer, A integer[1:3])",
            "create table FL (ID integer, D double precision, F float)",
            // Row 2 holds row 1's values with day and month swapped or
            // another fraction of the same second.
            "create table DT (ID integer not null primary key, D date, T time, TS timestamp)",
            "insert into DT values (1, '2024-03-05', '10:30:15.1234', '2024-03-05 10:30:15.1234')",
            "insert into DT values (2, '2024-05-03', '10:30:15.5678', '2024-05-03 10:30:15.1234')",
            "insert into DT values (3, '0001-01-01', '00:00:00.0000', '2024-05-03 00:00:00.0000')",
            "insert into DT values (4, '9999-12-31', '23:59:59.9999', '9999-12-31 23:59:59.9999')",
            "insert into DT values (5, '2024-12-01', '10:30:15.0000', '0001-01-01 00:00:00.0001')",
            "create procedure SUM_OF (A integer, B integer) returns (S integer, P integer) as "
            "begin S = A + B; P = A * B; suspend; end"};
  }

 protected:
  // Units are started before any component is made. PEOPLE is refilled through file_, outside the
  // components' connection, so every test starts with IDs 1, 2 and 3. Only Ann has FLAG 1 and two
  // rows have a NULL FLAG, which is why the NULL-parameter test counts 2, then 1. O'Brien's quote
  // is there for the literal-quoting tests.
  void SetUp() override {
    fbtest::InitFIBUnits();
    InitializeUnits({&unit_FIBQuery});
    file_->Exec({"delete from PEOPLE",
                 "insert into PEOPLE (ID, NAME, SALARY, FLAG) values (1, 'Ann', 100.50, 1)",
                 "insert into PEOPLE (ID, NAME, SALARY, FLAG) values (2, 'Bob', 200.25, null)",
                 "insert into PEOPLE (ID, NAME, SALARY, FLAG) values (3, 'O''Brien', 300, null)"});
    // The names matter: error messages, logger lines and the tracing comment give components as
    // Owner.Name, for example "Form1.Q" or "CSMON$CON_NAME=Form1.DB".
    form_ = new TComponent(nullptr);
    form_->SetName("Form1");
    db_ = fbtest::NewFIBDatabase(form_, file_->Path());
    db_->SetName("DB");
    db_->SetSynchronizeTime(false);
    tr_ = new TFIBTransaction(form_);
    tr_->SetName("Tr");
    tr_->SetDefaultDatabase(db_);
    // NewQuery sets only the database, so queries reach tr_ through this default link; the "no
    // transaction" case clears it explicitly to get fceTransactionNotAssigned.
    db_->SetDefaultTransaction(tr_);
    db_->Connect();
    // The transaction is left open. Tests that commit it must call StartTransaction again before
    // running more statements.
    tr_->StartTransaction();
  }
  // form_ owns the database, the transaction and every query made with NewQuery, so this single
  // delete frees them all.
  void TearDown() override { delete form_; }

  // Tests give each live query its own name. Loops that reuse a name delete the previous query
  // first. Scalar passes an empty name so its short-lived query never takes a test's name.
  TFIBQuery* NewQuery(const String& SQL, const String& Name = "Q") {
    auto* q = new TFIBQuery(form_);
    if (!Name.empty()) q->SetName(Name);
    q->SetDatabase(db_);
    q->SQL()->SetText(SQL);
    return q;
  }
  // The rows of a select, each column's AsString joined by "|".
  static Strings Rows(TFIBQuery* Q) {
    // Executes only when no cursor is open. An open cursor is read on from its current row, and
    // after ExecQuery that is the first row. A NULL column shows as "<null>", and columns are
    // joined as in "10|P10|15.00".
    Strings rows;
    if (!Q->Open()) Q->ExecQuery();
    for (; !Q->Eof(); Q->Next()) {
      String row;
      for (Integer i = 0; i < Q->FieldCount(); ++i)
        row += (i ? "|" : "") + (Q->Fields(i)->IsNull() ? String("<null>") : Q->Fields(i)->AsString());
      rows.push_back(row);
    }
    return rows;
  }
  // Reads column 0 of the first row, which ExecQuery has already fetched. The query is deleted at
  // once, so the test's own queries are not disturbed.
  String Scalar(const String& SQL) {
    TFIBQuery* q = NewQuery(SQL, "");
    q->ExecQuery();
    String value = q->Fields(0)->AsString();
    delete q;
    return value;
  }

  TComponent* form_ = nullptr;
  TFIBDatabase* db_ = nullptr;
  TFIBTransaction* tr_ = nullptr;
};


// --- The main road -------------------------------------------------------------------

TEST_F(FIBQueryExec, InsertSelectUpdateDeleteProcedureAndDDL) {
  // Prepared once before the loop, so the handle can be compared across the three executions.
  TFIBQuery* ins = NewQuery("insert into PEOPLE (ID, NAME, SALARY, BORN) values (:ID, :NAME, :SALARY, :BORN)");
  ins->Prepare();
  EXPECT_EQ(ins->SQLType(), SQLInsert);
  const isc_stmt_handle handle = ins->Handle();
  for (int id = 10; id < 13; ++id) {
    ins->ParamByName("ID")->SetAsInteger(id);
    // "name" finds the NAME marker, so parameter lookup by name ignores case.
    ins->ParamByName("name")->SetAsString("P" + IntToStr(id));
    // 10*1.5, 11*1.5 and 12*1.5 give 15, 16.5 and 18, stored in SALARY and read back as "15.00",
    // "16.50" and "18.00".
    ins->ParamByName("SALARY")->SetAsDouble(id * 1.5);
    ins->ParamByName("BORN")->SetAsDateTime(EncodeDate(2000, 1, id));
    ins->ExecQuery();
    EXPECT_EQ(ins->RowsAffected(), 1);
  }
  EXPECT_EQ(ins->Handle(), handle) << "prepared once";

  TFIBQuery* sel = NewQuery("select ID, NAME, SALARY from PEOPLE where ID >= :LOW order by ID", "Sel");
  sel->ParamByName("LOW")->SetAsInteger(10);
  EXPECT_EQ(Rows(sel), (Strings{"10|P10|15.00", "11|P11|16.50", "12|P12|18.00"}));
  EXPECT_EQ(sel->SQLType(), SQLSelect);
  // RecordCount is 3 only because Rows fetched every row; FetchNext past the end then gives
  // nullptr rather than raising.
  EXPECT_EQ(sel->RecordCount(), 3);
  EXPECT_EQ(sel->FetchNext(), nullptr);

  TFIBQuery* upd = NewQuery("update PEOPLE set SALARY = SALARY * 2 where ID >= :LOW", "Upd");
  upd->ParamByName("LOW")->SetAsInteger(11);
  upd->ExecQuery();
  EXPECT_EQ(upd->SQLType(), SQLUpdate);
  EXPECT_EQ(upd->RowsAffected(), 2);
  // IDs 11 and 12 doubled to 33.00 and 36.00; adding ID 10's 15.00 gives 84.00.
  EXPECT_EQ(Scalar("select sum(SALARY) from PEOPLE where ID >= 10"), "84.00");

  TFIBQuery* del = NewQuery("delete from PEOPLE where ID >= 10", "Del");
  del->ExecQuery();
  EXPECT_EQ(del->SQLType(), SQLDelete);
  EXPECT_EQ(del->RowsAffected(), 3);

  // A procedure call fills its outputs on execution: S = 3 + 4 = 7 is readable without a fetch,
  // and P = 3 * 4 = 12 through ParamByName.
  TFIBQuery* proc = NewQuery("execute procedure SUM_OF :A, :B", "Proc");
  proc->ParamByName("A")->SetAsInteger(3);
  proc->ParamByName("B")->SetAsInteger(4);
  proc->ExecQuery();
  EXPECT_EQ(proc->SQLType(), SQLExecProcedure);
  EXPECT_EQ(proc->FieldByName("S")->AsInteger(), 7) << "readable without a fetch";
  EXPECT_EQ(proc->ParamByName("P")->AsInteger(), 12) << "an output column through ParamByName";

  TFIBQuery* ddl = NewQuery("create table EXTRA (X integer)", "Ddl");
  ddl->ExecQuery();
  EXPECT_EQ(ddl->SQLType(), SQLDDL);
  // A DDL statement keeps no statement handle after it runs.
  EXPECT_EQ(ddl->Handle(), 0u);
  // The created table has to be committed before it can be dropped. Committing leaves tr_
  // inactive, hence the restart.
  tr_->Commit();
  tr_->StartTransaction();
  ddl->SQL()->SetText("drop table EXTRA");
  ddl->ExecQuery();
  tr_->Commit();
  // Checked through file_, outside this connection, so it sees only committed work.
  EXPECT_EQ(file_->QueryValue("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'EXTRA'"), "0");
}

// Skipped when no server answers. It uses its own UTF8 database, database component and
// transaction, all still owned by form_.
TEST_F(FIBQueryExec, ThroughTheServer) {
  if (!fbtest::ServerAvailable()) GTEST_SKIP() << "no server on 127.0.0.1:3050";
  fbtest::TTempDatabase file("UTF8");
  TFIBDatabase* db = fbtest::NewFIBDatabase(form_, file.ServerPath());
  db->SetSynchronizeTime(false);
  auto* tr = new TFIBTransaction(form_);
  tr->SetDefaultDatabase(db);
  db->SetDefaultTransaction(tr);
  db->Connect();
  tr->StartTransaction();
  auto* q = new TFIBQuery(form_);
  q->SetDatabase(db);
  q->SQL()->SetText("create table T (ID integer, NAME varchar(20))");
  q->ExecQuery();
  // CommitRetaining makes the new table usable while keeping the transaction active for the
  // inserts.
  tr->CommitRetaining();
  q->SQL()->SetText("insert into T values (:ID, :NAME)");
  for (int i = 1; i <= 3; ++i) {
    q->ParamByName("ID")->SetAsInteger(i);
    q->ParamByName("NAME")->SetAsString("n" + IntToStr(i));
    q->ExecQuery();
  }
  q->SQL()->SetText("update T set NAME = NAME || '!' where ID > :ID");
  q->ParamByName("ID")->SetAsInteger(1);
  q->ExecQuery();
  // Only IDs 2 and 3 are above 1, so two rows get the "!".
  EXPECT_EQ(q->RowsAffected(), 2);
  q->SQL()->SetText("select NAME from T where ID <> :ID order by ID");
  EXPECT_EQ(Rows(q), (Strings{"n2!", "n3!"}));
  // The cursor must be closed before the text changes; with a cursor open, SetText raises (see
  // CursorStates).
  q->Close();
  q->SQL()->SetText("delete from T");
  q->ExecQuery();
  EXPECT_EQ(q->RowsAffected(), 3);
  tr->Commit();
  db->Close();
}

TEST_F(FIBQueryExec, PositionalMarkersAndSharedNames) {
  // Positional "?" markers become unnamed parameters reached by index, either through
  // Params()->Vars or through SetParamValue.
  TFIBQuery* ins = NewQuery("insert into PEOPLE (ID, NAME) values (?, ?)");
  ASSERT_EQ(ins->ParamCount(), 2);
  ins->Params()->Vars(0)->SetAsInteger(20);
  ins->SetParamValue(1, Variant("Pos"));
  ins->ExecQuery();
  // The two ":ID" markers become two parameters, and setting the name sets both. With ID = 19 the
  // second test is 19 + 1 = 20, the row inserted above, so "Pos" comes back; with only the first
  // set, nothing would match.
  TFIBQuery* sel = NewQuery("select NAME from PEOPLE where ID = :ID or ID = :ID + 1", "Sel");
  ASSERT_EQ(sel->ParamCount(), 2);
  sel->ParamByName("ID")->SetAsInteger(19);
  EXPECT_EQ(Rows(sel), Strings{"Pos"});
}

TEST_F(FIBQueryExec, ValuesStayWithTheirNamesAcrossTextChanges) {
  // A value set before the text changes stays with its name (ID keeps 2), and the new text's X is
  // added beside it, giving "Bob|x".
  TFIBQuery* q = NewQuery("select NAME from PEOPLE where ID = :ID");
  q->ParamByName("ID")->SetAsInteger(2);
  q->SQL()->SetText("select NAME, cast(:X as varchar(5)) from PEOPLE where ID = :ID");
  EXPECT_EQ(q->ParamByName("ID")->AsInteger(), 2);
  q->ParamByName("X")->SetAsString("x");
  EXPECT_EQ(Rows(q), Strings{"Bob|x"});
}

// Walks the cursor through its states. Before execution the fields are NULL. A second ExecQuery
// reopens at row 1 with RecordCount 1. Close sets Eof. With GoToFirstRecordOnExecute off,
// execution leaves Bof set with no current row until FetchNext.
TEST_F(FIBQueryExec, CursorStates) {
  TFIBQuery* q = NewQuery("select ID from PEOPLE order by ID");
  q->Prepare();
  EXPECT_TRUE(q->Fields(0)->IsNull()) << "no row before execution";
  q->ExecQuery();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 1);
  q->Next();
  q->ExecQuery();  // closes the first cursor
  EXPECT_EQ(q->RecordCount(), 1);
  EXPECT_EQ(q->Fields(0)->AsInteger(), 1);
  q->Close();
  EXPECT_TRUE(q->Eof());
  q->SetGoToFirstRecordOnExecute(false);
  q->ExecQuery();
  EXPECT_FALSE(q->Eof());
  EXPECT_TRUE(q->Bof());
  EXPECT_TRUE(q->Fields(0)->IsNull());
  ASSERT_NE(q->FetchNext(), nullptr);
  EXPECT_EQ(q->Fields(0)->AsInteger(), 1);
  // Changing the text with a cursor open raises and leaves the old text, which SQL() stores with a
  // trailing CRLF.
  EXPECT_THROW(q->SQL()->SetText("select 1 from RDB$DATABASE"), EFIBClientError) << "the cursor is open";
  EXPECT_EQ(q->SQL()->Text(), "select ID from PEOPLE order by ID\r\n");
  q->Close();
  // After Close, FetchNext raises fceDatasetClosed, naming the query as Form1.Q. Freeing the
  // handle instead makes it return nullptr (see FreeingTheHandleClosesTheCursor).
  try {
    q->FetchNext();
    FAIL();
  } catch (const EFIBClientError& e) {
    EXPECT_EQ(e.SQLCode(), fceDatasetClosed);
    EXPECT_NE(e.Message().find("Can't fetch next record because Form1.Q dataset closed."), String::npos);
  }
}

TEST_F(FIBQueryExec, FetchCallbackStopsWithASilentAbort) {
  TFIBQuery* q = NewQuery("select ID from PEOPLE order by ID");
  std::vector<Integer> seen;
  // Record numbers count from 0. ExecQuery's own fetch reports 0 and each Next reports one more,
  // so Stop is set on the third fetch, which then raises EAbort.
  q->SetFetchCallback([&seen](Integer RecordNumber, bool& Stop) {
    seen.push_back(RecordNumber);
    Stop = RecordNumber == 2;
  });
  q->ExecQuery();
  q->Next();
  EXPECT_THROW(q->Next(), EAbort);
  EXPECT_EQ(seen, (std::vector<Integer>{0, 1, 2}));
}

// A short string and a 40000-byte stream both go into the BLOB parameter, and each is stored
// before the statement runs. After execution, BlobParamsToWrite is false.
TEST_F(FIBQueryExec, BlobParametersAreWrittenBeforeExecution) {
  TFIBQuery* ins = NewQuery("insert into PEOPLE (ID, NOTE) values (:ID, :NOTE)");
  ins->ParamByName("ID")->SetAsInteger(30);
  ins->ParamByName("NOTE")->SetAsString("a short note");
  ins->ExecQuery();
  const String big(40000, 'b');
  TStringStream content(big);
  ins->ParamByName("ID")->SetAsInteger(31);
  ins->ParamByName("NOTE")->LoadFromStream(&content);
  ins->ExecQuery();
  EXPECT_FALSE(ins->BlobParamsToWrite());
  // Through a rewritten text (the NULL comparison) the BLOB goes by its id.
  TFIBQuery* upd = NewQuery("update PEOPLE set NOTE = :NOTE where ID = :ID and FLAG = :F", "Upd");
  // F is never set, so FLAG = :F is rewritten to IS NULL. Bob's FLAG is NULL, so exactly one row
  // is updated, with NOTE passed by its BLOB id.
  upd->ParamByName("NOTE")->SetAsString("changed");
  upd->ParamByName("ID")->SetAsInteger(2);
  upd->ExecQuery();
  EXPECT_EQ(upd->RowsAffected(), 1);
  TFIBQuery* sel = NewQuery("select NOTE from PEOPLE where ID in (2, 30, 31) order by ID", "Sel");
  const Strings rows = Rows(sel);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "changed");
  EXPECT_EQ(rows[1], "a short note");
  // Compared with == so a failure prints the size instead of 40000 characters.
  EXPECT_TRUE(rows[2] == big) << rows[2].size() << " bytes";
}

TEST_F(FIBQueryExec, ArrayColumnsAndParametersGetTheirArrayObjects) {
  TFIBQuery* ins = NewQuery("insert into ARR (ID, A) values (:ID, :A)");
  ins->Prepare();
  ins->ParamByName("ID")->SetAsInteger(1);
  // VarArrayOf gives indices 0..2, while the column is integer[1:3]. The values go in order, and
  // read back by the column's bounds, so index 1 is 7 and index 3 is 9.
  ins->ParamByName("A")->SetAsVariant(VarArrayOf({Variant(7), Variant(8), Variant(9)}));
  ins->ExecQuery();
  TFIBQuery* sel = NewQuery("select A from ARR where ID = 1", "Sel");
  sel->ExecQuery();
  TFIBXSQLVAR* a = sel->FieldByName("A");
  EXPECT_EQ(a->ArrayDimensions(), 1);
  ASSERT_NE(a->FIBArray(), nullptr);
  const Variant back = a->FIBArray()->GetArrayValues(a->AsQuad(), db_->HandlePtr(), tr_->HandlePtr());
  EXPECT_EQ(VarArrayGet(back, 1).AsInteger(), 7);
  EXPECT_EQ(VarArrayGet(back, 3).AsInteger(), 9);
  // Freeing the handle also drops the column descriptions, leaving zero fields.
  sel->FreeHandle();
  EXPECT_EQ(sel->Fields()->Count(), 0);
}

// --- Errors ------------------------------------------------------------------------

TEST_F(FIBQueryExec, BadSQLLeavesTheStatementUnpreparedAndReusable) {
  // A failed prepare leaves no handle and no prepared state, so the same component takes a new
  // text and runs it (3 rows).
  TFIBQuery* q = NewQuery("select * from NO_SUCH_TABLE");
  try {
    q->ExecQuery();
    FAIL();
  } catch (const EFIBInterBaseError& e) {
    EXPECT_EQ(e.SQLCode(), -204);
    EXPECT_EQ(e.IBErrorCode(), 335544569);  // dynamic SQL error
    EXPECT_NE(e.Message().find("NO_SUCH_TABLE"), String::npos) << e.Message();
  }
  EXPECT_FALSE(q->Prepared());
  EXPECT_EQ(q->Handle(), 0u);
  q->SQL()->SetText("select count(*) from PEOPLE");
  q->ExecQuery();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 3);

  // A failing execution leaves the statement prepared and not open.
  TFIBQuery* ins = NewQuery("insert into PEOPLE (ID) values (:ID)", "Ins");
  ins->ParamByName("ID")->SetAsInteger(1);
  EXPECT_THROW(ins->ExecQuery(), EFIBInterBaseError);
  EXPECT_TRUE(ins->Prepared());
  ins->ParamByName("ID")->SetAsInteger(50);
  ins->ExecQuery();
  EXPECT_EQ(ins->RowsAffected(), 1);
}

TEST_F(FIBQueryExec, ClientErrors) {
  struct Case {
    const char* What;
    std::function<void()> Run;
    Integer Code;
    const char* Text;
  };
  // Each case must raise EFIBClientError with the given code. The expected text is matched as a
  // substring, including its doubled spaces. q is the query the "empty text" case clears.
  TFIBQuery* q = NewQuery("select ID from PEOPLE");
  auto* lone = new TFIBQuery(form_);
  lone->SetName("Lone");
  lone->SQL()->SetText("select 1 from RDB$DATABASE");
  const Case cases[] = {
      {"no transaction",
       [&] {
         // The database is set first and the transaction cleared afterwards, so no default
         // transaction is left to fall back on.
         lone->SetDatabase(db_);
         lone->SetTransaction(nullptr);
         lone->ExecQuery();
       },
       fceTransactionNotAssigned, "Transaction not assigned for Form1.Lone."},
      {"empty text",
       [&] {
         q->SQL()->Clear();
         q->Prepare();
       },
       fceQueryEmpty, "Can't Prepare , because  query is empty"},
      {"missing field", [&] { NewQuery("select ID from PEOPLE", "F1")->FieldByName("NOPE"); }, fceFieldNotFound,
       "Field \"NOPE\" not found."},
      {"field index", [&] { NewQuery("select ID from PEOPLE", "F2")->Fields(5); }, fceFieldNotFound,
       "Field \"Field No: 5\" not found."},
      {"start transaction", [&] { NewQuery("set transaction", "St")->Prepare(); }, fceNotPermitted, "Not permitted."},
  };
  for (const Case& c : cases) {
    try {
      c.Run();
      ADD_FAILURE() << c.What;
    } catch (const EFIBClientError& e) {
      EXPECT_EQ(e.SQLCode(), c.Code) << c.What;
      EXPECT_NE(e.Message().find(c.Text), String::npos) << c.What << ": " << e.Message();
    }
  }
  // An unknown parameter name raises a plain Exception with exactly this message, not
  // EFIBClientError.
  try {
    NewQuery("select ID from PEOPLE where ID = :ID", "P1")->ParamByName("OTHER");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Parameter \"OTHER\" does not exist in Form1.P1");
  }
}

// --- Statement information ---------------------------------------------------------

TEST_F(FIBQueryExec, PlanAliasesAndOrigins) {
  // Relation aliases are reported upper-cased ("P"). FieldFullName gives alias.column of a
  // column's source ("Q.ID" for QID) and "" for an expression or an unknown name.
  TFIBQuery* q = NewQuery("select p.NAME, 1 as ONE, q.ID as QID from PEOPLE p join PEOPLE q on q.ID = p.ID");
  q->Prepare();
  EXPECT_NE(q->Plan().find("PLAN"), String::npos) << q->Plan();
  EXPECT_EQ(q->Plan().front(), 'P') << "leading line breaks are dropped";
  EXPECT_EQ(q->FieldRelationAlias(Integer{0}), "P");
  EXPECT_EQ(q->FieldFullName("NAME"), "P.NAME");
  EXPECT_EQ(q->FieldFullName("QID"), "Q.ID");
  EXPECT_EQ(q->FieldFullName("ONE"), "");
  EXPECT_EQ(q->FieldFullName("MISSING"), "");
  // FieldByOrigin matches relation and column names exactly, so lower-case names find nothing.
  // SALARY is not selected, so it finds nothing either.
  EXPECT_EQ(q->FieldByOrigin("people", "name"), nullptr) << "dialect 3 keeps the case";
  EXPECT_EQ(q->FieldByOrigin("PEOPLE", "NAME"), q->FieldByName("NAME"));
  EXPECT_EQ(q->FieldByOrigin("PEOPLE", "SALARY"), nullptr);

  TFIBQuery* ddl = NewQuery("create table X (I integer)", "D");
  EXPECT_EQ(ddl->Plan(), "");
}

// --- Text sent to the server -------------------------------------------------------

TEST_F(FIBQueryExec, NullParametersCompareWithIsNull) {
  // With F unset, the text sent reads FLAG IS NULL and counts Bob and O'Brien (2). Once F is 1 the
  // marker is kept as "= ?" and counts Ann (1).
  TFIBQuery* q = NewQuery("select count(*) from PEOPLE where FLAG = :F");
  q->ExecQuery();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 2);
  EXPECT_NE(q->ReadySQLText().find("FLAG  IS NULL "), String::npos) << q->ReadySQLText();
  q->ParamByName("F")->SetAsInteger(1);
  q->ExecQuery();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 1);
  EXPECT_NE(q->ReadySQLText().find("FLAG = ?"), String::npos) << q->ReadySQLText();

  // With qoNoForceIsNull the text is sent unchanged, and "= NULL" matches no row.
  TFIBQuery* plain = NewQuery("select count(*) from PEOPLE where FLAG = :F", "Plain");
  plain->SetOptions({qoNoForceIsNull});
  plain->ExecQuery();
  EXPECT_EQ(plain->Fields(0)->AsInteger(), 0) << "= NULL matches nothing";
}

TEST_F(FIBQueryExec, LiteralParametersAreWrittenInQuoted) {
  // Both @@...@ markers are literal parameters, written into the text rather than sent as markers.
  // With nothing set, the first run counts 0 rows.
  TFIBQuery* q = NewQuery("select count(*) from @@TBL%PEOPLE@ where NAME = @@N%#nobody@");
  q->ExecQuery();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 0);
  // The value is written quoted with its quote doubled, and setting it marks the literal values as
  // changed.
  q->ParamByName("N")->SetAsString("O'Brien");
  EXPECT_TRUE(q->LiteralValuesChanged());
  q->ExecQuery();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 1);
  EXPECT_NE(q->ReadySQLText().find("NAME = 'O''Brien'"), String::npos) << q->ReadySQLText();
  // The whole value stays inside one quoted literal, so no row matches.
  q->ParamByName("N")->SetAsString("x' or '1'='1");
  q->ExecQuery();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 0) << q->ReadySQLText();
  // The literal parameters are listed as removed from the statement's markers, in name order.
  EXPECT_EQ(q->RemovedParams()->CommaText(), "N,TBL");
}

// A number in a literal parameter is written into the text with "." under
// a locale whose decimal separator is ",", whatever type it was set as.
TEST_F(FIBQueryExec, LiteralNumbersUseADotUnderACommaLocale) {
  // Each setter must give a text the server reads as the stored SALARY: 100.5 for Ann, 200.25 for
  // Bob, 300 for O'Brien. A double is written exactly as a product, so 201e0 * 2^-1 = 100.5 and
  // 801e0 * 2^-2 = 200.25. Raw currency 2002500 is 200.25, and scaled 10050 at -2 is written as
  // 100.5.
  TCommaLocale locale;
  TFIBQuery* q = NewQuery("select count(*) from PEOPLE where SALARY = @S");
  struct Case {
    const char* name;
    std::function<void(TFIBXSQLVAR*)> set;
    const char* written;
  };
  TBcd bcd;
  ASSERT_TRUE(TryStrToBcd("300", bcd));
  const Case cases[] = {
      {"double", [](TFIBXSQLVAR* p) { p->SetAsDouble(100.5); }, "SALARY = (201e0 * power(2e0, -1))"},
      {"currency", [](TFIBXSQLVAR* p) { p->SetAsCurrency(Currency::FromRaw(2002500)); }, "SALARY = 200.25"},
      {"scaled", [](TFIBXSQLVAR* p) { p->SetAsScaled(10050, -2); }, "SALARY = 100.5"},
      {"bcd", [bcd](TFIBXSQLVAR* p) { p->SetAsBcd(bcd); }, "SALARY = 300"},
      {"variant", [](TFIBXSQLVAR* p) { p->SetAsVariant(200.25); }, "SALARY = (801e0 * power(2e0, -2))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(q->ParamByName("S"));
    q->ExecQuery();
    EXPECT_EQ(q->Fields(0)->AsInteger(), 1);
    EXPECT_NE(q->ReadySQLText().find(c.written), String::npos) << q->ReadySQLText();
    q->Close();
  }
}

// A double or a float written into the text as a literal parameter is read
// by the server as exactly the value stored through an ordinary parameter
// (the shortest decimal text is read one binary place off, or refused near
// the smallest normal double); NaN and infinities are refused before any
// text is sent.
TEST_F(FIBQueryExec, LiteralFloatsSelectTheRowStoredThroughAParameter) {
  // The values include the smallest normal and smallest subnormal doubles, the largest double,
  // -0.0 at index 7, and 9007199254740993, which is not representable and rounds to 2^53.
  const double values[] = {-10928588.983213553,     7.5719685560558675e-74, 2.6639237491200204e+241,
                           -0.011237625701452583,   2.2250738585072014e-308, 4.9406564584124654e-324,
                           1.7976931348623157e+308, -0.0,                    9007199254740993.0,
                           0.1};
  TFIBQuery* insert = NewQuery("insert into FL values (:ID, :D, :F)", "Insert");
  for (size_t i = 0; i < std::size(values); ++i) {
    insert->ParamByName("ID")->SetAsInteger(static_cast<Integer>(i));
    insert->ParamByName("D")->SetAsDouble(values[i]);
    // F stores each value rounded to single precision. The huge values become infinity there and
    // the tiny ones 0, and the loop below skips those.
    insert->ParamByName("F")->SetAsDouble(static_cast<float>(values[i]));
    insert->ExecQuery();
  }
  TFIBQuery* d = NewQuery("select list(ID) from FL where D = @V", "ByDouble");
  TFIBQuery* f = NewQuery("select list(ID) from FL where F = @V", "BySingle");
  // list(ID) yields the matching IDs as one comma-separated text, so a value matching several rows
  // would show up as more than one ID.
  auto ids = [](TFIBQuery* Q) {
    Q->ExecQuery();
    const String result = Q->Fields(0)->AsString();
    Q->Close();
    return result;
  };
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(values[i]);
    // 0 and -0 are equal, as are the floats of both and of the subnormals.
    const double v = values[i];
    d->ParamByName("V")->SetAsDouble(v);
    // Only -0.0 is zero here, and it matches just its own row 7.
    EXPECT_EQ(ids(d), v == 0 ? "7" : std::to_string(i)) << d->ReadySQLText();
    const auto single = static_cast<float>(v);
    // Skipped when the single is infinite or zero: 2.66e241 and 1.79e308 overflow, while 7.57e-74,
    // 2.2e-308, 4.9e-324 and -0.0 become 0, so those rows' F values would match each other.
    if (!std::isfinite(single) || single == 0) continue;
    f->ParamByName("V")->SetAsFloat(single);
    EXPECT_EQ(ids(f), std::to_string(i)) << f->ReadySQLText();
  }
  // An infinite or NaN value raises EConvertError from ExecQuery, before any text reaches the
  // server.
  for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    d->ParamByName("V")->SetAsDouble(bad);
    EXPECT_THROW(d->ExecQuery(), EConvertError);
  }
}

// A date, time or time stamp in a literal parameter selects exactly its own
// row under a locale that writes dates day first and times in whole
// seconds, whichever setter gave it; a value that differs from the one
// written only in a fraction of a second is written anew.
TEST_F(FIBQueryExec, LiteralDatesAndTimesSelectTheirOwnRowUnderAnyLocale) {
  TCommaLocale locale;
  // Turns a clock time into a fraction of a day, for example 10:30:15.1234 gives 37815.1234 /
  // 86400.
  const auto at = [](int H, int M, double S) { return (H * 3600 + M * 60 + S) / 86400.0; };
  const TDateTime march5 = EncodeDate(2024, 3, 5);
  const TDateTime may3 = EncodeDate(2024, 5, 3);
  struct Case {
    const char* column;
    std::function<void(TFIBXSQLVAR*)> set;
    const char* id;
  };
  // Rows 1 and 2 differ only by day and month swapped, or by a fraction of a second. A day-first
  // or whole-second writing that lost either would match the wrong row, or both.
  const Case cases[] = {
      {"D", [&](TFIBXSQLVAR* p) { p->SetAsDate(march5); }, "1"},
      {"D", [&](TFIBXSQLVAR* p) { p->SetAsDateTime(may3); }, "2"},
      {"D", [&](TFIBXSQLVAR* p) { p->SetAsDate(EncodeDate(1, 1, 1)); }, "3"},
      {"D", [&](TFIBXSQLVAR* p) { p->SetAsVariant(VarFromDateTime(EncodeDate(9999, 12, 31))); }, "4"},
      {"T", [&](TFIBXSQLVAR* p) { p->SetAsTime(at(10, 30, 15.1234)); }, "1"},
      {"T", [&](TFIBXSQLVAR* p) { p->SetAsTime(at(10, 30, 15.5678)); }, "2"},
      {"T", [&](TFIBXSQLVAR* p) { p->SetAsVariant(VarFromDateTime(0)); }, "3"},
      {"T", [&](TFIBXSQLVAR* p) { p->SetAsTime(at(23, 59, 59.9999)); }, "4"},
      {"TS", [&](TFIBXSQLVAR* p) { p->SetAsDateTime(march5 + at(10, 30, 15.1234)); }, "1"},
      {"TS", [&](TFIBXSQLVAR* p) { p->SetAsVariant(VarFromDateTime(may3 + at(10, 30, 15.1234))); }, "2"},
      {"TS", [&](TFIBXSQLVAR* p) { p->SetAsDateTime(may3); }, "3"},
      {"TS", [&](TFIBXSQLVAR* p) { p->SetAsDateTime(EncodeDate(9999, 12, 31) + at(23, 59, 59.9999)); }, "4"},
      // Before 1899-12-30 the time counts away from the (negative) day.
      {"TS", [&](TFIBXSQLVAR* p) { p->SetAsDateTime(EncodeDate(1, 1, 1) - at(0, 0, 0.0001)); }, "5"},
  };
  std::map<std::string, TFIBQuery*> queries;
  // One query per column, each named after its column; every case only sets V on the matching
  // query.
  for (const char* column : {"D", "T", "TS"})
    queries[column] = NewQuery("select ID from DT where " + String(column) + " = @@V%#@", column);
  for (const Case& c : cases) {
    TFIBQuery* q = queries[c.column];
    SCOPED_TRACE(String(c.column) + " " + c.id);
    c.set(q->ParamByName("V"));
    // Exactly one ID must come back. A value differing from the last one only in its fraction
    // still has to be written anew.
    EXPECT_EQ(Rows(q), Strings{c.id}) << q->ReadySQLText();
    q->Close();
  }
}

TEST_F(FIBQueryExec, ParamCheckOffSendsTheTextAsWritten) {
  // The check is turned off while the text is empty, so the text set next is never parsed for
  // markers.
  TFIBQuery* q = NewQuery("");
  q->SetParamCheck(false);
  q->SQL()->SetText("select ':A' from RDB$DATABASE where 1 = 1");
  EXPECT_EQ(q->ParamCount(), 0);
  q->ExecQuery();
  // The selected literal is trimmed before comparison; the sent text must start with the statement
  // unchanged.
  EXPECT_EQ(FastTrim(q->Fields(0)->AsString()), ":A");
  EXPECT_EQ(q->ReadySQLText().substr(0, 40), "select ':A' from RDB$DATABASE where 1 = ");
  q->Close();
  q->SQL()->SetText("select ID from PEOPLE where ID = :A");
  EXPECT_EQ(q->ParamCount(), 0);
  // Without the check, :A goes to the server as written and the prepare fails there.
  EXPECT_THROW(q->Prepare(), EFIBInterBaseError) << "the server sees the marker";
}

// --- Transactions ------------------------------------------------------------------

TEST_F(FIBQueryExec, CommitAndRollbackStatementsEndTheComponentsTransaction) {
  TFIBQuery* ins = NewQuery("insert into PEOPLE (ID) values (60)");
  ins->ExecQuery();
  // A "commit" statement run through a query ends tr_ itself, and the insert becomes visible from
  // outside.
  TFIBQuery* commit = NewQuery("commit", "C");
  commit->ExecQuery();
  EXPECT_FALSE(tr_->Active());
  EXPECT_EQ(file_->QueryValue("select count(*) from PEOPLE where ID = 60"), "1");
}

TEST_F(FIBQueryExec, AutoCommit) {
  TFIBQuery* ins = NewQuery("insert into PEOPLE (ID) values (:ID)");
  ins->SetOptions({qoAutoCommit});
  // With qoAutoCommit, the transaction's TimeoutAction picks the kind of commit: TACommitRetaining
  // keeps tr_ active, TACommit ends it. Both rows are committed either way.
  tr_->SetTimeoutAction(TACommitRetaining);
  ins->ParamByName("ID")->SetAsInteger(70);
  ins->ExecQuery();
  EXPECT_TRUE(tr_->Active()) << "commit retaining";
  tr_->SetTimeoutAction(TACommit);
  ins->ParamByName("ID")->SetAsInteger(71);
  ins->ExecQuery();
  EXPECT_FALSE(tr_->Active());
  EXPECT_EQ(file_->QueryValue("select count(*) from PEOPLE where ID in (70, 71)"), "2");

  // A select's cursor is not committed away under its reader.
  TFIBQuery* sel = NewQuery("select ID from PEOPLE order by ID", "Sel");
  // tr_ is inactive here, so qoStartTransaction starts it. The cursor stays readable: 5 rows,
  // being IDs 1 to 3 plus 70 and 71.
  sel->SetOptions({qoAutoCommit, qoStartTransaction});
  sel->ExecQuery();
  EXPECT_TRUE(tr_->Active());
  EXPECT_EQ(Rows(sel).size(), 5u);
}

TEST_F(FIBQueryExec, HardEndClosesTheCursorRetainingKeepsIt) {
  TFIBQuery* q = NewQuery("select ID from PEOPLE order by ID");
  Strings heard;
  // The handlers record whether the cursor is open. CommitRetaining reports it open on both
  // events, while Commit closes it between "ending" and "ended".
  q->SetTransactionEnding([&](TObject*) { heard.push_back(q->Open() ? "ending open" : "ending closed"); });
  q->SetTransactionEnded([&](TObject*) { heard.push_back(q->Open() ? "ended open" : "ended closed"); });
  q->ExecQuery();
  tr_->CommitRetaining();
  EXPECT_TRUE(q->Open());
  q->Next();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 2);
  tr_->Commit();
  EXPECT_FALSE(q->Open());
  EXPECT_EQ(heard, (Strings{"ending open", "ended open", "ending open", "ended closed"}));

  // Without closing on the end the server's closed cursor is closed quietly.
  tr_->StartTransaction();
  // Without closing on the end, Rollback leaves the component's cursor marked open, and Close then
  // succeeds quietly although the server's cursor is gone.
  q->SetCloseOnTransactionEnd(false);
  q->ExecQuery();
  tr_->Rollback();
  EXPECT_TRUE(q->Open());
  EXPECT_NO_THROW(q->Close());
}

TEST_F(FIBQueryExec, FreeingTheHandleClosesTheCursor) {
  // Each of these frees the statement handle. Changing ParamCheck or the literal character does it
  // too, because the text must be parsed again.
  const std::pair<const char*, std::function<void(TFIBQuery*)>> ways[] = {
      {"FreeHandle", [](TFIBQuery* q) { q->FreeHandle(); }},
      {"ParamCheck off", [](TFIBQuery* q) { q->SetParamCheck(false); }},
      {"literal character", [](TFIBQuery* q) { q->SetLiteralChar('#'); }},
  };
  for (const auto& [way, free] : ways) {
    TFIBQuery* q = NewQuery("select ID from PEOPLE order by ID");
    q->ExecQuery();
    ASSERT_TRUE(q->Open());
    free(q);
    EXPECT_EQ(q->Handle(), 0u) << way;
    EXPECT_FALSE(q->Open()) << way;
    EXPECT_TRUE(q->Eof());
    // After the handle is freed, FetchNext gives nullptr, and ExecQuery prepares again and reopens
    // at row 1.
    EXPECT_EQ(q->FetchNext(), nullptr);
    q->ExecQuery();  // prepares again
    EXPECT_TRUE(q->Open());
    EXPECT_EQ(q->Fields(0)->AsInteger(), 1);
    // Deleted in each pass so that the next pass can name its query "Q" again.
    delete q;
  }
}

TEST_F(FIBQueryExec, DbKeyParametersCarryTheRawKey) {
  TFIBQuery* key = NewQuery("select RDB$DB_KEY from PEOPLE where ID = 2", "Key");
  key->ExecQuery();
  // The raw row key is read as an 8-byte string and passed back through SetAsString.
  const String bytes = key->Fields(0)->AsString();
  ASSERT_EQ(bytes.size(), 8u);
  for (const char* name : {"DB_KEY", "RDB$DB_KEY"}) {
    for (bool prepareFirst : {false, true}) {
      // The key parameter may be named DB_KEY or RDB$DB_KEY, and must work whether or not the
      // statement was prepared first.
      TFIBQuery* q = NewQuery(String("select NAME from PEOPLE where RDB$DB_KEY = :") + name, "ByKey");
      if (prepareFirst) q->Prepare();
      q->ParamByName(name)->SetAsString(bytes);
      EXPECT_EQ(Rows(q), Strings{"Bob"}) << name << (prepareFirst ? " prepared" : "");
      delete q;
    }
  }
}

// With qoFreeHandleAfterExecute an insert frees its handle as soon as it runs, while a select
// keeps its handle until the last row is read. The 4 rows are the three reset rows plus ID 80.
TEST_F(FIBQueryExec, FreeHandleAfterExecute) {
  TFIBQuery* ins = NewQuery("insert into PEOPLE (ID) values (80)");
  ins->SetOptions({qoFreeHandleAfterExecute});
  ins->ExecQuery();
  EXPECT_EQ(ins->Handle(), 0u);
  EXPECT_FALSE(ins->Prepared());
  TFIBQuery* sel = NewQuery("select ID from PEOPLE", "Sel");
  sel->SetOptions({qoFreeHandleAfterExecute});
  EXPECT_EQ(Rows(sel).size(), 4u);
  EXPECT_EQ(sel->Handle(), 0u) << "freed at the end of the rows";
}

// --- Options, conditions, comment ----------------------------------------------------

TEST_F(FIBQueryExec, ConditionsAreAppliedAndDroppedWithANewText) {
  // "big" keeps SALARY above 150, which is Bob (200.25) and O'Brien (300). Changing only the order
  // clause keeps the condition applied.
  TFIBQuery* q = NewQuery("select ID from PEOPLE order by ID");
  q->Conditions()->AddCondition("big", "SALARY > 150", true);
  q->Conditions()->Apply();
  EXPECT_EQ(Rows(q), (Strings{"2", "3"}));
  q->Close();
  q->SetOrderClause("ID desc");
  EXPECT_TRUE(q->Conditions()->Applied());
  EXPECT_EQ(Rows(q), (Strings{"3", "2"}));
  q->Close();
  // A new text drops the applied state. Applying again joins the condition to the new text, so ID
  // 1 with SALARY above 150 gives no row; CancelApply brings Ann back.
  q->SQL()->SetText("select NAME from PEOPLE where ID = 1");
  EXPECT_FALSE(q->Conditions()->Applied());
  q->Conditions()->Apply();
  EXPECT_EQ(Rows(q), Strings{}) << "the conditions join the new text";
  q->Close();
  q->Conditions()->CancelApply();
  EXPECT_EQ(Rows(q), Strings{"Ann"});
}

// A dataset owning a statement, for the names in comments and texts.
class TStubDataSet : public TComponent, public IFIBStatementDataSet {
 public:
  using TComponent::TComponent;
  // Supplies the description that the tracing comment puts in brackets after the owner's name.
  String DataSetDescription() const override { return description; }
  String description;
};

TEST_F(FIBQueryExec, ConnectionTracingComment) {
  TFIBQuery* q = NewQuery("select 1 from RDB$DATABASE");
  // The comment stays empty until the database's tracing switch is on. The query's own switch can
  // turn it off again.
  EXPECT_EQ(q->BuildCSMonitorComment(), "") << "transaction and database switches are off";
  db_->CSMonitorSupport()->SetEnabled(csmeEnabled);
  const String expected = " /* CSMON$CON_NAME=Form1.DB; CSMON$TR_NAME=Form1.Tr; CSMON$ST_NAME=Form1.Q;  */";
  EXPECT_EQ(q->BuildCSMonitorComment(), expected);
  q->Prepare();
  q->FreeHandle();
  // Preparing again after FreeHandle must not append a second comment to the sent text.
  q->Prepare();
  EXPECT_EQ(q->ReadySQLText(), "select 1 from RDB$DATABASE\r\n" + expected) << "appended once";

  q->CSMonitorSupport()->SetEnabled(csmeDisabled);
  EXPECT_EQ(q->BuildCSMonitorComment(), "");

  auto* ds = new TStubDataSet(form_);
  ds->SetName("DS");
  ds->description = "people */ drop";
  auto* inner = new TFIBQuery(ds);
  inner->SetDatabase(db_);
  std::smatch m;
  const String comment = inner->BuildCSMonitorComment();
  // An unnamed query appears as Query_0x followed by 16 hex digits, behind its owner's name and
  // the dataset's bracketed description.
  ASSERT_TRUE(std::regex_search(comment, m, std::regex("Form1\\.DS:\\[people \\* / drop\\]\\.Query_0x[0-9A-F]{16};")))
      << comment;
  inner->CSMonitorSupport()->SetIncludeDatasetDescription(false);
  EXPECT_NE(inner->BuildCSMonitorComment().find("CSMON$ST_NAME=Form1.DS.Query_0x"), String::npos);
}

// The options are written as separate Boolean properties rather than one "Options" set, and only
// the true ones are written. Three options are set but only two read back, so
// qoFreeHandleAfterExecute does not survive the round trip.
TEST_F(FIBQueryExec, OptionsStreamAsFourBooleans) {
  TFIBQuery* q = NewQuery("select 1 from RDB$DATABASE");
  q->SetOptions({qoAutoCommit, qoNoForceIsNull, qoFreeHandleAfterExecute});
  const String text = WriteComponentToText(form_);
  EXPECT_NE(text.find("AutoCommit = True"), String::npos) << text;
  EXPECT_NE(text.find("NoForceIsNull = True"), String::npos);
  EXPECT_EQ(text.find("StartTransaction = True"), String::npos);
  EXPECT_EQ(text.find("Options"), String::npos);
  auto* copy = new TComponent(nullptr);
  ReadComponentFromText(copy, text);
  auto* read = dynamic_cast<TFIBQuery*>(copy->FindComponent("Q"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Options(), (TpFIBQueryOptions{qoAutoCommit, qoNoForceIsNull}));
  EXPECT_EQ(read->SQL()->Text(), q->SQL()->Text());
  delete copy;
}

// --- Reports -----------------------------------------------------------------------

class TRecordingLogger : public TComponent, public ISQLLogger {
 public:
  using TComponent::TComponent;
  void RegisterDatabase(TFIBDatabase*) override {}
  // Keeps only kinds up to lfQFetch in the enum's order, which drops any other reports.
  void WriteData(const String& ObjectName, const String& Operation, const String& Value, TLogFlag Kind) override {
    if (Kind <= lfQFetch) lines.push_back(ObjectName + " " + Operation + " " + Value);
  }
  // Only prepare, execute and fetch reports are asked for.
  TLogFlags LogFlags() const override { return {lfQPrepare, lfQExecute, lfQFetch}; }
  Strings lines;
};

TEST_F(FIBQueryExec, LoggerHearsPrepareExecuteFetchAndErrors) {
  auto* logger = new TRecordingLogger(form_);
  db_->SetSQLLogger(logger);
  TFIBQuery* q = NewQuery("select NAME from PEOPLE where ID = :ID");
  q->ParamByName("ID")->SetAsInteger(1);
  q->ExecQuery();
  q->Next();
  const String sql = q->ReadySQLText();
  // The execute line carries the parameter values on a new line. Next reads past the single row,
  // so the second fetch line ends with the end-of-file note.
  EXPECT_EQ(logger->lines, (Strings{"Form1.Q Prepare: " + sql, "Form1.Q Execute query: " + sql + "\r\nParams[0]='1'",
                                    "Form1.Q Fetch: NAME = Ann", "Form1.Q Fetch: NAME = Ann  End of file reached"}));
  logger->lines.clear();
  TFIBQuery* bad = NewQuery("insert into PEOPLE (ID) values (1)", "Bad");
  // ID 1 already exists. The logger hears the prepare, then the failed execution as a second line
  // starting with the error text.
  EXPECT_THROW(bad->ExecQuery(), EFIBInterBaseError);
  ASSERT_EQ(logger->lines.size(), 2u);
  EXPECT_EQ(logger->lines[1].rfind("Form1.Bad Error on execute query. Error message: \"", 0), 0u) << logger->lines[1];
  db_->SetSQLLogger(nullptr);
}

class TStatistics : public ISQLStatMaker {
 public:
  bool ActiveStatistics() override { return true; }
  // Statistics are kept per text and name, joined by "|". An unknown entry gives Null.
  Variant GetStatValue(const String& SQL, const String& Name) override {
    auto it = values.find(SQL + "|" + Name);
    return it == values.end() ? Null() : it->second;
  }
  void SetStatValue(const String& SQL, const String& Name, const Variant& Value) override {
    values[SQL + "|" + Name] = Value;
  }
  void SetMaxTimeParams(const String&, TStrings* Params) override { max_params = Params->Text(); }
  std::map<String, Variant> values;
  String max_params;
};

TEST_F(FIBQueryExec, StatisticsPerText) {
  TStatistics stats;
  db_->SetStatisticsMaker(&stats);
  TFIBQuery* q = NewQuery("select NAME from PEOPLE where ID = :ID");
  q->ParamByName("ID")->SetAsInteger(2);
  // Two executions of one prepared text give PrepareCount 1 and ExecuteCount 2. The summed time
  // cannot be below the longest single one.
  q->ExecQuery();
  q->ExecQuery();
  const String key = q->ReadySQLText() + "|";
  EXPECT_EQ(stats.values[key + "PrepareCount"].AsInteger(), 1);
  EXPECT_EQ(stats.values[key + "ExecuteCount"].AsInteger(), 2);
  EXPECT_EQ(stats.values[key + "LastQueryName"].AsString(), "Form1.Q");
  EXPECT_GE(stats.values[key + "SumTimeExecute"].AsInt64(), stats.values[key + "MaxTimeExecute"].AsInt64());
  EXPECT_EQ(stats.max_params, "Params[0]='2'\r\n");
  db_->SetStatisticsMaker(nullptr);
}

TEST_F(FIBQueryExec, MonitorReaderSeesPrepareExecuteAndFetch) {
  // Runs the separate monitor reader, limited to 4 records or 20000, with this suite's prefix, and
  // reads its standard output.
  const String command = String(FIBMONITOR_PATH) + " --prefix " + fbtest::TestMonitorPrefix() +
                         " --kinds prepare,execute,fetch --records --limit 4 --time 20000";
  TFIBQuery* q = NewQuery("select NAME from PEOPLE where ID = :ID");
  // With no fetch on execution, the two Next calls give exactly two fetch reports: O'Brien's row,
  // then the end of file.
  q->SetGoToFirstRecordOnExecute(false);
  q->ParamByName("ID")->SetAsInteger(3);
  FILE* reader = ::popen(command.c_str(), "r");
  ASSERT_NE(reader, nullptr);
  char line[256] = {};
  // The reader prints "attached" once it is listening. Executing before that line arrives could
  // produce reports it never sees.
  ASSERT_NE(std::fgets(line, sizeof line, reader), nullptr);
  ASSERT_STREQ(line, "attached\n");
  q->ExecQuery();
  q->Next();
  q->Next();
  String output;
  size_t n;
  while ((n = std::fread(line, 1, sizeof line, reader)) > 0) output.append(line, n);
  ::pclose(reader);
  const String sql = q->ReadySQLText();
  const String expected[] = {
      "Q: [Prepare] " + sql + "\r\n  Plan: PLAN (PEOPLE INDEX (",
      "Q: [Execute] " + sql + "\r\n  ID = 3\r\nExecute tick count ",
      "\r\nQ: [Fetch] " + sql + "NAME = O'Brien\r\n",
      "\r\nQ: [Fetch] " + sql,
      "\r\n\r\n  End of file reached",
  };
  // Each expected fragment is searched from the previous match, so the reports must arrive in this
  // order.
  size_t at = 0;
  for (const String& text : expected) {
    at = output.find(text, at);
    EXPECT_NE(at, String::npos) << text << " in\n" << output;
    if (at == String::npos) break;
  }
}

}  // namespace
