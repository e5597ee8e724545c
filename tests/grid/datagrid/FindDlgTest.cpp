// The find dialog offscreen: where a search starts and continues, what a
// failed search leaves, the matching kinds, Esc, and the grid going away
// while the dialog lives.
#include <gtest/gtest.h>

#include <functional>

#include "grid/datagrid/DBGridEhFindDlgs.h"
#include "tests/grid/datagrid/AnswerDialog.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFixture.h"

namespace {

// A grid whose Ctrl+F opens the dialog modeless.
class TModelessFindGrid : public TCustomDBGridEh {
 public:
  using TCustomDBGridEh::TCustomDBGridEh;

 protected:
  bool GetFindDialogFlag() override { return false; }
};

class FindDlgTest : public GridTestBase {
 protected:
  static void SetUpTestSuite() {
    GridTestBase::SetUpTestSuite();
    InitializeUnits({&unit_DBGridEhFindDlgs});
  }
  void SetUp() override {
    GridTestBase::SetUp();
    OpenRows();
    grid_ = NewGrid();
    grid_->Handle();
    ASSERT_EQ(ExecuteDBGridEhFindDialogProc, &ExecuteDBGridEhFindDialog);
  }
  void TearDown() override {
    if (DBGridEhFindDlg() != nullptr) DBGridEhFindDlg()->Hide();
    GridTestBase::TearDown();
  }
  // The one dialog keeps its choices between grids: back to the defaults.
  TDBGridEhFindDlg* Open(const String& Text) {
    ExecuteDBGridEhFindDialogProc(grid_, Text, "", {}, false);
    TDBGridEhFindDlg* d = DBGridEhFindDlg();
    d->cbFindDirection->SetText("All");
    d->cbMatchinType->SetText("From any part of field");
    d->cbCharCase->SetChecked(false);
    d->cbUseFormat->SetChecked(true);
    return d;
  }
  int Id() { return ds_->FieldByName("ID")->AsInteger(); }

  // As the user: Ctrl+F in a grid whose dialog is modeless, the text typed,
  // the column and the direction picked with the arrow keys.
  TDBGridEhFindDlg* OpenByKeys(const String& Text, const String& FindIn, const String& Direction) {
    if (modeless_ == nullptr) {
      delete grid_;
      grid_ = modeless_ = new TModelessFindGrid(form_);
      grid_->SetBounds(0, 0, 400, 200);
      grid_->SetParent(form_);
      grid_->SetDataSource(src_);
      grid_->SetOptionsEh(grid_->OptionsEh() + TDBGridEhOptions{dghDialogFind});
      grid_->Handle();
    }
    SendKey(grid_, Qt::Key_F, Qt::ControlModifier);
    TDBGridEhFindDlg* d = DBGridEhFindDlg();
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return nullptr;
    EXPECT_TRUE(d->Visible());
    EXPECT_FALSE(d->IsModal());
    TypeChars(d->cbText, Text);
    d->cbCharCase->SetChecked(false);
    d->cbUseFormat->SetChecked(true);
    d->cbMatchinType->SetText("From any part of field");
    Pick(d->cbFindIn, FindIn);
    Pick(d->cbFindDirection, Direction);
    return d;
  }
  // Steps a combo box with Up, then Down, until it shows Item.
  static void Pick(TDBComboBoxEh* Box, const String& Item) {
    for (int i = 0; i < 10 && Box->Text() != Item; ++i) SendKey(Box, Qt::Key_Up);
    for (int i = 0; i < 10 && Box->Text() != Item; ++i) SendKey(Box, Qt::Key_Down);
    EXPECT_EQ(Box->Text(), Item);
  }
  // "Find next" clicked; the message it showed, empty when it found.
  static String ClickFind(TDBGridEhFindDlg* d) {
    String shown;
    AnswerDialog ok(mrOk, &shown);
    SendClick(d->bFind, TPoint{10, 10});
    return shown;
  }
  // Every column the dialog searches is a live column of the grid.
  void ExpectLiveColumns(TDBGridEhFindDlg* d) {
    for (int i = 0; i < d->FindColumns()->Count(); ++i) {
      bool live = false;
      for (int k = 0; k < grid_->Columns()->Count(); ++k) live = live || grid_->Columns()->Items(k) == d->FindColumns()->Items(i);
      EXPECT_TRUE(live) << i;
    }
  }

  TCustomDBGridEh* grid_ = nullptr;
  TModelessFindGrid* modeless_ = nullptr;
};

TEST_F(FindDlgTest, FormResourceAndColumnChoice) {
  grid_->SetSelectedIndex(1);
  TDBGridEhFindDlg* d = Open("abc");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Caption(), "Find text");
  EXPECT_EQ(d->ClientWidth(), 505);
  EXPECT_TRUE(d->Visible());
  EXPECT_EQ(d->FormStyle(), fsStayOnTop);
  EXPECT_EQ(d->cbText->Text(), "abc");
  EXPECT_EQ(d->ActiveControl(), d->cbText);
  EXPECT_EQ(d->cbFindDirection->Text(), "All");
  EXPECT_FALSE(d->cbCharCase->Checked());
  EXPECT_TRUE(d->cbUseFormat->Checked());
  ASSERT_EQ(d->cbFindIn->Items()->Count(), 6);
  EXPECT_EQ(d->cbFindIn->Items()->Strings(5), "<All>");
  EXPECT_EQ(d->cbFindIn->Text(), "NAME");  // the grid's current column
  ASSERT_EQ(d->FindColumns()->Count(), 1);
  EXPECT_EQ(d->FindColumns()->Items(0), grid_->Columns()->Items(1));
  d->cbFindIn->SetItemIndex(5);
  d->cbFindInChange(d->cbFindIn);
  EXPECT_EQ(d->FindColumns()->Count(), 5);

