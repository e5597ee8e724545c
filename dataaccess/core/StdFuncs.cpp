/*
 * Gathers data-access helpers: BCD, float, date and time values written as SQL literal text,
 * rounding and scaled decimal text, random numbers, old-value field reads, and a timer component.
 * TFIBTimer runs either on an installed timer service or on its own TTimeThread. UpdateTimer
 * chooses between them whenever a property, the service or the loading state changes. A
 * TTimeThread sleeps until its due time and passes at most one pending tick to Queue. DeliverTick
 * uses a generation count to drop ticks queued before the latest Activate.
 */
#include "dataaccess/core/StdFuncs.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/Messages.h"
#include "platform/rtl/TypInfo.h"

namespace {

// 10^-18 .. 10^18, indexed by exponent + 18.
constexpr double kPowers10[37] = {
    1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6,
    1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,  1e5,  1e6,  1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17, 1e18};

// Exponents outside -18..18 are clamped, so Power10(20) gives 1e18; larger scales must be applied
// in steps, as BcdToExtended does.
double Power10(int exponent) { return kPowers10[std::clamp(exponent, -18, 18) + 18]; }

// Decimal text of the digits with Scale of them after Separator; leading
// zeros of the whole part and trailing zeros of the fraction dropped.
String ScaledDigitsToStr(bool negative, String digits, int scale, char separator) {
  size_t first = digits.find_first_not_of('0');
  // All zeros, or no digits, give "0" without a sign, so "-0" never appears.
  if (first == String::npos) return "0";
  digits.erase(0, first);
  if (scale < 1) return (negative ? "-" : "") + digits;
  auto places = static_cast<size_t>(scale);
  // Short digit runs are padded to one whole digit: "5" with scale 3 becomes "0005" and gives
  // "0.005"; "0012345" with scale 3 gives "12.345".
  if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
  String result = (negative ? "-" : "") + digits.substr(0, digits.size() - places) + separator +
                  digits.substr(digits.size() - places);
  while (result.back() == '0') result.pop_back();
  // Trailing fraction zeros are dropped above, and the separator goes too when none remain:
  // "12300" with scale 2 gives "123.00", then "123".
  if (result.back() == separator) result.pop_back();
  return result;
}

// Two digits per byte, most significant first: byte 0x12 gives digit 1 at i=0 and digit 2 at i=1.
int BcdDigit(const TBcd& bcd, int i) {
  Byte b = bcd.Fraction[i / 2];
  return i % 2 == 0 ? b >> 4 : b & 0x0F;
}

int DigitCount(const TBcd& bcd) { return std::min<int>(BcdPrecision(bcd), 64); }
// Bit 0x80 of SignSpecialPlaces is the sign; 0x40 marks a special value, which the converters
// below read as zero.
bool BcdNegative(const TBcd& bcd) { return (bcd.SignSpecialPlaces & 0x80) != 0; }
bool BcdSpecial(const TBcd& bcd) { return (bcd.SignSpecialPlaces & 0x40) != 0; }

std::mt19937& RandomEngine() {
  // One engine per thread, seeded once from random_device, so RandomRange and RandomDigits share
  // no engine across threads.
  thread_local std::mt19937 engine{std::random_device{}()};
  return engine;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFIBTimer

namespace {
// The installed service and the timers ticking from it, under one lock
// (timers of other threads' connections restart too).
std::mutex& ServiceLock() {
  static std::mutex lock;
  return lock;
}
TTimerService* fib_timer_service = nullptr;
std::vector<TFIBTimer*>& ServiceTimers() {
  static std::vector<TFIBTimer*> timers;
  return timers;
}
}  // namespace

// The list is emptied under the lock, but UpdateTimer runs outside it because it takes the lock
// itself. Each timer then re-registers with the new service or falls back to a thread.
TTimerService* SetFIBTimerService(TTimerService* Service) {
  TTimerService* previous;
  std::vector<TFIBTimer*> timers;
  {
    std::lock_guard<std::mutex> guard(ServiceLock());
    previous = std::exchange(fib_timer_service, Service);
    timers = std::exchange(ServiceTimers(), {});
  }
  // Timers leave the old service while it still exists, and go on with the
  // new one (or their threads).
  for (TFIBTimer* timer : timers) timer->UpdateTimer();
  return previous;
}

TFIBTimer::TFIBTimer(TComponent* AOwner) : TComponent(AOwner) {}

// The service registration ends under the lock so no further service tick reaches a freed timer;
// both threads are ended afterwards.
TFIBTimer::~TFIBTimer() {
  {
    std::lock_guard<std::mutex> guard(ServiceLock());
    if (service_ != nullptr) {
      service_->Stop(service_id_);
      std::erase(ServiceTimers(), this);
    }
  }
  StopThreads();
}

void TFIBTimer::SetEnabled(bool Value) {
  // While loading, the value waits in loaded_enabled_ until Loaded applies it, so the timer never
  // starts on half-read properties.
  if (IsLoading()) {
    loaded_enabled_ = Value;
    return;
  }
  if (Value == enabled_) return;
  enabled_ = Value;
  UpdateTimer();
}

void TFIBTimer::SetInterval(Cardinal Value) {
  if (Value == interval_) return;
  interval_ = Value;
  UpdateTimer();
}

void TFIBTimer::SetOnTimer(const TNotifyEvent& Value) {
  if (Value == on_timer_) return;
  on_timer_ = Value;
  UpdateTimer();
}

void TFIBTimer::SetKeepAlive(bool Value) {
  if (Value == keep_alive_) return;
  // A thread's keep-alive mode is fixed when the thread is built, so both threads are ended and
  // UpdateTimer builds a new one.
  StopThreads();
  keep_alive_ = Value;
  UpdateTimer();
}

void TFIBTimer::Loaded() {
  TComponent::Loaded();
  SetEnabled(loaded_enabled_);
}

void TFIBTimer::DoOnTimer() {
  if (!IsDestroying() && on_timer_) on_timer_(this);
}

void TFIBTimer::UpdateTimer() {
  // A timer runs only with Enabled set, a handler and a non-zero interval. Any service
  // registration is dropped and made again, so a changed interval takes effect.
  if (IsLoading() || IsDesigning()) return;
  const bool run = enabled_ && on_timer_.Assigned() && interval_ > 0;
  bool onService;
  {
    std::lock_guard<std::mutex> guard(ServiceLock());
    if (service_ != nullptr) {
      service_->Stop(std::exchange(service_id_, 0));
      service_ = nullptr;
      std::erase(ServiceTimers(), this);
    }
    onService = fib_timer_service != nullptr;
    if (onService && run) {
      service_ = fib_timer_service;
      service_id_ = service_->Start(interval_, [this] { DoOnTimer(); });
      ServiceTimers().push_back(this);
    }
  }
  // While a service is installed, threads are never kept, even for a stopped timer.
  if (onService) {
    StopThreads();
    return;
  }
  // Without keep-alive, every call deactivates the current thread and moves it to retired_. An
  // older retired thread is quit and deleted, so at most one thread waits there.
  if (!keep_alive_ && thread_ != nullptr) {
    // Stopped: no more ticks; kept for a restart to take up again.
    thread_->Deactivate();
    if (retired_ != nullptr) {
      retired_->Quit();
      delete retired_;
    }
    retired_ = std::exchange(thread_, nullptr);
  }
  if (run) {
    // Activate fails once the thread's loop has ended, for example when its due time passed while
    // it was inactive; a fresh thread is then built.
    if (thread_ == nullptr && retired_ != nullptr) {
      if (retired_->Activate(interval_)) {
        thread_ = std::exchange(retired_, nullptr);
      } else {
        delete std::exchange(retired_, nullptr);  // already ended
      }
    }
    if (thread_ == nullptr) {
      thread_ = new TTimeThread(this, interval_, keep_alive_);
      thread_->Start();
    } else {
      // SetInterval comes first because Activate on an already active thread returns without
      // touching the interval.
      thread_->SetInterval(interval_);
      thread_->Activate(interval_);
    }
  } else if (thread_ != nullptr) {  // KeepAlive: park the thread
    // Only keep-alive threads reach here: parked, the thread waits on wake_ instead of ending.
    thread_->Deactivate();
    thread_->SetInterval(interval_);
  }
}

void TFIBTimer::StopThreads() {
  for (TTimeThread** t : {&thread_, &retired_}) {
    if (*t == nullptr) continue;
    (*t)->Quit();
    delete std::exchange(*t, nullptr);  // waits for it; drops its queued tick
  }
}

// ---------------------------------------------------------------------------
// TTimeThread

TTimeThread::TTimeThread(TFIBTimer* Timer, Cardinal Interval, bool KeepAlive)
    : TThread(true),
      timer_(Timer),
      keep_alive_(KeepAlive),
      interval_(Interval),
      due_(Clock::now() + interval_) {}

// Returns false once the thread has quit or ended, so the caller builds a new one. Each activation
// bumps the generation, so DeliverTick drops ticks queued earlier, and the full interval restarts
// from now.
bool TTimeThread::Activate(Cardinal Interval) {
  std::lock_guard guard(mutex_);
  if (ended_ || quit_) return false;
  if (active_) return true;
  active_ = true;
  ++generation_;
  interval_ = std::chrono::milliseconds(Interval);
  due_ = Clock::now() + interval_;
  wake_.notify_all();  // a parked thread waits for this
  return true;
}

void TTimeThread::Deactivate() {
  // No wake-up: the thread looks again at its due time, so a restart before
  // then finds it still there.
  std::lock_guard guard(mutex_);
  active_ = false;
}

void TTimeThread::SetInterval(Cardinal Interval) {
  std::lock_guard guard(mutex_);
  interval_ = std::chrono::milliseconds(Interval);
}

void TTimeThread::Quit() {
  {
    std::lock_guard guard(mutex_);
    quit_ = true;
    wake_.notify_all();
  }
  Terminate();
}

// An inactive thread without keep-alive leaves the loop at its next due time and sets ended_,
// after which Activate refuses it.
void TTimeThread::Execute() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (Clock::now() < due_) {
      wake_.wait_until(lock, due_);
      continue;
    }
    if (!active_) {
      if (!keep_alive_) break;
      wake_.wait(lock, [this] { return quit_ || active_; });
      continue;
    }
    // At most one tick waits in the queue, so a slow handler skips ticks instead of piling them
    // up. The lock is released around Queue because DeliverTick takes the same mutex.
    if (!tick_pending_) {
      tick_pending_ = true;
      const uint64_t generation = generation_;
      lock.unlock();
      Queue([this, generation] { DeliverTick(generation); });
      lock.lock();
    }
    // The next due time counts from now, not from the old due time, so a late wake-up causes no
    // burst of catch-up ticks.
    due_ = Clock::now() + interval_;
  }
  ended_ = true;
}

