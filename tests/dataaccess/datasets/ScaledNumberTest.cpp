// Numeric columns of every kind through the paths their values take inside
// a dataset: local sorting, Locate and Lookup, FullRefresh, and values
// copied through Value() into another table, compared on the server. Scaled
// 64-bit columns of several scales, with and without psSQLINT64ToBCD,
// negatives and NULL.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dataaccess/datasets/FIBDataSet_Internal.h"
#include "dataaccess/datasets/pFIBDataSet.h"
#include "platform/rtl/SysUtils.h"
#include "tests/dataaccess/datasets/ExtendedDataSetFixture.h"

namespace {

// One numeric column of both tables: its name, its SQL type and the literal text inserted for each
// row, in row order, so Values[0] belongs to ID 1.
struct TColumn {
  const char* Name;
  const char* Type;
  // Rows 1 to 6; row 5 holds the column's largest value.
  std::vector<const char*> Values;
};

// Built once, on the first call. Its order fixes the column order of both tables, of ColumnList
// and so of the dataset's fields, which the copy test matches by index.
const std::vector<TColumn>& Columns() {
  static const std::vector<TColumn> columns = {
      {"S", "smallint", {"-2", "-15", "-25", "3", "32767", "null"}},
      {"I", "integer", {"-25", "-150", "-250", "3", "2147483647", "null"}},
      {"B", "bigint", {"-25", "-150", "-250", "3", "9223372036854775807", "null"}},
      {"NS", "numeric(4,1)", {"-0.2", "-1.5", "-2.5", "3", "999.9", "null"}},
      {"NI", "numeric(9,2)", {"-0.25", "-1.5", "-2.5", "3", "9999999.99", "null"}},
      {"N2", "numeric(18,2)", {"-0.25", "-1.5", "-2.5", "3", "92233720368547758.07", "null"}},
      {"N4", "numeric(18,4)", {"-0.25", "-1.5", "-2.5", "3", "922337203685477.5807", "null"}},
      {"N6", "numeric(18,6)", {"-0.25", "-1.5", "-2.5", "3", "123456789012.123456", "null"}},
      {"N9", "numeric(18,9)", {"-0.25", "-1.5", "-2.5", "3", "-123456789.123456789", "null"}},
      {"F", "float", {"-0.25", "-1.5", "-2.5", "3", "1e30", "null"}},
      {"D", "double precision", {"-0.25", "-1.5", "-2.5", "3", "1.7976931348623157e308", "null"}},
  };
  return columns;
}

// Each column's Values must hold at least this many entries, since NumberTables reads Values[row]
// for every row below it.
constexpr int kRows = 6;

// "ID, S, I, B, NS, ..." in Columns() order, used both as a select list and as an insert column
// list, so a field's index is the same in every dataset built from it.
String ColumnList() {
  String list = "ID";
  for (const TColumn& c : Columns()) list += String(", ") + c.Name;
  return list;
}

// Both tables get identical columns, but only NUMS gets rows; COPIES starts empty for the copy
// test. Values go in as literal SQL text, so "null" becomes an SQL NULL.
std::vector<std::string> NumberTables() {
  std::vector<std::string> sql;
  for (const char* table : {"NUMS", "COPIES"}) {
    std::string create = std::string("create table ") + table + " (ID integer not null primary key";
    for (const TColumn& c : Columns()) create += std::string(", ") + c.Name + " " + c.Type;
    sql.push_back(create + ")");
  }
  // Row 0 gives "1, -2, -25, -25, -0.2, ...": the ID is row + 1, followed by each column's value
  // for that row.
  for (int row = 0; row < kRows; ++row) {
    std::string values = std::to_string(row + 1);
    for (const TColumn& c : Columns()) values += std::string(", ") + c.Values[static_cast<size_t>(row)];
    sql.push_back("insert into NUMS (" + ColumnList() + ") values (" + values + ")");
  }
  return sql;
}

class ScaledNumberTest : public dstest::TExtendedDataSetSuite<ScaledNumberTest> {
 public:
  static std::vector<std::string> Tables() { return NumberTables(); }

 protected:
  // Returns the dataset unopened; the caller opens and deletes it. The option is set both ways
  // rather than left at its default, so each pass really tests the representation it names: with
  // it, scaled 64-bit columns come in as BCD fields.
  TpFIBDataSet* Numbers(bool Bcd, const String& Table = "NUMS") {
    auto* ds = new TpFIBDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText("select " + ColumnList() + " from " + Table + " order by ID");
    TpPrepareOptions options = ds->PrepareOptions();
    if (Bcd) options.Include(psSQLINT64ToBCD);
    else options.Exclude(psSQLINT64ToBCD);
    ds->SetPrepareOptions(options);
    return ds;
  }

