/*
 * Provides top-level forms, the application object that runs the event loop, and the screen object
 * that lists the forms. InitForms creates Screen and Application; Initialize then creates the Qt
 * application, the receiver that runs calls queued for the main thread, and the end-signal watch.
 * Run pumps events until Terminate is called or the main form goes. A form joins Screen when
 * constructed, reads its resources in AfterConstruction, shows through VisibleChanged, and moves
 * the focus by sending CM_EXIT and CM_ENTER along the parent chain. ShowModal runs a nested pump
 * loop, and event exceptions reach Application->HandleException.
 */
#include "platform/gui/Forms.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/gui/GuiInternal.h"
#include "platform/os/EndSignals.h"
#include "platform/os/Resources.h"
#include "platform/rtl/FormStream.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/UnitInit.h"

// Both are created by InitForms and freed by FinalForms; outside those points they are null.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

QString ToQ(const String& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Uppercases byte by byte for case-insensitive comparisons of names.
String Upper(const String& s) {
  String r = s;
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Runs the main-thread call queue when a thread wakes the event loop.
class SyncReceiver : public QObject {
 public:
  static QEvent::Type Kind() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  // Other event types go to QObject. Exceptions from queued calls are reported rather than thrown
  // back into Qt.
  bool event(QEvent* e) override {
    if (e->type() != Kind()) return QObject::event(e);
    TEventScope scope;
    try {
      CheckSynchronize();
    } catch (...) {
      HandleEventException(nullptr);
    }
    return true;
  }
};

// Atomic because WakeUp runs on other threads; while it is null, waking does nothing.
std::atomic<SyncReceiver*> g_sync{nullptr};

void WakeUp() {
  // Each wake posts one event, and handling it runs the whole queue.
  if (SyncReceiver* r = g_sync.load()) QCoreApplication::postEvent(r, new QEvent(SyncReceiver::Kind()));
}

// Handles the events that are pending (and waits for one when Wait), then the
// main-thread call queue.
void PumpEvents(bool wait) {
  if (GuiApplicationExists()) {
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    // Deferred deletions are flushed only outside an event scope, so a widget is not freed while a
    // handler further up the stack may still use it.
    if (!TEventScope::Inside()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The call queue runs even when there is no GUI application.
  CheckSynchronize();
}

// The first form in Screen's order whose name matches, ignoring case.
TComponent* FindGlobalForm(const String& Name) {
  if (Screen == nullptr) return nullptr;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (Upper(f->Name()) == Upper(Name)) return f;
  }
  return nullptr;
}

// Raises a top-level window (the offscreen platform has no stacking of its
// own: the form's window notes the raise all the same).
void RaiseWindow(QWidget* w) {
  if (w == nullptr) return;
  if (QGuiApplication::platformName() != "offscreen") {
    w->raise();
    return;
  }
  // The event still reaches FormWidget, so the form gets a fresh stacking number.
  QEvent raised(QEvent::ZOrderChange);
  QCoreApplication::sendEvent(w, &raised);
}

// Counts the times a form's window came to the top of the window order.
uint64_t g_stacking = 0;

// The window of a form: notes each time it comes to the top (shown, raised
// or activated), the order the screen lists the forms in.
// The widget may outlive its form for a while (its deletion is deferred).
class FormWidget : public QWidget {
 public:
  FormWidget(QWidget* parent, TControl* form, uint64_t* stacked)
      : QWidget(parent), form_(form), stacked_(stacked) {}

 protected:
  // Each show, z-order change or activation of a top-level window gives its form a higher number,
  // which ZOrder sorts by. The Alive check is needed because stacked_ points into the form, which
  // may already be gone.
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::Show:
      case QEvent::ZOrderChange:
      case QEvent::WindowActivate:
        if (isWindow() && form_.Alive()) *stacked_ = ++g_stacking;
        break;
      default:
        break;
    }
    return QWidget::event(e);
  }

 private:
  TControlRef form_;
  uint64_t* stacked_;
};

// The end signals (platform/os) end the main loop: the loop watches their
// pipe and ends the application when it wakes.
void TerminateForEndSignal() {
  if (Application != nullptr) Application->Terminate();
}

void InstallEndSignals() {
  static QPointer<QSocketNotifier> watcher;
  TakeEndSignals();
  // The watcher is made once; the QPointer resets if the application object deletes it, so a later
  // application gets a new one.
  if (watcher.isNull() && EndSignalFd() >= 0) {
    watcher = new QSocketNotifier(EndSignalFd(), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(watcher.data(), &QSocketNotifier::activated, [] { EndSignalArrived(); });
  }
}

// The stem of the running executable's path, so /usr/bin/app.bin gives "app"; empty if the link
// cannot be read.
String ProgramTitle() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? String() : exe.stem().string();
}

}  // namespace

