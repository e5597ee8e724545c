// TDBGridInplaceEdit: contents, keys, type-ahead, paste, value stepping,
// painting and the edit buttons of the grid's cell editor.
#include <algorithm>
#include <cmath>

#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEh_Internal.h"
#include "grid/toolkit/CalculatorEh.h"
#include "platform/gui/Clipbrd.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Lists the numeric field types for which the calculator button's keys apply. WndProc checks this
// before it hands drop-down keys to a calculator column.
bool IsNumericKind(TFieldType T) {
  switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: return true;
    default: return false;
  }
}

// Lists the integer field types. For these, UpdateImageIndex uses the field's value itself as the
// image index.
bool IsIntegerField(TFieldType T) {
  switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return true;
    default: return false;
  }
}

// Byte offset of character Chars of S (the end when S is shorter).
int ByteOffsetOfChar(const String& S, size_t Chars) { return static_cast<int>(Utf8Prefix(S, Chars)); }

}  // namespace

// The editor owns its data source and a control canvas. The canvas is tied to this window and is
// used only while PaintWindow draws the required mark and the cell image.
TDBGridInplaceEdit::TDBGridInplaceEdit(TComponent* AOwner) : TInplaceEdit(AOwner) {
  data_source_ = new TDataSource(this);
  canvas_ = std::make_unique<TControlCanvas>();
  canvas_->SetControl(this);
}

TDBGridInplaceEdit::~TDBGridInplaceEdit() { canvas_.reset(); }

// Detaches the data list before the base teardown runs, so the list, which belongs to its column,
// is not destroyed as a child of this window. It also forgets the active list.
void TDBGridInplaceEdit::BeforeDestruction() {
  ReleaseDataList();
  active_list_ = nullptr;
  TInplaceEdit::BeforeDestruction();
}

// The data list belongs to its column: it leaves this window when the editor
// stops using it (another column's list, or the editor going), so it never
// goes with this window.
void TDBGridInplaceEdit::ReleaseDataList() {
  if (data_list_ == nullptr) return;
  // This editor no longer holds the list, so it stops asking to be told when the list is freed.
  data_list_->RemoveFreeNotification(this);
  // Unparents the list only while it is still ours. Another editor or the column may already have
  // taken it.
  if (data_list_->Parent() == this) data_list_->SetParent(nullptr);
  if (active_list_ == data_list_) active_list_ = nullptr;
  data_list_ = nullptr;
}

// Returns null when the owning grid is not a TCustomDBGridEh. Every caller checks for that.
TCustomDBGridEh* TDBGridInplaceEdit::Grid() const { return dynamic_cast<TCustomDBGridEh*>(TInplaceEdit::Grid()); }

// Maps the grid's selected index to a column. It yields null when there is no grid, no columns, or
// an index out of range, so callers must handle a null column.
TColumnEh* TDBGridInplaceEdit::GetColumn() const {
  TCustomDBGridEh* g = Grid();
  if (g == nullptr) return nullptr;
  const int i = g->SelectedIndex();
  if (g->Columns()->Count() == 0 || i < 0 || i >= g->Columns()->Count()) return nullptr;
  return g->Columns()->Items(i);
}

TMRUListEh* TDBGridInplaceEdit::ColumnMRUList() const {
  TColumnEh* c = GetColumn();
  return c != nullptr ? c->MRUList() : nullptr;
}

bool TDBGridInplaceEdit::IsLookupColumn(TColumnEh* Column) const {
  return Column != nullptr && Column->Field() != nullptr && Column->Field()->FieldKind() == fkLookup;
}

// A value may change only for an existing column, in an editor that is not read-only, whose column
// allows modification.
bool TDBGridInplaceEdit::ValueChangeAllowed(TColumnEh* Column) {
  return Column != nullptr && !ReadOnly() && Column->CanModify(true);
}

// A column counts as a key-list column as soon as its KeyList holds any entry. A pick list with no
// keys does not count.
bool TDBGridInplaceEdit::IsKeyListColumn(TColumnEh* Column) const {
  return Column != nullptr && Column->KeyList()->Count() > 0;
}

// Chooses the editor kind. An explicit button style decides first. Otherwise the choice goes by
// the field: lookup, then pick list, then date types, then plain. With no column or no field the
// kind is plain. For example, a lookup field with key fields that can be modified, a column not
// marked read-only, and a writable grid and data link gives ekLookupList; the same field in a
// read-only grid gives ekPlain.
TInplaceEditKindEh ColumnEditKindEh(TCustomDBGridEh* g, TColumnEh* Column, bool Designing) {
  if (Column == nullptr) return ekPlain;
  switch (Column->ButtonStyle()) {
    case cbsEllipsis: return ekEllipsis;
    case cbsUpDown: return ekUpDown;
    case cbsDropDown: return ekCalculator;
    case cbsNone: return ekPlain;
    default: break;
  }
  TField* f = Column->Field();
  if (f == nullptr) return ekPlain;
  if (f->FieldKind() == fkLookup) {
    // At design time the key fields are taken as modifiable without asking the data set.
    bool keys_ok = Designing;
    if (!keys_ok && f->DataSet() != nullptr && !f->KeyFields().empty()) {
      std::vector<TField*> keys;
      f->DataSet()->GetFieldList(keys, f->KeyFields());
      keys_ok = FieldsCanModify(keys);
    }
    // The column's read-only flag counts here only when it was explicitly assigned on the column.
    const bool read_only_assigned = (Column->AssignedValues() & TColumnEh::cvReadOnly) != 0 && Column->ReadOnly();
    if (keys_ok && !f->KeyFields().empty() && !read_only_assigned && g != nullptr && !g->ReadOnly() &&
        g->DataLink()->Active() && !g->DataLink()->ReadOnly())
      return ekLookupList;
    return ekPlain;
  }
  // A pick list or a calendar is offered only when the column itself is not read-only.
  if (Column->PickList()->Count() > 0 && !Column->ReadOnly()) return ekPickList;
  if ((f->DataType() == ftDate || f->DataType() == ftDateTime || f->DataType() == ftTimeStamp) && !Column->ReadOnly())
    return ekCalendar;
  return ekPlain;
}

TInplaceEditKindEh TDBGridInplaceEdit::GetColumnEditStyle(TColumnEh* Column) const {
  return ColumnEditKindEh(Grid(), Column, IsDesigning());
}

