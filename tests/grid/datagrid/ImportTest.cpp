// Grid import from text and VCLDBIF, the clipboard operations and deleting
// selections, over the in-memory dataset (ID, NAME, AMOUNT, FLAG, CODE).
#include <gtest/gtest.h>

#include <functional>

#include "grid/datagrid/DBGridEhImpExp.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Messages.h"
#include "tests/grid/datagrid/AnswerDialog.h"
#include "tests/grid/datagrid/GridFixture.h"

namespace {

// Builds VCLDBIF bytes: header, columns, then values.
class VclDbif {
 public:
  // Writes the seven signature bytes, one version byte, the column count as a 32-bit integer, then
  // two fixed bytes per column. Signature must hold at least seven chars because append copies
  // exactly seven. A negative Columns writes no column bytes.
  explicit VclDbif(int32_t Columns, Byte Version = 1, const char* Signature = "VCLDBIF") {
    bytes_.append(Signature, 7);
    bytes_ += static_cast<char>(Version);
    Int(Columns);
    for (int i = 0; i < Columns; ++i) bytes_.append("\1\0", 2);
  }
  // Appends V as four bytes, least significant first. The cast to unsigned keeps the shifts well
  // defined for negative values: 99 gives 0x63 0 0 0, and -1 gives four 0xFF bytes.
  VclDbif& Int(int32_t V) {
    for (int k = 0; k < 4; ++k) bytes_ += static_cast<char>(static_cast<uint32_t>(V) >> (8 * k));
    return *this;
  }
  // Appends one bare tag byte. The tests use it alone for values with no payload, such as the
  // closing 0.
  VclDbif& Tag(Byte T) {
    bytes_ += static_cast<char>(T);
    return *this;
  }
  // An integer value is tag 3 followed by the four-byte integer, five bytes in all.
  VclDbif& I(int32_t V) { return Tag(3).Int(V); }
  // A string value is tag 5, then the length taken from size() as a 32-bit integer, then the bytes
  // themselves.
  VclDbif& S(const String& V) {
    Tag(5).Int(static_cast<int32_t>(V.size()));
    bytes_ += V;
    return *this;
  }
  // A double value is tag 4 followed by the eight bytes of V in the machine's own byte order,
  // unlike Int, which fixes its order.
  VclDbif& F(double V) {
    Tag(4);
    bytes_.append(reinterpret_cast<const char*>(&V), 8);
    return *this;
  }
  // Returns a reference into the builder. Tests that build a temporary, as in
  // VclDbif(...).Bytes(), copy it into a String within the same expression.
  const String& Bytes() const { return bytes_; }

 private:
  // Holds the stream in call order, so the constructor's header always comes first and values
  // follow in the order they are added.
  String bytes_;
};

class ImportTest : public GridTestBase {
 protected:
  // Registers the import/export unit once for the suite, after the base suite setup.
  static void SetUpTestSuite() {
    GridTestBase::SetUpTestSuite();
    InitializeUnits({&unit_DBGridEhImpExp});
  }
  // Each test starts from the three rows in kStart and a new grid. Removing dgConfirmDelete lets
  // deletes run without a question. Handle() makes the grid's window exist before any import.
  void SetUp() override {
    GridTestBase::SetUp();
    OpenRows();
    grid_ = NewGrid();
    grid_->SetOptions(grid_->Options() - TDBGridOptions{dgConfirmDelete});
    grid_->Handle();
  }
  // Picks the reader by Vcl and feeds Data through a string stream. All is passed on; as
  // SelectionsChooseRecordsAndColumns shows, it clears the selection and starts at the first
  // record and column.
  void Import(bool Vcl, const String& Data, bool All = false) {
    TStringStream s(Data);
    if (Vcl)
      DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsVCLDBIF>, grid_, &s, All);
    else
      DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsText>, grid_, &s, All);
  }
  // The rows as "ID|NAME|AMOUNT|CODE" with NULL for nulls.
  std::vector<String> Rows() {
    std::vector<String> out;
    for (int r = 0; r < ds_->RowCount(); ++r) {
      String line;
      // Field 3 (FLAG) is skipped. The separator goes before every field except the first, so a
      // row reads like "3|three|NULL|x".
      for (int f : {0, 1, 2, 4}) {
        const Variant v = ds_->RowValue(r, f);
        line += (f ? "|" : "") + (VarIsNull(v) ? String("NULL") : VarToStr(v));
      }
      out.push_back(line);
    }
    return out;
  }
  // A fresh form, dataset and grid.
  void Reset() {
    // Rebuilds the dataset and grid inside one test so each loop case starts fresh. grid_ is
    // replaced, so pointers taken before a Reset must not be used after it.
    TearDown();
    SetUp();
  }
  std::vector<TBookmark> Bookmarks() {
    std::vector<TBookmark> bm;
    // Collects one bookmark per record from First to Eof, then returns to the first record so
    // callers start there.
    for (ds_->First(); !ds_->Eof(); ds_->Next()) bm.push_back(ds_->GetBookmark());
    ds_->First();
    return bm;
  }

  TCustomDBGridEh* grid_ = nullptr;
};