// Must be called inside a catch block, since it rethrows the current exception; without an
// Application, the message goes to stderr.
void HandleEventException(TObject* Sender) {
  if (Application != nullptr) {
    Application->HandleException(Sender);
    return;
  }
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception\n");
  }
}

// ---------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  // A new form is 320×240 and hidden until shown.
  SetBounds(0, 0, 320, 240);
  SetColor(clBtnFace);
  TCustomForm::SetVisible(false);
  // A change to the limits passes the current bounds through SetBounds again and updates the
  // window manager's limits.
  Constraints()->SetOnChange({this, [this](TObject*) {
                                SetBounds(Left(), Top(), Width(), Height());
                                ApplySizeLimits();
                              }});
  if (Screen != nullptr) Screen->AddForm(this);
}

// create_new_ makes AfterConstruction skip reading resources.
TCustomForm::TCustomForm(TComponent* AOwner, NoResource) : TCustomForm(AOwner) { create_new_ = true; }

TCustomForm::~TCustomForm() {
  if (Screen != nullptr) Screen->RemoveForm(this);
}

// If construction fails after new, the form is deleted before the exception goes on.
TForm* TForm::CreateNew(TComponent* AOwner) {
  auto* form = new TForm(AOwner, NoResource{});
  try {
    form->AfterConstruction();
  } catch (...) {
    delete form;
    throw;
  }
  return form;
}

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  const TClassInfo* info = GetClassInfo(this);
  bool plain = typeid(*this) == typeid(TForm) || typeid(*this) == typeid(TCustomForm);
  // Only plain TForm or TCustomForm instances and CreateNew forms may lack a resource; any other
  // form class must find one or throw.
  if (!create_new_ && !plain && !InitInheritedComponent(this, "TForm")) {
    // The registered class name is used only when the class info matches the dynamic type exactly.
    bool exact = info != nullptr && std::type_index(typeid(*this)) == info->Type();
    throw EResNotFound("Resource %s not found", {exact ? info->ClassName() : ClassName()});
  }
  // A form streamed in as visible is shown after OnCreate, because VisibleChanged skipped it while
  // loading.
  DoCreate();
  if (Visible()) VisibleChanged();
}

void TCustomForm::BeforeDestruction() {
  // An owner that frees the form has marked it destroying already: OnDestroy
  // runs once either way, while the form's controls still exist.
  if (!destroy_done_) {
    destroy_done_ = true;
    try {
      DoDestroy();
    } catch (...) {
      HandleEventException(this);
    }
  }
  // The form leaves Screen before the base destruction, so Screen never lists a half-destroyed
  // form.
  if (Screen != nullptr) Screen->RemoveForm(this);
  TWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() { OnCreate()(this); }
void TCustomForm::DoDestroy() { OnDestroy()(this); }
void TCustomForm::DoClose(TCloseAction& Action) { OnClose()(this, Action); }

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  border_style_ = Value;
  ApplyWindowFlags();
}

// Without a widget the state is only stored; VisibleChanged applies it when the form shows.
// Minimizing and maximizing wait until the form is visible.
void TCustomForm::SetWindowState(TWindowState Value) {
  window_state_ = Value;
  if (Widget() == nullptr) return;
  if (Value == wsNormal) {
    if (Visible()) Widget()->showNormal();
    // Bounds that SetWindowPlacement gave while the form was not normal.
    QVariant normal = Widget()->property("normalBounds");
    if (normal.isValid()) {
      Widget()->setProperty("normalBounds", QVariant());
      QRect r = normal.toRect();
      SetBounds(r.x(), r.y(), r.width(), r.height());
    }
    return;
  }
  if (!Visible()) return;
  if (Value == wsMinimized) Widget()->showMinimized();
  else Widget()->showMaximized();
}

