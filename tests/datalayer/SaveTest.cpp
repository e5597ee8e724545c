// Transactional delete and save on the embedded engine and on the stand-in
// desktop engine, the message window answered by TMsgAnswerer; what was
// written is read back through an attachment of its own. The lost server
// connection runs in a child process on the test server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "dataaccess/core/StdFuncs.h"
#include "datalayer/B_DBproc.h"
#include "grid/datagrid/DBGridEh.h"
#include "grid/toolkit/DBSumLst.h"
#include "platform/db/DBTables.h"
#include "platform/gui/Clipbrd.h"
#include "platform/rtl/SysUtils.h"
#include "tests/datalayer/DataLayerFixture.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/platform/gui/GuiFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeDBEngine.h"

using namespace std::chrono_literals;
using dltest::MemoText;
using dltest::TMsgAnswerer;

namespace {

constexpr char kDataInUse[] =
    "Возможно данные используются в другом месте.\rЕсли Вы хотите удалить эти данные, то удалите все записи в тех "
    "местах\rкоторые ссылаются или зависят то этих данных.";
constexpr char kUniqueViolation[] =
    "Нарушение ПЕРВИЧНОГО или УНИКАЛЬНОГО, ключевого поля возможно такое значение уже существует.";
constexpr char kCommandFailed[] = "Команда не отработала нормально.";

bool EndsWith(const String& Text, const String& Tail) {
  return Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

TEST(DBErrorTextTest, EngineCodesSQLCodesAndTheRest) {
  struct Case {
    Word Code;
    Integer Native;
    String Expected;
  };
  const Case cases[] = {
      {0x2601, 0, "Нарушение значения ключа."},
      {0x2604, 0,
       "Возможно в поле требуется значение или\rэтому полю нельзя присвоить значение не совподающее по типу."},
      {0x2606, 0, kDataInUse},
      {0x3303, 0, "Общая SQL ошибка."},
      {0x2601, -803, kUniqueViolation},
      {0, -625, "Ошибка в момент проверки значения при присвоении к колонке."},
      {0x3303, -530, kDataInUse},
      {5, 7, "Native:7  Code:5"},
      {0x2602, 0, "Native:0  Code:9730"},
      {0x2601, -901, "Native:-901  Code:9729"},
  };
  for (const Case& c : cases) EXPECT_EQ(DBErrorText(c.Code, c.Native), c.Expected) << c.Code << " " << c.Native;
}

class SaveTest : public dltest::TDataLayerTest<SaveTest> {
 public:
  static std::vector<std::string> Tables() {
    return {
        "create table GRP (ID integer not null primary key, NAME varchar(20))",
        "create table ITEM (ID integer not null primary key, GRP_ID integer references GRP (ID), "
        "NAME varchar(20), CODE varchar(10) unique, NOTE varchar(10) not null)",
        // The server fills NOTE when the client leaves it empty.
        "create trigger ITEM_BI for ITEM before insert as begin if (new.NOTE is null) then new.NOTE = 'auto'; end",
        "create table GOODS (ID integer not null primary key, NAME varchar(40), PRICE numeric(15,2), "
        "NOTE varchar(10))",
        // The server writes its own note on every change.
        "create trigger GOODS_BIU for GOODS before insert or update as begin new.NOTE = 'srv' || new.ID; end",
        "create table EXT (ID integer not null primary key, NOTE integer, N186 numeric(18,6), "
        "VN varchar(6) character set none, CN char(3) character set none, DP double precision)",
    };
  }

 protected:
  void SetUp() override {
    TDataLayerTest::SetUp();
    file_->Exec({"delete from GOODS", "insert into GOODS (ID, NAME, PRICE) values (1, 'Сахар', 75.25)",
                 "insert into GOODS (ID, NAME, PRICE) values (2, 'Мука', 40)",
                 "delete from ITEM", "delete from GRP", "insert into GRP values (1, 'g1')",
                 "insert into GRP values (2, 'g2')", "insert into ITEM values (1, 1, 'a', 'A', 'n')",
                 "insert into ITEM values (2, 1, 'b', 'B', 'n')"});
  }
  // A query that writes its own statements for Table (key ID).
  TB_Query* Editable(const String& SQL, const String& Table, TFIBTransaction* UpdateTransaction = nullptr) {
    TB_Query* q = NewQuery(SQL);
    TAutoUpdateOptions* o = q->AutoUpdateOptions();
    o->SetUpdateTableName(Table);
    o->SetKeyFields("ID");
    o->SetAutoReWriteSqls(true);
    o->SetCanChangeSQLs(true);
    if (UpdateTransaction != nullptr) q->SetUpdateTransaction(UpdateTransaction);
    return q;
  }
  // What the server holds, read by an attachment of its own.
  String Server(const std::string& Select) { return file_->QueryValue(Select); }
};

TEST_F(SaveTest, DeleteAskedAndRefusedKeepsTheRecord) {
  TB_Query* q = Editable("select ID, NAME from GRP order by ID", "GRP");
  q->Open();
  TMsgAnswerer answer(2);
  EXPECT_FALSE(DeleteRecordConfirmed(q, true, 1));
  ASSERT_EQ(answer.Shown.size(), 1u);
  EXPECT_EQ(answer.Shown[0].Text, MemoText("Вы уверены, что хотите удалить данные?"));
  EXPECT_EQ(answer.Shown[0].Type, b_mtError);
  EXPECT_EQ(answer.Shown[0].Buttons, "1;2;Да|IM_OK;Нет|IM_CANCEL");
  EXPECT_EQ(Column(q, "ID"), "1,2");
  EXPECT_EQ(Server("select count(*) from GRP"), "2");

  EXPECT_FALSE(DeleteRecordConfirmed(nullptr, true, 1));
  q->Close();
  EXPECT_FALSE(DeleteRecordConfirmed(q, true, 1));
  EXPECT_EQ(answer.Shown.size(), 1u) << "nothing asked for a closed dataset";
}

TEST_F(SaveTest, DeleteCommitsATransactionItStarted) {
  TFIBTransaction* update = NewTransaction(db_);
  TB_Query* q = Editable("select ID, NAME from GRP order by ID", "GRP", update);
  q->Open();
  ASSERT_TRUE(q->Locate("ID", 2, {}));
  TMsgAnswerer answer(1);
  EXPECT_TRUE(DeleteRecordConfirmed(q, true, 1)) << "a deletion that reached the server needs no further save";
  EXPECT_EQ(answer.Shown.size(), 1u);
  EXPECT_EQ(Column(q, "ID"), "1");
  EXPECT_FALSE(update->Active());
  EXPECT_EQ(Server("select count(*) from GRP where ID = 2"), "0");
}

TEST_F(SaveTest, DeleteInTheCallersTransactionLeavesItOpenWithTheCallersWork) {
  TFIBTransaction* shared = db_->DefaultTransaction();
  TB_Query* groups = Editable("select ID, NAME from GRP order by ID", "GRP");
  TB_Query* items = Editable("select ID, GRP_ID, NAME, CODE, NOTE from ITEM order by ID", "ITEM");
  groups->Open();
  items->Open();
  ASSERT_TRUE(shared->Active());
  items->Append();
  items->FieldByName("ID")->SetAsInteger(3);
  items->FieldByName("GRP_ID")->SetAsInteger(1);
  items->FieldByName("NAME")->SetAsString("new");
  items->Post();

  // Group 1 is referenced: the server refuses, and only this delete is undone.
  TMsgAnswerer answer;
  EXPECT_FALSE(DeleteRecordConfirmed(groups, false, 1));
  ASSERT_EQ(answer.Shown.size(), 1u);
  EXPECT_TRUE(EndsWith(answer.Shown[0].Text, MemoText(String(" ") + kDataInUse))) << answer.Shown[0].Text;
  EXPECT_TRUE(shared->Active());
  EXPECT_EQ(Column(groups, "ID"), "1,2");
  EXPECT_EQ(Column(items, "ID"), "1,2,3");

  // A delete that succeeds stays in the caller's transaction, uncommitted.
  ASSERT_TRUE(groups->Locate("ID", 2, {}));
  EXPECT_TRUE(DeleteRecordConfirmed(groups, false, 1));
  EXPECT_TRUE(shared->Active());
  EXPECT_EQ(Server("select count(*) from GRP"), "2");
  EXPECT_EQ(Server("select count(*) from ITEM"), "2");
  shared->Commit();
  EXPECT_EQ(Server("select list(ID) from (select ID from GRP order by ID)"), "1");
  EXPECT_EQ(Server("select list(ID) from (select ID from ITEM order by ID)"), "1,2,3");
}

TEST_F(SaveTest, FailedCachedDeleteBringsBackThatRecordOnly) {
  TFIBTransaction* update = NewTransaction(db_);
  TB_Query* q = Editable("select ID, NAME from GRP order by ID", "GRP", update);
  q->SetCachedUpdates(true);
  // A count of the records, as a grid's footer keeps it.
  TDBSumListProducer counted(nullptr);
  counted.SumCollection()->Add()->SetGroupOperation(goCount);
  counted.SetDataSet(q);
  q->Open();
  ASSERT_TRUE(q->Locate("ID", 2, {}));
  q->Edit();
  q->FieldByName("NAME")->SetAsString("changed");
  q->Post();
  ASSERT_TRUE(q->Locate("ID", 1, {}));

  // Mode 2 applies every cached update; group 1 is referenced.
  TMsgAnswerer answer;
  EXPECT_FALSE(DeleteRecordConfirmed(q, false, 2));
  ASSERT_EQ(answer.Shown.size(), 1u);
  EXPECT_NE(answer.Shown[0].Text.find(dltest::MemoLines(String(kCommandFailed) + "\r" + kDataInUse + "\rSQLCode=-530 ")),
            String::npos)
      << answer.Shown[0].Text;
  EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 1) << "the record is back and current";
  EXPECT_EQ(counted.SumCollection()->Items(0)->SumValue(), Currency::FromInt(2)) << "and counted";
  EXPECT_EQ(Column(q, "NAME"), "g1,changed");
  EXPECT_TRUE(q->UpdatesPending());
  EXPECT_FALSE(update->Active()) << "the transaction the delete started was rolled back";
  EXPECT_EQ(Server("select list(NAME) from (select NAME from GRP order by ID)"), "g1,g2");

  // Mode 1 leaves a cached deletion pending; mode 2 saves it all.
  ASSERT_TRUE(q->Locate("ID", 2, {}));
  EXPECT_TRUE(DeleteRecordConfirmed(q, false, 1));
  EXPECT_EQ(Server("select count(*) from GRP"), "2");
  file_->Exec("delete from ITEM");
  ASSERT_TRUE(q->Locate("ID", 1, {}));
  EXPECT_TRUE(DeleteRecordConfirmed(q, false, 2));
  EXPECT_FALSE(q->UpdatesPending());
  EXPECT_EQ(Server("select count(*) from GRP"), "0");
  EXPECT_EQ(answer.Shown.size(), 1u);
}

// A save whose UPDATE ... RETURNING finds the row gone (another attachment
// deleted it), and a delete of a row another attachment gave another key,
// write nothing: each is shown and answers false, a cached change stays
// pending and a record that was not deleted stays counted. The same save
// and delete of rows that are there go through.
TEST_F(SaveTest, ASaveOrDeleteThatFindsNoRowIsShownAndWritesNothing) {
  const String gone = "Error of record updating:Record does not exist";
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached updates" : "posted at once");
    if (cached) {
      TearDown();
      SetUp();
    }
    TFIBTransaction* update = NewTransaction(db_);
    TB_Query* q = NewQuery("select ID, NAME, PRICE, NOTE from GOODS order by ID");
    q->UpdateSQL()->SetText("update GOODS set NAME = ?NAME, PRICE = ?PRICE where ID = ?OLD_ID "
                            "returning NOTE || '+' as NOTE");
    q->DeleteSQL()->SetText("delete from GOODS where ID = ?OLD_ID");
    q->SetUpdateTransaction(update);
    q->SetCachedUpdates(cached);
    TDBSumListProducer summed(nullptr);
    TDBSum* price = summed.SumCollection()->Add();
    price->SetGroupOperation(goSum);
    price->SetFieldName("PRICE");
    summed.SetDataSet(q);
    q->Open();
    const auto rows = [&] { return Server("select list(ID || NAME, ',') from (select * from GOODS order by ID)"); };
    TMsgAnswerer answer;

    ASSERT_TRUE(q->Locate("ID", 2, {}));
    file_->Exec("delete from GOODS where ID = 2");
    q->Edit();
    q->FieldByName("NAME")->SetAsString("Мука ржаная");
    if (cached) q->Post();
    EXPECT_FALSE(PostDataSet(q, 1, true));
    ASSERT_EQ(answer.Shown.size(), 1u);
    EXPECT_EQ(answer.Shown[0].Text.find(dltest::MemoLines(gone + "\r" + kCommandFailed + "\rSQLCode=")), 0u)
        << answer.Shown[0].Text;
    EXPECT_EQ(answer.Shown[0].Type, b_mtError);
    EXPECT_EQ(q->FieldByName("NOTE")->AsString(), "srv2") << "nothing taken from the row that was not there";
    // A cached edit stays to be saved again; one posted at once is cancelled.
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), cached ? "Мука ржаная" : "Мука");
    EXPECT_EQ(q->UpdatesPending(), cached);
    EXPECT_FALSE(update->Active());
    EXPECT_EQ(rows(), "1Сахар");
    if (cached) q->CancelUpdates();

    file_->Exec({"insert into GOODS (ID, NAME, PRICE) values (2, 'Мука', 40)",
                 "update GOODS set ID = 22 where ID = 1"});
    ASSERT_TRUE(q->Locate("ID", 1, {}));
    EXPECT_FALSE(DeleteRecordConfirmed(q, false, cached ? 2 : 1));
    ASSERT_EQ(answer.Shown.size(), 2u);
    EXPECT_EQ(answer.Shown[1].Text.find(dltest::MemoLines(gone)), 0u) << answer.Shown[1].Text;
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 1) << "the record stays current";
    EXPECT_EQ(Column(q, "ID"), "1,2");
    EXPECT_EQ(price->SumValue(), Currency::FromDouble(115.25));
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_FALSE(update->Active());
    EXPECT_EQ(rows(), "2Мука,22Сахар");

    ASSERT_TRUE(q->Locate("ID", 2, {}));
    q->Edit();
    q->FieldByName("NAME")->SetAsString("Мука ржаная");
    if (cached) q->Post();
    EXPECT_TRUE(PostDataSet(q, 1, true));
    EXPECT_EQ(q->FieldByName("NOTE")->AsString(), "srv2+") << "returned by the UPDATE";
    EXPECT_TRUE(DeleteRecordConfirmed(q, false, cached ? 2 : 1));
    EXPECT_EQ(Column(q, "ID"), "1");
    EXPECT_EQ(price->SumValue(), Currency::FromDouble(75.25));
    EXPECT_EQ(rows(), "22Сахар");
    EXPECT_EQ(answer.Shown.size(), 2u);
  }
}

