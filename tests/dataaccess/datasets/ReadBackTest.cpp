// A dataset whose update transaction is its own reads back what it wrote
// (the refresh after a post, an insert or a delete, cached updates applied,
// the limited model's window) so that its records show what the server now
// holds and a second edit of a record writes the first one's values again;
// the server's rows are read through an attachment of their own.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "tests/dataaccess/datasets/DataSetFixture.h"

namespace {

constexpr const char* kReadCommitted = "write\nnowait\nread_committed\nrec_version";

class ReadBackTest : public dstest::TDataSetSuite<ReadBackTest> {
 public:
  static std::vector<std::string> Tables() {
    return {"create table GOODS (ID integer not null primary key, NAME varchar(20), QTY integer, NOTE varchar(40))",
            "create table MANY (ID integer not null primary key, NAME varchar(20))",
            "create table NOTES (ID integer not null primary key, NOTE blob sub_type text)",
            // The server's own column: seen in a record only when read back.
            "create trigger GOODS_BIU for GOODS before insert or update as "
            "begin new.NOTE = upper(new.NAME) || '/' || coalesce(new.QTY, 0); end"};
  }

 protected:
  void SetUp() override {
    dstest::TDataSetSuite<ReadBackTest>::SetUp();
    InitializeUnits({&unit_pFIBDataSet});
    file_->Exec({"delete from GOODS", "insert into GOODS (ID, NAME, QTY) values (1, 'one', 1)",
                 "insert into GOODS (ID, NAME, QTY) values (2, 'two', 2)",
                 "insert into GOODS (ID, NAME, QTY) values (3, 'three', 3)"});
  }
  TFIBTransaction* NewTransaction(const String& Params) {
    auto* tr = new TFIBTransaction(form_);
    tr->SetDefaultDatabase(db_);
    tr->TRParams()->SetText(Params);
    return tr;
  }
  // Every record's Field, in the dataset's order, joined by ",".
  static String Walk(TDataSet* DataSet, const String& Field) {
    String result;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
      result += (result.empty() ? "" : ",") + DataSet->FieldByName(Field)->AsString();
    return result;
  }
  std::string Server(const std::string& Select) { return file_->QueryValue(Select); }
  // A dataset over MANY filled with 250 rows, reading through a new
  // transaction of ReadParams, writing its own statements in Update.
  TpFIBDataSet* ManyRows(TFIBTransaction* Update, const String& ReadParams) {
    file_->Exec({"delete from MANY",
                 "execute block as declare i integer = 1; begin while (i <= 250) do begin "
                 "insert into MANY values (:i, 'n' || :i); i = i + 1; end end"});
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SetTransaction(NewTransaction(ReadParams));
    ds->SetUpdateTransaction(Update);
    ds->SelectSQL()->SetText("select ID, NAME from MANY order by ID");
    GenerateStatements(ds, "MANY");
    return ds;
  }
  // The dataset writes its own statements for Table (key ID).
  static void GenerateStatements(TpFIBDataSet* DataSet, const String& Table) {
    TAutoUpdateOptions* o = DataSet->AutoUpdateOptions();
    o->SetUpdateTableName(Table);
    o->SetKeyFields("ID");
    o->SetAutoReWriteSqls(true);
    o->SetCanChangeSQLs(true);
  }
};

enum class TWrite { Posted, CachedByRecord, CachedBatched };

struct TCase {
  const char* Name;
  bool Generated;       // AutoUpdateOptions writes the statements
  bool Limited;         // cmkLimitedBufferSize
  TWrite Write;
  bool AutoCommit;      // else the program commits at the end
  bool Snapshot;        // the read transaction is a snapshot, else read committed
};

// Edit NAME, post; edit QTY of the same record, post; insert; delete; each
// time the records show what the server holds; after the commit the server
// holds both edits of the record.
TEST_F(ReadBackTest, TheDataSetsOwnWritesAreReadBackThroughTheTransactionThatWrote) {
  const TCase cases[] = {
      {"given statements", false, false, TWrite::Posted, false, false},
      {"generated statements", true, false, TWrite::Posted, false, false},
      {"given, cached updates applied record by record", false, false, TWrite::CachedByRecord, false, false},
      {"generated, cached updates applied in a batch", true, false, TWrite::CachedBatched, false, false},
      {"generated, AutoCommit, snapshot read transaction", true, false, TWrite::Posted, true, true},
      {"limited model, given, AutoCommit, snapshot", false, true, TWrite::Posted, true, true},
      {"limited model, generated, AutoCommit, snapshot", true, true, TWrite::Posted, true, true},
      {"limited model, generated, AutoCommit, read committed", true, true, TWrite::Posted, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    TFIBTransaction* read = NewTransaction(c.Snapshot ? "" : kReadCommitted);
    TFIBTransaction* update = NewTransaction(kReadCommitted);
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SetTransaction(read);
    ds->SetUpdateTransaction(update);
    ds->SelectSQL()->SetText("select ID, NAME, QTY, NOTE from GOODS order by ID");
    if (c.Generated) {
      GenerateStatements(ds, "GOODS");
      ds->AutoUpdateOptions()->SetUseExecuteBlock(c.Write == TWrite::CachedBatched);
    } else {
      ds->UpdateSQL()->SetText("update GOODS set NAME = ?NAME, QTY = ?QTY where ID = ?OLD_ID");
      ds->InsertSQL()->SetText("insert into GOODS (ID, NAME, QTY) values (?ID, ?NAME, ?QTY)");
      ds->DeleteSQL()->SetText("delete from GOODS where ID = ?OLD_ID");
      ds->RefreshSQL()->SetText("select ID, NAME, QTY, NOTE from GOODS where ID = ?OLD_ID");
    }
    ds->SetOptions(ds->Options() + TpFIBDsOptions{poRefreshAfterDelete});
    ds->SetAutoCommit(c.AutoCommit);
    ds->SetCachedUpdates(c.Write != TWrite::Posted);
    if (c.Limited) ds->CacheModelOptions()->SetCacheModelKind(cmkLimitedBufferSize);
    ds->Open();
    const bool readsBack = c.Write != TWrite::CachedBatched;
    auto post = [&] {
      ds->Post();
      if (c.Write != TWrite::Posted) ds->ApplyUpdates();
    };

    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("first");
    post();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "first");
    if (readsBack) {
      EXPECT_EQ(ds->FieldByName("NOTE")->AsString(), "FIRST/1");
    }
    EXPECT_EQ(Walk(ds, "NAME"), "first,two,three");
    EXPECT_EQ(ds->RefreshQuery()->Transaction(), read) << "the program's refreshes keep their transaction";

    ASSERT_TRUE(ds->Locate("ID", 1, {}));
    ds->Edit();
    ds->FieldByName("QTY")->SetAsInteger(5);
    post();
    if (readsBack) {
      EXPECT_EQ(ds->FieldByName("NOTE")->AsString(), "FIRST/5");
    }

    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(4);
    ds->FieldByName("NAME")->SetAsString("four");
    post();
    if (readsBack) {
      EXPECT_EQ(ds->FieldByName("NOTE")->AsString(), "FOUR/0");
    }

    ASSERT_TRUE(ds->Locate("ID", 2, {}));
    ds->Delete();
    if (c.Write != TWrite::Posted) ds->ApplyUpdates();
    EXPECT_EQ(Walk(ds, "ID"), "1,3,4");
    EXPECT_EQ(Walk(ds, "NAME"), "first,three,four");

    if (update->Active() && !c.AutoCommit) update->Commit();
    EXPECT_EQ(Server("select NAME || '|' || QTY from GOODS where ID = 1"), "first|5");
    EXPECT_EQ(Server("select list(ID) from (select ID from GOODS order by ID)"), "1,3,4");
  }
}

enum class TRefreshKind { Refresh, FullRefresh, ReopenAndLocate, CloseOpen };

// Between two edits of one record, each posted, the program refreshes the
// dataset: the record and the walk show the first edit, and the second post
// keeps it. The writer holds the edits until the program commits (the read
// transaction read committed), or commits each (AutoCommit) unseen by the
// default read transaction, a snapshot begun before.
TEST_F(ReadBackTest, AProgramsRefreshBetweenTwoEditsOfARecordKeepsTheFirst) {
  const std::pair<TRefreshKind, const char*> kinds[] = {{TRefreshKind::Refresh, "Refresh"},
                                                        {TRefreshKind::FullRefresh, "FullRefresh"},
                                                        {TRefreshKind::ReopenAndLocate, "ReopenAndLocate"},
                                                        {TRefreshKind::CloseOpen, "Close and Open"}};
  for (const auto& [kind, kindName] : kinds)
    for (bool limited : {false, true})
      for (bool generated : {false, true})
        for (bool autoCommit : {false, true}) {
          // The limited model asks for AutoCommit with an update transaction
          // of its own.
          if (limited && !autoCommit) continue;
          SCOPED_TRACE(std::string(kindName) + (limited ? ", limited model" : ", standard model") +
                       (generated ? ", generated" : ", given") +
                       (autoCommit ? ", AutoCommit, snapshot" : ", uncommitted writer, read committed"));
          TearDown();
          SetUp();
          TFIBTransaction* update = NewTransaction(kReadCommitted);
          auto* ds = new TpFIBDataSet(form_);
          ds->SetDatabase(db_);
          ds->SetTransaction(NewTransaction(autoCommit ? "" : kReadCommitted));
          ds->SetUpdateTransaction(update);
          ds->SelectSQL()->SetText("select ID, NAME, QTY, NOTE from GOODS order by ID");
          if (generated) {
            GenerateStatements(ds, "GOODS");
          } else {
            ds->UpdateSQL()->SetText("update GOODS set NAME = ?NAME, QTY = ?QTY where ID = ?OLD_ID");
            ds->RefreshSQL()->SetText("select ID, NAME, QTY, NOTE from GOODS where ID = ?OLD_ID");
          }
          ds->SetAutoCommit(autoCommit);
          if (limited) ds->CacheModelOptions()->SetCacheModelKind(cmkLimitedBufferSize);
          ds->Open();

          ds->Edit();
          ds->FieldByName("NAME")->SetAsString("first");
          ds->Post();
          switch (kind) {
            case TRefreshKind::Refresh:
              ds->Refresh();
              break;
            case TRefreshKind::FullRefresh:
              ds->FullRefresh(true);
              break;
            case TRefreshKind::ReopenAndLocate:
              ds->ReopenAndLocate("ID");
              break;
            case TRefreshKind::CloseOpen:
              ds->Close();
              ds->Open();
              break;
          }
          EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
          EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "first");
          EXPECT_EQ(ds->FieldByName("NOTE")->AsString(), "FIRST/1");
          EXPECT_EQ(Walk(ds, "NAME"), "first,two,three");

          ASSERT_TRUE(ds->Locate("ID", 1, {}));
          ds->Edit();
          ds->FieldByName("QTY")->SetAsInteger(5);
          ds->Post();
          if (!autoCommit) update->Commit();
          EXPECT_EQ(Server("select NAME || '|' || QTY from GOODS where ID = 1"), "first|5");
          EXPECT_EQ(Walk(ds, "NAME"), "first,two,three");
          EXPECT_FALSE(update->Active()) << "no read holds the writer open";
        }
}

