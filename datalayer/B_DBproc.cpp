// Dataset factory and SQL-text helpers (delete and save: B_DBproc_Save.cpp).
#include "datalayer/B_DBproc.h"

#include <memory>

#include "dataaccess/core/SqlTxtRtns.h"
#include "dataaccess/core/StdFuncs.h"
#include "datalayer/B_DBFBPlus.h"
#include "framework/B_PF.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------
// Dataset factory

TDataSet* CreateQueryFor(TComponent* AOwner, TDataSet* DataSet, const String& SQLText) {
  // A BDE dataset gets a TQuery on the same database name, raising when the engine is unavailable;
  // a FIB dataset gets a TB_Query on its database; any other dataset gives nullptr, and the caller
  // receives the new query.
  if (auto* engine = dynamic_cast<TDBDataSet*>(DataSet)) {
    if (DBEngine() == nullptr) throw EDBEngineError(DBERR_ENGINENOTAVAILABLE, SEngineNotAvailable);
    auto query = std::make_unique<TQuery>(AOwner);
    query->SetDatabaseName(engine->DatabaseName());
    query->SQL()->SetText(SQLText);
    return query.release();
  }
  if (auto* fib = dynamic_cast<TpFIBDataSet*>(DataSet)) {
    auto query = std::make_unique<TB_Query>(AOwner);
    if (fib->Database() != nullptr) query->SetDatabase(fib->Database());
    query->SQL()->SetText(SQLText);
    return query.release();
  }
  return nullptr;
}

void SetDataSetDataSource(TDataSet* DataSet, TDataSource* DataSource) {
  // A dataset of another type is left unchanged.
  if (auto* query = dynamic_cast<TQuery*>(DataSet)) query->SetDataSource(DataSource);
  else if (auto* fib = dynamic_cast<TpFIBDataSet*>(DataSet)) fib->SetDataSource(DataSource);
}

// Values are copied by parameter name, and only between two TQuery or two TpFIBDataSet objects; a
// target parameter with no match in the source keeps its value.
void CopyParamValues(TDataSet* Source, TDataSet* Target) {
  if (auto* source = dynamic_cast<TQuery*>(Source)) {
    auto* target = dynamic_cast<TQuery*>(Target);
    if (target == nullptr) return;
    for (int i = 0; i < target->ParamCount(); ++i) {
      TParam* param = target->Params()->Items(i);
      if (TParam* from = source->Params()->FindParam(param->Name())) param->SetValue(from->Value());
    }
  } else if (auto* fibSource = dynamic_cast<TpFIBDataSet*>(Source)) {
    auto* target = dynamic_cast<TpFIBDataSet*>(Target);
    if (target == nullptr) return;
    for (Integer i = 0; i < target->ParamCount(); ++i) {
      Integer index = -1;
      // ParamExist writes the source's index of the parameter into index.
      if (fibSource->ParamExist(target->ParamName(i), index))
        target->SetParamValue(i, fibSource->ParamValueByIndex(index));
    }
  }
}

String GetDataSetSQL(TDataSet* DataSet) {
  if (auto* query = dynamic_cast<TQuery*>(DataSet)) return query->SQL()->Text();
  if (auto* query = dynamic_cast<TB_Query*>(DataSet)) return query->SQL()->Text();
  if (auto* fib = dynamic_cast<TpFIBDataSet*>(DataSet)) return fib->SelectSQL()->Text();
  return String();
}

// ---------------------------------------------------------------------------
// SQL text

namespace {

// A value in SQL text: a float as the number expression the server reads
// exactly; anything else as a string literal of its text (numbers, dates,
// times and Booleans as SQL text reads them, for a column of Type; other
// values as Field's text or, without a field, ConstArrayToStr writes them).
// A field that holds a scaled integer behind its double goes as that
// integer's decimal text.
String SQLOperand(const Variant& Value, TFieldType Type, TField* Field = nullptr) {
  Int64 scaled;
  SmallInt scale;
  // A field that holds a scaled integer is written from that integer, not from its double, so no
  // rounding of the double reaches the SQL text.
  if (auto* dataSet = Field != nullptr ? dynamic_cast<TFIBCustomDataSet*>(Field->DataSet()) : nullptr;
      dataSet != nullptr && dataSet->GetScaledFieldData(Field, scaled, scale))
    return QuotedStr(ScaledInt64ToStr(-scale, '.', scaled));
  String text;
  // Only float values go unquoted; every other value read by SQLValueText becomes a string
  // literal.
  if (SQLValueText(Value, text, Type)) return IsSQLFloatValue(Value) ? text : QuotedStr(text);
  return QuotedStr(Field != nullptr ? Field->AsString() : ConstArrayToStr({Value}));
}

}  // namespace

String GetFieldCondition(const String& FieldName, const Variant& Value) {
  if (FieldName.empty()) return String();
  // A blank value compares with "is Null", since "= NULL" matches no row.
  if (VarIsBlank(Value)) return "(" + FieldName + " is Null)";
  return "(" + SQLOperand(Value, ftUnknown) + " = " + FieldName + ")";
}

