// The lookup list driven as a user drives it, on a shown form: keys typed
// into the list and its find box, the list or the box freed first, Ctrl+Delete
// answered in the message window, and what reaches the data field or the
// list table read back on another attachment.
#include <gtest/gtest.h>

#include <QApplication>

#include <functional>

#include "datalayer/B_DbL.h"
#include "datalayer/F_DBFind.h"
#include "framework/Bstdctrl.h"
#include "platform/rtl/Locale.h"
#include "tests/datalayer/DataLayerFixture.h"
#include "tests/platform/gui/GuiFixture.h"
#include "tests/support/QtInput.h"

namespace {

class LookupListInputTest : public dltest::TDataLayerTest<LookupListInputTest> {
 public:
  static std::vector<std::string> Tables() {
    return {
        "create table ANIMAL (ID integer not null primary key, NAME varchar(40))",
        "create table PICK (ID integer not null primary key, ANIMAL_ID integer, PLANT_ID integer)",
        "create table PLANT (ID integer not null primary key, NAME varchar(40))",
        "insert into PLANT values (7, 'Удалённый сад')",
        "insert into PLANT values (8, 'Ёлка')",
        "insert into PICK values (1, null, null)",
        "create function B_UPPER(S varchar(200)) returns varchar(200) as begin return upper(:S); end",
    };
  }

 protected:
  void SetUp() override {
    dltest::TDataLayerTest<LookupListInputTest>::SetUp();
    InitializeUnits({&unit_DBGridEh});
    TFIBTransaction* tr = db_->DefaultTransaction();
    tr->StartTransaction();
    fbtest::ExecSQL(tr, "delete from ANIMAL");
    // Every name holds an "и"; by name "Ёвин" comes first.
    for (const char* row : {"(1, 'Ёвин')", "(2, 'Ёжик')", "(3, 'Ёжиков')", "(4, 'Ёлкин')", "(5, 'Ива')"})
      fbtest::ExecSQL(tr, String("insert into ANIMAL values ") + row);
    fbtest::ExecSQL(tr, "update PICK set ANIMAL_ID = null, PLANT_ID = null");
    tr->Commit();

    host_ = TForm::CreateNew(form_);
    host_->SetBounds(0, 0, 400, 300);
    list_ = NewQuery("select ID, NAME from ANIMAL order by NAME");
    list_->UpdateSQL()->SetText("update ANIMAL set NAME = ?NAME where ID = ?OLD_ID");
    list_->DeleteSQL()->SetText("delete from ANIMAL where ID = ?OLD_ID");
    list_->SetAutoCommit(true);
    list_src_ = new TDataSource(form_);
    list_src_->SetDataSet(list_);
    data_ = NewQuery("select ID, ANIMAL_ID, PLANT_ID from PICK");
    data_->UpdateSQL()->SetText("update PICK set ANIMAL_ID = ?ANIMAL_ID, PLANT_ID = ?PLANT_ID where ID = ?OLD_ID");
    data_->SetAutoCommit(true);
    data_src_ = new TDataSource(form_);
    data_src_->SetDataSet(data_);
    grid_ = NewList();
  }

