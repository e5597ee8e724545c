// Text columns reach the server with exactly their bytes, read back on
// another attachment: binary text keeps its length (zero bytes and all) on
// every way a record is written, bytes of other character sets are cut as
// bytes, and a UTF-8 column's field refuses more characters than the column
// holds.
#include <functional>
#include <string>
#include <vector>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "platform/rtl/SysUtils.h"
#include "tests/dataaccess/datasets/ExtendedDataSetFixture.h"

namespace {

// The binary values of table B by ID, and the NONE text beside them.
struct TBinaryRow {
  int ID;
  std::string Bytes;  // VARCHAR(6) CHARACTER SET OCTETS
  std::string None;   // VARCHAR(6) CHARACTER SET NONE
};

const TBinaryRow kBinaryRows[] = {
    {1, std::string("A"), std::string("\xE9\xE8")},
    {2, std::string("\xFF\xFE"), std::string("A\xFF")},
    {3, std::string("\0\xFF\0", 3), std::string("abc")},
    {4, std::string(6, '\0'), std::string("\xC0\xAF")},
};

// Bytes as an SQL binary literal.
std::string Hex(const std::string& Bytes) {
  std::string hex = "x'";
  for (unsigned char c : Bytes) hex += {"0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]};
  return hex + "'";
}

class TextBytesTest : public dstest::TExtendedDataSetSuite<TextBytesTest> {
 public:
  static std::vector<std::string> Tables() {
    return {"create table B (ID integer not null primary key, N integer, BIN varchar(6) character set octets, "
            "NB varchar(6) character set none, C3 char(3) character set octets)",
            "create table W (ID integer not null primary key, V3 varchar(3) character set win1251)",
            "create table U (ID integer not null primary key, V3 varchar(3) character set utf8, "
            "C3 char(3) character set utf8)",
            "insert into U values (1, 'abc', 'abc')"};
  }

 protected:
  void SetUp() override {
    TExtendedDataSetSuite::SetUp();
    SeedB();
  }
  void SeedB() {
    std::vector<std::string> sql{"delete from B"};
    for (const TBinaryRow& r : kBinaryRows)
      sql.push_back("insert into B values (" + std::to_string(r.ID) + ", 0, " + Hex(r.Bytes) + ", " + Hex(r.None) +
                    ", " + Hex(r.Bytes.substr(0, 3)) + ")");
    file_->Exec(sql);
  }

  // The rows of B whose values are as inserted, every N set to ID * 10, as
  // another attachment sees them: "ID:octet_length(BIN):same" for each.
  std::string ServerRows() {
    std::string same;
    for (const TBinaryRow& r : kBinaryRows)
      same += std::string(same.empty() ? "" : " or ") + "(ID = " + std::to_string(r.ID) + " and BIN = " +
              Hex(r.Bytes) + " and NB = " + Hex(r.None) + " and C3 = " + Hex(r.Bytes.substr(0, 3)) + ")";
    return file_->QueryValue("select list(ID || ':' || octet_length(BIN) || ':' || trim(iif(N = ID * 10 and (" + same +
                             "), 'same', 'changed')), ' ') from (select * from B order by ID)");
  }
};

TEST_F(TextBytesTest, BinaryTextKeepsItsLengthOnEveryWayARecordIsWritten) {
  // Another column of every row edited and posted: the binary values go
  // back as they came (a length of their own, zero bytes kept, a hex
  // literal in a batch), and the fields read them whole.
  struct TWay {
    const char* Name;
    std::function<void(TpFIBDataSet*)> Set;
    bool Cached;
  };
  auto generated = [](TpFIBDataSet* D, bool Batch) { GenerateStatements(D, "B", Batch); };
  const TWay ways[] = {
      {"generated SQL", [&](TpFIBDataSet* D) { generated(D, false); }, false},
      {"given SQL",
       [](TpFIBDataSet* D) {
         D->UpdateSQL()->SetText("update B set N = ?N, BIN = ?BIN, NB = ?NB, C3 = ?C3 where ID = ?OLD_ID");
         D->RefreshSQL()->SetText("select * from B where ID = ?OLD_ID");
       },
       false},
      {"cached, record by record", [&](TpFIBDataSet* D) { generated(D, false); }, true},
      {"cached, EXECUTE BLOCK batch", [&](TpFIBDataSet* D) { generated(D, true); }, true},
  };
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    SeedB();
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText("select * from B order by ID");
    way.Set(ds);
    ds->SetCachedUpdates(way.Cached);
    ds->Open();
    for (ds->First(); !ds->Eof(); ds->Next()) {
      const TBinaryRow& row = kBinaryRows[ds->FieldByName("ID")->AsInteger() - 1];
      EXPECT_EQ(ds->FieldByName("BIN")->AsString(), row.Bytes);
      EXPECT_EQ(ds->FieldByName("C3")->AsString(), (row.Bytes + std::string(3, '\0')).substr(0, 3));
      ds->Edit();
      ds->FieldByName("N")->SetAsInteger(row.ID * 10);
      ds->Post();
      // What the record holds after the post (and its refresh).
      EXPECT_EQ(ds->FieldByName("BIN")->AsString(), row.Bytes);
      EXPECT_EQ(ds->FieldByName("NB")->AsString(), row.None);
    }
    if (way.Cached) ds->ApplyUpdates();
    db_->DefaultTransaction()->Commit();
    EXPECT_EQ(ServerRows(), "1:1:same 2:2:same 3:3:same 4:6:same");
    delete ds;
  }
}

TEST_F(TextBytesTest, BinaryTextSetThroughTheFieldArrivesWhole) {
  // Zero bytes inside and at the end, cut to the column's six bytes; an
  // empty value is NULL as for any text.
  auto* ds = new TpFIBDataSet(form_);
  ds->SetDatabase(db_);
  ds->SelectSQL()->SetText("select ID, BIN from B order by ID");
  ds->InsertSQL()->SetText("insert into B (ID, BIN) values (?ID, ?BIN)");
  ds->Open();
  const struct {
    int ID;
    std::string Value;
    const char* Hex;  // "" for NULL
  } cases[] = {
      {10, std::string("\0A\0", 3), "00410000"},
      {11, std::string("\x80\x80\x80\x80\x80\x80\x80\x80", 8), "808080808080"},
      {12, std::string(), ""},
  };
  for (const auto& c : cases) {
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(c.ID);
    ds->FieldByName("BIN")->SetAsString(c.Value);
    ds->Post();
  }
  db_->DefaultTransaction()->Commit();
  EXPECT_EQ(file_->QueryValue("select list(ID || ':' || coalesce(octet_length(BIN), -1), ' ') from (select * from B "
                              "where ID >= 10 order by ID)"),
            "10:3 11:6 12:-1");
  EXPECT_EQ(file_->QueryValue("select count(*) from B where ID = 10 and BIN = x'004100' or ID = 11 and "
                              "BIN = x'808080808080'"),
            "2");
}

TEST_F(TextBytesTest, BytesOfAnotherCharacterSetAreCutAsBytes) {
  // On a WIN1251 attachment "ёёёё" is four bytes of 0xB8, which UTF-8
  // would take for continuation bytes: the column's three are kept.
  TFIBDatabase* win = Connect("WIN1251");
  auto* ds = new TpFIBDataSet(form_);
  ds->SetDatabase(win);
  ds->SelectSQL()->SetText("select ID, V3 from W");
  ds->InsertSQL()->SetText("insert into W (ID, V3) values (?ID, ?V3)");
  ds->Open();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(1);
  ds->FieldByName("V3")->SetAsString("\xB8\xB8\xB8\xB8");
  EXPECT_EQ(ds->FieldByName("V3")->AsString(), "\xB8\xB8\xB8");
  ds->Post();
  win->DefaultTransaction()->Commit();
  EXPECT_EQ(file_->QueryValue("select trim(iif(V3 = _UTF8 'ёёё', 'same', 'changed')) from W where ID = 1"), "same");
}

TEST_F(TextBytesTest, AUtf8ColumnsFieldRefusesMoreCharactersThanTheColumnHolds) {
  // VARCHAR(3) and CHAR(3) take three characters of up to four bytes: a
  // fourth character is refused by the field, through text and wide text
  // alike, and the field keeps its value.
  auto* ds = new TpFIBDataSet(form_);
  ds->SetDatabase(db_);
  ds->SelectSQL()->SetText("select ID, V3, C3 from U");
  ds->UpdateSQL()->SetText("update U set V3 = ?V3, C3 = ?C3 where ID = ?OLD_ID");
  ds->Open();
  ds->Edit();
  for (const char* name : {"V3", "C3"}) {
    TField* f = ds->FieldByName(name);
    SCOPED_TRACE(name);
    EXPECT_EQ(dstest::ErrorText([&] { f->SetAsString("abcd"); }),
              String("Value of field '") + name + "' is too long: 4 characters, at most 3");
    EXPECT_EQ(dstest::ErrorText([&] { f->SetAsWideString(u"\u0436\u0436\u0436\u0436"); }),
              String("Value of field '") + name + "' is too long: 4 characters, at most 3");
    EXPECT_EQ(dstest::ErrorText([&] { f->SetAsVariant(Variant(String("\xD0\xB6\xD0\xB6\xD0\xB6\xD0\xB6"))); }),
              String("Value of field '") + name + "' is too long: 4 characters, at most 3");
    EXPECT_EQ(f->AsString().substr(0, 3), "abc");
    // Three characters of four bytes (a surrogate pair each in UTF-16).
    f->SetAsWideString(u"\U0001F600\U0001F600\U0001F600");
  }
  ds->Post();
  db_->DefaultTransaction()->Commit();
  EXPECT_EQ(file_->QueryValue("select char_length(V3) || ':' || octet_length(V3) || ':' || char_length(C3) || ':' || "
                              "trim(iif(V3 = C3, 'same', 'changed')) from U"),
            "3:12:3:same");
}

}  // namespace
