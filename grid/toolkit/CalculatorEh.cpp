// CalculatorEh: the calculator, its form resource and its drop-down.
#include "grid/toolkit/CalculatorEh.h"

#include <cmath>
#include <iterator>

#include "platform/gui/Clipbrd.h"
#include "platform/gui/GDI.h"
#include "platform/gui/Popup.h"
#include "platform/os/Resources.h"
#include "platform/rtl/FormStream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnitInit.h"

// Generated from resources/CalculatorEh.dfm.
void RegisterCalculatorEhResources();

namespace {

const char kResourceName[] = "TCALCULATOREH";

// The character each key button passes, by its Tag.
constexpr char kKeyChars[] = {0,   '7', '8', '9', '/', 'S', 'C',  '4', '5', '6', '*', '%',
                              'A', '1', '2', '3', '-', 'R', '\b', '0', 'I', '.', '+', '='};

// Digit keys stop adding once the display holds this many characters, or one more after a leading
// minus. The separator counts too, so "-12345678901234" (15 characters) still takes one more
// digit.
constexpr size_t kMaxDigits = 15;
// Width in pixels of the popup's own frame on each side when Ctl3D. PaintBorder fills it with a
// 1-pixel frame and a 1-pixel raised edge.
constexpr int kPopupBorder = 2;

// Either '.' or ',' types the locale's separator, which is then the only one written to the
// display, so StrToFloat reads it back.
bool IsDecimalKey(char Key) { return Key == '.' || Key == ',' || Key == FormatSettings.DecimalSeparator; }

bool IsArithmetic(char Operator) {
  return Operator == '+' || Operator == '-' || Operator == '*' || Operator == '/';
}

// 96 is used when no Screen object exists.
int ScreenPixelsPerInch() { return Screen != nullptr ? Screen->PixelsPerInch() : 96; }

template <class F>
void ForEachKey(TWinControl* Control, F Action) {
  // Only the direct children of Control are visited.
  for (int i = 0; i < Control->ControlCount(); ++i) {
    if (auto* key = dynamic_cast<TSpeedButtonEh*>(Control->Controls(i))) Action(key);
  }
}

// The border the window's styles give it on each side: what AdjustWindowRectEx
// adds to an empty rectangle. A window the window manager frames (one with a
// caption) has none of its own.
TRect StyleInsets(const TCreateParams& Params) {
  // Left and Top come out negative and Right and Bottom positive, so a 1-pixel WS_BORDER gives
  // {-1,-1,1,1}.
  TRect r{0, 0, 0, 0};
  if ((Params.Style & WS_CAPTION) == WS_CAPTION) return r;
  AdjustWindowRectEx(&r, Params.Style, false, Params.ExStyle);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCalculatorEh

TCalculatorEh::TCalculatorEh(TComponent* AOwner) : TCustomControl(AOwner) {
  // ReadFormResource looks this name up as an RT_RCDATA resource and reads its bytes as the text
  // form of the calculator's components.
  SetColor(clWindow);
  SetTabStop(true);
  // A nonzero value here lets SetPixelsPerInch take the resolution stored in the resource while it
  // is read, which ReadFormResource then compares with the screen's.
  pixels_per_inch_ = ScreenPixelsPerInch();
  // The key buttons exist only once the resource is read, so they are styled after it.
  ReadFormResource();
  ForEachKey(this, [](TSpeedButtonEh* Key) {
    Key->SetStyle(ebsGlyphEh);
    Key->SetActive(true);
  });
  // Assigned directly rather than through SetAutoSize, so no sizing runs inside the constructor.
  auto_size_ = true;
}

// Sized by the complete object's rule (a drop-down adds its border).
void TCalculatorEh::AfterConstruction() {
  TCustomControl::AfterConstruction();
  AdjustSize();
}

void TCalculatorEh::ReadFormResource() {
  const TResource* res = FindResource(kResourceName, RT_RCDATA);
  if (res == nullptr) throw EResNotFound("Resource %s not found", {kResourceName});
  // The guard below undoes both csReadingState and the disabled alignment, even when reading
  // raises.
  DisableAlign();
  struct Reading {
    TCalculatorEh* self;
    explicit Reading(TCalculatorEh* c) : self(c) { self->SetControlState(self->ControlState() + TControlState{csReadingState}); }
    ~Reading() {
      self->SetControlState(self->ControlState() - TControlState{csReadingState});
      self->EnableAlign();
    }
  } reading(this);
  // A resource without TextHeight leaves text_height_ at 0, so the scaling below is skipped.
  client_width_ = client_height_ = 0;
  text_height_ = 0;
  font_streamed_ = false;
  ReadComponentFromText(this, String(reinterpret_cast<const char*>(res->Data.data()), res->Data.size()));
  // PixelsPerInch may have been streamed as 0, which also skips scaling.
  if (pixels_per_inch_ == 0 || text_height_ == 0) return;
  // As a form: the font to the screen's resolution, then everything by the
  // ratio of the font's height here to the height it had when designed.
  const int screen = ScreenPixelsPerInch();
  // Only a font the resource set is converted. Example: height -12 designed at 96 and shown at 144
  // becomes -18.
  if (font_streamed_ && pixels_per_inch_ != screen) Font()->SetHeight(MulDiv(Font()->Height(), screen, pixels_per_inch_));
  pixels_per_inch_ = screen;
  TCanvas measure;
  measure.Font()->Assign(Font());
  const int measured = measure.TextHeight("0");
  if (measured != text_height_) {
    // Example: designed text height 13, measured 16, client width 200 becomes MulDiv(200,16,13) =
    // 246, and the child controls scale by the same 16/13.
    ScaleControls(measured, text_height_);
    client_width_ = MulDiv(client_width_, measured, text_height_);
    client_height_ = MulDiv(client_height_, measured, text_height_);
  }
}

// Reader of the defined property "TextHeight" registered in InitCalculatorEh. It is never written.
void TCalculatorEh::ReadTextHeight(TReader& Reader) { text_height_ = Reader.ReadInteger(); }

void TCalculatorEh::FontChanged() {
  TCustomControl::FontChanged();
  // Marks that the resource itself gave a font, as distinct from a font inherited from the parent.
  if (ControlState().Contains(csReadingState)) font_streamed_ = true;
}

String TCalculatorEh::Display() const { return TextBox != nullptr ? TextBox->Caption() : String("0"); }

double TCalculatorEh::GetDisplay() const {
  // StrToFloat raises for a display it cannot read.
  if (status_ == cstErrorEh) return 0;
  return StrToFloat(Trim(Display()));
}

void TCalculatorEh::SetDisplay(double Value) {
  // General format with 15 significant digits can give an exponent such as "1E20", which the key
  // handling checks for 'E'.
  if (TextBox != nullptr) TextBox->SetCaption(FloatToStrF(Value, ffGeneral, 15, 0));
}

void TCalculatorEh::ShowResult(double Value) {
  // Overflow to infinity, or a NaN, shows "Error".
  if (std::isfinite(Value)) SetDisplay(Value);
  else ShowError();
}

void TCalculatorEh::ShowError() {
  // From now on ProcessKey turns every key except C (or Esc) into 0.
  status_ = cstErrorEh;
  if (TextBox != nullptr) TextBox->SetCaption("Error");
}

void TCalculatorEh::BeginEntering() {
  // Only the first key of a new number resets the display to "0". Later keys of the same number
  // edit it in place.
  if (status_ != cstStartEh) return;
  status_ = cstEnteringEh;
  TextBox->SetCaption("0");
}

void TCalculatorEh::Clear() {
  status_ = cstStartEh;
  TextBox->SetCaption("0");
  // With '=' pending, the next Operation computes nothing and takes the display as its first
  // operand.
  operator_ = '=';
  operand_ = 0;
}

void TCalculatorEh::ProcessKey(char Key) {
  if (TextBox == nullptr) return;
  // Letters from the keyboard match the key characters 'C', 'S', 'R' and 'I'.
  if (Key >= 'a' && Key <= 'z') Key = static_cast<char>(Key - 'a' + 'A');
  // Key 0 reaches the default branch and does nothing.
  if (status_ == cstErrorEh && Key != 'C') Key = 0;
  if (IsDecimalKey(Key)) {
    BeginEntering();
    // No separator after an exponent: the display stays a number.
    String text = Display();
    if (text.find(FormatSettings.DecimalSeparator) == String::npos && text.find('E') == String::npos)
      TextBox->SetCaption(text + FormatSettings.DecimalSeparator);
  } else {
    switch (Key) {
      case 'I':
        // The status is kept, so digits typed after it extend the negated number.
        SetDisplay(-GetDisplay());
        break;
      case 'R': {
        // With the start status, the next digit begins a new number instead of extending the
        // result.
        status_ = cstStartEh;
        const double v = GetDisplay();
        if (v == 0) ShowError();
        else ShowResult(1 / v);
        break;
      }
      case 'S': {
        status_ = cstStartEh;
        const double v = GetDisplay();
        if (v < 0) ShowError();
        else ShowResult(std::sqrt(v));
        break;
      }
      case 'C':
      // 27 is Esc.
      case 27:
        Clear();
        break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        BeginEntering();
        String text = Display();
        // Drops the placeholder zero: "0" followed by "5" gives "5", not "05".
        if (text == "0") text.clear();
        const size_t limit = !text.empty() && text[0] == '-' ? kMaxDigits + 1 : kMaxDigits;
        if (text.find('E') == String::npos && text.size() < limit) text += Key;
        TextBox->SetCaption(text);
        break;
      }
      case '\b': {
        BeginEntering();
        String text = Display();
        // Deleting the only digit, or the digit after a minus, leaves "0".
        if (text.size() == 1 || (text.size() == 2 && text[0] == '-')) {
          text = "0";
        } else {
          // Example: "1.5E+2" becomes "1.5E+", then the loop strips '+' and 'E' to leave "1.5".
          text.pop_back();
          // Never an exponent without its digits.
          if (text.find('E') != String::npos) {
            while (!text.empty() && (text.back() == 'E' || text.back() == '+' || text.back() == '-')) text.pop_back();
          }
        }
        TextBox->SetCaption(text);
        break;
      }
      // 3 and 22 are the characters of Ctrl+C and Ctrl+V.
      case 3:
        Clipboard()->SetAsText(Display());
        break;
      case 22:
        // The clipboard text must read as a number, or StrToFloat raises. The status is not
        // changed.
        if (Clipboard()->HasFormat(CF_TEXT)) ShowResult(StrToFloat(Trim(Clipboard()->AsText())));
        break;
      // Enter acts like '='.
      case '+': case '-': case '*': case '/': case '%': case '=': case '\r':
        Operation(Key);
        break;
      default:
        break;
    }
  }
  // Runs after every key, including ignored ones, so the Ok/= caption always follows the status.
  UpdateOkCaption();
}

void TCalculatorEh::Operation(char Key) {
  // A result is computed only after a new operand was typed. Two operators in a row just replace
  // the pending one: 5 + * 3 = gives 15.
  if (status_ == cstEnteringEh) {
    status_ = cstStartEh;
    double r = GetDisplay();
    if (Key == '%') {
      // Example: 200 + 10 % adds 20 and shows 220, while 200 * 10 % multiplies by 0.1 and shows
      // 20.
      if (operator_ == '+' || operator_ == '-') r = operand_ * r / 100;
      else if (operator_ == '*' || operator_ == '/') r = r / 100;
    }
    // With '=', '%' or Enter pending, nothing is computed and the display stays.
    switch (operator_) {
      case '*': ShowResult(operand_ * r); break;
      case '+': ShowResult(operand_ + r); break;
      case '-': ShowResult(operand_ - r); break;
      case '/':
        if (r == 0) ShowError();
        else ShowResult(operand_ / r);
        break;
      default: break;
    }
  }
  // The display, whether a result or a typed number, becomes the first operand. After an error
  // GetDisplay gives 0.
  operator_ = Key;
  operand_ = GetDisplay();
}

void TCalculatorEh::UpdateOkCaption() {
  if (spEqual == nullptr) return;
  // An operand being typed for a pending operator, whatever the first
  // operand (0 - 5 computes -5): Enter and "=" compute it.
  const bool pending = status_ == cstEnteringEh && IsArithmetic(operator_);
  spEqual->SetCaption(pending ? "=" : "Ok");
}

void TCalculatorEh::SpeedButtonClick(TObject* Sender) {
  auto* key = dynamic_cast<TComponent*>(Sender);
  // The Tag indexes kKeyChars. A sender without a component, or a Tag out of range, gives key 0.
  const NativeInt tag = key != nullptr ? key->Tag() : 0;
  ProcessKey(tag >= 0 && tag < static_cast<NativeInt>(std::size(kKeyChars)) ? kKeyChars[tag] : 0);
}

void TCalculatorEh::KeyPress(WideChar& Key) {
  TCustomControl::KeyPress(Key);
  // Characters outside ASCII become 0 and are ignored.
  ProcessKey(Key < 128 ? static_cast<char>(Key) : 0);
}

void TCalculatorEh::Step(double Delta) {
  // The wheel adds ±1 to the value shown without changing the status. In the error state it does
  // nothing.
  if (status_ != cstErrorEh) SetDisplay(GetDisplay() + Delta);
}

bool TCalculatorEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  // Steps only when the base class did not handle the wheel, and always reports it as handled.
  if (!TCustomControl::DoMouseWheelDown(Shift, MousePos)) Step(-1);
  return true;
}

