/*
 * Carries messages from any thread to one handler, which runs on the thread that attached the
 * loop. Senders queue under the mutex and call the wake function; the loop's thread then calls
 * DeliverFrameMessages, which takes messages out in order. Before a loop is attached, the handler
 * runs directly on the sender's thread. Handlers are called without the mutex, so they may post,
 * send or detach themselves.
 */
#include "platform/frame_messages.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Shared by the sender and the queued message, so it outlives a sender that gave up after its
// timeout.
struct SendWait {
  bool done = false;
  bool handled = false;
  LRESULT result = 0;
};

struct Pending {
  FrameMessage message;
  bool hasText = false;
  std::shared_ptr<SendWait> wait;  // null for a posted message
};

std::mutex g_mutex;
std::condition_variable g_sent;  // a sent message was handled or released
std::deque<Pending> g_queue;
std::shared_ptr<FrameMessageSink> g_sink;
std::function<void()> g_wake;
std::thread::id g_uiThread;
bool g_attached = false;

// Runs the handler; a text message gets lParam pointing to its own text.
LRESULT Handle(FrameMessageSink& sink, Pending& p) {
  // The pointer is set only now because moving a Pending can move the characters of a short
  // string. It is valid only while the handler runs.
  if (p.hasText) p.message.lParam = reinterpret_cast<LPARAM>(p.message.text.c_str());
  return sink.HandleFrameMessage(p.message);
}

// Keeps at most kFrameMessageTextMax characters, cutting between UTF-8 characters.
std::string BoundedText(const std::string& text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls before
    // the first byte of the character that would exceed the limit, so none is split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == kFrameMessageTextMax) return text.substr(0, i);
  }
  return text;
}

bool Post(Pending p) {
  std::unique_lock lock(g_mutex);
  if (!g_sink) return false;
  if (!g_attached) {
    // The copy keeps the sink alive if another thread replaces it during the call.
    std::shared_ptr<FrameMessageSink> sink = g_sink;
    lock.unlock();
    Handle(*sink, p);
    return true;
  }
  g_queue.push_back(std::move(p));
  // Called with the mutex held: a wake function that calls back into these functions would
  // deadlock.
  if (g_wake) g_wake();
  return true;
}

}  // namespace

std::shared_ptr<FrameMessageSink> InstallFrameMessageSink(std::shared_ptr<FrameMessageSink> sink) {
  std::lock_guard lock(g_mutex);
  // The previous sink goes back to the caller, who can install it again later.
  std::swap(sink, g_sink);
  return sink;
}

bool FrameMessageSinkInstalled() {
  std::lock_guard lock(g_mutex);
  return g_sink != nullptr;
}

bool PostFrameMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  Pending p;
  p.message = {msg, wParam, lParam, {}};
  return Post(std::move(p));
}

bool PostFrameMessageText(UINT msg, WPARAM wParam, const std::string& text) {
  Pending p;
  p.message = {msg, wParam, 0, BoundedText(text)};
  p.hasText = true;
  return Post(std::move(p));
}

FrameSendResult SendFrameMessage(UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  Pending p;
  p.message = {msg, wParam, lParam, {}};
  std::unique_lock lock(g_mutex);
  if (!g_sink) return {};
  // The loop's own thread must not wait, since it is the one that would deliver the message.
  if (!g_attached || std::this_thread::get_id() == g_uiThread) {
    std::shared_ptr<FrameMessageSink> sink = g_sink;
    lock.unlock();
    return {true, Handle(*sink, p)};
  }
  auto wait = std::make_shared<SendWait>();
  p.wait = wait;
  g_queue.push_back(std::move(p));
  if (g_wake) g_wake();
  // All senders share one condition variable, so each wakes for the others' messages too and has
  // to check its own flag.
  auto done = [&] { return wait->done; };
  if (timeoutMs == INFINITE)
    g_sent.wait(lock, done);
  else
    g_sent.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
  if (!wait->done) return {};  // stays queued; handled later, result dropped
  return {wait->handled, wait->result};
}

void AttachFrameMessageLoop(std::function<void()> wake) {
  std::lock_guard lock(g_mutex);
  g_wake = std::move(wake);
  g_uiThread = std::this_thread::get_id();
  g_attached = true;
  if (!g_queue.empty() && g_wake) g_wake();
}

void DetachFrameMessageLoop() {
  // Declared outside the locked block so that their destructors run after the mutex is released
  // and may call in here again.
  std::shared_ptr<FrameMessageSink> sink;
  std::deque<Pending> dropped;
  {
    std::lock_guard lock(g_mutex);
    g_attached = false;
    g_wake = nullptr;
    g_uiThread = {};
    // Without the loop, messages would be handled on the senders' threads:
    // the frame's handler goes with the loop.
    sink = std::move(g_sink);
    // Waiting senders are let go with handled still false, instead of waiting for a loop that has
    // ended.
    for (Pending& p : g_queue)
      if (p.wait) p.wait->done = true;
    dropped.swap(g_queue);
  }
  g_sent.notify_all();
}

std::size_t DeliverFrameMessages() {
  std::size_t handled = 0;
  std::unique_lock lock(g_mutex);
  if (!g_attached || std::this_thread::get_id() != g_uiThread) return 0;
  // Only what waits now: a handler that posts again does not keep us here.
  std::size_t todo = g_queue.size();
  // The second test matters because a handler can detach the loop or deliver messages itself and
  // so empty the queue.
  while (todo-- > 0 && !g_queue.empty()) {
    Pending p = std::move(g_queue.front());
    g_queue.pop_front();
    // Read again for each message, as the previous handler may have changed the sink.
    std::shared_ptr<FrameMessageSink> sink = g_sink;
    lock.unlock();
    LRESULT result = 0;
    std::exception_ptr error;
    if (sink) {
      try {
        result = Handle(*sink, p);
      } catch (...) {
        // Held back until the waiting sender has been released; otherwise it could wait for ever.
        // The messages behind this one stay queued for the next call.
        error = std::current_exception();
      }
    }
    lock.lock();
    ++handled;
    if (p.wait) {
      p.wait->done = true;
      p.wait->handled = sink && !error;
      p.wait->result = result;
      g_sent.notify_all();
    }
    if (error) std::rethrow_exception(error);
  }
  return handled;
}

bool IsFrameMessageThread() {
  std::lock_guard lock(g_mutex);
  return g_attached && std::this_thread::get_id() == g_uiThread;
}

}  // namespace platform
