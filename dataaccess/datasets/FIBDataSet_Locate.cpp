// Locating records: Locate, Lookup, LocateRecord with its key preparation,
// sequential and binary search of the cache (the window of the limited
// model, whose server side is in FIBDataSet_Limited.cpp), the locate field
// check and the field-origin helpers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

using fibdataset_internal::BcdToScaled;
using fibdataset_internal::DoubleToScaled;
using fibdataset_internal::PowerOfTen;
using fibdataset_internal::RescaleInt64;
using fibdataset_internal::SlotInteger;
using fibdataset_internal::SlotNumber;
using fibdataset_internal::WithValue;

// One key field, prepared for comparison with the cache images.
struct TFIBCustomDataSet::TLocateKey {
  // The kind decides how PrepareLocateKeys converts the key value and how RecordMatches and
  // CompareRecordWithKeys read the column slot. Only kField keys read through the TField itself.
  // SortedKeyOrder refuses kGuid and kField keys, so binary search never meets them.
  enum TKind : Byte {
    kText,    // characters of a TEXT/VARYING column
    kGuid,    // the 16 bytes of a GUID column, as text
    kInt,     // an integer column, a DATE or TIME slot
    kBool,    // BOOLEAN, or an integer column of a Boolean field: not 0
    kFloat,   // a double (scaled SHORT/LONG as the field reads them)
    kSingle,  // a FLOAT column, compared in its own precision
    kStamp,   // a TIMESTAMP slot
    kScaled,  // an INT64 column with decimals: the scaled integer
    kField,   // read through the field (calculated, lookup, BLOB...)
  };
  TField* Field = nullptr;
  // Zero-based index into columns_ (FieldNo() - 1). It stays -1 for keys read through the field.
  Integer Column = -1;
  TKind Kind = kField;
  bool FullSize = false;  // texts: the column's full width (octets)
  bool Null = false;      // the key is NULL
  // KeysCanMatch ignores this flag when Null is set, so a NULL key can still find NULL rows.
  bool NoMatch = false;   // no value of the column equals the key
  // Only SortedKeyOrder sets this, from the sort's field info. CompareRecordWithKeys negates its
  // result when it is false.
  bool Asc = true;        // direction in the local sort (binary search)
  // Holds the integer form of the key: plain integers, the DATE part or TIME slot, 0/1 for
  // booleans, or the scaled integer of a kScaled key.
  Int64 Int = 0;
  // Holds the key for kFloat, kSingle and kStamp. RecordMatches compares it exactly with
  // SlotNumber of the slot.
  double Float = 0;
  String Text;            // the key's text
  String Upper;           // upper-cased (case-insensitive texts)
  Variant Value;          // kField
};

