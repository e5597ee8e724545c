/*
 * Implements a masked edit box whose text, selection and mask live in engine_, while a Qt widget
 * only shows them: a line edit for single-line boxes and a plain-text edit for multi-line ones.
 * Keys and composed text from the widget go through EditKey, MemoKey or Composed to the engine.
 * Each edit's result reaches Edited, which beeps on rejection, calls UpdateWidget, and sends
 * EN_CHANGE when the text changed. Caret moves made in the widget come back through FromWidget,
 * except while updating_ is set. Text and selection messages are answered in DefaultHandler in
 * UTF-8 byte offsets, converted to engine positions with ByteOffset and CharPos.
 */
#include "platform/gui/Mask.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/gui/GuiInternal.h"
#include "platform/gui/TextLine.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/UnitInit.h"

namespace {

// These are the character codes a key press carries for Ctrl+C, Ctrl+V, Ctrl+X and Escape.
constexpr WideChar kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kEscape = 27;

// Beeps only when the application object already exists, so a beep never creates one.
void Beep() {
  if (GuiApplicationExists()) QApplication::beep();
}

// Returns the text up to the first CR or LF, or the whole string when there is none: "ab\r\ncd"
// gives "ab".
String FirstLine(const String& s) { return s.substr(0, s.find_first_of("\r\n")); }

// Covers letters and the editing and navigation keys handled below. Any other key gives 0, which
// EditKey treats only through the characters the key carries.
Word KeyOf(const QKeyEvent* e) {
  int k = e->key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<Word>('A' + (k - Qt::Key_A));
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    default: return 0;
  }
}

TShiftState ShiftOf(Qt::KeyboardModifiers m) {
  TShiftState s;
  if (m & Qt::ShiftModifier) s.Include(ssShift);
  if (m & Qt::ControlModifier) s.Include(ssCtrl);
  if (m & Qt::AltModifier) s.Include(ssAlt);
  return s;
}

// A zero LPARAM is read as an empty string.
const char* TextParam(LPARAM p) { return p != 0 ? reinterpret_cast<const char*>(p) : ""; }

}  // namespace

// ---------------------------------------------------------------------------
// The widgets: show the engine's text and selection; their own editing is
// off. A single-line box is a QLineEdit, a multi-line one a QPlainTextEdit.

class TCustomMaskEdit::EditView {
 public:
  // The view lives inside the widget object as a mix-in of InputWidget, which is how View() finds
  // it with dynamic_cast.
  EditView(TCustomMaskEdit* edit, bool multiLine) : edit_(edit), multi_line_(multiLine) {}
  virtual ~EditView() = default;
  EditView(const EditView&) = delete;
  EditView& operator=(const EditView&) = delete;

  // Shows the text with the selection from Anchor to Caret (shown units).
  virtual void Show(const QString& Text, int Anchor, int Caret, bool Select) = 0;
  virtual void SetFrame(bool Frame) = 0;
  virtual void SetMargins(int Left, int Top, int Right, int Bottom) = 0;
  // The shown unit where each shown line starts.
  virtual std::vector<int> LineStartUnits() = 0;
  // Moves the caret by the shown lines (multi-line boxes): false when the
  // key is no such move.
  virtual bool MoveCaret(Word, bool, bool) { return false; }

  // Characters of the engine <-> UTF-16 units of the shown text (a
  // multi-line box shows CR LF as one line break).
  int UnitsOf(int Pos) const {
    // With a password character, every engine character is shown as one unit, so positions map one
    // to one. Otherwise characters above U+FFFF take two units and the CR of a multi-line CR LF
    // takes none. For 'a', U+1F600, CR, LF, 'b', position 3 maps to 1+2+0 = 3 units.
    if (edit_->password_char_ != 0) return Pos;
    const std::u32string& t = edit_->engine_.Chars();
    int units = 0;
    for (int i = 0; i < Pos && i < static_cast<int>(t.size()); ++i) units += Width(t, i);
    return units;
  }
  int CharOf(int Units) const {
    // Walks the characters until the running unit count passes Units. With the same text, 2 units
    // falls inside the surrogate pair and gives character 1. 3 units stops at the LF (position 3)
    // and is then pulled back before the CR, giving 2. A count past the end gives the text's
    // length.
    if (edit_->password_char_ != 0) return Units;
    const std::u32string& t = edit_->engine_.Chars();
    int i = 0;
    for (int units = 0; i < static_cast<int>(t.size()); ++i) {
      units += Width(t, i);
      if (units > Units) break;
    }
    if (i > 0 && IsBreak(t, i - 1)) --i;  // never between CR and LF
    return i;
  }

 protected:
  bool IsBreak(const std::u32string& t, int i) const {
    // Only multi-line boxes treat CR LF as a break; a CR without a following LF counts as an
    // ordinary character.
    return multi_line_ && t[static_cast<size_t>(i)] == U'\r' && i + 1 < static_cast<int>(t.size()) &&
           t[static_cast<size_t>(i) + 1] == U'\n';
  }
  int Width(const std::u32string& t, int i) const {
    if (IsBreak(t, i)) return 0;
    return t[static_cast<size_t>(i)] > 0xFFFF ? 2 : 1;
  }
  // The widget's caret or selection changed (the mouse): to the engine.
  void FromWidget(int Anchor, int Caret) {
    // Ignored while the control is writing to the widget; otherwise its own Show calls would feed
    // back into the engine's selection.
    if (edit_->updating_) return;
    edit_->engine_.SetSel(CharOf(Anchor), CharOf(Caret), false);
  }
  template <class F>
  void Guard(F&& f) {
    // The event scope defers deleting the widgets of controls freed inside f, and any exception
    // goes to HandleEventException instead of into Qt.
    TEventScope scope;
    try {
      f();
    } catch (...) {
      HandleEventException(edit_);
    }
  }
  template <class F>
  void Quiet(F&& f) {
    // Lets Qt's own handling move the widget's caret without reaching the engine. The previous
    // flag is restored afterwards, so an outer updating_ stays in force.
    bool saved = edit_->updating_;
    edit_->updating_ = true;
    f();
    edit_->updating_ = saved;
  }

