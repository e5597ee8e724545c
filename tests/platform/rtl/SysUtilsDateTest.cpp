// Calendar arithmetic, FormatDateTime and reading dates and times.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/rtl/SysUtils.h"

namespace {

// Default settings; the expectations show their short date as m/d/yyyy and their long time as
// hh:nn:ss on a 24-hour clock.
TFormatSettings English() { return TFormatSettings(); }

// Decimal comma, dot as the date separator, day-first short date, and a long date ending in a
// quoted literal.
TFormatSettings Russian() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.DateSeparator = '.';
  fs.ShortDateFormat = "dd.mm.yyyy";
  fs.LongDateFormat = "d mmmm yyyy 'г.'";
  // Index 1 is February, as the expectations below show; every other month keeps its default name.
  fs.LongMonthNames[1] = "февраль";
  return fs;
}

// Date and time; before 1899-12-30 the time is subtracted from the (negative) day.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  TDateTime date = EncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d));
  TDateTime time = EncodeTime(static_cast<Word>(h), static_cast<Word>(n), static_cast<Word>(s), static_cast<Word>(ms));
  // A negative date counts its time forward from the start of its day, stored as a subtraction.
  // For 1899-12-29 06:00 that is -1 - 0.25 = -1.25, not -0.75.
  return date >= 0 ? date + time : date - time;
}

// The year of Now: expectations for texts with no year, or with a two-digit year, depend on it.
Word ThisYear() {
  Word y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

}  // namespace

TEST(SysUtilsDate, EncodeDecode) {
  // Day 0 is 1899-12-30; the calendar runs from 1-1-1 (-693593) to 9999-12-31 (2958465), with a
  // whole day per unit and a quarter day for 6:00.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
  TDateTime t;
  EXPECT_FALSE(TryEncodeDate(2023, 13, 1, t));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, t));

  // Every 997th day of the calendar survives decode and encode.
  for (int day = -693593; day <= 2958465; day += 997) {
    Word y, m, d;
    DecodeDate(day, y, m, d);
    ASSERT_EQ(EncodeDate(y, m, d), day) << y << "-" << m << "-" << d;
  }

  Word y, m, d, h, n, s, ms;
  DecodeDateTime(-1.25, y, m, d, h, n, s, ms);  // before 1899-12-30 the time still counts forward
  EXPECT_EQ((std::array<Word, 7>{y, m, d, h, n, s, ms}), (std::array<Word, 7>{1899, 12, 29, 6, 0, 0, 0}));
  DecodeDateTime(At(2003, 2, 5, 14, 7, 9, 45), y, m, d, h, n, s, ms);
  EXPECT_EQ((std::array<Word, 7>{y, m, d, h, n, s, ms}), (std::array<Word, 7>{2003, 2, 5, 14, 7, 9, 45}));
  // 0.99999999999 of a day is 86399999.999 ms, which would round up to the next midnight. Rounding
  // is kept within the day, giving 23:59:59.999.
  DecodeTime(0.99999999999, h, n, s, ms);  // rounds to the millisecond, within the day
  EXPECT_EQ((std::array<Word, 4>{h, n, s, ms}), (std::array<Word, 4>{23, 59, 59, 999}));
  // Values outside the calendar, and NaN, are rejected rather than decoded.
  EXPECT_THROW(DecodeDate(1e10, y, m, d), EConvertError);
  EXPECT_THROW(DecodeDate(std::nan(""), y, m, d), EConvertError);
}

