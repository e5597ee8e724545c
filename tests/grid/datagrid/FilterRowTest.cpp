// The grid's filter row on an in-memory dataset: the filter editor and its
// keys, the drop-down items, column filters (plain and list-bound), the data
// service and the column storage interceptors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>
#include <vector>

#include "grid/datagrid/DBGridEh.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/TypInfo.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFixture.h"

namespace {

class FilterRowTest : public GridTestBase {
 protected:
  // Order matters: the base set-up comes first, then the rows are opened, the grid is made and its
  // window is created, and only then is the filter row shown. So every test starts with a live
  // grid whose filter row sits one row above TitleOffset().
  void SetUp() override {
    GridTestBase::SetUp();
    OpenRows();
    grid_ = NewGrid();
    grid_->Handle();
    grid_->STFilter()->SetVisible(true);
  }
  TInplaceFilterEditEh* Editor() const { return grid_->FilterEditor(); }
  // FilterEditKeyDown takes the key by reference and may set it to 0 when it handles it, so a
  // local copy is passed. Tests that check whether the key was swallowed call FilterEditKeyDown
  // themselves.
  void Key(Word VK, TShiftState Shift = {}) {
    Word k = VK;
    grid_->FilterEditKeyDown(Editor(), k, Shift);
  }
  // The list of values CODE takes (the dataset itself).
  void BindCodeList() {
    // The data source is owned by form_, so the fixture never deletes it. It points at the test's
    // own dataset, so column 4's list of values is the dataset's CODE column.
    list_src_ = new TDataSource(form_);
    list_src_->SetDataSet(ds_);
    grid_->Columns()->Items(4)->STFilter()->SetListSource(list_src_);
  }
  // Opens the drop-down of the editor and chooses the item with Text.
  void Choose(const String& Text) {
    Editor()->DropDown();
    // IndexOf gives -1 for a text that is not an item. An ASSERT in a void helper only returns
    // from the helper, so the calling test goes on after a failure here.
    const int i = Editor()->Items()->IndexOf(Text);
    ASSERT_GE(i, 0) << Text;
    ASSERT_NE(Editor()->PopupListbox(), nullptr);
    Editor()->PopupListbox()->SetItemIndex(i);
    // CloseUp(true) takes the selected item as if the user had picked it. This is where the grid
    // turns fixed entries into texts, sort markers or an apply.
    Editor()->CloseUp(true);
  }
  // Copies the editor's current drop-down items in their shown order, so they can be compared as a
  // vector.
  std::vector<String> Items() const {
    std::vector<String> r;
    for (int i = 0; i < Editor()->Items()->Count(); ++i) r.push_back(Editor()->Items()->Strings(i));
    return r;
  }

  // Replaced in the focus test and cleared in the lifetime test. Any test that swaps it must leave
  // it either null or pointing at a live grid.
  TCustomDBGridEh* grid_ = nullptr;
  TDataSource* list_src_ = nullptr;
};

// The editor is made lazily on the first ShowFilterEditor. Moving it to another column reuses the
// same object and stores the old column's text first.
TEST_F(FilterRowTest, EditorIsMadeOnceAndPlacedOverTheFilterCell) {
  EXPECT_EQ(grid_->FilterEditor(), nullptr);
  // With the filter row on, the filter row is the raw row just above TitleOffset(); TitleOffset()
  // itself is not a filter row.
  EXPECT_TRUE(grid_->IsFilterRow(grid_->TitleOffset() - 1));
  EXPECT_FALSE(grid_->IsFilterRow(grid_->TitleOffset()));
  // The fixed colour is set before the editor exists, so the colours checked below are the ones
  // the editor takes when it is created.
  grid_->SetFixedColor(static_cast<TColor>(0x808080));
  grid_->ShowFilterEditor(1);
  TInplaceFilterEditEh* ed = Editor();
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->Owner(), grid_);
  EXPECT_EQ(ed->Parent(), grid_);
  EXPECT_EQ(ed->InplaceEditHolder(), grid_);
  EXPECT_TRUE(ed->Visible());
  EXPECT_EQ(grid_->FilterEditorColumn(), 1);
  EXPECT_TRUE(grid_->FilterEditing());
  EXPECT_EQ(grid_->SelectedIndex(), 1);
  EXPECT_EQ(ed->Font()->Color(), static_cast<TColor>(0xFF0000));
  EXPECT_EQ(ed->Color(), static_cast<TColor>(0x909090));
  // CellRect works on raw columns, so data column 1 goes through DataToRawColumn. The editor sits
  // at the cell's left edge, one pixel below its top.
  TRect cell = grid_->CellRect(grid_->DataToRawColumn(1), grid_->TitleOffset() - 1);
  EXPECT_EQ(ed->Left(), cell.Left);
  EXPECT_EQ(ed->Top(), cell.Top + 1);
  // Leaving stores the text into the column's filter.
  ed->SetText("two");
  // Moving to column 2 writes "two" into column 1's filter. The text is not left in the editor for
  // the next column.
  grid_->ShowFilterEditor(2);
  EXPECT_EQ(Editor(), ed);
  EXPECT_EQ(grid_->Columns()->Items(1)->STFilter()->FilterText(), "two");
  ed->SetText("> 2");
  // Hiding the editor also stores its text, here into column 2, the column it was on.
  grid_->SetFilterEditorVisible(false);
  EXPECT_FALSE(ed->Visible());
  EXPECT_FALSE(grid_->FilterEditing());
  EXPECT_EQ(grid_->Columns()->Items(2)->STFilter()->FilterText(), "> 2");
}

// Column 3's filter is hidden, column 7 does not exist (the grid has five columns), and then the
// whole row is hidden. In all three cases no editor is ever made.
TEST_F(FilterRowTest, EditorRefusesHiddenFilterRowAndUnfilterableColumns) {
  grid_->Columns()->Items(3)->STFilter()->SetVisible(false);
  grid_->ShowFilterEditor(3);
  EXPECT_EQ(grid_->FilterEditor(), nullptr);
  grid_->ShowFilterEditor(7);
  EXPECT_EQ(grid_->FilterEditor(), nullptr);
  grid_->STFilter()->SetVisible(false);
  grid_->ShowFilterEditor(1);
  EXPECT_EQ(grid_->FilterEditor(), nullptr);

  grid_->STFilter()->SetVisible(true);
  grid_->ShowFilterEditor(1);
  ASSERT_TRUE(Editor()->Visible());
  // Hiding the filter row hides the editor.
  grid_->STFilter()->SetVisible(false);
  EXPECT_FALSE(Editor()->Visible());
}

