/*
 * Tests the window layer: erasing before a paint, size constraints and OnCanResize, scrolling
 * containers, windows that CreateParams makes owned or drop-down, recreation that keeps state,
 * bounds changed through WM_WINDOWPOSCHANGING, monitor queries, activation messages, and Update
 * against Repaint. Each test builds its own controls, mostly on a form from TForm::CreateNew. It
 * drives them through calls such as SetBounds, InvalidateRect and RecreateWnd, pumping events
 * where Qt has to act, and checks both the control's own view and the QWidget behind it. The small
 * control classes override Dispatch, CreateParams or Paint only to record what the framework sends
 * them or to change the window they describe.
 */
#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include "platform/gui/Mask.h"
#include "platform/gui/Popup.h"
#include "platform/gui/ScrollBars.h"
#include "tests/platform/gui/GuiFixture.h"

namespace {

using WindowTest = GuiTest;

// Answers WM_ERASEBKGND itself when asked to, painting green.
class TErasing : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Intercepts WM_ERASEBKGND before the base dispatch: each one is counted and its DC, carried in
  // WParam, is kept so the test can see that an erase really came with a device context.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_ERASEBKGND) {
      ++erases;
      dc = reinterpret_cast<HDC>(Message.WParam);
      if (answer) {
        // The DC belongs to whoever sent the message. The canvas only borrows it and is detached
        // again at the next step, before it goes out of scope.
        TCanvas c;
        c.SetHandle(dc);
        c.Brush()->SetColor(clLime);
        c.FillRect(ClientRect());
        c.SetHandle(nullptr);
        // Result 1 reports the background as erased. Returning here also skips the base dispatch,
        // so the default fill with Color never runs and the test sees lime instead of red.
        Message.Result = 1;
        return;
      }
    }
    TCustomControl::Dispatch(Message);
  }
  // Paint draws nothing, so whatever the test finds inside the control comes from erasing alone.
  void Paint() override { Canvas()->Pixel(0, 0); }
  int erases = 0;
  bool answer = false;
  HDC dc = nullptr;
};

// Owned by another window through its creation parameters.
class TOwned : public TWinControl {
 public:
  using TWinControl::TWinControl;
  // Read only inside CreateParams, so it has to be set before the handle is made; changing it
  // later has no effect until the window is recreated.
  TWinControl* owner = nullptr;

 protected:
  void CreateParams(TCreateParams& Params) override {
    TWinControl::CreateParams(Params);
    // WndParent names the owner window, which the test sees as the Qt parent of a top-level
    // widget. Clearing WS_MAXIMIZEBOX shows up as a missing maximize-button hint while the
    // minimize hint stays.
    Params.WndParent = owner != nullptr ? owner->Handle() : nullptr;
    Params.Style &= ~WS_MAXIMIZEBOX;
  }
};

// Counts its paints and keeps the last one's clip rectangle.
class TPaintCounter : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  void Paint() override {
    ++paints;
    // The clip rectangle while painting is the part that was invalid, e.g. the cell passed to
    // InvalidateRect, or the whole client for Repaint.
    clip = Canvas()->ClipRect();
  }
  int paints = 0;
  TRect clip;
};

}  // namespace

TEST_F(WindowTest, EachPaintErasesFirst) {
  std::unique_ptr<TForm> form(TForm::CreateNew(nullptr));
  form->SetBounds(0, 0, 100, 60);
  auto* c = new TErasing(form.get());
  c->SetParent(form.get());
  c->SetBounds(10, 10, 30, 20);
  c->SetColor(clRed);
  TPaper paper(100, 60, clWhite);
  // The form is never shown; PaintTo still sends the control its erase and paint, drawing onto the
  // paper.
  form->PaintTo(paper.Canvas(), 0, 0);
  EXPECT_EQ(c->erases, 1);
  EXPECT_NE(c->dc, nullptr);
  EXPECT_EQ(paper.At(15, 15), clRed);  // not answered: filled with Color
  c->answer = true;
  form->PaintTo(paper.Canvas(), 0, 0);
  EXPECT_EQ(paper.At(15, 15), clLime);
  // Three cases at the point 15,15: not answered gives the control's Color, answered gives lime,
  // and with clNone and no answer the form's blue shows through.
  c->SetColor(clNone);  // clNone: nothing filled, the parent shows
  c->answer = false;
  form->SetColor(clBlue);
  form->PaintTo(paper.Canvas(), 0, 0);
  EXPECT_EQ(paper.At(15, 15), clBlue);
}