  // The IDs in the server's order of Column (NULLs first ascending, last
  // descending, as the dataset's comparison puts them).
  std::vector<int> ServerOrder(const char* Column, bool Ascending) {
    // A stack query with no owner, closed before it goes out of scope. The default transaction is
    // started if needed so the query has one to run in.
    TFIBQuery q(nullptr);
    q.SetDatabase(db_);
    q.SetTransaction(db_->DefaultTransaction());
    if (!db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->StartTransaction();
    // Within each column the six values are distinct, so the server's order is unique and can be
    // compared with the local sort ID by ID.
    q.SQL()->SetText(String("select ID from NUMS order by ") + Column + (Ascending ? "" : " desc"));
    q.ExecQuery();
    std::vector<int> ids;
    for (; !q.Eof(); q.Next()) ids.push_back(q.Fields(0)->AsInteger());
    q.Close();
    return ids;
  }

  // Walks from the first record and leaves the dataset at Eof.
  static std::vector<int> Ids(TDataSet* ds) {
    std::vector<int> ids;
    for (ds->First(); !ds->Eof(); ds->Next()) ids.push_back(ds->FieldByName("ID")->AsInteger());
    return ids;
  }
};

// Each column is sorted locally in both directions and compared with the server's ORDER BY, once
// with double fields and once with BCD fields.
TEST_F(ScaledNumberTest, LocalSortFollowsTheServersOrder) {
  for (bool bcd : {false, true}) {
    TpFIBDataSet* ds = Numbers(bcd);
    ds->Open();
    for (const TColumn& c : Columns())
      for (bool ascending : {true, false}) {
        SCOPED_TRACE(std::string(c.Name) + (ascending ? " asc" : " desc") + (bcd ? ", BCD" : ""));
        // The same open dataset is re-sorted each time; since the values are distinct, the order
        // left by the previous sort cannot affect the result.
        ds->DoSort({c.Name}, {ascending});
        EXPECT_EQ(Ids(ds), ServerOrder(c.Name, ascending));
      }
    delete ds;
  }
}

TEST_F(ScaledNumberTest, LocateLookupAndFullRefreshFindEveryValue) {
  for (bool bcd : {false, true}) {
    TpFIBDataSet* ds = Numbers(bcd);
    ds->Open();
    for (const TColumn& c : Columns())
      for (int id = 1; id <= kRows; ++id) {
        SCOPED_TRACE(std::string(c.Name) + " of row " + std::to_string(id) + (bcd ? ", BCD" : ""));
        // The value is read back through Value() and searched for from the first record. Since
        // values are distinct, only the starting row can match, NULL row 6 included.
        ASSERT_TRUE(ds->Locate("ID", id, {}));
        const Variant value = ds->FieldByName(c.Name)->Value();
        ds->First();
        EXPECT_TRUE(ds->Locate(c.Name, value, {}));
        EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), id);
        const Variant found = ds->Lookup(c.Name, value, "ID");
        // An empty or NULL result becomes -1, so a missed lookup fails this comparison instead of
        // failing inside AsInteger.
        EXPECT_EQ(VarIsNull(found) || VarIsEmpty(found) ? -1 : found.AsInteger(), id);
        // Written as the server writes it: the exact text.
        if (c.Values[static_cast<size_t>(id - 1)] != std::string("null") &&
            dynamic_cast<TFIBBCDField*>(ds->FieldByName(c.Name)) != nullptr) {
          // For BCD fields the value is also sought as the literal text, e.g.
          // "922337203685477.5807" for N4 of row 5.
          ds->First();
          EXPECT_TRUE(ds->Locate(c.Name, String(c.Values[static_cast<size_t>(id - 1)]), {}));
          EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), id);
        }
      }
    // FullRefresh locates the record again by every value it holds.
    for (int id = 1; id <= kRows; ++id) {
      SCOPED_TRACE("FullRefresh on row " + std::to_string(id) + (bcd ? ", BCD" : ""));
      ASSERT_TRUE(ds->Locate("ID", id, {}));
      // After the refresh the active record must still be the one located, with the same ID.
      ds->FullRefresh(true);
      EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), id);
    }
    delete ds;
  }
}

// Each record's values are copied field by field into COPIES and posted through InsertSQL. The
// server then compares the two tables column by column; IS DISTINCT FROM counts two NULLs as
// equal, so row 6 matches.
TEST_F(ScaledNumberTest, ValuesCopiedThroughValueReachTheServerExactly) {
  for (bool bcd : {false, true}) {
    SCOPED_TRACE(bcd ? "BCD" : "double");
    file_->Exec("delete from COPIES");
    TpFIBDataSet* from = Numbers(bcd);
    TpFIBDataSet* to = Numbers(bcd, "COPIES");
    String params = "?ID";
    for (const TColumn& c : Columns()) params += String(", ?") + c.Name;
    to->InsertSQL()->SetText("insert into COPIES (" + ColumnList() + ") values (" + params + ")");
    from->Open();
    to->Open();
    for (from->First(); !from->Eof(); from->Next()) {
      to->Append();
      for (int i = 0; i < from->FieldCount(); ++i)
        to->Fields()->Fields(i)->SetValue(from->Fields()->Fields(i)->Value());
      to->Post();
    }
    db_->DefaultTransaction()->Commit();
    for (const TColumn& c : Columns()) {
      SCOPED_TRACE(c.Name);
      // A scaled column of more than four places is a float field without
      // the option: its largest value need not survive a double.
      const bool viaDouble = !bcd && (std::string(c.Name) == "N6" || std::string(c.Name) == "N9");
      const std::string differing = file_->QueryValue(
          std::string("select count(*) from NUMS a join COPIES b on a.ID = b.ID where a.") + c.Name +
          " is distinct from b." + c.Name + (viaDouble ? " and a.ID <> 5" : ""));
      // QueryValue returns text, so the count is compared as "0".
      EXPECT_EQ(differing, "0");
    }
    delete from;
    delete to;
  }
}

