// A lookup column over a Firebird table of 10 000 Cyrillic names: the cell
// editor drops the popup data grid, typing finds the row, Enter writes the
// key (read back through another attachment after Post), Escape leaves the
// field alone, and the focus stays with the editor throughout.
#include <gtest/gtest.h>

#include <QApplication>

#include "grid/datagrid/DBGridEhImpExp.h"
#include "grid/datagrid/DBLookupGridsEh.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFirebirdFixture.h"
#include "tests/support/QtInput.h"

namespace {

class LookupColumnFirebirdTest : public TGridFirebirdTest<LookupColumnFirebirdTest> {
 public:
  static std::vector<std::string> Tables() {
    return {
        "create table CITY (CID integer not null primary key, CNAME varchar(30))",
        "execute block as declare i integer = 1; begin while (i <= 10000) do begin "
        "insert into CITY values (:i, 'Город ' || lpad(:i, 5, '0')); i = i + 1; end end",
        "update CITY set CNAME = 'Щукино' where CID = 7777",
        "update CITY set CNAME = 'Щёлково' where CID = 8888",
        "create table PERSON (PID integer not null primary key, PNAME varchar(20), CITY_ID integer)",
        "insert into PERSON values (1, 'Анна', 1)",
        "insert into PERSON values (2, 'Борис', 2)",
    };
  }

 protected:
  void SetUp() override {
    file_->Exec({"update PERSON set CITY_ID = 1 where PID = 1", "update PERSON set CITY_ID = 2 where PID = 2",
                 "update CITY set CNAME = 'Город 00003' where CID = 3"});
    SetUpGridLater();
  }
  // The grid, its lookup field and an editor on the lookup cell, the form
  // shown and the editor focused.
  void SetUpGridLater() {
    InitializeUnits({&unit_Forms, &unit_StdCtrls, &unit_ExtCtrls, &unit_ImgList});
    Application->Initialize();
    InitializeUnits({&unit_pFIBDataSet, &unit_DBGridEh});
    form_ = TForm::CreateNew(nullptr);
    form_->SetBounds(50, 50, 500, 300);
    db_ = fbtest::ConnectFIBDatabase(form_, file_->Path());
    look_ = new TpFIBDataSet(form_);
    look_->SetDatabase(db_);
    look_->SelectSQL()->SetText("select CID, CNAME from CITY order by CID");
    look_->Open();
    ds_ = new TpFIBDataSet(form_);
    ds_->SetDatabase(db_);
    ds_->SelectSQL()->SetText("select PID, PNAME, CITY_ID from PERSON order by PID");
    ds_->UpdateSQL()->SetText("update PERSON set PNAME = ?PNAME, CITY_ID = ?CITY_ID where PID = ?OLD_PID");
    ds_->SetAutoCommit(true);
    ds_->Prepare();
    for (int i = 0; i < ds_->FieldDefs()->Count(); ++i) ds_->FieldDefs()->Items(i)->CreateField(ds_);
    auto* f = new TStringField(ds_);
    f->SetFieldName("CITY_NAME");
    f->SetSize(30);
    f->SetFieldKind(fkLookup);
    f->SetLookupDataSet(look_);
    f->SetKeyFields("CITY_ID");
    f->SetLookupKeyFields("CID");
    f->SetLookupResultField("CNAME");
    f->SetDataSet(ds_);
    ds_->Open();
    src_ = new TDataSource(form_);
    src_->SetDataSet(ds_);
    grid_ = new TCustomDBGridEh(form_);
    grid_->SetBounds(0, 0, 480, 200);
    grid_->SetParent(form_);
    grid_->SetOptions(grid_->Options() + TDBGridOptions{dgAlwaysShowEditor});
    grid_->SetDataSource(src_);
    grid_->HandleNeeded();
    form_->Show();
    form_->Widget()->activateWindow();
    for (int i = 0; i < 500 && QApplication::activeWindow() != form_->Widget(); ++i) Application->ProcessMessages();
    grid_->SetFocus();
    grid_->SetSelectedField(ds_->FieldByName("CITY_NAME"));
    grid_->ShowEditor();
    edit_ = grid_->DBInplaceEditor();
    ASSERT_NE(edit_, nullptr);
    ASSERT_EQ(edit_->EditKind(), ekLookupList);
    ASSERT_TRUE(edit_->Focused());
  }
  TPopupDataGridEh* Popup() const { return dynamic_cast<TPopupDataGridEh*>(edit_->DataList()); }
  void ExpectFocusInGrid() const {
    TControl* focus = FindControl(GetFocus());
    EXPECT_TRUE(focus == edit_ || focus == grid_) << "the popup never takes the focus";
    EXPECT_TRUE(edit_->Focused());
  }
  std::string ServerCity(int Pid) const {
    return file_->QueryValue("select CITY_ID from PERSON where PID = " + std::to_string(Pid));
  }
  String CellText() const { return grid_->GetEditText(grid_->Col(), grid_->Row()); }