TEST_F(WindowTest, ConstraintsAndCanResizeLimitTheSize) {
  TCustomControl panel(nullptr);
  panel.Constraints()->SetMinWidth(50);
  panel.Constraints()->SetMaxHeight(40);
  // Constraints apply in SetBounds: width 10 is raised to MinWidth 50, and height 100 is lowered
  // to MaxHeight 40.
  panel.SetBounds(0, 0, 10, 100);
  EXPECT_EQ(panel.Width(), 50);
  EXPECT_EQ(panel.Height(), 40);
  // The handler may veto a size or change it: 300 is refused, so the width stays 50, while 60
  // becomes 61.
  panel.SetOnCanResize([](TObject*, int& w, int&, bool& resize) {
    if (w > 200) resize = false;
    else w += 1;
  });
  panel.SetWidth(300);
  EXPECT_EQ(panel.Width(), 50);  // refused
  panel.SetWidth(60);
  EXPECT_EQ(panel.Width(), 61);
  panel.SetOnCanResize(nullptr);
  // With the handler gone, MinWidth 50 still holds, so 20 is refused. Only after the minimum is
  // cleared does the same call at the next SetWidth take effect.
  panel.SetWidth(20);
  panel.Constraints()->SetMinWidth(0);
  panel.SetWidth(20);
  EXPECT_EQ(panel.Width(), 20);
}