bool TCalculatorEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (!TCustomControl::DoMouseWheelUp(Shift, MousePos)) Step(1);
  return true;
}

void TCalculatorEh::SetBorderStyle(TBorderStyle Value) {
  if (Value == border_style_) return;
  border_style_ = Value;
  // New styles need a new window, and the border size changes with them.
  RecreateWnd();
  AdjustSize();
}

int TCalculatorEh::PixelsPerInch() const { return pixels_per_inch_ != 0 ? pixels_per_inch_ : ScreenPixelsPerInch(); }

void TCalculatorEh::SetPixelsPerInch(int Value) {
  // Values below 36 are rejected, except 0.
  if (Value == PixelsPerInch() || (Value != 0 && Value < 36)) return;
  // While loading, a zero field makes a streamed value be ignored.
  if (IsLoading() && pixels_per_inch_ == 0) return;
  pixels_per_inch_ = Value;
}

void TCalculatorEh::SetClientWidth(int Value) {
  // Outside reading it resizes as usual. While the resource is read, the value is only recorded
  // for auto-size and for scaling.
  if (!ControlState().Contains(csReadingState)) return TCustomControl::SetClientWidth(Value);
  client_width_ = Value;
  SetScalingFlags(ScalingFlags() + TScalingFlags{sfWidth});
}

