// The grid's selection, its list of selected records and its text routines.
#include <gtest/gtest.h>

#include "grid/datagrid/DBGridEh.h"
#include "tests/grid/datagrid/GridFixture.h"
#include "tests/support/Paper.h"

namespace {

// Collects each rectangle the selection asks to repaint instead of invalidating it, so a test can
// check exactly which pixel areas one selection change touches.
class TPixelGrid : public TCustomDBGridEh {
 public:
  using TCustomDBGridEh::TCustomDBGridEh;
  std::vector<TRect> repainted;
  void InvalidateSelectionPixels(const TRect& R) override { repainted.push_back(R); }
};

class SelectionTest : public GridTestBase {
 protected:
  // The grid is sized, parented and bound before Handle() forces its window to exist, so cell
  // geometry is real. Bookmarks of the first three records are then collected in dataset order,
  // and the dataset is put back on the first record, so each test starts on bm_[0].
  void SetUp() override {
    GridTestBase::SetUp();
    grid_ = new TPixelGrid(form_);
    grid_->SetBounds(0, 0, 400, 200);
    grid_->SetParent(form_);
    grid_->SetDataSource(src_);
    OpenRows();
    grid_->Handle();
    for (int i = 0; i < 3; ++i) {
      bm_.push_back(ds_->GetBookmark());
      ds_->Next();
    }
    ds_->First();
  }
  TPixelGrid* grid_ = nullptr;
  std::vector<TBookmark> bm_;
};

TEST_F(SelectionTest, RectangleCornersTable) {
  struct Case {
    int acol, arow, scol, srow;
    TDBGridEhSelectionType type;
    int left, right, top, bottom;
  } cases[] = {
      {1, 1, 1, 1, gstNon, 1, 1, 1, 1},            // anchor equals shift
      {0, 0, 2, 2, gstRectangle, 0, 2, 0, 2},      // down-right
      {3, 2, 1, 0, gstRectangle, 1, 3, 0, 2},      // dragged upwards and left
  };
  for (const Case& c : cases) {
    TDBGridEhSelectionRect* r = grid_->Selection()->Rect();
    // The false call places the anchor; the true call moves the other corner from it.
    r->Select(c.acol, bm_[c.arow], false);
    r->Select(c.scol, bm_[c.srow], true);
    EXPECT_EQ(grid_->Selection()->SelectionType(), c.type);
    EXPECT_EQ(r->LeftCol(), c.left);
    EXPECT_EQ(r->RightCol(), c.right);
    EXPECT_EQ(r->TopRow(), bm_[c.top]);
    EXPECT_EQ(r->BottomRow(), bm_[c.bottom]);
    // A single-cell selection has type gstNon, so only real rectangles get their membership and
    // grid coordinates checked.
    if (c.type == gstRectangle) {
      EXPECT_TRUE(grid_->Selection()->DataCellSelected(c.left, bm_[c.top]));
      // c.right + 1 is the first column outside the rectangle: column 3 for the second case.
      EXPECT_FALSE(grid_->Selection()->DataCellSelected(c.right + 1, bm_[c.top]));
      // Data columns are shifted by the indicator offset and records by the title offset. The row
      // check relies on record i being drawn on grid row TitleOffset() + i.
      const TRect g = grid_->Selection()->SelectionToGridRect();
      EXPECT_EQ(g.Left, c.left + grid_->IndicatorOffset());
      EXPECT_EQ(g.Top, grid_->TitleOffset() + c.top);
      EXPECT_EQ(g.Bottom, grid_->TitleOffset() + c.bottom);
    }
    // Cleared between cases so the next Select starts a fresh anchor.
    grid_->Selection()->Clear();
  }
}

TEST_F(SelectionTest, RectangleRepaintsOnlyTheChange) {
  TDBGridEhSelectionRect* r = grid_->Selection()->Rect();
  r->Select(0, bm_[0], false);
  r->Select(1, bm_[1], true);
  grid_->repainted.clear();
  // t is the grid row of the first record. The BoxRect calls use raw grid coordinates, so raw
  // columns 1 and 2 stand for data columns 0 and 1 here.
  const int t = grid_->TitleOffset();
  const TRect before = grid_->BoxRect(1, t, 2, t + 1);
  r->Select(1, bm_[2], true);  // one row more: only the strip below the old rectangle
  const TRect taller = grid_->BoxRect(1, t, 2, t + 2);
  ASSERT_EQ(grid_->repainted.size(), 1u);
  // Growing by one record repaints only the new strip: the old width, from the old bottom edge
  // down to the new one.
  EXPECT_EQ(grid_->repainted[0], (TRect{before.Left, before.Bottom, before.Right, taller.Bottom}));
  grid_->repainted.clear();
  r->Select(0, bm_[2], true);  // one column fewer on the right
  const TRect narrower = grid_->BoxRect(1, t, 1, t + 2);
  ASSERT_EQ(grid_->repainted.size(), 1u);
  // Dropping the right column repaints only the strip between the new and old right edges, over
  // the full height.
  EXPECT_EQ(grid_->repainted[0], (TRect{narrower.Right, taller.Top, taller.Right, taller.Bottom}));
  grid_->repainted.clear();
  r->Select(0, bm_[0], false);  // back to one cell: the whole old rectangle
  ASSERT_EQ(grid_->repainted.size(), 1u);
  // Resetting to one cell repaints the whole previous rectangle, and the type falls back to gstNon
  // because the anchor and the other corner coincide.
  EXPECT_EQ(grid_->repainted[0], narrower);
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
}

// With the dataset closed, every bound accessor and the cell test throw; two messages are compared
// exactly.
TEST_F(SelectionTest, RectangleBoundsNeedAnActiveDataSet) {
  ds_->Close();
  TDBGridEhSelectionRect* r = grid_->Selection()->Rect();
  try {
    r->BottomRow();
    FAIL();
  } catch (const EInvalidGridOperation& e) {
    EXPECT_STREQ(e.what(), "Error in TDBGridEhSelectionRect.GetBottomRow");
  }
  try {
    // The bookmark here is arbitrary, because the closed dataset alone makes the call throw.
    r->DataCellSelected(0, "x");
    FAIL();
  } catch (const EInvalidGridOperation& e) {
    EXPECT_STREQ(e.what(), "Error in function TDBGridEhSelectionRect.CellSelected");
  }
  EXPECT_THROW(r->TopRow(), EInvalidGridOperation);
  EXPECT_THROW(r->LeftCol(), EInvalidGridOperation);
}

TEST_F(SelectionTest, ColumnsKeptSortedAndShiftExtension) {
  TDBGridEhSelectionCols* cols = grid_->Selection()->Columns();
  TDBGridColumnsEh* c = grid_->Columns();
  ASSERT_EQ(c->Count(), 5);
  // A false call restarts the selection with column 3 alone. The true calls add columns, and the
  // list stays in grid column order, not click order: {0, 3, 4}.
  cols->Select(c->Items(3), false);
  cols->Select(c->Items(0), true);
  cols->Select(c->Items(4), true);
  ASSERT_EQ(cols->Count(), 3);
  EXPECT_EQ(cols->Items(0), c->Items(0));
  EXPECT_EQ(cols->Items(1), c->Items(3));
  EXPECT_EQ(cols->Items(2), c->Items(4));
  // The grid rectangle spans the first to the last selected column, even though columns 1 and 2
  // lie inside it unselected; DataCellSelected still reports them as unselected.
  const TRect g = cols->SelectionToGridRect();
  EXPECT_EQ(g.Left, grid_->DataToRawColumn(0));
  EXPECT_EQ(g.Right, grid_->DataToRawColumn(4));
  EXPECT_TRUE(grid_->Selection()->DataCellSelected(3, bm_[0]));
  EXPECT_FALSE(grid_->Selection()->DataCellSelected(1, bm_[0]));

  // Column 3 selected before; anchor 1, extend to 4, back to 2.
  cols->Select(c->Items(3), false);
  cols->Select(c->Items(1), true);
  // Extending from anchor 1 to 4 fills 1..4, which already contains 3, so the count is 4.
  // Shrinking to 2 drops 4 but keeps 3 because it was chosen earlier: {1, 2, 3}.
  cols->SelectShift(c->Items(4));
  EXPECT_EQ(cols->Count(), 4);
  cols->SelectShift(c->Items(2));
  ASSERT_EQ(cols->Count(), 3);
  EXPECT_EQ(cols->Items(0), c->Items(1));
  EXPECT_EQ(cols->Items(1), c->Items(2));
  EXPECT_EQ(cols->Items(2), c->Items(3));  // selected before the extension
  // Past the anchor to the left: the right side shrinks back.
  cols->SelectShift(c->Items(0));
  ASSERT_EQ(cols->Count(), 3);
  EXPECT_EQ(cols->Items(0), c->Items(0));
  EXPECT_EQ(cols->Items(2), c->Items(3));

  // Anchor not selected: the extension takes columns away; emptied is none.
  cols->Select(c->Items(2), false);
  // Column 2 becomes the only selection; inverting it empties the list, and an empty column list
  // reports gstNon.
  cols->InvertSelect(c->Items(2));
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
}

// Records selected in the order 2, 0, 1 come out of the list in dataset order, and lookups by
// bookmark go through a cache that any change invalidates.
TEST_F(SelectionTest, BookmarksSortedCachedAndStateUpdate) {
  TBookmarkListEh* rows = grid_->SelectedRows();
  for (int i : {2, 0, 1}) {
    ds_->GotoBookmark(bm_[static_cast<size_t>(i)]);
    rows->SetCurrentRowSelected(true);
  }
  ASSERT_EQ(rows->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rows->Items(i), bm_[static_cast<size_t>(i)]);
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstRecordBookmarks);
  // The first IndexOf fills the cache and the second is answered from it. Unselecting record 1
  // drops the cache, and the next lookup finds no entry.
  EXPECT_EQ(rows->IndexOf(bm_[1]), 1);
  EXPECT_TRUE(rows->CacheValid());
  EXPECT_EQ(rows->IndexOf(bm_[1]), 1);
  ds_->GotoBookmark(bm_[1]);
  rows->SetCurrentRowSelected(false);
  EXPECT_FALSE(rows->CacheValid());
  EXPECT_EQ(rows->IndexOf(bm_[1]), -1);
  // The rectangle spans the first to the last selected record, records 0 and 2, so it also covers
  // the unselected record 1: rows TitleOffset() to TitleOffset() + 2.
  const TRect g = rows->SelectionRect();
  EXPECT_EQ(g.Top, grid_->TitleOffset());
  EXPECT_EQ(g.Bottom, grid_->TitleOffset() + 2);
  rows->Clear();
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
}