// While the filter row's update counter is raised, neither hiding nor showing the editor has any
// effect. Hiding works again once EndUpdate brings the counter back down.
TEST_F(FilterRowTest, UpdateCounterFreezesTheEditor) {
  grid_->ShowFilterEditor(1);
  grid_->STFilter()->BeginUpdate();
  grid_->SetFilterEditorVisible(false);
  EXPECT_TRUE(Editor()->Visible());
  EXPECT_TRUE(grid_->FilterEditing());
  grid_->STFilter()->EndUpdate();
  grid_->SetFilterEditorVisible(false);
  EXPECT_FALSE(Editor()->Visible());
  grid_->STFilter()->BeginUpdate();
  grid_->ShowFilterEditor(1);
  EXPECT_FALSE(Editor()->Visible());
  grid_->STFilter()->EndUpdate();
}

// Column 2's filter is hidden, so every move skips it. The cases run as one chain: each key starts
// from the column the previous case left the editor on.
TEST_F(FilterRowTest, KeysMoveBetweenFilterableColumns) {
  grid_->Columns()->Items(2)->STFilter()->SetVisible(false);
  grid_->ShowFilterEditor(0);
  struct Case {
    Word key;
    TShiftState shift;
    String text;  // editor text before the key, caret at its end
    int expect;
  } cases[] = {
      {VK_TAB, {}, "", 1},                  // 0 -> 1
      {VK_TAB, {}, "", 3},                  // 2 is not filterable
      {VK_TAB, {}, "", 4},
      {VK_TAB, {}, "", 0},                  // wraps to the first
      {VK_TAB, {ssShift}, "", 4},           // and back to the last
      {VK_LEFT, {}, "12", 4},               // caret not at the start: stays
      {VK_HOME, {ssCtrl}, "12", 0},
      {VK_RIGHT, {}, "", 1},                // empty text: the caret is at the end
      {VK_END, {}, "", 4},
      {VK_LEFT, {ssCtrl}, "34", 0},
      {VK_RIGHT, {ssCtrl}, "34", 4},
      {VK_RIGHT, {}, "34", 0},              // wraps on the first step
  };
  for (const Case& c : cases) {
    Editor()->SetText(c.text);
    // The caret goes to the end of the text, so Left only leaves the cell when the text is empty
    // (or fully selected, as below). Right leaves it whenever the caret is at the end.
    Editor()->SetSelStart(static_cast<int>(c.text.size()));
    Editor()->SetSelLength(0);
    Key(c.key, c.shift);
    EXPECT_EQ(grid_->FilterEditorColumn(), c.expect) << "key " << c.key << " text " << c.text;
  }
  // The whole text selected counts as caret at the start.
  grid_->ShowFilterEditor(3);
  Editor()->SetText("abc");
  Editor()->SelectAll();
  Key(VK_LEFT);
  EXPECT_EQ(grid_->FilterEditorColumn(), 1);

  // Without dgTabs, Tab stays.
  grid_->SetOptions(grid_->Options() - TDBGridOptions{dgTabs});
  Key(VK_TAB);
  EXPECT_EQ(grid_->FilterEditorColumn(), 1);
}

// The last filterable column is followed by one that cannot be filtered:
// the keys through the editor's window wrap over it to the first and back.
TEST_F(FilterRowTest, MovesWrapOverAnUnfilterableLastColumn) {
  // Only columns 1 to 3 can be filtered now. From 3, Tab passes hidden 4, wraps, passes hidden 0
  // and stops at 1. Backtab walks the same path in reverse.
  grid_->Columns()->Items(4)->STFilter()->SetVisible(false);
  grid_->Columns()->Items(0)->STFilter()->SetVisible(false);
  grid_->ShowFilterEditor(3);
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int expect;
  } cases[] = {{Qt::Key_Tab, Qt::NoModifier, 1},     // 3 -> (4) -> (0) -> 1
               {Qt::Key_Backtab, Qt::ShiftModifier, 3},  // 1 -> (0) -> (4) -> 3
               {Qt::Key_Right, Qt::NoModifier, 1},       // 3 -> 1 again
               {Qt::Key_Left, Qt::NoModifier, 3}};
  // Unlike Key(), SendKey drives the editor's own window with Qt key events, so this checks the
  // path through the editor widget. The empty text puts the caret at both ends at once.
  for (const Case& c : cases) {
    Editor()->SetText(String());
    SendKey(Editor(), c.key, c.mods);
    EXPECT_EQ(grid_->FilterEditorColumn(), c.expect) << "key " << c.key;
  }
}

