// Local filtering, locating and sorting on a real database: filter texts
// against the records they leave visible, record numbers and counts over the
// visible records, Locate and Lookup with every option, local sorts with
// NULLs, equal keys, descending order, calculated fields and a comparison
// handler, ORDER BY information, persistent sorts and keeping a sort after a
// post.
#include <string>
#include <vector>

#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/DBParsers.h"
#include "dataaccess/datasets/pFIBDataSet.h"
#include "platform/rtl/SysUtils.h"
#include "tests/dataaccess/datasets/DataSetFixture.h"

namespace {

using dstest::ClientError;

// A TpFIBDataSet whose posts go straight into its record cache; a post can
// give the record another cached status, and keeps the sort.
class TFilterDataSet : public TpFIBDataSet {
 public:
  using TpFIBDataSet::TpFIBDataSet;
  using TpFIBDataSet::KeepSorting;

  // Edits the current record into Status (cusDeleted hides it by default).
  void MarkStatus(TCachedUpdateStatus Status) {
    // The status waits in status_ until the Post below reaches InternalPost, which writes it into
    // the record; MarkStatus therefore needs a current record that can be put into edit mode.
    status_ = Status;
    Edit();
    Post();
  }
  // Edit, set and Post go through the override below, so the new value goes into the cache and,
  // with poKeepSorting, the record moves to its sorted place.
  void SetInteger(const String& Field, Integer Value) {
    Edit();
    FieldByName(Field)->SetAsInteger(Value);
    Post();
  }

 protected:
  void InternalPost() override {
    TRecordBuffer buffer = ActiveBuffer();
    // Only the low three bits of the cached-part byte hold the status, and the mask keeps the
    // other five. For example, a byte 10110101 given status 2 becomes 10110010. A negative status_
    // leaves the byte as it was, so a plain post keeps the record's status.
    if (status_ >= 0) buffer[kCachedPartOffset] = static_cast<Byte>((buffer[kCachedPartOffset] & ~0x07) | status_);
    // Cleared right away so that the next post from SetInteger or Edit/Post does not apply the
    // same status again.
    status_ = -1;
    // The edited buffer is written back at the record's own number in the cache. With no server
    // statement run here, nothing reaches the table unless a test commits through other means.
    WriteRecordToCache(RecordNumberOf(buffer), buffer);
    // Called after the write so that the sort sees the new value;
    // PostedRecordMovesToItsSortedPlace shows that the sort is dropped unless poKeepSorting is
    // set.
    KeepSorting();
  }

 private:
  // -1 means no pending status. The >= 0 test in InternalPost tells it apart from a real status.
  int status_ = -1;
};

// The IDs of the records a dataset shows, first to last.
std::vector<int> VisibleIds(TDataSet* DataSet) {
  // Walks from First to Eof, so the dataset ends past its last visible record. Tests that depend
  // on the cursor position move it again after calling this.
  std::vector<int> ids;
  DataSet->First();
  while (!DataSet->Eof()) {
    ids.push_back(DataSet->FieldByName("ID")->AsInteger());
    DataSet->Next();
  }
  return ids;
}

// Turns a braced list into a std::vector<int>, so EXPECT_EQ can compare it with the result of
// VisibleIds.
std::vector<int> Ids(std::initializer_list<int> List) { return List; }

class FilterSortLocateTest : public dstest::TDataSetSuite<FilterSortLocateTest> {
 public:
  static std::vector<std::string> Tables() {
    // In BIG, K = mod(7*i, 100). Since 7 and 100 share no factor, each K from 0 to 99 occurs
    // exactly 30 times in the 3000 rows. K = 7 falls on IDs 1, 101, 201 … 2901. The tests below
    // depend on these positions.
    return {
        "create table R (ID integer not null primary key, NAME varchar(20), QTY integer, BORN date, "
        "AMOUNT numeric(9,2), NOTE char(6), TS timestamp)",
        "insert into R values (1, 'Alice', 5, '1990-03-15', 10.50, 'x', '2020-01-01 10:00:00')",
        "insert into R values (2, 'Bob', null, '1985-07-01', 20.00, 'y', '2020-01-01 09:00:00')",
        "insert into R values (3, 'alice', 3, '1990-12-31', 15.25, 'x', '2019-05-05 00:00:00')",
        "insert into R values (4, 'Carol', 5, null, 0, null, null)",
        "insert into R values (5, 'Bobby', 8, '2001-01-01', 99.99, 'zz', '2020-01-01 10:00:00')",
        "insert into R values (6, null, 1, '1990-03-01', 15.25, 'y', '2018-01-01 00:00:00')",
        "insert into R values (7, 'Dave', null, '1975-11-11', -3, 'x', null)",
        "insert into R values (8, 'Bob', 2, '1999-09-09', 7.75, 'q', '2021-02-02 00:00:00')",
        "create table BIG (ID integer not null primary key, K integer, NAME varchar(20))",
        "execute block as declare i integer = 1; begin while (i <= 3000) do begin "
        "insert into BIG values (:i, mod(:i * 7, 100), 'n' || :i); i = i + 1; end end",
        "create table BL (ID integer not null primary key, MEMO blob sub_type text)",
        // Each type's ends (1, 2), NULLs (3) and zeros (4).
        "create table TY (ID integer not null primary key, S smallint, I integer, G bigint, SN numeric(4,1), "
        "LN numeric(9,2), GN numeric(18,4), F float, D double precision, B boolean, C char(4), V varchar(8), "
        "DT date, TM time, TS timestamp)",
        "insert into TY values (1, 32767, 2147483647, 9223372036854775807, 3276.7, 21474836.47, "
        "922337203685477.5807, 1.5, 1e300, true, 'ab', 'Ёлка', '2000-01-01', '10:00:00', '2000-01-01 10:00:00')",
        "insert into TY values (2, -32768, -2147483648, -9223372036854775808, -3276.8, -21474836.48, "
        "-922337203685477.5808, -0.1, -1e-300, false, 'AB', 'ёлка ёж', '0001-01-01', '23:59:59.9999', "
        "'9999-12-31 23:59:59.9999')",
        "insert into TY (ID) values (3)",
        "insert into TY values (4, 0, 0, 0, 0, 0, 0, 0, 0, false, '', '', '1899-12-30', '00:00:00', "
        "'1899-12-30 00:00:00')",
        "insert into BL values (1, 'm')"};
  }

