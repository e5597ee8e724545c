// libFuzzer target for the data grid driven as a user drives it: one form
// with two grids on one data source over a TpFIBDataSet of an embedded
// database table of 30 rows (INTEGER key, Cyrillic VARCHAR, NUMERIC(18,4),
// DATE, BOOLEAN, a lookup key, TIMESTAMP with fractions of a second). Grid 1
// has footers (a count and sums), the filter row, multi-select, a lookup
// column, a pick-list column, check boxes and sorting on titles; grid 2 has
// a sum footer of its own.
//
// An input's first byte chooses the dataset's configuration: with (B & 3)
// == 1 the limited cache model (a window of 100 records read around the
// current one, bookmarks that hold keys) over 270 more rows (IDs 101-370,
// added in the transaction rolled back after the input). The lookup
// column's field keeps the cities in its lookup cache, or with B & 4 reads
// each through the city dataset. With B & 8 the process's locale reads
// dates as m/d/yyyy (the dataset shows its own forms, dd.mm.yyyy and
// dd.mm.yyyy hh:mm AMPM, whatever the locale). Then a sequence of operations follows,
// each an opcode byte (taken modulo the number of operations) and its
// arguments:
//   00 key K        a key stroke: K & 0x1F a key of kKeys, 0x20 Shift,
//                   0x40 Ctrl, 0x80 Alt (modifier keys pressed around it)
//   01 char C       a typed character: kChars[C % size]
//   02 text N C..   N % 16 typed characters
//   03 press A R    mouse press at a place (below); 04 move; 05 release
//   06 click A R    press and release; 07 dblclick A R: a double click
//        A: (A >> 5) the place: 0 cell, 1 the cell's button edge (its upper
//           half; with Shift its lower half), 2 title, 3 title's lowest
//           band, 4 title's right border, 5 indicator, 6 filter-row cell,
//           7 footer cell; A & 0x1F the data column
//        R: R & 0x0F the data row (14: the current record's row, for a
//           cell, its button and an indicator; 15: an indicator's title
//           cell), 0x10 Shift, 0x20 Ctrl, 0x40 right button, 0x80 grid 2
//   08 wheel D      (int8) D % 4 notches (0 counts as one down)
//   09 time D       the window timers' clock advances (D + 1) * 25 ms
//   0A answer A     confirmations are answered Yes/OK (A odd) or No/Cancel
//   0B dataset D    made elsewhere: close, open, close and open, Refresh,
//                   FullRefresh (D % 5)
//   0C filter F     the dataset's Filter := kFilters[F % size] and Filtered
//                   on; the empty text turns Filtered off (the filter row's
//                   host filter with it)
//   0D sort S       a local sort (DoSort) by field S % 6, descending with 0x80
//   0E other del K  another attachment deletes ID K % 32 + 1 and commits
//   0F other edit K V   another attachment sets AMOUNT and NAME of ID K % 32 + 1
//   10 cached C     CachedUpdates on, off, ApplyUpdates, CancelUpdates (C % 4)
//   11 add col F    grid 1 gets a column of field F % 8 (kColumnFields)
//   12 free col I   grid 1's column I % count is freed
//   13 move col I J grid 1's column I moves to J
//   14 grid2        grid 2 is freed, or made again
//   15 find F       the find dialog opens modeless on grid 1 (as a host's
//                   command would) with kFindTexts[F % size]
//   16 find act A   in the open find dialog: A % 8: Find next, Close, type
//                   a text, next direction, next match kind, Match Case,
//                   Match Format, next "Find in" item (the column searched)
//   17 option O     grid 1's option O % 9 toggles (kOptions; clearselection:
//                   dghClearSelection, without which a cell edits while
//                   records stay selected)
//   18 clipboard X  another program puts kClipTexts[X % size] on the
//                   clipboard
//   19 column C I   grid 1's column I % count: (C & 7) % 6 of kColumnActs:
//                   Visible toggles; ButtonStyle := kButtonStyles[(C >> 3)
//                   % 5]; its cells read-only (its OnGetCellParams)
//                   toggle; its most-recently-used list (active, adding)
//                   toggles; DblClickNextVal toggles; DisplayFormat :=
//                   kFormats[(C >> 3) % size]
//   1A export E     grid 1 exports ((E & 3) % 3: text, CSV, VCLDBIF) its
//                   selection, or with E & 4 all records, to a stream; with
//                   E & 8 it copies them to the clipboard
//   1B deleted D    UpdateRecordTypes: deleted records shown (D odd) or not
//   1C locate K     the dataset Locates ID K % 32 + 1, or with K >= 128
//                   101 + (K - 128) * 2 (a host's search)
//   1D retype D     a date typed as grid 1's cell shows it: the cell of PAID
//                   (D & 1 == 0) or TS (grid 1 gets a column of it when it
//                   has none) of the current record is clicked, its editor
//                   opened (F2) and its text selected; then typed: with
//                   D & 2 == 0 the text the cell shows, else another value
//                   in the format the cell shows (days (D >> 2) % 16 - 8
//                   away, TS also D >> 2 times 1 h 1 min 1.007 s later)
// While a modal dialog is open (Ctrl+F's find dialog), the operations go to
// it; a message dialog is answered at once as the answer setting says.
// tests/fuzz/datagrid_seed.py writes and reads this format as text.
//
// After every operation the target checks: the grids' current row is the
// dataset's current record, and their current column a visible one; every
// selected bookmark names a record the dataset shows, in dataset order, and
// goes to the record that was selected (followed through changes of its
// key); each footer equals the sum or count computed over the dataset's
// records (exactly; in the limited model a row another attachment changed
// may count as the record showed it before, until a new window is read),
// or shows the overflow mark beyond the Currency range;
// every drop-down a cell editor says is open (its list, calendar,
// calculator, most-recently-used list) is a visible window of its own on
// top, on the screen, at its editor's left edge just below it (or above it),
// and no other drop-down of an editor shows;
// a shown cell editor holds the current cell, and a lookup cell's editor
// the city of the key its record holds (for a key of no city, as for Null,
// the special row's text or nothing); the dataset's controls are enabled
// again; and nothing reached the server that the input did not type or
// confirm: a trigger writes every change of the table to an audit table,
// and each change this attachment made must be a confirmed delete of a
// record that was selected or current, or a post of what the record showed
// (its values, the cell editor's text, a key chosen from a list), while the
// records the dataset shows equal the table's rows. Also: a field whose
// cells are read-only never changes (but by text typed before the host made
// them so), and a key typed into such a cell leaves its text; a timestamp
// changed without a typed time keeps its time of day; a step of an up-down
// button or a double click's next value moves one increment from what the
// cell showed; a
// typed NAME written under an adding most-recently-used list joins it; a
// walk over the records (an export, copy, cut, the delete of the
// selection) puts a text pending in a cell into its record, or reports the
// field's refusal and keeps the text in the cell of the record still edited
// (a delete or clear of the selection before its question is asked); a text
// pending in a cell belongs to a record being edited; and what an export of
// the selection
// (or of all records) wrote, as text or CSV, is exactly the cells the grid
// shows selected; a date or time typed as its cell shows it (the retype
// operation) is taken: written as the value it names (the same text as
// the cell showed: the value, or the value without what the format hides),
// never refused. After the input's last operation the form's pixels on the
// screen equal what it paints by itself (the grids and their editors,
// QScreen::grabWindow against QWidget::grab). A broken rule prints what
// broke and aborts.
//
// Reset between inputs: the form and its components are made anew; the
// attachment's transaction (never committed) is rolled back; the rows the
// other attachment changed are restored by key from a copy of the table.
// Window timers run on a manual clock, so an input always does the same.
//
// FUZZ_DATAGRID_VERBOSE set: each operation and each error is printed.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <array>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>


#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEhFindDlgs.h"
#include "grid/datagrid/DBGridEhImpExp.h"
#include "grid/toolkit/CalculatorEh.h"
#include "grid/toolkit/ToolCtrlsEh.h"
#include "platform/rtl/Streams.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiInternal.h"
#include "platform/gui/Popup.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/UnitInit.h"
#include "tests/fuzz/GuiFuzz.h"
#include "tests/support/LocalGridFeatures.h"
#include "tests/support/ShownPaint.h"
#include "tests/support/fb/FIBTestSupport.h"

namespace {

using namespace fuzzgui;

constexpr size_t kMaxOperations = 64;
// The window's pixels are compared with the form's own paint after an
// input's last operation, and with FUZZ_SHOWN_EVERY=N after every Nth too
// (a comparison paints the whole form, about a sixth of an input's time).
const size_t kShownEvery = [] {
  const char* every = std::getenv("FUZZ_SHOWN_EVERY");
  return every != nullptr && std::atoi(every) > 0 ? static_cast<size_t>(std::atoi(every)) : size_t{0};
}();

// ---------------------------------------------------------------------------
// Tables of the input's choices

struct TKeyChoice {
  int qt;
  const char* name;
};
const TKeyChoice kKeys[] = {
    {Qt::Key_Up, "Up"},         {Qt::Key_Down, "Down"},       {Qt::Key_Left, "Left"},     {Qt::Key_Right, "Right"},
    {Qt::Key_Tab, "Tab"},       {Qt::Key_Return, "Enter"},    {Qt::Key_Escape, "Esc"},    {Qt::Key_F2, "F2"},
    {Qt::Key_Insert, "Insert"}, {Qt::Key_Delete, "Delete"},   {Qt::Key_Home, "Home"},     {Qt::Key_End, "End"},
    {Qt::Key_PageUp, "PgUp"},   {Qt::Key_PageDown, "PgDn"},   {Qt::Key_Backspace, "Backspace"},
    {Qt::Key_Space, "Space"},   {Qt::Key_C, "C"},             {Qt::Key_V, "V"},           {Qt::Key_A, "A"},
    {Qt::Key_X, "X"},           {Qt::Key_F, "F"},             {Qt::Key_Apostrophe, "Quote"},
    {Qt::Key_Control, "Ctrl"},  {Qt::Key_Shift, "Shift"},     {Qt::Key_F4, "F4"},         {Qt::Key_Enter, "KpEnter"},
};
constexpr int kKeyCount = static_cast<int>(std::size(kKeys));

const char* const kChars[] = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", ",", "-", "+", " ", "a",
    "d", "e", "i", "k", "l", "n", "o", "r", "t", "u", "x", "а", "в", "е", "и", "к",
    "м", "н", "о", "р", "с", "т", "у", "ш", "щ", "я", "ё", "Б", "И", "М", "П", "Щ",
    "Ж", "Ё", "😀", "🐟", "𝔸", "'", "\"", "/", ":", "=", "<", ">", "(", ")", "%", "_",
};
constexpr int kCharCount = static_cast<int>(std::size(kChars));

const char* const kFilters[] = {"ID > 10", "AMOUNT > 0", "AMOUNT is null", "CITY_ID = 1 or ID < 5", "NAME like 'М%'",
                                "ID <= 3", "not (ID = 5)", "ID > 100",       ""};
const char* const kFindTexts[] = {"", "М", "ЩУК", "ёлк", "1", "Москва", "x😀", "30"};
const char* const kClipTexts[] = {
    "",
    "7",
    "Пётр",
    "12.5",
    "31\tНовый\t1.25\t01.02.2021\tTrue\t2",
    "1\tИван\r\n2\tПётр\r\n",
    "😀🐟",
    "-922337203685477.5807",
};
const char* const kDataSetOps[] = {"close", "open", "reopen", "refresh", "fullrefresh"};
const char* const kCachedOps[] = {"on", "off", "apply", "cancel"};
const char* const kFindActs[] = {"next", "close", "text", "direction", "match", "case", "format", "findin"};
const char* const kOptions[] = {"alwaysshoweditor", "rowselect", "enterastab", "incsearch", "deleteaction",
                                "cutaction",        "frozen",    "filterrow",  "clearselection"};
constexpr int kOptionCount = static_cast<int>(std::size(kOptions));
const char* const kPlaces[] = {"cell", "button", "title", "band", "border", "indicator", "filter", "footer"};
const char* const kSortFields[] = {"ID", "NAME", "AMOUNT", "PAID", "FLAG", "CITY_ID"};
const char* const kColumnFields[] = {"ID", "NAME", "AMOUNT", "PAID", "FLAG", "CITY", "CITY_ID", "TS"};

// The cities of the lookup column (two share a name).
struct TCity {
  int id;
  const char* name;
};
const TCity kCities[] = {{1, "Москва"}, {2, "Минск"},  {3, "Київ"},   {4, "Берлин"},
                         {5, "Москва"}, {6, "Ёлкино"}, {7, "Щукино"}, {8, "Рыбное 🐟"}};

const char* const kColumnActs[] = {"visible", "button", "readonly", "mru", "nextval", "format"};
const char* const kButtonStyles[] = {"auto", "ellipsis", "none", "updown", "dropdown"};  // TColumnButtonStyleEh
const char* const kFormats[] = {"", "0.0000", "#,##0.00", "0", "dd.mm.yyyy hh:nn:ss.zzz"};
const char* const kExportKinds[] = {"text", "csv", "vcldbif"};
const char* const kConfigs[] = {"normal", "limited"};

enum TOpCode : uint8_t {
  opKey, opChar, opText, opPress, opMove, opRelease, opClick, opDblClick, opWheel, opTime, opAnswer,
  opDataSet, opFilter, opSort, opOtherDelete, opOtherEdit, opCached, opAddColumn, opFreeColumn, opMoveColumn,
  opGrid2, opFind, opFindAct, opOption, opClipboard, opColumn, opExport, opDeleted, opLocate, opRetype, kOpCount
};
const char* const kOpNames[] = {"key",      "char",      "text",       "press",  "move",     "release",   "click",
                                "dblclick", "wheel",     "time",       "answer", "dataset",  "filter",    "sort",
                                "otherdel", "otheredit", "cached",     "addcol", "freecol",  "movecol",   "grid2",
                                "find",     "findact",   "option",     "clipboard", "column",  "export",    "deleted",
                                "locate",   "retype"};
static_assert(std::size(kOpNames) == kOpCount);

// ---------------------------------------------------------------------------
// Values of the table's columns, exactly

enum TCol : int { cID, cNAME, cAMOUNT, cPAID, cFLAG, cCITY, cTS, kCols };
const char* const kColNames[kCols] = {"ID", "NAME", "AMOUNT", "PAID", "FLAG", "CITY_ID", "TS"};
// A TIMESTAMP's value in ten-thousandths of a second from 30.12.1899 (an
// earlier one negative), and those of a day.
constexpr int64_t kTicksPerDay = 864000000;
// The day of a timestamp's value and its time of day (never negative).
int64_t DayOf(int64_t Ticks) { return Ticks >= 0 ? Ticks / kTicksPerDay : -((-Ticks + kTicksPerDay - 1) / kTicksPerDay); }
int64_t TimeOfDay(int64_t Ticks) { return Ticks - DayOf(Ticks) * kTicksPerDay; }
// A TDateTime's ticks: before 30.12.1899 its whole part counts the days
// back and its fraction the time of day forward (-1.25: 29.12.1899 06:00).
int64_t TicksOf(TDateTime D) {
  const double days = std::trunc(D);
  return static_cast<int64_t>(days) * kTicksPerDay + std::llround(std::fabs(D - days) * static_cast<double>(kTicksPerDay));
}

struct TVal {
  bool null = true;
  int64_t n = 0;  // integer, ten-thousandths, days or 0/1
  String s;
  bool operator==(const TVal& O) const { return null == O.null && (null || (n == O.n && s == O.s)); }
  bool operator!=(const TVal& O) const { return !(*this == O); }
};
using TRowVals = std::array<TVal, kCols>;

String ValText(int Col, const TVal& V) {
  if (V.null) return "NULL";
  switch (Col) {
    case cNAME: return "'" + V.s + "'";
    case cAMOUNT: return CurrToStr(Currency::FromRaw(V.n));
    case cPAID: return DateToStr(static_cast<double>(V.n));
    case cTS: {
      const int64_t day = DayOf(V.n), t = TimeOfDay(V.n);
      char frac[32];
      std::snprintf(frac, sizeof frac, " %02d:%02d:%02d.%04d", static_cast<int>(t / 36000000),
                    static_cast<int>(t / 600000 % 60), static_cast<int>(t / 10000 % 60), static_cast<int>(t % 10000));
      return DateToStr(static_cast<double>(day)) + frac;
    }
    case cFLAG: return V.n != 0 ? "true" : "false";
    default: return std::to_string(V.n);
  }
}

String RowText(const TRowVals& R) {
  String t;
  for (int c = 0; c < kCols; ++c) t += (c > 0 ? ", " : "") + ValText(c, R[c]);
  return t;
}

// A column's value from a field or a statement's column (either has the
// same accessors).
template <class TSource>
TVal ValOf(int Col, TSource* S) {
  TVal v;
  if (S == nullptr || S->IsNull()) return v;
  v.null = false;
  switch (Col) {
    case cNAME: v.s = S->AsString(); break;
    case cAMOUNT: v.n = S->AsCurrency().Value; break;
    case cPAID: v.n = static_cast<int64_t>(std::trunc(S->AsDateTime())); break;
    case cTS: v.n = TicksOf(S->AsDateTime()); break;
    case cFLAG: v.n = S->AsBoolean() ? 1 : 0; break;
    default: v.n = S->AsInteger(); break;
  }
  return v;
}
TVal FieldVal(int Col, TField* F) { return ValOf(Col, F); }
TVal SqlVal(int Col, TFIBXSQLVAR* V) { return ValOf(Col, V); }

// What a column of the edited record may be written as.
struct TExpect {
  enum Kind { kValue, kAny, kOneOf } kind = kValue;
  std::vector<TVal> values;
  bool Accepts(int Col, const TVal& V) const {
    if (kind == kAny) return true;
    for (const TVal& e : values) {
      if (e == V) return true;
      // A decimal typed with more places may be rounded either way.
      if (Col == cAMOUNT && kind == kOneOf && !e.null && !V.null && std::llabs(e.n - V.n) <= 1 && e.s == "~")
        return true;
    }
    return false;
  }
  String Text(int Col) const {
    if (kind == kAny) return "anything";
    String t;
    for (const TVal& e : values) t += (t.empty() ? "" : " or ") + ValText(Col, e);
    return t;
  }
};