String GetKeyCondition(const String& FieldNames, const Variant& Values) {
  // A value that is not an array is paired with the first name only.
  if (!VarIsArray(Values)) return GetFieldCondition(GetListItem(FieldNames, 0), Values);
  const Integer low = VarArrayLowBound(Values, 1);
  const Integer high = VarArrayHighBound(Values, 1);
  Integer separators = 0;
  for (char c : FieldNames)
    if (c == ';') ++separators;
  String result;
  // There are separators plus one names; the loop stops at the shorter of names and values, and an
  // empty name gives no condition, so "A;;B" joins only the conditions for A and B with " and ".
  for (Integer i = 0; i <= separators && low + i <= high; ++i) {
    const String condition = GetFieldCondition(GetListItem(FieldNames, i), VarArrayGet(Values, low + i));
    if (condition.empty()) continue;
    if (!result.empty()) result += " and ";
    result += condition;
  }
  return result;
}

String BracketedCondition(const String& Condition) {
  // A condition ending in a line comment gets a line break before ")", so the bracket does not
  // fall inside the comment.
  return "(" + Condition + (EndsInLineComment(Condition) ? "\r\n)" : ")");
}

String PrependCondition(const String& Condition, const String& Old) {
  if (Condition.empty()) return Old;
  // A blank Old gives Condition alone, with no brackets.
  if (Trim(Old).empty()) return Condition;
  return Condition + (EndsInLineComment(Condition) ? "\r\n" : "") + " and\r\n" + BracketedCondition(Old);
}

String ReplaceSelectFields(const String& SQLText, const String& Fields) {
  TSQLParser parser(SQLText);
  return parser.SetSelectFields(Fields);
}

String GetFieldOriginOrName(TDataSet* DataSet, const String& FieldName, bool UseName) {
  String origin;
  if (auto* fib = dynamic_cast<TFIBCustomDataSet*>(DataSet)) origin = fib->GetFieldOrigin(FieldName);
  // Without an origin, the field name itself is returned only when UseName is set.
  if (origin.empty() && UseName) return FieldName;
  return origin;
}

bool DataSetHasFields(TDataSet* DataSet, const String& FieldNames) {
  if (DataSet == nullptr) return false;
  const std::vector<String> names = GetListItems(FieldNames);
  // An empty list counts as not present.
  if (names.empty()) return false;
  for (const String& name : names)
    if (DataSet->FindField(name) == nullptr) return false;
  return true;
}

namespace {

bool IsParamNameChar(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

// The end (one past) of the literal, quoted name or comment at Pos, or Pos
// when none starts there. One left open runs to the end of the text.
size_t SkipQuotedOrComment(const String& Text, size_t Pos) {
  const size_t n = Text.size();
  const char c = Text[Pos];
  if (c == '\'' || c == '"') {
    for (size_t i = Pos + 1; i < n; ++i) {
      if (Text[i] != c) continue;
      // A doubled quote stays inside the literal, as in 'it''s'.
      if (i + 1 < n && Text[i + 1] == c) {
        ++i;  // a doubled quote inside
        continue;
      }
      return i + 1;
    }
    return n;
  }
  if (Pos + 1 < n && c == '/' && Text[Pos + 1] == '*') {
    const size_t end = Text.find("*/", Pos + 2);
    return end == String::npos ? n : end + 2;
  }
  if (Pos + 1 < n && c == '-' && Text[Pos + 1] == '-') {
    const size_t end = Text.find('\n', Pos + 2);
    // A line comment ends before '\n', so the line break is copied as ordinary text.
    return end == String::npos ? n : end;
  }
  return Pos;
}


}  // namespace

String SubstituteFieldValues(TDataSource* DataSource, const String& Text) {
  TDataSet* dataSet = DataSource != nullptr ? DataSource->DataSet() : nullptr;
  // With no data source, an inactive or empty dataset, the text comes back unchanged.
  if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty()) return Text;
  String result;
  result.reserve(Text.size());
  size_t pos = 0;
  while (pos < Text.size()) {
    const size_t skipped = SkipQuotedOrComment(Text, pos);
    // Literals, quoted names and comments are copied as they are, so ":X" inside them is never
    // replaced.
    if (skipped != pos) {
      result.append(Text, pos, skipped - pos);
      pos = skipped;
      continue;
    }
    if (Text[pos] != ':') {
      result += Text[pos++];
      continue;
    }
    size_t end = pos + 1;
    while (end < Text.size() && IsParamNameChar(Text[end])) ++end;
    const String name = Text.substr(pos + 1, end - pos - 1);
    TField* field = name.empty() ? nullptr : dataSet->FindField(name);
    // A colon with no name, or a name that matches no field, stays as written.
    if (field == nullptr) result += ":" + name;
    else if (field->IsNull()) result += " NULL ";
    else result += SQLOperand(field->Value(), field->DataType(), field);
    pos = end;
  }
  return result;
}
