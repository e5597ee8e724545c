// The grid's property setters, window messages, check-box clicks, footer
// defaults and tooltips, over the in-memory dataset.
#include <gtest/gtest.h>

#include <functional>

#include "grid/datagrid/DBGridEh.h"
#include "platform/gui/Hints.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFixture.h"

namespace {

// Fixture for message and setter tests: SetUp opens the shared rows and then builds one grid over
// them. Tests that need a clean grid for each case call NewGrid themselves and delete it when
// done.
class GridMessagesTest : public GridTestBase {
 protected:
  void SetUp() override {
    GridTestBase::SetUp();
    OpenRows();
    grid_ = NewGrid();
    // Handle() is called only to create the grid's window, because the tests send window messages
    // to it through Perform.
    grid_->Handle();
  }
  // Cell indexes count the indicator as column 0 and the title as row 0, so Centre(2, 1) is the
  // second data column on the first data row. The centre uses integer halving; for example, Left
  // 10 and Right 51 give X 30.
  TPoint Centre(int ACol, int ARow) {
    const TRect r = grid_->CellRect(ACol, ARow);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  // The press and the release go to the same client point through Perform, not through the message
  // queue. Passing WM_LBUTTONDBLCLK as Down sends a double-click press in place of a plain press.
  void Click(TPoint P, Cardinal Down = WM_LBUTTONDOWN) {
    grid_->Perform(Down, MK_LBUTTON, MAKELPARAM(P.X, P.Y));
    grid_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(P.X, P.Y));
  }
  TCustomDBGridEh* grid_ = nullptr;
};

// Each case runs on a fresh grid, so a setting made by one case cannot carry into the check of
// another.
TEST_F(GridMessagesTest, PropertySettersAndTheirEffects) {
  struct Case {
    const char* name;
    std::function<void(TCustomDBGridEh*)> act;
    std::function<void(TCustomDBGridEh*)> check;
  };
  // These counters live outside the case array because the SelectedIndex case's act and check
  // lambdas capture them by reference.
  int exits = 0, enters = 0;
  const Case cases[] = {
      {"FooterRowCount -1 is ignored",
       [](TCustomDBGridEh* g) {
         // The count is set to 1 first, so the ignored -1 is checked against a known value and not
         // against the default.
         g->SetFooterRowCount(1);
         g->SetFooterRowCount(-1);
       },
       [](TCustomDBGridEh* g) { EXPECT_EQ(g->FooterRowCount(), 1); }},
      {"dgRowSelect drops the editor options",
       [](TCustomDBGridEh* g) { g->SetOptions(g->Options() + TDBGridOptions{dgRowSelect, dgAlwaysShowEditor}); },
       [](TCustomDBGridEh* g) {
         EXPECT_FALSE(g->Options().Contains(dgEditing));
         EXPECT_FALSE(g->Options().Contains(dgAlwaysShowEditor));
         // The qualified call reads the base grid's own option set, which the DB grid's options
         // are mapped onto.
         EXPECT_TRUE(g->TCustomGrid::Options().Contains(goRowSelect));
         EXPECT_FALSE(g->TCustomGrid::Options().Contains(goEditing));
       }},
      {"no dgColumnResize: no base sizing or moving",
       [](TCustomDBGridEh* g) { g->SetOptions(g->Options() - TDBGridOptions{dgColumnResize}); },
       [](TCustomDBGridEh* g) {
         EXPECT_FALSE(g->TCustomGrid::Options().Contains(goColSizing));
         EXPECT_FALSE(g->TCustomGrid::Options().Contains(goColMoving));
       }},
      {"leaving dgMultiSelect clears the selection",
       [](TCustomDBGridEh* g) {
         g->SetOptions(g->Options() + TDBGridOptions{dgMultiSelect});
         g->Selection()->SelectAll();
         g->SetOptions(g->Options() - TDBGridOptions{dgMultiSelect});
       },
       [](TCustomDBGridEh* g) { EXPECT_EQ(g->Selection()->SelectionType(), gstNon); }},
      {"a kind no longer allowed is cleared",
       [](TCustomDBGridEh* g) {
         g->SetOptions(g->Options() + TDBGridOptions{dgMultiSelect});
         g->Selection()->SelectAll();
         // SelectAll leaves a selection kind that is not in the allowed pair, so narrowing the
         // allowed kinds must clear it.
         g->SetAllowedSelections({gstRecordBookmarks, gstRectangle});
       },
       [](TCustomDBGridEh* g) { EXPECT_EQ(g->Selection()->SelectionType(), gstNon); }},
      {"leaving multi-sort keeps the first marker only",
       [](TCustomDBGridEh* g) {
         g->SetOptionsEh(g->OptionsEh() + TDBGridEhOptions{dghMultiSortMarking});
         // Column 2 is marked before column 0. After multi-sort is switched off, only the first
         // marker made survives, on column 2.
         g->Columns()->Items(2)->Title()->SetSortMarker(smDownEh);
         g->Columns()->Items(0)->Title()->SetSortMarker(smUpEh);
         g->SetOptionsEh(g->OptionsEh() - TDBGridEhOptions{dghMultiSortMarking});
       },
       [](TCustomDBGridEh* g) {
         EXPECT_EQ(g->Columns()->Items(2)->Title()->SortMarker(), smDownEh);
         EXPECT_EQ(g->Columns()->Items(0)->Title()->SortMarker(), smNoneEh);
       }},
      {"Flat sets the title padding",
       [](TCustomDBGridEh* g) { g->SetFlat(true); },
       [](TCustomDBGridEh* g) {
         EXPECT_EQ(g->TitlePadding(), 2);
         g->SetFlat(false);
         EXPECT_EQ(g->TitlePadding(), 4);
       }},
      {"SelectedIndex moves the column with exit and enter",
       [&](TCustomDBGridEh* g) {
         g->SetOnColExit({[&](TObject*) { ++exits; }});
         g->SetOnColEnter({[&](TObject*) { ++enters; }});
         // The second call names the column that is already selected, so it must fire no exit and
         // no enter; each count stays at 1.
         g->SetSelectedIndex(2);
         g->SetSelectedIndex(2);
       },
       [&](TCustomDBGridEh* g) {
         EXPECT_EQ(g->SelectedIndex(), 2);
         EXPECT_EQ(exits, 1);
         EXPECT_EQ(enters, 1);
       }},
      {"SelectedField moves to the field's column",
       [&](TCustomDBGridEh* g) { g->SetSelectedField(ds_->FieldByName("FLAG")); },
       [](TCustomDBGridEh* g) { EXPECT_EQ(g->SelectedIndex(), 3); }},
      {"a frozen column becomes current directly",
       [](TCustomDBGridEh* g) {
         // Two frozen columns plus the indicator give three fixed columns. SetCol(1) then lands
         // inside the frozen part and becomes current as is.
         g->SetFrozenCols(2);
         g->SetSelectedIndex(3);
         g->SetCol(1);
       },
       [](TCustomDBGridEh* g) {
         ASSERT_EQ(g->FixedCols(), 3);
         EXPECT_EQ(g->Col(), 1);
       }},
      {"a title font change turns ParentFont off",
       [](TCustomDBGridEh* g) {
         // ParentFont is turned on first, so the test can see the title font change turn it off.
         g->SetParentFont(true);
         g->TitleFont()->SetSize(g->TitleFont()->Size() + 4);
       },
       [](TCustomDBGridEh* g) { EXPECT_FALSE(g->ParentFont()); }},
      {"no data source: the sum list forgets the dataset",
       [](TCustomDBGridEh* g) { g->SetDataSource(nullptr); },
       [](TCustomDBGridEh* g) { EXPECT_EQ(g->SumList()->DataSet(), nullptr); }},
  };
  // SCOPED_TRACE tags any failure with the case's name. The assertion checks that each fresh grid
  // starts with its sum list bound to the shared dataset before the case acts on it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomDBGridEh* g = NewGrid();
    g->Handle();
    ASSERT_EQ(g->SumList()->DataSet(), ds_);
    c.act(g);
    c.check(g);
    // The grid is deleted at the end of each pass, so grids do not pile up on the form across the
    // cases.
    delete g;
  }
}

