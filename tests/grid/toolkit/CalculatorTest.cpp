// The calculator: key sequences from the keyboard and from its key buttons,
// its form resource and scaling, and the drop-down that hands its value to
// the edit box it is dropped under without taking the focus.
#include "grid/toolkit/CalculatorEh.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Popup.h"
#include "platform/os/Resources.h"
#include "platform/rtl/SysUtils.h"
#include "tests/grid/toolkit/ToolkitFixture.h"
#include "tests/support/QtInput.h"

namespace {

// Keys: Enter '\r', Esc '\x1b', Backspace '\b'.
struct TSequence {
  const char* keys;
  const char* display;
  const char* ok;  // the Ok key's caption afterwards
};

// The key button of a character ('=' the Ok key).
TSpeedButtonEh* KeyOf(TCalculatorEh* Calc, char Key) {
  // Each key's index in this string is the Tag of its button: the leading NUL fills index 0, so
  // '7' is 1 and '=' is 23, as in the table of the form-resource test. The explicit length of 24
  // is needed because a literal that starts with NUL would otherwise give an empty string.
  static const std::string kChars = std::string("\0" "789/SC456*%A123-R\b0I.+=", 24);
  // The search starts at 1 so that a NUL key never matches index 0; a character without a button,
  // such as '\r', 'c' or ',', gives npos and so nullptr.
  size_t tag = kChars.find(Key, 1);
  if (tag == std::string::npos) return nullptr;
  for (int i = 0; i < Calc->ControlCount(); ++i) {
    auto* b = dynamic_cast<TSpeedButtonEh*>(Calc->Controls(i));
    // Tag is a NativeInt, so the index is cast to compare; the first button with that tag is
    // returned.
    if (b != nullptr && b->Tag() == static_cast<NativeInt>(tag)) return b;
  }
  return nullptr;
}

// The Cancel key ("A") lies under the C key and cannot be clicked.
bool AllHaveKeys(TCalculatorEh* Calc, const std::string& Keys) {
  for (char c : Keys) {
    // 'A' has a button (tag 12) but is refused here because it lies under C. Any sequence with it,
    // or with a key that has no button, is then only typed and not clicked.
    if (c == 'A' || KeyOf(Calc, c) == nullptr) return false;
  }
  return true;
}

// A key typed into the control's window: its Qt key and text.
void Type(QWidget* W, char C) {
  switch (C) {
    case '\r': SendKey(W, Qt::Key_Return, {}, "\r"); return;
    case '\x1b': SendKey(W, Qt::Key_Escape, {}, "\x1b"); return;
    case '\b': SendKey(W, Qt::Key_Backspace, {}, "\b"); return;
    default: break;
  }
  // Qt's letter key codes are the upper-case ASCII codes, so 's' is sent as Key_S. The text keeps
  // the character as typed, which is what the "9s" and "12c" cases rely on.
  const int upper = C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C;
  SendKey(W, upper, {}, QString(QChar(C)));
}

// Clicks the middle of a key button through the window it lies in.
void ClickKey(TCalculatorEh* Calc, QWidget* Window, char Key) {
  TSpeedButtonEh* b = KeyOf(Calc, Key);
  ASSERT_NE(b, nullptr) << Key;
  // The button's centre is turned into screen coordinates and clicked through the given window, so
  // the click takes the same path a user's would.
  ClickAt(Window, b->ClientToScreen({b->Width() / 2, b->Height() / 2}));
}

class CalculatorTest : public ToolkitTest {
 protected:
  // The calculator and clipboard units are initialized once for the whole suite, after the
  // toolkit's own.
  static void SetUpTestSuite() {
    ToolkitTest::SetUpTestSuite();
    InitializeUnits({&unit_CalculatorEh, &unit_Clipbrd});
  }
  void SetUp() override {
    ToolkitTest::SetUp();
    // The separator is forced to '.' so expected displays such as "0.333333333333333" hold under
    // any locale; TearDown puts the saved settings back for later tests.
    saved_ = FormatSettings;
    FormatSettings.DecimalSeparator = '.';
    // The form is built without a resource, as a bare parent for the calculators.
    form_ = TForm::CreateNew(nullptr);
    form_->SetBounds(100, 100, 420, 260);
  }
  void TearDown() override {
    delete form_;
    FormatSettings = saved_;
    ToolkitTest::TearDown();
  }
  TCalculatorEh* NewCalculator() {
    auto* calc = Create<TCalculatorEh>(form_);
    calc->SetParent(form_);
    // A zero size is given on purpose: the tests expect the resource's scaled client size, so the
    // calculator sizes itself.
    calc->SetBounds(8, 8, 0, 0);
    return calc;
  }
  // The height of "0" in the calculator's font here: what the resource's 13
  // pixels become.
  static int Measured(TCalculatorEh* Calc) {
    // A fresh canvas with the calculator's font measures "0" on this screen. The result is the m
    // that every designed coordinate is scaled by.
    TCanvas c;
    c.Font()->Assign(Calc->Font());
    return c.TextHeight("0");
  }

