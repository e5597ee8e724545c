// DBGridEh: cell painting (indicator, titles with their bands and sort
// markers, filter row, data cells with images, check boxes and buttons,
// footers), the grid's own paint with its line families, and the repaint
// helpers.
#include <algorithm>
#include <vector>

#include "grid/datagrid/DBGridEh.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GDI.h"
#include "platform/gui/Popup.h"
#include "platform/gui/Themes.h"

namespace {

// The data link's active record moved to a drawn row, restored on leaving.
class TActiveRecordSwitch {
 public:
  // Records the link's active record before moving it, so the destructor puts it back even when a
  // drawing method returns early.
  TActiveRecordSwitch(TDataLink* Link, int Record) : link_(Link), old_(Link->ActiveRecord()) {
    link_->SetActiveRecord(Record);
  }
  ~TActiveRecordSwitch() { link_->SetActiveRecord(old_); }
  // Copying is deleted so that each switch restores the old record exactly once.
  TActiveRecordSwitch(const TActiveRecordSwitch&) = delete;
  TActiveRecordSwitch& operator=(const TActiveRecordSwitch&) = delete;

 private:
  TDataLink* link_;
  int old_;
};

// The canvas's clip region saved and replaced, restored on leaving.
class TClipSwitch {
 public:
  // GetClipRgn returns 1 only when the canvas already has a clip region, and had_ remembers this.
  // The destructor can then restore that region, or remove clipping when there was none.
  // SelectClipRgn keeps its own copy of the region, so the new region is deleted at once.
  TClipSwitch(HDC DC, const TRect& Clip) : dc_(DC) {
    saved_ = CreateRectRgn(0, 0, 0, 0);
    had_ = GetClipRgn(dc_, saved_) == 1;
    HRGN r = CreateRectRgnIndirect(Clip);
    SelectClipRgn(dc_, r);
    DeleteObject(r);
  }
  ~TClipSwitch() {
    // Restores the saved region, or no clip when the canvas had none, then frees the saved handle.
    SelectClipRgn(dc_, had_ ? saved_ : HRGN(nullptr));
    DeleteObject(saved_);
  }
  TClipSwitch(const TClipSwitch&) = delete;
  TClipSwitch& operator=(const TClipSwitch&) = delete;

 private:
  HDC dc_;
  HRGN saved_;
  bool had_ = false;
};

// Raises each of the three 8-bit channels by an eighth of itself, capped at 255. For example, a
// channel of 200 becomes 225, and 240 would become 270, so it is held at 255. The filter row uses
// this for its background.
TColor Lighten8(TColor C) {
  const int32_t rgb = ColorToRGB(C);
  int32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int v = (rgb >> shift) & 0xFF;
    out |= std::min(255, v + v / 8) << shift;
  }
  return static_cast<TColor>(out);
}

// True for zero-width, zero-height or inverted rectangles. Paint uses it to skip empty focus
// boxes, and FillCellBackground uses it to decide whether to pass a clip.
bool EmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// Positive values grow the rectangle on every side and negative values shrink it. DrawCell steps
// one pixel inside a 3-D frame with -1 and back out with +1.
TRect Inflated(TRect R, int DX, int DY) {
  R.Left -= DX;
  R.Top -= DY;
  R.Right += DX;
  R.Bottom += DY;
  return R;
}

// The cell parameters of Column at the link's active record, before events.
void FillFromColumn(TColumnEh* Column, TColCellParamsEh* P) {
  // Reads the column at whatever record the data link is on, so callers first move the active
  // record with TActiveRecordSwitch. The cell events then run on these values.
  P->Alignment = Column->Alignment();
  P->Text = Column->GetDisplayText();
  P->ImageIndex = Column->GetKeyIndex();
  P->CheckboxState = Column->GetCheckboxState();
  P->ReadOnly = Column->ReadOnly();
}

// Any kind other than ellipsis or up-down is drawn as a drop-down button.
TEditButtonStyleEh EditKindButtonStyle(TInplaceEditKindEh Kind) {
  switch (Kind) {
    case ekEllipsis: return ebsEllipsisEh;
    case ekUpDown: return ebsUpDownEh;
    default: return ebsDropDownEh;
  }
}

}  // namespace

// Maps the column alignment to DrawText flags. DT_NOPREFIX keeps an ampersand in the search text
// as a literal character.
UINT InplaceSearchMarkFlags(TAlignment Alignment) {
  const UINT align = Alignment == taRightJustify ? DT_RIGHT : Alignment == taCenter ? DT_CENTER : DT_LEFT;
  return align | DT_EXPANDTABS | DT_NOPREFIX;
}

// What DrawCell knows of the cell being drawn; the cell pieces read it.
struct TCustomDBGridEh::TCellDrawCtx {
  // Grid coordinates of the cell being drawn. DataCol and DataRow below are the column index and
  // data-link record that GetCellType maps it to.
  int ACol = 0, ARow = 0;
  TRect Rect;  // the cell, shrunk inside a 3-D frame, cut by buttons
  TGridDrawState State;
  // Text insets passed to DrawCellText. DrawCell sets them to 1 inside a 3-D frame and 2
  // otherwise, with DY one less on a flat grid.
  int DX = 2, DY = 2;
  // Area codes from GetCellType. AreaCol 0 is the indicator column. AreaRow values below 2 are
  // title-side rows, and DrawIndicatorCell treats AreaRow 3 as footer area.
  int AreaCol = 0, AreaRow = 0, DataCol = 0, DataRow = 0;
  TColumnEh* Column = nullptr;
  bool Frame3D = false;
  bool Themed = false;
  bool Highlighted = false;  // the cell shows highlighted (sunken frame)
  bool Pressed = false;      // the title button is held
  int OldActive = -1;        // the link's active record before DrawCell
  TRect TextRect;            // the text part of a data cell
  THeadTreeNode* Leaf = nullptr;
  bool LeafEllipsis = false;
};

// ---------------------------------------------------------------------------
// Classification and colours

bool TCustomDBGridEh::UseThemedFixedCells() const {
  // Themed fixed cells need a non-flat grid, enabled themes, dghFixed3D, and both column and row
  // lines.
  return !flat_ && ThemeServices()->ThemesEnabled() && options_eh_.Contains(dghFixed3D) &&
         options_.Contains(dgColLines) && options_.Contains(dgRowLines);
}

bool TCustomDBGridEh::CellHas3DFrame(int ACol, int ARow) {
  // filler is the data-relative index of the row just above the footers. For example, with
  // RowCount 20, two footers and title_offset_ 1, it is 20-2-1-1 = 16. Rows 0..15 are then data,
  // row 16 is the filler, and rows 17 and 18 are footers.
  const int dc = ACol - indicator_offset_, dr = ARow - title_offset_;
  const int filler = RowCount() - footer_row_count_ - 1 - title_offset_;
  const bool footers = footer_row_count_ > 0;
  const bool fixed = ACol < FixedCols() || ARow < FixedRows();
  const bool frozen_data = fixed && dc >= 0 && dr >= 0;
  // Filter-row cells that show a filter are never framed, whatever the 3-D options say.
  if (IsFilterRowVisible() && TitlesVisible() && ARow == title_offset_ - 1 && dc >= 0 &&
      dc < columns_->Count() && IsColumnFilterShown(columns_->Items(dc)))
    return false;
  // Fixed cells outside frozen data get a fixed frame. When footers exist, the filler row is
  // excluded.
  if (options_eh_.Contains(dghFixed3D) && fixed && !frozen_data && (!footers || dr != filler)) return true;
  if (options_eh_.Contains(dghFooter3D) && footers && dr > filler) return true;
  if (options_eh_.Contains(dghData3D) && !fixed && (!footers || dr <= filler)) return true;
  // The indicator cell of the filler row is framed when fixed cells and either data or frozen
  // cells are 3-D.
  if (options_eh_.Contains(dghFixed3D) && (options_eh_.Contains(dghData3D) || options_eh_.Contains(dghFrozen3D)) &&
      footers && dr == filler && ACol < indicator_offset_)
    return true;
  return options_eh_.Contains(dghFrozen3D) && frozen_data;
}

