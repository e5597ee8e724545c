// The value-list search frame.
#include "datalayer/F_DBFin1.h"

#include "datalayer/B_DBFBPlus.h"

#include "framework/B_ComCTR.h"
#include "framework/B_Dlg.h"
#include "framework/B_PF.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Hints.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Popup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/UnitInit.h"

// InitF_DBFin1 calls this before it registers the frame class and its fields.
void RegisterF_DBFin1Resources();

namespace {

// The frame width from which the buttons carry captions; e.g. a frame 160 wide gets bare square
// buttons.
constexpr int kCaptionWidth = 161;

// The image list an owner control publishes as "Images", or nullptr.
TCustomImageList* OwnerImages(TWinControl* Owner) {
  // The lookup goes through published properties, so any control type with an "Images" property
  // works; a property that is not a class, or an object that is not an image list, gives nullptr.
  const TPropInfo* prop = Owner != nullptr ? GetPropInfo(Owner, "Images") : nullptr;
  if (prop == nullptr || prop->Kind() != tkClass) return nullptr;
  return dynamic_cast<TCustomImageList*>(prop->GetObj(Owner));
}

}  // namespace

TFormDBFindList::TFormDBFindList(TComponent* AOwner) : TB_FrameControl(AOwner) {}

// Lets go of the binding through HoldDataLink, the same call that code 74 uses to take one.
TFormDBFindList::~TFormDBFindList() { HoldDataLink(link_, nullptr); }

void TFormDBFindList::DataLinkFreed(TB_DBDataLink* Link) {
  // A binding other than the one held is ignored.
  if (Link != link_) return;
  link_ = nullptr;
  // The records shown were the freed binding's.
  if (!ComponentState().Contains(csDestroying)) ShowValueList(String());
}

void TFormDBFindList::AfterConstruction() {
  // The inherited step is where the frame's form resource is read, so handlers go on List and the
  // buttons only after it.
  TB_FrameControl::AfterConstruction();
  TControlStyle cs = ControlStyle();
  cs.Include(csReplicatable);
  SetControlStyle(cs);
  SetTabStop(false);
  SetVisible(false);
  SetOnKeyDown({this, &TFormDBFindList::FormKeyDown});
  SetOnResize({this, &TFormDBFindList::ButtonLayout});
  Constraints()->SetMinWidth(70);
  Constraints()->SetMinHeight(100);
  List->SetOnData({this, &TFormDBFindList::ListData});
  List->SetOnSelectItem({this, &TFormDBFindList::ListSelectItem});
  List->SetOnClick({this, &TFormDBFindList::ListClick});
  List->SetOnDblClick({this, &TFormDBFindList::ListDblClick});
  BB_OK->SetOnClick({this, &TFormDBFindList::OkClick});
  BB_Cancel->SetOnClick({this, &TFormDBFindList::CancelClick});
  // OK stays off until ShowValueList selects a row.
  BB_OK->SetEnabled(false);
  ButtonLayout();
}

void FrameCreateParams(TCreateParams& Params, uint32_t ExStyle) {
  // A pop-up with a thick, resizable border; the window class style is replaced, not added to.
  Params.Style |= WS_POPUP | WS_BORDER | WS_THICKFRAME | WS_CLIPCHILDREN;
  Params.ExStyle |= ExStyle;
  Params.WindowClass.style = CS_SAVEBITS | CS_DROPSHADOW;
}

void FrameButtonLayout(TWinControl* Frame, TB_BitBtn* Ok, TB_BitBtn* Cancel, int CaptionWidth) {
  if (Ok == nullptr || Cancel == nullptr) return;
  const int h = Ok->Height();
  // Example: with buttons 25 high, a frame 40 wide becomes 75, still under the caption width, so
  // both buttons end up 25 wide without text.
  if (Frame->Width() < 2 * h) Frame->SetWidth(3 * h);
  const bool captions = Frame->Width() >= CaptionWidth;
  Ok->TextGroup()->SetText(captions ? "Принять" : "");
  Cancel->TextGroup()->SetText(captions ? "Закрыть" : "");
  Ok->SetWidth(captions ? 80 : h);
  Cancel->SetWidth(captions ? 80 : h);
}

void FrameKeyDown(TObject* Sender, Word& Key, TShiftState Shift, TTabSet* Tabs, TWinControl* List,
                  const std::function<void(bool Accept)>& Finish) {
  const bool no_shift = !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
  // Enter and Esc finish only without Shift, Ctrl or Alt; the key is then consumed.
  if ((Key == VK_RETURN || Key == VK_ESCAPE) && no_shift) {
    Finish(Key == VK_RETURN);
    Key = 0;
    return;
  }
  // Ctrl+1 to Ctrl+9 pick tab 0 to 8, e.g. Ctrl+3 picks tab 2 only when three tabs exist; the key
  // is consumed either way.
  if (Shift.Contains(ssCtrl) && Key >= '1' && Key <= '9') {
    const int tab = Key - '1';
    if (tab < Tabs->Tabs()->Count()) Tabs->SetTabIndex(tab);
    Key = 0;
    return;
  }
  // Other keys pressed elsewhere in the frame are sent to the list, so arrow keys move its
  // selection.
  if (Sender != List) List->Perform(WM_KEYDOWN, Key, 0);
}

