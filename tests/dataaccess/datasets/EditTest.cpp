// Editing a dataset through hand-written modifying SQL, cached updates,
// statement parameters from records, the master/detail link and BLOB
// fields, against the rows the server holds.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/datasets/pFIBDataSet.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Streams.h"
#include "tests/dataaccess/datasets/DataSetFixture.h"

using dstest::ClientError;

namespace {

// A dataset with its cursor position in view.
class TEditDataSet : public TFIBDataSet {
 public:
  using TFIBDataSet::TFIBDataSet;
  // Exposes the protected cursor index so tests can check where the dataset stands;
  // CancelAndRefusals expects -1 after an append on an empty dataset is cancelled.
  Integer CurrentIndex() const { return current_record_index_; }
  using TFIBDataSet::ActiveBuffer;
  // Returns the live sort description by reference, so a test can plant a sort (as
  // APostKeepsOrClearsTheLocalSort does) and later see whether a post kept or cleared it.
  std::vector<TSortFieldInfo>& OrderInfo() { return order_info_; }
  // Counts calls to the override below; it is public so tests can read it between posts.
  int keep_sorting_calls = 0;

 protected:
  // Counts the call, then forwards to the base, so the dataset's sorting behaviour is unchanged
  // and only observed.
  void KeepSortingAfterPost() override {
    ++keep_sorting_calls;
    TFIBDataSet::KeepSortingAfterPost();
  }
};

// The library's timers run on a manual clock while it lives.
class TManualFIBClock : public TManualTimerService {
 public:
  // Installs this object as the library's timer service and remembers the one it replaced; the
  // destructor puts that one back, so nested clocks must end in reverse order. Copying is deleted
  // because two copies would restore the previous service twice.
  TManualFIBClock() : previous_(SetFIBTimerService(this)) {}
  ~TManualFIBClock() override { SetFIBTimerService(previous_); }
  TManualFIBClock(const TManualFIBClock&) = delete;
  TManualFIBClock& operator=(const TManualFIBClock&) = delete;

 private:
  // The timer service active before this clock was installed, restored on destruction.
  TTimerService* previous_;
};

// The dataset tests share one database built from Tables(). TearDown rolls back whatever a test
// left uncommitted, so only tests that commit must restore their rows themselves.
class EditTest : public dstest::TDataSetSuite<EditTest> {
 public:
  // E's check on N92 lets a post be refused; M, D and DD form a master/detail/sub-detail chain (D
  // rows 10 and 11 under M 1, 20 under M 2; DD 100 under D 10, 200 under D 20); B has binary and
  // text BLOBs, with row 2 all null; R has the computed column UP; A has a three-element array.
  static std::vector<std::string> Tables() {
    return {"create table E (ID integer not null primary key, NAME varchar(40), N92 numeric(9,2) check (N92 >= 0), "
            "N152 numeric(15,2))",
            "insert into E values (1, 'one', 1.25, 10)", "insert into E values (2, 'two', 2.5, 20)",
            "insert into E values (3, 'three', 3.75, 30)",
            "create table M (ID integer not null primary key)", "insert into M values (1)",
            "insert into M values (2)", "insert into M values (3)",
            "create table D (ID integer not null primary key, MID integer)", "insert into D values (10, 1)",
            "insert into D values (11, 1)", "insert into D values (20, 2)",
            "create table DD (ID integer not null primary key, DID integer)", "insert into DD values (100, 10)",
            "insert into DD values (200, 20)",
            "create table B (ID integer not null primary key, DATA blob sub_type 0, MEMO blob sub_type text)",
            "insert into B values (1, 'abc', 'first')", "insert into B values (2, null, null)",
            "insert into B values (3, 'x', 'third')",
            "create table R (ID integer not null primary key, NAME varchar(20), UP computed by (upper(NAME)))",
            "insert into R values (1, 'one')", "insert into R values (2, 'two')",
            "create table A (ID integer not null primary key, AR integer[1:3])"};
  }

 protected:
  // tr_ is the default transaction that the base's Connect gave db_, so the datasets and
  // ServerRows all work in one transaction unless told otherwise.
  void SetUp() override {
    dstest::TDataSetSuite<EditTest>::SetUp();
    tr_ = db_->DefaultTransaction();
  }
  // Rolls back first so one test's uncommitted writes never reach the next; the base then deletes
  // form_, which owns the transaction and every dataset.
  void TearDown() override {
    if (tr_->Active()) tr_->Rollback();
    dstest::TDataSetSuite<EditTest>::TearDown();
  }

  // An empty statement text leaves that operation without SQL; CancelAndRefusals shows Edit and
  // Delete then end in EAbort. The dataset is owned by form_ and is not opened here.
  TEditDataSet* NewEdit(const String& Select, const String& Update, const String& Insert, const String& Delete) {
    auto* ds = new TEditDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText(Select);
    ds->UpdateSQL()->SetText(Update);
    ds->InsertSQL()->SetText(Insert);
    ds->DeleteSQL()->SetText(Delete);
    return ds;
  }

  // The update sets ID itself and finds the row by ?OLD_ID, so a post may change the primary key.
  TEditDataSet* OpenE() {
    TEditDataSet* ds = NewEdit("select ID, NAME, N92, N152 from E order by ID",
                               "update E set ID = ?ID, NAME = ?NAME, N92 = ?N92, N152 = ?N152 where ID = ?OLD_ID",
                               "insert into E (ID, NAME, N92, N152) values (?ID, ?NAME, ?N92, ?N152)",
                               "delete from E where ID = ?OLD_ID");
    ds->Open();
    return ds;
  }
  // Cached updates are switched on while the dataset is closed, then it is opened again; the
  // returned dataset holds every change locally until applied or cancelled.
  TEditDataSet* OpenCachedE() {
    TEditDataSet* ds = OpenE();
    ds->Close();
    ds->SetCachedUpdates(true);
    ds->Open();
    return ds;
  }
  // E's rows with N92 > 2 (IDs 2 and 3), filtered locally, RecordCount
  // counting what passes; opened by the caller.
  TpFIBDataSet* FilteredE() {
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText("select ID, NAME, N92 from E order by ID");
    ds->UpdateSQL()->SetText("update E set N92 = ?N92 where ID = ?OLD_ID");
    ds->InsertSQL()->SetText("insert into E (ID, NAME, N92) values (?ID, ?NAME, ?N92)");
    ds->DeleteSQL()->SetText("delete from E where ID = ?OLD_ID");
    // The refresh statement lets Refresh read one row again by its old key;
    // ARefreshedRecordIsShownAsItsNewValuesPassTheFilter depends on it.
    ds->RefreshSQL()->SetText("select ID, NAME, N92 from E where ID = ?OLD_ID");
    // Row 1 has N92 1.25 and fails the filter; rows 2 (2.5) and 3 (3.75) pass.
    ds->SetFilter("N92 > 2");
    ds->SetFiltered(true);
    ds->SetOptions(ds->Options() + TpFIBDsOptions{poVisibleRecno});
    return ds;
  }
  // The IDs the dataset shows, walked from the first.
  static std::vector<int> ShownIds(TDataSet* DataSet) {
    // Walks from First to Eof, so the cursor ends past the last record and the caller's position
    // is lost.
    std::vector<int> v;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) v.push_back(DataSet->FieldByName("ID")->AsInteger());
    return v;
  }

