// Field values in record buffers: which buffer a field reads in which
// state, the native values of each column type, calculated values and the
// conversions of wide text, dates and times.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"
#include "dataaccess/datasets/pFIBDataInfo.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Locale.h"

namespace fibdataset_internal {

// Powers 10^0 to 10^22 come from the table, since each of them is an exact double. Any other N,
// negative ones included, goes through std::pow, so PowerOfTen(-2) is pow(10, -2).
double PowerOfTen(int N) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return N >= 0 && N <= 22 ? kPowers[N] : std::pow(10.0, N);
}

// Returns false only from the digit path. Example: 12.34 with Decimals 2 gives a product of 1234
// within the quarter and returns 1234. 1.005 with Decimals 2 gives a product near
// 100.49999999999999, which is too far from 100 and goes to the digits instead.
bool DoubleToScaled(double Value, int Decimals, Int64& Result) {
  // Value x 10^Decimals as one rounded product, when below 2^50 and within a
  // quarter of an integer N: Value's shortest digits then differ from the
  // exact product by at most 1/8 (half an ulp of Value, scaled), the exact
  // product from the rounded one by at most 1/16, so the digits, rounded
  // half away from zero, give N as well.
  if (Decimals >= 0 && Decimals <= 22) {
    const double scaled = Value * PowerOfTen(Decimals);
    if (std::fabs(scaled) < 0x1p50) {
      // How nearbyint breaks ties never matters: a product that lies half way between two integers
      // fails the quarter test either way.
      const double nearest = std::nearbyint(scaled);
      if (std::fabs(scaled - nearest) <= 0.25) {
        Result = static_cast<Int64>(nearest);
        return true;
      }
    }
  }
  // Also reached for Decimals outside 0 to 22, for non-finite values, for products of 2^50 or more
  // and for products near a half.
  return DoubleToScaledByDigits(Value, Decimals, Result);
}

