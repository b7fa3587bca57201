#pragma once
// Context help of the program's dialogs and option pages: the F1 key (and
// the "what's this" request) on a control asks for the help of that control
// by its numeric id. The dialogs route it here, never to Qt's own handling.
#include <functional>

class QPoint;
class QWidget;

namespace velmora::controls {

// Shows the help popup of control ID (the control's topic, or the general
// one); always true. CONTROL may be null, POS is the screen position of the
// request.
bool OnHelpInfo(QWidget* control, const QPoint& pos, int id);

// The function that shows the topic: the data layer's context help installs
// itself here; tests record the calls. Null restores the default, which
// opens the program's general help page.
using ContextHelpHandler = std::function<void(QWidget* control, const QPoint& pos, int id)>;
void SetContextHelpHandler(ContextHelpHandler handler);
bool HasContextHelpHandler();

// The numeric id of a template control ("id_1051" gives 1051), else 0.
int ControlId(const QWidget* control);

}  // namespace velmora::controls
