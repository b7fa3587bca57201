/*
 * Records frame messages for tests: a message passes through the handler, if one is set, is then
 * stored under the mutex and wakes WaitForCount. The scoped variant installs such a sink and
 * restores the previous one at its end.
 */
#include "platform/testing/recording_frame_sink.h"

namespace velmora::testing {

LRESULT RecordingFrameSink::HandleFrameMessage(const platform::FrameMessage& m) {
  // Copied so that the handler runs without the lock and may itself call the sink's methods;
  // recording follows, so a counted message has already been handled.
  std::function<LRESULT(const platform::FrameMessage&)> handler;
  LRESULT result;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
    result = result_;
  }
  if (handler) result = handler(m);
  std::string text;
  // The text itself is copied, since the stored lParam is only an address.
  if (m.msg == platform::WM_SHOWMESSAGEBOX && m.lParam) text = reinterpret_cast<const char*>(m.lParam);
  {
    std::lock_guard lock(mutex_);
    messages_.push_back({m.msg, m.wParam, m.lParam, text, std::this_thread::get_id()});
  }
  changed_.notify_all();
  return result;
}

void RecordingFrameSink::SetResult(LRESULT result) {
  std::lock_guard lock(mutex_);
  result_ = result;
}

void RecordingFrameSink::SetHandler(std::function<LRESULT(const platform::FrameMessage&)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<RecordedFrameMessage> RecordingFrameSink::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::size_t RecordingFrameSink::count() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

bool RecordingFrameSink::WaitForCount(std::size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return messages_.size() >= n; });
}

ScopedRecordingFrameSink::ScopedRecordingFrameSink()
    : sink_(std::make_shared<RecordingFrameSink>()),
      previous_(platform::InstallFrameMessageSink(sink_)) {}

ScopedRecordingFrameSink::~ScopedRecordingFrameSink() {
  platform::InstallFrameMessageSink(previous_);
}

}  // namespace velmora::testing
