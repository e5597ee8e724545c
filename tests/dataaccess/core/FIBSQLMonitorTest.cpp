/*
 * Tests the SQL monitor: the texts it composes for database operations, the escaping of control
 * bytes, and how texts reach a separate reader program through a shared block. Each fixture test
 * sets a fresh name prefix before the unit starts, so its shared memory, mutex and counters are
 * its own, and TearDown finalizes the unit before deleting those objects. TReaderProcess runs the
 * reader in record mode and parses the chunks it prints into a pipe. Some tests rerun this same
 * executable with a gtest filter and an environment variable, so that it acts as a second writer
 * or as a process killed half-way. Timing and thread checks read /proc.
 */
#include "dataaccess/core/FIBSQLMonitor.h"

#include "platform/os/NamedObjects.h"
#include "platform/rtl/Component.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

String Header() {
  // The line the writer puts in front of the first chunk of each text, named after this
  // executable's file as /proc/self/exe resolves it. Continuation chunks of a split text carry no
  // header.
  return "\r\n[Application: " + std::filesystem::read_symlink("/proc/self/exe").filename().string() + "]\r\n";
}

// The id the system gave to the newest process or thread.
long LastTaskId() {
  // /proc/loadavg holds three load averages and a running/total field before the newest id, so
  // four strings skip them. If the file cannot be read, extraction fails and 0 is returned.
  std::ifstream loadavg("/proc/loadavg");
  String load1, load5, load15, running;
  long last = 0;
  loadavg >> load1 >> load5 >> load15 >> running >> last;
  return last;
}

