// Selected records over a Firebird table, chosen with indicator clicks and
// Ctrl+clicks and deleted with Ctrl+Delete and the confirmation answered, and
// selected rectangles copied, cleared and pasted over with the keys; what the
// server keeps is read back on another attachment.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEh.h"
#include "grid/datagrid/DBGridEhImpExp.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/GuiInternal.h"
#include "tests/grid/datagrid/AnswerDialog.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFirebirdFixture.h"

namespace {

// Holds Ctrl down for the messages sent meanwhile.
class TCtrlHeld {
 public:
  TCtrlHeld() { SetKeyDown(VK_CONTROL, true); }
  ~TCtrlHeld() { SetKeyDown(VK_CONTROL, false); }
};

class SelectionFirebirdTest : public TGridFirebirdTest<SelectionFirebirdTest> {
 public:
  static std::vector<std::string> Tables() {
    return {"create table SEL_T (ID integer not null primary key, NAME varchar(20))",
            "create table SEL_EMPTY (ID integer not null primary key, NAME varchar(20))",
            "create table SEL_COLS (ID integer not null primary key, NAME varchar(20), CODE varchar(20), "
            "NOTE varchar(20))"};
  }

 protected:
  void SetUp() override {
    file_->Exec({"delete from SEL_T", "delete from SEL_EMPTY",
                 "execute block as declare i integer = 1; begin while (i <= 10) do begin "
                 "insert into SEL_T values (:i, 'row ' || :i); i = i + 1; end end"});
  }
  // Fields: the columns besides ID, each with its parameter.
  void Open(const String& Table = "SEL_T", const std::vector<String>& Fields = {"NAME"},
            TCacheModelKind Model = cmkStandard) {
    String list, params, sets;
    for (const String& f : Fields) {
      list += ", " + f;
      params += ", ?" + f;
      sets += String(sets.empty() ? "" : ", ") + f + " = ?" + f;
    }
    SetUpGrid("select ID" + list + " from " + Table + " order by ID");
    ds_->CacheModelOptions()->SetCacheModelKind(Model);
    InitializeUnits({&unit_DBGridEhImpExp});  // the clipboard formats
    // A refresh sees what other attachments committed.
    db_->DefaultTransaction()->TRParams()->SetText("write\nnowait\nread_committed\nrec_version");
    ds_->InsertSQL()->SetText("insert into " + Table + " (ID" + list + ") values (?ID" + params + ")");
    ds_->UpdateSQL()->SetText("update " + Table + " set " + sets + " where ID = ?OLD_ID");
    ds_->DeleteSQL()->SetText("delete from " + Table + " where ID = ?OLD_ID");
    ds_->RefreshSQL()->SetText("select ID" + list + " from " + Table + " where ID = ?OLD_ID");
    ds_->SetOptions(ds_->Options() + TpFIBDsOptions{poRefreshDeletedRecord});
    ds_->SetAutoCommit(true);
    grid_->SetOptions(grid_->Options() + TDBGridOptions{dgMultiSelect});
    ds_->Open();
  }
  // Rows 1..Count in SEL_T.
  static void FillRows(int Count) {
    file_->Exec({"delete from SEL_T", "execute block as declare i integer = 1; begin while (i <= " +
                                          std::to_string(Count) +
                                          ") do begin insert into SEL_T values (:i, 'row ' || :i); i = i + 1; end end"});
  }
  // "1,2,...,Last" without the IDs of Gone.
  static std::string AllBut(int Last, const std::vector<int>& Gone) {
    std::string ids;
    for (int id = 1; id <= Last; ++id) {
      if (std::find(Gone.begin(), Gone.end(), id) != Gone.end()) continue;
      ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    return ids;
  }
  // The IDs the server keeps, seen from another attachment.
  static std::string Kept(const std::string& Table = "SEL_T") {
    return file_->QueryValue("select list(ID, ',') from (select ID from " + Table + " order by ID)");
  }
  int Id() const { return ds_->FieldByName("ID")->AsInteger(); }
  // The grid row (from 0) that shows the record with this ID.
  int RowOf(int ID) {
    TGridDataLinkEh* link = grid_->DataLink();
    const int saved = link->ActiveRecord();
    int row = -1;
    for (int i = 0; i < link->RecordCount() && row < 0; ++i) {
      link->SetActiveRecord(i);
      if (Id() == ID) row = i;
    }
    link->SetActiveRecord(saved);
    EXPECT_GE(row, 0) << "ID " << ID << " is not shown";
    return row;
  }
  // A left click on the indicator cell of a data row, Ctrl held or not.
  void ClickIndicator(int DataRow, bool Ctrl) {
    const TRect r = grid_->CellRect(0, grid_->TitleOffset() + DataRow);
    const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
    const WPARAM keys = Ctrl ? MK_CONTROL : 0;
    if (Ctrl) SetKeyDown(VK_CONTROL, true);
    grid_->Perform(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y));
    grid_->Perform(WM_LBUTTONUP, keys, MAKELPARAM(x, y));
    if (Ctrl) SetKeyDown(VK_CONTROL, false);
  }
  void CtrlClickId(int ID) { ClickIndicator(RowOf(ID), true); }
  // Ctrl+Delete with the confirmation answered OK; the question asked.
  String CtrlDelete() {
    String question;
    AnswerDialog answer(mrOk, &question);
    {
      TCtrlHeld ctrl;
      grid_->Perform(WM_KEYDOWN, VK_DELETE, 0);
    }
    EXPECT_EQ(answer.Answered(), 1);
    return question;
  }
  std::vector<int> SelectedIds() {
    std::vector<int> ids;
    TBookmarkListEh* rows = grid_->SelectedRows();
    const TBookmark saved = ds_->GetBookmark();
    for (int i = 0; i < rows->Count(); ++i) {
      ds_->GotoBookmark(rows->Items(i));
      ids.push_back(Id());
    }
    ds_->GotoBookmark(saved);
    return ids;
  }
  void DeleteScenario(bool EditAction);
  // A left click on the NAME cell of the record with this ID, Shift held or not.
  void ClickName(int ID, bool Shift) {
    const TRect r = grid_->CellRect(grid_->IndicatorOffset() + 1, grid_->TitleOffset() + RowOf(ID));
    const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
    const WPARAM keys = Shift ? MK_SHIFT : 0;
    SetKeyDown(VK_SHIFT, Shift);
    grid_->Perform(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y));
    grid_->Perform(WM_LBUTTONUP, keys, MAKELPARAM(x, y));
    SetKeyDown(VK_SHIFT, false);
  }
  void Key(Word VK, std::vector<Word> Held) {
    for (Word k : Held) SetKeyDown(k, true);
    grid_->Perform(WM_KEYDOWN, VK, 0);
    for (Word k : Held) SetKeyDown(k, false);
  }
  // Every ID with its NAME, as the server keeps them.
  static std::string Names() {
    return file_->QueryValue(
        "select list(ID || '=' || coalesce(NAME, 'null'), ',') from (select ID, NAME from SEL_T order by ID)");
  }
  // The copied text of the NAMEs of the records from ID First to Last that
  // the server keeps, Hidden left out.
  static String CopiedNames(int First, int Last, int Hidden) {
    return "NAME\r\n" + file_->QueryValue("select list(NAME, ascii_char(13) || ascii_char(10)) from (select NAME "
                                           "from SEL_T where ID between " + std::to_string(First) + " and " +
                                           std::to_string(Last) + " and ID <> " + std::to_string(Hidden) +
                                           " order by ID)");
  }
};

