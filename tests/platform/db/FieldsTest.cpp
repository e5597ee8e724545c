// Field classes: values through every accessor, texts, limits and errors,
// events, calculated and lookup fields.
#include <cstring>

#include "platform/rtl/Streams.h"
#include "tests/platform/db/DbFixture.h"

namespace {

// Format settings fixed for the texts compared here.
class FieldsTest : public ::testing::Test {
 protected:
  // Saves the global FormatSettings and then fixes every separator and format that the expected
  // texts depend on, so that results such as "$1,234.50" or "2024-02-29" do not vary with the
  // machine's settings. It then builds one field definition per field class, opens the dataset and
  // appends a row, so each test starts in insert state on a new row whose fields are all null.
  void SetUp() override {
    saved_ = FormatSettings;
    FormatSettings = TFormatSettings();
    FormatSettings.DecimalSeparator = '.';
    FormatSettings.ThousandSeparator = ',';
    FormatSettings.DateSeparator = '-';
    FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    FormatSettings.TimeSeparator = ':';
    FormatSettings.LongTimeFormat = "hh:nn:ss";
    FormatSettings.CurrencyString = "$";
    // CurrencyFormat 0 puts CurrencyString straight before the amount with no space, which is the
    // form "$1,234.50" expected below.
    FormatSettings.CurrencyFormat = 0;
    FormatSettings.CurrencyDecimals = 2;

    ds_.SetName("T");
    auto* defs = ds_.FieldDefs();
    defs->Add("S", ftString, 6);
    defs->Add("I", ftInteger);
    defs->Add("SI", ftSmallint);
    defs->Add("W", ftWord);
    defs->Add("L", ftLargeint);
    defs->Add("F", ftFloat);
    defs->Add("C", ftCurrency);
    defs->Add("B", ftBCD, 2);
    defs->Add("BO", ftBoolean);
    defs->Add("D", ftDate);
    defs->Add("T", ftTime);
    defs->Add("DT", ftDateTime);
    defs->Add("BY", ftBytes, 4);
    defs->Add("VB", ftVarBytes, 4);
    defs->Add("G", ftGuid, 38);
    defs->Add("WS", ftWideString, 3);
    defs->Add("M", ftMemo);
    defs->Add("AI", ftAutoInc);
    ds_.Open();
    // Append leaves the dataset in insert state, so the setters in the tests can write without an
    // explicit Edit.
    ds_.Append();
  }
  // Restores the saved settings so that tests outside this fixture see the original formats.
  void TearDown() override { FormatSettings = saved_; }

  // Returns the base TField*; tests cast it to the field's class when they need members of that
  // class.
  TField* F(const char* name) { return ds_.FieldByName(name); }