 protected:
  void SetUp() override {
    dstest::TDataSetSuite<FilterSortLocateTest>::SetUp();
    // The base SetUp runs first, so the unit initialisation works on a fixture that is already
    // connected.
    InitializeUnits({&unit_pFIBDataSet});
  }

  // Order is appended directly after "from R", so it needs its leading space. Callers also pass a
  // WHERE clause through it, for example " where ID = 3".
  TFilterDataSet* OpenR(const String& Order = " order by ID") {
    auto* ds = new TFilterDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText("select ID, NAME, QTY, BORN, AMOUNT, NOTE, TS from R" + Order);
    ds->UpdateSQL()->SetText("update R set QTY = ?QTY where ID = ?OLD_ID");
    ds->Open();
    return ds;
  }

  // SQL in the cache model Model, filtered by Filter.
  TFilterDataSet* OpenIn(TCacheModelKind Model, const String& SQL, const String& Filter = String()) {
    auto* ds = new TFilterDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText(SQL);
    ds->CacheModelOptions()->SetCacheModelKind(Model);
    ds->SetFilter(Filter);
    // Filtered follows whether a filter text exists, and both are set before Open. As
    // FilterSetBeforeOpenAndOnFilterRecord shows, the filter parser is only built at open.
    ds->SetFiltered(!Filter.empty());
    ds->Open();
    return ds;
  }

  // ID and NAME of R with the calculated field MINUS_ID (-ID).
  TFilterDataSet* OpenWithCalc() {
    auto* ds = new TFilterDataSet(form_);
    ds->SetDatabase(db_);
    ds->SelectSQL()->SetText("select ID, NAME from R order by ID");
    AddMinusId(ds);
    ds->Open();
    return ds;
  }
};

// ===========================================================================
// Filtering

TEST_F(FilterSortLocateTest, FilterTextsLeaveTheMatchingRecords) {
  struct TCase {
    String Text;
    TFilterOptions Options;
    std::vector<int> Expected;
  };
  // A date text in the user's format.
  const String sep(1, FormatSettings.DateSeparator);
  // In "NAME = 'Bo*'" the trailing star makes a prefix match (2, 5, 8) unless foNoPartialCompare
  // is set, and then nothing matches. With foCaseInsensitive, 'alice' matches both Alice (1) and
  // alice (3).
  const TCase cases[] = {
      {"ID > 3 and ID <= 6", {}, {4, 5, 6}},
      {"NAME = 'Bob'", {}, {2, 8}},
      // A NULL differs from every value.
      {"NAME <> 'Bob'", {}, {1, 3, 4, 5, 6, 7}},
      {"NAME like 'B%'", {}, {2, 5, 8}},
      {"NAME like '_ob'", {}, {2, 8}},
      {"NAME like '%ice'", {}, {1, 3}},
      {"QTY is null", {}, {2, 7}},
      {"QTY is not null and QTY >= 5", {}, {1, 4, 5}},
      {"QTY = 5", {}, {1, 4}},
      {"YEAR(BORN) = 1990", {}, {1, 3, 6}},
      {"MONTH(BORN) = 3 and DAY(BORN) = 15", {}, {1}},
      {"HOUR(TS) = 10", {}, {1, 5}},
      {"BORN >= DATE('01" + sep + "01" + sep + "1999', 'dd/mm/yyyy')", {}, {5, 8}},
      {"UPPER(NAME) = 'ALICE'", {}, {1, 3}},
      {"LOWER(NAME) = 'bob'", {}, {2, 8}},
      {"SUBSTRING(NAME, 2, 3) = 'lic'", {}, {1, 3}},
      {"TRIM(NOTE) = 'x'", {}, {1, 3, 7}},
      {"(ID = 1 or ID = 2) and (NAME = 'Alice' or (ID > 1 and (QTY is null)))", {}, {1, 2}},
      {"ID in (1, 3, 5)", {}, {1, 3, 5}},
      {"AMOUNT * 2 > 30", {}, {2, 3, 5, 6}},
      {"AMOUNT + 1 < 0", {}, {7}},
      {"NAME = 'alice'", {foCaseInsensitive}, {1, 3}},
      {"NAME = 'Bo*'", {}, {2, 5, 8}},
      {"NAME = 'Bo*'", {foNoPartialCompare}, {}},
  };
  TFilterDataSet* ds = OpenR();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // The options are set on every case, so a case with {} clears the options the previous case
    // left behind.
    ds->SetFilterOptions(c.Options);
    ds->SetFilter(c.Text);
    ds->SetFiltered(true);
    EXPECT_EQ(VisibleIds(ds), c.Expected);
    // Filtering is switched off between cases, so each SetFilter starts from an unfiltered
    // dataset. The final check confirms that all eight records come back.
    ds->SetFiltered(false);
  }
  EXPECT_EQ(VisibleIds(ds).size(), 8u);
}

TEST_F(FilterSortLocateTest, BadFilterTextsRaiseAndKeepTheFilter) {
  TFilterDataSet* ds = OpenR();
  ds->SetFilter("ID < 3");
  ds->SetFiltered(true);
  TExpressionParser* parser = ds->FilterParser();
  ASSERT_NE(parser, nullptr);
  // Each text fails to parse: a missing operand, an unknown field, an unclosed bracket, and a
  // trailing "and".
  for (const char* text : {"ID <", "NOPE = 1", "(ID = 1", "ID = 'x' and"}) {
    SCOPED_TRACE(text);
    try {
      ds->SetFilter(text);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // rfind with position 0 only matches at the start, so this checks that the message begins
      // with the parse-error prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Can't parse Filter for: \r\n", 0), 0u) << e.what();
    }
    // A failed SetFilter changes nothing: the text, the parser object and the visible records all
    // stay those of "ID < 3".
    EXPECT_EQ(ds->Filter(), "ID < 3");
    EXPECT_EQ(ds->FilterParser(), parser);
    EXPECT_EQ(VisibleIds(ds), Ids({1, 2}));
  }
  // The same text and options again keep the parser; blanks drop it.
  ds->SetFilter("ID < 3");
  EXPECT_EQ(ds->FilterParser(), parser);
  ds->SetFilter("   ");
  EXPECT_EQ(ds->FilterParser(), nullptr);
  EXPECT_EQ(VisibleIds(ds).size(), 8u);
  // A malformed argument raises when the record is tested.
  EXPECT_THROW(ds->SetFilter("SUBSTRING(NAME, 'x') = 'a'"), EDatabaseError);
  // The text itself parses, and the bad argument only raises when First tests a record against it.
  EXPECT_THROW(ds->First(), EDatabaseError);
  ds->SetFiltered(false);
  // Once filtering is off, the filter that cannot be evaluated is no longer applied, and all eight
  // records are shown.
  EXPECT_EQ(VisibleIds(ds).size(), 8u);
}