// The select reopened while the writer holds an edit reads through it; the
// commit that follows closes that cursor, and the rows not read yet are
// still all there.
TEST_F(ReadBackTest, RowsReadThroughTheWriterAreAllThereAfterItsCommit) {
  TFIBTransaction* update = NewTransaction(kReadCommitted);
  TpFIBDataSet* ds = ManyRows(update, kReadCommitted);
  ds->Open();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("edited");
  ds->Post();
  ds->Reopen(false);
  ASSERT_LT(ds->RecordCount(), 250) << "fetched on demand";
  update->Commit();
  Integer count = 0;
  String first;
  for (ds->First(); !ds->Eof(); ds->Next()) {
    if (++count == 1) first = ds->FieldByName("NAME")->AsString();
  }
  EXPECT_EQ(count, 250);
  EXPECT_EQ(first, "edited");
  EXPECT_EQ(Server("select NAME from MANY where ID = 1"), "edited");
}

// The limited model's window read through the update transaction after an
// edit: the commit that follows closes its cursor, and a walk past the
// window reads on from the window's last row.
TEST_F(ReadBackTest, ALimitedWalkReadsOnAfterTheCommitClosedTheWindowsCursor) {
  TFIBTransaction* update = NewTransaction(kReadCommitted);
  TpFIBDataSet* ds = ManyRows(update, "");
  ds->SetAutoCommit(true);
  ds->CacheModelOptions()->SetCacheModelKind(cmkLimitedBufferSize);
  ds->Open();
  ASSERT_EQ(ds->BufferChunks(), 100);
  ASSERT_TRUE(ds->Locate("ID", 120, {}));
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("edited");
  ds->Post();
  ASSERT_FALSE(update->Active()) << "AutoCommit ended the update transaction";
  // On from the edited record, past the window read around it.
  Integer count = 0, last = 0;
  for (; !ds->Eof(); ds->Next()) {
    ++count;
    last = ds->FieldByName("ID")->AsInteger();
  }
  EXPECT_EQ(count, 131);
  EXPECT_EQ(last, 250);
  count = 0;
  String edited;
  for (ds->Last(); !ds->Bof(); ds->Prior()) {
    ++count;
    if (ds->FieldByName("ID")->AsInteger() == 120) edited = ds->FieldByName("NAME")->AsString();
  }
  EXPECT_EQ(count, 250);
  EXPECT_EQ(edited, "edited");
  EXPECT_EQ(Server("select NAME from MANY where ID = 120"), "edited");
}


