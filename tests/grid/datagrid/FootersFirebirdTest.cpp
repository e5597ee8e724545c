// Footer sums of grids over a Firebird table, against the server's own sums
// read on another attachment: exact values or an overflow mark (the same in
// the export's footer line), exact numbers through display formats, footers
// of a field the select lacks, two grids on one dataset let go in either
// order, and deleted records kept in view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEhFindDlgs.h"
#include "grid/datagrid/DBGridEhImpExp.h"
#include "tests/grid/datagrid/AnswerDialog.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFirebirdFixture.h"
#include "tests/support/LocalGridFeatures.h"

namespace {

class FootersFirebirdTest : public TGridFirebirdTest<FootersFirebirdTest> {
 public:
  static std::vector<std::string> Tables() {
    return {"create table FT_T (ID integer not null primary key, N182 numeric(18,2), N184 numeric(18,4), "
            "BI bigint, AMOUNT numeric(15,2))",
            "create table FT_D (ID integer not null primary key, D double precision)",
            "create table FT_R (ID integer not null primary key, T_ID integer references FT_T (ID))"};
  }

 protected:
  void Rows(const std::vector<std::string>& Values) {
    std::vector<std::string> sql{"delete from FT_R", "delete from FT_T"};
    int id = 0;
    for (const std::string& v : Values) sql.push_back("insert into FT_T values (" + std::to_string(++id) + ", " + v + ")");
    file_->Exec(sql);
  }
  // Customized columns with a sum footer each.
  void SumColumns(TCustomDBGridEh* Grid, std::initializer_list<const char*> Fields) {
    Grid->Columns()->Clear();
    for (const char* f : Fields) {
      TColumnEh* c = Grid->Columns()->Add();
      c->SetFieldName(f);
      c->Footer()->SetValueType(fvtSum);
    }
    Grid->SetFooterRowCount(1);
  }
  // ID with a count footer, AMOUNT with a sum and an average; then
  // OpenFocused.
  void OpenWithCountSumAverage() {
    SumColumns(grid_, {"ID", "AMOUNT"});
    grid_->Columns()->Items(0)->Footer()->SetValueType(fvtCount);
    grid_->Columns()->Items(1)->Footers()->Add()->SetValueType(fvtSum);
    grid_->Columns()->Items(1)->Footers()->Add()->SetValueType(fvtAvg);
    grid_->SetFooterRowCount(2);
    OpenFocused();
  }
  // The dataset open and the grid focused on the active form.
  void OpenFocused() {
    ds_->Open();
    form_->Show();
    form_->Widget()->activateWindow();
    for (int i = 0; i < 500 && QApplication::activeWindow() != form_->Widget(); ++i) Application->ProcessMessages();
    grid_->SetFocus();
  }
  // The footer line of a text export of the whole grid.
  std::vector<String> ExportedFooter() {
    TMemoryStream s;
    DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsText>, grid_, &s, true);
    const String text(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    const String line = text.substr(text.rfind("\r\n") + 2);
    std::vector<String> cells;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != String::npos; from = tab + 1) cells.push_back(line.substr(from, tab - from));
    cells.push_back(line.substr(from));
    return cells;
  }
  String Footer(int Col) { return grid_->GetFooterValue(0, grid_->Columns()->Items(Col)); }
  // Records 1-3 (AMOUNT 10, 20, 30) written at once; columns ID and AMOUNT,
  // a sum of AMOUNT.
  void SetUpKeysAndAmounts() {
    Rows({"1, 1, 1, 10", "2, 2, 2, 20", "3, 3, 3, 30"});
    SetUpGrid("select ID, N182, AMOUNT from FT_T order by ID");
    ds_->UpdateSQL()->SetText("update FT_T set ID = ?ID, N182 = ?N182, AMOUNT = ?AMOUNT where ID = ?OLD_ID");
    ds_->InsertSQL()->SetText("insert into FT_T (ID, N182, AMOUNT) values (?ID, ?N182, ?AMOUNT)");
    ds_->SetAutoCommit(true);
    SumColumns(grid_, {"ID", "AMOUNT"});
    grid_->Columns()->Items(0)->Footer()->SetValueType(fvtNon);
  }
  // A second grid on the data, below the first, summing AMOUNT.
  TCustomDBGridEh* SecondAmountGrid() {
    auto* g = new TCustomDBGridEh(form_);
    g->SetBounds(0, 205, 400, 90);
    g->SetParent(form_);
    SumColumns(g, {"AMOUNT"});
    g->SetDataSource(src_);
    g->HandleNeeded();
    return g;
  }
  // The cells of a CSV export of the whole grid, row by row (titles first).
  struct TCSVEh {
    std::vector<std::vector<String>> Rows(TCustomDBGridEh* Grid) const {
      TMemoryStream s;
      DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsCSV>, Grid, &s, true);
      const String text(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
      std::vector<std::vector<String>> rows(1);
      bool quoted = false;
      String cell;
      for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
          if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += text[++i];
          else if (ch == '"') quoted = false;
          else cell += ch;
        } else if (ch == '"') {
          quoted = true;
        } else if (ch == ';') {
          rows.back().push_back(cell);
          cell.clear();
        } else if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
          rows.back().push_back(cell);
          cell.clear();
          rows.emplace_back();
          ++i;
        }
      }
      rows.back().push_back(cell);
      return rows;
    }
  };
  // The find dialog, as the user fills it: Text whole in the column of
  // Field, formats matched; "Find next" clicked. The message it showed.
  String FindWhole(const String& Text, const String& Field) {
    ExecuteDBGridEhFindDialogProc(grid_, "", "", {}, false);
    TDBGridEhFindDlg* d = DBGridEhFindDlg();
    d->cbFindDirection->SetText("All");
    d->cbMatchinType->SetText("Whole field");
    d->cbCharCase->SetChecked(false);
    d->cbUseFormat->SetChecked(true);
    d->cbFindIn->SetItemIndex(d->cbFindIn->Items()->IndexOf(Field));
    d->cbFindInChange(d->cbFindIn);
    d->cbText->SetText(Text);
    String shown;
    AnswerDialog ok(mrOk, &shown);
    SendClick(d->bFind, TPoint{10, 10});
    return shown;
  }
};

