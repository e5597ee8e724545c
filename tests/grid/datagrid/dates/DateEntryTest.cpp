// Dates, times and time stamps typed as the field shows them, under the
// locale the process runs in (ctest runs this program under C, ru_RU.UTF-8
// and en_US.UTF-8): the dataset's default formats show "dd.mm.yyyy",
// "hh:mm AMPM" and "dd.mm.yyyy hh:mm AMPM", which the locale's own formats
// seldom are. Typed into the grid cell's editor, the data-aware edit box and
// the filter row, the shown form and the locale's form are both taken, a
// text that is neither is refused with the conversion's message, and what
// is posted is read back on another attachment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <QApplication>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEhImpExp.h"
#include "grid/toolkit/DBCtrlsEh.h"
#include "grid/toolkit/ToolCtrlsEh.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/ComCtrls.h"
#include "platform/rtl/TypInfo.h"
#include "tests/grid/datagrid/AnswerDialog.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFirebirdFixture.h"
#include "tests/support/LocalGridFeatures.h"

namespace {

// What the locale of the run writes: its short date format, and the texts of
// 2024-03-05 14:45:10 in its own forms (date, long time, date and time),
// and of 2024-01-02 as its short date.
struct TLocaleForms {
  const char* name;
  const char* short_date_format;
  const char* date;
  const char* time;
  const char* stamp;
  const char* plain_shown;
};

const TLocaleForms kLocales[] = {
    {"C", "m/d/yyyy", "3/5/2024", "14:45:10", "3/5/2024 14:45:10", "1/2/2024"},
    {"ru_RU.UTF-8", "dd.mm.yyyy", "05.03.2024", "14:45:10", "05.03.2024 14:45:10", "02.01.2024"},
    {"en_US.UTF-8", "m/d/yy", "3/5/24", "2:45:10 PM", "3/5/24 2:45:10 PM", "1/2/24"},
};

const TLocaleForms& RunLocale() {
  const char* all = std::getenv("LC_ALL");
  const String name = all != nullptr && *all != '\0' ? all : "C";
  for (const TLocaleForms& l : kLocales)
    if (name == l.name) return l;
  ADD_FAILURE() << "no forms for the locale " << name;
  return kLocales[0];
}

class DateEntryTest : public TGridFirebirdTest<DateEntryTest> {
 public:
  static std::vector<std::string> Tables() {
    return {
        "create table DATES_T (ID integer not null primary key, D date, T time, TS timestamp)",
        "insert into DATES_T values (1, '2024-01-02', '10:20:35', '2024-01-02 10:20:35')",
        "insert into DATES_T values (2, '2024-03-05', '08:00:00', '2024-03-05 08:00:00')",
    };
  }

 protected:
  // The dataset's default options give its fields the default formats
  // (poAutoFormatFields); the grid always shows its editor.
  void SetUp() override {
    InitializeUnits({&unit_ComCtrls, &unit_DBCtrlsEh});
    SetUpGrid("select ID, D, T, TS from DATES_T order by ID");
    // The run sees its locale as a program started under it does.
    ASSERT_EQ(FormatSettings.ShortDateFormat, loc_.short_date_format);
    ds_->UpdateSQL()->SetText("update DATES_T set D = ?D, T = ?T, TS = ?TS where ID = ?OLD_ID");
    ds_->SetAutoCommit(true);
    grid_->SetBounds(0, 0, 580, 200);
    grid_->SetOptions(grid_->Options() + TDBGridOptions{dgAlwaysShowEditor});
    Application->SetOnException([this](TObject*, Exception* x) { errors_.push_back(x->Message()); });
  }
  void TearDown() override {
    Application->SetOnException(nullptr);
    TGridFirebirdTest::TearDown();
  }
  // Row 1 as the table starts, the dataset open on it.
  void Reset() {
    ds_->Close();
    if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();
    file_->Exec({"update DATES_T set D = '2024-01-02', T = '10:20:35', TS = '2024-01-02 10:20:35' where ID = 1"});
    ds_->Open();
    errors_.clear();
  }
  // Shown as the active window: leaving a control then writes its text.
  void ShowActive() {
    form_->Show();
    form_->Widget()->activateWindow();
    for (int i = 0; i < 500 && QApplication::activeWindow() != form_->Widget(); ++i) Application->ProcessMessages();
    ASSERT_EQ(QApplication::activeWindow(), form_->Widget());
  }
  // Row 1 read on the test's own attachment: "ok" when Check holds.
  std::string ServerHolds(const std::string& Check) const {
    return file_->QueryValue("select iif(" + Check +
                             ", 'ok', D || ' ' || T || ' ' || TS) from DATES_T where ID = 1");
  }