// Returns whether Background (and the font) were set for a highlighted fixed, filler or footer
// cell. An assigned style decides everything. Without one, a cell that is not highlighted is left
// unchanged and false is returned.
bool TCustomDBGridEh::GetHighlightColors(int ACol, int ARow, TFont* AFont, TColor& Background, bool Highlight,
                                         TGridDrawState /*State*/, int AreaCol, int AreaRow) {
  if (style_ != nullptr)
    return style_->GetFixedCellHighlight(this, ACol, ARow, ACol - indicator_offset_, ARow - title_offset_, Highlight,
                                         AreaCol, AreaRow, Background, AFont);
  if (!Highlight) return false;
  // Filler and footer cells of data columns, and footer-area indicator cells, use the system
  // selection colours when focused and button face when not. Every other area uses the fixed dark
  // pair below.
  if ((AreaCol == 1 && AreaRow >= 2) || (AreaCol == 0 && AreaRow == 3)) {
    if (IsGridOrEditorFocused()) {
      Background = clHighlight;
      if (AFont != nullptr) AFont->SetColor(clHighlightText);
    } else {
      Background = clBtnFace;
    }
  } else {
    Background = static_cast<TColor>(0x404040);
    if (AFont != nullptr) AFont->SetColor(static_cast<TColor>(0xFFFFFF));
  }
  return true;
}

// Decides whether a data cell is drawn selected and sets its colours. An assigned style decides
// alone. A cell chosen by the selection object always counts. Otherwise the drawing state,
// row-select, always-show-selection or focus highlighting, and the update lock together decide.
bool TCustomDBGridEh::IsCellHighlighted(int ACol, int ARow, int DataCol, int DataRow, TColor& Background,
                                        TGridDrawState& State, TFont* AFont) {
  if (style_ != nullptr)
    return style_->GetDataCellHighlight(this, ACol, ARow, DataCol, DataRow, State, Background, AFont);
  bool selected = false;
  TDataSet* ds = data_link_->DataSet();
  // Only consulted when a selection kind is set and the link is active. The link is already on
  // this cell's record, so Bookmark names that row.
  if (selection_->SelectionType() != gstNon && data_link_->Active() && ds != nullptr)
    selected = IsCellSelected(ACol, ARow, ds->Bookmark(), DataCol);
  const bool focused = IsGridOrEditorFocused();
  const bool on_row = ARow == Row();
  if (!selected) {
    bool focus_hl = Focused() && options_eh_.Contains(dghHighlightFocus);
    // Row highlight marks every other cell of the current row as selected. It only applies when
    // there is no multi-selection and the cell is not in the current column.
    if (options_eh_.Contains(dghRowHighlight) && on_row && selection_->SelectionType() == gstNon && ACol != Col()) {
      focus_hl = true;
      State.Include(gdSelected);
    }
    // During an update lock, selection is shown only with row-select.
    selected = (State.Contains(gdSelected) || (on_row && options_.Contains(dgRowSelect))) &&
               (options_.Contains(dgAlwaysShowSelection) || focus_hl) &&
               (update_lock_ == 0 || options_.Contains(dgRowSelect));
    if (!selected) return false;
    // When the grid is not focused, the current cell (or the whole current row under row-select)
    // gets a shadow background rather than the button face.
    if (!focused && on_row && (ACol == Col() || options_.Contains(dgRowSelect)) &&
        (options_.Contains(dgAlwaysShowSelection) || focus_hl)) {
      Background = clBtnShadow;
      if (AFont != nullptr) AFont->SetColor(clHighlightText);
      return true;
    }
  }
  // Reached for selection-object cells and for other selected cells. The focused grid uses the
  // system highlight colours.
  if (focused) {
    Background = clHighlight;
    if (AFont != nullptr) AFont->SetColor(clHighlightText);
  } else {
    Background = clBtnFace;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The default button's kind and the filter-row cell of a column

TInplaceEditKindEh TCustomDBGridEh::GetColumnEditStyle(TColumnEh* Column) {
  return ColumnEditKindEh(this, Column, IsDesigning());
}

bool TCustomDBGridEh::IsColumnFilterShown(TColumnEh* Column) { return Column->STFilter()->Visible(); }
String TCustomDBGridEh::GetColumnFilterText(TColumnEh* Column) { return Column->STFilter()->FilterText(); }
// A drop-down button is shown for a filter with a list source or for a lookup field.
bool TCustomDBGridEh::ColumnFilterHasDropDown(TColumnEh* Column) {
  TField* f = Column->Field();
  return Column->STFilter()->ListSource() != nullptr || (f != nullptr && f->FieldKind() == fkLookup);
}

// ---------------------------------------------------------------------------
// Events

void TCustomDBGridEh::DrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State) {
  // Each event hook below only fires when assigned. DrawDataCell is only called for default
  // columns, from DrawDataRowCell.
  if (on_draw_data_cell_) on_draw_data_cell_(this, Rect, Field, State);
}

void TCustomDBGridEh::DrawColumnCell(const TRect& Rect, int DataCol, TColumnEh* Column, TGridDrawState State) {
  if (on_draw_column_cell_) on_draw_column_cell_(this, Rect, DataCol, Column, State);
}

void TCustomDBGridEh::GetCellParams(TColumnEh* Column, TFont* AFont, TColor& Background, TGridDrawState State) {
  if (on_get_cell_params_) on_get_cell_params_(this, Column, AFont, Background, State);
}

void TCustomDBGridEh::GetFooterParams(int DataCol, int Row, TColumnEh* Column, TFont* AFont, TColor& Background,
                                      TAlignment& Alignment, TGridDrawState State, String& Text) {
  if (on_get_footer_params_)
    on_get_footer_params_(this, DataCol, Row, Column, AFont, Background, Alignment, State, Text);
}

// ---------------------------------------------------------------------------
// Cell pieces

void TCustomDBGridEh::DrawCellText(TCanvas* ACanvas, const TRect& ARect, bool FillRect, int DX, int DY,
                                   const String& Text, TAlignment Alignment, TTextLayout Layout, bool WordWrap,
                                   bool EndEllipsis, int LeftMarg, int RightMarg) {
  // Under either right-to-left mode, left and right alignments swap before writing. Centred text
  // is unchanged.
  const bool rtl = BiDiMode() == bdRightToLeft || BiDiMode() == bdRightToLeftReadingOnly;
  if (rtl) {
    if (Alignment == taLeftJustify) Alignment = taRightJustify;
    else if (Alignment == taRightJustify) Alignment = taLeftJustify;
  }
  WriteCellText(ACanvas, ARect, FillRect, DX, DY, Text, Alignment, Layout, WordWrap, EndEllipsis, LeftMarg, RightMarg,
                rtl);
}

// Draws one cell button. The clip is set only when the button starts left of ClipRect, which
// happens when the cell is narrower than its buttons. The unique_ptr restores it on every return,
// including the glyph path.
void TCustomDBGridEh::DrawEditButton(TCanvas* ACanvas, TEditButtonStyleEh Style, TRect ButtonRect, TRect ClipRect,
                                     TColor ParentColor, bool Enabled, bool AFlat, bool Active, int Pressed,
                                     TBitmap* Glyph) {
  HDC dc = ACanvas->Handle();
  std::unique_ptr<TClipSwitch> clip;
  if (ButtonRect.Left < ClipRect.Left) clip = std::make_unique<TClipSwitch>(dc, ClipRect);
  // A flat button gets a one-pixel left separator, in button face when active and in the parent
  // colour otherwise. The face then starts one pixel further right.
  if (AFlat) {
    HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Active ? clBtnFace : ParentColor)));
    FrameRect(dc, TRect{ButtonRect.Left, ButtonRect.Top, ButtonRect.Left + 1, ButtonRect.Bottom}, b);
    DeleteObject(b);
    ButtonRect.Left += 1;
  }
  // Glyph buttons are painted here. Every other style goes through PaintButtonControlEh below.
  if (Style == ebsGlyphEh) {
    TRect r = ButtonRect;
    if (AFlat) {
      HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(ParentColor)));
      FrameRect(dc, r, b);
      DeleteObject(b);
      r = Inflated(r, -1, -1);
      ::FillRect(dc, r, GetSysColorBrush(COLOR_BTNFACE));
    } else {
      DrawEdge(dc, r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
      r = Inflated(r, -2, -2);
    }
    // The glyph is centred in the face: a face 16 wide with a glyph 10 wide puts it 3 pixels in.
    // The inner clip keeps a larger glyph inside the face.
    if (Glyph != nullptr && !Glyph->Empty()) {
      const int x = r.Left + (r.Width() - Glyph->Width()) / 2;
      const int y = r.Top + (r.Height() - Glyph->Height()) / 2;
      TClipSwitch inner(dc, r);
      ACanvas->Draw(x, y, Glyph);
    }
    return;
  }
  PaintButtonControlEh(dc, ButtonRect, ParentColor, ButtonStyleToPaintKind(Style), Pressed, AFlat, Active, Enabled,
                       cbUnchecked);
}