  // The rows of a query through a statement of its own, one text per row.
  std::vector<String> ServerRows(const String& SQL, TFIBTransaction* Transaction = nullptr) {
    // A query of its own on tr_ by default: it sees the dataset's uncommitted writes made in that
    // same transaction. Passing another transaction shows only what has been committed. The query
    // lives on the stack and is closed before returning.
    TFIBQuery q(nullptr);
    q.SetDatabase(db_);
    q.SetTransaction(Transaction != nullptr ? Transaction : tr_);
    q.SQL()->SetText(SQL);
    q.ExecQuery();
    std::vector<String> rows;
    for (; !q.Eof(); q.Next()) {
      String row;
      for (Integer i = 0; i < q.Fields()->Count(); ++i) {
        if (i > 0) row += "|";
        // A NULL column is written as "null", so expected rows can tell it apart from an empty
        // string.
        row += q.Fields()->Vars(i)->IsNull() ? String("null") : q.Fields()->Vars(i)->AsString();
      }
      rows.push_back(row);
    }
    q.Close();
    return rows;
  }

  // Values come through the fields' AsString, so numerics read as the dataset formats them (2.5,
  // not 250), and the order is the dataset's local order, not the server's. The cursor is left at
  // Eof.
  static std::vector<String> Rows(TDataSet* ds) {
    std::vector<String> rows;
    for (ds->First(); !ds->Eof(); ds->Next()) {
      String row;
      for (int i = 0; i < ds->FieldCount(); ++i) {
        if (i > 0) row += "|";
        TField* f = ds->Fields()->Fields(i);
        row += f->IsNull() ? String("null") : f->AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  TFIBTransaction* tr_ = nullptr;
};

// Scaled numerics are cast to integers times 100, so server comparisons do not depend on decimal
// formatting: N92 1.25 reads as 125 and N152 10 as 1000.
const char* const kERows = "select ID, NAME, cast(N92 * 100 as integer), cast(N152 * 100 as bigint) from E order by ID";

// Starts on record 1; Next moves to ID 2, whose key becomes 22 while the update still finds the
// row by OLD_ID 2.
TEST_F(EditTest, EditInsertAppendDeleteReachTheServer) {
  TEditDataSet* ds = OpenE();
  // Edit: the key itself changes, the statement finds the row by OLD_ID.
  ds->Next();
  ds->Edit();
  ds->FieldByName("ID")->SetAsInteger(22);
  ds->FieldByName("NAME")->SetAsString("zwei");
  ds->Post();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 22);
  // Insert before the third record, append after the last.
  ds->Next();
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(5);
  ds->FieldByName("NAME")->SetAsString("five");
  ds->Post();
  // Inserted while on "three", the new record takes its place as the third; "three" moves to
  // fourth.
  EXPECT_EQ(ds->RecNo(), 3);
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(9);
  ds->Post();
  // Four records stand before the append (1, 22, 5, 3), so the appended one is the fifth.
  EXPECT_EQ(ds->RecNo(), 5);
  EXPECT_EQ(ds->InsertedCount(), 2);
  // Delete the first (poRefreshAfterDelete without a refresh statement
  // looks for nothing).
  ds->SetOptions(ds->Options() + TpFIBDsOptions{poRefreshAfterDelete});
  ds->First();
  ds->Delete();
  // Five records less the deleted ID 1 leaves four, and the cursor moves to the next one, 22.
  EXPECT_EQ(ds->RecordCount(), 4);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 22);

  // Locally the records keep the order they were placed in; the server query orders by ID, so the
  // same rows come back as 3, 5, 9, 22. ID 9 was posted without NAME, N92 or N152, so all three
  // are NULL.
  EXPECT_EQ(Rows(ds), (std::vector<String>{"22|zwei|2.5|20", "5|five|null|null", "3|three|3.75|30", "9|null|null|null"}));
  EXPECT_EQ(ServerRows(kERows),
            (std::vector<String>{"3|three|375|3000", "5|five|null|null", "9|null|null|null", "22|zwei|250|2000"}));
}

// Every case edits record 1 (the cursor never moves) and sets the values as text. The server then
// holds N92 and N152 times 100: "0.29" must arrive as 29, and 9999999999999.99, the largest
// numeric(15,2), as 999999999999999.
TEST_F(EditTest, ScaledValuesReachTheServerExactly) {
  TEditDataSet* ds = OpenE();
  struct TCase {
    const char* N92;
    const char* N152;
    const char* Server;
  } cases[] = {{"0.29", "1234567.89", "1|one|29|123456789"},
               {"1234567.89", "9999999999999.99", "1|one|123456789|999999999999999"},
               {"0.01", "-0.07", "1|one|1|-7"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.N92);
    ds->Edit();
    ds->FieldByName("N92")->SetAsString(c.N92);
    ds->FieldByName("N152")->SetAsString(c.N152);
    ds->Post();
    // Inserts " where ID = 1" (a replace of zero characters) just before " order" in kERows, so
    // only record 1 comes back.
    EXPECT_EQ(ServerRows(String(kERows).replace(std::string(kERows).find(" order"), 0, " where ID = 1")).at(0),
              c.Server);
  }
}

// N92 -1 breaks E's check constraint, so the server refuses the post of record 2.
TEST_F(EditTest, RefusedPostKeepsStateValuesAndCache) {
  TEditDataSet* ds = OpenE();
  // An edit the check constraint refuses.
  ds->Next();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("bad");
  ds->FieldByName("N92")->SetAsFloat(-1);
  EXPECT_THROW(ds->Post(), EFIBInterBaseError);
  // After the refusal the dataset stays in edit with the typed values, so the user can mend them
  // and post again.
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "bad");
  EXPECT_EQ(ds->FieldByName("N92")->AsFloat(), -1);
  // The cache still holds the record as it was.
  EXPECT_EQ(ds->RecordsCache()->GetFieldString(2, 0), "two");
  EXPECT_EQ(ds->RecordsCache()->GetRecordPtr(2)[0] & 0x07, cusUnmodified);
  // The value mended, the same post goes through.
  ds->FieldByName("N92")->SetAsFloat(4);
  ds->Post();
  // The mended post writes NAME "bad" and N92 4.00, which reads back as 400.
  EXPECT_EQ(ServerRows("select NAME, cast(N92 * 100 as integer) from E where ID = 2").at(0), "bad|400");
  ds->Edit();
  ds->FieldByName("N92")->SetAsFloat(-2);
  EXPECT_THROW(ds->Post(), EFIBInterBaseError);
  // A second refused post is cancelled, which brings back the last posted value, 4, not the
  // refused -2.
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("N92")->AsFloat(), 4);

  // An insert with a key that exists: no slot is left behind.
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(3);
  ds->FieldByName("NAME")->SetAsString("dup");
  EXPECT_THROW(ds->Post(), EFIBInterBaseError);
  EXPECT_EQ(ds->State(), dsInsert);
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "dup");
  EXPECT_EQ(ds->FetchedCount(), 3);
  ds->Cancel();
  EXPECT_EQ(Rows(ds), (std::vector<String>{"1|one|1.25|10", "2|bad|4|20", "3|three|3.75|30"}));
  // The next insert takes the place the failed one gave back.
  ds->Last();
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(4);
  ds->Post();
  EXPECT_EQ(Rows(ds), (std::vector<String>{"1|one|1.25|10", "2|bad|4|20", "4|null|null|null", "3|three|3.75|30"}));
  EXPECT_EQ(ds->RecordCount(), 4);
}

