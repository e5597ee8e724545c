/*
 * Implements a find dialog for a data grid, shared as one instance that ExecuteDBGridEhFindDialog
 * creates on first use and reuses. Execute binds the dialog to a grid, fills the "find in" combo
 * box with the columns to search plus an "<All>" entry, and shows the form either modal or
 * stay-on-top. cbFindInChange turns the chosen entry into columns_, and bFindClick walks the
 * dataset records and those columns cell by cell from cur_column_, moving the grid to the first
 * match. SetGrid subscribes to the grid's free notification and column changes, which mark the
 * list stale so it is refilled before its next use.
 */
#include "grid/datagrid/DBGridEhFindDlgs.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

// Generated from resources/DBGridEhFindDlgs.dfm.
void RegisterDBGridEhFindDlgsResources();

// Null until unit initialization sets it, and null again after finalization.
TExecuteDBGridEhFindDialogProc ExecuteDBGridEhFindDialogProc = nullptr;

namespace {

// Caption of the final list entry; together with a null item object it means every listed column
// is searched.
const char kAll[] = "<All>";
// Created by ExecuteDBGridEhFindDialog, cleared by the destructor and deleted at finalization.
TDBGridEhFindDlg* g_dialog = nullptr;

}  // namespace

TDBGridEhFindDlg::TDBGridEhFindDlg(TComponent* AOwner)
    : TForm(AOwner), columns_(std::make_unique<TColumnsEhList>()) {}

TDBGridEhFindDlg::~TDBGridEhFindDlg() {
  // Unsubscribing first keeps the grid from calling back into a destroyed dialog.
  SetGrid(nullptr);
  if (g_dialog == this) g_dialog = nullptr;
}

void TDBGridEhFindDlg::SetGrid(TCustomDBGridEh* Grid) {
  // Returning early keeps the handlers from being registered twice for the same grid.
  if (grid_ == Grid) return;
  if (grid_ != nullptr) {
    grid_->RemoveColumnsChangeHandler({this, &TDBGridEhFindDlg::GridColumnsChanged});
    grid_->RemoveFreeNotification(this);
  }
  grid_ = Grid;
  if (grid_ != nullptr) {
    grid_->FreeNotification(this);
    grid_->AddColumnsChangeHandler({this, &TDBGridEhFindDlg::GridColumnsChanged});
  }
}

void TDBGridEhFindDlg::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  if (Operation != opRemove || AComponent != grid_) return;
  // The grid goes: forget it and its columns.
  grid_ = nullptr;
  columns_->Clear();
  columns_arr_.clear();
  cur_column_ = -1;
  // Refilling leaves only "<All>", so no list item keeps a pointer to the freed grid's columns.
  if (cbFindIn != nullptr) FillFindIn({}, String());
}

void TDBGridEhFindDlg::GridColumnsChanged(TColumnEh* Freed) {
  // The next cbFindInChange or bFindClick rebuilds the list from the grid.
  columns_stale_ = true;
  if (Freed == nullptr) {
    // A column added, or one shown or hidden: a dialog on screen offers
    // the columns there are now (a grid still laying out is asked later).
    if (cbFindIn != nullptr && Visible() && grid_ != nullptr && !grid_->InLayout()) cbFindInChange(cbFindIn);
    return;
  }
  // The freed column leaves both the searched list and the passed array, so neither holds a
  // dangling pointer.
  columns_->Remove(Freed);
  std::erase_if(columns_arr_, [Freed](const TColumnFieldItemEh& Item) { return Item.Column == Freed; });
  if (cbFindIn == nullptr) return;
  // The choice keeps the columns that are left, touching none of them (the
  // grid may be rebuilding its columns).
  TStrings* items = cbFindIn->Items();
  TColumnFieldsArrEh left;
  bool gone = false;
  for (int i = 0; i < items->Count(); ++i) {
    TObject* column = items->Objects(i);
    if (column == Freed) gone = true;
    else if (column != nullptr) left.push_back({items->Strings(i), static_cast<TColumnEh*>(column)});
  }
  // The list is refilled only if it held the freed column; chosen_ reselects the old entry by
  // caption, or nothing if it was the freed one.
  if (gone) FillFindIn(left, chosen_);
}

