/*
 * Converts TBcd values to and from Currency, text, double and Int64, and compares and adds them,
 * always by way of Dec: a sign, a string of decimal digits and a count of places. Unpack checks
 * the nibbles and spreads them into a Dec. The rounding and arithmetic then work on the digit
 * strings. Pack trims leading integer zeros and writes the nibbles back, refusing more digits than
 * the precision or more than 63 places. The only shared state read is
 * FormatSettings.DecimalSeparator, in ParseDec and BcdToStr.
 */
#include "platform/rtl/FMTBcd.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsImpl.h"

namespace {

// A decimal: digits (most significant first), of which the last `places` are
// after the point.
struct Dec {
  bool neg = false;
  std::string digits;
  // The helpers keep digits.size() >= places, so the integer part is the first digits.size() -
  // places characters, possibly none.
  int places = 0;
};

// Throws EBcdException for more than 64 digits or a nibble above 9; the places come from the low
// six bits, so they run 0..63.
Dec Unpack(const TBcd& b) {
  Dec d;
  int n = b.Precision;
  if (n > MaxFMTBcdFractionSize) throw EBcdException("Invalid BCD value");
  d.places = b.SignSpecialPlaces & 0x3F;
  d.neg = (b.SignSpecialPlaces & 0x80) != 0;
  d.digits.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int nib = (i % 2 == 0) ? (b.Fraction[i / 2] >> 4) : (b.Fraction[i / 2] & 0x0F);
    if (nib > 9) throw EBcdException("Invalid BCD value");
    d.digits.push_back(static_cast<char>('0' + nib));
  }
  // Places beyond the held digits become leading zeros: Precision 2 with digits 12 and 4 places
  // unpacks as "0012", that is 0.0012.
  if (d.places > n) {
    d.digits.insert(0, static_cast<size_t>(d.places - n), '0');
  }
  // Precision 0, as in NullBcd, unpacks as the single digit 0.
  if (d.digits.empty()) d.digits = "0";
  return d;
}

bool IsZero(const Dec& d) { return d.digits.find_first_not_of('0') == std::string::npos; }

// Drops leading zeros of the integer part; keeps at least one digit.
void Trim(Dec& d) {
  size_t intLen = d.digits.size() - static_cast<size_t>(d.places);
  size_t drop = 0;
  while (drop < intLen && d.digits[drop] == '0') ++drop;
  d.digits.erase(0, drop);
  if (d.digits.empty()) d.digits = "0";
  // A zero never keeps a minus sign, so -0 and 0 pack and compare alike.
  if (IsZero(d)) d.neg = false;
}

// Rounds (half away from zero) or pads to `places`.
void Rescale(Dec& d, int places) {
  if (places >= d.places) {
    d.digits.append(static_cast<size_t>(places - d.places), '0');
    d.places = places;
    return;
  }
  // keep is the length left after dropping d.places - places fraction digits, and only the first
  // dropped digit decides. For 9.95 ("995", 2 places) rounded to 1 place, "99" is kept and '5' is
  // seen. The carry loop then makes "100", that is 10.0. The sign is untouched, so rounding works
  // on the magnitude.
  size_t keep = d.digits.size() - static_cast<size_t>(d.places - places);
  bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  d.places = places;
  if (up) {
    int i = static_cast<int>(d.digits.size()) - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
    if (i < 0) d.digits.insert(d.digits.begin(), '1');
    else ++d.digits[static_cast<size_t>(i)];
  }
  // Rounding 0.4 to 0 places keeps no digits, and the value becomes "0".
  if (d.digits.empty()) d.digits = "0";
}

