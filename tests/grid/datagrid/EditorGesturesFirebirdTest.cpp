// The cell editor's gestures on a Firebird table, driven by keys, characters
// and clicks: a value chosen from the calendar, a step of the up-down button
// or a double click, the lookup drop-down, a read-only cell, Tab at the
// ends of the records, the most-recently-used list and Ctrl+F. What reaches
// the server is read back through another attachment.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEhFindDlgs.h"
#include "grid/datagrid/DBLookupGridsEh.h"
#include "platform/gui/Clipbrd.h"
#include "platform/rtl/Locale.h"
#include "tests/grid/datagrid/AnswerDialog.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFirebirdFixture.h"
#include "tests/grid/datagrid/GridFixture.h"
#include "tests/support/QtInput.h"

namespace {

class EditorGesturesTest : public TGridFirebirdTest<EditorGesturesTest> {
 public:
  static std::vector<std::string> Tables() {
    return {
        "create table GEST_CITY (CID integer not null primary key, CNAME varchar(20))",
        "insert into GEST_CITY values (1, 'Москва')",
        "insert into GEST_CITY values (2, 'Минск')",
        "insert into GEST_CITY values (3, 'Берлин')",
        "create table GEST_T (ID integer not null primary key, QTY integer, N184 numeric(18,4), BI bigint, "
        "TS timestamp, CITY_ID integer, NAME varchar(20))",
        "insert into GEST_T (ID) values (1)",
        "insert into GEST_T (ID) values (2)",
    };
  }

 protected:
  // The grid over GEST_T with a lookup column CITY, always showing its
  // editor, an edit box before it in the form, the focus in the grid.
  void SetUp() override {
    InitializeUnits({&unit_ComCtrls});  // the calendar
    Reset("QTY = 10, N184 = 12345678901234.5678, BI = 9007199254740993, TS = '2020-01-01 10:30:15.1234', "
          "CITY_ID = 1, NAME = 'first'");
    SetUpGrid("select ID, QTY, N184, BI, TS, CITY_ID, NAME from GEST_T order by ID");
    form_->SetBounds(50, 50, 700, 300);
    grid_->SetBounds(0, 30, 680, 200);
    before_ = new TEdit(form_);
    before_->SetBounds(0, 0, 80, 20);
    before_->SetParent(form_);
    before_->SetTabOrder(0);
    city_ = new TpFIBDataSet(form_);
    city_->SetDatabase(db_);
    city_->SelectSQL()->SetText("select CID, CNAME from GEST_CITY order by CID");
    city_->Open();
    ds_->SetAutoCommit(true);
    ds_->UpdateSQL()->SetText(
        "update GEST_T set QTY = ?QTY, N184 = ?N184, BI = ?BI, TS = ?TS, CITY_ID = ?CITY_ID, NAME = ?NAME "
        "where ID = ?OLD_ID");
    ds_->InsertSQL()->SetText("insert into GEST_T (ID, QTY, NAME) values (?ID, ?QTY, ?NAME)");
    ds_->Prepare();
    for (int i = 0; i < ds_->FieldDefs()->Count(); ++i) ds_->FieldDefs()->Items(i)->CreateField(ds_);
    AddLookupField(ds_, "CITY", 20, city_, "CITY_ID", "CID", "CNAME");
    ds_->Open();
    grid_->SetOptions(grid_->Options() + TDBGridOptions{dgAlwaysShowEditor});
    grid_->Columns()->SetState(csCustomized);  // the columns' settings stay over the reopenings
    ShowWithFocusIn(form_, grid_);  // the focus goes on to the always shown editor
    ASSERT_TRUE(grid_->Focused() || (grid_->InplaceEditor() != nullptr && grid_->InplaceEditor()->Focused()));
  }
  void TearDown() override {
    Application->SetOnException({});
    TGridFirebirdTest::TearDown();
  }
  static void Reset(const std::string& Set) {
    file_->Exec({"delete from GEST_T where ID > 2", "update GEST_T set " + Set + " where ID = 1",
                 "update GEST_T set QTY = 20, N184 = 0, BI = 0, TS = '2021-06-30 23:59:59', CITY_ID = 2, "
                 "NAME = 'second' where ID = 2"});
  }
  // Reopens the dataset on the server's rows after Reset.
  void Reopen(const std::string& Set) {
    ds_->Close();
    if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();
    Reset(Set);
    ds_->Open();
  }
  TColumnEh* Column(const char* FieldName) const {
    for (int i = 0; i < grid_->Columns()->Count(); ++i)
      if (grid_->Columns()->Items(i)->FieldName() == FieldName) return grid_->Columns()->Items(i);
    return nullptr;
  }
  TDBGridInplaceEdit* EditCell(const char* FieldName) {
    grid_->SetSelectedField(ds_->FieldByName(FieldName));
    grid_->ShowEditor();
    TDBGridInplaceEdit* e = grid_->DBInplaceEditor();
    EXPECT_NE(e, nullptr);
    EXPECT_TRUE(e->Visible());
    return e;
  }
  std::string Server(const std::string& Expr, int Id = 1) const {
    return file_->QueryValue("select " + Expr + " from GEST_T where ID = " + std::to_string(Id));
  }
  // A click on the upper (or lower) half of the editor's main button.
  static void ClickMainButton(TDBGridInplaceEdit* e, bool Upper) {
    TEditButtonControlEh* b = e->ButtonControl(0);
    const QPoint p(b->Width() / 2, Upper ? b->Height() / 4 : b->Height() * 3 / 4);
    Press(b->Widget(), p);
    Release(b->Widget(), p);
  }
  static void DoubleClickText(TDBGridInplaceEdit* e) { SendDoubleClick(e, TPoint{5, e->Height() / 2}); }

