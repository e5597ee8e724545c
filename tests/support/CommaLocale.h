// While it lives, the format settings are those of a locale whose decimal
// separator is "," (and whose thousands are grouped by a blank) and whose
// dates are written day first, "dd/mm/yyyy", with times in whole seconds: a
// server reads such a date month first. The settings before are put back
// at its end.
#pragma once

#include "platform/rtl/SysUtils.h"

class TCommaLocale {
 public:
  TCommaLocale() {
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = ' ';
    FormatSettings.DateSeparator = '/';
    FormatSettings.ShortDateFormat = "dd/mm/yyyy";
    FormatSettings.TimeSeparator = ':';
    FormatSettings.LongTimeFormat = "hh:nn:ss";
    FormatSettings.ShortTimeFormat = "hh:nn";
  }
  ~TCommaLocale() { FormatSettings = saved_; }
  TCommaLocale(const TCommaLocale&) = delete;
  TCommaLocale& operator=(const TCommaLocale&) = delete;

 private:
  TFormatSettings saved_ = FormatSettings;
};
