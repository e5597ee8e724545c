// The record buffer layout: field definitions and field classes by column
// type, descriptors and layout figures, fetching a row into the record
// cache, and copying records between buffers and the cache.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"
#include "dataaccess/datasets/pFIBDataInfo.h"
#include "platform/db/DBConsts.h"

using fibdataset_internal::PowerOfTen;

namespace {

// Milliseconds in a day: a timestamp slot counts milliseconds from day zero of the dataset's day
// numbering, with fractions that keep the server's 1/10000 s.
constexpr double kMSecsPerDay = 86400000.0;
constexpr const char kRecordNumberOutOfRange[] = "Record number out of range";
// Raised by ComputeRecordLayout when a record's figures would pass INT32_MAX.
constexpr const char kRecordTooLarge[] = "Incompatible Sizes";

bool IsTextType(int Type) { return Type == SQL_TEXT || Type == SQL_VARYING; }

// Character sets whose texts are UTF-8 (UNICODE_FSS, UTF8).
bool IsUtf8CharSet(Integer CharSetID) { return CharSetID == kUnicodeFssCharSet || CharSetID == kUtf8CharSet; }

// Bytes of the first Count UTF-8 characters of Text (all Length when fewer).
size_t Utf8CharsPrefix(const char* Text, size_t Length, size_t Count) {
  // Counts lead bytes only, skipping continuation bytes (10xxxxxx), and stops at the lead byte
  // after Count characters. For bytes 61 C3 A9 62 with Count 2, the first two leads bring Count to
  // 0 and A9 is skipped, so the lead at index 3 returns 3: the two characters "a" and the two-byte
  // one.
  for (size_t i = 0; i < Length; ++i) {
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) == 0x80) continue;
    if (Count-- == 0) return i;
  }
  return Length;
}

// Width of a column's value in the record by SQL type.
Integer ValueWidth(int Type, Integer DeclaredLength) {
  // Fixed widths for numeric, date and time types; text, blob, array and boolean columns take the
  // declared sqllen as their width.
  switch (Type) {
    case SQL_SHORT:
      return 2;
    case SQL_LONG:
    case SQL_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
      return 4;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_TIMESTAMP:
    case SQL_INT64:
      return 8;
    default:
      return DeclaredLength;
  }
}

}  // namespace

// ===========================================================================
// Slots of dates and times

double TimeStampToSlot(const ISC_TIMESTAMP& Value) {
  // The server's day number is moved to the dataset's numbering by kServerDateDelta, and its
  // 1/10000 s become milliseconds by dividing by 10. For example, timestamp_time 10000 (one
  // second) adds 1000.0.
  return (static_cast<double>(Value.timestamp_date) + kServerDateDelta) * kMSecsPerDay +
         static_cast<double>(Value.timestamp_time) / 10.0;
}

namespace {

// Day number (TTimeStamp's numbering) and 1/10000 s of a slot.
void SplitSlot(double Slot, Int64& Day, Int64& Units) {
  // floor, not truncation, so a negative slot falls into the earlier day and Units stays
  // non-negative.
  Day = static_cast<Int64>(std::floor(Slot / kMSecsPerDay));
  Units = std::llround((Slot - static_cast<double>(Day) * kMSecsPerDay) * 10.0);
  // Rounding the remainder can reach a whole day, or fall just below zero; either is carried into
  // Day so Units stays within one day.
  if (Units >= kTimeUnitsPerDay) {
    ++Day;
    Units -= kTimeUnitsPerDay;
  } else if (Units < 0) {
    --Day;
    Units += kTimeUnitsPerDay;
  }
}

// Day number and 1/10000 s of a TDateTime (negative values keep their time
// in the absolute fraction).
void SplitDateTime(TDateTime Value, Int64& Day, Int64& Units) {
  // TDateTime truncates toward zero, and a negative value's time is its absolute fraction. For
  // example, -1.25 gives whole -1 and a quarter day of units.
  const double whole = std::trunc(Value);
  Day = static_cast<Int64>(whole) + DateDelta;
  Units = std::llround(std::fabs(Value - whole) * kTimeUnitsPerDay);
  if (Units >= kTimeUnitsPerDay) {
    ++Day;
    Units -= kTimeUnitsPerDay;
  }
}

// Inverse of SplitDateTime: for negative days the fraction is subtracted, so day -1 with half a
// day of units gives -1.5.
TDateTime JoinDateTime(Int64 Day, Int64 Units) {
  const double days = static_cast<double>(Day - DateDelta);
  const double fraction = static_cast<double>(Units) / kTimeUnitsPerDay;
  return days >= 0 ? days + fraction : days - fraction;
}

}  // namespace

// Inverse of TimeStampToSlot: splits the slot into day and 1/10000 s, then moves the day back to
// the server's numbering.
ISC_TIMESTAMP SlotToTimeStamp(double Slot) {
  Int64 day, units;
  SplitSlot(Slot, day, units);
  ISC_TIMESTAMP ts;
  ts.timestamp_date = static_cast<ISC_DATE>(day - kServerDateDelta);
  ts.timestamp_time = static_cast<ISC_TIME>(units);
  return ts;
}