TEST_F(FilterSortLocateTest, FilterSetBeforeOpenAndOnFilterRecord) {
  auto* ds = new TFilterDataSet(form_);
  ds->SetDatabase(db_);
  ds->SelectSQL()->SetText("select ID, NAME, QTY from R order by ID");
  ds->SetFilter("QTY is not null");
  ds->SetFiltered(true);
  // Before Open, the filter text is only stored and no parser exists yet.
  EXPECT_EQ(ds->FilterParser(), nullptr);
  ds->Open();
  EXPECT_NE(ds->FilterParser(), nullptr);
  EXPECT_EQ(VisibleIds(ds), Ids({1, 3, 4, 5, 6, 8}));
  struct THandler : TObject {
    void Accept(TDataSet* DataSet, bool& Accept) { Accept = DataSet->FieldByName("ID")->AsInteger() % 2 == 0; }
  } handler;
  ds->SetOnFilterRecord({&handler, &THandler::Accept});
  // Filtering is switched off and on again so the new handler is applied to the records.
  ds->SetFiltered(false);
  ds->SetFiltered(true);
  // The handler and the filter text both apply. Only IDs that are even and have a QTY remain: 4, 6
  // and 8. ID 2 is even but its QTY is NULL.
  EXPECT_EQ(VisibleIds(ds), Ids({4, 6, 8}));
  // The handler is a local object, so the event is cleared before the handler goes out of scope.
  ds->SetOnFilterRecord({});
}

TEST_F(FilterSortLocateTest, RecordNumbersCountVisibleRecordsWithVisibleRecno) {
  TFilterDataSet* ds = OpenR();
  ds->SetFilter("ID <> 2 and ID <> 4 and ID <> 6");
  ds->SetFiltered(true);
  // Without poVisibleRecno the numbers are the cache's.
  ds->Last();
  // IDs 2, 4 and 6 are hidden, yet the last record still reports 8, its number in the cache.
  EXPECT_EQ(ds->RecNo(), 8);
  ds->SetOptions(ds->Options() + TpFIBDsOptions{poVisibleRecno});
  // With poVisibleRecno the count becomes 8 − 3 hidden = 5.
  EXPECT_EQ(ds->RecordCount(), 5);
  std::vector<int> numbers;
  for (ds->First(); !ds->Eof(); ds->Next()) numbers.push_back(ds->RecNo());
  EXPECT_EQ(numbers, Ids({1, 2, 3, 4, 5}));
  // The third visible record is ID 5, since the visible order is 1, 3, 5, 7, 8.
  ds->SetRecNo(3);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
  EXPECT_EQ(ds->RecNo(), 3);
  ds->SetRecNo(1);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  // Changing the filter changes the count.
  ds->SetFilter("ID > 6");
  EXPECT_EQ(ds->RecordCount(), 2);
  ds->SetFiltered(false);
  EXPECT_EQ(ds->RecordCount(), 8);
}

TEST_F(FilterSortLocateTest, UpdateRecordTypesChooseTheStatusesShown) {
  TFilterDataSet* ds = OpenR();
  ds->SetCachedUpdates(true);
  ds->Locate("ID", 2, {});
  // Marking a record cusDeleted hides it under the default update record types, as the next check
  // shows.
  ds->MarkStatus(cusDeleted);
  ds->Locate("ID", 5, {});
  ds->MarkStatus(cusDeleted);
  EXPECT_EQ(VisibleIds(ds), Ids({1, 3, 4, 6, 7, 8}));
  // Locate does not find a record that is hidden by its status.
  EXPECT_FALSE(ds->Locate("ID", 2, {}));
  ds->SetUpdateRecordTypes({cusDeleted});
  // With only cusDeleted chosen, the view turns around and shows just the two marked records.
  EXPECT_EQ(VisibleIds(ds), Ids({2, 5}));
  EXPECT_TRUE(ds->Locate("ID", 5, {}));
  ds->SetUpdateRecordTypes(kDefaultUpdateRecordTypes);
  // The filter applies on top of the statuses.
  ds->SetFilter("ID > 4");
  ds->SetFiltered(true);
  EXPECT_EQ(VisibleIds(ds), Ids({6, 7, 8}));
  // A record edited out of the filter leaves it once posted.
  ds->Locate("ID", 7, {});
  // ID 7 loses its NULL QTY in this post. ID 2 still has a NULL QTY but stays hidden because it is
  // marked deleted. That leaves only ID 6.
  ds->SetInteger("QTY", 1);
  ds->SetFilter("QTY is null or ID = 6");
  EXPECT_EQ(VisibleIds(ds), Ids({6}));
}

// ===========================================================================
// Locating