  TForm* form_ = nullptr;
  TFormatSettings saved_;
};

}  // namespace

TEST_F(CalculatorTest, KeySequencesFromTheKeyboardAndTheKeyButtons) {
  // The running product of 999999999999999 (about 10^15) leaves the double range at the 21st
  // factor, about 10^315 against about 1.8·10^308, so the case expects "Error".
  std::string overflow;
  for (int i = 0; i < 21; ++i) overflow += "999999999999999*";
  overflow += "=";
  // Operators apply left to right, so "2+3*4=" is 20. % takes that share of the first operand:
  // 200+10% adds 20. Input stops at 15 digits. The Ok key reads "=" while an operator waits for
  // its operand.
  const TSequence kCases[] = {
      {"12+3", "3", "="},
      {"12+3=", "15", "Ok"},
      {"200+10%", "220", "Ok"},
      {"200+10%=", "220", "Ok"},
      {"200-10%", "180", "Ok"},
      {"200*10%", "20", "Ok"},
      {"200/10%", "2000", "Ok"},
      {"50%", "50", "Ok"},
      {"2*3-1=", "5", "Ok"},
      {"2+3*4=", "20", "Ok"},
      {"1+2\r", "3", "Ok"},
      {"1/3=", "0.333333333333333", "Ok"},
      // A pending operator computes whatever the first operand.
      {"0+5", "5", "="},
      {"0-5=", "-5", "Ok"},
      {"0*5=", "0", "Ok"},
      {"7-7=-3", "3", "="},
      {"7-7=-3\r", "-3", "Ok"},
      {"5/0=", "Error", "Ok"},
      {"5/0=7", "Error", "Ok"},
      {"5/0=7+\x1b", "Error", "Ok"},
      {"5/0=7C", "0", "Ok"},
      {"5/0=C4+4=", "8", "Ok"},
      {"0R", "Error", "Ok"},
      {"4R", "0.25", "Ok"},
      {"9S", "3", "Ok"},
      {"4IS", "Error", "Ok"},
      {"4I", "-4", "Ok"},
      {"0I5", "5", "Ok"},
      {"1234567890123456", "123456789012345", "Ok"},
      {"123456789012345I6", "-123456789012345", "Ok"},
      {"0001", "1", "Ok"},
      {"1.5+1.5=", "3", "Ok"},
      {"1..5", "1.5", "Ok"},
      {"1,5", "1.5", "Ok"},
      {".5", "0.5", "Ok"},
      {"3+.", "0.", "="},
      {"3+.5=", "3.5", "Ok"},
      {"12.+1=", "13", "Ok"},
      {"12\b", "1", "Ok"},
      {"1\b", "0", "Ok"},
      {"1I\b", "0", "Ok"},
      {"12+\b", "0", "="},
      {"12+C3=", "3", "Ok"},
      {"12+\x1b", "0", "Ok"},
      {"7A", "7", "Ok"},
      {"9s", "3", "Ok"},
      {"12c", "0", "Ok"},
      {"2*3", "3", "="},
      {"2*3=", "6", "Ok"},
      {overflow.c_str(), "Error", "Ok"},
  };
  // The form is shown so that typed keys and clicks reach the calculator's widget.
  form_->Show();
  for (const TSequence& c : kCases) {
    const std::string keys = c.keys;
    {
      SCOPED_TRACE("typed " + keys);
      // Each run gets a new calculator, so no state carries over from the previous sequence; it is
      // deleted at the end of the block.
      std::unique_ptr<TCalculatorEh> calc(NewCalculator());
      for (char k : keys) Type(calc->Widget(), k);
      EXPECT_EQ(calc->Display(), c.display);
      EXPECT_EQ(calc->spEqual->Caption(), c.ok);
    }
    std::unique_ptr<TCalculatorEh> calc(NewCalculator());
    // The clicked run is skipped when any key of the sequence has no clickable button.
    if (!AllHaveKeys(calc.get(), keys)) continue;
    SCOPED_TRACE("clicked " + keys);
    for (char k : keys) ClickKey(calc.get(), form_->Widget(), k);
    EXPECT_EQ(calc->Display(), c.display);
    EXPECT_EQ(calc->spEqual->Caption(), c.ok);
  }
}

