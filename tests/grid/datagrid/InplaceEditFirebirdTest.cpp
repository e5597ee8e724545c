// The grid's in-place editor on a Firebird table: typed values reach the
// server when the record is posted (read back through another attachment),
// Escape, refused values, Cyrillic limits, memo text, the calendar and the
// pick list, and type-ahead over a lookup dataset that is left alone.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEh.h"
#include "platform/gui/Clipbrd.h"
#include "platform/rtl/Locale.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFirebirdFixture.h"
#include "tests/grid/datagrid/GridFixture.h"
#include "tests/support/QtInput.h"
#include "tests/support/fb/FIBSuiteFixture.h"

namespace {

class InplaceEditFirebirdTest : public fbtest::TFIBSuiteTest<InplaceEditFirebirdTest> {
 public:
  static std::vector<std::string> Tables() {
    return {
        "create table EDIT_T (ID integer not null primary key, NAME varchar(20), QTY integer, BORN date, "
        "NOTE blob sub_type text, KIND varchar(5), REF integer)",
        "insert into EDIT_T values (1, 'first', 10, '2020-01-15', 'line', 'a', 1)",
        "insert into EDIT_T values (2, 'second', 20, '2021-02-20', null, 'b', 2)",
        "create table LOOK_T (LID integer not null primary key, LNAME varchar(20))",
        "insert into LOOK_T values (1, 'Москва')",
        "insert into LOOK_T values (2, 'Минск')",
        "insert into LOOK_T values (3, 'Берлин')",
        "create table TYPES_T (ID integer not null primary key, SI smallint, II integer, BI bigint, "
        "N184 numeric(18,4), N92 numeric(9,2), DP double precision, FL float, DT date, TM time, TS timestamp, "
        "C1 char(1), C5 char(5), C10 char(10), VC varchar(30), BO boolean, BL blob sub_type text)",
        "insert into TYPES_T (ID) values (1)",
        "create table WAY_CITY (CID integer not null primary key, CNAME varchar(20))",
        "insert into WAY_CITY values (1, 'Москва')",
        "insert into WAY_CITY values (2, 'Минск')",
        "insert into WAY_CITY values (5, 'Москва')",
        "create table WAY_T (ID integer not null primary key, CITY_ID integer, N184 numeric(18,4), TS timestamp)",
        "insert into WAY_T values (1, 1, 0, '2020-01-01 10:30:15')",
        "insert into WAY_T values (2, 2, 0, '2021-06-30 23:59:59')",
        "create table LEAVE_T (ID integer not null primary key, NAME varchar(20), D date, S smallint, "
        "NOTE varchar(20))",
        "insert into LEAVE_T values (1, 'name', '2020-01-15', 7, 'note')",
        "insert into LEAVE_T values (2, 'other', '2021-02-20', 8, 'more')",
    };
  }

 protected:
  void SetUp() override {
    InitializeUnits({&unit_Forms, &unit_StdCtrls, &unit_ExtCtrls, &unit_ImgList, &unit_ComCtrls});
    Application->Initialize();
    InitializeUnits({&unit_pFIBDataSet, &unit_DBGridEh});
    file_->Exec({"update EDIT_T set NAME = 'first', QTY = 10, BORN = '2020-01-15', NOTE = 'line', KIND = 'a', "
                 "REF = 1 where ID = 1",
                 "update EDIT_T set NAME = 'second', QTY = 20, BORN = '2021-02-20', NOTE = null, KIND = 'b', "
                 "REF = 2 where ID = 2"});
    form_ = TForm::CreateNew(nullptr);
    form_->SetBounds(50, 50, 600, 300);
    db_ = fbtest::ConnectFIBDatabase(form_, file_->Path());
    ds_ = NewDataSet("select ID, NAME, QTY, BORN, NOTE, KIND, REF from EDIT_T order by ID");
    ds_->UpdateSQL()->SetText(
        "update EDIT_T set NAME = ?NAME, QTY = ?QTY, BORN = ?BORN, NOTE = ?NOTE, KIND = ?KIND, REF = ?REF "
        "where ID = ?OLD_ID");
    src_ = new TDataSource(form_);
    src_->SetDataSet(ds_);
  }
  void TearDown() override {
    if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();
    delete form_;
  }
  TpFIBDataSet* NewDataSet(const char* Sql) {
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText(Sql);
    ds->SetAutoCommit(true);
    return ds;
  }
  // A grid that always shows its editor, with the focus in the form.
  TCustomDBGridEh* NewGrid() {
    auto* g = new TCustomDBGridEh(form_);
    g->SetBounds(0, 0, 580, 200);
    g->SetParent(form_);
    g->SetOptions(g->Options() + TDBGridOptions{dgAlwaysShowEditor});
    g->SetDataSource(src_);
    g->HandleNeeded();
    return g;
  }
  TDBGridInplaceEdit* EditCell(TCustomDBGridEh* g, const char* FieldName) {
    g->SetSelectedField(ds_->FieldByName(FieldName));
    g->ShowEditor();
    TDBGridInplaceEdit* e = g->DBInplaceEditor();
    EXPECT_NE(e, nullptr);
    return e;
  }
  std::string Server(const std::string& Column, int Id) const {
    return file_->QueryValue("select " + Column + " from EDIT_T where ID = " + std::to_string(Id));
  }

