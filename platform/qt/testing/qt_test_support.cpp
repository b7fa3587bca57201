/*
 * Saves pictures of widgets, and gives dialog-poll timers a common parent and object name by which
 * they are later found and deleted.
 */
#include "platform/qt/testing/qt_test_support.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "platform/testing/test_support.h"

namespace velmora::testing {

std::string SaveWidgetPng(QWidget* widget, const std::string& name) {
  if (!widget) return {};
  std::string path = ArtefactDir() + "/" + name + ".png";
  return widget->grab().save(QString::fromStdString(path), "PNG") ? path : std::string();
}

namespace {
constexpr const char* kDialogPoll = "velmora-test-dialog-poll";
}

QTimer* NewDialogPoll() {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setObjectName(kDialogPoll);
  return timer;
}

void DeleteDialogPolls() {
  if (!QCoreApplication::instance()) return;
  // findChildren returns a list of its own, so deleting timers, which removes them from the
  // application's children, does not disturb the loop.
  for (QTimer* t : QCoreApplication::instance()->findChildren<QTimer*>(kDialogPoll, Qt::FindDirectChildrenOnly)) delete t;
}

}  // namespace velmora::testing
