// Import into tables of the embedded database, read back on another
// attachment: a VCLDBIF round trip of mixed types, refused posts and failed
// reads reported and nothing half written, text a field would change.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEhImpExp.h"
#include "platform/gui/Clipbrd.h"
#include "tests/grid/datagrid/AnswerDialog.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFixture.h"
#include "tests/support/fb/FIBSuiteFixture.h"

namespace {

const char kColumns[] =
    "(ID integer not null primary key, N integer, NUM numeric(15,2), BIG numeric(18,4), D date, TS timestamp, "
    "C1 char(1), C10 char(10), V varchar(40))";

const char kByteColumns[] =
    "(ID integer not null primary key, BIN varchar(6) character set octets, NB varchar(6) character set none, "
    "W varchar(10) character set win1251)";

class ImportFirebirdTest : public fbtest::TFIBSuiteTest<ImportFirebirdTest> {
 public:
  static std::vector<std::string> Tables() {
    return {
        std::string("create table SRC ") + kColumns,
        std::string("create table DST ") + kColumns,
        "execute block as declare i integer = 1; begin while (i <= 1000) do begin "
        "insert into SRC values (:i, "
        "iif(mod(:i, 7) = 0, null, :i * 37 - 20000), "
        "iif(mod(:i, 11) = 0, null, :i * 1.25 - 300.01), "
        "iif(mod(:i, 13) = 0, null, :i * 12345678901.0001), "
        "iif(mod(:i, 5) = 0, null, dateadd(:i day to date '1999-12-31')), "
        "iif(mod(:i, 9) = 0, null, dateadd(:i * 61 second to timestamp '2024-02-29 10:00:00')), "
        "iif(mod(:i, 4) = 0, null, 'Ж'), "
        "iif(mod(:i, 6) = 0, null, 'ab' || :i), "
        "iif(mod(:i, 8) = 0, null, 'Тест \"' || :i || '\" ёлка\tтаб')); "
        "i = i + 1; end end",
        "create table EX (ID integer not null primary key, N4 numeric(18,4), N6 numeric(18,6), N2 numeric(9,2), "
        "BI bigint, D8 decimal(18,8))",
        "create table EXCOPY (ID integer not null primary key, N4 numeric(18,4), N6 numeric(18,6), N2 numeric(9,2), "
        "BI bigint, D8 decimal(18,8))",
        // The ends of each type, NULL, the smallest steps, and values a
        // double just holds (row 6 is the 4320987615.000035).
        "insert into EX values (1, 922337203685477.5807, 9223372036854.775807, 9999999.99, 9223372036854775807, "
        "92233720368.54775807)",
        "insert into EX values (2, -922337203685477.5808, -9223372036854.775808, -9999999.99, "
        "-9223372036854775808, -92233720368.54775808)",
        "insert into EX values (3, null, null, null, null, null)",
        "insert into EX values (4, 0.0001, 0.000001, 0.01, 1, 0.00000001)",
        "insert into EX values (5, -0.0001, -0.000001, -0.01, -1, -0.00000001)",
        "insert into EX values (6, 12345678901.0001, 4320987615.000035, 1234567.89, 9007199254740993, "
        "12345678.12345678)",
        "insert into EX values (7, 99999999999.9999, 8589934591.999999, 0, 123456789012345, 33554431.99999999)",
        "create table U (ID integer not null primary key, CODE varchar(5) unique, NAME varchar(20), "
        "M blob sub_type text)",
        // Bytes held as they are: binary text, NONE and WIN1251 text.
        std::string("create table BYT ") + kByteColumns,
        std::string("create table BYTCOPY ") + kByteColumns,
        "insert into BYT values (1, x'FFFE80', x'E9E8', _UTF8 'Привет')",
        "insert into BYT values (2, x'C0AF41', x'41FF', null)",
        "insert into BYT values (3, x'00FF00', null, _UTF8 'ёлка')",
        "create table UCOPY (ID integer not null primary key, CODE varchar(5) unique, NAME varchar(20), "
        "M blob sub_type text)",
    };
  }