// A sum shows the server's value to the last place (in its field's display
// format), or the overflow mark where it lies beyond the Currency range; the
// export writes the same.
TEST_F(FootersFirebirdTest, SumsAreExactOrMarkedAsOverflowInTheGridAndItsExport) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;  // N182, N184, BI, AMOUNT
    std::vector<const char*> shown;
  };
  const Case cases[] = {
      {"empty", {}, {"0.00", "0.0000", "0"}},
      {"one row", {"12.34, -0.0001, -7, null"}, {"12.34", "-0.0001", "-7"}},
      {"at the ends",
       {"600000000000000, 99999999999999.9999, 1000000000000000, null",
        "600000000000000, 99999999999999.9999, 2, null", "1.25, -0.0001, null, null"},
       {SFooterOverflowEh, "199,999,999,999,999.9997", SFooterOverflowEh}},
      {"just inside", {"922337203685477.58, 922337203685477.5807, 922337203685477, null"},
       {"922,337,203,685,477.58", "922,337,203,685,477.5807", "922337203685477"}},
  };
  SetUpGrid("select ID, N182, N184, BI from FT_T order by ID");
  SumColumns(grid_, {"N182", "N184", "BI"});
  // BIGINT as a decimal field and as a 64-bit integer field.
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "large integer field" : "decimal field");
    if (large) ds_->SetPrepareOptions(ds_->PrepareOptions() + TpPrepareOptions{psUseLargeIntField});
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      Rows(k.rows);
      ds_->Open();
      ASSERT_EQ(ds_->FieldByName("BI")->DataType(), large ? ftLargeint : ftBCD);
      for (int c = 0; c < 3; ++c) {
        const char* col = c == 0 ? "N182" : c == 1 ? "N184" : "BI";
        SCOPED_TRACE(col);
        EXPECT_EQ(Footer(c), k.shown[static_cast<size_t>(c)])
            << "server: " << file_->QueryValue(std::string("select sum(") + col + ") from FT_T");
      }
      EXPECT_EQ(ExportedFooter(), (std::vector<String>{Footer(0), Footer(1), Footer(2)}));
      ds_->Close();
      db_->DefaultTransaction()->Commit();
    }
  }
}

