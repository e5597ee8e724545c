/*
 * Implements TB_FrameControl, a scrolling window control that works either inside a parent or,
 * with no parent, as a window of its own owned by the main form's window, and
 * TB_CustomFormPersistent, a holder of a form pointer that is cleared when that form is freed. A
 * frame starts hidden at 320 by 240, reads its form resource in AfterConstruction unless built
 * through the int constructor, then fires OnCreate. BeforeDestruction hides it, drops its queued
 * thread events and fires OnDestroy, handing exceptions to the application. Dispatch sends
 * WM_FRAMECOMMAND to a virtual handler and paints the background from an optional tiled bitmap
 * group.
 */
#include "framework/B_Form.h"

#include <typeindex>
#include <typeinfo>

#include "platform/gui/GDI.h"
#include "platform/os/Resources.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/UnitInit.h"

namespace {

// Hands an exception from a destruction step to the application.
void ShowFromDestruction(TObject* Sender) {
  // Exceptions are reported here instead of escaping, so BeforeDestruction still reaches its later
  // steps; with no Application the exception is dropped.
  if (Application != nullptr) Application->HandleException(Sender);
}

}  // namespace

// ---------------------------------------------------------------------------
// TB_FrameControl

TB_FrameControl::TB_FrameControl(TComponent* AOwner) : TScrollingWinControl(AOwner) { Init(); }

// The int argument only sets create_new_, which makes AfterConstruction skip the form resource.
TB_FrameControl::TB_FrameControl(TComponent* AOwner, int) : TScrollingWinControl(AOwner) {
  create_new_ = true;
  Init();
}

void TB_FrameControl::Init() {
  canvas_ = std::make_unique<TControlCanvas>();
  canvas_->SetControl(this);
  SetBounds(0, 0, 320, 240);
  // The qualified call runs this class's SetVisible directly rather than through a subclass
  // override.
  TB_FrameControl::SetVisible(false);
  SetColor(clBtnFace);
  SetParentColor(true);
  SetAutoScroll(false);
}

TB_FrameControl::~TB_FrameControl() {
  bitmaps_.reset();
  canvas_.reset();
}

void TB_FrameControl::AfterConstruction() {
  TScrollingWinControl::AfterConstruction();
  bool plain = typeid(*this) == typeid(TB_FrameControl);
  bool streamed = Owner() != nullptr && Owner()->IsLoading();
  // A form resource is required only for subclasses that were not built through the int
  // constructor and are not being streamed by a loading owner; a plain TB_FrameControl needs none.
  if (!create_new_ && !plain && !streamed && !InitInheritedComponent(this, "TB_FrameControl")) {
    const TClassInfo* info = GetClassInfo(this);
    // The message names the registered class when its registration is for this exact type, else
    // the runtime class name.
    bool exact = info != nullptr && std::type_index(typeid(*this)) == info->Type();
    throw EResNotFound("Resource %s not found", {exact ? info->ClassName() : ClassName()});
  }
  DoCreate();
}

void TB_FrameControl::BeforeDestruction() {
  // The guard keeps these steps from running again once destruction is already under way.
  if (!IsDestroying()) {
    try {
      SetVisible(false);
    } catch (...) {
      ShowFromDestruction(this);
    }
    // Queued thread callbacks for this frame are removed after it is hidden and before OnDestroy,
    // so none arrive at a frame being taken apart.
    TThread::RemoveQueuedEvents(this);
    try {
      DoDestroy();
    } catch (...) {
      ShowFromDestruction(this);
    }
  }
  TScrollingWinControl::BeforeDestruction();
}

void TB_FrameControl::DoCreate() { on_create_(this); }
void TB_FrameControl::DoDestroy() { on_destroy_(this); }

TB_BitmapPersistent* TB_FrameControl::Bitmaps() {
  // Created on first use, never during destruction; then nullptr is returned.
  if (bitmaps_ == nullptr && !IsDestroying()) {
    bitmaps_ = std::make_unique<TB_BitmapPersistent>(this);
    bitmaps_->SetOnChange({this, &TB_FrameControl::BitmapsChanged});
  }
  return bitmaps_.get();
}

