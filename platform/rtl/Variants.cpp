/*
 * Implements Variant, a tagged value whose vt_ tag selects the live union member (integer bits,
 * float, bool, String, WideString or a shared array), together with its conversions, comparisons
 * and arithmetic. The special members build and end that member by hand: Destroy ends it, and
 * CopyFrom and MoveFrom construct a new one. The As* conversions funnel through DoubleOf, Int64Of
 * and VarTextOf. Comparison and arithmetic sort their operands into kinds and reuse those
 * conversions. Integers, currencies and scaled decimals stay exact in 128-bit arithmetic before
 * the code falls back to double. Arrays hold shared TArrayData, which is copied only when a caller
 * is about to change it.
 */
#include "platform/rtl/Variants.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

// Storage behind an array Variant. Elements whose type has a packed size live as raw bytes in
// Packed. Variant, String and OleStr elements live as Variant objects in Items. Only one of the
// two vectors is ever filled.
struct Variant::TArrayData {
  struct TBound {
    Integer Low;
    // Number of indices in this dimension. It may be 0, in which case the whole array holds no
    // elements.
    Integer Count;
  };
  TVarType ElementType = varVariant;
  std::vector<TBound> Bounds;     // first dimension first
  size_t ElementSize = 0;         // packed element size; 0 for Variant elements
  std::vector<unsigned char> Packed;
  std::vector<Variant> Items;

  // Total element count, the product of every dimension's Count. An array built with a dimension
  // of Count 0 gives 0.
  size_t Count() const {
    size_t n = 1;
    for (const TBound& b : Bounds) n *= static_cast<size_t>(b.Count);
    return n;
  }
};

// Access to Variant's representation for the routines of this file.
struct TVariantAccess {
  using TArray = Variant::TArrayData;
  // Each accessor reads one union member without checking vt_, so a caller must first establish
  // from the type which member is live.
  static TVarType& Type(Variant& v) { return v.vt_; }
  static int64_t Int(const Variant& v) { return v.i64_; }
  static float Single(const Variant& v) { return v.f32_; }
  static double Dbl(const Variant& v) { return v.f64_; }
  static bool Bool(const Variant& v) { return v.b_; }
  static const String& Str(const Variant& v) { return v.str_; }
  static const WideString& Wide(const Variant& v) { return v.wstr_; }
  static const Variant::TArrayData& Array(const Variant& v) { return *v.arr_; }
  static int Scale(const Variant& v) { return v.scale_; }

  // The array data of v, unshared so that it can be changed.
  static Variant::TArrayData& MutableArray(Variant& v) {
    // Copy on write. While another Variant still shares the data, this Variant gets its own copy,
    // so the caller's change stays invisible to the other copies.
    if (v.arr_.use_count() > 1) v.arr_ = std::make_shared<Variant::TArrayData>(*v.arr_);
    return *v.arr_;
  }

  // Stores raw as the 64-bit payload under the given tag. Null, Error and the decimals are built
  // this way.
  static Variant Make(TVarType type, int64_t raw) {
    Variant v;
    v.vt_ = type;
    v.i64_ = raw;
    return v;
  }
  // A varFMTBcd value keeps its unscaled digits in i64_ and its count of places after the point in
  // scale_. For example, 12.5 is digits 125 with scale 1.
  static Variant MakeDecimal(int64_t digits, int scale) {
    Variant v = Make(varFMTBcd, digits);
    v.scale_ = static_cast<Byte>(scale);
    return v;
  }
  // Builds a Double first and then retags it, because a date shares the f64_ member with
  // varDouble.
  static Variant MakeDate(double d) {
    Variant v(d);
    v.vt_ = varDate;
    return v;
  }
  static Variant MakeArray(std::shared_ptr<Variant::TArrayData> data) {
    Variant v;
    v.vt_ = static_cast<TVarType>(varArray | data->ElementType);
    // A default Variant has no live shared_ptr in its union, so the pointer is
    // placement-constructed rather than assigned.
    new (&v.arr_) std::shared_ptr<Variant::TArrayData>(std::move(data));
    return v;
  }
};

using VA = TVariantAccess;

// ===========================================================================
// Special members

void Variant::Destroy() noexcept {
  // Only String, WideString and array members own resources, so only those are destroyed
  // explicitly. Scalar members just need the reset that follows.
  if (vt_ == varString) str_.~String();
  else if (vt_ == varOleStr) wstr_.~WideString();
  else if (vt_ & varArray) arr_.~shared_ptr();
  ClearScalar();
}

void Variant::CopyFrom(const Variant& other) {
  // Precondition: this holds no live String, WideString or array member, since the member is
  // constructed in place rather than assigned.
  if (other.vt_ == varString) new (&str_) String(other.str_);
  else if (other.vt_ == varOleStr) new (&wstr_) WideString(other.wstr_);
  else if (other.vt_ & varArray) new (&arr_) std::shared_ptr<TArrayData>(other.arr_);
  else i64_ = other.i64_;
  vt_ = other.vt_;
  scale_ = other.scale_;
}

// Same precondition as CopyFrom. Afterwards the source is cleared too, so its destructor has
// nothing left to release.
void Variant::MoveFrom(Variant&& other) noexcept {
  if (other.vt_ == varString) new (&str_) String(std::move(other.str_));
  else if (other.vt_ == varOleStr) new (&wstr_) WideString(std::move(other.wstr_));
  else if (other.vt_ & varArray) new (&arr_) std::shared_ptr<TArrayData>(std::move(other.arr_));
  else i64_ = other.i64_;
  vt_ = other.vt_;
  scale_ = other.scale_;
  // Ends whatever the move left in the source's member, so the source no longer holds a live
  // string or array.
  other.Destroy();
}

// Starting from varEmpty gives CopyFrom the empty member that its placement construction requires.
Variant::Variant(const Variant& other) : vt_(varEmpty), i64_(0) { CopyFrom(other); }

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // The copy is taken before Destroy, so a throwing copy leaves *this unchanged. It also keeps
    // other intact when other is reachable only through this Variant, for example as one of its
    // own array items.
    Variant copy(other);
    Destroy();
    MoveFrom(std::move(copy));
  }
  return *this;
}

Variant& Variant::MoveAssign(Variant&& other) noexcept {
  if (this != &other) {
    // Ends this Variant's member, then steals other's member. The source is left cleared by
    // MoveFrom.
    Destroy();
    MoveFrom(std::move(other));
  }
  return *this;
}

