// The sum list producer on small Firebird tables, against the server's own
// aggregates read on another attachment: every numeric column type at the
// ends of its range (a sum beyond Currency is an overflow, never a wrapped
// number), deletes and recalculations of a record being edited, and cached
// updates cancelled.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/toolkit/DBSumLst.h"
#include "tests/support/fb/FIBSuiteFixture.h"

namespace {

// Exact decimal text ("-12.5", "0.30000000000000004", "2.5e-04") in
// ten-thousandths, rounded half to even beyond the fourth place.
__int128 TenThousandths(const std::string& Text) {
  const size_t e = Text.find_first_of("eE");
  const std::string mantissa = Text.substr(0, e);
  __int128 digits = 0;
  int places = -1;
  for (char ch : mantissa)
    if (ch >= '0' && ch <= '9') {
      digits = digits * 10 + (ch - '0');
      if (places >= 0) ++places;
    } else if (ch == '.') {
      places = 0;
    }
  places = std::max(places, 0);
  if (e != std::string::npos) places -= std::stoi(Text.substr(e + 1));
  for (; places < 0; ++places) digits *= 10;
  for (; places < 4; ++places) digits *= 10;
  for (; places > 4; --places) {
    const int last = static_cast<int>(digits % 10);
    digits /= 10;
    if (last > 5 || (last == 5 && digits % 2 != 0)) ++digits;
  }
  return Text.starts_with("-") ? -digits : digits;
}

bool FitsCurrency(__int128 Raw) { return Raw >= INT64_MIN && Raw <= INT64_MAX; }

__int128 RoundedQuotient(__int128 N, __int128 D) {
  __int128 q = N / D, r = N % D;
  if (r < 0) {
    r += D;
    --q;
  }
  if (2 * r > D || (2 * r == D && q % 2 != 0)) ++q;
  return q;
}

class SumListServerTest : public fbtest::TFIBSuiteTest<SumListServerTest> {
 public:
  static std::vector<std::string> Tables() {
    return {"create table SL_T (ID integer not null primary key, V integer check (V < 100000))",
            "create table SL_TYPES (ID integer not null primary key, N182 numeric(18,2), N184 numeric(18,4), "
            "BI bigint, I integer, D double precision)"};
  }