TEST_F(FilterSortLocateTest, LocateAndLookupWithEveryOption) {
  struct TCase {
    const char* Fields;
    Variant Values;
    TLocateOptions Options;
    int Expected;  // 0: not found
  };
  // ID accepts "5" as text but not 5.5. Null() finds the NULL NAME of ID 6. An unassigned Variant
  // finds the first NULL QTY, ID 2. In a multi-field key, Null() matches a NULL in that column.
  const TCase cases[] = {
      {"ID", 5, {}, 5},
      {"ID", "5", {}, 5},
      {"ID", 5.5, {}, 0},
      {"NAME", "Bob", {}, 2},
      {"NAME", "bob", {}, 0},
      {"NAME", "bob", {loCaseInsensitive}, 2},
      {"NAME", "Bo", {loPartialKey}, 2},
      {"NAME", "ALI", {loCaseInsensitive, loPartialKey}, 1},
      {"NAME", Null(), {}, 6},
      {"QTY", Variant(), {}, 2},
      {"NAME;QTY", VarArrayOf({"Bob", 2}), {}, 8},
      {"NAME;QTY", VarArrayOf({"Bob", Null()}), {}, 2},
      {"NAME;QTY", VarArrayOf({"Bob", 3}), {}, 0},
      {"AMOUNT", 15.25, {}, 3},
      {"AMOUNT", "7.75", {}, 8},
      {"AMOUNT", 15.251, {}, 0},
      {"BORN", VarFromDateTime(EncodeDate(1999, 9, 9)), {}, 8},
      {"TS", VarFromDateTime(EncodeDate(2020, 1, 1) + EncodeTime(9, 0, 0, 0)), {}, 2},
      {"NOTE", "zz", {}, 5},
  };
  TFilterDataSet* ds = OpenR();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Fields) + " = " + (VarIsArray(c.Values) ? "array" : VarToStr(c.Values)));
    // Each case starts on the second record (ID 2), so a failed Locate that left the cursor in
    // place can be told apart from a reset to the first record.
    ds->First();
    ds->Next();
    const bool found = ds->Locate(c.Fields, c.Values, c.Options);
    EXPECT_EQ(found, c.Expected != 0);
    // Not found: the dataset stays on its record.
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), found ? c.Expected : 2);
    // Lookup must not move the cursor, so the ID after it is the one Locate left.
    const Variant looked = ds->Lookup(c.Fields, c.Values, "ID;NAME");
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), found ? c.Expected : 2);
    // Lookup takes no locate options, so its result is only checked for the exact-match cases.
    if (c.Options.Contains(loCaseInsensitive) || c.Options.Contains(loPartialKey)) continue;
    if (c.Expected == 0) {
      EXPECT_TRUE(VarIsClear(looked) || VarIsNull(looked));
    } else {
      // Element 0 of the returned array is ID, the first field in "ID;NAME".
      EXPECT_EQ(VarArrayGet(looked, 0).AsInteger(), c.Expected);
    }
  }
  EXPECT_THROW(ds->Locate("NOPE", 1, {}), Exception);
  EXPECT_THROW(ds->Locate("ID", "abc", {}), Exception);
}