// A cached rename and a cached insert that breaks the key: the rename
// reaches the server before the insert fails. Each way of saving writes
// nothing, in the caller's open transaction (whose own work the caller then
// commits) as in an update transaction of its own, and leaves every change
// pending, so that the save runs again once the key is mended.
TEST_F(SaveTest, FailedCachedSaveWritesNothingAndKeepsThePendingChanges) {
  enum Way { kPost, kApplyFull, kDeleteFull };
  bool first = true;
  for (Way way : {kPost, kApplyFull, kDeleteFull}) {
    for (bool own_transaction : {false, true}) {
      SCOPED_TRACE(testing::Message() << "way " << way << (own_transaction ? ", own transaction" : ", caller's"));
      if (!first) {
        TearDown();
        SetUp();
      }
      first = false;
      TFIBTransaction* shared = db_->DefaultTransaction();
      TFIBTransaction* update = own_transaction ? NewTransaction(db_) : nullptr;
      TB_Query* q = Editable("select ID, NAME from GRP order by ID", "GRP", update);
      q->SetCachedUpdates(true);
      // A record written in the update transaction is read back through it.
      if (own_transaction) q->SetRefreshTransactionKind(tkUpdateTransaction);
      q->Open();
      ASSERT_TRUE(shared->Active());
      fbtest::ExecSQL(shared, "insert into ITEM values (5, 1, 'mine', 'M', 'n')");  // the caller's own work
      q->Edit();
      q->FieldByName("NAME")->SetAsString("renamed");
      q->Post();
      q->Append();
      q->FieldByName("ID")->SetAsInteger(1);
      q->FieldByName("NAME")->SetAsString("dup");
      q->Post();

      TMsgAnswerer answer;
      switch (way) {
        case kPost: EXPECT_FALSE(PostDataSet(q, 1, true)); break;
        case kApplyFull: EXPECT_FALSE(ApplyDataSet(q, 2)); break;
        case kDeleteFull:
          ASSERT_TRUE(q->Locate("ID", 2, {}));
          EXPECT_FALSE(DeleteRecordConfirmed(q, false, 2));
          break;
      }
      ASSERT_EQ(answer.Shown.size(), 1u);
      EXPECT_NE(answer.Shown[0].Text.find("SQLCode=-803"), String::npos) << answer.Shown[0].Text;
      EXPECT_TRUE(q->UpdatesPending());
      EXPECT_EQ(Column(q, "NAME"), "renamed,g2,dup") << "the user's changes are kept";
      if (own_transaction) {
        EXPECT_FALSE(update->Active());
      }
      if (shared->Active()) shared->Commit();
      EXPECT_EQ(Server("select list(NAME) from (select NAME from GRP order by ID)"), "g1,g2");
      EXPECT_EQ(Server("select NAME from ITEM where ID = 5"), "mine");

      // The key mended, the same changes are saved once.
      ASSERT_TRUE(q->Locate("NAME", "dup", {}));
      q->Edit();
      q->FieldByName("ID")->SetAsInteger(3);
      q->Post();
      EXPECT_TRUE(PostDataSet(q, 1, true));
      EXPECT_EQ(answer.Shown.size(), 1u);
      EXPECT_FALSE(q->UpdatesPending());
      EXPECT_EQ(Server("select list(ID || ':' || NAME) from (select ID, NAME from GRP order by ID)"),
                "1:renamed,2:g2,3:dup");
    }
  }
}

