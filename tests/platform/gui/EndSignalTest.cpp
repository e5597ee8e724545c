// SIGTERM and SIGINT end a program as closing its main window does while its
// main loop runs: the loop ends (a modal loop too), the program goes on to
// its end and finalizations, and exits. A second signal before the loop has
// ended, and a signal with no loop running, end the process at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/gui/Forms.h"
#include "platform/rtl/UnitInit.h"
#include "tests/support/ChildProcess.h"

using namespace std::chrono_literals;

namespace {

void Say(const char* Text) {
  std::printf("end: %s\n", Text);
  std::fflush(stdout);
}

void FinalProbe() { Say("probe finalized"); }

constexpr const TUnit* kProbeUses[] = {&unit_Forms};
constinit const TUnit unit_EndProbe("EndProbe", kProbeUses, nullptr, FinalProbe);

// A window procedure that runs Action once the loop delivers WM_USER.
HWND OnLoop(std::function<void()> Action) {
  return AllocateHWnd([Action = std::move(Action)](TMessage& Message) {
    if (Message.Msg == WM_USER) Action();
  });
}

// END_CHILD names what the child does: "loop" signals itself (END_SIGNAL)
// from inside Run, "modal" from inside a modal form that refuses to close,
// "none" without a running loop.
TEST(EndSignalChild, Run) {
  const char* mode = std::getenv("END_CHILD");
  if (mode == nullptr) GTEST_SKIP() << "runs as the child of EndSignalTest";
  const int signal = std::atoi(std::getenv("END_SIGNAL"));
  // As started from a terminal, whatever the test run ignores.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  InitializeUnits({&unit_EndProbe});
  Application->Initialize();
  TForm* form = nullptr;
  Application->CreateForm(form);
  if (std::strcmp(mode, "none") == 0) {
    Say("signalling");
    ::kill(::getpid(), signal);
    Application->ProcessMessages();
    Say("still running");
    return;
  }
  HWND wnd = nullptr;
  if (std::strcmp(mode, "loop") == 0) {
    wnd = OnLoop([signal] {
      Say("signalling");
      ::kill(::getpid(), signal);
    });
  } else {
    wnd = OnLoop([signal] {
      std::unique_ptr<TForm> modal(TForm::CreateNew(nullptr));
      modal->SetOnCloseQuery([signal](TObject*, bool& CanClose) {
        CanClose = false;
        Say("refused");
        ::kill(::getpid(), signal);
      });
      HWND inside = OnLoop([signal] {
        Say("signalling");
        ::kill(::getpid(), signal);
      });
      PostMessage(inside, WM_USER, 0, 0);
      modal->ShowModal();
      Say("modal ended");
    });
  }
  PostMessage(wnd, WM_USER, 0, 0);
  Application->Run();
  Say("run returned");
}

std::vector<String> Said(const String& Output) { return PrefixedLines(Output, "end: "); }

TEST(EndSignalTest, TheSignalEndsTheMainLoopAndTheProgramEndsAsUsual) {
  if (std::getenv("END_CHILD") != nullptr) GTEST_SKIP() << "inside the child";
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TChildProcess child({"/proc/self/exe", "--gtest_filter=EndSignalChild.Run"},
                        {"END_CHILD=loop", "END_SIGNAL=" + IntToStr(signal)});
    ASSERT_TRUE(child.Started());
    const String output = child.ReadAll(30s);
    EXPECT_EQ(child.Wait(10s), 0) << output;
    EXPECT_EQ(Said(output), (std::vector<String>{"signalling", "run returned", "probe finalized"})) << output;
  }
}

TEST(EndSignalTest, ASecondSignalOrNoLoopEndsTheProcessAtOnce) {
  if (std::getenv("END_CHILD") != nullptr) GTEST_SKIP() << "inside the child";
  struct Case {
    const char* Mode;
    int Signal;
    std::vector<String> Said;
  };
  const Case cases[] = {
      {"modal", SIGTERM, {"signalling", "refused"}},
      {"none", SIGINT, {"signalling"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    TChildProcess child({"/proc/self/exe", "--gtest_filter=EndSignalChild.Run"},
                        {String("END_CHILD=") + c.Mode, "END_SIGNAL=" + IntToStr(c.Signal)});
    ASSERT_TRUE(child.Started());
    const String output = child.ReadAll(30s);
    EXPECT_EQ(child.Wait(10s), 128 + c.Signal) << output;
    EXPECT_EQ(Said(output), c.Said) << output;
  }
}

}  // namespace
