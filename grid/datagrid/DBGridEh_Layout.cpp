// DBGridEh: the layout (columns from fields, fixed columns, row and title
// heights, auto-fitted widths), the multi-title header tree, the row count,
// cell classification, optimal widths, leaving the grid and the tooltip
// window.
#include <algorithm>
#include <cmath>

#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEh_Internal.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GDI.h"

namespace {

// Binds a screen device context to a canvas that has none, for measuring;
// released when the scope ends.
class TScreenCanvasScope {
 public:
  // Only a canvas without its own handle gets the screen DC. When the canvas already has a handle,
  // dc_ stays null and the destructor leaves that handle alone.
  explicit TScreenCanvasScope(TCanvas* Canvas) : canvas_(Canvas) {
    if (!canvas_->HandleAllocated()) {
      dc_ = GetDC(nullptr);
      canvas_->SetHandle(dc_);
    }
  }
  // The canvas is detached before the DC is released, so it never holds a released handle.
  ~TScreenCanvasScope() {
    if (dc_ != nullptr) {
      canvas_->SetHandle(nullptr);
      ReleaseDC(nullptr, dc_);
    }
  }
  // Copying is deleted so that the same DC can never be released twice.
  TScreenCanvasScope(const TScreenCanvasScope&) = delete;
  TScreenCanvasScope& operator=(const TScreenCanvasScope&) = delete;

 private:
  TCanvas* canvas_;
  // Null means this scope did not bind a DC, so there is nothing to undo.
  HDC dc_ = nullptr;
};

// Keeps a canvas font and gives it back at the end of the scope.
class TCanvasFontScope {
 public:
  // The font is copied by value with Assign, so later SetFont calls on the canvas cannot change
  // what is restored. In InternalLayout and OptimizeColsWidth this scope is declared after
  // TScreenCanvasScope, so the font is restored before the screen DC is detached.
  explicit TCanvasFontScope(TCanvas* Canvas) : canvas_(Canvas) { saved_.Assign(Canvas->Font()); }
  ~TCanvasFontScope() { canvas_->SetFont(&saved_); }
  TCanvasFontScope(const TCanvasFontScope&) = delete;
  TCanvasFontScope& operator=(const TCanvasFontScope&) = delete;