void TTimeThread::DeliverTick(uint64_t Generation) {
  {
    std::lock_guard guard(mutex_);
    // The flag is cleared before the checks so the thread can queue the next tick even when this
    // one is dropped for quit, deactivation or a newer generation.
    tick_pending_ = false;
    if (quit_ || !active_ || Generation != generation_) return;
  }
  // The handler may free the timer and with it this thread: nothing of this
  // object is touched after the call.
  timer_->DoOnTimer();
}

// ---------------------------------------------------------------------------

String CmpFullName(const TComponent* Component) {
  String result;
  // Named owners are put in front as the chain is walked up: Timer1 owned by DataModule1 gives
  // "DataModule1.Timer1". Unnamed components are left out.
  for (const TComponent* c = Component; c != nullptr; c = c->Owner()) {
    if (c->Name().empty()) continue;
    result = result.empty() ? c->Name() : c->Name() + "." + result;
  }
  return result;
}

double RoundExtended(double Value, int Digits) {
  Digits = std::clamp(Digits, 0, 18);
  // A tie goes to the even last digit of the result: with 0 digits that is the
  // whole number's parity, with more the scaled fraction's own.
  if (Digits == 0) return std::nearbyint(Value);
  // Only the fraction is scaled, keeping the product small: 1.25 with 1 digit rounds 2.5 to 2 and
  // gives 1.2.
  double whole = std::trunc(Value);
  return whole + std::nearbyint((Value - whole) * Power10(Digits)) / Power10(Digits);
}