// Themed fixed cells draw the theme element over the rectangle grown by 2 pixels per side.
// ClipRect limits it only when it is non-empty. Otherwise the cell is filled with the current
// brush.
void TCustomDBGridEh::FillCellBackground(const TRect& Rect, bool Down, const TRect& ClipRect) {
  if (UseThemedFixedCells()) {
    TThemedElementDetails d{"toolbar", 3, Down ? 3 : 2};
    const TRect r = Inflated(Rect, 2, 2);
    ThemeServices()->DrawElement(Canvas()->Handle(), d, r, EmptyRect(ClipRect) ? nullptr : &ClipRect);
    return;
  }
  Canvas()->FillRect(Rect);
}

// LeftSide and RightSide say whether this piece carries its own left or right edge; DrawTitleBand
// passes false for slices in the middle of a band. A non-flat cell with both sides gets one full
// edge. Otherwise the top and bottom edges are drawn separately, with the side edges only where
// asked.
void TCustomDBGridEh::DrawCellFrame(const TRect& R, bool Down, bool LeftSide, bool RightSide) {
  HDC dc = Canvas()->Handle();
  const UINT edge = Down ? BDR_SUNKENINNER : BDR_RAISEDINNER;
  TRect r = R;
  if (LeftSide && RightSide && !flat_) {
    DrawEdge(dc, r, edge, BF_RECT);
    return;
  }
  // On a flat grid, the open sides are painted over in the brush colour first, so no old edge
  // stays visible there.
  if (flat_) {
    // Flat: the open sides are plain lines in the brush colour.
    Canvas()->Pen()->SetColor(Canvas()->Brush()->Color());
    if (!LeftSide) {
      Canvas()->MoveTo(R.Left, R.Top);
      Canvas()->LineTo(R.Left, R.Bottom);
    }
    if (!RightSide) {
      Canvas()->MoveTo(R.Right - 1, R.Top);
      Canvas()->LineTo(R.Right - 1, R.Bottom);
    }
  }
  r = R;
  DrawEdge(dc, r, edge, LeftSide ? BF_LEFT | BF_TOP : BF_TOP);
  r = R;
  DrawEdge(dc, r, edge, RightSide ? BF_RIGHT | BF_BOTTOM : BF_BOTTOM);
}

// Only meaningful under multi-select, with an active link, while DrawCell is running. The record
// is switched to the drawn row so that Bookmark names it, and -1 is passed as the column.
bool TCustomDBGridEh::IsIndicatorRowSelected() {
  if (!options_.Contains(dgMultiSelect) || !data_link_->Active() || draw_ctx_ == nullptr) return false;
  TActiveRecordSwitch sw(data_link_.get(), draw_ctx_->DataRow);
  TDataSet* ds = data_link_->DataSet();
  return ds != nullptr && selection_->DataCellSelected(-1, ds->Bookmark());
}

// Compares Text with what the previous buffered record would show, after running the same
// cell-parameter events as DrawDataRowCell. The first buffered record, and grids with a
// memory-table interface, never count as duplicates. The shared params object from
// DBGridEhPaintCellParams is overwritten by this check.
bool TCustomDBGridEh::IsDuplicateValue(TColumnEh* Column, const String& Text) {
  if (MemTableIntf() != nullptr || data_link_->ActiveRecord() < 1) return false;
  TColCellParamsEh* p = DBGridEhPaintCellParams();
  if (p == nullptr) return false;
  TActiveRecordSwitch sw(data_link_.get(), data_link_->ActiveRecord() - 1);
  p->Font->Assign(Column->Font());
  p->Background = Column->Color();
  FillFromColumn(Column, p);
  // The previous row is evaluated with an empty drawing state, not the state of the cell being
  // drawn.
  p->State = TGridDrawState();
  GetCellParams(Column, p->Font.get(), p->Background, p->State);
  if (Column->OnGetCellParams()) Column->OnGetCellParams()(Column, false, p);
  return p->Text == Text;
}

// The default marks an empty required field of the current record while inserting, if the column
// asks for it. OnCheckDrawRequiredState may turn the mark on or off either way.
void TCustomDBGridEh::DrawRequiredMark(TColumnEh* Column, const String& Text, const TRect& Rect) {
  bool draw = false;
  TField* f = Column->Field();
  TDataSet* ds = data_link_->DataSet();
  if (Column->HighlightRequired() && draw_ctx_ != nullptr && draw_ctx_->DataRow == draw_ctx_->OldActive &&
      ds != nullptr && ds->State() == dsInsert && f != nullptr && f->Required() && f->IsNull())
    draw = true;
  if (Column->OnCheckDrawRequiredState()) Column->OnCheckDrawRequiredState()(this, Text, draw);
  if (!draw) return;
  // The mark is a dotted line along the bottom of the text rect, inset 2 pixels on the left and 3
  // on the right. The pen is restored afterwards for later pieces.
  TPen* pen = Canvas()->Pen();
  const TColor old_color = pen->Color();
  const TPenStyle old_style = pen->Style();
  pen->SetColor(static_cast<TColor>(0x0000FF));
  pen->SetStyle(psDot);
  Canvas()->MoveTo(Rect.Left + 2, Rect.Bottom - 1);
  Canvas()->LineTo(Rect.Right - 3, Rect.Bottom - 1);
  pen->SetColor(old_color);
  pen->SetStyle(old_style);
}

// Redraws the typed search prefix over the current cell's text in the search colours. It relies on
// TextRect, which DrawDataRowCell has already stored in draw_ctx_.
void TCustomDBGridEh::DrawInplaceSearchMark() {
  if (draw_ctx_ == nullptr || draw_ctx_->Column == nullptr) return;
  TCellDrawCtx& c = *draw_ctx_;
  TCanvas* cv = Canvas();
  cv->Brush()->SetColor(DBGridEhInplaceSearchColor);
  cv->Font()->SetColor(DBGridEhInplaceSearchTextColor);
  TAlignment a = c.Column->Alignment();
  const bool rtl = BiDiMode() == bdRightToLeft;
  if (rtl) a = a == taLeftJustify ? taRightJustify : a == taRightJustify ? taLeftJustify : a;
  UINT flags = InplaceSearchMarkFlags(a);
  if (c.Column->WordWrap() && DataRowsMultiLine()) {
    flags |= DT_WORDBREAK;
    if (BiDiMode() != bdLeftToRight) flags |= DT_RTLREADING;
  }
  TRect r = Inflated(c.TextRect, -c.DX, -c.DY);
  r.Bottom += 1;
  DRAWTEXTPARAMS dp{};
  dp.cbSize = sizeof(dp);
  // For centred or right text, the right margin is the width of the display text after the prefix.
  // With text "Hello" and search "He", the margin is the width of "llo", so the prefix ends where
  // "llo" begins.
  if (a != taLeftJustify) {
    // The rest of the cell text stays in place: it is the right margin.
    const String shown = c.Column->GetDisplayText();
    dp.iRightMargin = cv->TextWidth(shown.substr(Utf8Prefix(shown, Utf8Length(search_text_))));
  }
  DrawTextEx(cv->Handle(), search_text_, -1, &r, flags, &dp);
}

// ---------------------------------------------------------------------------
// DrawCell