// Word wrap changes window style bits that are fixed when the window is created. Changing it
// therefore recreates the window, but only when a handle already exists.
void TDBGridInplaceEdit::SetWordWrap(bool Value) {
  if (word_wrap_ == Value) return;
  word_wrap_ = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TDBGridInplaceEdit::CreateParams(TCreateParams& Params) {
  TInplaceEdit::CreateParams(Params);
  if (word_wrap_) {
    // A wrapping editor must not scroll horizontally, and it needs the multi-line style so that
    // text breaks into lines.
    Params.Style &= ~static_cast<uint32_t>(ES_AUTOHSCROLL);
    Params.Style |= ES_MULTILINE;
  }
  TCustomDBGridEh* g = Grid();
  // Sets a starting button width for the edit rectangle. UpdateButtonControls later replaces it
  // with the width the laid-out buttons actually take.
  button_width_ = g != nullptr && g->Flat() ? DefaultEditButtonWidth() + 1 : GetSystemMetrics(SM_CXVSCROLL);
}

// Clears every pointer to a component that is being freed, so nothing later reaches a destroyed
// list, calendar, calculator or MRU box. Losing the data list also closes the list state and drops
// the editor back to plain.
void TDBGridInplaceEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TInplaceEdit::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == data_list_) {
    data_list_ = nullptr;
    if (active_list_ == AComponent) active_list_ = nullptr;
    list_visible_ = list_dropped_ = false;
    SetEditStyle(ekPlain);
  }
  if (AComponent == pick_list_box_) pick_list_box_ = nullptr;
  if (AComponent == calendar_) calendar_ = nullptr;
  if (AComponent == static_cast<TComponent*>(calculator_)) calculator_ = nullptr;
  if (AComponent == mru_list_box_) mru_list_box_ = nullptr;
  if (AComponent == active_list_) active_list_ = nullptr;
}

// Picks the image shown beside the text. In a pick-list column it is the position of the text in
// the list; in an integer field it is the value itself; when neither gives one, the column's
// not-in-key-list index is used. For example, pick list "Low", "High" with text "High" gives 1.
// The control repaints only when the index actually changes.
void TDBGridInplaceEdit::UpdateImageIndex() {
  TColumnEh* c = GetColumn();
  if (c == nullptr || c->ImageList() == nullptr) return;
  int index = -1;
  if (c->PickList()->Count() > 0) {
    index = c->PickList()->IndexOf(Text());
  } else if (c->Field() != nullptr && IsIntegerField(c->Field()->DataType())) {
    index = c->Field()->IsNull() ? -1 : c->Field()->AsInteger();
  }
  if (index == -1) index = c->NotInKeyListIndex();
  if (index != image_index_) {
    image_index_ = index;
    Invalidate();
  }
}

void TDBGridInplaceEdit::Change() {
  TInplaceEdit::Change();
  // Marks the text as changed. DefaultHandler uses this flag, after the message is handled, to
  // drop down the MRU list.
  text_changed_ = true;
  UpdateImageIndex();
}

// Gives the cell's read-only state priority over the column's. When they differ, the cell's state
// is applied and remembered as an override. When they agree again, a remembered override is undone
// and the editor returns to the column's ReadOnly. For example, a modifiable column with a
// read-only cell sets read-only and cell_read_only_; the next writable cell restores the column's
// state.
void TDBGridInplaceEdit::ApplyCellReadOnly(TColumnEh* Column, bool CellReadOnly) {
  const bool column_read_only = Column == nullptr || !Column->CanModify(false);
  if (CellReadOnly != column_read_only) {
    cell_read_only_ = true;
    SetReadOnly(CellReadOnly);
  } else {
    // A cell the parameters had made read-only (or writable) goes back to
    // its column's state.
    if (cell_read_only_) SetReadOnly(Column != nullptr && Column->ReadOnly());
    cell_read_only_ = false;
  }
}

// Asks the grid again for the cell's parameters, using the text now shown. This runs only while
// the editor is visible, and it changes only the read-only state.
void TDBGridInplaceEdit::RecheckReadOnly() {
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  if (g == nullptr || c == nullptr || !Visible()) return;
  TColCellParamsEh params;
  g->GetEditCellParams(c, Text(), &params);
  ApplyCellReadOnly(c, params.ReadOnly);
}

// Loads the editor for the grid's current cell. The edit style comes first, because buttons and
// list handling depend on it. Then come the font, the cell parameters written into the grid's
// shared CellParams, the color, the image and the read-only state. Without a column, a focused
// read-only cell with no image is used.
void TDBGridInplaceEdit::UpdateContents() {
  TCustomDBGridEh* g = Grid();
  if (g == nullptr) return;
  TColumnEh* c = GetColumn();
  SetEditStyle(GetColumnEditStyle(c));
  if (c != nullptr) TControl::SetFont(c->Font());
  TColCellParamsEh* p = g->CellParams();
  const String text = g->GetEditText(g->Col(), g->Row());
  if (c != nullptr) {
    g->GetEditCellParams(c, text, p);
  } else {
    p->Background = g->Color();
    p->Font->Assign(Font());
    p->State = TGridDrawState{gdFocused};
    p->Text = text;
    p->ReadOnly = true;
    p->ImageIndex = -1;
  }
  SetColor(p->Background);
  TControl::SetFont(p->Font.get());
  image_index_ = p->ImageIndex;
  ApplyCellReadOnly(c, p->ReadOnly);
  // Wraps only when the row is at least two text lines tall. For example, a 13-pixel font wraps in
  // a 26-pixel row but not in a 25-pixel one.
  SetWordWrap(c != nullptr && c->WordWrap() && g->DefaultRowHeight() >= 2 * GetFontTextHeight(nullptr, Font()));
  // The text is emptied before the mask changes and set afterwards, so the cell's text is taken
  // under the new mask, not the old one.
  SetText(String());
  SetEditMask(g->GetEditMask(g->Col(), g->Row()));
  SetText(p->Text);
  SetMaxLength(g->GetEditLimit());
  // Cleared last, so the SetText calls above do not count as typing and do not open the MRU list.
  text_changed_ = false;
}

// ---------------------------------------------------------------------------
// Geometry and painting

void TDBGridInplaceEdit::GetEditRect(TRect& R) {
  // Builds the text area. It insets the client area, adds one bottom pixel when the font is taller
  // than the area and there is room, takes the button strip from the right (or from the left in
  // right-to-left mode), and takes the image width plus 5 from the other side.
  TCustomDBGridEh* g = Grid();
  const bool flat = g != nullptr && g->Flat();
  R = flat ? TRect{2, 1, Width() - 2, Height() - 1} : TRect{2, 2, Width() - 2, Height()};
  if (GetFontTextHeight(nullptr, Font()) > R.Height() && R.Bottom < Height()) R.Bottom += 1;
  const bool rtl = BiDiMode() == bdRightToLeft;
  if (button_width_ > 0) {
    if (rtl) R.Left += button_width_;
    else R.Right -= button_width_;
  }
  TColumnEh* c = GetColumn();
  if (c != nullptr && c->ImageList() != nullptr && c->ShowImageAndText()) {
    const int w = c->ImageList()->Width() + 5;
    if (rtl) R.Right -= w;
    else R.Left += w;
  }
}

