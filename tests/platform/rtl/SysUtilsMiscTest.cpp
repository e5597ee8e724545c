// GUIDs, the clock, file routines and locale format settings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/rtl/SysUtils.h"

TEST(SysUtilsMisc, Guids) {
  std::set<String> seen;
  for (int i = 0; i < 100; ++i) {
    TGUID g;
    EXPECT_EQ(CreateGUID(g), 0);
    // Shifting the 16-bit D3 right by 12 keeps only its top four bits, which must read 4.
    EXPECT_EQ(g.D3 >> 12, 4);              // version 4
    // Masking with 0xC0 keeps the two top bits of D4[0], which must read binary 10.
    EXPECT_EQ(g.D4[0] & 0xC0, 0x80);       // RFC 4122 variant
    String text = GUIDToString(g);
    EXPECT_TRUE(StringToGUID(text) == g);
    seen.insert(text);
  }
  // The set drops repeated text, so a size of 100 shows every generated GUID differed from the
  // others.
  EXPECT_EQ(seen.size(), 100u);

  // A fixed GUID pins the text layout: D1 as eight hex digits, D2 and D3 as four each, then D4
  // split into two bytes and six bytes, upper case, inside braces.
  TGUID g{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 0xA7, 0xF8}};
  EXPECT_EQ(GUIDToString(g), "{12345678-9ABC-DEF0-0102-03040506A7F8}");
  // Lower-case hex digits parse back to the same GUID.
  EXPECT_TRUE(StringToGUID("{12345678-9abc-def0-0102-03040506a7f8}") == g);
  // Each bad string breaks one rule: too short, no braces, a non-hex digit, no closing brace, a
  // wrong separator, or empty.
  for (const char* bad : {"{1234}", "12345678-9ABC-DEF0-0102-03040506A7F8", "{1234567G-9ABC-DEF0-0102-03040506A7F8}",
                          "{12345678-9ABC-DEF0-0102-03040506A7F8", "{12345678+9ABC-DEF0-0102-03040506A7F8}", ""})
    EXPECT_THROW(StringToGUID(bad), EConvertError) << bad;
  try {
    StringToGUID("{x}");
  } catch (const EConvertError& e) {
    // The message quotes the rejected text in single quotes.
    EXPECT_EQ(e.Message(), "'{x}' is not a valid GUID value");
  }
}

TEST(SysUtilsMisc, TickCount) {
  Cardinal t1 = GetTickCount();
  Sleep(20);
  Cardinal elapsed = GetTickCount() - t1;  // wraps correctly in unsigned arithmetic
  // The test treats Sleep's argument and ticks as the same unit, so at least 20 must pass; the
  // 5000 cap only catches a clock running far too fast.
  EXPECT_GE(elapsed, 20u);
  EXPECT_LT(elapsed, 5000u);
}

TEST(SysUtilsMisc, CoarseTickCountIsTheSameClockAtCoarserSteps) {
  const Cardinal coarse = GetCoarseTickCount();
  const Cardinal fine = GetTickCount();
  // The coarse reading lags the fine one by at most a scheduler tick.
  EXPECT_LE(static_cast<int32_t>(coarse - fine), 0);
  EXPECT_LT(fine - coarse, 100u);
  Sleep(30);
  // After a 30 ms sleep the coarse clock must have advanced at least 20, leaving room for its
  // coarser step.
  EXPECT_GE(GetCoarseTickCount() - coarse, 20u);
}

namespace {
// Value the replacement tick source returns; the test sets it directly.
Cardinal fixed_ticks = 0;
Cardinal FixedTicks() { return fixed_ticks; }
}  // namespace

TEST(SysUtilsMisc, TickCountSourceReplacesTheClockUntilRemoved) {
  // Starting 16 below the 32-bit limit lets the next step wrap past zero.
  fixed_ticks = 0xFFFFFFF0u;
  // Installing a source returns the one it replaced; nullptr here means none was installed.
  EXPECT_EQ(SetTickCountSource(&FixedTicks), nullptr);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  fixed_ticks += 0x20;  // wraps
  // 0xFFFFFFF0 plus 0x20 overflows and keeps only the low 32 bits, 0x10.
  EXPECT_EQ(GetTickCount(), 0x10u);
  EXPECT_EQ(GetCoarseTickCount(), 0x10u);
  // Passing nullptr removes the source and returns it; the sleep check then shows the real clock
  // is back.
  EXPECT_EQ(SetTickCountSource(nullptr), &FixedTicks);
  const Cardinal t1 = GetTickCount();
  Sleep(5);
  EXPECT_GE(GetTickCount() - t1, 5u);
}