// A display format on NUMERIC(18,4) and BIGINT values a double cannot hold
// shows every digit: the column's format and the field's own, in the cells
// (as the CSV export carries them), a field-value footer and the find
// dialog's "Match Format" search.
TEST_F(FootersFirebirdTest, DisplayFormatsShowExactNumbersToTheLastDigit) {
  InitializeUnits({&unit_DBGridEhFindDlgs});
  const struct {
    const char* n184;
    const char* n184_format;
    const char* n184_shown;
    const char* bi;
    const char* bi_format;
    const char* bi_shown;
  } rows[] = {
      {"1234567890123.4567", "0.0000", "1234567890123.4567", "123456789012345678", "#,##0", "123,456,789,012,345,678"},
      {"-98765432109876.5432", "0.0000", "-98765432109876.5432", "9223372036854775807", "#,##0",
       "9,223,372,036,854,775,807"},
      {"99999999999999.9999", "#,##0.000", "100,000,000,000,000.000", "-9223372036854775808", "0;(0)",
       "(9223372036854775808)"},
      {"-99999999999999.9999", "#,##0.0000;(#,##0.0000)", "(99,999,999,999,999.9999)", "0", "#,##0;-#,##0;'zero'",
       "zero"},
      {"-0.0005", "0.000", "-0.001", "-1", "0.00", "-1.00"},
      {"0.0004", "0.000;-0.000;'zero'", "zero", "-9007199254740993", "#,##0", "-9,007,199,254,740,993"},
      {"null", "0.0000", "", "null", "#,##0", ""},
  };
  std::vector<std::string> values;
  for (const auto& r : rows) values.push_back(std::string("null, ") + r.n184 + ", " + r.bi + ", null");
  Rows(values);
  SetUpGrid("select ID, N184, BI from FT_T order by ID");
  const TCSVEh csv;
  for (bool large : {false, true})
    for (bool on_column : {true, false}) {
      SCOPED_TRACE(String(large ? "large integer field, " : "decimal field, ") + (on_column ? "column" : "field") +
                   " format");
      ds_->Close();
      if (large) ds_->SetPrepareOptions(ds_->PrepareOptions() + TpPrepareOptions{psUseLargeIntField});
      ds_->Open();
      grid_->Columns()->Clear();
      for (const char* name : {"N184", "BI"}) grid_->Columns()->Add()->SetFieldName(name);
      grid_->SetFooterRowCount(1);
      auto setFormats = [&](const char* N184, const char* BI) {
        for (int c = 0; c < 2; ++c) {
          const char* format = c == 0 ? N184 : BI;
          TColumnEh* column = grid_->Columns()->Items(c);
          column->Footer()->SetValueType(fvtFieldValue);
          column->Footer()->SetFieldName(column->FieldName());
          column->Footer()->SetDisplayFormat(format);
          if (on_column) column->SetDisplayFormat(format);
          else static_cast<TNumericField*>(column->Field())->SetDisplayFormat(format);
        }
      };
      int id = 0;
      for (const auto& r : rows) {
        SCOPED_TRACE(String(r.n184) + " " + r.bi);
        ++id;
        setFormats(r.n184_format, r.bi_format);
        ASSERT_TRUE(ds_->Locate("ID", id, {}));
        EXPECT_EQ(file_->QueryValue("select coalesce(N184, '') || ';' || coalesce(BI, '') from FT_T where ID = " +
                                    std::to_string(id)),
                  std::string(std::strcmp(r.n184, "null") == 0 ? "" : r.n184) + ";" +
                      (std::strcmp(r.bi, "null") == 0 ? "" : r.bi));
        // The cells as exported (this row's formats on every row), and the
        // footer line.
        const std::vector<std::vector<String>> cells = csv.Rows(grid_);
        ASSERT_EQ(cells.size(), std::size(rows) + 2);
        EXPECT_EQ(cells[static_cast<size_t>(id)], (std::vector<String>{r.n184_shown, r.bi_shown}));
        EXPECT_EQ(Footer(0), r.n184_shown);
        EXPECT_EQ(Footer(1), r.bi_shown);
        EXPECT_EQ(cells.back(), (std::vector<String>{Footer(0), Footer(1)}));
        // Found by the shown text, whole.
        if (*r.bi_shown == 0) continue;
        for (int c = 0; c < 2; ++c) {
          ds_->First();
          EXPECT_EQ(FindWhole(c == 0 ? r.n184_shown : r.bi_shown, grid_->Columns()->Items(c)->FieldName()), "");
          EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), id);
        }
      }
      for (int c = 0; c < 2; ++c) grid_->Columns()->Items(c)->SetDisplayFormat("");
      for (const char* name : {"N184", "BI"}) static_cast<TNumericField*>(ds_->FieldByName(name))->SetDisplayFormat("");
    }
  if (DBGridEhFindDlg() != nullptr) DBGridEhFindDlg()->Hide();
}

// Customized columns keep their footers when the select loses a field: the
// dataset opens with the grid showing its records; a sum or an average of
// the field that is gone shows nothing (it is no 0), in the export too.
TEST_F(FootersFirebirdTest, FooterOfAFieldTheSelectLacksKeepsTheGridOpen) {
  Rows({"1, 1, 1, 10.5", "2, 2, 2, 20.25"});
  SetUpGrid("select ID, AMOUNT from FT_T order by ID");
  SumColumns(grid_, {"ID", "AMOUNT"});
  grid_->Columns()->Items(1)->Footers()->Add()->SetValueType(fvtSum);
  grid_->Columns()->Items(1)->Footers()->Add()->SetValueType(fvtAvg);
  ds_->Open();
  EXPECT_EQ(Footer(1), "30.75");
  ds_->Close();
  ds_->SelectSQL()->SetText("select ID from FT_T order by ID");
  ASSERT_NO_THROW(ds_->Open());
  ASSERT_TRUE(ds_->Active());
  EXPECT_TRUE(grid_->DataLink()->Active());
  EXPECT_EQ(grid_->FieldCount(), 2);
  EXPECT_EQ(grid_->DataLink()->Fields(1), nullptr);
  EXPECT_EQ(grid_->DataLink()->RecordCount(), 2);
  EXPECT_EQ(Footer(0), file_->QueryValue("select sum(ID) from FT_T"));
  EXPECT_EQ(Footer(1), "");
  EXPECT_EQ(grid_->GetFooterValue(1, grid_->Columns()->Items(1)), "");
  EXPECT_EQ(ExportedFooter(), (std::vector<String>{"3", ""}));
}

