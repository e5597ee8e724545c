/*
 * Implements the base dataset, which turns the record-level hooks a descendant supplies
 * (InternalOpen, GetRecord, InternalFirst, InternalPost and the like) into a window of record
 * buffers, a state machine, navigation, editing and Locate/Lookup. Records flow from GetRecord
 * into buffers_, where the window is indexes 0 to record_count_-1, the active record is
 * buffers_[active_record_] and one spare buffer sits at index record_count_ for reads.
 * current_record_ tracks which buffer the descendant's cursor is on, and SetCurrentRecord and
 * UpdateCursorPos move the cursor back to it before operations that act on the current record.
 * Changes reach attached data sources through DataEvent, which is muted while controls are
 * disabled or block reading. Opening runs SetActive, then OpenCursor, then OpenCursorComplete, and
 * navigation and edits call CheckBrowseMode first so a pending edit is posted or cancelled.
 */
#include "platform/db/DB.h"

#include <algorithm>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DB_Internal.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

using db_internal::TryFinally;

namespace {

// The key values of a search: one value for one key field, else the
// elements of a variant array from its low bound.
std::vector<Variant> KeyValueList(size_t Count, const Variant& KeyValues) {
  std::vector<Variant> values;
  if (Count == 1 && !VarIsArray(KeyValues)) {
    values.push_back(KeyValues);
    return values;
  }
  // Elements are read from the array's own low bound, so an array bounded 1..2 for two keys yields
  // elements 1 and 2.
  Integer low = VarArrayLowBound(KeyValues, 1);
  for (size_t i = 0; i < Count; ++i) values.push_back(VarArrayGet(KeyValues, low + static_cast<Integer>(i)));
  return values;
}

// Without loPartialKey the whole value must match. With it, Value must begin with Key, compared as
// wide characters so the prefix counts characters, not UTF-8 bytes. For example, Value "Smithson"
// and Key "smith" with both options cuts v to "Smith" and compares it case-insensitively, which
// matches.
bool TextMatches(const String& Value, const String& Key, TLocateOptions Options) {
  bool ci = Options.Contains(loCaseInsensitive);
  if (!Options.Contains(loPartialKey)) return ci ? AnsiSameText(Value, Key) : Value == Key;
  WideString v = Utf8ToWide(Value), k = Utf8ToWide(Key);
  // A value shorter than the key cannot begin with it, and this check also keeps the resize below
  // from lengthening v.
  if (v.size() < k.size()) return false;
  v.resize(k.size());
  return ci ? WideCompareText(v, k) == 0 : v == k;
}

// The active record's key fields against the key values: NULL (or an empty
// value) matches only NULL, texts by TextMatches, other values by variant
// equality.
bool RecordMatches(const std::vector<TField*>& Keys, const std::vector<Variant>& Values, TLocateOptions Options) {
  for (size_t i = 0; i < Keys.size(); ++i) {
    TField* f = Keys[i];
    const Variant& key = Values[i];
    // An unassigned variant counts as NULL, the same as Null.
    bool key_null = VarIsNull(key) || VarIsClear(key);
    if (f->IsNull() || key_null) {
      // A NULL on exactly one side is a mismatch. When both sides are NULL this key matches and
      // the loop goes on to the next key.
      if (f->IsNull() != key_null) return false;
      continue;
    }
    // Memo fields are compared as text along with the string types, so the partial and
    // case-insensitive options apply to them too.
    if (ftStringTypes.Contains(f->DataType()) || f->DataType() == ftMemo) {
      if (!TextMatches(f->AsString(), VarToStr(key), Options)) return false;
    } else if (VarCompareValue(f->AsVariant(), FieldKeyValue(f, key)) != vrEqual) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Errors and helpers

void DatabaseError(const String& Message, TComponent* Component) {
  // A component named Orders turns message M into "Orders: M". A null or unnamed component leaves
  // the message bare.
  if (Component != nullptr && !Component->Name().empty())
    throw EDatabaseError(Component->Name() + ": " + Message);
  throw EDatabaseError(Message);
}

void DatabaseErrorFmt(const String& Message, std::initializer_list<TVarRec> Args, TComponent* Component) {
  DatabaseError(Format(Message, Args), Component);
}

// Only a string value given to a date-time field is converted, and only if the field parses it.
// Any other value, or text that fails to parse, is returned unchanged for the caller to compare as
// it is.
Variant FieldKeyValue(TField* Field, const Variant& Value) {
  auto* dt = dynamic_cast<TDateTimeField*>(Field);
  TDateTime v;
  if (dt == nullptr || !VarIsStr(Value) || !dt->TryTextToDateTime(Value.AsString(), v)) return Value;
  return VarFromDateTime(v);
}

String FieldKeyText(TField* Field) {
  // Date-time fields without an OnGetText handler give AsString. All other fields, including
  // date-time fields with a handler, give their Text.
  const bool date = dynamic_cast<TDateTimeField*>(Field) != nullptr && !Field->OnGetText();
  return date ? Field->AsString() : Field->Text();
}

// Reads from Pos up to the next ';' or the end, trims the result and leaves Pos just past the
// separator. For example, "A; B" from Pos 0 returns "A" with Pos 2, then "B" with Pos 4, and an
// empty segment as in "A;;B" returns an empty name.
String ExtractFieldName(const String& Fields, size_t& Pos) {
  size_t i = Pos;
  while (i < Fields.size() && Fields[i] != ';') ++i;
  String result = Trim(Fields.substr(Pos, i - Pos));
  if (i < Fields.size() && Fields[i] == ';') ++i;
  Pos = i;
  return result;
}

// Names are indexed by the enum's numeric value, so the table order must follow TFieldType; values
// outside the table give "Unknown".
const char* FieldTypeName(TFieldType Type) {
  static const char* const kNames[FieldTypeCount] = {
      "Unknown",    "String",    "SmallInt",   "Integer",    "Word",       "Boolean",      "Float",
      "Currency",   "BCD",       "Date",       "Time",       "DateTime",   "Bytes",        "VarBytes",
      "AutoInc",    "Blob",      "Memo",       "Graphic",    "FmtMemo",    "ParadoxOle",   "dBaseOle",
      "TypedBinary", "Cursor",   "FixedChar",  "WideString", "Largeint",   "ADT",          "Array",
      "Reference",  "DataSet",   "OraBlob",    "OraClob",    "Variant",    "Interface",    "IDispatch",
      "Guid",       "TimeStamp", "FMTBcd",     "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval"};
  int i = static_cast<int>(Type);
  return i >= 0 && i < FieldTypeCount ? kNames[i] : "Unknown";
}

// Gives the bytes a value of the type takes in a record buffer. String types add one character to
// Size, wide strings take (Size + 1) * 2 (a size of 10 needs 22), and VarBytes adds 2 bytes to
// Size. Types not listed, blobs among them, give 0.
int FieldDataSize(TFieldType Type, int Size) {
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      return Size + 1;
    case ftWideString:
    case ftFixedWideChar:
      return (Size + 1) * 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint:
      return 8;
    case ftBCD:
      return sizeof(TBcd);
    case ftBytes:
      return Size;
    case ftVarBytes:
      return Size + 2;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// TDataSet: life

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), fields_(std::make_unique<TFields>(this)), field_defs_(std::make_unique<TFieldDefs>(this)) {}

TDataSet::~TDataSet() {
  // A dataset not freed with delete (BeforeDestruction skipped): what needs
  // no virtual call is undone here; its most derived class closes it.
  for (TDataSource* ds : data_sources_) {
    // Each source is detached and told so before the list is cleared, so no source still reports
    // this dataset.
    ds->data_set_ = nullptr;
    ds->UpdateState();
  }
  data_sources_.clear();
  fields_->Clear();
}

// Runs while the object is still whole, so the virtual Close and descendant hooks reach the most
// derived class. Destroying comes first, so IsDestroying holds and SetActive skips the close
// events.
void TDataSet::BeforeDestruction() {
  Destroying();
  // Closing cannot report a failure from a destructor; the cursor is gone
  // either way.
  try {
    Close();
  } catch (...) {
    state_ = dsInactive;
  }
  while (!data_sources_.empty()) RemoveDataSource(data_sources_.back());
  DestroyFields();
  TComponent::BeforeDestruction();
}

// Opening is deferred until streaming ends, because SetActive during reading only stores
// streamed_active_. An open failure at design time is handled and loading goes on; at run time the
// exception propagates.
void TDataSet::Loaded() {
  TComponent::Loaded();
  if (!streamed_active_) return;
  try {
    SetActive(true);
  } catch (...) {
    if (!IsDesigning()) throw;
    InternalHandleException();
  }
}

// ---------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool Value) {
  // While reading from a stream, only the wanted state is recorded; Loaded applies it later.
  if (ComponentState().Contains(csReading)) {
    streamed_active_ = Value;
    return;
  }
  if (Active() == Value) return;
  if (Value) {
    DoBeforeOpen();
    // OpenCursorComplete runs even if opening throws. If the cursor did not open, it returns the
    // dataset to inactive and closes whatever was partly opened.
    TryFinally([&] { OpenCursor(false); }, [&] { OpenCursorComplete(); });
  } else {
    // While the dataset is being destroyed, the BeforeClose and AfterClose handlers are not
    // called.
    if (!IsDestroying()) DoBeforeClose();
    // The state changes, and sources are notified, before CloseCursor frees the buffers.
    SetState(dsInactive);
    CloseCursor();
    if (!IsDestroying()) DoAfterClose();
  }
}

void TDataSet::OpenCursor(bool InfoQuery) {
  // An info query only loads field definitions; a real open goes through DoInternalOpen.
  if (InfoQuery) InternalInitFieldDefs();
  else DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // default_fields_ records whether the dataset had no fields before InternalOpen.
  default_fields_ = FieldCount() == 0;
  InternalOpen();
  // Whether the open succeeded is read back from IsCursorOpen, and OpenCursorComplete acts on this
  // flag.
  internal_open_complete_ = IsCursorOpen();
  // The buffers are sized to the largest buffer count the attached links ask for; before the
  // cursor is open, UpdateBufferCount does nothing.
  UpdateBufferCount();
  bof_ = true;
}

void TDataSet::OpenCursorComplete() {
  if (internal_open_complete_) {
    SetState(dsBrowse);
    DoAfterOpen();
    // AfterScroll fires only when there is a record to be on.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    SetState(dsInactive);
    CloseCursor();
  }
}

// Undoes an open: block read ends, field and record buffers are freed, then the descendant closes.
// buffer_count_ goes back to 0 so that the next SetBufferCount, even with the old count, passes
// its early return and reallocates.
void TDataSet::CloseCursor() {
  SetBlockReadSize(0);
  internal_open_complete_ = false;
  FreeFieldBuffers();
  ClearBuffers();
  SetBufListSize(0);
  InternalClose();
  buffer_count_ = 0;
  default_fields_ = false;
}

// At design time or while the component is updating, an open dataset is closed quietly; otherwise
// it raises.
void TDataSet::CheckInactive() {
  if (!Active()) return;
  TComponentState cs = ComponentState();
  if (cs.Contains(csUpdating) || cs.Contains(csDesigning)) Close();
  else DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckActive() {
  if (state_ == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckBiDirectional() {
  if (uni_directional_) DatabaseError(SDataSetUnidirectional, this);
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

// A positive size needs an open dataset and enters dsBlockRead, which mutes data events in
// DataEvent. A size of 0 or less returns to browse only if block reading was on.
void TDataSet::SetBlockReadSize(int Value) {
  if (Value > 0) {
    CheckActive();
    SetState(dsBlockRead);
  } else if (state_ == dsBlockRead) {
    SetState(dsBrowse);
  }
  block_read_size_ = Value;
}

// ---------------------------------------------------------------------------
// States

void TDataSet::SetState(TDataSetState Value) {
  // A real change clears modified_ and notifies sources; setting the state it already has does
  // neither.
  if (state_ == Value) return;
  state_ = Value;
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

// Sets a state without notifying anyone and raises disable_count_, so controls count as disabled
// until RestoreState. Calls must be paired and nest like a stack.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  TDataSetState old = state_;
  state_ = Value;
  ++disable_count_;
  return old;
}

void TDataSet::RestoreState(TDataSetState Value) {
  state_ = Value;
  --disable_count_;
}

void TDataSet::WritePendingEdits() {
  // Nothing is written while UpdateRecord is already running, which keeps a deUpdateRecord handler
  // from re-entering it.
  if (dsEditModes.Contains(state_) && !updating_record_) UpdateRecord();
}

void TDataSet::DisableControls() {
  // Only the outermost call writes pending edits and remembers the state. The deferred event
  // starts as deDataSetChange, and DataEvent may raise it to deLayoutChange.
  if (disable_count_ == 0) {
    WritePendingEdits();
    disable_state_ = state_;
    enable_event_ = deDataSetChange;
  }
  ++disable_count_;
}

void TDataSet::EnableControls() {
  // Calls made when the count is already 0 are ignored. On the last matching call, sources hear a
  // state change if the state differs from when disabling began, then the deferred event unless
  // either state is inactive. For example, disabling while browsing and calling Next twice ends
  // with a single deDataSetChange.
  if (disable_count_ == 0) return;
  if (--disable_count_ != 0) return;
  if (disable_state_ != state_) DataEvent(deUpdateState, 0);
  if (disable_state_ != dsInactive && state_ != dsInactive) DataEvent(enable_event_, 0);
}

// ---------------------------------------------------------------------------
// Data events

void TDataSet::DataEvent(TDataEvent Event, NativeInt Info) {
  // Sources are not told while controls are disabled or while block reading; a state change while
  // disabled is the one exception, handled below.
  bool notify = !(ControlsDisabled() || state_ == dsBlockRead);
  switch (Event) {
    case deFieldChange: {
      // For deFieldChange, Info carries the TField pointer.
      auto* field = reinterpret_cast<TField*>(Info);
      // Only data and internal-calc fields mark the record modified; calculated and lookup fields
      // do not.
      if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) SetModified(true);
      UpdateCalcFieldsOf(field);
      break;
    }
    case dePropertyChange:
      field_defs_->SetUpdated(false);
      break;
    case deLayoutChange:
      // While controls are disabled, a layout change upgrades the event EnableControls will send.
      if (ControlsDisabled()) enable_event_ = deLayoutChange;
      break;
    case deUpdateState:
      if (ControlsDisabled()) {
        // While disabled, sources still hear a state change, as deDisabledStateChange with Info 1
        // when active and 0 when inactive, and a full layout change is queued for EnableControls.
        Event = deDisabledStateChange;
        Info = state_ != dsInactive ? 1 : 0;
        notify = true;
        enable_event_ = deLayoutChange;
      }
      break;
    default:
      break;
  }
  if (notify && !data_sources_.empty()) NotifyDataSources(Event, Info);
}

void TDataSet::NotifyDataSources(TDataEvent Event, NativeInt Info) {
  // A handler may detach a source: walk a copy.
  const db_internal::TListCopy<TDataSource> sources(data_sources_);
  for (size_t i = 0; i < sources.Count(); ++i) {
    TDataSource* ds = sources[i];
    // A source detached by an earlier handler in this round is skipped.
    if (std::find(data_sources_.begin(), data_sources_.end(), ds) != data_sources_.end())
      ds->DataEvent(Event, Info);
  }
}

void TDataSet::UpdateCalcFieldsOf(TField* Field) {
  // While a search key is being edited, nothing is recalculated and the field's Change does not
  // fire. Internal calc fields take precedence; otherwise calculated fields are recomputed if any
  // exist and auto-calculation is on. Only changes to data fields trigger either.
  if (state_ == dsSetKey) return;
  if (internal_calc_fields_ && Field->FieldKind() == fkData) {
    RefreshInternalCalcFields(ActiveBuffer());
  } else if (calc_fields_size_ != 0 && auto_calc_fields_ && Field->FieldKind() == fkData) {
    CalculateFields(ActiveBuffer());
  }
  Field->Change();
}

void TDataSet::AddDataSource(TDataSource* DataSource) {
  data_sources_.push_back(DataSource);
  DataSource->data_set_ = this;
  // The new source's links can widen the buffer window, so the count is refreshed before the
  // source updates its state.
  UpdateBufferCount();
  DataSource->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
  DataSource->data_set_ = nullptr;
  // Removal is by value, so a source added twice is removed completely.
  data_sources_.erase(std::remove(data_sources_.begin(), data_sources_.end(), DataSource), data_sources_.end());
  DataSource->UpdateState();
  UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* DataSource) {
  // Bounded walk: a broken chain that loops must not hang.
  for (int guard = 0; DataSource != nullptr && guard < 10000; ++guard) {
    TDataSet* ds = DataSource->DataSet();
    if (ds == nullptr) break;
    if (ds == this) return true;
    // Each step moves from a dataset to the data source that dataset reports, so the result is
    // true when this dataset appears anywhere along that chain.
    DataSource = ds->GetDataSource();
  }
  return false;
}

// ---------------------------------------------------------------------------
// The buffer window

TRecordBuffer TDataSet::ActiveBuffer() const {
  // With no buffers, as when closed, there is no active record.
  return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(active_record_)];
}

// Rebuilds the singly linked list of all data links, ordered by source and then by link, by
// prepending while walking both lists backwards. It sizes the window to the largest count any link
// asks for, at least 1; a link asking for 10 and one asking for 1 give 10.
void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  int max_count = 1;
  first_data_link_ = nullptr;
  for (auto s = data_sources_.rbegin(); s != data_sources_.rend(); ++s) {
    auto& links = (*s)->data_links_;
    for (auto l = links.rbegin(); l != links.rend(); ++l) {
      (*l)->next_ = first_data_link_;
      first_data_link_ = *l;
      max_count = std::max(max_count, (*l)->buffer_count_);
    }
  }
  SetBufferCount(max_count);
}

void TDataSet::SetBufferCount(int Value) {
  if (buffer_count_ == Value) return;
  auto adjust_first_record = [this](int delta) {
    if (delta == 0) return;
    for (TDataLink* link = first_data_link_; link != nullptr; link = link->next_)
      if (link->Active()) link->first_record_ += delta;
  };
  // Shrinking keeps the buffers from the lowest first_record_ of any active link, or the active
  // record if that is lower, moving them to the front. For example, a window of 10 with active
  // record 7 and a link first at 5, shrunk to 3, moves buffers 5, 6 and 7 to 0, 1 and 2; the
  // active record becomes 2 and the link's first record 0.
  if (buffer_count_ > Value && record_count_ > 0) {
    int delta = active_record_;
    for (TDataLink* link = first_data_link_; link != nullptr; link = link->next_)
      if (link->Active() && link->first_record_ < delta) delta = link->first_record_;
    for (int i = 0; i < Value; ++i) MoveBuffer(i + delta, i);
    active_record_ -= delta;
    if (current_record_ != -1) current_record_ -= delta;
    if (record_count_ > Value) record_count_ = Value;
    adjust_first_record(-delta);
  }
  // One buffer beyond the window is kept as the spare that GetRecord reads into before the record
  // joins the window.
  SetBufListSize(Value + 1);
  buffer_count_ = Value;
  // A window that grew is filled forward first, then backward; each record gained in front shifts
  // every active link's first record up by one.
  GetNextRecords();
  adjust_first_record(GetPriorRecords());
  // Every link's window lies within the buffers again, not only the one
  // whose buffer count changed them; a link whose window moves so hears it
  // as a scroll.
  for (TDataLink* link = first_data_link_; link != nullptr; link = link->next_) {
    if (!link->Active()) continue;
    const int first = link->first_record_;
    link->UpdateRange();
    if (link->first_record_ != first) link->DataSetScrolled(link->first_record_ - first);
  }
}

void TDataSet::SetBufListSize(int Value) {
  size_t n = static_cast<size_t>(Value);
  // Shrinking frees buffers from the end and growing allocates at the end, so existing buffers
  // keep their places.
  while (buffers_.size() > n) {
    TRecordBuffer b = buffers_.back();
    buffers_.pop_back();
    FreeRecordBuffer(b);
  }
  while (buffers_.size() < n) buffers_.push_back(AllocRecordBuffer());
}

void TDataSet::ClearBuffers() {
  record_count_ = 0;
  active_record_ = 0;
  // -1 matches no buffer index, so the next SetCurrentRecord always repositions the descendant's
  // cursor.
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  // The window holds exactly one record, at index 0, which is both active and under the cursor.
  record_count_ = 1;
  active_record_ = 0;
  current_record_ = 0;
  bof_ = false;
  eof_ = false;
}

void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
  // Moves one buffer to a new index and shifts the buffers between by one. A B C D with
  // MoveBuffer(0,3) becomes B C D A, and with MoveBuffer(3,0) becomes D A B C.
  if (CurIndex == NewIndex) return;
  auto b = buffers_.begin();
  if (CurIndex < NewIndex) std::rotate(b + CurIndex, b + CurIndex + 1, b + NewIndex + 1);
  else std::rotate(b + NewIndex, b + CurIndex, b + CurIndex + 1);
}

void TDataSet::SetCurrentRecord(int Index) {
  if (current_record_ == Index) return;
  // A forward-only cursor cannot be repositioned, so only the index changes. Otherwise the
  // buffer's bookmark flag decides: a real or inserted record is reached by its bookmark, and the
  // BOF and EOF placeholders by going to the first or last record.
  if (!uni_directional_) {
    TRecordBuffer buffer = buffers_[static_cast<size_t>(Index)];
    switch (GetBookmarkFlag(buffer)) {
      case bfCurrent:
      case bfInserted:
        InternalSetToRecord(buffer);
        break;
      case bfBOF:
        InternalFirst();
        break;
      case bfEOF:
        InternalLast();
        break;
    }
  }
  current_record_ = Index;
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (record_count_ > 0) {
    SetCurrentRecord(record_count_ - 1);
    if (state_ == dsInsert && current_record_ == active_record_ && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  // Reads the record after the window's last into the spare buffer. When the window is full,
  // buffer 0 is rotated into the spare slot so the window slides by one; adjusting active_record_
  // is left to the caller.
  bool ok = GetRecord(buffers_[static_cast<size_t>(record_count_)], mode, true) == grOK;
  if (ok) {
    if (record_count_ == 0) {
      ActivateBuffers();
    } else if (record_count_ < buffer_count_) {
      ++record_count_;
    } else {
      MoveBuffer(0, record_count_);
    }
    current_record_ = record_count_ - 1;
  } else {
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  CheckBiDirectional();
  if (record_count_ > 0) SetCurrentRecord(0);
  // The record is read into the spare, which is rotated to index 0. With room, the window grows
  // and active_record_ moves up one to stay on the same record. With a full window, the last
  // buffer becomes the spare and the caller sets active_record_.
  bool ok = GetRecord(buffers_[static_cast<size_t>(record_count_)], gmPrior, true) == grOK;
  if (ok) {
    if (record_count_ == 0) {
      ActivateBuffers();
    } else {
      MoveBuffer(record_count_, 0);
      if (record_count_ < buffer_count_) {
        ++record_count_;
        ++active_record_;
      }
    }
    current_record_ = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

int TDataSet::GetNextRecords() {
  int n = 0;
  while (record_count_ < buffer_count_ && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (record_count_ < buffer_count_ && GetPriorRecord()) ++n;
  return n;
}

void TDataSet::UpdateCursorPos() {
  // Puts the descendant's cursor back on the active record before an operation that acts on the
  // current record.
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

void TDataSet::Resync(TResyncMode Mode) {
  // Rebuilds the window around the cursor's record. The record is read into the spare (exactly, or
  // else the current, next or prior one), made the only record, then up to count records are read
  // before it and the window is filled both ways.
  if (uni_directional_ || buffers_.empty()) return;
  TRecordBuffer temp = buffers_[static_cast<size_t>(record_count_)];
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    // With rmExact the cursor's own record must still exist, or an error is raised.
    if (GetRecord(temp, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(temp, gmCurrent, false) != grOK && GetRecord(temp, gmNext, false) != grOK &&
             GetRecord(temp, gmPrior, false) != grOK) {
    // When no record can be read at all, the window is emptied and sources are told of the change.
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // count keeps the active record in its old row, or with rmCenter in the middle: a window of 10
  // puts (10 - 1) / 2 = 4 records before it.
  int count = Mode.Contains(rmCenter) ? (buffer_count_ - 1) / 2 : active_record_;
  MoveBuffer(record_count_, 0);
  ActivateBuffers();
  TryFinally(
      [&] {
        while (count > 0 && GetPriorRecord()) --count;
        GetNextRecords();
        GetPriorRecords();
      },
      [&] { DataEvent(deDataSetChange, 0); });
}

// ---------------------------------------------------------------------------
// Navigation

void TDataSet::DoBeforeScroll() { before_scroll_(this); }
void TDataSet::DoAfterScroll() { after_scroll_(this); }

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  // The window is emptied first so GetNextRecord reads the descendant's first record into buffer
  // 0. bof_ is set, and sources and AfterScroll are notified, even if reading throws.
  ClearBuffers();
  TryFinally(
      [&] {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
      },
      [&] {
        bof_ = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
      });
}

void TDataSet::Last() {
  // Works like First but reads backwards from the end, so it needs a bidirectional cursor.
  CheckBiDirectional();
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  TryFinally(
      [&] {
        InternalLast();
        GetPriorRecord();
        GetPriorRecords();
      },
      [&] {
        eof_ = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
      });
}

void TDataSet::Next() {
  // With block reading on, Next uses BlockReadNext instead of MoveBy.
  if (block_read_size_ > 0) BlockReadNext();
  else MoveBy(1);
}

void TDataSet::Prior() { MoveBy(-1); }

// Moves within the window where it can and reads more records at its edges; it returns the
// distance actually moved, negative when moving back. scroll_count tells sources how far the
// window slid. For example, with a full window of 3 and the active record at 2, MoveBy(2) reads
// two records, each sliding the window by one, so sources get deDataSetScroll with -2 and the
// result is 2.
int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  // Moving forward at EOF, moving back at BOF, or a distance of 0 moves nothing and sends no
  // scroll event.
  if ((Distance > 0 && !eof_) || (Distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    int scroll_count = 0;
    TryFinally(
        [&] {
          while (Distance > 0) {
            if (active_record_ < record_count_ - 1) {
              ++active_record_;
            } else {
              // A read slides the window only when it is full; while the window is still growing,
              // existing records keep their places.
              int shift = record_count_ < buffer_count_ ? 0 : 1;
              if (!GetNextRecord()) {
                // Running out of records sets eof_ and keeps the moves already made.
                eof_ = true;
                break;
              }
              scroll_count -= shift;
              // The buffer window grew or slid: the new record is the last.
              active_record_ = record_count_ - 1;
            }
            --Distance;
            ++result;
          }
          while (Distance < 0) {
            if (active_record_ > 0) {
              --active_record_;
            } else {
              int shift = record_count_ < buffer_count_ ? 0 : 1;
              if (!GetPriorRecord()) {
                bof_ = true;
                break;
              }
              scroll_count += shift;
              active_record_ = 0;
            }
            ++Distance;
            --result;
          }
        },
        [&] {
          DataEvent(deDataSetScroll, scroll_count);
          DoAfterScroll();
        });
  }
  return result;
}

void TDataSet::Refresh() {
  // The cursor is put on the active record so the descendant refreshes from there, and Resync
  // rebuilds the window even if the refresh throws.
  DoBeforeRefresh();
  CheckBrowseMode();
  UpdateCursorPos();
  TryFinally([&] { InternalRefresh(); }, [&] { Resync({}); });
  DoAfterRefresh();
}

void TDataSet::CheckBrowseMode() {
  // Sources are told first. Then an edit or insert is posted if anything changed and cancelled if
  // not, and a key being set is posted.
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // UpdateRecord runs before modified_ is checked, so values still held by controls are
      // written into fields and counted as changes.
      UpdateRecord();
      if (modified_) Post();
      else Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Bookmarks

bool TDataSet::BookmarkAvailable() {
  // Only a real record has a bookmark: the dataset must be non-empty in browse, edit or insert,
  // and the active buffer must be flagged bfCurrent. A record being inserted is flagged otherwise
  // and has none.
  return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  // An empty byte string stands for no bookmark and is also returned when the bookmark size is not
  // positive.
  if (!BookmarkAvailable() || bookmark_size_ <= 0) return TBookmark();
  TBookmark b(static_cast<size_t>(bookmark_size_), '\0');
  GetBookmarkData(ActiveBuffer(), b.data());
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  // Going to an empty bookmark does nothing.
  if (Bookmark.empty()) return;
  // A shorter byte string is not a bookmark of this dataset: the descendant
  // would read past its end.
  if (static_cast<int>(Bookmark.size()) < bookmark_size_) DatabaseError(SInvalidBookmark, this);
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark.data());
  // The window is rebuilt centred on the bookmarked record, with an error if that record no longer
  // exists.
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

// At this level every bookmark reports as invalid.
bool TDataSet::BookmarkValid(const TBookmark& /*Bookmark*/) { return false; }

// Checks each bookmark with BookmarkValid and returns the results in the same order.
std::vector<bool> TDataSet::BookmarksValid(const std::vector<TBookmark>& Bookmarks) {
  std::vector<bool> valid;
  valid.reserve(Bookmarks.size());
  for (const TBookmark& b : Bookmarks) valid.push_back(BookmarkValid(b));
  return valid;
}

// At this level any two bookmarks compare as equal.
int TDataSet::CompareBookmarks(const TBookmark& /*Bookmark1*/, const TBookmark& /*Bookmark2*/) { return 0; }

// ---------------------------------------------------------------------------
// Editing

void TDataSet::CheckOperation(TDataOperation Operation, const TDataSetErrorEvent& ErrorEvent) {
  // Runs the operation until it succeeds or the error handler gives up. daFail, which is the
  // default and also applies with no handler, rethrows; daAbort calls Abort; any other action
  // loops and runs the operation again.
  for (;;) {
    try {
      // Each attempt first puts the descendant's cursor back on the active record.
      UpdateCursorPos();
      (this->*Operation)();
      return;
    } catch (EDatabaseError& E) {
      TDataAction action = daFail;
      if (ErrorEvent.Assigned()) ErrorEvent(this, &E, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::Edit() {
  // Nothing happens while already editing or inserting, and an empty dataset is edited by
  // inserting. Calculated fields are recomputed on the active buffer before the state turns to
  // dsEdit.
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation(&TDataSet::InternalEdit, on_edit_error_);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

// The shared start of Insert and Append: finish any pending edit, require a modifiable dataset,
// then fire BeforeInsert and BeforeScroll.
void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // If OnNewRecord throws, the insert is abandoned: field buffers are freed, browse is restored
  // and the window is rebuilt before the exception continues. modified_ is cleared after
  // OnNewRecord, so defaults it assigns do not count as changes, and CheckBrowseMode cancels an
  // untouched insert.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  TBookmarkStr old_current = Bookmark();
  // The spare buffer is rotated into the active slot, pushing the records from there down one
  // place; a full window drops its last record into the spare. The new record takes the bookmark
  // of the record it was inserted before, or the BOF flag when the dataset is empty.
  MoveBuffer(record_count_, active_record_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (record_count_ == 0) SetBookmarkFlag(buffer, bfBOF);
  else if (!old_current.empty()) SetBookmarkData(buffer, old_current.data());
  if (record_count_ < buffer_count_) ++record_count_;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  // The new record goes into buffer 0 flagged EOF as the only record. Records before it are then
  // read backwards to fill the window, so it shows after the last record and stays active.
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  record_count_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  // The descendant initialises the buffer and calculated fields are cleared before the bfInserted
  // flag is set; callers may then replace the flag with BOF or EOF.
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::FreeFieldBuffers() {
  for (int i = 0; i < fields_->Count(); ++i) fields_->Fields(i)->FreeBuffers();
}

void TDataSet::UpdateRecord() {
  // Asks sources to write pending control values into fields. updating_record_ is restored to its
  // earlier value rather than set to false, so nested calls unwind and WritePendingEdits stays off
  // until the outermost call ends.
  if (!dsEditModes.Contains(state_)) DatabaseError(SNotEditing, this);
  const bool nested = updating_record_;
  updating_record_ = true;
  TryFinally([&] { DataEvent(deUpdateRecord, 0); }, [&] { updating_record_ = nested; });
}

void TDataSet::Post() {
  UpdateRecord();
  // Only edit and insert are posted; any other state reached here, including one left during
  // UpdateRecord, ends the call.
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  CheckOperation(&TDataSet::InternalPost, on_post_error_);
  // After the descendant posts, field buffers are freed and the window is rebuilt from the cursor,
  // so the posted record shows where the descendant placed it.
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  // Cancelling an insert also fires the scroll events, since the inserted row leaves the window.
  bool scroll_events = state_ == dsInsert;
  if (scroll_events) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
  if (scroll_events) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // In insert or set-key state, Delete cancels instead, and deleting from an empty window is an
  // error.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (record_count_ == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, on_delete_error_);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

// The base post only checks required fields.
void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = fields_->Fields(i);
    // The first required, writable data field that is NULL gets focus and raises; calculated and
    // lookup fields are not checked.
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
      f->FocusControl();
      DatabaseErrorFmt(SFieldRequired, {f->DisplayName()});
    }
  }
}

TUpdateStatus TDataSet::UpdateStatus() { return usUnmodified; }

// ---------------------------------------------------------------------------
// Fields

TField* TDataSet::FindField(const String& FieldName) { return fields_->FindField(FieldName); }

TField* TDataSet::FieldByName(const String& FieldName) {
  TField* f = FindField(FieldName);
  // Unlike FindField, a missing name raises rather than returning null.
  if (f == nullptr) DatabaseErrorFmt(SFieldNotFound, {FieldName}, this);
  return f;
}

void TDataSet::GetFieldList(std::vector<TField*>& List, const String& FieldNames) {
  // Appends to List without clearing it; each ';'-separated name must exist, and an empty string
  // adds nothing.
  size_t pos = 0;
  while (pos < FieldNames.size()) List.push_back(FieldByName(ExtractFieldName(FieldNames, pos)));
}

void TDataSet::GetFieldNames(TStrings* List) { fields_->GetFieldNames(List); }

Variant TDataSet::FieldValues(const String& FieldName) {
  // A name without ';' returns that field's value; a list such as "A;B" returns its fields' values
  // combined by ValuesOf.
  if (FieldName.find(';') == String::npos) return FieldByName(FieldName)->Value();
  std::vector<TField*> list;
  GetFieldList(list, FieldName);
  return db_internal::ValuesOf(list);
}

void TDataSet::SetFieldValues(const String& FieldName, const Variant& Value) {
  if (FieldName.find(';') == String::npos) {
    FieldByName(FieldName)->SetValue(Value);
    return;
  }
  std::vector<TField*> list;
  GetFieldList(list, FieldName);
  db_internal::SetValuesOf(list, Value);
}

TFieldClass TDataSet::GetFieldClass(TFieldType FieldType) {
  // Several blob-like types share TBlobField, and types with no case here give null.
  switch (FieldType) {
    case ftString:
    case ftFixedChar:
      return FieldClassOf<TStringField>();
    case ftSmallint:
      return FieldClassOf<TSmallintField>();
    case ftInteger:
      return FieldClassOf<TIntegerField>();
    case ftWord:
      return FieldClassOf<TWordField>();
    case ftBoolean:
      return FieldClassOf<TBooleanField>();
    case ftFloat:
      return FieldClassOf<TFloatField>();
    case ftCurrency:
      return FieldClassOf<TCurrencyField>();
    case ftBCD:
      return FieldClassOf<TBCDField>();
    case ftDate:
      return FieldClassOf<TDateField>();
    case ftTime:
      return FieldClassOf<TTimeField>();
    case ftDateTime:
      return FieldClassOf<TDateTimeField>();
    case ftBytes:
      return FieldClassOf<TBytesField>();
    case ftVarBytes:
      return FieldClassOf<TVarBytesField>();
    case ftAutoInc:
      return FieldClassOf<TAutoIncField>();
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      return FieldClassOf<TBlobField>();
    case ftMemo:
    case ftOraClob:
      return FieldClassOf<TMemoField>();
    case ftGraphic:
      return FieldClassOf<TGraphicField>();
    case ftWideString:
      return FieldClassOf<TWideStringField>();
    case ftLargeint:
      return FieldClassOf<TLargeintField>();
    case ftGuid:
      return FieldClassOf<TGuidField>();
    default:
      return nullptr;
  }
}

void TDataSet::CreateFields() {
  // Creates one field per field def, skipping defs of unknown type and hidden columns unless
  // HiddenFields is set.
  for (int i = 0; i < field_defs_->Count(); ++i) {
    TFieldDef* def = field_defs_->Items(i);
    if (def->DataType() == ftUnknown) continue;
    if (def->Attributes().Contains(faHiddenCol) && !field_defs_->HiddenFields()) continue;
    def->CreateField(this);
  }
}

void TDataSet::DestroyFields() { fields_->Clear(); }

void TDataSet::CheckFieldCompatibility(TField* Field, TFieldDef* FieldDef) {
  // Types that hold the same kind of value are compatible.
  auto base = [](TFieldType t) {
    switch (t) {
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
        return ftInteger;
      case ftCurrency:
        return ftFloat;
      case ftDate:
      case ftTime:
        return ftDateTime;
      case ftFixedChar:
        return ftString;
      case ftMemo:
      case ftGraphic:
      case ftFmtMemo:
      case ftParadoxOle:
      case ftDBaseOle:
      case ftTypedBinary:
      case ftOraBlob:
      case ftOraClob:
      case ftWideMemo:
        return ftBlob;
      case ftFixedWideChar:
        return ftWideString;
      case ftIDispatch:
        return ftInterface;
      case ftCursor:
        return ftUnknown;
      default:
        return t;
    }
  };
  // A TSmallintField against an ftInteger def passes, since both map to ftInteger. A string field
  // against an ftMemo def fails, because ftMemo maps to ftBlob.
  if (base(Field->DataType()) != base(FieldDef->DataType()))
    DatabaseErrorFmt(SFieldTypeMismatch,
                     {Field->DisplayName(), FieldTypeName(Field->DataType()), FieldTypeName(FieldDef->DataType())},
                     this);
  TFieldType t = Field->DataType();
  // Beyond the kind of value, these fixed-layout types must also match in size.
  if ((t == ftBytes || t == ftVarBytes || t == ftBCD || t == ftReference) && Field->Size() != FieldDef->Size())
    DatabaseErrorFmt(SFieldSizeMismatch, {Field->DisplayName(), Field->Size(), FieldDef->Size()}, this);
}

void TDataSet::BindFields(bool Binding) {
  static constexpr TFieldTypes kCalcTypes{ftString,   ftSmallint, ftInteger,  ftWord,      ftBoolean, ftFloat,
                                          ftCurrency, ftBCD,      ftDate,     ftTime,      ftDateTime, ftAutoInc,
                                          ftFixedChar, ftWideString, ftLargeint, ftGuid};
  // The totals are reset first so rebinding counts from zero; unbinding leaves them at zero.
  calc_fields_size_ = 0;
  blob_field_count_ = 0;
  internal_calc_fields_ = false;
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = fields_->Fields(i);
    if (Binding) {
      if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
        if (!kCalcTypes.Contains(f->DataType())) DatabaseErrorFmt(SInvalidCalcType, {f->DisplayName()});
        f->field_no_ = -1;
        // Calculated and lookup fields take slots in the calculated-fields area at the running
        // total, each taking DataSize + 1 bytes. Fields with DataSize 4 and 8 get offsets 0 and 5,
        // and the total ends at 14.
        f->offset_ = calc_fields_size_;
        calc_fields_size_ += f->DataSize() + 1;
      } else {
        TFieldDef* def = field_defs_->Find(f->FullName());
        f->field_no_ = def->FieldNo();
        CheckFieldCompatibility(f, def);
        if (def->InternalCalcField()) internal_calc_fields_ = true;
        // Blob fields get a running blob number as their offset and take their size from the def.
        if (f->IsBlob()) {
          f->size_ = def->Size();
          f->offset_ = blob_field_count_++;
        }
      }
      f->Bind(true);
    } else {
      f->Bind(false);
      f->field_no_ = 0;
    }
  }
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // With the cursor closed, a temporary info-only open loads the defs, and the cursor is closed
  // again even if that throws.
  TryFinally([&] { OpenCursor(true); }, [&] { CloseCursor(); });
}

// ---------------------------------------------------------------------------
// Calculated fields

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  // calc_buffer_ marks the buffer that calculated fields use during OnCalcFields. Lookup values
  // are recomputed and calculated fields cleared only for bidirectional cursors outside
  // dsInternalCalc, and OnCalcFields is called every time.
  calc_buffer_ = Buffer;
  if (!uni_directional_ && state_ != dsInternalCalc) {
    ClearCalcFields(calc_buffer_);
    for (int i = 0; i < FieldCount(); ++i) {
      TField* f = fields_->Fields(i);
      if (f->FieldKind() == fkLookup) f->CalcLookupValue();
    }
  }
  DoOnCalcFields();
}

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  // Skipped when there are neither calculated nor internal calc fields. Otherwise dsCalcFields
  // holds only while calculating and the old state comes back even on error.
  if (calc_fields_size_ <= 0 && !internal_calc_fields_) return;
  TDataSetState saved = state_;
  state_ = dsCalcFields;
  TryFinally([&] { CalculateFields(Buffer); }, [&] { state_ = saved; });
}

void TDataSet::RefreshInternalCalcFields(TRecordBuffer Buffer) { CalculateFields(Buffer); }

// ---------------------------------------------------------------------------
// Field data

bool TDataSet::GetFieldData(TField* /*Field*/, void* /*Buffer*/) { return false; }

namespace {

// Zeroed bytes for a native value: on the stack when small (most values).
class TNativeBuffer {
 public:
  // A size below 1 is raised to 1 so Data always has a byte. Sizes up to 64, such as 8 for a
  // Float, use the inline array; larger ones use a heap vector.
  explicit TNativeBuffer(int Size) : size_(static_cast<size_t>(std::max(Size, 1))) {
    if (size_ > sizeof local_) heap_.resize(size_);
    std::memset(Data(), 0, size_);
  }
  Byte* Data() { return heap_.empty() ? local_ : heap_.data(); }

 private:
  size_t size_;
  alignas(16) Byte local_[64];
  std::vector<Byte> heap_;
};

}  // namespace

bool TDataSet::GetFieldData(TField* Field, void* Buffer, bool NativeFormat) {
  // A non-native request reads the native value into a zeroed scratch buffer of the field's
  // DataSize and converts it into the caller's buffer only when a value was present. A null buffer
  // goes straight to the native overload.
  if (NativeFormat || Buffer == nullptr) return GetFieldData(Field, Buffer);
  TNativeBuffer temp(Field->DataSize());
  bool has_value = GetFieldData(Field, temp.Data());
  if (has_value) DataConvert(Field, temp.Data(), Buffer, false);
  return has_value;
}

void TDataSet::SetFieldData(TField* /*Field*/, const void* /*Buffer*/) {}

void TDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
  // The reverse of reading: the caller's value is converted into native form in scratch space,
  // then stored.
  if (NativeFormat || Buffer == nullptr) {
    SetFieldData(Field, Buffer);
    return;
  }
  TNativeBuffer temp(Field->DataSize());
  DataConvert(Field, Buffer, temp.Data(), true);
  SetFieldData(Field, temp.Data());
}

void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  db_internal::DataConvert(Field, Source, Dest, ToNative);
}

Variant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
  // Switches state_ temporarily to read the field as it is in State, restoring it even on error.
  // Only data and internal calc fields are read; other kinds give Null.
  if (Field->FieldKind() != fkData && Field->FieldKind() != fkInternalCalc) return Null();
  TDataSetState saved = SetTempState(State);
  Variant result;
  TryFinally([&] { result = Field->AsVariant(); }, [&] { RestoreState(saved); });
  return result;
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  // Only data fields are written; other kinds are ignored.
  if (Field->FieldKind() != fkData) return;
  TDataSetState saved = SetTempState(State);
  TryFinally([&] { Field->SetAsVariant(Value); }, [&] { RestoreState(saved); });
}

TStream* TDataSet::CreateBlobStream(TField* /*Field*/, TBlobStreamMode /*Mode*/) { return nullptr; }

bool TDataSet::GetCurrentRecord(TRecordBuffer /*Buffer*/) { return false; }

int TDataSet::Translate(const char* Src, char* Dest, bool /*ToOem*/) {
  // Copies the text unchanged in either direction and returns its length without the terminator. A
  // null Dest, or Dest equal to Src, copies nothing, and memmove allows the buffers to overlap.
  if (Src == nullptr) return 0;
  size_t n = std::strlen(Src);
  if (Dest != nullptr && Dest != Src) std::memmove(Dest, Src, n + 1);
  return static_cast<int>(n);
}

// ---------------------------------------------------------------------------
// Locate and Lookup

bool TDataSet::ScanRecords(const std::vector<TField*>& Keys, const std::vector<Variant>& Values,
                           TLocateOptions Options, bool Stay, const String& ResultFields, Variant* Result) {
  // Scans from the descendant's first record, reading each into the active slot until
  // RecordMatches. An empty dataset finds nothing and the cursor does not move.
  if (IsEmpty()) return false;
  // The records are read into the spare buffer, made the active one for the
  // duration, so fields read them without touching the window.
  size_t active = static_cast<size_t>(active_record_), spare = static_cast<size_t>(record_count_);
  std::swap(buffers_[active], buffers_[spare]);
  // SetTempState with the current state keeps the state but counts controls as disabled, so fields
  // read during the scan notify no one.
  TDataSetState saved = SetTempState(state_);
  bool found = false;
  // Swaps the buffers back, undoes the temporary state and records that the cursor moved, whether
  // the scan succeeded or threw.
  auto restore = [&] {
    std::swap(buffers_[active], buffers_[spare]);
    RestoreState(saved);
    CursorPosChanged();
  };
  try {
    CursorPosChanged();
    InternalFirst();
    while (!found && GetRecord(ActiveBuffer(), gmNext, true) == grOK)
      found = RecordMatches(Keys, Values, Options);
    // Result values are read while the matching record is still in the active slot.
    if (found && Result != nullptr) *Result = FieldValues(ResultFields);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // The descendant's cursor stays on the found record: Resync reads it.
  if (found && Stay) Resync({rmExact, rmCenter});
  return found;
}

bool TDataSet::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  // KeyFields "A;B" with an array of two values finds the first record whose A and B match them,
  // while a single key takes a plain value. On success the window is rebuilt around the record and
  // AfterScroll fires.
  CheckBrowseMode();
  std::vector<TField*> keys;
  GetFieldList(keys, KeyFields);
  std::vector<Variant> values = KeyValueList(keys.size(), KeyValues);
  DoBeforeScroll();
  bool found = ScanRecords(keys, values, Options, true, String(), nullptr);
  if (found) DoAfterScroll();
  return found;
}

Variant TDataSet::Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) {
  // Runs the same scan but leaves the visible record where it is: no options, no scroll events,
  // and Null when nothing matches, otherwise the ResultFields values.
  CheckBrowseMode();
  std::vector<TField*> keys;
  GetFieldList(keys, KeyFields);
  std::vector<Variant> values = KeyValueList(keys.size(), KeyValues);
  Variant result = Null();
  ScanRecords(keys, values, {}, false, ResultFields, &result);
  return result;
}