TEST_F(WindowTest, ScrollingControlShowsBarsAndMovesChildren) {
  TScrollingWinControl box(nullptr);
  box.SetBounds(0, 0, 100, 80);
  box.HandleNeeded();
  auto* child = new TCustomControl(&box);
  child->SetParent(&box);
  child->SetBounds(10, 10, 50, 200);
  // The child spans 10 to 210 vertically, which sets Range to 210. Horizontally it ends at 60,
  // inside the client, so only the vertical bar appears and it takes its width from the client.
  box.UpdateScrollBars();
  EXPECT_EQ(box.VertScrollBar()->Range(), 210);  // AutoScroll: the children's extent
  EXPECT_TRUE(box.VertScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(box.HorzScrollBar()->IsScrollBarVisible());
  int bar = box.VertScrollBar()->ScrollBarSize();
  EXPECT_EQ(box.ClientRect(), Rect(0, 0, 100 - bar, 80));
  box.VertScrollBar()->SetPosition(50);
  // Position 50 moves the child from its top of 10 to 10 - 50 = -40.
  EXPECT_EQ(child->Top(), -40);
  // The limit is 210 - 80 = 130, so the child's top becomes 10 - 130 = -120.
  box.VertScrollBar()->SetPosition(1000);  // limited to Range - client height
  EXPECT_EQ(box.VertScrollBar()->Position(), 210 - 80);
  EXPECT_EQ(child->Top(), 10 - 130);
  box.VertScrollBar()->SetPosition(0);
  EXPECT_EQ(child->Top(), 10);
  box.SetAutoScroll(false);
  box.VertScrollBar()->SetRange(0);
  EXPECT_FALSE(box.VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box.ClientRect(), Rect(0, 0, 100, 80));
  // With scrolling off, ScrollBy moves children directly: the child goes from 10,10 to 15,7.
  box.ScrollBy(5, -3);
  EXPECT_EQ(child->Left(), 15);
  EXPECT_EQ(child->Top(), 7);
}

TEST_F(WindowTest, CreateParamsCanMakeAnOwnedWindow) {
  std::unique_ptr<TForm> main(TForm::CreateNew(nullptr));
  main->HandleNeeded();
  TOwned owned(nullptr);
  owned.owner = main.get();
  owned.SetBounds(20, 30, 50, 40);
  owned.HandleNeeded();
  ASSERT_NE(owned.Widget(), nullptr);
  // A window with WndParent set is still a window of its own (isWindow), only owned.
  EXPECT_TRUE(owned.Widget()->isWindow());
  EXPECT_EQ(owned.Widget()->parentWidget(), main->Widget());
  EXPECT_FALSE(owned.Widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(owned.Widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
  TOwned alone(nullptr);  // no owner: an ordinary top-level window
  alone.HandleNeeded();
  EXPECT_EQ(alone.Widget()->parentWidget(), nullptr);
}

namespace {

// Counts its window descriptions; a drop-down (WS_POPUP tool window) while
// popup is set, with a border that CreateParams decides.
class TRecreated : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Counts CreateParams calls, one per window description, so a test can tell whether a recreation
  // asked again.
  int described = 0;
  bool popup = false;

 protected:
  void CreateParams(TCreateParams& Params) override {
    TCustomControl::CreateParams(Params);
    ++described;
    if (popup) {
      // With popup set, the style is replaced outright and no longer added to: a bordered WS_POPUP
      // tool window, which the tests report as a drop-down.
      Params.Style = WS_POPUP | WS_BORDER;
      Params.ExStyle = WS_EX_TOOLWINDOW;
    }
  }
};

}  // namespace

TEST_F(WindowTest, ARecreatedWindowKeepsItsChildrenTextAndFocus) {
  std::unique_ptr<TForm> form(TForm::CreateNew(nullptr));
  form->SetBounds(0, 0, 300, 200);
  auto* panel = new TRecreated(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(10, 10, 200, 120);
  // Non-ASCII captions and text check that recreation carries strings through unchanged.
  panel->SetCaption("Панель");
  auto* edit = new TEdit(form.get());
  edit->SetParent(panel);
  edit->SetBounds(5, 5, 100, 24);
  edit->SetText("Жук 😀");
  auto* label = new TLabel(form.get());
  label->SetParent(panel);
  label->SetCaption("метка");
  // It lies above the panel in z-order and after it in focus order, so when the old edit goes Qt
  // offers it the focus; the counters and the selection show it never really took it.
  auto* above = new TMaskEdit(form.get());  // overlaps the panel, above it
  above->SetParent(form.get());
  above->SetBounds(150, 100, 100, 24);
  // Next in the focus order: Qt hands it the focus while the old edit goes,
  // but it neither enters nor selects its text.
  above->SetText("abc");
  above->SetAutoSelect(true);
  int above_focus_changes = 0;
  above->SetOnEnter([&](TObject*) { ++above_focus_changes; });
  above->SetOnExit([&](TObject*) { ++above_focus_changes; });
  form->Show();
  edit->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(edit->Focused());
  above->SetSelStart(1);
  // These values are taken before RecreateWnd so that the checks after it can tell a new handle, a
  // new widget and a new description from the old ones.
  HWND old_handle = panel->Handle();
  QWidget* old_edit = edit->Widget();
  int described = panel->described;

  // Destroys the panel's window with its children's widgets and builds new ones, calling
  // CreateParams again.
  panel->RecreateWnd();
  EXPECT_EQ(panel->described, described + 1);  // the description was asked again
  EXPECT_NE(edit->Widget(), old_edit);
  EXPECT_FALSE(IsWindow(old_handle));
  EXPECT_TRUE(IsWindow(panel->Handle()));
  ASSERT_EQ(panel->ControlCount(), 2);
  EXPECT_EQ(edit->Parent(), panel);
  EXPECT_EQ(edit->Widget()->parentWidget(), panel->Widget());
  EXPECT_EQ(label->Widget()->parentWidget(), panel->Widget());
  EXPECT_EQ(panel->Caption(), "Панель");
  EXPECT_EQ(edit->Text(), "Жук 😀");
  EXPECT_EQ(static_cast<QLineEdit*>(edit->Widget())->text(), QString::fromUtf8("Жук 😀"));
  EXPECT_EQ(panel->BoundsRect(), Bounds(10, 10, 200, 120));
  EXPECT_EQ(panel->Widget()->geometry(), QRect(10, 10, 200, 120));
  EXPECT_TRUE(panel->Showing());
  EXPECT_TRUE(panel->Widget()->isVisible());
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(above_focus_changes, 0);
  EXPECT_EQ(above->SelLength(), 0);
  // Still below the sibling that lay above it.
  QObjectList order = form->Widget()->children();
  // Qt keeps siblings' z-order as their order in the parent's children list, so a smaller index
  // means lower.
  EXPECT_LT(order.indexOf(panel->Widget()), order.indexOf(above->Widget()));

  // A window of its own takes its new description: now a drop-down, shown
  // as it was.
  std::unique_ptr<TRecreated> alone(new TRecreated(nullptr));
  // A control with no parent gets a top-level window, so the new style from CreateParams changes
  // what kind of window it is.
  alone->SetBounds(40, 40, 80, 60);
  alone->HandleNeeded();
  alone->WindowWidget()->show();
  EXPECT_FALSE(IsDropDownWindow(alone.get()));
  alone->popup = true;
  alone->RecreateWnd();
  EXPECT_TRUE(IsDropDownWindow(alone.get()));
  EXPECT_TRUE(alone->WindowWidget()->isVisible());
  // 80 - 2 × 1 = 78: the one-pixel WS_BORDER is taken from each side.
  EXPECT_EQ(alone->ClientWidth(), 78);  // WS_BORDER: one pixel on each side

  std::unique_ptr<TRecreated> none(new TRecreated(nullptr));
  // Without a handle, recreation has nothing to rebuild and creates none either.
  none->RecreateWnd();  // no window yet: nothing
  EXPECT_FALSE(none->HandleAllocated());
}

namespace {

// Keeps at least 20 x 15 through WM_WINDOWPOSCHANGING and logs the flags.
class TMinSized : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  std::vector<UINT> flags;
  // Only SWP_NOSIZE and SWP_NOMOVE are kept in the log, so each entry says whether the change was
  // a move, a resize or both.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_WINDOWPOSCHANGING) {
      auto* pos = reinterpret_cast<WINDOWPOS*>(Message.LParam);
      flags.push_back(pos->flags & (SWP_NOSIZE | SWP_NOMOVE));
      // Only when a size is being set is it raised to at least 20 × 15. The WINDOWPOS is edited in
      // place before the base dispatch, which then applies the new values.
      if ((pos->flags & SWP_NOSIZE) == 0) {
        pos->cx = std::max(pos->cx, 20);
        pos->cy = std::max(pos->cy, 15);
      }
    }
    TCustomControl::Dispatch(Message);
  }
};

}  // namespace

