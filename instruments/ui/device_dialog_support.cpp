/*
 * Gives the device dialogs their shared parts: captions from string resources, object names built
 * from control ids, F1 help, saved sizes and icon buttons. Named ties a widget to its numeric id,
 * and the other builders here use it for the buttons they make.
 */
#include "instruments/ui/device_dialog_support.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

#include "controls/app_profile.h"
#include "controls/context_help.h"
#include "controls/owner_button.h"
#include "controls/template_dialog.h"
#include "platform/c_locale.h"
#include "platform/language.h"

namespace devui {
namespace {
// Watches a dialog's events and consumes F1, so the key goes no further; other events take the
// normal path.
class HelpKey : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
      QWidget* focus = QApplication::focusWidget();
      velmora::controls::OnHelpInfo(focus, QCursor::pos(), velmora::controls::ControlId(focus));
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};
}  // namespace

// The filter is a child of the dialog and is deleted with it.
void RouteContextHelp(QWidget* dialog) { dialog->installEventFilter(new HelpKey(dialog)); }

QString Str(UINT id) { return QString::fromStdString(LoadString(id)); }

void SetTemplate(QWidget* dialog, int templateId) {
  dialog->setObjectName(QStringLiteral("dialog_%1").arg(templateId));
  // Template 153, for example, takes its title from string 20153.
  dialog->setWindowTitle(Str(static_cast<UINT>(20000 + templateId)));
}

void AddOkCancel(QDialogButtonBox* box, bool ok, bool cancel) {
  if (ok) Named(box->addButton(Str(9001), QDialogButtonBox::AcceptRole), IDOK)->setDefault(true);
  if (cancel) Named(box->addButton(Str(9002), QDialogButtonBox::RejectRole), IDCANCEL);
}

void RestorePlacement(QWidget* dialog, const char* section) {
  velmora::controls::RestoreDialogPlacement(dialog, section);
}

void SavePlacement(const QWidget* dialog, const char* section) {
  velmora::controls::SaveDialogPlacement(dialog, section);
}

CButtonVE_Image* IconButton(QWidget* parent, int id, UINT icon, const QString& text) {
  auto* b = Named(new CButtonVE_Image(text, parent), id);
  // Otherwise Enter in a dialog could press an icon button that has the focus or comes first.
  b->setAutoDefault(false);
  // Without a library or bitmap the button keeps its text alone.
  if (const platform::LanguageLibrary* lib = platform::ResourceLibrary()) {
    const QImage image = lib->LoadBitmap(icon);
    if (!image.isNull()) b->SetImage(image, true);
  }
  return b;
}

}  // namespace devui