 private:
  TCanvas* canvas_;
  // The font that was current when the scope opened, restored in the destructor.
  TFont saved_;
};

// Height of Text word-wrapped into Width pixels, in the canvas font.
int WrappedTextHeight(TCanvas* Canvas, const String& Text, int Width) {
  // The width is clamped to at least 1 so that a zero or negative column width still gives a
  // rectangle. DT_CALCRECT makes DrawText extend the bottom to the wrapped height without drawing
  // anything.
  TRect r{0, 0, std::max(1, Width), 0};
  DrawText(Canvas->Handle(), Text, -1, &r, DT_CALCRECT | DT_WORDBREAK);
  return r.Height();
}

// Width of Text, word-wrapped into Width pixels when Wrap holds.
int MeasuredTextWidth(TCanvas* Canvas, const String& Text, bool Wrap, int Width) {
  // Without wrapping this is the single-line width. With wrapping it is the width DrawText reports
  // for the rectangle after word-breaking into Width. DT_NOPREFIX keeps an '&' in the text from
  // being treated as a prefix.
  if (!Wrap) return Canvas->TextWidth(Text);
  TRect r{0, 0, std::max(1, Width), 0};
  DrawText(Canvas->Handle(), Text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  return r.Width();
}

// Separates the levels of a multi-title caption: "Sales|Q1" puts "Q1" under a shared "Sales"
// header.
const String kTitleDelims = "|";

}  // namespace

// ---------------------------------------------------------------------------
// Caption words

int WordPosition(int N, const String& S, const String& Delims) {
  // Only characters below 0x80 can be delimiters. Runs of delimiters are skipped, and the 1-based
  // start of word N is returned, or 0 if there are fewer words or N is 0 or negative. Example:
  // S="Sales|Q1", N=2: word 1 starts at index 0, the scan stops at '|' (index 5), skips it, and
  // word 2 starts at index 6, so 7 is returned.
  const auto delim = [&](char c) { return static_cast<unsigned char>(c) < 0x80 && Delims.find(c) != String::npos; };
  int count = 0;
  size_t i = 0;
  while (i < S.size() && count != N) {
    while (i < S.size() && delim(S[i])) ++i;
    if (i < S.size()) {
      ++count;
      if (count == N) return static_cast<int>(i) + 1;
      while (i < S.size() && !delim(S[i])) ++i;
    }
  }
  return 0;
}

// Pos receives the 1-based start of word N (0 if there is none), and the word runs up to the next
// delimiter or the end of S. Example: "Sales|Q1|Jan" with N=2 sets Pos=7 and returns "Q1".
String ExtractWordPos(int N, const String& S, const String& Delims, int& Pos) {
  Pos = WordPosition(N, S, Delims);
  if (Pos == 0) return String();
  size_t end = static_cast<size_t>(Pos) - 1;
  while (end < S.size() && !(static_cast<unsigned char>(S[end]) < 0x80 && Delims.find(S[end]) != String::npos)) ++end;
  return S.substr(static_cast<size_t>(Pos) - 1, end - (static_cast<size_t>(Pos) - 1));
}

// Same as ExtractWordPos, with the position dropped.
String ExtractWord(int N, const String& S, const String& Delims) {
  int pos = 0;
  return ExtractWordPos(N, S, Delims, pos);
}

// ---------------------------------------------------------------------------
// THeadTreeNode

THeadTreeNode::THeadTreeNode() = default;

// Children form a circular ring linked through next_, entered at child_. Each node's host_ points
// to its parent.
THeadTreeNode::THeadTreeNode(const String& Text, int Height, int Width)
    : text_(Text), height_(Height), width_(Width) {}

THeadTreeNode::~THeadTreeNode() { FreeAllChild(); }

// child_ is cleared before the walk, and next_ is read before each delete. Each deleted child's
// destructor frees its own ring the same way, so the whole subtree goes.
void THeadTreeNode::FreeAllChild() {
  THeadTreeNode* first = child_;
  child_ = nullptr;
  if (first == nullptr) return;
  THeadTreeNode* n = first;
  do {
    THeadTreeNode* next = n->next_;
    delete n;  // frees its own children first
    n = next;
  } while (n != first);
}

// A depth-first search of this node and all its descendants. Each ring walk stops when it comes
// back to child_.
bool THeadTreeNode::Find(const THeadTreeNode* Node) const {
  if (Node == this) return true;
  if (child_ == nullptr) return false;
  const THeadTreeNode* n = child_;
  do {
    if (n->Find(Node)) return true;
    n = n->next_;
  } while (n != child_);
  return false;
}

// Every tree edit calls this first, so a null node or a node outside this subtree throws instead
// of being linked in.
void THeadTreeNode::CheckInTree(const THeadTreeNode* Node) const {
  if (Node == nullptr || !Find(Node)) throw Exception("Node not in Tree");
}

// The level is the number of ancestors, so the root is at 0 and leaves added directly under it are
// at 1.
int THeadTreeNode::GetLevel() const {
  int level = 0;
  for (const THeadTreeNode* n = host_; n != nullptr; n = n->host_) ++level;
  return level;
}

// This walks the ring to the node whose next_ is Node, which takes time linear in the ring size.
// In a one-node ring it returns Node itself.
THeadTreeNode* THeadTreeNode::Prior(THeadTreeNode* Node) {
  THeadTreeNode* p = Node;
  while (p->next_ != Node) p = p->next_;
  return p;
}

// A snapshot in ring order starting at child_. Callers can relink nodes while iterating it.
std::vector<THeadTreeNode*> THeadTreeNode::Children() const {
  std::vector<THeadTreeNode*> out;
  if (child_ == nullptr) return out;
  THeadTreeNode* n = child_;
  do {
    out.push_back(n);
    n = n->next_;
  } while (n != child_);
  return out;
}

// In a ring, the last node is the one before child_. The new node is linked after it and points
// back to child_, so it becomes the last child.
THeadTreeNode* THeadTreeNode::AddChild(THeadTreeNode* Node, const String& AText, int AHeight, int AWidth) {
  CheckInTree(Node);
  auto* n = new THeadTreeNode(AText, AHeight, AWidth);
  n->host_ = Node;
  if (Node->child_ == nullptr) {
    Node->child_ = n;
  } else {
    THeadTreeNode* last = Prior(Node->child_);
    last->next_ = n;
    n->next_ = Node->child_;
  }
  return n;
}

// Inserts right after After in the same ring, with the same host.
THeadTreeNode* THeadTreeNode::Add(THeadTreeNode* After, const String& AText, int AHeight, int AWidth) {
  CheckInTree(After);
  auto* n = new THeadTreeNode(AText, AHeight, AWidth);
  n->host_ = After->host_;
  n->next_ = After->next_;
  After->next_ = n;
  return n;
}

// Replaces the consecutive run From..To in its ring with a new node u whose own ring is that run.
// It throws if To is null or is not reached from From before the ring wraps.
THeadTreeNode* THeadTreeNode::Union(THeadTreeNode* From, THeadTreeNode* To, int AHeight, const String& AText) {
  CheckInTree(From);
  if (To == nullptr) throw Exception("ATo not in level");
  // The run From..To inside From's ring.
  std::vector<THeadTreeNode*> run{From};
  for (THeadTreeNode* n = From; n != To;) {
    n = n->next_;
    if (n == From) throw Exception("ATo not in level");
    run.push_back(n);
  }
  auto* u = new THeadTreeNode(AText, 0, 0);
  u->host_ = From->host_;
  u->w_indent_ = To->w_indent_;
  // When the run is the whole ring, Prior(From) would be To, which is inside the run. u then
  // becomes a ring of one.
  const bool whole_ring = To->next_ == From;
  THeadTreeNode* prior = whole_ring ? nullptr : Prior(From);
  THeadTreeNode* after = To->next_;
  THeadTreeNode* host = From->host_;
  bool host_child_in_run = false;
  int width = 0;
  // Each run node loses AHeight and moves under u. u's width is the sum of width plus indent,
  // minus To's indent. Example: widths 60 and 80 with indent 1 give 61+81-1 = 141.
  for (THeadTreeNode* n : run) {
    if (host != nullptr && host->child_ == n) host_child_in_run = true;
    width += n->width_ + n->w_indent_;
    n->height_ -= AHeight;
    n->host_ = u;
  }
  if (u->w_indent_ >= 1) width -= u->w_indent_;
  u->width_ = width;
  // The run becomes u's ring; u takes its place.
  To->next_ = From;
  u->child_ = From;
  if (whole_ring) {
    u->next_ = u;
  } else {
    prior->next_ = u;
    u->next_ = after;
  }
  // If the host entered its ring through a node that moved under u, the host's entry becomes u.
  if (host != nullptr && host_child_in_run) host->child_ = u;
  return u;
}

// Visits descendants in pre-order, not the node itself. Each level iterates a snapshot of its
// children.
void THeadTreeNode::ForEach(const std::function<void(THeadTreeNode* Node, void* Data)>& Proc, void* Data) {
  for (THeadTreeNode* c : Children()) {
    Proc(c, Data);
    c->ForEach(Proc, Data);
  }
}

// ---------------------------------------------------------------------------
// The tooltip window

TRect TToolTipsWindow::CalcHintRect(int MaxWidth, const String& AHint, void* AData) {
  // The font colour is set on every call, before the base hint window sizes the text.
  Font()->SetColor(clWindowText);
  return THintWindow::CalcHintRect(MaxWidth, AHint, AData);
}

// Created on first use and reused afterwards. FreeNotification registers the grid for notice when
// the window is freed.
TToolTipsWindow* TCustomDBGridEh::ToolTipsWindow() {
  if (tool_tips_window_ == nullptr) {
    tool_tips_window_ = new TToolTipsWindow(this);
    tool_tips_window_->FreeNotification(this);
  }
  return tool_tips_window_;
}

// ---------------------------------------------------------------------------
// Columns from fields

void TCustomDBGridEh::RebuildColumns() {
  // Default columns follow the mapped fields.
  const int n = data_link_->FieldCount();
  // First pass, walking from the end so deletions do not shift unvisited indices. A column whose
  // field is not among the link's fields is deleted, and so is a column with no field.
  for (int i = columns_->Count() - 1; i >= 0; --i) {
    TColumnEh* c = columns_->Items(i);
    TField* f = c->Field();
    bool mapped = false;
    for (int k = 0; k < n && !mapped; ++k) mapped = f != nullptr && data_link_->Fields(k) == f;
    if (!mapped) delete c;
  }
  // Second pass, in field order. Columns before i are already placed, so the search starts at i. A
  // found column moves to i; otherwise a default column is added at i. Example: fields A,B and
  // columns B,C: C is deleted, A is added at 0, and B is then found at 1.
  for (int i = 0; i < n; ++i) {
    TField* f = data_link_->Fields(i);
    int found = -1;
    for (int k = i; k < columns_->Count() && f != nullptr; ++k)
      if (columns_->Items(k)->Field() == f) {
        found = k;
        break;
      }
    if (found >= 0) {
      if (found != i) columns_->Items(found)->TCollectionItem::SetIndex(i);
    } else {
      TColumnEh* c = columns_->AddDefault();
      c->TCollectionItem::SetIndex(i);
      if (f != nullptr) c->SetField(f);
    }
  }
}

// Those who follow the columns hear when the visible ones changed.
void TCustomDBGridEh::RefreshVisibleColumns() {
  // Nothing is tracked until visible_columns_ exists.
  if (!visible_columns_) return;
  std::vector<TColumnEh*> now;
  for (int i = 0; i < columns_->Count(); ++i)
    if (columns_->Items(i)->Visible()) now.push_back(columns_->Items(i));
  // The list counts as changed if its length differs or any position holds a different column, so
  // reordering alone also notifies.
  bool changed = static_cast<int>(now.size()) != visible_columns_->Count();
  for (int i = 0; !changed && i < visible_columns_->Count(); ++i)
    changed = visible_columns_->Items(i) != now[static_cast<size_t>(i)];
  if (!changed) return;
  visible_columns_->Clear();
  for (TColumnEh* c : now) visible_columns_->Add(c);
  // Told once the layout is done.
  if (in_layout_) visible_columns_changed_ = true;
  else NotifyColumnsChange(nullptr);
}

// ---------------------------------------------------------------------------
// InternalLayout

void TCustomDBGridEh::InternalLayout() {
  // Layout is skipped while loading or destroying. Loaded calls LayoutChanged once loading is
  // done.
  if (IsLoading() || IsDestroying()) return;
  RemoveDeferLayoutMessage();
  // While in_layout_ is set, RowHeightsChanged ignores the heights set here and
  // RefreshVisibleColumns defers its notification to the end of this method.
  in_layout_ = true;
  ++layout_count_;

  // Customized and default columns are not mixed.
  bool seen_default = false;
  // Default columns are deleted only when a customized column comes after a default one. Example:
  // [default, custom] loses the default column, while [custom, default] is left as it is.
  for (int i = 0; i < columns_->Count(); ++i) {
    if (columns_->Items(i)->IsDefaultColumn()) {
      seen_default = true;
    } else if (seen_default) {
      for (int k = columns_->Count() - 1; k >= 0; --k)
        if (columns_->Items(k)->IsDefaultColumn()) delete columns_->Items(k);
      break;
    }
  }

  // The indicator takes raw column 0, so data column i is raw column i + indicator_offset_.
  indicator_offset_ = options_.Contains(dgIndicator) ? 1 : 0;
  data_link_->ClearMapping();
  if (data_link_->Active()) DefineFieldMap();
  // Customized columns keep their order. Each one forgets its field, and Field() is called right
  // away with the result dropped.
  if (columns_->State() == csCustomized) {
    for (int i = 0; i < columns_->Count(); ++i) {
      TColumnEh* c = columns_->Items(i);
      c->ForgetField();
      c->Field();
    }
  } else if (!data_link_->Active() && data_link_->DefaultFields()) {
    columns_->Clear();
  } else {
    RebuildColumns();
  }
  // A grid with neither fields nor columns still gets one default column, so ColCount covers at
  // least one data column.
  if (data_link_->FieldCount() == 0 && columns_->Count() == 0) columns_->AddDefault();

  // Visible columns and the hidden ones in and right after the frozen area.
  RefreshVisibleColumns();
  // hidden counts the invisible columns inside the frozen area plus the run of invisible columns
  // right after it. Adding them to the fixed columns makes scrolling start at a visible column.
  // Example: frozen 2, visibility [T,F,T,F,F,T]: the bound grows to 3 after the hidden column at
  // index 1, then indices 3 and 4 extend the run, so hidden=3.
  const int count = columns_->Count();
  int hidden = 0;
  for (int i = 0; i < frozen_cols_ + hidden && i < count; ++i)
    if (!columns_->Items(i)->Visible()) ++hidden;
  while (frozen_cols_ + hidden < count && !columns_->Items(frozen_cols_ + hidden)->Visible()) ++hidden;
  // With no visible column at all, hidden is reduced by one.
  if (visible_columns_->Count() == 0) --hidden;

  SetColCount(count + indicator_offset_);
  // Without an active link and with default columns, frozen_cols_ is ignored.
  int fixed_cols = (!data_link_->Active() && columns_->State() == csDefault)
                       ? indicator_offset_ + hidden
                       : indicator_offset_ + std::min(frozen_cols_, count) + hidden;
  // The clamp to ColCount()-1 leaves at least one non-fixed column.
  fixed_cols = std::clamp(fixed_cols, 0, ColCount() - 1);
  if (fixed_cols != FixedCols()) SetFixedCols(fixed_cols);
  // This runs after the fixed columns are set, because FollowEditColumn compares the edit column
  // with FixedCols().
  FollowEditColumn();
  // The filter row's editor stays with its column.
  if (filter_edit_column_ != nullptr) filter_edit_col_ = filter_edit_column_->Index();

  // Counts the fixed rows above the data (the title and filter rows): 0, 1 or 2. UpdateRowCount
  // uses it as FixedRows.
  title_offset_ = (TitlesVisible() ? 1 : 0) + (IsFilterRowVisible() ? 1 : 0);

  {
    TScreenCanvasScope screen(Canvas());
    TCanvasFontScope font_scope(Canvas());
    Canvas()->SetFont(Font());
    // Order matters here. Data row heights come first, then the single-line title height in row 0,
    // then the scroll bar style. Then column widths are applied, and auto-fit runs on those
    // widths.
    LayoutRowHeights();
    LayoutTitleHeight();
    SyncAutoFitScrollBar();
    SetColumnAttributes();
    AutoFitColumns();
    // "largest" is the font with the smallest Height(). Heights are negative, so -16 beats -11.
    if (TitlesVisible() && (title_height_ != 0 || title_lines_ != 0)) {
      TFont* largest = nullptr;
      for (int i = 0; i < count; ++i) {
        TFont* f = columns_->Items(i)->Title()->Font();
        if (largest == nullptr || f->Height() < largest->Height()) largest = f;  // negative heights
      }
      if (largest == nullptr) largest = title_font_.get();
      TSize sz;
      TEXTMETRIC tm;
      MeasureFontTextEh(largest, "Wg", sz, tm);
      // Example: 2 title lines, tmHeight 16, external leading 0 and title_height_ 0 give
      // 16*2+0+2+0 = 34, or 35 with row lines.
      int h = title_lines_ * tm.tmHeight + tm.tmExternalLeading + 2 + title_height_;
      if (options_.Contains(dgRowLines)) ++h;
      SetRowHeights(0, h);
    }
    // Multi-title: the leaves are rebuilt from the columns, the caption tree is built in the title
    // font, and row 0 takes the tree's measured height less 1 (3D fixed cells) or 3, never below
    // 0.
    if (use_multi_title_) {
      Canvas()->SetFont(title_font_.get());
      leaf_field_arr_.assign(static_cast<size_t>(count), TLeafFieldEh{});
      for (int i = 0; i < count; ++i) leaf_field_arr_[static_cast<size_t>(i)].Column = columns_->Items(i);
      BuildHeadTree();
      if (TitlesVisible()) {
        const int tree = GetHeadTreeHeight(head_tree_.get());
        SetRowHeights(0, std::max(0, tree - (options_eh_.Contains(dghFixed3D) ? 1 : 3)));
      }
    } else {
      leaf_field_arr_.clear();
    }
  }

  // Widths are applied again now that the title row and the multi-title tree are settled.
  SetColumnAttributes();
  // LeftCol is saved before UpdateRowCount. With whole-row selection it is put back if it moved
  // and is still a valid column.
  const int left = LeftCol();
  UpdateRowCount();
  if (options_.Contains(dgRowSelect) && left != LeftCol() && left < ColCount()) SetLeftCol(left);
  UpdateActive();
  Invalidate();
  if (selection_->SelectionType() == gstColumns) selection_->Columns()->Refresh();
  PlaceFilterEditor();
  // in_layout_ is cleared before the cursor checks and the deferred notification, so these run as
  // outside a layout.
  in_layout_ = false;
  HoldFrozenEditCell();
  LeaveHiddenColumn();
  // The notification that RefreshVisibleColumns deferred during the layout is sent here, once.
  if (visible_columns_changed_) {
    visible_columns_changed_ = false;
    NotifyColumnsChange(nullptr);
  }
}

// The columns changed while the current cell's typed text is pending: the
// current cell follows the column the text was typed in, and the text stays
// pending there. A column that can no longer hold the cursor as the keys
// move it (hidden, frozen, rows selected whole) takes the text into its
// field, as leaving the cell would. A refusal goes to the application; a
// frozen column still holds the cursor when it is set there, and the
// refused text stays pending in its cell; elsewhere the text is dropped,
// so that the layout still ends.
void TCustomDBGridEh::FollowEditColumn() {
  // Typed text is pending only with an edit column, an active link and modified link data.
  // Otherwise there is nothing to follow.
  if (edit_column_ == nullptr || !data_link_->Active() || !data_link_->IsModified()) return;
  // Converts the data column index to the grid column index by adding the indicator offset.
  const int raw = DataToRawColumn(edit_column_->Index());
  const bool shown = edit_column_->Visible() && !options_.Contains(dgRowSelect) && raw < ColCount();
  // The current column hidden: its text goes (or is dropped) before the
  // cursor moves on to a visible one.
  if (edit_column_ == SelectedColumn() && shown) return;
  // A visible, scrollable column: the editor moves to it. If the cursor now sits there, the text
  // stays pending.
  if (shown && raw >= FixedCols()) {
    FollowEditorColumn(raw);
    if (edit_column_ == SelectedColumn()) return;
  }
  // From here the column cannot keep the text. It is written to the field, and edit_column_ is
  // cleared before the write.
  TColumnEh* column = edit_column_;
  edit_column_ = nullptr;
  try {
    WriteEditText(column, edit_text_);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
    // A refused write in a shown, non-indicator column keeps the text pending there.
    // HoldFrozenEditCell moves the cursor onto the column when it is frozen.
    if (shown && raw >= indicator_offset_) {
      edit_column_ = column;
      HoldFrozenEditCell();
      return;
    }
  }
  // Reached after a successful write, or after a refusal in a column that is not shown. Either way
  // nothing stays pending.
  data_link_->ClearModified();
}

// Puts the cursor on the edit column only when that column is visible, frozen (between the
// indicator and FixedCols) and still holds pending text.
void TCustomDBGridEh::HoldFrozenEditCell() {
  if (edit_column_ == nullptr || !data_link_->Active() || !data_link_->IsModified()) return;
  if (!edit_column_->Visible() || options_.Contains(dgRowSelect)) return;
  const int raw = DataToRawColumn(edit_column_->Index());
  if (raw != Col() && raw >= indicator_offset_ && raw < FixedCols() && raw < ColCount()) SetCol(raw);
}

// Returns the raw column inside the fixed area that the cursor must keep, or -1 if there is none.
int TCustomDBGridEh::HeldFixedCol() {
  // A visible frozen current column stays where no scrollable column is
  // visible (the base grid's bounds would put the cursor on a hidden one).
  if (Col() >= indicator_offset_ && Col() < FixedCols() && !IsHiddenColumn(Col())) {
    bool none = true;
    for (int c = FixedCols(); none && c < ColCount(); ++c) none = IsHiddenColumn(c);
    if (none) return Col();
  }
  // The second case: the cursor already sits on a frozen edit column whose typed text is still
  // pending.
  if (edit_column_ == nullptr || !data_link_->Active() || !data_link_->IsModified()) return -1;
  if (!edit_column_->Visible() || options_.Contains(dgRowSelect)) return -1;
  const int raw = DataToRawColumn(edit_column_->Index());
  return raw == Col() && raw >= indicator_offset_ && raw < FixedCols() ? raw : -1;
}

// If the current column is hidden, the cursor moves to the first visible column. Nothing happens
// when no column is visible.
void TCustomDBGridEh::LeaveHiddenColumn() {
  TColumnEh* c = SelectedColumn();
  if (c == nullptr || c->Visible() || visible_columns_ == nullptr || visible_columns_->Count() == 0) return;
  MoveCol(DataToRawColumn(visible_columns_->Items(0)->Index()), 0, false);
}

// After the base grid resizes, a frozen edit cell with pending text gets the cursor back.
void TCustomDBGridEh::SizeChanged(int OldColCount, int OldRowCount) {
  TCustomGrid::SizeChanged(OldColCount, OldRowCount);
  HoldFrozenEditCell();
}

// The margin m is 1 for flat cells or 3 otherwise, plus the grid line width when row lines are
// drawn.
void TCustomDBGridEh::LayoutRowHeights() {
  const int m = (flat_ ? 1 : 3) + (options_.Contains(dgRowLines) ? GridLineWidth() : 0);
  const int t = std::max(1, Canvas()->TextHeight("Wg"));
  TSize sz;
  TEXTMETRIC tm;
  MeasureFontTextEh(Font(), "Wg", sz, tm);
  const int row0 = RowHeights(0);
  int h;
  // With neither row height nor row lines set, a row is one text line plus the margin. Otherwise
  // it is row_lines_ full font lines plus row_height_.
  if (row_height_ < 1 && row_lines_ < 1) h = t + m;
  else h = (tm.tmHeight + tm.tmExternalLeading) * row_lines_ + row_height_;
  // The text part is rounded to whole lines of t: a remainder up to t/2 rounds down, more rounds
  // up, and there is always at least one line. Example: t=13, m=4: h=35 gives 30, h=40 gives 43
  // and h=9 gives 17.
  if (options_eh_.Contains(dghFitRowHeightToText)) {
    const int d = h - m;
    if (d % t <= t / 2 && d / t != 0) h = (d / t) * t + m;
    else h = (d / t + 1) * t + m;
    row_lines_ = (h - m) / t;
    row_height_ = m;
  }
  // The default height applies to every row, so row 0, saved above, is set back after it.
  SetDefaultRowHeight(std::max(1, h));
  SetRowHeights(0, row0);
  // Example: edit_button_width_ 16 gives w=24. Rows taller than 24 get 24-pixel buttons when flat
  // or 16 otherwise, and shorter rows get buttons as tall as the row.
  const int w = static_cast<int>(std::nearbyint(edit_button_width_ * 1.5));
  if (DefaultRowHeight() > w) edit_button_height_ = flat_ ? w : edit_button_width_;
  else edit_button_height_ = DefaultRowHeight();
  // Data rows count as multi-line only when the font's full line height plus title_padding_ is
  // below the row height.
  data_rows_multi_line_ =
      !(tm.tmHeight + tm.tmExternalLeading + tm.tmInternalLeading + title_padding_ >= DefaultRowHeight());
}

// Handles single-line titles only; the multi-title height comes from GetHeadTreeHeight. Row 0
// takes the tallest column title font plus padding, or the grid's title font when there are no
// columns.
void TCustomDBGridEh::LayoutTitleHeight() {
  if (!TitlesVisible() || use_multi_title_) return;
  int h = 0;
  for (int i = 0; i < columns_->Count(); ++i) {
    Canvas()->SetFont(columns_->Items(i)->Title()->Font());
    h = std::max(h, Canvas()->TextHeight("Wg") + title_padding_);
  }
  if (columns_->Count() == 0) {
    Canvas()->SetFont(title_font_.get());
    h = Canvas()->TextHeight("Wg") + title_padding_;
  }
  // The canvas goes back to the grid font, which the later measuring steps expect.
  Canvas()->SetFont(Font());
  SetRowHeights(0, h);
}

// At run time the horizontal scroll bar is off while auto-fit is on. The vertical bar keeps its
// current state.
void TCustomDBGridEh::SyncAutoFitScrollBar() {
  const TScrollStyle cur = ScrollBars();
  const bool vert = cur == ssVertical || cur == ssBoth;
  const bool horz = !(auto_fit_col_widths_ && !IsDesigning()) && horz_scroll_bar_->Visible();
  const TScrollStyle want = horz ? (vert ? ssBoth : ssHorizontal) : (vert ? ssVertical : ssNone);
  if (want == cur) return;
  SetScrollBars(want);
  // The window is recreated only when one exists, so the new scroll bar style takes effect on
  // screen.
  if (HandleAllocated()) {
    RecreateWnd();
    UpdateScrollBar();
  }
}

// Column i maps to raw column i + indicator_offset_. The loop stops at the first column beyond
// ColCount.
void TCustomDBGridEh::SetColumnAttributes() {
  for (int i = 0; i < columns_->Count(); ++i) {
    TColumnEh* c = columns_->Items(i);
    const int raw = i + indicator_offset_;
    if (raw >= ColCount()) break;
    if (c->Visible()) SetColWidths(raw, c->Width());
    else SetColWidths(raw, options_.Contains(dgColLines) ? -1 : 0);
    TField* f = data_link_->Active() ? c->Field() : nullptr;
    // A lookup column stops Tab when its key fields can be modified.
    SetTabStops(raw, c->Visible() && !c->ReadOnly() && f != nullptr && f->FieldKind() != fkCalculated &&
                         c->FieldCanModify());
  }
  // The indicator is always 11 pixels wide and is never a tab stop.
  if (indicator_offset_ > 0 && ColCount() > 0) {
    SetColWidths(0, 11);
    SetTabStops(0, false);
  }
}

// The width left over by the non-fitting columns is split among the auto-fit columns in proportion
// to their FittedWidth.
void TCustomDBGridEh::AutoFitColumns() {
  if (!auto_fit_col_widths_ || IsDesigning() || !HandleAllocated()) return;
  const int n = visible_columns_->Count();
  if (n == 0) return;
  std::vector<bool> fixed(static_cast<size_t>(n), false);
  auto fits = [&](int i) { return visible_columns_->Items(i)->AutoFitColWidth() && !fixed[static_cast<size_t>(i)]; };
  // width_write_back_ is turned off during the fitting and put back afterwards.
  const bool saved_write_back = width_write_back_;
  width_write_back_ = false;
  int space = 0;
  // A column whose SetWidth does not keep the requested width is pinned to the width it got, and
  // the pass runs again with it counted among the non-fitting columns. There are at most n passes.
  for (int pass = 0; pass < n; ++pass) {
    SetColumnAttributes();
    int s = 0, f = 0;
    for (int i = 0; i < n; ++i) {
      if (fits(i)) s += visible_columns_->Items(i)->FittedWidth();
      else f += visible_columns_->Items(i)->Width();
    }
    // Example: client width 500, non-fitting widths 100, an 11-pixel indicator and column lines
    // with n=3 give 500-100-11-3-1 = 385.
    space = std::max(0, std::max(ClientWidth(), min_auto_fit_width_) - f);
    if (options_.Contains(dgIndicator)) space -= ColWidths(0);
    if (options_.Contains(dgColLines)) space -= n;
    if (options_.Contains(dgIndicator) && options_.Contains(dgColLines)) space -= 1;
    space = std::max(0, space);
    bool again = false;
    for (int i = 0; i < n; ++i) {
      if (!fits(i)) continue;
      TColumnEh* c = visible_columns_->Items(i);
      // MulDiv rounds. Example: fitted widths 100 and 50 sharing 385 get 257 and 128.
      const int want = s > 0 ? MulDiv(c->FittedWidth(), space, s) : 0;
      c->SetWidth(want);
      if (c->Width() != want) {
        fixed[static_cast<size_t>(i)] = true;
        again = true;
      }
    }
    if (!again) break;
  }
  // Rounding can leave the fitted widths a few pixels off the space. The last fitting column takes
  // the difference, never going below 0.
  int sum = 0, last = -1;
  for (int i = 0; i < n; ++i)
    if (fits(i)) {
      sum += visible_columns_->Items(i)->Width();
      last = i;
    }
  if (last >= 0 && sum != space) {
    TColumnEh* c = visible_columns_->Items(last);
    c->SetWidth(std::max(0, c->Width() + space - sum));
  }
  width_write_back_ = saved_write_back;
  SetColumnAttributes();
}

// ---------------------------------------------------------------------------
// The header tree

void TCustomDBGridEh::BuildHeadTree() {
  // One leaf per column is made under the root, in column order. Hidden columns get width -1 or 0,
  // columns with a sort marker reserve 16 pixels, and the indent is 1 with column lines.
  head_tree_->FreeAllChild();
  const int row0 = RowHeights(0);
  const int indent = options_.Contains(dgColLines) ? 1 : 0;
  leaf_field_arr_.resize(static_cast<size_t>(columns_->Count()));
  for (int i = 0; i < columns_->Count(); ++i) {
    TColumnEh* c = columns_->Items(i);
    const int w = c->Visible() ? c->Width() : (options_.Contains(dgColLines) ? -1 : 0);
    THeadTreeNode* leaf = head_tree_->AddChild(head_tree_.get(), c->Title()->Caption(), row0, w);
    leaf->SetColumn(c);
    leaf->SetMarkerWidth(c->Title()->SortMarker() != smNoneEh ? 16 : 0);
    leaf->SetWIndent(indent);
    leaf_field_arr_[static_cast<size_t>(i)] = TLeafFieldEh{leaf, c};
  }
  const int n = static_cast<int>(leaf_field_arr_.size());
  bool changed = true;
  // Each merge restarts the scan until none is left. Every merge strips a word from at least one
  // leaf, so the loop ends.
  while (changed) {
    changed = false;
    for (int i = 0; i < n && !changed; ++i) {
      // Only a leaf with at least two words can start a group. Its first word w names the group.
      THeadTreeNode* first = leaf_field_arr_[static_cast<size_t>(i)].Leaf;
      int pos2 = 0;
      if (ExtractWordPos(2, first->Text(), kTitleDelims, pos2).empty()) continue;
      const String w = ExtractWord(1, first->Text(), kTitleDelims);
      // The following leaves of the same ring that start with the same word
      // join the run; a word is removed only from a leaf that is joined.
      THeadTreeNode* last = first;
      std::vector<THeadTreeNode*> run{first};
      for (int k = i + 1; k < n; ++k) {
        THeadTreeNode* leaf = leaf_field_arr_[static_cast<size_t>(k)].Leaf;
        // A leaf joins only if it is the next node in the same ring and under the same host.
        // Leaves already grouped elsewhere therefore never mix.
        if (leaf->Host() != first->Host() || last->Next() != leaf) break;
        if (ExtractWord(1, leaf->Text(), kTitleDelims) != w) break;
        if (WordPosition(2, leaf->Text(), kTitleDelims) == 0) break;
        run.push_back(leaf);
        last = leaf;
      }
      for (THeadTreeNode* leaf : run) {
        const int p = WordPosition(2, leaf->Text(), kTitleDelims);
        // Cutting at p-1 drops the first word and its delimiters. Example: "Sales|Q1" has p=7 and
        // becomes "Q1".
        leaf->SetText(leaf->Text().substr(static_cast<size_t>(p) - 1));
      }
      // Example: "Sales|Q1", "Sales|Q2", "Name" put "Q1" and "Q2" under a new "Sales" node.
      // "A|B|x" and "A|B|y" take two rounds and end up as A over B over x and y.
      head_tree_->Union(first, last, 20, w);
      changed = true;
    }
  }
}

// Clears every reference the grid keeps to a column that is being freed, then tells the handlers
// which column went.
void TCustomDBGridEh::ColumnFreed(TColumnEh* Column) {
  if (Column == edit_column_) {
    // Text typed into the freed column's cell goes with it.
    edit_column_ = nullptr;
    if (data_link_ != nullptr) data_link_->ClearModified();
  }
  if (Column == filter_edit_column_) {
    // So does the text of its filter cell: the editor closes unread.
    filter_edit_column_ = nullptr;
    filter_edit_col_ = -1;
    filter_editing_ = false;
    if (filter_edit_ != nullptr && filter_edit_->Visible()) {
      if (filter_edit_->Focused() && CanFocus()) SetFocus();
      filter_edit_->SetVisible(false);
    }
  }
  if (sort_marked_columns_ != nullptr) sort_marked_columns_->Remove(Column);
  if (visible_columns_ != nullptr) visible_columns_->Remove(Column);
  if (selection_ != nullptr) selection_->ColumnGone(Column);
  // Until the next layout rebuilds them the title tree and the leaf array
  // name no column there.
  for (TLeafFieldEh& leaf : leaf_field_arr_)
    if (leaf.Column == Column) leaf.Column = nullptr;
  if (head_tree_ != nullptr)
    head_tree_->ForEach(
        [Column](THeadTreeNode* Node, void*) {
          if (Node->Column() == Column) Node->SetColumn(nullptr);
        },
        nullptr);
  NotifyColumnsChange(Column);
}

// The exception is reported to the application, pending typed text is dropped and the layout is
// redone. An exception from the layout is reported too, not rethrown.
void TCustomDBGridEh::ColumnFreeFailed() {
  if (Application != nullptr) Application->HandleException(this);
  if (data_link_ != nullptr) data_link_->ClearModified();
  try {
    LayoutChanged();
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
  }
}

// A handler equal to one already registered is not added again.
void TCustomDBGridEh::AddColumnsChangeHandler(const TColumnsChangeEventEh& Handler) {
  if (std::find(columns_change_handlers_.begin(), columns_change_handlers_.end(), Handler) ==
      columns_change_handlers_.end())
    columns_change_handlers_.push_back(Handler);
}

void TCustomDBGridEh::RemoveColumnsChangeHandler(const TColumnsChangeEventEh& Handler) {
  // Removes every registered handler that compares equal.
  std::erase(columns_change_handlers_, Handler);
}

void TCustomDBGridEh::NotifyColumnsChange(TColumnEh* Freed) {
  // A handler may remove itself.
  const std::vector<TColumnsChangeEventEh> handlers = columns_change_handlers_;
  for (const TColumnsChangeEventEh& h : handlers) h(Freed);
}

// A node's height is the tallest of its children's own text height plus that child's subtree
// height.
int TCustomDBGridEh::GetHeadTreeHeight(THeadTreeNode* Node) {
  if (Node == nullptr || Node->Child() == nullptr) return 0;
  const std::vector<THeadTreeNode*> children = Node->Children();
  std::vector<int> sub(children.size(), 0);
  int total = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    THeadTreeNode* c = children[i];
    TColumnEh* col = c->Column();
    Canvas()->SetFont(col != nullptr ? col->Title()->Font() : title_font_.get());
    // Text is wrapped into the width less 4 and the sort marker, at least 1. Empty text is
    // measured as a space, and a hidden column gives no text height.
    const int width = std::max(1, c->Width() - 4 - c->MarkerWidth());
    const String text = c->Text().empty() ? String(" ") : c->Text();
    int h;
    if (col != nullptr && col->Title()->Orientation() == tohVertical) {
      h = c->Width() < 1 ? 0 : WriteVerticalText(Canvas(), TRect{0, 0, width, 0}, false, 0, 0, text, taLeftJustify,
                                                 tlTop, false, true) +
                                   6;
    } else {
      h = (c->Width() < 1 ? 0 : WrappedTextHeight(Canvas(), text, width)) + v_title_margin_;
    }
    sub[i] = GetHeadTreeHeight(c);
    total = std::max(total, h + sub[i]);
  }
  // Leaves take the full height and groups keep only their own band, so all column bottoms line
  // up. Example: "Sales" (16) over Q1 and Q2 (subtree 32) gives 48; a leaf "Name" beside it gets
  // 48, and "Sales" gets 48-32 = 16.
  for (size_t i = 0; i < children.size(); ++i)
    children[i]->SetHeight(children[i]->Child() == nullptr ? total : total - sub[i]);
  Node->SetHeight(total);
  return total;
}