// The rows OpenRows gives, in Rows() form, which without FLAG is ID|NAME|AMOUNT|CODE.
const std::vector<String> kStart{"1|one|10.5|Y", "2|two|20.25|n", "3|three|NULL|x"};

TEST_F(ImportTest, TextAndVclDbifEdgeCases) {
  struct Case {
    const char* name;
    bool vcl;
    String data;
    int start_col;  // the current column
    bool last_record, append;
    std::vector<String> rows;
  };
  // Worked example for the tag case: six values fill columns from 0. ID keeps 1 (tag 1), NAME
  // becomes NULL (tag 2), AMOUNT becomes 7.25, FLAG is kept, CODE becomes Z, and 99 has no sixth
  // column, so it is dropped.
  const Case cases[] = {
      {"three cells into the last of three columns", false, "a\tb\tc\r\n", 4, false, false,
       {"1|one|10.5|a", "2|two|20.25|n", "3|three|NULL|x"}},
      {"empty cells and LF-only line ends", false, "\tA\n7\tB\t3\n", 0, false, false,
       {"NULL|A|10.5|Y", "7|B|3|n", "3|three|NULL|x"}},
      {"Cyrillic text, no line end at the end", false, "9\tТест\t1.5", 0, true, false,
       {"1|one|10.5|Y", "2|two|20.25|n", "9|Тест|1.5|x"}},
      {"three rows on the last record with append", false, "x\r\ny\r\nz\r\n", 1, true, true,
       {"1|one|10.5|Y", "2|two|20.25|n", "3|x|NULL|x", "NULL|y|NULL|NULL", "NULL|z|NULL|NULL"}},
      {"three rows on the last record without append", false, "x\r\ny\r\nz\r\n", 1, true, false,
       {"1|one|10.5|Y", "2|two|20.25|n", "3|x|NULL|x"}},
      {"tag 1 keeps, tag 2 nulls, extra columns dropped", true,
       VclDbif(6).Tag(1).Tag(2).F(7.25).Tag(1).S("Z").I(99).Tag(0).Bytes(), 0, false, false,
       {"1|NULL|7.25|Z", "2|two|20.25|n", "3|three|NULL|x"}},
      {"version 2 reads like version 1; data ends before the rows", true,
       VclDbif(2, 2).I(5).S("пять").Tag(0).Bytes(), 0, false, false,
       {"5|пять|10.5|Y", "2|two|20.25|n", "3|three|NULL|x"}},
      {"an empty text changes nothing", false, "", 0, false, true, kStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // The import starts at this column and, when last_record is set, at the last record. Cells to
    // the right of the last column are dropped.
    grid_->SetSelectedIndex(c.start_col);
    if (c.last_record) ds_->Last();
    grid_->SetAllowedOperations(c.append ? TDBGridEhAllowedOperations{alopInsertEh, alopUpdateEh, alopAppendEh}
                                         : TDBGridEhAllowedOperations{alopInsertEh, alopUpdateEh});
    // Only checked without append, because appended rows leave the cursor elsewhere.
    const TBookmark here = ds_->GetBookmark();
    Import(c.vcl, c.data);
    EXPECT_EQ(Rows(), c.rows);
    // dsBrowse shows that every written record was posted and none was left in edit.
    EXPECT_EQ(ds_->State(), dsBrowse);
    if (!c.append) {
      EXPECT_EQ(ds_->GetBookmark(), here);  // back on the record it started on
    }
  }
}

// A cell is written only when the grid lets it be edited: a read-only
// column, or a column whose OnGetCellParams (edit mode) makes the cell of
// this record read-only, keeps its value; the grid's own OnGetCellParams
// sets the look only.
TEST_F(ImportTest, ReadOnlyCellsKeepTheirValues) {
  struct Case {
    const char* name;
    std::function<void(TCustomDBGridEh*)> setup;
    std::vector<String> rows;
  };
  const std::vector<String> all{"7|A|1|Y", "8|B|2|n", "9|C|3|x"};
  const Case cases[] = {
      {"nothing read-only", [](TCustomDBGridEh*) {}, all},
      {"read-only column", [](TCustomDBGridEh* g) { g->Columns()->Items(1)->SetReadOnly(true); },
       {"7|one|1|Y", "8|two|2|n", "9|three|3|x"}},
      {"the column's handler, by the record's FLAG, in edit mode only",
       [](TCustomDBGridEh* g) {
         // Marks AMOUNT read-only only in edit mode, and only for records whose FLAG is non-null
         // and false. Per the expected rows, only the second record keeps its AMOUNT.
         g->Columns()->Items(2)->SetOnGetCellParams([g](TObject*, bool EditMode, TColCellParamsEh* P) {
           TField* flag = g->DataSource()->DataSet()->FieldByName("FLAG");
           if (EditMode && !flag->IsNull() && !flag->AsBoolean()) P->ReadOnly = true;
         });
       },
       {"7|A|1|Y", "8|B|20.25|n", "9|C|3|x"}},
      {"the grid's handler sets the look",
       [](TCustomDBGridEh* g) {
         // Changes only font and background, so all three rows are written as with no handler.
         g->SetOnGetCellParams([](TObject*, TColumnEh*, TFont* AFont, TColor& Background, TGridDrawState) {
           AFont->SetColor(clRed);
           Background = clYellow;
         });
       },
       all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.setup(grid_);
    // Starting at column 0, the three cells of each line fill ID, NAME and AMOUNT.
    grid_->SetSelectedIndex(0);
    Import(false, "7\tA\t1\r\n8\tB\t2\r\n9\tC\t3\r\n");
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(ds_->State(), dsBrowse);
  }
}

TEST_F(ImportTest, MalformedInputFailsFastWithTheFormatError) {
  const String text_error = "TDBGridEhImportAsText.CheckState: Invalid text format";
  const String vcl_error = "TDBGridEhImportAsVCLDBIF.ReadPrefix: Invalid VCLDBIF format";
  String bad_signature = VclDbif(1).I(1).Tag(0).Bytes();
  // Changing the last signature byte makes the reader reject the header.
  bad_signature[6] = 'G';
  // A string value whose stated length is far larger than the three bytes that follow it.
  String huge_string = VclDbif(1).Bytes() + String("\5\xff\xff\xff\x7f", 5) + "abc";
  const struct {
    const char* name;
    bool vcl;
    String data;
    String error;
  } cases[] = {
      {"lone CR", false, "a\rb", text_error},
      {"CR at the end", false, "a\r", text_error},
      {"seventh byte", true, bad_signature, vcl_error},
      {"short header", true, "VCLDBIF\1\0\0", vcl_error},
      {"negative column count", true, VclDbif(0).Bytes().substr(0, 8) + String("\xff\xff\xff\xff", 4), vcl_error},
      {"huge column count", true, VclDbif(0).Bytes().substr(0, 8) + String("\xff\xff\xff\x7f", 4) + "\1", vcl_error},
      {"name without its terminator", true, VclDbif(0).Bytes().substr(0, 8) + String("\1\0\0\0\1ab", 7), vcl_error},
      {"negative string length", true, VclDbif(1).Bytes() + String("\5\xfe\xff\xff\xff", 5), vcl_error},
      {"huge string length", true, huge_string, vcl_error},
      {"truncated integer", true, VclDbif(1).Bytes() + String("\3\1\0", 3), vcl_error},
      {"truncated double", true, VclDbif(1).Bytes() + String("\4\1\2\3", 4), vcl_error},
      {"no end tag", true, VclDbif(1).I(4).Bytes(), vcl_error},
      {"values without columns", true, VclDbif(0).Tag(1).Tag(0).Bytes(), vcl_error},
  };
  // Appending is allowed, so a read that went on past the last record could add rows; the final
  // Rows() check shows none were added.
  grid_->SetAllowedOperations(TDBGridEhAllowedOperations{alopInsertEh, alopUpdateEh, alopAppendEh});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must raise a non-abort Exception carrying exactly the reader's message. No error,
    // or an EAbort (caught first), fails the case.
    try {
      Import(c.vcl, c.data);
      ADD_FAILURE() << "no error";
    } catch (EAbort&) {
      ADD_FAILURE() << "aborted";
    } catch (Exception& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
    // A failed read may leave a record in edit. Cancelling it keeps later cases and the final
    // check on the original rows.
    if (ds_->State() != dsBrowse) ds_->Cancel();
  }
  EXPECT_EQ(Rows(), kStart);  // nothing posted by a failed read
}

TEST_F(ImportTest, SelectionsChooseRecordsAndColumns) {
  const std::vector<TBookmark> bm = Bookmarks();
  // Record bookmarks: rows 0 and 2, every visible column.
  ds_->GotoBookmark(bm[2]);
  grid_->SelectedRows()->SetCurrentRowSelected(true);
  ds_->GotoBookmark(bm[0]);
  grid_->SelectedRows()->SetCurrentRowSelected(true);
  ds_->GotoBookmark(bm[1]);
  Import(false, "10\ta\r\n30\tc\r\n");
  EXPECT_EQ(Rows(), (std::vector<String>{"10|a|10.5|Y", "2|two|20.25|n", "30|c|NULL|x"}));
  EXPECT_EQ(ds_->GetBookmark(), bm[1]);

  // A rectangle of NAME..AMOUNT over rows 1..2: data rows beyond it dropped.
  grid_->Selection()->Rect()->Select(1, bm[1], false);
  // The extending second Select spans columns 1..2 over rows 1..2. The third cell and the third
  // line fall outside it and are ignored.
  grid_->Selection()->Rect()->Select(2, bm[2], true);
  ASSERT_EQ(grid_->Selection()->SelectionType(), gstRectangle);
  Import(false, "p\t1\tdropped\r\nq\t2\r\nr\t3\r\n");
  EXPECT_EQ(Rows(), (std::vector<String>{"10|a|10.5|Y", "2|p|1|n", "30|q|2|x"}));

  // Columns: CODE and ID in every record; records after the data unchanged.
  grid_->Selection()->Clear();
  // CODE is selected before ID, yet the first value (100) lands in ID and the second (K) in CODE,
  // so values follow the grid's column order. Row 3 gets no data and stays.
  grid_->Selection()->Columns()->Select(grid_->Columns()->Items(4), false);
  grid_->Selection()->Columns()->Select(grid_->Columns()->Items(0), true);
  Import(true, VclDbif(2).I(100).S("K").I(200).S("L").Tag(0).Bytes());
  EXPECT_EQ(Rows(), (std::vector<String>{"100|a|10.5|K", "200|p|1|L", "30|q|2|x"}));

  // Import all: selection cleared, from the first record and column.
  ds_->Last();
  // Cursor and column are moved away on purpose. Import-all still writes 1, 2, 3 into ID from the
  // first record.
  grid_->SetSelectedIndex(3);
  Import(false, "1\r\n2\r\n3\r\n", true);
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
  EXPECT_EQ(Rows(), (std::vector<String>{"1|a|10.5|K", "2|p|1|L", "3|q|2|x"}));
}

TEST_F(ImportTest, ValueErrorsAskYesAllOrNo) {
  const String data = "x\r\ny\r\n5\r\n";  // two values an integer field refuses
  String text;
  {
    // Answering All ends the questions, so the second refused value is skipped silently and only
    // "5" is written.
    AnswerDialog all(mrAll, &text);
    Import(false, data);
    EXPECT_EQ(all.Answered(), 1);  // All: no further question
  }
  EXPECT_EQ(text.rfind("Error during insert value:\n", 0), 0u);
  // The last 15 characters are exactly "\n\nIgnore error?".
  EXPECT_EQ(text.substr(text.size() - 15), "\n\nIgnore error?");
  EXPECT_EQ(Rows(), (std::vector<String>{"1|one|10.5|Y", "2|two|20.25|n", "5|three|NULL|x"}));

  {
    // One Yes per refused value; the test counts only the total of 2, not which dialog took which.
    AnswerDialog yes(mrYes);
    AnswerDialog yes_again(mrYes);
    Import(false, "x\r\ny\r\n6\r\n");
    EXPECT_EQ(yes.Answered() + yes_again.Answered(), 2);
  }
  EXPECT_EQ(Rows()[2], "6|three|NULL|x");

  {
    AnswerDialog no(mrNo);
    // "7" is posted before "x" is refused. No raises EAbort, and the third line is never written,
    // so row 2 keeps 6.
    EXPECT_THROW(Import(false, "7\r\nx\r\n8\r\n"), EAbort);
  }
  if (ds_->State() != dsBrowse) ds_->Cancel();
  EXPECT_EQ(Rows()[0], "7|one|10.5|Y");
  EXPECT_EQ(Rows()[2], "6|three|NULL|x");
}

TEST_F(ImportTest, CopyPlacesFourFormatsAndPasteTakesVclDbifFirst) {
  Clipboard()->SetAsText("old");
  DBGridEhCopyToClipboard(grid_, false);  // no selection: the empty forms
  // With no selection, the text form is only a two-byte terminator, CSV one zero byte, RTF a
  // header without table rows, and VCLDBIF nothing.
  EXPECT_EQ(Clipboard()->GetData(CF_UNICODETEXT), (TBytes{0, 0}));
  EXPECT_EQ(Clipboard()->GetData(CF_CSV), (TBytes{0}));
  const TBytes rtf = Clipboard()->GetData(CF_RICH_TEXT_FORMAT);
  const String rtf_text(rtf.begin(), rtf.end());
  EXPECT_EQ(rtf_text.rfind("{\\rtf0\\ansi\r\n{\\colortbl", 0), 0u);
  EXPECT_EQ(rtf_text.find("\\trowd"), String::npos);
  EXPECT_EQ(rtf.back(), 0);
  EXPECT_TRUE(Clipboard()->GetData(CF_VCLDBIF).empty());

  DBGridEhCopyToClipboard(grid_, true);
  EXPECT_EQ(Clipboard()->AsText().substr(0, 26), "ID\tNAME\tAMOUNT\tFLAG\tCODE\r\n");
  const TBytes csv = Clipboard()->GetData(CF_CSV);
  EXPECT_EQ(String(csv.begin(), csv.begin() + 7), "\"ID\";\"N");
  // More than the 12 header bytes (signature, version, count), so column and value data follow.
  EXPECT_EQ(Clipboard()->GetData(CF_VCLDBIF).size() > 12, true);

  // Paste all into an emptied dataset: VCLDBIF, not the text with its titles.
  grid_->SetAllowedOperations(TDBGridEhAllowedOperations{alopInsertEh, alopUpdateEh, alopAppendEh});
  DBGridEhDeleteSelection(grid_, true);
  ASSERT_EQ(ds_->RowCount(), 0);
  // The result equals kStart with no title row read as data, so VCLDBIF was taken in preference to
  // the text.
  DBGridEhPasteFromClipboard(grid_, true);
  EXPECT_EQ(Rows(), kStart);

  // Plain text only: read up to its first zero byte.
  const char text[] = "77\0junk";
  // sizeof includes the embedded zero and "junk". Reading stops at the first zero, so only 77
  // reaches ID and no row is added.
  Clipboard()->SetData(CF_TEXT, text, sizeof text);
  ds_->First();
  grid_->SetSelectedIndex(0);
  DBGridEhPasteFromClipboard(grid_, false);
  EXPECT_EQ(Rows()[0], "77|one|10.5|Y");
  EXPECT_EQ(ds_->RowCount(), 3);

  // Nothing usable: nothing happens.
  Clipboard()->Clear();
  DBGridEhPasteFromClipboard(grid_, false);
  EXPECT_EQ(ds_->RowCount(), 3);
}

TEST_F(ImportTest, DeleteAsksUnderConfirmDeleteAndCancelKeepsEverything) {
  grid_->SetOptions(grid_->Options() + TDBGridOptions{dgConfirmDelete});
  std::vector<TBookmark> bm;
  struct Case {
    const char* name;
    std::function<void()> select;
    bool all;
    String question;
    std::vector<String> after;
  };
  const Case cases[] = {
      {"one record", [&] { grid_->SelectedRows()->SetCurrentRowSelected(true); }, false, "Delete record?",
       {"2|two|20.25|n", "3|three|NULL|x"}},
      {"records",
       [&] {
         grid_->SelectedRows()->SetCurrentRowSelected(true);
         ds_->Last();
         grid_->SelectedRows()->SetCurrentRowSelected(true);
       },
       false, "Delete all selected records?", {"2|two|20.25|n"}},
      {"rectangle",
       [&] {
         grid_->Selection()->Rect()->Select(0, bm[0], false);
         grid_->Selection()->Rect()->Select(1, bm[1], true);
       },
       false, "Clear selected cells?", {"NULL|NULL|10.5|Y", "NULL|NULL|20.25|n", "3|three|NULL|x"}},
      {"columns", [&] { grid_->Selection()->Columns()->Select(grid_->Columns()->Items(4), false); }, false,
       "Clear selected columns?", {"1|one|10.5|NULL", "2|two|20.25|NULL", "3|three|NULL|NULL"}},
      {"all", [] {}, true, "Delete all records?", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (TModalResult answer : {mrCancel, mrOk}) {
      Reset();
      // Reset removes dgConfirmDelete again, so each run sets it anew.
      grid_->SetOptions(grid_->Options() + TDBGridOptions{dgConfirmDelete});
      // The lambdas read bm by reference, so it is refilled for each new dataset before select()
      // runs.
      bm = Bookmarks();
      c.select();
      String asked;
      {
        AnswerDialog reply(answer, &asked);
        DBGridEhDeleteSelection(grid_, c.all);
      }
      EXPECT_EQ(asked, c.question);
      // Cancel must leave every row as in kStart, while OK gives the case's rows; the rectangle
      // and columns cases clear cells rather than delete records.
      EXPECT_EQ(Rows(), answer == mrOk ? c.after : kStart);
      EXPECT_EQ(ds_->State(), dsBrowse);
    }
  }
  Reset();
  // Without dgConfirmDelete no question; without a selection nothing.
  DBGridEhDeleteSelection(grid_, false);
  EXPECT_EQ(ds_->RowCount(), 3);
  // Cut with all removes every record and leaves VCLDBIF data on the clipboard.
  DBGridEhCutToClipboard(grid_, true);
  EXPECT_EQ(ds_->RowCount(), 0);
  EXPECT_FALSE(Clipboard()->GetData(CF_VCLDBIF).empty());
}

}  // namespace
