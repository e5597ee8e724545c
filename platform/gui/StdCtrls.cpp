/*
 * Implements a button, check box, label, single-line edit and memo as controls that keep their own
 * state in fields and mirror it into a Qt widget. CreateWidget makes the widget and InitWidget
 * copies the stored state into it; most setters write to the widget only once it exists. Widget
 * signals come back through Guarded lambdas. A per-control updating_ flag stops a write to the
 * widget from firing the control's own change handling back at it. InitStdCtrls registers the
 * classes and their default property values as the init step of the StdCtrls unit.
 */
#include "platform/gui/StdCtrls.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/gui/GuiInternal.h"
#include "platform/gui/ScrollBarsInternal.h"
#include "platform/gui/TextLine.h"
#include "platform/rtl/UnitInit.h"

namespace {

// The length is passed explicitly, so a String holding NUL bytes converts whole; FromQ is the
// reverse, UTF-16 back to UTF-8 bytes.
QString ToQ(const String& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
String FromQ(const QString& s) { return s.toUtf8().toStdString(); }

// Runs a handler called from a Qt signal, keeping exceptions away from Qt.
template <class F>
void Guarded(TObject* sender, F&& f) {
  TEventScope scope;
  try {
    f();
  } catch (...) {
    // Every handler runs inside a Qt signal emission, so nothing may propagate out; the exception
    // is passed to HandleEventException with the control as sender.
    HandleEventException(sender);
  }
}


// CR LF, CR and LF become "\n".
String NormalizeBreaks(const String& s) {
  // Example: "a\r\nb\rc\n" becomes "a\nb\nc\n".
  String r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      r += '\n';
      // Swallows the LF of a CR LF pair, so the pair gives one break rather than two.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      r += s[i];
    }
  }
  return r;
}

}  // namespace

// Only the first single '&' counts, and "&&" is a literal ampersand that is skipped. A '&' in the
// last position is never examined because of the loop bound. The comparison ignores case. Example:
// Ch 'o' with caption "Save && &Open" skips "&&", reaches "&O" and returns true.
bool IsAccel(WPARAM Ch, const String& Caption) {
  QString text = ToQ(Caption);
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QChar('&')) continue;
    if (text[i + 1] == QChar('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toUpper() == QChar(static_cast<char16_t>(Ch)).toUpper();
  }
  return false;
}

// ---------------------------------------------------------------------------
// TButton

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
}

// The check state is held in check_ instead of the widget: BM_SETCHECK stores WParam and
// BM_GETCHECK returns it. Every other message goes to TWinControl.
void TButtonControl::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case BM_SETCHECK:
      check_ = Message.WParam;
      Message.Result = 0;
      return;
    case BM_GETCHECK:
      Message.Result = static_cast<LRESULT>(check_);
      return;
    default:
      TWinControl::DefaultHandler(Message);
      return;
  }
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

// With a parent form, the form is sent CM_FOCUSCHANGED carrying its active control, so the focus
// rule in Dispatch decides whether this button becomes active. With no form, active simply follows
// Default.
void TButton::SetDefault(bool Value) {
  default_ = Value;
  TCustomForm* form = GetParentForm(this);
  if (form != nullptr) form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
  else SetActive(Value);
}

void TButton::SetActive(bool Value) {
  active_ = Value;
  // The widget's default flag tracks active_, not default_.
  if (auto* b = qobject_cast<QPushButton*>(Widget())) b->setDefault(Value);
}

void TButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // Enter clicks the active button and Escape clicks a Cancel button. Both require no shift keys
    // and a button that can take focus. Result 1 marks the key as consumed.
    case CM_DIALOGKEY:
      if (((Message.WParam == VK_RETURN && active_) || (Message.WParam == VK_ESCAPE && cancel_)) &&
          KeyDataToShiftState(Message.LParam).Empty() && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CM_DIALOGCHAR:
      if (IsAccel(Message.WParam, Caption()) && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CM_FOCUSCHANGED: {
      auto* focused = reinterpret_cast<TWinControl*>(Message.LParam);
      // When a button has focus, only that button is active; otherwise each button falls back to
      // its Default flag. Example: focus moves to an edit, so the Default button lights up; focus
      // moves to another button, so this one turns off.
      SetActive(dynamic_cast<TButton*>(focused) != nullptr ? focused == this : default_);
      break;
    }
    default:
      break;
  }
  // Every message still reaches the base class, including a focus change this method has just
  // handled.
  TButtonControl::Dispatch(Message);
}

