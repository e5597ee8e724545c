// Every drop-down of the grid and of the toolkit's editors, opened as a user
// opens it (clicks on the cell and its button, Alt+Down, typing): it shows
// as a window of its own, on top, just below its editor and on the screen,
// and a click at a point of the screen where it shows reaches it (a day, the
// calculator's keys, a row). What it chose reaches the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBLookupGridsEh.h"
#include "grid/toolkit/CalculatorEh.h"
#include "grid/toolkit/DBCtrlsEh.h"
#include "platform/gui/Popup.h"
#include "platform/rtl/SysUtils.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFirebirdFixture.h"
#include "tests/grid/datagrid/GridFixture.h"

namespace {

QPoint Q(TPoint P) { return {P.X, P.Y}; }

// A left click at a point of the screen, as the display delivers it: to the
// top-level window shown there, and in it to the widget under the point.
void ClickScreen(TPoint P) {
  QWidget* top = QApplication::topLevelAt(Q(P));
  ASSERT_NE(top, nullptr) << "no window at " << P.X << "," << P.Y;
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, top->mapFromGlobal(Q(P)));
  QCoreApplication::processEvents();
}

TPoint Centre(TControl* C) { return C->ClientToScreen({C->ClientWidth() / 2, C->ClientHeight() / 2}); }

TRect ScreenRect(TControl* C) {
  const TPoint p = C->ClientToScreen({0, 0});
  return Bounds(p.X, p.Y, C->Width(), C->Height());
}

// The screen point of row Index of a popup list box.
TPoint ListRow(TPopupListboxEh* L, int Index) {
  const int h = L->ItemHeight();
  return L->ClientToScreen({L->ClientWidth() / 3, (Index - L->TopIndex()) * h + h / 2});
}

class PopupWindowsTest : public TGridFirebirdTest<PopupWindowsTest> {
 public:
  static std::vector<std::string> Tables() {
    return {
        "create table POPW_UNIT (UID integer not null primary key, UNAME varchar(20))",
        "insert into POPW_UNIT values (1, 'кг')",
        "insert into POPW_UNIT values (2, 'шт')",
        "insert into POPW_UNIT values (3, 'л')",
        "create table POPW_T (ID integer not null primary key, DDAY date, PRICE numeric(15,2), KIND varchar(20), "
        "UNIT_ID integer, NAME varchar(20))",
        "insert into POPW_T values (1, '2024-03-15', 1, 'Бакалея', 1, 'Сыр')",
        "insert into POPW_T values (2, '2024-04-01', 2, 'Бакалея', 1, 'Хлеб')",
    };
  }

 protected:
  void TearDown() override {
    FormatSettings = saved_;
    TGridFirebirdTest::TearDown();
  }