void TDBGridInplaceEdit::BoundsChanged() {
  // An ignore-press message that a button's menu left belongs to the buttons
  // as they were: the buttons laid out anew take presses again.
  TMsg pending;
  // Drains every ignore-press message for this window, whichever button it names.
  if (HandleAllocated())
    while (PeekMessage(pending, Handle(), CM_IGNOREEDITDOWNEH, CM_IGNOREEDITDOWNEH, PM_REMOVE)) {
    }
  UpdateButtonControls();
  TRect r;
  GetEditRect(r);
  // The formatting rectangle is sent without a redraw request. The caret is then scrolled into
  // view within the new rectangle.
  Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
  Perform(EM_SCROLLCARET);
}

// The mark is wanted while a record is being inserted and a required field of a highlighting
// column is still null. The column's event sees the current text and may turn the mark on or off.
bool TDBGridInplaceEdit::DrawRequiredMark() {
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  if (g == nullptr || c == nullptr) return false;
  TField* f = c->Field();
  bool draw = c->HighlightRequired() && g->DataLink()->Active() && g->DataLink()->DataSet()->State() == dsInsert &&
              f != nullptr && f->Required() && f->IsNull();
  if (c->OnCheckDrawRequiredState()) c->OnCheckDrawRequiredState()(this, Text(), draw);
  return draw;
}

void TDBGridInplaceEdit::PaintRequiredMark(TCanvas* ACanvas) {
  if (!DrawRequiredMark()) return;
  TRect r;
  GetEditRect(r);
  ACanvas->Pen()->SetColor(clRed);
  ACanvas->Pen()->SetStyle(psDot);
  // A dotted red line on the last client row, kept inside the text area's horizontal bounds.
  const int y = ClientHeight() - 1;
  ACanvas->MoveTo(r.Left + 2, y);
  ACanvas->LineTo(r.Right - 3, y);
}

void TDBGridInplaceEdit::PaintWindow(HDC DC) {
  // The canvas holds the DC only during this custom painting. It is released on both the normal
  // path and the exception path, so it never keeps a DC that belongs to a finished paint.
  canvas_->SetHandle(DC);
  try {
    PaintRequiredMark(canvas_.get());
    TColumnEh* c = GetColumn();
    if (c != nullptr && c->ImageList() != nullptr && c->ShowImageAndText() && image_index_ >= 0)
      DrawImageCentered(DC, TRect{2, 0, c->ImageList()->Width() + 2, Height()}, c->ImageList(), image_index_, false);
  } catch (...) {
    canvas_->SetHandle(nullptr);
    throw;
  }
  canvas_->SetHandle(nullptr);
  // The base paint runs after the mark and the image, and it is skipped when they throw.
  TInplaceEdit::PaintWindow(DC);
}

// ---------------------------------------------------------------------------
// Edit buttons

TEditButtonControlEh* TDBGridInplaceEdit::CreateEditButtonControl() {
  // The bounds set here are only a starting size. UpdateButtonControls gives every button its real
  // place.
  auto* b = new TEditButtonControlEh(this);
  b->SetControlStyle(b->ControlStyle() + TControlStyle{csReplicatable});
  b->SetBounds(0, 0, 10, 17);
  b->SetVisible(true);
  b->SetTransparent(false);
  b->SetParent(this);
  return b;
}

// Slot 0 is the main button, whose style comes from the edit kind; slots 1 to n mirror the
// column's EditButtons in order. Surplus pairs are hidden and dropped from the vector; missing
// pairs are created and wired to the four handlers. Buttons are then placed from the last slot
// inward, so the main button ends next to the text. In flat mode each shown button gets a 1-pixel
// divider on its text side.
void TDBGridInplaceEdit::UpdateButtonControls() {
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  const bool flat = g != nullptr && g->Flat();
  const size_t count = static_cast<size_t>(c != nullptr ? c->EditButtons()->Count() + 1 : 1);
  while (button_controls_.size() > count) {
    button_controls_.back().Button->SetVisible(false);
    button_controls_.back().Divider->SetVisible(false);
    button_controls_.pop_back();
  }
  while (button_controls_.size() < count) {
    ButtonPair p;
    p.Divider = new TShape(this);
    p.Divider->SetVisible(false);
    p.Divider->SetParent(this);
    p.Button = CreateEditButtonControl();
    p.Button->SetOnDown({this, &TDBGridInplaceEdit::EditButtonDown});
    p.Button->SetOnClick({this, &TDBGridInplaceEdit::EditButtonClick});
    p.Button->SetOnMouseMove({this, &TDBGridInplaceEdit::EditButtonMouseMove});
    p.Button->SetOnMouseUp({this, &TDBGridInplaceEdit::EditButtonMouseUp});
    button_controls_.push_back(p);
  }
  // A visible extra button with Width 0 or less takes this default width.
  const int default_width = flat ? DefaultEditButtonWidth() : GetSystemMetrics(SM_CXVSCROLL);
  std::vector<int> widths(count, 0);
  std::vector<bool> shown(count, false);
  for (size_t i = 0; i < count; ++i) {
    TEditButtonControlEh* b = button_controls_[i].Button;
    if (i == 0) {
      // The main button shows for every kind except plain. The calendar, pick list, lookup and
      // calculator kinds all use the drop-down style.
      shown[i] = edit_kind_ != ekPlain;
      b->SetStyle(edit_kind_ == ekEllipsis ? ebsEllipsisEh : edit_kind_ == ekUpDown ? ebsUpDownEh : ebsDropDownEh);
      widths[i] = shown[i] ? default_width : 0;
    } else {
      TEditButtonEh* item = c->EditButtons()->Items(static_cast<int>(i) - 1);
      shown[i] = item->Visible();
      b->SetStyle(item->Style());
      b->SetHint(item->Hint());
      widths[i] = shown[i] ? (item->Width() > 0 ? item->Width() : default_width) : 0;
    }
    b->SetFlat(flat);
  }
  // All shown buttons share the smallest height any of them asks for. A button keeps the full
  // client height unless that height is more than one and a half times its width.
  int height = ClientHeight();
  for (size_t i = 0; i < count; ++i) {
    if (!shown[i]) continue;
    const int h = ClientHeight() > std::lround(widths[i] * 3.0 / 2) ? ScaleWidthByHalf(widths[i], true) : ClientHeight();
    height = std::min(height, h);
  }
  const bool rtl = BiDiMode() == bdRightToLeft;
  int cursor = rtl ? 0 : ClientWidth();
  for (size_t k = count; k-- > 0;) {
    ButtonPair& p = button_controls_[k];
    p.Button->SetVisible(shown[k]);
    const int divider = flat && shown[k] ? 1 : 0;
    p.Divider->SetVisible(divider > 0);
    if (rtl) {
      p.Button->SetBounds(cursor, 0, widths[k], height);
      cursor += widths[k];
      p.Divider->SetBounds(cursor, 0, divider, ClientHeight());
      cursor += divider;
    } else {
      cursor -= widths[k];
      p.Button->SetBounds(cursor, 0, widths[k], height);
      cursor -= divider;
      p.Divider->SetBounds(cursor, 0, divider, ClientHeight());
    }
    p.Button->SetEnabled(true);
    p.Button->SetActive(true);
    p.Divider->Pen()->SetColor(clBtnFace);
  }
  // The strip width is what the layout used up. For example, with a client width of 100, a
  // non-flat main button of 17 and one extra button of 20, the cursor goes 100 to 80 to 63, giving
  // 37.
  button_width_ = rtl ? cursor : ClientWidth() - cursor;
}

