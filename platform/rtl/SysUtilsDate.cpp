// Calendar arithmetic, FormatDateTime and reading dates and times.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Days before each month: row 0 is a common year and row 1 a leap year, picked by indexing with
// IsLeapYear's bool, and index 12 holds the year's length. A month m starts after t[m - 1] days
// and lasts t[m] - t[m - 1] days.
constexpr int kDaysTo[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
// Day number (0001-01-01 = 1) of 9999-12-31.
constexpr int kMaxDay = 3652059;

// Counts the days of the whole years before y as 365 each, adds the Gregorian leap days, then adds
// the days before the month and the day itself. For example, y = 2, m = 1, d = 1 gives 365 + 0 + 1
// = 366, and 9999-12-31 gives 3651694 + 334 + 31 = kMaxDay.
int DayNumber(int y, int m, int d) {
  int y1 = y - 1;
  return y1 * 365 + y1 / 4 - y1 / 100 + y1 / 400 + kDaysTo[IsLeapYear(static_cast<Word>(y))][m - 1] + d;
}

// Inverts DayNumber by peeling off 400-year cycles (146097 days), centuries (36524), four-year
// groups (1461) and single years (365) from the zero-based day t.
void SplitDayNumber(int day, Word& year, Word& month, Word& dayOfMonth) {
  int t = day - 1;
  int y = 1 + 400 * (t / 146097);
  t %= 146097;
  int c = t / 36524;
  // The last day of a 400-year cycle gives c = 4; clamping to 3 keeps it in the last century,
  // whose final year is the leap year that holds that extra day.
  if (c == 4) c = 3;
  t -= c * 36524;
  y += 100 * c + 4 * (t / 1461);
  t %= 1461;
  int q = t / 365;
  // Likewise the 31 December that ends a four-year group gives q = 4. For day 1461: t = 1460, q is
  // clamped to 3, t becomes 365 and y becomes 4, a leap year, so the result is month 12, day 31.
  if (q == 4) q = 3;
  t -= q * 365;
  y += q;
  const int* table = kDaysTo[IsLeapYear(static_cast<Word>(y))];
  // The loop below stops at the first month whose cumulative total exceeds t. It always stops by
  // month 12 because t is less than the year's length in table[12].
  int m = 1;
  while (t >= table[m]) ++m;
  year = static_cast<Word>(y);
  month = static_cast<Word>(m);
  dayOfMonth = static_cast<Word>(t - table[m - 1] + 1);
}

struct TDecoded {
  Word Year, Month, Day, Hour, Min, Sec, MSec;
  int DayOfWeek;  // 1 = Sunday
};

// Goes through DateTimeToTimeStamp, so the same range check, the same rounding to the millisecond
// and the same exceptions apply to every decode.
TDecoded Decode(TDateTime value) {
  TTimeStamp ts = DateTimeToTimeStamp(value);
  TDecoded d;
  SplitDayNumber(ts.Date, d.Year, d.Month, d.Day);
  // ts.Time is in milliseconds since midnight and is below one day, so the hour is 0..23.
  d.Hour = static_cast<Word>(ts.Time / 3600000);
  d.Min = static_cast<Word>(ts.Time / 60000 % 60);
  d.Sec = static_cast<Word>(ts.Time / 1000 % 60);
  d.MSec = static_cast<Word>(ts.Time % 1000);
  // Day number 1 (0001-01-01) gives 2, and every multiple of 7 gives 1, the Sunday of the field's
  // comment.
  d.DayOfWeek = ts.Date % 7 + 1;
  return d;
}

// Reads the clock on each call, through Now and DecodeDate.
Word CurrentYear() {
  Word y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

// A year of one or two digits in the century TwoDigitYearCenturyWindow puts it.
int WindowYear(int y, const TFormatSettings& fs) {
  // base is the first year of the window. For a current year of 1990 and a window of 30, base is
  // 1960: y = 5 becomes 1905, which lies before base and so becomes 2005, while y = 70 becomes
  // 1970.
  int base = CurrentYear() - fs.TwoDigitYearCenturyWindow;
  y += base / 100 * 100;
  // With a window of 0 or less, no year moves forward: the year stays in base's century.
  if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
  return y;
}

// ---------------------------------------------------------------------------
// FormatDateTime

// A run of one specifier letter (or any other character) in a format: the
// character, its token (the letter in upper case; "N" for "m" or "mm" after
// an hour: the minute) and how often it repeats. LastToken carries the last
// letter from run to run.
struct TFormatRun {
  char start, token;
  size_t count;
};

// The run counts only exact repeats of fmt[i], so "Mm" is two runs. Upper-case letters keep their
// own token, and non-letters keep the character itself as their token.
TFormatRun FormatRunAt(const String& fmt, size_t i, char& lastToken) {
  TFormatRun run{fmt[i], fmt[i], 1};
  if (run.start >= 'a' && run.start <= 'z') run.token = static_cast<char>(run.start - 32);
  while (i + run.count < fmt.size() && fmt[i + run.count] == run.start) ++run.count;
  if (run.token >= 'A' && run.token <= 'Z') {
    // An "m" run right after an hour reads as minutes even when non-letters such as ':' lie
    // between them, since only letters update lastToken.
    if (run.token == 'M' && lastToken == 'H') run.token = 'N';
    lastToken = run.token;
  }
  return run;
}

// The quoted text starting at fmt[i] (its quote character) and the
// characters it takes, closing quote included (a missing one: to the end).
String QuotedAt(const String& fmt, size_t i, size_t& count) {
  // For "'at' h" with i = 0, end is 3, count is 4 and the text is "at". For "'abc" (no closing
  // quote), end is 4, count is 4 and the text is "abc".
  size_t end = fmt.find(fmt[i], i + 1);
  if (end == String::npos) end = fmt.size();
  count = end - i + (end < fmt.size() ? 1 : 0);
  return fmt.substr(i + 1, end - i - 1);
}

// `what` has to be lower case: only the text's ASCII capitals are folded before comparing. Running
// past the end of s is a mismatch.
bool StartsWithNoCase(const String& s, size_t i, const char* what) {
  for (size_t k = 0; what[k] != '\0'; ++k) {
    if (i + k >= s.size()) return false;
    char ch = s[i + k];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    if (ch != what[k]) return false;
  }
  return true;
}

// Decodes the value once and appends to out_ while Append walks the format. Nested patterns from
// the settings are expanded by recursive Append calls into the same out_. fs_ is a reference, so
// the settings must outlive the formatter.
class TDateFormatter {
 public:
  TDateFormatter(TDateTime value, const TFormatSettings& fs) : d_(Decode(value)), fs_(fs) {}

  String Run(const String& fmt) {
    // An empty format is read as "C", the same as the "c" specifier.
    Append(fmt.empty() ? String("C") : fmt, 0);
    return out_;
  }

 private:
  // Pads with leading zeros up to `digits` but never truncates: Number(7, 2) gives "07" and
  // Number(123, 2) gives "123".
  void Number(int value, int digits) {
    String s = std::to_string(value);
    if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    out_ += s;
  }

  // The hour is on a 12-hour clock when the first unquoted "a" after it
  // starts an am/pm specifier (the search stops at the next hour).
  static bool TwelveHour(const String& fmt, size_t from) {
    char quote = 0;
    for (size_t i = from; i < fmt.size(); ++i) {
      char ch = fmt[i];
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == '\'' || ch == '"') {
        quote = ch;
      } else if (ch == 'a' || ch == 'A') {
        return StartsWithNoCase(fmt, i, "am/pm") || StartsWithNoCase(fmt, i, "a/p") ||
               StartsWithNoCase(fmt, i, "ampm");
      } else if (ch == 'h' || ch == 'H') {
        return false;
      }
    }
    return false;
  }

  void Append(const String& fmt, int depth) {
    // Each nested settings pattern is expanded with depth + 1, so a pattern that refers back to
    // itself expands at most three levels before stopping.
    if (depth > 2) return;  // patterns that include each other
    // lastToken is local to each call, so a nested pattern does not see the letters of the pattern
    // that included it.
    char lastToken = ' ';
    size_t i = 0;
    while (i < fmt.size()) {
      const auto [start, token, run_count] = FormatRunAt(fmt, i, lastToken);
      // Cases that consume a different number of characters overwrite count. Unknown characters,
      // '/' and ':' advance by one, so a run such as "//" still writes one separator per
      // character.
      size_t count = run_count;
      switch (token) {
        case 'Y':
          // "y" or "yy" writes two digits (year 1987 gives "87", year 5 gives "05"); three or more
          // letters write four.
          if (count <= 2) Number(d_.Year % 100, 2);
          else Number(d_.Year, 4);
          break;
        case 'M':
          // "m" writes the month unpadded and "mm" pads it to two digits. Three letters give the
          // short name and four or more the long one.
          if (count <= 2) Number(d_.Month, static_cast<int>(count));
          else if (count == 3) out_ += fs_.ShortMonthNames[d_.Month - 1];
          else out_ += fs_.LongMonthNames[d_.Month - 1];
          break;
        case 'D':
          // "d" and "dd" write the day of the month, "ddd" and "dddd" the weekday name, "ddddd"
          // the short date pattern, and six or more letters the long date pattern.
          if (count <= 2) Number(d_.Day, static_cast<int>(count));
          else if (count == 3) out_ += fs_.ShortDayNames[d_.DayOfWeek - 1];
          else if (count == 4) out_ += fs_.LongDayNames[d_.DayOfWeek - 1];
          else if (count == 5) Append(fs_.ShortDateFormat, depth + 1);
          else Append(fs_.LongDateFormat, depth + 1);
          break;
        case 'H': {
          int h = d_.Hour;
          // The lookahead starts after this hour run. On a 12-hour clock, 0 becomes 12 and 13
          // becomes 1.
          if (TwelveHour(fmt, i + count)) {
            h %= 12;
            if (h == 0) h = 12;
          }
          Number(h, count == 1 ? 1 : 2);
          break;
        }
        case 'N': Number(d_.Min, count == 1 ? 1 : 2); break;
        case 'S': Number(d_.Sec, count == 1 ? 1 : 2); break;
        // "z" writes milliseconds unpadded; "zz" and longer runs pad to three digits.
        case 'Z': Number(d_.MSec, count == 1 ? 1 : 3); break;
        // "t" expands the short time pattern; "tt" and longer runs expand the long one.
        case 'T': Append(count == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, depth + 1); break;
        case 'C':
          Append(fs_.ShortDateFormat, depth + 1);
          // Milliseconds are not checked, so a value whose only time is a few milliseconds prints
          // as the date alone.
          if (d_.Hour != 0 || d_.Min != 0 || d_.Sec != 0) {
            out_ += ' ';
            Append(fs_.LongTimeFormat, depth + 1);
          }
          break;
        case 'A':
          // AmPm reports how many characters it consumed, which replaces the run length. A run of
          // 'a' letters that is not a specifier therefore writes one letter per loop.
          count = AmPm(fmt, i);
          break;
        case '/':
          count = 1;
          out_ += fs_.DateSeparator;
          break;
        case ':':
          count = 1;
          out_ += fs_.TimeSeparator;
          break;
        case '\'':
        // QuotedAt sets count to cover both quotes, so the quoted text is copied without them.
        case '"': out_ += QuotedAt(fmt, i, count); break;
        default:
          count = 1;
          out_ += start;
          break;
      }
      i += count;
    }
  }

  // Writes an am/pm specifier at fmt[i]; returns the characters it used.
  size_t AmPm(const String& fmt, size_t i) {
    bool pm = d_.Hour >= 12;
    if (StartsWithNoCase(fmt, i, "am/pm")) {
      // Copies "am" or "pm" from the format itself, keeping its case: "AM/PM" at hour 15 writes
      // "PM".
      out_.append(fmt, pm ? i + 3 : i, 2);
      return 5;
    }
    if (StartsWithNoCase(fmt, i, "a/p")) {
      // For "a/p", writes the format's own 'a' or 'p' character, again keeping its case.
      out_ += fmt[pm ? i + 2 : i];
      return 3;
    }
    if (StartsWithNoCase(fmt, i, "ampm")) {
      out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
      return 4;
    }
    out_ += fmt[i];
    return 1;
  }

  TDecoded d_;
  const TFormatSettings& fs_;
  String out_;
};

// ---------------------------------------------------------------------------
// Reading dates and times

class TDateScanner {
 public:
  // Both s_ and fs_ are references that must outlive the scanner. pos_ only moves forward and is
  // shared by Date, Time and AtEnd, which is how TryStrToDateTime reads a time right after the
  // date.
  TDateScanner(const String& s, const TFormatSettings& fs) : s_(s), fs_(fs) {}

  // Skipping blanks here also advances pos_, so trailing blanks never cause a failure.
  bool AtEnd() {
    Blanks();
    return pos_ >= s_.size();
  }

  bool Date(TDateTime& value) {
    int n1, n2, n3, l1, l2, l3;
    // A date needs at least two numbers joined by DateSeparator, with blanks allowed around each.
    if (!Number(n1, l1) || !Char(fs_.DateSeparator) || !Number(n2, l2)) return false;
    int y, m, d, yearLength;
    if (Char(fs_.DateSeparator)) {
      if (!Number(n3, l3)) return false;
      char order = DateOrder();
      // A first number of three or four digits is taken as the year whatever ShortDateFormat says.
      // Otherwise the first of D, M or Y in that pattern picks the order.
      if (l1 > 2 || order == 'Y') {
        y = n1, m = n2, d = n3, yearLength = l1;
      } else if (order == 'D') {
        d = n1, m = n2, y = n3, yearLength = l3;
      } else {
        m = n1, d = n2, y = n3, yearLength = l3;
      }
      // Only a year of at most two digits, with at most two digits typed, is windowed, so "0099"
      // stays year 99.
      if (y <= 99 && yearLength <= 2) y = WindowYear(y);
    } else {
      // With two numbers the current year is used. A year-first pattern falls to month-then-day
      // here.
      y = CurrentYear();
      if (DateOrder() == 'D') d = n1, m = n2;
      else m = n1, d = n2;
    }
    // TryEncodeDate rejects impossible dates such as month 13 or day 31 in a 30-day month. Every
    // number has at most four digits, so it fits in a Word.
    return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), value);
  }

  bool Time(TDateTime& value) {
    // A marker may come before the hour, for example "PM 3:15".
    int base = AmPm();
    int hour, min = 0, sec = 0, msec = 0, len;
    if (!Number(hour, len)) return false;
    if (Char(fs_.TimeSeparator)) {
      if (!Number(min, len)) return false;
      if (Char(fs_.TimeSeparator)) {
        if (!Number(sec, len)) return false;
        // The decimal separator has to follow the seconds directly: unlike the other reads, no
        // blanks are skipped before it.
        if (pos_ < s_.size() && s_[pos_] == fs_.DecimalSeparator) {
          ++pos_;
          if (!Fraction(msec)) return false;
        }
      }
    }
    // Looks for a marker after the time only when none came before it.
    if (base < 0) base = AmPm();
    if (base >= 0) {
      // With a marker, the hour must be 1..12. 12 becomes 0 before the base is added, so 12 AM
      // gives 0, 12 PM gives 12 and 3 PM gives 15.
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour += base;
    }
    if (hour > 23 || min > 59 || sec > 59) return false;
    return TryEncodeTime(static_cast<Word>(hour), static_cast<Word>(min), static_cast<Word>(sec),
                         static_cast<Word>(msec), value);
  }

 private:
  // Treats every character code up to the space, control characters included, as a blank.
  void Blanks() {
    while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) <= ' ') ++pos_;
  }

  // Up to four digits after optional blanks.
  bool Number(int& value, int& length) {
    // A fifth digit is left in the text, so "12345" reads as 1234 and the read that follows then
    // fails on the leftover '5'.
    Blanks();
    size_t start = pos_;
    value = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && pos_ - start < 4)
      value = value * 10 + (s_[pos_++] - '0');
    length = static_cast<int>(pos_ - start);
    return length > 0;
  }

  // Decimal fraction of a second, as milliseconds (digits past the third dropped).
  bool Fraction(int& msec) {
    size_t start = pos_;
    msec = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      if (pos_ - start < 3) msec = msec * 10 + (s_[pos_] - '0');
      ++pos_;
    }
    size_t n = pos_ - start;
    // Scales the digits read to thousandths: "5" gives 500, "12" gives 120 and "12345" gives 123.
    for (size_t k = n; k < 3; ++k) msec *= 10;
    return n > 0;
  }

  bool Char(char ch) {
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == ch) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool Symbol(const String& symbol) {
    Blanks();
    // An empty symbol never matches, so empty TimeAMString or TimePMString settings fall through
    // to "AM" and "PM".
    if (symbol.empty() || pos_ + symbol.size() > s_.size()) return false;
    if (!SameText(s_.substr(pos_, symbol.size()), symbol)) return false;
    pos_ += symbol.size();
    return true;
  }

  // 0 for a morning marker, 12 for an afternoon one, -1 for none.
  int AmPm() {
    // The settings' own strings are tried before the English ones.
    if (Symbol(fs_.TimeAMString) || Symbol("AM")) return 0;
    if (Symbol(fs_.TimePMString) || Symbol("PM")) return 12;
    return -1;
  }

  // 'D', 'M' or 'Y': the first of day, month and year in ShortDateFormat.
  char DateOrder() const {
    char quote = 0;
    for (char ch : fs_.ShortDateFormat) {
      if (quote) {
        if (ch == quote) quote = 0;
        continue;
      }
      // Text in quotes is skipped, so letters inside a quoted literal never decide the order. When
      // no D, M or Y is found, month-first is assumed.
      if (ch == '\'' || ch == '"') quote = ch;
      char up = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
      if (up == 'D' || up == 'M' || up == 'Y') return up;
    }
    return 'M';
  }

  int WindowYear(int y) const { return ::WindowYear(y, fs_); }

  const String& s_;
  const TFormatSettings& fs_;
  size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// Reading a text laid out as a FormatDateTime format