TEST_F(CalculatorTest, RunningResultKeepsOnePendingOperator) {
  std::unique_ptr<TCalculatorEh> calc(NewCalculator());
  EXPECT_EQ(calc->Status(), cstStartEh);
  EXPECT_EQ(calc->Operator(), 0);
  // ProcessKey feeds characters straight to the calculator's logic, with no widget or event queue
  // in between.
  for (char k : std::string("12+3")) calc->ProcessKey(k);
  EXPECT_EQ(calc->Status(), cstEnteringEh);
  EXPECT_EQ(calc->Operator(), '+');
  EXPECT_EQ(calc->Operand(), 12);
  // A second operator first computes the pending 12+3: 15 becomes the operand, '*' the pending
  // operator, and the state returns to start.
  calc->ProcessKey('*');
  EXPECT_EQ(calc->Status(), cstStartEh);
  EXPECT_EQ(calc->Operator(), '*');
  EXPECT_EQ(calc->Operand(), 15);
  // An operator in the start state replaces the pending one.
  calc->ProcessKey('-');
  // The '-' replaced '*', so this computes 15-4 = 11.
  calc->ProcessKey('4');
  calc->ProcessKey('=');
  EXPECT_EQ(calc->Display(), "11");
  // C clears the operand to 0 and leaves '=' as the operator, the same as after a finished result.
  calc->ProcessKey('C');
  EXPECT_EQ(calc->Operator(), '=');
  EXPECT_EQ(calc->Operand(), 0);

  // The locale's separator is shown and read.
  FormatSettings.DecimalSeparator = ',';
  // Both '.' and ',' are read as the separator; 1.5*2.5 = 3.75 is shown with ',' and returned by
  // GetDisplay as the number.
  for (char k : std::string("1.5*2,5=")) calc->ProcessKey(k);
  EXPECT_EQ(calc->Display(), "3,75");
  EXPECT_EQ(calc->GetDisplay(), 3.75);
}

TEST_F(CalculatorTest, WheelStepsTheDisplayAndAnExponentStaysANumber) {
  std::unique_ptr<TCalculatorEh> calc(NewCalculator());
  for (char k : std::string("999999999999999")) calc->ProcessKey(k);
  // The wheel adds 1 to 999999999999999. The 16-digit result is shown in exponent form, "1E15".
  EXPECT_TRUE(calc->DoMouseWheelUp({}, {}));
  EXPECT_EQ(calc->Display(), "1E15");
  // Neither digits nor a separator after the exponent; Backspace leaves no
  // bare exponent mark.
  calc->ProcessKey('7');
  calc->ProcessKey('.');
  EXPECT_EQ(calc->Display(), "1E15");
  // Backspace removes the last character; a second Backspace takes the 'E' together with the digit
  // before it.
  calc->ProcessKey('\b');
  EXPECT_EQ(calc->Display(), "1E1");
  calc->ProcessKey('\b');
  EXPECT_EQ(calc->Display(), "1");
  calc->ProcessKey('+');
  // With '+' pending, the wheel steps the display down from 1 to 0.
  EXPECT_TRUE(calc->DoMouseWheelDown({}, {}));
  EXPECT_EQ(calc->Display(), "0");

  for (char k : std::string("C1/0=")) calc->ProcessKey(k);
  // An error stays an error; the wheel does not step it.
  EXPECT_TRUE(calc->DoMouseWheelUp({}, {}));
  EXPECT_EQ(calc->Display(), "Error");
}

