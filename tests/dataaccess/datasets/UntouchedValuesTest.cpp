// A value nobody changed reaches the server exactly as it was read: every
// column type at its ends, a row of NULLs, text of every kind with zero
// bytes, BLOBs and an array; only another column of each row is edited and
// written, on every way a dataset writes a record. Another attachment reads
// every column's bytes before and after.
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "dataaccess/core/pFIBArray.h"
#include "dataaccess/datasets/pFIBDataSet.h"
#include "tests/dataaccess/datasets/ExtendedDataSetFixture.h"

namespace {

// The columns that ServerRows and the first four ways select, in the order of X's declaration; ID
// comes first, so every row can be keyed by it.
const char* const kColumns =
    "ID, NOTE, SI, I, BI, N42, N92, N184, N186, N182, DP, FL, D, T, TS, BO, CH, VU, VW, CN, VN, VO, BT, BB, AR";
// What an EXECUTE BLOCK batch can write (BLOBs and arrays go by their own
// statement).
const char* const kBatchColumns = "ID, NOTE, SI, I, BI, N42, N92, N184, N186, N182, DP, FL, D, T, TS, BO, CH, VU, VW, CN, VN, VO";

class UntouchedValuesTest : public dstest::TExtendedDataSetSuite<UntouchedValuesTest> {
 public:
  static std::vector<std::string> Tables() {
    // X holds one column for each kind of value the first test checks, and NOTE is the only column
    // that test edits; S holds the two scaled double columns for the second test.
    return {"create table X (ID integer not null primary key, NOTE integer, SI smallint, I integer, BI bigint, "
            "N42 numeric(4,2), N92 numeric(9,2), N184 numeric(18,4), N186 numeric(18,6), N182 numeric(18,2), "
            "DP double precision, FL float, D date, T time, TS timestamp, BO boolean, "
            "CH char(5) character set utf8, VU varchar(8) character set utf8, VW varchar(6) character set win1251, "
            "CN char(3) character set none, VN varchar(6) character set none, VO varchar(6) character set octets, "
            "BT blob sub_type text, BB blob sub_type binary, AR integer[1:3])",
            "create table S (ID integer not null primary key, N186 numeric(18,6), D188 decimal(18,8))"};
  }

 protected:
  // Rebuilds the five rows of X from scratch so that each way starts from the same values. Row 4
  // is NULL from D onwards and row 5 is NULL everywhere but ID; only rows 1 and 2 get an array.
  void Seed() {
    file_->Exec(
        {"delete from X",
         // The upper ends.
         "insert into X values (1, 0, 32767, 2147483647, 9223372036854775807, 99.99, 9999999.99, "
         "922337203685477.5807, 9223372036854.775807, 92233720368547758.07, "
         "(9007199254740991e0 * power(2e0, 971)), (16777215e0 * power(2e0, 104)), '9999-12-31', '23:59:59.9999', "
         "'9999-12-31 23:59:59.9999', true, 'Жж😀ab', 'Привет😀!', 'Ёё', x'410042', x'00', x'000100', "
         "'Текст 😀', x'00FF00', null)",
         // The lower ends.
         "insert into X values (2, 0, -32768, -2147483648, -9223372036854775808, -99.99, -9999999.99, "
         "-922337203685477.5808, -9223372036854.775808, -92233720368547758.08, "
         "(-1e0 * power(2e0, -1074)), (-1e0 * power(2e0, -149)), '0001-01-01', '00:00:00.0001', '0001-01-01 00:00:00.0001', "
         "false, '', '', '', x'000000', x'410042', x'', '', x'', null)",
         // Values between, with every place used.
         "insert into X values (3, 0, -1, 1, -1, -0.01, 0.01, -0.0001, -123456789012.345678, 0.01, "
         "(-0e0), 0.1, '2024-02-29', '13:00:00.1234', '2024-02-29 12:34:56.7891', "
         "false, 'a    ', ' a ', 'Ё ', x'202000', x'00000000', x'FFFFFFFFFFFF', 'x', x'01', null)",
         "insert into X values (4, 0, 0, 0, 0, 0, 0, 0, 0.000001, 0, "
         "(1e0 * power(2e0, -1022)), 0, null, null, null, null, null, null, null, null, null, null, null, null, "
         "null)",
         // NULL in every column.
         "insert into X (ID) values (5)"});
    // Arrays go in through a parameter.
    TFIBDatabase* db = Connect("UTF8");
    // The arrays are committed on this connection before it closes, so the separate attachment in
    // ServerRows sees them.
    TFIBTransaction* tr = db->DefaultTransaction();
    tr->StartTransaction();
    auto* q = new TFIBQuery(form_);
    q->SetDatabase(db);
    q->SQL()->SetText("update X set AR = :AR where ID = :ID");
    q->Prepare();
    for (int id : {1, 2}) {
      q->ParamByName("ID")->SetAsInteger(id);
      // For example, row 1 gets 2147483647, 0 and -1, which ServerRows later renders as
      // "2147483647,0,-1,".
      q->ParamByName("AR")->SetAsVariant(id == 1 ? VarArrayOf({Variant(2147483647), Variant(0), Variant(-1)})
                                                 : VarArrayOf({Variant(-2147483647 - 1), Variant(1), Variant(0)}));
      q->ExecQuery();
    }
    tr->Commit();
    db->Close();
  }