void TCalculatorEh::SetClientHeight(int Value) {
  if (!ControlState().Contains(csReadingState)) return TCustomControl::SetClientHeight(Value);
  client_height_ = Value;
  SetScalingFlags(ScalingFlags() + TScalingFlags{sfHeight});
}

void TCalculatorEh::SetParent(TWinControl* AParent) {
  TCustomControl::SetParent(AParent);
  AdjustSize();  // the window's styles, and so its border, follow the parent
}

void TCalculatorEh::SetAutoSize(bool Value) {
  if (Value == auto_size_) return;
  auto_size_ = Value;
  AdjustSize();
}

bool TCalculatorEh::CanAutoSize(int& NewWidth, int& NewHeight) {
  // The border is the sum of top and bottom insets, used for both dimensions. A 1-pixel WS_BORDER
  // gives client_width_ + 2.
  const int border = GetBorderSize();
  NewWidth = client_width_ + border;
  NewHeight = client_height_ + border;
  return true;
}

void TCalculatorEh::AdjustSize() {
  int w = Width(), h = Height();
  if (auto_size_ && CanAutoSize(w, h)) SetBounds(Left(), Top(), w, h);
}

bool TCalculatorEh::CanResize(int& NewWidth, int& NewHeight) {
  int w = NewWidth, h = NewHeight;
  // While loading, streamed sizes stand. Otherwise, with auto-size on, any requested size is
  // replaced by the client size plus the border.
  if (auto_size_ && !IsLoading() && CanAutoSize(w, h)) {
    NewWidth = w;
    NewHeight = h;
  }
  return TCustomControl::CanResize(NewWidth, NewHeight);
}