// Raw window messages sent to the editor's handle must reach the grid's handlers. WM_KEYDOWN Tab
// moves from 1 to 2, and WM_CHAR 13 (Enter) stores "> 1" into column 2 and applies once.
TEST_F(FilterRowTest, EditorMessagesReachTheGrid) {
  int applied = 0;
  grid_->SetOnApplyFilter([&](TObject*) { ++applied; });
  grid_->ShowFilterEditor(1);
  HWND h = Editor()->Handle();
  SendMessage(h, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(grid_->FilterEditorColumn(), 2);
  Editor()->SetText("> 1");
  SendMessage(h, WM_CHAR, 13, 0);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(grid_->Columns()->Items(2)->STFilter()->FilterText(), "> 1");
}

TEST_F(FilterRowTest, SettingFilterRowVisibilityToItsValueDoesNotRelayout) {
  // The recording grid logs its layout calls. The log is cleared after set-up so that only the two
  // visibility changes are seen.
  auto* g = new TRecordingGrid(form_);
  g->SetParent(form_);
  g->SetDataSource(src_);
  g->calls.clear();
  // The filter row starts hidden, so setting false again must not lay out. Setting true does, and
  // TitleOffset becomes 2: the title row plus the filter row.
  g->STFilter()->SetVisible(false);
  EXPECT_TRUE(g->calls.empty());
  g->STFilter()->SetVisible(true);
  EXPECT_FALSE(g->calls.empty());
  EXPECT_EQ(g->TitleOffset(), 2);
}

// Up on the filter row is swallowed (the key becomes 0). There is no row above it to move to.
TEST_F(FilterRowTest, UpIsSwallowedDownLeavesForTheFirstShownRecord) {
  grid_->ShowFilterEditor(1);
  Word k = VK_UP;
  grid_->FilterEditKeyDown(Editor(), k, {});
  EXPECT_EQ(k, 0);
  ds_->Last();
  ASSERT_EQ(ds_->RecNo(), 3);
  // RecNo minus the active buffer row gives the record shown in the grid's top data row. For
  // example, RecNo 3 at ActiveRecord 2 gives 1. Down from the filter row must move the dataset
  // there and close the editor, keeping column 2 selected.
  const int first_shown = 3 - grid_->DataLink()->ActiveRecord();
  grid_->ShowFilterEditor(2);
  k = VK_DOWN;
  grid_->FilterEditKeyDown(Editor(), k, {});
  EXPECT_EQ(k, 0);
  EXPECT_FALSE(Editor()->Visible());
  EXPECT_FALSE(grid_->FilterEditing());
  EXPECT_EQ(grid_->SelectedIndex(), 2);
  EXPECT_EQ(ds_->RecNo(), first_shown);
  // F2: the caret to the end, no selection.
  grid_->ShowFilterEditor(1);
  Editor()->SetText("abc");
  Editor()->SelectAll();
  // F2 in the filter editor drops the selection and puts the caret after the last character.
  Key(VK_F2);
  EXPECT_EQ(Editor()->SelStart(), 3);
  EXPECT_EQ(Editor()->SelLength(), 0);
}

// Enter is swallowed (the key becomes 0), the text is stored and parsed by the AMOUNT column as a
// number, and the grid's OnApplyFilter fires once with the grid as Sender.
TEST_F(FilterRowTest, EnterStoresParsesAndApplies) {
  int applied = 0;
  grid_->SetOnApplyFilter([&](TObject* Sender) {
    EXPECT_EQ(Sender, grid_);
    ++applied;
  });
  grid_->ShowFilterEditor(2);
  Editor()->SetText("> 15");
  WideChar key = 13;
  grid_->FilterEditKeyPress(Editor(), key);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(applied, 1);
  TSTFilterExpressionEh e = grid_->Columns()->Items(2)->STFilter()->GetExpression();
  EXPECT_EQ(e.OperandType, botNumber);
  EXPECT_EQ(e.Operator1, foGreaterThan);
  EXPECT_DOUBLE_EQ(e.Operand1.AsDouble(), 15.0);
  // The editor shows the stored text again for the column.
  EXPECT_TRUE(Editor()->Visible());
  EXPECT_EQ(Editor()->Text(), "> 15");

  // A text that does not parse raises from the store and stays in the editor.
  Editor()->SetText("In 1,2");
  EXPECT_THROW(grid_->ApplyFilter(), Exception);
  EXPECT_EQ(Editor()->Text(), "In 1,2");
  EXPECT_EQ(applied, 1);
  // Ordinary characters pass through FilterEditKeyPress unchanged.
  key = 'a';
  grid_->FilterEditKeyPress(Editor(), key);
  EXPECT_EQ(key, 'a');
}

// The filter row hidden while its editor holds a text its column refuses:
// the row is left and the grid laid out without it before the refusal is
// reported, and the grid paints again.
TEST_F(FilterRowTest, HidingTheRowOverARefusedTextLeavesItFirst) {
  form_->Show();
  const TRect cell = grid_->CellRect(grid_->IndicatorOffset() + 2, grid_->TitleOffset() - 1);
  SendClick(grid_, TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2});
  ASSERT_TRUE(grid_->FilterEditing());
  TypeKeys(Editor(), "In 1,2");
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* E) { errors.push_back(E->Message()); });
  // The refusal still raises, but the grid has already left the filter row: the editor is hidden,
  // TitleOffset is back to 1, and Row points at the active record's data row.
  EXPECT_THROW(grid_->STFilter()->SetVisible(false), Exception);
  EXPECT_FALSE(grid_->FilterEditing());
  EXPECT_FALSE(Editor()->Visible());
  EXPECT_EQ(grid_->TitleOffset(), 1);
  EXPECT_EQ(grid_->Row(), grid_->TitleOffset() + grid_->DataLink()->ActiveRecord());
  // grab() forces a paint. gtest only streams errors.front() when the expectation fails, and that
  // happens only when the vector is not empty.
  grid_->Widget()->grab();
  EXPECT_TRUE(errors.empty()) << errors.front();
  // The handler is global to the application, so it is reset before it can outlive the captured
  // vector.
  Application->SetOnException({});
}

// A column with no list has no drop-down button and no fill handler. Once CODE is bound to a list,
// its editor shows a sizable drop-down box with the default width of 100 and 17 rows.
TEST_F(FilterRowTest, PlainColumnHasNoDropDown) {
  grid_->ShowFilterEditor(1);
  EXPECT_FALSE(Editor()->EditButton()->Visible());
  EXPECT_FALSE(Editor()->OnFillItems());
  BindCodeList();
  grid_->ShowFilterEditor(4);
  EXPECT_TRUE(Editor()->EditButton()->Visible());
  EXPECT_TRUE(Editor()->DropDownBox()->Sizable());
  EXPECT_EQ(Editor()->DropDownBox()->Width(), 100);
  EXPECT_EQ(Editor()->DropDownBox()->Rows(), 17);
}

TEST_F(FilterRowTest, DropDownOffersSortEntriesOnlyForSortableTitles) {
  BindCodeList();
  // Four fixed entries followed by the three distinct CODE values. The sortable layout puts two
  // order entries and a "-" separator in front of them.
  const std::vector<String> base{"(Clear filter)", "(All)", "(Not empty)", "(Empty)", "Y", "n", "x"};
  std::vector<String> sorted{"(Order by descending)", "(Order by ascending)", "-"};
  sorted.insert(sorted.end(), base.begin(), base.end());
  struct Case {
    bool auto_sort, title_button;
    const std::vector<String>& expect;
  } cases[] = {{false, false, base}, {true, false, base}, {false, true, base}, {true, true, sorted}};
  for (const Case& c : cases) {
    const TDBGridEhOptions sort{dghAutoSortMarking};
    grid_->SetOptionsEh(c.auto_sort ? grid_->OptionsEh() + sort : grid_->OptionsEh() - sort);
    grid_->Columns()->Items(4)->Title()->SetTitleButton(c.title_button);
    grid_->ShowFilterEditor(4);
    grid_->FilterEditGetItemsList(Editor());
    std::vector<String> items = Items();
    // The value list is sorted by the locale; compare as sets after the fixed entries.
    ASSERT_EQ(items.size(), c.expect.size());
    // Everything but the last three items is fixed and compared in order. For base, fixed is 7 - 3
    // = 4; for sorted, it is 10 - 3 = 7.
    const size_t fixed = c.expect.size() - 3;
    EXPECT_EQ(std::vector<String>(items.begin(), items.begin() + fixed),
              std::vector<String>(c.expect.begin(), c.expect.begin() + fixed));
    // The values come sorted by the locale, so they are sorted again with std::sort before
    // comparing. That makes the check independent of collation.
    std::vector<String> values(items.begin() + fixed, items.end());
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<String>{"Y", "n", "x"}));
  }
}