// The slot is the day times kMSecsPerDay plus units / 10, the same form TimeStampToSlot builds
// from a server value.
double DateTimeToSlot(TDateTime Value) {
  Int64 day, units;
  SplitDateTime(Value, day, units);
  return static_cast<double>(day) * kMSecsPerDay + static_cast<double>(units) / 10.0;
}

// A non-finite slot, or one whose day is zero or earlier, reads as 0 instead of a date.
TDateTime SlotToDateTime(double Slot) {
  if (!std::isfinite(Slot)) return 0;
  Int64 day, units;
  SplitSlot(Slot, day, units);
  if (day <= 0) return 0;
  return JoinDateTime(day, units);
}

// Only the time of day counts. The result is capped at the last unit of the day, so rounding never
// yields a full day.
Integer TimeToSlot(TDateTime Value) {
  const Int64 units = std::llround(std::fabs(Value - std::trunc(Value)) * kTimeUnitsPerDay);
  return static_cast<Integer>(std::min<Int64>(units, kTimeUnitsPerDay - 1));
}

// A slot outside one day reads as 0.
TDateTime SlotToTime(Integer Slot) {
  if (Slot < 0 || Slot >= kTimeUnitsPerDay) return 0;
  return static_cast<double>(Slot) / kTimeUnitsPerDay;
}

// ===========================================================================
// Field definitions and classes

namespace {

// The repository's information on a select column's table column, or
// nullptr (an expression, no connection).
std::shared_ptr<TpFIBFieldInfo> ColumnInfo(TFIBDatabase* Database, TFIBXSQLVAR* Column) {
  // Only a select column that names its table column is looked up, and only with the repository
  // list present and the database connected.
  TpFIBTableInfoCollect* infos = ListTableInfo();
  if (infos == nullptr || Database == nullptr || !Database->Connected()) return nullptr;
  const String relation = Column->RelationName();
  if (relation.empty()) return nullptr;
  return infos->GetFieldInfo(Database, relation, false, Column->SqlName());
}

}  // namespace

// Without a prepared statement, preparing builds the definitions and nothing more is done here.
// Otherwise each select column gets a definition, typed by its SQL type, scale and character set,
// and in places by a persistent field of the same name or by the repository's domain.
void TFIBCustomDataSet::InternalInitFieldDefs() {
  if (!prepared_) {
    // Prepare builds the definitions once the statement is prepared.
    if (IsDesigning()) PrepareForDesigner();
    else Prepare();
    return;
  }
  TFIBDatabase* db = Database();
  TFIBXSQLDA* out = select_query_->Fields();
  TFieldDefs* defs = FieldDefs();
  defs->BeginUpdate();
  try {
    defs->Clear();
    for (Integer i = 0; i < out->Count(); ++i) {
      TFIBXSQLVAR* v = out->Vars(i);
      const int type = v->SQLType();
      const int scale = v->Scale();
      const int length = v->AsXSQLVAR()->sqllen;
      const String name = v->Name();
      // A persistent field of the column's name can decide between boolean, smallint and integer
      // below, and is resized to the definition's size at the end.
      TField* persistent = FindField(name);
      TFieldType fieldType;
      int size = 0;
      switch (type) {
        case SQL_TEXT:
        case SQL_VARYING: {
          fieldType = ftString;
          size = length;
          // The character set is the low byte of the column's subtype.
          const Integer charSet = v->SQLSubtype() & 0xFF;
          // A 16-byte text column becomes a GUID field of size 38 only with psUseGuidField and a
          // repository entry that marks its domain as GUID.
          if (length == 16 && prepare_options_.Contains(psUseGuidField)) {
            std::shared_ptr<TpFIBFieldInfo> info = ColumnInfo(db, v);
            if (info && info->IsGuidDomain()) {
              fieldType = ftGuid;
              size = 38;
              break;
            }
          }
          // A Unicode character set gives a wide string sized in characters: for example, 40 bytes
          // at 4 bytes per character give size 10.
          if (db != nullptr && db->UnicodeCharSetIDs().test(static_cast<size_t>(charSet))) {
            fieldType = ftWideString;
            size = length / std::max<Integer>(1, db->BytesPerCharacter(charSet));
          }
          break;
        }
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
          fieldType = ftFloat;
          break;
        case SQL_TIMESTAMP:
          fieldType = ftDateTime;
          break;
        case SQL_TYPE_DATE:
          fieldType = ftDate;
          break;
        case SQL_TYPE_TIME:
          fieldType = ftTime;
          break;
        // The first rule that holds wins: a scale below zero gives float, then a persistent
        // boolean field, then a boolean domain. A SHORT gives smallint unless a persistent field
        // of another class exists, and everything else gives integer.
        case SQL_SHORT:
        case SQL_LONG:
          if (scale < 0) fieldType = ftFloat;
          else if (persistent != nullptr && dynamic_cast<TBooleanField*>(persistent) != nullptr) fieldType = ftBoolean;
          else if (BooleanDomainColumn(v)) fieldType = ftBoolean;
          else if (type == SQL_SHORT && (persistent == nullptr || dynamic_cast<TSmallintField*>(persistent) != nullptr))
            fieldType = ftSmallint;
          else fieldType = ftInteger;
          break;
        // Scale 0 gives largeint with psUseLargeIntField, else BCD of size 0. A scale below -4
        // gives float unless psSQLINT64ToBCD is set, the same rule as Int64AsDouble in
        // ComputeRecordLayout. Otherwise BCD with the decimals as size, so scale -2 gives size 2.
        case SQL_INT64:
          if (scale == 0) {
            fieldType = prepare_options_.Contains(psUseLargeIntField) ? ftLargeint : ftBCD;
          } else if (scale < -4 && !prepare_options_.Contains(psSQLINT64ToBCD)) {
            fieldType = ftFloat;
          } else {
            fieldType = ftBCD;
            size = -scale;
          }
          break;
        case SQL_BOOLEAN16:
        case SQL_BOOLEAN:
          fieldType = ftBoolean;
          break;
        // Blob subtype 1 is text (a memo); the field's size 8 is the blob id's width.
        case SQL_BLOB:
          fieldType = v->SQLSubtype() == 1 ? ftMemo : ftBlob;
          size = 8;
          break;
        case SQL_ARRAY:
          fieldType = ftBytes;
          size = 8;
          break;
        // An unknown type gets no definition, but later columns still take FieldNo i + 1, so field
        // numbers stay select column positions.
        default:
          continue;
      }
      TFieldDef* def = defs->AddFieldDef();
      def->SetName(name);
      def->SetDataType(fieldType);
      def->SetSize(size);
      // ComputeRecordLayout finds each column's definition by this number.
      def->SetFieldNo(i + 1);
      def->SetRequired(false);
      // A persistent string, wide string or scaled BCD field takes the size of the column as
      // prepared now.
      const bool sized = fieldType == ftString || fieldType == ftWideString || (fieldType == ftBCD && size > 0);
      if (sized && persistent != nullptr && persistent->Size() != size) persistent->SetSize(size);
    }
  } catch (...) {
    defs->EndUpdate();
    throw;
  }
  defs->EndUpdate();
  defs->SetUpdated(true);
}

