// Input as window messages: Qt events and posted messages reach WndProc as
// the right messages in the right order, and the default handlers call the
// virtuals and the widgets' own handling.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Popup.h"
#include "tests/platform/gui/GuiFixture.h"

namespace {

using Log = std::vector<std::string>;

// Formats a value as upper-case hex with no prefix or padding, so the log reads "WM_KEYDOWN 41"
// for the key code of 'A' (0x41) and "1" for a mouse WParam holding only the left button flag.
std::string Hex(uintptr_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%lX", static_cast<unsigned long>(v));
  return b;
}

// Names only the messages the tests check; any other message gets an empty string, and
// TRecorder::WndProc logs nothing for an empty name.
std::string MessageName(Cardinal msg) {
  static const std::map<Cardinal, std::string> names = {
      {WM_KEYDOWN, "WM_KEYDOWN"},         {WM_KEYUP, "WM_KEYUP"},
      {WM_CHAR, "WM_CHAR"},               {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
      {WM_SYSKEYUP, "WM_SYSKEYUP"},       {WM_SYSCHAR, "WM_SYSCHAR"},
      {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
      {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
      {WM_RBUTTONUP, "WM_RBUTTONUP"},
      {WM_MOUSEMOVE, "WM_MOUSEMOVE"},     {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
      {CM_MOUSEWHEEL, "CM_MOUSEWHEEL"},   {WM_SETFOCUS, "WM_SETFOCUS"},
      {WM_KILLFOCUS, "WM_KILLFOCUS"},     {CM_ENTER, "CM_ENTER"},
      {CM_EXIT, "CM_EXIT"},               {WM_CANCELMODE, "WM_CANCELMODE"},
      {CM_CANCELMODE, "CM_CANCELMODE"},   {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
      {CM_MOUSEENTER, "CM_MOUSEENTER"},   {CM_MOUSELEAVE, "CM_MOUSELEAVE"},
  };
  auto it = names.find(msg);
  return it == names.end() ? std::string() : it->second;
}

// Walks the set's items from 0 up to ssDouble and joins the names of those present with '+', so
// the names array must follow the enum's order; for example Shift with the left button gives
// "Shift+Left". An empty set gives "-", as in "KeyDown 41 -".
std::string ShiftText(TShiftState s) {
  std::string r;
  const char* names[] = {"Shift", "Alt", "Ctrl", "Left", "Right", "Middle", "Double"};
  for (int i = 0; i <= ssDouble; ++i) {
    if (s.Contains(static_cast<TShiftStateItem>(i))) r += std::string(r.empty() ? "" : "+") + names[i];
  }
  return r.empty() ? "-" : r;
}

// A windowed control that logs its messages (as they enter WndProc) and its
// virtuals, and can answer WM_GETDLGCODE and CM_WANTSPECIALKEY or swallow
// messages.
class TRecorder : public TCustomControl {
 public:
  // The control is made a tab stop so that Focus and Tab navigation can reach it; the 50x30 bounds
  // are a default that the fixture's Add sets again with its own position.
  TRecorder(TWinControl* parent, Log* log, std::string name) : TCustomControl(parent), log_(log), name_(name) {
    SetParent(parent);
    SetTabStop(true);
    SetBounds(0, 0, 50, 30);
  }
  // Returned as the answer to WM_GETDLGCODE; at 0 the control claims no keys, so Tab, arrows,
  // Enter, Escape and accelerators are left to the form's dialog handling.
  LRESULT dlg_code = 0;
  // Keys whose CM_WANTSPECIALKEY is answered with 1; for any other key the query goes on to the
  // inherited handling.
  std::set<WPARAM> special_keys;
  // Messages listed here are logged and then dropped before the inherited WndProc, so neither the
  // virtuals nor the widget handle them.
  std::set<Cardinal> swallow;
  // Off by default so that stray moves do not fill the logs of tests that compare whole logs.
  bool log_moves = false;
  // Written in MouseDown, so a test can learn whether the focus had already moved to this control
  // when the press reached it.
  bool focused_at_press = false;

  // Logging comes before every other step, so a swallowed or answered message still shows up.
  // Mouse entries add WParam in hex and the signed x,y from LParam: a Shift+left press at (3,4)
  // logs "WM_LBUTTONDOWN 5 3,4", since MK_LBUTTON is 1 and MK_SHIFT is 4.
  void WndProc(TMessage& m) override {
    std::string name = MessageName(m.Msg);
    // WM_MOUSEWHEEL lies inside the mouse range, but it is kept out so that it logs only its name.
    bool mouse = m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL;
    if (!name.empty() && (m.Msg != WM_MOUSEMOVE || log_moves)) {
      std::string entry = name_ + " " + name;
      // WM_CANCELMODE is formatted like a mouse message, so its empty parameters log as "0 0,0".
      if (mouse || m.Msg == WM_CANCELMODE)
        entry += " " + Hex(m.WParam) + " " + std::to_string(GET_X_LPARAM(m.LParam)) + "," +
                 std::to_string(GET_Y_LPARAM(m.LParam));
      else if (m.Msg >= WM_KEYFIRST && m.Msg <= WM_KEYLAST) entry += " " + Hex(m.WParam);
      log_->push_back(entry);
    }
    // Swallowing is checked before the two queries, so a swallowed WM_GETDLGCODE or
    // CM_WANTSPECIALKEY gets no answer from dlg_code or special_keys.
    if (swallow.contains(m.Msg)) return;
    // Returning without the inherited WndProc lets dlg_code alone decide which keys the control
    // wants.
    if (m.Msg == WM_GETDLGCODE) {
      m.Result = dlg_code;
      return;
    }
    if (m.Msg == CM_WANTSPECIALKEY && special_keys.contains(m.WParam)) {
      m.Result = 1;
      return;
    }
    TCustomControl::WndProc(m);
  }
  // Each key and mouse virtual logs and then calls the inherited one, so the default behaviour,
  // such as the OnKeyDown and OnKeyPress events, still runs after the entry is made.
  void KeyDown(Word& key, TShiftState shift) override {
    Add("KeyDown " + Hex(key) + " " + ShiftText(shift));
    TCustomControl::KeyDown(key, shift);
  }
  void KeyUp(Word& key, TShiftState shift) override { Add("KeyUp " + Hex(key)); TCustomControl::KeyUp(key, shift); }
  void KeyPress(WideChar& key) override {
    Add("KeyPress " + Hex(key));
    TCustomControl::KeyPress(key);
  }
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    focused_at_press = Focused();
    Add("MouseDown " + std::to_string(b) + " " + ShiftText(s) + " " + std::to_string(x) + "," + std::to_string(y));
    TCustomControl::MouseDown(b, s, x, y);
  }
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override {
    Add("MouseUp " + std::to_string(b) + " " + ShiftText(s));
    TCustomControl::MouseUp(b, s, x, y);
  }
  // DblClick, Click, DoEnter and DoExit only log; they do not call the inherited versions.
  void DblClick() override { Add("DblClick"); }
  void Click() override { Add("Click"); }
  void DoEnter() override { Add("Enter"); }
  void DoExit() override { Add("Exit"); }
  // The wheel virtuals pass on the inherited result, which tells the caller whether the wheel was
  // handled, so OnMouseWheelUp and OnMouseWheelDown still decide whether the parents see it.
  bool DoMouseWheelDown(TShiftState s, TPoint p) override {
    Add("WheelDown");
    return TCustomControl::DoMouseWheelDown(s, p);
  }
  bool DoMouseWheelUp(TShiftState s, TPoint p) override {
    Add("WheelUp");
    return TCustomControl::DoMouseWheelUp(s, p);
  }

 private:
  // Every entry starts with the recorder's name, so Only can pick out one control's entries by a
  // prefix such as "a WM_".
  void Add(const std::string& s) { log_->push_back(name_ + " " + s); }
  Log* log_;
  std::string name_;
};

// Sends the press and the release synchronously, without the event queue, so everything they cause
// is logged by the time this returns. Only the press gets the timestamp. Any modifier other than
// the keypad flag is followed by a release of no key and no modifiers, so later keys do not see it
// as still held.
void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}, quint32 scan = 0,
             ulong time = 0) {
  QKeyEvent press(QEvent::KeyPress, key, mods, scan, 0, 0, text);
  press.setTimestamp(time);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, scan, 0, 0, text);
  QCoreApplication::sendEvent(w, &release);
  if (mods & ~Qt::KeypadModifier) {  // let go of the modifiers too
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &up);
  }
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = {}) {
  // The global position is mapped from the widget's own, which lets capture turn it into another
  // control's coordinates.
  QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, mods);
  QCoreApplication::sendEvent(w, &e);
}