  TMemDataSet ds_{nullptr};
  TFormatSettings saved_;
};

TEST_F(FieldsTest, EachClassStoresAndReadsItsValue) {
  struct Case {
    const char* field;
    const char* set;  // text given to SetAsString
    const char* text;  // AsString afterwards
    const char* display;
    const char* cls;
  };
  const Case cases[] = {
      {"S", "abcdefgh", "abcdef", "abcdef", "TStringField"},
      {"I", " -42", "-42", "-42", "TIntegerField"},
      {"SI", "-32768", "-32768", "-32768", "TSmallintField"},
      {"W", "65535", "65535", "65535", "TWordField"},
      {"L", "-9223372036854775808", "-9223372036854775808", "-9223372036854775808", "TLargeintField"},
      {"F", "1.25", "1.25", "1.25", "TFloatField"},
      {"C", "1234.5", "1234.5", "$1,234.50", "TCurrencyField"},
      {"B", "12.345", "12.35", "12.35", "TBCDField"},
      {"BO", "f", "False", "False", "TBooleanField"},
      {"D", "2024-02-29", "2024-02-29", "2024-02-29", "TDateField"},
      {"T", "13:05:09", "13:05:09", "13:05:09", "TTimeField"},
      {"DT", "2024-02-29 13:05:09", "2024-02-29 13:05:09", "2024-02-29 13:05:09", "TDateTimeField"},
      {"BY", "ab", "ab", "(BYTES)", "TBytesField"},
      {"VB", "abcdef", "abcd", "(VARBYTES)", "TVarBytesField"},
      {"G", "{01234567-89AB-CDEF-0123-456789ABCDEF}", "{01234567-89AB-CDEF-0123-456789ABCDEF}",
       "{01234567-89AB-CDEF-0123-456789ABCDEF}", "TGuidField"},
      {"WS", "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C", "\xD0\x96\xD0\xB8\xD0\xB7", "\xD0\x96\xD0\xB8\xD0\xB7",
       "TWideStringField"},
      {"M", "a long memo text", "a long memo text", "(MEMO)", "TMemoField"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TField* f = F(c.field);
    EXPECT_EQ(f->ClassName(), c.cls);
    // The appended row is new, so each field is null before its first write.
    EXPECT_TRUE(f->IsNull());
    f->SetAsString(c.set);
    EXPECT_FALSE(f->IsNull());
    // A fixed-size byte field keeps all its bytes.
    String expected = c.text;
    // BY has size 4, so "ab" reads back followed by two zero bytes; the expected text is padded to
    // match.
    if (std::strcmp(c.field, "BY") == 0) expected.resize(4, '\0');
    EXPECT_EQ(f->AsString(), expected);
    EXPECT_EQ(f->DisplayText(), c.display);
  }
  // Post stores the row, so the reads that follow come from the stored record rather than the edit
  // buffer.
  ds_.Post();
  // The values survive the round trip through the stored row.
  EXPECT_EQ(F("I")->AsInteger(), -42);
  EXPECT_EQ(F("L")->AsLargeInt(), INT64_MIN);
  // Currency keeps four decimal places in its raw value, so 12.35 is raw 123500 (compare 15000
  // meaning 1.5 below).
  EXPECT_EQ(F("B")->AsCurrency(), Currency::FromRaw(123500));
  EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), EncodeDate(2024, 2, 29));
  // The date plus the time fraction is a floating-point sum, so a tolerance is used instead of
  // exact equality.
  EXPECT_NEAR(F("DT")->AsDateTime(), EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0), 1e-9);
  EXPECT_EQ(F("M")->AsString(), "a long memo text");
  // A memo's Text is its class text and not its content, which only AsString returns.
  EXPECT_EQ(F("M")->Text(), "(MEMO)");
  // AsGuid is a member of TGuidField only, hence the cast.
  EXPECT_EQ(dynamic_cast<TGuidField*>(F("G"))->AsGuid(), StringToGUID("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
  // Null shows empty texts and class texts in lower case.
  ds_.Edit();
  F("M")->Clear();
  F("I")->Clear();
  EXPECT_EQ(F("M")->DisplayText(), "(Memo)");
  EXPECT_EQ(F("I")->DisplayText(), "");
  // A cleared field's Value is a Null variant, not an empty one.
  EXPECT_TRUE(VarIsNull(F("I")->Value()));
}

TEST_F(FieldsTest, CrossTypeAccessors) {
  // 2.5 lies halfway between 2 and 3, and rounding goes to the even neighbour, giving 2.
  F("I")->SetAsFloat(2.5);  // half to even
  EXPECT_EQ(F("I")->AsInteger(), 2);
  // The string variant is parsed as an integer, so AsFloat then reads 17.0.
  F("I")->SetValue(Variant("17"));
  EXPECT_EQ(F("I")->AsString(), "17");
  EXPECT_DOUBLE_EQ(F("I")->AsFloat(), 17.0);
  // A string field stores "12" as text and parses it back when read as an integer.
  F("S")->SetAsInteger(12);
  EXPECT_EQ(F("S")->AsInteger(), 12);
  F("S")->SetAsBoolean(true);
  EXPECT_TRUE(F("S")->AsBoolean());
  F("BO")->SetValue(Variant(1));
  EXPECT_EQ(F("BO")->AsString(), "True");
  // Raw 15000 at four decimal places is 1.5.
  F("F")->SetAsCurrency(Currency::FromRaw(15000));
  EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 1.5);
  F("L")->SetAsInteger(-3);
  EXPECT_EQ(F("L")->Value().AsInt64(), -3);
  // 0.75 of a day is 18:00; the date field keeps only the day.
  F("D")->SetValue(VarFromDateTime(EncodeDate(2000, 1, 2) + 0.75));
  EXPECT_EQ(F("D")->AsString(), "2000-01-02");  // the time is dropped
  // A variable-bytes field with no value gives Null, not an empty array.
  Variant bytes = F("VB")->Value();
  EXPECT_TRUE(VarIsNull(bytes));
  // The array's indices run from 0 to 2, so the high bound is 2 and element 2 holds the last
  // value, 3.
  F("VB")->SetValue(VarArrayOf({1, 2, 3}));
  bytes = F("VB")->Value();
  ASSERT_TRUE(VarIsArray(bytes));
  EXPECT_EQ(VarArrayHighBound(bytes, 1), 2);
  EXPECT_EQ(VarArrayGet(bytes, 2).AsInteger(), 3);
  // Setting Null or Unassigned clears.
  F("I")->SetValue(Unassigned());
  EXPECT_TRUE(F("I")->IsNull());
}