// Appending to an empty dataset and cancelling leaves no current record: the index is -1 and
// IsEmpty holds.
TEST_F(EditTest, CancelAndRefusals) {
  // Cancelling an append on an empty dataset leaves no current record.
  TEditDataSet* empty = NewEdit("select ID, NAME from E where ID < 0", "", "insert into E (ID) values (?ID)", "");
  empty->Open();
  empty->Append();
  empty->FieldByName("ID")->SetAsInteger(7);
  empty->Cancel();
  EXPECT_EQ(empty->CurrentIndex(), -1);
  EXPECT_TRUE(empty->IsEmpty());
  // Without UpdateSQL/DeleteSQL editing and deleting end silently.
  TEditDataSet* ro = NewEdit("select ID, NAME from E order by ID", "", "", "");
  ro->Open();
  // EAbort is the silent exception: without a statement the dataset refuses the edit or delete,
  // and the rows are unchanged.
  EXPECT_THROW(ro->Edit(), EAbort);
  EXPECT_THROW(ro->Delete(), EAbort);
  EXPECT_EQ(Rows(ro).size(), 3u);
  // A data source that leads back to the dataset.
  auto* own = new TDataSource(form_);
  own->SetDataSet(ro);
  TEditDataSet* detail = NewEdit("select ID from D", "", "", "");
  auto* detailSource = new TDataSource(form_);
  detailSource->SetDataSet(detail);
  detail->SetDataSource(own);
  // ro feeds own, own drives detail, and detailSource reads detail. Making detailSource ro's
  // master would close the loop ro → detail → ro, so the link is refused with
  // fceCircularReference.
  EXPECT_EQ(ClientError([&] { ro->SetDataSource(detailSource); }), fceCircularReference);
  // A modifying statement without a transaction.
  TEditDataSet* noTr = NewEdit("select ID, NAME from E order by ID", "update E set NAME = ?NAME where ID = ?OLD_ID", "",
                               "");
  noTr->Open();
  // With no update transaction the post raises fceTransactionNotAssigned, and the record stays in
  // edit until it is cancelled.
  noTr->SetUpdateTransaction(nullptr);
  noTr->Edit();
  noTr->FieldByName("NAME")->SetAsString("x");
  EXPECT_EQ(ClientError([&] { noTr->Post(); }), fceTransactionNotAssigned);
  EXPECT_EQ(noTr->State(), dsEdit);
  noTr->Cancel();
  // A statement with "No Action" is never run.
  TEditDataSet* noAction = NewEdit("select ID, NAME from E order by ID", "No Action\nupdate E set NAME = 'x'", "", "");
  noAction->Open();
  noAction->Edit();
  noAction->FieldByName("NAME")->SetAsString("local");
  noAction->Post();
  EXPECT_EQ(noAction->FieldByName("NAME")->AsString(), "local");
  EXPECT_EQ(ServerRows("select NAME from E where ID = 1").at(0), "one");
}

// UP is computed by the server, so it only appears locally if the refresh statement reads the row
// back after each post. With AutoCommit each post is committed retaining, so the dataset stays
// open.
TEST_F(EditTest, RefreshAfterPostAndDeleteAndAutoCommit) {
  TEditDataSet* ds = NewEdit("select ID, NAME, UP from R order by ID", "update R set NAME = ?NAME where ID = ?OLD_ID",
                             "insert into R (ID, NAME) values (?ID, ?NAME)", "delete from R where ID = ?OLD_ID");
  ds->RefreshSQL()->SetText("select ID, NAME, UP from R where ID = ?OLD_ID");
  ds->SetAutoCommit(true);
  ds->SetOptions(ds->Options() + TpFIBDsOptions{poRefreshAfterDelete});
  ds->Open();
  // The server's computed value comes back with the posted record.
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("eins");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("UP")->AsString(), "EINS");
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(3);
  ds->FieldByName("NAME")->SetAsString("drei");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("UP")->AsString(), "DREI");
  // Committed (retaining: the dataset stays open): another transaction sees it.
  EXPECT_TRUE(ds->Active());
  auto* other = new TFIBTransaction(form_);
  other->SetDefaultDatabase(db_);
  other->StartTransaction();
  // "other" starts after the posts were committed, so it sees the new names and their computed UP
  // values.
  EXPECT_EQ(ServerRows("select ID, UP from R order by ID", other), (std::vector<String>{"1|EINS", "2|TWO", "3|DREI"}));
  other->Commit();
  // A deleted row is gone; a "deleted" row the refresh still finds stays.
  ds->First();
  ds->Delete();
  EXPECT_EQ(Rows(ds), (std::vector<String>{"2|two|TWO", "3|drei|DREI"}));
  // This delete statement only renames the row. The refresh after delete still finds it, so the
  // record stays and shows the server's values, "kept" and "KEPT".
  ds->DeleteSQL()->SetText("update R set NAME = 'kept' where ID = ?OLD_ID");
  ds->First();
  ds->Delete();
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(Rows(ds), (std::vector<String>{"2|kept|KEPT", "3|drei|DREI"}));
  // Restore the rows for the other tests: this test committed.
  fbtest::ExecSQL(tr_, "update R set NAME = 'two' where ID = 2");
  fbtest::ExecSQL(tr_, "delete from R where ID = 3");
  fbtest::ExecSQL(tr_, "insert into R values (1, 'one')");
  tr_->Commit();
}

// Without poKeepSorting any post clears the sort description and never calls KeepSortingAfterPost.
// With it, the call is made only when a sort key (NAME) changed or the record is new: the N92 edit
// makes no call, the NAME edit and the append one each.
TEST_F(EditTest, APostKeepsOrClearsTheLocalSort) {
  TEditDataSet* ds = OpenE();
  const TSortFieldInfo byName{"NAME", 1, 0, true, false};
  // Without poKeepSorting any post drops the sort description.
  ds->OrderInfo() = {byName};
  ds->Edit();
  ds->FieldByName("N92")->SetAsFloat(7);
  ds->Post();
  EXPECT_TRUE(ds->OrderInfo().empty());
  EXPECT_EQ(ds->keep_sorting_calls, 0);
  // With it, a record goes to the sort when its key changed or it is new.
  ds->SetOptions(ds->Options() + TpFIBDsOptions{poKeepSorting});
  ds->OrderInfo() = {byName};
  ds->Edit();
  ds->FieldByName("N92")->SetAsFloat(8);
  ds->Post();
  EXPECT_EQ(ds->keep_sorting_calls, 0);
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("aaa");
  ds->Post();
  EXPECT_EQ(ds->keep_sorting_calls, 1);
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(4);
  ds->Post();
  EXPECT_EQ(ds->keep_sorting_calls, 2);
  EXPECT_EQ(ds->OrderInfo().size(), 1u);
}