TEST_F(FilterSortLocateTest, LocateFetchesOnDemandAndSkipsHiddenRecords) {
  auto* ds = new TFilterDataSet(form_);
  ds->SetDatabase(db_);
  ds->SelectSQL()->SetText("select ID, K, NAME from BIG order by ID");
  ds->Open();
  // Open fetches only a first batch, and the remaining rows are fetched as needed.
  EXPECT_LT(ds->FetchedCount(), 100);
  EXPECT_TRUE(ds->Locate("NAME", "n2999", {}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2999);
  // Locate stops fetching once it finds the match, so at least row 3000 is never fetched.
  EXPECT_LT(ds->FetchedCount(), 3000);
  // K = 7 first at ID 1; hidden by the filter, the next one counts.
  ds->SetFilter("ID > 1");
  ds->SetFiltered(true);
  EXPECT_TRUE(ds->Locate("K", 7, {}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 101);
  // "n1" belongs to ID 1, which the filter hides, so no record is found.
  EXPECT_FALSE(ds->Locate("NAME", "n1", {}));
}

TEST_F(FilterSortLocateTest, LocateRecordDirectionsPatternsAndFetchedRecords) {
  TFilterDataSet* ds = OpenR();
  const TExtLocateOptions sync{eloSyncCursor};
  // "_" stands for any single character and "%" for any run of characters, so "B_b%" first matches
  // Bob (ID 2).
  ASSERT_TRUE(ds->LocateRecord("NAME", "B_b%", sync + TExtLocateOptions{eloWildCards}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  // lkNext searches forward from the current record and lkPrior searches backward. When either
  // finds nothing, the cursor stays where it was.
  ASSERT_TRUE(ds->LocateRecord("NAME", "Bob", sync, lkNext));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 8);
  EXPECT_FALSE(ds->LocateRecord("NAME", "Bob", sync, lkNext));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 8);
  ASSERT_TRUE(ds->LocateRecord("NAME", "Bob", sync, lkPrior));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  EXPECT_FALSE(ds->LocateRecord("NAME", "Bob", sync, lkPrior));

  auto* big = new TFilterDataSet(form_);
  big->SetDatabase(db_);
  big->SelectSQL()->SetText("select ID, K, NAME from BIG order by ID");
  big->Open();
  const Integer fetched = big->FetchedCount();
  // eloInFetchedRecords limits the search to the rows already fetched. ID 2000 is not among them,
  // so the search fails without fetching more.
  EXPECT_FALSE(big->LocateRecord("ID", 2000, sync + TExtLocateOptions{eloInFetchedRecords}));
  EXPECT_EQ(big->FetchedCount(), fetched);
  EXPECT_TRUE(big->LocateRecord("ID", 2000, sync));
}

// ===========================================================================
// Locate and Lookup in both cache models

// A view of a table: a filter and a local sort.
struct TView {
  const char* Filter;
  const char* Sort;  // the field of a local sort, or none
  bool Asc;
};

struct TKey {
  const char* Fields;
  Variant Values;
  TLocateOptions Options;
};

String ViewName(const TView& View) {
  // " desc" is appended whenever Asc is false. Views without a sort all set Asc to true.
  return String("filter '") + View.Filter + "'" + (View.Sort != nullptr ? String(", sort ") + View.Sort : String()) +
         (View.Asc ? "" : " desc");
}

String KeyName(const TKey& Key) {
  return String(Key.Fields) + " = " + dstest::Show(Key.Values) + (Key.Options.Contains(loCaseInsensitive) ? " ci" : "") +
         (Key.Options.Contains(loPartialKey) ? " partial" : "");
}

// Maps the two locate options to their extended counterparts. eloSyncCursor makes LocateRecord
// move the cursor to the found record, as Locate does.
TExtLocateOptions ExtOptions(TLocateOptions Options) {
  TExtLocateOptions options{eloSyncCursor};
  if (Options.Contains(loCaseInsensitive)) options.Include(eloCaseInsensitive);
  if (Options.Contains(loPartialKey)) options.Include(eloPartialKey);
  return options;
}

TEST_F(FilterSortLocateTest, LocateAndLookupAnswerAlikeInBothCacheModels) {
  // Every key in every view, from the second record shown: the limited
  // model finds the record the standard one finds (a record the filter
  // hides is no record), stays where it was when it finds none, looks up
  // the same values and searches on and back alike.
  const TView views[] = {
      {"", nullptr, true},
      {"ID > 3", nullptr, true},
      {"QTY > 2", nullptr, true},
      {"QTY > 2", "QTY", true},
      {"NAME is not null and ID <> 2", "NAME", true},
      {"AMOUNT > 10", "AMOUNT", false},
      {"QTY is null or QTY > 4", "QTY", false},
      {"NOTE <> 'x'", "BORN", false},
  };
  const TKey keys[] = {
      {"ID", 2, {}},
      {"ID", 5, {}},
      {"ID", "5", {}},
      {"ID", 5.5, {}},
      {"ID", 123, {}},
      {"NAME", "Bob", {}},
      {"NAME", "bob", {}},
      {"NAME", "bob", {loCaseInsensitive}},
      {"NAME", "Bo", {loPartialKey}},
      {"NAME", "ALI", {loCaseInsensitive, loPartialKey}},
      {"NAME", Null(), {}},
      {"NAME", Null(), {loPartialKey}},
      {"QTY", Null(), {}},
      {"QTY", Variant(), {}},
      {"QTY", 5, {}},
      {"QTY", 2.5, {}},
      {"NAME;QTY", VarArrayOf({"Bob", 2}), {}},
      {"NAME;QTY", VarArrayOf({"Bob", Null()}), {}},
      {"NAME;QTY", VarArrayOf({"bob", 3}), {loCaseInsensitive}},
      {"AMOUNT", 15.25, {}},
      {"AMOUNT", "7.75", {}},
      {"AMOUNT", 15.251, {}},
      {"BORN", VarFromDateTime(EncodeDate(1999, 9, 9)), {}},
      {"BORN", Null(), {}},
      {"TS", VarFromDateTime(EncodeDate(2020, 1, 1) + EncodeTime(10, 0, 0, 0)), {}},
      {"NOTE", "x", {}},
      {"NOTE", "zz", {}},
      {"NOTE", "Z", {loCaseInsensitive, loPartialKey}},
  };
  auto open = [&](const TView& View, TCacheModelKind Model) {
    TFilterDataSet* ds = OpenIn(Model, "select ID, NAME, QTY, BORN, AMOUNT, NOTE, TS from R order by ID", View.Filter);
    // The local sort is applied after Open, on records the filter has already limited.
    if (View.Sort != nullptr) ds->DoSort({View.Sort}, {View.Asc});
    return ds;
  };
  auto id = [](TDataSet* DataSet) { return DataSet->FieldByName("ID")->AsInteger(); };
  for (const TView& view : views) {
    SCOPED_TRACE(ViewName(view));
    TFilterDataSet* standard = open(view, cmkStandard);
    TFilterDataSet* limited = open(view, cmkLimitedBufferSize);
    // The per-key comparisons only make sense once both models show the same records in the same
    // order.
    ASSERT_EQ(VisibleIds(limited), VisibleIds(standard));
    for (const TKey& key : keys) {
      SCOPED_TRACE(KeyName(key));
      // Both datasets start on their second visible record, so a failed search can be checked
      // against its start.
      for (TFilterDataSet* ds : {standard, limited}) {
        ds->First();
        ds->Next();
      }
      const int start = id(standard);
      ASSERT_EQ(id(limited), start);
      const bool found = standard->Locate(key.Fields, key.Values, key.Options);
      EXPECT_EQ(limited->Locate(key.Fields, key.Values, key.Options), found);
      EXPECT_EQ(id(limited), id(standard));
      if (!found) {
        EXPECT_EQ(id(limited), start);
      }
      const int at = id(standard);
      EXPECT_EQ(dstest::Show(limited->Lookup(key.Fields, key.Values, "ID;NAME")),
                dstest::Show(standard->Lookup(key.Fields, key.Values, "ID;NAME")));
      EXPECT_EQ(id(limited), at);
      // lkNext and then lkPrior continue from wherever Locate and Lookup left each dataset, and
      // the two models are compared after every step.
      for (TLocateKind kind : {lkNext, lkPrior}) {
        const bool more = standard->LocateRecord(key.Fields, key.Values, ExtOptions(key.Options), kind);
        EXPECT_EQ(limited->LocateRecord(key.Fields, key.Values, ExtOptions(key.Options), kind), more) << kind;
        EXPECT_EQ(id(limited), id(standard)) << kind;
      }
    }
    delete standard;
    delete limited;
  }
}

TEST_F(FilterSortLocateTest, HiddenRecordsAreNotFoundBeyondTheLimitedWindow) {
  // 3000 rows through a window of 100: the server's first match is hidden,
  // or lies far beyond the window.
  struct TCase {
    const char* Filter;
    TKey Key;
    int Expected;  // 0: not found
  };
  const TCase cases[] = {
      {"ID > 1", {"K", 7, {}}, 101},
      {"ID > 1", {"NAME", "n1", {}}, 0},
      {"ID > 2500", {"K", 7, {}}, 2501},
      {"ID > 2500", {"NAME", "N250", {loCaseInsensitive, loPartialKey}}, 2501},
      {"K <> 7", {"K", 7, {}}, 0},
      {"ID <> 2999", {"NAME", "n2999", {}}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(String(c.Filter) + ", " + KeyName(c.Key));
    for (TCacheModelKind model : {cmkStandard, cmkLimitedBufferSize}) {
      SCOPED_TRACE(model);
      TFilterDataSet* ds = OpenIn(model, "select ID, K, NAME from BIG order by ID", c.Filter);
      // Starting on the fourth visible record, so a failed Locate is detectable as staying put.
      ds->MoveBy(3);
      const int start = ds->FieldByName("ID")->AsInteger();
      // K = 7 first passes "ID > 2500" at 2501, since 2501 = 25·100 + 1. "N250" matched partially
      // and case-insensitively hits ID 250 and IDs 2500 to 2509, and the first visible one is
      // 2501.
      EXPECT_EQ(ds->Locate(c.Key.Fields, c.Key.Values, c.Key.Options), c.Expected != 0);
      EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), c.Expected != 0 ? c.Expected : start);
      // Lookup compares exactly.
      if (c.Key.Options.Empty()) {
        const Variant looked = ds->Lookup(c.Key.Fields, c.Key.Values, "ID");
        EXPECT_EQ(dstest::Show(looked), c.Expected != 0 ? dstest::Show(c.Expected) : "<unassigned>");
      }
      delete ds;
    }
  }
}

TEST_F(FilterSortLocateTest, LocateKeysAtTheEndsOfEachTypeInBothCacheModels) {
  // Keys at and past what each column holds: a key no value of the column
  // equals is not found (nor sent to the server), NULL finds NULL.
  struct TCase {
    TKey Key;
    int Expected;  // 0: not found
  };
  const TCase cases[] = {
      {{"S", 32767, {}}, 1},
      {{"S", -32768, {}}, 2},
      {{"S", 32768, {}}, 0},
      {{"S", 1e10, {}}, 0},
      {{"S", 0.5, {}}, 0},
      {{"S", Null(), {}}, 3},
      {{"I", 2147483647, {}}, 1},
      {{"I", "-2147483648", {}}, 2},
      {{"I", 2147483648LL, {}}, 0},
      {{"I", -1e19, {}}, 0},
      {{"G", 9223372036854775807LL, {}}, 1},
      {{"G", static_cast<long long>(INT64_MIN), {}}, 2},
      {{"G", 9.3e18, {}}, 0},
      {{"G", "1e30", {}}, 0},
      {{"SN", 3276.7, {}}, 1},
      {{"SN", -3276.8, {}}, 2},
      {{"SN", 3276.75, {}}, 0},
      {{"SN", 5000, {}}, 0},
      {{"SN", -1e300, {}}, 0},
      {{"LN", 21474836.47, {}}, 1},
      {{"LN", "-21474836.48", {}}, 2},
      {{"LN", 1e8, {}}, 0},
      {{"GN", "922337203685477.5807", {}}, 1},
      {{"GN", "-922337203685477.5808", {}}, 2},
      {{"GN", 1e15, {}}, 0},
      {{"GN", "0.00001", {}}, 0},
      {{"F", 1.5, {}}, 1},
      {{"F", -0.1, {}}, 2},
      {{"F", 1e300, {}}, 0},
      {{"F", -1e39, {}}, 0},
      {{"D", 1e300, {}}, 1},
      {{"D", -1e-300, {}}, 2},
      {{"D", 0, {}}, 4},
      {{"B", true, {}}, 1},
      {{"B", false, {}}, 2},
      {{"C", "ab", {}}, 1},
      {{"C", "AB", {}}, 2},
      {{"C", "ab", {loCaseInsensitive}}, 1},
      {{"C", "abcde", {}}, 0},
      {{"C", "abcde", {loPartialKey}}, 0},
      {{"C", "", {}}, 4},
      {{"V", "Ёлка", {}}, 1},
      {{"V", "ЁЛКА", {loCaseInsensitive}}, 1},
      {{"V", "ёлка ", {loPartialKey}}, 2},
      {{"V", "ёлка ёжик", {}}, 0},
      {{"V", "ёлка ёжик", {loPartialKey, loCaseInsensitive}}, 0},
      {{"DT", VarFromDateTime(EncodeDate(2000, 1, 1)), {}}, 1},
      {{"DT", VarFromDateTime(EncodeDate(1, 1, 1)), {}}, 2},
      {{"DT", VarFromDateTime(0), {}}, 4},
      {{"TM", VarFromDateTime(EncodeTime(10, 0, 0, 0)), {}}, 1},
      {{"TS", VarFromDateTime(EncodeDate(2000, 1, 1) + EncodeTime(10, 0, 0, 0)), {}}, 1},
      {{"TS", VarFromDateTime(0), {}}, 4},
      {{"TS", Null(), {}}, 3},
      {{"DT", 1e7, {}}, 0},
      {{"TS", -1e7, {}}, 0},
      {{"TS", 1e300, {}}, 0},
      {{"TM", 1.5, {}}, 0},
  };
  for (TCacheModelKind model : {cmkStandard, cmkLimitedBufferSize}) {
    SCOPED_TRACE(model);
    TFilterDataSet* ds = OpenIn(model, "select ID, S, I, G, SN, LN, GN, F, D, B, C, V, DT, TM, TS from TY order by ID");
    for (const TCase& c : cases) {
      SCOPED_TRACE(KeyName(c.Key));
      // The search starts from the last record, ID 4, which is where a failed Locate must leave
      // the cursor.
      ds->Last();
      bool found = false;
      // Keys that lie outside a column's range, or have the wrong fraction or type, must give "not
      // found" rather than raise.
      EXPECT_NO_THROW(found = ds->Locate(c.Key.Fields, c.Key.Values, c.Key.Options));
      EXPECT_EQ(found, c.Expected != 0);
      EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), c.Expected != 0 ? c.Expected : 4);
      // Lookup has no options, so only the exact keys are checked through it.
      if (!c.Key.Options.Empty()) continue;
      Variant looked;
      EXPECT_NO_THROW(looked = ds->Lookup(c.Key.Fields, c.Key.Values, "ID"));
      EXPECT_EQ(dstest::Show(looked), c.Expected != 0 ? dstest::Show(c.Expected) : "<unassigned>");
    }
    delete ds;
  }
}