// Works on a trimmed copy, so leading zeros do not count against precision, and a precision above
// 64 fails. For 12.34 the digits "1234" give Precision 4 and Fraction 0x12 0x34. Even digits go to
// the high nibble; odd ones are ORed into the low nibble of the zeroed TBcd. out is written only
// on success.
bool Pack(const Dec& in, TBcd& out, int precision) {
  Dec d = in;
  Trim(d);
  if (d.places > 63 || precision > MaxFMTBcdFractionSize) return false;
  if (static_cast<int>(d.digits.size()) > precision) return false;
  TBcd b;
  b.Precision = static_cast<Byte>(d.digits.size());
  b.SignSpecialPlaces = static_cast<Byte>(d.places | (d.neg ? 0x80 : 0));
  for (size_t i = 0; i < d.digits.size(); ++i) {
    Byte nib = static_cast<Byte>(d.digits[i] - '0');
    if (i % 2 == 0) b.Fraction[i / 2] = static_cast<Byte>(nib << 4);
    else b.Fraction[i / 2] |= nib;
  }
  out = b;
  return true;
}

// Magnitude of the integer digits, or false beyond `limit`.
bool DigitsToUInt(const std::string& digits, unsigned __int128 limit, unsigned __int128& value) {
  value = 0;
  for (char c : digits) {
    // Checking after each digit keeps value at or below limit (at most 2^63 here) before the next
    // multiply, so the 128-bit arithmetic cannot overflow.
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > limit) return false;
  }
  return true;
}

// Accepts an optional sign, digits and at most one point, either the settings' separator or '.'.
// Any other character, a second point or text without digits fails. "-.5" reads as negative 0.5,
// and "5." as 5 with no places. After trimming, the result must fit in 64 digits and 63 places.
bool ParseDec(const String& text, Dec& d) {
  size_t i = 0, n = text.size();
  while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  while (n > i && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
  if (i < n && (text[i] == '-' || text[i] == '+')) d.neg = text[i++] == '-';
  bool point = false, any = false;
  char sep = FormatSettings.DecimalSeparator;
  for (; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      d.digits.push_back(c);
      if (point) ++d.places;
      any = true;
    } else if ((c == sep || c == '.') && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!any) return false;
  Trim(d);
  return d.places <= 63 && static_cast<int>(d.digits.size()) <= MaxFMTBcdFractionSize;
}

}  // namespace

Word BcdPrecision(const TBcd& Bcd) { return Bcd.Precision; }
Word BcdScale(const TBcd& Bcd) { return Bcd.SignSpecialPlaces & 0x3F; }
bool IsBcdNegative(const TBcd& Bcd) {
  // A set sign bit over all-zero digits does not count as negative.
  return (Bcd.SignSpecialPlaces & 0x80) != 0 && !IsZero(Unpack(Bcd));
}

bool CurrToBCD(Currency Curr, TBcd& BCD, int Precision, int Decimals) {
  if (Decimals < 0 || Decimals > 63) return false;
  Dec d;
  d.neg = Curr.Value < 0;
  // The magnitude is taken in 128 bits, so the most negative Int64 negates without overflow.
  unsigned __int128 mag = d.neg ? static_cast<unsigned __int128>(-static_cast<__int128>(Curr.Value))
                                : static_cast<unsigned __int128>(Curr.Value);
  d.digits = std::to_string(static_cast<unsigned long long>(mag));
  d.places = 4;
  // The raw value is read with 4 places. Padding to five digits gives at least one integer digit,
  // so raw 5 (0.0005) becomes "00005". Raw 123456 (12.3456) with Decimals 2 then rounds to "1235",
  // that is 12.35.
  if (d.digits.size() < 5) d.digits.insert(0, 5 - d.digits.size(), '0');
  Rescale(d, Decimals);
  return Pack(d, BCD, Precision);
}

bool BCDToCurr(const TBcd& BCD, Currency& Curr) {
  Dec d = Unpack(BCD);
  // After rescaling to 4 places, the digit string is the raw Currency value. The limit allows one
  // more for negatives, so the minimum Int64 fits.
  Rescale(d, 4);
  Trim(d);
  unsigned __int128 mag;
  const unsigned __int128 limit = static_cast<unsigned __int128>(INT64_MAX) + (d.neg ? 1 : 0);
  if (!DigitsToUInt(d.digits, limit, mag)) return false;
  Curr = Currency::FromRaw(d.neg ? static_cast<int64_t>(-static_cast<__int128>(mag)) : static_cast<int64_t>(mag));
  return true;
}