// One element of a format, its shorthands (c, ddddd, t...) expanded.
struct TFormatElement {
  enum Kind { Year, Month, MonthName, Day, DayName, Hour, Minute, Second, MSec, AmPm, Blank, Literal };
  TFormatElement(Kind k, int digits = 0, String t = String()) : kind(k), max_digits(digits), text(std::move(t)) {}
  Kind kind;
  int max_digits;  // numbers: digits written at most
  String text;     // Literal: the text; AmPm: "am/pm", "a/p" or "ampm"
};

bool IsDatePart(TFormatElement::Kind k) {
  return k == TFormatElement::Year || k == TFormatElement::Month || k == TFormatElement::MonthName ||
         k == TFormatElement::Day || k == TFormatElement::DayName;
}

// Splits a format into elements the way TDateFormatter reads it.
void SplitFormat(const String& fmt, const TFormatSettings& fs, int depth, std::vector<TFormatElement>& out) {
  if (depth > 2) return;
  // Each space becomes its own Blank element, and every other character is appended to the Literal
  // just before it. So ", " becomes a Literal "," followed by a Blank.
  auto literal = [&](const String& text) {
    for (char ch : text) {
      if (ch == ' ') out.emplace_back(TFormatElement::Blank);
      else if (!out.empty() && out.back().kind == TFormatElement::Literal) out.back().text += ch;
      else out.emplace_back(TFormatElement::Literal, 0, String(1, ch));
    }
  };
  auto number = [&](TFormatElement::Kind kind, int digits) { out.emplace_back(kind, digits); };
  char lastToken = ' ';
  size_t i = 0;
  while (i < fmt.size()) {
    const auto [start, token, run_count] = FormatRunAt(fmt, i, lastToken);
    size_t count = run_count;
    switch (token) {
      // Numbers read back take up to two digits for "y"/"yy" and four for longer runs. Month, day,
      // hour, minute and second always allow two, whatever the run length.
      case 'Y': number(TFormatElement::Year, count <= 2 ? 2 : 4); break;
      case 'M':
        if (count <= 2) number(TFormatElement::Month, 2);
        else out.emplace_back(TFormatElement::MonthName);
        break;
      case 'D':
        if (count <= 2) number(TFormatElement::Day, 2);
        else if (count <= 4) out.emplace_back(TFormatElement::DayName);
        else SplitFormat(count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, fs, depth + 1, out);
        break;
      case 'H': number(TFormatElement::Hour, 2); break;
      case 'N': number(TFormatElement::Minute, 2); break;
      case 'S': number(TFormatElement::Second, 2); break;
      case 'Z': number(TFormatElement::MSec, 3); break;
      case 'T': SplitFormat(count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, fs, depth + 1, out); break;
      case 'C':
        // The time is written only when it is not midnight: the text may
        // end after the date (see TFormatReader).
        SplitFormat(fs.ShortDateFormat, fs, depth + 1, out);
        // The Blank also matches no blanks, so a date written with no time still matches up to
        // this point.
        out.emplace_back(TFormatElement::Blank);
        SplitFormat(fs.LongTimeFormat, fs, depth + 1, out);
        break;
      case 'A':
        // Uses the same lengths as TDateFormatter::AmPm so both sides split the format at the same
        // places.
        if (StartsWithNoCase(fmt, i, "am/pm")) {
          out.emplace_back(TFormatElement::AmPm, 0, "am/pm");
          count = 5;
        } else if (StartsWithNoCase(fmt, i, "a/p")) {
          out.emplace_back(TFormatElement::AmPm, 0, "a/p");
          count = 3;
        } else if (StartsWithNoCase(fmt, i, "ampm")) {
          out.emplace_back(TFormatElement::AmPm, 0, "ampm");
          count = 4;
        } else {
          literal(String(1, start));
          count = 1;
        }
        break;
      case '/': literal(String(1, fs.DateSeparator)); count = 1; break;
      case ':': literal(String(1, fs.TimeSeparator)); count = 1; break;
      case '\'':
      // Quoted spaces also become Blank elements, so inside quotes they match any run of blanks
      // too.
      case '"': literal(QuotedAt(fmt, i, count)); break;
      default:
        literal(String(1, start));
        count = 1;
        break;
    }
    i += count;
  }
}