// Both ways to delete the selected records (Ctrl+Delete, and the delete
// edit action) remove exactly those records, also after a selected record
// was deleted on its own.
void SelectionFirebirdTest::DeleteScenario(bool EditAction) {
  Open();
  if (EditAction) grid_->SetEditActions(TDBGridEhEditActions{geaDeleteEh});
  // Row 2 alone selected and deleted: the list forgets it.
  ClickIndicator(RowOf(2), false);
  EXPECT_EQ(SelectedIds(), std::vector<int>{2});
  EXPECT_EQ(CtrlDelete(), "Delete record?");
  EXPECT_EQ(Kept(), "1,3,4,5,6,7,8,9,10");
  EXPECT_EQ(grid_->SelectedRows()->Count(), 0);
  // 6 and 8 selected: both go, and nothing else.
  CtrlClickId(6);
  CtrlClickId(8);
  EXPECT_EQ(SelectedIds(), (std::vector<int>{6, 8}));
  EXPECT_EQ(CtrlDelete(), "Delete all selected records?");
  EXPECT_EQ(Kept(), "1,3,4,5,7,9,10");
  EXPECT_EQ(grid_->SelectedRows()->Count(), 0);
  EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
  // A selected record deleted through the dataset leaves the list.
  CtrlClickId(3);
  CtrlClickId(5);
  ds_->Locate("ID", 3, {});
  ds_->Delete();
  EXPECT_EQ(SelectedIds(), std::vector<int>{5});
  CtrlClickId(9);
  EXPECT_EQ(CtrlDelete(), "Delete all selected records?");
  EXPECT_EQ(Kept(), "1,4,7,10");
}