TEST(SysUtilsDate, CalendarHelpers) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(MonthDays(2024, 2), 29);
  EXPECT_EQ(MonthDays(2023, 2), 28);
  EXPECT_EQ(MonthDays(2023, 12), 31);
  // 1 is Sunday and 7 is Saturday.
  EXPECT_EQ(DayOfWeek(0), 7);                      // 1899-12-30 was a Saturday
  // -1.25 lies in day -1, a Friday; the subtracted time does not move it to day -2.
  EXPECT_EQ(DayOfWeek(-1.25), 6);                  // Friday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);  // Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 7)), 1);  // Sunday

  // IncMonth keeps the day unless the target month is shorter: January 31 becomes February 29 in a
  // leap year. The time of day is carried along.
  EXPECT_EQ(IncMonth(At(2024, 1, 31)), At(2024, 2, 29));
  EXPECT_EQ(IncMonth(At(2024, 3, 31, 10), -1), At(2024, 2, 29, 10));
  // November 2023 plus 14 months: 11 + 14 = 25, which is the 1st month of 2025. Negative counts
  // borrow years the same way.
  EXPECT_EQ(IncMonth(At(2023, 11, 15), 14), At(2025, 1, 15));
  EXPECT_EQ(IncMonth(At(2023, 1, 15), -13), At(2021, 12, 15));
  EXPECT_THROW(IncMonth(At(9999, 12, 1), 1), EConvertError);

  // A timestamp keeps whole days from DateDelta (TDateTime day 0 is DateDelta) and milliseconds
  // since midnight. -1.25 is day DateDelta - 1 at 6 × 3600000 ms.
  TTimeStamp ts = DateTimeToTimeStamp(-1.25);
  EXPECT_EQ(ts.Date, DateDelta - 1);
  EXPECT_EQ(ts.Time, 6 * 3600000);
  EXPECT_EQ(TimeStampToDateTime(ts), -1.25);
  // The time of day rounds within its day: no wrap to midnight, no day past
  // the end of the calendar.
  ts = DateTimeToTimeStamp(0.9999999999);
  EXPECT_EQ(ts.Date, DateDelta);
  EXPECT_EQ(ts.Time, MSecsPerDay - 1);
  ts = DateTimeToTimeStamp(-1.9999999999);
  EXPECT_EQ(ts.Date, DateDelta - 1);
  EXPECT_EQ(ts.Time, MSecsPerDay - 1);
  // 863999999 / 864000000 of a day is 86399999.9 ms, which rounds to the last millisecond of the
  // last day rather than to a day past 9999-12-31.
  ts = DateTimeToTimeStamp(At(9999, 12, 31) + 863999999 / 864000000.0);
  EXPECT_EQ(ts.Date, 3652059);
  EXPECT_EQ(ts.Time, MSecsPerDay - 1);
  // 1234 / 864000000 of a day is 123.4 ms, so the time is 43200000 + 123 = 43200123.
  EXPECT_EQ(DateTimeToTimeStamp(0.5 + 1234.0 / 864000000.0).Time, 43200123);
  EXPECT_EQ(TimeStampToDateTime({43200000, DateDelta + 2}), 2.5);
  // A negative time, or a day count of 0, is rejected.
  EXPECT_THROW(TimeStampToDateTime({-1, DateDelta}), EConvertError);
  EXPECT_THROW(TimeStampToDateTime({0, 0}), EConvertError);

  // Date is the whole day of today and Time the fraction within it, so Date has no fraction and
  // Time lies in [0, 1).
  TDateTime now = Now(), today = Date(), time = Time();
  EXPECT_LE(today, now);
  EXPECT_LT(now, today + 1.0001);
  EXPECT_GE(time, 0);
  EXPECT_LT(time, 1);
  EXPECT_EQ(today, std::floor(today));
  EXPECT_GE(ThisYear(), 2024);
}