String ScaledInt64ToStr(int Scale, char Separator, Int64 Value) {
  String digits = std::to_string(Value);
  bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  return ScaledDigitsToStr(negative, digits, Scale, Separator);
}

bool BcdToInt64(const TBcd& Bcd, Int64& Value, int& Scale) {
  Value = 0;
  Scale = 0;
  // A zero-precision or special BCD reads as 0 with scale 0 and counts as success.
  if (Bcd.Precision == 0 || BcdSpecial(Bcd)) return true;
  // Accumulated negatively: the range of -2^63 is one larger.
  Int64 v = 0;
  for (int i = 0; i < DigitCount(Bcd); ++i) {
    int d = BcdDigit(Bcd, i);
    // Digits 1,2,3 accumulate as -1, -12, -123. The check fails exactly when v*10 - d would go
    // below INT64_MIN.
    if (v < (INT64_MIN + d) / 10) return false;
    v = v * 10 - d;
  }
  if (!BcdNegative(Bcd)) {
    // -2^63 has no positive counterpart, so a positive BCD of that magnitude fails.
    if (v == INT64_MIN) return false;
    v = -v;
  }
  Value = v;
  Scale = BcdScale(Bcd);
  return true;
}

String BcdToStrDot(const TBcd& Bcd) {
  if (Bcd.Precision == 0 || BcdSpecial(Bcd)) return "0";
  String digits;
  for (int i = 0; i < DigitCount(Bcd); ++i) digits += static_cast<char>('0' + BcdDigit(Bcd, i));
  return ScaledDigitsToStr(BcdNegative(Bcd), digits, BcdScale(Bcd), '.');
}