String BcdToStr(const TBcd& Bcd) {
  Dec d = Unpack(Bcd);
  Trim(d);
  size_t intLen = d.digits.size() - static_cast<size_t>(d.places);
  String s = d.neg ? "-" : "";
  // 0.5 trims to "5" with one place and no integer digits, so a "0" is supplied: "0.5".
  s += intLen == 0 ? String("0") : d.digits.substr(0, intLen);
  // Trailing zeros of the fraction are kept: they are the value's scale.
  if (d.places > 0) {
    s += FormatSettings.DecimalSeparator;
    s += d.digits.substr(intLen);
  }
  return s;
}

String FormatBcd(const String& Format, const TBcd& Bcd) { return FormatBcd(Format, Bcd, FormatSettings); }

String FormatBcd(const String& Format, const TBcd& Bcd, const TFormatSettings& Settings) {
  const Dec d = Unpack(Bcd);
  return sysutils_impl::FormatFloatText(Format, sysutils_impl::TFloatValue::OfDecimal(d.neg, d.digits, d.places),
                                        Settings);
}

bool TryStrToBcd(const String& Value, TBcd& Bcd) {
  Dec d;
  return ParseDec(Value, d) && Pack(d, Bcd, MaxFMTBcdFractionSize);
}

TBcd StrToBcd(const String& Value) {
  TBcd b;
  if (!TryStrToBcd(Value, b)) throw EConvertError("'%s' is not a valid BCD value", {Value});
  return b;
}

double BcdToDouble(const TBcd& Bcd) {
  Dec d = Unpack(Bcd);
  // Builds text such as "1234e-2" for 12.34, so the decimal is converted in a single strtod call.
  String s = (d.neg ? "-" : "") + d.digits + "e-" + std::to_string(d.places);
  return std::strtod(s.c_str(), nullptr);
}

TBcd DoubleToBcd(double Value) {
  if (!std::isfinite(Value)) throw EBcdOverflowException("BCD overflow");
  char buf[64];
  // Without a precision, to_chars gives the shortest form that reads back as Value. 1234.5 gives
  // "1.2345e+03": digits "12345", exponent 3, places 5-1-3 = 1.
  auto res = std::to_chars(buf, buf + sizeof(buf), Value, std::chars_format::scientific);
  String text(buf, res.ptr);
  // "-d.ddddde+xx": digits and exponent.
  Dec d;
  size_t i = 0;
  if (text[i] == '-') { d.neg = true; ++i; }
  size_t e = text.find('e');
  for (; i < e; ++i)
    if (text[i] != '.') d.digits.push_back(text[i]);
  int exp = std::atoi(text.c_str() + e + 1);
  // Value = 0.d1d2.. * 10^(exp+1): places = digits - 1 - exp.
  int places = static_cast<int>(d.digits.size()) - 1 - exp;
  // Large values have negative places: 1e20 is "1e+20" with places -20, so 20 zeros are appended,
  // giving an integer of 21 digits.
  if (places < 0) {
    d.digits.append(static_cast<size_t>(-places), '0');
    places = 0;
  }
  d.places = places;
  // Drop trailing zeros of the fraction.
  while (d.places > 0 && d.digits.back() == '0') {
    d.digits.pop_back();
    --d.places;
  }
  // Values needing more than 63 places are rounded to 63, so 1e-70 becomes 0. More than 64 digits,
  // as from 1e70, make Pack fail.
  if (d.places > 63) Rescale(d, 63);
  TBcd b;
  if (!Pack(d, b, MaxFMTBcdFractionSize)) throw EBcdOverflowException("BCD overflow");
  return b;
}