// The update transaction replaced while it held the dataset's edit (or had
// just committed it unseen by the snapshot read transaction), the program
// ending it or not meanwhile, and taken back or not; or the snapshot read
// transaction replaced and taken back after the commit: the dataset
// reopened shows the edit, and a second edit of the record keeps it.
TEST_F(ReadBackTest, AnUpdateTransactionReplacedAfterAnEditLosesNoEdit) {
  struct TReplace {
    const char* Name;
    bool AutoCommit;     // the first edit committed at once
    bool ByReadOnly;     // replaced by the read transaction, else by another one
    bool CommitBetween;  // the program commits the first writer while replaced
    bool TakenBack;      // the first writer is the update transaction again
    bool ReadReplaced;   // the read transaction, not the update one, replaced and taken back
  };
  const TReplace cases[] = {
      {"held, replaced by the read transaction and taken back", false, true, false, true, false},
      {"held, replaced by another and taken back", false, false, false, true, false},
      {"held, replaced, committed meanwhile, taken back", false, false, true, true, false},
      {"held, replaced, committed meanwhile, not taken back", false, false, true, false, false},
      {"committed, replaced by the read transaction and taken back", true, true, false, true, false},
      {"committed, replaced by another", true, false, false, false, false},
      {"committed, the read transaction replaced and taken back", true, false, false, true, true},
  };
  for (const TReplace& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    TFIBTransaction* read = NewTransaction("");  // a snapshot
    TFIBTransaction* update = NewTransaction(kReadCommitted);
    TFIBTransaction* other = NewTransaction(kReadCommitted);
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SetTransaction(read);
    ds->SetUpdateTransaction(update);
    ds->SelectSQL()->SetText("select ID, NAME, QTY, NOTE from GOODS order by ID");
    ds->UpdateSQL()->SetText("update GOODS set NAME = ?NAME, QTY = ?QTY where ID = ?OLD_ID");
    ds->RefreshSQL()->SetText("select ID, NAME, QTY, NOTE from GOODS where ID = ?OLD_ID");
    ds->SetAutoCommit(c.AutoCommit);
    ds->Open();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("first");
    ds->Post();
    ds->Close();
    if (c.ReadReplaced) {
      ds->SetTransaction(other);
      ds->SetTransaction(read);
    } else {
      ds->SetUpdateTransaction(c.ByReadOnly ? read : other);
      if (c.CommitBetween) update->Commit();
      if (c.TakenBack) ds->SetUpdateTransaction(update);
    }
    ds->Open();
    ASSERT_TRUE(ds->Locate("ID", 1, {}));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "first");
    ds->Edit();
    ds->FieldByName("QTY")->SetAsInteger(5);
    ds->Post();
    for (TFIBTransaction* tr : {update, other})
      if (tr->Active()) tr->Commit();
    EXPECT_EQ(Server("select NAME || '|' || QTY from GOODS where ID = 1"), "first|5");
    delete ds;
  }
}