  const TLocaleForms& loc_ = RunLocale();
  std::vector<String> errors_;
};

constexpr const char* kUnchanged = "D = date '2024-01-02' and T = time '10:20:35' and TS = timestamp '2024-01-02 10:20:35'";

// One text typed into a field: the server's row 1 after the post, or the
// error that refuses it (the row then stays as it was).
struct TTyped {
  const char* field;
  String text;
  std::string check;
  String error;
};

std::vector<TTyped> TypedCases(const TLocaleForms& loc) {
  return {
      {"D", "05.03.2024", "D = date '2024-03-05'", ""},
      {"D", loc.date, "D = date '2024-03-05'", ""},
      {"D", "05.13.2024", kUnchanged, "'05.13.2024' is not a valid date"},
      {"T", "02:45 PM", "T = time '14:45:00'", ""},
      {"T", loc.time, "T = time '14:45:10'", ""},
      {"T", "25:00", kUnchanged, "'25:00' is not a valid time"},
      {"TS", "05.03.2024 02:45 PM", "TS = timestamp '2024-03-05 14:45:00'", ""},
      {"TS", loc.stamp, "TS = timestamp '2024-03-05 14:45:10'", ""},
      {"TS", "05.03.2024 25:00", kUnchanged, "'05.03.2024 25:00' is not a valid date and time"},
  };
}

// The cell shows the field's DisplayFormat, its editor opens with that text,
// and Down posts what is typed.
TEST_F(DateEntryTest, GridCellTakesTheShownAndTheLocaleForm) {
  const std::map<String, String> shown = {{"D", "02.01.2024"}, {"T", "10:20 AM"}, {"TS", "02.01.2024 10:20 AM"}};
  TCustomDBGridEh* g = grid_;
  for (const TTyped& c : TypedCases(loc_)) {
    SCOPED_TRACE(std::string(c.field) + " <" + c.text + ">");
    Reset();
    g->SetSelectedField(ds_->FieldByName(c.field));
    EXPECT_EQ(g->SelectedColumn()->GetDisplayText(), shown.at(c.field));
    g->ShowEditor();
    TDBGridInplaceEdit* e = g->DBInplaceEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Text(), shown.at(c.field));
    e->SelectAll();
    TypeChars(e, c.text);
    SendKey(e, Qt::Key_Down);
    if (c.error.empty()) {
      EXPECT_TRUE(errors_.empty()) << errors_.front();
      EXPECT_EQ(ds_->State(), dsBrowse);
    } else {
      ASSERT_EQ(errors_.size(), 1u);
      EXPECT_EQ(errors_.front(), c.error);
      EXPECT_EQ(g->DBInplaceEditor()->Text(), c.text) << "the refused text stays in its cell";
      ds_->Cancel();
    }
    EXPECT_EQ(ServerHolds(c.check), "ok");
  }
}

// Seconds the cell does not show are kept when its text is not changed,
// even typed away and back.
TEST_F(DateEntryTest, AnUnchangedCellKeepsWhatItDoesNotShow) {
  TCustomDBGridEh* g = grid_;
  Reset();
  g->SetSelectedField(ds_->FieldByName("TS"));
  g->ShowEditor();
  TDBGridInplaceEdit* e = g->DBInplaceEditor();
  e->SetSelStart(static_cast<int>(e->Text().size()));
  TypeChars(e, "x");
  SendKey(e, Qt::Key_Backspace);
  EXPECT_EQ(e->Text(), "02.01.2024 10:20 AM");
  SendKey(e, Qt::Key_Down);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(ServerHolds(kUnchanged), "ok");
}