TEST_F(FilterRowTest, ChoosingFixedEntries) {
  BindCodeList();
  int applied = 0, sorted = 0;
  grid_->SetOnApplyFilter([&](TObject*) { ++applied; });
  grid_->SetOnSortMarkingChanged([&](TObject*) { ++sorted; });
  // Multi-sort marking is on and columns 0 and 1 are marked. This shows that a drop-down order
  // entry replaces all existing markers rather than adding to them.
  grid_->SetOptionsEh(grid_->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking, dghMultiSortMarking});
  for (int i = 0; i < grid_->Columns()->Count(); ++i) grid_->Columns()->Items(i)->Title()->SetTitleButton(true);
  grid_->Columns()->Items(0)->Title()->SetSortMarker(smDownEh);
  grid_->Columns()->Items(1)->Title()->SetSortMarker(smUpEh);
  ASSERT_EQ(grid_->SortMarkedColumns()->Count(), 2);

  grid_->ShowFilterEditor(4);
  // (Empty) and (Not empty) write the Null forms into the editor. With the default style nothing
  // is applied until Enter.
  Choose("(Empty)");
  EXPECT_EQ(Editor()->Text(), "=Null");
  EXPECT_EQ(applied, 0);  // not until Enter with the default style

  Choose("(Not empty)");
  EXPECT_EQ(Editor()->Text(), "<>Null");
  // An order entry leaves the editor text alone and fires OnSortMarkingChanged once. It clears the
  // markers on columns 0 and 1 and leaves column 4 as the only marked column, with smUpEh for
  // descending and smDownEh for ascending as checked here.
  Choose("(Order by descending)");
  EXPECT_EQ(Editor()->Text(), "<>Null");
  EXPECT_EQ(sorted, 1);
  EXPECT_EQ(grid_->Columns()->Items(0)->Title()->SortMarker(), smNoneEh);
  EXPECT_EQ(grid_->Columns()->Items(1)->Title()->SortMarker(), smNoneEh);
  EXPECT_EQ(grid_->Columns()->Items(4)->Title()->SortMarker(), smUpEh);
  ASSERT_EQ(grid_->SortMarkedColumns()->Count(), 1);
  EXPECT_EQ(grid_->SortMarkedColumns()->Items(0), grid_->Columns()->Items(4));
  Choose("(Order by ascending)");
  EXPECT_EQ(grid_->Columns()->Items(4)->Title()->SortMarker(), smDownEh);

  // A value is taken as text.
  Choose("x");
  EXPECT_EQ(Editor()->Text(), "x");
  EXPECT_EQ(applied, 0);

  // With ApplyFilterOnCloseUp a value and the fixed entries apply at once.
  TDBGridEhStyle style;
  style.SetApplyFilterOnCloseUp(true);
  grid_->SetStyle(&style);
  // With ApplyFilterOnCloseUp, picking a value applies at once. (All) empties the text and applies
  // as well.
  Choose("n");
  EXPECT_EQ(applied, 1);
  Choose("(All)");
  EXPECT_EQ(Editor()->Text(), "");
  EXPECT_EQ(applied, 2);
  grid_->SetStyle(nullptr);

  // (Clear filter) empties the filters of every column, including column 1 that the editor is not
  // on. It applies once and leaves filter editing.
  grid_->Columns()->Items(1)->STFilter()->SetFilterText("two");
  grid_->ShowFilterEditor(4);
  Editor()->SetText("Y");
  Choose("(Clear filter)");
  EXPECT_EQ(applied, 3);
  EXPECT_EQ(grid_->Columns()->Items(1)->STFilter()->FilterText(), "");
  EXPECT_EQ(grid_->Columns()->Items(4)->STFilter()->FilterText(), "");
  EXPECT_EQ(grid_->Columns()->Items(4)->STFilter()->GetExpression().Operator1, foNon);
  EXPECT_FALSE(grid_->FilterEditing());
}

// A drop-down resized by the user is written into the column's filter on CloseUp. Moving away and
// back reopens it at that size.
TEST_F(FilterRowTest, ResizedDropDownIsRememberedPerColumn) {
  BindCodeList();
  grid_->ShowFilterEditor(4);
  Editor()->DropDown();
  Editor()->DropDownBox()->SetWidth(230);
  Editor()->DropDownBox()->SetRows(5);
  Editor()->PopupListbox()->SetItemIndex(Editor()->Items()->IndexOf("x"));
  Editor()->CloseUp(true);
  EXPECT_EQ(grid_->Columns()->Items(4)->STFilter()->DropDownWidth(), 230);
  EXPECT_EQ(grid_->Columns()->Items(4)->STFilter()->DropDownRows(), 5);
  grid_->ShowFilterEditor(1);
  grid_->ShowFilterEditor(4);
  EXPECT_EQ(Editor()->DropDownBox()->Width(), 230);
  EXPECT_EQ(Editor()->DropDownBox()->Rows(), 5);
}

// ---------------------------------------------------------------------------
// Column filters

TEST_F(FilterRowTest, FilterTextIsTypedByTheFieldAndWrittenBack) {
  // Each case gives a column, the text typed, the operand type that column's field implies, the
  // first operator, and the normalised text GetExpressionAsText writes back.
  struct Case {
    int column;
    String text;
    TSTOperandTypeEh type;
    TSTFilterOperatorEh op;
    String written;
  } cases[] = {
      {0, "> 1", botNumber, foGreaterThan, "> 1"},
      {1, "O'Brien", botString, foLike, "~ 'O''Brien'"},
      {1, "='It''s' | =x", botString, foEqual, "= 'It''s' OR = 'x'"},
      {2, "<> Null", botNumber, foNotNull, "<>Null"},
      {3, "=True", botBoolean, foEqual, "= 'True'"},
      {4, "In (a,b)", botString, foIn, "In ('a','b')"},
  };
  for (const Case& c : cases) {
    TSTColumnFilterEh* f = grid_->Columns()->Items(c.column)->STFilter();
    f->SetFilterText(c.text);
    EXPECT_EQ(f->FilterText(), c.text);
    EXPECT_EQ(f->GetExpression().OperandType, c.type) << c.text;
    EXPECT_EQ(f->GetExpression().Operator1, c.op) << c.text;
    String written;
    f->GetExpressionAsText(written);
    EXPECT_EQ(written, c.written);
    // What is written parses to the same text again.
    f->SetFilterText(written);
    String again;
    f->GetExpressionAsText(again);
    EXPECT_EQ(again, written);
  }
  TSTColumnFilterEh* f = grid_->Columns()->Items(1)->STFilter();
  // A quote inside an unquoted operand is taken literally, both in the expression and in
  // GetFilterValue. A quoted operand with no closing quote raises, and so does a non-number on
  // numeric column 0.
  f->SetFilterText("=O'Brien");
  EXPECT_EQ(VarToStr(f->GetExpression().Operand1), "O'Brien");
  Variant v;
  f->GetFilterValue(v);
  EXPECT_EQ(VarToStr(v), "O'Brien");
  EXPECT_THROW(f->SetFilterText("'O''Brien"), Exception);
  EXPECT_THROW(grid_->Columns()->Items(0)->STFilter()->SetFilterText("abc"), Exception);
  // Clear empties the text and resets the operator to foNon.
  f->Clear();
  EXPECT_EQ(f->FilterText(), "");
  EXPECT_EQ(f->GetExpression().Operator1, foNon);
}

