// A goods form built on the framework as a host program builds it: a panel
// at the top with an edit box for the name, a combo box for the kind and
// Save and Delete buttons calling the data layer's save and delete; below it
// a grid over the goods with a count and a sum footer, the filter row,
// multi-select (records stay selected while a cell edits) and a lookup
// column of units, a price with a calculator and a date with a calendar. The
// query writes in an update transaction of its own.
//
//   goods_form DATABASE                      shows the form until it closes
//   goods_form --check DATABASE [SHOTS_DIR]  also drives it on the X display
//                                            with real input (xdotool)
//   goods_form --check --only TEXT [--only TEXT...] DATABASE [SHOTS_DIR]
//                                            only the steps whose names begin
//                                            with one of the TEXTs (after the
//                                            first)
//
// With --check the program, once its window shows, clicks, types and reads
// back step by step, printing "ok: STEP" or "FAIL: STEP: what it saw", then
// "ready N" (N failed steps) and goes on running until it is closed or gets
// SIGTERM or SIGINT; "ended" comes last, after its attachments are closed.
// SHOTS_DIR receives screenshots of the display (titles.png, saved.png).
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "datalayer/B_DBFBPlus.h"
#include "datalayer/B_DBproc.h"
#include "framework/BF_Msg.h"
#include "grid/datagrid/DBGridEh.h"
#include "grid/toolkit/CalculatorEh.h"
#include "grid/toolkit/DBCtrlsEh.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Popup.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnitInit.h"
#include "tests/support/ShownPaint.h"
#include "tests/support/fb/FIBTestSupport.h"

namespace {

void Say(const String& Text) {
  std::printf("%s\n", Text.c_str());
  std::fflush(stdout);
}

const char kNewName[] = "Хлеб ржаной";
const char kNewKind[] = "Выпечка";
// The names of the step blocks that also run under window managers begin so.
const char kDropDowns[] = "drop-downs: ";
const char kDeleteSelected[] = "Ctrl+Delete of selected records: ";

// The form and what its buttons did.
struct TGoodsForm {
  TForm* Form = nullptr;
  TFIBDatabase* Db = nullptr;
  TB_Query* Goods = nullptr;
  TDBEditEh* Name = nullptr;
  TDBComboBoxEh* Kind = nullptr;
  TButton* Save = nullptr;
  TButton* Delete = nullptr;
  TCustomDBGridEh* Grid = nullptr;
  int Saves = 0, SavedOk = 0, Deletes = 0, DeletedOk = 0;

  void SaveClick(TObject*) {
    ++Saves;
    SavedOk += PostDataSet(Goods, 1, true) ? 1 : 0;
  }
  void DeleteClick(TObject*) {
    ++Deletes;
    DeletedOk += DeleteRecordConfirmed(Goods, true, 1) ? 1 : 0;
  }
  TColumnEh* Column(const char* Field) const {
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
      if (Grid->Columns()->Items(i)->FieldName() == Field) return Grid->Columns()->Items(i);
    return nullptr;
  }
};

void Build(TGoodsForm& g, const String& Path) {
  Application->CreateForm(g.Form);
  TForm* f = g.Form;
  f->SetCaption("Товары");
  f->SetBounds(60, 40, 760, 460);
  g.Db = fbtest::ConnectFIBDatabase(f, Path);
  g.Db->SetAfterDisconnect({[](TObject*) { Say("disconnected"); }});
  auto* update = new TFIBTransaction(f);
  update->SetDefaultDatabase(g.Db);

  auto* units = new TB_Query(f);
  units->SetDatabase(g.Db);
  units->SQL()->SetText("select ID, NAME from UNITS order by ID");
  units->Open();

  TB_Query* q = g.Goods = new TB_Query(f);
  q->SetDatabase(g.Db);
  q->SetUpdateTransaction(update);
  q->SQL()->SetText("select ID, NAME, KIND, PRICE, UNIT_ID, DDAY from GOODS order by ID");
  TAutoUpdateOptions* o = q->AutoUpdateOptions();
  o->SetUpdateTableName("GOODS");
  o->SetKeyFields("ID");
  o->SetAutoReWriteSqls(true);
  o->SetCanChangeSQLs(true);
  q->Prepare();
  for (int i = 0; i < q->FieldDefs()->Count(); ++i) q->FieldDefs()->Items(i)->CreateField(q);
  auto* unit = new TStringField(q);
  unit->SetFieldName("UNIT_NAME");
  unit->SetSize(20);
  unit->SetFieldKind(fkLookup);
  unit->SetLookupDataSet(units);
  unit->SetKeyFields("UNIT_ID");
  unit->SetLookupKeyFields("ID");
  unit->SetLookupResultField("NAME");
  unit->SetDataSet(q);
  auto* src = new TDataSource(f);
  src->SetDataSet(q);

  auto* top = new TPanel(f);
  top->SetParent(f);
  top->SetAlign(alTop);
  top->SetHeight(64);
  g.Name = Create<TDBEditEh>(f);
  g.Name->SetParent(top);
  g.Name->SetBounds(8, 20, 220, 24);
  g.Name->SetDataSource(src);
  g.Name->SetDataField("NAME");
  g.Kind = Create<TDBComboBoxEh>(f);
  g.Kind->SetParent(top);
  g.Kind->SetBounds(236, 20, 160, 24);
  g.Kind->Items()->SetText("Бакалея\nВыпечка\nМолочное");
  g.Kind->SetDataSource(src);
  g.Kind->SetDataField("KIND");
  g.Save = new TButton(f);
  g.Save->SetParent(top);
  g.Save->SetBounds(420, 19, 100, 26);
  g.Save->SetCaption("Сохранить");
  g.Save->SetOnClick({&g, &TGoodsForm::SaveClick});
  g.Delete = new TButton(f);
  g.Delete->SetParent(top);
  g.Delete->SetBounds(528, 19, 100, 26);
  g.Delete->SetCaption("Удалить");
  g.Delete->SetOnClick({&g, &TGoodsForm::DeleteClick});

  auto* grid = g.Grid = new TCustomDBGridEh(f);
  grid->SetParent(f);
  grid->SetAlign(alClient);
  grid->SetUseMultiTitle(true);
  grid->SetFooterRowCount(1);
  grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect, dgConfirmDelete});
  grid->SetOptionsEh(grid->OptionsEh() - TDBGridEhOptions{dghClearSelection});
  grid->SetAllowedSelections({gstRecordBookmarks, gstRectangle, gstColumns, gstAll});
  grid->SetDataSource(src);
  q->Open();
  const struct {
    const char* Field;
    const char* Caption;
    int Width;
  } columns[] = {{"ID", "Код", 50},           {"NAME", "Товар|Наименование", 200}, {"KIND", "Товар|Вид", 110},
                 {"PRICE", "Цена", 90},        {"UNIT_ID", "Ед.|Код", 50},          {"UNIT_NAME", "Ед.|Имя", 70},
                 {"DDAY", "Дата", 90}};
  for (const auto& c : columns) {
    TColumnEh* col = g.Column(c.Field);
    col->Title()->SetCaption(c.Caption);
    col->SetWidth(c.Width);
  }
  g.Column("ID")->Footer()->SetValueType(fvtCount);
  g.Column("PRICE")->Footer()->SetValueType(fvtSum);
  g.Column("PRICE")->SetButtonStyle(cbsDropDown);  // the calculator
  grid->STFilter()->SetVisible(true);
  grid->SumList()->SetActive(true);
}

