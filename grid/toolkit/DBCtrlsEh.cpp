/*
 * Implements a data-aware masked edit box together with two helpers: a field link that ties it to
 * one or more dataset fields, and the image settings drawn inside it. The link's callbacks drive
 * the editor. A record change calls DataChanged, which shows the field's text. Typing calls
 * Change, which marks the link modified. Leaving calls the link's UpdateRecord, which reaches the
 * editor's UpdateData through the link's update-data callback and writes the text back. With no
 * data source and no field name, the link keeps its own Variant value in place of a field. A grid
 * can host the editor through IInplaceEditHolderEh; the holder then sees its keys and messages
 * first. AfterConstruction must run before use, since it makes every part.
 */
#include "grid/toolkit/DBCtrlsEh.h"
#include "grid/toolkit/DBCtrlsEh_Internal.h"

#include <cmath>

#include "grid/toolkit/DBCtrlsEh_Internal.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Popup.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/UnitInit.h"

// ---------------------------------------------------------------------------
// TEditImageEh

TEditImageEh::TEditImageEh(TWinControl* EditControl) : edit_control_(EditControl) {}

// Copies through the setters, so a changed image list, visibility or width notifies the editor.
// Sources of any other class go to the base Assign.
void TEditImageEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TEditImageEh*>(Source);
  if (src == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  SetImages(src->images_);
  SetImageIndex(src->image_index_);
  SetVisible(src->visible_);
  SetWidth(src->width_);
}

// The editor computes its image width, margins and height when its window
// is made.
void TEditImageEh::Changed() {
  // The editor answers this message in Dispatch by recreating its window, adjusting its height and
  // rebuilding its button list. Without an editor, nothing happens.
  if (edit_control_ != nullptr) edit_control_->Perform(CM_EDITIMAGECHANGEDEH);
}

void TEditImageEh::SetImageIndex(int Value) {
  if (image_index_ == Value) return;
  image_index_ = Value;
  // The index changes neither width nor height, so a repaint is enough and the window is not
  // recreated.
  if (edit_control_ != nullptr) edit_control_->Invalidate();
}

void TEditImageEh::SetImages(TCustomImageList* Value) {
  if (images_ == Value) return;
  images_ = Value;
  // Lets the editor's Notification clear Images when the list is freed, so no dangling pointer
  // stays behind.
  if (images_ != nullptr && edit_control_ != nullptr) images_->FreeNotification(edit_control_);
  Changed();
}

void TEditImageEh::SetUseImageHeight(bool Value) {
  if (use_image_height_ == Value) return;
  use_image_height_ = Value;
  Changed();
}

void TEditImageEh::SetVisible(bool Value) {
  if (visible_ == Value) return;
  visible_ = Value;
  Changed();
}

void TEditImageEh::SetWidth(int Value) {
  if (width_ == Value) return;
  width_ = Value;
  Changed();
}

// ---------------------------------------------------------------------------
// TFieldDataLinkEh

TFieldDataLinkEh::TFieldDataLinkEh() { SetVisualControl(true); }

void TFieldDataLinkEh::SetFieldName(const String& Value) {
  if (field_name_ == Value) return;
  field_name_ = Value;
  UpdateField();
  UpdateDataIndependent();
}

void TFieldDataLinkEh::SetDataSource(TDataSource* Value) {
  if (DataSource() == Value) return;
  TDataLink::SetDataSource(Value);
  UpdateDataIndependent();
}

void TFieldDataLinkEh::SetMultipleFields(bool Value) {
  if (multiple_fields_ == Value) return;
  multiple_fields_ = Value;
  UpdateField();
}

void TFieldDataLinkEh::UpdateDataIndependent() {
  // The link is independent only when both the data source and the field name are empty. For
  // example, clearing the field name of a link with no data source flips it to independent. The
  // value then resets to Null, the field list empties and RecordChanged shows the Null value.
  // Nothing happens unless the state flips.
  const bool independent = DataSource() == nullptr && field_name_.empty();
  if (independent == data_independent_) return;
  data_independent_ = independent;
  value_ = Null();
  UpdateField();
  if (data_independent_) RecordChanged(nullptr);
}

// Rebuilds the list of bound fields. Single-field mode looks the field up through the control when
// there is one, else through FieldByName. Multiple-field mode collects every field named in the
// name list.
void TFieldDataLinkEh::UpdateField() {
  std::vector<TField*> found;
  if (TDataLink::Active() && !field_name_.empty()) {
    TDataSet* ds = DataSet();
    if (!multiple_fields_) {
      found.push_back(control_ != nullptr ? GetFieldProperty(ds, control_, field_name_) : ds->FieldByName(field_name_));
    } else if (control_ != nullptr) {
      CollectFieldsByNames(&found, ds, control_, field_name_);
    } else {
      ds->GetFieldList(found, field_name_);
    }
  }
  // The same fields in the same order mean nothing changed, so neither the editing event nor the
  // data event fires.
  if (found == fields_) return;
  fields_ = std::move(found);
  EditingChanged();
  RecordChanged(nullptr);
}

// An independent link counts as active without any dataset.
bool TFieldDataLinkEh::Active() const { return data_independent_ || (TDataLink::Active() && Field() != nullptr); }

bool TFieldDataLinkEh::CanModify() const {
  if (data_independent_) return true;
  TField* f = Field();
  return f != nullptr && f->CanModify();
}

