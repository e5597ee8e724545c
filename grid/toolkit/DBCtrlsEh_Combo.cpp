// TCustomDBComboBoxEh: the combo box and its drop-down list.
#include <algorithm>

#include "grid/toolkit/DBCtrlsEh.h"
#include "grid/toolkit/DBCtrlsEh_Internal.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Popup.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr WideChar kBackspace = 8;

// Covers both halves of a UTF-16 surrogate pair, high and low.
bool IsSurrogate(WideChar Ch) { return Ch >= 0xD800 && Ch <= 0xDFFF; }

// The byte length of the first Chars characters of S.
size_t Utf8PrefixBytes(const String& S, size_t Chars) {
  // Counts characters as code points by going through UTF-32, then measures their UTF-8 size. For
  // example, S "éa" with Chars 1 gives 2 bytes.
  return Utf32ToUtf8(Utf8ToUtf32(S).substr(0, Chars)).size();
}

TShiftState KeyShiftState() {
  TShiftState shift;
  // The 0x8000 bit of GetKeyState means the key is down now.
  if (GetKeyState(VK_SHIFT) & 0x8000) shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) & 0x8000) shift.Include(ssCtrl);
  if (GetKeyState(VK_MENU) & 0x8000) shift.Include(ssAlt);
  return shift;
}

}  // namespace

// ---------------------------------------------------------------------------
// TDropDownBoxEh