TEST(SysUtilsDate, FormatDateTime) {
  const TFormatSettings us = English();
  const TDateTime dt = At(2003, 2, 5, 14, 7, 9, 45);  // a Wednesday
  struct Case {
    const char* format;
    TDateTime value;
    const char* expected;
  };
  // A few of the cases show the token rules. m right after an h token means minutes, even across a
  // quoted literal. Otherwise mm is the month. An am/pm marker switches h to a 12-hour clock
  // unless it is quoted. c and the empty format drop a zero time. Unknown characters such as [q]
  // are copied as written.
  const Case cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", dt, "2003-02-05 14:07:09.045"},
      {"d/m/yy", dt, "5/2/03"},
      {"YYYY MM DD", dt, "2003 02 05"},
      {"ddd dddd", dt, "Wed Wednesday"},
      {"mmm mmmm", dt, "Feb February"},
      {"h:mm", dt, "14:07"},  // m after h is the minute
      {"hh:mm:ss", dt, "14:07:09"},
      {"hh 'x' mm", dt, "14 x 07"},
      {"dd mm", dt, "05 02"},
      {"hh:nn mm", dt, "14:07 02"},
      {"h:nn am/pm", dt, "2:07 pm"},
      {"h:nn AM/PM", dt, "2:07 PM"},
      {"h:nn a/p", dt, "2:07 p"},
      {"hh ampm", dt, "02 PM"},
      {"h:nn am/pm", At(2003, 2, 5, 0, 30), "12:30 am"},
      {"h 'am/pm' hh", dt, "14 am/pm 14"},
      {"z|s|n", At(2003, 2, 5, 1, 2, 3, 4), "4|3|2"},
      {"c", dt, "2/5/2003 14:07:09"},
      {"c", At(2003, 2, 5), "2/5/2003"},
      {"", dt, "2/5/2003 14:07:09"},
      {"ddddd", dt, "2/5/2003"},
      {"dddddd", dt, "Wednesday, February 5, 2003"},
      {"t|tt", dt, "14:07|14:07:09"},
      {"'Day' d \"mm\"", dt, "Day 5 mm"},
      {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
      {"[q]", dt, "[q]"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value, us), c.expected) << c.format;

  const TFormatSettings ru = Russian();
  // A / in the format writes the DateSeparator, here a dot.
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd", dt, ru), "2003.02.05");
  // dddddd writes LongDateFormat, using the replaced month name and the quoted literal.
  EXPECT_EQ(FormatDateTime("dddddd", dt, ru), "5 февраль 2003 г.");
  EXPECT_EQ(DateToStr(dt, ru), "05.02.2003");
  EXPECT_EQ(TimeToStr(dt, ru), "14:07:09");
  EXPECT_EQ(DateTimeToStr(dt, ru), "05.02.2003 14:07:09");

  // ShortDateFormat names c, which names ShortDateFormat again; FormatDateTime has to end such a
  // cycle instead of expanding it forever.
  TFormatSettings looping = us;  // patterns that name each other stop
  looping.ShortDateFormat = "ddddd|c";
  EXPECT_NO_THROW(FormatDateTime("c", dt, looping));
}

