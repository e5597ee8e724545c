// What the posting path keeps per layout follows the layout: the
// parameters of a modifying statement bound to fields and columns, the
// field classes per field, a statement's first line. Each write is read
// back on the server through the suite's own attachment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"
#include "tests/dataaccess/datasets/ExtendedDataSetFixture.h"

namespace {

class LayoutCachesTest : public dstest::TExtendedDataSetSuite<LayoutCachesTest> {
 public:
  static std::vector<std::string> Tables() {
    return {"create table LC (ID integer not null primary key, NAME varchar(20), AMOUNT numeric(9,2), "
            "NOTE varchar(20))"};
  }

 protected:
  void SetUp() override {
    dstest::TExtendedDataSetSuite<LayoutCachesTest>::SetUp();
    tr_ = db_->DefaultTransaction();
    tr_->StartTransaction();
    for (const char* sql : {"delete from LC", "insert into LC values (1, 'one', 1.00, 'n1')",
                            "insert into LC values (2, 'two', 2.00, 'n2')"})
      fbtest::ExecSQL(tr_, sql);
    tr_->Commit();
  }

  // A dataset on LC over Select.
  TpFIBDataSet* NewLC(const String& Select) {
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText(Select);
    return ds;
  }
  // Row ID as the server holds it: "NAME|AMOUNT|NOTE".
  std::string Row(int ID) {
    return file_->QueryValue("select NAME || '|' || AMOUNT || '|' || coalesce(NOTE, '<null>') from LC where ID = " +
                             std::to_string(ID));
  }
  // Edits row ID of the open dataset, sets the named values and posts; the
  // transaction is committed (which closes the dataset).
  void EditAndCommit(TpFIBDataSet* DataSet, int ID, const std::vector<std::pair<const char*, String>>& Values) {
    if (!DataSet->Active()) DataSet->Open();
    ASSERT_TRUE(DataSet->Locate("ID", ID, {}));
    DataSet->Edit();
    for (const auto& [name, value] : Values) DataSet->FieldByName(name)->SetAsString(value);
    DataSet->Post();
    tr_->Commit();
  }

