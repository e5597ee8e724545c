// TCustomDBCheckBoxEh: the self-drawn data-aware check box.
#include "grid/toolkit/DBCtrlsEh.h"
#include "grid/toolkit/DBCtrlsEh_Internal.h"
#include "platform/gui/GDI.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StringList.h"

namespace {

// The ";"-separated entries of a value list.
std::vector<String> Entries(const String& List) {
  // Splits on every ';' and keeps empty entries, so the result always holds at least one entry.
  // For example "Yes;Y" gives {"Yes", "Y"}, and "a;" gives {"a", ""}. Because of this, front() in
  // UpdateDataValue always has an element to read.
  std::vector<String> entries;
  size_t start = 0;
  while (true) {
    const size_t end = List.find(';', start);
    entries.push_back(List.substr(start, end == String::npos ? String::npos : end - start));
    if (end == String::npos) break;
    start = end + 1;
  }
  return entries;
}

// A match is any entry equal to Text under AnsiCompareText, which ignores case. So "y" matches the
// list "Yes;Y".
bool InList(const String& Text, const String& List) {
  for (const String& e : Entries(List))
    if (AnsiCompareText(Text, e) == 0) return true;
  return false;
}

// Maps the three states to the button check constants that BM_SETCHECK takes. Any state other than
// checked or grayed is sent as unchecked.
WPARAM CheckOf(TCheckBoxState State) {
  switch (State) {
    case cbChecked: return BST_CHECKED;
    case cbGrayed: return BST_INDETERMINATE;
    default: return BST_UNCHECKED;
  }
}

}  // namespace

TCustomDBCheckBoxEh::TCustomDBCheckBoxEh(TComponent* AOwner) : TButtonControl(AOwner) {
  // Keeps the current position and gives the box a default size of 97 by 17.
  SetBounds(Left(), Top(), 97, 17);
  SetTabStop(true);
  // A left press captures the mouse, as a button window does; a cancel-mode
  // message then ends the press: the capture goes and the box gets its
  // release at (-1, -1), which clicks nothing (TControl::WMCancelMode).
  SetControlStyle((ControlStyle() + TControlStyle{csReplicatable, csClickEvents, csCaptureMouse}) -
                  TControlStyle{csDoubleClicks});
  // The link gets both callbacks before any data arrives. The starting value false makes a
  // data-independent box read as cbUnchecked in GetFieldState.
  data_link_ = std::make_unique<TFieldDataLinkEh>();
  data_link_->SetControl(this);
  data_link_->SetOnDataChange({this, &TCustomDBCheckBoxEh::DataChange});
  data_link_->SetOnUpdateData({this, &TCustomDBCheckBoxEh::UpdateData});
  data_link_->SetValue(Variant(false));
}

TCustomDBCheckBoxEh::~TCustomDBCheckBoxEh() {
  // The data link is released before the canvas, so no data callback can reach a box whose canvas
  // is already gone.
  data_link_.reset();
  canvas_.reset();
}

QWidget* TCustomDBCheckBoxEh::CreateWidget(QWidget* ParentWidget) {
  // The platform widget's paint callback passes its device context to PaintHandler.
  return CreatePaintWidget(ParentWidget, [this](HDC dc) { PaintHandler(dc); });
}

void TCustomDBCheckBoxEh::InitWidget() {
  TButtonControl::InitWidget();
  // InternalSetState sends BM_SETCHECK only while a handle exists, so the current state_ is pushed
  // once here, after the widget is made.
  Perform(BM_SETCHECK, CheckOf(state_));
}

// ---------------------------------------------------------------------------
// The state and the field

TCheckBoxState TCustomDBCheckBoxEh::GetFieldState() {
  // A data-independent box reads its own stored value: true is checked, false is unchecked, and
  // anything else, such as Null, is grayed.
  if (DataIndependent()) {
    const Variant& v = data_link_->Value();
    if (VarEqualsEh(v, Variant(true))) return cbChecked;
    if (VarEqualsEh(v, Variant(false))) return cbUnchecked;
    return cbGrayed;
  }
  // A bound box reads its field. No field means unchecked, and a null field means grayed. A
  // boolean field is used directly. Any other field compares its key text with ValueChecked first
  // and then ValueUnchecked, so text found in both lists reads as checked, and text found in
  // neither reads as grayed.
  TField* f = Field();
  if (f == nullptr) return cbUnchecked;
  if (f->IsNull()) return cbGrayed;
  if (f->DataType() == ftBoolean) return f->AsBoolean() ? cbChecked : cbUnchecked;
  const String text = FieldKeyText(f);
  if (InList(text, value_checked_)) return cbChecked;
  if (InList(text, value_unchecked_)) return cbUnchecked;
  return cbGrayed;
}

