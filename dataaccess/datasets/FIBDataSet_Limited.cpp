// The limited cache model: the ORDER BY information and statements it needs
// at open, navigation through a ring of BufferChunks records refilled from
// the server past either end of the window, and what finds, re-reads or
// reorders rows on the server (locate, lookup, refresh, sorting).
//
// The window holds records First..Last (empty while Last < First); the
// current index is First - 1 at the beginning and Last + 1 at the end. While
// an ascending statement (SelectQuery, SelectPartQuery) is current its
// cursor stands right after Last; while a descending one (SelectDescQuery,
// SelectPartDescQuery) is current its cursor stands right before First.
// Moving past the end a cursor does not serve reopens the other direction
// from the boundary record's ORDER BY values.
//
// NULLs: the server sorts them first in ascending and last in descending
// order unless NULLS FIRST / NULLS LAST says otherwise. "F > ?P" is never
// true when either side is NULL, so for a nullable order column each
// comparison also admits the rows on the right side of a NULL boundary, and
// equality is "is not distinct from"; no row is skipped or repeated.
#include <algorithm>
#include <cstring>
#include <memory>

#include "dataaccess/core/SqlTxtRtns.h"
#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"

using fibdataset_internal::kOrderByNotFound;
using fibdataset_internal::WithValue;

namespace {

constexpr Integer kLastWindowStart = 1073741823;

// Relation alias "." origin column of the select column Name, quoted where
// needed (the column name itself when the select has no such column). A
// column of a join whose table has no alias takes the table's name: the
// same column name may stand in several of its tables.
String OrderColumnExpression(TFIBQuery* Select, const String& Name) {
  TFIBXSQLVAR* column = Select->FindField(Name);
  String origin = column != nullptr && !column->SqlName().empty() ? column->SqlName() : Name;
  if (origin == "DB_KEY") origin = "RDB$DB_KEY";
  String qualifier = column != nullptr ? Select->FieldRelationAlias(column->Index()) : String();
  if (qualifier.empty() && column != nullptr && !column->RelationName().empty()) {
    TStringList tables;
    GetFromTables(Select->ReadySQLText(), &tables, false);
    if (tables.Count() > 1) qualifier = column->RelationName();
  }
  return FormatFieldName(qualifier, origin);
}

String QuotedParamName(const String& Prefix, const String& Name) {
  const String name = Prefix + Name;
  return NeedQuote(name) ? "\"" + name + "\"" : name;
}

bool NullableColumn(TFIBQuery* Select, const String& Name) {
  TFIBXSQLVAR* column = Select->FindField(Name);
  return column == nullptr || column->IsNullable();
}

// The ORDER BY list of Order (or its reverse): column expressions with the
// direction and, where it is not the server's default, the NULLs' place.
String OrderByText(TFIBQuery* Select, const std::vector<TSortFieldInfo>& Order, bool Reversed) {
  String text;
  for (const TSortFieldInfo& info : Order) {
    const bool asc = info.Asc != Reversed, nullsFirst = info.NullsFirst != Reversed;
    if (!text.empty()) text += ", ";
    text += OrderColumnExpression(Select, info.FieldName) + (asc ? "" : " desc");
    if (nullsFirst != asc) text += nullsFirst ? " nulls first" : " nulls last";
  }
  return text;
}

// Key I of KeyValues: one value, or one per field.
Variant KeyValueAt(const Variant& KeyValues, size_t I) {
  if (!VarIsArray(KeyValues)) return KeyValues;
  return VarArrayGet(KeyValues, VarArrayLowBound(KeyValues, 1) + static_cast<Integer>(I));
}

bool NullKey(const Variant& Value) { return VarIsClear(Value) || VarIsNull(Value); }

bool FetchRow(TFIBQuery* Query) { return !Query->AtEnd() && Query->FetchNext() != nullptr; }

// The server-locate condition: each key field equal to (starting with, like)
// its LOCATE_ parameter, upper-cased on both sides when case-insensitive; a
// NULL key matches NULL alone, whatever the options.
String LocateCondition(TFIBQuery* Select, const std::vector<TField*>& Fields, const Variant& KeyValues,
                       TExtLocateOptions Options) {
  const bool caseless = Options.Contains(eloCaseInsensitive);
  String condition;
  for (size_t i = 0; i < Fields.size(); ++i) {
    TField* field = Fields[i];
    String column = OrderColumnExpression(Select, field->FieldName());
    String param = "?" + QuotedParamName("LOCATE_", field->FieldName());
    if (!condition.empty()) condition += " and ";
    if (NullKey(KeyValueAt(KeyValues, i))) {
      condition += "(" + column + " is null)";
      continue;
    }
    if (caseless) {
      column = "UPPER(" + column + ")";
      param = "UPPER(" + param + ")";
    }
    if (Options.Contains(eloPartialKey)) condition += "(" + column + " starting with " + param + ")";
    else if (Options.Contains(eloWildCards)) condition += "(" + column + " like " + param + ")";
    else condition += "(" + column + "=" + param + ")";
  }
  return condition;
}

// The LOCATE_ parameters of the keys that are not NULL.
void SetLocateValues(TFIBQuery* Query, const std::vector<TField*>& Fields, const Variant& KeyValues) {
  for (size_t i = 0; i < Fields.size(); ++i) {
    const Variant value = FieldKeyValue(Fields[i], KeyValueAt(KeyValues, i));
    if (!NullKey(value)) Query->ParamByName("LOCATE_" + Fields[i]->FieldName())->SetAsVariant(value);
  }
}

}  // namespace