// A value beyond any sum (1e300) marks the sum and the average as an
// overflow only while its record holds it: edited in the grid to another
// value, or deleted, the footers show the server's sum and average again.
TEST_F(FootersFirebirdTest, OverflowGoesWithTheRecordThatCausedIt) {
  file_->Exec({"delete from FT_D", "insert into FT_D values (1, 1e300)", "insert into FT_D values (2, 2.5)"});
  SetUpGrid("select ID, D from FT_D order by ID");
  ds_->UpdateSQL()->SetText("update FT_D set D = ?D where ID = ?OLD_ID");
  ds_->DeleteSQL()->SetText("delete from FT_D where ID = ?OLD_ID");
  ds_->SetAutoCommit(true);
  SumColumns(grid_, {"ID", "D"});
  grid_->Columns()->Items(1)->Footers()->Add()->SetValueType(fvtSum);
  grid_->Columns()->Items(1)->Footers()->Add()->SetValueType(fvtAvg);
  grid_->SetFooterRowCount(2);
  OpenFocused();
  auto avg = [&] { return grid_->GetFooterValue(1, grid_->Columns()->Items(1)); };
  auto server = [&](const char* What) { return file_->QueryValue(std::string("select ") + What + " from FT_D"); };
  // The footer's number against the server's (which writes doubles with
  // all their places).
  auto same = [](const String& Shown, const std::string& Server) {
    return Shown != SFooterOverflowEh && std::stod(Shown) == std::stod(Server);
  };
  EXPECT_EQ(Footer(1), SFooterOverflowEh);
  EXPECT_EQ(avg(), SFooterOverflowEh);
  // Record 1 typed over with 5 and posted.
  grid_->SetSelectedIndex(1);
  TypeChars(grid_, "5");
  ASSERT_NE(grid_->DBInplaceEditor(), nullptr);
  SendKey(grid_->DBInplaceEditor(), Qt::Key_Down);
  ASSERT_EQ(std::stod(file_->QueryValue("select D from FT_D where ID = 1")), 5);
  EXPECT_PRED2(same, Footer(1), server("sum(D)"));
  EXPECT_PRED2(same, avg(), server("avg(D)"));
  // Back to 1e300 by the program, then the record deleted.
  ds_->First();
  ds_->Edit();
  ds_->FieldByName("D")->SetAsFloat(1e300);
  ds_->Post();
  EXPECT_EQ(Footer(1), SFooterOverflowEh);
  ds_->Delete();
  EXPECT_EQ(server("count(*)"), "1");
  EXPECT_PRED2(same, Footer(1), server("sum(D)"));
  EXPECT_PRED2(same, avg(), server("avg(D)"));
}

// Two grids on one dataset: whichever goes first, the other one's footer
// keeps following the edits, and once both are gone the dataset posts with
// its own handler.
TEST_F(FootersFirebirdTest, TwoGridsOnOneDatasetGoInEitherOrder) {
  Rows({"1, 1, 1, 10", "2, 2, 2, 20", "3, 3, 3, 30"});
  for (bool first_goes_first : {true, false}) {
    SCOPED_TRACE(first_goes_first ? "first grid freed first" : "second grid freed first");
    SetUpGrid("select ID, AMOUNT from FT_T order by ID");
    ds_->UpdateSQL()->SetText("update FT_T set AMOUNT = ?AMOUNT where ID = ?OLD_ID");
    ds_->SetAutoCommit(true);
    int own_posts = 0;
    ds_->SetAfterPost({form_, [&](TDataSet*) { ++own_posts; }});
    auto* second = new TCustomDBGridEh(form_);
    second->SetParent(form_);
    second->SetDataSource(src_);
    SumColumns(grid_, {"AMOUNT"});
    SumColumns(second, {"AMOUNT"});
    ds_->Open();
    TCustomDBGridEh* stays = first_goes_first ? second : grid_;
    delete (first_goes_first ? grid_ : second);
    grid_ = stays;
    int amount = 10;
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(ds_->Locate("ID", 1, {}));
      ds_->Edit();
      ds_->FieldByName("AMOUNT")->SetAsInteger(amount += 3);
      ds_->Post();
      EXPECT_EQ(own_posts, round + 1);
      if (round == 0) {
        const std::string server = file_->QueryValue("select sum(AMOUNT) from FT_T");
        EXPECT_EQ(Footer(0), server);
        delete grid_;  // the other one goes too
        grid_ = nullptr;
      }
    }
    ds_->Close();
    TearDown();
  }
  SetUpGrid("select ID from FT_T");  // for the fixture's TearDown
}

// A column with a sum footer freed while the record holds a key the server
// refuses: the other aggregates keep their values, so nothing walks the
// dataset (which would post the edit and, refused, raise out of the
// column's destruction and end the program); the edit stays and the server
// has nothing new (found by the grid fuzz target).
TEST_F(FootersFirebirdTest, FreeingASumColumnDuringAnEditLeavesTheEdit) {
  Rows({"1, 1, 1, 10", "2, 2, 2, 20", "3, 3, 3, 30"});
  SetUpGrid("select ID, N182, AMOUNT from FT_T order by ID");
  ds_->UpdateSQL()->SetText("update FT_T set ID = ?ID, N182 = ?N182, AMOUNT = ?AMOUNT where ID = ?OLD_ID");
  ds_->SetAutoCommit(true);
  SumColumns(grid_, {"ID", "N182", "AMOUNT"});
  OpenFocused();
  TypeChars(grid_, "3");  // record 1's key becomes 3, which record 3 has
  ASSERT_NE(grid_->DBInplaceEditor(), nullptr);
  SendKey(grid_->DBInplaceEditor(), Qt::Key_Tab);
  ASSERT_EQ(ds_->State(), dsEdit);
  ASSERT_EQ(ds_->FieldByName("ID")->AsInteger(), 3);
  int walks = 0;
  grid_->SetOnSumListRecalcAll({form_, [&](TObject*) { ++walks; }});
  delete grid_->Columns()->Items(1);
  EXPECT_EQ(walks, 0);
  EXPECT_EQ(ds_->State(), dsEdit);
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(Footer(0), "6");
  EXPECT_EQ(Footer(1), "60.00");
  EXPECT_EQ(file_->QueryValue("select list(ID, ',') from (select ID from FT_T order by ID)"), "1,2,3");
  ds_->Cancel();
}