// Selecting a record while a rectangle is active switches the selection kind and clears the
// rectangle's anchor to -1. SelectAll afterwards leaves the bookmark list empty yet marks every
// cell, here the last column of the last record.
TEST_F(SelectionTest, RecordSelectedDuringRectangleBecomesRecordSelection) {
  grid_->Selection()->Rect()->Select(0, bm_[0], false);
  grid_->Selection()->Rect()->Select(2, bm_[2], true);
  ASSERT_EQ(grid_->Selection()->SelectionType(), gstRectangle);
  grid_->SelectedRows()->SetCurrentRowSelected(true);
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstRecordBookmarks);
  EXPECT_EQ(grid_->Selection()->Rect()->AnchorCol(), -1);
  grid_->Selection()->SelectAll();
  EXPECT_EQ(grid_->SelectedRows()->Count(), 0);
  EXPECT_TRUE(grid_->Selection()->DataCellSelected(4, bm_[2]));
}

// Reading or setting the current record's selection both throw while the dataset is closed.
TEST_F(SelectionTest, ClosedListRefusesCurrentRow) {
  ds_->Close();
  EXPECT_THROW(grid_->SelectedRows()->SetCurrentRowSelected(true), EInvalidGridOperation);
  EXPECT_THROW(grid_->SelectedRows()->CurrentRowSelected(), EInvalidGridOperation);
}