  TpFIBDataSet* look_ = nullptr;
  TDBGridInplaceEdit* edit_ = nullptr;
};

TEST_F(LookupColumnFirebirdTest, EditButtonDropsThePopupTypingFindsTheRowEnterWritesTheKey) {
  EXPECT_EQ(edit_->Text(), "Город 00001");
  ASSERT_GT(edit_->ButtonControlCount(), 0);
  TEditButtonControlEh* b = edit_->ButtonControl(0);
  const QPoint bp(b->Width() / 2, b->Height() / 2);
  Press(b->Widget(), bp);
  Release(b->Widget(), bp);
  ASSERT_TRUE(edit_->ListVisible());
  TPopupDataGridEh* p = Popup();
  ASSERT_NE(p, nullptr) << "the column's drop-down grid comes from the factory";
  EXPECT_TRUE(p->Visible());
  ASSERT_NE(p->ListSource(), nullptr);
  EXPECT_EQ(p->ListSource()->DataSet(), look_);
  EXPECT_EQ(look_->FieldByName("CID")->AsInteger(), 1) << "the popup opens on the field's key";
  ExpectFocusInGrid();

  // A Cyrillic prefix, case-insensitive, finds the row in the popup.
  TypeChars(edit_, "щу");
  EXPECT_EQ(edit_->Text(), "Щукино");
  EXPECT_EQ(edit_->SelText(), "кино");
  EXPECT_EQ(look_->FieldByName("CID")->AsInteger(), 7777);
  EXPECT_TRUE(edit_->ListVisible());
  ExpectFocusInGrid();
  // Down in the open popup moves its row and the editor's text follows.
  SendKey(edit_, Qt::Key_Down);
  EXPECT_EQ(look_->FieldByName("CID")->AsInteger(), 7778);
  EXPECT_EQ(edit_->Text(), "Город 07778");
  SendKey(edit_, Qt::Key_Up);
  EXPECT_EQ(edit_->Text(), "Щукино");

  SendKey(edit_, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_FALSE(edit_->ListVisible());
  EXPECT_FALSE(p->Visible());
  EXPECT_EQ(ds_->State(), dsEdit);
  EXPECT_TRUE(src_->DataSet()->Modified() || grid_->DataLink()->Editing());
  EXPECT_EQ(grid_->LookupKeyValue().AsInteger(), 7777);
  EXPECT_EQ(grid_->EditText(), "Щукино");
  EXPECT_EQ(edit_->Text(), "Щукино");
  ExpectFocusInGrid();
  EXPECT_EQ(ServerCity(1), "1") << "nothing is written before Post";
  ds_->Post();
  EXPECT_EQ(ServerCity(1), "7777");
  EXPECT_EQ(ds_->FieldByName("CITY_NAME")->AsString(), "Щукино");
  EXPECT_EQ(CellText(), "Щукино");

  // A click on a popup row takes it: the popup closes through the editor.
  SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit_->ListVisible());
  const int y = p->RowAtY(2) >= 0 ? 2 : p->DefaultRowHeight() + 2;
  const int row = p->RowAtY(y + p->DefaultRowHeight());
  ASSERT_GE(row, 0);
  p->MouseDown(mbLeft, {ssLeft}, 10, y + p->DefaultRowHeight());
  p->MouseUp(mbLeft, {}, 10, y + p->DefaultRowHeight());
  EXPECT_FALSE(edit_->ListVisible());
  const int picked = grid_->LookupKeyValue().AsInteger();
  EXPECT_NE(picked, 7777);
  EXPECT_EQ(grid_->EditText(), file_->QueryValue("select CNAME from CITY where CID = " + std::to_string(picked)));
  ExpectFocusInGrid();
  ds_->Post();
  EXPECT_EQ(ServerCity(1), std::to_string(picked));
}

TEST_F(LookupColumnFirebirdTest, AltDownAndAltUpDropThePopupEscapeLeavesTheFieldUnchanged) {
  struct {
    int key;
    Qt::KeyboardModifiers mods;
  } drops[] = {{Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Up, Qt::AltModifier}};
  for (const auto& d : drops) {
    SCOPED_TRACE(d.key);
    SendKey(edit_, d.key, d.mods);
    ASSERT_TRUE(edit_->ListVisible());
    ASSERT_NE(Popup(), nullptr);
    EXPECT_TRUE(Popup()->Visible());
    ExpectFocusInGrid();
    // Browsing the popup shows its rows in the editor, not in the field.
    TypeChars(edit_, "щё");
    EXPECT_EQ(look_->FieldByName("CID")->AsInteger(), 8888);
    SendKey(edit_, Qt::Key_Down);
    EXPECT_EQ(look_->FieldByName("CID")->AsInteger(), 8889);
    SendKey(edit_, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_FALSE(edit_->ListVisible());
    EXPECT_FALSE(Popup()->Visible());
    ExpectFocusInGrid();
    // Escape puts back the cell's typed-ahead choice, not the browsed row.
    EXPECT_EQ(grid_->LookupKeyValue().AsInteger(), 8888);
    EXPECT_EQ(grid_->EditText(), "Щёлково");
    EXPECT_EQ(edit_->Text(), "Щёлково");
    ds_->Cancel();
    EXPECT_EQ(ds_->FieldByName("CITY_ID")->AsInteger(), 1);
    EXPECT_EQ(CellText(), "Город 00001");
  }
  // Dropped and escaped without typing: nothing changes at all.
  SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit_->ListVisible());
  SendKey(edit_, Qt::Key_Down);
  SendKey(edit_, Qt::Key_Down);
  EXPECT_EQ(edit_->Text(), "Город 00003");
  SendKey(edit_, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_FALSE(edit_->ListVisible());
  EXPECT_EQ(edit_->Text(), "Город 00001");
  EXPECT_EQ(ds_->FieldByName("CITY_ID")->AsInteger(), 1);
  EXPECT_NE(ds_->State(), dsEdit);
  ExpectFocusInGrid();
  // Alt+Down on the open popup accepts, like Enter; on the second record.
  ds_->Next();
  SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit_->ListVisible());
  SendKey(edit_, Qt::Key_Down);
  SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
  EXPECT_FALSE(edit_->ListVisible());
  EXPECT_EQ(grid_->EditText(), "Город 00003");
  ds_->Post();
  EXPECT_EQ(ds_->FieldByName("CITY_ID")->AsInteger(), 3);
  EXPECT_EQ(ServerCity(2), "3");
  EXPECT_EQ(ServerCity(1), "1");
}

// The popup is open when its list dataset closes or goes, or when the grid
// itself goes: nothing it holds is used after that.
TEST_F(LookupColumnFirebirdTest, OpenPopupOutlivesNothingItPointsTo) {
  enum Gone { kListClosed, kListFreed, kGridFreed };
  for (Gone gone : {kListClosed, kListFreed, kGridFreed}) {
    SCOPED_TRACE(gone);
    if (gone != kListClosed) {
      // A fresh form for each case: the last one frees part of it.
      delete form_;
      form_ = nullptr;
      SetUpGridLater();
    }
    SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(edit_->ListVisible());
    TPopupDataGridEh* p = Popup();
    ASSERT_NE(p, nullptr);
    switch (gone) {
      case kListClosed:
        look_->Close();
        Application->ProcessMessages();
        TypeChars(edit_, "щ");
        SendKey(edit_, Qt::Key_Escape, Qt::NoModifier, "\x1b");
        EXPECT_FALSE(edit_->ListVisible());
        EXPECT_EQ(ds_->FieldByName("CITY_ID")->AsInteger(), 1);
        look_->Open();
        SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
        EXPECT_TRUE(edit_->ListVisible()) << "the popup drops again on the reopened list";
        SendKey(edit_, Qt::Key_Escape, Qt::NoModifier, "\x1b");
        break;
      case kListFreed:
        delete look_;
        look_ = nullptr;
        Application->ProcessMessages();
        EXPECT_TRUE(p->ListSource() == nullptr || p->ListSource()->DataSet() == nullptr);
        TypeChars(edit_, "щ");
        SendKey(edit_, Qt::Key_Escape, Qt::NoModifier, "\x1b");
        EXPECT_FALSE(edit_->ListVisible());
        EXPECT_EQ(ds_->FieldByName("CITY_ID")->AsInteger(), 1);
        break;
      case kGridFreed:
        delete grid_;
        grid_ = nullptr;
        edit_ = nullptr;
        Application->ProcessMessages();
        look_->Next();
        look_->Close();
        ds_->Next();
        Application->ProcessMessages();
        break;
    }
  }
}

// The drop-down shows the lookup dataset itself: one with an edit pending
// is not browsed (that would post the edit), and a browsed one is back on
// its record when the list closes, taken or not.
TEST_F(LookupColumnFirebirdTest, DropDownNeitherPostsNorMovesTheLookupDataSet) {
  look_->UpdateSQL()->SetText("update CITY set CNAME = ?CNAME where CID = ?OLD_CID");
  look_->SetAutoCommit(true);
  ASSERT_TRUE(look_->Locate("CID", 3, {}));
  look_->Edit();
  look_->FieldByName("CNAME")->SetAsString("правка");
  SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
  EXPECT_FALSE(edit_->ListVisible());
  EXPECT_EQ(look_->State(), dsEdit);
  EXPECT_EQ(look_->FieldByName("CID")->AsInteger(), 3);
  EXPECT_EQ(file_->QueryValue("select CNAME from CITY where CID = 3"), "Город 00003");
  look_->Cancel();

  for (bool take : {false, true}) {
    SCOPED_TRACE(take);
    ASSERT_TRUE(look_->Locate("CID", 9000, {}));
    SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(edit_->ListVisible());
    SendKey(edit_, Qt::Key_Down);
    SendKey(edit_, Qt::Key_Down);
    EXPECT_EQ(edit_->Text(), "Город 00003");
    if (take) SendKey(edit_, Qt::Key_Return, Qt::NoModifier, "\r");
    else SendKey(edit_, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_FALSE(edit_->ListVisible());
    EXPECT_EQ(look_->FieldByName("CID")->AsInteger(), 9000);
    EXPECT_EQ(look_->State(), dsBrowse);
  }
  EXPECT_EQ(grid_->LookupKeyValue().AsInteger(), 3);
  ds_->Post();
  EXPECT_EQ(ServerCity(1), "3");
}

// The next-value gestures of a lookup cell (the editor's double click with
// DblClickNextVal, Shift for the other way, and the halves of its up-down
// button) write the key of the list row before or after the cell's one,
// wrapping at the ends. The lookup dataset stays on its record; one with an
// edit pending is left alone: nothing steps and its edit is not posted.
TEST_F(LookupColumnFirebirdTest, NextValueGesturesNeitherPostNorMoveTheLookupDataSet) {
  TColumnEh* c = grid_->SelectedColumn();
  c->SetDblClickNextVal(true);
  enum Way { kDoubleClick, kShiftDoubleClick, kUpHalf, kDownHalf };
  auto gesture = [&](Way W) {
    const bool halves = W == kUpHalf || W == kDownHalf;
    c->SetButtonStyle(halves ? cbsUpDown : cbsAuto);
    grid_->HideEditor();
    grid_->ShowEditor();
    edit_ = grid_->DBInplaceEditor();
    ASSERT_EQ(edit_->EditKind(), halves ? ekUpDown : ekLookupList);
    if (!halves) {
      SendDoubleClick(edit_, TPoint{4, edit_->Height() / 2},
                      W == kShiftDoubleClick ? Qt::ShiftModifier : Qt::NoModifier);
      return;
    }
    TEditButtonControlEh* b = edit_->ButtonControl(0);
    const QPoint at(b->Width() / 2, W == kUpHalf ? 1 : b->Height() - 2);
    Press(b->Widget(), at);
    Release(b->Widget(), at);
  };
  auto set_city = [&](int Id) {
    ds_->Edit();
    ds_->FieldByName("CITY_ID")->SetAsInteger(Id);
    ds_->Post();
    ASSERT_EQ(ServerCity(1), std::to_string(Id));
  };
  const struct {
    Way way;
    int from, to;
  } cases[] = {{kDoubleClick, 5, 4},      {kShiftDoubleClick, 5, 6},     {kUpHalf, 5, 4},
               {kDownHalf, 5, 6},         {kDoubleClick, 1, 10000},      {kDownHalf, 10000, 1},
               {kUpHalf, 20000, 10000},   {kShiftDoubleClick, 20000, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "way " << k.way << " from " << k.from);
    set_city(k.from);
    ASSERT_TRUE(look_->Locate("CID", 9000, {}));
    gesture(k.way);
    EXPECT_EQ(ds_->FieldByName("CITY_ID")->AsInteger(), k.to);
    EXPECT_EQ(look_->FieldByName("CID")->AsInteger(), 9000) << "the lookup dataset stays on its record";
    EXPECT_EQ(edit_->Text(), file_->QueryValue("select CNAME from CITY where CID = " + std::to_string(k.to)));
    ds_->Post();
    EXPECT_EQ(ServerCity(1), std::to_string(k.to));
  }

  // An edit pending on the lookup dataset: no gesture steps, none posts it.
  look_->UpdateSQL()->SetText("update CITY set CNAME = ?CNAME where CID = ?OLD_CID");
  look_->SetAutoCommit(true);
  set_city(5);
  ASSERT_TRUE(look_->Locate("CID", 3, {}));
  look_->Edit();
  look_->FieldByName("CNAME")->SetAsString("правка");
  for (Way w : {kDoubleClick, kShiftDoubleClick, kUpHalf, kDownHalf}) {
    SCOPED_TRACE(w);
    gesture(w);
    EXPECT_EQ(look_->State(), dsEdit);
    EXPECT_EQ(look_->FieldByName("CID")->AsInteger(), 3);
    EXPECT_EQ(look_->FieldByName("CNAME")->AsString(), "правка");
    EXPECT_EQ(ds_->FieldByName("CITY_ID")->AsInteger(), 5);
    EXPECT_EQ(ds_->State(), dsBrowse) << "the record is not put in edit";
    EXPECT_EQ(file_->QueryValue("select CNAME from CITY where CID = 3"), "Город 00003");
  }
  look_->Cancel();
}

// The drop-down takes the column's special row, row count, titles and list
// fields; the special row picked in it is the cell's value, and a list the
// user resized gives the column its size.
TEST_F(LookupColumnFirebirdTest, DropDownTakesTheColumnsSettingsAndGivesBackItsSize) {
  TColumnEh* c = grid_->SelectedColumn();
  ASSERT_EQ(c->FieldName(), "CITY_NAME");
  c->DropDownSpecRow()->SetCellsText("(нет)");
  c->DropDownSpecRow()->SetVisible(true);
  c->SetDropDownRows(5);
  c->SetDropDownShowTitles(true);
  c->SetDropDownSizing(true);
  c->SetLookupDisplayFields("CNAME;CID");
  SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit_->ListVisible());
  TPopupDataGridEh* p = Popup();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->SpecRow()->Visible());
  EXPECT_EQ(p->SpecRow()->GetCellText(0), "(нет)");
  EXPECT_EQ(p->LookupRowCount(), 5);
  EXPECT_TRUE(p->ShowTitles());
  EXPECT_EQ(p->ListFieldName(), "CNAME;CID");
  ASSERT_EQ(p->Columns()->Count(), 2);
  EXPECT_EQ(p->Columns()->Items(0)->FieldName(), "CNAME");
  EXPECT_EQ(p->Columns()->Items(1)->FieldName(), "CID");
  // Up from the first row picks the special row; Enter takes it.
  SendKey(edit_, Qt::Key_Up);
  EXPECT_TRUE(p->SpecRowSelected());
  EXPECT_EQ(edit_->Text(), "(нет)");
  SendKey(edit_, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_FALSE(edit_->ListVisible());
  EXPECT_TRUE(VarIsNull(grid_->LookupKeyValue()));
  EXPECT_EQ(edit_->Text(), "(нет)");
  ds_->Post();
  EXPECT_EQ(file_->QueryValue("select coalesce(cast(CITY_ID as varchar(10)), 'null') from PERSON where PID = 1"),
            "null");

  // Resized by its grip, the list gives the column its rows and width.
  SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit_->ListVisible());
  TSizeGripEh* grip = p->SizeGrip();
  ASSERT_NE(grip, nullptr);
  const QPoint at(grip->Width() - 2, grip->Height() - 2);
  Press(grip->Widget(), at);
  MoveHeld(grip->Widget(), at + QPoint(40, 3 * p->DefaultRowHeight()));
  Release(grip->Widget(), at + QPoint(40, 3 * p->DefaultRowHeight()));
  const int rows = p->LookupRowCount(), width = p->Width();
  EXPECT_GT(rows, 5);
  SendKey(edit_, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_EQ(c->DropDownRows(), static_cast<Cardinal>(rows));
  EXPECT_EQ(c->DropDownWidth(), width);
  // Opened and closed without resizing, the sizes stay.
  SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(p->LookupRowCount(), rows);
  SendKey(edit_, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_EQ(c->DropDownRows(), static_cast<Cardinal>(rows));

  // A list of fewer rows than the column's count shows just those.
  look_->Close();
  look_->SelectSQL()->SetText("select CID, CNAME from CITY where CID <= 3 order by CID");
  look_->Open();
  look_->FetchAll();
  SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit_->ListVisible());
  EXPECT_EQ(p->LookupRowCount(), 3);
  SendKey(edit_, Qt::Key_Escape, Qt::NoModifier, "\x1b");
}

// The special row stands for Null and shows for a key the lookup dataset
// has no row of, alike in the painted cell, the cell's editor and the
// export; a city whose name is null is a row of the list and shows its
// empty name (the painted cell showed the special row). Dropped down and
// Enter at once, the record keeps the key the list lacks (found by the grid
// fuzz target).
TEST_F(LookupColumnFirebirdTest, KeyOfNoRowShowsTheSpecialRowAndEnterKeepsIt) {
  file_->Exec({"update CITY set CNAME = null where CID = 3", "update PERSON set CITY_ID = 3 where PID = 1",
               "update PERSON set CITY_ID = 99999 where PID = 2"});
  look_->Close();
  ds_->Close();
  db_->DefaultTransaction()->Commit();  // a snapshot of the rows as they are now
  look_->Open();
  ds_->Open();
  InitializeUnits({&unit_DBGridEhImpExp});
  grid_->SetSelectedField(ds_->FieldByName("CITY_NAME"));
  TColumnEh* c = grid_->SelectedColumn();
  ASSERT_EQ(c->FieldName(), "CITY_NAME");
  c->DropDownSpecRow()->SetCellsText("(нет)");
  c->DropDownSpecRow()->SetVisible(true);
  // The city cell of each record in a text export of all records.
  TMemoryStream s;
  DBGridEhExportToStream(&CreateDBGridEhExport<TDBGridEhExportAsText>, grid_, &s, true);
  const String text(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
  std::vector<String> exported;
  for (size_t from = text.find("\r\n"); from != String::npos;) {
    from += 2;
    const size_t end = text.find("\r\n", from);
    const String line = text.substr(from, end == String::npos ? String::npos : end - from);
    exported.push_back(line.substr(line.rfind('\t') + 1));
    from = end;
  }
  EXPECT_EQ(exported, (std::vector<String>{"", "(нет)"}));
  const struct {
    int pid;
    const char* shown;
  } cases[] = {{1, ""}, {2, "(нет)"}};
  grid_->SetFocus();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pid);
    SendKey(grid_, k.pid == 1 ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_EQ(ds_->FieldByName("PID")->AsInteger(), k.pid);
    EXPECT_EQ(c->GetDisplayText(), k.shown);
    grid_->ShowEditor();
    EXPECT_EQ(grid_->DBInplaceEditor()->Text(), k.shown);
  }
  edit_ = grid_->DBInplaceEditor();
  SendKey(edit_, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit_->ListVisible());
  EXPECT_TRUE(Popup()->SpecRowSelected());
  SendKey(edit_, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_FALSE(edit_->ListVisible());
  EXPECT_EQ(edit_->Text(), "(нет)");
  SendKey(grid_, Qt::Key_Up);
  EXPECT_EQ(ServerCity(2), "99999");
  EXPECT_EQ(ServerCity(1), "3");
}

}  // namespace