 protected:
  void SetUp() override {
    InitializeUnits({&unit_Forms, &unit_StdCtrls, &unit_ExtCtrls, &unit_ImgList});
    Application->Initialize();
    InitializeUnits({&unit_pFIBDataSet, &unit_DBGridEhImpExp, &unit_DBGridEh});
    form_ = TForm::CreateNew(nullptr);
    db_ = fbtest::ConnectFIBDatabase(form_, file_->Path());
  }
  void TearDown() override {
    if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();
    delete form_;
  }
  // A grid over the table's rows by ID that edits, inserts and appends
  // (the columns named), each post committed; Ctrl+C and Ctrl+V on.
  TCustomDBGridEh* GridOn(const String& Table, const std::vector<String>& Names, TpPrepareOptions Options = {},
                          TFIBDatabase* Database = nullptr) {
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(Database != nullptr ? Database : db_);
    ds->SetPrepareOptions(ds->PrepareOptions() + Options);
    ds->SelectSQL()->SetText("select * from " + Table + " order by ID");
    String values, params, sets;
    for (const String& name : Names) {
      const String comma = values.empty() ? "" : ", ";
      values += comma + name;
      params += comma + "?" + name;
      sets += comma + name + " = ?" + name;
    }
    ds->InsertSQL()->SetText("insert into " + Table + " (" + values + ") values (" + params + ")");
    ds->UpdateSQL()->SetText("update " + Table + " set " + sets + " where ID = ?OLD_ID");
    ds->SetAutoCommit(true);
    auto* src = new TDataSource(form_);
    src->SetDataSet(ds);
    auto* grid = new TCustomDBGridEh(form_);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetParent(form_);
    grid->SetDataSource(src);
    grid->SetAllowedOperations(TDBGridEhAllowedOperations{alopInsertEh, alopUpdateEh, alopAppendEh});
    grid->SetEditActions({geaCopyEh, geaPasteEh});
    grid->Handle();
    ds->Open();
    return grid;
  }
  TCustomDBGridEh* GridOn(const String& Table) { return GridOn(Table, {"ID", "N", "NUM", "BIG", "D", "TS", "C1", "C10", "V"}); }

  // A grid over U or UCOPY (ID, CODE, NAME, M); U holds 1 A a, 2 B b, 3 C c.
  TCustomDBGridEh* GridOnU(const String& Table) {
    if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();
    file_->Exec({"delete from U", "delete from UCOPY",
                 "insert into U values (1, 'A', 'a', 'memo a')", "insert into U values (2, 'B', 'b', 'memo b')",
                 "insert into U values (3, 'C', 'c', 'memo c')"});
    return GridOn(Table, {"ID", "CODE", "NAME", "M"});
  }
  // The rows of a table as the server has them: "ID:CODE:NAME:M;...".
  std::string ServerRows(const std::string& Table) {
    return file_->QueryValue("select list(ID || ':' || coalesce(CODE, 'NULL') || ':' || coalesce(NAME, 'NULL') || "
                             "':' || coalesce(M, 'NULL'), ';') from (select * from " + Table + " order by ID)");
  }
  // Ctrl+V in the grid, as typed; the error the application showed.
  String PasteByKeys(TCustomDBGridEh* Grid) {
    String shown;
    Application->SetOnException([&](TObject*, Exception* e) { shown = e->Message(); });
    SendKey(Grid, Qt::Key_V, Qt::ControlModifier);
    Application->SetOnException(nullptr);
    return shown;
  }
  // The paste call; the error it raised.
  static String PasteByCall(TCustomDBGridEh* Grid) {
    try {
      DBGridEhPasteFromClipboard(Grid, false);
    } catch (EAbort&) {
      return "aborted";
    } catch (Exception& e) {
      return e.Message();
    }
    return String();
  }

  TForm* form_ = nullptr;
  TFIBDatabase* db_ = nullptr;
};

TEST_F(ImportFirebirdTest, VclDbifRoundTripOfMixedTypes) {
  TCustomDBGridEh* from = GridOn("SRC");
  TMemoryStream data;
  DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsVCLDBIF>, from, &data, true);
  TCustomDBGridEh* to = GridOn("DST");
  to->SetAllowedOperations(TDBGridEhAllowedOperations{alopInsertEh, alopUpdateEh, alopAppendEh});
  data.SetPosition(0);
  DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsVCLDBIF>, to, &data, true);

  EXPECT_EQ(file_->QueryValue("select count(*) from DST"), "1000");
  EXPECT_EQ(file_->QueryValue("select count(*) from SRC s full join DST d on d.ID = s.ID where "
                              "s.N is distinct from d.N or s.NUM is distinct from d.NUM or "
                              "s.BIG is distinct from d.BIG or s.D is distinct from d.D or "
                              "s.TS is distinct from d.TS or s.C1 is distinct from d.C1 or "
                              "s.C10 is distinct from d.C10 or s.V is distinct from d.V or "
                              "s.ID is null or d.ID is null"),
            "0");
  EXPECT_EQ(file_->QueryValue("select count(*) from DST where V is null"), "125");
  EXPECT_EQ(file_->QueryValue("select V from DST where ID = 1"), "Тест \"1\" ёлка\tтаб");
}