// A linked editor asks the dataset to edit only when its field can be modified. It returns
// editing_, which the dataset's state sets through EditingChanged. An independent link enters
// editing by itself unless ReadOnly is set.
bool TFieldDataLinkEh::Edit() {
  if (!data_independent_) {
    if (CanModify()) TDataLink::Edit();
    return editing_;
  }
  if (!editing_ && !ReadOnly()) {
    editing_ = true;
    modified_ = false;
    on_editing_change_(this);
  }
  return editing_;
}

// Called by SetByCode before a value is applied, so the field can take it.
void TFieldDataLinkEh::EditDataSet() {
  if (data_independent_ || DataSet() == nullptr) return;
  DataSet()->Edit();
}

void TFieldDataLinkEh::SetEditing(bool Value) {
  if (editing_ == Value) return;
  editing_ = Value;
  // Every switch into or out of editing starts with the text unmodified.
  modified_ = false;
  on_editing_change_(this);
}

void TFieldDataLinkEh::EditingChanged() {
  // An independent link sets its editing flag only in Edit and UpdateData.
  if (data_independent_) return;
  SetEditing(TDataLink::Editing() && CanModify());
}

void TFieldDataLinkEh::ActiveChanged() {
  UpdateField();
  on_active_change_(this);
}

void TFieldDataLinkEh::LayoutChanged() { UpdateField(); }

void TFieldDataLinkEh::DataEvent(TDataEvent Event, NativeInt Info) {
  TDataLink::DataEvent(Event, Info);
  // A non-zero Info rebuilds the field list; zero empties it, so no field is shown or written
  // while it is zero.
  if (Event == deDisabledStateChange) {
    if (Info != 0) UpdateField();
    else fields_.clear();
  }
}

void TFieldDataLinkEh::RecordChanged(TField* Field) {
  // A null Field means the whole record changed. A named field counts only when it is one of the
  // bound fields. The modified flag is cleared after the editor has shown the new data.
  if (Field != nullptr && std::find(fields_.begin(), fields_.end(), Field) == fields_.end()) return;
  on_data_change_(this);
  modified_ = false;
}

// An independent link writes only when modified and also leaves editing here. A linked one writes
// only when a field is bound.
void TFieldDataLinkEh::UpdateData() {
  if (data_independent_) {
    if (modified_) on_update_data_(this);
    editing_ = false;
    modified_ = false;
    return;
  }
  if (modified_ && Field() != nullptr) on_update_data_(this);
  modified_ = false;
}

// Takes the focus only for one of its own fields and only when the control can focus. Clearing
// *Field tells the caller that the request was handled.
void TFieldDataLinkEh::FocusControl(TFieldRef Field) {
  if (Field == nullptr || *Field == nullptr) return;
  if (std::find(fields_.begin(), fields_.end(), *Field) == fields_.end()) return;
  auto* control = dynamic_cast<TWinControl*>(control_);
  if (control == nullptr || !control->CanFocus()) return;
  *Field = nullptr;
  control->SetFocus();
}

// An action runs only when it accepts the data source as its target. It returns false otherwise,
// so the caller can try elsewhere.
bool TFieldDataLinkEh::ExecuteAction(TBasicAction* Action) {
  TDataSource* ds = DataSource();
  if (Action == nullptr || ds == nullptr || !Action->HandlesTarget(ds)) return false;
  Action->ExecuteTarget(ds);
  return true;
}

bool TFieldDataLinkEh::UpdateAction(TBasicAction* Action) {
  TDataSource* ds = DataSource();
  if (Action == nullptr || ds == nullptr || !Action->HandlesTarget(ds)) return false;
  Action->UpdateTarget(ds);
  return true;
}

// An independent link stores the text as a string Variant. A memo field is written as a plain
// string; other fields go through their text conversion.
void TFieldDataLinkEh::SetText(const String& Text) {
  if (data_independent_) {
    value_ = Variant(Text);
    RecordChanged(nullptr);
    return;
  }
  TField* f = Field();
  if (f == nullptr) return;
  if (dynamic_cast<TMemoField*>(f) != nullptr) f->SetAsString(Text);
  else f->SetText(Text);
}

