// TDBGridInplaceEdit: its drop-downs (pick list, lookup grid, calendar,
// calculator) and the most-recently-used list.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEh_Internal.h"
#include "grid/datagrid/DBLookupGridsEh.h"
#include "grid/toolkit/CalculatorEh.h"
#include "platform/gui/Popup.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

double CalculatorValueOfText(const String& Text) {
  // The number as a cell shows it: without blanks, group separators and the
  // currency mark; "(n)" is -n, and "." stands for the decimal separator
  // where it separates no groups. Anything else is no number.
  const TFormatSettings& fs = FormatSettings;
  String s = Trim(Text);
  const String& mark = fs.CurrencyString;
  // Only one end loses the mark: the start is tried first and the end only if the start does not
  // match. For example, with the mark "$", " $ 1,234.50 " becomes "1,234.50".
  if (!mark.empty() && s.size() >= mark.size()) {
    if (s.compare(0, mark.size(), mark) == 0) s = Trim(s.substr(mark.size()));
    else if (s.compare(s.size() - mark.size(), mark.size(), mark) == 0) s = Trim(s.substr(0, s.size() - mark.size()));
  }
  bool negative = false;
  // The parentheses are looked at after the mark is gone, so "(12)" or "$ (12)" gives -12.
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    negative = true;
    s = s.substr(1, s.size() - 2);
  }
  String number;
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    // Blanks and group separators are dropped. When the group and decimal separators are the same
    // character, it is kept, because it is then read as the decimal point.
    if (ch == ' ' || (ch == fs.ThousandSeparator && ch != fs.DecimalSeparator)) continue;
    if (ch == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {  // a no-break space
      ++i;
      continue;
    }
    // With ',' for groups and '.' for decimals, "1,234.50" gives "1234.50". With ' ' for groups
    // and ',' for decimals, "1.5" gives "1,5". With '.' for groups, every '.' has already been
    // dropped one line above.
    number += ch == '.' && fs.ThousandSeparator != '.' ? fs.DecimalSeparator : ch;
  }
  double v = 0;
  // Empty or unparsable text gives 0, so a text that is no number cannot be told apart from a real
  // zero.
  if (number.empty() || !TryStrToFloat(number, v)) return 0;
  return negative ? -v : v;
}

// For a BCD field, Size() is the number of decimals, kept in 0..18. For example, Size 2 turns
// 3.14159 into "3.14" and 5 into "5.00". Every other field, or no field, gets FloatToStr's
// shortest form.
String CalculatorResultText(TField* Field, double Value) {
  // An exact decimal field keeps its scale: the calculator's digits (as it
  // shows them) padded or rounded to the field's decimals.
  if (Field != nullptr && (Field->DataType() == ftBCD || Field->DataType() == ftFMTBcd))
    return FloatToStrF(Value, ffFixed, 15, std::clamp(Field->Size(), 0, 18));
  return FloatToStr(Value);
}

