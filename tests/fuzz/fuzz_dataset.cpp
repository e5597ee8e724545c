// libFuzzer target for TpFIBDataSet on a small table of an embedded
// database: each input is a sequence of operations (open, close, filter on
// and off, filter texts, sorts, locates and lookups, moves, edits, posts,
// cancels, inserts, deletes, refreshes, persistent fields made and freed,
// the cache model switched, cached updates on and off, applied (record by
// record or in EXECUTE BLOCK batches) or cancelled, an update transaction
// of its own and AutoCommit switched while closed) run on a fresh dataset.
// The database is made once per process; what an input wrote is rolled back
// after it. A statement beside the dataset, in its transaction, can give a
// row another key or delete it, and the dataset's statements can return
// values (RETURNING). Errors the system raises are Exceptions; anything else
// (a crash, a hang, a sanitizer report) is a fault, and so are an applied
// record whose binary text (BIN, and NB of character set NONE), NUMERIC(18,6)
// (N, held as a double) or double (D) the server holds otherwise, a batch
// refused where the records' own statements are not, a post or a delete
// that found its row gone and did not keep the edit or the record, and a
// posted record that shows other values than the transaction that wrote it
// reads.
//
// Input: bytes read one operation at a time (the low five bits choose it),
// some followed by a byte of argument; filter text operations take a length
// byte and that many bytes of text, or a text of their own.
#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "platform/rtl/UnitInit.h"
#include "tests/support/fb/FIBTestSupport.h"

// The Firebird client keeps memory for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfbclient.so\n"; }