// A sum footer that starts counting while the user has a cell's text not
// yet written (a second grid made on the same data, a footer added) waits
// for the dataset at rest: its walk over the records would post the edit
// nobody posted. The user's own post writes it, and both grids then show
// the server's sums (found by the grid fuzz target: a second grid made
// while a typed key was pending posted it).
TEST_F(FootersFirebirdTest, AFooterStartingDuringAnEditLeavesTheEdit) {
  const struct {
    const char* how;
    bool second_grid;  // else a count footer added to grid 1's ID
  } ways[] = {{"a second grid with a sum footer joins the dataset", true},
              {"a count footer is added to a column", false}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    SetUpKeysAndAmounts();
    OpenFocused();
    TypeChars(grid_, "7");  // record 1's key, typed and not written
    ASSERT_EQ(ds_->State(), dsEdit);
    TCustomDBGridEh* grid2 = nullptr;
    if (w.second_grid) {
      grid2 = SecondAmountGrid();
    } else {
      grid_->Columns()->Items(0)->Footer()->SetValueType(fvtCount);
    }
    Application->ProcessMessages();
    EXPECT_EQ(ds_->State(), dsEdit);
    ASSERT_NE(grid_->DBInplaceEditor(), nullptr);
    EXPECT_EQ(grid_->DBInplaceEditor()->Text(), "7");
    EXPECT_EQ(file_->QueryValue("select list(ID, ',') from (select ID from FT_T order by ID)"), "1,2,3");
    // The user posts: the typed key is written, every footer counts it.
    SendKey(grid_->DBInplaceEditor(), Qt::Key_Down);
    Application->ProcessMessages();
    EXPECT_EQ(ds_->State(), dsBrowse);
    EXPECT_EQ(file_->QueryValue("select list(ID, ',') from (select ID from FT_T order by ID)"), "2,3,7");
    EXPECT_EQ(Footer(1), "60.00");
    if (grid2 != nullptr) EXPECT_EQ(grid2->GetFooterValue(0, grid2->Columns()->Items(0)), "60.00");
    else EXPECT_EQ(Footer(0), "3");
    delete grid2;
    TearDown();
  }
  SetUpGrid("select ID from FT_T");  // for the fixture's TearDown
}

// A new record whose key the server refuses, under a filter that hides the
// record holding it, and a second grid whose footer waits for the dataset at
// rest: an export of the grid posts the record with the other records'
// walk, the refusal reaches the caller (the controls enabled again walk
// nothing: before, the second grid's footer saw its filter changed, walked,
// posted again, and the second refusal raised out of the export's guard
// ended the program); the record stays being inserted, the server has
// nothing new (found by the grid fuzz target).
TEST_F(FootersFirebirdTest, AnExportRefusedByTheServerReachesTheCallerOnce) {
  SetUpKeysAndAmounts();
  ds_->SetFilter("ID > 100");
  ds_->SetFiltered(true);
  OpenFocused();
  TypeChars(grid_, "2");  // a new record's key, which record 2 has
  ASSERT_EQ(ds_->State(), dsInsert);
  SecondAmountGrid();
  String error;
  try {
    TMemoryStream s;
    DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsText>, grid_, &s, true);
  } catch (const Exception& e) {
    error = e.Message();
  }
  EXPECT_NE(error.find("PRIMARY or UNIQUE KEY"), String::npos) << error;
  EXPECT_EQ(ds_->State(), dsInsert);
  EXPECT_EQ(file_->QueryValue("select list(ID, ',') from (select ID from FT_T order by ID)"), "1,2,3");
  ds_->Cancel();
}

}  // namespace

// A filter the program sets on the dataset, and a post under a filter that
// hides the posted record: the footer is the server's sum of the records
// the dataset shows (found by the grid fuzz target: the first kept the sum
// until the next scroll, the second counted the record that left, or the
// one the dataset moved to).
TEST_F(FootersFirebirdTest, FooterFollowsTheFilterAndARecordItHides) {
  Rows({"1, 1, 1, 10", "2, 2, 2, 20", "3, 3, 3, 30"});
  SetUpGrid("select ID, AMOUNT from FT_T order by ID");
  ds_->UpdateSQL()->SetText("update FT_T set AMOUNT = ?AMOUNT where ID = ?OLD_ID");
  ds_->InsertSQL()->SetText("insert into FT_T (ID, AMOUNT) values (?ID, ?AMOUNT)");
  ds_->SetAutoCommit(true);
  SumColumns(grid_, {"ID", "AMOUNT"});
  grid_->Columns()->Items(0)->Footer()->SetValueType(fvtCount);
  OpenFocused();
  auto server = [&](const char* Where) {
    return std::vector<String>{file_->QueryValue(std::string("select count(*) from FT_T where ") + Where),
                               file_->QueryValue(std::string("select sum(AMOUNT) from FT_T where ") + Where)};
  };
  auto shown = [&] { return std::vector<String>{Footer(0), Footer(1)}; };
  ds_->SetFilter("AMOUNT < 25");
  ds_->SetFiltered(true);
  EXPECT_EQ(shown(), server("AMOUNT < 25"));
  // Record 1 edited to 40 in the grid: posted, it leaves the records shown.
  ASSERT_TRUE(ds_->Locate("ID", 1, {}));
  grid_->SetSelectedIndex(1);
  TypeChars(grid_, "4");
  ASSERT_NE(grid_->DBInplaceEditor(), nullptr);
  TypeChars(grid_->DBInplaceEditor(), "0");
  ds_->Post();
  EXPECT_EQ(file_->QueryValue("select AMOUNT from FT_T where ID = 1"), "40.00");
  EXPECT_EQ(shown(), server("AMOUNT < 25"));
  // A record inserted under the filter that it fails, and one it passes.
  for (const char* amount : {"50", "5"}) {
    SCOPED_TRACE(amount);
    ds_->Append();
    ds_->FieldByName("ID")->SetAsString(amount);
    ds_->FieldByName("AMOUNT")->SetAsString(amount);
    ds_->Post();
    EXPECT_EQ(shown(), server("AMOUNT < 25"));
  }
  ds_->SetFiltered(false);
  EXPECT_EQ(shown(), server("1 = 1"));
}