TEST_F(ImportFirebirdTest, ARefusedPostReachesTheCaller) {
  // Rows 2 and 3 pasted over; "A" in row 3 breaks CODE's unique key. Row 2
  // is saved when the paste moves on; the last row's post is refused.
  struct Case {
    const char* name;
    bool rectangle;  // else record bookmarks
    bool by_keys;    // Ctrl+V, else the paste call
  };
  const Case cases[] = {
      {"rectangle, Ctrl+V", true, true},
      {"rectangle, paste call", true, false},
      {"record bookmarks, Ctrl+V", false, true},
      {"record bookmarks, paste call", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomDBGridEh* grid = GridOnU("U");
    TDataSet* ds = grid->DataSource()->DataSet();
    ds->Next();
    const TBookmark row2 = ds->GetBookmark();
    ds->Next();
    const TBookmark row3 = ds->GetBookmark();
    if (c.rectangle) {
      grid->Selection()->Rect()->Select(0, row2, false);
      grid->Selection()->Rect()->Select(1, row3, true);
    } else {
      ds->GotoBookmark(row2);
      grid->SelectedRows()->SetCurrentRowSelected(true);
      ds->GotoBookmark(row3);
      grid->SelectedRows()->SetCurrentRowSelected(true);
    }
    ds->First();
    Clipboard()->SetAsText("2\tX\r\n3\tA\r\n");
    const String error = c.by_keys ? PasteByKeys(grid) : PasteByCall(grid);
    EXPECT_NE(error.find("UNIQUE"), String::npos) << error;
    // The refused record stays in edit, as the user's to mend or cancel.
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(ds->FieldByName("CODE")->AsString(), "A");
    EXPECT_EQ(ServerRows("U"), "1:A:a:memo a;2:X:b:memo b;3:C:c:memo c");
    ds->Cancel();
    delete grid;
  }
}

TEST_F(ImportFirebirdTest, AFailedReadCancelsTheRecordItStarted) {
  // Three rows of U copied; the data cut inside row 3 (after its ID), then
  // read into the empty UCOPY with append; the following First() posts
  // nothing more.
  TCustomDBGridEh* from = GridOnU("U");
  TMemoryStream exported;
  DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsVCLDBIF>, from, &exported, true);
  // Header (12 bytes, 4 columns of 2), then per row: ID (5), CODE, NAME (5 + 1),
  // M (5 + 6); the cut falls after row 3's ID.
  const String all(static_cast<const char*>(exported.Memory()), static_cast<size_t>(exported.Size()));
  const size_t row = 5 + 6 + 6 + 11;
  const String vcl_cut = all.substr(0, 12 + 8 + 2 * row + 5);
  const String vcl_error = "TDBGridEhImportAsVCLDBIF.ReadPrefix: Invalid VCLDBIF format";
  const String text_error = "TDBGridEhImportAsText.CheckState: Invalid text format";
  struct Case {
    const char* name;
    std::function<void(TCustomDBGridEh*)> import;
    String error;
    std::string rows;
  };
  const Case cases[] = {
      {"VCLDBIF stream",
       [&](TCustomDBGridEh* g) {
         TStringStream s(vcl_cut);
         DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsVCLDBIF>, g, &s, false);
       },
       vcl_error, "1:A:a:memo a;2:B:b:memo b"},
      {"VCLDBIF pasted",
       [&](TCustomDBGridEh* g) {
         Clipboard()->SetData(CF_VCLDBIF, vcl_cut.data(), vcl_cut.size());
         DBGridEhPasteFromClipboard(g, false);
       },
       vcl_error, "1:A:a:memo a;2:B:b:memo b"},
      {"text with a lone CR in row 3",
       [&](TCustomDBGridEh* g) {
         TStringStream s("1\tA\r\n2\tB\r\n3\tC\rx");
         DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsText>, g, &s, false);
       },
       text_error, "1:A:NULL:NULL;2:B:NULL:NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomDBGridEh* to = GridOnU("UCOPY");
    TDataSet* ds = to->DataSource()->DataSet();
    try {
      c.import(to);
      ADD_FAILURE() << "no error";
    } catch (Exception& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
    EXPECT_EQ(ds->State(), dsBrowse);
    ds->First();
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ServerRows("UCOPY"), c.rows);
    delete to;
  }
  delete from;
}

