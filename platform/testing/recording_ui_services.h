#pragma once
// A UiServices for tests: records every box shown and answers from a script.
// Installs itself for its lifetime and puts back what was installed before.
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui_services.h"

namespace velmora::testing {

struct ShownBox {
  bool error = false;  // shown through ShowErrorBox
  UINT stringId = 0;
  std::string text;
  std::string caption;
  UINT style = 0;
  UINT helpId = 0;
};

class RecordingUiServices : public platform::UiServices {
 public:
  RecordingUiServices();
  ~RecordingUiServices() override;
  RecordingUiServices(const RecordingUiServices&) = delete;
  RecordingUiServices& operator=(const RecordingUiServices&) = delete;

  // Answers for the next boxes, in order; when none is left a box answers
  // with its default button.
  void QueueAnswer(int answer);
  void QueueAnswers(std::initializer_list<int> answers);

  std::vector<ShownBox> boxes() const;
  // The last box shown (a default box when none was).
  ShownBox last() const;
  std::size_t count() const;
  void Clear();

  int waitCursorBegins() const;
  // Begins minus ends: 0 when every wait cursor was ended.
  int waitCursorDepth() const;
  std::vector<platform::WindowId> invalidatedViews() const;
  std::vector<platform::WindowId> invalidatedFrames() const;

  int MessageBox(const platform::MessageBoxRequest& request) override;
  int ShowErrorBox(const platform::MessageBoxRequest& request) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void InvalidateView(platform::WindowId window) override;
  void InvalidateFrame(platform::WindowId window) override;

 private:
  int Record(bool error, const platform::MessageBoxRequest& request);

  mutable std::mutex mutex_;
  std::vector<ShownBox> boxes_;
  std::deque<int> answers_;
  int begins_ = 0;
  int depth_ = 0;
  std::vector<platform::WindowId> views_;
  std::vector<platform::WindowId> frames_;
  platform::UiServices* previous_;
};

}  // namespace velmora::testing