// Address of the live payload. It is null for Empty, Null and arrays. Integer types, currency,
// decimals and errors all point at the 64-bit member.
const void* Variant::DataPtr() const noexcept {
  switch (vt_) {
    case varEmpty: case varNull: return nullptr;
    case varString: return &str_;
    case varOleStr: return &wstr_;
    case varSingle: return &f32_;
    case varDouble: case varDate: return &f64_;
    case varBoolean: return &b_;
    default: return (vt_ & varArray) ? nullptr : static_cast<const void*>(&i64_);
  }
}

// ===========================================================================
// Types

Variant Null() { return VA::Make(varNull, 0); }
Variant Unassigned() { return Variant(); }
// The error code is kept in the 64-bit payload, where the two-argument VarIsError reads it back.
Variant VarAsError(Integer Code) { return VA::Make(varError, Code); }
bool VarIsError(const Variant& V) { return V.VarType() == varError; }
bool VarIsError(const Variant& V, Integer& Code) {
  if (!VarIsError(V)) return false;
  Code = static_cast<Integer>(VA::Int(V));
  return true;
}
Variant VarFromDateTime(TDateTime DateTime) { return VA::MakeDate(DateTime); }

namespace {

// The seven integer tags. Their values all live in i64_.
bool IsIntegerType(TVarType t) {
  switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

// Types allowed as array elements. Null, Error, FMTBcd and arrays of arrays are rejected by
// VarArrayCreate.
bool IsElementType(TVarType t) {
  return IsIntegerType(t) || t == varSingle || t == varDouble || t == varCurrency || t == varDate ||
         t == varOleStr || t == varBoolean || t == varVariant || t == varString;
}

// Bytes per packed array element. A Boolean takes 2 bytes because it is stored as a 16-bit -1 or
// 0. A result of 0 means the element is stored as a whole Variant.
size_t PackedSize(TVarType t) {
  switch (t) {
    case varShortInt: case varByte: return 1;
    case varSmallint: case varWord: case varBoolean: return 2;
    case varInteger: case varLongWord: case varSingle: return 4;
    case varDouble: case varCurrency: case varDate: case varInt64: return 8;
    default: return 0;
  }
}

}  // namespace

bool VarIsNull(const Variant& V) { return V.VarType() == varNull; }
bool VarIsEmpty(const Variant& V) { return V.VarType() == varEmpty; }
// Same test as VarIsEmpty: only varEmpty counts as clear.
bool VarIsClear(const Variant& V) { return V.VarType() == varEmpty; }
bool VarIsArray(const Variant& V) { return (V.VarType() & varArray) != 0; }
// Boolean counts as ordinal alongside the integer types.
bool VarIsOrdinal(const Variant& V) { return IsIntegerType(V.VarType()) || V.VarType() == varBoolean; }
bool VarIsFloat(const Variant& V) {
  TVarType t = V.VarType();
  // The decimal type varFMTBcd counts as a float here, even though it is held as exact scaled
  // digits.
  return t == varSingle || t == varDouble || t == varCurrency || t == varFMTBcd;
}
bool VarIsNumeric(const Variant& V) { return VarIsOrdinal(V) || VarIsFloat(V); }
bool VarIsStr(const Variant& V) { return V.VarType() == varString || V.VarType() == varOleStr; }

// Prefixes are added outermost last. For example, varByRef | varArray | varInteger gives "Ref
// Array Integer".
String VarTypeAsText(TVarType VarType) {
  String base;
  switch (VarType & varTypeMask) {
    case varEmpty: base = "Empty"; break;
    case varNull: base = "Null"; break;
    case varSmallint: base = "Smallint"; break;
    case varInteger: base = "Integer"; break;
    case varSingle: base = "Single"; break;
    case varDouble: base = "Double"; break;
    case varCurrency: base = "Currency"; break;
    case varDate: base = "Date"; break;
    case varOleStr: base = "OleStr"; break;
    case varError: base = "Error"; break;
    case varBoolean: base = "Boolean"; break;
    case varVariant: base = "Variant"; break;
    case varShortInt: base = "ShortInt"; break;
    case varByte: base = "Byte"; break;
    case varWord: base = "Word"; break;
    case varLongWord: base = "LongWord"; break;
    case varInt64: base = "Int64"; break;
    case varString: base = "String"; break;
    case varFMTBcd: base = "FMTBcd"; break;
    // Any base type without a name is shown as "$" followed by its four-digit hex code.
    default: base = "$" + IntToHex(static_cast<Integer>(VarType & varTypeMask), 4); break;
  }
  if (VarType & varArray) base = "Array " + base;
  if (VarType & varByRef) base = "Ref " + base;
  return base;
}

// ===========================================================================
// Decimals

namespace {

// Largest number of places after the point that a decimal may keep.
constexpr int kMaxDecimalScale = 18;

// 10^n by repeated multiplication. Any n <= 0 gives 1, and the 128-bit result stays exact up to n
// = 38.
__int128 PowerOfTen128(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// A decimal of Digits * 10^-Scale without trailing zeros after the point;
// false when it does not fit (18 places, 64-bit digits).
bool NormalDecimal(__int128 Digits, int Scale, Variant& Result) {
  // Trailing zeros after the point are dropped. For example, digits 1500 with scale 3 becomes 15
  // with scale 1, which is 1.5.
  while (Scale > 0 && Digits % 10 == 0) {
    Digits /= 10;
    --Scale;
  }
  // After trimming, a scale above 18 or digits outside the Int64 range cannot be represented.
  // Callers then raise an error or fall back to double.
  if (Scale > kMaxDecimalScale || Digits < std::numeric_limits<int64_t>::min() ||
      Digits > std::numeric_limits<int64_t>::max())
    return false;
  Result = TVariantAccess::MakeDecimal(static_cast<int64_t>(Digits), Scale);
  return true;
}

// The decimal's digits with Separator before its last Scale ones.
String DecimalText(int64_t Digits, int Scale, char Separator) {
  const bool negative = Digits < 0;
  // The magnitude is negated in unsigned arithmetic, so INT64_MIN needs no special case.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(Digits) : static_cast<uint64_t>(Digits);
  String digits = std::to_string(magnitude);
  if (Scale > 0) {
    // Pads with zeros so that at least one digit precedes the separator. For example, digits 5
    // with scale 3 become "0005", then "0.005".
    if (static_cast<int>(digits.size()) <= Scale) digits.insert(0, static_cast<size_t>(Scale + 1) - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(Scale), 1, Separator);
  }
  return negative ? "-" + digits : digits;
}

// Digits / 10^Scale rounded half to even.
int64_t RoundDecimal(__int128 Digits, int Scale) {
  // With no places to remove, the digits are already the integer.
  if (Scale <= 0) return static_cast<int64_t>(Digits);
  const __int128 unit = PowerOfTen128(Scale), half = unit / 2;
  __int128 q = Digits / unit, r = Digits % unit;
  // C++ division truncates toward zero, so r carries the sign of Digits. For 25 with scale 1, q=2
  // and r=5 stays at 2. For 35, q becomes 4. For -35, q becomes -4.
  if (r > half || (r == half && (q & 1))) ++q;
  else if (r < -half || (r == -half && (q & 1))) --q;
  return static_cast<int64_t>(q);
}

}  // namespace

// Reads a packed BCD digit string into a normalised varFMTBcd. It raises EBcdException for a bad
// digit and EBcdOverflowException when the value does not fit.
Variant VarFMTBcdCreate(const TBcd& Value) {
  if (Value.Precision > MaxFMTBcdFractionSize) throw EBcdException("Invalid BCD value");
  std::string digits;
  for (int i = 0; i < Value.Precision; ++i) {
    // Two digits per byte, with the high nibble first. For example, bytes 0x12 0x50 with Precision
    // 4 read as "1250".
    const int nibble = i % 2 == 0 ? Value.Fraction[i / 2] >> 4 : Value.Fraction[i / 2] & 0x0F;
    if (nibble > 9) throw EBcdException("Invalid BCD value");
    digits.push_back(static_cast<char>('0' + nibble));
  }
  // Zeros after the point and before the first digit do not count.
  int scale = Value.SignSpecialPlaces & 0x3F;
  while (scale > 0 && !digits.empty() && digits.back() == '0') {
    digits.pop_back();
    --scale;
  }
  // Leading zeros are removed. When every digit is zero, find_first_not_of returns npos, the whole
  // string is erased, and the value is 0.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  Variant result;
  // At most 19 digits are parsed, which keeps the 128-bit accumulator far from overflow.
  // NormalDecimal then checks the Int64 range.
  if (digits.size() > 19) throw EBcdOverflowException("BCD overflow");
  __int128 value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  if ((Value.SignSpecialPlaces & 0x80) != 0) value = -value;
  // For example, "1250" with 2 places has already been trimmed to 125 with scale 1, giving 12.5.
  if (!NormalDecimal(value, scale, result)) throw EBcdOverflowException("BCD overflow");
  return result;
}

// Converts any scalar to packed BCD. Strings are parsed, and the remaining types go through
// AsInt64, so a fractional Date is rounded and Null raises.
TBcd VarToBcd(const Variant& V) {
  switch (V.VarType()) {
    case varFMTBcd:
      // The decimal text is built with a fixed '.' separator instead of the locale's.
      return StrToBcd(DecimalText(TVariantAccess::Int(V), TVariantAccess::Scale(V), '.'));
    case varCurrency: {
      TBcd bcd;
      if (!CurrToBCD(V.AsCurrency(), bcd)) throw EBcdOverflowException("BCD overflow");
      return bcd;
    }
    case varSingle:
    case varDouble:
      return DoubleToBcd(V.AsDouble());
    case varString:
    case varOleStr:
      return StrToBcd(V.AsString());
    default:
      // Integers, Boolean (True becomes -1), Date and Empty land here, via the Int64 conversion.
      return Int64ToBcd(V.AsInt64());
  }
}

// ===========================================================================
// Conversions

namespace {

// Reports both the source's type and the requested target type in the message.
[[noreturn]] void CastError(const Variant& v, TVarType to) {
  throw EVariantTypeCastError("Could not convert variant of type (%s) into type (%s)",
                              {VarTypeAsText(v.VarType()), VarTypeAsText(to)});
}

[[noreturn]] void OverflowError(const Variant& v, TVarType to) {
  throw EVariantOverflowError("Range check error while converting variant of type (%s) into type (%s)",
                              {VarTypeAsText(v.VarType()), VarTypeAsText(to)});
}

[[noreturn]] void InvalidOp() { throw EVariantInvalidOpError("Invalid variant operation"); }

// Rounds half to even; false when out of the Int64 range.
bool RoundToInt64(double d, int64_t& out) {
  // 2^63 itself is excluded because it is one past the Int64 maximum, while -2^63 is
  // representable. The negated test also rejects NaN.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  // nearbyint uses the current floating-point rounding mode. Under the default to-nearest mode,
  // ties go to the even integer.
  out = static_cast<int64_t>(std::nearbyint(d));
  return true;
}

// The to argument only names the target in a cast error. Null, Error, arrays and unparsable
// strings raise.
double DoubleOf(const Variant& v, TVarType to) {
  switch (v.VarType()) {
    case varEmpty: return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return static_cast<double>(VA::Int(v));
    case varSingle: return VA::Single(v);
    case varDouble: case varDate: return VA::Dbl(v);
    case varCurrency: return Currency::FromRaw(VA::Int(v)).ToDouble();
    case varFMTBcd: {
      // The nearest double to the decimal, not a quotient of two rounded ones.
      const String text = DecimalText(VA::Int(v), VA::Scale(v), '.');
      double d = 0;
      std::from_chars(text.data(), text.data() + text.size(), d);
      return d;
    }
    // True converts to -1 and False to 0, here and in Int64Of.
    case varBoolean: return VA::Bool(v) ? -1 : 0;
    case varString: case varOleStr: {
      double d;
      if (TryStrToFloat(v.AsString(), d)) return d;
      break;
    }
    default: break;
  }
  CastError(v, to);
}

// Exact for integers. Decimals and currency round half to even. Floats and dates round through
// RoundToInt64 and raise an overflow error outside the Int64 range.
int64_t Int64Of(const Variant& v, TVarType to) {
  switch (v.VarType()) {
    case varEmpty: return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return VA::Int(v);
    case varBoolean: return VA::Bool(v) ? -1 : 0;
    case varFMTBcd: return RoundDecimal(VA::Int(v), VA::Scale(v));
    case varCurrency: {
      // Currency holds ten-thousandths. Raw 25000 (2.5) rounds to 2, and raw 35000 (3.5) rounds to
      // 4.
      int64_t raw = VA::Int(v), q = raw / 10000, r = raw % 10000;
      if (r > 5000 || (r == 5000 && (q & 1))) ++q;
      else if (r < -5000 || (r == -5000 && (q & 1))) --q;
      return q;
    }
    case varString: case varOleStr: {
      int64_t i;
      String s = v.AsString();
      // Integer text is tried first so that large integers keep the precision a double would lose.
      // Text such as "2.5" then falls back to float parsing.
      if (TryStrToInt64(s, i)) return i;
      double d;
      if (!TryStrToFloat(s, d)) CastError(v, to);
      if (!RoundToInt64(d, i)) OverflowError(v, to);
      return i;
    }
    // Single, Double and Date are reached here. Other tags raise inside DoubleOf.
    default: {
      int64_t i;
      if (!RoundToInt64(DoubleOf(v, to), i)) OverflowError(v, to);
      return i;
    }
  }
}

// Int64Of followed by a range check. For example, AsSmallInt of 40000 raises an overflow error
// rather than wrapping.
int64_t RangedInt(const Variant& v, TVarType to, int64_t lo, int64_t hi) {
  int64_t i = Int64Of(v, to);
  if (i < lo || i > hi) OverflowError(v, to);
  return i;
}

// Text of v with the given settings; Null and arrays raise.
String VarTextOf(const Variant& v, const TFormatSettings& fs) {
  switch (v.VarType()) {
    case varEmpty: return String();
    case varString: return VA::Str(v);
    case varOleStr: return WideToUtf8(VA::Wide(v));
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return IntToStr(static_cast<Int64>(VA::Int(v)));
    // A Single is printed with 7 significant digits in general format.
    case varSingle: return FloatToStrF(VA::Single(v), ffGeneral, 7, 0, fs);
    case varDouble: return FloatToStr(VA::Dbl(v), fs);
    case varCurrency: return CurrToStr(Currency::FromRaw(VA::Int(v)), fs);
    // Decimals use the settings' separator, unlike the fixed '.' used for internal conversions.
    case varFMTBcd: return DecimalText(VA::Int(v), VA::Scale(v), fs.DecimalSeparator);
    case varDate: return DateTimeToStr(VA::Dbl(v), fs);
    case varBoolean: return VA::Bool(v) ? "True" : "False";
    // Null, Error and arrays have no text.
    default: CastError(v, varString);
  }
}

}  // namespace

SmallInt Variant::AsSmallInt() const {
  return static_cast<SmallInt>(RangedInt(*this, varSmallint, INT16_MIN, INT16_MAX));
}

Integer Variant::AsInteger() const {
  return static_cast<Integer>(RangedInt(*this, varInteger, INT32_MIN, INT32_MAX));
}

Int64 Variant::AsInt64() const { return Int64Of(*this, varInt64); }

double Variant::AsDouble() const { return DoubleOf(*this, varDouble); }

// Converts to Currency's four fixed places. Decimals and integers are converted exactly with an
// overflow check, text is parsed, and floats are range-checked before FromDouble.
Currency Variant::AsCurrency() const {
  switch (vt_) {
    case varCurrency: return Currency::FromRaw(i64_);
    case varFMTBcd: {
      // Extra places are rounded half to even. For example, 123456 with scale 5 (1.23456) becomes
      // raw 12346, which is 1.2346.
      if (scale_ > 4) return Currency::FromRaw(RoundDecimal(i64_, scale_ - 4));
      int64_t raw;
      // With fewer places, the digits are scaled up. For example, 15 with scale 1 becomes raw
      // 15000. A product beyond Int64 raises.
      if (__builtin_mul_overflow(i64_, static_cast<int64_t>(PowerOfTen128(4 - scale_)), &raw))
        OverflowError(*this, varCurrency);
      return Currency::FromRaw(raw);
    }
    case varString: case varOleStr: {
      Currency c;
      if (TryStrToCurr(AsString(), c)) return c;
      CastError(*this, varCurrency);
    }
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64: case varBoolean: {
      int64_t i = Int64Of(*this, varCurrency), raw;
      // Boolean True gives raw -10000, which is -1.
      if (__builtin_mul_overflow(i, int64_t{10000}, &raw)) OverflowError(*this, varCurrency);
      return Currency::FromRaw(raw);
    }
    default: {
      double d = DoubleOf(*this, varCurrency);
      // 922337203685477 is the integer part of the largest raw value divided by 10000. The negated
      // test also rejects NaN.
      if (!(std::fabs(d) < 922337203685477.0)) OverflowError(*this, varCurrency);
      return Currency::FromDouble(d);
    }
  }
}

// Text must parse as a Boolean. Every other type is true when its value is nonzero.
bool Variant::AsBoolean() const {
  switch (vt_) {
    case varBoolean: return b_;
    case varEmpty: return false;
    case varString: case varOleStr: {
      bool b;
      if (TryStrToBool(AsString(), b)) return b;
      CastError(*this, varBoolean);
    }
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64: case varCurrency: case varFMTBcd:
      // A normalised decimal is zero exactly when its digits are zero, whatever its scale.
      return i64_ != 0;
    default:
      return DoubleOf(*this, varBoolean) != 0;
  }
}

// Text is parsed as a date and time. Every other type takes its double value as the date number.
TDateTime Variant::AsDateTime() const {
  if (vt_ == varString || vt_ == varOleStr) {
    TDateTime d;
    if (TryStrToDateTime(AsString(), d)) return d;
    CastError(*this, varDate);
  }
  return DoubleOf(*this, varDate);
}

// Uses the global FormatSettings. VarToStr can take other settings.
String Variant::AsString() const { return VarTextOf(*this, FormatSettings); }

// Null and arrays raise with varOleStr named as the target. Every other type goes through its
// UTF-8 text.
WideString Variant::AsWideString() const {
  if (vt_ == varOleStr) return wstr_;
  if (vt_ == varNull || (vt_ & varArray)) CastError(*this, varOleStr);
  return Utf8ToWide(AsString());
}

// Returns V unchanged when it already has the target type, arrays included. Integer targets are
// range-checked before narrowing.
Variant VarAsType(const Variant& V, TVarType VarType) {
  if (V.VarType() == VarType) return V;
  // An array can only become Empty or Null, or pass through unchanged as a Variant.
  if (VarType != varEmpty && VarType != varNull && VarType != varVariant && VarIsArray(V)) CastError(V, VarType);
  switch (VarType) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varVariant: return V;
    case varSmallint: return V.AsSmallInt();
    case varInteger: return V.AsInteger();
    case varShortInt: return static_cast<int8_t>(RangedInt(V, varShortInt, INT8_MIN, INT8_MAX));
    case varByte: return static_cast<uint8_t>(RangedInt(V, varByte, 0, UINT8_MAX));
    case varWord: return static_cast<uint16_t>(RangedInt(V, varWord, 0, UINT16_MAX));
    case varLongWord: return static_cast<uint32_t>(RangedInt(V, varLongWord, 0, UINT32_MAX));
    case varInt64: return V.AsInt64();
    case varSingle: return static_cast<float>(V.AsDouble());
    case varDouble: return V.AsDouble();
    case varCurrency: return V.AsCurrency();
    // Decimals are built by a round trip through packed BCD.
    case varFMTBcd: return VarFMTBcdCreate(VarToBcd(V));
    case varDate: return VarFromDateTime(V.AsDateTime());
    case varBoolean: return V.AsBoolean();
    case varString: return V.AsString();
    case varOleStr: return V.AsWideString();
    // Any other target type raises.
    default: throw EVariantTypeCastError("Invalid variant type conversion");
  }
}

String VarToStr(const Variant& V) { return VarToStr(V, FormatSettings); }
// Null gives an empty string instead of raising as AsString does.
String VarToStr(const Variant& V, const TFormatSettings& Settings) {
  return VarIsNull(V) ? String() : VarTextOf(V, Settings);
}
WideString VarToWideStr(const Variant& V) { return VarIsNull(V) ? WideString() : V.AsWideString(); }
TDateTime VarToDateTime(const Variant& V) { return V.AsDateTime(); }

// ===========================================================================
// Comparison

namespace {

// Comparison and arithmetic classes. Single and Double share kFloat, and the two string types
// share kStr.
enum TKind { kEmpty, kInt, kFloat, kCurrency, kDecimal, kDate, kBool, kStr };

// Null, Error and arrays have no kind and raise an invalid-operation error.
TKind KindOf(const Variant& v) {
  TVarType t = v.VarType();
  if (IsIntegerType(t)) return kInt;
  switch (t) {
    case varEmpty: return kEmpty;
    case varSingle: case varDouble: return kFloat;
    case varCurrency: return kCurrency;
    case varFMTBcd: return kDecimal;
    case varDate: return kDate;
    case varBoolean: return kBool;
    case varString: case varOleStr: return kStr;
    default: InvalidOp();
  }
}

// Returns vrEqual when neither value is less. NaN would therefore count as equal, so
// CompareNumbers tests for it before calling.
template <class T>
TVariantRelationship Order(T a, T b) {
  if (a < b) return vrLessThan;
  if (b < a) return vrGreaterThan;
  return vrEqual;
}

// Orders text by locale collation. Texts that collate equal but differ are ordered by raw
// comparison, so distinct strings never compare equal.
TVariantRelationship CompareTexts(const Variant& a, const Variant& b) {
  if (a.VarType() == varString && b.VarType() == varString) {
    const String &x = VA::Str(a), &y = VA::Str(b);
    if (x == y) return vrEqual;
    int c = AnsiCompareStr(x, y);
    if (c == 0) c = x < y ? -1 : 1;  // collation-equal but different texts
    return c < 0 ? vrLessThan : vrGreaterThan;
  }
  // Any combination that involves an OleStr is compared as wide text.
  WideString x = a.AsWideString(), y = b.AsWideString();
  if (x == y) return vrEqual;
  int c = WideCompareStr(x, y);
  if (c == 0) c = x < y ? -1 : 1;
  return c < 0 ? vrLessThan : vrGreaterThan;
}

// Converts text (or Empty) to a value of the other side's kind.
Variant AsKind(const Variant& v, TKind kind) {
  // Called with Empty, or with text against a non-text kind. The result has a kind that
  // CompareNumbers can pair with the other side.
  switch (kind) {
    case kDecimal: {
      // Exactly, when the text is a decimal that fits one.
      TBcd bcd;
      if (VarIsStr(v) && TryStrToBcd(v.AsString(), bcd)) {
        try {
          return VarFMTBcdCreate(bcd);
        } catch (const EBcdException&) {
        }
      }
      // Text that does not fit a decimal, such as one with too many digits, is compared as a
      // double instead.
      return v.AsDouble();
    }
    // Text compared with integers, floats or currency becomes a double, so "10" against 9 compares
    // 10.0 with 9.
    case kInt: case kFloat: case kCurrency: return v.AsDouble();
    case kDate: return v.AsDateTime();
    case kBool: return v.AsBoolean();
    // Against text, Empty becomes the empty string, so Empty equals "".
    default: return v.AsString();
  }
}

// An integer (Boolean), currency or decimal as digits of a scale; false for
// other kinds.
bool ExactNumber(const Variant& v, TKind k, __int128& Digits, int& Scale) {
  // Boolean goes through Int64Of, so True counts as -1 here.
  switch (k) {
    case kInt: case kBool: Digits = Int64Of(v, varInt64), Scale = 0; return true;
    case kCurrency: Digits = VA::Int(v), Scale = 4; return true;
    case kDecimal: Digits = VA::Int(v), Scale = VA::Scale(v); return true;
    default: return false;
  }
}

// Both to the larger scale (at most 18 apart: the products fit).
void AlignScales(__int128& x, int& sx, __int128& y, int& sy) {
  // For example, decimal 1.5 (15, scale 1) against currency 1.5 (15000, scale 4) becomes 15000
  // against 15000.
  if (sx < sy) x *= PowerOfTen128(sy - sx), sx = sy;
  else if (sy < sx) y *= PowerOfTen128(sx - sy), sy = sx;
}

// Picks the most exact comparison the two kinds allow. The order is: Boolean against Boolean, then
// aligned scaled digits when a decimal meets an exact kind, then Int64, then currency in
// ten-thousandths, and finally double.
TVariantRelationship CompareNumbers(const Variant& a, const Variant& b) {
  TKind ka = KindOf(a), kb = KindOf(b);
  // Two Booleans order False before True, even though True counts as -1 against numbers.
  if (ka == kBool && kb == kBool) return Order<int>(VA::Bool(a), VA::Bool(b));
  // A decimal against a float or date fails ExactNumber and falls through to the double
  // comparison.
  if (ka == kDecimal || kb == kDecimal) {
    __int128 x, y;
    int sx, sy;
    if (ExactNumber(a, ka, x, sx) && ExactNumber(b, kb, y, sy)) {
      AlignScales(x, sx, y, sy);
      return Order(x, y);
    }
  }
  if (ka == kBool) ka = kInt;
  if (kb == kBool) kb = kInt;
  if (ka == kInt && kb == kInt) return Order(Int64Of(a, varInt64), Int64Of(b, varInt64));
  // An integer is scaled to ten-thousandths in 128 bits, so it cannot overflow when compared with
  // a currency.
  if ((ka == kCurrency || ka == kInt) && (kb == kCurrency || kb == kInt)) {
    auto scaled = [](const Variant& v, TKind k) {
      return k == kCurrency ? static_cast<__int128>(VA::Int(v)) : static_cast<__int128>(Int64Of(v, varInt64)) * 10000;
    };
    return Order(scaled(a, ka), scaled(b, kb));
  }
  double x = DoubleOf(a, varDouble), y = DoubleOf(b, varDouble);
  // A NaN on either side is neither less, greater nor equal.
  if (std::isnan(x) || std::isnan(y)) return vrNotEqual;
  return Order(x, y);
}

}  // namespace

// Null equals only Null. Two Empty values are equal. Empty or text against another kind is
// converted to that kind first. Arrays raise.
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B) {
  if (VarIsArray(A) || VarIsArray(B)) InvalidOp();
  bool na = VarIsNull(A), nb = VarIsNull(B);
  if (na || nb) return na && nb ? vrEqual : vrNotEqual;
  TKind ka = KindOf(A), kb = KindOf(B);
  if (ka == kEmpty && kb == kEmpty) return vrEqual;
  if (ka == kStr && kb == kStr) return CompareTexts(A, B);
  // For example, Empty against the integer 0 converts to 0.0 and compares equal.
  if (ka == kEmpty) return kb == kStr ? CompareTexts(AsKind(A, kb), B) : CompareNumbers(AsKind(A, kb), B);
  if (kb == kEmpty) return ka == kStr ? CompareTexts(A, AsKind(B, ka)) : CompareNumbers(A, AsKind(B, ka));
  // Text against a number is converted to the number's kind, so non-numeric text raises a cast
  // error.
  if (ka == kStr) return CompareNumbers(AsKind(A, kb), B);
  if (kb == kStr) return CompareNumbers(A, AsKind(B, ka));
  return CompareNumbers(A, B);
}

