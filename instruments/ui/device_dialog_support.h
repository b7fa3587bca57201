#pragma once
// Small helpers shared by the device dialogs: texts of the language bundle,
// controls named by their numeric id, and icon buttons.
#include <QString>

#include "platform/win_types.h"

#include "controls/owner_button.h"

class QWidget;
class QDialogButtonBox;
using velmora::controls::CButtonVE_Image;

namespace devui {

// The string resource ID as a QString (UTF-8 of the active table).
QString Str(UINT id);
// Names the widget after its control id and returns it.
template <class W>
W* Named(W* widget, int id);
// Names a dialog after its template and gives it its title (string 20000 + template).
void SetTemplate(QWidget* dialog, int templateId);
// OK and Cancel buttons (ids 1 and 2) with the bundle's captions.
void AddOkCancel(QDialogButtonBox* box, bool ok = true, bool cancel = true);
// The size of a resizable dialog kept in the profile section SECTION
// (value "WindowSize", "%i,%i"); restoring a missing value changes nothing.
void RestorePlacement(QWidget* dialog, const char* section);
void SavePlacement(const QWidget* dialog, const char* section);
// F1 in the dialog shows the help of the control with the focus.
void RouteContextHelp(QWidget* dialog);
// An owner-drawn push button with the bundle's bitmap ICON (when there).
CButtonVE_Image* IconButton(QWidget* parent, int id, UINT icon, const QString& text);

}  // namespace devui

#include "platform/qt/language_library.h"

template <class W>
W* devui::Named(W* widget, int id) {
  widget->setObjectName(platform::DialogItemName(id));
  return widget;
}
