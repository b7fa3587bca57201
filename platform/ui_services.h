#pragma once
// The seam through which core code reaches the user interface: message boxes,
// the error box of ShowError, the wait cursor and repainting of windows. The
// program installs its Qt implementation at start; tests install a recording
// one. Without an installed implementation every box writes its text to
// stderr and answers with its default button, and the rest does nothing, so
// core code runs the same with or without a user interface.
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

// Windows are named by ids the user interface hands out (0 = none).
using WindowId = int;
constexpr WindowId kNoWindow = 0;

// Further message box styles and answers.
constexpr UINT MB_TYPEMASK = 0x0F;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFMASK = 0xF00;

struct MessageBoxRequest {
  UINT stringId = 0;    // string resource the text comes from (0: none)
  std::string text;     // the text shown, UTF-8 (empty: the text of stringId)
  std::string caption;  // empty: the program's name
  UINT style = MB_OK;   // MB_ button set, icon and default button
  UINT helpId = 0;      // help context (0: none)
};

class UiServices {
 public:
  virtual ~UiServices() = default;
  // Shows a modal box; returns the answer (IDOK, IDYES, ...).
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  // The box of ShowError: the formatted error text with an OK button.
  virtual int ShowErrorBox(const MessageBoxRequest& request) = 0;
  // Nestable: the wait cursor shows until as many ends as begins.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  // Repaints a view, or a frame window with everything inside it. Safe from
  // any thread; the repaint happens later on the user-interface thread.
  virtual void InvalidateView(WindowId window) = 0;
  virtual void InvalidateFrame(WindowId window) = 0;
};

// Installs the implementation (not owned; nullptr restores the default) and
// returns the one installed before. Install before threads use it and
// uninstall before destroying it.
UiServices* InstallUiServices(UiServices* services);
// The installed implementation, or the default one.
UiServices& GetUiServices();
bool UiServicesInstalled();

// Source of string resources by id (the language library); without one the
// text of a box by id is empty and only the id is passed on.
void SetStringLoader(std::function<std::string(UINT id)> loader);
std::string LoadUiString(UINT id);
bool StringLoaderInstalled();

// Convenience forms. By id: the text is the string resource, or, when the
// caller has formatted that string with its printf arguments, that text.
int MessageBoxText(const std::string& text, UINT style = MB_OK, const std::string& caption = {});
int MessageBoxId(UINT stringId, UINT style = MB_OK, UINT helpId = 0);
int MessageBoxId(UINT stringId, const std::string& formattedText, UINT style = MB_OK);
// The error box: formatId is the string resource the caller formatted into text.
int ShowErrorBox(UINT formatId, const std::string& text);
void InvalidateView(WindowId window);
void InvalidateFrame(WindowId window);

// Holds back the message boxes that its thread asks for during its lifetime
// and shows them, in order, when it goes; meanwhile each request answers with
// its default button. For work done under a lock that other threads wait for:
// declare it before the lock guard, so that a modal box never keeps the lock.
class DeferredMessageBoxes {
 public:
  DeferredMessageBoxes();
  ~DeferredMessageBoxes();
  DeferredMessageBoxes(const DeferredMessageBoxes&) = delete;
  DeferredMessageBoxes& operator=(const DeferredMessageBoxes&) = delete;

 private:
  std::vector<MessageBoxRequest> m_boxes;
  std::vector<MessageBoxRequest>* m_previous;
};

// The buttons of a style in their order on screen (IDOK, IDCANCEL, ...), and
// the one a box answers with when the user just confirms it.
std::vector<int> MessageBoxButtons(UINT style);
int DefaultMessageBoxAnswer(UINT style);

// Shows the wait cursor for its lifetime.
class WaitCursor {
 public:
  WaitCursor() { GetUiServices().BeginWaitCursor(); }
  ~WaitCursor() { GetUiServices().EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace platform