// Sorted by NAME ascending the records are one, three, two. "one" renamed to "zero" moves to the
// end and stays current (RecNo 3); the appended "four" goes to the front. The server, read by ID,
// still holds zero, two, three, four.
TEST_F(EditTest, APostedRecordMovesToItsPlaceInTheLocalSort) {
  TEditDataSet* ds = OpenE();
  ds->SetOptions(ds->Options() + TpFIBDsOptions{poKeepSorting});
  ds->DoSort({"NAME"}, {true});
  auto names = [&] {
    std::vector<String> n;
    for (ds->First(); !ds->Eof(); ds->Next()) n.push_back(ds->FieldByName("NAME")->AsString());
    return n;
  };
  EXPECT_EQ(names(), (std::vector<String>{"one", "three", "two"}));
  ds->First();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("zero");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "zero");  // it stays current
  EXPECT_EQ(ds->RecNo(), 3);
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(4);
  ds->FieldByName("NAME")->SetAsString("four");
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 1);
  EXPECT_EQ(names(), (std::vector<String>{"four", "three", "two", "zero"}));
  EXPECT_EQ(ServerRows("select NAME from E order by ID"), (std::vector<String>{"zero", "two", "three", "four"}));
}

// Insert places the new record before the current one. ID 7 with N92 1 fails the filter and stays
// hidden, leaving 2 and 3 shown. ID 8 with N92 9 passes and shows first, so RecordCount counts
// three visible records. Deleting it restores the view.
TEST_F(EditTest, InsertsAndDeletesKeepAFilteredViewRight) {
  TpFIBDataSet* ds = FilteredE();
  ds->Open();
  auto ids = [&] { return ShownIds(ds); };
  EXPECT_EQ(ids(), (std::vector<int>{2, 3}));
  // A hidden record inserted before the visible ones shifts them; none is
  // lost or shown twice.
  ds->First();
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(7);
  ds->FieldByName("N92")->SetAsFloat(1);
  ds->Post();
  EXPECT_EQ(ids(), (std::vector<int>{2, 3}));
  ds->First();
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(8);
  ds->FieldByName("N92")->SetAsFloat(9);
  ds->Post();
  EXPECT_EQ(ids(), (std::vector<int>{8, 2, 3}));
  EXPECT_EQ(ds->RecordCount(), 3);
  ds->First();
  ds->Delete();
  EXPECT_EQ(ids(), (std::vector<int>{2, 3}));
}

// With cached updates the change is only local: status usModified, and OldValue is the value read
// from the server, which a second edit keeps.
TEST_F(EditTest, CachedUpdatesKeepChangesAndOldVersions) {
  TEditDataSet* ds = OpenCachedE();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("uno");
  ds->Post();
  EXPECT_EQ(ds->UpdateStatus(), usModified);
  EXPECT_EQ(ds->FieldByName("NAME")->OldValue().AsString(), "one");
  ds->Edit();  // a second edit keeps the first old version
  ds->FieldByName("NAME")->SetAsString("eins");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("NAME")->OldValue().AsString(), "one");
  EXPECT_EQ(ds->ChangedCount(), 1);
  // An insert counts once; deleting it before it is applied takes it back.
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(8);
  ds->Post();
  // The appended record is the second change. Deleting it before it is applied removes the insert
  // instead of adding a delete, so the count falls back to 1 and three records remain.
  EXPECT_EQ(ds->ChangedCount(), 2);
  EXPECT_EQ(ds->UpdateStatus(), usInserted);
  ds->Delete();
  EXPECT_EQ(ds->ChangedCount(), 1);
  EXPECT_EQ(ds->RecordCount(), 3);
  ds->First();
  ds->Next();
  // Deleting ID 2 makes two pending changes: the edit of ID 1 and this delete.
  ds->Delete();
  EXPECT_EQ(ds->ChangedCount(), 2);
  EXPECT_TRUE(ds->UpdatesPending());
  EXPECT_EQ(Rows(ds), (std::vector<String>{"1|eins|1.25|10", "3|three|3.75|30"}));
  // The server saw nothing.
  EXPECT_EQ(ServerRows("select ID, NAME from E order by ID"),
            (std::vector<String>{"1|one", "2|two", "3|three"}));
  // CancelUpdates throws away every pending change, and the dataset again shows the rows as read.
  ds->CancelUpdates();
  EXPECT_FALSE(ds->UpdatesPending());
  EXPECT_EQ(Rows(ds), (std::vector<String>{"1|one|1.25|10", "2|two|2.5|20", "3|three|3.75|30"}));
}

// Under a filter, the records CancelUpdates reverts are shown as their
// reverted values and status pass it (their earlier verdict is stale).
// An apply writes a new key ahead of the open select's cursor: the select
// must not return that row as another record beside the one posted, whose
// stale copy a later edit would write back.
TEST_F(EditTest, AnAppliedInsertIsNotReadAgainFromTheOpenSelect) {
  // Runs once with AutoCommit and once with explicit ApplyUpdates. The insert is made on the first
  // record, so ID 13 is placed before ID 1 locally, while the server sorts it last.
  for (const bool autoCommit : {true, false}) {
    SCOPED_TRACE(autoCommit ? "AutoCommit" : "ApplyUpdates");
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText("select ID, NAME, N92, N152 from E order by ID");
    ds->UpdateSQL()->SetText("update E set ID = ?ID, NAME = ?NAME, N92 = ?N92, N152 = ?N152 where ID = ?OLD_ID");
    ds->InsertSQL()->SetText("insert into E (ID, NAME, N92, N152) values (?ID, ?NAME, ?N92, ?N152)");
    ds->SetCachedUpdates(true);
    ds->SetAutoCommit(autoCommit);
    ds->Open();
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(13);
    ds->FieldByName("NAME")->SetAsString("new");
    ds->Post();
    if (!autoCommit) ds->ApplyUpdates();
    ds->Edit();
    ds->FieldByName("N92")->SetAsFloat(7.5);
    ds->Post();
    if (!autoCommit) ds->ApplyUpdates();
    // After the apply and a further edit, exactly four records remain and 13 appears once,
    // carrying the later N92 7.5.
    EXPECT_EQ(Rows(ds), (std::vector<String>{"13|new|7.5|null", "1|one|1.25|10", "2|two|2.5|20", "3|three|3.75|30"}));
    // Each record edited again writes what it shows.
    for (ds->First(); !ds->Eof(); ds->Next()) {
      ds->Edit();
      ds->FieldByName("NAME")->SetAsString(ds->FieldByName("NAME")->AsString() + "+");
      ds->Post();
    }
    if (!autoCommit) ds->ApplyUpdates();
    // Commits retaining, so "other", a transaction started afterwards, sees every applied change.
    tr_->CommitRetaining();
    auto* other = new TFIBTransaction(form_);
    other->SetDefaultDatabase(db_);
    other->StartTransaction();
    EXPECT_EQ(ServerRows(kERows, other),
              (std::vector<String>{"1|one+|125|1000", "2|two+|250|2000", "3|three+|375|3000", "13|new+|750|null"}));
    other->Commit();
    delete ds;
    // The rows were committed, so ID 13 is deleted and the "+" added to every NAME is cut off,
    // then committed for the following tests.
    fbtest::ExecSQL(tr_, "delete from E where ID = 13");
    fbtest::ExecSQL(tr_, "update E set NAME = substring(NAME from 1 for char_length(NAME) - 1)");
    tr_->Commit();
  }
}