// The save of an edit of one column sends every other column back as it
// was read: NUMERIC(18,6) beyond a double's digits, NONE text with zero
// bytes, a double the server's decimal reading misses.
TEST_F(SaveTest, SaveKeepsTheValuesNobodyChanged) {
  const double dp = -10928588.983213553;
  file_->Exec({"delete from EXT",
               "insert into EXT values (1, 0, 9223372036854.775807, x'00', x'410042', " + SQLFloatText(dp) + ")",
               "insert into EXT values (2, 0, -123456789012.345678, x'410042', x'000000', null)"});
  TMsgAnswerer answer;
  TB_Query* q = Editable("select * from EXT order by ID", "EXT");
  q->Open();
  for (q->First(); !q->Eof(); q->Next()) {
    q->Edit();
    q->FieldByName("NOTE")->SetAsInteger(5);
    ASSERT_TRUE(PostDataSet(q, 1, true)) << (answer.Shown.empty() ? String() : answer.Shown.back().Text);
  }
  EXPECT_EQ(Server("select count(*) from EXT where ID = 1 and NOTE = 5 and N186 = 9223372036854.775807 and "
                   "VN = x'00' and octet_length(VN) = 1 and CN = x'410042' and DP = " + SQLFloatText(dp) +
                   " or ID = 2 and NOTE = 5 and N186 = -123456789012.345678 and VN = x'410042' and CN = x'000000'"),
            "2");
}