void TFieldDataLinkEh::SetValue(const Variant& Value) {
  if (data_independent_) {
    value_ = Value;
    RecordChanged(nullptr);
    return;
  }
  // With two or more fields, Null clears each one. Any other value must be a Variant array matched
  // by position from its low bound. For example, fields A and B with an array bounded 1..2 give A
  // element 1 and B element 2.
  if (fields_.size() >= 2) {
    if (VarEqualsEh(Value, Null())) {
      for (TField* f : fields_) f->SetValue(Null());
    } else {
      const Integer low = VarArrayLowBound(Value, 1);
      for (size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->SetValue(VarArrayGet(Value, {low + static_cast<Integer>(i)}));
    }
  } else if (TField* f = Field()) {
    f->SetValue(Value);
  }
}

// ---------------------------------------------------------------------------
// TCustomDBEditEh: construction and properties

TCustomDBEditEh::TCustomDBEditEh(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  // Capture keeps mouse presses for the editor while a button is held. The color starts as the
  // window color.
  SetControlStyle(ControlStyle() + TControlStyle{csCaptureMouse, csReplicatable});
  TControl::SetColor(clWindow);
}

// The parts come from the virtual Create... operations, so they are made on
// the complete object (a descendant's own button or link), once.
void TCustomDBEditEh::AfterConstruction() {
  // Only the first call makes the parts, so calling it again leaves them alone. The link comes
  // first because UpdateControlReadOnly reads its editing state. The image comes before
  // UpdateImageIndex reads it.
  TCustomMaskEdit::AfterConstruction();
  if (data_link_ != nullptr) return;
  data_link_ = CreateDataLink();
  data_link_->SetControl(this);
  data_link_->SetOnDataChange([this](TObject*) {
    DataChanged();
    UpdateEditButtonControlsState();
  });
  data_link_->SetOnEditingChange({this, &TCustomDBEditEh::EditingChange});
  data_link_->SetOnUpdateData({this, &TCustomDBEditEh::UpdateData});
  data_link_->SetOnActiveChange({this, &TCustomDBEditEh::ActiveChange});
  edit_button_ = CreateEditButton();
  // A change in either button set rebuilds the button controls.
  edit_button_->SetOnChanged([this](TObject*) { UpdateEditButtonControlList(); });
  edit_buttons_ = CreateEditButtons();
  edit_buttons_->SetOnChanged([this](TObject*) { UpdateEditButtonControlList(); });
  edit_image_ = CreateEditImage();
  mru_list_ = std::make_unique<TMRUListEh>(this);
  mru_list_->SetOnSetDropDown({this, &TCustomDBEditEh::MRUListDropDown});
  mru_list_->SetOnSetCloseUp({this, &TCustomDBEditEh::MRUListCloseUp});
  UpdateControlReadOnly();
  UpdateImageIndex();
}

TCustomDBEditEh::~TCustomDBEditEh() {
  edit_image_.reset();
  edit_button_.reset();
  edit_buttons_.reset();
  data_link_.reset();
  canvas_.reset();
  mru_list_.reset();
}

// The Create operations are virtual, so a descendant may return its own link, buttons or image.
std::unique_ptr<TFieldDataLinkEh> TCustomDBEditEh::CreateDataLink() { return std::make_unique<TFieldDataLinkEh>(); }

std::unique_ptr<TEditButtonEh> TCustomDBEditEh::CreateEditButton() { return std::make_unique<TEditButtonEh>(this); }

std::unique_ptr<TEditButtonsEh> TCustomDBEditEh::CreateEditButtons() {
  return std::make_unique<TEditButtonsEh>(this, CollectionItemFactory<TVisibleEditButtonEh>);
}

std::unique_ptr<TEditImageEh> TCustomDBEditEh::CreateEditImage() { return std::make_unique<TEditImageEh>(this); }

void TCustomDBEditEh::SetReadOnly(bool Value) {
  if (read_only_ == Value) return;
  read_only_ = Value;
  UpdateControlReadOnly();
}

void TCustomDBEditEh::SetHighlightRequired(bool Value) {
  if (highlight_required_ == Value) return;
  highlight_required_ = Value;
  Invalidate();
}

// Whether a handler is set changes the read-only rule: with one, the box stays writable even when
// the link is not editing.
void TCustomDBEditEh::SetOnUpdateData(TUpdateDataEventEh Value) {
  on_update_data_ = std::move(Value);
  UpdateControlReadOnly();
}

void TCustomDBEditEh::SetOnGetImageIndex(TGetImageIndexEventEh Value) {
  on_get_image_index_ = std::move(Value);
  UpdateImageIndex();
}

TAlignment TCustomDBEditEh::DefaultAlignment() {
  TField* f = Field();
  return f != nullptr ? f->Alignment() : taLeftJustify;
}

String TCustomDBEditEh::DefaultEditMask() {
  TField* f = Field();
  return f != nullptr ? f->EditMask() : String();
}

void TCustomDBEditEh::SetAlignment(TAlignment Value) {
  // The first assignment counts as a change even with the same value, because it pins the
  // alignment against the field's own. Word wrap needs a new window; otherwise a repaint is
  // enough.
  const bool changed = !assigned_.Contains(aveAlignment) || alignment_ != Value;
  assigned_.Include(aveAlignment);
  alignment_ = Value;
  if (!changed) return;
  if (word_wrap_) RecreateWnd();
  else Invalidate();
}

void TCustomDBEditEh::SetEditMask(const String& Value) {
  // Marks the mask as assigned, so DataChanged stops copying the field's mask. The text is kept
  // before the mask changes. An independent editor that is loading gets it back, then writes it to
  // its value. A linked editor reads its field again instead.
  assigned_.Include(aveEditMask);
  const String text = EditText();
  TCustomMaskEdit::SetEditMask(Value);
  if (IsLoading() && DataIndependent()) InternalSetText(text);
  if (DataIndependent()) UpdateData(this);
  else DataChanged();
}

void TCustomDBEditEh::RestoreDefaults() {
  // Forgets the assigned alignment and mask, so DataChanged takes both from the field again.
  assigned_ = {};
  if (!DataIndependent()) DataChanged();
  Invalidate();
}

bool TCustomDBEditEh::IsValidChar(WideChar InputChar) {
  TField* f = Field();
  return f == nullptr || f->IsValidChar(InputChar);
}

// ---------------------------------------------------------------------------
// Binding

void TCustomDBEditEh::SetDataSource(TDataSource* Value) {
  // A limit taken from the old field goes with it; DataChanged takes the
  // new field's size.
  if (!IsDesigning() && Value != data_link_->DataSource()) ResetMaxLength();
  // While loading, a fixed data source keeps the link's own source.
  if (!(data_link_->DataSourceFixed() && IsLoading())) data_link_->SetDataSource(Value);
  if (Value != nullptr) Value->FreeNotification(this);
  DataChanged();
  UpdateEditButtonControlsState();
  Invalidate();
}

void TCustomDBEditEh::SetDataField(const String& Value) {
  // The same field again keeps its limit (nothing takes it anew).
  if (!IsDesigning() && !SameText(Value, data_link_->FieldName())) ResetMaxLength();
  data_link_->SetFieldName(Value);
  UpdateEditButtonControlsState();
  Invalidate();
}

// A limit taken from a field: the one last taken (the field may have gone
// with its dataset already) or the size of the field bound now.
void TCustomDBEditEh::ResetMaxLength() {
  // No limit means nothing to reset. For example, a string field of size 20 sets MaxLength and
  // field_max_length_ to 20, and moving to another source resets both to 0. A MaxLength of 50 set
  // by hand differs from the field size and stays.
  if (MaxLength() <= 0) return;
  bool from_field = MaxLength() == field_max_length_;
  if (!from_field) {
    TDataSource* ds = data_link_->DataSource();
    TField* f = ds != nullptr && ds->DataSet() != nullptr ? ds->DataSet()->FindField(data_link_->FieldName()) : nullptr;
    from_field = f != nullptr && (f->DataType() == ftString || f->DataType() == ftWideString) && f->Size() == MaxLength();
  }
  if (!from_field) return;
  SetMaxLength(0);
  field_max_length_ = 0;
}

void TCustomDBEditEh::TakeMaxLengthOf(TField* F) {
  // A wide-string field's Size counts characters, as MaxLength does.
  if (IsDesigning() || MaxLength() != 0 || (F->DataType() != ftString && F->DataType() != ftWideString)) return;
  SetMaxLength(F->Size());
  field_max_length_ = F->Size();
}

void TCustomDBEditEh::ActiveChange(TObject*) {
  ResetMaxLength();
  // The link shows its field before it reports the change: shown again, the
  // field gives its limit anew.
  if (data_link_->Active() && Field() != nullptr) DataChanged();
  UpdateEditButtonControlsState();
}

// A MaxLength read from the form data that matches the field's size is treated as taken from the
// field and dropped.
void TCustomDBEditEh::Loaded() {
  TCustomMaskEdit::Loaded();
  ResetMaxLength();
  if (IsDesigning()) DataChanged();
  UpdateBorderActive();
  AdjustHeight();
}

void TCustomDBEditEh::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomMaskEdit::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Each removed component is detached from whatever part refers to it: data source, image list,
  // drop-down menus, the MRU list box, the button pairs and the grid holder.
  if (data_link_ != nullptr && AComponent == data_link_->DataSource()) SetDataSource(nullptr);
  if (edit_image_ != nullptr && AComponent == edit_image_->Images()) edit_image_->SetImages(nullptr);
  if (auto* menu = dynamic_cast<TPopupMenu*>(AComponent)) {
    if (edit_button_ != nullptr && edit_button_->DropdownMenu() == menu) edit_button_->SetDropdownMenu(nullptr);
    if (edit_buttons_ != nullptr)
      for (int i = 0; i < edit_buttons_->Count(); ++i)
        if (edit_buttons_->Items(i)->DropdownMenu() == menu) edit_buttons_->Items(i)->SetDropdownMenu(nullptr);
  }
  if (AComponent == mru_list_box_) mru_list_box_ = nullptr;
  // The pair controls go with the editor's children, before the editor.
  std::erase_if(pairs_, [&](const ButtonPair& P) { return P.Button == AComponent || P.Divider == AComponent; });
  if (holder_ == AComponent) {
    holder_ = nullptr;
    holder_intf_ = nullptr;
    hosted_ = false;
  }
}

