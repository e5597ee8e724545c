// libFuzzer target for the data layer's lookup list and search frames
// driven as a user and a host form drive them. One form holds a lookup list
// (TB_DBLookupList, default options) whose binding ties DATA_T.SI to the
// rows of LIST_T, its find box, a host control and a combo box (either may
// own a frame), a TFormDBFind and a TFormDBFindList. A second binding ties
// DATA_T.I to LIST2 (NUMERIC keys), a third is a value list. The tables are
// small and Cyrillic; the locale writes decimals with ",".
//
// An input is a sequence of operations, each an opcode byte (taken modulo
// the number of operations) and its argument bytes:
//   00 key K         a key stroke to the focused control: K & 0x0F a key of
//                    kKeys, 0x10 Shift, 0x20 Ctrl, 0x40 Alt
//   01 char C        a typed character: kChars[C % size]
//   02 text N C..    N % 8 typed characters
//   03 focus F       F % 5: the list (a click on its title row), the find
//                    box (a click at its end, then End), the SQL frame's
//                    list, the value frame's list, the host control
//   04 click A R     A % 4: a cell of the list, of the SQL frame's list, an
//                    item of the value frame, the list's title; A & 4 a
//                    double click; R & 7 the row, R & 0x10 Ctrl, 0x20 Shift
//   05 answer A      questions are answered Yes (A odd) or No
//   06 frame C X     the SQL frame gets C % 7: 74 with binding X % 3 (the
//                    list's, I's, none), 18 with kSearch[X], 40, 76 with
//                    kFilters[X], 79 with owner X % 3 (host, combo, none),
//                    0, or is shown or hidden
//   07 values C X    the value frame gets C % 6: 74 with X % 3 (the value
//                    binding, the list's, none), 18 with kSearch[X], 40, 116,
//                    79 with owner X % 3, WM_ACTIVATE (X & 1 active; X & 2
//                    a WM_KILLFOCUS first)
//   08 source S      the list's binding takes list source S % 3: all of
//                    LIST_T, the rows from ID 108 on, none
//   09 free W        W % 4: the list, the find box, the SQL frame or the
//                    value frame is freed, or made again when it is gone
//   0A other K M     another attachment deletes (M odd) or renames row
//                    100 + K % 16 of LIST_T and commits
//   0B refresh R     R % 4: the list dataset's Refresh, Close and Open,
//                    FullRefresh; the data dataset's Refresh
//   0C time D        the window timers' clock advances (D + 1) * 25 ms and
//                    the event loop runs
//   0D data D        the data dataset: D % 3 Cancel, Post, Edit
// While a message window is open it is answered at once (a question as the
// answer setting says, anything else with its first button).
//
// After every operation the target checks: SI and I change only to the key
// of a row a gesture chose (the row highlighted at an Enter or a take (40),
// the row a click, a cursor key or a typed character moved to), of the
// table their binding lists (SI: the rows of the list's current source; I:
// LIST2), and, after typing, of a row whose NAME holds what the find box
// (or, without one, the list's search) holds; a row is deleted only after
// "Да", and only the row the list showed highlighted (a row whose cells
// are being edited is the row of the key it was read with); the find box
// holds what was typed into the list and the box (Backspace removing one
// character), and a list that shows a search shows the box's text; a key a
// binding took shows its row's NAME (as the list's cells last wrote it); the value frame's key (116) is the
// selected item's; deactivating the value frame makes its owner the form's
// active control (when that is a control outside the frame). A broken rule
// prints what broke and aborts.
//
// Reset between inputs: the components are made anew on one form; the
// attachment's transaction (never committed) is rolled back; rows the other
// attachment (or a commit) changed are restored by key from copies.
//
// FUZZ_LOOKUPLIST_VERBOSE set: each operation and each error is printed.
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datalayer/B_DBFBPlus.h"
#include "datalayer/B_DbL.h"
#include "datalayer/F_DBFin1.h"
#include "datalayer/F_DBFind.h"
#include "framework/BF_Msg.h"
#include "framework/B_ComCTR.h"
#include "framework/B_Dlg.h"
#include "framework/B_PF.h"
#include "grid/toolkit/DBCtrlsEh.h"
#include "platform/gui/GuiInternal.h"
#include "platform/gui/Popup.h"
#include "platform/os/Modules.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/UnitInit.h"
#include "tests/fuzz/GuiFuzz.h"
#include "tests/support/fb/FIBTestSupport.h"