  TCustomMaskEdit* edit_;
  bool multi_line_;
};

namespace {

// The input of both widgets: keys and composed text go to the control, the
// widget's own focus handling is followed by the engine's selection, no
// middle-button paste.
template <class Base, class View>
class InputWidget : public Base, public View {
 public:
  InputWidget(QWidget* parent, TCustomMaskEdit* edit, bool multiLine) : Base(parent), View(edit, multiLine) {
    // Turning off the context menu and drops removes two ways the widget could change its own
    // text.
    this->setContextMenuPolicy(Qt::NoContextMenu);
    this->setAcceptDrops(false);
  }

 protected:
  // The control's handling of a key (false: unused) and of a composed character.
  virtual bool Key(QKeyEvent* e) = 0;
  virtual void Composed(char32_t c) = 0;
  virtual void Refresh() = 0;
  virtual void Released() = 0;

  void keyPressEvent(QKeyEvent* e) override {
    // A key the control does not use is ignored, so Qt propagates it to the parent widget. If Key
    // throws, used stays true and the key counts as handled.
    bool used = true;
    this->Guard([&] { used = Key(e); });
    if (used) e->accept();
    else e->ignore();
  }
  void inputMethodEvent(QInputMethodEvent* e) override {
    this->Guard([&] {
      // Only the committed string is taken, one character at a time; text still being composed is
      // never shown.
      for (char32_t c : e->commitString().toStdU32String()) Composed(c);
    });
    e->accept();
  }
  void focusInEvent(QFocusEvent* e) override {
    // Qt's focus handling may select text or move the caret. It runs quietly, and Refresh then
    // shows the engine's selection again.
    this->Quiet([&] { Base::focusInEvent(e); });
    this->Guard([&] { Refresh(); });
  }
  void focusOutEvent(QFocusEvent* e) override {
    this->Quiet([&] { Base::focusOutEvent(e); });
    this->Guard([&] { Refresh(); });
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Both the press and the release of the middle button are swallowed, so the widget never sees
    // half a click.
    if (e->button() == Qt::MiddleButton) return e->accept();
    Base::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::MiddleButton) return e->accept();
    Base::mouseReleaseEvent(e);
    // Runs after Qt has placed the caret from the click, so the control can adjust that position.
    this->Guard([&] { Released(); });
  }
};

}  // namespace

// The hooks of InputWidget that reach the control's private members.
class TCustomMaskEdit::EditWidget : public InputWidget<TextLine, EditView> {
 public:
  EditWidget(QWidget* parent, TCustomMaskEdit* edit) : InputWidget(parent, edit, false) {
    // The widget has no drag and no length limit of its own; ApplyOptions hands MaxLength to the
    // engine.
    setDragEnabled(false);
    setMaxLength(INT_MAX);
    connect(this, &QLineEdit::selectionChanged, [this] { Sync(); });
    connect(this, &QLineEdit::cursorPositionChanged, [this](int, int) { Sync(); });
  }

  void Show(const QString& Text, int Anchor, int Caret, bool Select) override {
    // Sets the text only when it differs, which keeps the widget's scroll position. setSelection
    // leaves the caret at Caret, so an anchor after the caret gives a negative length, a backward
    // selection.
    if (text() != Text) setText(Text);
    if (Select && Anchor != Caret) setSelection(Anchor, Caret - Anchor);
    else setCursorPosition(Caret);
  }
  void SetFrame(bool Frame) override { setFrame(Frame); }
  void SetMargins(int Left, int Top, int Right, int Bottom) override {
    TextLine::SetMargins(QMargins(Left, Top, Right, Bottom));
  }
  // A single-line box always has exactly one line, starting at 0.
  std::vector<int> LineStartUnits() override { return {0}; }

 protected:
  bool Key(QKeyEvent* e) override { return edit_->EditKey(KeyOf(e), ShiftOf(e->modifiers()), e->text().toStdU32String()); }
  void Composed(char32_t c) override { edit_->Composed(c); }
  void Refresh() override { edit_->UpdateWidget(); }
  void Released() override { edit_->CheckCursor(); }
  void paintEvent(QPaintEvent* e) override {
    edit_->PaintEvent(this, QPoint(0, 0), [&] { TextLine::paintEvent(e); });
  }

 private:
  void Sync() {
    // QLineEdit reports no anchor, so it is derived as the end of the selection the caret is not
    // at: a selection 2..5 with the caret at 2 gives anchor 5.
    int caret = cursorPosition(), anchor = caret;
    if (hasSelectedText()) {
      int start = selectionStart(), end = start + static_cast<int>(selectedText().size());
      anchor = caret == start ? end : start;
    }
    FromWidget(anchor, caret);
  }
};

class TCustomMaskEdit::MemoWidget : public InputWidget<QPlainTextEdit, EditView> {
 public:
  MemoWidget(QWidget* parent, TCustomMaskEdit* edit, Qt::Alignment align) : InputWidget(parent, edit, true) {
    // Text wraps to the widget's width, at word boundaries where possible. The widget has no
    // scroll bars, and Tab moves the focus. The document margin is 0, so only the viewport margins
    // from SetMargins place the text.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(align);
    document()->setDefaultTextOption(option);
    document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::selectionChanged, [this] { Sync(); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, [this] { Sync(); });
  }

