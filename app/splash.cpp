/*
 * Keeps at most one splash window alive through a file-level pointer, which showing sets and
 * hiding clears. The timer, a click and the application's event filter all end in the same hide
 * routine, which does nothing once the pointer is null.
 */
#include "app/splash.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "platform/qt/language_library.h"
#include "resources/resource_ids.h"

namespace velmora::app {
namespace {
CSplashWnd* g_pSplashWnd = nullptr;
bool g_bSplashEnabled = true;
}  // namespace

CSplashWnd::CSplashWnd(const QPixmap& bitmap, QWidget* owner)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_bitmap(bitmap), m_owner(owner) {
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::ArrowCursor);
  setFixedSize(bitmap.size());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // A 400x300 bitmap on a 1920x1080 screen at the origin lands at (959-199, 539-149) = (760,
    // 390).
    move(screen->geometry().center() - rect().center());
  }
  // With this as context, the timer dies with the window and cannot hide a later splash.
  QTimer::singleShot(3000, this, [] { HideSplashScreen(); });
}

CSplashWnd::~CSplashWnd() {
  // Deletion can come after a new splash is registered, so only its own pointer is cleared.
  if (g_pSplashWnd == this) g_pSplashWnd = nullptr;
}

void CSplashWnd::EnableSplash(bool enabled) { g_bSplashEnabled = enabled; }
CSplashWnd* CSplashWnd::Instance() { return g_pSplashWnd; }

void CSplashWnd::ShowSplashScreen(QWidget* parent) {
  if (!g_bSplashEnabled || g_pSplashWnd) return;
  platform::LanguageLibrary* library = platform::ResourceLibrary();
  const QImage image = library ? library->LoadBitmap(IDB_SPLASH) : QImage();
  if (image.isNull()) return;
  g_pSplashWnd = new CSplashWnd(QPixmap::fromImage(image), parent);
  g_pSplashWnd->show();
  // Paints at once, without waiting for the event loop.
  g_pSplashWnd->repaint();
}

void CSplashWnd::HideSplashScreen() {
  if (!g_pSplashWnd) return;
  CSplashWnd* splash = g_pSplashWnd;
  g_pSplashWnd = nullptr;
  // Read before close(), which schedules the splash for deletion.
  QWidget* owner = splash->m_owner;
  splash->close();
  if (owner) owner->update();
}

bool CSplashWnd::PreTranslateAppMessage(QEvent* event) {
  if (!g_pSplashWnd) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
      HideSplashScreen();
      return true;
    default:
      return false;
  }
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, m_bitmap);
}

void CSplashWnd::mousePressEvent(QMouseEvent*) { HideSplashScreen(); }

}  // namespace velmora::app
