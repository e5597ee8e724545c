// TCustomDBEditEh: the most-recently-used drop-down.
#include "grid/toolkit/DBCtrlsEh.h"
#include "grid/toolkit/DBCtrlsEh_Internal.h"
#include "platform/gui/Popup.h"

// Runs the most-recently-used drop-down of a data-aware edit. The list box is made hidden on first
// use, filled with the entries matching the current text, and placed under the edit's text area.
// MRUTextChanged asks mru_list_ to drop down or close up as the text changes. While the list is
// shown, MRUListMessage passes the edit's keys, wheel, focus and cancel-mode messages to it. A
// mouse-up inside the list, Enter or Escape closes it, and accepting writes the chosen entry into
// the field. mru_setting_text_ stops that written text from reopening the list.
TMRUListboxEh* TCustomDBEditEh::CreateMRUListBox() {
  auto* list = new TMRUListboxEh(this);
  list->SetVisible(false);
  list->SetCtl3D(false);
  list->SetParentCtl3D(false);
  list->SetParent(this);
  // The window handle is made now so that later ShowWindow and SetWindowPos calls on Handle() have
  // a window to act on.
  list->HandleNeeded();
  ShowWindow(list->Handle(), SW_HIDE);
  list->SetOnMouseUp({this, &TCustomDBEditEh::MRUListBoxMouseUp});
  return list;
}

TMRUListboxEh* TCustomDBEditEh::GetMRUListBox() {
  // Made once and then reused; until then mru_list_box_ stays null, which MRUListControlResized
  // and MRUListMessage check.
  if (mru_list_box_ == nullptr) mru_list_box_ = CreateMRUListBox();
  return mru_list_box_;
}

String TCustomDBEditEh::EmptyText() {
  // A masked edit that shows only its mask literals counts as empty, so it neither opens the list
  // nor keeps it open.
  if (!IsMasked()) return String();
  return FormatMaskText(EditMask(), String());
}

void TCustomDBEditEh::MRUTextChanged() {
  // Text written by an accepted entry in MRUListCloseUp comes back here and must not reopen the
  // list.
  if (mru_setting_text_) return;
  const String empty = EmptyText();
  const String text = Text();
  if (mru_list_->DroppedDown() && text == empty) {
    mru_list_->CloseUp(false);
    return;
  }
  if (mru_list_->Active() && Showing() && !dropped_down_ && text != empty) mru_list_->DropDown();
}

void TCustomDBEditEh::MRUListControlResized(TObject*) {
  if (!mru_list_->DroppedDown() || mru_list_box_ == nullptr) return;
  // Stores the size the user dragged the list to, so the next drop-down opens at that size.
  mru_list_->SetRows(mru_list_box_->RowCount());
  mru_list_->SetWidth(mru_list_box_->Width());
}