// ---------------------------------------------------------------------------
// Row count

void TCustomDBGridEh::UpdateRowCount() {
  // pitch is one data row including its grid line. h collects the heights of the title, filter and
  // footer parts.
  if (!data_link_) return;
  const int line = options_.Contains(dgRowLines) ? GridLineWidth() : 0;
  const int pitch = std::max(1, DefaultRowHeight() + line);
  const int old_count = RowCount();
  // There must be a row past the titles before the fixed rows can be set to title_offset_.
  if (RowCount() <= title_offset_) SetRowCount(title_offset_ + 1);
  if (FixedRows() != title_offset_) SetFixedRows(title_offset_);
  const int row0 = RowHeights(0);
  int h = 0;
  if (TitlesVisible()) h += row0 + line;
  if (IsFilterRowVisible()) h += pitch;
  if (footer_row_count_ > 0) h += footer_row_count_ * pitch + line;
  // The default height is applied again, and the title row, saved above, is put back.
  SetDefaultRowHeight(DefaultRowHeight());
  if (TitlesVisible()) SetRowHeights(0, row0);
  if (data_link_->Active() && data_link_->RecordCount() > 0 && HandleAllocated()) {
    // The buffer holds as many records as fit below the fixed parts, at least 1. Example: client
    // 300, h=40 and pitch 18 give 14.
    data_link_->SetBufferCount(std::max(1, (ClientHeight() - h) / pitch));
    const int r = data_link_->RecordCount();
    h += r * pitch;
    if (footer_row_count_ == 0) {
      SetRowCount(title_offset_ + r);
    } else {
      // With footers, a filler row sits between the data and the footers. Its height is whatever
      // client height remains, so the footers end at the bottom. Example: 5 records, h=40+90 gives
      // filler 170 and 8 rows.
      SetRowCount(title_offset_ + r + footer_row_count_ + 1);
      SetRowHeights(title_offset_ + r, std::max(0, ClientHeight() - h));
    }
    UpdateActive();
  } else {
    // Without records there is one empty data row, plus the filler and the footers once a window
    // exists.
    h += pitch;
    if (HandleAllocated() && footer_row_count_ > 0) {
      SetRowCount(title_offset_ + 1 + footer_row_count_ + 1);
      SetRowHeights(title_offset_ + 1, std::max(0, ClientHeight() - h));
    } else {
      SetRowCount(title_offset_ + 1);
    }
  }
  if (RowCount() != old_count) Invalidate();
}