TEST_F(FieldsTest, InvalidValuesAndAccessRaiseWithTheirTexts) {
  struct Case {
    const char* field;
    std::function<void(TField*)> act;
    const char* message;
  };
  // Each action must raise EDatabaseError with exactly this text. Any other exception type is not
  // caught and fails the test.
  const Case cases[] = {
      {"I", [](TField* f) { f->SetAsString("12a"); }, "'12a' is not a valid integer value for field 'I'"},
      {"SI", [](TField* f) { f->SetAsInteger(40000); },
       "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"W", [](TField* f) { f->SetAsString("-1"); },
       "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535"},
      {"F", [](TField* f) { f->SetAsString("1,5"); }, "'1,5' is not a valid floating point value for field 'F'"},
      {"BO", [](TField* f) { f->SetAsString("maybe"); }, "'maybe' is not a valid boolean value for field 'BO'"},
      {"I", [](TField* f) { f->AsDateTime(); }, "Cannot access field 'I' as type DateTime"},
      {"BO", [](TField* f) { f->SetAsFloat(1); }, "Cannot access field 'BO' as type Float"},
      {"L", [](TField* f) {
         // 1 << 40 is 1099511627776, which fits the largeint field but not a 32-bit integer, so
         // only the AsInteger read raises, naming the 32-bit bounds.
         f->SetAsLargeInt(INT64_C(1) << 40);
         f->AsInteger();
       },
       "1099511627776 is not a valid value for field 'L'. The allowed range is -2147483648 to 2147483647"},
      {"BY", [](TField* f) { f->SetText("x"); }, "Cannot access field 'BY' as type Text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.act(F(c.field));
      // Reached only when the action raised nothing.
      ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
      EXPECT_EQ(String(e.what()), c.message);
    }
  }
}