// What the elements can read back: a whole date needs a day, a month and a
// year; a format with only some of them reads nothing.
TDateTimeFormatParts PartsOf(const std::vector<TFormatElement>& elements) {
  bool day = false, month = false, year = false, hour = false, some_date = false;
  for (const TFormatElement& e : elements) {
    day = day || e.kind == TFormatElement::Day;
    month = month || e.kind == TFormatElement::Month || e.kind == TFormatElement::MonthName;
    year = year || e.kind == TFormatElement::Year;
    hour = hour || e.kind == TFormatElement::Hour;
    some_date = some_date || IsDatePart(e.kind);
  }
  TDateTimeFormatParts parts;
  // "dd/mm" reads nothing, even when an hour follows it. "hh:nn" alone gives a time-only result.
  if (day && month && year) parts.Include(dfpDate);
  else if (some_date) return parts;
  // A time needs an hour element: "nn:ss" alone gives empty parts.
  if (hour) parts.Include(dfpTime);
  return parts;
}

// Reads a text against the elements of a format. Numbers take one digit up
// to as many as the format writes; names (months, days of the week, the
// am/pm markers) are matched without case; a blank of the format stands for
// any run of blanks, or none; other characters must stand as written. The
// am/pm marker may be left out (the hour is then read on a 24-hour clock),
// and the text may end before time elements: they are 0.
class TFormatReader {
 public:
  TFormatReader(const String& s, const TFormatSettings& fs) : s_(s), fs_(fs) {}