  // A columns array replaces the grid's columns.
  ExecuteDBGridEhFindDialog(grid_, "", "", {{"Код", grid_->Columns()->Items(4)}}, false);
  ASSERT_EQ(d->cbFindIn->Items()->Count(), 2);
  EXPECT_EQ(d->cbFindIn->Items()->Strings(0), "Код");
  EXPECT_EQ(d->cbFindIn->Text(), "<All>");  // no item for the current column
  EXPECT_EQ(d->FindColumns()->Count(), 1);
}

TEST_F(FindDlgTest, AllStartsAtTheFirstRecordAndNotFoundStaysWhereItBegan) {
  grid_->SetSelectedIndex(1);
  ds_->Last();
  TDBGridEhFindDlg* d = Open("T");
  d->bFindClick(d->bFind);
  EXPECT_EQ(Id(), 2);  // "two", from the first record
  EXPECT_FALSE(d->FirstSearch());
  d->bFindClick(d->bFind);
  EXPECT_EQ(Id(), 3);  // continues after the match
  String shown;
  {
    AnswerDialog ok(mrOk, &shown);
    d->bFindClick(d->bFind);
  }
  EXPECT_EQ(shown, "String \"T\" not found.");
  EXPECT_EQ(Id(), 3);

  // A new text starts again from the first record.
  d->cbText->SetText("one");
  EXPECT_TRUE(d->FirstSearch());
  d->bFindClick(d->bFind);
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(d->cbText->Items()->IndexOf("T"), 0);  // the history of texts

  // Down from the current record; nothing found returns to it.
  ds_->First();
  d->cbFindDirection->SetText("Down");
  d->cbText->SetText("zzz");
  {
    AnswerDialog ok(mrOk, &shown);
    d->bFindClick(d->bFind);
  }
  EXPECT_EQ(shown, "String \"zzz\" not found.");
  EXPECT_EQ(Id(), 1);
}

