// The field classes over real column values: conversions, ranges, texts,
// NULLs, GUIDs, database keys and calculated values.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"
#include "tests/dataaccess/datasets/DataSetFixture.h"

namespace {

using dstest::TBuffer;
using dstest::TCacheDataSet;

// The suite passes itself as the template argument. Its table T_F has two rows: ID 1 fills every
// column except AR, and ID 2 sets only ID, so each test reaches NULL handling by moving with
// Next().
class FieldClassesTest : public dstest::TDataSetSuite<FieldClassesTest> {
 public:
  static std::vector<std::string> Tables() {
    return {"create table T_F (ID integer not null primary key, SH smallint, LO integer, N92 numeric(9,2), "
            "N42 numeric(4,2), N184 numeric(18,4), N182 numeric(18,2), N180 numeric(18,0), BI bigint, "
            "BO boolean, TM time, TS timestamp, G16 char(16) character set octets, "
            "W varchar(10) character set win1251, V varchar(10), DP double precision, TXT blob sub_type text, "
            "AR integer[1:2])",
            "insert into T_F values (1, 5, -3, 123.45, 12.34, 12345.6789, -0.05, 42, 9000000000000000001, true, "
            "'13:00:00.0050', '2024-01-02 03:04:05.0060', x'00112233445566778899AABBCCDDEEFF', 'abc', 'xyz', 1.5, "
            "'memo', null)",
            "insert into T_F (ID) values (2)"};
  }

 protected:
  void SetUp() override {
    TDataSetSuite::SetUp();
    // The global format settings are saved after the base setup and fixed here. Expected texts
    // such as "1.50", "-0.05" and "13:00:00" then do not depend on the machine's locale.
    saved_ = FormatSettings;
    FormatSettings.DecimalSeparator = '.';
    FormatSettings.ThousandSeparator = ',';
    FormatSettings.LongTimeFormat = "hh:nn:ss";
  }
  void TearDown() override {
    // The globals are restored before the base teardown, so suites run afterwards see the original
    // separators and time format.
    FormatSettings = saved_;
    TDataSetSuite::TearDown();
  }

  // The two rows, first one current, editable in the cache.
  TCacheDataSet* Open(const String& Columns, TFIBDatabase* Database = nullptr) {
    // Ordering by ID makes the fully filled row 1 current after First(). The update statement
    // touches only ID, so a post leaves the other columns unchanged in the table.
    TCacheDataSet* ds = NewDataSet("select " + Columns + " from T_F order by ID", Database);
    ds->UpdateSQL()->SetText("update T_F set ID = ?ID where ID = ?OLD_ID");
    ds->Open();
    ds->First();
    return ds;
  }