TEST_F(GridMessagesTest, TabStopsFollowTheField) {
  ds_->FieldByName("NAME")->SetReadOnly(true);
  grid_->Columns()->Items(4)->SetReadOnly(true);
  grid_->LayoutChanged();
  const bool expected[] = {true, false, true, true, false};
  // Grid column i + 1 matches column item i, skipping the indicator. NAME is false because its
  // field is read-only, and the fifth column is false because the column itself is read-only.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(grid_->TabStops(i + 1), expected[i]) << i;
  ds_->Close();
  // With the dataset closed, not even the first column keeps a tab stop.
  EXPECT_FALSE(grid_->TabStops(1));
}

TEST_F(GridMessagesTest, CheckBoxCellStepsOnClickOrOnlyOnDoubleClick) {
  TColumnEh* flag = grid_->Columns()->Items(3);
  flag->SetCheckboxes(true);
  ASSERT_EQ(flag->GetColumnType(), cckCheckBoxes);
  TField* f = ds_->FieldByName("FLAG");
  ASSERT_TRUE(f->AsBoolean());
  // Centre(4, 1) is the FLAG cell on the first data row. Each full click flips the value once, so
  // two clicks bring it back to true.
  Click(Centre(4, 1));
  EXPECT_FALSE(f->AsBoolean());
  Click(Centre(4, 1));
  EXPECT_TRUE(f->AsBoolean());
  // A press on the cell and a release elsewhere steps nothing.
  grid_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Centre(4, 1).X, Centre(4, 1).Y));
  // The release lands on the NAME cell, not on the pressed check box, so the value stays as it
  // was.
  grid_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(Centre(2, 1).X, Centre(2, 1).Y));
  EXPECT_TRUE(f->AsBoolean());

  // From here on a single click leaves the value alone. Only a double-click press followed by its
  // release steps it.
  flag->SetDblClickNextVal(true);
  Click(Centre(4, 1));
  EXPECT_TRUE(f->AsBoolean());
  grid_->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(Centre(4, 1).X, Centre(4, 1).Y));
  grid_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(Centre(4, 1).X, Centre(4, 1).Y));
  EXPECT_FALSE(f->AsBoolean());
}