  void Show(const QString& Text, int Anchor, int Caret, bool Select) override {
    if (toPlainText() != Text) setPlainText(Text);
    QTextCursor c = textCursor();
    // When Select is false, the anchor is set to Caret too, which collapses the selection.
    c.setPosition(Select ? Anchor : Caret);
    c.setPosition(Caret, QTextCursor::KeepAnchor);
    setTextCursor(c);
  }
  void SetFrame(bool Frame) override { setFrameStyle(Frame ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame); }
  void SetMargins(int Left, int Top, int Right, int Bottom) override { setViewportMargins(Left, Top, Right, Bottom); }
  std::vector<int> LineStartUnits() override {
    // Lists the start of every laid-out line in each block, wrapped lines included, as document
    // positions. A block not laid out yet counts as one line at its start. Positions count each
    // block separator as one unit, matching what UnitsOf gives a CR LF.
    std::vector<int> starts;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
      QTextLayout* layout = b.layout();
      if (layout == nullptr || layout->lineCount() == 0) {
        starts.push_back(b.position());
        continue;
      }
      for (int i = 0; i < layout->lineCount(); ++i) starts.push_back(b.position() + layout->lineAt(i).textStart());
    }
    if (starts.empty()) starts.push_back(0);
    return starts;
  }
  bool MoveCaret(Word Key, bool Extend, bool Ctrl) override {
    // Qt's layout moves the caret by shown lines and words, including Up, Down, Home and End
    // across wrapped lines, which the engine cannot see. Sync then hands the new caret and anchor
    // to the engine. Other keys return false.
    QTextCursor::MoveOperation op;
    switch (Key) {
      case VK_LEFT: op = Ctrl ? QTextCursor::PreviousWord : QTextCursor::Left; break;
      case VK_RIGHT: op = Ctrl ? QTextCursor::NextWord : QTextCursor::Right; break;
      case VK_UP: op = QTextCursor::Up; break;
      case VK_DOWN: op = QTextCursor::Down; break;
      case VK_HOME: op = Ctrl ? QTextCursor::Start : QTextCursor::StartOfLine; break;
      case VK_END: op = Ctrl ? QTextCursor::End : QTextCursor::EndOfLine; break;
      default: return false;
    }
    QTextCursor c = textCursor();
    c.movePosition(op, Extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(c);
    Sync();
    return true;
  }

 protected:
  bool Key(QKeyEvent* e) override {
    // MemoKey handles line breaks and line moves first; a key it leaves unused gets the
    // single-line handling of EditKey.
    Word key = KeyOf(e);
    TShiftState shift = ShiftOf(e->modifiers());
    std::u32string chars = e->text().toStdU32String();
    return edit_->MemoKey(key, shift, chars) || edit_->EditKey(key, shift, chars);
  }
  void Composed(char32_t c) override { edit_->Composed(c); }
  void Refresh() override { edit_->UpdateWidget(); }
  void Released() override {}
  // Paints the viewport (the formatting rectangle), in the window's coordinates.
  void paintEvent(QPaintEvent* e) override {
    edit_->PaintEvent(viewport(), viewport()->pos(), [&] { QPlainTextEdit::paintEvent(e); });
  }
  // The widget lays its text out again when it is resized.
  void resizeEvent(QResizeEvent* e) override {
    QPlainTextEdit::resizeEvent(e);
    // A resize lays the text out again, so the widget is refreshed from the engine.
    Guard([&] { edit_->UpdateWidget(); });
  }

 private:
  void Sync() {
    QTextCursor c = textCursor();
    // QTextCursor reports both ends directly, so no anchor has to be derived.
    FromWidget(c.anchor(), c.position());
  }
};

// ---------------------------------------------------------------------------
// TCustomMaskEdit

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) { SetBounds(0, 0, 121, 21); }

TCustomMaskEdit::~TCustomMaskEdit() = default;

// Adding ES_AUTOHSCROLL makes CreateWidget choose the single-line widget, unless something that
// overrides this method clears the flag again.
void TCustomMaskEdit::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  Params.Style |= ES_AUTOHSCROLL;
}

QWidget* TCustomMaskEdit::CreateWidget(QWidget* ParentWidget) {
  TCreateParams params;
  CreateParams(params);
  // The style is read once, when the widget is made. A box is multi-line only with ES_MULTILINE,
  // without ES_AUTOHSCROLL and without a password character, so changing these later takes effect
  // only with a new widget.
  multi_line_ = (params.Style & ES_MULTILINE) && !(params.Style & ES_AUTOHSCROLL) && password_char_ == 0;
  want_return_ = (params.Style & ES_WANTRETURN) != 0;
  text_align_ = params.Style & (ES_CENTER | ES_RIGHT);
  if (!multi_line_) return new EditWidget(ParentWidget, this);
  // Only the multi-line widget receives the ES_CENTER or ES_RIGHT alignment.
  Qt::Alignment align = text_align_ == ES_CENTER  ? Qt::AlignHCenter
                        : text_align_ == ES_RIGHT ? Qt::AlignRight
                                                  : Qt::AlignLeft;
  return new MemoWidget(ParentWidget, this, align);
}

// Returns null before the widget exists.
TCustomMaskEdit::EditView* TCustomMaskEdit::View() const { return dynamic_cast<EditView*>(Widget()); }

void TCustomMaskEdit::InitWidget() {
  TCustomEdit::InitWidget();
  // The frame, height and margins are set before UpdateWidget puts in the content.
  if (EditView* v = View()) v->SetFrame(border_style_ != bsNone);
  AdjustHeight();
  ApplyFormatRect();
  UpdateWidget();
}