void TFormDBFindList::CreateParams(TCreateParams& Params) {
  TB_FrameControl::CreateParams(Params);
  FrameCreateParams(Params, WS_EX_TOOLWINDOW);
}

void TFormDBFindList::ButtonLayout(TObject*) { FrameButtonLayout(this, BB_OK, BB_Cancel, kCaptionWidth); }

void TFormDBFindList::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  FrameKeyDown(Sender, Key, Shift, TabSet1, List, [this](bool Accepted) {
    if (Accepted) Accept();
    else CloseFrame();
  });
}

void TFormDBFindList::PostToOwner(int Code) {
  // With no owner control or no window handle, the code is not posted.
  if (owner_control_ != nullptr && owner_control_->HandleAllocated())
    PostMessage(owner_control_->Handle(), WM_FRAMECOMMAND, 0, Code);
}

void TFormDBFindList::Accept() { PostToOwner(40); }

void TFormDBFindList::CloseFrame() {
  // closed_ makes code 2 go out only once, while Accept may post 40 any number of times.
  if (closed_) return;
  closed_ = true;
  PostToOwner(2);
}

int TFormDBFindList::Stride() const {
  if (link_ == nullptr) return 1;
  // Link-value lists hold three items per record (key, caption, image name); other lists hold one.
  return link_->ListType() == b_ltLinkValue ? 3 : 1;
}

void TFormDBFindList::ShowValueList(const String& Values) {
  // The same value list is not rebuilt twice; shown_once_ makes the first call always build it.
  if (shown_once_ && Values == shown_) return;
  shown_once_ = true;
  shown_ = Values;
  items_ = TB_DBDataLink::ValueListItems(Values);
  // Example: 7 items at stride 3 give 2 rows, and the last item is not shown.
  const int count = static_cast<int>(items_.size()) / Stride();
  List->Items()->SetCount(count);
  // Scrolls up by more than the full height of all rows, which returns the view to its top.
  List->Scroll(0, -List->ClientHeight() * (count + 1));
  List->Invalidate();
  List->SetItemIndex(count > 0 ? 0 : -1);
  if (count > 0) List->SetItemFocused(List->Items()->Item(0));
  BB_OK->SetEnabled(List->ItemIndex() >= 0);
}

void TFormDBFindList::ListData(TObject*, TListItem* Item) {
  const size_t i = static_cast<size_t>(Item->Index());
  // Owner-data callback: the caption is item 3i + 1 of a link-value record, else item i; a missing
  // item gives an empty caption.
  const size_t at = Stride() == 3 ? 3 * i + 1 : i;
  Item->SetCaption(at < items_.size() ? items_[at] : String());
  // A record's third item names its image in the owner's image list.
  int image = -1;
  // Images are looked up only for three-item records and a TB_ImageList; a blank name leaves index
  // -1.
  if (auto* images = dynamic_cast<TB_ImageList*>(List->SmallImages()); images != nullptr && Stride() == 3) {
    const size_t name = 3 * i + 2;
    if (name < items_.size() && !Trim(items_[name]).empty()) image = images->GetBitmapIndex(Trim(items_[name]));
  }
  Item->SetImageIndex(image);
}

void TFormDBFindList::ListSelectItem(TObject*, TListItem*, bool) { BB_OK->SetEnabled(List->ItemIndex() >= 0); }

void TFormDBFindList::ListClick(TObject*) {
  // With bit 2 of LookupOptions clear, one click accepts; with it set, only a double click does.
  if ((LookupOptions & 2) == 0) Accept();
}
void TFormDBFindList::ListDblClick(TObject*) {
  if ((LookupOptions & 2) != 0) Accept();
}

