// Grid export: the four formats byte for byte over a small dataset with
// NULLs, quotes, tabs, Cyrillic text and footers; selections; what an export without a
// selection writes; the record and the controls after an export that fails.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "grid/datagrid/DBGridEhImpExp.h"
#include "platform/gui/Clipbrd.h"
#include "platform/rtl/Locale.h"
#include "tests/grid/datagrid/GridFixture.h"
#include "tests/support/TempDir.h"

namespace {

// A stream whose writes fail after a number of bytes.
class TFailingStream : public TMemoryStream {
 public:
  // Limit is the largest total stream size, in bytes, that a write may bring about.
  explicit TFailingStream(Int64 Limit) : limit_(Limit) {}
  // A write is all or nothing. With Limit 20 and 16 bytes held, an 8-byte write returns 0 and
  // stores nothing. FailedWriteRestoresRecordAndControls expects the export to surface this as
  // EWriteError.
  Int64 Write(const void* Buffer, Int64 Count) override {
    if (Size() + Count > limit_) return 0;
    return TMemoryStream::Write(Buffer, Count);
  }

 private:
  Int64 limit_;
};

// Takes exactly Size() bytes and does not stop at a zero byte, so binary VCLDBIF output with
// embedded NULs compares in full.
String Content(TMemoryStream& S) { return String(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size())); }

// A grid over ds_ showing three columns: ID, NAME and AMOUNT. Rows carry five values, but only
// these three fields ever reach an export.
class ExportTest : public GridTestBase {
 protected:
  static void SetUpTestSuite() {
    GridTestBase::SetUpTestSuite();
    // Runs after the base suite setup, once for every test in the suite.
    InitializeUnits({&unit_DBGridEhImpExp});
  }
  void SetUp() override {
    GridTestBase::SetUp();
    // The dataset is opened before the grid is created, so the columns bind to fields that already
    // exist.
    ds_->Open();
    grid_ = NewGrid();
    for (const char* name : {"ID", "NAME", "AMOUNT"}) {
      TColumnEh* c = grid_->Columns()->Add();
      c->SetFieldName(name);
      c->Title()->SetCaption(name);
      // A width of 96 gives the RTF goldens their cell edges in steps of 1440: 1440, 2880 and
      // 4320.
      c->SetWidth(96);
    }
  }
  // Row 1's name holds a quote and row 2's a tab. Row 2 has a NULL amount, and row 3 a NULL name.
  void AddRows() {
    ds_->AppendRows({{1, "a\"b", 10.5, true, "Y"}, {2, "Тест\tx", Null(), false, "n"}, {3, Null(), 2.25, Null(), "x"}});
    // Leaves ID 1 as the current record, so each test starts from a known position.
    ds_->First();
  }
  // Expected footer line is count 3, the static text, then sum 12.75. The sum is 10.5 + 2.25, with
  // the NULL amount skipped.
  void AddFooters() {
    grid_->SetFooterRowCount(1);
    grid_->Columns()->Items(0)->Footer()->SetValueType(fvtCount);
    grid_->Columns()->Items(1)->Footer()->SetValueType(fvtStaticText);
    grid_->Columns()->Items(1)->Footer()->SetValue("Итого");
    grid_->Columns()->Items(2)->Footer()->SetValueType(fvtSum);
  }
  template <class T>
  String Export(bool All = true) {
    TMemoryStream s;
    DBGridEhExportToStream(&CreateDBGridEhExport<T>, grid_, &s, All);
    return Content(s);
  }

  TCustomDBGridEh* grid_ = nullptr;
};

TEST_F(ExportTest, TextAndCsvGoldens) {
  AddRows();
  AddFooters();
  // Text format: fields are separated by tabs, rows by CRLF, with none after the last. Values go
  // out raw, so the tab inside row 2's name splits it visually into four fields.
  EXPECT_EQ(Export<TDBGridEhExportAsText>(),
            "ID\tNAME\tAMOUNT\r\n"
            "1\ta\"b\t10.5\r\n"
            "2\tТест\tx\t\r\n"
            "3\t\t2.25\r\n"
            "3\tИтого\t12.75");
  // CSV format: every value is quoted and separated by ';'. Inner quotes are doubled, a NULL
  // becomes "", and the tab stays inside the quotes.
  EXPECT_EQ(Export<TDBGridEhExportAsCSV>(),
            "\"ID\";\"NAME\";\"AMOUNT\"\r\n"
            "\"1\";\"a\"\"b\";\"10.5\"\r\n"
            "\"2\";\"Тест\tx\";\"\"\r\n"
            "\"3\";\"\";\"2.25\"\r\n"
            "\"3\";\"Итого\";\"12.75\"");
}