// Handles a press on any edit button. It first takes focus. A press on the main button goes to the
// column's event and, if that leaves it unhandled, to ButtonDown, where the bottom half means
// down. A press on an extra button goes to its event and then, if still unhandled, to its
// drop-down menu.
void TDBGridInplaceEdit::EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
  Handled = false;
  // A press held since before the editor hid reaches its button still: a
  // hidden editor drops nothing down and steps nothing.
  if (!Visible()) return;
  if (CanFocus() && !Focused()) SetFocus();
  TMsg pending;
  // A press that finds an ignore message posted for this same button consumes that message and
  // does nothing else. A message for another button is left in the queue.
  if (HandleAllocated() && PeekMessage(pending, Handle(), CM_IGNOREEDITDOWNEH, CM_IGNOREEDITDOWNEH, PM_NOREMOVE) &&
      pending.lParam == reinterpret_cast<LPARAM>(Sender)) {
    PeekMessage(pending, Handle(), CM_IGNOREEDITDOWNEH, CM_IGNOREEDITDOWNEH, PM_REMOVE);
    return;
  }
  TColumnEh* c = GetColumn();
  if (!button_controls_.empty() && Sender == button_controls_[0].Button) {
    if (c != nullptr && c->OnEditButtonDown()) c->OnEditButtonDown()(Sender, TopButton, AutoRepeat, Handled);
    if (!Handled) ButtonDown(!TopButton);
    return;
  }
  for (size_t i = 1; i < button_controls_.size() && c != nullptr; ++i) {
    if (button_controls_[i].Button != Sender) continue;
    TEditButtonEh* item = c->EditButtons()->Items(static_cast<int>(i) - 1);
    if (item->OnDown()) item->OnDown()(Sender, TopButton, AutoRepeat, Handled);
    if (!Handled && item->DropdownMenu() != nullptr) {
      TEditButtonControlEh* b = button_controls_[i].Button;
      TPopupMenu* menu = item->DropdownMenu();
      const bool right = menu->Alignment() == paRight;
      // The menu opens under the button, at its right edge when the menu is right-aligned and at
      // its left edge otherwise.
      const TPoint p = b->ClientToScreen(TPoint{right ? b->Width() : 0, b->Height()});
      menu->Popup(p.X, p.Y);
      // After the menu has run, the next press on this button is skipped once. The button is sent
      // a release so that it does not stay drawn as pressed.
      PostMessage(Handle(), CM_IGNOREEDITDOWNEH, 0, reinterpret_cast<LPARAM>(Sender));
      b->Perform(WM_LBUTTONUP, 0, 0);
    }
    return;
  }
}

// Handles a click on any edit button. For the main button, ellipsis and calculator kinds fire the
// grid's click, then the column's event runs. For an extra button, only its own event runs.
void TDBGridInplaceEdit::EditButtonClick(TObject* Sender) {
  bool handled = false;
  TColumnEh* c = GetColumn();
  TCustomDBGridEh* g = Grid();
  const bool main = !button_controls_.empty() && Sender == button_controls_[0].Button;
  if (main) {
    if ((edit_kind_ == ekEllipsis || edit_kind_ == ekCalculator) && g != nullptr) g->EditButtonClick();
    if (c != nullptr && c->OnEditButtonClick()) c->OnEditButtonClick()(Sender, handled);
  } else {
    for (size_t i = 1; i < button_controls_.size() && c != nullptr; ++i)
      if (button_controls_[i].Button == Sender) {
        TEditButtonEh* item = c->EditButtons()->Items(static_cast<int>(i) - 1);
        if (item->OnClick()) item->OnClick()(Sender, handled);
      }
  }
  // A click on the main button while a list is dropped closes the list without taking a value,
  // unless this same press opened it. The flag is reset on every click.
  if (!handled && main && list_dropped_ && !opened_by_press_) CloseUp(false);
  opened_by_press_ = false;
}

// While the main button still holds the mouse after opening a list, dragging into the list ends
// the button's capture and replays the press inside the list at the mapped point. This lets one
// press, drag and release pick an item.
void TDBGridInplaceEdit::EditButtonMouseMove(TObject* Sender, TShiftState, int X, int Y) {
  if (button_controls_.empty() || Sender != button_controls_[0].Button || !list_visible_ || active_list_ == nullptr)
    return;
  TEditButtonControlEh* b = button_controls_[0].Button;
  if (!b->MouseCapture()) return;
  const TPoint p = active_list_->ScreenToClient(b->ClientToScreen(TPoint{X, Y}));
  if (active_list_->ClientRect().Contains(p)) {
    b->Perform(WM_CANCELMODE, 0, 0);
    active_list_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
  }
}

void TDBGridInplaceEdit::EditButtonMouseUp(TObject* Sender, TMouseButton, TShiftState, int X, int Y) {
  auto* b = dynamic_cast<TControl*>(Sender);
  // A release outside the button ends the "opened by this press" state, so a later click may close
  // the list.
  if (b != nullptr && !b->ClientRect().Contains(TPoint{X, Y})) opened_by_press_ = false;
}

