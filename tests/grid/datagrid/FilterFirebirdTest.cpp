// The filter row and sorting on a Firebird dataset. A host handler turns
// the columns' parsed filters into a local filter and the sort markers into
// a local sort; the rows the grid then shows are checked against the
// server's WHERE and ORDER BY.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>

#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFirebirdFixture.h"
#include "tests/support/LocalGridFeatures.h"

namespace {

class FilterFirebirdTest : public TGridFirebirdTest<FilterFirebirdTest> {
 public:
  static std::vector<std::string> Tables() {
    return {
        "create table FILT_T (ID integer not null primary key, NAME varchar(30), X integer)",
        "execute block as declare i integer = 1; begin while (i <= 30) do begin "
        "insert into FILT_T values (:i, 'row ' || :i, mod(:i * 37, 211)); i = i + 1; end end",
        "update FILT_T set NAME = 'O''Brien' where ID = 4",
        "update FILT_T set NAME = 'Mary O''Brien' where ID = 9",
        "update FILT_T set NAME = 'Brien' where ID = 11",
        "update FILT_T set NAME = null where ID = 12",
        "create table FILT_C (ID integer not null primary key, CITY varchar(20), AMOUNT double precision)",
        "insert into FILT_C values (1, 'ab', 1234567890123.4375)",
        "insert into FILT_C values (2, 'Минск', 0.5)",
        "insert into FILT_C values (3, 'Минск', 2.5)",
        "insert into FILT_C values (4, ' Минск', 1234567890123.5)",
        "insert into FILT_C values (5, 'Омск', null)",
        "create table FILT_CITY (CID integer not null primary key, CITY varchar(20))",
        "insert into FILT_CITY values (1, 'Москва')",
        "insert into FILT_CITY values (2, 'Омск')",
        "create table FILT_P (ID integer not null primary key, NAME varchar(20), CITY_ID integer)",
        "insert into FILT_P values (1, 'Анна', 1)",
        "insert into FILT_P values (2, null, null)",
        "insert into FILT_P values (3, 'Борис', 2)",
        "insert into FILT_P values (4, 'Вера', null)",
        "insert into FILT_P values (5, null, 1)",
    };
  }

 protected:
  void SetUp() override {
    SetUpGrid("select ID, NAME, X from FILT_T order by ID");
    grid_->STFilter()->SetVisible(true);
    features_ = new TLocalGridFeatures();
    RegisterDatasetFeaturesEh(features_, GetClassInfo(ds_));
    ds_->Open();
  }
  void TearDown() override {
    UnregisterDatasetFeaturesEh(GetClassInfo(ds_));
    TGridFirebirdTest::TearDown();
  }
  // The IDs the grid's dataset shows, in order.
  std::vector<int> Shown() {
    std::vector<int> ids;
    ds_->DisableControls();
    ds_->First();
    for (; !ds_->Eof(); ds_->Next()) ids.push_back(ds_->FieldByName("ID")->AsInteger());
    ds_->First();
    ds_->EnableControls();
    return ids;
  }
  // The IDs the server selects.
  std::vector<int> Server(const String& Tail, const String& Table = "FILT_T") {
    auto* q = new TpFIBDataSet(nullptr);
    q->SetDatabase(db_);
    q->SelectSQL()->SetText("select ID from " + Table + " " + Tail);
    q->Open();
    std::vector<int> ids;
    for (; !q->Eof(); q->Next()) ids.push_back(q->FieldByName("ID")->AsInteger());
    delete q;
    return ids;
  }
  void Type(int Column, const String& Text) {
    grid_->ShowFilterEditor(Column);
    ASSERT_NE(grid_->FilterEditor(), nullptr);
    grid_->FilterEditor()->SetText(Text);
    WideChar enter = 13;
    grid_->FilterEditKeyPress(grid_->FilterEditor(), enter);
  }