// The cell and footer events reach the exported texts and colours; a sum is
// formatted by its field.
TEST_F(ExportTest, EventsAndFooterFormats) {
  AddRows();
  AddFooters();
  // The display format turns 10.5 into 10.500, and the footer sum into 12.750.
  static_cast<TFloatField*>(ds_->FieldByName("AMOUNT"))->SetDisplayFormat("0.000");
  // Colours are given as BGR numbers. 0x000080 therefore appears in the RTF colour table as red
  // 128, and 0x008000 as green 128.
  grid_->SetOnGetFooterParams([](TObject*, int DataCol, int, TColumnEh*, TFont*, TColor& Background, TAlignment&,
                                 TGridDrawState, String& Text) {
    // Only the ID footer, which is the count, gets the "n=" prefix. Every footer cell gets the
    // background.
    if (DataCol == 0) Text = "n=" + Text;
    Background = static_cast<TColor>(0x000080);
  });
  grid_->SetOnGetCellParams([this](TObject*, TColumnEh*, TFont*, TColor& Background, TGridDrawState) {
    if (ds_->FieldByName("ID")->AsInteger() == 2) Background = static_cast<TColor>(0x008000);
  });
  grid_->Columns()->Items(1)->SetOnGetCellParams([](TObject*, bool, TColCellParamsEh* P) {
    // Only row 3's NULL name is empty, so it alone becomes "-". The footer's static text is not a
    // cell and is untouched.
    if (P->Text.empty()) P->Text = "-";
  });
  EXPECT_EQ(Export<TDBGridEhExportAsText>(),
            "ID\tNAME\tAMOUNT\r\n1\ta\"b\t10.500\r\n2\tТест\tx\t\r\n3\t-\t2.250\r\nn=3\tИтого\t12.750");
  const String rtf = Export<TDBGridEhExportAsRTF>();
  // Colours 3 and 4: the second row's cells, then the footer's.
  EXPECT_NE(rtf.find("\\red0\\green128\\blue0;\\red128\\green0\\blue0;}"), String::npos) << rtf;
  // The first cell of the second data row is shaded with colour 3.
  EXPECT_NE(rtf.find("\\clcfpat3\\cellx1440\r\n"), String::npos);
  EXPECT_NE(rtf.find("\\cb4 n=3\\cell}"), String::npos);
}

TEST_F(ExportTest, EmptyDatasetAndNoSelection) {
  AddFooters();
  // Everything of an empty dataset: titles and footers over no rows.
  EXPECT_EQ(Export<TDBGridEhExportAsText>(), "ID\tNAME\tAMOUNT\r\n0\tИтого\t0");
  grid_->SetFooterRowCount(0);
  grid_->SetOptions(grid_->Options() - TDBGridOptions{dgTitles});
  // With no titles, no footers and no selection there is nothing to write, not even a line end.
  EXPECT_EQ(Export<TDBGridEhExportAsText>(), "");
  AddRows();
  // Without a selection nothing at all is written; RTF keeps its tables.
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false), "");
  EXPECT_EQ(Export<TDBGridEhExportAsVCLDBIF>(false), "");
  const String rtf = Export<TDBGridEhExportAsRTF>(false);
  // An rfind at position 0 is a starts-with test.
  EXPECT_EQ(rtf.rfind("{\\rtf0\\ansi\r\n{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;", 0), 0u) << rtf;
  // 15 is the length of the expected tail "}\r\n{\fonttbl}\r\n".
  EXPECT_EQ(rtf.substr(rtf.size() - 15), "}\r\n{\\fonttbl}\r\n");
}