  // A copy of the global FormatSettings taken in SetUp and written back in TearDown.
  TFormatSettings saved_;
};

TEST_F(FieldClassesTest, IntegersReadAsBooleans) {
  TCacheDataSet* ds = Open("SH, LO");
  TField* sh = ds->FieldByName("SH");
  TField* lo = ds->FieldByName("LO");
  EXPECT_TRUE(sh->AsBoolean());
  EXPECT_FALSE(lo->AsBoolean());  // only values above 0 are true
  ds->Edit();
  sh->SetAsBoolean(false);
  lo->SetAsBoolean(true);
  EXPECT_EQ(sh->AsInteger(), 0);
  EXPECT_EQ(lo->AsInteger(), 1);
  // Clear makes the field NULL within the edit. The Cancel below discards the whole edit, which
  // brings LO back to -3.
  lo->Clear();
  EXPECT_TRUE(lo->IsNull());
  ds->Cancel();
  EXPECT_EQ(lo->AsInteger(), -3);
}

// The accepted bounds are the largest scaled integers divided by 10^2. For N92 that is 2147483647
// / 100 = 21474836.47, and for N42 it is 32767 / 100 = 327.67. One hundredth more is refused.
TEST_F(FieldClassesTest, FloatFieldsKeepToTheColumnsRange) {
  TCacheDataSet* ds = Open("N92, N42, DP");
  auto* n92 = dynamic_cast<TFIBFloatField*>(ds->FieldByName("N92"));
  auto* n42 = dynamic_cast<TFIBFloatField*>(ds->FieldByName("N42"));
  ASSERT_NE(n92, nullptr);
  ASSERT_NE(n42, nullptr);
  EXPECT_EQ(n92->AsFloat(), 123.45);
  ds->Edit();
  struct TCase {
    TFIBFloatField* Field;
    double Value;
    bool Accepted;
  } cases[] = {{n92, 21474836.47, true},  {n92, 21474836.48, false}, {n92, -21474836.47, true},
               {n92, -21474836.48, false}, {n42, 327.67, true},       {n42, 327.68, false},
               {n42, -327.67, true}};
  for (const TCase& c : cases) {
    if (c.Accepted) {
      c.Field->SetAsFloat(c.Value);
      EXPECT_EQ(c.Field->AsFloat(), c.Value);
    } else {
      EXPECT_THROW(c.Field->SetAsFloat(c.Value), EDatabaseError) << c.Value;
    }
  }
  // Rounded to the column's decimals before storing.
  n92->SetAsFloat(1.006);
  // 1.006 rounds to 1.01 at two decimals, and AsFloat reads back exactly that value.
  EXPECT_EQ(n92->AsFloat(), 1.01);
  TBuffer b(ds);
  // Without the rounding the record still takes the nearest scaled integer
  // of the value as written.
  n42->SetRoundByScale(false);
  n42->SetAsFloat(12.345);
  // The active record buffer is copied out so the test can inspect the raw stored integer rather
  // than the converted value.
  std::memcpy(b.Get(), ds->GetActiveRecordBuffer(), static_cast<size_t>(ds->RecordBufferSize()));
  // 12.345 * 100 = 1234.5 is stored as 1235 in the second column's 16-bit slot.
  EXPECT_EQ(b.Value<int16_t>(1), 1235);
  ds->Cancel();
  auto* dp = dynamic_cast<TFIBFloatField*>(ds->FieldByName("DP"));
  dp->SetDisplayFormat("  0.00 ");
  // The spaces around the format do not appear in the text.
  EXPECT_EQ(dp->DisplayText(), "1.50");
}

TEST_F(FieldClassesTest, BcdFieldsKeepTheScaledInteger) {
  TCacheDataSet* ds = Open("N184, N182, N180");
  auto* n184 = dynamic_cast<TFIBBCDField*>(ds->FieldByName("N184"));
  auto* n182 = dynamic_cast<TFIBBCDField*>(ds->FieldByName("N182"));
  auto* n180 = dynamic_cast<TFIBBCDField*>(ds->FieldByName("N180"));
  ASSERT_TRUE(n184 && n182 && n180);
  // An 18-digit numeric is held in 8 bytes. Size reports its scale: 4 for N184 and 0 for N180.
  EXPECT_EQ(n184->DataSize(), 8);
  EXPECT_EQ(n184->Size(), 4);
  EXPECT_EQ(n180->Size(), 0);
  Int64 raw;
  ASSERT_TRUE(n184->GetScaled(raw));
  EXPECT_EQ(raw, 123456789);
  // A currency also carries four decimals, so for scale 4 its value equals the raw scaled integer
  // 123456789.
  EXPECT_EQ(n184->AsCurrency().Value, 123456789);
  EXPECT_EQ(n184->AsString(), "12345.6789");
  EXPECT_EQ(BcdToStr(n184->AsBCD()), "12345.6789");
  EXPECT_DOUBLE_EQ(n184->AsFloat(), 12345.6789);
  EXPECT_EQ(n184->AsInteger(), 12345);
  // -0.05 is -500 in currency units of 10^-4.
  EXPECT_EQ(n182->AsCurrency().Value, -500);
  EXPECT_EQ(n182->AsString(), "-0.05");
  EXPECT_EQ(n180->AsVariant().VarType(), varInt64);
  EXPECT_EQ(n180->AsLargeInt(), 42);
  n182->SetDisplayFormat("#,##0.00");
  EXPECT_EQ(n182->DisplayText(), "-0.05");

  ds->Edit();
  n184->SetAsString("-1.5");
  // "-1.5" becomes -1.5 * 10^4 = -15000.
  EXPECT_EQ(n184->AsCurrency().Value, -15000);
  n184->SetValue(Variant(static_cast<long long>(7)));  // a whole number
  EXPECT_EQ(n184->AsString(), "7");
  ASSERT_TRUE(n184->GetScaled(raw));
  // A whole 7 is stored as 7 * 10^4. AsString above shows it without trailing zeros.
  EXPECT_EQ(raw, 70000);
  n184->SetValue(Variant(1.23456));  // rounded to 4 decimals
  ASSERT_TRUE(n184->GetScaled(raw));
  // 1.23456 rounds to 1.2346, which is the scaled integer 12346.
  EXPECT_EQ(raw, 12346);
  n184->SetAsBCD(StrToBcd("2.5"));
  EXPECT_EQ(n184->AsCurrency().Value, 25000);
  n184->SetMaxValue(::Currency::FromInt(100));
  // With a maximum of 100, setting 101 raises an error and 99.5 below is accepted.
  EXPECT_THROW(n184->SetAsCurrency(::Currency::FromInt(101)), EDatabaseError);
  n184->SetAsCurrency(::Currency::FromDouble(99.5));
  EXPECT_EQ(n184->AsString(), "99.5");
  EXPECT_TRUE(n184->IsValueChanged());
  n180->SetAsString("43");
  EXPECT_EQ(n180->AsLargeInt(), 43);
  // An empty text makes the BCD field NULL.
  n180->SetAsString("");
  EXPECT_TRUE(n180->IsNull());
  ds->Cancel();
  // Cancel clears the changed flag that the edits above had set.
  EXPECT_FALSE(n184->IsValueChanged());
  ds->Next();
  EXPECT_TRUE(n184->IsNull());
  EXPECT_EQ(n184->AsString(), "");
  EXPECT_TRUE(VarIsNull(n184->AsVariant()));
}

TEST_F(FieldClassesTest, LargeIntegersAndTheirOldValues) {
  TCacheDataSet* ds = NewDataSet("select BI from T_F order by ID");
  ds->UpdateSQL()->SetText("update T_F set BI = ?BI where ID = 1");
  // Without this prepare option, BI would not come out as a TFIBLargeIntField and the cast below
  // would give null.
  ds->SetPrepareOptions(ds->PrepareOptions() + TpPrepareOptions{psUseLargeIntField});
  ds->Open();
  ds->First();
  auto* bi = dynamic_cast<TFIBLargeIntField*>(ds->FieldByName("BI"));
  ASSERT_NE(bi, nullptr);
  EXPECT_EQ(bi->AsLargeInt(), 9000000000000000001LL);
  ds->Edit();
  // This saves the unchanged active buffer as the old record, so OldAsLargeInt still reads the
  // original value after SetValue.
  ds->SaveOldRecord(ds->GetActiveRecordBuffer());
  bi->SetValue(Variant(static_cast<long long>(-5)));
  EXPECT_EQ(bi->AsLargeInt(), -5);
  EXPECT_EQ(bi->OldAsLargeInt(), 9000000000000000001LL);
  bi->SetValue(Null());
  EXPECT_TRUE(bi->IsNull());
  ds->Cancel();
}

TEST_F(FieldClassesTest, BooleanFieldTexts) {
  TCacheDataSet* ds = Open("BO");
  auto* bo = dynamic_cast<TFIBBooleanField*>(ds->FieldByName("BO"));
  ASSERT_NE(bo, nullptr);
  EXPECT_EQ(bo->DataSize(), 1);  // Firebird's BOOLEAN: one byte
  EXPECT_TRUE(bo->AsBoolean());
  EXPECT_EQ(bo->AsInteger(), 1);
  EXPECT_EQ(bo->AsString(), "True");
  EXPECT_EQ(bo->AsVariant().VarType(), varBoolean);
  ds->Edit();
  struct TCase {
    const char* Text;
    bool Value;
  } cases[] = {{"false", false}, {"true", true}, {"0", false}, {"T", true}, {"F", false}, {"1", true}};
  for (const TCase& c : cases) {
    bo->SetAsString(c.Text);
    EXPECT_EQ(bo->AsBoolean(), c.Value) << c.Text;
  }
  // "t" is not "T": the inherited conversion decides (here it knows "Yes"
  // and "No" only).
  bo->SetDisplayValues("Yes;No");
  EXPECT_THROW(bo->SetAsString("t"), EDatabaseError);
  // This changes the text shown for true, as the AsString check below shows.
  bo->SetStringTrue("\xD0\x94\xD0\xB0");  // Да
  bo->SetAsBoolean(false);
  bo->SetAsString("\xD0\xB4\xD0\xB0");  // да, compared without case
  EXPECT_TRUE(bo->AsBoolean());
  EXPECT_EQ(bo->AsString(), "\xD0\x94\xD0\xB0");
  bo->SetAsInteger(-7);
  // -7 reads as true here, unlike the integer field at the top, where a negative value reads as
  // false.
  EXPECT_TRUE(bo->AsBoolean());
  ds->Cancel();
  ds->Next();
  // In row 2 the boolean is NULL, so it gives an empty text and a Null variant.
  EXPECT_EQ(bo->AsString(), "");
  EXPECT_TRUE(VarIsNull(bo->AsVariant()));
}

TEST_F(FieldClassesTest, TimesShowTheirMilliseconds) {
  TCacheDataSet* ds = Open("TM, TS");
  auto* tm = dynamic_cast<TFIBTimeField*>(ds->FieldByName("TM"));
  auto* ts = dynamic_cast<TFIBDateTimeField*>(ds->FieldByName("TS"));
  ASSERT_TRUE(tm && ts);
  // Without ShowMsec, the LongTimeFormat set in SetUp gives whole seconds only.
  EXPECT_EQ(tm->DisplayText(), "13:00:00");
  tm->SetShowMsec(true);
  EXPECT_EQ(tm->DisplayText(), "13:00:00.5");  // 5 ms, written without padding
  ts->SetShowMsec(true);
  ts->SetDisplayFormat("hh:nn:ss");
  // The timestamp's fraction .0060 is 6 ms, shown as ".6" after the display format.
  EXPECT_EQ(ts->DisplayText(), "03:04:05.6");
  ds->Next();
  EXPECT_EQ(tm->DisplayText(), "");
}

TEST_F(FieldClassesTest, StringFieldsOnANonUnicodeAttachment) {
  // A second attachment with the WIN1251 character set. W is declared with that set.
  TFIBDatabase* win = Connect("WIN1251");
  TCacheDataSet* ds = Open("W, RDB$DB_KEY", win);
  auto* w = dynamic_cast<TFIBStringField*>(ds->FieldByName("W"));
  auto* key = dynamic_cast<TFIBStringField*>(ds->FieldByName("DB_KEY"));
  ASSERT_TRUE(w && key);
  EXPECT_EQ(w->AsString(), "abc");
  // A database key: 8 bytes as 16 hexadecimal digits.
  const String hex = key->AsString();
  EXPECT_EQ(hex.size(), 16u) << hex;
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), String::npos) << hex;
  // On this attachment EmptyStrToNull starts out true.
  EXPECT_TRUE(w->EmptyStrToNull());
  ds->Edit();
  w->SetAsString("");
  EXPECT_TRUE(w->IsNull());  // an empty text is NULL here
  w->SetEmptyStrToNull(false);
  w->SetAsString("");
  EXPECT_FALSE(w->IsNull());
  w->SetAsString("abcdefghijklmn");
  EXPECT_EQ(w->AsString(), "abcdefghij");  // cut to the column
  w->Clear();
  EXPECT_TRUE(w->IsNull());
  ds->Cancel();
  // Cancel brings back the text that was read from the table.
  EXPECT_EQ(w->AsString(), "abc");
}

