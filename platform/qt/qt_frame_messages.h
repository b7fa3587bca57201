#pragma once
// Delivers frame messages on the Qt user-interface thread. Create one on that
// thread once the frame has installed its handler; it attaches the frame
// message loop and, whenever messages wait, queues a call into the Qt event
// loop that hands them to the handler. Nested event loops (modal dialogs,
// ProcessUiEvents) deliver as well. Destroying it detaches the loop.
#include <QObject>
#include <atomic>

namespace platform::qt {

class FrameMessagePump : public QObject {
  Q_OBJECT

 public:
  explicit FrameMessagePump(QObject* parent = nullptr);
  ~FrameMessagePump() override;

 private:
  // Invoked by name, so that the queued call is made entirely inside Qt.
  Q_INVOKABLE void Deliver();

  std::atomic<bool> scheduled_{false};
};

// Handles the pending events of the user-interface thread, frame messages
// among them; the pump hook of message-pumping waits. Does nothing on any
// other thread or without an application object.
void ProcessUiEvents();

}  // namespace platform::qt