  TB_DBLookupList* NewList() {
    auto* list = new TB_DBLookupList(host_);
    list->SetParent(host_);
    list->SetBounds(0, 0, 300, 200);
    TB_DBDataLink* link = list->DBDataLink();
    link->SetListSource(list_src_);
    link->SetListFieldLink("ID");
    link->SetListFieldFind("NAME");
    link->SetDataSource(data_src_);
    link->SetDataField("ANIMAL_ID");
    return list;
  }
  TB_CustomMaskEdit* NewFindBox() {
    auto* box = Create<TB_CustomMaskEdit>(host_);
    box->SetParent(host_);
    box->SetBounds(0, 210, 150, 22);
    return box;
  }
  // The list made anew with a find box before it in the focus order, which
  // selects its text on entry and counts its entries in Entered.
  TB_CustomMaskEdit* ListWithFindBoxBefore(int& Entered) {
    delete grid_;
    TB_CustomMaskEdit* box = NewFindBox();
    grid_ = NewList();
    box->SetAutoSelect(true);
    box->SetOnEnter([&Entered](TObject*) { ++Entered; });
    grid_->SetFindControl(box);
    return box;
  }
  void OpenAndFocus(TWinControl* Control) {
    list_->Open();
    data_->Open();
    ASSERT_TRUE(ShowWithFocusIn(host_, Control));
  }
  // Keys as the window system sends them: to whatever holds the focus.
  // (A character beyond 16 bits comes from a key of no key code.)
  static void Type(const String& Utf8) {
    for (char32_t ch : Utf8ToUtf32(Utf8))
      Key(ch > 0xFFFF ? Qt::Key_unknown : QChar(ch).toUpper().unicode(), Qt::NoModifier, QString::fromUcs4(&ch, 1));
  }
  // A left click in the middle of a data row's first cell.
  static void ClickRow(TCustomDBGridEh* Grid, int Row) {
    const TRect r = Grid->CellRect(Grid->IndicatorOffset(), Grid->TitleOffset() + Row);
    QWidget* w = Grid->Widget();
    QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    if (QWidget* c = w->childAt(p)) {
      p = c->mapFrom(w, p);
      w = c;
    }
    Press(w, p);
    Release(w, p);
  }
  static void Key(int QtKey, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = {}) {
    QWidget* to = QApplication::focusWidget();
    ASSERT_NE(to, nullptr);
    SendKey(to, QtKey, Mods, Text);
  }
  // A field of the PICK row read on another attachment.
  Variant PickedOnServer(const String& Field = "ANIMAL_ID") {
    TB_Query* check = NewQuery("select " + Field + " from PICK where ID = 1", Connect());
    check->Open();
    return check->FieldByName(Field)->Value();
  }
  TDataSource* PlantSource() {
    auto* plant = NewQuery("select ID, NAME from PLANT order by NAME");
    plant->Open();
    auto* src = new TDataSource(form_);
    src->SetDataSet(plant);
    return src;
  }