TEST_F(FieldClassesTest, WideStringsOnAUnicodeAttachment) {
  TCacheDataSet* ds = Open("V");
  auto* v = dynamic_cast<TFIBWideStringField*>(ds->FieldByName("V"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Size(), 10);
  EXPECT_EQ(v->DataSize(), 41);  // 10 characters of up to 4 bytes
  EXPECT_EQ(v->AsWideString(), u"xyz");
  ds->Edit();
  // Text set as UTF-8 is stored as its wide value would be, valid or not
  // (cut bytes, overlong forms, surrogates, a byte order mark).
  for (const std::string& text : {std::string("a\xF0\x9F\x98\x80" "b"), std::string(9, 'x') + "\xC3\xA9",
                                   std::string("ab\xC3"), std::string("\x80z"), std::string("\xC0\xAF"),
                                   std::string("\xED\xA0\x80"), std::string("\xEF\xBB\xBF" "bom")}) {
    // Each text is first set through its wide conversion. The string read back is the reference
    // for setting the same bytes as UTF-8.
    v->SetAsWideString(Utf8ToWide(text));
    const String wide = v->AsString();
    v->SetAsString(text);
    EXPECT_EQ(v->AsString(), wide) << text;
  }
  v->SetAsString("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  EXPECT_EQ(v->AsWideString(), u"\u041F\u0440\u0438\u0432\u0435\u0442");
  // Post writes the edited record into the cache. Record 0 is then read back raw from the cache.
  ds->Post();
  TBuffer b(ds);
  ds->ReadRecordFromCache(0, b.Get(), false);
  // The stored-apart text holds the UTF-8 bytes of the value that was set.
  EXPECT_EQ(b.Apart(0), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

TEST_F(FieldClassesTest, GuidFields) {
  TCacheDataSet* ds = NewDataSet("select G16 from T_F order by ID");
  ds->UpdateSQL()->SetText("update T_F set G16 = ?G16 where ID = 1");
  // Prepare comes before Open so the field definition can be changed before the fields are
  // created.
  ds->Prepare();
  // The column as the repository marks a GUID domain.
  ds->FieldDefs()->Items(0)->SetDataType(ftGuid);
  ds->FieldDefs()->Items(0)->SetSize(38);
  ds->FieldDefs()->SetUpdated(true);
  ds->Open();
  ds->First();
  EXPECT_FALSE(ds->FieldDescrList()->Items(0)->InCollection);  // a CHAR(16) GUID stays inside
  EXPECT_EQ(ds->FieldDescrList()->Items(0)->Kind, fdkGuid);
  auto* g = dynamic_cast<TFIBGuidField*>(ds->FieldByName("G16"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->DataSize(), 16);
  // The first three groups read their bytes in reverse order. So 00 11 22 33 gives 33221100, 44 55
  // gives 5544 and 66 77 gives 7766, while the last eight bytes keep their order.
  EXPECT_EQ(g->AsString(), "{33221100-5544-7766-8899-AABBCCDDEEFF}");
  EXPECT_EQ(g->AsVariant().AsString(), g->AsString());
  ds->Edit();
  g->SetAsString("{01020304-0506-0708-090A-0B0C0D0E0F10}");
  TBuffer b(ds);
  std::memcpy(b.Get(), ds->GetActiveRecordBuffer(), static_cast<size_t>(ds->RecordBufferSize()));
  // Writing reverses the same groups: 01020304 is stored as 04 03 02 01.
  EXPECT_EQ(b.Bytes(0, 16), std::string("\x04\x03\x02\x01\x06\x05\x08\x07\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16));
  g->SetAsString("");
  EXPECT_TRUE(g->IsNull());
  g->SetAsGuid(StringToGUID("{01020304-0506-0708-090A-0B0C0D0E0F10}"));
  EXPECT_FALSE(g->IsNull());
  g->SetAsGuid(TGUID());
  // An all-zero GUID is treated as NULL, as an empty text is above.
  EXPECT_TRUE(g->IsNull());
  EXPECT_THROW(g->SetAsString("not a guid"), EConvertError);
  ds->Cancel();
  ds->Close();

  // Sizes a persistent GUID field accepts.
  auto* persistent = new TFIBGuidField(form_);
  EXPECT_NO_THROW(persistent->SetSize(16));
  try {
    persistent->SetSize(20);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Invalid field size");
  }
}

TEST_F(FieldClassesTest, BlobAndArrayFields) {
  TCacheDataSet* ds = Open("TXT, AR");
  TField* txt = ds->FieldByName("TXT");
  TField* ar = ds->FieldByName("AR");
  EXPECT_STREQ(txt->ClassName().c_str(), "TFIBMemoField");
  EXPECT_FALSE(txt->IsNull());  // from the record's null flag, no server call
  // The array field shows "(Array)" even though AR is NULL in row 1.
  EXPECT_EQ(ar->DisplayText(), "(Array)");
  ds->Next();
  EXPECT_TRUE(txt->IsNull());
  EXPECT_TRUE(VarIsNull(txt->AsVariant()));
}

TEST_F(FieldClassesTest, CalculatedValuesLiveInTheCalculatedArea) {
  TCacheDataSet* ds = NewDataSet("select ID, LO from T_F order by ID");
  // poCacheCalcFields keeps calculated values with the cached records. The fields are added before
  // Open so LABEL exists as a calculated field of 12 characters.
  ds->SetOptions(ds->Options() + TpFIBDsOptions{poCacheCalcFields});
  auto* id = new TFIBIntegerField(ds);
  id->SetFieldName("ID");
  id->SetDataSet(ds);
  auto* lo = new TFIBIntegerField(ds);
  lo->SetFieldName("LO");
  lo->SetDataSet(ds);
  auto* label = new TFIBStringField(ds);
  label->SetFieldName("LABEL");
  label->SetSize(12);
  label->SetFieldKind(fkCalculated);
  label->SetDataSet(ds);
  int computed = 0;
  // The handler counts its calls, so the test can show that revisiting rows does not recompute
  // LABEL.
  ds->SetOnCalcFields({form_, [&](TDataSet* d) {
                         ++computed;
                         d->FieldByName("LABEL")->SetAsString("id " + d->FieldByName("ID")->AsString());
                       }});
  ds->Open();
  ds->First();
  EXPECT_EQ(label->AsString(), "id 1");
  ds->Next();
  EXPECT_EQ(label->AsString(), "id 2");
  // Kept with the records: reading them again computes nothing.
  const int before = computed;
  ds->First();
  ds->Next();
  EXPECT_EQ(computed, before);
  EXPECT_EQ(label->AsString(), "id 2");
  TBuffer b(ds);
  ds->ReadRecordFromCache(0, b.Get(), false);
  // The cached record's status byte carries the bit that marks its calculated values as stored.
  EXPECT_NE(b.Get()[kCachedStatusOffset] & kCalcCachedBit, 0);
}

}  // namespace