TEST_F(CalculatorTest, CopyAndPasteThroughTheClipboard) {
  std::unique_ptr<TCalculatorEh> calc(NewCalculator());
  form_->Show();
  for (char k : std::string("12.5")) calc->ProcessKey(k);
  // Ctrl+C arrives with its control character \x03, as a real keystroke delivers it.
  SendKey(calc->Widget(), Qt::Key_C, Qt::ControlModifier, "\x03");
  EXPECT_EQ(Clipboard()->AsText(), "12.5");

  Clipboard()->SetAsText("  -3.25 ");
  // The pasted text is read with its surrounding spaces trimmed.
  SendKey(calc->Widget(), Qt::Key_V, Qt::ControlModifier, "\x16");
  EXPECT_EQ(calc->Display(), "-3.25");

  Clipboard()->SetAsText("abc");
  // Calling ProcessKey with 22, the Ctrl+V code, lets the EConvertError for "abc" reach the test
  // instead of the application; the display keeps its value.
  EXPECT_THROW(calc->ProcessKey(22), EConvertError);
  EXPECT_EQ(calc->Display(), "-3.25");
}

TEST_F(CalculatorTest, FormResourceBuildsTheFaceAndScalesLikeAForm) {
  std::unique_ptr<TCalculatorEh> calc(NewCalculator());
  ASSERT_NE(calc->TextBox, nullptr);
  ASSERT_NE(calc->Panel1, nullptr);
  EXPECT_EQ(calc->TextBox->Parent(), calc->Panel1);
  EXPECT_EQ(calc->TextBox->Caption(), "0");
  EXPECT_EQ(calc->TextBox->Alignment(), taRightJustify);
  EXPECT_EQ(calc->Panel1->BorderWidth(), 2);
  // 13 is the text height the resource was designed at, the divisor of every scaled size below.
  EXPECT_EQ(calc->TextHeight(), 13);
  EXPECT_EQ(calc->BorderStyle(), bsNone);
  EXPECT_EQ(calc->Color(), clBtnFace);

  const int m = Measured(calc.get());
  // MulDiv rounds v·m/13; with m = 16, for instance, 184 becomes 226.
  auto scaled = [m](int v) { return MulDiv(v, m, 13); };
  // The client size of the resource, scaled; AutoSize keeps it.
  EXPECT_EQ(calc->ClientWidth(), scaled(184));
  EXPECT_EQ(calc->ClientHeight(), scaled(127));
  // The width asked for is ignored: AutoSize puts the scaled resource width back.
  calc->SetBounds(8, 8, 300, 300);
  EXPECT_EQ(calc->Width(), scaled(184));

  struct TKey {
    int tag;
    const char* caption;
    int left, top, width, height;
    TColor color;
  };
  const TKey kKeys[] = {
      {1, "7", 6, 29, 27, 22, clBlue},     {2, "8", 35, 29, 27, 22, clBlue},
      {3, "9", 64, 29, 27, 22, clBlue},    {4, "/", 93, 29, 27, 22, clRed},
      {5, "sqrt", 122, 29, 27, 22, clBlue}, {6, "C", 151, 29, 27, 46, clRed},
      {7, "4", 6, 53, 27, 22, clBlue},     {8, "5", 35, 53, 27, 22, clBlue},
      {9, "6", 64, 53, 27, 22, clBlue},    {10, "*", 93, 53, 27, 22, clRed},
      {11, "%", 122, 53, 27, 22, clBlue},  {12, "Cancel", 151, 52, 27, 23, clRed},
      {13, "1", 6, 77, 27, 22, clBlue},    {14, "2", 35, 77, 27, 22, clBlue},
      {15, "3", 64, 77, 27, 22, clBlue},   {16, "-", 93, 77, 27, 22, clRed},
      {17, "1/x", 122, 77, 27, 22, clBlue}, {18, "<-", 151, 77, 27, 22, clRed},
      {19, "0", 6, 101, 27, 22, clBlue},   {20, "+/-", 35, 101, 27, 22, clBlue},
      {21, ".", 64, 101, 27, 22, clBlue},  {22, "+", 93, 101, 27, 22, clRed},
      {23, "Ok", 122, 101, 56, 22, clRed},
  };
  // Buttons are collected in control order, which is also their stacking order.
  std::vector<TSpeedButtonEh*> keys;
  for (int i = 0; i < calc->ControlCount(); ++i) {
    if (auto* b = dynamic_cast<TSpeedButtonEh*>(calc->Controls(i))) keys.push_back(b);
  }
  // All 23 buttons are expected, the hidden Cancel key among them.
  ASSERT_EQ(keys.size(), std::size(kKeys));
  // The Cancel key comes first and lies under the C key, which hides it.
  EXPECT_EQ(keys.front()->Tag(), 12);
  // C is opaque, so the Cancel key behind it cannot be seen or clicked.
  EXPECT_FALSE(KeyOf(calc.get(), 'C')->Transparent());
  for (const TKey& k : kKeys) {
    SCOPED_TRACE(k.caption);
    TSpeedButtonEh* b = nullptr;
    for (TSpeedButtonEh* key : keys) {
      if (key->Tag() == k.tag) b = key;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Caption(), k.caption);
    // Each edge is scaled on its own, the right edge as scaled(left+width), so a width may differ
    // from scaled(width) by rounding.
    EXPECT_EQ(b->BoundsRect(), Rect(scaled(k.left), scaled(k.top), scaled(k.left + k.width), scaled(k.top + k.height)));
    EXPECT_EQ(b->Font()->Color(), k.color);
    EXPECT_EQ(b->Style(), ebsGlyphEh);
    EXPECT_TRUE(b->Active());
    EXPECT_TRUE(b->Flat());
    EXPECT_EQ(b->Layout(), blGlyphRight);
  }
  EXPECT_EQ(calc->spEqual->Tag(), 23);
}