  TForm* form_ = nullptr;
  TFIBDatabase* db_ = nullptr;
  TpFIBDataSet* ds_ = nullptr;
  TDataSource* src_ = nullptr;
};

TEST_F(InplaceEditFirebirdTest, TypedTextReachesServerOnPostAndEscapeRestores) {
  ds_->Open();
  TCustomDBGridEh* g = NewGrid();
  TDBGridInplaceEdit* e = EditCell(g, "NAME");
  EXPECT_EQ(e->Text(), "first");
  e->SelectAll();
  TypeChars(e, "новое");
  EXPECT_EQ(g->EditText(), "новое");
  EXPECT_EQ(ds_->State(), dsEdit);
  EXPECT_EQ(Server("NAME", 1), "first") << "nothing is written while typing";
  // Tab to the next column hands the typed text to the field.
  SendKey(e, Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
  EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "новое");
  e->SelectAll();
  TypeChars(e, "42");
  // Moving to the next record posts both.
  ds_->Next();
  EXPECT_EQ(Server("NAME", 1), "новое");
  EXPECT_EQ(Server("QTY", 1), "42");
  // Escape puts the cell's text back; the record posts unchanged.
  e->SelectAll();
  TypeChars(e, "99");
  EXPECT_EQ(e->Text(), "99");
  SendKey(e, Qt::Key_Escape);
  EXPECT_EQ(e->Text(), "20");
  ds_->Prior();
  EXPECT_EQ(Server("QTY", 2), "20");
}

TEST_F(InplaceEditFirebirdTest, RefusedValueRaisesTheFieldErrorAndKeepsTheEdit) {
  ds_->Open();
  TCustomDBGridEh* g = NewGrid();
  TDBGridInplaceEdit* e = EditCell(g, "QTY");
  e->SelectAll();
  TypeChars(e, "1x");
  EXPECT_EQ(e->Text(), "1") << "a letter is no integer character";
  // Pasted text is not filtered: the field refuses it when it is written.
  Clipboard()->SetAsText("7b");
  e->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(e->Text(), "17b");
  EXPECT_THROW(ds_->Post(), Exception);
  EXPECT_EQ(ds_->State(), dsEdit);
  EXPECT_EQ(e->Text(), "17b");
  EXPECT_EQ(Server("QTY", 1), "10");
  e->SelectAll();
  TypeChars(e, "5");
  ds_->Post();
  EXPECT_EQ(Server("QTY", 1), "5");
}

TEST_F(InplaceEditFirebirdTest, TwentyCyrillicLettersFitVarchar20AndMemoEditsCrLf) {
  ds_->Open();
  TCustomDBGridEh* g = NewGrid();
  TDBGridInplaceEdit* e = EditCell(g, "NAME");
  EXPECT_EQ(g->GetEditLimit(), 20);
  EXPECT_EQ(e->MaxLength(), 20);
  e->SelectAll();
  const String twenty = "абвгдеёжзийклмнопрст";
  TypeChars(e, twenty + "уф");
  EXPECT_EQ(e->Text(), twenty);
  ds_->Post();
  EXPECT_EQ(Server("NAME", 1), twenty);

  // A memo cell edits CR LF text, and the lines reach the server.
  g->SetDrawMemoText(true);
  g->SetRowLines(3);
  g->Columns()->Items(4)->SetWordWrap(true);
  e = EditCell(g, "NOTE");
  EXPECT_TRUE(e->WordWrap());
  EXPECT_TRUE(e->MultiLine());
  EXPECT_EQ(e->Text(), "line");
  e->SetSelStart(static_cast<int>(e->Text().size()));
  TypeChars(e, "\nnext");  // Ctrl+Enter's line feed types a line break
  EXPECT_EQ(g->EditText(), "line\r\nnext");
  ds_->Post();
  EXPECT_EQ(Server("NOTE", 1), "line\r\nnext");
  EXPECT_EQ(g->GetEditText(g->Col(), g->Row()), "line\r\nnext");
}

// "😀x10" typed into a VARCHAR and a BLOB text cell, as Qt keys carrying the
// characters or as WM_CHAR units, reaches the server whole, once.
TEST_F(InplaceEditFirebirdTest, ACharacterBeyondTheBmpReachesTheServerWhole) {
  ds_->Open();
  TCustomDBGridEh* g = NewGrid();
  g->SetDrawMemoText(true);  // the text blob edits as text
  const String typed = "😀x10";
  struct Way {
    const char* name;
    std::function<void(TDBGridInplaceEdit*)> type;
  };
  const Way ways[] = {
      {"Qt keys", [&](TDBGridInplaceEdit* e) { TypeKeys(e, typed); }},
      {"WM_CHAR units", [&](TDBGridInplaceEdit* e) { TypeChars(e, typed); }},
  };
  // One record for each way.
  for (int id : {1, 2}) {
    const Way& w = ways[id - 1];
    ASSERT_TRUE(ds_->Locate("ID", Variant(id), {}));
    for (const char* column : {"NAME", "NOTE"}) {
      SCOPED_TRACE(std::string(w.name) + " " + column);
      TDBGridInplaceEdit* e = EditCell(g, column);
      ASSERT_NE(e, nullptr);
      e->SelectAll();
      w.type(e);
      EXPECT_EQ(e->Text(), typed);
      ds_->Post();
      EXPECT_EQ(Server(column, id), typed);
      EXPECT_EQ(Server(std::string("char_length(") + column + ")", id), "4");
    }
  }
}

TEST_F(InplaceEditFirebirdTest, CalendarWritesTheFieldAtOnceAndCancelRestores) {
  ds_->Open();
  TCustomDBGridEh* g = NewGrid();
  TDBGridInplaceEdit* e = EditCell(g, "BORN");
  ASSERT_EQ(e->EditKind(), ekCalendar);
  e->DropDown();
  ASSERT_TRUE(e->ListVisible());
  EXPECT_EQ(e->Calendar()->Date(), EncodeDate(2020, 1, 15));
  e->Calendar()->SetDate(EncodeDate(2024, 3, 9));
  e->CloseUp(true);
  EXPECT_FALSE(e->ListVisible());
  EXPECT_EQ(ds_->FieldByName("BORN")->AsDateTime(), EncodeDate(2024, 3, 9)) << "written at once";
  ds_->Cancel();
  EXPECT_EQ(ds_->FieldByName("BORN")->AsDateTime(), EncodeDate(2020, 1, 15));
  // Accepted and posted, the date is on the server.
  e->DropDown();
  e->Calendar()->SetDate(EncodeDate(2019, 12, 31));
  e->CloseUp(true);
  ds_->Post();
  EXPECT_EQ(Server("BORN", 1), "2019-12-31");
  // A text that is no date opens the calendar on the field's date.
  e->SetText("nonsense");
  e->DropDown();
  EXPECT_EQ(e->Calendar()->Date(), EncodeDate(2019, 12, 31));
  e->CloseUp(false);
  ds_->Cancel();
}

TEST_F(InplaceEditFirebirdTest, PickListChoiceIsWritten) {
  ds_->Open();
  TCustomDBGridEh* g = NewGrid();
  TColumnEh* kind = g->Columns()->Items(5);
  kind->PickList()->SetText("a\nb\nc");
  TDBGridInplaceEdit* e = EditCell(g, "KIND");
  ASSERT_EQ(e->EditKind(), ekPickList);
  SendKey(e, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(e->ListVisible());
  SendKey(e, Qt::Key_Down);
  SendKey(e, Qt::Key_Down);
  SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(e->Text(), "c");
  ds_->Next();
  EXPECT_EQ(Server("KIND", 1), "c");
}

TEST_F(InplaceEditFirebirdTest, LookupTypeAheadLeavesTheLookupDataSetAlone) {
  TpFIBDataSet* look = NewDataSet("select LID, LNAME from LOOK_T order by LID");
  look->UpdateSQL()->SetText("update LOOK_T set LNAME = ?LNAME where LID = ?OLD_LID");
  look->Open();
  ds_->Prepare();
  for (int i = 0; i < ds_->FieldDefs()->Count(); ++i) ds_->FieldDefs()->Items(i)->CreateField(ds_);
  AddLookupField(ds_, "REF_NAME", 20, look, "REF", "LID", "LNAME");
  ds_->Open();
  TCustomDBGridEh* g = NewGrid();
  TColumnEh* c = g->Columns()->Items(g->Columns()->Count() - 1);
  ASSERT_EQ(c->FieldName(), "REF_NAME");
  c->DropDownSpecRow()->SetCellsText("(нет)");
  c->DropDownSpecRow()->SetVisible(true);
  // Someone edits the lookup dataset: the edit text leaves it pending.
  look->Last();
  look->Edit();
  look->FieldByName("LNAME")->SetAsString("правка");
  EXPECT_EQ(g->GetEditText(g->DataToRawColumn(c->Index()), g->Row()), "Москва");
  EXPECT_EQ(look->State(), dsEdit);
  EXPECT_EQ(look->FieldByName("LID")->AsInteger(), 3);
  look->Cancel();
  look->First();

  TDBGridInplaceEdit* e = EditCell(g, "REF_NAME");
  ASSERT_EQ(e->EditKind(), ekLookupList);
  e->SelectAll();
  TypeChars(e, "бе");
  EXPECT_EQ(e->Text(), "Берлин");
  EXPECT_EQ(e->SelText(), "рлин");
  EXPECT_EQ(look->FieldByName("LID")->AsInteger(), 1) << "the lookup's cursor stays";
  e->SelectAll();
  TypeChars(e, "ми");
  EXPECT_EQ(e->Text(), "Минск");
  ds_->Next();
  EXPECT_EQ(Server("REF", 1), "2");
}

// An editor holding typed text, its calendar or pick list dropped, when the
// dataset closes, the data source goes or the dataset goes: the grid and the
// editor let go of them, and the grid works on with a new dataset.
TEST_F(InplaceEditFirebirdTest, EditorWithTypedTextOutlivesItsDataSetAndSource) {
  enum Gone { kClosed, kSourceFreed, kDataSetFreed };
  for (Gone gone : {kClosed, kSourceFreed, kDataSetFreed}) {
    for (const char* field : {"NAME", "BORN", "KIND"}) {
      SCOPED_TRACE(std::string(field) + " " + std::to_string(gone));
      if (src_ == nullptr) {
        src_ = new TDataSource(form_);
        src_->SetDataSet(ds_);
      }
      if (ds_ == nullptr) {
        ds_ = NewDataSet("select ID, NAME, QTY, BORN, NOTE, KIND, REF from EDIT_T order by ID");
        src_->SetDataSet(ds_);
      }
      ds_->Open();
      TCustomDBGridEh* g = NewGrid();
      if (std::string(field) == "KIND") {
        g->Columns()->Items(5)->PickList()->SetText("a\nb\nc");
      }
      TDBGridInplaceEdit* e = EditCell(g, field);
      ASSERT_NE(e, nullptr);
      if (std::string(field) == "NAME") {
        e->SelectAll();
        TypeChars(e, "тест");
      } else {
        e->DropDown();
        EXPECT_TRUE(e->ListVisible());
      }
      switch (gone) {
        case kClosed: ds_->Close(); break;
        case kSourceFreed: delete src_; src_ = nullptr; break;
        case kDataSetFreed: delete ds_; ds_ = nullptr; break;
      }
      Application->ProcessMessages();
      g->Repaint();
      if (g->DBInplaceEditor() != nullptr && g->DBInplaceEditor()->Visible()) {
        SendKey(g->DBInplaceEditor(), Qt::Key_Escape);
        TypeChars(g->DBInplaceEditor(), "x");
        SendKey(g->DBInplaceEditor(), Qt::Key_Tab, Qt::NoModifier, "\t");
      }
      SendKey(g, Qt::Key_Down);
      EXPECT_EQ(Server("NAME", 1), "first") << "the typed text reaches no record";
      delete g;
    }
  }
}

// Each column type edited through the cell editor: the typed text reaches the
// server unchanged in value (read on another attachment), the cell shows it
// again after a reopen, and an emptied number cell writes NULL.
TEST_F(InplaceEditFirebirdTest, EveryColumnTypeTypedInTheCellReachesTheServer) {
  const char d = FormatSettings.DecimalSeparator;
  auto dec = [d](std::string t) {
    for (char& c : t)
      if (c == '.') c = d;
    return t;
  };
  const String date = DateToStr(EncodeDate(2031, 7, 4));
  const String stamp = DateToStr(EncodeDate(1999, 12, 31)) + " 23:59:58";
  struct Case {
    const char* column;
    String typed;
    const char* check;  // a server condition on the column
    String shown;       // the cell's text after a reopen ("" = as typed)
  } cases[] = {
      {"SI", "-32768", "SI = -32768", ""},
      {"II", "2147483647", "II = 2147483647", ""},
      {"BI", "-9223372036854775807", "BI = -9223372036854775807", ""},
      {"N184", dec("12345678901234.5678"), "N184 = 12345678901234.5678", ""},
      {"N184", dec("-0.0001"), "N184 = -0.0001", ""},
      {"N92", dec("-1234567.89"), "N92 = -1234567.89", ""},
      {"DP", dec("0.1"), "DP = 0.1", ""},
      {"FL", dec("2.5"), "FL = 2.5", ""},
      // Dates and times shown with the dataset's default formats.
      {"DT", date, "DT = date '2031-07-04'", "04.07.2031"},
      {"TM", TimeToStr(EncodeTime(13, 45, 10, 0)), "TM = time '13:45:10'", "01:45 PM"},
      {"TS", stamp, "TS = timestamp '1999-12-31 23:59:58'", "31.12.1999 11:59 PM"},
      {"C1", "Ж", "C1 = 'Ж'", ""},
      {"C5", "абвгд", "C5 = 'абвгд'", ""},
      {"C10", "ёж ", "C10 = 'ёж'", "ёж"},
      {"C10", "Щукино-123", "C10 = 'Щукино-123'", ""},
      {"VC", "O'Brien «Ёлка»", "VC = 'O''Brien «Ёлка»'", ""},
      {"BL", "строка", "BL = 'строка'", ""},
      {"II", "", "II is null", ""},
      {"VC", "", "coalesce(VC, '') = ''", ""},  // a Unicode text field stores the empty text
      {"N184", "", "N184 is null", ""},
  };
  ds_ = NewDataSet("select ID, SI, II, BI, N184, N92, DP, FL, DT, TM, TS, C1, C5, C10, VC, BO, BL from TYPES_T");
  ds_->UpdateSQL()->SetText(
      "update TYPES_T set SI = ?SI, II = ?II, BI = ?BI, N184 = ?N184, N92 = ?N92, DP = ?DP, FL = ?FL, DT = ?DT, "
      "TM = ?TM, TS = ?TS, C1 = ?C1, C5 = ?C5, C10 = ?C10, VC = ?VC, BO = ?BO, BL = ?BL where ID = ?OLD_ID");
  src_->SetDataSet(ds_);
  ds_->Open();
  TCustomDBGridEh* g = NewGrid();
  g->SetDrawMemoText(true);  // the text blob edits as text
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " <" + c.typed + ">");
    TDBGridInplaceEdit* e = EditCell(g, c.column);
    ASSERT_NE(e, nullptr);
    e->SelectAll();
    if (c.typed.empty()) {
      SendKey(e, Qt::Key_Delete);
    } else {
      TypeChars(e, c.typed);
    }
    EXPECT_EQ(e->Text(), c.typed);
    ds_->Post();
    EXPECT_EQ(file_->QueryValue(std::string("select iif(") + c.check + ", 'ok', coalesce(cast(" + c.column +
                                " as varchar(60)), '<null>')) from TYPES_T where ID = 1"),
              "ok");
    ds_->Close();
    ds_->Open();
    g->SetSelectedField(ds_->FieldByName(c.column));
    EXPECT_EQ(g->GetEditText(g->Col(), g->Row()), c.shown.empty() ? c.typed : c.shown);
  }
}