int ColOf(const String& FieldName) {
  for (int c = 0; c < kCols; ++c)
    if (FieldName == kColNames[c]) return c;
  return -1;
}

// The value of a decimal text with up to four places, or the two values
// around it with more (false: no plain decimal).
bool DecimalOf(const String& Text, TExpect& E) {
  size_t i = 0;
  bool neg = false;
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) neg = Text[i++] == '-';
  __int128 v = 0;
  int digits = 0, places = -1;
  bool more = false;
  for (; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      if (places >= 4) {
        more = more || c != '0';
        continue;
      }
      if (places >= 0) ++places;
      v = v * 10 + (c - '0');
      if (v > (static_cast<__int128>(1) << 70)) return false;
    } else if (c == '.' && places < 0) {
      places = 0;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  for (int d = std::max(places, 0); d < 4; ++d) v *= 10;
  if (neg) v = -v;
  if (v > std::numeric_limits<int64_t>::max() - 1 || v < std::numeric_limits<int64_t>::min() + 1) return false;
  TVal t;
  t.null = false;
  t.n = static_cast<int64_t>(v);
  if (more) {
    t.s = "~";  // either neighbour
    E.kind = TExpect::kOneOf;
  }
  E.values = {t};
  return true;
}

String TrimSpaces(const String& S) {
  const size_t a = S.find_first_not_of(' ');
  if (a == String::npos) return String();
  return S.substr(a, S.find_last_not_of(' ') - a + 1);
}

// A date or time as a cell shows it: "dd.mm.yyyy", then a time of day
// " h:nn" or " hh:nn", ":ss" and "." with digits of a second to follow, " AM"
// or " PM" last (written and read here, not by the product).
struct TShownDate {
  bool ok = false;
  int64_t day = 0;        // days since 30.12.1899
  bool time = false;      // a time of day follows the date
  int64_t ticks = 0;      // its ten-thousandths of a second
  int hour_digits = 2;
  bool seconds = false;
  int frac_digits = 0;    // digits after the seconds
  bool half_day = false;  // AM or PM
};

const std::chrono::sys_days kDayZero = std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / 30};

TShownDate ParseShownDate(const String& T) {
  TShownDate d;
  size_t at = 0;
  auto num = [&](size_t Len, int& V) {
    if (at + Len > T.size()) return false;
    V = 0;
    for (size_t i = at; i < at + Len; ++i) {
      if (T[i] < '0' || T[i] > '9') return false;
      V = V * 10 + (T[i] - '0');
    }
    at += Len;
    return true;
  };
  auto sep = [&](char C) { return at < T.size() && T[at++] == C; };
  int dd = 0, mm = 0, yy = 0;
  if (!num(2, dd) || !sep('.') || !num(2, mm) || !sep('.') || !num(4, yy)) return d;
  const std::chrono::year_month_day ymd{std::chrono::year{yy}, std::chrono::month{static_cast<unsigned>(mm)},
                                        std::chrono::day{static_cast<unsigned>(dd)}};
  if (!ymd.ok()) return d;
  d.day = (std::chrono::sys_days{ymd} - kDayZero).count();
  if (at < T.size()) {
    int h = 0, m = 0, sec = 0;
    if (!sep(' ')) return d;
    d.hour_digits = at + 1 < T.size() && T[at + 1] == ':' ? 1 : 2;
    if (!num(static_cast<size_t>(d.hour_digits), h) || !sep(':') || !num(2, m) || m > 59) return d;
    if (at < T.size() && T[at] == ':') {
      ++at;
      d.seconds = true;
      if (!num(2, sec) || sec > 59) return d;
    }
    int64_t frac = 0;
    if (d.seconds && at < T.size() && T[at] == '.') {
      ++at;
      for (int64_t scale = 1000; at < T.size() && T[at] >= '0' && T[at] <= '9'; ++at, scale /= 10) {
        frac += (T[at] - '0') * scale;
        ++d.frac_digits;
      }
      if (d.frac_digits == 0 || d.frac_digits > 4) return d;
    }
    if (T.compare(at, String::npos, " AM") == 0 || T.compare(at, String::npos, " PM") == 0) {
      d.half_day = true;
      if (h < 1 || h > 12) return d;
      h = h % 12 + (T[at + 1] == 'P' ? 12 : 0);
      at = T.size();
    }
    if (at != T.size() || h > 23) return d;
    d.time = true;
    d.ticks = (h * 3600 + m * 60 + sec) * int64_t{10000} + frac;
  }
  d.ok = true;
  return d;
}

// A date and time in the layout of D; its fraction of a second (whole
// milliseconds) in three digits.
String ShownDateText(const TShownDate& D) {
  const std::chrono::year_month_day ymd{kDayZero + std::chrono::days{D.day}};
  char t[64];
  int n = std::snprintf(t, sizeof t, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                        static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
  auto put = [&](const char* Format, int V) {
    n += std::snprintf(t + n, sizeof t - static_cast<size_t>(n), Format, V);
  };
  if (D.time) {
    const int s = static_cast<int>(D.ticks / 10000), h = s / 3600;
    put(D.hour_digits == 1 ? " %d" : " %02d", D.half_day ? (h % 12 == 0 ? 12 : h % 12) : h);
    put(":%02d", s / 60 % 60);
    if (D.seconds) put(":%02d", s % 60);
    if (D.seconds && D.frac_digits > 0) put(".%03d", static_cast<int>(D.ticks % 10000 / 10));
    if (D.half_day) n += std::snprintf(t + n, sizeof t - static_cast<size_t>(n), h < 12 ? " AM" : " PM");
  }
  return t;
}

// The value a shown date names in a column (PAID keeps the day).
TVal ShownDateVal(int Col, const TShownDate& D) {
  TVal v;
  v.null = false;
  v.n = Col == cTS ? D.day * kTicksPerDay + D.ticks : D.day;
  return v;
}

// The last date typed as its cell shows it (the retype operation): its
// column, the text and what it may be written as.
struct TRetyped {
  int col = -1;
  String text;
  TExpect expect;
} g_retyped;

// What a post may write for a column whose cell editor holds Text: the
// text's value where it has a plain one; a lookup cell's chosen key, or a
// key whose city has that name; anything where the text does not convert
// (the field refuses it).
TExpect TypedExpect(int Col, const String& Text, TCustomDBGridEh* G, bool Lookup) {
  if (!Lookup && Col == g_retyped.col && Text == g_retyped.text) return g_retyped.expect;
  TExpect e;
  TVal null;
  if (Lookup) {
    if (G->LookupKeyChosen()) {
      const Variant& k = G->LookupKeyValue();
      TVal v;
      if (!VarIsNull(k) && !VarIsEmpty(k)) {
        v.null = false;
        v.n = k.AsInteger();
      }
      e.values = {v};
      return e;
    }
    if (Text.empty()) {
      e.values = {null};
      return e;
    }
    e.kind = TExpect::kOneOf;
    for (const TCity& c : kCities) {
      if (AnsiCompareText(c.name, Text) != 0) continue;
      TVal v;
      v.null = false;
      v.n = c.id;
      e.values.push_back(v);
    }
    if (e.values.empty()) e.kind = TExpect::kAny;
    return e;
  }
  const String t = TrimSpaces(Text);
  if (t.empty() && Col != cNAME) {
    e.values = {null};
    return e;
  }
  TVal v;
  v.null = false;
  switch (Col) {
    case cNAME: {
      // The dataset drops a text's trailing blanks (it trims character
      // fields).
      size_t n = Text.size();
      while (n > 0 && Text[n - 1] == ' ') --n;
      v.s = Text.substr(0, n);
      e.kind = TExpect::kOneOf;
      e.values = {v};
      if (v.s.empty()) e.values.push_back(null);
      return e;
    }
    case cAMOUNT:
      if (!DecimalOf(t, e)) e.kind = TExpect::kAny;
      return e;
    case cPAID: {
      TDateTime d;
      if (!TryStrToDate(t, d)) {
        e.kind = TExpect::kAny;
        return e;
      }
      v.n = static_cast<int64_t>(std::trunc(d));
      e.values = {v};
      return e;
    }
    case cID:
    case cCITY: {
      Integer i = 0;
      if (!TryStrToInt(t, i)) {
        e.kind = TExpect::kAny;
        return e;
      }
      v.n = i;
      e.values = {v};
      return e;
    }
    default: e.kind = TExpect::kAny; return e;
  }
}

// ---------------------------------------------------------------------------
// The process: database, attachments, statements

fbtest::TTempDatabase* g_file = nullptr;
TComponent* g_owner = nullptr;
TFIBDatabase* g_db = nullptr;       // the grid's attachment
TFIBTransaction* g_tr = nullptr;    // its transaction, rolled back after each input
TFIBDatabase* g_other = nullptr;    // the other attachment
TFIBTransaction* g_other_tr = nullptr;
TFIBQuery* g_audit = nullptr;       // this attachment's changes after a sequence number
TFIBQuery* g_rows = nullptr;        // the table's rows
TFIBQuery* g_sequence = nullptr;    // the audit's last sequence number
TFIBQuery* g_exists = nullptr;      // whether the table has a row of a key
int g_attachment = 0;
int64_t g_audit_seen = 0;
std::set<int> g_other_keys;         // the rows the other attachment changed
TForm* g_form = nullptr;          // the form the grids of each input sit on
TpFIBDataSet* g_city = nullptr;   // the lookup column's cities

const char* const kSchema[] = {
    "create table T (ID integer not null primary key, NAME varchar(30), AMOUNT numeric(18,4), PAID date, "
    "FLAG boolean, CITY_ID integer, TS timestamp)",
    "create table T0 (ID integer not null primary key, NAME varchar(30), AMOUNT numeric(18,4), PAID date, "
    "FLAG boolean, CITY_ID integer, TS timestamp)",
    "create table CITY (CID integer not null primary key, CNAME varchar(20))",
    "create sequence AUDIT_SEQ",
    "create table AUDIT (SEQ bigint, ATT integer, KIND char(1), OLD_ID integer, ID integer, NAME varchar(30), "
    "AMOUNT numeric(18,4), PAID date, FLAG boolean, CITY_ID integer, TS timestamp)",
    "create index AUDIT_BY_SEQ on AUDIT (SEQ)",
};

const char* const kTrigger =
    "create trigger T_AUDIT for T after insert or update or delete as begin "
    "insert into AUDIT values (next value for AUDIT_SEQ, current_connection, "
    "iif(inserting, 'I', iif(updating, 'U', 'D')), old.ID, new.ID, new.NAME, new.AMOUNT, new.PAID, new.FLAG, "
    "new.CITY_ID, new.TS); end";

// 30 rows: Cyrillic names (some alike, some NULL), amounts whose total sits
// just below the Currency limit (two of them with more digits than a double
// holds), dates, Booleans, city keys and timestamps with fractions of a
// second, with NULLs.
const char* const kFill =
    "execute block as declare i integer = 1; begin while (i <= 30) do begin "
    "insert into T0 values (:i, "
    "decode(mod(:i, 7), 0, null, 1, 'Иван', 2, 'Пётр', 3, 'ёлка ' || :i, 4, 'ЩУКА', 5, 'Мария', 'Рыба 🐟'), "
    "iif(mod(:i, 6) = 0, null, decode(:i, 29, 909991321100704.9363, 23, 12345678901234.5678, :i * 123.4567 - 900)), "
    "iif(mod(:i, 9) = 0, null, dateadd(:i * 37 day to date '2020-01-01')), "
    "iif(mod(:i, 5) = 0, null, mod(:i, 3) = 0), iif(mod(:i, 4) = 0, null, mod(:i, 8) + 1), "
    "iif(mod(:i, 8) = 0, null, dateadd(:i * 1234567 millisecond to timestamp '2020-01-01 10:30:15.1234'))); "
    "i = i + 1; end end";

// The other attachment changes row Key.
void ExecOther(int Key, const String& SQL) {
  g_other_keys.insert(Key);
  if (!g_other_tr->Active()) g_other_tr->StartTransaction();
  try {
    fbtest::ExecSQL(g_other_tr, SQL);
    g_other_tr->Commit();
  } catch (...) {
    if (g_other_tr->Active()) g_other_tr->Rollback();
    throw;
  }
}

// The rows the other attachment changed go back to the copy (this
// attachment's changes are rolled back).
void RestoreTable() {
  if (g_other_keys.empty()) return;
  String keys;
  for (int k : g_other_keys) keys += (keys.empty() ? "" : ", ") + std::to_string(k);
  g_other_keys.clear();
  g_other_tr->StartTransaction();
  fbtest::ExecSQL(g_other_tr, "delete from T where ID in (" + keys + ")");
  fbtest::ExecSQL(g_other_tr, "insert into T select * from T0 where ID in (" + keys + ")");
  fbtest::ExecSQL(g_other_tr, "delete from AUDIT");
  g_other_tr->Commit();
}

// Whether the table has a row of Key, as this attachment sees it.
bool RowExists(int Key) {
  g_exists->Params()->ByName("ID")->SetAsInteger(Key);
  g_exists->ExecQuery();
  const bool found = g_exists->Fields(0)->AsInteger() > 0;
  g_exists->Close();
  return found;
}

std::map<int, TRowVals> ServerRows() {
  std::map<int, TRowVals> rows;
  g_rows->ExecQuery();
  for (; !g_rows->Eof(); g_rows->Next()) {
    TRowVals r;
    for (int c = 0; c < kCols; ++c) r[c] = SqlVal(c, g_rows->FieldByName(kColNames[c]));
    rows[static_cast<int>(r[cID].n)] = r;
  }
  g_rows->Close();
  return rows;
}

struct TAuditRow {
  int64_t seq = 0;
  char kind = 0;
  TVal old_id;
  TRowVals row;
};

std::vector<TAuditRow> NewAuditRows() {
  std::vector<TAuditRow> out;
  g_audit->ParamByName("ATT")->SetAsInteger(g_attachment);
  g_audit->ParamByName("SEQ")->SetAsInt64(g_audit_seen);
  g_audit->ExecQuery();
  for (; !g_audit->Eof(); g_audit->Next()) {
    TAuditRow a;
    a.seq = g_audit->FieldByName("SEQ")->AsInt64();
    a.kind = g_audit->FieldByName("KIND")->AsString()[0];
    a.old_id = SqlVal(cID, g_audit->FieldByName("OLD_ID"));
    for (int c = 0; c < kCols; ++c) a.row[c] = SqlVal(c, g_audit->FieldByName(kColNames[c]));
    g_audit_seen = std::max(g_audit_seen, a.seq);
    out.push_back(a);
  }
  g_audit->Close();
  return out;
}

// ---------------------------------------------------------------------------
// Host code: the grid's filter row and sort markers applied locally

class TLocalFeatures : public TLocalGridFeatures {
 public:
  void ApplyFilter(TCustomDBGridEh* Grid, TDataSet* DataSet, bool Save) override {
    if (g_verbose) std::fprintf(stderr, "   (host applies the filter row)\n");
    TLocalGridFeatures::ApplyFilter(Grid, DataSet, Save);
  }
};
TLocalFeatures* g_features = nullptr;

// ---------------------------------------------------------------------------
// The input

// What the checks need to know of one operation.
struct TOpLog {
  int code = 0;
  bool delete_confirmed = false;  // a delete question answered OK/Yes
  bool all_confirmed = false;     // "Delete all records?" answered OK
  bool clear_confirmed = false;   // cells or columns cleared
  // Columns the operation itself gives values (a check box, a list, the
  // row above, the special row), or all of them and other records (a
  // paste).
  std::set<int> loose;
  bool loose_all = false;
  bool from_above = false;  // Ctrl+': the record above's value, time of day and all
  // The operation walks the records with the controls disabled (an export,
  // a copy or cut, a delete of the selection): a text pending in a cell
  // goes into its record first, or its refusal is reported.
  bool walk = false;
  bool failed = false;  // an error was raised or reported
  String error;         // the last one's message
  int gone_post = 0;    // a post of an edit whose row was gone was tried: its key (0: none)
  TCustomDBGridEh* toggled = nullptr;  // a Ctrl+click on this grid's indicator
  bool shift = false;  // a key or press with Shift: a selection may extend from the record it started on
};


class TSession;
TSession* g_session = nullptr;
String Int128Text(__int128 V);
bool ShownValue(TCustomDBGridEh* G, TDataSet* DataSet, int Col, int64_t& Scaled);

// Hears every change of the dataset's records (not mere scrolling).
class TWatchLink : public TDataLink {
 public:
  bool changed = true;

 protected:
  void ActiveChanged() override { changed = true; }
  void DataSetChanged() override { changed = true; }
  void DataSetScrolled(int) override {}
  void LayoutChanged() override { changed = true; }
  void RecordChanged(TField*) override { changed = true; }
};

// ---------------------------------------------------------------------------
// One input's form

// A column whose cells the host makes read-only: the column holds the
// session's OnGetCellParams (a column the grid frees, as it makes its
// default columns again, goes with it).
bool ReadOnlyCells(const TColumnEh* Column) { return Column != nullptr && Column->OnGetCellParams().Assigned(); }

class TSession : public TObject {
 public:
  TSession(TInput& In, bool Limited, bool LookupRead) : in_(In), limited_(Limited), lookup_read_(LookupRead) {}
  ~TSession() override;
  void Build();
  void Run();

  // Dialog answering, from the message queue while a modal loop runs.
  void DriveModal();

 private:
  // Setup.
  // A grid on the form with a footer row and multi-select; its columns are the caller's.
  TCustomDBGridEh* NewGrid(const char* Name, int Top, int Width, int Height);
  TCustomDBGridEh* MakeGrid1();
  void MakeGrid2();
  TColumnEh* AddColumn(TCustomDBGridEh* G, const String& Field);
  void NewRecord(TDataSet*) { ++new_records_; }
  // A post of an edit whose row the table lacks (another attachment
  // deleted it) must fail: one that ends is a finding.
  void BeforePost(TDataSet*);
  void AfterPost(TDataSet*);
  void AfterUpdateRecord(TDataSet*, TUpdateKind Kind, bool&);

  // Operations.
  TCustomDBGridEh* FocusedGrid(QWidget* W) const;
  void LooseCurrent(TCustomDBGridEh* G);
  void Operation(uint8_t Op, bool Nested);
  QWidget* KeyTarget();
  void Key(uint8_t K);
  void TypeChar(const String& C);
  bool Place(uint8_t A, uint8_t R, TCustomDBGridEh*& G, TPoint& P);
  void Mouse(int Kind, uint8_t A, uint8_t R);
  void Wheel(int8_t D);
  void DataSetOp(uint8_t D);
  void CachedOp(uint8_t C);
  void FindAct(uint8_t A);
  void Option(uint8_t O);
  void ColumnOp(uint8_t C, uint8_t I);
  void Export(uint8_t E);
  void Retype(uint8_t D);
  void CellParams(TObject* Sender, bool EditMode, TColCellParamsEh* Params);
  void ModalOperation(TCustomForm* Form);

  // Checks.
  void Check(const TOpLog& Log);
  void CheckGrid(TCustomDBGridEh* G, const char* Name);
  bool Walk();
  void CheckFooters(TCustomDBGridEh* G, const char* Name, const std::vector<String>& Texts);
  bool CheckWrites(const TOpLog& Log);
  void CheckSelection(const TOpLog& Log);
  void ChangedKeys(std::map<int, int>& Renamed, std::set<int>& Gone) const;
  void FollowSelectedKeys();
  void CheckEditor();
  void CheckDropDowns();
  void CheckDropDown(const char* Grid, TDBGridInplaceEdit* E, TWinControl* Popup, const char* What);
  void CheckShown();
  void CheckExport(const String& Text, char Separator, bool All);
  // Where a bookmark goes (kNoKey: no record); browse state only, the
  // cursor put back.
  struct TGoneTo {
    int id = kNoKey;        // the record's ID now
    int original = kNoKey;  // the ID it was read with
    bool cached = false;    // the record holds a change in the cache
  };
  // The same for each of Bookmarks, visited in the dataset's order (the
  // limited model then reads a window once for the bookmarks it holds).
  std::vector<TGoneTo> GoneTo(const std::vector<TBookmark>& Bookmarks);
  void Visit(const std::function<void()>& Body);
  void Snapshot();
  static constexpr int kNoKey = std::numeric_limits<int>::min();
  int KeyOf(const TBookmark& Bookmark) const;
  // The dataset stands on the record Bookmark names (compared by the
  // dataset: a limited-model bookmark of one record may differ in its bytes).
  bool AtRecord(const TBookmark& Bookmark) const {
    return !Bookmark.empty() && ds_->CompareBookmarks(ds_->GetBookmark(), Bookmark) == 0;
  }
  void Drain();
  void Idle();
  void Activate();

  TInput& in_;
  TComponent* holder_ = nullptr;  // owns the dataset and the grids
  TWatchLink watch_;
  TpFIBDataSet* ds_ = nullptr;
  TDataSource* src_ = nullptr;
  TCustomDBGridEh* grid1_ = nullptr;
  TCustomDBGridEh* grid2_ = nullptr;
  std::unique_ptr<TModalDriver> driver_;
  bool answer_yes_ = true;
  int new_records_ = 0;
  int modal_steps_ = 0;
  bool driving_ = false;  // an operation of the input runs in a dialog
  TOpLog* log_ = nullptr;
  // Mouse: the widget that took the press (Qt's implicit grab) and the
  // buttons held.
  QPointer<QWidget> grab_;
  Qt::MouseButtons held_;
  // The dataset's records at the last check (browse state): bookmark, key
  // and values, in dataset order.
  struct TRec {
    TBookmark bm;
    TRowVals row;
    bool deleted = false;  // a cached delete shown (UpdateRecordTypes)
    TVal original;         // the key the server knows it by (cached updates: as read)
  };
  std::vector<TRec> recs_;
  bool recs_valid_ = false;
  // State at the start of an operation.
  struct TStart {
    TDataSetState state = dsInactive;
    TBookmark bm;
    int new_records = 0;
    TRowVals row;           // the current record's values
    TVal old_id;            // the edited record's key on the server
    std::array<TExpect, kCols> expect;  // what a post may write
    std::set<int> typed;    // columns whose cell editor holds typed text
    // Typed dates whose text is the one their editor opened with: writing
    // it changes nothing (what the format leaves out stays).
    std::set<int> unchanging;
    std::set<int> delete_candidates;
    std::set<int> visible;  // every key the dataset showed
    // The records by key: cached edits may give two records one key.
    std::multimap<int, TRowVals> rows;
    std::set<int> readonly;  // columns whose cells OnGetCellParams makes read-only
    bool editor_shown = false;  // grid 1's cell editor
    // A step of an up-down button or a double click's next value: the
    // column and the value the cell showed.
    int step_col = -1;
    TExpect step_from;
    int retyped = -1;  // the column whose editor holds the retype operation's text
    // The ID of grid 1's column whose editor holds typed text of NAME (the
    // text joins that column's most-recently-used list; -1: none).
    int typed_name_column = -1;
  } start_;
  bool limited_ = false;  // the dataset in the limited cache model
  bool lookup_read_ = false;  // the lookup field reads each value, no cache
  // Every selected bookmark and the ID of the record that was selected
  // (followed through changes of its key).
  std::map<TCustomDBGridEh*, std::map<TBookmark, int>> selected_;
  // An operation ended with the selection unchecked (a record open for
  // edit): what it added is not known to be the current record's.
  bool selection_unchecked_ = false;
  std::vector<TAuditRow> audit_;  // this operation's changes on the server
  // The columns of a rectangle the mouse selected in grid 1: the cell
  // clicked and the cell Shift+clicked (nullptr when a key or anything else
  // may have changed it).
  TColumnEh* anchor_col_ = nullptr;
  TColumnEh* shift_col_ = nullptr;
  // Keys the other attachment changed since the dataset last read them all.
  std::set<int> stale_keys_;
  // The limited model: what the records of those keys showed before the
  // other attachment changed them. Footers count such a change only once a
  // new window is read, not when scrolling on reads the row again.
  std::map<int, std::vector<TRowVals>> stale_rows_;
  void MarkStale(int Key);
  // Keys whose delete was confirmed while updates were cached.
  std::set<int> cached_deletes_;
  // The key whose row the table lacked when the post now running began
  // (0: none).
  int posting_gone_ = 0;
};

void TSession::BeforePost(TDataSet* D) {
  posting_gone_ = 0;
  // Making or freeing a second view of the data posts nobody's edit.
  if (log_ != nullptr && log_->code == opGrid2)
    Finding("making or freeing grid 2 posted the record " +
            (D->State() == dsInsert ? String("being inserted") : "being edited (ID " + D->FieldByName("ID")->AsString() + ")"));
  if (ds_->CachedUpdates() || D->State() != dsEdit) return;
  const Variant old = D->FieldByName("ID")->OldValue();
  if (VarIsNull(old) || VarIsEmpty(old)) return;
  const int key = old.AsInteger();
  if (!RowExists(key)) {
    posting_gone_ = key;
    if (log_ != nullptr) log_->gone_post = key;
  }
}

void TSession::AfterPost(TDataSet*) {
  if (posting_gone_ != 0)
    Finding("record " + std::to_string(posting_gone_) +
            " was posted without an error, but the table had no row of it (another attachment deleted it)");
}

void TSession::AfterUpdateRecord(TDataSet* D, TUpdateKind Kind, bool&) {
  // The fields read the record applied: its row holds its key now.
  if (Kind != ukModify) return;
  const Variant key = D->FieldByName("ID")->AsVariant();
  if (!VarIsNull(key) && !RowExists(key.AsInteger()))
    Finding("applying the cached updates reported record " + VarToStr(key) +
            " applied, but the table has no row of it (another attachment deleted it)");
}

// The open modal dialog, answered (a message dialog) or given the input's
// next operation (the find dialog). Runs from the dialog's modal loop.
void TSession::DriveModal() {
  if (Screen == nullptr) return;
  TCustomForm* modal = nullptr;
  for (int i = Screen->FormCount() - 1; i >= 0; --i) {
    TCustomForm* f = Screen->Forms(i);
    if (f->Visible() && f->Modal() && f->ModalResult() == mrNone) {
      if (modal == nullptr || f->Name() == "MessageDlg") modal = f;
    }
  }
  if (modal == nullptr) return;
  if (++modal_steps_ > 200) {
    modal->SetModalResult(mrCancel);  // never hangs
    return;
  }
  if (modal->Name() == "MessageDlg") {
    String text;
    if (auto* l = dynamic_cast<TLabel*>(modal->FindComponent("Message"))) text = l->Caption();
    const char* const yes[] = {"Yes", "OK"};
    const char* const no[] = {"No", "Cancel", "OK"};
    TButton* pressed = nullptr;
    for (const char* name : answer_yes_ ? std::vector<const char*>(std::begin(yes), std::end(yes))
                                        : std::vector<const char*>(std::begin(no), std::end(no))) {
      if (auto* b = dynamic_cast<TButton*>(modal->FindComponent(name))) {
        pressed = b;
        break;
      }
    }
    const bool ok = pressed != nullptr && (pressed->Name() == "Yes" || pressed->Name() == "OK");
    // A delete or clear of a selection walks the records: a text pending in
    // a cell is written before its question (a refused one stops it before
    // the user answers).
    TCustomDBGridEh* asking = FocusedGrid(g_form->ActiveControl() != nullptr ? g_form->ActiveControl()->Widget()
                                                                            : nullptr);
    const bool walk_question = text == "Delete all selected records?" || text == "Clear selected cells?" ||
                               text == "Clear selected columns?" ||
                               (text == "Delete record?" && asking->SelectedRows()->Count() > 0);
    for (TCustomDBGridEh* g : {grid1_, grid2_})
      if (walk_question && g != nullptr && g->DataLink()->IsModified())
        Finding("\"" + text + "\" was asked while the text \"" + g->EditText() + "\" typed into " +
                (g->EditColumn() != nullptr ? g->EditColumn()->FieldName() : String("a cell")) +
                " was not written yet");
    if (g_verbose) std::fprintf(stderr, "   dialog \"%s\": %s\n", text.c_str(), pressed ? pressed->Name().c_str() : "-");
    if (log_ != nullptr && ok) {
      if (text == "Delete record?" || text == "Delete all selected records?") log_->delete_confirmed = true;
      if (text == "Delete all records?") log_->all_confirmed = true;
      if (text == "Clear selected cells?" || text == "Clear selected columns?") {
        log_->clear_confirmed = true;
        // The cells cleared are given Null (a key too: the post then fails).
        for (TCustomDBGridEh* g : {grid1_, grid2_}) {
          const TDBGridEhSelectionType kind = g != nullptr ? g->Selection()->SelectionType() : gstNon;
          if (kind != gstRectangle && kind != gstColumns) continue;
          TColumnsEhList cleared;
          g->Selection()->GetColumns(&cleared);
          for (int i = 0; i < cleared.Count(); ++i)
            if (TField* f = cleared.Items(i)->Field()) {
              const int col = f->FieldKind() == fkLookup ? cCITY : ColOf(f->FieldName());
              if (col >= 0) log_->loose.insert(col);
            }
        }
      }
    }
    if (pressed != nullptr) pressed->Click();
    else modal->SetModalResult(mrCancel);
    return;
  }
  // An operation in the dialog may run the event loop: no second one then.
  if (driving_) return;
  driving_ = true;
  try {
    ModalOperation(modal);
  } catch (...) {
    driving_ = false;
    throw;
  }
  driving_ = false;
}

// One operation of the input inside a modal form (the find dialog): keys
// and characters go to it, find actions act on it; the input's end closes
// it.
void TSession::ModalOperation(TCustomForm* Form) {
  while (!in_.Empty()) {
    const uint8_t op = in_.Byte() % kOpCount;
    if (op == opKey || op == opChar || op == opText || op == opFindAct || op == opAnswer || op == opTime) {
      Operation(op, true);
      return;
    }
    // Anything else has no place in a modal dialog: its arguments are read
    // and it is skipped.
    switch (op) {
      case opPress: case opMove: case opRelease: case opClick: case opDblClick: case opOtherEdit: case opMoveColumn:
        in_.Byte();
        in_.Byte();
        break;
      case opGrid2: break;
      default: in_.Byte(); break;
    }
  }
  if (auto* cancel = dynamic_cast<TButton*>(Form->FindComponent("bCancel"))) cancel->Click();
  else Form->SetModalResult(mrCancel);
}

TSession::~TSession() {
  driver_.reset();
  // Buttons held are let go, keys come up.
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
    if (!(held_ & b) || grab_ == nullptr) continue;
    held_ &= ~b;
    SendMouseEvent(grab_, QEvent::MouseButtonRelease, QPoint(1, 1), b, held_, Qt::NoModifier);
  }
  for (Word vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LBUTTON, VK_RBUTTON}) SetKeyDown(vk, false);
  if (TDBGridEhFindDlg* d = DBGridEhFindDlg(); d != nullptr && d->Visible()) d->Close();
  try {
    if (ds_ != nullptr && ds_->Active()) ds_->Close();
  } catch (const Exception&) {
  }
  watch_.SetDataSource(nullptr);
  delete holder_;
  if (g_features != nullptr) g_features->Forget();
}