void TButton::Click() {
  // A nonzero ModalResult is handed to the parent form before the base Click runs.
  if (modal_result_ != 0) {
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modal_result_);
  }
  TButtonControl::Click();
}

QWidget* TButton::CreateWidget(QWidget* ParentWidget) {
  auto* b = new QPushButton(ParentWidget);
  QObject::connect(b, &QPushButton::clicked, [this] { Guarded(this, [this] { Click(); }); });
  return b;
}

void TButton::InitWidget() {
  TButtonControl::InitWidget();
  auto* b = static_cast<QPushButton*>(Widget());
  b->setText(ToQ(Caption()));
  b->setDefault(active_);
  // Stops Qt from making the button default on its own when it takes focus, so active_ alone
  // decides.
  b->setAutoDefault(false);
}

void TButton::TextChanged() {
  if (auto* b = qobject_cast<QPushButton*>(Widget())) b->setText(ToQ(Caption()));
}

// ---------------------------------------------------------------------------
// TCheckBox

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
}

// Setting the current state again does nothing. updating_ is held across setCheckState because
// stateChanged fires synchronously and would otherwise re-enter StateFromWidget. A real change
// calls Click even when made from code, but not while loading.
void TCheckBox::SetState(TCheckBoxState Value) {
  if (Value == state_) return;
  state_ = Value;
  if (auto* c = qobject_cast<QCheckBox*>(Widget())) {
    updating_ = true;
    c->setCheckState(Value == cbChecked ? Qt::Checked : Value == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    updating_ = false;
  }
  if (!IsLoading()) Click();
}

void TCheckBox::SetAllowGrayed(bool Value) {
  allow_grayed_ = Value;
  if (auto* c = qobject_cast<QCheckBox*>(Widget())) c->setTristate(Value);
}

// Cycles Unchecked, then Grayed (only with AllowGrayed), then Checked, then back to Unchecked.
// Without AllowGrayed it alternates between Unchecked and Checked.
void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(allow_grayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

// Maps the Qt state back to a TCheckBoxState. Click runs only for a user change that actually
// differs; echoes of the control's own writes are dropped by updating_.
void TCheckBox::StateFromWidget(int QtState) {
  if (updating_) return;
  TCheckBoxState s = QtState == Qt::Checked ? cbChecked : QtState == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
  if (s == state_) return;
  state_ = s;
  Click();
}

QWidget* TCheckBox::CreateWidget(QWidget* ParentWidget) {
  auto* c = new QCheckBox(ParentWidget);
  QObject::connect(c, &QCheckBox::stateChanged, [this](int s) { Guarded(this, [this, s] { StateFromWidget(s); }); });
  return c;
}

void TCheckBox::InitWidget() {
  TButtonControl::InitWidget();
  auto* c = static_cast<QCheckBox*>(Widget());
  // The initial setCheckState must not call Click, so it runs under updating_.
  updating_ = true;
  c->setText(ToQ(Caption()));
  c->setTristate(allow_grayed_);
  c->setCheckState(state_ == cbChecked ? Qt::Checked : state_ == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
  updating_ = false;
}

void TCheckBox::TextChanged() {
  if (auto* c = qobject_cast<QCheckBox*>(Widget())) c->setText(ToQ(Caption()));
}

// ---------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 65, 17); }

// Line breaks are normalized first. With ShowAccelChar, a lone '&' is dropped and "&&" becomes
// '&'. Example: "&File && Edit" shows as "File & Edit".
String TLabel::DisplayText() const {
  String text = NormalizeBreaks(Caption());
  if (!show_accel_char_) return text;
  String r;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        r += '&';
        ++i;
      }
      continue;
    }
    r += text[i];
  }
  return r;
}