namespace {

// Returns the length without trailing characters. BlanksOnly cuts only spaces; otherwise any byte
// up to ' ' is cut. For "ab \t", BlanksOnly gives 4 (the tab stops it) and false gives 2.
size_t TrimmedLength(std::string_view Text, bool BlanksOnly) {
  size_t n = Text.size();
  while (n > 0) {
    const auto c = static_cast<unsigned char>(Text[n - 1]);
    if (BlanksOnly ? c != ' ' : c > ' ') break;
    --n;
  }
  return n;
}

// Declared ahead because KeyToInt64 hands BCD values to it with zero places.
bool KeyToScaled(const Variant& V, int Decimals, Int64& Result);

// A whole-numbered value of V (false: V has a fraction, so no integer
// equals it). Texts that are not numbers raise.
bool KeyToInt64(const Variant& V, Int64& Result) {
  switch (VarType(V)) {
    case varBoolean:
      Result = V.AsBoolean() ? 1 : 0;
      return true;
    case varSingle:
    case varDouble:
    case varDate: {
      const double d = V.AsDouble();
      // Non-finite and fractional values can equal no integer. The 9.2e18 bound keeps the cast
      // below the Int64 limit.
      if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return false;
      Result = static_cast<Int64>(d);
      return true;
    }
    case varCurrency: {
      const Int64 raw = V.AsCurrency().Value;
      // Currency holds four fixed places. A raw value of 30000 (3.0) gives 3; 25000 (2.5) has a
      // fraction and gives false.
      if (raw % 10000 != 0) return false;
      Result = raw / 10000;
      return true;
    }
    case varFMTBcd:
      return KeyToScaled(V, 0, Result);
    case varString:
    case varOleStr: {
      const String text = Trim(V.AsString());
      // Integer text is tried first. Otherwise the text goes through StrToFloat, so "12.0" gives
      // 12 and "1.5" gives false.
      if (TryStrToInt64(text, Result)) return true;
      return KeyToInt64(Variant(StrToFloat(text)), Result);
    }
    default:
      // Any other variant type is taken by its AsInt64 conversion.
      Result = V.AsInt64();
      return true;
  }
}

// V as an integer of Decimals places, exactly (false when V has more).
bool KeyToScaled(const Variant& V, int Decimals, Int64& Result) {
  switch (VarType(V)) {
    case varSingle:
    case varDouble:
    case varDate: {
      const double d = V.AsDouble();
      if (!DoubleToScaled(d, Decimals, Result)) return false;
      // The scaled integer, divided back by 10^Decimals, must give d exactly; otherwise d has more
      // places than the column.
      return static_cast<double>(Result) / PowerOfTen(Decimals) == d;
    }
    case varCurrency: {
      const Int64 raw = V.AsCurrency().Value;
      // Currency has four places. More column places scale up; fewer places need raw divisible by
      // 10^(4-Decimals). With 2 places, raw 12300 gives 123, and raw 12345 leaves 45 over and
      // gives false.
      if (Decimals >= 4) return RescaleInt64(raw, Decimals - 4, Result);
      const auto unit = static_cast<Int64>(PowerOfTen(4 - Decimals));
      if (raw % unit != 0) return false;
      Result = raw / unit;
      return true;
    }
    case varString:
    case varOleStr:
    case varFMTBcd: {
      Int64 digits;
      int scale;
      const TBcd bcd = VarIsFMTBcd(V) ? VarToBcd(V) : StrToBcd(Trim(V.AsString()));
      if (!BcdToInt64(bcd, digits, scale)) return false;
      // Trailing zeros beyond the column's places do not count.
      while (scale > Decimals && digits % 10 == 0) {
        digits /= 10;
        --scale;
      }
      if (scale > Decimals) return false;
      // Missing places are added by scaling up. For "12.3" at 2 places, 123 becomes 1230.
      return RescaleInt64(digits, Decimals - scale, Result);
    }
    case varBoolean:
      // A boolean becomes 1 or 0 in the column's places.
      return RescaleInt64(V.AsBoolean() ? 1 : 0, Decimals, Result);
    default:
      return RescaleInt64(V.AsInt64(), Decimals, Result);
  }
}

// T lies in the years 1 to 9999 (before 10000-01-01, day 2958466).
bool InTimeStampYears(TDateTime T) { return T > -DateDelta && T < 2958466; }

// V fits an integer slot of SQLType (SHORT, LONG; any other: 64 bits).
bool FitsIntegerSlot(SmallInt SQLType, Int64 V) {
  switch (SQLType) {
    case SQL_SHORT:
      return V >= INT16_MIN && V <= INT16_MAX;
    case SQL_LONG:
      return V >= INT32_MIN && V <= INT32_MAX;
    default:
      return true;
  }
}

int Sign(Int64 A, Int64 B) { return A < B ? -1 : A > B ? 1 : 0; }
// With a NaN, both comparisons are false, so the result is 0.
int Sign(double A, double B) { return A < B ? -1 : A > B ? 1 : 0; }

}  // namespace

// The slot is copied byte-wise rather than read through a cast pointer. SHORT takes 2 bytes, INT64
// 8 and BOOLEAN 1. Everything else (LONG, DATE, TIME) is read as 4 bytes.
Int64 fibdataset_internal::SlotInteger(SmallInt SQLType, const Byte* Data) {
  switch (SQLType) {
    case SQL_SHORT: {
      int16_t v;
      std::memcpy(&v, Data, sizeof v);
      return v;
    }
    case SQL_INT64: {
      Int64 v;
      std::memcpy(&v, Data, sizeof v);
      return v;
    }
    case SQL_BOOLEAN:
      return Data[0];
    default: {
      int32_t v;
      std::memcpy(&v, Data, sizeof v);
      return v;
    }
  }
}

// Integer slots are scaled by the column's Scale: a LONG of 12345 at scale -2 reads as 123.45.
// DOUBLE, D_FLOAT and TIMESTAMP reach the default branch and read 8 bytes as a double.
double fibdataset_internal::SlotNumber(SmallInt SQLType, SmallInt Scale, const Byte* Data) {
  switch (SQLType) {
    case SQL_FLOAT: {
      float v;
      std::memcpy(&v, Data, sizeof v);
      return v;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      const auto raw = static_cast<double>(SlotInteger(SQLType, Data));
      return Scale < 0 ? raw / PowerOfTen(-Scale) : raw * PowerOfTen(Scale);
    }
    default: {
      double v;
      std::memcpy(&v, Data, sizeof v);
      return v;
    }
  }
}

// ===========================================================================
// Reading the cache