TEST_F(FilterRowTest, ListBoundFilterLooksUpTheKey) {
  // A list of codes: KEY_ID -> TITLE.
  auto* list = new TMemDataSet(form_);
  list->FieldDefs()->Add("KEY_ID", ftInteger);
  list->FieldDefs()->Add("TITLE", ftString, 20);
  list->Open();
  list->AppendRows({{10, "alpha"}, {20, "beta"}, {30, "gamma"}});
  list->First();
  list->Next();  // on "beta"
  auto* src = new TDataSource(form_);
  src->SetDataSet(list);
  TSTColumnFilterEh* f = grid_->Columns()->Items(0)->STFilter();
  f->SetKeyField("KEY_ID");
  f->SetListField("TITLE");
  f->SetListSource(src);
  // The lists are filled and the list keeps its record.
  EXPECT_EQ(f->ListValues()->CommaText(), "alpha,beta,gamma");
  EXPECT_EQ(f->KeyValues()->CommaText(), "10,20,30");
  EXPECT_EQ(list->FieldByName("TITLE")->AsString(), "beta");
  // Rows appended later are picked up: there are 4 keys now. AppendRows leaves the cursor on the
  // new row.
  list->Next();
  list->AppendRows({{40, "delta"}});
  EXPECT_EQ(f->KeyValues()->Count(), 4);
  EXPECT_EQ(list->FieldByName("TITLE")->AsString(), "delta");

  // A typed list text is looked up into its key: "gamma" gives 30, as an In test on the key.
  // GetExpressionAsText still writes the list text, not the key.
  f->SetFilterText("gamma");
  EXPECT_EQ(f->KeyValue().AsInteger(), 30);
  EXPECT_EQ(f->GetExpression().Operator1, foIn);
  Variant v;
  f->GetFilterValue(v);
  EXPECT_EQ(v.AsInteger(), 30);
  String text;
  f->GetExpressionAsText(text);
  EXPECT_EQ(text, "gamma");
  // An unknown text gives a Null key and foNull, so it matches nothing rather than everything. An
  // empty text gives foNon.
  f->SetFilterText("omega");
  EXPECT_TRUE(VarIsNull(f->KeyValue()));
  EXPECT_EQ(f->GetExpression().Operator1, foNull);
  f->SetFilterText("");
  EXPECT_EQ(f->GetExpression().Operator1, foNon);

  // The editor shows the key value with the typed text.
  f->SetFilterText("beta");
  // Opening the editor on column 0 shows the stored text. Showing it must not change FilterText or
  // the key looked up.
  grid_->ShowFilterEditor(0);
  EXPECT_EQ(Editor()->Text(), "beta");
  EXPECT_EQ(f->FilterText(), "beta") << "the editor's texts on the way are not the filter's";
  EXPECT_EQ(f->KeyValue().AsInteger(), 20);
  EXPECT_TRUE(f->CanDropDown());
  // Column 1 has no list source of its own and the grid's dataset gives no value lists, so it
  // cannot drop down.
  EXPECT_FALSE(grid_->Columns()->Items(1)->STFilter()->CanDropDown());

  // Assign copies the binding.
  TSTColumnFilterEh copy(nullptr);
  copy.Assign(f);
  EXPECT_EQ(copy.ListSource(), src);
  EXPECT_EQ(copy.KeyField(), "KEY_ID");
  EXPECT_EQ(copy.ListField(), "TITLE");
  copy.SetListSource(nullptr);

  // The list source may go first; a text typed then has no key.
  delete src;
  EXPECT_EQ(f->ListSource(), nullptr);
  EXPECT_FALSE(f->CanDropDown());
  f->SetFilterText("gamma");
  EXPECT_TRUE(VarIsNull(f->KeyValue()));
  EXPECT_EQ(f->GetExpression().Operator1, foNull);
}

// Without its own DataField, the filter reports the column's field name. Setting DataField
// overrides it.
TEST_F(FilterRowTest, DataFieldNameFallsBackToTheColumn) {
  TSTColumnFilterEh* f = grid_->Columns()->Items(1)->STFilter();
  String name;
  f->GetDataFieldName(name);
  EXPECT_EQ(name, "NAME");
  f->SetDataField("CODE");
  f->GetDataFieldName(name);
  EXPECT_EQ(name, "CODE");
}

// ---------------------------------------------------------------------------
// The data service and the dataset-feature handlers

class TRecordingFeatures : public TDatasetFeaturesEh {
 public:
  int* filters;
  int* sorts;
  TRecordingFeatures(int* F, int* S) : filters(F), sorts(S) {}
  void ApplySorting(TCustomDBGridEh*, TDataSet*, bool IsReopen) override {
    EXPECT_TRUE(IsReopen);
    ++*sorts;
  }
  void ApplyFilter(TCustomDBGridEh* Grid, TDataSet* DataSet, bool IsReopen) override {
    EXPECT_TRUE(IsReopen);
    EXPECT_TRUE(Grid->ApplyingFilter());
    EXPECT_EQ(DataSet, Grid->DataSource()->DataSet());
    ++*filters;
  }
};

// Appliers are chosen in this order: the grid's own events, then the data service's handlers, then
// the features registered for the dataset's class. Only the first one present runs.
TEST_F(FilterRowTest, ApplyingGoesToTheEventTheServiceOrTheHandler) {
  ASSERT_NE(DBGridEhDataService(), nullptr);
  // No applier: nothing happens and nothing raises.
  grid_->ApplyFilter();
  grid_->DefaultApplySorting();

  int filters = 0, sorts = 0;
  RegisterDatasetFeaturesEh(new TRecordingFeatures(&filters, &sorts), GetClassInfo(ds_));
  grid_->ApplyFilter();
  grid_->SortMarkingChanged();
  EXPECT_EQ(filters, 1);
  EXPECT_EQ(sorts, 1);
  // ApplyingFilter is only raised during the call; it is lowered again afterwards.
  EXPECT_FALSE(grid_->ApplyingFilter());

  int service_filters = 0, service_sorts = 0;
  DBGridEhDataService()->SetOnApplyFilter([&](TCustomDBGridEh* G) {
    EXPECT_EQ(G, grid_);
    ++service_filters;
  });
  DBGridEhDataService()->SetOnApplySorting([&](TCustomDBGridEh*) { ++service_sorts; });
  grid_->ApplyFilter();
  grid_->SortMarkingChanged();
  EXPECT_EQ(service_filters, 1);
  EXPECT_EQ(service_sorts, 1);

  int grid_filters = 0, grid_sorts = 0;
  grid_->SetOnApplyFilter([&](TObject*) { ++grid_filters; });
  grid_->SetOnSortMarkingChanged([&](TObject*) { ++grid_sorts; });
  grid_->ApplyFilter();
  grid_->SortMarkingChanged();
  EXPECT_EQ(grid_filters, 1);
  EXPECT_EQ(grid_sorts, 1);
  EXPECT_EQ(service_filters, 1);
  EXPECT_EQ(filters, 1);

  // The service and the features registry are shared across tests, so both are reset here.
  DBGridEhDataService()->SetOnApplyFilter(nullptr);
  DBGridEhDataService()->SetOnApplySorting(nullptr);
  UnregisterDatasetFeaturesEh(GetClassInfo(ds_));
}

