// The data-aware edit box on a VARCHAR(20) column of a UTF8 database:
// typed Cyrillic text is limited by characters and posted whole, as another
// attachment reads it back; moved to a CHAR(5) column of another dataset,
// the box takes that column's limit.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "tests/grid/toolkit/FIBFormFixture.h"
#include "tests/grid/toolkit/ToolkitFixture.h"

namespace {

class DBEditEhFirebirdTest : public TFIBFormTest<DBEditEhFirebirdTest> {
 public:
  static std::vector<std::string> Tables() {
    return {"create table EDIT_T (ID integer not null primary key, NAME varchar(20))",
            "insert into EDIT_T values (1, 'first')",
            "create table EDIT_C (ID integer not null primary key, NAME char(5))",
            "insert into EDIT_C values (1, 'x')"};
  }

 protected:
  void SetUp() override {
    OpenForm("select ID, NAME from EDIT_T where ID = 1", "update EDIT_T set NAME = ?NAME where ID = ?OLD_ID");
    edit_ = Create<TDBEditEh>(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetWidth(250);
    other_ = Create<TDBEditEh>(form_.get());
    other_->SetParent(form_.get());
    other_->SetTop(50);
  }

  TDBEditEh* edit_ = nullptr;
  TDBEditEh* other_ = nullptr;
};

TEST_F(DBEditEhFirebirdTest, TwentyCyrillicLettersFitAVarchar20AndArePosted) {
  ds_->Open();
  edit_->SetDataSourceProp(src_);
  edit_->SetDataFieldProp("NAME");
  ASSERT_EQ(edit_->Field()->DataType(), ftWideString);
  EXPECT_EQ(edit_->MaxLength(), 20);
  EXPECT_EQ(edit_->Text(), "first");

  ShowAndFocus(form_.get(), edit_);
  edit_->SelectAll();
  const QString letters = QString::fromUtf8("АБВГДЕЖЗИЙКЛМНОПРСТУФ");  // 21 letters
  // Each on the key of a Latin letter, as a Cyrillic layout gives it.
  for (int i = 0; i < letters.size(); ++i) {
    KeyStroke(edit_, Qt::Key_A + i % 26, Qt::NoModifier, QString(letters[i]));
  }
  const String expected = "АБВГДЕЖЗИЙКЛМНОПРСТУ";  // the 21st does not fit
  EXPECT_EQ(edit_->Text(), expected);
  EXPECT_EQ(ds_->State(), dsEdit);
  other_->SetFocus();  // leaving writes the field
  EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), expected);
  ds_->Post();
  EXPECT_EQ(file_->QueryValue("select NAME from EDIT_T where ID = 1"), expected);
  EXPECT_EQ(file_->QueryValue("select char_length(NAME) from EDIT_T where ID = 1"), "20");
}

// Moved from the VARCHAR(20) NAME to another dataset's CHAR(5) NAME, the box
// lets five letters through and the server takes them.
TEST_F(DBEditEhFirebirdTest, ANewDataSourceGivesItsFieldsLimit) {
  ds_->Open();
  edit_->SetDataSourceProp(src_);
  edit_->SetDataFieldProp("NAME");
  ASSERT_EQ(edit_->MaxLength(), 20);
  auto* narrow = new TpFIBDataSet(form_.get());
  narrow->SetDatabase(db_);
  narrow->SelectSQL()->SetText("select ID, NAME from EDIT_C where ID = 1");
  narrow->UpdateSQL()->SetText("update EDIT_C set NAME = ?NAME where ID = ?OLD_ID");
  narrow->SetAutoCommit(true);
  narrow->Open();
  auto* narrow_src = new TDataSource(form_.get());
  narrow_src->SetDataSet(narrow);
  edit_->SetDataSourceProp(narrow_src);
  EXPECT_EQ(edit_->MaxLength(), 5);

  ShowAndFocus(form_.get(), edit_);
  edit_->SelectAll();
  const QString letters = QString::fromUtf8("ЖЗИЙКЛМНО");  // nine letters
  for (int i = 0; i < letters.size(); ++i) KeyStroke(edit_, Qt::Key_A + i, Qt::NoModifier, QString(letters[i]));
  EXPECT_EQ(edit_->Text(), "ЖЗИЙК");
  other_->SetFocus();
  narrow->Post();
  EXPECT_EQ(file_->QueryValue("select NAME from EDIT_C where ID = 1"), "ЖЗИЙК");
}

}  // namespace