// Needs psUseBooleanField; columns of FIB$FIELDS_INFO are never made boolean, and the rest need a
// repository entry with a boolean domain.
bool TFIBCustomDataSet::BooleanDomainColumn(TFIBXSQLVAR* Column) {
  if (!prepare_options_.Contains(psUseBooleanField) || Column->RelationName() == "FIB$FIELDS_INFO") return false;
  std::shared_ptr<TpFIBFieldInfo> info = ColumnInfo(Database(), Column);
  return info && info->IsBooleanDomain();
}

// A field type not listed has no class here (nullptr).
TFieldClass TFIBCustomDataSet::GetFieldClass(TFieldType FieldType) {
  switch (FieldType) {
    case ftString:
      return FieldClassOf<TFIBStringField>();
    case ftSmallint:
      return FieldClassOf<TFIBSmallIntField>();
    case ftInteger:
      return FieldClassOf<TFIBIntegerField>();
    case ftWord:
      return FieldClassOf<TWordField>();
    case ftBoolean:
      return FieldClassOf<TFIBBooleanField>();
    case ftFloat:
      return FieldClassOf<TFIBFloatField>();
    case ftCurrency:
      return FieldClassOf<TCurrencyField>();
    case ftBCD:
      return FieldClassOf<TFIBBCDField>();
    case ftDate:
      return FieldClassOf<TFIBDateField>();
    case ftTime:
      return FieldClassOf<TFIBTimeField>();
    case ftDateTime:
      return FieldClassOf<TFIBDateTimeField>();
    case ftBytes:
      return FieldClassOf<TFIBArrayField>();
    case ftVarBytes:
      return FieldClassOf<TVarBytesField>();
    case ftAutoInc:
      return FieldClassOf<TAutoIncField>();
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
      return FieldClassOf<TFIBBlobField>();
    case ftMemo:
      return FieldClassOf<TFIBMemoField>();
    case ftGraphic:
      return FieldClassOf<TGraphicField>();
    case ftWideString:
      return FieldClassOf<TFIBWideStringField>();
    case ftLargeint:
      return FieldClassOf<TFIBLargeIntField>();
    case ftGuid:
      return FieldClassOf<TFIBGuidField>();
    default:
      return nullptr;
  }
}

// ===========================================================================
// Layout

