#include "recognition/live_drawing.h"

#include <atomic>

namespace {
std::atomic<CLiveDrawing*> g_liveDrawing{nullptr};
std::atomic<void (*)()> g_textFrameInvalidator{nullptr};
}  // namespace

CLiveDrawing* SetLiveDrawing(CLiveDrawing* drawing) { return g_liveDrawing.exchange(drawing); }
CLiveDrawing* GetLiveDrawing() { return g_liveDrawing.load(); }

void SetTextFrameInvalidator(void (*invalidate)()) { g_textFrameInvalidator.store(invalidate); }
void InvalidateTextFrame() {
  if (auto f = g_textFrameInvalidator.load()) f();
}