void TDBGridInplaceEdit::SetEditStyle(TInplaceEditKindEh Kind) {
  // edit_kind_ is stored first, so the kind is recorded even when no popup can serve it and
  // active_list_ ends up null.
  edit_kind_ = Kind;
  TColumnEh* c = GetColumn();
  switch (Kind) {
    case ekPickList:
      // The pick list box is made once and reused. Its images and item height are set again on
      // each call because the column may have changed.
      if (pick_list_box_ == nullptr) {
        pick_list_box_ = new TPopupListboxEh(this);
        pick_list_box_->SetVisible(false);
        pick_list_box_->SetCtl3D(true);
        pick_list_box_->SetParent(this);
        pick_list_box_->SetOnMouseUp({this, &TDBGridInplaceEdit::ListMouseUp});
      }
      pick_list_box_->SetImages(c != nullptr ? c->ImageList() : nullptr);
      pick_list_box_->SetItemHeight(pick_list_box_->GetTextHeight());
      active_list_ = pick_list_box_;
      break;
    case ekLookupList: {
      TCustomDBGridEh* list = c != nullptr ? c->GetLookupGrid() : nullptr;
      // A different lookup grid replaces the held one, and the old one is released first.
      // FreeNotification makes the new grid tell the editor when it is destroyed, so data_list_ is
      // not left dangling.
      if (list != data_list_) {
        ReleaseDataList();
        data_list_ = list;
        if (list != nullptr) {
          list->SetVisible(false);
          list->SetCtl3D(true);
          list->SetParentCtl3D(false);
          list->SetParent(this);
          list->FreeNotification(this);
        }
      }
      active_list_ = data_list_;
      break;
    }
    case ekCalendar:
      if (calendar_ == nullptr) {
        calendar_ = Create<TPopupMonthCalendarEh>(this);
        calendar_->SetVisible(false);
        calendar_->SetParent(this);
      }
      active_list_ = calendar_;
      break;
    case ekCalculator:
      // Only a numeric field gets the calculator. For any other field active_list_ is null, so
      // DropDown does nothing.
      active_list_ = c != nullptr && dynamic_cast<TNumericField*>(c->Field()) != nullptr ? GetPopupCalculator() : nullptr;
      break;
    default: active_list_ = nullptr; break;
  }
  // Read-only follows the current column each time the style is set.
  if (c != nullptr) SetReadOnly(c->ReadOnly());
  Invalidate();
}

TPopupCalculatorEh* TDBGridInplaceEdit::GetPopupCalculator() {
  // The calculator is made on first use. If the editor already has a window, the calculator's
  // window is made now, so it exists before its first showing.
  if (calculator_ == nullptr) {
    calculator_ = Create<TPopupCalculatorEh>(this);
    calculator_->SetVisible(false);
    calculator_->SetParent(this);
    if (HandleAllocated()) calculator_->HandleNeeded();
  }
  return calculator_;
}

void TDBGridInplaceEdit::ListMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  // Releasing the left button inside the list accepts the item under it; releasing it outside
  // closes the list without taking anything. Other buttons are ignored.
  if (Button == mbLeft && pick_list_box_ != nullptr)
    CloseUp(pick_list_box_->ClientRect().Contains(TPoint{X, Y}));
}