// A column's own DisplayFormat is what the cell shows and its editor opens
// with; a field without a DisplayFormat shows and takes the locale's form.
TEST_F(DateEntryTest, AColumnFormatAndNoFormat) {
  TCustomDBGridEh* g = grid_;
  Reset();
  TColumnEh* column = g->Columns()->Items(1);
  ASSERT_EQ(column->FieldName(), "D");
  column->SetDisplayFormat("yyyy-mm-dd");
  g->HideEditor();
  g->SetSelectedField(ds_->FieldByName("D"));
  EXPECT_EQ(column->GetDisplayText(), "2024-01-02");
  g->ShowEditor();
  TDBGridInplaceEdit* e = g->DBInplaceEditor();
  EXPECT_EQ(e->Text(), "2024-01-02");
  e->SelectAll();
  TypeChars(e, "2024-03-05");
  // The calendar opens on the day typed.
  SendKey(e, Qt::Key_Down, Qt::AltModifier);
  ASSERT_NE(e->Calendar(), nullptr);
  EXPECT_EQ(e->Calendar()->Date(), EncodeDate(2024, 3, 5));
  SendKey(e, Qt::Key_Escape);
  SendKey(e, Qt::Key_Down);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(ServerHolds("D = date '2024-03-05'"), "ok");

  column->SetDisplayFormat("");
  Reset();
  static_cast<TDateTimeField*>(ds_->FieldByName("D"))->SetDisplayFormat("");
  g->HideEditor();
  g->SetSelectedField(ds_->FieldByName("D"));
  EXPECT_EQ(g->SelectedColumn()->GetDisplayText(), loc_.plain_shown);
  g->ShowEditor();
  e = g->DBInplaceEditor();
  EXPECT_EQ(e->Text(), loc_.plain_shown);
  e->SelectAll();
  TypeChars(e, loc_.date);
  SendKey(e, Qt::Key_Down);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(ServerHolds("D = date '2024-03-05'"), "ok");
}

// Key lists go on matching a date in the locale's form, whatever format the
// field is shown and edited with.
TEST_F(DateEntryTest, KeyListsMatchTheLocaleForm) {
  Reset();
  TColumnEh* column = grid_->Columns()->Items(1);
  column->KeyList()->Add(loc_.date);
  column->PickList()->Add("March");
  EXPECT_EQ(column->GetDisplayText(), "");
  ds_->Next();
  EXPECT_EQ(column->GetDisplayText(), "March");
}

// The data-aware edit box shows the field's text, edits it as shown, and
// writes what is typed when the focus leaves it.
TEST_F(DateEntryTest, EditBoxTakesTheShownAndTheLocaleForm) {
  const std::map<String, String> shown = {{"D", "02.01.2024"}, {"T", "10:20 AM"}, {"TS", "02.01.2024 10:20 AM"}};
  auto* edit = Create<TDBEditEh>(form_);
  edit->SetParent(form_);
  edit->SetWidth(200);
  auto* other = Create<TDBEditEh>(form_);
  other->SetParent(form_);
  other->SetTop(50);
  ShowActive();
  for (const TTyped& c : TypedCases(loc_)) {
    SCOPED_TRACE(std::string(c.field) + " <" + c.text + ">");
    Reset();
    edit->SetDataSourceProp(src_);
    edit->SetDataFieldProp(c.field);
    EXPECT_EQ(edit->Text(), shown.at(c.field));
    edit->SetFocus();
    ASSERT_TRUE(edit->Focused());
    EXPECT_EQ(edit->Text(), shown.at(c.field));
    edit->SelectAll();
    TypeChars(edit, c.text);
    other->SetFocus();
    if (c.error.empty()) {
      EXPECT_TRUE(errors_.empty()) << errors_.front();
      ds_->Post();
    } else {
      ASSERT_EQ(errors_.size(), 1u);
      EXPECT_EQ(errors_.front(), c.error);
      ds_->Cancel();
    }
    EXPECT_EQ(ServerHolds(c.check), "ok");
  }
}