// The same form stored as designed elsewhere: at twice the text height, and
// at twice the resolution with a font twice as high.
TEST_F(CalculatorTest, AFormDesignedElsewhereIsScaledToThisScreen) {
  const TResource* original = FindResource("TCALCULATOREH", RT_RCDATA);
  ASSERT_NE(original, nullptr);
  const std::span<const uint8_t> bytes = original->Data;
  // The destructor registers the original bytes again, even when an ASSERT leaves the test early,
  // so later tests build from the unchanged resource.
  struct Restore {
    std::span<const uint8_t> bytes;
    ~Restore() { RegisterResource("TCALCULATOREH", RT_RCDATA, bytes.data(), bytes.size()); }
  } restore{bytes};
  const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::unique_ptr<TCalculatorEh> normal(NewCalculator());
  // With the font measuring 13 here, the scale factors below come only from the edited resource.
  ASSERT_EQ(Measured(normal.get()), 13);  // what this screen makes of the font

  // load copies the resource text, replaces the first match of from with to, registers the result
  // and builds a calculator from it. The caller's string keeps the edited bytes for the rest of
  // the test.
  auto load = [&](const std::string& from, const std::string& to, std::string& storage) {
    storage = text;
    size_t at = storage.find(from);
    EXPECT_NE(at, std::string::npos);
    storage.replace(at, from.size(), to);
    RegisterResource("TCALCULATOREH", RT_RCDATA, reinterpret_cast<const uint8_t*>(storage.data()), storage.size());
    return std::unique_ptr<TCalculatorEh>(NewCalculator());
  };

  std::string tall;
  // At a designed text height of 26 against a measured 13, every size is halved: 184 becomes 92
  // and 127 becomes 63.5, rounded to 64.
  std::unique_ptr<TCalculatorEh> half = load("TextHeight = 13", "TextHeight = 26", tall);
  EXPECT_EQ(half->ClientWidth(), 92);
  EXPECT_EQ(half->ClientHeight(), 64);
  // The Ok key's design rectangle (122,101)-(178,123), halved and rounded, gives (61,51)-(89,62).
  EXPECT_EQ(half->spEqual->BoundsRect(), Rect(61, 51, 89, 62));
  EXPECT_EQ(half->Panel1->BoundsRect(), Rect(3, 2, 89, 12));
  EXPECT_EQ(half->TextBox->BoundsRect(), Rect(1, 1, 84, 9));
  // Button fonts are scaled by the same 13/26.
  EXPECT_EQ(half->spEqual->Font()->Size(), MulDiv(normal->spEqual->Font()->Size(), 13, 26));
  EXPECT_EQ(half->Font()->Height(), -11);  // the form's own font stays

  std::string dense;
  // The replaced block must match the resource text exactly, indentation and line breaks included,
  // or find fails.
  std::unique_ptr<TCalculatorEh> hires =
      load("  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
           "  PixelsPerInch = 96",
           "  Font.Height = -22\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
           "  PixelsPerInch = 192",
           dense);
  // The 192-pixel design is brought back to this screen's 96: the font returns to -11 and every
  // bound matches the normal calculator.
  EXPECT_EQ(hires->Font()->Height(), -11);
  EXPECT_EQ(hires->PixelsPerInch(), 96);
  EXPECT_EQ(hires->ClientWidth(), 184);
  EXPECT_EQ(hires->spEqual->BoundsRect(), normal->spEqual->BoundsRect());
}