void TCustomMaskEdit::UpdateWidget() {
  EditView* v = View();
  if (v == nullptr) return;
  // updating_ is set while the widget is written, so the signals it fires do not come back as
  // selection changes.
  bool saved = updating_;
  updating_ = true;
  const std::u32string& t = engine_.Chars();
  QString shown;
  if (password_char_ != 0) {
    // Shows one password character per engine character. The unsigned char cast reads codes above
    // 127 as Latin-1 rather than negative values.
    shown = QString(static_cast<qsizetype>(t.size()), QChar(static_cast<unsigned char>(password_char_)));
  } else {
    shown = QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size()));
    if (multi_line_) shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }
  // The selection is shown only while the widget has the focus; otherwise only the caret is
  // placed.
  v->Show(shown, v->UnitsOf(engine_.Anchor()), v->UnitsOf(engine_.Caret()), Widget()->hasFocus());
  updating_ = saved;
}

void TCustomMaskEdit::PaintEvent(QWidget* Target, QPoint Origin, const std::function<void()>& Native) {
  // EditPaints decides the order of painting. When it is true, the widget paints itself first and
  // PaintWindow draws over it; when it is false, the control erases the background itself. An
  // exception from EditPaints leaves own true.
  bool own = true;
  try {
    own = EditPaints();
  } catch (...) {
    HandleEventException(this);
  }
  if (own) Native();
  QPainter painter(Target);
  // Translating by -Origin lets the control draw in its window's coordinates even when the target
  // is a viewport.
  painter.translate(-Origin);
  HDC dc = CreatePainterDC(&painter);
  try {
    if (!own) EraseBackground(dc);
    PaintWindow(dc);
  } catch (...) {
    HandleEventException(this);
  }
  DeletePainterDC(dc);
}

// Converts the view's line starts from shown units to engine character positions; without a widget
// there is a single line at 0.
std::vector<int> TCustomMaskEdit::LineStarts() const {
  EditView* v = View();
  if (v == nullptr) return {0};
  std::vector<int> starts = v->LineStartUnits();
  for (int& s : starts) s = v->CharOf(s);
  return starts;
}

void TCustomMaskEdit::Composed(char32_t Ch) {
  // A character above U+FFFF does not fit the 16-bit key of KeyPress, so it is typed directly.
  // Other characters go through KeyPress, which may replace the key or zero it to drop it.
  WideChar key = Ch <= 0xFFFF ? static_cast<WideChar>(Ch) : 0;
  if (key == 0) return TypeChar(Ch);
  KeyPress(key);
  if (key != 0) TypeChar(key);
}

void TCustomMaskEdit::Loaded() {
  TCustomEdit::Loaded();
  // AdjustHeight does nothing while the box is loading, so it is run once loading has finished.
  AdjustHeight();
}

void TCustomMaskEdit::ApplyOptions() { engine_.SetMaxLength(MaxLength()); }

void TCustomMaskEdit::FontChanged() {
  TCustomEdit::FontChanged();
  AdjustHeight();
}

void TCustomMaskEdit::Resize() {
  // An explicit rectangle from EM_SETRECT is dropped on every resize, and the margins are
  // recomputed from the default rectangle.
  format_rect_.reset();
  ApplyFormatRect();
  TCustomEdit::Resize();
}

void TCustomMaskEdit::AdjustHeight() {
  // Only AutoSize boxes with a single border adjust their height, and not while loading. The
  // height is the text height of "Wg" plus 8: a text height of 13 gives 21.
  if (!auto_size_ || border_style_ != bsSingle || IsLoading()) return;
  EnsureGuiApplication();
  TCanvas measure;
  measure.Font()->Assign(Font());
  SetHeight(measure.TextHeight("Wg") + 8);
}

void TCustomMaskEdit::SetAutoSize(bool Value) {
  auto_size_ = Value;
  AdjustHeight();
}

void TCustomMaskEdit::SetBorderStyle(TBorderStyle Value) {
  // Every style other than bsNone is stored as bsSingle.
  border_style_ = Value == bsNone ? bsNone : bsSingle;
  if (EditView* v = View()) v->SetFrame(border_style_ != bsNone);
  AdjustHeight();
}

void TCustomMaskEdit::SetCharCase(TEditCharCase Value) {
  // When the engine returns false, both the redraw and EN_CHANGE are skipped.
  if (!engine_.SetCharCase(Value)) return;
  UpdateWidget();
  NotifyChange();
}

void TCustomMaskEdit::SetPasswordChar(char Value) {
  // The display changes at once, but the widget's kind stays as it was made.
  password_char_ = Value;
  UpdateWidget();
}

TRect TCustomMaskEdit::FormatRect() const {
  // By default the rectangle is the client area less the left and right margins, and its right
  // edge never lies left of its left edge: width 100 with margins 3 and 3 gives 3..97.
  if (format_rect_) return *format_rect_;
  return Rect(margin_left_, 0, std::max(ClientWidth() - margin_right_, margin_left_), ClientHeight());
}

void TCustomMaskEdit::ApplyFormatRect() {
  EditView* v = View();
  if (v == nullptr) return;
  // Turns the rectangle into widget margins measured from each client edge, each clamped at 0: the
  // rectangle 3,0,97,21 in a 100x21 client gives 3,0,3,0.
  TRect r = FormatRect();
  v->SetMargins(std::max(r.Left, 0), std::max(r.Top, 0), std::max(ClientWidth() - r.Right, 0),
                std::max(ClientHeight() - r.Bottom, 0));
}

