// Parameters and BCD values.
#include "platform/rtl/FMTBcd.h"
#include "tests/platform/db/DbFixture.h"

namespace {

class ParamsBcdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are saved before the change so that TearDown restores them exactly for the
    // tests that run later.
    saved_ = FormatSettings;
    FormatSettings.DecimalSeparator = '.';
  }
  void TearDown() override { FormatSettings = saved_; }
  TFormatSettings saved_;
};

TEST_F(ParamsBcdTest, BcdTextCurrencyAndLimits) {
  struct Case {
    const char* text;
    const char* back;
    int precision, scale;
  };
  // Each case gives the input text, the text BcdToStr returns, and the expected precision and
  // scale; "007" loses its leading zeros, "-0" loses its sign, and "-0.50" keeps the trailing zero
  // of its scale.
  const Case cases[] = {
      {"12.34", "12.34", 4, 2}, {"-0.50", "-0.50", 2, 2}, {"007", "7", 1, 0},
      {" 0 ", "0", 1, 0},       {"-0", "0", 1, 0},       {"123456789012345678901234567890.12", "123456789012345678901234567890.12", 32, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TBcd b = StrToBcd(c.text);
    EXPECT_EQ(BcdToStr(b), c.back);
    EXPECT_EQ(BcdPrecision(b), c.precision);
    EXPECT_EQ(BcdScale(b), c.scale);
  }
  // Malformed text, empty text and text of 70 digits each throw EConvertError rather than yield a
  // value.
  EXPECT_THROW(StrToBcd("1.2.3"), EConvertError);
  EXPECT_THROW(StrToBcd(""), EConvertError);
  EXPECT_THROW(StrToBcd(String(70, '9')), EConvertError);

  TBcd b;
  // A raw Currency value counts ten-thousandths, so -123456 is -12.3456, which rounds to -12.35 at
  // scale 2.
  ASSERT_TRUE(CurrToBCD(Currency::FromRaw(-123456), b, 32, 2));  // -12.3456 -> -12.35
  EXPECT_EQ(BcdToStr(b), "-12.35");
  Currency c;
  ASSERT_TRUE(BCDToCurr(StrToBcd("1.00005"), c));
  // In raw units 1.00005 is 10000.5, which rounds to 10001.
  EXPECT_EQ(c.Value, 10001);  // half away from zero
  // 10^15 is above Currency's largest value, 922337203685477.5807, so the conversion reports
  // false.
  EXPECT_FALSE(BCDToCurr(StrToBcd("1000000000000000"), c));
  EXPECT_FALSE(CurrToBCD(Currency::FromInt(123), b, 2, 0));  // three digits do not fit in two
  // The lowest Currency value converts to a raw value of exactly INT64_MIN.
  ASSERT_TRUE(BCDToCurr(StrToBcd("-922337203685477.5808"), c));
  EXPECT_EQ(c.Value, INT64_MIN);

  EXPECT_DOUBLE_EQ(BcdToDouble(StrToBcd("-2.5")), -2.5);
  EXPECT_EQ(BcdToStr(DoubleToBcd(0.1)), "0.1");
  EXPECT_EQ(BcdToStr(DoubleToBcd(1e20)), "100000000000000000000");
  // Conversion to an integer truncates toward zero, so -99.9 gives -99.
  EXPECT_EQ(BcdToInt64(StrToBcd("-99.9")), -99);
  EXPECT_EQ(BcdToStr(Int64ToBcd(INT64_MIN)), "-9223372036854775808");
  // Twenty nines exceed the int64 range of about 9.22 * 10^18.
  EXPECT_THROW(BcdToInt64(StrToBcd("99999999999999999999")), EBcdOverflowException);
  EXPECT_LT(BcdCompare(StrToBcd("-1"), StrToBcd("0.5")), 0);
  // Comparison is by value, so trailing zeros in the scale do not matter.
  EXPECT_EQ(BcdCompare(StrToBcd("1.50"), StrToBcd("1.5")), 0);
  EXPECT_GT(BcdCompare(StrToBcd("10"), StrToBcd("9.99")), 0);
  TBcd n;
  // At scale 2, 2.345 rounds up to 2.35 and fits in a precision of 10.
  ASSERT_TRUE(NormalizeBcd(StrToBcd("2.345"), n, 10, 2));
  EXPECT_EQ(BcdToStr(n), "2.35");
  // 123.4 at scale 2 needs 5 digits, more than the precision of 3, so normalizing fails.
  EXPECT_FALSE(NormalizeBcd(StrToBcd("123.4"), n, 3, 2));
}

TEST_F(ParamsBcdTest, BcdAddIsExactAcrossScalesSignsAndCarries) {
  const struct {
    const char *a, *b, *sum;
  } cases[] = {
      {"12345678901234.5678", "1", "12345678901235.5678"},
      {"12345678901234.5678", "-1", "12345678901233.5678"},
      {"9007199254740993", "1", "9007199254740994"},  // beyond a double's integers
      {"99999999999999.9999", "0.0001", "100000000000000.0000"},
      {"-0.0001", "1", "0.9999"},
      {"0.5", "-1.25", "-0.75"},
      {"-3", "3", "0"},
      {"-9223372036854775808", "-1", "-9223372036854775809"},
  };
  // Each sum is checked in both operand orders, so adding is the same either way.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + c.b);
    EXPECT_EQ(BcdToStr(BcdAdd(StrToBcd(c.a), StrToBcd(c.b))), c.sum);
    EXPECT_EQ(BcdToStr(BcdAdd(StrToBcd(c.b), StrToBcd(c.a))), c.sum);
  }
  // Zero from opposite signs carries no negative sign.
  EXPECT_FALSE(IsBcdNegative(BcdAdd(StrToBcd("-3"), StrToBcd("3"))));
  // Adding 1 to 64 nines carries into a 65th digit, and the test expects this to throw
  // EBcdOverflowException.
  EXPECT_THROW(BcdAdd(StrToBcd(String(64, '9')), StrToBcd("1")), EBcdOverflowException);
}