// ---------------------------------------------------------------------------
// Showing and writing the value

String TCustomDBEditEh::ValueToText(const Variant& V) {
  // Arrays, which are the values of several fields, show as empty text. Values that fail to
  // convert also show as empty text.
  if (VarIsArray(V)) return String();
  try {
    return VarToStr(V);
  } catch (const Exception&) {
    return String();
  }
}

void TCustomDBEditEh::DataChanged() {
  TField* f = Field();
  if (f != nullptr) {
    // The field's alignment and mask apply unless they were set on the editor.
    if (f->Alignment() != alignment_ && !assigned_.Contains(aveAlignment)) Invalidate();
    if (!assigned_.Contains(aveEditMask) && TCustomMaskEdit::EditMask() != f->EditMask())
      TCustomMaskEdit::SetEditMask(f->EditMask());
    TakeMaxLengthOf(f);
    // While focused and modifiable, the box shows the field's edit text instead of its display
    // text, and returns before the display path.
    if (focused_ && data_link_->CanModify()) {
      InternalSetText(dynamic_cast<TMemoField*>(f) != nullptr ? f->AsString() : f->Text());
      UpdateControlReadOnly();
      SetModified(false);
      return;
    }
  }
  String text;
  if (f != nullptr) {
    text = dynamic_cast<TMemoField*>(f) != nullptr ? f->AsString() : f->DisplayText();
  } else {
    if (DataIndependent()) text = ValueToText(data_link_->Value());
    // Without a field, a mask taken from an earlier field is dropped; a mask set by hand stays.
    if (!assigned_.Contains(aveEditMask) && !TCustomMaskEdit::EditMask().empty()) TCustomMaskEdit::SetEditMask("");
  }
  SetEditText(text);
  UpdateControlReadOnly();
  SetModified(false);
}

