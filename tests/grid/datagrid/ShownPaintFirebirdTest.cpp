// What the window shows is what the grid paints by itself, after every
// gesture of a user on a focused grid of an active form over a Firebird
// table: keys (sent where the focus is), clicks, the wheel, an edit posted by
// a key and one cancelled, the focus leaving the cell editor, a column
// selected by its title, and a handler that paints the window while the
// grid moves.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QTest>

#include "grid/datagrid/DBGridEhFindDlgs.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFirebirdFixture.h"
#include "tests/grid/datagrid/GridFixture.h"
#include "tests/support/ShownPaint.h"

namespace {

class ShownPaintTest : public TGridFirebirdTest<ShownPaintTest> {
 public:
  static std::vector<std::string> Tables() {
    std::vector<std::string> sql = {
        "create table SHOWN_T (ID integer not null primary key, NAME varchar(20), PRICE numeric(15,2), "
        "DDAY date)"};
    for (int i = 1; i <= 60; ++i)
      sql.push_back("insert into SHOWN_T values (" + std::to_string(i) + ", 'Товар " + std::to_string(i) + "', " +
                    std::to_string(i * 3) + ".25, dateadd(" + std::to_string(i) + " day to date '2024-01-01'))");
    return sql;
  }

 protected:
  // The grid below an edit box and a status panel, with a footer, records
  // selectable, the focus in the grid.
  void SetUp() override {
    SetUpGrid("select ID, NAME, PRICE, DDAY from SHOWN_T order by ID");
    form_->SetBounds(50, 50, 500, 300);
    grid_->SetTop(40);
    edit_ = new TEdit(form_);
    edit_->SetParent(form_);
    edit_->SetBounds(4, 8, 150, 24);
    status_ = new TPanel(form_);
    status_->SetParent(form_);
    status_->SetBounds(160, 8, 100, 24);
    ds_->SetAutoCommit(true);
    ds_->UpdateSQL()->SetText("update SHOWN_T set NAME = ?NAME, PRICE = ?PRICE, DDAY = ?DDAY where ID = ?OLD_ID");
    ds_->Open();
    grid_->SetFooterRowCount(1);
    grid_->SetOptions(grid_->Options() + TDBGridOptions{dgMultiSelect});
    grid_->SumList()->SetActive(true);
    ASSERT_TRUE(ShowWithFocusIn(form_, grid_));
  }

  // The grid made 150 pixels high, and a second grid on its data below it
  // to the right, two rows high.
  TCustomDBGridEh* OtherGrid() {
    grid_->SetHeight(150);
    auto* other = new TCustomDBGridEh(form_);
    other->SetBounds(250, 195, 200, 80);
    other->SetParent(form_);
    other->SetDataSource(src_);
    return other;
  }
  TPoint Cell(const char* Field, int Record) const {
    const int col = grid_->IndicatorOffset() + ds_->FieldByName(Field)->Index();
    const TRect r = grid_->CellRect(col, grid_->TitleOffset() + Record);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  // A key pressed and released where the focus is.
  static std::function<void()> Key(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = {}) {
    return [=] {
      for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(t, Key, Mods, Text);
        if (QWidget* w = QApplication::focusWidget()) QApplication::sendEvent(w, &e);
      }
    };
  }
  std::function<void()> Click(const char* Field, int Record) {
    return [this, Field, Record] { SendClick(grid_, Cell(Field, Record)); };
  }

  struct TGesture {
    const char* Name;
    std::function<void()> Act;
  };
  // Runs the gestures in turn; after each the window's pixels of the grid
  // equal the grid's own paint.
  void Expect(const std::vector<TGesture>& Gestures) {
    for (const TGesture& g : Gestures) {
      g.Act();
      const TShownPaint shown = WindowMatchesPaint(grid_);
      EXPECT_EQ(shown.Pixels, 0) << "after " << g.Name << ": " << shown.What << " (record "
                                 << ds_->FieldByName("ID")->AsInteger() << ")";
    }
  }

