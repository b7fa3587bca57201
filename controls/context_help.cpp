/*
 * Sends help requests for controls to one replaceable, process-wide handler, or opens the general
 * help page while none is installed, and reads a control's numeric id from the object names along
 * its parent chain.
 */
#include "controls/context_help.h"

#include <QPoint>
#include <QWidget>

#include "platform/qt/help.h"

namespace velmora::controls {
namespace {

ContextHelpHandler& Handler() {
  static ContextHelpHandler handler;
  return handler;
}

}  // namespace

bool OnHelpInfo(QWidget* control, const QPoint& pos, int id) {
  if (Handler()) {
    Handler()(control, pos, id);
  } else {
    platform::qt::ShowHelpTopic("idh_general.html");
  }
  return true;
}

void SetContextHelpHandler(ContextHelpHandler handler) { Handler() = std::move(handler); }
bool HasContextHelpHandler() { return static_cast<bool>(Handler()); }

int ControlId(const QWidget* control) {
  for (const QObject* o = control; o; o = o->parent()) {
    const QString name = o->objectName();
    if (name.startsWith(QLatin1String("id_"))) {
      bool ok = false;
      const int id = name.mid(3).toInt(&ok);
      if (ok) return id;
    }
    // The walk ends at the window, so a dialog does not take its owner's id.
    if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) break;
  }
  return 0;
}

}  // namespace velmora::controls