// The engine family: the failed apply is rolled back in the transaction the
// save started, and the cache stays for another try.
TEST_F(SaveTest, EngineFailedCachedSaveIsRolledBackAndKept) {
  TFakeDBEngine engine;
  engine.AddTable("DB", "ITEMS", {{"ID", ftInteger}, {"NAME", ftString, 20}}).Rows = {{1, "one"}};
  TQuery q(nullptr);
  q.SetDatabaseName("DB");
  q.SQL()->SetText("select * from ITEMS");
  q.SetCachedUpdates(true);
  q.Open();
  q.Edit();
  q.FieldByName("NAME")->SetAsString("uno");
  q.Post();
  q.Append();
  q.FieldByName("ID")->SetAsInteger(2);
  q.FieldByName("NAME")->SetAsString("two");
  q.Post();
  engine.Log.clear();
  engine.Fail("Insert", EDBEngineError(0x2601, "Key violation"));
  TMsgAnswerer answer;
  EXPECT_FALSE(PostDataSet(&q, 1, true));
  EXPECT_EQ(engine.Log, (std::vector<String>{"StartTransaction", "Modify(1,one>1,uno)", "Rollback"}));
  EXPECT_EQ(engine.Table("DB", "ITEMS").Rows.size(), 1u);
  EXPECT_EQ(RowText(engine.Table("DB", "ITEMS").Rows[0]), "1,one");
  EXPECT_TRUE(q.UpdatesPending());
  EXPECT_EQ(Column(&q, "NAME"), "uno,two");

  engine.Log.clear();
  EXPECT_TRUE(PostDataSet(&q, 1, true));
  EXPECT_EQ(engine.Log, (std::vector<String>{"StartTransaction", "Modify(1,one>1,uno)", "Insert(2,two)", "Commit"}));
  EXPECT_FALSE(q.UpdatesPending());
  q.Close();
}