const Byte* TFIBCustomDataSet::CacheImage(Integer Number) { return cache_->GetRecordPtr(CacheRecordNo(Number)); }

// A column stored apart comes from the cache's string store, cut to Width. An inline column gives
// Width bytes when FullSize or BinaryText is set. Otherwise it stops at the first NUL within
// Width.
std::string_view TFIBCustomDataSet::ImageText(Integer Number, const Byte* Image, Integer Column, bool FullSize) {
  const TColumnLayout& c = columns_[static_cast<size_t>(Column)];
  if (c.StoredApart) {
    std::string_view s = cache_->GetFieldString(CacheRecordNo(Number), c.StringIndex);
    return s.substr(0, static_cast<size_t>(c.Width));
  }
  const auto* chars = reinterpret_cast<const char*>(Image + c.ImageOffset);
  return {chars, FullSize || c.BinaryText ? static_cast<size_t>(c.Width) : strnlen(chars, static_cast<size_t>(c.Width))};
}

// ===========================================================================
// Keys

std::vector<TFIBCustomDataSet::TLocateKey> TFIBCustomDataSet::PrepareLocateKeys(const std::vector<TField*>& Fields,
                                                                                const Variant& KeyValues,
                                                                                TExtLocateOptions Options) {
  // There is one key per field, in the order of Fields, and key i takes value i.
  std::vector<TLocateKey> keys(Fields.size());
  const bool array = VarIsArray(KeyValues);
  // Array values are indexed from their own low bound, so element low+i belongs to field i.
  const Integer low = array ? VarArrayLowBound(KeyValues, 1) : 0;
  if (!array && Fields.size() > 1) VarArrayLowBound(KeyValues, 1);  // raises: one value for several fields
  const bool caseInsensitive = Options.Contains(eloCaseInsensitive);
  // From the last key field to the first.
  for (size_t i = Fields.size(); i-- > 0;) {
    TLocateKey& k = keys[i];
    TField* field = Fields[i];
    k.Field = field;
    const Variant value = FieldKeyValue(field, array ? VarArrayGet(KeyValues, low + static_cast<Integer>(i)) : KeyValues);
    // Both an unassigned and a Null variant count as a NULL key.
    k.Null = VarIsClear(value) || VarIsNull(value);
    const Integer column = field->FieldNo() - 1;
    // Only data fields whose column exists in the layout are compared on the cache image.
    // Calculated, lookup and other fields are read through the field for each record.
    const bool dataColumn = field->FieldKind() == fkData && column >= 0 &&
                            column < static_cast<Integer>(columns_.size());
    if (!dataColumn) {
      k.Kind = TLocateKey::kField;
      k.Value = value;
      // Text forms are kept for string fields so that textMatches can work on them.
      if (!k.Null && ftStringTypes.Contains(field->DataType())) {
        k.Text = VarToStr(value);
        k.Upper = AnsiUpperCase(k.Text);
      }
      continue;
    }
    k.Column = column;
    const TColumnLayout& c = columns_[static_cast<size_t>(column)];
    switch (c.SQLType) {
      case SQL_TEXT:
      case SQL_VARYING:
        k.Kind = field->DataType() == ftGuid ? TLocateKey::kGuid : TLocateKey::kText;
        // GUIDs and octet texts keep their full width, with no NUL or blank cut. A GUID is always
        // 16 raw bytes.
        k.FullSize = field->DataType() == ftGuid || c.CharSetID == kOctetsCharSet;
        break;
      case SQL_SHORT:
      case SQL_LONG:
        // Scaled SHORT/LONG columns compare as doubles, the way SlotNumber reads them. A Boolean
        // field over an integer column compares only whether the value is non-zero.
        k.Kind = c.Scale != 0                       ? TLocateKey::kFloat
                 : field->DataType() == ftBoolean ? TLocateKey::kBool
                                                  : TLocateKey::kInt;
        break;
      case SQL_BOOLEAN:
        k.Kind = TLocateKey::kBool;
        break;
      case SQL_FLOAT:
        k.Kind = TLocateKey::kSingle;
        break;
      case SQL_DOUBLE:
      case SQL_D_FLOAT:
        k.Kind = TLocateKey::kFloat;
        break;
      case SQL_INT64:
        // An INT64 read as double compares as kFloat. Without a scale it is a plain integer; with
        // one it compares as the exact scaled integer.
        k.Kind = c.Int64AsDouble ? TLocateKey::kFloat : c.Scale == 0 ? TLocateKey::kInt : TLocateKey::kScaled;
        break;
      case SQL_TIMESTAMP:
        k.Kind = TLocateKey::kStamp;
        break;
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIME:
        k.Kind = TLocateKey::kInt;
        break;
      // Other column types (BLOBs, arrays and the like) fall back to reading through the field.
      // Column is reset so that no image offset is used.
      default:
        k.Kind = TLocateKey::kField;
        k.Column = -1;
        k.Value = value;
        break;
    }
    // NULL and field keys need no conversion, and their NoMatch stays false.
    if (k.Null || k.Kind == TLocateKey::kField) continue;
    // No value of the column equals a key beyond what the column holds (nor
    // can such a key go to the server as the column's parameter).
    switch (k.Kind) {
      case TLocateKey::kText:
      case TLocateKey::kGuid:
        k.Text = VarToStr(value);
        if (caseInsensitive) k.Upper = AnsiUpperCase(k.Text);
        // A key longer than the field can hold equals no value of it: bytes count for octet texts,
        // characters otherwise. With Size 5, "abcdef" is marked NoMatch. Wildcard patterns are
        // exempt, since a mask can be longer than the values it matches.
        if (k.Kind == TLocateKey::kText && !Options.Contains(eloWildCards) && field->Size() > 0)
          k.NoMatch = (k.FullSize ? k.Text.size() : Utf8Length(k.Text)) > static_cast<size_t>(field->Size());
        break;
      case TLocateKey::kInt:
        // A DATE key keeps only the date part of its timestamp. Dates outside the years 1 to 9999
        // cannot be stored and mark NoMatch.
        if (c.SQLType == SQL_TYPE_DATE) {
          const TDateTime t = VarToDateTime(value);
          if (InTimeStampYears(t)) k.Int = DateTimeToTimeStamp(t).Date;
          else k.NoMatch = true;
        } else if (c.SQLType == SQL_TYPE_TIME) {
          k.Int = TimeToSlot(VarToDateTime(value));
        } else {
          // A key with a fraction, or beyond the slot's range (70000 for a SHORT), marks NoMatch.
          k.NoMatch = !KeyToInt64(value, k.Int) || !FitsIntegerSlot(c.SQLType, k.Int);
        }
        break;
      case TLocateKey::kBool:
        // Strings are parsed by StrToBool and other values by AsBoolean. Either way Int ends up 0
        // or 1.
        k.Int = VarType(value) == varString || VarType(value) == varOleStr ? StrToBool(VarToStr(value))
                                                                          : value.AsBoolean();
        break;
      case TLocateKey::kFloat: {
        k.Float = value.AsDouble();
        // A scaled integer column: the key in its places and its width.
        Int64 scaled;
        // Float stays the compared value; this only sets NoMatch. For a LONG at scale -2, the key
        // 1.234 has three places and matches nothing.
        if (c.Scale < 0 && c.SQLType != SQL_DOUBLE && c.SQLType != SQL_D_FLOAT)
          k.NoMatch = !KeyToScaled(value, -c.Scale, scaled) || !FitsIntegerSlot(c.SQLType, scaled);
        break;
      }
      case TLocateKey::kSingle: {
        const double d = value.AsDouble();
        // A finite key beyond the float range cannot be stored. Other keys are rounded to single
        // precision, the precision the column holds.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) k.NoMatch = true;
        else k.Float = static_cast<float>(d);
        break;
      }
      case TLocateKey::kStamp: {
        const TDateTime t = VarToDateTime(value);
        // The key is converted to the same double slot form that SlotNumber reads for TIMESTAMP.
        if (InTimeStampYears(t)) k.Float = DateTimeToSlot(t);
        else k.NoMatch = true;
        break;
      }
      case TLocateKey::kScaled:
        // At scale -2, "12.30" gives 1230 and "12.345" gives NoMatch (see KeyToScaled).
        k.NoMatch = !KeyToScaled(value, -c.Scale, k.Int);
        break;
      default:
        break;
    }
  }
  return keys;
}