TEST_F(FieldsTest, RangesFormatsAndDisplayValues) {
  auto* i = static_cast<TIntegerField*>(F("I"));
  // The bounds are inclusive: 11 is refused and 10 is accepted.
  i->SetMinValue(1);
  i->SetMaxValue(10);
  EXPECT_THROW(i->SetAsInteger(11), EDatabaseError);
  i->SetAsInteger(10);
  // DisplayFormat shapes DisplayText and EditFormat shapes Text, so the same 10 shows as "10.0"
  // and edits as "10".
  i->SetDisplayFormat("#,##0.0");
  i->SetEditFormat("0");
  i->SetAsInteger(10);
  EXPECT_EQ(i->DisplayText(), "10.0");
  EXPECT_EQ(i->Text(), "10");

  auto* f = static_cast<TFloatField*>(F("F"));
  f->SetAsFloat(1234.5);
  // With Currency on, the display uses the currency format, while the edit text keeps two decimals
  // but has no symbol and no thousands separator.
  f->SetCurrency(true);
  EXPECT_EQ(f->DisplayText(), "$1,234.50");
  EXPECT_EQ(f->Text(), "1234.50");
  f->SetCurrency(false);
  // Precision 3 cannot show 1234.5 in fixed form, so the display switches to an exponent and gives
  // 1.23E3.
  f->SetPrecision(3);
  EXPECT_EQ(f->DisplayText(), "1.23E3");

  auto* b = static_cast<TBooleanField*>(F("BO"));
  // The text before the semicolon stands for true and the text after it for false. Input is
  // accepted as "y" or "NO"; an empty text sets null; and "t" is refused once these texts replace
  // the default ones.
  b->SetDisplayValues("Yes;No");
  b->SetAsString("y");
  EXPECT_TRUE(b->AsBoolean());
  EXPECT_EQ(b->DisplayText(), "Yes");
  b->SetAsString("NO");
  EXPECT_FALSE(b->AsBoolean());
  b->SetAsString("");
  EXPECT_TRUE(b->IsNull());
  EXPECT_THROW(b->SetAsString("t"), EDatabaseError);

  auto* dt = static_cast<TDateTimeField*>(F("DT"));
  dt->SetAsDateTime(EncodeDate(2024, 3, 1) + EncodeTime(8, 0, 0, 0));
  dt->SetDisplayFormat("dd.mm.yy hh:nn");
  EXPECT_EQ(dt->DisplayText(), "01.03.24 08:00");
  // The editor opens with the text shown, which reads back; AsString keeps
  // the settings' form, seconds included.
  EXPECT_EQ(dt->Text(), "01.03.24 08:00");
  EXPECT_EQ(dt->AsString(), "2024-03-01 08:00:00");
  // This format has no day, so the editor cannot read its own display back and falls back to the
  // AsString form.
  dt->SetDisplayFormat("mmmm yyyy");  // no day: edited as AsString
  EXPECT_EQ(dt->DisplayText(), "March 2024");
  EXPECT_EQ(dt->Text(), "2024-03-01 08:00:00");

  // A string cut to its size never splits a UTF-8 character.
  F("S")->SetAsString("ab\xD0\x96\xD0\x96");  // 2 + 4 bytes, size 6
  EXPECT_EQ(F("S")->AsString(), "ab\xD0\x96\xD0\x96");
  // Seven bytes: a cut at byte 6 would split the last multi-byte character, so that whole
  // character is dropped and five bytes remain.
  F("S")->SetAsString("abc\xD0\x96\xD0\x96");  // 3 + 4 bytes
  EXPECT_EQ(F("S")->AsString(), "abc\xD0\x96");
}

TEST_F(FieldsTest, TextEventsValidationAndChange) {
  TField* s = F("S");
  Log log;
  // The display flag is true for DisplayText and false for Text, which gives the "D:" and "E:"
  // prefixes.
  s->SetOnGetText([&](TField* f, String& text, bool display) {
    text = (display ? "D:" : "E:") + f->AsString();
  });
  // OnSetText replaces the default conversion, so "ok" is stored as "OK" and "bad" reaches
  // validation as "BAD".
  s->SetOnSetText([&](TField* f, const String& text) { f->SetAsString(UpperCase(text)); });
  // OnValidate runs before OnChange; throwing keeps the old value "OK" and skips OnChange, so the
  // log has no "change BAD".
  s->SetOnValidate([&](TField* f) {
    log.push_back("validate " + f->AsString());
    if (f->AsString() == "BAD") throw EDatabaseError("rejected");
  });
  s->SetOnChange([&](TField* f) { log.push_back("change " + f->AsString()); });
  s->SetText("ok");
  EXPECT_EQ(s->DisplayText(), "D:OK");
  EXPECT_EQ(s->Text(), "E:OK");
  EXPECT_THROW(s->SetText("bad"), EDatabaseError);
  EXPECT_EQ(s->AsString(), "OK");
  EXPECT_EQ(log, (Log{"validate OK", "change OK", "validate BAD"}));
  // During validation the field reads the incoming value, NULL included.
  s->SetOnValidate([&](TField* f) { log.push_back(f->IsNull() ? "null" : "value"); });
  // Clear validates with the field already reading null and then fires OnChange, where AsString
  // gives an empty text.
  s->Clear();
  EXPECT_EQ(log.back(), "change ");
  EXPECT_EQ(log[log.size() - 2], "null");
}