TEST_F(FindDlgTest, MatchKindsCaseAndFormat) {
  static_cast<TFloatField*>(ds_->FieldByName("AMOUNT"))->SetDisplayFormat("0.000");
  TDBGridEhFindDlg* d = Open("");
  d->cbFindIn->SetItemIndex(5);  // <All>
  d->cbFindInChange(d->cbFindIn);
  const struct {
    const char* text;
    const char* match;
    bool char_case, use_format;
    int id;  // 0: not found
  } cases[] = {
      {"HRE", "From any part of field", false, true, 3},
      {"HRE", "Whole field", false, true, 0},
      {"HRE", "From any part of field", true, true, 0},
      {"THREE", "Whole field", false, true, 3},
      {"tw", "From beging of field", false, true, 2},
      {"wo", "From beging of field", false, true, 0},
      {"20.25", "Whole field", false, false, 2},
      {"20.25", "Whole field", false, true, 0},
      {"20.250", "Whole field", false, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(String(c.text) + " / " + c.match);
    ds_->First();
    d->cbText->SetText(c.text);
    d->cbMatchinType->SetText(c.match);
    d->cbCharCase->SetChecked(c.char_case);
    d->cbUseFormat->SetChecked(c.use_format);
    d->cbTextChange(d->cbText);
    String shown;
    {
      AnswerDialog ok(mrOk, &shown);
      d->bFindClick(d->bFind);
      if (c.id != 0) {
        EXPECT_EQ(ok.Answered(), 0);
      }
    }
    EXPECT_EQ(Id(), c.id == 0 ? 1 : c.id);
    EXPECT_EQ(shown.empty(), c.id != 0);
  }
  // Up from the last record.
  ds_->Last();
  d->cbFindDirection->SetText("Up");
  d->cbText->SetText("o");
  d->cbMatchinType->SetText("From any part of field");
  d->bFindClick(d->bFind);
  EXPECT_EQ(Id(), 2);
  d->bFindClick(d->bFind);
  EXPECT_EQ(Id(), 1);
}

TEST_F(FindDlgTest, EscClosesTheModelessDialogAndTheGridMayGoFirst) {
  grid_->SetSelectedIndex(1);
  TDBGridEhFindDlg* d = Open("one");
  Word key = VK_ESCAPE;
  d->FormKeyDown(d, key, TShiftState());
  EXPECT_FALSE(d->Visible());
  Open("two");
  key = VK_RETURN;
  d->FormKeyDown(d, key, TShiftState());
  EXPECT_EQ(Id(), 2);
  EXPECT_FALSE(d->cbText->Modified());

  delete grid_;  // the dialog outlives the grid
  EXPECT_EQ(d->Grid(), nullptr);
  EXPECT_EQ(d->FindColumns()->Count(), 0);
  d->bFindClick(d->bFind);  // nothing to search
  EXPECT_EQ(Id(), 2);
  grid_ = NewGrid();
  grid_->SetSelectedIndex(1);
  Open("three");
  EXPECT_EQ(d->Grid(), grid_);
  d->bFindClick(d->bFind);
  EXPECT_EQ(Id(), 3);
}

TEST_F(FindDlgTest, TheOpenDialogFollowsTheGridsColumns) {
  // What changes the grid's columns while the modeless dialog is open on a
  // choice of columns; then Find next.
  struct Case {
    const char* name;
    String find_in, text;
    std::function<void()> change;
    int id;  // 0: not found
  };
  const Case cases[] = {
      {"dataset closed and reopened, all columns", "<All>", "three",
       [&] {
         ds_->Close();
         ds_->Open();
       },
       3},
      {"dataset closed and reopened, one column kept by its caption", "NAME", "two",
       [&] {
         ds_->Close();
         ds_->Open();
       },
       2},
      {"the chosen column freed: all that are left", "NAME", "x",
       [&] {
         grid_->Columns()->SetState(csCustomized);
         delete grid_->Columns()->Items(1);
       },
       3},
      {"the chosen column freed: its text no longer found", "NAME", "two",
       [&] {
         grid_->Columns()->SetState(csCustomized);
         delete grid_->Columns()->Items(1);
       },
       0},
      {"every column freed and made again", "<All>", "one",
       [&] {
         grid_->Columns()->SetState(csCustomized);
         grid_->Columns()->Clear();
         grid_->Columns()->SetState(csDefault);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (grid_ != nullptr) grid_->Columns()->SetState(csDefault);
    ds_->First();
    TDBGridEhFindDlg* d = OpenByKeys(c.text, c.find_in, "All");
    ASSERT_NE(d, nullptr);
    c.change();
    const String shown = ClickFind(d);
    ExpectLiveColumns(d);
    if (c.id != 0) {
      EXPECT_EQ(shown, "");
      EXPECT_EQ(Id(), c.id);
    } else {
      EXPECT_EQ(shown, "String \"" + c.text + "\" not found.");
    }
    d->Hide();
  }

  // A columns array handed in: a freed column leaves the choice at once.
  grid_->Columns()->SetState(csCustomized);
  ExecuteDBGridEhFindDialogProc(grid_, "x", "", {{"Код", grid_->Columns()->Items(4)}}, false);
  TDBGridEhFindDlg* d = DBGridEhFindDlg();
  ASSERT_EQ(d->cbFindIn->Items()->Count(), 2);
  delete grid_->Columns()->Items(4);
  ASSERT_EQ(d->cbFindIn->Items()->Count(), 1);
  EXPECT_EQ(d->cbFindIn->Items()->Strings(0), "<All>");
  EXPECT_EQ(d->FindColumns()->Count(), 0);
  EXPECT_EQ(ClickFind(d), "");  // nothing to search in
}

TEST_F(FindDlgTest, DownFromTheLastAndUpFromTheFirstSearchTheCurrentRecord) {
  ds_->First();
  ds_->Edit();
  ds_->FieldByName("NAME")->SetAsString("ёлка");
  ds_->Post();
  ds_->Last();
  ds_->Edit();
  ds_->FieldByName("NAME")->SetAsString("щука");
  ds_->Post();
  struct Case {
    const char* name;
    String direction, text;
    bool last;  // start on the last record, else the first
    int id;     // 0: not found
  };
  const Case cases[] = {
      {"Down on the last record", "Down", "ЩУК", true, 3},
      {"Up on the first record", "Up", "ёлк", false, 1},
      {"Down on the first record", "Down", "ёлк", false, 1},
      {"Up on the last record", "Up", "ЩУК", true, 3},
      {"Down on the last record, match above", "Down", "ёлк", true, 0},
      {"Up on the first record, match below", "Up", "ЩУК", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.last) ds_->Last();
    else ds_->First();
    TDBGridEhFindDlg* d = OpenByKeys(c.text, "NAME", c.direction);
    ASSERT_NE(d, nullptr);
    const String shown = ClickFind(d);
    EXPECT_EQ(Id(), c.last ? 3 : 1);
    EXPECT_EQ(shown.empty(), c.id != 0) << shown;
    if (c.id != 0) {
      // Pressed again: nothing further that way; back on the match.
      EXPECT_EQ(ClickFind(d), "String \"" + c.text + "\" not found.");
      EXPECT_EQ(Id(), c.id);
    }
    d->Hide();
  }

  // An empty dataset: each direction finds nothing.
  ds_->Last();
  while (!ds_->IsEmpty()) ds_->Delete();
  for (const String direction : {"Down", "Up", "All"}) {
    SCOPED_TRACE(direction);
    TDBGridEhFindDlg* d = OpenByKeys("a", "<All>", direction);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ClickFind(d), "String \"a\" not found.");
    d->Hide();
  }
}

}  // namespace