// ===========================================================================
// Comparing records with the keys

bool TFIBCustomDataSet::RecordMatches(Integer Number, const std::vector<TLocateKey>& Keys,
                                      TExtLocateOptions Options) {
  const bool caseInsensitive = Options.Contains(eloCaseInsensitive);
  const bool partial = Options.Contains(eloPartialKey);
  const bool wild = Options.Contains(eloWildCards);
  // Wildcards go to SQLMaskCompareStr with the key text whatever the case option. A
  // case-insensitive partial key compares the upper-cased value with the prepared Upper. An exact
  // case-insensitive key uses AnsiSameText. Otherwise bytes are compared, as a prefix or as a
  // whole.
  auto textMatches = [&](std::string_view Value, const TLocateKey& K) {
    if (wild) return SQLMaskCompareStr(String(Value), K.Text);
    if (caseInsensitive) {
      if (partial) return AnsiUpperCase(String(Value)).starts_with(K.Upper);
      return AnsiSameText(String(Value), K.Text);
    }
    return partial ? Value.starts_with(K.Text) : Value == K.Text;
  };
  // The image is fetched once and serves every key that compares on a column.
  const Byte* image = CacheImage(Number);
  for (const TLocateKey& k : Keys) {
    if (k.Kind == TLocateKey::kField) {
      bool matches = false;
      // The field is read with record_access_ and record_access_index_ set to ByIndex and Number
      // during the call, so its value comes from record Number rather than the current record.
      WithValue(record_access_, TRecordAccess::ByIndex, [&] {
        WithValue(record_access_index_, Number, [&] {
          TField* f = k.Field;
          // NULL equals only NULL, on either side.
          if (f->IsNull() || k.Null) {
            matches = f->IsNull() == k.Null;
          } else if (ftStringTypes.Contains(f->DataType())) {
            matches = textMatches(f->AsString(), k);
          } else {
            matches = VarCompareValue(f->AsVariant(), k.Value) == vrEqual;
          }
        });
      });
      if (!matches) return false;
      continue;
    }
    // The NULL test comes before NoMatch so that a NULL key still finds NULL rows.
    const bool isNull = ImageNull(image, k.Column);
    if (isNull || k.Null) {
      if (isNull != k.Null) return false;
      continue;
    }
    if (k.NoMatch) return false;
    const TColumnLayout& c = columns_[static_cast<size_t>(k.Column)];
    const Byte* data = image + c.ImageOffset;
    switch (k.Kind) {
      case TLocateKey::kText: {
        std::string_view v = ImageText(Number, image, k.Column, k.FullSize);
        // With poTrimCharFields, trailing blanks and control bytes are cut before the compare;
        // octet texts are left whole.
        if (options_.Contains(poTrimCharFields) && !k.FullSize) v = v.substr(0, TrimmedLength(v, false));
        if (!textMatches(v, k)) return false;
        break;
      }
      case TLocateKey::kGuid: {
        // Up to 16 stored bytes fill the TGUID, and shorter data stays zero-filled. The GUID's
        // text form is then compared case-insensitively with the trimmed key.
        TGUID guid{};
        std::string_view v = ImageText(Number, image, k.Column, true);
        std::memcpy(&guid, v.data(), std::min(v.size(), sizeof guid));
        if (!SameText(GUIDAsString(guid), Trim(k.Text))) return false;
        break;
      }
      case TLocateKey::kInt:
      case TLocateKey::kBool:
      case TLocateKey::kScaled: {
        const Int64 v = SlotInteger(c.SQLType, data);
        // Boolean keys compare only non-zero-ness: a stored 2 matches a key of 1. Other kinds need
        // the exact integer.
        if (k.Kind == TLocateKey::kBool ? (v != 0) != (k.Int != 0) : v != k.Int) return false;
        break;
      }
      case TLocateKey::kFloat:
      case TLocateKey::kSingle:
      case TLocateKey::kStamp:
        // A FLOAT key was cut to single precision, as the column holds it.
        if (SlotNumber(c.SQLType, c.Scale, data) != k.Float) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

// Returns -1, 0 or 1 for the record against the keys, in key order; the first unequal key decides.
// The keys must come from SortedKeyOrder, so no kField or kGuid key reaches the Column lookups.
int TFIBCustomDataSet::CompareRecordWithKeys(Integer Number, const std::vector<TLocateKey>& Keys,
                                             TExtLocateOptions Options) {
  const Byte* image = CacheImage(Number);
  for (const TLocateKey& k : Keys) {
    const bool isNull = ImageNull(image, k.Column);
    int r;
    if (isNull || k.Null) {
      // A NULL sorts below any value. A NULL record against a non-NULL key gives -1, and the
      // reverse gives 1.
      r = isNull == k.Null ? 0 : isNull ? -1 : 1;
    } else {
      const TColumnLayout& c = columns_[static_cast<size_t>(k.Column)];
      const Byte* data = image + c.ImageOffset;
      switch (k.Kind) {
        case TLocateKey::kText: {
          // As the sort compares: bytes, trailing blanks cut.
          std::string_view v = ImageText(Number, image, k.Column, k.FullSize);
          // Unlike RecordMatches, only spaces are cut here.
          if (options_.Contains(poTrimCharFields) && !k.FullSize) v = v.substr(0, TrimmedLength(v, true));
          // A partial key cuts the value to the key's length, so with key "AB" the value "ABC"
          // compares equal.
          if (Options.Contains(eloPartialKey)) v = v.substr(0, std::min(v.size(), k.Text.size()));
          const int cmp = v.compare(k.Text);
          r = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
          break;
        }
        case TLocateKey::kFloat:
        case TLocateKey::kSingle:
        case TLocateKey::kStamp: {
          const double v = SlotNumber(c.SQLType, c.Scale, data);
          r = Sign(v, k.Float);
          break;
        }
        default: {
          const Int64 v = SlotInteger(c.SQLType, data);
          // Booleans compare as 0/1, so any non-zero slot sorts equal to a true key.
          if (k.Kind == TLocateKey::kBool) r = Sign(Int64{v != 0}, Int64{k.Int != 0});
          else r = Sign(v, k.Int);
          break;
        }
      }
    }
    // A descending sort field reverses the order of its key.
    if (!k.Asc) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

// Reorders Keys to follow the leading sort fields and copies each field's direction. Every sort
// position up to the number of keys must be covered, found by field index or name. With a sort on
// (A,B,C), keys (B,A) become (A,B), while keys (A,C) fail at B. Keys is replaced only on success.
bool TFIBCustomDataSet::SortedKeyOrder(std::vector<TLocateKey>& Keys) {
  if (!sorted_ || !DefaultFieldComparison() || Keys.size() > order_info_.size()) return false;
  std::vector<TLocateKey> ordered;
  ordered.reserve(Keys.size());
  for (size_t i = 0; i < Keys.size(); ++i) {
    const TSortFieldInfo& info = order_info_[i];
    auto it = std::find_if(Keys.begin(), Keys.end(), [&](const TLocateKey& k) {
      return k.Field->Index() == info.FieldIndex || AnsiSameText(k.Field->FieldName(), info.FieldName);
    });
    if (it == Keys.end()) return false;
    switch (it->Kind) {
      case TLocateKey::kText:
        // Full-width texts, GUIDs and field keys refuse the binary search, since
        // CompareRecordWithKeys does not order them as the sort does.
        if (it->FullSize) return false;
        break;
      case TLocateKey::kGuid:
      case TLocateKey::kField:
        return false;
      default:
        break;
    }
    ordered.push_back(*it);
    ordered.back().Asc = info.Asc;
  }
  Keys = std::move(ordered);
  return true;
}

// ===========================================================================
// Searching

bool TFIBCustomDataSet::KeysCanMatch(const std::vector<TLocateKey>& Keys) {
  // A non-NULL key marked NoMatch makes the whole search fail before any record is read.
  return std::none_of(Keys.begin(), Keys.end(), [](const TLocateKey& k) { return k.NoMatch && !k.Null; });
}

// Returns the record number found, or -1. lkPrior searches backward from before the current
// record, lkNext forward from after it, and lkStandard from the start.
Integer TFIBCustomDataSet::FindRecord(const std::vector<TLocateKey>& Keys, TExtLocateOptions Options,
                                      TLocateKind Kind) {
  if (!KeysCanMatch(Keys)) return -1;
  const bool onlyFetched = Options.Contains(eloInFetchedRecords);
  // A record must match the keys and also be visible at that position.
  auto test = [&](Integer n) { return RecordMatches(n, Keys, Options) && RecordVisibleAt(n); };
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) {
    // The window only.
    const TLimitedPosition& w = *limited_position_;
    if (Kind == lkPrior) {
      // The backward search starts before the current record but no later than the window's end.
      // For a window of 100..199 and a current record of 250, it starts at 199.
      for (Integer n = std::min(current_record_index_, w.Last + 1) - 1; n >= w.First; --n)
        if (test(n)) return n;
      return -1;
    }
    // A forward search from the current record never starts before the window's first record.
    for (Integer n = Kind == lkNext ? std::max(current_record_index_ + 1, w.First) : w.First; n <= w.Last; ++n)
      if (test(n)) return n;
    return -1;
  }

  std::vector<TLocateKey> sortedKeys = Keys;
  const bool caseOrPattern = Options.Contains(eloCaseInsensitive) || Options.Contains(eloWildCards);
  // Binary search needs the sorted option, a standard search, exact case-sensitive keys with no
  // mask, every row fetched, and keys that follow the sort.
  if (Options.Contains(eloInSortedDS) && Kind == lkStandard && !caseOrPattern && AllFetched() &&
      SortedKeyOrder(sortedKeys)) {
    // The first record not below the keys, then the first visible match of
    // the run of equal keys.
    Integer low = 0, high = fetched_count_;
    // This finds the lower bound. For sorted keys 1,3,3,5 and a key of 3, low ends at 1.
    while (low < high) {
      const Integer mid = low + (high - low) / 2;
      if (CompareRecordWithKeys(mid, sortedKeys, Options) < 0) low = mid + 1;
      else high = mid;
    }
    // Each record of the equal run is still tested, since visibility or the full match can refuse
    // it.
    for (Integer n = low; n < fetched_count_ && CompareRecordWithKeys(n, sortedKeys, Options) == 0; ++n)
      if (test(n)) return n;
    return -1;
  }

  if (Kind == lkPrior) {
    // A backward search starts below the current record and never beyond the last fetched row.
    for (Integer n = std::min(current_record_index_, fetched_count_) - 1; n >= 0; --n)
      if (test(n)) return n;
    return -1;
  }
  for (Integer n = Kind == lkNext ? std::max(current_record_index_ + 1, 0) : 0;; ++n) {
    if (n >= fetched_count_) {
      // With eloInFetchedRecords, the search stops at the rows already in the cache.
      if (onlyFetched) return -1;
      // Rows come one by one until the record after the last one searched.
      while (fetched_count_ <= n)
        if (!FetchRecord()) return -1;
    }
    if (test(n)) return n;
  }
}

// Returns the server query positioned on the first row that passes the local match and
// TestRecordVisible, or nullptr. The caller owns the query. Each fetched row is checked as record
// 0 inside WithLimitedRow.
std::unique_ptr<TFIBQuery> TFIBCustomDataSet::FindLimitedRow(const std::vector<TField*>& Fields,
                                                              const Variant& KeyValues, TExtLocateOptions Options,
                                                              TLocateKind Kind, const char* Name) {
  // The server's condition only narrows the rows down: its parameters round
  // what their columns cannot hold, and the filter is the dataset's own.
  const std::vector<TLocateKey> keys = PrepareLocateKeys(Fields, KeyValues, Options);
  if (!KeysCanMatch(keys)) return nullptr;
  std::unique_ptr<TFIBQuery> query = OpenLimitedSearch(Fields, KeyValues, Options, Kind, Name);
  if (!query) return nullptr;
  // The loop ends when the query is at its end or FetchNext returns null.
  while (!query->AtEnd() && query->FetchNext() != nullptr) {
    bool found = false;
    WithLimitedRow(query.get(),
                   [&](TRecordBuffer Buffer) { found = RecordMatches(0, keys, Options) && TestRecordVisible(Buffer); });
    if (found) return query;
  }
  return nullptr;
}

bool TFIBCustomDataSet::LocateRecord(const String& KeyFields, const Variant& KeyValues, TExtLocateOptions Options,
                                     TLocateKind Kind) {
  // These checks raise when the dataset is closed, unidirectional or not in browse mode.
  CheckActive();
  CheckNotUniDirectional();
  CheckBrowseMode();
  // An empty dataset or one without a cache finds nothing, and the position is left as it is.
  if (IsEmpty() || !cache_) return false;
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  if (fields.empty()) return false;
  // The limited model searches past its window through LocateLimited. Controls are enabled again
  // even when it raises, and the exception is rethrown.
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize && !Options.Contains(eloInFetchedRecords)) {
    bool found = false;
    DisableControls();
    try {
      found = LocateLimited(fields, KeyValues, Options, Kind);
    } catch (...) {
      EnableControls();
      throw;
    }
    EnableControls();
    if (found) Resync({rmExact, rmCenter});
    return found;
  }
  const std::vector<TLocateKey> keys = PrepareLocateKeys(fields, KeyValues, Options);
  // If the search fails, the index is put back to the record it held.
  const Integer saved = current_record_index_;
  const Integer found = FindRecord(keys, Options, Kind);
  if (found < 0) {
    current_record_index_ = saved;
    return false;
  }
  current_record_index_ = found;
  // eloSyncCursor rebuilds the buffers centred on the found record; otherwise only the cursor
  // change is announced.
  if (Options.Contains(eloSyncCursor)) Resync({rmExact, rmCenter});
  else CursorPosChanged();
  return true;
}

// Locate always asks for a synchronized cursor and enables binary search on a sorted dataset.
// BeforeScroll always fires; AfterScroll fires only on success.
bool TFIBCustomDataSet::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  TExtLocateOptions options{eloSyncCursor};
  if (Options.Contains(loCaseInsensitive)) options.Include(eloCaseInsensitive);
  if (Options.Contains(loPartialKey)) options.Include(eloPartialKey);
  if (sorted_) options.Include(eloInSortedDS);
  CheckBrowseMode();
  DoBeforeScroll();
  const bool found = LocateRecord(KeyFields, KeyValues, options, lkStandard);
  if (found) DoAfterScroll();
  return found;
}

// Returns the values of ResultFields from the first matching record while keeping the current
// record. restore puts the index back both after success and on an exception. When nothing
// matches, the result stays an unassigned Variant.
Variant TFIBCustomDataSet::Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) {
  if (Trim(ResultFields).empty()) return Variant();
  const Integer saved = current_record_index_;
  Variant result;
  auto restore = [&] {
    current_record_index_ = saved;
    CursorPosChanged();
  };
  auto valuesOf = [&](Integer Found) {
    WithValue(record_access_, TRecordAccess::ByIndex, [&] {
      WithValue(record_access_index_, Found, [&] { result = FieldValues(ResultFields); });
    });
  };
  try {
    // The window is searched with default options: exact and case-sensitive. Only when it holds no
    // match is the server asked.
    if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) {
      // The window first, then the server; the window stays as it is.
      CheckActive();
      CheckBrowseMode();
      std::vector<TField*> fields;
      GetFieldList(fields, KeyFields);
      if (!IsEmpty() && !fields.empty()) {
        CheckLocateFields(fields, "LocateForPartialCache");
        const Integer found = FindRecord(PrepareLocateKeys(fields, KeyValues, {}), {}, lkStandard);
        if (found >= 0) valuesOf(found);
        else result = LookupOnServer(fields, KeyValues, ResultFields);
      }
    } else {
      TExtLocateOptions options;
      if (sorted_) options.Include(eloInSortedDS);
      // LocateRecord moves current_record_index_ to the match, and valuesOf reads that record
      // before restore moves it back.
      if (LocateRecord(KeyFields, KeyValues, options, lkStandard)) valuesOf(current_record_index_);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

// Raises for an empty list or for the first field that is not a data field, naming
// "component.Operation" in the error.
void TFIBCustomDataSet::CheckLocateFields(const std::vector<TField*>& FieldList, const String& Operation) {
  const String where = CmpFullName(this) + "." + Operation;
  if (FieldList.empty()) RaiseClientError(fceFieldListEmpty, {where});
  for (TField* f : FieldList)
    if (f->FieldKind() != fkData) RaiseClientError(fceFieldNotUsable, {where, f->FieldName()});
}

// ===========================================================================
// Field origins

String TFIBCustomDataSet::GetFieldOrigin(const String& Name) {
  // Returns "relation.column" through FormatFieldName, preferring the select's alias over the
  // relation name. Columns that are unknown or have no relation give an empty string.
  if (!select_query_->Prepared()) select_query_->Prepare();
  TFIBXSQLVAR* column = select_query_->FindField(Name);
  if (column == nullptr || column->RelationName().empty()) return String();
  String relation = select_query_->FieldRelationAlias(column->Index());
  if (relation.empty()) relation = column->RelationName();
  return FormatFieldName(relation, column->SqlName());
}

TField* TFIBCustomDataSet::FindFieldByOrigin(const String& Origin) {
  // The server keeps unquoted names upper-cased in every dialect.
  auto normal = [](String Part) {
    Part = Trim(Part);
    // A quoted part keeps its case and loses its quotes, so t."Name" gives relation T and column
    // Name.
    if (Part.size() >= 2 && Part.front() == '"' && Part.back() == '"') return Part.substr(1, Part.size() - 2);
    return UpperCase(Part);
  };
  // The "." outside double quotes.
  size_t dot = String::npos;
  bool quoted = false;
  // The last dot outside quotes splits the origin: in "a.b".c it is the dot before c, giving
  // relation a.b and column C.
  for (size_t i = 0; i < Origin.size(); ++i) {
    if (Origin[i] == '"') quoted = !quoted;
    else if (Origin[i] == '.' && !quoted) dot = i;
  }
  const bool qualified = dot != String::npos;
  const String relation = qualified ? normal(Origin.substr(0, dot)) : String();
  const String column = normal(qualified ? Origin.substr(dot + 1) : Origin);
  // An unqualified origin returns the first field with that column name. A qualified one must also
  // match the field's relation name.
  for (int i = 0; i < TDataSet::FieldCount(); ++i) {
    TField* f = Fields()->Fields(i);
    if (GetFieldSQLName(f) != column) continue;
    if (!qualified || GetFieldRelationName(f) == relation) return f;
  }
  // The alias the server reports: a derived table's columns name their base
  // table, the select names the derived table.
  if (qualified && select_query_->Prepared())
    for (int i = 0; i < TDataSet::FieldCount(); ++i) {
      TField* f = Fields()->Fields(i);
      if (f->FieldKind() != fkData || f->FieldNo() < 1 || GetFieldSQLName(f) != column) continue;
      if (select_query_->FieldRelationAlias(f->FieldNo() - 1) == relation) return f;
    }
  // No field has that origin.
  return nullptr;
}
