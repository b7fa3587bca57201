#pragma once
// A diagram view as the program shows it: in a 640 x 480 sub-window of a
// shown 900 x 700 MDI area.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

namespace diagramtest {

inline std::unique_ptr<QMdiArea> ShownArea() {
  auto area = std::make_unique<QMdiArea>();
  area->resize(900, 700);
  area->show();
  return area;
}

// Opens a new view in the area; settle rounds of events let its first paints happen.
template <typename View>
View* OpenView(QMdiArea& area, int settle) {
  auto* view = new View;
  QMdiSubWindow* frame = area.addSubWindow(view);
  frame->resize(640, 480);
  frame->show();
  for (int i = 0; i < settle; ++i) QApplication::processEvents();
  return view;
}

}  // namespace diagramtest
