// TScrollBar: a scroll-bar control.
#include <QScrollBar>

#include "platform/gui/GuiInternal.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/ScrollBarsInternal.h"
#include "platform/rtl/TypInfo.h"

namespace {

const char* const kOutOfRange = "Scroll bar property out of range";

// Maps the SB_ code in WParam's low word to the TScrollCode given to OnScroll; any code outside
// SB_LINEUP .. SB_BOTTOM, SB_ENDSCROLL included, becomes scEndScroll.
TScrollCode CodeOf(Word Code) {
  switch (Code) {
    case SB_LINEUP: return scLineUp;
    case SB_LINEDOWN: return scLineDown;
    case SB_PAGEUP: return scPageUp;
    case SB_PAGEDOWN: return scPageDown;
    case SB_THUMBPOSITION: return scPosition;
    case SB_THUMBTRACK: return scTrack;
    case SB_TOP: return scTop;
    case SB_BOTTOM: return scBottom;
    default: return scEndScroll;
  }
}

}  // namespace

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle(TControlStyle{csFramed, csDoubleClicks});
  SetTabStop(true);
  // A horizontal bar 121 wide and one system scroll-bar height tall; SetKind swaps width and
  // height when the kind changes.
  SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
}

// The qualified call runs this class's DestroyWidget, so the driver is released before
// TWinControl::DestroyWidget runs.
TScrollBar::~TScrollBar() { TScrollBar::DestroyWidget(); }

QWidget* TScrollBar::CreateWidget(QWidget* ParentWidget) {
  return new QScrollBar(kind_ == sbHorizontal ? Qt::Horizontal : Qt::Vertical, ParentWidget);
}

void TScrollBar::InitWidget() {
  TWinControl::InitWidget();
  // Each (code, position) from the driver goes to the parent as WM_HSCROLL / WM_VSCROLL with this
  // bar's handle in LParam; without an allocated parent handle it is performed on the bar as the
  // reflected CN_ message, so Dispatch handles it either way.
  driver_ = std::make_unique<TScrollBarDriver>(static_cast<QScrollBar*>(widget_), [this](Word code, int pos) {
    TWinControl* parent = Parent();
    HWND self = Handle();
    Cardinal msg = kind_ == sbHorizontal ? WM_HSCROLL : WM_VSCROLL;
    if (parent != nullptr && parent->HandleAllocated())
      SendMessage(parent->Handle(), msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(self));
    else
      Perform(CN_BASE + msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(self));
  });
  // Hands the new widget the range, page, position, disabled arrows and steps, which may have been
  // set before any widget existed.
  Push();
}

void TScrollBar::DestroyWidget() {
  driver_.reset();
  TWinControl::DestroyWidget();
}

void TScrollBar::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Style |= kind_ == sbVertical ? 1u : 0u;  // SBS_VERT
}

void TScrollBar::SetKind(TScrollBarKind Value) {
  if (Value == kind_) return;
  kind_ = Value;
  // Outside loading, width and height swap, so a 121 x H horizontal bar becomes H x 121 when
  // vertical.
  if (!IsLoading()) SetBounds(Left(), Top(), Height(), Width());
  if (widget_ != nullptr) static_cast<QScrollBar*>(widget_)->setOrientation(Value == sbHorizontal ? Qt::Horizontal
                                                                                                  : Qt::Vertical);
}

SCROLLINFO TScrollBar::CurrentInfo() const {
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = min_;
  info.nMax = max_;
  info.nPage = static_cast<UINT>(page_);
  info.nPos = position_;
  return info;
}

void TScrollBar::Push() {
  // Until InitWidget creates the driver, the fields alone hold the state.
  if (driver_ == nullptr) return;
  driver_->SetInfo(CurrentInfo());
  driver_->SetDisabledArrows(disabled_arrows_);
  driver_->SetSteps(small_change_, large_change_);
}

void TScrollBar::SetParams(int APosition, int AMin, int AMax) {
  // 64-bit arithmetic keeps Max - Min + 1 from overflowing. The page is checked against the new
  // range because Set would otherwise cut the page down to fit.
  if (AMax < AMin || static_cast<int64_t>(AMax) - AMin + 1 < page_) throw EInvalidOperation(kOutOfRange);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_POS;
  info.nMin = AMin;
  info.nMax = AMax;
  info.nPos = APosition;
  Apply(info, true);
}

void TScrollBar::SetPageSize(int Value) {
  if (Value == page_) return;
  // With Min 0 and Max 100, pages 0 through 101 are accepted.
  if (Value < 0 || Value > static_cast<int64_t>(max_) - min_ + 1) throw EInvalidOperation(kOutOfRange);
  SCROLLINFO info;
  info.fMask = SIF_PAGE;
  info.nPage = static_cast<UINT>(Value);
  Apply(info, true);
}