  TEdit* before_ = nullptr;
  TpFIBDataSet* city_ = nullptr;
  // What the cell parameters of ReadOnlyCellTakesNoGesture say (read up to
  // the grid's end).
  bool cells_read_only_ = false;
};

// Keys and clicks as the user gives them.
using TGesture = std::function<void(TDBGridInplaceEdit*)>;
// A way to leave the cell editor, named.
struct TLeave {
  const char* name;
  TGesture leave;
};
const TLeave kTab{"Tab", [](TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Tab, Qt::NoModifier, "\t"); }};
const TLeave kShiftTab{"Shift+Tab", [](TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Backtab, Qt::ShiftModifier); }};
const TGesture kAltDownEnter = [](TDBGridInplaceEdit* e) {
  SendKey(e, Qt::Key_Down, Qt::AltModifier);
  SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
};
TGesture AltDownKeyEnter(int Key) {
  return [Key](TDBGridInplaceEdit* e) {
    SendKey(e, Qt::Key_Down, Qt::AltModifier);
    SendKey(e, Key);
    SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
  };
}

// The calendar opens on the exact value: a day accepted unchanged writes
// nothing, a new day keeps the time of day to the ten-thousandth, and a
// typed text is the day and time it starts from.
TEST_F(EditorGesturesTest, CalendarCarriesTheCellsExactValue) {
  const String typed = DateTimeToStr(EncodeDate(2021, 5, 5) + EncodeTime(11, 0, 0, 0));
  const String today = FormatDateTime("yyyy-mm-dd", Date()) + " 00:00:00.0000";
  const struct {
    const char* name;
    String typed;
    TGesture act;
    String server;
  } cases[] = {
      {"Alt+Down, Enter", "", kAltDownEnter, "2020-01-01 10:30:15.1234"},
      {"Alt+Down, Right, Enter", "", AltDownKeyEnter(Qt::Key_Right), "2020-01-02 10:30:15.1234"},
      {"Alt+Down, Up, Enter", "", AltDownKeyEnter(Qt::Key_Up), "2019-12-25 10:30:15.1234"},
      {"typed, Alt+Down, Right, Enter", typed, AltDownKeyEnter(Qt::Key_Right), "2021-05-06 11:00:00.0000"},
      {"typed, Alt+Down, Enter", typed, kAltDownEnter, "2021-05-05 11:00:00.0000"},
      // An empty cell: the calendar opens on today, which Enter takes.
      {"null, Alt+Down, Enter", "", kAltDownEnter, today},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen(std::string("TS = ") + (c.server == today ? "null" : "'2020-01-01 10:30:15.1234'"));
    TDBGridInplaceEdit* e = EditCell("TS");
    ASSERT_EQ(e->EditKind(), ekCalendar);
    if (!c.typed.empty()) {
      e->SelectAll();
      TypeChars(e, c.typed);
    }
    c.act(e);
    EXPECT_FALSE(e->ListVisible());
    if (c.typed.empty() && c.server == "2020-01-01 10:30:15.1234") {
      EXPECT_EQ(ds_->State(), dsBrowse) << "a day accepted unchanged writes nothing";
    }
    SendKey(e, Qt::Key_Down);  // leaves the record: what the cell shows is posted
    EXPECT_EQ(ds_->State(), dsBrowse);
    EXPECT_EQ(Server("cast(TS as varchar(30))"), c.server);
  }
}

// The up-down button and the double click step from what the cell shows (a
// typed text, a lookup key chosen and not yet written), and exact values
// step exactly: NUMERIC(18,4) and BIGINT beyond a double's digits.
TEST_F(EditorGesturesTest, StepsStartFromTheCellAndStayExact) {
  const TGesture up = [](TDBGridInplaceEdit* e) { ClickMainButton(e, true); };
  const TGesture down = [](TDBGridInplaceEdit* e) { ClickMainButton(e, false); };
  const TGesture dbl = [](TDBGridInplaceEdit* e) { DoubleClickText(e); };
  const String sep(1, FormatSettings.DecimalSeparator);
  const struct {
    const char* name;
    const char* field;
    std::string set;
    String typed;
    TGesture act;
    String shown;
    const char* server;
  } cases[] = {
      {"N184 up", "N184", "N184 = 12345678901234.5678", "", up, "12345678901235" + sep + "5678",
       "12345678901235.5678"},
      {"N184 down", "N184", "N184 = 12345678901234.5678", "", down, "12345678901233" + sep + "5678",
       "12345678901233.5678"},
      {"N184 up from -0.0001", "N184", "N184 = -0.0001", "", up, "0" + sep + "9999", "0.9999"},
      {"N184 up from null", "N184", "N184 = null", "", up, "1" + sep + "0000", "1.0000"},
      {"N184 double click", "N184", "N184 = -12345678901234.5678", "", dbl, "-12345678901233" + sep + "5678",
       "-12345678901233.5678"},
      {"N184 typed, up", "N184", "N184 = 7", "2" + sep + "5", up, "3" + sep + "5000", "3.5000"},
      {"BI up", "BI", "BI = 9007199254740993", "", up, "9007199254740994", "9007199254740994"},
      {"BI double click", "BI", "BI = -9007199254740993", "", dbl, "-9007199254740992", "-9007199254740992"},
      {"QTY typed, up", "QTY", "QTY = 10", "50", up, "51", "51"},
      {"QTY typed, double click", "QTY", "QTY = 10", "50", dbl, "51", "51"},
      // A list steps backwards as it is shown: from Минск, not from Москва.
      {"CITY chosen, double click", "CITY", "CITY_ID = 1", "ми", dbl, "Москва", "1"},
      {"CITY chosen, Shift+double click", "CITY", "CITY_ID = 1", "ми",
       [](TDBGridInplaceEdit* e) { SendDoubleClick(e, TPoint{5, e->Height() / 2}, Qt::ShiftModifier); }, "Берлин",
       "3"},
  };
  for (const char* f : {"N184", "BI", "QTY"}) Column(f)->SetButtonStyle(cbsUpDown);
  for (const char* f : {"N184", "BI", "QTY", "CITY"}) Column(f)->SetDblClickNextVal(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen(c.set);
    TDBGridInplaceEdit* e = EditCell(c.field);
    if (!c.typed.empty()) {
      e->SelectAll();
      TypeChars(e, c.typed);
    }
    c.act(e);
    EXPECT_EQ(e->Text(), c.shown);
    SendKey(e, Qt::Key_Down);
    EXPECT_EQ(ds_->State(), dsBrowse);
    EXPECT_EQ(Server(std::string(c.field) == "CITY" ? "CITY_ID" : c.field), c.server);
  }
  // A step beyond NUMERIC(18,4) is the field's range error; nothing is written.
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  Reopen("N184 = 922337203685477.5807");
  TDBGridInplaceEdit* e = EditCell("N184");
  ClickMainButton(e, true);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("N184"), String::npos) << errors[0];
  SendKey(e, Qt::Key_Down);
  EXPECT_EQ(Server("N184"), "922337203685477.5807");
}

