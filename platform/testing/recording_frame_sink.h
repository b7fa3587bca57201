#pragma once
// A frame-message handler for tests: records every message with the thread
// that handled it and answers with a set result (or a test's own function).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/frame_messages.h"

namespace velmora::testing {

struct RecordedFrameMessage {
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::string text;  // the text a WM_SHOWMESSAGEBOX carried
  std::thread::id thread;
};

class RecordingFrameSink : public platform::FrameMessageSink {
 public:
  LRESULT HandleFrameMessage(const platform::FrameMessage& message) override;

  void SetResult(LRESULT result);
  // Runs before recording; its result replaces the set one.
  void SetHandler(std::function<LRESULT(const platform::FrameMessage&)> handler);

  std::vector<RecordedFrameMessage> messages() const;
  std::size_t count() const;
  // Waits until at least n messages were handled; false when the limit passed.
  bool WaitForCount(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedFrameMessage> messages_;
  LRESULT result_ = 1;
  std::function<LRESULT(const platform::FrameMessage&)> handler_;
};

// Installs a recording sink for its lifetime and puts back the one before.
class ScopedRecordingFrameSink {
 public:
  ScopedRecordingFrameSink();
  ~ScopedRecordingFrameSink();
  ScopedRecordingFrameSink(const ScopedRecordingFrameSink&) = delete;
  ScopedRecordingFrameSink& operator=(const ScopedRecordingFrameSink&) = delete;

  RecordingFrameSink* operator->() const { return sink_.get(); }
  RecordingFrameSink& operator*() const { return *sink_; }

 private:
  std::shared_ptr<RecordingFrameSink> sink_;
  std::shared_ptr<platform::FrameMessageSink> previous_;
};

}  // namespace velmora::testing
