// TCustomDBGridEh: the edit text, mask and limit of the current cell, and the
// grid's side of the in-place editor.
#include <algorithm>

#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEh_Internal.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsStringField(const TField* F) {
  switch (F->DataType()) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: return true;
    default: return false;
  }
}

}  // namespace

bool QuietlyVisitableEh(TDataSet* DataSet) {
  return DataSet != nullptr && DataSet->Active() && DataSet->State() == dsBrowse;
}

bool VisitQuietlyEh(TDataSet* DataSet, const std::function<void()>& Visit) {
  if (!QuietlyVisitableEh(DataSet)) return false;
  const TBookmark saved = DataSet->GetBookmark();
  DataSet->DisableControls();
  try {
    Visit();
    if (!saved.empty()) DataSet->GotoBookmark(saved);
  } catch (...) {
    DataSet->EnableControls();
    throw;
  }
  DataSet->EnableControls();
  return true;
}

bool LookupQuietlyEh(TDataSet* DataSet, const String& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                     const String& ResultFields, Variant* Result, String* KeyText) {
  if (!QuietlyVisitableEh(DataSet) || DataSet->IsEmpty()) return false;
  if (VarIsNull(KeyValues) || VarIsEmpty(KeyValues)) return false;
  bool found = false;
  VisitQuietlyEh(DataSet, [&] {
    found = DataSet->Locate(KeyFields, KeyValues, Options);
    if (found && Result != nullptr && !ResultFields.empty()) *Result = DataSet->FieldValues(ResultFields);
    if (found && KeyText != nullptr) {
      std::vector<TField*> keys;
      DataSet->GetFieldList(keys, KeyFields);
      *KeyText = keys.empty() ? String() : keys.front()->Text();
    }
  });
  return found;
}

void RaiseNotInListEh(const String& Text, TField* Field) {
  throw EDatabaseError(Format("'%s' is not in the list of field '%s'", {Text, Field->DisplayName()}));
}

TDBGridInplaceEdit* TCustomDBGridEh::DBInplaceEditor() const {
  return dynamic_cast<TDBGridInplaceEdit*>(InplaceEditor());
}

TInplaceEdit* TCustomDBGridEh::CreateEditor() { return new TDBGridInplaceEdit(this); }

String TCustomDBGridEh::CellEditText(int ACol, Variant& Key) {
  String text;
  Key = Variant();
  const int dc = RawToDataColumn(ACol);
  TColumnEh* c = dc >= 0 && dc < columns_->Count() ? columns_->Items(dc) : nullptr;
  const bool active = data_link_->Active();
  TField* f = c != nullptr ? c->Field() : nullptr;
  if (active && f != nullptr) {
    if (c->KeyList()->Count() > 0) {
      const int i = c->KeyList()->IndexOf(FieldKeyText(f));
      if (i >= 0 && i < c->PickList()->Count()) text = c->PickList()->Strings(i);
    } else if (draw_memo_text_ && f->DataType() == ftMemo) {
      text = AdjustLineBreaks(f->AsString());
    } else {
      text = c->FieldEditText();
    }
    if (f->FieldKind() == fkLookup && !f->KeyFields().empty() && f->DataSet() != nullptr) {
      Key = f->DataSet()->FieldValues(f->KeyFields());
      TSpecRowEh* spec = c->DropDownSpecRow();
      if (spec->Visible() &&
          (VarEqualsEh(Key, spec->Value()) || (spec->ShowIfNotInKeyList() && !IsLookupKeyInList(c)))) {
        Key = spec->Value();
        text = spec->GetCellText(0);
      }
    }
  }
  if (active && c != nullptr) {
    TColCellParamsEh params;
    params.Text = text;
    params.Font->Assign(Canvas()->Font());
    c->GetColCellParams(true, &params);
    text = params.Text;
  }
  return text;
}

String TCustomDBGridEh::GetEditText(int ACol, int /*ARow*/) {
  const int dc = RawToDataColumn(ACol);
  TColumnEh* column = dc >= 0 && dc < columns_->Count() ? columns_->Items(dc) : nullptr;
  // The editor placed again over the cell whose typed text is pending (the
  // columns changed meanwhile) shows that text still.
  if (column != nullptr && column == edit_column_ && data_link_->Active() && data_link_->IsModified())
    return edit_text_;
  Variant key;
  const String text = CellEditText(ACol, key);
  edit_text_ = text;
  edit_column_ = column;
  // A lookup cell's key is the field's own: it stands for the text.
  lookup_key_value_ = key;
  lookup_key_chosen_ = !VarIsEmpty(key);
  return text;
}

