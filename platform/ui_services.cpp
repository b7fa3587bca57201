/*
 * Passes message boxes, the wait cursor and repaint requests on to one installed implementation,
 * or to a console object that lives for the whole program. Boxes asked for by text or by id pass
 * through ShowOrDefer, which queues them while the thread has a deferral open and shows them
 * otherwise; error boxes and repaints go straight to the implementation. The installed pointer is
 * atomic, the string loader has its own mutex, and the queue pointer belongs to each thread, so
 * deferring on one thread leaves the others unaffected.
 */
#include "platform/ui_services.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

// No user interface: the text goes to stderr and the default button answers.
class ConsoleUiServices final : public UiServices {
 public:
  int MessageBox(const MessageBoxRequest& r) override { return Print("", r); }
  int ShowErrorBox(const MessageBoxRequest& r) override { return Print("error: ", r); }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void InvalidateView(WindowId) override {}
  void InvalidateFrame(WindowId) override {}

 private:
  int Print(const char* kind, const MessageBoxRequest& r) {
    std::string text = r.text.empty() ? LoadUiString(r.stringId) : r.text;
    // Taken only after the text is loaded: a loader that itself prints a box here would otherwise
    // lock this mutex twice.
    std::lock_guard lock(mutex_);
    if (!r.caption.empty())
      std::fprintf(stderr, "%s%s: ", kind, r.caption.c_str());
    else
      std::fprintf(stderr, "%s", kind);
    if (text.empty())
      std::fprintf(stderr, "[message %u]\n", r.stringId);
    else
      std::fprintf(stderr, "%s\n", text.c_str());
    return DefaultMessageBoxAnswer(r.style);
  }
  std::mutex mutex_;
};

ConsoleUiServices g_console;
std::atomic<UiServices*> g_installed{nullptr};

std::mutex g_loaderMutex;
std::function<std::string(UINT)> g_loader;

// The boxes held back on this thread (null: none are).
thread_local std::vector<MessageBoxRequest>* t_deferredBoxes = nullptr;

int ShowOrDefer(const MessageBoxRequest& r) {
  if (t_deferredBoxes) {
    t_deferredBoxes->push_back(r);
    return DefaultMessageBoxAnswer(r.style);
  }
  return GetUiServices().MessageBox(r);
}

}  // namespace

// Scopes nest like a stack through m_previous, so they must end in the reverse order of their
// creation, on the thread that made them.
DeferredMessageBoxes::DeferredMessageBoxes() : m_previous(t_deferredBoxes) { t_deferredBoxes = &m_boxes; }

DeferredMessageBoxes::~DeferredMessageBoxes() {
  // Restored before the loop so that ShowOrDefer hands the boxes to an enclosing scope, or shows
  // them if there is none. Otherwise it would append to m_boxes while the loop walks through it.
  t_deferredBoxes = m_previous;
  for (const MessageBoxRequest& r : m_boxes) ShowOrDefer(r);
}

UiServices* InstallUiServices(UiServices* services) { return g_installed.exchange(services); }

bool UiServicesInstalled() { return g_installed.load() != nullptr; }

bool StringLoaderInstalled() {
  std::lock_guard lock(g_loaderMutex);
  return static_cast<bool>(g_loader);
}

UiServices& GetUiServices() {
  UiServices* s = g_installed.load();
  return s ? *s : g_console;
}

void SetStringLoader(std::function<std::string(UINT id)> loader) {
  std::lock_guard lock(g_loaderMutex);
  g_loader = std::move(loader);
}

std::string LoadUiString(UINT id) {
  std::function<std::string(UINT)> loader;
  {
    std::lock_guard lock(g_loaderMutex);
    // The loader runs from this copy after the lock is released, so it may call back into these
    // functions, and another thread may replace it meanwhile.
    loader = g_loader;
  }
  return loader && id != 0 ? loader(id) : std::string();
}

int MessageBoxText(const std::string& text, UINT style, const std::string& caption) {
  MessageBoxRequest r;
  r.text = text;
  r.caption = caption;
  r.style = style;
  return ShowOrDefer(r);
}

int MessageBoxId(UINT stringId, UINT style, UINT helpId) {
  MessageBoxRequest r;
  r.stringId = stringId;
  r.text = LoadUiString(stringId);
  r.style = style;
  r.helpId = helpId;
  return ShowOrDefer(r);
}

int MessageBoxId(UINT stringId, const std::string& formattedText, UINT style) {
  MessageBoxRequest r;
  r.stringId = stringId;
  r.text = formattedText;
  r.style = style;
  return ShowOrDefer(r);
}

int ShowErrorBox(UINT formatId, const std::string& text) {
  MessageBoxRequest r;
  r.stringId = formatId;
  r.text = text;
  return GetUiServices().ShowErrorBox(r);
}

void InvalidateView(WindowId window) { GetUiServices().InvalidateView(window); }
void InvalidateFrame(WindowId window) { GetUiServices().InvalidateFrame(window); }

std::vector<int> MessageBoxButtons(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    // MB_OK and unknown types end here, so the list is never empty and front() below is valid.
    default: return {IDOK};
  }
}

int DefaultMessageBoxAnswer(UINT style) {
  std::vector<int> buttons = MessageBoxButtons(style);
  // The style carries the zero-based default button in bits 8 to 11: MB_YESNO with MB_DEFBUTTON2
  // is 0x104, giving 1 and so IDNO. With MB_DEFBUTTON3 the index 2 lies past the two buttons and
  // the first, IDYES, answers.
  std::size_t n = (style & MB_DEFMASK) >> 8;
  return n < buttons.size() ? buttons[n] : buttons.front();
}

}  // namespace platform