void TDBGridInplaceEdit::ShowPopup(TWinControl* Popup) {
  // The popup is placed against the editor's left edge. SWP_NOSIZE keeps the size that DropDown
  // set beforehand, and SWP_NOACTIVATE keeps keyboard focus in the editor.
  const TPoint p = AlignDropDownWindow(this, Popup, daLeft);
  SetWindowPos(Popup->Handle(), HWND_TOP, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  Popup->SetVisible(true);
}

void TDBGridInplaceEdit::HidePopup(TWinControl* Popup) {
  // SetWindowPos is called only when a window already exists, so hiding never creates one.
  if (Popup->HandleAllocated())
    SetWindowPos(Popup->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Popup->SetVisible(false);
}

// The data list shows the lookup dataset through ListDataSource; its key
// value is the list's choice.
TPopupDataGridEh* TDBGridInplaceEdit::PopupList() const { return dynamic_cast<TPopupDataGridEh*>(data_list_); }

void TDBGridInplaceEdit::DataListTakeKey(const Variant& Key) {
  // Nothing is done without a column, a field and an active lookup dataset behind data_source_.
  TColumnEh* c = GetColumn();
  TDataSet* lds = data_source_->DataSet();
  if (c == nullptr || c->Field() == nullptr || lds == nullptr || !lds->Active()) return;
  if (TPopupDataGridEh* list = PopupList()) {
    // When the key is already the list's key, the spec row or the value is selected again instead
    // of the key being set again.
    if (VarEqualsEh(list->KeyValue(), Key)) list->SelectSpecRowOrValue();
    else list->SetKeyValue(Key);
  }
}

String TDBGridInplaceEdit::DataListText() const {
  TPopupDataGridEh* list = PopupList();
  TDataSet* lds = data_source_->DataSet();
  // Without a data list or an active lookup dataset, the editor's own text stands in.
  if (list == nullptr || lds == nullptr || !lds->Active()) return Text();
  return list->Text();
}

void TDBGridInplaceEdit::DataListChange(TObject*) {
  // spec_row_picked_ tracks the list while it is browsed; CloseUp reads it to choose between the
  // spec row's value and the row's key.
  if (TPopupDataGridEh* list = PopupList()) spec_row_picked_ = list->SpecRowSelected();
}

// The text an open list shows while it is browsed: the grid's edit text
// keeps the cell's value until the list is accepted.
void TDBGridInplaceEdit::SetListText(const String& Value) {
  TCustomDBGridEh* g = Grid();
  if (g == nullptr) return SetText(Value);
  // The previous flag value is saved and put back on both the normal and the exception paths, so a
  // nested call does not clear an outer caller's flag.
  const bool saved = g->writing_edit_text_;
  g->writing_edit_text_ = true;
  try {
    SetText(Value);
  } catch (...) {
    g->writing_edit_text_ = saved;
    throw;
  }
  g->writing_edit_text_ = saved;
}

void TDBGridInplaceEdit::DropDown() {
  // A list drops down under a shown editor only.
  if (list_visible_ || active_list_ == nullptr || !Visible()) return;
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  if (g == nullptr || c == nullptr) return;
  // This stays 0 except for the data list, whose row count is applied again after ShowPopup.
  int rows_after_show = 0;
  // Every popup starts at the editor's width; the data list may be widened below.
  active_list_->SetWidth(Width());
  if (active_list_ == data_list_) {
    TDataSet* lds = c->GetLookupDataSet();
    TPopupDataGridEh* list = PopupList();
    // The list browses the lookup dataset itself: one with an edit pending
    // is not browsed (that would post the edit).
    if (list == nullptr || !QuietlyVisitableEh(lds)) return;
    // The lookup dataset's position is saved so CloseUp can return it there after the list has
    // moved it.
    lookup_place_ = lds->GetBookmark();
    list->SetColor(Color());
    list->TControl::SetFont(Font());
    list->SetSpecRow(c->DropDownSpecRow());
    Cardinal rows = c->DropDownRows();
    // A sequenced dataset with fewer records than DropDownRows shrinks the list. For example, 7
    // rows and 3 records give 3. An empty dataset keeps 7.
    if (lds->IsSequenced() && lds->RecordCount() >= 1 && static_cast<Cardinal>(lds->RecordCount()) < rows)
      rows = static_cast<Cardinal>(lds->RecordCount());
    list->SetLookupRowCount(static_cast<int>(rows));
    list->SetShowTitles(c->DropDownShowTitles());
    // data_source_ is shared: it is bound to the lookup dataset only while the list is down, and
    // CloseUp unbinds it.
    data_source_->SetDataSet(lds);
    list->SetHideVertScrollBar(false);
    list->SetUseMultiTitleEh(c->DropDownBox()->UseMultiTitle());
    list->SetListSource(data_source_);
    list->SetKeyFieldName(c->Field()->LookupKeyFields());
    list->SetListFieldName(c->LookupDisplayFields());
    int width = Width();
    // A width of -1 sums the list's column widths (80 and 120 give 200), a positive width is used
    // as given, and 0 keeps the editor's width. In every case the result is never narrower than
    // the editor.
    if (c->DropDownWidth() == -1) {
      width = 0;
      for (int i = 0; i < list->Columns()->Count(); ++i) width += list->Columns()->Items(i)->Width();
    } else if (c->DropDownWidth() > 0) {
      width = c->DropDownWidth();
    }
    list->SetWidth(std::max(width, Width()));
    // The list is positioned on the cell's current key before the opening state is recorded.
    DataListTakeKey(g->LookupKeyValue());
    spec_row_picked_ = list->SpecRowSelected();
    // The key and spec-row state at opening let CloseUp treat an unchanged choice as a cancel.
    list_opened_key_ = list->KeyValue();
    list_opened_on_spec_row_ = spec_row_picked_;
    // The change handler is attached only after positioning. CloseUp detaches it before reading
    // the result.
    list->SetOnChange({this, &TDBGridInplaceEdit::DataListChange});
    rows_after_show = static_cast<int>(rows);
  } else if (active_list_ == calendar_) {
    calendar_->SetColor(Color());
    calendar_->TControl::SetFont(Font());
    // The calendar opens on the cell's value: the field's own, exactly, or
    // the typed text the cell shows (a text that is no date: the field's
    // value, else today).
    TField* f = c->Field();
    const bool field_value = f != nullptr && !f->IsNull();
    TDateTime d = Date();
    calendar_on_cell_value_ = false;
    // With no pending typed text, the calendar opens on the field's value, and it counts as the
    // cell's value only when the field is not null.
    if (!g->CellTextPending()) {
      if (field_value) d = f->AsDateTime();
      calendar_on_cell_value_ = field_value;
    } else if (!Text().empty()) {
      // Read as the cell shows a date, then as the field reads one.
      auto* dt = dynamic_cast<TDateTimeField*>(f);
      calendar_on_cell_value_ = dt != nullptr ? dt->TryTextToDateTime(Text(), d, c->DisplayFormat())
                                              : TryStrToDateTime(Text(), d) || TryStrToDate(Text(), d);
      // A zero field value counts as no value here, so today is used instead.
      if (!calendar_on_cell_value_) d = field_value && f->AsDateTime() != 0 ? f->AsDateTime() : Date();
    }
    // The opening value is kept both for the unchanged-day test and for the time of day CloseUp
    // puts back.
    calendar_opened_at_ = d;
    calendar_->SetDate(d);
    // The calendar is sized to its minimum required rectangle; ShowPopup then keeps that size.
    const TRect r = calendar_->MinReqRect();
    calendar_->SetBounds(calendar_->Left(), calendar_->Top(), r.Width(), r.Height());
  } else if (active_list_ == calculator_) {
    // A formatted or foreign text opens the calculator at 0.
    calculator_->SetValue(Text().empty() ? Variant(0) : Variant(CalculatorValueOfText(Text())));
    // The value read back from the calculator is remembered; CloseUp writes only a value that
    // differs from it.
    calculator_opened_at_ = calculator_->GetValue().AsDouble();
    calculator_->SetFlat(g->Flat());
    SetSelLength(0);
  } else if (active_list_ == pick_list_box_) {
    TPopupListboxEh* list = pick_list_box_;
    list->SetColor(Color());
    list->TControl::SetFont(Font());
    list->Items()->Clear();
    const bool key_list = c->KeyList()->Count() > 0;
    // With a key list, only items that have a key are shown. For example, 5 picks and 3 keys give
    // 3 items.
    const int count = key_list ? std::min(c->PickList()->Count(), c->KeyList()->Count()) : c->PickList()->Count();
    for (int i = 0; i < count; ++i) list->Items()->AddObject(c->PickList()->Strings(i), c->PickList()->Objects(i));
    const int item_h = list->ItemHeight();
    const int rows = static_cast<int>(c->DropDownRows());
    // The height grows with the item count up to DropDownRows. With item height 16 and 8 rows: 3
    // items give 52 pixels, 10 items give 132.
    list->SetHeight(count >= rows ? item_h * rows + 4 : item_h * count + 4);
    TField* f = c->Field();
    // The list opens on what the cell shows: a typed item even over a null.
    list->SetItemIndex((f == nullptr || f->IsNull()) && !g->CellTextPending() ? -1 : list->Items()->IndexOf(Text()));
    TCanvas measure;
    measure.Font()->Assign(Font());
    int widest = 0;
    // The items are measured with the editor's font, and the client width only ever grows to fit
    // the widest item plus 4.
    for (int i = 0; i < count; ++i) widest = std::max(widest, measure.TextWidth(list->Items()->Strings(i)));
    list->SetClientWidth(std::max(list->ClientWidth(), widest) + 4);
  }
  // An open MRU list is closed first, so that only one popup shows.
  if (ColumnMRUList() != nullptr && ColumnMRUList()->DroppedDown()) CloseMRUList(false);
  ShowPopup(active_list_);
  // Each size-grip-resized flag is cleared here, so CloseUp stores a new size only when the user
  // resized during this drop.
  if (auto* list = dynamic_cast<TPopupListboxEh*>(active_list_)) {
    if (list->SizeGrip() != nullptr) list->SizeGrip()->SetVisible(c->DropDownSizing());
    list->SetSizeGripResized(false);
  } else if (TPopupDataGridEh* list = active_list_ == data_list_ ? PopupList() : nullptr) {
    if (list->SizeGrip() != nullptr) list->SizeGrip()->SetVisible(c->DropDownSizing());
    list->SetLookupRowCount(rows_after_show);
    list->SetResized(false);
  }
  list_visible_ = true;
  Invalidate();
  // The first edit button stays pressed while the list is down; CloseUp releases it.
  if (!button_controls_.empty()) button_controls_[0].Button->SetAlwaysDown(true);
  // list_dropped_ keeps DropDownMRUList from opening while this list is down.
  list_dropped_ = true;
}

// The editor hidden or moved on: an open list's row is not taken, and the
// editor shows the cell's text again.
void TDBGridInplaceEdit::CloseDropDowns() {
  // An open list is closed without accepting, and then the MRU list is closed the same way.
  if (list_visible_) CloseUp(false);
  CloseMRUList(false);
}

void TDBGridInplaceEdit::CloseUp(bool Accept) {
  TCustomDBGridEh* g = Grid();
  TColumnEh* c = GetColumn();
  TWinControl* list = active_list_;
  // Focus inside the popup is moved back to the editor before anything else, even when the list is
  // not marked visible.
  if (list != nullptr && list->HandleAllocated()) {
    TControl* focus = FindControl(GetFocus());
    if (focus != nullptr && (focus == list || list->ContainsControl(focus)) && CanFocus()) SetFocus();
  }
  if (!list_visible_ || list == nullptr) return;
  if (!button_controls_.empty()) button_controls_[0].Button->SetAlwaysDown(false);
  // While grid_updating_ is set, the button is released but the popup stays shown and
  // list_visible_ stays true.
  if (grid_updating_) return;
  if (MouseCapture()) SetMouseCapture(false);
  if (list->MouseCapture()) list->SetMouseCapture(false);
  // value stays Null unless the data list or the pick list supplies one; for the calendar and the
  // calculator the choice is read later.
  Variant value = Null();
  Variant chosen_key;
  String list_text;
  // The lookup dataset is taken now because data_source_ is unbound further down, before the
  // bookmark is restored.
  TDataSet* lookup = list == data_list_ ? data_source_->DataSet() : nullptr;
  if (TPopupDataGridEh* popup = list == data_list_ ? PopupList() : nullptr) {
    // The change handler is detached first, so reading and unbinding the list no longer changes
    // spec_row_picked_.
    popup->SetOnChange({});
    chosen_key = popup->KeyValue();
    if (c != nullptr && c->Field() != nullptr && lookup != nullptr && lookup->Active()) {
      // The list's key: a row's, or the special row's when it was picked.
      value = VarIsEmpty(popup->KeyValue()) ? Null() : popup->KeyValue();
      list_text = popup->Text();
      // A picked spec row overrides both the row's key and its text.
      if (spec_row_picked_) {
        value = popup->SpecRow()->Value();
        list_text = c->DropDownSpecRow()->GetCellText(0);
      }
    }
    // A list the user resized stores its row count and width in the column for the next drop.
    if (popup->Resized() && c != nullptr) {
      c->SetDropDownRows(static_cast<Cardinal>(popup->LookupRowCount()));
      c->SetDropDownWidth(popup->Width());
    }
  } else if (list == pick_list_box_ && pick_list_box_ != nullptr) {
    const int i = pick_list_box_->ItemIndex();
    if (i >= 0 && i < pick_list_box_->Items()->Count())
      value = c != nullptr && c->KeyList()->Count() > 0 ? Variant(c->KeyList()->Strings(i))
                                                        : Variant(pick_list_box_->Items()->Strings(i));
    if (pick_list_box_->SizeGripResized() && c != nullptr && pick_list_box_->ItemHeight() > 0) {
      // Rows are whole items that fit the client height: 100 pixels with 16-pixel items give 6.
      // The ItemHeight test above rules out a division by zero.
      c->SetDropDownRows(static_cast<Cardinal>(pick_list_box_->ClientHeight() / pick_list_box_->ItemHeight()));
      c->SetDropDownWidth(pick_list_box_->Width());
    }
  }
  HidePopup(list);
  list_dropped_ = list_visible_ = false;
  if (TPopupDataGridEh* popup = list == data_list_ ? PopupList() : nullptr) popup->SetListSource(nullptr);
  data_source_->SetDataSet(nullptr);
  // The lookup dataset goes back to the record it was on.
  if (lookup != nullptr && lookup->Active() && lookup->State() == dsBrowse && !lookup_place_.empty() &&
      lookup->BookmarkValid(lookup_place_))
    lookup->GotoBookmark(lookup_place_);
  lookup_place_.clear();
  Invalidate();
  if (g == nullptr || c == nullptr) return;
  // Nothing chosen in the data list since it opened: the cell stays as it
  // was (its key is not written again).
  if (Accept && list == data_list_ && VarEqualsEh(chosen_key, list_opened_key_) &&
      spec_row_picked_ == list_opened_on_spec_row_)
    Accept = false;
  // A list's choice the cell does not take (read-only) leaves the text the
  // list showed neither: the cell shows its own value still.
  if (Accept && (list == data_list_ || list == pick_list_box_) && !g->CanEditModify()) Accept = false;
  if (!Accept) {
    // A cancelled data list or pick list puts the grid's edit text back into the editor; the
    // calendar and the calculator leave the text alone.
    if (list == data_list_ || list == pick_list_box_) SetListText(g->EditText());
    return;
  }
  if (list == data_list_) {
    TField* f = c->Field();
    std::vector<TField*> keys;
    // The lookup field's key fields in its own dataset must be modifiable, and so must the column.
    if (f != nullptr && f->DataSet() != nullptr && !f->KeyFields().empty()) f->DataSet()->GetFieldList(keys, f->KeyFields());
    if (f != nullptr && FieldsCanModify(keys) && c->CanModify(true)) {
      f->DataSet()->Edit();
      // The key and the text go to the grid only when the dataset actually entered edit state.
      if (g->DataLink()->Editing()) {
        g->DataLink()->Modified();
        g->SetLookupKeyValue(value);
        g->edit_text_ = list_text;
      }
      SetText(list_text);
      SelectAll();
    } else {
      SetListText(g->EditText());
    }
  } else if (list == calendar_) {
    TField* f = c->Field();
    // The cell's own day accepted unchanged writes nothing; a new day keeps
    // the time of day of the value the calendar opened on, exactly.
    const double day = std::trunc(calendar_->Date());
    const bool unchanged = calendar_on_cell_value_ && day == std::trunc(calendar_opened_at_);
    if (f != nullptr && !unchanged && c->CanModify(true) && g->CanEditModify()) {
      f->DataSet()->Edit();
      TDateTime d = day;
      if (f->DataType() == ftDateTime || f->DataType() == ftTimeStamp) {
        // The fraction is taken as an absolute value and added or subtracted by the day's sign.
        // For example, 45000.75 opened and day 45010 picked give 45010.75, and day -3 gives -3.75.
        const double time = std::fabs(calendar_opened_at_ - std::trunc(calendar_opened_at_));
        d = day >= 0 ? day + time : day - time;
      }
      c->UpdateData(FormatDateTime(FormatSettings.ShortDateFormat, d), VarFromDateTime(d), false);
      // The editor shows the cell's edit text as the grid formats it after the update.
      SetText(g->GetEditText(g->Col(), g->Row()));
      SelectAll();
    }
  } else if (list == calculator_) {
    if (c->CanModify(true) && g->CanEditModify()) {
      const Variant v = calculator_->GetValue();
      const TVarType t = VarType(v);
      // Only numeric variant types are written; anything else the calculator returns is ignored.
      const bool number = t == varSmallint || t == varInteger || t == varSingle || t == varDouble || t == varCurrency;
      // A value the user did not change is not written back.
      if (number && v.AsDouble() != calculator_opened_at_) {
        SetText(CalculatorResultText(c->Field(), v.AsDouble()));
        // The grid's edit text follows the editor text, and the data link is marked modified only
        // while editing.
        g->edit_text_ = Text();
        if (g->DataLink()->Editing()) g->DataLink()->Modified();
        SelectAll();
      }
    }
  } else if (!VarIsNull(value) && g->CanEditModify()) {
    String text = VarToStr(value);
    // For example, with items "Red" and "Green" and keys "R" and "G", picking index 1 shows
    // "Green" and writes key "G".
    const bool key_list = c->KeyList()->Count() > 0 && pick_list_box_ != nullptr && pick_list_box_->ItemIndex() >= 0;
    if (key_list) text = pick_list_box_->Items()->Strings(pick_list_box_->ItemIndex());
    SetText(text);
    g->edit_text_ = text;
    // A key-list item is written with the key chosen, whatever its text.
    if (key_list) g->SetLookupKeyValue(value);
    if (g->DataLink()->Editing()) g->DataLink()->Modified();
    // The image index is refreshed after the text changes.
    UpdateImageIndex();
  }
}

bool TDBGridInplaceEdit::DoDropDownKeys(Word& Key, TShiftState Shift) {
  const bool alt = Shift.Contains(ssAlt);
  // While the calculator is open, Enter and Escape are left to it.
  const bool calculator_open = list_visible_ && active_list_ != nullptr && active_list_ == calculator_;
  // Alt+Up and Alt+Down toggle the list, and closing this way accepts.
  if ((Key == VK_UP || Key == VK_DOWN) && alt) {
    if (list_visible_) CloseUp(true);
    else DropDown();
    Key = 0;
    return true;
  }
  if ((Key == VK_RETURN || Key == VK_ESCAPE) && !alt && list_visible_ && !calculator_open) {
    // Enter accepts and Escape cancels. Ctrl+Escape also cancels, but Ctrl+Enter is not handled
    // here and false is returned.
    if (!Shift.Contains(ssCtrl) || Key == VK_ESCAPE) {
      CloseUp(Key == VK_RETURN);
      Key = 0;
      return true;
    }
  }
  // Only Ctrl alone with Enter opens a closed list, so Ctrl+Shift+Enter is not taken.
  if (Key == VK_RETURN && Shift == TShiftState{ssCtrl} && !list_visible_ && active_list_ != nullptr) {
    DropDown();
    Key = 0;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The most-recently-used list

TMRUListboxEh* TDBGridInplaceEdit::CreateMRUListBox() {
  // The MRU list box, unlike the pick list, is made without the 3D look. Every mouse-button
  // release is routed to MRUListMouseUp.
  auto* list = new TMRUListboxEh(this);
  list->SetVisible(false);
  list->SetCtl3D(false);
  list->SetParentCtl3D(false);
  list->SetParent(this);
  list->SetOnMouseUp({this, &TDBGridInplaceEdit::MRUListMouseUp});
  return list;
}

TMRUListboxEh* TDBGridInplaceEdit::GetMRUListBox() {
  // The box is made on first use and kept for later drops.
  if (mru_list_box_ == nullptr) mru_list_box_ = CreateMRUListBox();
  return mru_list_box_;
}

void TDBGridInplaceEdit::MRUListMouseUp(TObject*, TMouseButton, TShiftState, int X, int Y) {
  // A release of any mouse button inside the list accepts; a release outside only closes it.
  if (mru_list_box_ != nullptr) CloseMRUList(mru_list_box_->ClientRect().Contains(TPoint{X, Y}));
}

void TDBGridInplaceEdit::FilterMRUItem(const String& ItemText, bool& Accept) {
  const String text = Text();
  // The item's head is cut to as many UTF-8 characters as the typed text has. For example, typing
  // "ab" against "Abc" compares "Ab" with "ab": accepted when case-insensitive, rejected when
  // case-sensitive.
  const String head = ItemText.substr(0, Utf8Prefix(ItemText, Utf8Length(text)));
  Accept = ColumnMRUList() != nullptr && ColumnMRUList()->CaseSensitive() ? head == text : AnsiCompareText(head, text) == 0;
  // The column's handler runs last and can overturn the verdict.
  if (ColumnMRUList() != nullptr && ColumnMRUList()->OnFilterItem()) ColumnMRUList()->OnFilterItem()(GetColumn(), Accept);
}

void TDBGridInplaceEdit::DropDownMRUList() {
  // mru_setting_text_ keeps CloseMRUList's own SetText from opening the list again.
  if (ColumnMRUList() == nullptr || mru_setting_text_) return;
  // With a mask, the mask applied to an empty string counts as empty, so the mask's bare template
  // closes the list.
  const String empty = IsMasked() ? FormatMaskText(EditMask(), String()) : String();
  if (Text() == empty) {
    if (ColumnMRUList()->DroppedDown()) CloseMRUList(false);
    return;
  }
  if (!ColumnMRUList()->Active() || !Showing() || list_dropped_) return;
  TMRUListboxEh* list = GetMRUListBox();
  // The items are rebuilt on each call, so the list follows the text as it is typed.
  list->Items()->Clear();
  for (int i = 0; i < ColumnMRUList()->Items()->Count(); ++i) {
    bool accept = false;
    FilterMRUItem(ColumnMRUList()->Items()->Strings(i), accept);
    if (accept) list->Items()->Add(ColumnMRUList()->Items()->Strings(i));
  }
  const int count = list->Items()->Count();
  if (count == 0) {
    if (ColumnMRUList()->DroppedDown()) CloseMRUList(false);
    return;
  }
  // Appearance, width and selection are set only when the list first opens; while it is shown,
  // only its items and row count change.
  if (!ColumnMRUList()->DroppedDown()) {
    list->SetColor(Color());
    list->TControl::SetFont(Font());
    list->SetItemHeight(list->GetTextHeight());
    list->SetItemIndex(-1);
    list->SetWidth(ColumnMRUList()->Width() > 0 ? ColumnMRUList()->Width() : Width());
  }
  // For example, 3 matches with Rows 7 show 3 rows.
  list->SetRowCount(std::min(count, ColumnMRUList()->Rows()));
  ShowPopup(list);
  if (list->SizeGrip() != nullptr) list->SizeGrip()->SetVisible(true);
  // The column's DroppedDown flag is the state that CloseMRUList and StoreMRUListSize check.
  ColumnMRUList()->SetDroppedDown(true);
}

void TDBGridInplaceEdit::CloseMRUList(bool Accept) {
  if (ColumnMRUList() == nullptr || !ColumnMRUList()->DroppedDown() || mru_list_box_ == nullptr) return;
  TMRUListboxEh* list = mru_list_box_;
  if (list->MouseCapture()) list->SetMouseCapture(false);
  // Focus is checked before hiding so it can be given back to the editor afterwards.
  const bool list_focused = list->HandleAllocated() && GetFocus() == list->Handle();
  HidePopup(list);
  if (list_focused && CanFocus()) SetFocus();
  ColumnMRUList()->SetDroppedDown(false);
  TCustomDBGridEh* g = Grid();
  if (!Accept || ReadOnly() || g == nullptr) return;
  // The text is written only if the data link actually enters edit state.
  g->DataLink()->Edit();
  if (!g->DataLink()->Editing()) return;
  const int i = list->ItemIndex();
  if (i >= 0 && i < list->Items()->Count()) {
    // The list's own text opens no list again.
    mru_setting_text_ = true;
    try {
      SetText(list->Items()->Strings(i));
    } catch (...) {
      mru_setting_text_ = false;
      throw;
    }
    mru_setting_text_ = false;
    // text_changed_ is cleared because this text came from the list, not from typing.
    text_changed_ = false;
    g->edit_text_ = Text();
    g->DataLink()->Modified();
  }
  // Select-all runs even when no item was chosen.
  if (Focused()) SelectAll();
}

void TDBGridInplaceEdit::StoreMRUListSize() {
  // Only an open list's size is stored; DropDownMRUList uses the width when it is positive and the
  // row count as an upper bound.
  if (ColumnMRUList() == nullptr || !ColumnMRUList()->DroppedDown() || mru_list_box_ == nullptr) return;
  ColumnMRUList()->SetRows(mru_list_box_->RowCount());
  ColumnMRUList()->SetWidth(mru_list_box_->Width());
}