// A change of the record made elsewhere shows in the cell being edited
// unless the user typed there; a typed text is written all the same, and
// memo text keeps its line breaks.
TEST_F(InplaceEditFirebirdTest, RecordChangedElsewhereRefreshesAnUntouchedCell) {
  ds_->Open();
  TCustomDBGridEh* g = NewGrid();
  g->SetDrawMemoText(true);
  TDBGridInplaceEdit* e = EditCell(g, "NAME");
  ds_->Edit();
  ds_->FieldByName("NAME")->SetAsString("извне");
  EXPECT_EQ(e->Text(), "извне");
  EXPECT_EQ(g->EditText(), "извне");
  SendKey(e, Qt::Key_Down);
  EXPECT_EQ(Server("NAME", 1), "извне");

  ds_->Prior();
  e->SelectAll();
  TypeChars(e, "моё");
  ds_->FieldByName("QTY")->SetAsInteger(77);
  EXPECT_EQ(e->Text(), "моё") << "the user's text is not replaced";
  SendKey(e, Qt::Key_Down);
  EXPECT_EQ(Server("NAME", 1), "моё");
  EXPECT_EQ(Server("QTY", 1), "77");

  for (bool wrap : {false, true}) {
    SCOPED_TRACE(wrap);
    ds_->First();
    g->SetRowLines(wrap ? 3 : 1);
    g->Columns()->Items(4)->SetWordWrap(wrap);
    e = EditCell(g, "NOTE");
    const String note = wrap ? "один\r\nдва" : "три\r\nчетыре";
    ds_->Edit();
    ds_->FieldByName("NOTE")->SetAsString(note);
    EXPECT_EQ(g->EditText(), note);
    if (wrap) {
      EXPECT_EQ(e->Text(), note);
    }
    SendKey(e, Qt::Key_Tab, Qt::NoModifier, "\t");
    SendKey(g->DBInplaceEditor(), Qt::Key_Down);
    EXPECT_EQ(Server("NOTE", 1), note);
  }
}