TEST_F(GridMessagesTest, CellClickAndMouseDownEvents) {
  std::vector<String> clicks;
  grid_->SetOnCellClick({[&](TColumnEh* C) { clicks.push_back(C->FieldName()); }});
  int downs = 0;
  grid_->SetOnMouseDown({[&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; }});
  // The NAME cell on the second data row is clicked, which moves the record to ID 2 and selects
  // column index 1.
  Click(Centre(2, 2));
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(grid_->SelectedIndex(), 1);
  // The indicator click still counts as a mouse down, which is why downs is 2, but it adds no cell
  // click.
  Click(Centre(0, 1));  // the indicator: no column
  EXPECT_EQ(clicks, std::vector<String>{"NAME"});
  EXPECT_EQ(downs, 2);
  TPoint p;
  int32_t time = -1;
  // The press point comes back in screen coordinates. A second read returns time 0, because the
  // press is handed out only once.
  grid_->GetMouseDownInfo(p, time);
  EXPECT_EQ(p, grid_->ClientToScreen(Centre(0, 1))) << "the press on the screen";
  grid_->GetMouseDownInfo(p, time);
  EXPECT_EQ(time, 0) << "given out once";
}

TEST_F(GridMessagesTest, MessageAnswers) {
  // Returning 1 from WM_ERASEBKGND tells the window that the background is already handled.
  EXPECT_EQ(grid_->Perform(WM_ERASEBKGND, 0, 0), 1);
  grid_->SetOptions(grid_->Options() - TDBGridOptions{dgEditing});
  // With editing off, the grid asks for no characters. Preferring incremental search makes it ask
  // for them again.
  EXPECT_EQ(grid_->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, 0);
  grid_->SetOptionsEh(grid_->OptionsEh() + TDBGridEhOptions{dghPreferIncSearch});
  EXPECT_NE(grid_->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, 0);
  // The wheel moves the record pointer.
  grid_->Perform(CM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(10, 10));
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
  grid_->Perform(CM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(10, 10));
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
  // A parent colour reaches the footer with ParentColor.
  form_->SetColor(clYellow);
  grid_->SetParentColor(true);
  ASSERT_EQ(grid_->Color(), clYellow);
  // The parent's colour reaches the grid itself through ParentColor. The footer takes it up on
  // CM_PARENTCOLORCHANGED.
  grid_->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  EXPECT_EQ(grid_->FooterColor(), clYellow);
}

