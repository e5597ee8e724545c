// The record layout on a real database: every column type fetched into the
// cache and read back byte-exact, NULLs, strings around the stored-apart
// boundary, UTF-8 and WIN1251 text, dates and times with the server's
// 1/10000 s, refresh statements matched by name.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dataaccess/core/fib.h"
#include "platform/rtl/SysUtils.h"
#include "tests/dataaccess/datasets/DataSetFixture.h"

namespace {

using dstest::TBuffer;
using dstest::TCacheDataSet;

// The columns are listed in the same order as the enum below, because each enum value is used as a
// descriptor index. Reordering one list without the other would point every Items(c), Value(c),
// Inside(c) and Apart(c) call at the wrong column.
const char* const kColumns =
    "ID, SH, LO, BI, FL, DP, N42, N92, N184, N186, DT, TM, TS, BO, V3, V20, C20, W12, W13, O16, BL, BB, AR";
// The loops from ID to AR, from SH to AR and from ID to BB depend on ID coming first, BB coming
// just before AR, and AR coming last.
enum : int { ID, SH, LO, BI, FL, DP, N42, N92, N184, N186, DT, TM, TS, BO, V3, V20, C20, W12, W13, O16, BL, BB, AR };

// "AB", zero bytes, a blank and a last zero byte: binary text whose tail a
// text trim would cut.
const std::string kOctets("AB\0\0\0\0\0\0\0\0\0\0\0\0 \0", 16);

// The table comes from Tables(), and its five rows are inserted once per process. Every test reads
// those rows through cache positions, where position n holds ID n+1.
class RecordLayoutTest : public dstest::TDataSetSuite<RecordLayoutTest> {
 public:
  // One column for each stored type. W12 and W13, at 12 and 13 characters, sit on either side of
  // the inside/apart boundary in a WIN1251 attachment. In the default attachment the same text
  // columns take four bytes per character, so V20 has 80 bytes.
  static std::vector<std::string> Tables() {
    return {"create table T_ALL (ID integer not null primary key, SH smallint, LO integer, BI bigint, FL float, "
            "DP double precision, N42 numeric(4,2), N92 numeric(9,2), N184 numeric(18,4), N186 numeric(18,6), "
            "DT date, TM time, TS timestamp, BO boolean, V3 varchar(3), V20 varchar(20), C20 char(20), "
            "W12 varchar(12) character set win1251, W13 varchar(13) character set win1251, "
            "O16 char(16) character set octets, BL blob sub_type text, BB blob sub_type binary, AR integer[1:3])"};
  }

 protected:
  // The base SetUp runs first because it supplies db_. Seeding happens only while the static flag
  // is still false.
  void SetUp() override {
    TDataSetSuite::SetUp();
    if (seeded_) return;
    // The rows are written through the database's default transaction and committed at the end, so
    // the datasets opened later through their own transactions can read them.
    TFIBTransaction* tr = db_->DefaultTransaction();
    tr->StartTransaction();
    // Row 1 fills every column except AR. Row 2 sets only ID, so every other column is NULL. Row 3
    // holds empty strings. Rows 4 and 5 put strings at full and boundary lengths.
    for (const char* sql : {
             "insert into T_ALL (ID, SH, LO, BI, FL, DP, N42, N92, N184, N186, DT, TM, TS, BO, V3, V20, C20, W12, W13, "
             "O16, BL, BB) values (1, -1234, -2000000000, 9000000000000000001, 1.5, 0.1, 12.34, -21474836.47, "
             "123456789012.3456, -1.234567, '2024-02-29', '13:00:00.1234', '2024-02-29 23:59:59.9999', true, "
             "'\xD0\xB0\xD0\xB1\xD0\xB2', 'thirteen char', 'ab', '\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82', "
             "'\xD1\x82\xD1\x80\xD0\xB8\xD0\xBD\xD0\xB0\xD0\xB4\xD1\x86\xD0\xB0\xD1\x82\xD1\x8C" "ABC', "
             "x'41420000000000000000000000002000', 'memo text', x'0102')",
             "insert into T_ALL (ID) values (2)",
             "insert into T_ALL (ID, V3, V20, C20, W12, W13) values (3, '', '', '', '', '')",
             "insert into T_ALL (ID, V3, V20, C20, W12) values (4, 'abc', 'twelve chars', 'abcdefghijklmnopqrst', "
             "'twelve chars')",
             "insert into T_ALL (ID, V20, W13) values (5, 'abcdefghijklmnopqrst', 'thirteen char')"})
      fbtest::ExecSQL(tr, sql);
    tr->Commit();
    // This is set only after the commit succeeds. If an insert throws, the next test tries seeding
    // again.
    seeded_ = true;
  }