  bool Read(const std::vector<TFormatElement>& elements, TDateTime& value) {
    // Leading blanks are skipped before the first element.
    Blanks();
    for (size_t k = 0; k < elements.size(); ++k) {
      const TFormatElement& e = elements[k];
      // When the text runs out, the rest may hold only time, marker, blank or literal elements,
      // and these keep their defaults. Any date element still to come makes the read fail.
      if (pos_ >= s_.size()) {
        for (size_t rest = k; rest < elements.size(); ++rest)
          if (IsDatePart(elements[rest].kind)) return false;
        break;
      }
      if (!Element(e)) return false;
    }
    Blanks();
    // Trailing blanks are allowed, but any other character left over fails the read.
    if (pos_ < s_.size()) return false;
    return Value(elements, value);
  }

 private:
  bool Element(const TFormatElement& e) {
    switch (e.kind) {
      // The year also records how many digits were typed, so that Value windows only one- or
      // two-digit years.
      case TFormatElement::Year: return Number(e.max_digits, year_, year_digits_);
      case TFormatElement::Month: return Number(e.max_digits, month_);
      case TFormatElement::Day: return Number(e.max_digits, day_);
      case TFormatElement::Hour: return Number(e.max_digits, hour_);
      case TFormatElement::Minute: return Number(e.max_digits, min_);
      case TFormatElement::Second: return Number(e.max_digits, sec_);
      case TFormatElement::MSec: return Number(e.max_digits, msec_);
      case TFormatElement::MonthName: {
        // Long names first: a short name may begin a long one.
        for (const String* names : {fs_.LongMonthNames, fs_.ShortMonthNames})
          for (int m = 0; m < 12; ++m)
            if (Name(names[m])) {
              month_ = m + 1;
              return true;
            }
        return false;
      }
      case TFormatElement::DayName:
        // The weekday is matched and then dropped; it is never checked against the date.
        for (const String* names : {fs_.LongDayNames, fs_.ShortDayNames})
          for (int d = 0; d < 7; ++d)
            if (Name(names[d])) return true;
        return false;
      case TFormatElement::AmPm:
        // A marker is optional, so this case succeeds even when nothing matches. With "a/p" only
        // the letters a and p count. The settings strings are tried only for "ampm"; every other
        // form accepts English AM and PM.
        if (e.text == "a/p") {
          if (Name("a")) pm_ = 0;
          else if (Name("p")) pm_ = 12;
        } else {
          if ((e.text == "ampm" && Name(fs_.TimeAMString)) || Name("AM")) pm_ = 0;
          else if ((e.text == "ampm" && Name(fs_.TimePMString)) || Name("PM")) pm_ = 12;
        }
        return true;
      case TFormatElement::Blank:
        Blanks();
        return true;
      case TFormatElement::Literal:
        // compare limits the length to what is left, so a literal longer than the rest of the text
        // fails to match. The comparison is exact, with no case folding.
        if (s_.compare(pos_, e.text.size(), e.text) != 0) return false;
        pos_ += e.text.size();
        return true;
    }
    return false;
  }

