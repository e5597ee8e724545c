// The query dataset, the dataset factory of both families and the SQL-text
// helpers, on the embedded engine (and the stand-in desktop engine).
#include <gtest/gtest.h>

#include <iterator>
#include <limits>

#include "datalayer/B_DBFBPlus.h"
#include "datalayer/B_DBproc.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/FormStream.h"
#include "tests/datalayer/DataLayerFixture.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/FakeDBEngine.h"
#include "tests/support/MemDataSet.h"

namespace {

TFIBDatabase* g_default = nullptr;
TFIBDatabase* DefaultDatabase(TObject*) { return g_default; }

int g_conversions = 0;
void CountingConvert(const String& Text, String& Result) {
  ++g_conversions;
  Result = "/*c*/ " + Text;
}

class QueryTest : public dltest::TDataLayerTest<QueryTest> {
 public:
  static std::vector<std::string> Tables() {
    return {
        "create table PEOPLE (ID integer not null primary key, NAME varchar(30), CODE integer)",
        "insert into PEOPLE values (1, 'Bob', 3)",
        "insert into PEOPLE values (2, 'Ann', 2)",
        "insert into PEOPLE values (3, 'Bob', 1)",
        "insert into PEOPLE values (4, 'O''Brien', 5)",
        "insert into PEOPLE values (5, 'OBrien', 5)",
        "insert into PEOPLE values (6, 'O''''Brien', 5)",
        "create table FLT (ID integer not null primary key, D double precision)",
        "create table NUMS (ID integer not null primary key, N18 numeric(18,4), N9 numeric(9,2), "
        "D double precision, F float, B bigint, C numeric(15,2), N6 numeric(18,6))",
        // N6: neighbours one double field cannot tell apart.
        "insert into NUMS values (1, 1.5, -0.25, 2.5, 0.5, 9007199254740993, 12345678901.25, "
        "-123456789012.345678)",
        "insert into NUMS values (2, 99999999999999.9999, 0.01, -0.00001, -1.25, -1, -0.5, "
        "-123456789012.345679)",
        "insert into NUMS values (3, -99999999999999.9999, -9999999.99, 1e300, 1024, 0, 1, "
        "9223372036854.775807)",
        // A double that needs all 17 digits, and a float.
        "insert into NUMS values (4, 0.0001, 1.23, 0.1e0 + 0.2e0, 0.1, 2, 0.01, 9223372036854.775806)",
        // Each date, time and time stamp is its row's own; row 2 holds row
        // 1's values with day and month swapped or another fraction of the
        // same second.
        "create table DT (ID integer not null primary key, D date, T time, TS timestamp, B boolean)",
        "insert into DT values (1, '2024-03-05', '10:30:15.1234', '2024-03-05 10:30:15.1234', true)",
        "insert into DT values (2, '2024-05-03', '10:30:15.5678', '2024-05-03 10:30:15.1234', false)",
        "insert into DT values (3, '0001-01-01', '00:00:00.0000', '2024-05-03 00:00:00.0000', null)",
        "insert into DT values (4, '9999-12-31', '23:59:59.9999', '9999-12-31 23:59:59.9999', null)",
        "insert into DT values (5, '2024-12-01', '10:30:15.0000', '0001-01-01 00:00:00.0001', null)",
    };
  }