// A value chosen in the cell (a list row or key-list item whose text another
// shares, the special row, the calculator opened and accepted unchanged or changed, a
// day picked in the calendar) and every way out of the cell: what reaches
// the server, read on another attachment, is what the cell showed.
TEST_F(InplaceEditFirebirdTest, EveryWayOutOfTheCellWritesWhatItShows) {
  TpFIBDataSet* city = NewDataSet("select CID, CNAME from WAY_CITY order by CID");
  city->Open();
  ds_ = NewDataSet("select ID, CITY_ID, N184, TS from WAY_T order by ID");
  ds_->UpdateSQL()->SetText("update WAY_T set CITY_ID = ?CITY_ID, N184 = ?N184, TS = ?TS where ID = ?OLD_ID");
  ds_->Prepare();
  for (int i = 0; i < ds_->FieldDefs()->Count(); ++i) ds_->FieldDefs()->Items(i)->CreateField(ds_);
  AddLookupField(ds_, "CITY", 20, city, "CITY_ID", "CID", "CNAME");
  src_->SetDataSet(ds_);
  ds_->Open();
  TCustomDBGridEh* g = NewGrid();
  g->Columns()->SetState(csCustomized);  // the columns stay over the reopenings
  g->Columns()->Items(2)->SetButtonStyle(cbsDropDown);
  // A key list whose first two items read alike.
  g->Columns()->Items(1)->PickList()->SetText("Москва\nМосква\nМинск");
  g->Columns()->Items(1)->KeyList()->SetText("1\n5\n2");
  TColumnEh* city_col = g->Columns()->Items(4);
  ASSERT_EQ(city_col->FieldName(), "CITY");
  city_col->DropDownSpecRow()->SetCellsText("(нет)");
  city_col->DropDownSpecRow()->SetVisible(true);
  form_->Show();
  form_->Widget()->activateWindow();
  for (int i = 0; i < 500 && QApplication::activeWindow() != form_->Widget(); ++i) Application->ProcessMessages();
  g->SetFocus();

  const String right_day = "02.01.2020 10:30 AM";  // as the dataset's default format shows it
  const String sep(1, FormatSettings.DecimalSeparator);
  struct Choice {
    const char* name;
    const char* field;
    const char* n184;                      // the value N184 starts with
    std::function<void(TDBGridInplaceEdit*)> act;
    String shown;                          // the cell's text afterwards
    const char* check;                     // a server condition
  } choices[] = {
      {"list row 5", "CITY", "0",
       [](TDBGridInplaceEdit* e) {
         SendKey(e, Qt::Key_Down, Qt::AltModifier);
         for (int i = 0; i < 2; ++i) SendKey(e, Qt::Key_Down);
         SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
       },
       "Москва", "CITY_ID = 5"},
      {"key list item 2", "CITY_ID", "0",
       [](TDBGridInplaceEdit* e) {
         SendKey(e, Qt::Key_Down, Qt::AltModifier);
         SendKey(e, Qt::Key_Down);
         SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
       },
       "Москва", "CITY_ID = 5"},
      {"special row", "CITY", "0", [](TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Delete, Qt::AltModifier); },
       "(нет)", "CITY_ID is null"},
      {"calculator unchanged at the top", "N184", "99999999999999.9999",
       [](TDBGridInplaceEdit* e) {
         SendKey(e, Qt::Key_Down, Qt::AltModifier);
         SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
       },
       "", "N184 = 99999999999999.9999"},
      {"calculator unchanged", "N184", "-12345678901234.5678",
       [](TDBGridInplaceEdit* e) {
         SendKey(e, Qt::Key_Down, Qt::AltModifier);
         SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
       },
       "", "N184 = -12345678901234.5678"},
      {"calculator changed", "N184", "0.0001",
       [](TDBGridInplaceEdit* e) {
         SendKey(e, Qt::Key_Down, Qt::AltModifier);
         TypeChars(e, "/8=");
         SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
       },
       "0" + sep + "0000", "N184 = 0"},  // at the column's scale
      {"calculator changed at the scale", "N184", "1234567890.1234",
       [](TDBGridInplaceEdit* e) {
         SendKey(e, Qt::Key_Down, Qt::AltModifier);
         TypeChars(e, "*2=");
         SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
       },
       "2469135780" + sep + "2468", "N184 = 2469135780.2468"},
      {"calendar, next day", "TS", "0",
       [](TDBGridInplaceEdit* e) {
         SendKey(e, Qt::Key_Down, Qt::AltModifier);
         SendKey(e, Qt::Key_Right);
         SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
       },
       right_day, "TS = timestamp '2020-01-02 10:30:15'"},
  };
  enum Way { kEnterPost, kDown, kTab, kShiftTab, kClick };
  const char* way_names[] = {"Enter, Post", "Down", "Tab", "Shift+Tab", "click on another row"};
  for (const Choice& c : choices) {
    for (Way way : {kEnterPost, kDown, kTab, kShiftTab, kClick}) {
      SCOPED_TRACE(std::string(c.name) + ", " + way_names[way]);
      ds_->Close();
      if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();
      file_->Exec({std::string("update WAY_T set CITY_ID = 1, N184 = ") + c.n184 +
                   ", TS = '2020-01-01 10:30:15' where ID = 1"});
      ds_->Open();
      g->SetSelectedField(ds_->FieldByName(c.field));
      g->ShowEditor();
      TDBGridInplaceEdit* e = g->DBInplaceEditor();
      ASSERT_NE(e, nullptr);
      ASSERT_TRUE(e->Focused());
      c.act(e);
      EXPECT_FALSE(e->ListVisible());
      if (!c.shown.empty()) {
        EXPECT_EQ(e->Text(), c.shown);
      }
      switch (way) {
        case kEnterPost:
          SendKey(e, Qt::Key_Return, Qt::NoModifier, "\r");
          ds_->Post();
          break;
        case kDown: SendKey(e, Qt::Key_Down); break;
        case kTab: SendKey(e, Qt::Key_Tab, Qt::NoModifier, "\t"); break;
        case kShiftTab: SendKey(e, Qt::Key_Backtab, Qt::ShiftModifier); break;
        case kClick: {
          const TRect r = g->CellRect(g->DataToRawColumn(1), g->Row() + 1);
          const QPoint p(r.Left + 3, r.Top + 3);
          Press(g->Widget(), p);
          Release(g->Widget(), p);
          EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
          break;
        }
      }
      if (ds_->State() == dsEdit) ds_->Post();
      EXPECT_EQ(file_->QueryValue(std::string("select iif(") + c.check +
                                  ", 'ok', coalesce(cast(CITY_ID as varchar(12)), 'null') || ' ' || "
                                  "coalesce(cast(N184 as varchar(24)), 'null') || ' ' || cast(TS as varchar(30))) "
                                  "from WAY_T where ID = 1"),
                "ok");
      EXPECT_EQ(city->FieldByName("CID")->AsInteger(), 1) << "the list's cursor stays";
    }
  }
}

