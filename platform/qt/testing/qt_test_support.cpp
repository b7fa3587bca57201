#include "platform/qt/testing/qt_test_support.h"

#include <QPixmap>
#include <QWidget>

#include "platform/testing/test_support.h"

namespace velmora::testing {

std::string SaveWidgetPng(QWidget* widget, const std::string& name) {
  if (!widget) return {};
  std::string path = ArtefactDir() + "/" + name + ".png";
  return widget->grab().save(QString::fromStdString(path), "PNG") ? path : std::string();
}

}  // namespace velmora::testing