// Null == Null is true here, since VarCompareValue reports Null against Null as equal.
bool operator==(const Variant& A, const Variant& B) { return VarCompareValue(A, B) == vrEqual; }

// Null sorts before every non-Null value, and Null is not less than Null. VarCompareValue alone
// would give vrNotEqual and make both orders false.
bool operator<(const Variant& A, const Variant& B) {
  bool na = VarIsNull(A), nb = VarIsNull(B);
  if (na || nb) {
    if (VarIsArray(A) || VarIsArray(B)) InvalidOp();
    return na && !nb;
  }
  return VarCompareValue(A, B) == vrLessThan;
}

// ===========================================================================
// Arithmetic

namespace {

// Division has its own operator, which always works in double.
enum TOp { opAdd, opSub, opMul };

// A decimal result of integers, currencies and decimals, when it is exact
// and fits one.
bool DecimalArith(const Variant& A, TKind KA, const Variant& B, TKind KB, TOp Op, Variant& Result) {
  __int128 x, y;
  int sx, sy;
  // Empty counts as the integer 0. Float, date and text kinds fail here, so the caller falls back
  // to double.
  if (!ExactNumber(A, KA == kEmpty ? kInt : KA, x, sx) || !ExactNumber(B, KB == kEmpty ? kInt : KB, y, sy))
    return false;
  // The scales add up. For example, 1.5 × 2.5 is 15 × 25 = 375 with scale 2, which is 3.75. A
  // scale above 18 falls back to double.
  if (Op == opMul) return NormalDecimal(x * y, sx + sy, Result);
  AlignScales(x, sx, y, sy);
  return NormalDecimal(Op == opAdd ? x + y : x - y, sx, Result);
}

// Shared by +, - and *. It tries, in turn, string concatenation, exact decimal, Int64, currency
// and then double arithmetic, falling through whenever the exact result does not fit.
Variant Arith(const Variant& A, const Variant& B, TOp op) {
  if (VarIsArray(A) || VarIsArray(B)) InvalidOp();
  if (VarIsNull(A) || VarIsNull(B)) return Null();
  TKind ka = KindOf(A), kb = KindOf(B);
  // Two Empty operands give Empty for each of the three operations.
  if (ka == kEmpty && kb == kEmpty) return Variant();
  // Only + concatenates, and only when neither side is a number. Empty joins as "". An OleStr on
  // either side makes the result wide.
  if (op == opAdd && (ka == kStr || ka == kEmpty) && (kb == kStr || kb == kEmpty)) {
    if (A.VarType() == varOleStr || B.VarType() == varOleStr) return A.AsWideString() + B.AsWideString();
    return A.AsString() + B.AsString();
  }
  // Any remaining text must parse as a number and becomes a Double. It is not converted to the
  // other side's kind as in comparison.
  Variant a = ka == kStr ? Variant(A.AsDouble()) : A;
  Variant b = kb == kStr ? Variant(B.AsDouble()) : B;
  ka = KindOf(a), kb = KindOf(b);
  auto isInt = [](TKind k) { return k == kInt || k == kBool || k == kEmpty; };
  if (ka == kDecimal || kb == kDecimal) {
    Variant r;
    if (DecimalArith(a, ka, b, kb, op, r)) return r;
  } else if (isInt(ka) && isInt(kb)) {
    // Boolean and Empty take part as -1/0 and 0. On Int64 overflow the result falls through to
    // double arithmetic.
    int64_t x = Int64Of(a, varInt64), y = Int64Of(b, varInt64), r;
    bool overflow = op == opAdd ? __builtin_add_overflow(x, y, &r)
                    : op == opSub ? __builtin_sub_overflow(x, y, &r)
                                  : __builtin_mul_overflow(x, y, &r);
    if (!overflow) {
      // The result is returned as int32_t when both operands are narrower than 32-bit unsigned and
      // it fits. Otherwise it is returned through the long overload. For example, two Integers of
      // 2e9 add up to the long value 4e9.
      bool wide = a.VarType() == varInt64 || a.VarType() == varLongWord || b.VarType() == varInt64 ||
                  b.VarType() == varLongWord;
      if (!wide && r >= INT32_MIN && r <= INT32_MAX) return static_cast<int32_t>(r);
      return static_cast<long>(r);
    }
  } else if ((ka == kCurrency || isInt(ka)) && (kb == kCurrency || isInt(kb))) {
    // Integers are scaled to ten-thousandths, so both operands share Currency's raw scale.
    __int128 x = ka == kCurrency ? VA::Int(a) : static_cast<__int128>(Int64Of(a, varInt64)) * 10000;
    __int128 y = kb == kCurrency ? VA::Int(b) : static_cast<__int128>(Int64Of(b, varInt64)) * 10000;
    __int128 r;
    if (op == opMul) {
      // Exact product of two currencies, rounded half to even like Currency's operator*.
      __int128 p = x * y, q = p / 10000, rem = p % 10000;
      if (rem < 0) rem = -rem;
      if (rem > 5000 || (rem == 5000 && (q & 1))) q += p < 0 ? -1 : 1;
      r = q;
    } else {
      r = op == opAdd ? x + y : x - y;
    }
    // A result outside Int64 falls through to double arithmetic.
    if (r >= std::numeric_limits<int64_t>::min() && r <= std::numeric_limits<int64_t>::max())
      return Currency::FromRaw(static_cast<int64_t>(r));
  }
  double x = DoubleOf(a, varDouble), y = DoubleOf(b, varDouble);
  double r = op == opAdd ? x + y : op == opSub ? x - y : x * y;
  // Date plus or minus a number, and Date plus Date, stay dates. Date minus Date is a plain Double
  // number of days, and any product is a Double.
  bool dateResult = (ka == kDate || kb == kDate) && op != opMul && !(op == opSub && ka == kDate && kb == kDate);
  return dateResult ? VarFromDateTime(r) : Variant(r);
}

}  // namespace