String TCustomDBGridEh::GetEditMask(int ACol, int /*ARow*/) {
  if (!data_link_->Active()) return String();
  const int dc = RawToDataColumn(ACol);
  TColumnEh* c = dc >= 0 && dc < columns_->Count() ? columns_->Items(dc) : nullptr;
  if (c == nullptr) return String();
  if (!c->EditMask().empty()) return c->EditMask();
  if (c->KeyList()->Count() > 0) return String();
  return c->Field() != nullptr ? c->Field()->EditMask() : String();
}

int TCustomDBGridEh::GetEditLimit() {
  TColumnEh* c = SelectedColumn();
  if (c != nullptr && c->KeyList()->Count() > 0) return 0;
  TField* f = SelectedField();
  // Size counts characters: the editor's MaxLength does too.
  return f != nullptr && IsStringField(f) ? f->Size() : 0;
}

bool TCustomDBGridEh::IsLookupKeyInList(TColumnEh* Column) {
  TField* f = Column != nullptr ? Column->Field() : nullptr;
  if (f == nullptr || f->FieldKind() != fkLookup || f->KeyFields().empty() || f->DataSet() == nullptr) return false;
  TDataSet* lds = Column->GetLookupDataSet();
  if (lds == nullptr || !lds->Active()) return false;
  const Variant key = f->DataSet()->FieldValues(f->KeyFields());
  if (VarIsNull(key)) return false;
  // The lookup dataset is being edited elsewhere: it cannot be searched
  // without posting, so the key counts as listed (the field's own text shows).
  if (lds->State() != dsBrowse) return true;
  return LookupQuietlyEh(lds, f->LookupKeyFields(), key, TLocateOptions{loCaseInsensitive}, String(), nullptr);
}


void TCustomDBGridEh::SetEditText(int ACol, int ARow, const String& Value) {
  if (writing_edit_text_) return;
  const bool changed = Value != edit_text_;
  edit_text_ = Value;
  // A typed text: a lookup or key list finds its key when it is written.
  if (changed) lookup_key_chosen_ = false;
  if (changed && data_link_->Active() && data_link_->Editing()) data_link_->Modified();
  // The editor hands its text back as it leaves its cell: the text goes to
  // the column it was typed for, wherever that column is now. A layout that
  // hides the editor leaves the text pending: the layout's end decides
  // where it stays (FollowEditColumn).
  if ((ACol != Col() || ARow != Row()) && !in_layout_ && data_link_->Active() && data_link_->IsModified()) {
    const int dc = RawToDataColumn(ACol);
    if (edit_column_ != nullptr) WriteEditText(edit_column_, Value);
    else if (dc >= 0 && dc < columns_->Count()) WriteEditText(columns_->Items(dc), Value);
  }
}

bool TCustomDBGridEh::CellTextPending() const {
  return data_link_->Active() && data_link_->IsModified() &&
         (edit_column_ == nullptr || edit_column_ == SelectedColumn());
}

void TCustomDBGridEh::GetEditCellParams(TColumnEh* Column, const String& Text, TColCellParamsEh* Params) {
  Params->Background = Column->Color();
  Params->Font->Assign(Column->Font());
  Params->State = TGridDrawState{gdFocused};
  Params->Text = Text;
  Params->ImageIndex = -1;
  TColor background = Params->Background;
  GetCellParams(Column, Params->Font.get(), background, Params->State);
  Params->Background = background;
  Column->GetColCellParams(true, Params);
}

bool TCustomDBGridEh::CanModifyCell(TColumnEh* Column, bool TryEdit) {
  if (Column == nullptr || !Column->CanModify(false)) return false;
  // The cell parameters start read-only as the column is, which CanModify
  // just found writable; only the column's cell parameters can make them
  // read-only (the grid's handler sets the look alone). When they cannot,
  // the look is not built: an import asks this for every cell.
  if (Column->CellParamsDecideReadOnly()) {
    TColCellParamsEh params;
    GetEditCellParams(Column, String(), &params);
    if (params.ReadOnly) return false;
  }
  return !TryEdit || Column->CanModify(true);
}