 protected:
  void SetUp() override {
    InitializeUnits({&unit_pFIBDataSet, &unit_DBSumLst});
    owner_ = new TComponent(nullptr);
    db_ = fbtest::ConnectFIBDatabase(owner_, file_->Path());
    file_->Exec({"delete from SL_T", "insert into SL_T values (1, 10)", "insert into SL_T values (2, 20)",
                 "insert into SL_T values (3, 30)", "delete from SL_TYPES"});
  }
  void TearDown() override {
    producer_.reset();
    if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();
    delete owner_;
  }
  TpFIBDataSet* NewDataSet(const String& Select) {
    auto* ds = new TpFIBDataSet(owner_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText(Select);
    ds->SetAutoCommit(true);
    return ds;
  }
  // A producer on SL_T with the sum, average and both counts of V.
  void OpenValues(bool CachedUpdates = false) {
    ds_ = NewDataSet("select ID, V from SL_T order by ID");
    ds_->SetCachedUpdates(CachedUpdates);
    ds_->SetAutoCommit(!CachedUpdates);  // else every post is applied at once
    ds_->InsertSQL()->SetText("insert into SL_T (ID, V) values (?ID, ?V)");
    ds_->UpdateSQL()->SetText("update SL_T set V = ?V where ID = ?OLD_ID");
    ds_->DeleteSQL()->SetText("delete from SL_T where ID = ?OLD_ID");
    producer_ = std::make_unique<TDBSumListProducer>(owner_);
    for (auto [op, field] : {std::pair{goSum, "V"}, {goAvg, "V"}, {goCount, ""}, {goCount, "V"}}) {
      TDBSum* s = producer_->SumCollection()->Add();
      s->SetGroupOperation(op);
      s->SetFieldName(field);
    }
    producer_->SetDataSet(ds_);
    ds_->Open();
  }
  TDBSum* Sum(int I) const { return producer_->SumCollection()->Items(I); }
  // The aggregates against the server's (the committed rows).
  void ExpectServer(const std::string& When) {
    SCOPED_TRACE(When);
    EXPECT_EQ(Sum(0)->SumValue().Value, TenThousandths(file_->QueryValue("select coalesce(sum(V), 0) from SL_T")));
    EXPECT_EQ(Sum(1)->SumValue().Value,
              RoundedQuotient(TenThousandths(file_->QueryValue("select coalesce(sum(V), 0) from SL_T")),
                              std::stoi(file_->QueryValue("select count(V) from SL_T"))));
    EXPECT_EQ(Sum(2)->SumValue(), Currency::FromInt(std::stoi(file_->QueryValue("select count(*) from SL_T"))));
    EXPECT_EQ(Sum(3)->SumValue(), Currency::FromInt(std::stoi(file_->QueryValue("select count(V) from SL_T"))));
  }
  void Goto(int Id) { ASSERT_TRUE(ds_->Locate("ID", Id, {})); }

  TComponent* owner_ = nullptr;
  TFIBDatabase* db_ = nullptr;
  TpFIBDataSet* ds_ = nullptr;
  std::unique_ptr<TDBSumListProducer> producer_;
};

// Each column type at the ends of its range: the sum and the average are the
// server's to the ten-thousandth, or an overflow exactly where the server's
// value lies beyond the Currency range.
TEST_F(SumListServerTest, SumsAndAveragesOfEveryTypeAtItsEnds) {
  struct Case {
    const char* name;
    std::vector<const char*> rows;  // values of N182, N184, BI, I, D
  };
  const Case cases[] = {
      {"empty", {}},
      {"one row", {"12.34, -0.0001, -7, -2147483648, 2.5"}},
      {"only nulls", {"null, null, null, null, null", "null, null, null, null, null"}},
      {"beyond Currency", {"600000000000000, 99999999999999.9999, 1000000000000000, 2147483647, 0.1",
                           "600000000000000, 99999999999999.9999, 2, 2147483647, 0.2",
                           "1.25, 99999999999999.9999, null, 2147483647, null"}},
      {"lowest ends", {"-9999999999999999.99, -99999999999999.9999, -9223372036854775807, -2147483648, -1e300"}},
      {"highest ends", {"9999999999999999.99, 99999999999999.9999, 9223372036854775807, 2147483647, 1e300"}},
      {"cancelling ends", {"922337203685477.58, 99999999999999.9999, 922337203685477, 1, 0.00005",
                           "-922337203685477.58, -99999999999999.9999, -922337203685477, -1, 0.00015"}},
  };
  const char* columns[] = {"N182", "N184", "BI", "I", "D"};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> sql{"delete from SL_TYPES"};
    int id = 0;
    for (const char* row : k.rows) sql.push_back("insert into SL_TYPES values (" + std::to_string(++id) + ", " + row + ")");
    file_->Exec(sql);
    TpFIBDataSet* ds = NewDataSet("select * from SL_TYPES order by ID");
    TDBSumListProducer producer(owner_);
    for (const char* c : columns)
      for (TGroupOperation op : {goSum, goAvg}) {
        TDBSum* s = producer.SumCollection()->Add();
        s->SetGroupOperation(op);
        s->SetFieldName(c);
      }
    producer.SetDataSet(ds);
    ds->Open();
    for (int c = 0; c < 5; ++c) {
      SCOPED_TRACE(columns[c]);
      const std::string col = columns[c];
      const std::string total = file_->QueryValue("select coalesce(sum(" + col + "), 0) from SL_TYPES");
      const int values = std::stoi(file_->QueryValue("select count(" + col + ") from SL_TYPES"));
      const bool huge_double = col == "D" && std::fabs(std::stod(total)) > 1e100;
      const __int128 sum = huge_double ? 0 : TenThousandths(total);
      const __int128 avg = values == 0 ? 0 : RoundedQuotient(sum, values);
      TDBSum* s = producer.SumCollection()->Items(2 * c);
      TDBSum* a = producer.SumCollection()->Items(2 * c + 1);
      EXPECT_EQ(s->Overflow(), huge_double || !FitsCurrency(sum)) << total;
      EXPECT_EQ(a->Overflow(), huge_double || !FitsCurrency(avg)) << total;
      if (!s->Overflow()) {
        EXPECT_EQ(s->SumValue().Value, sum) << total;
      } else {
        EXPECT_EQ(s->SumValue(), Currency());  // never a wrapped number
      }
      if (!a->Overflow()) {
        EXPECT_EQ(a->SumValue().Value, avg) << total;
      }
    }
    // Clearing starts afresh.
    producer.ClearSumValues();
    for (int i = 0; i < producer.SumCollection()->Count(); ++i)
      EXPECT_FALSE(producer.SumCollection()->Items(i)->Overflow());
    ds->Close();
    db_->DefaultTransaction()->Commit();  // the next rows are seen
  }
}

// A record being edited is counted with the value its edit began with: its
// delete takes that value off, and a recalculation (whose walk posts it)
// counts it once. The same for a record being inserted.
TEST_F(SumListServerTest, EditedAndInsertedRecordsCountOnce) {
  struct Case {
    const char* name;
    bool insert;  // else an edit of record 2
    bool recalc;  // else a delete
  };
  for (const Case& k : {Case{"edited, deleted", false, false}, Case{"edited, recalculated", false, true},
                        Case{"inserted, deleted", true, false}, Case{"inserted, recalculated", true, true}}) {
    SCOPED_TRACE(k.name);
    SetUp();
    OpenValues();
    ExpectServer("opened");
    if (k.insert) {
      ds_->Append();
      ds_->FieldByName("ID")->SetAsInteger(4);
      ds_->FieldByName("V")->SetAsInteger(6);
    } else {
      Goto(2);
      ds_->Edit();
      ds_->FieldByName("V")->SetAsInteger(999);
    }
    if (k.recalc) producer_->RecalcAll();
    else ds_->Delete();
    EXPECT_EQ(ds_->State(), dsBrowse);
    ExpectServer("after");
    TearDown();
  }
  SetUp();  // for the fixture's TearDown
}

// Cached updates cancelled, also after an apply the server refused: the
// aggregates are those of the records as they are again.
TEST_F(SumListServerTest, CancelledCachedUpdatesAreCountedAnew) {
  for (bool refused_apply : {false, true}) {
    SCOPED_TRACE(refused_apply ? "after a refused apply" : "cancelled");
    SetUp();
    OpenValues(true);
    Goto(1);
    ds_->Edit();
    ds_->FieldByName("V")->SetAsInteger(refused_apply ? 500000 : 110);  // the check refuses 500000
    ds_->Post();
    Goto(3);
    ds_->Delete();
    ds_->Append();
    ds_->FieldByName("ID")->SetAsInteger(9);
    ds_->FieldByName("V")->SetAsInteger(7);
    ds_->Post();
    EXPECT_NE(Sum(0)->SumValue().Value, TenThousandths(file_->QueryValue("select sum(V) from SL_T")));
    if (refused_apply) {
      EXPECT_THROW(ds_->ApplyUpdates(), Exception);
    }
    ds_->CancelUpdates();
    ExpectServer("after CancelUpdates");
    // A plain cancel of an edit walks nothing.
    int walks = 0;
    producer_->SetOnRecalcAll([&](TObject*) { ++walks; });
    ds_->Edit();
    ds_->Cancel();
    EXPECT_EQ(walks, 0);
    TearDown();
  }
  SetUp();
}

}  // namespace