TEST_F(GridMessagesTest, FlatSingleBorderTakesAPixelOnEachSide) {
  TCustomDBGridEh* g = NewGrid();
  g->SetCtl3D(true);
  g->SetBorderStyle(bsSingle);
  g->SetFlat(true);
  // Hiding the scroll bars keeps them from shrinking the client area, so only the border accounts
  // for the two-pixel difference.
  g->SetScrollBars(ssNone);
  g->Handle();
  EXPECT_EQ(g->FlatBorderWidth(), 1);
  EXPECT_EQ(g->ClientWidth(), g->Width() - 2);
  EXPECT_EQ(g->ClientHeight(), g->Height() - 2);
  g->SetFlat(false);
  EXPECT_EQ(g->FlatBorderWidth(), 0);
}

// A sum of a field the dataset lacks is no 0: it shows nothing.
TEST_F(GridMessagesTest, FooterOfAMissingFieldShowsNothing) {
  grid_->SetFooterRowCount(1);
  TColumnEh* c = grid_->Columns()->Items(2);
  c->Footer()->SetValueType(fvtSum);
  // The sum list is inactive while the footer names a field the dataset lacks. The footer must
  // then show an empty string, not "0".
  grid_->SumList()->SetActive(false);
  c->Footer()->SetFieldName("NO_SUCH");
  EXPECT_EQ(grid_->GetFooterValue(0, c), "");
  c->Footer()->SetFieldName("");
  grid_->SumList()->SetActive(true);
  c->Footer()->SetDisplayFormat("0.00");
  // With the sum list active again and no footer field named, column 2's own sum shows with two
  // decimals as 30.75.
  EXPECT_EQ(grid_->GetFooterValue(0, c), "30.75");
  c->Footer()->SetValueType(fvtFieldValue);
  c->Footer()->SetFieldName("AMOUNT");
  c->Footer()->SetDisplayFormat("0.0");
  // fvtFieldValue shows the AMOUNT of the current record only, formatted "0.0" as 10.5.
  EXPECT_EQ(grid_->GetFooterValue(0, c), "10.5");
}

TEST_F(GridMessagesTest, TooltipShowsTheWholeTextOfATruncatedCell) {
  TColumnEh* name = grid_->Columns()->Items(1);
  name->SetToolTips(true);
  // At 12 pixels wide, the NAME text "one" is cut off, which is the case that gets a tooltip.
  name->SetWidth(12);
  const TPoint p = Centre(2, 1);
  THintInfo info;
  info.CursorPos = p;
  // A return of 0 means the hint is shown. Its CursorRect covers the whole cell, so the hint stays
  // up while the mouse is over that cell.
  EXPECT_EQ(grid_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.HintStr, "one");
  EXPECT_EQ(info.CursorRect, grid_->CellRect(2, 1));
  EXPECT_NE(info.HintWindowClass, nullptr);
  // A text that fits shows nothing.
  name->SetWidth(200);
  THintInfo fits;
  fits.CursorPos = Centre(2, 1);
  // Once the text fits, the message returns non-zero, which means no hint.
  EXPECT_NE(grid_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&fits)), 0);
  // A title's hint: its short part.
  name->Title()->SetHint("Имя|Полное имя");
  THintInfo title;
  title.CursorPos = Centre(2, 0);
  grid_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&title));
  EXPECT_EQ(title.HintStr, "Имя");
}

TEST_F(GridMessagesTest, FreedDataSetLeavesTheSumListAndGrid) {
  grid_->Columns()->Items(2)->Footer()->SetValueType(fvtSum);
  ASSERT_EQ(grid_->SumList()->DataSet(), ds_);
  // The dataset is freed while the grid and its sum list still point at it. The wheel and the
  // click that follow pass as long as nothing crashes.
  delete ds_;
  ds_ = nullptr;
  EXPECT_EQ(grid_->SumList()->DataSet(), nullptr);
  grid_->Perform(CM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(10, 10));
  Click(Centre(1, 1));
}