// Only visible columns: a match makes its column the current one.
TColumnFieldsArrEh TDBGridEhFindDlg::ColumnChoice() const {
  TColumnFieldsArrEh choice;
  // Columns passed to Execute take priority over the grid's visible columns, and hidden ones are
  // skipped.
  if (from_arr_) {
    for (const TColumnFieldItemEh& item : columns_arr_)
      if (item.Column != nullptr && item.Column->Visible()) choice.push_back(item);
    return choice;
  }
  if (grid_ != nullptr)
    for (int i = 0; i < grid_->VisibleColumns()->Count(); ++i) {
      TColumnEh* c = grid_->VisibleColumns()->Items(i);
      choice.push_back({c->Title()->Caption(), c});
    }
  return choice;
}

void TDBGridEhFindDlg::FillFindIn(const TColumnFieldsArrEh& Choice, const String& Select) {
  const TNotifyEvent change = cbFindIn->OnChange();
  // With OnChange detached, the refill does not trigger cbFindInChange; the handler is restored
  // below.
  cbFindIn->SetOnChange(nullptr);
  TStrings* items = cbFindIn->Items();
  items->Clear();
  for (const TColumnFieldItemEh& item : Choice) items->AddObject(item.Caption, item.Column);
  items->AddObject(kAll, nullptr);
  cbFindIn->KeyItems()->Assign(items);
  // IndexOf gives -1 for a missing caption, leaving nothing selected; cbFindInChange then falls
  // back to "<All>".
  cbFindIn->SetItemIndex(Select.empty() ? -1 : items->IndexOf(Select));
  cbFindIn->SetOnChange(change);
}

void TDBGridEhFindDlg::Execute(TCustomDBGridEh* Grid, const String& Text, const TColumnFieldsArrEh& Columns,
                               bool Modal) {
  cur_column_ = -1;
  cbText->SetText(Text);
  SetGrid(Grid);
  columns_arr_ = Columns;
  // An empty array means the list comes from the grid's visible columns.
  from_arr_ = !Columns.empty();
  // The columns to choose from, then "<All>"; the grid's current column
  // chosen.
  TColumnEh* current = grid_ != nullptr ? grid_->SelectedColumn() : nullptr;
  FillFindIn(ColumnChoice(), current != nullptr ? current->Title()->Caption() : String());
  // The list just filled is current, so it is not rebuilt on the next change.
  columns_stale_ = false;

  first_search_ = true;
  if (Visible()) Close();
  SetActiveControl(cbText);
  // Builds columns_ and resets the search start through cbTextChange.
  cbFindInChange(cbFindIn);
  modal_ = Modal;
  if (Modal) {
    SetFormStyle(fsNormal);
    ShowModal();
  } else {
    SetFormStyle(fsStayOnTop);
    Show();
  }
}

void TDBGridEhFindDlg::cbFindInChange(TObject* /*Sender*/) {
  TStrings* items = cbFindIn->Items();
  if (columns_stale_) {
    // The grid's columns changed since the choice was filled: again from
    // the grid, keeping the column chosen by its caption.
    columns_stale_ = false;
    // The current selection is saved before the refill so that it survives it.
    if (cbFindIn->ItemIndex() >= 0) chosen_ = items->Strings(cbFindIn->ItemIndex());
    FillFindIn(ColumnChoice(), chosen_);
  }
  columns_->Clear();
  // With nothing selected, "<All>" is chosen without firing OnChange again.
  if (cbFindIn->ItemIndex() < 0) {
    const TNotifyEvent change = cbFindIn->OnChange();
    cbFindIn->SetOnChange(nullptr);
    cbFindIn->SetItemIndex(items->IndexOf(kAll));
    cbFindIn->SetOnChange(change);
  }
  const int selected = cbFindIn->ItemIndex();
  if (selected >= 0) chosen_ = items->Strings(selected);
  // For "<All>", every item holding a column is added in list order; with "Name", "City", "<All>",
  // columns_ becomes Name, City.
  if (selected >= 0 && items->Strings(selected) == kAll && items->Objects(selected) == nullptr) {
    for (int i = 0; i < items->Count(); ++i)
      if (auto* c = dynamic_cast<TColumnEh*>(items->Objects(i))) columns_->Add(c);
  } else if (selected >= 0) {
    if (auto* c = dynamic_cast<TColumnEh*>(items->Objects(selected))) columns_->Add(c);
  }
  cbTextChange(cbText);
}