void TCustomDBEditEh::InternalSetText(const String& AText) { TCustomMaskEdit::SetText(AText); }

void TCustomDBEditEh::InternalSetValue(const Variant& AValue) { InternalSetText(ValueToText(AValue)); }

// A linked editor edits its dataset first; one that names a field but has
// no data source has no dataset to edit and only takes the value.
void TCustomDBEditEh::SetByCode(const std::function<void()>& Apply) {
  // At design time a linked editor writes nothing.
  if (IsDesigning() && !DataIndependent()) return;
  data_link_->EditDataSet();
  Apply();
  // The in_update_data_ guard stops a recursive write when an OnUpdateData handler sets Text
  // itself.
  if (!in_update_data_) UpdateData(this);
}

void TCustomDBEditEh::SetText(const String& Value) {
  SetByCode([&] { InternalSetText(Value); });
}

void TCustomDBEditEh::SetVarValue(const Variant& Value) {
  SetByCode([&] { InternalSetValue(Value); });
}

void TCustomDBEditEh::UpdateData(TObject*) {
  // ValidateEdit checks the masked text against the mask before anything is written.
  if (focused_) ValidateEdit();
  bool handled = false;
  // A handler that sets handled takes over the write, and the link is then left as it is.
  WithFlagSet(in_update_data_, [&] { on_update_data_(this, handled); });
  if (!handled) UpdateDataLinkValue();
  SetModified(false);
  // Adds the text to the MRU list only when auto-add is on, the list is active and the editor is
  // showing.
  if (mru_list_->AutoAdd() && mru_list_->Active() && Showing()) mru_list_->Add(Text());
}

void TCustomDBEditEh::UpdateDataLinkValue() {
  // An independent editor keeps EditText, the masked text as shown. A linked one writes Text to
  // its field.
  if (DataIndependent()) data_link_->SetText(EditText());
  else data_link_->SetText(Text());
}

void TCustomDBEditEh::Change() {
  data_link_->SetModified();
  // WndProc watches this flag and runs MRUTextChanged after the message that changed the text.
  text_changed_ = true;
  TCustomMaskEdit::Change();
  UpdateImageIndex();
}

// The mask edit asks this before any change. The link's Edit decides, so an uneditable dataset
// refuses typing.
bool TCustomDBEditEh::EditCanModify() { return data_link_->Edit(); }

void TCustomDBEditEh::Reset() {
  data_link_->Reset();
  SelectAll();
}

void TCustomDBEditEh::EditingChange(TObject*) { UpdateControlReadOnly(); }

void TCustomDBEditEh::UpdateControlReadOnly() {
  // The box is read-only when ReadOnly is set, or when the link is not editing and no OnUpdateData
  // handler can take the text. A hosting grid may also refuse edits.
  bool ro = read_only_ || (!data_link_->Editing() && !on_update_data_);
  if (!ro && hosted_ && holder_intf_ != nullptr && !holder_intf_->InplaceEditCanModify(this)) ro = true;
  TCustomEdit::SetReadOnly(ro);
}

// Numeric values pick the image, rounded half away from zero: 2.6 and 2.5 both give index 3. The
// OnGetImageIndex handler has the last word. Other values keep DefaultImageIndex.
void TCustomDBEditEh::UpdateImageIndex() {
  if (edit_image_ == nullptr || !edit_image_->Visible() || edit_image_->Images() == nullptr) return;
  int index = DefaultImageIndex();
  const Variant v = GetVariantValue();
  switch (VarType(v)) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
      index = static_cast<int>(std::lround(v.AsDouble()));
      break;
    default:
      break;
  }
  on_get_image_index_(this, index);
  edit_image_->SetImageIndex(index);
}

// Marks an empty required field only while its dataset is inserting. OnCheckDrawRequired may
// override the result.
bool TCustomDBEditEh::DrawRequiredState() {
  bool draw = false;
  if (highlight_required_ && data_link_->Active() && data_link_->DataSet() != nullptr &&
      data_link_->DataSet()->State() == dsInsert) {
    TField* f = Field();
    draw = f != nullptr && f->Required() && f->IsNull();
  }
  on_check_draw_required_(this, draw);
  return draw;
}

// ---------------------------------------------------------------------------
// Focus

void TCustomDBEditEh::SetFocused(bool Value) {
  if (focused_ == Value) return;
  focused_ = Value;
  if (Alignment() != taLeftJustify && !IsMasked()) Invalidate();
  // Resetting makes the link report the record again, so DataChanged switches between the edit
  // text and the display text.
  data_link_->Reset();
}

void TCustomDBEditEh::DoEnter() {
  SetFocused(true);
  TCustomMaskEdit::DoEnter();
  UpdateBorderActive();
}

