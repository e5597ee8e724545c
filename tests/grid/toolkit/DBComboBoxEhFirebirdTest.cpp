// The combo box with keys on a CHAR(1) column: a row holding a key shows its
// item, and the key of the chosen item is posted, as another attachment
// reads it back.
#include <functional>

#include <QApplication>

#include "platform/gui/Clipbrd.h"

#include "tests/grid/toolkit/FIBFormFixture.h"
#include "tests/grid/toolkit/ToolkitFixture.h"
#include "tests/support/QtInput.h"

namespace {

class DBComboBoxEhFirebirdTest : public TFIBFormTest<DBComboBoxEhFirebirdTest> {
 public:
  static std::vector<std::string> Tables() {
    return {"create table COMBO_T (ID integer not null primary key, COLOUR varchar(1))",
            "insert into COMBO_T values (1, 'G')", "insert into COMBO_T values (2, 'R')"};
  }

 protected:
  void SetUp() override {
    OpenForm("select ID, COLOUR from COMBO_T order by ID", "update COMBO_T set COLOUR = ?COLOUR where ID = ?OLD_ID");
    combo_ = Create<TDBComboBoxEh>(form_.get());
    combo_->SetParent(form_.get());
    combo_->SetWidth(200);
    combo_->Items()->SetText("Red\nGreen\nBlue");
    combo_->KeyItems()->SetText("R\nG\nB");
    other_ = Create<TDBEditEh>(form_.get());
    other_->SetParent(form_.get());
    other_->SetTop(50);
  }

  TDBComboBoxEh* combo_ = nullptr;
  TDBEditEh* other_ = nullptr;
};

TEST_F(DBComboBoxEhFirebirdTest, ShowsTheItemOfTheStoredKeyAndPostsTheChosenKey) {
  ds_->Open();
  combo_->SetDataSourceProp(src_);
  combo_->SetDataFieldProp("COLOUR");
  EXPECT_EQ(combo_->Text(), "Green");
  ds_->Next();
  EXPECT_EQ(combo_->Text(), "Red");

  ShowAndFocus(form_.get(), combo_);
  // Chosen from the drop-down list: Down to Green, Enter.
  combo_->DropDown();
  SendKey(combo_->Widget(), Qt::Key_Down);
  SendKey(combo_->Widget(), Qt::Key_Return, {}, QString(QChar(13)));
  EXPECT_EQ(combo_->Text(), "Green");
  EXPECT_EQ(ds_->State(), dsEdit);
  other_->SetFocus();
  ds_->Post();
  EXPECT_EQ(file_->QueryValue("select COLOUR from COMBO_T where ID = 2"), "G");
  // Typed: "b" chooses Blue.
  combo_->SetFocus();
  SendKey(combo_->Widget(), Qt::Key_B, {}, "b");
  EXPECT_EQ(combo_->Text(), "Blue");
  other_->SetFocus();
  ds_->Post();
  EXPECT_EQ(file_->QueryValue("select COLOUR from COMBO_T where ID = 2"), "B");
}

// A read-only combo takes no item by any gesture: typing, paste, the keys,
// the wheel, the up-down button, Delete and the list; the row stays as it
// was on the server.
TEST_F(DBComboBoxEhFirebirdTest, ReadOnlyComboTakesNoGesture) {
  ds_->Open();
  combo_->SetDataSourceProp(src_);
  combo_->SetDataFieldProp("COLOUR");
  combo_->SetReadOnly(true);
  ShowAndFocus(form_.get(), combo_);
  auto click_button = [this](bool Upper) {
    TEditButtonControlEh* b = combo_->ButtonControl(0);
    const QPoint p(b->Width() / 2, Upper ? b->Height() / 4 : b->Height() * 3 / 4);
    Press(b->Widget(), p);
    Release(b->Widget(), p);
  };
  const struct {
    const char* name;
    bool up_down;
    std::function<void()> act;
  } gestures[] = {
      {"typed", false, [this] { SendKey(combo_->Widget(), Qt::Key_B, {}, "b"); }},
      {"paste", false,
       [this] {
         Clipboard()->SetAsText("bl");
         combo_->SelectAll();
         combo_->Perform(WM_PASTE);
       }},
      {"Up", false, [this] { SendKey(combo_->Widget(), Qt::Key_Up); }},
      {"Down", false, [this] { SendKey(combo_->Widget(), Qt::Key_Down); }},
      {"wheel", false, [this] { combo_->DoMouseWheelDown({}, {}); }},
      {"Delete", false, [this] { SendKey(combo_->Widget(), Qt::Key_Delete); }},
      {"list", false,
       [this] {
         combo_->DropDown();
         SendKey(combo_->Widget(), Qt::Key_Down);
         SendKey(combo_->Widget(), Qt::Key_Return, {}, QString(QChar(13)));
       }},
      {"up-down button, upper half", true, [&] { click_button(true); }},
      {"up-down button, lower half", true, [&] { click_button(false); }},
  };
  for (const auto& g : gestures) {
    SCOPED_TRACE(g.name);
    combo_->EditButton()->SetStyle(g.up_down ? ebsUpDownEh : ebsDropDownEh);
    ASSERT_EQ(combo_->Text(), "Green");
    g.act();
    EXPECT_EQ(combo_->Text(), "Green");
    EXPECT_EQ(combo_->Value(), Variant("G"));
    other_->SetFocus();
    if (ds_->State() != dsBrowse) ds_->Post();
    EXPECT_EQ(file_->QueryValue("select COLOUR from COMBO_T where ID = 1"), "G");
    combo_->SetFocus();
  }
  // Writable, the same button steps.
  combo_->SetReadOnly(false);
  combo_->EditButton()->SetStyle(ebsUpDownEh);
  click_button(true);
  EXPECT_EQ(combo_->Text(), "Red");
  other_->SetFocus();
  ds_->Post();
  EXPECT_EQ(file_->QueryValue("select COLOUR from COMBO_T where ID = 1"), "R");
  file_->Exec({"update COMBO_T set COLOUR = 'G' where ID = 1"});
}

}  // namespace