void TDropDownBoxEh::Assign(TPersistent* Source) {
  // Copies only from another drop-down box. Any other source goes to the base class.
  if (auto* src = dynamic_cast<TDropDownBoxEh*>(Source)) {
    align_ = src->align_;
    auto_drop_ = src->auto_drop_;
    rows_ = src->rows_;
    sizable_ = src->sizable_;
    width_ = src->width_;
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------
// Construction and properties

TCustomDBComboBoxEh::TCustomDBComboBoxEh(TComponent* AOwner) : TCustomDBEditEh(AOwner) {
  items_ = std::make_unique<TStringList>();
  // Either list calling OnChange recomputes the key mode and the item count.
  items_->SetOnChange({this, &TCustomDBComboBoxEh::ItemsChanged});
  key_items_ = std::make_unique<TStringList>();
  key_items_->SetOnChange({this, &TCustomDBComboBoxEh::KeyItemsChanged});
  drop_down_box_ = std::make_unique<TDropDownBoxEh>();
  // Seven rows agrees with the default registered for Rows.
  drop_down_box_->SetRows(7);
}

TCustomDBComboBoxEh::~TCustomDBComboBoxEh() {
  // The list shows Items and calls back into the combo: it goes first.
  delete popup_listbox_;
  popup_listbox_ = nullptr;
  drop_down_box_.reset();
  key_items_.reset();
  items_.reset();
}

std::unique_ptr<TEditButtonEh> TCustomDBComboBoxEh::CreateEditButton() {
  // The combo's own button is a visible edit button.
  return std::make_unique<TVisibleEditButtonEh>(this);
}

void TCustomDBComboBoxEh::SetImages(TCustomImageList* Value) {
  // Assigning images also shows the edit image, whatever Value is.
  EditImage()->SetImages(Value);
  EditImage()->SetVisible(true);
}

void TCustomDBComboBoxEh::SetOnGetItemImageIndex(TListGetImageIndexEventEh Value) {
  on_get_item_image_index_ = std::move(Value);
  // The current item's image index is computed again with the new handler.
  UpdateImageIndex();
}

void TCustomDBComboBoxEh::SetItemIndex(int Value) {
  SetByCode([&] { SetItemIndexInternal(Value); });
}

void TCustomDBComboBoxEh::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomDBEditEh::Notification(AComponent, Operation);
  // When the popup list is destroyed elsewhere, the pointer is dropped. If the list was open, only
  // the base CloseUp runs, because the list itself is gone.
  if (Operation == opRemove && AComponent == popup_listbox_) {
    popup_listbox_ = nullptr;
    if (list_visible_) {
      list_visible_ = false;
      TCustomDBEditEh::CloseUp(false);
    }
  }
}

// ---------------------------------------------------------------------------
// Items, keys and the current item

void TCustomDBComboBoxEh::ItemsChanged(TObject*) {
  // Key mode is on whenever KeyItems has entries. Only entries present in both lists count, so
  // with 5 items and 3 keys the combo offers 3 items.
  key_mode_ = key_items_->Count() > 0;
  item_count_ = key_mode_ ? std::min(items_->Count(), key_items_->Count()) : items_->Count();
  UpdateControlReadOnly();
  // In key mode the value stays and the text shows its item anew.
  if (key_mode_) InternalSetValue(key_value_);
  else SyncItemIndexFromText();
  ResetMaxLength();
}

void TCustomDBComboBoxEh::KeyItemsChanged(TObject* Sender) {
  // Switching into or out of key mode drops the key. Entering key mode also empties the text.
  // DataChanged then reloads everything from the source.
  const bool wasKeyMode = key_mode_;
  ItemsChanged(Sender);
  if (key_mode_ != wasKeyMode) {
    key_value_ = Null();
    if (key_mode_) SetItemText(String());
  }
  DataChanged();
}

void TCustomDBComboBoxEh::SyncItemIndexFromText() {
  // An index at or past item_count_ counts as no item. -1 stays -1.
  const int index = items_->IndexOf(Text());
  item_index_ = index < item_count_ ? index : -1;
  if (list_visible_ && popup_listbox_ != nullptr) popup_listbox_->SetItemIndex(item_index_);
  UpdateImageIndex();
}

void TCustomDBComboBoxEh::SetItemText(const String& Text) {
  // setting_item_ makes Change skip its resync, because this text came from an item and not from
  // typing.
  WithFlagSet(setting_item_, [&] { TCustomDBEditEh::InternalSetText(Text); });
}

void TCustomDBComboBoxEh::SetItemIndexInternal(int Index) {
  // Picking the current index again does nothing, not even marking the link modified. When Items
  // is empty, the fill event runs before the range check, so a freshly filled list can be indexed.
  // Any out-of-range index, -1 included, clears both the item and the key.
  if (Index == item_index_) return;
  FillItemsIfEmpty();
  if (Index < 0 || Index >= item_count_) {
    item_index_ = -1;
    key_value_ = Null();
  } else {
    item_index_ = Index;
    if (key_mode_) key_value_ = Variant(key_items_->Strings(Index));
  }
  data_link_->SetModified();
  UpdateImageIndex();
  if (list_visible_ && popup_listbox_ != nullptr) popup_listbox_->SetItemIndex(item_index_);
  if (item_index_ >= 0) ShowItem(item_index_);
  else SetItemText(String());
}

void TCustomDBComboBoxEh::ShowItem(int Index) {
  // Shown under setting_item_, so Change does not search the items again for this text.
  WithFlagSet(setting_item_, [&] { SetEditText(items_->Strings(Index)); });
}

void TCustomDBComboBoxEh::FillItemsIfEmpty() {
  // The fill event runs on every call while Items is still empty.
  if (items_->Count() == 0) on_fill_items_(this);
}

void TCustomDBComboBoxEh::Clear() {
  // In key mode, clearing goes through the value so the key and the text empty together.
  if (key_mode_) SetValue(Null());
  else TCustomDBEditEh::Clear();
}

// ---------------------------------------------------------------------------
// Value and text

void TCustomDBComboBoxEh::InternalSetText(const String& AText) {
  if (!key_mode_) {
    TCustomDBEditEh::InternalSetText(AText);
    SyncItemIndexFromText();
    return;
  }
  // In key mode, text that names none of the first item_count_ items is ignored entirely: the item
  // and the key stay as they were.
  const int index = items_->IndexOf(AText);
  if (index < 0 || index >= item_count_) return;
  item_index_ = index;
  UpdateImageIndex();
  if (list_visible_ && popup_listbox_ != nullptr) popup_listbox_->SetItemIndex(item_index_);
  // The key comes from KeyItems at the same index as the matched item.
  key_value_ = Variant(key_items_->Strings(index));
  SetItemText(AText);
}

void TCustomDBComboBoxEh::InternalSetValue(const Variant& AValue) {
  if (!key_mode_) {
    TCustomDBEditEh::InternalSetValue(AValue);
    return;
  }
  // The key is kept even when KeyItems does not contain it; the index is then -1 and the text is
  // empty. With KeyItems "M","F" and Items "Male","Female", the value "F" gives index 1 and the
  // text "Female".
  key_value_ = AValue;
  String text;
  item_index_ = -1;
  if (!VarIsNull(AValue)) {
    const int index = key_items_->IndexOf(ValueToText(AValue));
    if (index >= 0 && index < item_count_) {
      item_index_ = index;
      text = items_->Strings(index);
    }
  }
  SetItemText(text);
  UpdateImageIndex();
  if (list_visible_ && popup_listbox_ != nullptr) popup_listbox_->SetItemIndex(item_index_);
}

Variant TCustomDBComboBoxEh::GetVariantValue() {
  // In key mode the value is the key, not the text.
  return key_mode_ ? key_value_ : TCustomDBEditEh::GetVariantValue();
}

void TCustomDBComboBoxEh::UpdateDataLinkValue() {
  // A data-independent combo in free-text mode stores the edit text exactly as it stands.
  if (DataIndependent() && !key_mode_) data_link_->SetText(EditText());
  // No key is a null field, not an empty text.
  else if (key_mode_ && VarIsNull(key_value_)) data_link_->SetValue(Null());
  else data_link_->SetText(ValueToText(Value()));
}

void TCustomDBComboBoxEh::DataChanged() {
  TField* f = Field();
  if (f != nullptr) {
    // The field's alignment and edit mask apply only when they were not set explicitly on the
    // combo. The maximum length follows the field only in free-text mode.
    if (f->Alignment() != alignment_ && !assigned_.Contains(aveAlignment)) Invalidate();
    if (!assigned_.Contains(aveEditMask) && TCustomMaskEdit::EditMask() != f->EditMask())
      TCustomMaskEdit::SetEditMask(f->EditMask());
    if (!key_mode_) TakeMaxLengthOf(f);
    // An unfocused combo, or one whose field cannot be changed, shows the display text in
    // free-text mode. A focused, editable combo, or any key-mode combo, loads the field's text or
    // key text as its value.
    if (!(focused_ && data_link_->CanModify()) && !key_mode_) SetEditText(f->DisplayText());
    else InternalSetValue(Variant(key_mode_ ? FieldKeyText(f) : f->Text()));
  } else if (key_mode_) {
    // Without a field, a data-independent combo uses the link's own value. A bound combo without a
    // field becomes empty, and in free-text mode it also drops any mask taken from the field.
    InternalSetValue(DataIndependent() ? data_link_->Value() : Null());
  } else {
    SetEditText(DataIndependent() ? ValueToText(data_link_->Value()) : String());
    if (!assigned_.Contains(aveEditMask) && !TCustomMaskEdit::EditMask().empty()) TCustomMaskEdit::SetEditMask("");
  }
  UpdateControlReadOnly();
  SetModified(false);
}

void TCustomDBComboBoxEh::ResetMaxLength() {
  // Key mode sets the maximum length to 0, since the text is never typed.
  if (key_mode_) SetMaxLength(0);
  else TCustomDBEditEh::ResetMaxLength();
}

void TCustomDBComboBoxEh::UpdateControlReadOnly() {
  TCustomDBEditEh::UpdateControlReadOnly();
  // The key-mode text is always read-only; typing reaches the items only through the search in
  // KeyPress.
  if (key_mode_) TCustomEdit::SetReadOnly(true);
}

TAlignment TCustomDBComboBoxEh::DefaultAlignment() {
  return key_mode_ ? taLeftJustify : TCustomDBEditEh::DefaultAlignment();
}

bool TCustomDBComboBoxEh::IsValidChar(WideChar InputChar) {
  // In key mode every character is accepted here, because KeyPress uses it up as a search.
  return key_mode_ || TCustomDBEditEh::IsValidChar(InputChar);
}

String TCustomDBComboBoxEh::GetDisplayTextForPaint() {
  // A copy paint in key mode, such as a grid cell, maps the field's key to its item text and
  // applies the character case.
  if (!key_mode_ || !ControlState().Contains(csPaintCopy) || Field() == nullptr)
    return TCustomDBEditEh::GetDisplayTextForPaint();
  const int index = key_items_->IndexOf(FieldKeyText(Field()));
  String text = index >= 0 && index < items_->Count() ? items_->Strings(index) : String();
  if (CharCase() == ecUpperCase) text = AnsiUpperCase(text);
  else if (CharCase() == ecLowerCase) text = AnsiLowerCase(text);
  return text;
}

void TCustomDBComboBoxEh::UpdateImageIndex() {
  // By default an item's image index is its own index; the handler may change it.
  item_image_index_ = item_index_;
  on_get_item_image_index_(this, item_index_, item_image_index_);
  TCustomDBEditEh::UpdateImageIndex();
}

void TCustomDBComboBoxEh::UpdateData(TObject* Sender) {
  // Runs only when no item matches and a handler is set. The handler may add the text to Items,
  // and recheck then matches it again in free-text mode before the base write.
  if (on_not_in_list_ && item_index_ == -1) {
    bool recheck = false;
    on_not_in_list_(this, Text(), recheck);
    if (recheck && !key_mode_) SyncItemIndexFromText();
  }
  TCustomDBEditEh::UpdateData(Sender);
}

void TCustomDBComboBoxEh::Change() {
  TCustomDBEditEh::Change();
  // Only text changes the user makes resync the item index; text set from an item is skipped.
  if (!setting_item_ && !key_mode_) SyncItemIndexFromText();
}

// ---------------------------------------------------------------------------
// Incremental search

// Selects back from the end of the text to the end of the typed characters.
void TCustomDBComboBoxEh::SelectCompletion(size_t TypedChars) {
  // A negative length selects backwards. For example, with the text "Apple" and TypedChars 2, the
  // caret goes to byte 5 and the length -3 selects "ple".
  const String text = Text();
  SetSelStart(static_cast<int>(text.size()));
  SetSelLength(static_cast<int>(Utf8PrefixBytes(text, TypedChars)) - static_cast<int>(text.size()));
}

bool TCustomDBComboBoxEh::LocateItem(const String& Str, bool Partial) {
  const std::u32string typed = Utf8ToUtf32(Str);
  for (int i = 0; i < item_count_; ++i) {
    const String& item = items_->Strings(i);
    // A partial match compares the item's first characters, as many as were typed, without regard
    // to case. The first match in item order wins.
    const bool hit = Partial ? AnsiSameText(Utf32ToUtf8(Utf8ToUtf32(item).substr(0, typed.size())), Str)
                             : AnsiSameText(item, Str);
    if (!hit) continue;
    const bool changed = i != item_index_;
    SetItemIndexInternal(i);
    // Typed in another case: the item shows as it is written.
    if (Text() != item) ShowItem(i);
    SelectCompletion(typed.size());
    // Reports whether the selected item changed, not whether one was found.
    return changed;
  }
  // With no match, key mode keeps its current item. Free-text mode drops its item, and that counts
  // as a change.
  if (key_mode_ || item_index_ == -1) return false;
  SetItemIndexInternal(-1);
  return true;
}

bool TCustomDBComboBoxEh::SearchTyped(const String& Str) {
  if (!DataIndependent() && Field() == nullptr) return false;
  // A read-only combo takes no item by typing or pasting.
  if (read_only_ || !EditCanModify()) return false;
  const String text = Text();
  if (Str.size() == 1 && Str[0] == '\b') {
    // The backward selection from the end grows by one character.
    const size_t total = Utf8Length(text);
    const size_t selected = Utf8Length(SelText());
    // For example, with 5 characters of text and 3 selected, 4 become selected, so the typed part
    // shrinks to 1 character. This path always returns false.
    const size_t chars = selected < total ? std::min(selected + 1, total) : std::min<size_t>(1, total);
    SelectCompletion(total - chars);
    return false;
  }
  // The search string is the text before the selection start, clamped into range, plus the new
  // characters. For example, the text "Ap" with SelStart 2 and "r" typed searches "Apr".
  const String search = text.substr(0, static_cast<size_t>(std::clamp<int>(SelStart(), 0, int(text.size())))) + Str;
  FillItemsIfEmpty();
  return LocateItem(search, true);
}

void TCustomDBComboBoxEh::KeyPress(WideChar& Key) {
  // With the list open, Enter accepts and Escape cancels; either way the key is used up.
  if (list_visible_ && (Key == VK_RETURN || Key == VK_ESCAPE)) {
    CloseUp(Key == VK_RETURN);
    Key = 0;
    return;
  }
  if (!key_mode_) {
    TCustomDBEditEh::KeyPress(Key);
    // The high half of a surrogate pair types nothing yet: the search
    // follows the low half.
    search_after_char_ = Key != 0 && Key != '.' && (Key >= 32 || Key == kBackspace) && !IsHighSurrogate(Key) &&
                         (GetKeyState(VK_CONTROL) & 0x8000) == 0;
    return;
  }
  // A hosting holder sees the key first and may use it up by setting it to 0.
  if (hosted_ && holder_intf_ != nullptr) holder_intf_->InplaceEditKeyPress(this, Key);
  if (Key == 0) return;
  if (Key == kBackspace) {
    // In key mode Backspace never edits the text; it only widens the completion selection.
    if (!read_only_) SearchTyped("\b");
    Key = 0;
    return;
  }
  if (IsSurrogate(Key) || (Key >= 32 && IsTextChar(Key))) {
    if (drop_down_box_->AutoDrop() && !list_visible_) DropDown();
    String typed;
    // Utf8AppendWideChar may return nothing for this character; the search then does not run.
    Utf8AppendWideChar(typed, Key, pending_char_);
    if (!typed.empty()) SearchTyped(typed);
    Key = 0;
    return;
  }
  TCustomDBEditEh::KeyPress(Key);
}

// ---------------------------------------------------------------------------
// Stepping through the items

void TCustomDBComboBoxEh::Step(bool Up) {
  // A read-only combo steps by no gesture (keys, wheel, up-down button).
  if (read_only_ || !EditCanModify()) return;
  int index = item_index_;
  if (Up) {
    // Up from no item jumps to the last item, and Up at the first item does nothing. Down from no
    // item goes to index 0, and Down at the last item does nothing. For example, with 3 items, Up
    // from -1 selects 2.
    if (index >= 1) --index;
    else if (index == -1) index = item_count_ - 1;
    else return;
  } else {
    if (index + 1 >= item_count_) return;
    ++index;
  }
  // With no items, Up from -1 gives -1 again and returns here.
  if (index == item_index_) return;
  SetItemIndexInternal(index);
  SelectAll();
}

void TCustomDBComboBoxEh::KeyDown(Word& Key, TShiftState Shift) {
  TCustomDBEditEh::KeyDown(Key, Shift);
  if (Key == 0) return;
  // The arrow keys step only while the list is closed, the combo can be changed and Alt is up.
  // With word wrap they move the caret unless the whole text is selected.
  if ((Key == VK_UP || Key == VK_DOWN) && !list_visible_ && !read_only_ && !Shift.Contains(ssAlt)) {
    if (word_wrap_ && SelLength() != static_cast<int>(Text().size())) return;
    Step(Key == VK_UP);
    Key = 0;
  } else if (Key == VK_DELETE && key_mode_) {
    TField* f = Field();
    // Delete clears the key only for a field that is not required, or for a data-independent
    // combo. In key mode the key is used up either way.
    if (((f != nullptr && !f->Required()) || DataIndependent()) && EditCanModify() && !read_only_) {
      InternalSetValue(Null());
      data_link_->SetModified();
    }
    Key = 0;
  }
}

bool TCustomDBComboBoxEh::WheelStep(bool Up, TShiftState Shift) {
  // Any modifier key, or a read-only combo, leaves the wheel to others. Once the dataset enters
  // edit, the wheel counts as used even if Step changes nothing.
  if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt) || read_only_) return false;
  if (!data_link_->Edit()) return false;
  Step(Up);
  return true;
}