// Starting from 2 and 3 shown, each case changes the view: ID 2 edited to N92 1 leaves the filter,
// leaving {3}; deleting 3 leaves {2}; an appended ID 8 with N92 9 passes, giving {2, 3, 8}.
// CancelUpdates must show 2 and 3 again, with RecordCount 2.
TEST_F(EditTest, CancelUpdatesShowsTheRevertedRecordsTheFilterPasses) {
  struct Case {
    const char* what;
    std::function<void(TpFIBDataSet*)> change;
    std::vector<int> changed;
  };
  const Case cases[] = {
      {"an edit that left the filter",
       [](TpFIBDataSet* D) {
         D->Locate("ID", Variant(2), {});
         D->Edit();
         D->FieldByName("N92")->SetAsFloat(1);
         D->Post();
       },
       {3}},
      {"a delete", [](TpFIBDataSet* D) {
         D->Locate("ID", Variant(3), {});
         D->Delete();
       }, {2}},
      {"an insert", [](TpFIBDataSet* D) {
         D->Append();
         D->FieldByName("ID")->SetAsInteger(8);
         D->FieldByName("N92")->SetAsFloat(9);
         D->Post();
       }, {2, 3, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TpFIBDataSet* ds = FilteredE();
    ds->SetCachedUpdates(true);
    ds->Open();
    auto ids = [&] { return ShownIds(ds); };
    ASSERT_EQ(ids(), (std::vector<int>{2, 3}));
    c.change(ds);
    EXPECT_EQ(ids(), c.changed);
    ds->CancelUpdates();
    EXPECT_EQ(ids(), (std::vector<int>{2, 3}));
    EXPECT_EQ(ds->RecordCount(), 2);
    delete ds;
  }
}

// A record read again from the server is shown as its new values pass the
// filter.
TEST_F(EditTest, ARefreshedRecordIsShownAsItsNewValuesPassTheFilter) {
  TpFIBDataSet* ds = FilteredE();
  ds->Open();
  auto ids = [&] { return ShownIds(ds); };
  ASSERT_EQ(ids(), (std::vector<int>{2, 3}));
  // Runs in tr_, the dataset's own transaction, so the dataset's refresh statement reads the
  // changed N92.
  fbtest::ExecSQL(tr_, "update E set N92 = 1 where ID = 3");
  ASSERT_TRUE(ds->Locate("ID", Variant(3), {}));
  ds->Refresh();
  // N92 1 no longer passes "N92 > 2", so the refreshed record 3 leaves the view.
  EXPECT_EQ(ids(), (std::vector<int>{2}));
}

TEST_F(EditTest, AfterCancelFollowsARealCancelOnce) {
  // Every way to cancel, and the events it fires: B BeforeCancel, A
  // AfterCancel, U AfterCancelUpdates. A cancel of an edit or insert fires
  // the pair once; records reverted by CancelUpdates fire U alone; closing
  // fires nothing. The server never sees a change.
  struct TCase {
    const char* Name;
    bool Pending;  // a posted change waits in the cache
    std::function<void(TEditDataSet*)> Run;
    const char* Events;
  };
  auto edit = [](TEditDataSet* D) {
    D->Edit();
    D->FieldByName("NAME")->SetAsString("edited");
  };
  auto insert = [](TEditDataSet* D) {
    D->Append();
    D->FieldByName("ID")->SetAsInteger(9);
  };
  const TCase cases[] = {
      {"CancelUpdates while browsing", true, [](TEditDataSet* D) { D->CancelUpdates(); }, "U"},
      {"CancelUpdates with nothing pending", false, [](TEditDataSet* D) { D->CancelUpdates(); }, ""},
      {"CancelUpdates during an edit", true, [&](TEditDataSet* D) { edit(D); D->CancelUpdates(); }, "BAU"},
      {"CancelUpdates during an insert", true, [&](TEditDataSet* D) { insert(D); D->CancelUpdates(); }, "BAU"},
      {"CachedUpdates off while browsing", true, [](TEditDataSet* D) { D->SetCachedUpdates(false); }, "U"},
      {"CachedUpdates off during an edit", true, [&](TEditDataSet* D) { edit(D); D->SetCachedUpdates(false); },
       "BAU"},
      {"Cancel during an edit", true, [&](TEditDataSet* D) { edit(D); D->Cancel(); }, "BA"},
      {"Cancel during an insert", false, [&](TEditDataSet* D) { insert(D); D->Cancel(); }, "BA"},
      {"Close during an edit", true, [&](TEditDataSet* D) { edit(D); D->Close(); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEditDataSet* ds = OpenCachedE();
    // Two cached changes: ID 3 deleted and ID 1 edited. A case that reverts them shows three rows;
    // one that keeps them shows two, as "Cancel during an edit" (events "BA") leaves the delete
    // pending.
    if (c.Pending) {
      ds->Last();
      ds->Delete();
      ds->First();
      ds->Edit();
      ds->FieldByName("N92")->SetAsFloat(9.5);
      ds->Post();
    }
    String events;
    ds->SetBeforeCancel(TDataSetNotifyEvent([&](TDataSet*) { events += "B"; }));
    ds->SetAfterCancel(TDataSetNotifyEvent([&](TDataSet*) { events += "A"; }));
    ds->SetAfterCancelUpdates(TDataSetNotifyEvent([&](TDataSet*) { events += "U"; }));
    c.Run(ds);
    EXPECT_EQ(events, c.Events);
    if (ds->Active()) {
      EXPECT_EQ(ds->State(), dsBrowse);
      // Checked only while the dataset is still open; the Close case leaves it inactive.
      EXPECT_EQ(Rows(ds).size(), c.Pending && std::string(c.Events).find('U') == std::string::npos ? 2u : 3u);
    }
    // Reads through file_, outside the dataset, so this shows what the server holds, with N92
    // formatted as "2.50".
    EXPECT_EQ(file_->QueryValue("select list(ID || ':' || NAME || ':' || N92, ' ') from (select * from E order "
                                "by ID)"),
              "1:one:1.25 2:two:2.50 3:three:3.75");
    delete ds;
  }
}

// UndoDelete returns false when no deletion is recorded.
TEST_F(EditTest, UndoDeleteBringsBackTheLastDeletedRecord) {
  TEditDataSet* ds = OpenE();
  EXPECT_FALSE(ds->UndoDelete()) << "nothing deleted";
  // Deleted on the server, then rolled back: back in view, unmodified.
  ds->Next();
  ds->Delete();
  // Rolling back retaining undoes the server delete of ID 2; UndoDelete then restores the record
  // as unmodified, and only once.
  tr_->RollbackRetaining();
  EXPECT_TRUE(ds->UndoDelete());
  EXPECT_FALSE(ds->UndoDelete()) << "once only";
  EXPECT_EQ(ds->DeletedCount(), 0);
  EXPECT_EQ(Rows(ds), (std::vector<String>{"1|one|1.25|10", "2|two|2.5|20", "3|three|3.75|30"}));
  ASSERT_TRUE(ds->Locate("ID", 2, {}));
  EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
  // A committed deletion stays.
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(7);
  ds->Post();
  // ID 7 is appended and committed, then deleted and committed, so its deletion cannot be undone
  // and the server is back to three rows.
  tr_->CommitRetaining();
  ds->Delete();
  tr_->CommitRetaining();
  EXPECT_FALSE(ds->UndoDelete());
  EXPECT_EQ(ds->RecordCount(), 3);

  // Cached: each record back to what it was, the other changes pending.
  ds = OpenCachedE();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("uno");
  ds->Post();
  ds->Delete();
  EXPECT_TRUE(ds->UndoDelete());
  ds->Last();
  ds->Delete();
  EXPECT_TRUE(ds->UndoDelete());
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(8);
  ds->Post();
  ds->Delete();
  EXPECT_TRUE(ds->UndoDelete());
  EXPECT_EQ(ds->ChangedCount(), 2);
  EXPECT_EQ(Rows(ds), (std::vector<String>{"1|uno|1.25|10", "2|two|2.5|20", "3|three|3.75|30", "8|null|null|null"}));
  ds->First();
  EXPECT_EQ(ds->UpdateStatus(), usModified);
  ds->Last();
  EXPECT_EQ(ds->UpdateStatus(), usInserted);
  // The insert is deleted again and CancelUpdates drops it with everything else, so no deletion is
  // left to undo and the server never saw a change.
  ds->Delete();
  ds->CancelUpdates();
  EXPECT_FALSE(ds->UndoDelete()) << "cancelled with the rest";
  EXPECT_EQ(ServerRows("select ID, NAME from E order by ID"), (std::vector<String>{"1|one", "2|two", "3|three"}));
}

TEST_F(EditTest, ParametersFromRecordsMasterAndSelect) {
  TEditDataSet* ds = OpenE();
  TFIBQuery* q = ds->DeleteQuery();
  // A null record buffer is refused with fceBufferNotSet.
  EXPECT_EQ(ClientError([&] { ds->SetQueryParams(q, nullptr); }), fceBufferNotSet);
  // OLD_ from the old version, NEW_ and plain names from the buffer.
  q->SQL()->SetText("select ?OLD_NAME, ?NEW_NAME, ?NAME, ?N92, ?MAS_ID from RDB$DATABASE");
  ds->Next();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("new");
  ds->SetQueryParams(q, ds->ActiveBuffer());
  EXPECT_EQ(q->Params()->ByName("OLD_NAME")->AsString(), "two");
  EXPECT_EQ(q->Params()->ByName("NEW_NAME")->AsString(), "new");
  EXPECT_EQ(q->Params()->ByName("NAME")->AsString(), "new");
  EXPECT_EQ(q->Params()->ByName("N92")->AsDouble(), 2.5);
  ds->Cancel();
  // MAS_ names take the master's field; a parameter without any source is
  // left as it was.
  TEditDataSet* master = NewEdit("select ID from M order by ID", "", "", "");
  master->Open();
  master->Next();
  auto* source = new TDataSource(form_);
  source->SetDataSet(master);
  TEditDataSet* detail = NewEdit("select ID, MID from D where MID = ?MAS_ID order by ID", "",
                                 "insert into D (ID, MID) values (?ID, ?MAS_ID)", "");
  detail->SetDataSource(source);
  detail->Open();
  detail->Insert();
  detail->FieldByName("ID")->SetAsInteger(21);
  detail->Post();
  EXPECT_EQ(ServerRows("select MID from D where ID = 21").at(0), "2");
}

TEST_F(EditTest, DetailFollowsItsMasterAtOnceOrAfterTheDelay) {
  // Timers run on the manual clock for the whole test, so only Advance moves time.
  TManualFIBClock clock;

  TEditDataSet* master = NewEdit("select ID from M order by ID", "", "", "");
  auto* source = new TDataSource(form_);
  source->SetDataSet(master);
  TEditDataSet* detail = NewEdit("select ID from D where MID = ?ID order by ID", "", "", "");
  detail->SetDataSource(source);
  int opens = 0;
  detail->SetAfterOpen({form_, [&](TDataSet*) { ++opens; }});
  master->Open();
  EXPECT_FALSE(detail->Active());  // a closed detail stays closed
  detail->Open();
  EXPECT_EQ(Rows(detail), (std::vector<String>{"10", "11"}));
  master->Next();
  EXPECT_EQ(Rows(detail), (std::vector<String>{"20"}));
  // Two opens: the explicit one under master row 1, and the reopen when the master moved to row 2.
  EXPECT_EQ(opens, 2);

  // With the delay: nothing until the master stood still for 300 ms.
  detail->SetDetailConditions({dcWaitEndMasterScroll});
  EXPECT_TRUE(detail->DetailConditions().Contains(dcWaitEndMasterScroll));
  // The master moves to 3 and, after 200 ms, twice back to 1. The wait starts again with each
  // move, so 299 ms after the last one nothing has reopened, and the detail still shows 20.
  master->Next();
  clock.Advance(200);
  master->Prior();
  master->Prior();
  clock.Advance(299);
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(Rows(detail), (std::vector<String>{"20"}));
  // One more millisecond makes 300 of standstill: the detail reopens once for master 1. A further
  // 5000 ms bring no new open.
  clock.Advance(1);
  EXPECT_EQ(opens, 3);
  EXPECT_EQ(Rows(detail), (std::vector<String>{"10", "11"}));
  clock.Advance(5000);
  EXPECT_EQ(opens, 3);
  detail->SetDetailConditions({});
  // Clearing the conditions removes the scroll timer.
  EXPECT_EQ(detail->MasterScrollTimer(), nullptr);

  // A closing master closes the detail unless it ignores that.
  master->Close();
  EXPECT_FALSE(detail->Active());
  // With dcIgnoreMasterClose and dcForceOpen, opening the master opens the detail, and closing the
  // master leaves it open.
  detail->SetDetailConditions({dcIgnoreMasterClose, dcForceOpen});
  master->Open();
  EXPECT_TRUE(detail->Active());
  EXPECT_EQ(Rows(detail), (std::vector<String>{"10", "11"}));
  master->Close();
  EXPECT_TRUE(detail->Active());
}

TEST_F(EditTest, APendingDetailRefreshRunsBeforeEditDeleteAndInsert) {
  InitializeUnits({&unit_pFIBDataSet});
  TManualFIBClock clock;
  // Builds a detail of Table linked to Master through ?MAS_ID, with statements to edit, insert and
  // delete. Each detail waits for its master to stand still before refreshing.
  auto linked = [&](const String& Table, const String& Key, TDataSet* Master) {
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText("select ID, " + Key + " from " + Table + " where " + Key + " = ?MAS_ID order by ID");
    ds->UpdateSQL()->SetText("update " + Table + " set " + Key + " = ?" + Key + " where ID = ?OLD_ID");
    ds->InsertSQL()->SetText("insert into " + Table + " (ID, " + Key + ") values (?ID, ?MAS_ID)");
    ds->DeleteSQL()->SetText("delete from " + Table + " where ID = ?OLD_ID");
    auto* source = new TDataSource(form_);
    source->SetDataSet(Master);
    ds->SetDataSource(source);
    ds->SetDetailConditions({dcWaitEndMasterScroll});
    return ds;
  };
  // M -> D -> DD, each detail waiting for its master to stand still. The
  // master moves to 2; the operation on DD runs the waiting refreshes,
  // masters first, and so works on DD's row of D's row 20.
  for (const char* op : {"edit", "delete", "insert"}) {
    SCOPED_TRACE(op);
    TEditDataSet* master = NewEdit("select ID from M order by ID", "", "", "");
    TpFIBDataSet* detail = linked("D", "MID", master);
    TpFIBDataSet* sub = linked("DD", "DID", detail);
    // All three open on the first rows: M 1, D 10, DD 100. master->Next moves M to 2, but the
    // waiting details have not refreshed yet.
    master->Open();
    detail->Open();
    sub->Open();
    ASSERT_EQ(sub->FieldByName("ID")->AsInteger(), 100);
    master->Next();
    const std::string what = op;
    if (what == "edit") {
      sub->Edit();
      EXPECT_EQ(sub->FieldByName("ID")->AsInteger(), 200);
      sub->Cancel();
    } else if (what == "delete") {
      sub->Delete();
      // The refreshes ran first, so the deleted row is DD 200 and only 100 remains.
      EXPECT_EQ(ServerRows("select ID from DD order by ID"), (std::vector<String>{"100"}));
    } else {
      sub->Insert();
      sub->FieldByName("ID")->SetAsInteger(300);
      sub->Post();
      // The insert took ?MAS_ID from D's refreshed current row, 20.
      EXPECT_EQ(ServerRows("select DID from DD where ID = 300"), (std::vector<String>{"20"}));
    }
    EXPECT_EQ(detail->FieldByName("ID")->AsInteger(), 20);
    // Rolls back each operation's server change, so every round starts from the same rows.
    tr_->Rollback();
    delete sub;
    delete detail;
    delete master;
  }
}

TEST_F(EditTest, FullRefreshFindsTheRowAsTheServerHasItNow) {
  // A read-committed, record-version transaction sees what other attachments commit while it is
  // open.
  tr_->TRParams()->SetText("read\nread_committed\nrec_version");
  for (bool refreshable : {true, false}) {
    SCOPED_TRACE(refreshable ? "refresh statement" : "no refresh statement");
    TEditDataSet* ds = OpenE();
    // Without this statement FullRefresh has no way to read the changed row back.
    if (refreshable) ds->RefreshSQL()->SetText("select ID, NAME, N92, N152 from E where ID = ?OLD_ID");
    ds->Next();
    ds->Next();
    // Another attachment changes the row; the key stays.
    file_->Exec("update E set NAME = 'drei' where ID = 3");
    ds->FullRefresh(true);
    // Located by the row's values as the refresh statement reads them; without
    // one, by the values held, which no row has any more.
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), refreshable ? 3 : 1);
    // Puts the name back through the other attachment, since the rollback of tr_ does not undo
    // that change.
    file_->Exec("update E set NAME = 'three' where ID = 3");
    tr_->Rollback();
    delete ds;
  }
}

TEST_F(EditTest, ArrayValuesAreWrittenAndReadBack) {
  // AR is declared integer[1:3], so the array written with three elements reads back with bounds 1
  // to 3.
  TEditDataSet* ds = NewEdit("select ID, AR from A order by ID", "update A set AR = ?AR where ID = ?OLD_ID",
                             "insert into A (ID, AR) values (?ID, ?AR)", "");
  ds->Open();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(1);
  ds->FieldByName("AR")->SetAsVariant(VarArrayOf({Variant(7), Variant(8), Variant(9)}));
  ds->Post();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(2);
  ds->Post();
  TEditDataSet* check = NewEdit("select ID, AR from A order by ID", "", "", "");
  check->Open();
  const Variant values = check->FieldByName("AR")->AsVariant();
  ASSERT_TRUE(VarIsArray(values));
  EXPECT_EQ(VarArrayLowBound(values, 1), 1);
  EXPECT_EQ(VarArrayHighBound(values, 1), 3);
  EXPECT_EQ(VarArrayGet(values, {3}).AsInteger(), 9);
  check->Next();
  // Row 2 was posted without AR, so its array is NULL.
  EXPECT_TRUE(check->FieldByName("AR")->IsNull());
  // check is browsing, so setting a value is refused with fceNotEditOrInsert.
  EXPECT_EQ(ClientError([&] { check->FieldByName("AR")->SetAsVariant(VarArrayOf({Variant(1)})); }),
            fceNotEditOrInsert);
}

class BlobEditTest : public EditTest {
 protected:
  // Where is appended to the select: the default orders by ID, and a where clause passed instead
  // replaces that ordering.
  TEditDataSet* OpenB(const String& Where = " order by ID") {
    TEditDataSet* ds = NewEdit("select ID, DATA, MEMO from B" + Where,
                               "update B set DATA = ?DATA, MEMO = ?MEMO where ID = ?OLD_ID",
                               "insert into B (ID, DATA, MEMO) values (?ID, ?DATA, ?MEMO)", "delete from B where ID = ?OLD_ID");
    ds->Open();
    return ds;
  }
};

TEST_F(BlobEditTest, ValuesOfEverySizeAreWrittenCancelledAndReadBack) {
  // One MiB of random bytes from a fixed seed (7), so every run writes the same data, including
  // zero bytes and every byte value.
  std::string mega(1 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : mega) c = static_cast<char>(random());
  const String text = "Привет, мир ✓ — текст";
  TEditDataSet* ds = OpenB();
  // Reading: a NULL BLOB is empty.
  ds->Next();
  EXPECT_TRUE(ds->FieldByName("DATA")->IsNull());
  EXPECT_EQ(ds->FieldByName("DATA")->AsString(), "");
  ds->First();
  EXPECT_EQ(ds->FieldByName("MEMO")->AsString(), "first");

  // 1 MB and UTF-8 text into record 1; the old values stay readable.
  ds->Edit();
  ds->FieldByName("DATA")->SetAsString(mega);
  ds->FieldByName("MEMO")->SetAsString(text);
  // Before the post, OldValue still reads the server's "abc" although the field holds the new 1
  // MiB value.
  EXPECT_EQ(ds->FieldByName("DATA")->OldValue().AsString(), "abc");
  EXPECT_TRUE(ds->IsBlobFieldModified(ds->FieldByName("DATA")));
  EXPECT_FALSE(ds->IsBlobFieldModified(ds->FieldByName("ID")));
  EXPECT_EQ(ds->FieldByName("MEMO")->AsString(), text);
  ds->Post();
  // 0 bytes into record 3.
  ds->Last();
  ds->Edit();
  // Writing zero bytes makes the BLOB NULL after the post, as the check of record 3 below
  // confirms.
  ds->FieldByName("DATA")->SetAsString("");
  ds->Post();
  EXPECT_TRUE(ds->FieldByName("DATA")->IsNull());
  // A cancelled change leaves value, record and server as they were.
  ds->Edit();
  ds->FieldByName("MEMO")->SetAsString("never");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("MEMO")->AsString(), "third");
  // An insert with BLOBs, and a cancelled insert.
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(4);
  ds->FieldByName("MEMO")->SetAsString(text);
  ds->Post();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(5);
  ds->FieldByName("MEMO")->SetAsString("gone");
  ds->Cancel();

  // A separate dataset reads the server. There are four rows, because the cancelled ID 5 never got
  // there. Row 4 has only its MEMO, and row 3's DATA is NULL from the empty write.
  TEditDataSet* check = NewEdit("select ID, DATA, MEMO from B order by ID", "", "", "");
  check->Open();
  EXPECT_EQ(check->FieldByName("DATA")->AsString(), mega);
  EXPECT_EQ(check->FieldByName("MEMO")->AsString(), text);
  check->Last();
  EXPECT_EQ(check->FieldByName("ID")->AsInteger(), 4);
  EXPECT_EQ(check->FieldByName("MEMO")->AsString(), text);
  EXPECT_TRUE(check->FieldByName("DATA")->IsNull());
  check->Prior();
  EXPECT_TRUE(check->FieldByName("DATA")->IsNull());
  EXPECT_EQ(check->FieldByName("MEMO")->AsString(), "third");
  EXPECT_EQ(check->RecordCount(), 4);
}

TEST_F(BlobEditTest, StreamsAreSharedLimitedAndRefusedOutsideEditing) {
  TEditDataSet* ds = OpenB();
  TField* memo = ds->FieldByName("MEMO");
  // Two streams of one record and field share their data.
  ds->Edit();
  // A read stream and a write stream on one record and field share a buffer, so the reader sees
  // "shared" once the writer is destroyed. Cancel then restores "first".
  std::unique_ptr<TStream> first(ds->CreateBlobStream(memo, bmRead));
  {
    std::unique_ptr<TStream> second(ds->CreateBlobStream(memo, bmWrite));
    second->WriteBuffer("shared", 6);
  }
  first->SetPosition(0);
  std::string read(static_cast<size_t>(first->Size()), '\0');
  first->ReadBuffer(read.data(), static_cast<Int64>(read.size()));
  EXPECT_EQ(read, "shared");
  first.reset();
  ds->Cancel();
  EXPECT_EQ(memo->AsString(), "first");
  // Writing in browse state.
  std::unique_ptr<TStream> browse(ds->CreateBlobStream(memo, bmRead));
  // In browse state a stream may be read, but a write raises fceNotEditing.
  EXPECT_EQ(ClientError([&] { browse->Write("x", 1); }), fceNotEditing);
  browse.reset();

  // At most two streams keep their data: the first is dropped and reloads.
  ds->Close();
  // The limit is set while the dataset is closed. Rows 1 and 3 have a MEMO (row 2's is NULL and
  // skipped); Size() loads each stream's data, so two streams hold data.
  ds->CacheModelOptions()->SetBlobCacheLimit(2);
  ds->Open();
  std::vector<TFIBBlobStream*> inner;
  for (ds->First(); !ds->Eof(); ds->Next()) {
    if (ds->FieldByName("MEMO")->IsNull()) continue;
    std::unique_ptr<TStream> s(ds->CreateBlobStream(ds->FieldByName("MEMO"), bmRead));
    auto* dsStream = dynamic_cast<TFIBDSBlobStream*>(s.get());
    ASSERT_NE(dsStream, nullptr);
    ASSERT_NE(dsStream->Inner(), nullptr);
    dsStream->Size();
    inner.push_back(dsStream->Inner());
  }
  ASSERT_EQ(inner.size(), 2u);
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(6);
  ds->FieldByName("MEMO")->SetAsString("sixth");
  ds->Post();
  // The post of ID 6 adds a third stream's data, beyond the limit of 2, so the oldest (row 1's) is
  // dropped while row 3's stays. Reading row 1 again loads it anew.
  EXPECT_FALSE(inner[0]->Loaded());
  EXPECT_TRUE(inner[1]->Loaded());
  ds->First();
  EXPECT_EQ(ds->FieldByName("MEMO")->AsString(), "first");
  // A change waiting for its post is never dropped.
  ds->CacheModelOptions()->SetBlobCacheLimit(1);
  ds->Edit();
  ds->FieldByName("MEMO")->SetAsString("changed");
  EXPECT_EQ(ds->FieldByName("MEMO")->OldValue().AsString(), "first");
  EXPECT_EQ(ds->FieldByName("DATA")->AsString(), "abc");  // the MEMO stream leaves the list
  ds->Post();
  EXPECT_EQ(ServerRows("select MEMO from B where ID = 1").at(0), "changed");
}

TEST_F(BlobEditTest, CachedUpdatesKeepBlobChangesUntilCancelled) {
  TEditDataSet* ds = NewEdit("select ID, DATA, MEMO from B order by ID", "update B set MEMO = ?MEMO where ID = ?OLD_ID",
                             "", "");
  ds->SetCachedUpdates(true);
  ds->Open();
  ds->Edit();
  ds->FieldByName("MEMO")->SetAsString("cached");
  ds->Post();
  // Posted under cached updates, the BLOB still counts as modified. It survives scrolling away and
  // back while the server keeps "first", until CancelUpdates reverts it.
  EXPECT_TRUE(ds->IsBlobFieldModified(ds->FieldByName("MEMO")));
  ds->Next();
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("MEMO")->AsString(), "cached");
  EXPECT_EQ(ServerRows("select MEMO from B where ID = 1").at(0), "first");
  ds->CancelUpdates();
  EXPECT_EQ(ds->FieldByName("MEMO")->AsString(), "first");
}