TEST(SysUtilsDate, StrToDateOrdersAndYears) {
  const Word year = ThisYear();
  TFormatSettings us = English(), ru = Russian(), iso = English();
  iso.ShortDateFormat = "yyyy-mm-dd";
  iso.DateSeparator = '-';
  struct Case {
    const TFormatSettings* fs;
    const char* text;
    TDateTime expected;
  };
  // Separators and the order of day and month follow the settings. A missing year is this year,
  // spaces around the text or its parts are skipped, and a first number of three or more digits is
  // read as the year.
  const Case cases[] = {
      {&us, "2/5/2003", At(2003, 2, 5)},
      {&us, " 12/31/1999 ", At(1999, 12, 31)},
      {&us, "2/5", At(year, 2, 5)},
      {&ru, "05.02.2003", At(2003, 2, 5)},
      {&ru, "5.2.2003", At(2003, 2, 5)},
      {&ru, "5 . 2 . 2003", At(2003, 2, 5)},
      {&ru, "2003.02.05", At(2003, 2, 5)},  // a long first number is the year
      {&ru, "5.2", At(year, 2, 5)},
      {&ru, "01.01.0099", At(99, 1, 1)},  // four digits: taken as written
      {&iso, "2003-02-05", At(2003, 2, 5)},
      {&iso, "03-02-05", At(2003, 2, 5)},
      {&iso, "2-5", At(year, 2, 5)},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToDate(c.text, *c.fs), c.expected) << c.text;

  // Two-digit years: the window puts them within 100 years starting 50 years
  // back; window 0 puts them in the current century.
  ru.TwoDigitYearCenturyWindow = 50;
  // With this year at 2030, base is 1980: 79 becomes 1979, which is below 1980, so it is 2079; 80
  // becomes 1980 and stays there.
  int base = year - 50;
  auto windowed = [&](int yy) {
    int y = yy + base / 100 * 100;
    return y < base ? y + 100 : y;
  };
  for (int yy : {0, 30, 74, 75, 99}) {
    String text = "01.01." + String(yy < 10 ? "0" : "") + std::to_string(yy);
    EXPECT_EQ(StrToDate(text, ru), At(windowed(yy), 1, 1)) << text;
  }
  // A one-digit year goes through the same window.
  EXPECT_EQ(StrToDate("1.1.3", ru), At(windowed(3), 1, 1));
  // Window 0 puts every two-digit year in the current century, e.g. 99 into the century of this
  // year.
  ru.TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(StrToDate("01.01.99", ru), At(year / 100 * 100 + 99, 1, 1));

  // Rejected: a day past the month's end, letters, nothing, four parts, text left over, a
  // separator other than the settings', and a five-digit year.
  for (const char* bad : {"31.02.2003", "abc", "", "1.2.3.4", "05.02.2003x", "05/02/2003", "12345.1.1"})
    EXPECT_THROW(StrToDate(bad, ru), EConvertError) << bad;
  try {
    StrToDate("31.02.2003", ru);
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'31.02.2003' is not a valid date");
  }
}

TEST(SysUtilsDate, StrToTimeAndDateTime) {
  const TFormatSettings us = English(), ru = Russian();
  struct Case {
    const char* text;
    TDateTime expected;
  };
  // Spaces around parts are skipped, and the am/pm marker may come before or after the time. 12 AM
  // is midnight and 12 PM is noon. Seconds take a decimal fraction that keeps milliseconds, so
  // .12345 gives 123.
  const Case times[] = {
      {"14:07", EncodeTime(14, 7, 0, 0)},
      {"14:07:09", EncodeTime(14, 7, 9, 0)},
      {" 14 : 07 ", EncodeTime(14, 7, 0, 0)},
      {"14", EncodeTime(14, 0, 0, 0)},
      {"2:07 PM", EncodeTime(14, 7, 0, 0)},
      {"2:07pm", EncodeTime(14, 7, 0, 0)},
      {"PM 2:07", EncodeTime(14, 7, 0, 0)},
      {"12:00 AM", 0},
      {"12:30 PM", EncodeTime(12, 30, 0, 0)},
      {"14:07:09.5", EncodeTime(14, 7, 9, 500)},  // a decimal fraction of the second
      {"14:07:09.045", EncodeTime(14, 7, 9, 45)},
      {"14:07:09.12345", EncodeTime(14, 7, 9, 123)},
  };
  for (const Case& c : times) EXPECT_EQ(StrToTime(c.text, us), c.expected) << c.text;
  // Out of range hours, minutes or seconds are rejected. So are a marker on a 24-hour value (13
  // PM) or an hour of 0 with a marker, an empty part, a trailing dot and trailing text.
  for (const char* bad : {"25:00", "13:00 PM", "0:30 AM", "14:60", "14:", "x", "14:07:09.", "14:07 x"})
    EXPECT_THROW(StrToTime(bad, us), EConvertError) << bad;
  // The fraction of a second uses the settings' DecimalSeparator, here a comma.
  EXPECT_EQ(StrToTime("14:07:09,5", ru), EncodeTime(14, 7, 9, 500));

  EXPECT_EQ(StrToDateTime("05.02.2003 14:07:09", ru), At(2003, 2, 5, 14, 7, 9));
  EXPECT_EQ(StrToDateTime("05.02.2003", ru), At(2003, 2, 5));
  // A time alone gives day 0 with that time.
  EXPECT_EQ(StrToDateTime("14:07", ru), EncodeTime(14, 7, 0, 0));
  EXPECT_EQ(StrToDateTime("2/5/2003 2:07 PM", us), At(2003, 2, 5, 14, 7));
  // Before 1899-12-30 the time is subtracted from the day, as in At.
  EXPECT_EQ(StrToDateTime("12.12.1899 06:00", ru), EncodeDate(1899, 12, 12) - 0.25);
  try {
    StrToDateTime("05.02.2003 x", ru);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'05.02.2003 x' is not a valid date and time");
  }
  EXPECT_THROW(StrToTime("x", us), EConvertError);
  // A failed Try leaves the output value as it was.
  TDateTime v = 123;
  EXPECT_FALSE(TryStrToDateTime("", v, ru));
  EXPECT_EQ(v, 123);

  // Text written by DateTimeToStr reads back.
  for (TDateTime dt : {At(2003, 2, 5, 14, 7, 9), At(1850, 6, 1, 23, 59, 59), At(2024, 2, 29)}) {
    // Each value is written and read back under both settings, including a date before day 0 and a
    // leap day.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(dt, ru), ru), dt);
    EXPECT_EQ(StrToDateTime(DateTimeToStr(dt, us), us), dt);
  }
}