TEST_F(SelectionFirebirdTest, CtrlDeleteRemovesExactlyTheSelectedRecords) { DeleteScenario(false); }
TEST_F(SelectionFirebirdTest, DeleteActionRemovesExactlyTheSelectedRecords) { DeleteScenario(true); }

// One selected record that is not the current one: that record goes, not
// the current one.
TEST_F(SelectionFirebirdTest, OneSelectedRecordIsTheOneDeleted) {
  Open();
  CtrlClickId(4);
  CtrlClickId(7);
  CtrlClickId(7);  // unselected again; 7 is current
  ASSERT_EQ(Id(), 7);
  EXPECT_EQ(CtrlDelete(), "Delete record?");
  EXPECT_EQ(Kept(), "1,2,3,5,6,7,8,9,10");
}

// The empty dataset's row is no record: clicking it selects nothing, so the
// records appended afterwards are not deleted with the one selected.
TEST_F(SelectionFirebirdTest, EmptyDatasetRowIsNeverSelected) {
  Open("SEL_EMPTY");
  ClickIndicator(0, false);
  EXPECT_EQ(grid_->SelectedRows()->Count(), 0);
  for (int id : {1, 2}) {
    ds_->Append();
    ds_->FieldByName("ID")->SetAsInteger(id);
    ds_->Post();
  }
  CtrlClickId(2);
  EXPECT_EQ(SelectedIds(), std::vector<int>{2});
  EXPECT_EQ(CtrlDelete(), "Delete record?");
  EXPECT_EQ(Kept("SEL_EMPTY"), "1");
}

// The list follows the dataset's order: after a local sort it answers for
// every selected record, takes no duplicate and deletes only its records.
TEST_F(SelectionFirebirdTest, ListFollowsALocalSort) {
  Open();
  for (int id : {2, 4, 6}) CtrlClickId(id);
  ds_->DoSort({"ID"}, {false});
  ds_->First();
  ASSERT_EQ(Id(), 10);
  for (int id = 1; id <= 10; ++id) {
    ds_->Locate("ID", id, {});
    EXPECT_EQ(grid_->SelectedRows()->CurrentRowSelected(), id % 2 == 0 && id <= 6) << id;
  }
  CtrlClickId(2);  // unselects it
  CtrlClickId(2);  // and selects it again, once
  EXPECT_EQ(SelectedIds(), (std::vector<int>{6, 4, 2}));
  EXPECT_EQ(CtrlDelete(), "Delete all selected records?");
  EXPECT_EQ(Kept(), "1,3,5,7,8,9,10");
}

// A full refresh reads the rows anew: the bookmarks of the former cursor
// name other rows, so the selection does not survive it, and a row deleted
// meanwhile on the server shifts nothing into it.
TEST_F(SelectionFirebirdTest, RefreshDropsTheFormerCursorsBookmarks) {
  Open();
  CtrlClickId(3);
  CtrlClickId(5);
  file_->Exec("delete from SEL_T where ID = 1");
  ds_->FullRefresh(true);
  EXPECT_EQ(grid_->SelectedRows()->Count(), 0);
  CtrlClickId(8);
  CtrlClickId(9);
  EXPECT_EQ(CtrlDelete(), "Delete all selected records?");
  EXPECT_EQ(Kept(), "2,3,4,5,6,7,10");
}