// A cell text its field refuses keeps the cursor and the editor in its cell,
// whichever way the user leaves the cell: the error shows, what is typed next
// goes on into the same cell, and nothing the user did not type reaches the
// server (read on another attachment). The corrected text leaves the cell the
// same way and is posted.
TEST_F(InplaceEditFirebirdTest, RefusedCellTextKeepsTheCellWhicheverWayItIsLeft) {
  struct Way {
    const char* name;
    int caret;  // -1 at the text's start, 1 at its end, 0 as typed
    std::function<void(TCustomDBGridEh*, TDBGridInplaceEdit*)> leave;
  };
  const std::vector<Way> ways = {
      {"Tab", 0, [](TCustomDBGridEh*, TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Tab, Qt::NoModifier, "\t"); }},
      {"Shift+Tab", 0, [](TCustomDBGridEh*, TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Backtab, Qt::ShiftModifier); }},
      {"Left", -1, [](TCustomDBGridEh*, TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Left); }},
      {"Right", 1, [](TCustomDBGridEh*, TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Right); }},
      {"Home", -1, [](TCustomDBGridEh*, TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Home); }},
      {"End", 1, [](TCustomDBGridEh*, TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_End); }},
      {"Ctrl+Left", 0, [](TCustomDBGridEh*, TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Left, Qt::ControlModifier); }},
      {"Ctrl+Right", 0, [](TCustomDBGridEh*, TDBGridInplaceEdit* e) { SendKey(e, Qt::Key_Right, Qt::ControlModifier); }},
      {"click", 0,
       [](TCustomDBGridEh* g, TDBGridInplaceEdit*) {
         const TRect r = g->CellRect(g->ColCount() - 1, g->Row());  // NOTE, same row
         SendClick(g, TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
       }},
  };
  struct Bad {
    const char* column;
    String typed;
    String corrected;
    const char* check;  // the server's row after the corrected text is posted
  };
  const std::vector<Bad> bads = {
      {"D", "05.05.1995 A0", DateToStr(EncodeDate(2001, 7, 6)),
       "D = date '2001-07-06' and S = 7 and NAME = 'name' and NOTE = 'note'"},
      {"S", "1-2", "12", "S = 12 and D = date '2020-01-15' and NAME = 'name' and NOTE = 'note'"},
  };
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  ds_ = NewDataSet("select ID, NAME, D, S, NOTE from LEAVE_T order by ID");
  ds_->UpdateSQL()->SetText("update LEAVE_T set NAME = ?NAME, D = ?D, S = ?S, NOTE = ?NOTE where ID = ?OLD_ID");
  src_->SetDataSet(ds_);
  TCustomDBGridEh* g = NewGrid();
  ShowWithFocusIn(form_, g);  // the focus goes on to the always shown editor
  ASSERT_TRUE(g->Focused() || (g->InplaceEditor() != nullptr && g->InplaceEditor()->Focused()));
  for (const Bad& bad : bads) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(bad.column) + " by " + way.name);
      ds_->Close();
      if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();  // the open sees the reset
      file_->Exec({"update LEAVE_T set NAME = 'name', D = '2020-01-15', S = 7, NOTE = 'note' where ID = 1"});
      ds_->Open();
      TField* field = ds_->FieldByName(bad.column);
      EditCell(g, bad.column);
      auto type_and_leave = [&](const String& Text) {
        TDBGridInplaceEdit* e = g->DBInplaceEditor();
        e->SelectAll();
        TypeChars(e, Text);
        if (way.caret < 0) e->SetSelStart(0);
        if (way.caret > 0) e->SetSelStart(static_cast<int>(e->Text().size()));
        way.leave(g, e);
        return e;
      };
      errors.clear();
      TDBGridInplaceEdit* e = type_and_leave(bad.typed);
      EXPECT_EQ(errors.size(), 1u);
      EXPECT_EQ(g->SelectedField(), field) << "the cursor stays";
      EXPECT_TRUE(e->Visible());
      EXPECT_EQ(e->Text(), bad.typed);
      // What is typed next goes on into the same cell, and no other field.
      e->SetSelStart(static_cast<int>(e->Text().size()));
      TypeChars(e, "621");
      EXPECT_EQ(e->Text(), bad.typed + "621");
      EXPECT_EQ(g->EditText(), bad.typed + "621");
      EXPECT_EQ(ds_->FieldByName("S")->AsInteger(), 7);
      EXPECT_EQ(ds_->FieldByName("D")->AsDateTime(), EncodeDate(2020, 1, 15));
      EXPECT_EQ(ds_->FieldByName("NOTE")->AsString(), "note");
      // Corrected, the cell is left the same way; Down posts the record.
      errors.clear();
      e = type_and_leave(bad.corrected);
      EXPECT_TRUE(errors.empty()) << (errors.empty() ? String() : errors.front());
      EXPECT_NE(g->SelectedField(), field);
      SendKey(g->DBInplaceEditor(), Qt::Key_Down);
      EXPECT_EQ(ds_->State(), dsBrowse);
      EXPECT_EQ(file_->QueryValue(std::string("select iif(") + bad.check + ", 'ok', 'D=' || coalesce(D, '-') || " +
                                  "' S=' || coalesce(S, '-') || ' NOTE=' || coalesce(NOTE, '-')) from LEAVE_T " +
                                  "where ID = 1"),
                "ok");
    }
  }
}