// Focuses at once only when not loading and showing; otherwise VisibleChanged focuses it later.
void TCustomForm::SetActiveControl(TWinControl* Value) {
  active_control_ = Value;
  if (Value != nullptr && !IsLoading() && Showing() && Value->CanFocus()) Value->SetFocus();
}

void TCustomForm::FocusControl(TWinControl* Control) {
  active_control_ = Control;
  // A widget must exist before the focus can go to it.
  Control->HandleNeeded();
  GiveFocus(Control);
}

namespace {

// Counts focus changes: a focus message whose handler moved the focus ends
// the chain that sent it.
int g_focus_count = 0;

// Returns false when the handler moved the focus itself, which SetFocusedControl counts, so the
// caller stops its walk.
bool SendFocusMessage(TWinControl* Control, Cardinal Msg) {
  int count = g_focus_count;
  Control->Perform(Msg, 0, 0);
  return g_focus_count == count;
}

// The control that has the focus when a modal window shows, given the focus
// back when it closes (its window made the active one again: a window
// manager whose focus follows the pointer gives it to no window then), if it
// is still there and can take it.
class TFocusGivenBack {
 public:
  // Captures the focused control at construction, before any modal window takes the focus.
  TFocusGivenBack() : control_(FindControl(GetFocus())), alive_(control_) {}
  void Give() const {
    if (control_ != nullptr && alive_ && control_->CanFocus()) control_->SetFocus();
  }

 private:
  TWinControl* control_;
  TControlRef alive_;
};

}  // namespace

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  // Counted before anything else, so an outer SendFocusMessage sees that the focus changed even
  // when this call returns early.
  ++g_focus_count;
  active_control_ = Control != this ? Control : nullptr;
  // csFocusing stops a re-entrant call for the same control.
  if (Control->ControlState().Contains(csFocusing)) return false;
  TControlRef ref(Control);
  Control->SetControlState(Control->ControlState() + TControlState{csFocusing});
  // Clears the mark on every exit, but only if the control still exists.
  struct Unmark {
    TWinControl* control;
    TControlRef& ref;
    ~Unmark() {
      if (ref) control->SetControlState(control->ControlState() - TControlState{csFocusing});
    }
  } unmark{Control, ref};
  // The first focus change starts its walk at the form itself.
  if (focused_control_ == nullptr) focused_control_ = this;
  if (focused_control_ == Control) return true;
  // Leaves upwards until an ancestor contains Control, then enters downwards. From Panel1.Edit1 to
  // Panel2.Edit2, CM_EXIT goes to Edit1 and then Panel1, and CM_ENTER goes to Panel2 and then
  // Edit2. The walk stops if a handler moved the focus or Control was destroyed.
  while (focused_control_ != nullptr && !focused_control_->ContainsControl(Control)) {
    TWinControl* leaving = focused_control_;
    focused_control_ = focused_control_->Parent();
    if (!SendFocusMessage(leaving, CM_EXIT) || !ref) return false;
  }
  while (focused_control_ != Control) {
    TWinControl* entering = Control;
    while (entering != nullptr && entering->Parent() != focused_control_) entering = entering->Parent();
    if (entering == nullptr) return false;
    focused_control_ = entering;
    if (!SendFocusMessage(entering, CM_ENTER) || !ref) return false;
  }
  // Sent only after the whole exit and enter chain completed.
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
  return true;
}

// When a removed control holds the focus inside it, the focus position moves to its parent. The
// active control is cleared whenever it lies inside.
void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
  if (Removing && focused_control_ != nullptr && Control->ContainsControl(focused_control_))
    focused_control_ = Control->Parent();
  if (active_control_ != nullptr && Control->ContainsControl(active_control_)) active_control_ = nullptr;
}