// ===========================================================================
// Open

void TFIBCustomDataSet::OpenLimitedCache() {
  // A persistent local sort outlives the reading of the ORDER BY; DoAfterOpen
  // applies it again.
  const bool keepSort = options_.Contains(poPersistentSorting) && sorted_ && !order_info_.empty();
  const std::vector<TSortFieldInfo> sort = order_info_;
  ReadOrderInfo();
  for (const TSortFieldInfo& info : order_info_)
    if (info.FieldIndex < 0 || FindField(info.FieldName) == nullptr)
      RaiseClientErrorMsg(kOrderByNotFound, {CmpFullName(this)});
  limited_select_order_ = order_info_;
  limited_order_ = order_info_;
  limited_sorted_ = false;
  limited_keys_.clear();
  TStrings* keys = auto_update_options_->KeyFieldsList();
  if (keys != nullptr && keys->Count() > 0) {
    for (int i = 0; i < keys->Count(); ++i) limited_keys_.push_back(keys->Strings(i));
  } else {
    for (const TSortFieldInfo& info : order_info_) limited_keys_.push_back(info.FieldName);
  }
  PrepareLimitedCacheQueries();
  // Bookmarks of before stay bookmarks of their records' keys.
  limited_mark_era_ += static_cast<Integer>(limited_mark_changes_.size());
  limited_mark_changes_.clear();
  limited_mark_extras_.clear();
  if (!limited_position_) limited_position_ = std::make_unique<TLimitedPosition>();
  *limited_position_ = TLimitedPosition{0, -1, true, false};
  if (keepSort) {
    order_info_ = sort;
    sorted_ = true;
  }
}

void TFIBCustomDataSet::PrepareLimitedCacheQueries() {
  if (limited_order_.empty()) RaiseClientErrorMsg(kOrderByNotFound, {CmpFullName(this)});
  String forward, backward;
  for (auto it = limited_order_.rbegin(); it != limited_order_.rend(); ++it) {
    if (FindField(it->FieldName) == nullptr) continue;
    const String column = OrderColumnExpression(select_query_, it->FieldName);
    const String param = "?" + QuotedParamName("NEW_", it->FieldName);
    const bool nullable = NullableColumn(select_query_, it->FieldName);
    // Rows strictly after (Forward) or before the boundary value in the
    // order of the select.
    auto compare = [&](bool Forward) {
      const bool greater = it->Asc == Forward;
      const String plain = "(" + column + (greater ? ">" : "<") + param + ")";
      if (!nullable) return plain;
      // The NULL side: a NULL row after a value, or a value after a NULL.
      const bool rowNull = Forward != it->NullsFirst;
      const String nullSide =
          rowNull ? "(" + column + " is null and " + column + " is distinct from " + param + ")"
                  : "(" + column + " is not null and coalesce(" + param + ", " + column + ")=" + column + " and " +
                        column + " is distinct from " + param + ")";
      return "(" + plain + " or " + nullSide + ")";
    };
    if (forward.empty()) {
      forward = compare(true);
      backward = compare(false);
    } else {
      const String equal =
          nullable ? " and (" + column + " is not distinct from " + param + ")" : " and (" + column + "=" + param + ")";
      forward = "((" + forward + equal + ") or " + compare(true) + ")";
      backward = "((" + backward + equal + ") or " + compare(false) + ")";
    }
  }
  // A local sort replaces the select's ORDER BY in every statement; plans
  // made for the select's own order do not apply to it.
  const String select = select_query_->ReadySQLText();
  const String text = limited_sorted_
                          ? SetOrderByText(TSQLParser(select).SetPlan(String()),
                                           OrderByText(select_query_, limited_order_, false))
                          : select;
  const String reversed = limited_sorted_ ? OrderByText(select_query_, limited_order_, true)
                                          : ReverseOrderBy(select_query_->OrderClause());
  const String plan = limited_sorted_ ? String() : cache_model_options_->PlanForDescSQLs();
  limited_text_ = text;
  auto reset = [&](TFIBQuery*& Query, const char* Name) {
    if (Query == nullptr) Query = CreateInternalQuery(Name);
    Query->Close();
    Query->SetDatabase(Database());
    Query->SetTransaction(Transaction());
  };
  reset(select_desc_query_, "SelectDescQuery");
  select_desc_query_->BeginModifySQLText();
  select_desc_query_->SetSQLText(text);
  select_desc_query_->SetOrderClause(reversed);
  select_desc_query_->SetPlanClause(plan);
  select_desc_query_->EndModifySQLText();

  reset(select_part_query_, "SelectPartQuery");
  select_part_query_->SetSQLText(AddToWhere(text, forward, false));

  reset(select_part_desc_query_, "SelectPartDescQuery");
  select_part_desc_query_->BeginModifySQLText();
  select_part_desc_query_->SetSQLText(AddToWhere(text, backward, false));
  select_part_desc_query_->SetPlanClause(plan);
  select_part_desc_query_->SetOrderClause(reversed);
  select_part_desc_query_->EndModifySQLText();

  String locate;
  for (const String& key : limited_keys_) {
    if (FindField(key) == nullptr) continue;
    const String column = OrderColumnExpression(select_query_, key);
    const String param = "?" + QuotedParamName("LOCATE_", key);
    if (!locate.empty()) locate += " and ";
    locate += NullableColumn(select_query_, key) ? "(" + column + " is not distinct from " + param + ")"
                                                 : "(" + column + "=" + param + ")";
  }
  reset(select_locate_, "SelectLocate");
  select_locate_->SetSQLText(locate.empty() ? text : AddToWhere(text, locate, false));

  if (limited_sorted_) {
    reset(select_sorted_query_, "SelectSortedQuery");
    select_sorted_query_->SetSQLText(text);
  } else if (select_sorted_query_ != nullptr) {
    select_sorted_query_->Close();
  }
}