  // Every row of X as another attachment reads it: per column its name and
  // its bytes as the server sends them (a VARYING's length and characters,
  // a BLOB's content, an array's elements), NOTE left out.
  std::map<int, std::string> ServerRows() {
    // A connection of its own, so the bytes come from the server and not from a dataset's record
    // buffers.
    TFIBDatabase* db = Connect("UTF8");
    TFIBTransaction* tr = db->DefaultTransaction();
    tr->StartTransaction();
    auto* q = new TFIBQuery(form_);
    q->SetDatabase(db);
    q->SQL()->SetText(String("select ") + kColumns + " from X order by ID");
    q->ExecQuery();
    std::map<int, std::string> rows;
    for (; !q->Eof(); q->Next()) {
      std::string row;
      for (Integer i = 0; i < q->FieldCount(); ++i) {
        TFIBXSQLVAR* v = q->Fields(i);
        // NOTE is left out because it is the column each way changes; every other column must come
        // back identical.
        if (v->Name() == "NOTE") continue;
        row += v->Name() + "=";
        const XSQLVAR* r = v->AsXSQLVAR();
        // NULL is checked first, because the data area of a NULL column need not hold anything
        // meaningful.
        if (v->IsNull()) {
          row += "null";
        } else if (v->SQLType() == SQL_BLOB) {
          row += Hex(v->AsString());
        } else if (v->SQLType() == SQL_ARRAY) {
          // The array's elements are fetched by its id through this connection's database and
          // transaction handles. Each element is followed by a comma.
          const Variant a = v->FIBArray()->GetArrayValues(v->AsQuad(), db->HandlePtr(), tr->HandlePtr());
          for (Integer k = VarArrayLowBound(a, 1); k <= VarArrayHighBound(a, 1); ++k)
            row += VarArrayGet(a, k).AsString() + ",";
        } else if (v->SQLType() == SQL_VARYING) {
          // A VARYING's data starts with a 2-byte length, then the characters. Only that many
          // bytes are compared, so whatever lies past them in the buffer never matters. The memcpy
          // avoids an unaligned read of the length.
          uint16_t length;
          std::memcpy(&length, r->sqldata, sizeof length);
          row += Hex(std::string(r->sqldata + 2, length));
        } else {
          // Fixed-size types are compared on all sqllen bytes. This shows CHAR padding and the
          // sign bit of row 3's negative zero DP.
          row += Hex(std::string(r->sqldata, static_cast<size_t>(r->sqllen)));
        }
        row += " ";
      }
      // Rows are keyed by ID, so before and after can be compared row by row.
      rows[q->FieldByName("ID")->AsInteger()] = row;
    }
    tr->Commit();
    db->Close();
    return rows;
  }

