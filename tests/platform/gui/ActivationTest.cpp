// The control last given the focus keeps it and gets what the user types,
// whatever becomes of a window whose activation was asked of the display
// before: focus given elsewhere, the window hidden, freed or blocked by a
// modal window meanwhile, a press elsewhere before the activation came.
#include <memory>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QtTest/QTest>

#include "platform/gui/Messages.h"
#include "tests/platform/gui/GuiFixture.h"
#include "tests/support/QtInput.h"

namespace {

// Public: the cases' steps reach the forms through the fixture.
class ActivationTest : public GuiTest {
 public:
  // A active with the focus in A1; B and C shown but not active.
  void Open() {
    typed_.clear();
    a_.reset(MakeForm("A", 300, 300));
    a1_ = AddEdit(a_.get(), "A1", 0);
    a2_ = AddEdit(a_.get(), "A2", 40);
    b_.reset(MakeForm("B", 20, 20));
    b1_ = AddEdit(b_.get(), "B1", 0);
    c_.reset(MakeForm("C", 700, 20));
    c1_ = AddEdit(c_.get(), "C1", 0);
    // Shown first: the display activates a window as it shows.
    b_->Show();
    c_->Show();
    ASSERT_TRUE(ShowWithFocusIn(a_.get(), a1_));
    ASSERT_FALSE(b_->Widget()->isActiveWindow());
  }
  void Close() {
    a_.reset();
    b_.reset();
    c_.reset();
    Settle();
  }
  void TearDown() override {
    Close();
    GuiTest::TearDown();
  }

  TForm* MakeForm(const char* Name, int Left, int Top) {
    TForm* f = TForm::CreateNew(nullptr);
    f->SetName(Name);
    f->SetBounds(Left, Top, 300, 120);
    return f;
  }
  TEdit* AddEdit(TForm* Form, const char* Name, int Top) {
    auto* e = new TEdit(Form);
    e->SetName(Name);
    e->SetParent(Form);
    e->SetTop(Top);
    e->SetOnChange([this, e](TObject*) { typed_.push_back(e->Name() + ":" + e->Text()); });
    return e;
  }
  // What the display delivers meanwhile: activations, then posted work.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(5);
  }
  static String FocusName() {
    TWinControl* c = FindControl(GetFocus());
    return c != nullptr ? c->Name() : String("(none)");
  }
  static String ActiveName() {
    return Screen->ActiveForm() != nullptr ? Screen->ActiveForm()->Name() : String("(none)");
  }

  std::unique_ptr<TForm> a_, b_, c_;
  TEdit *a1_ = nullptr, *a2_ = nullptr, *b1_ = nullptr, *c1_ = nullptr;
  std::vector<String> typed_;
};

// B1 is given the focus first (its window B shown but not active); with
// "asked", B's activation is asked of the display before what happens next,
// which decides who gets the "z" typed once the display settled.
TEST_F(ActivationTest, TypedTextReachesTheControlLastGivenTheFocus) {
  using Step = std::function<void(ActivationTest&)>;
  const Step focusA2 = [](ActivationTest& t) { t.a2_->SetFocus(); };
  const Step hideB = [](ActivationTest& t) { t.b_->Hide(); };
  const Step freeB = [](ActivationTest& t) { t.b_.reset(); };
  struct Case {
    const char* name;
    bool asked;
    Step then;
    std::vector<String> typed;
    const char* focus;
    const char* active;
  } cases[] = {
      {"a later focus into the active window", false, focusA2, {"A2:z"}, "A2", "A"},
      {"a later focus into the active window", true, focusA2, {"A2:z"}, "A2", "A"},
      {"a later focus into a third window", false, [](ActivationTest& t) { t.c1_->SetFocus(); }, {"C1:z"}, "C1", "C"},
      {"B hidden", false, hideB, {"A1:z"}, "A1", "A"},
      {"B hidden", true, hideB, {"A1:z"}, "A1", "A"},
      {"B freed", false, freeB, {"A1:z"}, "A1", "A"},
      {"B freed", true, freeB, {"A1:z"}, "A1", "A"},
      // The activation has not come when the user presses into A: the
      // press decides, there and then, and after the activation arrives.
      {"a press into A2", true,
       [](ActivationTest& t) {
         QTest::mouseClick(t.a2_->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
         EXPECT_EQ(FocusName(), "A2");
         EXPECT_EQ(ActiveName(), "A");
       },
       {"A2:z"}, "A2", "A"},
      {"a press into A's background", true,
       [](ActivationTest& t) {
         QTest::mouseClick(t.a_->Widget(), Qt::LeftButton, {}, QPoint(250, 100));
         EXPECT_EQ(FocusName(), "A1");
       },
       {"A1:z"}, "A1", "A"},
      // A modal window shows before B's activation arrives: what is typed
      // there goes to it; closed, it gives the focus back to B1, the
      // control that had it last.
      {"B blocked by a modal window", true,
       [](ActivationTest& t) {
         std::unique_ptr<TForm> modal(t.MakeForm("M", 400, 400));
         TEdit* m1 = t.AddEdit(modal.get(), "M1", 0);
         modal->SetActiveControl(m1);
         QTimer::singleShot(0, [&] {
           Settle();
           TypeIntoActiveWindow("m");
           Settle();
           modal->SetModalResult(mrOk);
         });
         modal->ShowModal();
       },
       {"M1:m", "B1:z"}, "B1", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.asked ? ", B's activation asked" : ""));
    Open();
    b1_->SetFocus();
    if (c.asked) QCoreApplication::sendPostedEvents();
    c.then(*this);
    Settle();
    TypeIntoActiveWindow("z");
    Settle();
    EXPECT_EQ(typed_, c.typed);
    EXPECT_EQ(FocusName(), c.focus);
    EXPECT_EQ(ActiveName(), c.active);
    // The display's focus is where the program sees it.
    TWinControl* focus = FindControl(GetFocus());
    EXPECT_TRUE(focus != nullptr && focus->Focused() && QApplication::focusWidget() == focus->Widget());
    Close();
  }
}

}  // namespace