  bool Value(const std::vector<TFormatElement>& elements, TDateTime& value) const {
    const TDateTimeFormatParts parts = PartsOf(elements);
    // A format with neither a whole date nor an hour reads nothing.
    if (parts.Empty()) return false;
    // Without a date part, the date stays 0 and the result is a time alone.
    TDateTime date = 0, time = 0;
    if (parts.Contains(dfpDate)) {
      int year = year_;
      if (year_digits_ <= 2) year = WindowYear(year, fs_);
      // Each number is capped at 65535 before narrowing to Word, so an oversized number cannot
      // wrap into a valid one.
      if (!TryEncodeDate(static_cast<Word>(std::min(year, 65535)), static_cast<Word>(std::min(month_, 65535)),
                         static_cast<Word>(std::min(day_, 65535)), date))
        return false;
    }
    int hour = hour_;
    if (pm_ >= 0) {
      if (hour == 0 || hour > 12) return false;
      // 12 AM gives 0, 12 PM gives 12 and 7 PM gives 19.
      hour = hour % 12 + pm_;
    }
    if (hour > 23 || min_ > 59 || sec_ > 59 || msec_ > 999) return false;
    if (!TryEncodeTime(static_cast<Word>(hour), static_cast<Word>(min_), static_cast<Word>(sec_),
                       static_cast<Word>(msec_), time))
      return false;
    // Before day zero, the time counts away from zero: date -2 with time 0.25 gives -2.25.
    value = date >= 0 ? date + time : date - time;
    return true;
  }