TEST_F(FilterSortLocateTest, LocateFieldChecksAndFieldOrigins) {
  TFilterDataSet* ds = OpenR();
  String text;
  // An empty field list gives fceFieldListEmpty, and the message contains the caller name passed
  // in, preceded by a dot.
  EXPECT_EQ(ClientError([&] { ds->CheckLocateFields({}, "LocateForPartialCache"); }, &text), fceFieldListEmpty);
  EXPECT_NE(text.find(".LocateForPartialCache"), String::npos) << text;
  TFilterDataSet* withCalc = OpenWithCalc();
  // A field that belongs to another dataset is rejected with fceFieldNotUsable.
  EXPECT_EQ(ClientError([&] { ds->CheckLocateFields({withCalc->FieldByName("MINUS_ID")}, "Locate"); }),
            fceFieldNotUsable);
  TField* name = ds->FieldByName("NAME");
  ds->SetFieldOriginRule(forTableAndFieldName);
  EXPECT_EQ(ds->GetFieldOriginByRule(name), "R.NAME");
  ds->SetFieldOriginRule(forClientFieldName);
  EXPECT_EQ(ds->GetFieldOriginByRule(name), "NAME");
  // GetFieldOrigin gives the table-qualified origin even while the rule is forClientFieldName.
  EXPECT_EQ(ds->GetFieldOrigin("NAME"), "R.NAME");
  EXPECT_EQ(ds->GetFieldOrigin("NOPE"), "");
  EXPECT_EQ(ds->FindFieldByOrigin("R.NAME"), name);
  // Origins match regardless of case and of quoted identifiers.
  EXPECT_EQ(ds->FindFieldByOrigin("r.name"), name);
  EXPECT_EQ(ds->FindFieldByOrigin("\"R\".\"NAME\""), name);
  EXPECT_EQ(ds->FindFieldByOrigin("X.NAME"), nullptr);
}