// F2 to the control that has the keys: the cell editor when it shows, else the grid.
void PressF2(TCustomDBGridEh* G) {
  TWinControl* target = G->DBInplaceEditor()->Visible() ? static_cast<TWinControl*>(G->DBInplaceEditor()) : G;
  SendKey(target, Qt::Key_F2);
}

}  // namespace

// Typed text belongs to the column it was typed in: when the program moves
// or frees columns before the record is posted, the current cell follows
// its column and the text stays pending there; a text whose column is gone
// is dropped. No other field gets it (found by the grid fuzz target).
TEST_F(InplaceEditFirebirdTest, TypedTextStaysWithItsColumnWhenColumnsChange) {
  ds_->Open();
  auto* g = new TCustomDBGridEh(form_);
  g->SetBounds(0, 0, 580, 200);
  g->SetParent(form_);
  for (const char* f : {"ID", "NAME", "QTY"}) g->Columns()->Add()->SetFieldName(f);
  g->SetDataSource(src_);
  ASSERT_TRUE(ShowWithFocusIn(form_, g));
  SendKey(g, Qt::Key_End);  // the QTY cell
  ASSERT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
  TypeChars(g, "7");  // the first character opens the editor
  TDBGridInplaceEdit* e = g->DBInplaceEditor();
  ASSERT_NE(e, nullptr);
  TypeChars(e, "7");
  EXPECT_EQ(e->Text(), "77");
  // NAME moves behind QTY: the current cell is QTY's still, its text
  // pending.
  g->Columns()->Items(1)->SetIndex(2);
  EXPECT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
  PressF2(g);
  EXPECT_EQ(g->EditColumn(), g->SelectedColumn());
  EXPECT_EQ(g->DBInplaceEditor()->Text(), "77");
  SendKey(g->DBInplaceEditor(), Qt::Key_Down);
  EXPECT_EQ(Server("QTY", 1), "77");
  EXPECT_EQ(Server("NAME", 1), "first");

  // Text typed into NAME, then NAME is freed: nothing is written anywhere.
  SendKey(g, Qt::Key_End);
  ASSERT_EQ(g->SelectedField(), ds_->FieldByName("NAME"));
  TypeChars(g, "x");
  TypeChars(g->DBInplaceEditor(), "yz");
  EXPECT_EQ(g->DBInplaceEditor()->Text(), "xyz");
  delete g->Columns()->Items(2);
  EXPECT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
  PressF2(g);
  EXPECT_EQ(g->EditColumn(), g->SelectedColumn());
  EXPECT_EQ(g->DBInplaceEditor()->Text(), "20");
  SendKey(g->DBInplaceEditor(), Qt::Key_Up);
  EXPECT_EQ(Server("NAME", 2), "second");
  EXPECT_EQ(Server("QTY", 2), "20");
  EXPECT_EQ(Server("ID", 2), "2");

  // A pasted text QTY refuses, then the column before it is freed: the
  // layout leaves the text pending in QTY's cell and reports nothing (the
  // refusal used to leave the delete and end the program). Leaving the
  // cell reports it and keeps the cell; Escape drops the text.
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  ASSERT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
  const auto paste_letters = [&] {
    PressF2(g);
    TDBGridInplaceEdit* e = g->DBInplaceEditor();
    ASSERT_TRUE(e->Visible());
    TypeChars(e, "5");  // the record goes into edit
    e->SelectAll();
    Clipboard()->SetAsText("Пёт");  // keys would type no letters here
    e->Perform(WM_PASTE, 0, 0);
    ASSERT_EQ(e->Text(), "Пёт");
  };
  paste_letters();
  ASSERT_NO_THROW(delete g->Columns()->Items(0));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
  EXPECT_EQ(g->DBInplaceEditor()->Text(), "Пёт");
  SendKey(g->DBInplaceEditor(), Qt::Key_Down);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("QTY"), String::npos);
  EXPECT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
  SendKey(g->DBInplaceEditor(), Qt::Key_Escape);
  SendKey(g->DBInplaceEditor()->Visible() ? static_cast<TWinControl*>(g->DBInplaceEditor()) : g, Qt::Key_Escape);
  EXPECT_EQ(ds_->State(), dsBrowse);

  // QTY, now the first column, then the program freezes the first column:
  // the keys no longer take the cursor to QTY, and its field takes the
  // typed text as leaving the cell would. A text the field refuses is
  // reported and stays pending in QTY's frozen cell, which keeps the
  // cursor; what is typed next and Escape write nothing into NAME (found
  // by the grid fuzz target: NAME took the text).
  g->Columns()->Add()->SetFieldName("NAME");
  SendKey(g, Qt::Key_Home);
  ASSERT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
  TypeChars(g, "8");
  g->SetFrozenCols(1);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(g->SelectedField(), ds_->FieldByName("NAME"));
  EXPECT_EQ(ds_->FieldByName("QTY")->AsString(), "8");
  SendKey(g->DBInplaceEditor()->Visible() ? static_cast<TWinControl*>(g->DBInplaceEditor()) : g, Qt::Key_Down);
  EXPECT_EQ(Server("QTY", 1), "8");

  SendKey(g, Qt::Key_Up);
  g->SetFrozenCols(0);
  SendKey(g, Qt::Key_Home);
  ASSERT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
  paste_letters();
  g->SetFrozenCols(1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("QTY"), String::npos);
  EXPECT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
  TWinControl* keys = g->DBInplaceEditor()->Visible() ? static_cast<TWinControl*>(g->DBInplaceEditor()) : g;
  TypeChars(keys, "ж");
  SendKey(g->DBInplaceEditor(), Qt::Key_Escape);
  SendKey(g->DBInplaceEditor()->Visible() ? static_cast<TWinControl*>(g->DBInplaceEditor()) : g, Qt::Key_Escape);
  EXPECT_EQ(ds_->State(), dsBrowse);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "first");
  EXPECT_EQ(Server("QTY", 1), "8");
  EXPECT_EQ(Server("NAME", 1), "first");
  EXPECT_EQ(Server("ID", 1), "1");
  Application->SetOnException({});
}