// Each '\n'-separated line is measured with a canvas using the label's font. The widest line sets
// the width, and the height of "Wg" times the line count sets the height. Example: "ab\nlonger"
// gives 2 lines at the width of "longer". The step is skipped while loading; Loaded runs it
// afterwards.
void TLabel::AdjustBounds() {
  if (!auto_size_ || IsLoading()) return;
  EnsureGuiApplication();
  TCanvas measure;
  measure.Font()->Assign(Font());
  String text = DisplayText();
  int w = 0, lines = 0;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    String line = text.substr(start, nl == String::npos ? String::npos : nl - start);
    w = std::max(w, measure.TextWidth(line));
    ++lines;
    if (nl == String::npos) break;
    start = nl + 1;
  }
  int h = measure.TextHeight("Wg") * std::max(lines, 1);
  int left = Left();
  // Resizing keeps the edge the text is aligned to. Example: Left 10, Width 100, measured w 40
  // gives left 70 when right-justified and 40 when centered.
  if (alignment_ == taRightJustify) left = Left() + Width() - w;
  else if (alignment_ == taCenter) left = Left() + (Width() - w) / 2;
  // With word wrap the current width stays, and the height still counts only explicit breaks.
  if (word_wrap_) w = Width();
  SetBounds(left, Top(), w, h);
}

void TLabel::SetAutoSize(bool Value) {
  auto_size_ = Value;
  AdjustBounds();
}

void TLabel::SetAlignment(TAlignment Value) {
  alignment_ = Value;
  ApplyText();
}

void TLabel::SetLayout(TTextLayout Value) {
  layout_ = Value;
  ApplyText();
}

void TLabel::SetWordWrap(bool Value) {
  word_wrap_ = Value;
  ApplyText();
  AdjustBounds();
}

void TLabel::SetTransparent(bool Value) {
  transparent_ = Value;
  if (Widget() != nullptr) ApplyWidgetColor(Widget(), Color(), false, !transparent_);
}

void TLabel::SetShowAccelChar(bool Value) {
  show_accel_char_ = Value;
  ApplyText();
  AdjustBounds();
}

void TLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

QWidget* TLabel::CreateWidget(QWidget* ParentWidget) {
  auto* l = new QLabel(ParentWidget);
  // Plain text, so markup characters in a caption show as typed.
  l->setTextFormat(Qt::PlainText);
  return l;
}

void TLabel::InitWidget() {
  TGraphicControl::InitWidget();
  ApplyText();
}

// Does nothing before the widget exists; InitWidget calls it again once the widget is there.
void TLabel::ApplyText() {
  auto* l = qobject_cast<QLabel*>(Widget());
  if (l == nullptr) return;
  l->setText(ToQ(DisplayText()));
  l->setWordWrap(word_wrap_);
  Qt::Alignment h = alignment_ == taRightJustify ? Qt::AlignRight : alignment_ == taCenter ? Qt::AlignHCenter
                                                                                           : Qt::AlignLeft;
  Qt::Alignment v = layout_ == tlCenter ? Qt::AlignVCenter : layout_ == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
  l->setAlignment(h | v);
}

void TLabel::TextChanged() {
  ApplyText();
  AdjustBounds();
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
}

// ---------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetColor(clWindow);
  SetTabStop(true);
}

void TCustomEdit::SetMaxLength(int Value) {
  max_length_ = Value;
  ApplyOptions();
}

void TCustomEdit::SetReadOnly(bool Value) {
  read_only_ = Value;
  ApplyOptions();
}

// OnChange is suppressed while the component is loading.
void TCustomEdit::Change() {
  if (!IsLoading()) on_change_(this);
}

// ---------------------------------------------------------------------------
// TMemo

TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner), lines_(std::make_unique<TStringList>()) {
  SetBounds(0, 0, 185, 89);
  // The memo owns lines_. Any change to the list calls LinesChanged, which pushes the lines to the
  // widget and then fires Change.
  lines_->SetOnChange({this, &TMemo::LinesChanged});
}

// The handler is detached before lines_ is destroyed after this body, so nothing the list does
// during its teardown calls back into the memo.
TMemo::~TMemo() { lines_->SetOnChange(nullptr); }

void TMemo::LinesChanged(TObject*) {
  ApplyLines();
  Change();
}