int TCalculatorEh::GetBorderSize() {
  TCreateParams params;
  CreateParams(params);
  const TRect r = StyleInsets(params);
  // Top inset plus bottom inset: {-1,-1,1,1} gives 2.
  return r.Bottom - r.Top;
}

void TCalculatorEh::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (border_style_ != bsSingle) return;
  // A single border is a sunken client edge with Ctl3D and a 1-pixel frame without it.
  if (Ctl3D()) Params.ExStyle |= WS_EX_CLIENTEDGE;
  else Params.Style |= WS_BORDER;
}

void TCalculatorEh::WndProc(TMessage& Message) {
  TCustomControl::WndProc(Message);
  // The platform frames windows of their own; inside a parent the border of
  // the styles is drawn here.
  if ((Message.Msg != WM_NCCALCSIZE && Message.Msg != WM_NCPAINT) || IsWindowOfItsOwn(this)) return;
  TCreateParams params;
  CreateParams(params);
  const TRect border = StyleInsets(params);
  if (Message.Msg == WM_NCCALCSIZE) {
    // Without NCCALCSIZE_PARAMS there is no rectangle to shrink.
    if (Message.LParam == 0) return;
    TRect& client = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0];
    // Subtracting the negative Left and Top insets moves the client rectangle in; subtracting the
    // positive Right and Bottom insets pulls its far edges in.
    client.Left -= border.Left;
    client.Top -= border.Top;
    client.Right -= border.Right;
    client.Bottom -= border.Bottom;
    return;
  }
  HDC dc = GetWindowDC(Handle());
  if (dc == nullptr) return;
  TRect r = Rect(0, 0, Width(), Height());
  // The 1-pixel frame is drawn first and any sunken edge goes inside it.
  if (params.Style & WS_BORDER) {
    FrameRect(dc, r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(r, -1, -1);
  }
  if (params.ExStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, r, EDGE_SUNKEN, BF_RECT);
}

