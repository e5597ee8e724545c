// The field classes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/db/DB.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DB_Internal.h"
#include "platform/rtl/Streams.h"

namespace {

// Characters accepted while typing into integer fields: a sign or a decimal digit. FloatChars adds
// to this set.
const CharSet kIntegerChars = CharSet{'+', '-'} + CharSet::Range('0', '9');

// This is a function and not a constant, so each call reads the decimal separator that is current
// at that moment. A field picks up the separator in force when it is constructed.
CharSet FloatChars() {
  return kIntegerChars + CharSet{'E', 'e', '.', FormatSettings.DecimalSeparator};
}

// Rounds half to even into [Min, Max], or raises the field's range error.
template <class I>
bool RoundInto(double Value, I& Out) {
  // In the default rounding mode, ties go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4, and
  // -2.5 becomes -2.
  double r = std::nearbyint(Value);
  // The upper test is r < -min rather than r <= max. For Int64, -min is 2^63, which a double holds
  // exactly, while max is not representable as a double. Because r is already whole, r < 2^31 is
  // the same as r <= 2^31-1. Worked case: 2147483647.6 rounds to 2147483648 and fails. A NaN fails
  // both comparisons, so the negated test rejects it.
  if (!(r >= static_cast<double>(std::numeric_limits<I>::min()) &&
        r < -static_cast<double>(std::numeric_limits<I>::min())))
    return false;
  // The check above keeps r inside I's range before the conversion.
  Out = static_cast<I>(r);
  return true;
}

// Integer text: "" clears; a number goes to SetAsLargeInt (which checks the
// range).
void SetIntegerText(TField* Field, const String& Value) {
  // Empty text makes the field null instead of storing zero.
  if (Value.empty()) {
    Field->Clear();
    return;
  }
  Int64 v;
  // Text that does not parse, such as "12a" or a number beyond 64 bits, raises an error naming the
  // text and the field.
  if (!TryStrToInt64(Value, v)) DatabaseErrorFmt(SInvalidIntegerValue, {Value, Field->DisplayName()});
  // The range check is left to SetAsLargeInt. "3000000000" parses here but is then refused by a
  // 32-bit integer field.
  Field->SetAsLargeInt(v);
}

// Longest prefix of S of at most Max bytes that ends on a UTF-8 character
// boundary.
size_t Utf8Cut(const String& S, size_t Max) {
  // Byte S[Max] is the first byte left out. If it is a UTF-8 continuation byte (10xxxxxx), the cut
  // would split a character, so the loop steps back to that character's lead byte. Example: "abé"
  // is 61 62 C3 A9. With Max 3, S[3]=A9 is a continuation, so n becomes 2 and only "ab" is kept.
  // With Max 2, S[2]=C3 is a lead byte and 2 is returned.
  if (S.size() <= Max) return S.size();
  size_t n = Max;
  while (n > 0 && (static_cast<unsigned char>(S[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// TStringField

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  // New string fields default to 20 bytes.
  SetDataType(ftString);
  SetSize(20);
}

void TStringField::CheckTypeSize(int Value) {
  // A size of zero is accepted; only negative sizes are refused.
  if (Value < 0) DatabaseError(SInvalidFieldSize);
}

void TStringField::SetFixedChar(bool Value) {
  fixed_char_ = Value;
  // The flag and the field type change together, so FixedChar always matches ftFixedChar.
  SetFieldType(Value ? ftFixedChar : ftString);
}

bool TStringField::GetValue(String& Value) {
  // The extra zeroed byte guarantees a terminator even when the stored text fills all DataSize()
  // bytes. strnlen below then stops at the first zero.
  std::vector<char> buf(static_cast<size_t>(DataSize()) + 1, '\0');
  // False means the record holds no value (null), and Value is left untouched.
  if (!GetData(buf.data())) return false;
  Value.assign(buf.data(), strnlen(buf.data(), buf.size() - 1));
  if (transliterate_ && !Value.empty()) {
    // Translate rewrites the text in place, and its returned count is the new length. A negative
    // count is taken as zero.
    int n = DataSet()->Translate(Value.c_str(), Value.data(), false);
    Value.resize(static_cast<size_t>(std::max(n, 0)));
  }
  return true;
}

String TStringField::GetAsString() {
  String s;
  // A null field reads as empty text here and as Null in GetAsVariant.
  return GetValue(s) ? s : String();
}

Variant TStringField::GetAsVariant() {
  String s;
  return GetValue(s) ? Variant(s) : Null();
}

void TStringField::SetAsString(const String& Value) {
  // The buffer is zero-filled, so text shorter than Size() is padded with zeros and stays
  // terminated.
  std::vector<char> buf(static_cast<size_t>(Size()) + 1, '\0');
  // Building from c_str drops everything from the first embedded zero onward, because the record
  // could not return it anyway.
  String v(Value.c_str());  // text up to an embedded zero, as stored
  const auto size = static_cast<size_t>(Size());
  // Bytes of another character set are no UTF-8: they are cut where the
  // size ends.
  size_t n = TextKind() == TFieldTextKind::Utf8 ? Utf8Cut(v, size) : std::min(v.size(), size);
  std::memcpy(buf.data(), v.data(), n);
  // Translation runs only when the field is attached to a dataset. It works in the buffer, after
  // the cut.
  if (transliterate_ && DataSet() != nullptr) DataSet()->Translate(buf.data(), buf.data(), true);
  SetData(buf.data());
}

void TStringField::SetVarValue(const Variant& Value) { SetAsString(Value.AsString()); }

bool TStringField::GetAsBoolean() {
  String s = GetAsString();
  // Only a first letter of T, t, Y or y reads as true. Empty or null text reads as false.
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

// Stored as "T" or "F", which GetAsBoolean reads back as the same value.
void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "T" : "F"); }
// Each of the conversions below goes through the field's text, so the stored string must parse in
// the library's default format.
TDateTime TStringField::GetAsDateTime() { return StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTime(TDateTime Value) { SetAsString(DateTimeToStr(Value)); }
double TStringField::GetAsFloat() { return StrToFloat(GetAsString()); }
void TStringField::SetAsFloat(double Value) { SetAsString(FloatToStr(Value)); }
Integer TStringField::GetAsInteger() { return StrToInt(GetAsString()); }
void TStringField::SetAsInteger(Integer Value) { SetAsString(IntToStr(Value)); }
Int64 TStringField::GetAsLargeInt() { return StrToInt64(GetAsString()); }
void TStringField::SetAsLargeInt(Int64 Value) { SetAsString(IntToStr(Value)); }

// ---------------------------------------------------------------------------
// TWideStringField

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

WideString TWideStringField::GetAsWideString() {
  WideString w;
  // A null field gives an empty wide string.
  return GetData(&w, false) ? w : WideString();
}

bool TWideStringField::GetValue(String& Value) {
  WideString w;
  if (!GetData(&w, false)) return false;
  // Overriding GetValue makes the inherited string readers see UTF-8 text converted from the wide
  // storage.
  Value = WideToUtf8(w);
  return true;
}

String TWideStringField::GetAsString() { return WideToUtf8(GetAsWideString()); }

Variant TWideStringField::GetAsVariant() {
  WideString w;
  return GetData(&w, false) ? Variant(w) : Null();
}

void TWideStringField::SetAsWideString(const WideString& Value) { SetData(&Value, false); }
// Narrow text is taken as UTF-8 and stored as wide characters.
void TWideStringField::SetAsString(const String& Value) { SetAsWideString(Utf8ToWide(Value)); }
// The variant is read directly as a wide string, without a round trip through UTF-8.
void TWideStringField::SetVarValue(const Variant& Value) { SetAsWideString(Value.AsWideString()); }

// ---------------------------------------------------------------------------
// TGuidField

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
  SetDataType(ftGuid);
  // 38 is the length of the braced text form that SetAsGuid stores through GUIDToString.
  SetSize(38);
}

void TGuidField::CheckTypeSize(int Value) {
  // Any size other than 38 is refused, so a GUID field cannot be resized.
  if (Value != 38) DatabaseError(SInvalidFieldSize);
}

TGUID TGuidField::GetAsGuid() {
  String s = GetAsString();
  // An empty or null field gives the zero-initialised TGUID instead of a parse error.
  return s.empty() ? TGUID() : StringToGUID(s);
}

void TGuidField::SetAsGuid(const TGUID& Value) { SetAsString(GUIDToString(Value)); }

// ---------------------------------------------------------------------------
// TNumericField

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) { SetAlignment(taRightJustify); }

void TNumericField::SetDisplayFormat(const String& Value) {
  display_format_ = Value;
  // Display and edit formats only notify with PropertyChanged(false). Their values are read at
  // text time through FormatFor.
  PropertyChanged(false);
}

void TNumericField::SetEditFormat(const String& Value) {
  edit_format_ = Value;
  PropertyChanged(false);
}

const String& TNumericField::FormatFor(bool DisplayText) const {
  // Editing falls back to the display format when no edit format is set. Display text always uses
  // the display format, which may be empty.
  return DisplayText || edit_format_.empty() ? display_format_ : edit_format_;
}

// ---------------------------------------------------------------------------
// TIntegerField and its kinds

TIntegerField::TIntegerField(TComponent* AOwner) : TIntegerField(AOwner, ftInteger, INT32_MIN, INT32_MAX) {}

// MinRange and MaxRange are the limits of the storage type. MinValue and MaxValue are separate,
// optional user limits.
TIntegerField::TIntegerField(TComponent* AOwner, TFieldType Type, Integer MinRange, Integer MaxRange)
    : TNumericField(AOwner), min_range_(MinRange), max_range_(MaxRange) {
  SetDataType(Type);
  SetValidChars(kIntegerChars);
}

// Smallint and Word are stored in two bytes, signed and unsigned respectively. Their ranges match
// those widths.
TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner, ftSmallint, -32768, 32767) {}
TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner, ftWord, 0, 65535) {}
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner, ftAutoInc, INT32_MIN, INT32_MAX) {}