  TForm* host_ = nullptr;
  TB_Query* list_ = nullptr;
  TDataSource* list_src_ = nullptr;
  TB_Query* data_ = nullptr;
  TDataSource* data_src_ = nullptr;
  TB_DBLookupList* grid_ = nullptr;
};

// A letter typed into the list opens the grid's cell editor; the list is
// then freed, alone or with its form.
TEST_F(LookupListInputTest, ListTypedIntoIsFreed) {
  dltest::TMsgAnswerer answer;
  for (bool with_form : {false, true}) {
    SCOPED_TRACE(with_form ? "with its form" : "alone");
    if (grid_ == nullptr) {
      host_ = TForm::CreateNew(form_);
      host_->SetBounds(0, 0, 400, 300);
      grid_ = NewList();
    }
    OpenAndFocus(grid_);
    Type("ё");
    ASSERT_NE(grid_->InplaceEditor(), nullptr);
    if (with_form) delete host_;
    else delete grid_;
    grid_ = nullptr;
    Application->ProcessMessages();
    if (!with_form) delete host_;
    host_ = nullptr;
  }
  EXPECT_TRUE(answer.Shown.empty());
}

// Whichever of the list and its find box goes first, the other one keeps
// working without it; a list and a box joined later agree: the box shows
// the list's search, or the list searches the box's text.
TEST_F(LookupListInputTest, ListOrFindBoxFreedFirst) {
  for (bool list_first : {true, false}) {
    SCOPED_TRACE(list_first ? "list freed" : "find box freed");
    if (grid_ == nullptr) grid_ = NewList();
    TB_CustomMaskEdit* box = NewFindBox();
    int host_changes = 0;
    grid_->SetFindControl(box);
    list_->Open();
    data_->Open();
    if (list_first) {
      delete grid_;
      grid_ = nullptr;
      ASSERT_TRUE(ShowWithFocusIn(host_, box));
      Type("ж");
      EXPECT_EQ(box->Text(), "ж");
      // The box's event is the host's again.
      box->SetOnChange([&host_changes](TObject*) { ++host_changes; });
      Type("и");
      EXPECT_EQ(host_changes, 1);
      // A list given the box later searches what it holds.
      grid_ = NewList();
      grid_->SetFindControl(box);
      EXPECT_EQ(grid_->SearchText(), "жи");
      ASSERT_NE(grid_->ListQuery(), nullptr);
      EXPECT_EQ(Column(grid_->ListQuery(), "NAME"), "Ёжик,Ёжиков");
      delete grid_;
      grid_ = nullptr;
      delete box;
    } else {
      delete box;
      EXPECT_EQ(grid_->FindControl(), nullptr);
      ASSERT_TRUE(ShowWithFocusIn(host_, grid_));
      Type("ёж");
      EXPECT_EQ(grid_->SearchText(), "ёж");
      // A box attached again shows the search typed meanwhile and goes on
      // from it.
      box = NewFindBox();
      grid_->SetFindControl(box);
      EXPECT_EQ(box->Text(), "ёж");
      EXPECT_EQ(grid_->SearchText(), "ёж");
      Type("и");
      EXPECT_EQ(box->Text(), "ёжи");
      EXPECT_EQ(grid_->SearchText(), "ёжи");
    }
  }
}

// A find box takes every key typed into the list whole: the list's cell
// editor taking the key first must not move the focus through the box.
TEST_F(LookupListInputTest, KeysTypedIntoTheListReachTheFindBoxWhole) {
  int entered = 0;
  TB_CustomMaskEdit* box = ListWithFindBoxBefore(entered);
  ASSERT_TRUE(grid_->Options().Contains(dgEditing));
  OpenAndFocus(grid_);
  entered = 0;  // the form showed with the focus in the box first
  Type("ёжи");
  EXPECT_EQ(box->Text(), "ёжи");
  EXPECT_EQ(grid_->SearchText(), "ёжи");
  EXPECT_EQ(entered, 0);
  Key(Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
  EXPECT_EQ(box->Text(), "ёж");
  EXPECT_EQ(grid_->SearchText(), "ёж");
  ASSERT_NE(grid_->ListQuery(), nullptr);
  EXPECT_EQ(Column(grid_->ListQuery(), "NAME"), "Ёжик,Ёжиков");
  grid_->ListQuery()->First();
  EXPECT_EQ(grid_->ListQuery()->FieldByName("NAME")->AsString(), "Ёжик");
  // Typing takes the current row: the one the search found.
  EXPECT_EQ(grid_->DBDataLink()->Value().AsInteger(), 2);
  data_->Post();
  EXPECT_EQ(PickedOnServer().AsInteger(), 2);
}

// Esc in the list gives up its search; what is typed next goes on in the
// find box, which keeps the focus out and its text unselected while the
// list's window is made anew for the new search (its scroll bars change).
TEST_F(LookupListInputTest, TypingAfterEscGoesOnInTheFindBox) {
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::ControlModifier | Qt::AltModifier}) {
    SCOPED_TRACE(mods == Qt::NoModifier ? "Esc" : "Ctrl+Alt+Esc");
    int entered = 0;
    TB_CustomMaskEdit* box = ListWithFindBoxBefore(entered);
    OpenAndFocus(grid_);
    list_->FullRefresh(true);  // the list's fields made anew
    entered = 0;
    Type("ёжц");
    EXPECT_EQ(grid_->SearchText(), "ёжц");
    Key(Qt::Key_Escape, mods, mods == Qt::NoModifier ? QString(QChar(27)) : QString());
    Type("ик");
    EXPECT_EQ(box->Text(), "ёжцик");
    EXPECT_EQ(entered, 0);
    EXPECT_TRUE(grid_->Focused() || (grid_->InplaceEditor() != nullptr && grid_->InplaceEditor()->Focused()));
    list_->Close();
    data_->Close();
    delete box;
  }
}