  void Blanks() {
    while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) <= ' ') ++pos_;
  }

  bool Number(int max_digits, int& value) {
    int digits;
    return Number(max_digits, value, digits);
  }
  // No blanks are skipped, and reading stops at max_digits. So "0830" read with "hhnn" gives hour
  // 08 and minutes 30, while "7:05" read with "hh" takes the hour "7" alone.
  bool Number(int max_digits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && digits < max_digits) {
      value = value * 10 + (s_[pos_++] - '0');
      ++digits;
    }
    return digits > 0;
  }

  // The name at the reading place, without case (whole characters: a
  // Cyrillic letter and its other case take as many bytes).
  bool Name(const String& name) {
    if (name.empty() || pos_ + name.size() > s_.size()) return false;
    const String here = s_.substr(pos_, name.size());
    // The exact byte match is tried first; AnsiSameText handles the other case.
    if (here != name && !AnsiSameText(here, name)) return false;
    pos_ += name.size();
    return true;
  }

  const String& s_;
  const TFormatSettings& fs_;
  size_t pos_ = 0;
  // Fields start at 0, so time elements left out of the text read as midnight. They are never
  // reset, so each reader serves one Read.
  int year_ = 0, year_digits_ = 0, month_ = 0, day_ = 0, hour_ = 0, min_ = 0, sec_ = 0, msec_ = 0;
  int pm_ = -1;  // 0 morning, 12 afternoon, -1 no marker
};

}  // namespace

