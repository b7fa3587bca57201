/*
 * Checks how messages travel from worker threads to the thread that owns the message loop. Without
 * a loop the installed sink runs directly on the caller's thread; with one, messages queue until
 * the loop's thread calls DeliverFrameMessages. Post returns at once, while Send waits for the
 * handler's result, a timeout, or the loop's end. The AttachedLoop fixture makes the test thread
 * the loop's thread, and its wake callback sets a flag the tests can wait for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/frame_messages.h"
#include "platform/testing/recording_frame_sink.h"

using namespace platform;
using velmora::testing::ScopedRecordingFrameSink;

namespace {

// The test's own thread plays the user-interface thread: it attaches the
// loop, and the wake signal tells it when messages wait.
class AttachedLoop : public ::testing::Test {
 protected:
  // The callback runs on the sending thread, so woken_ is touched only under mutex_. It captures
  // this, which is why TearDown has to detach before the fixture is destroyed.
  void SetUp() override {
    AttachFrameMessageLoop([this] {
      std::lock_guard lock(mutex_);
      woken_ = true;
      cv_.notify_all();
    });
  }
  void TearDown() override { DetachFrameMessageLoop(); }

  // Waits (bounded) until a message waits, then delivers.
  std::size_t DeliverWhenWoken() {
    std::unique_lock lock(mutex_);
    // The flag is tested before waiting, so a wake that came earlier is not missed. After 20
    // seconds delivery is tried anyway, and the test fails on the count instead of hanging.
    cv_.wait_for(lock, std::chrono::seconds(20), [&] { return woken_; });
    woken_ = false;
    // Released before delivering, because a wake signal that arrives meanwhile locks the same
    // mutex.
    lock.unlock();
    return DeliverFrameMessages();
  }
  bool Woken() {
    std::lock_guard lock(mutex_);
    return woken_;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

}  // namespace

// Written as literals, so a changed constant in the header fails here.
TEST(FrameMessages, NumbersAreThoseOfTheProgram) {
  EXPECT_EQ(WM_STOPMESSAGE, 0x464u);
  EXPECT_EQ(WM_MESSUNGSTATUS, 0x466u);
  EXPECT_EQ(WM_FILLCLASSCOMBO, 0x467u);
  EXPECT_EQ(WM_FILLVALUECOMBO, 0x468u);
  EXPECT_EQ(WM_SHOWMESSAGEBOX, 0x46Cu);
}

TEST(FrameMessages, WithoutALoopTheSinkRunsOnTheCallersThread) {
  EXPECT_FALSE(PostFrameMessage(WM_MESSUNGSTATUS, 1, 4199));  // no handler: dropped
  EXPECT_FALSE(SendFrameMessage(WM_MESSUNGSTATUS, 1, 4142, 100).handled);

  ScopedRecordingFrameSink sink;
  sink->SetResult(1);
  std::thread::id worker;
  FrameSendResult sent;
  // Both sent and worker are written on the thread and read only after join, so they need no lock.
  std::thread t([&] {
    worker = std::this_thread::get_id();
    EXPECT_TRUE(PostFrameMessage(WM_MESSUNGSTATUS, kStatusKdxUnit, 5));
    sent = SendFrameMessage(WM_MESSUNGSTATUS, 1, 4142, 1000);
  });
  t.join();
  EXPECT_TRUE(sent.handled);
  EXPECT_EQ(sent.result, 1);
  auto m = sink->messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].wParam, kStatusKdxUnit);
  EXPECT_EQ(m[0].lParam, 5);
  EXPECT_EQ(m[0].thread, worker);
  EXPECT_EQ(m[1].lParam, 4142);
}

TEST(FrameMessages, MessageTextIsCopiedAndBounded) {
  ScopedRecordingFrameSink sink;
  char buffer[400];
  std::strcpy(buffer, "Cannot open the PLS result file");
  PostFrameMessageText(WM_SHOWMESSAGEBOX, 0, buffer);
  // Reusing the buffer shows that the first message holds its own copy of the text.
  std::strcpy(buffer, "overwritten by the next sender");
  std::string longText(300, 'x');
  // The two-byte character replaces two of the 300 bytes, leaving 258 x, the character and 40 x.
  longText.replace(258, 2, "\u00E4");  // a two-byte character across the limit
  PostFrameMessageText(WM_SHOWMESSAGEBOX, 0, longText);
  PostFrameMessage(WM_SHOWMESSAGEBOX, 0, 0);

  auto m = sink->messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].text, "Cannot open the PLS result file");
  // The limit counts characters, not bytes: 258 + 1 + 1 makes 260 characters in 261 bytes, and the
  // two-byte character is not split.
  EXPECT_EQ(m[1].text, std::string(258, 'x') + "\u00E4" + "x");  // 260 characters
  EXPECT_EQ(m[2].lParam, 0);
}

TEST_F(AttachedLoop, PostedMessagesWaitForTheLoopAndRunOnItsThreadInOrder) {
  ScopedRecordingFrameSink sink;
  std::thread t([] {
    for (LPARAM id : {4199, 4149, 1419}) PostFrameMessage(WM_MESSUNGSTATUS, 1, id);
  });
  t.join();
  // The worker has finished by now, so a handler run on its thread would already have been
  // counted.
  EXPECT_EQ(sink->count(), 0u);  // nothing runs on the worker
  EXPECT_TRUE(Woken());
  // One call delivers the whole backlog, and the checks below expect it in posting order.
  EXPECT_EQ(DeliverFrameMessages(), 3u);
  auto m = sink->messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].lParam, 4199);
  EXPECT_EQ(m[2].lParam, 1419);
  EXPECT_EQ(m[1].thread, std::this_thread::get_id());
}

TEST_F(AttachedLoop, SendWaitsForTheHandlersResult) {
  ScopedRecordingFrameSink sink;
  sink->SetResult(42);
  FrameSendResult sent;
  // The sender blocks without a limit, so this thread must deliver before it joins.
  std::thread t([&] { sent = SendFrameMessage(WM_MESSUNGSTATUS, kStatusKdxUnit, 134, INFINITE); });
  EXPECT_EQ(DeliverWhenWoken(), 1u);
  t.join();
  EXPECT_TRUE(sent.handled);
  EXPECT_EQ(sent.result, 42);
  EXPECT_EQ(sink->messages()[0].thread, std::this_thread::get_id());
}

TEST_F(AttachedLoop, SendTimesOutWhileTheLoopWaitsForTheSenderAndIsHandledLater) {
  ScopedRecordingFrameSink sink;
  // Starts as handled, so the later check proves that the timeout overwrote it.
  FrameSendResult sent{true, 5};
  // The loop's thread joins the worker without delivering: the classic deadlock.
  std::thread t([&] { sent = SendFrameMessage(WM_MESSUNGSTATUS, 1, 4142, 50); });
  t.join();
  EXPECT_FALSE(sent.handled);
  EXPECT_EQ(sink->count(), 0u);
  // The end of the run is not lost.
  EXPECT_EQ(DeliverFrameMessages(), 1u);
  EXPECT_EQ(sink->messages()[0].lParam, 4142);
}

TEST_F(AttachedLoop, SendOnTheLoopsThreadRunsDirectly) {
  ScopedRecordingFrameSink sink;
  sink->SetResult(7);
  EXPECT_TRUE(IsFrameMessageThread());
  // A timeout of 0 is enough, since the handler runs inside the call and nothing is queued.
  // Waiting here would block the one thread that could deliver.
  FrameSendResult sent = SendFrameMessage(WM_MESSUNGSTATUS, kStatusKdxUnit, 2, 0);
  EXPECT_TRUE(sent.handled);
  EXPECT_EQ(sent.result, 7);
  EXPECT_EQ(sink->count(), 1u);
}

TEST_F(AttachedLoop, DeliveringFromAnotherThreadDoesNothing) {
  ScopedRecordingFrameSink sink;
  PostFrameMessage(WM_STOPMESSAGE, 0, 0);
  // A starting value that cannot be mistaken for the expected 0.
  std::size_t n = 99;
  std::thread t([&] {
    n = DeliverFrameMessages();
    EXPECT_FALSE(IsFrameMessageThread());
  });
  t.join();
  EXPECT_EQ(n, 0u);
  // The foreign call left the message in the queue for the loop's own thread.
  EXPECT_EQ(DeliverFrameMessages(), 1u);
}

TEST_F(AttachedLoop, AHandlerThatPostsAgainDoesNotKeepTheLoop) {
  ScopedRecordingFrameSink sink;
  sink->SetHandler([](const FrameMessage&) {
    PostFrameMessage(WM_FILLVALUECOMBO, 0, 0);
    return LRESULT{0};
  });
  PostFrameMessage(WM_FILLVALUECOMBO, 0, 0);
  // A call handles only what was waiting when it began. The message posted by the handler is left
  // for the next call, otherwise delivery would never end.
  EXPECT_EQ(DeliverFrameMessages(), 1u);
  EXPECT_EQ(DeliverFrameMessages(), 1u);
}

TEST_F(AttachedLoop, DetachReleasesWaitingSendersAndRemovesTheHandler) {
  // Installed by hand instead of through the scoped helper, because detaching removes the handler.
  // The test's own shared pointer keeps the sink readable afterwards.
  auto sink = std::make_shared<velmora::testing::RecordingFrameSink>();
  InstallFrameMessageSink(sink);
  FrameSendResult sent{true, 5};
  std::thread t([&] { sent = SendFrameMessage(WM_MESSUNGSTATUS, 1, 187, INFINITE); });
  {
    // Waiting for the wake makes sure the message is queued before the loop is detached; a Send
    // that started later would find no loop to wait for.
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(20), [&] { return woken_; }));
  }
  DetachFrameMessageLoop();
  t.join();
  // The sender had no time limit, so only the detach can have released it, and the handler never
  // ran.
  EXPECT_FALSE(sent.handled);
  EXPECT_EQ(sink->count(), 0u);
  EXPECT_FALSE(PostFrameMessage(WM_MESSUNGSTATUS, 1, 187));  // handler went with the loop
  AttachFrameMessageLoop(nullptr);                           // for TearDown
}

TEST_F(AttachedLoop, AThrowingHandlerReleasesItsSender) {
  ScopedRecordingFrameSink sink;
  sink->SetHandler([](const FrameMessage&) -> LRESULT { throw std::runtime_error("boom"); });
  FrameSendResult sent{true, 5};
  std::thread t([&] { sent = SendFrameMessage(WM_MESSUNGSTATUS, 1, 4142, INFINITE); });
  {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(20), [&] { return woken_; }));
  }
  // The exception reaches the caller of DeliverFrameMessages, and the sender still has to be
  // released or the join would hang.
  EXPECT_THROW(DeliverFrameMessages(), std::runtime_error);
  t.join();
  EXPECT_FALSE(sent.handled);
}
