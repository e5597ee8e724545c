// libFuzzer target for TpFIBDataSet on a small table of an embedded
// database: each input is a sequence of operations (open, close, filter on
// and off, filter texts, sorts, locates and lookups, moves, edits, posts,
// cancels, inserts, deletes, refreshes, persistent fields made and freed,
// the cache model switched, cached updates on and off, applied (record by
// record or in EXECUTE BLOCK batches) or cancelled, the read transaction
// (snapshot or read committed), an update transaction of its own and
// AutoCommit switched while closed, the update transaction committed as a
// program does) run on a fresh dataset. The database is made once per
// process; its rows are filled again after an input that committed. A
// statement beside the dataset, in its read transaction, and another
// attachment, committing as another user does, give rows another key or
// delete them; the dataset's statements can return values (RETURNING) or be
// generated.
//
// Errors the system raises are Exceptions; anything else (a crash, a hang,
// a sanitizer report) is a fault, and so is a finding of the checks made
// around every write (a post, a delete, cached updates applied), which
// compare the rows the writing transaction holds before and after it:
// - a column the input did not set holds, byte for byte, what it held, and
//   no other row changed; a column the input set holds what the record
//   showed when posted;
// - a write reported done found its row; a write refused for its row
//   ("Record does not exist") did not, and kept the edit or the record;
// - the written record shows what the writing transaction holds;
// - the values the input posted stay until the input changes them: in the
//   writing transaction and, once it commits, for the other attachment.
// A batch refused where the records' own statements are not is a finding
// too.
//
// Input: bytes read one operation at a time (the low five bits choose it),
// some followed by a byte of argument; filter text operations take a length
// byte and that many bytes of text, or a text of their own.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "platform/rtl/UnitInit.h"
#include "tests/support/fb/FIBTestSupport.h"

// The Firebird client keeps memory for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfbclient.so\n"; }