TEST_F(CalculatorTest, ABorderAroundTheKeptClientArea) {
  std::unique_ptr<TCalculatorEh> calc(NewCalculator());
  form_->Show();
  const int cw = calc->ClientWidth(), ch = calc->ClientHeight();
  // A single border adds 2 pixels on each side, so the width grows by 4 while the client area
  // stays as the resource set it.
  calc->SetBorderStyle(bsSingle);  // Ctl3D: a sunken client edge
  EXPECT_EQ(calc->GetBorderSize(), 4);
  EXPECT_EQ(calc->Width(), cw + 4);
  EXPECT_EQ(calc->ClientWidth(), cw);
  EXPECT_EQ(calc->ClientHeight(), ch);
  calc->SetBorderStyle(bsNone);
  EXPECT_EQ(calc->Width(), cw);
  EXPECT_EQ(calc->ClientWidth(), cw);
}

TEST_F(CalculatorTest, PixelsPerInchTakesOnlyPlausibleValues) {
  std::unique_ptr<TCalculatorEh> calc(NewCalculator());
  EXPECT_EQ(calc->PixelsPerInch(), 96);
  // 20 is refused and the value stays 96; 120 is accepted.
  calc->SetPixelsPerInch(20);
  EXPECT_EQ(calc->PixelsPerInch(), 96);
  calc->SetPixelsPerInch(120);
  EXPECT_EQ(calc->PixelsPerInch(), 120);
  calc->SetPixelsPerInch(0);  // back to the screen's
  EXPECT_EQ(calc->PixelsPerInch(), 96);
}

// ---------------------------------------------------------------------------
// The drop-down

namespace {

// An edit box that owns a drop-down calculator, as the grid's editor does.
class TCalcEdit : public TPopupOwnerEdit<TPopupCalculatorEh> {
 public:
  using TPopupOwnerEdit::TPopupOwnerEdit;
  // The value is set before the popup is shown, so it opens already displaying it.
  void DropDown(const Variant& Value) {
    Popup()->SetValue(Value);
    ShowPopup();
  }
  // What the editor forwards of a key typed into it.
  void Forward(char C) {
    // Enter and Escape go as key-downs. The character follows only while the popup is still
    // visible, so a key that closed it is not also handled as a character.
    HWND h = popup->Handle();
    if (C == '\r') SendMessage(h, WM_KEYDOWN, VK_RETURN, 0);
    if (C == '\x1b') SendMessage(h, WM_KEYDOWN, VK_ESCAPE, 0);
    if (popup->Visible()) SendMessage(h, WM_CHAR, static_cast<unsigned char>(C), 0);
  }

  std::vector<Variant> values;

