/*
 * Turns message-box, wait-cursor and repaint requests into Qt calls, which must run on the
 * user-interface thread. A request made there is carried out at once; one from a worker is posted
 * to the application object, and the worker goes on without waiting. Windows are known to callers
 * by number, and the table behind those numbers is guarded by a mutex because lookups come from
 * either side. The count of wait cursors has no lock, since the code that changes it runs on the
 * user-interface thread.
 */
#include "platform/qt/qt_ui_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <QThread>
#include <algorithm>
#include <memory>

namespace platform::qt {
namespace {

bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Without an application object the work is dropped, not run. F outlives the caller's stack frame,
// so it must own what it captures.
template <typename F>
void OnUiThreadLater(F&& f) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
}

QMessageBox::StandardButton ButtonOf(int answer) {
  switch (answer) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

QMessageBox::Icon IconOf(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Wait cursors set by us, so that an unbalanced end cannot pop another's
// cursor; touched on the user-interface thread only.
int g_cursorDepth = 0;

// Qt stacks override cursors, so nested begins need as many ends: after two begins and one end the
// depth is 1 and the wait cursor stays.
void PushWaitCursor() {
  ++g_cursorDepth;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void PopWaitCursor() {
  if (g_cursorDepth == 0) return;
  --g_cursorDepth;
  QGuiApplication::restoreOverrideCursor();
}

void Redraw(QWidget* w) {
  QEvent redraw(RedrawEventType());
  // sendEvent returns only after the widget has handled the event, so its painters are ordered to
  // run before update() schedules the paint. A posted event could arrive after that paint.
  QCoreApplication::sendEvent(w, &redraw);
  w->update();
}

}  // namespace

void Repaint(QWidget* w, bool withChildren) {
  if (!w) return;
  Redraw(w);
  if (withChildren)
    for (QWidget* child : w->findChildren<QWidget*>()) Redraw(child);
}

QEvent::Type RedrawEventType() {
  // Registered once, on the first call; receivers compare against this number, so it must stay the
  // same for the whole run.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

int AnswerOfButton(int standardButton) {
  // Inverts ButtonOf by trying each answer, which keeps the two mappings from drifting apart. A
  // new answer must be added to this list as well as to the switch.
  for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
    if (ButtonOf(id) == standardButton) return id;
  return 0;
}

int TitleBarWidth(const QWidget* window) {
  if (!window) return 0;
  const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
  // A title 150 pixels wide under a bar 30 high gives 150 + 4 * 30 + 24 = 294.
  return fm.horizontalAdvance(window->windowTitle()) + 4 * bar + 24;
}

QMessageBox* CreateMessageBox(const platform::MessageBoxRequest& r, QWidget* parent) {
  auto* box = new QMessageBox(parent);
  std::string text = r.text.empty() ? platform::LoadUiString(r.stringId) : r.text;
  box->setText(QString::fromStdString(text));
  // Stops Qt from guessing rich text, so that a message holding "<b>" shows those characters.
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(r.caption.empty() ? QGuiApplication::applicationDisplayName()
                                        : QString::fromStdString(r.caption));
  box->setIcon(IconOf(r.style));
  std::vector<int> answers = platform::MessageBoxButtons(r.style);
  for (int id : answers) box->addButton(ButtonOf(id));
  // Has to follow the loop above: Qt looks for the default among the buttons already added.
  box->setDefaultButton(ButtonOf(platform::DefaultMessageBoxAnswer(r.style)));
  // Escape answers Cancel where there is one, OK on a box with OK alone.
  for (int id : answers)
    if (id == IDCANCEL || answers.size() == 1) box->setEscapeButton(box->button(ButtonOf(id)));
  // A short text still leaves room for the whole title: the box sizes itself
  // to its layout, so a row as wide as the title goes below everything.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(new QSpacerItem(TitleBarWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                  1, grid->columnCount());
  return box;
}

QtUiServices::~QtUiServices() {
  if (OnUiThread())
    while (g_cursorDepth > 0) PopWaitCursor();
}

int QtUiServices::Show(const platform::MessageBoxRequest& r) {
  if (!OnUiThread()) {
    // The request is captured by value because the caller's object may be gone when the box opens.
    OnUiThreadLater([r] {
      std::unique_ptr<QMessageBox> box(CreateMessageBox(r, QApplication::activeWindow()));
      box->exec();
    });
    return platform::DefaultMessageBoxAnswer(r.style);
  }
  std::unique_ptr<QMessageBox> box(CreateMessageBox(r, QApplication::activeWindow()));
  box->exec();
  QAbstractButton* clicked = box->clickedButton();
  int answer = clicked ? AnswerOfButton(box->standardButton(clicked)) : 0;
  if (answer == 0) {
    // Closed without a button: Cancel where there is one, else the default.
    std::vector<int> buttons = platform::MessageBoxButtons(r.style);
    bool hasCancel = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
    answer = hasCancel ? IDCANCEL : platform::DefaultMessageBoxAnswer(r.style);
  }
  return answer;
}

int QtUiServices::MessageBox(const platform::MessageBoxRequest& r) { return Show(r); }

int QtUiServices::ShowErrorBox(const platform::MessageBoxRequest& r) {
  platform::MessageBoxRequest e = r;
  // Keeps only the icon of the caller's style: MB_YESNO | MB_ICONERROR becomes MB_OK |
  // MB_ICONERROR, and a style without an icon gets MB_ICONEXCLAMATION.
  e.style = MB_OK | ((r.style & MB_ICONMASK) ? (r.style & MB_ICONMASK) : MB_ICONEXCLAMATION);
  return Show(e);
}

void QtUiServices::BeginWaitCursor() {
  if (OnUiThread())
    PushWaitCursor();
  else
    OnUiThreadLater([] { PushWaitCursor(); });
}

void QtUiServices::EndWaitCursor() {
  if (OnUiThread())
    PopWaitCursor();
  else
    OnUiThreadLater([] { PopWaitCursor(); });
}

platform::WindowId QtUiServices::RegisterWindow(QWidget* widget) {
  std::lock_guard lock(mutex_);
  // Numbers count up and are not handed out again after UnregisterWindow, so a stale id finds
  // nothing instead of a newer window.
  platform::WindowId id = nextId_++;
  windows_[id] = widget;
  return id;
}

void QtUiServices::UnregisterWindow(platform::WindowId window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
}

QWidget* QtUiServices::Window(platform::WindowId window) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.data();
}

void QtUiServices::Invalidate(platform::WindowId window, bool withChildren) {
  // Copied out so that the lock is released before repainting: a widget's event handler may call
  // back into this object, and the mutex is not recursive. The QPointer turns null if the widget
  // dies before a queued repaint runs.
  QPointer<QWidget> w;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    w = it->second;
  }
  if (OnUiThread())
    Repaint(w.data(), withChildren);
  else
    OnUiThreadLater([w, withChildren] { Repaint(w.data(), withChildren); });
}

void QtUiServices::InvalidateView(platform::WindowId window) { Invalidate(window, false); }
void QtUiServices::InvalidateFrame(platform::WindowId window) { Invalidate(window, true); }

}  // namespace platform::qt