// --- The check ---------------------------------------------------------------------------------

TPoint Centre(TControl* C, const TRect& R) {
  return C->ClientToScreen(TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2});
}
TPoint Centre(TControl* C) { return Centre(C, C->ClientRect()); }

// xdotool commands: the pointer moved from From to P and clicked (or from
// where it is), keys, typed text. (mousemove --sync waits for the pointer
// to move, until a time-out of its own when it is there already: a click
// where the pointer is needs no move.)
QStringList Click(TPoint From, TPoint P) {
  QStringList command;
  if (From.X != P.X || From.Y != P.Y) command = {"mousemove", "--sync", QString::number(P.X), QString::number(P.Y)};
  return command + QStringList{"click", "1", "sleep", "0.3"};
}
QStringList Click(TPoint P) {
  const QPoint at = QCursor::pos();
  return Click(TPoint{at.x(), at.y()}, P);
}
QStringList Key(const char* Keys) { return {"key", Keys}; }
QStringList Type(const String& Text) { return {"type", "--delay", "40", QString::fromStdString(Text)}; }

QImage Display(const TRect& R = TRect{0, 0, 0, 0}) {
  QScreen* s = QGuiApplication::primaryScreen();
  if (R.Width() <= 0) return s->grabWindow(0).toImage();
  return s->grabWindow(0, R.Left, R.Top, R.Width(), R.Height()).toImage();
}

// One step: an action, then a test waited for until it holds or the time
// runs out.
struct TStep {
  String Name;
  std::function<QStringList()> Act;  // the xdotool command (none: empty)
  std::function<bool()> Done;
  std::function<String()> Seen;
  int WithinMs = 5000;
  // Sent again when the effect has not come within a second (a letter
  // xdotool typed through a keymap change the program read too late is
  // lost); none when it gives no command.
  std::function<QStringList()> Retry = [] { return QStringList(); };
};

class TCheck {
 public:
  TCheck(TGoodsForm& Form, const String& ShotsDir) : f_(Form), shots_(ShotsDir) {
    reader_owner_ = std::make_unique<TComponent>(nullptr);
  }

  // Only: the names the steps kept begin with (none: all steps).
  void Start(const String& Path, const std::vector<String>& Only) {
    reader_ = fbtest::ConnectFIBDatabase(reader_owner_.get(), Path);
    Define();
    if (!Only.empty() && !steps_.empty()) {
      const String first = steps_.front().Name;
      std::erase_if(steps_, [&](const TStep& S) {
        return S.Name != first && std::none_of(Only.begin(), Only.end(), [&](const String& O) { return S.Name.starts_with(O); });
      });
    }
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(50);
  }