TEST_F(ParamsBcdTest, ParamsByNameTypesAndValues) {
  TParams params;
  TParam* id = params.CreateParam(ftInteger, "ID", ptInput);
  TParam* name = params.CreateParam(ftUnknown, "Name", ptInput);
  EXPECT_EQ(params.Count(), 2);
  // Lookup by name ignores case.
  EXPECT_EQ(params.ParamByName("name"), name);
  EXPECT_EQ(params.FindParam("none"), nullptr);
  // ParamByName throws where FindParam returns nullptr, and the message quotes the missing name.
  try {
    params.ParamByName("none");
    FAIL();
  } catch (EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'none' not found");
  }
  EXPECT_TRUE(id->IsNull());
  EXPECT_FALSE(id->Bound());
  // Setting a string value changes the type to ftString, even though the parameter was created as
  // ftInteger.
  id->SetAsString("42");
  EXPECT_EQ(id->DataType(), ftString);
  id->SetDataType(ftInteger);  // the value converts
  EXPECT_EQ(VarType(id->Value()), varInteger);
  EXPECT_EQ(id->AsInteger(), 42);
  name->SetValue(Variant("x"));  // an untyped parameter takes the value's type
  EXPECT_EQ(name->DataType(), ftString);
  EXPECT_TRUE(name->Bound());
  // Clear makes the value null but leaves the parameter bound, and a null value reads back as an
  // empty string.
  name->Clear();
  EXPECT_TRUE(name->IsNull());
  EXPECT_TRUE(name->Bound());
  EXPECT_EQ(name->AsString(), "");

  // The names are split at ';' and paired with the array's items in order; reading them back in
  // another order returns the values in that order.
  params.SetParamValues("ID;Name", VarArrayOf({7, "y"}));
  Variant both = params.ParamValues("Name;ID");
  EXPECT_EQ(VarArrayGet(both, 0).AsString(), "y");
  EXPECT_EQ(VarArrayGet(both, 1).AsInteger(), 7);

  TParam* d = params.CreateParam(ftUnknown, "D", ptInput);
  d->SetAsDate(EncodeDate(2020, 5, 6));
  EXPECT_EQ(d->DataType(), ftDate);
  EXPECT_DOUBLE_EQ(d->AsDateTime(), EncodeDate(2020, 5, 6));
  // Set as a BCD, 1.25 reads back at scale 4 as "1.2500", and the type becomes ftBCD.
  d->SetAsBCD(StrToBcd("1.25"));
  EXPECT_EQ(d->DataType(), ftBCD);
  EXPECT_EQ(BcdToStr(d->AsBCD()), "1.2500");
  EXPECT_EQ(d->GetDataSize(), 34);

  TParams copy;
  copy.CreateParam(ftUnknown, "ID", ptInput);
  // AssignValues fills copy's existing ID from params, giving 7, while copy still differs from
  // params as a whole.
  copy.AssignValues(&params);
  EXPECT_EQ(copy.ParamByName("ID")->AsInteger(), 7);
  EXPECT_FALSE(copy.IsEqual(&params));
  // RemoveParam only takes d out of the list, so the test frees it itself and the count returns to
  // 2.
  params.RemoveParam(d);
  delete d;
  EXPECT_EQ(params.Count(), 2);
}

TEST_F(ParamsBcdTest, ParamsFromFields) {
  auto ds = MakeDataSet(1);
  TParams params;
  TParam* p = params.CreateParam(ftUnknown, "", ptInput);
  // The unnamed, untyped parameter takes its name, type and value from the field; the data set's
  // first row holds "n1".
  p->AssignField(ds->FieldByName("NAME"));
  EXPECT_EQ(p->Name(), "NAME");
  EXPECT_EQ(p->DataType(), ftString);
  EXPECT_EQ(p->AsString(), "n1");
  TParam* q = params.CreateParam(ftUnknown, "Q", ptInput);
  q->Assign(p);
  EXPECT_TRUE(q->IsEqual(p));
  // The field is cleared in edit mode and assigned again, which gives a null parameter that stays
  // bound.
  ds->Edit();
  ds->FieldByName("NAME")->Clear();
  p->AssignField(ds->FieldByName("NAME"));
  EXPECT_TRUE(p->IsNull());
  EXPECT_TRUE(p->Bound());
}

}  // namespace
