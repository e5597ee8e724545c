// The grid's cell painting and paint, checked on the pixels it leaves and on
// the cell parameters and events it fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "grid/datagrid/DBGridEh.h"
#include "tests/grid/datagrid/GridFixture.h"

namespace {

// A grid whose title nodes and themed-cell answer a test sets.
class TTestPaintGrid : public TCustomDBGridEh {
 public:
  using TCustomDBGridEh::TCustomDBGridEh;
  // Flag read by UseThemedFixedCells; ThemedCellsSwitchOnTheBufferedPaintForGood flips it between
  // paints to turn themed fixed cells on and off.
  bool themed = false;
  bool filter_drop_down = false;
  bool UseThemedFixedCells() const override { return themed; }
  // Returns filter_drop_down, so the filter row draws a drop-down only when a test sets that flag.
  bool ColumnFilterHasDropDown(TColumnEh*) override { return filter_drop_down; }
  // Every column's filter cell shows the fixed text "flt", so the filter-row tests find ink
  // without setting up a filter.
  String GetColumnFilterText(TColumnEh*) override { return "flt"; }
};

// Writes the paper to PAINT_DUMP/<Name>.png when that folder is given.
inline void Dump(TPaper& Paper, const char* Name) {
  // Only writes when the PAINT_DUMP environment variable is set, so runs without it leave no
  // files. With PAINT_DUMP=out and Name "flat", the paper is saved as out/flat.png.
  if (const char* dir = std::getenv("PAINT_DUMP")) Paper.bitmap.SaveToFile(String(dir) + "/" + Name + ".png");
}

// Text ink: dark pixels, and mostly blue or red ones (text is smoothed).
inline int Channel(TColor C, int Shift) { return (ColorToRGB(C) >> Shift) & 0xFF; }
// Channel 0 is the low byte of the RGB value, 8 the middle and 16 the high byte. IsDark needs all
// three below 110, so 0x404040 (64 each) is dark but not black, because 64 is not below 40.
inline bool IsDark(TColor C) { return Channel(C, 0) < 110 && Channel(C, 8) < 110 && Channel(C, 16) < 110; }
// Stricter than IsDark. It keeps only the core of the glyphs, so the grey smoothed edges of text
// and frames are not taken as ink when measuring text extents.
inline bool IsBlack(TColor C) { return Channel(C, 0) < 40 && Channel(C, 8) < 40 && Channel(C, 16) < 40; }
// High byte above 150 with the other two below 110. This finds the filter row's blue text while
// ignoring the grey background and the smoothing around the letters.
inline bool IsBluish(TColor C) { return Channel(C, 16) > 150 && Channel(C, 0) < 110 && Channel(C, 8) < 110; }
// Low byte above 150 with the others low. This matches ink in 0x0000FF, the colour the sort-index
// font and the column colours below are set to.
inline bool IsReddish(TColor C) { return Channel(C, 0) > 150 && Channel(C, 8) < 110 && Channel(C, 16) < 110; }

// One entry per OnDrawColumnCell call. Record is the data link's active buffer index at draw time,
// not the row's ID, and Text is the cell-parameter text after the grid and column events have run.
struct TDrawn {
  int DataCol;
  int Record;
  String Text;
  TGridDrawState State;
};

// Fixture that builds bare 400×200 grids on the shared form and data source, and records which
// data cells were drawn and with what text.
class PaintTest : public GridTestBase {
 protected:
  TTestPaintGrid* NewPaintGrid() {
    auto* g = new TTestPaintGrid(form_);
    // No window frame: the paper's pixels are client pixels.
    g->SetBorderStyle(bsNone);
    // The size matches the 400×200 papers the tests paint on, so one paper covers the whole grid.
    g->SetBounds(0, 0, 400, 200);
    g->SetParent(form_);
    g->SetDataSource(src_);
    g->Handle();
    return g;
  }
  // Paints the whole grid (through its paint) onto a fresh paper.
  static TColor Pixel(TCustomDBGridEh* G, TPaper& Paper, int X, int Y) {
    G->PaintTo(Paper.Canvas(), 0, 0);
    return Paper.At(X, Y);
  }
  // Records what each drawn data cell showed (the filled cell parameters).
  void Record(TCustomDBGridEh* G) {
    // Routes the grid's draw event to OnDraw and remembers the grid so OnDraw can read its data
    // link and cell parameters. drawn_ keeps growing across paints, so tests clear it before a
    // repaint they inspect.
    G->SetOnDrawColumnCell({this, &PaintTest::OnDraw});
    grid_ = G;
  }
  void OnDraw(TObject*, const TRect&, int DataCol, TColumnEh*, TGridDrawState State) {
    // Reads the active record and CellParams while the cell is being drawn, because both change as
    // the paint walks the buffered records.
    drawn_.push_back({DataCol, grid_->DataLink()->ActiveRecord(), grid_->CellParams()->Text, State});
  }
  const TDrawn* Find(int DataCol, int Record) const {
    // Returns the first matching entry; a null result means that cell was not drawn. The callers
    // assert non-null before dereferencing it.
    for (const TDrawn& d : drawn_)
      if (d.DataCol == DataCol && d.Record == Record) return &d;
    return nullptr;
  }
  // Rightmost column of R holding text ink (-1 when none).
  static int RightmostInk(TPaper& P, const TRect& R) {
    // Walks columns from the right edge leftwards and returns the absolute x of the first column
    // holding a black pixel. The result is -1 when the rectangle has no black ink.
    for (int x = R.Right - 1; x >= R.Left; --x)
      for (int y = R.Top; y < R.Bottom; ++y)
        if (IsBlack(P.At(x, y))) return x;
    return -1;
  }