// In the up-down kind a press steps the value. In the other kinds it opens a list that is not
// already dropped and records that this press opened it.
void TDBGridInplaceEdit::ButtonDown(bool Down) {
  if (edit_kind_ == ekUpDown) {
    StepValue(Down);
    return;
  }
  if (!list_dropped_) {
    DropDown();
    opened_by_press_ = true;
  }
}

// ---------------------------------------------------------------------------
// Value stepping

void TDBGridInplaceEdit::StepValue(bool Down) {
  // Stepping is refused without a grid or column, when the lookup refuses, or when the value may
  // not change.
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  if (g == nullptr || c == nullptr || LookupStepRefusedEh(c) || !ValueChangeAllowed(c)) return;
  // The step starts from what the cell shows: a typed text, or a key chosen
  // and not yet written, goes into the field first (a refusal raises, and
  // nothing steps).
  if (g->CellTextPending()) g->DataLink()->UpdateRecord();
  // Down negates the column's increment. For pick-list, key-list, lookup, image and checkbox
  // columns the sign is flipped again. For example, an increment of 1 with the top button gives -1
  // in a pick-list column and +1 in a plain numeric one.
  double step = c->Increment();
  if (Down) step = -step;
  if (c->PickList()->Count() > 0 || c->KeyList()->Count() > 0 || IsLookupColumn(c) || c->ImageList() != nullptr ||
      c->Checkboxes())
    step = -step;
  c->SetNextFieldValue(step);
  // The field is already set, so the shown text is reloaded from the grid rather than computed
  // here. It is left fully selected.
  SetText(g->GetEditText(g->Col(), g->Row()));
  SelectAll();
}

void TDBGridInplaceEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TInplaceEdit::MouseDown(Button, Shift, X, Y);
  TColumnEh* c = GetColumn();
  // A left double-click steps the value when the column asks for it. With Shift held it steps
  // down.
  if (Button == mbLeft && Shift.Contains(ssDouble) && c != nullptr && c->DblClickNextVal())
    StepValue(Shift.Contains(ssShift));
}

bool TDBGridInplaceEdit::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  // While a list is shown, the wheel is reported as handled here, so the base editor does not act
  // on it.
  return list_visible_ ? true : TInplaceEdit::DoMouseWheelDown(Shift, MousePos);
}

bool TDBGridInplaceEdit::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  return list_visible_ ? true : TInplaceEdit::DoMouseWheelUp(Shift, MousePos);
}

// ---------------------------------------------------------------------------
// Type-ahead and paste

String TDBGridInplaceEdit::TextWithTyped(const String& S) const {
  // Everything up to the caret plus the typed text. The selection and anything after it are
  // dropped. For example, "Lon|don" with "g" typed gives "Long".
  return Text().substr(0, static_cast<size_t>(std::max(0, SelStart()))) + S;
}

void TDBGridInplaceEdit::SetTextSelecting(const String& Text, size_t TypedChars) {
  SetText(Text);
  // Selects from just after the typed characters to the end, so the completed part is highlighted
  // and the next key replaces it. For example, "London" after 3 typed characters selects "don".
  const int start = ByteOffsetOfChar(Text, TypedChars);
  SetSelStart(start);
  SetSelLength(static_cast<int>(Text.size()) - start);
}

namespace {

// Whether the grid's allowed operations let the current record change.
bool RecordChangeAllowed(TCustomDBGridEh* G) {
  // While inserting, either insert or append must be allowed; any other state needs update.
  TDataSet* ds = G->DataLink()->DataSet();
  if (ds != nullptr && ds->State() == dsInsert)
    return G->AllowedOperations().Contains(alopInsertEh) || G->AllowedOperations().Contains(alopAppendEh);
  return G->AllowedOperations().Contains(alopUpdateEh);
}

}  // namespace

// Expects a grid and a column with a field. It looks up the result field by partial,
// case-insensitive match. On a hit it puts the record into edit, shows the found text with the
// untyped part selected, sets the key and syncs a shown data list. Without a hit, the column's
// not-in-list event lets the free text stand with a null key. In every case it returns true, so
// the typed text is consumed.
bool TDBGridInplaceEdit::ApplyLookupText(const String& NewText) {
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  TField* f = c->Field();
  TDataSet* lds = c->GetLookupDataSet();
  String found_text;
  Variant key;
  const bool found = LookupQuietlyEh(lds, f->LookupResultField(), Variant(NewText),
                                     TLocateOptions{loCaseInsensitive, loPartialKey}, f->LookupKeyFields(), &key,
                                     &found_text);
  if (found) {
    g->DataLink()->Edit();
    // When the record cannot enter edit, nothing changes, but the key is still consumed.
    if (!g->DataLink()->Editing()) return true;
    g->DataLink()->Modified();
    SetTextSelecting(found_text, Utf8Length(NewText));
    g->SetLookupKeyValue(key);
    g->edit_text_ = found_text;
    if (list_visible_ && active_list_ == data_list_) DataListTakeKey(key);
  } else if (c->OnNotInList()) {
    g->DataLink()->Edit();
    if (!g->DataLink()->Editing()) return true;
    g->DataLink()->Modified();
    SetText(NewText);
    SetSelStart(static_cast<int>(NewText.size()));
    // A free text: its key is looked for when it is written.
    g->SetLookupKeyValue(Null(), false);
    g->edit_text_ = NewText;
  }
  return true;
}

// Expects a grid and a column. It finds the first pick-list item that starts with the text,
// ignoring case. A match fills the text, selects the completed part and, in a key-list column,
// sets the key at the same index. It returns true on a match. Otherwise it returns whether this is
// a key-list column, so non-matching text is swallowed there but typed normally into a plain pick
// list.
bool TDBGridInplaceEdit::ApplyListText(const String& NewText) {
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  const bool key_list = IsKeyListColumn(c);
  const int i = FindListItem(c->PickList(), NewText, TLocateOptions{loCaseInsensitive, loPartialKey});
  if (i >= 0) {
    g->DataLink()->Edit();
    if (g->DataLink()->Editing()) g->DataLink()->Modified();
    const String item = c->PickList()->Strings(i);
    SetTextSelecting(item, Utf8Length(NewText));
    g->edit_text_ = item;
    if (key_list && i < c->KeyList()->Count()) g->SetLookupKeyValue(Variant(c->KeyList()->Strings(i)));
    if (pick_list_box_ != nullptr) pick_list_box_->SetItemIndex(i);
    return true;
  }
  if (key_list && c->OnNotInList()) {
    g->DataLink()->Edit();
    if (g->DataLink()->Editing()) g->DataLink()->Modified();
    SetText(NewText);
    SetSelStart(static_cast<int>(NewText.size()));
    g->SetLookupKeyValue(Null(), false);
    g->edit_text_ = NewText;
    if (pick_list_box_ != nullptr) pick_list_box_->SetItemIndex(-1);
  }
  return key_list;
}