  // The select lists every column ordered by ID. FetchAll runs before the dataset is returned, so
  // ReadRecordFromCache can reach all five positions without fetching.
  TCacheDataSet* OpenAll(TFIBDatabase* Database = nullptr) {
    TCacheDataSet* ds = NewDataSet(String("select ") + kColumns + " from T_ALL order by ID", Database);
    ds->Open();
    ds->FetchAll();
    return ds;
  }

  static inline bool seeded_ = false;
};

TEST_F(RecordLayoutTest, DescriptorsAndLayoutFigures) {
  TCacheDataSet* ds = OpenAll();
  TFIBFieldDescrList* d = ds->FieldDescrList();
  ASSERT_EQ(d->Count(), 23);
  // One null flag per column follows kNullFlagsOffset, so the values start 23 bytes past it.
  EXPECT_EQ(ds->DataOffset(), kNullFlagsOffset + 23);
  struct TCase {
    int Column;
    int SQLType;
    int Size;
    // Apart means the value sits in the stored-apart string area (InCollection), not among the
    // fixed values.
    bool Apart;
  } cases[] = {
      {SH, SQL_SHORT, 2, false},   {LO, SQL_LONG, 4, false},       {BI, SQL_INT64, 8, false},
      {FL, SQL_FLOAT, 4, false},   {DP, SQL_DOUBLE, 8, false},     {N42, SQL_SHORT, 2, false},
      {N92, SQL_LONG, 4, false},   {N184, SQL_INT64, 8, false},    {N186, SQL_INT64, 8, false},
      {DT, SQL_TYPE_DATE, 4, false}, {TM, SQL_TYPE_TIME, 4, false}, {TS, SQL_TIMESTAMP, 8, false},
      {BO, SQL_BOOLEAN, 1, false}, {V3, SQL_VARYING, 12, false},  // 3 UTF-8 characters: 12 bytes, inside
      {V20, SQL_VARYING, 80, true}, {C20, SQL_TEXT, 80, true},    {W12, SQL_VARYING, 48, true},
      {O16, SQL_TEXT, 16, true},   // binary, no GUID field: apart
      {BL, SQL_BLOB, 8, false},    {AR, SQL_ARRAY, 8, false},
  };
  int strings = 0;
  for (const TCase& c : cases) {
    const TFIBFieldDescr* x = d->Items(c.Column);
    EXPECT_EQ(x->SQLType, c.SQLType) << c.Column;
    EXPECT_EQ(x->DataSize, c.Size) << c.Column;
    EXPECT_EQ(x->InCollection != 0, c.Apart) << c.Column;
    EXPECT_EQ(x->Nullable, 1) << c.Column;
    if (!c.Apart) {
      // Only stored-apart columns get a collection index; every other column holds -1.
      EXPECT_EQ(x->CollectionIndex, -1);
    }
  }
  // ID is declared not null, and it is the only column whose descriptor reports Nullable as 0.
  EXPECT_EQ(d->Items(ID)->Nullable, 0);
  // NUMERIC(4,2) is held as SQL_SHORT with scale -2.
  EXPECT_EQ(d->Items(N42)->Scale, -2);
  EXPECT_EQ(d->Items(V20)->Kind, fdkWideString);  // UTF8 text becomes a wide-string field
  // Values lie one after the other; stored-apart strings follow, numbered
  // in column order.
  EXPECT_EQ(d->Items(ID)->Offset, ds->DataOffset());
  // ID's four bytes are followed directly by SH, with no padding between them.
  EXPECT_EQ(d->Items(SH)->Offset, ds->DataOffset() + 4);
  // The stored-apart columns receive collection indices 0, 1, 2 and so on, in column order.
  // StringFieldCount must equal how many there are.
  for (int c = ID; c <= AR; ++c)
    if (d->Items(c)->InCollection) {
      EXPECT_EQ(d->Items(c)->CollectionIndex, strings++);
    }
  EXPECT_EQ(ds->StringFieldCount(), strings);
  // V20's stored-apart slot takes four bytes ahead of its 80 data bytes, and C20's slot starts
  // right after it.
  EXPECT_EQ(d->Items(V20)->Offset + 4 + 80, d->Items(C20)->Offset);
  // Two BLOB fields: two 8-byte stream slots, then the calculated area.
  EXPECT_EQ(ds->BlobSlotsOffset() + 2 * kBlobSlotSize, ds->CalcAreaOffset());
  EXPECT_EQ(ds->RecordBufferSize(), ds->CalcAreaOffset() + 0);
  // The cache keeps neither the bytes before kCachedPartOffset nor the stored-apart area. That
  // area runs from V20, the first apart column, up to the BLOB slots.
  EXPECT_EQ(ds->CacheImageSize(), ds->RecordBufferSize() - kCachedPartOffset - (ds->BlobSlotsOffset() - d->Items(V20)->Offset));
  EXPECT_EQ(ds->RecordsCache()->RecordSize(), ds->CacheImageSize());
  EXPECT_EQ(ds->RecordsCache()->BufferSize(), ds->RecordBufferSize());
}

TEST_F(RecordLayoutTest, EveryTypeIsReadBackExactly) {
  TCacheDataSet* ds = OpenAll();
  ASSERT_EQ(ds->FetchedCount(), 5);
  TBuffer b(ds);
  // Position 0 holds ID 1, the row that fills every column except AR.
  ds->ReadRecordFromCache(0, b.Get(), false);
  Integer number;
  std::memcpy(&number, b.Get(), 4);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(b.Value<Integer>(ID), 1);
  EXPECT_EQ(b.Value<int16_t>(SH), -1234);
  EXPECT_EQ(b.Value<Integer>(LO), -2000000000);
  EXPECT_EQ(b.Value<Int64>(BI), 9000000000000000001LL);
  EXPECT_EQ(b.Value<float>(FL), 1.5f);
  EXPECT_EQ(b.Value<double>(DP), 0.1);
  // 12.34 at scale -2 is stored as the integer 1234.
  EXPECT_EQ(b.Value<int16_t>(N42), 1234);
  // -21474836.47 at scale -2 becomes -2147483647, which still fits in a 32-bit slot.
  EXPECT_EQ(b.Value<Integer>(N92), -2147483647);
  EXPECT_EQ(b.Value<Int64>(N184), 1234567890123456LL);  // scale -4: the scaled integer
  // Scale -6: a double field over the scaled integer as fetched.
  EXPECT_EQ(b.Value<Int64>(N186), -1234567);
  // The field divides the scaled integer by 10^6: -1234567 becomes -1.234567.
  EXPECT_EQ(ds->FieldByName("N186")->AsFloat(), -1.234567);
  // The DATE slot holds the same day number that DateTimeToTimeStamp gives. The TIMESTAMP date
  // below needs kServerDateDelta added before it matches.
  EXPECT_EQ(b.Value<Integer>(DT), DateTimeToTimeStamp(EncodeDate(2024, 2, 29)).Date);
  // 13 hours is 46800 s, which is 468000000 units, plus 1234 units gives 468001234.
  EXPECT_EQ(b.Value<Integer>(TM), 468001234);  // 13:00:00.1234 in 1/10000 s
  // The TIMESTAMP slot is a double. SlotToTimeStamp splits it back into the server's date and
  // time, and TimeStampToSlot must rebuild the same double exactly.
  const ISC_TIMESTAMP ts = SlotToTimeStamp(b.Value<double>(TS));
  EXPECT_EQ(ts.timestamp_date + kServerDateDelta, DateTimeToTimeStamp(EncodeDate(2024, 2, 29)).Date);
  // 86399 s times 10000 plus 9999 gives 863999999, the last unit of a day.
  EXPECT_EQ(ts.timestamp_time, 863999999u);
  EXPECT_EQ(TimeStampToSlot(ts), b.Value<double>(TS));
  EXPECT_EQ(b.Value<Byte>(BO), 1);
  EXPECT_EQ(b.Inside(V3), "\xD0\xB0\xD0\xB1\xD0\xB2");
  EXPECT_EQ(b.Apart(V20), "thirteen char");
  // The cache keeps the CHAR blanks, but the field's AsString below returns just "ab".
  EXPECT_EQ(b.Apart(C20), "ab" + std::string(18, ' '));  // padded to its 20 characters
  EXPECT_EQ(b.Apart(W12), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  EXPECT_EQ(b.Apart(W13), "\xD1\x82\xD1\x80\xD0\xB8\xD0\xBD\xD0\xB0\xD0\xB4\xD1\x86\xD0\xB0\xD1\x82\xD1\x8C" "ABC");
  EXPECT_EQ(b.Apart(O16), kOctets);  // binary text keeps every byte
  for (int c = ID; c <= BB; ++c) EXPECT_FALSE(b.IsNull(c)) << c;
  // AR was left out of the insert, so it is the only NULL in row 1.
  EXPECT_TRUE(b.IsNull(AR));
  // A freshly fetched row carries the unmodified status byte.
  EXPECT_EQ(b.Get()[kCachedStatusOffset], cusUnmodified);

  // The same values through the fields.
  ds->First();
  EXPECT_EQ(ds->FieldByName("W12")->AsString(), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  EXPECT_EQ(ds->FieldByName("V3")->AsString(), "\xD0\xB0\xD0\xB1\xD0\xB2");
  EXPECT_EQ(ds->FieldByName("C20")->AsString(), "ab");
  EXPECT_EQ(ds->FieldByName("N42")->AsFloat(), 12.34);
  // The expected text follows the locale's decimal separator.
  EXPECT_EQ(ds->FieldByName("N184")->AsString(), String("123456789012") + FormatSettings.DecimalSeparator + "3456");
}

TEST_F(RecordLayoutTest, NullsAndStringLengths) {
  TCacheDataSet* ds = OpenAll();
  TBuffer b(ds);
  ds->ReadRecordFromCache(1, b.Get(), false);  // ID 2: everything NULL
  for (int c = SH; c <= AR; ++c) EXPECT_TRUE(b.IsNull(c)) << c;
  EXPECT_EQ(b.Apart(V20), "");  // a NULL stored-apart string is empty
  ds->First();
  ds->Next();
  EXPECT_TRUE(ds->FieldByName("DT")->IsNull());
  EXPECT_EQ(ds->FieldByName("V20")->AsString(), "");
  // The field's AsString returns an empty string for a NULL, but its variant is still varNull.
  EXPECT_TRUE(ds->FieldByName("V20")->AsVariant().VarType() == varNull);

  struct TCase {
    // A cache position, one less than the row's ID.
    int Record;
    std::string V20;
    bool V3Null;
  } cases[] = {{2, "", false}, {3, "twelve chars", false}, {0, "thirteen char", false},
               {4, "abcdefghijklmnopqrst", true}};
  for (const TCase& c : cases) {
    ds->ReadRecordFromCache(c.Record, b.Get(), false);
    EXPECT_FALSE(b.IsNull(V20)) << c.Record;
    EXPECT_EQ(b.Apart(V20), c.V20) << c.Record;
    EXPECT_EQ(b.IsNull(V3), c.V3Null) << c.Record;
  }
  ds->ReadRecordFromCache(2, b.Get(), false);  // empty strings are values, not NULL
  EXPECT_EQ(b.Inside(V3), "");
  // An empty inside string leaves all 12 slot bytes zero.
  EXPECT_EQ(b.Bytes(V3, 12), std::string(12, '\0'));
  // An empty CHAR(20) reads back as 20 blanks, the same padding seen for "ab".
  EXPECT_EQ(b.Apart(C20), std::string(20, ' '));
  EXPECT_EQ(b.Apart(W13), "");
  ds->ReadRecordFromCache(3, b.Get(), false);
  EXPECT_EQ(b.Apart(C20), "abcdefghijklmnopqrst");
  EXPECT_EQ(b.Inside(V3), "abc");
  // The zero byte after "abc" ends the inside string within its 12-byte slot.
  EXPECT_EQ(b.Bytes(V3, 4), std::string("abc\0", 4));
}

// Here WIN1251 text takes one byte per character, so 12 bytes stay inside and 13 bytes go apart.
TEST_F(RecordLayoutTest, Win1251AttachmentKeepsShortTextInside) {
  TFIBDatabase* db = Connect("WIN1251");
  TCacheDataSet* ds = OpenAll(db);
  TFIBFieldDescrList* d = ds->FieldDescrList();
  EXPECT_EQ(d->Items(W12)->DataSize, 12);
  EXPECT_FALSE(d->Items(W12)->InCollection);  // 12 bytes: inside
  EXPECT_EQ(d->Items(W13)->DataSize, 13);
  EXPECT_TRUE(d->Items(W13)->InCollection);  // 13 bytes: apart
  // In this attachment the field is ordinary, unlike V20's wide-string kind in the default
  // attachment.
  EXPECT_EQ(d->Items(W12)->Kind, fdkOrdinary);
  TBuffer b(ds);
  ds->ReadRecordFromCache(0, b.Get(), false);
  EXPECT_EQ(b.Inside(W12), "\xCF\xF0\xE8\xE2\xE5\xF2");  // Привет in WIN1251
  // A zero byte ends the six text bytes inside the slot.
  EXPECT_EQ(b.Bytes(W12, 7), std::string("\xCF\xF0\xE8\xE2\xE5\xF2\0", 7));
  EXPECT_EQ(b.Apart(W13), "\xF2\xF0\xE8\xED\xE0\xE4\xF6\xE0\xF2\xFC" "ABC");
  ds->First();
  // Not a Unicode attachment: the text field hands out the bytes as read.
  EXPECT_STREQ(ds->FieldByName("W12")->ClassName().c_str(), "TFIBStringField");
  EXPECT_EQ(ds->FieldByName("W12")->AsString(), "\xCF\xF0\xE8\xE2\xE5\xF2");
  // Three steps from position 0 reach ID 4, whose W12 is exactly twelve characters long.
  ds->Next();
  ds->Next();
  ds->Next();
  EXPECT_EQ(ds->FieldByName("W12")->AsString(), "twelve chars");
}

TEST_F(RecordLayoutTest, DatesAndTimesRoundTripThroughTheirFields) {
  TCacheDataSet* ds = OpenAll();
  // Post needs an update statement, and this one writes only TS back to the server.
  ds->UpdateSQL()->SetText("update T_ALL set TS = ?TS where ID = ?OLD_ID");
  ds->First();
  TBuffer before(ds);
  ds->ReadRecordFromCache(0, before.Get(), false);
  TField* ts = ds->FieldByName("TS");
  TField* tm = ds->FieldByName("TM");
  const TDateTime stamp = ts->AsDateTime();
  // 23:59:59.9999: 9 units of 1/10000 s past 23:59:59.999.
  EXPECT_NEAR((stamp - (EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999))) * 864000000.0, 9.0, 0.05);
  // Written back unchanged, every 1/10000 s stays.
  ds->Edit();
  // The field's TDateTime must carry the ninth ten-thousandth of a second through the write, and
  // the exact slot comparison below checks that it does.
  ts->SetAsDateTime(stamp);
  tm->SetAsDateTime(tm->AsDateTime());
  ds->Post();
  TBuffer after(ds);
  ds->ReadRecordFromCache(0, after.Get(), false);
  EXPECT_EQ(after.Value<double>(TS), before.Value<double>(TS));
  // TM was set from its own value, and the cache still holds 468001234.
  EXPECT_EQ(after.Value<Integer>(TM), 468001234);
  // The end of a day does not wrap, and the last 1/10000 s of the calendar
  // has its slot.
  ds->Edit();
  // 0.99 ms past 23:59:59.999 must land on 863999999 and must not wrap to the next day's 0.
  tm->SetAsDateTime(EncodeTime(23, 59, 59, 999) + 0.99 / 86400000.0);
  // 863999999/864000000 of a day is the last unit of 9999-12-31.
  ts->SetAsDateTime(EncodeDate(9999, 12, 31) + (863999999.0 / 864000000.0));
  ds->Post();
  ds->ReadRecordFromCache(0, after.Get(), false);
  EXPECT_EQ(after.Value<Integer>(TM), 863999999);
  const ISC_TIMESTAMP last = SlotToTimeStamp(after.Value<double>(TS));
  EXPECT_EQ(last.timestamp_time, 863999999u);
  EXPECT_EQ(last.timestamp_date + kServerDateDelta, DateTimeToTimeStamp(EncodeDate(9999, 12, 31)).Date);
}

TEST_F(RecordLayoutTest, RefreshStatementColumnsAreMatchedByName) {
  TCacheDataSet* ds = NewDataSet("select ID, SH, LO from T_ALL order by ID");
  ds->Open();
  TFIBQuery* refresh = ds->RefreshQuery();
  // The refresh select lists its columns in a different order and adds NOPE, which the dataset
  // does not have.
  refresh->SQL()->SetText("select 55 as LO, 'x' as NOPE, ID from T_ALL where ID = 1");
  refresh->ExecQuery();
  ASSERT_NE(refresh->FetchNext(), nullptr);
  // Columns are copied into position 0 by matching names. Index 2 is LO, index 0 is ID, and SH,
  // which is absent from the select, keeps its fetched value.
  ds->FetchRecordToCache(refresh, 0);
  TBuffer b(ds);
  ds->ReadRecordFromCache(0, b.Get(), false);
  EXPECT_EQ(b.Value<Integer>(2), 55);
  EXPECT_EQ(b.Value<Integer>(0), 1);
  EXPECT_EQ(b.Value<int16_t>(1), -1234);  // no such column: kept
  refresh->Close();

  // A column of another type is refused, not copied as raw bytes.
  refresh->SQL()->SetText("select cast(1.5 as double precision) as SH from T_ALL where ID = 1");
  refresh->ExecQuery();
  ASSERT_NE(refresh->FetchNext(), nullptr);
  try {
    ds->FetchRecordToCache(refresh, 0);
    // This line is reached only if FetchRecordToCache did not throw.
    FAIL() << "no error";
  } catch (const EFIBClientError& e) {
    EXPECT_EQ(e.SQLCode(), fceColumnTypesMismatch);
  }
  refresh->Close();
}

TEST_F(RecordLayoutTest, FetchOptionsAndRecordMapping) {
  // NUMERIC(18,6) is a double unless psSQLINT64ToBCD; NUMERIC(18,4) always
  // the scaled integer.
  TCacheDataSet* ds = NewDataSet("select N184, N186 from T_ALL where ID = 1");
  // The option is added before Open, so the N186 field's class is chosen with it in effect.
  ds->SetPrepareOptions(ds->PrepareOptions() + TpPrepareOptions{psSQLINT64ToBCD});
  ds->Open();
  TBuffer b(ds);
  ds->ReadRecordFromCache(0, b.Get(), false);
  // The buffer still holds the scaled integer. Only the field class changes, to a BCD field whose
  // Size of 6 matches the scale.
  EXPECT_EQ(b.Value<Int64>(1), -1234567);
  EXPECT_STREQ(ds->FieldByName("N186")->ClassName().c_str(), "TFIBBCDField");
  EXPECT_EQ(ds->FieldByName("N186")->Size(), 6);

  // AfterFetchRecord can stop the fetch: the row stays.
  TCacheDataSet* stopped = NewDataSet("select ID from T_ALL order by ID");
  // The handler stops the fetch when RecordNumber is 1, so Open ends with one row cached.
  stopped->SetAfterFetchRecord({form_, [](TFIBQuery*, Integer RecordNumber, bool& Stop) { Stop = RecordNumber == 1; }});
  stopped->Open();
  EXPECT_EQ(stopped->FetchedCount(), 1);
  // FetchNext raises EAbort, yet the count still rises to 2, which shows the stopping row is kept.
  EXPECT_THROW(stopped->FetchNext(10), EAbort);
  EXPECT_EQ(stopped->FetchedCount(), 2);
  stopped->Close();

  // The ring of the limited model and of UniDirectional.
  TCacheDataSet* ring = NewDataSet("select ID from T_ALL order by ID");
  ring->CacheModelOptions()->SetCacheModelKind(cmkLimitedBufferSize);
  // The limited model keeps a ring of 100 records. Record 5 maps to slot 6, and so does record
  // 105, since 105 mod 100 plus 1 is 6.
  EXPECT_EQ(ring->BufferChunks(), 100);
  EXPECT_EQ(ring->CacheRecordNo(5), 6);
  EXPECT_EQ(ring->CacheRecordNo(105), 6);
  ring->CacheModelOptions()->SetCacheModelKind(cmkStandard);
  // The standard model maps record n to slot n+1, so 105 maps to 106.
  EXPECT_EQ(ring->CacheRecordNo(105), 106);
  ring->SetUniDirectional(true);
  // UniDirectional reuses the 100-slot ring, so 205 maps to 6.
  EXPECT_EQ(ring->CacheRecordNo(205), 6);
  // A negative record number is refused.
  EXPECT_THROW(ring->CacheRecordNo(-1), EMemManagerError);
  ring->SetUniDirectional(false);
  // INT32_MAX is refused in the standard model rather than wrapping into the ring.
  EXPECT_THROW(ring->CacheRecordNo(INT32_MAX), EMemManagerError);
}

TEST_F(RecordLayoutTest, NewAndOldRecordBuffers) {
  TCacheDataSet* ds = NewDataSet("select ID, V20, LO from T_ALL order by ID");
  ds->UpdateSQL()->SetText("update T_ALL set LO = ?LO where ID = ?OLD_ID");
  ds->Open();
  TBuffer fresh(ds);
  // A new buffer has every column flagged NULL, and LO's value bytes are zero.
  ds->InitBuffer(fresh.Get());
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(fresh.IsNull(c));
  EXPECT_EQ(fresh.Value<Integer>(2), 0);

  ds->First();
  ds->Edit();
  // The old record is saved before the fields change, so it keeps the values from before the edit.
  ds->SaveOldRecord(ds->GetActiveRecordBuffer());
  ds->FieldByName("LO")->SetAsInteger(7);
  ds->FieldByName("V20")->SetAsString("changed");
  // The status turns modified as soon as a field is set, before Post runs.
  EXPECT_EQ(TFIBCustomDataSet::CachedStatusOf(ds->GetActiveRecordBuffer()), cusModified);
  ds->Post();
  TRecordBuffer old = ds->GetOldRecordBuffer(-1);
  ASSERT_NE(old, nullptr);
  TBuffer now(ds);
  ds->ReadRecordFromCache(0, now.Get(), false);
  EXPECT_EQ(now.Value<Integer>(2), 7);
  EXPECT_EQ(now.Apart(1), "changed");
  Integer oldLO;
  // The old LO is read straight from the old buffer at its descriptor offset, and it is row 1's
  // -2000000000.
  std::memcpy(&oldLO, old + ds->FieldDescrList()->Items(2)->Offset, 4);
  EXPECT_EQ(oldLO, -2000000000);
  // When read with true, position 0 gives back V20's value from before the edit.
  ds->ReadRecordFromCache(0, now.Get(), true);
  EXPECT_EQ(now.Apart(1), "thirteen char");
  // The old buffer returned above is released here by the caller.
  ds->FreeOldRecordBuffer(old);
}

}  // namespace