// Typing takes the row its search found; a search the server refuses (the
// host's filter is no condition) shows its error and takes no row, neither
// then nor on Enter, in the list alone and through its find box.
TEST_F(LookupListInputTest, ASearchThatFailsTakesNoRow) {
  dltest::TMsgAnswerer answer;
  for (bool with_box : {false, true}) {
    for (const char* filter : {"((", with_box ? "ID > 2" : "ID > 1"}) {
      SCOPED_TRACE(testing::Message() << (with_box ? "find box, " : "list alone, ") << filter);
      answer.Shown.clear();
      const String before = VarToStr(PickedOnServer());
      delete grid_;
      TB_CustomMaskEdit* box = with_box ? NewFindBox() : nullptr;
      grid_ = NewList();
      if (box != nullptr) grid_->SetFindControl(box);
      grid_->SetOnDBFilter([filter](TObject*) { return String(filter); });
      OpenAndFocus(grid_);
      Type("ё");
      ASSERT_TRUE(ShowWithFocusIn(host_, grid_));  // the offscreen windows activate nothing by themselves
      Key(Qt::Key_Return);  // after a failed search Enter takes no row either
      const bool refused = String(filter) == "((";
      EXPECT_EQ(answer.Shown.size(), refused ? 1u : 0u);
      // The first row the filter leaves whose name holds "ё" (by name).
      const String found = with_box ? "3" : "2";
      EXPECT_EQ(data_->State(), refused ? dsBrowse : dsEdit);
      if (data_->State() == dsEdit) data_->Post();
      EXPECT_EQ(VarToStr(PickedOnServer()), refused ? before : found);
      data_->Close();
      list_->Close();
      delete box;
    }
  }
}

