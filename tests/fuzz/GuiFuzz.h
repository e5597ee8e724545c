// What the fuzz targets that drive forms as a user does share: the input
// read byte by byte, findings, key and mouse events through Qt, modifier
// keys held around an action, modal windows driven from their own loop,
// exceptions that reach the event loop, and the process set-up (libFuzzer
// defaults, the window timers on a manual clock, the Firebird units).
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/SysUtils.h"

namespace fuzzgui {

// Set from the target's VERBOSE variable: each operation is printed.
extern bool g_verbose;
// The window timers' clock: it moves only when an input says so, so an
// input always does the same.
extern TManualTimerService* g_clock;

// Prints "==== NAME finding: What" and aborts (libFuzzer keeps the input).
// With FUZZ_KEEP_GOING set in the environment it throws TFindingStop
// instead, which ends the input (the target catches it): a run then goes
// on past faults already known, to measure its pace or look for others.
[[noreturn]] void Finding(const String& What);
struct TFindingStop {};

class TInput {
 public:
  TInput(const uint8_t* Data, size_t Size) : data_(Data), size_(Size) {}
  bool Empty() const { return at_ >= size_; }
  // The next byte, 0 past the end.
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void SendKeyEvent(QWidget* W, QEvent::Type Type, int Key, Qt::KeyboardModifiers Mods, const QString& Text,
                  quint32 Scan = 0);
// A mouse event sent to a widget; a press first gives the focus as the
// display's press does.
void SendMouseEvent(QWidget* W, QEvent::Type Type, QPoint Local, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                    Qt::KeyboardModifiers Mods);
// The text a key stroke types (Enter, Tab, Esc, Backspace, Space, the
// quote and letters), none with Ctrl or Alt.
QString KeyText(int Key, Qt::KeyboardModifiers Mods);
// A key stroke (press and release) to W; the release goes to the widget
// that has the focus after the press.
void KeyStroke(QWidget* W, int Key, Qt::KeyboardModifiers Mods);
// A character typed on a key of the letter rows (an X key code), as a
// keyboard of another layout types it.
void TypeText(QWidget* W, const String& C);

// Modifier keys pressed before and released after what runs in between.
struct TModifierKeys {
  QWidget* w;
  Qt::KeyboardModifiers mods;
  TModifierKeys(QWidget* W, Qt::KeyboardModifiers Mods);
  ~TModifierKeys();
};

// Where keys go: the focused widget; while a modal window is open the
// window system gives it the keys, even before it has taken the focus;
// Fallback when nothing has the focus.
QWidget* KeyTarget(QWidget* Fallback);

// Calls Drive from the event loop whenever a window is shown, and again
// while a modal window stays open (an exception of Drive does not end the
// chain): modal dialogs are answered or driven from their own loop.
class TModalDriver {
 public:
  explicit TModalDriver(std::function<void()> Drive);
  ~TModalDriver();
  // A visible modal form that has no result yet.
  static bool ModalShown();

 private:
  HWND wnd_ = nullptr;
  std::function<void()> drive_;
};

// Counts the exceptions that reach the event loop's handler; anything but
// a system exception is a finding.
class TExceptionSink : public TObject {
 public:
  void Handle(TObject* Sender, Exception* E);
  int count = 0;
  String last;  // the last one's message
};
extern TExceptionSink* g_sink;

// The process: the target's defaults among libFuzzer's arguments (no leak
// run per input: Qt's and the engine's caches keep a few allocations from
// one input to the next, and leaks are looked for when the run ends; no
// entropic schedule: each input touches so much code that its bookkeeping
// would take longer than the input), Name for findings, VerboseVariable
// read, Qt offscreen, the Firebird units, the application, the timers'
// manual clock and the exception sink.
void InitProcess(int* Argc, char*** Argv, const char* Name, const char* VerboseVariable);

// Makes Form the active window (a click on it, or the window manager).
void ActivateForm(TCustomForm* Form);
// The messages posted meanwhile are delivered, as the event loop would
// between two inputs of the user, and deferred deletes run; repaints wait
// for the event loop (RunEventLoop).
void DrainMessages();
void RunEventLoop();

// With FUZZ_TIMING set in the environment, the time spent in each phase
// (one object's life) is summed, and the sums are printed when the process
// ends.
class TPhase {
 public:
  explicit TPhase(const char* Name);
  ~TPhase();

 private:
  const char* name_;
  double start_ = 0;
};

}  // namespace fuzzgui