// The lookup drop-down opened on a key no row stands for (NULL, or a key
// not in the list): Enter chooses nothing and leaves the cell and the
// record as they were; Down goes to the first row, which Enter writes.
TEST_F(EditorGesturesTest, LookupDropDownWritesOnlyARowChosen) {
  const struct {
    const char* key;
    TGesture act;
    String shown;
    const char* server;
  } cases[] = {
      {"null", kAltDownEnter, "", "<null>"},
      {"99", kAltDownEnter, "", "99"},
      {"null", AltDownKeyEnter(Qt::Key_Down), "Москва", "1"},
      {"99", AltDownKeyEnter(Qt::Key_Down), "Москва", "1"},
      {"3", AltDownKeyEnter(Qt::Key_Down), "Берлин", "3"},  // Down on the last row stays there
      {"2", AltDownKeyEnter(Qt::Key_Up), "Москва", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.server == std::string("1") ? ", Down" : ""));
    Reopen(std::string("CITY_ID = ") + c.key);
    TDBGridInplaceEdit* e = EditCell("CITY");
    ASSERT_EQ(e->EditKind(), ekLookupList);
    c.act(e);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(e->Text(), c.shown);
    SendKey(e, Qt::Key_Down);
    EXPECT_EQ(ds_->State(), dsBrowse);
    EXPECT_EQ(Server("coalesce(cast(CITY_ID as varchar(10)), '<null>')"), c.server);
  }
}

// A drop-down list browsed with the arrows shows its rows in the editor,
// but only Enter (or a click on a row) takes one: Tab, Shift+Tab, a click on
// another cell and the program hiding the editor (row selection turned on)
// leave the record as it was, for a lookup list and a pick list alike.
TEST_F(EditorGesturesTest, ListBrowsedAndNotTakenWritesNothing) {
  const TLeave ways[] = {
      kTab,
      kShiftTab,
      {"click", [this](TDBGridInplaceEdit*) {
         const TRect r = grid_->CellRect(grid_->DataToRawColumn(0), grid_->Row());
         SendClick(grid_, TPoint{r.Left + 3, r.Top + 3});
       }},
      {"row select", [this](TDBGridInplaceEdit*) {
         grid_->SetOptions(grid_->Options() + TDBGridOptions{dgRowSelect});
       }},
  };
  const TDBGridOptions options = grid_->Options();
  for (const char* field : {"CITY", "NAME"}) {
    for (const auto& w : ways) {
      SCOPED_TRACE(std::string(field) + ", " + w.name);
      grid_->SetOptions(options);
      Reopen("QTY = 10, CITY_ID = 2, NAME = 'first'");
      Column("NAME")->PickList()->SetText("first\nsecond\nthird");
      // The record in edit: a quantity typed first.
      TypeChars(EditCell("QTY"), "7");
      TDBGridInplaceEdit* e = EditCell(field);
      ASSERT_EQ(ds_->State(), dsEdit);
      ASSERT_EQ(e->EditKind(), field == std::string("CITY") ? ekLookupList : ekPickList);
      SendKey(e, Qt::Key_Down, Qt::AltModifier);
      ASSERT_TRUE(e->ListVisible());
      SendKey(e, field == std::string("CITY") ? Qt::Key_Up : Qt::Key_Down);
      ASSERT_EQ(e->Text(), field == std::string("CITY") ? "Москва" : "second");
      w.leave(e);
      EXPECT_FALSE(e->ListVisible());
      auto* focus = dynamic_cast<TWinControl*>(FindControl(GetFocus()));
      ASSERT_NE(focus, nullptr);
      // A move to the other record posts (Tab from the last cell went on to
      // the second one).
      SendKey(focus, ds_->FieldByName("ID")->AsInteger() == 1 ? Qt::Key_Down : Qt::Key_Up);
      EXPECT_EQ(ds_->State(), dsBrowse);
      ds_->First();
      EXPECT_EQ(ds_->FieldByName("CITY_ID")->AsInteger(), 2);
      EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "first");
      EXPECT_EQ(Server("QTY || ' ' || CITY_ID || ' ' || NAME"), "7 2 first");
    }
  }
}