void TB_FrameControl::BitmapsChanged(TObject*) {
  TB_BitmapPersistent* b = bitmaps_.get();
  if (b == nullptr) return;
  // Only without an image list name does the file named by NameFile set the group's size: e.g. a
  // 64 by 32 picture makes the group 64 by 32 with one image.
  if (b->ImagesName().empty()) {
    String path = ResolveFilePath(b->NameFile());
    if (!path.empty()) {
      TPicture picture;
      try {
        picture.LoadFromFile(path);
        b->SetBounds(b->Left(), b->Top(), picture.Width(), picture.Height());
        b->SetNumber(1);
      } catch (const Exception&) {
        // Not a picture: the group keeps its size.
      }
    }
  }
  // Whatever the source, the group is always tiled and opaque, and the frame's whole control tree
  // is repainted.
  b->SetStyle(b_bsTile);
  b->SetTransparent(false);
  InvalidateControlTree(this);
}

void TB_FrameControl::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  // Only a frame with no parent becomes a window owned by the main form's window, without minimize
  // or maximize boxes.
  if (Parent() != nullptr) return;
  TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  Params.WndParent = main != nullptr ? main->Handle() : nullptr;
  Params.Style &= ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX | 0x3u);
}

void TB_FrameControl::SetAutoSize(bool Value) {
  if (Value == auto_size_) return;
  auto_size_ = Value;
  AdjustSize();
}

void TB_FrameControl::Loaded() {
  TScrollingWinControl::Loaded();
  AdjustSize();
}

void TB_FrameControl::ControlsChanged() {
  TScrollingWinControl::ControlsChanged();
  AdjustSize();
}

void TB_FrameControl::AdjustSize() {
  // AutoSize fits the frame to its children, but never while loading or being destroyed.
  if (auto_size_ && !IsLoading() && !ComponentState().Contains(csDestroying)) SizeToChildren();
}

void TB_FrameControl::SetParent(TWinControl* AParent) {
  // A frame that has been a window of its own drops that window when it gets a parent, so its
  // window can be made again as a child window.
  if (AParent != Parent() && Parent() == nullptr && WidgetAllocated()) DestroyWidget();
  TScrollingWinControl::SetParent(AParent);
}

void TB_FrameControl::SetVisible(bool Value) {
  bool was = Showing();
  TScrollingWinControl::SetVisible(Value);
  bool now = Showing();
  // OnShow and OnHide fire only when Showing actually changes and never at design time; e.g.
  // SetVisible(true) inside a hidden parent fires nothing.
  if (was == now || IsDesigning()) return;
  if (now) on_show_(this);
  else on_hide_(this);
}

void TB_FrameControl::VisibleChanged() {
  // A frame without a parent is a window of its own: it needs one to show.
  if (Visible() && Parent() == nullptr) HandleNeeded();
  TScrollingWinControl::VisibleChanged();
}

void TB_FrameControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      // When the parent side paints the background the erase is answered as done; otherwise the
      // default erase runs.
      if (PaintBackgroundFromTop(this, reinterpret_cast<HDC>(Message.WParam))) {
        Message.Result = 1;
        return;
      }
      break;
    case WM_PAINTBACKGROUND:
      WMPaintBackground(Message);
      return;
    case WM_FRAMECOMMAND:
      WMFrameCommand(Message);
      return;
    default:
      break;
  }
  TScrollingWinControl::Dispatch(Message);
}

// Subclasses override this; the base answers every frame command with 0.
void TB_FrameControl::WMFrameCommand(TMessage& Message) { Message.Result = 0; }

void TB_FrameControl::WMPaintBackground(TMessage& Message) {
  auto* r = reinterpret_cast<TRect*>(Message.LParam);
  auto dc = reinterpret_cast<HDC>(Message.WParam);
  // A result already 1 means the background was painted and is left alone.
  if (Message.Result == 1 || r == nullptr || dc == nullptr) return;
  TB_BitmapPersistent* b = bitmaps_.get();
  TCustomImageList* list = b != nullptr ? b->ImageList() : nullptr;
  TCanvas canvas;
  canvas.SetHandle(dc);
  if (list == nullptr || list->Count() == 0 || b->NumberImages() == 0) {
    TRect area = *r;
    OffsetRect(area, -area.Left, -area.Top);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(area);
  } else {
    // Tiles from the frame's origin (the rectangle's shifted top-left) to
    // the far edges of the area painted, which lies at (0, 0) of the DC.
    int saved = SaveDC(dc);
    TRect old = b->BoundsRect();
    b->LockUpdates();
    // Example: r = (-10, -5, 90, 45) gives bounds left -10, top -5, width 100 + 10 = 110, height
    // 50 + 5 = 55, so the tiles end at 100 and 50, the edges of the area in the DC.
    b->SetBounds(r->Left, r->Top, r->Width() - std::min(r->Left, 0), r->Height() - std::min(r->Top, 0));
    try {
      b->Paint(&canvas);
    } catch (...) {
      // On failure the bounds, update lock and DC state are restored and the canvas lets go of the
      // borrowed DC before the exception goes on.
      b->SetBoundsRect(old);
      b->UnlockUpdates();
      RestoreDC(dc, saved);
      canvas.SetHandle(nullptr);
      throw;
    }
    b->SetBoundsRect(old);
    b->UnlockUpdates();
    RestoreDC(dc, saved);
  }
  canvas.SetHandle(nullptr);
  Message.Result = 1;
}