void TCustomDBGridEh::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  // Zero-width cells are skipped. While loading, cells get only the grid colour.
  if (ARect.Right <= ARect.Left) return;
  TCanvas* cv = Canvas();
  if (IsLoading()) {
    cv->Brush()->SetColor(Color());
    cv->FillRect(ARect);
    return;
  }
  TCellDrawCtx c;
  c.ACol = ACol;
  c.ARow = ARow;
  c.State = AState;
  c.Rect = ARect;
  c.Frame3D = CellHas3DFrame(ACol, ARow);
  c.Themed = UseThemedFixedCells();
  // A 3-D cell draws inside its one-pixel frame with 1-pixel insets. A flat grid drops the
  // vertical inset by one, so a flat 3-D cell gets DX 1 and DY 0, and a plain non-flat cell gets 2
  // and 2.
  if (c.Frame3D) c.Rect = Inflated(c.Rect, -1, -1);
  c.DX = c.Frame3D ? 1 : 2;
  c.DY = c.DX - (flat_ ? 1 : 0);
  // Taken before any piece switches records, so pieces can tell whether their row is the current
  // one.
  c.OldActive = data_link_->Active() ? data_link_->ActiveRecord() : -1;
  const TCellTypeEh kind = GetCellType(ACol, ARow, c.DataCol, c.DataRow);
  c.AreaCol = kind.Horz;
  c.AreaRow = kind.Vert;
  // The previous context is kept and put back by TRestore's destructor on every return. Pieces
  // that read draw_ctx_ therefore always see this cell while it is drawn.
  TCellDrawCtx* outer = draw_ctx_;
  draw_ctx_ = &c;
  struct TRestore {
    TCellDrawCtx*& Slot;
    TCellDrawCtx* Old;
    ~TRestore() { Slot = Old; }
  } restore{draw_ctx_, outer};

  if (c.AreaCol == 0) {
    DrawIndicatorCell(c);
  } else {
    // Columns beyond the column list only get the grid colour. This return skips the frame, band
    // and focus rectangle.
    if (c.DataCol < 0 || c.DataCol >= columns_->Count()) {
      cv->Brush()->SetColor(Color());
      cv->FillRect(ARect);
      return;
    }
    c.Column = columns_->Items(c.DataCol);
    const bool above = c.AreaRow < 2;
    // Title-side rows start from the title font and colour, and all other rows from the column's.
    cv->SetFont(above ? c.Column->Title()->Font() : c.Column->Font());
    cv->Brush()->SetColor(above ? c.Column->Title()->Color() : c.Column->Color());
    const int filler = RowCount() - footer_row_count_ - 1 - title_offset_;
    const int drow = ARow - title_offset_;
    // Order of cases: the title row; other title-side rows such as the filter row; an inactive
    // link or rows past the records with no footers; record rows; rows up to the filler; and then
    // the footers.
    if (c.AreaRow == 0 && TitlesVisible()) {
      DrawTitleRowCell(c);
    } else if (above) {
      DrawTitleCell(ACol, ARow, c.Rect, c.State);
    } else if (!data_link_->Active() || (footer_row_count_ == 0 && drow >= data_link_->RecordCount())) {
      cv->FillRect(c.Rect);
    } else if (drow < data_link_->RecordCount()) {
      DrawDataRowCell(c);
    } else if (drow <= filler) {
      // Filler rows below the records only show a background, highlighted if the column is
      // selected.
      TColor bg = c.Column->Color();
      const bool sel = IsCellSelected(ACol, ARow, TBookmark(), c.DataCol);
      c.Highlighted = GetHighlightColors(ACol, ARow, cv->Font(), bg, sel, c.State, c.AreaCol, c.AreaRow);
      cv->Brush()->SetColor(bg);
      if (c.Frame3D && c.Themed) FillCellBackground(c.Rect, c.Highlighted, TRect{});
      cv->FillRect(c.Rect);
    } else {
      DrawFooterRowCell(c);
    }
  }
  // The frame is drawn around the full cell after its contents. Themed cells get no frame here,
  // because the theme element already covers that area.
  if (c.Frame3D) {
    c.Rect = Inflated(c.Rect, 1, 1);
    if (!c.Themed) DrawCellFrame(c.Rect, c.Highlighted || c.Pressed, true, true);
  }
  // A multi-title leaf gets its parent bands drawn above it, in the title font.
  if (c.Leaf != nullptr && c.Leaf->Host() != nullptr) {
    cv->SetFont(title_font_.get());
    DrawTitleBand(c.Leaf, c.Rect, c.LeafEllipsis);
  }
  // The focus rectangle is drawn only for the focused cell of the active, focused grid when not in
  // row-select, not designing and not locked, and only when a style allows it.
  if (DefaultDrawing() && c.State.Contains(gdFocused) && Focused() && !IsDesigning() &&
      !options_.Contains(dgRowSelect) && update_lock_ == 0 && IsActiveControl() &&
      (style_ == nullptr || style_->DrawFocusFrame())) {
    TRect r = c.Rect;
    DrawFocusRect(cv->Handle(), r);
  }
}

void TCustomDBGridEh::DrawIndicatorCell(TCellDrawCtx& c) {
  TCanvas* cv = Canvas();
  TColor bg = FixedColor();
  // Indicator cells in the footer area take the grid colour unless frozen cells are 3-D.
  if (footer_row_count_ > 0 && c.AreaRow == 3 && !options_eh_.Contains(dghFrozen3D)) bg = Color();
  cv->SetFont(title_font_.get());
  cv->Brush()->SetColor(bg);
  if (!data_link_->Active()) {
    if (c.Themed) FillCellBackground(c.Rect, false, TRect{});
    else cv->FillRect(c.Rect);
    return;
  }
  // With footers, only indicator rows that hold records count as record rows. Other rows in the
  // data or footer area are shown selected only when the whole grid is selected.
  const bool record_row = c.AreaRow == 2 && (footer_row_count_ == 0 || c.DataRow < data_link_->RecordCount());
  bool selected = false;
  if (record_row) selected = IsIndicatorRowSelected();
  else if (c.AreaRow >= 2) selected = selection_->SelectionType() == gstAll;
  if (selected) {
    GetHighlightColors(c.ACol, c.ARow, cv->Font(), bg, true, c.State, c.AreaCol, c.AreaRow);
    cv->Brush()->SetColor(bg);
  }
  if (c.Themed) FillCellBackground(c.Rect, selected, TRect{});
  else cv->FillRect(c.Rect);
  if (!record_row) return;
  const bool current = c.DataRow == c.OldActive;
  TDataSet* ds = data_link_->DataSet();
  if (ds == nullptr || !current) return;
  // The image index is chosen from the dataset state of the current record. In browse mode,
  // incremental search and row selection pick other images.
  int image = 0;
  switch (ds->State()) {
    case dsEdit: image = 1; break;
    case dsInsert: image = 2; break;
    case dsBrowse: image = inc_searching_ ? 6 : selected ? 5 : 0; break;
    default: image = 0; break;
  }
  TCustomImageList* list = DBGridEhIndicators();
  // The image is drawn only when the list has that index. It is right-aligned inside DX and
  // centred vertically.
  if (list != nullptr && image < list->Count()) {
    const int x = c.Rect.Right - list->Width() - c.DX;
    const int y = (c.Rect.Top + c.Rect.Bottom - list->Height()) / 2;
    list->Draw(cv, x, y, image);
  }
  // The indicator's grid row is kept so that InvalidateIndicator can repaint it later.
  indicator_row_ = c.ARow;
}

// Called twice per title. The Measure pass shrinks TextRect and decides whether the bitmap and the
// sort digits fit. The drawing pass then uses SortWidth, ShowBitmap and ShowDigits from it. Digits
// are shown only when two or more columns are sort-marked.
void TCustomDBGridEh::DrawSortMarker(const TRect& Cell, TRect& TextRect, TColumnEh* Column, TSortMarkerEh Marker,
                                     int Shift, bool Highlighted, bool Themed, bool Measure, int& SortWidth,
                                     bool& ShowBitmap, bool& ShowDigits) {
  TCanvas* cv = Canvas();
  TCustomImageList* marks = DBGridEhSortMarkerImages();
  if (marks == nullptr || Marker == smNoneEh) return;
  const String digits = IntToStr(Column->Title()->SortIndex());
  if (Measure) {
    ShowBitmap = true;
    ShowDigits = sort_marked_columns_->Count() >= 2;
    SortWidth = 0;
    if (ShowDigits) {
      cv->SetFont(DBGridEhSortIndexFont());
      SortWidth = cv->TextWidth(digits);
      cv->SetFont(title_font_.get());
    }
    // 16 pixels are reserved first and partly given back if the text would be squeezed. With an
    // 8-wide bitmap, 6-wide digits and text from 30 to 50: 50-16 = 34 is below 38, so the bitmap
    // is dropped and Right becomes 42. That still fits the digits.
    TextRect.Right -= 16;
    if (TextRect.Right < TextRect.Left + marks->Width()) {
      ShowBitmap = false;
      TextRect.Right += 14 - SortWidth;
      if (TextRect.Right < TextRect.Left + SortWidth) {
        ShowDigits = false;
        TextRect.Right += SortWidth + 2;
      }
    }
    if (!ShowDigits) SortWidth = 0;
    return;
  }
  const int w = ShowDigits ? SortWidth : 0;
  const int y = (Cell.Top + Cell.Bottom - marks->Height()) / 2 + Shift;
  const TColor old_brush = cv->Brush()->Color();
  // The bitmap sits left of the digits, and both move with the press shift. Down markers use image
  // 0 and other markers image 1.
  if (ShowBitmap) marks->Draw(cv, Cell.Right - marks->Width() - 2 - w + Shift, y, Marker == smDownEh ? 0 : 1);
  cv->Brush()->SetColor(old_brush);
  if (ShowDigits) {
    cv->SetFont(DBGridEhSortIndexFont());
    if (Highlighted) cv->Font()->SetColor(clWhite);
    // On themed titles the digits are drawn without a background box, so the theme shows through
    // them.
    if (Themed) cv->Brush()->SetStyle(bsClear);
    cv->TextOut(Cell.Right - w - 2 + Shift, y - 1, digits);
    cv->Brush()->SetStyle(bsSolid);
    cv->Brush()->SetColor(old_brush);
  }
  cv->SetFont(title_font_.get());
}

