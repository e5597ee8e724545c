// The sum list producer on an in-memory dataset: aggregates kept through
// edits, inserts, deletes and cancels, the chained handlers, filters,
// virtual records, failures and the lifetimes of the datasets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "grid/toolkit/DBSumLst.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/UnitInit.h"
#include "tests/grid/toolkit/DetailDataSet.h"
#include "tests/support/MemDataSet.h"

namespace {

using Texts = std::vector<String>;

Currency Cur(double V) { return Currency::FromDouble(V); }

// A dataset that cannot number its records.
class TUnsequencedDataSet : public TMemDataSet {
 public:
  using TMemDataSet::TMemDataSet;
  // Reports that the dataset cannot number its records, so record numbers in the virtual-records
  // test have to come from the producer's own list.
  bool IsSequenced() override { return false; }
};

// Every test dataset has the same four fields (ID integer, AMOUNT float, QTY integer, TXT string
// of 10). It is opened at once so rows can be appended. T lets a test use the unsequenced or
// detail dataset with the same layout.
template <class T = TMemDataSet>
std::unique_ptr<T> NewDataSet() {
  auto ds = std::make_unique<T>(nullptr);
  ds->FieldDefs()->Add("ID", ftInteger);
  ds->FieldDefs()->Add("AMOUNT", ftFloat);
  ds->FieldDefs()->Add("QTY", ftInteger);
  ds->FieldDefs()->Add("TXT", ftString, 10);
  ds->Open();
  return ds;
}

class SumListTest : public ::testing::Test {
 protected:
  // The sum list unit is initialised once for the whole suite, before any producer is made.
  static void SetUpTestSuite() { InitializeUnits({&unit_DBSumLst}); }
  // The fixture rows give AMOUNT 1.25 + 2.5 + 0.0001 = 3.7501 (row 4 null) and QTY 10 + 30 + 20 =
  // 60 over three values, an average of 20. There are 4 records and 3 counted QTY values. No
  // dataset is attached yet, so adding the sums walks nothing and walks_ stays 0 until a test
  // calls SetDataSet.
  void SetUp() override {
    ds_ = NewDataSet();
    ds_->AppendRows({{1, 1.25, 10, String("a")},
                     {2, 2.5, Null(), String("b")},
                     {3, 0.0001, 30, Null()},
                     {4, Null(), 20, String("d")}});
    ds_->First();
    producer_ = std::make_unique<TDBSumListProducer>(nullptr);
    producer_->SetOnRecalcAll([this](TObject*) { ++walks_; });
    producer_->SetSumListChanged([this](TObject*) { ++changes_; });
    sum_ = Add(goSum, "AMOUNT");
    avg_ = Add(goAvg, "QTY");
    count_ = Add(goCount, "");
    counted_ = Add(goCount, "QTY");
  }
  // The sum is in the collection before its field is set. With a dataset attached, setting the
  // field starts a walk that can throw and leave the sum behind, as the failing-walk test relies
  // on.
  TDBSum* Add(TGroupOperation Op, const String& Field) {
    TDBSum* s = producer_->SumCollection()->Add();
    s->SetGroupOperation(Op);
    s->SetFieldName(Field);
    return s;
  }
  // Avg goes through Cur, so an expected value such as 35.0 / 3 is compared at Currency's
  // ten-thousandth precision, as the producer's result is.
  void Expect(double Sum, double Avg, int Count, int Counted, const char* When) {
    EXPECT_EQ(sum_->SumValue(), Cur(Sum)) << When;
    EXPECT_EQ(avg_->SumValue(), Cur(Avg)) << When;
    EXPECT_EQ(count_->SumValue(), Currency::FromInt(Count)) << When;
    EXPECT_EQ(counted_->SumValue(), Currency::FromInt(Counted)) << When;
  }
  void Locate(int Id) { ASSERT_TRUE(ds_->Locate("ID", Id, {})); }