// Cells pasted as the grid shows them (and as it copies them) are taken.
TEST_F(DateEntryTest, PastedCellsTakeTheShownForm) {
  TCustomDBGridEh* g = grid_;
  g->SetOptions(g->Options() - TDBGridOptions{dgAlwaysShowEditor});
  g->SetAllowedOperations(TDBGridEhAllowedOperations{alopUpdateEh});
  g->SetEditActions({geaCopyEh, geaPasteEh});
  Reset();
  ShowActive();
  g->SetFocus();
  g->SetSelectedField(ds_->FieldByName("D"));
  // A record pastes from its first column: the ID stays as it is.
  for (const String& text : {String("1\t05.03.2024\t02:45 PM\t05.03.2024 02:45 PM"),
                             "1\t" + String(loc_.date) + "\t" + loc_.time + "\t" + loc_.stamp}) {
    SCOPED_TRACE(text);
    Reset();
    Clipboard()->SetAsText(text);
    String refused;
    {
      AnswerDialog no(mrNo, &refused);  // a value refused is asked about
      SendKey(g, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(no.Answered(), 0) << refused;
    }
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    if (ds_->State() == dsEdit) ds_->Post();
    const bool shown = text.find("PM\t") != String::npos && text.find("02:45") != String::npos;
    EXPECT_EQ(ServerHolds(shown ? "D = date '2024-03-05' and T = time '14:45:00' and TS = timestamp '2024-03-05 14:45:00'"
                                : "D = date '2024-03-05' and T = time '14:45:10' and TS = timestamp '2024-03-05 14:45:10'"),
              "ok");
  }
}

// A key typed as the field shows it finds its record, as the locale's form
// does (the data layer's lookup lists search so).
TEST_F(DateEntryTest, LocateTakesTheShownForm) {
  Reset();
  struct Case {
    const char* field;
    String key;
  };
  const Case cases[] = {{"D", "05.03.2024"},        {"D", loc_.date}, {"T", "08:00 AM"},
                        {"TS", "05.03.2024 08:00 AM"}, {"ID;D", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ds_->First();
    const bool found = String(c.field) == "ID;D"
                           ? ds_->Locate(c.field, VarArrayOf({Variant(2), Variant(String("05.03.2024"))}), {})
                           : ds_->Locate(c.field, Variant(c.key), {});
    EXPECT_TRUE(found);
    EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
  }
}

// A date typed into the filter row as its column shows dates, or in the
// locale's form, filters the rows of that day.
TEST_F(DateEntryTest, FilterRowTakesTheShownAndTheLocaleForm) {
  TCustomDBGridEh* g = grid_;
  g->STFilter()->SetVisible(true);
  auto* features = new TLocalGridFeatures();
  RegisterDatasetFeaturesEh(features, GetClassInfo(ds_));
  Reset();
  ShowActive();
  struct Case {
    int column;
    String text;
  };
  const Case cases[] = {
      {1, "05.03.2024"}, {1, loc_.date}, {3, "05.03.2024 08:00 AM"}, {2, "08:00 AM"}, {2, "8:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g->ClearFilter();
    g->ApplyFilter();
    errors_.clear();
    g->ShowFilterEditor(c.column);
    TInplaceFilterEditEh* ed = g->FilterEditor();
    ASSERT_NE(ed, nullptr);
    ed->SelectAll();
    TypeChars(ed, c.text);
    SendKey(ed, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    std::vector<int> ids;
    for (ds_->First(); !ds_->Eof(); ds_->Next()) ids.push_back(ds_->FieldByName("ID")->AsInteger());
    EXPECT_EQ(ids, std::vector<int>{2});
  }
  g->ClearFilter();
  UnregisterDatasetFeaturesEh(GetClassInfo(ds_));
}

}  // namespace