void TCustomDBCheckBoxEh::DataChange(TObject*) {
  // InternalSetState sets modified_ when the state changes. Clearing modified_ afterwards keeps a
  // state loaded from the field from counting as an unsaved user change.
  InternalSetState(GetFieldState());
  modified_ = false;
}

void TCustomDBCheckBoxEh::SetValueChecked(const String& Value) {
  // The mapping from text to state has changed, so the state is read again from the field.
  value_checked_ = Value;
  DataChange(this);
}

void TCustomDBCheckBoxEh::SetValueUnchecked(const String& Value) {
  value_unchecked_ = Value;
  DataChange(this);
}

void TCustomDBCheckBoxEh::InternalSetState(TCheckBoxState Value) {
  // An unchanged state returns at once: no click event fires, nothing repaints and modified_ is
  // left as it was.
  if (state_ == Value) return;
  state_ = Value;
  if (HandleAllocated()) Perform(BM_SETCHECK, CheckOf(state_));
  // OnClick is suppressed while clicks_disabled_ is set, which happens while Dispatch moves the
  // focus on a mouse press.
  if (!clicks_disabled_) OnClick()(this);
  Invalidate();
  modified_ = true;
}

void TCustomDBCheckBoxEh::SetState(TCheckBoxState Value) {
  // At design time a bound box ignores state changes. Otherwise the dataset is put in edit before
  // the state changes. The write-back is skipped when the change comes from inside an OnUpdateData
  // handler, because UpdateData is already running.
  if (IsDesigning() && !DataIndependent()) return;
  data_link_->EditDataSet();
  InternalSetState(Value);
  if (!in_update_data_) UpdateData(this);
}

void TCustomDBCheckBoxEh::UpdateDataValue() {
  if (DataIndependent()) {
    // A data-independent box stores grayed as Null and any other state as a boolean.
    data_link_->SetValue(state_ == cbGrayed ? Null() : Variant(Checked()));
    return;
  }
  TField* f = Field();
  if (f == nullptr) return;
  // Grayed clears the field. A boolean field takes the boolean. Any other field takes the first
  // entry of the matching list, so with ValueChecked "Yes;Y" a checked box writes "Yes".
  if (state_ == cbGrayed) f->Clear();
  else if (f->DataType() == ftBoolean) f->SetAsBoolean(Checked());
  else f->SetText(Entries(Checked() ? value_checked_ : value_unchecked_).front());
}

void TCustomDBCheckBoxEh::UpdateData(TObject*) {
  bool handled = false;
  // in_update_data_ stays set while the handler runs, so a SetState call inside the handler does
  // not call UpdateData again. A handler that sets handled skips the default write.
  WithFlagSet(in_update_data_, [&] { on_update_data_(this, handled); });
  if (!handled) UpdateDataValue();
}

void TCustomDBCheckBoxEh::Toggle() {
  // Nothing toggles when the dataset cannot enter edit. The cycle is unchecked, then grayed (only
  // if grayed is allowed), then checked, then unchecked again.
  if (!data_link_->Edit()) return;
  switch (state_) {
    case cbUnchecked: InternalSetState(allow_grayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: InternalSetState(cbUnchecked); break;
    case cbGrayed: InternalSetState(cbChecked); break;
  }
  // Marks the link modified, so the new state is written when the record is updated.
  data_link_->SetModified();
  Invalidate();
}

// ---------------------------------------------------------------------------
// Properties and binding

void TCustomDBCheckBoxEh::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  // A change of alignment rebuilds the window, and the box is then repainted.
  RecreateWnd();
  Invalidate();
}

void TCustomDBCheckBoxEh::SetAlwaysShowBorder(bool Value) {
  if (always_show_border_ == Value) return;
  always_show_border_ = Value;
  Invalidate();
}

void TCustomDBCheckBoxEh::SetFlat(bool Value) {
  if (flat_ == Value) return;
  flat_ = Value;
  RecreateWnd();
  Invalidate();
}

void TCustomDBCheckBoxEh::SetDataSource(TDataSource* Value) {
  // While the component loads with a fixed data source, the link keeps its source. The free
  // notification is still registered, so Notification learns when the source is removed.
  if (!(data_link_->DataSourceFixed() && IsLoading())) data_link_->SetDataSource(Value);
  if (Value != nullptr) Value->FreeNotification(this);
}

void TCustomDBCheckBoxEh::Notification(TComponent* AComponent, TOperation Operation) {
  TButtonControl::Notification(AComponent, Operation);
  // data_link_ is tested because the destructor resets it before the base class is torn down.
  if (Operation == opRemove && data_link_ != nullptr && AComponent == data_link_->DataSource()) SetDataSource(nullptr);
}

bool TCustomDBCheckBoxEh::ExecuteAction(TBasicAction* Action) {
  // The base class gets the first chance at the action. The data link handles it only when the
  // base does not.
  return TButtonControl::ExecuteAction(Action) || data_link_->ExecuteAction(Action);
}