  std::unique_ptr<TMemDataSet> ds_;
  std::unique_ptr<TDBSumListProducer> producer_;
  TDBSum *sum_ = nullptr, *avg_ = nullptr, *count_ = nullptr, *counted_ = nullptr;
  int walks_ = 0, changes_ = 0;
};

TEST_F(SumListTest, AggregatesFollowEditsInsertsDeletesAndCancelsWithoutAWalk) {
  producer_->SetDataSet(ds_.get());
  EXPECT_TRUE(producer_->EventsHooked());
  // Attaching the dataset does exactly one walk; every later change in this test must be applied
  // without one.
  ASSERT_EQ(walks_, 1);
  Expect(3.7501, 20, 4, 3, "after the walk");
  // The walk restores the cursor to the record it started on.
  EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 1);  // back on the first record

  Locate(2);
  ds_->Edit();
  ds_->FieldByName("QTY")->SetAsInteger(5);  // null to 5: one more average value
  ds_->FieldByName("AMOUNT")->SetAsFloat(2.4999);
  ds_->Post();
  // Record 2's AMOUNT goes from 2.5 to 2.4999, so 3.7501 becomes 3.75. Its QTY goes from null to
  // 5, so 65 over 4 values gives 16.25, with 4 counted.
  Expect(3.7500, 16.25, 4, 4, "after an edit from null");
  EXPECT_EQ(avg_->AvgCount(), 4);

  Locate(3);
  ds_->Edit();
  ds_->FieldByName("QTY")->Clear();  // 30 to null
  ds_->Post();
  // Record 3 loses QTY 30, leaving 10 + 5 + 20 = 35 over 3 values.
  Expect(3.75, 35.0 / 3, 4, 3, "after an edit to null");
  EXPECT_EQ(avg_->AvgCount(), 3);

  ds_->Edit();
  ds_->FieldByName("AMOUNT")->SetAsFloat(1000);
  ds_->Cancel();
  Expect(3.75, 35.0 / 3, 4, 3, "after a cancelled edit");

  ds_->Append();
  ds_->FieldByName("ID")->SetAsInteger(5);
  ds_->FieldByName("AMOUNT")->SetAsFloat(-0.75);
  ds_->FieldByName("QTY")->SetAsInteger(7);
  ds_->Post();
  // The insert adds AMOUNT -0.75 (3.75 to 3.0) and QTY 7 (35 + 7 = 42 over 4 values, 10.5).
  Expect(3.0, 42.0 / 4, 5, 4, "after an insert");

  ds_->Append();
  ds_->FieldByName("AMOUNT")->SetAsFloat(99);
  ds_->Cancel();
  Expect(3.0, 10.5, 5, 4, "after a cancelled insert");

  Locate(1);
  ds_->Delete();
  // Deleting record 1 takes off AMOUNT 1.25 and QTY 10, giving 1.75 and 32 / 3.
  Expect(1.75, 32.0 / 3, 4, 3, "after a delete");
  Locate(4);
  ds_->Delete();  // null amount, quantity 20
  // Record 4's null AMOUNT leaves the sum at 1.75. Its QTY 20 goes, leaving 12 over 2 values, 6.
  Expect(1.75, 6, 3, 2, "after deleting a record with a null");

  EXPECT_EQ(walks_, 1);
  const Currency kept = sum_->SumValue(), keptAvg = avg_->SumValue();
  // A full walk over the same records must agree with the totals kept step by step.
  producer_->RecalcAll();
  EXPECT_EQ(walks_, 2);
  EXPECT_EQ(sum_->SumValue(), kept);
  EXPECT_EQ(avg_->SumValue(), keptAvg);
}

TEST_F(SumListTest, AveragesOfNullsAndCountsOfEveryRecord) {
  auto nulls = NewDataSet();
  nulls->AppendRows({{1, Null(), Null()}, {2, Null(), Null()}});
  producer_->SetDataSet(nulls.get());
  // With no non-null values the average is zero with an AvgCount of 0 rather than a division. The
  // count without a field still counts both records.
  EXPECT_EQ(avg_->SumValue(), Currency());
  EXPECT_EQ(avg_->AvgCount(), 0);
  EXPECT_EQ(count_->SumValue(), Currency::FromInt(2));
  EXPECT_EQ(counted_->SumValue(), Currency());
  // A new record whose value is set at once is counted when posted.
  nulls->SetOnNewRecord([](TDataSet* D) { D->FieldByName("QTY")->SetAsInteger(1); });
  nulls->Append();
  nulls->Post();
  EXPECT_EQ(count_->SumValue(), Currency::FromInt(3));
  EXPECT_EQ(counted_->SumValue(), Currency::FromInt(1));
  EXPECT_EQ(avg_->SumValue(), Currency::FromInt(1));
  producer_->SetDataSet(nullptr);
  EXPECT_EQ(count_->SumValue(), Currency());  // deactivated with clearing
}