Int64 BcdToInt64(const TBcd& Bcd) {
  Dec d = Unpack(Bcd);
  // Dropping the fraction digits truncates toward zero, so -12.9 gives -12. Values below 1 leave
  // no digits and give 0.
  d.digits.resize(d.digits.size() - static_cast<size_t>(d.places));
  if (d.digits.empty()) return 0;
  unsigned __int128 mag;
  const unsigned __int128 limit = static_cast<unsigned __int128>(INT64_MAX) + (d.neg ? 1 : 0);
  if (!DigitsToUInt(d.digits, limit, mag)) throw EBcdOverflowException("BCD overflow");
  return d.neg ? static_cast<Int64>(-static_cast<__int128>(mag)) : static_cast<Int64>(mag);
}

TBcd Int64ToBcd(Int64 Value) {
  Dec d;
  d.neg = Value < 0;
  unsigned __int128 mag = d.neg ? static_cast<unsigned __int128>(-static_cast<__int128>(Value))
                                : static_cast<unsigned __int128>(Value);
  d.digits = std::to_string(static_cast<unsigned long long>(mag));
  TBcd b;
  // The magnitude has at most 19 digits, so Pack with 64 cannot fail here.
  Pack(d, b, MaxFMTBcdFractionSize);
  return b;
}

int BcdCompare(const TBcd& A, const TBcd& B) {
  Dec a = Unpack(A), b = Unpack(B);
  // Rescaling to the larger scale only pads, and Trim removes leading zeros, so equal-length digit
  // strings compare as numbers. Trim also drops the sign of zero, so -0 and 0 come out equal.
  int places = std::max(a.places, b.places);
  Rescale(a, places);
  Rescale(b, places);
  Trim(a);
  Trim(b);
  if (a.neg != b.neg) return a.neg ? -1 : 1;
  int mag = a.digits.size() != b.digits.size() ? (a.digits.size() < b.digits.size() ? -1 : 1)
                                                : a.digits.compare(b.digits);
  mag = mag < 0 ? -1 : (mag > 0 ? 1 : 0);
  return a.neg ? -mag : mag;
}

TBcd BcdAdd(const TBcd& A, const TBcd& B) {
  Dec a = Unpack(A), b = Unpack(B);
  const int places = std::max(a.places, b.places);
  Rescale(a, places);
  Rescale(b, places);
  // The extra column takes the final carry, and equal widths let the plain string comparison below
  // order magnitudes. For 9.5 + 0.75, the operands pad to "0950" and "0075", which sum to "1025",
  // that is 10.25.
  const size_t width = std::max(a.digits.size(), b.digits.size()) + 1;
  a.digits.insert(0, width - a.digits.size(), '0');
  b.digits.insert(0, width - b.digits.size(), '0');
  // Same signs add; different signs take the smaller magnitude from the
  // larger, whose sign the sum has.
  Dec sum;
  sum.places = places;
  sum.digits.assign(width, '0');
  if (a.neg == b.neg) {
    sum.neg = a.neg;
    int carry = 0;
    for (size_t i = width; i-- > 0;) {
      const int v = (a.digits[i] - '0') + (b.digits[i] - '0') + carry;
      sum.digits[i] = static_cast<char>('0' + v % 10);
      carry = v / 10;
    }
  } else {
    // Equal magnitudes produce a zero, whose sign Pack's Trim clears.
    const bool a_larger = a.digits >= b.digits;
    const Dec& big = a_larger ? a : b;
    const Dec& small = a_larger ? b : a;
    sum.neg = big.neg;
    int borrow = 0;
    for (size_t i = width; i-- > 0;) {
      int v = (big.digits[i] - '0') - (small.digits[i] - '0') - borrow;
      borrow = v < 0 ? 1 : 0;
      sum.digits[i] = static_cast<char>('0' + v + 10 * borrow);
    }
  }
  TBcd out;
  if (!Pack(sum, out, MaxFMTBcdFractionSize)) throw EBcdOverflowException("BCD overflow");
  return out;
}

bool NormalizeBcd(const TBcd& InBcd, TBcd& OutBcd, int Precision, int Scale) {
  // Scale is checked first because Rescale and Pack only handle 0..63 places; Precision is
  // enforced by Pack.
  if (Scale < 0 || Scale > 63) return false;
  Dec d = Unpack(InBcd);
  Rescale(d, Scale);
  return Pack(d, OutBcd, Precision);
}