// ===========================================================================
// Sorting

TEST_F(FilterSortLocateTest, SortTables) {
  struct TCase {
    std::vector<const char*> Fields;
    std::vector<bool> Ascending;
    std::vector<int> Expected;
  };
  const TCase cases[] = {
      // NULLs first ascending, last descending; equal keys keep their order.
      {{"QTY"}, {true}, {2, 7, 6, 8, 3, 1, 4, 5}},
      {{"QTY"}, {false}, {5, 1, 4, 3, 8, 6, 2, 7}},
      {{"NAME"}, {true}, {6, 1, 2, 8, 5, 4, 7, 3}},
      {{"NAME", "ID"}, {true, false}, {6, 1, 8, 2, 5, 4, 7, 3}},
      {{"AMOUNT", "NAME"}, {false, true}, {5, 2, 6, 3, 1, 8, 4, 7}},
      {{"BORN"}, {true}, {4, 7, 2, 6, 1, 3, 8, 5}},
      {{"TS", "ID"}, {false, false}, {8, 5, 1, 2, 3, 6, 7, 4}},
      {{"NOTE"}, {true}, {4, 8, 1, 3, 7, 2, 6, 5}},
  };
  TFilterDataSet* ds = OpenR();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fields[0]);
    TStringList names;
    for (const char* f : c.Fields) names.Add(f);
    // Sorting by ID first makes equal keys start in ID order, so that the check of order being
    // kept among equal keys is meaningful.
    ds->DoSort({"ID"}, {true});
    ds->SortByFieldNames(&names, c.Ascending);
    EXPECT_TRUE(ds->Sorted());
    EXPECT_EQ(ds->SortFieldsCount(), static_cast<Integer>(c.Fields.size()));
    EXPECT_EQ(VisibleIds(ds), c.Expected);
  }
}

TEST_F(FilterSortLocateTest, SortElementsAndErrors) {
  TFilterDataSet* ds = OpenR();
  auto* other = OpenR();
  const String name = "NAME";
  const Variant byIndex = 2;
  ds->Locate("ID", 3, {});
  // NAME descending compares case-sensitively: alice(3) sorts above Dave(7), Carol(4), Bobby(5),
  // Bob(2, 8) and Alice(1), with NULL(6) last. The two Bobs keep their prior order, 2 before 8.
  ds->DoSort({name}, {false});
  EXPECT_EQ(VisibleIds(ds), Ids({3, 7, 4, 5, 2, 8, 1, 6}));
  // Equal keys keep the order they had.
  ds->DoSort({byIndex}, {true});
  EXPECT_EQ(VisibleIds(ds), Ids({7, 2, 6, 8, 3, 4, 1, 5}));
  ds->DoSort({static_cast<const TObject*>(ds->FieldByName("ID"))}, {false});
  EXPECT_EQ(VisibleIds(ds), Ids({8, 7, 6, 5, 4, 3, 2, 1}));
  // Each error names the position and leaves the order as it was.
  const std::pair<std::function<void()>, const char*> errors[] = {
      {[&] { ds->DoSort({0, "NOPE"}, {true, true}); }, "Can't sort. Invalid parameter: Fields[1]"},
      {[&] { ds->DoSort({static_cast<const TObject*>(other->FieldByName("ID"))}, {true}); },
       "Can't sort. Invalid parameter: Fields[0]"},
      {[&] { ds->DoSort({42}, {true}); }, "Can't sort. Invalid parameter: Fields[0]"},
      {[&] { ds->DoSort({1.5}, {true}); }, "Can't sort. Invalid parameter: Fields[0]"},
  };
  for (const auto& [call, message] : errors) {
    SCOPED_TRACE(message);
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(VisibleIds(ds), Ids({8, 7, 6, 5, 4, 3, 2, 1}));
  }
  TStringList missing;
  missing.Add("NOPE");
  EXPECT_THROW(ds->SortByFieldNames(&missing, {true}), EDatabaseError);
  // BLOB values have no order.
  auto* blobs = NewDataSet("select ID, MEMO from BL");
  blobs->Open();
  EXPECT_THROW(blobs->DoSort({"MEMO"}, {true}), Exception);
  EXPECT_FALSE(blobs->Sorted());
}

TEST_F(FilterSortLocateTest, SortByCalculatedFieldAndComparisonHandler) {
  TFilterDataSet* ds = OpenWithCalc();
  // Names by length, then as texts.
  auto compare = [](TField*, const Variant& A, const Variant& B) -> Integer {
    const String a = VarToStr(A), b = VarToStr(B);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
  };
  // MINUS_ID ascending is ID descending.
  ds->DoSort({"MINUS_ID"}, {true});
  EXPECT_EQ(VisibleIds(ds), Ids({8, 7, 6, 5, 4, 3, 2, 1}));
  // A filter on the calculated field.
  ds->SetFilter("MINUS_ID > -3");
  ds->SetFiltered(true);
  // -ID > -3 leaves IDs 1 and 2, shown in the sorted order 2, 1.
  EXPECT_EQ(VisibleIds(ds), Ids({2, 1}));
  ds->SetFiltered(false);
  ds->SetOnCompareFieldValues({form_, compare});
  ds->DoSort({"NAME"}, {true});
  // By length: NULL (6) first as empty, then the three-letter Bobs, 8 before 2 as the previous
  // sort left them, then Dave (7). The five-letter names follow in text order Alice, Bobby, Carol,
  // alice, because uppercase letters sort before lowercase.
  EXPECT_EQ(VisibleIds(ds), Ids({6, 8, 2, 7, 1, 5, 4, 3}));
}