// Heights changed during layout, under a layout lock, or while loading or destroying are ignored.
void TCustomDBGridEh::RowHeightsChanged() {
  TCustomGrid::RowHeightsChanged();
  if (in_layout_ || layout_lock_ != 0 || IsLoading() || IsDestroying()) return;
  // A data row sized by the user gives the row height of every row. The
  // filler row before the footers is not a data row.
  const int last = RowCount() - 1 - (footer_row_count_ > 0 ? footer_row_count_ + 1 : 0);
  // The first data row whose height differs from the default becomes the new row height with no
  // line count. The grid is then laid out again inside Begin/EndLayout.
  for (int r = title_offset_; r <= last; ++r) {
    if (RowHeights(r) == DefaultRowHeight()) continue;
    const int h = RowHeights(r);
    BeginLayout();
    row_height_ = h;
    row_lines_ = 0;
    EndLayout();
    UpdateScrollBar();
    return;
  }
}

// ---------------------------------------------------------------------------
// Link state, loading and scaling

void TCustomDBGridEh::LinkActive(bool Value) {
  // On deactivation the editor is hidden and the columns forget their fields before the layout
  // runs.
  if (!Value) HideEditor();
  selection_->LinkActive(Value);
  selected_rows_->LinkActive(Value);
  TDataSet* ds = Value ? data_link_->DataSet() : nullptr;
  sum_list_->SetDataSet(ds);
  sum_list_->SetActive(Value);
  if (!Value)
    for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->ForgetField();
  LayoutChanged();
  // The editor is shown only after the layout, when the link becomes active and the grid has a
  // window.
  if (Value && IsAlwaysShowEditor() && HandleAllocated()) ShowEditor();
  UpdateScrollBar();
  for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->EnsureSumValues();
}