TEST_F(BlobEditTest, TheDiskCacheKeysBlobsByTheRecordsPrimaryKey) {
  std::string dir = (std::filesystem::temp_directory_path() / "blobcache-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the string with a unique name and creates the directory.
  // TRemove deletes it at scope exit, even when an ASSERT returns early.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  struct TRemove {
    std::string Dir;
    ~TRemove() { std::filesystem::remove_all(Dir); }
  } remove{dir};
  db_->BlobSwapSupport()->SetSwapDir(dir);
  db_->BlobSwapSupport()->SetActive(true);
  TEditDataSet* ds = OpenB();
  EXPECT_EQ(ds->FieldByName("MEMO")->AsString(), "first");
  // The swap file is placed under table, field and primary key value: B, MEMO, 1.
  EXPECT_TRUE(std::filesystem::exists(dir + "/B/MEMO/1.blb"));
  // Another dataset reads the value from the file.
  TEditDataSet* again = OpenB(" where ID = 1");
  std::unique_ptr<TStream> s(again->CreateBlobStream(again->FieldByName("MEMO"), bmRead));
  auto* stream = dynamic_cast<TFIBDSBlobStream*>(s.get());
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(stream->Inner(), nullptr);
  EXPECT_EQ(stream->Inner()->GetAsString(), "first");
  EXPECT_TRUE(stream->Inner()->FromCache());
  EXPECT_EQ(stream->Inner()->KeyText(), "1");
  s.reset();
  // Swapping is switched off before TRemove deletes the directory at scope exit.
  db_->BlobSwapSupport()->SetActive(false);
}