bool TDBGridInplaceEdit::CompleteTypedText(String& S) {
  // Single control characters other than backspace pass through untouched.
  if (S.size() == 1 && static_cast<unsigned char>(S[0]) < 32 && S[0] != 8) return false;
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  if (g == nullptr || c == nullptr) return false;
  const bool backspace = S == "\b";
  // In an editable lookup-list cell, every typed character is consumed. Backspace changes nothing
  // here; KeyDown handles it.
  if (edit_kind_ == ekLookupList && IsLookupColumn(c) && c->GetLookupDataSet() != nullptr && g->CanEditModify() &&
      RecordChangeAllowed(g)) {
    if (!backspace) ApplyLookupText(TextWithTyped(S));
    S.clear();
    return true;
  }
  if ((IsKeyListColumn(c) || edit_kind_ == ekPickList) && !IsLookupColumn(c) && g->CanEditModify()) {
    // A backspace is swallowed in a key-list column and typed normally into a plain pick list.
    if (backspace) {
      if (!IsKeyListColumn(c)) return false;
      S.clear();
      return true;
    }
    if (ApplyListText(TextWithTyped(S))) {
      S.clear();
      return true;
    }
  }
  return false;
}

// Works out the text that pasting would give by replacing the selection with the clipboard text.
// It then runs that text through the lookup or list matching instead of inserting it. For example,
// "abc" with "b" selected and "XY" on the clipboard gives "aXYc".
void TDBGridInplaceEdit::PasteText() {
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  if (!Clipboard()->HasFormat(CF_TEXT)) return;
  const String clip = Clipboard()->AsText();
  const String text = Text();
  const size_t start = static_cast<size_t>(std::max(0, SelStart()));
  const size_t end = std::min(text.size(), start + static_cast<size_t>(std::max(0, SelLength())));
  const String new_text = text.substr(0, start) + clip + text.substr(end);
  if (!g->CanEditModify()) return;
  if (IsLookupColumn(c)) {
    if (c->GetLookupDataSet() != nullptr) ApplyLookupText(new_text);
  } else {
    ApplyListText(new_text);
  }
}

// Expects a grid and a column. It copies the shown text to the grid, and in a lookup column it
// resolves the key by an exact lookup of that text. Without a match the key is set to null,
// passing whether the text is empty.
void TDBGridInplaceEdit::SyncEditValue() {
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  g->edit_text_ = Text();
  if (!IsLookupColumn(c)) return;
  TField* f = c->Field();
  Variant key;
  if (LookupQuietlyEh(c->GetLookupDataSet(), f->LookupResultField(), Variant(Text()), TLocateOptions{},
                      f->LookupKeyFields(), &key, nullptr))
    g->SetLookupKeyValue(key);
  else
    g->SetLookupKeyValue(Null(), Text().empty());
}

// ---------------------------------------------------------------------------
// Keys

void TDBGridInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  // Handles the editor's special keys in a fixed order, each branch consuming the key. The
  // remaining keys go to the base editor.
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  if (g == nullptr) return TInplaceEdit::KeyDown(Key, Shift);
  const bool ctrl_only = Shift == TShiftState{ssCtrl};
  // 1. Ctrl+Enter: the grid's edit button click.
  if (Key == VK_RETURN && ctrl_only && (edit_kind_ == ekEllipsis || edit_kind_ == ekCalculator)) {
    // Removes the character that Enter would post, so the same Enter is not handled again after
    // the click.
    if (HandleAllocated()) KillMessage(Handle(), WM_CHAR);
    g->EditButtonClick();
    Key = 0;
    return;
  }
  const bool listed = c != nullptr && (IsLookupColumn(c) || IsKeyListColumn(c));
  // 2. Delete in a lookup or key-list column.
  if (Key == VK_DELETE && Shift.Empty() && listed && c->CanModify(false)) {
    // With the whole text selected, Delete clears the value. In a lookup list it sets a null key,
    // but only if the key fields can be modified; in a key-list column it only empties the text.
    // The key is consumed either way.
    const bool whole = SelStart() == 0 && SelLength() == static_cast<int>(Text().size());
    if (whole) {
      if (ValueChangeAllowed(c)) {
        if (edit_kind_ == ekLookupList) {
          std::vector<TField*> keys;
          c->Field()->DataSet()->GetFieldList(keys, c->Field()->KeyFields());
          if (FieldsCanModify(keys)) {
            g->DataLink()->Edit();
            g->DataLink()->Modified();
            g->SetLookupKeyValue(Null());
            SetText(String());
            g->edit_text_.clear();
            if (list_visible_ && active_list_ == data_list_) DataListTakeKey(Null());
          }
        } else if (IsKeyListColumn(c)) {
          SetText(String());
          g->edit_text_.clear();
        }
      }
      Key = 0;
      return;
    }
    // A partial Delete is allowed only when the column accepts values not in the list. It deletes
    // as usual and then resolves the key again from the text that remains.
    if (c->OnNotInList()) {
      TInplaceEdit::KeyDown(Key, Shift);
      if (ValueChangeAllowed(c)) SyncEditValue();
    }
    Key = 0;
    return;
  }
  // 3. Backspace in a lookup or key-list column.
  if (Key == VK_BACK && listed) {
    if (!c->OnNotInList()) {
      // The caret moves back one character instead of deleting.
      const int start = std::max(0, SelStart());
      const String before = Text().substr(0, static_cast<size_t>(start));
      SetSelStart(SelLength() != 0 ? start : static_cast<int>(Utf8DeleteLastChar(before).size()));
      Key = 0;
      return;
    }
    // With free text allowed, Backspace removes the selection and the character before it, then
    // resolves the key again. For example, "Paris" with the caret at the end becomes "Pari".
    if (ValueChangeAllowed(c)) {
      String text = Text();
      size_t start = static_cast<size_t>(std::max(0, SelStart()));
      const size_t end = std::min(text.size(), start + static_cast<size_t>(std::max(0, SelLength())));
      const String before = Utf8DeleteLastChar(text.substr(0, start));
      text = before + text.substr(end);
      SetText(text);
      SetSelStart(static_cast<int>(before.size()));
      SyncEditValue();
    }
    Key = 0;
    return;
  }
  // 4. Up and Down in a multi-line text.
  if (word_wrap_ && (Key == VK_UP || Key == VK_DOWN) && !Shift.Contains(ssAlt)) {
    // Without AlwaysShowEditor, Up and Down move inside the text through the mask edit, bypassing
    // the in-place editor's grid navigation.
    if (!g->Options().Contains(dgAlwaysShowEditor)) {
      TCustomMaskEdit::KeyDown(Key, Shift);
      return;
    }
    const int line = static_cast<int>(Perform(EM_LINEFROMCHAR, static_cast<WPARAM>(SelStart()), 0));
    const int lines = static_cast<int>(Perform(EM_GETLINECOUNT, 0, 0));
    const bool whole = SelStart() == 0 && SelLength() == static_cast<int>(Text().size());
    // From the first line going up, from the last line going down, or with the whole text
    // selected, the keys move between rows of the grid. Otherwise they move between lines.
    if (whole || (Key == VK_UP && line == 0) || (Key == VK_DOWN && line >= lines - 1)) {
      TInplaceEdit::KeyDown(Key, Shift);
    } else {
      TCustomMaskEdit::KeyDown(Key, Shift);
    }
    return;
  }
  // 5. Enter as Tab and the copy-from-above shortcut go to the grid.
  const TShortCut sc = ShortCut(Key, Shift);
  if ((Key == VK_RETURN && Shift.Empty() && g->OptionsEh().Contains(dghEnterAsTab)) ||
      (sc != 0 && sc == DBGridEhShortCuts().CtrlQuote)) {
    g->KeyDown(Key, Shift);
    Key = 0;
    return;
  }
  // 6. Ctrl+F: the find dialog with the selected text, or the grid's
  // incremental search on to its next match.
  const TDBGridEhShortCuts& cuts = DBGridEhShortCuts();
  if (sc != 0 && sc == cuts.Find && g->OptionsEh().Contains(dghIncSearch) && g->IncSearching()) {
    // When the dialog and the search share the same shortcut, the incremental search stops and the
    // find dialog opens with the selected text.
    if (g->OptionsEh().Contains(dghDialogFind) && cuts.FindDialog == cuts.Find) {
      g->StopInplaceSearch();
      g->ExecuteFindDialog(SelText());
    } else {
      g->DoInplaceSearch(String(), DBGridEhInplaceSearchTimeOut, 1);
    }
    Key = 0;
    return;
  }
  if (sc != 0 && sc == cuts.FindDialog && g->OptionsEh().Contains(dghDialogFind)) {
    g->ExecuteFindDialog(SelText());
    Key = 0;
    return;
  }
  // 7. The special row's shortcut.
  if (c != nullptr && edit_kind_ == ekLookupList && sc == c->DropDownSpecRow()->ShortCut() && c->CanModify(false)) {
    if (ValueChangeAllowed(c)) {
      const String text = c->DropDownSpecRow()->GetCellText(0);
      SetText(text);
      g->edit_text_ = text;
      g->SetLookupKeyValue(c->DropDownSpecRow()->Value());
      g->DataLink()->Modified();
      if (list_visible_ && active_list_ == data_list_) DataListTakeKey(c->DropDownSpecRow()->Value());
      SelectAll();
    }
    Key = 0;
    return;
  }
  // 8. The shortcut of an edit button.
  for (int i = 0; c != nullptr && sc != 0 && i < c->EditButtons()->Count(); ++i) {
    // Button i of the column sits in slot i+1. A shortcut whose slot does not exist yet is
    // skipped.
    if (c->EditButtons()->Items(i)->ShortCut() != sc || static_cast<size_t>(i + 1) >= button_controls_.size()) continue;
    TEditButtonControlEh* b = button_controls_[static_cast<size_t>(i) + 1].Button;
    bool repeat = false, handled = false;
    // A shortcut acts as a full press: down, then click, on the top half.
    EditButtonDown(b, true, repeat, handled);
    EditButtonClick(b);
    Key = 0;
    return;
  }
  TInplaceEdit::KeyDown(Key, Shift);
}

void TDBGridInplaceEdit::KeyUp(Word& Key, TShiftState Shift) {
  TInplaceEdit::KeyUp(Key, Shift);
  // Passes the release of Ctrl on to a shown lookup list.
  if (Key == VK_CONTROL && edit_kind_ == ekLookupList && list_visible_ && data_list_ != nullptr)
    data_list_->Perform(WM_KEYUP, Key, 0);
}

void TDBGridInplaceEdit::KeyPress(WideChar& Key) {
  const WideChar high = pending_surrogate_;
  String s;
  // Control characters go through as one byte. Any other character is appended as UTF-8, and a
  // high surrogate is held in pending_surrogate_ until its low half arrives.
  if (Key < 32) s = String(1, static_cast<char>(Key));
  else Utf8AppendWideChar(s, Key, pending_surrogate_);
  // The high half of a surrogate pair waits, here as in the edit window:
  // the whole character is completed, taken or typed with its low half.
  if (s.empty() && pending_surrogate_ != 0) return;
  // Type-ahead that consumed the text ends the key here.
  if (!s.empty() && CompleteTypedText(s)) {
    Key = 0;
    return;
  }
  // A line break is typed into a multi-line text like any character: the
  // record goes into edit first.
  if (Key == 10 && (!word_wrap_ || (Grid() != nullptr && !Grid()->CanEditModify()))) {
    Key = 0;
    return;
  }
  // The grid hears a whole pair, its halves in order (as a window hears
  // them): what it passes on (a lookup list to its find box) stays whole.
  // (The checks of what the cell takes come once, with the second half.)
  if (high != 0 && IsLowSurrogate(Key) && Grid() != nullptr) {
    WideChar first = high;
    Grid()->KeyPress(first);
  }
  TInplaceEdit::KeyPress(Key);
}

// ---------------------------------------------------------------------------
// Messages