// A text laid out as a format reads back: what FormatDateTime writes, and
// what a user types into a field shown with that format.
TEST(SysUtilsDate, StrToDateTimeFormatReadsWhatTheFormatWrites) {
  const TFormatSettings us = English(), ru = Russian();
  const TDateTime stamp = At(2024, 1, 2, 22, 20, 35, 7);
  struct Case {
    const TFormatSettings* fs;
    const char* format;
    TDateTime written;  // written with the format, then read back
    TDateTime expected;
  };
  const Case cases[] = {
      {&us, "dd.mm.yyyy", stamp, At(2024, 1, 2)},
      {&us, "dd.mm.yyyy hh:mm AMPM", stamp, At(2024, 1, 2, 22, 20)},
      {&us, "dd.mm.yyyy hh:mm AMPM", At(2024, 1, 2, 0, 5), At(2024, 1, 2, 0, 5)},  // 12:05 AM
      {&us, "hh:mm AMPM", EncodeTime(12, 40, 0, 0), EncodeTime(12, 40, 0, 0)},     // 12:40 PM
      {&us, "c", stamp, At(2024, 1, 2, 22, 20, 35)},
      {&us, "c", At(2024, 1, 2), At(2024, 1, 2)},  // midnight: the date alone
      {&us, "yyyymmdd hhnnss.zzz", stamp, stamp},
      {&us, "d mmm yyyy h:n:s a/p", stamp, At(2024, 1, 2, 22, 20, 35)},
      {&us, "dddd, mmmm d, yyyy", stamp, At(2024, 1, 2)},
      {&us, "yyyy-mm-dd'T'hh:nn", stamp, At(2024, 1, 2, 22, 20)},
      {&us, "m/d/yy", stamp, At(2024, 1, 2)},
      {&ru, "dd.mm.yyyy", At(1899, 12, 12, 6), At(1899, 12, 12)},
      {&ru, "dd/mm/yyyy hh:nn", At(1899, 12, 12, 6), At(1899, 12, 12, 6)},
      {&ru, "d mmmm yyyy", At(2003, 2, 5), At(2003, 2, 5)},  // февраль
      {&ru, "dddddd", At(2003, 2, 5), At(2003, 2, 5)},
  };
  for (const Case& c : cases) {
    // Text written with the format; the expected value keeps only the fields the format holds,
    // e.g. hh:mm drops the seconds.
    const String text = FormatDateTime(c.format, c.written, *c.fs);
    // -1 as a start value; a failed read must leave it, as the next test checks.
    TDateTime v = -1;
    EXPECT_TRUE(TryStrToDateTimeFormat(text, c.format, v, *c.fs)) << c.format << ": " << text;
    EXPECT_EQ(v, c.expected) << c.format << ": " << text;
  }
}