void TMemo::ApplyLines() {
  auto* e = qobject_cast<QPlainTextEdit*>(Widget());
  // While updating_ is set, the list is being filled from the widget's own text. Writing it back
  // would reset the cursor and fire textChanged again.
  if (e == nullptr || updating_) return;
  QStringList lines;
  for (int i = 0; i < lines_->Count(); ++i) lines << ToQ(lines_->Strings(i));
  updating_ = true;
  e->setPlainText(lines.join('\n'));
  updating_ = false;
}

// A user edit sets lines_ from the widget text. That set calls LinesChanged, where ApplyLines
// returns early under updating_ and Change still fires. The flag is cleared on the exception path
// as well.
void TMemo::TextFromWidget() {
  if (updating_) return;
  auto* e = qobject_cast<QPlainTextEdit*>(Widget());
  updating_ = true;
  try {
    lines_->SetText(FromQ(e->toPlainText()));
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TMemo::SetScrollBars(TScrollStyle Value) {
  scroll_bars_ = Value;
  ApplyOptions();
}

void TMemo::SetWordWrap(bool Value) {
  word_wrap_ = Value;
  ApplyOptions();
}

void TMemo::SetWantTabs(bool Value) {
  want_tabs_ = Value;
  ApplyOptions();
}

namespace {

// A memo's widget holds its lines joined by "\n"; its Text() ends each line
// with "\r\n". Edit-message positions are byte offsets into Text().
int MemoByteOffset(const QString& Plain, int Pos) {
  // Example: Plain "aé\nb" with Pos 4. The UTF-8 bytes number 1+2+1+1=5, plus 1 for the newline,
  // giving 6, which is the byte offset after "b" in Text() "aé\r\nb…".
  QString head = Plain.left(Pos);
  return static_cast<int>(head.toUtf8().size() + head.count('\n'));
}

// This is the inverse of MemoByteOffset. It clamps to Text's size, backs off UTF-8 continuation
// bytes (10xxxxxx) so a cut never splits a character, drops each '\r' and counts UTF-16 units.
// Example: "aé\r\nb" with Bytes 2 backs up to 1 and gives 1; with Bytes 5 it gives "aé\n", which
// is 3.
int MemoWidgetPos(const String& Text, size_t Bytes) {
  Bytes = std::min(Bytes, Text.size());
  while (Bytes > 0 && Bytes < Text.size() && (static_cast<unsigned char>(Text[Bytes]) & 0xC0) == 0x80) --Bytes;
  String head = Text.substr(0, Bytes);
  head.erase(std::remove(head.begin(), head.end(), '\r'), head.end());
  return static_cast<int>(ToQ(head).size());
}

}  // namespace

// Answers edit-control selection and clipboard messages from the Qt widget. It returns true when
// it handled the message, so Dispatch skips the base class.
bool TMemo::SelectionMessage(TMessage& Message) {
  auto* e = qobject_cast<QPlainTextEdit*>(Widget());
  switch (Message.Msg) {
    case EM_GETSEL: {
      Cardinal start = 0, end = 0;
      if (e != nullptr) {
        QString plain = e->toPlainText();
        QTextCursor c = e->textCursor();
        start = static_cast<Cardinal>(MemoByteOffset(plain, c.selectionStart()));
        end = static_cast<Cardinal>(MemoByteOffset(plain, c.selectionEnd()));
      }
      // A nonzero WParam or LParam is treated as a pointer that receives the start or end byte
      // offset.
      if (Message.WParam != 0) *reinterpret_cast<Cardinal*>(Message.WParam) = start;
      if (Message.LParam != 0) *reinterpret_cast<Cardinal*>(Message.LParam) = end;
      // Start goes in the low 16 bits and end in the high 16 bits, or -1 when either does not fit.
      // Example: start 3, end 7 gives 0x00070003.
      Message.Result = start > 0xFFFF || end > 0xFFFF ? -1 : static_cast<LRESULT>(start | (end << 16));
      return true;
    }
    case EM_SETSEL: {
      if (e == nullptr) return true;
      QTextCursor c = e->textCursor();
      auto anchor = static_cast<intptr_t>(Message.WParam);
      intptr_t end = Message.LParam;
      String text = Text();
      int last = static_cast<int>(e->toPlainText().size());
      // A negative end selects to the end of the text; any other end is clamped to the widget's
      // text length.
      int to = end < 0 ? last : std::min(last, MemoWidgetPos(text, static_cast<size_t>(end)));
      // A negative anchor drops the selection and leaves the cursor where it is.
      if (anchor < 0) {
        c.clearSelection();
      } else {
        c.setPosition(std::min(last, MemoWidgetPos(text, static_cast<size_t>(anchor))));
        c.setPosition(to, QTextCursor::KeepAnchor);
      }
      e->setTextCursor(c);
      return true;
    }
    case EM_SCROLLCARET:
      if (e != nullptr) e->ensureCursorVisible();
      Message.Result = 1;
      return true;
    case WM_COPY:
      if (e != nullptr && e->textCursor().hasSelection()) {
        EnsureGuiApplication();
        // Qt returns line breaks in selectedText as U+2029, so they are turned into "\r\n" for the
        // clipboard.
        QGuiApplication::clipboard()->setText(e->textCursor().selectedText().replace(QChar::ParagraphSeparator, "\r\n"));
      }
      return true;
    default:
      return false;
  }
}

// After the base class answers WM_GETDLGCODE, WantTabs adds or strips DLGC_WANTTAB. Without
// WantReturns, DLGC_WANTALLKEYS is cleared so Enter is left to the dialog.
void TMemo::Dispatch(TMessage& Message) {
  if (SelectionMessage(Message)) return;
  TCustomEdit::Dispatch(Message);
  if (Message.Msg != WM_GETDLGCODE) return;
  if (want_tabs_) Message.Result |= DLGC_WANTTAB;
  else Message.Result &= ~DLGC_WANTTAB;
  if (!want_returns_) Message.Result &= ~DLGC_WANTALLKEYS;
}

void TMemo::KeyPress(WideChar& Key) {
  TCustomEdit::KeyPress(Key);
  // Setting Key to 0 discards the Enter character when returns are not wanted.
  if (Key == u'\r' && !want_returns_) Key = 0;
}

// Scroll bars are either always on or always off. Word wrap applies only when there is no
// horizontal bar. Example: ssBoth with WordWrap true gives NoWrap.
void TMemo::ApplyOptions() {
  auto* e = qobject_cast<QPlainTextEdit*>(Widget());
  if (e == nullptr) return;
  bool h = scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth;
  bool v = scroll_bars_ == ssVertical || scroll_bars_ == ssBoth;
  e->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  e->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  e->setLineWrapMode(word_wrap_ && !h ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  e->setReadOnly(ReadOnly());
  // Tab moves focus unless WantTabs is set.
  e->setTabChangesFocus(!want_tabs_);
}

QWidget* TMemo::CreateWidget(QWidget* ParentWidget) {
  auto* e = new QPlainTextEdit(ParentWidget);
  QObject::connect(e, &QPlainTextEdit::textChanged, [this] { Guarded(this, [this] { TextFromWidget(); }); });
  return e;
}

void TMemo::InitWidget() {
  TCustomEdit::InitWidget();
  ApplyOptions();
  ApplyLines();
}

// ---------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TComponent* AOwner) : TCustomEdit(AOwner) { SetBounds(0, 0, 121, 21); }

// Unchanged text returns early, so Change never fires for a no-op. The widget is written only when
// the new text did not come from it: the textEdited handler sets updating_. Change fires in both
// cases.
void TEdit::SetText(const String& Value) {
  if (Value == Text()) return;
  TCustomEdit::SetText(Value);
  if (auto* e = qobject_cast<QLineEdit*>(Widget()); e != nullptr && !updating_) {
    updating_ = true;
    e->setText(ToQ(Value));
    updating_ = false;
  }
  Change();
}

void TEdit::SetPasswordChar(char Value) {
  password_char_ = Value;
  ApplyOptions();
}

void TEdit::ApplyOptions() {
  auto* e = qobject_cast<QLineEdit*>(Widget());
  if (e == nullptr) return;
  // MaxLength 0 means unlimited here and maps to 32767.
  e->setMaxLength(MaxLength() > 0 ? MaxLength() : 32767);
  e->setReadOnly(ReadOnly());
  // Any nonzero PasswordChar switches to Qt's password echo; the character itself is not shown.
  e->setEchoMode(password_char_ != 0 ? QLineEdit::Password : QLineEdit::Normal);
}

QWidget* TEdit::CreateWidget(QWidget* ParentWidget) {
  auto* e = new TextLine(ParentWidget);
  // Qt emits textEdited only for user edits, not for setText. The text is routed through SetText
  // under updating_ so it is not written back to the widget.
  QObject::connect(e, &QLineEdit::textEdited, [this](const QString& s) {
    Guarded(this, [this, s] {
      updating_ = true;
      try {
        SetText(FromQ(s));
      } catch (...) {
        updating_ = false;
        throw;
      }
      updating_ = false;
    });
  });
  return e;
}

void TEdit::InitWidget() {
  TCustomEdit::InitWidget();
  auto* e = static_cast<QLineEdit*>(Widget());
  updating_ = true;
  e->setText(ToQ(Text()));
  updating_ = false;
  ApplyOptions();
}

// ---------------------------------------------------------------------------
// Unit

namespace {

// Each Prop names a property, its getter, its setter and, where given, its default value. State
// carries Stored(false), so Checked carries the check value. Color's storing follows
// IsColorStored.
void InitStdCtrls() {
  RegisterScrollBarClasses();
  RegisterClass<TButtonControl, TWinControl>("TButtonControl");
  RegisterClass<TButton, TButtonControl>("TButton")
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("Cancel", &TButton::Cancel, &TButton::SetCancel, false)
      .Prop("Default", &TButton::Default, &TButton::SetDefault, false)
      .Prop("ModalResult", &TButton::ModalResult, &TButton::SetModalResult, 0)
      .Prop("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, true);
  RegisterClass<TCheckBox, TButtonControl>("TCheckBox")
      .Prop("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed, false)
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked, false)
      .Prop("State", &TCheckBox::State, &TCheckBox::SetState, cbUnchecked)
      .Stored(false)
      .Prop("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, true);
  RegisterClass<TLabel, TGraphicControl>("TLabel")
      .Prop("Alignment", &TLabel::Alignment, &TLabel::SetAlignment, taLeftJustify)
      .Prop("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, true)
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("Layout", &TLabel::Layout, &TLabel::SetLayout, tlTop)
      .Prop("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar, true)
      .Prop("Transparent", &TLabel::Transparent, &TLabel::SetTransparent, false)
      .Prop("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap, false);
  RegisterClass<TCustomEdit, TWinControl>("TCustomEdit")
      .Prop("Color", &TControl::Color, &TControl::SetColor, clWindow)
      .Stored(&TControl::IsColorStored)
      .Prop("ParentColor", &TControl::ParentColor, &TControl::SetParentColor, false)
      .Prop("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength, 0)
      .Prop("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly, false)
      .Prop("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, true)
      .Event("OnChange", &TCustomEdit::OnChange, &TCustomEdit::SetOnChange);
  RegisterClass<TMemo, TCustomEdit>("TMemo")
      .Object("Lines", &TMemo::Lines)
      .Prop("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars, ssNone)
      .Prop("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns, true)
      .Prop("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs, false)
      .Prop("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap, true);
  RegisterClass<TCustomListBox, TWinControl>("TCustomListBox");
  RegisterClass<TListBox, TCustomListBox>("TListBox")
      .Prop("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight, 16)
      .Object("Items", &TCustomListBox::Items)
      .Prop("Style", &TCustomListBox::Style, &TCustomListBox::SetStyle, lbStandard);
  RegisterClass<TEdit, TCustomEdit>("TEdit")
      .Prop("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar, char{0})
      .Prop("Text", &TControl::Text, &TControl::SetText);
}

constexpr const TUnit* kUses[] = {&unit_Forms};

}  // namespace

// constinit makes the unit descriptor exist before any dynamic initializer runs. Its arguments are
// the name, the used units (Forms), the init function and no finalizer.
constinit const TUnit unit_StdCtrls("StdCtrls", kUses, InitStdCtrls, nullptr);