  TLocalGridFeatures* features_ = nullptr;
};

TEST_F(FilterFirebirdTest, TypedFilterShowsTheServersRows) {
  Type(2, "> 100");
  EXPECT_EQ(features_->filters, 1);
  const std::vector<int> expect = Server("where X > 100 order by ID");
  ASSERT_FALSE(expect.empty());
  ASSERT_LT(expect.size(), 30u);
  EXPECT_EQ(Shown(), expect);
  // The grid's rows follow the filtered dataset.
  EXPECT_EQ(grid_->DataLink()->RecordCount(), std::min<int>(static_cast<int>(expect.size()), grid_->DataLink()->BufferCount()));

  Type(2, ">50 & <=150");
  EXPECT_EQ(Shown(), Server("where X > 50 and X <= 150 order by ID"));
  Type(1, "=Null");
  EXPECT_EQ(Shown(), Server("where X > 50 and X <= 150 and NAME is null order by ID"));

  // Clearing shows everything again.
  grid_->ClearFilter();
  grid_->ApplyFilter();
  EXPECT_EQ(Shown(), Server("order by ID"));
}

TEST_F(FilterFirebirdTest, QuotedNameRoundTripsAndApplies) {
  Type(1, "O'Brien");
  const std::vector<int> expect = Server("where NAME like '%O''Brien%' order by ID");
  ASSERT_EQ(expect, (std::vector<int>{4, 9}));
  EXPECT_EQ(Shown(), expect);

  // The written form reads back to the same filter.
  TSTColumnFilterEh* f = grid_->Columns()->Items(1)->STFilter();
  String written;
  f->GetExpressionAsText(written);
  EXPECT_EQ(written, "~ 'O''Brien'");
  Type(1, written);
  EXPECT_EQ(VarToStr(f->GetExpression().Operand1), "O'Brien");
  EXPECT_EQ(Shown(), expect);
  Type(1, "='O''Brien'");
  EXPECT_EQ(Shown(), Server("where NAME = 'O''Brien' order by ID"));
}

TEST_F(FilterFirebirdTest, OrderByDescendingFromTheDropDown) {
  auto* list_src = new TDataSource(form_);
  list_src->SetDataSet(ds_);
  grid_->Columns()->Items(2)->STFilter()->SetListSource(list_src);
  grid_->SetOptionsEh(grid_->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
  for (int i = 0; i < grid_->Columns()->Count(); ++i) grid_->Columns()->Items(i)->Title()->SetTitleButton(true);
  grid_->Columns()->Items(0)->Title()->SetSortMarker(smDownEh);

  grid_->ShowFilterEditor(2);
  TInplaceFilterEditEh* ed = grid_->FilterEditor();
  ed->DropDown();
  const int item = ed->Items()->IndexOf("(Order by descending)");
  ASSERT_EQ(item, 0);
  ed->PopupListbox()->SetItemIndex(item);
  ed->CloseUp(true);
  EXPECT_EQ(features_->sorts, 1);
  EXPECT_EQ(grid_->Columns()->Items(0)->Title()->SortMarker(), smNoneEh);
  EXPECT_EQ(grid_->Columns()->Items(2)->Title()->SortMarker(), smUpEh);
  EXPECT_EQ(Shown(), Server("order by X desc"));

  // A filter on top keeps the order.
  Type(2, "< 100");
  EXPECT_EQ(Shown(), Server("where X < 100 order by X desc"));
}

TEST_F(FilterFirebirdTest, TabWrapsToTheFirstFilterableColumn) {
  grid_->Columns()->Items(0)->STFilter()->SetVisible(false);
  grid_->ShowFilterEditor(2);
  Word tab = VK_TAB;
  grid_->FilterEditKeyDown(grid_->FilterEditor(), tab, {});
  EXPECT_EQ(grid_->FilterEditorColumn(), 1);
}

// A malformed text typed over an applied filter: the error is clear, the
// column keeps its last good filter (shown and applied with the next one),
// and clearing the filters does not trip over the stale text.
TEST_F(FilterFirebirdTest, MalformedTextKeepsTheLastGoodFilter) {
  grid_->ShowFilterEditor(2);
  TInplaceFilterEditEh* ed = grid_->FilterEditor();
  ASSERT_NE(ed, nullptr);
  const HWND h = ed->Handle();
  ed->SetText("> 100");
  SendMessage(h, WM_CHAR, 13, 0);
  const std::vector<int> over100 = Server("where X > 100 order by ID");
  EXPECT_EQ(Shown(), over100);
  TSTColumnFilterEh* x = grid_->Columns()->Items(2)->STFilter();

  ed->SetText(">");
  EXPECT_THROW(SendMessage(h, WM_CHAR, 13, 0), Exception);
  EXPECT_EQ(ed->Text(), ">") << "the text stays for mending";
  EXPECT_EQ(x->FilterText(), "> 100");
  EXPECT_EQ(x->GetExpression().Operator1, foGreaterThan);
  EXPECT_EQ(x->GetExpression().Operand1.AsDouble(), 100.0);
  // Down leaves the filter row and reports the text; the cell shows the
  // filter still in force.
  EXPECT_THROW(SendMessage(h, WM_KEYDOWN, VK_DOWN, 0), Exception);
  EXPECT_FALSE(grid_->FilterEditing());
  EXPECT_EQ(x->FilterText(), "> 100");
  // A filter on NAME is applied together with X's last good one.
  Type(1, "row 1");
  EXPECT_EQ(Shown(), Server("where X > 100 and NAME like '%row 1%' order by ID"));

  // The stale text again, then every filter cleared.
  grid_->ShowFilterEditor(2);
  grid_->FilterEditor()->SetText(">");
  EXPECT_NO_THROW(grid_->ClearFilter());
  for (int i = 0; i < grid_->Columns()->Count(); ++i) {
    EXPECT_EQ(grid_->Columns()->Items(i)->STFilter()->FilterText(), "");
    EXPECT_EQ(grid_->Columns()->Items(i)->STFilter()->GetExpression().Operator1, foNon);
  }
  grid_->ApplyFilter();
  EXPECT_EQ(Shown(), Server("order by ID"));
}

TEST_F(FilterFirebirdTest, DataSetClosesAndReopensWithAFilterSet) {
  grid_->Columns()->SetState(csCustomized);
  Type(2, ">= 120");
  const std::vector<int> expect = Server("where X >= 120 order by ID");
  EXPECT_EQ(Shown(), expect);
  ds_->Close();
  EXPECT_EQ(grid_->Columns()->Items(2)->STFilter()->FilterText(), ">= 120");
  ds_->Open();
  EXPECT_EQ(Shown(), expect);
  Type(2, "<> Null");
  EXPECT_EQ(Shown(), Server("where X is not null order by ID"));
}

// Texts typed into the filter cells: a list of quoted values with blanks
// after the commas, and numbers of more digits than a plain float text
// keeps. The rows shown are the server's, and the filter's text written
// back, typed in again, shows the same rows.
TEST_F(FilterFirebirdTest, TypedListsAndWrittenBackNumbersShowTheServersRows) {
  ds_->Close();
  ds_->SelectSQL()->SetText("select ID, CITY, AMOUNT from FILT_C order by ID");
  ds_->Open();
  const char sep = FormatSettings.DecimalSeparator;
  auto dec = [sep](String t) {
    for (char& c : t)
      if (c == '.') c = sep;
    return t;
  };
  struct Case {
    int column;
    String typed;
    const char* where;
  } cases[] = {
      {1, "In ('ab', 'Минск')", "CITY in ('ab', 'Минск')"},
      {1, "'ab',  'Минск'", "CITY in ('ab', 'Минск')"},
      {1, "!In ( 'Омск', 'ab')", "CITY not in ('Омск', 'ab')"},
      {2, dec("=1234567890123.4375"), "AMOUNT = 1234567890123.4375"},
      {2, dec("In (0.5,  1234567890123.4375)"), "AMOUNT in (0.5, 1234567890123.4375)"},
  };
  auto type = [&](int Column, const String& Text) {
    grid_->ShowFilterEditor(Column);
    TInplaceFilterEditEh* ed = grid_->FilterEditor();
    ASSERT_NE(ed, nullptr);
    ed->SetText(String());
    TypeChars(ed, Text);
    ASSERT_EQ(ed->Text(), Text);
    SendMessage(ed->Handle(), WM_CHAR, 13, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    grid_->ClearFilter();
    type(c.column, c.typed);
    const std::vector<int> expect = Server(String("where ") + c.where + " order by ID", "FILT_C");
    ASSERT_FALSE(expect.empty());
    EXPECT_EQ(Shown(), expect);
    String written;
    grid_->Columns()->Items(c.column)->STFilter()->GetExpressionAsText(written);
    SCOPED_TRACE(written);
    grid_->ClearFilter();
    type(c.column, written);
    EXPECT_EQ(Shown(), expect);
  }
}

}  // namespace

// A second grid on the dataset with a sum footer: each filter typed into the
// first grid's filter row (the host filters in OnFilterRecord, which no
// Filtered or Filter change shows) leaves the second grid's footer at the
// server's sum of the rows shown (found by the grid fuzz target: it kept the
// sum of the filter before).
TEST_F(FilterFirebirdTest, EveryGridsFooterFollowsTheFilterRow) {
  auto* second = new TCustomDBGridEh(form_);
  second->SetParent(form_);
  second->Columns()->Add()->SetFieldName("X");
  second->Columns()->Items(0)->Footer()->SetValueType(fvtSum);
  second->SetFooterRowCount(1);
  second->SetDataSource(src_);
  second->HandleNeeded();
  auto footer = [&] { return second->GetFooterValue(0, second->Columns()->Items(0)); };
  EXPECT_EQ(footer(), file_->QueryValue("select sum(X) from FILT_T"));
  for (const char* text : {"> 100", "> 150", "<= 50"}) {
    SCOPED_TRACE(text);
    const HWND h = (grid_->ShowFilterEditor(2), grid_->FilterEditor()->Handle());
    grid_->FilterEditor()->SetText(text);
    SendMessage(h, WM_CHAR, 13, 0);
    EXPECT_EQ(footer(), file_->QueryValue(std::string("select sum(X) from FILT_T where X ") + text));
  }
}

// Text typed into the filter row stays with its column when the program
// moves or frees columns: a moved column keeps it (applied to it with
// Enter), a freed one takes it along (found by the grid fuzz target: the
// text went to the column that took the freed one's place, which could not
// read it, and the error left the column's destruction, ending the program).
TEST_F(FilterFirebirdTest, FilterTextStaysWithItsColumnWhenColumnsChange) {
  grid_->Columns()->Clear();
  for (const char* f : {"ID", "NAME", "X"}) grid_->Columns()->Add()->SetFieldName(f);
  form_->Show();
  form_->Widget()->activateWindow();
  for (int i = 0; i < 500 && QApplication::activeWindow() != form_->Widget(); ++i) Application->ProcessMessages();
  grid_->SetFocus();
  grid_->ShowFilterEditor(0);  // ID
  ASSERT_TRUE(grid_->FilterEditor()->Visible());
  grid_->FilterEditor()->SetText("> 20");
  grid_->Columns()->Items(0)->SetIndex(2);  // ID goes last
  EXPECT_EQ(grid_->FilterEditorColumn(), 2);
  EXPECT_TRUE(grid_->FilterEditor()->Visible());
  SendMessage(grid_->FilterEditor()->Handle(), WM_CHAR, 13, 0);
  EXPECT_EQ(grid_->Columns()->Items(2)->STFilter()->FilterText(), "> 20");
  EXPECT_EQ(grid_->Columns()->Items(1)->STFilter()->FilterText(), "");
  EXPECT_EQ(Shown(), Server("where ID > 20 order by ID"));

  grid_->ShowFilterEditor(0);  // NAME now
  grid_->FilterEditor()->SetText("o");
  ASSERT_NO_THROW(delete grid_->Columns()->Items(0));
  for (int i = 0; i < grid_->Columns()->Count(); ++i)
    EXPECT_NE(grid_->Columns()->Items(i)->STFilter()->FilterText(), "o") << i;
  EXPECT_NE(grid_->FilterEditorColumn(), 0);
  EXPECT_EQ(Shown(), Server("where ID > 20 order by ID"));

  // X's filter cell holds "o" when a selection begins and the program frees
  // a column: the layout closes the editor, and the text that does not
  // parse is dropped there (X keeps its last good filter), not raised out
  // of the column's destruction.
  grid_->ShowFilterEditor(0);
  ASSERT_EQ(grid_->Columns()->Items(0)->FieldName(), "X");
  grid_->FilterEditor()->SetText("o");
  grid_->Selection()->SelectAll();
  ASSERT_NO_THROW(delete grid_->Columns()->Items(1));
  EXPECT_FALSE(grid_->FilterEditor()->Visible());
  EXPECT_EQ(grid_->Columns()->Items(0)->STFilter()->FilterText(), "");
  EXPECT_EQ(Shown(), Server("where ID > 20 order by ID"));
}

// The texts that ask for an empty or a filled value, typed or chosen from
// the drop-down ("(Empty)" puts "=Null" in the cell, "(Not empty)" "<>Null"),
// on a plain column and on the two kinds of list-bound column (a lookup
// field, and a key column with a list of its own): the rows shown are the
// server's. The filter's written form, typed again, shows the same rows.
TEST_F(FilterFirebirdTest, EmptyAndNotEmptyOnPlainAndListBoundColumns) {
  auto* cities = new TpFIBDataSet(form_);
  cities->SetDatabase(db_);
  cities->SelectSQL()->SetText("select CID, CITY from FILT_CITY order by CID");
  cities->Open();
  auto* city_src = new TDataSource(form_);
  city_src->SetDataSet(cities);
  ds_->Close();
  ds_->SelectSQL()->SetText("select ID, NAME, CITY_ID from FILT_P order by ID");
  ds_->Prepare();
  for (int i = 0; i < ds_->FieldDefs()->Count(); ++i) ds_->FieldDefs()->Items(i)->CreateField(ds_);
  auto* city = new TStringField(ds_);
  city->SetFieldName("CITY");
  city->SetSize(20);
  city->SetFieldKind(fkLookup);
  city->SetLookupDataSet(cities);
  city->SetKeyFields("CITY_ID");
  city->SetLookupKeyFields("CID");
  city->SetLookupResultField("CITY");
  city->SetDataSet(ds_);
  ds_->Open();
  ASSERT_EQ(grid_->Columns()->Count(), 4);
  constexpr int kName = 1, kCityId = 2, kCity = 3;
  TSTColumnFilterEh* listed = grid_->Columns()->Items(kCityId)->STFilter();
  listed->SetKeyField("CID");
  listed->SetListField("CITY");
  listed->SetListSource(city_src);

  // Chooses an entry of the drop-down with the keys: Alt+Down, Down to it,
  // Enter.
  auto choose = [&](const String& Item) {
    TInplaceFilterEditEh* ed = grid_->FilterEditor();
    SendKey(ed, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(ed->ListVisible());
    const int target = ed->Items()->IndexOf(Item);
    ASSERT_GE(target, 0) << Item;
    for (int i = 0; i <= target + 1 && ed->PopupListbox()->ItemIndex() != target; ++i) SendKey(ed, Qt::Key_Down);
    ASSERT_EQ(ed->PopupListbox()->ItemIndex(), target);
    SendKey(ed, Qt::Key_Return);
    ASSERT_FALSE(ed->ListVisible());
  };
  auto enter = [&](int Column, const String& Text, bool Chosen) {
    grid_->ClearFilter();
    grid_->ShowFilterEditor(Column);
    TInplaceFilterEditEh* ed = grid_->FilterEditor();
    ASSERT_NE(ed, nullptr);
    if (Chosen) {
      choose(Text);
    } else {
      ed->SetText(String());
      TypeChars(ed, Text);
    }
    SendMessage(ed->Handle(), WM_CHAR, 13, 0);
  };
  struct Case {
    int column;
    const char* text;
    bool chosen;
    const char* where;
  } cases[] = {
      {kName, "=Null", false, "NAME is null"},
      {kName, "Null", false, "NAME is null"},
      {kName, "<>Null", false, "NAME is not null"},
      {kName, "!Null", false, "NAME is not null"},
      {kCityId, "(Empty)", true, "CITY_ID is null"},
      {kCityId, "(Not empty)", true, "CITY_ID is not null"},
      {kCityId, "Омск", true, "CITY_ID = 2"},
      {kCityId, "Москва", false, "CITY_ID = 1"},
      {kCityId, "Null", false, "CITY_ID is null"},
      {kCityId, "= Null", false, "CITY_ID is null"},
      {kCityId, "<> Null", false, "CITY_ID is not null"},
      {kCityId, "!= Null", false, "CITY_ID is not null"},
      {kCityId, "!Null", false, "CITY_ID is not null"},
      {kCity, "=Null", false, "CITY_ID is null"},
      {kCity, "<>Null", false, "CITY_ID is not null"},
      {kCity, "Омск", false, "CITY_ID = 2"},
      // A text that names no city keeps asking for none.
      {kCity, "Атлантида", false, "CITY_ID is null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SCOPED_TRACE(c.column);
    enter(c.column, c.text, c.chosen);
    const std::vector<int> expect = Server(String("where ") + c.where + " order by ID", "FILT_P");
    ASSERT_FALSE(expect.empty());
    ASSERT_LT(expect.size(), 5u);
    EXPECT_EQ(Shown(), expect);
    String written;
    grid_->Columns()->Items(c.column)->STFilter()->GetExpressionAsText(written);
    SCOPED_TRACE(written);
    enter(c.column, written, false);
    EXPECT_EQ(Shown(), expect);
  }
}