// Draws a caption cell. A held title button shifts the text and markers. With multi-titles the
// cell covers only its leaf, and DrawCell later adds the bands above it.
void TCustomDBGridEh::DrawTitleRowCell(TCellDrawCtx& c) {
  TCanvas* cv = Canvas();
  TColumnEh* col = c.Column;
  TColumnTitleEh* title = col->Title();
  c.Pressed = pressed_title_col_ == c.ACol;
  String text = title->Caption();
  if (use_multi_title_) {
    const size_t i = static_cast<size_t>(c.DataCol);
    if (THeadTreeNode* leaf = i < leaf_field_arr_.size() ? leaf_field_arr_[i].Leaf : nullptr) {
      c.Leaf = leaf;
      c.LeafEllipsis = title->EndEllipsis();
      // The leaf's drawing area is its bottom part: leaf height minus 3.
      c.Rect.Top = c.Rect.Bottom - leaf->Height() + 3;
      text = leaf->Text();
    }
  }
  const bool with_image = title_images_ != nullptr && title->ImageIndex() != -1;
  if (with_image) text.clear();
  TColor bg = title->Color();
  TSortMarkerEh marker = title->SortMarker();
  // The event runs twice. Background and marker come from the first call. The canvas font comes
  // from the second call, made on a fresh title font, whose colour and marker results are
  // discarded. Either call may change Pressed.
  if (col->Field() != nullptr && on_get_btn_params_) {
    on_get_btn_params_(this, col, cv->Font(), bg, marker, c.Pressed);
    cv->SetFont(title->Font());
    TColor bg2 = bg;
    TSortMarkerEh marker2 = marker;
    on_get_btn_params_(this, col, cv->Font(), bg2, marker2, c.Pressed);
  }
  int shift = 0;
  // Multi-line or multi-level titles shift 2 pixels when held, and single-line titles shift 1.
  if (c.Pressed) shift = (use_multi_title_ || title_height_ != 0 || title_lines_ != 0) ? 2 : 1;
  TRect tr = c.Rect;
  tr.Left += shift;
  tr.Top += shift;
  tr.Right += shift;
  tr.Bottom += shift;
  int sort_width = 0;
  bool show_bitmap = false, show_digits = false;
  // The measure pass comes before the fill, so the text is laid out in the reduced rectangle.
  DrawSortMarker(c.Rect, tr, col, marker, shift, false, c.Themed, true, sort_width, show_bitmap, show_digits);
  const bool sel = IsCellSelected(c.ACol, c.ARow, TBookmark(), c.DataCol);
  // The cell counts as highlighted only when it is selected and the colours were applied.
  c.Highlighted = GetHighlightColors(c.ACol, c.ARow, cv->Font(), bg, sel, c.State, c.AreaCol, c.AreaRow) && sel;
  cv->Brush()->SetColor(bg);
  if (c.Themed) FillCellBackground(c.Rect, sel || c.Pressed, TRect{});
  else cv->FillRect(c.Rect);
  if (title->Orientation() == tohVertical)
    WriteVerticalText(cv, tr, !c.Themed, c.DX, c.DY, text, title->Alignment(), tlCenter, title->EndEllipsis(), false);
  else
    DrawCellText(cv, tr, !c.Themed, c.DX, c.DY, text, title->Alignment(), tlCenter, true, title->EndEllipsis(), 0, 0);
  // The image is centred for multi-titles and centred captions. Left and right captions put it DX
  // pixels from that side.
  if (with_image) {
    const int iw = title_images_->Width(), ih = title_images_->Height();
    int x = tr.Left + (tr.Width() - iw) / 2;
    if (!use_multi_title_ && title->Alignment() == taLeftJustify) x = tr.Left + c.DX;
    else if (!use_multi_title_ && title->Alignment() == taRightJustify) x = tr.Right - iw - c.DX;
    title_images_->Draw(cv, x, (c.Rect.Top + c.Rect.Bottom - ih) / 2 + shift, title->ImageIndex());
  }
  DrawSortMarker(c.Rect, tr, col, marker, shift, c.Highlighted, c.Themed, false, sort_width, show_bitmap,
                 show_digits);
  cv->SetFont(title_font_.get());
}

// Paints title-side rows other than the caption row. A filter cell gets the main font in a fixed
// colour on a lightened fixed background, with a drop-down button when the filter has a list.
// Other cells are filled, except on themed grids where nothing is painted here. The highlight
// result goes to draw_ctx_ so DrawCell can frame the cell sunken.
void TCustomDBGridEh::DrawTitleCell(int ACol, int ARow, const TRect& Rect, TGridDrawState State) {
  TCanvas* cv = Canvas();
  const int dc = ACol - indicator_offset_;
  TColumnEh* col = dc >= 0 && dc < columns_->Count() ? columns_->Items(dc) : nullptr;
  const bool sel = IsCellSelected(ACol, ARow, TBookmark(), dc);
  bool hl = false;
  if (IsFilterRowVisible() && ARow == title_offset_ - 1 && col != nullptr && IsColumnFilterShown(col)) {
    cv->SetFont(Font());
    cv->Font()->SetColor(static_cast<TColor>(0xFF0000));
    TColor bg = Lighten8(FixedColor());
    hl = GetHighlightColors(ACol, ARow, cv->Font(), bg, sel, State, 1, 1) && sel;
    cv->Brush()->SetColor(bg);
    TRect tr = Rect;
    if (ColumnFilterHasDropDown(col)) {
      // Flat grids use the default button width plus one, and others use the system scroll-bar
      // width.
      const int bw = (flat_ ? DefaultEditButtonWidth() + 1 : GetSystemMetrics(SM_CXVSCROLL));
      TRect br{Rect.Right - bw, Rect.Top, Rect.Right, Rect.Top + edit_button_height_};
      tr.Right = br.Left;
      DrawEditButton(cv, ebsDropDownEh, br, Rect, bg, data_link_->Active(), flat_, false, 0, nullptr);
      // When buttons are shorter than the row, the strip below them is filled.
      if (edit_button_height_ < DefaultRowHeight()) cv->FillRect(TRect{br.Left, br.Bottom, br.Right, Rect.Bottom});
    }
    DrawCellText(cv, tr, true, 1, 1, GetColumnFilterText(col), taLeftJustify, col->Layout(), false, false, 0, 0);
  } else if (!UseThemedFixedCells()) {
    TColor bg = col == nullptr ? FixedColor() : col->Title()->Color();
    hl = GetHighlightColors(ACol, ARow, cv->Font(), bg, sel, State, col == nullptr ? 0 : 1, 1) && sel;
    cv->Brush()->SetColor(bg);
    cv->FillRect(Rect);
  }
  if (draw_ctx_ != nullptr) draw_ctx_->Highlighted = hl;
}

// Total width of the always-shown buttons, which returns the default button's kind through Kind.
// It is 0 with Kind plain unless the column always shows buttons. Each button adds one pixel on a
// flat grid. For example, flat with edit_button_width_ 16 and one visible extra of width 0 and
// default width 14: 17 + 15 = 32.
int TCustomDBGridEh::CellButtonsWidth(TColumnEh* Column, TInplaceEditKindEh& Kind) {
  Kind = ekPlain;
  if (Column == nullptr || !Column->AlwaysShowEditButton()) return 0;
  const int f = flat_ ? 1 : 0;
  int w = 0;
  Kind = GetColumnEditStyle(Column);
  if (Kind != ekPlain) w += edit_button_width_ + f;
  TEditButtonsEh* eb = Column->EditButtons();
  for (int i = 0; i < eb->Count(); ++i) {
    TEditButtonEh* b = eb->Items(i);
    if (!b->Visible()) continue;
    w += (b->Width() > 0 ? b->Width() : (flat_ ? DefaultEditButtonWidth() : GetSystemMetrics(SM_CXVSCROLL))) + f;
  }
  return w;
}