TEST_F(ImportFirebirdTest, TextAFieldWouldChangeIsAnErrorNamingRowAndColumn) {
  // Row 2's NAME (a VARCHAR) given text with a zero byte or bytes that are
  // not UTF-8: the question names the cell; Yes leaves the value as it was.
  // A text BLOB keeps such bytes.
  struct Case {
    const char* name;
    bool vcl;
    String bad;
  };
  const Case cases[] = {
      {"zero byte, text", false, String("ab\0cd", 5)},
      {"not UTF-8, text", false, "ab\xff\xfe"},
      {"zero byte, VCLDBIF", true, String("ab\0cd", 5)},
      {"not UTF-8, VCLDBIF", true, "\xd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomDBGridEh* grid = GridOnU("U");
    grid->SetSelectedIndex(2);  // NAME, M
    const bool zero = c.bad.find('\0') != String::npos;
    const String memo = zero ? String("m\0m", 3) : String("m2");
    String data;
    if (c.vcl) {
      auto str = [](const String& v) {
        String out = "\5";
        for (int k = 0; k < 4; ++k) out += static_cast<char>(v.size() >> (8 * k));
        return out + v;
      };
      data = String("VCLDBIF\1\2\0\0\0\1\0\1\0", 16) + str("ёлка") + str("m1") + str(c.bad) + str(memo) +
             String(1, '\0');
    } else {
      data = "ёлка\tm1\r\n" + c.bad + "\t" + memo + "\r\n";
    }
    String asked;
    {
      AnswerDialog yes(mrYes, &asked);
      TStringStream s(data);
      if (c.vcl)
        DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsVCLDBIF>, grid, &s, false);
      else
        DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsText>, grid, &s, false);
      EXPECT_EQ(yes.Answered(), 1);
    }
    const String fault = zero ? "a zero byte" : "bytes that are not UTF-8";
    EXPECT_EQ(asked, "Error during insert value:\nRow 2, column \"NAME\": the text holds " + fault +
                         "\n\nIgnore error?");
    EXPECT_EQ(file_->QueryValue("select list(NAME, '|') from (select NAME from U order by ID)"), "ёлка|b|c");
    // The text BLOB keeps the zero byte and what follows it ("m\0m").
    EXPECT_EQ(file_->QueryValue("select octet_length(M) || ':' || position('m', M, 2) from U where ID = 2"),
              zero ? "3:3" : "2:0");
    delete grid;
  }
}

TEST_F(ImportFirebirdTest, BytesAFieldHoldsAsTheyAreArriveAsTheyAre) {
  // BYT copied into the empty BYTCOPY through two grids: binary text (zero
  // bytes too) and NONE text over a UTF8 attachment, and all of it with
  // WIN1251 text over a WIN1251 attachment. Nothing is refused; the server
  // holds the same bytes.
  TFIBDatabase* win = fbtest::NewFIBDatabase(form_, file_->Path(), "WIN1251");
  auto* win_tr = new TFIBTransaction(form_);
  win_tr->SetDefaultDatabase(win);
  win->SetDefaultTransaction(win_tr);
  win->Connect();
  struct Case {
    const char* name;
    TFIBDatabase* db;
    int how;  // 0 VCLDBIF stream, 1 Ctrl+C and Ctrl+V, 2 text stream
  };
  const Case cases[] = {
      {"UTF8, VCLDBIF stream", db_, 0}, {"UTF8, Ctrl+C and Ctrl+V", db_, 1},
      {"WIN1251, VCLDBIF stream", win, 0}, {"WIN1251, Ctrl+C and Ctrl+V", win, 1},
      {"WIN1251, text stream", win, 2},
  };
  const std::vector<String> names{"ID", "BIN", "NB", "W"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (TFIBDatabase* db : {db_, win})
      if (db->DefaultTransaction()->Active()) db->DefaultTransaction()->Commit();
    file_->Exec("delete from BYTCOPY");
    TCustomDBGridEh* from = GridOn("BYT", names, {}, c.db);
    TCustomDBGridEh* to = GridOn("BYTCOPY", names, {}, c.db);
    String asked;
    {
      AnswerDialog all(mrAll, &asked);
      if (c.how == 1) {
        from->Selection()->SelectAll();
        SendKey(from, Qt::Key_C, Qt::ControlModifier);
        SendKey(to, Qt::Key_V, Qt::ControlModifier);
      } else {
        TMemoryStream data;
        if (c.how == 0) {
          DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsVCLDBIF>, from, &data, true);
        } else {
          // Binary text with zero bytes has no text form: rows 1 and 2.
          const String text("1\t\xFF\xFE\x80\t\xE9\xE8\t\xCF\xF0\xE8\xE2\xE5\xF2\r\n2\t\xC0\xAF\x41\t\x41\xFF\t\r\n");
          data.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
        }
        data.SetPosition(0);
        if (c.how == 0)
          DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsVCLDBIF>, to, &data, true);
        else
          DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsText>, to, &data, true);
      }
      EXPECT_EQ(all.Answered(), 0) << asked;
    }
    const std::string rows = c.how == 2 ? "2" : "3";
    EXPECT_EQ(file_->QueryValue("select count(*) from BYTCOPY"), rows);
    EXPECT_EQ(file_->QueryValue("select count(*) from BYT s join BYTCOPY d on d.ID = s.ID where "
                                "octet_length(s.BIN) = octet_length(d.BIN) and s.BIN = d.BIN and "
                                "s.NB is not distinct from d.NB and s.W is not distinct from d.W"),
              rows);
    delete from;
    delete to;
  }
}