namespace {

// The edit ends without a post while a typed text is pending, in a frozen
// cell or a scrolling one: the program cancels it (Cancel, CancelUpdates,
// cached updates switched off, Close), or Escape is pressed twice. The text
// goes with the edit: no error, nothing written, and the editor is hidden
// or holds the current cell showing the record's value (found by the grid
// fuzz target: the cancel's re-layout moved the cursor out of the frozen
// cell and wrote the text into the record being cancelled, "DataSet not in
// Edit or Insert mode.", the editor left on the frozen cell with the text).
TEST_F(InplaceEditFirebirdTest, AnEditEndedWithoutPostDropsTheTextPendingInItsCell) {
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  const auto keys = [](TCustomDBGridEh* g) -> TWinControl* {
    TDBGridInplaceEdit* e = g->DBInplaceEditor();
    return e != nullptr && e->Visible() ? static_cast<TWinControl*>(e) : g;
  };
  struct Way {
    const char* name;
    bool cached;
    std::function<void(TCustomDBGridEh*)> end;
  };
  const Way ways[] = {
      {"Cancel", false, [&](TCustomDBGridEh*) { ds_->Cancel(); }},
      {"Cancel with cached updates", true, [&](TCustomDBGridEh*) { ds_->Cancel(); }},
      {"CancelUpdates", true, [&](TCustomDBGridEh*) { ds_->CancelUpdates(); }},
      {"cached updates off", true, [&](TCustomDBGridEh*) { ds_->SetCachedUpdates(false); }},
      {"Escape twice", false,
       [&](TCustomDBGridEh* g) {
         SendKey(keys(g), Qt::Key_Escape);
         SendKey(keys(g), Qt::Key_Escape);
       }},
      {"Close and Open", true,
       [&](TCustomDBGridEh*) {
         ds_->Close();
         ds_->Open();
       }},
  };
  for (const Way& way : ways)
    for (const bool frozen : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (frozen ? ", frozen cell" : ", scrolling cell"));
      errors.clear();
      ds_->SetCachedUpdates(way.cached);
      ds_->Open();
      auto* g = new TCustomDBGridEh(form_);
      g->SetBounds(0, 0, 580, 200);
      g->SetParent(form_);
      for (const char* f : {"QTY", "NAME"}) g->Columns()->Add()->SetFieldName(f);
      g->SetFooterRowCount(1);  // a re-read sizes the filler row above it
      g->SetDataSource(src_);
      ASSERT_TRUE(ShowWithFocusIn(form_, g));
      ASSERT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
      TypeChars(g, "5");  // the first character opens the editor
      TDBGridInplaceEdit* e = g->DBInplaceEditor();
      ASSERT_NE(e, nullptr);
      if (frozen) {
        // Letters QTY refuses, then its column is frozen: the refusal is
        // reported and the text stays pending in the frozen cell, which
        // keeps the cursor; digits typed there are pending too.
        e->SelectAll();
        Clipboard()->SetAsText("Пёт");
        e->Perform(WM_PASTE, 0, 0);
        g->SetFrozenCols(1);
        ASSERT_EQ(errors.size(), 1u);
        ASSERT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
        SendKey(keys(g), Qt::Key_Backspace);
        ASSERT_EQ(e->Text(), "");
      }
      TypeChars(keys(g), "77");
      ASSERT_EQ(e->Text(), frozen ? "77" : "577");
      ASSERT_TRUE(g->DataLink()->IsModified());
      ASSERT_EQ(ds_->State(), dsEdit);

      EXPECT_NO_THROW(way.end(g));
      EXPECT_EQ(errors.size(), frozen ? 1u : 0u) << (errors.empty() ? String() : errors.back());
      EXPECT_EQ(ds_->State(), dsBrowse);
      EXPECT_FALSE(g->DataLink()->IsModified());
      EXPECT_EQ(ds_->FieldByName("QTY")->AsString(), "10");
      if (e->Visible() && g->EditorMode()) {
        EXPECT_TRUE(g->EditorHoldsCell(g->Col(), g->Row()));
        EXPECT_EQ(g->EditColumn(), g->SelectedColumn());
        EXPECT_EQ(e->Text(), g->SelectedField()->Text());
      }
      // Leaving the record writes nothing either.
      SendKey(keys(g), Qt::Key_Down);
      EXPECT_EQ(errors.size(), frozen ? 1u : 0u) << (errors.empty() ? String() : errors.back());
      if (ds_->State() != dsBrowse) ds_->Cancel();
      if (ds_->CachedUpdates()) ds_->ApplyUpdates();
      EXPECT_EQ(Server("QTY", 1), "10");
      EXPECT_EQ(Server("NAME", 1), "first");
      delete g;
      ds_->Close();
    }
  ds_->SetCachedUpdates(false);
  Application->SetOnException({});
}

}  // namespace