// ---------------------------------------------------------------------------
// TPopupCalculatorEh

TPopupCalculatorEh::TPopupCalculatorEh(TComponent* AOwner) : TCalculatorEh(AOwner) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetCtl3D(true);
  SetParentCtl3D(false);
  SetTabStop(false);
  // Ctl3D was just forced on, so the popup starts with a 2-pixel frame.
  border_width_ = Ctl3D() ? kPopupBorder : 0;
  TPopupCalculatorEh::SetFlat(true);
}

void TPopupCalculatorEh::CreateParams(TCreateParams& Params) {
  TCalculatorEh::CreateParams(Params);
  PopupCreateParamsEh(Params, Ctl3D());
}

bool TPopupCalculatorEh::CanAutoSize(int& NewWidth, int& NewHeight) {
  TCalculatorEh::CanAutoSize(NewWidth, NewHeight);
  // Both sides of each dimension get the frame: 4 pixels with Ctl3D.
  NewWidth += 2 * border_width_;
  NewHeight += 2 * border_width_;
  return true;
}

void TPopupCalculatorEh::ProcessKey(char Key) {
  // The owner may hide the popup: nothing here runs after the close-up.
  if ((Key == '=' || Key == '\r') && GetResultOk() && CloseUpPopupOwnerEh(this, true)) return;
  TCalculatorEh::ProcessKey(Key);
}

void TPopupCalculatorEh::KeyDown(Word& Key, TShiftState Shift) {
  TCalculatorEh::KeyDown(Key, Shift);
  // A cleared Key marks Esc as handled by the close-up.
  if (Key == VK_ESCAPE && CloseUpPopupOwnerEh(this, false)) Key = 0;
}