// A rectangle whose corner record goes (deleted with Ctrl+Delete, deleted on
// the server and refreshed, hidden by a filter) is dropped: copy, the delete
// of the selection and paste do not walk from or towards that record into
// records the user never selected, and Shift extends from where the user is.
TEST_F(SelectionFirebirdTest, RectangleGoesWithItsCornerRecord) {
  enum Gone { kCtrlDelete, kServerRefresh, kFilter };
  const struct {
    Gone gone;
    int corner;       // 6 is the shift corner (current), 3 the anchor
    bool page_down;  // extended with Shift+PgDn, else with a Shift+click on 8
  } cases[] = {{kCtrlDelete, 6, false}, {kServerRefresh, 6, true}, {kFilter, 6, false}, {kFilter, 3, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "way " << k.gone << ", corner " << k.corner);
    if (form_ != nullptr) {
      TearDown();
      form_ = nullptr;
      SetUp();
    }
    Open();
    grid_->SetEditActions(TDBGridEhEditActions{geaCopyEh, geaPasteEh});
    ClickName(3, false);
    ClickName(6, true);
    ASSERT_EQ(grid_->Selection()->SelectionType(), gstRectangle);
    ASSERT_EQ(Id(), 6);
    switch (k.gone) {
      case kCtrlDelete:
        EXPECT_EQ(CtrlDelete(), "Delete record?");
        break;
      case kServerRefresh:
        file_->Exec("delete from SEL_T where ID = 6");
        ds_->Refresh();
        break;
      case kFilter:
        ds_->SetFilter("ID <> " + std::to_string(k.corner));
        ds_->SetFiltered(true);
        break;
    }
    const std::string names = Names();
    const int at = Id();
    EXPECT_EQ(at, k.corner == 6 ? 7 : 6);
    EXPECT_EQ(grid_->Selection()->SelectionType(), gstNon);
    TGridDataLinkEh* link = grid_->DataLink();
    const int shown = link->ActiveRecord();
    link->SetActiveRecord(RowOf(4));
    EXPECT_FALSE(grid_->Selection()->DataCellSelected(1, ds_->GetBookmark())) << "no cell shows selected";
    link->SetActiveRecord(shown);

    // Copy: nothing selected, nothing copied.
    Clipboard()->SetAsText("before");
    Key('C', {VK_CONTROL});
    EXPECT_EQ(Clipboard()->AsText(), "before");
    // Delete: no cells to clear; the current record is offered instead.
    grid_->SetEditActions(TDBGridEhEditActions{geaCopyEh, geaPasteEh, geaDeleteEh});
    {
      String asked;
      AnswerDialog cancel(mrCancel, &asked);
      Key(VK_DELETE, {VK_CONTROL});
      EXPECT_EQ(asked, "Delete record?");
    }
    EXPECT_EQ(Names(), names);
    // Paste: from the current cell, as with no selection.
    Clipboard()->SetAsText("x\r\ny");
    Key('V', {VK_CONTROL});
    EXPECT_EQ(file_->QueryValue("select NAME from SEL_T where ID = " + std::to_string(at)), "x");
    EXPECT_EQ(file_->QueryValue("select NAME from SEL_T where ID = " + std::to_string(at + 1)), "y");
    EXPECT_EQ(file_->QueryValue("select list(NAME) from (select NAME from SEL_T where ID in (3, 4) order by ID)"), "row 3,row 4");
    // Shift extends a new rectangle from the current cell.
    ASSERT_EQ(Id(), at);
    if (k.page_down) Key(VK_NEXT, {VK_SHIFT});
    else ClickName(8, true);
    ASSERT_EQ(grid_->Selection()->SelectionType(), gstRectangle);
    const int last = Id();
    Key('C', {VK_CONTROL});
    EXPECT_EQ(Clipboard()->AsText(), CopiedNames(at, last, k.corner));
  }
}