Variant operator+(const Variant& A, const Variant& B) { return Arith(A, B, opAdd); }
Variant operator-(const Variant& A, const Variant& B) { return Arith(A, B, opSub); }
Variant operator*(const Variant& A, const Variant& B) { return Arith(A, B, opMul); }

// Always divides as doubles, so integers give a Double result. Null propagates, and arrays raise.
Variant operator/(const Variant& A, const Variant& B) {
  if (VarIsArray(A) || VarIsArray(B)) InvalidOp();
  if (VarIsNull(A) || VarIsNull(B)) return Null();
  double x = A.AsDouble(), y = B.AsDouble();
  // A zero divisor raises for every dividend, including 0.
  if (y == 0) throw EZeroDivide("Floating point division by zero");
  return x / y;
}

// ===========================================================================
// Arrays

namespace {

[[noreturn]] void NotAnArray() { throw EVariantNotAnArrayError("Variant is not an array."); }
[[noreturn]] void BadIndex() { throw EVariantBadIndexError("Variant array index out of bounds."); }
[[noreturn]] void CreateError() { throw EVariantArrayCreateError("Unable to create variant array."); }

// Initial value of a Variant element.
Variant EmptyElement(TVarType t) {
  // String and OleStr elements start as empty text of their own type. Variant elements start as
  // Empty.
  if (t == varString) return String();
  if (t == varOleStr) return WideString();
  return Variant();
}

// The array data of A, raising when A is not an array.
const VA::TArray& ArrayOf(const Variant& A) {
  if (!VarIsArray(A)) NotAnArray();
  return VA::Array(A);
}

// The first dimension varies fastest. For bounds [1..3] × [0..1], indices (2, 1) give 1×1 + 1×3 =
// 4. The number of indices must equal the number of dimensions.
size_t Offset(const VA::TArray& data, std::span<const Integer> indices) {
  if (indices.size() != data.Bounds.size()) BadIndex();
  size_t offset = 0, stride = 1;
  for (size_t d = 0; d < indices.size(); ++d) {
    const auto& b = data.Bounds[d];
    int64_t i = static_cast<int64_t>(indices[d]) - b.Low;
    if (i < 0 || i >= b.Count) BadIndex();
    offset += static_cast<size_t>(i) * stride;
    stride *= static_cast<size_t>(b.Count);
  }
  return offset;
}

// memcpy avoids unaligned or type-punned reads of the byte buffer.
Variant ReadPacked(const unsigned char* p, TVarType t) {
  auto load = [p](auto value) {
    std::memcpy(&value, p, sizeof value);
    return value;
  };
  switch (t) {
    case varShortInt: return load(int8_t{});
    case varByte: return load(uint8_t{});
    case varSmallint: return load(int16_t{});
    case varWord: return load(uint16_t{});
    // Any nonzero 16-bit value reads as True.
    case varBoolean: return load(int16_t{}) != 0;
    case varInteger: return load(int32_t{});
    case varLongWord: return load(uint32_t{});
    case varSingle: return load(float{});
    case varDouble: return load(double{});
    case varDate: return VarFromDateTime(load(double{}));
    case varCurrency: return Currency::FromRaw(load(int64_t{}));
    // Int64 is the remaining packed type, since Currency is handled above.
    default: return static_cast<long>(load(int64_t{}));
  }
}

// Precondition: converted already has type t, as produced by VarAsType, so the narrowing casts
// only repackage values that have passed a range check.
void WritePacked(unsigned char* p, const Variant& converted, TVarType t) {
  auto store = [p](auto value) { std::memcpy(p, &value, sizeof value); };
  switch (t) {
    case varShortInt: store(static_cast<int8_t>(VA::Int(converted))); break;
    case varByte: store(static_cast<uint8_t>(VA::Int(converted))); break;
    case varSmallint: store(static_cast<int16_t>(VA::Int(converted))); break;
    case varWord: store(static_cast<uint16_t>(VA::Int(converted))); break;
    case varBoolean: store(static_cast<int16_t>(VA::Bool(converted) ? -1 : 0)); break;
    case varInteger: store(static_cast<int32_t>(VA::Int(converted))); break;
    case varLongWord: store(static_cast<uint32_t>(VA::Int(converted))); break;
    case varSingle: store(VA::Single(converted)); break;
    case varDouble: case varDate: store(VA::Dbl(converted)); break;
    default: store(VA::Int(converted)); break;  // Int64, Currency
  }
}

}  // namespace