void TScrollBar::SetSmallChange(int Value) {
  // A step below 1 becomes 1, so no step is zero or negative.
  small_change_ = std::max(Value, 1);
  Push();
}

void TScrollBar::SetLargeChange(int Value) {
  large_change_ = std::max(Value, 1);
  Push();
}

void TScrollBar::Apply(const SCROLLINFO& Info, bool Notify) {
  // Rebuilds the full state from the fields and then overlays Info, so fields Info leaves out keep
  // their values and Pos is clamped against the result; with Min 0, Max 100 and Page 10, a Pos of
  // 95 becomes 91.
  TScrollInfoState state;
  state.Set(CurrentInfo());
  state.Set(Info);
  bool moved = state.Pos() != position_;
  min_ = state.Min();
  max_ = state.Max();
  page_ = state.Page();
  position_ = state.Pos();
  Push();
  // SBM_SETSCROLLINFO applies with Notify false, so only the setters fire OnChange.
  if (moved && Notify) Change();
}

void TScrollBar::Change() { on_change_(this); }

void TScrollBar::Scroll(TScrollCode ScrollCode, int& ScrollPos) { on_scroll_(this, ScrollCode, ScrollPos); }

void TScrollBar::Dispatch(TMessage& Message) {
  if (Message.Msg != CN_HSCROLL && Message.Msg != CN_VSCROLL) return TWinControl::Dispatch(Message);
  Word code = LOWORD(Message.WParam);
  // 64-bit, so adding a step to the position cannot overflow before the clamp.
  int64_t pos = position_;
  switch (code) {
    case SB_LINEUP: pos -= small_change_; break;
    case SB_LINEDOWN: pos += small_change_; break;
    case SB_PAGEUP: pos -= large_change_; break;
    case SB_PAGEDOWN: pos += large_change_; break;
    case SB_THUMBPOSITION:
    // The driver's state holds the thumb's track position, which HIWORD cannot carry past 65535;
    // HIWORD serves only when there is no driver.
    case SB_THUMBTRACK: pos = driver_ != nullptr ? driver_->State().TrackPos() : HIWORD(Message.WParam); break;
    case SB_TOP: pos = min_; break;
    case SB_BOTTOM: pos = max_; break;
    default: break;
  }
  // The same last position as MaxPos: Max 100 and Page 10 give 91. The std::max keeps clamp's
  // upper bound at least Min.
  int last = page_ > 0 ? max_ - (page_ - 1) : max_;
  int scroll_pos = static_cast<int>(std::clamp<int64_t>(pos, min_, std::max(min_, last)));
  // OnScroll sees the clamped position and may change it; SetPosition then goes through SetParams,
  // clamping again and firing OnChange if the position moved.
  Scroll(CodeOf(code), scroll_pos);
  SetPosition(scroll_pos);
  Message.Result = 0;
}

void TScrollBar::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case SBM_SETSCROLLINFO:
      if (Message.LParam != 0) Apply(*reinterpret_cast<const SCROLLINFO*>(Message.LParam), false);
      Message.Result = position_;
      return;
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(Message.LParam);
      if (info == nullptr) {
        Message.Result = 0;
        return;
      }
      TScrollInfoState state;
      state.Set(CurrentInfo());
      // With a widget, the driver's state answers, including the track position during a drag;
      // otherwise a state rebuilt from the fields answers, whose TrackPos is Pos.
      Message.Result = (driver_ != nullptr ? driver_->State() : state).Get(*info) ? 1 : 0;
      return;
    }
    case WM_GETDLGCODE:
      Message.Result = DLGC_WANTARROWS;
      return;
    case SBM_ENABLE_ARROWS: {
      // Keeps only the two ESB_ bits; Result is 1 when they differ from the previous setting.
      UINT arrows = static_cast<UINT>(Message.WParam) & ESB_DISABLE_BOTH;
      Message.Result = arrows != disabled_arrows_ ? 1 : 0;
      disabled_arrows_ = arrows;
      Push();
      return;
    }
    default:
      TWinControl::DefaultHandler(Message);
  }
}

void RegisterScrollBarClasses() {
  // The defaults listed match the field initializers and the constructor.
  RegisterClass<TScrollBar, TWinControl>("TScrollBar")
      .Prop("Kind", &TScrollBar::Kind, &TScrollBar::SetKind, sbHorizontal)
      .Prop("LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange, 1)
      .Prop("Max", &TScrollBar::Max, &TScrollBar::SetMax, 100)
      .Prop("Min", &TScrollBar::Min, &TScrollBar::SetMin, 0)
      .Prop("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize, 0)
      .Prop("Position", &TScrollBar::Position, &TScrollBar::SetPosition, 0)
      .Prop("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange, 1);
}