// ---------------------------------------------------------------------------
// Texts

void TCustomMaskEdit::SetEditMask(const String& Value) {
  if (Value == EditMask()) return;
  bool changed = engine_.SetMask(Value);
  // The text as converted by the new mask becomes the value Reset returns to.
  old_value_ = engine_.Chars();
  UpdateWidget();
  if (changed) NotifyChange();
}

void TCustomMaskEdit::SetEditText(const String& Value) {
  if (Value == EditText()) return;
  // DefaultHandler stores the text in the engine; CM_TEXTCHANGED follows. Text equal to the
  // current one sends neither message.
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Value.c_str()));
  Perform(CM_TEXTCHANGED);
}

void TCustomMaskEdit::SetText(const String& Value) {
  if (!IsMasked()) return SetEditText(Value);
  // A masked box first converts the plain text to its edit text through the mask.
  SetEditText(Utf32ToUtf8(engine_.Mask().EditTextOf(Utf8ToUtf32(Value))));
}

void TCustomMaskEdit::Clear() { SetEditText(""); }

void TCustomMaskEdit::Reset() {
  // Does nothing unless the text is modified. It returns to old_value_, the value recorded on
  // entry or when the text or mask was last set.
  if (!Modified()) return;
  SetEditText(Utf32ToUtf8(old_value_));
  SetModified(false);
}

void TCustomMaskEdit::ValidateEdit() {
  if (!IsMasked() || !Modified()) return;
  // A negative position means every position passes the mask. Otherwise the focus is brought back
  // when possible, the caret is placed on the first failing position, and ValidateError throws.
  int pos = engine_.FirstInvalid();
  if (pos < 0) return;
  if (!IsDesigning() && !Focused() && CanFocus() && Showing()) {
    re_enter_ = true;  // the focus comes back: not a new entry
    SetFocus();
  }
  engine_.SetCursor(pos);
  UpdateWidget();
  ValidateError();
}

void TCustomMaskEdit::ValidateError() {
  Beep();
  // The exception escapes to the caller, so a failed exit never reaches the inherited DoExit.
  throw EDBEditError(SMaskEditErr);
}

// ---------------------------------------------------------------------------
// Selection

int TCustomMaskEdit::SelStart() const { return engine_.ByteOffset(engine_.SelStart()); }

// Both ends are measured in UTF-8 bytes, so a selected 'é' has length 2.
int TCustomMaskEdit::SelLength() const { return engine_.ByteOffset(engine_.SelEnd()) - SelStart(); }

void TCustomMaskEdit::SetSelStart(int Value) {
  Value = std::max(Value, 0);
  // Collapses the selection at Value bytes; negative values become 0.
  Perform(EM_SETSEL, static_cast<WPARAM>(Value), Value);
}

void TCustomMaskEdit::SetSelLength(int Value) {
  int start = SelStart();
  // The end is taken from the current start, so a negative length selects backwards: start 5 with
  // length -2 sends anchor 5 and end 3. The end never drops below 0.
  Perform(EM_SETSEL, static_cast<WPARAM>(start), std::max(start + Value, 0));
}

String TCustomMaskEdit::SelText() const { return Utf32ToUtf8(engine_.SelChars()); }

void TCustomMaskEdit::SetSelText(const String& Value) {
  Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

// An end of -1 is clamped to the text's byte length by EM_SETSEL.
void TCustomMaskEdit::SelectAll() { Perform(EM_SETSEL, 0, -1); }

void TCustomMaskEdit::CheckCursor() {
  engine_.CheckCursor();
  UpdateWidget();
}

void TCustomMaskEdit::PlaceCursor(int Pos) {
  // Pos is a byte offset and is converted to a character position first.
  engine_.SetCursor(engine_.CharPos(Pos));
  UpdateWidget();
}

// ---------------------------------------------------------------------------
// Editing

bool TCustomMaskEdit::CanEdit() {
  if (ReadOnly()) return false;
  // Read-only boxes never edit. Unmasked boxes always may otherwise; masked ones ask
  // EditCanModify.
  return !IsMasked() || EditCanModify();
}

void TCustomMaskEdit::Edited(TEditResult Result) {
  // A rejected edit beeps. The widget is refreshed for every result, and only erChanged sends
  // EN_CHANGE.
  if (Result == erRejected) Beep();
  UpdateWidget();
  if (Result == erChanged) NotifyChange();
}

void TCustomMaskEdit::NotifyChange() {
  // Sends EN_CHANGE to the parent as WM_COMMAND. If the parent reflects it back as CN_COMMAND,
  // Dispatch sets change_reflected_ and calls Change. Otherwise CN_COMMAND is performed directly,
  // so Change runs either way. The flag is saved and restored, so nested notifications each see
  // their own.
  WPARAM w = static_cast<WPARAM>(EN_CHANGE) << 16;
  TWinControl* parent = Parent();
  if (HandleAllocated() && parent != nullptr && parent->HandleAllocated()) {
    bool saved = change_reflected_;
    change_reflected_ = false;
    LPARAM self = reinterpret_cast<LPARAM>(Handle());
    SendMessage(parent->Handle(), WM_COMMAND, w, self);
    bool reflected = change_reflected_;
    change_reflected_ = saved;
    if (!reflected) Perform(CN_COMMAND, w, self);
  } else {
    // Without a parent handle the notification goes straight to the control, with a zero LPARAM
    // when the control has no handle.
    Perform(CN_COMMAND, w, HandleAllocated() ? reinterpret_cast<LPARAM>(Handle()) : 0);
  }
}

void TCustomMaskEdit::TypeChar(char32_t Ch) {
  if (CanEdit()) Edited(engine_.TypeChar(Ch));
}

void TCustomMaskEdit::KeyDown(Word& Key, TShiftState Shift) {
  // Runs after the inherited handling, which may zero the key. For masked boxes, the engine
  // handles movement and deletion and the key is consumed. Up and Down are consumed without
  // effect. Any other key only re-checks the caret and passes on.
  TCustomEdit::KeyDown(Key, Shift);
  if (!IsMasked() || Key == 0 || Shift.Contains(ssAlt)) return;
  bool extend = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl);
  switch (Key) {
    case VK_LEFT: engine_.MoveLeft(extend, ctrl); break;
    case VK_RIGHT: engine_.MoveRight(extend, ctrl); break;
    case VK_HOME: engine_.Home(extend); break;
    case VK_END: engine_.End(extend); break;
    case VK_UP:
    case VK_DOWN: break;
    case VK_DELETE:
      if (extend || ctrl) return;  // Shift+Del cuts (the box's own handling)
      if (CanEdit()) Edited(engine_.DeleteChar(false));
      break;
    case VK_BACK:
      if (CanEdit()) Edited(engine_.DeleteChar(true));
      break;
    default:
      CheckCursor();
      return;
  }
  Key = 0;
  UpdateWidget();
}