// A non-packed element reports the size of a whole Variant.
Integer VarArrayElementSize(TVarType ElementType) {
  size_t n = PackedSize(ElementType);
  return static_cast<Integer>(n ? n : sizeof(Variant));
}

// Bounds holds low/high pairs, one per dimension, first dimension first. For example, {0, 9, 1, 3}
// makes 10 × 3 = 30 elements. A high bound of low - 1 gives an empty dimension.
Variant VarArrayCreate(std::span<const Integer> Bounds, TVarType VarType) {
  if (Bounds.empty() || Bounds.size() % 2 != 0 || !IsElementType(VarType)) CreateError();
  auto data = std::make_shared<VA::TArray>();
  data->ElementType = VarType;
  data->ElementSize = PackedSize(VarType);
  size_t total = 1;
  for (size_t i = 0; i < Bounds.size(); i += 2) {
    int64_t count = static_cast<int64_t>(Bounds[i + 1]) - Bounds[i] + 1;
    if (count < 0 || count > std::numeric_limits<Integer>::max()) CreateError();
    // Keeps the running product at or below 2^31 elements, without ever multiplying past size_t.
    if (count > 0 && total > (size_t{1} << 31) / static_cast<size_t>(count)) CreateError();
    total *= static_cast<size_t>(count);
    data->Bounds.push_back({Bounds[i], static_cast<Integer>(count)});
  }
  // Packed elements start as zero bytes.
  if (data->ElementSize) data->Packed.assign(total * data->ElementSize, 0);
  else data->Items.assign(total, EmptyElement(VarType));
  return VA::MakeArray(std::move(data));
}