String SQLDateText(ISC_DATE Date) {
  // Civil date of the day count from 1970-01-01 (server day 40587).
  const Int64 z = static_cast<Int64>(Date) - 40587 + 719468;
  const Int64 era = (z >= 0 ? z : z - 146096) / 146097;
  const Int64 doe = z - era * 146097;
  const Int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const Int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const Int64 mp = (5 * doy + 2) / 153;
  const Int64 day = doy - (153 * mp + 2) / 5 + 1;
  const Int64 month = mp < 10 ? mp + 3 : mp - 9;
  const Int64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[72];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day));
  return text;
}

String SQLTimeText(ISC_TIME Time) {
  // Time counts ten-thousandths of a second: 452967890 gives "12:34:56.7890".
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", Time / 36000000u, Time / 600000u % 60u,
                Time / 10000u % 60u, Time % 10000u);
  return text;
}

String SQLDateTimeText(ISC_DATE Date, ISC_TIME Time, TFieldType Type) {
  switch (Type) {
    case ftDate: return SQLDateText(Date);
    case ftTime: return SQLTimeText(Time);
    case ftDateTime:
    case ftTimeStamp: break;
    default:
      // Only the types in the default branch show the time alone on the zero date. Date-time and
      // timestamp types always keep the date, and it stands alone when the time is 0.
      if (Date == kServerDateOfDateTimeZero) return SQLTimeText(Time);
      break;
  }
  return Time == 0 ? SQLDateText(Date) : SQLDateText(Date) + " " + SQLTimeText(Time);
}

bool TrySQLFloatText(double Value, String& Text) {
  if (!std::isfinite(Value)) return false;
  if (Value == 0) {
    Text = std::signbit(Value) ? "-0e0" : "0e0";
    return true;
  }
  int exponent;
  // frexp gives a fraction in [0.5, 1), so scaling by 2^53 yields the exact integer mantissa.
  // Trailing zero bits then move into the exponent. Example: 6.0 reduces to mantissa 3, exponent 1
  // and is written "6e0". 0.5 reduces to 1 and -1, written "(1e0 * power(2e0, -1))".
  const double fraction = std::frexp(Value, &exponent);
  auto mantissa = static_cast<Int64>(std::ldexp(fraction, 53));
  exponent -= 53;
  while ((mantissa & 1) == 0) {
    mantissa /= 2;
    ++exponent;
  }
  // Small non-negative exponents, where the product stays within 2^53, are written as one integer;
  // other values are written as mantissa times a power of two, so the text stays exact.
  if (exponent >= 0 && exponent <= 10 && std::llabs(mantissa) <= (Int64{1} << (53 - exponent))) {
    Text = std::to_string(mantissa * (Int64{1} << exponent)) + "e0";
  } else {
    Text = "(" + std::to_string(mantissa) + "e0 * power(2e0, " + std::to_string(exponent) + "))";
  }
  return true;
}