// Columns loaded from the stream set ColCount at once. With auto-fit, their stored widths become
// the fitted widths inside one update.
void TCustomDBGridEh::Loaded() {
  TCustomGrid::Loaded();
  if (columns_->Count() > 0) {
    SetColCount(columns_->Count() + indicator_offset_);
    if (auto_fit_col_widths_ && !IsDesigning()) {
      columns_->BeginUpdate();
      for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->SetFittedWidth(columns_->Items(i)->Width());
      columns_->EndUpdate();
      auto_fit_saved_ = true;
      SyncAutoFitScrollBar();
    }
    RebuildSortMarkedColumns();
  }
  if (DataSource() != nullptr) {
    sum_list_->SetDataSet(data_link_->DataSet());
    sum_list_->SetActive(data_link_->Active());
  }
  // The layout is made now and requested again through DeferLayout.
  LayoutChanged();
  DeferLayout();
}

void TCustomDBGridEh::ChangeScale(int M, int D) {
  if (M == D) return;
  // While loading, fonts are scaled only when sfFont is among the scaling flags. Otherwise they
  // always are.
  const bool fonts = IsLoading() ? ScalingFlags().Contains(sfFont) : true;
  if (fonts) {
    footer_font_internal_ = true;
    if (!ParentFont()) {
      title_font_->SetSize(MulDiv(Font()->Size(), M, D));
      footer_font_->SetSize(MulDiv(footer_font_->Size(), M, D));
    }
    columns_->BeginUpdate();
    // Widths scale the running sum, and each column gets the difference, so rounding never piles
    // up. Example: M=3, D=2 with widths 5,5 gives 8 and 7, totalling 15.
    int sum = 0, scaled_before = 0;
    for (int i = 0; i < columns_->Count(); ++i) {
      TColumnEh* c = columns_->Items(i);
      if (c->IsFontStored()) c->Font()->SetSize(MulDiv(c->Font()->Size(), M, D));
      if (c->Title()->IsFontStored()) c->Title()->Font()->SetSize(MulDiv(c->Title()->Font()->Size(), M, D));
      if (c->Footer()->IsFontStored()) c->Footer()->Font()->SetSize(MulDiv(c->Footer()->Font()->Size(), M, D));
      for (int k = 0; k < c->Footers()->Count(); ++k) {
        TColumnFooterEh* f = c->Footers()->Items(k);
        if (f->IsFontStored()) f->Font()->SetSize(MulDiv(f->Font()->Size(), M, D));
      }
      sum += c->Width();
      const int scaled = MulDiv(sum, M, D);
      c->SetWidth(scaled - scaled_before);
      scaled_before = scaled;
    }
    columns_->EndUpdate();
    footer_font_internal_ = false;
  }
  // The control's own scaling; the grid's extents are not scaled again: the
  // layout makes them anew from the scaled columns and fonts.
  TWinControl::ChangeScale(M, D);
  // A new layout rebuilds the grid's extents from the scaled columns and fonts.
  LayoutChanged();
}