TEST_F(FieldsTest, TypedCharactersAreCheckedByTheFieldsValidChars) {
  struct Case {
    const char* field;
    WideChar ch;
    bool valid;
  };
  const Case cases[] = {
      {"S", u'a', true},   {"S", u'Ж', true},   {"S", 0xD83D, true},  // half of a 4-byte character
      {"WS", u'я', true},  {"I", u'7', true},   {"I", u'-', true},
      {"I", u'a', false},  {"I", u'Ж', false},  {"F", u'.', true},
      {"F", 0x00B2, false},  // superscript two is no digit
  };
  // On failure, the field name and the character code are printed.
  for (const Case& c : cases) EXPECT_EQ(F(c.field)->IsValidChar(c.ch), c.valid) << c.field << " " << int(c.ch);
  EXPECT_TRUE(F("I")->IsValidChar('5'));  // the byte form
  TField* s = F("S");
  // SetValidChars replaces the class's own set: digits plus bytes 128 to 255. So "x" is refused
  // while the non-ASCII character is still accepted.
  s->SetValidChars(CharSet::Range('0', '9') + CharSet::Range(128, 255));
  EXPECT_FALSE(s->IsValidChar(u'x'));
  EXPECT_TRUE(s->IsValidChar(u'ё'));
}

TEST_F(FieldsTest, OldValuesAndModifiedState) {
  F("I")->SetAsInteger(1);
  ds_.Post();
  ds_.Edit();
  F("I")->SetAsInteger(2);
  // During the edit, OldValue reads the posted row and NewValue reads the pending change.
  EXPECT_EQ(F("I")->OldValue().AsInteger(), 1);
  EXPECT_EQ(F("I")->NewValue().AsInteger(), 2);
  ds_.Post();
  ds_.Insert();
  // An inserted row has no stored version, so its OldValue is Null.
  EXPECT_TRUE(VarIsNull(F("I")->OldValue()));
}

TEST_F(FieldsTest, BlobStreamsAndFiles) {
  auto* m = static_cast<TMemoField*>(F("M"));
  TStringStream in("from a stream");
  // Loading from a stream marks the field modified; the 13 bytes are the length of "from a
  // stream".
  m->LoadFromStream(&in);
  EXPECT_TRUE(m->Modified());
  EXPECT_EQ(m->BlobSize(), 13);
  TStringStream out;
  m->SaveToStream(&out);
  EXPECT_EQ(out.DataString(), "from a stream");
  m->Clear();
  EXPECT_TRUE(m->IsNull());
  ds_.Post();
  // Post resets Modified, as the message states.
  EXPECT_FALSE(m->Modified()) << "each edit starts unmodified";
  // After Post the dataset is browsing, so a write raises until Edit is called.
  EXPECT_THROW(m->SetAsString("browse"), EDatabaseError);  // not editing
  ds_.Edit();
  m->SetAsString("changed");
  EXPECT_TRUE(m->Modified());
  // Cancel drops the change and the Modified flag with it.
  ds_.Cancel();
  EXPECT_FALSE(m->Modified());
}