TColumnEh* TSession::AddColumn(TCustomDBGridEh* G, const String& Field) {
  TColumnEh* c = G->Columns()->Add();
  c->SetFieldName(Field);
  c->Title()->SetTitleButton(true);
  c->SetWidth(44);
  return c;
}

TCustomDBGridEh* TSession::NewGrid(const char* Name, int Top, int Width, int Height) {
  auto* g = new TCustomDBGridEh(holder_);
  g->SetName(Name);
  g->SetBounds(0, Top, Width, Height);
  g->SetParent(g_form);
  g->SetFooterRowCount(1);
  g->SetOptions(g->Options() + TDBGridOptions{dgMultiSelect});
  return g;
}

TCustomDBGridEh* TSession::MakeGrid1() {
  TCustomDBGridEh* g = NewGrid("Grid1", 0, 360, 150);
  g->BeginLayout();  // one layout for all the columns
  g->SetOptionsEh(g->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking, dghMultiSortMarking});
  g->SetEditActions(TDBGridEhEditActions{geaCopyEh, geaPasteEh, geaSelectAllEh});
  g->SetSortLocal(true);
  g->STFilter()->SetVisible(true);
  AddColumn(g, "ID")->Footer()->SetValueType(fvtCount);
  TColumnEh* name = AddColumn(g, "NAME");
  for (const char* item : {"Иван", "Пётр", "ёлка", "Рыба 🐟"}) name->PickList()->Add(item);
  TColumnEh* amount = AddColumn(g, "AMOUNT");
  amount->Footer()->SetValueType(fvtSum);
  amount->SetButtonStyle(cbsDropDown);  // the calculator
  AddColumn(g, "PAID");
  AddColumn(g, "FLAG")->SetCheckboxes(true);
  TColumnEh* city = AddColumn(g, "CITY");
  city->DropDownSpecRow()->SetVisible(true);
  city->DropDownSpecRow()->SetCellsText("(нет)");
  city->DropDownSpecRow()->SetValue(Null());
  AddColumn(g, "CITY_ID")->Footer()->SetValueType(fvtSum);
  g->EndLayout();
  g->SetDataSource(src_);
  if (g_verbose) g->SetOnSumListRecalcAll({this, [](TObject*) { std::fprintf(stderr, "   (grid 1 recalculates)\n"); }});
  return g;
}

void TSession::MakeGrid2() {
  TCustomDBGridEh* g = NewGrid("Grid2", 155, 200, 80);
  // Known before it joins the dataset: an error raised there leaves it on
  // the form, its editor and selection to be checked, and the next grid2
  // operation frees it.
  grid2_ = g;
  g->BeginLayout();
  AddColumn(g, "ID");
  AddColumn(g, "AMOUNT")->Footer()->SetValueType(fvtSum);
  AddColumn(g, "NAME")->Footer()->SetValueType(fvtCount);
  g->EndLayout();
  g->SetDataSource(src_);
  g->HandleNeeded();
  if (g_verbose) g->SetOnSumListRecalcAll({this, [](TObject*) { std::fprintf(stderr, "   (grid 2 recalculates)\n"); }});
}

void TSession::Build() {
  g_retyped = TRetyped{};
  holder_ = new TComponent(nullptr);
  ds_ = new TpFIBDataSet(holder_);
  ds_->SetName("Data");
  ds_->SetDatabase(g_db);
  ds_->SelectSQL()->SetText("select ID, NAME, AMOUNT, PAID, FLAG, CITY_ID, TS from T order by ID");
  ds_->UpdateSQL()->SetText(
      "update T set ID = ?ID, NAME = ?NAME, AMOUNT = ?AMOUNT, PAID = ?PAID, FLAG = ?FLAG, CITY_ID = ?CITY_ID, TS = ?TS "
      "where ID = ?OLD_ID");
  ds_->InsertSQL()->SetText(
      "insert into T (ID, NAME, AMOUNT, PAID, FLAG, CITY_ID, TS) values (?ID, ?NAME, ?AMOUNT, ?PAID, ?FLAG, ?CITY_ID, "
      "?TS)");
  ds_->DeleteSQL()->SetText("delete from T where ID = ?OLD_ID");
  // The second configuration: a window of records read around the
  // current one, whose bookmarks hold keys.
  if (limited_) ds_->CacheModelOptions()->SetCacheModelKind(cmkLimitedBufferSize);
  ds_->RefreshSQL()->SetText("select ID, NAME, AMOUNT, PAID, FLAG, CITY_ID, TS from T where ID = ?OLD_ID");
  ds_->Prepare();
  for (int i = 0; i < ds_->FieldDefs()->Count(); ++i) ds_->FieldDefs()->Items(i)->CreateField(ds_);
  auto* city = new TStringField(ds_);
  city->SetFieldName("CITY");
  city->SetSize(20);
  city->SetFieldKind(fkLookup);
  city->SetLookupDataSet(g_city);
  city->SetKeyFields("CITY_ID");
  city->SetLookupKeyFields("CID");
  city->SetLookupResultField("CNAME");
  city->SetLookupCache(!lookup_read_);
  city->SetDataSet(ds_);
  ds_->SetOnNewRecord({this, &TSession::NewRecord});
  ds_->SetBeforePost({this, &TSession::BeforePost});
  ds_->SetAfterPost({this, &TSession::AfterPost});
  ds_->SetAfterUpdateRecord({this, &TSession::AfterUpdateRecord});
  src_ = new TDataSource(holder_);
  src_->SetDataSet(ds_);
  watch_.SetDataSource(src_);
  // The grids join an open dataset: each sums its footers once.
  ds_->Open();
  grid1_ = MakeGrid1();
  MakeGrid2();
  Activate();
  grid1_->SetFocus();
  Drain();
  if (g_verbose)
    std::fprintf(stderr, "built: record %s, grid row %d of %d, top %d, title rows %d\n",
                 ds_->FieldByName("ID")->AsString().c_str(), grid1_->Row(), grid1_->RowCount(), grid1_->TopRow(),
                 grid1_->TitleOffset());
}