// Leaving both MinValue and MaxValue at 0 means no user limit (see SetAsInteger).
void TIntegerField::SetMinValue(Integer Value) { min_value_ = Value; }
void TIntegerField::SetMaxValue(Integer Value) { max_value_ = Value; }

bool TIntegerField::GetValue(Integer& Value) {
  // An 8-byte zeroed buffer covers every width read below.
  Byte buf[8] = {};
  if (!GetData(buf)) return false;
  // The width read depends on the type. The same bytes FF FF read as -1 for ftSmallint and as
  // 65535 for ftWord. Other types read 4 bytes.
  if (DataType() == ftSmallint) {
    int16_t v;
    std::memcpy(&v, buf, 2);
    Value = v;
  } else if (DataType() == ftWord) {
    uint16_t v;
    std::memcpy(&v, buf, 2);
    Value = v;
  } else {
    std::memcpy(&Value, buf, 4);
  }
  return true;
}

Integer TIntegerField::GetAsInteger() {
  Integer v;
  // Null reads as 0 through the numeric getters, but as empty text in GetAsString and Null in
  // GetAsVariant.
  return GetValue(v) ? v : 0;
}

double TIntegerField::GetAsFloat() { return GetAsInteger(); }
Int64 TIntegerField::GetAsLargeInt() { return GetAsInteger(); }

