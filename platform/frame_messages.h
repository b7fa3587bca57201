#pragma once
// Reports of worker threads, the device layer and the analysis to the main
// frame. Posting queues a message and returns at once. Sending waits until
// the frame has handled it on the user-interface thread, but at most the
// given time, so that a user-interface thread that waits for the sender
// cannot deadlock; sent on the user-interface thread itself, the handler runs
// directly.
//
// The frame installs its handler (a FrameMessageSink) and the user interface
// attaches its event loop (platform/qt does both for the program): the loop
// is woken when messages wait and then calls DeliverFrameMessages() on its
// own thread. Without an attached loop, messages are handled directly on the
// calling thread (core tests with a recording sink). Without a sink, nothing
// is handled: a post is dropped and a send returns unhandled.
//
// A message that was sent and timed out stays queued and is still handled
// (a run's end must not be lost); only its result goes nowhere.
#include <functional>
#include <memory>
#include <string>

#include "platform/win_types.h"

namespace platform {

// Message numbers of the frame.
constexpr UINT WM_STOPMESSAGE = WM_USER + 100;     // 0x464: stop the run (command 32797)
constexpr UINT WM_MESSUNGSTATUS = WM_USER + 102;   // 0x466: status text id or KDX unit code
constexpr UINT WM_FILLCLASSCOMBO = WM_USER + 103;  // 0x467: refill the training bar's classes
constexpr UINT WM_FILLVALUECOMBO = WM_USER + 104;  // 0x468: refill the training bar's values
constexpr UINT WM_SHOWMESSAGEBOX = WM_USER + 108;  // 0x46C: show a worker's message text

// wParam of WM_MESSUNGSTATUS: status panes 1 to 3 carry a string id in
// lParam; this one carries a KDX unit code.
constexpr WPARAM kStatusKdxUnit = 1124;

// Longest text a WM_SHOWMESSAGEBOX carries, in characters.
constexpr std::size_t kFrameMessageTextMax = 260;

struct FrameMessage {
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // The text of WM_SHOWMESSAGEBOX, owned by the message: lParam points to it
  // while the handler runs (null when the message carries no text).
  std::string text;
};

class FrameMessageSink {
 public:
  virtual ~FrameMessageSink() = default;
  virtual LRESULT HandleFrameMessage(const FrameMessage& message) = 0;
};

struct FrameSendResult {
  bool handled = false;  // false: timed out, or no handler installed
  LRESULT result = 0;
};

// Installs the frame's handler (nullptr removes it) and returns the one before.
std::shared_ptr<FrameMessageSink> InstallFrameMessageSink(std::shared_ptr<FrameMessageSink> sink);
bool FrameMessageSinkInstalled();

// Queues a message; false when no handler is installed (the message is dropped).
bool PostFrameMessage(UINT msg, WPARAM wParam, LPARAM lParam);
// Queues a message with a text, copied into the message (at most
// kFrameMessageTextMax characters are kept).
bool PostFrameMessageText(UINT msg, WPARAM wParam, const std::string& text);

// Waits at most timeoutMs (INFINITE: no limit) for the handler's result.
FrameSendResult SendFrameMessage(UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs);

// The user interface's side. Attach on the user-interface thread: that thread
// becomes the one that handles messages; wake is called from any thread
// (under an internal lock; it must only schedule, never handle) when messages
// wait. Detach releases waiting senders unhandled, drops queued messages and
// removes the handler, so that nothing runs the frame's handler on a worker
// thread once the loop has gone.
void AttachFrameMessageLoop(std::function<void()> wake);
void DetachFrameMessageLoop();
// On the attached thread: handles the messages waiting now; returns how many.
// Re-entrant: a handler that runs a nested event loop may deliver further ones.
std::size_t DeliverFrameMessages();
// Whether the caller is the thread that handles frame messages.
bool IsFrameMessageThread();

}  // namespace platform