TEST_F(FieldsTest, SizesNamesAndTypesAreChecked) {
  // The appended row is cancelled and the dataset closed before new field objects are created and
  // bound.
  ds_.Cancel();
  ds_.Close();
  auto* g = new TGuidField(&ds_);
  // The GUID definition above used 38; 20 is refused.
  EXPECT_THROW(g->SetSize(20), EDatabaseError);
  auto* i = new TIntegerField(&ds_);
  // An integer field refuses SetSize, even with the value 4.
  EXPECT_THROW(i->SetSize(4), EDatabaseError);
  auto* dup = new TIntegerField(&ds_);
  dup->SetFieldName("ID");
  dup->SetDataSet(&ds_);
  auto* again = new TIntegerField(&ds_);
  again->SetFieldName("id");
  try {
    // Names are compared without regard to case, so "id" collides with "ID"; the message is
    // prefixed with the dataset name "T".
    again->SetDataSet(&ds_);
    FAIL();
  } catch (EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "T: Duplicate field name 'id'");
  }
  auto* unnamed = new TIntegerField(&ds_);
  EXPECT_THROW(unnamed->SetDataSet(&ds_), EDatabaseError);
  // Persistent fields: ID has no definition.
  try {
    // Open matches the bound fields against FieldDefs, and no definition is named ID.
    ds_.Open();
    FAIL();
  } catch (EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "T: Field 'ID' not found");
  }
  // Renamed to S, the field now finds a definition, but that definition is a string while the
  // field is an integer.
  dup->SetFieldName("S");
  try {
    ds_.Open();
    FAIL();
  } catch (EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "T: Type mismatch for field 'S', expecting: Integer actual: String");
  }
}

// Record layouts computed from definitions must match what the field classes
// read and write.
TEST_F(FieldsTest, DataSizeOfEachClassMatchesTheBufferSizeOfItsType) {
  for (int i = 0; i < ds_.FieldCount(); ++i) {
    TField* f = ds_.Fields()->Fields(i);
    // The field's DataSize must equal the size computed from its type and Size, or records would
    // be read with the wrong layout.
    EXPECT_EQ(f->DataSize(), FieldDataSize(f->DataType(), f->Size())) << f->FieldName();
  }
}

TEST_F(FieldsTest, FieldListsValuesAndOrder) {
  F("I")->SetAsInteger(5);
  F("S")->SetAsString("x");
  // Names are split on semicolons with spaces ignored, and values come back as an array in the
  // listed order.
  Variant v = ds_.FieldValues("I; S");
  ASSERT_TRUE(VarIsArray(v));
  EXPECT_EQ(VarArrayGet(v, 0).AsInteger(), 5);
  EXPECT_EQ(VarArrayGet(v, 1).AsString(), "x");
  // Values are assigned in the order of the names given, so "y" goes to S and 6 to I.
  ds_.SetFieldValues("S;I", VarArrayOf({"y", 6}));
  EXPECT_EQ(F("I")->AsInteger(), 6);
  // A single name yields a plain value rather than an array, and the name "s" still matches S.
  EXPECT_EQ(ds_.FieldValues("s").AsString(), "y");
  std::vector<TField*> list;
  // A single unknown name fails the whole list.
  EXPECT_THROW(ds_.GetFieldList(list, "I;NOPE"), EDatabaseError);
  // Field numbers start at 1 and follow the definitions, so I, the second, is number 2.
  EXPECT_EQ(ds_.FieldByNumber(2), F("I"));
  F("I")->SetIndex(0);
  EXPECT_EQ(ds_.Fields()->Fields(0), F("I"));
  EXPECT_EQ(F("S")->Index(), 1);
  TStringList names;
  ds_.GetFieldNames(&names);
  EXPECT_EQ(names.Strings(0), "I");
  EXPECT_EQ(names.Count(), ds_.FieldCount());
}

// --- Calculated and lookup fields