void TCustomForm::SendCancelMode(TControl* Sender) {
  if (active_control_ != nullptr) active_control_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
}

void TCustomForm::MouseWheelHandler(TMessage& Message) {
  // Wheel messages go to the focused control, and to the default handling when nothing is focused.
  if (focused_control_ != nullptr)
    Message.Result = focused_control_->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
  else
    TWinControl::MouseWheelHandler(Message);
}

QWidget* TCustomForm::CreateWidget(QWidget* ParentWidget) {
  // The FormWidget records stacking numbers into stacked_, and the form's own widget never takes
  // keyboard focus.
  auto* w = new FormWidget(ParentWidget, this, &stacked_);
  w->setFocusPolicy(Qt::NoFocus);
  return w;
}

void TCustomForm::InitWidget() {
  TWinControl::InitWidget();
  ApplyWindowFlags();
}

// The window manager keeps the user's resizing within the constraints.
void TCustomForm::ApplySizeLimits() {
  QWidget* w = Widget();
  if (w == nullptr || Parent() != nullptr) return;
  const TSizeConstraints* c = Constraints();
  w->setMinimumSize(c->MinWidth(), c->MinHeight());
  // A maximum of 0 means unbounded, mapped to QWIDGETSIZE_MAX.
  w->setMaximumSize(c->MaxWidth() > 0 ? c->MaxWidth() : QWIDGETSIZE_MAX,
                    c->MaxHeight() > 0 ? c->MaxHeight() : QWIDGETSIZE_MAX);
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (Value == form_style_) return;
  form_style_ = Value;
  ApplyWindowFlags();
}

// Only top-level forms get window flags. bsDialog and the tool styles replace the plain window
// flag, bsNone drops the frame, and fsStayOnTop is added on top. setWindowFlags hides the widget,
// so a visible form is shown again.
void TCustomForm::ApplyWindowFlags() {
  QWidget* w = Widget();
  if (w == nullptr || Parent() != nullptr) return;
  Qt::WindowFlags flags = Qt::Window;
  switch (border_style_) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsDialog: flags = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    default: break;
  }
  if (form_style_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  ApplySizeLimits();
  bool visible = w->isVisible();
  w->setWindowFlags(flags);
  if (visible) w->show();
}

// Screen centring with a 1024×768 screen and a 320×240 form gives (352, 264). Both form-centre
// positions use the application's main form, and fall back to the screen when there is none or
// this form is the main one.
bool TCustomForm::CentredOrigin(TPoint& Origin) const {
  int sw = Screen != nullptr ? Screen->Width() : 1024, sh = Screen != nullptr ? Screen->Height() : 768;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
      Origin = {(sw - Width()) / 2, (sh - Height()) / 2};
      return true;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
      if (main != nullptr && main != this)
        Origin = {main->Left() + (main->Width() - Width()) / 2, main->Top() + (main->Height() - Height()) / 2};
      else
        Origin = {(sw - Width()) / 2, (sh - Height()) / 2};
      return true;
    }
    default:
      return false;
  }
}

bool TCustomForm::ApplyPosition() {
  // Applied only once per form, even when the position needs no centring.
  if (position_applied_) return false;
  position_applied_ = true;
  TPoint origin;
  if (!CentredOrigin(origin)) return false;
  SetBounds(origin.X, origin.Y, Width(), Height());
  return true;
}

void TCustomForm::SetVisible(bool Value) { TWinControl::SetVisible(Value); }