// The longest prefix of whole characters that fits with the dots: never
// wider than given (unless the dots alone are), never a split character, and
// one character more would not fit; a text of 32 000 characters is cut where
// its first hundred are.
TEST_F(SelectionTest, EllipsisIsTheLongestPrefixThatFits) {
  // A real bitmap canvas supplies the text widths that EllipsisText measures against.
  TBitmap bmp;
  bmp.SetWidth(300);
  bmp.SetHeight(50);
  TCanvas* cv = bmp.Canvas();
  EXPECT_EQ(EllipsisText("abc", cv, 1000), "abc");
  EXPECT_EQ(EllipsisText("", cv, 0), "");
  // At width 2 even the dots do not fit, yet they are still returned.
  EXPECT_EQ(EllipsisText("abcdef", cv, 2), "...") << "the dots alone are too wide";
  String long_text;
  while (Utf8Length(long_text) < 32000) long_text += "Ёжик в тумане 😀 ";
  long_text = Utf8Truncate(long_text, 32000);
  for (const String& text : {String("A fairly long line of text"), String("Длинная строка кириллицей"),
                             String("😀😁😂🤣😃😄😅😆😉😊😋😎"), long_text}) {
    // Widths run 20, 27, ..., 118.
    for (int w = 20; w <= 120; w += 7) {
      SCOPED_TRACE(Utf8Truncate(text, 10) + " in " + IntToStr(w));
      const String s = EllipsisText(text, cv, w);
      EXPECT_LE(cv->TextWidth(s), w) << s;
      ASSERT_GE(s.size(), 3u);
      EXPECT_EQ(s.substr(s.size() - 3), "...");
      const String prefix = s.substr(0, s.size() - 3);
      EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
      // Never a split character: the prefix ends on a character start.
      ASSERT_LT(prefix.size(), text.size());
      // UTF-8 continuation bytes are 10xxxxxx, that is 0x80 under mask 0xC0, so the byte right
      // after the prefix must start a character.
      EXPECT_NE(static_cast<unsigned char>(text[prefix.size()]) & 0xC0, 0x80);
      // This checks maximality: the prefix plus its next whole character plus the dots must be
      // wider than w.
      const String more = Utf8Truncate(text, Utf8Length(prefix) + 1) + "...";
      EXPECT_GT(cv->TextWidth(more), w) << "one character more fits: " << more;
      if (Utf8Length(text) > 100) EXPECT_EQ(s, EllipsisText(Utf8Truncate(text, 100), cv, w));
    }
  }
}