void TDBGridInplaceEdit::WndProc(TMessage& Message) {
  // Decides which messages the editor handles itself: wheel, paste, focus, cancel-mode and key
  // messages. Everything else goes straight to the base editor.
  const Cardinal msg = Message.Msg;
  if (msg == CM_MOUSEWHEEL && list_visible_ && Grid() != nullptr) {
    // The wheel over the focused editor with a list open goes to the grid,
    // which hands it to the list; the records do not move.
    Grid()->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
    Message.Result = 1;
    return;
  }
  if (msg == WM_PASTE) {
    TCustomDBGridEh* g = Grid();
    TColumnEh* c = GetColumn();
    // A paste is dropped entirely when the record cannot change or the column cannot be modified.
    if (g == nullptr || c == nullptr || !RecordChangeAllowed(g) || !c->CanModify(false)) return;
    if (!IsLookupColumn(c) && !IsKeyListColumn(c)) return TInplaceEdit::WndProc(Message);
    PasteText();
    return;
  }
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
    TCustomDBGridEh::TFollowFocusEh follow{Grid()};
    if (msg == WM_KILLFOCUS) {
      auto* to = FindControl(reinterpret_cast<HWND>(Message.WParam));
      // Losing focus to anything outside the open list closes it without taking a value. The same
      // applies to an MRU list left for another control.
      if (list_visible_ && active_list_ != nullptr && to != active_list_ &&
          (to == nullptr || !active_list_->ContainsControl(to)))
        CloseUp(false);
      if (ColumnMRUList() != nullptr && ColumnMRUList()->DroppedDown() && to != mru_list_box_) CloseMRUList(false);
    }
    TInplaceEdit::WndProc(Message);
    return;
  }
  if (msg == CM_CANCELMODE) {
    // A press elsewhere closes the open lists without taking them.
    auto* sender = reinterpret_cast<TControl*>(Message.LParam);
    // Counts as ours a sender that is this editor, lies inside it, or is the given popup or lies
    // inside that popup.
    auto own = [&](TWinControl* Popup) {
      return sender == this || (sender != nullptr && ContainsControl(sender)) ||
             (Popup != nullptr && (sender == Popup || Popup->ContainsControl(sender)));
    };
    if (list_visible_ && !own(active_list_)) CloseUp(false);
    if (ColumnMRUList() != nullptr && ColumnMRUList()->DroppedDown() && !own(mru_list_box_)) CloseMRUList(false);
    return TInplaceEdit::WndProc(Message);
  }
  // Only key-down, system key-down and character messages go on to the key steps below.
  if (msg != WM_KEYDOWN && msg != WM_SYSKEYDOWN && msg != WM_CHAR) return TInplaceEdit::WndProc(Message);
  TColumnEh* c = GetColumn();
  Word key = static_cast<Word>(Message.WParam);
  const TShiftState shift = KeyDataToShiftState(Message.LParam);
  const bool calculator_applies =
      edit_kind_ == ekCalculator && c != nullptr && c->Field() != nullptr && IsNumericKind(c->Field()->DataType());
  // 1. The drop-down keys.
  if ((edit_kind_ == ekPickList || edit_kind_ == ekLookupList || edit_kind_ == ekCalendar || calculator_applies) &&
      msg != WM_CHAR) {
    if (DoDropDownKeys(key, shift)) return;
  }
  // 2. A printable character with AutoDropDown opens the list.
  if (msg == WM_CHAR && key >= 32 && !list_visible_ && c != nullptr && c->AutoDropDown()) DropDown();
  // 3. An open list takes its keys.
  if (list_visible_ && active_list_ != nullptr) {
    // A dropped calculator takes the printable characters and Enter and Escape, both as key-down
    // and as character messages. These never reach the editor's text.
    if (calculator_ != nullptr && active_list_ == static_cast<TWinControl*>(calculator_)) {
      if ((msg == WM_CHAR && ((key >= 32 && key <= 126) || key == VK_RETURN || key == VK_ESCAPE)) ||
          (msg == WM_KEYDOWN && (key == VK_RETURN || key == VK_ESCAPE))) {
        if (msg == WM_CHAR || key == VK_RETURN || key == VK_ESCAPE) calculator_->Perform(msg, Message.WParam, Message.LParam);
        return;
      }
    } else if (msg == WM_KEYDOWN) {
      const bool no_shift = !shift.Contains(ssShift);
      const bool ctrl = shift.Contains(ssCtrl);
      // Page keys and the arrow keys without Shift, Ctrl+Home and Ctrl+End, and in a calendar Left
      // and Right move inside the open list.
      const bool to_list = ((key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) && no_shift) ||
                           ((key == VK_HOME || key == VK_END) && ctrl) ||
                           (edit_kind_ == ekCalendar && (key == VK_LEFT || key == VK_RIGHT));
      if (to_list) {
        active_list_->Perform(WM_KEYDOWN, Message.WParam, Message.LParam);
        if (edit_kind_ == ekLookupList && active_list_ == data_list_) {
          // The editor text follows the item the list moved to and is left selected. A pick list
          // updates the text only when the item differs from it.
          SetListText(DataListText());
          SelectAll();
        } else if (edit_kind_ == ekPickList && pick_list_box_ != nullptr) {
          const int i = pick_list_box_->ItemIndex();
          if (i >= 0 && i < pick_list_box_->Items()->Count() && pick_list_box_->Items()->Strings(i) != Text()) {
            SetListText(pick_list_box_->Items()->Strings(i));
            SelectAll();
          }
        }
        return;
      }
    }
  }
  // 4. The MRU drop-down.
  if (ColumnMRUList() != nullptr && ColumnMRUList()->DroppedDown() && mru_list_box_ != nullptr) {
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
      const bool nav = ((key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) && !shift.Contains(ssAlt)) ||
                       ((key == VK_HOME || key == VK_END) && shift.Contains(ssCtrl));
      if (nav) {
        mru_list_box_->Perform(WM_KEYDOWN, Message.WParam, Message.LParam);
        return;
      }
    } else if (msg == WM_CHAR && (key == VK_RETURN || key == VK_ESCAPE)) {
      // Enter takes the MRU entry and Escape closes the list without it.
      CloseMRUList(key == VK_RETURN);
      return;
    }
  }
  TInplaceEdit::WndProc(Message);
}

void TDBGridInplaceEdit::DefaultHandler(TMessage& Message) {
  const Cardinal msg = Message.Msg;
  // A mouse message outside the text area, while the editor does not hold capture, is sent to the
  // visible button under the point, in that button's coordinates. It never reaches the edit
  // control.
  if (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK && !MouseCapture()) {
    TRect r{};
    Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    const TPoint p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    if (p.X < r.Left || p.X >= r.Right) {
      // A press handed on at a button's place (the grid's press on a cell's
      // button) goes to that button.
      for (const ButtonPair& b : button_controls_)
        if (b.Button->Visible() && b.Button->BoundsRect().Contains(p)) {
          b.Button->Perform(msg, Message.WParam, MAKELPARAM(p.X - b.Button->Left(), p.Y - b.Button->Top()));
          break;
        }
      return;
    }
  }
  TInplaceEdit::DefaultHandler(Message);
  // A text change that this message caused opens the MRU list after the default handling. The flag
  // is reset first, so it happens only once per change.
  if (text_changed_) {
    text_changed_ = false;
    DropDownMRUList();
  }
}