void TFIBCustomDataSet::ComputeRecordLayout() {
  // Record layout: n null flag bytes from kNullFlagsOffset, then in-record values in column order,
  // then stored-apart texts, then blob slots, then calculated fields. A column whose type got no
  // definition has a null entry in defs.
  TFIBXSQLDA* out = select_query_->Fields();
  const Integer n = out->Count();
  std::vector<TFieldDef*> defs(static_cast<size_t>(n), nullptr);
  for (int i = 0; i < FieldDefs()->Count(); ++i) {
    TFieldDef* def = FieldDefs()->Items(i);
    if (def->FieldNo() >= 1 && def->FieldNo() <= n) defs[static_cast<size_t>(def->FieldNo() - 1)] = def;
  }
  descr_list_->Clear();
  descr_list_->SetCapacity(n);
  columns_.assign(static_cast<size_t>(n), TColumnLayout());
  // Forgetting the mapped query makes MapColumns build column_map_ again for the new layout.
  mapped_query_ = nullptr;

  Int64 offset = kNullFlagsOffset + static_cast<Int64>(n);
  data_offset_ = static_cast<Integer>(offset);
  Integer strings = 0;
  for (Integer i = 0; i < n; ++i) {
    TFIBXSQLVAR* v = out->Vars(i);
    const XSQLVAR* r = v->AsXSQLVAR();
    TColumnLayout& c = columns_[static_cast<size_t>(i)];
    TFieldDef* def = defs[static_cast<size_t>(i)];
    // The low bit of sqltype marks a nullable column and is kept apart from the type.
    c.SQLType = static_cast<SmallInt>(r->sqltype & ~1);
    c.Scale = r->sqlscale;
    c.Nullable = (r->sqltype & 1) != 0;
    c.Width = ValueWidth(c.SQLType, r->sqllen);
    c.CharSetID = IsTextType(c.SQLType) ? (r->sqlsubtype & 0xFF) : 0;
    c.BinaryText = IsTextType(c.SQLType) && IsBinaryCharSet(c.CharSetID);
    // A UTF-8 CHAR column keeps its declared length in characters (bytes / bytes per character),
    // by which fetched values are cut to whole characters.
    if (c.SQLType == SQL_TEXT && IsUtf8CharSet(c.CharSetID) && Database() != nullptr)
      c.CharLength = r->sqllen / std::max<Integer>(1, Database()->BytesPerCharacter(c.CharSetID));
    c.Int64AsDouble = c.SQLType == SQL_INT64 && c.Scale < -4 && !prepare_options_.Contains(psSQLINT64ToBCD);
    const bool guid = def != nullptr && def->DataType() == ftGuid;
    // Binary VARYING text may hold zero bytes: its length is kept with it,
    // whatever its size.
    const bool binaryVarying = c.SQLType == SQL_VARYING && c.BinaryText;
    // A text column goes apart from the record when it is longer than kMaxInRecordString or is
    // binary VARYING, except a GUID column. It then gets a string index in the cache instead of an
    // offset in the image.
    c.StoredApart = IsTextType(c.SQLType) && (r->sqllen > kMaxInRecordString || binaryVarying) && !guid;
    const TFieldDescrKind kind = def != nullptr && def->DataType() == ftWideString ? fdkWideString
                                 : guid                                             ? fdkGuid
                                                                                    : fdkOrdinary;
    const String sqlName = v->SqlName();
    const bool dbKey = sqlName == "DB_KEY" || sqlName == "RDB$DB_KEY";
    descr_list_->Add(c.SQLType, c.Scale, kind, c.StoredApart, dbKey, c.Nullable, static_cast<Word>(c.Width));
    if (c.StoredApart) {
      c.StringIndex = strings++;
    } else {
      // ImageOffset is the same position counted from the start of the cached part, where the
      // cache image begins.
      c.Offset = static_cast<Integer>(offset);
      c.ImageOffset = c.Offset - kCachedPartOffset;
      offset += c.Width;
    }
  }
  // For example, with n 3, a LONG and a DOUBLE in the record and a 300-byte VARCHAR apart,
  // in-record data ends at kNullFlagsOffset + 3 + 12. The text is placed there in the second pass
  // and takes 304 bytes.
  strings_offset_ = static_cast<Integer>(std::min<Int64>(offset, INT32_MAX));
  // Stored-apart columns are placed only after all in-record ones, each taking 4 bytes more than
  // its width.
  for (Integer i = 0; i < n; ++i) {
    TColumnLayout& c = columns_[static_cast<size_t>(i)];
    if (!c.StoredApart) continue;
    c.Offset = static_cast<Integer>(std::min<Int64>(offset, INT32_MAX));
    offset += 4 + c.Width;
  }
  string_field_count_ = strings;
  blob_count_ = BlobFieldCount();
  const Int64 blobSlots = offset;
  offset += static_cast<Int64>(kBlobSlotSize) * blob_count_;
  const Int64 calc = offset;
  offset += CalcFieldsSize();
  // The layout's figures are 32-bit: a record beyond that is refused.
  if (offset > INT32_MAX) TRecordsCache::RaiseError(kRecordTooLarge);
  for (Integer i = 0; i < n; ++i) {
    TFIBFieldDescr* d = descr_list_->Items(i);
    d->Offset = columns_[static_cast<size_t>(i)].Offset;
    d->CollectionIndex = columns_[static_cast<size_t>(i)].StringIndex;
  }
  blob_slots_offset_ = static_cast<Integer>(blobSlots);
  calc_offset_ = static_cast<Integer>(calc);
  record_size_ = static_cast<Integer>(offset);
  cache_calc_fields_ = options_.Contains(poCacheCalcFields);
  const Integer cachedCalc = cache_calc_fields_ ? CalcFieldsSize() : 0;
  // In the cache image the blob slots follow the in-record values directly, with no stored-apart
  // area between them.
  blob_image_offset_ = strings_offset_ - kCachedPartOffset;
  // The cache's per-record image: in-record values, blob slots and, with poCacheCalcFields, the
  // calculated fields. Stored-apart texts are kept by the cache's string layout instead.
  image_size_ = blob_image_offset_ + (calc_offset_ - blob_slots_offset_) + cachedCalc;
  // The span of a record buffer from kCachedPartOffset through the blob slots, plus cached
  // calculated fields, that old versions fill in one copy.
  cached_extent_ = calc_offset_ - kCachedPartOffset + cachedCalc;
  need_unicode_convert_ = Database() != nullptr && Database()->NeedUnicodeConvert();
}