// ---------------------------------------------------------------------------
// Cell classification and selection

TRect TCustomDBGridEh::GetDataCellsRect() const {
  TRect r;
  r.Left = indicator_offset_;
  r.Right = ColCount() - 1;
  r.Top = FixedRows();
  // The last data row: before the filler and footer rows, or the last row.
  r.Bottom = footer_row_count_ > 0 ? RowCount() - footer_row_count_ - 2 : RowCount() - 1;
  return r;
}

// The horizontal kind splits the indicator from the data columns. DataCol is the column's index
// among the data columns.
TCustomDBGridEh::TCellTypeEh TCustomDBGridEh::GetCellType(int ACol, int ARow, int& DataCol, int& DataRow) {
  TCellTypeEh t{};
  if (ACol < indicator_offset_) {
    t.Horz = hckIndicatorEh;
    DataCol = ACol;
  } else {
    t.Horz = hckDataEh;
    DataCol = ACol - indicator_offset_;
  }
  const int titles = TitlesVisible() ? 1 : 0;
  const int filter = IsFilterRowVisible() ? 1 : 0;
  const TRect cells = GetDataCellsRect();
  if (ARow < titles) {
    t.Vert = vckTitleEh;
    DataRow = ARow;
  } else if (ARow < titles + filter) {
    t.Vert = vckFilterEh;
    DataRow = ARow - titles;
  } else if (ARow >= cells.Top && ARow <= cells.Bottom) {
    t.Vert = vckDataEh;
    DataRow = ARow - FixedRows();
  } else if (ARow == cells.Bottom + 1) {
    t.Vert = vckAboveFooterEh;
    DataRow = 0;
  } else if (ARow > cells.Bottom + 1) {
    t.Vert = vckFooterEh;
    DataRow = ARow - (cells.Bottom + 1);
  } else {
    // Reached when a row lies between the filter row and the first data row.
    throw Exception("Algorithm error in TCustomDBGridEh.GetCellType");
  }
  return t;
}