 protected:
  // The flag is ignored: the popup's value is recorded on every Taken call, and the tests read it
  // for accepted and cancelled closes alike.
  void Taken(bool) override { values.push_back(popup->GetValue()); }
};

class PopupCalculatorTest : public CalculatorTest {
 protected:
  void SetUp() override {
    CalculatorTest::SetUp();
    edit_ = new TCalcEdit(form_);
    edit_->SetParent(form_);
    edit_->SetBounds(10, 10, 120, 21);
    // Each test starts with the form shown and the focus in the edit box.
    ASSERT_TRUE(ShowWithFocusIn(form_, edit_));
  }
  // The drop-down must never take the focus or activate its own window.
  void ExpectFocusInEdit() {
    EXPECT_EQ(GetFocus(), edit_->Handle());
    EXPECT_EQ(GetActiveWindow(), form_->Handle());
  }
  TCalcEdit* edit_ = nullptr;
};

}  // namespace

TEST_F(PopupCalculatorTest, ClickedKeysComputeAndOkHandsTheResultToTheEdit) {
  edit_->DropDown(Variant(0));
  TPopupCalculatorEh* popup = edit_->popup;
  QCoreApplication::processEvents();
  EXPECT_TRUE(IsDropDownWindow(popup));
  EXPECT_TRUE(IsWindowVisible(popup->Handle()));
  EXPECT_FALSE(popup->CanFocus());
  // Below the edit, its border around the resource's client area.
  EXPECT_EQ(popup->ClientToScreen({0, 0}).Y, edit_->ClientToScreen({0, edit_->Height()}).Y + 2);
  EXPECT_EQ(popup->Width(), popup->ClientWidth() + 4);
  ExpectFocusInEdit();

  QWidget* window = popup->WindowWidget();
  // Keys are clicked through the popup's own window.
  for (char k : std::string("1+2=")) ClickKey(popup, window, k);
  EXPECT_EQ(popup->Display(), "3");
  // Finishing a sum with '=' does not close the popup; only the Ok key afterwards does.
  EXPECT_TRUE(edit_->closes.empty());
  EXPECT_TRUE(popup->GetResultOk());
  ExpectFocusInEdit();

  ClickKey(popup, window, '=');  // the Ok key
  ASSERT_EQ(edit_->closes, (std::vector<bool>{true}));
  // The value handed over is a double, even though the popup was opened with an integer Variant.
  EXPECT_EQ(VarType(edit_->values[0]), varDouble);
  EXPECT_EQ(edit_->values[0].AsDouble(), 3);
  EXPECT_FALSE(IsWindowVisible(popup->Handle()));
  ExpectFocusInEdit();
  EXPECT_TRUE(edit_->Focused());
}

TEST_F(PopupCalculatorTest, ForwardedKeysEnterAndEscape) {
  struct TCase {
    const char* keys;
    std::vector<bool> closes;
    double value;
  };
  const TCase kCases[] = {
      // Enter on a pending sum computes; the second Enter accepts.
      {"1+2\r", {}, 0},
      {"1+2\r\r", {true}, 3},
      {"1+2=\r", {true}, 3},
      {"7\x1b", {false}, 7},
      // The first Enter on a finished value accepts it at once.
      {"42\r", {true}, 42},
      // Opened at 0, an operator still waits for its operand: Enter computes.
      {"-5\r", {}, 0},
      {"-5\r\r", {true}, -5},
      {"*5\r\r", {true}, 0},
      {"/5\r\r", {true}, 0},
      {"7-7=-3\r\r", {true}, -3},
  };
  // Each case reopens the popup at 0 with empty records. With 0 as the first operand, "-5" means
  // 0-5, so the first Enter only computes.
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.keys);
    edit_->closes.clear();
    edit_->values.clear();
    edit_->DropDown(Variant(0));
    for (char k : std::string(c.keys)) edit_->Forward(k);
    EXPECT_EQ(edit_->closes, c.closes);
    if (!c.closes.empty()) {
      EXPECT_EQ(edit_->values.back().AsDouble(), c.value);
    }
    ExpectFocusInEdit();
  }

  // The message that closes without accepting, posted.
  edit_->closes.clear();
  edit_->DropDown(Variant(5));
  // A posted message is not handled until the queue runs, so nothing closes before
  // ProcessMessages.
  PostMessage(edit_->popup->Handle(), CM_CLOSEUPCANCELEH, 0, 0);
  EXPECT_TRUE(edit_->closes.empty());
  Application->ProcessMessages();
  EXPECT_EQ(edit_->closes, (std::vector<bool>{false}));
  // A late one, after the close-up, does nothing.
  PostMessage(edit_->popup->Handle(), CM_CLOSEUPCANCELEH, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(edit_->closes, (std::vector<bool>{false}));
}