void TCustomForm::VisibleChanged() {
  // A form read in as visible is shown once it is fully created.
  if (IsLoading()) return;  // a form read as visible shows once created
  if (Visible()) {
    const bool centred = ApplyPosition();
    HandleNeeded();
    if (Parent() == nullptr) {
      switch (window_state_) {
        case wsMinimized: Widget()->showMinimized(); break;
        case wsMaximized: Widget()->showMaximized(); break;
        default: Widget()->show(); break;
      }
      RaiseWindow(Widget());
    } else {
      Widget()->show();
    }
    // Recorded before OnShow to tell whether the handler later moved or resized the form.
    const TRect placed = BoundsRect();  // where the window system put it
    OnShow()(this);
    // A form that OnShow sized, and did not move, is centred at its size.
    TPoint origin;
    // A 320×240 form centred at (352, 264) that OnShow resizes to 400×300 without moving is
    // centred again at (312, 234).
    if (centred && Visible() && BoundsRect() != placed && Left() == placed.Left && Top() == placed.Top &&
        CentredOrigin(origin))
      SetBounds(origin.X, origin.Y, Width(), Height());
    if (active_control_ != nullptr && active_control_->CanFocus()) active_control_->SetFocus();
  } else {
    if (Widget() != nullptr) Widget()->hide();
    OnHide()(this);
  }
}

bool TCustomForm::Showing() const {
  if (Parent() != nullptr) return TWinControl::Showing();
  return Visible() && Widget() != nullptr && Widget()->isVisible();
}

// Raises the window even when the form was already visible.
void TCustomForm::Show() {
  SetVisible(true);
  RaiseWindow(Widget());
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  OnCloseQuery()(this, can);
  return can;
}

void TCustomForm::Close() {
  // A modal form only sets a result here; the ShowModal loop then runs CloseQuery and OnClose.
  if (modal_) {
    modal_result_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the application, whatever close action was chosen.
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
  }
}

// Deletion is posted, so it happens after the current handler returns.
void TCustomForm::Release() { PostMessage(Handle(), CM_RELEASE, 0, 0); }

void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_RELEASE:
      delete this;
      return;
    case CM_DIALOGKEY:
      // These keys are handled only while Alt is up. Tab without Ctrl cycles through the whole
      // form, and Shift reverses the direction. The arrows cycle within the active control's
      // parent, with right and down going forward, and they never reach the base dispatch.
      if (GetKeyState(VK_MENU) >= 0) {
        switch (Message.WParam) {
          case VK_TAB:
            if (GetKeyState(VK_CONTROL) >= 0) {
              SelectNext(active_control_, GetKeyState(VK_SHIFT) >= 0, true);
              Message.Result = 1;
              return;
            }
            break;
          case VK_LEFT:
          case VK_RIGHT:
          case VK_UP:
          case VK_DOWN:
            if (active_control_ != nullptr && active_control_->Parent() != nullptr) {
              active_control_->Parent()->SelectNext(active_control_,
                                                    Message.WParam == VK_RIGHT || Message.WParam == VK_DOWN, false);
              Message.Result = 1;
            }
            return;
          default:
            break;
        }
      }
      break;
    default:
      break;
  }
  TWinControl::Dispatch(Message);
}

// Refuses Qt's own close; Close decides whether the form hides, stays or is freed.
bool TCustomForm::WidgetCloseRequested() {
  Close();
  return false;  // the form hides (or stays) by itself
}