void TPopupCalculatorEh::WndProc(TMessage& Message) {
  if (Message.Msg == WM_MOUSEACTIVATE) {
    // Clicking the popup does not activate it, so the window that opened it keeps the focus.
    Message.Result = MA_NOACTIVATE;
    return;
  }
  // Enter and Esc close it through ProcessKey and KeyDown.
  if (PopupCloseMessageEh(this, Message)) return;
  TCalculatorEh::WndProc(Message);
  PopupFrameMessageEh(Message, border_width_);
  switch (Message.Msg) {
    case WM_NCPAINT:
      PaintBorder();
      break;
    case CM_CTL3DCHANGED:
      // Turning Ctl3D on or off switches the frame between 2 and 0 pixels, which changes both the
      // window's styles and its size.
      border_width_ = Ctl3D() ? kPopupBorder : 0;
      RecreateWnd();
      AdjustSize();
      break;
    default:
      break;
  }
}

void TPopupCalculatorEh::PaintBorder() {
  if (!Ctl3D()) return;
  HDC dc = GetWindowDC(Handle());
  if (dc == nullptr) return;
  TRect r = Rect(0, 0, Width(), Height());
  FrameRect(dc, r, GetSysColorBrush(COLOR_3DDKSHADOW));
  InflateRect(r, -1, -1);
  DrawEdge(dc, r, BDR_RAISEDINNER, BF_RECT);
}

// Reads the caption set by UpdateOkCaption as the state "no operand pending".
bool TPopupCalculatorEh::GetResultOk() { return spEqual != nullptr && spEqual->Caption() == "Ok"; }

Variant TPopupCalculatorEh::GetValue() {
  // A calculator in the error state yields an error variant rather than a number.
  if (Status() == cstErrorEh) return VarAsError(-1);
  return Variant(GetDisplay());
}

void TPopupCalculatorEh::SetFlat(bool Value) {
  if (Value == flat_) return;
  flat_ = Value;
  ForEachKey(this, [Value](TSpeedButtonEh* Key) { Key->SetFlat(Value); });
}

void TPopupCalculatorEh::SetValue(const Variant& Value) {
  // 'C' is no close-up key, so this reaches Clear: the error state and any pending operator are
  // dropped before the value is shown.
  ProcessKey('C');
  ShowResult(Value.AsDouble());
}

// ---------------------------------------------------------------------------
// The unit

namespace {

void InitCalculatorEh() {
  RegisterCalculatorEhResources();
  using C = TCalculatorEh;
  // The client sizes, OldCreateOrder and PixelsPerInch are read from the resource but marked not
  // stored. TextHeight has a reader only.
  RegisterClass<C, TCustomControl>("TCalculatorEh")
      .Prop("BorderStyle", &C::BorderStyle, &C::SetBorderStyle)
      .Prop("ClientHeight", &C::ClientHeight, &C::SetClientHeight)
      .Stored(false)
      .Prop("ClientWidth", &C::ClientWidth, &C::SetClientWidth)
      .Stored(false)
      .Prop("OldCreateOrder", &C::OldCreateOrder, &C::SetOldCreateOrder)
      .Stored(false)
      .Prop("PixelsPerInch", &C::PixelsPerInch, &C::SetPixelsPerInch)
      .Stored(false)
      .Defined("TextHeight", &C::ReadTextHeight, nullptr, nullptr)
      .Method("SpeedButtonClick", &C::SpeedButtonClick)
      .Field("Panel1", &C::Panel1)
      .Field("TextBox", &C::TextBox)
      .Field("spEqual", &C::spEqual);
  RegisterClass<TPopupCalculatorEh, TCalculatorEh>("TPopupCalculatorEh");
}

constexpr const TUnit* kUses[] = {&unit_ToolCtrlsEh, &unit_Clipbrd, &unit_Forms};

}  // namespace

// Initialization registers the form resource and both classes. There is no finalization.
constinit const TUnit unit_CalculatorEh("CalculatorEh", kUses, InitCalculatorEh, nullptr);