// Builds a one-dimensional Variant array indexed from 0. An empty span gives the bounds {0, -1},
// which is an empty array.
Variant VarArrayOf(std::span<const Variant> Values) {
  Variant a = VarArrayCreate({0, static_cast<Integer>(Values.size()) - 1}, varVariant);
  // The new array is not shared yet, so no copy is made here.
  auto& items = VA::MutableArray(a).Items;
  for (size_t i = 0; i < Values.size(); ++i) items[i] = Values[i];
  return a;
}

// Returns 0 for a non-array instead of raising.
Integer VarArrayDimCount(const Variant& A) {
  return VarIsArray(A) ? static_cast<Integer>(VA::Array(A).Bounds.size()) : 0;
}

namespace {
// Dim counts from 1. Out of range, it raises a bad-index error.
const VA::TArray::TBound& BoundOf(const Variant& A, Integer Dim) {
  const auto& data = ArrayOf(A);
  if (Dim < 1 || static_cast<size_t>(Dim) > data.Bounds.size()) BadIndex();
  return data.Bounds[static_cast<size_t>(Dim) - 1];
}
}  // namespace

Integer VarArrayLowBound(const Variant& A, Integer Dim) { return BoundOf(A, Dim).Low; }

Integer VarArrayHighBound(const Variant& A, Integer Dim) {
  const auto& b = BoundOf(A, Dim);
  // An empty dimension reports Low - 1.
  return b.Low + b.Count - 1;
}