void TFIBCustomDataSet::CopyMainParams(TFIBQuery* Query) {
  if (Query == select_query_) return;
  TFIBXSQLDA* params = Query->Params();
  for (Integer i = 0; i < params->Count(); ++i)
    if (TFIBXSQLVAR* main = select_query_->FindParam(params->Vars(i)->Name())) params->Vars(i)->Assign(main);
}

// ===========================================================================
// Navigation

void TFIBCustomDataSet::StoreLimitedRow(Integer Number) { FetchRecordToCache(current_select_, Number); }

void TFIBCustomDataSet::OpenLimitedPart(TFIBQuery* Query, Integer RecordNumber) {
  std::unique_ptr<Byte[]> boundary(AllocRecordBuffer());
  ReadRecordFromCache(RecordNumber, boundary.get(), false);
  if (current_select_ != nullptr && current_select_->Open()) current_select_->Close();
  Query->Close();
  SetQueryParams(Query, boundary.get());
  ExecRecordsQuery(Query);
  current_select_ = Query;
}

void TFIBCustomDataSet::ShiftLimitedNumbers() {
  const Integer chunks = BufferChunks();
  TLimitedPosition& w = *limited_position_;
  w.First += chunks;
  w.Last += chunks;
  current_record_index_ += chunks;
  if (limited_edit_number_ >= 0) limited_edit_number_ += chunks;
  for (int i = 0; i <= BufferCount(); ++i) {
    TRecordBuffer buffer = Buffers(i);
    if (buffer == nullptr) continue;
    Integer number = RecordNumberOf(buffer);
    if (number < 0 && GetBookmarkFlag(buffer) != bfCurrent) continue;
    number += chunks;
    std::memcpy(buffer + kRecNoOffset, &number, sizeof number);
  }
}

TGetResult TFIBCustomDataSet::GetLimitedRecord(TRecordBuffer Buffer, TGetMode GetMode) {
  TLimitedPosition& w = *limited_position_;
  Integer& current = current_record_index_;
  const Integer chunks = BufferChunks();
  auto count = [&] { return w.Last - w.First + 1; };
  auto read = [&] {
    if (Buffer != nullptr) ReadRecordFromCache(current, Buffer, false);
    return grOK;
  };
  auto fetch = [&] { return current_select_ != nullptr && !current_select_->AtEnd() && current_select_->FetchNext() != nullptr; };
  auto CursorReading = [&] { return current_select_ != nullptr && current_select_->Open(); };
  switch (GetMode) {
    case gmCurrent:
      if (count() <= 0) return current < w.First ? grBOF : grEOF;
      if (current < w.First) return grBOF;
      current = std::min(current, w.Last);
      return read();
    case gmNext:
      if (current >= w.First - 1 && current < w.Last) {
        ++current;
        return read();
      }
      if (current > w.Last) return grEOF;
      // A cursor its transaction's end closed reads on from the window, or
      // selects again when it had read nothing.
      if (!LimitedAscending() || !CursorReading()) {
        if (w.EndReached || (count() <= 0 && !LimitedAscending())) {
          current = w.Last + 1;
          return grEOF;
        }
        if (count() > 0) OpenLimitedPart(select_part_query_, w.Last);
        else ExecRecordsQuery(current_select_);
      }
      if (!fetch()) {
        w.EndReached = true;
        current = w.Last + 1;
        return grEOF;
      }
      if (count() >= chunks) {
        ++w.First;
        w.BeginReached = false;
      }
      StoreLimitedRow(++w.Last);
      current = w.Last;
      fetched_count_ = count();
      return read();
    case gmPrior:
      if (current > w.First && current <= w.Last + 1) {
        --current;
        return read();
      }
      if (current != w.First || w.BeginReached) {
        current = w.First - 1;
        return grBOF;
      }
      if (LimitedAscending() || !CursorReading()) {
        if (count() <= 0 && LimitedAscending()) {
          current = w.First - 1;
          return grBOF;
        }
        if (count() > 0) OpenLimitedPart(select_part_desc_query_, w.First);
        else ExecRecordsQuery(current_select_);
      }
      if (!fetch()) {
        w.BeginReached = true;
        current = w.First - 1;
        return grBOF;
      }
      if (w.First - 1 < 0) ShiftLimitedNumbers();
      if (count() >= chunks) {
        --w.Last;
        w.EndReached = false;
      }
      StoreLimitedRow(--w.First);
      current = w.First;
      fetched_count_ = count();
      return read();
  }
  return grError;
}

void TFIBCustomDataSet::LimitedFirst() {
  TLimitedPosition& w = *limited_position_;
  TFIBQuery* first = LimitedFirstQuery();
  if (current_select_ == first && w.First <= 0) {
    current_record_index_ = w.First - 1;
    return;
  }
  if (current_select_ != nullptr && current_select_->Open()) current_select_->Close();
  if (first->Open()) first->Close();
  CopyMainParams(first);
  ExecRecordsQuery(first);
  ++limited_window_reads_;
  current_select_ = first;
  w = TLimitedPosition{0, -1, true, false};
  fetched_count_ = 0;
  current_record_index_ = -1;
}