// ---------------------------------------------------------------------------
// TB_CustomFormPersistent

// Forgets the form when it is freed elsewhere.
class TB_CustomFormPersistent::Watcher : public TComponent {
 public:
  // Owned by nobody: it lives exactly as long as its holder's unique_ptr.
  Watcher() : TComponent(nullptr) {}
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == form) form = nullptr;
  }
  TComponent* form = nullptr;
};

TB_CustomFormPersistent::TB_CustomFormPersistent() : watcher_(std::make_unique<Watcher>()) {}

TB_CustomFormPersistent::~TB_CustomFormPersistent() {
  TComponent* form = watcher_->form;
  if (form == nullptr) return;
  // The notification is removed before the form may be deleted, so the watcher is not called
  // during that delete; without is_destroy_ the form is only forgotten.
  form->RemoveFreeNotification(watcher_.get());
  watcher_->form = nullptr;
  if (is_destroy_) delete form;
}

TComponent* TB_CustomFormPersistent::Form() const { return watcher_->form; }

void TB_CustomFormPersistent::SetForm(TComponent* Value) {
  if (Value == watcher_->form) return;
  // The free notification moves with the pointer, so only the form currently held can clear it.
  if (watcher_->form != nullptr) watcher_->form->RemoveFreeNotification(watcher_.get());
  watcher_->form = Value;
  if (Value != nullptr) Value->FreeNotification(watcher_.get());
}

// ---------------------------------------------------------------------------
// Unit

namespace {

void InitB_Form() {
  using F = TB_FrameControl;
  using S = TScrollingWinControl;
  // Registers the published properties and events for streaming; the defaults given, such as
  // Visible false and Color clBtnFace, match what Init sets.
  auto frame = RegisterClass<F, S>("TB_FrameControl");
  PublishDrag(frame, true);
  PublishDockSite(frame);
  frame.Event("OnCreate", &F::OnCreate, &F::SetOnCreate)
      .Event("OnDestroy", &F::OnDestroy, &F::SetOnDestroy)
      .Event("OnHide", &F::OnHide, &F::SetOnHide)
      .Event("OnShow", &F::OnShow, &F::SetOnShow)
      .Object("Bitmaps", &F::Bitmaps)
      .Prop("Left", &F::Left, &F::SetLeft, 0)
      .Prop("Top", &F::Top, &F::SetTop, 0)
      .Prop("Height", &F::Height, &F::SetHeight)
      .Prop("Width", &F::Width, &F::SetWidth)
      .Prop("Caption", &F::Caption, &F::SetCaption)
      .Prop("AutoScroll", &S::AutoScroll, &S::SetAutoScroll, false)
      .Prop("AutoSize", &F::AutoSize, &F::SetAutoSize, false)
      .Prop("BiDiMode", &F::BiDiMode, &F::SetBiDiMode, bdLeftToRight)
      .Object("Constraints", &F::Constraints)
      .Prop("Color", &F::Color, &F::SetColor, clBtnFace)
      .Stored(&TControl::IsColorStored)
      .Prop("Ctl3D", &F::Ctl3D, &F::SetCtl3D, true)
      .Prop("ParentBiDiMode", &F::ParentBiDiMode, &F::SetParentBiDiMode, true)
      .Prop("ParentCtl3D", &F::ParentCtl3D, &F::SetParentCtl3D, true)
      .Prop("ParentShowHint", &F::ParentShowHint, &F::SetParentShowHint, true)
      .Object("HorzScrollBar", &S::HorzScrollBar)
      .Object("VertScrollBar", &S::VertScrollBar)
      .Prop("Visible", &F::Visible, &F::SetVisible, false)
      .Event("OnCanResize", &F::OnCanResize, &F::SetOnCanResize);
}

constexpr const TUnit* kUses[] = {&unit_B_ctrl, &unit_B_Ctrls, &unit_Forms};

}  // namespace

constinit const TUnit unit_B_Form("B_Form", kUses, InitB_Form, nullptr);
