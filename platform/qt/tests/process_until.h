#pragma once
// Runs the Qt event loop until a condition holds, bounded so that a fault
// fails the test instead of hanging it.
#include <QCoreApplication>
#include <QElapsedTimer>

template <typename F>
bool ProcessUntil(F done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}