TVarType VarArrayElementType(const Variant& A) { return ArrayOf(A).ElementType; }

Variant VarArrayGet(const Variant& A, std::span<const Integer> Indices) {
  const auto& data = ArrayOf(A);
  size_t at = Offset(data, Indices);
  // Variant elements are returned as copies. Packed ones are decoded into a new Variant.
  if (!data.ElementSize) return data.Items[at];
  return ReadPacked(data.Packed.data() + at * data.ElementSize, data.ElementType);
}

// The index is checked and Value converted before the data is unshared. A bad index or a failed
// conversion therefore leaves A and its sharers untouched.
void VarArrayPut(Variant& A, const Variant& Value, std::span<const Integer> Indices) {
  size_t at = Offset(ArrayOf(A), Indices);
  TVarType type = VA::Array(A).ElementType;
  // Typed arrays convert with VarAsType, so out-of-range values raise instead of being truncated.
  Variant converted = type == varVariant ? Value : VarAsType(Value, type);
  auto& data = VA::MutableArray(A);
  if (!data.ElementSize) data.Items[at] = std::move(converted);
  else WritePacked(data.Packed.data() + at * data.ElementSize, converted, type);
}

// Resizes only the last dimension. That dimension varies slowest, so existing elements keep their
// offsets and the vector just grows or shrinks at its end. For example, [0..2] × [1..4] with
// HighBound 6 goes from 12 to 18 elements.
void VarArrayRedim(Variant& A, Integer HighBound) {
  ArrayOf(A);
  auto& data = VA::MutableArray(A);
  auto& last = data.Bounds.back();
  int64_t count = static_cast<int64_t>(HighBound) - last.Low + 1;
  if (count < 0 || count > std::numeric_limits<Integer>::max()) CreateError();
  // The product of the other dimensions. When the last dimension is empty it cannot be divided
  // out, so it is recomputed below.
  size_t inner = last.Count > 0 ? data.Count() / static_cast<size_t>(last.Count) : 1;
  if (last.Count == 0) {
    inner = 1;
    for (size_t d = 0; d + 1 < data.Bounds.size(); ++d) inner *= static_cast<size_t>(data.Bounds[d].Count);
  }
  // The same 2^31-element cap as VarArrayCreate.
  if (count > 0 && inner > (size_t{1} << 31) / static_cast<size_t>(count)) CreateError();
  last.Count = static_cast<Integer>(count);
  size_t total = inner * static_cast<size_t>(count);
  // New packed elements are zero, and new Variant elements get the element type's empty value.
  if (data.ElementSize) data.Packed.resize(total * data.ElementSize, 0);
  else data.Items.resize(total, EmptyElement(data.ElementType));
}

// Unshares A and returns its first element: raw bytes for packed types, Variant objects otherwise.
// A copy of A made later shares this storage again.
void* VarArrayLock(Variant& A) {
  ArrayOf(A);
  auto& data = VA::MutableArray(A);
  if (data.ElementSize) return data.Packed.data();
  return data.Items.data();
}

// Address of a single element after unsharing. The indices are checked as in VarArrayGet.
void* VarArrayElementPtr(Variant& A, std::span<const Integer> Indices) {
  size_t at = Offset(ArrayOf(A), Indices);
  auto& data = VA::MutableArray(A);
  if (data.ElementSize) return data.Packed.data() + at * data.ElementSize;
  return &data.Items[at];
}