namespace {

constexpr size_t kMaxOperations = 48;

// FUZZ_DATASET_VERBOSE set: each operation's error is printed (to see what
// a reproducer does); set to 2: each operation too, with the dataset's state
// and the current record's key after it.
bool g_verbose = false;
bool g_trace = false;
fbtest::TTempDatabase* g_file = nullptr;
TComponent* g_owner = nullptr;
TFIBDatabase* g_db = nullptr;
// Read transactions: the database's default one (a snapshot) and a read
// committed one; an update transaction of its own (read committed). None
// waits for a lock: one thread holds them all.
TFIBTransaction* g_read_committed = nullptr;
TFIBTransaction* g_update = nullptr;
// Another attachment, as another user: it changes rows and commits, and
// reads what is committed.
TFIBDatabase* g_other = nullptr;
TFIBTransaction* g_other_tr = nullptr;
// Something was committed during the input: T is filled again after it.
bool g_committed = false;

const char* const kFields[] = {"ID", "NAME", "N", "A", "C", "B", "BIN", "D", "NB"};
constexpr int kColumns = static_cast<int>(std::size(kFields));
constexpr int kN = 2, kC = 4, kD = 7;
// Doubles at the ends of the range and below it (subnormal), and ordinary ones.
const double kDoubles[] = {2.2250738585072014e-308, -3.5e-308, 1e-310, 4.94e-324, DBL_MAX, -DBL_MAX, -0.0, 0.1,
                           1.0 / 3, 123456789.12345679, -1.2345678901234567e-5};
const char* const kFilters[] = {"ID > 3",
                                "NAME like 'r%'",
                                "N is null",
                                "A = 2 or ID < 4",
                                "UPPER(NAME) = 'ROW 7'",
                                "N * 2 > ID",
                                "C = 'x'",
                                "A in (1, 3)",
                                "not (ID = 5)",
                                "N > -1.5",
                                ""};

// T's rows at the start of every input.
constexpr const char* kFillT =
    "execute block as declare i integer = 1; begin delete from T; while (i <= 12) do begin "
    "insert into T values (:i, 'row ' || :i, iif(mod(:i, 4) = 0, null, iif(:i = 1, 9223372036854.775807, "
    "iif(:i = 2, -123456789012.345678, :i / 4.0 - 1.5))), mod(:i, 3), "
    "iif(mod(:i, 2) = 0, 'x', 'y'), iif(mod(:i, 3) = 1, 'memo ' || :i, null), iif(mod(:i, 3) = 0, null, "
    "iif(mod(:i, 3) = 1, x'00FF00', x'41')), iif(mod(:i, 5) = 0, null, :i / 7e0), "
    "iif(mod(:i, 3) = 2, null, iif(mod(:i, 3) = 1, x'00', x'410042'))); i = i + 1; end end";

void Cleanup() {
  delete g_owner;
  g_owner = nullptr;
  delete g_file;
  g_file = nullptr;
}

// The bytes of an input, read from the front.
class TInput {
 public:
  TInput(const uint8_t* Data, size_t Size) : data_(Data), size_(Size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Text(size_t Length) {
    const size_t n = std::min(Length, size_ - at_);
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Doubles for NUMERIC(18,6): those of its ends, one of more digits than a
// double tells, and values beyond its range (refused).
const double kNumeric6[] = {9223372036854.775807, -9223372036854.775808, -123456789012.345678, 9223372036854.7773,
                            -1e300};

Variant KeyValue(uint8_t Byte, const char* Field) {
  const std::string field = Field;
  if (Byte % 13 == 0) return Null();
  if (field == "NAME") return String("row " + std::to_string(Byte % 16));
  if (field == "C") return String(Byte % 2 == 0 ? "x" : "y");
  if (field == "BIN" || field == "NB") return String(std::string("\0\xFF\0\x80" "A\0\0", 7).substr(Byte % 3, Byte % 7));
  if (field == "D") return Variant(kDoubles[Byte % std::size(kDoubles)]);
  if (field == "N") {
    if (Byte % 5 == 4) return Variant(kNumeric6[Byte / 5 % std::size(kNumeric6)]);
    TBcd bcd;
    TryStrToBcd(std::to_string(static_cast<int>(Byte % 16) - 8) + ".5", bcd);
    return Byte % 3 == 0 ? VarFMTBcdCreate(bcd) : Variant(static_cast<double>(Byte % 16) / 4 - 2);
  }
  return Variant(static_cast<int32_t>(Byte % 16));
}

void SetValue(TField* Field, uint8_t Byte) {
  if (Field->IsBlob()) {
    Field->SetAsString("memo " + std::to_string(Byte));
    return;
  }
  const Variant value = KeyValue(Byte, Field->FieldName().c_str());
  if (VarIsNull(value)) Field->Clear();
  else Field->SetValue(value);
}

void MakePersistentFields(TpFIBDataSet* DataSet) {
  if (DataSet->Active() || DataSet->FieldCount() > 0) return;
  DataSet->FieldDefs()->Update();
  for (int i = 0; i < DataSet->FieldDefs()->Count(); ++i) DataSet->FieldDefs()->Items(i)->CreateField(DataSet);
}

void FreePersistentFields(TpFIBDataSet* DataSet) {
  if (DataSet->Active()) return;
  while (DataSet->FieldCount() > 0) delete DataSet->Fields()->Fields(DataSet->FieldCount() - 1);
}

// Reads every field of the current record, as a grid would.
void ReadRecord(TpFIBDataSet* DataSet) {
  if (!DataSet->Active()) return;
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    TField* f = DataSet->Fields()->Fields(i);
    (void)f->AsString();
    (void)f->Value();
  }
}

[[noreturn]] void Finding(const std::string& What) {
  std::fprintf(stderr, "finding: %s\n", What.c_str());
  __builtin_trap();
}

// A value as a text: its bytes, escaped.
std::string Printable(const std::optional<std::string>& Value) {
  if (!Value) return "NULL";
  std::string text;
  for (const unsigned char c : *Value) {
    char hex[8];
    std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    text += hex;
  }
  return text;
}

std::string DoubleBytes(double Value) { return std::string(reinterpret_cast<const char*>(&Value), sizeof Value); }

std::string TrimRight(std::string Text) {
  while (!Text.empty() && Text.back() == ' ') Text.pop_back();
  return Text;
}

// A column's value as the writing transaction holds it: its bytes (a BLOB's
// text, a NUMERIC's scaled integer), and how a field shows it (CHAR without
// its padding, NUMERIC(18,6) and DOUBLE as the bytes of their double).
// nullopt: NULL.
struct TCell {
  std::optional<std::string> Bytes, Shown;
};
using TRow = std::array<TCell, kColumns>;
// T's rows by ID, as a transaction sees them; Ghosts: the rows a snapshot
// still sees under a key beside the row it wrote (see ReadView), one for
// each row others took away since it began.
struct TView : std::map<int, TRow> {
  std::map<int, std::vector<TRow>> Ghosts;
  // Keys seen twice where no row is the reading transaction's own (a write
  // committed since): any may be the one it wrote.
  std::set<int> Undecided;
  // Whether a row beside the one kept for Key is one Match accepts.
  template <typename TMatch>
  bool AnyGhost(int Key, TMatch Match) const {
    const auto g = Ghosts.find(Key);
    return g != Ghosts.end() && std::any_of(g->second.begin(), g->second.end(), Match);
  }
};
// A record's values as its fields show them.
using TShown = std::array<std::optional<std::string>, kColumns>;

TCell CellOf(TFIBXSQLVAR* Var, int Column) {
  if (Var->IsNull()) return {};
  TCell cell;
  if (Var->SQLType() == SQL_BLOB) {
    cell.Bytes = Var->AsString();
  } else {
    const XSQLVAR* x = Var->AsXSQLVAR();
    size_t length = static_cast<size_t>(x->sqllen);
    if (Var->SQLType() == SQL_VARYING) {
      short n = 0;
      std::memcpy(&n, x->sqldata, sizeof n);
      length = sizeof n + static_cast<size_t>(n);
    }
    cell.Bytes = std::string(x->sqldata, length);
  }
  cell.Shown = Column == kN || Column == kD ? DoubleBytes(Var->AsDouble())
               : Column == kC              ? TrimRight(Var->AsString())
                                           : Var->AsString();
  return cell;
}

std::optional<std::string> ShownOf(TField* Field, int Column) {
  if (Field == nullptr || Field->IsNull()) return std::nullopt;
  if (Column == kN || Column == kD) return DoubleBytes(Field->AsFloat());
  return Column == kC ? TrimRight(Field->AsString()) : Field->AsString();
}

TShown RecordShown(TDataSet* DataSet) {
  TShown shown;
  for (int c = 0; c < kColumns; ++c) shown[c] = ShownOf(DataSet->FindField(kFields[c]), c);
  return shown;
}

std::optional<int> KeyOf(const TShown& Record) {
  if (!Record[0]) return std::nullopt;
  return std::atoi(Record[0]->c_str());
}

// A snapshot sees a row another attachment deleted or gave another key
// after it began; the transaction can write a row of the same key beside it
// (the unique index knows the first gone). The key then names two rows in
// its view: the row the transaction wrote (its record version is the
// transaction's number) is the one it holds for the key.
TView ReadView(TFIBDatabase* Database, TFIBTransaction* Transaction) {
  TView view;
  std::set<int> own;
  TFIBQuery q(nullptr);
  q.SetDatabase(Database);
  q.SetTransaction(Transaction);
  q.SQL()->SetText(
      "select ID, NAME, N, A, C, B, BIN, D, NB, iif(RDB$RECORD_VERSION = CURRENT_TRANSACTION, 1, 0) from T");
  for (q.ExecQuery(); !q.Eof(); q.Next()) {
    const int key = q.Fields()->Vars(0)->AsInteger();
    const bool written = q.Fields()->Vars(kColumns)->AsInteger() != 0;
    const bool doubled = view.count(key) != 0;
    if (doubled && (own.count(key) != 0 || !written)) {
      if (own.count(key) == 0) view.Undecided.insert(key);
      TRow& ghost = view.Ghosts[key].emplace_back();
      for (int c = 0; c < kColumns; ++c) ghost[c] = CellOf(q.Fields()->Vars(c), c);
      continue;
    }
    if (doubled) view.Ghosts[key].push_back(view[key]);
    if (written) own.insert(key);
    TRow& row = view[key];
    for (int c = 0; c < kColumns; ++c) row[c] = CellOf(q.Fields()->Vars(c), c);
  }
  q.Close();
  return view;
}

// What the other attachment reads: what is committed.
TView Committed() {
  g_other_tr->StartTransaction();
  TView view;
  try {
    view = ReadView(g_other, g_other_tr);
  } catch (...) {
    g_other_tr->Rollback();
    throw;
  }
  g_other_tr->Commit();
  return view;
}

// What Writer holds; what it will read once started when it is not active.
TView Held(TFIBTransaction* Writer) {
  return Writer != nullptr && Writer->Active() ? ReadView(g_db, Writer) : Committed();
}

// The values the input posted, by row and column, with the transaction that
// holds them uncommitted (nullptr once committed). A row that is not there
// is not looked at: others delete rows and give them keys of their own
// (100 and up, 200 and up), which the input's keys never reach.
struct TGiven {
  TFIBTransaction* Writer;
  std::optional<std::string> Shown;
};
std::map<int, std::map<int, TGiven>> g_given;

void MoveGiven(int From, int To) {
  if (From == To) return;
  auto at = g_given.find(From);
  if (at == g_given.end()) {
    g_given.erase(To);
    return;
  }
  g_given[To] = std::move(at->second);
  g_given.erase(From);
}

// The values View shows: those Writer holds uncommitted, or with Writer
// nullptr the committed ones (View what is committed).
// (Skip: the columns a post under way sets, in the rows it names: it is
// checked, and the model told, once it is over.)
void CheckGiven(const TView& View, TFIBTransaction* Writer, const char* Where,
                const std::map<int, std::set<int>>& Skip = {}) {
  for (const auto& [key, columns] : g_given) {
    const auto row = View.find(key);
    if (row == View.end()) continue;
    const auto skip = Skip.find(key);
    for (const auto& [c, given] : columns) {
      if (given.Writer != Writer) continue;
      if (skip != Skip.end() && skip->second.count(c) != 0) continue;
      if (row->second[c].Shown != given.Shown)
        Finding(std::string(Where) + ": row " + std::to_string(key) + " " + kFields[c] + " holds " +
                Printable(row->second[c].Shown) + ", the input posted " + Printable(given.Shown));
    }
  }
}

// A write of the dataset under way (a post, a delete, an apply): what the
// writing transaction held before it, and as it committed.
struct TWrite {
  bool Active = false;
  TFIBTransaction* Writer = nullptr;
  TView Before;
  std::optional<TView> AtCommit;
  // An apply of the cache's changes (ApplyUpdates, or AutoCommit's after a
  // post or a delete).
  bool Applying = false;
  // A post or a delete: the key the row had (none for an insert), the
  // columns the input set, and the record as posted.
  std::optional<int> OldKey;
  std::set<int> Touched;
  TShown Record;
};
TWrite g_write;

// The columns the input set in the edit under way, and the record's key
// when the edit began (none for an insert).
std::set<int> g_touched;
std::optional<int> g_edit_key;
// The keys the input posted records under anew (an insert, a key changed)
// since the dataset opened. A record read earlier under such a key is
// stale (its row was deleted or rekeyed meanwhile): the dataset refuses
// its write as one whose row is gone, though the writer holds a row under
// the key, and under a filter that hides the posted record it may be the
// current one after the post.
std::set<int> g_taken;
// Keys posted anew while the dataset was open before, with its snapshot
// still running: opened again, the dataset may read the row another
// attachment gave another key (as the snapshot still sees it) beside the
// row posted under the key, and does not know which of the two records it
// wrote. A write of either by the key reaches the row posted (a known
// limit): it is not checked, and what the input posted to the row goes.
std::set<int> g_taken_earlier;
bool Taken(int Key) { return g_taken.count(Key) != 0 || g_taken_earlier.count(Key) != 0; }
bool Blind(std::optional<int> OldKey) { return OldKey && g_taken_earlier.count(*OldKey) != 0; }

// Cached updates not applied yet, by the record's key: the key its row has
// on the server (none: inserted), the values the input set, and the
// record's bookmark (empty: not known). Deleted: the keys of rows deleted.
// Unknown: the cache holds changes not in this model (a failed apply, a
// refresh): the apply is not checked.
struct TPending {
  std::optional<int> Origin;
  std::map<int, std::optional<std::string>> Set;
  TBookmark Mark;
};
std::map<int, TPending> g_pending;
std::set<int> g_pending_deleted;
bool g_pending_unknown = false;

// Whether the current record, shown under Key, is the one whose change
// waits in the cache under it (true where none waits): a stale record
// shares its key with the record posted under it. Told by bookmarks; not
// known (nullopt) where a record posted anew has none, or in the limited
// model, whose bookmarks name a record by its key.
std::optional<bool> IsPendingRecord(TFIBCustomDataSet* DataSet, std::optional<int> Key) {
  const auto at = Key ? g_pending.find(*Key) : g_pending.end();
  if (at == g_pending.end()) return true;
  if (!Taken(*Key)) return true;
  const TBookmark mark = DataSet->GetBookmark();
  if (at->second.Mark.empty() || mark.empty() || DataSet->CacheModelOptions()->CacheModelKind() == cmkLimitedBufferSize)
    return std::nullopt;
  return DataSet->CompareBookmarks(mark, at->second.Mark) == 0;
}
std::optional<bool> g_edit_pending = true;

// An apply AutoCommit began after a post or a delete, checked once the
// operation is over.
bool g_auto_apply = false;

void ForgetPending(bool Unknown) {
  g_pending.clear();
  g_pending_deleted.clear();
  g_pending_unknown = Unknown;
}

// What the writer holds after the write: through it while it is active, as
// it committed when the write committed it.
TView After() {
  if (g_write.Writer != nullptr && g_write.Writer->Active()) return ReadView(g_db, g_write.Writer);
  return g_write.AtCommit ? *g_write.AtCommit : Committed();
}

// Ends the write under way: false when it was not checked or what the
// writer holds cannot be read.
bool EndWrite(TView& Held, const char* What) {
  if (!g_write.Active) return false;
  g_write.Active = false;
  try {
    Held = After();
  } catch (const Exception& E) {
    if (g_verbose) std::fprintf(stderr, "after %s: %s\n", What, E.Message().c_str());
    return false;
  }
  return true;
}


// The given values of a write go into the model (committed when the write
// committed).
void NoteGiven(int Key, int Column, const std::optional<std::string>& Shown) {
  g_given[Key][Column] = {g_write.AtCommit ? nullptr : g_write.Writer, Shown};
}

// After a write: the values the input posted hold in the writer, or for the
// other attachment when the write committed.
void CheckGivenAfter(const TView& After, const char* Where) {
  if (g_write.AtCommit) CheckGiven(Committed(), nullptr, Where);
  else CheckGiven(After, g_write.Writer, Where);
}

std::optional<int> KeyOf(TDataSet* DataSet) {
  TField* id = DataSet->Active() ? DataSet->FindField("ID") : nullptr;
  if (id == nullptr || id->IsNull()) return std::nullopt;
  return id->AsInteger();
}

// Rows other than those a write names hold what they held.
void CheckOthersKept(const TView& Before, const TView& After, const std::set<int>& Named, const char* Where) {
  auto differs = [&](int Key) {
    if (Named.count(Key) != 0) return;
    const auto b = Before.find(Key), a = After.find(Key);
    if (b == Before.end() || a == After.end()) {
      if (b != Before.end() || a != After.end())
        Finding(std::string(Where) + ": row " + std::to_string(Key) + (a == After.end() ? " went" : " came"));
      return;
    }
    // A key a snapshot sees twice (a row gone elsewhere beside the row
    // written) may come in either order: the row now may be either one.
    const auto same = [](const TRow& X, const TRow& Y) {
      for (int c = 0; c < kColumns; ++c)
        if (X[c].Bytes != Y[c].Bytes) return false;
      return true;
    };
    if (Before.AnyGhost(Key, [&](const TRow& G) { return same(G, a->second); }) ||
        After.AnyGhost(Key, [&](const TRow& G) { return same(G, b->second); }))
      return;
    for (int c = 0; c < kColumns; ++c)
      if (b->second[c].Bytes != a->second[c].Bytes)
        Finding(std::string(Where) + ": row " + std::to_string(Key) + " " + kFields[c] + " changed from " +
                Printable(b->second[c].Bytes) + " to " + Printable(a->second[c].Bytes));
  };
  for (const auto& [key, row] : Before) differs(key);
  for (const auto& [key, row] : After) differs(key);
}

// A row written from OldKey's (none: inserted) with the record Record,
// whose Touched columns the input set: those hold what the record showed,
// the others what the row held, byte for byte.
void CheckRowWritten(const TView& Before, const TView& After, std::optional<int> OldKey, int NewKey,
                     const std::set<int>& Touched, const TShown& Record, const char* Where) {
  const std::string row = std::string(Where) + ": row " + std::to_string(NewKey);
  if (OldKey && Before.count(*OldKey) == 0)
    Finding(row + " written though row " + std::to_string(*OldKey) + " was gone (no row changed)");
  const auto a = After.find(NewKey);
  if (a == After.end()) Finding(row + " written, the writer has no such row");
  // What differs in a row from what the write should leave there ("": none).
  auto differs = [&](const TRow& Now) -> std::string {
    for (int c = 0; c < kColumns; ++c) {
      const TCell& now = Now[c];
      if (!OldKey || Touched.count(c) != 0) {
        if (now.Shown != Record[c])
          return row + " " + kFields[c] + " holds " + Printable(now.Shown) + ", the record posted " +
                 Printable(Record[c]);
      } else if (const TCell& was = Before.at(*OldKey)[c]; now.Bytes != was.Bytes) {
        return row + " " + kFields[c] + ", not set, was " + Printable(was.Bytes) + " and is " + Printable(now.Bytes);
      }
    }
    return {};
  };
  const std::string wrong = differs(a->second);
  if (wrong.empty()) return;
  // A key the writer sees twice or more (a snapshot still sees the rows
  // another attachment deleted or rekeyed, beside the row written under
  // its key): once the write is committed the view cannot tell which one
  // the writer wrote (Undecided); one of them is the written row.
  if (After.Undecided.count(NewKey) != 0 && After.AnyGhost(NewKey, [&](const TRow& G) { return differs(G).empty(); }))
    return;
  Finding(wrong);
}

// The record shows what the writer holds for its row. The limited model
// places its window after a write by the record's key, and takes the first
// row the writer sees under it: where the writer's snapshot also sees a
// row another attachment took away meanwhile (Ghosts), that row's values
// may be the record's (the dataset cannot tell the two apart). Where the
// view cannot tell which of two rows was written (Undecided), the record
// may show either.
void CheckRecordHeld(const TShown& Record, const TView& After, const char* Where, bool Limited) {
  const std::optional<int> key = KeyOf(Record);
  if (!key) return;
  const auto a = After.find(*key);
  if (a == After.end()) return;
  if ((Limited || After.Undecided.count(*key) != 0) && After.AnyGhost(*key, [&](const TRow& G) {
        for (int c = 0; c < kColumns; ++c)
          if (G[c].Shown != Record[c]) return false;
        return true;
      }))
    return;
  for (int c = 0; c < kColumns; ++c)
    if (a->second[c].Shown != Record[c])
      Finding(std::string(Where) + ": record " + std::to_string(*key) + " shows " + kFields[c] + " " +
              Printable(Record[c]) + ", the writer holds " + Printable(a->second[c].Shown));
}

bool Limited(TFIBCustomDataSet* DataSet) {
  return DataSet->CacheModelOptions()->CacheModelKind() == cmkLimitedBufferSize;
}

// Begins checking a write through the dataset's update transaction.
void BeginWrite(TFIBCustomDataSet* DataSet) {
  g_write = {};
  g_write.Writer = DataSet->UpdateTransaction();
  try {
    g_write.Before = Held(g_write.Writer);
    g_write.Active = true;
  } catch (const Exception& E) {
    if (g_verbose) std::fprintf(stderr, "before a write: %s\n", E.Message().c_str());
  }
}

// AutoCommit applies the cache's changes after a post or a delete: the
// apply is checked once the operation is over.
void BeginAutoApply(TFIBCustomDataSet* DataSet) {
  if (!DataSet->AutoCommit() || g_auto_apply) return;
  BeginWrite(DataSet);
  g_write.Applying = true;
  g_auto_apply = true;
}

// The record as posted (after the post another one may be current: a
// filter hides the posted one).
TShown g_posted;
// A post operation is under way.
bool g_posting = false;
// The operation under way began a post or a delete.
bool g_writing = false;

// An error that is not the database's (a filter that fails on a record
// raises one while the records are shown again): a post or a delete it
// ends may be done, though its after-handlers did not run.
bool ShowingFailed(const Exception& E) { return dynamic_cast<const EDatabaseError*>(&E) == nullptr; }

// A post or a delete done whose after-handlers did not run, or an apply
// that failed (the records applied before the failure keep what their
// statements wrote): what was written is not known.
void ForgetWrites() {
  g_write.Active = false;
  g_given.clear();
  ForgetPending(true);
}

void BeforePost(TDataSet* DataSet) {
  auto* ds = static_cast<TFIBCustomDataSet*>(DataSet);
  g_writing = true;
  g_posted = RecordShown(DataSet);
  if (ds->CachedUpdates()) return BeginAutoApply(ds);
  BeginWrite(ds);
  g_write.OldKey = DataSet->State() == dsInsert ? std::nullopt : g_edit_key;
  g_write.Touched = g_touched;
  g_write.Record = g_posted;
}

void AfterPost(TDataSet* DataSet) {
  auto* ds = static_cast<TFIBCustomDataSet*>(DataSet);
  const TShown record = g_posted;
  const std::optional<int> key = KeyOf(record);
  if (key && g_edit_key != key) g_taken.insert(*key);
  if (ds->CachedUpdates()) {
    // The change waits in the cache, under the record's key.
    // (A stale record shares its key with the record posted under it; two
    // changes waiting under one key are not in this model.)
    const bool merged = g_edit_key == key && g_edit_pending == true;
    if (!key || !g_edit_pending || (g_pending.count(*key) != 0 && !merged)) {
      g_pending_unknown = true;
    } else {
      TPending pending{g_edit_key, {}, {}};
      if (g_edit_key && *g_edit_pending) {
        if (const auto at = g_pending.find(*g_edit_key); at != g_pending.end()) {
          pending = std::move(at->second);
          g_pending.erase(at);
        }
      }
      for (const int c : g_touched) pending.Set[c] = record[c];
      // (A filter may hide the record posted.)
      pending.Mark = RecordShown(DataSet) == record ? DataSet->GetBookmark() : TBookmark();
      g_pending[*key] = std::move(pending);
    }
    g_touched.clear();
    g_edit_key = key;
    return;
  }
  g_touched.clear();
  g_edit_key = key;
  TView after;
  if (!EndWrite(after, "a post")) return;
  const std::optional<int> posted = KeyOf(g_write.Record);
  if (!posted) Finding("post: a record without a key was written");
  const bool blind = Blind(g_write.OldKey);
  if (!blind) CheckRowWritten(g_write.Before, after, g_write.OldKey, *posted, g_write.Touched, g_write.Record, "post");
  std::set<int> named{*posted};
  if (g_write.OldKey) named.insert(*g_write.OldKey);
  CheckOthersKept(g_write.Before, after, named, "post");
  // (A filter may hide the posted record: a stale one under its key may be
  // current.)
  if (const TShown current = RecordShown(DataSet);
      KeyOf(current) == posted && !(ds->Filtered() && Taken(*posted) && current != g_posted) && !blind)
    CheckRecordHeld(current, after, "post", Limited(ds));
  if (blind) g_given.erase(*g_write.OldKey);
  if (g_write.OldKey && !blind) MoveGiven(*g_write.OldKey, *posted);
  else g_given.erase(*posted);
  for (const int c : g_write.Touched) NoteGiven(*posted, c, g_write.Record[c]);
  CheckGivenAfter(after, "post");
}

void BeforeEdit(TDataSet* DataSet) {
  g_touched.clear();
  g_edit_key = KeyOf(DataSet);
  g_edit_pending = IsPendingRecord(static_cast<TFIBCustomDataSet*>(DataSet), g_edit_key);
}

void BeforeInsert(TDataSet*) {
  g_touched.clear();
  g_edit_key.reset();
  g_edit_pending = true;
}

void AfterCancel(TDataSet*) { g_touched.clear(); }

std::optional<int> g_delete_key;
std::optional<bool> g_delete_pending;

// The key of the current record's row: during an edit, the one it had when
// the edit began.
std::optional<int> RowKeyOf(TDataSet* DataSet) { return DataSet->State() == dsEdit ? g_edit_key : KeyOf(DataSet); }

void BeforeDelete(TDataSet* DataSet) {
  auto* ds = static_cast<TFIBCustomDataSet*>(DataSet);
  g_writing = true;
  g_delete_key = RowKeyOf(DataSet);
  g_delete_pending = IsPendingRecord(ds, g_delete_key);
  if (ds->CachedUpdates()) BeginAutoApply(ds);
  else BeginWrite(ds);
}

void AfterDelete(TDataSet* DataSet) {
  auto* ds = static_cast<TFIBCustomDataSet*>(DataSet);
  if (ds->CachedUpdates()) {
    if (!g_delete_key || !g_delete_pending) {
      g_pending_unknown = true;
      return;
    }
    // (A stale record under the key of one posted: its own row.)
    std::optional<int> origin = *g_delete_key;
    if (const auto at = g_pending.find(*g_delete_key); at != g_pending.end() && *g_delete_pending) {
      origin = at->second.Origin;
      g_pending.erase(at);
    }
    if (origin) g_pending_deleted.insert(*origin);
    return;
  }
  TView after;
  if (!g_delete_key || !EndWrite(after, "a delete")) return;
  const std::string row = "delete: row " + std::to_string(*g_delete_key);
  if (g_write.Before.count(*g_delete_key) == 0) Finding(row + " deleted, though it was gone (no row changed)");
  if (after.count(*g_delete_key) != 0 && !Blind(g_delete_key)) Finding(row + " deleted, the writer still holds it");
  CheckOthersKept(g_write.Before, after, {*g_delete_key}, "delete");
  g_given.erase(*g_delete_key);
  CheckGivenAfter(after, "delete");
}

// The transactions' ends: the writer's view as it commits; what a commit
// made the input's values is what the other attachment reads, and what a
// rollback took is forgotten.
void BeforeEnd(TFIBTransaction* Transaction, TTransactionAction Action, bool) {
  if (!g_write.Active || Transaction != g_write.Writer) return;
  if (Action != TACommit && Action != TACommitRetaining) return;
  try {
    g_write.AtCommit = ReadView(g_db, Transaction);
  } catch (const Exception& E) {
    if (g_verbose) std::fprintf(stderr, "at a commit: %s\n", E.Message().c_str());
    g_write.Active = false;
  }
}

void AfterEnd(TFIBTransaction* Transaction, TTransactionAction Action, bool) {
  const bool committed = Action == TACommit || Action == TACommitRetaining;
  // (The snapshot ended: the rows the dataset reads are one to a key.)
  if (Transaction == g_db->DefaultTransaction() && (Action == TACommit || Action == TARollback))
    g_taken_earlier.clear();
  bool changed = false;
  for (auto row = g_given.begin(); row != g_given.end();) {
    for (auto c = row->second.begin(); c != row->second.end();) {
      if (c->second.Writer != Transaction) {
        ++c;
        continue;
      }
      changed = true;
      if (committed) {
        c->second.Writer = nullptr;
        ++c;
      } else {
        c = row->second.erase(c);
      }
    }
    row = row->second.empty() ? g_given.erase(row) : std::next(row);
  }
  if (!committed) return;
  g_committed = true;
  if (!changed) return;
  TView view;
  try {
    view = Committed();
  } catch (const Exception& E) {
    if (g_verbose) std::fprintf(stderr, "after a commit: %s\n", E.Message().c_str());
    return;
  }
  // AutoCommit commits a post inside it, before the model hears of its
  // values; with cached updates the apply inside a post or a delete writes
  // the records the cache holds and the one being posted.
  std::map<int, std::set<int>> posting;
  if (g_write.Active && Transaction == g_write.Writer) {
    // (An apply of changes the model does not know: checked, and the
    // values forgotten, once it is over.)
    if (g_write.Applying && g_pending_unknown) return;
    // (A write by a key whose row the dataset cannot tell: not checked.)
    if (Blind(g_write.OldKey) ||
        (g_write.Applying && std::any_of(g_pending.begin(), g_pending.end(),
                                         [](const auto& P) { return Blind(P.second.Origin); })))
      return;
    if (const std::optional<int> key = KeyOf(g_write.Record)) {
      posting[*key] = g_write.Touched;
      if (g_write.OldKey) posting[*g_write.OldKey] = g_write.Touched;
    }
    if (g_write.Applying) {
      auto skip = [&](std::optional<int> Key, std::optional<int> Origin, int Column) {
        if (Key) posting[*Key].insert(Column);
        if (Origin) posting[*Origin].insert(Column);
      };
      for (const auto& [key, pending] : g_pending)
        for (const auto& [c, value] : pending.Set) skip(key, pending.Origin, c);
      if (g_posting)
        for (const int c : g_touched) skip(KeyOf(g_posted), g_edit_key, c);
    }
  }
  CheckGiven(view, nullptr, "commit", posting);
}

// The error of a write whose row is gone.
bool RowGone(const Exception& E) { return E.Message() == "Error of record updating:Record does not exist"; }

// ApplyUpdates. A batch the server refused is applied again record by
// record: a batch must not fail where the records' own statements succeed.
void ApplyUpdates(TpFIBDataSet* DataSet) {
  TAutoUpdateOptions* options = DataSet->AutoUpdateOptions();
  if (!options->UseExecuteBlock()) {
    DataSet->ApplyUpdates();
    return;
  }
  try {
    DataSet->ApplyUpdates();
    return;
  } catch (const EFIBError& E) {
    if (g_verbose) std::fprintf(stderr, "batch: %s\n", E.Message().c_str());
  }
  options->SetUseExecuteBlock(false);
  try {
    DataSet->ApplyUpdates();
  } catch (const Exception&) {
    options->SetUseExecuteBlock(true);
    throw;
  }
  Finding("a batch was refused where the records' own statements were not");
}

// After an apply: what the writer holds: the rows the cache changed as the
// records were posted, deleted rows gone, every other row as it was; the
// records show what the writer holds.
void CheckApply(TpFIBDataSet* DataSet) {
  TView after;
  if (g_pending_unknown || !EndWrite(after, "an apply")) {
    // The rows written are not known, or not what they hold: the values
    // the input posted may be written over.
    g_given.clear();
    g_write.Active = false;
    ForgetPending(false);
    return;
  }
  std::set<int> named(g_pending_deleted);
  for (const auto& [key, pending] : g_pending) {
    named.insert(key);
    if (pending.Origin) named.insert(*pending.Origin);
  }
  for (const int origin : g_pending_deleted) {
    const std::string row = "apply: row " + std::to_string(origin);
    if (g_write.Before.count(origin) == 0) Finding(row + " deleted, though it was gone (no row changed)");
    if (after.count(origin) != 0 && g_pending.count(origin) == 0 && !Blind(origin))
      Finding(row + " deleted, the writer still holds it");
    g_given.erase(origin);
  }
  CheckOthersKept(g_write.Before, after, named, "apply");
  // The records written as they are shown now (a key two records share
  // names neither; nor does a key posted anew under a filter, which may
  // hide the record written and show a stale one under its key).
  std::map<int, TShown> shown;
  if (DataSet->State() == dsBrowse) {
    const TBookmark current = DataSet->GetBookmark();
    std::set<int> shared;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
      const TShown record = RecordShown(DataSet);
      const std::optional<int> key = KeyOf(record);
      if (!key || g_pending.count(*key) == 0) continue;
      if (!shown.emplace(*key, record).second || (DataSet->Filtered() && Taken(*key)))
        shared.insert(*key);
    }
    for (const int key : shared) shown.erase(key);
    if (!current.empty() && DataSet->BookmarkValid(current)) DataSet->GotoBookmark(current);
  }
  for (const auto& [key, pending] : g_pending) {
    std::set<int> touched;
    TShown record;
    for (const auto& [c, value] : pending.Set) {
      touched.insert(c);
      record[c] = value;
    }
    if (!pending.Origin) {
      // An insert: the columns not set hold what the record shows.
      if (const auto at = shown.find(key); at != shown.end())
        for (int c = 0; c < kColumns; ++c)
          if (touched.count(c) == 0) record[c] = at->second[c];
      touched.clear();
      for (int c = 0; c < kColumns; ++c) touched.insert(c);
    }
    if (Blind(pending.Origin)) continue;
    CheckRowWritten(g_write.Before, after, pending.Origin, key, touched, record, "apply");
    if (const auto at = shown.find(key); at != shown.end()) CheckRecordHeld(at->second, after, "apply", Limited(DataSet));
  }
  // The values posted move with their rows, all at once: a row may take
  // the key another one left in the same apply.
  std::map<int, std::map<int, TGiven>> moved;
  for (const auto& [key, pending] : g_pending)
    if (const auto at = pending.Origin ? g_given.find(*pending.Origin) : g_given.end();
        at != g_given.end() && !Blind(pending.Origin))
      moved[key] = at->second;
  for (const auto& [key, pending] : g_pending) {
    g_given.erase(key);
    if (pending.Origin) g_given.erase(*pending.Origin);
  }
  for (auto& [key, columns] : moved) g_given[key] = std::move(columns);
  for (const auto& [key, pending] : g_pending)
    for (const auto& [c, value] : pending.Set) NoteGiven(key, c, value);
  ForgetPending(false);
  CheckGivenAfter(after, "apply");
}

void Apply(TpFIBDataSet* DataSet) {
  if (!DataSet->Active() || !DataSet->CachedUpdates()) return DataSet->ApplyUpdates();
  BeginWrite(DataSet);
  g_write.Applying = true;
  try {
    ApplyUpdates(DataSet);
  } catch (...) {
    ForgetWrites();
    throw;
  }
  CheckApply(DataSet);
}

// The end of an operation: an apply AutoCommit began is checked, or
// forgotten with what it may have written when the operation failed.
void EndOperation(TpFIBDataSet* DataSet, bool Failed) {
  if (!g_auto_apply) return;
  g_auto_apply = false;
  if (!Failed) return CheckApply(DataSet);
  ForgetWrites();
}

// Deletes row Row in Transaction, or adds Shift to its key; the rows
// changed.
Integer ChangeRow(TFIBTransaction* Transaction, uint8_t Row, bool Delete, int Shift) {
  TFIBQuery q(nullptr);
  q.SetDatabase(Transaction->MainDatabase());
  q.SetTransaction(Transaction);
  q.SQL()->SetText(Delete ? "delete from T where ID = " + std::to_string(Row)
                          : "update T set ID = ID + " + std::to_string(Shift) + " where ID = " + std::to_string(Row));
  q.ExecQuery();
  return q.RowsAffected();
}

// A statement beside the dataset, in its read transaction: row Row gets
// another key, or is deleted.
void ChangeRowBeside(TpFIBDataSet* DataSet, uint8_t Row, bool Delete) {
  TFIBTransaction* tr = DataSet->Transaction();
  if (!tr->Active()) tr->StartTransaction();
  ChangeRow(tr, Row, Delete, 100);
}

// Another attachment gives row Row another key, or deletes it, and commits.
void ChangeRowElsewhere(uint8_t Row, bool Delete) {
  g_other_tr->StartTransaction();
  Integer rows = 0;
  try {
    rows = ChangeRow(g_other_tr, Row, Delete, 200);
    g_other_tr->Commit();
  } catch (...) {
    g_other_tr->Rollback();
    throw;
  }
  g_committed = true;
  if (rows == 0) return;
  if (Delete) {
    g_given.erase(Row);
    return;
  }
  // The other values stay as the input posted them; the key is the other
  // attachment's.
  MoveGiven(Row, Row + 200);
  if (const auto moved = g_given.find(Row + 200); moved != g_given.end()) {
    moved->second.erase(0);
    if (moved->second.empty()) g_given.erase(moved);
  }
}

// The dataset's statements: given (edit and delete with RETURNING, or
// without), or generated from the table and its key (while closed).
enum class TStatements { Plain, Returning, Generated };

void SetStatements(TpFIBDataSet* DataSet, TStatements Kind) {
  TAutoUpdateOptions* options = DataSet->AutoUpdateOptions();
  const bool generated = Kind == TStatements::Generated;
  if (generated != options->AutoReWriteSqls() && DataSet->Active()) return;
  options->SetAutoReWriteSqls(generated);
  options->SetCanChangeSQLs(generated);
  if (generated) {
    for (TStrings* sql : {DataSet->UpdateSQL(), DataSet->InsertSQL(), DataSet->DeleteSQL(), DataSet->RefreshSQL()})
      sql->Clear();
    return;
  }
  const bool returning = Kind == TStatements::Returning;
  DataSet->UpdateSQL()->SetText(
      String("update T set ID = ?ID, NAME = ?NAME, N = ?N, A = ?A, C = ?C, B = ?B, BIN = ?BIN, D = ?D, NB = ?NB "
             "where ID = ?OLD_ID") +
      (returning ? " returning NAME" : ""));
  DataSet->DeleteSQL()->SetText(String("delete from T where ID = ?OLD_ID") + (returning ? " returning ID" : ""));
  DataSet->InsertSQL()->SetText(
      "insert into T (ID, NAME, N, A, C, B, BIN, D, NB) values (?ID, ?NAME, ?N, ?A, ?C, ?B, ?BIN, ?D, ?NB)");
  DataSet->RefreshSQL()->SetText("select ID, NAME, N, A, C, B, BIN, D, NB from T where ID = ?OLD_ID");
}

void Trace(TpFIBDataSet* DataSet, uint8_t Op, uint8_t Arg) {
  const std::optional<int> key = KeyOf(DataSet);
  std::fprintf(stderr, "op %d (%d): state %d, record %s\n", Op & 0x1F, Arg, static_cast<int>(DataSet->State()),
               key ? std::to_string(*key).c_str() : "-");
}

void Run(TpFIBDataSet* DataSet, TInput& In) {
  size_t count = 0;
  while (!In.Empty() && count++ < kMaxOperations) {
    const uint8_t op = In.Byte();
    const uint8_t arg = (op & 0x20) != 0 ? In.Byte() : static_cast<uint8_t>(op >> 5);
    const char* field = kFields[arg % std::size(kFields)];
    g_writing = false;
    try {
      switch (op & 0x1F) {
        case 0:
          if (!DataSet->Active()) ForgetPending(false);
          DataSet->Open();
          break;
        case 1:
          DataSet->Close();
          ForgetPending(false);
          g_taken_earlier.insert(g_taken.begin(), g_taken.end());
          g_taken.clear();
          // Bit 1: the update transaction of its own on or off; bit 2:
          // AutoCommit switched; bit 3: the read transaction a snapshot or
          // read committed.
          if ((arg & 2) != 0)
            DataSet->SetUpdateTransaction(DataSet->UpdateTransaction() == g_update ? DataSet->Transaction() : g_update);
          if ((arg & 4) != 0) DataSet->SetAutoCommit(!DataSet->AutoCommit());
          if ((arg & 8) != 0)
            DataSet->SetTransaction(DataSet->Transaction() == g_read_committed ? g_db->DefaultTransaction()
                                                                               : g_read_committed);
          break;
        case 2: DataSet->SetFiltered(true); break;
        case 3: DataSet->SetFiltered(false); break;
        case 4: DataSet->SetFilter(kFilters[arg % std::size(kFilters)]); break;
        case 5: DataSet->SetFilter(String(In.Text(arg % 24))); break;
        case 6: DataSet->DoSort({field}, {(arg & 0x80) == 0}); break;
        case 7: {
          // A record found holds the key (CHAR and BLOB fields aside).
          const Variant key = KeyValue(arg, field);
          const std::string name = field;
          if (DataSet->Locate(field, key, {}) && name != "C" && name != "B" && name != "BIN" && name != "NB") {
            const Variant value = DataSet->FieldByName(field)->Value();
            if (VarIsNull(key) ? !VarIsNull(value) : VarCompareValue(value, key) != vrEqual) __builtin_trap();
          }
          break;
        }
        case 8: (void)DataSet->Lookup(field, KeyValue(arg, field), "ID;NAME"); break;
        case 9: DataSet->Next(); break;
        case 10: DataSet->Prior(); break;
        case 11: DataSet->First(); break;
        case 12: DataSet->Last(); break;
        case 13: DataSet->MoveBy(static_cast<int8_t>(arg)); break;
        case 14: DataSet->Edit(); break;
        case 15:
          if (TField* f = DataSet->FindField(field); f != nullptr && DataSet->Active()) {
            SetValue(f, arg);
            if (DataSet->State() == dsEdit || DataSet->State() == dsInsert)
              g_touched.insert(static_cast<int>(arg % std::size(kFields)));
          }
          break;
        case 16: {
          const bool editing = DataSet->State() == dsEdit || DataSet->State() == dsInsert;
          const TShown typed = editing ? RecordShown(DataSet) : TShown{};
          struct TPosting {
            TPosting() { g_posting = true; }
            ~TPosting() { g_posting = false; }
          };
          try {
            const TPosting posting;
            DataSet->Post();
          } catch (const Exception& E) {
            const bool rowHeld = g_write.Active && g_write.OldKey && g_write.Before.count(*g_write.OldKey) != 0;
            g_write.Active = false;
            // The edit stays, as typed, to be posted again or cancelled
            // (unless the post was done: the state is left only then).
            const bool done = ShowingFailed(E) && DataSet->State() != dsEdit && DataSet->State() != dsInsert;
            if (editing && !done) {
              // (With AutoCommit a cached post is in the cache when its apply
              // fails.)
              if (DataSet->State() != dsEdit && DataSet->State() != dsInsert &&
                  !(DataSet->CachedUpdates() && DataSet->AutoCommit()))
                Finding("post: refused (" + E.Message() + "), the edit was not kept (state " +
                        std::to_string(static_cast<int>(DataSet->State())) + ")");
              // (A filter may hide the record posted to the cache: another
              // one is current.)
              const bool inCache = DataSet->State() == dsBrowse && DataSet->CachedUpdates() && DataSet->AutoCommit();
              const TShown kept = RecordShown(DataSet);
              for (int c = 0; c < kColumns && !(inCache && DataSet->Filtered()); ++c)
                if (kept[c] != typed[c])
                  Finding("post: refused (" + E.Message() + "), " + kFields[c] + " was " + Printable(typed[c]) +
                          " and is " + Printable(kept[c]));
            }
            if (RowGone(E) && rowHeld && g_taken.count(*g_write.OldKey) == 0)
              Finding("post: refused for its row gone, the writer holds row " + std::to_string(*g_write.OldKey));
            throw;
          }
          break;
        }
        case 17: DataSet->Cancel(); break;
        // A refresh (after posting an edit under way) reads the records the
        // cache changed as the server holds them, or keeps them.
        case 18:
        case 19: {
          struct TPendingUnknownAfter {
            ~TPendingUnknownAfter() {
              if (!g_pending.empty() || !g_pending_deleted.empty()) g_pending_unknown = true;
            }
          } after;
          if ((op & 0x1F) == 18) DataSet->Refresh();
          else DataSet->FullRefresh(true);
          break;
        }
        case 20: DataSet->Insert(); break;
        case 21: {
          const Integer before = DataSet->Active() ? DataSet->RecordCount() : 0;
          const std::optional<int> key = RowKeyOf(DataSet);
          const bool browsing = DataSet->State() == dsBrowse;
          try {
            DataSet->Delete();
          } catch (const Exception& E) {
            // (A cached delete's apply writes every pending record: the row
            // gone may be another's.)
            const bool rowHeld =
                g_write.Active && key && !DataSet->CachedUpdates() && g_write.Before.count(*key) != 0;
            g_write.Active = false;
            if (RowGone(E)) {
              // The record stays, current (with AutoCommit a cached delete is
              // in the cache when its apply fails, as a cached post is: the
              // record is out of view until the updates are cancelled).
              if (!(DataSet->CachedUpdates() && DataSet->AutoCommit()) &&
                  (DataSet->RecordCount() != before || (browsing && KeyOf(DataSet) != key)))
                Finding("delete: refused for its row gone, the record was not kept");
              if (rowHeld && g_taken.count(*key) == 0)
                Finding("delete: refused for its row gone, the writer holds row " + std::to_string(*key));
            }
            throw;
          }
          break;
        }
        case 22: MakePersistentFields(DataSet); break;
        case 23: FreePersistentFields(DataSet); break;
        case 24:
          if (!DataSet->Active())
            DataSet->CacheModelOptions()->SetCacheModelKind((arg & 1) != 0 ? cmkLimitedBufferSize : cmkStandard);
          break;
        case 25: ReadRecord(DataSet); break;
        case 26: {
          if ((arg & 0x40) != 0) {
            ChangeRowBeside(DataSet, arg % 16, (arg & 0x80) != 0);
            break;
          }
          TpFIBDsOptions options = DataSet->Options();
          if ((arg & 1) != 0) options.Include(poKeepSorting);
          else options.Exclude(poKeepSorting);
          DataSet->SetOptions(options);
          break;
        }
        case 27:
          if ((arg & 0x40) != 0) {
            ChangeRowElsewhere(arg % 16, (arg & 0x80) != 0);
          } else if ((arg & 0x20) != 0) {
            // The program commits the update transaction (keeping the read
            // transaction, and the dataset open, when they are one).
            TFIBTransaction* tr = DataSet->UpdateTransaction();
            if (tr != nullptr && tr->Active()) {
              if (tr == DataSet->Transaction()) tr->CommitRetaining();
              else tr->Commit();
            }
          } else {
            (void)DataSet->RecordCount();
            (void)DataSet->RecNo();
          }
          break;
        case 28: {
          const TBookmark mark = DataSet->GetBookmark();
          DataSet->MoveBy(static_cast<int8_t>(arg) % 5);
          if (!mark.empty()) DataSet->GotoBookmark(mark);
          break;
        }
        case 29:
          if ((arg & 1) == 0) ForgetPending(false);
          DataSet->SetCachedUpdates((arg & 1) != 0);
          break;
        case 30:
          if ((arg & 1) != 0) {
            Apply(DataSet);
          } else {
            DataSet->CancelUpdates();
            ForgetPending(false);
          }
          break;
        case 31:
          if ((arg & 0x40) != 0)
            SetStatements(DataSet, (arg & 0x80) == 0 ? TStatements::Returning : TStatements::Plain);
          else if ((arg & 0x20) != 0)
            SetStatements(DataSet, DataSet->AutoUpdateOptions()->AutoReWriteSqls() ? TStatements::Plain
                                                                                   : TStatements::Generated);
          else
            DataSet->AutoUpdateOptions()->SetUseExecuteBlock((arg & 1) != 0);
          break;
        default: ReadRecord(DataSet); break;
      }
      EndOperation(DataSet, false);
      if (g_trace) Trace(DataSet, op, arg);
    } catch (const Exception& E) {
      // Refusals and server errors; the dataset stays usable.
      if (g_verbose) std::fprintf(stderr, "op %d (%d): %s\n", op & 0x1F, arg, E.Message().c_str());
      if (g_writing && ShowingFailed(E)) ForgetWrites();
      EndOperation(DataSet, true);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* verbose = std::getenv("FUZZ_DATASET_VERBOSE");
  g_verbose = verbose != nullptr;
  g_trace = g_verbose && std::strcmp(verbose, "2") == 0;
  fbtest::InitFIBUnits();
  InitializeUnits({&unit_pFIBDataSet});
  g_file = new fbtest::TTempDatabase("UTF8");
  g_file->Exec({"create table T (ID integer not null primary key, NAME varchar(20), N numeric(18,6), A integer, "
                "C char(3), B blob sub_type 1, BIN varchar(6) character set octets, D double precision, "
                "NB varchar(6) character set none)",
                kFillT});
  g_file->SetForcedWrites(false);  // commits need not wait for the disk
  g_owner = new TComponent(nullptr);
  auto transaction = [](TFIBDatabase* Database, const char* Params) {
    auto* tr = new TFIBTransaction(g_owner);
    tr->SetDefaultDatabase(Database);
    tr->TRParams()->SetText(Params);
    return tr;
  };
  constexpr const char* kReadCommitted = "write\nnowait\nread_committed\nrec_version";
  g_db = fbtest::NewFIBDatabase(g_owner, g_file->Path());
  g_db->SetDefaultTransaction(transaction(g_db, "write\nnowait\nconcurrency"));
  g_db->Connect();
  g_read_committed = transaction(g_db, kReadCommitted);
  g_update = transaction(g_db, kReadCommitted);
  for (TFIBTransaction* tr : {g_db->DefaultTransaction(), g_read_committed, g_update}) {
    tr->AddEndTransactionEvent(tekBeforeEnd, TEndTrEvent(&BeforeEnd));
    tr->AddEndTransactionEvent(tekAfterEnd, TEndTrEvent(&AfterEnd));
  }
  g_other = fbtest::NewFIBDatabase(g_owner, g_file->Path());
  g_other_tr = transaction(g_other, kReadCommitted);
  g_other->SetDefaultTransaction(g_other_tr);
  g_other->Connect();
  std::atexit(Cleanup);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TInput in(Data, Size);
  auto ds = std::make_unique<TpFIBDataSet>(nullptr);
  ds->SetDatabase(g_db);
  ds->SelectSQL()->SetText("select ID, NAME, N, A, C, B, BIN, D, NB from T order by ID");
  // Every column, as a batch writes them.
  SetStatements(ds.get(), TStatements::Plain);
  // What an EXECUTE BLOCK batch and generated statements write to.
  ds->AutoUpdateOptions()->SetUpdateTableName("T");
  ds->AutoUpdateOptions()->SetKeyFields("ID");
  ds->SetBeforeEdit(TDataSetNotifyEvent(&BeforeEdit));
  ds->SetBeforeInsert(TDataSetNotifyEvent(&BeforeInsert));
  ds->SetAfterCancel(TDataSetNotifyEvent(&AfterCancel));
  ds->SetBeforePost(TDataSetNotifyEvent(&BeforePost));
  ds->SetAfterPost(TDataSetNotifyEvent(&AfterPost));
  ds->SetBeforeDelete(TDataSetNotifyEvent(&BeforeDelete));
  ds->SetAfterDelete(TDataSetNotifyEvent(&AfterDelete));
  Run(ds.get(), in);
  try {
    ds->Close();
  } catch (const Exception&) {
  }
  ds.reset();
  // The program commits what the input posted (the commit checks it for the
  // other attachment); the rest is rolled back.
  for (TFIBTransaction* tr : {g_update, g_db->DefaultTransaction(), g_read_committed}) {
    if (!tr->Active()) continue;
    bool holds = false;
    for (const auto& [key, columns] : g_given)
      for (const auto& [c, given] : columns) holds = holds || given.Writer == tr;
    try {
      if (holds) tr->Commit();
      else tr->Rollback();
    } catch (const Exception&) {
      if (tr->Active()) tr->Rollback();
    }
  }
  g_given.clear();
  ForgetPending(false);
  g_auto_apply = false;
  g_touched.clear();
  g_edit_key.reset();
  g_edit_pending = true;
  g_taken.clear();
  g_taken_earlier.clear();
  g_write = {};
  // What was committed goes: the next input starts from the same rows.
  if (g_committed) {
    TFIBTransaction* tr = g_db->DefaultTransaction();
    tr->StartTransaction();
    fbtest::ExecSQL(tr, kFillT);
    tr->Commit();
    g_committed = false;
  }
  return 0;
}
