/*
 * Checks that frame messages from a worker thread are handled on the UI thread, which here is the
 * test's own thread. Each test declares a recording sink before a FrameMessagePump, so the pump is
 * destroyed first. It then posts or sends and runs Qt events until the sink has what it expects.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>

#include "platform/frame_messages.h"
#include "platform/qt/qt_frame_messages.h"
#include "platform/testing/recording_frame_sink.h"
#include "process_until.h"

using namespace platform;
using platform::qt::FrameMessagePump;
using velmora::testing::ScopedRecordingFrameSink;

TEST(QtFrameMessages, PostFromAWorkerIsHandledOnTheUiThread) {
  ScopedRecordingFrameSink sink;
  FrameMessagePump pump;
  std::thread worker([] {
    PostFrameMessage(WM_MESSUNGSTATUS, 1, 4156);
    PostFrameMessageText(WM_SHOWMESSAGEBOX, 0, "PLS result file cannot be opened");
  });
  worker.join();
  // The worker has ended but no events have run yet, so a count of 0 shows that posting only
  // queues.
  EXPECT_EQ(sink->count(), 0u);
  ASSERT_TRUE(ProcessUntil([&] { return sink->count() == 2; }));
  auto m = sink->messages();
  EXPECT_EQ(m[0].lParam, 4156);
  EXPECT_EQ(m[1].text, "PLS result file cannot be opened");
  EXPECT_EQ(m[0].thread, std::this_thread::get_id());
  EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
}

TEST(QtFrameMessages, SendFromAWorkerReturnsTheUiThreadsResult) {
  ScopedRecordingFrameSink sink;
  sink->SetResult(1);
  FrameMessagePump pump;
  std::atomic<bool> done{false};
  FrameSendResult sent;
  std::thread worker([&] {
    sent = SendFrameMessage(WM_MESSUNGSTATUS, kStatusKdxUnit, 7, 20000);
    done = true;
  });
  // Events must run before the join: the worker is blocked in its send until this thread handles
  // the message.
  ASSERT_TRUE(ProcessUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(sent.handled);
  EXPECT_EQ(sent.result, 1);
  EXPECT_EQ(sink->messages().at(0).thread, std::this_thread::get_id());
}

TEST(QtFrameMessages, SendTimesOutWhenNoEventLoopRuns) {
  ScopedRecordingFrameSink sink;
  FrameMessagePump pump;
  // Starts as handled with result 9, so the check below can only pass if the send overwrote it.
  FrameSendResult sent{true, 9};
  // The UI thread waits for the worker instead of running events.
  std::thread worker([&] { sent = SendFrameMessage(WM_MESSUNGSTATUS, 1, 4142, 100); });
  worker.join();
  EXPECT_FALSE(sent.handled);
  // The message is still handled once events run again, through the pump hook.
  ASSERT_TRUE(ProcessUntil([&] {
    platform::qt::ProcessUiEvents();
    return sink->count() == 1;
  }));
}

TEST(QtFrameMessages, SendOnTheUiThreadRunsTheHandlerDirectly) {
  ScopedRecordingFrameSink sink;
  sink->SetResult(3);
  FrameMessagePump pump;
  FrameSendResult sent = SendFrameMessage(WM_MESSUNGSTATUS, kStatusKdxUnit, 134, 0);
  EXPECT_TRUE(sent.handled);
  EXPECT_EQ(sent.result, 3);
  EXPECT_EQ(sink->count(), 1u);
}

TEST(QtFrameMessages, ProcessUiEventsOffTheUiThreadDoesNothing) {
  ScopedRecordingFrameSink sink;
  FrameMessagePump pump;
  PostFrameMessage(WM_FILLCLASSCOMBO, 0, 0);
  // The call from the worker must neither handle the queued message nor drop it; the later call on
  // this thread still finds it.
  std::thread worker([] { platform::qt::ProcessUiEvents(); });
  worker.join();
  EXPECT_EQ(sink->count(), 0u);
  platform::qt::ProcessUiEvents();
  EXPECT_EQ(sink->count(), 1u);
}
