// Grid columns and titles: assigned values and their defaults, widths,
// display texts, key and pick lists, check boxes, sort markers, the
// next-value gesture and the column streams.
#include <gtest/gtest.h>

#include "grid/datagrid/DBGridEh.h"
#include "platform/rtl/Streams.h"
#include "tests/grid/datagrid/GridFixture.h"

namespace {

class ColumnsTest : public GridTestBase {
 protected:
  void SetUp() override {
    GridTestBase::SetUp();
    OpenRows();
    grid_ = NewGrid();
  }
  // Adds a column to grid_ and binds it by field name only; tests then read field-bound defaults
  // such as WordWrap and Checkboxes through it.
  TColumnEh* AddColumn(const char* FieldName) {
    TColumnEh* c = grid_->Columns()->Add();
    c->SetFieldName(FieldName);
    return c;
  }
  // Made in SetUp after OpenRows, so each column added by a test finds its field in ds_.
  TCustomDBGridEh* grid_ = nullptr;
};

// Saves the collection to a memory stream and copies its bytes into a String, so two column sets
// can be compared by their saved form.
String ColumnsText(TDBGridColumnsEh* Columns) {
  TMemoryStream stream;
  Columns->SaveToStream(&stream);
  return String(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Each look setting follows the grid or the field until the column writes it. After that the
// setting keeps its own value and its bit is set in AssignedValues.
TEST_F(ColumnsTest, LookSettingsFollowTheGridAndTheFieldUntilWritten) {
  TColumnEh* c = AddColumn("NAME");
  grid_->Font()->SetName("Courier New");
  EXPECT_EQ(c->Font()->Name(), "Courier New");
  EXPECT_EQ(c->Title()->Font()->Name(), grid_->TitleFont()->Name());
  // Writing the column font sets cvFont, so the later grid font change to Verdana no longer
  // reaches the column.
  c->Font()->SetName("Arial");
  EXPECT_TRUE(c->AssignedValues() & TColumnEh::cvFont);
  grid_->Font()->SetName("Verdana");
  EXPECT_EQ(c->Font()->Name(), "Arial");

  EXPECT_EQ(c->Color(), grid_->Color());
  grid_->SetColor(clYellow);
  EXPECT_EQ(c->Color(), clYellow);
  // Color works the same way: clYellow came from the grid, but once clRed is written, resetting
  // the grid to clWindow leaves the column red.
  c->SetColor(clRed);
  grid_->SetColor(clWindow);
  EXPECT_EQ(c->Color(), clRed);

  // The title caption follows the field's display label until SetCaption writes it. After that the
  // change to "Other" is ignored.
  ds_->FieldByName("NAME")->SetDisplayLabel("Имя");
  EXPECT_EQ(c->Title()->Caption(), "Имя");
  c->Title()->SetCaption("Название");
  ds_->FieldByName("NAME")->SetDisplayLabel("Other");
  EXPECT_EQ(c->Title()->Caption(), "Название");

  // Field-bound defaults and RestoreDefaults.
  EXPECT_TRUE(c->WordWrap());                 // a string field
  EXPECT_FALSE(AddColumn("ID")->WordWrap());  // a number field
  EXPECT_TRUE(AddColumn("FLAG")->Checkboxes());
  c->SetReadOnly(true);
  // RestoreDefaults clears every assigned bit, so ReadOnly drops back to false, the caption takes
  // the field's current label "Other", and ReadOnly follows the grid again.
  c->RestoreDefaults();
  EXPECT_EQ(c->AssignedValues(), 0u);
  EXPECT_FALSE(c->ReadOnly());
  EXPECT_EQ(c->Title()->Caption(), "Other");
  grid_->SetReadOnly(true);
  EXPECT_TRUE(c->ReadOnly());
}

TEST_F(ColumnsTest, WidthsKeepTheirDefaultAndTheirLimits) {
  TColumnEh* c = AddColumn("NAME");
  // Writing a width equal to DefaultWidth leaves cvWidth clear, so the width is neither marked nor
  // stored.
  c->SetWidth(c->DefaultWidth());
  EXPECT_FALSE(c->AssignedValues() & TColumnEh::cvWidth);
  EXPECT_FALSE(c->IsWidthStored());
  // MaxWidth clamps a later SetWidth: 80 becomes 50. MaxWidth 0 then lifts the cap, and MinWidth
  // 30 raises a width of 10 to 30.
  c->SetMaxWidth(50);
  c->SetWidth(80);
  EXPECT_EQ(c->Width(), 50);
  c->SetMaxWidth(0);
  c->SetMinWidth(30);
  c->SetWidth(10);
  EXPECT_EQ(c->Width(), 30);
  // A limit set later clips the width at once.
  c->SetMinWidth(0);
  c->SetWidth(90);
  // Setting a lower MaxWidth cuts the current width 90 down to 60 without a further SetWidth.
  c->SetMaxWidth(60);
  EXPECT_EQ(c->Width(), 60);
  // The base grid shows the column's width.
  EXPECT_EQ(grid_->ColWidths(grid_->IndicatorOffset() + c->Index()), 60);
  // Without a grid a column is 64 wide.
  TDBGridColumnsEh loose(nullptr, CollectionItemFactory<TDBGridColumnEh>);
  EXPECT_EQ(loose.Add()->Width(), 64);
}

// Each case sets pick list, key list, image list and image-and-text, then checks which cell kind
// GetColumnType chooses. FLAG gives check boxes even with every list set. Keys plus picks give a
// key pick list with or without an image. Keys alone give a plain cell. An image list alone gives
// a key image list, unless image-and-text is on.
TEST_F(ColumnsTest, CellKindsInTheirOrder) {
  TImageList images(nullptr);
  struct Case {
    const char* field;
    bool picks, keys, image, image_and_text;
    TColumnCellKindEh kind;
  } cases[] = {
      {"FLAG", true, true, true, false, cckCheckBoxes},  {"NAME", true, false, true, false, cckPickList},
      {"NAME", false, false, true, false, cckKeyImageList}, {"NAME", true, true, true, true, cckKeyPickList},
      {"NAME", true, true, false, false, cckKeyPickList}, {"NAME", false, true, false, false, cckPlain},
      {"ID", false, false, true, true, cckPlain},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.field << k.picks << k.keys << k.image << k.image_and_text);
    TColumnEh* c = AddColumn(k.field);
    if (k.picks) c->PickList()->Add("a");
    if (k.keys) c->KeyList()->Add("1");
    if (k.image) c->SetImageList(&images);
    c->SetShowImageAndText(k.image_and_text);
    EXPECT_EQ(c->GetColumnType(), k.kind);
    // The columns stay in grid_ after the loop while images is local to this test, so each one is
    // detached from it.
    c->SetImageList(nullptr);
  }
}

// Key 1 maps to "one" and key 2 to "two". For ID 3, which has no key, NotInKeyListIndex picks the
// shown pick: index 0 gives "one", 1 gives "two", and -1 or the out-of-range 2 give an empty text.
TEST_F(ColumnsTest, KeyPickListShowsThePickOfTheKey) {
  TColumnEh* c = AddColumn("ID");
  c->KeyList()->SetText("1\n2");
  c->PickList()->SetText("one\ntwo");
  ds_->RecNo();
  struct Case {
    int id, not_in_list;
    const char* text;
  } cases[] = {{2, -1, "two"}, {3, 0, "one"}, {3, 1, "two"}, {3, -1, ""}, {3, 2, ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << "/" << k.not_in_list);
    ASSERT_TRUE(ds_->Locate("ID", Variant(k.id), TLocateOptions()));
    c->SetNotInKeyListIndex(k.not_in_list);
    EXPECT_EQ(c->GetDisplayText(), k.text);
  }
  // Display formats of numbers and nulls.
  TColumnEh* amount = AddColumn("AMOUNT");
  // The first row holds 10.5, which the format "0.000" shows as "10.500". The last row's null
  // shows as an empty text.
  amount->SetDisplayFormat("0.000");
  ds_->First();
  EXPECT_EQ(amount->GetDisplayText(), "10.500");
  ds_->Last();
  EXPECT_EQ(amount->GetDisplayText(), "");
}

TEST_F(ColumnsTest, CheckBoxesOnAStringFieldReadAndWriteTheKeyListValues) {
  TColumnEh* c = AddColumn("CODE");
  c->SetCheckboxes(true);
  // Each key-list line holds the values of one state, with alternatives split by ';': the first
  // line is checked, the second unchecked. A value on neither line, like "x", reads as grayed.
  c->KeyList()->SetText("Y;y\nN;n");
  struct Case {
    const char* value;
    TCheckBoxState state;
  } cases[] = {{"y", cbChecked}, {"Y", cbChecked}, {"N", cbUnchecked}, {"n", cbUnchecked}, {"x", cbGrayed}};
  ds_->Edit();
  for (const Case& k : cases) {
    ds_->FieldByName("CODE")->SetAsString(k.value);
    EXPECT_EQ(c->GetCheckboxState(), k.state) << k.value;
  }
  // Writing a state stores the first alternative of its line ("Y" or "N"). Grayed stores null.
  c->SetCheckboxState(cbChecked);
  EXPECT_EQ(ds_->FieldByName("CODE")->AsString(), "Y");
  c->SetCheckboxState(cbUnchecked);
  EXPECT_EQ(ds_->FieldByName("CODE")->AsString(), "N");
  c->SetCheckboxState(cbGrayed);
  EXPECT_TRUE(ds_->FieldByName("CODE")->IsNull());
  ds_->Cancel();
  // A Boolean field.
  TColumnEh* flag = AddColumn("FLAG");
  ds_->First();
  EXPECT_EQ(flag->GetCheckboxState(), cbChecked);
  ds_->Last();
  EXPECT_EQ(flag->GetCheckboxState(), cbGrayed);
}

TEST_F(ColumnsTest, SortMarkersSingleAndMulti) {
  TColumnEh* a = AddColumn("ID");
  TColumnEh* b = AddColumn("NAME");
  TColumnEh* c = AddColumn("AMOUNT");
  // Without multi-sort marking, marking b clears a's marker, and b alone holds sort index 1.
  a->Title()->SetSortMarker(smDownEh);
  b->Title()->SetSortMarker(smUpEh);
  EXPECT_EQ(a->Title()->SortMarker(), smNoneEh);
  EXPECT_EQ(b->Title()->SortIndex(), 1);
  ASSERT_EQ(grid_->SortMarkedColumns()->Count(), 1);
  EXPECT_EQ(grid_->SortMarkedColumns()->Items(0), b);
  b->Title()->SetSortMarker(smNoneEh);
  EXPECT_EQ(grid_->SortMarkedColumns()->Count(), 0);

  // With dghMultiSortMarking, sort indexes follow the order of marking. Clearing b (2) moves c
  // from 3 down to 2, so the indexes stay dense.
  grid_->SetOptionsEh(grid_->OptionsEh() + TDBGridEhOptions{dghMultiSortMarking});
  a->Title()->SetSortMarker(smDownEh);
  b->Title()->SetSortMarker(smDownEh);
  c->Title()->SetSortMarker(smUpEh);
  EXPECT_EQ(a->Title()->SortIndex(), 1);
  EXPECT_EQ(b->Title()->SortIndex(), 2);
  EXPECT_EQ(c->Title()->SortIndex(), 3);
  b->Title()->SetSortMarker(smNoneEh);
  EXPECT_EQ(b->Title()->SortIndex(), 0);
  EXPECT_EQ(c->Title()->SortIndex(), 2);
  ASSERT_EQ(grid_->SortMarkedColumns()->Count(), 2);
  EXPECT_EQ(grid_->SortMarkedColumns()->Items(1), c);
  // Exchanging places; a freed column leaves the list.
  c->Title()->SetSortIndex(1);
  EXPECT_EQ(a->Title()->SortIndex(), 2);
  EXPECT_EQ(grid_->SortMarkedColumns()->Items(0), c);
  delete c;
  EXPECT_EQ(grid_->SortMarkedColumns()->Count(), 1);
  // Toggling cycles down, up, none with Multi.
  b->Title()->ToggleSortMarker(true);
  EXPECT_EQ(b->Title()->SortMarker(), smDownEh);
  b->Title()->ToggleSortMarker(true);
  EXPECT_EQ(b->Title()->SortMarker(), smUpEh);
  b->Title()->ToggleSortMarker(true);
  EXPECT_EQ(b->Title()->SortMarker(), smNoneEh);
  a->Title()->ToggleSortMarker(false);  // up -> down without Multi
  EXPECT_EQ(a->Title()->SortMarker(), smUpEh);
  // A negative sort index is not kept as given. The test only requires that the result is not
  // below 0.
  a->Title()->SetSortIndex(-5);
  EXPECT_GE(a->Title()->SortIndex(), 0);
}

TEST_F(ColumnsTest, NextValueStepsForwardOnAPositiveStep) {
  TColumnEh* amount = AddColumn("AMOUNT");
  // With Increment 2 on 10.5, one step up gives 12.5 and two steps down give 8.5. The Post then
  // relies on these steps having put ds_ into edit.
  amount->SetIncrement(2);
  ds_->First();
  amount->SetNextFieldValue(amount->Increment());  // Up
  EXPECT_DOUBLE_EQ(ds_->FieldByName("AMOUNT")->AsFloat(), 12.5);
  amount->SetNextFieldValue(-amount->Increment());  // Down
  amount->SetNextFieldValue(-amount->Increment());
  EXPECT_DOUBLE_EQ(ds_->FieldByName("AMOUNT")->AsFloat(), 8.5);
  ds_->Post();
  ds_->Last();  // null counts as 0
  // On the last row the field is null, so a step of 1 starts from 0 and gives 1.0.
  amount->SetNextFieldValue(1.0);
  EXPECT_DOUBLE_EQ(ds_->FieldByName("AMOUNT")->AsFloat(), 1.0);
  ds_->Cancel();

  TColumnEh* name = AddColumn("NAME");
  // On a pick list the step moves by entries. From the first row's value, +1 gives "two", and -1
  // twice passes "one" and wraps to "three". A value not in the list, like "none", steps to the
  // first entry.
  name->PickList()->SetText("one\ntwo\nthree");
  ds_->First();
  name->SetNextFieldValue(1);
  EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "two");
  name->SetNextFieldValue(-1);
  name->SetNextFieldValue(-1);
  EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "three");  // wraps to the last
  ds_->FieldByName("NAME")->SetAsString("none");
  name->SetNextFieldValue(1);
  EXPECT_EQ(ds_->FieldByName("NAME")->AsString(), "one");