 private:
  // What another attachment reads: the first column of the first row.
  String Server(const String& Select) {
    TFIBTransaction* tr = reader_->DefaultTransaction();
    tr->StartTransaction();
    TFIBQuery query(nullptr);
    query.SetDatabase(reader_);
    query.SetTransaction(tr);
    query.SQL()->SetText(Select);
    query.ExecQuery();
    const String value = query.Eof() ? String() : query.Fields(0)->AsString();
    query.Close();
    tr->Commit();
    return value;
  }
  int Id() const { return f_.Goods->FieldByName("ID")->AsInteger(); }
  // The text of the grid's visible cell editor ("" without one).
  String CellEditorText() const {
    auto* editor = f_.Grid->InplaceEditor();
    return editor != nullptr && editor->Visible() ? editor->Text() : String();
  }
  // Record 1's name and price as the grid shows them.
  String Record1() const {
    const Variant v = f_.Goods->Lookup("ID", 1, "NAME;PRICE");
    return VarIsArray(v) ? VarToStr(VarArrayGet(v, 0)) + " / " + VarToStr(VarArrayGet(v, 1)) : String("not found");
  }
  TPoint Cell(const char* Field, int Record) { return GridCell(f_.Grid, f_.Column(Field)->Index(), Record); }
  // Field's cell of the record of this ID.
  TPoint CellOf(const char* Field, int Id) { return Cell(Field, RowOf(f_.Grid, "ID", IntToStr(Id))); }
  void Shot(const char* Name) {
    if (!shots_.empty()) Display().save(QString::fromStdString(shots_ + "/" + Name));
  }
  // Runs xdotool while the program goes on handling its events (the
  // keyboard mapping xdotool changes for letters the keymap lacks must reach
  // the program while it types them).
  void Xdo(const QStringList& Args) {
    xdo_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");  // the typed text is read as UTF-8
    xdo_->setProcessEnvironment(env);
    xdo_->start("xdotool", Args);
  }
  // The title and filter rows on the display against the grid's own paint.
  bool TitlesShow() {
    TCustomDBGridEh* g = f_.Grid;
    const TRect last = g->CellRect(g->ColCount() - 1, g->TitleOffset() - 1);
    const TPoint at = g->ClientToScreen(TPoint{0, 0});
    const QImage shown = Display(TRect{at.X, at.Y, at.X + last.Right, at.Y + last.Bottom});
    const QImage own = g->Widget()->grab().toImage().copy(0, 0, last.Right, last.Bottom);
    int differ = 0, black = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb s = shown.pixel(x, y);
        differ += own.valid(x, y) && (s & 0xFFFFFF) != (own.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
        black += (s & 0xFFFFFF) == 0 ? 1 : 0;
      }
    const int total = shown.width() * shown.height();
    titles_seen_ = "pixels " + IntToStr(total) + ", differing from the grid's paint " + IntToStr(differ) +
                   ", black " + IntToStr(black);
    return total > 0 && differ * 200 <= total && black * 4 < total;
  }
  // The cell editor of the current cell, shown on Field's column.
  TDBGridInplaceEdit* Editor(const char* Field) const {
    TDBGridInplaceEdit* e = f_.Grid->DBInplaceEditor();
    return e != nullptr && e->Visible() && f_.Grid->SelectedField() == f_.Goods->FieldByName(Field) ? e : nullptr;
  }
  // Popup, dropped down from Owner (nullptr: no such control) whose list is
  // Open: a window of its own just below Owner's, and the display shows
  // there what it paints.
  bool DropDownShows(TWinControl* Owner, bool Open, TWinControl* Popup) {
    popup_seen_ = Owner == nullptr ? "no editor" : Popup == nullptr || !Open ? "nothing dropped down" : "";
    if (!popup_seen_.empty()) return false;
    TRect r, owner;
    GetWindowRect(Popup->Handle(), &r);
    GetWindowRect(Owner->Handle(), &owner);
    const QImage shown = Display(r);
    const QImage own = Popup->WindowWidget()->grab().toImage();
    int differ = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        differ += !own.valid(x, y) || (shown.pixel(x, y) & 0xFFFFFF) != (own.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    const int total = shown.width() * shown.height();
    const bool window = Popup->WindowWidget()->isWindow();
    popup_seen_ = String(window ? "a window" : "a child widget") + " at " + IntToStr(r.Left) + "," + IntToStr(r.Top) +
                  " (its owner's bottom left " + IntToStr(owner.Left) + "," + IntToStr(owner.Bottom) + "), pixels " +
                  IntToStr(total) + ", differing from its paint " + IntToStr(differ);
    return window && r.Left == owner.Left && r.Top == owner.Bottom && total > 0 && differ * 200 <= total;
  }
  // The drop-down of the cell editor on Field's column.
  bool CellDropDownShows(const char* Field, TWinControl* Popup) {
    TDBGridInplaceEdit* e = Editor(Field);
    return DropDownShows(e, e != nullptr && e->ListVisible(), Popup);
  }
  // The row of G's data rows that shows the record whose Field reads Value
  // (-1: none in view).
  static int RowOf(TCustomDBGridEh* G, const char* Field, const String& Value) {
    TDataLink* link = G->DataLink();
    const int was = link->ActiveRecord();
    int row = -1;
    for (int i = 0; i < link->RecordCount() && row < 0; ++i) {
      link->SetActiveRecord(i);
      if (link->DataSet()->FieldByName(Field)->AsString() == Value) row = i;
    }
    link->SetActiveRecord(was);
    return row;
  }
  // The centre of G's cell in the data row Row: of its Column'th column
  // (-1: the indicator).
  static TPoint GridCell(TCustomDBGridEh* G, int Column, int Row) {
    return Centre(G, G->CellRect(G->IndicatorOffset() + Column, G->TitleOffset() + Row));
  }
  TPoint CalendarDay(int Day) {
    TPopupMonthCalendarEh* c = f_.Grid->DBInplaceEditor()->Calendar();
    const TDateTime shown = c->Date();
    Word y = 0, m = 0, d = 0;
    DecodeDate(shown, y, m, d);
    for (int py = 1; py < c->ClientHeight(); py += 2)
      for (int px = 1; px < c->ClientWidth(); px += 2) {
        TDateTime at = -1;
        if (c->HitTest(TPoint{px, py}, &at) == MCHT_CALENDARDATE && at == EncodeDate(y, m, Day))
          return c->ClientToScreen(TPoint{px, py});
      }
    return TPoint{-1, -1};
  }
  // Clicks on the calculator's keys of these captions ("=": the Ok key).
  QStringList CalculatorKeys(const std::vector<String>& Captions) {
    TPopupCalculatorEh* calc = f_.Grid->DBInplaceEditor()->Calculator();
    QStringList command;
    const QPoint pointer = QCursor::pos();
    TPoint at{pointer.x(), pointer.y()};
    for (const String& caption : Captions) {
      TSpeedButtonEh* key = calc->spEqual;
      for (int i = 0; i < calc->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TSpeedButtonEh*>(calc->Controls(i)); b != nullptr && b->Caption() == caption)
          key = b;
      command += Click(at, Centre(key));
      at = Centre(key);
    }
    return command;
  }
  String Shown() {
    TB_Query* q = f_.Goods;
    return "record " + q->FieldByName("ID")->AsString() + ": " + q->FieldByName("NAME")->AsString() + " / " +
           q->FieldByName("KIND")->AsString() + " / " + q->FieldByName("PRICE")->AsString() + "; edit box " +
           f_.Name->Text() + "; footer " + f_.Grid->GetFooterValue(0, f_.Column("ID")) + " records, sum " +
           f_.Grid->GetFooterValue(0, f_.Column("PRICE"));
  }

  // The grid on the display against its own paint; Seen says how they differ.
  static bool GridShows(TGoodsForm& F, String& Seen) {
    const TShownPaint shown = WindowMatchesPaint(F.Grid);
    Seen = shown.What;
    return shown.Pixels == 0;
  }

  void Define() {
    TGoodsForm& f = f_;
    auto grid_seen = std::make_shared<String>();
    auto start = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    steps_ = {
        {"the form shows", [] { return QStringList(); },
         [&f, start] {
           return f.Form->Widget()->windowHandle() != nullptr && f.Form->Widget()->windowHandle()->isExposed() &&
                  std::chrono::steady_clock::now() - *start > std::chrono::milliseconds(1500);
         },
         [] { return String("not exposed"); }},
        {"the title rows show on the display",
         [this] {
           Shot("titles.png");
           return QStringList();
         },
         [this] { return TitlesShow(); },
         [this] { return titles_seen_; }, 3000},
        {"the title rows show on the display after a change",
         [&f] {
           f.Column("NAME")->Title()->SetCaption("Товар|Название");
           f.Column("PRICE")->Title()->SetSortMarker(smDownEh);
           return QStringList();
         },
         [this] { return TitlesShow(); }, [this] { return titles_seen_; }, 3000},
        {"the window is not active before the first click", [] { return QStringList(); },
         [&f] { return !f.Form->Widget()->isActiveWindow(); }, [] { return String("it is active"); }, 500},
        {"the first click into the window moves the cell to record 2", [this] { return Click(Cell("NAME", 1)); },
         [this] { return Id() == 2; },
         [this, &f] {
           return "record " + IntToStr(Id()) + ", grid focused " + (f.Grid->Focused() ? "yes" : "no");
         }},
        // The focused grid after Down, Down, Up and Up again: the display
        // shows the grid as it paints itself (the current cell highlighted).
        {"Down, Down, Up move the grid to record 3", [] { return QStringList{"key", "Down", "Down", "Up"}; },
         [this] { return Id() == 3; }, [this] { return "record " + IntToStr(Id()); }},
        {"the display shows the grid's paint after Down, Down, Up", [] { return QStringList(); },
         [&f, grid_seen] { return GridShows(f, *grid_seen); }, [grid_seen] { return *grid_seen; }, 3000},
        {"Up moves the grid back to record 2", [] { return Key("Up"); },
         [this, &f, grid_seen] { return Id() == 2 && GridShows(f, *grid_seen); },
         [this, grid_seen] { return "record " + IntToStr(Id()) + "; " + *grid_seen; }},
        // Typing waits until the click has given the focus (a loaded machine
        // can take longer than the click's pause).
        {"a click gives the edit box the focus", [&f] { return Click(Centre(f.Name)); },
         [&f] { return f.Name->Focused(); }, [] { return String("not focused"); }},
        {"the name is typed into the edit box", [] { return Key("ctrl+a") + Type(kNewName); },
         [&f] { return f.Name->Text() == kNewName; }, [&f] { return "edit box: " + f.Name->Text(); }},
        {"a click gives the combo box the focus", [&f] { return Click(Centre(f.Kind)); },
         [&f] { return f.Kind->Focused(); }, [] { return String("not focused"); }},
        {"the kind is typed into the combo box", [] { return Key("ctrl+a") + Type(kNewKind); },
         [&f] { return f.Kind->Text() == kNewKind; }, [&f] { return "combo box: " + f.Kind->Text(); }},
        {"the price is typed into the grid cell",
         [this] { return Click(Cell("PRICE", 1)) + Type(String("99") + FormatSettings.DecimalSeparator + "5"); },
         [&f] {
           return f.Grid->InplaceEditor() != nullptr && f.Grid->InplaceEditor()->Visible() &&
                  f.Grid->InplaceEditor()->Text() == String("99") + FormatSettings.DecimalSeparator + "5";
         },
         [&f] {
           return f.Grid->InplaceEditor() != nullptr ? "cell editor: " + f.Grid->InplaceEditor()->Text()
                                                     : String("no cell editor");
         }},
        {"Save saves", [&f] { return Click(Centre(f.Save)); }, [&f] { return f.Saves == 1 && f.SavedOk == 1; },
         [&f] { return "saves " + IntToStr(f.Saves) + ", succeeded " + IntToStr(f.SavedOk); }},
        {"another attachment reads the save",
         [] { return QStringList(); },
         [this] {
           return Server("select NAME || ' / ' || KIND || ' / ' || PRICE from GOODS where ID = 2") ==
                  String(kNewName) + " / " + kNewKind + " / 99.50";
         },
         [this] { return Server("select NAME || ' / ' || KIND || ' / ' || PRICE from GOODS where ID = 2"); }},
        {"the window shows what the server holds",
         [this] {
           Shot("saved.png");
           return QStringList();
         },
         [this, &f] {
           TB_Query* q = f.Goods;
           return q->FieldByName("NAME")->AsString() == kNewName && q->FieldByName("KIND")->AsString() == kNewKind &&
                  q->FieldByName("PRICE")->AsFloat() == 99.5 && f.Name->Text() == kNewName &&
                  f.Grid->GetFooterValue(0, f.Column("PRICE")) == Server("select sum(PRICE) from GOODS");
         },
         [this] { return Shown(); }},
        {"a click moves to record 3", [this] { return Click(Cell("NAME", 2)); }, [this] { return Id() == 3; },
         [this] { return "record " + IntToStr(Id()); }},
        {"Delete asks", [&f] { return Click(Centre(f.Delete)); },
         [] { return Question() != nullptr; }, [] { return String("no question shown"); }},
        {"the answer Да deletes",
         [] {
           TFormMsg* m = Question();
           return m != nullptr ? Click(Centre(m->ButtonList()[0])) : QStringList();
         },
         [&f] { return f.Deletes == 1 && f.DeletedOk == 1; },
         [&f] { return "deletes " + IntToStr(f.Deletes) + ", succeeded " + IntToStr(f.DeletedOk); }},
        {"the record is gone from the server and the window",
         [] { return QStringList(); },
         [this, &f] {
           return Server("select count(*) from GOODS where ID = 3") == "0" && !f.Goods->Locate("ID", 3, {}) &&
                  f.Grid->GetFooterValue(0, f.Column("ID")) == Server("select count(*) from GOODS");
         },
         [this] { return Shown() + "; server count " + Server("select count(*) from GOODS"); }},
        // Two edits of one record posted by Down while the update transaction
        // holds them: the grid shows each, and the commit keeps both.
        {"a name is typed into the grid cell of record 1", [this] { return Click(Cell("NAME", 0)) + Type("Rice"); },
         [this] { return CellEditorText() == "Rice"; }, [this] { return "cell editor: " + CellEditorText(); }},
        {"Down posts the name and the grid shows it", [] { return Key("Down"); },
         [this, &f] { return Id() == 2 && f.Goods->State() == dsBrowse && Record1() == "Rice / 40"; },
         [this] { return "record 1: " + Record1() + "; " + Shown(); }},
        {"a price is typed into the grid cell of record 1", [this] { return Click(Cell("PRICE", 0)) + Type("7"); },
         [this] { return CellEditorText() == "7"; }, [this] { return "cell editor: " + CellEditorText(); }},
        {"Down posts the price and the grid shows both edits", [] { return Key("Down"); },
         [this, &f] { return Id() == 2 && f.Goods->State() == dsBrowse && Record1() == "Rice / 7"; },
         [this] { return "record 1: " + Record1() + "; " + Shown(); }},
        {"the commit keeps both edits",
         [&f] {
           if (f.Goods->UpdateTransaction()->Active()) f.Goods->UpdateTransaction()->Commit();
           return QStringList();
         },
         [this] { return Server("select NAME || ' / ' || PRICE from GOODS where ID = 1") == "Rice / 7.00"; },
         [this] { return Server("select NAME || ' / ' || PRICE from GOODS where ID = 1"); }},
    };
    const std::vector<TStep> drops = DropDowns();
    steps_.insert(steps_.end(), drops.begin(), drops.end());
    // --- The last focus given wins: form A active with the focus in A1,
    // form B shown but not active; the program gives B1 the focus, then A2.
    {
      struct TTwoForms {
        std::unique_ptr<TForm> A, B;
        TEdit *A1 = nullptr, *A2 = nullptr, *B1 = nullptr;
        TEdit* Add(TForm* F, int Top) {
          auto* e = new TEdit(F);
          e->SetParent(F);
          e->SetBounds(10, Top, 200, 24);
          return e;
        }
        String Seen() const {
          TWinControl* focus = FindControl(GetFocus());
          return "A2 '" + A2->Text() + "', B1 '" + B1->Text() + "', A1 '" + A1->Text() + "'; focus " +
                 (focus == A2 ? "A2" : focus == B1 ? "B1" : focus == A1 ? "A1" : "elsewhere");
        }
      };
      auto two = std::make_shared<TTwoForms>();
      const String wins = "the last focus given wins: ";
      // A click into A1, Dx from its centre (xdotool's --sync waits for the
      // pointer to move: a second click goes elsewhere).
      auto clickA1 = [two, wins](int Dx) {
        return TStep{wins + "a click gives A1 the focus",
                     [two, Dx] {
                       const TPoint at = Centre(two->A1);
                       return Click(TPoint{at.X + Dx, at.Y});
                     },
                     [two] { return two->A1->Focused() && two->A->Widget()->isActiveWindow(); },
                     [two] { return two->Seen(); }};
      };
      const std::vector<TStep> focus = {
          {wins + "two forms show",
           [two] {
             two->B.reset(TForm::CreateNew(nullptr));
             two->B->SetBounds(860, 40, 260, 100);
             two->B1 = two->Add(two->B.get(), 20);
             two->A.reset(TForm::CreateNew(nullptr));
             two->A->SetBounds(860, 240, 260, 120);
             two->A1 = two->Add(two->A.get(), 20);
             two->A2 = two->Add(two->A.get(), 60);
             two->B->Show();
             two->A->Show();
             return QStringList();
           },
           [two] {
             for (TForm* f : {two->A.get(), two->B.get()})
               if (f->Widget()->windowHandle() == nullptr || !f->Widget()->windowHandle()->isExposed()) return false;
             return true;
           },
           [] { return String("not exposed"); }},
          clickA1(0),
          {wins + "B1 then A2 given the focus, z typed reaches A2",
           [two] {
             two->B1->SetFocus();
             two->A2->SetFocus();
             return QStringList{"sleep", "0.3"} + Type("z");
           },
           [two] { return two->A2->Text() == "z" && two->B1->Text().empty() && two->A2->Focused(); },
           [two] { return two->Seen(); }},
          // B's activation reaches the display before A2 is given the focus.
          clickA1(-40),
          {wins + "the same once B's activation was asked, y typed reaches A2",
           [two] {
             two->B1->SetFocus();
             QCoreApplication::sendPostedEvents();
             two->A2->SetFocus();
             return QStringList{"sleep", "0.5"} + Type("y");
           },
           [two] { return two->A2->Text().ends_with("y") && !two->B1->Text().ends_with("y") && two->A2->Focused(); },
           [two] { return two->Seen(); }},
          {wins + "the two forms go",
           [two] {
             two->A.reset();
             two->B.reset();
             return QStringList();
           },
           [] { return true; }, [] { return String(); }},
      };
      steps_.insert(steps_.end(), focus.begin(), focus.end());
    }
    const std::vector<TStep> deletes = DeleteSelected();
    steps_.insert(steps_.end(), deletes.begin(), deletes.end());
    TypeByCharacter("the name is typed into the edit box", kNewName, [&f] { return f.Name->Text(); });
    TypeByCharacter("the kind is typed into the combo box", kNewKind, [&f] { return f.Kind->Text(); });
    TypeByCharacter(kDeleteSelected + String("Ёжик is typed into the cell of record 4"), "Ёжик",
                    [this] { return CellEditorText(); }, QStringList());
  }

  // Every drop-down of record 1's cells and of the combo box, by the mouse:
  // shown below its editor as it paints itself, a click in it taken, and a
  // save read back on another attachment.
  std::vector<TStep> DropDowns() {
    TGoodsForm& f = f_;
    const String at = kDropDowns;
    auto e = [&f] { return f.Grid->DBInplaceEditor(); };
    // What another attachment reads of record 1.
    auto server1 = [this](const String& Expr) {
      return Server("select cast(" + Expr + " as varchar(20)) from GOODS where ID = 1");
    };
    auto save = [this, at, server1](const String& What, const String& Expr, const String& Value) {
      return TStep{at + "Save saves the " + What + "; another attachment reads it",
                   [this] { return Click(Centre(f_.Save)); }, [server1, Expr, Value] { return server1(Expr) == Value; },
                   [server1, Expr] { return server1(Expr); }};
    };
    std::vector<TStep> steps;
    // A click on Field's cell of record 1, a second one that opens its editor
    // (after a pause: no double click), and a click on the editor's button
    // that shows What (Popup) below the cell.
    auto open = [&](const char* Field, const String& What, std::function<TWinControl*()> Popup) {
      const String field = Field;
      steps.push_back({at + "a click moves to the " + field + " cell of record 1",
                       [this, Field] { return Click(Cell(Field, 0)); },
                       [this, Field] { return Id() == 1 && f_.Grid->SelectedField() == f_.Goods->FieldByName(Field); },
                       [this] { return "record " + IntToStr(Id()); }});
      steps.push_back({at + "a second click opens the " + field + " cell's editor",
                       [this, Field] { return QStringList{"sleep", "0.8"} + Click(Cell(Field, 0)); },
                       [this, Field] { return Editor(Field) != nullptr; },
                       [field] { return "no editor on " + field; }});
      steps.push_back({at + "the editor's button shows the " + What + " below the cell",
                       [e] { return Click(Centre(e()->ButtonControl(0))); },
                       [this, Field, Popup] { return CellDropDownShows(Field, Popup()); },
                       [this] { return popup_seen_; }});
    };
    open("DDAY", "calendar", [e] { return e()->Calendar(); });
    steps.push_back({at + "a day clicked in the calendar is taken", [this] { return Click(CalendarDay(20)); },
                     [this, e] {
                       return !e()->ListVisible() &&
                              FormatDateTime("yyyy-mm-dd", f_.Goods->FieldByName("DDAY")->AsDateTime()) == "2024-03-20";
                     },
                     [this] { return "DDAY " + f_.Goods->FieldByName("DDAY")->AsString(); }});
    steps.push_back(save("day", "DDAY", "2024-03-20"));
    open("PRICE", "calculator", [e] { return e()->Calculator(); });
    steps.push_back({at + "7 + 8 = clicked on the calculator's keys", [this] { return CalculatorKeys({"7", "+", "8", "="}); },
                     [e] { return e()->Calculator()->Display() == "15"; },
                     [e] { return "display " + e()->Calculator()->Display(); }});
    steps.push_back({at + "its Ok key puts the sum into the cell", [this] { return CalculatorKeys({"Ok"}); },
                     [e] { return !e()->ListVisible() && e()->Text() == String("15") + FormatSettings.DecimalSeparator + "00"; },
                     [e] { return "cell editor " + e()->Text(); }});
    steps.push_back(save("sum", "PRICE", "15.00"));
    // The lookup column's list of units.
    open("UNIT_NAME", "list of units", [e] { return e()->DataList(); });
    steps.push_back({at + "a click on шт in the list of units takes it",
                     [e] {
                       TCustomDBGridEh* list = e()->DataList();
                       return Click(GridCell(list, 0, RowOf(list, "NAME", "шт")));
                     },
                     [e] { return !e()->ListVisible() && e()->Text() == "шт"; },
                     [e] { return "cell editor " + e()->Text(); }});
    steps.push_back(save("unit", "UNIT_ID", "2"));
    // The combo box's list.
    steps.push_back({at + "the combo box's button shows its list below it",
                     [&f] { return Click(Centre(f.Kind->ButtonControl(0))); },
                     [this, &f] { return DropDownShows(f.Kind, f.Kind->ListVisible(), f.Kind->PopupListbox()); },
                     [this] { return popup_seen_; }});
    steps.push_back({at + "a click on Молочное in the combo box's list takes it",
                     [&f] {
                       TPopupListboxEh* list = f.Kind->PopupListbox();
                       return Click(Centre(list, list->ItemRect(f.Kind->Items()->IndexOf("Молочное"))));
                     },
                     [&f] { return !f.Kind->ListVisible() && f.Kind->Text() == "Молочное"; },
                     [&f] { return "combo box: " + f.Kind->Text(); }});
    steps.push_back(save("kind", "KIND", "Молочное"));
    return steps;
  }

  // Records selected by Ctrl+clicks on their indicators, a text typed into a
  // cell of another record, Ctrl+Delete and its question answered OK: the
  // selected records are deleted, the text is written into its record, and
  // no editor is left with it over another row.
  std::vector<TStep> DeleteSelected() {
    TGoodsForm& f = f_;
    const String at = kDeleteSelected;
    auto selected = [&f] {
      return "record " + f.Goods->FieldByName("ID")->AsString() + ", selected records " +
             IntToStr(f.Grid->SelectedRows()->Count());
    };
    // Whether another attachment finds record 2, and record 4's price.
    auto kept = [this] {
      return Server("select (select count(*) from GOODS where ID = 2) || ' / ' || PRICE from GOODS where ID = 4");
    };
    auto shown = [this, &f] {
      return "state " + IntToStr(static_cast<int>(f.Goods->State())) + ", cell editor '" + CellEditorText() + "' on record " +
             IntToStr(Id()) + (f.Grid->DataLink()->IsModified() ? ", its text pending" : "") +
             (f.Form->Widget()->isActiveWindow() ? "" : ", the form not active");
    };
    return {
        {at + "a click moves to the NAME cell of record 4", [this] { return Click(CellOf("NAME", 4)); },
         [this, &f] { return Id() == 4 && f.Grid->SelectedField() == f.Goods->FieldByName("NAME"); }, selected},
        {at + "Ctrl+clicks on the indicators of records 5 and 6 select them",
         [this] {
           const TPoint five = GridCell(f_.Grid, -1, RowOf(f_.Grid, "ID", "5"));
           const TPoint six = GridCell(f_.Grid, -1, RowOf(f_.Grid, "ID", "6"));
           return QStringList{"keydown", "ctrl"} + Click(five) + Click(five, six) + QStringList{"keyup", "ctrl"};
         },
         [this, &f] { return Id() == 6 && f.Grid->SelectedRows()->Count() == 2 && f.Grid->SelectedRows()->CurrentRowSelected(); },
         selected},
        // A click into a cell would start a rectangle there, which drops the
        // selected records: the wheel moves the grid back.
        {at + "the wheel turned up twice moves to record 4; the records stay selected",
         [] { return QStringList{"click", "4", "sleep", "0.2", "click", "4"}; },
         [this, &f] { return Id() == 4 && f.Grid->SelectedRows()->Count() == 2 && !f.Grid->SelectedRows()->CurrentRowSelected(); },
         selected},
        {at + "Ёжик is typed into the cell of record 4", [] { return QStringList(); },
         [this, &f] { return CellEditorText() == "Ёжик" && Id() == 4 && f.Goods->State() == dsEdit; }, shown},
        {at + "Ctrl+Delete asks", [] { return Key("ctrl+Delete"); },
         [] { return Answerable(Dialog("MessageDlg")); },
         [] { return Dialog("MessageDlg") == nullptr ? String("no question shown") : String("the question not active"); }},
        {at + "a click on its OK answers it",
         [] {
           TCustomForm* d = Dialog("MessageDlg");
           auto* ok = d != nullptr ? dynamic_cast<TControl*>(d->FindComponent("OK")) : nullptr;
           return ok != nullptr ? Click(Centre(ok)) : QStringList();
         },
         [&f] { return Dialog("MessageDlg") == nullptr && f.Goods->State() == dsBrowse; }, shown},
        {at + "after the commit another attachment finds records 5 and 6 gone and record 4 named Ёжик",
         [&f] {
           if (f.Goods->UpdateTransaction()->Active()) f.Goods->UpdateTransaction()->Commit();
           return QStringList();
         },
         [this] { return DeletedAndNamed() == "0 / Ёжик"; }, [this] { return DeletedAndNamed(); }},
        {at + "no text stays pending in a cell; the grid shows record 4 named Ёжик",
         [] { return QStringList(); },
         [this, &f] {
           const Variant name = f.Goods->Lookup("ID", 4, "NAME");
           return f.Goods->State() == dsBrowse && !f.Grid->DataLink()->IsModified() &&
                  (CellEditorText().empty() || CellEditorText() == f.Grid->SelectedField()->Text()) &&
                  VarToStr(name) == "Ёжик";
         },
         [this, shown, &f] { return shown() + ", record 4 named " + VarToStr(f.Goods->Lookup("ID", 4, "NAME")); }},
        // A text its field refuses stops the delete before the question.
        {at + "a click moves to the PRICE cell of record 4", [this] { return Click(CellOf("PRICE", 4)); },
         [this, &f] { return Id() == 4 && f.Grid->SelectedField() == f.Goods->FieldByName("PRICE"); }, selected},
        {at + "a Ctrl+click on the indicator of record 2 selects it",
         [this] {
           return QStringList{"keydown", "ctrl"} + Click(GridCell(f_.Grid, -1, RowOf(f_.Grid, "ID", "2"))) +
                  QStringList{"keyup", "ctrl"};
         },
         [this, &f] { return Id() == 2 && f.Grid->SelectedRows()->Count() == 1 && f.Grid->SelectedRows()->CurrentRowSelected(); },
         selected},
        {at + "the wheel turned down moves to record 4; record 2 stays selected",
         [this] {
           const int notches = RowOf(f_.Grid, "ID", "4") - RowOf(f_.Grid, "ID", "2");
           return QStringList{"click", "--repeat", QString::number(notches), "--delay", "200", "5"};
         },
         [this, &f] { return Id() == 4 && f.Grid->SelectedRows()->Count() == 1; }, selected},
        {at + "5- is typed into the cell", [] { return Type("5-"); },
         [this, &f] { return CellEditorText() == "5-" && Id() == 4 && f.Goods->State() == dsEdit; }, shown},
        {at + "Ctrl+Delete shows the field's refusal and asks nothing", [] { return Key("ctrl+Delete"); },
         [] { return Refusal() != nullptr && Refusal()->isActiveWindow() && Dialog("MessageDlg") == nullptr; },
         [] {
           return Dialog("MessageDlg") != nullptr ? String(Refusal() != nullptr ? "both show" : "the question shows")
                                                  : Refusal() != nullptr ? String("the refusal not active")
                                                                         : String("nothing shows");
         }},
        {at + "Enter closes the refusal; the cell of record 4 has the focus back with the text",
         [] { return Key("Return"); },
         [this, &f] {
           return QApplication::activeModalWidget() == nullptr && CellEditorText() == "5-" && Id() == 4 &&
                  f.Goods->State() == dsEdit && f.Grid->DBInplaceEditor()->Focused() &&
                  f.Form->Widget()->isActiveWindow();
         },
         shown},
        {at + "Escape, Escape drop the text and the edit; another attachment reads records 2 and 4 as they were",
         [] { return QStringList{"key", "Escape", "Escape"}; },
         [this, &f, kept] { return f.Goods->State() == dsBrowse && kept() == "1 / 35.00"; },
         [shown, kept] { return shown() + "; record 2 found / record 4's price: " + kept(); }},
    };
  }
  // The message box of an error shown to the user (nullptr: none).
  static QMessageBox* Refusal() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }
  // How many of records 5 and 6, and record 4's name, another attachment reads.
  String DeletedAndNamed() {
    return Server("select count(*) from GOODS where ID in (5, 6)") + " / " +
           Server("select NAME from GOODS where ID = 4");
  }