TEST_F(SumListTest, ValuesRoundToTenThousandthsTiesToEven) {
  auto ds = NewDataSet();
  ds->AppendRows({{1, 0.00005}, {2, 0.00015}, {3, 1.0 / 3}});
  producer_->SetDataSet(ds.get());
  // 0.5 -> 0, then 0 + 1.5 -> 2, then 2 + 3333.33 -> 3335 ten-thousandths.
  EXPECT_EQ(sum_->SumValue(), Currency::FromRaw(3335));
}

TEST_F(SumListTest, FieldsAreLookedUpAgainAfterReopeningOrChangingASum) {
  producer_->SetDataSet(ds_.get());
  // Closing frees the dataset's fields; opening makes new ones.
  ds_->Close();
  ds_->Open();
  Locate(1);
  ds_->Edit();
  ds_->FieldByName("AMOUNT")->SetAsFloat(2.25);
  ds_->Post();
  // Record 1's AMOUNT rises by 1 (1.25 to 2.25), so 3.7501 becomes 4.7501. This shows the edit was
  // read through the newly created fields.
  Expect(4.7501, 20, 4, 3, "after reopening");
  // Changing the field recalculates at once: QTY gives 10 + 30 + 20 = 60.
  sum_->SetFieldName("QTY");
  EXPECT_EQ(sum_->SumValue(), Cur(60));
  Locate(2);
  ds_->Edit();
  ds_->FieldByName("QTY")->SetAsInteger(40);
  ds_->Post();
  // Record 2's QTY goes from null to 40: the sum is 100, and the average is 100 over 4 values, 25.
  EXPECT_EQ(sum_->SumValue(), Cur(100));
  EXPECT_EQ(avg_->SumValue(), Cur(25));
}

TEST_F(SumListTest, HandlersChainToTheOnesTheyReplacedAndComeBack) {
  Texts calls;
  const auto note = [&](const char* Name) {
    return TDataSetNotifyEvent([&calls, Name](TDataSet*) { calls.push_back(Name); });
  };
  ds_->SetAfterCancel(note("AfterCancel"));
  ds_->SetAfterClose(note("AfterClose"));
  ds_->SetAfterEdit(note("AfterEdit"));
  ds_->SetAfterInsert(note("AfterInsert"));
  ds_->SetAfterOpen(note("AfterOpen"));
  ds_->SetAfterPost(note("AfterPost"));
  ds_->SetAfterScroll(note("AfterScroll"));
  ds_->SetBeforeDelete(note("BeforeDelete"));
  // The dataset's own AfterEdit is kept so the test can tell when the producer's handler replaces
  // it and when it is given back.
  const TDataSetNotifyEvent ownEdit = ds_->AfterEdit();
  auto form = std::make_unique<TComponent>(nullptr);
  // The producer is owned by form, so form's loading state decides what SetActive(false) does
  // further down.
  TDBSumListProducer producer(form.get());
  producer.SetDataSet(ds_.get());
  ASSERT_TRUE(producer.EventsHooked());
  EXPECT_FALSE(ds_->AfterEdit() == ownEdit);
  // run triggers each of the eight hooked events at least once and returns what the dataset's own
  // handlers recorded.
  const auto run = [&] {
    calls.clear();
    ds_->Edit();
    ds_->Cancel();
    ds_->Insert();
    ds_->Post();
    ds_->Next();
    ds_->Delete();
    ds_->Close();
    ds_->Open();
    return calls;
  };
  const Texts all{"AfterEdit", "AfterCancel", "AfterInsert", "AfterPost", "AfterScroll",
                  "BeforeDelete", "AfterClose", "AfterOpen"};
  // Only checks that each name occurs; the order and the number of calls are not compared.
  const auto contains = [](const Texts& Calls, const Texts& Names) {
    for (const String& n : Names)
      if (std::find(Calls.begin(), Calls.end(), n) == Calls.end()) return false;
    return true;
  };
  EXPECT_TRUE(contains(run(), all));
  // Switched off while its owner loads, the producer stays hooked and still
  // passes every event on.
  form->SetLoading(true);
  producer.SetActive(false);
  form->SetLoading(false);
  ASSERT_TRUE(producer.EventsHooked());
  EXPECT_TRUE(contains(run(), all));
  // Switched off otherwise, the dataset has its own handlers back.
  producer.SetActive(true);
  producer.SetActive(false);
  EXPECT_FALSE(producer.EventsHooked());
  EXPECT_TRUE(ds_->AfterEdit() == ownEdit);
}