void TFormDBFindList::WMFrameCommand(TMessage& Message) {
  Message.Result = 0;
  switch (Message.LParam) {
    case 0:
      // Tells the host whether the frame is active: 1 or 0.
      Message.Result = active_ ? 1 : 0;
      break;
    case 18:
      // WParam points to the search text; the record width passed to FilterValueList is 1 for a
      // plain value list, else 3.
      if (link_ != nullptr && Message.WParam != 0)
        ShowValueList(TB_DBDataLink::FilterValueList(link_->Values(), *reinterpret_cast<const String*>(Message.WParam),
                                                     link_->ListType() == b_ltValue ? 1 : 3));
      break;
    case 40:
      Accept();
      break;
    case 74: {
      HoldDataLink(link_, reinterpret_cast<TB_DBDataLink*>(Message.WParam));
      List->Columns()->Clear();
      // Columns are built here only when the binding has none of its own: one per item of
      // ListFieldFind, or a single "*" column when that is empty.
      if (link_ != nullptr && link_->Columns()->Count() == 0) {
        List->SetShowColumnHeaders(true);
        String find = link_->ListFieldFind();
        if (find.empty()) find = "*";
        for (const String& item : GetListItems(find)) {
          TListColumn* c = List->Columns()->Add();
          c->SetCaption(item);
          c->SetWidth(List->Width() - 25);
        }
        TabSet1->Tabs()->Clear();
        TabSet1->SetVisible(false);
      }
      // Cleared so the binding's values are shown even when their text matches the list shown
      // before.
      shown_once_ = false;
      // Unbound, nothing of the old binding stays to be taken.
      ShowValueList(link_ != nullptr ? link_->Values() : String());
      break;
    }
    case 76:
      // A null WParam stores an empty text.
      text_ = Message.WParam != 0 ? *reinterpret_cast<const String*>(Message.WParam) : String();
      break;
    case 79:
      SetOwnerControl(reinterpret_cast<TWinControl*>(Message.WParam));
      List->SetSmallImages(OwnerImages(owner_control_));
      break;
    case 116:
      // WParam points to a TFrameValueRecord; it receives item 3i of a link-value record, else
      // item i, and nothing without a selected row.
      if (Message.WParam != 0 && List->ItemIndex() >= 0) {
        const size_t i = static_cast<size_t>(List->ItemIndex());
        const size_t at = Stride() == 3 ? 3 * i : i;
        if (at < items_.size()) reinterpret_cast<TFrameValueRecord*>(Message.WParam)->Value = items_[at];
      }
      break;
    default: break;
  }
}

void TFormDBFindList::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_HINTSHOW:
      // Hint requests are answered with 1 and never reach the inherited handler.
      Message.Result = 1;
      return;
    case WM_KILLFOCUS:
      focus_lost_ = true;
      break;
    case WM_ACTIVATE:
      // A zero low word of WParam is deactivation.
      active_ = LOWORD(Message.WParam) != 0;
      TB_FrameControl::Dispatch(Message);
      if (!active_) {
        // The control the user went back to in the host form owns the frame now.
        TCustomForm* form = HostForm();
        TWinControl* control = form != nullptr ? form->ActiveControl() : nullptr;
        // A control inside the frame itself does not become the owner.
        if (control != nullptr && control != this && !ContainsControl(control)) SetOwnerControl(control);
        // The frame closes only when it lost the focus during this activation and the owner has
        // not got it; focus_lost_ is reset after every WM_ACTIVATE.
        if (focus_lost_ && owner_control_ != nullptr && !owner_control_->Focused()) CloseFrame();
      }
      focus_lost_ = false;
      return;
    case CM_RELEASE:
      // Nothing of the frame may be touched after the delete, so the handler returns at once.
      delete this;
      return;
    default: break;
  }
  TB_FrameControl::Dispatch(Message);
}

void TFormDBFindList::SetOwnerControl(TWinControl* Value) {
  if (Value == owner_control_) return;
  // The free notification moves with the pointer, and Notification clears it when that control
  // goes.
  if (owner_control_ != nullptr) owner_control_->RemoveFreeNotification(this);
  owner_control_ = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

TCustomForm* TFormDBFindList::HostForm() {
  if (TCustomForm* form = GetParentForm(this)) return form;
  if (owner_control_ != nullptr)
    if (TCustomForm* form = GetParentForm(owner_control_)) return form;
  return dynamic_cast<TCustomForm*>(Owner());
}

void TFormDBFindList::Notification(TComponent* AComponent, TOperation Operation) {
  TB_FrameControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == owner_control_) owner_control_ = nullptr;
}

namespace {

void InitF_DBFin1() {
  RegisterF_DBFin1Resources();
  using F = TFormDBFindList;
  // The fields are registered by name so the form resource can fill them.
  RegisterClass<F, TB_FrameControl>("TFormDBFindList")
      .Field("TabSet1", &F::TabSet1)
      .Field("List", &F::List)
      .Field("B_Panel1", &F::B_Panel1)
      .Field("BB_OK", &F::BB_OK)
      .Field("BB_Cancel", &F::BB_Cancel);
}
void FinalF_DBFin1() {}

// The units this one relies on, listed for the unit initialization order.
constexpr const TUnit* kUses[] = {&unit_Forms, &unit_ComCtrls, &unit_Tabs, &unit_B_Form, &unit_Bstdctrl, &unit_BButton, &unit_B_DBFBPlus};

}  // namespace

constinit const TUnit unit_F_DBFin1("F_DBFin1", kUses, InitF_DBFin1, FinalF_DBFin1);