  // Set by Record. OnDraw needs it because the event passes only the column, not the grid.
  TCustomDBGridEh* grid_ = nullptr;
  std::vector<TDrawn> drawn_;
};

TEST_F(PaintTest, DataCellsShowTheFieldsDisplayTextAndHideDuplicatesAfterTheFirstBufferedRecord) {
  OpenRows();
  // The appended fourth row repeats "three", the NAME of buffered record 2, so its NAME cell is
  // the duplicate that HideDuplicates should blank.
  ds_->AppendRows({{4, "three", 1.0, true, "x"}});
  ds_->First();
  TCustomDBGridEh* g = NewPaintGrid();
  g->Columns()->Items(1)->SetHideDuplicates(true);
  Record(g);
  TPaper paper(400, 200);
  g->PaintTo(paper.Canvas(), 0, 0);
  ASSERT_NE(Find(0, 0), nullptr);
  EXPECT_EQ(Find(0, 0)->Text, "1");
  EXPECT_EQ(Find(1, 0)->Text, "one");
  EXPECT_EQ(Find(1, 2)->Text, "three");
  EXPECT_EQ(Find(1, 3)->Text, "") << "the same text as the record before is hidden";
  EXPECT_EQ(Find(4, 3)->Text, "x") << "a column without HideDuplicates keeps it";
  // The active record is restored after the paint.
  EXPECT_EQ(g->DataLink()->ActiveRecord(), 0);

  // Scrolled to the end of equal texts: the first buffered record keeps its
  // text although the record before it in the dataset shows the same.
  for (int i = 0; i < 20; ++i) ds_->AppendRows({{10 + i, "same", 1.0, true, "x"}});
  // Moves to the end, so the buffer holds only trailing "same" rows. Buffer row 0 shows its text
  // even though the dataset row before it is also "same", while buffer row 1 is blanked.
  ds_->Last();
  // Drops the entries of the first paint so Find sees only this one.
  drawn_.clear();
  g->PaintTo(paper.Canvas(), 0, 0);
  ASSERT_NE(Find(1, 0), nullptr);
  ASSERT_NE(Find(1, 1), nullptr);
  EXPECT_EQ(Find(1, 0)->Text, "same");
  EXPECT_EQ(Find(1, 1)->Text, "");
}

TEST_F(PaintTest, HostEventsChangeTheCellAndTheColumnEventSeesTheirColours) {
  OpenRows();
  TCustomDBGridEh* g = NewPaintGrid();
  TColor seen = clNone;
  struct Host {
    TColor* seen;
    // The grid-level event paints every data cell's background red. ColParams runs later and
    // records the colour it receives.
    void GridParams(TObject*, TColumnEh*, TFont*, TColor& Background, TGridDrawState) { Background = clRed; }
    void ColParams(TObject*, bool, TColCellParamsEh* P) {
      *seen = P->Background;
      // Wraps the text so the recorded cell text shows that the column event's change reaches
      // drawing.
      P->Text = "<" + P->Text + ">";
    }
  } host{&seen};
  g->SetOnGetCellParams({&host, &Host::GridParams});
  g->Columns()->Items(1)->SetOnGetCellParams({&host, &Host::ColParams});
  Record(g);
  TPaper paper(400, 200);
  g->PaintTo(paper.Canvas(), 0, 0);
  EXPECT_EQ(seen, clRed);
  ASSERT_NE(Find(1, 1), nullptr);
  EXPECT_EQ(Find(1, 1)->Text, "<two>");
  // Data column 3 has no column event, so the red in its lower-left corner comes from the
  // grid-level event alone.
  const TRect r = g->CellRect(g->IndicatorOffset() + 3, g->TitleOffset() + 1);
  EXPECT_EQ(paper.At(r.Left + 1, r.Bottom - 2), clRed);
}

TEST_F(PaintTest, FlatTextSitsOnePixelHigherWithTheSameHorizontalMargin) {
  OpenRows();
  TCustomDBGridEh* g = NewPaintGrid();
  // Returns the offset of the leftmost and topmost dark pixel from the cell's corner. found starts
  // inverted (Left at r.Right, Top at r.Bottom) so the first dark pixel always lowers it. Right
  // and Bottom are not used.
  auto ink = [&](bool flat) {
    g->SetFlat(flat);
    TPaper paper(400, 200);
    g->PaintTo(paper.Canvas(), 0, 0);
    TRect r = g->CellRect(g->IndicatorOffset() + 1, g->TitleOffset() + 1);
    TRect found{r.Right, r.Bottom, r.Left, r.Top};
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (IsDark(paper.At(x, y))) {
          found.Left = std::min(found.Left, x - r.Left);
          found.Top = std::min(found.Top, y - r.Top);
        }
    return found;
  };
  const TRect raised = ink(false), flat = ink(true);
  // Extra paint of the flat grid, made only for the optional dump.
  TPaper paper(400, 200);
  g->PaintTo(paper.Canvas(), 0, 0);
  Dump(paper, "flat");
  EXPECT_EQ(flat.Top, raised.Top - 1);
  EXPECT_EQ(flat.Left, raised.Left);
}

TEST_F(PaintTest, SelectedTitleAndFilterRowColours) {
  OpenRows();
  TCustomDBGridEh* g = NewPaintGrid();
  // A known face colour lets the selected-title and filter-row colours be checked exactly.
  g->SetFixedColor(static_cast<TColor>(0x808080));
  g->STFilter()->SetVisible(true);
  // The filter row sits between the title row and the data, so data starts at row 2.
  ASSERT_EQ(g->TitleOffset(), 2);
  g->SetAllowedSelections({gstColumns});
  g->Selection()->Columns()->Select(g->Columns()->Items(1), false);
  TPaper paper(400, 200);
  g->PaintTo(paper.Canvas(), 0, 0);
  Dump(paper, "filter");
  const TRect title = g->CellRect(g->IndicatorOffset() + 1, 0);
  // Each channel of 0x808080 halves, 128 to 64, giving 0x404040 for the selected column's title.
  EXPECT_EQ(paper.At(title.Left + 3, title.Top + 3), static_cast<TColor>(0x404040));
  const TRect plain = g->CellRect(g->IndicatorOffset(), 0);
  EXPECT_EQ(paper.At(plain.Left + 3, plain.Top + 3), static_cast<TColor>(0x808080));
  // Each of red, green and blue grows by an eighth.
  const TRect filter = g->CellRect(g->IndicatorOffset(), 1);
  // 128 + 128/8 = 144 = 0x90 per channel. The pixel is sampled near the cell's bottom, away from
  // the filter text.
  EXPECT_EQ(paper.At(filter.Left + 3, filter.Bottom - 2), static_cast<TColor>(0x909090));
  // Its text is the grid font in blue.
  int blue = 0;
  // Counts blue pixels over the whole filter cell, where the test grid writes "flt".
  for (int y = filter.Top; y < filter.Bottom; ++y)
    for (int x = filter.Left; x < filter.Right; ++x) blue += IsBluish(paper.At(x, y)) ? 1 : 0;
  EXPECT_GT(blue, 0);
}

TEST_F(PaintTest, LineColoursFollowTheGridColourAndTheFooterOptions) {
  OpenRows();
  TCustomDBGridEh* g = NewPaintGrid();
  g->SetFooterRowCount(1);
  // Samples the pixel at r.Bottom, the first row below the cell, which is where the horizontal
  // grid line is drawn.
  auto line_below = [&](int ARow) {
    TPaper paper(400, 200);
    g->PaintTo(paper.Canvas(), 0, 0);
    const TRect r = g->CellRect(g->IndicatorOffset() + 1, ARow);
    return paper.At(r.Left + 5, r.Bottom);
  };
  const int data = g->TitleOffset();
  // With one footer row, RowCount()-2 is the last row above the footer.
  const int above_footer = g->RowCount() - 2;
  EXPECT_EQ(line_below(data), clSilver);
  EXPECT_EQ(line_below(above_footer), clSilver);
  g->SetColor(clSilver);
  // With a silver background the data lines turn gray, so they stay distinct from the cells.
  EXPECT_EQ(line_below(data), clGray);
  g->SetOptionsEh(g->OptionsEh() + TDBGridEhOptions{dghFooter3D});
  EXPECT_EQ(line_below(above_footer), clBlack) << "the footers' top edge";
  EXPECT_EQ(line_below(data), clGray);
  g->SetFlat(true);
  // The paper holds RGB values, so the system colour is compared after conversion.
  EXPECT_EQ(line_below(above_footer), ColorToRGB(clBtnShadow));
}

TEST_F(PaintTest, IndicatorImageFollowsTheDatasetState) {
  OpenRows();
  TCustomDBGridEh* g = NewPaintGrid();
  g->SetOptions(g->Options() + TDBGridOptions{dgMultiSelect});
  const TRect cell = g->CellRect(0, g->TitleOffset());
  TCustomImageList* list = DBGridEhIndicators();
  // Builds the expected indicator on its own paper: the image sits against the right edge and is
  // centred vertically. A negative Image means background only. Only pixels inside a two-pixel
  // frame are compared, so the cell edges are not checked.
  auto shows = [&](int Image, TColor Background) {
    TPaper painted(400, 200);
    g->PaintTo(painted.Canvas(), 0, 0);
    TPaper expected(cell.Width(), cell.Height(), Background);
    if (Image >= 0)
      list->Draw(expected.Canvas(), cell.Width() - 1 - list->Width() - 1,
                 (cell.Height() - 2 - list->Height()) / 2 + 1, Image);
    // Inside the frame, pixel by pixel.
    for (int y = 2; y < cell.Height() - 2; ++y)
      for (int x = 2; x < cell.Width() - 2; ++x)
        if (painted.At(cell.Left + x, cell.Top + y) != expected.At(x, y)) return false;
    return true;
  };
  // The selected indicator uses the same 0x404040 as a selected title in
  // SelectedTitleAndFilterRowColours.
  const TColor face = g->FixedColor(), selected = static_cast<TColor>(0x404040);
  EXPECT_TRUE(shows(0, face));
  g->SelectedRows()->SetCurrentRowSelected(true);
  EXPECT_TRUE(shows(5, selected));
  ds_->Next();
  EXPECT_TRUE(shows(-1, selected)) << "a selected row that is not the current one has no image";
  ds_->Prior();
  ds_->Insert();
  EXPECT_TRUE(shows(2, face)) << "inserting shows its image whatever the selection";
  ds_->Cancel();
  g->SelectedRows()->Clear();
  ds_->Edit();
  EXPECT_TRUE(shows(1, face));
  ds_->Cancel();
  g->SetIncSearchStateEh(true, "o");
  EXPECT_TRUE(shows(6, face));
  // The incremental search keeps the indicator on the first data row, the current record.
  EXPECT_EQ(g->IndicatorRow(), g->TitleOffset());
}

TEST_F(PaintTest, EditButtonsAreCutFromTheTextAndClippedToTheCell) {
  OpenRows();
  TCustomDBGridEh* g = NewPaintGrid();
  TColumnEh* c = g->Columns()->Items(1);
  // A green background keeps the only black ink in the cell to the text.
  c->SetColor(static_cast<TColor>(0x00FF00));
  // Right alignment makes the text's right end move left by whatever the buttons take.
  c->SetAlignment(taRightJustify);
  c->SetAlwaysShowEditButton(true);
  // Removes the column's own button, so the added 10-wide button is the only one.
  c->SetButtonStyle(cbsNone);
  TEditButtonEh* b = c->EditButtons()->Add();
  b->SetStyle(ebsGlyphEh);  // a face without black ink
  b->SetWidth(10);
  const int col = g->IndicatorOffset() + 1, row = g->TitleOffset();
  auto text_right = [&](bool flat, bool visible) {
    g->SetFlat(flat);
    b->SetVisible(visible);
    TPaper paper(400, 200);
    g->PaintTo(paper.Canvas(), 0, 0);
    Dump(paper, flat ? (visible ? "btn_fv" : "btn_f") : (visible ? "btn_v" : "btn"));
    const TRect r = g->CellRect(col, row);
    // Distance from the cell's last pixel column to the rightmost black text pixel. The assertions
    // below check how it grows when the button shows.
    return r.Right - 1 - RightmostInk(paper, r);
  };
  // Without buttons the text ends DX from the right; a 10-wide button takes
  // 10 pixels, and 11 with Flat.
  const int bare = text_right(false, false);
  EXPECT_EQ(text_right(false, true), bare + 10);
  EXPECT_EQ(text_right(true, false), bare);
  EXPECT_EQ(text_right(true, true), bare + 11);

  // A cell narrower than its buttons: nothing lands left of the cell.
  g->SetFlat(false);
  // Six pixels is narrower than the 10-wide button, so an unclipped button would spill into column
  // 0.
  c->SetWidth(6);
  // Column 0 is made red so any button pixels painted over it would be visible.
  g->Columns()->Items(0)->SetColor(static_cast<TColor>(0x0000FF));
  TPaper paper(400, 200);
  g->PaintTo(paper.Canvas(), 0, 0);
  const TRect left = g->CellRect(col - 1, row);
  // Two pixels inside column 0's right edge still shows its red, so nothing from column 1's button
  // reached it.
  EXPECT_EQ(paper.At(left.Right - 2, (left.Top + left.Bottom) / 2), static_cast<TColor>(0x0000FF));
}

TEST_F(PaintTest, RequiredMarkOnlyWhileInserting) {
  OpenRows();
  ds_->FieldByName("NAME")->SetRequired(true);
  TCustomDBGridEh* g = NewPaintGrid();
  g->Columns()->Items(1)->SetHighlightRequired(true);
  auto red = [&] {
    TPaper paper(400, 200);
    g->PaintTo(paper.Canvas(), 0, 0);
    // CountNot counts pixels that are not red, so a result below 400×200 means at least one red
    // pixel was drawn.
    return paper.CountNot(TRect{0, 0, 400, 200}, static_cast<TColor>(0x0000FF)) != 400 * 200;
  };
  EXPECT_FALSE(red());
  ds_->Edit();
  // Leaves the required field empty in edit state, so only the dataset state differs from the
  // insert case below.
  ds_->FieldByName("NAME")->Clear();
  EXPECT_FALSE(red()) << "edit state shows no mark";
  ds_->Cancel();
  ds_->Insert();
  EXPECT_TRUE(red());
  // The column's event may refuse it.
  struct Veto {
    void Check(TObject*, const String&, bool& Draw) { Draw = false; }
  } veto;
  g->Columns()->Items(1)->SetOnCheckDrawRequiredState({&veto, &Veto::Check});
  // Setting Draw to false hides the mark even while the dataset is inserting.
  EXPECT_FALSE(red());
  ds_->Cancel();
}

TEST_F(PaintTest, SortMarkersShowDigitsOnlyWithTwoMarkedColumnsAndGiveWayInNarrowTitles) {
  OpenRows();
  TCustomDBGridEh* g = NewPaintGrid();
  g->SetOptionsEh(g->OptionsEh() + TDBGridEhOptions{dghMultiSortMarking});
  // Blank captions keep caption text out of the pixel counts.
  for (int i = 0; i < 2; ++i) g->Columns()->Items(i)->Title()->SetCaption(" ");
  // Red digits can be told apart from the grey marker bitmap. The colour is set back to black at
  // the end.
  DBGridEhSortIndexFont()->SetColor(static_cast<TColor>(0x0000FF));
  const TColor face = g->FixedColor();
  // (marked columns, width of column 0) -> digits shown, marker bitmap shown
  const std::vector<std::tuple<int, int, bool, bool>> cases = {
      {1, 80, false, true}, {2, 80, true, true}, {2, 18, true, false}, {2, 6, false, false}};
  // One marked column shows only the bitmap. With two, an 80-wide title shows digits and bitmap,
  // 18 keeps only the digits, and 6 shows neither.
  for (const auto& [marked, width, digits, bitmap] : cases) {
    g->Columns()->Items(0)->SetWidth(width);
    // Column 1 is cleared before column 0 is marked, so column 0 is the first marked column in
    // each case.
    g->Columns()->Items(1)->Title()->SetSortMarker(smNoneEh);
    g->Columns()->Items(0)->Title()->SetSortMarker(smDownEh);
    g->Columns()->Items(1)->Title()->SetSortMarker(marked >= 2 ? smUpEh : smNoneEh);
    ASSERT_EQ(g->SortMarkedColumns()->Count(), marked);
    TPaper paper(400, 200);
    g->PaintTo(paper.Canvas(), 0, 0);
    Dump(paper, ("sort" + std::to_string(width)).c_str());
    const TRect r = g->CellRect(g->IndicatorOffset(), 0);
    int red = 0, other = 0;
    for (int y = r.Top + 2; y < r.Bottom - 2; ++y)
      for (int x = r.Left + 2; x < r.Right - 2; ++x) {
        const TColor p = paper.At(x, y);
        if (IsReddish(p)) ++red;
        else if (std::abs(Channel(p, 0) - Channel(p, 8)) < 10 && Channel(face, 8) - Channel(p, 8) > 30)
          ++other;  // grey ink of the marker, not a smoothed red digit
      }
    EXPECT_EQ(red > 0, digits) << marked << " marked, width " << width;
    EXPECT_EQ(other > 0, bitmap) << marked << " marked, width " << width;
  }
  DBGridEhSortIndexFont()->SetColor(clBlack);
}

TEST_F(PaintTest, IncrementalSearchMarkShowsTheTypedLetters) {
  OpenRows();
  TCustomDBGridEh* g = NewPaintGrid();
  // Selection painting is kept on, so the current cell is drawn with the search mark.
  g->SetOptions(g->Options() + TDBGridOptions{dgAlwaysShowSelection});
  form_->SetActiveControl(g);
  g->SetCol(g->IndicatorOffset() + 1);
  auto yellow = [&] {
    TPaper paper(400, 200);
    g->PaintTo(paper.Canvas(), 0, 0);
    const TRect r = g->CellRect(g->Col(), g->Row());
    // The search colour must appear and also cover the pixel just inside the current cell's
    // top-left corner.
    return paper.Count(DBGridEhInplaceSearchColor) > 0 && paper.At(r.Left + 2, r.Top + 3) == DBGridEhInplaceSearchColor;
  };
  EXPECT_FALSE(yellow());
  g->SetIncSearchStateEh(true, "ON");
  EXPECT_TRUE(yellow());
  g->SetIncSearchStateEh(false, "");
}

TEST_F(PaintTest, ABandOverThreeColumnsCentresItsTextOnce) {
  OpenRows();
  TTestPaintGrid* g = NewPaintGrid();
  g->SetUseMultiTitle(true);
  for (int i = 0; i < 3; ++i) {
    g->Columns()->Items(i)->SetWidth(40);
    // Each caption has the shared upper part "WWW" and its own letter below, so the three 40-wide
    // leaves hang under one band.
    g->Columns()->Items(i)->Title()->SetCaption("WWW|" + String(1, static_cast<char>('a' + i)));
  }
  // The leaf's host is a band node rather than the tree's root, so the band exists.
  ASSERT_NE(g->LeafFieldArr().at(0).Leaf->Host(), g->HeadTree());
  TPaper paper(400, 200);
  g->PaintTo(paper.Canvas(), 0, 0);
  Dump(paper, "band");
  const TRect first = g->CellRect(g->IndicatorOffset(), 0), last = g->CellRect(g->IndicatorOffset() + 2, 0);
  // The band's inside, above its frame's bottom and the row line.
  const int leaf_height = g->LeafFieldArr().at(0).Leaf->Height();
  // From three pixels inside the first title's left edge to three inside the third's right, down
  // to where the leaf captions begin.
  const TRect band_area{first.Left + 3, first.Top + 3, last.Right - 3, first.Bottom - leaf_height};
  int left = band_area.Right, right = band_area.Left;
  for (int y = band_area.Top; y < band_area.Bottom; ++y)
    for (int x = band_area.Left; x < band_area.Right; ++x)
      if (IsBlack(paper.At(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_LT(left, right) << "the band's text shows";
  const int centre = (first.Left + last.Right) / 2;
  // The ink's midpoint lies within 3 pixels of the middle of the 120 pixels the three columns
  // span.
  EXPECT_NEAR((left + right) / 2, centre, 3);
  EXPECT_LT(right - left, 80) << "drawn once, not per column";
}

TEST_F(PaintTest, PaintDrawsOnlyTheCellsOfItsUpdateRegion) {
  OpenRows();
  form_->Show();
  TCustomDBGridEh* g = NewPaintGrid();
  Record(g);
  // Lets the initial full paint run before drawn_ is cleared, so only the repaint for the
  // invalidated cell is recorded.
  QCoreApplication::processEvents();
  drawn_.clear();
  g->InvalidateCell(g->IndicatorOffset() + 2, g->TitleOffset() + 1);
  QCoreApplication::processEvents();
  ASSERT_FALSE(drawn_.empty());
  for (const TDrawn& d : drawn_) {
    // The repaint may spill into neighbouring cells, one column or record either side of data
    // column 2, record 1. That gives at most the 3×3 = 9 entries checked below.
    EXPECT_LE(std::abs(d.DataCol - 2), 1);
    EXPECT_LE(std::abs(d.Record - 1), 1);
  }
  EXPECT_LE(drawn_.size(), 9u);
}

TEST_F(PaintTest, ThemedCellsSwitchOnTheBufferedPaintForGood) {
  OpenRows();
  TTestPaintGrid* g = NewPaintGrid();
  TPaper plain(400, 200);
  g->PaintTo(plain.Canvas(), 0, 0);
  EXPECT_FALSE(g->PaintBuffered());
  g->themed = true;
  TPaper buffered(400, 200);
  g->PaintTo(buffered.Canvas(), 0, 0);
  // One themed paint is enough to turn buffering on. It stays on after themed is cleared again.
  EXPECT_TRUE(g->PaintBuffered());
  g->themed = false;
  g->PaintTo(buffered.Canvas(), 0, 0);
  EXPECT_TRUE(g->PaintBuffered());
  // The buffered paint reaches the window: the data cells are the same.
  const TRect r = g->CellRect(g->IndicatorOffset() + 1, g->TitleOffset() + 1);
  // Equal non-white pixel counts in a data cell show the buffered paint leaves the same data cells
  // as the plain one.
  EXPECT_EQ(buffered.CountNot(r, clWhite), plain.CountNot(r, clWhite));
  EXPECT_GT(plain.CountNot(r, clWhite), 0);
}

// A grid below a panel, as most forms place it: the window shows its title
// and filter rows as the grid paints them on its own (captions, bands,
// frames, the filter colour), not the bare background.
TEST_F(PaintTest, TitleRowsShowInTheWindowBelowAPanel) {
  OpenRows();
  form_->SetBounds(50, 50, 500, 300);
  // A 60-pixel panel above pushes the grid down, so the window paint must offset the grid
  // correctly.
  auto* top = new TPanel(form_);
  top->SetParent(form_);
  top->SetAlign(alTop);
  top->SetHeight(60);
  auto* g = new TCustomDBGridEh(form_);
  g->SetParent(form_);
  g->SetAlign(alClient);
  g->SetDataSource(src_);
  g->Handle();
  for (bool multi : {false, true}) {
    for (bool filter : {false, true}) {
      SCOPED_TRACE(testing::Message() << (multi ? "two-level" : "one-level") << (filter ? ", filter row" : ""));
      g->SetUseMultiTitle(multi);
      g->Columns()->Items(1)->Title()->SetCaption(multi ? "Товар|Имя" : "Имя");
      g->Columns()->Items(2)->Title()->SetCaption(multi ? "Товар|Сумма" : "Сумма");
      g->STFilter()->SetVisible(filter);
      const TRect bounds = g->BoundsRect();
      TPaper own(bounds.Width(), bounds.Height());
      g->PaintTo(own.Canvas(), 0, 0);
      TPaper window(form_->ClientWidth(), form_->ClientHeight());
      form_->PaintTo(window.Canvas(), 0, 0);
      Dump(window, multi ? (filter ? "below-panel-multi-filter" : "below-panel-multi")
                         : (filter ? "below-panel-filter" : "below-panel"));
      // Grid client pixels in the grid's own paint and in the window.
      const TPoint client = g->ClientToScreen({0, 0}), outer = g->Parent()->ClientToScreen(bounds.TopLeft());
      // The offset of the grid's client area inside its bounds. It is applied to both papers so
      // client pixels are compared with client pixels.
      const int dx = client.X - outer.X, dy = client.Y - outer.Y;
      const TRect first = g->CellRect(g->IndicatorOffset(), 0);
      const TRect last = g->CellRect(g->IndicatorOffset() + 2, g->TitleOffset() - 1);
      int differ = 0, ink = 0;
      // Compares every pixel from the client origin to the bottom-right of column 2's last fixed
      // row, covering the title and filter rows of the first three columns.
      for (int y = 0; y < last.Bottom; ++y)
        for (int x = 0; x < last.Right; ++x) {
          const TColor shown = window.At(bounds.Left + dx + x, bounds.Top + dy + y);
          differ += shown != own.At(dx + x, dy + y) ? 1 : 0;
          // Restricts the ink count to inside the first title cell, away from its edges.
          const bool inside = x > first.Left + 1 && x < first.Right - 2 && y > first.Top + 1 && y < first.Bottom - 2;
          ink += inside && IsBlack(shown) ? 1 : 0;
        }
      EXPECT_EQ(differ, 0) << "pixels of the title rows that differ from the grid's own paint";
      EXPECT_GT(ink, 5) << "the first column's caption shows";
      // The fixed line under the title row and the filter row's colour.
      EXPECT_EQ(window.At(bounds.Left + dx + first.Left + 3, bounds.Top + dy + first.Bottom), clBlack);
      if (filter) {
        const TRect cell = g->CellRect(g->IndicatorOffset() + 2, g->TitleOffset() - 1);
        int32_t light = 0;
        // Each channel of the face colour grows by an eighth and is capped at 255. For 0x80,
        // 128×9/8 = 144, giving 0x90.
        for (int s = 0; s <= 16; s += 8) light |= std::min(255, Channel(g->FixedColor(), s) * 9 / 8) << s;
        EXPECT_EQ(window.At(bounds.Left + dx + cell.Right - 3, bounds.Top + dy + cell.Bottom - 2),
                  static_cast<TColor>(light));
      }
    }
  }
}

TEST_F(PaintTest, ThreeDFramesByOptions) {
  OpenRows();
  TCustomDBGridEh* g = NewPaintGrid();
  g->SetFooterRowCount(1);
  // The first data row, the filler row just above the one footer row, and the footer row.
  const int data = g->TitleOffset(), filler = g->RowCount() - 2, footer = g->RowCount() - 1;
  const int ind = 0, col = g->IndicatorOffset();
  // options -> (indicator/title, data, footer, indicator at the filler row)
  struct Case {
    TDBGridEhOptions Options;
    bool Title, Data, Footer, IndicatorFiller;
  };
  const std::vector<Case> cases = {
      {{dghFixed3D}, true, false, false, false},
      {{dghData3D}, false, true, false, false},
      {{dghFooter3D}, false, false, true, false},
      {{dghFixed3D, dghData3D}, true, true, false, true},
  };
  for (const Case& k : cases) {
    g->SetOptionsEh(k.Options);
    EXPECT_EQ(g->CellHas3DFrame(col, 0), k.Title);
    EXPECT_EQ(g->CellHas3DFrame(col, data), k.Data);
    EXPECT_EQ(g->CellHas3DFrame(col, footer), k.Footer);
    EXPECT_EQ(g->CellHas3DFrame(ind, filler), k.IndicatorFiller);
  }
}

TEST_F(PaintTest, FooterCellsShowTheFooterValueThroughTheFooterEvents) {
  OpenRows();
  TCustomDBGridEh* g = NewPaintGrid();
  g->SetFooterRowCount(1);
  // A static text footer, so the value reaching the event is the text set below.
  g->Columns()->Items(1)->Footer()->SetValueType(fvtStaticText);
  g->Columns()->Items(1)->Footer()->SetValue("Σ");
  std::vector<std::tuple<int, int, String>> seen;
  struct Host {
    std::vector<std::tuple<int, int, String>>* seen;
    void Params(TObject*, int DataCol, int Row, TColumnEh*, TFont*, TColor&, TAlignment&, TGridDrawState,
                String& Text) {
      seen->emplace_back(DataCol, Row, Text);
      // Appends to column 1's text after recording it, so the recorded value is what the grid
      // passed in.
      if (DataCol == 1) Text += "!";
    }
  } host{&seen};
  g->SetOnGetFooterParams({&host, &Host::Params});
  TPaper paper(400, 200);
  g->PaintTo(paper.Canvas(), 0, 0);
  ASSERT_FALSE(seen.empty());
  bool found = false;
  for (const auto& [dc, row, text] : seen)
    if (dc == 1) {
      found = true;
      // Row counts footer rows, so the only footer is 0.
      EXPECT_EQ(row, 0);
      EXPECT_EQ(text, "Σ");
    }
  EXPECT_TRUE(found);
}

}  // namespace