// The wheel is sent at (5,5) with only a vertical angle delta; 120 is one notch, and a negative
// delta is logged as WheelDown.
void SendWheel(QWidget* w, int delta) {
  QPoint p(5, 5);
  QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  QCoreApplication::sendEvent(w, &e);
}

// Keeps the entries in their order. A prefix such as "r Key" takes KeyDown, KeyPress and KeyUp but
// not the "r WM_KEY" entries.
Log Only(const Log& log, const std::string& prefix) {
  Log r;
  for (const std::string& s : log) {
    if (s.starts_with(prefix)) r.push_back(s);
  }
  return r;
}

// A shown, active form with a log.
class InputTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The form has no owner; TearDown deletes it, and the controls made with it as owner go along
    // with it.
    form_ = TForm::CreateNew(nullptr);
    form_->SetBounds(300, 300, 400, 300);  // away from the cursor: no hot tracking unless sent
  }
  void TearDown() override {
    delete form_;
    GuiTest::TearDown();
  }
  // The edit is owned by and placed on the form; only its top is set, which keeps several edits
  // apart.
  TEdit* AddEdit(int top) {
    auto* edit = new TEdit(form_);
    edit->SetParent(form_);
    edit->SetTop(top);
    return edit;
  }
  // The recorder is created with the given parent and logs into log_, which outlives it because
  // the form is deleted in TearDown.
  TRecorder* Add(TWinControl* parent, const std::string& name, int left, int top) {
    auto* r = new TRecorder(parent, &log_, name);
    r->SetBounds(left, top, 50, 30);
    return r;
  }
  void ShowActive() {
    form_->Show();
    // Activation comes from the window system later, so the helper waits for it; the key and focus
    // tests need an active window.
    form_->Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_->Widget()));
  }
  // processEvents lets the focus messages run before the check, and the log is cleared afterwards,
  // so the test sees only what its own input causes.
  void Focus(TWinControl* c) {
    c->SetFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(c->Focused());
    log_.clear();
  }

  TForm* form_ = nullptr;
  Log log_;
  std::map<std::string, uintptr_t> seen_;  // values window procedures saw (they outlive the test body)
};

}  // namespace

