#pragma once
// The drawing surface of a view: a back-buffer image guarded by a lock.
// Painters draw into it from whatever thread calls them (the user-interface
// thread, the acquisition thread, the analysis) through a CClientDC, then ask
// for a repaint; the view's paint event copies the image to the screen.
//
// Surfaces are shared: a view owns its surface, and everyone that draws into
// it holds a reference for the length of the call, so a view that closes
// while a run draws is never touched after it is gone. When the view goes it
// detaches its handlers; late drawing then lands in the orphaned buffer only.
#include <QImage>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "diagrams/dc.h"

class QPainter;
namespace velmora::detail {
struct SurfaceLock;
}

class CWnd {
 public:
  CWnd();
  ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The client rectangle (0, 0, width, height).
  CRect GetClientRect() const;
  // Reallocates the back buffer (user-interface thread); the new area is
  // filled with white until the next full paint.
  void SetClientSize(int width, int height);
  // A copy of the back buffer.
  QImage Snapshot() const;

  // New pixels are in the buffer: copy them to the screen.
  void RequestRepaint();
  // The picture is out of date: the view must run its painters again.
  void RequestFullRepaint();

  // The view's handlers (null detaches them). The repaint handler is called
  // with the surface locked, from any thread, with full = true for a full
  // repaint; it must only queue work for the user-interface thread.
  void SetRepaintHandler(std::function<void(bool full)> handler);
  void SetTitleHandler(std::function<void(const std::string&)> handler);
  // The title of the view's child frame.
  void SetFrameTitle(const std::string& title);
  std::string GetFrameTitle() const;

  // Every client context of the surface records into RECORD (null: none).
  void SetRecorder(DrawRecord* record);

 private:
  friend struct velmora::detail::SurfaceLock;
  friend class CClientDC;
  // The back-buffer image and its painter, title and handlers: taken by every
  // thread that draws into the view (user interface, clock, reader) and by the
  // paint event that copies the image. Taken after MeasurementLock.
  mutable std::recursive_mutex m_mutex;
  QImage m_image;
  std::unique_ptr<QPainter> m_painter;  // active while client contexts exist
  int m_depth = 0;
  std::function<void(bool)> m_repaint;
  std::function<void(const std::string&)> m_titleHandler;
  std::string m_title;
  DrawRecord* m_record = nullptr;
};

using CWndPtr = std::shared_ptr<CWnd>;

namespace velmora::detail {
struct SurfaceLock {
  explicit SurfaceLock(CWnd* wnd);
  ~SurfaceLock();
  CWnd* wnd;
  std::unique_lock<std::recursive_mutex> lock;
  QPainter* painter = nullptr;
  QImage* image = nullptr;
};
}  // namespace velmora::detail

// A context for the client area of a surface, holding its lock. Contexts
// nest on one thread (a painter that calls another painter). A null window
// gives an invalid context that draws nothing.
class CClientDC : private velmora::detail::SurfaceLock, public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  explicit CClientDC(const CWndPtr& wnd) : CClientDC(wnd.get()) {}
  ~CClientDC() override;
};

// A program-wide slot that names a view's surface (g_pMessViewWnd and the
// like): set and cleared by the view on the user-interface thread, read by
// any thread. Reading gives a reference that keeps the surface alive.
class CViewWindowSlot {
 public:
  CViewWindowSlot() = default;
  CViewWindowSlot(const CViewWindowSlot&) = delete;
  CViewWindowSlot& operator=(const CViewWindowSlot&) = delete;
  CViewWindowSlot& operator=(CWndPtr wnd);
  CViewWindowSlot& operator=(std::nullptr_t);
  operator CWndPtr() const { return get(); }
  CWndPtr get() const;
  explicit operator bool() const { return get() != nullptr; }
  // Clears the slot only when it still names WND.
  void ClearIf(const CWnd* wnd);

 private:
  // The view in the slot: set and cleared by the user interface, read by any
  // drawing thread.
  mutable std::mutex m_mutex;
  CWndPtr m_wnd;
};