// The counters and the current index restart for the empty cache, and taken addresses of the
// previous cache are dropped.
void TFIBCustomDataSet::CreateRecordCache() {
  // A new cache holds no record yet.
  fetched_count_ = deleted_count_ = changed_count_ = 0;
  current_record_index_ = -1;
  cache_ = std::make_unique<TRecordsCache>(BufferChunks(), record_size_, image_size_, string_field_count_);
  taken_addresses_.clear();
  for (const TColumnLayout& c : columns_)
    if (c.StoredApart) cache_->SetStringFieldLayout(c.StringIndex + 1, c.Offset - kCachedPartOffset, c.Width);
  cache_->AddBlock();
  // Old versions are logged only with cached updates.
  cache_->SetLogOldVersions(cached_updates_);
}

// Cache records are numbered from 1. The limited model and a unidirectional dataset reuse a ring
// of BufferChunks records, so with 100 chunks record 250 maps to 51. Elsewhere it is the number +
// 1, which INT32_MAX would overflow.
Integer TFIBCustomDataSet::CacheRecordNo(Integer RecordNumber) const {
  if (RecordNumber < 0) TRecordsCache::RaiseError(kRecordNumberOutOfRange);
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize || UniDirectional())
    return RecordNumber % std::max<Integer>(1, BufferChunks()) + 1;
  if (RecordNumber == INT32_MAX) TRecordsCache::RaiseError(kRecordNumberOutOfRange);
  return RecordNumber + 1;
}

Integer TFIBCustomDataSet::ImageOffsetOf(Integer Column) const {
  // at throws for a column outside the layout.
  return columns_.at(static_cast<size_t>(Column)).ImageOffset;
}

// ===========================================================================
// Record buffers

TRecordBuffer TFIBCustomDataSet::AllocRecordBuffer() {
  // At least kNullFlagsOffset bytes even before a layout exists (record_size_ 0), zero-filled.
  return new Byte[static_cast<size_t>(std::max(record_size_, kNullFlagsOffset))]();
}

void TFIBCustomDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

void TFIBCustomDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  std::memset(Buffer, 0, static_cast<size_t>(record_size_));
  // Every null flag is set: a new record starts with all columns NULL.
  std::memset(Buffer + kNullFlagsOffset, 1, columns_.size());
}

TBookmarkFlag TFIBCustomDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  return static_cast<TBookmarkFlag>(Buffer[kBookmarkFlagOffset]);
}

void TFIBCustomDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  // An inserted record moving to the end gets a number: one past the limited window's last record,
  // or the count fetched so far.
  if (Value == bfEOF && GetBookmarkFlag(Buffer) == bfInserted) {
    const Integer number = cache_model_options_->CacheModelKind() == cmkLimitedBufferSize && limited_position_
                               ? limited_position_->Last + 1
                               : fetched_count_;
    std::memcpy(Buffer + kRecNoOffset, &number, sizeof number);
  }
  Buffer[kBookmarkFlagOffset] = static_cast<Byte>(Value);
}

TRecordBuffer TFIBCustomDataSet::GetActiveRecordBuffer() {
  // Calculation states work on the calc buffer. A closed cursor, or an empty dataset outside
  // insert, has no active record.
  if (State() == dsCalcFields || State() == dsInternalCalc) return CalcBuffer();
  if (!cursor_open_) return nullptr;
  if (IsEmpty() && State() != dsInsert) return nullptr;
  return ActiveBuffer();
}