 public:  // for the cases' lambdas
  using TGridFirebirdTest::ds_;
  using TGridFirebirdTest::grid_;
  // A combo box (KIND) and an edit box with recent entries (NAME) above a
  // grid with the filter row: DDAY, PRICE with a calculator, KIND with a
  // pick list, the lookup UNIT and NAME with recent entries.
  void SetUp() override {
    InitializeUnits({&unit_ComCtrls, &unit_CalculatorEh});
    saved_ = FormatSettings;
    FormatSettings.DecimalSeparator = '.';
    file_->Exec({"update POPW_T set DDAY = '2024-03-15', PRICE = 1, KIND = 'Бакалея', UNIT_ID = 1, NAME = 'Сыр' "
                 "where ID = 1"});
    SetUpGrid("select ID, DDAY, PRICE, KIND, UNIT_ID, NAME from POPW_T order by ID");
    form_->SetBounds(40, 40, 720, 320);
    grid_->SetBounds(0, 40, 700, 240);
    units_ = new TpFIBDataSet(form_);
    units_->SetDatabase(db_);
    units_->SelectSQL()->SetText("select UID, UNAME from POPW_UNIT order by UID");
    units_->Open();
    ds_->SetAutoCommit(true);
    ds_->UpdateSQL()->SetText(
        "update POPW_T set DDAY = ?DDAY, PRICE = ?PRICE, KIND = ?KIND, UNIT_ID = ?UNIT_ID, NAME = ?NAME "
        "where ID = ?OLD_ID");
    ds_->Prepare();
    for (int i = 0; i < ds_->FieldDefs()->Count(); ++i) ds_->FieldDefs()->Items(i)->CreateField(ds_);
    AddLookupField(ds_, "UNIT", 20, units_, "UNIT_ID", "UID", "UNAME");
    ds_->Open();
    grid_->Columns()->SetState(csCustomized);
    grid_->STFilter()->SetVisible(true);
    Column("PRICE")->SetButtonStyle(cbsDropDown);
    Column("KIND")->PickList()->SetText("Бакалея\nВыпечка\nМолочное");
    Column("NAME")->MRUList()->SetActive(true);
    Column("NAME")->MRUList()->Items()->SetText("Молоко\nМука\nСметана");
    auto* unit_src = new TDataSource(form_);
    unit_src->SetDataSet(units_);
    TSTColumnFilterEh* filter = Column("UNIT_ID")->STFilter();
    filter->SetKeyField("UID");
    filter->SetListField("UNAME");
    filter->SetListSource(unit_src);

    kind_ = Create<TDBComboBoxEh>(form_);
    kind_->SetParent(form_);
    kind_->SetBounds(8, 8, 160, 24);
    kind_->Items()->SetText("Бакалея\nВыпечка\nМолочное");
    kind_->SetDataSource(src_);
    kind_->SetDataField("KIND");
    name_ = Create<TDBEditEh>(form_);
    name_->SetParent(form_);
    name_->SetBounds(180, 8, 160, 24);
    name_->SetDataSource(src_);
    name_->SetDataField("NAME");
    name_->MRUList()->SetActive(true);
    name_->MRUList()->Items()->SetText("Молоко\nМука\nСметана");
    ASSERT_TRUE(ShowWithFocusIn(form_, grid_));
  }
  TColumnEh* Column(const char* FieldName) const {
    for (int i = 0; i < grid_->Columns()->Count(); ++i)
      if (grid_->Columns()->Items(i)->FieldName() == FieldName) return grid_->Columns()->Items(i);
    return nullptr;
  }
  TPoint Cell(const char* FieldName, int Row) {
    const TRect r = grid_->CellRect(grid_->IndicatorOffset() + Column(FieldName)->Index(), Row);
    return grid_->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }
  // The cell of the first record clicked twice: the second click opens its
  // editor.
  TDBGridInplaceEdit* OpenCell(const char* FieldName) {
    ClickScreen(Cell(FieldName, grid_->TitleOffset()));
    ClickScreen(Cell(FieldName, grid_->TitleOffset()));
    TDBGridInplaceEdit* e = grid_->DBInplaceEditor();
    EXPECT_TRUE(e != nullptr && e->Visible()) << FieldName;
    return e;
  }
  std::string Server(const std::string& Expr) const {
    return file_->QueryValue("select " + Expr + " from POPW_T where ID = 1");
  }

  TFormatSettings saved_;
  TpFIBDataSet* units_ = nullptr;
  TDBComboBoxEh* kind_ = nullptr;
  TDBEditEh* name_ = nullptr;
};

// How a user opens a drop-down: the control it drops from and the popup.
struct TOpened {
  TWinControl* host = nullptr;
  TWinControl* popup = nullptr;
};

}  // namespace