TEST_F(SaveTest, UniqueKeyViolationOnSaveShowsItsTextAndCancels) {
  TB_Query* q = Editable("select ID, GRP_ID, NAME, CODE, NOTE from ITEM order by ID", "ITEM");
  q->Open();
  q->FieldByName("NOTE")->SetRequired(true);
  TMsgAnswerer answer;
  const String tail = MemoText(String(kCommandFailed) + "\r" + kUniqueViolation + "\rSQLCode=-803 IBErrorCode=" +
                               IntToStr(static_cast<Int64>(isc_unique_key_violation)));

  q->Insert();
  q->FieldByName("ID")->SetAsInteger(10);
  q->FieldByName("CODE")->SetAsString("A");
  EXPECT_FALSE(PostDataSet(q, 1, true));
  ASSERT_EQ(answer.Shown.size(), 1u);
  EXPECT_EQ(answer.Shown[0].Type, b_mtError);
  EXPECT_TRUE(EndsWith(answer.Shown[0].Text, tail)) << answer.Shown[0].Text;
  EXPECT_EQ(q->State(), dsBrowse);
  EXPECT_EQ(Column(q, "ID"), "1,2");

  ASSERT_TRUE(q->Locate("ID", 2, {}));
  q->Edit();
  q->FieldByName("CODE")->SetAsString("A");
  EXPECT_FALSE(PostDataSet(q, 1, false));
  EXPECT_EQ(answer.Shown.size(), 1u) << "ShowErrors off";
  EXPECT_EQ(q->State(), dsBrowse);
  EXPECT_EQ(q->FieldByName("CODE")->AsString(), "B");
  EXPECT_TRUE(q->FieldByName("NOTE")->Required()) << "switched off for the save only";
  EXPECT_EQ(Server("select list(CODE) from (select CODE from ITEM order by ID)"), "A,B");
}

// A save asked for while a grid cell holds typed text (a toolbar button or
// a shortcut: the focus stays in the cell) posts that text. A text its
// field refuses is reported, and the edit is cancelled with nothing written.
TEST_F(SaveTest, SaveTakesTheTextPendingInAGridCell) {
  InitializeUnits({&unit_DBGridEh});
  TB_Query* q = Editable("select ID, GRP_ID, NAME from ITEM order by ID", "ITEM");
  auto* src = new TDataSource(form_);
  src->SetDataSet(q);
  TForm* host = TForm::CreateNew(form_);
  host->SetBounds(50, 50, 500, 300);
  auto* g = new TCustomDBGridEh(host);
  g->SetBounds(0, 0, 480, 200);
  g->SetParent(host);
  g->SetDataSource(src);
  q->Open();
  ASSERT_TRUE(ShowWithFocusIn(host, g));
  TMsgAnswerer answer;

  g->SetSelectedField(q->FieldByName("NAME"));
  TypeChars(g, "Ё");  // the first character opens the editor
  TypeChars(g->DBInplaceEditor(), "жик");
  ASSERT_EQ(g->DBInplaceEditor()->Text(), "Ёжик");
  EXPECT_TRUE(PostDataSet(q, 1, true));
  EXPECT_TRUE(answer.Shown.empty());
  EXPECT_EQ(q->State(), dsBrowse);
  EXPECT_EQ(Server("select NAME from ITEM where ID = 1"), "Ёжик");

  // Letters pasted into the INTEGER cell of the second row.
  q->Next();
  g->SetSelectedField(q->FieldByName("GRP_ID"));
  TypeChars(g, "2");
  TDBGridInplaceEdit* e = g->DBInplaceEditor();
  e->SelectAll();
  Clipboard()->SetAsText("Пёт");
  e->Perform(WM_PASTE, 0, 0);
  ASSERT_EQ(e->Text(), "Пёт");
  EXPECT_FALSE(PostDataSet(q, 1, true));
  ASSERT_EQ(answer.Shown.size(), 1u);
  EXPECT_EQ(answer.Shown[0].Type, b_mtError);
  EXPECT_NE(answer.Shown[0].Text.find(kCommandFailed), String::npos) << answer.Shown[0].Text;
  EXPECT_EQ(q->State(), dsBrowse);
  EXPECT_EQ(q->FieldByName("GRP_ID")->AsString(), "1");
  EXPECT_EQ(Server("select GRP_ID || ' ' || NAME from ITEM where ID = 2"), "1 b");
  host->Hide();
}