TEST_F(ExportTest, VclDbIfGolden) {
  AddRows();
  AddFooters();  // footers and titles write nothing in this format
  // The length 18 must be given because of the zero bytes. It is 7 for the name, 1, 4 for the
  // little-endian int32 3 (one per column), and 3 two-byte column descriptors.
  String expected("VCLDBIF\x01\x03\0\0\0\x01\0\x01\0\x01\0", 18);
  // Appends in host byte order, which is what the exporter writes.
  auto i32 = [&](int32_t v) { expected.append(reinterpret_cast<const char*>(&v), 4); };
  auto dbl = [&](double v) { expected.append(reinterpret_cast<const char*>(&v), 8); };
  auto str = [&](const String& v) {
    expected += '\x05';
    i32(static_cast<int32_t>(v.size()));
    // v.size() is the UTF-8 byte length. "Тест\tx" gives 4×2 + 2 = 10.
    expected += v;
  };
  // Tag 3 carries an int32, tag 5 a length-prefixed string, tag 4 a double and tag 2 a NULL. A
  // single zero byte ends the data.
  expected += '\x03'; i32(1); str("a\"b"); expected += '\x04'; dbl(10.5);
  expected += '\x03'; i32(2); str("Тест\tx"); expected += '\x02';
  expected += '\x03'; i32(3); expected += '\x02'; expected += '\x04'; dbl(2.25);
  expected += '\0';
  EXPECT_EQ(Export<TDBGridEhExportAsVCLDBIF>(), expected);

  // One column, one null value: header, descriptor 1 0, tag 2, end mark.
  grid_->Columns()->Items(0)->SetVisible(false);
  grid_->Columns()->Items(2)->SetVisible(false);
  ds_->First();
  while (!ds_->IsEmpty()) ds_->Delete();
  ds_->AppendRows({{4, Null(), Null(), Null(), Null()}});
  // The 16 bytes are 7 + 1 + 4 (count 1) + 2 (descriptor) + 1 (NULL tag) + 1 (end mark).
  EXPECT_EQ(Export<TDBGridEhExportAsVCLDBIF>(), String("VCLDBIF\x01\x01\0\0\0\x01\0\x02\0", 16));
}

TEST_F(ExportTest, RtfGolden) {
  grid_->Columns()->Items(0)->SetVisible(false);
  grid_->Columns()->Items(2)->SetVisible(false);
  ds_->AppendRows({{1, "Ёж {x}\\", 1.0, true, "Y"}});
  TColumnEh* c = grid_->Columns()->Items(1);
  c->SetAlignment(taRightJustify);
  // The BGR 0x0080FF becomes colour 3 in the table: red 255, green 128, blue 0.
  c->SetColor(static_cast<TColor>(0x0080FF));
  TFont f;
  f.Assign(c->Font());
  f.SetStyle(TFontStyles{fsBold, fsItalic});
  f.SetName("Mono");
  // RTF font sizes are in half points, so 10 becomes \fs20.
  f.SetSize(10);
  c->SetFont(&f);
  // The title's font name and size are read back from the grid, so the golden does not depend on
  // the default font.
  const String font = c->Title()->Font()->Name();
  const String title_size = IntToStr(c->Title()->Font()->Size() * 2);
  // Ё is U+0401 (1025) and ж is U+0436 (1078). Braces and the backslash are escaped, and right
  // justification gives \qr while the title stays \ql.
  EXPECT_EQ(Export<TDBGridEhExportAsRTF>(),
            "{\\rtf0\\ansi\r\n"
            "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red239\\green239\\blue239;"
            "\\red255\\green128\\blue0;}\r\n"
            "{\\fonttbl\\f0\\fnil " + font + ";\\f1\\fnil Mono;}\r\n"
            "\\trowd\\trgaph40\r\n"
            "\\clbrdrl\\brdrs\\brdrcf0\r\n\\clbrdrt\\brdrs\\brdrcf0\r\n"
            "\\clbrdrb\\brdrs\\brdrcf0\r\n\\clbrdrr\\brdrs\\brdrcf0\r\n"
            "\\clshdng10000\\clcfpat2\\cellx1440\r\n"
            "{\\trrh0\r\n"
            "\\pard\\intbl{\\ql\\sb24\\sa24\\fs" + title_size + "\\f0\\cf0\\cb2 NAME\\cell}\r\n"
            "\\pard\\intbl\\row}\r\n"
            "\\trowd\\trgaph40\r\n"
            "\\clbrdrl\\brdrs\\brdrcf0\r\n\\clbrdrt\\brdrs\\brdrcf0\r\n"
            "\\clbrdrb\\brdrs\\brdrcf0\r\n\\clbrdrr\\brdrs\\brdrcf0\r\n"
            "\\clshdng10000\\clcfpat3\\cellx1440\r\n"
            "{\\trrh0\r\n"
            "\\pard\\intbl{\\qr\\sb24\\sa24\\fs20\\b\\i\\f1\\cf0\\cb3 \\u1025?\\u1078? \\{x\\}\\\\\\cell}\r\n"
            "\\pard\\intbl\\row}\r\n"
            "}");
}