TModalResult TCustomForm::ShowModal() {
  // Throws when the form is already visible, disabled or modal.
  if (Visible() || !Enabled() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
  HandleNeeded();
  // Any mouse capture is cancelled before the modal window takes the input.
  if (TControl* capture = GetCaptureControl()) capture->Perform(WM_CANCELMODE);
  SetCaptureControl(nullptr);
  const TFocusGivenBack had_focus;
  modal_ = true;
  modal_result_ = mrNone;
  Widget()->setWindowModality(Qt::ApplicationModal);
  // The application's other windows are disabled meanwhile (their input is
  // blocked by the modality; IsWindowEnabled tells), and enabled afterwards.
  std::vector<std::pair<TCustomForm*, TControlRef>> disabled;
  if (Screen != nullptr) {
    // Other visible top-level forms are marked disabled. Forms already marked stay out of the
    // list, so a nested modal form does not enable them too early. TControlRef skips forms freed
    // in the meantime.
    for (TCustomForm* f : Screen->forms_) {
      if (f == this || f->Parent() != nullptr || !f->Visible() || f->window_disabled_) continue;
      f->window_disabled_ = true;
      disabled.emplace_back(f, TControlRef(f));
    }
  }
  auto enable = [&disabled] {
    for (auto& [f, ref] : disabled)
      if (ref) f->window_disabled_ = false;
  };
  try {
    Show();
    for (;;) {
      // Terminate ends the modal loop as a cancel. A result that CloseQuery vetoes, or that
      // OnClose answers with caNone, is cleared, and the loop goes on.
      if (Application != nullptr && Application->Terminated()) modal_result_ = mrCancel;
      if (modal_result_ != mrNone) {
        TCloseAction action = caHide;
        if (!CloseQuery()) action = caNone;
        else DoClose(action);
        if (action != caNone) break;
        modal_result_ = mrNone;
      }
      PumpEvents(true);
    }
  } catch (...) {
    // The same cleanup as the normal exit runs, and then the exception goes on.
    modal_ = false;
    enable();
    Hide();  // hidden first: Qt drops a window from its modal stack on hiding
    if (Widget() != nullptr) Widget()->setWindowModality(Qt::NonModal);
    had_focus.Give();
    throw;
  }
  modal_ = false;
  enable();
  Hide();
  if (Widget() != nullptr) Widget()->setWindowModality(Qt::NonModal);
  had_focus.Give();
  return modal_result_;
}

// Collects the class chain from the instance's class up to, but not including, the root and its
// ancestors. The instance's own name comes first when its dynamic type has no class info of its
// own. Resources are read from the most distant ancestor down, so derived forms override inherited
// values: for TMyForm derived from TBaseForm derived from TForm, TBASEFORM is read and then
// TMYFORM.
bool InitInheritedComponent(TComponent* Instance, const String& RootAncestor) {
  const TClassInfo* info = GetClassInfo(Instance);
  const TClassInfo* root = FindClassInfo(RootAncestor);
  // The class chain below the root, the instance's own class first.
  std::vector<String> names;
  for (const TClassInfo* c = info; c != nullptr; c = c->Parent()) {
    if (root != nullptr ? root->InheritsFrom(c) : Upper(c->ClassName()) == Upper(RootAncestor)) break;
    names.push_back(c->ClassName());
  }
  if (info == nullptr || std::type_index(typeid(*Instance)) != info->Type()) names.insert(names.begin(), Instance->ClassName());
  bool read = false;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const TResource* res = FindResource(Upper(*it), RT_RCDATA);
    if (res == nullptr) continue;
    ReadComponentFromText(Instance, String(reinterpret_cast<const char*>(res->Data.data()), res->Data.size()));
    read = true;
  }
  return read;
}

// The topmost control in the parent chain, if it is a form; otherwise null.
TCustomForm* GetParentForm(TControl* Control) {
  TControl* c = Control;
  while (c != nullptr && c->Parent() != nullptr) c = c->Parent();
  return dynamic_cast<TCustomForm*>(c);
}

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), title_(ProgramTitle()) {}

TApplication::~TApplication() { DestroyHints(); }

void TApplication::Initialize() {
  EnsureGuiApplication();
  // The receiver is made once and parented to the Qt application, so it is deleted along with it.
  if (g_sync.load() == nullptr) {
    auto* receiver = new SyncReceiver;
    receiver->setParent(QCoreApplication::instance());
    g_sync.store(receiver);
    SetWakeMainThread(WakeUp);
  }
  // Closing the last window does not quit; only Terminate or the loss of the main form ends Run.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QGuiApplication::setApplicationDisplayName(ToQ(title_));
  InstallEndSignals();
}

void TApplication::SetTitle(const String& Value) {
  title_ = Value;
  if (GuiApplicationExists()) QGuiApplication::setApplicationDisplayName(ToQ(title_));
}

// The first form created becomes the main form; the free notification clears it when that form is
// destroyed.
void TApplication::FormCreated(TCustomForm* Form) {
  if (main_form_ == nullptr) {
    main_form_ = Form;
    Form->FreeNotification(this);
  }
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == main_form_) main_form_ = nullptr;
}

