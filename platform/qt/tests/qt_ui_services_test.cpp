/*
 * Tests the Qt message boxes, wait cursor and window repaints with real widgets. A blocking box is
 * answered by BoxAnswerer, whose timer fires inside the box's own event loop, and PaintCounter
 * watches paint events to prove a repaint. Calls made on worker threads take effect only when the
 * test thread runs events, so those tests join the worker first and then process events.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/qt/qt_ui_services.h"
#include "platform/qt/testing/qt_test_support.h"
#include "process_until.h"

using namespace platform;
using platform::qt::CreateMessageBox;
using platform::qt::QtUiServices;

namespace {

// Answers the next message box that shows with the given button, keeping its text.
class BoxAnswerer {
 public:
  // Must be constructed before the box is opened, because the call that opens it does not return
  // until a button is clicked. The timer looks through the top-level windows every 10 ms and goes
  // on after the first answer, so it also answers later boxes while it lives.
  explicit BoxAnswerer(QMessageBox::StandardButton button, const char* png = nullptr) {
    QObject::connect(&timer_, &QTimer::timeout, [this, button, png] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        text_ = box->text().toStdString();
        ++seen_;
        if (seen_ == 1 && png) velmora::testing::SaveWidgetPng(box, png);
        // button() gives null when the box lacks that button; the box then stays open and is found
        // again at the next tick.
        if (QAbstractButton* b = box->button(button)) b->click();
      }
    });
    timer_.start(10);
  }
  std::string text_;
  // Counts sightings, not boxes: a box still visible at the next tick is counted again. The
  // picture is therefore saved at the first sighting only.
  int seen_ = 0;

 private:
  QTimer timer_;
};

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  // Returning false passes the event on, so the widget still paints as usual.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

}  // namespace

TEST(QtUiServices, BoxesHaveTheButtonsIconAndDefaultOfTheirStyle) {
  using SB = QMessageBox::StandardButton;
  struct Case {
    UINT style;
    QMessageBox::StandardButtons buttons;
    SB defaultButton;
    SB escapeButton;  // NoButton: none set by us
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {MB_OK, SB::Ok, SB::Ok, SB::Ok, QMessageBox::NoIcon},
      {MB_OKCANCEL | MB_ICONINFORMATION, SB::Ok | SB::Cancel, SB::Ok, SB::Cancel,
       QMessageBox::Information},
      {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, SB::Yes | SB::No | SB::Cancel, SB::No,
       SB::Cancel, QMessageBox::Question},
      {MB_YESNO | MB_ICONWARNING, SB::Yes | SB::No, SB::Yes, SB::NoButton, QMessageBox::Warning},
      {MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3, SB::Abort | SB::Retry | SB::Ignore,
       SB::Ignore, SB::NoButton, QMessageBox::Critical},
      {MB_RETRYCANCEL, SB::Retry | SB::Cancel, SB::Retry, SB::Cancel, QMessageBox::NoIcon},
  };
  for (const Case& c : cases) {
    MessageBoxRequest r;
    r.text = "Text";
    r.caption = "Caption";
    r.style = c.style;
    std::unique_ptr<QMessageBox> box(CreateMessageBox(r, nullptr));
    EXPECT_EQ(box->standardButtons(), c.buttons) << c.style;
    ASSERT_NE(box->defaultButton(), nullptr) << c.style;
    EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton) << c.style;
    // The Yes/No and Abort/Retry/Ignore styles have no Cancel button, so for them nothing is
    // demanded of the escape button.
    if (c.escapeButton != SB::NoButton) {
      EXPECT_EQ(box->escapeButton(), box->button(c.escapeButton)) << c.style;
    }
    EXPECT_EQ(box->icon(), c.icon) << c.style;
    EXPECT_EQ(box->windowTitle(), "Caption");
    EXPECT_EQ(box->text(), "Text");
  }
}

TEST(QtUiServices, AShortBoxIsWideEnoughForItsWholeTitle) {
  for (const char* caption : {"", "Velmora - a longer caption of a box"}) {
    MessageBoxRequest r;
    r.text = "No.";
    r.caption = caption;
    r.style = MB_OK;
    std::unique_ptr<QMessageBox> box(CreateMessageBox(r, nullptr));
    box->show();
    QCoreApplication::processEvents();
    // The title bar height stands in for the width of the icon and the close button. With a bar of
    // 20 and a title 150 wide, the box must be at least 210 wide. The title is read back from the
    // box, so what is measured is what it shows.
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
    // The title beside the title bar's icon and close button.
    EXPECT_GE(box->width(), fm.horizontalAdvance(box->windowTitle()) + 3 * bar) << box->windowTitle().toStdString();
    box->hide();
  }
}

TEST(QtUiServices, ABoxOnTheUiThreadReturnsTheButtonClicked) {
  QtUiServices ui;
  MessageBoxRequest r;
  {
    // The inner scope ends this answerer before the error box opens; otherwise its timer would
    // still be running beside the second one.
    BoxAnswerer answer(QMessageBox::No, "message_box_yes_no_cancel");
    r.text = "Save the measurement \u00E4?";
    r.style = MB_YESNOCANCEL | MB_ICONQUESTION;
    EXPECT_EQ(ui.MessageBox(r), IDNO);
    EXPECT_EQ(answer.text_, r.text);
  }
  BoxAnswerer ok(QMessageBox::Ok);
  r.text = "Error -2005";
  r.style = MB_YESNO;  // an error box has OK alone, whatever the style
  EXPECT_EQ(ui.ShowErrorBox(r), IDOK);
}

TEST(QtUiServices, ABoxFromAWorkerAnswersAtOnceAndShowsLater) {
  QtUiServices ui;
  int answer = 0;
  std::thread worker([&] {
    MessageBoxRequest r;
    r.text = "From the worker";
    r.style = MB_OKCANCEL | MB_DEFBUTTON2;
    answer = ui.MessageBox(r);
  });
  worker.join();
  // MB_DEFBUTTON2 makes Cancel the default of OK and Cancel, and a worker gets the default as its
  // answer without waiting. If it did wait, the join above would never return, since no events run
  // here. The OK clicked later cannot change this answer.
  EXPECT_EQ(answer, IDCANCEL);
  BoxAnswerer close(QMessageBox::Ok);
  ASSERT_TRUE(ProcessUntil([&] { return close.seen_ > 0; }));
  EXPECT_EQ(close.text_, "From the worker");
}

TEST(QtUiServices, WaitCursorNestsAndUnbalancedEndsAreHarmless) {
  QtUiServices ui;
  // WaitCursor is given no service object, so it needs an installed one. The pointer is taken out
  // again at the end, before ui is destroyed.
  InstallUiServices(&ui);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    WaitCursor outer;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    { WaitCursor inner; }
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));  // somebody else's
  // No BeginWaitCursor is open at this point, so this call must leave the foreign cross cursor on
  // Qt's override stack.
  ui.EndWaitCursor();
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  QGuiApplication::restoreOverrideCursor();

  std::thread worker([&] { ui.BeginWaitCursor(); });
  worker.join();
  // The worker's request reaches the cursor only when this thread runs events. The end call
  // afterwards comes from the UI thread, so begin and end need not share a thread.
  QCoreApplication::processEvents();
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  ui.EndWaitCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  InstallUiServices(nullptr);
}

TEST(QtUiServices, InvalidateRepaintsRegisteredWindowsFromAnyThread) {
  QtUiServices ui;
  QWidget frame;
  auto* layout = new QVBoxLayout(&frame);
  auto* view = new QWidget;
  view->setMinimumSize(50, 50);
  layout->addWidget(view);
  frame.show();
  // Declared after frame, so the counters are destroyed before the widgets they watch.
  PaintCounter framePaints(&frame), viewPaints(view);
  ASSERT_TRUE(ProcessUntil([&] { return viewPaints.count > 0; }));

  WindowId frameId = ui.RegisterWindow(&frame);
  WindowId viewId = ui.RegisterWindow(view);
  EXPECT_NE(frameId, viewId);
  EXPECT_EQ(ui.Window(viewId), view);

  // Showing the window has already caused paints, so without this reset the wait below would
  // succeed at once.
  viewPaints.count = 0;
  std::thread worker([&] { ui.InvalidateView(viewId); });
  worker.join();
  ASSERT_TRUE(ProcessUntil([&] { return viewPaints.count > 0; }));

  viewPaints.count = framePaints.count = 0;
  ui.InvalidateFrame(frameId);
  // Invalidating the frame has to repaint its child view as well, so both counts must rise.
  ASSERT_TRUE(ProcessUntil([&] { return viewPaints.count > 0 && framePaints.count > 0; }));

  // A destroyed or unknown window is not repainted, and nothing breaks.
  delete view;
  // The view was deleted without being unregistered. Its id must then do nothing here and give
  // null from Window() below.
  ui.InvalidateView(viewId);
  ui.InvalidateFrame(12345);
  ui.UnregisterWindow(frameId);
  ui.InvalidateFrame(frameId);
  QCoreApplication::processEvents();
  EXPECT_EQ(ui.Window(viewId), nullptr);
}