 protected:
  void SetUp() override {
    TDataLayerTest::SetUp();
    g_default = db_;
    g_conversions = 0;
  }
  // The IDs of Table's rows that Where selects, read on the database Other.
  String Ids(TFIBDatabase* Other, const String& Table, const String& Where) {
    TB_Query* q = NewQuery("select ID from " + Table + " where " + Where, Other);
    q->Open();
    const String result = Column(q, "ID");
    delete q;
    return result;
  }
};

TEST_F(QueryTest, TakesTheDefaultDatabaseAtItsFirstSQLOrAtPrepare) {
  GetDefaultDatabase = &DefaultDatabase;
  auto* early = new TB_Query(form_);
  EXPECT_EQ(early->Database(), nullptr);
  early->SQL()->SetText("select ID from PEOPLE where ID = 2");
  EXPECT_EQ(early->Database(), db_);

  // Text set while the host had no database yet: taken when it prepares.
  GetDefaultDatabase = &GetDefaultDatabaseNil;
  auto* late = new TB_Query(form_);
  late->SQL()->SetText("select ID from PEOPLE where ID = 3");
  EXPECT_EQ(late->Database(), nullptr);
  GetDefaultDatabase = &DefaultDatabase;
  late->Open();
  EXPECT_EQ(late->Database(), db_);
  EXPECT_EQ(Column(late, "ID"), "3");

  // One read from a form takes it in Loaded, with computed columns editable.
  ConvertSQLText = &CountingConvert;
  auto* loaded = dynamic_cast<TB_Query*>(CreateComponentFromText(
      "object Q: TB_Query\n  SQL.Strings = (\n    'select ID'\n    'from PEOPLE where ID = 1')\n"
      "  OrderBy = 'ID'\nend\n",
      form_));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Database(), db_);
  EXPECT_EQ(loaded->SelectSQL()->Text(), "/*c*/ select ID\r\nfrom PEOPLE where ID = 1\r\n");
  EXPECT_EQ(loaded->OrderBy(), "ID");
  EXPECT_TRUE(loaded->PrepareOptions().Contains(psCanEditComputedFields));
  EXPECT_FALSE(early->PrepareOptions().Contains(psCanEditComputedFields));
  for (TB_Query* q : {loaded, early}) {
    EXPECT_FALSE(q->PrepareOptions().Contains(psUseBooleanField));
    EXPECT_FALSE(q->PrepareOptions().Contains(psUseGuidField));
  }
  // SelectSQL is derived: never written to form data.
  const String written = WriteComponentToText(loaded);
  EXPECT_NE(written.find("SQL.Strings"), String::npos) << written;
  EXPECT_EQ(written.find("SelectSQL"), String::npos) << written;
}

TEST_F(QueryTest, SelectTextIsRewrittenOncePerRealChange) {
  ConvertSQLText = &CountingConvert;
  auto* q = NewQuery("");
  g_conversions = 0;
  TStringList lines;
  lines.SetText("select ID\nfrom PEOPLE\nwhere ID = 2");
  q->SetSQL(&lines);
  EXPECT_EQ(g_conversions, 1);
  EXPECT_EQ(q->SelectSQL()->Text(), "/*c*/ select ID\r\nfrom PEOPLE\r\nwhere ID = 2\r\n");
  q->SetSQL(&lines);
  EXPECT_EQ(g_conversions, 1) << "an equal text changes nothing";
  q->Open();
  EXPECT_EQ(Column(q, "ID"), "2");
  q->Close();
  lines.SetText("select ID from PEOPLE where ID = 3");
  q->SetSQL(&lines);
  EXPECT_EQ(q->SelectSQL()->Text(), "/*c*/ select ID from PEOPLE where ID = 3\r\n");
  q->Open();
  EXPECT_EQ(Column(q, "ID"), "3");
}

TEST_F(QueryTest, OrderBySortsTheOpenedRowsLocally) {
  auto* q = NewQuery("select ID, NAME, CODE from PEOPLE where ID <= 3 order by ID");
  q->Open();
  EXPECT_EQ(Column(q, "ID"), "1,2,3") << "no OrderBy: the server's order";
  q->Close();
  q->SetOrderBy(" NAME ; CODE ");
  q->Open();
  EXPECT_EQ(Column(q, "ID"), "2,3,1");
  q->Close();

  // A name that is no field: the open fails and leaves the dataset closed.
  q->SetOrderBy("NAME;NOPE");
  EXPECT_THROW(q->Open(), EDatabaseError);
  EXPECT_FALSE(q->Active());
  q->SetOrderBy("CODE");
  q->Open();
  EXPECT_EQ(Column(q, "ID"), "3,2,1");
}