String SQLFloatText(double Value) {
  String text;
  if (!TrySQLFloatText(Value, text)) {
    char shown[64];
    const auto end = std::to_chars(shown, shown + sizeof shown, Value).ptr;
    throw EConvertError("Floating-point value %s cannot be written into SQL text", {String(shown, end)});
  }
  return text;
}

String SQLSingleText(float Value) { return SQLFloatText(Value); }

bool IsSQLFloatValue(const Variant& Value) {
  return Value.VarType() == varSingle || Value.VarType() == varDouble;
}

bool SQLValueText(const Variant& Value, String& Text, TFieldType Type) {
  // The fixed settings: "." and no grouping.
  static const TFormatSettings kSQL{};
  switch (Value.VarType()) {
    case varSingle: Text = SQLSingleText(static_cast<float>(Value.AsDouble())); return true;
    case varDouble: Text = SQLFloatText(Value.AsDouble()); return true;
    case varCurrency: Text = CurrToStr(Value.AsCurrency(), kSQL); return true;
    case varFMTBcd: Text = BcdToStrDot(VarToBcd(Value)); return true;
    case varBoolean: Text = Value.AsBoolean() ? "TRUE" : "FALSE"; return true;
    case varDate: {
      ISC_DATE date;
      ISC_TIME time;
      // Date-times the server form cannot hold give false instead of text.
      if (!TryDateTimeToServer(Value.AsDateTime(), date, time)) return false;
      Text = SQLDateTimeText(date, time, Type);
      return true;
    }
    default: break;
  }
  // Remaining types are written only when ordinal, using VarToStr; other variant types give false.
  if (!VarIsOrdinal(Value)) return false;
  Text = VarToStr(Value);
  return true;
}

// Value is set even when BcdToInt64 fails, then to 0. Scales over 18 are applied in 1e-18 steps
// because Power10 clamps: scale 20 multiplies by 1e-18 and then by 1e-2.
bool BcdToExtended(const TBcd& Bcd, double& Value) {
  Int64 v = 0;
  int scale = 0;
  bool ok = BcdToInt64(Bcd, v, scale);
  Value = static_cast<double>(v);
  for (; scale > 18; scale -= 18) Value *= Power10(-18);
  Value *= Power10(-scale);
  return ok;
}

bool IsZeroText(const String& Text) {
  // Empty text is not zero. Any mix of '0' and the current decimal separator is, so "0.00" counts
  // when the separator is '.'.
  if (Text.empty()) return false;
  for (char c : Text) {
    if (c != '0' && c != FormatSettings.DecimalSeparator) return false;
  }
  return true;
}

String FormatScaledText(const String& Format, const String& Text) {
  TBcd exact;
  // Text that parses as BCD keeps all its digits; other text goes through double.
  if (TryStrToBcd(Trim(Text), exact)) return FormatBcd(Format, exact);
  return FormatFloat(Format, StrToFloat(Text));
}

TTimeStamp MakeTimeStamp(Integer Date, Integer MSecs) {
  TTimeStamp stamp;
  stamp.Time = MSecs;
  stamp.Date = Date;
  return stamp;
}

TDateTime TimeStampToDateTimeSafe(const TTimeStamp& TimeStamp) {
  // A zero date marks a time-only stamp, turned into a fraction of a day.
  if (TimeStamp.Date == 0) return MSecsToTime(TimeStamp.Time);
  return TimeStampToDateTime(TimeStamp);
}

TDateTime MSecsToTime(Integer MSecs) { return static_cast<double>(MSecs) / MSecsPerDay; }