// ===========================================================================

bool IsLeapYear(Word Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

Word MonthDays(Word Year, Word Month) {
  // Returns 0 for a month out of range, which lets TryEncodeDate reject every day of it.
  if (Month < 1 || Month > 12) return 0;
  const int* t = kDaysTo[IsLeapYear(Year)];
  return static_cast<Word>(t[Month] - t[Month - 1]);
}

bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Date) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > MonthDays(Year, Month)) return false;
  // The day number is shifted so that day number DateDelta encodes as 0.
  Date = DayNumber(Year, Month, Day) - DateDelta;
  return true;
}

bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Time) {
  if (Hour >= 24 || Min >= 60 || Sec >= 60 || MSec >= 1000) return false;
  // Gives the fraction of the day: 12:00:00.000 is 43200000 milliseconds, half a day, so 0.5.
  Time = (Hour * 3600000.0 + Min * 60000.0 + Sec * 1000.0 + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(Word Year, Word Month, Word Day) {
  TDateTime d;
  if (!TryEncodeDate(Year, Month, Day, d)) throw EConvertError("Invalid argument to date encode");
  return d;
}

TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec) {
  TDateTime t;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, t)) throw EConvertError("Invalid argument to time encode");
  return t;
}

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime) {
  // Day numbers 1..kMaxDay, i.e. years 1..9999.
  if (!(DateTime > -DateDelta && DateTime < kMaxDay - DateDelta + 1))
    throw EConvertError("'%s' is not a valid timestamp", {FloatToStr(DateTime)});
  // The time of day is rounded within its own day: 23:59:59.9996 stays on
  // its day (a time-only value does not wrap to midnight, the last day of
  // the calendar does not run out of it).
  const double days = std::trunc(DateTime);
  const double ms = std::round(std::fabs(DateTime - days) * MSecsPerDay);
  TTimeStamp ts;
  ts.Date = DateDelta + static_cast<Integer>(days);
  // 23:59:59.9996 rounds to a whole day of milliseconds, and the clamp keeps it at 23:59:59.999.
  ts.Time = static_cast<Integer>(std::min<double>(ms, MSecsPerDay - 1));
  return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp) {
  if (TimeStamp.Time < 0 || TimeStamp.Time >= MSecsPerDay || TimeStamp.Date < 1 || TimeStamp.Date > kMaxDay)
    throw EConvertError("'%d.%d' is not a valid timestamp", {TimeStamp.Date, TimeStamp.Time});
  double days = TimeStamp.Date - DateDelta;
  double time = static_cast<double>(TimeStamp.Time) / MSecsPerDay;
  // Negative days take the time away from zero, as in the reader's Value.
  return days >= 0 ? days + time : days - time;
}

void DecodeDate(TDateTime Date, Word& Year, Word& Month, Word& Day) {
  SplitDayNumber(DateTimeToTimeStamp(Date).Date, Year, Month, Day);
}

void DecodeTime(TDateTime Time, Word& Hour, Word& Min, Word& Sec, Word& MSec) {
  // Decodes the date too, so a value outside years 1..9999 throws even though only the time is
  // returned.
  TDecoded d = Decode(Time);
  Hour = d.Hour, Min = d.Min, Sec = d.Sec, MSec = d.MSec;
}

void DecodeDateTime(TDateTime Value, Word& Year, Word& Month, Word& Day, Word& Hour, Word& Min, Word& Sec,
                    Word& MSec) {
  TDecoded d = Decode(Value);
  Year = d.Year, Month = d.Month, Day = d.Day, Hour = d.Hour, Min = d.Min, Sec = d.Sec, MSec = d.MSec;
}

// Uses the same rule as Decode: 1 is Sunday.
Integer DayOfWeek(TDateTime Date) { return DateTimeToTimeStamp(Date).Date % 7 + 1; }

TDateTime Now() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  // Converts the clock to the local calendar with localtime_r.
  localtime_r(&now.tv_sec, &local);
  // A leap second (tm_sec = 60) is clamped to 59 so that EncodeTime does not throw. tv_nsec /
  // 1000000 is always 0..999.
  return EncodeDate(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
                    static_cast<Word>(local.tm_mday)) +
         EncodeTime(static_cast<Word>(local.tm_hour), static_cast<Word>(local.tm_min),
                    static_cast<Word>(std::min(local.tm_sec, 59)), static_cast<Word>(now.tv_nsec / 1000000));
}

// Now is never before day zero, so floor keeps only its date.
TDateTime Date() { return std::floor(Now()); }

TDateTime Time() {
  TDateTime n = Now();
  return n - std::floor(n);
}