String TIntegerField::GetAsString() {
  Integer v;
  return GetValue(v) ? IntToStr(v) : String();
}

Variant TIntegerField::GetAsVariant() {
  Integer v;
  return GetValue(v) ? Variant(v) : Null();
}

void TIntegerField::GetText(String& Text, bool DisplayText) {
  Integer v;
  if (!GetValue(v)) {
    Text.clear();
    return;
  }
  const String& fmt = FormatFor(DisplayText);
  // With a format, the integer is passed through FormatFloat, which lets patterns such as "#,##0"
  // apply.
  Text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, v);
}

void TIntegerField::SetAsInteger(Integer Value) {
  // When either user limit is nonzero, the user limits replace the type range entirely. Example:
  // MinValue 1 and MaxValue 100 on a word field refuse 0, even though the type allows it.
  if (min_value_ != 0 || max_value_ != 0) {
    if (Value < min_value_ || Value > max_value_) RangeError(Value, min_value_, max_value_);
  } else if (Value < min_range_ || Value > max_range_) {
    RangeError(Value, min_range_, max_range_);
  }
  // The width written matches the width GetValue reads for each type.
  if (DataType() == ftSmallint) {
    auto v = static_cast<int16_t>(Value);
    SetData(&v);
  } else if (DataType() == ftWord) {
    auto v = static_cast<uint16_t>(Value);
    SetData(&v);
  } else {
    SetData(&Value);
  }
}

void TIntegerField::SetAsLargeInt(Int64 Value) {
  // Values beyond 32 bits are refused before narrowing, because narrowing would wrap them. The
  // narrower Smallint and Word ranges are checked afterwards in SetAsInteger.
  if (Value < INT32_MIN || Value > INT32_MAX)
    RangeError(static_cast<double>(Value), min_range_, max_range_);
  SetAsInteger(static_cast<Integer>(Value));
}

void TIntegerField::SetAsFloat(double Value) {
  Integer v;
  // Rounding is half to even, so 2.5 stores 2 and 3.5 stores 4. NaN and values past 32 bits are
  // refused.
  if (!RoundInto(Value, v)) RangeError(Value, min_range_, max_range_);
  SetAsInteger(v);
}

void TIntegerField::SetAsString(const String& Value) { SetIntegerText(this, Value); }

// The variant is taken as Int64, so it passes the 32-bit check in SetAsLargeInt before any
// narrowing.
void TIntegerField::SetVarValue(const Variant& Value) { SetAsLargeInt(Value.AsInt64()); }

// ---------------------------------------------------------------------------
// TLargeintField

TLargeintField::TLargeintField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftLargeint);
  SetValidChars(kIntegerChars);
}

void TLargeintField::SetMinValue(Int64 Value) { min_value_ = Value; }
void TLargeintField::SetMaxValue(Int64 Value) { max_value_ = Value; }

bool TLargeintField::GetValue(Int64& Value) {
  Int64 v = 0;
  // A null field leaves Value unchanged and returns false.
  if (!GetData(&v)) return false;
  Value = v;
  return true;
}

Int64 TLargeintField::GetAsLargeInt() {
  Int64 v;
  return GetValue(v) ? v : 0;
}

Integer TLargeintField::GetAsInteger() {
  Int64 v = GetAsLargeInt();
  // A value beyond 32 bits has no Integer form: wrapping it would give a
  // different number.
  if (v < INT32_MIN || v > INT32_MAX) RangeError(static_cast<double>(v), INT32_MIN, INT32_MAX);
  return static_cast<Integer>(v);
}

// Beyond 2^53 the double loses digits: 9007199254740993 becomes 9007199254740992.
double TLargeintField::GetAsFloat() { return static_cast<double>(GetAsLargeInt()); }

String TLargeintField::GetAsString() {
  Int64 v;
  return GetValue(v) ? IntToStr(v) : String();
}

Variant TLargeintField::GetAsVariant() {
  Int64 v;
  // Converted to long long to select the 64-bit Variant form.
  return GetValue(v) ? Variant(static_cast<long long>(v)) : Null();
}

void TLargeintField::GetText(String& Text, bool DisplayText) {
  Int64 v;
  if (!GetValue(v)) {
    Text.clear();
    return;
  }
  // Through a double, 9007199254740993 would format as ...992. Passing it as BCD keeps the last
  // digit.
  const String& fmt = FormatFor(DisplayText);
  // Every digit: a double holds 15 or so.
  Text = fmt.empty() ? IntToStr(v) : FormatBcd(fmt, Int64ToBcd(v));
}

