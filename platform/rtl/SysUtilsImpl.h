// Shared pieces of the SysUtils implementation files (not a public header).
#pragma once

#include "platform/rtl/SysUtils.h"

namespace sysutils_impl {

// A floating value, an exact currency value or an exact decimal: Digits
// (no sign, no leading zeros; empty for zero) of which the last Scale are
// after the point.
struct TFloatValue {
  bool IsCurrency = false;
  double D = 0;
  Currency C;
  bool IsDecimal = false;
  bool Negative = false;
  String Digits;
  int Scale = 0;
  static TFloatValue Of(double v) { return {false, v, {}, false, false, {}, 0}; }
  static TFloatValue Of(Currency c) { return {true, 0, c, false, false, {}, 0}; }
  // Digits may carry leading zeros and a '-' is not part of them.
  static TFloatValue OfDecimal(bool Negative, String Digits, int Scale);
  bool Exact() const { return IsCurrency || IsDecimal; }
};

// FloatToStrF for any kind of value; Precision is clamped to 1..18 for
// doubles, 1..19 for currency and 1..max(19, digits) for decimals.
String FloatToText(const TFloatValue& Value, TFloatFormat Format, int Precision, int Digits,
                   const TFormatSettings& Settings);
String FormatFloatText(const String& Format, const TFloatValue& Value, const TFormatSettings& Settings);

}  // namespace sysutils_impl