namespace {

using namespace fuzzgui;

constexpr size_t kMaxOperations = 64;

// ---------------------------------------------------------------------------
// Tables of the input's choices

struct TKeyChoice {
  int qt;
  const char* name;
};
const TKeyChoice kKeys[] = {
    {Qt::Key_Up, "Up"},       {Qt::Key_Down, "Down"},       {Qt::Key_Left, "Left"},     {Qt::Key_Right, "Right"},
    {Qt::Key_PageUp, "PgUp"}, {Qt::Key_PageDown, "PgDn"},   {Qt::Key_Home, "Home"},     {Qt::Key_End, "End"},
    {Qt::Key_Return, "Enter"}, {Qt::Key_Escape, "Esc"},     {Qt::Key_Backspace, "Backspace"},
    {Qt::Key_Delete, "Delete"}, {Qt::Key_Tab, "Tab"},       {Qt::Key_Space, "Space"},   {Qt::Key_F2, "F2"},
    {Qt::Key_Insert, "Insert"},
};
static_assert(std::size(kKeys) == 16);

const char* const kChars[] = {
    "ё", "ж", "и", "к", "у", "д", "а", "л", "щ", "о", "в", "е", "р", "н", "ц", "ч",
    "Ё", "У", "Щ", "Ж", " ", "'", "%", "=", "-", "1", "5", "o", "b", "🐟", "й", "x",
};
constexpr int kCharCount = static_cast<int>(std::size(kChars));

const char* const kSearch[] = {"", "удал", "ёжи", "и", "=Ё", "щ", "o'b", "нет такого", "5", "=", "Ив"};
const char* const kFilters[] = {"", "ID > 104", "NAME <> ''", "ID = 0 or ID > 110", "(("};
const char* const kFrameCmds[] = {"bind", "search", "take", "filter", "owner", "active", "show"};
const char* const kValueCmds[] = {"bind", "search", "take", "key", "owner", "activate"};
const char* const kFocus[] = {"list", "box", "framelist", "valuelist", "host"};
const char* const kClickAt[] = {"cell", "framecell", "valueitem", "title"};
const char* const kSources[] = {"all", "from108", "none"};
const char* const kFreeable[] = {"list", "box", "frame", "valueframe"};
const char* const kRefresh[] = {"refresh", "reopen", "fullrefresh", "data"};
const char* const kDataOps[] = {"cancel", "post", "edit"};

enum TOpCode : uint8_t {
  opKey, opChar, opText, opFocus, opClick, opAnswer, opFrame, opValues, opSource, opFree, opOther, opRefresh,
  opTime, opData, kOpCount
};
const char* const kOpNames[] = {"key",    "char", "text",  "focus", "click",   "answer", "frame",
                                "values", "source", "free", "other", "refresh", "time",   "data"};
static_assert(std::size(kOpNames) == kOpCount);

// ---------------------------------------------------------------------------
// The database

struct TRow {
  double id;
  const char* name;
};
const TRow kList[] = {{100, "Удалов"},  {101, "Удальцов"}, {102, "Ёжик"},     {103, "Ёжиков"},
                      {104, "Ежов"},    {105, "Ёлкин"},    {106, "Щукин"},    {107, "Щука"},
                      {108, "Иванов"},  {109, "Ивашкин"},  {110, "Мария"},    {111, "O'Brien"},
                      {112, "Рыбкин 🐟"}, {113, "Жуков"},   {114, "Пётр"},     {115, "Удаль ёжик"}};
const TRow kList2[] = {{500.5, "Альфа"}, {501.5, "Бета"},   {502.5, "Удалой"}, {503.5, "Ёжиха"},
                       {504.5, "Гамма"}, {505.5, "Дельта"}, {506.5, "Щучья"},  {507.5, "Ива"}};
constexpr double kSubsetFrom = 108;  // the second list source's rows
const char* const kValueList =
    "1;Ёжик;IM_OK;2;Ёлка;;3;Щука;IM_CANCEL;4;Удав;;5;Иван;NO_SUCH;6;ёж и уж;IM_OK";

const char* const kSchema[] = {
    "create table LIST_T (ID integer not null primary key, NAME varchar(40))",
    "create table LIST_C (ID integer not null primary key, NAME varchar(40))",
    "create table LIST2 (ID numeric(9,1) not null primary key, NAME varchar(40))",
    "create table DATA_T (ID integer not null primary key, SI integer, I numeric(9,1))",
    "create function B_UPPER(S varchar(200)) returns varchar(200) as begin return upper(:S); end",
    "create sequence AUDIT_SEQ",
    "create table AUDIT (SEQ bigint, ATT integer, TBL char(1), KIND char(1), ID numeric(9,1))",
    "create trigger LIST_AUDIT for LIST_T after update or delete as begin insert into AUDIT values "
    "(next value for AUDIT_SEQ, current_connection, 'L', iif(deleting, 'D', 'U'), old.ID); end",
    "create trigger LIST2_AUDIT for LIST2 after update or delete as begin insert into AUDIT values "
    "(next value for AUDIT_SEQ, current_connection, '2', iif(deleting, 'D', 'U'), old.ID); end",
    "create trigger DATA_AUDIT for DATA_T after update or delete as begin insert into AUDIT values "
    "(next value for AUDIT_SEQ, current_connection, 'D', iif(deleting, 'D', 'U'), old.ID); end",
};
// The data row's keys: neither is the first row of its list (which a list
// taking a row by itself would take).
constexpr int kDataSI = 102;
const char* const kDataI = "503.5";

fbtest::TTempDatabase* g_file = nullptr;
TComponent* g_owner = nullptr;
TFIBDatabase* g_db = nullptr;      // the form's attachment
TFIBTransaction* g_tr = nullptr;   // its transaction, rolled back after each input
TFIBDatabase* g_other = nullptr;   // the other attachment
TFIBTransaction* g_other_tr = nullptr;
TFIBQuery* g_audit = nullptr;      // this attachment's changes after a sequence number
TFIBQuery* g_name = nullptr;       // a list row's NAME as this attachment sees it
int g_attachment = 0;
int64_t g_audit_seen = 0;
TForm* g_form = nullptr;

void ExecOther(const String& SQL) {
  if (!g_other_tr->Active()) g_other_tr->StartTransaction();
  try {
    fbtest::ExecSQL(g_other_tr, SQL);
    g_other_tr->Commit();
  } catch (...) {
    if (g_other_tr->Active()) g_other_tr->Rollback();
    throw;
  }
}

// Rows changed for good (by the other attachment, or a commit) go back to
// their copies, by key.
void RestoreTables() {
  g_other_tr->StartTransaction();
  std::set<int> keys;
  bool data = false, list2 = false;
  {
    auto* q = new TFIBQuery(nullptr);
    q->SetDatabase(g_other);
    q->SetTransaction(g_other_tr);
    q->SQL()->SetText("select TBL, ID from AUDIT");
    q->ExecQuery();
    for (; !q->Eof(); q->Next()) {
      const char t = q->Fields(0)->AsString()[0];
      if (t == 'L') keys.insert(q->Fields(1)->AsInteger());
      data = data || t == 'D';
      list2 = list2 || t == '2';
    }
    q->Close();
    delete q;
  }
  String in;
  for (int k : keys) in += (in.empty() ? "" : ", ") + std::to_string(k);
  if (!in.empty()) {
    fbtest::ExecSQL(g_other_tr, "delete from LIST_T where ID in (" + in + ")");
    fbtest::ExecSQL(g_other_tr, "insert into LIST_T select * from LIST_C where ID in (" + in + ")");
  }
  if (data)
    fbtest::ExecSQL(g_other_tr,
                    "update DATA_T set SI = " + std::to_string(kDataSI) + ", I = " + kDataI + " where ID = 1");
  if (list2) {
    fbtest::ExecSQL(g_other_tr, "delete from LIST2");
    for (const TRow& r : kList2)
      fbtest::ExecSQL(g_other_tr, "insert into LIST2 values (" + std::to_string(static_cast<int>(r.id)) + ".5, '" +
                                      r.name + "')");
  }
  if (!keys.empty() || data || list2) fbtest::ExecSQL(g_other_tr, "delete from AUDIT");
  g_other_tr->Commit();
}

struct TAuditRow {
  char table = 0, kind = 0;
  double id = 0;
};

// The NAME of list row ID now ("" when there is none, or it is NULL).
String CurrentName(double ID) {
  g_name->ParamByName("ID")->SetAsFloat(ID);
  g_name->ExecQuery();
  const String name = g_name->Eof() ? String() : g_name->Fields(0)->AsString();
  g_name->Close();
  return name;
}

std::vector<TAuditRow> NewAuditRows() {
  std::vector<TAuditRow> out;
  g_audit->ParamByName("ATT")->SetAsInteger(g_attachment);
  g_audit->ParamByName("SEQ")->SetAsInt64(g_audit_seen);
  g_audit->ExecQuery();
  for (; !g_audit->Eof(); g_audit->Next()) {
    TAuditRow a;
    g_audit_seen = std::max(g_audit_seen, g_audit->FieldByName("SEQ")->AsInt64());
    a.table = g_audit->FieldByName("TBL")->AsString()[0];
    a.kind = g_audit->FieldByName("KIND")->AsString()[0];
    a.id = g_audit->FieldByName("ID")->AsFloat();
    out.push_back(a);
  }
  g_audit->Close();
  return out;
}

// ---------------------------------------------------------------------------
// Values

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr double kNullKey = -1;  // a NULL key among sets of keys
bool Same(double A, double B) { return (std::isnan(A) && std::isnan(B)) || A == B; }
String KeyText(double K) {
  if (std::isnan(K)) return "NULL";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", K);
  return buf;
}
double KeyOf(const Variant& V) {
  if (VarIsNull(V) || VarIsEmpty(V)) return kNone;
  try {
    return V.AsDouble();
  } catch (const Exception&) {
    return kNone;
  }
}
double FieldKey(TField* F) { return F == nullptr || F->IsNull() ? kNone : F->AsFloat(); }

// The UTF-8 byte where the character before Pos starts.
int PrevCharStart(const String& S, int Pos) {
  int p = Pos - 1;
  while (p > 0 && (static_cast<unsigned char>(S[static_cast<size_t>(p)]) & 0xC0) == 0x80) --p;
  return std::max(p, 0);
}

// A host control: owns frames, receives their commands, and reads the
// value frame's key when it reports a row accepted (40).
class THost : public TCustomControl {
 public:
  explicit THost(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
  std::vector<LPARAM> codes;
  void Dispatch(TMessage& Message) override {
    if (Message.Msg != WM_FRAMECOMMAND) return TCustomControl::Dispatch(Message);
    codes.push_back(Message.LParam);
  }
};

// ---------------------------------------------------------------------------
// One input's form

struct TOpLog {
  int code = 0;
  bool delete_yes = false;  // "удалить данные?" answered "Да"
  bool searched = false;    // keys went to the list or its find box
  bool data_read = false;   // the data dataset was read again (its fields revert)
};

class TSession {
 public:
  explicit TSession(TInput& In) : in_(In) {}
  ~TSession();
  void Build();
  void Run();