namespace {

constexpr size_t kMaxOperations = 48;

// FUZZ_DATASET_VERBOSE set: each operation's error is printed (to see what
// a reproducer does).
bool g_verbose = false;
fbtest::TTempDatabase* g_file = nullptr;
TComponent* g_owner = nullptr;
TFIBDatabase* g_db = nullptr;
// An update transaction of its own (read committed) for the dataset, and one
// that reads what an AutoCommit committed.
TFIBTransaction* g_update = nullptr;
TFIBTransaction* g_reader = nullptr;
// AutoCommit was on during the input.
bool g_autocommitted = false;

const char* const kFields[] = {"ID", "NAME", "N", "A", "C", "B", "BIN", "D", "NB"};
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

// After an apply: each row the dataset shows holds the binary texts, the
// scaled number and the double the server holds, byte for byte.
void CheckApplied(TpFIBDataSet* DataSet) {
  if (!DataSet->Active() || !DataSet->CachedUpdates()) return;
  TFIBQuery q(nullptr);
  q.SetDatabase(g_db);
  q.SetTransaction(DataSet->UpdateTransaction());
  q.SQL()->SetText("select ID, BIN, D, NB, N from T");
  for (q.ExecQuery(); !q.Eof(); q.Next()) {
    const Variant shown = DataSet->Lookup("ID", Variant(q.Fields()->Vars(0)->AsInteger()), "BIN;D;NB;N");
    if (!VarIsArray(shown)) continue;
    const Variant bin = VarArrayGet(shown, 0), d = VarArrayGet(shown, 1);
    TFIBXSQLVAR* server_bin = q.Fields()->Vars(1);
    TFIBXSQLVAR* server_d = q.Fields()->Vars(2);
    // NB and N: a value shown as the server holds it (NULL aside).
    const Variant nb = VarArrayGet(shown, 2), n = VarArrayGet(shown, 3);
    TFIBXSQLVAR* server_nb = q.Fields()->Vars(3);
    TFIBXSQLVAR* server_n = q.Fields()->Vars(4);
    if (!VarIsNull(nb) && !server_nb->IsNull() && nb.AsString() != server_nb->AsString()) __builtin_trap();
    if (!VarIsNull(n) && !server_n->IsNull()) {
      const double held = n.AsDouble(), server = server_n->AsDouble();
      if (std::memcmp(&held, &server, sizeof held) != 0) __builtin_trap();
    }
    const auto differ = [&](const char* What) {
      if (g_verbose)
        std::fprintf(stderr, "row %d: %s shown %s/%s, the server holds %s/%s\n", q.Fields()->Vars(0)->AsInteger(),
                     What, VarIsNull(bin) ? "NULL" : "set", VarIsNull(d) ? "NULL" : "set",
                     server_bin->IsNull() ? "NULL" : "set", server_d->IsNull() ? "NULL" : "set");
      __builtin_trap();
    };
    if (VarIsNull(bin) != server_bin->IsNull() || VarIsNull(d) != server_d->IsNull()) differ("null");
    if (!VarIsNull(bin) && bin.AsString() != server_bin->AsString()) differ("BIN");
    if (!VarIsNull(d)) {
      const double held = d.AsDouble(), server = server_d->AsDouble();
      if (std::memcmp(&held, &server, sizeof held) != 0) differ("D");
    }
  }
  q.Close();
}

// The error of a write whose row is gone.
bool RowGone(const Exception& E) { return E.Message() == "Error of record updating:Record does not exist"; }

// A statement beside the dataset, in its transaction (rolled back after the
// input): row Row gets another key, or is deleted.
void ChangeRowBeside(TpFIBDataSet* DataSet, uint8_t Row, bool Delete) {
  TFIBTransaction* tr = DataSet->Transaction();
  if (!tr->Active()) tr->StartTransaction();
  TFIBQuery q(nullptr);
  q.SetDatabase(g_db);
  q.SetTransaction(tr);
  q.SQL()->SetText(Delete ? "delete from T where ID = " + std::to_string(Row)
                          : "update T set ID = ID + 100 where ID = " + std::to_string(Row));
  q.ExecQuery();
}

// The dataset's edit and delete statements with RETURNING, or without.
void SetReturning(TpFIBDataSet* DataSet, bool Returning) {
  const char* returning = Returning ? " returning NAME" : "";
  DataSet->UpdateSQL()->SetText(
      String("update T set ID = ?ID, NAME = ?NAME, N = ?N, A = ?A, C = ?C, B = ?B, BIN = ?BIN, D = ?D, NB = ?NB "
             "where ID = ?OLD_ID") +
      returning);
  DataSet->DeleteSQL()->SetText(String("delete from T where ID = ?OLD_ID") + (Returning ? " returning ID" : ""));
}

// After a post: the posted record shows NAME and A as the transaction that
// wrote reads them (another one once AutoCommit committed them).
void CheckPosted(TpFIBDataSet* DataSet) {
  if (!DataSet->Active() || DataSet->CachedUpdates() || DataSet->State() != dsBrowse || DataSet->IsEmpty()) return;
  TField* id = DataSet->FieldByName("ID");
  if (id->IsNull()) return;
  TFIBTransaction* tr = DataSet->UpdateTransaction();
  const bool fresh = tr == nullptr || !tr->Active();
  if (fresh) {
    tr = g_reader;
    tr->StartTransaction();
  }
  TFIBQuery q(nullptr);
  q.SetDatabase(g_db);
  q.SetTransaction(tr);
  q.SQL()->SetText("select NAME, A from T where ID = " + std::to_string(id->AsInteger()));
  q.ExecQuery();
  if (!q.Eof()) {
    const String name = DataSet->FieldByName("NAME")->AsString(), a = DataSet->FieldByName("A")->AsString();
    if (name != q.Fields()->Vars(0)->AsString() || a != q.Fields()->Vars(1)->AsString()) {
      if (g_verbose)
        std::fprintf(stderr, "row %d shows %s/%s, the writer reads %s/%s\n", id->AsInteger(), name.c_str(), a.c_str(),
                     q.Fields()->Vars(0)->AsString().c_str(), q.Fields()->Vars(1)->AsString().c_str());
      __builtin_trap();
    }
  }
  q.Close();
  if (fresh) tr->Commit();
}

// ApplyUpdates. A batch the server refused is applied again record by
// record: a batch must not fail where the records' own statements succeed.
void Apply(TpFIBDataSet* DataSet) {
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
  __builtin_trap();
}

void Run(TpFIBDataSet* DataSet, TInput& In) {
  size_t count = 0;
  while (!In.Empty() && count++ < kMaxOperations) {
    const uint8_t op = In.Byte();
    const uint8_t arg = (op & 0x20) != 0 ? In.Byte() : static_cast<uint8_t>(op >> 5);
    const char* field = kFields[arg % std::size(kFields)];
    try {
      switch (op & 0x1F) {
        case 0: DataSet->Open(); break;
        case 1:
          DataSet->Close();
          // Bit 1: the update transaction of its own on or off; bit 2:
          // AutoCommit switched.
          if ((arg & 2) != 0)
            DataSet->SetUpdateTransaction(DataSet->UpdateTransaction() == g_update ? DataSet->Transaction() : g_update);
          if ((arg & 4) != 0) {
            DataSet->SetAutoCommit(!DataSet->AutoCommit());
            g_autocommitted = true;
          }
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
          if (TField* f = DataSet->FindField(field); f != nullptr && DataSet->Active()) SetValue(f, arg);
          break;
        case 16:
          try {
            DataSet->Post();
          } catch (const Exception& E) {
            // The edit stays to be posted again or cancelled.
            if (RowGone(E) && DataSet->State() != dsEdit) __builtin_trap();
            throw;
          }
          CheckPosted(DataSet);
          break;
        case 17: DataSet->Cancel(); break;
        case 18: DataSet->Refresh(); break;
        case 19: DataSet->FullRefresh(true); break;
        case 20: DataSet->Insert(); break;
        case 21: {
          const Integer before = DataSet->Active() ? DataSet->RecordCount() : 0;
          try {
            DataSet->Delete();
          } catch (const Exception& E) {
            if (RowGone(E) && DataSet->RecordCount() != before) __builtin_trap();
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
        case 27: (void)DataSet->RecordCount(); (void)DataSet->RecNo(); break;
        case 28: {
          const TBookmark mark = DataSet->GetBookmark();
          DataSet->MoveBy(static_cast<int8_t>(arg) % 5);
          if (!mark.empty()) DataSet->GotoBookmark(mark);
          break;
        }
        case 29: DataSet->SetCachedUpdates((arg & 1) != 0); break;
        case 30:
          if ((arg & 1) != 0) {
            Apply(DataSet);
            CheckApplied(DataSet);
          } else {
            DataSet->CancelUpdates();
          }
          break;
        case 31:
          if ((arg & 0x40) != 0) SetReturning(DataSet, (arg & 0x80) == 0);
          else DataSet->AutoUpdateOptions()->SetUseExecuteBlock((arg & 1) != 0);
          break;
        default: ReadRecord(DataSet); break;
      }
    } catch (const Exception& E) {
      // Refusals and server errors; the dataset stays usable.
      if (g_verbose) std::fprintf(stderr, "op %d (%d): %s\n", op & 0x1F, arg, E.Message().c_str());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_verbose = std::getenv("FUZZ_DATASET_VERBOSE") != nullptr;
  fbtest::InitFIBUnits();
  InitializeUnits({&unit_pFIBDataSet});
  g_file = new fbtest::TTempDatabase("UTF8");
  g_file->Exec({"create table T (ID integer not null primary key, NAME varchar(20), N numeric(18,6), A integer, "
                "C char(3), B blob sub_type 1, BIN varchar(6) character set octets, D double precision, "
                "NB varchar(6) character set none)",
                kFillT});
  g_owner = new TComponent(nullptr);
  g_db = fbtest::NewFIBDatabase(g_owner, g_file->Path());
  auto* tr = new TFIBTransaction(g_owner);
  tr->SetDefaultDatabase(g_db);
  g_db->SetDefaultTransaction(tr);
  g_db->Connect();
  for (TFIBTransaction** own : {&g_update, &g_reader}) {
    *own = new TFIBTransaction(g_owner);
    (*own)->SetDefaultDatabase(g_db);
    (*own)->TRParams()->SetText("write\nnowait\nread_committed\nrec_version");
  }
  std::atexit(Cleanup);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TInput in(Data, Size);
  auto ds = std::make_unique<TpFIBDataSet>(nullptr);
  ds->SetDatabase(g_db);
  ds->SelectSQL()->SetText("select ID, NAME, N, A, C, B, BIN, D, NB from T order by ID");
  // Every column, as a batch writes them.
  SetReturning(ds.get(), false);
  ds->InsertSQL()->SetText(
      "insert into T (ID, NAME, N, A, C, B, BIN, D, NB) values (?ID, ?NAME, ?N, ?A, ?C, ?B, ?BIN, ?D, ?NB)");
  ds->RefreshSQL()->SetText("select ID, NAME, N, A, C, B, BIN, D, NB from T where ID = ?OLD_ID");
  // What an EXECUTE BLOCK batch writes to.
  ds->AutoUpdateOptions()->SetUpdateTableName("T");
  ds->AutoUpdateOptions()->SetKeyFields("ID");
  Run(ds.get(), in);
  try {
    ds->Close();
  } catch (const Exception&) {
  }
  ds.reset();
  if (g_update->Active()) g_update->Rollback();
  TFIBTransaction* tr = g_db->DefaultTransaction();
  if (tr->Active()) tr->Rollback();
  // What AutoCommit committed goes: the next input starts from the same rows.
  if (g_autocommitted) {
    tr->StartTransaction();
    fbtest::ExecSQL(tr, kFillT);
    tr->Commit();
    g_autocommitted = false;
  }
  return 0;
}