TDateTime IncMonth(TDateTime Date, Integer NumberOfMonths) {
  TTimeStamp ts = DateTimeToTimeStamp(Date);
  Word y, m, d;
  SplitDayNumber(ts.Date, y, m, d);
  // Counts months from year 0: year 3, month 11, plus 3 months gives 36 + 10 + 3 = 49, which is
  // year 4, month 2.
  int64_t months = static_cast<int64_t>(y) * 12 + (m - 1) + NumberOfMonths;
  // Allows results from year 1 through year 9999 only.
  if (months < 12 || months >= 10000 * 12) throw EConvertError("Invalid argument to date encode");
  Word ny = static_cast<Word>(months / 12), nm = static_cast<Word>(months % 12 + 1);
  // Clamps the day to the target month's length, so the 31st plus one month lands on the last day
  // of the next month. ts.Time is left as it was, so the time of day carries over.
  ts.Date = DayNumber(ny, nm, std::min(d, MonthDays(ny, nm)));
  return TimeStampToDateTime(ts);
}

String FormatDateTime(const String& Format, TDateTime DateTime) {
  return FormatDateTime(Format, DateTime, FormatSettings);
}
String FormatDateTime(const String& Format, TDateTime DateTime, const TFormatSettings& Settings) {
  return TDateFormatter(DateTime, Settings).Run(Format);
}

String DateToStr(TDateTime Date) { return DateToStr(Date, FormatSettings); }
// "ddddd" expands ShortDateFormat, "tt" expands LongTimeFormat, and "c" writes the date plus the
// time unless it is midnight.
String DateToStr(TDateTime Date, const TFormatSettings& Settings) { return FormatDateTime("ddddd", Date, Settings); }
String TimeToStr(TDateTime Time) { return TimeToStr(Time, FormatSettings); }
String TimeToStr(TDateTime Time, const TFormatSettings& Settings) { return FormatDateTime("tt", Time, Settings); }
String DateTimeToStr(TDateTime DateTime) { return DateTimeToStr(DateTime, FormatSettings); }
String DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings) {
  return FormatDateTime("c", DateTime, Settings);
}

bool TryStrToDate(const String& S, TDateTime& Value) { return TryStrToDate(S, Value, FormatSettings); }
bool TryStrToDate(const String& S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateScanner scan(S, Settings);
  TDateTime d;
  // Value is written only on success, and AtEnd rejects any text left after the date.
  if (!scan.Date(d) || !scan.AtEnd()) return false;
  Value = d;
  return true;
}

bool TryStrToTime(const String& S, TDateTime& Value) { return TryStrToTime(S, Value, FormatSettings); }
bool TryStrToTime(const String& S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateScanner scan(S, Settings);
  TDateTime t;
  if (!scan.Time(t) || !scan.AtEnd()) return false;
  Value = t;
  return true;
}

bool TryStrToDateTime(const String& S, TDateTime& Value) { return TryStrToDateTime(S, Value, FormatSettings); }
bool TryStrToDateTime(const String& S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateScanner scan(S, Settings);
  TDateTime d, t = 0;
  // A date may stand alone or be followed by a time. If that fails, the whole string is read again
  // from the start as a time alone.
  if (scan.Date(d) && (scan.AtEnd() || (scan.Time(t) && scan.AtEnd()))) {
    Value = d >= 0 ? d + t : d - t;
    return true;
  }
  return TryStrToTime(S, Value, Settings);
}

TDateTime StrToDate(const String& S) { return StrToDate(S, FormatSettings); }
TDateTime StrToDate(const String& S, const TFormatSettings& Settings) {
  TDateTime v;
  if (!TryStrToDate(S, v, Settings)) throw EConvertError("'%s' is not a valid date", {S});
  return v;
}

TDateTime StrToTime(const String& S) { return StrToTime(S, FormatSettings); }
TDateTime StrToTime(const String& S, const TFormatSettings& Settings) {
  TDateTime v;
  if (!TryStrToTime(S, v, Settings)) throw EConvertError("'%s' is not a valid time", {S});
  return v;
}

TDateTime StrToDateTime(const String& S) { return StrToDateTime(S, FormatSettings); }
TDateTime StrToDateTime(const String& S, const TFormatSettings& Settings) {
  TDateTime v;
  if (!TryStrToDateTime(S, v, Settings)) throw EConvertError("'%s' is not a valid date and time", {S});
  return v;
}

TDateTimeFormatParts DateTimeFormatParts(const String& Format, const TFormatSettings& Settings) {
  std::vector<TFormatElement> elements;
  // An empty format means "c", as in FormatDateTime.
  SplitFormat(Format.empty() ? String("c") : Format, Settings, 0, elements);
  return PartsOf(elements);
}

bool TryStrToDateTimeFormat(const String& S, const String& Format, TDateTime& Value) {
  return TryStrToDateTimeFormat(S, Format, Value, FormatSettings);
}
bool TryStrToDateTimeFormat(const String& S, const String& Format, TDateTime& Value, const TFormatSettings& Settings) {
  std::vector<TFormatElement> elements;
  SplitFormat(Format.empty() ? String("c") : Format, Settings, 0, elements);
  // The format is split with the same settings that the text is read with, so the separators and
  // the names stay consistent.
  return TFormatReader(S, Settings).Read(elements, Value);
}