TEST(TitleExpArr, NodesCoverTheirColumnsAndLevels) {
  // Captions are split on '|' into levels. a[level][column] gives each position the cell covering
  // it.
  const TTitleExpArr a = BuildTitleExpArr({"Sum|Qty", "Sum|Price", "Name", "Other|Qty"});
  ASSERT_EQ(a.size(), 2u);
  auto area = [](const TTitleExpCell& c) {
    // The digits are Left, Right, Top and Bottom concatenated. "Sum 0100" spans columns 0 to 1 on
    // level 0. This reads unambiguously only while every index is a single digit.
    return c.Text + " " + IntToStr(c.Left) + IntToStr(c.Right) + IntToStr(c.Top) + IntToStr(c.Bottom);
  };
  const char* expected[2][4] = {{"Sum 0100", "Sum 0100", "Name 2201", "Other 3300"},
                                {"Qty 0011", "Price 1111", "Name 2201", "Qty 3311"}};
  for (int l = 0; l < 2; ++l)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(area(a[l][i]), expected[l][i]) << l << "," << i;
  // Both columns under "Sum" share one node, and the one-level "Name" is the same node on both
  // levels.
  EXPECT_EQ(a[0][0].Node, a[0][1].Node);
  EXPECT_EQ(a[0][2].Node, a[1][2].Node);
  EXPECT_NE(a[1][0].Node, a[1][3].Node);  // same text, different parents
}

TEST_F(ExportTest, RtfMultiLevelTitles) {
  grid_->Columns()->Items(0)->Title()->SetCaption("Sum|Qty");
  grid_->Columns()->Items(1)->Title()->SetCaption("Sum|Price");
  grid_->Columns()->Items(2)->Title()->SetCaption("Name");
  grid_->SetUseMultiTitle(true);
  grid_->SetFixedColor(static_cast<TColor>(0x0000FF));
  for (int i = 0; i < 3; ++i) grid_->Columns()->Items(i)->Title()->SetColor(static_cast<TColor>(0x00FF00));
  const String rtf = Export<TDBGridEhExportAsRTF>();
  const String b = "\\brdrs\\brdrcf0\r\n";
  // Upper row: "Sum" spans two columns with no border between them; the
  // leaf "Name" reaches down, so its cell has no bottom border.
  const String upper = "\\trowd\\trgaph40\r\n"
                       "\\clbrdrl" + b + "\\clbrdrt" + b + "\\clbrdrb" + b + "\\clshdng10000\\clcfpat3\\cellx1440\r\n"
                       "\\clbrdrt" + b + "\\clbrdrb" + b + "\\clbrdrr" + b + "\\clshdng10000\\clcfpat3\\cellx2880\r\n"
                       "\\clbrdrl" + b + "\\clbrdrt" + b + "\\clbrdrr" + b + "\\clshdng10000\\clcfpat3\\cellx4320\r\n"
                       "{\\trrh0\r\n";
  const size_t at = rtf.find(upper);
  ASSERT_NE(at, String::npos) << rtf;
  const size_t cells = at + upper.size();
  // 12 is the length of "\pard\intbl{". The first cell's paragraph therefore begins centred.
  EXPECT_EQ(rtf.find("\\qc", cells), cells + 12);
  EXPECT_NE(rtf.find("\\cb3 Sum\\cell}\r\n\\pard\\intbl{\\qc", cells), String::npos);
  // The lower row's Name cell has no top border and colour 4. Together with the upper cell, which
  // has no bottom border, it reads as one cell.
  const String leaf = "\\clbrdrl" + b + "\\clbrdrb" + b + "\\clbrdrr" + b + "\\clshdng10000\\clcfpat4\\cellx4320";
  EXPECT_NE(rtf.find(leaf, cells), String::npos);
  EXPECT_NE(rtf.find("\\cb4 Qty\\cell}"), String::npos);
  EXPECT_NE(rtf.find("\\cb4 Name\\cell}"), String::npos);
}