// Columns ID (hidden), NAME, CODE, NOTE: a rectangle from NAME of record 2
// to CODE of record 3, and a selection of the columns NAME and NOTE whose
// NOTE is hidden afterwards. Copy, paste and Ctrl+Delete work on exactly
// the visible columns selected, also when the program frees a column before
// the rectangle after it was selected.
TEST_F(SelectionFirebirdTest, SelectionsNameExactlyTheVisibleColumnsSelected) {
  enum Kind { kRect, kRectColumnFreed, kColumnsOneHidden };
  enum Op { kCopy, kPaste, kClear };
  const struct {
    Kind kind;
    Op op;
    const char* expect;  // the clipboard's text, or the rows the server keeps
  } cases[] = {
      {kRect, kCopy, "NAME\tCODE\r\nn2\tc2\r\nn3\tc3"},
      {kRect, kPaste, "1=n1/c1/x1,2=A/B/x2,3=C/D/x3,4=n4/c4/x4"},
      {kRect, kClear, "1=n1/c1/x1,2=-/-/x2,3=-/-/x3,4=n4/c4/x4"},
      {kRectColumnFreed, kCopy, "NAME\tCODE\r\nn2\tc2\r\nn3\tc3"},
      {kRectColumnFreed, kPaste, "1=n1/c1/x1,2=A/B/x2,3=C/D/x3,4=n4/c4/x4"},
      {kRectColumnFreed, kClear, "1=n1/c1/x1,2=-/-/x2,3=-/-/x3,4=n4/c4/x4"},
      {kColumnsOneHidden, kCopy, "NAME\r\nn1\r\nn2\r\nn3\r\nn4"},
      {kColumnsOneHidden, kPaste, "1=A/c1/x1,2=C/c2/x2,3=n3/c3/x3,4=n4/c4/x4"},
      {kColumnsOneHidden, kClear, "1=-/c1/x1,2=-/c2/x2,3=-/c3/x3,4=-/c4/x4"},
  };
  auto rows = [] {
    return file_->QueryValue(
        "select list(ID || '=' || coalesce(NAME, '-') || '/' || coalesce(CODE, '-') || '/' || coalesce(NOTE, '-'), "
        "',') from (select * from SEL_COLS order by ID)");
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "selection " << k.kind << ", operation " << k.op);
    if (form_ != nullptr) {
      TearDown();
      form_ = nullptr;
    }
    file_->Exec({"delete from SEL_COLS",
                 "execute block as declare i integer = 1; begin while (i <= 4) do begin "
                 "insert into SEL_COLS values (:i, 'n' || :i, 'c' || :i, 'x' || :i); i = i + 1; end end"});
    Open("SEL_COLS", {"NAME", "CODE", "NOTE"});
    grid_->SetEditActions(TDBGridEhEditActions{geaCopyEh, geaPasteEh, geaDeleteEh});
    grid_->SetBounds(0, 0, 480, 200);
    for (const char* f : {"ID", "NAME", "CODE", "NOTE"}) grid_->Columns()->Add()->SetFieldName(f);
    grid_->Columns()->Items(0)->SetVisible(false);
    auto cell = [&](int Column, int ID) {
      const TRect r = grid_->CellRect(grid_->DataToRawColumn(Column), grid_->TitleOffset() + RowOf(ID));
      return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    };
    auto click = [&](TPoint P, WPARAM Keys) {
      SetKeyDown(VK_SHIFT, (Keys & MK_SHIFT) != 0);
      SetKeyDown(VK_CONTROL, (Keys & MK_CONTROL) != 0);
      grid_->Perform(WM_LBUTTONDOWN, MK_LBUTTON | Keys, MAKELPARAM(P.X, P.Y));
      grid_->Perform(WM_LBUTTONUP, Keys, MAKELPARAM(P.X, P.Y));
      SetKeyDown(VK_SHIFT, false);
      SetKeyDown(VK_CONTROL, false);
    };
    TColumnEh* note = grid_->Columns()->Items(3);
    if (k.kind == kColumnsOneHidden) {
      for (int c : {1, 3}) {
        const TRect r = grid_->CellRect(grid_->DataToRawColumn(c), 0);
        click(TPoint{(r.Left + r.Right) / 2, r.Bottom - 2}, c == 1 ? 0 : MK_CONTROL);
      }
      ASSERT_EQ(grid_->Selection()->SelectionType(), gstColumns);
      ASSERT_EQ(grid_->Selection()->Columns()->Count(), 2);
      note->SetVisible(false);
    } else {
      click(cell(1, 2), 0);
      click(cell(2, 3), MK_SHIFT);
      ASSERT_EQ(grid_->Selection()->SelectionType(), gstRectangle);
      if (k.kind == kRectColumnFreed) delete grid_->Columns()->Items(0);
      ASSERT_EQ(grid_->Selection()->SelectionType(), gstRectangle);
      // Painted selected: NAME and CODE of the records 2 and 3.
      TGridDataLinkEh* link = grid_->DataLink();
      const int shown = link->ActiveRecord();
      for (int id = 1; id <= 4; ++id) {
        link->SetActiveRecord(RowOf(id));
        for (TColumnEh* c : {grid_->Columns()->Items(grid_->Columns()->Count() - 3),
                             grid_->Columns()->Items(grid_->Columns()->Count() - 2), note}) {
          const bool selected = (id == 2 || id == 3) && c != note;
          EXPECT_EQ(grid_->Selection()->DataCellSelected(c->Index(), ds_->GetBookmark()), selected)
              << id << " " << c->FieldName();
        }
      }
      link->SetActiveRecord(shown);
    }
    switch (k.op) {
      case kCopy:
        Key('C', {VK_CONTROL});
        EXPECT_EQ(Clipboard()->AsText(), k.expect);
        break;
      case kPaste:
        Clipboard()->SetAsText("A\tB\r\nC\tD");
        Key('V', {VK_CONTROL});
        EXPECT_EQ(rows(), k.expect);
        break;
      case kClear: {
        String asked;
        AnswerDialog ok(mrOk, &asked);
        Key(VK_DELETE, {VK_CONTROL});
        EXPECT_EQ(asked, k.kind == kColumnsOneHidden ? "Clear selected columns?" : "Clear selected cells?");
        EXPECT_EQ(rows(), k.expect);
        break;
      }
    }
  }
}

