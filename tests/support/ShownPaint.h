// What a window shows against what its controls paint by themselves: the
// pixels of a widget's area in its window, as the screen has them
// (QScreen::grabWindow: the backing store on the offscreen platform, the X
// window on a display), compared with the widget's own paint of its current
// state (QWidget::grab, its children included).
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <string>

#include "platform/gui/Controls.h"

struct TShownPaint {
  int Pixels = 0;      // pixels that differ
  int Total = 0;       // pixels compared
  QRect Where;         // the smallest rectangle holding them, in the widget
  std::string What;    // a description for a failed expectation
  QImage Shown, Painted;
};

// What is posted is delivered first, as the event loop does before the user
// can look; no input or timer runs. Widgets without a shown window compare
// nothing and say so (Pixels -1).
inline TShownPaint WindowMatchesPaint(QWidget* W) {
  TShownPaint r;
  if (W == nullptr || !W->isVisible() || W->window()->windowHandle() == nullptr) {
    r.What = "no shown window";
    r.Pixels = -1;
    return r;
  }
  QWidget* top = W->window();
  // Events posted while the posted ones are sent wait for the next round
  // (a shown child's update, then the window's paint request).
  for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
  const QPoint at = W->mapTo(top, QPoint(0, 0));
  QScreen* screen = top->screen() != nullptr ? top->screen() : QGuiApplication::primaryScreen();
  r.Shown = screen->grabWindow(top->winId(), at.x(), at.y(), W->width(), W->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
  r.Painted = W->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int w = std::min(r.Shown.width(), r.Painted.width()), h = std::min(r.Shown.height(), r.Painted.height());
  r.Total = w * h;
  int left = w, top_y = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const QRgb*>(r.Shown.constScanLine(y));
    const auto* p = reinterpret_cast<const QRgb*>(r.Painted.constScanLine(y));
    for (int x = 0; x < w; ++x)
      if ((s[x] & 0xFFFFFF) != (p[x] & 0xFFFFFF)) {
        ++r.Pixels;
        left = std::min(left, x);
        right = std::max(right, x);
        top_y = std::min(top_y, y);
        bottom = std::max(bottom, y);
      }
  }
  if (r.Total == 0) {
    r.Pixels = -1;
    r.What = "nothing to compare (shown " + std::to_string(r.Shown.width()) + "x" +
             std::to_string(r.Shown.height()) + ")";
    return r;
  }
  if (r.Pixels == 0) return r;
  r.Where = QRect(QPoint(left, top_y), QPoint(right, bottom));
  r.What = std::to_string(r.Pixels) + " of " + std::to_string(r.Total) + " pixels differ from its own paint, in (" +
           std::to_string(left) + "," + std::to_string(top_y) + ")-(" + std::to_string(right + 1) + "," +
           std::to_string(bottom + 1) + ")";
  QWidget* under = W->childAt(r.Where.center());
  if (under == nullptr) under = W;
  if (TControl* c = FindControl(under)) r.What += " over " + c->ClassName() + " '" + c->Name() + "'";
  return r;
}

inline TShownPaint WindowMatchesPaint(TControl* C) {
  return WindowMatchesPaint(C != nullptr ? C->Widget() : nullptr);
}