// Centered multi-line text: the first and last rows holding non-white pixels in the left 60
// columns should straddle the middle row, 100, within one text height.
TEST_F(SelectionTest, MultiLineLayoutAndVerticalExtent) {
  TBitmap bmp;
  bmp.SetWidth(200);
  bmp.SetHeight(200);
  TCanvas* cv = bmp.Canvas();
  cv->Brush()->SetColor(clWhite);
  cv->FillRect(TRect{0, 0, 200, 200});
  cv->Font()->SetColor(clBlack);
  TDrawMultiLineTextParamsEh p;
  p.Rect = TRect{0, 0, 200, 200};
  p.Text = "XXXX";
  p.Layout = tlCenter;
  DrawMultiLineText(cv, p);
  int first = -1, last = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 60; ++x)
      if (cv->Pixel(x, y) != clWhite) {
        if (first < 0) first = y;
        last = y;
      }
  ASSERT_GE(first, 0);
  EXPECT_NEAR((first + last) / 2, 100, cv->TextHeight("X"));

  // WriteVerticalText returns the text's extent: exactly TextWidth for upright text, more once the
  // font is italic. Afterwards the canvas font's orientation is back to 0.
  const int upright = WriteVerticalText(cv, TRect{0, 0, 40, 200}, false, 0, 0, "Title", taLeftJustify, tlTop, false, true);
  EXPECT_EQ(upright, cv->TextWidth("Title"));
  cv->Font()->SetStyle(TFontStyles{fsItalic});
  const int italic = WriteVerticalText(cv, TRect{0, 0, 40, 200}, false, 0, 0, "Title", taLeftJustify, tlTop, false, true);
  EXPECT_GT(italic, cv->TextWidth("Title"));
  EXPECT_EQ(cv->Font()->Orientation(), 0);  // the canvas font is given back
  TFont f;
  f.SetStyle(TFontStyles{fsBold, fsItalic});
  LOGFONT lf;
  // GetObject reads the created font back as a LOGFONT. Its escapement is in tenths of a degree,
  // so 900 is 90 degrees; bold and italic carry over from the TFont. The caller deletes the
  // handle.
  HFONT h = CreateVerticalFont(&f);
  ASSERT_TRUE(GetObject(h, &lf));
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  DeleteObject(h);
}