// Records read again from the server are counted as they are now, once the
// event loop runs (found by the grid fuzz target: a refreshed record kept
// the value read before; walking the records while cached updates were
// applied counted one of them for all); a refresh leaves the dataset where
// it was.
TEST_F(FootersFirebirdTest, RecordsReadAgainAreCountedAsTheyAreNow) {
  Rows({"1, 1, 1, 10", "2, 2, 2, 20", "3, 3, 3, 30"});
  SetUpGrid("select ID, AMOUNT from FT_T order by ID");
  // The changes of other attachments are seen once committed.
  for (const char* p : {"read_committed", "rec_version", "nowait"}) db_->DefaultTransaction()->TRParams()->Add(p);
  ds_->UpdateSQL()->SetText("update FT_T set AMOUNT = ?AMOUNT where ID = ?OLD_ID");
  ds_->RefreshSQL()->SetText("select ID, AMOUNT from FT_T where ID = ?OLD_ID");
  ds_->SetAutoCommit(true);
  SumColumns(grid_, {"AMOUNT"});
  ds_->Open();
  // A refresh of the record another attachment changed.
  ASSERT_TRUE(ds_->Locate("ID", 2, {}));
  file_->Exec("update FT_T set AMOUNT = 25.5 where ID = 2");
  ds_->Refresh();
  Application->ProcessMessages();
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(ds_->FieldByName("AMOUNT")->AsString(), "25.5");
  EXPECT_EQ(Footer(0), file_->QueryValue("select sum(AMOUNT) from FT_T"));
  // Cached updates applied, each record read again after its statement.
  ds_->SetCachedUpdates(true);
  for (int id : {1, 3}) {
    ASSERT_TRUE(ds_->Locate("ID", id, {}));
    ds_->Edit();
    ds_->FieldByName("AMOUNT")->SetAsInteger(id * 100);
    ds_->Post();
  }
  ASSERT_TRUE(ds_->Locate("ID", 2, {}));
  ds_->ApplyUpdates();
  Application->ProcessMessages();
  EXPECT_EQ(file_->QueryValue("select sum(AMOUNT) from FT_T"), "425.50");
  EXPECT_EQ(Footer(0), "425.50");
  ds_->SetCachedUpdates(false);
}