void TFIBCustomDataSet::ReadRecordFromCache(Integer RecordNumber, TRecordBuffer Buffer, bool FromOld) {
  if (!cache_) CheckDatasetOpen("read a record");
  std::memcpy(Buffer + kRecNoOffset, &RecordNumber, sizeof RecordNumber);
  // Calculated fields are zeroed, as the cache does not hold the part past calc_offset_ that the
  // buffer needs fresh.
  if (CalcFieldsSize() > 0) std::memset(Buffer + calc_offset_, 0, static_cast<size_t>(CalcFieldsSize()));
  const Integer record = CacheRecordNo(RecordNumber);
  if (FromOld) std::memcpy(Buffer + kCachedPartOffset, OldVersionOf(RecordNumber), static_cast<size_t>(cached_extent_));
  else cache_->ReadRecord(record, Buffer + kCachedPartOffset);
}

// The status is the low three bits of that byte.
TCachedUpdateStatus TFIBCustomDataSet::StatusInCache(Integer Number) {
  // The stored image starts with the cached status byte.
  return static_cast<TCachedUpdateStatus>(cache_->GetRecordPtr(CacheRecordNo(Number))[0] & 0x07);
}

void TFIBCustomDataSet::SetStatusInCache(Integer Number, TCachedUpdateStatus Status) {
  Byte* image = cache_->GetRecordPtr(CacheRecordNo(Number));
  // The other bits of the status byte are kept. A status change also drops the record's remembered
  // visibility.
  image[0] = static_cast<Byte>((image[0] & ~0x07) | Status);
  ForgetRecordVisibility(Number);
}

void TFIBCustomDataSet::WriteRecordToCache(Integer RecordNumber, TRecordBuffer Buffer) {
  // A negative record number writes nothing.
  if (RecordNumber < 0) return;
  if (!cache_) CheckDatasetOpen("write a record");
  cache_->WriteRecord(CacheRecordNo(RecordNumber), Buffer + kCachedPartOffset, true);
  ForgetRecordVisibility(RecordNumber);
}

TRecordBuffer TFIBCustomDataSet::GetOldRecordBuffer(Integer RecordNumber) {
  // -1 asks for the active record, whose number is read from its buffer. The caller owns each
  // buffer returned and frees it with FreeRecordBuffer.
  if (RecordNumber == -1) {
    TRecordBuffer active = GetActiveRecordBuffer();
    if (active == nullptr) return nullptr;
    std::memcpy(&RecordNumber, active + kRecNoOffset, sizeof RecordNumber);
    // A limited-model record out of the window (its ring slot holds another
    // row): the version shown is the one the dataset has of it.
    if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize && GetBookmarkFlag(active) == bfCurrent &&
        !RecordHeld(RecordNumber) && RecordNumber != limited_edit_number_) {
      TRecordBuffer buffer = AllocRecordBuffer();
      std::memcpy(buffer, active, static_cast<size_t>(record_size_));
      return buffer;
    }
  }
  if (!cache_) CheckDatasetOpen("read an old record");
  TRecordBuffer buffer = AllocRecordBuffer();
  std::memcpy(buffer + kRecNoOffset, &RecordNumber, sizeof RecordNumber);
  std::memcpy(buffer + kCachedPartOffset, OldVersionOf(RecordNumber), static_cast<size_t>(cached_extent_));
  return buffer;
}

const Byte* TFIBCustomDataSet::OldVersionOf(Integer Number) {
  if (!cache_) CheckDatasetOpen("read an old record");
  // A limited-model edit's old version is kept apart by SaveOldRecord, since its ring slot may
  // hold another row by now.
  if (EditOldVersionApart(Number)) return limited_edit_old_.get();
  return cache_->GetOldVersion(CacheRecordNo(Number));
}

void TFIBCustomDataSet::SaveOldRecord(TRecordBuffer Buffer) {
  if (!cache_) CheckDatasetOpen("keep an old record");
  // HoldLimitedRecord runs before the number is read and the old version saved.
  HoldLimitedRecord(Buffer);
  Integer number;
  std::memcpy(&number, Buffer + kRecNoOffset, sizeof number);
  const Integer record = CacheRecordNo(number);
  cache_->SaveOldVersion(record);
  if (cache_model_options_->CacheModelKind() == cmkLimitedBufferSize) {
    if (!limited_edit_old_) limited_edit_old_ = std::make_unique<Byte[]>(static_cast<size_t>(cached_extent_));
    std::memcpy(limited_edit_old_.get(), cache_->GetOldVersion(record), static_cast<size_t>(cached_extent_));
    limited_edit_number_ = number;
  }
  const Integer physical = cache_->PhysicalRecordNo(record);
  // Logged only for a record the cache physically holds.
  if (cached_updates_ && physical >= 1 && physical <= cache_->RecordCount()) cache_->LogOldVersion(record);
}

// ===========================================================================
// Fetching

void TFIBCustomDataSet::FreeBlobStreamInSlot(Byte* Slot) {
  TFIBBlobStream* stream;
  // The slot holds a raw stream pointer.
  std::memcpy(&stream, Slot, sizeof stream);
  if (stream == nullptr) return;
  // Only a stream this dataset still lists is its own to free.
  const Integer at = stream->IndexInOwner();
  if (stream->OwnerList() == blob_streams_.get() && at >= 0 && at < blob_streams_->Count() &&
      blob_streams_->Items(at) == stream) {
    blob_streams_mru_->Remove(stream);
    delete stream;
  }
  // The slot is cleared even when the stream is not freed here.
  std::memset(Slot, 0, sizeof stream);
}