void TCustomMaskEdit::KeyPress(WideChar& Key) {
  TCustomEdit::KeyPress(Key);
  // Copy, paste and cut characters pass on for the box's own handling; every other key is
  // consumed.
  if (!IsMasked() || Key == 0 || Key == kCtrlC || Key == kCtrlV || Key == kCtrlX) return;
  WideChar ch = Key;
  Key = 0;
  if (ch == kEscape) return Reset();
  // Control characters, DEL and lone surrogate halves are dropped without a beep.
  if (ch < 32 || ch == 127 || (ch >= 0xD800 && ch <= 0xDFFF)) return;
  TypeChar(ch);
}

void TCustomMaskEdit::SpanLineBreak(bool Backward) {
  // With no selection, selects a CR LF pair next to the caret, so the deletion that follows
  // removes both characters. In "abc\r\nd" with the caret at 5, Backspace selects 5..3.
  if (engine_.SelLength() > 0) return;
  const std::u32string& t = engine_.Chars();
  int p = engine_.Caret();
  auto crlf = [&](int at) {
    return at >= 0 && at + 1 < static_cast<int>(t.size()) && t[static_cast<size_t>(at)] == U'\r' &&
           t[static_cast<size_t>(at) + 1] == U'\n';
  };
  if (Backward && crlf(p - 2)) engine_.SetSel(p, p - 2, false);
  else if (!Backward && crlf(p)) engine_.SetSel(p, p + 2, false);
}

bool TCustomMaskEdit::MemoKey(Word Key, TShiftState Shift, const std::u32string& Chars) {
  // Alt combinations are left alone. Enter inserts CR LF only with Ctrl or ES_WANTRETURN, as does
  // a key whose text is "\n". A plain Enter falls through unused, so its event goes on to the
  // parent.
  bool extend = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl), alt = Shift.Contains(ssAlt);
  if (alt) return false;
  if ((Key == VK_RETURN && (ctrl || want_return_)) || Chars == U"\n") {
    if (CanEdit()) Edited(engine_.ReplaceSel(U"\r\n"));
    return true;
  }
  if (Key == VK_BACK || (Key == VK_DELETE && !extend && !ctrl)) {
    SpanLineBreak(Key == VK_BACK);
    // Backspace and plain Delete first widen the selection to a whole line break, then return
    // false so EditKey deletes.
    return false;  // the deletion itself as in a single line
  }
  EditView* v = View();
  return v != nullptr && v->MoveCaret(Key, extend, ctrl);
}

bool TCustomMaskEdit::EditKey(Word Key, TShiftState Shift, const std::u32string& Chars) {
  // Returns whether the key was used. Shift+Delete cuts, and Ctrl+Delete is used without effect.
  // Shift+Insert pastes, Ctrl+Insert copies, and Ctrl+C, V, X and Z become clipboard and undo
  // messages. Any other key types its printable characters, so a key with no text is unused.
  bool extend = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl), alt = Shift.Contains(ssAlt);
  switch (Key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
      if (alt) return false;
      if (Key == VK_LEFT) engine_.MoveLeft(extend, ctrl);
      else if (Key == VK_RIGHT) engine_.MoveRight(extend, ctrl);
      else if (Key == VK_HOME) engine_.Home(extend);
      else engine_.End(extend);
      UpdateWidget();
      return true;
    case VK_BACK:
      if (alt) return false;
      if (CanEdit()) Edited(engine_.DeleteChar(true));
      return true;
    case VK_DELETE:
      if (alt) return false;
      if (extend) Perform(WM_CUT);
      else if (!ctrl && CanEdit()) Edited(engine_.DeleteChar(false));
      return true;
    case VK_INSERT:
      if (extend && !ctrl) Perform(WM_PASTE);
      else if (ctrl && !extend) Perform(WM_COPY);
      else return false;
      return true;
    default: break;
  }
  if (ctrl && !alt) {
    switch (Key) {
      case 'C': Perform(WM_COPY); return true;
      case 'V': Perform(WM_PASTE); return true;
      case 'X': Perform(WM_CUT); return true;
      case 'Z': Perform(WM_UNDO); return true;
      default: return false;
    }
  }
  bool used = false;
  for (char32_t c : Chars) {
    if (c < 32 || c == 127) continue;
    TypeChar(c);
    used = true;
  }
  return used;
}

// ---------------------------------------------------------------------------
// Focus