void TLargeintField::SetAsLargeInt(Int64 Value) {
  // Only user limits are checked. An Int64 value cannot exceed the storage type.
  if ((min_value_ != 0 || max_value_ != 0) && (Value < min_value_ || Value > max_value_))
    RangeError(static_cast<double>(Value), static_cast<double>(min_value_), static_cast<double>(max_value_));
  SetData(&Value);
}

// Every 32-bit value fits, so this only widens before the common setter.
void TLargeintField::SetAsInteger(Integer Value) { SetAsLargeInt(Value); }

void TLargeintField::SetAsFloat(double Value) {
  Int64 v;
  // Values that round to 2^63 or more, values below -2^63, and NaN are refused.
  if (!RoundInto(Value, v))
    RangeError(Value, static_cast<double>(INT64_MIN), static_cast<double>(INT64_MAX));
  SetAsLargeInt(v);
}

void TLargeintField::SetAsString(const String& Value) { SetIntegerText(this, Value); }

void TLargeintField::SetVarValue(const Variant& Value) { SetAsLargeInt(Value.AsInt64()); }

// ---------------------------------------------------------------------------
// TFloatField

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftFloat);
  // Float fields also accept the exponent letters, a dot and the locale's decimal separator.
  SetValidChars(FloatChars());
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  // A currency field is a float field with the currency flag set. The flag changes only how
  // GetText formats the value.
  SetCurrency(true);
}

void TFloatField::SetCurrency(bool Value) {
  currency_ = Value;
  PropertyChanged(false);
}

void TFloatField::SetMinValue(double Value) { min_value_ = Value; }
void TFloatField::SetMaxValue(double Value) { max_value_ = Value; }

void TFloatField::SetPrecision(int Value) {
  // Out-of-range precision is clamped, not refused: 1 becomes 2 and 20 becomes 15.
  precision_ = std::clamp(Value, 2, 15);
  PropertyChanged(false);
}

double TFloatField::GetAsFloat() {
  double v = 0;
  // A null field reads as 0.
  return GetData(&v) ? v : 0;
}

Integer TFloatField::GetAsInteger() {
  Integer v;
  double f = GetAsFloat();
  // Rounding is half to even. Values outside 32 bits, such as 1e10, raise a range error instead of
  // wrapping.
  if (!RoundInto(f, v)) RangeError(f, INT32_MIN, INT32_MAX);
  return v;
}

Int64 TFloatField::GetAsLargeInt() {
  Int64 v;
  double f = GetAsFloat();
  if (!RoundInto(f, v)) RangeError(f, static_cast<double>(INT64_MIN), static_cast<double>(INT64_MAX));
  return v;
}

String TFloatField::GetAsString() {
  double v;
  return GetData(&v) ? FloatToStr(v) : String();
}

Variant TFloatField::GetAsVariant() {
  double v;
  return GetData(&v) ? Variant(v) : Null();
}

void TFloatField::GetText(String& Text, bool DisplayText) {
  double v;
  if (!GetData(&v)) {
    Text.clear();
    return;
  }
  const String& fmt = FormatFor(DisplayText);
  // A format string wins. Otherwise currency fields show the currency form when displaying and
  // plain fixed digits when editing, both with the locale's currency decimals. Other fields use
  // general form with precision_ significant digits.
  if (!fmt.empty()) {
    Text = FormatFloat(fmt, v);
  } else if (currency_) {
    Text = FloatToStrF(v, DisplayText ? ffCurrency : ffFixed, precision_, FormatSettings.CurrencyDecimals);
  } else {
    Text = FloatToStrF(v, ffGeneral, precision_, 0);
  }
}

void TFloatField::SetAsFloat(double Value) {
  // The limits apply only when one of them is nonzero, as in the integer fields.
  if ((min_value_ != 0 || max_value_ != 0) && (Value < min_value_ || Value > max_value_))
    RangeError(Value, min_value_, max_value_);
  SetData(&Value);
}

void TFloatField::SetAsInteger(Integer Value) { SetAsFloat(Value); }
// Above 2^53 the value is rounded when widened to a double.
void TFloatField::SetAsLargeInt(Int64 Value) { SetAsFloat(static_cast<double>(Value)); }

void TFloatField::SetAsString(const String& Value) {
  // Empty text clears the field. Text that does not parse raises an error naming it and the field.
  if (Value.empty()) {
    Clear();
    return;
  }
  double v;
  if (!TryStrToFloat(Value, v)) DatabaseErrorFmt(SInvalidFloatValue, {Value, DisplayName()});
  SetAsFloat(v);
}

void TFloatField::SetVarValue(const Variant& Value) { SetAsFloat(Value.AsDouble()); }

// ---------------------------------------------------------------------------
// TBCDField

namespace {
// The largest Currency magnitude. Currency stores Value/10000 units, and this is INT64_MAX written
// with four decimals.
constexpr double kCurrencyLimit = 922337203685477.5807;
}

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftBCD);
  // The default size is 4, and CheckTypeSize allows sizes from 0 to 32.
  SetSize(4);
  SetValidChars(FloatChars());
}

void TBCDField::CheckTypeSize(int Value) {
  if (Value < 0 || Value > 32) DatabaseError(SInvalidFieldSize);
}

void TBCDField::SetCurrency(bool Value) {
  currency_ = Value;
  PropertyChanged(false);
}

void TBCDField::SetMinValue(::Currency Value) { min_value_ = Value; }
void TBCDField::SetMaxValue(::Currency Value) { max_value_ = Value; }