Int64 VarArrayToStream(const Variant& Value, TStream* Stream) {
  // Only one-dimensional arrays of fixed-size element types are copied; otherwise the result is 0
  // and the stream is untouched.
  if (Stream == nullptr || !VarIsArray(Value) || VarArrayDimCount(Value) != 1) return 0;
  TVarType type = VarArrayElementType(Value);
  if (type == varVariant || type == varString || type == varOleStr) return 0;
  Variant array = Value;
  // Bounds are widened to Int64 before subtracting, so extreme bounds do not overflow.
  Int64 count = Int64{VarArrayHighBound(array, 1)} - VarArrayLowBound(array, 1) + 1;
  Int64 size = count * VarArrayElementSize(type);
  Stream->SetSize(size);
  Stream->SetPosition(0);
  if (size > 0) Stream->WriteBuffer(VarArrayLock(array), size);
  VarArrayUnlock(array);
  return Stream->Size();
}

Integer RandomRange(Integer Low, Integer High) {
  // Results lie in [Low, High): RandomRange(5, 8) gives 5, 6 or 7, and an empty or reversed range
  // gives Low. The span is taken in Int64 so Integer extremes do not overflow.
  if (High <= Low) return Low;
  std::uniform_int_distribution<Int64> d(0, static_cast<Int64>(High) - Low - 1);
  return static_cast<Integer>(Low + d(RandomEngine()));
}

String RandomDigits(int Count) {
  String result;
  std::uniform_int_distribution<Integer> d(0, 2147483647);
  while (static_cast<int>(result.size()) < Count) result += std::to_string(d(RandomEngine()));
  if (Count < static_cast<int>(result.size()))
    result.resize(static_cast<size_t>(std::max(Count, 0)));
  return result;
}

Byte SetBit(Byte Value, int Bit, bool On) {
  static constexpr Byte kMasks[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  // Bit numbers outside 0..7 leave Value unchanged.
  if (Bit < 0 || Bit > 7) return Value;
  Byte mask = kMasks[Bit];
  return On ? static_cast<Byte>(Value | mask) : static_cast<Byte>(Value & ~mask);
}

bool GetFieldDataEx(TField* Field, bool OldValue, void* Buffer) {
  TDataSet* dataSet = Field->DataSet();
  if (!OldValue) return dataSet->GetFieldData(Field, Buffer);
  // Old values are read by switching the data set to dsOldValue for the call; the saved state is
  // restored on both return and exception.
  TDataSetState saved = dataSet->SetTempState(dsOldValue);
  try {
    bool result = dataSet->GetFieldData(Field, Buffer);
    dataSet->RestoreState(saved);
    return result;
  } catch (...) {
    dataSet->RestoreState(saved);
    throw;
  }
}

Variant BcdFieldAsVariant(TField* Field, bool OldValue, bool DotSeparator) {
  TBcd bcd;
  // A field without data gives Null; otherwise its exact decimal text, with '.' or through
  // BcdToStr.
  if (!GetFieldDataEx(Field, OldValue, &bcd)) return Null();
  return Variant(DotSeparator ? BcdToStrDot(bcd) : BcdToStr(bcd));
}

// ---------------------------------------------------------------------------
// Unit

namespace {

void InitStdFuncs() {
  // Publishes the timer's properties with their defaults: disabled, an interval of 1000 ms, no
  // keep-alive.
  RegisterClass<TFIBTimer, TComponent>("TFIBTimer")
      .Prop("Enabled", &TFIBTimer::Enabled, &TFIBTimer::SetEnabled, false)
      .Prop("Interval", &TFIBTimer::Interval, &TFIBTimer::SetInterval, Cardinal{1000})
      .Prop("KeepAlive", &TFIBTimer::KeepAlive, &TFIBTimer::SetKeepAlive, false)
      .Event("OnTimer", &TFIBTimer::OnTimer, &TFIBTimer::SetOnTimer);
}

constexpr const TUnit* kUses[] = {&unit_TypInfo};

}  // namespace

// The unit lists TypInfo as its dependency and InitStdFuncs as its init function, with no
// finalizer.
constinit const TUnit unit_StdFuncs("StdFuncs", kUses, InitStdFuncs, nullptr);