// Leaving writes the value back; when the record refuses it the editor keeps
// the focus and shows what was typed selected.
void TCustomDBEditEh::DoExit() {
  TCustomMaskEdit::DoExit();
  // A control being destroyed writes nothing back.
  if (IsDestroying()) return;
  try {
    data_link_->UpdateRecord();
  } catch (...) {
    SelectAll();
    if (CanFocus()) SetFocus();
    // Rethrows after restoring the focus, so the caller still sees the failure.
    throw;
  }
  SetFocused(false);
  CheckCursor();
  UpdateBorderActive();
}

void TCustomDBEditEh::SetFocus() {
  // A hosted editor takes the focus only while it is shown; otherwise the call does nothing.
  if (hosted_) {
    if (Showing()) TCustomMaskEdit::SetFocus();
    return;
  }
  TCustomMaskEdit::SetFocus();
}

// ---------------------------------------------------------------------------
// Keys

void TCustomDBEditEh::KeyDown(Word& Key, TShiftState Shift) {
  // The holder sees each key first and consumes it by setting Key to 0. The same check follows the
  // base handler.
  if (hosted_ && holder_intf_ != nullptr) holder_intf_->InplaceEditKeyDown(this, Key, Shift);
  if (Key == 0) return;
  TCustomMaskEdit::KeyDown(Key, Shift);
  if (Key == 0) return;
  const TShortCut sc = ShortCut(Key, Shift);
  auto operate = [&](int Pair) {
    // Pair 0 belongs to the main edit button, and pair i+1 to extra button i. A pressed shortcut
    // both pushes the button down and clicks it.
    TEditButtonControlEh* control = pairs_.at(static_cast<size_t>(Pair)).Button;
    bool autoRepeat = false;
    control->EditButtonDown(false, autoRepeat);
    control->Click();
    Key = 0;
  };
  if (sc != 0 && !pairs_.empty()) {
    if (edit_button_->ShortCut() == sc && edit_button_->Visible()) {
      operate(0);
      return;
    }
    // The loop also stops at the end of pairs_, so a button without a pair is never looked up.
    for (int i = 0; i < edit_buttons_->Count() && i + 1 < static_cast<int>(pairs_.size()); ++i) {
      if (edit_buttons_->Items(i)->ShortCut() == sc && edit_buttons_->Items(i)->Visible()) {
        operate(i + 1);
        return;
      }
    }
  }
  // Ctrl+A selects everything. Delete and Shift+Insert change the text, so they start editing
  // first.
  if (Key == 'A' && Shift == TShiftState{ssCtrl}) {
    SelectAll();
  } else if ((Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))) && !read_only_) {
    data_link_->Edit();
  }
}

void TCustomDBEditEh::KeyPress(WideChar& Key) {
  if (hosted_ && holder_intf_ != nullptr) holder_intf_->InplaceEditKeyPress(this, Key);
  if (Key == 0) return;
  TCustomMaskEdit::KeyPress(Key);
  if (Key == 0) return;
  // Characters the bound field rejects beep and are dropped. Control characters below 32 are not
  // checked.
  if (!DataIndependent() && Field() != nullptr && Key >= 32 && !Field()->IsValidChar(Key)) {
    MessageBeep(0);
    Key = 0;
    return;
  }
  constexpr WideChar kBack = 8, kCtrlV = 22, kCtrlX = 24, kEscape = 27;
  // Esc restores the field's value and selects it, instead of passing the key on.
  if (Key == kEscape) {
    data_link_->Reset();
    SelectAll();
    Key = 0;
    return;
  }
  // Backspace, Ctrl+V, Ctrl+X and printable characters change the text, so they start editing
  // first.
  if ((Key == kBack || Key == kCtrlV || Key == kCtrlX || Key >= 32) && !read_only_) data_link_->Edit();
}

void TCustomDBEditEh::KeyUp(Word& Key, TShiftState Shift) {
  if (hosted_ && holder_intf_ != nullptr) holder_intf_->InplaceEditKeyUp(this, Key, Shift);
  if (Key == 0) return;
  TCustomMaskEdit::KeyUp(Key, Shift);
}

bool TCustomDBEditEh::ExecuteAction(TBasicAction* Action) {
  return TCustomMaskEdit::ExecuteAction(Action) || data_link_->ExecuteAction(Action);
}

bool TCustomDBEditEh::UpdateAction(TBasicAction* Action) {
  return TCustomMaskEdit::UpdateAction(Action) || data_link_->UpdateAction(Action);
}

// ---------------------------------------------------------------------------
// Hosting in a grid

void TCustomDBEditEh::SetInplaceEditHolder(TWinControl* Holder) {
  if (Holder == nullptr) {
    holder_ = nullptr;
    holder_intf_ = nullptr;
    hosted_ = false;
    UpdateControlReadOnly();
    return;
  }
  auto* intf = dynamic_cast<IInplaceEditHolderEh*>(Holder);
  if (intf == nullptr) throw Exception("InplaceEditHolder have to support IInplaceEditHolderEh interface");
  holder_ = Holder;
  holder_intf_ = intf;
  hosted_ = true;
  Holder->FreeNotification(this);
  UpdateControlReadOnly();
}