// Every non-ASCII character as its UTF-16 code units, signed.
TEST(RtfEscapeText, UnicodeEscapes) {
  const struct {
    String in, out;
  } cases[] = {
      {"Тест", "\\u1058?\\u1077?\\u1089?\\u1090?"},
      {"a{b}\\", "a\\{b\\}\\\\"},
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},  // U+1F600, a surrogate pair
      {"\xEF\xBF\xBF", "\\u-1?"},
      {"\xFF", "\\u-3?"},  // a stray byte: the replacement character
      {"a\r\nb\rc\nd", "a\\line b\\line c\\line d"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtfEscapeText(c.in), c.out) << c.in;
}

// The texts of the cells of an RTF table as a reader takes them: control
// words dropped, \line a line break, \uN? one UTF-16 unit (its fallback
// character skipped), \\ \{ \} the characters, raw line ends nothing.
std::vector<String> RtfCellTexts(const String& Rtf) {
  std::vector<String> cells;
  std::u16string cell;
  size_t i = 0;
  const size_t n = Rtf.size();
  while (i < n) {
    const char ch = Rtf[i];
    // Group braces and raw line ends carry no text.
    if (ch == '{' || ch == '}' || ch == '\r' || ch == '\n') {
      ++i;
    } else if (ch != '\\') {
      // Plain text (ASCII here).
      cell += static_cast<char16_t>(static_cast<unsigned char>(ch));
      ++i;
    } else if (i + 1 < n && (Rtf[i + 1] == '\\' || Rtf[i + 1] == '{' || Rtf[i + 1] == '}')) {
      cell += static_cast<char16_t>(Rtf[i + 1]);
      i += 2;
    } else {
      size_t j = i + 1;
      while (j < n && std::isalpha(static_cast<unsigned char>(Rtf[j]))) ++j;
      const String word = Rtf.substr(i + 1, j - i - 1);
      const size_t digits = j;
      if (j < n && Rtf[j] == '-') ++j;
      while (j < n && std::isdigit(static_cast<unsigned char>(Rtf[j]))) ++j;
      const String arg = Rtf.substr(digits, j - digits);
      if (j < n && Rtf[j] == ' ') ++j;  // the delimiter
      if (word == "u") {
        // The int16 cast maps a negative argument back to a high unit: -10179 becomes 0xD83D. The
        // surrogate units then pair up in WideToUtf8.
        cell += static_cast<char16_t>(static_cast<int16_t>(StrToInt(arg)));
        // Skips the one fallback character, the '?' in the goldens.
        ++j;  // the fallback character
      } else if (word == "line") {
        cell += u'\n';
      } else if (word == "cell") {
        cells.push_back(WideToUtf8(cell));
      }
      // Clearing on \row and \pard drops text outside cells, such as font-table names, before the
      // next cell starts.
      if (word == "cell" || word == "row" || word == "pard") cell.clear();
      i = j;
    }
  }
  return cells;
}

TEST_F(ExportTest, RtfWritesLineBreaksInsideValues) {
  // Every kind of line end, by each way an RTF table is made.
  const String values[] = {"стр1\r\nстр2", "a\nb", "a\rb", "a\r\n\r\nb", "x\r\n", "\n😀 {}\\"};
  const std::vector<String> read{"стр1\nстр2", "a\nb", "a\nb", "a\n\nb", "x\n", "\n😀 {}\\"};
  for (const String& v : values) ds_->AppendRows({{1, v, 1.0, true, "Y"}});
  grid_->Columns()->Items(0)->SetVisible(false);
  grid_->Columns()->Items(2)->SetVisible(false);
  // Without titles, the cells read back are only the data values.
  grid_->SetOptions(grid_->Options() - TDBGridOptions{dgTitles});
  for (const bool clipboard : {false, true}) {
    SCOPED_TRACE(clipboard ? "copied to the clipboard" : "exported to a stream");
    String rtf;
    if (clipboard) {
      DBGridEhCopyToClipboard(grid_, true);
      const TBytes data = Clipboard()->GetData(CF_RICH_TEXT_FORMAT);
      // Copies the clipboard's rich-text bytes into a String unchanged.
      rtf.assign(data.begin(), data.end());
    } else {
      rtf = Export<TDBGridEhExportAsRTF>();
    }
    EXPECT_EQ(RtfCellTexts(rtf), read);
  }
}

