// libFuzzer target for the grid's text and VCLDBIF readers.
// Input: one byte choosing the reader (bit 0: VCLDBIF) and whether rows may
// be appended (bit 1), then the data, imported twice: into a grid over an
// in-memory dataset of text fields, and into a grid over a table of an
// embedded database (two text columns, a NUMERIC(18,4), binary text, NONE
// text and a double), inside a transaction that is rolled back after the
// input. A reader either finishes
// or raises the system's error, and appends no more rows than the data could
// hold. Value errors are ignored (the answer All). A read that fails (a
// format error) leaves no record half written: the dataset is back in
// browse state. Only a post the server refused may leave its whole record in
// edit or insert state. What the table's records hold of the binary and
// NONE text and the double after the import is what the server holds, byte
// for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEhImpExp.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/UnitInit.h"
#include "tests/support/MemDataSet.h"
#include "tests/support/fb/FIBTestSupport.h"

// The Firebird client keeps memory for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfbclient.so\n"; }

namespace {

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

// The readers with every value error ignored, as after the answer All: no
// question stops the run, and a value a field refuses is skipped.
template <class T>
class TIgnoring : public T {
 protected:
  void ReadPrefix() override {
    this->ignore_all_errors_ = true;
    T::ReadPrefix();
  }
};

TForm* g_form = nullptr;
TMemDataSet* g_ds = nullptr;
TCustomDBGridEh* g_grid = nullptr;
fbtest::TTempDatabase* g_file = nullptr;
TFIBTransaction* g_tr = nullptr;
TpFIBDataSet* g_fb_ds = nullptr;
TCustomDBGridEh* g_fb_grid = nullptr;

// Imports the data into the grid and checks what the dataset is left in.
void Import(TCustomDBGridEh* Grid, bool Vcl, bool Append, const std::string& Data) {
  Grid->SetAllowedOperations(Append ? TDBGridEhAllowedOperations{alopUpdateEh, alopAppendEh}
                                    : TDBGridEhAllowedOperations{alopUpdateEh});
  TDataSet* ds = Grid->DataSource()->DataSet();
  ds->First();
  TStringStream s(Data);
  try {
    if (Vcl)
      DBGridEhImportFromStream(&CreateDBGridEhImport<TIgnoring<TDBGridEhImportAsVCLDBIF>>, Grid, &s, true);
    else
      DBGridEhImportFromStream(&CreateDBGridEhImport<TIgnoring<TDBGridEhImportAsText>>, Grid, &s, true);
  } catch (EFIBError&) {
    // The server refused a post: that record may stay in edit or insert.
    if (ds->State() != dsBrowse) ds->Cancel();
  } catch (Exception&) {
    // A format error: nothing left half written.
    Check(ds->State() == dsBrowse);
  }
  Check(ds->State() == dsBrowse);
  Check(ds->RecordCount() <= 2 + static_cast<int>(Data.size()));
}

// The records the table's dataset shows hold the bytes and doubles the
// server holds.
void CheckServerRows() {
  TFIBQuery q(nullptr);
  q.SetDatabase(g_fb_ds->Database());
  q.SetTransaction(g_tr);
  q.SQL()->SetText("select ID, O, E, D from T");
  for (q.ExecQuery(); !q.Eof(); q.Next()) {
    const Variant shown = g_fb_ds->Lookup("ID", Variant(q.Fields()->Vars(0)->AsInteger()), "O;E;D");
    if (!VarIsArray(shown)) continue;
    for (Integer i = 1; i <= 3; ++i) {
      const Variant v = VarArrayGet(shown, i - 1);
      TFIBXSQLVAR* server = q.Fields()->Vars(i);
      Check(VarIsNull(v) == server->IsNull());
      if (VarIsNull(v)) continue;
      if (i < 3) {
        Check(v.AsString() == server->AsString());
      } else {
        const double held = v.AsDouble(), stored = server->AsDouble();
        Check(std::memcmp(&held, &stored, sizeof held) == 0);
      }
    }
  }
  q.Close();
}

void RunOne(const uint8_t* Data, size_t Size) {
  const bool vcl = (Data[0] & 1) != 0;
  const bool append = (Data[0] & 2) != 0;
  const std::string data(reinterpret_cast<const char*>(Data + 1), Size - 1);
  // Back to the two rows, without reopening (which rebuilds the columns).
  if (!g_ds->Active()) g_ds->Open();
  g_ds->Last();
  while (g_ds->RowCount() > 2) g_ds->Delete();
  while (g_ds->RowCount() < 2) g_ds->AppendRows({{Null(), Null(), Null()}});
  g_ds->First();
  for (const char* v : {"1", "2"}) {
    g_ds->Edit();
    for (int f = 0; f < 3; ++f) g_ds->Fields()->Fields(f)->SetAsString(v);
    g_ds->Post();
    g_ds->Next();
  }
  Import(g_grid, vcl, append, data);

  // The table's two committed rows, in a transaction of this input only.
  g_fb_ds->Open();
  try {
    Import(g_fb_grid, vcl, append, data);
    CheckServerRows();
  } catch (...) {
    g_tr->Rollback();
    throw;
  }
  g_tr->Rollback();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fbtest::InitFIBUnits();
  InitializeUnits({&unit_Forms, &unit_pFIBDataSet, &unit_DBGridEhImpExp, &unit_DBGridEh});
  Application->Initialize();
  g_form = TForm::CreateNew(nullptr);
  g_ds = new TMemDataSet(g_form);
  g_ds->FieldDefs()->Add("A", ftString, 8192);
  g_ds->FieldDefs()->Add("B", ftString, 8192);
  g_ds->FieldDefs()->Add("C", ftString, 8192);
  auto* src = new TDataSource(g_form);
  src->SetDataSet(g_ds);
  g_grid = new TCustomDBGridEh(g_form);
  g_grid->SetParent(g_form);
  g_grid->SetDataSource(src);

  g_file = new fbtest::TTempDatabase("UTF8");
  g_file->Exec({"create table T (ID integer not null primary key, A varchar(40), B varchar(40), N numeric(18,4), "
                "O varchar(6) character set octets, E varchar(6) character set none, D double precision)",
                "create generator T_ID",
                "create trigger T_BI for T before insert as begin if (new.ID is null) then new.ID = gen_id(T_ID, 1) + 2; "
                "end",
                "insert into T values (1, '1', '1', 1, x'00FF', x'E9', 1e-300)",
                "insert into T values (2, '2', '2', 2.5, null, null, null)"});
  TFIBDatabase* db = fbtest::NewFIBDatabase(g_form, g_file->Path());
  g_tr = new TFIBTransaction(g_form);
  g_tr->SetDefaultDatabase(db);
  db->SetDefaultTransaction(g_tr);
  db->Connect();
  g_fb_ds = new TpFIBDataSet(g_form);
  g_fb_ds->SetDatabase(db);
  g_fb_ds->SelectSQL()->SetText("select ID, A, B, N, O, E, D from T order by ID");
  g_fb_ds->InsertSQL()->SetText("insert into T (A, B, N, O, E, D) values (?A, ?B, ?N, ?O, ?E, ?D)");
  g_fb_ds->UpdateSQL()->SetText("update T set A = ?A, B = ?B, N = ?N, O = ?O, E = ?E, D = ?D where ID = ?OLD_ID");
  auto* fb_src = new TDataSource(g_form);
  fb_src->SetDataSet(g_fb_ds);
  g_fb_grid = new TCustomDBGridEh(g_form);
  g_fb_grid->SetParent(g_form);
  g_fb_grid->SetDataSource(fb_src);
  // The text columns, the number, the bytes and the double; the key is the
  // server's.
  for (const char* name : {"A", "B", "N", "O", "E", "D"}) g_fb_grid->Columns()->Add()->SetFieldName(name);

  // One import before the inputs: the font library's one-time set-up (the
  // columns measure their fonts) happens here, not inside an input.
  static const uint8_t kText[] = "\0a\tb\r\n";
  RunOne(kText, sizeof kText - 1);
  std::atexit([] {
    delete g_form;
    delete g_file;
    FinalizeUnits();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  RunOne(Data, Size);
  return 0;
}