TEST(SysUtilsDate, StrToDateTimeFormatTakesWhatAUserTypes) {
  const TFormatSettings us = English(), ru = Russian();
  TFormatSettings century = English();
  century.TwoDigitYearCenturyWindow = 0;  // two digits: this century
  const Word year = ThisYear();
  struct Case {
    const TFormatSettings* fs;
    const char* format;
    const char* text;
    TDateTime expected;  // -1: not read
  };
  // Typed text may leave out leading zeros, surrounding spaces, the marker (then 24 hours) or the
  // whole time part, and month names match in any case, short or long. The day, month and year are
  // required, and the separators must be the format's.
  const Case cases[] = {
      {&us, "dd.mm.yyyy", "2.1.2024", At(2024, 1, 2)},
      {&us, "dd.mm.yyyy", " 02.01.2024 ", At(2024, 1, 2)},
      {&century, "dd.mm.yyyy", "02.01.24", At(year / 100 * 100 + 24, 1, 2)},
      {&us, "dd.mm.yyyy hh:mm AMPM", "02.01.2024 10:20pm", At(2024, 1, 2, 22, 20)},
      {&us, "dd.mm.yyyy hh:mm AMPM", "02.01.2024 22:20", At(2024, 1, 2, 22, 20)},  // no marker: 24 hours
      {&us, "dd.mm.yyyy hh:mm AMPM", "02.01.2024", At(2024, 1, 2)},                // the time left out
      {&us, "dd.mm.yyyy hh:mm AMPM", "02.01.2024 10", At(2024, 1, 2, 10)},
      {&us, "d mmm yyyy", "2 JAN 2024", At(2024, 1, 2)},
      {&us, "d mmm yyyy", "2 January 2024", At(2024, 1, 2)},
      {&ru, "d mmmm yyyy", "5 ФЕВРАЛЬ 2003", At(2003, 2, 5)},
      {&us, "dd.mm.yyyy", "1/2/2024", -1},  // another separator: not this format
      {&us, "dd.mm.yyyy", "02.01", -1},     // no year
      {&us, "dd.mm.yyyy", "31.02.2024", -1},
      {&us, "dd.mm.yyyy", "02.01.2024x", -1},
      {&us, "dd.mm.yyyy", "", -1},
      {&us, "dd.mm.yyyy hh:mm AMPM", "02.01.2024 13:20 PM", -1},
      {&us, "dd.mm.yyyy hh:mm AMPM", "02.01.2024 10:61", -1},
      {&us, "hh:mm", "24:00", -1},
      {&us, "mmmm yyyy", "January 2024", -1},  // no day: reads nothing
      {&us, "dd.mm", "02.01", -1},
  };
  for (const Case& c : cases) {
    // On failure v must stay -1, so each case checks both the result and that the value was left
    // alone.
    TDateTime v = -1;
    EXPECT_EQ(TryStrToDateTimeFormat(c.text, c.format, v, *c.fs), c.expected != -1) << c.format << ": " << c.text;
    EXPECT_EQ(v, c.expected) << c.format << ": " << c.text;
  }

  // The parts that TryStrToDateTimeFormat can read from a format: date when day, month and year
  // are all there, time when it has an hour.
  EXPECT_EQ(DateTimeFormatParts("dd.mm.yyyy", us), TDateTimeFormatParts{dfpDate});
  EXPECT_EQ(DateTimeFormatParts("hh:mm AMPM", us), TDateTimeFormatParts{dfpTime});
  // The empty format counts as c, which holds both date and time.
  EXPECT_EQ(DateTimeFormatParts("", us), (TDateTimeFormatParts{dfpDate, dfpTime}));
  // No day, so no date part, and the time alone does not count either: the set is empty.
  EXPECT_EQ(DateTimeFormatParts("mmmm yyyy hh:nn", us), TDateTimeFormatParts{});
  EXPECT_EQ(DateTimeFormatParts("'day' d 'of' mmm yyyy", us), TDateTimeFormatParts{dfpDate});
}