TEST(CalcFieldsTest, CalculatedAreaLayoutAndValues) {
  TMemDataSet ds(nullptr);
  ds.FieldDefs()->Add("ID", ftInteger);
  auto* id = new TIntegerField(&ds);
  id->SetFieldName("ID");
  id->SetDataSet(&ds);
  auto* twice = new TIntegerField(&ds);
  twice->SetFieldName("TWICE");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(&ds);
  auto* label = new TStringField(&ds);
  label->SetFieldName("LABEL");
  label->SetSize(8);
  label->SetCalculated(true);
  label->SetDataSet(&ds);
  int calcs = 0;
  // Rows whose ID is null are skipped, so the calculated fields stay null for them.
  ds.SetOnCalcFields([&](TDataSet* d) {
    ++calcs;
    if (d->FieldByName("ID")->IsNull()) return;
    d->FieldByName("TWICE")->SetAsInteger(d->FieldByName("ID")->AsInteger() * 2);
    d->FieldByName("LABEL")->SetAsString("#" + d->FieldByName("ID")->AsString());
  });
  ds.Open();
  // One has-value byte, then the data, per calculated field.
  EXPECT_EQ(twice->Offset(), 0);
  // TWICE takes one byte plus a four-byte integer, so LABEL starts at 0 + 1 + 4 = 5.
  EXPECT_EQ(label->Offset(), 5);
  // A calculated field has no place in the stored record, hence -1.
  EXPECT_EQ(twice->FieldNo(), -1);
  ds.AppendRows({{3}, {4}});
  int before = calcs;
  // Moving to a record runs OnCalcFields, which raises the count.
  ds.First();
  EXPECT_GT(calcs, before);
  EXPECT_EQ(twice->AsInteger(), 6);
  EXPECT_EQ(label->AsString(), "#3");
  EXPECT_FALSE(twice->CanModify());
  // Editing recomputes after a data field changes (AutoCalcFields).
  ds.Edit();
  id->SetAsInteger(10);
  // Writing ID recomputes at once: 10 * 2 = 20.
  EXPECT_EQ(twice->AsInteger(), 20);
  ds.SetAutoCalcFields(false);
  id->SetAsInteger(11);
  // With AutoCalcFields off, writing 11 leaves the old result of 20.
  EXPECT_EQ(twice->AsInteger(), 20);
  ds.Cancel();
  EXPECT_GT(calcs, 0);
  // A calculated BLOB is refused when binding.
  ds.Close();
  auto* memo = new TMemoField(&ds);
  memo->SetFieldName("NOTE");
  memo->SetCalculated(true);
  memo->SetDataSet(&ds);
  // NOTE is a calculated memo, and Open refuses it.
  EXPECT_THROW(ds.Open(), EDatabaseError);
}

TEST(CalcFieldsTest, LookupFieldsWithAndWithoutCache) {
  auto names = MakeDataSet(3);  // ID 1..3, NAME n1..n3
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cached" : "not cached");
    TMemDataSet ds(nullptr);
    ds.FieldDefs()->Add("REF", ftInteger);
    auto* ref = new TIntegerField(&ds);
    ref->SetFieldName("REF");
    ref->SetDataSet(&ds);
    auto* name = new TStringField(&ds);
    name->SetFieldName("REF_NAME");
    // REF in this dataset is matched against ID in names, and NAME is read from the matching
    // record.
    name->SetLookup(true);
    name->SetKeyFields("REF");
    name->SetLookupDataSet(names.get());
    name->SetLookupKeyFields("ID");
    name->SetLookupResultField("NAME");
    name->SetLookupCache(cache);
    name->SetDataSet(&ds);
    ds.Open();
    if (cache) {
      // With the cache on, Open reads all three records of names into the lookup list.
      EXPECT_EQ(name->LookupList()->Count(), 3);
    }
    // Key 2 finds n2, key 9 finds no record and a null key is not looked up, so both give null.
    ds.AppendRows({{2}, {9}, {Null()}});
    ds.First();
    EXPECT_EQ(name->AsString(), "n2");
    ds.Next();
    EXPECT_TRUE(name->IsNull());
    ds.Next();
    EXPECT_TRUE(name->IsNull());
    // Lookups leave the lookup dataset where it was (filling the cache walks
    // it to its end).
    if (!cache) {
      // Without the cache each lookup restores the position of names, which stays on its first
      // record, ID 1.
      EXPECT_EQ(names->FieldByName("ID")->AsInteger(), 1);
    } else {
      EXPECT_TRUE(names->Eof());
    }
    ds.Close();
  }
  // Incomplete lookup information is refused at open.
  TMemDataSet ds(nullptr);
  ds.FieldDefs()->Add("REF", ftInteger);
  auto* bad = new TStringField(&ds);
  bad->SetFieldName("X");
  bad->SetLookup(true);
  bad->SetDataSet(&ds);
  try {
    // X is marked as a lookup field but has no keys, no lookup dataset and no result field.
    ds.Open();
    FAIL();
  } catch (EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Lookup information for field 'X' is incomplete");
  }
}

}  // namespace
