// The main of the benchmark programs: it runs the benchmarks that Google
// Benchmark's command line selects, then what the program handed to
// AtEndOfMain, the last handed first. A fixture kept in a static (a database,
// the GUI application) is freed there, while the libraries it stands on
// (Qt's statics, the Firebird client's) are still alive; freed by its own
// destructor during the process's exit it would meet them gone.
#pragma once

#include <functional>

namespace bench {

void AtEndOfMain(std::function<void()> Teardown);

}  // namespace bench