// The messages posted meanwhile are delivered, as the event loop would
// between two inputs of the user; repaints wait for the time to pass (the
// time operation runs the event loop).
void TSession::Drain() {
  DrainMessages();
  // A closed dialog leaves no window active: the window manager activates
  // the form again.
  if (QApplication::activeWindow() == nullptr) Activate();
}

// Makes the form the active window (a click on it, or the window manager).
void TSession::Activate() { ActivateForm(g_form); }

// The event loop runs: repaints, and the queue.
void TSession::Idle() {
  RunEventLoop();
  if (QApplication::activeWindow() == nullptr) Activate();
}

// ---------------------------------------------------------------------------
// Input to the controls

QWidget* TSession::KeyTarget() {
  if (TWinControl* c = g_form->ActiveControl(); c != nullptr && c->Widget() != nullptr)
    return fuzzgui::KeyTarget(c->Widget());
  return fuzzgui::KeyTarget(grid1_ != nullptr ? grid1_->Widget() : g_form->Widget());
}

// The grid a key goes to.
TCustomDBGridEh* TSession::FocusedGrid(QWidget* W) const {
  if (grid2_ != nullptr && W != nullptr && (W == grid2_->Widget() || grid2_->Widget()->isAncestorOf(W))) return grid2_;
  return grid1_;
}

// The operation may give the current cell of G a value.
void TSession::LooseCurrent(TCustomDBGridEh* G) {
  if (log_ == nullptr || G == nullptr) return;
  if (TField* f = G->SelectedField()) {
    const int col = f->FieldKind() == fkLookup ? cCITY : ColOf(f->FieldName());
    if (col >= 0) log_->loose.insert(col);
  }
}

void TSession::Key(uint8_t K) {
  const TKeyChoice& k = kKeys[(K & 0x1F) % kKeyCount];
  Qt::KeyboardModifiers mods;
  if (K & 0x20) mods |= Qt::ShiftModifier;
  if (K & 0x40) mods |= Qt::ControlModifier;
  if (K & 0x80) mods |= Qt::AltModifier;
  if (g_verbose) std::fprintf(stderr, "   key %s%s%s%s\n", (K & 0x40) ? "Ctrl+" : "", (K & 0x20) ? "Shift+" : "",
                              (K & 0x80) ? "Alt+" : "", k.name);
  QWidget* w = KeyTarget();
  anchor_col_ = shift_col_ = nullptr;  // a key may select otherwise
  if (log_ != nullptr && (K & 0x20)) log_->shift = true;
  if (log_ != nullptr) {
    TCustomDBGridEh* g = FocusedGrid(w);
    const bool ctrl = (K & 0x40) != 0, shift = (K & 0x20) != 0, alt = (K & 0x80) != 0;
    TDBGridInplaceEdit* e = g->DBInplaceEditor();
    // A paste writes cells of any record; a check box, the record above, a
    // drop-down list or the special row give the current cell a value.
    if ((ctrl && k.qt == Qt::Key_V) || (shift && k.qt == Qt::Key_Insert)) log_->loose_all = true;
    if (ctrl && k.qt == Qt::Key_Apostrophe) log_->from_above = true;
    // Copy, cut and the delete of the selection walk the records.
    if ((ctrl && (k.qt == Qt::Key_C || k.qt == Qt::Key_X || k.qt == Qt::Key_Insert || k.qt == Qt::Key_Delete)) ||
        (shift && k.qt == Qt::Key_Delete))
      log_->walk = true;
    if (k.qt == Qt::Key_Space || k.qt == Qt::Key_Delete || (ctrl && k.qt == Qt::Key_Apostrophe) || alt ||
        (e != nullptr && e->ListVisible()))
      LooseCurrent(g);
  }
  if (k.qt == Qt::Key_Control || k.qt == Qt::Key_Shift) {
    const Qt::KeyboardModifiers own = k.qt == Qt::Key_Control ? Qt::ControlModifier : Qt::ShiftModifier;
    SendKeyEvent(w, QEvent::KeyPress, k.qt, mods | own, {});
    if (QWidget* t = QApplication::focusWidget()) w = t;
    SendKeyEvent(w, QEvent::KeyRelease, k.qt, mods, {});
    return;
  }
  TModifierKeys held(w, mods);
  KeyStroke(w, k.qt, mods);
}

void TSession::TypeChar(const String& C) {
  if (g_verbose) std::fprintf(stderr, "   char %s\n", C.c_str());
  QWidget* w = KeyTarget();
  if (g_verbose)
    std::fprintf(stderr, "   (to %s %s in %s)\n", w->metaObject()->className(), w->isVisible() ? "shown" : "hidden",
                 w->parentWidget() ? w->parentWidget()->metaObject()->className() : "-");
  LooseCurrent(FocusedGrid(w));
  // A cell the host made read-only takes no key, even in an editor that
  // was open before (its text typed then stays).
  TInplaceEdit* e = grid1_->InplaceEditor();
  TColumnEh* col = grid1_->SelectedColumn();
  const bool read_only = e != nullptr && e->Visible() && grid1_->EditorMode() && ReadOnlyCells(col);
  const String before = read_only ? e->Text() : String();
  const int row = grid1_->Row();
  TypeText(w, C);
  if (read_only && grid1_->InplaceEditor() == e && e->Visible() && grid1_->SelectedColumn() == col &&
      grid1_->Row() == row && e->Text() != before)
    Finding("typing " + C + " into a read-only cell of " + col->FieldName() + " changed its text from '" + before +
            "' to '" + e->Text() + "'");
}

// A point of a grid chosen by the input; false when the place is not shown.
bool TSession::Place(uint8_t A, uint8_t R, TCustomDBGridEh*& G, TPoint& P) {
  G = (R & 0x80) ? grid2_ : grid1_;
  if (G == nullptr || G->Widget() == nullptr) return false;
  const int place = A >> 5;
  const int cols = G->ColCount() - G->IndicatorOffset();
  if (cols <= 0) return false;
  const int col = G->IndicatorOffset() + (A & 0x1F) % cols;
  const int row = R & 0x0F;
  // Row 14 of a cell, its button or an indicator: the current record's.
  const int data_row = row == 14 && place <= 1 ? G->Row() : G->TitleOffset() + row;
  auto center = [](const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; };
  TRect r;
  switch (place) {
    case 0:
    case 1:
      if (data_row >= G->RowCount()) {
        // Below the last row: the empty part of the grid.
        r = G->CellRect(col, G->RowCount() - 1);
        if (r.Right <= r.Left) return false;
        P = TPoint{(r.Left + r.Right) / 2, std::min(G->ClientHeight() - 2, r.Bottom + 6 + row)};
        return true;
      }
      r = G->CellRect(col, data_row);
      if (r.Right <= r.Left) return false;
      // The button edge: its upper half, with Shift its lower one (the two
      // halves of an up-down button).
      P = place == 0 ? center(r) : TPoint{r.Right - 4, (R & 0x10) ? r.Bottom - 3 : r.Top + 3};
      return true;
    case 2:
    case 3:
    case 4:
      r = G->CellRect(col, 0);
      if (r.Right <= r.Left) return false;
      P = place == 2 ? center(r) : place == 3 ? TPoint{(r.Left + r.Right) / 2, r.Bottom - 2} : TPoint{r.Right, r.Top + 3};
      return true;
    case 5:
      r = G->CellRect(0, row == 14 ? G->Row() : std::min(data_row, G->RowCount() - 1));
      if (G->IndicatorOffset() == 0 || r.Right <= r.Left) return false;
      P = row == 15 ? center(G->CellRect(0, 0)) : center(r);
      return true;
    case 6:
      if (!G->IsFilterRowVisible()) return false;
      r = G->CellRect(col, G->TitleOffset() - 1);
      if (r.Right <= r.Left) return false;
      P = center(r);
      return true;
    default:
      if (G->FooterRowCount() == 0) return false;
      r = G->CellRect(col, G->RowCount() - 1);
      if (r.Right <= r.Left) return false;
      P = center(r);
      return true;
  }
}


// Kind: 0 press, 1 move, 2 release, 3 click, 4 double click.
void TSession::Mouse(int Kind, uint8_t A, uint8_t R) {
  TCustomDBGridEh* g = nullptr;
  TPoint p;
  if (!Place(A, R, g, p)) {
    if (g_verbose) std::fprintf(stderr, "   mouse: no such place\n");
    return;
  }
  Qt::KeyboardModifiers mods;
  if (R & 0x10) mods |= Qt::ShiftModifier;
  if (R & 0x20) mods |= Qt::ControlModifier;
  if (log_ != nullptr && (R & 0x10)) log_->shift = true;
  // A drag whose record moved otherwise meanwhile (the wheel) goes on from
  // the record the move starts on, as Shift does.
  if (log_ != nullptr && Kind == 1 && (held_ & Qt::LeftButton)) log_->shift = true;
  const Qt::MouseButton button = (R & 0x40) ? Qt::RightButton : Qt::LeftButton;
  if (g_verbose)
    std::fprintf(stderr, "   mouse %s %s %d %d of %s at (%d, %d)%s%s%s\n", kOpNames[opPress + Kind], kPlaces[A >> 5],
                 A & 0x1F, R & 0x0F, g->Name().c_str(), p.X, p.Y,
                 (R & 0x10) ? " Shift" : "", (R & 0x20) ? " Ctrl" : "", (R & 0x40) ? " right" : "");
  QWidget* gw = g->Widget();
  const QPoint gp(p.X, p.Y);
  if (Kind != 1) Activate();
  // A press still held (the widget that took it keeps the mouse, and a
  // right press captures it) takes a click meant for another control.
  const TControl* capture = GetCaptureControl();
  const bool reaches =
      (grab_ == nullptr || grab_ == gw || gw->isAncestorOf(grab_)) && (capture == nullptr || capture == g);
  if (g_verbose && !reaches) std::fprintf(stderr, "   (another control has the mouse)\n");
  // A click on the current cell's up-down button, or a double click on it
  // with DblClickNextVal, steps its value from what it shows.
  if (log_ != nullptr && g == grid1_ && (Kind == 3 || Kind == 4) && reaches) {
    const TGridCoord cell = g->MouseCoord(p.X, p.Y);
    const int data_col = cell.X - g->IndicatorOffset();
    if (cell.X == g->Col() && cell.Y == g->Row() && data_col >= 0 && data_col < g->Columns()->Count()) {
      TColumnEh* c = g->Columns()->Items(data_col);
      const int col = c->Field() != nullptr && c->Field()->FieldKind() == fkData ? ColOf(c->FieldName()) : -1;
      const bool stepping = ((A >> 5) == 1 && c->ButtonStyle() == cbsUpDown) || (Kind == 4 && c->DblClickNextVal());
      int64_t from = 0;
      if ((col == cAMOUNT || col == cID || col == cCITY) && stepping && ShownValue(g, ds_, col, from)) {
        start_.step_col = col;
        TVal v;
        v.null = false;
        v.n = from;
        start_.step_from.values = {v};
      }
    }
  }
  // A Ctrl+click on an indicator toggles its record's selection.
  if (log_ != nullptr && Kind == 3 && (A >> 5) == 5 && (R & 0x20) && !(R & 0x10) && !(R & 0x40) && reaches) {
    const TGridCoord cell = g->MouseCoord(p.X, p.Y);
    if (cell.Y >= g->TitleOffset() && cell.Y - g->TitleOffset() < g->DataLink()->RecordCount()) log_->toggled = g;
  }
  // The corners of a rectangle the mouse selects: presses on data rows
  // (one on a footer or the row above it selects nothing).
  if (g == grid1_ && (Kind == 0 || Kind == 3) && !(R & 0x40)) {
    const TGridCoord cell = g->MouseCoord(p.X, p.Y);
    const int data_col = cell.X - g->IndicatorOffset();
    TColumnEh* c = (A >> 5) == 0 && data_col >= 0 && data_col < g->Columns()->Count() &&
                           cell.Y >= g->TitleOffset() && cell.Y <= g->GetDataCellsRect().Bottom
                       ? g->Columns()->Items(data_col)
                       : nullptr;
    if (c == nullptr) {
      anchor_col_ = shift_col_ = nullptr;
    } else if (R & 0x10) {
      shift_col_ = anchor_col_ != nullptr ? c : nullptr;
    } else {
      anchor_col_ = c;
      shift_col_ = nullptr;
    }
  }
  // A press may step a check box or open a list of the cell pressed.
  LooseCurrent(g);
  LooseCurrent(FocusedGrid(KeyTarget()));
  if (log_ != nullptr) {
    const TGridCoord cell = g->MouseCoord(p.X, p.Y);
    if (g_verbose) std::fprintf(stderr, "   (cell %d, %d)\n", cell.X, cell.Y);
    const int data_col = cell.X - g->IndicatorOffset();
    if (data_col >= 0 && data_col < g->Columns()->Count())
      if (TField* f = g->Columns()->Items(data_col)->Field()) {
        const int col = f->FieldKind() == fkLookup ? cCITY : ColOf(f->FieldName());
        if (col >= 0) log_->loose.insert(col);
      }
  }
  // The widget under the point (the cell editor lies over its cell).
  auto under = [&]() -> QWidget* {
    QWidget* c = gw->childAt(gp);
    return c != nullptr ? c : gw;
  };
  TModifierKeys keys(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : gw, mods);
  // Positions go through the screen: the grab may be another grid's.
  const QPoint global = gw->mapToGlobal(gp);
  auto press = [&](QEvent::Type Type) {
    QWidget* w = grab_ != nullptr ? grab_.data() : under();
    held_ |= button;
    grab_ = w;
    SendMouseEvent(w, Type, w->mapFromGlobal(global), button, held_, mods);
  };
  auto release = [&] {
    QWidget* w = grab_ != nullptr ? grab_.data() : under();
    held_ &= ~button;
    if (held_ == Qt::NoButton) grab_ = nullptr;
    SendMouseEvent(w, QEvent::MouseButtonRelease, w->mapFromGlobal(global), button, held_, mods);
  };
  // A button is pressed only when up and released only when down.
  if ((Kind == 0 && (held_ & button)) || (Kind == 2 && !(held_ & button))) {
    if (g_verbose) std::fprintf(stderr, "   (the button is %s already)\n", Kind == 0 ? "down" : "up");
    return;
  }
  switch (Kind) {
    case 0: press(QEvent::MouseButtonPress); break;
    case 1: {
      QWidget* w = grab_ != nullptr ? grab_.data() : under();
      SendMouseEvent(w, QEvent::MouseMove, w->mapFromGlobal(global), Qt::NoButton, held_, mods);
      break;
    }
    case 2: release(); break;
    case 3:
      press(QEvent::MouseButtonPress);
      release();
      break;
    default:
      press(QEvent::MouseButtonPress);
      release();
      press(QEvent::MouseButtonDblClick);
      release();
      break;
  }
}

void TSession::Wheel(int8_t D) {
  int notches = D % 4;
  if (notches == 0) notches = -1;
  if (g_verbose) std::fprintf(stderr, "   wheel %d\n", notches);
  QWidget* w = grid1_->Widget();
  const QPointF local(10, 40);
  QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, notches * 120), held_, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

// ---------------------------------------------------------------------------
// Operations made elsewhere

void TSession::DataSetOp(uint8_t D) {
  if (g_verbose) std::fprintf(stderr, "   dataset %s\n", kDataSetOps[D % 5]);
  // The records are read anew from the table: nothing is stale any more.
  bool reread = true;
  switch (D % 5) {
    case 0: ds_->Close(); break;
    case 1:
      reread = !ds_->Active();
      ds_->Open();
      break;
    case 2:
      ds_->Close();
      ds_->Open();
      break;
    case 3:
      reread = false;
      ds_->Refresh();
      break;
    default: ds_->FullRefresh(true); break;
  }
  if (reread) {
    stale_keys_.clear();
    stale_rows_.clear();
  }
}

void TSession::CachedOp(uint8_t C) {
  if (g_verbose) std::fprintf(stderr, "   cached %s\n", kCachedOps[C % 4]);
  // The records changed in the cache take back the keys they were read
  // with: so do the selected ones (unknown when the dataset cannot be
  // walked now). A record posted to the server before the cache was on
  // keeps its key: nothing of it is cancelled.
  auto taken_back = [&] {
    for (auto& [g, was] : selected_) {
      std::vector<TBookmark> marks;
      for (const auto& [b, id] : was) marks.push_back(b);
      const std::vector<TGoneTo> reached = GoneTo(marks);
      for (size_t i = 0; i < marks.size(); ++i)
        if (reached[i].cached || reached[i].id == kNoKey) was[marks[i]] = reached[i].original;
    }
  };
  switch (C % 4) {
    case 0: ds_->SetCachedUpdates(true); break;
    case 1:
      // Switched off over an open dataset, the cache is cancelled.
      if (ds_->CachedUpdates() && ds_->Active()) taken_back();
      ds_->SetCachedUpdates(false);
      cached_deletes_.clear();
      break;
    case 2:
      ds_->ApplyUpdates();
      break;
    default:
      taken_back();
      ds_->CancelUpdates();
      cached_deletes_.clear();
      break;
  }
}