bool TCustomDBComboBoxEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  return TCustomDBEditEh::DoMouseWheelDown(Shift, MousePos) || WheelStep(false, Shift);
}

bool TCustomDBComboBoxEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  return TCustomDBEditEh::DoMouseWheelUp(Shift, MousePos) || WheelStep(true, Shift);
}

void TCustomDBComboBoxEh::ButtonDown(bool LowerHalf) {
  // Only the up-down button style steps; the upper half steps up.
  if (edit_button_->Style() != ebsUpDownEh) {
    TCustomDBEditEh::ButtonDown(LowerHalf);
    return;
  }
  if (EditCanModify()) Step(!LowerHalf);
}

// ---------------------------------------------------------------------------
// The drop-down list

TPopupListboxEh* TCustomDBComboBoxEh::CreatePopupListbox() {
  TPopupListboxEh* list = nullptr;
  // An instance of a custom list class that is not a popup list box is deleted, and EInvalidCast
  // is thrown.
  if (popup_listbox_class_ != nullptr) {
    TComponent* made = popup_listbox_class_->CreateInstance(this);
    list = dynamic_cast<TPopupListboxEh*>(made);
    if (list == nullptr) {
      delete made;
      throw EInvalidCast(popup_listbox_class_->ClassName() + " is not a popup list box");
    }
  } else {
    list = new TPopupListboxEh(this);
  }
  list->SetVisible(false);
  list->SetCtl3D(true);
  // The list is parented to the combo and given a handle while hidden. Its mouse-up and
  // image-index events lead back to the combo.
  list->SetParent(this);
  list->HandleNeeded();
  ShowWindow(list->Handle(), SW_HIDE);
  list->SetOnMouseUp({this, &TCustomDBComboBoxEh::ListMouseUp});
  list->SetOnGetImageIndex({this, &TCustomDBComboBoxEh::ListGetImageIndex});
  return list;
}

