// A program with a database attached ends on SIGTERM and SIGINT: the client
// library catches those signals once it is in use, yet the program's main
// loop ends, the attachment is closed at the program's end and the process
// exits; a program without the application's loop ends once the client has
// closed its attachments. The child process is this test program.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/fb/FIBTestSupport.h"

using namespace std::chrono_literals;

namespace {

void Say(const char* Text) {
  std::printf("fib: %s\n", Text);
  std::fflush(stdout);
}

// FIB_CHILD names the database file; FIB_LOOP says whether the program runs
// the application's loop (signalling itself from inside it) or only waits.
TEST(FIBSignalChild, Run) {
  const char* path = std::getenv("FIB_CHILD");
  if (path == nullptr) GTEST_SKIP() << "runs as the child of FIBSignalTest";
  const int signal = std::atoi(std::getenv("FIB_SIGNAL"));
  const bool loop = std::strcmp(std::getenv("FIB_LOOP"), "1") == 0;
  // As started from a terminal, whatever the test run ignores.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  InitializeUnits({&unit_Forms, &unit_FIBDatabase});
  if (loop) Application->Initialize();
  struct sigaction before {};
  ::sigaction(signal, nullptr, &before);
  auto* owner = new TComponent(nullptr);
  TFIBDatabase* db = fbtest::ConnectFIBDatabase(owner, path);
  // The client library's first attachment leaves the application its own
  // handler (the client's would run work of its own on the signal first).
  struct sigaction after {};
  ::sigaction(signal, nullptr, &after);
  if (loop) Say(after.sa_handler == before.sa_handler ? "handler kept" : "handler taken");
  db->SetAfterDisconnect({[](TObject*) { Say("disconnected"); }});
  TFIBTransaction* tr = db->DefaultTransaction();
  tr->StartTransaction();
  fbtest::ExecSQL(tr, "insert into T values (1)");
  tr->Commit();
  Say("attached");
  if (!loop) {
    ::kill(::getpid(), signal);
    // The client's shutdown runs on a thread of its own, which a loaded
    // machine can keep waiting for seconds.
    for (int i = 0; i < 1200; ++i) std::this_thread::sleep_for(50ms);
    Say("still running");
    return;
  }
  TForm* form = nullptr;
  Application->CreateForm(form);
  HWND wnd = AllocateHWnd([signal](TMessage& Message) {
    if (Message.Msg == WM_USER) ::kill(::getpid(), signal);
  });
  PostMessage(wnd, WM_USER, 0, 0);
  Application->Run();
  Say("run returned");
  // The database goes with the units' finalizations, at the program's end.
}

TEST(FIBSignalTest, AProgramWithAnAttachmentEndsOnTheSignal) {
  if (std::getenv("FIB_CHILD") != nullptr) GTEST_SKIP() << "inside the child";
  struct Case {
    int Signal;
    bool Loop;
    int Code;
    std::vector<String> Said;
  };
  const Case cases[] = {
      {SIGTERM, true, 0, {"handler kept", "attached", "run returned", "disconnected"}},
      {SIGINT, true, 0, {"handler kept", "attached", "run returned", "disconnected"}},
      // The client closes the attachment itself; the program then ends.
      {SIGTERM, false, 128 + SIGTERM, {"attached"}},
  };
#if defined(__SANITIZE_THREAD__)
  constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
  constexpr bool kThreadSanitizer = __has_feature(thread_sanitizer);
#else
  constexpr bool kThreadSanitizer = false;
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Signal << (c.Loop ? " in the loop" : " without a loop"));
    // The thread sanitizer delivers signals at points of its own and reports
    // the client library's threads that such an end leaves: the end without
    // a loop is checked in the other builds.
    if (kThreadSanitizer && !c.Loop) continue;
    fbtest::TTempDatabase file;
    file.Exec("create table T (A integer)");
    TChildProcess child({"/proc/self/exe", "--gtest_filter=FIBSignalChild.Run"},
                        {"FIB_CHILD=" + file.Path(), "FIB_SIGNAL=" + IntToStr(c.Signal),
                         String("FIB_LOOP=") + (c.Loop ? "1" : "0")});
    ASSERT_TRUE(child.Started());
    const String output = child.ReadAll(90s);
    EXPECT_EQ(child.Wait(10s), c.Code) << output;
    EXPECT_EQ(PrefixedLines(output, "fib: "), c.Said) << output;
    EXPECT_EQ(file.QueryValue("select count(*) from T"), "1");
  }
}

}  // namespace