void TFIBCustomDataSet::FreeRecordBlobStreams(Byte* Slots) {
  for (Integer k = 0; k < blob_count_; ++k) FreeBlobStreamInSlot(Slots + static_cast<size_t>(k) * kBlobSlotSize);
}

// With kKeepBlobStreams set, a stream in the image survives the fetch only where it still matches
// the row. It is bound to the fetched blob id and emptied when the record is in edit or insert,
// unmodified and in the query's transaction. It is freed when modified or its id differs from the
// fetched one.
void TFIBCustomDataSet::KeepRecordBlobStreams(TFIBQuery* Query, Byte* Image) {
  for (Integer k = 0; k < blob_count_; ++k) {
    Byte* slot = Image + blob_image_offset_ + static_cast<size_t>(k) * kBlobSlotSize;
    TFIBBlobStream* stream;
    std::memcpy(&stream, slot, sizeof stream);
    if (stream == nullptr) continue;
    const Integer column = stream->FieldNo() - 1;
    if (column < 0 || column >= static_cast<Integer>(columns_.size())) continue;
    ISC_QUAD fetched;
    std::memcpy(&fetched, Image + columns_[static_cast<size_t>(column)].ImageOffset, sizeof fetched);
    TField* field = FieldByNumber(stream->FieldNo());
    TFIBXSQLVAR* var = field != nullptr ? Query->FindField(field->FieldName()) : nullptr;
    if (var != nullptr && (State() == dsEdit || State() == dsInsert) && !stream->Modified() &&
        stream->Transaction() == Query->Transaction()) {
      stream->SetBlobID(fetched);
      stream->Clear();
    } else if (stream->Modified() || stream->BlobID().gds_quad_high != fetched.gds_quad_high ||
               stream->BlobID().gds_quad_low != fetched.gds_quad_low) {
      // (A value not stored, pending in the cache, is not the row's either.)
      FreeBlobStreamInSlot(slot);
    }
  }
}

void TFIBCustomDataSet::MapColumns(TFIBQuery* Query) {
  // The map is reused while the same query keeps the same text.
  if (mapped_query_ == Query && mapped_text_change_ == Query->TextChangeCount()) return;
  TFIBXSQLDA* from = Query->Fields();
  TFIBXSQLDA* to = select_query_->Fields();
  column_map_.assign(static_cast<size_t>(from->Count()), -1);
  for (Integer i = 0; i < from->Count(); ++i) {
    TFIBXSQLVAR* match = to->ByName(from->Vars(i)->Name());
    // Columns are matched by name; one with no match, or beyond the layout, maps to -1 and is
    // skipped when fetching.
    if (match != nullptr && match->Index() < static_cast<Integer>(columns_.size())) column_map_[static_cast<size_t>(i)] = match->Index();
  }
  mapped_query_ = Query;
  mapped_text_change_ = Query->TextChangeCount();
}

void TFIBCustomDataSet::CheckFetchColumns(TFIBQuery* Query) {
  MapColumns(Query);
  const XSQLDA* area = Query->Fields()->AsXSQLDA();
  const Integer count = area != nullptr ? std::min<Integer>(area->sqld, Query->Fields()->Count()) : 0;
  for (Integer from = 0; from < count; ++from) {
    const Integer column = column_map_[static_cast<size_t>(from)];
    if (column < 0 || column >= static_cast<Integer>(columns_.size())) continue;
    const XSQLVAR& v = area->sqlvar[from];
    const TColumnLayout& c = columns_[static_cast<size_t>(column)];
    const int type = v.sqltype & ~1;
    // Type and scale must agree, and the width too except for text, whose copies are cut to the
    // record's width.
    if (type != c.SQLType || v.sqlscale != c.Scale || (!IsTextType(type) && v.sqllen != c.Width))
      RaiseClientError(fceColumnTypesMismatch, {from, column});
  }
}