void TSession::FindAct(uint8_t A) {
  if (g_verbose) std::fprintf(stderr, "   find dialog: %s\n", kFindActs[A % 8]);
  TDBGridEhFindDlg* d = DBGridEhFindDlg();
  if (d == nullptr || !d->Visible()) return;
  auto next_item = [](TDBComboBoxEh* Box) {
    TStrings* items = Box->Items();
    if (items->Count() == 0) return;
    const int i = (items->IndexOf(Box->Text()) + 1) % items->Count();
    Box->SetText(items->Strings(i));
    Box->SetItemIndex(i);
  };
  switch (A % 8) {
    case 0: d->bFind->Click(); break;
    case 1: d->bCancel->Click(); break;
    case 2: {
      const String text = kFindTexts[(A >> 3) % std::size(kFindTexts)];
      d->cbText->SetText(text);
      break;
    }
    case 3: next_item(d->cbFindDirection); break;
    case 4: next_item(d->cbMatchinType); break;
    case 5: d->cbCharCase->SetChecked(!d->cbCharCase->Checked()); break;
    case 6: d->cbUseFormat->SetChecked(!d->cbUseFormat->Checked()); break;
    default: next_item(d->cbFindIn); break;
  }
  if (g_verbose)
    std::fprintf(stderr, "   (find \"%s\" in \"%s\", %s, %s)\n", d->cbText->Text().c_str(), d->cbFindIn->Text().c_str(),
                 d->cbMatchinType->Text().c_str(), d->cbFindDirection->Text().c_str());
}

void TSession::Option(uint8_t O) {
  if (g_verbose) std::fprintf(stderr, "   option %s\n", kOptions[O % kOptionCount]);
  TCustomDBGridEh* g = grid1_;
  auto toggle = [&](TDBGridOption o) {
    TDBGridOptions v = g->Options();
    if (v.Contains(o)) v.Exclude(o);
    else v.Include(o);
    g->SetOptions(v);
  };
  auto toggle_eh = [&](TDBGridEhOption o) {
    TDBGridEhOptions v = g->OptionsEh();
    if (v.Contains(o)) v.Exclude(o);
    else v.Include(o);
    g->SetOptionsEh(v);
  };
  auto toggle_action = [&](TDBGridEhEditAction a) {
    TDBGridEhEditActions v = g->EditActions();
    if (v.Contains(a)) v.Exclude(a);
    else v.Include(a);
    g->SetEditActions(v);
  };
  switch (O % kOptionCount) {
    case 0: toggle(dgAlwaysShowEditor); break;
    case 1: toggle(dgRowSelect); break;
    case 2: toggle_eh(dghEnterAsTab); break;
    case 3: toggle_eh(dghIncSearch); break;
    case 4: toggle_action(geaDeleteEh); break;
    case 5: toggle_action(geaCutEh); break;
    case 6: g->SetFrozenCols(g->FrozenCols() == 0 ? 1 : 0); break;
    case 7: g->STFilter()->SetVisible(!g->STFilter()->Visible()); break;
    default: toggle_eh(dghClearSelection); break;
  }
}

void TSession::CellParams(TObject*, bool, TColCellParamsEh* Params) { Params->ReadOnly = true; }

void TSession::ColumnOp(uint8_t C, uint8_t I) {
  TDBGridColumnsEh* cols = grid1_->Columns();
  if (cols->Count() == 0) return;
  TColumnEh* c = cols->Items(I % cols->Count());
  const int act = (C & 7) % static_cast<int>(std::size(kColumnActs));
  if (g_verbose) std::fprintf(stderr, "   column %s: %s\n", c->FieldName().c_str(), kColumnActs[act]);
  switch (act) {
    case 0: c->SetVisible(!c->Visible()); break;
    case 1: c->SetButtonStyle(static_cast<TColumnButtonStyleEh>((C >> 3) % std::size(kButtonStyles))); break;
    case 2:
      // OnGetCellParams makes the column's cells read-only (or not).
      if (ReadOnlyCells(c)) c->SetOnGetCellParams({});
      else c->SetOnGetCellParams({this, &TSession::CellParams});
      break;
    case 3:
      c->MRUList()->SetAutoAdd(true);
      c->MRUList()->SetActive(!c->MRUList()->Active());
      break;
    case 4: c->SetDblClickNextVal(!c->DblClickNextVal()); break;
    default: c->SetDisplayFormat(kFormats[(C >> 3) % std::size(kFormats)]); break;
  }
}

// Grid 1's selection (or all records) exported as a user or a host's
// command does: to a stream, or copied to the clipboard.
void TSession::Export(uint8_t E) {
  const int kind = (E & 3) % 3;
  const bool all = (E & 4) != 0, clipboard = (E & 8) != 0;
  if (g_verbose)
    std::fprintf(stderr, "   export %s %s to the %s\n", clipboard ? "(copy)" : kExportKinds[kind],
                 all ? "all" : "the selection", clipboard ? "clipboard" : "stream");
  log_->walk = true;
  if (clipboard) {
    DBGridEhCopyToClipboard(grid1_, all);
    CheckExport(Clipboard()->AsText(), '\t', all);
    return;
  }
  TMemoryStream stream;
  switch (kind) {
    case 0: DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsText>, grid1_, &stream, all); break;
    case 1: DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsCSV>, grid1_, &stream, all); break;
    default: DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsVCLDBIF>, grid1_, &stream, all); return;
  }
  String text(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  CheckExport(text, kind == 0 ? '\t' : DBGridEhImpExpCsvSeparator, all);
}

// A date typed into grid 1's cell of PAID or TS as the cell shows it.
void TSession::Retype(uint8_t D) {
  const int col = (D & 1) ? cTS : cPAID;
  const bool other = (D & 2) != 0;
  const int n = D >> 2;
  if (!ds_->Active()) return;
  TColumnEh* c = nullptr;
  bool any = false;
  for (int i = 0; i < grid1_->Columns()->Count() && c == nullptr; ++i) {
    TColumnEh* k = grid1_->Columns()->Items(i);
    if (k->FieldName() != kColNames[col]) continue;
    any = true;
    if (k->Visible()) c = k;
  }
  if (c == nullptr && !any && col == cTS) c = AddColumn(grid1_, "TS");
  if (c == nullptr || c->Field() == nullptr || ReadOnlyCells(c)) return;
  if (g_verbose) std::fprintf(stderr, "   retype %s: %s\n", kColNames[col], other ? "another value" : "what it shows");
  // A click on the current record's cell, where it shows; else the host
  // makes it the current column.
  const int shown_index = grid1_->VisibleColumns()->IndexOf(c);
  if (shown_index >= 0 && shown_index < 32) Mouse(3, static_cast<uint8_t>(shown_index), 14);
  if (grid1_->SelectedColumn() != c) grid1_->SetSelectedIndex(c->Index());
  if (grid1_->SelectedColumn() != c || !ds_->Active()) return;
  TInplaceEdit* e = grid1_->InplaceEditor();
  if (e == nullptr || !e->Visible() || !grid1_->EditorMode()) Key(7);  // F2
  e = grid1_->InplaceEditor();
  if (e == nullptr || !e->Visible() || !grid1_->EditorMode() || grid1_->DataLink()->IsModified() ||
      grid1_->SelectedColumn() != c || !ds_->Active())
    return;
  // The keys go where the focus is: a press held on another control keeps
  // the mouse, so the click did not reach the cell and the focus stayed.
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || (focus != e->Widget() && !e->Widget()->isAncestorOf(focus))) return;
  const String shown = c->GetDisplayText();
  const TShownDate was = ParseShownDate(shown);
  if (!shown.empty() && !was.ok) return;  // a format that shows no date
  TShownDate d = was;
  TExpect expect;
  const TVal value = FieldVal(col, c->Field());
  if (!other) {
    if (shown.empty()) return;
    // The text the cell shows: the value, or the value without what the
    // format does not show.
    expect.kind = TExpect::kOneOf;
    expect.values = {value, ShownDateVal(col, was)};
  } else {
    if (!was.ok) {
      // An empty cell: the layout the format it would show gives (the
      // column's, else the field's); with neither, nothing is typed.
      String f = c->DisplayFormat();
      if (f.empty())
        if (auto* df = dynamic_cast<TDateTimeField*>(c->Field())) f = df->DisplayFormat();
      if (g_verbose) std::fprintf(stderr, "   (an empty cell of format \"%s\")\n", f.c_str());
      String lower = f;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (lower.rfind("dd.mm.yyyy", 0) != 0) return;
      d.time = lower.find('h') != String::npos;
      d.hour_digits = lower.find("hh") != String::npos ? 2 : 1;
      d.seconds = d.time && lower.find("ss") != String::npos;
      d.frac_digits = d.seconds && lower.find("zzz") != String::npos ? 3 : 0;
      d.half_day = d.time && lower.find("am") != String::npos;
    }
    const int64_t day = value.null ? 43831 : col == cTS ? DayOf(value.n) : value.n;
    d.day = day + n % 16 - 8;
    d.ticks = 0;
    if (d.time) {
      const int64_t secs = (n * 7 + 5) % 24 * 3600 + n * 13 % 60 * 60 + (d.seconds ? n * 29 % 60 : 0);
      d.ticks = secs * 10000 + (d.frac_digits > 0 ? (100 + n * 11 % 900) * 10 : 0);
    }
    expect.values = {ShownDateVal(col, d)};
  }
  const String text = other ? ShownDateText(d) : shown;
  if (g_verbose) std::fprintf(stderr, "   (the cell shows \"%s\", typed \"%s\")\n", shown.c_str(), text.c_str());
  g_retyped = TRetyped{col, text, expect};
  e->SelectAll();
  for (size_t i = 0; i < text.size(); ++i) TypeChar(text.substr(i, 1));  // digits, '.', ':' and blanks
  TInplaceEdit* now = grid1_->InplaceEditor();
  if (now == e && e->Visible() && grid1_->EditorMode() && grid1_->SelectedColumn() == c && e->Text() != text)
    Finding(String("the date \"") + text + "\" typed into " + kColNames[col] + " as its cell shows it stands as \"" +
            e->Text() + "\" in the cell's editor");
}

// ---------------------------------------------------------------------------
// Running the input

void TSession::Operation(uint8_t Op, bool Nested) {
  if (g_verbose) std::fprintf(stderr, "%s%s\n", Nested ? "  (in dialog) " : "", kOpNames[Op]);
  switch (Op) {
    case opKey: Key(in_.Byte()); break;
    case opChar: TypeChar(kChars[in_.Byte() % kCharCount]); break;
    case opText: {
      const int n = in_.Byte() % 16;
      for (int i = 0; i < n && !in_.Empty(); ++i) TypeChar(kChars[in_.Byte() % kCharCount]);
      break;
    }
    case opPress:
    case opMove:
    case opRelease:
    case opClick:
    case opDblClick: {
      const uint8_t a = in_.Byte(), r = in_.Byte();
      Mouse(Op - opPress, a, r);
      break;
    }
    case opWheel: Wheel(static_cast<int8_t>(in_.Byte())); break;
    case opTime:
      g_clock->Advance((in_.Byte() + 1u) * 25u);
      Idle();
      break;
    case opAnswer: answer_yes_ = (in_.Byte() & 1) != 0; break;
    case opDataSet: DataSetOp(in_.Byte()); break;
    case opFilter: {
      const char* f = kFilters[in_.Byte() % std::size(kFilters)];
      ds_->SetFilter(f);
      ds_->SetFiltered(*f != 0);
      break;
    }
    case opSort: {
      const uint8_t s = in_.Byte();
      ds_->DoSort({kSortFields[s % std::size(kSortFields)]}, {(s & 0x80) == 0});
      break;
    }
    case opOtherDelete: {
      const int id = in_.Byte() % 32 + 1;
      MarkStale(id);
      ExecOther(id, "delete from T where ID = " + std::to_string(id));
      break;
    }
    case opOtherEdit: {
      const int id = in_.Byte() % 32 + 1;
      const int v = static_cast<int8_t>(in_.Byte());
      MarkStale(id);
      ExecOther(id, "update T set AMOUNT = " + std::to_string(v) + ".5, NAME = 'чужое " + std::to_string(v) +
                "' where ID = " + std::to_string(id));
      break;
    }
    case opCached: CachedOp(in_.Byte()); break;
    case opAddColumn: AddColumn(grid1_, kColumnFields[in_.Byte() % std::size(kColumnFields)]); break;
    case opFreeColumn: {
      const uint8_t i = in_.Byte();
      anchor_col_ = shift_col_ = nullptr;
      if (grid1_->Columns()->Count() > 0) {
        TColumnEh* c = grid1_->Columns()->Items(i % grid1_->Columns()->Count());
        delete c;
      }
      break;
    }
    case opMoveColumn: {
      const uint8_t i = in_.Byte(), j = in_.Byte();
      const int n = grid1_->Columns()->Count();
      if (n > 0) grid1_->Columns()->Items(i % n)->SetIndex(j % n);
      break;
    }
    case opGrid2:
      if (grid2_ != nullptr) {
        selected_.erase(grid2_);
        delete grid2_;
        grid2_ = nullptr;
      } else {
        MakeGrid2();
      }
      break;
    case opFind:
      ExecuteDBGridEhFindDialog(grid1_, kFindTexts[in_.Byte() % std::size(kFindTexts)], String(),
                                TColumnFieldsArrEh(), false);
      break;
    case opFindAct: FindAct(in_.Byte()); break;
    case opOption: Option(in_.Byte()); break;
    case opClipboard: {
      const String text = kClipTexts[in_.Byte() % std::size(kClipTexts)];
      if (text.empty()) Clipboard()->Clear();
      else Clipboard()->SetAsText(text);
      break;
    }
    case opColumn: {
      const uint8_t c = in_.Byte(), i = in_.Byte();
      ColumnOp(c, i);
      break;
    }
    case opExport: Export(in_.Byte()); break;
    case opDeleted: {
      const bool shown = (in_.Byte() & 1) != 0;
      if (g_verbose) std::fprintf(stderr, "   deleted records %s\n", shown ? "shown" : "hidden");
      TFIBUpdateRecordTypes t = kDefaultUpdateRecordTypes;
      if (shown) t.Include(cusDeleted);
      ds_->SetUpdateRecordTypes(t);
      break;
    }
    case opLocate: {
      const uint8_t k = in_.Byte();
      const int id = k < 128 ? k % 32 + 1 : 101 + (k - 128) * 2;
      if (g_verbose) std::fprintf(stderr, "   locate %d\n", id);
      ds_->Locate("ID", id, {});
      break;
    }
    case opRetype: Retype(in_.Byte()); break;
    default: break;
  }
}

void TSession::Run() {
  // An operation that raises in a modal dialog (a refused cell text) does
  // not end its driving.
  driver_ = std::make_unique<TModalDriver>([this] { DriveModal(); });
  Snapshot();
  Check(TOpLog{});
  size_t count = 0;
  bool shown_checked = false;
  while (!in_.Empty() && count++ < kMaxOperations) {
    const uint8_t op = in_.Byte() % kOpCount;
    TOpLog log;
    log.code = op;
    log_ = &log;
    modal_steps_ = 0;
    const int errors = g_sink->count;
    bool failed = false;
    try {
      TPhase phase(kOpNames[op]);
      Operation(op, false);
    } catch (const Exception& E) {
      failed = true;
      log.error = E.Message();
      if (g_verbose) std::fprintf(stderr, "   error: %s\n", E.Message().c_str());
    }
    if (g_sink->count != errors) log.error = g_sink->last;
    log.failed = failed || g_sink->count != errors;
    if (g_verbose) {
      TField* f = grid1_->SelectedField();
      TInplaceEdit* e = grid1_->InplaceEditor();
      std::fprintf(stderr, "   (state %d, record %s, column %s, editor %s'%s'%s)\n", ds_->State(),
                   ds_->Active() ? ds_->FieldByName("ID")->AsString().c_str() : "-",
                   f != nullptr ? f->FieldName().c_str() : "-",
                   e != nullptr && e->Visible() ? "shown " : "hidden ", e != nullptr ? e->Text().c_str() : "",
                   grid1_->DataLink()->IsModified() ? (" typed '" + grid1_->EditText() + "'").c_str() : "");
      if (TInplaceEdit* e2 = grid2_ != nullptr ? grid2_->InplaceEditor() : nullptr)
        std::fprintf(stderr, "   (grid 2: column %s, editor %s'%s'%s)\n",
                     grid2_->SelectedField() != nullptr ? grid2_->SelectedField()->FieldName().c_str() : "-",
                     e2->Visible() ? "shown " : "hidden ", e2->Text().c_str(),
                     grid2_->DataLink()->IsModified() ? (" typed '" + grid2_->EditText() + "'").c_str() : "");
      {
        QWidget* f = QApplication::focusWidget();
        TControl* fc = f != nullptr ? FindControl(f) : nullptr;
        QWidget* a = QApplication::activeWindow();
        TControl* ac = a != nullptr ? FindControl(a) : nullptr;
        std::fprintf(stderr, "   (focus %s '%s', active window %s '%s')\n", fc ? fc->ClassName().c_str() : "-",
                     fc ? fc->Name().c_str() : "", ac ? ac->ClassName().c_str() : "-", ac ? ac->Name().c_str() : "");
      }
      for (TCustomDBGridEh* g : {grid1_, grid2_})
        if (g != nullptr && g->SelectedRows()->Count() > 0 && ds_->Active() && ds_->State() == dsBrowse) {
          String ids;
          for (const TGoneTo& t : GoneTo([&] {
                 std::vector<TBookmark> marks;
                 for (int i = 0; i < g->SelectedRows()->Count(); ++i) marks.push_back(g->SelectedRows()->Items(i));
                 return marks;
               }()))
            ids += " " + (t.id == kNoKey ? String("-") : std::to_string(t.id));
          std::fprintf(stderr, "   (%s: selected%s)\n", g->Name().c_str(), ids.c_str());
        }
      for (TCustomDBGridEh* g : {grid1_, grid2_})
        if (g != nullptr)
          for (int i = 0; i < g->Columns()->Count(); ++i)
            if (g->Columns()->Items(i)->FieldName() == "AMOUNT")
              std::fprintf(stderr, "   (%s: AMOUNT sum %s, filtered %d)\n", g->Name().c_str(),
                           g->GetFooterValue(0, g->Columns()->Items(i)).c_str(), ds_->Filtered());
    }
    {
      TPhase phase("drain");
      Drain();
    }
    log_ = nullptr;
    // Before the checks: their walks repaint the grids. Grabbing and
    // painting the form costs about as much as an operation.
    shown_checked = (kShownEvery > 0 && count % kShownEvery == 0) || in_.Empty() || count == kMaxOperations;
    if (shown_checked) CheckShown();
    {
      TPhase phase("check");
      Check(log);
    }
    TPhase phase("snapshot");
    Snapshot();
  }
  if (!shown_checked) CheckShown();  // an input with no operation
}

