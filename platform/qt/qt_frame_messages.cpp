#include "platform/qt/qt_frame_messages.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <exception>

#include "platform/frame_messages.h"

namespace platform::qt {

FrameMessagePump::FrameMessagePump(QObject* parent) : QObject(parent) {
  // Called under the frame-message lock: only schedules, never delivers.
  platform::AttachFrameMessageLoop([this] {
    if (!scheduled_.exchange(true))
      QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
  });
}

FrameMessagePump::~FrameMessagePump() { platform::DetachFrameMessageLoop(); }

void FrameMessagePump::Deliver() {
  scheduled_ = false;
  // An exception must not unwind through Qt's event loop; the messages behind
  // the failed one are delivered in a later round.
  bool failed = true;
  try {
    platform::DeliverFrameMessages();
    failed = false;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "frame message handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "frame message handler failed\n");
  }
  if (failed && !scheduled_.exchange(true))
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void ProcessUiEvents() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace platform::qt