void TCustomDBComboBoxEh::ListGetImageIndex(TObject* Sender, int Index, int& ImageIndex) {
  on_get_item_image_index_(Sender, Index, ImageIndex);
}

void TCustomDBComboBoxEh::ListMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  // Releasing the left button inside the list's client area accepts the item under it.
  if (Button == mbLeft && popup_listbox_ != nullptr && popup_listbox_->ClientRect().Contains(TPoint{X, Y}))
    CloseUp(true);
}

void TCustomDBComboBoxEh::DropDown() {
  if (list_visible_) return;
  // Made first: a list class that fails leaves the combo as it was.
  if (popup_listbox_ == nullptr) popup_listbox_ = CreatePopupListbox();
  TCustomDBEditEh::DropDown();
  // The drop-down event runs before the fill check, so its handler can still fill Items.
  on_drop_down_(this);
  TPopupListboxEh* list = popup_listbox_;
  FillItemsIfEmpty();
  TCustomImageList* images = Images();
  list->SetColor(Color());
  list->TControl::SetFont(Font());
  list->SetImages(images);
  int rowHeight = list->GetTextHeight();
  // Rows take the text height, or the image height when it is larger and the edit image uses image
  // height.
  if (images != nullptr && EditImage()->UseImageHeight()) rowHeight = std::max(rowHeight, images->Height());
  list->SetItemHeight(rowHeight);
  list->SetItemsList(items_.get());
  list->SetCount(item_count_);
  list->SetItemIndex(item_index_);

  int width = drop_down_box_->Width();
  // A width of -1 fits the widest item: text plus 5, plus the image width and 4, plus the list's
  // border. For example, 80 + 5 + 16 + 4 plus the border. Zero or any other negative width uses
  // the combo's width. The list is never narrower than the combo.
  if (width == -1) {
    TCanvas measure;
    measure.Font()->Assign(Font());
    int widest = 0;
    for (int i = 0; i < item_count_; ++i) widest = std::max(widest, measure.TextWidth(items_->Strings(i)));
    width = widest + 5;
    if (images != nullptr) width += images->Width() + 4;
    width += list->Width() - list->ClientWidth();
  } else if (width <= 0) {
    width = Width();
  }
  list->SetWidth(std::max(width, Width()));
  // Never more rows than items.
  list->SetRowCount(std::min(drop_down_box_->Rows(), item_count_));

  const TPoint p = AlignDropDownWindow(this, list, drop_down_box_->Align());
  // Shown without activation, so the focus stays in the combo.
  SetWindowPos(list->Handle(), HWND_TOP, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  list->SetVisible(true);
  if (list->SizeGrip() != nullptr) list->SizeGrip()->SetVisible(drop_down_box_->Sizable());
  list_visible_ = true;
  dropped_down_ = true;
  // Cleared so that CloseUp keeps the rows and width only if the user resized the list during this
  // drop.
  list->SetSizeGripResized(false);
}

void TCustomDBComboBoxEh::CloseUp(bool Accept) {
  if (!list_visible_) return;
  TPopupListboxEh* list = popup_listbox_;
  if (MouseCapture()) SetMouseCapture(false);
  if (list->MouseCapture()) list->SetMouseCapture(false);
  // Whether the list had the focus must be read before the list is hidden.
  const bool listFocused = list->HandleAllocated() && GetFocus() == list->Handle();
  SetWindowPos(list->Handle(), nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  list->SetVisible(false);
  if (list->SizeGripResized()) {
    drop_down_box_->SetRows(list->RowCount());
    drop_down_box_->SetWidth(list->Width());
  }
  if (listFocused && CanFocus()) SetFocus();
  // list_visible_ is cleared before the close-up events, so a handler that calls CloseUp again
  // returns at once.
  list_visible_ = false;
  TCustomDBEditEh::CloseUp(Accept);
  on_before_close_up_(this, Accept);
  // The list's item is taken only on accept, on an editable combo, and only when the dataset
  // enters edit.
  if (Accept && !read_only_ && data_link_->Edit()) {
    SetItemIndexInternal(list->ItemIndex());
    if (Focused()) SelectAll();
  }
  on_close_up_(this, Accept);
}

// While the list is open the combo keeps the focus and passes the list's
// keys on; characters always reach the text.
bool TCustomDBComboBoxEh::ListMessage(TMessage& Message) {
  TPopupListboxEh* list = popup_listbox_;
  if (list == nullptr) return false;
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const auto key = static_cast<Word>(Message.WParam);
      TShiftState shift = KeyShiftState();
      if (Message.Msg == WM_SYSKEYDOWN) shift.Include(ssAlt);
      const TShortCut sc = ShortCut(key, shift);
      // Shortcuts of visible edit buttons pass through to the combo.
      if (edit_button_->Visible() && edit_button_->ShortCut() == sc) return false;
      for (int i = 0; i < edit_buttons_->Count(); ++i)
        if (edit_buttons_->Items(i)->Visible() && edit_buttons_->Items(i)->ShortCut() == sc) return false;
      // Page keys, arrow keys, and Home or End with Ctrl move the list's selection instead of the
      // caret.
      if (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN ||
          ((key == VK_HOME || key == VK_END) && shift.Contains(ssCtrl))) {
        list->Perform(Message.Msg, Message.WParam, Message.LParam);
        return true;
      }
      return false;
    }
    case CM_WANTSPECIALKEY:
      // Enter and Escape are asked for so that KeyPress can close the list.
      if (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE) {
        Message.Result = 1;
        return true;
      }
      return false;
    case CM_MOUSEWHEEL:
      list->Perform(Message);
      // The wheel counts as used only if the list reports it handled it.
      return Message.Result != 0;
    case WM_KILLFOCUS:
      // Losing the focus to anything other than the list cancels the drop-down.
      if (!list->HandleAllocated() || reinterpret_cast<HWND>(Message.WParam) != list->Handle()) CloseUp(false);
      return false;
    case CM_CANCELMODE: {
      // Cancel mode from a control outside the list closes the list without accepting.
      if (!IsOwnControl(reinterpret_cast<TControl*>(Message.LParam), list)) CloseUp(false);
      return false;
    }
    default:
      return false;
  }
}