void TFIBCustomDataSet::LimitedLast() {
  TLimitedPosition& w = *limited_position_;
  if (State() == dsInsert || w.EndReached) {
    current_record_index_ = w.Last + 1;
    return;
  }
  if (current_select_ != nullptr && current_select_->Open()) current_select_->Close();
  select_desc_query_->Close();
  CopyMainParams(select_desc_query_);
  ExecRecordsQuery(select_desc_query_);
  ++limited_window_reads_;
  current_select_ = select_desc_query_;
  w = TLimitedPosition{kLastWindowStart, kLastWindowStart - 1, false, true};
  const Integer chunks = BufferChunks();
  for (Integer i = 0; i < chunks; ++i) {
    if (current_select_->AtEnd() || current_select_->FetchNext() == nullptr) {
      w.BeginReached = true;
      break;
    }
    StoreLimitedRow(--w.First);
  }
  fetched_count_ = w.Last - w.First + 1;
  current_record_index_ = w.Last + 1;
}

// ===========================================================================
// Placing a located row, bookmarks and locate

void TFIBCustomDataSet::PlaceLimitedRow(TFIBQuery* Located) {
  TLimitedPosition& w = *limited_position_;
  const Integer chunks = BufferChunks();
  // The row keeps its number when the window holds it; a row after (before)
  // the window is numbered after (before) it, so that records met one after
  // another are numbered in their order.
  Integer base = chunks;
  if (w.Last >= w.First) {
    std::string mark;
    WithLimitedRow(Located, [&](TRecordBuffer Buffer) { mark = LimitedMarkOf(Buffer); });
    const Integer held = FindLimitedMark(mark, -1);
    if (held >= 0) base = held;
    else if (CompareLimitedMarks(mark, LimitedMarkAt(w.Last)) > 0) base = w.Last + chunks / 2 + 1;
    else if (CompareLimitedMarks(mark, LimitedMarkAt(w.First)) < 0) base = w.First - chunks / 2 - 1;
    if (base < 0 || base > INT32_MAX - 2 * chunks) base = chunks;
  }
  if (current_select_ != nullptr && current_select_ != Located && current_select_->Open()) current_select_->Close();
  ++limited_window_reads_;
  current_select_ = Located;
  StoreLimitedRow(base);
  w = TLimitedPosition{base, base, false, false};
  OpenLimitedPart(select_part_desc_query_, base);
  for (Integer i = 0; i < chunks / 2; ++i) {
    if (current_select_->AtEnd() || current_select_->FetchNext() == nullptr) {
      w.BeginReached = true;
      break;
    }
    if (w.First - 1 < 0) {
      ShiftLimitedNumbers();
      base += chunks;
    }
    StoreLimitedRow(--w.First);
  }
  OpenLimitedPart(select_part_query_, base);
  w.Last = base;
  for (Integer i = 0; i < chunks / 2 - 1; ++i) {
    if (current_select_->AtEnd() || current_select_->FetchNext() == nullptr) {
      w.EndReached = true;
      break;
    }
    StoreLimitedRow(++w.Last);
  }
  fetched_count_ = w.Last - w.First + 1;
  current_record_index_ = base;
}

// ---------------------------------------------------------------------------
// Marks: what a limited bookmark names its record by