// Black pixels in the grid's column of pixels at X, as the grid shows itself
// (the grid has no border: window and client pixels are the same).
int BlackAt(TCustomDBGridEh* G, int X) {
  // The grid is painted at full size into an off-screen paper. The loop counts the pixels in
  // column X whose colour is exactly black (RGB 0), over the client height only.
  TPaper paper(G->Width(), G->Height());
  G->PaintTo(paper.Canvas(), 0, 0);
  int n = 0;
  for (int y = 0; y < G->ClientHeight(); ++y)
    if (ColorToRGB(paper.At(X, y)) == 0) ++n;
  return n;
}

// Sizing a frozen column from its title border: the width follows the mouse
// live with dghTraceColSizing, else a dotted line follows it during the drag
// and the width changes on release; Escape ends the sizing with the width
// as it was.
TEST_F(GridMessagesTest, FrozenColumnSizingFromItsTitleBorder) {
  struct Case {
    const char* name;
    bool trace, escape;
  };
  // The three cases are live tracing, a dotted line with the width applied on release, and a
  // sizing ended by Escape.
  for (const Case& c : {Case{"line", false, false}, Case{"traced", true, false}, Case{"escaped", false, true}}) {
    SCOPED_TRACE(c.name);
    TCustomDBGridEh* g = NewGrid();
    g->SetBorderStyle(bsNone);
    g->Handle();
    g->SetFrozenCols(1);
    if (c.trace) g->SetOptionsEh(g->OptionsEh() + TDBGridEhOptions{dghTraceColSizing});
    // One frozen column plus the indicator gives two fixed columns. Grid column 1 is therefore
    // column item 0.
    ASSERT_EQ(g->FixedCols(), 2);
    const int w = g->ColWidths(1);
    // The press lands exactly on the right edge of the frozen column's title, which is where
    // frozen sizing starts.
    const int border = g->Layout().ColStart(1) + w;
    const int y = g->CellRect(1, 0).Top + 3;
    const int x = border + 25;
    const int black = BlackAt(g, x);
    g->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(border, y));
    EXPECT_EQ(g->MouseState(), TCustomDBGridEh::msFrozenColSizing);
    g->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    EXPECT_EQ(g->ColWidths(1), c.trace ? w + 25 : w);  // live only when traced
    // The dotted line must add black pixels down at least a third of the client height at the
    // mouse's X.
    if (!c.trace) EXPECT_GE(BlackAt(g, x) - black, g->ClientHeight() / 3) << "the dotted line at the mouse";
    if (c.escape) {
      g->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
      EXPECT_EQ(g->MouseState(), TCustomDBGridEh::msNormal);
      EXPECT_EQ(BlackAt(g, x), black) << "the line went with the sizing";
    }
    g->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    // Escape restores the old width. In every other case the width ends 25 pixels wider, the
    // distance the mouse moved.
    const int now = c.escape ? w : w + 25;
    EXPECT_EQ(g->ColWidths(1), now);
    // Column item 0's own width is kept equal to the grid's width for grid column 1.
    EXPECT_EQ(g->Columns()->Items(0)->Width(), now);
    EXPECT_EQ(g->MouseState(), TCustomDBGridEh::msNormal);
    if (c.escape) EXPECT_EQ(BlackAt(g, x), black);
    delete g;
  }
}

// The base grid's sizing of a scrollable column and the move of a column by
// its title draw their line and mark during the drag, over the cells.
TEST_F(GridMessagesTest, SizingLineAndMoveMarkShowDuringTheDrag) {
  grid_->SetBorderStyle(bsNone);
  const int y = grid_->CellRect(2, 0).Top + 3;
  // The line follows the mouse from the second column's border.
  const int border = grid_->Layout().ColStart(2) + grid_->ColWidths(2);
  const int x = border + 30;
  int black = BlackAt(grid_, x);
  grid_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(border, y));
  ASSERT_EQ(grid_->GridState(), gsColSizing);
  grid_->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
  EXPECT_GE(BlackAt(grid_, x) - black, grid_->ClientHeight() / 3);
  grid_->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(grid_->GridState(), gsNormal);
  // Escape must remove the line as well as end the sizing, so the black count returns to what it
  // was before the press.
  EXPECT_EQ(BlackAt(grid_, x), black);
  grid_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y));

  // The first title dragged onto the fourth: a bar after the fourth column.
  const int after = grid_->Layout().ColStart(4) + grid_->ColWidths(4);
  black = BlackAt(grid_, after);
  grid_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Centre(1, 0).X, y));
  // Moving 10 pixels with the button held turns the title press into a column move.
  grid_->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(Centre(1, 0).X + 10, y));
  ASSERT_EQ(grid_->GridState(), gsColMoving);
  grid_->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(Centre(4, 0).X, y));
  TGridDrawInfo info;
  grid_->CalcDrawInfo(info);
  // The bar after the fourth column must add black pixels down at least half the height that the
  // rows fill.
  EXPECT_GE(BlackAt(grid_, after) - black, info.Vert.GridBoundary / 2) << "the bar where the column goes";
  grid_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(Centre(4, 0).X, y));
  // Column ID is dragged onto the fourth title and ends up as column item 3.
  EXPECT_EQ(grid_->Columns()->Items(3)->FieldName(), "ID");
}