 private:
  // Components.
  void MakeList();
  void MakeBox();
  void MakeFrame();
  void MakeValueFrame();
  TB_DBDataLink* ListLink() const { return list_ != nullptr ? list_->DBDataLink() : nullptr; }
  TB_DBDataLink* Binding(int X);

  // Operations.
  void Operation(uint8_t Op);
  void Key(uint8_t K);
  void TypeChar(const String& C);
  void Focus(uint8_t F);
  void Click(uint8_t A, uint8_t R);
  void FrameCommand(uint8_t C, uint8_t X);
  void ValueCommand(uint8_t C, uint8_t X);
  void Free(uint8_t W);
  void DriveModal();
  QWidget* Target() const;
  bool BoxFocused() const;
  // The lookup list the focus is in (the host's or the SQL frame's).
  TB_DBLookupList* FocusedList() const;
  // The row List shows highlighted may go into a data field now.
  void Chosen(TB_DBLookupList* List);
  // A list takes a row (its OnClick, which SelectCurrent fires first): the
  // row it shows highlighted is chosen while a gesture runs.
  void Taking(TObject* Sender);
  bool ListFocused() const;

  // Checks.
  struct TStart {
    double si = kNone, i = kNone;
    std::set<double> chosen;  // keys an Enter, a click or typing chose
    double highlighted = kNone;  // the stored key of the row a Ctrl+Delete found highlighted
    std::set<double> list_keys;  // the rows of the list binding's source
    Variant list_value, b_value;
  };
  void Snapshot();
  void Check(const TOpLog& Log);
  void Highlighted(TCustomDBGridEh* G, std::set<double>& Keys) const;
  // The key the server holds for the row G shows highlighted (what a delete
  // removes): a row being edited keeps its old key; a row being inserted
  // has none.
  double HighlightedStored(TCustomDBGridEh* G) const;
  std::set<double> SourceKeys() const;
  String NameOf(double Key) const;
  double DataKey(const char* Field) const;
  void SyncBox();
  void Edit(const String& Insert, bool Backspace);