// Cached updates that keep deleted records in view: a deleted record counts
// no more in the footers (count, sum, average) nor in the export's footer
// line, whatever walks the records again (a filter, its end) and whatever
// the program does to it still (deletes it again, edits it); cancelled
// updates count it again, applied ones leave the server's sums (found by the
// grid fuzz target: the walk under a filter counted a deleted record).
TEST_F(FootersFirebirdTest, DeletedRecordsInViewCountNoMore) {
  Rows({"1, 1, 1, 10", "2, 2, 2, 20", "3, 3, 3, 30"});
  SetUpGrid("select ID, AMOUNT from FT_T order by ID");
  ds_->UpdateSQL()->SetText("update FT_T set AMOUNT = ?AMOUNT where ID = ?OLD_ID");
  ds_->DeleteSQL()->SetText("delete from FT_T where ID = ?OLD_ID");
  ds_->SetCachedUpdates(true);
  ds_->SetUpdateRecordTypes(TFIBUpdateRecordTypes{cusUnmodified, cusModified, cusInserted, cusDeleted});
  OpenWithCountSumAverage();
  auto shown = [&] {
    return std::vector<String>{Footer(0), Footer(1), grid_->GetFooterValue(1, grid_->Columns()->Items(1))};
  };
  auto server = [&](const char* Where) {
    const std::string from = std::string(" from FT_T where ") + Where;
    return std::vector<String>{file_->QueryValue("select count(*)" + from), file_->QueryValue("select sum(AMOUNT)" + from),
                               file_->QueryValue("select avg(AMOUNT)" + from)};
  };
  auto ctrl_delete = [&](int Id) {
    ASSERT_TRUE(ds_->Locate("ID", Id, {}));
    String asked;
    {
      AnswerDialog ok(mrOk, &asked);
      SendKey(grid_, Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(asked, "Delete record?");
  };
  EXPECT_EQ(shown(), server("1 = 1"));
  ctrl_delete(2);
  ASSERT_TRUE(ds_->Locate("ID", 2, {})) << "the deleted record stays in view";
  EXPECT_EQ(shown(), server("ID <> 2"));
  // The program deletes it again, then the user types into it.
  ds_->Delete();
  EXPECT_EQ(shown(), server("ID <> 2"));
  ASSERT_TRUE(ds_->Locate("ID", 2, {}));
  grid_->SetSelectedIndex(1);
  TypeChars(grid_, "2");
  ASSERT_NE(grid_->DBInplaceEditor(), nullptr);
  TypeChars(grid_->DBInplaceEditor(), "5");
  SendKey(grid_->DBInplaceEditor(), Qt::Key_Down);
  ASSERT_EQ(ds_->State(), dsBrowse);
  EXPECT_EQ(shown(), server("ID <> 2"));
  // Walks of the records: a filter, its end, an export.
  ds_->SetFilter("ID <> 3");
  ds_->SetFiltered(true);
  EXPECT_EQ(shown(), server("ID = 1"));
  ds_->SetFiltered(false);
  EXPECT_EQ(shown(), server("ID <> 2"));
  {
    TMemoryStream s;
    DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsText>, grid_, &s, true);
    const String text(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    const size_t last = text.rfind("\r\n"), before = text.rfind("\r\n", last - 1);
    auto row = [&](int R) {
      return grid_->GetFooterValue(R, grid_->Columns()->Items(0)) + "\t" +
             grid_->GetFooterValue(R, grid_->Columns()->Items(1));
    };
    EXPECT_EQ(text.substr(before + 2), row(0) + "\r\n" + row(1));
  }
  ds_->CancelUpdates();
  EXPECT_EQ(shown(), server("1 = 1"));
  ctrl_delete(2);
  ds_->ApplyUpdates();
  db_->DefaultTransaction()->CommitRetaining();
  EXPECT_EQ(file_->QueryValue("select list(ID) from (select ID from FT_T order by ID)"), "1,3");
  EXPECT_EQ(shown(), server("1 = 1"));
}

// A delete the server refuses (a row of another table refers to the record)
// leaves the record and the footers as they were; the next delete counts.
TEST_F(FootersFirebirdTest, RefusedDeleteLeavesTheFooters) {
  Rows({"1, 1, 1, 10", "2, 2, 2, 20", "3, 3, 3, 30"});
  file_->Exec("insert into FT_R values (1, 2)");
  // The other tests delete rows of FT_T.
  struct TDropRefs {
    ~TDropRefs() { file_->Exec("delete from FT_R"); }
  } drop_refs;
  SetUpGrid("select ID, AMOUNT from FT_T order by ID");
  ds_->DeleteSQL()->SetText("delete from FT_T where ID = ?OLD_ID");
  ds_->SetAutoCommit(true);
  OpenWithCountSumAverage();
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  auto shown = [&] {
    return std::vector<String>{Footer(0), Footer(1), grid_->GetFooterValue(1, grid_->Columns()->Items(1))};
  };
  auto server = [&] {
    return std::vector<String>{file_->QueryValue("select count(*) from FT_T"),
                               file_->QueryValue("select sum(AMOUNT) from FT_T"),
                               file_->QueryValue("select avg(AMOUNT) from FT_T")};
  };
  for (int id : {2, 3}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(ds_->Locate("ID", id, {}));
    errors.clear();
    {
      AnswerDialog ok(mrOk);
      try {
        SendKey(grid_, Qt::Key_Delete, Qt::ControlModifier);
      } catch (const Exception& x) {
        errors.push_back(x.Message());
      }
    }
    EXPECT_EQ(errors.size(), id == 2 ? 1u : 0u);
    EXPECT_EQ(file_->QueryValue("select list(ID) from (select ID from FT_T order by ID)"), id == 2 ? "1,2,3" : "1,2");
    EXPECT_EQ(shown(), server());
  }
  Application->SetOnException({});
}

// The limited cache model holds a window of the rows and reads a new one
// from the server when the user sorts on a title or goes to the first or
// last record, or when the program locates a record out of the window: the
// footers then count the rows as they are now, once the event loop runs, and
// the dataset stays on its record (found by the grid fuzz target: a sort
// kept counting a row another attachment had deleted).
TEST_F(FootersFirebirdTest, LimitedCacheFootersFollowEveryNewWindow) {
  file_->Exec({"delete from FT_T",
               "execute block as declare i integer = 1; begin while (i <= 300) do begin "
               "insert into FT_T (ID, AMOUNT) values (:i, :i); i = i + 1; end end"});
  SetUpGrid("select ID, AMOUNT from FT_T order by ID");
  // Sort markers sort the dataset.
  auto* features = new TLocalGridFeatures();  // the registry's
  RegisterDatasetFeaturesEh(features, GetClassInfo(ds_));
  struct TUnregister {
    TDataSet* ds;
    ~TUnregister() { UnregisterDatasetFeaturesEh(GetClassInfo(ds)); }
  } unregister{ds_};
  ds_->CacheModelOptions()->SetCacheModelKind(cmkLimitedBufferSize);
  ds_->UpdateSQL()->SetText("update FT_T set ID = ?ID, AMOUNT = ?AMOUNT where ID = ?OLD_ID");
  ds_->SetAutoCommit(true);
  db_->DefaultTransaction()->TRParams()->SetText("write\nnowait\nread_committed\nrec_version");
  SumColumns(grid_, {"ID", "AMOUNT"});
  grid_->Columns()->Items(0)->Footer()->SetValueType(fvtCount);
  grid_->Columns()->Items(0)->Title()->SetTitleButton(true);
  grid_->SetOptionsEh(grid_->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
  grid_->SetSortLocal(true);
  // A second grid's footer on the dataset: the two recount once each, not
  // one after the other's walk.
  auto* grid2 = new TCustomDBGridEh(form_);
  grid2->SetBounds(0, 205, 400, 90);
  grid2->SetParent(form_);
  SumColumns(grid2, {"AMOUNT"});
  grid2->SetDataSource(src_);
  int walks = 0;
  for (TCustomDBGridEh* g : {grid_, grid2}) g->SetOnSumListRecalcAll({form_, [&](TObject*) { ++walks; }});
  ds_->Open();
  form_->Show();
  grid_->SetFocus();
  auto server = [&] {
    return std::vector<String>{file_->QueryValue("select count(*) from FT_T"),
                               file_->QueryValue("select sum(AMOUNT) from FT_T")};
  };
  auto shown = [&] {
    String sum = Footer(1);
    sum.erase(std::remove(sum.begin(), sum.end(), FormatSettings.ThousandSeparator), sum.end());
    return std::vector<String>{Footer(0), sum};
  };
  ASSERT_EQ(shown(), server());
  const TRect title = grid_->CellRect(grid_->DataToRawColumn(0), 0);
  const TPoint titleCenter{(title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2};
  const struct {
    const char* how;
    const char* other;  // what another attachment commits first
    std::function<void()> act;
    int at;  // the record the dataset stands on then
  } ways[] = {
      {"a click on the title sorts ascending", "delete from FT_T where ID = 13",
       [&] { SendClick(grid_, titleCenter); }, 1},
      {"and descending", "update FT_T set AMOUNT = 1000 where ID = 2", [&] { SendClick(grid_, titleCenter); }, 300},
      {"Ctrl+End", "delete from FT_T where ID = 3", [&] { SendKey(grid_, Qt::Key_End, Qt::ControlModifier); }, 1},
      {"Ctrl+Home", "delete from FT_T where ID = 299", [&] { SendKey(grid_, Qt::Key_Home, Qt::ControlModifier); }, 300},
      {"a Locate beyond the window", "update FT_T set AMOUNT = null where ID = 1",
       [&] { ASSERT_TRUE(ds_->Locate("ID", 250, {})); }, 250},
      {"a full refresh", "delete from FT_T where ID = 251", [&] { ds_->FullRefresh(true); }, 250},
      {"a post of a new key", "delete from FT_T where ID = 120",
       [&] {
         ds_->Edit();
         ds_->FieldByName("ID")->SetAsInteger(0);
         ds_->Post();
       },
       0},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    file_->Exec(way.other);
    walks = 0;
    way.act();
    const int at = ds_->FieldByName("ID")->AsInteger();
    EXPECT_EQ(at, way.at);
    Application->ProcessMessages();
    EXPECT_EQ(shown(), server());
    EXPECT_EQ(grid2->GetFooterValue(0, grid2->Columns()->Items(0)), Footer(1));
    EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), at);
    EXPECT_EQ(walks, 2);  // each grid once
  }
  EXPECT_EQ(features->sorts, 2);
}

// The footers' walk under a filter reads every row of the limited model's
// ring, whose slot of the shown record's number then holds another row:
// Ctrl+Delete and a typed edit posted by Down write the record shown
// (found by the grid fuzz target: the delete took the 201st row).
TEST_F(FootersFirebirdTest, LimitedCacheWritesAfterTheFootersWalkTakeTheRecordShown) {
  file_->Exec({"delete from FT_T",
               "execute block as declare i integer = 1; begin while (i <= 300) do begin "
               "insert into FT_T (ID, AMOUNT) values (:i, :i); i = i + 1; end end"});
  SetUpGrid("select ID, AMOUNT from FT_T order by ID");
  ds_->CacheModelOptions()->SetCacheModelKind(cmkLimitedBufferSize);
  ds_->DeleteSQL()->SetText("delete from FT_T where ID = ?OLD_ID");
  ds_->UpdateSQL()->SetText("update FT_T set AMOUNT = ?AMOUNT where ID = ?OLD_ID");
  ds_->SetAutoCommit(true);
  SumColumns(grid_, {"ID", "AMOUNT"});
  grid_->Columns()->Items(0)->Footer()->SetValueType(fvtCount);
  ds_->Open();
  form_->Show();
  grid_->SetFocus();
  ds_->SetFilter("ID <= 3");
  ds_->SetFiltered(true);
  Application->ProcessMessages();
  ASSERT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(ds_->FieldByName("ID")->OldValue().AsInteger(), 1);
  String shown;
  {
    AnswerDialog ok(mrOk, &shown);
    SendKey(grid_, Qt::Key_Delete, Qt::ControlModifier);
  }
  EXPECT_EQ(shown, "Delete record?");
  db_->DefaultTransaction()->CommitRetaining();
  EXPECT_EQ(file_->QueryValue("select count(*) from FT_T"), "299");
  EXPECT_EQ(file_->QueryValue("select list(ID) from (select ID from FT_T where ID <= 3 or ID = 201 order by ID)"), "2,3,201");
  ASSERT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
  Application->ProcessMessages();
  SendKey(grid_, Qt::Key_Right);
  TypeChars(grid_, "77");
  ASSERT_NE(grid_->InplaceEditor(), nullptr);
  ASSERT_EQ(grid_->InplaceEditor()->Text(), "77");
  SendKey(grid_->InplaceEditor(), Qt::Key_Down);
  EXPECT_EQ(ds_->State(), dsBrowse);
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 3);
  db_->DefaultTransaction()->CommitRetaining();
  EXPECT_EQ(file_->QueryValue("select list(ID || '=' || AMOUNT) from FT_T where AMOUNT <> ID"), "2=77.00");
}