// The update transaction a snapshot begun before another attachment deleted
// row 2 or gave it key 202: it still sees that row, and the dataset writes a
// row of key 2 beside it (an insert, or record 1 given key 2). The record
// shows what was written, not the row another transaction took away, and a
// second edit of it after the commit writes the first edit's values again.
// One snapshot reading and writing with AutoCommit keeps seeing both after
// its retaining commit: a refresh of the record keeps what was written.
TEST_F(ReadBackTest, ARowGoneAfterTheSnapshotBeganIsNotReadBackForTheRowWritten) {
  struct TGone {
    const char* Name;
    const char* Elsewhere;  // the other attachment's statement
    bool Insert;            // else record 1 gets key 2
    bool Generated;
    bool Retained;          // one snapshot, AutoCommit, a refresh after the post
  };
  const TGone cases[] = {
      {"deleted, an insert", "delete from GOODS where ID = 2", true, false, false},
      {"given another key, an insert", "update GOODS set ID = 202 where ID = 2", true, false, false},
      {"deleted, a key changed", "delete from GOODS where ID = 2", false, false, false},
      {"given another key, a key changed, generated statements", "update GOODS set ID = 202 where ID = 2", false,
       true, false},
      {"given another key, an insert, one snapshot with AutoCommit, refreshed",
       "update GOODS set ID = 202 where ID = 2", true, false, true},
  };
  for (const TGone& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    TFIBTransaction* update = NewTransaction("write\nnowait\nconcurrency");
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SetTransaction(c.Retained ? update : NewTransaction(kReadCommitted));
    ds->SetUpdateTransaction(update);
    ds->SetAutoCommit(c.Retained);
    ds->SelectSQL()->SetText("select ID, NAME, QTY, NOTE from GOODS order by ID");
    if (c.Generated) {
      GenerateStatements(ds, "GOODS");
    } else {
      ds->UpdateSQL()->SetText("update GOODS set ID = ?ID, NAME = ?NAME, QTY = ?QTY where ID = ?OLD_ID");
      ds->InsertSQL()->SetText("insert into GOODS (ID, NAME, QTY) values (?ID, ?NAME, ?QTY)");
      ds->RefreshSQL()->SetText("select ID, NAME, QTY, NOTE from GOODS where ID = ?OLD_ID");
    }
    ds->Open();
    if (!update->Active()) update->StartTransaction();
    file_->Exec(c.Elsewhere);
    ASSERT_NO_FATAL_FAILURE(dstest::TakeKey(ds, c.Insert, 1, 2));
    ds->Post();
    if (c.Retained) ds->Refresh();
    const String name = c.Insert ? "new" : "one";
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), name);
    EXPECT_EQ(ds->FieldByName("QTY")->AsString(), c.Insert ? "" : "1");
    if (!c.Retained) update->Commit();
    EXPECT_EQ(Server("select NAME || '|' || coalesce(QTY, 0) from GOODS where ID = 2"),
              std::string(name) + (c.Insert ? "|0" : "|1"));
    if (c.Retained) {
      // (The snapshot still sees row 2 it did not write: a second edit would
      // conflict with its deletion.)
      delete ds;
      continue;
    }

    ds->Edit();
    ds->FieldByName("QTY")->SetAsInteger(7);
    ds->Post();
    update->Commit();
    EXPECT_EQ(Server("select NAME || '|' || QTY from GOODS where ID = 2"), std::string(name) + "|7");
    delete ds;
  }
}