void TBCDField::SetPrecision(int Value) {
  // A precision outside 0..32 is ignored silently. An unchanged value sends no PropertyChanged.
  if (Value < 0 || Value > 32 || precision_ == Value) return;
  precision_ = Value;
  PropertyChanged(false);
}

// Precision 8 gives a width of 9. Precision 0 falls back to 10.
int TBCDField::GetDefaultWidth() const { return precision_ > 0 ? precision_ + 1 : 10; }

bool TBCDField::GetValue(::Currency& Value) { return GetData(&Value, false); }

TBcd TBCDField::GetAsBCD() {
  TBcd b;
  // A null field gives NullBcd.
  return GetData(&b) ? b : NullBcd;
}

::Currency TBCDField::GetAsCurrency() {
  ::Currency c;
  // A null field gives a zero Currency.
  return GetValue(c) ? c : ::Currency();
}

// The value passes through a double, so GetAsInteger below rounds that double half to even.
double TBCDField::GetAsFloat() { return GetAsCurrency().ToDouble(); }

Integer TBCDField::GetAsInteger() {
  Integer v;
  double f = GetAsFloat();
  if (!RoundInto(f, v)) RangeError(f, INT32_MIN, INT32_MAX);
  return v;
}

// Currency is an Int64 count of 1/10000 units.
Int64 TBCDField::GetAsLargeInt() {
  ::Currency c = GetAsCurrency();
  // Round half to even to whole units.
  Int64 q = c.Value / 10000, r = c.Value % 10000;
  // Ties round to the even neighbour. 2.5 (q=2, r=5000) stays 2, and 3.5 (q=3) becomes 4. A
  // remainder of 7500 always rounds up: 2.75 becomes 3.
  if (r > 5000 || (r == 5000 && (q & 1))) ++q;
  else if (r < -5000 || (r == -5000 && (q & 1))) --q;
  return q;
}

String TBCDField::GetAsString() {
  ::Currency c;
  return GetValue(c) ? CurrToStr(c) : String();
}

Variant TBCDField::GetAsVariant() {
  ::Currency c;
  return GetValue(c) ? Variant(c) : Null();
}

void TBCDField::GetText(String& Text, bool DisplayText) {
  // Any Exception raised while reading or formatting shows as the overflow text instead of
  // propagating to the caller.
  try {
    ::Currency c;
    if (!GetData(&c, false)) {
      Text.clear();
      return;
    }
    const String& fmt = FormatFor(DisplayText);
    if (!fmt.empty()) Text = FormatCurr(fmt, c);
    else if (currency_) Text = CurrToStrF(c, DisplayText ? ffCurrency : ffFixed, FormatSettings.CurrencyDecimals);
    else Text = CurrToStrF(c, ffGeneral, 0);
  } catch (Exception&) {
    Text = SBCDOverflow;
  }
}

void TBCDField::SetAsCurrency(::Currency Value) {
  // The limits are checked only when one of them is nonzero.
  if ((min_value_.Value != 0 || max_value_.Value != 0) && (Value < min_value_ || Value > max_value_))
    RangeError(Value.ToDouble(), min_value_.ToDouble(), max_value_.ToDouble());
  SetData(&Value, false);
}

void TBCDField::SetAsBCD(const TBcd& Value) {
  ::Currency c;
  // A BCD that Currency cannot hold raises EOverflow naming the field.
  if (!BCDToCurr(Value, c)) throw EOverflow(Format(SFieldOutOfRange, {DisplayName()}));
  SetAsCurrency(c);
}

void TBCDField::SetAsFloat(double Value) {
  // The negated test also refuses NaN, because every comparison with NaN is false.
  if (!(std::fabs(Value) <= kCurrencyLimit)) RangeError(Value, -kCurrencyLimit, kCurrencyLimit);
  SetAsCurrency(::Currency::FromDouble(Value));
}

// Every 32-bit integer times 10000 fits in Int64, so no check is needed.
void TBCDField::SetAsInteger(Integer Value) { SetAsCurrency(::Currency::FromInt(Value)); }

void TBCDField::SetAsLargeInt(Int64 Value) {
  // Value times 10000 must fit in Int64. 922337203685477 passes and 922337203685478 is refused.
  if (Value > INT64_MAX / 10000 || Value < INT64_MIN / 10000)
    RangeError(static_cast<double>(Value), -kCurrencyLimit, kCurrencyLimit);
  SetAsCurrency(::Currency::FromInt(Value));
}

void TBCDField::SetAsString(const String& Value) {
  // Empty text clears the field. Text that does not parse as Currency raises the float-value
  // error.
  if (Value.empty()) {
    Clear();
    return;
  }
  ::Currency c;
  if (!TryStrToCurr(Value, c)) DatabaseErrorFmt(SInvalidFloatValue, {Value, DisplayName()});
  SetAsCurrency(c);
}

void TBCDField::SetVarValue(const Variant& Value) { SetAsCurrency(Value.AsCurrency()); }

// ---------------------------------------------------------------------------
// TBooleanField

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBoolean);
  // The true and false texts start from the library defaults until DisplayValues is set.
  LoadTextValues();
}

