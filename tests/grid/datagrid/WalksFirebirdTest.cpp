// Every walk over a grid's records with the dataset's controls disabled,
// started as a user starts it while a text typed into a cell is still
// pending there: the record is posted with what the cell shows (read back
// on another attachment), and a text its field refuses stops the walk with
// the field's message, before a delete's question is asked, and stays in the
// cell. And what the user types goes
// to a column the user sees: a hidden column never becomes the current one.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <QApplication>

#include "grid/datagrid/DBGridEhFindDlgs.h"
#include "grid/datagrid/DBGridEhImpExp.h"
#include "platform/gui/Clipbrd.h"
#include "platform/rtl/Locale.h"
#include "tests/grid/datagrid/AnswerDialog.h"
#include "tests/grid/datagrid/EditorInput.h"
#include "tests/grid/datagrid/GridFirebirdFixture.h"
#include "tests/platform/gui/GuiFixture.h"
#include "tests/support/TempDir.h"

namespace {

class WalksFirebirdTest : public TGridFirebirdTest<WalksFirebirdTest> {
 public:
  static std::vector<std::string> Tables() {
    return {"create table WALK_T (ID integer not null primary key, NAME varchar(20), QTY integer)"};
  }

 protected:
  void SetUp() override {
    SetUpGrid("select ID, NAME, QTY from WALK_T order by ID");
    InitializeUnits({&unit_DBGridEhImpExp, &unit_DBGridEhFindDlgs});
    db_->DefaultTransaction()->TRParams()->SetText("write\nnowait\nread_committed\nrec_version");
    ds_->InsertSQL()->SetText("insert into WALK_T (ID, NAME, QTY) values (?ID, ?NAME, ?QTY)");
    ds_->UpdateSQL()->SetText("update WALK_T set NAME = ?NAME, QTY = ?QTY where ID = ?OLD_ID");
    ds_->DeleteSQL()->SetText("delete from WALK_T where ID = ?OLD_ID");
    ds_->RefreshSQL()->SetText("select ID, NAME, QTY from WALK_T where ID = ?OLD_ID");
    ds_->SetAutoCommit(true);
    grid_->SetBounds(0, 0, 480, 260);
    for (const char* f : {"ID", "NAME", "QTY"}) grid_->Columns()->Add()->SetFieldName(f);
    grid_->Columns()->Items(2)->Footer()->SetValueType(fvtCount);
    grid_->SetFooterRowCount(1);
    // The filter row offers the values of NAME from the grid's own records.
    grid_->Columns()->Items(1)->STFilter()->SetListSource(src_);
  }
  // Six records; the dataset opened again on them.
  void Reset() {
    ds_->Close();
    file_->Exec({"delete from WALK_T", "execute block as declare i integer = 1; begin while (i <= 6) do begin "
                                       "insert into WALK_T values (:i, 'n' || :i, :i * 10); i = i + 1; end end"});
    ds_->Open();
  }
  // Every record as the server keeps it.
  static std::string Rows() {
    return file_->QueryValue(
        "select list(ID || '=' || coalesce(NAME, '-') || '/' || coalesce(QTY, '-'), ',') from "
        "(select * from WALK_T order by ID)");
  }
  TPoint CellCenter(int RawCol, int RawRow) {
    const TRect r = grid_->CellRect(RawCol, RawRow);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  TPoint DataCell(int Column, int DataRow) {
    return CellCenter(grid_->DataToRawColumn(Column), grid_->TitleOffset() + DataRow);
  }
  TColumnEh* Column(const String& Field) {
    for (int i = 0; i < grid_->Columns()->Count(); ++i)
      if (grid_->Columns()->Items(i)->FieldName() == Field) return grid_->Columns()->Items(i);
    return nullptr;
  }
  // Where the keys go: the cell editor when it has the focus, else the grid.
  TWinControl* Keys() {
    TDBGridInplaceEdit* e = grid_->DBInplaceEditor();
    return e != nullptr && e->Focused() ? static_cast<TWinControl*>(e) : grid_;
  }
  // Ctrl+Delete, a confirmation answered OK (counted in asked_).
  void CtrlDelete() {
    AnswerDialog ok(mrOk);
    SendKey(Keys(), Qt::Key_Delete, Qt::ControlModifier);
    asked_ += ok.Answered();
  }
  int asked_ = 0;
};

TEST_F(WalksFirebirdTest, TextPendingInACellReachesItsRecordBeforeEveryWalk) {
  const TDBGridEhAllowedSelections all{gstRecordBookmarks, gstRectangle, gstColumns, gstAll};
  TTempDir dir;
  const std::string file = dir.File("walk.txt");
  std::string exported;
  std::unique_ptr<TDatasetFieldValueListEh> values;
  auto export_as = [&](TDBGridEhExportClass Class) {
    TMemoryStream s;
    DBGridEhExportToStream(Class, grid_, &s, true);
    exported.assign(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
  };
  auto select_records_4_and_5 = [&] {
    for (int row : {3, 4}) SendClick(grid_, CellCenter(0, grid_->TitleOffset() + row), Qt::ControlModifier);
  };
  auto select_qty_column = [&] {
    const TRect r = grid_->CellRect(grid_->DataToRawColumn(2), 0);
    SendClick(grid_, TPoint{(r.Left + r.Right) / 2, r.Bottom - 2});
    ASSERT_EQ(grid_->Selection()->SelectionType(), gstColumns);
  };
  struct Walk {
    const char* name;
    TDBGridEhAllowedSelections selections;  // what the grid lets the user select
    std::function<void()> select;           // before the text is typed
    std::function<void()> walk;
    std::function<void(const String& Typed)> check;  // after the walk, the text accepted
    bool insert = false;                              // the text typed into a new record (ID 9)
  };
  const Walk walks[] = {
      {"Find next",
       all,
       nullptr,
       [&] {
         ExecuteDBGridEhFindDialog(grid_, "n3", "", {}, false);
         TDBGridEhFindDlg* d = DBGridEhFindDlg();
         d->cbFindDirection->SetText("All");
         AnswerDialog ok(mrOk);
         SendClick(d->bFind, TPoint{10, 10});
         d->Hide();
       },
       [&](const String&) { EXPECT_EQ(ds_->FieldByName("ID")->AsInteger(), 3); },
       true},
      {"double click on the NAME title's right border", all, nullptr,
       [&] {
         const TRect r = grid_->CellRect(grid_->DataToRawColumn(1), 0);
         SendDoubleClick(grid_, TPoint{r.Right, r.Top + 3});
       },
       nullptr, true},
      {"the program fits the columns", all, nullptr, [&] { grid_->OptimizeColsWidth(grid_->VisibleColumns()); },
       nullptr},
      {"the program counts the footers again", all, nullptr, [&] { grid_->SumList()->RecalcAll(); },
       [&](const String&) { EXPECT_EQ(grid_->GetFooterValue(0, grid_->Columns()->Items(2)), "7"); }, true},
      {"the program exports the grid to a text file", all, nullptr,
       [&] {
         auto e = CreateDBGridEhExport<TDBGridEhExportAsText>();
         e->SetDBGridEh(grid_);
         e->ExportToFile(file, true);
       },
       [&](const String& Typed) {
         std::ifstream in(file, std::ios::binary);
         std::stringstream text;
         text << in.rdbuf();
         EXPECT_NE(text.str().find("1\t" + Typed + "\t10"), std::string::npos) << text.str();
       }},
      {"the program exports as CSV", all, nullptr,
       [&] { export_as(&CreateDBGridEhExport<TDBGridEhExportAsCSV>); },
       [&](const String& Typed) { EXPECT_NE(exported.find("\"" + Typed + "\""), std::string::npos) << exported; }},
      {"the program exports as RTF", all, nullptr,
       [&] { export_as(&CreateDBGridEhExport<TDBGridEhExportAsRTF>); },
       [&](const String& Typed) { EXPECT_NE(exported.find(" " + RtfEscapeText(Typed) + "\\cell}"), std::string::npos); }},
      {"the program exports as VCLDBIF", all, nullptr,
       [&] { export_as(&CreateDBGridEhExport<TDBGridEhExportAsVCLDBIF>); },
       [&](const String& Typed) { EXPECT_NE(exported.find(Typed), std::string::npos); }},
      {"the program copies everything to the clipboard", all, nullptr,
       [&] { DBGridEhCopyToClipboard(grid_, true); },
       [&](const String& Typed) {
         EXPECT_NE(Clipboard()->AsText().find("1\t" + Typed + "\t10"), String::npos) << Clipboard()->AsText();
       }},
      {"Ctrl+C after a click beside the records", TDBGridEhAllowedSelections{gstRecordBookmarks},
       select_records_4_and_5,
       [&] {
         SendClick(grid_, TPoint{grid_->ClientWidth() - 40, DataCell(0, 0).Y});
         ASSERT_EQ(Keys(), grid_);
         grid_->SetEditActions(TDBGridEhEditActions{geaCopyEh});
         SendKey(grid_, Qt::Key_C, Qt::ControlModifier, "c");
       },
       [&](const String&) { EXPECT_EQ(Clipboard()->AsText(), "ID\tNAME\tQTY\r\n4\tn4\t40\r\n5\tn5\t50\r\n\t\t2"); }},
      {"Ctrl+Delete of the selected records", TDBGridEhAllowedSelections{gstRecordBookmarks},
       select_records_4_and_5, [&] { CtrlDelete(); },
       [&](const String& Typed) { EXPECT_EQ(Rows(), "1=" + Typed + "/10,2=n2/20,3=n3/30,6=n6/60"); }},
      {"Ctrl+Delete of the selected records, the delete edit action",
       TDBGridEhAllowedSelections{gstRecordBookmarks}, select_records_4_and_5,
       [&] {
         grid_->SetEditActions(TDBGridEhEditActions{geaDeleteEh});
         CtrlDelete();
       },
       [&](const String& Typed) { EXPECT_EQ(Rows(), "1=" + Typed + "/10,2=n2/20,3=n3/30,6=n6/60"); }},
      {"Ctrl+Delete of a selected column", TDBGridEhAllowedSelections{gstColumns}, select_qty_column,
       [&] {
         grid_->SetEditActions(TDBGridEhEditActions{geaDeleteEh});
         CtrlDelete();
       },
       [&](const String& Typed) { EXPECT_EQ(Rows(), "1=" + Typed + "/-,2=n2/-,3=n3/-,4=n4/-,5=n5/-,6=n6/-"); }},
      {"the program pastes onto a selected column", TDBGridEhAllowedSelections{gstColumns}, select_qty_column,
       [&] {
         Clipboard()->SetAsText("7\r\n8");
         DBGridEhPasteFromClipboard(grid_, false);
       },
       [&](const String& Typed) { EXPECT_EQ(Rows(), "1=" + Typed + "/7,2=n2/8,3=n3/30,4=n4/40,5=n5/50,6=n6/60"); }},
      {"the NAME filter's drop-down reads its values", all, nullptr,
       [&] {
         SendClick(grid_, CellCenter(grid_->DataToRawColumn(1), grid_->TitleOffset() - 1));
         ASSERT_NE(grid_->FilterEditor(), nullptr);
         SendKey(grid_->FilterEditor(), Qt::Key_Down, Qt::AltModifier);
         grid_->FilterEditor()->CloseUp(false);
       },
       [&](const String& Typed) { EXPECT_GE(grid_->FilterEditor()->Items()->IndexOf(Typed), 0); }},
      {"the program reads the values the NAME filter offers", all, nullptr,
       [&] {
         values = grid_->Columns()->Items(1)->STFilter()->BuildValueList();
         values->GetValues();
       },
       [&](const String& Typed) { EXPECT_GE(values->GetValues()->IndexOf(Typed), 0); }},
  };
  ASSERT_TRUE(ShowWithFocusIn(form_, grid_));
  std::vector<String> errors;
  Application->SetOnException([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
  const String texts[] = {"Ёжик", "Щука", "Ёлка", "Жук"};
  for (bool refused : {false, true}) {
    int n = 0;
    for (const Walk& w : walks) {
      SCOPED_TRACE(testing::Message() << w.name << (refused ? ", refused text" : ""));
      Reset();
      grid_->SetOptions(grid_->Options() + TDBGridOptions{dgMultiSelect});
      grid_->SetOptionsEh(grid_->OptionsEh() + TDBGridEhOptions{dghDblClickOptimizeColWidth, dghClearSelection});
      grid_->SetAllowedSelections(w.selections);
      grid_->SetEditActions({});
      grid_->STFilter()->SetVisible(std::string(w.name).find("filter") != std::string::npos);
      // A confirmation of the case before took the activation away.
      ASSERT_TRUE(ShowWithFocusIn(form_, grid_));
      if (w.select) {
        grid_->SetOptionsEh(grid_->OptionsEh() - TDBGridEhOptions{dghClearSelection});
        w.select();
      }
      const std::string before = Rows();
      // The typed cell: NAME, or QTY for a text its field refuses, of a new
      // record or of the first one, clicked (twice with Ctrl, so that a
      // selection of records stays as it was).
      const int column = refused ? 2 : 1;
      int id = 1;
      if (w.insert) {
        id = 9;
        SendClick(grid_, DataCell(0, 0));
        SendKey(Keys(), Qt::Key_Insert);
        ASSERT_EQ(ds_->State(), dsInsert);
        TypeChars(grid_, "9");
        for (int i = 0; i < column; ++i) SendKey(Keys(), Qt::Key_Tab, Qt::NoModifier, "\t");
      } else if (w.selections.Contains(gstRecordBookmarks) && w.select) {
        SendClick(grid_, DataCell(column, 0), Qt::ControlModifier);
        SendClick(grid_, DataCell(column, 0), Qt::ControlModifier);
      } else {
        SendClick(grid_, DataCell(column, 0));
      }
      ASSERT_EQ(grid_->SelectedIndex(), column);
      ASSERT_EQ(ds_->FieldByName("ID")->AsInteger() == id || w.insert, true);
      const String typed = refused ? String("5-") : texts[n++ % 4];
      const WideString wide = Utf8ToWide(typed);
      TypeChars(grid_, WideToUtf8(wide.substr(0, 1)));  // the first character opens the editor
      ASSERT_NE(grid_->DBInplaceEditor(), nullptr);
      TypeChars(grid_->DBInplaceEditor(), WideToUtf8(wide.substr(1)));
      ASSERT_EQ(grid_->DBInplaceEditor()->Text(), typed);
      ASSERT_TRUE(grid_->DBInplaceEditor()->Visible());
      if (grid_->Selection()->SelectionType() != gstNon || w.select)
        ASSERT_EQ(grid_->Selection()->SelectionType(), w.selections.Contains(gstColumns) ? gstColumns
                                                                                        : gstRecordBookmarks);
      errors.clear();
      asked_ = 0;
      try {
        w.walk();
      } catch (const Exception& x) {
        errors.push_back(x.Message());
      }
      if (!refused) {
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? String() : errors[0]);
        EXPECT_EQ(ds_->State(), dsBrowse);
        EXPECT_EQ(file_->QueryValue("select NAME from WALK_T where ID = " + std::to_string(id)), typed);
        EXPECT_FALSE(grid_->DataLink()->IsModified()) << "the text stays pending over another record";
        if (w.check) w.check(typed);
      } else {
        // (A double click presses twice: each press is refused.)
        ASSERT_FALSE(errors.empty());
        for (const String& e : errors) EXPECT_NE(e.find("'5-'"), String::npos) << e;
        EXPECT_EQ(asked_, 0) << "a delete's question was asked and answered before the field refused the text";
        EXPECT_EQ(Rows(), before) << "nothing was written";
        EXPECT_EQ(grid_->EditText(), "5-");
        EXPECT_EQ(grid_->SelectedIndex(), 2);
        SendKey(Keys(), Qt::Key_Escape);
      }
      ds_->Cancel();
    }
  }
  Application->SetOnException({});
}

// NAME hidden while the modeless find dialog searches it, or named by the
// program or by its field: the current column stays a visible one (QTY),
// the dialog offers the visible columns only, and what the user types next
// goes into QTY, not into the hidden NAME.
TEST_F(WalksFirebirdTest, AHiddenColumnNeverBecomesTheCurrentOne) {
  struct Way {
    const char* name;
    std::function<void()> act;
  } ways[] = {
      {"Find next in the find dialog",
       [&] {
         ExecuteDBGridEhFindDialog(grid_, "Щукин", "", {}, false);
         TDBGridEhFindDlg* d = DBGridEhFindDlg();
         d->cbFindDirection->SetText("All");
         d->cbFindIn->SetItemIndex(d->cbFindIn->Items()->IndexOf("NAME"));
         ASSERT_EQ(d->cbFindIn->Text(), "NAME");
         grid_->Columns()->Items(1)->SetVisible(false);
         EXPECT_EQ(d->cbFindIn->Text(), "<All>");
         EXPECT_LT(d->cbFindIn->Items()->IndexOf("NAME"), 0);
         String shown;
         {
           AnswerDialog ok(mrOk, &shown);
           SendClick(d->bFind, TPoint{10, 10});
         }
         EXPECT_EQ(shown, "String \"Щукин\" not found.");
         d->Hide();
       }},
      {"the program selects NAME's index", [&] { grid_->SetSelectedIndex(1); }},
      {"the program selects NAME's field", [&] { grid_->SetSelectedField(ds_->FieldByName("NAME")); }},
      {"NAME's field asks for the focus", [&] { ds_->FieldByName("NAME")->FocusControl(); }},
  };
  ASSERT_TRUE(ShowWithFocusIn(form_, grid_));
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    ds_->Close();
    file_->Exec({"delete from WALK_T", "insert into WALK_T values (1, 'Щукин', 10)"});
    ds_->Open();
    grid_->Columns()->Items(1)->SetVisible(w.name[0] == 'F');  // the dialog's way hides NAME itself
    ASSERT_TRUE(ShowWithFocusIn(form_, grid_));
    grid_->SetSelectedIndex(2);
    ASSERT_EQ(grid_->SelectedIndex(), 2);
    w.act();
    EXPECT_EQ(grid_->SelectedIndex(), 2);
    ASSERT_TRUE(ShowWithFocusIn(form_, grid_));
    TypeChars(grid_, "7");
    SendKey(Keys(), Qt::Key_Return, Qt::NoModifier, "\r");
    ds_->CheckBrowseMode();
    EXPECT_EQ(file_->QueryValue("select NAME || '/' || QTY from WALK_T where ID = 1"), "Щукин/7");
  }
}

// The columns changed while whole rows are selected (found by the grid fuzz
// target: a column freed left a hidden one under the cursor): the current
// column is a visible one then, and once rows are selected no more what
// the user types goes into it. The key ID is hidden at the end; QTY is
// current when the change comes.
TEST_F(WalksFirebirdTest, ColumnChangesUnderRowSelectLeaveAVisibleCurrentColumn) {
  struct Change {
    const char* name;
    int frozen;
    std::function<void()> act;
    const char* rows;  // record 1 after "7" typed
  } changes[] = {
      {"QTY hidden", 0, [&] { Column("QTY")->SetVisible(false); }, "1=7/10"},
      {"NAME freed", 0, [&] { delete Column("NAME"); }, "1=n1/7"},
      {"ID moved before QTY", 0, [&] { Column("ID")->SetIndex(1); }, "1=7/10"},
      {"NAME frozen, then freed", 1, [&] { delete Column("NAME"); }, "1=n1/7"},
      {"QTY hidden, then NAME frozen", 0,
       [&] {
         Column("QTY")->SetVisible(false);
         grid_->SetFrozenCols(1);
       },
       "1=7/10"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    Reset();
    grid_->SetOptions(grid_->Options() - TDBGridOptions{dgRowSelect} + TDBGridOptions{dgEditing});
    grid_->SetFrozenCols(0);
    grid_->Columns()->Clear();
    for (const char* f : {"NAME", "QTY", "ID"}) grid_->Columns()->Add()->SetFieldName(f);
    Column("ID")->SetVisible(false);
    grid_->SetFrozenCols(c.frozen);
    ASSERT_TRUE(ShowWithFocusIn(form_, grid_));
    SendClick(grid_, DataCell(1, 0));
    ASSERT_EQ(grid_->SelectedColumn(), Column("QTY"));
    grid_->SetOptions(grid_->Options() + TDBGridOptions{dgRowSelect});
    c.act();
    ASSERT_NE(grid_->SelectedColumn(), nullptr);
    EXPECT_TRUE(grid_->SelectedColumn()->Visible()) << grid_->SelectedColumn()->FieldName();
    grid_->SetOptions(grid_->Options() - TDBGridOptions{dgRowSelect} + TDBGridOptions{dgEditing});
    EXPECT_TRUE(grid_->SelectedColumn()->Visible()) << grid_->SelectedColumn()->FieldName();
    TypeChars(grid_, "7");
    SendKey(Keys(), Qt::Key_Return, Qt::NoModifier, "\r");
    ds_->CheckBrowseMode();
    EXPECT_EQ(file_->QueryValue("select ID || '=' || NAME || '/' || QTY from WALK_T where ID = 1"), c.rows);
  }
}

}  // namespace
