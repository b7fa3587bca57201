/*
 * Stands in for the user interface in tests: calls are recorded under one mutex and boxes are
 * answered without showing anything. Both box calls go through Record, which stores the request
 * and takes the next queued answer. The getters return copies, so a test can read them while other
 * threads go on recording.
 */
#include "platform/testing/recording_ui_services.h"

namespace velmora::testing {

// previous_ is the last member, so the mutex and the lists already exist when the object becomes
// reachable through the install.
RecordingUiServices::RecordingUiServices() : previous_(platform::InstallUiServices(this)) {}

RecordingUiServices::~RecordingUiServices() { platform::InstallUiServices(previous_); }

void RecordingUiServices::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void RecordingUiServices::QueueAnswers(std::initializer_list<int> answers) {
  for (int a : answers) QueueAnswer(a);
}

std::vector<ShownBox> RecordingUiServices::boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

ShownBox RecordingUiServices::last() const {
  std::lock_guard lock(mutex_);
  return boxes_.empty() ? ShownBox{} : boxes_.back();
}

std::size_t RecordingUiServices::count() const {
  std::lock_guard lock(mutex_);
  return boxes_.size();
}

void RecordingUiServices::Clear() {
  std::lock_guard lock(mutex_);
  boxes_.clear();
  answers_.clear();
  views_.clear();
  frames_.clear();
  // Also forgets open wait cursors: an EndWaitCursor for a begin before this call brings the depth
  // to -1.
  begins_ = depth_ = 0;
}

int RecordingUiServices::waitCursorBegins() const {
  std::lock_guard lock(mutex_);
  return begins_;
}

int RecordingUiServices::waitCursorDepth() const {
  std::lock_guard lock(mutex_);
  return depth_;
}

std::vector<platform::WindowId> RecordingUiServices::invalidatedViews() const {
  std::lock_guard lock(mutex_);
  return views_;
}

std::vector<platform::WindowId> RecordingUiServices::invalidatedFrames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

int RecordingUiServices::Record(bool error, const platform::MessageBoxRequest& r) {
  std::lock_guard lock(mutex_);
  boxes_.push_back({error, r.stringId, r.text, r.caption, r.style, r.helpId});
  // With 6 and 7 queued, the first box gets 6, the second 7 and the third the default answer for
  // its style.
  if (answers_.empty()) return platform::DefaultMessageBoxAnswer(r.style);
  int a = answers_.front();
  answers_.pop_front();
  return a;
}

int RecordingUiServices::MessageBox(const platform::MessageBoxRequest& r) { return Record(false, r); }
int RecordingUiServices::ShowErrorBox(const platform::MessageBoxRequest& r) { return Record(true, r); }

void RecordingUiServices::BeginWaitCursor() {
  std::lock_guard lock(mutex_);
  ++begins_;
  ++depth_;
}

void RecordingUiServices::EndWaitCursor() {
  std::lock_guard lock(mutex_);
  --depth_;
}

void RecordingUiServices::InvalidateView(platform::WindowId window) {
  std::lock_guard lock(mutex_);
  views_.push_back(window);
}

void RecordingUiServices::InvalidateFrame(platform::WindowId window) {
  std::lock_guard lock(mutex_);
  frames_.push_back(window);
}

}  // namespace velmora::testing
