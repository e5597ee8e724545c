// Input for the grid's editor tests: keys, clicks and the wheel as Qt events
// on a control's widget, text as the window's characters.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/gui/Controls.h"
#include "platform/rtl/Locale.h"

inline void SendKey(TWinControl* c, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(c->Widget(), &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(c->Widget(), &release);
}

// Types UTF-8 text one character (UTF-16 unit) at a time as WM_CHAR.
inline void TypeChars(TWinControl* c, const String& Utf8) {
  for (char16_t ch : Utf8ToWide(Utf8)) c->Perform(WM_CHAR, ch, 0);
}

// Types UTF-8 text one character at a time as Qt keys carrying it (one
// beyond U+FFFF on a key of no key code).
inline void TypeKeys(TWinControl* c, const String& Utf8) {
  for (char32_t ch : Utf8ToUtf32(Utf8)) {
    const int key = ch < 0x10000 ? static_cast<int>(QChar(ch).toUpper().unicode()) : Qt::Key_unknown;
    SendKey(c, key, Qt::NoModifier, QString::fromUcs4(&ch, 1));
  }
}

// A left click (press and release) as Qt mouse events on a control's widget,
// at a client point.
inline void SendClick(TWinControl* c, TPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPointF local(p.X, p.Y);
  const QPointF global = c->Widget()->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, mods);
  QApplication::sendEvent(c->Widget(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, mods);
  QApplication::sendEvent(c->Widget(), &release);
}

// A left double click as the window system sends it (press, release,
// double-click press, release) on a control's widget, at a client point.
inline void SendDoubleClick(TWinControl* c, TPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPointF local(p.X, p.Y);
  const QPointF global = c->Widget()->mapToGlobal(local);
  SendClick(c, p, mods);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, mods);
  QApplication::sendEvent(c->Widget(), &dbl);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, mods);
  QApplication::sendEvent(c->Widget(), &release);
}

// A turn of the vertical wheel (Delta: WHEEL_DELTA per notch, negative
// towards the user) as a Qt wheel event on a control's widget.
inline void SendWheel(TWinControl* c, int Delta) {
  const QPointF local(2, 2);
  const QPointF global = c->Widget()->mapToGlobal(local);
  QWheelEvent e(local, global, QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(c->Widget(), &e);
}