// ---------------------------------------------------------------------------
// Column storage interceptors

TStoragePropertyInterceptor* NewInterceptorFor(TPersistent* Target) {
  for (int i = 0; i < PropertyInterceptorCount(); ++i)
    if (GetClassInfo(Target)->InheritsFrom(PropertyInterceptorTargetClass(i)))
      return PropertyInterceptorClass(i)->Create(Target);
  return nullptr;
}

TEST_F(FilterRowTest, ColumnOrderRoundTripsThroughTheInterceptor) {
  TDBGridColumnsEh* cols = grid_->Columns();
  std::unique_ptr<TStoragePropertyInterceptor> i(NewInterceptorFor(cols));
  ASSERT_NE(dynamic_cast<TColumnsEhPropertyInterceptor*>(i.get()), nullptr);
  // ColumnsIndex is the columns' field names in order, each quoted and comma separated.
  const String stored = GetStrProp(i.get(), "ColumnsIndex");
  EXPECT_EQ(stored, "\"ID\",\"NAME\",\"AMOUNT\",\"FLAG\",\"CODE\"");
  auto order = [&] {
    String s;
    for (int k = 0; k < cols->Count(); ++k) s += cols->Items(k)->FieldName() + " ";
    return s;
  };
  // Names are matched without regard to case and unknown names are skipped. The named columns move
  // to the front in the given order, and the rest keep their relative order behind them.
  SetStrProp(i.get(), "ColumnsIndex", "\"code\",\"FLAG\",\"NOSUCH\"");
  EXPECT_EQ(order(), "CODE FLAG ID NAME AMOUNT ");
  SetStrProp(i.get(), "ColumnsIndex", stored);
  EXPECT_EQ(order(), "ID NAME AMOUNT FLAG CODE ");

  // The interceptor reads the columns live: an empty column set gives an empty string, and a
  // column added afterwards shows up at once.
  TCustomDBGridEh* empty = NewGrid(false);
  TColumnsEhPropertyInterceptor none(empty->Columns());
  EXPECT_EQ(none.ColumnsIndex(), "");
  empty->Columns()->Add()->SetFieldName("A");
  EXPECT_EQ(none.ColumnsIndex(), "\"A\"");
}

TEST_F(FilterRowTest, ColumnWidthRoundTripsThroughTheInterceptor) {
  TColumnEh* c = grid_->Columns()->Items(1);
  std::unique_ptr<TStoragePropertyInterceptor> i(NewInterceptorFor(c));
  ASSERT_NE(dynamic_cast<TColumnEhPropertyInterceptor*>(i.get()), nullptr);
  // Writing Width through the interceptor sets the column's width.
  SetOrdProp(i.get(), "Width", 77);
  EXPECT_EQ(c->Width(), 77);
  EXPECT_EQ(GetOrdProp(i.get(), "Width"), 77);
  // With auto-fit on, a stored width goes to FittedWidth and the shown width is left as it was.
  grid_->SetAutoFitColWidths(true);
  const int now = c->Width();
  SetOrdProp(i.get(), "Width", 55);
  EXPECT_EQ(c->Width(), now);
  EXPECT_EQ(c->FittedWidth(), 55);
}

// The grid's focus request answers true while the user types in its filter
// row, even when its own window did not take the focus; not otherwise.
TEST_F(FilterRowTest, FocusedFilterEditorCountsAsTheGridsFocus) {
  // SetFocus is overridden to do nothing, so the grid's own window never takes focus. AcquireFocus
  // can then only be true because the filter editor has it.
  class TRefusingGrid : public TCustomDBGridEh {
   public:
    using TCustomDBGridEh::TCustomDBGridEh;
    void SetFocus() override {}  // the window system keeps the focus where it is
  };
  delete grid_;
  grid_ = new TRefusingGrid(form_);
  grid_->SetBounds(0, 0, 400, 200);
  grid_->SetParent(form_);
  grid_->SetDataSource(src_);
  grid_->STFilter()->SetVisible(true);
  form_->Show();
  form_->Widget()->activateWindow();
  // Focus only moves within the active window, and activation arrives through the event loop.
  // Messages are pumped, at most 500 times, until the form is active.
  for (int i = 0; i < 500 && QApplication::activeWindow() != form_->Widget(); ++i) Application->ProcessMessages();
  grid_->ShowFilterEditor(1);
  Editor()->SetFocus();
  ASSERT_TRUE(Editor()->Focused());
  EXPECT_TRUE(grid_->AcquireFocus());
  // The edit is placed at 250, below the grid's 200-pixel height, and taking focus there leaves
  // the filter editor.
  TEdit* other = new TEdit(form_);
  other->SetParent(form_);
  other->SetTop(250);
  other->SetFocus();
  ASSERT_FALSE(Editor()->Focused());
  EXPECT_FALSE(grid_->AcquireFocus());
}

// ---------------------------------------------------------------------------
// Lifetimes

TEST_F(FilterRowTest, GridGoesFirstWithItsEditorShown) {
  grid_->ShowFilterEditor(1);
  Editor()->SetText("x");
  delete grid_;
  // Cleared so grid_ no longer points at the freed grid.
  grid_ = nullptr;
  // The form holds nothing of the grid's any more.
  for (int i = 0; i < form_->ComponentCount(); ++i)
    EXPECT_EQ(dynamic_cast<TInplaceFilterEditEh*>(form_->Components(i)), nullptr);
}