  TEdit* edit_ = nullptr;
  TPanel* status_ = nullptr;
};

TEST_F(ShownPaintTest, TheWindowShowsTheGridsPaintAfterEachGesture) {
  Expect({
      {"Down", Key(Qt::Key_Down)},
      {"Down", Key(Qt::Key_Down)},
      {"Up", Key(Qt::Key_Up)},
      {"Page Down", Key(Qt::Key_PageDown)},
      {"Down past the last row shown", Key(Qt::Key_Down)},
      {"Page Up", Key(Qt::Key_PageUp)},
      {"Up", Key(Qt::Key_Up)},
      {"End", Key(Qt::Key_End)},
      {"Home", Key(Qt::Key_Home)},
      {"Ctrl+End", Key(Qt::Key_End, Qt::ControlModifier)},
      {"Up from the last record", Key(Qt::Key_Up)},
      {"Ctrl+Home", Key(Qt::Key_Home, Qt::ControlModifier)},
      {"a click on a cell", Click("NAME", 3)},
      {"a click on another row", Click("PRICE", 1)},
      {"Tab", Key(Qt::Key_Tab)},
      {"Shift+Tab", Key(Qt::Key_Backtab, Qt::ShiftModifier)},
      {"Shift+Down", Key(Qt::Key_Down, Qt::ShiftModifier)},
      {"Shift+Down", Key(Qt::Key_Down, Qt::ShiftModifier)},
      {"Down", Key(Qt::Key_Down)},
      {"the wheel towards the user", [this] { SendWheel(grid_, -WHEEL_DELTA); }},
      {"the wheel away", [this] { SendWheel(grid_, WHEEL_DELTA); }},
      {"a click on the name", Click("NAME", 2)},
      {"typing into the cell", [this] { TypeKeys(grid_, "Щи"); }},
      {"Down posts", Key(Qt::Key_Down)},
      {"typing into the next", [this] { TypeKeys(grid_, "z"); }},
      {"Esc", Key(Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)))},
      {"Esc again", Key(Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)))},
      {"Up", Key(Qt::Key_Up)},
  });
  EXPECT_EQ(file_->QueryValue("select NAME from SHOWN_T where ID = 3"), "Щи");
}

// The current row highlighted as a whole paints otherwise once something is
// selected or the focus has left the grid and its editor; a status panel
// that shows the record at once (Update) paints the window while the grid
// is still moving.
TEST_F(ShownPaintTest, TheHighlightedRowFollowsTheFocusTheSelectionAndAnEarlyPaint) {
  grid_->SetOptionsEh(grid_->OptionsEh() + TDBGridEhOptions{dghRowHighlight});
  ds_->SetAfterScroll({[this](TDataSet*) {
    status_->SetCaption(ds_->FieldByName("ID")->AsString());
    status_->Update();
  }});
  // The lower band of the PRICE title selects the column.
  const TRect title = grid_->CellRect(grid_->IndicatorOffset() + ds_->FieldByName("PRICE")->Index(), 0);
  auto title_click = [this, title](Qt::KeyboardModifiers Mods) {
    return [this, title, Mods] { SendClick(grid_, TPoint{(title.Left + title.Right) / 2, title.Bottom - 2}, Mods); };
  };
  Expect({
      {"Down with the status shown at once", Key(Qt::Key_Down)},
      {"Shift+Down with the status", Key(Qt::Key_Down, Qt::ShiftModifier)},
      {"a click with the status", Click("NAME", 4)},
      {"F2 opens the cell editor", Key(Qt::Key_F2)},
      {"a click into the edit box", [this] { QTest::mouseClick(edit_->Widget(), Qt::LeftButton, {}, QPoint(10, 10)); }},
      {"a click on a title selects its column", title_click(Qt::NoModifier)},
      {"a click on a cell clears it", Click("NAME", 1)},
      {"Ctrl+click on a title adds its column", title_click(Qt::ControlModifier)},
  });
  EXPECT_EQ(status_->Caption(), "2");
}

}  // namespace

// A text typed into a cell whose editor a click on a column's title hid is
// written by Enter: the row shows it at once.
TEST_F(ShownPaintTest, TheRowShowsWhatEnterWritesFromAHiddenEditor) {
  const TRect title = grid_->CellRect(grid_->IndicatorOffset() + ds_->FieldByName("NAME")->Index(), 0);
  Expect({
      {"a click on the name", Click("NAME", 2)},
      {"typing into the cell", [this] { TypeKeys(grid_, "Щи"); }},
      {"a click on the title's lower band hides the editor",
       [this, title] { SendClick(grid_, TPoint{(title.Left + title.Right) / 2, title.Bottom - 2}); }},
      {"Enter writes the text", Key(Qt::Key_Return, Qt::NoModifier, "\r")},
  });
  EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "Щи");
}

