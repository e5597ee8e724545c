// Internal: the single-line text widget of the edit boxes (Qt types are
// allowed here; no public header includes this one).
#pragma once

#include <QLineEdit>
#include <QMargins>

// A line edit whose text area keeps at least one pixel between its margins.
// The line edit scrolls its text to the caret at each paint, starting from
// where the previous paint left it; with no pixel between the margins it
// scrolls back and forth with every paint, so what the window shows is not
// what the next paint draws. The margins asked for stand while they leave
// that pixel; where they don't, the right one gives way (the text runs on
// under whatever the control paints on that side, or out of sight).
class TextLine : public QLineEdit {
 public:
  explicit TextLine(QWidget* Parent) : QLineEdit(Parent) {}
  void SetMargins(const QMargins& Wanted);

 protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

 private:
  void Fit();
  QMargins wanted_;
};