// gstAll selects every cell, titles included. Data rows ask the selection, and other rows of a
// data column are selected only when that column is in a column selection.
bool TCustomDBGridEh::IsCellSelected(int ACol, int ARow, const TBookmark& Bookmark, int DataCol) {
  const TDBGridEhSelectionType type = selection_->SelectionType();
  if (type == gstAll) return true;
  const TRect cells = GetDataCellsRect();
  const bool data_row = ARow >= cells.Top && ARow <= cells.Bottom;
  if (ACol >= indicator_offset_) {
    if (data_row) return selection_->DataCellSelected(DataCol, Bookmark);
    if (type == gstColumns && DataCol >= 0 && DataCol < columns_->Count())
      return selection_->Columns()->IndexOf(columns_->Items(DataCol)) >= 0;
    return false;
  }
  // Indicator cells are selected only in data rows whose bookmark is in the selected rows.
  if (data_row && type == gstRecordBookmarks) return selected_rows_->IndexOf(Bookmark) >= 0;
  return false;
}

// ---------------------------------------------------------------------------
// Leaving the grid and copying from the row above

void TCustomDBGridEh::DoExit() {
  // With dgCancelOnExit, a new record nobody changed is cancelled. Otherwise any pending edits are
  // written to the record before focus leaves.
  if (data_link_->Active() && data_link_->DataSet() != nullptr) {
    TDataSet* ds = data_link_->DataSet();
    if (options_.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() &&
        !data_link_->IsModified() && !data_link_->InUpdateData())
      ds->Cancel();
    else
      data_link_->UpdateRecord();
  }
  TCustomGrid::DoExit();
}