void TCustomDBEditEh::SetEditorBounds(const TRect& R) {
  if (R.Width() <= 0 || R.Height() <= 0) {
    if (!HandleAllocated()) return;
    const bool hadFocus = Focused();
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE);
    TControl::SetVisible(false);
    if (hadFocus && holder_ != nullptr && holder_->CanFocus()) holder_->SetFocus();
    return;
  }
  HandleNeeded();
  Invalidate();
  const bool wasHidden = !TControl::Visible();
  if (holder_ != nullptr) Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(holder_));
  SetBounds(R.Left, R.Top, R.Width(), R.Height());
  TControl::SetVisible(true);
  if (wasHidden) Repaint();
  if (holder_ != nullptr && holder_->Focused()) SetFocus();
}

// ---------------------------------------------------------------------------
// Messages

void TCustomDBEditEh::WndProc(TMessage& Message) {
  // The holder sees each message first, and a non-zero result ends it here.
  if (hosted_ && holder_intf_ != nullptr) {
    holder_intf_->InplaceEditWndProc(this, Message);
    if (Message.Result != 0) return;
    if (Message.Msg == WM_SETFOCUS) {
      TCustomForm* form = GetParentForm(this);
      // The focus is dropped unless the form accepts the holder as its focused control.
      if (form != nullptr && !form->SetFocusedControl(holder_)) return;
    } else if (Message.Msg == WM_LBUTTONDOWN) {
      TPoint pos{};
      int32_t time = 0;
      holder_intf_->GetMouseDownInfo(pos, time);
      const TPoint here = ClientToScreen(TPoint{static_cast<int16_t>(Message.LParam & 0xFFFF),
                                               static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF)});
      // A zero time means the holder recorded no press. Otherwise, when IsDoubleClickCandidate
      // accepts the holder's last press and this one with the time between them, this press
      // becomes a double click.
      if (time != 0 && IsDoubleClickCandidate(pos, here, GetMessageTime() - time)) Message.Msg = WM_LBUTTONDBLCLK;
    }
  }
  // While the MRU list is dropped down, it may consume the message.
  if (mru_list_->DroppedDown() && MRUListMessage(Message)) return;
  // Cleared before each message, so MRUTextChanged runs only for a text change made while handling
  // this one.
  text_changed_ = false;
  TCustomMaskEdit::WndProc(Message);
  if (text_changed_) {
    text_changed_ = false;
    MRUTextChanged();
  }
}

void TCustomDBEditEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_GETDATALINK:
      // Hands out the link without giving up ownership; the editor still owns it.
      Message.Result = reinterpret_cast<LRESULT>(data_link_.get());
      return;
    case CM_EDITIMAGECHANGEDEH:
      RecreateWnd();
      AdjustHeight();
      UpdateEditButtonControlList();
      return;
    case CM_WANTSPECIALKEY:
      TCustomMaskEdit::Dispatch(Message);
      // A modified box wants Escape, so the key reverts the text instead of reaching the dialog.
      if (Message.WParam == VK_ESCAPE && Modified()) Message.Result = 1;
      return;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
      if (want_tabs_) code |= DLGC_WANTTAB;
      if (want_returns_) code |= DLGC_WANTALLKEYS;
      // A hosted editor also wants Tab whenever its holder does.
      if (hosted_ && holder_ != nullptr && (holder_->Perform(WM_GETDLGCODE) & DLGC_WANTTAB)) code |= DLGC_WANTTAB;
      Message.Result = code;
      return;
    }
    case WM_LBUTTONDOWN:
      TCustomMaskEdit::Dispatch(Message);
      // Releases a capture left by a press that did not give the editor the focus.
      if (MouseCapture() && !Focused()) SetMouseCapture(false);
      return;
    case WM_SETCURSOR:
      // The arrow over the buttons and the image; the text's own elsewhere.
      if (reinterpret_cast<HWND>(Message.WParam) == Handle() &&
          LOWORD(static_cast<uintptr_t>(Message.LParam)) == HTCLIENT &&
          InButtonOrImageArea(ScreenToClient(GetCursorPos()))) {
        ::SetCursor(Screen->Cursors(crArrow));
        Message.Result = 1;
        return;
      }
      TCustomMaskEdit::Dispatch(Message);
      return;
    case WM_SYSCOLORCHANGE:
      TCustomMaskEdit::Dispatch(Message);
      ClearButtonsBitmapCache();  // the button faces are painted anew
      return;
    case WM_PASTE:
    case WM_CUT:
    case WM_UNDO:
      // Paste, cut and undo change the text, so they start editing first.
      if (!read_only_) data_link_->Edit();
      TCustomMaskEdit::Dispatch(Message);
      return;
    case WM_SIZE:
      TCustomMaskEdit::Dispatch(Message);
      UpdateEditButtonControlList();
      return;
    case CM_MOUSEENTER:
      mouse_over_ = true;
      UpdateBorderActive();
      TCustomMaskEdit::Dispatch(Message);
      return;
    case CM_MOUSELEAVE:
      mouse_over_ = false;
      UpdateBorderActive();
      TCustomMaskEdit::Dispatch(Message);
      return;
    case CM_COLORCHANGED:
    case CM_ENABLEDCHANGED:
      TCustomMaskEdit::Dispatch(Message);
      UpdateEditButtonControlsState();
      return;
    case CM_RECREATEWND: {
      // The focus flag is read before the window is made anew, so the active border can be drawn
      // again afterwards.
      const bool wasFocused = focused_;
      TCustomMaskEdit::Dispatch(Message);
      if (wasFocused) UpdateBorderActive();
      return;
    }
    default:
      TCustomMaskEdit::Dispatch(Message);
  }
}