TEST(SysUtilsMisc, FileNameParts) {
  struct Case {
    const char* name;
    const char *path, *dir, *file, *ext;
  };
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt"},
      {"c.txt", "", "", "c.txt", ".txt"},
      {"/c", "/", "/", "c", ""},
      {"C:\\dir\\f.bmp", "C:\\dir\\", "C:\\dir", "f.bmp", ".bmp"},
      {"a.d/b", "a.d/", "a.d", "b", ""},
      {"x.tar.gz", "", "", "x.tar.gz", ".gz"},
      {"dir/", "dir/", "dir", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
  }
  EXPECT_EQ(ChangeFileExt("a/b.txt", ".bak"), "a/b.bak");
  // The dot in the directory is not an extension, so the new one is appended.
  EXPECT_EQ(ChangeFileExt("a.d/b", ".x"), "a.d/b.x");
  EXPECT_EQ(ChangeFileExt("b.txt", ""), "b");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a\\"), "a\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a"), "/a");

  const String cwd = GetCurrentDir();
  // "." segments vanish and ".." removes the segment before it, so /a/./b/../c becomes /a/c; ".."
  // at the root stays at the root.
  EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
  EXPECT_EQ(ExpandFileName("/a/b/"), "/a/b/");
  EXPECT_EQ(ExpandFileName("/.."), "/");
  // Relative names resolve against the current directory, and backslashes become slashes.
  EXPECT_EQ(ExpandFileName("x"), IncludeTrailingPathDelimiter(cwd) + "x");
  EXPECT_EQ(ExpandFileName("a\\b"), IncludeTrailingPathDelimiter(cwd) + "a/b");

  // ParamStr(0) must be an absolute path to this test binary; an index past the arguments gives an
  // empty string.
  EXPECT_FALSE(ParamStr(0).empty());
  EXPECT_EQ(ParamStr(0)[0], '/');
  EXPECT_TRUE(FileExists(ParamStr(0)));
  EXPECT_EQ(ApplicationExeName(), ParamStr(0));
  EXPECT_EQ(ExtractFileName(ParamStr(0)), "test_platform_rtl");
  EXPECT_EQ(ParamStr(1000), "");
}

TEST(SysUtilsMisc, FileSystem) {
  // mkdtemp replaces XXXXXX in place and creates the directory, so pattern then holds its real
  // path.
  char pattern[] = "/tmp/sysutils_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const String root = pattern;
  const String deep = root + "/x/y/z/";
  // ForceDirectories creates every missing level, returns true again when all exist, and false for
  // an empty path.
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep));  // already there
  EXPECT_FALSE(FileExists(deep));
  EXPECT_FALSE(ForceDirectories(""));

  const String file = deep + "f.txt", moved = root + "/g.txt";
  // The temporary stream writes and closes the file at the end of this statement, before
  // FileExists looks.
  std::ofstream(file) << "data";
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_FALSE(ForceDirectories(file + "/sub"));  // a file is in the way
  EXPECT_TRUE(RenameFile(file, moved));
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(FileExists(moved));
  // A second delete of the same name fails, as does renaming a file that is gone.
  EXPECT_TRUE(DeleteFile(moved));
  EXPECT_FALSE(DeleteFile(moved));
  EXPECT_FALSE(RenameFile(moved, file));
  // EXPECT failures do not stop the test, so this cleanup still runs after one.
  std::system(("rm -rf " + root).c_str());
}

TEST(SysUtilsMisc, LocaleFormatSettings) {
  TFormatSettings c = GetLocaleFormatSettings("C");
  EXPECT_EQ(c.DecimalSeparator, '.');
  EXPECT_EQ(c.ShortDateFormat, "m/d/yyyy");

  // Locale formats are translated into the library's pattern letters, such as nn for minutes and
  // yyyy for years.
  TFormatSettings ru = GetLocaleFormatSettings("ru_RU");
  EXPECT_EQ(ru.DecimalSeparator, ',');
  EXPECT_EQ(ru.ThousandSeparator, ' ');  // the locale's no-break space
  EXPECT_EQ(ru.DateSeparator, '.');
  EXPECT_EQ(ru.TimeSeparator, ':');
  EXPECT_EQ(ru.ListSeparator, ';');
  EXPECT_EQ(ru.ShortDateFormat, "dd.mm.yyyy");
  EXPECT_EQ(ru.ShortTimeFormat, "hh:nn");
  EXPECT_EQ(ru.LongTimeFormat, "hh:nn:ss");  // time zone dropped
  EXPECT_EQ(ru.LongMonthNames[0], "январь");
  EXPECT_EQ(ru.LongDayNames[0], "воскресенье");
  EXPECT_EQ(ru.CurrencyString, "₽");
  // The locale's negative currency layout here is a leading minus, no-break-space grouping, a
  // comma decimal and the symbol after a space.
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, ru), "-1 234,50 ₽");
  // The "c" format prints the short date then the long time.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2003, 2, 5) + EncodeTime(14, 7, 9, 0), ru), "05.02.2003 14:07:09");
  EXPECT_EQ(StrToDate("05.02.2003", ru), EncodeDate(2003, 2, 5));

  TFormatSettings us = GetLocaleFormatSettings("en_US");
  EXPECT_EQ(us.ShortDateFormat, "m/d/yy");
  EXPECT_EQ(us.ShortTimeFormat, "h:nn AM/PM");
  // The AM/PM pattern turns hour 14 into 2 PM.
  EXPECT_EQ(FormatDateTime("t", EncodeTime(14, 7, 0, 0), us), "2:07 PM");
  // Negative US currency takes parentheses instead of a minus.
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, us), "($1,234.50)");

  TFormatSettings de = GetLocaleFormatSettings("de_DE");
  EXPECT_EQ(de.ThousandSeparator, '.');
  // Month names are indexed from 0 for January, so index 2 is March.
  EXPECT_EQ(de.LongMonthNames[2], "März");
}