// Cached updates that keep deleted records in view: Ctrl+A and Ctrl+Delete
// delete every record once (the one deleted before not again) and end; the
// applied updates leave the table empty.
TEST_F(SelectionFirebirdTest, DeletingAllKeepsDeletedRecordsInViewAndEnds) {
  Open();
  ds_->Close();
  ds_->SetAutoCommit(false);
  ds_->SetCachedUpdates(true);
  ds_->SetUpdateRecordTypes(TFIBUpdateRecordTypes{cusUnmodified, cusModified, cusInserted, cusDeleted});
  ds_->Open();
  int deletes = 0;
  ds_->SetBeforeDelete([&](TDataSet*) { ++deletes; });
  grid_->SetEditActions(TDBGridEhEditActions{geaSelectAllEh, geaDeleteEh});
  // Record 3 deleted on its own first; it stays in view, and Ctrl+Delete
  // on it again deletes nothing.
  ClickIndicator(RowOf(3), false);
  EXPECT_EQ(CtrlDelete(), "Delete record?");
  ASSERT_EQ(RowOf(3), 2);
  Key(VK_DELETE, {VK_CONTROL});
  EXPECT_EQ(deletes, 1);
  Key('A', {VK_CONTROL});
  ASSERT_EQ(grid_->Selection()->SelectionType(), gstAll);
  EXPECT_EQ(CtrlDelete(), "Delete all records?");
  EXPECT_EQ(deletes, 10);
  EXPECT_EQ(Kept(), "1,2,3,4,5,6,7,8,9,10") << "nothing applied yet";
  ds_->ApplyUpdates();
  if (db_->DefaultTransaction()->Active()) db_->DefaultTransaction()->Commit();
  EXPECT_EQ(Kept(), "");
}

// Selected records the filter hides are kept: the delete removes only the
// selected records the user sees.
TEST_F(SelectionFirebirdTest, FilterHidesSelectedRecordsFromTheDelete) {
  Open();
  CtrlClickId(3);
  CtrlClickId(7);
  ds_->SetFilter("ID > 5");
  ds_->SetFiltered(true);
  EXPECT_EQ(SelectedIds(), std::vector<int>{7});
  CtrlClickId(9);
  EXPECT_EQ(CtrlDelete(), "Delete all selected records?");
  EXPECT_EQ(Kept(), "1,2,3,4,5,6,8,10");
  ds_->SetFiltered(false);
  EXPECT_EQ(grid_->SelectedRows()->Count(), 0);
}

}  // namespace

// The limited cache model holds a window of the rows: the selection names
// the very records the user selected wherever the window stood, also after
// a selected record's key changed, and Ctrl+Delete deletes exactly those.
TEST_F(SelectionFirebirdTest, LimitedCacheSelectionNamesTheSelectedRecords) {
  FillRows(300);
  Open("SEL_T", {"NAME"}, cmkLimitedBufferSize);
  ds_->UpdateSQL()->SetText("update SEL_T set ID = ?ID, NAME = ?NAME where ID = ?OLD_ID");
  ASSERT_TRUE(ds_->Locate("ID", 150, {}));
  CtrlClickId(150);
  // Its key changed (the grid edits nothing while records are selected).
  ds_->Edit();
  ds_->FieldByName("ID")->SetAsInteger(1500);
  ds_->Post();
  ASSERT_TRUE(ds_->Locate("ID", 200, {}));
  EXPECT_EQ(file_->QueryValue("select list(ID) from SEL_T where ID in (150, 1500)"), "1500");
  EXPECT_FALSE(grid_->SelectedRows()->CurrentRowSelected());
  EXPECT_FALSE(grid_->Selection()->DataCellSelected(0, ds_->GetBookmark()));
  ASSERT_TRUE(ds_->Locate("ID", 1500, {}));
  EXPECT_TRUE(grid_->SelectedRows()->CurrentRowSelected());
  ASSERT_TRUE(ds_->Locate("ID", 200, {}));
  EXPECT_EQ(CtrlDelete(), "Delete record?");
  EXPECT_EQ(Kept(), AllBut(300, {150}));
}