  // The step Name types Text a character at a time (the keys First before
  // the first), each once the control shows the ones before (Shown begins
  // with them), then checks the whole text: the keyboard mapping that
  // xdotool changes for a letter the keymap lacks must reach a loaded
  // program before the next letter changes it. A letter the control does
  // not show is typed again (the first too, after the keys First: a keymap
  // change read too late loses it as well).
  void TypeByCharacter(const String& Name, const String& Text, const std::function<String()>& Shown,
                       const QStringList& First = Key("ctrl+a")) {
    auto at = std::find_if(steps_.begin(), steps_.end(), [&](const TStep& S) { return S.Name == Name; });
    if (at == steps_.end()) return;
    TStep whole = *at;
    whole.Act = [] { return QStringList(); };
    std::vector<TStep> typed;
    for (size_t i = 0; i < Text.size();) {
      size_t n = 1;
      while (i + n < Text.size() && (static_cast<unsigned char>(Text[i + n]) & 0xC0) == 0x80) ++n;
      const String ch = Text.substr(i, n), prefix = Text.substr(0, i + n), before = Text.substr(0, i);
      const bool first = i == 0;
      TStep step{Name + ": " + prefix, [ch, first, First] { return (first ? First : QStringList()) + Type(ch); },
                 [Shown, prefix] { return Shown().starts_with(prefix); }, [Shown] { return "shown: " + Shown(); }};
      // The first letter lost leaves the control's old text: the keys before
      // it go again with it.
      if (first)
        step.Retry = [Shown, prefix, ch, First] { return Shown().starts_with(prefix) ? QStringList() : First + Type(ch); };
      else
        step.Retry = [Shown, before, ch] { return Shown() == before ? Type(ch) : QStringList(); };
      typed.push_back(step);
      i += n;
    }
    typed.push_back(whole);
    const auto pos = at - steps_.begin();
    steps_.erase(at);
    steps_.insert(steps_.begin() + pos, typed.begin(), typed.end());
  }