bool TCustomDBCheckBoxEh::UpdateAction(TBasicAction* Action) {
  return TButtonControl::UpdateAction(Action) || data_link_->UpdateAction(Action);
}

// ---------------------------------------------------------------------------
// Input

// The one toggle path: a mouse click, Space, the accelerator and a button
// notification all come here once.
void TCustomDBCheckBoxEh::Click() {
  Toggle();
  // Every toggle is followed by a CM_CHANGED notification.
  Perform(CM_CHANGED);
}

void TCustomDBCheckBoxEh::KeyDown(Word& Key, TShiftState Shift) {
  TButtonControl::KeyDown(Key, Shift);
  // Pressing Space only shows the pressed look; the click happens on release in KeyUp. The flag
  // also keeps auto-repeat from repainting again and again.
  if (Key == VK_SPACE && !space_pressed_) {
    space_pressed_ = true;
    Invalidate();
  }
}

void TCustomDBCheckBoxEh::KeyUp(Word& Key, TShiftState Shift) {
  TButtonControl::KeyUp(Key, Shift);
  // Only a Space press that KeyDown saw leads to a click.
  if (Key == VK_SPACE && space_pressed_) {
    space_pressed_ = false;
    Click();
  }
}

void TCustomDBCheckBoxEh::KeyPress(WideChar& Key) {
  TButtonControl::KeyPress(Key);
  constexpr WideChar kBack = 8, kEscape = 27;
  // Backspace and Space put the dataset in edit. Escape resets the link, which reverts the value,
  // and eats the key. Escape reaches this point only when CM_WANTSPECIALKEY asked for it.
  if (Key == kBack || Key == ' ') {
    data_link_->Edit();
  } else if (Key == kEscape) {
    data_link_->Reset();
    Key = 0;
  }
}

void TCustomDBCheckBoxEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // mouse_down_ is set before the base handler runs, so any repaint it causes already shows the
  // pressed look.
  if (Button == mbLeft) mouse_down_ = true;
  TButtonControl::MouseDown(Button, Shift, X, Y);
  Invalidate();
}

void TCustomDBCheckBoxEh::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The flag is cleared before the base handler runs, so the repaint after release is no longer
  // pressed.
  if (Button == mbLeft) mouse_down_ = false;
  TButtonControl::MouseUp(Button, Shift, X, Y);
  Invalidate();
}

void TCustomDBCheckBoxEh::DoExit() {
  try {
    // If writing the record throws, the focus returns to the box and the exception goes on. The
    // base DoExit then does not run, and focus-leave processing is skipped.
    data_link_->UpdateRecord();
  } catch (...) {
    if (CanFocus()) SetFocus();
    throw;
  }
  TButtonControl::DoExit();
}

void TCustomDBCheckBoxEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The press that focuses the box clicks only once it has the focus.
      if (!IsDesigning() && !Focused()) {
        // clicks_disabled_ keeps OnClick and BN_CLICKED from firing while the focus moves. If the
        // focus does not arrive, for example because another control refuses to let it go, the
        // press is dropped.
        WithFlagSet(clicks_disabled_, [&] {
          if (CanFocus()) SetFocus();
        });
        if (!Focused()) return;
      }
      TButtonControl::Dispatch(Message);
      return;
    case CN_COMMAND:
      // The notification code sits in the high word of WParam.
      if (!clicks_disabled_ && static_cast<Word>(Message.WParam >> 16) == BN_CLICKED) Click();
      return;
    case CM_DIALOGCHAR:
      // The accelerator clicks only if the box actually got the focus. A Result of 1 tells the
      // caller the character was used.
      if (IsAccel(Message.WParam, Caption()) && CanFocus()) {
        SetFocus();
        if (Focused()) Click();
        Message.Result = 1;
        return;
      }
      TButtonControl::Dispatch(Message);
      return;
    case CM_WANTSPECIALKEY:
      TButtonControl::Dispatch(Message);
      // Escape is asked for only while there is an unsaved change, so KeyPress can reset the link.
      // Otherwise the base class's answer stands.
      if (Message.WParam == VK_ESCAPE && modified_) Message.Result = 1;
      return;
    case CM_GETDATALINK:
      // Returns the link's address as the message result.
      Message.Result = reinterpret_cast<LRESULT>(data_link_.get());
      return;
    case CM_MOUSEENTER:
      // The hot look depends on mouse_in_control_, so entering and leaving the box both repaint
      // it.
      mouse_in_control_ = true;
      Invalidate();
      TButtonControl::Dispatch(Message);
      return;
    case CM_MOUSELEAVE:
      mouse_in_control_ = false;
      Invalidate();
      TButtonControl::Dispatch(Message);
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
      // These messages change the focus rectangle, the enabled look or the caption, so the base
      // handler runs first and the box is repainted afterwards.
      TButtonControl::Dispatch(Message);
      Invalidate();
      return;
    default:
      TButtonControl::Dispatch(Message);
  }
}