bool TCustomDBGridEh::IsEditedField(TField* Field) {
  TColumnEh* c = SelectedColumn();
  TField* f = c != nullptr ? c->Field() : nullptr;
  if (f == nullptr || Field == nullptr) return false;
  if (Field == f) return true;
  if (f->FieldKind() != fkLookup || f->DataSet() == nullptr || f->KeyFields().empty()) return false;
  std::vector<TField*> keys;
  f->DataSet()->GetFieldList(keys, f->KeyFields());
  return std::find(keys.begin(), keys.end(), Field) != keys.end();
}

void TCustomDBGridEh::WriteEditText(TColumnEh* Column, const String& Text) {
  writing_edit_text_ = true;
  try {
    WriteColumnText(Column, Text);
  } catch (...) {
    writing_edit_text_ = false;
    throw;
  }
  writing_edit_text_ = false;
  // The cell's text is in its field: nothing is pending any more.
  data_link_->ClearModified();
}

// What the cell shows goes to its field: a key chosen from a list (the
// drop-down, the key list, the special row) as chosen; a typed text through
// the pick list, the key list or the lookup dataset.
void TCustomDBGridEh::WriteColumnText(TColumnEh* Column, const String& Text) {
  TColumnEh* c = Column;
  TField* f = c->Field();
  const String& text = Text;
  if (f == nullptr) {
    c->UpdateData(text, Variant(text), true);
    return;
  }
  // Every write of a cell's text (leaving the cell, Post, a walk, a layout
  // change) adds it to the column's most-recently-used list.
  auto put = [&](const Variant& Value, bool UseText) {
    c->UpdateData(text, Value, UseText);
    if (c->MRUList()->Active() && c->MRUList()->AutoAdd()) c->MRUList()->Add(text);
  };
  auto not_in_list = [&]() {
    bool recheck = false;
    c->OnNotInList()(c, text, recheck);
    return recheck;
  };
  // A text the list cannot take is refused: the text stays pending in the
  // cell and the record keeps its value.
  auto refuse = [&]() { RaiseNotInListEh(text, f); };
  const bool chosen = lookup_key_chosen_ && !VarIsEmpty(lookup_key_value_);
  switch (c->GetColumnType()) {
    case cckPickList:
      if (c->PickList()->IndexOf(text) < 0 && c->OnNotInList()) not_in_list();
      put(Variant(text), true);
      return;
    case cckKeyPickList: {
      Variant value = Null();
      if (chosen) {
        value = lookup_key_value_;
      } else if (!text.empty()) {
        int i = c->PickList()->IndexOf(text);
        if (i < 0 && !c->OnNotInList()) refuse();
        if (i < 0 && not_in_list()) i = c->PickList()->IndexOf(text);
        if (i >= 0 && i < c->KeyList()->Count()) value = Variant(c->KeyList()->Strings(i));
      }
      put(value, false);
      return;
    }
    default: break;
  }
  if (f->FieldKind() == fkLookup && !f->KeyFields().empty()) {
    Variant keys = Null();
    if (lookup_key_chosen_) {
      if (!VarIsEmpty(lookup_key_value_)) keys = lookup_key_value_;
    } else if (!text.empty()) {
      TDataSet* lds = f->LookupDataSet();
      if (lds == nullptr || !lds->Active()) refuse();
      // The lookup dataset is searched without moving its cursor or posting
      // an edit pending there.
      const TLocateOptions opts{loCaseInsensitive};
      auto find = [&]() {
        return LookupQuietlyEh(lds, f->LookupResultField(), Variant(text), opts, f->LookupKeyFields(), &keys);
      };
      bool found = find();
      if (!found && c->OnNotInList() && not_in_list()) found = find();
      if (!found) refuse();
    }
    std::vector<TField*> key_fields;
    f->DataSet()->GetFieldList(key_fields, f->KeyFields());
    if (!FieldsCanModify(key_fields)) throw EDatabaseError(Format(SFieldReadOnly, {f->DisplayName()}));
    data_link_->Edit();
    put(keys, false);
    return;
  }
  put(Variant(text), true);
}