TEST_F(InputTest, KeysArriveAsKeyMessagesThenCharacters) {
  TRecorder* r = Add(form_, "r", 0, 0);
  // Wanting all keys stops the form from taking Tab, arrows or Enter as dialog keys, so every case
  // below reaches r.
  r->dlg_code = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
  ShowActive();
  Focus(r);

  // The key message carries the virtual key of upper-case 'A' (41) while the character carries the
  // typed 'a' (61), and the order is key down, character, key up, each message followed by its
  // virtual.
  SendKey(r->Widget(), Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_EQ(log_, (Log{"r WM_KEYDOWN 41", "r KeyDown 41 -", "r WM_CHAR 61", "r KeyPress 61", "r WM_KEYUP 41",
                       "r KeyUp 41"}));

  // Only the WM_ entries are compared. Alt keys come as the WM_SYS messages, keys with no text
  // such as F5 and Left give no character, and Ctrl+Return gives a character though it has no
  // text. Keypad 5 has the virtual key VK_NUMPAD5 (65) and the character '5' (35).
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    quint32 scan;
    Log expected;
  } cases[] = {
      {Qt::Key_A, Qt::ShiftModifier, "A", 0, {"r WM_KEYDOWN 41", "r WM_CHAR 41", "r WM_KEYUP 41"}},
      {Qt::Key_V, Qt::ControlModifier, "\x16", 0, {"r WM_KEYDOWN 56", "r WM_CHAR 16", "r WM_KEYUP 56"}},
      {Qt::Key_Return, Qt::ControlModifier, "", 0, {"r WM_KEYDOWN D", "r WM_CHAR A", "r WM_KEYUP D"}},
      {Qt::Key_Return, Qt::NoModifier, "\r", 0, {"r WM_KEYDOWN D", "r WM_CHAR D", "r WM_KEYUP D"}},
      {Qt::Key_X, Qt::AltModifier, "x", 0, {"r WM_SYSKEYDOWN 58", "r WM_SYSCHAR 78", "r WM_SYSKEYUP 58"}},
      {Qt::Key_F5, Qt::NoModifier, "", 0, {"r WM_KEYDOWN 74", "r WM_KEYUP 74"}},
      {Qt::Key_Left, Qt::NoModifier, "", 0, {"r WM_KEYDOWN 25", "r WM_KEYUP 25"}},
      {Qt::Key_5, Qt::KeypadModifier, "5", 0, {"r WM_KEYDOWN 65", "r WM_CHAR 35", "r WM_KEYUP 65"}},
      // The Cyrillic letter on the D key (X key code 40) is 'D'.
      {0x0412, Qt::NoModifier, QString::fromUtf8("в"), 40, {"r WM_KEYDOWN 44", "r WM_CHAR 432", "r WM_KEYUP 44"}},
  };
  // The log is cleared for each case, so each comparison holds only that key's messages.
  for (const Case& c : cases) {
    log_.clear();
    SendKey(r->Widget(), c.key, c.mods, c.text, c.scan);
    Log messages;
    for (const std::string& s : log_) {
      if (s.starts_with("r WM_")) messages.push_back(s);
    }
    EXPECT_EQ(messages, c.expected) << c.text.toStdString() << " key " << c.key;
  }

  // With KeyPreview the form sees the key first; taking it there ends it.
  form_->SetKeyPreview(true);
  // With KeyPreview the form's OnKeyDown runs before r's KeyDown. Setting the key to 0 there
  // leaves no KeyDown entry, while the character and the key up still come: 'q' as 71 and Q as 51.
  form_->SetOnKeyDown([](TObject*, Word& key, TShiftState) {
    if (key == 'Q') key = 0;
  });
  log_.clear();
  SendKey(r->Widget(), Qt::Key_Q, Qt::NoModifier, "q");
  EXPECT_EQ(Only(log_, "r Key"), (Log{"r KeyPress 71", "r KeyUp 51"}));
}

TEST_F(InputTest, KeyDataAndKeyStateDescribeTheKey) {
  TRecorder* r = Add(form_, "r", 0, 0);
  r->dlg_code = DLGC_WANTCHARS;
  ShowActive();
  Focus(r);
  std::vector<std::pair<Cardinal, LPARAM>> data;
  bool shiftDown = false;
  int32_t time = 0;
  // The lambda keeps the previous window procedure and calls it last, so r's own WndProc and its
  // log still run after the key data is taken. GetKeyState and GetMessageTime are read during
  // WM_KEYDOWN, while they describe that message.
  r->SetWindowProc({r, [&, old = r->WindowProc()](TMessage& m) {
                      if (m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP || m.Msg == WM_SYSKEYDOWN) {
                        data.emplace_back(m.Msg, m.LParam);
                        if (m.Msg == WM_KEYDOWN) {
                          shiftDown = GetKeyState(VK_SHIFT) < 0;
                          time = GetMessageTime();
                        }
                      }
                      old(m);
                    }});
  // The timestamp 4242 rides on the press, so GetMessageTime during WM_KEYDOWN must return it;
  // Shift must also read as down.
  SendKey(r->Widget(), Qt::Key_B, Qt::ShiftModifier, "B", 0, 4242);
  EXPECT_TRUE(shiftDown);
  EXPECT_EQ(time, 4242);
  SendKey(r->Widget(), Qt::Key_Home);
  SendKey(r->Widget(), Qt::Key_C, Qt::AltModifier, "c");
  // The five entries are B down, B up, Home down, Home up and the WM_SYSKEYDOWN of Alt+C. The
  // releases of no key that SendKey adds after modifiers record nothing here, and WM_SYSKEYUP is
  // not recorded.
  ASSERT_EQ(data.size(), 5u);
  // The bits follow the Win32 keystroke layout: low 16 bits are the repeat count, bit 24 marks an
  // extended key, bit 29 says Alt is down and bit 31 marks a release.
  EXPECT_EQ(data[0].second & 0xFFFF, 1) << "repeat count";
  EXPECT_EQ(data[1].second & 0x80000000, 0x80000000) << "released";
  EXPECT_EQ(data[2].second & 0x01000000, 0x01000000) << "Home is an extended key";
  EXPECT_EQ(data[4].first, WM_SYSKEYDOWN);
  EXPECT_EQ(data[4].second & 0x20000000, 0x20000000) << "Alt down";
  EXPECT_EQ(KeyDataToShiftState(data[4].second), TShiftState{ssAlt});
}