void TCustomMaskEdit::DoEnter() {
  // A focus return made by ValidateEdit only re-checks the caret; it records no new value and
  // skips auto-selection and the inherited DoEnter.
  if (re_enter_) {
    re_enter_ = false;
    CheckCursor();
    return;
  }
  old_value_ = engine_.Chars();
  // Auto-selection is skipped while the left button is down, so a click can place the caret.
  if (auto_select_ && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) SelectAll();
  TCustomEdit::DoEnter();
  CheckCursor();
}

void TCustomMaskEdit::DoExit() {
  // A control going away with its form (hidden or freed) is not left.
  if (IsMasked() && !IsDesigning() && !IsDestroying() && Showing()) {
    // ValidateEdit may throw, in which case CheckCursor and the inherited DoExit do not run.
    ValidateEdit();
    CheckCursor();
  }
  TCustomEdit::DoExit();
}

// ---------------------------------------------------------------------------
// Messages

void TCustomMaskEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      // Reflected EN_CHANGE fires Change; every other CN_COMMAND is dropped here.
      if (static_cast<Word>(Message.WParam >> 16) == EN_CHANGE) {
        change_reflected_ = true;
        Change();
      }
      return;
    case CM_WANTSPECIALKEY:
      TCustomEdit::Dispatch(Message);
      // A modified masked box claims Escape, so KeyPress receives it and can Reset.
      if (Message.WParam == VK_ESCAPE && IsMasked() && Modified()) Message.Result = 1;
      return;
    default:
      TCustomEdit::Dispatch(Message);
  }
}

String TCustomMaskEdit::ClipboardText() const {
  // The clipboard is read as UTF-8 through std::string.
  EnsureGuiApplication();
  return QGuiApplication::clipboard()->text().toStdString();
}

void TCustomMaskEdit::SetClipboardText(const String& Value) const {
  EnsureGuiApplication();
  QGuiApplication::clipboard()->setText(QString::fromStdString(Value));
}