// Each lookup column has a list of its own, which the cell editor borrows:
// moving from one lookup column to another gives the first list back, so it
// never goes with the editor (its column frees it: it was freed twice).
TEST_F(EditorGesturesTest, ALookupListGoesBackToItsColumnWhenTheEditorMovesOn) {
  TColumnEh* first = Column("CITY");
  TColumnEh* second = grid_->Columns()->Add();
  second->SetFieldName("CITY");
  ASSERT_NE(first, second);
  grid_->SetSelectedIndex(first->Index());
  grid_->ShowEditor();
  TDBGridInplaceEdit* e = grid_->DBInplaceEditor();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->EditKind(), ekLookupList);
  ASSERT_NE(first->DropDownGrid(), nullptr);
  EXPECT_EQ(first->DropDownGrid()->Parent(), e);
  grid_->SetSelectedIndex(second->Index());
  grid_->ShowEditor();
  ASSERT_EQ(grid_->DBInplaceEditor(), e);
  ASSERT_NE(second->DropDownGrid(), nullptr);
  EXPECT_EQ(second->DropDownGrid()->Parent(), e);
  EXPECT_EQ(first->DropDownGrid()->Parent(), nullptr);
  // The editor goes first, then the columns with their lists.
  delete grid_;
  grid_ = nullptr;
}
// A cell the program makes read-only in OnGetCellParams takes no change by
// any gesture: the cell shows its value still and the record is unchanged.
TEST_F(EditorGesturesTest, ReadOnlyCellTakesNoGesture) {
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  TColumnEh* city = Column("CITY");
  city->DropDownSpecRow()->SetCellsText("(нет)");
  city->DropDownSpecRow()->SetVisible(true);
  Column("QTY")->SetButtonStyle(cbsUpDown);
  Column("N184")->SetButtonStyle(cbsDropDown);
  TColumnEh* name = Column("NAME");
  name->SetCheckboxes(true);
  name->KeyList()->SetText("first\nsecond");
  cells_read_only_ = true;
  for (const char* f : {"CITY", "QTY", "N184", "TS", "NAME"}) {
    Column(f)->SetDblClickNextVal(true);
    Column(f)->SetOnGetCellParams([this](TObject*, bool, TColCellParamsEh* p) { p->ReadOnly = cells_read_only_; });
  }
  const TGesture up = [](TDBGridInplaceEdit* e) { ClickMainButton(e, true); };
  const TGesture dbl = [](TDBGridInplaceEdit* e) { DoubleClickText(e); };
  const TGesture paste = [](TDBGridInplaceEdit* e) {
    Clipboard()->SetAsText("Минск");
    e->SelectAll();
    e->Perform(WM_PASTE, 0, 0);
  };
  const struct {
    const char* name;
    const char* field;
    TGesture act;
  } cases[] = {
      {"Alt+Del", "CITY", [](TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Delete, Qt::AltModifier); }},
      {"Delete of the whole text", "CITY",
       [](TDBGridInplaceEdit* e) {
         e->SelectAll();
         SendKey(e, Qt::Key_Delete);
       }},
      {"Delete of a part, OnNotInList", "CITY",
       [](TDBGridInplaceEdit* e) {
         e->SetSelStart(0);
         e->SetSelLength(2);
         SendKey(e, Qt::Key_Delete);
       }},
      {"Backspace, OnNotInList", "CITY",
       [](TDBGridInplaceEdit* e) {
         e->SetSelStart(static_cast<int>(e->Text().size()));
         SendKey(e, Qt::Key_Backspace, Qt::NoModifier, "\b");
       }},
      {"Alt+Down, Down, Enter", "CITY", AltDownKeyEnter(Qt::Key_Down)},
      {"typed", "CITY", [](TDBGridInplaceEdit* e) { TypeChars(e, "ми"); }},
      {"paste", "CITY", paste},
      {"double click", "CITY", dbl},
      {"up button", "QTY", up},
      {"double click", "QTY", dbl},
      {"paste", "QTY", paste},
      {"Ctrl+'", "QTY", [](TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Apostrophe, Qt::ControlModifier, "'"); }},
      {"calculator", "N184",
       [](TDBGridInplaceEdit* e) {
         SendKey(e, Qt::Key_Down, Qt::AltModifier);
         TypeChars(e, "*2=");
         SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
       }},
      {"calendar", "TS", AltDownKeyEnter(Qt::Key_Right)},
  };
  const std::string row =
      "coalesce(cast(QTY as varchar(12)), '-') || ' ' || cast(N184 as varchar(24)) || ' ' || "
      "cast(TS as varchar(30)) || ' ' || coalesce(cast(CITY_ID as varchar(12)), '-') || ' ' || NAME";
  for (const auto& c : cases) {
    for (bool on_not_in_list : {false, true}) {
      SCOPED_TRACE(std::string(c.field) + ": " + c.name + (on_not_in_list ? ", OnNotInList" : ""));
      city->SetOnNotInList(on_not_in_list ? TNotInListEventEh([](TObject*, const String&, bool&) {})
                                          : TNotInListEventEh());
      Reopen("QTY = 10, N184 = 1.5, TS = '2020-01-01 10:30:15.1234', CITY_ID = 1, NAME = 'first'");
      const std::string before = Server(row), before2 = Server(row, 2);
      ds_->Next();  // Ctrl+' copies from the record above
      TDBGridInplaceEdit* e = EditCell(c.field);
      ASSERT_TRUE(e->ReadOnly());
      const String shown = e->Text();
      c.act(e);
      EXPECT_FALSE(e->ListVisible());
      EXPECT_EQ(e->Text(), shown);
      SendKey(e, Qt::Key_Up);
      EXPECT_EQ(ds_->State(), dsBrowse);
      EXPECT_EQ(Server(row), before);
      EXPECT_EQ(Server(row, 2), before2);
    }
  }
  // The check-box cell: neither a click, a double click nor Space change it.
  for (int gesture = 0; gesture < 3; ++gesture) {
    SCOPED_TRACE(gesture);
    Reopen("NAME = 'first'");
    grid_->SetSelectedField(ds_->FieldByName("NAME"));
    grid_->SetFocus();
    const TRect r = grid_->CellRect(grid_->Col(), grid_->Row());
    const TPoint mid{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    if (gesture == 0) {
      name->SetDblClickNextVal(false);
      SendClick(grid_, mid);
      name->SetDblClickNextVal(true);
    } else if (gesture == 1) {
      SendDoubleClick(grid_, mid);
    } else {
      TypeChars(grid_, " ");
    }
    if (ds_->State() != dsBrowse) ds_->Post();
    EXPECT_EQ(Server("NAME"), "first");
  }
  // Writable again, the same cell takes the gestures.
  cells_read_only_ = false;
  Reopen("NAME = 'first'");
  grid_->SetSelectedField(ds_->FieldByName("NAME"));
  grid_->SetFocus();
  TypeChars(grid_, " ");
  ds_->Post();
  EXPECT_EQ(Server("NAME"), "second");
  Reopen("QTY = 10");
  ClickMainButton(EditCell("QTY"), true);
  ds_->Post();
  EXPECT_EQ(Server("QTY"), "11");
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? String() : errors[0]);
}