void TCustomDBComboBoxEh::HandPressToList(TControl* From, TShiftState Shift, int X, int Y) {
  // Runs only while the left button is held. A drag from the combo or its button into the list
  // ends the source's press and starts one in the list at the same screen point. A press, drag and
  // release can then pick an item.
  if (!list_visible_ || popup_listbox_ == nullptr || !Shift.Contains(ssLeft)) return;
  const TPoint at = popup_listbox_->ScreenToClient(From->ClientToScreen(TPoint{X, Y}));
  if (!popup_listbox_->ClientRect().Contains(at)) return;
  From->Perform(WM_CANCELMODE, 0, 0);
  popup_listbox_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.X, at.Y));
}

void TCustomDBComboBoxEh::EditButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
  TCustomDBEditEh::EditButtonMouseMove(Sender, Shift, X, Y);
  // Only buttons whose Tag is 0 hand the press over to the list.
  if (auto* control = dynamic_cast<TControl*>(Sender); control != nullptr && control->Tag() == 0)
    HandPressToList(control, Shift, X, Y);
}

void TCustomDBComboBoxEh::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomDBEditEh::MouseMove(Shift, X, Y);
  HandPressToList(this, Shift, X, Y);
}

void TCustomDBComboBoxEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // In key mode, a left press outside the button and image areas focuses the combo and opens the
  // list. opened_by_press_ keeps the click that follows from closing it again.
  if (key_mode_ && Button == mbLeft && Enabled() && !dropped_down_ && !Shift.Contains(ssDouble) &&
      !InButtonOrImageArea(TPoint{X, Y})) {
    if (CanFocus()) SetFocus();
    opened_by_press_ = true;
    DropDown();
  } else {
    opened_by_press_ = false;
  }
  TCustomDBEditEh::MouseDown(Button, Shift, X, Y);
}