// ---------------------------------------------------------------------------
// Checks

// The cells of a text or CSV export: lines of cells.
std::vector<std::vector<String>> ExportCells(const String& Text, char Separator) {
  std::vector<std::vector<String>> lines;
  size_t at = 0;
  const bool csv = Separator != '\t';
  while (at <= Text.size()) {
    std::vector<String> cells;
    String cell;
    bool quoted = false;
    for (; at < Text.size(); ++at) {
      const char c = Text[at];
      if (csv && c == '"') {
        if (quoted && at + 1 < Text.size() && Text[at + 1] == '"') {
          cell += '"';
          ++at;
        } else {
          quoted = !quoted;
        }
      } else if (!quoted && c == Separator) {
        cells.push_back(cell);
        cell.clear();
      } else if (!quoted && c == '\r' && at + 1 < Text.size() && Text[at + 1] == '\n') {
        break;
      } else {
        cell += c;
      }
    }
    cells.push_back(cell);
    lines.push_back(cells);
    at += 2;
  }
  return lines;
}

// What an export of the selection (or of all records) wrote is exactly the
// cells the grid shows selected: the titles of the selected visible
// columns, then each record with a selected cell, in dataset order (and an
// AMOUNT shown under the format "0.0000" shows its exact value).
void TSession::CheckExport(const String& Text, char Separator, bool All) {
  if (g_verbose) std::fprintf(stderr, "   (wrote \"%s\", selection kind %d)\n", Text.c_str(),
                              static_cast<int>(grid1_->Selection()->SelectionType()));
  if (!ds_->Active() || ds_->State() != dsBrowse) return;  // a refused text stopped it
  TDBGridEhSelection* sel = grid1_->Selection();
  const TDBGridEhSelectionType kind = All ? gstAll : sel->SelectionType();
  if (kind == gstNon) return;
  TDBGridColumnsEh* all = grid1_->Columns();  // the grid's data columns, hidden ones too
  std::vector<std::vector<String>> expected;
  std::vector<int> cols;  // the selected visible columns (indexes of the grid's data columns)
  Visit([&] {
    for (ds_->First(); !ds_->Eof(); ds_->Next()) {
      const TBookmark bm = ds_->GetBookmark();
      std::vector<int> here;
      for (int i = 0; i < all->Count(); ++i)
        if (all->Items(i)->Visible() && (kind == gstAll || sel->DataCellSelected(i, bm))) here.push_back(i);
      if (here.empty()) continue;
      if (!expected.empty() && here != cols)
        Finding("the grid shows a selection that is no rectangle of cells (record " +
                ds_->FieldByName("ID")->AsString() + ")");
      cols = here;
      std::vector<String> row;
      for (int i : cols) {
        TColumnEh* c = all->Items(i);
        row.push_back(c->GetDisplayText());
        // An exact number under a format of four places shows exactly.
        TExpect shown;
        if (c->FieldName() == "AMOUNT" && c->DisplayFormat() == "0.0000" && c->Field() != nullptr &&
            !c->Field()->IsNull() && (!DecimalOf(row.back(), shown) || shown.kind != TExpect::kValue ||
                                      shown.values[0] != FieldVal(cAMOUNT, c->Field())))
          Finding("AMOUNT " + ValText(cAMOUNT, FieldVal(cAMOUNT, c->Field())) + " shows \"" + row.back() +
                  "\" under the format \"0.0000\"");
      }
      expected.push_back(row);
    }
  });
  if (expected.empty()) return;
  // A rectangle the mouse selected spans the visible columns between the
  // cell clicked and the cell Shift+clicked.
  if (kind == gstRectangle && anchor_col_ != nullptr && shift_col_ != nullptr) {
    int a = -1, b = -1;
    for (int i = 0; i < all->Count(); ++i) {
      if (all->Items(i) == anchor_col_) a = i;
      if (all->Items(i) == shift_col_) b = i;
    }
    if (a >= 0 && b >= 0 && anchor_col_->Visible() && shift_col_->Visible()) {
      std::vector<int> spanned;
      for (int i = std::min(a, b); i <= std::max(a, b); ++i)
        if (all->Items(i)->Visible()) spanned.push_back(i);
      if (spanned != cols)
        Finding("the rectangle selected from " + anchor_col_->FieldName() + " to " + shift_col_->FieldName() +
                " holds the columns " + all->Items(cols.front())->FieldName() + ".." +
                all->Items(cols.back())->FieldName());
    }
  }
  if (grid1_->Options().Contains(dgTitles)) {
    std::vector<String> titles;
    for (int i : cols) titles.push_back(all->Items(i)->Title()->Caption());
    expected.insert(expected.begin(), titles);
  }
  const std::vector<std::vector<String>> wrote = ExportCells(Text, Separator);
  auto line = [](const std::vector<String>& Cells) {
    String t;
    for (const String& c : Cells) t += (t.empty() ? "" : " | ") + c;
    return t;
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i < wrote.size() && wrote[i] == expected[i]) continue;
    Finding("the export of " + String(All ? "all records" : "the selection") + " wrote line " + std::to_string(i + 1) +
            " as \"" + (i < wrote.size() ? line(wrote[i]) : String("(none)")) + "\", the grid shows \"" +
            line(expected[i]) + "\"");
  }
}

// The value grid 1's cell of Col shows, in ten-thousandths: the cell
// editor's text where it edits that column, else the field; false when no
// plain number shows (a display format, text that is no number).
bool ShownValue(TCustomDBGridEh* G, TDataSet* DataSet, int Col, int64_t& Scaled) {
  TColumnEh* c = G->EditColumn() != nullptr ? G->EditColumn() : G->SelectedColumn();
  if (c == nullptr || c->FieldName() != kColNames[Col] || !c->DisplayFormat().empty()) return false;
  TExpect e;
  if (TInplaceEdit* ed = G->InplaceEditor(); ed != nullptr && ed->Visible() && G->EditorMode()) {
    if (!DecimalOf(TrimSpaces(ed->Text()), e) || e.kind != TExpect::kValue) return false;
    Scaled = e.values[0].n;
    return true;
  }
  const TVal v = FieldVal(Col, DataSet->FindField(kColNames[Col]));
  if (v.null) return false;
  Scaled = Col == cAMOUNT ? v.n : v.n * 10000;
  return true;
}

// What the cell editor shows goes with its record: a step of an up-down
// button or a double click's next value moves exactly one increment (two
// for a double click on the button) from what the cell showed; a lookup
// cell shows the city of the key it holds (the special row's text for a key
// of no city).
void TSession::CheckEditor() {
  if (!ds_->Active()) return;
  if (start_.step_col >= 0 && !start_.step_from.values.empty()) {
    int64_t now = 0;
    const int64_t from = start_.step_from.values[0].n;
    if (ShownValue(grid1_, ds_, start_.step_col, now) && now != from) {
      const int64_t step = now > from ? now - from : from - now;
      if (step != 10000 && step != 20000)
        Finding(String("a step of ") + kColNames[start_.step_col] + " went from " +
                Int128Text(static_cast<__int128>(from)) + " to " + Int128Text(static_cast<__int128>(now)) +
                ", not one increment (1)");
    }
  }
  TInplaceEdit* e = grid1_->InplaceEditor();
  TColumnEh* c = grid1_->EditColumn() != nullptr ? grid1_->EditColumn() : grid1_->SelectedColumn();
  if (e == nullptr || !e->Visible() || !grid1_->EditorMode() || c == nullptr || c->Field() == nullptr ||
      c->Field()->FieldKind() != fkLookup || grid1_->DataLink()->IsModified())
    return;
  if (TDBGridInplaceEdit* d = grid1_->DBInplaceEditor(); d != nullptr && d->ListVisible()) return;
  // A key chosen in the list and not yet written; an editor that has just
  // opened shows the record's own key.
  TVal key = FieldVal(cCITY, ds_->FindField("CITY_ID"));
  if (grid1_->LookupKeyChosen() && start_.editor_shown) {
    const Variant& k = grid1_->LookupKeyValue();
    key = TVal();
    if (!VarIsNull(k) && !VarIsEmpty(k)) {
      key.null = false;
      key.n = k.AsInteger();
    }
  }
  String city;
  for (const TCity& t : kCities)
    if (!key.null && t.id == key.n) city = t.name;
  const String text = e->Text();
  // A key of no city shows the special row's text, as Null does.
  const bool shows_key = city.empty() ? (text.empty() || text == "(нет)") : text == city;
  if (!shows_key)
    Finding("the lookup cell shows \"" + text + "\", but its record holds CITY_ID " + ValText(cCITY, key) +
            (key.null ? String() : " (" + city + ")"));
}

// Every drop-down an editor of a grid says is open is a window of its own,
// shown on top at the editor's left edge just below it (or above it), on
// the screen; no other drop-down of the editor shows.
void TSession::CheckDropDowns() {
  for (TCustomDBGridEh* g : {grid1_, grid2_}) {
    TDBGridInplaceEdit* e = g != nullptr ? g->DBInplaceEditor() : nullptr;
    if (e == nullptr) continue;
    const char* name = g == grid1_ ? "grid 1" : "grid 2";
    struct TPopup {
      TWinControl* control;
      const char* what;
    };
    const TPopup popups[] = {{e->PickListBox(), "pick list"},
                             {e->DataList(), "lookup list"},
                             {e->Calendar(), "calendar"},
                             {e->Calculator(), "calculator"},
                             {e->MRUListBox(), "most-recently-used list"}};
    TWinControl* open = e->ListVisible() ? e->ActiveList() : nullptr;
    TWinControl* mru =
        e->ColumnMRUList() != nullptr && e->ColumnMRUList()->DroppedDown() ? e->MRUListBox() : nullptr;
    if (e->ListVisible() && open == nullptr) Finding(String(name) + ": the cell editor says a list is open, but has none");
    for (const TPopup& p : popups) {
      if (p.control == nullptr) continue;
      if (p.control == open || p.control == mru) CheckDropDown(name, e, p.control, p.what);
      else if (p.control->HandleAllocated() && p.control->WindowWidget()->isVisible())
        Finding(String(name) + ": the cell editor's " + p.what + " shows, but the editor says it is closed");
    }
  }
}

void TSession::CheckDropDown(const char* Grid, TDBGridInplaceEdit* E, TWinControl* Popup, const char* What) {
  const String what = String(Grid) + ": the cell editor's " + What + " is open, but ";
  if (!E->Visible() || !E->HandleAllocated()) Finding(what + "the editor is hidden");
  if (!Popup->HandleAllocated()) Finding(what + "has no window");
  QWidget* w = Popup->WindowWidget();
  if (!w->isWindow()) Finding(what + "is no window of its own");
  if (!w->isVisible() || !IsWindowVisible(Popup->Handle())) Finding(what + "its window is hidden");
  TRect r;
  if (!GetWindowRect(Popup->Handle(), &r)) Finding(what + "its window has no place");
  const TPoint at = E->ClientToScreen({0, 0});
  const TRect host = Bounds(at.X, at.Y, E->Width(), E->Height());
  auto rect_text = [](const TRect& R) {
    return "(" + std::to_string(R.Left) + "," + std::to_string(R.Top) + ")-(" + std::to_string(R.Right) + "," +
           std::to_string(R.Bottom) + ")";
  };
  const bool below = r.Top >= host.Bottom - 4 && r.Top <= host.Bottom;
  const bool above = r.Bottom >= host.Top && r.Bottom <= host.Top + 4;
  const bool aligned = (r.Left >= host.Left && r.Left <= host.Left + 4) || (r.Right >= host.Right - 4 && r.Right <= host.Right);
  if (!(below || above) || !aligned)
    Finding(what + "it shows at " + rect_text(r) + ", not under its editor at " + rect_text(host));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  if (!screen.contains(QRect(r.Left, r.Top, r.Width(), r.Height())))
    Finding(what + "it shows at " + rect_text(r) + ", off the screen");
  const QPoint centre((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  if (QApplication::topLevelAt(centre) != w) Finding(what + "another window lies over its centre");
}

// What the form's window shows is what the form paints by itself.
void TSession::CheckShown() {
  TPhase phase("shown");
  // An activation asked for (the find dialog's) is carried out by the
  // display before the user can look: the controls of the window it leaves
  // already paint as unfocused.
  for (int i = 0; i < 10 && ActivatingWindow() != nullptr; ++i) Application->ProcessMessages();
  const TShownPaint s = WindowMatchesPaint(g_form->Widget());
  // FUZZ_SHOWN_DUMP=PREFIX keeps the two pictures of a difference.
  if (const char* dump = std::getenv("FUZZ_SHOWN_DUMP"); dump != nullptr && s.Pixels > 0) {
    s.Shown.save(QString::fromUtf8(dump) + "shown.png");
    s.Painted.save(QString::fromUtf8(dump) + "painted.png");
  }
  if (s.Pixels > 0) Finding("the form's window shows other pixels than the form paints: " + s.What);
}

// Runs Body with the dataset's controls disabled, then puts the cursor back
// where it was; the controls come back also when Body raises.
void TSession::Visit(const std::function<void()>& Body) {
  ds_->DisableControls();
  const TBookmark saved = ds_->GetBookmark();
  try {
    Body();
    if (!saved.empty() && ds_->BookmarkValid(saved)) ds_->GotoBookmark(saved);
  } catch (...) {
    ds_->EnableControls();
    throw;
  }
  ds_->EnableControls();
}

std::vector<TSession::TGoneTo> TSession::GoneTo(const std::vector<TBookmark>& Bookmarks) {
  std::vector<TGoneTo> result(Bookmarks.size());
  if (!ds_->Active() || ds_->State() != dsBrowse) return result;
  std::vector<size_t> order;
  for (size_t i = 0; i < Bookmarks.size(); ++i)
    if (!Bookmarks[i].empty()) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t A, size_t B) { return ds_->CompareBookmarks(Bookmarks[A], Bookmarks[B]) < 0; });
  Visit([&] {
    for (size_t i : order) {
      if (!ds_->BookmarkValid(Bookmarks[i])) continue;
      ds_->GotoBookmark(Bookmarks[i]);
      if (TField* f = ds_->FindField("ID"); f != nullptr) {
        if (!f->IsNull()) result[i].id = f->AsInteger();
        if (const Variant old = f->OldValue(); !VarIsNull(old) && !VarIsEmpty(old)) result[i].original = old.AsInteger();
      }
      result[i].cached = ds_->CachedUpdates() && ds_->UpdateStatus() != usUnmodified;
    }
  });
  return result;
}

// Every selected bookmark goes to the record that was selected (under that
// record's key of now): the current record when it was selected; and a
// Ctrl+click on an indicator adds or removes exactly its record.
// The keys this operation changed on the server: renamed (old to new) and
// deleted.
void TSession::ChangedKeys(std::map<int, int>& Renamed, std::set<int>& Gone) const {
  for (const TAuditRow& a : audit_) {
    if (a.old_id.null) continue;
    if (a.kind == 'D') Gone.insert(static_cast<int>(a.old_id.n));
    else if (a.kind == 'U' && !a.row[cID].null) Renamed[static_cast<int>(a.old_id.n)] = static_cast<int>(a.row[cID].n);
  }
  // A post to the cache tells the server nothing: the edited record's key
  // as it is now, when the post gave it another.
  if (ds_->CachedUpdates() && start_.state == dsEdit && !start_.row[cID].null && recs_valid_) {
    const int was = static_cast<int>(start_.row[cID].n), now = KeyOf(start_.bm);
    if (now != kNoKey && now != was) Renamed[was] = now;
  }
}

// An operation whose selection goes unchecked (a post that leaves an insert
// or an edit open): the selected records keep following the keys it
// changed.
void TSession::FollowSelectedKeys() {
  selection_unchecked_ = true;
  std::map<int, int> renamed;
  std::set<int> gone;
  ChangedKeys(renamed, gone);
  for (auto& [g, was] : selected_)
    for (auto& [b, id] : was) {
      if (gone.count(id) != 0) id = kNoKey;
      else if (auto r = renamed.find(id); r != renamed.end()) id = r->second;
    }
}