  // Two upper-case hex digits per byte, high half first; for example, byte 200 gives 200>>4 = 12
  // and 200&15 = 8, that is "C8".
  static std::string Hex(const std::string& Bytes) {
    std::string hex;
    for (unsigned char c : Bytes) hex += {"0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]};
    return hex;
  }
};

TEST_F(UntouchedValuesTest, EveryWayOfWritingARecordSendsBackWhatItRead) {
  // Columns is what the dataset selects, Set chooses how its records get written, and Cached makes
  // the writes wait for ApplyUpdates.
  struct TWay {
    const char* Name;
    const char* Columns;
    std::function<void(TpFIBDataSet*)> Set;
    bool Cached;
  };
  auto generated = [](TpFIBDataSet* D, bool Batch) { GenerateStatements(D, "X", Batch); };
  // The hand-written update sends every column back through a parameter, so untouched values must
  // survive the round trip through parameters; OLD_ID finds the row.
  const String given =
      "update X set NOTE = ?NOTE, SI = ?SI, I = ?I, BI = ?BI, N42 = ?N42, N92 = ?N92, N184 = ?N184, N186 = ?N186, "
      "N182 = ?N182, DP = ?DP, FL = ?FL, D = ?D, T = ?T, TS = ?TS, BO = ?BO, CH = ?CH, VU = ?VU, VW = ?VW, "
      "CN = ?CN, VN = ?VN, VO = ?VO, BT = ?BT, BB = ?BB, AR = ?AR where ID = ?OLD_ID";
  const TWay ways[] = {
      {"generated SQL", kColumns, [&](TpFIBDataSet* D) { generated(D, false); }, false},
      {"given SQL",
       kColumns,
       [&](TpFIBDataSet* D) {
         D->UpdateSQL()->SetText(given);
         D->RefreshSQL()->SetText(String("select ") + kColumns + " from X where ID = ?OLD_ID");
       },
       false},
      {"update object", kColumns,
       [&](TpFIBDataSet* D) { NewUpdateObject(D, ukModify, oeAfterDefault, given)->SetActive(true); }, false},
      {"cached, record by record", kColumns, [&](TpFIBDataSet* D) { generated(D, false); }, true},
      {"cached, EXECUTE BLOCK batch", kBatchColumns, [&](TpFIBDataSet* D) { generated(D, true); }, true},
  };
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    // Reseeding before each way means a write by an earlier way cannot hide a change made by a
    // later one.
    Seed();
    const std::map<int, std::string> before = ServerRows();
    ASSERT_EQ(before.size(), 5u);
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText(String("select ") + way.Columns + " from X order by ID");
    way.Set(ds);
    // Cached updates are set before Open, so the dataset is already in that mode when its records
    // are edited and posted.
    ds->SetCachedUpdates(way.Cached);
    ds->Open();
    for (ds->First(); !ds->Eof(); ds->Next()) {
      ds->Edit();
      // NOTE was seeded as 0 everywhere, so setting it to the row's ID changes every row and
      // forces a real write. The list check below, "1,2,3,4,5", proves that each row was written.
      ds->FieldByName("NOTE")->SetAsInteger(ds->FieldByName("ID")->AsInteger());
      ds->Post();
    }
    // Cached ways reach the server only here. The commit then makes the writes of every way
    // visible to the other attachment.
    if (way.Cached) ds->ApplyUpdates();
    db_->DefaultTransaction()->Commit();
    delete ds;
    EXPECT_EQ(file_->QueryValue("select list(NOTE) from (select NOTE from X order by ID)"), "1,2,3,4,5");
    const std::map<int, std::string> after = ServerRows();
    for (const auto& [id, row] : before) {
      SCOPED_TRACE(id);
      // at() throws if a seeded row is missing after the writes.
      EXPECT_EQ(after.at(id), row);
    }
  }
}

TEST_F(UntouchedValuesTest, ADoubleSetOnAScaledColumnHeldAsADoubleIsItsDigitsOrTheEndItStandsFor) {
  // NUMERIC(18,6) and DECIMAL(18,8) are double fields. The double of a value
  // set again keeps the record's integer; the doubles nearest DECIMAL(18,8)'s
  // ends have digits beyond them and stand for the ends (a value shown,
  // copied and pasted back); anything really beyond the range is refused.
  file_->Exec({"delete from S", "insert into S values (1, -123456789012.345678, 92233720368.54775807)",
               "insert into S values (2, 9223372036854.775807, -92233720368.54775808)",
               "insert into S values (3, 1, 1)"});
  const double inf = std::numeric_limits<double>::infinity();
  // Setting exactly this double must store the upper end itself. nextafter(top, inf), the next
  // double up, must be refused.
  const double top = 92233720368.54775807;  // the nearest double to the upper end
  struct TCase {
    int Id;
    const char* Field;
    // The lambda receives the value the field shows, so the identity cases post back exactly what
    // was read.
    std::function<double(double)> Value;  // of the value the field shows
    const char* Server;                   // nullptr: refused
  };
  // Rows 1 and 2 hold the ends of both columns and are written back unchanged. Row 3 takes new
  // values; for example, 1.0/3 is stored as 0.333333 at six places, and 9223372036854.7773 lies
  // above N186's largest value, 9223372036854.775807, so it is refused.
  const TCase cases[] = {
      {1, "N186", [](double V) { return V; }, "-123456789012.345678"},
      {2, "N186", [](double V) { return V; }, "9223372036854.775807"},
      {1, "D188", [](double V) { return V; }, "92233720368.54775807"},
      {2, "D188", [](double V) { return V; }, "-92233720368.54775808"},
      {3, "D188", [&](double) { return top; }, "92233720368.54775807"},
      {3, "D188", [&](double) { return -top; }, "-92233720368.54775808"},
      {3, "N186", [](double) { return -4320987615.000035; }, "-4320987615.000035"},
      {3, "N186", [](double) { return 1.0 / 3; }, "0.333333"},
      {3, "D188", [&](double) { return std::nextafter(top, inf); }, nullptr},
      {3, "D188", [&](double) { return std::nextafter(-top, -inf); }, nullptr},
      {3, "N186", [](double) { return 9223372036854.7773; }, nullptr},
      {3, "N186", [](double) { return 1e300; }, nullptr},
      {3, "N186", [&](double) { return inf; }, nullptr},
      {3, "N186", [](double) { return std::numeric_limits<double>::quiet_NaN(); }, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Id) + " " + c.Field + " " + (c.Server != nullptr ? c.Server : "refused"));
    const std::string select = std::string("select ") + c.Field + " from S where ID = " + std::to_string(c.Id);
    // Captured before the edit, so a refused case can check that the column kept this value.
    const std::string before = file_->QueryValue(select);
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText("select * from S order by ID");
    GenerateStatements(ds, "S", false);
    ds->Open();
    // Without this assert, the edit below would act on whatever row the dataset stands on.
    ASSERT_TRUE(ds->Locate("ID", c.Id, {}));
    TField* f = ds->FieldByName(c.Field);
    ds->Edit();
    const double value = c.Value(f->AsFloat());
    // A refused value must raise EOverflow with the field named in the message. Cancel then drops
    // the edit, so nothing is posted.
    if (c.Server == nullptr) {
      try {
        f->SetAsFloat(value);
        ADD_FAILURE() << "taken";
      } catch (const EOverflow& e) {
        EXPECT_EQ(e.Message(), String("Value of field '") + c.Field + "' is out of range");
      }
      ds->Cancel();
    } else {
      f->SetAsFloat(value);
      ds->Post();
    }
    // The commit comes before the check, because QueryValue reads through a separate attachment on
    // the file.
    db_->DefaultTransaction()->Commit();
    delete ds;
    EXPECT_EQ(file_->QueryValue(select), c.Server != nullptr ? std::string(c.Server) : before);
  }
}

}  // namespace