  // D shown and active: a window manager has placed it where it stays, and
  // a click goes where its controls are.
  static bool Answerable(TCustomForm* D) {
    return D != nullptr && D->Widget()->windowHandle() != nullptr && D->Widget()->windowHandle()->isExposed() &&
           D->Widget()->isActiveWindow();
  }
  // The visible form of this name.
  static TCustomForm* Dialog(const char* Name) {
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (TCustomForm* d = Screen->Forms(i); d->Visible() && d->Name() == Name) return d;
    return nullptr;
  }
  static TFormMsg* Question() {
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (auto* m = dynamic_cast<TFormMsg*>(Screen->Forms(i)); m != nullptr && m->Visible()) return m;
    return nullptr;
  }

  void Tick() {
    if (busy_) return;
    busy_ = true;
    if (next_ >= steps_.size()) {
      timer_.stop();
      Say("ready " + IntToStr(failures_));
      busy_ = false;
      return;
    }
    TStep& s = steps_[next_];
    if (!started_) {
      started_ = true;
      const QStringList command = s.Act();
      if (!command.isEmpty()) Xdo(command);
      busy_ = false;
      return;
    }
    // The input first, then the time to see its effect.
    if (xdo_ != nullptr) {
      if (xdo_->state() != QProcess::NotRunning) {
        busy_ = false;
        return;
      }
      xdo_.reset();
      began_ = std::chrono::steady_clock::now();
    } else if (!timed_) {
      began_ = std::chrono::steady_clock::now();
    }
    timed_ = true;
    const auto now = std::chrono::steady_clock::now();
    bool done = false;
    try {
      done = s.Done();
    } catch (const std::exception& e) {
      Say("  raised: " + String(e.what()));
    }
    if (!done && retries_ < 3 && now - began_ > std::chrono::milliseconds(1000)) {
      if (const QStringList again = s.Retry(); !again.isEmpty()) {
        ++retries_;
        Say("  again: " + s.Name);
        Xdo(again);
        busy_ = false;
        return;
      }
    }
    if (done || now - began_ > std::chrono::milliseconds(s.WithinMs)) {
      if (done) {
        Say("ok: " + s.Name);
      } else {
        Say("FAIL: " + s.Name + ": " + s.Seen());
        ++failures_;
      }
      ++next_;
      started_ = false;
      timed_ = false;
      retries_ = 0;
    }
    busy_ = false;
  }