// A query with an update transaction of its own, refreshed through its read
// transaction: after a save the records, the grid and its footer sum show
// what the server holds (the refresh after the post reads through the
// transaction that wrote), for a change, an insert, cached updates and a
// delete read back after it; the dataset keeps refreshing through its read
// transaction.
TEST_F(SaveTest, ASaveInItsOwnTransactionShowsWhatTheServerHolds) {
  InitializeUnits({&unit_DBGridEh});
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached updates" : "posted at once");
    if (cached) {
      TearDown();
      SetUp();
    }
    TFIBTransaction* update = NewTransaction(db_);
    TB_Query* q = Editable("select ID, NAME, PRICE, NOTE from GOODS order by ID", "GOODS", update);
    q->SetCachedUpdates(cached);
    q->SetOptions(q->Options() + TpFIBDsOptions{poRefreshAfterDelete});
    auto* src = new TDataSource(form_);
    src->SetDataSet(q);
    TForm* host = TForm::CreateNew(form_);
    auto* g = new TCustomDBGridEh(host);
    g->SetParent(host);
    g->SetFooterRowCount(1);
    g->SetDataSource(src);
    q->Open();
    TColumnEh* price = g->Columns()->Items(2);
    price->Footer()->SetValueType(fvtSum);
    g->SumList()->SetActive(true);
    auto sum = [&] { return g->GetFooterValue(0, price); };
    ASSERT_EQ(sum(), "115.25");
    ASSERT_EQ(q->RefreshTransactionKind(), tkReadTransaction);
    TMsgAnswerer answer;

    q->Edit();
    q->FieldByName("NAME")->SetAsString("Хлеб ржаной");
    q->FieldByName("PRICE")->SetAsString("99.5");
    if (cached) q->Post();
    EXPECT_TRUE(PostDataSet(q, 1, true));
    EXPECT_EQ(Server("select NAME || ' ' || PRICE || ' ' || NOTE from GOODS where ID = 1"), "Хлеб ржаной 99.50 srv1");
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), "Хлеб ржаной");
    EXPECT_EQ(q->FieldByName("PRICE")->AsString(), "99.5");
    EXPECT_EQ(q->FieldByName("NOTE")->AsString(), "srv1") << "read back from the server";
    EXPECT_EQ(sum(), "139.50");

    q->Append();
    q->FieldByName("ID")->SetAsInteger(3);
    q->FieldByName("NAME")->SetAsString("Соль");
    q->FieldByName("PRICE")->SetAsString("10");
    if (cached) q->Post();
    EXPECT_TRUE(PostDataSet(q, 1, true));
    EXPECT_EQ(q->FieldByName("NOTE")->AsString(), "srv3");
    EXPECT_EQ(Column(q, "NAME"), "Хлеб ржаной,Мука,Соль");
    EXPECT_EQ(sum(), "149.50");
    EXPECT_EQ(Server("select sum(PRICE) from GOODS"), "149.50");

    ASSERT_TRUE(q->Locate("ID", 2, {}));
    EXPECT_TRUE(DeleteRecordConfirmed(q, false, 2));
    EXPECT_EQ(Column(q, "ID"), "1,3");
    EXPECT_EQ(sum(), "109.50");
    EXPECT_EQ(Server("select list(ID) from (select ID from GOODS order by ID)"), "1,3");
    EXPECT_TRUE(answer.Shown.empty());
    EXPECT_EQ(q->RefreshTransactionKind(), tkReadTransaction);
    EXPECT_EQ(q->RefreshQuery()->Transaction(), q->Transaction());
  }
}

// A query with an update transaction of its own that commits each change
// (AutoCommit) and the default read transaction, a snapshot: after each save
// the record and a walk over the records show what the server holds, and
// two saves of the same record both hold, in either cache model and with
// given or generated statements.
TEST_F(SaveTest, SavesOfOneRecordInItsOwnCommittingTransactionBothHold) {
  struct Case {
    const char* Name;
    TCacheModelKind Model;
    bool Given;
  };
  const Case cases[] = {
      {"limited model, generated statements", cmkLimitedBufferSize, false},
      {"limited model, given statements", cmkLimitedBufferSize, true},
      {"standard model, generated statements", cmkStandard, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    TFIBTransaction* update = NewTransaction(db_);
    TB_Query* q = Editable("select ID, NAME, PRICE, NOTE from GOODS order by ID", "GOODS", update);
    if (c.Given) {
      q->AutoUpdateOptions()->SetAutoReWriteSqls(false);
      q->UpdateSQL()->SetText("update GOODS set NAME = ?NAME, PRICE = ?PRICE where ID = ?OLD_ID");
      q->DeleteSQL()->SetText("delete from GOODS where ID = ?OLD_ID");
      q->RefreshSQL()->SetText("select ID, NAME, PRICE, NOTE from GOODS where ID = ?OLD_ID");
    }
    q->SetAutoCommit(true);
    q->CacheModelOptions()->SetCacheModelKind(c.Model);
    q->Open();
    TMsgAnswerer answer;

    q->Edit();
    q->FieldByName("NAME")->SetAsString("Хлеб");
    q->FieldByName("PRICE")->SetAsString("99.5");
    EXPECT_TRUE(PostDataSet(q, 1, true));
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), "Хлеб");
    EXPECT_EQ(Column(q, "NAME"), "Хлеб,Мука");
    EXPECT_EQ(Column(q, "PRICE"), "99.5,40");

    ASSERT_TRUE(q->Locate("ID", 1, {}));
    q->Edit();
    q->FieldByName("PRICE")->SetAsString("12");
    EXPECT_TRUE(PostDataSet(q, 1, true));
    EXPECT_EQ(Server("select NAME || ' ' || PRICE from GOODS where ID = 1"), "Хлеб 12.00");
    EXPECT_EQ(Column(q, "NAME"), "Хлеб,Мука");
    EXPECT_EQ(Column(q, "PRICE"), "12,40");

    ASSERT_TRUE(q->Locate("ID", 2, {}));
    EXPECT_TRUE(DeleteRecordConfirmed(q, false, 2));
    EXPECT_EQ(Column(q, "ID"), "1");
    EXPECT_EQ(Server("select list(ID) from GOODS"), "1");
    EXPECT_TRUE(answer.Shown.empty());
  }
}