void TDBGridEhFindDlg::cbTextChange(TObject* /*Sender*/) {
  first_search_ = true;
  // Up starts from the last column: with three columns, cur_column_ is 2.
  cur_column_ = cbFindDirection->Text() == "Up" ? columns_->Count() - 1 : 0;
}

void TDBGridEhFindDlg::bCancelClick(TObject* /*Sender*/) { Close(); }

String TDBGridEhFindDlg::CellText(TColumnEh* Column) const {
  // A field-less column yields an empty string when the raw value is used.
  if (cbUseFormat->Checked()) return Column->GetDisplayText();
  TField* f = Column->Field();
  return f != nullptr ? f->AsString() : String();
}

bool TDBGridEhFindDlg::Matches(const String& Cell, const String& Text) const {
  const bool exact = cbCharCase->Checked();
  // For a case-insensitive match, both sides are compared upper-cased.
  const String cell = exact ? Cell : AnsiUpperCase(Cell);
  const String text = exact ? Text : AnsiUpperCase(Text);
  const String kind = cbMatchinType->Text();
  if (kind == "Whole field") return cell == text;
  // Prefix test: cell "ABCD" and text "AB" compare equal over two characters, so they match.
  if (kind == "From beging of field") return cell.compare(0, text.size(), text) == 0;
  return cell.find(text) != String::npos;
}

void TDBGridEhFindDlg::bFindClick(TObject* /*Sender*/) {
  bool backward = cbFindDirection->Text() == "Up";
  // Holding Ctrl reverses the direction for this search only.
  if (GetKeyState(VK_CONTROL) < 0) backward = !backward;
  const String text = cbText->Text();
  // New search text is added to the drop-down history once.
  if (cbText->Items()->IndexOf(text) < 0) cbText->Items()->Add(text);
  if (columns_stale_) cbFindInChange(cbFindIn);
  if (grid_ == nullptr || grid_->DataSource() == nullptr) return;
  TDataSet* ds = grid_->DataSource()->DataSet();
  if (ds == nullptr || !ds->Active() || columns_->Count() == 0) return;
  ds->DisableControls();
  bool found = false;
  {
    const TControlsEnabler enabling(ds);
    // The starting record, returned to when nothing is found.
    const TBookmark start = ds->GetBookmark();
    const int last = columns_->Count() - 1;
    // Clamps a position reset to -1, or one left past a list that has since shrunk.
    if (cur_column_ < 0 || cur_column_ > last) cur_column_ = backward ? last : 0;
    // One step on; false when it runs past the end (the current record,
    // the last or the first, is searched before that).
    auto step = [&] {
      if (!backward) {
        if (cur_column_ < last) {
          ++cur_column_;
          return true;
        }
        ds->Next();
        cur_column_ = 0;
        // Eof after Next means the walk went past the last record.
        return !ds->Eof();
      }
      if (cur_column_ > 0) {
        --cur_column_;
        return true;
      }
      ds->Prior();
      cur_column_ = last;
      return !ds->Bof();
    };
    // "All" starts its first search at the first record and column; later searches continue from
    // the last match.
    if (cbFindDirection->Text() == "All" && first_search_) {
      ds->First();
      cur_column_ = 0;
    }
    bool more = !ds->IsEmpty();
    // After a match, step first so the same cell is not found again.
    if (more && !first_search_) more = step();
    for (; more; more = step()) {
      TColumnEh* column = columns_->Items(cur_column_);
      if (Matches(CellText(column), text)) {
        found = true;
        // The dataset stays on the matching record while the grid selects the matching column.
        grid_->SetSelectedIndex(column->Index());
        first_search_ = false;
        break;
      }
    }
    // When nothing is found, the dataset goes back to where the search began.
    if (!found && ds->BookmarkValid(start)) ds->GotoBookmark(start);
  }
  if (!found) MessageDlg(Format("String \"%s\" not found.", {text}), mtInformation, TMsgDlgButtons{mbOK}, 0);
}