void TCustomMaskEdit::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETTEXT: {
      // The set text becomes the value Reset returns to. EN_CHANGE is sent only when the engine
      // reports a change.
      bool changed = engine_.SetEditText(TextParam(Message.LParam));
      old_value_ = engine_.Chars();
      UpdateWidget();
      if (changed) NotifyChange();
      Message.Result = 1;
      return;
    }
    case WM_GETTEXT: {
      // WParam is the buffer size including the terminator. The copy is cut back to a UTF-8
      // character boundary: "aé" (3 bytes) in a 3-byte buffer gives n = 2, which is on é's
      // continuation byte, so only "a" is copied and 1 is returned.
      auto* buffer = reinterpret_cast<char*>(Message.LParam);
      Message.Result = 0;
      if (buffer == nullptr || Message.WParam == 0) return;
      String text = EditText();
      size_t n = std::min(text.size(), static_cast<size_t>(Message.WParam) - 1);
      while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
      std::memcpy(buffer, text.data(), n);
      buffer[n] = 0;
      Message.Result = static_cast<LRESULT>(n);
      return;
    }
    case WM_GETTEXTLENGTH:
      // The length is given in UTF-8 bytes, not characters.
      Message.Result = engine_.ByteOffset(engine_.Length());
      return;
    case WM_COPY:
      // Password boxes never put their text on the clipboard, whether copying or cutting.
      if (password_char_ == 0 && engine_.SelLength() > 0) SetClipboardText(SelText());
      return;
    case WM_CUT:
      if (password_char_ != 0 || engine_.SelLength() == 0 || !CanEdit()) return;
      SetClipboardText(SelText());
      Edited(engine_.ClearSel());
      return;
    case WM_CLEAR:
      if (CanEdit()) Edited(engine_.ClearSel());
      return;
    case WM_PASTE: {
      if (!CanEdit()) return;
      // A single-line box keeps only the first line of the clipboard; a multi-line box normalises
      // its line breaks. Empty text changes nothing.
      String text = multi_line_ ? AdjustLineBreaks(ClipboardText()) : FirstLine(ClipboardText());
      if (!text.empty()) Edited(engine_.ReplaceSel(Utf8ToUtf32(text)));
      return;
    }
    case WM_UNDO:
      Message.Result = 0;
      // The result is 1 whenever an undo was possible; when the engine's Undo returns false, the
      // widget is only redrawn.
      if (!engine_.CanUndo() || !CanEdit()) return;
      Message.Result = 1;
      if (engine_.Undo()) Edited(erChanged);
      else UpdateWidget();
      return;
    case EM_GETSEL: {
      // Byte offsets are written through the pointers when given. The packed result is -1 when
      // either offset does not fit in 16 bits.
      auto start = static_cast<Cardinal>(SelStart());
      auto end = static_cast<Cardinal>(SelStart() + SelLength());
      if (Message.WParam != 0) *reinterpret_cast<Cardinal*>(Message.WParam) = start;
      if (Message.LParam != 0) *reinterpret_cast<Cardinal*>(Message.LParam) = end;
      Message.Result = start > 0xFFFF || end > 0xFFFF ? -1 : static_cast<LRESULT>(start | (end << 16));
      return;
    }
    case EM_SETSEL: {
      // A negative anchor collapses the selection at the caret. Otherwise a negative or too-large
      // end means the text's end, the anchor is clamped too, and both are converted from bytes to
      // characters: (0, -1) selects everything.
      auto anchor = static_cast<intptr_t>(Message.WParam);
      intptr_t end = Message.LParam;
      int bytes = engine_.ByteOffset(engine_.Length());
      if (anchor < 0) {
        engine_.SetCursor(engine_.Caret());
      } else {
        if (end < 0 || end > bytes) end = bytes;
        anchor = std::min<intptr_t>(anchor, bytes);
        engine_.SetSel(engine_.CharPos(static_cast<int>(anchor)), engine_.CharPos(static_cast<int>(end)));
      }
      UpdateWidget();
      return;
    }
    case EM_REPLACESEL:
      // The widget is refreshed in both cases; EN_CHANGE is sent only when the engine reports
      // erChanged.
      if (engine_.ReplaceSel(Utf8ToUtf32(TextParam(Message.LParam))) == erChanged) {
        UpdateWidget();
        NotifyChange();
      } else {
        UpdateWidget();
      }
      return;
    case EM_GETMODIFY:
      Message.Result = Modified() ? 1 : 0;
      return;
    case EM_SETMODIFY:
      SetModified(Message.WParam != 0);
      return;
    case EM_CANUNDO:
      Message.Result = CanUndo() ? 1 : 0;
      return;
    case EM_EMPTYUNDOBUFFER:
      engine_.EmptyUndo();
      return;
    case EM_GETRECT:
      if (Message.LParam != 0) *reinterpret_cast<TRect*>(Message.LParam) = FormatRect();
      return;
    case EM_SETRECT:
    case EM_SETRECTNP:
      // A zero LParam restores the default rectangle; only EM_SETRECT also repaints.
      if (Message.LParam != 0) format_rect_ = *reinterpret_cast<const TRect*>(Message.LParam);
      else format_rect_.reset();
      ApplyFormatRect();
      if (Message.Msg == EM_SETRECT) Invalidate();
      return;
    case EM_SETMARGINS:
      // EC_USEFONTINFO sets both margins to half the width of "0": a width of 7 gives 3. Otherwise
      // the low word sets the left margin and the high word the right, each only when its flag is
      // set. Any explicit rectangle is dropped.
      if (Message.WParam == EC_USEFONTINFO) {
        EnsureGuiApplication();
        TCanvas measure;
        measure.Font()->Assign(Font());
        margin_left_ = margin_right_ = measure.TextWidth("0") / 2;
      } else {
        if (Message.WParam & EC_LEFTMARGIN) margin_left_ = static_cast<int>(Message.LParam & 0xFFFF);
        if (Message.WParam & EC_RIGHTMARGIN) margin_right_ = static_cast<int>((Message.LParam >> 16) & 0xFFFF);
      }
      format_rect_.reset();
      ApplyFormatRect();
      return;
    case EM_GETMARGINS:
      Message.Result = static_cast<LRESULT>((margin_left_ & 0xFFFF) | ((margin_right_ & 0xFFFF) << 16));
      return;
    case EM_SCROLLCARET:
      UpdateWidget();
      Message.Result = 1;
      return;
    case EM_GETLINECOUNT:
      // Counts shown lines, wrapped lines included.
      Message.Result = static_cast<LRESULT>(LineStarts().size());
      return;
    case EM_LINEFROMCHAR: {
      // The offset is in bytes, and a negative one means the caret. upper_bound, starting at the
      // second start, finds the first line beginning after pos, and the line before it is the
      // answer: starts {0,5,9} with pos 7 give 1.
      auto offset = static_cast<intptr_t>(Message.WParam);
      int pos = offset < 0 ? engine_.Caret() : engine_.CharPos(static_cast<int>(offset));
      std::vector<int> starts = LineStarts();
      auto it = std::upper_bound(starts.begin() + 1, starts.end(), pos);
      Message.Result = static_cast<LRESULT>(it - starts.begin() - 1);
      return;
    }
    case EM_LINEINDEX: {
      // A negative line means the caret's line, found through EM_LINEFROMCHAR. A line past the
      // last gives -1, and the result is the line's start in bytes.
      std::vector<int> starts = LineStarts();
      auto line = static_cast<intptr_t>(Message.WParam);
      if (line < 0) {
        Message.Result = Perform(EM_LINEINDEX, static_cast<WPARAM>(Perform(EM_LINEFROMCHAR, static_cast<WPARAM>(-1))));
        return;
      }
      Message.Result = line < static_cast<intptr_t>(starts.size()) ? engine_.ByteOffset(starts[static_cast<size_t>(line)]) : -1;
      return;
    }
    default:
      TCustomEdit::DefaultHandler(Message);
  }
}

// ---------------------------------------------------------------------------
// TMaskEdit and the unit

TMaskEdit::TMaskEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {}

namespace {

void InitMask() {
  RegisterClass<TCustomMaskEdit, TCustomEdit>("TCustomMaskEdit");
  // The last argument of each Prop is its default value; EditMask has none.
  RegisterClass<TMaskEdit, TCustomMaskEdit>("TMaskEdit")
      .Prop("AutoSelect", &TCustomMaskEdit::AutoSelect, &TCustomMaskEdit::SetAutoSelect, true)
      .Prop("AutoSize", &TCustomMaskEdit::AutoSize, &TCustomMaskEdit::SetAutoSize, true)
      .Prop("BorderStyle", &TCustomMaskEdit::BorderStyle, &TCustomMaskEdit::SetBorderStyle, bsSingle)
      .Prop("CharCase", &TCustomMaskEdit::CharCase, &TCustomMaskEdit::SetCharCase, ecNormal)
      .Prop("EditMask", &TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask)
      .Prop("PasswordChar", &TCustomMaskEdit::PasswordChar, &TCustomMaskEdit::SetPasswordChar, char{0})
      .Prop("Text", &TControl::Text, &TControl::SetText);
}

constexpr const TUnit* kUses[] = {&unit_StdCtrls};

}  // namespace

constinit const TUnit unit_Mask("Mask", kUses, InitMask, nullptr);