// Rounds half away from zero on the shortest decimal digits of the magnitude, then applies the
// sign. It fails on infinity or NaN, on more than 19 whole digits, and on Int64 overflow.
bool DoubleToScaledByDigits(double Value, int Decimals, Int64& Result) {
  if (!std::isfinite(Value)) return false;
  char text[64];
  // std::fabs keeps the sign out of the digits. Without a precision, to_chars writes the shortest
  // digits that read back as the same double, for example "1.005e+00".
  auto [end, ec] = std::to_chars(text, text + sizeof text, std::fabs(Value), std::chars_format::scientific);
  if (ec != std::errc()) return false;
  // d.ddddde[+-]x: the digits and the exponent of the first one.
  String digits;
  const char* p = text;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  int exponent = 0;
  // from_chars accepts a leading minus but not a plus, so a '+' after the 'e' is stepped over.
  if (p < end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  // Digits before the point of Value * 10^Decimals.
  const int whole = exponent + 1 + Decimals;
  if (whole > 19) return false;
  Int64 result = 0;
  // Positions past the last digit count as zeros. For example, 1.5e+03 with Decimals 2 gives whole
  // 6 and 150000.
  for (int i = 0; i < whole; ++i) {
    const int digit = i < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(i)] - '0' : 0;
    // Ensures result * 10 + digit stays within INT64_MAX.
    if (result > (INT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  // Only the first digit dropped decides the rounding, so 1.005 at two places becomes 100 + 1 =
  // 101.
  if (whole >= 0 && whole < static_cast<int>(digits.size()) && digits[static_cast<size_t>(whole)] >= '5') {
    if (result == INT64_MAX) return false;
    ++result;
  }
  Result = Value < 0 ? -result : result;
  return true;
}

// The column's current integer is kept when it already reads back as Value. Writing back a double
// just read then leaves an Int64 beyond double precision unchanged. Current is null for a NULL
// column.
bool DoubleToColumnScaled(double Value, SmallInt Scale, const Byte* Current, Int64& Result) {
  // Uses the same conversion that ReadDataField uses to show such a column as a double.
  const auto reads_as = [Scale](Int64 Scaled) {
    return SlotNumber(SQL_INT64, Scale, reinterpret_cast<const Byte*>(&Scaled));
  };
  if (Current != nullptr) {
    Int64 current;
    std::memcpy(&current, Current, sizeof current);
    if (reads_as(current) == Value) {
      Result = current;
      return true;
    }
  }
  // The column's Scale is negative for decimal places: Scale -2 asks DoubleToScaled for 2
  // decimals.
  if (DoubleToScaled(Value, -Scale, Result)) return true;
  // The digits of the doubles nearest the column's ends lie beyond them.
  for (const Int64 end : {INT64_MAX, INT64_MIN})
    if (reads_as(end) == Value) {
      Result = end;
      return true;
    }
  return false;
}

// A positive Delta multiplies by 10 once per step, with an overflow check. A negative Delta
// divides and rounds half away from zero. Example: 12345 with Delta -2 gives 123 with rest 45;
// -12350 gives -123 with rest -50, and since -100 <= -100 the result is -124.
bool RescaleInt64(Int64 Value, int Delta, Int64& Result) {
  if (Delta >= 0) {
    Int64 r = Value;
    for (int i = 0; i < Delta; ++i)
      if (__builtin_mul_overflow(r, Int64{10}, &r)) return false;
    Result = r;
    return true;
  }
  // Below -18 the power of ten would not fit in an Int64, so no division is made and the result is
  // 0.
  if (Delta < -18) {
    Result = 0;
    return true;
  }
  // Exact, since every power up to 10^18 is an exact double and fits an Int64.
  const auto divisor = static_cast<Int64>(PowerOfTen(-Delta));
  Int64 q = Value / divisor;
  const Int64 rest = Value % divisor;
  // The rest takes Value's sign (C++ division truncates toward zero), and its magnitude is below
  // 10^18, so rest * 2 cannot overflow.
  if (rest * 2 >= divisor) ++q;
  else if (rest * 2 <= -divisor) --q;
  Result = q;
  return true;
}

// Goes through decimal text, then normalizes to 32 digits of precision with Decimals places. If
// normalizing fails, the BCD read from the text is returned as it is.
TBcd ScaledToBcd(Int64 Value, int Decimals) {
  TBcd bcd = StrToBcd(ScaledInt64ToStr(Decimals, '.', Value));
  TBcd out;
  if (!NormalizeBcd(bcd, out, 32, Decimals)) return bcd;
  return out;
}

// The integer from the BCD is rescaled from its own number of places to Decimals. Example: digits
// 12345 at scale 3, taken into Decimals 2, give Delta -1 and 1235.
bool BcdToScaled(const TBcd& Value, int Decimals, Int64& Result) {
  Int64 digits;
  int scale;
  if (!BcdToInt64(Value, digits, scale)) return false;
  return RescaleInt64(digits, Decimals - scale, Result);
}

// Accepts surrounding blanks and control characters, an optional sign, digits and a single point
// (the locale's separator or '.'). Anything else, exponents and group separators included, fails.
// Example: " -0012.345 " with Decimals 2 gives value -12345 with 3 places, rescaled by -1 to
// -1235.
bool DecimalTextToScaled(const String& Text, int Decimals, Int64& Result) {
  size_t i = 0, n = Text.size();
  while (i < n && static_cast<unsigned char>(Text[i]) <= ' ') ++i;
  while (n > i && static_cast<unsigned char>(Text[n - 1]) <= ' ') --n;
  bool negative = false;
  if (i < n && (Text[i] == '-' || Text[i] == '+')) negative = Text[i++] == '-';
  const char separator = FormatSettings.DecimalSeparator;
  bool point = false, any = false;
  int places = 0, digits = 0;
  Int64 value = 0;
  for (; i < n; ++i) {
    const char c = Text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (point) ++places;
      else if (value == 0 && c == '0') continue;  // a leading zero
      // At most 18 digits keep value * 10 + digit within Int64.
      if (++digits > 18) return false;
      value = value * 10 + (c - '0');
    } else if ((c == separator || c == '.') && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A text with no digit, such as "-" or ".", fails. A text such as "5." is accepted.
  return any && RescaleInt64(negative ? -value : value, Decimals - places, Result);
}

// The column is zero-filled, and at most Size - 1 bytes are copied, so a terminator always
// remains. Size must be at least 1. The cut backs off continuation bytes: with Size 3, "aé€" would
// cut at byte 2, a continuation byte, so only "a" is kept.
void WriteUtf8Column(std::string_view Utf8, void* Dest, size_t Size) {
  std::memset(Dest, 0, Size);
  size_t n = std::min(Utf8.size(), Size - 1);
  while (n > 0 && n < Utf8.size() && (static_cast<unsigned char>(Utf8[n]) & 0xC0) == 0x80) --n;
  std::memcpy(Dest, Utf8.data(), n);
}

}  // namespace fibdataset_internal

using fibdataset_internal::BcdToScaled;
using fibdataset_internal::DoubleToColumnScaled;
using fibdataset_internal::DoubleToScaled;
using fibdataset_internal::PowerOfTen;
using fibdataset_internal::ScaledToBcd;
using fibdataset_internal::SlotNumber;
using fibdataset_internal::WithValue;

namespace {

// Length of Text without its trailing blanks (what poTrimCharFields drops).
size_t TrimmedTextLength(const char* Text, size_t Length) {
  while (Length > 0 && Text[Length - 1] == ' ') --Length;
  return Length;
}

// A TDateTime <-> its slot in a record.
template <class TSlot>
void ConvertSlot(const void* Source, void* Dest, bool ToNative, TSlot (*ToSlot)(TDateTime),
                 TDateTime (*FromSlot)(TSlot)) {
  // The slots are copied through memcpy because record bytes have no alignment. DataConvert uses a
  // double slot for date-times and an Integer slot for times.
  if (ToNative) {
    TDateTime value;
    std::memcpy(&value, Source, sizeof value);
    const TSlot slot = ToSlot(value);
    std::memcpy(Dest, &slot, sizeof slot);
  } else {
    TSlot slot;
    std::memcpy(&slot, Source, sizeof slot);
    const TDateTime value = FromSlot(slot);
    std::memcpy(Dest, &value, sizeof value);
  }
}

}  // namespace

// ===========================================================================
// Reading

bool TFIBCustomDataSet::GetFieldData(TField* Field, void* Buffer) {
  // Record buffers are plain byte arrays (AllocRecordBuffer).
  std::unique_ptr<Byte[]> temp;
  // temp owns the copy. A second call frees the first one, and record points into temp only until
  // this method returns.
  auto readTemp = [&](Integer Number, bool FromOld) {
    temp.reset(AllocRecordBuffer());
    ReadRecordFromCache(Number, temp.get(), FromOld);
    return temp.get();
  };
  TRecordBuffer record = nullptr;
  const TDataSetState state = State();
  // Calculating the record read by index reads the calculation buffer.
  if (record_access_ == TRecordAccess::ByIndex && state != dsCalcFields && state != dsInternalCalc) {
    if (!cache_ || !RecordHeld(record_access_index_)) return false;
    // In dsOldValue the copy is read from the record's old version.
    record = readTemp(record_access_index_, state == dsOldValue);
    // Fills the calculated and lookup fields of the copy, so those fields read from it too.
    GetCalcFields(record);
  } else {
    switch (state) {
      case dsOldValue:
        // The returned array is owned by temp, and may be null, in which case the read fails.
        temp.reset(GetOldRecordBuffer(-1));
        record = temp.get();
        if (record != nullptr) GetCalcFields(record);
        break;
      case dsCalcFields:
      case dsInternalCalc:
        record = CalcBuffer();
        break;
      case dsFilter:
        record = filter_buffer_ != nullptr ? filter_buffer_ : ActiveBuffer();
        break;
      default:
        // While getting_record_ is set, values come from a cache copy of the current record rather
        // than from the active buffer.
        if (getting_record_) {
          if (!cache_ || !RecordHeld(current_record_index_)) return false;
          record = readTemp(current_record_index_, false);
        } else {
          record = GetActiveRecordBuffer();
        }
        break;
    }
  }
  if (record == nullptr) return false;
  // A record read by its index is read whatever its visibility.
  if (state != dsOldValue && record_access_ != TRecordAccess::ByIndex && !IsVisible(record)) return false;
  // Data fields go to ReadDataField. Calculated and lookup entries hold one flag byte followed by
  // the value, as SetFieldData writes them.
  if (Field->FieldNo() >= 1) return ReadDataField(Field, record, Buffer);
  if (Field->FieldKind() != fkCalculated && Field->FieldKind() != fkLookup) return false;
  const Byte* entry = record + calc_offset_ + Field->Offset();
  const bool hasValue = entry[0] != 0;
  // A null Buffer only asks whether a value is there.
  if (hasValue && Buffer != nullptr) std::memcpy(Buffer, entry + 1, static_cast<size_t>(Field->DataSize()));
  return hasValue;
}

// Only for Int64 columns shown as doubles. With reading_scaled_ set, ReadDataField copies the raw
// 8 bytes, so a stored 12345 in a Scale -2 column gives Value 12345 and Scale -2, not the double
// 123.45.
bool TFIBCustomDataSet::GetScaledFieldData(TField* Field, Int64& Value, SmallInt& Scale) {
  const Integer column = Field->FieldNo() - 1;
  if (Field->DataSet() != this || column < 0 || column >= static_cast<Integer>(columns_.size()) ||
      !columns_[static_cast<size_t>(column)].Int64AsDouble)
    return false;
  bool found = false;
  WithValue(reading_scaled_, true, [&] { found = GetFieldData(Field, &Value); });
  // Scale is set even when no value was found.
  Scale = columns_[static_cast<size_t>(column)].Scale;
  return found;
}

// A column stored apart holds a 4-byte length and then its characters, and that length is clamped
// to 0 to Width. A fixed column gives its whole width when FullSize or BinaryText applies,
// otherwise the characters before the first NUL: "abc" in a width of 10 gives 3.
const char* TFIBCustomDataSet::ColumnChars(const TColumnLayout& C, const Byte* Data, bool FullSize, size_t& Length) {
  const auto* chars = reinterpret_cast<const char*>(Data);
  if (C.StoredApart) {
    Integer stored;
    std::memcpy(&stored, Data, sizeof stored);
    Length = static_cast<size_t>(std::clamp(stored, 0, C.Width));
    return chars + 4;
  }
  Length = FullSize || C.BinaryText ? static_cast<size_t>(C.Width) : strnlen(chars, static_cast<size_t>(C.Width));
  return chars;
}

bool TFIBCustomDataSet::ReadDataField(TField* Field, TRecordBuffer Record, void* Buffer) {
  const Integer column = Field->FieldNo() - 1;
  if (column >= static_cast<Integer>(columns_.size())) return false;
  Integer number;
  std::memcpy(&number, Record + kRecNoOffset, sizeof number);
  // A record beyond the fetched ones has no values (the limited model
  // numbers its window's records itself).
  if (number >= fetched_count_ && cache_model_options_->CacheModelKind() == cmkStandard && State() != dsInsert &&
      GetBookmarkFlag(Record) != bfInserted && State() != dsCalcFields)
    return false;
  // Each column has one null-flag byte; a nonzero byte means NULL.
  if (Record[kNullFlagsOffset + column] != 0) return false;
  if (Buffer == nullptr) return true;
  const TColumnLayout& c = columns_[static_cast<size_t>(column)];
  const Byte* data = Record + c.Offset;
  auto* out = static_cast<Byte*>(Buffer);
  switch (c.SQLType) {
    case SQL_SHORT:
    case SQL_LONG: {
      Integer value;
      if (c.SQLType == SQL_SHORT) {
        int16_t v;
        std::memcpy(&v, data, sizeof v);
        value = v;
      } else {
        std::memcpy(&value, data, sizeof value);
      }
      // A scaled SHORT or LONG is read as a double: stored 12345 with Scale -2 gives 123.45, and a
      // positive Scale multiplies.
      if (c.Scale != 0) {
        const double d = c.Scale < 0 ? value / PowerOfTen(-c.Scale) : value * PowerOfTen(c.Scale);
        std::memcpy(out, &d, sizeof d);
      } else if (c.SQLType == SQL_SHORT && Field->DataSize() == 2) {
        std::memcpy(out, data, 2);
      } else {
        // A SHORT column read by a 32-bit field keeps its sign.
        std::memcpy(out, &value, sizeof value);
      }
      return true;
    }
    case SQL_FLOAT: {
      float f;
      std::memcpy(&f, data, sizeof f);
      const double d = f;
      std::memcpy(out, &d, sizeof d);
      return true;
    }
    case SQL_TEXT:
    case SQL_VARYING: {
      // GUID and octet columns keep their full width, with no NUL search and no trimming.
      const bool fullSize = Field->DataType() == ftGuid || c.CharSetID == kOctetsCharSet;
      // The field must hold the whole column; the only exception is a GUID field over a 16-byte
      // column.
      if (Field->DataSize() < c.Width && !(Field->DataType() == ftGuid && c.Width == 16))
        RaiseClientError(fceFieldSizeTooSmall, {CmpFullName(this), Field->FieldName()});
      size_t length;
      const char* chars = ColumnChars(c, data, fullSize, length);
      if (options_.Contains(poTrimCharFields) && !fullSize) length = TrimmedTextLength(chars, length);
      // In dsBlockRead a GUID is given as its text plus a terminator, so Buffer must have room for
      // both.
      if (Field->DataType() == ftGuid && State() == dsBlockRead) {
        TGUID guid;
        std::memcpy(&guid, chars, std::min(length, sizeof guid));
        const String text = GUIDAsString(guid);
        std::memcpy(out, text.c_str(), text.size() + 1);
        return true;
      }
      std::memcpy(out, chars, length);
      // A NUL is added only when there is room; a value that fills DataSize has none.
      if (static_cast<Integer>(length) < Field->DataSize()) out[length] = 0;
      // Binary text may hold zero bytes, so the string field is told how many bytes were read.
      if (c.BinaryText) {
        const TFieldFacts* facts = DataFieldFacts(Field);
        if (auto* sf = facts != nullptr ? facts->String : dynamic_cast<TFIBStringField*>(Field))
          sf->SetReadLength(static_cast<Integer>(length));
      }
      return true;
    }
    case SQL_INT64:
      if (c.Int64AsDouble && !reading_scaled_) {
        const double d = SlotNumber(SQL_INT64, c.Scale, data);
        std::memcpy(out, &d, sizeof d);
      } else if (Field->DataType() == ftBCD && dynamic_cast<TFIBBCDField*>(Field) == nullptr) {
        Int64 value;
        std::memcpy(&value, data, sizeof value);
        const TBcd bcd = ScaledToBcd(value, -c.Scale);
        std::memcpy(out, &bcd, sizeof bcd);
      } else {
        std::memcpy(out, data, 8);
      }
      return true;
    default: {
      // Copies no more than the column's width.
      const Integer size = Field->DataSize() > 0 ? std::min(Field->DataSize(), c.Width) : c.Width;
      std::memcpy(out, data, static_cast<size_t>(size));
      return true;
    }
  }
}

// ===========================================================================
// Writing

void TFIBCustomDataSet::SetFieldData(TField* Field, const void* Buffer) {
  CheckActive();
  const TDataSetState state = State();
  TRecordBuffer record;
  // The buffer is chosen as in GetFieldData, but without an active buffer the calculation buffer
  // is written.
  if (state == dsCalcFields || state == dsInternalCalc) record = CalcBuffer();
  else if (state == dsFilter && filter_buffer_ != nullptr) record = filter_buffer_;
  else record = ActiveBuffer();
  if (record == nullptr) record = CalcBuffer();
  if (record == nullptr) return;
  if (Field->FieldNo() < 1) {
    Byte* entry = record + calc_offset_ + Field->Offset();
    entry[0] = Buffer != nullptr ? 1 : 0;
    if (Buffer != nullptr) {
      const int size = Field->DataSize();
      // The length comes from ValueLength when it is set, which allows embedded zeros, and
      // otherwise from the first NUL. It is cut to Size and to DataSize - 1, leaving room for the
      // terminator.
      if (ftStringTypes.Contains(Field->DataType()) && Field->DataType() != ftWideString) {
        auto* sf = dynamic_cast<TFIBStringField*>(Field);
        const auto* text = static_cast<const char*>(Buffer);
        size_t length = sf != nullptr && sf->ValueLength() >= 0 ? static_cast<size_t>(sf->ValueLength())
                                                                 : strnlen(text, static_cast<size_t>(size));
        length = std::min(length, static_cast<size_t>(std::max(std::min(Field->Size(), size - 1), 0)));
        std::memcpy(entry + 1, text, length);
        entry[1 + length] = 0;
      } else {
        // A null Buffer only clears the flag byte and leaves the value bytes as they were.
        std::memcpy(entry + 1, Buffer, static_cast<size_t>(size));
      }
    }
  } else {
    CheckUpdateAllowed();
    // A field numbered past the columns is ignored, with no validation and no write.
    if (Field->FieldNo() <= static_cast<Integer>(columns_.size())) {
      Field->Validate(Buffer);
      WriteDataField(Field, record, Buffer);
    }
  }
  // No deFieldChange event is sent while calculating, filtering or setting a new value.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

// True only for a column that the select marks as not nullable and that the table repository knows
// under its relation name, with a connected database. Any missing piece gives false.
bool TFIBCustomDataSet::NotNullTableColumn(Integer Column) {
  if (columns_.at(static_cast<size_t>(Column)).Nullable) return false;
  TpFIBTableInfoCollect* infos = ListTableInfo();
  TFIBDatabase* db = Database();
  if (infos == nullptr || db == nullptr || !db->Connected()) return false;
  TFIBXSQLVAR* v = select_query_->Fields()->Vars(Column);
  return !v->RelationName().empty() && infos->GetFieldInfo(db, v->RelationName(), false, v->SqlName()) != nullptr;
}

void TFIBCustomDataSet::WriteDataField(TField* Field, TRecordBuffer Record, const void* Buffer) {
  const Integer column = Field->FieldNo() - 1;
  const TColumnLayout& c = columns_[static_cast<size_t>(column)];
  Byte* data = Record + c.Offset;
  const bool text = c.SQLType == SQL_TEXT || c.SQLType == SQL_VARYING;
  const TFieldFacts* facts = DataFieldFacts(Field);
  auto* sf = facts != nullptr ? facts->String : dynamic_cast<TFIBStringField*>(Field);
  size_t length = 0;
  if (text && Buffer != nullptr) {
    const auto* chars = static_cast<const char*>(Buffer);
    // A GUID always takes the column's full width.
    if (Field->DataType() == ftGuid) length = static_cast<size_t>(c.Width);
    else if (sf != nullptr && sf->ValueLength() >= 0) length = static_cast<size_t>(sf->ValueLength());
    else length = strnlen(chars, static_cast<size_t>(std::max(Field->DataSize(), c.Width)));
    length = std::min(length, static_cast<size_t>(c.Width));
    // An empty text is NULL, unless the column is a NOT NULL table column
    // the repository knows.
    if (length == 0 && sf != nullptr && sf->EmptyStrToNull() && !NotNullTableColumn(column)) Buffer = nullptr;
  }
  if (Buffer == nullptr) {
    Record[kNullFlagsOffset + column] = 1;
    // A column stored apart also gets a zero length prefix.
    if (c.StoredApart) std::memset(data, 0, 4);
  } else {
    switch (c.SQLType) {
      case SQL_TEXT:
      case SQL_VARYING: {
        const auto* chars = static_cast<const char*>(Buffer);
        // The option drops trailing blanks; line breaks and tabs are text.
        if (options_.Contains(poTrimCharFields) && c.CharSetID != kOctetsCharSet && Field->DataType() != ftGuid)
          length = TrimmedTextLength(chars, length);
        Byte* target = data;
        if (c.StoredApart) {
          const auto stored = static_cast<Integer>(length);
          std::memcpy(data, &stored, sizeof stored);
          target += 4;
        }
        std::memcpy(target, chars, length);
        // A value that fills the column gets no NUL; ColumnChars bounds its search by the width.
        if (static_cast<Integer>(length) < c.Width) target[length] = 0;
        break;
      }
      case SQL_FLOAT: {
        double d;
        std::memcpy(&d, Buffer, sizeof d);
        // The column keeps only float precision.
        const auto f = static_cast<float>(d);
        std::memcpy(data, &f, sizeof f);
        break;
      }
      case SQL_SHORT:
      case SQL_LONG: {
        Int64 value;
        if (c.Scale != 0) {
          double d;
          std::memcpy(&d, Buffer, sizeof d);
          // Example: 1.005 into a Scale -2 column becomes 101, as DoubleToScaled's digit path
          // rounds it.
          if (!DoubleToScaled(d, -c.Scale, value)) throw EOverflow(Format(SFieldOutOfRange, {Field->DisplayName()}));
        } else if (Field->DataSize() == 2) {
          int16_t v;
          std::memcpy(&v, Buffer, sizeof v);
          value = v;
        } else {
          int32_t v;
          std::memcpy(&v, Buffer, sizeof v);
          value = v;
        }
        const Int64 limit = c.SQLType == SQL_SHORT ? INT16_MAX : INT32_MAX;
        // Example: 400.00 into a Scale -2 SHORT column gives 40000, above 32767, so EOverflow is
        // raised. When a write throws, the bytes and the null flag stay as they were.
        if (value > limit || value < -limit - 1) throw EOverflow(Format(SFieldOutOfRange, {Field->DisplayName()}));
        if (c.SQLType == SQL_SHORT) {
          const auto v = static_cast<int16_t>(value);
          std::memcpy(data, &v, sizeof v);
        } else {
          const auto v = static_cast<int32_t>(value);
          std::memcpy(data, &v, sizeof v);
        }
        break;
      }
      case SQL_INT64:
        if (c.Int64AsDouble) {
          double d;
          std::memcpy(&d, Buffer, sizeof d);
          // The current value is passed only when the column is not NULL, so an unchanged double
          // keeps its stored integer.
          const Byte* current = Record[kNullFlagsOffset + column] == 0 ? data : nullptr;
          Int64 value;
          if (!DoubleToColumnScaled(d, c.Scale, current, value))
            throw EOverflow(Format(SFieldOutOfRange, {Field->DisplayName()}));
          std::memcpy(data, &value, sizeof value);
        } else if (Field->DataType() == ftBCD && sf == nullptr &&
                   !(facts != nullptr ? facts->BCD : dynamic_cast<TFIBBCDField*>(Field) != nullptr)) {
          TBcd bcd;
          std::memcpy(&bcd, Buffer, sizeof bcd);
          Int64 value;
          if (!BcdToScaled(bcd, -c.Scale, value)) throw EOverflow(Format(SFieldOutOfRange, {Field->DisplayName()}));
          std::memcpy(data, &value, sizeof value);
        } else {
          std::memcpy(data, Buffer, 8);
        }
        break;
      default: {
        const Integer size = Field->DataSize() > 0 ? std::min(Field->DataSize(), c.Width) : c.Width;
        std::memcpy(data, Buffer, static_cast<size_t>(size));
        break;
      }
    }
    Record[kNullFlagsOffset + column] = 0;
  }
  // Counted as a changed record when it is posted.
  if (CachedStatusOf(Record) == cusUnmodified) SetCachedStatus(Record, State() == dsInsert ? cusInserted : cusModified);
  // The status change above happens only once per record, because it applies only while the record
  // is unmodified.
  SetModified(true);
}

// ===========================================================================
// Conversions

void TFIBCustomDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  switch (Field->DataType()) {
    case ftWideString: {
      const auto size = static_cast<size_t>(std::max(Field->DataSize(), 1));
      if (ToNative) {
        // The record holds the text in UTF-8, cut to whole characters.
        fibdataset_internal::WriteUtf8Column(WideToUtf8(*static_cast<const WideString*>(Source)), Dest, size);
      } else {
        // Reading stops at the first NUL within DataSize.
        const auto* chars = static_cast<const char*>(Source);
        *static_cast<WideString*>(Dest) = Utf8ToWide(String(chars, strnlen(chars, size)));
      }
      return;
    }
    case ftDateTime:
      ConvertSlot<double>(Source, Dest, ToNative, DateTimeToSlot, SlotToDateTime);
      return;
    case ftTime:
      ConvertSlot<Integer>(Source, Dest, ToNative, TimeToSlot, SlotToTime);
      return;
    default:
      // Every other type, and every direction not handled above, goes to TWideDataSet.
      TWideDataSet::DataConvert(Field, Source, Dest, ToNative);
      return;
  }
}

// ===========================================================================
// Old and new values, calculated fields

Variant TFIBCustomDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
  // A record being inserted has no old value, so the result is an empty Variant.
  if (State == dsOldValue && this->State() == dsInsert) return Variant();
  if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
    if (State == dsOldValue) {
      // The temporary state makes GetFieldData take the old-record branch, and the previous state
      // is restored on success and on failure alike.
      const TDataSetState saved = SetTempState(dsOldValue);
      Variant value;
      try {
        value = Field->AsVariant();
      } catch (...) {
        RestoreState(saved);
        throw;
      }
      RestoreState(saved);
      return value;
    }
    // Any other state gives an empty Variant for a calculated or lookup field.
    if (State == dsNewValue || State == dsCurValue) return Field->AsVariant();
    return Variant();
  }
  return TWideDataSet::GetStateFieldValue(State, Field);
}

void TFIBCustomDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  // The state in force before the value is set is kept in state_before_value_.
  state_before_value_ = this->State();
  TWideDataSet::SetStateFieldValue(State, Field, Value);
}

void TFIBCustomDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (disable_calc_fields_count_ > 0) return;
  if (CalcFieldsSize() <= 0 && !InternalCalcFields()) return;
  if (!cache_calc_fields_) {
    TWideDataSet::GetCalcFields(Buffer);
    return;
  }
  // kCalcCachedBit in the status byte marks values already calculated. force_calc_ makes them be
  // calculated again.
  if ((Buffer[kCachedStatusOffset] & kCalcCachedBit) != 0 && !force_calc_) return;
  TWideDataSet::GetCalcFields(Buffer);
  Buffer[kCachedStatusOffset] |= kCalcCachedBit;
  // An edited record reaches the cache only when it is posted.
  if (!dsEditModes.Contains(State()) && cache_) {
    Integer number;
    std::memcpy(&number, Buffer + kRecNoOffset, sizeof number);
    // Writing back keeps the values and the bit for later reads of the same record.
    if (RecordHeld(number)) WriteRecordToCache(number, Buffer);
  }
}

void TFIBCustomDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  if (disable_calc_fields_count_ > 0) return;
  // Only an edited or inserted record has its calculated area cleared; a record being browsed
  // keeps its cached values.
  if (CalcFieldsSize() > 0 && (State() == dsEdit || State() == dsInsert))
    std::memset(Buffer + calc_offset_, 0, static_cast<size_t>(CalcFieldsSize()));
}