TEST_F(PopupWindowsTest, EveryDropDownShowsUnderItsEditorAndTakesTheMouse) {
  using TOpen = std::function<TOpened(PopupWindowsTest*)>;
  // Clicks on the opened popup: what it chose; then the check of the result.
  using TPick = std::function<void(TWinControl*)>;
  using TCheckResult = std::function<void(PopupWindowsTest*)>;

  const auto grid_editor = [](const char* Field, bool ByKey) -> TOpen {
    return [Field, ByKey](PopupWindowsTest* t) {
      TDBGridInplaceEdit* e = t->OpenCell(Field);
      if (e == nullptr) return TOpened{};
      if (ByKey) SendKey(e, Qt::Key_Down, Qt::AltModifier);
      else ClickScreen(Centre(e->ButtonControl(0)));
      TWinControl* popup = e->DataList();
      if (e->EditKind() == ekCalendar) popup = e->Calendar();
      if (e->EditKind() == ekCalculator) popup = e->Calculator();
      if (e->EditKind() == ekPickList) popup = e->PickListBox();
      return TOpened{e, e->ListVisible() ? popup : nullptr};
    };
  };
  const TPick day20 = [](TWinControl* P) {
    auto* c = static_cast<TPopupMonthCalendarEh*>(P);
    for (int y = 1; y < c->ClientHeight(); y += 2)
      for (int x = 1; x < c->ClientWidth(); x += 2) {
        TDateTime d = -1;
        if (c->HitTest(Point(x, y), &d) == MCHT_CALENDARDATE && d == EncodeDate(2024, 3, 20))
          return ClickScreen(c->ClientToScreen({x, y}));
      }
    ADD_FAILURE() << "no day 20 in the calendar";
  };
  const TPick seven_plus_eight = [](TWinControl* P) {
    auto* calc = static_cast<TPopupCalculatorEh*>(P);
    // The Ok key reads "=" while the sum waits, then "Ok", which accepts.
    for (const char* caption : {"7", "+", "8", "=", "Ok"}) {
      TSpeedButtonEh* key = calc->spEqual;
      for (int i = 0; i < calc->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TSpeedButtonEh*>(calc->Controls(i)); b != nullptr && b->Caption() == caption)
          key = b;
      ASSERT_EQ(key->Caption(), caption);
      ClickScreen(Centre(key));
    }
  };
  const auto list_row = [](int Row) -> TPick {
    return [Row](TWinControl* P) { ClickScreen(ListRow(static_cast<TPopupListboxEh*>(P), Row)); };
  };
  const TPick unit_row_2 = [](TWinControl* P) {
    auto* g = static_cast<TPopupDataGridEh*>(P);
    for (int y = 0; y < g->ClientHeight(); ++y)
      if (g->RowAtY(y) == 1) return ClickScreen(g->ClientToScreen({g->ClientWidth() / 3, y + 3}));
    ADD_FAILURE() << "no second row in the lookup list";
  };
  // Down leaves the record: what its cells show is posted.
  const auto posted = [](const char* Expr, const char* Value) -> TCheckResult {
    return [Expr, Value](PopupWindowsTest* t) {
      if (TDBGridInplaceEdit* e = t->grid_->DBInplaceEditor(); e != nullptr && e->Visible()) SendKey(e, Qt::Key_Down);
      if (t->ds_->State() != dsBrowse) t->ds_->Post();
      EXPECT_EQ(t->Server(Expr), Value);
    };
  };
  // Text typed into an editor drops down its recent entries.
  const auto typed = [](TWinControl* Host, const char* Text, const std::function<TWinControl*()>& Popup) {
    TypeKeys(Host, Text);
    return TOpened{Host, Popup()};
  };

  const struct {
    const char* name;
    TOpen open;
    TPick pick;
    TCheckResult check;
  } cases[] = {
      {"calendar, the cell's button", grid_editor("DDAY", false), day20, posted("DDAY", "2024-03-20")},
      {"calendar, Alt+Down", grid_editor("DDAY", true), day20, posted("DDAY", "2024-03-20")},
      {"calculator, the cell's button", grid_editor("PRICE", false), seven_plus_eight, posted("PRICE", "15.00")},
      {"calculator, Alt+Down", grid_editor("PRICE", true), seven_plus_eight, posted("PRICE", "15.00")},
      {"pick list", grid_editor("KIND", false), list_row(1), posted("KIND", "Выпечка")},
      {"lookup list", grid_editor("UNIT", false), unit_row_2, posted("UNIT_ID", "2")},
      {"recent entries of the cell",
       [&](PopupWindowsTest* t) {
         TDBGridInplaceEdit* e = t->OpenCell("NAME");
         e->SelectAll();
         return typed(e, "М", [e] { return e->MRUListBox(); });
       },
       list_row(1), posted("NAME", "Мука")},
      {"the filter row's list",
       [](PopupWindowsTest* t) {
         const TRect r = t->grid_->CellRect(t->grid_->IndicatorOffset() + t->Column("UNIT_ID")->Index(),
                                            t->grid_->TitleOffset() - 1);
         ClickScreen(t->grid_->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
         TInplaceFilterEditEh* f = t->grid_->FilterEditor();
         if (f == nullptr || !f->Visible()) return TOpened{};
         ClickScreen(Centre(f->ButtonControl(0)));
         return TOpened{f, f->PopupListbox()};
       },
       [this](TWinControl* P) {
         const int i = grid_->FilterEditor()->Items()->IndexOf("(Not empty)");
         ASSERT_GE(i, 0);
         ClickScreen(ListRow(static_cast<TPopupListboxEh*>(P), i));
       },
       [](PopupWindowsTest* t) { EXPECT_EQ(t->grid_->FilterEditor()->Text(), "<>Null"); }},
      {"combo box",
       [](PopupWindowsTest* t) {
         ClickScreen(Centre(t->kind_->ButtonControl(0)));
         return TOpened{t->kind_, t->kind_->PopupListbox()};
       },
       list_row(2), posted("KIND", "Молочное")},
      {"recent entries of the edit box",
       [&](PopupWindowsTest* t) {
         ClickScreen(Centre(t->name_));
         t->name_->SelectAll();
         return typed(t->name_, "См", [t] { return t->name_->MRUListBox(); });
       },
       list_row(0), posted("NAME", "Сметана")},
  };
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (ds_->State() != dsBrowse) ds_->Cancel();
    grid_->HideEditor();
    grid_->SetFocus();
    ds_->First();
    const TOpened o = c.open(this);
    ASSERT_NE(o.popup, nullptr) << "nothing dropped down";
    QWidget* window = o.popup->WindowWidget();
    EXPECT_TRUE(window->isWindow()) << "a window of its own";
    EXPECT_TRUE(IsDropDownWindow(o.popup));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(IsWindowVisible(o.popup->Handle()));
    TRect r;
    ASSERT_TRUE(GetWindowRect(o.popup->Handle(), &r));
    const TRect host = ScreenRect(o.host);
    EXPECT_GE(r.Top, host.Bottom - 4) << "below the editor";
    EXPECT_LE(r.Top, host.Bottom);
    EXPECT_GE(r.Left, host.Left) << "at its left edge";
    EXPECT_LE(r.Left, host.Left + 4);
    EXPECT_TRUE(screen.contains(QRect(r.Left, r.Top, r.Width(), r.Height()))) << "on the screen";
    EXPECT_EQ(QApplication::topLevelAt(Q(Centre(o.popup))), window) << "on top where it shows";
    c.pick(o.popup);
    EXPECT_FALSE(window->isVisible()) << "closed by the click";
    c.check(this);
  }
}