// Saves of two records in a row, and of the second one twice, by a query
// with an update transaction of its own that commits each change
// (AutoCommit) and the default snapshot read transaction; between them the
// records are walked and another attachment changes the second record.
// The walk after a save leaves no update transaction open whose snapshot
// the next save would conflict with.
TEST_F(SaveTest, SavesOfTwoRecordsInARowHoldWhateverOthersCommittedMeanwhile) {
  for (TCacheModelKind model : {cmkLimitedBufferSize, cmkStandard}) {
    SCOPED_TRACE(model == cmkStandard ? "standard model" : "limited model");
    TearDown();
    SetUp();
    TFIBTransaction* update = NewTransaction(db_);
    TB_Query* q = Editable("select ID, NAME, PRICE, NOTE from GOODS order by ID", "GOODS", update);
    q->SetAutoCommit(true);
    q->CacheModelOptions()->SetCacheModelKind(model);
    q->Open();
    TMsgAnswerer answer;
    auto save = [&](Integer Id, const char* Field, const String& Value) {
      ASSERT_TRUE(q->Locate("ID", Id, {}));
      q->Edit();
      q->FieldByName(Field)->SetAsString(Value);
      EXPECT_TRUE(PostDataSet(q, 1, true)) << Id << " " << Field;
      EXPECT_EQ(q->FieldByName(Field)->AsString(), Value);
    };

    save(1, "NAME", "Хлеб");
    EXPECT_EQ(Column(q, "NAME"), "Хлеб,Мука");
    EXPECT_FALSE(update->Active()) << "no read holds the update transaction open";
    file_->Exec({"update GOODS set NOTE = 'other' where ID = 2"});
    save(2, "NAME", "Соль");
    save(2, "PRICE", "12");
    EXPECT_EQ(Column(q, "NAME"), "Хлеб,Соль");
    EXPECT_EQ(Column(q, "PRICE"), "75.25,12");
    EXPECT_TRUE(answer.Shown.empty()) << answer.Shown.front().Text;
    EXPECT_EQ(Server("select list(NAME || ' ' || PRICE || ' ' || NOTE, ',') from (select * from GOODS order by ID)"),
              "Хлеб 75.25 srv1,Соль 12.00 srv2");
  }
}

TEST_F(SaveTest, SaveLeavesRequiredFieldsToTheServerAndCommits) {
  TB_Query* q = Editable("select ID, GRP_ID, NAME, CODE, NOTE from ITEM order by ID", "ITEM");
  q->Open();
  q->FieldByName("NOTE")->SetRequired(true);
  q->Insert();
  q->FieldByName("ID")->SetAsInteger(11);
  TMsgAnswerer answer;
  EXPECT_TRUE(PostDataSet(q, 1, true));
  EXPECT_TRUE(answer.Shown.empty());
  EXPECT_EQ(Server("select NOTE from ITEM where ID = 11"), "auto");
  EXPECT_TRUE(q->FieldByName("NOTE")->Required());
  q->Insert();
  q->FieldByName("ID")->SetAsInteger(12);
  EXPECT_THROW(q->Post(), EDatabaseError) << "a plain post checks the requirement";
  q->Cancel();
}

TEST_F(SaveTest, LightSaveTakesTheControlsValuesAndFullSaveCommits) {
  TB_Query* q = Editable("select ID, NAME from GRP order by ID", "GRP");
  q->Open();
  EXPECT_FALSE(ApplyDataSet(q, 1)) << "nothing to take in browse state";
  EXPECT_FALSE(ApplyDataSet(nullptr, 2));
  q->Edit();
  q->FieldByName("NAME")->SetAsString("edited");
  EXPECT_TRUE(ApplyDataSet(q, 1));
  EXPECT_EQ(q->State(), dsEdit) << "nothing posted";
  EXPECT_EQ(Server("select NAME from GRP where ID = 1"), "g1");

  PostWithCommit = 1;
  EXPECT_TRUE(ApplyDataSet(q, 1));
  EXPECT_EQ(q->State(), dsBrowse);
  EXPECT_EQ(Server("select NAME from GRP where ID = 1"), "edited");

  // Mode 3 cancels: the edit, or every cached update.
  q->Edit();
  q->FieldByName("NAME")->SetAsString("dropped");
  EXPECT_TRUE(PostDataSet(q, 3, true));
  EXPECT_EQ(q->FieldByName("NAME")->AsString(), "edited");
  q->Close();
  q->SetCachedUpdates(true);
  q->Open();
  for (const char* name : {"x", "y"}) {
    q->Edit();
    q->FieldByName("NAME")->SetAsString(name);
    q->Post();
    q->Next();
  }
  EXPECT_TRUE(PostDataSet(q, 3, true));
  EXPECT_EQ(Column(q, "NAME"), "edited,g2");
  EXPECT_FALSE(PostDataSet(q, 4, true));
}

// --- The engine family ------------------------------------------------------------------------

TEST_F(SaveTest, EngineDeleteInItsOwnTransactionAndItsUndo) {
  TFakeDBEngine engine;
  engine.AddTable("DB", "ITEMS", {{"ID", ftInteger}, {"NAME", ftString, 20}}).Rows = {{1, "one"}, {2, "two"}};
  TQuery q(nullptr);
  q.SetDatabaseName("DB");
  q.SQL()->SetText("select * from ITEMS");
  q.Open();
  engine.Log.clear();
  EXPECT_TRUE(DeleteRecordConfirmed(&q, false, 1));
  EXPECT_EQ(engine.Log, (std::vector<String>{"StartTransaction", "Delete(1,one)", "Commit"}));

  // The commit fails: rolled back, and the row is back in view.
  engine.Log.clear();
  engine.Fail("Commit", EDBEngineError(0x3303, "General SQL error"));
  TMsgAnswerer answer;
  EXPECT_FALSE(DeleteRecordConfirmed(&q, false, 1));
  EXPECT_EQ(engine.Log, (std::vector<String>{"StartTransaction", "Delete(2,two)", "Rollback"}));
  ASSERT_EQ(answer.Shown.size(), 1u);
  EXPECT_EQ(answer.Shown[0].Text, MemoText("General SQL error\r Общая SQL ошибка."));
  EXPECT_EQ(Column(&q, "NAME"), "two");
  EXPECT_EQ(engine.Table("DB", "ITEMS").Rows.size(), 1u);

  // A transaction the caller opened stays open.
  q.Database()->StartTransaction();
  engine.Log.clear();
  EXPECT_TRUE(DeleteRecordConfirmed(&q, false, 1));
  EXPECT_EQ(engine.Log, (std::vector<String>{"Delete(2,two)"}));
  EXPECT_TRUE(q.Database()->InTransaction());
  q.Database()->Rollback();
  q.Close();
}