// When the editor is deleted on its own, the grid drops its reference to it. Applying then works
// without an editor, and the next ShowFilterEditor builds a fresh one.
TEST_F(FilterRowTest, EditorGoesFirst) {
  grid_->ShowFilterEditor(1);
  delete grid_->FilterEditor();
  EXPECT_EQ(grid_->FilterEditor(), nullptr);
  grid_->ApplyFilter();
  grid_->ShowFilterEditor(2);
  ASSERT_NE(grid_->FilterEditor(), nullptr);
  EXPECT_TRUE(Editor()->Visible());
}

// An in-memory table that offers the grid the value lists of its fields.
class TValueListTable : public TMemDataSet, public IMemTableEh {
 public:
  using TMemDataSet::TMemDataSet;
  // Each call records the field asked for and rebinds the same list_ member. The returned pointer
  // stays valid as long as the table does, and a later call points it at another field.
  IMemTableDataFieldValueListEh* GetFieldValueList(const String& FieldName) override {
    asked.push_back(FieldName);
    list_.SetDataSet(this);
    list_.SetFieldName(FieldName);
    return &list_;
  }
  std::vector<String> asked;

 private:
  TDatasetFieldValueListEh list_;
};

TEST_F(FilterRowTest, MemoryTableGivesTheValueList) {
  auto* table = new TValueListTable(form_);
  table->FieldDefs()->Add("ID", ftInteger);
  table->FieldDefs()->Add("CITY", ftString, 20);
  table->Open();
  table->AppendRows({{1, "Минск"}, {2, "Омск"}, {3, "Минск"}});
  table->First();
  auto* src = new TDataSource(form_);
  src->SetDataSet(table);
  grid_->SetDataSource(src);
  // Because the dataset implements IMemTableEh, the grid finds the interface on it. CITY then gets
  // a drop-down without any list source.
  EXPECT_EQ(grid_->MemTableIntf(), static_cast<IMemTableEh*>(table));
  grid_->ShowFilterEditor(1);
  EXPECT_TRUE(Editor()->EditButton()->Visible()) << "the table's columns drop down";
  Editor()->DropDown();
  EXPECT_EQ(table->asked, (std::vector<String>{"CITY"}));
  std::vector<String> items = Items();
  ASSERT_GE(items.size(), 2u);
  // The duplicate city appears once, so the list ends with the two distinct values.
  EXPECT_EQ(std::vector<String>(items.end() - 2, items.end()), (std::vector<String>{"Минск", "Омск"}));
  Editor()->CloseUp(false);
  // A list source of the column's own goes before the table's lists.
  list_src_ = new TDataSource(form_);
  list_src_->SetDataSet(ds_);
  grid_->Columns()->Items(1)->STFilter()->SetListSource(list_src_);
  grid_->Columns()->Items(1)->STFilter()->SetListField("NAME");
  // Moving away and back makes the editor rebuild its drop-down setup for column 1.
  grid_->ShowFilterEditor(0);
  grid_->ShowFilterEditor(1);
  Editor()->DropDown();
  EXPECT_EQ(table->asked.size(), 1u);
  EXPECT_EQ(Items().back(), "two");
  Editor()->CloseUp(false);
  // Closing the table clears the grid's interface to it.
  table->Close();
  EXPECT_EQ(grid_->MemTableIntf(), nullptr);
}

// A press on a filter cell opens the editor there; the next press, on the
// editor, pairs with it into a double click, and a third pairs with nothing.
TEST_F(FilterRowTest, PressOnAFilterCellPairsWithOneLaterPressOnly) {
  grid_->ShowFilterEditor(0);
  int doubles = 0;
  Editor()->SetOnDblClick([&](TObject*) { ++doubles; });
  // The editor is hidden first, so the first press has to open it again.
  grid_->SetFilterEditorVisible(false);
  // Each press sends a left-button press and release with an explicit timestamp. That lets the
  // test place presses 100 ms apart, inside the double-click interval.
  auto press = [](QWidget* W, QPoint P, ulong Time) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, P, W->mapToGlobal(P), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      e.setTimestamp(Time);
      QCoreApplication::sendEvent(W, &e);
    }
  };
  const TRect cell = grid_->CellRect(grid_->DataToRawColumn(1), grid_->TitleOffset() - 1);
  const QPoint p(cell.Left + 6, cell.Top + 6);
  press(grid_->Widget(), p, 10000);
  ASSERT_TRUE(Editor()->Visible());
  EXPECT_EQ(grid_->FilterEditorColumn(), 1);
  EXPECT_EQ(doubles, 0) << "the press that opens the editor is a single one";
  // The same screen point is mapped from the grid's coordinates into the editor's, so the second
  // press lands where the first one did.
  const QPoint q = Editor()->Widget()->mapFromGlobal(grid_->Widget()->mapToGlobal(p));
  press(Editor()->Widget(), q, 10100);
  EXPECT_EQ(doubles, 1);
  press(Editor()->Widget(), q, 10200);
  EXPECT_EQ(doubles, 1) << "the grid's press is taken once";
}

TEST_F(FilterRowTest, DataSetClosesAndReopensWithAFilterSet) {
  // The columns are marked customized so that closing and reopening the dataset keeps these five
  // columns and their filters.
  grid_->Columns()->SetState(csCustomized);
  ASSERT_EQ(grid_->Columns()->Count(), 5);
  grid_->ShowFilterEditor(2);
  Editor()->SetText(">15");
  grid_->ApplyFilter();
  // FilterText survives the close, and applying with the dataset closed does not raise. After
  // reopening, the text is parsed again against the field.
  ds_->Close();
  EXPECT_EQ(grid_->Columns()->Items(2)->STFilter()->FilterText(), ">15");
  grid_->ApplyFilter();
  grid_->ShowFilterEditor(1);
  ds_->Open();
  EXPECT_EQ(grid_->Columns()->Items(2)->STFilter()->GetExpression().Operator1, foGreaterThan);
  grid_->ShowFilterEditor(2);
  EXPECT_EQ(Editor()->Text(), ">15");
}

}  // namespace