namespace {

// A text QTY refuses stays pending in its frozen cell, which holds the
// cursor, while the program changes the grid's options, a column's width
// and the row height: nothing is written or reported, the editor shows the
// text over the current cell when it is shown, and Escape drops it (found
// by the grid fuzz target: dgAlwaysShowEditor switched moved the cursor to
// NAME, wrote the text, raised the refusal and left the editor on QTY).
TEST_F(InplaceEditFirebirdTest, AFrozenCellKeepsItsPendingTextThroughLayoutChanges) {
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  ds_->Open();
  auto* g = new TCustomDBGridEh(form_);
  g->SetBounds(0, 0, 580, 200);
  g->SetParent(form_);
  for (const char* f : {"QTY", "NAME"}) g->Columns()->Add()->SetFieldName(f);
  g->SetDataSource(src_);
  ASSERT_TRUE(ShowWithFocusIn(form_, g));
  TypeChars(g, "5");
  TDBGridInplaceEdit* e = g->DBInplaceEditor();
  ASSERT_NE(e, nullptr);
  e->SelectAll();
  Clipboard()->SetAsText("Пёт");
  e->Perform(WM_PASTE, 0, 0);
  g->SetFrozenCols(1);
  ASSERT_EQ(errors.size(), 1u);
  const std::function<void()> changes[] = {
      [&] { g->SetOptions(g->Options() + TDBGridOptions{dgAlwaysShowEditor}); },
      [&] { g->SetOptions(g->Options() - TDBGridOptions{dgAlwaysShowEditor}); },
      [&] { g->Columns()->Items(1)->SetWidth(g->Columns()->Items(1)->Width() + 20); },
      [&] { g->SetRowHeight(30); },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NO_THROW(changes[i]());
    EXPECT_EQ(errors.size(), 1u) << errors.back();
    EXPECT_EQ(g->SelectedField(), ds_->FieldByName("QTY"));
    EXPECT_TRUE(g->DataLink()->IsModified());
    EXPECT_EQ(g->EditText(), "Пёт");
    if (e->Visible() && g->EditorMode()) {
      EXPECT_TRUE(g->EditorHoldsCell(g->Col(), g->Row()));
      EXPECT_EQ(e->Text(), "Пёт");
    }
  }
  TWinControl* keys = e->Visible() ? static_cast<TWinControl*>(e) : g;
  SendKey(keys, Qt::Key_Escape);
  SendKey(e->Visible() ? static_cast<TWinControl*>(e) : g, Qt::Key_Escape);
  EXPECT_EQ(ds_->State(), dsBrowse);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(Server("QTY", 1), "10");
  EXPECT_EQ(Server("NAME", 1), "first");
  delete g;
  Application->SetOnException({});
}

}  // namespace
