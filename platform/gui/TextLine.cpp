#include "platform/gui/TextLine.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// The line edit's own indent of its text on each side, inside the margins.
constexpr int kTextIndent = 2;
}  // namespace

void TextLine::SetMargins(const QMargins& Wanted) {
  wanted_ = Wanted;
  Fit();
}

void TextLine::Fit() {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  QMargins m = wanted_;
  const int room = contents.width() - m.left() - m.right() - 2 * kTextIndent;
  if (room < 1) m.setRight(m.right() - (1 - room));
  if (textMargins() != m) setTextMargins(m);
}

bool TextLine::event(QEvent* Event) {
  if (Event->type() == QEvent::Resize || Event->type() == QEvent::ContentsRectChange) Fit();
  return QLineEdit::event(Event);
}

// Also after what changes the contents without an event (the frame).
void TextLine::paintEvent(QPaintEvent* Event) {
  Fit();
  QLineEdit::paintEvent(Event);
}