// With the third argument true, moves grow or shrink a record selection from the anchor. Stepping
// back toward the anchor deselects, a move to the end stops at the last record, and a move without
// selecting clears everything. With false, below, a rectangle follows the current record instead.
TEST_F(SelectionTest, SelectingMoveExtendsAndShrinks) {
  grid_->SetOptions(grid_->Options() + TDBGridOptions{dgMultiSelect});
  grid_->SetAllowedSelections(TDBGridEhAllowedSelections{gstRecordBookmarks, gstRectangle});
  TBookmarkListEh* rows = grid_->SelectedRows();
  struct Step {
    bool select;
    int distance;
    bool to_end;
    std::vector<int> selected;
  } steps[] = {
      {true, 1, false, {0, 1}},     // first step: anchor and the record reached
      {true, 1, false, {0, 1, 2}},  // growing
      {true, -1, false, {0, 1}},    // back towards the anchor
      {true, -1, false, {0}},
      {true, 5, true, {0, 1, 2}},   // to the end, stopping at EOF
      {false, -1, false, {}},       // a plain move clears
  };
  for (const Step& st : steps) {
    grid_->SelectingMoveBy(st.select, st.distance, true, st.to_end);
    std::vector<int> got;
    for (int i = 0; i < 3; ++i)
      if (rows->IndexOf(bm_[static_cast<size_t>(i)]) >= 0) got.push_back(i);
    EXPECT_EQ(got, st.selected);
  }
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);

  // Rectangle mode: anchored at the current cell, the shift cell follows.
  ds_->First();
  grid_->SelectingMoveBy(true, 2, false, false);
  ASSERT_EQ(grid_->Selection()->SelectionType(), gstRectangle);
  EXPECT_EQ(grid_->Selection()->Rect()->TopRow(), bm_[0]);
  EXPECT_EQ(grid_->Selection()->Rect()->BottomRow(), bm_[2]);
  grid_->SelectingMoveBy(true, -2, false, false);  // back onto the anchor: no rectangle
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
  grid_->SelectingMoveBy(true, 1, false, false);
  ASSERT_EQ(grid_->Selection()->SelectionType(), gstRectangle);
  // A kind no longer allowed is cleared; one still allowed stays.
  grid_->SetAllowedSelections(TDBGridEhAllowedSelections{gstRectangle});
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstRectangle);
  // Not allowed: the dataset only moves.
  grid_->SetAllowedSelections(TDBGridEhAllowedSelections{});
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
  grid_->SelectingMoveBy(true, 1, false, false);
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
  // Nothing is selected, but the cursor still moves from record 1 to record 2.
  EXPECT_EQ(ds_->GetBookmark(), bm_[2]);
}