// Esc in the list ends its search but leaves the find box's text; the focus
// through the box selects it, and the same character typed into the list over
// it leaves the box as it was. Typing takes the first row of the search of
// what the box holds, also after the binding took another list source
// meanwhile; a list with no field to search takes none.
TEST_F(LookupListInputTest, TypingTakesOnlyARowOfTheSearchOfTheBoxsText) {
  dltest::TMsgAnswerer answer;
  struct TCase {
    const char* name;
    const char* source;  // the list source taken after Esc ("": none taken)
    const char* find;    // the binding's search field
    int taken;           // 0: none
  } const cases[] = {
      {"Esc", "", "NAME", 2},
      {"Esc, then another list source", "select ID, NAME from ANIMAL where ID >= 3 order by ID desc", "NAME", 3},
      {"no field to search", "", "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const String before = VarToStr(PickedOnServer());
    delete grid_;
    TB_CustomMaskEdit* box = NewFindBox();
    grid_ = NewList();
    grid_->DBDataLink()->SetListFieldFind(c.find);
    box->SetAutoSelect(true);
    grid_->SetFindControl(box);
    OpenAndFocus(grid_);
    if (*c.find != 0) {
      Type("ж");
      EXPECT_EQ(grid_->SearchText(), "ж");
      EXPECT_EQ(grid_->DBDataLink()->Value().AsInteger(), 2);
      data_->Cancel();
      Key(Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
      EXPECT_EQ(grid_->SearchText(), "");
      EXPECT_EQ(box->Text(), "ж");
      // Into the box (which selects its text) and back into the list.
      ASSERT_TRUE(ShowWithFocusIn(host_, box));
      ASSERT_TRUE(ShowWithFocusIn(host_, grid_));
      EXPECT_GT(box->SelLength(), 0);
    }
    if (*c.source != 0) {
      auto* other = NewQuery(c.source);
      other->Open();
      auto* src = new TDataSource(form_);
      src->SetDataSet(other);
      grid_->DBDataLink()->SetListSource(src);
      ASSERT_TRUE(ShowWithFocusIn(host_, grid_));
    }
    Type("ж");
    EXPECT_EQ(box->Text(), "ж");
    if (c.taken == 0) {
      EXPECT_EQ(data_->State(), dsBrowse);
      EXPECT_EQ(VarToStr(PickedOnServer()), before);
    } else {
      EXPECT_EQ(grid_->SearchText(), "ж");
      EXPECT_EQ(data_->State(), dsEdit);
      if (data_->State() == dsEdit) data_->Post();
      EXPECT_EQ(PickedOnServer().AsInteger(), c.taken);
    }
    data_->Close();
    list_->Close();
    delete box;
  }
  EXPECT_TRUE(answer.Shown.empty());
}

// A character beyond 16 bits (two UTF-16 units) typed into the list reaches
// the find box whole while the list's cell editor takes it too, and the row
// taken is one the search of the whole character shows.
TEST_F(LookupListInputTest, ACharacterOfTwoUnitsReachesTheFindBoxWhole) {
  TFIBTransaction* tr = db_->DefaultTransaction();
  tr->StartTransaction();
  fbtest::ExecSQL(tr, "insert into ANIMAL values (6, 'Рыбка 🐟')");
  tr->Commit();
  delete grid_;
  TB_CustomMaskEdit* box = NewFindBox();
  grid_ = NewList();
  grid_->SetFindControl(box);
  OpenAndFocus(grid_);
  Type("🐟");
  EXPECT_EQ(box->Text(), "🐟");
  EXPECT_EQ(grid_->SearchText(), "🐟");
  ASSERT_NE(grid_->ListQuery(), nullptr);
  EXPECT_EQ(Column(grid_->ListQuery(), "ID"), "6");
  EXPECT_EQ(grid_->DBDataLink()->Value().AsInteger(), 6);
  Type("ж");  // the next character joins no half left over
  EXPECT_EQ(box->Text(), "🐟ж");
  // Into the name's cell of a search select, which refuses an edit.
  box->SetText("");
  Type("ж");
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Right);
  ASSERT_NE(grid_->SelectedField(), nullptr);
  ASSERT_EQ(grid_->SelectedField()->FieldName(), "NAME");
  Type("🐟");
  EXPECT_EQ(box->Text(), "ж🐟");
  EXPECT_EQ(grid_->SearchText(), "ж🐟");

  // Without a find box the list's own search takes the whole character and
  // no row is taken on its first half.
  grid_->SetFindControl(nullptr);
  data_->Cancel();
  grid_->SetSearchText("");
  int takes = 0;
  grid_->SetOnClick([&takes](TObject*) { ++takes; });
  Type("🐟");
  EXPECT_EQ(grid_->SearchText(), "🐟");
  EXPECT_EQ(takes, 1);
  EXPECT_EQ(grid_->DBDataLink()->Value().AsInteger(), 6);
  data_->Post();
  EXPECT_EQ(PickedOnServer().AsInteger(), 6);
}

// A click on a row of the SQL frame's search takes it; the frame closes and
// lets its binding go from inside the search's own scroll: the search select
// and its data source outlive that notification, and the row reaches the
// server.
TEST_F(LookupListInputTest, AClickOnASearchFramesRowTakesItAndClosesTheFrame) {
  InitializeUnits({&unit_F_DBFind});
  dltest::TMsgAnswerer answer;
  auto* host = new dltest::TFrameHost(host_);
  host->SetParent(host_);
  host->SetBounds(0, 240, 40, 20);
  auto* frame = dynamic_cast<TFormDBFind*>(GetFindFormClass(false)(host_));
  ASSERT_NE(frame, nullptr);
  frame->SetParent(host_);
  frame->SetBounds(0, 0, 300, 200);
  OpenAndFocus(grid_);
  frame->Show();
  auto command = [frame](int Code, const void* Data) {
    frame->Perform(WM_FRAMECOMMAND, reinterpret_cast<WPARAM>(Data), Code);
  };
  const String text = "ёж";
  command(79, host);
  command(74, grid_->DBDataLink());
  command(18, &text);
  // (Walking the search would take rows: the list follows its cursor.)
  ASSERT_NE(frame->List->ListQuery(), nullptr);
  ASSERT_EQ(frame->List->ListQuery()->FieldByName("NAME")->AsString(), "Ёжик");
  ClickRow(frame->List, 1);  // Ёжиков
  EXPECT_EQ(grid_->DBDataLink()->Value().AsInteger(), 3);
  EXPECT_NE(frame->List->DBDataLink(), grid_->DBDataLink());  // closed: the binding let go
  EXPECT_EQ(frame->List->ListQuery(), nullptr);
  Application->ProcessMessages();
  ASSERT_FALSE(host->codes.empty());
  EXPECT_EQ(host->codes.front(), 77);
  EXPECT_NE(std::find(host->codes.begin(), host->codes.end(), 2), host->codes.end());
  data_->Post();
  EXPECT_EQ(PickedOnServer().AsInteger(), 3);
  EXPECT_TRUE(answer.Shown.empty());
}

// Ctrl+Delete during a search deletes the row shown highlighted, not the
// one the list table stands on; with no rows shown it deletes nothing.
TEST_F(LookupListInputTest, CtrlDeleteDeletesTheHighlightedRowOfASearch) {
  TFIBTransaction* tr = db_->DefaultTransaction();
  tr->StartTransaction();
  fbtest::ExecSQL(tr, "insert into ANIMAL values (100, 'Удаляемый А')");
  fbtest::ExecSQL(tr, "insert into ANIMAL values (101, 'Удаляемый Б')");
  tr->Commit();
  dltest::TMsgAnswerer answer(1);  // "Да"
  OpenAndFocus(grid_);
  ASSERT_TRUE(list_->Locate("ID", 101, {}));
  Type("удал");
  ASSERT_NE(grid_->ListQuery(), nullptr);
  ASSERT_EQ(grid_->DataSource()->DataSet(), grid_->ListQuery());
  grid_->ListQuery()->First();
  ASSERT_EQ(grid_->ListQuery()->FieldByName("ID")->AsInteger(), 100);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(answer.Shown.size(), 1u);
  EXPECT_NE(answer.Shown[0].Text.find("Вы уверены, что хотите удалить данные?"), String::npos);
  auto ids = [this] {
    TB_Query* q = NewQuery("select ID from ANIMAL where ID >= 100 order by ID", Connect());
    q->Open();
    return Column(q, "ID");
  };
  EXPECT_EQ(ids(), "101");
  ASSERT_NE(grid_->ListQuery(), nullptr);
  EXPECT_EQ(Column(grid_->ListQuery(), "ID"), "101");  // the search shows what is left

  ASSERT_TRUE(ShowWithFocusIn(host_, grid_));  // the offscreen windows activate nothing by themselves
  Type("щщщ");  // no rows shown
  ASSERT_EQ(grid_->DataSource()->DataSet(), nullptr);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(answer.Shown.size(), 1u);
  EXPECT_EQ(ids(), "101");
}

// The host list follows its list table's cursor, but only the user's click,
// key or typing takes a row: a move made by code, a refresh, or a search
// frame whose rebind runs a failing search (its message window answered)
// takes none; the failed search leaves the host list's row alone, and the
// frame, showing no row, takes none when the host accepts.
TEST_F(LookupListInputTest, ARowTheCursorIsMovedToByCodeIsNotTaken) {
  InitializeUnits({&unit_F_DBFind});
  dltest::TMsgAnswerer answer;
  // A binding with columns: its frame gets a tab each, and the tab chosen
  // on a rebind searches.
  for (const char* field : {"NAME", "ID"}) grid_->Columns()->Add()->SetFieldName(field);
  auto* frame = dynamic_cast<TFormDBFind*>(GetFindFormClass(false)(host_));
  ASSERT_NE(frame, nullptr);
  frame->SetParent(host_);
  frame->SetBounds(0, 0, 300, 200);
  const String filter = "((";
  struct TCase {
    const char* name;
    std::function<void()> move;
    bool error;
  } const cases[] = {
      {"frame rebind with a broken filter, then the host's take",
       [&] {
         ASSERT_TRUE(list_->Locate("ID", 5, {}));
         frame->Show();
         frame->Perform(WM_FRAMECOMMAND, reinterpret_cast<WPARAM>(&filter), 76);
         frame->Perform(WM_FRAMECOMMAND, reinterpret_cast<WPARAM>(grid_->DBDataLink()), 74);
         EXPECT_EQ(list_->FieldByName("ID")->AsInteger(), 5);  // the host list's row stays
         // The frame's list shows no row: there is none to take.
         EXPECT_EQ(frame->List->DataSource(), nullptr);
         frame->Perform(WM_FRAMECOMMAND, 0, 40);
         frame->Perform(WM_FRAMECOMMAND, 0, 74);
         frame->Hide();
       },
       true},
      {"Locate by the host", [&] { ASSERT_TRUE(list_->Locate("ID", 5, {})); }, false},
      {"list table reopened", [&] { list_->Close(); list_->Open(); }, false},
  };
  OpenAndFocus(grid_);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    answer.Shown.clear();
    ASSERT_TRUE(ShowWithFocusIn(host_, grid_));
    ClickRow(grid_, 2);  // Ёжиков
    ASSERT_EQ(data_->State(), dsEdit);
    data_->Post();
    ASSERT_EQ(PickedOnServer().AsInteger(), 3);
    c.move();
    EXPECT_EQ(answer.Shown.size(), c.error ? 1u : 0u);
    EXPECT_EQ(data_->State(), dsBrowse);
    if (data_->State() == dsEdit) data_->Post();
    EXPECT_EQ(PickedOnServer().AsInteger(), 3);
    data_->Edit();
    data_->FieldByName("ANIMAL_ID")->Clear();
    data_->Post();
  }
}

