#include "platform/os/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace {

// The pipe the main loop watches, written by the handler; made once, before
// any handler can read it.
int g_end_pipe[2] = {-1, -1};
std::atomic<TEndSignalHook> g_loop{nullptr};
std::atomic<int> g_end_asked{0};
std::atomic<bool> g_end_signals_handled{false};
constexpr int kEndSignals[] = {SIGTERM, SIGINT};
std::atomic<bool> g_end_signal_taken[std::size(kEndSignals)] = {};  // by kEndSignals
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<TEndSignalHook>::is_always_lock_free,
              "used in a signal handler");

// The loop's watcher wakes and ends the loop.
void AskLoopToEnd() {
  const int saved = errno;
  const char byte = 1;
  if (::write(g_end_pipe[1], &byte, 1) < 0) {
    // The pipe holds an unread byte already: the loop wakes all the same.
  }
  errno = saved;
}

[[noreturn]] void DefaultSignalAction(int Signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(Signal, &action, nullptr);
  ::raise(Signal);
  // Raised in its own handler, the signal waits until the handler returns.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, Signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::_exit(128 + Signal);
}

bool LoopRuns() { return g_loop.load() != nullptr && g_end_pipe[1] >= 0; }

// The handler of SIGTERM and SIGINT: the first signal while the main loop
// runs ends the loop; a second one before it has ended, or one without a
// loop, takes the signal's default action.
void OnEndSignal(int Signal) {
  if (LoopRuns() && g_end_asked.exchange(Signal) == 0) {
    AskLoopToEnd();
    return;
  }
  DefaultSignalAction(Signal);
}

void TakeEndSignal(size_t Index) {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(kEndSignals[Index], &action, nullptr) != 0) return;
  g_end_signal_taken[Index].store(true);
  g_end_signals_handled.store(true);
}

}  // namespace

void TakeEndSignals() {
  if (g_end_pipe[0] < 0 && ::pipe2(g_end_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  for (size_t i = 0; i < std::size(kEndSignals); ++i) {
    struct sigaction old {};
    if (::sigaction(kEndSignals[i], nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) continue;
    TakeEndSignal(i);
  }
}

bool EndSignalsHandled() { return g_end_signals_handled.load(); }

void KeepEndSignals() {
  for (size_t i = 0; i < std::size(kEndSignals); ++i) {
    struct sigaction now {};
    if (!g_end_signal_taken[i].load() || ::sigaction(kEndSignals[i], nullptr, &now) != 0) continue;
    if ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == OnEndSignal) continue;
    TakeEndSignal(i);
  }
}

void EndForSignal(int Signal) {
  if (LoopRuns()) {
    if (g_end_asked.exchange(Signal) == 0) AskLoopToEnd();
    return;
  }
  DefaultSignalAction(Signal);
}

void SetEndSignalLoop(TEndSignalHook Hook) {
  if (Hook != nullptr) g_end_asked.store(0);
  g_loop.store(Hook);
}

int EndSignalFd() { return g_end_pipe[0]; }

void EndSignalArrived() {
  char bytes[16];
  while (g_end_pipe[0] >= 0 && ::read(g_end_pipe[0], bytes, sizeof bytes) > 0) {
  }
  if (TEndSignalHook hook = g_loop.load()) hook();
}