TEST_F(SaveTest, EngineSaveFailureShowsTheEngineTexts) {
  TFakeDBEngine engine;
  engine.AddTable("DB", "ITEMS", {{"ID", ftInteger}, {"NAME", ftString, 20}}).Rows = {{1, "one"}};
  TQuery q(nullptr);
  q.SetDatabaseName("DB");
  q.SQL()->SetText("select * from ITEMS");
  q.Open();
  q.Edit();
  q.FieldByName("NAME")->SetAsString("uno");
  engine.Fail("Modify", EDBEngineError(std::vector<TDBError>{TDBError(0x2601, 0, "Key violation"),
                                                             TDBError(0x3303, -803, "")}));
  TMsgAnswerer answer;
  EXPECT_FALSE(PostDataSet(&q, 1, true));
  ASSERT_EQ(answer.Shown.size(), 1u);
  EXPECT_EQ(answer.Shown[0].Text, MemoText(String("Key violation\r") + kCommandFailed +
                                           "\rНарушение значения ключа.\r" + kUniqueViolation));
  EXPECT_EQ(q.State(), dsBrowse);
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), "one");

  q.Edit();
  q.FieldByName("NAME")->SetAsString("uno");
  engine.Log.clear();
  EXPECT_TRUE(PostDataSet(&q, 1, true));
  EXPECT_EQ(engine.Log, (std::vector<String>{"Modify(1,one>1,uno)"})) << "no transaction open: none committed";
  q.Close();
}

// --- A lost server connection -----------------------------------------------------------------

constexpr char kChildDatabase[] = "DL_LOST_CONNECTION_DB";

void Say(const String& Text) {
  std::printf("child: %s\n", Text.c_str());
  std::fflush(stdout);
}

void FinalProbe() { Say("finalized"); }
constexpr const TUnit* kProbeUses[] = {&unit_B_DBFBPlus};
constinit const TUnit unit_LostConnectionProbe("LostConnectionProbe", kProbeUses, nullptr, FinalProbe);

TEST(LostConnectionChild, Run) {
  const char* path = std::getenv(kChildDatabase);
  if (path == nullptr) GTEST_SKIP() << "runs as the child of SaveTest.LostConnectionEndsTheProgram";
  fbtest::InitFIBUnits();
  InitializeUnits({&unit_LostConnectionProbe, &unit_Jpeg});
  Application->Initialize();
  TComponent owner(nullptr);
  TFIBDatabase* db = fbtest::NewFIBDatabase(&owner, path);
  auto* tr = new TFIBTransaction(&owner);
  tr->SetDefaultDatabase(db);
  db->SetDefaultTransaction(tr);
  db->Connect();
  auto* q = new TB_Query(&owner);
  q->SetDatabase(db);
  q->SQL()->SetText("select ID, NAME from GRP");
  q->AutoUpdateOptions()->SetUpdateTableName("GRP");
  q->AutoUpdateOptions()->SetKeyFields("ID");
  q->AutoUpdateOptions()->SetAutoReWriteSqls(true);
  q->Open();
  q->Edit();
  q->FieldByName("NAME")->SetAsString("lost");
  Say("attachment " + IntToStr(db->GetAttachmentID()));
  std::string line;
  std::getline(std::cin, line);  // the parent closes the input once the attachment is gone
  TMsgAnswerer answer;
  answer.SetOnShown([](const dltest::TShownMsg& Shown) {
    String text = Shown.Text;
    for (char& c : text)
      if (c == '\r' || c == '\n') c = '|';
    Say("message " + text);
  });
  const bool saved = PostDataSet(q, 1, true);
  Say(saved ? "returned true" : "returned false");
}

TEST_F(SaveTest, LostConnectionEndsTheProgramWithCode4AfterTheMessage) {
  if (!fbtest::ServerAvailable()) GTEST_SKIP() << "no server on 127.0.0.1:3050";
  fbtest::TTempDatabase file("UTF8");
  file.Exec({"create table GRP (ID integer not null primary key, NAME varchar(20))",
             "insert into GRP values (1, 'g1')"});
  TChildProcess child({"/proc/self/exe", "--gtest_filter=LostConnectionChild.Run"},
                      {String(kChildDatabase) + "=" + file.ServerPath()});
  ASSERT_TRUE(child.Started());
  String line;
  while (line.rfind("child: ", 0) != 0) ASSERT_TRUE(child.ReadLine(line, 60s));
  ASSERT_EQ(line.rfind("child: attachment ", 0), 0u) << line;
  const String attachment = line.substr(18);

  TFIBDatabase* killer = fbtest::NewFIBDatabase(form_, file.ServerPath());
  killer->Connect();
  TFIBTransaction* tr = NewTransaction(killer);
  tr->StartTransaction();
  fbtest::ExecSQL(tr, "delete from mon$attachments where mon$attachment_id = " + attachment);
  tr->Commit();
  child.CloseInput();

  const String output = child.ReadAll(60s);
  EXPECT_EQ(child.Wait(30s), 4) << output;
  const size_t message = output.find("child: message Потеряна связь с SQL сервером.||Программа будет занрыта.||");
  const size_t finalized = output.find("child: finalized");
  EXPECT_NE(message, String::npos) << output;
  EXPECT_NE(finalized, String::npos) << output;
  EXPECT_LT(message, finalized) << output;
  EXPECT_EQ(output.find("child: returned"), String::npos) << output;
}

}  // namespace