  TFIBTransaction* tr_ = nullptr;
};

TEST_F(LayoutCachesTest, ParameterBindingsFollowTheSelectTheStatementAndTheFields) {
  TpFIBDataSet* ds = NewLC("select ID, NAME, AMOUNT, NOTE from LC order by ID");
  ds->UpdateSQL()->SetText("update LC set NAME = ?NAME, AMOUNT = ?AMOUNT where ID = ?OLD_ID");
  EditAndCommit(ds, 1, {{"NAME", "first"}, {"AMOUNT", "3.5"}});
  EXPECT_EQ(Row(1), "first|3.50|n1");

  // The columns in another order: every parameter reads its own column.
  ds->SelectSQL()->SetText("select NOTE, AMOUNT, NAME, ID from LC order by ID");
  EditAndCommit(ds, 1, {{"NAME", "second"}, {"AMOUNT", "4.25"}});
  EXPECT_EQ(Row(1), "second|4.25|n1");

  // Another statement on the open dataset: other parameters, in another order.
  ds->Open();
  ds->UpdateSQL()->SetText("update LC set NOTE = ?NEW_NOTE, NAME = ?NAME where ID = ?OLD_ID");
  EditAndCommit(ds, 2, {{"NOTE", "changed"}, {"NAME", "deux"}, {"AMOUNT", "9"}});
  EXPECT_EQ(Row(2), "deux|2.00|changed");

  // A name with no column: a parameter of the select gives its value. Then
  // persistent fields with a calculated one of that name replace the ones
  // the statement was bound to.
  ds->SelectSQL()->SetText("select ID, NAME, AMOUNT from LC where ID >= ?TAG order by ID");
  ds->UpdateSQL()->SetText("update LC set NAME = ?NAME, NOTE = ?TAG where ID = ?OLD_ID");
  ds->Prepare();
  ds->Params()->ByName("TAG")->SetAsInteger(1);
  EditAndCommit(ds, 1, {{"NAME", "x"}});
  EXPECT_EQ(Row(1), "x|4.25|1");
  AddCalculatedField(ds, "TAG", [](TDataSet* D) { D->FieldByName("TAG")->SetAsInteger(7); });
  ds->Params()->ByName("TAG")->SetAsInteger(2);
  EditAndCommit(ds, 2, {{"NAME", "y"}});
  EXPECT_EQ(Row(2), "y|2.00|2");
  delete ds;
}

TEST_F(LayoutCachesTest, FieldFactsFollowTheFieldList) {
  TpFIBDataSet* ds = NewLC("select ID, NAME, NOTE from LC");
  ds->InsertSQL()->SetText("insert into LC (ID, NAME, NOTE) values (?ID, ?NAME, ?NOTE)");
  ds->SetPrepareOptions(ds->PrepareOptions() - TpPrepareOptions{psSetEmptyStrToNull});
  const auto insert = [&](int ID, const char* Flagged) {
    ds->Open();
    SetDefaultValueEmptyStringOf(ds->FieldByName(Flagged), true);
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(ID);
    ds->Post();
    tr_->Commit();
  };
  // The flag of the field asked, in every layout.
  insert(10, "NOTE");
  EXPECT_EQ(file_->QueryValue("select coalesce(NAME, '<null>') || ',' || coalesce(NOTE, '<null>') from LC "
                              "where ID = 10"),
            "<null>,");
  ds->SelectSQL()->SetText("select NOTE, NAME, ID from LC");
  insert(11, "NAME");
  EXPECT_EQ(file_->QueryValue("select coalesce(NAME, '<null>') || ',' || coalesce(NOTE, '<null>') from LC "
                              "where ID = 11"),
            ",<null>");
  // Persistent fields with a calculated one first: the positions move.
  AddCalculatedField(ds, "C", [](TDataSet* D) { D->FieldByName("C")->SetAsInteger(1); });
  ds->FieldByName("C")->SetIndex(0);
  insert(12, "NOTE");
  EXPECT_EQ(file_->QueryValue("select coalesce(NAME, '<null>') || ',' || coalesce(NOTE, '<null>') from LC "
                              "where ID = 12"),
            "<null>,");
  delete ds;
}

TEST_F(LayoutCachesTest, FirstLineFollowsTheText) {
  TpFIBDataSet* ds = NewLC("select ID, NAME from LC order by ID");
  TFIBQuery* q = ds->UpdateQuery();
  struct TCase {
    const char* Text;
    const char* First;
    bool CanEdit;
  } cases[] = {
      {"", "", false},
      {"  \r\n\t\r\n", "", false},
      {"\r\n  update LC set NAME = ?NAME where ID = ?OLD_ID  \r\n", "update LC set NAME = ?NAME where ID = ?OLD_ID",
       true},
      {" no action \r\nupdate LC set NAME = ?NAME", "no action", true},
  };
  ds->Open();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    q->SQL()->SetText(c.Text);
    EXPECT_EQ(q->FirstSQLLine(), c.First);
    EXPECT_EQ(ds->CanEdit(), c.CanEdit);
  }
  // Inside an update of the lines the text is read as it stands.
  q->SQL()->BeginUpdate();
  q->SQL()->Clear();
  EXPECT_EQ(q->FirstSQLLine(), "");
  EXPECT_FALSE(ds->CanEdit());
  q->SQL()->Add("update LC set NAME = ?NAME where ID = ?OLD_ID");
  EXPECT_TRUE(ds->CanEdit());
  q->SQL()->EndUpdate();
  EXPECT_EQ(q->FirstSQLLine(), "update LC set NAME = ?NAME where ID = ?OLD_ID");
  // "No Action" runs nothing: the row stays.
  q->SQL()->SetText("No Action");
  EditAndCommit(ds, 1, {{"NAME", "never"}});
  EXPECT_EQ(Row(1), "one|1.00|n1");
  delete ds;
}

// A text variant goes into a wide field as the wide value of that text
// would: valid UTF-8 straight, anything else through UTF-16.
TEST_F(LayoutCachesTest, TextVariantsIntoWideFieldsAsTheirWideValues) {
  TpFIBDataSet* ds = NewLC("select ID, NAME from LC order by ID");
  ds->UpdateSQL()->SetText("update LC set NAME = ?NAME where ID = ?OLD_ID");
  ds->Open();
  TField* name = ds->FieldByName("NAME");
  ASSERT_EQ(name->ClassName(), "TFIBWideStringField");
  const std::vector<String> values = {"",
                                      "plain",
                                      "Кириллица в строке",
                                      "four bytes \xF0\x9F\x98\x80",
                                      "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ",
                                      "bad \xFF\xFE bytes",
                                      "cut \xE2\x82"};
  for (const String& v : values) {
    SCOPED_TRACE(v);
    ds->First();
    ds->Edit();
    name->SetAsWideString(Utf8ToWide(v));
    const String wide = name->AsString();
    ds->Cancel();
    ds->Edit();
    name->SetValue(Variant(v));
    EXPECT_EQ(name->AsString(), wide);
    ds->Post();
    tr_->CommitRetaining();
    EXPECT_EQ(file_->QueryValue("select coalesce(NAME, '<null>') from LC where ID = 1"), wide);
  }
  delete ds;
}

}  // namespace