// A post of a BLOB refused (the key taken), the edit kept: with the update
// transaction still running, rolled back or committed by the program
// meanwhile, the next post writes the BLOB; an edit given up shows the value
// before it. The standard model, and the limited one with AutoCommit.
TEST_F(ReadBackTest, ABlobOfARefusedPostIsWrittenByTheNextPost) {
  enum class TBetween { Nothing, RolledBack, Committed, GivenUp };
  const std::pair<TBetween, const char*> cases[] = {{TBetween::Nothing, "nothing between"},
                                                    {TBetween::RolledBack, "rolled back"},
                                                    {TBetween::Committed, "committed"},
                                                    {TBetween::GivenUp, "given up"}};
  for (const bool limited : {false, true})
    for (const auto& [between, name] : cases) {
      SCOPED_TRACE(std::string(name) + (limited ? ", limited model" : ", standard model"));
      file_->Exec({"delete from NOTES", "insert into NOTES values (1, 'before')", "insert into NOTES values (2, 'two')"});
      TFIBTransaction* update = NewTransaction(kReadCommitted);
      auto* ds = new TpFIBDataSet(form_);
      ds->SetDatabase(db_);
      ds->SetTransaction(NewTransaction(limited ? "" : kReadCommitted));
      ds->SetUpdateTransaction(update);
      ds->SelectSQL()->SetText("select ID, NOTE from NOTES order by ID");
      GenerateStatements(ds, "NOTES");
      ds->SetAutoCommit(limited);
      if (limited) ds->CacheModelOptions()->SetCacheModelKind(cmkLimitedBufferSize);
      ds->Open();
      ds->Edit();
      ds->FieldByName("NOTE")->SetAsString("после 🐈");
      ds->FieldByName("ID")->SetAsInteger(2);
      EXPECT_THROW(ds->Post(), Exception) << "row 2 has the key";
      if (update->Active() && between == TBetween::RolledBack) update->Rollback();
      if (update->Active() && between == TBetween::Committed) update->Commit();
      if (between == TBetween::GivenUp) {
        ds->Cancel();
        EXPECT_EQ(ds->FieldByName("NOTE")->AsString(), "before");
      } else {
        ds->FieldByName("ID")->SetAsInteger(1);
        ds->Post();
        EXPECT_EQ(ds->FieldByName("NOTE")->AsString(), "после 🐈");
      }
      if (update->Active()) update->Commit();
      EXPECT_EQ(Server("select NOTE from NOTES where ID = 1"), between == TBetween::GivenUp ? "before" : "после 🐈");
      delete ds;
    }
}

}  // namespace
