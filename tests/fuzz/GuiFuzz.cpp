#include "tests/fuzz/GuiFuzz.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/UnitInit.h"
#include "tests/support/fb/FIBTestSupport.h"

// The Firebird client and the font configuration Qt loads keep memory for
// the life of the process. The leak check does not scan the thread-local
// blocks of loaded modules (Qt's plugins): glibc no longer writes the header
// the sanitizer reads their bounds from, and a garbage range crashes its
// tracer. An allocation and a free keep 10 frames of their stacks, not 30:
// a form's event dispatch is deeper than that, and unwinding and storing
// those stacks took a tenth of an input's time (a report of a reproducer
// run with ASAN_OPTIONS=malloc_context_size=30 gives them whole).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfbclient.so\nleak:libfontconfig.so\n"; }
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0:malloc_context_size=10"; }

namespace fuzzgui {

bool g_verbose = false;
TManualTimerService* g_clock = nullptr;
TExceptionSink* g_sink = nullptr;

namespace {

const char* g_name = "fuzz";
std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

// Tells the modal driver when a window is shown (a dialog may need
// answering).
std::function<void()> g_shown;
class TShowWatch : public QObject {
 protected:
  bool eventFilter(QObject* Object, QEvent* Event) override {
    if (Event->type() == QEvent::Show && Object->isWidgetType() && static_cast<QWidget*>(Object)->isWindow() &&
        g_shown)
      g_shown();
    return false;
  }
};

}  // namespace

void Finding(const String& What) {
  const long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - g_start).count();
  std::fprintf(stderr, "\n==== %s finding (%ld s into the run): %s\n", g_name, seconds, What.c_str());
  std::fflush(stderr);
  static const bool keep_going = std::getenv("FUZZ_KEEP_GOING") != nullptr;
  if (keep_going) throw TFindingStop();
  std::abort();
}

void SendKeyEvent(QWidget* W, QEvent::Type Type, int Key, Qt::KeyboardModifiers Mods, const QString& Text,
                  quint32 Scan) {
  QKeyEvent e(Type, Key, Mods, Scan, 0, 0, Text);
  QCoreApplication::sendEvent(W, &e);
}

void SendMouseEvent(QWidget* W, QEvent::Type Type, QPoint Local, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                    Qt::KeyboardModifiers Mods) {
  // A press from the display gives the focus first to the widget under it,
  // or its nearest parent, that takes the focus by a click (Qt does so for
  // the display's own events only, not for events sent).
  if (Type == QEvent::MouseButtonPress || Type == QEvent::MouseButtonDblClick) {
    QPoint at = Local;
    for (QWidget* w = W; w != nullptr; w = w->parentWidget()) {
      if (w->isEnabled() && w->rect().contains(at) && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
        w->setFocus(Qt::MouseFocusReason);
        break;
      }
      if (w->isWindow() || w->hasFocus()) break;
      at += w->pos();
    }
  }
  QMouseEvent e(Type, QPointF(Local), QPointF(W->mapToGlobal(Local)), Button, Buttons, Mods);
  QCoreApplication::sendEvent(W, &e);
}

QString KeyText(int Key, Qt::KeyboardModifiers Mods) {
  if (Mods & (Qt::ControlModifier | Qt::AltModifier)) return {};
  switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return "\r";
    case Qt::Key_Tab: return "\t";
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Backspace: return "\b";
    case Qt::Key_Space: return " ";
    case Qt::Key_Apostrophe: return "'";
    default: break;
  }
  if (Key >= Qt::Key_A && Key <= Qt::Key_Z)
    return QString(QChar((Mods & Qt::ShiftModifier) ? Key : Key - Qt::Key_A + 'a'));
  return {};
}

void KeyStroke(QWidget* W, int Key, Qt::KeyboardModifiers Mods) {
  const QString text = KeyText(Key, Mods);
  SendKeyEvent(W, QEvent::KeyPress, Key, Mods, text);
  // The press may move the focus (an editor opens or closes).
  QWidget* up = QApplication::focusWidget();
  SendKeyEvent(up != nullptr ? up : W, QEvent::KeyRelease, Key, Mods, text);
}

void TypeText(QWidget* W, const String& C) {
  const QString text = QString::fromStdString(C);
  SendKeyEvent(W, QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text, 38);
  QWidget* up = QApplication::focusWidget();
  SendKeyEvent(up != nullptr ? up : W, QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text, 38);
}

TModifierKeys::TModifierKeys(QWidget* W, Qt::KeyboardModifiers Mods) : w(W), mods(Mods) {
  Qt::KeyboardModifiers down;
  for (auto [m, k] : {std::pair{Qt::ControlModifier, Qt::Key_Control}, std::pair{Qt::ShiftModifier, Qt::Key_Shift},
                      std::pair{Qt::AltModifier, Qt::Key_Alt}}) {
    if (!(mods & m)) continue;
    down |= m;
    SendKeyEvent(w, QEvent::KeyPress, k, down, QString());
  }
}