// The prior record must be in the link's buffer, so the top buffered row (active 0) has nothing to
// copy.
void TCustomDBGridEh::CopyValueFromPriorRow() {
  if (!data_link_->Active()) return;
  const int active = data_link_->ActiveRecord();
  TColumnEh* c = SelectedColumn();
  if (active <= 0 || c == nullptr || c->Field() == nullptr || !CanModifyCell(c, true)) return;
  TField* f = c->Field();
  TDataSet* ds = data_link_->DataSet();
  Variant value;
  // The link looks at the prior row only while the value is read, and it is restored on both
  // paths. Lookup columns copy their key field values.
  data_link_->SetActiveRecord(active - 1);
  try {
    value = f->Lookup() ? ds->FieldValues(f->KeyFields()) : f->Value();
  } catch (...) {
    data_link_->SetActiveRecord(active);
    throw;
  }
  data_link_->SetActiveRecord(active);
  // The selected rows are cleared before writing. The editor then opens with its text selected.
  selected_rows_->Clear();
  if (f->Lookup()) ds->SetFieldValues(f->KeyFields(), value);
  else f->SetValue(value);
  ShowEditor();
  if (EditorMode() && InplaceEditor() != nullptr) InplaceEditor()->SelectAll();
}

// ---------------------------------------------------------------------------
// Optimal column widths

int TCustomDBGridEh::TitleOptimalWidth(TColumnEh* Column, TCanvas* Canvas) {
  TColumnTitleEh* title = Column->Title();
  const int marker = title->GetSortMarkerWidth();
  const int margin = marker > 2 ? marker + 2 : 4;
  if (title_images_ != nullptr && title->ImageIndex() != -1) return margin + title_images_->Width();
  String text = title->Caption();
  // In multi-title mode the leaf text is measured, without the group words above it.
  if (use_multi_title_)
    for (const TLeafFieldEh& leaf : leaf_field_arr_)
      if (leaf.Column == Column && leaf.Leaf != nullptr) text = leaf.Leaf->Text();
  Canvas->SetFont(title->Font());
  // Titles with a fixed height or line count, and multi-titles, are measured wrapped to the
  // current column width.
  const bool wrap = title_height_ != 0 || title_lines_ != 0 || use_multi_title_;
  if (title->Orientation() == tohVertical) {
    // Vertical titles need the text's height across the column.
    return margin + Canvas->TextHeight(text);
  }
  return margin + MeasuredTextWidth(Canvas, text, wrap, Column->Width());
}

int TCustomDBGridEh::CellOptimalWidth(TColumnEh* Column, TCanvas* Canvas, bool FirstVisible) {
  (void)FirstVisible;  // no memory-table tree area
  // The base width is 4, plus the edit button if it is always shown. Image and checkbox cells take
  // a fixed width whatever the data.
  int w = 4;
  if (Column->AlwaysShowEditButton()) w += edit_button_width_;
  const TColumnCellKindEh kind = Column->GetColumnType();
  if (Column->ImageList() != nullptr && kind == cckKeyImageList) return w + Column->ImageList()->Width();
  if (kind == cckCheckBoxes) return w + DefaultCheckBoxWidth();
  cell_params_->Font->Assign(Column->Font());
  // Cell parameters are taken for the record the dataset is on. OptimizeColsWidth moves through
  // every record for this.
  Column->GetColCellParams(false, cell_params_.get());
  TColor bk = cell_params_->Background;
  // The font as changed by the handler is the one measured.
  if (on_get_cell_params_) on_get_cell_params_(this, Column, cell_params_->Font.get(), bk, TGridDrawState{});
  Canvas->SetFont(cell_params_->Font.get());
  const bool wrap = Column->WordWrap() && draw_memo_text_;
  return w + MeasuredTextWidth(Canvas, cell_params_->Text, wrap, Column->Width());
}

void TCustomDBGridEh::OptimizeColsWidth(TColumnsEhList* ColumnsList) {
  if (ColumnsList == nullptr || ColumnsList->Count() == 0) return;
  const int n = ColumnsList->Count();
  std::vector<int> widths(static_cast<size_t>(n), 0);
  {
    TScreenCanvasScope screen(Canvas());
    TCanvasFontScope font_scope(Canvas());
    // Each width starts at its title width and only grows from there.
    for (int i = 0; i < n; ++i) widths[static_cast<size_t>(i)] = TitleOptimalWidth(ColumnsList->Items(i), Canvas());
    TDataSet* ds = data_link_->Active() ? data_link_->DataSet() : nullptr;
    if (ds != nullptr) {
      TColumnEh* first_visible = visible_columns_->Count() > 0 ? visible_columns_->Items(0) : nullptr;
      // Controls are disabled while every record is visited. The bookmark and controls are
      // restored on both paths.
      ds->DisableControls();
      const TBookmark saved = ds->Bookmark();
      try {
        ds->First();
        while (!ds->Eof()) {
          for (int i = 0; i < n; ++i) {
            TColumnEh* c = ColumnsList->Items(i);
            int& w = widths[static_cast<size_t>(i)];
            w = std::max(w, CellOptimalWidth(c, Canvas(), c == first_visible));
          }
          // A sequenced dataset stops at its last record number before calling Next.
          if (ds->IsSequenced() && ds->RecNo() >= ds->RecordCount()) break;
          ds->Next();
        }
      } catch (...) {
        if (!saved.empty()) ds->GotoBookmark(saved);
        ds->EnableControls();
        throw;
      }
      if (!saved.empty()) ds->GotoBookmark(saved);
      ds->EnableControls();
    }
    for (int i = 0; i < n; ++i) {
      TColumnEh* c = ColumnsList->Items(i);
      for (int r = 0; r < footer_row_count_; ++r) {
        TColumnFooterEh* footer = c->UsedFooter(r);
        // A local copy lets the footer handler change the font without touching the footer's own
        // font.
        TFont font;
        font.Assign(footer->Font());
        TColor bk = footer->Color();
        TAlignment al = footer->Alignment();
        String text = GetFooterValue(r, c);
        if (on_get_footer_params_)
          on_get_footer_params_(this, c->Index(), r, c, &font, bk, al, TGridDrawState{}, text);
        Canvas()->SetFont(&font);
        int& w = widths[static_cast<size_t>(i)];
        w = std::max(w, Canvas()->TextWidth(text) + 5);
      }
    }
  }
  // Without auto-fit, all the new widths go in under one layout lock, so there is a single layout
  // at the end.
  const bool lock = !auto_fit_col_widths_;
  if (lock) BeginLayout();
  try {
    for (int i = 0; i < n; ++i) ColumnsList->Items(i)->SetWidth(widths[static_cast<size_t>(i)]);
  } catch (...) {
    if (lock) EndLayout();
    throw;
  }
  if (lock) EndLayout();
}

// gstAll measures every column. Otherwise the given column is measured, plus, under column
// selection, each other selected column, without adding it twice.
void TCustomDBGridEh::OptimizeColWidth(TColumnEh* Column) {
  TColumnsEhList list;
  const TDBGridEhSelectionType type = selection_->SelectionType();
  if (type == gstAll) {
    for (int i = 0; i < columns_->Count(); ++i) list.Add(columns_->Items(i));
  } else {
    if (Column != nullptr) list.Add(Column);
    if (type == gstColumns)
      for (int i = 0; i < selection_->Columns()->Count(); ++i)
        if (selection_->Columns()->Items(i) != Column) list.Add(selection_->Columns()->Items(i));
  }
  OptimizeColsWidth(&list);
}