TEST_F(WindowTest, AWindowMayChangeItsNewBoundsBeforeTakingThem) {
  TMinSized c(nullptr);
  c.SetBounds(0, 0, 5, 5);  // no window yet: nothing asked
  EXPECT_EQ(c.Width(), 5);
  EXPECT_TRUE(c.flags.empty());
  // Creating the handle adds no entry of its own: the three entries checked below all come from
  // later calls.
  c.HandleNeeded();
  c.SetBounds(0, 0, 8, 30);
  EXPECT_EQ(c.BoundsRect(), Bounds(0, 0, 20, 30));
  c.SetBounds(4, 6, 20, 30);  // a move only
  EXPECT_EQ(c.BoundsRect(), Bounds(4, 6, 20, 30));
  c.SetWidth(100);
  // Entries in order: resize only (8 → 20 wide, position kept), move only (size kept), resize only
  // (width 100).
  EXPECT_EQ(c.flags, (std::vector<UINT>{SWP_NOMOVE, SWP_NOSIZE, SWP_NOMOVE}));
  // The size and position match the current bounds, so no WM_WINDOWPOSCHANGING is sent.
  c.SetBounds(4, 6, 100, 30);  // unchanged bounds ask nothing
  EXPECT_EQ(c.flags.size(), 3u);
}