TModifierKeys::~TModifierKeys() {
  Qt::KeyboardModifiers down = mods;
  for (auto [m, k] : {std::pair{Qt::AltModifier, Qt::Key_Alt}, std::pair{Qt::ShiftModifier, Qt::Key_Shift},
                      std::pair{Qt::ControlModifier, Qt::Key_Control}}) {
    if (!(mods & m)) continue;
    down &= ~m;
    // The key may have closed or freed the widget meanwhile.
    if (QWidget* t = QApplication::focusWidget()) SendKeyEvent(t, QEvent::KeyRelease, k, down, QString());
  }
}

QWidget* KeyTarget(QWidget* Fallback) {
  QWidget* w = QApplication::focusWidget();
  if (QWidget* modal = QApplication::activeModalWidget();
      modal != nullptr && (w == nullptr || (w != modal && !modal->isAncestorOf(w)))) {
    QWidget* inside = modal->focusWidget();
    return inside != nullptr ? inside : modal;
  }
  return w != nullptr ? w : Fallback;
}

TModalDriver::TModalDriver(std::function<void()> Drive) : drive_(std::move(Drive)) {
  wnd_ = AllocateHWnd([this](TMessage& m) {
    if (m.Msg != WM_USER) return;
    // The message comes again while the dialog stays open, also when the
    // operation run in it raises.
    struct TAgain {
      HWND wnd;
      ~TAgain() {
        if (ModalShown()) PostMessage(wnd, WM_USER, 0, 0);
      }
    } again{wnd_};
    drive_();
  });
  g_shown = [this] { PostMessage(wnd_, WM_USER, 0, 0); };
}

TModalDriver::~TModalDriver() {
  g_shown = nullptr;
  DeallocateHWnd(wnd_);
}

bool TModalDriver::ModalShown() {
  if (Screen == nullptr) return false;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f->Visible() && f->Modal() && f->ModalResult() == mrNone) return true;
  }
  return false;
}

void TExceptionSink::Handle(TObject*, Exception* E) {
  if (auto p = std::current_exception()) {
    try {
      std::rethrow_exception(p);
    } catch (const Exception&) {
    } catch (const std::exception& e) {
      Finding(String("a non-system exception reached the event loop: ") + e.what());
    } catch (...) {
      Finding("an unknown exception reached the event loop");
    }
  }
  ++count;
  last = E->Message();
  if (g_verbose) std::fprintf(stderr, "   error: %s\n", E->Message().c_str());
}

void InitProcess(int* Argc, char*** Argv, const char* Name, const char* VerboseVariable) {
  g_name = Name;
  g_start = std::chrono::steady_clock::now();
  static std::vector<char*> args(*Argv, *Argv + *Argc);
  static char no_leak_runs[] = "-detect_leaks=0", no_entropic[] = "-entropic=0";
  for (char* flag : {no_leak_runs, no_entropic}) {
    const size_t name = std::strchr(flag, '=') - flag + 1;
    if (std::none_of(args.begin(), args.end(), [&](const char* A) { return std::strncmp(A, flag, name) == 0; }))
      args.insert(args.begin() + 1, flag);
  }
  args.push_back(nullptr);
  *Argc = static_cast<int>(args.size()) - 1;
  *Argv = args.data();
  g_verbose = std::getenv(VerboseVariable) != nullptr;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  fbtest::InitFIBUnits();
  InitializeUnits({&unit_Forms, &unit_StdCtrls, &unit_ExtCtrls, &unit_ImgList, &unit_ComCtrls});
  Application->Initialize();
  qApp->installEventFilter(new TShowWatch());
  g_clock = new TManualTimerService();
  SetTimerService(g_clock);
  g_sink = new TExceptionSink();
  Application->SetOnException({g_sink, &TExceptionSink::Handle});
}

void ActivateForm(TCustomForm* Form) {
  if (QApplication::activeWindow() == Form->Widget()) return;
  Form->Widget()->activateWindow();
  for (int i = 0; i < 50 && QApplication::activeWindow() != Form->Widget(); ++i) Application->ProcessMessages();
}

void DrainMessages() {
  for (int i = 0; i < 100; ++i) {
    TMsg m;
    if (!PeekMessage(m, nullptr, 0, 0, PM_REMOVE)) break;
    DispatchMessage(m);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RunEventLoop() {
  for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  DrainMessages();
}

namespace {

struct TPhaseSum {
  double ms = 0;
  long count = 0;
};
bool g_timing = std::getenv("FUZZ_TIMING") != nullptr;
std::map<std::string, TPhaseSum>* g_phases = nullptr;

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void PrintPhases() {
  for (const auto& [name, sum] : *g_phases)
    std::fprintf(stderr, "%-16s %8ld  %10.1f ms  %8.3f ms each\n", name.c_str(), sum.count, sum.ms,
                 sum.ms / static_cast<double>(sum.count));
}

}  // namespace

TPhase::TPhase(const char* Name) : name_(Name) {
  if (!g_timing) return;
  if (g_phases == nullptr) {
    g_phases = new std::map<std::string, TPhaseSum>();
    std::atexit(PrintPhases);
  }
  start_ = NowMs();
}

TPhase::~TPhase() {
  if (!g_timing) return;
  TPhaseSum& s = (*g_phases)[name_];
  s.ms += NowMs() - start_;
  ++s.count;
}

}  // namespace fuzzgui