// Three producers on one dataset (grids on one dataset do this), let go in
// every order: each one that stays keeps hearing the dataset, and the
// dataset ends with its own handlers, calling none of a freed producer.
TEST_F(SumListTest, ProducersOnOneDataSetUnhookOnlyThemselves) {
  int own_posts = 0, own_scrolls = 0;
  ds_->SetAfterPost([&](TDataSet*) { ++own_posts; });
  ds_->SetAfterScroll([&](TDataSet*) { ++own_scrolls; });
  // The original handlers are kept so the test can check that they are restored exactly once every
  // producer is freed.
  const TDataSetNotifyEvent own_post = ds_->AfterPost(), own_scroll = ds_->AfterScroll();
  ds_->SetOnDeleteError([](TDataSet*, EDatabaseError*, TDataAction&) {});
  const TDataSetErrorEvent own_delete_error = ds_->OnDeleteError();
  // Four release orders, so that the first, middle and last hooked producer are each freed first
  // at least once.
  const std::vector<std::vector<int>> orders{{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    std::vector<std::unique_ptr<TDBSumListProducer>> producers;
    std::vector<TDBSum*> sums;
    for (int i = 0; i < 3; ++i) {
      producers.push_back(std::make_unique<TDBSumListProducer>(nullptr));
      TDBSum* s = producers.back()->SumCollection()->Add();
      s->SetFieldName("QTY");
      sums.push_back(s);
      producers.back()->SetDataSet(ds_.get());
    }
    // Each round sets record 1's QTY to 101, 102, ... The other QTY values add 30 + 20 = 50
    // (record 2 is null), so a live producer must show qty + 50.
    int qty = 100;
    for (int gone : order) {
      producers[static_cast<size_t>(gone)].reset();
      // Every producer left follows an edit.
      Locate(1);
      ds_->Edit();
      ds_->FieldByName("QTY")->SetAsInteger(++qty);
      const int posts = own_posts;
      ds_->Post();
      // The dataset's own AfterPost still runs exactly once per post through whatever chain the
      // remaining producers form.
      EXPECT_EQ(own_posts, posts + 1);
      for (size_t i = 0; i < producers.size(); ++i)
        if (producers[i] != nullptr) {
          EXPECT_EQ(sums[i]->SumValue(), Currency::FromInt(qty) + Currency::FromInt(50)) << i;
        }
    }
    EXPECT_TRUE(ds_->AfterPost() == own_post);
    EXPECT_TRUE(ds_->AfterScroll() == own_scroll);
    EXPECT_TRUE(ds_->OnDeleteError() == own_delete_error);
    const int scrolls = own_scrolls;
    ds_->Next();
    // Scrolling after all are freed must reach the original AfterScroll and no freed producer.
    EXPECT_EQ(own_scrolls, scrolls + 1);
  }
}

TEST_F(SumListTest, AFilterChangeRecalculatesOnTheNextScroll) {
  producer_->SetDataSet(ds_.get());
  ASSERT_EQ(walks_, 1);
  ds_->Next();
  ds_->Next();
  // Moving the cursor alone does not walk; only the scroll after a filter change does.
  EXPECT_EQ(walks_, 1);  // scrolling alone does not walk
  ds_->SetFilter("ID > 2");
  ds_->SetFiltered(true);
  ds_->First();
  EXPECT_EQ(walks_, 2);
  // Only records 3 and 4 pass. AMOUNT is 0.0001 + null = 0.0001, and QTY is (30 + 20) / 2 = 25
  // with 2 counted.
  Expect(0.0001, 25, 2, 2, "filtered");
  ds_->Next();
  EXPECT_EQ(walks_, 2);
  // Changing the filter text while filtering stays on also counts as a change and walks at the
  // next scroll.
  ds_->SetFilter("ID > 3");
  ds_->First();
  EXPECT_EQ(walks_, 3);
  // Only record 4 is left: its null AMOUNT sums to 0 and its QTY is 20.
  Expect(0, 20, 1, 1, "filtered again");
  ds_->SetFiltered(false);
  ds_->First();
  EXPECT_EQ(walks_, 4);
  Expect(3.7501, 20, 4, 3, "unfiltered");
}

TEST_F(SumListTest, AFailingWalkLeavesTheControlsEnabled) {
  producer_->SetDataSet(ds_.get());
  const int changes = changes_;
  // Text that is no number fails the walk that the new sum starts.
  EXPECT_THROW(Add(goSum, "TXT"), Exception);
  EXPECT_FALSE(ds_->ControlsDisabled());
  // The change notification fires even though the walk fails.
  EXPECT_GT(changes_, changes);
  EXPECT_THROW(producer_->RecalcAll(), Exception);
  EXPECT_FALSE(ds_->ControlsDisabled());
  // Not stuck in the recalculation: a filter change walks again.
  producer_->SumCollection()->Delete(producer_->SumCollection()->Count() - 1);
  const int walks = walks_;
  ds_->SetFilter("ID > 3");
  ds_->SetFiltered(true);
  ds_->First();
  EXPECT_GT(walks_, walks);
  Expect(0, 20, 1, 1, "after the failure");
  // A dataset that opens with a bad value reports it and stays usable.
  auto bad = NewDataSet();
  bad->AppendRows({{1, 1.0, 1, String("x")}});
  // The dataset is closed before it is attached, so the walk that fails is the one started by
  // Open.
  bad->Close();
  TDBSumListProducer producer(nullptr);
  TDBSum* txt = producer.SumCollection()->Add();
  txt->SetFieldName("TXT");
  producer.SetDataSet(bad.get());
  EXPECT_THROW(bad->Open(), Exception);
  EXPECT_TRUE(bad->Active());
  EXPECT_FALSE(bad->ControlsDisabled());
}

TEST_F(SumListTest, VirtualRecordsNumberTheRecordsOfAnUnsequencedDataSet) {
  auto ds = NewDataSet<TUnsequencedDataSet>();
  ds->AppendRows({{1, 1.0}, {2, 2.0}, {3, 3.0}});
  producer_->SetDataSet(ds.get());
  EXPECT_FALSE(producer_->VirtualMode());
  producer_->SetVirtualRecords(true);
  ASSERT_TRUE(producer_->VirtualMode());
  EXPECT_TRUE(producer_->IsSequenced());
  EXPECT_EQ(producer_->GetRecordCount(), 3);
  // Setting the record number moves the dataset itself to that record.
  producer_->SetRecNo(2);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(producer_->GetRecNo(), 2);
  // Record numbers run from 1 to the record count; 4 is beyond the three records.
  EXPECT_THROW(producer_->SetRecNo(4), EListError);

  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(4);
  ds->Post();
  EXPECT_EQ(producer_->GetRecordCount(), 4);
  // The appended record becomes current and is numbered last.
  EXPECT_EQ(producer_->GetRecNo(), 4);
  producer_->SetRecNo(2);
  const TBookmark second = ds->GetBookmark();
  ds->Delete();
  EXPECT_EQ(producer_->GetRecordCount(), 3);
  // A bookmark that lies between two entries is not found (and the search
  // ends).
  EXPECT_EQ(producer_->FindBookmarkIndex(second), -1);
  // After the delete the numbering closes up, so number 3 is now the record with ID 4.
  producer_->SetRecNo(3);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
  EXPECT_EQ(producer_->FindBookmarkIndex(second), -1);
  EXPECT_EQ(producer_->GetRecNo(), 3);
  ds->Close();
  // Closing the dataset empties the producer's numbering.
  EXPECT_EQ(producer_->GetRecordCount(), 0);
}

TEST_F(SumListTest, TheProducerLetsGoOfDataSetsThatAreFreed) {
  TDataSource masterSource(nullptr);
  auto master = NewDataSet();
  masterSource.SetDataSet(master.get());
  master->AppendRows({{1}, {2}});
  TDetailMemDataSetClass registered;
  auto detail = NewDataSet<TDetailMemDataSet>();
  detail->AppendRows({{1, 5.0}});
  detail->SetMasterSource(&masterSource);
  bool masterScrolled = false;
  master->SetAfterScroll([&](TDataSet*) { masterScrolled = true; });
  producer_->SetDataSet(detail.get());
  // The master is found through the detail's master source without being set on the producer.
  EXPECT_EQ(producer_->MasterDataSet(), master.get());
  const int walks = walks_;
  master->Next();
  EXPECT_TRUE(masterScrolled);
  EXPECT_EQ(walks_, walks + 1);  // a new master record: walked again
  // The master goes first, then the dataset: the aggregates stay.
  master.reset();
  EXPECT_EQ(producer_->MasterDataSet(), nullptr);
  detail.reset();
  EXPECT_EQ(producer_->DataSet(), nullptr);
  // Freeing both datasets clears the producer's references but keeps its last aggregates, here the
  // detail's 5.0.
  EXPECT_EQ(sum_->SumValue(), Cur(5));
  // With no dataset left, a recalculation is still called and must return without error.
  producer_->RecalcAll();
  producer_.reset();

  // The producer goes first: the dataset has its own handlers back.
  auto ds = NewDataSet();
  TDataSetNotifyEvent own([](TDataSet*) {});
  ds->SetAfterPost(own);
  {
    TDBSumListProducer producer(nullptr);
    producer.SetDataSet(ds.get());
    // Attaching replaced the dataset's AfterPost; the scope's end frees the producer, which must
    // restore it.
    EXPECT_FALSE(ds->AfterPost() == own);
  }
  EXPECT_TRUE(ds->AfterPost() == own);
}

TEST_F(SumListTest, ChangesOfTheSumsRecalculateAndSumsAreFoundByName) {
  auto ds = std::make_unique<TMemDataSet>(nullptr);
  // The non-ASCII field name is later looked up in other letter cases.
  ds->FieldDefs()->Add("Сумма", ftFloat);
  ds->Open();
  ds->AppendRows({{2.0}, {3.0}});
  producer_->SumCollection()->Clear();
  producer_->SetDataSet(ds.get());
  const int walks = walks_;
  // Adding the sum on an attached dataset walks at once, and the field is found although the name
  // differs in case.
  TDBSum* s = Add(goSum, "сумма");
  EXPECT_GT(walks_, walks);
  EXPECT_EQ(s->SumValue(), Cur(5));
  // Lookup matches both the operation and the name, and ignores case; the same name under goAvg
  // finds nothing.
  EXPECT_EQ(producer_->SumCollection()->GetSumByOpAndFName(goSum, "СУММА"), s);
  EXPECT_EQ(producer_->SumCollection()->GetSumByOpAndFName(goAvg, "СУММА"), nullptr);
  s->SetGroupOperation(goAvg);
  // Changing the operation recalculates: (2 + 3) / 2 = 2.5.
  EXPECT_EQ(s->SumValue(), Cur(2.5));

  TDBSumListProducer copy(nullptr);
  // Assign copies the dataset reference and the sums, with their current values.
  copy.Assign(producer_.get());
  EXPECT_EQ(copy.DataSet(), ds.get());
  ASSERT_EQ(copy.SumCollection()->Count(), 1);
  EXPECT_EQ(copy.SumCollection()->Items(0)->SumValue(), Cur(2.5));
  copy.SetDataSet(nullptr);
}

}  // namespace