  TGoodsForm& f_;
  String shots_;
  std::unique_ptr<TComponent> reader_owner_;
  TFIBDatabase* reader_ = nullptr;
  std::vector<TStep> steps_;
  size_t next_ = 0;
  int retries_ = 0;
  bool started_ = false;
  bool timed_ = false;
  bool busy_ = false;
  std::unique_ptr<QProcess> xdo_;
  std::chrono::steady_clock::time_point began_;
  int failures_ = 0;
  String titles_seen_;
  String popup_seen_;
  QTimer timer_;
};

}  // namespace

int main(int argc, char** argv) {
  bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  if (check) {
    --argc;
    ++argv;
  }
  std::vector<String> only;
  while (check && argc > 2 && std::strcmp(argv[1], "--only") == 0) {
    only.push_back(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: goods_form [--check [--only TEXT]...] DATABASE [SHOTS_DIR]\n");
    return 2;
  }
  int code = 0;
  try {
    InitializeUnits({&unit_Forms, &unit_StdCtrls, &unit_ExtCtrls, &unit_ImgList, &unit_B_DBFBPlus, &unit_DBGridEh});
    Application->Initialize();
    TGoodsForm form;
    Build(form, argv[1]);
    std::unique_ptr<TCheck> checker;
    if (check) {
      checker = std::make_unique<TCheck>(form, argc > 2 ? argv[2] : "");
      checker->Start(argv[1], only);
    }
    Application->Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    code = 1;
  }
  FinalizeUnits();
  Say("ended");
  return code;
}
