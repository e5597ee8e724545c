// The field classes of the dataset unit and the cache model options.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "dataaccess/core/StdFuncs.h"
#include "dataaccess/core/StrUtil.h"
#include "dataaccess/core/fib.h"
#include "dataaccess/datasets/FIBDataSet.h"
#include "dataaccess/datasets/FIBDataSet_Internal.h"
#include "dataaccess/datasets/pFIBDataSet.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Streams.h"

using fibdataset_internal::BcdToScaled;
using fibdataset_internal::DoubleToScaled;
using fibdataset_internal::PowerOfTen;
using fibdataset_internal::RescaleInt64;
using fibdataset_internal::ScaledToBcd;

namespace {

// A field's dataset as a TFIBCustomDataSet, or nullptr: the two classes of
// this unit are told by the address of their type's name, without the cost
// of a cast (or of a name comparison when the first guess misses) per value;
// any other class takes the cast.
TFIBCustomDataSet* FIBDataSetOf(TField* Field) {
  TDataSet* ds = Field->DataSet();
  if (ds == nullptr) return nullptr;
  // Pointer equality of the name strings is only a shortcut. If the pointers differ even for one
  // of these two classes, the code falls through to dynamic_cast, which still gives the right
  // answer.
  const char* type = typeid(*ds).name();
  if (type == typeid(TpFIBDataSet).name()) return static_cast<TpFIBDataSet*>(ds);
  if (type == typeid(TFIBDataSet).name()) return static_cast<TFIBDataSet*>(ds);
  return dynamic_cast<TFIBCustomDataSet*>(ds);
}

// The select column of a data field, or nullptr.
TFIBXSQLVAR* SelectColumnOf(TField* Field) {
  auto* ds = FIBDataSetOf(Field);
  // FieldNo() is 1-based, so a value below 1 has no select column. A dataset without a select
  // query also yields nullptr.
  if (ds == nullptr || Field->FieldNo() < 1 || ds->SelectQuery() == nullptr) return nullptr;
  TFIBXSQLDA* out = ds->SelectQuery()->Fields();
  // Vars is 0-based, so field 3 reads Vars(2). A FieldNo past Count() yields nullptr instead of an
  // out-of-range index.
  return Field->FieldNo() <= out->Count() ? out->Vars(Field->FieldNo() - 1) : nullptr;
}

// Runs F with the field's dataset in its old-value state.
template <class F>
auto WithOldValues(TField* Field, F f) {
  TDataSet* ds = Field->DataSet();
  // The field must have a dataset. SetTempState returns the state in force, and both the normal
  // and the exception path hand it back, so the dataset is never left in dsOldValue.
  const TDataSetState saved = ds->SetTempState(dsOldValue);
  try {
    // The result is taken before RestoreState, so it is the value read under the old-value state.
    auto result = f();
    ds->RestoreState(saved);
    return result;
  } catch (...) {
    ds->RestoreState(saved);
    throw;
  }
}

// Because it is noreturn, callers can use it as the sole branch of an if without a following
// return.
[[noreturn]] void RaiseOutOfRange(TField* Field) { throw EOverflow(Format(SFieldOutOfRange, {Field->DisplayName()})); }

// Text in well-formed UTF-8 (shortest forms, no surrogates, no code points
// beyond U+10FFFF) that does not begin with a byte order mark: the text a
// trip through UTF-16 gives back unchanged.
bool RoundTripsUtf8(const String& Text) {
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  // A leading EF BB BF (the UTF-8 byte order mark) makes the text fail the check, so callers take
  // their inherited path for it.
  if (Text.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return false;
  return IsValidUtf8(Text);
}

}  // namespace

// Non-text data types return false before any cast is tried.
bool DefaultValueEmptyStringOf(TField* Field) {
  // Only text fields have one (the type tells without a cast).
  if (!ftStringTypes.Contains(Field->DataType())) return false;
  // A text-typed field of neither FIB class falls through to false.
  if (auto* text = dynamic_cast<TFIBStringField*>(Field)) return text->DefaultValueEmptyString();
  if (auto* wide = dynamic_cast<TFIBWideStringField*>(Field)) return wide->DefaultValueEmptyString();
  return false;
}

void SetDefaultValueEmptyStringOf(TField* Field, bool Value) {
  // Any other field class is ignored without error.
  if (auto* text = dynamic_cast<TFIBStringField*>(Field)) text->SetDefaultValueEmptyString(Value);
  else if (auto* wide = dynamic_cast<TFIBWideStringField*>(Field)) wide->SetDefaultValueEmptyString(Value);
}

const TFIBFieldDescr* FieldDescrOf(TField* Field) {
  auto* ds = FIBDataSetOf(Field);
  // This applies only to data fields whose 1-based FieldNo lies within the descriptor list. For
  // example, FieldNo 1 maps to Items(0), and a calculated field gets nullptr.
  if (ds == nullptr || Field->FieldKind() != fkData || Field->FieldNo() < 1 ||
      Field->FieldNo() > ds->FieldDescrList()->Count())
    return nullptr;
  return ds->FieldDescrList()->Items(Field->FieldNo() - 1);
}

// ===========================================================================
// TCacheModelOptions

TPersistent* TCacheModelOptions::GetOwner() { return owner_; }

void TCacheModelOptions::Assign(TPersistent* Source) {
  // Any other source class goes to the inherited Assign.
  auto* source = dynamic_cast<TCacheModelOptions*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // The kind is set before the chunks so that SetBufferChunks applies the limited kind's minimum
  // of 100. Both go through their setters, so CheckInactive and the limited-cache check apply. The
  // other two values are copied without checks.
  SetCacheModelKind(source->kind_);
  SetBufferChunks(source->buffer_chunks_);
  plan_for_desc_sqls_ = source->plan_for_desc_sqls_;
  blob_cache_limit_ = source->blob_cache_limit_;
}

void TCacheModelOptions::SetBufferChunks(Integer Value) {
  // Every change of the chunk count goes through the owner's CheckInactive first.
  owner_->CheckInactive();
  // For example, 0 becomes 32. Under cmkLimitedBufferSize, 50 becomes 100, and 0 becomes 32 and
  // then 100.
  if (Value <= 0) Value = 32;
  if (kind_ == cmkLimitedBufferSize && Value < 100) Value = 100;
  buffer_chunks_ = Value;
}

void TCacheModelOptions::SetCacheModelKind(TCacheModelKind Value) {
  // An unchanged kind returns before CheckInactive or any cache setup.
  if (Value == kind_) return;
  owner_->CheckInactive();
  if (Value == cmkStandard) {
    // The standard model keeps no limited position, so that object is released.
    owner_->limited_position_.reset();
  } else {
    // While the owner is loading or being read, CanUseLimitedCache is not consulted, so a stored
    // kind can be restored as it was saved.
    const bool reading = owner_->IsLoading() || owner_->ComponentState().Contains(csReading);
    if (!reading && !owner_->CanUseLimitedCache()) RaiseClientError(fceLimitedCacheNotUsable, {CmpFullName(owner_)});
    // This keeps the same minimum of 100 that SetBufferChunks enforces for the limited kind.
    if (buffer_chunks_ < 100) buffer_chunks_ = 100;
    // The position object is created once. An existing one is kept when switching between
    // non-standard kinds.
    if (!owner_->limited_position_) owner_->limited_position_ = std::make_unique<TFIBCustomDataSet::TLimitedPosition>();
  }
  // The kind is assigned last, so a raise above leaves the previous kind and chunks in place.
  kind_ = Value;
}

// ===========================================================================
// TFIBStringField

TFIBStringField::TFIBStringField(TComponent* AOwner) : TStringField(AOwner) {}
TFIBStringField::~TFIBStringField() = default;

// The check is empty, so any size is accepted.
void TFIBStringField::CheckTypeSize(int /*Value*/) {}

void TFIBStringField::SetDataSet(TDataSet* ADataSet) {
  TStringField::SetDataSet(ADataSet);
  // The flag is read from the prepare options only when the dataset is attached. A non-FIB dataset
  // leaves it unchanged.
  if (auto* ds = dynamic_cast<TFIBCustomDataSet*>(ADataSet))
    empty_str_to_null_ = ds->PrepareOptions().Contains(psSetEmptyStrToNull);
}

void TFIBStringField::SetSize(int Value) {
  // GetValue sizes its buffer from DataSize on first use. Releasing it here makes the next read
  // allocate for the new size.
  value_buffer_.reset();
  TStringField::SetSize(Value);
}

// Null data is written through SetData(nullptr).
void TFIBStringField::Clear() { SetData(nullptr); }

Integer TFIBStringField::CharSetID() {
  // A value of -1 means not yet known. The id is looked up once per binding and kept, using the
  // subtype's low byte: a subtype of 0x0304 gives 4.
  if (char_set_id_ < 0 && FieldKind() == fkData)
    if (TFIBXSQLVAR* column = SelectColumnOf(this)) char_set_id_ = column->SQLSubtype() & 0xFF;
  return char_set_id_;
}

void TFIBStringField::Bind(bool Binding) {
  // The column may be another one after the select changed.
  char_set_id_ = -1;
  TStringField::Bind(Binding);
}

TFieldTextKind TFIBStringField::TextKind() {
  // A binary character set wins, then the two UTF-8 ids. Any other known id is plain bytes. An
  // unknown id (-1) is decided by the database below.
  const Integer charSet = CharSetID();
  if (charSet >= 0 && IsBinaryCharSet(charSet)) return TFieldTextKind::Binary;
  if (charSet == kUnicodeFssCharSet || charSet == kUtf8CharSet) return TFieldTextKind::Utf8;
  if (charSet >= 0) return TFieldTextKind::Bytes;
  auto* ds = FIBDataSetOf(this);
  TFIBDatabase* db = ds != nullptr ? ds->Database() : nullptr;
  // With no FIB dataset or no database, the text is treated as UTF-8.
  return db == nullptr || db->NeedUnicodeConvert() ? TFieldTextKind::Utf8 : TFieldTextKind::Bytes;
}

bool TFIBStringField::UnicodeText() {
  auto* ds = dynamic_cast<TFIBDataSet*>(DataSet());
  // This needs a TFIBDataSet by cast, unlike TextKind. The bound of 2 also rules out the unknown
  // id -1.
  return ds != nullptr && ds->NeedUnicodeConvert() && CharSetID() >= 2;
}

bool TFIBStringField::GetValue(String& Value) {
  // The buffer holds DataSize + 2 bytes, so a value that fills DataSize still ends in a zero byte.
  // For example, DataSize 10 gives a 12-byte buffer.
  const auto size = static_cast<size_t>(DataSize()) + 1;
  if (!value_buffer_) value_buffer_.reset(new char[size + 1]);
  // The buffer is zeroed on each read so bytes of a longer earlier value cannot trail the new one.
  std::memset(value_buffer_.get(), 0, size + 1);
  if (!GetData(value_buffer_.get())) return false;
  const TFIBFieldDescr* descr = FieldDescrOf(this);
  if (descr != nullptr && descr->IsDBKey) {
    // A database key as hexadecimal text, 8 digits per 4-byte group.
    Value.clear();
    // Each 4-byte group is copied into an Integer in native byte order and printed as 8 hex
    // digits, so a DataSize of 8 gives 16 digits. A trailing partial group is skipped.
    for (size_t at = 0; at + 4 <= descr->DataSize && at + 4 <= size; at += 4) {
      Integer group;
      std::memcpy(&group, value_buffer_.get() + at, sizeof group);
      Value += Format("%-8.8x", {group});
    }
    return true;
  }
  if (descr != nullptr && TextKind() == TFieldTextKind::Binary) {
    // Binary text ends where its length says, zero bytes or not (while the
    // value is validated, where the value being set ends).
    const Integer length = writing_ ? value_length_ : read_length_;
    // The length is clamped to the range 0 to DataSize. A negative length gives empty text.
    Value.assign(value_buffer_.get(), std::min(static_cast<size_t>(std::max(length, 0)), size - 1));
    return true;
  }
  // UTF-8 on the server is this system's own text: nothing to decode.
  Value.assign(value_buffer_.get(), strnlen(value_buffer_.get(), size));
  return true;
}

void TFIBStringField::SetAsString(const String& Value) {
  const TFieldTextKind kind = TextKind();
  // A negative Size counts as 0.
  const auto size = static_cast<size_t>(std::max(Size(), 0));
  // Binary text is its bytes, zero bytes too; other text ends at a zero byte.
  const size_t length = kind == TFieldTextKind::Binary ? Value.size() : strnlen(Value.c_str(), Value.size());
  // UTF-8 is cut back to a lead byte. For example, with Size 2, "hé" is 3 bytes: n starts at 2,
  // Value[2] is the continuation byte 0xA9, and n drops to 1, keeping "h".
  size_t n = std::min(length, size);
  // Only UTF-8 is cut to whole characters.
  if (kind == TFieldTextKind::Utf8)
    while (n > 0 && n < length && (static_cast<unsigned char>(Value[n]) & 0xC0) == 0x80) --n;
  value_length_ = static_cast<Integer>(n);
  // While SetData runs, GetValue reports value_length_ bytes for binary text. The flag is cleared
  // on both the normal and the exception path.
  writing_ = true;
  try {
    if (kind == TFieldTextKind::Binary) {
      // Size + 1 zero bytes are allocated with n bytes copied in, so the rest of the record slot
      // is zero-filled.
      String bytes(size + 1, '\0');
      std::memcpy(bytes.data(), Value.data(), n);
      SetData(bytes.data());
    } else {
      TStringField::SetAsString(Value);
    }
  } catch (...) {
    writing_ = false;
    throw;
  }
  writing_ = false;
}

// ===========================================================================
// TFIBWideStringField

void TFIBWideStringField::Bind(bool Binding) {
  // A value of -1 makes GetDataSize work the size out again for the new binding.
  data_size_ = -1;
  TWideStringField::Bind(Binding);
}

int TFIBWideStringField::GetDataSize() {
  // A cached size exists only after a read while the dataset was open.
  if (data_size_ >= 0) return data_size_;
  auto* ds = FIBDataSetOf(this);
  if (ds != nullptr && FieldKind() == fkData && FieldNo() >= 1) {
    // The dataset is prepared only with a connected database, so the column can be found.
    // Otherwise the fallback size below is used.
    if (!ds->Prepared() && ds->Database() != nullptr && ds->Database()->Connected()) ds->Prepare();
    if (TFIBXSQLVAR* column = SelectColumnOf(this)) {
      const Integer charSet = column->SQLSubtype() & 0xFF;
      TFIBDatabase* db = ds->Database();
      if (db != nullptr && db->UnicodeCharSetIDs().test(static_cast<size_t>(charSet))) {
        // For example, Size 10 at 4 bytes per character gives 41 bytes, one of them for the
        // terminating zero.
        const int size = Size() * db->BytesPerCharacter(charSet) + 1;
        // The column stays while the cursor is open (Bind starts afresh).
        if (ds->Opened()) data_size_ = size;
        return size;
      }
    }
  }
  // The fallback allows 3 bytes per character plus a zero: Size 10 gives 31.
  return Size() * 3 + 1;
}

bool TFIBWideStringField::GetValue(String& Value) {
  // A field outside a FIB dataset keeps the inherited behaviour.
  if (FIBDataSetOf(this) == nullptr) return TWideStringField::GetValue(Value);
  const auto size = static_cast<size_t>(DataSize());
  // DataSize + 1 zero bytes are allocated so the string stays terminated even when GetData fills
  // all DataSize bytes.
  Value.assign(size + 1, '\0');
  if (!GetData(Value.data())) {
    Value.clear();
    return false;
  }
  // The value is cut at the first zero byte, to at most DataSize bytes.
  Value.resize(strnlen(Value.data(), size));
  return true;
}

String TFIBWideStringField::GetAsString() {
  String value;
  // A null value reads as the empty string.
  return GetValue(value) ? value : String();
}

void TFIBWideStringField::CheckLength(size_t Characters) {
  // No error is raised for text within Size, for non-data fields, or for fields without a select
  // column.
  if (Characters <= static_cast<size_t>(std::max(Size(), 0)) || FieldKind() != fkData ||
      SelectColumnOf(this) == nullptr)
    return;
  // The count is clamped to INT32_MAX to fit the Integer argument of the message.
  DatabaseErrorFmt(SFieldValueTooLong, {DisplayName(), static_cast<Integer>(std::min<size_t>(Characters, INT32_MAX)),
                                        Size()});
}

void TFIBWideStringField::SetAsWideString(const WideString& Value) {
  // Characters as the record holds them (a surrogate pair is one).
  if (Value.size() > static_cast<size_t>(std::max(Size(), 0))) CheckLength(Utf8Length(WideToUtf8(Value)));
  TWideStringField::SetAsWideString(Value);
}

void TFIBWideStringField::SetAsString(const String& Value) {
  // Text that a trip through UTF-16 would alter, and fields outside FIB datasets, take the
  // inherited conversion.
  if (FIBDataSetOf(this) == nullptr || !RoundTripsUtf8(Value)) {
    TWideStringField::SetAsString(Value);
    return;
  }
  CheckLength(Utf8Length(Value));
  // The record's form of the text, as the wide value would give it: the
  // UTF-8 bytes cut to whole characters, zero-filled (on the stack when it
  // fits).
  const auto size = static_cast<size_t>(std::max(DataSize(), 1));
  char small[1024];
  String large;
  char* native = small;
  // Records larger than 1024 bytes use a heap string instead of the stack array.
  if (size > sizeof small) {
    large.resize(size);
    native = large.data();
  }
  fibdataset_internal::WriteUtf8Column(Value, native, size);
  SetData(native);
}

void TFIBWideStringField::SetVarValue(const Variant& Value) {
  // The wide value of a UTF-8 text is that text's: no trip through UTF-16.
  if (VarType(Value) == varString) SetAsString(Value.AsString());
  else TWideStringField::SetVarValue(Value);
}

// ===========================================================================
// TFIBLargeIntField

void TFIBLargeIntField::SetVarValue(const Variant& Value) {
  // Both unassigned and Null variants clear the field.
  if (VarIsClear(Value) || VarIsNull(Value)) Clear();
  else SetAsLargeInt(Value.AsInt64());
}

Int64 TFIBLargeIntField::OldAsLargeInt() {
  // Calculated and lookup fields, and fields without a dataset, report 0 rather than an old value.
  if (DataSet() == nullptr || (FieldKind() != fkData && FieldKind() != fkInternalCalc)) return 0;
  return WithOldValues(this, [this] { return AsLargeInt(); });
}

// ===========================================================================
// TFIBFloatField

void TFIBFloatField::SetAsFloat(double Value) {
  int scale = 0;
  // Calculated and lookup values are rounded to 15 places when round_by_scale_ is set.
  if (FieldKind() == fkCalculated || FieldKind() == fkLookup) {
    scale = -15;
  } else if (const TFIBFieldDescr* descr = FieldDescrOf(this)) {
    scale = descr->Scale;
    // For a scaled integer column, the limit is the integer maximum over 10^-scale. SQL_LONG at
    // scale -2 gives ±21474836.47. The negated test also rejects NaN.
    if (scale < 0 && (descr->SQLType == SQL_LONG || descr->SQLType == SQL_SHORT)) {
      const double limit = (descr->SQLType == SQL_LONG ? 2147483647.0 : 32767.0) / PowerOfTen(-scale);
      if (!(Value >= -limit && Value <= limit)) RangeError(Value, -limit, limit);
    }
  }
  // Rounding uses -scale places, so scale -2 rounds to 2 decimals.
  if (round_by_scale_ && scale < 0) Value = RoundExtended(Value, -scale);
  TFloatField::SetAsFloat(Value);
}

void TFIBFloatField::GetText(String& Text, bool DisplayText) {
  TFloatField::GetText(Text, DisplayText);
  // Whitespace around the inherited text is removed.
  Text = Trim(Text);
}

// ===========================================================================
// TFIBBCDField

TFIBBCDField::TFIBBCDField(TComponent* AOwner) : TBCDField(AOwner) { SetSize(8); }

// The check is empty, so any size is accepted.
void TFIBBCDField::CheckTypeSize(int /*Value*/) {}

int TFIBBCDField::GetDataSize() {
  // Calculated fields use the inherited size, and lookup fields use the result field's size. Data
  // fields always hold an 8-byte scaled Int64.
  switch (FieldKind()) {
    case fkCalculated:
      return TBCDField::GetDataSize();
    case fkLookup:
      if (LookupDataSet() != nullptr)
        if (TField* result = LookupDataSet()->FindField(LookupResultField())) return result->DataSize();
      return TBCDField::GetDataSize();
    default:
      return 8;
  }
}

// Raw means the record holds an Int64 scaled by 10^Size. With Size 2, a stored 12345 is 123.45. A
// lookup whose result field is 8 bytes counts as raw too.
bool TFIBBCDField::Raw() { return FieldKind() != fkCalculated && GetDataSize() == 8; }

bool TFIBBCDField::OverInt64Column() {
  const TFIBFieldDescr* descr = FieldDescrOf(this);
  return descr != nullptr && descr->SQLType == SQL_INT64;
}

bool TFIBBCDField::GetScaled(Int64& Value, bool OldValue) {
  // The old value is read under dsOldValue through WithOldValues.
  if (OldValue) return WithOldValues(this, [&] { return GetData(&Value); });
  return GetData(&Value);
}

void TFIBBCDField::SetScaled(Int64 Value) { SetData(&Value); }

bool TFIBBCDField::IsValueChanged() {
  Int64 current = 0, old = 0;
  const bool hasCurrent = GetScaled(current), hasOld = GetScaled(old, true);
  // Null against non-null counts as a change, and two nulls count as equal.
  return hasCurrent != hasOld || (hasCurrent && current != old);
}

::Currency TFIBBCDField::GetAsCurrency() {
  if (!Raw()) return TBCDField::GetAsCurrency();
  Int64 value;
  if (!GetScaled(value)) return ::Currency();
  ::Currency result;
  // A Currency keeps 4 places, so the value is shifted by 4 - Size. With Size 2, 12345 becomes
  // 1234500, which is 123.45. A value that does not fit raises.
  if (!RescaleInt64(value, 4 - Size(), result.Value)) RaiseOutOfRange(this);
  return result;
}

double TFIBBCDField::GetAsFloat() {
  if (!Raw()) return TBCDField::GetAsFloat();
  Int64 value;
  // With Size 2, 12345 / 100 gives 123.45. Null gives 0.
  return GetScaled(value) ? static_cast<double>(value) / PowerOfTen(Size()) : 0;
}

Int64 TFIBBCDField::GetAsLargeInt() {
  if (!Raw()) return TBCDField::GetAsLargeInt();
  Int64 value;
  if (!GetScaled(value)) return 0;
  // The division truncates toward zero: with Size 2, 12399 gives 123. A Size above 18 gives 0.
  return Size() > 18 ? 0 : value / static_cast<Int64>(PowerOfTen(Size()));
}

Integer TFIBBCDField::GetAsInteger() {
  const Int64 value = GetAsLargeInt();
  // Values outside the 32-bit range raise a range error instead of wrapping.
  if (value < INT32_MIN || value > INT32_MAX) RangeError(static_cast<double>(value), INT32_MIN, INT32_MAX);
  return static_cast<Integer>(value);
}

TBcd TFIBBCDField::GetAsBCD() {
  if (!Raw()) return TBCDField::GetAsBCD();
  Int64 value;
  // Null gives NullBcd.
  return GetScaled(value) ? ScaledToBcd(value, Size()) : NullBcd;
}

String TFIBBCDField::GetAsString() {
  if (!Raw()) return TBCDField::GetAsString();
  Int64 value;
  // The text uses the locale's decimal separator.
  return GetScaled(value) ? ScaledInt64ToStr(Size(), FormatSettings.DecimalSeparator, value) : String();
}

Variant TFIBBCDField::GetAsVariant() {
  if (!Raw()) return TBCDField::GetAsVariant();
  Int64 value;
  if (!GetScaled(value)) return Null();
  // Size 0 gives an integer variant, and up to 4 places give a currency.
  if (Size() == 0) return Variant(static_cast<long long>(value));
  ::Currency c;
  if (Size() <= 4 && RescaleInt64(value, 4 - Size(), c.Value)) return Variant(c);
  // More places than a currency holds: an exact decimal.
  return VarFMTBcdCreate(ScaledToBcd(value, Size()));
}

void TFIBBCDField::GetText(String& Text, bool DisplayText) {
  if (!Raw()) {
    TBCDField::GetText(Text, DisplayText);
    return;
  }
  Int64 value;
  if (!GetScaled(value)) {
    Text.clear();
    return;
  }
  // FormatFor picks the display or the edit format as DisplayText asks.
  const String& format = FormatFor(DisplayText);
  const String decimal = ScaledInt64ToStr(Size(), FormatSettings.DecimalSeparator, value);
  ::Currency c;
  // This records whether the value fits a Currency at 4 places. The currency branch below needs
  // it.
  const bool asCurrency = RescaleInt64(value, 4 - Size(), c.Value);
  // A display format takes the scaled integer's own digits.
  if (!format.empty()) Text = FormatBcd(format, ScaledToBcd(value, Size()));
  else if (Size() == 0) Text = IntToStr(value);
  else if (Currency() && asCurrency)
    Text = CurrToStrF(c, DisplayText ? ffCurrency : ffFixed, FormatSettings.CurrencyDecimals);
  else Text = decimal;
}

void TFIBBCDField::SetAsCurrency(::Currency Value) {
  if (!Raw()) {
    TBCDField::SetAsCurrency(Value);
    return;
  }
  // Min and Max both zero means no range is checked.
  if ((MinValue().Value != 0 || MaxValue().Value != 0) && (Value < MinValue() || Value > MaxValue()))
    RangeError(Value.ToDouble(), MinValue().ToDouble(), MaxValue().ToDouble());
  Int64 scaled;
  // The value is shifted down by Size - 4. With Size 2, a currency 123.45 (held as 1234500) is
  // stored as 12345.
  if (!RescaleInt64(Value.Value, Size() - 4, scaled)) RaiseOutOfRange(this);
  SetScaled(scaled);
}

void TFIBBCDField::SetAsBCD(const TBcd& Value) {
  if (!Raw()) {
    TBCDField::SetAsBCD(Value);
    return;
  }
  Int64 scaled;
  // A BCD that does not fit the scaled Int64 at Size places raises.
  if (!BcdToScaled(Value, Size(), scaled)) RaiseOutOfRange(this);
  SetScaled(scaled);
}

void TFIBBCDField::SetAsFloat(double Value) {
  if (!Raw()) {
    TBCDField::SetAsFloat(Value);
    return;
  }
  Int64 scaled;
  // A double that cannot be scaled into an Int64 at Size places raises.
  if (!DoubleToScaled(Value, Size(), scaled)) RaiseOutOfRange(this);
  SetScaled(scaled);
}

// This goes through SetAsLargeInt, so integers get the same scaling.
void TFIBBCDField::SetAsInteger(Integer Value) { SetAsLargeInt(Value); }

void TFIBBCDField::SetAsLargeInt(Int64 Value) {
  if (!Raw()) {
    TBCDField::SetAsLargeInt(Value);
    return;
  }
  Int64 scaled;
  // With Size 2, 7 is stored as 700.
  if (!RescaleInt64(Value, Size(), scaled)) RaiseOutOfRange(this);
  SetScaled(scaled);
}

void TFIBBCDField::SetAsString(const String& Value) {
  // Calculated fields and columns other than SQL_INT64 use the inherited parser.
  if (FieldKind() == fkCalculated || !OverInt64Column()) {
    TBCDField::SetAsString(Value);
    return;
  }
  // Empty text stores null.
  if (Value.empty()) {
    Clear();
    return;
  }
  if (Size() > 0) {
    Int64 scaled;
    // A direct decimal parse into the scaled integer is tried first. Text it rejects falls back to
    // BCD parsing.
    if (Raw() && fibdataset_internal::DecimalTextToScaled(Value, Size(), scaled)) {
      SetScaled(scaled);
      return;
    }
    TBcd bcd;
    if (!TryStrToBcd(Value, bcd)) DatabaseErrorFmt(SInvalidFloatValue, {Value, DisplayName()});
    SetAsBCD(bcd);
  } else {
    // At Size 0 the text must be a whole integer. Surrounding spaces are trimmed before parsing.
    Int64 value;
    if (!TryStrToInt64(Trim(Value), value)) DatabaseErrorFmt(SInvalidIntegerValue, {Value, DisplayName()});
    SetScaled(value);
  }
}

void TFIBBCDField::SetVarValue(const Variant& Value) {
  if (!Raw()) {
    TBCDField::SetVarValue(Value);
    return;
  }
  // Only an unassigned variant clears here. Other variants are converted below.
  if (VarIsClear(Value)) {
    Clear();
    return;
  }
  if (Value.VarType() == varInt64) {
    // Int64 values keep all their digits by scaling instead of passing through double.
    SetAsLargeInt(Value.AsInt64());
    return;
  }
  // Exact values stay exact: currencies and decimals as BCD.
  if (Value.VarType() == varCurrency || Value.VarType() == varFMTBcd) {
    SetAsBCD(VarToBcd(Value));
    return;
  }
  Int64 scaled;
  // Any other variant type is converted through double.
  if (!DoubleToScaled(Value.AsDouble(), Size(), scaled)) RaiseOutOfRange(this);
  SetScaled(scaled);
}

void TFIBBCDField::Assign(TPersistent* Source) {
  // Copying through the text keeps the source's exact digits and rescales them to this field's
  // Size in SetAsString. A null source clears the field.
  if (auto* source = dynamic_cast<TBCDField*>(Source)) {
    if (source->IsNull()) Clear();
    else SetAsString(source->AsString());
    return;
  }
  TBCDField::Assign(Source);
}

// ===========================================================================
// TFIBBooleanField

int TFIBBooleanField::GetDataSize() {
  const TFIBFieldDescr* descr = FieldDescrOf(this);
  // Data fields take the column's width. Others take the inherited size.
  return descr != nullptr ? descr->DataSize : TBooleanField::GetDataSize();
}

bool TFIBBooleanField::ReadValue(bool& Value) {
  // The column's own width: 1 (BOOLEAN), 2 (SHORT) or 4 (LONG) bytes.
  Int64 data = 0;
  // GetData writes only the column's width into the start of the zeroed 8 bytes. Any nonzero byte
  // reads as true.
  if (!GetData(&data)) return false;
  Value = data != 0;
  return true;
}

bool TFIBBooleanField::GetAsBoolean() {
  bool value = false;
  return ReadValue(value) && value;
}

Integer TFIBBooleanField::GetAsInteger() { return GetAsBoolean() ? 1 : 0; }

String TFIBBooleanField::GetAsString() {
  bool value;
  return ReadValue(value) ? (value ? string_true_ : string_false_) : String();
}

Variant TFIBBooleanField::GetAsVariant() {
  bool value;
  return ReadValue(value) ? Variant(value) : Null();
}

void TFIBBooleanField::SetAsBoolean(bool Value) {
  // Read at the column's width (up to 4 bytes): 1 in its low byte.
  const Int64 data = Value ? 1 : 0;
  SetData(&data);
}

void TFIBBooleanField::SetAsString(const String& Value) {
  // "1" and "T" match exactly. The StringTrue and StringFalse texts match case-insensitively.
  // Anything else goes to the inherited parser.
  if (Value == "1" || Value == "T" || AnsiSameText(Value, string_true_)) SetAsBoolean(true);
  else if (Value == "0" || Value == "F" || AnsiSameText(Value, string_false_)) SetAsBoolean(false);
  else TBooleanField::SetAsString(Value);
}

void TFIBBooleanField::SetVarValue(const Variant& Value) {
  // Strings take SetAsString so that the field's own true and false texts are recognised.
  if (VarIsStr(Value)) SetAsString(Value.AsString());
  else SetAsBoolean(Value.AsBoolean());
}

// ===========================================================================
// Dates and times

String TFIBTimeField::FormatValue(TDateTime Value, const String& Format) {
  String text = TTimeField::FormatValue(Value, Format);
  Integer slot;
  if (!show_msec_ || !GetData(&slot)) return text;
  // The slot counts tenths of a millisecond: 123456789 / 10 % 1000 gives 678.
  const Integer ms = slot / 10 % 1000;
  // Zero milliseconds add nothing. The number is not zero-padded, so 5 ms appends ".5".
  if (ms > 0) text += "." + IntToStr(ms);
  return text;
}

String TFIBDateTimeField::FormatValue(TDateTime Value, const String& Format) {
  String text = TDateTimeField::FormatValue(Value, Format);
  double slot;
  if (!show_msec_ || !GetData(&slot)) return text;
  // The timestamp's time part uses the same units as the time field.
  const Integer ms = static_cast<Integer>(SlotToTimeStamp(slot).timestamp_time / 10 % 1000);
  if (ms > 0) text += "." + IntToStr(ms);
  return text;
}

// ===========================================================================
// BLOB, memo and array fields

bool TFIBBlobField::GetIsNull() {
  // For client fields, a missing or empty blob stream counts as null.
  if (!is_client_field_) return TBlobField::GetIsNull();
  std::unique_ptr<TStream> stream(DataSet() != nullptr ? DataSet()->CreateBlobStream(this, bmRead) : nullptr);
  return !stream || stream->Size() == 0;
}

// Null blobs give a Null variant before the inherited conversion runs.
Variant TFIBBlobField::GetAsVariant() { return IsNull() ? Null() : TBlobField::GetAsVariant(); }

bool TFIBMemoField::UnicodeText() {
  auto* ds = FIBDataSetOf(this);
  TFIBDatabase* db = ds != nullptr ? ds->Database() : nullptr;
  if (db == nullptr) return false;
  // Either a Unicode character set in the low byte of char_set_id_ or database-wide conversion
  // makes the memo Unicode. No database means false.
  return db->UnicodeCharSetIDs().test(static_cast<size_t>(char_set_id_ & 0xFF)) || db->NeedUnicodeConvert();
}

// The memo text is treated as UTF-8 in both directions.
WideString TFIBMemoField::GetAsWideString() { return Utf8ToWide(AsString()); }

void TFIBMemoField::SetAsWideString(const WideString& Value) { SetAsString(WideToUtf8(Value)); }

Variant TFIBMemoField::GetAsVariant() {
  if (IsNull()) return Null();
  // Unicode memos give a wide-string variant, others the plain string.
  return UnicodeText() ? Variant(GetAsWideString()) : Variant(AsString());
}

// Every variant type is converted to a string first.
void TFIBMemoField::SetVarValue(const Variant& Value) { SetAsString(Value.AsString()); }

// Null and non-null arrays show differently cased placeholders, never the elements.
void TFIBArrayField::GetText(String& Text, bool /*DisplayText*/) { Text = IsNull() ? "(Array)" : "(ARRAY)"; }

Variant TFIBArrayField::GetAsVariant() {
  auto* ds = FIBDataSetOf(this);
  if (ds == nullptr) return TBytesField::GetAsVariant();
  // The dataset supplies the element values. Non-FIB datasets use the bytes field's conversion.
  return ds->ArrayFieldValues(this);
}

void TFIBArrayField::SetVarValue(const Variant& Value) {
  auto* ds = FIBDataSetOf(this);
  if (ds == nullptr) {
    TBytesField::SetVarValue(Value);
    return;
  }
  ds->SetArrayFieldValues(this, Value);
}

Integer TFIBArrayField::Dimensions() {
  auto* ds = FIBDataSetOf(this);
  if (ds == nullptr) return 0;
  // The dataset is prepared so the select column, and with it the dimension count, exists.
  if (!ds->Prepared()) ds->Prepare();
  TFIBXSQLVAR* column = SelectColumnOf(this);
  return column != nullptr ? column->ArrayDimensions() : 0;
}

// ===========================================================================
// TFIBGuidField

void TFIBGuidField::CheckTypeSize(int Value) {
  // 16 is the binary size and 38 the braced text form.
  if (Value != 16 && Value != 38) DatabaseError(SInvalidFieldSize);
}

int TFIBGuidField::GetDataSize() {
  // Block reads carry the text form plus a terminating zero: 38 + 1 = 39 bytes.
  return DataSet() != nullptr && DataSet()->State() == dsBlockRead ? 39 : 16;
}

bool TFIBGuidField::ReadGuid(TGUID& Value) {
  char data[40] = {};
  if (!GetData(data)) return false;
  if (DataSet()->State() == dsBlockRead) {
    // Unparseable text gives a default GUID but is still reported as non-null.
    if (!TryStrToGUID(String(data), Value)) Value = TGUID();
    return true;
  }
  // Outside block reads, the 16 bytes are the GUID itself.
  std::memcpy(&Value, data, sizeof Value);
  return true;
}

String TFIBGuidField::GetAsString() {
  TGUID value;
  return ReadGuid(value) ? GUIDAsString(value) : String();
}

Variant TFIBGuidField::GetAsVariant() {
  TGUID value;
  return ReadGuid(value) ? Variant(GUIDAsString(value)) : Null();
}

TGUID TFIBGuidField::GetAsGuid() {
  TGUID value;
  return ReadGuid(value) ? value : TGUID();
}

void TFIBGuidField::SetAsString(const String& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  TGUID guid;
  if (!TryStrToGUID(Value, guid)) throw EConvertError("'%s' is not a valid GUID value", {Value});
  SetData(&guid);
}

void TFIBGuidField::SetAsGuid(const TGUID& Value) {
  // A default-constructed GUID clears the field rather than being stored.
  if (Value == TGUID()) Clear();
  else SetData(&Value);
}

// ===========================================================================
// Registration

void RegisterFieldClasses() {
  // Each FIB field class is registered under its stream name with the standard class it derives
  // from.
  RegisterClass<TFIBStringField, TStringField>("TFIBStringField");
  RegisterClass<TFIBWideStringField, TWideStringField>("TFIBWideStringField");
  RegisterClass<TFIBLargeIntField, TLargeintField>("TFIBLargeIntField");
  RegisterClass<TFIBIntegerField, TIntegerField>("TFIBIntegerField");
  RegisterClass<TFIBSmallIntField, TSmallintField>("TFIBSmallIntField");
  RegisterClass<TFIBFloatField, TFloatField>("TFIBFloatField");
  RegisterClass<TFIBBCDField, TBCDField>("TFIBBCDField");
  // StringTrue and StringFalse are published with predicates that decide when they are stored.
  RegisterClass<TFIBBooleanField, TBooleanField>("TFIBBooleanField")
      .Prop("StringTrue", &TFIBBooleanField::StringTrue, &TFIBBooleanField::SetStringTrue)
      .Stored(&TFIBBooleanField::IsStringTrueStored)
      .Prop("StringFalse", &TFIBBooleanField::StringFalse, &TFIBBooleanField::SetStringFalse)
      .Stored(&TFIBBooleanField::IsStringFalseStored);
  RegisterClass<TFIBDateField, TDateField>("TFIBDateField");
  // ShowMsec is published with a default of false, so only true is stored.
  RegisterClass<TFIBTimeField, TTimeField>("TFIBTimeField")
      .Prop("ShowMsec", &TFIBTimeField::ShowMsec, &TFIBTimeField::SetShowMsec, false);
  RegisterClass<TFIBDateTimeField, TDateTimeField>("TFIBDateTimeField")
      .Prop("ShowMsec", &TFIBDateTimeField::ShowMsec, &TFIBDateTimeField::SetShowMsec, false);
  RegisterClass<TFIBBlobField, TBlobField>("TFIBBlobField")
      .Prop("IsClientField", &TFIBBlobField::IsClientField, &TFIBBlobField::SetIsClientField, false);
  RegisterClass<TFIBMemoField, TMemoField>("TFIBMemoField");
  RegisterClass<TFIBArrayField, TBytesField>("TFIBArrayField");
  RegisterClass<TFIBGuidField, TGuidField>("TFIBGuidField");
}