void TDBGridEhFindDlg::FormKeyDown(TObject* /*Sender*/, Word& Key, TShiftState /*Shift*/) {
  if (Key != VK_RETURN && Key != VK_ESCAPE) return;
  // A control that wants Enter or Escape for itself keeps the key.
  if (ActiveControl() != nullptr && ActiveControl()->Perform(CM_WANTSPECIALKEY, Key, 0) != 0) return;
  if (Key == VK_ESCAPE) {
    // In modal mode, Escape is left unhandled here.
    if (!modal_) {
      Close();
      Key = 0;
    }
  } else {
    Key = 0;
    // Enter acts as the Find button; zeroing Key stops any further handling of it.
    bFindClick(bFind);
  }
  cbText->SetModified(false);
}

void ExecuteDBGridEhFindDialog(TCustomDBGridEh* Grid, const String& Text, const String& /*FieldName*/,
                               const TColumnFieldsArrEh& Columns, bool Modal) {
  // Created once with Application as owner; later calls reuse the same form.
  if (g_dialog == nullptr) g_dialog = Create<TDBGridEhFindDlg>(Application);
  g_dialog->Execute(Grid, Text, Columns, Modal);
}

TDBGridEhFindDlg* DBGridEhFindDlg() { return g_dialog; }

// ---------------------------------------------------------------------------
// The unit

namespace {

void InitDBGridEhFindDlgs() {
  RegisterDBGridEhFindDlgsResources();
  using D = TDBGridEhFindDlg;
  // Registers the handlers and fields under the names the form resource uses.
  RegisterClass<D, TForm>("TDBGridEhFindDlg")
      .Method("bFindClick", &D::bFindClick)
      .Method("bCancelClick", &D::bCancelClick)
      .Method("cbFindInChange", &D::cbFindInChange)
      .Method("cbTextChange", &D::cbTextChange)
      .Method("FormKeyDown", &D::FormKeyDown)
      .Field("Label1", &D::Label1)
      .Field("Label2", &D::Label2)
      .Field("cbMatchType", &D::cbMatchType)
      .Field("Label3", &D::Label3)
      .Field("cbText", &D::cbText)
      .Field("cbFindIn", &D::cbFindIn)
      .Field("cbMatchinType", &D::cbMatchinType)
      .Field("cbFindDirection", &D::cbFindDirection)
      .Field("cbCharCase", &D::cbCharCase)
      .Field("cbUseFormat", &D::cbUseFormat)
      .Field("bFind", &D::bFind)
      .Field("bCancel", &D::bCancel);
  // Makes the dialog reachable through the global procedure pointer.
  ExecuteDBGridEhFindDialogProc = &ExecuteDBGridEhFindDialog;
}

void FinalDBGridEhFindDlgs() {
  ExecuteDBGridEhFindDialogProc = nullptr;
  // The destructor unsubscribes from the grid and clears g_dialog.
  delete g_dialog;
}

constexpr const TUnit* kUses[] = {&unit_DBCtrlsEh, &unit_Forms, &unit_StdCtrls};

}  // namespace

// Ties this unit's initialization and finalization to the units it uses.
constinit const TUnit unit_DBGridEhFindDlgs("DBGridEhFindDlgs", kUses, InitDBGridEhFindDlgs, FinalDBGridEhFindDlgs);