// Fills the list with the entries that begin with the text and shows it
// under the text area; with no entry to show it closes. A filter given up
// for a key waiting changes nothing: typing goes on and the next key fills
// the list again.
void TCustomDBEditEh::MRUListDropDown(TObject*) {
  TMRUListboxEh* list = GetMRUListBox();
  TStringList items;
  if (!mru_list_->FilterItemsTo(&items, Text())) return;
  list->Items()->Assign(&items);
  const int count = list->Items()->Count();
  if (count == 0) {
    mru_list_->CloseUp(false);
    return;
  }
  // Caps the visible rows: 12 matches with Rows() of 8 show 8 rows, and 3 matches show 3.
  const int rows = std::min(count, mru_list_->Rows());
  TRect format{};
  // EM_GETRECT gives the text-formatting rectangle in client coordinates; it is turned into screen
  // coordinates so the list lines up under the text and not under the border.
  Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  const TPoint topLeft = ClientToScreen(TPoint{format.Left, format.Top});
  const TPoint bottomRight = ClientToScreen(TPoint{format.Right, format.Bottom});
  const TRect host = Rect(topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y);
  // An open list is only resized and moved; its colour, font and width stay as they are.
  if (mru_list_->DroppedDown()) {
    list->SetRowCount(rows);
    const TPoint p = AlignDropDownWindowRect(host, list, daLeft);
    SetWindowPos(list->Handle(), HWND_TOP, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    list->Invalidate();
    return;
  }
  list->SetColor(Color());
  list->TControl::SetFont(Font());
  // A width of 0 or less in mru_list_ means the list takes the edit's width.
  list->SetWidth(mru_list_->Width() > 0 ? mru_list_->Width() : Width());
  list->SetRowCount(rows);
  const TPoint p = AlignDropDownWindowRect(host, list, daLeft);
  SetWindowPos(list->Handle(), HWND_TOP, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  list->SetVisible(true);
  if (list->SizeGrip() != nullptr) {
    list->SizeGrip()->SetVisible(true);
    list->SizeGrip()->SetOnParentResized({this, &TCustomDBEditEh::MRUListControlResized});
  }
  mru_list_->SetDroppedDown(true);
}

void TCustomDBEditEh::MRUListCloseUp(TObject*, bool Accept) {
  if (!mru_list_->DroppedDown()) return;
  TMRUListboxEh* list = GetMRUListBox();
  if (list->MouseCapture()) list->SetMouseCapture(false);
  // Focus is checked before hiding, because hiding the focused list would move the focus
  // elsewhere.
  const bool listFocused = list->HandleAllocated() && GetFocus() == list->Handle();
  SetWindowPos(list->Handle(), nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  list->SetVisible(false);
  if (listFocused && CanFocus()) SetFocus();
  mru_list_->SetDroppedDown(false);
  // The list is closed in every case; the text changes only on accept, when the edit is writable
  // and the data link enters edit mode.
  if (!Accept || read_only_ || !data_link_->Edit()) return;
  const int index = list->ItemIndex();
  // An ItemIndex of -1 (nothing selected) leaves the text as it is.
  if (index >= 0 && index < list->Items()->Count()) {
    WithFlagSet(mru_setting_text_, [&] { InternalSetText(list->Items()->Strings(index)); });
  }
  if (Focused()) SelectAll();
}

void TCustomDBEditEh::MRUListBoxMouseUp(TObject*, TMouseButton, TShiftState, int X, int Y) {
  // A release outside the client rectangle does not accept the entry.
  if (mru_list_box_ != nullptr && mru_list_box_->ClientRect().Contains(TPoint{X, Y})) mru_list_->CloseUp(true);
}

bool TCustomDBEditEh::IsOwnControl(TControl* Sender, TWinControl* List) {
  // A null Sender matches neither this nor List, so it is never own.
  return Sender == this || Sender == List ||
         (Sender != nullptr && (ContainsControl(Sender) || List->ContainsControl(Sender)));
}

// While the list is dropped the editor keeps the focus and passes the list's
// keys on. Only key presses move the list: characters always reach the text.
bool TCustomDBEditEh::MRUListMessage(TMessage& Message) {
  TMRUListboxEh* list = mru_list_box_;
  if (list == nullptr) return false;
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const auto key = static_cast<Word>(Message.WParam);
      // WM_SYSKEYDOWN implies Alt; with Alt held, the paging and arrow keys stay with the edit.
      const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0 || Message.Msg == WM_SYSKEYDOWN;
      const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
      // Home and End go to the list only with Ctrl; on their own they move the caret.
      if (((key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) && !alt) ||
          ((key == VK_HOME || key == VK_END) && ctrl)) {
        list->Perform(Message.Msg, Message.WParam, Message.LParam);
        return true;
      }
      if (key == VK_RETURN || key == VK_ESCAPE) {
        mru_list_->CloseUp(key == VK_RETURN);
        // The key is spent on the list: its character neither undoes nor
        // types a line break.
        TMsg msg{};
        // The queued WM_CHAR is removed only when its code equals the key's code.
        if (HandleAllocated() && PeekMessage(msg, Handle(), WM_CHAR, WM_CHAR, PM_NOREMOVE) && msg.wParam == key)
          PeekMessage(msg, Handle(), WM_CHAR, WM_CHAR, PM_REMOVE);
        return true;
      }
      return false;
    }
    case CM_MOUSEWHEEL:
      list->Perform(Message);
      // The message counts as handled only when the list set a nonzero result.
      return Message.Result != 0;
    case CM_WANTSPECIALKEY:
      // The edit claims Enter and Escape only while an item is selected; otherwise they pass on as
      // usual.
      if ((Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE) && list->ItemIndex() >= 0) {
        Message.Result = 1;
        return true;
      }
      return false;
    case WM_KILLFOCUS:
      // Focus moving into the list itself keeps the list open.
      if (!list->HandleAllocated() || reinterpret_cast<HWND>(Message.WParam) != list->Handle())
        mru_list_->CloseUp(false);
      return false;
    case CM_CANCELMODE: {
      if (!IsOwnControl(reinterpret_cast<TControl*>(Message.LParam), list)) mru_list_->CloseUp(false);
      return false;
    }
    default:
      return false;
  }
}