// The wheel goes to an open drop-down of the cell editor, turned over the
// focused editor or sent to the grid, and to a shown filter-row editor; the
// records stay. The focus the grid gets goes on to a shown filter-row editor.
TEST_F(GridMessagesTest, WheelAndFocusGoToTheOpenDropDownOrTheFilterEditor) {
  auto* other = new TEdit(form_);
  other->SetParent(form_);
  other->SetTop(250);
  TColumnEh* name = grid_->Columns()->Items(1);
  // Thirty pick-list items make a list long enough to scroll, so its TopIndex can change under the
  // wheel.
  for (int i = 0; i < 30; ++i) name->PickList()->Add("item " + IntToStr(i));
  ASSERT_TRUE(ShowWithFocusIn(form_, grid_));
  grid_->SetSelectedIndex(1);
  grid_->ShowEditor();
  TDBGridInplaceEdit* e = grid_->DBInplaceEditor();
  ASSERT_NE(e, nullptr);
  e->DropDown();
  ASSERT_TRUE(e->ListVisible());
  auto* list = dynamic_cast<TCustomListBox*>(e->ActiveList());
  ASSERT_NE(list, nullptr);
  const int top = list->TopIndex();
  // The first notch is turned over the focused editor and the second is sent to the grid. Each one
  // scrolls the open list by one item, while the record stays at ID 1.
  SendWheel(e, -WHEEL_DELTA);
  EXPECT_EQ(list->TopIndex(), top + 1);
  grid_->Perform(CM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_EQ(list->TopIndex(), top + 2);
  EXPECT_TRUE(e->ListVisible());
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
  e->CloseUp(false);

  // The filter-row editor of CODE, opened by a press on its cell.
  grid_->STFilter()->SetVisible(true);
  // The filter row sits just above the first data row, at TitleOffset() - 1. Column 5 there is
  // CODE's filter cell.
  Click(Centre(5, grid_->TitleOffset() - 1));
  TInplaceFilterEditEh* filter = grid_->FilterEditor();
  ASSERT_NE(filter, nullptr);
  ASSERT_TRUE(filter->Visible());
  EXPECT_TRUE(filter->Focused());
  other->SetFocus();
  ASSERT_TRUE(other->Focused());
  // Focusing the grid while its filter editor is shown passes the focus on to that editor.
  grid_->SetFocus();
  EXPECT_TRUE(filter->Focused()) << "the grid hands the focus on";
  int turns = 0;
  filter->SetOnMouseWheel({[&](TObject*, TShiftState, int, TPoint, bool&) { ++turns; }});
  // The wheel sent to the grid reaches the filter editor's handler and does not move the record.
  grid_->Perform(CM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_EQ(turns, 1);
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);
  // Hidden, it gives the focus back to the grid and keeps none.
  grid_->SetFilterEditorVisible(false);
  EXPECT_TRUE(grid_->Focused());
}

TEST_F(GridMessagesTest, PressOnASelectedRecordStartsADragOnTheFirstMove) {
  grid_->SetOptions(grid_->Options() + TDBGridOptions{dgMultiSelect});
  grid_->SetDragMode(dmAutomatic);
  grid_->SelectedRows()->SetCurrentRowSelected(true);
  ASSERT_EQ(grid_->Selection()->SelectionType(), gstRecordBookmarks);
  const TPoint p = Centre(2, 1);
  // Released without moving: the selection is cleared.
  grid_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
  EXPECT_EQ(grid_->SelectedRows()->Count(), 1);
  grid_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
  EXPECT_EQ(grid_->SelectedRows()->Count(), 0);
  EXPECT_FALSE(grid_->Dragging());

  grid_->SelectedRows()->SetCurrentRowSelected(true);
  grid_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
  EXPECT_EQ(grid_->DragMode(), dmAutomatic);
  // A move of a single pixel after pressing on a selected record already starts the automatic
  // drag, and the selection survives it.
  grid_->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.X + 1, p.Y));
  EXPECT_TRUE(grid_->Dragging());
  EXPECT_EQ(grid_->SelectedRows()->Count(), 1);
  // The drag is ended by hand so it does not carry into the fixture's teardown.
  grid_->EndDrag(false);
}

