// Helpers shared by the implementation files of the dataset unit.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/gui/Controls.h"
#include "platform/rtl/FMTBcd.h"
#include "platform/rtl/System.h"

class TField;
class TFIBQuery;
class TStrings;

namespace fibdataset_internal {

// What a statement text holds: nothing but blank lines, "No Action" (its
// first non-blank line, without case: the statement is never executed), or
// a statement to run.
enum class TSQLTextKind { Empty, NoAction, Statement };
TSQLTextKind SQLTextKind(const TFIBQuery* Query);
inline bool IsNoAction(const TFIBQuery* Query) { return SQLTextKind(Query) == TSQLTextKind::NoAction; }
inline bool IsRunnableSQL(const TFIBQuery* Query) { return SQLTextKind(Query) == TSQLTextKind::Statement; }
// Every line of the statement's text is blank (IsEmptyStrings of its SQL).
bool IsEmptySQL(const TFIBQuery* Query);

// A record's update that found no row, and the lock of a record that is
// gone: the texts of their error.
inline constexpr const char* kRecordUpdateError = "Error of record updating:";
inline constexpr const char* kRecordNotExist = "Record does not exist";
// The rows an UPDATE or DELETE statement changed, by its text (with
// RETURNING the server types it a procedure call, and still counts its
// rows); -1 for any other statement: a procedure or a block reports no row
// of what it does inside, an insert always writes its row.
Integer RowsWritten(TFIBQuery* Query);
// After the statement that writes an edited or deleted record: an UPDATE or
// DELETE (RowsWritten) that changed no row found the record's row gone, and
// raises EFIBClientError with kRecordUpdateError and kRecordNotExist (SQL
// code -1). Other statements pass.
void CheckRecordRowFound(TFIBQuery* Query);
// Raises that error.
[[noreturn]] void RaiseRecordRowGone();
// An edit or a delete without a statement of the record's own is written by
// the update objects before it: its row is gone when UPDATE or DELETE
// statements among them ran (Ran, after each object run for it) and every
// one changed no row (one may rightly find none, as in a table beside the
// record's). Check raises then.
class TObjectRowCheck {
 public:
  void Ran(TFIBQuery* Object);
  // No UPDATE or DELETE ran, or one of them changed a row.
  bool RowFound() const { return !writes_ || found_; }
  void Check() const;

 private:
  bool writes_ = false;
  bool found_ = false;
};

// The open of the limited model (and its reading of the ORDER BY) fails
// with this text, the dataset's full name for %s.
inline constexpr const char* kOrderByNotFound = "%s:Can't find or parse ORDER BY statement.";

// A wide text column's record form: Utf8's bytes cut to whole characters
// below Size, the rest of the Size bytes at Dest zero.
void WriteUtf8Column(std::string_view Utf8, void* Dest, size_t Size);

// Value * 10^Decimals rounded half away from zero, taken from the shortest
// decimal form of Value (12.345 with 2 decimals gives 1235); false when it
// does not fit 64 bits or Value is not finite.
bool DoubleToScaled(double Value, int Decimals, Int64& Result);
// The same always through the decimal digits (DoubleToScaled takes a
// product instead where that gives the same integer).
bool DoubleToScaledByDigits(double Value, int Decimals, Int64& Result);
// The integer of Scale (at most 0) that a double set on an INT64 column
// held as a double stands for: Current (the record's integer, null for
// NULL) when it reads as Value, so that a value nobody changed keeps its
// digits; else Value's by DoubleToScaled; else a column end (INT64_MAX or
// INT64_MIN scaled) that reads as Value. False for anything else: a value
// beyond the column's range, NaN or an infinity.
bool DoubleToColumnScaled(double Value, SmallInt Scale, const Byte* Current, Int64& Result);
// The scaled integer (Value x 10^Scale) a dataset of this unit holds behind
// Field's double (TFIBCustomDataSet::GetScaledFieldData): where a master's
// value goes into a parameter, the value exactly. False for any other field.
bool ScaledValueOf(TField* Field, Int64& Value, SmallInt& Scale);
// Value * 10^Delta (Delta may be negative: divided, rounded half away from
// zero); false on overflow.
bool RescaleInt64(Int64 Value, int Delta, Int64& Result);
// A BCD of 32 digits with Decimals places; the BCD's value as an integer of
// Decimals places (rounded); false when it does not fit.
TBcd ScaledToBcd(Int64 Value, int Decimals);
bool BcdToScaled(const TBcd& Value, int Decimals, Int64& Result);
// What TryStrToBcd and BcdToScaled give for a plain decimal text (blanks
// around it, a sign, at most 18 digits after the integer part's leading
// zeros, one point: '.' or the decimal separator), without building the BCD;
// false for any other text and where the result does not fit, which the
// general way then decides.
bool DecimalTextToScaled(const String& Text, int Decimals, Int64& Result);
// 10^N as a double (exact up to 10^22).
double PowerOfTen(int N);
// A stored integer slot (SHORT, LONG, DATE, TIME, INT64, BOOLEAN) of a
// record image.
Int64 SlotInteger(SmallInt SQLType, const Byte* Data);
// A stored number as a double: FLOAT, DOUBLE and TIMESTAMP slots as they
// are, integer slots scaled by 10^Scale.
double SlotNumber(SmallInt SQLType, SmallInt Scale, const Byte* Data);

// Shows Cursor on the screen for its lifetime when it is not crDefault and
// differs from the current one; the previous cursor comes back at the end.
class TScreenCursorGuard {
 public:
  explicit TScreenCursorGuard(TCursor Cursor);
  ~TScreenCursorGuard();
  TScreenCursorGuard(const TScreenCursorGuard&) = delete;
  TScreenCursorGuard& operator=(const TScreenCursorGuard&) = delete;

 private:
  TCursor saved_ = crDefault;
  bool active_ = false;
};

// Runs F with Variable set to Value for its duration; the previous value
// comes back afterwards, also when F throws.
template <class T, class F>
void WithValue(T& Variable, T Value, F f) {
  const T saved = Variable;
  Variable = Value;
  try {
    f();
  } catch (...) {
    Variable = saved;
    throw;
  }
  Variable = saved;
}

// Runs F with Counter raised by one for its duration.
template <class F>
void WithCounterRaised(Integer& Counter, F f) {
  WithValue(Counter, Counter + 1, f);
}

}  // namespace fibdataset_internal

// The field classes in the class registry (the unit's start-up).
void RegisterFieldClasses();