// A text the field refuses, left for another grid by a click: the refusal is
// reported, and the grid that took the focus paints as focused on the
// screen too (the form's focus chain raised before the grid heard of it).
TEST_F(ShownPaintTest, AGridTakingTheFocusFromARefusedTextPaintsFocused) {
  TCustomDBGridEh* other = OtherGrid();
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* E) { errors.push_back(E->Message()); });
  Expect({
      {"a click on the day", Click("DDAY", 2)},
      {"a click again opens the editor", Click("DDAY", 2)},
      {"typing no date", [this] { TypeKeys(grid_, "ж"); }},
  });
  const TRect cell = other->CellRect(other->IndicatorOffset(), other->TitleOffset());
  SendClick(other, TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2});
  Application->SetOnException({});
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "'ж' is not a valid date");
  EXPECT_TRUE(other->Focused());
  const TShownPaint shown = WindowMatchesPaint(other);
  EXPECT_EQ(shown.Pixels, 0) << shown.What;
}

// The find dialog asks to be the active window, and the grid paints as
// unfocused (also the cells Right moves between); the user clicks on the
// form first (its status panel), which keeps the form active and the grid
// focused: the grid paints focused again
// (found by the grid fuzz target: its current cell lacked the focus frame
// on the screen, no focus event having come).
TEST_F(ShownPaintTest, AGridPaintsItsFocusAsAnActivationAskedForGoesOrComes) {
  InitializeUnits({&unit_DBGridEhFindDlgs});
  ExecuteDBGridEhFindDialog(grid_, "Товар", "", {}, false);
  ASSERT_NE(DBGridEhFindDlg(), nullptr);
  EXPECT_FALSE(grid_->Focused());
  TShownPaint shown = WindowMatchesPaint(grid_);
  EXPECT_EQ(shown.Pixels, 0) << "while the dialog's activation waits: " << shown.What;
  Key(Qt::Key_Right)();  // the keyboard focus is still the grid's
  shown = WindowMatchesPaint(grid_);
  EXPECT_EQ(shown.Pixels, 0) << "after Right: " << shown.What;
  SendClick(status_, TPoint{10, 10});
  EXPECT_TRUE(grid_->Focused());
  shown = WindowMatchesPaint(grid_);
  EXPECT_EQ(shown.Pixels, 0) << "after the click on the form: " << shown.What;
  DBGridEhFindDlg()->Hide();
}

// Two grids on one dataset: the current record at the top of a two-row grid
// that shows the last rows of the dataset's buffers, then the tall grid made
// a row shorter (fewer buffers): the short grid's rows move with its records
// and it paints them (a row beyond the buffers failed to paint).
TEST_F(ShownPaintTest, AShorterGridLeavesTheOtherGridsRowsOnTheirRecords) {
  TCustomDBGridEh* other = OtherGrid();
  ASSERT_EQ(other->DataLink()->RecordCount(), 2);
  const int rows = grid_->DataLink()->RecordCount();
  ASSERT_GE(rows, 3);
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* E) { errors.push_back(E->Message()); });
  Expect({
      {"a click on the last row shown", Click("NAME", rows - 1)},
      {"Up", Key(Qt::Key_Up)},
      {"the grid a row shorter", [this] { grid_->SetHeight(grid_->Height() - grid_->DefaultRowHeight()); }},
  });
  Application->SetOnException({});
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(grid_->DataLink()->RecordCount(), rows - 1);
  EXPECT_EQ(other->Row(), other->TitleOffset() + other->DataLink()->ActiveRecord());
  const TShownPaint shown = WindowMatchesPaint(other);
  EXPECT_EQ(shown.Pixels, 0) << shown.What;
}

// The wheel moves the dataset under two grids whose form repaints the first
// before each move: the grid told of the move first does not paint at once,
// so the other is not painted with rows it has not heard of yet (its pixels
// were then scrolled a second time).
TEST_F(ShownPaintTest, TheWheelUnderTwoGridsShowsEachItsOwnRows) {
  TCustomDBGridEh* other = OtherGrid();
  ds_->SetBeforeScroll({[this](TDataSet*) { grid_->Invalidate(); }});
  const int rows = grid_->DataLink()->RecordCount();
  std::vector<TGesture> gestures;
  for (int i = 0; i < rows; ++i) gestures.push_back({"Down", Key(Qt::Key_Down)});
  for (int i = 0; i < rows - 1; ++i) gestures.push_back({"Up", Key(Qt::Key_Up)});
  gestures.push_back({"the wheel away from the user", [this] { SendWheel(grid_, WHEEL_DELTA); }});
  Expect(gestures);
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
}