// ---------------------------------------------------------------------------
// Painting

void TCustomDBCheckBoxEh::PaintWindow(HDC DC) {
  // The canvas is created on first use. It is tied to DC only for the length of Paint, with
  // csCustomPaint set. On an exception both are undone before the exception is rethrown, so no
  // stale handle stays behind.
  if (canvas_ == nullptr) {
    canvas_ = std::make_unique<TControlCanvas>();
    canvas_->SetControl(this);
  }
  canvas_->SetHandle(DC);
  SetControlState(ControlState() + TControlState{csCustomPaint});
  try {
    Paint();
  } catch (...) {
    SetControlState(ControlState() - TControlState{csCustomPaint});
    canvas_->SetHandle(nullptr);
    throw;
  }
  SetControlState(ControlState() - TControlState{csCustomPaint});
  canvas_->SetHandle(nullptr);
}

void TCustomDBCheckBoxEh::Paint() {
  // A copy paint draws the field's current value, not state_, and never shows focus, pressed or
  // hot.
  if (ControlState().Contains(csPaintCopy)) {
    PaintBoxAndCaption(GetFieldState(), false, false, false);
    return;
  }
  // The box looks pressed while the left button is down with the mouse inside, or while Space is
  // held.
  PaintBoxAndCaption(state_, Focused(), (mouse_in_control_ && mouse_down_) || space_pressed_, mouse_in_control_);
}

void TCustomDBCheckBoxEh::PaintBoxAndCaption(TCheckBoxState AState, bool AFocused, bool APressed, bool AHot) {
  canvas_->Brush()->SetColor(Color());
  const TRect client = ClientRect();
  TRect box, caption;
  // Left-justified puts the caption on the left, ending 5 pixels before a box drawn at the right.
  // Otherwise the box sits at the left and the caption starts 5 pixels after it.
  if (alignment_ == taLeftJustify) {
    box = AdjustCheckBoxRect(client, taRightJustify, tlCenter);
    caption = Rect(0, 0, box.Left - 5, client.Bottom);
  } else {
    box = AdjustCheckBoxRect(client, taLeftJustify, tlCenter);
    caption = Rect(box.Right + 5, 0, client.Right, client.Bottom);
  }
  DrawCaption(caption, AFocused);
  DrawCheck(box, AState, APressed, AHot);
}

void TCustomDBCheckBoxEh::DrawCheck(TRect Rect, TCheckBoxState AState, bool APressed, bool AHot) {
  // The pressed flag is passed as 1 or 0. The border shows when the box is pressed or hot, or when
  // AlwaysShowBorder is set. The enabled look is also used at design time.
  PaintButtonControlEh(canvas_->Handle(), Rect, Color(), bpkCheckBoxEh, APressed ? 1 : 0, flat_,
                       APressed || AHot || always_show_border_, Enabled() || IsDesigning(), AState);
}

void TCustomDBCheckBoxEh::DrawCaption(TRect ARect, bool AFocused) {
  canvas_->Font()->Assign(Font());
  canvas_->Brush()->SetStyle(bsClear);
  const String text = Caption();
  TRect r = ARect;
  // DT_CALCRECT only measures the text into r; nothing is drawn. The next line centres that height
  // vertically. For example, with Height 17 and a text height of 13, the top is 8 - 6 = 2 and the
  // bottom is 15.
  DrawText(canvas_->Handle(), text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
  const int height = r.Height();
  r = Rect(ARect.Left, Height() / 2 - height / 2, ARect.Left + r.Width(), Height() / 2 - height / 2 + height);
  if (Enabled() || IsDesigning()) {
    DrawText(canvas_->Handle(), text, -1, &r, DT_SINGLELINE);
  } else {
    // Disabled text is drawn twice: a highlight-coloured copy shifted by 1,1, then gray text on
    // top, which gives an engraved look.
    TRect shadow = r;
    OffsetRect(shadow, 1, 1);
    canvas_->Font()->SetColor(clHighlightText);
    DrawText(canvas_->Handle(), text, -1, &shadow, DT_SINGLELINE);
    canvas_->Font()->SetColor(clGrayText);
    DrawText(canvas_->Handle(), text, -1, &r, DT_SINGLELINE);
  }
  // The clear brush was only for the text; later drawing expects a solid brush.
  canvas_->Brush()->SetStyle(bsSolid);
  if (!AFocused) return;
  // The focus rectangle grows by one pixel on each side and one more at the bottom, and is clipped
  // to the client area.
  InflateRect(r, 1, 1);
  r.Bottom += 1;
  IntersectRect(r, r, ClientRect());
  canvas_->DrawFocusRect(r);
}