TEST_F(QueryTest, FactoryMakesAQueryOfTheSameFamily) {
  ConvertSQLText = &CountingConvert;
  auto* source = NewQuery("select ID, NAME from PEOPLE");
  auto* plain = new TpFIBDataSet(form_);
  plain->SetDatabase(db_);
  plain->SelectSQL()->SetText("select ID from PEOPLE");
  EXPECT_EQ(GetDataSetSQL(source), "select ID, NAME from PEOPLE\r\n") << "the query's own text";
  EXPECT_EQ(GetDataSetSQL(plain), "select ID from PEOPLE\r\n");
  for (TDataSet* from : {static_cast<TDataSet*>(source), static_cast<TDataSet*>(plain)}) {
    auto* made = dynamic_cast<TB_Query*>(CreateQueryFor(form_, from, "select NAME from PEOPLE where ID = 2"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Owner(), form_);
    EXPECT_EQ(made->Database(), db_);
    EXPECT_FALSE(made->Active());
    EXPECT_EQ(made->SelectSQL()->Text(), "/*c*/ select NAME from PEOPLE where ID = 2\r\n");
    made->Open();
    EXPECT_EQ(Column(made, "NAME"), "Ann");
  }

  TMemDataSet memory(nullptr);
  EXPECT_EQ(CreateQueryFor(form_, &memory, "select 1 from RDB$DATABASE"), nullptr);
  EXPECT_EQ(GetDataSetSQL(&memory), "");

  // The engine family: a TQuery on the same database name.
  TQuery engineSource(nullptr);
  engineSource.SetDatabaseName("DB");
  try {
    CreateQueryFor(form_, &engineSource, "select * from ITEMS");
    ADD_FAILURE() << "no engine installed";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Message(), SEngineNotAvailable);
  }
  TFakeDBEngine engine;
  engine.AddTable("DB", "ITEMS", {{"ID", ftInteger}, {"NAME", ftString, 20}}).Rows = {{1, "one"}, {2, "two"}};
  auto* made = dynamic_cast<TQuery*>(CreateQueryFor(form_, &engineSource, "select * from ITEMS"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->DatabaseName(), "DB");
  EXPECT_EQ(GetDataSetSQL(made), "select * from ITEMS\r\n");
  made->Open();
  EXPECT_EQ(Column(made, "NAME"), "one,two");
  made->Close();
}

TEST_F(QueryTest, ConditionsFromValues) {
  struct Case {
    String Fields;
    Variant Values;
    String Expected;
  };
  const Case cases[] = {
      {"A;B", VarArrayOf({1, Null()}), "('1' = A) and (B is Null)"},
      {"A", VarArrayOf({1, 2, 3}), "('1' = A)"},
      {"A;B;C", VarArrayOf({"x"}), "('x' = A)"},
      {"A;;C", VarArrayOf({1, 2, 3}), "('1' = A) and ('3' = C)"},
      {"NAME", Variant("O'Brien"), "('O''Brien' = NAME)"},
      {"NAME;ID", Variant(""), "(NAME is Null)"},
      {"", Variant(5), ""},
      {"Имя", Variant("Пётр"), "('Пётр' = Имя)"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetKeyCondition(c.Fields, c.Values), c.Expected) << c.Fields;

  // A value with a quote selects exactly its row.
  for (const auto& [name, id] : {std::pair<String, String>{"O'Brien", "4"}, {"O''Brien", "6"}}) {
    auto* q = NewQuery("select ID from PEOPLE where " + GetKeyCondition("NAME;CODE", VarArrayOf({name, 5})));
    q->Open();
    EXPECT_EQ(Column(q, "ID"), id) << name;
  }
}

TEST_F(QueryTest, FieldValuesGoIntoSQLTextOutsideLiteralsAndComments) {
  TMemDataSet data(nullptr);
  data.FieldDefs()->Add("ID", ftInteger);
  data.FieldDefs()->Add("NAME", ftString, 20);
  data.FieldDefs()->Add("NOTE", ftString, 20);
  data.Open();
  data.AppendRows({{5, "O'Brien", Null()}});
  TDataSource source(nullptr);
  source.SetDataSet(&data);
  struct Case {
    const char* Text;
    const char* Expected;
  };
  const Case cases[] = {
      {"ID = :ID and X = :Y", "ID = '5' and X = :Y"},
      {"NAME = :NAME", "NAME = 'O''Brien'"},
      {"N = :NOTE", "N =  NULL "},
      {"':ID' || :ID", "':ID' || '5'"},
      {"'it''s :ID' :ID", "'it''s :ID' '5'"},
      {"/* :ID */ :ID -- :ID\n:ID", "/* :ID */ '5' -- :ID\n'5'"},
      {"\":ID\" = :id", "\":ID\" = '5'"},
      {"a : b:", "a : b:"},
      {"x = ':ID", "x = ':ID"},
      {"/* :ID", "/* :ID"},
  };
  for (const Case& c : cases) EXPECT_EQ(SubstituteFieldValues(&source, c.Text), c.Expected) << c.Text;

  EXPECT_EQ(SubstituteFieldValues(nullptr, ":ID"), ":ID");
  data.Close();
  EXPECT_EQ(SubstituteFieldValues(&source, ":ID"), ":ID");
}

// Under a locale whose decimal separator is ",", a number written into SQL
// text from a value still uses "." (the server reads "1,5" as no number):
// every numeric column type and its ends, as a field of the current record
// and as a key value, selects its own row (a NUMERIC of more than four
// decimals as the field of the record only: a key value of it is a double).
TEST_F(QueryTest, NumbersInSQLTextUseADotUnderACommaLocale) {
  TCommaLocale locale;
  auto* data = NewQuery("select * from NUMS order by ID");
  data->Open();
  TDataSource source(nullptr);
  source.SetDataSet(data);
  TFIBDatabase* other = Connect();
  auto ids = [&](const String& Where) { return Ids(other, "NUMS", Where); };
  for (; !data->Eof(); data->Next()) {
    const String id = data->FieldByName("ID")->AsString();
    for (const char* column : {"N18", "N9", "D", "F", "B", "C", "N6"}) {
      SCOPED_TRACE(id + " " + column);
      const String by_field = SubstituteFieldValues(&source, String(column) + " = :" + column);
      EXPECT_EQ(ids(by_field), id) << by_field;
      if (String(column) == "N6") continue;
      const String by_key = GetKeyCondition(column, data->FieldByName(column)->Value());
      EXPECT_EQ(ids(by_key), id) << by_key;
    }
  }
  // Values of every numeric variant type.
  TBcd bcd;
  ASSERT_TRUE(TryStrToBcd("-1234567,8901", bcd));
  struct Case {
    Variant Value;
    const char* Expected;
  };
  const Case cases[] = {
      // Floats as the exact expression, never quoted.
      {Variant(1.5), "((3e0 * power(2e0, -1)) = K)"},
      {Variant(0.1 + 0.2), "((1351079888211149e0 * power(2e0, -52)) = K)"},
      {Variant(-0.25f), "((-1e0 * power(2e0, -2)) = K)"},
      {Variant(Currency::FromRaw(-12345)), "('-1.2345' = K)"},
      {VarFMTBcdCreate(bcd), "('-1234567.8901' = K)"},
      {Variant(static_cast<long long>(-9007199254740993)), "('-9007199254740993' = K)"},
      {Variant("1,5"), "('1,5' = K)"},  // a text stays as it is
  };
  for (const Case& c : cases) EXPECT_EQ(GetKeyCondition("K", c.Value), c.Expected);
  EXPECT_EQ(GetKeyCondition("K;T", VarArrayOf({0.5, "a,b"})), "((1e0 * power(2e0, -1)) = K) and ('a,b' = T)");
}

// A double of the current record or a key value, written into SQL text,
// selects the row that holds exactly that double (stored through an
// ordinary parameter), where its shortest decimal text is read one binary
// place off or refused.
TEST_F(QueryTest, DoublesInSQLTextSelectTheirOwnRow) {
  const double values[] = {-10928588.983213553, 7.5719685560558675e-74, 2.6639237491200204e+241,
                           -0.011237625701452583, 2.2250738585072014e-308};
  auto* insert = new TFIBQuery(form_);
  insert->SetDatabase(db_);
  insert->SQL()->SetText("insert into FLT values (:ID, :D)");
  db_->DefaultTransaction()->StartTransaction();
  for (size_t i = 0; i < std::size(values); ++i) {
    insert->ParamByName("ID")->SetAsInteger(static_cast<Integer>(i + 1));
    insert->ParamByName("D")->SetAsDouble(values[i]);
    insert->ExecQuery();
  }
  db_->DefaultTransaction()->Commit();
  auto* data = NewQuery("select * from FLT order by ID");
  data->Open();
  TDataSource source(nullptr);
  source.SetDataSet(data);
  TFIBDatabase* other = Connect();
  auto ids = [&](const String& Where) { return Ids(other, "FLT", Where); };
  for (; !data->Eof(); data->Next()) {
    const String id = data->FieldByName("ID")->AsString();
    SCOPED_TRACE(id);
    EXPECT_EQ(data->FieldByName("D")->AsFloat(), values[data->FieldByName("ID")->AsInteger() - 1]);
    EXPECT_EQ(ids(SubstituteFieldValues(&source, "D = :D")), id);
    EXPECT_EQ(ids(GetKeyCondition("ID;D", VarArrayOf({data->FieldByName("ID")->Value(),
                                                         data->FieldByName("D")->Value()}))),
              id);
  }
  EXPECT_THROW(GetFieldCondition("D", std::numeric_limits<double>::infinity()), EConvertError);
}

// Under a locale that writes dates day first ("05/03/2024", which the server
// reads as May 3) and times in whole seconds, a date, time or time stamp
// written into SQL text from a value still selects exactly its own row: as a
// field of the current record and as a key value, read on another
// attachment; so does a Boolean whose field shows other texts.
TEST_F(QueryTest, DatesTimesAndBooleansInSQLTextSelectTheirOwnRowUnderAnyLocale) {
  TCommaLocale locale;
  auto* data = NewQuery("select * from DT order by ID");
  data->Open();
  auto* flag = dynamic_cast<TFIBBooleanField*>(data->FieldByName("B"));
  ASSERT_NE(flag, nullptr);
  flag->SetStringTrue("Да");
  flag->SetStringFalse("Нет");
  TDataSource source(nullptr);
  source.SetDataSet(data);
  TFIBDatabase* other = Connect();
  auto ids = [&](const String& Where) { return Ids(other, "DT", Where); };
  for (; !data->Eof(); data->Next()) {
    const String id = data->FieldByName("ID")->AsString();
    for (const char* column : {"D", "T", "TS", "B"}) {
      if (data->FieldByName(column)->IsNull()) continue;
      SCOPED_TRACE(id + " " + column);
      const String by_field = SubstituteFieldValues(&source, String(column) + " = :" + column);
      EXPECT_EQ(ids(by_field), id) << by_field;
      const String by_key = GetKeyCondition(column, data->FieldByName(column)->Value());
      EXPECT_EQ(ids(by_key), id) << by_key;
    }
    const String by_keys = GetKeyCondition("D;T;TS", data->FieldValues("D;T;TS"));
    EXPECT_EQ(ids(by_keys), id) << by_keys;
  }

  // A value alone does not tell its column type: a whole day is a date, a
  // value on day 0 (1899-12-30) a time of day, anything else a time stamp.
  const TDateTime day = EncodeDate(2024, 3, 5);
  const TDateTime time = (10 * 3600 + 30 * 60 + 15.1234) / 86400.0;
  struct Case {
    Variant Value;
    const char* Expected;
  };
  const Case cases[] = {
      {VarFromDateTime(day), "('2024-03-05' = K)"},
      {VarFromDateTime(time), "('10:30:15.1234' = K)"},
      {VarFromDateTime(0), "('00:00:00.0000' = K)"},
      {VarFromDateTime(day + time), "('2024-03-05 10:30:15.1234' = K)"},
      {VarFromDateTime(EncodeDate(1, 1, 1)), "('0001-01-01' = K)"},
      {Variant(true), "('TRUE' = K)"},
      {Variant(false), "('FALSE' = K)"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetKeyCondition("K", c.Value), c.Expected);
}

TEST_F(QueryTest, ParameterValuesCopiedByName) {
  auto* source = NewQuery("select ID from PEOPLE where ID = :ID");
  auto* target = NewQuery("select ID from PEOPLE where ID = :ID or CODE = :X");
  source->Params()->ByName("ID")->SetAsVariant(2);
  target->Params()->ByName("X")->SetAsVariant(1);
  CopyParamValues(source, target);
  target->Open();
  EXPECT_EQ(Column(target, "ID"), "2,3");

  TQuery engineSource(nullptr), engineTarget(nullptr);
  engineSource.SQL()->SetText("select * from T where ID = :ID");
  engineTarget.SQL()->SetText("select * from T where ID = :ID or X = :X");
  engineSource.ParamByName("ID")->SetValue(7);
  engineTarget.ParamByName("X")->SetValue(9);
  CopyParamValues(&engineSource, &engineTarget);
  EXPECT_EQ(VarToStr(engineTarget.ParamByName("ID")->Value()), "7");
  EXPECT_EQ(VarToStr(engineTarget.ParamByName("X")->Value()), "9");
  CopyParamValues(&engineSource, target);  // different families: nothing
  EXPECT_EQ(VarToStr(target->ParamValue("ID")), "2");
}

TEST_F(QueryTest, FieldOriginsAndSelectLists) {
  auto* q = NewQuery("select P.NAME, P.ID + 1 as NEXT_ID from PEOPLE P");
  EXPECT_EQ(GetFieldOriginOrName(q, "NAME", false), "P.NAME");
  EXPECT_EQ(GetFieldOriginOrName(q, "NEXT_ID", false), "");
  EXPECT_EQ(GetFieldOriginOrName(q, "NEXT_ID", true), "NEXT_ID");
  TMemDataSet memory(nullptr);
  EXPECT_EQ(GetFieldOriginOrName(&memory, "NAME", true), "NAME");

  q->Open();
  EXPECT_TRUE(DataSetHasFields(q, "NAME; NEXT_ID"));
  EXPECT_FALSE(DataSetHasFields(q, "NAME;ID"));
  EXPECT_FALSE(DataSetHasFields(q, ""));

  auto* replaced = NewQuery(ReplaceSelectFields("select * from PEOPLE where ID = 4", "ID, NAME"));
  replaced->Open();
  EXPECT_EQ(replaced->FieldCount(), 2);
  EXPECT_EQ(Column(replaced, "NAME"), "O'Brien");
}

}  // namespace