TEST_F(FilterSortLocateTest, SortedLocateFindsTheFirstOfEqualKeys) {
  auto* ds = new TFilterDataSet(form_);
  ds->SetDatabase(db_);
  ds->SelectSQL()->SetText("select ID, K, NAME from BIG order by ID");
  ds->Open();
  ds->DoSort({"K", "ID"}, {true, false});
  // K = 7: IDs 2901, 2801, ... 101, 1 (descending ID within K).
  ASSERT_TRUE(ds->Locate("K", 7, {}));
  // The key is sorted by K ascending and ID descending, so the first of the 30 records with K = 7
  // is 2901.
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2901);
  ASSERT_TRUE(ds->Locate("K;ID", VarArrayOf({7, 101}), {}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 101);
  // K only runs from 0 to 99, so 100 and -1 are each out of range.
  EXPECT_FALSE(ds->Locate("K", 100, {}));
  EXPECT_FALSE(ds->Locate("K", -1, {}));
  // Hidden records are passed over.
  ds->SetFilter("ID < 2901");
  ds->SetFiltered(true);
  ASSERT_TRUE(ds->Locate("K", 7, {}));
  // 2901 is hidden, so the next record with K = 7 in sort order is 2801.
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2801);
  // A descending key.
  ds->SetFiltered(false);
  ds->DoSort({"K"}, {false});
  ASSERT_TRUE(ds->Locate("K", 93, {}));
  EXPECT_EQ(ds->FieldByName("K")->AsInteger(), 93);
  // Sorted by K descending, the values 99 down to 94 take 6 × 30 = 180 records, so the first K =
  // 93 is record 181.
  EXPECT_EQ(ds->RecNo(), 30 * 6 + 1);
}

TEST_F(FilterSortLocateTest, OneRecordSortAndSortInformationAtOpen) {
  TFilterDataSet* ds = OpenR(" where ID = 3");
  ds->DoSort({"NAME"}, {true});
  EXPECT_TRUE(ds->Sorted());
  EXPECT_EQ(ds->SortFieldsCount(), 1);
  EXPECT_EQ(VisibleIds(ds), Ids({3}));
  ds->Close();
  // Equal keys only: nothing moves.
  TFilterDataSet* equal = OpenR(" where QTY = 5 or QTY is null order by ID desc");
  // The rows come ID descending, 7, 4, 2, 1. QTY descending puts the 5s first, keeping the order
  // 4, 1, and the NULLs last, keeping 7, 2.
  equal->DoSort({"QTY"}, {false});
  EXPECT_EQ(VisibleIds(equal), Ids({4, 1, 7, 2}));

  // "3" refers to the third select column, QTY. The alias r.ID is reported as ID. The order was
  // done by the server, so Sorted is false although the sort information exists.
  TFilterDataSet* ordered = OpenR(" order by NAME desc, 3, r.ID");
  ASSERT_EQ(ordered->SortFieldsCount(), 3);
  EXPECT_FALSE(ordered->Sorted());
  EXPECT_EQ(ordered->SortInfo()[0].FieldName, "NAME");
  EXPECT_FALSE(ordered->SortInfo()[0].Asc);
  EXPECT_EQ(ordered->SortInfo()[1].FieldName, "QTY");
  EXPECT_TRUE(ordered->SortInfo()[1].Asc);
  EXPECT_EQ(ordered->SortInfo()[2].FieldName, "ID");
  // An expression is no field: no information.
  TFilterDataSet* expression = OpenR(" order by ID + 1");
  EXPECT_FALSE(expression->HasSortInfo());
}

TEST_F(FilterSortLocateTest, PersistentSortSurvivesReopen) {
  TFilterDataSet* ds = OpenR();
  ds->DoSort({"AMOUNT"}, {false});
  ds->Close();
  ds->Open();
  // Without poPersistentSorting, reopening returns to the SELECT's order.
  EXPECT_FALSE(ds->Sorted());
  EXPECT_EQ(VisibleIds(ds), Ids({1, 2, 3, 4, 5, 6, 7, 8}));
  ds->SetOptions(ds->Options() + TpFIBDsOptions{poPersistentSorting});
  ds->DoSort({"AMOUNT", "ID"}, {false, true});
  ds->Close();
  ds->Open();
  EXPECT_TRUE(ds->Sorted());
  // AMOUNT descending gives 99.99 (5), 20 (2), 15.25 (3 and 6, by ID), 10.50 (1), 7.75 (8), 0 (4)
  // and -3 (7).
  EXPECT_EQ(VisibleIds(ds), Ids({5, 2, 3, 6, 1, 8, 4, 7}));
}

TEST_F(FilterSortLocateTest, PostedRecordMovesToItsSortedPlace) {
  TFilterDataSet* ds = OpenR();
  ds->SetCachedUpdates(true);
  ds->DoSort({"QTY"}, {true});
  EXPECT_EQ(VisibleIds(ds), Ids({2, 7, 6, 8, 3, 1, 4, 5}));
  // Without poKeepSorting a post drops the sort and moves nothing.
  ds->Locate("ID", 6, {});
  ds->SetInteger("QTY", 9);
  EXPECT_FALSE(ds->HasSortInfo());
  EXPECT_EQ(VisibleIds(ds), Ids({2, 7, 6, 8, 3, 1, 4, 5}));

  ds->SetOptions(ds->Options() + TpFIBDsOptions{poKeepSorting});
  ds->DoSort({"QTY"}, {true});
  // The sort is redone with ID 6 now at QTY 9, so it comes last, after 5 (QTY 8).
  EXPECT_EQ(VisibleIds(ds), Ids({2, 7, 8, 3, 1, 4, 5, 6}));
  const struct {
    int Id, Qty;
    std::vector<int> Expected;
  } moves[] = {
      {6, 0, {2, 7, 6, 8, 3, 1, 4, 5}},   // to the front of the values
      {2, 5, {7, 6, 8, 3, 1, 4, 2, 5}},   // after its equals
      {5, 8, {7, 6, 8, 3, 1, 4, 2, 5}},   // in place
      {7, 100, {6, 8, 3, 1, 4, 2, 5, 7}},  // to the end
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.Id);
    ASSERT_TRUE(ds->Locate("ID", m.Id, {}));
    // The record moves within the sort as soon as it is posted, while the cursor stays on it, as
    // the next check shows.
    ds->SetInteger("QTY", m.Qty);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), m.Id);
    EXPECT_EQ(VisibleIds(ds), m.Expected);
  }
}

}  // namespace