TEST_F(ExportTest, FailedWriteRestoresRecordAndControls) {
  AddRows();
  // Starts on ID 2, so a restore to the first record would be noticed.
  ds_->Next();
  // 20 bytes is too few to hold the whole text export, so a write fails partway.
  TFailingStream s(20);
  EXPECT_THROW(DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsText>, grid_, &s, true), EWriteError);
  // The controls must be enabled again after the exception.
  EXPECT_FALSE(ds_->ControlsDisabled());
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
  // A full export also returns to the record it started on.
  EXPECT_FALSE(Export<TDBGridEhExportAsCSV>().empty());
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
}

TEST_F(ExportTest, ExportToFile) {
  AddRows();
  TTempDir dir;
  const String name = dir.File("out.txt");
  // The old content is longer than the export. The exact comparison below therefore shows the file
  // is truncated, not overwritten in place.
  dir.Write("out.txt", "old content that is longer than the export");
  TDBGridEhExportAsText e;
  e.SetDBGridEh(grid_);
  e.ExportToFile(name, true);
  std::ifstream in(name, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  // No footers were added, so the output ends with row 3.
  EXPECT_EQ(got.str(), "ID\tNAME\tAMOUNT\r\n1\ta\"b\t10.5\r\n2\tТест\tx\t\r\n3\t\t2.25");
  // A missing directory makes creating the file fail with EFCreateError.
  EXPECT_THROW(e.ExportToFile(dir.File("no/such/dir.txt"), true), EFCreateError);
}

}  // namespace

// A selection exports its rows and columns: selected records in dataset
// order, a rectangle's span of rows and columns, selected columns over every
// record; the footers sum what was written and the current record stays.
TEST_F(ExportTest, SelectionsExportTheirRowsAndColumns) {
  AddRows();
  AddFooters();
  std::vector<TBookmark> bm;
  // Collects the bookmarks in dataset order: bm[0] is ID 1, bm[1] is ID 2 and bm[2] is ID 3.
  for (ds_->First(); !ds_->Eof(); ds_->Next()) bm.push_back(ds_->GetBookmark());

  TBookmarkListEh* rows = grid_->SelectedRows();
  ds_->GotoBookmark(bm[2]);
  // Selects ID 3 before ID 1, yet the export lists them in dataset order.
  rows->SetCurrentRowSelected(true);
  ds_->GotoBookmark(bm[0]);
  rows->SetCurrentRowSelected(true);
  ds_->GotoBookmark(bm[1]);
  ASSERT_EQ(grid_->Selection()->SelectionType(), gstRecordBookmarks);
  // The footer counts the 2 written records, and its sum 10.5 + 2.25 also gives 12.75.
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false),
            "ID\tNAME\tAMOUNT\r\n"
            "1\ta\"b\t10.5\r\n"
            "3\t\t2.25\r\n"
            "2\tИтого\t12.75");
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);

  // From column 2 on ID 2 to column 1 on ID 3, extending. The export covers NAME to AMOUNT over
  // those two rows, and the sum is 2.25 because ID 2's amount is NULL.
  grid_->Selection()->Rect()->Select(2, bm[1], false);
  grid_->Selection()->Rect()->Select(1, bm[2], true);
  ASSERT_EQ(grid_->Selection()->SelectionType(), gstRectangle);
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false),
            "NAME\tAMOUNT\r\n"
            "Тест\tx\t\r\n"
            "\t2.25\r\n"
            "Итого\t2.25");

  grid_->Selection()->Columns()->Select(grid_->Columns()->Items(2), false);
  // Selected in reverse order, the columns still export in grid order, over every record.
  grid_->Selection()->Columns()->Select(grid_->Columns()->Items(0), true);
  ASSERT_EQ(grid_->Selection()->SelectionType(), gstColumns);
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false),
            "ID\tAMOUNT\r\n"
            "1\t10.5\r\n"
            "2\t\r\n"
            "3\t2.25\r\n"
            "3\t12.75");
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 2);
}