void TCustomDBGridEh::DrawDataRowCell(TCellDrawCtx& c) {
  TCanvas* cv = Canvas();
  TColumnEh* col = c.Column;
  // The link stays on this row for the whole cell, so the display text, the events and the
  // required check all read this record.
  TActiveRecordSwitch sw(data_link_.get(), c.DataRow);
  TRect tr = c.Rect;
  const int f = flat_ ? 1 : 0;
  const bool show_buttons = col->AlwaysShowEditButton();
  TInplaceEditKindEh kind = ekPlain;
  const int buttons_w = CellButtonsWidth(col, kind);
  tr.Right -= buttons_w;
  // The shared params start from the canvas font and brush and the column values. The grid event
  // and then the column event may change them, and highlighting may finally override the colours
  // and add gdSelected.
  TColCellParamsEh* p = cell_params_.get();
  p->Font->Assign(cv->Font());
  p->State = c.State;
  p->Background = cv->Brush()->Color();
  FillFromColumn(col, p);
  GetCellParams(col, p->Font.get(), p->Background, p->State);
  if (col->OnGetCellParams()) col->OnGetCellParams()(col, false, p);
  c.Highlighted = IsCellHighlighted(c.ACol, c.ARow, c.DataCol, c.DataRow, p->Background, p->State, p->Font.get());
  if (c.Highlighted) p->State.Include(gdSelected);
  cv->SetFont(p->Font.get());
  cv->Brush()->SetColor(p->Background);
  // A hidden duplicate loses both text and image, but keeps its colours and buttons.
  if (col->HideDuplicates() && IsDuplicateValue(col, p->Text)) {
    p->Text.clear();
    p->ImageIndex = -1;
  }
  // Default drawing is skipped when the buttons leave no room for the text.
  if (DefaultDrawing() && tr.Right > tr.Left) {
    if (c.Frame3D && c.Themed) FillCellBackground(tr, c.Highlighted, TRect{});
    int left_marg = 0;
    TCustomImageList* images = col->ImageList();
    const TColumnCellKindEh ck = col->GetColumnType();
    // The image box is the image width plus 4, filled in the column colour even when highlighted.
    // The text then starts after it with a one-pixel margin.
    if (images != nullptr && col->ShowImageAndText()) {
      TRect box{tr.Left, tr.Top, std::min(tr.Right, tr.Left + images->Width() + 4), tr.Bottom};
      const TColor keep = cv->Brush()->Color();
      cv->Brush()->SetColor(col->Color());
      cv->FillRect(box);
      DrawImageCentered(cv->Handle(), box, images, p->ImageIndex, c.Highlighted);
      cv->Brush()->SetColor(keep);
      tr.Left = box.Right;
      left_marg = 1;
    }
    if (ck == cckCheckBoxes) {
      cv->FillRect(tr);
      const int w = DefaultCheckBoxWidth(), h = DefaultCheckBoxHeight();
      TRect box = tr;
      // The check box is centred when the cell is larger than it; otherwise it takes the whole
      // text rect.
      if (tr.Width() > w) box.Left = tr.Left + (tr.Width() - w) / 2, box.Right = box.Left + w;
      if (tr.Height() > h) box.Top = tr.Top + (tr.Height() - h) / 2, box.Bottom = box.Top + h;
      PaintButtonControlEh(cv->Handle(), box, p->Background, bpkCheckBoxEh, 0, flat_, false, true, p->CheckboxState);
    } else if (ck == cckKeyImageList && images != nullptr) {
      cv->FillRect(tr);
      DrawImageCentered(cv->Handle(), tr, images, p->ImageIndex, c.Highlighted);
    } else {
      DrawCellText(cv, tr, true, c.DX, c.DY, p->Text, p->Alignment, col->Layout(),
                   col->WordWrap() && DataRowsMultiLine(), col->EndEllipsis(), left_marg, 0);
    }
  }
  // Kept for DrawInplaceSearchMark. It excludes the buttons and any image box.
  c.TextRect = tr;
  // Buttons are laid left to right, starting at the right edge minus their total width.
  if (show_buttons && buttons_w > 0) {
    const TRect cell = c.Rect;
    int x = c.Rect.Right - buttons_w;
    int top = c.Rect.Top;
    const TColor parent = cv->Brush()->Color();
    auto draw_one = [&](int w, TEditButtonStyleEh style, TBitmap* glyph) {
      TRect br{x, top, x + w, top + edit_button_height_};
      DrawEditButton(cv, style, br, cell, parent, data_link_->Active(), flat_, false, 0, glyph);
      if (flat_ && c.Frame3D) cv->FillRect(TRect{br.Left - 1, br.Top, br.Left, cell.Bottom});
      x += w;
    };
    if (kind != ekPlain) {
      // Inside a 3-D frame, the default button moves one pixel right and one pixel up. The later
      // buttons follow from the shifted x.
      if (c.Frame3D) {
        x += 1;
        top -= 1;
      }
      draw_one(edit_button_width_ + f, EditKindButtonStyle(kind), nullptr);
    }
    TEditButtonsEh* eb = col->EditButtons();
    for (int i = 0; i < eb->Count(); ++i) {
      TEditButtonEh* b = eb->Items(i);
      if (!b->Visible()) continue;
      const int w = (b->Width() > 0 ? b->Width() : edit_button_width_) + f;
      draw_one(w, b->Style(), b->Glyph());
    }
    if (edit_button_height_ < DefaultRowHeight())
      cv->FillRect(TRect{c.Rect.Right - buttons_w, c.Rect.Top + edit_button_height_, c.Rect.Right, c.Rect.Bottom});
  }
  // The required mark and the user events run after default drawing, with the final state
  // including gdSelected.
  DrawRequiredMark(col, p->Text, tr);
  if (col->IsDefaultColumn()) DrawDataCell(c.Rect, col->Field(), p->State);
  DrawColumnCell(c.Rect, c.DataCol, col, p->State);
  // The search prefix is drawn only in the focused current cell during incremental search, with
  // the same focus conditions as the focus rectangle.
  if (inc_searching_ && p->State.Contains(gdSelected) && c.DataRow == c.OldActive && c.ACol == Col() &&
      (options_.Contains(dgAlwaysShowSelection) || Focused()) && !IsDesigning() && update_lock_ == 0 &&
      IsActiveControl())
    DrawInplaceSearchMark();
  // DrawCell frames and focuses this narrower rectangle, so the buttons stay outside them. The
  // exception is a flat grid that shows a default button, where the full width is kept.
  if (!(flat_ && kind != ekPlain && show_buttons)) c.Rect.Right -= buttons_w;
}

// k is the footer index. In the example above (filler 16, title_offset_ 1), grid row 19 gives
// 19-1-16-1 = 1, the second footer.
void TCustomDBGridEh::DrawFooterRowCell(TCellDrawCtx& c) {
  TCanvas* cv = Canvas();
  TColumnEh* col = c.Column;
  const int filler = RowCount() - footer_row_count_ - 1 - title_offset_;
  const int k = c.ARow - title_offset_ - filler - 1;
  TColumnFooterEh* footer = col->UsedFooter(k);
  cv->SetFont(footer->Font());
  TColor bg = footer->Color();
  cv->Brush()->SetColor(bg);
  if (DefaultDrawing()) {
    TAlignment al = footer->Alignment();
    String text = GetFooterValue(k, col);
    GetFooterParams(c.DataCol, k, col, cv->Font(), bg, al, c.State, text);
    const bool sel = IsCellSelected(c.ACol, c.ARow, TBookmark(), c.DataCol);
    c.Highlighted = GetHighlightColors(c.ACol, c.ARow, cv->Font(), bg, sel, c.State, c.AreaCol, c.AreaRow) && sel;
    cv->Brush()->SetColor(bg);
    if (c.Frame3D && c.Themed) FillCellBackground(c.Rect, c.Highlighted, TRect{});
    // A themed 3-D footer on button face leaves the text unfilled, so the theme background stays
    // visible.
    const bool fill = !(c.Frame3D && c.Themed && bg == clBtnFace);
    DrawCellText(cv, c.Rect, fill, c.DX, c.DY, text, al, col->Layout(), footer->WordWrap() && DataRowsMultiLine(),
                 footer->EndEllipsis(), 0, 0);
  }
  // The footer event fires even when default drawing is off.
  if (on_draw_footer_cell_) on_draw_footer_cell_(this, c.DataCol, k, col, c.Rect, c.State);
}