TEST_F(PopupCalculatorTest, ValueFlatLookAndTheErrorKind) {
  // The int32 value is taken and read back as the number 12.
  edit_->DropDown(Variant(int32_t{12}));
  IPopupCalculatorEh* calc = Supports<IPopupCalculatorEh>(edit_->popup);
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->GetValue().AsDouble(), 12);
  EXPECT_TRUE(calc->GetFlat());

  // Dividing by zero turns the value into an error Variant with code -1.
  for (char k : std::string("/0=")) edit_->Forward(k);
  Integer code = 0;
  EXPECT_TRUE(VarIsError(calc->GetValue(), code));
  EXPECT_EQ(code, -1);
  // Enter accepts what is shown, the error too: the owner decides.
  edit_->Forward('\r');
  ASSERT_EQ(edit_->closes, (std::vector<bool>{true}));
  EXPECT_TRUE(VarIsError(edit_->values[0]));

  // A new value clears the error.
  calc->SetValue(Variant(2.5));
  EXPECT_EQ(edit_->popup->Status(), cstStartEh);
  EXPECT_EQ(edit_->popup->Display(), "2.5");
  EXPECT_TRUE(calc->GetResultOk());

  // Clearing Flat reaches every key button, as the loop below checks.
  calc->SetFlat(false);
  EXPECT_FALSE(calc->GetFlat());
  for (int i = 0; i < edit_->popup->ControlCount(); ++i) {
    if (auto* b = dynamic_cast<TSpeedButtonEh*>(edit_->popup->Controls(i))) {
      EXPECT_FALSE(b->Flat());
    }
  }
}

TEST_F(PopupCalculatorTest, WithoutAPopupOwnerNothingCloses) {
  std::unique_ptr<TPopupCalculatorEh> popup(Create<TPopupCalculatorEh>(form_));
  for (char k : std::string("42")) popup->ProcessKey(k);
  // Without an owner, Enter computes but has nothing to close: both presses leave "42".
  popup->ProcessKey('\r');
  popup->ProcessKey('\r');
  EXPECT_EQ(popup->Display(), "42");
  Word esc = VK_ESCAPE;
  // Escape is passed through unchanged, which tells a caller the key was not taken.
  popup->KeyDown(esc, {});
  EXPECT_EQ(esc, VK_ESCAPE);  // not taken
  // The close-up-cancel message is ignored too; the display keeps its value.
  popup->Perform(CM_CLOSEUPCANCELEH);
  EXPECT_EQ(popup->Display(), "42");
}

TEST_F(PopupCalculatorTest, FlatBorderFollowsCtl3D) {
  edit_->DropDown(Variant(1));
  TPopupCalculatorEh* popup = edit_->popup;
  const int cw = popup->ClientWidth();
  EXPECT_EQ(popup->BorderWidth(), 2);
  // Without Ctl3D the border becomes a 1-pixel frame: the width is client+2 instead of client+4,
  // and the client width is kept.
  popup->SetCtl3D(false);  // a one-pixel frame instead of the raised border
  EXPECT_EQ(popup->BorderWidth(), 0);
  EXPECT_EQ(popup->Width(), cw + 2);
  EXPECT_EQ(popup->ClientWidth(), cw);
  EXPECT_TRUE(IsDropDownWindow(popup));
  popup->SetCtl3D(true);
  EXPECT_EQ(popup->Width(), cw + 4);
  EXPECT_EQ(popup->ClientWidth(), cw);
  ExpectFocusInEdit();
}