  TColumnEh* flag = AddColumn("FLAG");
  // Stepping a Boolean field inverts it: the checked FLAG of the first row becomes false.
  flag->SetNextFieldValue(1);
  EXPECT_FALSE(ds_->FieldByName("FLAG")->AsBoolean());
  ds_->Cancel();

  // Nothing changes a read-only column, grid or dataset.
  amount->SetReadOnly(true);
  amount->SetNextFieldValue(1);
  EXPECT_EQ(ds_->State(), dsBrowse);
  amount->SetReadOnly(false);
  ds_->SetReadOnly(true);
  amount->SetNextFieldValue(1);
  EXPECT_EQ(ds_->State(), dsBrowse);
}

TEST_F(ColumnsTest, StreamsRoundTripTheAssignedValuesOnly) {
  TColumnEh* a = AddColumn("NAME");
  a->SetWidth(77);
  a->SetColor(clYellow);
  a->Title()->SetCaption("Имя");
  a->Title()->Font()->SetName("Arial");
  a->PickList()->SetText("x\ny");
  a->SetIncrement(2.5);
  a->Footer()->SetValueType(fvtStaticText);
  a->Footer()->SetValue("Итого");
  a->Footers()->Add()->SetValueType(fvtCount);
  TColumnEh* b = AddColumn("ID");
  b->SetVisible(false);
  b->SetAlignment(taCenter);

  TMemoryStream stream;
  grid_->Columns()->SaveToStream(&stream);
  stream.SetPosition(0);
  String text(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  // Only assigned values are saved, so WordWrap, which stays at its field default, is absent,
  // while the added footer list is written.
  EXPECT_EQ(text.find("WordWrap"), String::npos) << text;  // never written
  EXPECT_NE(text.find("Footers"), String::npos) << text;

  TCustomDBGridEh* other = NewGrid();
  other->Columns()->LoadFromStream(&stream);
  ASSERT_EQ(other->Columns()->Count(), 2);
  TColumnEh* a2 = other->Columns()->Items(0);
  TColumnEh* b2 = other->Columns()->Items(1);
  EXPECT_EQ(a2->FieldName(), "NAME");
  // Loading binds the column to ds_'s field by name, since other uses the same data source.
  EXPECT_EQ(a2->Field(), ds_->FieldByName("NAME"));
  EXPECT_EQ(a2->Width(), 77);
  EXPECT_EQ(a2->Color(), clYellow);
  EXPECT_EQ(a2->Title()->Caption(), "Имя");
  EXPECT_EQ(a2->Title()->Font()->Name(), "Arial");
  EXPECT_EQ(a2->PickList()->Count(), 2);
  EXPECT_DOUBLE_EQ(a2->Increment(), 2.5);
  EXPECT_EQ(a2->Footer()->Value(), "Итого");
  ASSERT_EQ(a2->Footers()->Count(), 1);
  EXPECT_EQ(a2->Footers()->Items(0)->ValueType(), fvtCount);
  EXPECT_FALSE(b2->Visible());
  EXPECT_EQ(b2->Alignment(), taCenter);
  EXPECT_EQ(a2->AssignedValues(), a->AssignedValues());
  EXPECT_EQ(b2->AssignedValues(), b->AssignedValues());
  // Only the title font was set, so the column's cvFont bit stays clear after loading.
  EXPECT_FALSE(a2->AssignedValues() & TColumnEh::cvFont);
  EXPECT_EQ(ColumnsText(other->Columns()), ColumnsText(grid_->Columns()));
  EXPECT_TRUE(other->Columns()->Equals(grid_->Columns()));
  // Equals also compares Tag, so a tag set on one side alone breaks equality.
  a2->SetTag(5);
  EXPECT_FALSE(other->Columns()->Equals(grid_->Columns()));
}

// A layout saved and loaded keeps every width as it was, whatever the
// grid-less default (64) or the limits: an assigned width stays assigned
// (also when it is 64), an unassigned one stays unassigned.
TEST_F(ColumnsTest, LayoutRoundTripKeepsWidthsAndTheirLimits) {
  struct Case {
    const char* field;
    int width;      // 0: left at its default
    int min_width;  // relative to the default when negative
    int max_width;
  };
  const Case cases[] = {
      {"NAME", 64, 0, 0},    // exactly the grid-less default
      {"NAME", 0, -10, 0},   // a lower limit below the default, above 64
      {"CODE", 0, 0, 60},    // an upper limit above the default, below 64
      {"NAME", 90, 80, 100}, // a width inside both limits
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.field << " " << k.width << " " << k.min_width << " " << k.max_width);
    grid_->Columns()->Clear();
    TColumnEh* c = AddColumn(k.field);
    if (k.width > 0) c->SetWidth(k.width);
    // A negative min_width is taken from DefaultWidth: -10 on NAME gives a lower limit ten below
    // that default.
    c->SetMinWidth(k.min_width < 0 ? c->DefaultWidth() + k.min_width : k.min_width);
    c->SetMaxWidth(k.max_width);
    ASSERT_GT(c->DefaultWidth(), 0);
    if (k.width == 0) {
      ASSERT_FALSE(c->AssignedValues() & TColumnEh::cvWidth);
    }
    TMemoryStream stream;
    grid_->Columns()->SaveToStream(&stream);
    // Into a grid on the open dataset, and into one whose columns meet
    // their fields only later.
    for (bool linked : {true, false}) {
      stream.SetPosition(0);
      // NewGrid(false) makes a grid not yet on src_. Assigned values are compared before the
      // fields exist, and widths only after SetDataSource links them.
      TCustomDBGridEh* other = NewGrid(linked);
      other->Columns()->LoadFromStream(&stream);
      ASSERT_EQ(other->Columns()->Count(), 1);
      TColumnEh* c2 = other->Columns()->Items(0);
      EXPECT_EQ(c2->AssignedValues(), c->AssignedValues()) << linked;
      if (!linked) other->SetDataSource(src_);
      EXPECT_EQ(c2->Width(), c->Width()) << linked;
      EXPECT_EQ(c2->MinWidth(), c->MinWidth());
      EXPECT_EQ(c2->MaxWidth(), c->MaxWidth());
      delete other;
    }
  }
}

