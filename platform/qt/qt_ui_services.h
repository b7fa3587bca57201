#pragma once
// The Qt implementation of UiServices. Construct it on the user-interface
// thread after the QApplication and install it with platform::InstallUiServices.
// Boxes are QMessageBoxes with the MB_ button set, icon and default button of
// their style. Called from another thread, a box is shown later on the
// user-interface thread and the call answers at once with its default button
// (blocking a worker on a box could deadlock against a user-interface thread
// that waits for it); the wait cursor and repaints are likewise queued.
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <map>
#include <mutex>

#include "platform/ui_services.h"

class QMessageBox;

namespace platform::qt {

class QtUiServices : public platform::UiServices {
 public:
  QtUiServices() = default;
  ~QtUiServices() override;

  int MessageBox(const platform::MessageBoxRequest& request) override;
  int ShowErrorBox(const platform::MessageBoxRequest& request) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void InvalidateView(platform::WindowId window) override;
  void InvalidateFrame(platform::WindowId window) override;

  // Windows that core code may repaint by id. A destroyed widget is simply
  // not repainted any more.
  platform::WindowId RegisterWindow(QWidget* widget);
  void UnregisterWindow(platform::WindowId window);
  QWidget* Window(platform::WindowId window) const;

 private:
  int Show(const platform::MessageBoxRequest& request);
  void Invalidate(platform::WindowId window, bool withChildren);

  mutable std::mutex mutex_;
  std::map<platform::WindowId, QPointer<QWidget>> windows_;
  platform::WindowId nextId_ = 1;
};

// Builds the box for a request (not shown): buttons, icon, default and escape
// button as the style says, caption (the program's name when empty) and text
// (the string resource when empty).
QMessageBox* CreateMessageBox(const platform::MessageBoxRequest& request, QWidget* parent);

// The width a window needs for its whole title beside the title bar's icon
// and buttons (the window manager draws the bar; its font is the desktop's
// title-bar font).
int TitleBarWidth(const QWidget* window);

// The IDOK, IDYES, ... answer of a clicked standard button (0 for none).
int AnswerOfButton(int standardButton);

// Sent to an invalidated window (and, for a frame, to each of its children)
// before it is updated: a widget that paints from a back buffer takes it as
// the order to run its painters again, not only to copy the buffer.
QEvent::Type RedrawEventType();
// Invalidates W (and its children) as InvalidateView (InvalidateFrame) does;
// user-interface thread.
void Repaint(QWidget* w, bool withChildren);

}  // namespace platform::qt