void TApplication::Run() {
  // Without a main form, Run returns at once.
  if (main_form_ == nullptr) return;
  EnsureGuiApplication();
  running_ = true;
  SetEndSignalLoop(TerminateForEndSignal);
  try {
    if (show_main_form_) main_form_->Show();
  } catch (...) {
    HandleException(this);
  }
  while (!terminated_) {
    try {
      PumpEvents(true);
    } catch (...) {
      HandleException(this);
    }
    // Freeing the main form also ends the loop.
    if (main_form_ == nullptr) terminated_ = true;
  }
  SetEndSignalLoop(nullptr);
  running_ = false;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (GuiApplicationExists()) {
    // Wakes a PumpEvents that is waiting, so the loop sees the flag.
    if (auto* d = QAbstractEventDispatcher::instance()) d->wakeUp();
  }
}

void TApplication::ProcessMessages() { PumpEvents(false); }

void TApplication::HandleException(TObject* Sender) {
  // Must be called while an exception is being handled. EAbort is silent; standard and unknown
  // exceptions are wrapped into Exception for OnException or ShowException.
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const EAbort&) {
  } catch (Exception& e) {
    if (on_exception_.Assigned()) on_exception_(Sender, &e);
    else ShowException(&e);
  } catch (const std::exception& e) {
    Exception wrapped(e.what());
    if (on_exception_.Assigned()) on_exception_(Sender, &wrapped);
    else ShowException(&wrapped);
  } catch (...) {
    Exception wrapped(String("Unknown exception"));
    if (on_exception_.Assigned()) on_exception_(Sender, &wrapped);
    else ShowException(&wrapped);
  }
}

void TApplication::ShowException(Exception* E) {
  String msg = E->Message();
  // Adds a closing full stop unless the message has one or is empty.
  if (!msg.empty() && msg.back() != '.') msg += '.';
  if (GuiApplicationExists() && QGuiApplication::platformName() != "offscreen") {
    // Over the active window; as after a modal form, the focus goes back.
    const TFocusGivenBack had_focus;
    QMessageBox::critical(QApplication::activeWindow(), ToQ(title_), ToQ(msg));
    had_focus.Give();
  } else {
    std::fprintf(stderr, "%s\n", msg.c_str());
  }
}

// ---------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

TScreen::~TScreen() {
  // Pops the override cursor that SetCursor pushed.
  if (cursor_ != crDefault && GuiApplicationExists()) QGuiApplication::restoreOverrideCursor();
}

void TScreen::SetCursor(TCursor Value) {
  if (Value == cursor_) return;
  TCursor old = cursor_;
  cursor_ = Value;
  if (!GuiApplicationExists()) return;
  // Leaving crDefault for a Qt shape pushes an override cursor, and changing between non-default
  // values replaces it. Going from a non-default value to one without a shape pops it.
  int shape = CursorShape(Value);
  if (old != crDefault) {
    if (shape < 0) QGuiApplication::restoreOverrideCursor();
    else QGuiApplication::changeOverrideCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
  } else if (shape >= 0) {
    QGuiApplication::setOverrideCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
  }
}

TCustomForm* TScreen::Forms(int Index) const {
  // Throws EListError for an index outside the list.
  if (Index < 0 || Index >= FormCount()) throw EListError("List index out of bounds (%d)", {Index});
  return forms_[static_cast<size_t>(Index)];
}

TCustomForm* TScreen::ActiveForm() const {
  // A window being activated is the active one from then on.
  QWidget* activating = ActivatingWindow();
  for (TCustomForm* f : forms_) {
    if (f->Widget() == nullptr) continue;
    if (activating != nullptr ? f->Parent() == nullptr && f->Widget()->window() == activating
                              : f->Widget()->isActiveWindow())
      return f;
  }
  return nullptr;
}

int TScreen::Width() const {
  if (GuiApplicationExists() && QGuiApplication::primaryScreen() != nullptr)
    return QGuiApplication::primaryScreen()->geometry().width();
  // Without a GUI application or a screen, 1024×768 is assumed.
  return 1024;
}

int TScreen::Height() const {
  if (GuiApplicationExists() && QGuiApplication::primaryScreen() != nullptr)
    return QGuiApplication::primaryScreen()->geometry().height();
  return 768;
}

