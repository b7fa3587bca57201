/*
 * Gives a view an image that several threads can draw into one at a time. A client context takes
 * the window's recursive mutex; the outermost one opens the single painter that nested contexts on
 * that thread share, and ends it when it closes. Repaint and title calls run the handlers under
 * the same mutex, so clearing a handler waits out a running call. The slot has its own mutex and
 * hands out shared references.
 */
#include "diagrams/view_window.h"

#include <QPainter>

CWnd::CWnd() = default;

CWnd::~CWnd() = default;

CRect CWnd::GetClientRect() const {
  std::lock_guard lock(m_mutex);
  if (m_image.isNull()) return CRect();
  return CRect(0, 0, m_image.width(), m_image.height());
}

void CWnd::SetClientSize(int width, int height) {
  std::lock_guard lock(m_mutex);
  // The recursive mutex lets the drawing thread itself get here with a context open; a new image
  // would then pull the old one from under its painter. The request is dropped, not kept for
  // later.
  if (m_depth > 0) return;  // never while a painter draws
  width = std::max(0, width);
  height = std::max(0, height);
  if (!m_image.isNull() && m_image.width() == width && m_image.height() == height) return;
  if (width == 0 || height == 0) {
    m_image = QImage();
    return;
  }
  m_image = QImage(width, height, QImage::Format_RGB32);
  m_image.fill(Qt::white);
}

QImage CWnd::Snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_image.copy();
}

void CWnd::RequestRepaint() {
  std::lock_guard lock(m_mutex);
  if (m_repaint) m_repaint(false);
}

void CWnd::RequestFullRepaint() {
  std::lock_guard lock(m_mutex);
  if (m_repaint) m_repaint(true);
}

void CWnd::SetRepaintHandler(std::function<void(bool)> handler) {
  std::lock_guard lock(m_mutex);
  m_repaint = std::move(handler);
}

void CWnd::SetTitleHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(m_mutex);
  m_titleHandler = std::move(handler);
}

void CWnd::SetFrameTitle(const std::string& title) {
  std::lock_guard lock(m_mutex);
  if (title == m_title) return;
  m_title = title;
  if (m_titleHandler) m_titleHandler(title);
}

void CWnd::SetRecorder(DrawRecord* record) {
  std::lock_guard lock(m_mutex);
  m_record = record;
}

std::string CWnd::GetFrameTitle() const {
  std::lock_guard lock(m_mutex);
  return m_title;
}

// ---------------------------------------------------------------------------

velmora::detail::SurfaceLock::SurfaceLock(CWnd* w) : wnd(w) {
  if (!wnd) return;
  lock = std::unique_lock(wnd->m_mutex);
  if (wnd->m_image.isNull()) return;
  if (wnd->m_depth == 0) {
    wnd->m_painter = std::make_unique<QPainter>();
    // A failed begin leaves the depth at 0 and painter null, which the destructor reads as nothing
    // to undo.
    if (!wnd->m_painter->begin(&wnd->m_image)) {
      wnd->m_painter.reset();
      return;
    }
  }
  ++wnd->m_depth;
  painter = wnd->m_painter.get();
  image = &wnd->m_image;
}

velmora::detail::SurfaceLock::~SurfaceLock() {
  if (!wnd || !painter) return;
  if (--wnd->m_depth == 0) {
    wnd->m_painter->end();
    wnd->m_painter.reset();
  }
}

// SurfaceLock is the first base, so painter and image are set before CDC receives them. The save
// here and the restore in the destructor keep a nested context's settings out of the outer one.
CClientDC::CClientDC(CWnd* wnd) : SurfaceLock(wnd), CDC(painter, image) {
  if (painter) painter->save();
  if (painter) SetRecorder(wnd->m_record);
}

CClientDC::~CClientDC() {
  if (painter) painter->restore();
}

// ---------------------------------------------------------------------------

CViewWindowSlot& CViewWindowSlot::operator=(CWndPtr wnd) {
  std::lock_guard lock(m_mutex);
  m_wnd = std::move(wnd);
  return *this;
}

CViewWindowSlot& CViewWindowSlot::operator=(std::nullptr_t) {
  std::lock_guard lock(m_mutex);
  m_wnd.reset();
  return *this;
}

CWndPtr CViewWindowSlot::get() const {
  std::lock_guard lock(m_mutex);
  return m_wnd;
}

void CViewWindowSlot::ClearIf(const CWnd* wnd) {
  std::lock_guard lock(m_mutex);
  if (m_wnd.get() == wnd) m_wnd.reset();
}