// Where the screen has no room below the editor the drop-down opens above
// it, and still takes the clicks.
TEST_F(PopupWindowsTest, WithNoRoomBelowTheDropDownOpensAboveTheEditor) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The first record's cells 20 pixels above the screen's bottom.
  const int below_form = Cell("DDAY", grid_->TitleOffset()).Y - form_->Top();
  form_->SetTop(screen.bottom() - 20 - below_form);
  QCoreApplication::processEvents();
  grid_->SetFocus();
  TDBGridInplaceEdit* e = OpenCell("DDAY");
  ASSERT_NE(e, nullptr);
  ClickScreen(Centre(e->ButtonControl(0)));
  TPopupMonthCalendarEh* cal = e->Calendar();
  ASSERT_TRUE(cal != nullptr && e->ListVisible());
  TRect r;
  ASSERT_TRUE(GetWindowRect(cal->Handle(), &r));
  EXPECT_EQ(r.Bottom, ScreenRect(e).Top);
  EXPECT_EQ(r.Left, ScreenRect(e).Left);
  EXPECT_EQ(QApplication::topLevelAt(Q(Centre(cal))), cal->WindowWidget());
  ClickScreen(Centre(e->ButtonControl(0)));  // closes it without a choice
  EXPECT_FALSE(e->ListVisible());
}

// A press on the cell's button held while the editor hides (Enter) keeps
// the mouse; the next press goes to the button of the hidden editor, which
// drops nothing down (its calendar showed with no editor under it).
TEST_F(PopupWindowsTest, AHiddenEditorsButtonDropsNothingDown) {
  for (const char* field : {"DDAY", "PRICE"}) {
    SCOPED_TRACE(field);
    TDBGridInplaceEdit* e = OpenCell(field);
    ASSERT_NE(e, nullptr);
    const TPoint button = Centre(e->ButtonControl(0));
    QWidget* top = QApplication::topLevelAt(Q(button));
    ASSERT_NE(top, nullptr);
    QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, top->mapFromGlobal(Q(button)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(e->ListVisible());
    for (int i = 0; i < 3 && e->Visible(); ++i) SendKey(grid_->DBInplaceEditor(), Qt::Key_Return);
    ASSERT_FALSE(e->Visible());
    ASSERT_FALSE(e->ListVisible());
    const TPoint cell = Cell("ID", grid_->TitleOffset() + 1);
    QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, top->mapFromGlobal(Q(cell)));
    QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, top->mapFromGlobal(Q(cell)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(e->ListVisible());
    for (TWinControl* popup : {static_cast<TWinControl*>(e->Calendar()), static_cast<TWinControl*>(e->Calculator())})
      if (popup != nullptr && popup->HandleAllocated()) EXPECT_FALSE(popup->WindowWidget()->isVisible());
    if (ds_->State() != dsBrowse) ds_->Cancel();
  }
}