void TSession::CheckSelection(const TOpLog& Log) {
  if (!ds_->Active() || ds_->State() != dsBrowse) return FollowSelectedKeys();
  const bool unchecked_before = std::exchange(selection_unchecked_, false);
  std::map<int, int> renamed;
  std::set<int> gone;
  ChangedKeys(renamed, gone);
  TField* key = ds_->FindField("ID");
  const int current = key != nullptr && !key->IsNull() ? key->AsInteger() : kNoKey;
  for (TCustomDBGridEh* g : {grid1_, grid2_}) {
    if (g == nullptr) continue;
    const char* name = g == grid1_ ? "grid 1" : "grid 2";
    std::map<TBookmark, int>& was = selected_[g];
    std::map<TBookmark, int> now;
    // The list as it stands (each GoneTo makes it check itself anew).
    std::vector<TBookmark> rows;
    for (int i = 0; i < g->SelectedRows()->Count(); ++i) rows.push_back(g->SelectedRows()->Items(i));
    int added = 0;
    for (const TBookmark& b : rows) added += was.count(b) == 0 ? 1 : 0;
    const std::vector<TGoneTo> reached = GoneTo(rows);
    for (size_t r = 0; r < rows.size(); ++r) {
      const TBookmark& b = rows[r];
      const int original = reached[r].original;
      int id = reached[r].id;
      if (auto w = was.find(b); w != was.end()) {
        // A key two records held (cached updates may give a key twice) does
        // not tell which of them a change of it renamed.
        const bool shared = w->second != kNoKey && start_.rows.count(w->second) > 1;
        if (w->second != kNoKey && gone.count(w->second) == 0 && !shared) {
          const int expected = renamed.count(w->second) != 0 ? renamed[w->second] : w->second;
          // A key renamed in the cache (cached updates) is not on the server
          // yet: the record still has the one it was read with.
          if (id != expected && !(ds_->CachedUpdates() && original == expected))
            Finding(String(name) + ": a selected bookmark goes to " +
                    (id == kNoKey ? String("no record") : "record " + std::to_string(id)) + ", but record " +
                    std::to_string(expected) + " was selected");
        }
      } else if (added == 1 && current != kNoKey && !unchecked_before) {
        // The one record this operation selected is the current one; with
        // Shift it may be the one the move started from (the record reached
        // was selected already).
        const bool from_start = Log.shift && !start_.row[cID].null && id == start_.row[cID].n;
        if (id != current && !from_start)
          Finding(String(name) + ": record " + std::to_string(current) + " was selected, but its bookmark goes to " +
                  (id == kNoKey ? String("no record") : "record " + std::to_string(id)));
      }
      now[b] = id;
    }
    // A key two records show names neither: a row another attachment
    // deleted stays in the dataset until it is read again, and its key may
    // be posted meanwhile; cached updates may give a key twice.
    const bool one_record = stale_keys_.count(current) == 0 &&
                            std::count_if(recs_.begin(), recs_.end(), [&](const TRec& R) {
                              return !R.row[cID].null && R.row[cID].n == current;
                            }) <= 1;
    // After an operation whose selection went unchecked (a record in edit: a
    // Ctrl+click there selects it too) the selection before this one is not
    // known.
    if (Log.toggled == g && current != kNoKey && one_record && !unchecked_before) {
      std::multiset<int> before, after;
      for (const auto& [bm, id] : was) before.insert(id);
      for (const auto& [bm, id] : now) after.insert(id);
      std::multiset<int> expected = before;
      if (auto it = expected.find(current); it != expected.end()) expected.erase(it);
      else expected.insert(current);
      auto text = [](const std::multiset<int>& Ids) {
        String t;
        for (int id : Ids) t += (t.empty() ? "" : " ") + std::to_string(id);
        return t.empty() ? String("none") : t;
      };
      if (after != expected)
        Finding(String(name) + ": a Ctrl+click on record " + std::to_string(current) +
                "'s indicator made the selected records " + text(after) + " out of " + text(before));
    }
    was = std::move(now);
  }
  // Each record answers selected exactly when it is one of those selected.
  std::set<int> ids;
  for (const auto& [bm, id] : selected_[grid1_]) ids.insert(id);
  if (ids.empty() || grid1_->SelectedRows()->Count() == 0) return;
  String wrong;
  Visit([&] {
    // Keys shown by more than one record (a key posted over one that another
    // attachment has since deleted, say) do not tell which of them was
    // selected.
    std::map<int, std::vector<bool>> shown;
    for (ds_->First(); !ds_->Eof(); ds_->Next()) {
      const int id = key != nullptr && !key->IsNull() ? key->AsInteger() : kNoKey;
      shown[id].push_back(grid1_->SelectedRows()->CurrentRowSelected());
    }
    for (const auto& [id, selected] : shown)
      if (selected.size() == 1 && selected[0] != (ids.count(id) != 0))
        wrong += (wrong.empty() ? "" : ", ") + std::to_string(id);
  });
  if (!wrong.empty())
    Finding("grid 1: records " + wrong + " answer selected or not against the records selected");
}


// Walks the dataset's records (browse state only) as the sum lists do.
bool TSession::Walk() {
  recs_valid_ = false;
  if (!ds_->Active()) recs_.clear();
  // In edit or insert state the last walk's records stay (their keys are
  // still those on the server).
  if (!ds_->Active() || ds_->State() != dsBrowse) return false;
  recs_.clear();
  const bool cached = ds_->CachedUpdates();
  Visit([&] {
    ds_->First();
    while (!ds_->Eof()) {
      TRec r;
      r.bm = ds_->GetBookmark();
      r.deleted = ds_->UpdateStatus() == usDeleted;
      for (int c = 0; c < kCols; ++c) r.row[c] = FieldVal(c, ds_->FieldByName(kColNames[c]));
      r.original = r.row[cID];
      if (const Variant old = cached ? ds_->FieldByName("ID")->OldValue() : Variant(); !VarIsEmpty(old)) {
        r.original = TVal();
        if (!VarIsNull(old)) {
          r.original.null = false;
          r.original.n = old.AsInteger();
        }
      }
      recs_.push_back(r);
      ds_->Next();
    }
  });
  recs_valid_ = true;
  return true;
}

// The key of the record a bookmark names among the last walk's records (a
// bookmark is the same record when the dataset compares it equal).
int TSession::KeyOf(const TBookmark& Bookmark) const {
  if (Bookmark.empty() || !ds_->Active() || !ds_->BookmarkValid(Bookmark)) return kNoKey;
  for (const TRec& r : recs_)
    if (!r.row[cID].null && ds_->CompareBookmarks(r.bm, Bookmark) == 0) return static_cast<int>(r.row[cID].n);
  return kNoKey;
}

// The state the next operation starts from.
void TSession::Snapshot() {
  start_ = TStart{};
  start_.new_records = new_records_;
  if (TInplaceEdit* e = grid1_->InplaceEditor()) start_.editor_shown = e->Visible() && grid1_->EditorMode();
  for (int i = 0; i < grid1_->Columns()->Count(); ++i)
    if (TColumnEh* c = grid1_->Columns()->Items(i); !ReadOnlyCells(c)) {
      continue;
    } else if (TField* f = c->Field()) {
      const int col = f->FieldKind() == fkLookup ? cCITY : ColOf(f->FieldName());
      if (col >= 0) start_.readonly.insert(col);
    }
  if (!ds_->Active()) return;
  start_.state = ds_->State();
  start_.bm = ds_->GetBookmark();
  for (int c = 0; c < kCols; ++c) start_.row[c] = FieldVal(c, ds_->FindField(kColNames[c]));
  for (const TRec& r : recs_) start_.visible.insert(static_cast<int>(r.row[cID].n));
  // What a delete may take: the records that were selected, else the
  // current one.
  for (TCustomDBGridEh* g : {grid1_, grid2_}) {
    if (g == nullptr) continue;
    TBookmarkListEh* rows = g->SelectedRows();
    const std::map<TBookmark, int>& known = selected_[g];
    for (int i = 0; i < rows->Count(); ++i) {
      auto was = known.find(rows->Items(i));
      if (const int k = was != known.end() ? was->second : KeyOf(rows->Items(i)); k != kNoKey)
        start_.delete_candidates.insert(k);
    }
  }
  if (!start_.row[cID].null) start_.delete_candidates.insert(static_cast<int>(start_.row[cID].n));
  if (g_verbose && !start_.delete_candidates.empty()) {
    String t;
    for (int k : start_.delete_candidates) t += " " + std::to_string(k);
    std::fprintf(stderr, "   (a delete may take%s)\n", t.c_str());
  }
  for (const TRec& r : recs_) start_.rows.emplace(static_cast<int>(r.row[cID].n), r.row);
  if (start_.state != dsEdit && start_.state != dsInsert) return;
  // The edited record: a post writes what its cells show.
  if (start_.state == dsEdit) {
    // The key the server knows the record by (its field's old value; a
    // bookmark only when there is none).
    if (const Variant old = ds_->FieldByName("ID")->OldValue(); !VarIsNull(old) && !VarIsEmpty(old)) {
      start_.old_id.null = false;
      start_.old_id.n = old.AsInteger();
    } else if (const int k = KeyOf(start_.bm); k != kNoKey) {
      start_.old_id.null = false;
      start_.old_id.n = k;
    }
    // A delete takes the edited record under that key, its typed one
    // dropped with it.
    if (!start_.old_id.null) start_.delete_candidates.insert(static_cast<int>(start_.old_id.n));
  }
  for (int c = 0; c < kCols; ++c) start_.expect[c].values = {start_.row[c]};
  for (TCustomDBGridEh* g : {grid1_, grid2_}) {
    // A text typed into a cell and not yet written (the editor may be hidden
    // meanwhile).
    // A key chosen in a lookup list and not yet written may be written as
    // the cell's value too.
    const bool modified = g != nullptr && g->DataLink()->IsModified();
    if (g == nullptr || !(modified || g->LookupKeyChosen()) || g->EditColumn() == nullptr) continue;
    TField* f = g->EditColumn()->Field();
    if (f == nullptr) continue;
    const int col = f->FieldKind() == fkLookup ? cCITY : ColOf(f->FieldName());
    if (col < 0) continue;
    start_.expect[col] = TypedExpect(col, g->EditText(), g, f->FieldKind() == fkLookup);
    if (modified) start_.typed.insert(col);
    if (modified && g == grid1_ && col == cNAME) start_.typed_name_column = g->EditColumn()->ID();
    if (modified && dynamic_cast<TDateTimeField*>(f) != nullptr && !f->IsNull() &&
        g->EditText() == g->EditColumn()->FieldEditText())
      start_.unchanging.insert(col);
    if (modified && g == grid1_ && col == g_retyped.col && g->EditText() == g_retyped.text) start_.retyped = col;
    else start_.expect[col].values.push_back(start_.row[col]);
  }
}

// Exact ten-thousandths of a footer text ("Overflow": false).
bool ParseFooter(const String& Text, __int128& Raw) {
  size_t i = 0;
  bool neg = false;
  if (i < Text.size() && Text[i] == '-') {
    neg = true;
    ++i;
  }
  __int128 v = 0;
  int digits = 0, decimals = -1;
  for (; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c >= '0' && c <= '9') {
      if (decimals >= 0 && ++decimals > 4) return false;
      v = v * 10 + (c - '0');
      ++digits;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else if (c != FormatSettings.ThousandSeparator || decimals >= 0) {
      return false;
    }
  }
  if (digits == 0) return false;
  for (int d = std::max(decimals, 0); d < 4; ++d) v *= 10;
  Raw = neg ? -v : v;
  return true;
}

String Int128Text(__int128 V) {
  const bool neg = V < 0;
  unsigned __int128 u = neg ? static_cast<unsigned __int128>(-V) : static_cast<unsigned __int128>(V);
  String s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u != 0);
  while (s.size() < 5) s.insert(s.begin(), '0');
  s.insert(s.end() - 4, '.');
  return neg ? "-" + s : s;
}

// What the footers show now, before the check's own walk of the dataset
// (whose scrolling would let a sum list catch up with a change it missed).
std::vector<String> FooterTexts(TCustomDBGridEh* G) {
  std::vector<String> texts;
  if (G == nullptr) return texts;
  for (int i = 0; i < G->Columns()->Count(); ++i) texts.push_back(G->GetFooterValue(0, G->Columns()->Items(i)));
  return texts;
}

void TSession::MarkStale(int Key) {
  stale_keys_.insert(Key);
  if (!limited_) return;
  for (const TRec& r : recs_)
    if (!r.row[cID].null && r.row[cID].n == Key) stale_rows_[Key].push_back(r.row);
}

void TSession::CheckFooters(TCustomDBGridEh* G, const char* Name, const std::vector<String>& Texts) {
  if (!recs_valid_ || Texts.size() != static_cast<size_t>(G->Columns()->Count())) return;
  // Too many rows changed elsewhere to tell what a footer may count.
  if (stale_rows_.size() > 6) return;
  for (int i = 0; i < G->Columns()->Count(); ++i) {
    TColumnEh* c = G->Columns()->Items(i);
    TColumnFooterEh* f = c->Footer();
    if (f->ValueType() != fvtSum && f->ValueType() != fvtCount) continue;
    const String field = f->FieldName().empty() ? c->FieldName() : f->FieldName();
    int col = -1;
    for (int k = 0; k < kCols; ++k)
      if (field == kColNames[k]) col = k;
    if (f->ValueType() == fvtSum && col < 0) continue;
    auto part = [&](const TRowVals& R) -> __int128 {
      if (f->ValueType() == fvtCount) return 10000;
      if (R[col].null) return 0;
      return col == cAMOUNT ? R[col].n : static_cast<__int128>(R[col].n) * 10000;
    };
    __int128 expected = 0;
    for (const TRec& r : recs_)
      if (!r.deleted) expected += part(r.row);  // a deleted record shown counts no more
    // A row changed elsewhere may count as the record showed it before.
    std::set<__int128> allowed{expected};
    for (const auto& [key, before] : stale_rows_) {
      __int128 now = 0;
      for (const TRec& r : recs_)
        if (!r.deleted && !r.row[cID].null && r.row[cID].n == key) now += part(r.row);
      std::set<__int128> more = allowed;
      for (__int128 a : allowed)
        for (const TRowVals& b : before) more.insert(a - now + part(b));
      allowed = std::move(more);
    }
    const bool overflow =
        expected > std::numeric_limits<int64_t>::max() || expected < std::numeric_limits<int64_t>::min();
    const String& text = Texts[static_cast<size_t>(i)];
    __int128 shown = 0;
    if (overflow ? text != SFooterOverflowEh : (!ParseFooter(text, shown) || allowed.count(shown) == 0))
      Finding(String(Name) + ": the footer of " + c->FieldName() + " shows \"" + text + "\", the " +
              (f->ValueType() == fvtCount ? "count" : "sum") + " of the dataset's " + std::to_string(recs_.size()) +
              " records is " + (overflow ? String("beyond Currency ") : String()) + Int128Text(expected));
  }
}

void TSession::CheckGrid(TCustomDBGridEh* G, const char* Name) {
  TGridDataLinkEh* link = G->DataLink();
  if (link == nullptr || !link->Active()) return;
  // The current row is the dataset's current record.
  if (G->Row() != G->TitleOffset() + link->ActiveRecord())
    Finding(String(Name) + ": the current row is " + std::to_string(G->Row() - G->TitleOffset()) +
            ", the dataset's current record is in row " + std::to_string(link->ActiveRecord()));
  // Selected bookmarks name records the dataset shows, in dataset order.
  TBookmarkListEh* rows = G->SelectedRows();
  const int n = rows->Count();
  for (int i = 0; i < n; ++i) {
    const TBookmark b = rows->Items(i);
    if (!ds_->BookmarkValid(b)) Finding(String(Name) + ": selected bookmark " + std::to_string(i) + " names no record");
    if (i > 0 && ds_->CompareBookmarks(rows->Items(i - 1), b) >= 0)
      Finding(String(Name) + ": the selected bookmarks " + std::to_string(i - 1) + " and " + std::to_string(i) +
              " are not in dataset order");
  }
  // A text typed into a cell and not yet written belongs to the record being
  // edited (it would be written into whatever record is current next).
  if (link->IsModified() && ds_->State() != dsEdit && ds_->State() != dsInsert)
    Finding(String(Name) + ": the text \"" + G->EditText() + "\" is pending in the cell of " +
            (G->EditColumn() != nullptr ? G->EditColumn()->FieldName() : String("no column")) +
            ", but no record is being edited");
  // The current column is a visible one.
  if (TColumnEh* c = G->SelectedColumn(); c != nullptr && !c->Visible() && G->VisibleColumns()->Count() > 0)
    Finding(String(Name) + ": the current column " + c->FieldName() + " is hidden");
  // A shown cell editor holds the current cell.
  if (TInplaceEdit* e = G->InplaceEditor(); e != nullptr && e->Visible() && G->EditorMode()) {
    if (!G->EditorHoldsCell(G->Col(), G->Row()) || G->EditColumn() != G->SelectedColumn())
      Finding(String(Name) + ": the cell editor is shown but holds another cell than the current one");
    const TRect cell = G->CellRect(G->Col(), G->Row());
    const TRect b = e->BoundsRect();
    if (cell.Right > cell.Left && (b.Left < cell.Left - 1 || b.Top < cell.Top - 1 || b.Left > cell.Right ||
                                   b.Top > cell.Bottom))
      Finding(String(Name) + ": the cell editor lies outside the current cell");
  }
}