void TCustomDBComboBoxEh::Click() {
  TCustomDBEditEh::Click();
  // Any other click in key mode while the list is dropped closes it without accepting.
  if (key_mode_ && dropped_down_ && !opened_by_press_) CloseUp(false);
  opened_by_press_ = false;
}

// ---------------------------------------------------------------------------
// Messages

void TCustomDBComboBoxEh::WndProc(TMessage& Message) {
  // While the list is open, the list's messages are handled first.
  if (list_visible_ && ListMessage(Message)) return;
  if (Message.Msg == WM_PASTE && key_mode_) {
    // In key mode a paste searches for the clipboard text instead of inserting it. Without text,
    // the paste goes on to the base class.
    if (Clipboard()->HasFormat(CF_TEXT)) {
      SearchTyped(Clipboard()->AsText());
      return;
    }
  }
  // The key-mode text shows the arrow cursor.
  if (Message.Msg == WM_SETCURSOR && key_mode_ && reinterpret_cast<HWND>(Message.WParam) == Handle()) {
    ::SetCursor(Screen->Cursors(crArrow));
    Message.Result = 1;
    return;
  }
  if (Message.Msg != WM_CHAR || key_mode_) {
    TCustomDBEditEh::WndProc(Message);
    return;
  }
  // The flag is cleared before the base handler so that only this character's KeyPress can set it.
  search_after_char_ = false;
  TCustomDBEditEh::WndProc(Message);
  if (!search_after_char_) return;
  search_after_char_ = false;
  const String text = Text();
  // With the caret at the end and nothing selected, the text so far is searched as a prefix.
  if (Message.WParam != kBackspace && SelLength() == 0 && SelStart() == static_cast<int>(text.size())) {
    SearchTyped(String());
    return;
  }
  const int start = SelStart();
  FillItemsIfEmpty();
  // Otherwise the whole text must match an item exactly. When the item changes, the part from the
  // old caret to the end is selected backwards.
  if (LocateItem(text, false)) {
    SetSelStart(static_cast<int>(Text().size()));
    SetSelLength(start - static_cast<int>(Text().size()));
  }
}