TEST_F(WindowTest, MonitorsAndTheWorkAreaNearARectangle) {
  TRect work;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  HMONITOR on = MonitorFromRect(Bounds(10, 10, 50, 50), MONITOR_DEFAULTTONULL);
  ASSERT_NE(on, nullptr);
  MONITORINFO info;
  ASSERT_TRUE(GetMonitorInfo(on, &info));
  EXPECT_EQ(info.rcWork, work);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  // The same single monitor is found from a point inside it.
  EXPECT_EQ(MonitorFromPoint(Point(10, 10), MONITOR_DEFAULTTONULL), on);
  // Far off every screen: none, or the nearest.
  TRect far = Bounds(100000, -100000, 10, 10);
  EXPECT_EQ(MonitorFromRect(far, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromRect(far, MONITOR_DEFAULTTONEAREST), on);
  EXPECT_EQ(MonitorFromRect(far, MONITOR_DEFAULTTOPRIMARY), on);
  EXPECT_EQ(WorkAreaNearest(far), work);
  MONITORINFO bad;
  // A cbSize that is not the size of MONITORINFO makes the call fail.
  bad.cbSize = 4;
  EXPECT_FALSE(GetMonitorInfo(on, &bad));
  EXPECT_FALSE(GetMonitorInfo(nullptr, &info));
}

namespace {

// A sizable tool window (a search frame's style) that logs WM_ACTIVATE.
class TToolFrame : public TScrollingWinControl {
 public:
  using TScrollingWinControl::TScrollingWinControl;
  std::vector<WPARAM> activations;
  // LOWORD of WParam is the activation state, WA_ACTIVE or WA_INACTIVE.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_ACTIVATE) activations.push_back(LOWORD(Message.WParam));
    TScrollingWinControl::Dispatch(Message);
  }

 protected:
  void CreateParams(TCreateParams& Params) override {
    TScrollingWinControl::CreateParams(Params);
    // A sizable (WS_THICKFRAME) pop-up tool window. The test expects a Qt::Tool window that is not
    // counted as a drop-down, with SM_CXFRAME taken from each side of the client.
    Params.Style = WS_POPUP | WS_BORDER | WS_THICKFRAME | WS_CLIPCHILDREN;
    Params.ExStyle = WS_EX_TOOLWINDOW;
  }
};

bool WaitActive(QWidget* w) {
  w->activateWindow();
  // Activation through the window system can arrive late, so messages are pumped up to 500 times
  // until Qt reports this window as active. The result says whether it got there.
  for (int i = 0; i < 500 && QApplication::activeWindow() != w; ++i) Application->ProcessMessages();
  return QApplication::activeWindow() == w;
}

}  // namespace

TEST_F(WindowTest, AParentlessWindowLearnsItsActivation) {
  std::unique_ptr<TForm> form(TForm::CreateNew(nullptr));
  form->SetBounds(0, 0, 200, 100);
  form->Show();
  std::unique_ptr<TToolFrame> frame(new TToolFrame(nullptr));
  frame->SetBounds(50, 50, 120, 90);
  ShowWindow(frame->Handle(), SW_SHOW);
  EXPECT_FALSE(IsDropDownWindow(frame.get()));
  EXPECT_TRUE(frame->WindowWidget()->windowFlags() & Qt::Tool);
  EXPECT_EQ(frame->ClientWidth(), 120 - 2 * GetSystemMetrics(SM_CXFRAME));
  ASSERT_TRUE(WaitActive(frame->WindowWidget()));
  ASSERT_TRUE(WaitActive(form->Widget()));
  // The frame hears its own activation, then its deactivation when the form is activated in turn.
  EXPECT_EQ(frame->activations, (std::vector<WPARAM>{WA_ACTIVE, WA_INACTIVE}));
}

// Update paints at once only what is invalid, and nothing when nothing is;
// Repaint paints the whole control.
TEST_F(WindowTest, UpdatePaintsOnlyWhatIsInvalidAtOnce) {
  std::unique_ptr<TForm> form(TForm::CreateNew(nullptr));
  form->SetBounds(0, 0, 200, 120);
  auto* c = new TPaintCounter(form.get());
  c->SetParent(form.get());
  c->SetBounds(10, 10, 100, 80);
  form->Show();
  QApplication::processEvents();
  // After the first pump nothing is left invalid, so Update with paints reset to 0 must paint
  // nothing.
  c->paints = 0;
  c->Update();
  EXPECT_EQ(c->paints, 0);
  const TRect cell{20, 30, 40, 45};
  // false: the background is not erased; only the cell becomes invalid.
  InvalidateRect(c->Handle(), &cell, false);
  c->Update();
  EXPECT_EQ(c->paints, 1);
  // Update painted the cell at once, before any event pumping, and clipped the paint to that cell.
  EXPECT_EQ(c->clip, cell);
  QApplication::processEvents();
  // Update validated what it painted, so pumping events later brings no second paint.
  EXPECT_EQ(c->paints, 1);  // nothing left to paint later
  // Repaint paints at once whether or not anything is invalid, and over the whole client
  // rectangle.
  c->Repaint();
  EXPECT_EQ(c->paints, 2);
  EXPECT_EQ(c->clip, c->ClientRect());
}
