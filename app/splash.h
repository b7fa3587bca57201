#pragma once
// The splash window: bitmap 118 in a borderless window, shown from the
// frame's creation until its 3 s timer fires, it is clicked, or the first
// key or mouse button anywhere in the program.
#include <QPixmap>
#include <QWidget>

class QTimer;

namespace velmora::app {

class CSplashWnd : public QWidget {
  Q_OBJECT

 public:
  ~CSplashWnd() override;
  // Creates and shows it when enabled and none exists.
  static void ShowSplashScreen(QWidget* parent);
  static void HideSplashScreen();
  // True when the splash took the event (key or button press).
  static bool PreTranslateAppMessage(QEvent* event);
  static void EnableSplash(bool enabled);
  static CSplashWnd* Instance();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  explicit CSplashWnd(const QPixmap& bitmap, QWidget* owner);
  QPixmap m_bitmap;
  QWidget* m_owner;
};

}  // namespace velmora::app