void TFIBCustomDataSet::FetchRecordToCache(TFIBQuery* Query, Integer RecordNumber) {
  if (!cache_) CheckDatasetOpen("fetch a record");
  // The dataset's own select statements map column i to column i; any other query goes through
  // column_map_ and is checked first.
  const bool identity = Query == select_query_ || Query == current_select_;
  // A row that does not fit leaves the record as it was.
  if (!identity) CheckFetchColumns(Query);
  const Integer record = CacheRecordNo(RecordNumber);
  Byte* image = cache_->GetRecordForWrite(record);
  if (!(internal_flags_ & kKeepBlobStreams)) FreeRecordBlobStreams(image + blob_image_offset_);
  // The image starts with the status byte, cleared here, then one null flag per column at 1 +
  // column.
  image[0] = 0;
  ForgetRecordVisibility(RecordNumber);  // values read anew: the filter decides again
  const XSQLDA* area = Query->Fields()->AsXSQLDA();
  const Integer count = area != nullptr ? std::min<Integer>(area->sqld, Query->Fields()->Count()) : 0;
  const Integer index = record - 1;
  for (Integer from = 0; from < count; ++from) {
    const Integer column = identity ? from : column_map_[static_cast<size_t>(from)];
    if (column < 0 || column >= static_cast<Integer>(columns_.size())) continue;
    const XSQLVAR& v = area->sqlvar[from];
    const TColumnLayout& c = columns_[static_cast<size_t>(column)];
    const int type = v.sqltype & ~1;
    const bool isNull = (v.sqltype & 1) != 0 && v.sqlind != nullptr && *v.sqlind == -1;
    image[1 + column] = isNull ? 1 : 0;
    Byte* dst = c.StoredApart ? nullptr : image + c.ImageOffset;
    const char* data = v.sqldata;
    // A NULL leaves a stored-apart text empty and a CHAR zeroed. Blob and array ids keep the
    // fetched bytes, and other slots keep their previous bytes behind the flag.
    if (isNull) {
      if (c.StoredApart) cache_->SetStringValue(c.StringIndex, index, std::string_view());
      else if (type == SQL_TEXT) std::memset(dst, 0, static_cast<size_t>(c.Width));
      else if (type == SQL_BLOB || type == SQL_ARRAY) std::memcpy(dst, data, static_cast<size_t>(c.Width));
      continue;
    }
    switch (type) {
      case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, data, sizeof ts);
        const double slot = TimeStampToSlot(ts);
        std::memcpy(dst, &slot, sizeof slot);
        break;
      }
      case SQL_TYPE_DATE: {
        ISC_DATE date;
        std::memcpy(&date, data, sizeof date);
        const Integer slot = DateToSlot(date);
        std::memcpy(dst, &slot, sizeof slot);
        break;
      }
      case SQL_TEXT: {
        // The value as the server pads it, every byte of it (poTrimCharFields
        // drops the blanks when the value is read); a UTF-8 value keeps its
        // declared number of characters.
        auto length = static_cast<size_t>(std::max<ISC_SHORT>(v.sqllen, 0));
        // A UTF-8 CHAR is cut to its declared number of characters, dropping the rest of the
        // server's padding.
        if (c.CharLength > 0) length = Utf8CharsPrefix(data, length, static_cast<size_t>(c.CharLength));
        if (c.StoredApart) {
          cache_->SetStringFromBuffer(c.StringIndex, index, false, static_cast<Integer>(length), const_cast<char*>(data));
        } else {
          const size_t n = std::min(length, static_cast<size_t>(c.Width));
          std::memcpy(dst, data, n);
          if (n < static_cast<size_t>(c.Width)) std::memset(dst + n, 0, static_cast<size_t>(c.Width) - n);
        }
        break;
      }
      case SQL_VARYING: {
        uint16_t length;
        std::memcpy(&length, data, sizeof length);
        // A VARYING value is a 2-byte length then its bytes; at most sqllen and the width are
        // copied. For example, length 5 in a width of 10 copies 5 bytes and writes a 0 at dst[5].
        const auto n = static_cast<Integer>(std::min<Integer>({length, std::max<ISC_SHORT>(v.sqllen, 0), c.Width}));
        if (c.StoredApart) {
          cache_->SetStringFromBuffer(c.StringIndex, index, false, n, const_cast<char*>(data + 2));
        } else if (n == 0) {
          std::memset(dst, 0, static_cast<size_t>(c.Width));
        } else {
          std::memcpy(dst, data + 2, static_cast<size_t>(n));
          if (n < c.Width) dst[n] = 0;
        }
        break;
      }
      default:
        // SHORT, LONG, FLOAT, DOUBLE, TIME (1/10000 s as it is), BLOB and
        // ARRAY ids, BOOLEAN: the bytes as fetched.
        std::memcpy(dst, data, static_cast<size_t>(std::min<Integer>(c.Width, std::max<ISC_SHORT>(v.sqllen, 0))));
        break;
    }
  }
  // Streams are compared only after the new blob ids are in the image.
  if (internal_flags_ & kKeepBlobStreams) KeepRecordBlobStreams(Query, image);
  if (after_fetch_record_.Assigned()) {
    bool stop = false;
    after_fetch_record_(Query, RecordNumber, stop);
    // Only a fetch of the select's rows has a fetch to stop; a record read
    // again through another statement (a refresh) is already counted.
    if (stop && identity) {
      ++fetched_count_;
      Abort();
    }
  }
}

void TFIBCustomDataSet::FetchRecordToBuffer(TFIBQuery* Query, Integer RecordNumber, TRecordBuffer Buffer) {
  // A negative number only recomputes the layout; no row is read.
  if (RecordNumber < 0) {
    ComputeRecordLayout();
    return;
  }
  FetchRecordToCache(Query, RecordNumber);
  ReadRecordFromCache(RecordNumber, Buffer, false);
}