// Records selected after the window moved (a Locate, Ctrl+End) are each
// selected once, every other record answers unselected, and Ctrl+Delete
// deletes exactly them.
TEST_F(SelectionFirebirdTest, LimitedCacheSelectionAcrossWindows) {
  // How the window moved before the records are reached by Locate and
  // Ctrl+clicked (after Ctrl+End the last one is clicked where it shows).
  const struct {
    const char* how;
    std::function<void()> start;
    std::vector<int> located;
  } ways[] = {
      {"Locate", [this] { ASSERT_TRUE(ds_->Locate("ID", 150, {})); }, {2, 5, 300}},
      {"Ctrl+End",
       [this] {
         Key(VK_END, {VK_CONTROL});
         CtrlClickId(300);
       },
       {2, 5}},
  };
  const std::vector<int> chosen{2, 5, 300};
  Open("SEL_T", {"NAME"}, cmkLimitedBufferSize);
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    ds_->Close();
    FillRows(300);
    ds_->Open();
    way.start();
    for (int id : way.located) {
      ASSERT_TRUE(ds_->Locate("ID", id, {}));
      CtrlClickId(id);
    }
    EXPECT_EQ(grid_->SelectedRows()->Count(), 3);
    ds_->DisableControls();
    std::vector<int> selected;
    for (ds_->First(); !ds_->Eof(); ds_->Next())
      if (grid_->SelectedRows()->CurrentRowSelected()) selected.push_back(Id());
    ds_->EnableControls();
    EXPECT_EQ(selected, chosen);
    EXPECT_EQ(CtrlDelete(), "Delete all selected records?");
    EXPECT_EQ(Kept(), AllBut(300, chosen));
  }
}

// Every record of the limited model selected with Ctrl+Shift+End, most
// of them beyond the window of records held. After each change of the
// dataset the list checks all its bookmarks at once (the window's marks read once, not
// for each bookmark: a selection of hundreds of records took seconds): it
// answers exactly as each bookmark on its own, keeps the records in order,
// drops those a filter hides and the one another attachment deleted beyond
// the window, and Ctrl+Delete deletes exactly the rest.
TEST_F(SelectionFirebirdTest, LimitedCacheSelectionOfEveryRecordChecksItselfExactly) {
  FillRows(300);
  Open("SEL_T", {"NAME"}, cmkLimitedBufferSize);
  ds_->Close();
  ds_->CacheModelOptions()->SetBufferChunks(40);
  ds_->Open();
  Key(VK_END, {VK_CONTROL, VK_SHIFT});
  ASSERT_EQ(grid_->SelectedRows()->Count(), 300);
  std::vector<TBookmark> all;
  for (int i = 0; i < 300; ++i) all.push_back(grid_->SelectedRows()->Items(i));
  // Beside each bookmark on its own, the window near the start and the end.
  for (const int at : {20, 290}) {
    ASSERT_TRUE(ds_->Locate("ID", at, {}));
    std::vector<bool> each;
    for (const TBookmark& b : all) each.push_back(ds_->BookmarkValid(b));
    EXPECT_EQ(ds_->BookmarksValid(all), each);
    EXPECT_EQ(std::count(each.begin(), each.end(), true), 300);
  }

  ASSERT_TRUE(ds_->Locate("ID", 20, {}));
  file_->Exec({"delete from SEL_T where ID = 250"});
  ds_->SetFilter("ID <> 7 and ID <> 200");
  ds_->SetFiltered(true);
  std::vector<int> expected;
  for (int id = 1; id <= 300; ++id)
    if (id != 7 && id != 200 && id != 250) expected.push_back(id);
  EXPECT_EQ(grid_->SelectedRows()->Count(), 297);
  EXPECT_EQ(SelectedIds(), expected);
  ASSERT_TRUE(ds_->Locate("ID", 20, {}));
  EXPECT_EQ(CtrlDelete(), "Delete all selected records?");
  ds_->SetFiltered(false);
  EXPECT_EQ(Kept(), "7,200");
}
