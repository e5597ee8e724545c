// The benchmark programs' main (see BenchMain.h).
#include "bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace bench {
namespace {

// Built on first call, so AtEndOfMain works even from another file's static initializer, whatever
// their order.
std::vector<std::function<void()>>& Teardowns() {
  static std::vector<std::function<void()>> list;
  return list;
}

}  // namespace

void AtEndOfMain(std::function<void()> Teardown) { Teardowns().push_back(std::move(Teardown)); }

}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& list = bench::Teardowns();
  while (!list.empty()) {
    // Moved out and popped before it runs: the last one handed in runs first, and a teardown that
    // calls AtEndOfMain only adds to the list being drained.
    auto teardown = std::move(list.back());
    list.pop_back();
    teardown();
  }
  return 0;
}