// A double into a scaled integer: the product, where DoubleToScaled takes
// it, gives what the value's shortest digits rounded half away from zero
// give, across the ends of the product's range.
TEST(ScaledConversionTest, ProductAndDigitsAgreeAcrossTheEnds) {
  using fibdataset_internal::DoubleToScaled;
  using fibdataset_internal::DoubleToScaledByDigits;
  // What the digits give, for the record.
  struct TKnown {
    // Worked cases: 1.005 at 2 places is 100.5 by its digits, rounded away from zero to 101;
    // 4.9e-5 at 4 places is 0.49, giving 0; and -0.0 gives 0.
    double Value;
    int Decimals;
    Int64 Result;
  } known[] = {{12.345, 2, 1235},   {-12.345, 2, -1235}, {1.005, 2, 101},    {2.675, 2, 268},
               {0.15, 1, 2},        {-0.25, 1, -3},      {1.25, 2, 125},     {0.1, 18, 100000000000000000},
               {4.35, 2, 435},      {-0.0, 4, 0},        {5e-5, 4, 1},       {4.9e-5, 4, 0}};
  for (const TKnown& k : known) {
    Int64 r = 0;
    ASSERT_TRUE(DoubleToScaled(k.Value, k.Decimals, r)) << k.Value;
    EXPECT_EQ(r, k.Result) << k.Value << " with " << k.Decimals;
  }
  // Edge values: powers of two around 2^53, where doubles stop holding every integer, halves,
  // DBL_MAX, the smallest normal and denormal, infinity and NaN. Only agreement between the two
  // conversions is checked, not whether either succeeds.
  std::vector<double> values = {0.0,     1.0,    0.5,     1.25,    0.1,      0.15,     0.35,     1.005,     2.675,
                                9.995,   0.0005, 1e-19,   1e-5,    123.456,  99.995,   1e15,     1e16,      1e17,
                                1e18,    9.2e18, 1e19,    0x1p49,  0x1p50,   0x1p51,   0x1p52,   0x1p53,    0x1p63,
                                0x1p50 - 1,      0x1p50 + 1,       0x1p53 - 1,         0x1p53 + 2,         4503599627370495.5,
                                922337203685477.5807,     922337203685477.0,  92233720368547.75807,
                                112589990684262.35,       DBL_MAX, DBL_MIN,  std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(),    std::numeric_limits<double>::quiet_NaN()};
  // Every value's neighbours and a scaled-down copy for each scale, both signs.
  const size_t base = values.size();
  // Each base value adds 20 more: its two neighbours and a copy divided by each power of ten from
  // 1 to 18. All values are then negated as well.
  for (size_t i = 0; i < base; ++i) {
    values.push_back(std::nextafter(values[i], 0.0));
    values.push_back(std::nextafter(values[i], INFINITY));
    for (int d = 1; d <= 18; ++d) values.push_back(values[i] / std::pow(10.0, d));
  }
  for (size_t i = 0, n = values.size(); i < n; ++i) values.push_back(-values[i]);
  // And decimal values of every scale around the product's limit.
  std::mt19937_64 random(57);
  // 200000 draws add 400000 values, and each is tried at 19 scales: 7.6 million comparisons,
  // enough on their own to pass the final count check.
  for (int i = 0; i < 200000; ++i) {
    const int d = static_cast<int>(random() % 19);
    // The digit count is below 2^40 to 2^53, less a third of 2^52, so values of both signs reach
    // the top of a double's exact integers.
    const auto digits = static_cast<Int64>(random() % (Int64{1} << (40 + random() % 14))) - (Int64{1} << 52) / 3;
    values.push_back(static_cast<double>(digits) / std::pow(10.0, d));
    values.push_back(std::nextafter(values.back(), random() % 2 ? INFINITY : -INFINITY));
  }
  int compared = 0;
  for (double v : values) {
    for (int d = 0; d <= 18; ++d) {
      Int64 fast = 0, digits = 0;
      const bool fastOk = DoubleToScaled(v, d, fast);
      const bool digitsOk = DoubleToScaledByDigits(v, d, digits);
      // ASSERT stops at the first disagreement rather than reporting millions of failures.
      ASSERT_EQ(fastOk, digitsOk) << v << " with " << d;
      if (fastOk) {
        ASSERT_EQ(fast, digits) << v << " with " << d;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 7000000);
}

}  // namespace