// Cells the program makes read-only stay as they are when a selection
// over them is cleared (Ctrl+Delete) or pasted into (Ctrl+V); writable
// cells of the same rectangle take the change.
TEST_F(EditorGesturesTest, ReadOnlyCellsStayThroughClearAndPaste) {
  grid_->SetOptions(grid_->Options() - TDBGridOptions{dgAlwaysShowEditor, dgConfirmDelete} +
                    TDBGridOptions{dgMultiSelect});
  grid_->SetEditActions(grid_->EditActions() + TDBGridEhEditActions{geaDeleteEh, geaPasteEh});
  // QTY is read-only in the first record only.
  Column("QTY")->SetOnGetCellParams(
      [this](TObject*, bool, TColCellParamsEh* p) { p->ReadOnly = ds_->FieldByName("ID")->AsInteger() == 1; });
  const int qty = Column("QTY")->Index(), n184 = Column("N184")->Index();
  auto select = [&] {
    grid_->SetFocus();
    ds_->First();
    const TBookmark first = ds_->GetBookmark();
    ds_->Last();
    grid_->Selection()->Rect()->Select(qty, first, false);
    grid_->Selection()->Rect()->Select(n184, ds_->GetBookmark(), true);
    ds_->First();
  };
  const std::string rows =
      "list(coalesce(cast(QTY as varchar(12)), '-') || ':' || coalesce(cast(N184 as varchar(24)), '-'), ' ')";
  auto server = [&] { return file_->QueryValue("select " + rows + " from (select QTY, N184 from GEST_T order by ID)"); };
  Reopen("QTY = 10, N184 = 1.5");
  select();
  SendKey(grid_, Qt::Key_Delete, Qt::ControlModifier);
  if (ds_->State() != dsBrowse) ds_->Post();
  EXPECT_EQ(server(), "10:- -:-") << "the read-only QTY stays, N184 and the second QTY are cleared";
  Reopen("QTY = 10, N184 = 1.5");
  select();
  Clipboard()->SetAsText("7\t7.5\r\n8\t8.5\r\n");
  SendKey(grid_, Qt::Key_V, Qt::ControlModifier);
  if (ds_->State() != dsBrowse) ds_->Post();
  EXPECT_EQ(server(), "10:7.5000 8:8.5000");
}