// In key mode the mouse neither places the caret nor selects; a released
// right button asks for the context menu.
void TCustomDBComboBoxEh::DefaultHandler(TMessage& Message) {
  if (key_mode_) {
    switch (Message.Msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
      case WM_MBUTTONDBLCLK:
        return;
      case WM_RBUTTONUP: {
        const TPoint p = GetCursorPos();
        // The context menu is asked for at the cursor's screen position.
        Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), MAKELPARAM(p.X, p.Y));
        return;
      }
      default:
        break;
    }
  }
  TCustomDBEditEh::DefaultHandler(Message);
}

// ---------------------------------------------------------------------------
// Published properties

void RegisterDBComboBoxEhClasses() {
  // Registers the drop-down box with its default property values. A Rows default of 7 agrees with
  // the constructor.
  RegisterClass<TDropDownBoxEh, TPersistent>("TDropDownBoxEh")
      .Prop("Align", &TDropDownBoxEh::Align, &TDropDownBoxEh::SetAlign, daLeft)
      .Prop("AutoDrop", &TDropDownBoxEh::AutoDrop, &TDropDownBoxEh::SetAutoDrop, false)
      .Prop("Rows", &TDropDownBoxEh::Rows, &TDropDownBoxEh::SetRows, 7)
      .Prop("Sizable", &TDropDownBoxEh::Sizable, &TDropDownBoxEh::SetSizable, false)
      .Prop("Width", &TDropDownBoxEh::Width, &TDropDownBoxEh::SetWidth, 0);
  RegisterClass<TCustomDBComboBoxEh, TCustomDBEditEh>("TCustomDBComboBoxEh");
  auto combo = RegisterClass<TDBComboBoxEh, TCustomDBComboBoxEh>("TDBComboBoxEh");
  // The published combo adds its own items, images, drop-down box and events to the published edit
  // properties.
  PublishDBEditEhProps(combo)
      .Object("DropDownBox", &TCustomDBComboBoxEh::DropDownBox)
      .Prop("Images", &TCustomDBComboBoxEh::Images, &TCustomDBComboBoxEh::SetImages)
      .Object("Items", &TCustomDBComboBoxEh::Items)
      .Object("KeyItems", &TCustomDBComboBoxEh::KeyItems)
      .Event("OnCloseUp", &TCustomDBComboBoxEh::OnCloseUp, &TCustomDBComboBoxEh::SetOnCloseUp)
      .Event("OnDropDown", &TCustomDBComboBoxEh::OnDropDown, &TCustomDBComboBoxEh::SetOnDropDown)
      .Event("OnGetItemImageIndex", &TCustomDBComboBoxEh::OnGetItemImageIndex,
             &TCustomDBComboBoxEh::SetOnGetItemImageIndex)
      .Event("OnNotInList", &TCustomDBComboBoxEh::OnNotInList, &TCustomDBComboBoxEh::SetOnNotInList);
}