TEST_F(GridMessagesTest, SortMarkedListFollowsTheSortIndexAfterColumnChanges) {
  grid_->SetOptionsEh(grid_->OptionsEh() + TDBGridEhOptions{dghMultiSortMarking});
  TColumnEh* a = grid_->Columns()->Items(0);
  TColumnEh* b = grid_->Columns()->Items(2);
  // The markers and indexes are set between BeginUpdate and EndUpdate. After EndUpdate the list is
  // ordered by sort index, so b (index 1) comes before a (index 2).
  grid_->Columns()->BeginUpdate();
  a->Title()->SetSortMarker(smDownEh);
  a->Title()->SetSortIndex(2);
  b->Title()->SetSortMarker(smUpEh);
  b->Title()->SetSortIndex(1);
  grid_->Columns()->EndUpdate();
  ASSERT_EQ(grid_->SortMarkedColumns()->Count(), 2);
  EXPECT_EQ(grid_->SortMarkedColumns()->Items(0), b);
  EXPECT_EQ(grid_->SortMarkedColumns()->Items(1), a);
  // Deleting a marked column removes it from the list outright; the count drops to 1 and no empty
  // slot is left.
  delete b;  // no empty entry is left behind
  ASSERT_EQ(grid_->SortMarkedColumns()->Count(), 1);
  EXPECT_EQ(grid_->SortMarkedColumns()->Items(0), a);
}

TEST_F(GridMessagesTest, RowEditableByTheAllowedOperations) {
  struct Case {
    TDBGridEhAllowedOperations ops;
    bool empty, editable;
  } cases[] = {
      {{alopUpdateEh}, false, true},
      {{alopInsertEh, alopAppendEh, alopDeleteEh}, false, false},
      {{alopUpdateEh}, true, false},
      {{alopUpdateEh, alopAppendEh}, true, true},
  };
  // Cases run in order on the same dataset. The third case empties it, and the fourth then checks
  // that an empty dataset is editable once append is allowed.
  for (const Case& c : cases) {
    if (c.empty) {
      ds_->First();
      while (!(ds_->Bof() && ds_->Eof())) ds_->Delete();
    } else if (ds_->Bof() && ds_->Eof()) {
      // If an earlier case emptied the dataset, one row is added back, so that non-empty cases do
      // have a record.
      ds_->AppendRows({{1, "one", 1.0, true, "Y"}});
    }
    grid_->SetAllowedOperations(c.ops);
    EXPECT_EQ(grid_->IsRowEditable(), c.editable);
  }
  ds_->Close();
  // A closed dataset gives no editable row, whatever operations are allowed.
  EXPECT_FALSE(grid_->IsRowEditable());
}

TEST_F(GridMessagesTest, PressOnAFilterCellOpensItsEditor) {
  grid_->SetOptions(grid_->Options() + TDBGridOptions{dgMultiSelect});
  grid_->STFilter()->SetVisible(true);
  // A whole-grid selection is made first, so the test can see that pressing a filter cell clears
  // it.
  grid_->Selection()->SelectAll();
  const int filter_row = grid_->TitleOffset() - 1;
  ASSERT_TRUE(grid_->IsFilterRow(filter_row));
  const TPoint p = Centre(2, filter_row);
  grid_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
  grid_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
  EXPECT_TRUE(grid_->FilterEditing());
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
  ASSERT_NE(grid_->FilterEditor(), nullptr);
  EXPECT_TRUE(grid_->FilterEditor()->Visible());
  // A press in the data hides it again.
  Click(Centre(2, grid_->TitleOffset() + 1));
  EXPECT_FALSE(grid_->FilterEditor()->Visible());
}

}  // namespace