// The texts are rebuilt from scratch on each call, so clearing DisplayValues restores the
// defaults.
void TBooleanField::LoadTextValues() {
  text_true_ = STextTrue;
  text_false_ = STextFalse;
  if (display_values_.empty()) return;
  // Only the first ';' splits. "Yes;No" gives "Yes" and "No". "On" gives "On" and empty. "A;B;C"
  // gives "A" and "B;C".
  size_t p = display_values_.find(';');
  if (p == String::npos) {
    text_true_ = display_values_;
    text_false_.clear();
  } else {
    text_true_ = display_values_.substr(0, p);
    text_false_ = display_values_.substr(p + 1);
  }
}

void TBooleanField::SetDisplayValues(const String& Value) {
  // An unchanged value causes no reload and no notification.
  if (display_values_ == Value) return;
  display_values_ = Value;
  LoadTextValues();
  PropertyChanged(true);
}

int TBooleanField::GetDefaultWidth() const {
  // The width is the byte length of the longer text.
  return static_cast<int>(std::max(text_true_.size(), text_false_.size()));
}

bool TBooleanField::GetAsBoolean() {
  int16_t b = 0;
  // Any nonzero stored word reads as true. Null reads as false.
  return GetData(&b) && b != 0;
}

String TBooleanField::GetAsString() {
  int16_t b = 0;
  return GetData(&b) ? TextValue(b != 0) : String();
}

Variant TBooleanField::GetAsVariant() {
  int16_t b = 0;
  return GetData(&b) ? Variant(b != 0) : Null();
}

void TBooleanField::SetAsBoolean(bool Value) {
  // True is stored as -1, with all bits set.
  int16_t b = Value ? -1 : 0;
  SetData(&b);
}

void TBooleanField::SetAsString(const String& Value) {
  if (Value.empty()) {
    // Empty text stands for whichever value has an empty text, if any. Otherwise the field is
    // cleared to null.
    if (text_false_.empty()) SetAsBoolean(false);
    else if (text_true_.empty()) SetAsBoolean(true);
    else Clear();
    return;
  }
  // Value matches the beginning of a text value.
  auto prefix_of = [&](const String& text) {
    // Both texts are compared as wide strings and case-insensitively. Value must not be longer
    // than the text: with "Yes;No", "y" and "Ye" give true, "n" gives false, and "Yess" is an
    // error.
    WideString v = Utf8ToWide(Value), t = Utf8ToWide(text);
    if (t.size() < v.size()) return false;
    t.resize(v.size());
    return WideCompareText(v, t) == 0;
  };
  // The false text is tried first, so a Value that is a prefix of both texts stores false.
  if (prefix_of(text_false_)) SetAsBoolean(false);
  else if (prefix_of(text_true_)) SetAsBoolean(true);
  else DatabaseErrorFmt(SInvalidBoolValue, {Value, DisplayName()});
}

void TBooleanField::SetVarValue(const Variant& Value) {
  // Strings go through the same prefix matching as typed text. Other variants are converted
  // directly.
  if (VarIsStr(Value)) SetAsString(Value.AsString());
  else SetAsBoolean(Value.AsBoolean());
}

// ---------------------------------------------------------------------------
// TDateTimeField and its kinds

TDateTimeField::TDateTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftDateTime) {}
// Date and time fields differ from date-time fields only by DataType, which drives the formats and
// parsing below.
TDateTimeField::TDateTimeField(TComponent* AOwner, TFieldType Type) : TField(AOwner) { SetDataType(Type); }
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner, ftDate) {}
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftTime) {}

void TDateTimeField::SetDisplayFormat(const String& Value) {
  display_format_ = Value;
  PropertyChanged(false);
}

// A null field returns false and leaves Value unchanged.
bool TDateTimeField::GetValue(TDateTime& Value) { return GetData(&Value, false); }

TDateTime TDateTimeField::GetAsDateTime() {
  TDateTime v;
  // A null field reads as 0.
  return GetValue(v) ? v : 0;
}

double TDateTimeField::GetAsFloat() { return GetAsDateTime(); }

// Date fields default to the short date format and time fields to the long time format.
String TDateTimeField::DefaultFormat() const {
  switch (DataType()) {
    case ftDate: return FormatSettings.ShortDateFormat;
    case ftTime: return FormatSettings.LongTimeFormat;
    default: return String();  // "c"
  }
}

String TDateTimeField::FormatValue(TDateTime Value, const String& Format) { return FormatDateTime(Format, Value); }

String TDateTimeField::GetAsString() {
  TDateTime v;
  return GetValue(v) ? FormatValue(v, DefaultFormat()) : String();
}

Variant TDateTimeField::GetAsVariant() {
  TDateTime v;
  return GetValue(v) ? VarFromDateTime(v) : Null();
}

void TDateTimeField::GetText(String& Text, bool DisplayText) {
  TDateTime v;
  if (!GetValue(v)) {
    Text.clear();
    return;
  }
  // The editor opens with the text the field shows, when that reads back.
  const bool shown = DisplayText ? !display_format_.empty() : ReadsBack(display_format_);
  Text = FormatValue(v, shown ? display_format_ : DefaultFormat());
}

// The float is stored as the TDateTime value as is, and SetAsDateTime writes it without a range
// check.
void TDateTimeField::SetAsDateTime(TDateTime Value) { SetData(&Value, false); }
void TDateTimeField::SetAsFloat(double Value) { SetAsDateTime(Value); }

