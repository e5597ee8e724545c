// The data-aware check box: field texts through the value lists, Boolean
// fields, its own value, the toggle cycle, one toggle per click or Space,
// painting and lifetimes.
#include <QApplication>
#include <QKeyEvent>

#include "tests/grid/toolkit/DBCtrlsFixture.h"
#include "tests/support/QtInput.h"

namespace {

// Fixture with a five-character string field FLAG and a Boolean field OK. The cursor is on the
// first row before any box is bound. The second box, other_, sits lower on the form; the tests use
// it only to take the focus away from box_.
class DBCheckBoxEhTest : public DBCtrlsTest {
 protected:
  void SetUp() override {
    DBCtrlsTest::SetUp();
    ds_->FieldDefs()->Add("FLAG", ftString, 5);
    ds_->FieldDefs()->Add("OK", ftBoolean);
    ds_->Open();
    // The FLAG column holds "yes", "maybe", NULL and "n"; the OK column holds true, false, NULL
    // and true. Together they give every case the value lists and the Boolean field must map.
    ds_->AppendRows({{"yes", true}, {"maybe", false}, {Null(), Null()}, {"n", true}});
    ds_->First();
    box_ = new TDBCheckBoxEh(form_.get());
    box_->SetParent(form_.get());
    // The ampersand makes 'f' the caption's accelerator, which the notification test sends through
    // CM_DIALOGCHAR.
    box_->SetCaption("&Flag");
    box_->SetBounds(10, 10, 120, 20);
    other_ = new TDBCheckBoxEh(form_.get());
    other_->SetParent(form_.get());
    other_->SetTop(60);
  }
  // The lists are set before the data source and field, so the first read of the field already
  // goes through them. Each list holds entries split by a semicolon.
  void Bind(const String& Field) {
    box_->SetValueChecked("Y;Yes");
    box_->SetValueUnchecked("N;No");
    box_->SetDataSource(src_);
    box_->SetDataField(Field);
  }
  TDBCheckBoxEh* box_ = nullptr;
  TDBCheckBoxEh* other_ = nullptr;
};

TEST_F(DBCheckBoxEhTest, FieldTextsMapThroughTheListsAndTheFirstEntryIsWritten) {
  Bind("FLAG");
  // "yes" matches "Yes" and "n" matches "N", so the test expects matching without case. "maybe" is
  // in neither list and shows grayed, the same as NULL.
  const TCheckBoxState rows[] = {cbChecked, cbGrayed, cbGrayed, cbUnchecked};  // yes, maybe, NULL, n
  for (TCheckBoxState expected : rows) {
    // Streaming RecNo makes a failure name the row it happened on.
    EXPECT_EQ(box_->State(), expected) << ds_->RecNo();
    ds_->Next();
  }
  ds_->First();
  // Writing on the first row puts the dataset into edit, and the first entry of each list is
  // stored ("N" and "Y", never "No" or "Yes").
  box_->SetChecked(false);
  EXPECT_EQ(ds_->State(), dsEdit);
  EXPECT_EQ(ds_->FieldByName("FLAG")->AsString(), "N");
  box_->SetChecked(true);
  EXPECT_EQ(ds_->FieldByName("FLAG")->AsString(), "Y");
  box_->SetState(cbGrayed);
  EXPECT_TRUE(ds_->FieldByName("FLAG")->IsNull());
  ds_->Post();
  // RowValue(0, 0) is the first row's FLAG after the post, so NULL reached the stored row and not
  // only the field buffer.
  EXPECT_TRUE(ds_->RowValue(0, 0).VarType() == varNull);
  // New lists read the field again.
  ds_->Next();
  // The cursor is now on the "maybe" row. Only the new checked list can make that text map to
  // checked.
  box_->SetValueChecked("maybe");
  EXPECT_EQ(box_->State(), cbChecked);
}

TEST_F(DBCheckBoxEhTest, BooleanFieldsReadAndWriteTheirValue) {
  // On OK, true, false and NULL map to checked, unchecked and grayed. Checking the NULL row writes
  // true.
  Bind("OK");
  EXPECT_EQ(box_->State(), cbChecked);
  ds_->Next();
  EXPECT_EQ(box_->State(), cbUnchecked);
  ds_->Next();
  EXPECT_EQ(box_->State(), cbGrayed);
  box_->SetChecked(true);
  EXPECT_TRUE(ds_->FieldByName("OK")->AsBoolean());
}

TEST_F(DBCheckBoxEhTest, ClicksCycleTheStatesAndGrayedOnlyWhenAllowed) {
  struct Case {
    bool allowGrayed;
    TCheckBoxState from, to;
  };
  // Without AllowGrayed, a click toggles between unchecked and checked, and grayed goes to
  // checked. With it, the cycle is unchecked, grayed, checked, unchecked.
  const Case cases[] = {{false, cbUnchecked, cbChecked}, {false, cbChecked, cbUnchecked},
                        {false, cbGrayed, cbChecked},    {true, cbUnchecked, cbGrayed},
                        {true, cbGrayed, cbChecked},     {true, cbChecked, cbUnchecked}};
  for (const Case& c : cases) {
    box_->SetAllowGrayed(c.allowGrayed);
    box_->SetState(c.from);
    box_->Click();
    EXPECT_EQ(box_->State(), c.to) << c.allowGrayed << " " << c.from;
  }
  // A read-only link refuses.
  box_->SetReadOnly(true);
  box_->DataLink()->UpdateData();  // ends the link's own editing
  // The state is read after the link's edit has ended, so the comparison tests only whether the
  // read-only click is refused.
  const TCheckBoxState before = box_->State();
  box_->Click();
  EXPECT_EQ(box_->State(), before);
}

// An unbound box keeps its own Boolean value, false at first. The state counts as stored only
// while it is grayed, which holds NULL.
TEST_F(DBCheckBoxEhTest, OwnValueStartsFalseAndGrayedStoresNull) {
  EXPECT_TRUE(box_->DataIndependent());
  EXPECT_EQ(box_->State(), cbUnchecked);
  EXPECT_EQ(box_->DataLink()->Value().VarType(), varBoolean);
  EXPECT_FALSE(box_->DataLink()->Value().AsBoolean());
  EXPECT_FALSE(box_->IsStateStored());
  box_->SetState(cbGrayed);
  EXPECT_TRUE(VarIsNull(box_->DataLink()->Value()));
  EXPECT_TRUE(box_->IsStateStored());
  box_->SetChecked(true);
  EXPECT_TRUE(box_->DataLink()->Value().AsBoolean());
  // A field name without a data source: the state only, no dataset.
  box_->SetDataField("FLAG");
  EXPECT_FALSE(box_->DataIndependent());
  box_->SetState(cbChecked);
  EXPECT_EQ(box_->State(), cbChecked);
  EXPECT_EQ(ds_->State(), dsBrowse);
}

// A mouse press and release, a Space press and release, a BN_CLICKED command and the accelerator
// each toggle the box once. The first three must also fire OnClick exactly once.
TEST_F(DBCheckBoxEhTest, OneClickOneSpaceOneNotificationEachToggleOnce) {
  int clicks = 0;
  box_->SetOnClick([&](TObject*) { ++clicks; });
  ShowAndFocus(box_);
  const QPoint p(5, box_->Height() / 2);
  Press(box_->Widget(), p);
  Release(box_->Widget(), p);
  EXPECT_EQ(box_->State(), cbChecked);
  EXPECT_EQ(clicks, 1);
  SendKeyEvent(box_->Widget(), QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(box_->State(), cbChecked);  // the press only shows it pressed
  SendKeyEvent(box_->Widget(), QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(box_->State(), cbUnchecked);
  EXPECT_EQ(clicks, 2);
  // BN_CLICKED goes in the high word of WPARAM, in the WM_COMMAND layout.
  box_->Perform(CN_COMMAND, static_cast<WPARAM>(BN_CLICKED) << 16, 0);
  EXPECT_EQ(box_->State(), cbChecked);
  EXPECT_EQ(clicks, 3);
  // The caption's accelerator.
  EXPECT_EQ(box_->Perform(CM_DIALOGCHAR, 'f'), 1);
  EXPECT_EQ(box_->State(), cbUnchecked);
  EXPECT_EQ(box_->Perform(CM_DIALOGCHAR, 'x'), 0);
}

// A press that another window cancels (WM_CANCELMODE, as a modal window
// or a drop-down sends it) lets go of the mouse: the pressed look goes and
// the later release clicks nothing.
TEST_F(DBCheckBoxEhTest, CancelModeEndsAPressWithoutAClick) {
  int clicks = 0;
  box_->SetOnClick([&](TObject*) { ++clicks; });
  ShowAndFocus(box_);
  const int w = box_->Width(), h = box_->Height();
  // Counts the pixels that differ between two paintings of the box's full size.
  const auto differing = [&](TPaper& a, TPaper& b) {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
  };
  // Entering first makes the hot look the baseline. The pressed painting must differ from it, and
  // after the cancel the painting must match it exactly.
  box_->Perform(CM_MOUSEENTER);
  TPaper hot(w, h), pressed(w, h), cancelled(w, h);
  box_->PaintTo(hot.Canvas(), 0, 0);
  const QPoint p(5, h / 2);
  Press(box_->Widget(), p);
  EXPECT_EQ(GetCaptureControl(), box_);
  box_->PaintTo(pressed.Canvas(), 0, 0);
  ASSERT_GT(differing(hot, pressed), 0);
  box_->Perform(WM_CANCELMODE);
  EXPECT_EQ(GetCaptureControl(), nullptr);
  box_->PaintTo(cancelled.Canvas(), 0, 0);
  EXPECT_EQ(differing(hot, cancelled), 0);
  Release(box_->Widget(), p);
  EXPECT_EQ(box_->State(), cbUnchecked);
  EXPECT_EQ(clicks, 0);
  // An uncancelled press and release still clicks.
  Press(box_->Widget(), p);
  Release(box_->Widget(), p);
  EXPECT_EQ(box_->State(), cbChecked);
  EXPECT_EQ(clicks, 1);
}

TEST_F(DBCheckBoxEhTest, EscapeRestoresTheFieldAndLeavingWritesIt) {
  Bind("FLAG");
  ShowAndFocus(box_);
  box_->Click();
  EXPECT_EQ(box_->State(), cbUnchecked);
  EXPECT_EQ(ds_->State(), dsEdit);
  // Returning 1 means the box claims Escape for itself. KeyPress with code 27 then brings back the
  // field's "yes" and the checked state.
  EXPECT_EQ(box_->Perform(CM_WANTSPECIALKEY, VK_ESCAPE), 1);
  WideChar esc = 27;
  box_->KeyPress(esc);
  EXPECT_EQ(box_->State(), cbChecked);
  box_->Click();
  // Moving the focus to other_ writes the pending unchecked state as "N".
  other_->SetFocus();
  EXPECT_EQ(ds_->FieldByName("FLAG")->AsString(), "N");
}

TEST_F(DBCheckBoxEhTest, StateShowsInThePaintedBox) {
  form_->Show();
  // The check square is placed left-justified and centred vertically in the client rect. Any
  // change outside it counts as a change to the caption.
  const TRect box = AdjustCheckBoxRect(box_->ClientRect(), taLeftJustify, tlCenter);
  TPaper unchecked(box_->Width(), box_->Height()), checked(box_->Width(), box_->Height());
  box_->PaintTo(unchecked.Canvas(), 0, 0);
  box_->SetChecked(true);
  box_->PaintTo(checked.Canvas(), 0, 0);
  int changed = 0, outside = 0;
  for (int y = 0; y < box_->Height(); ++y)
    for (int x = 0; x < box_->Width(); ++x) {
      if (unchecked.At(x, y) == checked.At(x, y)) continue;
      if (box.Contains(TPoint{x, y})) ++changed;
      else ++outside;
    }
  EXPECT_GT(changed, 5);  // the check mark
  EXPECT_EQ(outside, 0);  // the caption stays
}

TEST_F(DBCheckBoxEhTest, FreedDataSourceAndFreedBoxLeaveNothingBehind) {
  Bind("FLAG");
  // Freeing the source must clear the box's pointer. The SetChecked that follows then runs with no
  // dataset.
  delete src_;
  EXPECT_EQ(box_->DataSource(), nullptr);
  box_->SetChecked(true);
  auto* src = new TDataSource(form_.get());
  src->SetDataSet(ds_);
  box_->SetDataSource(src);
  delete box_;
  box_ = nullptr;
  // The box is freed while bound to a fresh source. Moving to the next row must still read that
  // row's own "maybe".
  ds_->Next();
  EXPECT_EQ(ds_->FieldByName("FLAG")->AsString(), "maybe");
}

}  // namespace
