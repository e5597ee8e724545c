// The end signals without any GUI: a main loop that says it runs is woken
// through the pipe and its hook ends it, once; the signals are taken back
// from a library that replaced the handler.
#include <gtest/gtest.h>

#include <poll.h>

#include <csignal>

#include "platform/os/EndSignals.h"

namespace {

int g_hook_runs = 0;
void CountHookRun() { ++g_hook_runs; }
void ForeignHandler(int) {}

// Runs the hook once the pipe is readable within a second; false otherwise.
bool WakeLoop() {
  pollfd p{EndSignalFd(), POLLIN, 0};
  if (::poll(&p, 1, 1000) != 1) return false;
  EndSignalArrived();
  return true;
}

TEST(EndSignalsTest, ASignalWakesTheLoopWhoseHookEndsIt) {
  TakeEndSignals();
  ASSERT_TRUE(EndSignalsHandled());
  ASSERT_GE(EndSignalFd(), 0);
  SetEndSignalLoop(CountHookRun);
  g_hook_runs = 0;

  ::raise(SIGTERM);
  ASSERT_TRUE(WakeLoop());
  EXPECT_EQ(g_hook_runs, 1);
  // Caught elsewhere while the loop is ending: nothing more.
  EndForSignal(SIGTERM);
  pollfd p{EndSignalFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 50), 0);

  // A library's handler put in place of the process's own, and taken back:
  // the next loop ends on SIGINT as on SIGTERM.
  struct sigaction foreign {};
  foreign.sa_handler = ForeignHandler;
  sigemptyset(&foreign.sa_mask);
  ::sigaction(SIGINT, &foreign, nullptr);
  KeepEndSignals();
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_handler, ForeignHandler);
  SetEndSignalLoop(CountHookRun);
  ::raise(SIGINT);
  ASSERT_TRUE(WakeLoop());
  EXPECT_EQ(g_hook_runs, 2);

  SetEndSignalLoop(nullptr);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