void TSession::Check(const TOpLog& Log) {
  if (ds_->ControlsDisabled()) Finding("the dataset's controls stay disabled after the operation");
  for (TCustomDBGridEh* g : {grid1_, grid2_})
    if (g != nullptr) CheckGrid(g, g == grid1_ ? "grid 1" : "grid 2");
  CheckEditor();
  CheckDropDowns();
  // A date typed as its cell shows it is never refused (a conversion error
  // names no field; the refusal of text pending in another cell, grid 2's,
  // names that cell's).
  if (start_.retyped >= 0 && Log.error.find("is not a valid") != String::npos &&
      (Log.error.find("for field '") == String::npos ||
       Log.error.find(String("for field '") + kColNames[start_.retyped] + "'") != String::npos))
    Finding(String("the date \"") + g_retyped.text + "\" typed into " + kColNames[start_.retyped] +
            " as its cell shows it was refused: " + Log.error);
  const bool wrote = CheckWrites(Log);
  // A walk over the records keeps the text pending in a cell: it went into
  // its record (posted, or in the record still edited when there was nothing
  // to walk), or the field's refusal was reported and the cell still holds
  // it.
  // A confirmed delete of the edited record drops the text with it (with
  // cached updates nothing reaches the server); of a new record, it
  // cancels the insert.
  const bool editedDeleted =
      ds_->Active() && ds_->State() == dsBrowse &&
      ((start_.state == dsInsert && (Log.delete_confirmed || Log.all_confirmed)) ||
       (!start_.old_id.null &&
        ((Log.delete_confirmed && start_.delete_candidates.count(static_cast<int>(start_.old_id.n)) != 0) ||
         (Log.all_confirmed && start_.visible.count(static_cast<int>(start_.old_id.n)) != 0))));
  if (Log.walk && !start_.typed.empty() && !wrote && !Log.failed && !editedDeleted) {
    const int col = *start_.typed.begin();
    const bool inRecord = ds_->Active() && (ds_->State() == dsEdit || ds_->State() == dsInsert) &&
                          start_.expect[col].Accepts(col, FieldVal(col, ds_->FindField(kColNames[col])));
    // With cached updates the post goes to the cache: the edited record
    // holds the text there, current or not; when the filter hides it now,
    // nothing tells.
    bool inCache = false, hidden = false;
    if (ds_->Active() && ds_->CachedUpdates() && ds_->State() == dsBrowse && !start_.bm.empty()) {
      Visit([&] {
        try {
          if (ds_->BookmarkValid(start_.bm)) ds_->GotoBookmark(start_.bm);
        } catch (const Exception&) {
        }
        if (AtRecord(start_.bm))
          inCache = ds_->UpdateStatus() != usUnmodified &&
                    start_.expect[col].Accepts(col, FieldVal(col, ds_->FindField(kColNames[col])));
        else
          hidden = ds_->Filtered();
      });
    } else if (ds_->Active() && ds_->CachedUpdates() && ds_->State() == dsBrowse && start_.state == dsInsert) {
      // A new record has no bookmark before its post: it went to the cache
      // when more records hold the text than the last walk saw, one of them
      // inserted.
      auto holds = [&] { return start_.expect[col].Accepts(col, FieldVal(col, ds_->FindField(kColNames[col]))); };
      const auto before = std::count_if(recs_.begin(), recs_.end(),
                                        [&](const TRec& R) { return start_.expect[col].Accepts(col, R.row[col]); });
      long now = 0;
      bool inserted = false;
      Visit([&] {
        for (ds_->First(); !ds_->Eof(); ds_->Next())
          if (holds()) {
            ++now;
            inserted = inserted || ds_->UpdateStatus() == usInserted;
          }
      });
      inCache = inserted && now > before;
      hidden = !inCache && ds_->Filtered();
    }
    // Still pending: in the cell of the record it was typed into, which is
    // still being edited.
    auto pending = [&](TCustomDBGridEh* G) {
      if (G == nullptr || !G->DataLink()->IsModified() || !ds_->Active()) return false;
      if (ds_->State() == dsInsert) return start_.state == dsInsert && new_records_ == start_.new_records;
      return ds_->State() == dsEdit && start_.state == dsEdit && AtRecord(start_.bm);
    };
    // A date typed as its editor opened changes nothing: the post wrote no
    // row, and the record holds the value the text stands for.
    bool unchanged = false;
    if (ds_->Active() && ds_->State() == dsBrowse && !start_.bm.empty() && start_.unchanging.count(col) != 0)
      Visit([&] {
        try {
          if (ds_->BookmarkValid(start_.bm)) ds_->GotoBookmark(start_.bm);
        } catch (const Exception&) {
        }
        unchanged = AtRecord(start_.bm) && FieldVal(col, ds_->FindField(kColNames[col])) == start_.row[col];
      });
    const bool kept = inRecord || inCache || hidden || unchanged || pending(grid1_) || pending(grid2_);
    if (!kept)
      Finding(String("the text typed into ") + kColNames[*start_.typed.begin()] + " was dropped by the " +
              kOpNames[Log.code] + " operation: not posted, no error reported, not in the cell any more");
  }
  // A post of an edit whose row another attachment deleted fails: the error
  // is reported and the record stays in edit with what it was given (unless
  // the operation went on to delete it).
  if (Log.gone_post != 0) {
    if (!Log.failed)
      Finding("the post of record " + std::to_string(Log.gone_post) +
              ", whose row another attachment deleted, ended without a reported error");
    if (ds_->Active() && ds_->State() != dsEdit && !editedDeleted)
      Finding("the post of record " + std::to_string(Log.gone_post) +
              ", whose row another attachment deleted, failed, but the edit was not kept (state " +
              std::to_string(ds_->State()) + ")");
  }
  // A record the other attachment changed or deleted stays apart under any
  // key it is posted with (as the dataset read it, it may differ from the
  // row).
  if (!start_.old_id.null && stale_keys_.count(static_cast<int>(start_.old_id.n)) != 0) {
    for (const TVal& v : start_.expect[cID].values)
      if (!v.null) stale_keys_.insert(static_cast<int>(v.n));
    if (!start_.row[cID].null) stale_keys_.insert(static_cast<int>(start_.row[cID].n));
  }
  const std::vector<String> footers1 = FooterTexts(grid1_), footers2 = FooterTexts(grid2_);
  // The records are read again when they may have changed.
  const bool walk = watch_.changed || wrote || !recs_valid_ || start_.state != dsBrowse || Log.code == opGrid2;
  if (walk) {
    Walk();
    watch_.changed = false;
  }
  if (!recs_valid_) return FollowSelectedKeys();
  CheckSelection(Log);
  CheckFooters(grid1_, "grid 1", footers1);
  if (grid2_ != nullptr) CheckFooters(grid2_, "grid 2", footers2);
  // The records the dataset shows are the table's rows.
  if (walk && !ds_->CachedUpdates()) {
    const std::map<int, TRowVals> server = ServerRows();
    std::set<int> seen;
    for (const TRec& r : recs_) {
      const int id = static_cast<int>(r.row[cID].n);
      if (r.row[cID].null || stale_keys_.count(id) != 0) continue;
      if (!seen.insert(id).second) Finding("the dataset shows record " + std::to_string(id) + " twice");
      auto s = server.find(id);
      if (s == server.end()) Finding("the dataset shows record " + std::to_string(id) + ", which the table lacks");
      if (s->second != r.row)
        Finding("record " + std::to_string(id) + " shows " + RowText(r.row) + " but the table has " +
                RowText(s->second));
    }
  }
}

// Every change this attachment made during the operation was typed or
// confirmed; the edited record changed only where the operation gave a
// value.
// A timestamp changed by anything but its typed text keeps its time of day
// (a calendar changes the date only).
bool TimeKept(const TVal& Before, const TVal& After) {
  return Before.null || After.null || TimeOfDay(Before.n) == TimeOfDay(After.n);
}

bool TSession::CheckWrites(const TOpLog& Log) {
  audit_ = NewAuditRows();
  const std::vector<TAuditRow>& rows = audit_;
  bool edited_written = false;
  for (const TAuditRow& a : rows) {
    if (g_verbose)
      std::fprintf(stderr, "   server: %c %s -> %s\n", a.kind, ValText(cID, a.old_id).c_str(), RowText(a.row).c_str());
    const bool cached_apply = Log.code == opCached;
    if (a.kind == 'D') {
      const int id = static_cast<int>(a.old_id.n);
      const bool confirmed = (Log.delete_confirmed && start_.delete_candidates.count(id) != 0) ||
                             (Log.all_confirmed && start_.visible.count(id) != 0);
      if (!confirmed && !(cached_apply && cached_deletes_.count(id) != 0))
        Finding("record " + std::to_string(id) + " was deleted on the server, but no delete of it was confirmed (" +
                (Log.delete_confirmed ? "a delete of other records was" : "nothing was") + ")");
      continue;
    }
    // A paste writes the clipboard's cells, a confirmed clear empties cells.
    if (Log.loose_all || Log.clear_confirmed) continue;
    const bool edited = !edited_written && ((start_.state == dsEdit && a.kind == 'U' && a.old_id == start_.old_id) ||
                                            (start_.state == dsInsert && a.kind == 'I'));
    if (cached_apply && !edited) {
      // An applied update writes the record as the dataset showed it (the
      // record being edited is posted first, as a post would).
      const auto [first, last] = start_.rows.equal_range(static_cast<int>(a.row[cID].n));
      if (first != last && std::none_of(first, last, [&](const auto& r) { return r.second == a.row; }))
        Finding("applying the cached updates wrote " + RowText(a.row) + " where the dataset showed " +
                RowText(first->second));
      continue;
    }
    if (!edited)
      Finding(String("the server got ") + (a.kind == 'I' ? "a new record " : "a change of record ") +
              ValText(cID, a.old_id) + ": " + RowText(a.row) + ", but no record was being edited (" +
              (start_.state == dsEdit ? "record " + ValText(cID, start_.old_id) + " was"
                                      : start_.state == dsInsert ? "a new record was" : "the dataset browsed") +
              ")");
    edited_written = true;
    // Text typed before the host made the cell read-only is what it shows.
    for (int c : start_.readonly)
      if (a.row[c] != start_.row[c] && start_.typed.count(c) == 0)
        Finding(String("posting record ") + ValText(cID, start_.row[cID]) + " wrote " + kColNames[c] + " = " +
                ValText(c, a.row[c]) + ", but its cells are read-only (they showed " + ValText(c, start_.row[c]) +
                ")");
    if (start_.typed.count(cTS) == 0 && !Log.from_above && !TimeKept(start_.row[cTS], a.row[cTS]))
      Finding(String("posting record ") + ValText(cID, start_.row[cID]) + " wrote TS = " + ValText(cTS, a.row[cTS]) +
              ", the cell showed " + ValText(cTS, start_.row[cTS]) + " and no time was typed");
    // A text typed into a column with an adding most-recently-used list
    // joins the list whatever way it is written (a text typed into grid 2,
    // or into another column of NAME, joins no list of that column).
    if (start_.typed_name_column >= 0 && !a.row[cNAME].null && !a.row[cNAME].s.empty())
      for (int i = 0; i < grid1_->Columns()->Count(); ++i) {
        TColumnEh* col = grid1_->Columns()->Items(i);
        if (col->ID() == start_.typed_name_column && col->MRUList()->Active() && col->MRUList()->AutoAdd() &&
            col->MRUList()->Items()->IndexOf(a.row[cNAME].s) < 0)
          Finding("the typed NAME \"" + a.row[cNAME].s + "\" was written, but its column's most-recently-used list "
                  "(active, adding) lacks it");
      }
    for (int c = 0; c < kCols; ++c) {
      if (Log.loose.count(c) != 0 || start_.expect[c].Accepts(c, a.row[c])) continue;
      Finding(String("posting record ") + ValText(cID, start_.row[cID]) + " wrote " + kColNames[c] + " = " +
              ValText(c, a.row[c]) + ", but " + (start_.typed.count(c) != 0 ? "its cell's text" : "its cell") +
              " showed " + start_.expect[c].Text(c));
    }
  }
  // A record whose key changed in the cache is deleted on the server under
  // the key it was read with.
  if (ds_->CachedUpdates() && (Log.delete_confirmed || Log.all_confirmed)) {
    for (int id : Log.all_confirmed ? start_.visible : start_.delete_candidates) {
      cached_deletes_.insert(id);
      for (const TRec& r : recs_)
        if (!r.row[cID].null && r.row[cID].n == id && !r.original.null)
          cached_deletes_.insert(static_cast<int>(r.original.n));
    }
  }
  // Within one edit, a field changes only where the operation gave it a
  // value (or wrote the cell editor's text).
  if (rows.empty() && ds_->Active() && !Log.loose_all) {
    const TDataSetState now = ds_->State();
    const bool same_edit = now == dsEdit && (start_.state == dsEdit || start_.state == dsBrowse) &&
                           AtRecord(start_.bm);
    const bool same_insert = now == dsInsert && start_.state == dsInsert && new_records_ == start_.new_records;
    if (same_edit || same_insert) {
      for (int c = 0; c < kCols; ++c) {
        const TVal v = FieldVal(c, ds_->FindField(kColNames[c]));
        if (v == start_.row[c]) continue;
        if (start_.readonly.count(c) != 0 && start_.typed.count(c) == 0 && !Log.clear_confirmed)
          Finding(String("the operation changed ") + kColNames[c] + " of the edited record from " +
                  ValText(c, start_.row[c]) + " to " + ValText(c, v) + ", but its cells are read-only");
        if (c == cTS && start_.typed.count(cTS) == 0 && !Log.clear_confirmed && !Log.from_above &&
            !TimeKept(start_.row[c], v))
          Finding("the operation changed TS of the edited record from " + ValText(c, start_.row[c]) + " to " +
                  ValText(c, v) + ": its time of day, with no time typed");
        if (c == start_.retyped && Log.loose.count(c) == 0 && !start_.expect[c].Accepts(c, v))
          Finding(String("the date \"") + g_retyped.text + "\" typed into " + kColNames[c] +
                  " as its cell shows it was written as " + ValText(c, v) + ", not " + start_.expect[c].Text(c));
        if (Log.loose.count(c) != 0 || start_.typed.count(c) != 0) continue;
        Finding(String("the operation changed ") + kColNames[c] + " of the edited record from " +
                ValText(c, start_.row[c]) + " to " + ValText(c, v) + ", but gave that column no value");
      }
    }
  }
  return !rows.empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  InitProcess(Argc, Argv, "fuzz_datagrid", "FUZZ_DATAGRID_VERBOSE");
  InitializeUnits({&unit_pFIBDataSet, &unit_DBGridEh, &unit_DBGridEhFindDlgs, &unit_DBGridEhImpExp});
  FormatSettings.DecimalSeparator = '.';
  FormatSettings.ThousandSeparator = ' ';
  FormatSettings.DateSeparator = '.';
  FormatSettings.ShortDateFormat = "dd.mm.yyyy";
  FormatSettings.TimeSeparator = ':';
  FormatSettings.LongTimeFormat = "hh:nn:ss";
  g_features = new TLocalFeatures();
  RegisterDatasetFeaturesEh(g_features, ClassInfoOf<TpFIBDataSet>());

  g_file = new fbtest::TTempDatabase("UTF8");
  std::vector<std::string> schema(std::begin(kSchema), std::end(kSchema));
  schema.push_back(kTrigger);
  g_file->Exec(schema);
  std::vector<std::string> fill = {kFill, "insert into T select * from T0"};
  for (const TCity& c : kCities)
    fill.push_back("insert into CITY values (" + std::to_string(c.id) + ", '" + c.name + "')");
  fill.push_back("delete from AUDIT");
  g_file->Exec(fill);
  g_file->SetForcedWrites(false);  // commits need not wait for the disk

  g_owner = new TComponent(nullptr);
  g_db = fbtest::ConnectFIBDatabase(g_owner, g_file->Path(), {"read_committed", "rec_version", "nowait"});
  g_tr = g_db->DefaultTransaction();
  g_other = fbtest::ConnectFIBDatabase(g_owner, g_file->Path(), {"read_committed", "rec_version", "nowait"});
  g_other_tr = g_other->DefaultTransaction();

  g_audit = new TFIBQuery(g_owner);
  g_audit->SetDatabase(g_db);
  g_audit->SetTransaction(g_tr);
  g_audit->SQL()->SetText(
      "select SEQ, KIND, OLD_ID, ID, NAME, AMOUNT, PAID, FLAG, CITY_ID, TS from AUDIT where ATT = :ATT and SEQ > :SEQ "
      "order by SEQ");
  g_rows = new TFIBQuery(g_owner);
  g_rows->SetDatabase(g_db);
  g_rows->SetTransaction(g_tr);
  g_rows->SQL()->SetText("select ID, NAME, AMOUNT, PAID, FLAG, CITY_ID, TS from T");
  g_exists = new TFIBQuery(g_owner);
  g_exists->SetDatabase(g_db);
  g_exists->SetTransaction(g_tr);
  g_exists->SQL()->SetText("select count(*) from T where ID = :ID");
  g_sequence = new TFIBQuery(g_owner);
  g_sequence->SetDatabase(g_db);
  g_sequence->SetTransaction(g_tr);
  g_sequence->SQL()->SetText("select gen_id(AUDIT_SEQ, 0) from rdb$database");
  {
    auto* q = new TFIBQuery(g_owner);
    q->SetDatabase(g_db);
    q->SetTransaction(g_tr);
    q->SQL()->SetText("select current_connection from rdb$database");
    g_tr->StartTransaction();
    q->ExecQuery();
    g_attachment = q->Fields(0)->AsInteger();
    q->Close();
    g_tr->Commit();
  }
  g_form = TForm::CreateNew(g_owner);
  g_form->SetBounds(20, 20, 540, 320);
  g_city = new TpFIBDataSet(g_owner);
  g_city->SetDatabase(g_db);
  g_city->SelectSQL()->SetText("select CID, CNAME from CITY order by CID");
  g_form->Show();
  g_form->Widget()->activateWindow();
  for (int i = 0; i < 200 && QApplication::activeWindow() != g_form->Widget(); ++i) Application->ProcessMessages();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TInput in(Data, Size);
  // One input in four: the limited cache model over 300 rows (the window
  // of 100 moves), the 270 more rows added in the transaction rolled back.
  const uint8_t config = in.Byte();
  const bool limited = (config & 3) == 1;
  TPhase whole(limited ? "input-limited" : "input");
  struct TLocale {
    TFormatSettings saved = FormatSettings;
    ~TLocale() { FormatSettings = saved; }
  } locale;
  if (config & 8) {
    FormatSettings.ShortDateFormat = "m/d/yyyy";
    FormatSettings.DateSeparator = '/';
  }
  Clipboard()->Clear();
  if (!g_tr->Active()) g_tr->StartTransaction();
  g_city->Open();
  g_audit_seen = 0;
  if (limited) {
    fbtest::ExecSQL(g_tr,
                    "execute block as declare i integer = 101; begin while (i <= 370) do begin "
                    "insert into T (ID, NAME, AMOUNT) values (:i, 'Строка ' || :i, :i); i = i + 1; end end");
    g_sequence->ExecQuery();
    g_audit_seen = g_sequence->Fields(0)->AsInt64();  // their audit rows are no changes of the input
    g_sequence->Close();
  }
  {
    auto session = std::make_unique<TSession>(in, limited, (config & 4) != 0);
    g_session = session.get();
    {
      TPhase phase("build");
      session->Build();
    }
    try {
      session->Run();
    } catch (const TFindingStop&) {
    }
    g_session = nullptr;
    TPhase phase("free");
    session.reset();
  }
  TPhase phase("reset");
  g_city->Close();
  if (g_tr->Active()) g_tr->Rollback();
  RestoreTable();
  return 0;
}
