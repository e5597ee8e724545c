/*
 * Loads a client database library at run time, binds its exported functions into a table of
 * pointers, and exposes each one as a wrapper method. A wrapper raises when its pointer is missing
 * and can mark the library busy for the length of a call. Construction binds a required base group
 * first. It then probes optional names to pick version 5 or 6 and to read the library's own
 * version numbers, and any failure unloads the module and rethrows. Instances are
 * reference-counted. SharedClientLibrary keeps one instance per library name in a mutex-guarded
 * process-wide map, which the unit's finalization empties.
 */
#include "dataaccess/core/IB_Intf.h"

#include <csignal>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <type_traits>

#include "platform/os/EndSignals.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

// The wrappers' parameter lists are the installed header's prototypes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#define IB_CHECK_header(name, result, params) \
  static_assert(std::is_same_v<decltype(&::name), result(*) params>, #name);
// Entries whose origin is extra get no prototype check at all.
#define IB_CHECK_extra(name, result, params)
#define IB_CHECK_PROTOTYPE(name, result, params, args, busy, origin) \
  IB_CHECK_##origin(name, result, params)
// Expands once per entry in the list; a header prototype that differs from the wrapper's fails the
// build with the function's name as the message.
IB_CLIENT_ENTRY_POINTS(IB_CHECK_PROTOTYPE)
#undef IB_CHECK_PROTOTYPE
#undef IB_CHECK_header
#undef IB_CHECK_extra
#pragma GCC diagnostic pop

namespace {

// Groups bound at load time, in binding order.
constexpr const char* kBaseGroup[] = {"BLOB_get",
                                      "BLOB_put",
                                      "isc_sqlcode",
                                      "isc_sql_interprete",
                                      "isc_interprete",
                                      "isc_vax_integer",
                                      "isc_blob_info",
                                      "isc_open_blob2",
                                      "isc_close_blob",
                                      "isc_get_segment",
                                      "isc_put_segment",
                                      "isc_create_blob2",
                                      "isc_decode_date",
                                      "isc_encode_date",
                                      "isc_dsql_free_statement",
                                      "isc_dsql_execute2",
                                      "isc_dsql_execute",
                                      "isc_dsql_set_cursor_name",
                                      "isc_dsql_fetch",
                                      "isc_dsql_sql_info",
                                      "isc_dsql_alloc_statement2",
                                      "isc_dsql_prepare",
                                      "isc_dsql_describe_bind",
                                      "isc_dsql_describe",
                                      "isc_dsql_execute_immediate",
                                      "isc_dsql_exec_immed2",
                                      "isc_drop_database",
                                      "isc_detach_database",
                                      "isc_attach_database",
                                      "isc_database_info",
                                      "isc_start_multiple",
                                      "isc_commit_transaction",
                                      "isc_commit_retaining",
                                      "isc_rollback_transaction",
                                      "isc_cancel_events",
                                      "isc_que_events",
                                      "isc_event_counts",
                                      "isc_event_block",
                                      "isc_free",
                                      "isc_array_lookup_bounds",
                                      "isc_array_get_slice",
                                      "isc_array_put_slice",
                                      "isc_wait_for_event",
                                      "isc_transaction_info",
                                      "isc_prepare_transaction",
                                      "isc_prepare_transaction2"};
// A name added to or dropped from the group must also change this count.
static_assert(std::size(kBaseGroup) == 46);

constexpr const char* kVersion6Group[] = {
    "isc_service_attach",  "isc_service_detach",   "isc_service_query",    "isc_service_start",
    "isc_decode_sql_date", "isc_decode_sql_time",  "isc_decode_timestamp", "isc_encode_sql_date",
    "isc_encode_sql_time", "isc_encode_timestamp", "isc_portable_integer"};
static_assert(std::size(kVersion6Group) == 11);

// The client library catches SIGTERM and SIGINT once it is in use. It
// leaves them to a handler the program has of its own (EndSignals.h, taken
// by the application), unless a shutdown callback is registered; otherwise it closes
// every attachment of the process itself and goes on. A program without its
// own handler, which can do nothing more with its databases then, ends.
int EndAfterClientShutdown(const int Reason, const int, void*) {
  // Only the signal reason leads to EndForSignal; any other shutdown reason returns 0 and the
  // process goes on.
  if (Reason == fb_shutrsn_signal) EndForSignal(SIGTERM);
  return 0;
}

}  // namespace

// Loading happens in the constructor, so a library that fails to load throws here and no reference
// is returned.
IIBClientLibraryRef TIBClientLibrary::Create(const String& LibraryName) {
  return IIBClientLibraryRef(new TIBClientLibrary(LibraryName));
}

TIBClientLibrary::TIBClientLibrary(const String& LibraryName) : library_name_(LibraryName) {
  LoadLibrary();
}

TIBClientLibrary::~TIBClientLibrary() { Unload(); }

// Relaxed order is enough for an increment, because the caller already holds a reference; the
// returned value is the new count.
int TIBClientLibrary::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

int TIBClientLibrary::Release() {
  // acq_rel makes earlier writes from every holder visible to the thread that deletes; for
  // example, a count of 1 gives fetch_sub 1, left 0, and the object is deleted.
  int left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

// A missing required name throws EOSError with the module's last error; a missing optional one
// returns null.
void* TIBClientLibrary::Bind(const char* name, bool required) {
  void* p = GetProcAddress(handle_, name);
  if (p == nullptr && required) throw EOSError(LastModuleError());
  return p;
}

// The entry list is searched linearly with strcmp, and the first match stores the pointer and
// returns; a name found nowhere leaves the table unchanged.
void TIBClientLibrary::SetEntryPoint(const char* name, void* p) {
#define IB_SET_POINTER(entry, result, params, args, busy, origin) \
  if (std::strcmp(name, #entry) == 0) {                           \
    fn_.entry = reinterpret_cast<result(*) params>(p);            \
    return;                                                       \
  }
  IB_CLIENT_ENTRY_POINTS(IB_SET_POINTER)
#undef IB_SET_POINTER
  if (std::strcmp(name, "isc_event_block") == 0) {
    fn_.isc_event_block = reinterpret_cast<decltype(fn_.isc_event_block)>(p);
  }
}

void TIBClientLibrary::LoadLibrary() {
  handle_ = ::LoadLibrary(library_name_);
  // handle_ is still null when this throws, so nothing needs unloading.
  if (handle_ == nullptr) throw Exception("Can't load library %s ", {library_name_});
  try {
    // The pointer is stored even when it is null, so a missing optional entry later surfaces as
    // "Can't find procedure" when its wrapper is called.
    auto bind = [&](const char* name, bool required) {
      void* p = Bind(name, required);
      SetEntryPoint(name, p);
      return p != nullptr;
    };

    for (const char* name : kBaseGroup) bind(name, true);
    // Not one of the design's groups: the bounded message interpreter, used
    // for error texts in place of isc_interprete where the library has it.
    bind("fb_interpret", false);

    // The presence of isc_rollback_retaining selects version 6, and then all 11 version-6 names
    // become required.
    if (bind("isc_rollback_retaining", false)) {
      major_ = 6;
      minor_ = 0;
      for (const char* name : kVersion6Group) bind(name, true);
    } else {
      major_ = 5;
      minor_ = 0;
    }

    // A library that reports its own version overrides the 6.0 or 5.0 guess, and once it does,
    // both getter functions are required.
    if (bind("isc_get_client_version", false)) {
      bind("isc_get_client_major_version", true);
      bind("isc_get_client_minor_version", true);
      major_ = fn_.isc_get_client_major_version();
      minor_ = fn_.isc_get_client_minor_version();
      bind("isc_dsql_batch_execute_immed", false);
      bind("isc_dsql_batch_execute", false);
      bind("fb_cancel_operation", false);
    } else {
      minor_ = 0;
    }
    // Not one of the design's entry points: told when the library shuts its
    // attachments down on a signal (after the providers closed them), when
    // the application does not take the signals itself.
    if (void* p = !EndSignalsHandled() ? Bind("fb_shutdown_callback", false) : nullptr) {
      ISC_STATUS_ARRAY status{};
      reinterpret_cast<decltype(&::fb_shutdown_callback)>(p)(status, EndAfterClientShutdown, fb_shut_postproviders,
                                                             nullptr);
    }
  } catch (...) {
    // A constructor that throws never runs the destructor, so this call is what frees the module
    // and clears any pointers bound so far.
    Unload();
    throw;
  }
}

// Resetting every pointer to null makes later wrapper calls raise instead of jumping into a freed
// module.
void TIBClientLibrary::ClearEntryPoints() { fn_ = EntryPoints(); }

void TIBClientLibrary::FreeLibrary() {
  // A shared instance stays loaded until its last reference goes, when the destructor unloads it.
  if (!shared_) Unload();
}

void TIBClientLibrary::Unload() {
  // A second call does nothing, so the destructor can run after FreeLibrary.
  if (handle_ == nullptr) return;
  ClearEntryPoints();
  ::FreeLibrary(handle_);
  handle_ = nullptr;
}

void TIBClientLibrary::RaiseMissingProcedure(const char* name) const {
  throw Exception("Can't find procedure %s in %s", {name, library_name_});
}

template <class R, class... P, class... A>
R TIBClientLibrary::Invoke(R (*fn)(P...), const char* name, bool busy, A... args) {
  // A null pointer raises with the function's name before any call is made.
  if (fn == nullptr) RaiseMissingProcedure(name);
  if (!busy) return fn(args...);
  struct BusyScope {
    std::atomic<Byte>& flag;
    // The flag is set on entry and cleared by the destructor, so it returns to 0 even when fn
    // throws.
    explicit BusyScope(std::atomic<Byte>& f) : flag(f) { flag.store(1, std::memory_order_relaxed); }
    ~BusyScope() { flag.store(0, std::memory_order_relaxed); }
  } scope(busy_);
  return fn(args...);
}

// __VA_OPT__ adds the comma only for a non-empty list: args () gives Invoke(fn_.x, "x", busy), and
// (a, b) gives Invoke(fn_.x, "x", busy, a, b).
#define IB_MORE_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
#define IB_DEFINE_WRAPPER(name, result, params, args, busy, origin) \
  result TIBClientLibrary::name params { return Invoke(fn_.name, #name, busy IB_MORE_ARGS args); }
// Defines one member per list entry, forwarding its parameter names unchanged.
IB_CLIENT_ENTRY_POINTS(IB_DEFINE_WRAPPER)
#undef IB_DEFINE_WRAPPER
#undef IB_MORE_ARGS

ISC_LONG TIBClientLibrary::isc_event_block(ISC_UCHAR** event_buffer, ISC_UCHAR** result_buffer,
                                           ISC_USHORT count,
                                           const char* const (&names)[kEventBlockNames]) {
  auto fn = fn_.isc_event_block;
  if (fn == nullptr) RaiseMissingProcedure("isc_event_block");
  // The entry point reads count names from its variadic arguments: never
  // more than are passed, and never a missing one.
  if (count > kEventBlockNames)
    throw Exception("isc_event_block: %d event names, at most %d", {count, kEventBlockNames});
  // Only the first count slots are checked; with count 3, names[0] to names[2] must be set, and
  // the later slots are passed as they are.
  for (int i = 0; i < count; ++i) {
    if (names[i] == nullptr) throw Exception("isc_event_block: event name %d is missing", {i + 1});
  }
  // Busy is held around the call, as it is in Invoke.
  busy_.store(1, std::memory_order_relaxed);
  ISC_LONG result = fn(event_buffer, result_buffer, count, names[0], names[1], names[2], names[3],
                       names[4], names[5], names[6], names[7], names[8], names[9], names[10],
                       names[11], names[12], names[13], names[14]);
  busy_.store(0, std::memory_order_relaxed);
  return result;
}

// ---------------------------------------------------------------------------
// Shared bindings

namespace {

// Each map value holds a reference, so every library in the map stays loaded while it is listed.
struct TSharedLibraries {
  std::mutex lock;
  std::map<String, IIBClientLibraryRef> bindings;
};

// Never destroyed: no static destructor unloads anything at exit; the
// unit's finalization empties it.
TSharedLibraries& SharedLibraries() {
  // Allocated on first use and never deleted.
  static auto* shared = new TSharedLibraries;
  return *shared;
}

void FinalIB_Intf() {
  std::map<String, IIBClientLibraryRef> bindings;
  {
    std::lock_guard guard(SharedLibraries().lock);
    // The swap moves every entry out under the lock, so the releases, and any unloading, run after
    // the guard is gone.
    bindings.swap(SharedLibraries().bindings);
  }
  // The references go here, outside the lock: the last one unloads.
}

// The units this one uses, handed to unit_IB_Intf.
constexpr const TUnit* kUses[] = {&unit_SysUtils};

}  // namespace

IIBClientLibraryRef SharedClientLibrary(const String& LibraryName) {
  TSharedLibraries& shared = SharedLibraries();
  // Lookup and creation run under the same lock, so concurrent requests for one name get one
  // instance.
  std::lock_guard guard(shared.lock);
  auto found = shared.bindings.find(LibraryName);
  if (found != shared.bindings.end()) return found->second;
  auto* library = new TIBClientLibrary(LibraryName);  // raises: nothing kept
  // This is set before the reference exists, so FreeLibrary on a shared instance never unloads it.
  library->shared_ = true;
  IIBClientLibraryRef binding(library);
  shared.bindings.emplace(LibraryName, binding);
  return binding;
}

// Registers FinalIB_Intf as the unit's finalization, with no initialization step.
constinit const TUnit unit_IB_Intf("IB_Intf", kUses, nullptr, FinalIB_Intf);