// Draws the part of ChildNode's parent band that lies above this cell, then recurses upward. b is
// the whole band. Its left edge is found by stepping left over the earlier siblings: with siblings
// 50 and 60 wide and column lines, b.Left = ChildRect.Left - 51 - 61.
void TCustomDBGridEh::DrawTitleBand(THeadTreeNode* ChildNode, TRect ChildRect, bool EndEllipsis) {
  THeadTreeNode* h = ChildNode->Host();
  // The root holds the tree and is no title: its band is not drawn.
  if (h == nullptr || h->Host() == nullptr || draw_ctx_ == nullptr) return;
  TCellDrawCtx& c = *draw_ctx_;
  TCanvas* cv = Canvas();
  const bool col_lines = options_.Contains(dgColLines), row_lines = options_.Contains(dgRowLines);
  const bool themed = c.Themed;
  TColor bg = FixedColor();
  cv->SetFont(title_font_.get());
  if (c.Highlighted)
    GetHighlightColors(c.ACol, c.ARow, cv->Font(), bg, true, c.State, c.AreaCol, c.AreaRow);
  cv->Brush()->SetColor(bg);
  TRect b;
  b.Bottom = ChildRect.Top - (row_lines ? 1 : 0);
  b.Top = ChildRect.Top - h->Height();
  b.Left = ChildRect.Left;
  for (THeadTreeNode* s = h->Child(); s != nullptr && s != ChildNode; s = s->Next())
    b.Left -= s->Width() + (col_lines ? 1 : 0);
  b.Right = b.Left + h->Width();
  // The slice of the band above this cell.
  const TRect cell = CellRect(c.ACol, c.ARow);
  // l and r are the distances from the slice to the band's edges. 0 means the band's edge falls in
  // this cell, so the slice carries that edge.
  TRect s{cell.Left, b.Top, cell.Right, b.Bottom};
  int l = b.Left - cell.Left;
  int r = cell.Right - b.Right;
  // A slice that is not at the band's right edge takes one more pixel to the right. The last fixed
  // column skips this while the grid is scrolled.
  if (r != 0 && !(c.ACol == FixedCols() - 1 && LeftCol() != FixedCols())) {
    s.Right += 1;
    r += 1;
  }
  const bool fixed3d = options_eh_.Contains(dghFixed3D);
  if (fixed3d) s = TRect{s.Left, s.Top + 1, s.Right, s.Bottom - 1};
  TRect t = s;
  // At the band's own edges, a 2-pixel strip is filled and the text is inset. Otherwise the margin
  // grows by 2 to match.
  if (l == 0) {
    cv->FillRect(TRect{t.Left, t.Top, t.Left + 2, t.Bottom});
    t.Left += 2;
  } else {
    l += 2;
  }
  if (r == 0) {
    cv->FillRect(TRect{t.Right - 2, t.Top, t.Right, t.Bottom});
    t.Right -= 2;
  } else {
    r += 2;
  }
  if (themed) {
    const TRect clip{t.Left - 2, t.Top - 2, t.Right + 3, t.Bottom + 2};
    FillCellBackground(TRect{t.Left + l - 1, t.Top, t.Right - r + 1, t.Bottom}, c.Highlighted, clip);
  }
  // The caption is laid out across the whole band using the margins l and r, but clipped to this
  // slice. Neighbouring cells together show one centred caption.
  if (t.Bottom > t.Top && t.Right > t.Left) {
    // Laid out over the whole band, shown in this slice.
    TClipSwitch clip(cv->Handle(), t);
    DrawCellText(cv, t, !themed, 0, c.DY, h->Text(), taCenter, tlCenter, true, EndEllipsis, l, r);
  }
  if (fixed3d && !themed) {
    s = TRect{s.Left, s.Top - 1, s.Right, s.Bottom + 1};
    DrawCellFrame(s, c.Highlighted, l == 0, r == 0);
  }
  if (row_lines && !themed) {
    TPen* pen = cv->Pen();
    const TColor old = pen->Color();
    pen->SetColor(flat_ ? static_cast<TColor>(0x808080) : clBlack);
    cv->MoveTo(s.Left, b.Bottom);
    cv->LineTo(s.Right, b.Bottom);
    pen->SetColor(old);
  }
  // The band's rectangle becomes the child rectangle for the next level up. The recursion stops
  // below the root.
  if (h->Host() != nullptr) DrawTitleBand(h, b, EndEllipsis);
}

// ---------------------------------------------------------------------------
// Paint

namespace {
// Line segments as point pairs, one list per colour family. PolyPolyline later draws each pair as
// a separate line.
struct TLineFamilies {
  std::vector<TPoint> Points[2];  // 0 fixed, 1 data
  void Add(int Family, TPoint A, TPoint B) {
    std::vector<TPoint>& v = Points[Family];
    // A segment that continues the last one on the same line extends it.
    if (!v.empty() && v.back() == A && v.size() >= 2) {
      const TPoint& from = v[v.size() - 2];
      if ((from.X == A.X && A.X == B.X) || (from.Y == A.Y && A.Y == B.Y)) {
        v.back() = B;
        return;
      }
    }
    v.push_back(A);
    v.push_back(B);
  }
};
}  // namespace