// A search frame rebound to another binding, or a host list whose binding
// takes another list source, searches again: the row taken is one of the
// new list, never one of the old search.
TEST_F(LookupListInputTest, ARebindDropsTheOldSearch) {
  InitializeUnits({&unit_F_DBFind});
  dltest::TMsgAnswerer answer;
  TFIBTransaction* tr = db_->DefaultTransaction();
  tr->StartTransaction();
  fbtest::ExecSQL(tr, "insert into ANIMAL values (100, 'Удаляемый')");
  tr->Commit();
  list_->Open();
  data_->Open();
  auto* host = new dltest::TFrameHost(host_);
  host->SetParent(host_);
  host->Handle();
  auto* frame = dynamic_cast<TFormDBFind*>(GetFindFormClass(false)(host_));
  ASSERT_NE(frame, nullptr);
  frame->SetParent(host_);
  auto command = [frame](int Code, const void* Data) {
    frame->Perform(WM_FRAMECOMMAND, reinterpret_cast<WPARAM>(Data), Code);
  };
  TB_DBDataLink* animal = grid_->DBDataLink();
  TB_DBDataLink plant(nullptr, nullptr);
  plant.SetListSource(PlantSource());
  plant.SetListFieldLink("ID");
  plant.SetListFieldFind("NAME");
  plant.SetDataSource(data_src_);
  plant.SetDataField("PLANT_ID");
  const String text = "удал";

  command(79, host);
  command(74, animal);
  command(18, &text);
  command(40, nullptr);  // row 100 taken
  EXPECT_EQ(animal->Value().AsInteger(), 100);
  command(74, &plant);
  command(18, &text);  // the same text, another list
  ASSERT_NE(frame->List->ListQuery(), nullptr);
  EXPECT_EQ(Column(frame->List->ListQuery(), "ID"), "7");
  frame->List->ListQuery()->First();
  frame->Perform(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(plant.Value().AsInteger(), 7);
  data_->Post();
  EXPECT_EQ(PickedOnServer("PLANT_ID").AsInteger(), 7);
  EXPECT_EQ(PickedOnServer("ANIMAL_ID").AsInteger(), 100);
  command(74, nullptr);

  // The host list: its search over ANIMAL, then its list source PLANT.
  grid_->SetSearchText(text);
  ASSERT_NE(grid_->ListQuery(), nullptr);
  TDataSource* plants = PlantSource();
  animal->SetListSource(plants);
  EXPECT_EQ(grid_->ListQuery(), nullptr);
  EXPECT_EQ(grid_->SearchText(), "");
  EXPECT_EQ(grid_->DataSource(), plants);
  grid_->SetSearchText(text);
  ASSERT_NE(grid_->ListQuery(), nullptr);
  EXPECT_EQ(Column(grid_->ListQuery(), "ID"), "7");
}

}  // namespace