bool TDateTimeField::ReadsBack(const String& Format) const {
  // A format reads back only if it shows the date part, or the time part for time fields. "hh:nn"
  // on a date-time field does not read back, so editing uses the default format.
  if (Format.empty()) return false;
  const TDateTimeFormatParts parts = DateTimeFormatParts(Format);
  return parts.Contains(DataType() == ftTime ? dfpTime : dfpDate);
}

bool TDateTimeField::TryTextToDateTime(const String& Text, TDateTime& Value, const String& ShownFormat) {
  TDateTime v;
  bool read = false;
  // The shown format is tried first, then the display format, each only if it reads back. The
  // first successful parse stops the loop.
  for (const String* format : {&ShownFormat, static_cast<const String*>(&display_format_)})
    if (!read && ReadsBack(*format)) read = TryStrToDateTimeFormat(Text, *format, v);
  if (!read) {
    switch (DataType()) {
      case ftDate: read = TryStrToDate(Text, v); break;
      case ftTime: read = TryStrToTime(Text, v); break;
      default: read = TryStrToDateTime(Text, v); break;
    }
  }
  if (!read) return false;
  // Date fields drop the time: 2.75 becomes 2. Time fields keep only the fraction, made positive:
  // -1.25 becomes 0.25.
  if (DataType() == ftDate) v = std::trunc(v);
  else if (DataType() == ftTime) v = std::fabs(v - std::trunc(v));
  Value = v;
  return true;
}

TDateTime TDateTimeField::TextToDateTime(const String& Text, const String& ShownFormat) {
  TDateTime v;
  if (TryTextToDateTime(Text, v, ShownFormat)) return v;
  // The message names the kind of value that failed to parse.
  switch (DataType()) {
    case ftDate: throw EConvertError("'%s' is not a valid date", {Text});
    case ftTime: throw EConvertError("'%s' is not a valid time", {Text});
    default: throw EConvertError("'%s' is not a valid date and time", {Text});
  }
}

void TDateTimeField::SetAsString(const String& Value) {
  // Empty text clears the field. Other text is parsed with no shown format, so only the display
  // format and the defaults apply.
  if (Value.empty()) {
    Clear();
    return;
  }
  SetAsDateTime(TextToDateTime(Value));
}

void TDateTimeField::SetTextValue(const String& Value) {
  String shown;
  // This is the text the editor started with, produced by GetText(false).
  GetText(shown, false);
  // Unchanged text is not parsed again. A format that drops parts, such as seconds, would
  // otherwise alter the stored value.
  if (!IsNull() && Value == shown) return;
  SetAsString(Value);
}

// A text is read as a typed one.
void TDateTimeField::SetVarValue(const Variant& Value) {
  if (VarIsStr(Value)) SetAsString(Value.AsString());
  else SetAsDateTime(VarToDateTime(Value));
}

// ---------------------------------------------------------------------------
// Binary fields

TBinaryField::TBinaryField(TComponent* AOwner, TFieldType Type) : TField(AOwner) {
  SetDataType(Type);
  // Binary fields default to 16 bytes.
  SetSize(16);
}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner, ftBytes) {}
TVarBytesField::TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner, ftVarBytes) {}

void TBinaryField::CheckTypeSize(int Value) {
  // VarBytes stores its length in a 2-byte prefix, so sizes above 65535 are refused.
  if (Value <= 0 || (DataType() == ftVarBytes && Value > 65535)) DatabaseError(SInvalidFieldSize);
}

namespace {

bool ReadBytes(TField* Field, String& Out) {
  std::vector<char> buf(static_cast<size_t>(Field->DataSize()), '\0');
  if (!Field->GetData(buf.data())) return false;
  // VarBytes data starts with a 2-byte length. The length is capped at Size(), so a stored length
  // of 20 in a 16-byte field reads 16 bytes.
  if (Field->DataType() == ftVarBytes) {
    uint16_t len;
    std::memcpy(&len, buf.data(), 2);
    len = static_cast<uint16_t>(std::min<int>(len, Field->Size()));
    Out.assign(buf.data() + 2, len);
  } else {
    // Fixed Bytes fields return the whole buffer, including any zero padding.
    Out.assign(buf.data(), buf.size());
  }
  return true;
}

void WriteBytes(TField* Field, const String& Bytes) {
  std::vector<char> buf(static_cast<size_t>(Field->DataSize()), '\0');
  // Longer input is cut at Size() bytes, and the rest of the buffer stays zero.
  size_t n = std::min(Bytes.size(), static_cast<size_t>(Field->Size()));
  if (Field->DataType() == ftVarBytes) {
    auto len = static_cast<uint16_t>(n);
    std::memcpy(buf.data(), &len, 2);
    std::memcpy(buf.data() + 2, Bytes.data(), n);
  } else {
    std::memcpy(buf.data(), Bytes.data(), n);
  }
  Field->SetData(buf.data());
}

Variant BytesToVariant(const String& Bytes) {
  // Bounds are 0..size-1, so empty input gives an array with high bound -1, and the copy is
  // skipped.
  Variant v = VarArrayCreate({0, static_cast<Integer>(Bytes.size()) - 1}, varByte);
  if (!Bytes.empty()) std::memcpy(VarArrayLock(v), Bytes.data(), Bytes.size());
  return v;
}

// A byte array's or a text's bytes.
String VariantToBytes(const Variant& Value) {
  if (!VarIsArray(Value)) return Value.AsString();
  String bytes;
  Integer lo = VarArrayLowBound(Value, 1), hi = VarArrayHighBound(Value, 1);
  // Each element becomes one byte of its integer value.
  for (Integer i = lo; i <= hi; ++i) bytes.push_back(static_cast<char>(VarArrayGet(Value, i).AsInteger()));
  return bytes;
}

}  // namespace