// The drop-down box's own columns and column defaults travel with the
// layout; a column without a drop-down grid writes none and makes none.
TEST_F(ColumnsTest, DropDownBoxColumnsAndDefaultsRoundTrip) {
  TColumnEh* plain = AddColumn("ID");
  TColumnEh* c = AddColumn("NAME");
  TDBGridColumnsEh* box = c->DropDownBox()->Columns();
  ASSERT_NE(box, nullptr);
  TColumnEh* bc = box->Add();
  bc->SetFieldName("NAME");
  bc->Title()->SetCaption("Наименование 🙂");
  bc->SetWidth(120);
  c->DropDownBox()->ColumnDefValues()->SetEndEllipsis(true);
  // The text is saved before loading, and saving alone must not create a drop-down grid for the
  // plain ID column.
  const String text = ColumnsText(grid_->Columns());
  EXPECT_EQ(plain->DropDownGrid(), nullptr) << "saving made a drop-down grid";

  TMemoryStream stream;
  grid_->Columns()->SaveToStream(&stream);
  stream.SetPosition(0);
  TCustomDBGridEh* other = NewGrid();
  other->Columns()->LoadFromStream(&stream);
  ASSERT_EQ(other->Columns()->Count(), 2);
  EXPECT_EQ(other->Columns()->Items(0)->DropDownGrid(), nullptr);
  TColumnEh* c2 = other->Columns()->Items(1);
  TDBGridColumnsEh* box2 = c2->DropDownBox()->Columns();
  ASSERT_EQ(box2->Count(), 1) << text;
  // The loaded drop-down box reports csCustomized because it got its own columns from the stream.
  EXPECT_EQ(box2->State(), csCustomized);
  EXPECT_EQ(box2->Items(0)->FieldName(), "NAME");
  EXPECT_EQ(box2->Items(0)->Title()->Caption(), "Наименование 🙂");
  EXPECT_EQ(box2->Items(0)->Width(), 120);
  EXPECT_TRUE(c2->DropDownBox()->ColumnDefValues()->EndEllipsis());
  // Saving the loaded grid gives the same text, so the caption with a non-ASCII symbol and the box
  // defaults survive a second round.
  EXPECT_EQ(ColumnsText(other->Columns()), text);
}

}  // namespace