TEST_F(BlobEditTest, ClientOnlyFieldsAreFilledByTheApplication) {
  // PIC is a NULL column from the server. Once marked as a client field, it is filled by the
  // OnFillClientBlob handler, which writes "pic" and the record's ID.
  TEditDataSet* ds = NewEdit("select ID, cast(null as blob sub_type 0) as PIC from B order by ID", "", "", "");
  int fills = 0;
  ds->SetOnFillClientBlob({form_, [&](TFIBCustomDataSet* DataSet, TFIBBlobField*, TFIBBlobStream* Stream) {
                             ++fills;
                             const String value = "pic " + DataSet->FieldByName("ID")->AsString();
                             Stream->Write(value.data(), static_cast<Int64>(value.size()));
                           }});
  ds->Open();
  auto* pic = dynamic_cast<TFIBBlobField*>(ds->FieldByName("PIC"));
  ASSERT_NE(pic, nullptr);
  pic->SetIsClientField(true);
  ds->Next();
  EXPECT_EQ(pic->AsString(), "pic 2");
  EXPECT_EQ(pic->AsString(), "pic 2");
  // The handler runs once for record 2: the second read reuses the filled value, and the field is
  // read-only.
  EXPECT_EQ(fills, 1);
  EXPECT_TRUE(pic->ReadOnly());
  // Written in browse state, through the same stream.
  std::unique_ptr<TStream> w(ds->CreateBlobStream(pic, bmWrite));
  w->WriteBuffer("mine", 4);
  w.reset();
  EXPECT_EQ(pic->AsString(), "mine");
}

}  // namespace