String TBinaryField::GetAsString() {
  String s;
  return ReadBytes(this, s) ? s : String();
}

Variant TBinaryField::GetAsVariant() {
  String s;
  return ReadBytes(this, s) ? BytesToVariant(s) : Null();
}

// Binary content is never shown as text; the class description is shown instead.
void TBinaryField::GetText(String& Text, bool /*DisplayText*/) { Text = GetClassDesc(); }

// Setting the text always raises an access error.
void TBinaryField::SetTextValue(const String& /*Value*/) { throw AccessError("Text"); }

void TBinaryField::SetAsString(const String& Value) {
  // Empty text clears the field. Other text is stored as raw bytes, cut to Size().
  if (Value.empty()) Clear();
  else WriteBytes(this, Value);
}

// There is no empty check here: an empty array is written as zero bytes (length 0 for VarBytes)
// rather than cleared.
void TBinaryField::SetVarValue(const Variant& Value) { WriteBytes(this, VariantToBytes(Value)); }

// ---------------------------------------------------------------------------
// BLOB fields

TBlobField::TBlobField(TComponent* AOwner) : TBlobField(AOwner, ftBlob) {}
TBlobField::TBlobField(TComponent* AOwner, TFieldType Type) : TField(AOwner) { SetDataType(Type); }

// Memo fields translate their text on read. Plain BLOB and graphic fields do not.
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner, ftMemo) { SetTransliterate(true); }
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner, ftGraphic) {}

void TBlobField::CheckTypeSize(int Value) {
  // A size of zero is accepted for BLOB fields.
  if (Value < 0) DatabaseError(SInvalidFieldSize);
}

namespace {

std::unique_ptr<TStream> OpenBlob(TBlobField* Field, TBlobStreamMode Mode) {
  // A field without a dataset cannot reach its data, so this raises an error.
  if (Field->DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, {Field->DisplayName()});
  std::unique_ptr<TStream> s(Field->DataSet()->CreateBlobStream(Field, Mode));
  // A dataset without BLOB streams reads nothing and takes no value.
  if (!s && Mode != bmRead) DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()});
  return s;
}

}  // namespace

int TBlobField::BlobSize() {
  auto s = OpenBlob(this, bmRead);
  // A dataset without a BLOB stream reports size 0.
  return s ? static_cast<int>(s->Size()) : 0;
}

String TBlobField::GetAsString() {
  auto s = OpenBlob(this, bmRead);
  if (!s) return String();
  // The whole BLOB is read at once into a string of the stream's size.
  String value(static_cast<size_t>(s->Size()), '\0');
  if (!value.empty()) s->ReadBuffer(value.data(), static_cast<Int64>(value.size()));
  if (transliterate_ && !value.empty()) DataSet()->Translate(value.c_str(), value.data(), false);
  return value;
}

void TBlobField::SetAsString(const String& Value) {
  auto s = OpenBlob(this, bmWrite);
  // Empty text writes nothing into the freshly opened write stream.
  if (!Value.empty()) s->WriteBuffer(Value.data(), static_cast<Int64>(Value.size()));
}

bool TBlobField::GetIsNull() {
  // Unmodified fields use the record's null flag. Modified ones count as null when there is no
  // stream or its size is 0.
  if (!modified_) return TField::GetIsNull();
  auto s = OpenBlob(this, bmRead);
  return !s || s->Size() == 0;
}

Variant TBlobField::GetAsVariant() { return IsNull() ? Null() : Variant(GetAsString()); }

void TBlobField::SetVarValue(const Variant& Value) { SetAsString(VariantToBytes(Value)); }

void TBlobField::GetText(String& Text, bool /*DisplayText*/) { Text = GetClassDesc(); }

// The write stream is opened and released without writing anything. It raises the same errors as a
// write when there is no dataset.
void TBlobField::Clear() { OpenBlob(this, bmWrite); }

void TBlobField::LoadFromStream(TStream* Stream) {
  auto s = OpenBlob(this, bmWrite);
  // A count of 0 follows the TStream convention of copying the whole source from its start.
  s->CopyFrom(Stream, 0);
}

void TBlobField::SaveToStream(TStream* Stream) {
  auto s = OpenBlob(this, bmRead);
  if (s) Stream->CopyFrom(s.get(), 0);
}

void TBlobField::LoadFromFile(const String& FileName) {
  // The file is opened for reading and closed when f leaves scope.
  TFileStream f(FileName, fmOpenRead);
  LoadFromStream(&f);
}

void TBlobField::SaveToFile(const String& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(&f);
}

void TBlobField::Assign(TPersistent* Source) {
  // Another BLOB is copied through its text. A TStrings is copied as its joined Text. Anything
  // else goes to TField::Assign.
  if (auto* blob = dynamic_cast<TBlobField*>(Source)) {
    SetAsString(blob->AsString());
  } else if (auto* strings = dynamic_cast<TStrings*>(Source)) {
    SetAsString(strings->Text());
  } else {
    TField::Assign(Source);
  }
}