// Enter and Tab reach the edit box only when wanted; a line feed never.
// Presses on the buttons and the image reach it only while it holds the
// mouse (they place no caret and select no text).
void TCustomDBEditEh::DefaultHandler(TMessage& Message) {
  if (Message.Msg == WM_CHAR) {
    const WPARAM ch = Message.WParam;
    // A zeroed character is ignored by the edit box.
    if ((ch == VK_RETURN && !want_returns_) || (ch == VK_TAB && !want_tabs_) || ch == 10) Message.WParam = 0;
  } else if (Message.Msg >= WM_LBUTTONDOWN && Message.Msg <= WM_MBUTTONDBLCLK && !MouseCapture() &&
             InButtonOrImageArea(TPoint{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)})) {
    // Returning here keeps these presses away from the text box.
    Message.Result = 0;
    return;
  }
  TCustomMaskEdit::DefaultHandler(Message);
}

void TCustomDBEditEh::FilterMRUItem(const String& Item, bool& Accept) {
  const String text = Text();
  // Case-sensitive matching compares the first bytes of Item with the text. Otherwise the first N
  // code points of Item are compared without case, where N is the text's length in code points.
  // For example, the text "ab" accepts "ABC". OnFilterItem gets the final say.
  if (mru_list_->CaseSensitive()) {
    Accept = Item.compare(0, text.size(), text) == 0;
  } else {
    const std::u32string head = Utf8ToUtf32(Item).substr(0, Utf8ToUtf32(text).size());
    Accept = AnsiSameText(Utf32ToUtf8(head), text);
  }
  mru_list_->OnFilterItem()(this, Accept);
}

// ---------------------------------------------------------------------------
// The unit

namespace {

void InitDBCtrlsEh() {
  // Registers the classes with their published properties and their defaults, such as an image
  // index of -1 and a hidden image.
  RegisterClass<TEditImageEh, TPersistent>("TEditImageEh")
      .Prop("ImageIndex", &TEditImageEh::ImageIndex, &TEditImageEh::SetImageIndex, -1)
      .Prop("Images", &TEditImageEh::Images, &TEditImageEh::SetImages)
      .Prop("UseImageHeight", &TEditImageEh::UseImageHeight, &TEditImageEh::SetUseImageHeight, true)
      .Prop("Visible", &TEditImageEh::Visible, &TEditImageEh::SetVisible, false)
      .Prop("Width", &TEditImageEh::Width, &TEditImageEh::SetWidth, 0);
  RegisterClass<TCustomDBEditEh, TCustomMaskEdit>("TCustomDBEditEh");
  auto edit = RegisterClass<TDBEditEh, TCustomDBEditEh>("TDBEditEh");
  PublishDBEditEhProps(edit);
  RegisterDBComboBoxEhClasses();
  RegisterClass<TCustomDBCheckBoxEh, TButtonControl>("TCustomDBCheckBoxEh");
  RegisterClass<TDBCheckBoxEh, TCustomDBCheckBoxEh>("TDBCheckBoxEh")
      .Prop("Alignment", &TCustomDBCheckBoxEh::Alignment, &TCustomDBCheckBoxEh::SetAlignment, taRightJustify)
      .Prop("AllowGrayed", &TCustomDBCheckBoxEh::AllowGrayed, &TCustomDBCheckBoxEh::SetAllowGrayed, false)
      .Prop("AlwaysShowBorder", &TCustomDBCheckBoxEh::AlwaysShowBorder, &TCustomDBCheckBoxEh::SetAlwaysShowBorder,
            false)
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("Checked", &TCustomDBCheckBoxEh::Checked, &TCustomDBCheckBoxEh::SetChecked, false)
      .Prop("DataField", &TCustomDBCheckBoxEh::DataField, &TCustomDBCheckBoxEh::SetDataField)
      .Prop("DataSource", &TCustomDBCheckBoxEh::DataSource, &TCustomDBCheckBoxEh::SetDataSource)
      .Prop("Flat", &TCustomDBCheckBoxEh::Flat, &TCustomDBCheckBoxEh::SetFlat, false)
      .Prop("ReadOnly", &TCustomDBCheckBoxEh::ReadOnly, &TCustomDBCheckBoxEh::SetReadOnly, false)
      .Prop("State", &TCustomDBCheckBoxEh::State, &TCustomDBCheckBoxEh::SetState)
      .Stored(&TCustomDBCheckBoxEh::IsStateStored)
      .Prop("ValueChecked", &TCustomDBCheckBoxEh::ValueChecked, &TCustomDBCheckBoxEh::SetValueChecked)
      .Prop("ValueUnchecked", &TCustomDBCheckBoxEh::ValueUnchecked, &TCustomDBCheckBoxEh::SetValueUnchecked);
}

// These units come before this one.
constexpr const TUnit* kUses[] = {&unit_ToolCtrlsEh, &unit_Mask};

}  // namespace

// Names the unit with its dependencies and the function that registers its classes; it has no
// finalizer.
constinit const TUnit unit_DBCtrlsEh("DBCtrlsEh", kUses, InitDBCtrlsEh, nullptr);