TEST_F(ImportFirebirdTest, ExactNumbersCrossUnchanged) {
  // EX copied into the empty EXCOPY by VCLDBIF and by the clipboard, under
  // each way the dataset may hold the exact types; nothing is refused.
  // NUMERIC(18,6) and DECIMAL(18,8) are double fields unless
  // psSQLINT64ToBCD: the doubles of DECIMAL(18,8)'s ends (rows 1 and 2)
  // stand for the ends, while those of NUMERIC(18,6)'s ends read as fewer
  // digits, which is what crosses.
  struct Mode {
    const char* name;
    TpPrepareOptions options;
    bool doubles;
  };
  const Mode modes[] = {
      {"default fields", {}, true},
      {"psSQLINT64ToBCD", {psSQLINT64ToBCD}, false},
      {"psUseLargeIntField", {psUseLargeIntField}, true},
  };
  auto grid_on = [&](const String& Table, TpPrepareOptions Options) {
    return GridOn(Table, {"ID", "N4", "N6", "N2", "BI", "D8"}, Options);
  };
  auto differing = [&](const char* Column, bool Double) {
    return file_->QueryValue(std::string("select count(*) from EX s full join EXCOPY d on d.ID = s.ID where s.ID "
                                         "is null or d.ID is null or (s.") +
                             Column + " is distinct from d." + Column + (Double ? " and s.ID > 2)" : ")"));
  };
  for (const Mode& m : modes)
    for (const bool keys : {false, true}) {
      SCOPED_TRACE(std::string(m.name) + (keys ? ", Ctrl+C and Ctrl+V" : ", VCLDBIF stream"));
      if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();
      file_->Exec("delete from EXCOPY");
      TCustomDBGridEh* from = grid_on("EX", m.options);
      TCustomDBGridEh* to = grid_on("EXCOPY", m.options);
      String asked;
      {
        AnswerDialog all(mrAll, &asked);
        if (keys) {
          from->Selection()->SelectAll();
          SendKey(from, Qt::Key_C, Qt::ControlModifier);
          SendKey(to, Qt::Key_V, Qt::ControlModifier);
        } else {
          TMemoryStream data;
          DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsVCLDBIF>, from, &data, true);
          data.SetPosition(0);
          DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsVCLDBIF>, to, &data, true);
        }
        EXPECT_EQ(all.Answered(), 0) << asked;
      }
      EXPECT_EQ(file_->QueryValue("select count(*) from EXCOPY"), "7");
      for (const char* column : {"N4", "N2", "BI", "D8"}) EXPECT_EQ(differing(column, false), "0") << column;
      EXPECT_EQ(differing("N6", m.doubles), "0");
      delete from;
      delete to;
    }

  // Values written as doubles (tag 4), as older files hold them, still read
  // and reach the server rounded to each column's scale.
  if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();
  file_->Exec("delete from EXCOPY");
  TCustomDBGridEh* to = grid_on("EXCOPY", {});
  String data("VCLDBIF\1\6\0\0\0", 12);
  for (int i = 0; i < 6; ++i) data += String("\1\0", 2);
  auto dbl = [](double V) {
    String out = "\4";
    out.append(reinterpret_cast<const char*>(&V), 8);
    return out;
  };
  data += String("\3\x08\0\0\0", 5) + dbl(1234.5678) + dbl(4320987615.000035) + dbl(-1.25) + dbl(42) +
          dbl(0.1) + String(1, '\0');
  TStringStream s(data);
  DBGridEhImportFromStream(&CreateDBGridEhImport<TDBGridEhImportAsVCLDBIF>, to, &s, true);
  EXPECT_EQ(file_->QueryValue("select ID || ' ' || N4 || ' ' || N6 || ' ' || N2 || ' ' || BI || ' ' || D8 from "
                              "EXCOPY"),
            "8 1234.5678 4320987615.000035 -1.25 42 0.10000000");
  delete to;
}

}  // namespace