// Freeing the dataset under a rectangle resets the selection, unlinks the bookmark list and makes
// the grid rectangle all -1. The grid is then freed while a column selection exists.
TEST_F(SelectionTest, DataSetFreedUnderASelectionThenGrid) {
  grid_->Selection()->Rect()->Select(0, bm_[0], false);
  grid_->Selection()->Rect()->Select(2, bm_[2], true);
  TBookmarkListEh* rows = grid_->SelectedRows();
  delete ds_;
  ds_ = nullptr;
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
  EXPECT_FALSE(rows->Linked());
  EXPECT_EQ(grid_->Selection()->SelectionToGridRect(), (TRect{-1, -1, -1, -1}));
  grid_->Selection()->Columns()->Select(grid_->Columns()->Items(0), false);
  delete grid_;  // with a column selection alive
  grid_ = nullptr;
}

// A selected column freed while the grid or its columns are locked: the
// selection, the title tree and the leaf array forget it, so the paint
// before the unlock reaches no freed column.
TEST_F(SelectionTest, SelectedColumnFreedUnderALock) {
  // Runs all four combinations of single or multi title and a grid lock or a column-collection
  // lock.
  for (bool multi_title : {false, true}) {
    for (bool grid_lock : {true, false}) {
      SCOPED_TRACE(testing::Message() << "multi title " << multi_title << ", grid lock " << grid_lock);
      TDBGridColumnsEh* cols = grid_->Columns();
      cols->Clear();
      // Columns 1 and 2 share the caption part before the bar.
      for (const char* name : {"ID", "NAME", "AMOUNT"}) cols->Add()->SetFieldName(name);
      cols->Items(1)->Title()->SetCaption("Group|name");
      cols->Items(2)->Title()->SetCaption("Group|amount");
      grid_->SetUseMultiTitle(multi_title);
      grid_->SetOptions(grid_->Options() + TDBGridOptions{dgMultiSelect});
      // Columns 1 and 2 selected by a drag along the title's lowest band.
      const TRect t1 = grid_->CellRect(2, 0), t2 = grid_->CellRect(3, 0);
      // Each press lands 5 pixels inside the title cell and 2 pixels above its bottom, so the drag
      // stays on the lowest title band even with multi title.
      grid_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(t1.Left + 5, t1.Bottom - 2));
      grid_->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(t2.Left + 5, t2.Bottom - 2));
      grid_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(t2.Left + 5, t2.Bottom - 2));
      ASSERT_EQ(grid_->Selection()->SelectionType(), gstColumns);
      ASSERT_EQ(grid_->Selection()->Columns()->Count(), 2);
      TColumnEh* freed = cols->Items(1);
      TColumnEh* kept = cols->Items(2);
      // Either the whole grid or only the column collection is locked, then the selected column is
      // deleted directly and the grid painted before unlocking.
      if (grid_lock) grid_->BeginUpdate();
      else cols->BeginUpdate();
      delete freed;
      TPaper paper(400, 200);
      grid_->PaintTo(paper.Canvas(), 0, 0);
      EXPECT_EQ(grid_->Selection()->Columns()->Count(), 1);
      EXPECT_EQ(grid_->Selection()->Columns()->Items(0), kept);
      EXPECT_NE(grid_->Selection()->Columns()->Anchor(), freed);
      // Both the leaf entry's own column and its leaf's column must have dropped the freed column.
      for (const auto& leaf : grid_->LeafFieldArr()) {
        EXPECT_NE(leaf.Column, freed);
        if (leaf.Leaf != nullptr) {
          EXPECT_NE(leaf.Leaf->Column(), freed);
        }
      }
      if (grid_lock) grid_->EndUpdate();
      else cols->EndUpdate();
      grid_->PaintTo(paper.Canvas(), 0, 0);
      // After the unlock the kept column is data column 1, raw column IndicatorOffset() + 1, and
      // is still selected on the first record.
      EXPECT_TRUE(grid_->IsCellSelected(grid_->IndicatorOffset() + 1, 0, bm_[0], 1));
      // Cleared so the next combination, which rebuilds the columns, starts with no selection.
      grid_->Selection()->Clear();
    }
  }
}

}  // namespace