// Collects one segment per cell edge and draws each family with a single PolyPolyline. Family 0
// takes fixed rows, indicator columns, fixed-looking footers and frozen columns under dghFrozen3D.
void TCustomDBGridEh::DrawGridLines(const TGridDrawInfo& Info) {
  HDC dc = Canvas()->Handle();
  if (dc == nullptr) return;
  std::vector<TGridSpan> cols, rows;
  GridShownCells(Info.Horz, cols);
  GridShownCells(Info.Vert, rows);
  const int lw_h = Info.Horz.EffectiveLineWidth, lw_v = Info.Vert.EffectiveLineWidth;
  const TGridOptions o = TCustomGrid::Options();
  const int fixed_rows = FixedRows(), fixed_cols = FixedCols();
  const int first_footer = footer_row_count_ > 0 ? RowCount() - footer_row_count_ : RowCount();
  const bool footer_fixed = footer_row_count_ > 0 && (options_eh_.Contains(dghFooter3D) || footer_color_ == clBtnFace);
  const bool frozen_fixed = options_eh_.Contains(dghFrozen3D);
  auto family = [&](int c, int r) {
    if (r < fixed_rows || c < indicator_offset_) return 0;
    if (footer_fixed && r >= first_footer) return 0;
    if (c < fixed_cols) return frozen_fixed ? 0 : 1;
    return 1;
  };
  TLineFamilies lines;
  if (lw_h > 0)
    for (const TGridSpan& c : cols) {
      // Vertical lines run at each column's right edge plus half the line width. They span the row
      // plus the horizontal line width.
      const int x = c.start + c.extent + lw_h / 2;
      for (const TGridSpan& r : rows) {
        const int fam = family(c.index, r.index);
        if (!o.Contains(fam == 0 ? goFixedVertLine : goVertLine)) continue;
        lines.Add(fam, TPoint{x, r.start}, TPoint{x, r.start + r.extent + lw_v});
      }
    }
  if (lw_v > 0)
    for (const TGridSpan& r : rows) {
      const int y = r.start + r.extent + lw_v / 2;
      for (const TGridSpan& c : cols) {
        int fam = family(c.index, r.index);
        // The bottom edge of the row above the first footer is the footers' top edge, so it uses
        // the fixed family.
        if (footer_fixed && r.index == first_footer - 1) fam = 0;  // along the footers' top edge
        if (!o.Contains(fam == 0 ? goFixedHorzLine : goHorzLine)) continue;
        lines.Add(fam, TPoint{c.start, y}, TPoint{c.start + c.extent + lw_h, y});
      }
    }
  // Fixed lines use shadow on flat or themed grids and black otherwise. Data lines use silver, or
  // gray when the grid itself is silver.
  const TColor colors[2] = {flat_ || UseThemedFixedCells() ? clBtnShadow : clBlack,
                            Color() == clSilver ? clGray : clSilver};
  const int width = std::max(lw_h, lw_v);
  for (int f = 0; f < 2; ++f) {
    std::vector<TPoint>& pts = lines.Points[f];
    if (pts.empty()) continue;
    const COLORREF rgb = static_cast<COLORREF>(ColorToRGB(colors[f]));
    LOGBRUSH lb{BS_SOLID, rgb, 0};
    // Lines wider than 1 use a geometric pen with flat ends, so segments stop at their points.
    // Single lines use a plain cosmetic pen.
    HPEN pen = width > 1 ? ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER,
                                        static_cast<DWORD>(width), lb, 0, nullptr)
                         : CreatePen(PS_SOLID, 1, rgb);
    HPEN old = SelectObject(dc, pen);
    std::vector<DWORD> counts(pts.size() / 2, 2);
    PolyPolyline(dc, pts.data(), counts.data(), static_cast<DWORD>(counts.size()));
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

// Paints lines first, then the cells region by region, then focus frames and the area beyond the
// grid. During an update lock it also sets locked_paint_. Nothing is painted while a layout is in
// progress.
void TCustomDBGridEh::Paint() {
  if (update_lock_ > 0) locked_paint_ = true;
  if (in_layout_) return;
  TCanvas* cv = Canvas();
  HDC dc = cv->Handle();
  const bool mirrored = BiDiMode() == bdRightToLeft;
  // Right-to-left mirrors x by mapping the window origin to the client width with a negative
  // extent. With client width 300, logical x 0 lands at device x 300.
  if (mirrored) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, ClientWidth(), 0, nullptr);
    SetViewportExtEx(dc, ClientWidth(), ClientHeight(), nullptr);
    SetWindowExtEx(dc, -ClientWidth(), ClientHeight(), nullptr);
  }
  TGridDrawInfo info;
  CalcDrawInfo(info);
  DrawGridLines(info);
  std::vector<TGridSpan> cols, rows;
  GridShownCells(info.Horz, cols);
  GridShownCells(info.Vert, rows);
  const TGridRect sel = TCustomGrid::Selection();
  const bool active = IsActiveControl();
  const TRect clip = cv->ClipRect();
  const int fixed_cols = FixedCols(), fixed_rows = FixedRows();
  // Fixed corner, titles, indicator column, then the data area.
  for (int region = 0; region < 4; ++region) {
    for (const TGridSpan& r : rows) {
      // Rows and columns outside the canvas clip are skipped.
      if (r.start >= clip.Bottom || r.start + r.extent <= clip.Top) continue;
      const bool fixed_row = r.index < fixed_rows;
      if ((region <= 1) != fixed_row) continue;
      for (const TGridSpan& c : cols) {
        const bool fixed_col = c.index < fixed_cols;
        if ((region == 0 || region == 2) != fixed_col) continue;
        if (c.start >= clip.Right || c.start + c.extent <= clip.Left) continue;
        const TRect where{c.start, r.start, c.start + c.extent, r.start + r.extent};
        TGridDrawState state;
        if (region < 3) {
          state.Include(gdFixed);
          cv->Brush()->SetColor(FixedColor());
        } else {
          cv->Brush()->SetColor(Color());
        }
        if (sel.Contains(c.index, r.index)) state.Include(gdSelected);
        if (active && c.index == Col() && r.index == Row()) state.Include(gdFocused);
        // The font is reset for every cell because the cell pieces replace it.
        cv->SetFont(Font());
        DrawCell(c.index, r.index, where, state);
      }
    }
  }
  // Under the base grid's row select, the selection box gets a focus rectangle when the grid is
  // focused.
  if (!IsDesigning() && TCustomGrid::Options().Contains(goRowSelect) && Focused()) {
    const TRect box = BoxRect(sel.Left, sel.Top, sel.Right, sel.Bottom);
    if (!EmptyRect(box)) cv->DrawFocusRect(box);
  }
  cv->Brush()->SetColor(Color());
  // The area to the right of and below the last cell is filled with the grid colour.
  if (info.Horz.GridBoundary < ClientWidth())
    cv->FillRect(TRect{info.Horz.GridBoundary, 0, ClientWidth(), ClientHeight()});
  if (info.Vert.GridBoundary < ClientHeight())
    cv->FillRect(TRect{0, info.Vert.GridBoundary, info.Horz.GridBoundary, ClientHeight()});
  if (IsRowSelectFocused() && (style_ == nullptr || style_->DrawFocusFrame())) {
    cv->Font()->SetColor(clWindowText);
    cv->Brush()->SetColor(clWindow);
    // The row-select focus frame starts frozen_cols_ columns left of the selection, clamped at
    // column 0.
    TRect box = BoxRect(std::max(0, sel.Left - frozen_cols_), sel.Top, sel.Right, sel.Bottom);
    if (!EmptyRect(box)) DrawFocusRect(dc, box);
  }
  // Undoes the mirroring so later drawing on this canvas uses normal coordinates.
  if (mirrored) {
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetMapMode(dc, MM_TEXT);
  }
}

void TCustomDBGridEh::PaintWindow(HDC DC) {
  // Buffering is switched on once themed fixed cells are in use and then stays on.
  if (!paint_buffered_ && UseThemedFixedCells()) paint_buffered_ = true;
  if (!paint_buffered_ || DC == nullptr) {
    TCustomGrid::PaintWindow(DC);
    return;
  }
  // The whole client area is rendered into a memory bitmap and copied in one step. The background
  // is erased into the bitmap, and the painting is limited to the target's clip box.
  const int w = std::max(1, ClientWidth()), h = std::max(1, ClientHeight());
  TRect box{0, 0, w, h};
  GetClipBox(DC, &box);
  HDC mem = CreateCompatibleDC(DC);
  HBITMAP bmp = CreateCompatibleBitmap(DC, w, h);
  HBITMAP old = SelectObject(mem, bmp);
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
  IntersectClipRect(mem, box.Left, box.Top, box.Right, box.Bottom);
  TCustomGrid::PaintWindow(mem);
  BitBlt(DC, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

void TCustomDBGridEh::PaintFlatBorder() {
  // Only flat grids with a single 3-D border draw this, and only once a window exists.
  if (!flat_ || BorderStyle() != bsSingle || !Ctl3D() || !HandleAllocated()) return;
  HDC dc = GetWindowDC(Handle());
  if (dc == nullptr) return;
  TRect r;
  GetWindowRect(Handle(), &r);
  // The window rect is moved to the origin because the window DC's coordinates start at the
  // window's top-left corner.
  r = TRect{0, 0, r.Right - r.Left, r.Bottom - r.Top};
  DrawEdge(dc, r, BDR_SUNKENOUTER, BF_RECT);
  ReleaseDC(Handle(), dc);
}

// ---------------------------------------------------------------------------
// Repaint helpers

bool TCustomDBGridEh::IsActiveControl() {
  // Inside a form, the form's active control decides. Without a form, the grid is active when it
  // or one of its child windows holds the focus.
  if (TCustomForm* form = GetParentForm(this)) return form->ActiveControl() == this;
  if (!HandleAllocated()) return false;
  for (HWND w = GetFocus(); w != nullptr && IsWindow(w); w = GetParent(w))
    if (w == Handle()) return true;
  return false;
}

void TCustomDBGridEh::InvalidateSelection() {
  // A whole-grid selection repaints everything. Other selections repaint their grid rectangle when
  // it has valid coordinates.
  if (selection_->SelectionType() == gstAll) {
    Invalidate();
  } else if (selection_->SelectionType() != gstNon) {
    const TRect r = selection_->SelectionToGridRect();
    if (r.Left >= 0 && r.Top >= 0) InvalidateGridRect(TGridRect{r.Left, r.Top, r.Right, r.Bottom});
  }
  // The current row is always repainted, and the focus state is recorded with it.
  if (HandleAllocated()) InvalidateRow(Row());
  last_focused_ = IsGridOrEditorFocused();
}

void TCustomDBGridEh::FollowFocus() {
  const bool focused = IsGridOrEditorFocused();
  // Selection is repainted only when the grid's focus actually changes.
  if (focused == focus_state_) return;
  focus_state_ = focused;
  InvalidateSelection();
}

void TCustomDBGridEh::InvalidateIndicator() {
  // Repaints only the indicator cell last drawn for the current record, when the indicator is
  // shown and that row still exists.
  if (options_.Contains(dgIndicator) && HandleAllocated() && indicator_row_ >= 0 && indicator_row_ < RowCount())
    InvalidateCell(0, indicator_row_);
}