  TInput& in_;
  TComponent* holder_ = nullptr;  // owns everything of the input
  TB_Query* data_ = nullptr;
  TB_Query* list_ds_ = nullptr;
  TB_Query* list_sub_ds_ = nullptr;
  TB_Query* list2_ds_ = nullptr;
  TDataSource* data_src_ = nullptr;
  TDataSource* list_src_ = nullptr;
  TDataSource* list_sub_src_ = nullptr;
  TDataSource* list2_src_ = nullptr;
  // The bindings of I and of the value list (not components: freed here).
  std::unique_ptr<TB_DBDataLink> own_i_, own_values_;
  TB_DBDataLink* link_i_ = nullptr;
  TB_DBDataLink* link_values_ = nullptr;
  TB_DBLookupList* list_ = nullptr;
  TB_CustomMaskEdit* box_ = nullptr;
  TFormDBFind* frame_ = nullptr;
  TFormDBFindList* values_ = nullptr;
  THost* host_ = nullptr;
  TDBComboBoxEh* combo_ = nullptr;
  int list_source_ = 0;  // index of kSources
  std::unique_ptr<TModalDriver> driver_;
  bool answer_yes_ = true;
  int modal_steps_ = 0;
  TOpLog* log_ = nullptr;
  bool gesture_ = false;  // an Enter, a click, a cursor key, typing or a take runs
  TStart start_;
  // What the find box should hold: its text and selection (bytes), as the
  // last operation that could move them left them, edited since by the
  // characters and Backspaces typed.
  String box_text_;
  int box_sel_ = 0, box_sel_len_ = 0;
  bool box_known_ = false;
  // The names of LIST_T as the other attachment left them.
  std::map<double, String> names_;
  std::set<double> deleted_;
};

TSession::~TSession() {
  driver_.reset();
  for (Word vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LBUTTON}) SetKeyDown(vk, false);
  try {
    if (data_ != nullptr && data_->Active()) data_->Cancel();
  } catch (const Exception&) {
  }
  own_i_.reset();
  own_values_.reset();
  delete holder_;
}

TB_Query* NewQuery(TComponent* Owner, const char* Name, const String& SQL) {
  auto* q = new TB_Query(Owner);
  q->SetName(Name);
  q->SetDatabase(g_db);
  q->SetTransaction(g_tr);
  q->SetUpdateTransaction(g_tr);
  q->SQL()->SetText(SQL);
  return q;
}

TDataSource* NewSource(TComponent* Owner, TDataSet* DataSet) {
  auto* s = new TDataSource(Owner);
  s->SetDataSet(DataSet);
  return s;
}

void TSession::MakeList() {
  list_ = new TB_DBLookupList(holder_);
  list_->SetName("List");
  list_->SetBounds(0, 0, 260, 140);
  list_->SetParent(g_form);
  TB_DBDataLink* link = list_->DBDataLink();
  link->SetListFieldLink("ID");
  link->SetListFieldFind("NAME");
  link->SetListSource(list_source_ == 0 ? list_src_ : list_source_ == 1 ? list_sub_src_ : nullptr);
  link->SetDataSource(data_src_);
  link->SetDataField("SI");
  if (box_ != nullptr) list_->SetFindControl(box_);
  list_->SetOnClick({this, &TSession::Taking});
}

void TSession::MakeBox() {
  box_ = Create<TB_CustomMaskEdit>(holder_);
  box_->SetName("Box");
  box_->SetBounds(0, 145, 160, 22);
  box_->SetParent(g_form);
  if (list_ != nullptr) list_->SetFindControl(box_);
}

void TSession::MakeFrame() {
  frame_ = Create<TFormDBFind>(holder_);
  frame_->SetBounds(270, 0, 250, 170);
  frame_->SetParent(g_form);
  frame_->Show();
  frame_->List->SetOnClick({this, &TSession::Taking});
}

void TSession::MakeValueFrame() {
  values_ = Create<TFormDBFindList>(holder_);
  values_->SetBounds(270, 175, 200, 140);
  values_->SetParent(g_form);
  values_->Show();
}

void TSession::Build() {
  holder_ = new TComponent(nullptr);
  data_ = NewQuery(holder_, "Data", "select ID, SI, I from DATA_T");
  data_->UpdateSQL()->SetText("update DATA_T set SI = ?SI, I = ?I where ID = ?OLD_ID");
  data_->RefreshSQL()->SetText("select ID, SI, I from DATA_T where ID = ?OLD_ID");
  list_ds_ = NewQuery(holder_, "ListT", "select ID, NAME from LIST_T order by ID");
  list_ds_->DeleteSQL()->SetText("delete from LIST_T where ID = ?OLD_ID");
  list_ds_->UpdateSQL()->SetText("update LIST_T set NAME = ?NAME where ID = ?OLD_ID");
  list_ds_->RefreshSQL()->SetText("select ID, NAME from LIST_T where ID = ?OLD_ID");
  list_sub_ds_ = NewQuery(holder_, "ListSub", "select ID, NAME from LIST_T where ID >= 108 order by ID");
  list_sub_ds_->DeleteSQL()->SetText("delete from LIST_T where ID = ?OLD_ID");
  list_sub_ds_->UpdateSQL()->SetText("update LIST_T set NAME = ?NAME where ID = ?OLD_ID");
  list2_ds_ = NewQuery(holder_, "List2", "select ID, NAME from LIST2 order by ID");
  list2_ds_->DeleteSQL()->SetText("delete from LIST2 where ID = ?OLD_ID");
  data_src_ = NewSource(holder_, data_);
  list_src_ = NewSource(holder_, list_ds_);
  list_sub_src_ = NewSource(holder_, list_sub_ds_);
  list2_src_ = NewSource(holder_, list2_ds_);
  for (TB_Query* q : {data_, list_ds_, list_sub_ds_, list2_ds_}) q->Open();

  own_i_ = std::make_unique<TB_DBDataLink>(holder_, nullptr);
  link_i_ = own_i_.get();
  link_i_->SetListFieldLink("ID");
  link_i_->SetListFieldFind("NAME");
  link_i_->SetListSource(list2_src_);
  link_i_->SetDataSource(data_src_);
  link_i_->SetDataField("I");
  own_values_ = std::make_unique<TB_DBDataLink>(holder_, nullptr);
  link_values_ = own_values_.get();
  link_values_->SetListType(b_ltLinkValue);
  link_values_->SetListFieldFind("NAME");
  link_values_->SetValues(kValueList);

  // The find box comes first in the tab order, then the list (a cell
  // editor made later comes last, so the focus wraps to the box after it).
  MakeBox();
  MakeList();
  host_ = new THost(holder_);
  host_->SetName("Host");
  host_->SetBounds(0, 175, 60, 22);
  host_->SetParent(g_form);
  combo_ = Create<TDBComboBoxEh>(holder_);
  combo_->SetName("Combo");
  combo_->SetBounds(70, 175, 120, 22);
  combo_->SetParent(g_form);
  combo_->SetImages(GetAppImageList());
  MakeFrame();
  MakeValueFrame();
  for (const TRow& r : kList) names_[r.id] = r.name;
  ActivateForm(g_form);
  list_->SetFocus();
  DrainMessages();
  SyncBox();
}

TB_DBDataLink* TSession::Binding(int X) {
  switch (X % 3) {
    case 0: return ListLink();
    case 1: return link_i_;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Message windows

void TSession::DriveModal() {
  if (Screen == nullptr) return;
  for (int i = Screen->FormCount() - 1; i >= 0; --i) {
    auto* f = dynamic_cast<TFormMsg*>(Screen->Forms(i));
    if (f == nullptr || !f->Visible() || f->ModalResult() != mrNone) continue;
    if (++modal_steps_ > 200 || f->ButtonList().empty()) {
      f->SetModalResult(mrCancel);  // never hangs
      return;
    }
    const String text = f->M_Error->Text();
    const bool question = text.find("удалить данные") != String::npos;
    const size_t button = question && !answer_yes_ && f->ButtonList().size() > 1 ? 1 : 0;
    if (g_verbose) std::fprintf(stderr, "   message \"%s\": button %zu\n", text.c_str(), button + 1);
    if (question && button == 0 && log_ != nullptr) log_->delete_yes = true;
    f->ButtonList()[button]->Click();
    return;
  }
}

// ---------------------------------------------------------------------------
// Input to the controls

QWidget* TSession::Target() const {
  if (TWinControl* c = g_form->ActiveControl(); c != nullptr && c->Widget() != nullptr)
    return KeyTarget(c->Widget());
  return KeyTarget(g_form->Widget());
}

bool Inside(TWinControl* C, QWidget* W) {
  return C != nullptr && C->Widget() != nullptr && W != nullptr && (W == C->Widget() || C->Widget()->isAncestorOf(W));
}

// Where the next key goes (which need not be the focused widget).
bool TSession::BoxFocused() const { return Inside(box_, Target()); }
bool TSession::ListFocused() const { return Inside(list_, Target()); }

void TSession::Key(uint8_t K) {
  const TKeyChoice& k = kKeys[K & 0x0F];
  Qt::KeyboardModifiers mods;
  if (K & 0x10) mods |= Qt::ShiftModifier;
  if (K & 0x20) mods |= Qt::ControlModifier;
  if (K & 0x40) mods |= Qt::AltModifier;
  if (g_verbose)
    std::fprintf(stderr, "   key %s%s%s%s\n", (K & 0x20) ? "Ctrl+" : "", (K & 0x10) ? "Shift+" : "",
                 (K & 0x40) ? "Alt+" : "", k.name);
  const bool to_box = (BoxFocused() || (ListFocused() && list_->FindControl() != nullptr));
  if (BoxFocused() || ListFocused()) log_->searched = true;
  if (k.qt == Qt::Key_Backspace && mods == Qt::NoModifier && to_box) {
    Edit(String(), true);
  } else if (to_box) {
    box_known_ = false;  // the caret or the selection may move
  }
  // Enter takes the highlighted row; a key that moves the list's cursor
  // clicks the row it moves to (as the grid's click follows its cell), and
  // a typed blank takes the row its search highlights.
  const bool enter = k.qt == Qt::Key_Return || k.qt == Qt::Key_Enter;
  if (enter) Chosen(FocusedList());
  // Ctrl+Delete may delete the row the list it goes to shows highlighted.
  if (k.qt == Qt::Key_Delete && (mods & Qt::ControlModifier)) start_.highlighted = HighlightedStored(FocusedList());
  const bool box_before = BoxFocused();
  QWidget* w = Target();
  {
    TModifierKeys held(w, mods);
    KeyStroke(w, k.qt, mods);
  }
  // A key that moves the focus into the box may select its text.
  if (!box_before && BoxFocused()) box_known_ = false;
  if (!enter) Chosen(FocusedList());
}

TB_DBLookupList* TSession::FocusedList() const {
  QWidget* f = Target();
  if (list_ != nullptr && Inside(list_, f)) return list_;
  // Keys to the SQL frame go on to its list.
  if (frame_ != nullptr && Inside(frame_, f)) return frame_->List;
  return nullptr;
}

void TSession::Taking(TObject* Sender) {
  if (gesture_) Chosen(dynamic_cast<TB_DBLookupList*>(Sender));
}

void TSession::Chosen(TB_DBLookupList* List) {
  if (List != nullptr && (List == list_ || (frame_ != nullptr && List == frame_->List)))
    Highlighted(List, start_.chosen);
}

void TSession::TypeChar(const String& C) {
  if (g_verbose) std::fprintf(stderr, "   char %s\n", C.c_str());
  if (BoxFocused() || (ListFocused() && list_->FindControl() != nullptr)) Edit(C, false);
  if (BoxFocused() || ListFocused()) log_->searched = true;
  // The list that searches what is typed: the host's (the box's text, or
  // without a box its own search) or the SQL frame's.
  TB_DBLookupList* to = BoxFocused() ? list_ : FocusedList();
  const bool by_box = to != nullptr && to == list_ && list_->FindControl() != nullptr;
  const double si0 = DataKey("SI"), i0 = DataKey("I");
  TypeText(Target(), C);
  Chosen(to);
  if (g_verbose && to != nullptr) {
    std::set<double> now;
    Highlighted(to, now);
    std::fprintf(stderr, "   (focus in %s, box \"%s\", search \"%s\", highlighted %s, SI %s, I %s)\n",
                 BoxFocused() ? "box" : ListFocused() ? "list" : "elsewhere",
                 box_ != nullptr ? box_->Text().c_str() : "-", to->SearchText().c_str(),
                 now.empty() ? "-" : KeyText(*now.begin()).c_str(), KeyText(DataKey("SI")).c_str(),
                 KeyText(DataKey("I")).c_str());
  }
  // Typing takes the first row of the search of what was typed.
  if (to == nullptr) return;
  for (auto [field, before] : {std::pair{"SI", si0}, std::pair{"I", i0}}) {
    const double now = DataKey(field);
    if (Same(now, before)) continue;
    const String typed = by_box ? (box_known_ ? box_text_ : String()) : to->SearchText();
    if (!typed.empty() && typed.find_first_of("'\"-%_=") == String::npos &&
        AnsiUpperCase(NameOf(now)).find(AnsiUpperCase(typed)) == String::npos)
      Finding("typing \"" + typed + "\" put " + KeyText(now) + " (\"" + NameOf(now) + "\") into " + field);
  }
}

// What the find box holds after Insert replaced its selection (or a
// Backspace removed the selection or the character before the caret).
void TSession::Edit(const String& Insert, bool Backspace) {
  if (!box_known_) return;
  int from = box_sel_, to = box_sel_ + box_sel_len_;
  if (Backspace && box_sel_len_ == 0) from = PrevCharStart(box_text_, from);
  box_text_ = box_text_.substr(0, static_cast<size_t>(from)) + Insert + box_text_.substr(static_cast<size_t>(to));
  box_sel_ = from + static_cast<int>(Insert.size());
  box_sel_len_ = 0;
}

void TSession::SyncBox() {
  box_known_ = box_ != nullptr;
  if (box_ == nullptr) return;
  box_text_ = box_->Text();
  box_sel_ = box_->SelStart();
  box_sel_len_ = box_->SelLength();
}

// A click (or a double click) at P of W, on the widget under the point.
void ClickAt(QWidget* W, QPoint P, bool Double, Qt::KeyboardModifiers Mods) {
  if (QWidget* c = W->childAt(P)) {
    P = c->mapFrom(W, P);
    W = c;
  }
  TModifierKeys keys(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : W, Mods);
  SendMouseEvent(W, QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton, Mods);
  SendMouseEvent(W, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton, Mods);
  if (!Double) return;
  SendMouseEvent(W, QEvent::MouseButtonDblClick, P, Qt::LeftButton, Qt::LeftButton, Mods);
  SendMouseEvent(W, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton, Mods);
}

// A cell of a grid's data row (or below the last), or its title row.
bool GridPoint(TCustomDBGridEh* G, int Row, bool Title, QPoint& P) {
  if (G == nullptr || G->Widget() == nullptr || !G->Showing() || G->ColCount() <= G->IndicatorOffset()) return false;
  const int col = G->IndicatorOffset();
  TRect r;
  if (Title) {
    if (G->TitleOffset() == 0) return false;
    r = G->CellRect(col, 0);
  } else if (G->TitleOffset() + Row < G->RowCount()) {
    r = G->CellRect(col, G->TitleOffset() + Row);
  } else {
    r = G->CellRect(col, G->RowCount() - 1);
    r.Top = r.Bottom + 2;
    r.Bottom = std::min(G->ClientHeight() - 1, r.Top + 4);
  }
  if (r.Right <= r.Left || r.Bottom <= r.Top) return false;
  P = QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  return true;
}

void TSession::Focus(uint8_t F) {
  if (g_verbose) std::fprintf(stderr, "   focus %s\n", kFocus[F % 5]);
  QPoint p;
  switch (F % 5) {
    case 0:
      if (GridPoint(list_, 0, true, p)) ClickAt(list_->Widget(), p, false, Qt::NoModifier);
      break;
    case 1:
      if (box_ == nullptr || !box_->Showing()) break;
      // A press gives an edit box the focus (the window system does it for a
      // real click, before the box sees the press).
      if (box_->CanFocus()) box_->SetFocus();
      ClickAt(box_->Widget(), QPoint(box_->Width() - 4, box_->Height() / 2), false, Qt::NoModifier);
      if (BoxFocused()) KeyStroke(Target(), Qt::Key_End, Qt::NoModifier);
      break;
    case 2:
      if (frame_ != nullptr && frame_->List->CanFocus()) frame_->List->SetFocus();
      break;
    case 3:
      if (values_ != nullptr && values_->List->CanFocus()) values_->List->SetFocus();
      break;
    default:
      if (host_->CanFocus()) host_->SetFocus();
      break;
  }
  SyncBox();
  if (g_verbose) {
    QWidget* f = QApplication::focusWidget();
    std::fprintf(stderr, "   (focus on %s, box %s)\n", f != nullptr ? f->metaObject()->className() : "nothing",
                 box_ != nullptr && box_->Showing() ? "shown" : "not shown");
  }
}

void TSession::Click(uint8_t A, uint8_t R) {
  const bool dbl = (A & 4) != 0;
  Qt::KeyboardModifiers mods;
  if (R & 0x10) mods |= Qt::ControlModifier;
  if (R & 0x20) mods |= Qt::ShiftModifier;
  const int row = R & 7;
  if (g_verbose) std::fprintf(stderr, "   %s %s %d\n", dbl ? "dblclick" : "click", kClickAt[A % 4], row);
  ActivateForm(g_form);
  QPoint p;
  switch (A % 4) {
    case 0:
      // A click takes the row it moves to.
      if (GridPoint(list_, row, false, p)) {
        ClickAt(list_->Widget(), p, dbl, mods);
        Chosen(list_);
      }
      break;
    case 1:
      if (frame_ != nullptr && GridPoint(frame_->List, row, false, p)) {
        ClickAt(frame_->List->Widget(), p, dbl, mods);
        Chosen(frame_ != nullptr ? frame_->List : nullptr);
      }
      break;
    case 2: {
      if (values_ == nullptr) break;
      auto* view = qobject_cast<QAbstractItemView*>(values_->List->Widget());
      if (view == nullptr || view->model() == nullptr || row >= view->model()->rowCount()) break;
      const QRect r = view->visualRect(view->model()->index(row, 0));
      if (r.isEmpty()) break;
      ClickAt(view->viewport(), r.center(), dbl, mods);
      break;
    }
    default:
      if (GridPoint(list_, 0, true, p)) ClickAt(list_->Widget(), p, dbl, mods);
      break;
  }
  if (BoxFocused()) box_known_ = false;
}

void TSession::FrameCommand(uint8_t C, uint8_t X) {
  if (frame_ == nullptr) return;
  if (g_verbose) std::fprintf(stderr, "   frame %s %d\n", kFrameCmds[C % 7], X);
  const auto send = [&](WPARAM W, LPARAM Code) { frame_->Perform(WM_FRAMECOMMAND, W, Code); };
  switch (C % 7) {
    case 0:
      send(reinterpret_cast<WPARAM>(Binding(X)), 74);
      if (g_verbose)
        std::fprintf(stderr, "   (frame %s, list bound to %s, list dataset %s)\n", frame_->Visible() ? "visible" : "hidden",
                     frame_->List->DBDataLink() == ListLink() ? "SI" : frame_->List->DBDataLink() == link_i_ ? "I" : "its own",
                     frame_->List->DBDataLink()->ListDataSet() != nullptr ? frame_->List->DBDataLink()->ListDataSet()->Name().c_str() : "none");
      break;
    case 1: {
      const String text = kSearch[X % std::size(kSearch)];
      send(reinterpret_cast<WPARAM>(&text), 18);
      break;
    }
    case 2:
      gesture_ = true;  // the host accepts the highlighted row
      send(0, 40);
      break;
    case 3: {
      const String text = kFilters[X % std::size(kFilters)];
      send(reinterpret_cast<WPARAM>(&text), 76);
      break;
    }
    case 4: {
      TWinControl* owner = X % 3 == 0 ? static_cast<TWinControl*>(host_) : X % 3 == 1 ? combo_ : nullptr;
      send(reinterpret_cast<WPARAM>(owner), 79);
      break;
    }
    case 5: send(0, 0); break;
    default: frame_->SetVisible(!frame_->Visible()); break;
  }
}

void TSession::ValueCommand(uint8_t C, uint8_t X) {
  if (values_ == nullptr) return;
  if (g_verbose) std::fprintf(stderr, "   values %s %d\n", kValueCmds[C % 6], X);
  const auto send = [&](WPARAM W, LPARAM Code) { values_->Perform(WM_FRAMECOMMAND, W, Code); };
  switch (C % 6) {
    case 0: {
      TB_DBDataLink* link = X % 3 == 0 ? link_values_ : X % 3 == 1 ? ListLink() : nullptr;
      send(reinterpret_cast<WPARAM>(link), 74);
      break;
    }
    case 1: {
      const String text = kSearch[X % std::size(kSearch)];
      send(reinterpret_cast<WPARAM>(&text), 18);
      break;
    }
    case 2: send(0, 40); break;
    case 3: {
      TFrameValueRecord rec;
      rec.Value = "untouched";
      send(reinterpret_cast<WPARAM>(&rec), 116);
      // The key of the item shown selected, or nothing without one.
      TListItem* item = values_->List->Selected();
      const TB_DBDataLink* link = values_->DataLink();
      if (item == nullptr || link == nullptr) {
        if (VarToStr(rec.Value) != "untouched")
          Finding("the value frame answered key \"" + VarToStr(rec.Value) + "\" with no item selected");
        break;
      }
      const String caption = item->Caption();
      const std::vector<String> items = TB_DBDataLink::ValueListItems(values_->ShownValues());
      const size_t stride = link->ListType() == b_ltLinkValue ? 3 : 1;
      const size_t at = static_cast<size_t>(item->Index()) * stride;
      if (at < items.size() && (stride == 1 ? items[at] : items[at + 1]) == caption && VarToStr(rec.Value) != items[at])
        Finding("the value frame shows \"" + caption + "\" selected but answered key \"" + VarToStr(rec.Value) +
                "\" (its key is \"" + items[at] + "\")");
      break;
    }
    case 4: {
      TWinControl* owner = X % 3 == 0 ? static_cast<TWinControl*>(host_) : X % 3 == 1 ? combo_ : nullptr;
      send(reinterpret_cast<WPARAM>(owner), 79);
      break;
    }
    default: {
      TWinControl* owner = values_->OwnerControl();
      if (X & 2) values_->Perform(WM_KILLFOCUS, 0, 0);
      const bool active = (X & 1) != 0;
      values_->Perform(WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
      // On deactivation the form's active control becomes the owner (none,
      // or one of the frame's own controls, leaves the owner).
      TWinControl* now = g_form->ActiveControl();
      const bool own = now == nullptr || (values_ != nullptr && (now == values_ || values_->ContainsControl(now)));
      if (!active && !own && owner != nullptr && values_ != nullptr && owner == values_->OwnerControl() &&
          owner->CanFocus() && now != owner)
        Finding("the value frame was deactivated, but the form's active control is " +
                (g_form->ActiveControl() != nullptr ? g_form->ActiveControl()->Name() : String("none")) +
                ", not its owner " + owner->Name());
      break;
    }
  }
}

void TSession::Free(uint8_t W) {
  if (g_verbose) std::fprintf(stderr, "   free %s\n", kFreeable[W % 4]);
  switch (W % 4) {
    case 0:
      if (list_ != nullptr) {
        delete list_;
        list_ = nullptr;
      } else {
        MakeList();
      }
      break;
    case 1:
      if (box_ != nullptr) {
        delete box_;
        box_ = nullptr;
      } else {
        MakeBox();
      }
      break;
    case 2:
      if (frame_ != nullptr) {
        delete frame_;
        frame_ = nullptr;
      } else {
        MakeFrame();
      }
      break;
    default:
      if (values_ != nullptr) {
        delete values_;
        values_ = nullptr;
      } else {
        MakeValueFrame();
      }
      break;
  }
  SyncBox();
}

void TSession::Operation(uint8_t Op) {
  if (g_verbose) std::fprintf(stderr, "%s\n", kOpNames[Op]);
  switch (Op) {
    case opKey: Key(in_.Byte()); break;
    case opChar: TypeChar(kChars[in_.Byte() % kCharCount]); break;
    case opText: {
      const int n = in_.Byte() % 8;
      for (int i = 0; i < n && !in_.Empty(); ++i) TypeChar(kChars[in_.Byte() % kCharCount]);
      break;
    }
    case opFocus: Focus(in_.Byte()); break;
    case opClick: {
      const uint8_t a = in_.Byte(), r = in_.Byte();
      Click(a, r);
      break;
    }
    case opAnswer: answer_yes_ = (in_.Byte() & 1) != 0; break;
    case opFrame: {
      const uint8_t c = in_.Byte(), x = in_.Byte();
      FrameCommand(c, x);
      break;
    }
    case opValues: {
      const uint8_t c = in_.Byte(), x = in_.Byte();
      ValueCommand(c, x);
      break;
    }
    case opSource: {
      list_source_ = in_.Byte() % 3;
      if (g_verbose) std::fprintf(stderr, "   source %s\n", kSources[list_source_]);
      if (list_ != nullptr)
        list_->DBDataLink()->SetListSource(list_source_ == 0 ? list_src_ : list_source_ == 1 ? list_sub_src_ : nullptr);
      break;
    }
    case opFree: Free(in_.Byte()); break;
    case opOther: {
      const int id = 100 + in_.Byte() % 16;
      const bool del = (in_.Byte() & 1) != 0;
      if (g_verbose) std::fprintf(stderr, "   other %s %d\n", del ? "deletes" : "renames", id);
      if (del) {
        ExecOther("delete from LIST_T where ID = " + std::to_string(id));
        deleted_.insert(id);
      } else {
        const String name = "Чужой " + std::to_string(id);
        ExecOther("update LIST_T set NAME = '" + name + "' where ID = " + std::to_string(id));
        names_[id] = name;
      }
      break;
    }
    case opRefresh: {
      const int r = in_.Byte() % 4;
      if (g_verbose) std::fprintf(stderr, "   %s\n", kRefresh[r]);
      TB_Query* list = list_source_ == 1 ? list_sub_ds_ : list_ds_;
      switch (r) {
        case 0: list->Refresh(); break;
        case 1:
          list->Close();
          list->Open();
          break;
        case 2: list->FullRefresh(true); break;
        default:
          log_->data_read = true;
          data_->Refresh();
          break;
      }
      break;
    }
    case opTime:
      g_clock->Advance((in_.Byte() + 1u) * 25u);
      RunEventLoop();
      break;
    case opData: {
      const int d = in_.Byte() % 3;
      if (g_verbose) std::fprintf(stderr, "   data %s\n", kDataOps[d]);
      if (d == 0) data_->Cancel();
      else if (d == 1) data_->Post();
      else data_->Edit();
      break;
    }
    default: break;
  }
}

void TSession::Run() {
  driver_ = std::make_unique<TModalDriver>([this] { DriveModal(); });
  Snapshot();
  size_t count = 0;
  while (!in_.Empty() && count++ < kMaxOperations) {
    const uint8_t op = in_.Byte() % kOpCount;
    TOpLog log;
    log.code = op;
    log_ = &log;
    modal_steps_ = 0;
    // The user's gestures choose rows; a host's commands (but a take) and
    // the layout do not.
    gesture_ = op == opKey || op == opChar || op == opText || op == opClick;
    const bool box_before = BoxFocused();
    try {
      TPhase phase(kOpNames[op]);
      Operation(op);
    } catch (const Exception& E) {
      if (g_verbose) std::fprintf(stderr, "   error: %s\n", E.Message().c_str());
    }
    DrainMessages();
    if (QApplication::activeWindow() == nullptr) ActivateForm(g_form);
    // Whatever moves the focus into the box (a key, a click, a frame that
    // hands the focus back to its owner) may select its text.
    if (!box_before && BoxFocused()) box_known_ = false;
    log_ = nullptr;
    {
      TPhase phase("check");
      Check(log);
    }
    Snapshot();
  }
}

// ---------------------------------------------------------------------------
// Checks

// (A row without a key, one being inserted, counts as kNullKey.)
void TSession::Highlighted(TCustomDBGridEh* G, std::set<double>& Keys) const {
  if (G == nullptr || G->DataSource() == nullptr) return;
  TDataSet* ds = G->DataSource()->DataSet();
  if (ds == nullptr || !ds->Active() || ds->IsEmpty()) return;
  const double k = FieldKey(ds->FindField("ID"));
  Keys.insert(std::isnan(k) ? kNullKey : k);
}

double TSession::HighlightedStored(TCustomDBGridEh* G) const {
  if (G == nullptr || G->DataSource() == nullptr) return kNone;
  TDataSet* ds = G->DataSource()->DataSet();
  if (ds == nullptr || !ds->Active() || ds->IsEmpty() || ds->State() == dsInsert) return kNone;
  TField* id = ds->FindField("ID");
  if (id == nullptr || ds->State() != dsEdit) return FieldKey(id);
  const Variant old = id->OldValue();
  return VarIsNull(old) || VarIsEmpty(old) ? kNone : old.AsDouble();
}

// The keys the list binding's current source lists (a row deleted
// elsewhere still shows until the list is read again).
std::set<double> TSession::SourceKeys() const {
  std::set<double> keys;
  if (list_source_ == 2) return keys;
  for (const TRow& r : kList)
    if (list_source_ == 0 || r.id >= kSubsetFrom) keys.insert(r.id);
  return keys;
}

String TSession::NameOf(double Key) const {
  if (auto n = names_.find(Key); n != names_.end()) return n->second;
  for (const TRow& r : kList2)
    if (r.id == Key) return r.name;
  return String();
}

double TSession::DataKey(const char* Field) const {
  if (!data_->Active() || data_->IsEmpty()) return kNone;
  return FieldKey(data_->FindField(Field));
}

void TSession::Snapshot() {
  start_ = TStart{};
  start_.si = DataKey("SI");
  start_.i = DataKey("I");
  start_.list_keys = SourceKeys();
  if (ListLink() != nullptr) start_.list_value = ListLink()->Value();
  start_.b_value = link_i_->Value();
  if (!box_known_) SyncBox();
}

void TSession::Check(const TOpLog& Log) {
  // Every rule the operation broke is told.
  std::vector<String> broken;
  // Rows deleted on the server: after a "Да", the row the list showed
  // highlighted, once.
  bool deleted = false;
  for (const TAuditRow& a : NewAuditRows()) {
    if (a.table == 'D') continue;
    // A list row edited in the list's cells (the list is an editable grid)
    // has the name it was given.
    if (a.kind == 'U') {
      names_[a.id] = CurrentName(a.id);
      continue;
    }
    if (a.kind != 'D') continue;
    if (!Log.delete_yes)
      broken.push_back("row " + KeyText(a.id) + " was deleted, but no delete was answered \"Да\"");
    if (!Same(a.id, start_.highlighted) || deleted)
      broken.push_back("row " + KeyText(a.id) + (a.table == '2' ? " of LIST2" : "") +
              " was deleted, but the list showed " +
              (std::isnan(start_.highlighted) ? String("no row") : "row " + KeyText(start_.highlighted)) +
              " highlighted");
    deleted = true;
    deleted_.insert(a.id);
  }

  // A key a binding took shows its row's name.
  // (Only a row of the binding's list has a name: the list's current
  // source, or LIST2.)
  auto check_text = [&](TB_DBDataLink* Link, const Variant& Before, const char* Name, const std::set<double>& Rows) {
    if (Link == nullptr || VarEquals(Link->Value(), Before)) return;
    const double k = KeyOf(Link->Value());
    const String name = NameOf(k);
    if (std::isnan(k) || name.empty() || Rows.count(k) == 0 || deleted_.count(k) != 0) return;
    if (VarToStr(Link->Text()) != name)
      broken.push_back(String(Name) + "'s binding took key " + KeyText(k) + " and shows \"" + VarToStr(Link->Text()) +
              "\", its row's name is \"" + name + "\"");
  };
  std::set<double> list2;
  for (const TRow& r : kList2) list2.insert(r.id);
  check_text(ListLink(), start_.list_value, "SI", SourceKeys());
  check_text(link_i_, start_.b_value, "I", list2);

  // The data fields take only the keys of rows an Enter, a click or typing
  // chose, and never a row of another table or source than their binding
  // lists (rows the user added through a list are not known here).
  // (A refresh of a list's table moves its cursor but takes no row.)
  const bool reverts = Log.code == opData || Log.data_read;
  const std::set<double>& chosen = start_.chosen;
  auto check_field = [&](const char* Field, double Before, const std::set<double>& Listed, const String& Where,
                         const std::set<double>& Foreign) {
    const double now = DataKey(Field);
    if (reverts || Same(now, Before)) return;
    if (chosen.count(std::isnan(now) ? kNullKey : now) == 0)
      broken.push_back(String(Field) + " became " + KeyText(now) + ", but no Enter, click or typing chose that row (" +
                       kOpNames[Log.code] + ")");
    if (!std::isnan(now) && Listed.count(now) == 0 && Foreign.count(now) != 0)
      broken.push_back(String(Field) + " became " + KeyText(now) + ", which is no row of " + Where);
  };
  std::set<double> list_t, source = start_.list_keys;
  for (const TRow& r : kList) list_t.insert(r.id);
  for (double k : SourceKeys()) source.insert(k);
  std::set<double> not_source;  // LIST_T's rows outside the source, and LIST2's
  for (double k : list_t)
    if (source.count(k) == 0) not_source.insert(k);
  not_source.insert(list2.begin(), list2.end());
  check_field("SI", start_.si, source, String("the list's source (") + kSources[list_source_] + ")", not_source);
  check_field("I", start_.i, list2, "LIST2, the table its binding lists", list_t);

  // The find box holds what was typed, and a shown search searches it.
  if (box_ != nullptr && box_known_ && box_->Text() != box_text_)
    broken.push_back("the find box holds \"" + box_->Text() + "\", but \"" + box_text_ + "\" was typed into the list and the box");
  if (Log.searched && box_ != nullptr && list_ != nullptr && list_->FindControl() == box_ &&
      list_->ListQuery() != nullptr && list_->SearchText() != box_->Text())
    broken.push_back("the list shows the search for \"" + list_->SearchText() + "\", but the find box holds \"" +
            box_->Text() + "\"");
  if (broken.empty()) return;
  String all;
  for (const String& b : broken) all += (all.empty() ? "" : "; ") + b;
  Finding(all);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  InitProcess(Argc, Argv, "fuzz_lookuplist", "FUZZ_LOOKUPLIST_VERBOSE");
  InitializeUnits({&unit_B_DBFBPlus, &unit_DBGridEh, &unit_DBCtrlsEh, &unit_F_DBFin1, &unit_F_DBFind});
  // The image library the message window loads and frees stays loaded: its
  // coverage counters must outlive every input.
  char exe[4096] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) > 0) {
    String dir = exe;
    LoadLibrary(dir.substr(0, dir.rfind('/') + 1) + "B_Lib.DLL");
  }
  // A locale that writes decimals with ",".
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = ' ';

  g_file = new fbtest::TTempDatabase("UTF8");
  g_file->Exec(std::vector<std::string>(std::begin(kSchema), std::end(kSchema)));
  std::vector<std::string> fill;
  for (const TRow& r : kList)
    fill.push_back("insert into LIST_T values (" + std::to_string(static_cast<int>(r.id)) + ", " +
                   QuotedStr(r.name) + ")");
  for (const TRow& r : kList2)
    fill.push_back("insert into LIST2 values (" + std::to_string(static_cast<int>(r.id)) + ".5, " +
                   QuotedStr(r.name) + ")");
  fill.push_back("insert into LIST_C select * from LIST_T");
  fill.push_back("insert into DATA_T values (1, " + std::to_string(kDataSI) + ", " + kDataI + ")");
  g_file->Exec(fill);
  g_file->SetForcedWrites(false);  // commits need not wait for the disk

  g_owner = new TComponent(nullptr);
  g_db = fbtest::ConnectFIBDatabase(g_owner, g_file->Path(), {"read_committed", "rec_version", "nowait"});
  g_tr = g_db->DefaultTransaction();
  g_other = fbtest::ConnectFIBDatabase(g_owner, g_file->Path(), {"read_committed", "rec_version", "nowait"});
  g_other_tr = g_other->DefaultTransaction();
  g_audit = new TFIBQuery(g_owner);
  g_audit->SetDatabase(g_db);
  g_audit->SetTransaction(g_tr);
  g_audit->SQL()->SetText("select SEQ, TBL, KIND, ID from AUDIT where ATT = :ATT and SEQ > :SEQ order by SEQ");
  g_name = new TFIBQuery(g_owner);
  g_name->SetDatabase(g_db);
  g_name->SetTransaction(g_tr);
  g_name->SQL()->SetText(
      "select NAME from LIST_T where ID = :ID union all select NAME from LIST2 where ID = :ID");
  {
    auto* q = new TFIBQuery(g_owner);
    q->SetDatabase(g_db);
    q->SetTransaction(g_tr);
    q->SQL()->SetText("select current_connection from rdb$database");
    g_tr->StartTransaction();
    q->ExecQuery();
    g_attachment = q->Fields(0)->AsInteger();
    q->Close();
    g_tr->Commit();
  }
  g_form = TForm::CreateNew(g_owner);
  g_form->SetBounds(20, 20, 540, 330);
  g_form->Show();
  ActivateForm(g_form);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TInput in(Data, Size);
  TPhase whole("input");
  if (!g_tr->Active()) g_tr->StartTransaction();
  g_audit_seen = 0;
  {
    auto session = std::make_unique<TSession>(in);
    {
      TPhase phase("build");
      session->Build();
    }
    try {
      session->Run();
    } catch (const TFindingStop&) {
    }
    TPhase phase("free");
    session.reset();
  }
  TPhase phase("reset");
  if (g_tr->Active()) g_tr->Rollback();
  RestoreTables();
  return 0;
}