// Lists the shown top-level forms with stay-on-top forms first, then the most recent stacking
// number; the stable sort keeps Screen's order among ties.
std::vector<TCustomForm*> TScreen::ZOrder() const {
  std::vector<TCustomForm*> shown;
  for (TCustomForm* f : forms_)
    if (f->Parent() == nullptr && f->Showing()) shown.push_back(f);
  std::stable_sort(shown.begin(), shown.end(), [](const TCustomForm* a, const TCustomForm* b) {
    bool at = a->FormStyle() == fsStayOnTop, bt = b->FormStyle() == fsStayOnTop;
    return at != bt ? at : a->stacked_ > b->stacked_;
  });
  return shown;
}

bool IsWindowEnabled(HWND Wnd) {
  TWinControl* c = FindControl(Wnd);
  if (c == nullptr || !c->Enabled()) return false;
  auto* form = dynamic_cast<TCustomForm*>(c);
  // Forms that ShowModal has disabled report false here.
  return form == nullptr || !form->window_disabled_;
}

void TScreen::AddForm(TCustomForm* Form) {
  // Adding a form twice keeps a single entry.
  if (std::find(forms_.begin(), forms_.end(), Form) == forms_.end()) forms_.push_back(Form);
}

void TScreen::RemoveForm(TCustomForm* Form) { forms_.erase(std::remove(forms_.begin(), forms_.end(), Form), forms_.end()); }

// ---------------------------------------------------------------------------
// Unit

namespace {

void InitForms() {
  // Registers the form classes for streaming. Width and Height are not stored, and Color is stored
  // only when IsColorStored says so.
  RegisterClass<TCustomForm, TWinControl>("TCustomForm");
  RegisterClass<TForm, TCustomForm>("TForm")
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight)
      .Prop("ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth)
      .Prop("Width", &TControl::Width, &TControl::SetWidth)
      .Stored(false)
      .Prop("Height", &TControl::Height, &TControl::SetHeight)
      .Stored(false)
      .Prop("Color", &TControl::Color, &TControl::SetColor, clBtnFace)
      .Stored(&TControl::IsColorStored)
      .Prop("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl)
      .Prop("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle, bsSizeable)
      .Prop("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle, fsNormal)
      .Prop("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview, false)
      .Prop("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder)
      .Prop("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch)
      .Prop("Position", &TCustomForm::Position, &TCustomForm::SetPosition, poDesigned)
      .Prop("TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight)
      .Prop("Visible", &TControl::Visible, &TControl::SetVisible, false)
      .Prop("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState, wsNormal)
      .Event("OnClose", &TCustomForm::OnClose, &TCustomForm::SetOnClose)
      .Event("OnCloseQuery", &TCustomForm::OnCloseQuery, &TCustomForm::SetOnCloseQuery)
      .Event("OnCreate", &TCustomForm::OnCreate, &TCustomForm::SetOnCreate)
      .Event("OnDestroy", &TCustomForm::OnDestroy, &TCustomForm::SetOnDestroy)
      .Event("OnHide", &TCustomForm::OnHide, &TCustomForm::SetOnHide)
      .Event("OnShow", &TCustomForm::OnShow, &TCustomForm::SetOnShow);
  RegisterLayoutClasses();
  FindGlobalComponent = FindGlobalForm;
  SetQuitHandler([](int) {
    if (Application != nullptr) Application->Terminate();
  });
  // Screen is created before Application.
  Screen = new TScreen(nullptr);
  Application = new TApplication(nullptr);
}

void FinalForms() {
  FindGlobalComponent = nullptr;
  SetQuitHandler(nullptr);
  // The wake hook is removed before Application is freed.
  if (g_sync.exchange(nullptr) != nullptr) SetWakeMainThread(nullptr);
  FreeAndNil(Application);
  FreeAndNil(Screen);
  // Deferred deletions are flushed before the Qt application is destroyed.
  if (GuiApplicationExists()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  DestroyGuiApplication();
}

// The Forms unit uses the Controls unit.
constexpr const TUnit* kUses[] = {&unit_Controls};

}  // namespace

constinit const TUnit unit_Forms("Forms", kUses, InitForms, FinalForms);