size_t ThreadCount() {
  size_t n = 0;
  // Each entry of /proc/self/task is one thread of this process, so a writer thread started by the
  // hook counts as one more.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The thread count once it has come down to Expected, or after 2 s: a
// joined thread may still be listed for a moment on a loaded machine.
size_t ThreadCountSettled(size_t Expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  size_t n = ThreadCount();
  // Polls every 5 ms. At the deadline the last count is returned even if it is still above
  // Expected, so the caller's check then fails.
  while (n > Expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    n = ThreadCount();
  }
  return n;
}

TDateTime LocalNowForTest() {
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  // Unix seconds plus the zone's offset from UTC, divided into days and moved by 25569, the days
  // from 1899-12-30 to 1970-01-01. For example, 86400 seconds with a zero offset gives 25569 + 1 =
  // 25570.0.
  return 25569.0 + static_cast<double>(now + local.tm_gmtoff) / 86400.0;
}

// Starts a program with Args (the first is its path) and the environment
// plus Env; its standard output goes to Stdout when that is given.
pid_t Spawn(std::vector<String> Args, std::vector<String> Env = {}, int Stdout = -1) {
  pid_t pid = SpawnProgram(std::move(Args), std::move(Env), -1, Stdout);
  // EXPECT_GT records a failed start without stopping the test; the pid is returned either way.
  EXPECT_GT(pid, 0);
  return pid;
}

struct TChunk {
  int Kind = -1;
  size_t Length = 0;
  double Stamp = 0;
  String Text;
};

// The reader program in its record mode, its output read through a pipe.
class TReaderProcess {
 public:
  TReaderProcess(const String& Prefix, const String& Kinds = "all") {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // The write end becomes the reader's standard output. The parent closes its copy right after,
    // so once the reader exits, Fill sees end of file instead of waiting out its time.
    pid_ = Spawn({FIBMONITOR_PATH, "--records", "--prefix", Prefix, "--kinds", Kinds}, {}, fds[1]);
    ::close(fds[1]);
    fd_ = fds[0];
  }
  ~TReaderProcess() {
    // Stop and Kill reset pid_ to -1, so only a reader still running when the object goes away is
    // killed and reaped here.
    if (pid_ > 0) Kill();
    ::close(fd_);
  }

  bool WaitAttached() {
    // Anything the reader printed before announcing itself is dropped, together with the 9 bytes
    // of the announcement. Returns false when 5 s pass without output or the pipe closes.
    while (buffer_.find("attached\n") == String::npos)
      if (!Fill(5s)) return false;
    buffer_.erase(0, buffer_.find("attached\n") + 9);
    return true;
  }

  // The next Count chunks; fewer when they do not come within the time.
  std::vector<TChunk> Chunks(size_t Count, std::chrono::milliseconds Within = 5s) {
    std::vector<TChunk> chunks;
    const auto deadline = Clock::now() + Within;
    while (chunks.size() < Count) {
      TChunk chunk;
      // Chunks already buffered are taken first; the pipe is read only when the buffer holds no
      // complete chunk. One deadline covers all Count chunks.
      if (Parse(chunk)) {
        chunks.push_back(chunk);
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // Fill waits at most the time left. A timeout, a read error or end of file ends the loop
      // with the chunks gathered so far.
      if (left <= 0ms || !Fill(left)) break;
    }
    return chunks;
  }

  // Detaches the reader the orderly way and waits for it.
  int Stop() { return End(SIGTERM); }
  // The reader dies on the spot.
  void Kill() { End(SIGKILL); }

 private:
  int End(int Signal) {
    ::kill(pid_, Signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // The exit code when the reader returned normally, and -1 when a signal ended it; Stop expects
    // 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool Fill(std::chrono::milliseconds Within) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(Within.count())) <= 0) return false;
    char data[8192];
    // Takes what is available, up to 8192 bytes. A chunk may arrive over several reads, and Parse
    // waits until it is complete.
    const ssize_t n = ::read(fd_, data, sizeof data);
    if (n <= 0) return false;
    buffer_.append(data, static_cast<size_t>(n));
    return true;
  }

  // "chunk KIND LENGTH STAMP\n" LENGTH bytes "\n".
  bool Parse(TChunk& Chunk) {
    const size_t eol = buffer_.find('\n');
    if (eol == String::npos) return false;
    // A header line that does not match is reported as a test failure, dropped, and false is
    // returned, so Chunks reads more before trying again.
    if (std::sscanf(buffer_.c_str(), "chunk %d %zu %lf", &Chunk.Kind, &Chunk.Length, &Chunk.Stamp) != 3) {
      ADD_FAILURE() << "unexpected reader output: " << buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      return false;
    }
    // The whole record must be buffered: the header, its newline, Length bytes and one closing
    // byte. With eol at 20 and Length 5 that is 27 bytes. The closing byte is removed unchecked.
    if (buffer_.size() < eol + 1 + Chunk.Length + 1) return false;
    Chunk.Text = buffer_.substr(eol + 1, Chunk.Length);
    buffer_.erase(0, eol + 1 + Chunk.Length + 1);
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  String buffer_;
};

// Each test has a channel of its own, apart from a real monitor's.
class FIBSQLMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so every test in this process gets its own prefix: pid 1234 gives
    // FIBSQLMonitorTest.1234.1. for the first test and .2. for the second.
    static int counter = 0;
    prefix_ = "FIBSQLMonitorTest." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".";
    SetMonitorNamePrefix(prefix_);
    InitializeUnits({&unit_FIBSQLMonitor});
  }
  void TearDown() override {
    // The unit is finalized while the test prefix is still set, so its writer stops before the
    // prefix returns to the default. After that, every named object under the prefix is deleted.
    FinalizeUnits();
    SetMonitorNamePrefix(kDefaultMonitorNamePrefix);
    for (const String& name : TMonitorChannel::ObjectNames(prefix_)) DeleteNamedObject(name);
  }

  // Waits until the counter of the block has the value.
  static bool WaitForCounter(TMonitorBlock& Block, TMonitorBlock::TCounter Counter, Integer Value,
                             std::chrono::milliseconds Within = 5s) {
    const auto deadline = Clock::now() + Within;
    // The deadline is checked only after a mismatch, so a counter that already holds Value returns
    // true at once.
    while (Block.Get(Counter) != Value) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  String prefix_;
};

TEST(FIBSQLMonitorTexts, OperationsComposeTheirTexts) {
  // A plan callback that throws, so the prepare text reports that the plan cannot be read.
  const auto raises = []() -> String { throw Exception("no plan"); };
  // The null flag gives <NULL> whatever the getter would return. A null getter with a BLOB id pair
  // prints that pair, and a getter throwing EConvertError prints a placeholder instead of failing
  // the whole text.
  const TMonitorParam params[] = {
      {"ID", [] { return MonitorParamValue(496, false, [] { return String("7"); }); }},
      {"NAME", [] { return MonitorParamValue(449, false, [] { return String("Bob"); }); }},
      {"CODE", [] { return MonitorParamValue(452, false, [] { return String("X "); }); }},
      {"NOTE", [] { return MonitorParamValue(448, true, [] { return String("unused"); }); }},
      {"DOC", [] { return MonitorParamValue(521, false, nullptr, -2, 4000000000u); }},
      {"GRID", [] { return MonitorParamValue(540, false, nullptr); }},
      {"BAD", [] { return MonitorParamValue(480, false, [] () -> String { throw EConvertError("bad"); }); }},
      {"LAST", [] { return MonitorParamValue(580, false, [] { return String("1.5"); }); }},
  };
  const TMonitorColumn columns[] = {{"ID", String("1")}, {"NAME", std::nullopt}};
  // Rows Affected appears when the fourth argument is 3 or 4 and not when it is 1 or 8. Savepoint
  // operation 3 names no action and leaves only the prefix. The fetch text puts the column lines
  // straight after the statement, with no separator.
  const struct {
    String actual, expected;
  } cases[] = {
      {SQLPrepareText("Q1", "select 1 from rdb$database", [] { return String("PLAN (RDB$DATABASE NATURAL)"); }),
       "Q1: [Prepare] select 1 from rdb$database\r\n  Plan: PLAN (RDB$DATABASE NATURAL)"},
      {SQLPrepareText("Q1", "select 1", raises), "Q1: [Prepare] select 1\r\n  Plan: Can't retrieve plan "},
      {SQLExecuteText("DS.Q", "update T set A=?", params, 3, 12, 4000000000u),
       "DS.Q: [Execute] update T set A=?\r\n  ID = 7\r\n  NAME = 'Bob'\r\n  CODE = 'X '\r\n  NOTE = <NULL>"
       "\r\n  DOC = <BLOB> (BLOB_ID=-2,4000000000)\r\n  GRID = <ARRAY>\r\n  BAD = <Can't print value>"
       "\r\n  LAST = 1.5\r\nRows Affected:  12\r\nExecute tick count 4000000000"},
      {SQLExecuteText("Q", "select 1", {}, 1, 12, 5), "Q: [Execute] select 1\r\nExecute tick count 5"},
      {SQLExecuteText("Q", "execute procedure P", {}, 8, 1, 0), "Q: [Execute] execute procedure P\r\nExecute tick count 0"},
      {SQLExecuteText("Q", "delete from T", {}, 4, 0, 1), "Q: [Execute] delete from T\r\nRows Affected:  0\r\nExecute tick count 1"},
      {SQLFetchText("Q", "select ID, NAME from T", columns, false),
       "\r\nQ: [Fetch] select ID, NAME from TID = 1\r\nNAME = NULL\r\n"},
      {SQLFetchText("Q", "select 1", {}, true), "\r\nQ: [Fetch] select 1\r\n  End of file reached"},
      {DBConnectText("localhost:/db/test.fdb"), "localhost:/db/test.fdb: [Connect]"},
      {DBDisconnectText("db"), "db: [Disconnect]"},
      {TransactionText("TR", mtaStart, 15), "TR: [Start transaction](15)"},
      {TransactionText("TR", mtaCommit, 15), "TR: [Commit (Hard commit)](15)"},
      {TransactionText("TR", mtaCommitRetaining, 15), "TR: [Commit retaining (Soft commit)](15)"},
      {TransactionText("TR", mtaRollback, 15), "TR: [Rollback](15)"},
      {TransactionText("TR", mtaRollbackRetaining, 15), "TR: [Rollback retaining (Soft rollback)](15)"},
      {SavepointText("TR", 9, "SP1", 0), "TR: Transaction(9) - [SetSavePoint(\"SP1\")]"},
      {SavepointText("TR", 9, "SP1", 1), "TR: Transaction(9) - [RollBackToSavePoint(\"SP1\")]"},
      {SavepointText("TR", 9, "SP1", 2), "TR: Transaction(9) - [ReleaseSavePoint(\"SP1\")]"},
      {SavepointText("TR", 9, "SP1", 3), "TR: Transaction(9) -"},
      {ServiceText("Svc", msaAttach), "Svc: [Attach]"},
      {ServiceText("Svc", msaDetach), "Svc: [Detach]"},
      {ServiceText("Svc", msaQuery), "Svc: [Query]"},
      {ServiceText("Svc", msaStart), "Svc: [Start]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(FIBSQLMonitorTexts, ControlBytesAreEscaped) {
  // Bytes below 0x20 other than tab, line feed and carriage return become #$ and two uppercase hex
  // digits; 0x20 and above, 0x7F to 0xFF included, pass unchanged. Texts holding a NUL are built
  // with an explicit length.
  const struct {
    String text, escaped;
  } cases[] = {
      {String("a\x01" "b", 3), "a#$01b"},
      {String("\0\x07\x08", 3), "#$00#$07#$08"},
      {"\x0b\x0c\x0e\x1f", "#$0B#$0C#$0E#$1F"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"\x20\x7f\x80\xff", "\x20\x7f\x80\xff"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeMonitorText(c.text), c.escaped);
}

TEST_F(FIBSQLMonitor, TextsArriveFramedEscapedAndCutIntoChunks) {
  TReaderProcess reader(prefix_);
  ASSERT_TRUE(reader.WaitAttached());
  TFIBSQLMonitorHook* hook = GetMonitorHook();
  ASSERT_NE(hook, nullptr);
  ASSERT_TRUE(hook->Enabled());
  const String header = Header();
  // The text a chunk can hold besides the header, so a text of exactly room bytes fills one chunk.
  const size_t room = TMonitorBlock::kTextSize - header.size();

  hook->WriteSQLData(String(room, 'a'), mdkExecute);                 // one full chunk
  hook->WriteSQLData(String(room + 1, 'b'), mdkPrepare);             // one byte more
  // room - 3 plain bytes plus one control byte escaped to four bytes gives room + 1. The cut
  // therefore falls inside the escape: the first chunk ends with #$0, and the next holds 1.
  hook->WriteSQLData(String(room - 3, 'c') + "\x01", mdkFetch);      // over the edge once escaped
  hook->WriteSQLData("x\x01y\tz\r\n\x1f end", mdkTransaction);
  // Taken after the writes; the stamps may differ from it by up to 10 seconds.
  const TDateTime now = LocalNowForTest();

  const std::vector<TChunk> chunks = reader.Chunks(6);
  ASSERT_EQ(chunks.size(), 6u);
  EXPECT_EQ(chunks[0].Kind, mdkExecute);
  EXPECT_EQ(chunks[0].Text, header + String(room, 'a'));

  EXPECT_EQ(chunks[1].Kind, mdkPrepare);
  EXPECT_EQ(chunks[1].Text, header + String(room, 'b'));
  EXPECT_EQ(chunks[2].Kind, mdkPrepare);
  EXPECT_EQ(chunks[2].Text, "b");
  EXPECT_EQ(chunks[1].Stamp, chunks[2].Stamp);

  EXPECT_EQ(chunks[3].Text, header + String(room - 3, 'c') + "#$0");
  EXPECT_EQ(chunks[4].Text, "1");
  EXPECT_EQ(chunks[4].Kind, mdkFetch);

  EXPECT_EQ(chunks[5].Kind, mdkTransaction);
  EXPECT_EQ(chunks[5].Text, header + "x#$01y\tz\r\n#$1F end");
  for (const TChunk& chunk : chunks) {
    EXPECT_EQ(chunk.Length, chunk.Text.size());
    EXPECT_NEAR(chunk.Stamp, now, 10.0 / 86400);  // local time, days since 1899-12-30
  }
  EXPECT_EQ(reader.Stop(), 0);
}

TEST_F(FIBSQLMonitor, OnlyTheKindsReadersAskForArePassed) {
  TReaderProcess reader(prefix_, "execute");
  ASSERT_TRUE(reader.WaitAttached());
  TFIBSQLMonitorHook* hook = GetMonitorHook();
  EXPECT_TRUE(MonitoringActive());
  for (TMonitorDataKind kind : {mdkPrepare, mdkExecute, mdkFetch, mdkConnect, mdkTransaction, mdkService}) {
    // KindMonitored is true for execute and also for service texts, which the reader did not name.
    // The expected texts show that mdkExecute prints as 1 and mdkService as 5.
    EXPECT_EQ(hook->KindMonitored(kind), kind == mdkExecute || kind == mdkService) << int(kind);
    if (hook->KindMonitored(kind)) hook->WriteSQLData("kind " + std::to_string(kind), kind);
  }
  auto* service = new TComponent(nullptr);
  service->SetName("Service1");
  hook->ServiceAttach(service);
  hook->ServiceStart(service);

  const std::vector<TChunk> chunks = reader.Chunks(4);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].Text, Header() + "kind 1");
  EXPECT_EQ(chunks[1].Text, Header() + "kind 5");
  EXPECT_EQ(chunks[2].Text, Header() + "Service1: [Attach]");
  EXPECT_EQ(chunks[3].Text, Header() + "Service1: [Start]");
  EXPECT_EQ(chunks[3].Kind, mdkService);

  // Disabling turns every kind off while the reader is still attached. After Stop, the kinds stay
  // off even though the hook is enabled, because no reader is left.
  hook->SetEnabled(false);
  EXPECT_FALSE(hook->KindMonitored(mdkExecute));
  EXPECT_FALSE(hook->KindMonitored(mdkService));
  hook->SetEnabled(true);
  EXPECT_EQ(reader.Stop(), 0);
  EXPECT_FALSE(MonitoringActive());  // detached: nobody reads
  EXPECT_FALSE(hook->KindMonitored(mdkExecute));
  EXPECT_FALSE(hook->KindMonitored(mdkService));
  delete service;
}

TEST_F(FIBSQLMonitor, WithoutReadersTextsCostNothingAndTheWriterGoes) {
  TFIBSQLMonitorHook* hook = GetMonitorHook();
  ASSERT_TRUE(hook->Enabled());
  EXPECT_FALSE(MonitoringActive());
  auto* service = new TComponent(nullptr);
  service->SetName("Service1");
  const size_t threads = ThreadCount();
  const long lastTask = LastTaskId();
  constexpr int kTexts = 20000;
  const auto start = Clock::now();
  for (int i = 0; i < kTexts; ++i) {
    hook->WriteSQLData("select * from T", mdkExecute);
    hook->ServiceQuery(service);
  }
  const double perText = SecondsSince(start) / kTexts;
  EXPECT_EQ(ThreadCount(), threads);
  // 20000 texts may raise the newest system task id by fewer than 2000, which allows for other
  // processes.
  EXPECT_LT(LastTaskId() - lastTask, kTexts / 10);  // no writer was started (system noise aside)
  // Each iteration, a text plus a service query, must take under 100 microseconds.
  EXPECT_LT(perText, 100e-6);

  // A writer started for a reader is freed by the first text after it left.
  {
    TReaderProcess reader(prefix_);
    ASSERT_TRUE(reader.WaitAttached());
    hook->WriteSQLData("one", mdkExecute);
    EXPECT_EQ(reader.Chunks(1).size(), 1u);
    // Exactly one extra thread: the writer started for this reader.
    EXPECT_EQ(ThreadCount(), threads + 1);
    EXPECT_EQ(reader.Stop(), 0);
  }
  hook->WriteSQLData("two", mdkExecute);
  // The writer's thread may stay listed briefly after the text that frees it, so the count gets up
  // to 2 s to settle.
  EXPECT_EQ(ThreadCountSettled(threads), threads);
  delete service;
}

TEST_F(FIBSQLMonitor, ADeadReaderCostsTheWriterOnlyItsTimeOuts) {
  TReaderProcess reader(prefix_);
  ASSERT_TRUE(reader.WaitAttached());
  TFIBSQLMonitorHook* hook = GetMonitorHook();
  hook->WriteSQLData("before", mdkExecute);
  ASSERT_EQ(reader.Chunks(1).size(), 1u);
  TMonitorChannel channel(prefix_);
  TMonitorBlock& block = channel.Block();
  // Waits until the reader has taken the chunk and is waiting for the next one before it is
  // killed.
  ASSERT_TRUE(WaitForCounter(block, TMonitorBlock::ReadersPending, 1));
  reader.Kill();  // counted as attached and ready; never answers again
  ASSERT_EQ(block.Get(TMonitorBlock::ReaderCount), 1);
  const auto start = Clock::now();
  for (int i = 0; i < 5; ++i) hook->WriteSQLData("after " + std::to_string(i), mdkExecute);
  EXPECT_LT(SecondsSince(start), 0.1);  // the posting thread does not wait
  // One second for the chunk it took as read, one for the next readiness.
  ASSERT_TRUE(WaitForCounter(block, TMonitorBlock::ReaderCount, 0, 5s));
  // Over 1.5 s shows the writer waited out both time-outs instead of dropping the reader at once.
  EXPECT_GT(SecondsSince(start), 1.5);
  EXPECT_EQ(block.Get(TMonitorBlock::ExecuteReaders), 0);  // what it wanted goes with it
  EXPECT_EQ(block.Get(TMonitorBlock::ReadersPending), 0);
  EXPECT_FALSE(MonitoringActive());

  const auto closing = Clock::now();
  FinalizeUnits();  // the writer is stopped and joined
  // Stopping and joining the writer must finish within 2.5 s even though the reader is dead.
  EXPECT_LT(SecondsSince(closing), 2.5);
}

// Run as a second process by SecondWriterLeavesTheCountersAlone.
TEST(FIBSQLMonitorChild, Writer) {
  const char* prefix = std::getenv("FIBSQLMONITOR_CHILD_PREFIX");
  // Without the variable this test does nothing in an ordinary run; only the parent test sets it.
  if (prefix == nullptr) GTEST_SKIP() << "runs only as the second writer";
  SetMonitorNamePrefix(prefix);
  InitializeUnits({&unit_FIBSQLMonitor});
  TFIBSQLMonitorHook* hook = GetMonitorHook();
  ASSERT_TRUE(hook->Enabled());
  ASSERT_TRUE(hook->KindMonitored(mdkExecute));
  hook->WriteSQLData("from the second writer", mdkExecute);
  // Done once the writer has handed it over: the mutex is free again, the
  // chunk still in the block.
  TMonitorChannel channel(prefix);
  const auto deadline = Clock::now() + 5s;
  for (;;) {
    // The block is read only with the channel's mutex held. The mutex is released before sleeping,
    // so the writer can go on.
    ASSERT_EQ(channel.Mutex().Acquire(), wrSignaled);
    const String chunk(channel.Block().Text(), static_cast<size_t>(channel.Block().ChunkLength()));
    channel.Mutex().Release();
    // The loop ends once the block's current chunk ends with this text. After 5 s the assertion
    // fails and the child exits non-zero.
    if (chunk.ends_with("second writer")) break;
    ASSERT_LT(Clock::now(), deadline);
    std::this_thread::sleep_for(5ms);
  }
  FinalizeUnits();
}

TEST_F(FIBSQLMonitor, SecondWriterLeavesTheCountersAlone) {
  ASSERT_TRUE(GetMonitorHook()->Enabled());  // this process creates the block
  TReaderProcess reader(prefix_, "execute,fetch");
  ASSERT_TRUE(reader.WaitAttached());
  TMonitorChannel channel(prefix_);
  TMonitorBlock& block = channel.Block();
  ASSERT_EQ(block.Get(TMonitorBlock::ReaderCount), 1);

  const pid_t pid = Spawn({"/proc/self/exe", "--gtest_filter=FIBSQLMonitorChild.Writer"},
                         {"FIBSQLMONITOR_CHILD_PREFIX=" + prefix_});
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::vector<TChunk> chunks = reader.Chunks(1);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].Text, Header() + "from the second writer");
  // Starting and finalizing the child left the counters as the reader set them: one reader, asking
  // for execute and fetch but not prepare.
  EXPECT_EQ(block.Get(TMonitorBlock::ReaderCount), 1);
  EXPECT_EQ(block.Get(TMonitorBlock::ExecuteReaders), 1);
  EXPECT_EQ(block.Get(TMonitorBlock::FetchReaders), 1);
  EXPECT_EQ(block.Get(TMonitorBlock::PrepareReaders), 0);
  EXPECT_EQ(reader.Stop(), 0);
  EXPECT_EQ(block.Get(TMonitorBlock::ReaderCount), 0);
  EXPECT_EQ(block.Get(TMonitorBlock::ExecuteReaders), 0);
  EXPECT_EQ(block.Get(TMonitorBlock::ReadersPending), 0);
}

TEST_F(FIBSQLMonitor, ChannelThatCannotBeOpenedDisablesTheHook) {
  // Left by someone else, readable by all: not ours to write parameter values into.
  const int fd = ::open(NamedObjectPath(prefix_ + "SharedMem").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0644);
  ::ftruncate(fd, TMonitorBlock::kSize);
  ::close(fd);

  const size_t threads = ThreadCount();
  TFIBSQLMonitorHook* hook = GetMonitorHook();
  ASSERT_NE(hook, nullptr);
  EXPECT_FALSE(hook->Enabled());
  EXPECT_FALSE(hook->KindMonitored(mdkExecute));
  EXPECT_TRUE(MonitoringActive());  // the block is not mapped
  // A text written while disabled is dropped, leaves the hook disabled and starts no thread.
  hook->WriteSQLData("dropped", mdkExecute);
  EXPECT_FALSE(hook->Enabled());
  EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(FIBSQLMonitor, CountersOfAKilledReaderGoWithTheLastPeer) {
  // The test holds a channel itself, standing in for another program attached to the same objects.
  // Being first, it creates them.
  auto peer = std::make_unique<TMonitorChannel>(prefix_);
  EXPECT_TRUE(peer->Created());
  TReaderProcess reader(prefix_, "execute,fetch");
  ASSERT_TRUE(reader.WaitAttached());
  // The reader must be ready, so that killing it leaves all four counters at 1.
  ASSERT_TRUE(WaitForCounter(peer->Block(), TMonitorBlock::ReadersPending, 1));
  reader.Kill();
  const TMonitorBlock::TCounter counters[] = {TMonitorBlock::ReaderCount, TMonitorBlock::ReadersPending,
                                              TMonitorBlock::ExecuteReaders, TMonitorBlock::FetchReaders};
  {
    TMonitorChannel second(prefix_);  // a peer is alive: nothing is touched
    EXPECT_FALSE(second.Created());
    for (auto counter : counters) EXPECT_EQ(second.Block().Get(counter), 1) << counter;
  }
  // Releasing the last peer lets the next opener find the channel unused and reset its counters.
  peer.reset();

  // The next program finds the channel afresh: nobody reads, and a new
  // reader gets its texts at once.
  TFIBSQLMonitorHook* hook = GetMonitorHook();
  ASSERT_TRUE(hook->Enabled());
  EXPECT_FALSE(MonitoringActive());
  EXPECT_FALSE(hook->KindMonitored(mdkExecute));
  TMonitorChannel channel(prefix_);
  for (auto counter : counters) EXPECT_EQ(channel.Block().Get(counter), 0) << counter;
  TReaderProcess again(prefix_, "execute");
  ASSERT_TRUE(again.WaitAttached());
  const auto start = Clock::now();
  hook->WriteSQLData("after the reset", mdkExecute);
  const std::vector<TChunk> chunks = again.Chunks(1);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].Text, Header() + "after the reset");
  // 0.9 s stays below the one-second wait a stale reader count costs the writer in
  // ADeadReaderCostsTheWriterOnlyItsTimeOuts.
  EXPECT_LT(SecondsSince(start), 0.9);  // no silent reader to count off
  EXPECT_EQ(again.Stop(), 0);
}

// Run as a second process by HalfMadeObjectsAreMadeAfresh: starts making the
// block, says so on its standard output and waits there to be killed.
TEST(FIBSQLMonitorChild, HalfMakesTheBlock) {
  const char* prefix = std::getenv("FIBSQLMONITOR_HALF_PREFIX");
  if (prefix == nullptr) GTEST_SKIP() << "runs only as the process killed half-way";
  TNamedMapping block;
  // The callback runs while the block is being made. It marks one reader, tells the parent through
  // standard output, and never returns, so the block is never finished.
  block.Open(String(prefix) + "SharedMem", TMonitorBlock::kSize, [](void* memory) {
    TMonitorBlock(memory).Counter(TMonitorBlock::ReaderCount).store(1);
    (void)::write(STDOUT_FILENO, "making\n", 7);
    for (;;) ::pause();
  });
}

// A process killed while it made the block, and a mutex an older program
// left unsized, cost the next program nothing.
TEST_F(FIBSQLMonitor, HalfMadeObjectsAreMadeAfresh) {
  ::close(::open(NamedObjectPath(prefix_ + "Mutex").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  // The child's standard output comes back through this pipe. The parent closes its write end so
  // that a dead child gives end of file.
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = Spawn({"/proc/self/exe", "--gtest_filter=FIBSQLMonitorChild.HalfMakesTheBlock"},
                          {"FIBSQLMONITOR_HALF_PREFIX=" + prefix_}, out[1]);
  ::close(out[1]);
  // Reads one byte at a time until the child reports that it is making the block, or until the
  // pipe closes if the child failed before that.
  String said;
  char c;
  while (said.find("making\n") == String::npos && ::read(out[0], &c, 1) == 1) said += c;
  ::close(out[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // Checked only after the child is killed and reaped, so a failure here leaves no process behind.
  ASSERT_NE(said.find("making\n"), String::npos) << said;

  const auto start = Clock::now();
  TFIBSQLMonitorHook* hook = GetMonitorHook();
  EXPECT_TRUE(hook->Enabled());
  // The half-made block and the unsized mutex cost no wait: the hook is ready within 0.5 s.
  EXPECT_LT(SecondsSince(start), 0.5);
  // The reader count that the killed process stored is not kept.
  EXPECT_FALSE(MonitoringActive());
  TReaderProcess reader(prefix_);
  ASSERT_TRUE(reader.WaitAttached());
  hook->WriteSQLData("through", mdkExecute);
  const std::vector<TChunk> chunks = reader.Chunks(1);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].Text, Header() + "through");
  EXPECT_EQ(reader.Stop(), 0);
}

TEST_F(FIBSQLMonitor, NoHookOnceClosingHasBegun) {
  TFIBSQLMonitorHook* hook = GetMonitorHook();
  EXPECT_EQ(GetMonitorHook(), hook);
  FinalizeUnits();
  // Once finalizing has begun, no hook is handed out. After InitializeUnits runs again, a hook is
  // available.
  EXPECT_EQ(GetMonitorHook(), nullptr);
  InitializeUnits({&unit_FIBSQLMonitor});
  EXPECT_NE(GetMonitorHook(), nullptr);
}

}  // namespace
