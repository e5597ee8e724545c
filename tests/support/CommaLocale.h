// While it lives, the format settings are those of a locale whose decimal
// separator is "," (and whose thousands are grouped by a blank); the
// settings before are put back at its end.
#pragma once

#include "platform/rtl/SysUtils.h"

class TCommaLocale {
 public:
  TCommaLocale() {
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = ' ';
  }
  ~TCommaLocale() { FormatSettings = saved_; }
  TCommaLocale(const TCommaLocale&) = delete;
  TCommaLocale& operator=(const TCommaLocale&) = delete;

 private:
  TFormatSettings saved_ = FormatSettings;
};