namespace {

// The filter row with and without dgAlwaysShowEditor, the focus in the form:
// each way in (a press on a filter cell, Up on the first record, Ctrl+Up on
// another) opens the filter editor with the focus and keeps it; each way out
// (Down, a press on a data cell) closes it with its text stored and gives the
// focus to the cell editor where it is always shown, else to the grid.
TEST_F(FilterRowTest, FilterRowOpensAndLeavesWithOrWithoutAlwaysShownEditor) {
  // 2 × 3 × 2 = 12 runs. Each run resets the option, clears column 1's filter, goes to the first
  // record and column 1, and shows the form with focus in the grid.
  enum Way { kPress, kUpOnFirst, kCtrlUp, kDown, kPressOnData };
  auto focused = [] { return FindControl(GetFocus()); };
  // Keys go to whatever control holds focus now, so they follow focus moves as a user's keys
  // would. The ASSERT only ends this lambda, not the run.
  auto key = [&](int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    auto* to = dynamic_cast<TWinControl*>(focused());
    ASSERT_NE(to, nullptr);
    SendKey(to, Key, Mods);
  };
  auto centre = [&](int Column, int Row) {
    const TRect r = grid_->CellRect(grid_->DataToRawColumn(Column), Row);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  };
  for (bool always : {false, true}) {
    for (Way in : {kPress, kUpOnFirst, kCtrlUp}) {
      for (Way out : {kDown, kPressOnData}) {
        SCOPED_TRACE(testing::Message() << "always " << always << " in " << in << " out " << out);
        const TDBGridOptions option{dgAlwaysShowEditor};
        grid_->SetOptions(always ? grid_->Options() + option : grid_->Options() - option);
        grid_->Columns()->Items(1)->STFilter()->Clear();
        ds_->First();
        grid_->SetSelectedIndex(1);
        ShowWithFocusIn(form_, grid_);
        ASSERT_TRUE(grid_->IsGridOrEditorFocused());
        ASSERT_EQ(grid_->InplaceEditor() != nullptr && grid_->InplaceEditor()->Visible(), always);

        switch (in) {
          case kPress: SendClick(grid_, centre(1, grid_->TitleOffset() - 1)); break;
          case kUpOnFirst: key(Qt::Key_Up); break;
          // Ctrl+Up from the last record opens the filter row without moving the dataset.
          default:
            ds_->Last();
            key(Qt::Key_Up, Qt::ControlModifier);
            EXPECT_EQ(ds_->RecNo(), 3) << "Ctrl+Up only opens the filter row";
            break;
        }
        ASSERT_NE(Editor(), nullptr);
        ASSERT_TRUE(Editor()->Visible());
        EXPECT_EQ(focused(), Editor());
        EXPECT_TRUE(grid_->FilterEditing());
        EXPECT_EQ(grid_->FilterEditorColumn(), 1);
        EXPECT_FALSE(grid_->InplaceEditor() != nullptr && grid_->InplaceEditor()->Visible());
        TypeKeys(Editor(), "tw");
        EXPECT_EQ(Editor()->Text(), "tw");

        if (out == kDown) key(Qt::Key_Down);
        else SendClick(grid_, centre(2, grid_->TitleOffset() + 1));
        EXPECT_FALSE(Editor()->Visible());
        EXPECT_FALSE(grid_->FilterEditing());
        EXPECT_EQ(grid_->Columns()->Items(1)->STFilter()->FilterText(), "tw");
        EXPECT_EQ(grid_->SelectedIndex(), out == kDown ? 1 : 2);
        if (out == kPressOnData) EXPECT_EQ(ds_->RecNo(), 2);
        const bool editing = grid_->InplaceEditor() != nullptr && grid_->InplaceEditor()->Visible();
        EXPECT_EQ(editing, always);
        // Focus goes back to the cell editor when dgAlwaysShowEditor keeps it shown, and to the
        // grid otherwise.
        EXPECT_EQ(focused(), always ? static_cast<TControl*>(grid_->InplaceEditor()) : grid_);
      }
    }
  }
}

// While the filter editor is shown, what is typed on the grid (as window
// characters or as keys to its window) goes to the filter editor, whole
// characters and Backspace alike: it neither opens the cell editor nor
// starts an incremental search.
TEST_F(FilterRowTest, TypingOnTheGridGoesToTheShownFilterEditor) {
  for (bool search : {false, true}) {
    SCOPED_TRACE(search);
    // The second pass turns on incremental search and makes the grid read-only, so typed
    // characters would start a search if the grid kept them.
    if (search) {
      grid_->SetOptionsEh(grid_->OptionsEh() + TDBGridEhOptions{dghIncSearch});
      grid_->SetReadOnly(true);
    }
    grid_->Columns()->Items(1)->STFilter()->Clear();
    grid_->ShowFilterEditor(1);
    ASSERT_TRUE(Editor()->Visible());
    TypeChars(grid_, "Мо");
    // The emoji is typed and then removed by a single Backspace, which takes it out whole. That
    // leaves "Мо" for the last letter to extend.
    TypeKeys(grid_, "😀");
    grid_->Perform(WM_CHAR, VK_BACK, 0);
    TypeKeys(grid_, "х");
    EXPECT_EQ(Editor()->Text(), "Мох");
    EXPECT_EQ(grid_->Columns()->Items(1)->STFilter()->FilterText(), "Мох");
    EXPECT_FALSE(grid_->InplaceEditor() != nullptr && grid_->InplaceEditor()->Visible());
    EXPECT_FALSE(grid_->IncSearching());
    // The dataset stays in browse mode and the current record is untouched, so nothing typed
    // reached the cell.
    EXPECT_EQ(ds_->State(), dsBrowse);
    EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "one");
  }
}

// The column's filter follows the editor's text as it changes, Esc (the
// text the cell had put back) included, before anything is applied; a text
// typed halfway that does not parse yet leaves the last one that did.
TEST_F(FilterRowTest, ColumnFilterFollowsTheEditorsText) {
  int applied = 0;
  grid_->SetOnApplyFilter([&](TObject*) { ++applied; });
  TSTColumnFilterEh* f = grid_->Columns()->Items(1)->STFilter();
  f->SetFilterText("two");
  grid_->ShowFilterEditor(1);
  // The caret is placed after "two". Typing " | t" makes an OR of two tests, and the filter
  // follows each keystroke.
  Editor()->SetSelStart(3);  // after "two"
  TypeChars(Editor(), " | t");
  EXPECT_EQ(f->FilterText(), "two | t");
  EXPECT_EQ(f->GetExpression().Relation, foOR);
  // Esc puts back the text the editor was opened with, and the filter follows that too.
  SendKey(Editor(), Qt::Key_Escape);
  EXPECT_EQ(Editor()->Text(), "two");
  EXPECT_EQ(f->FilterText(), "two");
  EXPECT_EQ(f->GetExpression().Relation, foNon);

  Editor()->SelectAll();
  // Of the prefixes of "In (a", only "I" parses, so the filter keeps "I" until ",b)" completes the
  // In list.
  TypeChars(Editor(), "In (a");
  EXPECT_EQ(f->FilterText(), "I") << "the last text that parsed";
  TypeChars(Editor(), ",b)");
  EXPECT_EQ(f->FilterText(), "In (a,b)");
  EXPECT_EQ(f->GetExpression().Operator1, foIn);
  EXPECT_EQ(applied, 0);
  // Nothing has been applied while typing; only Enter applies.
  SendMessage(Editor()->Handle(), WM_CHAR, 13, 0);
  EXPECT_EQ(applied, 1);
}

}  // namespace