TEST_F(InputTest, PostedKeysTakeTheSamePath) {
  TRecorder* r = Add(form_, "r", 0, 0);
  r->dlg_code = DLGC_WANTCHARS;
  TEdit* edit = AddEdit(50);
  ShowActive();
  Focus(r);
  // The posted WM_KEYDOWN with LParam 0 still yields the character 'b' (62) once the loop runs,
  // lower case because Shift is not down. Only the down message is posted, so no key up follows.
  PostMessage(r->Handle(), WM_KEYDOWN, 'B', 0);
  EXPECT_TRUE(log_.empty()) << "posted messages wait for the loop";
  QCoreApplication::processEvents();
  EXPECT_EQ(log_, (Log{"r WM_KEYDOWN 42", "r KeyDown 42 -", "r WM_CHAR 62", "r KeyPress 62"}));

  // A key posted to an edit box types into it; a navigation key moves its caret.
  PostMessage(edit->Handle(), WM_KEYDOWN, 'X', 0);
  PostMessage(edit->Handle(), WM_KEYDOWN, 'Y', 0);
  PostMessage(edit->Handle(), WM_KEYDOWN, VK_HOME, 0);
  PostMessage(edit->Handle(), WM_KEYDOWN, 'Z', 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(edit->Text(), "zxy");
}

TEST_F(InputTest, HandlingAMessageInWndProcStopsTheVirtualAndTheWidget) {
  TRecorder* r = Add(form_, "r", 0, 0);
  r->dlg_code = DLGC_WANTCHARS;
  TEdit* edit = AddEdit(50);
  ShowActive();
  Focus(r);

  // A swallowed WM_KEYDOWN leaves out KeyDown, yet the character and the key up still come. A
  // swallowed WM_LBUTTONDOWN leaves out MouseDown and takes no capture.
  r->swallow = {WM_KEYDOWN, WM_LBUTTONDOWN};
  SendKey(r->Widget(), Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_EQ(log_, (Log{"r WM_KEYDOWN 41", "r WM_CHAR 61", "r KeyPress 61", "r WM_KEYUP 41", "r KeyUp 41"}));
  log_.clear();
  SendMouse(r->Widget(), QEvent::MouseButtonPress, {3, 4}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(log_, (Log{"r WM_LBUTTONDOWN 1 3,4"}));
  EXPECT_FALSE(r->MouseCapture());

  // An edit box types what reaches its default handling, as changed there.
  Focus(edit);
  auto* line = static_cast<QLineEdit*>(edit->Widget());
  // The wrapper returns on the 'x' character before the previous procedure, so the edit never
  // types it. OnKeyPress turns 'q' into 'Q', and the widget types the changed key, so "axbq"
  // becomes "abQ".
  edit->SetWindowProc({edit, [old = edit->WindowProc()](TMessage& m) {
                         if (m.Msg == WM_CHAR && m.WParam == 'x') return;  // taken here
                         old(m);
                       }});
  edit->SetOnKeyPress([](TObject*, WideChar& key) {
    if (key == 'q') key = 'Q';
  });
  // Zeroing VK_LEFT in OnKeyDown leaves the caret at 3, the end of "abQ"; once the handler is
  // removed the same key moves it to 2.
  edit->SetOnKeyDown([](TObject*, Word& key, TShiftState) {
    if (key == VK_LEFT) key = 0;
  });
  QTest::keyClicks(line, "axbq");
  EXPECT_EQ(edit->Text(), "abQ");
  QTest::keyClick(line, Qt::Key_Left);
  EXPECT_EQ(line->cursorPosition(), 3) << "a key taken in KeyDown never reaches the widget";
  edit->SetOnKeyDown(nullptr);
  QTest::keyClick(line, Qt::Key_Left);
  EXPECT_EQ(line->cursorPosition(), 2);
}

// A character beyond the 16-bit range comes as two WM_CHAR units, its
// surrogate pair: an edit box types it once, whole, however it came (a Qt
// key carrying it, the two messages sent or posted); a half on its own
// types nothing, and a pair a handler takes is not typed.
TEST_F(InputTest, ASurrogatePairIsTypedAsOneCharacter) {
  TEdit* edit = AddEdit(50);
  ShowActive();
  Focus(edit);
  // The QString holds the character as two UTF-16 units, the high and then the low half; smile8 is
  // the same character as a String, for comparing with Text().
  const QString smile = QString::fromUtf8("😀");
  const String smile8 = "😀";
  struct Way {
    const char* name;
    std::function<void()> type;
  };
  // Four ways: a Qt key event with no key code, one on the E key, each carrying the character as
  // its text, and the two halves as WM_CHAR messages either sent through Perform or posted and
  // then processed.
  const Way ways[] = {
      {"a Qt key of no key code", [&] { SendKey(edit->Widget(), Qt::Key_unknown, Qt::NoModifier, smile); }},
      {"a Qt key on a letter's key", [&] { SendKey(edit->Widget(), Qt::Key_E, Qt::NoModifier, smile); }},
      {"sent messages",
       [&] {
         edit->Perform(WM_CHAR, smile[0].unicode(), 0);
         edit->Perform(WM_CHAR, smile[1].unicode(), 0);
       }},
      {"posted messages",
       [&] {
         PostMessage(edit->Handle(), WM_CHAR, smile[0].unicode(), 0);
         PostMessage(edit->Handle(), WM_CHAR, smile[1].unicode(), 0);
         QCoreApplication::processEvents();
       }},
  };
  // For each way the edit must read the character followed by 'x', and OnKeyPress must be called
  // once per unit: high half, low half, then 'x'.
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    edit->SetText("");
    std::vector<WideChar> pressed;
    edit->SetOnKeyPress([&](TObject*, WideChar& key) { pressed.push_back(key); });
    w.type();
    SendKey(edit->Widget(), Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(edit->Text(), smile8 + "x");
    EXPECT_EQ(pressed, (std::vector<WideChar>{smile[0].unicode(), smile[1].unicode(), u'x'}));
    // A handler that takes the character takes both halves.
    edit->SetOnKeyPress([](TObject*, WideChar& key) {
      // 0xD800 to 0xDFFF is the UTF-16 surrogate range, which holds both halves.
      if (key >= 0xD800 && key <= 0xDFFF) key = 0;
    });
    // Typed again with both halves taken, the text stays as it was, so neither half is typed on
    // its own.
    w.type();
    EXPECT_EQ(edit->Text(), smile8 + "x");
  }
  edit->SetOnKeyPress(nullptr);
  // Halves without their partners.
  edit->SetText("");
  // Each half is followed by a plain character: the high half with no low half after it and the
  // low half with no high half before it both type nothing, leaving "ab".
  edit->Perform(WM_CHAR, smile[0].unicode(), 0);
  edit->Perform(WM_CHAR, 'a', 0);
  edit->Perform(WM_CHAR, smile[1].unicode(), 0);
  edit->Perform(WM_CHAR, 'b', 0);
  EXPECT_EQ(edit->Text(), "ab");

  // An edit that passes each unit on to two others as it comes: all three
  // type the pair (each keeps its own first half).
  TEdit* first = AddEdit(80);
  TEdit* second = AddEdit(110);
  edit->SetText("");
  // Each unit that reaches OnKeyPress is passed on to the other two edits as it comes, and each of
  // them pairs the halves itself, so all three end up with the whole character.
  edit->SetOnKeyPress([first, second](TObject*, WideChar& key) {
    first->Perform(WM_CHAR, key, 0);
    second->Perform(WM_CHAR, key, 0);
  });
  SendKey(edit->Widget(), Qt::Key_unknown, Qt::NoModifier, smile);
  EXPECT_EQ(edit->Text(), smile8);
  EXPECT_EQ(first->Text(), smile8);
  EXPECT_EQ(second->Text(), smile8);
  edit->SetOnKeyPress(nullptr);
}

// What a handler hands to FreeAfterEvent is freed once the event has
// returned, not in a loop the handler runs meanwhile.
TEST_F(InputTest, FreeAfterEventWaitsForTheEventToReturn) {
  TEdit* edit = AddEdit(50);
  ShowActive();
  Focus(edit);
  int freed = 0;
  // Starting at true means the expectation below fails if the handler never ran.
  bool freed_inside = true;
  // The handler queues the callback and then runs a message loop of its own while still inside the
  // key event; freed_inside records whether the callback ran in that inner loop.
  edit->SetOnKeyPress([&](TObject*, WideChar&) {
    FreeAfterEvent([&freed] { ++freed; });
    Application->ProcessMessages();
    freed_inside = freed != 0;
  });
  SendKey(edit->Widget(), Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_FALSE(freed_inside);
  // The key event has returned by now, so this loop runs the callback exactly once.
  Application->ProcessMessages();
  EXPECT_EQ(freed, 1);
  edit->SetOnKeyPress(nullptr);
  FreeAfterEvent([&freed] { ++freed; });  // outside every event: the next turn of the loop
  // Queued outside any event, the callback does not run at once.
  EXPECT_EQ(freed, 1);
  Application->ProcessMessages();
  EXPECT_EQ(freed, 2);
}

TEST_F(InputTest, MouseButtonsClickAndDoubleClick) {
  TRecorder* r = Add(form_, "r", 20, 10);
  ShowActive();
  log_.clear();
  // The Shift+left press takes the mouse capture, which the release gives up. The log shows
  // CM_CANCELMODE before each MouseDown, Click between WM_LBUTTONUP and MouseUp, the double click
  // as WM_LBUTTONDBLCLK with MouseDown carrying Double and then DblClick but no Click, and the
  // right button as WParam 2 and button 1 in MouseDown.
  SendMouse(r->Widget(), QEvent::MouseButtonPress, {3, 4}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_TRUE(r->MouseCapture());
  SendMouse(r->Widget(), QEvent::MouseButtonRelease, {3, 4}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(r->MouseCapture());
  SendMouse(r->Widget(), QEvent::MouseButtonDblClick, {5, 6}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(r->Widget(), QEvent::MouseButtonRelease, {5, 6}, Qt::LeftButton, Qt::NoButton);
  SendMouse(r->Widget(), QEvent::MouseButtonPress, {7, 8}, Qt::RightButton, Qt::RightButton);
  SendMouse(r->Widget(), QEvent::MouseButtonRelease, {7, 8}, Qt::RightButton, Qt::NoButton);
  // r has the focus (the first tab stop): a press cancels the active control's modes.
  EXPECT_EQ(log_, (Log{"r WM_LBUTTONDOWN 5 3,4", "r CM_CANCELMODE", "r MouseDown 0 Shift+Left 3,4",
                       "r WM_LBUTTONUP 0 3,4", "r WM_CAPTURECHANGED", "r Click", "r MouseUp 0 -",
                       "r WM_LBUTTONDBLCLK 1 5,6", "r CM_CANCELMODE", "r MouseDown 0 Left+Double 5,6", "r DblClick",
                       "r WM_LBUTTONUP 0 5,6", "r WM_CAPTURECHANGED", "r MouseUp 0 -", "r WM_RBUTTONDOWN 2 7,8",
                       "r CM_CANCELMODE", "r MouseDown 1 Right 7,8", "r WM_RBUTTONUP 0 7,8",
                       "r WM_CAPTURECHANGED", "r MouseUp 1 -"}));

  // Without csDoubleClicks the second press is a plain press.
  r->SetControlStyle(r->ControlStyle() - TControlStyle{csDoubleClicks});
  log_.clear();
  // Only the MouseDown entries are compared; with the style removed, the double click arrives as a
  // single MouseDown without Double.
  QTest::mouseDClick(r->Widget(), Qt::LeftButton, {}, {2, 2});
  QTest::mouseRelease(r->Widget(), Qt::LeftButton, {}, {2, 2});
  EXPECT_EQ(Only(log_, "r MouseDown"), (Log{"r MouseDown 0 Left 2,2"}));

  // Over a disabled control the enabled parent gets the press, in its coordinates.
  TRecorder* panel = Add(form_, "p", 100, 100);
  panel->SetBounds(100, 100, 100, 80);
  TRecorder* child = Add(panel, "c", 10, 20);
  child->SetEnabled(false);
  log_.clear();
  SendMouse(child->Widget(), QEvent::MouseButtonPress, {1, 2}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(child->Widget(), QEvent::MouseButtonRelease, {1, 2}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Only(log_, "p WM_LBUTTON"), (Log{"p WM_LBUTTONDOWN 1 11,22", "p WM_LBUTTONUP 0 11,22"}));
  // The disabled child logs nothing at all, not even the message.
  EXPECT_TRUE(Only(log_, "c ").empty());

  // A real click on a button control clicks it once.
  auto* button = new TButton(form_);
  button->SetParent(form_);
  button->SetTop(100);
  int clicks = 0;
  button->SetOnClick([&](TObject*) { ++clicks; });
  // A real press and release on the button's widget must run OnClick exactly once.
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, WheelGoesToTheFocusedControlThenUpItsParents) {
  TRecorder* panel = Add(form_, "p", 0, 0);
  panel->SetBounds(0, 0, 200, 100);
  panel->SetTabStop(false);
  TRecorder* a = Add(panel, "a", 10, 10);
  TRecorder* b = Add(form_, "b", 0, 150);
  ShowActive();
  Focus(a);

  // The wheel is sent over b, which is not focused: b logs only WM_MOUSEWHEEL, and CM_MOUSEWHEEL
  // goes to the focused a and then to its parent p, each running WheelDown. b's own wheel virtual
  // does not run.
  SendWheel(b->Widget(), -120);
  EXPECT_EQ(log_, (Log{"b WM_MOUSEWHEEL", "a CM_MOUSEWHEEL", "a WheelDown", "p CM_MOUSEWHEEL", "p WheelDown"}));

  // Handled by the focused control: the parents do not see it; notches add up.
  log_.clear();
  // The wheel virtuals run per whole notch of 120. The first half notch of 60 runs no virtual at
  // a, so it is not handled and goes on to p; the second completes a notch at a, whose handler
  // takes it, so p sees one CM_MOUSEWHEEL.
  a->SetOnMouseWheelUp([](TObject*, TShiftState, TPoint, bool& handled) { handled = true; });
  SendWheel(b->Widget(), 60);
  SendWheel(b->Widget(), 60);
  EXPECT_EQ(Only(log_, "a Wheel"), (Log{"a WheelUp"}));
  EXPECT_TRUE(Only(log_, "p CM_").size() == 1) << "only the half notch that a did not handle";
}

TEST_F(InputTest, FocusMessagesCarryTheOtherWindowAndRunEnterAndExit) {
  TRecorder* panel = Add(form_, "p", 0, 0);
  panel->SetBounds(0, 0, 200, 100);
  panel->SetTabStop(false);
  TRecorder* a = Add(panel, "a", 10, 10);
  TRecorder* b = Add(form_, "b", 0, 150);
  for (TRecorder* r : {a, b}) {
    // Each wrapper stores the WParam of WM_SETFOCUS and WM_KILLFOCUS under the control's name plus
    // "set" or "kill". Name() is read when a message comes, so the names set below are the ones
    // used.
    r->SetWindowProc({r, [r, this, old = r->WindowProc()](TMessage& m) {
                        if (m.Msg == WM_SETFOCUS) seen_[r->Name() + "set"] = m.WParam;
                        if (m.Msg == WM_KILLFOCUS) seen_[r->Name() + "kill"] = m.WParam;
                        old(m);
                      }});
  }
  a->SetName("a");
  b->SetName("b");
  b->SetTabOrder(0);
  ShowActive();
  Focus(b);
  a->SetFocus();
  QCoreApplication::processEvents();
  // The window messages come first, WM_KILLFOCUS to the old and WM_SETFOCUS to the new, then
  // CM_EXIT for the control left and CM_ENTER from the outer container p inwards to a. Each focus
  // message carries the handle of the other window.
  EXPECT_EQ(log_, (Log{"b WM_KILLFOCUS", "a WM_SETFOCUS", "b CM_EXIT", "b Exit", "p CM_ENTER", "p Enter",
                       "a CM_ENTER", "a Enter"}));
  EXPECT_EQ(seen_["bkill"], reinterpret_cast<uintptr_t>(a->Handle()));
  EXPECT_EQ(seen_["aset"], reinterpret_cast<uintptr_t>(b->Handle()));
  EXPECT_EQ(form_->ActiveControl(), a);

  log_.clear();
  b->SetFocus();
  QCoreApplication::processEvents();
  // On the way back the exits run from a outwards to p, since b is not inside p.
  EXPECT_EQ(log_, (Log{"a WM_KILLFOCUS", "b WM_SETFOCUS", "a CM_EXIT", "a Exit", "p CM_EXIT", "p Exit",
                       "b CM_ENTER", "b Enter"}));
  EXPECT_EQ(seen_["akill"], reinterpret_cast<uintptr_t>(b->Handle()));
  EXPECT_EQ(form_->ActiveControl(), b);
}

// A control given the focus in a window that is not active has it at once,
// as a press into such a window gives it: the display's activation, with the
// focus messages, comes later and finds it there.
TEST_F(InputTest, TheFocusGivenInAnInactiveWindowHoldsAtOnce) {
  TRecorder* a = Add(form_, "a", 0, 0);
  // The second form is freed by the unique_ptr when the test body ends; form_ goes in TearDown.
  std::unique_ptr<TForm> other(TForm::CreateNew(nullptr));
  other->SetBounds(20, 20, 200, 100);
  TRecorder* b = Add(other.get(), "b", 0, 0);
  TRecorder* c = Add(other.get(), "c", 60, 0);
  other->Show();
  ShowActive();
  Focus(a);
  ASSERT_FALSE(other->Widget()->isActiveWindow());

  // The control of an inactive form gets the focus at once: the focus, the active window and the
  // active form all switch before the window system activates the form.
  b->SetFocus();
  EXPECT_TRUE(b->Focused());
  EXPECT_FALSE(a->Focused());
  EXPECT_EQ(GetFocus(), b->Handle());
  EXPECT_EQ(GetActiveWindow(), other->Handle());
  EXPECT_EQ(Screen->ActiveForm(), other.get());
  // When the real activation comes, b keeps the focus, and the focus messages have come only once
  // each.
  ASSERT_TRUE(QTest::qWaitForWindowActive(other->Widget()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(Only(log_, "b WM_SETFOCUS"), Log{"b WM_SETFOCUS"});
  EXPECT_EQ(Only(log_, "a WM_KILLFOCUS"), Log{"a WM_KILLFOCUS"});

  // The first press into the inactive window: what takes the focus in the
  // press has it when MouseDown runs.
  form_->Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_->Widget()));
  Focus(a);
  // A press into c in the inactive window gives c the focus before its MouseDown runs, which takes
  // the focus away from a in the other form.
  QTest::mousePress(c->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(c->focused_at_press);
  EXPECT_FALSE(a->Focused());
  QTest::mouseRelease(c->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(QTest::qWaitForWindowActive(other->Widget()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(c->Focused());

  // A window being activated that is hidden meanwhile leaves the focus
  // where the display has it.
  a->SetFocus();
  EXPECT_TRUE(a->Focused());
  form_->Hide();
  EXPECT_FALSE(a->Focused());
  EXPECT_EQ(GetFocus(), c->Handle());
}

// Freeing a window whose child has the focus: Qt hands the focus on as the
// child goes, and the window being freed must not take it.
TEST_F(InputTest, AWindowBeingFreedTakesNoFocusFromItsGoingChild) {
  TRecorder* p = Add(form_, "p", 0, 0);
  p->SetBounds(0, 0, 200, 100);
  TRecorder* a = Add(p, "a", 10, 10);
  ShowActive();
  Focus(a);
  QCoreApplication::processEvents();
  log_.clear();
  // Deleting p also frees a, whose focus Qt moves as it goes; p must get no WM_SETFOCUS during
  // this.
  delete p;
  QCoreApplication::processEvents();
  EXPECT_EQ(Only(log_, "p WM_SETFOCUS"), Log{});
}

TEST_F(InputTest, DialogKeysMoveTheFocusAndPressButtonsUnlessTheControlWantsThem) {
  TRecorder* r1 = Add(form_, "r1", 0, 0);
  TRecorder* r2 = Add(form_, "r2", 60, 0);
  TRecorder* r3 = Add(form_, "r3", 120, 0);
  // r2 is no tab stop: Tab skips it, but the arrow keys still reach it.
  r2->SetTabStop(false);
  auto* ok = new TButton(form_);
  ok->SetParent(form_);
  ok->SetBounds(0, 100, 75, 25);
  // The '&' makes O the button's accelerator, so an 'o' key presses it unless the focused control
  // wants characters.
  ok->SetCaption("&OK");
  ok->SetDefault(true);
  auto* cancel = new TButton(form_);
  cancel->SetParent(form_);
  cancel->SetBounds(100, 100, 75, 25);
  cancel->SetCancel(true);
  int okClicks = 0, cancelClicks = 0;
  ok->SetOnClick([&](TObject*) { ++okClicks; });
  cancel->SetOnClick([&](TObject*) { ++cancelClicks; });
  ShowActive();

  // Each case gives the key, r1's answers to WM_GETDLGCODE and CM_WANTSPECIALKEY, where the focus
  // starts and must end, how many times each button is clicked, and whether r1 logs the key down
  // and the character.
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    LRESULT dlgCode;
    WPARAM special;  // claimed by CM_WANTSPECIALKEY
    TWinControl* start;
    TWinControl* focusAfter;
    int ok, cancel;
    bool r1KeyDown, r1Char;  // r1 gets WM_KEYDOWN, WM_CHAR
  } cases[] = {
      {"tab skips a control that is no tab stop", Qt::Key_Tab, {}, "\t", 0, 0, r1, r3, 0, 0, false, false},
      {"shift+tab wraps backwards", Qt::Key_Tab, Qt::ShiftModifier, "\t", 0, 0, r1, cancel, 0, 0, false, false},
      {"a control that wants tabs gets Tab", Qt::Key_Tab, {}, "\t", DLGC_WANTTAB, 0, r1, r1, 0, 0, true, true},
      {"arrows move among siblings", Qt::Key_Right, {}, "", 0, 0, r1, r2, 0, 0, false, false},
      {"a control that wants arrows gets them", Qt::Key_Right, {}, "", DLGC_WANTARROWS, 0, r1, r1, 0, 0, true,
       false},
      {"enter presses the default button", Qt::Key_Return, {}, "\r", 0, 0, r1, r1, 1, 0, false, false},
      {"escape presses the cancel button", Qt::Key_Escape, {}, "\x1b", 0, 0, r1, r1, 0, 1, false, false},
      {"a special key claimed is the control's", Qt::Key_Escape, {}, "\x1b", 0, VK_ESCAPE, r1, r1, 0, 0, true,
       true},
      {"all keys wanted: no dialog keys", Qt::Key_Return, {}, "\r", DLGC_WANTALLKEYS, 0, r1, r1, 0, 0, true, true},
      {"enter on a focused button presses it", Qt::Key_Return, {}, "\r", 0, 0, cancel, cancel, 0, 1, false, false},
      {"an accelerator presses its button", Qt::Key_O, {}, "o", 0, 0, r1, r1, 1, 0, true, false},
      {"characters wanted: no accelerators", Qt::Key_O, {}, "o", DLGC_WANTCHARS, 0, r1, r1, 0, 0, true, true},
  };
  // r1's answers are set before Focus, and Focus clears the log, so the r1 flags reflect only this
  // key; processEvents lets queued focus changes and clicks run before the checks.
  for (const Case& c : cases) {
    r1->dlg_code = c.dlgCode;
    r1->special_keys = c.special != 0 ? std::set<WPARAM>{c.special} : std::set<WPARAM>{};
    Focus(c.start);
    okClicks = cancelClicks = 0;
    SendKey(c.start->Widget(), c.key, c.mods, c.text);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.focusAfter->Focused()) << c.name;
    EXPECT_EQ(okClicks, c.ok) << c.name;
    EXPECT_EQ(cancelClicks, c.cancel) << c.name;
    EXPECT_EQ(!Only(log_, "r1 WM_KEYDOWN").empty(), c.r1KeyDown) << c.name;
    EXPECT_EQ(!Only(log_, "r1 WM_CHAR").empty(), c.r1Char) << c.name;
  }
}

TEST_F(InputTest, CaptureSendsMouseMessagesFromElsewhereToTheCapturer) {
  TRecorder* a = Add(form_, "a", 10, 10);
  TRecorder* b = Add(form_, "b", 100, 50);
  a->log_moves = b->log_moves = true;
  ShowActive();
  log_.clear();
  SendMouse(a->Widget(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(a->MouseCapture());
  EXPECT_EQ(GetCapture(), a->Handle());
  // The move and release sent to b's widget reach a, which holds the capture, in a's coordinates:
  // b lies at (100,50) and a at (10,10), so (4,3) becomes (94,43). That is outside a's 50x30
  // bounds, so no Click follows.
  SendMouse(b->Widget(), QEvent::MouseMove, {4, 3}, Qt::NoButton, Qt::LeftButton);
  SendMouse(b->Widget(), QEvent::MouseButtonRelease, {4, 3}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Only(log_, "a WM_"), (Log{"a WM_LBUTTONDOWN 1 5,5", "a WM_MOUSEMOVE 1 94,43", "a WM_LBUTTONUP 0 94,43",
                                      "a WM_CAPTURECHANGED"}));
  EXPECT_TRUE(Only(log_, "b ").empty());
  EXPECT_TRUE(Only(log_, "a Click").empty()) << "released outside";
  EXPECT_FALSE(a->MouseCapture());

  // Losing the capture, and cancel mode while the button is down.
  LPARAM changedTo = -1;
  // The wrapper records the LParam of WM_CAPTURECHANGED, which is the handle of the window taking
  // the capture.
  a->SetWindowProc({a, [&, old = a->WindowProc()](TMessage& m) {
                      if (m.Msg == WM_CAPTURECHANGED) changedTo = m.LParam;
                      old(m);
                    }});
  SetCapture(a->Handle());
  // Setting the capture to b while a holds it sends a WM_CAPTURECHANGED that names b.
  SetCapture(b->Handle());
  EXPECT_EQ(changedTo, reinterpret_cast<LPARAM>(b->Handle()));
  ReleaseCapture();
  log_.clear();
  SendMouse(a->Widget(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  // WM_CANCELMODE while the button is down drops the capture: the log shows the cancel, the
  // capture change, then a WM_LBUTTONUP at -1,-1.
  a->Perform(WM_CANCELMODE);
  EXPECT_FALSE(a->MouseCapture());
  EXPECT_EQ(Only(log_, "a WM_"),
            (Log{"a WM_LBUTTONDOWN 1 5,5", "a WM_CANCELMODE 0 0,0", "a WM_CAPTURECHANGED", "a WM_LBUTTONUP 0 -1,-1"}));
}

TEST_F(InputTest, HotTrackingEntersAndLeavesTheInnermostControl) {
  TRecorder* panel = Add(form_, "p", 0, 0);
  panel->SetBounds(0, 0, 200, 100);
  TRecorder* a = Add(panel, "a", 10, 10);
  TRecorder* b = Add(panel, "b", 100, 10);
  ShowActive();
  log_.clear();
  // Enter and leave events are sent straight to the widgets, in the order a moving mouse would
  // give them.
  auto enter = [](TControl* c) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(c->Widget(), &e);
  };
  auto leave = [](TControl* c) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(c->Widget(), &e);
  };
  // Entering a child makes the panel leave first, as only the innermost control is hot; leaving b
  // returns the mouse to the panel, which is entered again. processEvents lets any queued
  // hot-tracking messages arrive before the check.
  enter(panel);
  enter(a);
  leave(a);  // straight into the sibling: the panel is not entered in between
  enter(b);
  QCoreApplication::processEvents();
  leave(b);  // back over the panel
  QCoreApplication::processEvents();
  EXPECT_EQ(log_, (Log{"p CM_MOUSEENTER", "p CM_MOUSELEAVE", "a CM_MOUSEENTER", "a CM_MOUSELEAVE",
                       "b CM_MOUSEENTER", "b CM_MOUSELEAVE", "p CM_MOUSEENTER"}));
}

TEST_F(InputTest, QueueCanBePeekedAndOneMessageRemoved) {
  std::vector<Cardinal> got;
  // Both windows have a lambda as their window procedure; the second adds 100 to the message so
  // its messages can be told apart in got.
  HWND h = AllocateHWnd([&](TMessage& m) { got.push_back(m.Msg); });
  HWND other = AllocateHWnd([&](TMessage& m) { got.push_back(m.Msg + 100); });
  for (Cardinal m : {WM_USER + 1, WM_USER + 2, WM_USER + 3}) PostMessage(h, m, m, 0);
  PostMessage(other, WM_USER + 2, 0, 0);
  TMsg msg;
  // With PM_NOREMOVE and the range from WM_USER+2 to WM_USER+3, the peek returns the earliest
  // match for h, WM_USER+2, and leaves it queued.
  ASSERT_TRUE(PeekMessage(msg, h, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2);
  EXPECT_EQ(msg.hwnd, h);
  // Only WM_USER+2 for h is removed, so the loop then delivers WM_USER+1 and WM_USER+3 to h and
  // WM_USER+2 to other (logged as 102), in the order posted.
  ASSERT_TRUE(PeekMessage(msg, h, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(msg, h, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessage(msg, other, 0, 0, PM_NOREMOVE)) << "filter 0, 0 takes any message";
  Application->ProcessMessages();
  EXPECT_EQ(got, (std::vector<Cardinal>{WM_USER + 1, WM_USER + 3, WM_USER + 102}));
  // A null window with the filter 0, 0 looks at every message, and none remains after
  // ProcessMessages.
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_NOREMOVE));
  DeallocateHWnd(h);
  DeallocateHWnd(other);

  // The character of a key press waits in the queue while WM_KEYDOWN runs.
  TRecorder* r = Add(form_, "r", 0, 0);
  r->dlg_code = DLGC_WANTCHARS;
  ShowActive();
  Focus(r);
  WPARAM peeked = 0;
  // During WM_KEYDOWN the character already waits in the queue, so OnKeyDown can remove it; once
  // it is removed, KeyPress never runs for it.
  r->SetOnKeyDown([&](TObject*, Word&, TShiftState) {
    TMsg m;
    if (PeekMessage(m, r->Handle(), WM_CHAR, WM_CHAR, PM_REMOVE)) peeked = m.wParam;
  });
  SendKey(r->Widget(), Qt::Key_K, Qt::NoModifier, "k");
  EXPECT_EQ(peeked, WPARAM{'k'});
  EXPECT_TRUE(Only(log_, "r KeyPress").empty()) << "the character was taken out of the queue";
}

TEST_F(InputTest, MemoWantsTabsAndReturnsOnlyWhenSet) {
  auto* memo = new TMemo(form_);
  memo->SetParent(form_);
  auto* ok = new TButton(form_);
  ok->SetParent(form_);
  ok->SetTop(120);
  ok->SetDefault(true);
  int clicks = 0;
  ok->SetOnClick([&](TObject*) { ++clicks; });
  ShowActive();
  Focus(memo);
  auto* edit = static_cast<QPlainTextEdit*>(memo->Widget());
  // The memo wants Return by default: Return puts a line break in the text, and the default button
  // is not pressed.
  QTest::keyClicks(edit, "a");
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClicks(edit, "b");
  EXPECT_EQ(edit->toPlainText(), "a\nb");
  EXPECT_EQ(clicks, 0);

  // Without WantReturns, Return goes to the default button and the text is left unchanged.
  memo->SetWantReturns(false);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(clicks, 1) << "Enter goes to the default button";
  EXPECT_EQ(edit->toPlainText(), "a\nb");

  // With WantTabs the memo types the Tab; without it, Tab moves the focus to the next tab stop,
  // the button.
  memo->SetWantTabs(true);
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(edit->toPlainText(), "a\nb\t");
  memo->SetWantTabs(false);
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_TRUE(ok->Focused());
}