namespace {

constexpr size_t kLimitedMarkOffset = 12;

Integer BookmarkInt(const TBookmark& Bookmark, size_t Offset) {
  Integer v;
  std::memcpy(&v, Bookmark.data() + Offset, sizeof v);
  return v;
}

template <class T>
int CompareAs(const Byte* A, const Byte* B) {
  T a, b;
  std::memcpy(&a, A, sizeof a);
  std::memcpy(&b, B, sizeof b);
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

Integer TFIBCustomDataSet::BuildLimitedMarkLayout() {
  limited_mark_columns_.clear();
  size_t bytes = 0;
  auto add = [&](const String& Name) {
    TField* field = FindField(Name);
    if (field == nullptr || field->FieldKind() != fkData || field->FieldNo() < 1 ||
        field->FieldNo() > static_cast<Integer>(columns_.size()))
      return;
    const Integer column = field->FieldNo() - 1;
    if (std::find(limited_mark_columns_.begin(), limited_mark_columns_.end(), column) != limited_mark_columns_.end())
      return;
    limited_mark_columns_.push_back(column);
    const TColumnLayout& c = columns_[static_cast<size_t>(column)];
    bytes += 1 + static_cast<size_t>(c.Width + (c.StoredApart ? 4 : 0));
  };
  for (const String& key : limited_keys_) add(key);
  limited_mark_key_bytes_ = bytes;
  for (const TSortFieldInfo& info : limited_select_order_) add(info.FieldName);
  limited_mark_bytes_ = bytes;
  // Without a key among the fields the order values tell the records apart.
  if (limited_mark_key_bytes_ == 0) limited_mark_key_bytes_ = limited_mark_bytes_;
  BuildLimitedOrderColumns();
  return static_cast<Integer>(kLimitedMarkOffset + limited_mark_bytes_);
}

void TFIBCustomDataSet::BuildLimitedOrderColumns() {
  limited_order_columns_.clear();
  limited_extra_bytes_ = 0;
  limited_mark_extras_.clear();
  for (const TSortFieldInfo& info : limited_order_) {
    TField* field = FindField(info.FieldName);
    if (field == nullptr || field->FieldKind() != fkData || field->FieldNo() < 1 ||
        field->FieldNo() > static_cast<Integer>(columns_.size()))
      continue;
    TLimitedOrderColumn oc;
    oc.Column = field->FieldNo() - 1;
    oc.Asc = info.Asc;
    oc.NullsFirst = info.NullsFirst;
    size_t offset = 0;
    for (Integer column : limited_mark_columns_) {
      if (column == oc.Column) {
        oc.MarkOffset = static_cast<Integer>(offset);
        break;
      }
      const TColumnLayout& c = columns_[static_cast<size_t>(column)];
      offset += 1 + static_cast<size_t>(c.Width + (c.StoredApart ? 4 : 0));
    }
    if (oc.MarkOffset < 0) {
      oc.ExtraOffset = static_cast<Integer>(limited_extra_bytes_);
      const TColumnLayout& c = columns_[static_cast<size_t>(oc.Column)];
      limited_extra_bytes_ += 1 + static_cast<size_t>(c.Width + (c.StoredApart ? 4 : 0));
    }
    limited_order_columns_.push_back(oc);
  }
}

void TFIBCustomDataSet::WriteMarkEntry(const TColumnLayout& C, const Byte* Buffer, Integer Column, std::string& Out) {
  const auto width = static_cast<size_t>(C.Width + (C.StoredApart ? 4 : 0));
  const Byte isNull = Buffer[kNullFlagsOffset + Column];
  const size_t at = Out.size();
  Out.push_back(static_cast<char>(isNull));
  Out.append(width, '\0');
  if (isNull != 0) return;
  char* data = Out.data() + at + 1;
  const Byte* value = Buffer + C.Offset;
  if (C.SQLType == SQL_TEXT || C.SQLType == SQL_VARYING) {
    size_t length;
    const char* chars = ColumnChars(C, value, false, length);
    if (C.StoredApart) {
      const auto stored = static_cast<Integer>(length);
      std::memcpy(data, &stored, sizeof stored);
      data += sizeof stored;
    }
    std::memcpy(data, chars, length);
  } else {
    std::memcpy(data, value, width);
  }
}

int TFIBCustomDataSet::CompareMarkEntries(const TColumnLayout& C, const Byte* A, const Byte* B, bool Asc,
                                          bool NullsFirst) {
  const bool nullA = A[0] != 0, nullB = B[0] != 0;
  if (nullA || nullB) {
    if (nullA == nullB) return 0;
    return nullA == NullsFirst ? -1 : 1;
  }
  ++A;
  ++B;
  int r = 0;
  switch (C.SQLType) {
    case SQL_SHORT:
      r = CompareAs<SmallInt>(A, B);
      break;
    case SQL_LONG:
    case SQL_TYPE_DATE:
      r = CompareAs<Integer>(A, B);
      break;
    case SQL_TYPE_TIME:
      r = CompareAs<uint32_t>(A, B);
      break;
    case SQL_INT64:
      r = CompareAs<Int64>(A, B);
      break;
    case SQL_FLOAT:
      r = CompareAs<float>(A, B);
      break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_TIMESTAMP:
      r = CompareAs<double>(A, B);
      break;
    case SQL_TEXT:
    case SQL_VARYING: {
      // Trailing blanks do not count, as the server compares texts.
      const bool octets = C.CharSetID == kOctetsCharSet;
      size_t la, lb;
      const char* a = ColumnChars(C, A, octets, la);
      const char* b = ColumnChars(C, B, octets, lb);
      if (!octets) {
        while (la > 0 && a[la - 1] == ' ') --la;
        while (lb > 0 && b[lb - 1] == ' ') --lb;
      }
      r = std::memcmp(a, b, std::min(la, lb));
      if (r == 0) r = la < lb ? -1 : la > lb ? 1 : 0;
      break;
    }
    default:
      r = std::memcmp(A, B, static_cast<size_t>(C.Width));
      break;
  }
  r = r < 0 ? -1 : r > 0 ? 1 : 0;
  return Asc ? r : -r;
}

std::string TFIBCustomDataSet::LimitedMarkOf(TRecordBuffer Buffer) const {
  std::string mark;
  mark.reserve(limited_mark_bytes_);
  for (Integer column : limited_mark_columns_) WriteMarkEntry(columns_[static_cast<size_t>(column)], Buffer, column, mark);
  return mark;
}

std::string TFIBCustomDataSet::LimitedMarkAt(Integer Number) {
  std::unique_ptr<Byte[]> record(AllocRecordBuffer());
  ReadRecordFromCache(Number, record.get(), false);
  return LimitedMarkOf(record.get());
}

bool TFIBCustomDataSet::ResolveLimitedMark(const TBookmark& Bookmark, std::string& Mark) const {
  Mark.clear();
  if (Bookmark.size() != kLimitedMarkOffset + limited_mark_bytes_) return false;
  Mark.assign(Bookmark, kLimitedMarkOffset, limited_mark_bytes_);
  const Integer era = BookmarkInt(Bookmark, 8);
  for (size_t i = era > limited_mark_era_ ? static_cast<size_t>(era - limited_mark_era_) : 0;
       i < limited_mark_changes_.size(); ++i) {
    const TLimitedMarkChange& change = limited_mark_changes_[i];
    if (Mark.compare(0, limited_mark_key_bytes_, change.Keys) != 0) continue;
    if (change.Mark.empty()) return false;
    Mark = change.Mark;
  }
  return true;
}

TFIBCustomDataSet::TLimitedMarkIndex TFIBCustomDataSet::LimitedMarkIndex() {
  const TLimitedPosition& w = *limited_position_;
  TLimitedMarkIndex index;
  if (w.Last < w.First) return index;
  index.Records.reserve(static_cast<size_t>(w.Last - w.First + 1));
  std::unique_ptr<Byte[]> record(AllocRecordBuffer());
  for (Integer n = w.First; n <= w.Last; ++n) {
    ReadRecordFromCache(n, record.get(), false);
    index.Records.emplace(LimitedMarkOf(record.get()).substr(0, limited_mark_key_bytes_), n);
  }
  return index;
}

Integer TFIBCustomDataSet::FindLimitedMark(const std::string& Mark, Integer Hint,
                                           std::optional<TLimitedMarkIndex>* Index) {
  const TLimitedPosition& w = *limited_position_;
  std::unique_ptr<Byte[]> record(AllocRecordBuffer());
  auto same = [&](Integer Number) {
    ReadRecordFromCache(Number, record.get(), false);
    return LimitedMarkOf(record.get()).compare(0, limited_mark_key_bytes_, Mark, 0, limited_mark_key_bytes_) == 0;
  };
  if (RecordHeld(Hint) && same(Hint)) return Hint;
  if (Index != nullptr) {
    if (!Index->has_value()) *Index = LimitedMarkIndex();
    const auto found = (*Index)->Records.find(Mark.substr(0, limited_mark_key_bytes_));
    return found != (*Index)->Records.end() ? found->second : -1;
  }
  for (Integer n = w.First; n <= w.Last; ++n)
    if (n != Hint && same(n)) return n;
  return -1;
}

void TFIBCustomDataSet::ExecLimitedLocate(TFIBQuery* Query, TRecordBuffer Record) {
  std::unique_ptr<Byte[]> record(AllocRecordBuffer());
  std::memcpy(record.get(), Record, static_cast<size_t>(record_size_));
  const Integer anyRecord = 0;
  std::memcpy(record.get() + kRecNoOffset, &anyRecord, sizeof anyRecord);
  Query->Close();
  SetQueryParams(Query, record.get(), true);
  ExecRecordsQuery(Query);
}

std::unique_ptr<Byte[]> TFIBCustomDataSet::LimitedMarkRecord(const std::string& Mark) {
  std::unique_ptr<Byte[]> record(AllocRecordBuffer());
  std::memset(record.get(), 0, static_cast<size_t>(record_size_));
  const Byte* data = reinterpret_cast<const Byte*>(Mark.data());
  for (Integer column : limited_mark_columns_) {
    const TColumnLayout& c = columns_[static_cast<size_t>(column)];
    const auto width = static_cast<size_t>(c.Width + (c.StoredApart ? 4 : 0));
    record[kNullFlagsOffset + column] = *data++;
    std::memcpy(record.get() + c.Offset, data, width);
    data += width;
  }
  return record;
}

bool TFIBCustomDataSet::ReadLimitedMarkRow(const std::string& Mark, const std::function<void(TRecordBuffer)>& F) {
  std::unique_ptr<Byte[]> record = LimitedMarkRecord(Mark);
  // SelectLocate, or a statement of its own while SelectLocate places the
  // window.
  TFIBQuery* query = select_locate_;
  std::unique_ptr<TFIBQuery> own;
  if (query->Open()) {
    own.reset(CreateInternalQuery("QBookmark"));
    own->SetDatabase(Database());
    own->SetTransaction(Transaction());
    own->SetSQLText(select_locate_->SQL()->Text());
    query = own.get();
  }
  bool found = false;
  try {
    ExecLimitedLocate(query, record.get());
    found = FetchRow(query);
    if (found && F) WithLimitedRow(query, F);
  } catch (...) {
    if (query->Open()) query->Close();
    throw;
  }
  if (query->Open()) query->Close();
  return found;
}

int TFIBCustomDataSet::CompareLimitedMarks(const std::string& A, const std::string& B) {
  const size_t keys = limited_mark_key_bytes_;
  const int byKeys = A.compare(0, keys, B, 0, keys);
  if (byKeys == 0) return 0;
  // A sort field the marks lack: its value as the record has it now.
  auto extras = [&](const std::string& Mark) -> const std::string& {
    const std::string key = Mark.substr(0, keys);
    auto it = limited_mark_extras_.find(key);
    if (it != limited_mark_extras_.end()) return it->second;
    std::string values;
    auto collect = [&](TRecordBuffer Buffer) {
      for (const TLimitedOrderColumn& oc : limited_order_columns_)
        if (oc.ExtraOffset >= 0) WriteMarkEntry(columns_[static_cast<size_t>(oc.Column)], Buffer, oc.Column, values);
    };
    const Integer held = FindLimitedMark(Mark, -1);
    if (held >= 0) {
      std::unique_ptr<Byte[]> record(AllocRecordBuffer());
      ReadRecordFromCache(held, record.get(), false);
      collect(record.get());
    } else if (!ReadLimitedMarkRow(Mark, collect)) {
      // Gone: NULLs.
      for (const TLimitedOrderColumn& oc : limited_order_columns_)
        if (oc.ExtraOffset >= 0) {
          const TColumnLayout& c = columns_[static_cast<size_t>(oc.Column)];
          values.push_back('\1');
          values.append(static_cast<size_t>(c.Width + (c.StoredApart ? 4 : 0)), '\0');
        }
    }
    return limited_mark_extras_.emplace(key, std::move(values)).first->second;
  };
  for (const TLimitedOrderColumn& oc : limited_order_columns_) {
    const Byte* a;
    const Byte* b;
    if (oc.MarkOffset >= 0) {
      a = reinterpret_cast<const Byte*>(A.data()) + oc.MarkOffset;
      b = reinterpret_cast<const Byte*>(B.data()) + oc.MarkOffset;
    } else {
      a = reinterpret_cast<const Byte*>(extras(A).data()) + oc.ExtraOffset;
      b = reinterpret_cast<const Byte*>(extras(B).data()) + oc.ExtraOffset;
    }
    if (const int r = CompareMarkEntries(columns_[static_cast<size_t>(oc.Column)], a, b, oc.Asc, oc.NullsFirst))
      return r;
  }
  return byKeys < 0 ? -1 : 1;
}

void TFIBCustomDataSet::NoteLimitedMarkChange(const std::string& Before, const std::string& After) {
  // A sort field outside the marks may have changed too.
  limited_mark_extras_.clear();
  if (Before == After || Before.size() != limited_mark_bytes_) return;
  limited_mark_changes_.push_back({Before.substr(0, limited_mark_key_bytes_), After});
}

bool TFIBCustomDataSet::LimitedBookmarkValid(const TBookmark& Bookmark, std::optional<TLimitedMarkIndex>* Index) {
  std::string mark;
  if (!ResolveLimitedMark(Bookmark, mark)) return false;
  // Where the dataset shows it: in the window, or on the server and not
  // hidden by the filter.
  const Integer held = FindLimitedMark(mark, BookmarkInt(Bookmark, 0), Index);
  if (held >= 0) return RecordVisibleAt(held);
  bool visible = false;
  return ReadLimitedMarkRow(mark, [&](TRecordBuffer Buffer) { visible = TestRecordVisible(Buffer); }) && visible;
}

bool TFIBCustomDataSet::LimitedGotoBookmark(const TBookmark& Bookmark) {
  std::string mark;
  if (!ResolveLimitedMark(Bookmark, mark)) return false;
  const Integer held = FindLimitedMark(mark, BookmarkInt(Bookmark, 0));
  if (held >= 0) {
    current_record_index_ = held;
    return true;
  }
  // The window around it.
  return PlaceLimitedByKeys(LimitedMarkRecord(mark).get());
}

bool TFIBCustomDataSet::PlaceLimitedByKeys(TRecordBuffer Record) {
  ExecLimitedLocate(select_locate_, Record);
  const bool placed = FetchRow(select_locate_);
  if (placed) PlaceLimitedRow(select_locate_);
  if (select_locate_->Open()) select_locate_->Close();
  return placed;
}

bool TFIBCustomDataSet::LimitedSlotHolds(TRecordBuffer Buffer) {
  const Integer number = RecordNumberOf(Buffer);
  if (!RecordHeld(number)) return false;
  return LimitedMarkAt(number).compare(0, limited_mark_key_bytes_, LimitedMarkOf(Buffer), 0, limited_mark_key_bytes_) == 0;
}

void TFIBCustomDataSet::HoldLimitedRecord(TRecordBuffer Buffer) {
  if (cache_model_options_->CacheModelKind() != cmkLimitedBufferSize || !limited_position_ || Buffer == nullptr ||
      GetBookmarkFlag(Buffer) != bfCurrent || LimitedSlotHolds(Buffer))
    return;
  if (!PlaceLimitedByKeys(Buffer)) RaiseClientError(fceCannotRefreshRow, {CmpFullName(this)});
  const Integer number = current_record_index_;
  std::memcpy(Buffer + kRecNoOffset, &number, sizeof number);
}

void TFIBCustomDataSet::DropLimitedRecord(Integer Number) {
  const Integer neighbour = RecordHeld(Number + 1) ? Number + 1 : Number - 1;
  if (RecordHeld(neighbour)) {
    std::unique_ptr<Byte[]> record(AllocRecordBuffer());
    ReadRecordFromCache(neighbour, record.get(), false);
    if (PlaceLimitedByKeys(record.get())) return;
  }
  RestartLimited();
}

void TFIBCustomDataSet::RestartLimited() {
  // A window that does not start at record 0 makes LimitedFirst select anew.
  limited_position_->First = 1;
  LimitedFirst();
}

std::unique_ptr<TFIBQuery> TFIBCustomDataSet::OpenLimitedSearch(const std::vector<TField*>& Fields,
                                                                 const Variant& KeyValues, TExtLocateOptions Options,
                                                                 TLocateKind Kind, const char* Name) {
  const TLimitedPosition& w = *limited_position_;
  const Integer current = current_record_index_;
  // Where the search starts: the first row; the rows after (before) the
  // current record; at the end, backwards from the last row.
  String base = limited_text_;
  Integer boundary = -1;
  if (Kind == lkNext) {
    if (current > w.Last) return nullptr;
    if (current >= w.First) {
      base = select_part_query_->SQL()->Text();
      boundary = current;
    }
  } else if (Kind == lkPrior) {
    if (current < w.First) return nullptr;
    if (current > w.Last) {
      base = select_desc_query_->SQL()->Text();
    } else {
      base = select_part_desc_query_->SQL()->Text();
      boundary = current;
    }
  }
  std::unique_ptr<TFIBQuery> query(CreateInternalQuery(Name));
  query->SetDatabase(Database());
  query->SetTransaction(Transaction());
  query->SetSQLText(AddToWhere(base, LocateCondition(select_query_, Fields, KeyValues, Options), false));
  if (boundary >= 0) {
    std::unique_ptr<Byte[]> record(AllocRecordBuffer());
    ReadRecordFromCache(boundary, record.get(), false);
    SetQueryParams(query.get(), record.get());
  } else {
    CopyMainParams(query.get());
  }
  SetLocateValues(query.get(), Fields, KeyValues);
  ExecRecordsQuery(query.get());
  return query;
}

bool TFIBCustomDataSet::LocateLimited(const std::vector<TField*>& Fields, const Variant& KeyValues,
                                      TExtLocateOptions Options, TLocateKind Kind) {
  CheckLocateFields(Fields, "LocateForPartialCache");
  std::unique_ptr<TFIBQuery> located = FindLimitedRow(Fields, KeyValues, Options, Kind, "QLocate");
  if (!located) return false;
  try {
    PlaceLimitedRow(located.get());
  } catch (...) {
    // The statement goes: the window fetches no more from it.
    if (current_select_ == located.get()) current_select_ = select_query_;
    throw;
  }
  located->Close();
  return true;
}

Variant TFIBCustomDataSet::LookupOnServer(const std::vector<TField*>& Fields, const Variant& KeyValues,
                                          const String& ResultFields) {
  std::unique_ptr<TFIBQuery> lookup = FindLimitedRow(Fields, KeyValues, {}, lkStandard, "QLookUp");
  if (!lookup) return Variant();
  const Variant result = LimitedRowValues(lookup.get(), ResultFields);
  lookup->Close();
  return result;
}

void TFIBCustomDataSet::WithLimitedRow(TFIBQuery* Query, const std::function<void(TRecordBuffer)>& F) {
  // The row goes into a one-record cache of the same layout for the
  // duration: it reads as any record, and the window stays as it is.
  auto scratch = std::make_unique<TRecordsCache>(1, record_size_, image_size_, string_field_count_);
  for (const TColumnLayout& c : columns_)
    if (c.StoredApart) scratch->SetStringFieldLayout(c.StringIndex + 1, c.Offset - kCachedPartOffset, c.Width);
  scratch->AddBlock();
  std::unique_ptr<Byte[]> buffer(AllocRecordBuffer());
  cache_.swap(scratch);
  auto restore = [&] {
    cache_.swap(scratch);
    // The statement may go after this call: its column matches with it.
    mapped_query_ = nullptr;
  };
  try {
    WithValue(after_fetch_record_, TOnFetchRecord(), [&] { FetchRecordToCache(Query, 0); });
    ReadRecordFromCache(0, buffer.get(), false);
    SetBookmarkFlag(buffer.get(), bfCurrent);
    F(buffer.get());
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

Variant TFIBCustomDataSet::LimitedRowValues(TFIBQuery* Query, const String& ResultFields) {
  // Calculated fields included.
  Variant result;
  WithLimitedRow(Query, [&](TRecordBuffer Buffer) {
    GetCalcFields(Buffer);
    ReadInFilterState(Buffer, [&] { result = FieldValues(ResultFields); });
  });
  return result;
}

// ===========================================================================
// Refreshing records

void TFIBCustomDataSet::UpdateLimitedRecord(TFIBQuery* Query, TRecordBuffer Buffer, bool KeepOldVersion) {
  const Integer number = RecordNumberOf(Buffer);
  const bool editing = dsEditModes.Contains(State());
  const bool held = editing ? RecordHeld(number) : LimitedSlotHolds(Buffer);
  // The version before the refresh: what the order values are compared with.
  if (held && (!KeepOldVersion || State() == dsInsert)) cache_->SaveOldVersion(CacheRecordNo(number));
  const std::string markBefore = held && !editing ? LimitedMarkOf(Buffer) : std::string();
  if (!RefreshRecord(Query, Buffer)) {
    if (editing) {
      // The edited values go back to those before the edit (an inserted
      // record is its own old version).
      if (held && State() == dsEdit) {
        std::unique_ptr<Byte[]> old(GetOldRecordBuffer(number));
        for (size_t column = 0; column < columns_.size(); ++column) {
          const TColumnLayout& c = columns_[column];
          if (c.SQLType == SQL_BLOB) continue;
          Buffer[kNullFlagsOffset + column] = old[kNullFlagsOffset + column];
          std::memcpy(Buffer + c.Offset, old.get() + c.Offset, static_cast<size_t>(c.Width + (c.StoredApart ? 4 : 0)));
        }
      }
      return;
    }
    // Gone on the server: out of the window, or client error 48.
    if (!options_.Contains(poRefreshDeletedRecord) || !held)
      RaiseClientError(fceCannotRefreshRow, {CmpFullName(this)});
    DropLimitedRecord(number);
    if (!refreshing_) DoAfterRefresh();
    return;
  }
  if (editing) return;
  // Its bookmarks hold the order values the server gave it now.
  NoteLimitedMarkChange(markBefore, LimitedMarkOf(Buffer));
  // The BLOB fields read the values of the row as it is now.
  if (blob_count_ > 0) {
    FreeRecordBlobStreams(Buffer + blob_slots_offset_);
    if (held) WriteRecordToCache(number, Buffer);
  }
  // Moved in the order: the window is filled around it again.
  if (!KeepOldVersion && held && SortKeyChanged(Buffer) && !PlaceLimitedByKeys(Buffer)) RestartLimited();
}

void TFIBCustomDataSet::FullRefreshLimited() {
  CheckBrowseMode();
  UpdateCursorPos();
  TRecordBuffer active = GetActiveRecordBuffer();
  // The window is read again around the active record, found by its keys:
  // the record with its BLOB values, its neighbours and its place in the
  // order. A record gone from the server leaves its neighbour current; with
  // none shown the first rows are read.
  limited_mark_extras_.clear();
  if (active == nullptr || GetBookmarkFlag(active) != bfCurrent) RestartLimited();
  else if (!PlaceLimitedByKeys(active)) DropLimitedRecord(RecordNumberOf(active));
  Resync({});
  DoAfterRefresh();
}