// Tab past the last cell after Ctrl+End wraps to a new record as Down
// appends it; past the first or the last cell of the records, with nothing
// to wrap to, Tab and Shift+Tab take the focus on to the next or previous
// control, writing what the cell shows.
TEST_F(EditorGesturesTest, TabAtTheEndsOfTheRecords) {
  auto focus = [&]() -> TWinControl* { return dynamic_cast<TWinControl*>(FindControl(GetFocus())); };
  auto in_grid = [&] { return focus() == grid_ || focus() == grid_->InplaceEditor(); };
  auto keys_now = [&]() -> TWinControl* {
    return grid_->DBInplaceEditor() != nullptr && grid_->DBInplaceEditor()->Visible()
               ? static_cast<TWinControl*>(grid_->DBInplaceEditor())
               : grid_;
  };
  SendKey(keys_now(), Qt::Key_End, Qt::ControlModifier);
  SendKey(keys_now(), Qt::Key_End);
  ASSERT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
  ASSERT_EQ(grid_->SelectedIndex(), grid_->Columns()->Count() - 1);
  SendKey(keys_now(), Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(ds_->State(), dsInsert);
  EXPECT_EQ(grid_->SelectedIndex(), 0);
  EXPECT_TRUE(in_grid());
  TypeChars(keys_now(), "3");
  SendKey(keys_now(), Qt::Key_Down);
  EXPECT_EQ(Server("ID", 3), "3");

  // Without appending, Tab in the last cell leaves the grid, posting the
  // value chosen there.
  grid_->SetAllowedOperations(grid_->AllowedOperations() - TDBGridEhAllowedOperations{alopAppendEh});
  Reopen("NAME = 'first'");
  grid_->SetFocus();
  SendKey(keys_now(), Qt::Key_End, Qt::ControlModifier);
  SendKey(keys_now(), Qt::Key_End);
  ASSERT_EQ(grid_->SelectedField(), ds_->FieldByName("CITY"));
  TypeChars(keys_now(), "бе");
  SendKey(keys_now(), Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(focus(), before_);
  EXPECT_EQ(ds_->State(), dsBrowse);
  EXPECT_EQ(Server("CITY_ID", 2), "3");

  // Shift+Tab in the first cell of the first record goes to the control
  // before the grid.
  grid_->SetFocus();
  SendKey(keys_now(), Qt::Key_Home, Qt::ControlModifier);
  SendKey(keys_now(), Qt::Key_Home);
  ASSERT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
  ASSERT_EQ(grid_->SelectedIndex(), 0);
  SendKey(keys_now(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focus(), before_);
  // From the second record it wraps to the last cell of the first.
  grid_->SetFocus();
  ds_->Next();
  SendKey(keys_now(), Qt::Key_Home);
  SendKey(keys_now(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(in_grid());
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(grid_->SelectedIndex(), grid_->Columns()->Count() - 1);
}

// With the column's most-recently-used list adding on its own, a text
// typed into the cell joins it whichever way it is written.
TEST_F(EditorGesturesTest, EveryWriteOfTheCellTextJoinsTheMruList) {
  TColumnEh* name = Column("NAME");
  name->MRUList()->SetActive(true);
  ASSERT_TRUE(name->MRUList()->AutoAdd());
  const TLeave ways[] = {
      kTab,
      kShiftTab,
      {"Down", [](TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Down); }},
      {"Post", [this](TDBGridInplaceEdit*) { ds_->Post(); }},
      {"click on another row",
       [this](TDBGridInplaceEdit*) {
         const TRect r = grid_->CellRect(grid_->DataToRawColumn(0), grid_->Row() + 1);
         SendClick(grid_, TPoint{r.Left + 3, r.Top + 3});
       }},
  };
  int n = 0;
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    Reopen("NAME = 'first'");
    TDBGridInplaceEdit* e = EditCell("NAME");
    const String text = "Ёжик " + std::to_string(++n);
    e->SelectAll();
    TypeChars(e, text);
    w.leave(e);
    if (ds_->State() != dsBrowse) ds_->Post();
    EXPECT_EQ(Server("NAME"), text);
    ASSERT_GT(name->MRUList()->Items()->Count(), 0);
    EXPECT_EQ(name->MRUList()->Items()->Strings(name->MRUList()->Items()->Count() - 1), text);
  }
  EXPECT_EQ(name->MRUList()->Items()->Count(), n);
}

// Ctrl+F in the cell editor opens the find dialog with the editor's
// selected text.
TEST_F(EditorGesturesTest, CtrlFInTheEditorOpensTheFindDialogWithTheSelection) {
  InitializeUnits({&unit_DBGridEhFindDlgs});
  ASSERT_TRUE(grid_->OptionsEh().Contains(dghDialogFind));
  TDBGridInplaceEdit* e = EditCell("NAME");
  ASSERT_EQ(e->Text(), "first");
  e->SetSelStart(1);
  e->SetSelLength(3);
  String asked;
  bool modal = false;
  HWND answer = AllocateHWnd([&](TMessage& m) {
    if (m.Msg != WM_USER) return;
    TDBGridEhFindDlg* d = DBGridEhFindDlg();
    if (d == nullptr || !d->Visible()) return;
    asked = d->cbText->Text();
    modal = d->IsModal();
    d->SetModalResult(mrCancel);
  });
  PostMessage(answer, WM_USER, 0, 0);
  SendKey(e, Qt::Key_F, Qt::ControlModifier);
  DeallocateHWnd(answer);
  EXPECT_TRUE(modal);
  EXPECT_EQ(asked, "irs");
  EXPECT_EQ(ds_->State(), dsBrowse);
}

// A cell text its field refuses, when the focus moves on to another
// control: the error shows once, the text stays pending in the cell, and
// back in the grid the editor has the keys and the text again.
TEST_F(EditorGesturesTest, RefusedTextOutlivesAFocusChange) {
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  for (bool always : {true, false}) {
    SCOPED_TRACE(always ? "editor always shown" : "editor on demand");
    TDBGridOptions o = grid_->Options();
    if (always) o.Include(dgAlwaysShowEditor);
    else o.Exclude(dgAlwaysShowEditor);
    grid_->SetOptions(o);
    Reopen("QTY = 10");
    errors.clear();
    grid_->SetFocus();
    TDBGridInplaceEdit* e = EditCell("QTY");
    TypeChars(e, "5");  // the record goes into edit
    e->SelectAll();
    Clipboard()->SetAsText("7b");  // keys would type no letters here
    e->Perform(WM_PASTE, 0, 0);
    ASSERT_EQ(e->Text(), "7b");
    before_->SetFocus();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(ds_->State(), dsEdit);
    SendKey(before_, Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(e->Focused());
    EXPECT_EQ(e->Text(), "7b");
    EXPECT_EQ(grid_->SelectedField(), ds_->FieldByName("QTY"));
    e->SetSelStart(static_cast<int>(e->Text().size()));
    SendKey(e, Qt::Key_Backspace, Qt::NoModifier, "\b");
    TypeChars(e, "8");
    EXPECT_EQ(e->Text(), "78");
    SendKey(e, Qt::Key_Down);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Server("QTY"), "78");
  }
}

// A text typed over a lookup cell (an up-down button lets any text be
// typed) that names no row of its list: every way out of the cell reports
// the refusal, the text stays pending and the record keeps its key; a
// listed text then goes in.
TEST_F(EditorGesturesTest, TextNotInTheListIsRefusedAndKept) {
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  Column("CITY")->SetButtonStyle(cbsUpDown);
  const struct {
    const char* name;
    TGesture leave;
  } ways[] = {
      {"Down", [](TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Down); }},
      {"Tab", [](TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Tab, Qt::NoModifier, "\t"); }},
      {"a click on the next record",
       [this](TDBGridInplaceEdit*) {
         const TRect r = grid_->CellRect(1, 2);
         const QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
         Press(grid_->Widget(), p);
         Release(grid_->Widget(), p);
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    Reopen("CITY_ID = 2");
    errors.clear();
    TDBGridInplaceEdit* e = EditCell("CITY");
    ASSERT_EQ(e->EditKind(), ekUpDown);
    e->SelectAll();
    TypeChars(e, "0");
    w.leave(e);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'0' is not in the list of field 'CITY'");
    e = grid_->DBInplaceEditor();
    EXPECT_EQ(e->Text(), "0");
    EXPECT_EQ(grid_->SelectedField(), ds_->FieldByName("CITY"));
    EXPECT_TRUE(grid_->DataLink()->IsModified());
    EXPECT_EQ(Server("CITY_ID"), "2");
    e->SelectAll();
    TypeChars(e, "Берлин");
    SendKey(e, Qt::Key_Down);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(ds_->State(), dsBrowse);
    EXPECT_EQ(Server("CITY_ID"), "3");
  }
}

// Text pasted over a lookup cell with Ctrl+V: a row's name, or its start,
// writes that row's key; an empty cell (a Null copied) writes Null; a name
// of no row asks whether to ignore the error, and Yes leaves the key as it
// was.
TEST_F(EditorGesturesTest, PastedLookupTextWritesAKeyNullOrAsks) {
  grid_->SetOptions(grid_->Options() - TDBGridOptions{dgAlwaysShowEditor});
  grid_->SetEditActions(grid_->EditActions() + TDBGridEhEditActions{geaPasteEh});
  const struct {
    const char* text;
    const char* server;
    const char* question;
  } cases[] = {
      {"берлин", "3", ""},
      {"Мо", "1", ""},
      {"", "<null>", ""},
      {"Париж", "2", "Error during insert value:\n'Париж' is not in the list of field 'CITY'\n\nIgnore error?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Reopen("CITY_ID = 2");
    grid_->SetFocus();
    grid_->SetSelectedField(ds_->FieldByName("CITY"));
    Clipboard()->SetAsText(String(c.text) + "\r\n");
    String question;
    {
      AnswerDialog yes(mrYes, &question);
      SendKey(grid_, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(question, c.question);
    EXPECT_EQ(ds_->State(), dsBrowse);
    EXPECT_EQ(Server("coalesce(cast(CITY_ID as varchar(10)), '<null>')"), c.server);
  }
}

// A pasted text its field refuses, when the program freezes the column or
// hides it: the refusal is reported; a frozen column still holds the
// cursor and the text stays pending there to be mended, a hidden one
// cannot and the text is dropped, the cursor on a visible column (also
// when no other column moves into the fixed area).
TEST_F(EditorGesturesTest, RefusedTextStaysWhereItsColumnCanStillHoldTheCursor) {
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  const struct {
    const char* how;
    bool freeze;
    int index;
  } cases[] = {{"frozen", true, 0}, {"hidden first", false, 0}, {"hidden in the middle", false, 1}};
  for (const auto& c : cases) {
    const bool freeze = c.freeze;
    SCOPED_TRACE(c.how);
    Column("QTY")->SetIndex(c.index);
    Reopen("QTY = 10, NAME = 'first'");
    errors.clear();
    TDBGridInplaceEdit* e = EditCell("QTY");
    TypeChars(e, "5");
    e->SelectAll();
    Clipboard()->SetAsText("Пёт");
    e->Perform(WM_PASTE, 0, 0);
    ASSERT_EQ(e->Text(), "Пёт");
    if (freeze) grid_->SetFrozenCols(1);
    else Column("QTY")->SetVisible(false);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("QTY"), String::npos);
    e = grid_->DBInplaceEditor();
    auto keys = [&]() -> TWinControl* { return e->Visible() ? static_cast<TWinControl*>(e) : grid_; };
    EXPECT_EQ(grid_->SelectedField() == ds_->FieldByName("QTY"), freeze);
    EXPECT_TRUE(grid_->SelectedColumn()->Visible());
    SendKey(keys(), Qt::Key_F2);
    ASSERT_TRUE(e->Visible());
    if (freeze) {
      EXPECT_EQ(e->Text(), "Пёт");
      e->SelectAll();
      TypeChars(e, "9");
      SendKey(e, Qt::Key_Tab, Qt::NoModifier, "\t");
      EXPECT_NE(grid_->SelectedField(), ds_->FieldByName("QTY"));
    } else {
      EXPECT_NE(e->Text(), "Пёт");
    }
    SendKey(keys(), Qt::Key_Down);
    EXPECT_EQ(errors.size(), 1u);
    if (ds_->State() != dsBrowse) ds_->Cancel();
    EXPECT_EQ(Server("QTY"), freeze ? "9" : "10");
    EXPECT_EQ(Server("NAME"), "first");
    grid_->SetFrozenCols(0);
    Column("QTY")->SetVisible(true);
  }
}

// Text typed into a new record that Ctrl+Delete then drops ("Delete
// record?" answered OK): the cell editor shows the record now current, and
// what is typed next is all that reaches it.
TEST_F(EditorGesturesTest, TypedTextOfADeletedNewRecordLeavesTheEditor) {
  TDBGridInplaceEdit* e = EditCell("QTY");
  SendKey(e, Qt::Key_Insert);
  ASSERT_EQ(ds_->State(), dsInsert);
  e = grid_->DBInplaceEditor();
  TypeChars(e, "615");
  ASSERT_EQ(e->Text(), "615");
  String question;
  {
    AnswerDialog ok(mrOk, &question);
    SendKey(e, Qt::Key_Delete, Qt::ControlModifier);
  }
  EXPECT_EQ(question, "Delete record?");
  ASSERT_EQ(ds_->State(), dsBrowse);
  ASSERT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
  e = grid_->DBInplaceEditor();
  EXPECT_EQ(e->Text(), "10");
  TypeChars(e, "7");
  SendKey(e, Qt::Key_Down);
  EXPECT_EQ(Server("QTY"), "7");
  EXPECT_EQ(file_->QueryValue("select count(*) from GEST_T"), "2");
}

// An edit of a row another attachment deleted, typed in a cell or pasted
// over the cells with Ctrl+V: leaving the record reports that the record is
// gone, and it stays in edit with the text given; Escape gives it up.
TEST_F(EditorGesturesTest, AnEditOfARowDeletedMeanwhileIsReportedAndKept) {
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  // The other attachment's delete is seen (a snapshot would meet a conflict).
  ds_->Close();
  db_->DefaultTransaction()->Commit();
  db_->DefaultTransaction()->TRParams()->SetText("write\nread_committed\nrec_version\nnowait");
  for (bool paste : {false, true}) {
    SCOPED_TRACE(paste ? "pasted" : "typed");
    TDBGridOptions o = grid_->Options();
    if (paste) o.Exclude(dgAlwaysShowEditor);
    grid_->SetOptions(o);
    grid_->SetEditActions(grid_->EditActions() + TDBGridEhEditActions{geaPasteEh});
    Reopen("NAME = 'first'");
    errors.clear();
    grid_->SetFocus();
    grid_->SetSelectedField(ds_->FieldByName("NAME"));
    file_->Exec("delete from GEST_T where ID = 1");
    if (paste) {
      Clipboard()->SetAsText("one\r\ntwo\r\n");
      SendKey(grid_, Qt::Key_V, Qt::ControlModifier);
    } else {
      TDBGridInplaceEdit* e = EditCell("NAME");
      e->SelectAll();
      TypeChars(e, "one");
      SendKey(e, Qt::Key_Down);
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error of record updating:Record does not exist");
    EXPECT_EQ(ds_->State(), dsEdit);
    EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "one");
    EXPECT_EQ(file_->QueryValue("select list(ID || NAME, ',') from (select * from GEST_T order by ID)"), "2second");
    TWinControl* keys = grid_->DBInplaceEditor() != nullptr && grid_->DBInplaceEditor()->Focused()
                            ? static_cast<TWinControl*>(grid_->DBInplaceEditor())
                            : grid_;
    SendKey(keys, Qt::Key_Escape);
    if (ds_->State() != dsBrowse) SendKey(grid_, Qt::Key_Escape);
    EXPECT_EQ(ds_->State(), dsBrowse);
    EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "first");
    file_->Exec("insert into GEST_T (ID) values (1)");
  }
}

// Ctrl+Delete of a record whose row another attachment gave another key,
// "Delete record?" answered OK: the delete removes nothing, is reported,
// and the record stays current; once the row is back it goes.
TEST_F(EditorGesturesTest, ADeleteOfARowGivenAnotherKeyMeanwhileIsReportedAndKept) {
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  ds_->DeleteSQL()->SetText("delete from GEST_T where ID = ?OLD_ID");
  // The other attachment's change is seen (a snapshot would meet a conflict).
  ds_->Close();
  db_->DefaultTransaction()->Commit();
  db_->DefaultTransaction()->TRParams()->SetText("write\nread_committed\nrec_version\nnowait");
  Reopen("NAME = 'first'");
  const auto rows = [&] {
    return file_->QueryValue("select list(ID || NAME, ',') from (select * from GEST_T order by ID)");
  };
  const auto remove = [&] {
    AnswerDialog ok(mrOk);
    SendKey(grid_->DBInplaceEditor(), Qt::Key_Delete, Qt::ControlModifier);
  };
  grid_->SetFocus();
  grid_->SetSelectedField(ds_->FieldByName("NAME"));
  file_->Exec("update GEST_T set ID = 11 where ID = 1");
  remove();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Error of record updating:Record does not exist");
  EXPECT_EQ(ds_->State(), dsBrowse);
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "first");
  EXPECT_EQ(grid_->DBInplaceEditor()->Text(), "first") << "the editor shows the record kept";
  EXPECT_EQ(rows(), "2second,11first");

  file_->Exec("update GEST_T set ID = 1 where ID = 11");
  remove();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(rows(), "2second");
  file_->Exec("insert into GEST_T (ID) values (1)");
}

}  // namespace
